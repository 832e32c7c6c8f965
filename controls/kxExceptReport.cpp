/*
 * Builds the text sections that describe an exception and its surroundings, appending them line by
 * line to a string list supplied by the caller. The section functions share no state, so a report
 * may call them in its own order; wording and options arrive in a TkxExceptReportTexts. A section
 * without data adds nothing, not even its separator. The remaining functions serve a dialog around
 * such a report: they normalise the message, fit its scroll bar and copy the text on a key press.
 */
#include "controls/kxExceptReport.h"

#include "Runtime/kxFileInfo.h"
#include "platform/jcl/JclSysInfo.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Gdi.h"
#include "platform/win/Kernel.h"
#include "platform/win/Sound.h"
#include "platform/win/User.h"

#include <cstdio>

namespace {

constexpr const char* kBlankPrefix = "           "; // no preferred image base: 11 blanks

// Major, minor and patch of a kernel release ("6.1.0-18-amd64" gives 6, 1, 0).
void kernelNumbers(const std::string& Release, int32_t& Major, int32_t& Minor, int32_t& Patch) {
    // The zeros stand in for numbers the release lacks: sscanf stops at the first mismatch, so
    // "6.1-rc2" gives 6, 1, 0.
    Major = Minor = Patch = 0;
    std::sscanf(Release.c_str(), "%d.%d.%d", &Major, &Minor, &Patch);
}

void addModule(vcl::TStrings* Lines, uintptr_t Base, const std::string& FileName, const TkxExceptReportTexts& Texts) {
    char address[32];
    // The caller's format must take a uintptr_t; text beyond 31 characters is cut off.
    std::snprintf(address, sizeof address, Texts.ModuleAddressFormat, Base);
    Lines->Add("[" + std::string(address) + "] " + FileName);
    std::string version = kBlankPrefix;
    std::string description;
    try {
        // The throw below takes the same way out as a failed read: the handler replaces whatever
        // part of the version line was already built.
        if (!VersionResourceAvailable(FileName))
            throw vcl::Exception("");
        const TkxFileVersionInfo info(FileName);
        const win::VS_FIXEDFILEINFO& fixed = info.FixedFileInfo();
        // Each DWORD holds two 16-bit parts, high word first: 0x00060001 in dwFileVersionMS prints
        // as "6.1".
        version += vcl::Format("%u.%u.%u.%u", {int32_t(fixed.dwFileVersionMS >> 16), int32_t(fixed.dwFileVersionMS & 0xFFFF),
                                               int32_t(fixed.dwFileVersionLS >> 16), int32_t(fixed.dwFileVersionLS & 0xFFFF)});
        version += " - " + info.ItemByIndex(3);
        description = info.ItemByIndex(2);
    } catch (...) {
        // One unreadable module never stops the report.
        version = std::string(kBlankPrefix) + Texts.NoVersionInfo;
        description.clear();
    }
    // Added whether or not the read succeeded, so a module takes two lines, or three with a
    // description.
    Lines->Add(version);
    if (!description.empty())
        Lines->Add(kBlankPrefix + description);
}

} // namespace

std::string ReportSeparator() {
    return std::string(100, '-');
}

std::string ReportMessageText(const std::string& Message) {
    std::string text = Message;
    // The empty case is tested first because back() needs at least one character; an empty message
    // becomes ".".
    if (text.empty() || text.back() != '.')
        text += '.';
    // Every line break (CR LF, a lone LF or CR) becomes CR LF.
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Skipping the LF of a pair keeps it one break, while two LF in a row still give two.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines += "\r\n";
        } else {
            lines += text[i];
        }
    }
    return lines;
}

int32_t ScreenBitsPerPixel() {
    win::HDC screen = win::GetDC(0);
    // Planar modes spread a pixel over several planes: 32 bits on 1 plane give 32, 1 bit on 4
    // planes gives 4.
    const int32_t bits = win::GetDeviceCaps(screen, win::BITSPIXEL) * win::GetDeviceCaps(screen, win::PLANES);
    win::ReleaseDC(0, screen);
    return bits;
}

void AddExceptStackSection(vcl::TStrings* Lines, const jcl::TJclStackInfoListPtr& Stack,
                           const TkxExceptReportTexts& Texts) {
    if (!Stack)
        return;
    vcl::TStringList stackLines;
    // The lines are gathered in a list of their own, so a failure here leaves the report without a
    // half-written section.
    Stack->AddToStrings(&stackLines, Texts.StackModuleNames, true, !Texts.StackModuleNames, false);
    const std::string stamp = *Texts.StackTimeFormat ? vcl::FormatDateTime(Texts.StackTimeFormat, Stack->TimeStamp())
                                                     : vcl::DateTimeToStr(Stack->TimeStamp());
    Lines->Add(vcl::Format(Texts.StackHead, {stamp}));
    Lines->AddStrings(&stackLines);
    Lines->Add(ReportSeparator());
}

void AddExceptSystemSection(vcl::TStrings* Lines, const TkxExceptReportTexts& Texts) {
    const jcl::TJclUname kernel = jcl::JclKernelNames();
    int32_t major = 0, minor = 0, patch = 0;
    kernelNumbers(kernel.Release, major, minor, patch);
    Lines->Add(vcl::Format(Texts.SystemLine, {jcl::GetWindowsVersionString(), jcl::NtProductTypeString(), major, minor,
                                              patch, kernel.Version}));
    jcl::TCpuInfo cpu;
    jcl::GetCpuInfo(cpu);
    Lines->Add(vcl::Format(Texts.ProcessorLine, {cpu.Manufacturer, cpu.CpuName, Texts.RoundMHz ? jcl::RoundFrequency(cpu.FrequencyMHz) : cpu.FrequencyMHz,
                                                  std::string(cpu.MMX ? "MMX" : ""),
                                                  std::string(cpu.IsFDIVOK ? "" : " [FDIV Bug]")}));
    // A missing Screen is reported as 0 by 0.
    const int32_t width = vcl::Screen ? vcl::Screen->Width() : 0;
    const int32_t height = vcl::Screen ? vcl::Screen->Height() : 0;
    Lines->Add(vcl::Format(Texts.DisplayLine, {width, height, ScreenBitsPerPixel()}));
    Lines->Add(ReportSeparator());
}

void AddExceptModulesSection(vcl::TStrings* Lines, const TkxExceptReportTexts& Texts) {
    vcl::TStringList modules;
    if (!jcl::LoadedModulesList(&modules, win::GetCurrentProcessId()))
        return;
    Lines->Add(Texts.ModulesHead);
    // Objects holds each module's base address as a number in a pointer, not a real object.
    for (int32_t i = 0; i < modules.Count(); ++i)
        addModule(Lines, reinterpret_cast<uintptr_t>(modules.Objects(i)), modules[i], Texts);
    Lines->Add(ReportSeparator());
}

void AddExceptControlsSection(vcl::TStrings* Lines, vcl::TWinControl* Control, const TkxExceptReportTexts& Texts) {
    if (!Control)
        return;
    Lines->Add(Texts.ControlsHead);
    // The walk goes outwards from the control; a form is listed before the loop ends, so it is the
    // last line.
    for (vcl::TWinControl* c = Control; c; c = c->Parent()) {
        Lines->Add(c->ClassName() + " \"" + c->Name() + "\"");
        if (Texts.ControlsStopAtForm && dynamic_cast<vcl::TCustomForm*>(c))
            break;
    }
    Lines->Add(ReportSeparator());
}

void FitReportMessageScrollBar(vcl::TCanvas* Canvas, vcl::TMemo* Message) {
    Canvas->Font()->Assign(Message->Font());
    // "Wg" has a tall letter and a descender, so it measures a full line: 10 lines of 13 pixels
    // need 130, and a client height of 120 gets the bar.
    const int32_t needed = Message->Lines()->Count() * Canvas->TextHeight("Wg");
    Message->SetScrollBars(Message->ClientHeight() < needed ? vcl::ssVertical : vcl::ssNone);
}

bool CopyReportOnCtrlC(uint16_t& Key, vcl::TShiftState Shift, const std::string& Report) {
    // The shift state must be Ctrl alone; Ctrl+Shift+C is left to others.
    if (Key != 'C' || Shift != vcl::TShiftState{vcl::ssCtrl})
        return false;
    vcl::Clipboard()->SetAsText(Report);
    win::MessageBeep(win::MB_OK);
    Key = 0;
    return true;
}
