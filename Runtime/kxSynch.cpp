/*
 * Ties the lifetime of a system critical section to its owning object and forwards entering and
 * leaving to it.
 */
#include "Runtime/kxSynch.h"

TkxCriticalSection::TkxCriticalSection() {
    win::InitializeCriticalSection(&FSection);
}

TkxCriticalSection::~TkxCriticalSection() {
    win::DeleteCriticalSection(&FSection);
}

void TkxCriticalSection::Enter() {
    win::EnterCriticalSection(&FSection);
}

void TkxCriticalSection::Leave() {
    win::LeaveCriticalSection(&FSection);
}
