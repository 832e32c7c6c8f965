// The package's dialogs: the common dialogs (open, font, find and replace) on one base
// class and the Vista-style file dialogs, all on the class library's one back end (Qt's
// own file dialog, QFontDialog and small find and replace windows).
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/Windows.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

// ---- Helpers of the open dialog -----------------------------------------------------

// The initial folder as stored: a trailing path delimiter is dropped unless it is the
// whole root ("/") or follows a drive colon ("C:\").
std::string StoredInitialDir(const std::string& Dir);
// The filter "name|mask|name|mask..." as its types (a name without mask gets "").
std::vector<vcl::TFileDialogType> ParseFileFilter(const std::string& Filter);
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
    bool ExecuteVista(win::HWND ParentWnd);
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
