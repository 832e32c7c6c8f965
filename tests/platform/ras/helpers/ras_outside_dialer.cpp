// Dials a phonebook entry from a process of its own, as another program would, and keeps
// the connection until its stdin ends. Prints "connected" (or "failed <code>") once the
// dial has finished.
#include "platform/ras/RasApi.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::mutex lock;
    std::condition_variable done;
    ras::DWORD last = 0, error = 0;
    bool finished = false;
    ras::SetRasSleep([](uint32_t) {});
    ras::RASDIALPARAMSA params;
    params.szEntryName = argv[1];
    ras::HRASCONN handle = 0;
    ras::DWORD rc = ras::RasDialA(params, [&](ras::HRASCONN, ras::DWORD state, ras::DWORD err) {
        std::lock_guard<std::mutex> guard(lock);
        last = state;
        error = err;
        finished = err != 0 || state == ras::RASCS_Connected;
        done.notify_all();
    }, handle);
    if (rc != 0) {
        std::printf("failed %u\n", rc);
        return 1;
    }
    {
        std::unique_lock<std::mutex> guard(lock);
        done.wait(guard, [&] { return finished; });
    }
    std::printf(error ? "failed %u\n" : "connected\n", error);
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    (void)last;
    return 0;
}
