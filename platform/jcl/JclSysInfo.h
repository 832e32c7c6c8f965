// System information for reports: the operating system, the processor and the loaded
// modules of the own process. The system is the real one (os-release, uname,
// /proc/cpuinfo), not the emulated Windows release; tests replace the source.
#pragma once

#include "platform/vcl/Classes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace jcl {

// Where the system information comes from: a file's text (nullopt when it cannot be
// read) and the kernel's names.
struct TJclUname {
    std::string SysName, Release, Version, Machine;
};
struct TJclSystemInfoSource {
    std::function<std::optional<std::string>(const std::string& Path)> ReadTextFile;
    std::function<TJclUname()> Uname;
};
// Replaces the source; an empty source (the default) reads the real system.
void SetSystemInfoSource(TJclSystemInfoSource Source);
// The kernel's names, from the source.
TJclUname JclKernelNames();

// The system's name ("Debian GNU/Linux 12 (bookworm)": PRETTY_NAME of os-release, else
// its NAME and VERSION, else the kernel's name).
std::string GetWindowsVersionString();
// The kind of system: the kernel, its release and the machine ("Linux 6.1.0-18-amd64 x86_64").
std::string NtProductTypeString();

struct TCpuInfo {
    std::string Manufacturer; // vendor_id
    std::string CpuName;      // model name
    int32_t FrequencyMHz = 0; // cpu MHz of the first processor, rounded down
    bool MMX = false;
    bool IsFDIVOK = true; // no processor of today has the division fault
};
// The first processor of /proc/cpuinfo.
void GetCpuInfo(TCpuInfo& CpuInfo);
// A measured frequency rounded to the nearest 10 MHz, as processors are sold.
int32_t RoundFrequency(int32_t Frequency);

// The modules of a process (only the own one can be read): the file names, each with its
// base address as the list's object, in the order of their addresses; the program is
// /proc/self/exe. False for another process.
bool LoadedModulesList(vcl::TStrings* List, uint32_t ProcessID, bool HandlesOnly = false);

} // namespace jcl
