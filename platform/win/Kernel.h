// Process and thread basics of the Windows API: last error, tick count, sleeping,
// interlocked counters, the main thread and the process command line.
#pragma once

#include "platform/win/Types.h"

#include <string>
#include <string_view>
#include <vector>

namespace win {

// The calling thread's last error code, as every stand-in call leaves it.
DWORD GetLastError();
void SetLastError(DWORD code);
// Maps an errno value to the nearest Windows error code.
DWORD ErrorFromErrno(int err);

// The error mode (SEM_* bits) the process asked for; it changes nothing here, as no
// system message box ever opens. Returns the previous mode.
constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;
UINT SetErrorMode(UINT mode);

// Milliseconds since an arbitrary start, wrapping at 2^32 like the Windows counter.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// Atomic increment and decrement; both return the new value.
LONG InterlockedIncrement(LONG& target);
LONG InterlockedDecrement(LONG& target);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// The thread that called SetMainThread; until then the thread the process began with.
DWORD MainThreadId();
void SetMainThread();

// True when a debugger (any tracer) is attached to the process (TracerPid of
// /proc/self/status).
BOOL IsDebuggerPresent();

// The process command line. SetCommandLine is called once by main() with argc/argv;
// the line is rebuilt from the arguments with QuoteArgument, so that SplitCommandLine
// gives the arguments back. Tests may set a command line text directly.
void SetCommandLine(int argc, const char* const* argv);
void SetCommandLineText(std::string line);
const char* GetCommandLineA();

// Splits a command line by the platform's rules: parameters are separated by
// characters up to code 32; a double-quoted stretch may hold blanks and loses its
// quotes; an empty pair of quotes between parameters yields no parameter.
std::vector<std::string> SplitCommandLine(std::string_view line);
// Quotes one argument so that SplitCommandLine reads it back as one parameter.
std::string QuoteArgument(std::string_view arg);
// Joins arguments into a command line with QuoteArgument.
std::string JoinCommandLine(const std::vector<std::string>& args);

} // namespace win
