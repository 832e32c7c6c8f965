// Windows and messages inside one process: handles, the directory's reads, direct
// delivery on the window's thread, delivery to another thread, posting and the pump.
#include "test_WindowsSupport.h"

#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

using namespace win;
using testsupport::Unique;

namespace {

// Drives windows of this process through the Win32-style calls and compares return values, the
// last error and what the window procedures captured. A procedure runs on the thread that created
// its window, either inside a send or from the pump, so a test that posts has to pump before it
// looks. Windows from Make are remembered and destroyed after the test; tests about destruction
// create theirs directly. WorkerWindow adds a second thread with a loop of its own for sends
// between threads. The last tests use no windows: they check how the session folder is chosen and
// closed, and how object names become file names.
class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::EnsureCoreApplication(); }
    void TearDown() override {
        // The procedures hold the test body's variables, which are gone by now.
        for (HWND h : FWindows) {
            // Clearing has to come before destroying, because DestroyWindow itself delivers
            // WM_DESTROY to whatever procedure is still set.
            SetWindowProc(h, nullptr);
            DestroyWindow(h);
        }
    }
    // The window belongs to the calling thread, and TearDown destroys it from the test's thread,
    // so call this only there. Without a procedure the window gets the default handling.
    HWND Make(const std::string& cls, const std::string& title, WNDPROC proc = nullptr) {
        HWND h = CreateTopLevelWindow(cls, title, std::move(proc));
        FWindows.push_back(h);
        return h;
    }
    std::vector<HWND> FWindows;
};

// Pumps until the condition holds (the bound only keeps a broken test from hanging).
template <class Condition> bool PumpUntil(Condition done) {
    auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the first pump, so one that already holds returns without
    // delivering anything.
    while (!done() && std::chrono::steady_clock::now() < guard)
        PumpMessagesWait(10);
    // Asked once more, so that a condition met in the very last pass still counts; after a timeout
    // this gives false.
    return done();
}

// The directory lists windows of other processes too. This keeps the ones owned by pid and leaves
// them in the order of the enumeration.
std::vector<HWND> OwnWindowsInOrder(DWORD pid) {
    // The callback captures nothing, so the wanted pid and the result list travel together behind
    // its single LPARAM.
    struct Collect {
        DWORD pid;
        std::vector<HWND> found;
    } collect{pid, {}};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* c = reinterpret_cast<Collect*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(h, &owner);
            if (owner == c->pid)
                c->found.push_back(h);
            // A false value would end the enumeration at the first window, so foreign windows are
            // passed over with TRUE as well.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&collect));
    return collect.found;
}

} // namespace

TEST_F(WindowsTest, HandlesAreLargeDistinctAndNeverReused) {
    // Kept across all rounds: with 3 x 40 windows, a handle of round one that came back in round
    // three would be the 41st to 120th insert and fail.
    std::set<HWND> seen;
    HWND highest = 0;
    for (int round = 0; round < 3; ++round) {
        std::vector<HWND> made;
        for (int i = 0; i < 40; ++i)
            made.push_back(AllocateHWnd(nullptr));
        for (HWND h : made) {
            EXPECT_GE(h, kFirstWindowHandle);
            // The upper bound keeps a handle positive when it is read as a signed 32-bit number.
            EXPECT_LE(h, 0x7FFFFFFFu);
            EXPECT_TRUE(seen.insert(h).second) << "handle given twice: " << h;
            // Stricter than being distinct: handles must rise in creation order, also from one
            // round to the next.
            EXPECT_GT(h, highest) << "a later window got a smaller handle";
            highest = h;
        }
        // Destroying frees nothing for reuse: the next round must still get new handles.
        for (HWND h : made)
            DeallocateHWnd(h);
    }
}

TEST_F(WindowsTest, DirectoryReadsClassTitleUserDataAndOwner) {
    std::string cls = Unique("TReadClass");
    HWND h = Make(cls, "Velanti Klingelwarte 4.0");
    char buf[256];
    // The return value counts the characters copied without the terminating zero.
    EXPECT_EQ(GetClassNameA(h, buf, sizeof buf), int(cls.size()));
    EXPECT_EQ(std::string(buf), cls);
    // 7 + 1 + 12 + 1 + 3 characters make 24.
    EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 24);
    EXPECT_STREQ(buf, "Velanti Klingelwarte 4.0");
    EXPECT_EQ(GetWindowTextLengthA(h), 24);
    // SetWindowLongA hands back the value it replaces: 0 for a new window, then 0x424C0040. The
    // later read of -7 shows that the sign is kept.
    EXPECT_EQ(SetWindowLongA(h, GWL_USERDATA, 0x424C0040), 0);
    EXPECT_EQ(SetWindowLongA(h, GWL_USERDATA, -7), 0x424C0040);
    EXPECT_EQ(GetWindowLongA(h, GWL_USERDATA), -7);
    DWORD pid = 0;
    // Two answers from one call: the thread id is returned, the process id is written through the
    // pointer.
    EXPECT_EQ(GetWindowThreadProcessId(h, &pid), GetCurrentThreadId());
    EXPECT_EQ(pid, GetCurrentProcessId());
    EXPECT_TRUE(IsWindow(h));
}

TEST_F(WindowsTest, TextReadsAreCutToTheBufferAndAlwaysTerminated) {
    HWND h = Make(Unique("TCut"), "Abcdef");
    // The size includes the terminator: 7 holds all six letters, 6 leaves room for five, and 1
    // holds nothing but the zero.
    struct Case {
        int size;
        int copied;
        const char* text;
    } cases[] = {{7, 6, "Abcdef"}, {6, 5, "Abcde"}, {2, 1, "A"}, {1, 0, ""}};
    for (const auto& c : cases) {
        char buf[16];
        // With 'x' everywhere, the zero that ends the text can only have been written by the call.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(GetWindowTextA(h, buf, c.size), c.copied) << c.size;
        EXPECT_STREQ(buf, c.text) << c.size;
    }
    // With size 0 there is no room even for a terminator, so the single byte must stay as it was.
    char untouched = 'x';
    EXPECT_EQ(GetWindowTextA(h, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x');
}

TEST_F(WindowsTest, UnknownWindowsAndIndexesFail) {
    // Starts with text in it, so that the empty string expected after the loop must come from the
    // failed reads.
    char buf[8] = "keep";
    // Lies within the range of handles but near its top, which handles counting upwards have not
    // reached.
    HWND missing = 0x7FFFFFF0;
    struct Case {
        const char* what;
        // The calls return different integer types; wrapping them as long lets one table compare
        // each result with 0.
        std::function<long()> call;
        DWORD error;
    } cases[] = {
        {"GetClassNameA", [&] { return GetClassNameA(missing, buf, sizeof buf); }, ERROR_INVALID_WINDOW_HANDLE},
        {"GetWindowTextA", [&] { return GetWindowTextA(missing, buf, sizeof buf); }, ERROR_INVALID_WINDOW_HANDLE},
        {"GetWindowLongA", [&] { return GetWindowLongA(missing, GWL_USERDATA); }, ERROR_INVALID_WINDOW_HANDLE},
        {"SetWindowTextA", [&] { return SetWindowTextA(missing, "x"); }, ERROR_INVALID_WINDOW_HANDLE},
        {"SendMessageA", [&] { return SendMessageA(missing, WM_USER, 0, 0); }, ERROR_INVALID_WINDOW_HANDLE},
        {"PostMessageA", [&] { return PostMessageA(missing, WM_USER, 0, 0); }, ERROR_INVALID_WINDOW_HANDLE},
        {"DestroyWindow", [&] { return DestroyWindow(missing); }, ERROR_INVALID_WINDOW_HANDLE},
        {"IsWindow(0)", [&] { return IsWindow(0); }, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        // Reset before each call so that an error left by the previous row cannot satisfy the
        // check. IsWindow(0) needs this too, since it must answer no without setting an error.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_STREQ(buf, "") << "a failed text read leaves an empty text";

    // The window exists here, so the failure is about the index alone: the procedure cannot be
    // read or replaced as a number, only through SetWindowProc.
    HWND h = Make(Unique("TIndex"), "");
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetWindowLongA(h, GWL_WNDPROC), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(SetWindowLongA(h, GWL_WNDPROC, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST_F(WindowsTest, FindWindowMatchesClassAndTitleWithoutRegardToCase) {
    std::string cls = Unique("TfrmFind");
    std::string other = Unique("TOther");
    // The creation order decides the expected results: the untitled window is the first of its
    // class, and of the two with equal titles the earlier one must win.
    HWND empty = Make(cls, "");
    HWND first = Make(cls, "Velanti Wahlfix 1.0");
    HWND second = Make(cls, "Velanti Wahlfix 1.0");
    // The literal is split because a hex escape takes as many hex digits as follow; the 'e' would
    // otherwise be read as part of \xDF.
    HWND otherClass = Make(other, "Gr\xFC\xDF"
                                  "e \xC4rger");
    std::string upper = cls;
    // toupper is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char.
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // A null class or title means any, while an empty title matches only windows whose title is
    // empty.
    struct Case {
        const char* cls;
        const char* title;
        HWND expected;
    } cases[] = {
        {cls.c_str(), nullptr, empty},                 // class alone: the first of it
        {upper.c_str(), "velanti wahlfix 1.0", first}, // case does not matter, first wins
        {cls.c_str(), "", empty},                      // an empty title is a title, not "any"
        {nullptr,
         "GR\xDC\xDF"
         "E \xE4RGER",
         otherClass},                              // Windows-1252 letters fold as well
        {other.c_str(), "Velanti Wahlfix 1.0", 0}, // both must fit
        {cls.c_str(), "Velanti Wahlfix", 0},       // no prefix match
        {"TNoSuchClassAnywhere", nullptr, 0},
    };
    // Null pointers are replaced in the message because streaming a null char pointer is
    // undefined.
    for (const auto& c : cases)
        EXPECT_EQ(FindWindowA(c.cls, c.title), c.expected)
            << (c.cls ? c.cls : "(any)") << " / " << (c.title ? c.title : "(any)");
    (void)second;
}

TEST_F(WindowsTest, TitleChangesAreFoundAtOnce) {
    std::string cls = Unique("TApplication");
    HWND h = Make(cls, "Velanti Klingelwarte 4.0");
    ASSERT_TRUE(SetWindowTextA(h, "New_Velanti Klingelwarte 4.0"));
    // No pump runs between the change and the lookup, so the directory must already be current
    // when SetWindowTextA returns.
    EXPECT_EQ(FindWindowA(cls.c_str(), "Velanti Klingelwarte 4.0"), 0u);
    EXPECT_EQ(FindWindowA(cls.c_str(), "New_Velanti Klingelwarte 4.0"), h);
    // A null text clears the title and counts as success.
    ASSERT_TRUE(SetWindowTextA(h, nullptr));
    EXPECT_EQ(GetWindowTextLengthA(h), 0);
}

TEST_F(WindowsTest, EnumWindowsFollowsCreationAndStopsOnFalse) {
    std::vector<HWND> made;
    for (int i = 0; i < 5; ++i)
        made.push_back(Make(Unique("TEnum"), ""));
    std::vector<HWND> ours = OwnWindowsInOrder(GetCurrentProcessId());
    std::vector<HWND> inOrder;
    // Other windows of this process may still be listed, so only those made here are kept.
    // Comparing the result with the creation list then checks completeness and order together.
    for (HWND h : ours) {
        if (std::find(made.begin(), made.end(), h) != made.end())
            inOrder.push_back(h);
    }
    EXPECT_EQ(inOrder, made);

    int calls = 0;
    // The counter gives 1 < 2, so go on, then 2 < 2, so stop. EnumWindows passes the false on as
    // its own result and must not call a third time.
    EXPECT_FALSE(EnumWindows([](HWND, LPARAM p) -> BOOL { return ++*reinterpret_cast<int*>(p) < 2; },
                             reinterpret_cast<LPARAM>(&calls)));
    EXPECT_EQ(calls, 2);
}

TEST_F(WindowsTest, SendOnTheSameThreadCallsTheProcedureDirectly) {
    const COPYDATASTRUCT* seen = nullptr;
    DWORD thread = 0;
    // Answers differ by message, so each check below also shows which arguments arrived: the
    // handle itself for WM_COPYDATA, otherwise wp * 10 + lp.
    HWND h = Make(Unique("TDirect"), "", [&](HWND self, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        thread = GetCurrentThreadId();
        if (msg == WM_COPYDATA) {
            seen = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            return LRESULT(self);
        }
        return LRESULT(wp) * 10 + lp;
    });
    // 4 * 10 + 2 gives 42; with the two parameters swapped it would be 24.
    EXPECT_EQ(SendMessageA(h, WM_USER + 9, 4, 2), 42);
    EXPECT_EQ(thread, GetCurrentThreadId());

    char text[] = "/Quit";
    // sizeof counts the terminating zero, so six bytes are announced for the five letters.
    COPYDATASTRUCT data{1036, sizeof text, text};
    EXPECT_EQ(SendMessageA(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), LRESULT(h));
    EXPECT_EQ(seen, &data) << "inside one thread the sender's own structure arrives";

    DWORD_PTR result = 0;
    // A timeout of 0 does not matter on the same thread, because the procedure is simply called.
    // Its answer, 1 * 10 + 1, comes back through result and not as the return value.
    EXPECT_TRUE(SendMessageTimeoutA(h, WM_USER, 1, 1, SMTO_NORMAL, 0, &result));
    EXPECT_EQ(result, 11u);
}

TEST_F(WindowsTest, PostedMessagesWaitForThePumpAndKeepTheirOrder) {
    std::vector<WPARAM> got;
    HWND h = Make(Unique("TPost"), "", [&](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        // Only the posted number is collected, so that other messages to the window cannot disturb
        // the count.
        if (msg == 0x499)
            got.push_back(wp);
        return 0;
    });
    for (WPARAM i = 1; i <= 10; ++i)
        ASSERT_TRUE(PostMessageA(h, 0x499, i, 0));
    EXPECT_TRUE(got.empty()) << "posting must not call the procedure";
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 10; }));
    // The values posted were 1 to 10, so the entry at index 0 must be 1.
    for (WPARAM i = 0; i < 10; ++i)
        EXPECT_EQ(got[i], i + 1);

    // WM_COPYDATA carries a pointer into the sender's memory, which may be gone when a posted
    // message is delivered. Posting it is therefore refused with an error of its own.
    COPYDATASTRUCT data{1036, 0, nullptr};
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PostMessageA(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
    EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
}

TEST_F(WindowsTest, ANestedLoopGetsTheMessagesQueuedBehindTheCurrentOne) {
    std::vector<UINT> order;
    bool nestedGotThem = false;
    HWND h = Make(Unique("TModal"), "", [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        // Recorded before the nested wait, so that the wait for three entries already includes the
        // current message.
        order.push_back(msg);
        // The procedure is entered again for the two later messages while the call for WM_USER is
        // still on the stack.
        if (msg == WM_USER) // a modal wait inside the handler
            nestedGotThem = PumpUntil([&] { return order.size() == 3; });
        return 0;
    });
    ASSERT_TRUE(PostMessageA(h, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessageA(h, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessageA(h, WM_USER + 2, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_USER + 2}));
    // The order alone cannot show this: if the loop held the later messages back, they would still
    // arrive in sequence, but only after the nested wait had run into its time limit.
    EXPECT_TRUE(nestedGotThem) << "the messages behind the first waited for its handler to end";
}

TEST_F(WindowsTest, DestroyWindowEndsTheWindowAndDropsItsPostedMessages) {
    std::vector<UINT> got;
    // Not made through Make, since the test destroys the window itself.
    HWND h = CreateTopLevelWindow(Unique("TGone"), "x", [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        got.push_back(msg);
        return 0;
    });
    ASSERT_TRUE(PostMessageA(h, WM_USER, 0, 0));
    ASSERT_TRUE(DestroyWindow(h));
    // WM_DESTROY is delivered inside DestroyWindow, without a pump, and the WM_USER posted earlier
    // has not been delivered by then.
    EXPECT_EQ(got, std::vector<UINT>{WM_DESTROY});
    EXPECT_FALSE(IsWindow(h));
    // Several pumps give a leftover message every chance to show up before the list is compared
    // again.
    for (int i = 0; i < 5; ++i)
        PumpMessages();
    EXPECT_EQ(got, std::vector<UINT>{WM_DESTROY}) << "a posted message outlived its window";
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowsTest, WmCloseThroughTheDefaultProcedureDestroys) {
    // Without a procedure of its own the window leaves WM_CLOSE to the default handling, which is
    // what destroys it here.
    HWND h = CreateTopLevelWindow(Unique("TClose"), "", nullptr);
    ASSERT_TRUE(PostMessageA(h, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
}

TEST_F(WindowsTest, WindowDestroyedFromItsOwnProcedureFinishesTheCall) {
    HWND h = CreateTopLevelWindow(Unique("TSelf"), "", [](HWND self, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER) {
            // DestroyWindow enters this same procedure again with WM_DESTROY, which returns 0. The
            // procedure object must stay alive until the outer call has returned its 5 to the
            // sender.
            DestroyWindow(self);
            return 5;
        }
        return 0;
    });
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 5);
    EXPECT_FALSE(IsWindow(h));
    ASSERT_TRUE(PostMessageA(Make(Unique("TAfter"), "", nullptr), WM_NULL, 0, 0));
    PumpMessages(); // the thread receives again through a fresh queue
}

TEST_F(WindowsTest, SubclassingKeepsThePreviousProcedure) {
    HWND h = Make(Unique("TSub"), "", [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT { return msg == WM_USER ? 1 : 2; });
    // Declared ahead of the call because the new procedure refers to it. It is assigned when
    // SetWindowProc returns and read only once a message arrives.
    WNDPROC previous;
    previous = SetWindowProc(h, [&previous](HWND self, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        // The old procedure answers only 1 or 2, so 1036 can come from the new one alone;
        // everything else is passed on to the old one.
        if (msg == WM_COPYDATA)
            return 1036;
        return CallWindowProcA(previous, self, msg, wp, lp);
    });
    ASSERT_TRUE(previous);
    EXPECT_EQ(SendMessageA(h, WM_COPYDATA, 0, 0), 1036);
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 1);
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 2);
    SetWindowProc(h, previous);
    // With the old procedure back in place the same message gets its answer, 2, again.
    EXPECT_EQ(SendMessageA(h, WM_COPYDATA, 0, 0), 2);
}

TEST_F(WindowsTest, ExceptionsOfProceduresCalledFromTheLoopGoToTheHandler) {
    std::vector<std::string> reported;
    SetWindowProcExceptionHandler([&](std::exception_ptr e) {
        // An exception_ptr cannot be looked into directly; it has to be thrown again to reach the
        // text.
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            reported.push_back(ex.what());
        }
    });
    int after = 0;
    HWND h = Make(Unique("TThrow"), "", [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER)
            throw std::runtime_error("kaputt");
        ++after;
        return 0;
    });
    ASSERT_TRUE(PostMessageA(h, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessageA(h, WM_USER + 1, 0, 0));
    // The message after the throwing one must still be delivered, which shows that the exception
    // did not end the loop.
    EXPECT_TRUE(PumpUntil([&] { return after == 1; }));
    EXPECT_EQ(reported, std::vector<std::string>{"kaputt"});
    // The handler refers to a local of this test, so it is removed before that local goes away.
    SetWindowProcExceptionHandler(nullptr);
}

// A window on a thread of its own, running its message loop.
class WorkerWindow {
public:
    // Returns only after the new thread has published its window, so Handle and ThreadId can be
    // used at once. The procedure runs on that thread; what it refers to must outlive this object
    // and bear access from there.
    explicit WorkerWindow(WNDPROC proc) {
        FThread = std::thread([this, proc] {
            // Created inside the thread because a window belongs to the thread that makes it, and
            // only that thread's loop delivers to it.
            HWND h = CreateTopLevelWindow(Unique("TWorker"), "", [this, proc](HWND w, UINT m, WPARAM wp, LPARAM lp) {
                // The destructor's message arrives here as an ordinary posted one. PostQuitMessage
                // acts on the calling thread, so it has to be called from this side.
                if (m == WM_QUIT) {
                    PostQuitMessage(0);
                    return LRESULT(0);
                }
                return proc(w, m, wp, lp);
            });
            {
                // Both values are set under the lock the constructor waits with, and they do not
                // change afterwards, so the accessors read them without locking.
                std::lock_guard<std::mutex> lock(FMutex);
                FHandle = h;
                FThreadId = GetCurrentThreadId();
            }
            FReady.notify_all();
            RunMessageLoop();
            // Only the owning thread may destroy the window, so this happens here after the loop
            // and not in the destructor.
            DestroyWindow(h);
        });
        std::unique_lock<std::mutex> lock(FMutex);
        // The condition covers both a notification that came before the wait and a wake-up without
        // one.
        FReady.wait(lock, [this] { return FHandle != 0; });
    }
    // Joining after the post makes sure that the procedure no longer runs once the object is gone.
    ~WorkerWindow() {
        PostMessageA(FHandle, WM_QUIT, 0, 0);
        FThread.join();
    }
    HWND Handle() const { return FHandle; }
    DWORD ThreadId() const { return FThreadId; }

private:
    std::mutex FMutex;
    std::condition_variable FReady;
    HWND FHandle = 0;
    DWORD FThreadId = 0;
    std::thread FThread;
};

TEST_F(WindowsTest, SendToAnotherThreadRunsOnThatThread) {
    // Written on the worker's thread and read on this one, hence atomic.
    std::atomic<DWORD> ranOn{0};
    std::string received;
    WorkerWindow worker([&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        ranOn = GetCurrentThreadId();
        if (msg == WM_COPYDATA) {
            const auto* d = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            // Copied while the call lasts and by the given length, since the payload contains zero
            // bytes.
            received.assign(static_cast<const char*>(d->lpData), d->cbData);
            return LRESULT(d->dwData);
        }
        return LRESULT(wp + lp);
    });
    EXPECT_EQ(SendMessageA(worker.Handle(), WM_USER, 40, 2), 42);
    EXPECT_EQ(ranOn.load(), worker.ThreadId());
    EXPECT_NE(ranOn.load(), GetCurrentThreadId());

    std::string bytes = peer::EveryByte();
    COPYDATASTRUCT data{1036, DWORD(bytes.size()), bytes.data()};
    // The reply is the dwData that was sent, so it shows that the structure's fields arrived along
    // with the bytes.
    EXPECT_EQ(SendMessageA(worker.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 1036);
    EXPECT_EQ(received, bytes);
}

TEST_F(WindowsTest, SendToABusyThreadTimesOutAndIsNotRunLater) {
    std::atomic<bool> busy{false}, release{false};
    std::atomic<int> lateCalls{0};
    WorkerWindow worker([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER) {
            busy = true;
            while (!release) // busy without pumping
                Sleep(5);
            return 1;
        }
        if (msg == WM_USER + 1)
            ++lateCalls;
        return 2;
    });
    // Posted and not sent, because a send would hold this thread until the handler is released.
    ASSERT_TRUE(PostMessageA(worker.Handle(), WM_USER, 0, 0));
    // Waits until the handler has really begun; from then on the worker takes no further message.
    while (!busy)
        Sleep(1);
    // Starts at a value other than 0, so that the check below shows the timeout clearing it.
    DWORD_PTR result = 99;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SendMessageTimeoutA(worker.Handle(), WM_USER + 1, 0, 0, SMTO_NORMAL, 100, &result));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 0u);
    release = true;
    // This answer proves that the worker is handling messages again, so the abandoned one had its
    // chance to run before the counter is read.
    EXPECT_EQ(SendMessageA(worker.Handle(), WM_USER + 2, 0, 0), 2);
    EXPECT_EQ(lateCalls.load(), 0) << "a message whose sender gave up before it began ran anyway";
}

TEST_F(WindowsTest, OnlyTheWindowsThreadDestroysIt) {
    WorkerWindow worker([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    SetLastError(ERROR_SUCCESS);
    // Called from the test's thread, not the worker's. The refusal must leave the window in place,
    // and the worker later destroys it itself.
    EXPECT_FALSE(DestroyWindow(worker.Handle()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(IsWindow(worker.Handle()));
}

TEST_F(WindowsTest, RunMessageLoopEndsWithThePostedQuitCode) {
    HWND h = Make(Unique("TQuit"), "", [](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        if (msg == WM_USER)
            PostQuitMessage(int(wp));
        return 0;
    });
    ASSERT_TRUE(PostMessageA(h, WM_USER, 3, 0));
    // Blocks until the quit is posted; the 3 travels from wParam through PostQuitMessage to this
    // return value.
    EXPECT_EQ(RunMessageLoop(), 3);
}

// --- The session folder ------------------------------------------------------------------

class SessionFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // created.
        char pattern[] = "/tmp/kxsessionXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        FRoot = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(FRoot); }
    // lstat reports a link itself and not its target. If the path does not exist the result is 0,
    // which cannot pass for 0700.
    static unsigned Mode(const std::string& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
    std::string FRoot;
};

TEST_F(SessionFolderTest, ChoosesByTheEnvironmentAndClosesTheFolder) {
    std::string uid = std::to_string(::geteuid());
    // The session value wins over the runtime one, and the given base folder comes last with the
    // user id in the name. Empty values count as unset, missing parent folders are created and a
    // trailing slash is dropped.
    struct Case {
        std::string session, runtime, expected;
    } cases[] = {
        {FRoot + "/given/deep", FRoot + "/run", FRoot + "/given/deep"},
        {"", FRoot + "/run", FRoot + "/run/velanti"},
        {"", "", FRoot + "/velanti-" + uid},
        {FRoot + "/trailing/", "", FRoot + "/trailing"},
    };
    for (const auto& c : cases) {
        std::string got = ResolveSessionDirectory(c.session.c_str(), c.runtime.c_str(), FRoot);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(Mode(got), 0700u) << got;
    }
    // Null stands for a variable that is not set and must lead to the same folder as an empty one.
    EXPECT_EQ(ResolveSessionDirectory(nullptr, nullptr, FRoot), FRoot + "/velanti-" + uid);
}

TEST_F(SessionFolderTest, AnOpenFolderOfTheUserIsClosed) {
    std::string dir = FRoot + "/velanti-" + std::to_string(::geteuid());
    // The umask may take bits away from the mode given to mkdir, so chmod follows to make the
    // folder really open to everyone.
    ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
    ::chmod(dir.c_str(), 0777);
    EXPECT_EQ(ResolveSessionDirectory(nullptr, nullptr, FRoot), dir);
    EXPECT_EQ(Mode(dir), 0700u);
}

TEST_F(SessionFolderTest, ALinkOrAFolderOfAnotherUserIsRefused) {
    std::string dir = FRoot + "/velanti-" + std::to_string(::geteuid());
    // The target belongs to the user and has mode 0700, so the refusal can only be due to the
    // link. An empty string is the sign of refusal.
    std::string elsewhere = FRoot + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), dir.c_str()), 0);
    EXPECT_EQ(ResolveSessionDirectory(nullptr, nullptr, FRoot), "");
    ::unlink(dir.c_str());

    // The link half has already been checked at this point; only the half that needs chown is
    // skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    // The mode stays 0700, so the owner is the only thing left to object to.
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    EXPECT_EQ(ResolveSessionDirectory(nullptr, nullptr, FRoot), "");
}

TEST(SessionNames, ObjectNamesBecomeSafeFileNames) {
    // A space, dot, slash or backslash and the byte FC each turn into a percent sign with two
    // upper-case hex digits. Encoding the dot as %2E keeps "../" from acting as a path.
    struct Case {
        std::string name, file;
    } cases[] = {
        {"Klingelwarte", "Klingelwarte"},
        {"Velanti Klingelwarte 4.0", "Velanti%20Klingelwarte%204%2E0"},
        {"../x/y", "%2E%2E%2Fx%2Fy"},
        {"Local\\M\xFC", "Local%5CM%FC"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeObjectName(c.name), c.file) << c.name;
    // At three characters for each slash this would grow to 900, but the name may not exceed 120.
    // The second name differs only in its 301st character and must still get another result, so
    // cutting off the end is not enough.
    std::string longName(300, '/');
    std::string encoded = EncodeObjectName(longName);
    EXPECT_LE(encoded.size(), 120u);
    EXPECT_NE(encoded, EncodeObjectName(longName + "x"));
}
