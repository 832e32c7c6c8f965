// The worker thread: its end, termination, the exception it keeps, synchronised calls on
// the main thread and the observers of every thread.
#include "platform/vcl/Classes.h"
#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace vcl;

namespace {

// Runs whatever function a test supplies, which must be set before Start. The using declarations
// make protected members callable from that function.
class TWorker : public TThread {
public:
    std::function<void(TWorker*)> Body;
    using TThread::Synchronize;
    using TThread::SetReturnValue;

protected:
    void Execute() override { Body(this); }
};

} // namespace

TEST(TThread, RunsUntilTerminatedAndGivesItsReturnValue) {
    TWorker worker;
    // Atomic because the worker counts while the main thread reads.
    std::atomic<int> rounds{0};
    worker.Body = [&](TWorker* self) {
        while (!self->Terminated())
            ++rounds;
        self->SetReturnValue(7);
    };
    worker.Start();
    // Waits until the loop has run at least once; otherwise Terminate could come first and the
    // worker would never enter it.
    while (rounds.load() == 0) {
    }
    worker.Terminate();
    EXPECT_EQ(worker.WaitFor(), 7);
    EXPECT_TRUE(worker.Finished());
    EXPECT_NE(worker.ThreadID(), win::GetCurrentThreadId());
    EXPECT_EQ(worker.FatalException(), nullptr);
}

TEST(TThread, SynchronizedCallsRunOnTheMainThreadWhileItWaits) {
    TWorker worker;
    uint32_t ranOn = 0;
    bool terminated = false;
    // A plain variable is enough, because the assignment runs on the main thread while it waits in
    // WaitFor.
    worker.Body = [&](TWorker* self) { self->Synchronize([&] { ranOn = win::GetCurrentThreadId(); }); };
    worker.OnTerminate = [&](TObject*) { terminated = win::GetCurrentThreadId() == win::MainThreadId(); };
    worker.Start();
    worker.WaitFor(); // carries out the worker's calls meanwhile
    EXPECT_EQ(ranOn, win::MainThreadId());
    EXPECT_TRUE(terminated);
}

TEST(TThread, AnExceptionOfExecuteIsKeptAndReported) {
    std::atomic<int> started{0}, finished{0};
    std::string reported;
    TThreadNotifications notify;
    notify.Started = [&](TThread*) { ++started; };
    notify.Finished = [&](TThread*) { ++finished; };
    notify.Raised = [&](TThread*, std::exception_ptr e) {
        try {
            // An exception_ptr gives access to its exception only by throwing it again.
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            reported = x.what();
        }
    };
    SetThreadNotifications(notify);
    TWorker worker;
    worker.Body = [](TWorker*) { throw std::runtime_error("kaputt"); };
    worker.Start();
    worker.WaitFor();
    // The observers apply to every thread and refer to locals of this test, so they must be
    // removed before it returns.
    SetThreadNotifications({});
    EXPECT_EQ(started.load(), 1);
    EXPECT_EQ(finished.load(), 1);
    EXPECT_EQ(reported, "kaputt");
    ASSERT_NE(worker.FatalException(), nullptr);
    // The exception stays with the thread object after the run has ended.
    EXPECT_THROW(std::rethrow_exception(worker.FatalException()), std::runtime_error);
}

TEST(TThread, AThreadThatFreesItselfIsGoneAfterItsEnd) {
    std::atomic<bool> destroyed{false};
    class TSelfFreeing : public TThread {
    public:
        // The flag belongs to the test because the object may be gone at any moment after Start,
        // so nothing may be asked of the object itself.
        explicit TSelfFreeing(std::atomic<bool>& flag) : FFlag(flag) { SetFreeOnTerminate(true); }
        ~TSelfFreeing() override { FFlag.store(true); }

    protected:
        void Execute() override {}

    private:
        std::atomic<bool>& FFlag;
    };
    (new TSelfFreeing(destroyed))->Start();
    // WaitFor would touch an object that may already be freed, so the flag is polled while
    // synchronised calls are still served.
    while (!destroyed.load())
        CheckSynchronize(1);
    SUCCEED(); // freed on its own thread; ASan reports a leak otherwise
}

TEST(TThread, AnErrorOfASynchronizedCallReachesTheWorker) {
    TWorker worker;
    bool caught = false;
    worker.Body = [&](TWorker* self) {
        try {
            // Thrown on the main thread, yet it has to surface from Synchronize inside the worker,
            // with its message intact.
            self->Synchronize([] { throw Exception("im Hauptthread"); });
        } catch (const Exception& e) {
            caught = e.Message() == "im Hauptthread";
        }
    };
    worker.Start();
    worker.WaitFor();
    EXPECT_TRUE(caught);
}
