// The abstract anti-freeze: long network loops on the user-interface thread let the
// application handle its pending messages through the one registered instance.
#pragma once

#include "NetAcc/kxBase.h"

class TkxAntiFreezeBase : public TkxBaseNetAccComponent {
public:
    // Registers itself outside design mode; a second one is refused with EkxException and
    // leaves the first registered.
    explicit TkxAntiFreezeBase(vcl::TComponent* AOwner);
    // Clears the registration when it is this one.
    ~TkxAntiFreezeBase() override;

    virtual void Process() = 0;

    static bool ShouldUse();
    static void DoProcess(bool AIdle = false, bool AOverride = false);

    bool Active = true;
    bool ApplicationHasPriority = true;
    int32_t IdleTimeOut = 250;
    bool OnlyWhenIdle = true;
};

extern TkxAntiFreezeBase* GAntiFreeze;
