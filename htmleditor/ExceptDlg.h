// The exception report of the service: every exception that reaches the application's
// exception handler is, in silent mode, written without any window to a log file in the
// log folder: the time, the message and the report (program and build date, the stack of
// the exception, system, modules and the chain of the active control). The log is plain
// text, or XMP when the file's extension says so; in both the newest entry comes first.
// Without the silent mode, and for the exceptions of worker threads, the report dialog
// shows the message and, on demand, the report.
#pragma once

#include "platform/jcl/JclDebug.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Forms.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace vcl {
class TMemo;
class TWinControl;
} // namespace vcl
class TkxButton;
class TkxFrameShape;

// The report's sections (CreateReport's mask).
constexpr uint32_t erStack = 1;
constexpr uint32_t erSystem = 2;
constexpr uint32_t erModules = 4;
constexpr uint32_t erControls = 8;
constexpr uint32_t erHeader = 16;
constexpr uint32_t erAll = 31;

class TkxExceptionHandler : public vcl::TComponent {
public:
    explicit TkxExceptionHandler(vcl::TComponent* AOwner);
    ~TkxExceptionHandler() override;

    // The process's settings.
    static bool Silent;
    static vcl::TDateTime BuildDate;
    // The default when empty: the log folder (without date) + "Error.log"; a name without
    // a folder lies in the log folder.
    static std::string LogFileName();
    static void SetLogFileName(const std::string& Name);

    // The application's exception handler: logged when silent.
    static void HandleException(vcl::TObject* Sender, const std::exception& E);
    // Collects the report of the exception being handled and appends it to the log.
    static void LogException(const std::exception& E, const jcl::TJclThreadExceptionInfo* ThreadInfo);

    void CollectException(const std::exception& E, const jcl::TJclThreadExceptionInfo* ThreadInfo);
    // Appends the collected entry to LogFileName: XMP for the extension "XMP" (any case),
    // plain text otherwise.
    void WriteLog();

    std::string Message;
    vcl::TStringList* Report() const { return FReport.get(); }
    vcl::TWinControl* ActiveControl = nullptr;

private:
    void BuildReport();
    void SaveToTxt(const std::string& FileName);
    void SaveToXmp(const std::string& FileName);

    std::unique_ptr<vcl::TStringList> FReport;
    jcl::TJclStackInfoListPtr FStack;
};

// ---- The report dialog ----------------------------------------------------------------

// Where the dialog keeps the folder of the last saved report (value "SavePath").
extern const char* const ExceptionDialogRegKey;

class TExceptionDialog : public vcl::TForm {
public:
    // The form with the details hidden.
    explicit TExceptionDialog(vcl::TComponent* AOwner);
    ~TExceptionDialog() override;

    // The application's handler without the silent mode: the dialog, or the plain message
    // box while a dialog is open.
    static void DialogExceptionHandler(const std::exception& E);
    // A worker's exception, on the user-interface thread: the dialog, or the plain box
    // while one is open or for an ignored class.
    static void ThreadExceptionHandler(const jcl::TJclThreadExceptionInfo& ThreadInfo);
    // Shows the dialog of the exception modally and frees it. The stack is the thread's,
    // else the one of the exception being handled.
    static void ShowReport(const std::exception& E, const jcl::TJclThreadExceptionInfo* ThreadInfo);

    vcl::TMemo* TextLabel = nullptr;
    TkxButton* btnOk = nullptr;
    TkxButton* btnSave = nullptr;
    TkxButton* btnDetails = nullptr;
    TkxFrameShape* shpDetails = nullptr;
    vcl::TMemo* memDetails = nullptr;

    bool DetailsVisible() const { return FDetailsVisible; }
    void SetDetailsVisible(bool Value);
    // The control that had the focus when the exception was handled (the form's own
    // ActiveControl is the dialog's focused control); none once it is freed.
    vcl::TWinControl* ReportedControl() const { return FReportedControl; }
    void SetReportedControl(vcl::TWinControl* Value);
    // Outer height without details, 0 until first computed.
    int32_t CollapsedHeight = 0;
    int32_t ExpandedClientHeight = 0;
    bool InMainThread = false;
    // True once the report is in memDetails.
    bool DetailsBuilt() const { return FDetailsBuilt; }

    // TextLabel's text ending with CR LF CR LF, then memDetails' text.
    std::string ReportText() const;

    void btnSaveClick(vcl::TObject* Sender);
    void btnDetailsClick(vcl::TObject* Sender);

    void Dispatch(vcl::TMessage& Message) override;

protected:
    void DoShow() override;
    void Paint() override;
    void KeyDown(uint16_t& Key, vcl::TShiftState Shift) override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    void CreateDetails();
    void UpdateTextLabelScrollBar();

    vcl::TWinControl* FReportedControl = nullptr;
    bool FDetailsVisible = true;
    bool FDetailsBuilt = false;
    jcl::TJclStackInfoListPtr FStack;
};

// The message as the log holds it: trimmed, a "." appended when it does not end with one
// (an empty message stays empty), line breaks as CR LF.
std::string ExceptionMessageText(const std::string& Message);

// Fills Lines (emptied first) with the sections of the mask, each ending with 100 "-".
// The stack is the one given, else the one of the exception being handled.
void CreateReport(vcl::TStrings* Lines, vcl::TWinControl* ActiveControl, uint32_t Sections,
                  const jcl::TJclStackInfoListPtr& Stack = nullptr);
void NextDetailBlock(vcl::TStrings* Lines);

// "<" and ">" become "(" and ")".
std::string XMPValidate(const std::string& Text);
// N blanks, then the validated text, N blanks after every CR LF.
std::string Indent(int32_t N, const std::string& Text);
int32_t GetBPP();

// The text and XMP log entries, the newest first before the earlier content.
std::string TxtLogEntry(const std::string& Time, const std::string& Message, const vcl::TStrings* Report,
                        const std::string& Earlier);
// Earlier is the old file's whole text (empty for a new file).
std::string XmpLog(const std::string& LogName, const std::string& Time, const std::string& Message,
                   const vcl::TStrings* Report, const std::string& Earlier);

// The unit's start and end: tracking on with the options 4 and 16, the thread-exception
// event and the application's handler set; and all of it removed again.
void InitializeHandler();
void UnInitializeHandler();
