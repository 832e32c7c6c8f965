// The component base classes of the network library: the status and work-progress events,
// and the lifetime of the process-wide socket stack GStack, which lives exactly while at
// least one network component does.
#pragma once

#include "Runtime/kxSynch.h"
#include "platform/vcl/Classes.h"

#include <cstdint>
#include <functional>
#include <string>

enum TkxStatus {
    hsResolving,
    hsConnecting,
    hsConnected,
    hsDisconnecting,
    hsDisconnected,
    hsStatusText,
    ftpTransfer,
    ftpReady,
    ftpAborted
};
using TkxStatusEvent = std::function<void(vcl::TObject* Sender, TkxStatus Status, const std::string& sStatusText)>;

enum TkxWorkMode : uint8_t { wmRead = 0, wmWrite = 1 };
using TkxWorkEvent = std::function<void(vcl::TObject* Sender, TkxWorkMode AWorkMode, int32_t AWorkCount)>;
using TkxWorkBeginEvent = std::function<void(vcl::TObject* Sender, TkxWorkMode AWorkMode, int32_t AWorkCountMax)>;
using TkxWorkEndEvent = std::function<void(vcl::TObject* Sender, TkxWorkMode AWorkMode)>;

struct TkxWorkInfo {
    int32_t Count = 0;
    int32_t Max = 0;
    int32_t Level = 0;
};

class TkxBaseNetAccComponent : public vcl::TComponent {
public:
    using vcl::TComponent::TComponent;
};

class TkxNetAccComponent : public TkxBaseNetAccComponent {
public:
    // The first live component creates GStack; a failing creation leaves the count as it
    // was and passes the exception on.
    explicit TkxNetAccComponent(vcl::TComponent* AOwner);
    // The last one frees GStack.
    ~TkxNetAccComponent() override;

    virtual void BeginWork(TkxWorkMode AWorkMode, int32_t ASize);
    virtual void DoWork(TkxWorkMode AWorkMode, int32_t ACount);
    // Ends a phase; without an open one it does nothing (the level never drops below 0).
    virtual void EndWork(TkxWorkMode AWorkMode);

    const TkxWorkInfo& WorkInfo(TkxWorkMode AWorkMode) const { return FWorkInfos[AWorkMode]; }

    TkxStatusEvent OnStatus;
    TkxWorkEvent OnWork;
    TkxWorkBeginEvent OnWorkBegin;
    TkxWorkEndEvent OnWorkEnd;

private:
    TkxWorkInfo FWorkInfos[2];
};

extern TkxCriticalSection* GStackCriticalSection;
extern int32_t GInstanceCount;

// Unit initialisation and finalisation of kxBase: the critical section and the stack class.
void kxBaseInitialization();
void kxBaseFinalization();
