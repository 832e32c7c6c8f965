/*
 * Plays the RAS calls without a modem. The phonebook is an ini file, and dialling an entry starts
 * a thread that steps through the states scripted in that entry, calling the notifier for each. On
 * reaching connected, it records the connection in a table file that the user's processes share,
 * so others can list it and hang it up. Status queries ask this process's dials first and then the
 * table; hanging up stops the thread before it removes the record. Entry names match without
 * regard to case, and StoredName supplies the stored spelling.
 */
#include "platform/ras/RasApi.h"

#include "platform/ras/RasPasswords.h"
#include "platform/win/CodePage.h"
#include "platform/win/Module.h"
#include "platform/win/Profile.h"
#include "platform/win/Session.h"
#include "platform/win/Shell.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace ras {
using namespace win;

namespace {

// ---- phonebook ----------------------------------------------------------------------------

std::string Key(const std::string& name) {
    // Upper case in code page 1252, so umlauts match too: "büro" and "BÜRO" give the same key.
    std::string k = name;
    for (auto& c : k)
        c = char(CharUpper1252(static_cast<unsigned char>(c)));
    return k;
}

// Splits a list of zero-terminated names: "A\0BC\0" with length 5 gives "A" and "BC". Empty pieces
// are skipped, and text without its zero inside the length is dropped.
std::vector<std::string> ZeroList(const std::vector<char>& buffer, DWORD length) {
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t i = 0; i < length; ++i)
        if (buffer[i] == '\0') {
            if (i > start)
                result.emplace_back(&buffer[start], i - start);
            start = i + 1;
        }
    return result;
}

std::vector<std::string> SectionNames(const std::string& file) {
    std::vector<char> buffer(4096);
    for (;;) {
        DWORD n = GetPrivateProfileSectionNamesA(buffer.data(), DWORD(buffer.size()), file.c_str());
        // A list cut off by the buffer is reported as size minus 2, so only a smaller count is
        // complete; otherwise the read is repeated with four times the room.
        if (n + 2 < buffer.size())
            return ZeroList(buffer, n);
        buffer.resize(buffer.size() * 4);
    }
}

std::string Value(const std::string& file, const std::string& section, const char* key, const char* def = "") {
    std::vector<char> buffer(1024);
    for (;;) {
        DWORD n = GetPrivateProfileStringA(section.c_str(), key, def, buffer.data(), DWORD(buffer.size()), file.c_str());
        if (n + 1 < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 4);
    }
}

// The entry's name as stored, or empty when the phonebook has no such entry.
std::string StoredName(const std::string& name) {
    for (const auto& n : SectionNames(RasPhonebookFile()))
        if (Key(n) == Key(name))
            return n;
    return {};
}

struct Script {
    std::vector<DWORD> Steps;
    DWORD FailError = 0;
    DWORD FailState = 0;
    uint32_t DelayMs = 50;
};

// Reads the script from the entry's own keys. The default steps take at least 8 times 50 ms, 400
// ms, to connect. SimFail has the form error@state: "691@5" fails with 691 in state 5, after 0 to
// 4 went through; without an @ nothing fails.
Script ReadScript(const std::string& entry) {
    const std::string file = RasPhonebookFile();
    Script s;
    std::stringstream steps(Value(file, entry, "SimSteps", "0,1,2,3,4,5,14,8192"));
    for (std::string item; std::getline(steps, item, ',');)
        if (!item.empty())
            s.Steps.push_back(DWORD(std::strtoul(item.c_str(), nullptr, 10)));
    const std::string fail = Value(file, entry, "SimFail");
    if (const auto at = fail.find('@'); at != std::string::npos) {
        s.FailError = DWORD(std::strtoul(fail.c_str(), nullptr, 10));
        s.FailState = DWORD(std::strtoul(fail.c_str() + at + 1, nullptr, 10));
    }
    s.DelayMs = uint32_t(std::strtoul(Value(file, entry, "SimDelayMs", "50").c_str(), nullptr, 10));
    return s;
}

// ---- connections shared by the user's processes -------------------------------------------

struct SharedConnection {
    HRASCONN Handle;
    pid_t Pid;
    std::string Entry;
};

struct SharedTable {
    HRASCONN Next = 0x10000;
    std::vector<SharedConnection> Connections;
};

// One table per phonebook: the connections are those of its entries.
std::string ConnectionTableName(const std::string& phonebook) {
    // FNV-1a over the path's bytes, since a path with slashes cannot be a file name itself. The
    // same phonebook written as two different paths gets two tables.
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : phonebook) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    char name[48];
    std::snprintf(name, sizeof name, "ras-connections-%016llx", static_cast<unsigned long long>(h));
    return name;
}

bool Alive(pid_t pid) {
    // Signal 0 only tests for the process. An error other than ESRCH, such as missing permission,
    // still means that it exists.
    return pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH;
}

// Runs change on the table under the file's lock and writes the table back.
template <typename F>
auto WithTable(F change) {
    // Each call opens the file anew, so flock also keeps threads of one process apart; change must
    // therefore not call WithTable again, or it would wait for itself. If the file cannot be
    // opened, change runs on an empty table and nothing is kept.
    const std::string path = SessionDirectory() + "/" + ConnectionTableName(RasPhonebookFile());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    SharedTable table;
    if (fd >= 0) {
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        std::istringstream in(text);
        in >> table.Next;
        if (table.Next < 0x10000)
            table.Next = 0x10000;
        // The first line holds Next, the others handle, process and entry: "65537", then "65536
        // 4711 Test". The rest of the first line comes up empty here and is skipped.
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            SharedConnection c{};
            if (!(fields >> c.Handle >> c.Pid))
                continue;
            fields.get();
            std::getline(fields, c.Entry);
            // Connections of ended processes are dropped here and so vanish from the file on the
            // write below, even when the call only wanted to read.
            if (Alive(c.Pid))
                table.Connections.push_back(c);
        }
    }
    auto result = change(table);
    if (fd >= 0) {
        std::ostringstream out;
        out << table.Next << "\n";
        for (const auto& c : table.Connections)
            out << c.Handle << " " << c.Pid << " " << c.Entry << "\n";
        const std::string data = out.str();
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, data.data(), data.size(), 0) != ssize_t(data.size())) {
            // a short write leaves a table the next reader parses as far as it goes
        }
        ::close(fd);
    }
    return result;
}

// ---- dials of this process ----------------------------------------------------------------

struct Dial {
    HRASCONN Handle = 0;
    std::string Entry;
    std::atomic<bool> Cancelled{false};
    // Guards State and Error, which the worker writes while status queries read them; Handle and
    // Entry are set before the worker starts.
    std::mutex Lock;
    DWORD State = RASCS_OpenPort;
    DWORD Error = 0;
    std::thread Worker;
    ~Dial() {
        // Destroying a joinable std::thread ends the program, and the last reference may be
        // dropped by the worker, which cannot join itself.
        if (Worker.joinable())
            Worker.detach(); // a dial that was never hung up ends with the process
    }
};

std::mutex GDialLock;
std::map<HRASCONN, std::shared_ptr<Dial>> GDials;

// Runs on the dial's own thread; its shared pointer keeps the dial alive after RasHangUpA has
// taken it from GDials. Each step stores the state first, then records a connection, then
// notifies, so a notifier that queries finds what it was told. The first error, connected or
// disconnected ends the run.
void RunDial(std::shared_ptr<Dial> dial, Script script, RasDialNotifier notifier) {
    for (DWORD state : script.Steps) {
        RasSleep(script.DelayMs);
        // Checked only after the pause, so a hang-up can take up to one DelayMs.
        if (dial->Cancelled)
            return;
        const DWORD error = script.FailError && state == script.FailState ? script.FailError : 0;
        {
            std::lock_guard<std::mutex> guard(dial->Lock);
            dial->State = state;
            dial->Error = error;
        }
        if (state == RASCS_Connected && !error)
            WithTable([&](SharedTable& t) {
                t.Connections.push_back({dial->Handle, getpid(), dial->Entry});
                return 0;
            });
        // Called without dial->Lock, so the notifier may query the status or hang up.
        if (notifier)
            notifier(dial->Handle, state, error);
        if (error || state == RASCS_Connected || state == RASCS_Disconnected)
            return;
    }
}

std::shared_ptr<Dial> FindDial(HRASCONN h) {
    std::lock_guard<std::mutex> guard(GDialLock);
    auto it = GDials.find(h);
    return it == GDials.end() ? nullptr : it->second;
}

bool GPresent = true;
std::mutex GSleepLock;
std::function<void(uint32_t)> GSleep;
std::mutex GDialogLock;
RasEntryDialog GEntryDialog;

bool Present() {
    return GPresent;
}

// The exports name the calls; their addresses only tell that the module has them.
FARPROC Export(const void* f) {
    return reinterpret_cast<FARPROC>(const_cast<void*>(f));
}

// Allows 1 to 256 bytes, not only blanks and no leading dot. Brackets, equals signs and line
// breaks would break the ini file's syntax; "Test/2" is refused for its slash.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > 256 || name[0] == '.' || name.find_first_not_of(' ') == std::string::npos)
        return false;
    return name.find_first_of("[]\r\n\\/:*?\"<>|=") == std::string::npos;
}

// Sets only these two keys, so the entry's user name and script survive an edit.
void WriteEntry(const std::string& file, const RASENTRYA& entry) {
    WritePrivateProfileStringA(entry.Name.c_str(), "PhoneNumber", entry.PhoneNumber.c_str(), file.c_str());
    WritePrivateProfileStringA(entry.Name.c_str(), "Device", entry.Device.c_str(), file.c_str());
}

} // namespace

std::string RasPhonebookFile() {
    const char* file = std::getenv("KX_RAS_PHONEBOOK");
    if (file && *file)
        return file;
    return SpecialFolderPath(CSIDL_APPDATA) + "/velanti/rasphone.ini";
}

void RegisterRasApi() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterBuiltinModule("rasapi32.dll",
                              {{"RasEnumEntriesA", 0, Export(reinterpret_cast<const void*>(&RasEnumEntriesA))},
                               {"RasDialA", 0, Export(reinterpret_cast<const void*>(&RasDialA))},
                               {"RasHangUpA", 0, Export(reinterpret_cast<const void*>(&RasHangUpA))}},
                              &Present);
    });
}

void SetRasLibraryPresent(bool present) {
    GPresent = present;
}

void SetRasSleep(std::function<void(uint32_t)> sleep) {
    std::lock_guard<std::mutex> guard(GSleepLock);
    GSleep = std::move(sleep);
}

void RasSleep(uint32_t milliseconds) {
    std::function<void(uint32_t)> sleep;
    {
        // Copied under the lock but called outside it, so one dial's pause does not hold up others
        // or SetRasSleep.
        std::lock_guard<std::mutex> guard(GSleepLock);
        sleep = GSleep;
    }
    if (sleep)
        sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD RasEnumEntriesA(std::vector<std::string>& entries) {
    entries = SectionNames(RasPhonebookFile());
    return 0;
}

// Lists connected dials only, from the processes using this phonebook, and stops at max; a dial
// still under way is not in the table.
DWORD RasEnumConnectionsA(std::vector<RASCONNA>& connections, size_t max) {
    connections.clear();
    WithTable([&](SharedTable& t) {
        for (const auto& c : t.Connections)
            if (connections.size() < max)
                connections.push_back({c.Handle, c.Entry});
        return 0;
    });
    return 0;
}

// Only the entry name is used: the script, not the user name or password, decides how the dial
// ends. 0 means started, not connected; later failures come through the notifier or a status
// query.
DWORD RasDialA(const RASDIALPARAMSA& params, RasDialNotifier notifier, HRASCONN& hrasconn) {
    hrasconn = 0;
    const std::string entry = StoredName(params.szEntryName);
    if (entry.empty())
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    auto dial = std::make_shared<Dial>();
    dial->Entry = entry;
    dial->Handle = WithTable([](SharedTable& t) { return t.Next++; });
    {
        std::lock_guard<std::mutex> guard(GDialLock);
        // Entered before the worker starts, so the first notification can already query the
        // handle.
        GDials[dial->Handle] = dial;
    }
    hrasconn = dial->Handle;
    dial->Worker = std::thread(RunDial, dial, ReadScript(entry), std::move(notifier));
    return 0;
}

DWORD RasGetConnectStatusA(HRASCONN hrasconn, RASCONNSTATUSA& status) {
    status = {};
    // A dial of this process answers for itself, also while dialling or after it failed, until it
    // is hung up. A handle found only in the table is another process's and can only be connected;
    // its device name stays empty.
    if (auto dial = FindDial(hrasconn)) {
        std::lock_guard<std::mutex> guard(dial->Lock);
        status.rasconnstate = dial->State;
        status.dwError = dial->Error;
        status.szDeviceName = Value(RasPhonebookFile(), dial->Entry, "Device");
        return 0;
    }
    const bool connected = WithTable([&](SharedTable& t) {
        for (const auto& c : t.Connections)
            if (c.Handle == hrasconn)
                return true;
        return false;
    });
    if (!connected)
        return ERROR_INVALID_HANDLE;
    status.rasconnstate = RASCS_Connected;
    return 0;
}

DWORD RasHangUpA(HRASCONN hrasconn) {
    std::shared_ptr<Dial> dial;
    {
        std::lock_guard<std::mutex> guard(GDialLock);
        if (auto it = GDials.find(hrasconn); it != GDials.end()) {
            dial = it->second;
            GDials.erase(it);
        }
    }
    if (dial) {
        // The worker is joined outside GDialLock, since its notifier may need that lock for a
        // status query. A hang-up from inside the notifier runs on the worker itself and detaches
        // instead.
        dial->Cancelled = true;
        if (dial->Worker.joinable() && dial->Worker.get_id() != std::this_thread::get_id())
            dial->Worker.join();
        else if (dial->Worker.joinable())
            dial->Worker.detach();
    }
    // Runs after the join, so a connection recorded at the last moment is removed too. For another
    // process's connection only the record goes; that process keeps its dial.
    const bool known = WithTable([&](SharedTable& t) {
        const size_t before = t.Connections.size();
        std::erase_if(t.Connections, [&](const SharedConnection& c) { return c.Handle == hrasconn; });
        return before != t.Connections.size();
    });
    return dial || known ? 0 : ERROR_INVALID_HANDLE;
}

DWORD RasGetEntryDialParamsA(RASDIALPARAMSA& params, bool& passwordSaved) {
    passwordSaved = false;
    const std::string entry = StoredName(params.szEntryName);
    if (entry.empty())
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    params.szUserName = Value(RasPhonebookFile(), entry, "UserName");
    params.szPassword.clear();
    if (auto password = LoadEntryPassword(RasPhonebookFile(), entry)) {
        params.szPassword = std::move(*password);
        passwordSaved = true;
    }
    return 0;
}

DWORD RasSetEntryDialParamsA(const RASDIALPARAMSA& params) {
    const std::string entry = StoredName(params.szEntryName);
    if (entry.empty())
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    if (!WritePrivateProfileStringA(entry.c_str(), "UserName", params.szUserName.c_str(), RasPhonebookFile().c_str()))
        return ERROR_CANNOT_WRITE_PHONEBOOK;
    SaveEntryPassword(RasPhonebookFile(), entry, params.szPassword);
    return 0;
}

void SetRasEntryDialog(RasEntryDialog dialog) {
    std::lock_guard<std::mutex> guard(GDialogLock);
    GEntryDialog = std::move(dialog);
}

namespace {

DWORD RunEntryDialog(HWND owner, RASENTRYA& entry, bool isNew) {
    RasEntryDialog dialog;
    {
        std::lock_guard<std::mutex> guard(GDialogLock);
        dialog = GEntryDialog;
    }
    if (!dialog)
        return ERROR_CANNOT_OPEN_PHONEBOOK;
    return dialog(owner, entry, isNew) ? 0 : ERROR_CANCELLED;
}

} // namespace

DWORD RasCreatePhonebookEntryA(HWND owner) {
    RASENTRYA entry;
    if (DWORD rc = RunEntryDialog(owner, entry, true))
        return rc;
    // The name is checked only after the dialog; a bad or taken one is returned as an error and
    // nothing is written.
    if (DWORD rc = RasValidateEntryNameA(entry.Name))
        return rc;
    WriteEntry(RasPhonebookFile(), entry);
    return 0;
}

DWORD RasEditPhonebookEntryA(HWND owner, const std::string& entryName) {
    const std::string file = RasPhonebookFile();
    RASENTRYA entry{StoredName(entryName), {}, {}};
    if (entry.Name.empty())
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    entry.PhoneNumber = Value(file, entry.Name, "PhoneNumber");
    entry.Device = Value(file, entry.Name, "Device");
    const std::string oldName = entry.Name;
    if (DWORD rc = RunEntryDialog(owner, entry, false))
        return rc;
    // Renamed first, so that the section moves with its other keys; writing under the new name
    // alone would leave the old entry beside it.
    if (Key(entry.Name) != Key(oldName))
        if (DWORD rc = RasRenameEntryA(oldName, entry.Name))
            return rc;
    WriteEntry(file, entry);
    return 0;
}

DWORD RasDeleteEntryA(const std::string& entryName) {
    const std::string entry = StoredName(entryName);
    if (entry.empty())
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    if (!WritePrivateProfileStringA(entry.c_str(), nullptr, nullptr, RasPhonebookFile().c_str()))
        return ERROR_CANNOT_WRITE_PHONEBOOK;
    SaveEntryPassword(RasPhonebookFile(), entry, "");
    return 0;
}

DWORD RasValidateEntryNameA(const std::string& entryName) {
    if (!ValidName(entryName))
        return ERROR_INVALID_NAME;
    return StoredName(entryName).empty() ? 0 : ERROR_ALREADY_EXISTS;
}

DWORD RasRenameEntryA(const std::string& oldName, const std::string& newName) {
    const std::string file = RasPhonebookFile();
    const std::string entry = StoredName(oldName);
    if (entry.empty())
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    if (!ValidName(newName))
        return ERROR_INVALID_NAME;
    // A change of case alone is allowed, as the name then only meets its own entry.
    if (Key(newName) != Key(entry) && !StoredName(newName).empty())
        return ERROR_ALREADY_EXISTS;
    std::vector<char> buffer(65536);
    const DWORD n = GetPrivateProfileSectionA(entry.c_str(), buffer.data(), DWORD(buffer.size()), file.c_str());
    std::string section(buffer.data(), n);
    section.push_back('\0'); // with c_str's zero the list ends in two
    // Deleted before written: the profile calls ignore case in section names, so after a change of
    // case alone a later delete would hit the new section.
    if (!WritePrivateProfileStringA(entry.c_str(), nullptr, nullptr, file.c_str()) ||
        !WritePrivateProfileSectionA(newName.c_str(), section.c_str(), file.c_str()))
        return ERROR_CANNOT_WRITE_PHONEBOOK;
    MoveEntryPassword(file, entry, newName);
    return 0;
}

// Sets a text even for an unknown code: 650 has no entry, so it yields "RAS-Fehler 650." and
// ERROR_INVALID_PARAMETER. StateText relies on this and ignores the result.
DWORD RasGetErrorStringA(DWORD error, std::string& text) {
    static const std::map<DWORD, const char*> texts = {
        {ERROR_INVALID_HANDLE, "Das Handle ist ungültig."},
        {ERROR_INVALID_NAME, "Der Name der DFÜ-Verbindung ist ungültig."},
        {ERROR_ALREADY_EXISTS, "Eine DFÜ-Verbindung dieses Namens existiert bereits."},
        {ERROR_CANCELLED, "Der Vorgang wurde vom Benutzer abgebrochen."},
        {PENDING, "Ein Vorgang ist noch nicht abgeschlossen."},
        {ERROR_INVALID_PORT_HANDLE, "Das Anschlusshandle ist ungültig."},
        {ERROR_PORT_ALREADY_OPEN, "Der Anschluss ist bereits geöffnet."},
        {ERROR_CANNOT_OPEN_PHONEBOOK, "Das Telefonbuch kann nicht geöffnet werden."},
        {ERROR_CANNOT_FIND_PHONEBOOK_ENTRY, "Der Eintrag wurde im Telefonbuch nicht gefunden."},
        {ERROR_CANNOT_WRITE_PHONEBOOK, "Das Telefonbuch kann nicht geschrieben werden."},
        {ERROR_USER_DISCONNECTION, "Die Verbindung wurde vom Benutzer getrennt."},
        {ERROR_NO_ANSWER, "Die Gegenstelle antwortet nicht."},
        {ERROR_NO_DIALTONE, "Kein Wählton."},
        {ERROR_AUTHENTICATION_FAILURE,
         "Der Zugriff wurde verweigert: Benutzername oder Kennwort sind für diese Domäne ungültig."},
    };
    if (auto it = texts.find(error); it != texts.end()) {
        text = Utf8ToAnsi(it->second);
        return 0;
    }
    text = "RAS-Fehler " + std::to_string(error) + ".";
    return win::ERROR_INVALID_PARAMETER;
}

} // namespace ras
