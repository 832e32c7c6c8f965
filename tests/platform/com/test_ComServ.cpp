/*
 * Tests the COM client and server code end to end against a separate server executable. The
 * fixture's SetUp gives each test a private registry directory and registers the server there; the
 * tests then read back the entries, create the class through CoCreateLocalObject and call its
 * methods by dispatch id. Processes started later inherit the directory through the environment,
 * so it must be set before any of them runs. The elevation cases reuse the fixture and vary the
 * launcher script and the registry's writability. The frame tests at the end start no server and
 * hand byte strings straight to the request and reply codecs.
 */
#include "platform/com/ComClient.h"
#include "platform/com/ComServ.h"
#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace com;
namespace fs = std::filesystem;

namespace {

constexpr const char* kEchoClass = "{8E4C2F10-3B6D-4A59-B7E1-2C9D0F6A5B34}";

// Absence comes back as a marker text, not as a failure, so a test can expect a missing key with
// the same comparison as a value. An empty name reads the key's default value.
std::string ReadValue(win::HKEY root, const std::string& key, const std::string& name = "") {
    win::HKEY h = nullptr;
    if (win::RegOpenKeyExA(root, key.c_str(), 0, win::KEY_READ, &h) != win::ERROR_SUCCESS)
        return "<no key>";
    char buffer[1024];
    // One byte is held back for the terminator: at most 1023 bytes are read, so buffer[size] stays
    // inside the array.
    win::DWORD type = 0, size = sizeof buffer - 1;
    auto rc = win::RegQueryValueExA(h, name.c_str(), nullptr, &type, reinterpret_cast<win::BYTE*>(buffer), &size);
    win::RegCloseKey(h);
    if (rc != win::ERROR_SUCCESS)
        return "<no value>";
    buffer[size] = '\0';
    // The conversion stops at the first zero byte, so a terminator stored with the value does not
    // become part of the result.
    return buffer;
}

// Parameterised names carry '/'.
std::string Flat(std::string name) {
    // The result must be a single directory name: "Launchers/ElevationTest" would otherwise open a
    // further level.
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

// Returns the wait status of std::system, not the plain exit code; it is 0 only when the server
// ran and exited with 0.
int RunServer(const std::string& sw) {
    return std::system((std::string(KX_COM_TEST_SERVER) + " " + sw).c_str());
}

// Every test has a registry of its own (the server processes inherit it), registered
// with the test server.
class ComServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // KX_REGISTRY_DIR must already be set when the test starts, as the path is built from its
        // parent. The process id keeps test processes that run side by side apart.
        FDir = fs::path(std::getenv("KX_REGISTRY_DIR")).parent_path() / "comtests" /
               Flat(std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(getpid()));
        // Process ids come round again, so a directory of the same name may be left from an
        // earlier run; registration has to start from an empty one.
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        // The variable is for the server processes, which inherit it; the next call switches this
        // process over. Both come before the registration below.
        setenv("KX_REGISTRY_DIR", FDir.c_str(), 1);
        win::SetRegistryLocation(win::DefaultRegistryLocation());
        // A fatal failure in SetUp keeps the test body from running against an unregistered
        // server.
        ASSERT_EQ(RunServer("/RegServer"), 0);
    }
    // The environment belongs to the whole process, so a launcher set by an elevation case would
    // still be there for the next test.
    void TearDown() override { unsetenv("KX_ELEVATION_LAUNCHER"); }
    std::string FDir;
};

TEST_F(ComServerTest, RegistrationWritesTheClassAndTypeLibraryEntriesAndUnregistrationRemovesThem) {
    const std::string cls = std::string("CLSID\\") + kEchoClass;
    // The expected texts come from the test server's main: "Echo Objekt" is given to the factory,
    // "KxTestServer.Echo" joins the server and class names, and "1.2" joins the library's numbers
    // 1 and 2.
    EXPECT_EQ(ReadValue(win::HKEY_CLASSES_ROOT, cls), "Echo Objekt");
    EXPECT_EQ(ReadValue(win::HKEY_CLASSES_ROOT, cls + "\\LocalServer32"), fs::canonical(KX_COM_TEST_SERVER).string());
    EXPECT_EQ(ReadValue(win::HKEY_CLASSES_ROOT, cls + "\\LocalServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(ReadValue(win::HKEY_CLASSES_ROOT, cls + "\\ProgID"), "KxTestServer.Echo");
    EXPECT_EQ(ReadValue(win::HKEY_CLASSES_ROOT, cls + "\\TypeLib"), "{0C7E5D31-6A0B-4E7A-9D2B-1F0E2D3C4B5A}");
    EXPECT_EQ(ReadValue(win::HKEY_CLASSES_ROOT, cls + "\\Version"), "1.2");
    EXPECT_EQ(ReadValue(win::HKEY_CLASSES_ROOT, "KxTestServer.Echo\\CLSID"), kEchoClass);
    EXPECT_EQ(ReadValue(win::HKEY_CLASSES_ROOT, "TypeLib\\{0C7E5D31-6A0B-4E7A-9D2B-1F0E2D3C4B5A}\\1.2"), "Test library");

    // Other prefix and other case than in SetUp: the switch must be recognised in both spellings.
    ASSERT_EQ(RunServer("-UNREGSERVER"), 0);
    win::SetRegistryLocation(win::DefaultRegistryLocation()); // see the other process's removal
    EXPECT_EQ(ReadValue(win::HKEY_CLASSES_ROOT, cls), "<no key>");
    EXPECT_EQ(ReadValue(win::HKEY_CLASSES_ROOT, "KxTestServer.Echo"), "<no key>");
    // This is the key above "1.2", so removing the version alone is not enough.
    EXPECT_EQ(ReadValue(win::HKEY_CLASSES_ROOT, "TypeLib\\{0C7E5D31-6A0B-4E7A-9D2B-1F0E2D3C4B5A}"), "<no key>");
}

TEST_F(ComServerTest, CallsCarryTypedArgumentsAndARaisingMethodLeavesTheServerServing) {
    std::unique_ptr<TComClientObject> object;
    ASSERT_EQ(CoCreateLocalObject(kEchoClass, object), win::S_OK);

    // U+1F600 takes two UTF-16 units, so surrogate pairs are covered too; the number 3 comes back
    // as three stars.
    Reply echo = object->Invoke(1, {Variant::FromBSTR(u"Grüße €\U0001F600"), Variant::FromUI4(3)});
    EXPECT_EQ(echo.Result, win::S_OK);
    EXPECT_EQ(echo.Out, Variant::FromBSTR(u"Grüße €\U0001F600/***"));

    // The method sets its result to 7 before it raises, yet the reply must carry an empty one. The
    // byte \xFC of the exception text has to arrive as ü.
    Reply failed = object->Invoke(2, {Variant::FromBSTR(u"x")});
    EXPECT_EQ(failed.Result, E_UNEXPECTED);
    EXPECT_EQ(failed.ErrorText, u"Schreibfehler ü");
    EXPECT_EQ(failed.Out.Type, VarType::Empty);

    // Three refusals that differ: an id the class does not define, a number where method 1
    // declares a text, and no arguments where it declares two. The good call after them shows that
    // the same server still answers.
    EXPECT_EQ(object->Invoke(99, {}).Result, DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(object->Invoke(1, {Variant::FromUI4(1), Variant::FromUI4(3)}).Result, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(object->Invoke(1, {}).Result, DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(object->Invoke(1, {Variant::FromBSTR(u"a"), Variant::FromUI4(1)}).Out, Variant::FromBSTR(u"a/*"));
}

TEST_F(ComServerTest, TheServerEndsWhenItsClientReleasesTheObject) {
    std::unique_ptr<TComClientObject> object;
    ASSERT_EQ(CoCreateLocalObject(kEchoClass, object), win::S_OK);
    const pid_t pid = object->ServerProcess();
    EXPECT_EQ(object->Invoke(3, {}).Out, Variant::FromI4(pid));
    object.reset(); // closes the channel and reaps the server
    // Signal 0 sends nothing and only asks whether the process exists. An ended process that
    // nobody has waited for still exists, so this also needs the reaping done by reset.
    EXPECT_NE(kill(pid, 0), 0);
}

TEST_F(ComServerTest, AClassWithoutEntriesIsNotRegistered) {
    std::unique_ptr<TComClientObject> object;
    EXPECT_EQ(CoCreateLocalObject("{00000000-0000-0000-0000-000000000001}", object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

// Collects standard output only. The status is a wait status, to be read with WEXITSTATUS, or -1
// when the pipe could not be opened.
std::string Capture(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    status = pipe ? pclose(pipe) : -1;
    return output;
}

TEST_F(ComServerTest, TheCommandLineClientMakesOneCallAndTellsItsResult) {
    int status = 0;
    EXPECT_EQ(Capture(std::string(KX_COMCALL) + " '" + kEchoClass + "' 1 's:Grüße' u4:2", status),
              "hresult 0x00000000\nout s:Grüße/**\n");
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Capture(std::string(KX_COMCALL) + " '" + kEchoClass + "' 2 s:x", status),
              "hresult 0x8000FFFF\nerror Schreibfehler ü\n");
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // "q" is no known type prefix. The exit code separates the outcomes: 0 for success, 1 for a
    // failed call, 2 for arguments that cannot be used.
    Capture(std::string(KX_COMCALL) + " '" + kEchoClass + "' 1 q:1 2>/dev/null", status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

struct ElevationCase {
    const char* Name;
    const char* Launcher;   // shell script body; empty: no launcher at all
    bool MachineWritable;
    win::HRESULT Expected;
};

class ElevationTest : public ComServerTest, public ::testing::WithParamInterface<ElevationCase> {};

TEST_P(ElevationTest, TheLaunchersAnswerDecidesTheCreation) {
    const auto& c = GetParam();
    const std::string launcher = FDir + "/launcher";
    if (*c.Launcher) {
        // The temporary stream closes at the end of this statement, so the script is complete
        // before anything runs it.
        std::ofstream(launcher) << "#!/bin/sh\n" << c.Launcher << "\n";
        chmod(launcher.c_str(), 0700);
    }
    // Set even when no script was written: the path then leads to no file, which is the
    // LauncherMissing case.
    setenv("KX_ELEVATION_LAUNCHER", launcher.c_str(), 1);
    auto location = win::DefaultRegistryLocation();
    location.MachineReadOnly = !c.MachineWritable;
    win::SetRegistryLocation(location);

    std::unique_ptr<TComClientObject> object;
    EXPECT_EQ(CoCreateLocalObject(std::string(kElevationMoniker) + kEchoClass, object), c.Expected);
    if (c.Expected == win::S_OK) {
        // A count of 0 adds no stars, so only "e" and the slash come back.
        EXPECT_EQ(object->Invoke(1, {Variant::FromBSTR(u"e"), Variant::FromUI4(0)}).Out, Variant::FromBSTR(u"e/"));
    }
}

// "exec "$@"" runs the command handed to the launcher, as after a consent. "exit 0" reports
// success without starting anything. In the last case the launcher would refuse, so S_OK shows
// that it was not asked.
INSTANTIATE_TEST_SUITE_P(
    Launchers, ElevationTest,
    ::testing::Values(ElevationCase{"Consent", "exec \"$@\"", false, win::S_OK},
                      ElevationCase{"Refused", "exit 126", false, HRESULT_ERROR_CANCELLED},
                      ElevationCase{"NotAuthorised", "exit 127", false, CO_E_SERVER_EXEC_FAILURE},
                      ElevationCase{"LauncherMissing", "", false, CO_E_SERVER_EXEC_FAILURE},
                      ElevationCase{"ServerNeverAnswers", "exit 0", false, CO_E_SERVER_EXEC_FAILURE},
                      ElevationCase{"WritableHiveNeedsNoLauncher", "exit 126", true, win::S_OK}),
    [](const auto& info) { return std::string(info.param.Name); });

struct FrameCase {
    const char* Name;
    std::string Payload;
};

class MalformedRequest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(MalformedRequest, IsRefused) {
    EXPECT_FALSE(DecodeRequest(GetParam().Payload).has_value());
}

std::string ValidCall() {
    Request r;
    r.DispId = 201;
    // 1ull << 40 does not fit into 32 bits, so a codec that cut the number short would show in the
    // round trip below.
    r.Args = {Variant::FromUI4(5), Variant::FromBSTR(u"ab"), Variant::FromBool(true), Variant::FromUI8(1ull << 40)};
    return EncodeRequest(r);
}

// The byte strings are built with an explicit length because they contain zeros, at which a plain
// C string would end.
INSTANTIATE_TEST_SUITE_P(
    Frames, MalformedRequest,
    ::testing::Values(FrameCase{"Empty", ""}, FrameCase{"UnknownOperation", std::string("\x09\0\0\0", 4)},
                      FrameCase{"CutInsideAText", ValidCall().substr(0, ValidCall().size() - 12)},
                      FrameCase{"TrailingBytes", ValidCall() + "x"},
                      FrameCase{"UnknownType", std::string("\x02\0\0\0\x01\0\0\0\x01\0\0\0\x09", 13)},
                      FrameCase{"HugeArgumentCount", std::string("\x02\0\0\0\x01\0\0\0\xff\xff\xff\x7f", 12)},
                      FrameCase{"HugeTextLength", std::string("\x01\0\0\0\xff\xff\xff\x7f", 8)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ComChannel, ACallAndAReplySurviveTheirEncoding) {
    auto request = DecodeRequest(ValidCall());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->DispId, 201);
    EXPECT_EQ(request->Args[1], Variant::FromBSTR(u"ab"));
    EXPECT_EQ(request->Args[3], Variant::FromUI8(1ull << 40));
    Reply reply{E_UNEXPECTED, Variant::FromI4(-99), u"Fehler"};
    auto decoded = DecodeReply(EncodeReply(reply));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Result, E_UNEXPECTED);
    EXPECT_EQ(decoded->Out.AsI4(), -99);
    EXPECT_EQ(decoded->ErrorText, u"Fehler");
}

} // namespace
