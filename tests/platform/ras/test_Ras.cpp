/*
 * Runs a phonebook and dial-up component against an INI phonebook in a folder of the process's
 * own, where Sim keys script a dial's states, delay and failure. The base fixture sets the
 * environment and replaces the dial's sleep. Dial notifications arrive through Qt's event queue,
 * so tests pump events until the expected state shows before checking what was reported. Helper
 * programs started as processes of their own show what others see of connections and saved
 * passwords. The suite at the end repeats one password scenario with three session bus setups,
 * each needing a fresh process.
 */
#include "platform/ras/MagRas.h"
#include "platform/ras/RasApi.h"
#include "platform/win/Profile.h"
#include "tests/fixtures/CaseName.h"
#include "tests/fixtures/RasOutsideDialer.h"
#include "tests/platform/ras/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <libsecret/secret.h>
#include <QElapsedTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace ras;
namespace fs = std::filesystem;

namespace {

void EnsureApplication() {
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so
        // both must be static. The check above keeps a second application object from being made,
        // which Qt does not allow.
        static int argc = 1;
        static char name[] = "test_platform_ras";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives as long as the test process
    }
}

// Every test has its phonebook and session folder (the shared connection table), named
// with the process id, since the cases run side by side.
class RasTest : public ::testing::Test {
protected:
    // Sets the environment before a test makes its component. HOME must be set, since the path is
    // built straight from it.
    void SetUp() override {
        EnsureApplication();
        FDir = (fs::path(std::getenv("HOME")) / ("ras-" + std::to_string(getpid()))).string();
        // The process keeps its session folder once chosen: only its table starts afresh.
        fs::create_directories(FDir + "/session");
        // The rfind from position 0 is a prefix test: it removes files whose names start with
        // ras-connections and leaves others in the folder alone.
        for (const auto& e : fs::directory_iterator(FDir + "/session"))
            if (e.path().filename().string().rfind("ras-connections", 0) == 0)
                fs::remove(e.path());
        setenv("KX_SESSION_DIR", (FDir + "/session").c_str(), 1);
        FBook = FDir + "/rasphone.ini";
        setenv("KX_RAS_PHONEBOOK", FBook.c_str(), 1);
        // The hook notes the requested milliseconds and returns at once, so a scripted dial takes
        // no real time and its delays can be compared afterwards.
        SetRasSleep([this](uint32_t ms) { FSlept.push_back(ms); });
    }
    // These hooks are process-wide, and the sleep hook captures this fixture, so it must be taken
    // out before the fixture goes.
    void TearDown() override {
        SetRasSleep(nullptr);
        SetRasLibraryPresent(true);
        fs::remove(FBook);
    }
    // Replaces the whole phonebook. The temporary stream closes at the end of the statement, so
    // the text is in the file before the next line runs.
    void Write(const std::string& text) { std::ofstream(FBook) << text; }
    // Returns the raw bytes of the phonebook, or an empty string when the file cannot be opened.
    std::string Book() const {
        std::ifstream in(FBook);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Processes queued notifications until pred holds (bounded by a generous limit).
    template <typename Pred>
    bool Until(Pred pred) {
        QElapsedTimer timer;
        timer.start();
        // Each pass lets Qt deliver events for up to 20 ms, and the loop gives up after 10
        // seconds. Asking pred once more at the end makes a timeout return false unless the
        // condition has just come true.
        while (!pred() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pred();
    }
    std::string FDir, FBook;
    std::vector<uint32_t> FSlept;
};

TEST_F(RasTest, EntriesKeepTheirOrderAndTheirPasswordsStayOutOfThePhonebook) {
    Write("[Zentrale]\nPhoneNumber=1\nUserName=anna\n[B\xFCro ISDN]\nPhoneNumber=2\n[Alt]\nPhoneNumber=3\n");
    TMagRasCon ras(nullptr);
    ASSERT_TRUE(ras.RasAvailable());
    EXPECT_EQ(ras.GetPhoneBookEntries(), 0u);
    EXPECT_EQ(ras.PhoneBookEntries(), (std::vector<std::string>{"Zentrale", "B\xFCro ISDN", "Alt"}));

    ras.SetEntryName("zentrale"); // names are matched without regard to case
    ASSERT_EQ(ras.GetDialParams(), 0u);
    EXPECT_EQ(ras.UserName(), "anna");
    EXPECT_FALSE(ras.PasswordSaved());
    ras.SetUserName("berta");
    ras.SetPassword("geheim");
    ASSERT_EQ(ras.SetDialParams(), 0u);
    // Blanking both fields first proves that the values checked next were read back and are not
    // left over in the component.
    ras.SetUserName("");
    ras.SetPassword("");
    ASSERT_EQ(ras.GetDialParams(), 0u);
    EXPECT_EQ(ras.UserName(), "berta");
    EXPECT_EQ(ras.Password(), "geheim");
    EXPECT_TRUE(ras.PasswordSaved());
    EXPECT_EQ(Book().find("geheim"), std::string::npos);

    // An empty password removes the saved one.
    ras.SetPassword("");
    ASSERT_EQ(ras.SetDialParams(), 0u);
    ASSERT_EQ(ras.GetDialParams(), 0u);
    EXPECT_FALSE(ras.PasswordSaved());

    ras.SetEntryName("Fehlt");
    EXPECT_EQ(ras.GetDialParams(), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    EXPECT_EQ(ras.StatusStr(), "Der Eintrag wurde im Telefonbuch nicht gefunden.");
}

TEST_F(RasTest, RenameChecksTheNewNameAndTakesThePasswordAlong) {
    Write("[Zentrale]\nPhoneNumber=1\n[Alt]\nPhoneNumber=3\n");
    TMagRasCon ras(nullptr);
    ras.SetEntryName("Zentrale");
    ras.SetUserName("anna");
    ras.SetPassword("pw");
    ASSERT_EQ(ras.SetDialParams(), 0u);

    // The entry Alt already exists, and alt differs only in case, so the rename is refused. The
    // empty name and the one with brackets, which delimit sections in an INI file, are refused as
    // invalid.
    EXPECT_EQ(ras.RenamePhonebook("alt"), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(ras.StatusStr().empty());
    EXPECT_EQ(ras.RenamePhonebook(""), ERROR_INVALID_NAME);
    EXPECT_EQ(ras.RenamePhonebook("a[b]"), ERROR_INVALID_NAME);
    ASSERT_EQ(ras.RenamePhonebook("Neu"), 0u);
    // A successful rename also moves the component on to the new name, so the later calls act on
    // Neu without another SetEntryName.
    EXPECT_EQ(ras.EntryName(), "Neu");
    ras.GetPhoneBookEntries();
    // The renamed entry moves to the end: Zentrale stood before Alt, Neu stands after it.
    EXPECT_EQ(ras.PhoneBookEntries(), (std::vector<std::string>{"Alt", "Neu"}));
    ASSERT_EQ(ras.GetDialParams(), 0u);
    EXPECT_EQ(ras.UserName(), "anna");
    EXPECT_EQ(ras.Password(), "pw");
    // Reading the number from the file under the new name shows that the entry's other keys moved
    // with it.
    char number[16];
    win::GetPrivateProfileStringA("Neu", "PhoneNumber", "", number, sizeof number, FBook.c_str());
    EXPECT_STREQ(number, "1");

    ASSERT_EQ(ras.DeletePhonebook(), 0u);
    ras.GetPhoneBookEntries();
    EXPECT_EQ(ras.PhoneBookEntries(), std::vector<std::string>{"Alt"});
    EXPECT_EQ(ras.DeletePhonebook(), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
}

TEST_F(RasTest, EntryDialogsCreateAndEditThroughTheInstalledDialog) {
    Write("[Alt]\nPhoneNumber=3\n");
    TMagRasCon ras(nullptr);
    EXPECT_EQ(ras.CreatePhonebook(0), ERROR_CANNOT_OPEN_PHONEBOOK); // no dialog installed
    // The dialog hook gets the entry by reference, and returning true accepts it. For a new entry
    // it fills in all three fields; for an existing one it changes just the number, so Alt goes
    // from 3 to 0800.
    SetRasEntryDialog([](win::HWND, RASENTRYA& entry, bool isNew) {
        if (isNew)
            entry = {"Neu", "0711", "Modem"};
        else
            entry.PhoneNumber = "0800";
        return true;
    });
    ASSERT_EQ(ras.CreatePhonebook(0), 0u);
    ras.SetEntryName("Alt");
    ASSERT_EQ(ras.EditPhonebook(0), 0u);
    char number[16];
    win::GetPrivateProfileStringA("Neu", "PhoneNumber", "", number, sizeof number, FBook.c_str());
    EXPECT_STREQ(number, "0711");
    win::GetPrivateProfileStringA("Alt", "PhoneNumber", "", number, sizeof number, FBook.c_str());
    EXPECT_STREQ(number, "0800");
    // A new entry needs a name the check accepts; cancelling writes nothing.
    SetRasEntryDialog([](win::HWND, RASENTRYA& entry, bool) {
        entry.Name = "alt";
        return true;
    });
    EXPECT_EQ(ras.CreatePhonebook(0), ERROR_ALREADY_EXISTS);
    SetRasEntryDialog([](win::HWND, RASENTRYA&, bool) { return false; });
    EXPECT_EQ(ras.CreatePhonebook(0), ERROR_CANCELLED);
    // The fixture's TearDown does not reset this hook, so the test does it itself.
    SetRasEntryDialog(nullptr);
    ras.GetPhoneBookEntries();
    EXPECT_EQ(ras.PhoneBookEntries(), (std::vector<std::string>{"Alt", "Neu"}));
}

// One notification as the handler saw it. The defaulted comparison lets a whole sequence be
// checked against a list at once.
struct Notice {
    uint16_t State;
    std::string Text;
    bool OnMainThread;
    bool operator==(const Notice&) const = default;
};

TEST_F(RasTest, ADialReportsItsStatesInOrderOnTheComponentsThreadAndConnects) {
    Write("[Zentrale]\nSimSteps=0,5,14,8192\nSimDelayMs=70\n");
    TMagRasCon ras(nullptr);
    std::vector<Notice> notices;
    const auto main = std::this_thread::get_id();
    // The handler reads state and text from the component while it is being called, so each notice
    // pairs a state with the text that belonged to it at that moment.
    ras.OnStateChanged = [&](vcl::TObject*) {
        notices.push_back({ras.ConnectState(), ras.StatusStr(), std::this_thread::get_id() == main});
    };
    ras.SetEntryName("Zentrale");
    HRASCONN h = 0;
    ASSERT_EQ(ras.Dial(h), 0u);
    EXPECT_GE(h, 0x10000u);
    ASSERT_TRUE(Until([&] { return notices.size() == 4; }));
    // The literals are split after the hex escapes because an escape takes in every hex digit that
    // follows: without the split, the f of ffnet and the b of berpr would become part of the
    // character.
    EXPECT_EQ(notices, (std::vector<Notice>{{0, "Anschluss wird ge\xF6" "ffnet", true},
                                            {5, "Benutzername und Kennwort werden \xFC" "berpr\xFC" "ft", true},
                                            {14, "Authentifiziert", true},
                                            {8192, "Verbunden", true}}));
    // One delay of SimDelayMs for each of the four steps, 0, 5, 14 and 8192.
    EXPECT_EQ(FSlept, (std::vector<uint32_t>{70, 70, 70, 70}));

    // The changed flag compares with the previous call: the first query finds the new connection
    // and sets it, the second finds the same list and clears it.
    ASSERT_EQ(ras.GetConnections(), 0u);
    EXPECT_TRUE(ras.ConnectionsChanged());
    ASSERT_EQ(ras.Connections().size(), 1u);
    EXPECT_EQ(ras.Connections()[0].hrasconn, h);
    EXPECT_EQ(ras.Connections()[0].szEntryName, "Zentrale");
    ras.GetConnections();
    EXPECT_FALSE(ras.ConnectionsChanged());

    // A status query reports at once, on the calling thread.
    notices.clear();
    EXPECT_EQ(ras.GetConnectStatus(h), 0u);
    EXPECT_EQ(notices, (std::vector<Notice>{{8192, "Verbunden", true}}));

    notices.clear();
    // With false as the last argument the hang-up leaves OnStateChanged uncalled. The component
    // learns of the end when the status query below fails with an invalid handle and sets the
    // state to disconnected.
    EXPECT_EQ(ras.HangUp(h, 3000, 50, false), 0u);
    EXPECT_TRUE(notices.empty());
    ras.GetConnections();
    EXPECT_TRUE(ras.ConnectionsChanged());
    EXPECT_TRUE(ras.Connections().empty());
    EXPECT_EQ(ras.GetConnectStatus(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ras.ConnectState(), RASCS_Disconnected);
}

TEST_F(RasTest, AFailingStepReportsItsErrorAndMakesNoConnection) {
    // SimFail=691@5 makes the step with state 5 fail with error 691. The handler therefore sees 0,
    // 1 and then 691 in place of 5, and the steps 14 and 8192 are not reached.
    Write("[Zentrale]\nSimSteps=0,1,5,14,8192\nSimFail=691@5\n");
    TMagRasCon ras(nullptr);
    std::vector<uint16_t> states;
    ras.OnStateChanged = [&](vcl::TObject*) { states.push_back(ras.ConnectState()); };
    ras.SetEntryName("Zentrale");
    HRASCONN h = 0;
    ASSERT_EQ(ras.Dial(h), 0u);
    // The error code arrives through ConnectState like any other state. The empty check must come
    // first, as back() on an empty vector is undefined.
    ASSERT_TRUE(Until([&] { return !states.empty() && states.back() == 691; }));
    EXPECT_EQ(states, (std::vector<uint16_t>{0, 1, 691}));
    EXPECT_EQ(ras.StatusStr(),
              "Der Zugriff wurde verweigert: Benutzername oder Kennwort sind f\xFCr diese Dom\xE4ne ung\xFCltig.");
    ras.GetConnections();
    EXPECT_TRUE(ras.Connections().empty());
    // The failed dial's handle lives until it is hung up; the hang-up reports the end.
    EXPECT_EQ(ras.HangUp(h), 0u);
    EXPECT_EQ(ras.ConnectState(), RASCS_Disconnected);
    // h still holds the handle of the earlier dial here, so the zero below shows that a refused
    // dial overwrites it.
    ras.SetEntryName("Fehlt");
    EXPECT_EQ(ras.Dial(h), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    EXPECT_EQ(h, 0u);
}

TEST_F(RasTest, HangingUpADialInProgressStopsIt) {
    Write("[Zentrale]\nSimSteps=0,1,2,3,8192\n");
    std::mutex lock;
    std::condition_variable cv;
    bool release = false;
    int started = 0;
    // Replaces the fixture's hook with one that counts the sleeps. The first passes, the second
    // waits for release, which stops the dial at a known point. The wait gives up the mutex, so
    // the test can take it meanwhile.
    SetRasSleep([&](uint32_t) {
        std::unique_lock<std::mutex> guard(lock);
        ++started;
        cv.notify_all();
        if (started == 2)
            cv.wait(guard, [&] { return release; }); // hold the dial before its second state
    });
    TMagRasCon ras(nullptr);
    ras.SetEntryName("Zentrale");
    HRASCONN h = 0;
    ASSERT_EQ(ras.Dial(h), 0u);
    {
        std::unique_lock<std::mutex> guard(lock);
        // One condition variable serves both directions: the hook announces the count, the test
        // announces the release. Both waits use a predicate, so a wake-up meant for the other side
        // does no harm.
        cv.wait(guard, [&] { return started == 2; });
        release = true;
        cv.notify_all();
    }
    // Once released, the dial may run on before this call gets through. The test therefore checks
    // just the outcome, that no connection is left, and not how far the dial came.
    EXPECT_EQ(ras.HangUp(h), 0u);
    ras.GetConnections();
    EXPECT_TRUE(ras.Connections().empty());
}

TEST_F(RasTest, AConnectionOfAnotherProcessIsSeenUntilThatProcessEnds) {
    Write("[Zentrale]\nSimDelayMs=0\n");
    // The helper prints its line when the dial has finished and then blocks on its stdin, so its
    // connection stays in the shared table while the checks below run.
    TRasOutsideDialer outside(KX_RAS_OUTSIDE_DIALER, "Zentrale");
    EXPECT_EQ(outside.Line, "connected\n");

    TMagRasCon ras(nullptr);
    ras.GetConnections();
    ASSERT_EQ(ras.Connections().size(), 1u);
    EXPECT_EQ(ras.Connections()[0].szEntryName, "Zentrale");
    EXPECT_EQ(ras.GetConnectStatus(ras.Connections()[0].hrasconn), 0u);
    EXPECT_EQ(ras.ConnectState(), RASCS_Connected);

    outside.End(); // the other program ends, and its connection with it
    ras.GetConnections();
    EXPECT_TRUE(ras.Connections().empty());
    EXPECT_TRUE(ras.ConnectionsChanged());
}

TEST_F(RasTest, AMissingLibraryIsReportedAndGivesNoEntries) {
    Write("[Zentrale]\n");
    TMagRasCon ras(nullptr);
    // The switch comes after the component was made: availability is asked anew on each call, so
    // one object reports it gone here and back again at the end.
    SetRasLibraryPresent(false);
    EXPECT_FALSE(ras.RasAvailable());
    EXPECT_NE(ras.GetPhoneBookEntries(), 0u);
    EXPECT_TRUE(ras.PhoneBookEntries().empty());
    // Starting from 1 shows that a failing dial sets the handle to 0.
    HRASCONN h = 1;
    EXPECT_NE(ras.Dial(h), 0u);
    EXPECT_EQ(h, 0u);
    SetRasLibraryPresent(true);
    EXPECT_TRUE(ras.RasAvailable());
}

TEST_F(RasTest, NotificationsOfAFreedComponentAreDropped) {
    Write("[Zentrale]\nSimSteps=0,8192\n");
    bool called = false;
    HRASCONN h = 0;
    {
        TMagRasCon ras(nullptr);
        ras.OnStateChanged = [&](vcl::TObject*) { called = true; };
        ras.SetEntryName("Zentrale");
        // The component goes at the end of this block with no events processed since the dial
        // began, so its notifications are still to be delivered when it is freed.
        ASSERT_EQ(ras.Dial(h), 0u);
    }
    TMagRasCon other(nullptr);
    // A second component watches the shared table until the connection appears, which shows that
    // the dial goes on without its component. Until pumps events meanwhile, and the call after it
    // delivers what is still queued.
    ASSERT_TRUE(Until([&] {
        other.GetConnections();
        return !other.Connections().empty();
    }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    // The component that dialled is gone, so the connection is ended through the API with the
    // handle kept outside the block.
    RasHangUpA(h);
}

// Where a saved password goes: with no session bus and with a bus that has no secret store
// it lives with the process; with the keyring daemon's store every process of the user
// finds it. The phonebook file never holds it.
enum class TStore { NoBus, BusWithoutSecretStore, SecretStore };

// One bus setup with its expected visibility. Name becomes the suffix of the test's name.
struct StoreCase {
    const char* Name;
    TStore Store;
    bool SeenByOtherProcesses;
};

// Adds a session bus of the chosen kind to the base fixture. The bus must be in place before the
// test body first touches the password store.
class SavedPasswords : public RasTest, public ::testing::WithParamInterface<StoreCase> {
protected:
    void SetUp() override {
        RasTest::SetUp();
        if (GetParam().Store == TStore::NoBus) {
            // The address names a socket in the test's folder that nobody serves, so connecting to
            // the bus fails.
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + FDir + "/no-bus").c_str(), 1);
            return;
        }
        // GLib keeps a process's first session bus even once it is closed: ctest runs
        // every case in a process of its own.
        static int buses = 0;
        if (++buses > 1)
            GTEST_SKIP() << "this process already had its session bus";
        FBus = std::make_unique<TPrivateSessionBus>(GetParam().Store == TStore::SecretStore);
        if (!FBus->Ready())
            GTEST_SKIP() << "no private session bus here: " << FBus->Problem;
        // The process's connection to the bus, which the store's client shares, must not
        // end the process when the bus goes at the end of the case.
        FSession = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (FSession)
            g_dbus_connection_set_exit_on_close(FSession, FALSE);
    }
    // The order matters: the store's client is dropped first, then the connection it shares is
    // closed, and the bus ends last. This also runs after a skipped SetUp or without a bus, when
    // FSession and FBus are still null.
    void TearDown() override {
        RasTest::TearDown();
        secret_service_disconnect();
        if (FSession) {
            g_dbus_connection_close_sync(FSession, nullptr, nullptr);
            g_object_unref(FSession);
        }
        FBus.reset();
    }
    // The saved password of the entry as another process sees it ("none" when none is).
    std::string SavedElsewhere(const std::string& Entry) {
        int out[2];
        if (pipe(out) != 0)
            return "no pipe";
        // The child puts the pipe's write end in place of its stdout and becomes the helper. If
        // exec fails, _exit leaves without running the cleanup inherited from the test process,
        // and the line read stays empty.
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execl(KX_RAS_SAVED_PASSWORD, KX_RAS_SAVED_PASSWORD, Entry.c_str(), nullptr);
            _exit(127);
        }
        // The parent must close its own write end, or the read below would not see the end of the
        // pipe after the child has gone.
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        waitpid(pid, nullptr, 0);
        return line;
    }
    // Turns a password into what the helper should print: zweites stays zweites with the keyring
    // daemon and becomes none in the other two cases.
    std::string Elsewhere(const std::string& Password) const {
        return GetParam().SeenByOtherProcesses ? Password : "none";
    }
    std::unique_ptr<TPrivateSessionBus> FBus;
    GDBusConnection* FSession = nullptr;
};

TEST_P(SavedPasswords, StayOutOfThePhonebookAndGoWithTheirEntry) {
    const std::string password = "gehe\xEFm 1"; // Windows-1252, as the dialog gives it
    Write("[B\xFCro]\nPhoneNumber=1\nUserName=anna\n[Alt]\nPhoneNumber=3\n");
    TMagRasCon ras(nullptr);
    ras.SetEntryName("B\xFCro");
    ras.SetUserName("anna");
    ras.SetPassword(password);
    ASSERT_EQ(ras.SetDialParams(), 0u);
    ras.SetPassword("");
    ASSERT_EQ(ras.GetDialParams(), 0u);
    EXPECT_TRUE(ras.PasswordSaved());
    EXPECT_EQ(ras.Password(), password);
    // Searching for the plain ASCII start finds the password whichever encoding the rest was
    // written in.
    EXPECT_EQ(Book().find("gehe"), std::string::npos);
    EXPECT_EQ(SavedElsewhere("b\xFCro"), Elsewhere(password)); // the name's case does not matter

    // Renamed: the password goes along.
    ASSERT_EQ(ras.RenamePhonebook("Neu"), 0u);
    ASSERT_EQ(ras.GetDialParams(), 0u);
    EXPECT_EQ(ras.Password(), password);
    EXPECT_EQ(SavedElsewhere("Neu"), Elsewhere(password));
    EXPECT_EQ(Book().find("gehe"), std::string::npos);

    // Deleted: a new entry of that name has no saved password.
    ASSERT_EQ(ras.DeletePhonebook(), 0u);
    // The file is written anew with an entry of the deleted name, which the component still has
    // selected. A password found now could only have been left behind in the store.
    Write("[Alt]\nPhoneNumber=3\n[Neu]\nPhoneNumber=4\n");
    ASSERT_EQ(ras.GetDialParams(), 0u);
    EXPECT_FALSE(ras.PasswordSaved());
    EXPECT_EQ(SavedElsewhere("Neu"), "none");

    // An empty password removes the saved one.
    ras.SetPassword("zweites");
    ASSERT_EQ(ras.SetDialParams(), 0u);
    EXPECT_EQ(SavedElsewhere("Neu"), Elsewhere("zweites"));
    ras.SetPassword("");
    ASSERT_EQ(ras.SetDialParams(), 0u);
    ASSERT_EQ(ras.GetDialParams(), 0u);
    EXPECT_FALSE(ras.PasswordSaved());
    EXPECT_EQ(SavedElsewhere("Neu"), "none");
}

// The last argument names each case after its Name field, which may hold just letters, digits and
// underscores for GoogleTest to accept it.
INSTANTIATE_TEST_SUITE_P(Stores, SavedPasswords,
                         ::testing::Values(StoreCase{"NoSessionBus", TStore::NoBus, false},
                                           StoreCase{"BusWithoutSecretStore", TStore::BusWithoutSecretStore, false},
                                           StoreCase{"KeyringDaemon", TStore::SecretStore, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
