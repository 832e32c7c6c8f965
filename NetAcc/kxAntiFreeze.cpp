/*
 * A caller of the static DoProcess needs no instance: the registered one is taken from
 * GAntiFreeze, and nothing happens when there is none, it is inactive or the call comes from
 * outside the main thread.
 */
#include "NetAcc/kxAntiFreeze.h"

#include "Runtime/kxException.h"
#include "Runtime/kxSysUtils.h"

TkxAntiFreezeBase* GAntiFreeze = nullptr;

namespace {
constinit const vcl::TResStringRec SOnlyOneAntiFreeze{"Pro Anwendung kann es nur ein TQzAntiFreeze geben."};
}

TkxAntiFreezeBase::TkxAntiFreezeBase(vcl::TComponent* AOwner) : TkxBaseNetAccComponent(AOwner) {
    if (!(ComponentState() & vcl::csDesigning)) {
        if (GAntiFreeze)
            throw EkxException(vcl::LoadResString(SOnlyOneAntiFreeze));
        GAntiFreeze = this;
    }
}

TkxAntiFreezeBase::~TkxAntiFreezeBase() {
    if (GAntiFreeze == this)
        GAntiFreeze = nullptr;
}

bool TkxAntiFreezeBase::ShouldUse() {
    return GAntiFreeze && InMainThread() && GAntiFreeze->Active;
}

void TkxAntiFreezeBase::DoProcess(bool AIdle, bool AOverride) {
    // With OnlyWhenIdle set, a busy caller gets through only by passing AOverride.
    if (ShouldUse() && (!GAntiFreeze->OnlyWhenIdle || AIdle || AOverride) && GAntiFreeze->Active)
        GAntiFreeze->Process();
}
