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

// The members are filled by position, so an entry has to stay at its place: two swapped strings
// still compile and only show up in the report. One set serves all four section functions, which
// keeps their wording alike. The module address format pads to 16 hexadecimal digits, the full
// width of a 64-bit pointer.
constexpr TkxExceptReportTexts kTexts{
    "Stack list, generated %s", "", true,
    "System   : %s %s, Version: %d.%d, Build: %x, \"%s\"",
    "Processor: %s, %s, %d MHz %s%s", false,
    "Display  : %dx%d pixels, %d bpp",
    "List of loaded modules:", "%016" PRIXPTR, "(no version info)",
    "Active Controls hierarchy:", true};

} // namespace

std::string SupportMailAddress() {
    return InstallationSetting("Report", "SupportMailAddress");
}

// A named thread gives for example "ID 4711, name Loader"; one without a name gives just "ID
// 4711", with no dangling ", name".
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
        // Without a stack, or with an empty one, the address stays null and the line is still
        // written, so the head has the same number of lines either way. The count is checked
        // before the first frame is read.
        void* address = stack && stack->Count() > 0 ? stack->Items(0) : nullptr;
        Lines->Add(vcl::Format("Exception address: %p", {address}));
    }
    Lines->Add(ReportSeparator());
}

void AddStackSection(vcl::TStrings* Lines, const jcl::TJclStackInfoListPtr& Stack) {
    AddExceptStackSection(Lines, Stack, kTexts);
}

void AddSystemSection(vcl::TStrings* Lines) {
    AddExceptSystemSection(Lines, kTexts);
}

void AddModulesSection(vcl::TStrings* Lines) {
    AddExceptModulesSection(Lines, kTexts);
}

void AddActiveControlsSection(vcl::TStrings* Lines, vcl::TWinControl* Control) {
    AddExceptControlsSection(Lines, Control, kTexts);
}

std::string FullReportText(const std::string& ReportText) {
    return "Fehlerreport vom " + vcl::DateTimeToStr(vcl::Now()) + ":\r\n" + "Programmversion: " +
           vcl::DateToStr(PrgData()->BuildDate) + "\r\n" + ReportText + "\r\n";
}

// ---- The mail's files ---------------------------------------------------------------------

TScreenshotJPEG FitScreenshotJPEG(const TJPEGEncoder& Encode) {
    // One encoding at 90 decides the direction. If it fits, only 95 remains to be tried, and the
    // bytes of 90 are kept when 95 is too large.
    TScreenshotJPEG fit{90, Encode(90)};
    if (fit.Bytes.size() <= MaxScreenshotBytes) {
        std::string better = Encode(95);
        if (better.size() <= MaxScreenshotBytes)
            fit = {95, std::move(better)};
        return fit;
    }
    // Goes 85, 80 and so on down to 20, at most 14 further encodings. The check on the quality
    // ends the loop at 20 even when those bytes are still too large, so a caller that needs the
    // limit has to check the size itself.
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
    // With "Report" and ".txt" the names tried are Report.txt, Report1.txt, Report2.txt. Only a
    // name already taken leads to the next number; every other error raises, because a folder that
    // refuses the file would otherwise keep the loop running forever.
    for (int32_t number = 0;; ++number) {
        const std::string name =
            Folder + "/" + BaseName + (number == 0 ? std::string() : std::to_string(number)) + Extension;
        const std::string native = win::AnsiToUtf8(win::NativePath(name));
        // O_EXCL makes the test for a free name and the creation one step, so two processes cannot
        // both get the same file. A separate existence check would leave a gap between them.
        const int fd = win::OpenRegularFile(native, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            throw vcl::EFCreateError(vcl::SFCreateErrorEx, {name, vcl::SysErrorMessage(win::FileErrorFromErrno(errno, native))});
        const bool written = win::WriteOpenFile(fd, Bytes, "CreateReportFile", native);
        // Kept at once, since close and unlink may overwrite errno before the message is built.
        const int error = errno;
        ::close(fd);
        // A partly written file is removed, so a failed call leaves neither a truncated report nor
        // a used-up name.
        if (!written) {
            ::unlink(native.c_str());
            throw vcl::EFCreateError(vcl::SFCreateErrorEx, {name, vcl::SysErrorMessage(win::FileErrorFromErrno(error, native))});
        }
        // The caller gets the name in the program's own form, not the converted native path used
        // for the system calls.
        return name;
    }
}
