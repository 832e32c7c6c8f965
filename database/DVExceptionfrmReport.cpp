// The report's text and the files of the mail: head, sections, full report, the
// screenshot's JPEG quality and the files made in the temporary folder.
#include "database/DVExceptionfrm.h"

#include "Runtime/kxFileInfo.h"
#include "database/kxVZBLConnection.h"
#include "database/prgdataobj.h"
#include "platform/jcl/JclSysInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysConst.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Gdi.h"
#include "platform/win/Kernel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kSystemLine = "System   : %s %s, Version: %d.%d, Build: %x, \"%s\"";

constexpr const char* kBlankPrefix = "           "; // no preferred image base: 11 blanks

std::string hex16(uintptr_t Value) {
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIXPTR, Value);
    return text;
}

// Major, minor and patch of a kernel release ("6.1.0-18-amd64" gives 6, 1, 0).
void kernelNumbers(const std::string& Release, int32_t& Major, int32_t& Minor, int32_t& Patch) {
    Major = Minor = Patch = 0;
    std::sscanf(Release.c_str(), "%d.%d.%d", &Major, &Minor, &Patch);
}

void addModule(vcl::TStrings* Lines, uintptr_t Base, const std::string& FileName) {
    Lines->Add("[" + hex16(Base) + "] " + FileName);
    std::string version = kBlankPrefix;
    std::string description;
    try {
        if (!VersionResourceAvailable(FileName))
            throw vcl::Exception("");
        const TkxFileVersionInfo info(FileName);
        const win::VS_FIXEDFILEINFO& fixed = info.FixedFileInfo();
        version += vcl::Format("%u.%u.%u.%u", {int32_t(fixed.dwFileVersionMS >> 16), int32_t(fixed.dwFileVersionMS & 0xFFFF),
                                               int32_t(fixed.dwFileVersionLS >> 16), int32_t(fixed.dwFileVersionLS & 0xFFFF)});
        version += " - " + info.ItemByIndex(3);
        description = info.ItemByIndex(2);
    } catch (...) {
        version = std::string(kBlankPrefix) + "(no version info)";
        description.clear();
    }
    Lines->Add(version);
    if (!description.empty())
        Lines->Add(kBlankPrefix + description);
}

} // namespace

std::string SupportMailAddress() {
    return InstallationSetting("Report", "SupportMailAddress");
}

std::string ReportSeparator() {
    return std::string(100, '-');
}

std::string ReportMessageText(const std::string& Message) {
    std::string text = Message;
    if (text.empty() || text.back() != '.')
        text += '.';
    // Every line break (CR LF, a lone LF or CR) becomes CR LF.
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines += "\r\n";
        } else {
            lines += text[i];
        }
    }
    return lines;
}

std::string ReportThreadText(const jcl::TJclThreadExceptionInfo& Info) {
    std::string text = "ID " + std::to_string(Info.ThreadID);
    if (!Info.ThreadName.empty())
        text += ", name " + Info.ThreadName;
    return text;
}

void AddReportHead(vcl::TStrings* Lines, const std::exception_ptr& Exception,
                   const jcl::TJclThreadExceptionInfo* Thread) {
    Lines->Add(vcl::Format("Exception class: %s", {jcl::ExceptionClassName(Exception)}));
    if (Thread) {
        Lines->Add(vcl::Format("Thread: %s", {ReportThreadText(*Thread)}));
    } else {
        // The exception's address is the frame that threw it, as its stack holds it.
        const jcl::TJclStackInfoListPtr stack = jcl::JclExceptStackList(Exception);
        void* address = stack && stack->Count() > 0 ? stack->Items(0) : nullptr;
        Lines->Add(vcl::Format("Exception address: %p", {address}));
    }
    Lines->Add(ReportSeparator());
}

void AddStackSection(vcl::TStrings* Lines, const jcl::TJclStackInfoListPtr& Stack) {
    if (!Stack)
        return;
    vcl::TStringList stackLines;
    Stack->AddToStrings(&stackLines, true, true, false, false);
    Lines->Add(vcl::Format("Stack list, generated %s", {vcl::DateTimeToStr(Stack->TimeStamp())}));
    Lines->AddStrings(&stackLines);
    Lines->Add(ReportSeparator());
}

void AddSystemSection(vcl::TStrings* Lines) {
    const jcl::TJclUname kernel = jcl::JclKernelNames();
    int32_t major = 0, minor = 0, patch = 0;
    kernelNumbers(kernel.Release, major, minor, patch);
    Lines->Add(vcl::Format(kSystemLine, {jcl::GetWindowsVersionString(), jcl::NtProductTypeString(), major, minor,
                                         patch, kernel.Version}));
    jcl::TCpuInfo cpu;
    jcl::GetCpuInfo(cpu);
    Lines->Add(vcl::Format("Processor: %s, %s, %d MHz %s%s", {cpu.Manufacturer, cpu.CpuName, cpu.FrequencyMHz,
                                                               std::string(cpu.MMX ? "MMX" : ""),
                                                               std::string(cpu.IsFDIVOK ? "" : " [FDIV Bug]")}));
    win::HDC screen = win::GetDC(0);
    const int32_t bits = win::GetDeviceCaps(screen, win::BITSPIXEL) * win::GetDeviceCaps(screen, win::PLANES);
    win::ReleaseDC(0, screen);
    const int32_t width = vcl::Screen ? vcl::Screen->Width() : 0;
    const int32_t height = vcl::Screen ? vcl::Screen->Height() : 0;
    Lines->Add(vcl::Format("Display  : %dx%d pixels, %d bpp", {width, height, bits}));
    Lines->Add(ReportSeparator());
}

void AddModulesSection(vcl::TStrings* Lines) {
    vcl::TStringList modules;
    if (!jcl::LoadedModulesList(&modules, win::GetCurrentProcessId()))
        return;
    Lines->Add("List of loaded modules:");
    for (int32_t i = 0; i < modules.Count(); ++i)
        addModule(Lines, reinterpret_cast<uintptr_t>(modules.Objects(i)), modules[i]);
    Lines->Add(ReportSeparator());
}

void AddActiveControlsSection(vcl::TStrings* Lines, vcl::TWinControl* Control) {
    if (!Control)
        return;
    Lines->Add("Active Controls hierarchy:");
    for (vcl::TWinControl* c = Control; c; c = c->Parent()) {
        Lines->Add(c->ClassName() + " \"" + c->Name() + "\"");
        if (dynamic_cast<vcl::TCustomForm*>(c))
            break;
    }
    Lines->Add(ReportSeparator());
}

std::string FullReportText(const std::string& ReportText) {
    return "Fehlerreport vom " + vcl::DateTimeToStr(vcl::Now()) + ":\r\n" + "Programmversion: " +
           vcl::DateToStr(PrgData()->BuildDate) + "\r\n" + ReportText + "\r\n";
}

// ---- The mail's files ---------------------------------------------------------------------

TScreenshotJPEG FitScreenshotJPEG(const TJPEGEncoder& Encode) {
    TScreenshotJPEG fit{90, Encode(90)};
    if (fit.Bytes.size() <= MaxScreenshotBytes) {
        std::string better = Encode(95);
        if (better.size() <= MaxScreenshotBytes)
            fit = {95, std::move(better)};
        return fit;
    }
    while (fit.Quality > 20 && fit.Bytes.size() > MaxScreenshotBytes) {
        fit.Quality -= 5;
        fit.Bytes = Encode(fit.Quality);
    }
    return fit;
}

std::string CreateReportFile(const std::string& Folder, const std::string& BaseName, const std::string& Extension,
                             std::string_view Bytes) {
    if (Folder.empty()) // no temporary folder: never the root folder instead
        throw vcl::EFCreateError(vcl::SFCreateErrorEx,
                                 {BaseName + Extension, vcl::SysErrorMessage(win::ERROR_PATH_NOT_FOUND)});
    for (int32_t number = 0;; ++number) {
        const std::string name =
            Folder + "/" + BaseName + (number == 0 ? std::string() : std::to_string(number)) + Extension;
        const std::string native = win::AnsiToUtf8(win::NativePath(name));
        const int fd = win::OpenRegularFile(native, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            throw vcl::EFCreateError(vcl::SFCreateErrorEx, {name, vcl::SysErrorMessage(win::FileErrorFromErrno(errno, native))});
        const bool written = win::WriteOpenFile(fd, Bytes, "CreateReportFile", native);
        const int error = errno;
        ::close(fd);
        if (!written) {
            ::unlink(native.c_str());
            throw vcl::EFCreateError(vcl::SFCreateErrorEx, {name, vcl::SysErrorMessage(win::FileErrorFromErrno(error, native))});
        }
        return name;
    }
}
