#include "NetAcc/kxNetAccUnits.h"

#include "NetAcc/kxBase.h"
#include "NetAcc/kxHeaderCoder.h"
#include "NetAcc/kxSSL.h"
#include "NetAcc/kxStackWindows.h"
#include "NetAcc/kxWinSocket.h"

// kxIConst's constants exist from load; kxStack and kxAntiFreeze have no initialisation.
void kxNetAccInitialization() {
    kxWinSocketInitialization();
    kxStackWindowsInitialization();
    kxBaseInitialization();
    kxSSLInitialization();
    kxHeaderCoderInitialization();
}

void kxNetAccFinalization() {
    kxHeaderCoderFinalization();
    kxSSLFinalization();
    kxBaseFinalization();
    kxStackWindowsFinalization();
    kxWinSocketFinalization();
}
