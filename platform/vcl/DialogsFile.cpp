// The class library's open and save dialogs on the unit's file dialog.
#include "platform/vcl/Dialogs.h"

#include "platform/vcl/Forms.h"

namespace vcl {

// Cuts the text at its bars and pairs the parts, so "Text|*.txt|All" gives {Text, *.txt} and {All,
// ""}. A bar at the very end opens one more empty part, which becomes an entry with empty name and
// masks.
std::vector<TFileDialogType> FileDialogTypes(const std::string& Filter) {
    std::vector<TFileDialogType> types;
    if (Filter.empty())
        return types;
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t bar = Filter.find('|', start);
        parts.push_back(Filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    for (size_t i = 0; i < parts.size(); i += 2)
        types.push_back({parts[i], i + 1 < parts.size() ? parts[i + 1] : std::string()});
    return types;
}

TFileDialogKind TOpenDialog::Kind() const {
    return FOptions.Contains(ofAllowMultiSelect) ? fkOpenMultiple : fkOpen;
}

bool TOpenDialog::Execute() {
    TFileDialogRequest request;
    // Kind is virtual, so a save dialog runs this same method and asks for fkSave.
    request.Kind = Kind();
    TCustomForm* active = Screen ? Screen->ActiveCustomForm() : nullptr;
    // A form without an allocated handle is not asked for its widget; the dialog then runs without
    // a parent.
    request.Parent = active && active->HandleAllocated() ? active->Widget() : nullptr;
    request.Title = FTitle;
    request.Directory = FInitialDir;
    request.FileName = FFileName;
    request.DefaultSuffix = FDefaultExt;
    request.Types = FileDialogTypes(FFilter);
    request.TypeIndex = FFilterIndex;
    request.FileMustExist = FOptions.Contains(ofFileMustExist);
    request.OverwritePrompt = FOptions.Contains(ofOverwritePrompt);
    request.ShowHidden = FOptions.Contains(ofForceShowHidden);
    TFileDialogResult result = RunFileDialog(request);
    // After a cancel FFileName and FFilterIndex keep their old values, so the next Execute starts
    // from them again.
    if (!result.Accepted || result.Files.empty())
        return false;
    FFileName = result.Files.front();
    FFilterIndex = result.TypeIndex;
    return true;
}

} // namespace vcl
