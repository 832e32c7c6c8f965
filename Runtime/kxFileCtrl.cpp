/*
 * Splits, cleans and builds file names, creates folders, finds system folders and picks unused
 * names. ForceDir expands variables, cleans the path and lets DoForceDir create it level by level;
 * ForcePath and GetUniqueFilename build on that, and an empty string travels up the chain as the
 * sign of failure. System folders come from the shell or the registry, chosen by an index into
 * kShellFolders, whose order is therefore fixed. The application's folder and temp path are read
 * once and cached, while the log path is shared, changeable state behind LogPathLock.
 */
#include "Runtime/kxFileCtrl.h"

#include "Runtime/kxDateUtils.h"
#include "Runtime/kxRegistry.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxSysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "platform/win/Shell.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <limits>
#include <system_error>

namespace {

bool isPathDelimiter(char C) {
    return C == '/' || C == '\\';
}

// A path delimiter parameter stands for both path delimiters.
bool isDelimiter(char C, char Delim1, char Delim2) {
    if (C == Delim1 || C == Delim2)
        return true;
    // Asking for one kind of slash therefore finds both, while ':' counts only when it is passed.
    return isPathDelimiter(C) && (isPathDelimiter(Delim1) || isPathDelimiter(Delim2));
}

// 0-based index just after the last delimiter of the extension rule ("\", "/", ":").
size_t nameStart(std::string_view FileName) {
    size_t i = FileName.find_last_of("\\/:");
    return i == std::string_view::npos ? 0 : i + 1;
}

// The extension with its dot, by the rule of the last dot after the last delimiter.
std::string_view extensionOf(std::string_view FileName) {
    size_t dot = FileName.rfind('.');
    // A dot in a folder name is no extension: "a.b/c" has none. The result points into FileName
    // and lives only as long as its text.
    if (dot == std::string_view::npos || dot < nameStart(FileName))
        return {};
    return FileName.substr(dot);
}

std::string withoutTrailingDelimiter(std::string Text) {
    // A lone "/" stays, since without it the root would become an empty name.
    if (Text.size() > 1 && isPathDelimiter(Text.back()))
        Text.pop_back();
    return Text;
}

std::string withTrailingDelimiter(std::string Text) {
    // Empty stays empty, so a failed folder lookup does not turn into the root.
    if (!Text.empty() && !isPathDelimiter(Text.back()))
        Text += win::PathDelim;
    return Text;
}

// The UTF-8 native form of a name for the calls the file layer has no stand-in for.
std::filesystem::path systemPath(std::string_view FileName) {
    return std::filesystem::path(win::AnsiToUtf8(win::NativePath(FileName)));
}

bool isSymbolicLink(std::string_view FileName) {
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(systemPath(FileName), ec));
}

// A string value; empty when the key or value is missing or holds no text.
std::string readRegistryString(win::HKEY Root, const std::string& Key, const std::string& Name) {
    try {
        return RegReadString(Root, Key, Name, "");
    } catch (const EkxRegistryError&) {
        return {};
    }
}

// ---- Unique names ----

std::string counterText(int32_t Counter, int32_t Width) {
    std::string digits = std::to_string(Counter);
    // Zeros are only added, digits are not cut: 7 at width 3 is "007", 1000 stays "1000".
    if (static_cast<int32_t>(digits.size()) < Width)
        digits.insert(0, static_cast<size_t>(Width - static_cast<int32_t>(digits.size())), '0');
    return digits;
}

struct CounterPattern {
    std::string Base;  // the name part before the counter
    std::string Open;  // bracket or separator
    std::string Close; // closing bracket
    int32_t Counter = 0;
    int32_t Width = 0;
};

// Reads a counter the name (without folder and extension) already carries.
CounterPattern counterPattern(const std::string& Base, std::string_view Brackets) {
    // Without a counter in the name the whole base is kept and counting begins at 0, so the first
    // candidate carries 1.
    CounterPattern p{Base, "", "", 0, 0};
    if (Brackets == "[]" || Brackets == "()") {
        p.Open = Brackets.substr(0, 1);
        p.Close = Brackets.substr(1, 1);
        // The last opening bracket counts: "a[3]" gives base "a" and counter 3. Text that is no
        // number, as in "a[x]", counts as 0 and is replaced too.
        size_t open = Base.rfind(p.Open);
        size_t close = open == std::string::npos ? open : Base.find(p.Close, open + 1);
        if (close != std::string::npos) {
            p.Counter = StrToIntDef(Base.substr(open + 1, close - open - 1), 0);
            // The width comes from the number, not the text, so "(03)" is followed by "(4)".
            p.Width = static_cast<int32_t>(std::to_string(p.Counter).size());
            p.Base = Base.substr(0, open);
        }
        return p;
    }
    p.Open = Brackets;
    // Both searches give a 1-based position, 0 for none. With "scan_007" and "_", position 5 leads
    // to start 4, digits "007", counter 7, width 3 and base "scan"; the next name ends in "_008".
    int32_t at = Brackets.empty() ? NumBackPos(Base) : BackPos(Brackets, Base, false);
    if (at == 0)
        return p;
    size_t start = static_cast<size_t>(at - 1);
    std::string digits = Base.substr(start + Brackets.size());
    // Other text after the separator belongs to the name: "my_file" stays whole and becomes
    // "my_file_1".
    if (!IsNumeric(digits))
        return p;
    p.Counter = StrToIntDef(digits, 0);
    p.Width = static_cast<int32_t>(digits.size());
    p.Base = Base.substr(0, start);
    return p;
}

// ---- Special folders ----

struct ShellFolder {
    const char* ValueName; // null: the key's default value
    int Csidl;             // -1: none
};

// The position is the Index callers pass, and shellFolderByRegistry tests positions 2, 15 and 23,
// so entries must not be moved or inserted. An entry with -1 is read from the registry on every
// Windows version.
constexpr ShellFolder kShellFolders[] = {
    {"Administrative Tools", win::CSIDL_ADMINTOOLS},
    {"AppData", win::CSIDL_APPDATA},
    {"CommonFilesDir", win::CSIDL_PROGRAM_FILES_COMMON},
    {"Cookies", win::CSIDL_COOKIES},
    {"Desktop", win::CSIDL_DESKTOP | win::CSIDL_FLAG_CREATE},
    {"Favorites", -1},
    {"NetHood", -1},
    {nullptr, win::CSIDL_NETWORK},
    {"Personal", win::CSIDL_PERSONAL},
    {"My Pictures", win::CSIDL_MYPICTURES},
    {"PrintHood", -1},
    {"Recent", -1},
    {"SendTo", -1},
    {"Start Menu", -1},
    {"Templates", -1},
    {"ProgramFilesDir", win::CSIDL_PROGRAM_FILES},
    {"Programs", -1},
    {"Startup", -1},
    {"Local Settings", -1},
    {"Local AppData", win::CSIDL_LOCAL_APPDATA},
    {"Cache", win::CSIDL_INTERNET_CACHE},
    {"History", win::CSIDL_HISTORY},
    {"Fonts", -1},
    {"Common AppData", win::CSIDL_COMMON_APPDATA},
    {"Common Programs", -1},
    {"Common Documents", win::CSIDL_COMMON_DOCUMENTS},
    {"Common Desktop", -1},
    {"Common Start Menu", -1},
    {"CommonPictures", -1},
    {"CommonMusic", -1},
    {"CommonVideo", -1},
    {"Common Favorites", -1},
    {"Common Startup", -1},
    {"Common Administrative Tools", win::CSIDL_COMMON_ADMINTOOLS},
    {"Common Templates", -1},
};

std::string shellFolderByCsidl(int Csidl) {
    char buffer[win::MAX_PATH];
    win::HRESULT hr = win::SHGetFolderPathA(0, Csidl, nullptr, win::SHGFP_TYPE_CURRENT, buffer);
    if (hr == win::S_OK)
        return buffer;
    // A folder longer than the classic buffer is still a folder.
    if (hr == win::E_NOT_SUFFICIENT_BUFFER) {
        std::string folder = win::SpecialFolderPath(Csidl);
        if (DirExists(folder))
            return folder;
    }
    return {};
}

std::string shellFolderByRegistry(uint8_t Index, const ShellFolder& Folder) {
    constexpr const char* kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
    const std::string shellFolders = std::string(kCurrentVersion) + "\\Explorer\\Shell Folders";
    const std::string name = Folder.ValueName ? Folder.ValueName : "";
    // Positions 2 and 15, the two program folders, lie in CurrentVersion itself; from 23 on the
    // entries are for all users and come from the machine's hive, the others from the current
    // user's.
    if (Index == 2 || Index == 15)
        return readRegistryString(win::HKEY_LOCAL_MACHINE, kCurrentVersion, name);
    if (Index >= 23)
        return readRegistryString(win::HKEY_LOCAL_MACHINE, shellFolders, name);
    return readRegistryString(win::HKEY_CURRENT_USER, shellFolders, name);
}

} // namespace

// ---- Path pieces ----------------------------------------------------------------------

std::string ExtractFilePath(std::string_view FileName, char Delim1, char Delim2) {
    // i is one past the tested character, so the unsigned index ends at 0 without wrapping and the
    // delimiter found is part of the result.
    for (size_t i = FileName.size(); i > 0; --i)
        if (isDelimiter(FileName[i - 1], Delim1, Delim2))
            return std::string(FileName.substr(0, i));
    return {};
}

std::string ExtractFileDir(std::string_view FileName, char Delim1, char Delim2) {
    std::string path = ExtractFilePath(FileName, Delim1, Delim2);
    const size_t n = path.size();
    // The delimiter stays when it is the root or follows another one: "dir/a.txt" gives "dir",
    // "/a.txt" gives "/", and with ':' and '\' "C:\a.txt" gives "C:\".
    if (n > 1 && isDelimiter(path[n - 1], Delim2, Delim2) && !isDelimiter(path[n - 2], Delim1, Delim2))
        path.pop_back();
    return path;
}

std::string CutExtension(std::string_view FileName) {
    return std::string(FileName.substr(0, FileName.size() - extensionOf(FileName).size()));
}

std::string AddToBasename(std::string_view FileName, std::string_view Text) {
    return Trim(CutExtension(FileName)) + std::string(Text) + std::string(extensionOf(FileName));
}

// ---- Program and temporary folders ----------------------------------------------------

// The program's file name is native: a colon in it is part of a name.
std::string ApplicationDir() {
    // The static is initialised once, on the first call, also when threads race for it.
    static const std::string dir = ExtractFileDir(win::ModuleFileName(nullptr), '/', '/');
    return dir;
}

std::string ApplicationPath() {
    static const std::string path = ExtractFilePath(win::ModuleFileName(nullptr), '/', '/');
    return path;
}

std::string GetTmpDir() {
    return withoutTrailingDelimiter(Trim(win::TempPath()));
}

std::string GetTmpPath() {
    return withTrailingDelimiter(Trim(win::TempPath()));
}

std::string ApplicationTempPath() {
    static const std::string path = GetTmpPath();
    return path;
}

// ---- Names and folders ----------------------------------------------------------------

namespace {

// The canonical path of an existing file; false when there is none.
bool canonicalName(std::string_view FileName, std::string& Canonical) {
    const std::string name(FileName);
    // The first call reports the size with the closing zero, the second fills the buffer and
    // returns the length without it. A length not below size means the path grew in between.
    win::DWORD size = win::GetShortPathNameA(name.c_str(), nullptr, 0);
    if (size == 0)
        return false;
    std::string buffer(size, '\0');
    win::DWORD length = win::GetShortPathNameA(name.c_str(), buffer.data(), size);
    if (length == 0 || length >= size)
        return false;
    buffer.resize(length);
    Canonical = std::move(buffer);
    return true;
}

} // namespace

bool SameFileName(std::string_view A, std::string_view B) {
    std::string realA, realB;
    // Linux tells "a.txt" and "A.txt" apart: existing files compare by identity.
    if (canonicalName(A, realA) && canonicalName(B, realB))
        return realA == realB;
    // When either file is missing, only the texts can be compared, ignoring case.
    return AnsiLowerCase(A) == AnsiLowerCase(B);
}

std::string ReplaceEnvironmentVars(std::string_view Text) {
    return win::ExpandEnvironmentStrings(Text);
}

uint32_t GetDriveType(std::string_view FileName) {
    std::string name(FileName);
    if (name.empty())
        return win::GetDriveTypeA(nullptr);
    // A path on a drive is reduced to its root: "C:\dir\a.txt" asks for "C:\".
    if (name.size() >= 2 && name[1] == ':')
        return win::GetDriveTypeA((name.substr(0, 2) + "\\").c_str());
    if (name.size() > 2 && isPathDelimiter(name[0]) && isPathDelimiter(name[1])) {
        // \\server\share
        size_t server = name.find_first_of("\\/", 2);
        // Finds the end of the share: "\\srv\data\x" is cut to "\\srv\data"; without a further
        // delimiter the whole name is used.
        size_t share = server == std::string::npos ? server : name.find_first_of("\\/", server + 1);
        return win::GetDriveTypeA(name.substr(0, share).c_str());
    }
    // A native path has no drive: the file system that holds it answers.
    return win::GetDriveTypeA(name.c_str());
}

bool DirExists(std::string_view Name) {
    if (Name.empty())
        return false;
    win::DWORD attributes = win::GetFileAttributesA(std::string(Name).c_str());
    // The failure value has every bit set and would pass the directory test, so it is ruled out
    // first.
    return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool DirExistsEx(std::string_view Name) {
    return DirExists(ReplaceEnvironmentVars(Name));
}

namespace {

// Steps 1 to 4 of the valid-name rule. A path keeps a leading "." or ".." folder, which
// would otherwise turn a relative path into one below the root.
std::string validChars(std::string_view Text, int32_t Start, bool Path) {
    // The order matters: Start is the 1-based entry from which characters are replaced, so 4
    // spares ':', '\' and '/'.
    static constexpr char kInvalid[] = {':', '\\', '/', '*', '?', '"', '<', '>', '|'};
    std::string s = Trim(Text);
    for (int32_t i = std::max(Start, 1); i <= 9 && !s.empty(); ++i)
        for (char& c : s)
            if (c == kInvalid[i - 1])
                c = ' ';
    s = StringReplaceAll(Trim(s), "  ", " ", true);
    std::string kept;
    kept.reserve(s.size());
    for (char c : s) {
        // Without the cast, bytes above 127 could be negative and would count as control
        // characters.
        const auto code = static_cast<unsigned char>(c);
        bool control = code < 32 || code == 127;
        // Bytes above 128 are dropped except these seven, in Latin-1 the German umlauts and sharp
        // s.
        bool foreign = code > 128 && code != 196 && code != 214 && code != 220 && code != 223 && code != 228 &&
                       code != 246 && code != 252;
        if (!control && !foreign)
            kept += c;
    }
    // "../x" and "./x" keep their dots in a path, while ".profile" becomes "profile" and "..."
    // becomes empty.
    size_t dots = kept.find_first_not_of('.');
    if (Path && dots != 0 && dots != std::string::npos && isPathDelimiter(kept[dots]))
        return kept;
    return dots == std::string::npos ? std::string() : kept.substr(dots);
}

} // namespace

std::string GetValidName(std::string_view Text, int32_t Start) {
    std::string s = validChars(Text, Start, false);
    // A name of 300 bytes ending in ".txt" shrinks to 20 + 4 = 24.
    if (s.size() >= 256)
        s = s.substr(0, 20) + std::string(extensionOf(s));
    return s;
}

std::string GetValidFilename(std::string_view Name) {
    return GetValidName(Name, 1);
}

std::string GetValidPathname(std::string_view Name) {
    // "/" is this platform's delimiter and stays beside the backslash.
    std::string s = validChars(Name, 4, true);
    // The first three characters pass unchanged to save the colon of "C:\"; later colons go, so
    // "C:\a:b" gives "C:\ab".
    std::string out = s.substr(0, std::min<size_t>(s.size(), 3));
    for (size_t i = out.size(); i < s.size(); ++i)
        if (s[i] != ':')
            out += s[i];
    return out;
}

bool DoForceDir(const std::string& Dir) {
    if (Dir.empty())
        return false;
    std::string dir = Dir;
    // With the delimiter left on, ExtractFilePath would return the name itself instead of the
    // parent.
    if (isPathDelimiter(dir.back()))
        dir.pop_back();
    // The root, or a drive ("C:"), is there; any other short name is a folder like others.
    if (dir.empty() || (dir.size() == 2 && dir[1] == ':'))
        return true;
    const std::string parent = ExtractFilePath(dir);
    // A name that still ends in a delimiter is its own parent; stopping here prevents endless
    // recursion.
    if (DirExists(dir) || parent == dir)
        return true;
    // A name without folder lies in the current one.
    if (!parent.empty() && !DoForceDir(parent))
        return false;
    // CreateDirectoryA makes one level only, hence the parents first. Parents already made stay
    // when a later level fails.
    if (win::CreateDirectoryA(dir.c_str(), nullptr))
        return true;
    // Another process may have made it in the meantime.
    return win::GetLastError() == win::ERROR_ALREADY_EXISTS && DirExists(dir);
}

std::string ForceDir(std::string_view Dir) {
    std::string result = ReplaceEnvironmentVars(Dir);
    // An existing folder keeps its name as it is; only a folder to be created is cleaned, so the
    // returned path may differ from Dir.
    if (!DirExistsEx(Dir)) {
        result = GetValidPathname(result);
        if (!DoForceDir(result))
            result.clear();
    }
    return withoutTrailingDelimiter(std::move(result));
}

std::string ForcePath(std::string_view Dir) {
    return withTrailingDelimiter(ForceDir(Dir));
}

// ---- Special folders ------------------------------------------------------------------

std::string GetShellFolder(uint8_t Index) {
    if (Index >= std::size(kShellFolders))
        return {};
    const ShellFolder& folder = kShellFolders[Index];
    // The shell is asked on Windows versions after wvWin2003R2 for entries with a CSIDL; all else
    // is read from the registry.
    std::string result = GetWindowsVersion() > wvWin2003R2 && folder.Csidl >= 0 ? shellFolderByCsidl(folder.Csidl)
                                                                                : shellFolderByRegistry(Index, folder);
    return withoutTrailingDelimiter(std::move(result));
}

std::string GetShellPath(uint8_t Index) {
    return withTrailingDelimiter(GetShellFolder(Index));
}

// ---- Small wrappers -------------------------------------------------------------------

std::string GetExtByContentType(std::string_view ContentType) {
    std::string type = Trim(ContentType);
    // Parameters are cut off: "text/html; charset=utf-8" becomes "text/html". Without a semicolon
    // the whole text stays.
    type = Trim(type.substr(0, type.find(';')));
    if (type.empty())
        return {};
    return readRegistryString(win::HKEY_CLASSES_ROOT, "\\MIME\\Database\\Content Type\\" + type, "Extension");
}

bool CopyFile(std::string_view Source, std::string_view Target, int32_t Mode) {
    // The last argument means fail if the target exists, so only Mode 1 overwrites.
    return win::CopyFileA(std::string(Source).c_str(), std::string(Target).c_str(), Mode == 1 ? win::FALSE : win::TRUE);
}

bool DeleteFile(std::string_view FileName) {
    const std::string name(FileName);
    // A read-only file resists the first attempt; its attributes are reset and deletion is tried
    // once more. If that fails too, the attributes stay reset.
    if (win::DeleteFileA(name.c_str()))
        return true;
    // Clearing the attributes of a link would change the file it points to.
    if (isSymbolicLink(name) || !win::SetFileAttributesA(name.c_str(), win::FILE_ATTRIBUTE_NORMAL))
        return false;
    return win::DeleteFileA(name.c_str());
}

// ---- Unique file names ----------------------------------------------------------------

bool TkxUniqueFilenameCallbackHandler::NameInUse(const std::string& FileName) {
    std::error_code ec;
    // The link itself is examined, so one pointing nowhere still occupies its name.
    return std::filesystem::exists(std::filesystem::symlink_status(systemPath(FileName), ec));
}

std::string GetUniqueFilename(std::string_view FileName, std::string_view Brackets, int32_t& Counter,
                              IkxUniqueFilenameCallback* Callback) {
    std::string result(FileName);
    // A free name is returned unchanged, and Counter is not touched.
    if (!Callback->NameInUse(result))
        return result;
    const size_t start = nameStart(result);
    const std::string folder = result.substr(0, start);
    const std::string name = result.substr(start);
    const std::string extension(extensionOf(name));
    CounterPattern p = counterPattern(name.substr(0, name.size() - extension.size()), Brackets);
    Counter = p.Counter;
    for (int32_t tries = 0; tries < kMaxUniqueFilenameTries; ++tries) {
        if (Counter == std::numeric_limits<int32_t>::max())
            break;
        ++Counter;
        // With "()" the taken name "a(3).txt" is tried as "a(4).txt", "a(5).txt" and so on. When
        // all tries fail, the result is empty and Counter holds the last number tried.
        std::string candidate = folder + p.Base + p.Open + counterText(Counter, p.Width) + p.Close + extension;
        if (!Callback->NameInUse(candidate))
            return candidate;
    }
    return {};
}

std::string GetUniqueFilename(std::string_view FileName, std::string_view Brackets, int32_t& Counter) {
    const std::string folder = ExtractFilePath(FileName);
    std::string path;
    if (!folder.empty()) {
        path = ForcePath(folder);
        // Without its folder the name would land in the current one.
        if (path.empty())
            return {};
    }
    vcl::IPtr<TkxUniqueFilenameCallbackHandler> handler(new TkxUniqueFilenameCallbackHandler);
    return GetUniqueFilename(path + GetValidFilename(FileName.substr(folder.size())), Brackets, Counter, handler.get());
}

std::string GetUniqueFilename(std::string_view FileName, std::string_view Brackets) {
    int32_t counter = 0;
    return GetUniqueFilename(FileName, Brackets, counter);
}

// ---- File names of the service build --------------------------------------------------

namespace {

// 0-based index of the last of Extra and the delimiters; npos when none occurs.
size_t lastDelimiter(std::string_view FileName, char DriveDelimiter, char PathDelimiter, char Extra) {
    for (size_t I = FileName.size(); I-- > 0;) {
        const char C = FileName[I];
        if ((Extra != '\0' && C == Extra) || isDelimiter(C, DriveDelimiter, PathDelimiter))
            return I;
    }
    return std::string_view::npos;
}

} // namespace

std::string ExtractFileExt(std::string_view FileName, char DriveDelimiter, char PathDelimiter) {
    // Whichever comes last decides: in "a.b/c" it is the delimiter, so there is no extension; in
    // "a.tar.gz" it is the dot before "gz".
    const size_t I = lastDelimiter(FileName, DriveDelimiter, PathDelimiter, '.');
    if (I == std::string_view::npos || FileName[I] != '.')
        return {};
    return std::string(FileName.substr(I));
}

std::string ExtractFileExtEx(std::string_view FileName) {
    std::string Ext = ExtractFileExt(FileName, ':', '\\');
    return Ext.empty() ? Ext : Ext.substr(1);
}

std::string ExtractFileName(std::string_view FileName, char DriveDelimiter, char PathDelimiter) {
    const size_t I = lastDelimiter(FileName, DriveDelimiter, PathDelimiter, '\0');
    return std::string(I == std::string_view::npos ? FileName : FileName.substr(I + 1));
}

std::string ExtractBaseName(std::string_view FileName, char DriveDelimiter, char PathDelimiter) {
    std::string Name = ExtractFileName(FileName, DriveDelimiter, PathDelimiter);
    const std::string Ext = ExtractFileExt(Name, DriveDelimiter, PathDelimiter);
    Name.resize(Name.size() - Ext.size());
    return Name;
}

std::string ReplaceFileExtension(std::string_view FileName, std::string_view Extension) {
    // An empty Extension counts as blank too, which keeps front() below from reading an empty
    // view.
    const bool blank = std::all_of(Extension.begin(), Extension.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    if (FileName.empty() || blank)
        return std::string(FileName);
    std::string Name(FileName);
    Name.resize(Name.size() - ExtractFileExt(FileName).size());
    // "bak" and ".bak" thus give the same result: "a.txt" becomes "a.bak".
    if (Extension.front() != '.')
        Name += '.';
    return Name += Extension;
}

int32_t FileHasExtension(std::string_view FileName, const std::vector<std::string>& Extensions, int32_t HighIndex) {
    const std::string Ext = ExtractFileExtEx(FileName);
    if (Ext.empty())
        return -1;
    // HighIndex is held to the last real entry; for an empty list that is -1 and the loop does not
    // run.
    const int32_t Last = std::min<int32_t>(HighIndex, static_cast<int32_t>(Extensions.size()) - 1);
    for (int32_t I = 0; I <= Last; ++I)
        if (AnsiSameText(Ext, Extensions[size_t(I)]))
            return I;
    return -1;
}

// ---- The application's log folder -----------------------------------------------------

namespace {

std::mutex LogPathLock;
std::string LogPath;

} // namespace

std::string GetDateDir(double Date) {
    uint16_t Year = 0, Month = 0, Day = 0;
    DecodeDate(Date, Year, Month, Day);
    return vcl::Format("%0:.4d-%1:.2d-%2:.2d", {int(Year), int(Month), int(Day)});
}

std::string GetDatePath(double Date) {
    return withTrailingDelimiter(GetDateDir(Date));
}

std::string ApplicationLogPath(bool WithDate) {
    std::string Path;
    {
        // The default is looked up on first need and copied out under the lock, so the date is
        // added to a private copy.
        std::lock_guard<std::mutex> Guard(LogPathLock);
        if (LogPath.empty())
            LogPath = GetShellPath(8);
        Path = LogPath;
    }
    // The day is taken on each call, so the path changes at midnight; no folder is created here.
    if (WithDate)
        Path += GetDatePath(Date());
    return Path;
}

std::string ApplicationLogDir(bool WithDate) {
    std::string Path = ApplicationLogPath(WithDate);
    // Relies on the path ending in a delimiter.
    if (!Path.empty())
        Path.pop_back();
    return Path;
}

void SetApplicationLogPath(std::string_view Path) {
    std::lock_guard<std::mutex> Guard(LogPathLock);
    LogPath = AddPathDelim(Path, win::PathDelim);
}

// ---- A file stream that writes texts --------------------------------------------------

void TkxFileStream::WriteText(std::string_view Text) {
    if (!Text.empty())
        WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
}

void TkxFileStream::WriteTextLine(std::string_view Text) {
    WriteText(Text);
    // Lines end in CR LF on every platform, written separately from the text.
    WriteText("\r\n");
}
