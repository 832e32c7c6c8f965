// The report dialog and the handlers that show it.
#include "database/DVExceptionfrm.h"

#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxMsgHook.h"
#include "Runtime/kxStr.h"
#include "controls/kxButtons.h"
#include "controls/kxExtCtrls.h"
#include "controls/kxJPEG.h"
#include "controls/kxVclUtils.h"
#include "database/diagnosysobj.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Gdi.h"
#include "platform/win/Kernel.h"
#include "platform/win/Mapi.h"
#include "platform/win/Sound.h"
#include "platform/win/User.h"
#include "platform/win/Windows.h"

#include <cxxabi.h>

#include <typeinfo>
#include <vector>

using vcl::TObject;

namespace {

// The private message that builds the details once the form has painted itself.
constexpr win::UINT WM_CREATEDETAILS = 0x0400 + 0x100;
// The system's icons are 32 pixels wide.
constexpr int32_t kIconWidth = 32;

const vcl::TResStringRec SApplicationError{"%s - application error"};
const vcl::TResStringRec SMailBody{"Der Fehlerreport und ein Bild der Programmfenster sind als Dateien angehängt."};
// The four places are filled in this order: report file, screenshot file, folder, address.
// btnEMailClick must pass its arguments the same way.
const vcl::TResStringRec SMailFailed{
    "Die E-Mail konnte keinem Mailprogramm übergeben werden.\r\n\r\nBitte senden Sie die Dateien %s und %s aus "
    "dem Ordner\r\n%s\r\nan %s."};
const vcl::TResStringRec SWhileBoxOpen{"Fehler, während eine Fehlermeldung offen war"};
const vcl::TResStringRec SNoSupportAddress{"den Support (die Adresse SupportMailAddress ist nicht eingestellt)"};

// A report is being shown; the plain box of a second exception is open.
bool reportShown = false;
bool plainBoxShown = false;

// The message and the class library's form of an exception.
std::string messageOf(const std::exception_ptr& Exception) {
    // Rethrowing lets the catch clauses sort the exception by its type. The pointer must not be
    // null, as rethrowing a null one is undefined; threadException checks this before calling.
    try {
        std::rethrow_exception(Exception);
    } catch (const vcl::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unbekannte Ausnahme";
    }
}

// The plain box; while one is open, further exceptions go to the diagnosis log only.
void showPlain(const std::exception_ptr& Exception) {
    try {
        // Carries message and class name in a form that can be logged or shown even when the
        // exception is not of the class library.
        vcl::EForeignException plain(messageOf(Exception), jcl::ExceptionClassName(Exception));
        if (plainBoxShown) {
            DGS()->AddException(plain, vcl::LoadResString(SWhileBoxOpen));
            return;
        }
        plainBoxShown = true;
        try {
            try {
                std::rethrow_exception(Exception);
            } catch (const vcl::Exception& e) {
                vcl::Application->ShowException(e);
            } catch (...) {
                vcl::Application->ShowException(plain);
            }
        } catch (...) {
        }
        plainBoxShown = false;
    } catch (...) {
        // Nothing is left to tell the user with.
    }
}

// Shows the report, or the plain box when a report or box is open already or the
// report itself fails.
void report(const std::exception_ptr& Exception, const std::string& Message,
            const jcl::TJclThreadExceptionInfo* ThreadInfo) {
    // The open dialog runs its own message loop, so another exception can get here while the first
    // call is still waiting. With a report open, a second exception gets the plain box; a third
    // one, raised while that box is open, goes to the log.
    if (reportShown || plainBoxShown) {
        showPlain(Exception);
        return;
    }
    reportShown = true;
    try {
        TDVException::ShowReport(Exception, Message, ThreadInfo);
    } catch (...) {
        // Cleared before the plain box, which is a modal wait of its own; from there on
        // plainBoxShown tells that something is open.
        reportShown = false;
        showPlain(Exception);
    }
    reportShown = false;
}

// Passes no thread record, so CreateDetails looks up the stack by the exception itself.
void applicationException(TObject*, const vcl::Exception& E) {
    // The handler runs inside the catch of the exception being handled.
    report(std::current_exception(), E.Message(), nullptr);
}

// Receives exceptions that the tracking library hands over from threads. A silent abort is
// dropped, an ignored class gets the plain box, and the rest get the full report with the thread's
// record.
void threadException(const jcl::TJclThreadExceptionInfo& Info) {
    if (!Info.Exception)
        return;
    // Rethrown just to test for the abort class: other types land in the empty clause and carry on
    // below.
    try {
        std::rethrow_exception(Info.Exception);
    } catch (const vcl::EAbort&) {
        return; // the silent abort is never shown
    } catch (...) {
    }
    if (jcl::IsIgnoredException(Info.Exception)) {
        showPlain(Info.Exception);
        return;
    }
    report(Info.Exception, messageOf(Info.Exception), &Info);
}

// The form owns the button and frees it. Left edge and width are the same for each button, so they
// form one column: 344 + 83 = 427 of the 432 client width, held at the right edge by the anchors.
TkxButton* newButton(TDVException* Form, const char* Name, const std::string& Caption, int32_t Top,
                     int32_t Height, int32_t TabOrder) {
    auto* button = new TkxButton(Form);
    button->SetName(Name);
    button->SetParent(Form);
    button->SetCaption(Caption);
    button->SetBounds(344, Top, 83, Height);
    button->SetAnchors({vcl::akTop, vcl::akRight});
    button->SetTabOrder(TabOrder);
    return button;
}

vcl::TMemo* newMemo(TDVException* Form, const char* Name, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                    int32_t TabOrder) {
    auto* memo = new vcl::TMemo(Form);
    memo->SetName(Name);
    memo->SetParent(Form);
    memo->SetBounds(Left, Top, Width, Height);
    memo->SetParentColor(true);
    memo->SetReadOnly(true);
    // Enter is then not kept by the memo but reaches the form's default button, OK.
    memo->SetWantReturns(false);
    memo->SetTabOrder(TabOrder);
    return memo;
}

// The picture of the screen as copy sources see it.
std::unique_ptr<vcl::TBitmap> takeScreenImage() {
    auto image = std::make_unique<vcl::TBitmap>();
    // Handle 0 asks for the context of the whole screen. It is a shared system resource and has to
    // be given back with ReleaseDC once the copy is done.
    win::HDC screen = win::GetDC(0);
    const int32_t width = win::GetDeviceCaps(screen, win::HORZRES);
    const int32_t height = win::GetDeviceCaps(screen, win::VERTRES);
    image->SetSize(width, height);
    win::BitBlt(image->Canvas()->Handle(), 0, 0, width, height, screen, 0, 0, win::SRCCOPY);
    win::ReleaseDC(0, screen);
    return image;
}

} // namespace

// ---- The handlers ---------------------------------------------------------------------

void InitExceptionDialog() {
    // Covers exceptions that reach the application's message handling; those from threads are set
    // up separately in InitializeHandler.
    vcl::Application->OnException = applicationException;
}

void InitializeHandler() {
    // The two options are added to those already set. Options and handler are in place before
    // tracking starts, so the first tracked exception already finds them.
    jcl::SetJclStackTrackingOptions(jcl::JclStackTrackingOptions() | jcl::stExceptFrame | jcl::stRawMode);
    jcl::JclDebugThreadList()->SetOnSyncException(threadException);
    jcl::JclStartExceptionTracking();
}

// Takes back what both set-up functions did. The application object may already be gone at
// shutdown, hence the check.
void UnInitializeHandler() {
    if (vcl::Application)
        vcl::Application->OnException = nullptr;
    jcl::JclDebugThreadList()->SetOnSyncException(nullptr);
    jcl::JclUnhookExceptions();
}

// ---- The dialog -----------------------------------------------------------------------

TDVException::TDVException(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
    using namespace vcl;
    SetName("DVException");
    SetBorderIcons({biSystemMenu});
    SetPosition(poScreenCenter);
    // The form sees keys before the focused control does, so Ctrl+C reaches KeyDown even while a
    // memo has the focus.
    SetKeyPreview(true);
    SetShowHint(true);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-11);
    // The client size is set before the controls are placed: right and bottom anchors keep the
    // distance to the form's edge, and a later change would move or stretch the controls.
    SetClientWidth(432);
    SetClientHeight(408);
    Constraints()->SetMinWidth(200);

    Bevel1 = new TkxBevel(this);
    Bevel1->SetName("Bevel1");
    Bevel1->SetParent(this);
    Bevel1->SetBounds(3, 91, 428, 9);
    Bevel1->SetAnchors({akLeft, akTop, akRight});
    Bevel1->SetShape(bsTopLine);

    OKBtn = newButton(this, "OKBtn", "&OK", 4, 25, 1);
    OKBtn->SetDefault(true);
    OKBtn->Font()->SetName("MS Shell Dlg 2");
    OKBtn->Font()->SetHeight(-11);
    OKBtn->OnClick = [this](TObject* Sender) { OKBtnClick(Sender); };

    DetailsMemo = newMemo(this, "DetailsMemo", 4, 101, 424, 303, 2);
    DetailsMemo->SetAnchors({akLeft, akTop, akRight, akBottom});
    DetailsMemo->Font()->SetName("Courier New");
    DetailsMemo->Font()->SetHeight(-11);
    DetailsMemo->SetScrollBars(ssBoth);
    // Long lines stay whole and are reached with the horizontal scroll bar, which keeps columns in
    // the fixed-width font aligned.
    DetailsMemo->SetWordWrap(false);

    TextLabel = newMemo(this, "TextLabel", 56, 8, 281, 75, 0);
    TextLabel->SetAnchors({akLeft, akTop, akRight});
    TextLabel->SetBorderStyle(bsNone);
    TextLabel->SetHint("Use Ctrl+C to copy the report to the clipboard");

    btnSave = newButton(this, "btnSave", "&Speichern", 32, 25, 3);
    btnSave->SetHint("Fehlerreport als Text speichern");
    btnSave->OnClick = [this](TObject* Sender) { btnSaveClick(Sender); };
    btnEMail = newButton(this, "btnEMail", "&E-Mail", 60, 23, 4);
    btnEMail->OnClick = [this](TObject* Sender) { btnEMailClick(Sender); };

    sdMain = new TSaveDialog(this);
    sdMain->SetName("sdMain");
    sdMain->SetDefaultExt("txt");
    sdMain->SetFilter("Debugmeldung (*.txt)|*.txt");
    sdMain->SetOptions({ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing});

    SetActiveControl(OKBtn);
    // Set after TextLabel exists, because the handler measures that memo.
    OnResize = [this](TObject*) { UpdateTextLabelScrollBar(); };

    // Taken while the form is still being built and not yet visible, so the picture shows the
    // program's windows without the report over them.
    FScreenImage = takeScreenImage();
    // A title "Demo" gives "Demo - application error"; without an application object the part
    // before the dash is empty.
    SetCaption(Format(LoadResString(SApplicationError), {Application ? Application->Title() : std::string()}));
}

TDVException::~TDVException() = default;

// Builds the form, fills in what is quick to gather and waits until the user closes it. The slower
// sections follow from CreateDetails once the form is on screen. An exception raised here reaches
// report(), which falls back to the plain box.
void TDVException::ShowReport(const std::exception_ptr& Exception, const std::string& Message,
                              const jcl::TJclThreadExceptionInfo* ThreadInfo) {
    // The control that had the focus, before the report takes it.
    vcl::TWinControl* active = vcl::Screen ? vcl::Screen->ActiveControl() : nullptr;
    std::unique_ptr<TDVException> form(new TDVException(vcl::Application));
    form->FException = Exception;
    if (ThreadInfo)
        form->FThreadInfo = std::make_unique<jcl::TJclThreadExceptionInfo>(*ThreadInfo);
    form->ReportInMainThread = win::GetCurrentThreadId() == win::MainThreadId();
    form->ActiveControls = active;
    // The chain is read now: the controls may go while the report is open.
    AddActiveControlsSection(&form->FActiveControlLines, active);

    // The message has to be in the memo before its scroll bar is fitted, and the report head goes
    // in before ShowModal so the user has something to read at once.
    form->TextLabel->SetText(ReportMessageText(Message));
    form->UpdateTextLabelScrollBar();
    AddReportHead(form->DetailsMemo->Lines(), Exception, form->FThreadInfo.get());
    form->ShowModal();
}

// Joins message and details with one blank line between them. "A" gets two line breaks; "A" that
// already ends in a line break gets one more, so both give the same result.
std::string TDVException::ReportText() const {
    std::string text = TextLabel->Text();
    if (!EndsText("\r\n", text, false))
        text += "\r\n";
    return text + "\r\n" + DetailsMemo->Text();
}

// Used for the saved and the mailed file; the clipboard and the diagnosis log take the shorter
// ReportText.
std::string TDVException::FullReport() const {
    return FullReportText(ReportText());
}

void TDVException::DoShow() {
    // Fits the memo to the real client height with 3 pixels left below: 408 - 101 - 3 = 304 at the
    // designed size.
    DetailsMemo->SetHeight(ClientHeight() - DetailsMemo->Top() - 3);
    // Saving and mailing wait until CreateDetails has filled the report, so no half-built one is
    // sent out.
    btnSave->SetEnabled(false);
    btnEMail->SetEnabled(false);
    win::MessageBeep(win::MB_ICONERROR);
    vcl::TForm::DoShow();
}

void TDVException::Paint() {
    vcl::TForm::Paint();
    // Drawn left of the message: 56 - 32 - 15 puts the icon at x = 9 in the designed layout.
    if (win::HICON icon = win::LoadIconA(0, win::IDI_ERROR))
        win::DrawIcon(Canvas()->Handle(), TextLabel->Left() - kIconWidth - 15,
                      TextLabel->Top(), icon);
    // The details follow once the form shows itself: a message posted now arrives after
    // this paint.
    if (!FDetailsPosted) {
        // Painting happens many times, so the flag makes sure the message is posted once.
        // CreateDetails has a guard of its own as well.
        FDetailsPosted = true;
        win::PostMessageA(Handle(), WM_CREATEDETAILS, 0, 0);
    }
}

// Catches the private message before the form's normal handling, which gets the rest.
void TDVException::Dispatch(vcl::TMessage& Message) {
    if (Message.Msg == WM_CREATEDETAILS) {
        CreateDetails();
        return;
    }
    vcl::TForm::Dispatch(Message);
}

void TDVException::CreateDetails() {
    if (FDetailsBuilt)
        return;
    StartWait();
    vcl::TStrings* lines = DetailsMemo->Lines();
    // Holds back redrawing while many lines are added; it needs the matching EndUpdate below. The
    // section helper swallows errors, so a failing section does not skip that call.
    lines->BeginUpdate();
    const auto section = [](const std::function<void()>& Add) {
        try {
            Add();
        } catch (...) {
            // A section that cannot be built is left out.
        }
    };
    section([&] {
        // The stack recorded with the thread is preferred; without one, the library is asked for
        // the stack stored for this exception.
        AddStackSection(lines, FThreadInfo && FThreadInfo->StackList ? FThreadInfo->StackList
                                                                     : jcl::JclExceptStackList(FException));
    });
    section([&] { AddSystemSection(lines); });
    section([&] { AddModulesSection(lines); });
    // These lines were collected in ShowReport, so controls destroyed since then do no harm.
    section([&] { lines->AddStrings(&FActiveControlLines); });
    lines->EndUpdate();
    // Puts the caret at the start, so the user sees the head of the report and not its last lines.
    DetailsMemo->SetSelStart(0);
    btnSave->SetEnabled(true);
    btnEMail->SetEnabled(true);
    OKBtn->SetEnabled(true);
    // Giving the focus to a control on a hidden form raises an exception.
    if (Visible())
        OKBtn->SetFocus();
    FDetailsBuilt = true;
    StopWait();
}

void TDVException::UpdateTextLabelScrollBar() {
    FitReportMessageScrollBar(Canvas(), TextLabel);
}

// When the helper has handled Ctrl+C, the key is not passed on; other keys take the form's normal
// way.
void TDVException::KeyDown(uint16_t& Key, vcl::TShiftState Shift) {
    if (!CopyReportOnCtrlC(Key, Shift, ReportText()))
        vcl::TForm::KeyDown(Key, Shift);
}

// Logs the report as one quoted field and closes the dialog. Quotes inside are doubled, so a "b"
// is logged as "a ""b""".
void TDVException::OKBtnClick(TObject*) {
    std::string quoted = "\"";
    for (char c : ReportText()) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    DGS()->AddText("Exception-Dialog", "", quoted + "\"");
    SetModalResult(vcl::mrOk);
}

void TDVException::btnSaveClick(TObject*) {
    if (sdMain->Execute())
        SaveStrToFile(FullReport(), sdMain->FileName());
}

void TDVException::btnEMailClick(TObject*) {
    TJPGImage jpeg;
    jpeg.Assign(FScreenImage.get());
    // The helper calls back with a quality and gets the encoded bytes, so it can judge the size
    // for itself. Quality must be set before Compress, and the bytes are copied out because the
    // stream ends with each call.
    const TScreenshotJPEG fit = FitScreenshotJPEG([&jpeg](int32_t Quality) {
        jpeg.SetQuality(uint8_t(Quality));
        jpeg.Compress();
        vcl::TMemoryStream bytes;
        jpeg.SaveToStream(&bytes);
        return std::string(reinterpret_cast<const char*>(bytes.Memory()), size_t(bytes.Size()));
    });
    const std::string folder = GetTmpDir();
    // The files are not deleted here: when mailing fails, the message below sends the user to this
    // folder to attach them by hand.
    std::string screenshot = CreateReportFile(folder, "screenshot", ".jpg", fit.Bytes);
    std::string reportFile = CreateReportFile(folder, "Fehlerreport", ".txt", FullReport());

    const std::string address = SupportMailAddress();
    std::string smtpAddress = "SMTP:" + address;
    std::string subject = "Fehlerreport E-Mail";
    std::string body = vcl::LoadResString(SMailBody);
    win::MapiRecipDesc recipient;
    recipient.ulRecipClass = win::MAPI_TO;
    // Skips the five characters of "SMTP:", so the display name is the bare address within the
    // same buffer. The MAPI records hold plain pointers, so the strings behind them must stay
    // alive and unchanged until the send call returns.
    recipient.lpszName = address.empty() ? nullptr : smtpAddress.data() + 5;
    recipient.lpszAddress = smtpAddress.data();
    win::MapiFileDesc files[2];
    files[0].lpszPathName = reportFile.data();
    files[1].lpszPathName = screenshot.data();
    win::MapiMessage message;
    message.lpszSubject = subject.data();
    message.lpszNoteText = body.data();
    // Without a configured address the mail has no recipient, and the user enters one in the mail
    // window that MAPI_DIALOG opens.
    message.nRecipCount = address.empty() ? 0 : 1;
    message.lpRecips = address.empty() ? nullptr : &recipient;
    message.nFileCount = 2;
    message.lpFiles = files;
    const win::ULONG result = win::MAPISendMail(0, win::ULONG_PTR(Handle()), &message, win::MAPI_DIALOG, 0);
    // Closing the mail window without sending is the user's choice and not reported as a failure.
    if (result == win::SUCCESS_SUCCESS || result == win::MAPI_USER_ABORT)
        return;
    RuntimeMessageBox(vcl::Format(vcl::LoadResString(SMailFailed),
                                  {ExtractFileName(reportFile), ExtractFileName(screenshot), folder,
                                   address.empty() ? vcl::LoadResString(SNoSupportAddress) : address}),
                      "", win::MB_ICONWARNING);
}
