// Puts the Winsock binding back to its state before any start, so that a test can watch
// a start from the beginning. Nothing else may hold the stack meanwhile.
#pragma once

#include "NetAcc/kxStackWindows.h"
#include "NetAcc/kxWinSocket.h"
#include "platform/win/Module.h"

inline void ResetWinsockBinding() {
    if (GWinsockLibrary) {
        if (GWinsockInitialised)
            kxWinSocket::WSACleanup();
        win::FreeLibrary(GWinsockLibrary);
        GWinsockLibrary = nullptr;
    }
    GWinsockInitialised = false;
    InitializeStubs();
    win::SetWinsockModuleMissing(false);
    win::SetWinsockStartupFailure(0);
    win::RegisterBuiltinModule("ws2_32.dll", win::WinsockExports(), &win::WinsockModuleAvailable);
}
