/*
 * Counts the live network components and ties the shared GStack to that count, both under
 * GStackCriticalSection, and reports the progress of reads and writes through events.
 * kxBaseInitialization must run before the first component is built, since it makes the section
 * and sets the stack class. Each work mode has its own nesting level, so only the outermost
 * BeginWork and EndWork raise the begin and end events.
 */
#include "NetAcc/kxBase.h"

#include "NetAcc/kxStack.h"
#include "NetAcc/kxStackWindows.h"
#include "Runtime/kxSysUtils.h"

TkxCriticalSection* GStackCriticalSection = nullptr;
int32_t GInstanceCount = 0;

namespace {

// Holds the section for the scope.
class TStackLock {
public:
    TStackLock() { GStackCriticalSection->Enter(); }
    ~TStackLock() { GStackCriticalSection->Leave(); }
    TStackLock(const TStackLock&) = delete;
    TStackLock& operator=(const TStackLock&) = delete;
};

} // namespace

TkxNetAccComponent::TkxNetAccComponent(vcl::TComponent* AOwner) : TkxBaseNetAccComponent(AOwner) {
    TStackLock lock;
    if (InterlockedIncrement(GInstanceCount) == 1) {
        try {
            GStack = TkxStack::CreateStack();
        } catch (...) {
            // The destructor does not run when the constructor throws, so the count is taken back
            // here.
            InterlockedDecrement(GInstanceCount);
            throw;
        }
    }
}

TkxNetAccComponent::~TkxNetAccComponent() {
    // Owned components go first, while this one still counts, so GStack outlives them.
    Destroying();
    DestroyComponents();
    TStackLock lock;
    if (InterlockedDecrement(GInstanceCount) == 0)
        vcl::FreeAndNil(GStack);
}

void TkxNetAccComponent::BeginWork(TkxWorkMode AWorkMode, int32_t ASize) {
    TkxWorkInfo& info = FWorkInfos[AWorkMode];
    if (++info.Level == 1) {
        info.Max = ASize;
        info.Count = 0;
        if (OnWorkBegin)
            OnWorkBegin(this, AWorkMode, ASize);
    }
}

void TkxNetAccComponent::DoWork(TkxWorkMode AWorkMode, int32_t ACount) {
    TkxWorkInfo& info = FWorkInfos[AWorkMode];
    if (info.Level < 1)
        return;
    info.Count += ACount;
    if (OnWork)
        OnWork(this, AWorkMode, info.Count);
}

void TkxNetAccComponent::EndWork(TkxWorkMode AWorkMode) {
    TkxWorkInfo& info = FWorkInfos[AWorkMode];
    if (info.Level < 1)
        return;
    // Raised before the level drops, so a handler still sees WorkInfo at level 1.
    if (info.Level == 1 && OnWorkEnd)
        OnWorkEnd(this, AWorkMode);
    --info.Level;
}

void kxBaseInitialization() {
    if (!GStackCriticalSection)
        GStackCriticalSection = new TkxCriticalSection();
    GStackClass = &NewStackWindows;
}

void kxBaseFinalization() {
    // The critical section lives until the process ends, as components may outlive the
    // finalisation order of a program that leaks them.
}
