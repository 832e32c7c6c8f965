// The exception report: every exception that reaches the application's handler, and every
// exception of a tracked worker thread, is shown in one report dialog on the user-interface
// thread. The report holds the message, class and address (or thread) of the exception
// being handled, its stack, the system, the loaded modules and the chain of active
// controls; the user copies it (Ctrl+C), saves it, mails it with a picture of this
// program's windows, or closes with OK, which writes it into the diagnosis log.
#pragma once

#include "controls/kxExceptReport.h"
#include "platform/jcl/JclDebug.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Forms.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vcl {
class TBitmap;
class TMemo;
class TSaveDialog;
class TWinControl;
} // namespace vcl
class TkxBevel;
class TkxButton;

// ---- The handlers ---------------------------------------------------------------------

// Makes the report the application's exception handler.
void InitExceptionDialog();
// The unit's start: the stack tracking's options 2 and 4, the thread-exception handler
// and the exception tracking; its end removes all three and the application's handler.
void InitializeHandler();
void UnInitializeHandler();

// ---- The dialog -----------------------------------------------------------------------

class TDVException : public vcl::TForm {
public:
    // Takes the screenshot of this program's windows.
    explicit TDVException(vcl::TComponent* AOwner);
    ~TDVException() override;

    // Shows the report of the exception (of a worker thread when ThreadInfo is given)
    // modally on a new form, freed afterwards. Raises what the report itself failed with.
    static void ShowReport(const std::exception_ptr& Exception, const std::string& Message,
                           const jcl::TJclThreadExceptionInfo* ThreadInfo);

    TkxBevel* Bevel1 = nullptr;
    TkxButton* OKBtn = nullptr;
    vcl::TMemo* DetailsMemo = nullptr;
    vcl::TMemo* TextLabel = nullptr;
    TkxButton* btnSave = nullptr;
    TkxButton* btnEMail = nullptr;
    vcl::TSaveDialog* sdMain = nullptr;

    // The screen when the form was made.
    vcl::TBitmap* ScreenImage() const { return FScreenImage.get(); }
    // Always true here: reports are shown on the user-interface thread only.
    bool ReportInMainThread = true;
    // The control that had the focus when the exception was reported.
    vcl::TWinControl* ActiveControls = nullptr;

    // TextLabel's text ending with CR LF, CR LF, then DetailsMemo's text.
    std::string ReportText() const;
    std::string FullReport() const;
    // True once the sections are in DetailsMemo.
    bool DetailsBuilt() const { return FDetailsBuilt; }

    void OKBtnClick(vcl::TObject* Sender);
    void btnSaveClick(vcl::TObject* Sender);
    void btnEMailClick(vcl::TObject* Sender);

    void Dispatch(vcl::TMessage& Message) override;

protected:
    void DoShow() override;
    void Paint() override;
    void KeyDown(uint16_t& Key, vcl::TShiftState Shift) override;

private:
    void CreateDetails();
    void UpdateTextLabelScrollBar();

    std::unique_ptr<vcl::TBitmap> FScreenImage;
    std::exception_ptr FException;
    std::unique_ptr<jcl::TJclThreadExceptionInfo> FThreadInfo;
    vcl::TStringList FActiveControlLines;
    bool FDetailsPosted = false;
    bool FDetailsBuilt = false;
};

// ---- The report's text ------------------------------------------------------------------

// The address mail reports go to: [Report] SupportMailAddress of the installation settings
// file, empty when not set.
std::string SupportMailAddress();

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
