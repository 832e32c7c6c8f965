// The exception report: every exception that reaches the application's handler, and every
// exception of a tracked worker thread, is shown in one report dialog on the user-interface
// thread. The report holds the message, class and address (or thread) of the exception
// being handled, its stack, the system, the loaded modules and the chain of active
// controls; the user copies it (Ctrl+C), saves it, mails it with a picture of this
// program's windows, or closes with OK, which writes it into the diagnosis log.
#pragma once

#include "platform/jcl/JclDebug.h"
#include "platform/vcl/Classes.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace vcl {
class TWinControl;
}

// ---- The report's text ------------------------------------------------------------------

// The address mail reports go to: [Report] SupportMailAddress of the installation settings
// file, empty when not set.
std::string SupportMailAddress();

// The line that ends the head and every section: 100 "-".
std::string ReportSeparator();

// The message as TextLabel shows it: a "." appended when it does not end with one, its
// line breaks as CR LF.
std::string ReportMessageText(const std::string& Message);

// "ID <n>, name <class name>" of a worker thread.
std::string ReportThreadText(const jcl::TJclThreadExceptionInfo& Info);

// The head: "Exception class: ...", then "Thread: ..." for a worker's exception (Thread
// not null), else "Exception address: ..." (the frame that threw, all its digits), then the
// separator.
void AddReportHead(vcl::TStrings* Lines, const std::exception_ptr& Exception,
                   const jcl::TJclThreadExceptionInfo* Thread);

// The sections by their flags, each ending with the separator; a section that cannot be
// built is left out.
constexpr uint32_t rsStack = 1;
constexpr uint32_t rsSystem = 2;
constexpr uint32_t rsModules = 4;
constexpr uint32_t rsActiveControls = 8;
// The stack kept with the exception being reported, nothing without one.
void AddStackSection(vcl::TStrings* Lines, const jcl::TJclStackInfoListPtr& Stack);
// System, processor and display.
void AddSystemSection(vcl::TStrings* Lines);
// The loaded modules in the order of their addresses, each with its version lines.
void AddModulesSection(vcl::TStrings* Lines);
// The control and each of its parents up to the form; nothing without a control.
void AddActiveControlsSection(vcl::TStrings* Lines, vcl::TWinControl* Control);

// "Fehlerreport vom <now>:" CR LF "Programmversion: <build date>" CR LF, the report text,
// CR LF.
std::string FullReportText(const std::string& ReportText);

// ---- The mail's screenshot --------------------------------------------------------------

// The largest JPEG a mail carries.
constexpr size_t MaxScreenshotBytes = 204800;

// A picture's JPEG bytes at a quality (the JPEG picture's range, 1 to 100).
using TJPEGEncoder = std::function<std::string(int32_t Quality)>;
struct TScreenshotJPEG {
    int32_t Quality = 0;
    std::string Bytes;
};
// The highest quality whose bytes fit MaxScreenshotBytes: 95 when it fits, else 90, else
// down by 5 until one fits; 20 (too large or not) when none does. Each quality is encoded
// at most once.
TScreenshotJPEG FitScreenshotJPEG(const TJPEGEncoder& Encode);

// Writes the bytes into a new file of the folder (mode 0600, made exclusively) under the
// first free name of BaseName + ("", "1", "2", ...) + Extension; returns its name. Raises
// the class library's file-creation error when the folder cannot take it.
std::string CreateReportFile(const std::string& Folder, const std::string& BaseName, const std::string& Extension,
                             std::string_view Bytes);
