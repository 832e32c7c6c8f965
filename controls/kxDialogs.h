// The package's dialogs: the message boxes (the flag word, the box form and the family of
// calls), the input and command dialogs, the common dialogs (open, font, find and replace) on one base class and the
// Vista-style file dialogs, all on the class library's one back end (Qt's own file
// dialog, QFontDialog and small find and replace windows).
#pragma once

#include "controls/kxJPEG.h"

#include "Runtime/kxMsgHook.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Windows.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

// ---- Helpers of the open dialog -----------------------------------------------------

// The initial folder as stored: a trailing path delimiter is dropped unless it is the
// whole root ("/") or follows a drive colon ("C:\").
std::string StoredInitialDir(const std::string& Dir);
// A multi-select result: every name that is not absolute (a leading delimiter, or a drive
// "X:\") joined to the folder, with a delimiter added when the folder lacks one.
std::vector<std::string> JoinSelectedNames(const std::string& Folder, const std::vector<std::string>& Names);
// A name without extension gets the extension of the chosen type's first mask (the part
// after "*" up to the first ";"), unless that is ".*" or empty.
std::string CompleteFileName(const std::string& FileName, const std::string& Filter, int32_t FilterIndex);

// ---- TkxCommonDialog ----------------------------------------------------------------

class TkxCommonDialog : public vcl::TComponent {
public:
    explicit TkxCommonDialog(vcl::TComponent* AOwner);

    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value) { FCtl3D = Value; }
    int32_t HelpContext() const { return FHelpContext; }
    void SetHelpContext(int32_t Value) { FHelpContext = Value; }

    // Execute owned by the application window.
    virtual bool Execute();
    virtual bool Execute(win::HWND ParentWnd) = 0;

    vcl::TNotifyEvent OnClose;
    vcl::TNotifyEvent OnShow;

protected:
    // The widget of the window with that handle, else that of the active form.
    static QWidget* ParentWidget(win::HWND ParentWnd);
    void DoShow();
    void DoClose();

private:
    bool FCtl3D = true;
    int32_t FHelpContext = 0;
};

// ---- TkxOpenDialog ------------------------------------------------------------------

// What OnIncludeItem is asked about.
struct TOFNotifyEx {
    std::string FileName;
};

using TCanCloseEvent = std::function<void(vcl::TObject* Sender, bool& CanClose)>;
using TIncludeItemEvent = std::function<void(const TOFNotifyEx& OFNotifyEx, bool& Include)>;

class TkxOpenDialog : public TkxCommonDialog {
public:
    explicit TkxOpenDialog(vcl::TComponent* AOwner);
    ~TkxOpenDialog() override;

    const std::string& DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const std::string& Value) { FDefaultExt = Value; }
    // While the dialog is open the name it shows, else the stored one (completed when the
    // dialog was confirmed); reading never changes it.
    std::string FileName() const;
    void SetFileName(const std::string& Value) { FFileName = Value; }
    const std::string& Filter() const { return FFilter; }
    void SetFilter(const std::string& Value) { FFilter = Value; }
    // 1-based; while the dialog is open the type it shows.
    int32_t FilterIndex() const;
    void SetFilterIndex(int32_t Value) { FFilterIndex = Value; }
    const std::string& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const std::string& Value) { FInitialDir = StoredInitialDir(Value); }
    vcl::TOpenOptions Options() const { return FOptions; }
    void SetOptions(vcl::TOpenOptions Value) { FOptions = Value; }
    vcl::TOpenOptionsEx OptionsEx() const { return FOptionsEx; }
    void SetOptionsEx(vcl::TOpenOptionsEx Value) { FOptionsEx = Value; }
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& Value) { FTitle = Value; }
    vcl::TStrings* Files() const { return FFiles.get(); }
    // The dialog's window while it is open, else none.
    QWidget* Window() const;

    bool Execute(win::HWND ParentWnd) override;
    using TkxCommonDialog::Execute;

    TCanCloseEvent OnCanClose;
    vcl::TNotifyEvent OnFolderChange;
    vcl::TNotifyEvent OnSelectionChange;
    vcl::TNotifyEvent OnTypeChange;
    TIncludeItemEvent OnIncludeItem;

protected:
    // The Vista dialog from Windows 6 on, unless a handler only the classic one raises
    // (OnIncludeItem, OnShow, OnClose) is set; both run the same dialog, the choice
    // decides which events reach the component.
    virtual bool UseVistaDialog() const;
    bool ExecuteClassic(QWidget* Parent);
    virtual bool ExecuteVista(win::HWND ParentWnd);
    // The classic dialog's kind: open (several files with ofAllowMultiSelect).
    virtual vcl::TFileDialogKind ClassicKind() const;
    // Takes over the confirmed names, completing the first.
    void TakeResults(const std::vector<std::string>& Names, int32_t TypeIndex);

private:
    friend class TkxFileDialogWrapper;

    std::string FDefaultExt;
    std::string FFileName;
    std::string FFilter;
    int32_t FFilterIndex = 1;
    std::string FInitialDir;
    vcl::TOpenOptions FOptions{vcl::ofHideReadOnly, vcl::ofEnableSizing};
    vcl::TOpenOptionsEx FOptionsEx;
    std::string FTitle;
    std::unique_ptr<vcl::TStringList> FFiles;
    bool FOpen = false;
};

// ---- TkxFontDialog ------------------------------------------------------------------

// The font's name, size and style; the dialog has no Apply button and no colour choice,
// so OnApply is never raised and the colour stays.
class TkxFontDialog : public TkxCommonDialog {
public:
    explicit TkxFontDialog(vcl::TComponent* AOwner);
    ~TkxFontDialog() override;

    vcl::TFont* Font() const { return FFont.get(); }
    void SetFont(const vcl::TFont* Value) { FFont->Assign(Value); }
    vcl::TFontDialogDevice Device() const { return FDevice; }
    void SetDevice(vcl::TFontDialogDevice Value) { FDevice = Value; }
    int32_t MinFontSize() const { return FMinFontSize; }
    void SetMinFontSize(int32_t Value) { FMinFontSize = Value; }
    int32_t MaxFontSize() const { return FMaxFontSize; }
    void SetMaxFontSize(int32_t Value) { FMaxFontSize = Value; }
    vcl::TFontDialogOptions Options() const { return FOptions; }
    void SetOptions(vcl::TFontDialogOptions Value) { FOptions = Value; }

    bool Execute(win::HWND ParentWnd) override;
    using TkxCommonDialog::Execute;

    std::function<void(vcl::TObject* Sender, win::HWND Wnd)> OnApply;

private:
    std::unique_ptr<vcl::TFont> FFont;
    vcl::TFontDialogDevice FDevice = vcl::fdScreen;
    int32_t FMinFontSize = 0;
    int32_t FMaxFontSize = 0;
    vcl::TFontDialogOptions FOptions{vcl::fdEffects};
};

// ---- Find and replace ---------------------------------------------------------------

// Modeless: Execute opens the window (or brings it to the front) and returns at once; the
// requests arrive in OnFind. The texts have no length limit.
class TkxFindDialog : public TkxCommonDialog {
public:
    explicit TkxFindDialog(vcl::TComponent* AOwner);
    // Closes an open window.
    ~TkxFindDialog() override;

    const std::string& FindText() const { return FFindText; }
    void SetFindText(const std::string& Value) { FFindText = Value; }
    vcl::TFindOptions Options() const { return FOptions; }
    void SetOptions(vcl::TFindOptions Value) { FOptions = Value; }
    // Where the window opens; -1 and -1 let the system place it. A closed window leaves
    // its position here for the next Execute.
    int32_t Left() const { return FPosition.X; }
    void SetLeft(int32_t Value) { FPosition.X = Value; }
    int32_t Top() const { return FPosition.Y; }
    void SetTop(int32_t Value) { FPosition.Y = Value; }
    bool IsOpen() const { return FWindow.IsOpen(); }
    void CloseDialog() { FWindow.Close(); }
    QWidget* Window() const;

    bool Execute(win::HWND ParentWnd) override;
    using TkxCommonDialog::Execute;

    vcl::TNotifyEvent OnFind;

protected:
    virtual bool IsReplace() const { return false; }
    virtual void Request(vcl::TFindOptions Options, const std::string& Find, const std::string& Replace);

    std::string FReplaceText;

private:
    std::string FFindText;
    vcl::TFindOptions FOptions{vcl::frDown};
    vcl::TPoint FPosition{-1, -1};
    vcl::TFindReplaceWindow FWindow;
};

class TkxReplaceDialog : public TkxFindDialog {
public:
    explicit TkxReplaceDialog(vcl::TComponent* AOwner) : TkxFindDialog(AOwner) {}

    const std::string& ReplaceText() const { return FReplaceText; }
    void SetReplaceText(const std::string& Value) { FReplaceText = Value; }

    vcl::TNotifyEvent OnReplace;

protected:
    bool IsReplace() const override { return true; }
    void Request(vcl::TFindOptions Options, const std::string& Find, const std::string& Replace) override;
};

// ---- Vista file dialogs -------------------------------------------------------------

class TkxFileTypeItem : public vcl::TCollectionItem {
public:
    using vcl::TCollectionItem::TCollectionItem;

    const std::string& DisplayNameText() const { return FDisplayName; }
    void SetDisplayName(const std::string& Value) { FDisplayName = Value; }
    const std::string& FileMask() const { return FFileMask; }
    void SetFileMask(const std::string& Value) { FFileMask = Value; }
    std::string DisplayName() const override;
    void Assign(const vcl::TPersistent* Source) override;

private:
    std::string FDisplayName;
    std::string FFileMask;
};

class TkxFileTypeItems : public vcl::TCollection {
public:
    TkxFileTypeItems() : vcl::TCollection(vcl::CollectionItemClass<TkxFileTypeItem>()) {}
    TkxFileTypeItem* Add() { return static_cast<TkxFileTypeItem*>(vcl::TCollection::Add()); }
    TkxFileTypeItem* Items(int32_t Index) const { return static_cast<TkxFileTypeItem*>(vcl::TCollection::Items(Index)); }
};

class TkxFavoriteLinkItem : public vcl::TCollectionItem {
public:
    using vcl::TCollectionItem::TCollectionItem;

    const std::string& Location() const { return FLocation; }
    void SetLocation(const std::string& Value) { FLocation = Value; }
    std::string DisplayName() const override;
    void Assign(const vcl::TPersistent* Source) override;

private:
    std::string FLocation;
};

class TkxFavoriteLinkItems : public vcl::TCollection {
public:
    TkxFavoriteLinkItems() : vcl::TCollection(vcl::CollectionItemClass<TkxFavoriteLinkItem>()) {}
    TkxFavoriteLinkItem* Add() { return static_cast<TkxFavoriteLinkItem*>(vcl::TCollection::Add()); }
    TkxFavoriteLinkItem* Items(int32_t Index) const {
        return static_cast<TkxFavoriteLinkItem*>(vcl::TCollection::Items(Index));
    }
};

using TFileDialogCloseEvent = std::function<void(vcl::TObject* Sender, bool& CanClose)>;
using TFileDialogFolderChangingEvent = std::function<void(vcl::TObject* Sender, bool& CanChange)>;
using TFileDialogShareViolationEvent =
    std::function<void(vcl::TObject* Sender, vcl::TFileDialogShareViolationResponse& Response)>;
using TFileDialogOverwriteEvent =
    std::function<void(vcl::TObject* Sender, vcl::TFileDialogOverwriteResponse& Response)>;

class TkxCustomFileDialog : public vcl::TComponent {
public:
    explicit TkxCustomFileDialog(vcl::TComponent* AOwner);
    ~TkxCustomFileDialog() override;

    // Kept only (a settings key of the last folder at most); an invalid GUID raises the
    // class library's conversion error.
    const std::string& ClientGuid() const { return FClientGuid; }
    void SetClientGuid(const std::string& Value);
    const std::string& DefaultExtension() const { return FDefaultExtension; }
    void SetDefaultExtension(const std::string& Value) { FDefaultExtension = Value; }
    const std::string& DefaultFolder() const { return FDefaultFolder; }
    void SetDefaultFolder(const std::string& Value) { FDefaultFolder = Value; }
    TkxFavoriteLinkItems* FavoriteLinks() const { return FFavoriteLinks.get(); }
    // While the dialog is open the name it shows, else the stored one.
    std::string FileName() const;
    void SetFileName(const std::string& Value) { FFileName = Value; }
    const std::string& FileNameLabel() const { return FFileNameLabel; }
    void SetFileNameLabel(const std::string& Value) { FFileNameLabel = Value; }
    TkxFileTypeItems* FileTypes() const { return FFileTypes.get(); }
    int32_t FileTypeIndex() const { return FFileTypeIndex; }
    void SetFileTypeIndex(int32_t Value) { FFileTypeIndex = Value; }
    const std::string& OkButtonLabel() const { return FOkButtonLabel; }
    void SetOkButtonLabel(const std::string& Value) { FOkButtonLabel = Value; }
    vcl::TFileDialogOptions Options() const { return FOptions; }
    void SetOptions(vcl::TFileDialogOptions Value) { FOptions = Value; }
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& Value) { FTitle = Value; }
    vcl::TStrings* Files() const { return FFiles.get(); }

    // From Windows 6 on only (EAssertionFailed naming kxDialogs below it).
    virtual bool Execute();
    virtual bool Execute(win::HWND ParentWnd);

    vcl::TNotifyEvent OnExecute;
    TFileDialogCloseEvent OnFileOkClick;
    vcl::TNotifyEvent OnFolderChange;
    // Never raised: the dialog tells a folder change only after it happened.
    TFileDialogFolderChangingEvent OnFolderChanging;
    vcl::TNotifyEvent OnSelectionChange;
    // Never raised: the file system has no share violations to report.
    TFileDialogShareViolationEvent OnShareViolation;
    vcl::TNotifyEvent OnTypeChange;

protected:
    virtual vcl::TFileDialogKind CreateFileDialog() const = 0;
    virtual void GetResults(const std::vector<std::string>& Names, int32_t TypeIndex);
    // Whether the confirmed names may close the dialog (OnFileOkClick).
    virtual bool FileOkClick();

    std::string FFileName;

private:
    std::string FClientGuid;
    std::string FDefaultExtension;
    std::string FDefaultFolder;
    std::unique_ptr<TkxFavoriteLinkItems> FFavoriteLinks;
    std::string FFileNameLabel;
    std::unique_ptr<TkxFileTypeItems> FFileTypes;
    int32_t FFileTypeIndex = 1;
    std::string FOkButtonLabel;
    vcl::TFileDialogOptions FOptions;
    std::string FTitle;
    std::unique_ptr<vcl::TStringList> FFiles;
    bool FOpen = false;
};

class TkxCustomFileOpenDialog : public TkxCustomFileDialog {
public:
    using TkxCustomFileDialog::TkxCustomFileDialog;

protected:
    vcl::TFileDialogKind CreateFileDialog() const override;
};

class TkxFileOpenDialog : public TkxCustomFileOpenDialog {
public:
    using TkxCustomFileOpenDialog::TkxCustomFileOpenDialog;
};

class TkxCustomFileSaveDialog : public TkxCustomFileDialog {
public:
    using TkxCustomFileDialog::TkxCustomFileDialog;

    // Asked when the chosen file exists; forRefuse keeps the dialog open.
    TFileDialogOverwriteEvent OnOverwrite;

protected:
    vcl::TFileDialogKind CreateFileDialog() const override { return vcl::fkSave; }
    bool FileOkClick() override;
};

class TkxFileSaveDialog : public TkxCustomFileSaveDialog {
public:
    using TkxCustomFileSaveDialog::TkxCustomFileSaveDialog;
};

// Runs an open dialog through a Vista file dialog: the filter becomes file types, the
// options their file-dialog counterparts, and the dialog's events reach the open
// dialog's handlers with FileName and Files brought up to date first.
class TkxFileDialogWrapper {
public:
    explicit TkxFileDialogWrapper(TkxOpenDialog* OpenDialog);
    virtual ~TkxFileDialogWrapper();

    bool Execute(win::HWND ParentWnd);
    TkxCustomFileDialog* FileDialog() const { return FFileDialog.get(); }

    // The file-dialog options of the open options.
    static vcl::TFileDialogOptions MapOptions(vcl::TOpenOptions Options, vcl::TOpenOptionsEx OptionsEx);

protected:
    virtual std::unique_ptr<TkxCustomFileDialog> CreateFileDialog() = 0;
    void Init();

    TkxOpenDialog* FOpenDialog;
    std::unique_ptr<TkxCustomFileDialog> FFileDialog;
};

class TkxFileOpenDialogWrapper : public TkxFileDialogWrapper {
public:
    explicit TkxFileOpenDialogWrapper(TkxOpenDialog* OpenDialog);

protected:
    std::unique_ptr<TkxCustomFileDialog> CreateFileDialog() override;
};

class TkxFileSaveDialogWrapper : public TkxFileDialogWrapper {
public:
    explicit TkxFileSaveDialogWrapper(TkxOpenDialog* OpenDialog);

protected:
    std::unique_ptr<TkxCustomFileDialog> CreateFileDialog() override;
};

// ---- Message boxes ------------------------------------------------------------------

// The flag word's button sets (bits 0 to 3).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_YESYESALLNONOALL = 0x6;
constexpr uint32_t MB_YESNONOALL = 0x7;
constexpr uint32_t MB_YESYESALLNOALL = 0x8;
constexpr uint32_t MB_YESYESALLNO = 0x9;
constexpr uint32_t MB_YESYESALLNONOALLCANCEL = 0xA;
constexpr uint32_t MB_YESNONOALLCANCEL = 0xB;
constexpr uint32_t MB_YESYESALLNOALLCANCEL = 0xC;
constexpr uint32_t MB_YESYESALLNOCANCEL = 0xD;
constexpr uint32_t MB_CANCELONLY = 0xE;
constexpr uint32_t MB_NOBUTTONS = 0xF;
// Icon kinds (bits 4 to 7); MB_ICONERROR comes with the runtime's message hook.
constexpr uint32_t MB_ICONMASK = 0xF0;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_ICONAPP = 0x50;
constexpr uint32_t MB_ICONDEBUG = 0x60;
constexpr uint32_t MB_ICONWINLOGO = 0x80;
constexpr uint32_t MB_ICONSMILE = 0x90;
constexpr uint32_t MB_ICONNEWMAIL = 0xA0;
constexpr uint32_t MB_ICONSTCLAUS = 0xB0;
constexpr uint32_t MB_ICONCHRISTMAS = 0xC0;
constexpr uint32_t MB_ICONPASSWORD = 0xD0;
constexpr uint32_t MB_ICONPASSERROR = 0xE0;
constexpr uint32_t MB_ICONBIRTHDAY = 0xF0;
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_DEFBUTTON4 = 0x300;
constexpr uint32_t MB_DEFBUTTON5 = 0x400;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_NOFOCUS = 0x8000;
constexpr uint32_t MB_ALERTMSG = 0x00100000;
constexpr uint32_t MB_FLATMSG = 0x01000000;
constexpr uint32_t MB_DESKTOPMSG = 0x02000000;
constexpr uint32_t MB_HTMLMSG = 0x04000000;
constexpr uint32_t MB_TABCOLUMNS = 0x08000000;
constexpr uint32_t MB_INPUTQRY_SAVEINPUT = 0x10000000;
constexpr uint32_t MB_NEVERSHOWAGAIN = 0xF0000000;

// Modal results beside the class library's: 9 help without help context, 10 Yes to all,
// 11 No to all.
constexpr int32_t mrMsgHelp = 9;
constexpr int32_t mrMsgYesToAll = 10;
constexpr int32_t mrMsgNoToAll = 11;

// One button of a button set: component name, caption, result and marks.
struct TkxMsgButton {
    const char* Name;
    const vcl::TResStringRec* Caption;
    int32_t CaptionId;
    int32_t Result;
    bool Default;
    bool Cancel;
};
// The buttons of the flag word's set, left to right (the help button not among them).
const std::vector<TkxMsgButton>& MsgBoxButtons(uint32_t Flags);
// Whether the flag word asks for a help button (bits 12 to 15 exactly MB_HELP).
bool MsgBoxHasHelp(uint32_t Flags);
// The button that Escape presses: the set's explicit Cancel button when it has one, else
// its first Cancel-marked button; -1 for a set without buttons.
int32_t MsgBoxEscapeIndex(uint32_t Flags);
// The buttons (help included) in tab order: the one chosen by the default-button bits
// first, then those right of it, then those left of it; a choice the row does not have
// leaves the plain order.
std::vector<int32_t> MsgBoxTabOrder(uint32_t Flags);

uint32_t GetMBIconType(uint32_t Flags);
// The sound of the icon kind (fallback beep on); kinds without one beep MB_OK.
void MsgBeep(uint32_t Flags);
// The flag word of the class library's dialog type and buttons.
uint32_t _GetMsgBoxType(vcl::TMsgDlgType DlgType, vcl::TMsgDlgButtons Buttons);

// The colours of a desktop note: its frame and, when Gradient, the background from Top
// to Bottom; by MB_ALERTMSG, else the scheme.
struct TkxNoteColors {
    vcl::TColor Frame;
    bool Gradient;
    vcl::TColor Top;
    vcl::TColor Bottom;
};
TkxNoteColors DesktopNoteColors(uint32_t Flags, uint8_t Scheme);

class TkxCheckBox;
class TkxDialogExpandButton;
class TkxScrollBox;
class TkxSizer;
class TkxLabel;
class TkxHtmlLabel;
class TkxButton;

// The box behind every message: built in code and sized around its texts.
class TfrmMsgBox : public vcl::TForm {
public:
    TfrmMsgBox(win::HWND Owner, const std::string& Caption, const std::string& Headline, const std::string& Text,
               const std::string& Details, uint32_t Flags, int32_t X, int32_t Y, int32_t HelpContext,
               int32_t DisplayTime);
    ~TfrmMsgBox() override;

    // The modal result; with Fade the box fades to 50 of 255 after 20 s without mouse
    // movement over it and comes back at the next movement (for 5 s, then again).
    int32_t Execute(bool Fade);
    virtual void SetMouseMoveHandler(vcl::TMouseMoveEvent Handler);

    bool IsFlatMsg() const { return FFlat; }
    bool IsDesktopMsg() const { return FDesktop; }
    bool IsChristmasMsg() const { return FChristmas; }
    bool IsVistaMsg() const { return FVista; }
    bool IsThemedMsg() const { return FScheme == 4 || FScheme == 5; }
    uint8_t Scheme() const { return FScheme; }
    win::HWND OwnerWindow() const { return FOwnerWnd; }
    int32_t ButtonBandHeight() const { return FBandHeight; }

    // The buttons in creation order (the help button last).
    const std::vector<TkxButton*>& Buttons() const { return FButtons; }
    TkxCheckBox* NeverShowAgain() const { return FNeverShowAgain; }
    TkxDialogExpandButton* ExpandButton() const { return FExpandButton; }
    vcl::TImage* Picture() const { return FPicture; }
    bool DetailsShown() const;
    void ShowDetails(bool Show);

    // The box's text (columns aligned, details after it) and the whole report.
    std::string TextCopy() const;
    std::string ReportCopy() const;
    // Put them on the clipboard; the package's text 64984 is raised when it cannot open.
    void CopyText();
    void CopyReport();

    vcl::TColor FrameColor() const { return FFrameColor; }
    TkxLabel* TitleLabel() const { return FTitleLabel; }
    vcl::TShape* FrameShape() const { return FFrameShape; }
    vcl::TShape* SeparatorShape() const { return FSeparator; }
    // A desktop note's fade-out runs: the close waits for its end.
    bool Closing() const { return FClosing; }
    // Present when the text is larger than the work area.
    TkxScrollBox* ScrollBox() const { return FScrollBox; }
    TkxSizer* Sizer() const { return FSizer; }

    // A desktop note's close waits for its fade-out.
    bool CloseQuery() override;

protected:
    void CreateParams(vcl::TCreateParams& Params) override;
    void CreateWnd() override;
    void DoShow() override;
    void KeyDown(uint16_t& Key, vcl::TShiftState Shift) override;

private:
    void BuildFlatLook(int32_t& Y);
    void BuildScrollBox(int32_t X, int32_t Y, int32_t& W, int32_t& H, const vcl::TRect& Rect);
    void FlatActivated(bool Active);
    void RelayFlatTitle();
    void BuildPicture(int32_t& X, int32_t& Y, int32_t& W, int32_t& H);
    TkxLabel* NewLabel(const std::string& Text, int32_t X, int32_t Y, bool Bold);
    void BuildButtons(int32_t BY, int32_t& W, int32_t& H);
    void PaintBox(vcl::TObject* Sender);
    void HelpClick(vcl::TObject* Sender);
    // The desktop note's cycle: fade in, the display time (without buttons), fade out.
    void FadeInStep(bool& Done);
    void DisplayTimeOver();
    void FadeOutStep(bool& Done);
    void StartFadeOut();
    void FadeOutTick();
    void ArmIdleFade(uint32_t Delay);
    void IdleMoved();

    win::HWND FOwnerWnd;
    uint32_t FFlags;
    std::string FHeadline;
    bool FFlat = false;
    bool FDesktop = false;
    bool FChristmas = false;
    bool FVista = false;
    uint8_t FScheme = 0;
    int32_t FBandHeight = 0;
    int32_t FDisplayTime = 0;
    vcl::TImage* FPicture = nullptr;
    std::unique_ptr<TJPGImage> FBanner;
    TkxLabel* FHeadlineLabel = nullptr;
    vcl::TControl* FTextLabel = nullptr;
    vcl::TControl* FColumnLabel = nullptr;
    std::string FColumn0;
    std::string FColumn1;
    std::string FText;
    TkxHtmlLabel* FDetailsLabel = nullptr;
    std::string FDetails;
    TkxCheckBox* FNeverShowAgain = nullptr;
    TkxDialogExpandButton* FExpandButton = nullptr;
    std::vector<TkxButton*> FButtons;
    uint32_t FIdleArming = 0;
    vcl::TColor FFrameColor = vcl::clBlack;
    TkxNoteColors FNoteColors{};
    TkxLabel* FTitleLabel = nullptr;
    vcl::TShape* FFrameShape = nullptr;
    vcl::TShape* FSeparator = nullptr;
    vcl::TApplicationEvents* FAppEvents = nullptr;
    TkxScrollBox* FScrollBox = nullptr;
    TkxSizer* FSizer = nullptr;
    // The 30 ms fade-out of closing; FCloseResult is the result the close completes with.
    vcl::TTimer* FFadeOutTimer = nullptr;
    bool FClosing = false;
    bool FCloseAllowed = false;
    bool FClosed = false;
    vcl::TModalResult FCloseResult = vcl::mrNone;
    int32_t FMinWidth = 0;
};

// The message-box family; results negated when the never-show box was ticked.
int32_t MsgBoxEx(win::HWND Owner, const std::string& Caption, const std::string& Headline, const std::string& Text,
                 const std::string& Details, uint32_t Flags, vcl::TPoint Position, int32_t HelpContext);
int32_t MsgBox(const std::string& Text);
int32_t MsgBox(const std::string& Text, uint32_t Flags, int32_t HelpContext = 0);
int32_t MsgBox(std::string_view Format, std::initializer_list<vcl::TVarRec> Args, uint32_t Flags);
void MsgError(const std::string& Text);
void MsgError(const std::string& Headline, const std::string& Text, const std::string& Details);
void MsgError(std::string_view Format, std::initializer_list<vcl::TVarRec> Args);
void MsgWarn(const std::string& Text);
void MsgWarn(const std::string& Headline, const std::string& Text);
void MsgWarn(std::string_view Format, std::initializer_list<vcl::TVarRec> Args);
int32_t MessageDlg(const std::string& Msg, vcl::TMsgDlgType DlgType, vcl::TMsgDlgButtons Buttons, int32_t HelpContext);
void ShowMessage(const std::string& Msg);

// For callers that may ask once per timer tick: a second box is not opened while one of
// the same guard is open. Ask answers the box's result, or NotAsked while one is open.
class TkxMsgBoxGuard {
public:
    static constexpr int32_t NotAsked = 0;
    int32_t Ask(const std::function<int32_t()>& ShowBox);
    bool Open() const { return FOpen; }

private:
    bool FOpen = false;
};

// Unit start: the runtime's message boxes become this unit's box.
void kxDialogsInitialization();

// ---- Shared by the dialog forms -----------------------------------------------------

// The picture of the flag word's icon kind as the image imgMsg at (10, 10) on the form,
// or nullptr for a kind without one (the Christmas banner is no icon: the box paints it).
vcl::TImage* CreateMBXImage(vcl::TCustomForm* Form, uint32_t Flags);
// A word-wrapped transparent label without accelerator characters at (X, Y), sized to
// its text within half the screen width; Headline gives the headline's look (bold, or
// large and blue when Themed).
TkxLabel* CreateMBXLabel(vcl::TCustomForm* Form, const std::string& Text, int32_t X, int32_t Y, bool Headline,
                         bool Themed);
// Lets the user drag the form by the control: a left press starts moving the window.
void DragFormBy(vcl::TControl* Control);
// Greys the Close item of the form's system menu (the window manager's close is ignored).
void GreySystemClose(vcl::TCustomForm* Form);

// ---- TkxInputDialog -----------------------------------------------------------------

// The save box of the input dialog as the flags' top nibble decides it.
struct TInputQryTypeResult {
    bool Show = false;
    std::string Caption;
    bool Checked = false;
};
// Top nibble 1 shows the box ticked, 2 unticked, any other hides it; the caption speaks of
// a password when bit 0 (password entry) is set.
TInputQryTypeResult MB_INPUTQRY_SAVEINPUT_OF(uint32_t Flags);

class TkxFrameShape;
class TkxSizer;
class TkxCommandButton;

// One line of text (a password with flag bit 0) and, by the top nibble, a save box. The
// dialog can only grow sideways.
class TkxInputDialog : public vcl::TForm {
public:
    // X and Y both negative centre it on the screen, else it stands at (max(X, 0), max(Y, 0)).
    TkxInputDialog(win::HWND OwnerWindow, const std::string& Caption, const std::string& Prompt, uint32_t Flags,
                   int32_t X, int32_t Y);
    ~TkxInputDialog() override;

    // Modal; true when the dialog closed with result 1.
    virtual bool Execute();

    win::HWND OwnerWindow() const { return FOwnerWnd; }
    uint8_t Scheme() const { return FScheme; }
    bool IsThemed() const { return FScheme == 4 || FScheme == 5; }
    int32_t ButtonBandHeight() const { return FBandHeight; }

    // The form's controls, also found by these component names.
    vcl::TImage* imgMsg = nullptr;
    TkxLabel* lblMsgText = nullptr;
    TkxFrameShape* shpInput = nullptr;
    vcl::TEdit* edtInput = nullptr;
    TkxCheckBox* cbxSaveInput = nullptr;
    TkxButton* btnOK = nullptr;
    TkxButton* btnCancel = nullptr;
    TkxSizer* Sizer = nullptr;

protected:
    void CreateParams(vcl::TCreateParams& Params) override;
    void CreateWnd() override;

private:
    void PaintBand(vcl::TObject* Sender);

    win::HWND FOwnerWnd;
    uint8_t FScheme = 0;
    int32_t FBandHeight = 0;
};

// ---- TkxCommandDialog ---------------------------------------------------------------

// A stack of command links (each "title|note"); the chosen one closes the dialog with
// 240 + its index, the cancel button (button set 14) and Escape with 2.
class TkxCommandDialog : public vcl::TForm {
public:
    // The form without content: the package's font, dialog border, screen-centred.
    TkxCommandDialog(vcl::TComponent* AOwner, int32_t Dummy);
    // Reserved has no effect. A DefaultIndex outside the commands focuses the first.
    TkxCommandDialog(int32_t Reserved, const std::string& Caption, const std::string& Headline,
                     const std::string& Text, const std::vector<std::string>& Buttons, int32_t DefaultIndex,
                     uint32_t Flags);
    ~TkxCommandDialog() override;

    bool IsThemed() const { return FScheme == 4 || FScheme == 5; }
    int32_t ButtonBandHeight() const { return FBandHeight; }
    const std::vector<TkxCommandButton*>& CommandButtons() const { return FCommandButtons; }

    vcl::TImage* imgMsg = nullptr;
    TkxLabel* lblHeadline = nullptr;
    // A TkxHtmlLabel with MB_HTMLMSG, else a TkxLabel.
    vcl::TControl* lblText = nullptr;
    TkxButton* btnCancel = nullptr;
    TkxCheckBox* cbxNeverShowAgain = nullptr;

protected:
    void CreateWnd() override;
    void KeyDown(uint16_t& Key, vcl::TShiftState Shift) override;

private:
    void PaintBand(vcl::TObject* Sender);

    uint8_t FScheme = 0;
    int32_t FBandHeight = 0;
    std::vector<TkxCommandButton*> FCommandButtons;
};

// Shows a command dialog and frees it: 240 + the chosen command's index, or 2; negated
// when the flags are MB_NEVERSHOWAGAIN or above and the never-show box is ticked.
// Reserved has no effect.
int32_t CmdDlgEx(int32_t Reserved, const std::string& Caption, const std::string& Headline, const std::string& Text,
                 const std::vector<std::string>& Buttons, int32_t DefaultIndex, uint32_t Flags);
// With the application title as caption and the first command focused.
int32_t CmdDlg(const std::string& Headline, const std::string& Text, const std::vector<std::string>& Buttons,
               uint32_t Flags);

// ---- TkxSaveDialog ------------------------------------------------------------------

// The open dialog's machinery with the save dialog: classic, or handed over to the newer
// dialog (TkxFileSaveDialogWrapper) as opening is.
class TkxSaveDialog : public TkxOpenDialog {
public:
    using TkxOpenDialog::TkxOpenDialog;

protected:
    bool ExecuteVista(win::HWND ParentWnd) override;
    vcl::TFileDialogKind ClassicKind() const override { return vcl::fkSave; }
};
