// A critical section owned by a plain object.
#pragma once

#include "platform/win/SysInfo.h"

// Re-entrant: the thread that holds it may enter again and leaves as often as it entered.
class TkxCriticalSection {
public:
    TkxCriticalSection();
    virtual ~TkxCriticalSection();
    TkxCriticalSection(const TkxCriticalSection&) = delete;
    TkxCriticalSection& operator=(const TkxCriticalSection&) = delete;

    void Enter();
    void Leave();
    // For the system's own critical-section calls.
    win::CRITICAL_SECTION& Section() { return FSection; }

private:
    win::CRITICAL_SECTION FSection;
};
