/*
 * Creates the named mutex at start and reports whether it already existed, keeping the handle
 * until the finalisation closes it.
 */
#include "htmleditor/SeitenwirtMutex.h"

#include "platform/win/Kernel.h"
#include "platform/win/Synch.h"

namespace {

win::HANDLE GMutex = nullptr;

} // namespace

bool CheckApplicationInstances() {
    GMutex = win::CreateMutexA(nullptr, false, kSeitenwirtTitle);
    // A failed creation leaves GMutex null, and the program may start.
    return !(GMutex && win::GetLastError() == win::ERROR_ALREADY_EXISTS);
}

void SeitenwirtMutexFinalization() {
    if (GMutex) {
        win::CloseHandle(GMutex);
        GMutex = nullptr;
    }
}
