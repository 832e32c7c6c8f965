#include "Runtime/kxSynch.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(kxSynch, OwnerMayEnterAgain) {
    TkxCriticalSection Lock;
    Lock.Enter();
    Lock.Enter(); // a plain mutex would dead-lock here
    Lock.Leave();
    // Still held once: another thread cannot have it.
    bool OtherGotIt = true;
    std::thread([&] { OtherGotIt = win::TryEnterCriticalSection(&Lock.Section()) != 0; }).join();
    EXPECT_FALSE(OtherGotIt);
    Lock.Leave();
    std::thread([&] {
        OtherGotIt = win::TryEnterCriticalSection(&Lock.Section()) != 0;
        if (OtherGotIt)
            win::LeaveCriticalSection(&Lock.Section());
    }).join();
    EXPECT_TRUE(OtherGotIt);
}

TEST(kxSynch, ThreadsTakeTurns) {
    TkxCriticalSection Lock;
    int64_t Counter = 0; // not atomic: only the lock keeps the increments whole
    std::vector<std::thread> Threads;
    for (int T = 0; T < 4; ++T) {
        Threads.emplace_back([&] {
            for (int I = 0; I < 20000; ++I) {
                Lock.Enter();
                ++Counter;
                Lock.Leave();
            }
        });
    }
    for (auto& T : Threads)
        T.join();
    EXPECT_EQ(Counter, 4 * 20000);
}
