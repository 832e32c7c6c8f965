/*
 * Implements Windows process and thread basics over POSIX calls and a little shared state. The
 * last error is kept per thread, while the error mode, the main thread id and the command line
 * belong to the whole process. The command line is stored as one text: SetCommandLine quotes and
 * joins argv into it, and SplitCommandLine takes a text of that form apart.
 */
#include "platform/win/Kernel.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace win {

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// Zero means that SetMainThread has not run yet; MainThreadId then falls back to the process id.
std::atomic<DWORD> mainThread{0};

// A function-local static is constructed at first use, so static initialisers elsewhere may
// already set or read the command line.
std::mutex& commandLineMutex() {
    static std::mutex m;
    return m;
}

std::string& commandLine() {
    static std::string line;
    return line;
}

} // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

namespace {
std::atomic<UINT> gErrorMode{0};
}

UINT SetErrorMode(UINT mode) {
    return gErrorMode.exchange(mode);
}

DWORD ErrorFromErrno(int err) {
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ERANGE:
        return ERROR_INSUFFICIENT_BUFFER;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

DWORD GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is made in 64 bits and cut only by the cast: at 4294968 s it is 4294968000, and 704
    // remains.
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return DWORD(ms); // wraps at 2^32 as the Windows counter does
}

void Sleep(DWORD milliseconds) {
    timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // A signal ends nanosleep early with the time left written to ts, so the loop sleeps just the
    // remainder.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

// fetch_add returns the old value, so 1 is added again to give the new one.
LONG InterlockedIncrement(LONG& target) { return std::atomic_ref<LONG>(target).fetch_add(1) + 1; }

LONG InterlockedDecrement(LONG& target) { return std::atomic_ref<LONG>(target).fetch_sub(1) - 1; }

DWORD GetCurrentThreadId() { return DWORD(::syscall(SYS_gettid)); }

DWORD GetCurrentProcessId() { return DWORD(::getpid()); }

// Until SetMainThread names another, the main thread is the one the process began with,
// whose thread id is the process id: a worker that asks first must not become it.
DWORD MainThreadId() {
    const DWORD id = mainThread.load();
    return id != 0 ? id : GetCurrentProcessId();
}

void SetMainThread() { mainThread.store(GetCurrentThreadId()); }

BOOL IsDebuggerPresent() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The prefix is 10 characters long, and atol skips the blanks after it; a nonzero id is the
    // tracer's. An unreadable status file gives FALSE.
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atol(line.c_str() + 10) != 0 ? TRUE : FALSE;
    return FALSE;
}

void SetCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> args(argv, argv + argc);
    SetCommandLineText(JoinCommandLine(args));
}

void SetCommandLineText(std::string line) {
    std::lock_guard lock(commandLineMutex());
    commandLine() = std::move(line);
}

const char* GetCommandLineA() {
    std::lock_guard lock(commandLineMutex());
    return commandLine().c_str();
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> result;
    size_t i = 0;
    const size_t n = line.size();
    // The cast keeps bytes above 127 from turning negative where char is signed and so counting as
    // separators.
    auto isSeparator = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (i < n) {
        while (i < n && isSeparator(line[i]))
            ++i;
        if (i >= n)
            break;
        // An empty pair of quotes standing alone between parameters yields nothing.
        if (line[i] == '"' && i + 1 < n && line[i + 1] == '"' && (i + 2 >= n || isSeparator(line[i + 2]))) {
            i += 2;
            continue;
        }
        std::string param;
        bool quoted = false;
        // A quote toggles the state without being copied and may stand anywhere in a parameter:
        // d"e f"g yields "de fg". An unclosed quote runs to the end of the line.
        while (i < n && (quoted || !isSeparator(line[i]))) {
            if (line[i] == '"')
                quoted = !quoted;
            else
                param += line[i];
            ++i;
        }
        result.push_back(std::move(param));
    }
    return result;
}

std::string QuoteArgument(std::string_view arg) {
    bool needsQuotes = arg.empty();
    for (char c : arg)
        if (static_cast<unsigned char>(c) <= 32)
            needsQuotes = true;
    if (!needsQuotes)
        return std::string(arg);
    // The splitter knows no escape for a quote inside a parameter, so quotes in the
    // argument are dropped rather than allowed to end the quoted stretch.
    std::string out = "\"";
    for (char c : arg)
        if (c != '"')
            out += c;
    out += '"';
    return out;
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string line;
    // The arguments prog and a b become the line prog "a b".
    for (size_t i = 0; i < args.size(); ++i) {
        if (i)
            line += ' ';
        line += QuoteArgument(args[i]);
    }
    return line;
}

} // namespace win
