// Calls that open a named file, given a FIFO, a socket or a device: each answers at once
// with ERROR_CANT_ACCESS_FILE instead of waiting for a writer that never comes.
#include "test_RegistrySupport.h"

#include "platform/win/File.h"
#include "platform/win/Kernel.h"
#include "platform/win/Module.h"
#include "platform/win/Profile.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace win;
using namespace regtest;

namespace {

// Sent through a pipe as raw bytes, so it must stay trivially copyable: a string or pointer in it
// would mean nothing to the parent.
struct Outcome {
    bool succeeded = false;
    DWORD error = 0;
};

// Each call runs in a child process, so that a call that blocks fails the test instead
// of hanging it: the child is given up after a generous bound.
using SpecialFileCall = Outcome (*)(const fs::path& special, const fs::path& dir);

struct SpecialCall {
    const char* name;
    SpecialFileCall call;
};

// The registry call returns its error code directly, so GetLastError is not asked. The registry
// location is set in the child process and leaves the parent's unchanged.
Outcome restoreKey(const fs::path& special, const fs::path& dir) {
    SetRegistryLocation(LocationIn(dir));
    Key key = Create(HKEY_CURRENT_USER, "Software\\Ziel");
    LONG rc = RegRestoreKeyA(key, special.string().c_str(), 0);
    return {rc == ERROR_SUCCESS, DWORD(rc)};
}

// The result is a size, and zero stands for failure.
Outcome versionInfoSize(const fs::path& special, const fs::path&) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(special.string().c_str(), &handle);
    return {size != 0, GetLastError()};
}

Outcome writeProfile(const fs::path& special, const fs::path&) {
    BOOL ok = WritePrivateProfileStringA("A", "B", "C", special.string().c_str());
    return {ok != FALSE, GetLastError()};
}

// The special file is the source. The target is an ordinary name in the test folder, so a refusal
// can be put down to the source.
Outcome copyFile(const fs::path& special, const fs::path& dir) {
    BOOL ok = CopyFileA(special.string().c_str(), (dir / "copy").string().c_str(), FALSE);
    return {ok != FALSE, GetLastError()};
}

const SpecialCall kCalls[] = {
    {"RegRestoreKeyA", restoreKey},
    {"GetFileVersionInfoSizeA", versionInfoSize},
    {"WritePrivateProfileStringA", writeProfile},
    {"CopyFileA", copyFile},
};

enum class Kind { Fifo, Socket, Device };

struct SpecialCase {
    SpecialCall call;
    Kind kind;
};

// Gives names such as CopyFileAOnFifo. GoogleTest requires them to be unique and made of letters,
// digits and underscores, which also binds the names in kCalls.
std::string caseName(const testing::TestParamInfo<SpecialCase>& info) {
    const char* kind = info.param.kind == Kind::Fifo ? "Fifo" : info.param.kind == Kind::Socket ? "Socket" : "Device";
    return std::string(info.param.call.name) + "On" + kind;
}

// GoogleTest finds this function by argument-dependent lookup. Without it a failure message would
// show the bytes of the struct.
void PrintTo(const SpecialCase& c, std::ostream* os) {
    *os << c.call.name;
}

// Pairs the four calls with the three kinds, which gives twelve cases.
std::vector<SpecialCase> allCases() {
    std::vector<SpecialCase> cases;
    for (const auto& call : kCalls)
        for (Kind kind : {Kind::Fifo, Kind::Socket, Kind::Device})
            cases.push_back({call, kind});
    return cases;
}

class SpecialFileTest : public testing::TestWithParam<SpecialCase> {
protected:
    void SetUp() override { FDir = TestFolder(); }
    void TearDown() override {
        if (FSocket >= 0)
            ::close(FSocket);
    }

    // Creates the special file and returns its path. Failures are reported with EXPECT, because
    // GoogleTest's ASSERT macros can be used just in functions that return void.
    fs::path Make(Kind kind) {
        switch (kind) {
        case Kind::Fifo: {
            fs::path path = FDir / "fifo";
            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
            return path;
        }
        case Kind::Socket: {
            fs::path path = FDir / "sock";
            FSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // The test folder's path may be longer than a socket address holds.
            int dir = ::open(FDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            // A path such as /proc/self/fd/7/sock is short however deep the folder lies, and the
            // kernel resolves it to that folder. The descriptor must therefore stay open until
            // bind is done.
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/sock", dir);
            EXPECT_EQ(::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
            ::close(dir);
            return path;
        }
        case Kind::Device:
            // Reading this device never reaches an end, so a call that tried to read the whole
            // file would not return.
            return "/dev/zero";
        }
        return {};
    }

    fs::path FDir;
    // Stays -1 unless Make creates a socket, so TearDown knows whether there is one to close.
    int FSocket = -1;
};

} // namespace

// The child makes the call and writes its Outcome into the pipe; the parent waits for it with a
// time limit, reaps the child and then judges the result.
TEST_P(SpecialFileTest, IsRefusedAtOnce) {
    const SpecialCase& c = GetParam();
    const fs::path special = Make(c.kind);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs neither the remaining test code nor the exit
    // handlers and buffered output it inherited from the parent.
    if (child == 0) {
        ::close(out[0]);
        Outcome o = c.call.call(special, FDir);
        (void)!::write(out[1], &o, sizeof o);
        ::_exit(0);
    }
    ::close(out[1]);
    // The parent has closed its own write end by now. If the child dies without answering, poll
    // reports the hang-up at once instead of waiting the full 60 seconds, and the read below gets
    // zero bytes.
    pollfd p{out[0], POLLIN, 0};
    const bool answered = ::poll(&p, 1, 60000) == 1;
    Outcome o;
    const bool read = answered && ::read(out[0], &o, sizeof o) == ssize_t(sizeof o);
    ::close(out[0]);
    // A child that is still blocked must be killed first, or waitpid would wait for it without
    // end.
    if (!answered)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked after the child is reaped, since a failed ASSERT leaves the function and would
    // otherwise leave a process behind.
    ASSERT_TRUE(read) << "the call did not return";
    EXPECT_FALSE(o.succeeded);
    EXPECT_EQ(o.error, ERROR_CANT_ACCESS_FILE);
}

INSTANTIATE_TEST_SUITE_P(Calls, SpecialFileTest, testing::ValuesIn(allCases()), caseName);

// A folder is refused as on Windows, and reads of an ini FIFO answer the default.
TEST(SpecialFileReads, FoldersAreDeniedAndIniReadsOfAFifoGiveTheDefault) {
    const fs::path dir = TestFolder();
    EXPECT_FALSE(WritePrivateProfileStringA("A", "B", "C", dir.string().c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No child process guards this call: an attempt to wait for a writer would hang the test run
    // itself.
    EXPECT_EQ(ProfileString("A", "B", "vorgabe", fifo.string()), "vorgabe");
}
