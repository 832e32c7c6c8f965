/*
 * Runs the open, save, font, find and replace dialogs on top of the platform's dialog functions.
 * An open dialog takes one of two routes: the classic one fills a request itself, the other has a
 * wrapper copy the settings into a custom file dialog, run it and bring the results back. Both end
 * in RunFileDialog and, once accepted, in TakeResults. While FOpen is set, the getters ask the
 * running dialog instead of the stored fields, so the flag must be cleared on exceptions too. The
 * find dialog works through callbacks from its window, which may still be open at the next
 * Execute.
 */
#include "controls/kxDialogs.h"

#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxSysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/win/File.h"
#include "platform/win/SysInfo.h"

#include <QDialog>
#include <QWidget>

#include <cctype>

using namespace vcl;

// ---- Helpers of the open dialog -----------------------------------------------------

namespace {

bool IsDelimiter(char C) {
    return C == '\\' || C == '/';
}

// True for a leading delimiter, which covers network paths, or for a letter, a colon and a
// delimiter: "C:\a" is absolute, "C:a" is not. The cast is needed because isalpha is undefined for
// negative char values.
bool IsAbsoluteName(const std::string& Name) {
    if (!Name.empty() && IsDelimiter(Name[0]))
        return true;
    return Name.size() >= 3 && std::isalpha(static_cast<unsigned char>(Name[0])) && Name[1] == ':' &&
           IsDelimiter(Name[2]);
}

// A delimiter of the folder's own kind (a drive path keeps its backslashes).
char DelimiterOf(const std::string& Folder) {
    // A backslash is chosen when the folder has backslashes and no slash. "C:\Data" gives a
    // backslash; "/home/x", a mixed path and a bare "C:" give a slash.
    return Folder.find('\\') != std::string::npos && Folder.find('/') == std::string::npos ? '\\' : '/';
}

} // namespace

// Drops one trailing delimiter, so "C:\Data\" becomes "C:\Data". A lone "\" and a drive root such
// as "C:\" keep theirs, since "C:" would mean the current folder of that drive.
std::string StoredInitialDir(const std::string& Dir) {
    if (Dir.size() <= 1 || !IsDelimiter(Dir.back()))
        return Dir;
    if (Dir.size() >= 2 && Dir[Dir.size() - 2] == ':')
        return Dir;
    return Dir.substr(0, Dir.size() - 1);
}

// Names that are already absolute pass unchanged, as do all names when the folder is empty; that
// test also makes the back() below valid. "C:\Data" and "a.txt" give "C:\Data\a.txt", and the
// order of the names is kept.
std::vector<std::string> JoinSelectedNames(const std::string& Folder, const std::vector<std::string>& Names) {
    std::vector<std::string> files;
    for (const std::string& name : Names) {
        if (IsAbsoluteName(name) || Folder.empty()) {
            files.push_back(name);
            continue;
        }
        std::string path = Folder;
        if (!IsDelimiter(path.back()))
            path += DelimiterOf(Folder);
        files.push_back(path + name);
    }
    return files;
}

// Adds the extension of the selected filter to a name that has none. The name comes back unchanged
// when it is empty, when the index fits no filter, or when the first mask with a star names no
// definite extension.
std::string CompleteFileName(const std::string& FileName, const std::string& Filter, int32_t FilterIndex) {
    if (FileName.empty() || !ExtractFileExt(FileName, ':', '/').empty())
        return FileName;
    const std::vector<TFileDialogType> types = vcl::FileDialogTypes(Filter);
    // The index counts from 1, so 0 and values beyond the list select nothing.
    if (FilterIndex < 1 || size_t(FilterIndex) > types.size())
        return FileName;
    const std::string& masks = types[FilterIndex - 1].Masks;
    const size_t star = masks.find('*');
    if (star == std::string::npos)
        return FileName;
    const size_t end = masks.find(';', star);
    // Takes what stands between the first star and the next semicolon. For "*.txt;*.doc" the star
    // is at 0 and the semicolon at 5, so four characters from position 1 give ".txt". The mask
    // "*.*" gives ".*", which is rejected below.
    const std::string extension = masks.substr(star + 1, end == std::string::npos ? std::string::npos : end - star - 1);
    if (extension.empty() || extension == ".*")
        return FileName;
    return FileName + extension;
}

// ---- TkxCommonDialog ----------------------------------------------------------------

TkxCommonDialog::TkxCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}

// Without an Application the handle is 0, which matches no form in the searches below.
bool TkxCommonDialog::Execute() {
    return Execute(Application != nullptr ? Application->Handle() : 0);
}

// Finds the widget of the form that owns the handle. An unknown or zero handle falls back to the
// active form, and the result is null when that has no window either.
QWidget* TkxCommonDialog::ParentWidget(win::HWND ParentWnd) {
    if (Screen == nullptr)
        return nullptr;
    if (ParentWnd != 0)
        for (int32_t i = 0; i < Screen->CustomFormCount(); ++i) {
            TCustomForm* form = Screen->CustomForms(i);
            // HandleAllocated comes first because in the VCL reading Handle creates a missing
            // window.
            if (form->HandleAllocated() && form->Handle() == ParentWnd)
                return form->Widget();
        }
    TCustomForm* active = Screen->ActiveCustomForm();
    return active != nullptr && active->HandleAllocated() ? active->Widget() : nullptr;
}

void TkxCommonDialog::DoShow() {
    if (OnShow)
        OnShow(this);
}

void TkxCommonDialog::DoClose() {
    if (OnClose)
        OnClose(this);
}

// ---- TkxOpenDialog ------------------------------------------------------------------

TkxOpenDialog::TkxOpenDialog(TComponent* AOwner)
    : TkxCommonDialog(AOwner), FFiles(std::make_unique<TStringList>()) {}

TkxOpenDialog::~TkxOpenDialog() = default;

// During a run the first selected file counts. With nothing selected yet, the stored name is
// returned, just as it is outside a run.
std::string TkxOpenDialog::FileName() const {
    if (FOpen) {
        const std::vector<std::string> files = RunningFileDialogFiles();
        if (!files.empty())
            return files.front();
    }
    return FFileName;
}

int32_t TkxOpenDialog::FilterIndex() const {
    return FOpen ? RunningFileDialogTypeIndex() : FFilterIndex;
}

QWidget* TkxOpenDialog::Window() const {
    return FOpen ? RunningFileDialog() : nullptr;
}

// Major version 6 is Windows Vista. The wrapper passes on neither OnIncludeItem nor OnClose nor
// OnShow, so a handler for any of them forces the classic route.
bool TkxOpenDialog::UseVistaDialog() const {
    return win::CurrentWindowsRelease().Major >= 6 && !OnIncludeItem && !OnClose && !OnShow;
}

bool TkxOpenDialog::Execute(win::HWND ParentWnd) {
    if (UseVistaDialog())
        return ExecuteVista(ParentWnd);
    return ExecuteClassic(ParentWidget(ParentWnd));
}

// Common end of both routes. The type index must be stored before the completion, which picks the
// extension by it. FFiles receives the names as delivered, and an empty list leaves FFileName as
// it was.
void TkxOpenDialog::TakeResults(const std::vector<std::string>& Names, int32_t TypeIndex) {
    FFilterIndex = TypeIndex;
    FFiles->Clear();
    for (const std::string& name : Names)
        FFiles->Add(name);
    // The completion is done here, once: every later read gives the same name.
    if (!Names.empty())
        FFileName = CompleteFileName(Names.front(), FFilter, FFilterIndex);
}

// The callbacks hold this object and a local variable by reference, so the request must not
// outlive this call.
bool TkxOpenDialog::ExecuteClassic(QWidget* Parent) {
    TFileDialogRequest request;
    request.Kind = ClassicKind();
    request.Parent = Parent;
    request.Title = FTitle;
    request.Directory = FInitialDir;
    request.FileName = FFileName;
    request.DefaultSuffix = FDefaultExt;
    request.Types = vcl::FileDialogTypes(FFilter);
    request.TypeIndex = FFilterIndex;
    request.FileMustExist = FOptions.Contains(ofFileMustExist);
    request.OverwritePrompt = FOptions.Contains(ofOverwritePrompt);
    request.ShowHidden = FOptions.Contains(ofForceShowHidden);
    // Holds the last type reported. Starting at 2, a report of 2 is swallowed, 3 raises
    // OnTypeChange, and a second 3 is swallowed again.
    int32_t lastType = FFilterIndex;
    request.CanClose = [this](const std::vector<std::string>&, int32_t) {
        bool canClose = true;
        if (OnCanClose)
            OnCanClose(this, canClose);
        return canClose;
    };
    request.FolderChanged = [this](const std::string&) {
        if (OnFolderChange)
            OnFolderChange(this);
    };
    request.SelectionChanged = [this](const std::string&) {
        if (OnSelectionChange)
            OnSelectionChange(this);
    };
    // Only a real change of the type is told.
    request.TypeChanged = [this, &lastType](int32_t TypeIndex) {
        if (TypeIndex == lastType)
            return;
        lastType = TypeIndex;
        if (OnTypeChange)
            OnTypeChange(this);
    };
    // The filter is set just when there is a handler; otherwise the request's callback stays as it
    // was constructed. An item is included unless the handler says otherwise.
    if (OnIncludeItem)
        request.IncludeItem = [this](const std::string& Path) {
            bool include = true;
            OnIncludeItem(TOFNotifyEx{Path}, include);
            return include;
        };

    // Set before DoShow, so an OnShow handler already reads through the running dialog.
    FOpen = true;
    TFileDialogResult result;
    try {
        DoShow();
        result = RunFileDialog(request);
    } catch (...) {
        FOpen = false;
        throw;
    }
    FOpen = false;
    // OnClose comes before the results are taken: its handler still reads the name and type index
    // from before the run. An exception from the run skips it.
    DoClose();
    if (result.Accepted)
        TakeResults(result.Files, result.TypeIndex);
    return result.Accepted;
}

TFileDialogKind TkxOpenDialog::ClassicKind() const {
    return FOptions.Contains(ofAllowMultiSelect) ? fkOpenMultiple : fkOpen;
}

// The wrapper lives for one run, so the settings are copied afresh at each Execute.
bool TkxOpenDialog::ExecuteVista(win::HWND ParentWnd) {
    TkxFileOpenDialogWrapper wrapper(this);
    return wrapper.Execute(ParentWnd);
}

// ---- TkxFontDialog ------------------------------------------------------------------

TkxFontDialog::TkxFontDialog(TComponent* AOwner) : TkxCommonDialog(AOwner), FFont(std::make_unique<TFont>()) {}

TkxFontDialog::~TkxFontDialog() = default;

bool TkxFontDialog::Execute(win::HWND ParentWnd) {
    // The limits count when the option is set and the range is not reversed: 8 to 72 is passed on
    // as it is, while 20 to 10 is passed as 0 and 0.
    const bool limit = FOptions.Contains(fdLimitSize) && FMaxFontSize >= FMinFontSize;
    DoShow();
    const bool result = RunFontDialog(ParentWidget(ParentWnd), FFont.get(), FOptions, limit ? FMinFontSize : 0,
                                      limit ? FMaxFontSize : 0);
    DoClose();
    return result;
}

// ---- TkxFindDialog ------------------------------------------------------------------

TkxFindDialog::TkxFindDialog(TComponent* AOwner) : TkxCommonDialog(AOwner) {
    FWindow.OnRequest = [this](TFindOptions Options, const std::string& Find, const std::string& Replace) {
        Request(Options, Find, Replace);
    };
    // The position is kept and handed to Show at the next Execute.
    FWindow.OnClosed = [this](TPoint Position) {
        FPosition = Position;
        DoClose();
    };
}

TkxFindDialog::~TkxFindDialog() {
    // The handler is removed first; otherwise closing the window here would raise OnClose from an
    // object being destroyed.
    FWindow.OnClosed = nullptr;
    FWindow.Close();
}

QWidget* TkxFindDialog::Window() const {
    return FWindow.Window();
}

bool TkxFindDialog::Execute(win::HWND ParentWnd) {
    // Must be asked before Show, which may open the window. A further Execute while it is open
    // therefore raises no second OnShow.
    const bool opening = !FWindow.IsOpen();
    const bool shown = FWindow.Show(ParentWidget(ParentWnd), IsReplace(), FFindText, FReplaceText, FOptions, FPosition);
    if (opening && shown)
        DoShow();
    return shown;
}

// The options and the text are stored before OnFind, so the handler reads the values of this
// request. The replacement text is ignored here and kept by the replace dialog.
void TkxFindDialog::Request(TFindOptions Options, const std::string& Find, const std::string&) {
    FOptions = Options;
    FFindText = Find;
    if (Options.Contains(frFindNext) && OnFind)
        OnFind(this);
}

// The replacement is stored first because the inherited call may already raise OnFind. OnReplace
// follows after it, by which time the options and the search text are up to date.
void TkxReplaceDialog::Request(TFindOptions Options, const std::string& Find, const std::string& Replace) {
    FReplaceText = Replace;
    TkxFindDialog::Request(Options, Find, Replace);
    if ((Options.Contains(frReplace) || Options.Contains(frReplaceAll)) && OnReplace)
        OnReplace(this);
}

// ---- Vista file dialogs -------------------------------------------------------------

std::string TkxFileTypeItem::DisplayName() const {
    return FDisplayName.empty() ? vcl::TCollectionItem::DisplayName() : FDisplayName;
}

// Copies both fields from an item of the same type and leaves any other source to the base class.
void TkxFileTypeItem::Assign(const TPersistent* Source) {
    if (const auto* item = dynamic_cast<const TkxFileTypeItem*>(Source)) {
        FDisplayName = item->FDisplayName;
        FFileMask = item->FFileMask;
    } else {
        TCollectionItem::Assign(Source);
    }
}

std::string TkxFavoriteLinkItem::DisplayName() const {
    return FLocation.empty() ? vcl::TCollectionItem::DisplayName() : FLocation;
}

void TkxFavoriteLinkItem::Assign(const TPersistent* Source) {
    if (const auto* item = dynamic_cast<const TkxFavoriteLinkItem*>(Source))
        FLocation = item->FLocation;
    else
        TCollectionItem::Assign(Source);
}

namespace {

// Judged by the attributes, so a folder counts as existing too.
bool NameExists(const std::string& Name) {
    return win::GetFileAttributesA(Name.c_str()) != win::INVALID_FILE_ATTRIBUTES;
}

// Requires the braces, the hyphens in their places and hexadecimal digits of either case at each
// X, 38 characters in total. The sizeof includes the terminating zero, hence the minus one.
bool IsGuidText(const std::string& Text) {
    static const char pattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (Text.size() != sizeof(pattern) - 1)
        return false;
    for (size_t i = 0; i < Text.size(); ++i)
        if (pattern[i] == 'X' ? !std::isxdigit(static_cast<unsigned char>(Text[i])) : Text[i] != pattern[i])
            return false;
    return true;
}

} // namespace

TkxCustomFileDialog::TkxCustomFileDialog(TComponent* AOwner)
    : TComponent(AOwner), FFavoriteLinks(std::make_unique<TkxFavoriteLinkItems>()),
      FFileTypes(std::make_unique<TkxFileTypeItems>()), FFiles(std::make_unique<TStringList>()) {}

TkxCustomFileDialog::~TkxCustomFileDialog() = default;

// An empty text clears the identifier. A malformed one raises the exception before the assignment,
// so the old value remains.
void TkxCustomFileDialog::SetClientGuid(const std::string& Value) {
    if (!Value.empty() && !IsGuidText(Value))
        throw EConvertError("'%s' ist keine gültige GUID", {Value});
    FClientGuid = Value;
}

// The save dialog's FileOkClick depends on the live name, because GetResults stores the new one
// only after the dialog has closed.
std::string TkxCustomFileDialog::FileName() const {
    if (FOpen) {
        const std::vector<std::string> files = RunningFileDialogFiles();
        if (!files.empty())
            return files.front();
    }
    return FFileName;
}

bool TkxCustomFileDialog::Execute() {
    return Execute(Application != nullptr ? Application->Handle() : 0);
}

// Called through the request's CanClose when the user confirms. Without a handler the answer is
// true.
bool TkxCustomFileDialog::FileOkClick() {
    bool canClose = true;
    if (OnFileOkClick)
        OnFileOkClick(this, canClose);
    return canClose;
}

// Stores the name without adding an extension; on the wrapper's route TakeResults does that
// afterwards.
void TkxCustomFileDialog::GetResults(const std::vector<std::string>& Names, int32_t TypeIndex) {
    FFileTypeIndex = TypeIndex;
    FFiles->Clear();
    for (const std::string& name : Names)
        FFiles->Add(name);
    if (!Names.empty())
        FFileName = Names.front();
}

bool TkxCustomFileDialog::Execute(win::HWND ParentWnd) {
    vcl::Assert(win::CurrentWindowsRelease().Major >= 6, "", "kxDialogs", __LINE__);
    TFileDialogRequest request;
    // The derived class decides between opening and saving. Multiple selection changes the kind
    // for opening alone, so a save dialog ignores that option.
    request.Kind = CreateFileDialog();
    if (request.Kind == fkOpen && FOptions.Contains(fdoAllowMultiSelect))
        request.Kind = fkOpenMultiple;
    request.Title = FTitle;
    request.Directory = FDefaultFolder;
    request.FileName = FFileName;
    request.DefaultSuffix = FDefaultExtension;
    request.OkLabel = FOkButtonLabel;
    request.FileNameLabel = FFileNameLabel;
    for (int32_t i = 0; i < FFileTypes->Count(); ++i)
        request.Types.push_back({FFileTypes->Items(i)->DisplayNameText(), FFileTypes->Items(i)->FileMask()});
    request.TypeIndex = FFileTypeIndex;
    // Multiple selection demands existing files even when the option is not set.
    request.FileMustExist = FOptions.Contains(fdoFileMustExist) || request.Kind == fkOpenMultiple;
    request.OverwritePrompt = FOptions.Contains(fdoOverWritePrompt);
    request.ShowHidden = FOptions.Contains(fdoForceShowHidden);
    // Links without a location are skipped, and hiding the pinned places leaves out the favorites
    // as a whole.
    if (!FOptions.Contains(fdoHidePinnedPlaces))
        for (int32_t i = 0; i < FFavoriteLinks->Count(); ++i)
            if (!FFavoriteLinks->Items(i)->Location().empty())
                request.Places.push_back(FFavoriteLinks->Items(i)->Location());
    request.CanClose = [this](const std::vector<std::string>&, int32_t) { return FileOkClick(); };
    request.FolderChanged = [this](const std::string&) {
        if (OnFolderChange)
            OnFolderChange(this);
    };
    request.SelectionChanged = [this](const std::string&) {
        if (OnSelectionChange)
            OnSelectionChange(this);
    };
    request.TypeChanged = [this](int32_t TypeIndex) {
        // Stored at once, so the handler sees the new index; it also remains when the user
        // cancels. Unlike the classic route, repeated reports are not filtered out here.
        FFileTypeIndex = TypeIndex;
        if (OnTypeChange)
            OnTypeChange(this);
    };
    // Unlike ParentWidget, this search has no fallback to the active form: without a match the
    // parent stays null.
    request.Parent = nullptr;
    if (Screen != nullptr && ParentWnd != 0)
        for (int32_t i = 0; i < Screen->CustomFormCount() && request.Parent == nullptr; ++i) {
            TCustomForm* form = Screen->CustomForms(i);
            if (form->HandleAllocated() && form->Handle() == ParentWnd)
                request.Parent = form->Widget();
        }

    // Runs before FOpen is set, so the handler reads the stored file name.
    if (OnExecute)
        OnExecute(this);
    FOpen = true;
    TFileDialogResult result;
    try {
        result = RunFileDialog(request);
    } catch (...) {
        FOpen = false;
        throw;
    }
    FOpen = false;
    if (result.Accepted)
        GetResults(result.Files, result.TypeIndex);
    return result.Accepted;
}

TFileDialogKind TkxCustomFileOpenDialog::CreateFileDialog() const {
    return fkOpen;
}

// Asks OnOverwrite when the chosen name exists. A refusal returns false without calling
// OnFileOkClick; any other response goes on to it, as does a new or empty name.
bool TkxCustomFileSaveDialog::FileOkClick() {
    if (OnOverwrite) {
        const std::string name = FileName();
        if (!name.empty() && NameExists(name)) {
            TFileDialogOverwriteResponse response = forDefault;
            OnOverwrite(this, response);
            if (response == forRefuse)
                return false;
        }
    }
    return TkxCustomFileDialog::FileOkClick();
}

// ---- Wrappers -----------------------------------------------------------------------

TkxFileDialogWrapper::TkxFileDialogWrapper(TkxOpenDialog* OpenDialog) : FOpenDialog(OpenDialog) {}

TkxFileDialogWrapper::~TkxFileDialogWrapper() = default;

// Translates the options pair by pair; those without a partner in the table are dropped.
// ofFileMustExist with ofExNoPlacesBar gives fdoFileMustExist and fdoHidePinnedPlaces.
TFileDialogOptions TkxFileDialogWrapper::MapOptions(TOpenOptions Options, TOpenOptionsEx OptionsEx) {
    static const std::pair<TOpenOption, TFileDialogOption> kPairs[] = {
        {ofOverwritePrompt, fdoOverWritePrompt}, {ofNoChangeDir, fdoNoChangeDir},
        {ofNoValidate, fdoNoValidate},           {ofAllowMultiSelect, fdoAllowMultiSelect},
        {ofExtensionDifferent, fdoStrictFileTypes}, {ofPathMustExist, fdoPathMustExist},
        {ofFileMustExist, fdoFileMustExist},     {ofCreatePrompt, fdoCreatePrompt},
        {ofShareAware, fdoShareAware},           {ofNoReadOnlyReturn, fdoNoReadOnlyReturn},
        {ofNoTestFileCreate, fdoNoTestFileCreate}, {ofNoDereferenceLinks, fdoNoDereferenceLinks},
        {ofDontAddToRecent, fdoDontAddToRecent}, {ofForceShowHidden, fdoForceShowHidden},
    };
    TFileDialogOptions result;
    for (const auto& [open, file] : kPairs)
        if (Options.Contains(open))
            result.Include(file);
    if (OptionsEx.Contains(ofExNoPlacesBar))
        result.Include(fdoHidePinnedPlaces);
    return result;
}

void TkxFileDialogWrapper::Init() {
    FFileDialog = CreateFileDialog();
    TkxCustomFileDialog* dialog = FFileDialog.get();
    // The types are added in the filter's order, so that FFilterIndex means the same entry in both
    // dialogs.
    for (const TFileDialogType& type : vcl::FileDialogTypes(FOpenDialog->FFilter)) {
        TkxFileTypeItem* item = dialog->FileTypes()->Add();
        item->SetDisplayName(type.Name);
        item->SetFileMask(type.Masks);
    }
    dialog->SetOptions(MapOptions(FOpenDialog->FOptions, FOpenDialog->FOptionsEx));
    dialog->SetDefaultExtension(FOpenDialog->FDefaultExt);
    dialog->SetDefaultFolder(FOpenDialog->FInitialDir);
    dialog->SetFileName(FOpenDialog->FFileName);
    dialog->SetFileTypeIndex(FOpenDialog->FFilterIndex);
    dialog->SetTitle(FOpenDialog->FTitle);
    TkxOpenDialog* open = FOpenDialog;
    // The forwarding handlers pass the open dialog as the sender, hiding the inner dialog from the
    // user's code. They look up the event when called, so a handler assigned during the run still
    // takes effect. The captured pointer requires the open dialog to outlive the wrapper.
    dialog->OnFileOkClick = [open](TObject*, bool& CanClose) {
        if (open->OnCanClose)
            open->OnCanClose(open, CanClose);
    };
    dialog->OnFolderChange = [open](TObject*) {
        if (open->OnFolderChange)
            open->OnFolderChange(open);
    };
    dialog->OnSelectionChange = [open](TObject*) {
        if (open->OnSelectionChange)
            open->OnSelectionChange(open);
    };
    dialog->OnTypeChange = [open](TObject*) {
        if (open->OnTypeChange)
            open->OnTypeChange(open);
    };
}

// Init runs at the first call; a further call on the same wrapper would reuse the inner dialog and
// the settings it has by then.
bool TkxFileDialogWrapper::Execute(win::HWND ParentWnd) {
    if (!FFileDialog)
        Init();
    // While it runs, the open dialog reads its name and type from the running dialog.
    FOpenDialog->FOpen = true;
    bool accepted = false;
    try {
        accepted = FFileDialog->Execute(ParentWnd);
    } catch (...) {
        FOpenDialog->FOpen = false;
        throw;
    }
    FOpenDialog->FOpen = false;
    if (accepted) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < FFileDialog->Files()->Count(); ++i)
            names.push_back(FFileDialog->Files()->Strings(i));
        // The names are copied out of the inner dialog before it goes away with the wrapper.
        FOpenDialog->TakeResults(names, FFileDialog->FileTypeIndex());
    }
    return accepted;
}

TkxFileOpenDialogWrapper::TkxFileOpenDialogWrapper(TkxOpenDialog* OpenDialog) : TkxFileDialogWrapper(OpenDialog) {}

std::unique_ptr<TkxCustomFileDialog> TkxFileOpenDialogWrapper::CreateFileDialog() {
    // Created without an owner because the unique_ptr frees it; an owning component would free it
    // a second time.
    return std::make_unique<TkxFileOpenDialog>(nullptr);
}

TkxFileSaveDialogWrapper::TkxFileSaveDialogWrapper(TkxOpenDialog* OpenDialog) : TkxFileDialogWrapper(OpenDialog) {}

std::unique_ptr<TkxCustomFileDialog> TkxFileSaveDialogWrapper::CreateFileDialog() {
    return std::make_unique<TkxFileSaveDialog>(nullptr);
}

// ---- TkxSaveDialog ------------------------------------------------------------------

bool TkxSaveDialog::ExecuteVista(win::HWND ParentWnd) {
    // Differs from the open dialog in the wrapper class alone; settings, events and results take
    // the same path.
    TkxFileSaveDialogWrapper wrapper(this);
    return wrapper.Execute(ParentWnd);
}
