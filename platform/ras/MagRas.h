// The RAS connection component TMagRasCon over the calls of "rasapi32.dll" (RasApi):
// the phonebook's entries, the active connections, dialling with state notifications,
// status queries, hang-up with a bounded wait, the entries' dial parameters and the entry
// dialogs. The state code and status text of the last notification are the component's
// ConnectState and StatusStr.
//
// A dial reports its states from the dialler's thread; the component hands each to the
// thread that made the component (the user-interface thread), in order, with the state
// and text as they were when it was raised, and raises OnStateChanged there. A status
// query and a hang-up raise it at once on the calling thread.
#pragma once

#include "platform/ras/RasApi.h"
#include "platform/vcl/Classes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace ras {

class TMagRasCon : public vcl::TComponent {
public:
    explicit TMagRasCon(vcl::TComponent* AOwner);
    ~TMagRasCon() override;

    const std::string& EntryName() const { return FEntryName; }
    void SetEntryName(const std::string& Value) { FEntryName = Value; }
    const std::string& PhoneNumber() const { return FPhoneNumber; }
    void SetPhoneNumber(const std::string& Value) { FPhoneNumber = Value; }
    const std::string& UserName() const { return FUserName; }
    void SetUserName(const std::string& Value) { FUserName = Value; }
    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& Value) { FPassword = Value; }
    int32_t SubEntry() const { return FSubEntry; }
    void SetSubEntry(int32_t Value) { FSubEntry = Value; }
    int32_t CallbackId() const { return FCallbackId; }
    void SetCallbackId(int32_t Value) { FCallbackId = Value; }
    int32_t CountryId() const { return FCountryId; }
    void SetCountryId(int32_t Value) { FCountryId = Value; }
    int32_t CountryCode() const { return FCountryCode; }
    void SetCountryCode(int32_t Value) { FCountryCode = Value; }
    int32_t EntryOptions() const { return FEntryOptions; }
    void SetEntryOptions(int32_t Value) { FEntryOptions = Value; }
    int32_t DialMode() const { return FDialMode; }
    void SetDialMode(int32_t Value) { FDialMode = Value; }

    // A RAS connection state (8192 connected, 8193 disconnected) or an error code (600 and
    // above) of the last notification, and its text.
    uint16_t ConnectState() const { return FConnectState; }
    const std::string& StatusStr() const { return FStatusStr; }
    // The status text of a state or error code.
    static std::string StateText(uint32_t State);

    // "rasapi32.dll" can be loaded.
    bool RasAvailable() const;

    // Reads the phonebook's entry names (in the order stored) into PhoneBookEntries.
    uint32_t GetPhoneBookEntries();
    const std::vector<std::string>& PhoneBookEntries() const { return FPhoneBookEntries; }

    // Reads the active connections (at most 8); ConnectionsChanged tells whether the list
    // differs from the previous reading.
    uint32_t GetConnections();
    const std::vector<RASCONNA>& Connections() const { return FConnections; }
    bool ConnectionsChanged() const { return FConnectionsChanged; }

    // Starts dialling EntryName with UserName and Password (PhoneNumber empty: the entry's
    // own); 0 or a RAS error code, and the dial's handle.
    uint32_t Dial(HRASCONN& Handle);
    // Queries the connection's state and reports it (an ended connection as 8193).
    uint32_t GetConnectStatus(HRASCONN Handle);
    // Hangs up and waits, at most LimitMs, polling every PollMs, until the state is 8193 or
    // 601; ReportStates reports each state met meanwhile.
    uint32_t HangUp(HRASCONN Handle, uint32_t LimitMs = 3000, uint32_t PollMs = 50, bool ReportStates = true);

    // Reads UserName and the saved password of EntryName (PasswordSaved tells whether one
    // is); writes them back (an empty Password removes the saved one).
    uint32_t GetDialParams();
    uint32_t SetDialParams();
    bool PasswordSaved() const { return FPasswordSaved; }

    // The entry dialogs and operations on EntryName; error codes set StatusStr.
    uint32_t CreatePhonebook(win::HWND Owner);
    uint32_t EditPhonebook(win::HWND Owner);
    uint32_t DeletePhonebook();
    uint32_t ValidateName(const std::string& Name);
    uint32_t RenamePhonebook(const std::string& NewName);

    vcl::TNotifyEvent OnStateChanged;

private:
    struct Shared;
    void Report(uint32_t State, uint32_t Error);
    void Raise(uint16_t State, std::string Text);
    uint32_t Result(uint32_t Code);

    std::string FEntryName, FPhoneNumber, FUserName, FPassword;
    int32_t FSubEntry = 0, FCallbackId = 0, FCountryId = 0, FCountryCode = 0, FEntryOptions = 0, FDialMode = 0;
    uint16_t FConnectState = 0;
    std::string FStatusStr;
    std::vector<std::string> FPhoneBookEntries;
    std::vector<RASCONNA> FConnections;
    bool FConnectionsChanged = false;
    bool FPasswordSaved = false;
    std::shared_ptr<Shared> FShared;
};

} // namespace ras
