#include "NetAcc/kxXML.h"

void kxXMLFinalization() {
    // The unit's objects are never made in this library; nothing is left to free.
}
