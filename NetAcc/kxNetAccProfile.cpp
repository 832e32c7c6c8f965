/*
 * Keeps the process-wide profile in a relaxed atomic, so reads never tear but order no other
 * memory.
 */
#include "NetAcc/kxNetAccProfile.h"

#include <atomic>

namespace {
std::atomic<TkxNetAccProfile> GProfile{TkxNetAccProfile::CallMonitor};
}

TkxNetAccProfile NetAccProfile() {
    return GProfile.load(std::memory_order_relaxed);
}

void SetNetAccProfile(TkxNetAccProfile Profile) {
    GProfile.store(Profile, std::memory_order_relaxed);
}
