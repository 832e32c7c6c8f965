// The registry. HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are SQLite databases, one file per
// hive; HKEY_CLASSES_ROOT is the merged view of both hives' Software\Classes (the user's
// keys first); HKEY_USERS shows the current user only. The Reg* calls behave as their
// Windows forms do and return Windows error codes (also left in GetLastError).
//
// Where the hives live: HKEY_CURRENT_USER's in KX_REGISTRY_DIR, else
// $XDG_CONFIG_HOME/velanti/registry; HKEY_LOCAL_MACHINE's in KX_REGISTRY_MACHINE_DIR, else
// KX_REGISTRY_DIR, else /var/lib/velanti/registry. A hive is writable only when its file
// (and folder) may be written by the process; otherwise every request for a write right
// fails with ERROR_ACCESS_DENIED, where Windows refuses a user without administrator rights.
//
// Values that Windows computes are answered read-only from Linux's own sources: the
// computer name, the Explorer shell folders (XDG user folders), the program folders, the
// MIME content types and character sets under HKEY_CLASSES_ROOT\MIME\Database and the
// default web browser; the shell folders are the shell's special folders. They are
// gathered once per hive opening.
//
// Key and value names are Windows-1252 text, compared without regard to case (one-to-one
// upper-casing) and stored as given. Sub-keys enumerate in the order of their upper-cased
// names, values in the order of their creation.
#pragma once

#include "platform/win/Types.h"

#include <string>
#include <vector>

namespace win {

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
using PFILETIME = FILETIME*;

// The predefined keys, with the sign-extended values of the Windows headers.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(LONG(0x80000000)));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(LONG(0x80000001)));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(LONG(0x80000002)));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(LONG(0x80000003)));
inline HKEY const HKEY_PERFORMANCE_DATA = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(LONG(0x80000004)));
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(LONG(0x80000005)));

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights of keys; the standard and generic rights are in Types.h.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = (STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY);
constexpr REGSAM KEY_WRITE = (STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = (STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                   KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK) &
                                  ~SYNCHRONIZE;

// RegCreateKeyExA options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0;
constexpr DWORD REG_OPTION_VOLATILE = 0x1;
constexpr DWORD REG_OPTION_CREATE_LINK = 0x2;
constexpr DWORD REG_OPTION_BACKUP_RESTORE = 0x4;
constexpr DWORD REG_OPTION_OPEN_LINK = 0x8;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// RegRestoreKeyA flags.
constexpr DWORD REG_WHOLE_HIVE_VOLATILE = 0x1;
constexpr DWORD REG_REFRESH_HIVE = 0x2;
constexpr DWORD REG_NO_LAZY_FLUSH = 0x4;
constexpr DWORD REG_FORCE_RESTORE = 0x8;

// Opening and closing. An empty or null sub-key opens a new handle to hKey's key. The
// rights asked for are checked against the key and the hive at opening, as on Windows;
// KEY_WOW64_* are accepted (there is one view only). A sub-key may not begin with a
// backslash or hold an empty component (ERROR_BAD_PATHNAME).
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Opens the key, or creates it with its missing parents (needs KEY_CREATE_SUB_KEY on
// hKey); lpdwDisposition, when given, receives REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY. Below HKEY_CLASSES_ROOT new keys go to HKEY_LOCAL_MACHINE's
// Software\Classes, unless their parent exists for the user only. Volatile keys are not
// supported (ERROR_NOT_SUPPORTED).
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                     const void* lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
// Closing a predefined key does nothing and succeeds.
LONG RegCloseKey(HKEY hKey);
// Writes the key's hive through to the disk.
LONG RegFlushKey(HKEY hKey);

// Values. A null or empty name is the key's unnamed default value. The data is kept byte
// for byte as written (a REG_SZ keeps the terminating zero that the writer counted).
// A query with a null lpData and a non-null lpcbData gives the size; a buffer that is too
// small gives ERROR_MORE_DATA with the size needed in *lpcbData.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED otherwise, as on NT). The rights
// of hKey do not matter; the key's own and its hive's do. An empty name deletes hKey's own
// key; a predefined key or a hive's root is never deleted (ERROR_ACCESS_DENIED).
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);

// Enumeration by index: ERROR_NO_MORE_ITEMS past the end. *lpcchName gives the buffer
// size in characters with the terminator and receives the name's length without it; a
// name that does not fit gives ERROR_MORE_DATA. Keys have no class (empty).
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Counts and maximum lengths (names in characters without the terminator, data in bytes)
// and the time of the last change of the key's values or sub-keys.
LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                      LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);

// Sub-tree export and import in a text file of our own format (not a Windows hive file);
// file names go through the file layer's path mapping.
// Saving fails with ERROR_ALREADY_EXISTS when the file exists, as on Windows; computed
// values are not saved. The export is written to an unnamed file in the target's folder
// (a hidden temporary file where the file system has none) and takes the name only when
// complete; it ends with a mark that counts its keys and values
// and carries a checksum. Restoring replaces the key's values and sub-keys with the file's
// in one transaction; a damaged or cut-off file changes nothing (ERROR_REGISTRY_CORRUPT),
// and so does one beyond Windows' limits (key names of 255 characters, value names of
// 16,383, 512 levels below the hive's root, no zero byte in a name). Exports of the first
// form, without the end mark, are read without that check. A file over 64 MiB gives
// ERROR_FILE_TOO_LARGE, and what is not a regular file ERROR_CANT_ACCESS_FILE, unread.
LONG RegSaveKeyA(HKEY hKey, LPCSTR lpFile, const void* lpSecurityAttributes);
LONG RegRestoreKeyA(HKEY hKey, LPCSTR lpFile, DWORD dwFlags);
// There are no hive files to load, unload or replace: ERROR_NOT_SUPPORTED.
LONG RegLoadKeyA(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpFile);
LONG RegUnLoadKeyA(HKEY hKey, LPCSTR lpSubKey);
LONG RegReplaceKeyA(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpNewFile, LPCSTR lpOldFile);

// Local machine only: a null or empty name, or this computer's name (with or without
// leading backslashes), gives a new handle to hKey's key; any other machine
// ERROR_BAD_NETPATH.
LONG RegConnectRegistryA(LPCSTR lpMachineName, HKEY hKey, PHKEY phkResult);

// Caps the rights that any later opening of a key may be granted (samMaximum), the way a
// key's security descriptor does on Windows; kept in the hive. KEY_ALL_ACCESS lifts the
// cap. Needs the hive to be writable.
LONG RegSetKeyAccessLimit(HKEY hKey, LPCSTR lpSubKey, REGSAM samMaximum);

// Where the hives live and what the computed values are drawn from. Folders and files are
// Windows-1252 text.
struct RegistryLocation {
    std::string UserDir;
    std::string MachineDir;
    // Refuses every write to HKEY_LOCAL_MACHINE whatever its file allows, as for a user
    // without administrator rights (the installer's or a test's choice).
    bool MachineReadOnly = false;
    // How long a call waits for a hive that another process is writing before it gives
    // ERROR_BUSY.
    int BusyMilliseconds = 10000;
    // Content types in the mime.types format, then shared-mime-info globs2 files; earlier
    // files win.
    std::vector<std::string> MimeTypesFiles;
    std::vector<std::string> MimeGlobsFiles;
};

// The location from the environment (see the top of this file).
RegistryLocation DefaultRegistryLocation();
// Replaces the location: closes every open key (their handles become invalid) and both
// hives, and gathers the computed values anew on next use. Until the first call the
// default location is used.
void SetRegistryLocation(const RegistryLocation& location);

// The file names of the two hives inside their folders.
constexpr const char* kUserHiveFile = "HKEY_CURRENT_USER.db";
constexpr const char* kMachineHiveFile = "HKEY_LOCAL_MACHINE.db";

} // namespace win
