/*
 * Wraps the RAS calls in a component that keeps the last state code and its text. Plain return
 * codes go through Result, which records failures silently; connection states go through Raise,
 * which also fires OnStateChanged. A dial's notifications arrive on the dialler's thread and are
 * queued through Shared to the thread that made the component, so that thread needs a running Qt
 * event loop. Destroying the component cuts this path but does not hang up.
 */
#include "platform/ras/MagRas.h"

#include "platform/win/CodePage.h"
#include "platform/win/Module.h"

#include <QMetaObject>
#include <QObject>

#include <map>
#include <mutex>

namespace ras {

// What the dialler's thread reaches of the component: the component may be gone when a
// notification arrives, so the thread goes through this, under its lock.
struct TMagRasCon::Shared {
    // Guards Owner and Context between the dialler's thread and the destructor; the notifier holds
    // it while it queues a call, so Context cannot vanish halfway.
    std::mutex Lock;
    TMagRasCon* Owner = nullptr;
    std::unique_ptr<QObject> Context; // lives on the component's thread
};

namespace {

const std::map<uint32_t, const char*>& StateTexts() {
    static const std::map<uint32_t, const char*> texts = {
        {0, "Anschluss wird geöffnet"},
        {1, "Anschluss ist geöffnet"},
        {2, "Gerät wird verbunden"},
        {3, "Gerät ist verbunden"},
        {4, "Alle Geräte sind verbunden"},
        {5, "Benutzername und Kennwort werden überprüft"},
        {6, "Benachrichtigung der Authentifizierung"},
        {7, "Authentifizierung wird wiederholt"},
        {8, "Rückruf wird angefordert"},
        {9, "Das Kennwort ist abgelaufen"},
        {10, "Netzwerk wird registriert"},
        {11, "Verbindungsgeschwindigkeit wird ermittelt"},
        {12, "Authentifizierung ist bestätigt"},
        {13, "Erneute Authentifizierung nach dem Rückruf"},
        {14, "Authentifiziert"},
        {15, "Rückruf wird vorbereitet"},
        {16, "Warten auf das Zurücksetzen des Modems"},
        {17, "Warten auf den Rückruf"},
        {18, "Protokolle sind eingerichtet"},
        {RASCS_PAUSED, "Interaktiver Modus"},
        {RASCS_PAUSED + 1, "Authentifizierung wird wiederholt"},
        {RASCS_PAUSED + 2, "Rückrufnummer wird erwartet"},
        {RASCS_PAUSED + 3, "Das Kennwort ist abgelaufen"},
        {RASCS_Connected, "Verbunden"},
        {RASCS_Disconnected, "Getrennt"},
    };
    return texts;
}

} // namespace

TMagRasCon::TMagRasCon(vcl::TComponent* AOwner) : vcl::TComponent(AOwner), FShared(std::make_shared<Shared>()) {
    RegisterRasApi();
    FShared->Owner = this;
    // A QObject belongs to the thread that creates it, so making Context here decides where queued
    // notifications run.
    FShared->Context = std::make_unique<QObject>();
}

TMagRasCon::~TMagRasCon() {
    std::lock_guard<std::mutex> guard(FShared->Lock);
    FShared->Owner = nullptr;
    FShared->Context.reset(); // notifications still queued for it are dropped
}

// Codes from 600 up to just below RASCS_PAUSED are errors, whose text RasGetErrorStringA already
// delivers in ANSI; the rest are looked up as states. 8193 gives "Getrennt", a number without an
// entry "Unbekannter Zustand".
std::string TMagRasCon::StateText(uint32_t State) {
    if (State >= 600 && State < RASCS_PAUSED) {
        std::string text;
        RasGetErrorStringA(State, text);
        return text;
    }
    auto it = StateTexts().find(State);
    return win::Utf8ToAnsi(it != StateTexts().end() ? it->second : "Unbekannter Zustand");
}

bool TMagRasCon::RasAvailable() const {
    win::HMODULE module = win::LoadLibraryA("rasapi32.dll");
    if (!module)
        return false;
    win::FreeLibrary(module);
    return true;
}

// Passes the code through so callers can return it directly. Zero leaves ConnectState and
// StatusStr as they were, and no event is raised either way.
uint32_t TMagRasCon::Result(uint32_t Code) {
    if (Code != 0) {
        FConnectState = uint16_t(Code);
        FStatusStr = StateText(Code);
    }
    return Code;
}

void TMagRasCon::Raise(uint16_t State, std::string Text) {
    FConnectState = State;
    FStatusStr = std::move(Text);
    if (OnStateChanged)
        OnStateChanged(this);
}

void TMagRasCon::Report(uint32_t State, uint32_t Error) {
    const uint32_t code = Error ? Error : State;
    Raise(uint16_t(code), StateText(code));
}

uint32_t TMagRasCon::GetPhoneBookEntries() {
    FPhoneBookEntries.clear();
    if (!RasAvailable())
        return Result(ERROR_CANNOT_OPEN_PHONEBOOK);
    return Result(RasEnumEntriesA(FPhoneBookEntries));
}

uint32_t TMagRasCon::GetConnections() {
    std::vector<RASCONNA> now;
    const uint32_t rc = RasAvailable() ? RasEnumConnectionsA(now, 8) : ERROR_CANNOT_OPEN_PHONEBOOK;
    auto same = [](const RASCONNA& a, const RASCONNA& b) {
        return a.hrasconn == b.hrasconn && a.szEntryName == b.szEntryName;
    };
    // Compares position by position, so the same connections in another order also count as a
    // change; it must run before the move overwrites the previous list.
    FConnectionsChanged = !std::equal(now.begin(), now.end(), FConnections.begin(), FConnections.end(), same);
    FConnections = std::move(now);
    return Result(rc);
}

uint32_t TMagRasCon::Dial(HRASCONN& Handle) {
    Handle = 0;
    if (!RasAvailable())
        return Result(ERROR_CANNOT_OPEN_PHONEBOOK);
    RASDIALPARAMSA params{FEntryName, FPhoneNumber, {}, FUserName, FPassword, {}};
    // The notifier holds only a weak pointer, because the dial may outlive the component.
    std::weak_ptr<Shared> shared = FShared;
    auto notifier = [shared](HRASCONN, DWORD state, DWORD error) {
        auto s = shared.lock();
        if (!s)
            return;
        const uint32_t code = error ? error : state;
        std::string text = StateText(code); // captured now, as the state was raised
        std::lock_guard<std::mutex> guard(s->Lock);
        if (!s->Owner)
            return;
        // Queued, not blocking: HangUp joins the dialler's thread, and a notification waiting for
        // the thread that hangs up would never return.
        QMetaObject::invokeMethod(
            s->Context.get(),
            [shared, code, text] {
                auto t = shared.lock();
                // Raise runs without the lock: a handler may call HangUp, which waits for a
                // dialler's thread that may itself be waiting for this lock.
                if (t && t->Owner)
                    t->Owner->Raise(uint16_t(code), text);
            },
            Qt::QueuedConnection);
    };
    return Result(RasDialA(params, notifier, Handle));
}

// Raises the event whether or not the state changed, and returns 0 even when the connection itself
// carries an error. An unknown handle is reported as disconnected but still returned as
// ERROR_INVALID_HANDLE.
uint32_t TMagRasCon::GetConnectStatus(HRASCONN Handle) {
    RASCONNSTATUSA status;
    const uint32_t rc = RasGetConnectStatusA(Handle, status);
    if (rc == ERROR_INVALID_HANDLE) {
        Report(RASCS_Disconnected, 0);
        return rc;
    }
    if (rc != 0)
        return Result(rc);
    Report(status.rasconnstate, status.dwError);
    return 0;
}

uint32_t TMagRasCon::HangUp(HRASCONN Handle, uint32_t LimitMs, uint32_t PollMs, bool ReportStates) {
    const uint32_t rc = RasHangUpA(Handle);
    // An invalid handle is no failure here: the connection has already ended, and the loop below
    // reports that.
    if (rc != 0 && rc != ERROR_INVALID_HANDLE)
        return Result(rc);
    uint16_t last = FConnectState;
    // waited adds up the requested pauses, not real time, so PollMs must be above zero for the
    // limit to work. With 3000 and 50 there are at most 61 queries and 60 pauses. The result is 0
    // even when the limit runs out.
    for (uint32_t waited = 0;; waited += PollMs) {
        RASCONNSTATUSA status;
        const uint32_t query = RasGetConnectStatusA(Handle, status);
        const uint32_t state = query == ERROR_INVALID_HANDLE ? RASCS_Disconnected : (status.dwError ? status.dwError : status.rasconnstate);
        if (ReportStates && uint16_t(state) != last) {
            Report(state, 0);
            last = uint16_t(state);
        }
        if (state == RASCS_Disconnected || state == ERROR_INVALID_PORT_HANDLE || waited >= LimitMs)
            break;
        RasSleep(PollMs);
    }
    return 0;
}

uint32_t TMagRasCon::GetDialParams() {
    RASDIALPARAMSA params;
    params.szEntryName = FEntryName;
    // On failure the user name and password stay as they were, while FPasswordSaved is reset to
    // false.
    const uint32_t rc = RasGetEntryDialParamsA(params, FPasswordSaved);
    if (rc == 0) {
        FUserName = params.szUserName;
        FPassword = params.szPassword;
    }
    return Result(rc);
}

uint32_t TMagRasCon::SetDialParams() {
    RASDIALPARAMSA params;
    params.szEntryName = FEntryName;
    params.szUserName = FUserName;
    params.szPassword = FPassword;
    return Result(RasSetEntryDialParamsA(params));
}

uint32_t TMagRasCon::CreatePhonebook(win::HWND Owner) {
    return Result(RasCreatePhonebookEntryA(Owner));
}

uint32_t TMagRasCon::EditPhonebook(win::HWND Owner) {
    return Result(RasEditPhonebookEntryA(Owner, FEntryName));
}

uint32_t TMagRasCon::DeletePhonebook() {
    return Result(RasDeleteEntryA(FEntryName));
}

uint32_t TMagRasCon::ValidateName(const std::string& Name) {
    return Result(RasValidateEntryNameA(Name));
}

uint32_t TMagRasCon::RenamePhonebook(const std::string& NewName) {
    if (uint32_t rc = ValidateName(NewName))
        return rc;
    const uint32_t rc = Result(RasRenameEntryA(FEntryName, NewName));
    if (rc == 0)
        FEntryName = NewName;
    return rc;
}

} // namespace ras
