// The framework's lock: a re-entrant critical section behind a reference-counted
// interface, freed with its last reference.
#pragma once

#include "database/DVSoft.h"

#include <mutex>

class ICriticalSection : public virtual vcl::IInterface {
public:
    // Acquires the section (again, for the thread that holds it).
    virtual void Enter() = 0;
    // Releases it once.
    virtual void Leave() = 0;
};

using ICriticalSectionPtr = vcl::IPtr<ICriticalSection>;

// The class library's critical section: re-entrant for its owning thread.
using TDVCriticalSection = std::recursive_mutex;

class TCriticalSectionInterface : public TDVInterfacedObject, public ICriticalSection {
public:
    void Enter() override { FSection.lock(); }
    void Leave() override { FSection.unlock(); }

private:
    TDVCriticalSection FSection;
};

// A new lock with its own critical section.
ICriticalSectionPtr GetCriticalSection();

// Holds a lock for a scope.
class TDVLockGuard {
public:
    explicit TDVLockGuard(ICriticalSection* Lock) : FLock(Lock) { FLock->Enter(); }
    ~TDVLockGuard() { FLock->Leave(); }
    TDVLockGuard(const TDVLockGuard&) = delete;
    TDVLockGuard& operator=(const TDVLockGuard&) = delete;

private:
    ICriticalSection* FLock;
};
