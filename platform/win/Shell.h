// The shell calls of the Windows API subset: starting programs and opening documents,
// folders and web addresses (ShellExecuteA), the special folders from the XDG folders, and
// the environment with the Windows variable names.
#pragma once

#include "platform/win/Types.h"
#include "platform/win/Windows.h"

#include <string>
#include <string_view>

namespace win {

// ---- ShellExecute ----

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// The results below 33 that ShellExecuteA reports (0, 2, 3, 5, 8 and 11 are the Windows
// error codes of the same numbers).
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_PNF = 3;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_OOM = 8;
constexpr INT_PTR SE_ERR_SHARE = 26;
constexpr INT_PTR SE_ERR_ASSOCINCOMPLETE = 27;
constexpr INT_PTR SE_ERR_DDETIMEOUT = 28;
constexpr INT_PTR SE_ERR_DDEFAIL = 29;
constexpr INT_PTR SE_ERR_DDEBUSY = 30;
constexpr INT_PTR SE_ERR_NOASSOC = 31;
constexpr INT_PTR SE_ERR_DLLNOTFOUND = 32;
// What a successful call returns (any value above 32 means success).
constexpr INT_PTR kShellExecuteSuccess = 42;

// The scheme of an address, lower-cased ("https" of "HTTPS://..."); empty for a name
// without one, such as a path or a drive letter ("C:\...").
std::string UrlScheme(std::string_view target);

// The schemes a web address may have to be opened: http, https, ftp, mailto and file.
// Anything else (javascript:, a scheme some program registered, ...) is refused with
// SE_ERR_NOASSOC, so that addresses built from outside data open nothing unexpected.
bool IsAllowedUrlScheme(std::string_view target);

// Opens or starts a file, as the shell does; never through a command interpreter.
// - A program (an executable ELF file or script) is started detached with the argument
//   vector [program] + SplitCommandLine(parameters), in directory when given. A name
//   without folder is looked up in directory, the current folder, then PATH.
// - A document or folder (verb "open", "explore" for folders, or none) and a web address
//   with an allowed scheme ("www." addresses count as http) are handed to xdg-open as one
//   argument: the absolute native path, or the address as it is.
// - Results: > 32 on success; 2 file not found, 3 path (or directory) not found, 5 access
//   denied, 8 out of memory, 11 not a program of this system (a Windows .exe), 31 no
//   program to open it with (an unknown verb, a refused scheme, no xdg-open, rundll32's
//   open-with request). The owner and show command are not used.
INT_PTR ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int showCmd);

// The extended call: the verbs "open" and "explore" of an existing file or folder go to
// ShellExecuteA; an ID list (SEE_MASK_IDLIST) without file and the verb "find" (no search
// window here) fail with SE_ERR_NOASSOC in hInstApp. False on failure.
constexpr DWORD SEE_MASK_CLASSNAME = 0x00000001;
constexpr DWORD SEE_MASK_IDLIST = 0x00000004;

struct SHELLEXECUTEINFOA {
    DWORD cbSize = 0;
    DWORD fMask = 0;
    HWND hwnd = 0;
    LPCSTR lpVerb = nullptr;
    LPCSTR lpFile = nullptr;
    LPCSTR lpParameters = nullptr;
    LPCSTR lpDirectory = nullptr;
    int nShow = 0;
    INT_PTR hInstApp = 0;
    void* lpIDList = nullptr;
    LPCSTR lpClass = nullptr;
};

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);

// ---- Special folders ----

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_FAVORITES = 0x0006;
constexpr int CSIDL_STARTUP = 0x0007;
constexpr int CSIDL_RECENT = 0x0008;
constexpr int CSIDL_SENDTO = 0x0009;
constexpr int CSIDL_STARTMENU = 0x000B;
constexpr int CSIDL_MYMUSIC = 0x000D;
constexpr int CSIDL_MYVIDEO = 0x000E;
constexpr int CSIDL_NETWORK = 0x0012;
constexpr int CSIDL_NETHOOD = 0x0013;
constexpr int CSIDL_FONTS = 0x0014;
constexpr int CSIDL_TEMPLATES = 0x0015;
constexpr int CSIDL_COMMON_STARTMENU = 0x0016;
constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
constexpr int CSIDL_COMMON_STARTUP = 0x0018;
constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_PRINTHOOD = 0x001B;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_FAVORITES = 0x001F;
constexpr int CSIDL_INTERNET_CACHE = 0x0020;
constexpr int CSIDL_COOKIES = 0x0021;
constexpr int CSIDL_HISTORY = 0x0022;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;
constexpr int CSIDL_PROGRAM_FILES_COMMON = 0x002B;
constexpr int CSIDL_COMMON_TEMPLATES = 0x002D;
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E;
constexpr int CSIDL_COMMON_ADMINTOOLS = 0x002F;
constexpr int CSIDL_ADMINTOOLS = 0x0030;
constexpr int CSIDL_COMMON_MUSIC = 0x0035;
constexpr int CSIDL_COMMON_PICTURES = 0x0036;
constexpr int CSIDL_COMMON_VIDEO = 0x0037;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// The native folder of a CSIDL (without trailing delimiter), empty when Linux has no
// counterpart. The user's folders come from the XDG user folders as xdg-user-dir finds
// them (desktop, documents, pictures, music, videos, templates) and base folders (AppData is
// $XDG_CONFIG_HOME, Local AppData $XDG_DATA_HOME, the cache $XDG_CACHE_HOME, the history
// $XDG_STATE_HOME, Startup the autostart folder, Fonts and Programs below the data folder,
// SendTo $XDG_DATA_HOME/velanti/SendTo, the profile $HOME); the common ones from
// KX_COMMON_DIR (default /var/lib/velanti: Common AppData, with "Documents" below it
// Common Documents); program files are /opt, common files /usr/share. Network, cookies,
// the admin tools, favourites, recent files and the start menus have none.
std::string SpecialFolderPath(int csidl);

// The CSIDL of a value name of the Explorer "Shell Folders" key ("Personal", "AppData",
// "Common Documents", ...), or -1; so that the registry answers those values from the same
// folders.
int ShellFolderCsidl(std::string_view valueName);

// SHGetFolderPathA: S_OK with the folder in path (MAX_PATH characters); S_FALSE (empty
// path) when the folder does not exist and CSIDL_FLAG_CREATE was not given (which creates
// it with its parents); E_FAIL for a folder without counterpart; E_INVALIDARG for an
// unknown CSIDL; E_NOT_SUFFICIENT_BUFFER when the folder is longer than MAX_PATH - 1.
HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, LPSTR path);
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);

// ---- Environment ----

// The value of an environment variable, its name compared without regard to case as on
// Windows; the Windows names that Linux lacks are answered from their Linux counterparts:
// TEMP and TMP (the temporary folder), APPDATA, LOCALAPPDATA, USERPROFILE, HOMEPATH,
// PROGRAMFILES, COMMONPROGRAMFILES, PROGRAMDATA, ALLUSERSPROFILE, COMPUTERNAME, USERNAME.
// False when there is none.
bool EnvironmentValue(std::string_view name, std::string& value);
// %NAME% replaced by its value; an unknown %NAME% and a lone % stay as they are.
std::string ExpandEnvironmentStrings(std::string_view text);
// Returns the needed size including the terminator; the buffer is filled only when it is
// large enough (no cut).
DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size);
// The buffer rule of CopyToBuffer; 0 with ERROR_ENVVAR_NOT_FOUND when there is none.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
// Sets (or with a null value removes) a variable of this process and the programs it starts.
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);

} // namespace win
