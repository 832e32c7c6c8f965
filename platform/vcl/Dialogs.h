// The class library's dialogs unit: the dialog types of message dialogs, open and file
// dialogs, the font dialog and the find and replace dialogs, and their one back end on
// Qt: Qt's own (non-native) file dialog with callbacks for a veto, folder, selection and
// type changes and an item filter, a font dialog on QFontDialog, and small modeless find
// and replace windows. The same Qt dialogs run in programs and in tests; a test answers
// them through the dialog responder.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Types.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace vcl {

// ---- Types --------------------------------------------------------------------------

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

enum TOpenOption : uint8_t {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing,
    ofDontAddToRecent,
    ofForceShowHidden
};
using TOpenOptions = TSet<TOpenOption>;

enum TOpenOptionEx : uint8_t { ofExNoPlacesBar };
using TOpenOptionsEx = TSet<TOpenOptionEx>;

enum TFileDialogOption : uint8_t {
    fdoOverWritePrompt,
    fdoStrictFileTypes,
    fdoNoChangeDir,
    fdoPickFolders,
    fdoForceFileSystem,
    fdoAllNonStorageItems,
    fdoNoValidate,
    fdoAllowMultiSelect,
    fdoPathMustExist,
    fdoFileMustExist,
    fdoCreatePrompt,
    fdoShareAware,
    fdoNoReadOnlyReturn,
    fdoNoTestFileCreate,
    fdoHideMRUPlaces,
    fdoHidePinnedPlaces,
    fdoNoDereferenceLinks,
    fdoDontAddToRecent,
    fdoForceShowHidden,
    fdoDefaultNoMiniMode,
    fdoForcePreviewPaneOn
};
using TFileDialogOptions = TSet<TFileDialogOption>;

enum TFileDialogOverwriteResponse : uint8_t { forDefault, forAccept, forRefuse };
enum TFileDialogShareViolationResponse : uint8_t { fsrDefault, fsrAccept, fsrRefuse };

enum TFontDialogDevice : uint8_t { fdScreen, fdPrinter, fdBoth };
enum TFontDialogOption : uint8_t {
    fdAnsiOnly,
    fdTrueTypeOnly,
    fdEffects,
    fdFixedPitchOnly,
    fdForceFontExist,
    fdNoFaceSel,
    fdNoOEMFonts,
    fdNoSimulations,
    fdNoSizeSel,
    fdNoStyleSel,
    fdNoVectorFonts,
    fdShowHelp,
    fdWysiwyg,
    fdLimitSize,
    fdScalableOnly,
    fdApplyButton
};
using TFontDialogOptions = TSet<TFontDialogOption>;

enum TFindOption : uint8_t {
    frDown,
    frFindNext,
    frHideMatchCase,
    frHideWholeWord,
    frHideUpDown,
    frMatchCase,
    frDisableMatchCase,
    frDisableUpDown,
    frDisableWholeWord,
    frReplace,
    frReplaceAll,
    frWholeWord,
    frShowHelp
};
using TFindOptions = TSet<TFindOption>;

// ---- Answers in place of a user ----------------------------------------------------

// Runs when one of this unit's dialogs has opened (modal or not), in place of a user; a
// modal dialog the responder leaves open is cancelled, so that no test waits forever.
using TDialogResponder = std::function<void(QDialog* Dialog)>;
void SetDialogResponder(TDialogResponder Responder);

// ---- File dialog ---------------------------------------------------------------------

// One entry of the type list: its name and its masks ("*.txt;*.log").
struct TFileDialogType {
    std::string Name;
    std::string Masks;
};

enum TFileDialogKind : uint8_t { fkOpen, fkOpenMultiple, fkSave };

// What a file dialog shows and whom it tells. Texts and paths are Windows-1252; paths are
// native (a drive path of a setting is mapped). Every callback runs on the user-interface
// thread; an exception in one goes to the application's exception handler.
struct TFileDialogRequest {
    TFileDialogKind Kind = fkOpen;
    QWidget* Parent = nullptr;
    std::string Title;
    std::string Directory;
    std::string FileName;
    // Added to a typed name without extension.
    std::string DefaultSuffix;
    std::string OkLabel;
    std::string FileNameLabel;
    std::vector<TFileDialogType> Types;
    // 1-based; outside the list the first type.
    int32_t TypeIndex = 1;
    // fkOpen: only a file that exists can be chosen.
    bool FileMustExist = true;
    bool OverwritePrompt = false;
    bool ShowHidden = false;
    // Folders shown in the side bar.
    std::vector<std::string> Places;

    // Asked when the user confirms, with the chosen files: false keeps the dialog open.
    std::function<bool(const std::vector<std::string>& Files, int32_t TypeIndex)> CanClose;
    std::function<void(const std::string& Folder)> FolderChanged;
    std::function<void(const std::string& Current)> SelectionChanged;
    std::function<void(int32_t TypeIndex)> TypeChanged;
    // Whether an item of a folder is listed.
    std::function<bool(const std::string& Path)> IncludeItem;
};

struct TFileDialogResult {
    bool Accepted = false;
    std::vector<std::string> Files;
    int32_t TypeIndex = 1;
};

// Shows the dialog modally (the other windows disabled, the focus given back after).
TFileDialogResult RunFileDialog(const TFileDialogRequest& Request);

// The file dialog that runs now (nullptr when none): its window, its folder, the names it
// shows and the type chosen in it.
QDialog* RunningFileDialog();
std::vector<std::string> RunningFileDialogFiles();
int32_t RunningFileDialogTypeIndex();

// ---- Font dialog ---------------------------------------------------------------------

// Lets the user choose name, size and style of Font; true on OK. MinSize and MaxSize
// bound the size when both are above 0 and MaxSize is not below MinSize.
bool RunFontDialog(QWidget* Parent, TFont* Font, TFontDialogOptions Options, int32_t MinSize, int32_t MaxSize);

// ---- Find and replace ----------------------------------------------------------------

// The modeless find window (or, with Replace, the replace window). A request carries the
// options with frFindNext, frReplace or frReplaceAll for the button pressed; texts have
// no length limit.
class TFindReplaceWindow {
public:
    using TRequest = std::function<void(TFindOptions Options, const std::string& FindText,
                                        const std::string& ReplaceText)>;

    TFindReplaceWindow();
    ~TFindReplaceWindow();
    TFindReplaceWindow(const TFindReplaceWindow&) = delete;
    TFindReplaceWindow& operator=(const TFindReplaceWindow&) = delete;

    // Opens the window (or brings it to the front) at Position unless both coordinates
    // are -1; false when it could not be made.
    bool Show(QWidget* Parent, bool Replace, const std::string& FindText, const std::string& ReplaceText,
              TFindOptions Options, TPoint Position);
    bool IsOpen() const;
    void Close();
    QDialog* Window() const;

    TRequest OnRequest;
    // The window closed (by the user or by Close); Position is where it stood.
    std::function<void(TPoint Position)> OnClosed;

private:
    class TWindow;
    QPointer<QDialog> FWindow;
};

// The dialogs' texts of this unit.
extern const TResStringRec SFindTitle;
extern const TResStringRec SReplaceTitle;

// ---- The class library's file dialogs ---------------------------------------------------

// The root of the dialog components.
class TCommonDialog : public TComponent {
public:
    explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
    // Shows the dialog modally over the active form; true on OK.
    virtual bool Execute() = 0;
    int32_t HelpContext() const { return FHelpContext; }
    void SetHelpContext(int32_t Value) { FHelpContext = Value; }

private:
    int32_t FHelpContext = 0;
};

// The open dialog on this unit's file dialog. Filter is "name|masks|name|masks...";
// FilterIndex is 1-based. DefaultExt (without the dot) is added to a name typed without
// extension.
class TOpenDialog : public TCommonDialog {
public:
    explicit TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

    bool Execute() override;

    const std::string& DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const std::string& Value) { FDefaultExt = Value; }
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value) { FFileName = Value; }
    const std::string& Filter() const { return FFilter; }
    void SetFilter(const std::string& Value) { FFilter = Value; }
    int32_t FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int32_t Value) { FFilterIndex = Value; }
    const std::string& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
    TOpenOptions Options() const { return FOptions; }
    void SetOptions(TOpenOptions Value) { FOptions = Value; }
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& Value) { FTitle = Value; }

protected:
    virtual TFileDialogKind Kind() const;

private:
    std::string FDefaultExt;
    std::string FFileName;
    std::string FFilter;
    int32_t FFilterIndex = 1;
    std::string FInitialDir;
    TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
    std::string FTitle;
};

// The save dialog: ofOverwritePrompt asks before an existing file is chosen.
class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

protected:
    TFileDialogKind Kind() const override { return fkSave; }
};

// The entries of a filter text ("name|masks|name|masks..."; a name without masks gets "").
std::vector<TFileDialogType> FileDialogTypes(const std::string& Filter);

} // namespace vcl
