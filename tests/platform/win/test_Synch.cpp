// Handles, named mutexes and named file mappings, in one process and between two.
#include "test_WindowsSupport.h"

#include "platform/win/Kernel.h"
#include "platform/win/Synch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

using namespace win;
using testsupport::Peer;
using testsupport::Unique;

namespace {

// The handles a test opened, closed at its end.
class Handles {
public:
    ~Handles() {
        for (HANDLE h : FHandles)
            CloseHandle(h);
    }
    // Passes a null handle through without storing it, so callers can wrap a create call and still
    // assert on the result. Tests read GetLastError after Keep returns, so nothing in here may
    // change the last error.
    HANDLE Keep(HANDLE h) {
        if (h)
            FHandles.push_back(h);
        return h;
    }
    // The handle leaves the list before it is closed. Otherwise the destructor would close it a
    // second time, and by then the value might belong to another object.
    void Close(HANDLE h) {
        FHandles.erase(std::remove(FHandles.begin(), FHandles.end(), h), FHandles.end());
        CloseHandle(h);
    }

private:
    std::vector<HANDLE> FHandles;
};

// Maps the first four bytes of the mapping. A failed call comes back as null, and the caller has
// to unmap the view.
uint32_t* View4(HANDLE mapping, DWORD access = FILE_MAP_ALL_ACCESS) {
    return static_cast<uint32_t*>(MapViewOfFile(mapping, access, 0, 0, 4));
}

} // namespace

TEST(Handles, ClosingTwiceOrClosingRubbishFails) {
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(CloseHandle(m));
    for (HANDLE bad : {m, HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
        // Reset in each round, so that the code left by the round before cannot satisfy the check.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST(NamedMutex, TheSecondCreateOfANameReportsThatItExists) {
    Handles handles;
    std::string name = Unique("Velanti Klingelwarte 4.0");
    // A stale error code must not make a new mutex look like an existing one.
    SetLastError(ERROR_ALREADY_EXISTS);
    HANDLE first = handles.Keep(CreateMutexA(nullptr, TRUE, name.c_str()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // Asking for initial ownership of an existing mutex does not make the call fail. It returns a
    // second, different handle to the same mutex, and the last error alone tells the caller that
    // it was not the first.
    HANDLE second = handles.Keep(CreateMutexA(nullptr, TRUE, name.c_str()));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(second, first);

    HANDLE opened = handles.Keep(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str()));
    EXPECT_NE(opened, nullptr);

    // Once every handle is closed the mutex is gone, and a new one is created.
    handles.Close(first);
    handles.Close(second);
    handles.Close(opened);
    // The stale code is planted again: the create call itself has to write ERROR_SUCCESS, not
    // merely leave the error alone.
    SetLastError(ERROR_ALREADY_EXISTS);
    EXPECT_NE(handles.Keep(CreateMutexA(nullptr, FALSE, name.c_str())), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

TEST(NamedMutex, OpeningANameThatNobodyHoldsFails) {
    std::string name = Unique("Velanti Wahlfix 1.0");
    HANDLE gone = CreateMutexA(nullptr, FALSE, name.c_str());
    CloseHandle(gone); // its file stays behind, but nobody holds it
    // Covers both ways a name can be free: one that was not used before, and one whose mutex has
    // ended but whose file is still there.
    for (const std::string& n : {Unique("never made"), name}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, n.c_str()), nullptr) << n;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << n;
    }
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(NamedMutex, OnlyTheOwningThreadReleases) {
    Handles handles;
    std::string name = Unique("owned");
    HANDLE owned = handles.Keep(CreateMutexA(nullptr, TRUE, name.c_str()));
    HANDLE existing = handles.Keep(CreateMutexA(nullptr, TRUE, name.c_str()));
    HANDLE notOwned = handles.Keep(CreateMutexA(nullptr, FALSE, Unique("not owned").c_str()));

    BOOL otherThread = TRUE;
    DWORD otherError = 0;
    // The error is fetched inside the thread because Windows keeps the last error per thread. The
    // join comes before the checks, so the two locals can be read without a lock.
    std::thread([&] {
        otherThread = ReleaseMutex(owned);
        otherError = GetLastError();
    }).join();
    EXPECT_FALSE(otherThread);
    EXPECT_EQ(otherError, ERROR_NOT_OWNER);

    // Ownership belongs to the mutex and the thread, not to a handle. The first create took it
    // once, this release through the second handle gives it back, and nothing is left for the
    // release through the first. Had the second create added ownership, that later release would
    // succeed.
    EXPECT_TRUE(ReleaseMutex(existing)) << "both handles reach the one mutex the creator owns";
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(ReleaseMutex(owned)) << "initial ownership of an existing mutex was granted";
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    EXPECT_FALSE(ReleaseMutex(notOwned));
    EXPECT_FALSE(ReleaseMutex(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(NamedMutex, AMutexHeldByAnotherProcessExistsUntilThatProcessDies) {
    testsupport::EnsureCoreApplication();
    std::string name = Unique("Velanti Klingelwarte 4.0");
    Peer holder({"mutex", name});
    // Waits for the holder's report, so its mutex exists before this process tries the same name.
    EXPECT_EQ(holder.Expect("mutex"), std::to_string(ERROR_SUCCESS));
    {
        // The inner block closes our handles before the holder is killed. If one stayed open, the
        // mutex would live on and the create after the kill would report ERROR_ALREADY_EXISTS.
        Handles handles;
        ASSERT_NE(handles.Keep(CreateMutexA(nullptr, TRUE, name.c_str())), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        SetLastError(ERROR_ALREADY_EXISTS);
        // The create above asked for ownership but did not get it, so this process has nothing to
        // release.
        EXPECT_FALSE(ReleaseMutex(handles.Keep(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()))));
    }
    // No clean exit: the system drops the dead holder's lock.
    holder.Signal(SIGKILL);
    // The lock goes when the process has really ended, not when the signal is sent, so the end is
    // awaited before the name is tried again.
    holder.Wait();
    Handles handles;
    ASSERT_NE(handles.Keep(CreateMutexA(nullptr, TRUE, name.c_str())), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // And the other way round: our mutex is seen by a second process.
    Peer second({"mutex", name});
    EXPECT_EQ(second.Expect("mutex"), std::to_string(ERROR_ALREADY_EXISTS));
}

TEST(FileMapping, ANewMappingIsZeroedAndSharedByItsViews) {
    Handles handles;
    std::string name = Unique("Klingelwarte");
    // INVALID_HANDLE_VALUE asks for shared memory that is not backed by a file of the caller. The
    // size is passed in two halves, here 0 for the high and 4 for the low one.
    HANDLE mapping =
        handles.Keep(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str()));
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    uint32_t* a = View4(mapping);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(*a, 0u);
    *a = 0x0001024C;

    HANDLE again = handles.Keep(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE opened = handles.Keep(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
    // Views a, b and c come from three different handles of one mapping. The value written through
    // a is read through b, and the one written through b is read through the read-only view c.
    uint32_t* b = View4(again);
    const uint32_t* c = View4(opened, FILE_MAP_READ);
    ASSERT_TRUE(b && c);
    EXPECT_EQ(*b, 0x0001024Cu);
    *b = 7;
    EXPECT_EQ(*c, 7u);

    // A view outlives the handles of its mapping.
    handles.Close(mapping);
    handles.Close(again);
    handles.Close(opened);
    *a = 8;
    EXPECT_EQ(*c, 8u);
    // A view left mapped would keep the mapping alive, and the create below would find the old
    // one, still holding 8.
    for (const void* v : {static_cast<const void*>(a), static_cast<const void*>(b), static_cast<const void*>(c)})
        EXPECT_TRUE(UnmapViewOfFile(v));

    // With every handle and view gone, a new mapping of the name starts from zero again.
    HANDLE fresh = handles.Keep(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    uint32_t* d = View4(fresh);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(*d, 0u) << "a new mapping showed what an ended one held";
    UnmapViewOfFile(d);
}

TEST(FileMapping, RequestsOutsideTheMappingFail) {
    Handles handles;
    // 0x30000 bytes are three blocks of 64 KiB, which leaves room for offsets that are aligned but
    // lie inside, near and at the end.
    HANDLE big = handles.Keep(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0x30000, nullptr));
    HANDLE readOnly = handles.Keep(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 16, nullptr));
    ASSERT_TRUE(big && readOnly);
    // Zero bytes means up to the end of the mapping. A view must start at a multiple of 64 KiB, so
    // 0x1000 is refused. 0x10000 + 0x20000 ends exactly at 0x30000 and is allowed, while 0x20000 +
    // 0x10001 ends one byte beyond it. Offset 0x30000 is aligned but has nothing left to show.
    struct Case {
        const char* what;
        HANDLE mapping;
        DWORD access, offset;
        SIZE_T bytes;
        DWORD error; // 0: the view is made
    } cases[] = {
        {"whole", big, FILE_MAP_WRITE, 0, 0, 0},
        {"at 64 KiB", big, FILE_MAP_READ, 0x10000, 0x20000, 0},
        {"unaligned", big, FILE_MAP_READ, 0x1000, 16, ERROR_MAPPED_ALIGNMENT},
        {"past the end", big, FILE_MAP_READ, 0x20000, 0x10001, ERROR_ACCESS_DENIED},
        {"offset at the end", big, FILE_MAP_READ, 0x30000, 0, ERROR_ACCESS_DENIED},
        {"write to read-only", readOnly, FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
        {"read of read-only", readOnly, FILE_MAP_READ, 0, 0, 0},
        {"copy view", big, FILE_MAP_COPY, 0, 0, ERROR_INVALID_PARAMETER},
        {"no mapping", INVALID_HANDLE_VALUE, FILE_MAP_READ, 0, 0, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SetLastError(ERROR_SUCCESS);
        void* view = MapViewOfFile(c.mapping, c.access, 0, c.offset, c.bytes);
        if (c.error == 0) {
            EXPECT_NE(view, nullptr) << c.what;
            EXPECT_TRUE(UnmapViewOfFile(view)) << c.what;
        } else {
            EXPECT_EQ(view, nullptr) << c.what;
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
    }
    // The address of a local variable did not come from MapViewOfFile, so it must be refused and
    // not unmapped.
    int local = 0;
    EXPECT_FALSE(UnmapViewOfFile(&local));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);

    // A null file handle is an error; INVALID_HANDLE_VALUE is the value that stands for no file.
    // Without a file there is also no size to fall back on, so size 0 is refused.
    struct Create {
        const char* what;
        HANDLE file;
        DWORD protect, size;
        DWORD error;
    } creates[] = {
        {"size 0", INVALID_HANDLE_VALUE, PAGE_READWRITE, 0, ERROR_INVALID_PARAMETER},
        {"odd protection", INVALID_HANDLE_VALUE, 0x40, 4, ERROR_INVALID_PARAMETER},
        {"file handle", nullptr, PAGE_READWRITE, 4, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : creates) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateFileMappingA(c.file, nullptr, c.protect, 0, c.size, "x"), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, Unique("never made").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileMapping, AnotherProcessReadsAndWritesOurMapping) {
    testsupport::EnsureCoreApplication();
    Handles handles;
    std::string name = Unique("Klingelwarte");
    HANDLE mapping =
        handles.Keep(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str()));
    uint32_t* view = View4(mapping);
    ASSERT_NE(view, nullptr);
    HWND window = AllocateHWnd(nullptr);
    *view = window; // the main window's handle, as the telephony library finds it
    {
        Peer reader({"mapping-open", name, "1"});
        // The peer reports the value it read and then leaves it one higher in the mapping, which
        // tests both directions.
        EXPECT_EQ(testsupport::ParseHandle(reader.Expect("value")), window);
        // The report may arrive before the peer has written its new value. Waiting for it to end
        // makes sure that the write is done before the view is checked.
        reader.Wait();
    }
    EXPECT_EQ(*view, window + 1);
    UnmapViewOfFile(view);
    DeallocateHWnd(window);
}

TEST(FileMapping, AMappingOfAnotherProcessIsFoundWithItsContents) {
    testsupport::EnsureCoreApplication();
    std::string name = Unique("Klingelwarte");
    Peer owner({"mapping-create", name, "0x12345"});
    // Once this report is in, the mapping exists, so the create below has to find it instead of
    // making a new one.
    EXPECT_EQ(owner.Expect("mapping"), std::to_string(ERROR_SUCCESS));
    Handles handles;
    HANDLE mapping =
        handles.Keep(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str()));
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    uint32_t* view = View4(mapping);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(*view, 0x12345u);
    *view = 0x54321;
    // The new value is stored before the line is sent, because the peer reads the mapping when it
    // gets the line and reports what it finds.
    owner.WriteLine("read");
    EXPECT_EQ(owner.Expect("value"), "0x54321");
    UnmapViewOfFile(view);
}
