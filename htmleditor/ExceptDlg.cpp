/*
 * Turns unhandled exceptions into a report that is either logged or shown in a dialog.
 * InitializeHandler hooks the application's and the threads' exceptions; application exceptions
 * pass through HandleException, where Silent picks the log or the dialog, while thread exceptions
 * go straight to the dialog. Both ways fill their text with CreateReport, from the control that
 * had the focus and a stack list. The log puts its newest entry first, and its XMP form finds the
 * report's sections by counting separator lines, so report order and log writer belong together.
 * The dialog takes control and stack before it opens and builds the details after its first paint.
 */
#include "htmleditor/ExceptDlg.h"

#include "Runtime/kxDateUtils.h"
#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxRegistry.h"
#include "controls/kxButtons.h"
#include "controls/kxDialogs.h"
#include "controls/kxExceptReport.h"
#include "controls/kxExtCtrls.h"
#include "controls/kxGraphics.h"
#include "controls/kxVclUtils.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysConst.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Gdi.h"
#include "platform/win/Kernel.h"
#include "platform/win/Sound.h"
#include "platform/win/User.h"
#include "platform/win/Windows.h"

#include <unistd.h>

#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The "%.8" form pads a hexadecimal value to at least eight digits, 401000 to 00401000, and lets
// longer ones through uncut.
constexpr TkxExceptReportTexts kTexts{
    "Stackliste, erzeugt am %s", "ddddd hh:nn", false,
    "System:     %s %s, Version: %d.%d, Build: %x, \"%s\"",
    "Prozessor:  %s, %s, %d MHz %s%s", true,
    "Bildschirm: %dx%d pixels, %d bpp",
    "Liste geladener Module:", "%.8" PRIxPTR, "(keine Versionsinformationen)",
    "Hierarchie aktiver Controls:", false};

// Fixed rather than taken from the platform: Indent searches for it, and XmpLog counts its two
// characters when it cuts an old log.
const std::string kCrLf = "\r\n";

// Empty means not settled yet; LogFileName then fills in the default.
std::string gLogFileName;
// Not an owner. LogException sets it for the length of a call, and the handler's destructor clears
// it.
TkxExceptionHandler* gShared = nullptr;

std::string nativeName(const std::string& FileName) {
    return win::AnsiToUtf8(win::NativePath(FileName));
}

// The file's text, empty when it does not exist.
std::string readEarlier(const std::string& Native) {
    std::ifstream in(Native, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the whole log beside the file and renames it over the old one, so a failed write
// never loses the earlier entries.
void replaceFile(const std::string& Native, const std::string& Text) {
    // The temporary file lies in the target's folder, so the rename stays within one file system,
    // and the process id keeps two running programs from writing the same one.
    const std::string temporary = Native + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << Text;
        // Flushed before the test, since an error in buffered data would otherwise show up only
        // when the stream closes, too late to stop the rename.
        out.flush();
        if (!out) {
            std::error_code ec;
            // The error_code form does not throw, so a failed removal cannot take the place of the
            // exception raised next.
            std::filesystem::remove(temporary, ec);
            throw vcl::EFCreateError(vcl::SFCreateErrorEx, {Native, vcl::SysErrorMessage(win::ERROR_DISK_FULL)});
        }
    }
    std::filesystem::rename(temporary, Native);
}

std::string reportText(const vcl::TStrings* Report) {
    std::string text;
    for (int32_t i = 0; i < Report->Count(); ++i)
        text += (*Report)[i] + kCrLf;
    return text;
}

} // namespace

// ---- settings ------------------------------------------------------------------------

bool TkxExceptionHandler::Silent = false;
// CreateReport prints this in the title line; it stays 0 until it is assigned.
vcl::TDateTime TkxExceptionHandler::BuildDate = 0;

std::string TkxExceptionHandler::LogFileName() {
    if (gLogFileName.empty())
        SetLogFileName("");
    return gLogFileName;
}

// An empty name gives Error.log in the log folder, a bare name such as Mail.xmp goes into that
// folder too, and a name with a path is kept as it is.
void TkxExceptionHandler::SetLogFileName(const std::string& Name) {
    if (Name.empty())
        gLogFileName = ApplicationLogPath(false) + "Error.log";
    else if (ExtractFilePath(Name).empty())
        gLogFileName = ApplicationLogPath(false) + Name;
    else
        gLogFileName = Name;
}

// ---- the logger ----------------------------------------------------------------------

TkxExceptionHandler::TkxExceptionHandler(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner), FReport(std::make_unique<vcl::TStringList>()) {}

TkxExceptionHandler::~TkxExceptionHandler() {
    if (gShared == this)
        gShared = nullptr;
}

void TkxExceptionHandler::HandleException(vcl::TObject*, const std::exception& E) {
    if (Silent)
        LogException(E, nullptr);
    else
        TExceptionDialog::DialogExceptionHandler(E);
}

void TkxExceptionHandler::LogException(const std::exception& E, const jcl::TJclThreadExceptionInfo* ThreadInfo) {
    win::MessageBeep(win::MB_ICONERROR);
    // Owns a handler made just for this call. When it goes, also by an exception, the destructor
    // resets gShared, so no dangling pointer stays behind; a nested call meanwhile uses the same
    // handler.
    std::unique_ptr<TkxExceptionHandler> created;
    if (!gShared) {
        created = std::make_unique<TkxExceptionHandler>(nullptr);
        gShared = created.get();
    }
    // Collecting must come first, because WriteLog takes its text from the Message and FReport
    // filled here.
    gShared->CollectException(E, ThreadInfo);
    gShared->WriteLog();
}

// A message of nothing but blanks comes back empty and skips ReportMessageText.
std::string ExceptionMessageText(const std::string& Message) {
    const std::string text = Trim(Message);
    return text.empty() ? text : ReportMessageText(text);
}

void TkxExceptionHandler::CollectException(const std::exception& E, const jcl::TJclThreadExceptionInfo* ThreadInfo) {
    ActiveControl = vcl::Screen ? vcl::Screen->ActiveControl() : nullptr;
    // Exceptions of the class library carry their text in Message(); for others what() has to do.
    const auto* own = dynamic_cast<const vcl::Exception*>(&E);
    Message = ExceptionMessageText(own ? own->Message() : std::string(E.what()));
    // Without thread information the list stays null, and CreateReport falls back to the last
    // tracked stack.
    FStack = ThreadInfo ? ThreadInfo->StackList : nullptr;
    BuildReport();
}

// The wait cursor and the update lock are both released on the failing path too; otherwise the
// cursor and the locked list would outlast the exception.
void TkxExceptionHandler::BuildReport() {
    StartWait(vcl::crHourGlass);
    FReport->BeginUpdate();
    try {
        CreateReport(FReport.get(), ActiveControl, erAll, FStack);
    } catch (...) {
        FReport->EndUpdate();
        StopWait();
        throw;
    }
    FReport->EndUpdate();
    StopWait();
}

void TkxExceptionHandler::WriteLog() {
    const std::string file = LogFileName();
    // The result is a position in the list of extensions, so 0 is already a match.
    if (FileHasExtension(file, {"XMP"}) >= 0)
        SaveToXmp(file);
    else
        SaveToTxt(file);
}

void TkxExceptionHandler::SaveToTxt(const std::string& FileName) {
    const std::string native = nativeName(FileName);
    const std::string earlier = readEarlier(native);
    // Earlier text proves that the folder exists, so it is only made when nothing was read.
    if (earlier.empty())
        DoForceDir(ExtractFilePath(FileName));
    replaceFile(native, TxtLogEntry(NowToIsoStr(), Message, FReport.get(), earlier));
}

void TkxExceptionHandler::SaveToXmp(const std::string& FileName) {
    const std::string native = nativeName(FileName);
    const std::string earlier = readEarlier(native);
    if (earlier.empty())
        DoForceDir(ExtractFilePath(FileName));
    const std::string name = ExtractFileName(FileName);
    // Cuts the extension with its dot: Error.xmp has 9 characters less 4, which leaves Error for
    // the log's head.
    const std::string base = name.substr(0, name.size() - ExtractFileExt(name).size());
    replaceFile(native, XmpLog(base, NowToIsoStr(), Message, FReport.get(), earlier));
}

// ---- the report ----------------------------------------------------------------------

void NextDetailBlock(vcl::TStrings* Lines) {
    // These lines are more than decoration: addXmpBody tells the sections apart by counting them.
    Lines->Add(ReportSeparator());
}

// The order of the sections is fixed, whatever the order of the bits in Sections, and addXmpBody
// relies on it. Lines is emptied first, so nothing the caller had in it survives.
void CreateReport(vcl::TStrings* Lines, vcl::TWinControl* ActiveControl, uint32_t Sections,
                  const jcl::TJclStackInfoListPtr& Stack) {
    Lines->Clear();
    if (Sections & erHeader) {
        const std::string title = vcl::Application ? vcl::Application->Title() : std::string();
        Lines->Add(vcl::Format("%0:s vom %1:s", {title, vcl::FormatDateTime("ddddd hh:nn", TkxExceptionHandler::BuildDate)}));
        NextDetailBlock(Lines);
    }
    // A null Stack means the exception tracked last, which is right only while no other one has
    // been raised since; callers that build later pass a list they took in time.
    if (Sections & erStack)
        AddExceptStackSection(Lines, Stack ? Stack : jcl::JclLastExceptStackList(), kTexts);
    if (Sections & erSystem)
        AddExceptSystemSection(Lines, kTexts);
    if (Sections & erModules)
        AddExceptModulesSection(Lines, kTexts);
    if (Sections & erControls)
        AddExceptControlsSection(Lines, ActiveControl, kTexts);
}

int32_t GetBPP() {
    return ScreenBitsPerPixel();
}

// Angle brackets become round ones, "<a>" to "(a)", so that report text cannot open or close a tag
// in the XMP log.
std::string XMPValidate(const std::string& Text) {
    std::string text = Text;
    for (char& c : text) {
        if (c == '<')
            c = '(';
        else if (c == '>')
            c = ')';
    }
    return text;
}

// The blanks go before the first line and after each CR LF: with N = 4, "A", CR LF, "B" gives both
// lines four blanks. N must not be negative, as it is cast to an unsigned length.
std::string Indent(int32_t N, const std::string& Text) {
    const std::string blanks(size_t(N), ' ');
    return blanks + StringReplace(XMPValidate(Text), kCrLf, kCrLf + blanks, rfReplaceAll);
}

// ---- the log entries -----------------------------------------------------------------

std::string TxtLogEntry(const std::string& Time, const std::string& Message, const vcl::TStrings* Report,
                        const std::string& Earlier) {
    std::string text = Time + kCrLf + std::string(19, '=') + kCrLf + Message + kCrLf + std::string(100, '=') + kCrLf +
                       reportText(Report) + kCrLf;
    // The row of asterisks only parts two entries, so a new log starts without one.
    if (!Earlier.empty())
        text += kCrLf + kCrLf + std::string(100, '*') + kCrLf + kCrLf + kCrLf + Earlier;
    return text;
}

namespace {

// The report after its first line: the sections found by counting separators.
void addXmpBody(std::string& Text, const vcl::TStrings* Report) {
    const std::string separator = ReportSeparator();
    const auto line = [&Text](const std::string& Line) { Text += Line + kCrLf; };
    // Writes the line after a separator as a comment. It moves the loop's own index on, so that
    // line is not written a second time as body text, and does nothing when the separator was the
    // last line. CutColon is set for the two sections whose headings in kTexts end with a colon.
    const auto comment = [&](int32_t& Index, bool CutColon) {
        if (Index + 1 >= Report->Count())
            return;
        std::string next = (*Report)[++Index];
        if (CutColon)
            CutOnEnd(":", (*Report)[Index], true, next);
        line("    <!-- " + next + " -->");
    };
    // Starts at -1 so that the first separator, the one after the title, counts as 0.
    int32_t section = -1;
    for (int32_t i = 1; i < Report->Count(); ++i) {
        if ((*Report)[i] != separator) {
            line("    " + XMPValidate((*Report)[i]));
            continue;
        }
        // The first separator opens StackDump, the next three each close one element and open the
        // following, and the fifth closes Controls; further ones are dropped. The tags balance
        // only for a report with all its sections, as erAll asks for.
        switch (++section) {
        case 0:
            line("    <StackDump type=\"plain\">");
            comment(i, false);
            break;
        case 1:
            line("    </StackDump>");
            line("    <System type=\"plain\">");
            break;
        case 2:
            line("    </System>");
            line("    <Modules type=\"plain\">");
            comment(i, true);
            break;
        case 3:
            line("    </Modules>");
            line("    <Controls type=\"plain\">");
            comment(i, true);
            break;
        case 4:
            line("    </Controls>");
            break;
        default:
            break;
        }
    }
}

} // namespace

std::string XmpLog(const std::string& LogName, const std::string& Time, const std::string& Message,
                   const vcl::TStrings* Report, const std::string& Earlier) {
    // An old log is cut by the length of this head plus its CR LF, without comparing the text.
    // Changing the wording or the log's name would therefore move the cut in logs that already
    // exist.
    const std::string head = vcl::Format(
        "<?xmp version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<!-- %0:s Logfile -->\r\n<XMP>\r\n  <Exceptions>", {LogName});
    std::string text = head + kCrLf;
    text += "  <Exception>\r\n";
    text += "    <Date type=\"timestamp\">" + Time + "</Date>\r\n";
    text += "    <Message type=\"plain\">\r\n" + Indent(4, Message) + kCrLf + "    </Message>\r\n";
    // With an empty report the entry holds just the date and the message.
    if (Report->Count() > 0) {
        text += "    <Program type=\"plain\">\r\n" + Indent(4, (*Report)[0]) + kCrLf + "    </Program>\r\n";
        addXmpBody(text, Report);
    }
    // Only the entry is closed here. The closing tags of Exceptions and XMP come with the earlier
    // text, or are written new when there is none to carry over.
    text += "  </Exception>\r\n";
    // The earlier entries follow the old head and its CR LF.
    if (Earlier.size() >= head.size() + 2)
        text += Earlier.substr(head.size() + 2);
    else
        text += "  </Exceptions>\r\n</XMP>";
    return text;
}

// ---- unit start and end --------------------------------------------------------------

void InitializeHandler() {
    // The new options are added to those already set, which stay in force.
    jcl::SetJclStackTrackingOptions(jcl::JclStackTrackingOptions() | jcl::stRawMode | jcl::stStaticModuleList);
    jcl::JclDebugThreadList()->SetOnSyncException(TExceptionDialog::ThreadExceptionHandler);
    jcl::JclStartExceptionTracking();
    // Without an application object only thread exceptions are handled.
    if (vcl::Application)
        vcl::Application->OnException = [](vcl::TObject* Sender, const vcl::Exception& E) {
            TkxExceptionHandler::HandleException(Sender, E);
        };
}

// Takes the handlers out before tracking stops. Clearing the log name makes a later LogFileName
// start from the default again.
void UnInitializeHandler() {
    if (vcl::Application)
        vcl::Application->OnException = nullptr;
    jcl::JclDebugThreadList()->SetOnSyncException(nullptr);
    jcl::JclUnhookExceptions();
    jcl::JclStopExceptionTracking();
    gLogFileName.clear();
}

// ---- the report dialog ---------------------------------------------------------------

const char* const ExceptionDialogRegKey = "Software\\Velanti\\Brevalunde\\4.0\\ExceptionDialog";

namespace {

// Builds the details once the dialog has painted itself.
constexpr win::UINT WM_CREATEDETAILS = win::WM_USER + 256;
// The system's icons are 32 pixels wide.
constexpr int32_t kIconWidth = 32;

const vcl::TResStringRec SApplicationError{"%s - Anwendungsfehler"};
const vcl::TResStringRec SDetails{"&Details"};
const vcl::TResStringRec SCopyHint{"Mit Strg+C können Sie die Fehlermeldung in die Zwischenablage kopieren"};
const vcl::TResStringRec SDetailsHint{"Detailierte Fehler-Informationen anzeigen/verbergen"};

// A report dialog is being shown.
bool dialogShown = false;

std::string messageOf(const std::exception& E) {
    const auto* own = dynamic_cast<const vcl::Exception*>(&E);
    return own ? own->Message() : std::string(E.what());
}

// The class library's plain exception message box.
void showPlain(const std::exception& E) {
    if (!vcl::Application)
        return;
    // ShowException takes a library exception, so a foreign one is wrapped with its what() text.
    if (const auto* own = dynamic_cast<const vcl::Exception*>(&E))
        vcl::Application->ShowException(*own);
    else
        vcl::Application->ShowException(vcl::Exception(E.what()));
}

// The dialog under the guard; the plain box while one is shown.
void showGuarded(const std::exception& E, const jcl::TJclThreadExceptionInfo* ThreadInfo) {
    // The modal loop of the first dialog keeps handling messages, so another exception can arrive
    // here while it is open; it gets the plain box instead of a second dialog.
    if (dialogShown) {
        showPlain(E);
        return;
    }
    dialogShown = true;
    try {
        TExceptionDialog::ShowReport(E, ThreadInfo);
    } catch (...) {
        // Left set, the flag would send every later exception to the plain box.
        dialogShown = false;
        throw;
    }
    dialogShown = false;
}

TkxButton* newButton(TExceptionDialog* Form, const char* Name, const std::string& Caption, int32_t Top,
                     int32_t TabOrder) {
    // The form owns the button and frees it, so callers keep a plain pointer.
    auto* button = new TkxButton(Form);
    button->SetName(Name);
    button->SetParent(Form);
    button->SetCaption(Caption);
    // 320 + 75 leaves 5 pixels to the right edge of the 400 wide client area, and the right anchor
    // keeps that margin when the form is resized.
    button->SetBounds(320, Top, 75, 25);
    button->SetAnchors({vcl::akTop, vcl::akRight});
    button->SetTabOrder(TabOrder);
    return button;
}

vcl::TMemo* newMemo(TExceptionDialog* Form, const char* Name, int32_t Left, int32_t Top, int32_t Width,
                    int32_t Height, int32_t TabOrder) {
    auto* memo = new vcl::TMemo(Form);
    memo->SetName(Name);
    memo->SetParent(Form);
    memo->SetBounds(Left, Top, Width, Height);
    memo->SetBorderStyle(vcl::bsNone);
    memo->SetReadOnly(true);
    memo->SetTabOrder(TabOrder);
    return memo;
}

// The folder the save dialog starts in: the one of the last saved report, else the log
// folder (made when missing).
std::string saveFolder() {
    // The remembered folder may have been deleted since, so it counts only if it still exists.
    const std::string saved = RegReadString(win::HKEY_CURRENT_USER, ExceptionDialogRegKey, "SavePath", "");
    if (!saved.empty() && DirExists(saved))
        return saved;
    const std::string logs = ApplicationLogDir(false);
    const std::string made = ForceDir(logs);
    // An empty result of ForceDir is answered with the plain log folder name, so the save dialog
    // still gets a starting folder.
    return made.empty() ? logs : made;
}

} // namespace

void TExceptionDialog::DialogExceptionHandler(const std::exception& E) {
    showGuarded(E, nullptr);
}

void TExceptionDialog::ThreadExceptionHandler(const jcl::TJclThreadExceptionInfo& ThreadInfo) {
    if (!ThreadInfo.Exception)
        return;
    // Ignored exceptions are still shown to the user, but in the plain box without a report.
    const bool ignored = jcl::IsIgnoredException(ThreadInfo.Exception);
    const auto handle = [&](const std::exception& E) {
        if (ignored)
            showPlain(E);
        else
            showGuarded(E, &ThreadInfo);
    };
    // An exception_ptr gives no direct access to its object; rethrowing is how the handler gets a
    // reference to it. Objects not derived from std::exception are wrapped along with their class
    // name.
    try {
        std::rethrow_exception(ThreadInfo.Exception);
    } catch (const std::exception& e) {
        handle(e);
    } catch (...) {
        handle(vcl::EForeignException("Unbekannte Ausnahme", jcl::ExceptionClassName(ThreadInfo.Exception)));
    }
}

void TExceptionDialog::ShowReport(const std::exception& E, const jcl::TJclThreadExceptionInfo* ThreadInfo) {
    // The focused control, before the dialog takes the focus.
    vcl::TWinControl* active = vcl::Screen ? vcl::Screen->ActiveControl() : nullptr;
    std::unique_ptr<TExceptionDialog> dialog(new TExceptionDialog(vcl::Application));
    // DoShow reads this to decide whether the details can wait for a posted message.
    dialog->InMainThread = win::GetCurrentThreadId() == win::MainThreadId();
    dialog->SetReportedControl(active);
    // Taken now: the details are built inside the modal loop, where other exceptions come
    // and go.
    dialog->FStack = ThreadInfo && ThreadInfo->StackList ? ThreadInfo->StackList : jcl::JclLastExceptStackList();
    dialog->TextLabel->SetText(ExceptionMessageText(messageOf(E)));
    // Must follow the text, since the need for a scroll bar depends on it.
    dialog->UpdateTextLabelScrollBar();
    dialog->ShowModal();
}

TExceptionDialog::TExceptionDialog(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
    using namespace vcl;
    SetName("ExceptionDialog");
    SetBorderIcons({biSystemMenu});
    SetPosition(poScreenCenter);
    SetDefaultMonitor(dmMainForm);
    // Lets the form see keys before the focused control, which KeyDown needs to catch Ctrl+C
    // anywhere in the dialog.
    SetKeyPreview(true);
    SetShowHint(true);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-11);
    SetClientWidth(400);
    SetClientHeight(255);
    Constraints()->SetMinWidth(200);

    TextLabel = newMemo(this, "TextLabel", 56, 8, 249, 75, 0);
    TextLabel->SetParentColor(true);
    TextLabel->SetWantReturns(false);
    TextLabel->SetAnchors({akLeft, akTop, akRight});
    TextLabel->SetHint(LoadResString(SCopyHint));

    btnOk = newButton(this, "btnOk", "&OK", 4, 1);
    btnOk->SetDefault(true);
    btnOk->SetModalResult(mrOk);
    btnSave = newButton(this, "btnSave", "&Speichern", 32, 2);
    // Saving and expanding stay disabled until CreateDetails has filled the memo.
    btnSave->SetEnabled(false);
    btnSave->SetHint(LoadResString(SDetailsHint));
    btnSave->OnClick = [this](TObject* Sender) { btnSaveClick(Sender); };
    btnDetails = newButton(this, "btnDetails", LoadResString(SDetails), 60, 3);
    btnDetails->SetEnabled(false);
    btnDetails->SetHint(LoadResString(SDetailsHint));
    btnDetails->OnClick = [this](TObject* Sender) { btnDetailsClick(Sender); };

    shpDetails = new TkxFrameShape(this);
    shpDetails->SetName("shpDetails");
    shpDetails->SetParent(this);
    shpDetails->SetBounds(6, 92, 388, 152);
    shpDetails->SetAnchors({akLeft, akTop, akRight, akBottom});

    memDetails = newMemo(this, "memDetails", 9, 93, 384, 150, 4);
    memDetails->Font()->SetName("Courier New");
    memDetails->Font()->SetHeight(-12);
    memDetails->SetScrollBars(ssBoth);
    memDetails->SetWordWrap(false);
    memDetails->SetAnchors({akLeft, akTop, akRight, akBottom});
    // The text before the bar is the short hint, here empty, so no hint window pops up over the
    // details and only the long hint is set.
    memDetails->SetHint("|" + LoadResString(SCopyHint));

    SetActiveControl(btnOk);
    // A new width wraps the message differently, so the scroll bar is judged again.
    OnResize = [this](TObject*) { UpdateTextLabelScrollBar(); };

    // The form is laid out expanded, with 255 pixels of client height. That has to be noted before
    // the call below shrinks it to its collapsed size.
    ExpandedClientHeight = ClientHeight();
    SetDetailsVisible(false);
    SetCaption(Format(LoadResString(SApplicationError), {Application ? Application->Title() : std::string()}));
    LoadDefaultFonts({Font(), btnOk->Font(), btnSave->Font(), btnDetails->Font(), TextLabel->Font()});
}

TExceptionDialog::~TExceptionDialog() {
    SetReportedControl(nullptr);
}

// Leaves the old control's notification list before joining the new one's. Null is allowed on both
// sides; the destructor passes it to sign off.
void TExceptionDialog::SetReportedControl(vcl::TWinControl* Value) {
    if (FReportedControl)
        FReportedControl->RemoveFreeNotification(this);
    FReportedControl = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TExceptionDialog::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
    vcl::TForm::Notification(AComponent, Operation);
    // The reported control can be destroyed while the dialog is open. Forgetting it here hands
    // CreateReport a null instead of a dangling pointer.
    if (Operation == vcl::opRemove && AComponent == FReportedControl)
        FReportedControl = nullptr;
}

void TExceptionDialog::SetDetailsVisible(bool Value) {
    if (Value) {
        // The collapsed form is locked to one height, so the limits must be widened before the
        // height is set, or it would not grow. A maximum of 0 means no limit.
        Constraints()->SetMaxHeight(vcl::Screen ? vcl::Screen->Height() : 0);
        Constraints()->SetMinHeight(CollapsedHeight + 100);
        btnDetails->SetCaption("<< " + vcl::LoadResString(SDetails));
        SetClientHeight(ExpandedClientHeight);
        // Set outright instead of being left to the bottom anchors: at 255 the memo gets 255 - 93
        // - 5 = 157 and the frame 159, one pixel beyond it above and below.
        memDetails->SetHeight(ExpandedClientHeight - memDetails->Top() - 5);
        shpDetails->SetHeight(memDetails->Height() + 2);
    } else {
        // Keeps the height the user has dragged the form to, so the next expansion restores it.
        ExpandedClientHeight = ClientHeight();
        btnDetails->SetCaption(vcl::LoadResString(SDetails) + " >>");
        if (CollapsedHeight > 0) {
            // The expanded minimum is CollapsedHeight + 100 and would stop the form from
            // shrinking, so both limits go first.
            Constraints()->SetMinHeight(0);
            Constraints()->SetMaxHeight(0);
            SetHeight(CollapsedHeight);
        } else {
            Constraints()->SetMinHeight(0);
            Constraints()->SetMaxHeight(0);
            // On the first call the size is derived from the lowest button: 60 + 25 + 5 = 90
            // pixels of client height.
            SetClientHeight(btnDetails->Top() + btnDetails->Height() + 5);
            // This is the outer height with caption and borders, unlike ExpandedClientHeight, so
            // the two are never interchangeable.
            CollapsedHeight = Height();
        }
        // Equal limits lock the height while collapsed; the width can still be changed.
        Constraints()->SetMaxHeight(CollapsedHeight);
        Constraints()->SetMinHeight(CollapsedHeight);
    }
    // Disabled, the hidden memo cannot take the focus by the Tab key.
    memDetails->SetEnabled(Value);
    shpDetails->SetVisible(Value);
    FDetailsVisible = Value;
}

void TExceptionDialog::btnDetailsClick(vcl::TObject*) {
    SetDetailsVisible(!FDetailsVisible);
}

std::string TExceptionDialog::ReportText() const {
    std::string text = TextLabel->Text();
    // Puts a blank line between message and details unless the message already ends with one.
    if (!EndsText("\r\n\r\n", text, false))
        text += "\r\n\r\n";
    return text + memDetails->Text();
}

void TExceptionDialog::DoShow() {
    win::MessageBeep(win::MB_ICONERROR);
    vcl::TForm::DoShow();
    // Posting lets the window appear before the slow report is built. This is done only if both
    // the exception and the window belong to the main thread; otherwise the details are built at
    // once.
    if (InMainThread && win::GetWindowThreadProcessId(Handle(), nullptr) == win::MainThreadId())
        win::PostMessageA(Handle(), WM_CREATEDETAILS, 0, 0);
    else
        CreateDetails();
}

void TExceptionDialog::Dispatch(vcl::TMessage& Message) {
    if (Message.Msg == WM_CREATEDETAILS) {
        // Paints immediately, as the work that follows would hold up normal painting.
        Repaint();
        CreateDetails();
        return;
    }
    vcl::TForm::Dispatch(Message);
}

void TExceptionDialog::CreateDetails() {
    // The details are built once per dialog. The flag is set at the very end, so a build that
    // threw can be tried again.
    if (FDetailsBuilt)
        return;
    StartWait(vcl::crHourGlass);
    vcl::TStrings* lines = memDetails->Lines();
    lines->BeginUpdate();
    const auto finish = [&] {
        lines->EndUpdate();
        StopWait();
    };
    try {
        CreateReport(lines, FReportedControl, erAll, FStack);
        // Brings the view back to the first line after filling.
        memDetails->SetSelStart(0);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    btnOk->SetEnabled(true);
    btnDetails->SetEnabled(true);
    btnSave->SetEnabled(true);
    // Setting the focus in a form that is not visible would raise an exception of its own.
    if (Visible())
        btnOk->SetFocus();
    FDetailsBuilt = true;
}

void TExceptionDialog::Paint() {
    vcl::TForm::Paint();
    // Drawn in the margin left of the message, at 56 - 32 - 15 = 9. System icons are shared, so
    // this one is not destroyed.
    if (win::HICON icon = win::LoadIconA(0, win::IDI_ERROR))
        win::DrawIcon(Canvas()->Handle(), TextLabel->Left() - kIconWidth - 15, TextLabel->Top(), icon);
}

void TExceptionDialog::UpdateTextLabelScrollBar() {
    FitReportMessageScrollBar(Canvas(), TextLabel);
}

void TExceptionDialog::KeyDown(uint16_t& Key, vcl::TShiftState Shift) {
    // ReportText works at any time; before the details are built it yields the message alone. Keys
    // the copy does not use go on to the form.
    if (!CopyReportOnCtrlC(Key, Shift, ReportText()))
        vcl::TForm::KeyDown(Key, Shift);
}

void TExceptionDialog::btnSaveClick(vcl::TObject*) {
    const std::string folder = saveFolder();
    TkxSaveDialog dialog(this);
    dialog.SetFilter("Log-Datei|*.log");
    dialog.SetInitialDir(folder);
    // The quoted parts are literal text and nn stands for minutes. The time has no colons, which
    // Windows file names do not allow.
    dialog.SetFileName(AddDirSeparator(folder) + vcl::FormatDateTime("\"ERR \"yyyy-mm-dd hhnnss\".log\"", vcl::Now()));
    if (!dialog.Execute())
        return;
    SaveStrToFile(ReportText(), dialog.FileName());
    // Comes after the save, so a folder where writing raised an error is not remembered for
    // saveFolder.
    RegWriteString(win::HKEY_CURRENT_USER, ExceptionDialogRegKey, "SavePath", ExtractFileDir(dialog.FileName()));
}
