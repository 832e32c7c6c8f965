// The runtime's file unit: path pieces, the program's and the temporary folders, valid file
// and path names, recursive folder creation, the special shell folders, unique file names
// and small wrappers of the file calls.
//
// Paths are Windows-1252 text. A backslash and the platform's "/" are the same delimiter
// wherever a routine takes one of them as a delimiter parameter, so that names written on
// Windows (settings, Data.ini) and native names work alike; routines that add a delimiter
// add "/". Failures are reported by the result (false or an empty text); nothing here
// raises.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/System.h"

#include <vector>

#include <cstdint>
#include <string>
#include <string_view>

// ---- Path pieces ----------------------------------------------------------------------

// FileName up to and including its last Delim1 or Delim2; empty when there is none.
std::string ExtractFilePath(std::string_view FileName, char Delim1 = ':', char Delim2 = '\\');
// ExtractFilePath without the final Delim2, unless the character before it is a delimiter
// itself: "C:\a.txt" gives "C:\", "/a.txt" gives "/".
std::string ExtractFileDir(std::string_view FileName, char Delim1 = ':', char Delim2 = '\\');
// FileName without its extension (from the last dot after the last delimiter).
std::string CutExtension(std::string_view FileName);
// The trimmed name without extension, then Text, then the extension.
std::string AddToBasename(std::string_view FileName, std::string_view Text);

// ---- Program and temporary folders (each computed once per process) -------------------

// The program's folder, without and with trailing delimiter.
std::string ApplicationDir();
std::string ApplicationPath();
// The user's private temporary folder, without and with trailing delimiter; empty when
// there is none (never the root folder).
std::string GetTmpDir();
std::string GetTmpPath();
// GetTmpPath as it was at first use.
std::string ApplicationTempPath();

// ---- Names and folders ----------------------------------------------------------------

// Two existing files are the same when their canonical paths (links resolved) are equal;
// other names are compared without regard to case.
bool SameFileName(std::string_view A, std::string_view B);
// %NAME% replaced by the environment's value; unknown names stay. No length limit.
std::string ReplaceEnvironmentVars(std::string_view Text);
// The drive type (win::DRIVE_*) of the drive of a drive-letter or UNC name, or of the file
// system holding a native path.
uint32_t GetDriveType(std::string_view FileName);
// False for an empty name; otherwise whether the name is an existing folder.
bool DirExists(std::string_view Name);
// DirExists after ReplaceEnvironmentVars.
bool DirExistsEx(std::string_view Name);

// Replaces the characters of ":", "\", "/", "*", "?", '"', "<", ">", "|" from the list
// position Start (1 to 9) on by blanks, collapses blanks, removes control characters and
// every character above 128 but the German umlauts and sharp s, removes leading dots, and
// cuts a text of 256 or more characters to its first 20 characters plus its extension.
std::string GetValidName(std::string_view Text, int32_t Start);
// A valid single file name: every character of the list is replaced.
std::string GetValidFilename(std::string_view Name);
// A valid path: the delimiters "\" and "/" and a drive colon in the first three
// characters are kept; no length cut (long paths are valid here). It does not remove ".."
// parts: never use it to make outside input safe.
std::string GetValidPathname(std::string_view Name);

// Creates the folder and its missing parents; false on failure. A folder that another
// process creates at the same time counts as created.
bool DoForceDir(const std::string& Dir);
// The folder (environment variables expanded) after making sure it exists, without
// trailing delimiter; empty on failure.
std::string ForceDir(std::string_view Dir);
// ForceDir with trailing delimiter; an empty result stays empty.
std::string ForcePath(std::string_view Dir);

// ---- Special folders ------------------------------------------------------------------

// The folder of a special-folder index (0 to 34), without trailing delimiter: from Windows
// Vista on the shell's folder of the index's CSIDL where it has one, otherwise the value of
// the Explorer "Shell Folders" key. Empty when there is none.
std::string GetShellFolder(uint8_t Index);
// GetShellFolder with trailing delimiter; an empty result stays empty.
std::string GetShellPath(uint8_t Index);

// ---- Small wrappers -------------------------------------------------------------------

// The extension (with its dot) the MIME database gives a content type; parameters after
// ";" are ignored. Empty when the type is unknown.
std::string GetExtByContentType(std::string_view ContentType);
// Copies a file; Mode 1 overwrites an existing target, any other value fails then.
bool CopyFile(std::string_view Source, std::string_view Target, int32_t Mode);
// Deletes a file; when that fails, clears its attributes and tries once more. A symbolic
// link's attributes are its own: the file it points to is never changed.
bool DeleteFile(std::string_view FileName);

// ---- Unique file names ----------------------------------------------------------------

// {D25AA12D-A985-45D3-B6DF-FA47D2DB74C8}
class IkxUniqueFilenameCallback : public virtual vcl::IInterface {
public:
    virtual bool NameInUse(const std::string& FileName) = 0;
};

using IkxUniqueFilenameCallbackPtr = vcl::IPtr<IkxUniqueFilenameCallback>;

// A name is in use when anything of that name exists: a file, a folder, or a symbolic link
// (even one that points nowhere, so that no caller writes through it).
class TkxUniqueFilenameCallbackHandler : public vcl::TInterfacedObject, public IkxUniqueFilenameCallback {
public:
    bool NameInUse(const std::string& FileName) override;
};

// How many candidates GetUniqueFilename tries before it gives up.
constexpr int32_t kMaxUniqueFilenameTries = 100000;

// FileName when it is not in use; otherwise the next free name with a counter: in
// brackets ("[]" or "()": a[1].txt, a[2].txt ...) or after a separator (any other
// Brackets text; empty: the counter follows the name directly), going on from a counter
// the name already carries and keeping its width (a_007 gives a_008). Only the name part
// is searched for a counter, never the folder. Counter receives the counter used. Empty
// when no free name is found within kMaxUniqueFilenameTries or before the counter
// overflows.
std::string GetUniqueFilename(std::string_view FileName, std::string_view Brackets, int32_t& Counter,
                              IkxUniqueFilenameCallback* Callback);
// Creates the folder of FileName, makes the name part valid and looks for a name that no
// file uses. Empty when the folder cannot be created.
std::string GetUniqueFilename(std::string_view FileName, std::string_view Brackets, int32_t& Counter);
std::string GetUniqueFilename(std::string_view FileName, std::string_view Brackets);

// ---- File names of the service build --------------------------------------------------
// The path delimiter parameter stands for "\" and "/" alike, as in the routines above.

// The extension with its dot: from the last of ".", the path delimiter and the drive
// delimiter when that last one is the dot; empty otherwise.
std::string ExtractFileExt(std::string_view FileName, char DriveDelimiter = ':', char PathDelimiter = '\\');
// ExtractFileExt without the dot.
std::string ExtractFileExtEx(std::string_view FileName);
// The text after the last delimiter; all of FileName when there is none.
std::string ExtractFileName(std::string_view FileName, char DriveDelimiter = ':', char PathDelimiter = '\\');
// ExtractFileName without its extension.
std::string ExtractBaseName(std::string_view FileName, char DriveDelimiter = ':', char PathDelimiter = '\\');
// For a non-empty file name and a non-empty trimmed extension: the name without its
// extension plus Extension (a dot put in front when missing); else FileName unchanged.
std::string ReplaceFileExtension(std::string_view FileName, std::string_view Extension);
// 0-based index of the first of Extensions[0..HighIndex] that equals the extension without
// its dot, case ignored by the locale's rules; -1 when none does.
int32_t FileHasExtension(std::string_view FileName, const std::vector<std::string>& Extensions, int32_t HighIndex);
inline int32_t FileHasExtension(std::string_view FileName, const std::vector<std::string>& Extensions) {
    return FileHasExtension(FileName, Extensions, static_cast<int32_t>(Extensions.size()) - 1);
}

// ---- The application's log folder -----------------------------------------------------

// "yyyy-mm-dd" of Date, and the same with a trailing delimiter.
std::string GetDateDir(double Date);
std::string GetDatePath(double Date);
// The log path with a trailing delimiter: the one set, else the user's documents folder
// (computed once); WithDate appends today's date folder.
std::string ApplicationLogPath(bool WithDate);
// ApplicationLogPath without its trailing delimiter; an empty path stays empty.
std::string ApplicationLogDir(bool WithDate);
// Stores Path, with a trailing delimiter, as the log path of the process.
void SetApplicationLogPath(std::string_view Path);

// ---- A file stream that writes texts --------------------------------------------------

class TkxFileStream : public vcl::TFileStream {
public:
    using vcl::TFileStream::TFileStream;
    // The text's bytes, no terminator.
    void WriteText(std::string_view Text);
    // The text followed by CR LF.
    void WriteTextLine(std::string_view Text);
};
