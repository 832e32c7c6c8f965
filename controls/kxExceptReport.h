// The sections of an exception report, shared by the report dialogs and the silent
// logger: the stack of the exception, the system, the loaded modules and the chain of
// active controls. Each section ends with a separator of 100 "-"; the texts are the
// caller's, so each report keeps its own language.
#pragma once

#include "platform/jcl/JclDebug.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Controls.h"

#include <string>

namespace vcl {
class TCanvas;
class TMemo;
} // namespace vcl

// The texts and options of one kind of report.
struct TkxExceptReportTexts {
    const char* StackHead;      // Format with the stack's time stamp
    const char* StackTimeFormat; // FormatDateTime of the time stamp; empty: DateTimeToStr
    bool StackModuleNames;      // the module's file name on every stack line
    const char* SystemLine;     // name, kind, major, minor, build, version
    const char* ProcessorLine;  // vendor, name, MHz, "MMX", " [FDIV Bug]"
    bool RoundMHz;              // the frequency rounded as processors are sold
    const char* DisplayLine;    // width, height, bits per pixel
    const char* ModulesHead;
    const char* ModuleAddressFormat; // printf format of a base address (uintptr_t)
    const char* NoVersionInfo;
    const char* ControlsHead;
    bool ControlsStopAtForm; // the chain ends at the first form, else at the top parent
};

// The line that ends every section: 100 "-".
std::string ReportSeparator();

// The message as a report shows it: a "." appended when it does not end with one, its
// line breaks as CR LF.
std::string ReportMessageText(const std::string& Message);

// Bits per pixel of the screen: bits per pixel times the colour planes of its DC.
int32_t ScreenBitsPerPixel();

// The stack, nothing without one.
void AddExceptStackSection(vcl::TStrings* Lines, const jcl::TJclStackInfoListPtr& Stack,
                           const TkxExceptReportTexts& Texts);
// System, processor and display.
void AddExceptSystemSection(vcl::TStrings* Lines, const TkxExceptReportTexts& Texts);
// The loaded modules in the order of their base addresses, each with its version lines
// (11 blanks as prefix: the modules are ELF images). Nothing when the list cannot be read.
void AddExceptModulesSection(vcl::TStrings* Lines, const TkxExceptReportTexts& Texts);
// The control and its parents; nothing without a control.
void AddExceptControlsSection(vcl::TStrings* Lines, vcl::TWinControl* Control, const TkxExceptReportTexts& Texts);

// What both report dialogs do with their message and their keys: the message memo gets a
// vertical scroll bar only when its lines do not fit (measured on Canvas in the memo's font),
// and Ctrl+C copies the whole report with the OK beep (true: the key is taken and cleared).
void FitReportMessageScrollBar(vcl::TCanvas* Canvas, vcl::TMemo* Message);
bool CopyReportOnCtrlC(uint16_t& Key, vcl::TShiftState Shift, const std::string& Report);
