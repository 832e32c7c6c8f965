/*
 * Creates a separate lock on each call, returned as an interface pointer.
 */
#include "database/DVThread.h"

ICriticalSectionPtr GetCriticalSection() {
    return ICriticalSectionPtr(new TCriticalSectionInterface);
}
