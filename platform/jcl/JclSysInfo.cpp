/*
 * Answers questions about the system, the processor and the loaded modules from Linux sources.
 * Text files and kernel names pass through two helpers that first ask a replaceable source,
 * guarded by one mutex, and otherwise use the real system. The public functions parse what these
 * return and fall back to simpler or empty answers when something is absent. The module list does
 * not use that source; it asks the dynamic loader directly.
 */
#include "platform/jcl/JclSysInfo.h"

#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"
#include "platform/win/Module.h"

#include <link.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace jcl {

namespace {

std::mutex sourceMutex;
TJclSystemInfoSource& customSource() {
    static TJclSystemInfoSource* source = new TJclSystemInfoSource;
    return *source;
}

std::optional<std::string> readTextFile(const std::string& path) {
    {
        std::lock_guard lock(sourceMutex);
        // The replacement runs with sourceMutex held, so it must not call back into functions that
        // use the source: the mutex is not recursive.
        if (customSource().ReadTextFile)
            return customSource().ReadTextFile(path);
    }
    std::ifstream in(path, std::ios::binary);
    // No value means the file could not be opened; an empty file gives an empty string.
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    // Reads until the stream ends without asking for a size, as files under /proc report a size of
    // zero.
    text << in.rdbuf();
    return text.str();
}

TJclUname uname() {
    {
        std::lock_guard lock(sourceMutex);
        if (customSource().Uname)
            return customSource().Uname();
    }
    struct utsname u {};
    if (::uname(&u) != 0)
        return {};
    return {u.sysname, u.release, u.version, u.machine};
}

std::string trim(std::string s) {
    // The unsigned parameter matters: as signed chars, UTF-8 bytes from 0x80 up would be negative
    // and be cut off as blanks.
    const auto blank = [](unsigned char c) { return c <= ' '; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && blank(s[start]))
        ++start;
    return s.substr(start);
}

// A value of os-release: KEY=value or KEY="value" (shell quoting, as the file is written).
std::string osReleaseValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The key must start the line and be followed by "=", so NAME does not match a PRETTY_NAME
        // line.
        if (line.rfind(key + "=", 0) != 0)
            continue;
        std::string value = trim(line.substr(key.size() + 1));
        // Only a matching pair of quotes is removed; the length test keeps a single quote
        // character from counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

void SetSystemInfoSource(TJclSystemInfoSource Source) {
    std::lock_guard lock(sourceMutex);
    customSource() = std::move(Source);
}

TJclUname JclKernelNames() {
    return uname();
}

std::string GetWindowsVersionString() {
    std::optional<std::string> osRelease = readTextFile("/etc/os-release");
    if (!osRelease)
        osRelease = readTextFile("/usr/lib/os-release");
    if (osRelease) {
        // PRETTY_NAME wins; next comes NAME with VERSION appended if there is one, and last the
        // kernel's system name. The file's text is UTF-8 and is converted for the callers.
        if (std::string pretty = osReleaseValue(*osRelease, "PRETTY_NAME"); !pretty.empty())
            return win::Utf8ToAnsi(pretty);
        std::string name = osReleaseValue(*osRelease, "NAME");
        const std::string version = osReleaseValue(*osRelease, "VERSION");
        if (!name.empty())
            return win::Utf8ToAnsi(version.empty() ? name : name + " " + version);
    }
    return uname().SysName;
}

std::string NtProductTypeString() {
    const TJclUname u = uname();
    std::string text = u.SysName;
    // Empty parts add no blank: with Release empty, Linux and x86_64 give "Linux x86_64".
    for (const std::string* part : {&u.Release, &u.Machine})
        if (!part->empty())
            text += (text.empty() ? "" : " ") + *part;
    return text;
}

void GetCpuInfo(TCpuInfo& CpuInfo) {
    // Resets the result first, so an unreadable file leaves defaults and not the caller's old
    // values.
    CpuInfo = TCpuInfo{};
    const std::optional<std::string> text = readTextFile("/proc/cpuinfo");
    if (!text)
        return;
    std::istringstream lines(*text);
    std::string line;
    bool seenProcessor = false;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, colon));
        const std::string value = trim(line.substr(colon + 1));
        if (key == "processor") {
            if (seenProcessor)
                break; // the first processor only
            seenProcessor = true;
        } else if (key == "vendor_id") {
            CpuInfo.Manufacturer = value;
        } else if (key == "model name") {
            CpuInfo.CpuName = value;
        } else if (key == "cpu MHz") {
            // The fraction is cut off, not rounded: "2399.998" becomes 2399.
            CpuInfo.FrequencyMHz = int32_t(std::strtod(value.c_str(), nullptr));
        } else if (key == "flags") {
            std::istringstream flags(value);
            std::string flag;
            while (flags >> flag)
                if (flag == "mmx")
                    CpuInfo.MMX = true;
        }
    }
}

int32_t RoundFrequency(int32_t Frequency) {
    if (Frequency <= 0)
        return 0;
    // Rounds to the nearest ten, halves upwards: 2394 gives 2390 and 2395 gives 2400.
    return (Frequency + 5) / 10 * 10;
}

bool LoadedModulesList(vcl::TStrings* List, uint32_t ProcessID, bool) {
    List->Clear();
    // Only the own process can be listed, given as 0 or by its id. For another one the result is
    // false and the list is left empty.
    if (ProcessID != 0 && ProcessID != win::GetCurrentProcessId())
        return false;
    std::vector<std::pair<uintptr_t, std::string>> modules;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* found = static_cast<std::vector<std::pair<uintptr_t, std::string>>*>(data);
            std::string name = info->dlpi_name ? info->dlpi_name : "";
            // The lowest loaded segment is the module's base.
            uintptr_t base = UINTPTR_MAX;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                    base = std::min<uintptr_t>(base, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            // Entries without a loadable segment are passed over; returning 0 lets the iteration
            // go on, while any other value would end it.
            if (base == UINTPTR_MAX)
                return 0;
            if (name.empty()) {
                // The program comes first, without a name of its own; a later nameless
                // entry is no file.
                if (!found->empty())
                    return 0;
                name = win::ModuleFileName(nullptr);
            }
            found->emplace_back(base, std::move(name));
            return 0;
        },
        &modules);
    // Pairs sort by base address first, so the list is in ascending address order.
    std::sort(modules.begin(), modules.end());
    // The object slot carries the base address as a plain number; it points to no TObject and must
    // not be used as one.
    for (const auto& [base, name] : modules)
        List->AddObject(win::Utf8ToAnsi(name), reinterpret_cast<vcl::TObject*>(base));
    return true;
}

} // namespace jcl
