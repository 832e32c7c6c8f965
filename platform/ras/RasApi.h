// The RAS calls of the built-in "rasapi32.dll" over a simulated phonebook and dialler.
//
// The phonebook is an ini file (KX_RAS_PHONEBOOK, default
// $XDG_CONFIG_HOME/velanti/rasphone.ini), one section per entry in the order stored:
//     [Büro]
//     PhoneNumber=0711 123456
//     Device=Modem
//     UserName=anna
//     SimSteps=0,1,2,3,4,5,14,8192   (the states a dial runs through; this is the default)
//     SimFail=691@5                  (optional: the dial fails with 691 at state 5)
//     SimDelayMs=50                  (pause before each state; default 50)
// The file never holds a password: a saved one goes to the desktop's secret store, or
// lives with the process when no store answers (RasPasswords).
//
// A dial runs on a worker thread of its own that calls the notifier for each state; its
// pauses go through the simulator's sleep, which tests replace. Connections that reached
// the connected state are entered in a table of the phonebook in the session folder
// ("ras-connections-<hash of the phonebook's path>", under a lock) with their process, so
// that every process of the user on that phonebook sees them and a helper process can make
// an "outside" connection; a process that ended takes its connections with it.
#pragma once

#include "platform/win/Types.h"
#include "platform/win/Windows.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ras {

using win::DWORD;
using HRASCONN = uint32_t;

// Connection states (RASCONNSTATE).
constexpr DWORD RASCS_OpenPort = 0;
constexpr DWORD RASCS_PAUSED = 0x1000;
constexpr DWORD RASCS_DONE = 0x2000;
constexpr DWORD RASCS_Connected = RASCS_DONE;
constexpr DWORD RASCS_Disconnected = RASCS_DONE + 1;

// Errors of the RAS calls.
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD PENDING = 600;
constexpr DWORD ERROR_INVALID_PORT_HANDLE = 601;
constexpr DWORD ERROR_PORT_ALREADY_OPEN = 602;
constexpr DWORD ERROR_CANNOT_OPEN_PHONEBOOK = 621;
constexpr DWORD ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;
constexpr DWORD ERROR_CANNOT_WRITE_PHONEBOOK = 624;
constexpr DWORD ERROR_USER_DISCONNECTION = 631;
constexpr DWORD ERROR_NO_ANSWER = 678;
constexpr DWORD ERROR_NO_DIALTONE = 680;
constexpr DWORD ERROR_AUTHENTICATION_FAILURE = 691;

struct RASCONNA {
    HRASCONN hrasconn = 0;
    std::string szEntryName;
};

struct RASDIALPARAMSA {
    std::string szEntryName;
    std::string szPhoneNumber;   // empty: the entry's own number
    std::string szCallbackNumber;
    std::string szUserName;
    std::string szPassword;
    std::string szDomain;
};

struct RASCONNSTATUSA {
    DWORD rasconnstate = 0;
    DWORD dwError = 0;
    std::string szDeviceName;
};

// What the entry dialogs show and edit.
struct RASENTRYA {
    std::string Name;
    std::string PhoneNumber;
    std::string Device;
};

// Called on the dial's worker thread for each state; dwError is 0 or the error that
// stopped the dial at that state.
using RasDialNotifier = std::function<void(HRASCONN hrasconn, DWORD rasconnstate, DWORD dwError)>;

// Entry names in the order stored.
DWORD RasEnumEntriesA(std::vector<std::string>& entries);
// The active connections of the user, oldest first, at most max.
DWORD RasEnumConnectionsA(std::vector<RASCONNA>& connections, size_t max = 8);
// Starts a dial of the entry; the handle is valid until RasHangUpA, also when the dial
// failed. 623 for an unknown entry.
DWORD RasDialA(const RASDIALPARAMSA& params, RasDialNotifier notifier, HRASCONN& hrasconn);
// ERROR_INVALID_HANDLE for a handle that is no dial of this process and no connection.
DWORD RasGetConnectStatusA(HRASCONN hrasconn, RASCONNSTATUSA& status);
// Stops the dial (waiting for its thread) and ends the connection.
DWORD RasHangUpA(HRASCONN hrasconn);

// The user name from the phonebook and the saved password (passwordSaved tells whether one
// is).
DWORD RasGetEntryDialParamsA(RASDIALPARAMSA& params, bool& passwordSaved);
// Writes the user name and saves the password (RasPasswords); an empty password removes
// the saved one.
DWORD RasSetEntryDialParamsA(const RASDIALPARAMSA& params);

// The entry dialogs; the default one is a form of the class library (installed by
// SetRasEntryDialog). A dialog answers false when the user cancelled.
using RasEntryDialog = std::function<bool(win::HWND owner, RASENTRYA& entry, bool isNew)>;
void SetRasEntryDialog(RasEntryDialog dialog);
// ERROR_CANCELLED when the user cancelled, ERROR_CANNOT_OPEN_PHONEBOOK without a dialog.
DWORD RasCreatePhonebookEntryA(win::HWND owner);
DWORD RasEditPhonebookEntryA(win::HWND owner, const std::string& entryName);
DWORD RasDeleteEntryA(const std::string& entryName);
// ERROR_INVALID_NAME for an empty or malformed name, ERROR_ALREADY_EXISTS for a name in use.
DWORD RasValidateEntryNameA(const std::string& entryName);
DWORD RasRenameEntryA(const std::string& oldName, const std::string& newName);

// The German text of a RAS error (Windows-1252); 0 when known, else ERROR_INVALID_PARAMETER
// with a general text.
DWORD RasGetErrorStringA(DWORD error, std::string& text);

// The built-in module "rasapi32.dll": registered by the first use of these calls; a test
// makes it missing (LoadLibraryA then fails) with SetRasLibraryPresent(false).
void RegisterRasApi();
void SetRasLibraryPresent(bool present);

// The simulator's pause before each dial state (default: a real sleep).
void SetRasSleep(std::function<void(uint32_t milliseconds)> sleep);
void RasSleep(uint32_t milliseconds);

// The phonebook file in use.
std::string RasPhonebookFile();

} // namespace ras
