/*
 * Starts and ends the library's units in a fixed sequence. Finalisation runs in the reverse order,
 * so a unit goes down before those started ahead of it; kxXML has only a finalisation and goes
 * first.
 */
#include "NetAcc/kxNetAccUnits.h"

#include "NetAcc/kxBase.h"
#include "NetAcc/kxEMailUtils.h"
#include "NetAcc/kxHeaderCoder.h"
#include "NetAcc/kxMessage.h"
#include "NetAcc/kxMessageCoder.h"
#include "NetAcc/kxSSL.h"
#include "NetAcc/kxStackWindows.h"
#include "NetAcc/kxWinSocket.h"
#include "NetAcc/kxXML.h"

// kxIConst's constants exist from load; kxStack and kxAntiFreeze have no initialisation.
void kxNetAccInitialization() {
    kxWinSocketInitialization();
    kxStackWindowsInitialization();
    kxBaseInitialization();
    kxSSLInitialization();
    kxHeaderCoderInitialization();
    kxMessageCoderInitialization();
    kxMessageInitialization();
    kxEMailUtilsInitialization();
}

void kxNetAccFinalization() {
    kxXMLFinalization();
    kxEMailUtilsFinalization();
    kxMessageFinalization();
    kxMessageCoderFinalization();
    kxHeaderCoderFinalization();
    kxSSLFinalization();
    kxBaseFinalization();
    // Still calls WSACleanup through kxWinSocket, so it runs before that unit is finalised.
    kxStackWindowsFinalization();
    kxWinSocketFinalization();
}
