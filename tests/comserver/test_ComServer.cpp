/*
 * Runs the COM server as a real separate process and checks what it leaves in the registry and the
 * file system. The base fixture gives each test its own folders through environment variables,
 * registers the server there and creates client objects, whose calls go out by number through
 * Invoke. Since the server writes from another process, a test calls Reload before it reads the
 * registry. Further fixtures add a launcher that starts the server for another user and a table of
 * mail client registrations, and GetSendToLinkName is tested directly without a server.
 */
#include "comserver/ComSrvImpl.h"
#include "comserver/ComSrvMain.h"
#include "comserver/ComSrvMailClient.h"
#include "platform/com/ComClient.h"
#include "platform/com/ShellLink.h"
#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"
#include "platform/win/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace com;
namespace fs = std::filesystem;

namespace {

// Type and raw data of one registry value, compared together. Type 0 with a text in angle brackets
// reports a missing key or value.
struct RegValue {
    win::DWORD Type = 0;
    std::string Data;
    bool operator==(const RegValue&) const = default;
};

// Never fails the test itself. A missing key and a missing value give different texts, so a test
// can assert which of the two it found.
RegValue Read(win::HKEY root, const std::string& key, const std::string& name = "") {
    win::HKEY h = nullptr;
    if (win::RegOpenKeyExA(root, key.c_str(), 0, win::KEY_READ, &h) != win::ERROR_SUCCESS)
        return {0, "<no key>"};
    // Data longer than this buffer makes the query fail and so reads as "<no value>".
    char buffer[2048];
    win::DWORD type = 0, size = sizeof buffer;
    auto rc = win::RegQueryValueExA(h, name.c_str(), nullptr, &type, reinterpret_cast<win::BYTE*>(buffer), &size);
    win::RegCloseKey(h);
    if (rc != win::ERROR_SUCCESS)
        return {0, "<no value>"};
    std::string data(buffer, size);
    // String data loses its one terminating zero so that it compares with plain text. Other types
    // keep every byte.
    if ((type == win::REG_SZ || type == win::REG_EXPAND_SZ) && !data.empty() && data.back() == '\0')
        data.pop_back();
    return {type, data};
}

std::string Text(win::HKEY root, const std::string& key, const std::string& name = "") {
    return Read(root, key, name).Data;
}

// Names of parameterised tests contain slashes, which would turn one folder name into nested
// folders.
std::string Flat(std::string name) {
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

// Every test has a registry and data folders of its own, which the server processes
// inherit, and a registered server.
class ComServerProcess : public ::testing::Test {
protected:
    // The order matters: the variables must be set before the server runs for the first time,
    // because it gets its registry and data folders from them.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        FDir = (fs::path(std::getenv("HOME")) / "comserver" /
                Flat(std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(getpid())))
                   .string();
        fs::remove_all(FDir);
        fs::create_directories(FDir + "/registry");
        setenv("KX_REGISTRY_DIR", (FDir + "/registry").c_str(), 1);
        setenv("XDG_DATA_HOME", FDir.c_str(), 1);
        // Turns this process to the new folder before the server writes there. The second call,
        // after the registration, makes the server's entries readable.
        Reload();
        ASSERT_EQ(Run("/REGSERVER"), 0);
        Reload();
    }
    // Removes the variables that single tests set for their server, so that the next test's server
    // does not inherit them.
    void TearDown() override {
        unsetenv("KX_WINDOWS_RELEASE");
        unsetenv("PKEXEC_UID");
    }
    // Sets the registry location again from the current environment. Needed after a change of the
    // variables and after another process has written.
    static void Reload() { win::SetRegistryLocation(win::DefaultRegistryLocation()); }
    // Gives the status from std::system, which is 0 only if the program could be run and reported
    // success.
    static int Run(const std::string& sw) { return std::system((std::string(KX_COM_SERVER) + " " + sw).c_str()); }
    // Returns null when the creation fails. A function with a result cannot use ASSERT, so callers
    // check the pointer before they use it.
    std::unique_ptr<TComClientObject> Create(const char* classId) {
        std::unique_ptr<TComClientObject> object;
        EXPECT_EQ(CoCreateLocalObject(classId, object), win::S_OK);
        return object;
    }
    // The order of the arguments is root, key, value name, value. An empty name writes the key's
    // unnamed value.
    static std::vector<Variant> WriteArgs(uint32_t root, std::u16string key, std::u16string name, std::u16string value) {
        return {Variant::FromUI4(root), Variant::FromBSTR(key), Variant::FromBSTR(name), Variant::FromBSTR(value)};
    }
    std::string FDir;
};

TEST_F(ComServerProcess, RegistrationAddsTheElevationEntriesOfBothClasses) {
    // The registration is expected to hold the resolved path, so links and relative parts are
    // removed before comparing.
    const std::string program = fs::canonical(KX_COM_SERVER).string();
    for (const char* cls : {comsrv::CLASS_AdminRegister, comsrv::CLASS_AdminRegisterMailClient}) {
        SCOPED_TRACE(cls);
        const std::string key = std::string("CLSID\\") + cls;
        EXPECT_EQ(Read(win::HKEY_CLASSES_ROOT, key, "LocalizedString"),
                  (RegValue{win::REG_EXPAND_SZ, "@" + program + ",-1234"}));
        // A DWORD of 1, lowest byte first. The explicit length of 4 is needed because the literal
        // contains zero bytes.
        EXPECT_EQ(Read(win::HKEY_CLASSES_ROOT, key + "\\Elevation", "Enabled"),
                  (RegValue{win::REG_DWORD, std::string("\x01\0\0\0", 4)}));
        EXPECT_EQ(Text(win::HKEY_CLASSES_ROOT, key + "\\LocalServer32"), program);
        EXPECT_EQ(Text(win::HKEY_CLASSES_ROOT, key + "\\TypeLib"), comsrv::LIBID_BrevalundeComServer);
    }
    EXPECT_EQ(Text(win::HKEY_CLASSES_ROOT, "BrevalundeComServer.AdminRegisterMailClient\\CLSID"),
              comsrv::CLASS_AdminRegisterMailClient);
    // Unregistering must remove the keys of both classes, not just their values, hence "<no key>".
    ASSERT_EQ(Run("/UNREGSERVER"), 0);
    Reload();
    EXPECT_EQ(Text(win::HKEY_CLASSES_ROOT, std::string("CLSID\\") + comsrv::CLASS_AdminRegister), "<no key>");
    EXPECT_EQ(Text(win::HKEY_CLASSES_ROOT, std::string("CLSID\\") + comsrv::CLASS_AdminRegisterMailClient),
              "<no key>");
}

TEST_F(ComServerProcess, RegistryWriteStringOnBothInterfacesAndItsFailuresLeaveTheServerServing) {
    auto reg = Create(comsrv::CLASS_AdminRegister);
    auto mail = Create(comsrv::CLASS_AdminRegisterMailClient);
    ASSERT_TRUE(reg && mail);
    // The numbers count per class: 201 writes a string here, while on the mail client class 201
    // makes a link and 203 writes the string. Root 0x80000001 is the current user and 0x80000002
    // the local machine.
    EXPECT_EQ(reg->Invoke(201, WriteArgs(0x80000001, u"Software\\Kx\\Test", u"Wert", u"Grüße")).Result, win::S_OK);
    EXPECT_EQ(mail->Invoke(203, WriteArgs(0x80000002, u"Software\\Kx\\Test", u"", u"Vorgabe")).Result, win::S_OK);

    // No predefined root, a text Windows-1252 cannot hold whole: an error, nothing written.
    Reply badRoot = reg->Invoke(201, WriteArgs(0x12345678, u"Software\\Kx\\Test", u"Root", u"x"));
    // Negative results are COM failure codes. The text must come along so that the caller can show
    // a reason.
    EXPECT_LT(badRoot.Result, 0);
    EXPECT_FALSE(badRoot.ErrorText.empty());
    EXPECT_LT(reg->Invoke(201, WriteArgs(0x80000001, u"Software\\Kx\\Test", u"Chinese", u"\u4E2D")).Result, 0);
    EXPECT_LT(mail->Invoke(203, WriteArgs(0x80000001, u"Software\\Kx\\Test", u"Emoji", u"\U0001F600")).Result, 0);
    // The program folder is a value the system computes: the registry refuses the write.
    Reply refused = reg->Invoke(201, WriteArgs(0x80000002, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                               u"ProgramFilesDir", u"/tmp"));
    EXPECT_LT(refused.Result, 0);
    EXPECT_FALSE(refused.ErrorText.empty());
    // A good write after the failures, through the same object, shows that the server is still
    // running and usable.
    EXPECT_EQ(reg->Invoke(201, WriteArgs(0x80000001, u"Software\\Kx\\Test", u"Danach", u"ok")).Result, win::S_OK);

    Reload();
    // The value is stored in Windows-1252. The literal is split because "e" would otherwise be
    // read as part of the hex escape.
    EXPECT_EQ(Text(win::HKEY_CURRENT_USER, "Software\\Kx\\Test", "Wert"), "Gr\xFC\xDF" "e");
    EXPECT_EQ(Text(win::HKEY_LOCAL_MACHINE, "Software\\Kx\\Test"), "Vorgabe");
    // "<no value>" and not "<no key>", since the good writes created the key. The refused texts
    // left nothing behind, not even a "?".
    EXPECT_EQ(Text(win::HKEY_CURRENT_USER, "Software\\Kx\\Test", "Chinese"), "<no value>");
    EXPECT_EQ(Text(win::HKEY_CURRENT_USER, "Software\\Kx\\Test", "Emoji"), "<no value>");
    EXPECT_EQ(Text(win::HKEY_CURRENT_USER, "Software\\Kx\\Test", "Danach"), "ok");
}

TEST_F(ComServerProcess, AStartedServerHasItsTitleAndHiddenMainForm) {
    EXPECT_EQ(comsrv::ApplicationTitle(), "Velanti Brevalunde 4.0 - COM-Server");
    auto reg = Create(comsrv::CLASS_AdminRegister);
    ASSERT_TRUE(reg);
    // The first call is answered after the program block made its windows.
    EXPECT_EQ(reg->Invoke(201, WriteArgs(0x80000001, u"Software\\Kx", u"A", u"b")).Result, win::S_OK);
    // Searches from this process for a window of the server process, by exact class and title.
    EXPECT_NE(win::FindWindowA("TApplication", "Velanti Brevalunde 4.0 - COM-Server"), win::HWND(0));
}

TEST_F(ComServerProcess, SendToLinksStayInTheFolderAndKeepAnExistingLinkUnlessOverwritten) {
    auto mail = Create(comsrv::CLASS_AdminRegisterMailClient);
    ASSERT_TRUE(mail);
    // The arguments are target program, its parameters, link name, hint and whether to overwrite.
    // The hint is stored as the description, which tells below which call wrote the link.
    auto link = [&](std::u16string linkName, bool overwrite, std::u16string hint) {
        return mail->Invoke(201, {Variant::FromBSTR(u"/opt/velanti/mail.exe"), Variant::FromBSTR(u"/send"),
                                  Variant::FromBSTR(linkName), Variant::FromBSTR(hint), Variant::FromBool(overwrite)})
            .Result;
    };
    const std::string folder = FDir + "/velanti/SendTo/";
    EXPECT_EQ(link(u"Per Mail", false, u"erste"), win::S_OK);
    // Keeping the existing link counts as success, so the result alone does not say whether a link
    // was written.
    EXPECT_EQ(link(u"Per Mail", false, u"zweite"), win::S_OK); // exists: untouched
    TShellLink read;
    ASSERT_TRUE(read.Load(folder + "Per Mail.lnk"));
    EXPECT_EQ(read.Path, "/opt/velanti/mail.exe");
    EXPECT_EQ(read.Arguments, "/send");
    EXPECT_EQ(read.Description, "erste");
    EXPECT_EQ(link(u"Per Mail", true, u"dritte"), win::S_OK);
    ASSERT_TRUE(read.Load(folder + "Per Mail.lnk"));
    EXPECT_EQ(read.Description, "dritte");

    // Names with a separator, a drive or a parent folder are passed over without an error. The
    // proof is the search below, not the result code.
    for (const char16_t* bad : {u"..\\evil", u"a/b", u"c:x", u"..", u"sub\\name"})
        EXPECT_EQ(link(bad, true, u"x"), win::S_OK);
    std::vector<std::string> names;
    // Searches the whole test folder and not just SendTo, because a name like "..\evil" would put
    // its link one level higher.
    for (const auto& e : fs::recursive_directory_iterator(FDir))
        if (e.path().extension() == ".lnk")
            names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Per Mail.lnk"});
}

// The server started by a launcher that says it acts for another user: an unprivileged
// server cannot take on that user's identity and refuses the user's part.
TEST_F(ComServerProcess, StartedForAnotherUserWithoutRootItRefusesTheUsersPartAndWritesTheMachines) {
    // Root could take on the other user's identity, and the refusal tested here would not happen.
    if (getuid() == 0)
        GTEST_SKIP() << "as root the server does the user's part as that user";
    // The server reads the user it acts for from this variable, so it must be set before Create
    // starts the process. Any id other than the own one will do.
    setenv("PKEXEC_UID", std::to_string(getuid() + 1).c_str(), 1);
    auto mail = Create(comsrv::CLASS_AdminRegisterMailClient);
    ASSERT_TRUE(mail);
    EXPECT_LT(mail->Invoke(203, WriteArgs(0x80000001, u"Software\\Kx", u"User", u"x")).Result, 0);
    EXPECT_EQ(mail->Invoke(203, WriteArgs(0x80000002, u"Software\\Kx", u"Machine", u"x")).Result, win::S_OK);
    // A Send To link belongs to the user's part and is refused just like the write to the user's
    // hive.
    EXPECT_LT(mail->Invoke(201, {Variant::FromBSTR(u"/opt/mail"), Variant::FromBSTR(u""), Variant::FromBSTR(u"M"),
                                 Variant::FromBSTR(u""), Variant::FromBool(true)})
                  .Result,
              0);
    Reload();
    // Not even the key was created, so the refusal came before any change.
    EXPECT_EQ(Text(win::HKEY_CURRENT_USER, "Software\\Kx", "User"), "<no key>");
    EXPECT_EQ(Text(win::HKEY_LOCAL_MACHINE, "Software\\Kx", "Machine"), "x");
    EXPECT_FALSE(fs::exists(FDir + "/velanti/SendTo/M.lnk"));
}

// Elevated by the launcher for the user "nobody": the machine's part lands in the machine
// hive as root, the user's part in nobody's hive and Send To folder, made by nobody.
class ElevatedForAnotherUser : public ComServerProcess {
protected:
    // Builds two separate places: the machine hive stays in FDir, and the user's hive and data go
    // to a folder owned by nobody. The base SetUp comes first because it registers the server in
    // FDir, and only afterwards are the variables pointed to the user's folder.
    void SetUp() override {
        if (getuid() != 0)
            GTEST_SKIP() << "only root can act as another user";
        const passwd* nobody = getpwnam("nobody");
        if (!nobody)
            GTEST_SKIP() << "no user nobody";
        FUid = nobody->pw_uid;
        ComServerProcess::SetUp();
        // mkdtemp replaces the X's inside this string, so FUserDir holds the real name afterwards.
        FUserDir = (fs::temp_directory_path() / "kx-comsrv-user-XXXXXX").string();
        ASSERT_NE(mkdtemp(FUserDir.data()), nullptr);
        for (const std::string& dir : {FUserDir, FUserDir + "/registry", FUserDir + "/data"}) {
            fs::create_directories(dir);
            ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
            // The server acts as nobody when it writes here, so these folders must belong to that
            // user.
            ASSERT_EQ(chown(dir.c_str(), FUid, nobody->pw_gid), 0);
        }
        // The machine hive (with the class registration) stays the test's; nobody reads it.
        setenv("KX_REGISTRY_MACHINE_DIR", (FDir + "/registry").c_str(), 1);
        // Climbs from FDir to the root but changes only paths longer than HOME, which are the
        // folders below it. Without access to each of them nobody could not reach FDir.
        for (fs::path p = FDir; p != p.parent_path(); p = p.parent_path())
            if (p.string().size() > std::string(std::getenv("HOME")).size())
                chmod(p.c_str(), 0755);
        setenv("KX_REGISTRY_DIR", (FUserDir + "/registry").c_str(), 1);
        setenv("XDG_DATA_HOME", (FUserDir + "/data").c_str(), 1);
        const std::string launcher = FDir + "/launcher";
        // The script sets the user id and then replaces itself with the command it was given. The
        // quoted "$@" passes the arguments on unchanged.
        std::ofstream(launcher) << "#!/bin/sh\nPKEXEC_UID=" << FUid << " exec \"$@\"\n";
        chmod(launcher.c_str(), 0700);
        setenv("KX_ELEVATION_LAUNCHER", launcher.c_str(), 1);
        // This client needs the launcher, and keeps out of the user's hive: a hive file
        // it opened would be root's.
        auto location = win::DefaultRegistryLocation();
        // An empty folder takes the place of the user's hive for this client, and the machine hive
        // is opened for reading only.
        location.UserDir = FDir + "/client";
        location.MachineReadOnly = true;
        win::SetRegistryLocation(location);
    }
    void TearDown() override {
        unsetenv("KX_REGISTRY_MACHINE_DIR");
        unsetenv("KX_ELEVATION_LAUNCHER");
        // Also runs after a skipped SetUp, where no folder was made and the name is still empty.
        if (!FUserDir.empty())
            fs::remove_all(FUserDir);
        ComServerProcess::TearDown();
    }
    std::unique_ptr<TComClientObject> CreateElevated() {
        std::unique_ptr<TComClientObject> object;
        // The moniker in front of the class id asks for an elevated server, which is then started
        // through the launcher script.
        EXPECT_EQ(CoCreateLocalObject(std::string(kElevationMoniker) + comsrv::CLASS_AdminRegisterMailClient, object),
                  win::S_OK);
        return object;
    }
    uid_t FUid = 0;
    std::string FUserDir;
};

TEST_F(ElevatedForAnotherUser, DoesTheUsersPartAsThatUserAndTheMachinesAsRoot) {
    auto mail = CreateElevated();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->Invoke(203, WriteArgs(0x80000001, u"Software\\Kx", u"User", u"x")).Result, win::S_OK);
    EXPECT_EQ(mail->Invoke(203, WriteArgs(0x80000002, u"Software\\Kx", u"Machine", u"y")).Result, win::S_OK);
    // The user's server reports its failures through the elevated one.
    Reply refused = mail->Invoke(203, WriteArgs(0x80000001, u"Software\\Kx", u"Chinese", u"\u4E2D"));
    EXPECT_LT(refused.Result, 0);
    EXPECT_EQ(mail->Invoke(201, {Variant::FromBSTR(u"/opt/mail"), Variant::FromBSTR(u"/send"), Variant::FromBSTR(u"M"),
                                 Variant::FromBSTR(u"Hinweis"), Variant::FromBool(true)})
                  .Result,
              win::S_OK);
    // Without these two switches set to "1", the registration below would report rmcIncomplete
    // instead of rmcDefault.
    for (const char* name : {"MAPI", "MAPIX"})
        EXPECT_EQ(mail->Invoke(203, WriteArgs(0x80000002, u"SOFTWARE\\Microsoft\\Windows Messaging Subsystem",
                                              win::AnsiToWide(name), u"1"))
                      .Result,
                  win::S_OK);
    // The format is filled with the program path and turns into "/opt/velanti/mail" -m "%1", where
    // the doubled percent sign becomes a single one. The server's own file serves as the MAPI
    // library because it exists, and a required version of 0 lets it pass.
    Reply registered =
        mail->Invoke(202, {Variant::FromBSTR(u"Brevalunde"), Variant::FromBSTR(u"Mailprogramm"),
                           Variant::FromBSTR(u"/opt/velanti/mail"), Variant::FromBSTR(u"\"%s\" -m \"%%1\""),
                           Variant::FromBSTR(u""), Variant::FromBSTR(win::AnsiToWide(KX_COM_SERVER)),
                           Variant::FromUI8(0)});
    EXPECT_EQ(registered.Result, win::S_OK);
    // The check, made in the user's server, sees the user's choice.
    EXPECT_EQ(registered.Out, Variant::FromI4(comsrv::rmcDefault));
    // Lets go of the server object before the folders are examined.
    mail.reset();

    // Everything in the user's folders is the user's own.
    for (const auto& e : fs::recursive_directory_iterator(FUserDir)) {
        struct stat st {};
        // lstat looks at a symbolic link itself, so a link made by root would be noticed even if
        // its target belonged to the user.
        ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, FUid) << e.path();
    }
    // Replaces the client's location from SetUp with the one from the environment, so the current
    // user's hive is now nobody's.
    Reload();
    EXPECT_EQ(Text(win::HKEY_CURRENT_USER, "Software\\Kx", "User"), "x");
    // The key exists in the machine hive because of the "Machine" value, hence "<no value>". The
    // user's write must not have landed there.
    EXPECT_EQ(Text(win::HKEY_LOCAL_MACHINE, "Software\\Kx", "User"), "<no value>");
    EXPECT_EQ(Text(win::HKEY_LOCAL_MACHINE, "Software\\Kx", "Machine"), "y");
    EXPECT_EQ(Text(win::HKEY_CURRENT_USER, "Software\\Clients\\Mail"), "Brevalunde");
    EXPECT_EQ(Text(win::HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail\\Brevalunde", "DLLPath"), KX_COM_SERVER);
    TShellLink link;
    ASSERT_TRUE(link.Load(FUserDir + "/data/velanti/SendTo/M.lnk"));
    EXPECT_EQ(link.Description, "Hinweis");
}

// One call of GetSendToLinkName. Name becomes the name of the test and so holds only letters.
struct LinkNameCase {
    const char* Name;
    const char* FileName;
    const char* LinkName;
    const char* Expected;
};

class SendToLinkName : public ::testing::TestWithParam<LinkNameCase> {};

// An empty or blank link name gives way to the base name of the file. Otherwise the link name is
// used with its blanks kept: " Mail " becomes " Mail .lnk". An extension other than .lnk is
// replaced, not kept in front of it.
TEST_P(SendToLinkName, FollowsTheExtensionRule) {
    EXPECT_EQ(comsrv::GetSendToLinkName(GetParam().FileName, GetParam().LinkName), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SendToLinkName,
    ::testing::Values(LinkNameCase{"BaseNameOfTheFile", "C:\\Programs\\mail.exe", "", "mail.lnk"},
                      LinkNameCase{"BlankLinkNameCountsAsNone", "C:\\Programs\\mail.exe", "  ", "mail.lnk"},
                      LinkNameCase{"LnkInAnyCaseKept", "any", "Mail.LNK", "Mail.LNK"},
                      LinkNameCase{"OtherExtensionReplaced", "any", "Report.exe", "Report.lnk"},
                      LinkNameCase{"NoExtensionAppended", "any", "Send by mail", "Send by mail.lnk"},
                      LinkNameCase{"UntrimmedNameUsed", "any", " Mail ", " Mail .lnk"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct MailClientCase {
    const char* Name;
    const char* Release;      // KX_WINDOWS_RELEASE of the server
    bool MapiSwitches;        // MAPI and MAPIX "1"
    // Whether the library file is there at all. Its path is passed to the server in either case.
    bool MapiExists;
    // The version the library must have. 0 asks for none, so a file without a version resource
    // passes, while 1 makes the same file too old.
    uint64_t MapiVersion;
    const char* FmtCmdLine;
    int32_t Expected;
};

// Uses WithParamInterface because ComServerProcess already derives from Test, and TestWithParam
// would bring in a second copy of it.
class MailClientRegistration : public ComServerProcess, public ::testing::WithParamInterface<MailClientCase> {};

TEST_P(MailClientRegistration, AnswersTheCheckOfWhatItWrote) {
    const auto& c = GetParam();
    // Must be set before Create, since the server inherits the environment when it starts. The
    // registration in SetUp has already run without it.
    setenv("KX_WINDOWS_RELEASE", c.Release, 1);
    if (c.MapiSwitches) {
        // Written directly by this process, not through the server.
        comsrv::WriteRegistryString(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows Messaging Subsystem", "MAPI", "1");
        comsrv::WriteRegistryString(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows Messaging Subsystem", "MAPIX", "1");
    }
    const std::string mapi = FDir + "/mapi.dll";
    if (c.MapiExists)
        std::ofstream(mapi) << "no version resource";
    Reload(); // hand the hive to the server untouched by this process's open handles
    auto mail = Create(comsrv::CLASS_AdminRegisterMailClient);
    ASSERT_TRUE(mail);
    Reply reply = mail->Invoke(202, {Variant::FromBSTR(u"Brevalunde"), Variant::FromBSTR(u"Mailprogramm"),
                                     Variant::FromBSTR(u"/opt/velanti/mail"), Variant::FromBSTR(win::AnsiToWide(c.FmtCmdLine)),
                                     Variant::FromBSTR(u""), Variant::FromBSTR(win::AnsiToWide(mapi)),
                                     Variant::FromUI8(c.MapiVersion)});
    EXPECT_EQ(reply.Result, win::S_OK);
    // The call succeeds even when the registration is incomplete or failed. The outcome is in the
    // output value.
    EXPECT_EQ(reply.Out, Variant::FromI4(c.Expected));
    Reload();
    // After rmcFailed the keys are not examined, as no command line could be made from the format.
    if (c.Expected != comsrv::rmcFailed) {
        EXPECT_EQ(Text(win::HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail\\Brevalunde\\Shell\\Open\\Command"),
                  "\"/opt/velanti/mail\"");
        EXPECT_EQ(Text(win::HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail\\Brevalunde\\Protocols\\MailTo\\Shell\\Open\\Command"),
                  "\"/opt/velanti/mail\" -m \"%1\"");
        // Only the release's own protocol keys are written.
        const bool beforeVista = std::string(c.Release).rfind("5.", 0) == 0;
        EXPECT_EQ(Text(win::HKEY_CLASSES_ROOT, "Mailto\\Shell\\Open\\Command") != "<no key>", beforeVista);
        EXPECT_EQ(Text(win::HKEY_CLASSES_ROOT, "Brevalunde.Url.Mailto\\Shell\\Open\\Command") != "<no key>", !beforeVista);
    }
}

// Covers five outcomes, with the default outcome on both releases. The rows for a missing library,
// a version too old and switches off each differ from a default row in a single condition.
INSTANTIATE_TEST_SUITE_P(
    Releases, MailClientRegistration,
    ::testing::Values(
        MailClientCase{"Release14Default", "5.2.3790 server r2", true, true, 0, "\"%s\" -m \"%%1\"", comsrv::rmcDefault},
        MailClientCase{"Release17Default", "6.1.7601", true, true, 0, "\"%s\" -m \"%%1\"", comsrv::rmcDefault},
        MailClientCase{"Release17MapiMissing", "6.1.7601", true, false, 0, "\"%s\" -m \"%%1\"", comsrv::rmcMapiMissing},
        MailClientCase{"Release17NoVersionResource", "6.1.7601", true, true, 1, "\"%s\" -m \"%%1\"", comsrv::rmcMapiTooOld},
        MailClientCase{"Release14SwitchesOff", "5.2.3790 server r2", false, true, 0, "\"%s\" -m \"%%1\"", comsrv::rmcIncomplete},
        MailClientCase{"FormatThatCannotBeFilled", "6.1.7601", true, true, 0, "%d %d", comsrv::rmcFailed}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
