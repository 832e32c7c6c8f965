#include "NetAcc/kxNetAccUnits.h"

#include "NetAcc/kxBase.h"
#include "NetAcc/kxHeaderCoder.h"

// kxIConst's constants exist from load; kxStack and kxAntiFreeze have no initialisation.
void kxNetAccInitialization() {
    kxBaseInitialization();
    kxHeaderCoderInitialization();
}

void kxNetAccFinalization() {
    kxHeaderCoderFinalization();
    kxBaseFinalization();
}
