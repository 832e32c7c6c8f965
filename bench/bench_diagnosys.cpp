// The diagnosis log beside the bare system call it comes down to: "<case>/kx" writes a
// 100-byte text through TDiagnosys::Add (element, time stamp, escaping, indentation, the lock,
// the write-through file), "<case>/ref" writes the same line's bytes with write(2) to a file
// opened O_DSYNC in the same folder. The folder is on the disk (/tmp here is no tmpfs).
#include "database/diagnosysobj.h"

#include "Runtime/kxMsgHook.h"
#include "database/prgdataobj.h"
#include "platform/vcl/SysUtils.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        const char* base = std::getenv("KX_BENCH_DGS_BASE");
        std::string f = std::string(base ? base : "/tmp") + "/kxbenchdgs" + std::to_string(::getpid());
        std::filesystem::create_directories(f);
        return f;
    }();
    static const struct Drop {
        ~Drop() { std::filesystem::remove_all(folder); }
    } drop;
    return folder;
}

// 100 bytes, among them a few the log escapes.
const std::string Text = std::string("Anrufer 0815 <unbekannt> & Co.") + std::string(70, 'x');

void AddKx(benchmark::State& state) {
    TDiagnosys::SetLogFolder(Folder());
    SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return int32_t(1); });
    PrgData(); // the header of the file needs it; made outside the timing
    SetMessageBoxHook({});
    {
        TDiagnosys log;
        log.Add("Text", "", Text); // the file is made by the first line
        for (auto _ : state)
            log.Add("Text", "", Text);
    }
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
}

void AddRef(benchmark::State& state) {
    // A new file for every run, as the log makes one.
    static int run = 0;
    const std::string file = Folder() + "/ref" + std::to_string(++run) + ".xml";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_DSYNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        state.SkipWithError("no file");
        return;
    }
    // The line Add writes at depth 1: the element with its time stamp, the escaped text, CR LF.
    const std::string line = " <Text Zeit=\"" + vcl::FormatDateTime("hh:nn:ss zzz", vcl::Now()) + "\">" +
                             DiagnosysEscape(Text) + "</Text>\r\n";
    for (auto _ : state)
        if (::write(fd, line.data(), line.size()) != ssize_t(line.size())) {
            state.SkipWithError("short write");
            break;
        }
    ::close(fd);
    std::filesystem::remove(file);
}

BENCHMARK(AddKx)->Name("DGSAdd/Text100/kx")->Unit(benchmark::kMicrosecond);
BENCHMARK(AddRef)->Name("DGSAdd/Text100/ref")->Unit(benchmark::kMicrosecond);

} // namespace
