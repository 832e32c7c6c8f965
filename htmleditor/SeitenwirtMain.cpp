/*
 * Runs a hidden HTML editor that other programs control by sending WM_COPYDATA to the
 * application's window. The replaced window procedure reads the command code from dwData, takes
 * the text or record from the payload, runs the command and returns its result to the waiting
 * sender. Commands that load a document set FBusy and process events until the editor's completion
 * event clears it; FInCommand keeps a second command from starting during such a wait. Exceptions
 * end up in a log file, which requires the log folder and the silent mode to be set before the
 * form is created.
 */
#include "htmleditor/SeitenwirtMain.h"

#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxSysUtils.h"
#include "Runtime/kxUnicode.h"
#include "controls/kxSound.h"
#include "controls/kxVclUtils.h"
#include "htmleditor/ExceptDlg.h"
#include "htmleditor/SeitenwirtMutex.h"
#include "platform/vcl/SysUtils.h"
#include "platform/webbrowser/SHDocVw.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"
#include "platform/win/Shell.h"
#include "platform/win/User.h"

#include <QApplication>

#include <unistd.h>

#include <cstring>
#include <filesystem>

using namespace vcl;

namespace {

// The application window's previous procedure. Messages other than WM_COPYDATA must still be
// passed to it, or the window loses its normal behaviour.
win::WNDPROC GOldWndProc;

// Names are ANSI inside the program, but the file system call needs UTF-8. The error code overload
// turns an unreadable path into false instead of an exception; a folder also gives false.
bool FileThere(const std::string& Name) {
    std::error_code ec;
    return !Name.empty() && std::filesystem::is_regular_file(win::AnsiToUtf8(Name), ec);
}

// The text of a command: up to its zero byte, never beyond cbData.
std::string TextOf(const win::COPYDATASTRUCT* Data) {
    if (!Data || !Data->lpData || Data->cbData == 0)
        return {};
    const char* p = static_cast<const char*>(Data->lpData);
    // With cbData 5, the bytes "ab", zero, "cd" give "ab", while five bytes without a zero give
    // all five: memchr then returns null and the end falls back to cbData.
    return std::string(p, static_cast<const char*>(std::memchr(p, 0, Data->cbData)) ?: p + Data->cbData);
}

// Copies a fixed-size record out of the payload. A shorter payload is refused and extra bytes are
// ignored. T must be trivially copyable, because the bytes are copied as they are.
template <typename T> bool RecordOf(const win::COPYDATASTRUCT* Data, T& Out) {
    if (!Data || !Data->lpData || Data->cbData < sizeof(T))
        return false;
    std::memcpy(&Out, Data->lpData, sizeof(T));
    return true;
}

// Windows-1252 as the system's conversion gives it: a combining diaeresis becomes the
// spacing one (0xA8), which the insert then joins with its vowel; "?" for the rest.
std::string WideToAnsiBestFit(const std::u16string& Text) {
    std::string result;
    for (char16_t c : Text) {
        const int b = c == 0x0308 ? 0xA8 : ((c >= 0xD800 && c <= 0xDFFF) ? -1 : win::UnicodeToCp1252(c));
        result += b < 0 ? '?' : char(b);
    }
    return result;
}

// The option's value is a bit position, not a mask, so it has to be shifted before options can be
// combined with "|".
constexpr TDownloadControlOptions Bit(TDownloadControlOption Option) {
    return TDownloadControlOptions(1u) << Option;
}

} // namespace

// Reads a VARIANT as raw bytes: the type in the first two, the value from offset 8. The whole
// 16-bit type is compared, so a by-reference integer (0x4003) does not match 3 and is refused. On
// false, Out is left unchanged.
bool DecodeCommandValue(const uint8_t (&Value)[16], QVariant& Out) {
    uint16_t type = 0;
    std::memcpy(&type, Value, 2);
    const uint8_t* data = Value + 8;
    // The argument only supplies the type to read. memcpy is used because the byte array promises
    // no alignment for wider types.
    auto as = [data](auto zero) {
        decltype(zero) v{};
        std::memcpy(&v, data, sizeof v);
        return v;
    };
    switch (type) {
    case 0: // VT_EMPTY
    case 1: // VT_NULL
        Out = QVariant();
        return true;
    case 2: Out = int(as(int16_t{})); return true;           // VT_I2
    case 3: case 22: Out = as(int32_t{}); return true;       // VT_I4, VT_INT
    case 4: Out = double(as(float{})); return true;          // VT_R4
    case 5: case 7: Out = as(double{}); return true;         // VT_R8, VT_DATE
    // Currency is a 64-bit integer scaled by 10000: a stored 12500 becomes 1.25.
    case 6: Out = double(as(int64_t{})) / 10000.0; return true; // VT_CY
    // A VARIANT's true is -1 in 16 bits, so the test is for non-zero rather than for 1.
    case 11: Out = as(int16_t{}) != 0; return true;          // VT_BOOL
    case 16: Out = int(as(int8_t{})); return true;           // VT_I1
    case 17: Out = uint(as(uint8_t{})); return true;         // VT_UI1
    case 18: Out = uint(as(uint16_t{})); return true;        // VT_UI2
    case 19: case 23: Out = as(uint32_t{}); return true;     // VT_UI4, VT_UINT
    case 20: Out = qlonglong(as(int64_t{})); return true;    // VT_I8
    case 21: Out = qulonglong(as(uint64_t{})); return true;  // VT_UI8
    default: return false; // texts, interfaces, arrays, references: the sender's memory
    }
}

TfrmSeitenwirt::TfrmSeitenwirt(TComponent* AOwner) : TForm(AOwner) {
    SetLeft(133);
    SetTop(101);
    SetClientWidth(484);
    SetClientHeight(562);
    // Alpha 0 with blending on keeps the maximized window fully transparent even while it counts
    // as shown.
    SetAlphaBlendValue(0);
    SetAlphaBlend(true);
    SetWindowState(wsMaximized);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-11);
    SetColor(clBtnFace);

    HtmlEdit = new TkxHtmlEdit(this);
    HtmlEdit->SetParent(this);
    HtmlEdit->SetAlign(alClient);
    HtmlEdit->OnDocumentComplete = [this](TObject* Sender, const std::string& Url) {
        HtmlEditDocumentComplete(Sender, Url);
    };
    HtmlEdit->SetEnableDDE(false);
    TStringList header;
    header.Add("<html></html>");
    HtmlEdit->PrintOptions()->SetHTMLHeader(&header);
    HtmlEdit->PrintOptions()->SetOrientation(poPortrait);
    HtmlEdit->SetDownloadOptions(Bit(DLCTL_NO_SCRIPTS) | Bit(DLCTL_NO_JAVA) | Bit(DLCTL_NO_RUNACTIVEXCTLS) |
                                 Bit(DLCTL_NO_DLACTIVEXCTLS) | Bit(DLCTL_NO_FRAMEDOWNLOAD) | Bit(DLCTL_FORCEOFFLINE) |
                                 Bit(DLCTL_SILENT) | Bit(DLCTL_OFFLINE));
    // As after reading the form: the editor watches the dialogs over this form.
    HtmlEdit->Loaded();

    SetCaption(kSeitenwirtTitle);
    // InitializeHandler has already run when the form is created, so this assignment replaces the
    // handler it installed.
    Application->OnException = [this](TObject* Sender, const std::exception& E) { ApplicationException(Sender, E); };
    ShutupSysSound(24);
    // Commands are addressed to the application's window, not to this form. The lambda holds this
    // form's pointer, so the form must live as long as that window receives messages.
    GOldWndProc = win::SetWindowProc(Application->Handle(), [this](win::HWND h, win::UINT m, win::WPARAM w,
                                                                   win::LPARAM l) { return WndProcHandler(h, m, w, l); });
}

void TfrmSeitenwirt::DoShow() {
    TForm::DoShow();
    // A hidden window keeps its handle and procedure, so commands still arrive.
    win::ShowWindow(Application->Handle(), win::SW_HIDE);
}

// Runs inside the sender's SendMessage call: the sender is blocked until the command is done, and
// the return value is its answer. An unknown code is answered with the application's window
// handle.
win::LRESULT TfrmSeitenwirt::WndProcHandler(win::HWND Window, win::UINT Message, win::WPARAM wParam,
                                            win::LPARAM lParam) {
    if (Message != win::WM_COPYDATA)
        return win::CallWindowProcA(GOldWndProc, Window, Message, wParam, lParam);
    const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
    const uint64_t code = data ? data->dwData : 0;
    // Answered before the FInCommand test, so a sender gets 1 even while another command is still
    // waiting.
    if (code == WMCD_HTML_ALIVE)
        return 1;
    // The range test relies on the codes from WMCD_HTML_OPEN to WMCD_HTML_INSERTTEXT_END lying
    // together. A code added inside the range also needs a case below.
    const bool known = (code >= WMCD_HTML_OPEN && code <= WMCD_HTML_INSERTTEXT_END) || code == WMCD_HTML_EXECCOMMAND ||
                       code == WMCD_HTML_SETPOS || code == WMCD_HTML_CLOSE;
    if (!known)
        return win::LRESULT(Application->Handle());
    // One document, one state: a command that arrives while another waits is refused.
    if (FInCommand)
        return -1;
    FInCommand = true;
    // The destructor clears the flag on each return of the switch and when an exception passes
    // through. Without it, one failed command would have later ones refused with -1.
    struct Done {
        bool& Flag;
        ~Done() { Flag = false; }
    } done{FInCommand};
    const std::string text = TextOf(data);
    switch (code) {
    case WMCD_HTML_OPEN: return OpenFile(text);
    case WMCD_HTML_SAVE: return SaveFile(text);
    case WMCD_HTML_PRINTFILES: return PrintFiles(text);
    case WMCD_HTML_PRINT: return PrintFile(text);
    case WMCD_HTML_PREVIEW: return PreviewFile(text);
    case WMCD_HTML_PAGESETUP: return PageSetup();
    case WMCD_HTML_PRINTVALUES: return SetPrintValues(text);
    case WMCD_HTML_TOTEXT: return ConvertToText(text);
    case WMCD_HTML_ADDHTML: return AddText(text, false);
    case WMCD_HTML_ADDTEXT: return AddText(text, true);
    case WMCD_HTML_INSERTHTML_START: return InsertText(text, false, 0);
    case WMCD_HTML_INSERTHTML_END: return InsertText(text, false, 1);
    case WMCD_HTML_INSERTTEXT_START: return InsertText(text, true, 0);
    case WMCD_HTML_INSERTTEXT_END: return InsertText(text, true, 1);
    case WMCD_HTML_EXECCOMMAND: {
        // A payload shorter than the record gives -1 and the command is not started.
        THtmlExecCommandData record{};
        return RecordOf(data, record) ? ExecCommand(record) : -1;
    }
    case WMCD_HTML_SETPOS: {
        THtmlFormPos pos{};
        return RecordOf(data, pos) ? SetFormPos(pos) : -1;
    }
    case WMCD_HTML_CLOSE: return CloseService();
    }
    return win::LRESULT(Application->Handle());
}

// ---- waits ---------------------------------------------------------------------------

namespace {

// Processes everything pending, round after round, while the command still waits. Only an
// event can end the wait (the load's completion, a termination), so with nothing pending
// the round blocks for the next event instead of spinning: a spinning loop took the
// processor from the engine's threads and gained nothing.
template <typename Waiting> void DrainWhile(Waiting StillWaiting) {
    while (StillWaiting() && !Application->Terminated()) {
        Application->ProcessMessages();
        // The condition is tested again because ProcessMessages may just have ended the wait.
        // HandleMessage would then block for an event that nobody has to send.
        if (StillWaiting() && !Application->Terminated())
            Application->HandleMessage();
    }
}

} // namespace

void TfrmSeitenwirt::WaitDraining() {
    DrainWhile([this] { return FBusy; });
}

// Tests FBusy after each single message, so the caller goes on right after the one that completed
// the load, without first draining the rest of the queue as WaitDraining does.
void TfrmSeitenwirt::WaitOneAtATime() {
    while (FBusy && !Application->Terminated())
        Application->HandleMessage();
}

// Used after switching to design mode, where FBusy is not set; the document's own ready state
// decides instead.
void TfrmSeitenwirt::WaitComplete() {
    DrainWhile([this] { return HtmlEdit->ReadyState() != READYSTATE_COMPLETE; });
}

void TfrmSeitenwirt::HtmlEditDocumentComplete(TObject*, const std::string&) {
    // The engine answers no script while it reports a load from inside a wait: the text of
    // a conversion is written by the command once its wait has ended.
    FTextPending = FState == hsConvert;
    // Clearing FBusy releases the waiting command. FState may go idle only after FTextPending has
    // been derived from it above.
    FBusy = false;
    FState = hsIdle;
}

// ---- commands ------------------------------------------------------------------------

int32_t TfrmSeitenwirt::OpenFile(const std::string& FileName) {
    if (!FileThere(FileName))
        return -1;
    FState = hsOpen;
    // Set before the load starts: a completion reported from within LoadFromFile would otherwise
    // be overwritten, and the wait would not end.
    FBusy = true;
    HtmlEdit->LoadFromFile(FileName, true);
    WaitDraining();
    // A wait ended by the application's termination has had no completion event, so state and flag
    // are reset here as well.
    FState = hsIdle;
    FBusy = false;
    return 1;
}

int32_t TfrmSeitenwirt::SaveFile(const std::string& FileName) {
    const win::HRESULT rc = HtmlEdit->SaveToFile(FileName);
    // InsertText leaves design mode on, so several inserts can follow each other; saving ends it.
    HtmlEdit->SetDesignMode(false);
    return rc == win::S_OK ? 1 : -1;
}

int32_t TfrmSeitenwirt::PrintFiles(const std::string& List) {
    if (List.empty())
        return 1;
    bool printed = true;
    // The position starts at 1 and is moved on by StrGetToken; -1 ends the loop. A comma always
    // separates names, so a file name cannot contain one.
    for (int32_t from = 1; from != -1;) {
        const std::string name = StrGetToken(List, ",", from);
        // The call stands left of "&&" so that later files are still printed after a failure. If
        // the second of three fails, the third is printed and the answer is -1.
        printed = PrintFileSilent(name) && printed;
    }
    return printed ? 1 : -1;
}

// Shared path of the print and preview commands: load the file, wait for completion, then run the
// action on the loaded document. A missing file gives -1 without running it.
int32_t TfrmSeitenwirt::LoadAndRun(uint8_t State, const std::string& FileName,
                                   const std::function<win::HRESULT()>& Then) {
    if (!FileThere(FileName))
        return -1;
    FState = State;
    FBusy = true;
    HtmlEdit->LoadFromFile(FileName, true);
    WaitOneAtATime();
    // A print that failed is no success (a cancelled dialog is no failure).
    const win::HRESULT rc = Then();
    FState = hsIdle;
    FBusy = false;
    return rc == win::S_OK ? 1 : -1;
}

bool TfrmSeitenwirt::PrintFileSilent(const std::string& FileName) {
    // A missing file is skipped as a success, so it does not spoil the result of a list; PrintFile
    // answers -1 for it.
    if (!FileThere(FileName))
        return true;
    return LoadAndRun(hsPrintSilent, FileName, [this] { return HtmlEdit->PrintDocument(false); }) == 1;
}

int32_t TfrmSeitenwirt::PrintFile(const std::string& FileName) {
    ShowApplication(true);
    return LoadAndRun(hsPrint, FileName, [this] { return HtmlEdit->PrintDocument(true); });
}

int32_t TfrmSeitenwirt::PreviewFile(const std::string& FileName) {
    ShowApplication(true);
    return LoadAndRun(hsPreview, FileName, [this] { return HtmlEdit->PrintPreview(); });
}

int32_t TfrmSeitenwirt::PageSetup() {
    ShowApplication(true);
    FState = hsPageSetup;
    FBusy = true;
    // The dialog is opened on a document, so an empty one is loaded first; its completion event
    // ends the wait.
    HtmlEdit->CreateBlankDocument();
    WaitOneAtATime();
    HtmlEdit->PageSetupDialog(false);
    FState = hsIdle;
    FBusy = false;
    return 1;
}

int32_t TfrmSeitenwirt::SetPrintValues(const std::string& Identifier) {
    auto options = std::make_unique<THtmlPrintOptions>();
    options->FIdentifier = Identifier;
    options->SetHeader("&u&b&d");
    // In Internet Explorer's codes "&p" is the page and "&P" the page total: page 2 of 5 prints
    // "Seite 2 von 5".
    options->SetFooter("&w&bSeite &p von &P");
    options->FInches = GetMeasure();
    // 0.75 inch on every locale: MarginToStr takes millimetres on a metric one.
    const double margin = options->FInches ? 0.75 : 0.75 * 25.4;
    // On a metric locale the value is 19.05 (0.75 * 25.4); FInches must match the unit chosen
    // here.
    options->Margins()->SetLeft(margin);
    options->Margins()->SetRight(margin);
    options->Margins()->SetTop(margin);
    options->Margins()->SetBottom(margin);
    SetIEPrintValues(options.get(), true);
    // Success is 0 here, unlike the 1 of the other commands.
    return 0;
}

int32_t TfrmSeitenwirt::ConvertToText(const std::string& Text) {
    return ConvertFileToText(ExtractValue(Text, "SRC", ':', ';'), ExtractValue(Text, "DST", ':', ';'));
}

int32_t TfrmSeitenwirt::ConvertFileToText(const std::string& Source, std::string Destination) {
    // Without a destination, the text is written over the source file. This works because the
    // source has been loaded before the writing starts.
    if (Destination.empty())
        Destination = Source;
    FTextFile = Destination;
    if (!FileThere(Source))
        return -1;
    FState = hsConvert;
    FBusy = true;
    FTextPending = false;
    HtmlEdit->LoadFromFile(Source, true);
    WaitDraining();
    FState = hsIdle;
    FBusy = false;
    // Set only if the completion event arrived during the conversion, so a wait ended by
    // termination writes nothing.
    if (FTextPending)
        HtmlEdit->SaveBodyText(FTextFile);
    FTextPending = false;
    return 1;
}

int32_t TfrmSeitenwirt::AddText(const std::string& Text, bool Plain) {
    return InsertText(Text, Plain, 1);
}

// Where 0 inserts at the start of the document and 1 at the end; with another value the text
// replaces the current selection.
int32_t TfrmSeitenwirt::InsertText(const std::string& Text, bool Plain, int32_t Where) {
    try {
        std::string text = Text;
        // Text that is not UTF-8 is taken as ANSI already. In UTF-8, "a" followed by U+0308 first
        // becomes "a" and 0xA8, and the replacement then joins them to 0xE4, the single "ä".
        if (IsUTF8String(text)) {
            text = WideToAnsiBestFit(UTF8ToUTF16(text));
            text = StringReplaceAllA(text, {"A\xA8", "O\xA8", "U\xA8", "a\xA8", "o\xA8", "u\xA8"},
                                     {"\xC4", "\xD6", "\xDC", "\xE4", "\xF6", "\xFC"}, true);
        }
        HtmlEdit->SetDesignMode(true);
        WaitComplete();
        THtmlTxtRange* range = HtmlEdit->GetSelectionRange();
        if (!range)
            throw EOleError("Keine Auswahl im Dokument");
        if (Where == 0) {
            range->collapse(true);
            // The count exceeds any document's length, so the end stops at the document's start
            // and takes the range's start with it.
            range->moveEnd("character", -2147483647);
            range->moveStart("character", 0);
            range->select();
        } else if (Where == 1) {
            range->collapse(true);
            range->moveEnd("character", 2147483647);
            // The start has to follow the end. Otherwise the range would reach from the old
            // selection to the document's end, and the insert would replace that text.
            range->moveStart("character", 2147483647);
            range->select();
        }
        // setText shows markup such as "<b>" as characters, while pasteHTML interprets it.
        if (Plain)
            range->setText(win::AnsiToWide(text));
        else
            range->pasteHTML(win::AnsiToWide(text));
        return 1;
    } catch (const std::exception& e) {
        ApplicationException(this, e);
        return -1;
    }
}

int32_t TfrmSeitenwirt::ExecCommand(const THtmlExecCommandData& Data) {
    try {
        QVariant value;
        // Decoded before the editor is touched, so a refused value leaves document and design mode
        // as they were.
        if (!DecodeCommandValue(Data.Value, value))
            throw EOleError("Der Wert des Befehls zeigt in den Speicher des Absenders");
        HtmlEdit->SetDesignMode(true);
        WaitComplete();
        // The command acts on the selection, so selecting everything applies it to the whole
        // document.
        if (!HtmlEdit->execCommand(u"SelectAll", false, QVariant(0)))
            throw EOleError("SelectAll wurde abgelehnt");
        const std::u16string name = IdentToCmd(uint32_t(Data.CmdID));
        if (!HtmlEdit->execCommand(name, Data.ShowUI != 0, value))
            throw EOleError("Der Befehl " + win::WideToAnsi(name) + " wurde abgelehnt");
        HtmlEdit->SetDesignMode(false);
        return 1;
    } catch (const std::exception& e) {
        ApplicationException(this, e);
        return -1;
    }
}

int32_t TfrmSeitenwirt::SetFormPos(const THtmlFormPos& Pos) {
    // Each coordinate has its own test, so a sender can move the form along one axis only.
    if (Pos.Left != kHtmlFormPosUnchanged)
        SetLeft(Pos.Left);
    if (Pos.Top != kHtmlFormPosUnchanged)
        SetTop(Pos.Top);
    return 1;
}

int32_t TfrmSeitenwirt::CloseService() {
    try {
        Close();
    } catch (...) {
        // If closing throws, the application is terminated instead, so the service still ends; the
        // sender gets 1 either way.
        TerminateApplication();
    }
    return 1;
}

// ---- exceptions ----------------------------------------------------------------------

std::string TfrmSeitenwirt::ExceptionLogFileName() {
    // The name carries no seconds, so exceptions within the same minute share one file.
    return ApplicationLogPath(false) + ::FormatDateTime("\"Seitenwirt \"YYYYMMDDHHMMNN\".log\"", vcl::Now());
}

// Receives both the exceptions that reach the application's handler and those the commands catch
// before answering -1.
void TfrmSeitenwirt::ApplicationException(TObject* Sender, const std::exception& E) {
    // Silent: the exception goes to the log of the minute, never to a window.
    TkxExceptionHandler::BuildDate = vcl::EncodeDate(2013, 11, 20) + vcl::EncodeTime(16, 10, 7, 0);
    // Set anew for each exception, since the name depends on the current time.
    TkxExceptionHandler::SetLogFileName(ExceptionLogFileName());
    TkxExceptionHandler::HandleException(Sender, E);
}

// ---- program -------------------------------------------------------------------------

namespace {

// The log folder below the common documents; when there are none, or the folder cannot be
// made or written, the default log path (the personal folder) stays.
void SetServiceLogPath() {
    const std::string common = GetShellFolder(25);
    if (common.empty())
        return;
    const std::string folder = AddPathDelimEx(common) + "Velanti-Logs\\Brevalunde 4.0";
    // Creating the folder is not enough: one that already exists may not be writable for this
    // user, so that is tested separately on the native path.
    if (DoForceDir(folder) && ::access(win::AnsiToUtf8(win::NativePath(folder)).c_str(), W_OK) == 0)
        SetApplicationLogPath(folder);
}

} // namespace

int RunSeitenwirt(int argc, char** argv) {
    win::SetCommandLine(argc, argv);
    // A refused instance leaves before Qt and the editor are started.
    if (!CheckApplicationInstances()) {
        SeitenwirtMutexFinalization();
        return 0;
    }
    vcl::UseDefaultQtPlatform();
    vcl::WebBrowserInitialization();
    {
        // The inner block destroys the QApplication before the mutex unit is finalized.
        QApplication app(argc, argv);
        vcl::InitApplication();
        // Must precede the first exception, because the log file's name is built from this path.
        SetServiceLogPath();
        Application->SetTitle(kSeitenwirtTitle);
        InitializeHandler();
        // Set before the form is created, so that an exception during its creation is logged
        // instead of opening a dialog.
        TkxExceptionHandler::Silent = true;
        Application->CreateForm<TfrmSeitenwirt>();
        Application->Run();
        UnInitializeHandler();
        vcl::DoneApplication();
    }
    SeitenwirtMutexFinalization();
    return 0;
}
