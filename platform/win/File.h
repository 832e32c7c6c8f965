// The file calls of the Windows API subset on the Linux file system. Paths are Windows-1252
// text and native ("/"); a backslash is read as a delimiter too, and drive-letter and UNC
// paths that come from outside (settings written on Windows) are mapped through the drive
// table. Names are converted to UTF-8 only at the system call; errno becomes the Windows
// error code of GetLastError.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace win {

constexpr char PathDelim = '/';

// ---- Path mapping ----

// Maps a path to its native form: "\" becomes "/", "C:\x" becomes the drive's root + "/x",
// "\\server\share\x" the share's root + "/x". False (with ERROR_PATH_NOT_FOUND) for a drive
// or share without an entry in the drive table.
bool MapPath(std::string_view path, std::string& native);
// The same with an empty result on failure.
std::string NativePath(std::string_view path);

// The drive table: KX_DRIVE_<LETTER> (for example KX_DRIVE_C=/srv/c) and KX_UNC_SHARES
// ("\\server\share=/mnt/share;..."), read at first use. A test may set an entry ("C:" or
// "\\server\share"); an empty root removes it. Reset reads the environment again.
void SetDriveMapping(std::string_view drive, std::string_view root);
void ResetDriveMappings();

// ---- Fault injection for tests ----

// A hook that may refuse a call: given the call's name (for example "DeleteFileA") and the
// native path, it returns an errno value to fail with, or 0. Tests run as root, so refused
// permissions can only be shown this way. An empty function removes the hook.
using FileFault = std::function<int(std::string_view call, const std::string& nativePath)>;
void SetFileFault(FileFault fault);
// The injected errno for a call, or 0; used by the file, module and shell calls.
int InjectedFault(std::string_view call, const std::string& nativePath);

// The Windows error for an errno of a call on a native path: a missing file whose folder
// is missing too is ERROR_PATH_NOT_FOUND, as on Windows.
DWORD FileErrorFromErrno(int err, const std::string& nativePath);

// The buffer rule of the path calls: copies text with its terminator and returns its
// length; when the buffer is too small (or null) returns the needed size including the
// terminator and leaves the buffer alone.
DWORD CopyToBuffer(std::string_view text, LPSTR buffer, DWORD size);

// ---- Reading files by handle ----

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// Opens an existing file for reading (GENERIC_READ, OPEN_EXISTING; share modes are not
// enforced, sequential scan is a hint); any other access or disposition fails with
// ERROR_NOT_SUPPORTED. A folder is refused with ERROR_ACCESS_DENIED. The handle is closed
// with CloseHandle; INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPVOID securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// The low 32 bits of the size, the high ones in fileSizeHigh when given; INVALID_FILE_SIZE
// with ERROR_INVALID_HANDLE for a handle that is no file of CreateFileA.
DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh);
// The open descriptor behind a file handle of CreateFileA, -1 for any other handle.
int FileDescriptorOfHandle(HANDLE file);

// ---- Attributes and times ----

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// File times from and to Unix time (seconds and nanoseconds since 1970, UTC).
FILETIME FileTimeFromUnix(int64_t seconds, long nanoseconds);
void UnixFromFileTime(const FILETIME& time, int64_t& seconds, long& nanoseconds);

// DIRECTORY for a folder; READONLY when the owner may not write; HIDDEN for a name that
// starts with a dot; NORMAL when none of these applies. Symbolic links are followed.
DWORD GetFileAttributesA(LPCSTR fileName);
// READONLY removes every write permission; without it the owner may write again. The
// other attributes have no Linux counterpart and are ignored.
BOOL SetFileAttributesA(LPCSTR fileName, DWORD attributes);

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

// Attributes, times and size; the creation time is the birth time where the file system
// keeps one, else the last write time.
BOOL GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID info);

// ---- Files and folders ----

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Removes a file; a folder is refused with ERROR_ACCESS_DENIED.
BOOL DeleteFileA(LPCSTR fileName);
// Renames a file or folder; an existing target is replaced only with
// MOVEFILE_REPLACE_EXISTING (and never when it is a folder). Across file systems a file is
// copied and removed when MOVEFILE_COPY_ALLOWED is given (MoveFileA gives it).
BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags);
BOOL MoveFileA(LPCSTR existingName, LPCSTR newName);
// Copies a file with its permissions and last write time. The copy is written beside the
// target and renamed into place, so a failing copy never leaves a half-written target;
// with failIfExists an existing target gives ERROR_FILE_EXISTS.
BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists);
// Creates one folder (mode 0777 less the umask); security attributes are ignored.
BOOL CreateDirectoryA(LPCSTR pathName, LPVOID securityAttributes);
BOOL RemoveDirectoryA(LPCSTR pathName);

// ---- Finding files ----

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// Whether a file name matches a pattern by the Windows rules, without regard to case:
// "*" any run, "?" one character (or none at the end or before a dot), "*.*" everything,
// a trailing "." names without extension.
bool MatchesFilePattern(std::string_view name, std::string_view pattern);

// The entries of a folder matching the last part of the given path ("dir/*.txt"), "." and
// ".." included when they match, in the order of their upper-case names. A path without
// wildcards finds that one entry. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when
// nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing.
HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* findData);
BOOL FindClose(HANDLE find);

// ---- Temporary files ----

// The temporary folder with a trailing delimiter: a private folder of the user (mode
// 0700, owned by the user, never a symbolic link), KX_TEMP_DIR when set, else
// $XDG_CACHE_HOME/velanti/tmp (~/.cache/velanti/tmp). Created when missing; empty when it
// cannot be made private.
std::string TempPath();
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
// "<path>/<up to three prefix characters><hex number>.TMP". With unique 0 the number is
// unpredictable and the file is created empty (O_EXCL, mode 0600), so the name is ours;
// otherwise the name is only formed. Returns the number; 0 on failure. The buffer must
// hold MAX_PATH characters; a longer name fails with ERROR_BUFFER_OVERFLOW and no file
// is left behind.
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName);

// ---- Path names ----

// The absolute native form of a path (mapped, joined to the current folder, "." and ".."
// resolved by text). filePart points into the buffer at the last name, or is null when the
// path ends with a delimiter.
std::string FullPathName(std::string_view fileName);
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
// Linux has no short names: the canonical path (links resolved) of an existing file,
// ERROR_FILE_NOT_FOUND otherwise.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferLength);

// ---- Drive types ----

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// The drive type of a file system (statfs's f_type) mounted at or above a native path.
UINT DriveTypeOfFileSystem(int64_t fileSystemType, std::string_view nativePath);
// The drive type of the file system holding a path (its nearest existing folder); a
// mapped UNC path is DRIVE_REMOTE, an unmapped drive DRIVE_NO_ROOT_DIR. Null means the
// current folder.
UINT GetDriveTypeA(LPCSTR rootPathName);

// ---- Opening, reading and writing named files ----

// Opens a named file (a system path in UTF-8) as every call of this layer that reads or
// writes a named file does: never blocking on a FIFO or a device, and refusing what is
// not a regular file (errno EISDIR for a folder, ENXIO for a FIFO, device or socket,
// which FileErrorFromErrno gives as ERROR_CANT_ACCESS_FILE). Returns the descriptor, in
// blocking mode, or -1 with errno set.
int OpenRegularFile(const std::string& systemPath, int flags, mode_t mode = 0666);
// The rest of an open file, at most limit bytes: nullopt with errno set on a read error,
// EFBIG when the file holds more.
std::optional<std::string> ReadOpenFile(int fd, size_t limit = SIZE_MAX);
// Writes all bytes, false with errno set on failure. A write cut set for the call stops
// the write after that many bytes: the fault hook is asked for "<call>:cut" first (a test
// program may end there, as a crash in the middle of a write would), then the write
// fails with ENOSPC.
bool WriteOpenFile(int fd, std::string_view data, std::string_view call, const std::string& nativePath);
// Sets or (nullopt) removes the write cut of a call, for tests.
void SetWriteCut(std::string_view call, std::optional<size_t> bytes);
// Hex digits from the system's random source, for the names of temporary files.
std::string RandomHex(size_t digits);

// ---- Fixed names ignoring case ----

// A fixed file name ("Data.ini") found as Windows finds it: the path itself when its last
// name exists as given, else the folder's one entry whose name equals it ignoring case
// (as the native path of that entry); the path unchanged when none or several match.
std::string FindFileIgnoringCase(std::string_view path);

} // namespace win
