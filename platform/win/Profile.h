// The profile (ini) functions on real files, as the Windows ones read and write them.
//
// Files are Windows-1252 text with CR LF; LF-only files are read, and a file that begins
// with a UTF-8 or UTF-16 byte-order mark is read and written back in that encoding. Lines
// that a write does not touch stay byte for byte; new lines take the file's first line end.
// Section and key names are matched without regard to case (one-to-one upper-casing) and
// without the blanks around them; a value loses the blanks around it and, on a value read,
// one pair of matching single or double quotes. Lines starting with ";" are comments; a
// line without "=" inside a section is a key with an empty value. The first of two
// sections (or keys) of the same name is the one read and written; deleting a section
// deletes every section of that name. Lines before the first section belong to none.
//
// Writes take an exclusive flock on the file's folder (never making the file for the
// lock), read the file afresh, and replace it atomically by a temporary file
// ".NAME.<random hex>.tmp" in the same folder and a rename that keeps the file's mode and
// owner; such temporary files that a killed write left are removed by the next write of
// the file. A symbolic link is followed, so the link stays and its target is replaced.
// Where the folder may not be written but the file may, the file is rewritten in place
// under the lock. Only regular files are read or written: a FIFO, device or socket gives
// ERROR_CANT_ACCESS_FILE at once (a read, the default). Names, keys or
// values holding a line break, keys holding "=" or starting with "[" or ";", and section
// names holding "]" are refused (ERROR_INVALID_PARAMETER): they could not be read back
// and would break the file's structure. Reads keep the parsed file while its inode, size
// and times are unchanged.
//
// There is no size limit anywhere; the buffer forms cut only where the caller's buffer
// ends, with the Windows return values. File names are Windows-1252 text and go through
// the file layer's path mapping (backslashes, the drive table) and its fault hook (calls
// "WritePrivateProfileStringA" and "WritePrivateProfileSectionA"); a relative name is taken
// relative to the current folder (there is no Windows folder).
#pragma once

#include "platform/win/Types.h"

#include <string>
#include <string_view>
#include <vector>

namespace win {

// The value of a key, or the default (without its trailing blanks) when the file, the
// section or the key is missing. A null section gives the list of section names, a null
// key the list of the section's key names, each name zero-terminated and the list ended
// by a second zero. The result is the number of characters copied without the final zero;
// when the buffer is too small the text is cut and the result is nSize - 1 (a value) or
// nSize - 2 (a list, which still ends with two zeros), with ERROR_MORE_DATA.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);
// The leading decimal number of the value (0 when it has none); nDefault for a missing or
// empty value.
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, int nDefault, LPCSTR lpFileName);
// The "key=value" lines of a section as a zero-separated list (buffer rules as above).
DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);

// Sets a key (appended to its section, the section appended to the file, the file created
// when missing); a null value deletes the key, a null key the whole section. All
// arguments but the file null only flushes, which has nothing to do: every write is on
// disk when the call returns. Fails (FALSE, GetLastError) when the folder is missing or
// the file may not be written.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
// Replaces a section's lines with the given ones: zero-separated strings ended by a second
// zero (a text with one zero only is read past its end, as on Windows), each of which may
// itself hold several lines separated by CR LF. A null list deletes the section.
BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);

// The same reads without a buffer.
std::string ProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                          std::string_view fileName);
std::vector<std::string> ProfileSectionNames(std::string_view fileName);
std::vector<std::string> ProfileKeyNames(std::string_view section, std::string_view fileName);
std::vector<std::string> ProfileSection(std::string_view section, std::string_view fileName);

} // namespace win
