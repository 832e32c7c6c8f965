/*
 * Checks how an event number becomes a sound: the event's entry in the user's sound scheme is read
 * from the registry, its file is played, and a system beep stands in when that fails. The fixture
 * points the registry at an empty folder of its own and puts a recorder in place of the players,
 * so no case depends on the desktop's settings or makes a noise. Cases write a scheme value, call
 * PlaySound and read the recorded entries in order. The event numbers are indexes into
 * kxSoundEvents, so a shifted table would break them.
 */
#include "controls/kxSound.h"

#include "Runtime/kxRegistry.h"
#include "platform/win/Registry.h"
#include "platform/win/Sound.h"
#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace {

// A user's sound scheme in the test's own registry, and a recorder in place of the
// desktop's players.
class SoundSchemeTest : public ::testing::Test {
protected:
    // A user hive of this process's own (ctest runs the tests side by side), empty for
    // each case: the cases of one process must not see each other's sounds.
    void SetUp() override {
        // Starts from the default location and changes only the user folder in this copy.
        win::RegistryLocation location = win::DefaultRegistryLocation();
        location.UserDir = (std::filesystem::temp_directory_path() / ("kx-sound-hive-" + std::to_string(::getpid())))
                               .string();
        // Removing before creating clears what an earlier case of the same process has written.
        std::filesystem::remove_all(location.UserDir);
        std::filesystem::create_directories(location.UserDir);
        win::SetRegistryLocation(location);
        win::SetSoundSink(&Sink);
    }
    void TearDown() override {
        // The recorder is a member of the fixture and is about to be destroyed, so the global
        // pointer to it has to go first.
        win::SetSoundSink(nullptr);
        win::SetRegistryLocation(win::DefaultRegistryLocation());
    }

    // Event is the application and the event joined by a backslash, as in the sound table. Expand
    // stores the value as an expandable string, the registry type whose %NAME% parts stand for
    // environment variables.
    static void SetCurrent(const std::string& Event, const std::string& Value, bool Expand = false) {
        TkxRegistry registry;
        // Passing true creates the missing key, which the empty hive needs. A failed ASSERT leaves
        // only this helper, not the test that called it, and requires the function to return void.
        ASSERT_TRUE(registry.OpenKey("\\AppEvents\\Schemes\\Apps\\" + Event + "\\.Current", true));
        if (Expand)
            registry.WriteExpandString("", Value);
        else
            registry.WriteString("", Value);
    }

    // A sound file that exists (the player is the recorder).
    static std::string SoundFile(const std::string& Name) {
        // ctest runs the tests side by side, each in a process of its own.
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("kx-sound-scheme-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before its path is returned.
        std::ofstream(dir / Name) << "RIFF";
        return (dir / Name).string();
    }

    // Records files and beeps in one list. Cases set its PlayResult and BeepResult to make the
    // players fail.
    win::RecordingSoundSink Sink;
};

TEST_F(SoundSchemeTest, ASetSoundIsPlayedByItsFileWithoutWaiting) {
    const std::string file = SoundFile("error.wav");
    SetCurrent(".Default\\SystemHand", file);
    EXPECT_EQ(GetSoundFile(18), file);
    // The second argument allows the beep as a fallback. It is not needed here: the single entry
    // is the file.
    EXPECT_TRUE(PlaySound(18, true));
    ASSERT_EQ(Sink.Entries.size(), 1u);
    EXPECT_FALSE(Sink.Entries[0].IsBeep);
    EXPECT_EQ(Sink.Entries[0].File, file);
    EXPECT_TRUE(Sink.Entries[0].Async);
}

TEST_F(SoundSchemeTest, AFolderNamedByAnEnvironmentVariableIsExpanded) {
    const std::filesystem::path file = SoundFile("mail.wav");
    ::setenv("KX_TEST_MEDIA", file.parent_path().c_str(), 1);
    // The value must be written as expandable; the path that comes back has to equal the real one.
    SetCurrent(".Default\\MailBeep", "%KX_TEST_MEDIA%/mail.wav", true);
    EXPECT_EQ(GetSoundFile(4), file.string());
    EXPECT_TRUE(PlaySound(4, false));
    ASSERT_EQ(Sink.Entries.size(), 1u);
    EXPECT_EQ(Sink.Entries[0].File, file.string());
    ::unsetenv("KX_TEST_MEDIA");
}

TEST_F(SoundSchemeTest, WithoutASoundNothingIsDoneUnlessTheBeepIsAsked) {
    EXPECT_EQ(GetSoundFile(4), "");
    // The hive holds no entry for event 4, and with the beep not allowed the call answers false
    // and the recorder stays empty.
    EXPECT_FALSE(PlaySound(4, false));
    EXPECT_TRUE(Sink.Entries.empty());
}

TEST_F(SoundSchemeTest, AnEmptyCurrentValueBeepsAndAnswersTheBeepsResult) {
    SetCurrent(".Default\\SystemAsterisk", "");
    // Running the same call with both beep results shows that the answer is passed on from the
    // beep and is not a constant.
    Sink.BeepResult = false;
    EXPECT_FALSE(PlaySound(15, true));
    Sink.BeepResult = true;
    EXPECT_TRUE(PlaySound(15, true));
    // The failed beep is recorded too, so both attempts are in the list.
    ASSERT_EQ(Sink.Entries.size(), 2u);
    EXPECT_TRUE(Sink.Entries[1].IsBeep);
    EXPECT_EQ(Sink.Entries[1].Type, win::MB_ICONINFORMATION);
}

TEST_F(SoundSchemeTest, AFileThatCannotBePlayedFallsBackToTheBeepOfTheEvent) {
    SetCurrent(".Default\\SystemQuestion", "/nowhere/question.wav");
    EXPECT_TRUE(PlaySound(19, true));
    // The single entry is the beep: a file that does not exist is not handed to the player at all.
    ASSERT_EQ(Sink.Entries.size(), 1u);
    EXPECT_TRUE(Sink.Entries[0].IsBeep);
    EXPECT_EQ(Sink.Entries[0].Type, win::MB_ICONQUESTION);

    // Forgets the first half's beep, so that the count below covers only the second call.
    Sink.Entries.clear();
    SetCurrent(".Default\\SystemQuestion", SoundFile("question.wav"));
    // Now the file exists but the player refuses it. The attempt is recorded as entry 0 and the
    // beep follows as entry 1, two in all, and the answer is the beep's success.
    Sink.PlayResult = false;
    EXPECT_TRUE(PlaySound(19, true));
    ASSERT_EQ(Sink.Entries.size(), 2u);
    EXPECT_TRUE(Sink.Entries[1].IsBeep);
    EXPECT_EQ(Sink.Entries[1].Type, win::MB_ICONQUESTION);
}

// A malformed scheme value must not raise: the message box that plays it would be lost.
TEST_F(SoundSchemeTest, AValueOfTheWrongTypeFallsBackToTheBeep) {
    {
        // The inner block destroys the registry object before the value is read back. The write is
        // done by hand because SetCurrent writes only strings.
        TkxRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\AppEvents\\Schemes\\Apps\\.Default\\SystemExclamation\\.Current", true));
        registry.WriteInteger("", 7);
    }
    // A number in place of a string counts as no file, so the event goes straight to its beep.
    EXPECT_EQ(GetSoundFile(16), "");
    EXPECT_TRUE(PlaySound(16, true));
    ASSERT_EQ(Sink.Entries.size(), 1u);
    EXPECT_EQ(Sink.Entries[0].Type, win::MB_ICONWARNING);
}

// Beep is the message box kind expected when the event has no sound of its own.
struct BeepCase {
    int32_t Event;
    win::UINT Beep;
    const char* Name;
};
// The test framework finds this overload by the argument's type and prints the name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const BeepCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}


// Inherits the empty hive, so no event has a sound and each call ends in the fallback.
class SoundBeepKind : public SoundSchemeTest, public ::testing::WithParamInterface<BeepCase> {};

TEST_P(SoundBeepKind, TheFallbackBeepIsOfTheEventsKind) {
    EXPECT_TRUE(PlaySound(GetParam().Event, true));
    ASSERT_EQ(Sink.Entries.size(), 1u);
    EXPECT_TRUE(Sink.Entries[0].IsBeep);
    EXPECT_EQ(Sink.Entries[0].Type, GetParam().Beep);
}

// Four events have a beep of their own kind and the other three get MB_OK. Number 25 lies one past
// the last entry of the table, so it shows that an index outside the range still beeps instead of
// failing.
INSTANTIATE_TEST_SUITE_P(Events, SoundBeepKind,
                         ::testing::Values(BeepCase{15, win::MB_ICONINFORMATION, "Asterisk"},
                                           BeepCase{16, win::MB_ICONWARNING, "Exclamation"},
                                           BeepCase{18, win::MB_ICONERROR, "Hand"},
                                           BeepCase{19, win::MB_ICONQUESTION, "Question"},
                                           BeepCase{0, win::MB_OK, "Default"},
                                           BeepCase{24, win::MB_OK, "Navigating"},
                                           BeepCase{25, win::MB_OK, "OutsideTheTable"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Pins entries at both ends and in between, so an inserted or dropped name is noticed. Entry 16 is
// the event whose key is written by name in the wrong type case above.
TEST(SoundEvents, TheTableRunsFromDefaultToNavigating) {
    EXPECT_STREQ(kxSoundEvents[0], ".Default\\.Default");
    EXPECT_STREQ(kxSoundEvents[12], ".Default\\RingIn");
    EXPECT_STREQ(kxSoundEvents[16], ".Default\\SystemExclamation");
    // The last entry belongs to another application key than the first, which is why the
    // application is part of each string.
    EXPECT_STREQ(kxSoundEvents[24], "Explorer\\Navigating");
}

} // namespace
