// PlaySoundA and MessageBeep through the sound sink: files by their mapped path, the
// default beep for a missing file, stopping, and the beep kinds.
#include "platform/win/Sound.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetSoundSink(&Sink);
        const char* home = std::getenv("HOME");
        File = std::string(home ? home : "/tmp") + "/klingel-" + std::to_string(::getpid()) + ".wav"; // cases run side by side
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test looks for it. Four bytes are no playable sound, but the tests need just a file
        // that exists.
        std::ofstream(File) << "RIFF";
    }
    void TearDown() override {
        // Sink is destroyed with the fixture after TearDown, so its pointer is withdrawn first.
        win::SetSoundSink(nullptr);
        std::remove(File.c_str());
    }
    win::RecordingSoundSink Sink;
    std::string File;
};

TEST_F(SoundTest, AnExistingFilePlaysAsynchronouslyWhenAskedTo) {
    EXPECT_TRUE(win::PlaySoundA(File.c_str(), nullptr, win::SND_FILENAME | win::SND_ASYNC));
    ASSERT_EQ(Sink.Entries.size(), 1u);
    EXPECT_FALSE(Sink.Entries[0].IsBeep);
    EXPECT_EQ(Sink.Entries[0].File, File);
    EXPECT_TRUE(Sink.Entries[0].Async);
}

TEST_F(SoundTest, AMissingFileGivesTheDefaultBeepUnlessNoDefaultIsAsked) {
    struct Case {
        win::DWORD Flags;
        bool BeepResult;
        win::BOOL Expected;
        size_t Beeps;
    };
    // In the second row the beep is tried and recorded, and its failure becomes the result. In the
    // last row the text is an alias that is not known, which also ends in the default beep.
    for (Case c : {Case{win::SND_FILENAME | win::SND_ASYNC, true, win::TRUE, 1},
                   Case{win::SND_FILENAME | win::SND_ASYNC, false, win::FALSE, 1},
                   Case{win::SND_FILENAME | win::SND_NODEFAULT, true, win::FALSE, 0},
                   Case{win::SND_ALIAS, true, win::TRUE, 1}}) {
        // The four rows share one fixture. Without clearing, the second row would count two
        // entries instead of one.
        Sink.Entries.clear();
        Sink.BeepResult = c.BeepResult;
        EXPECT_EQ(win::PlaySoundA("/gibt/es/nicht.wav", nullptr, c.Flags), c.Expected) << c.Flags;
        EXPECT_EQ(Sink.Entries.size(), c.Beeps) << c.Flags;
        if (c.Beeps) {
            EXPECT_TRUE(Sink.Entries[0].IsBeep);
        }
    }
}

TEST_F(SoundTest, AFailingPlayerFallsBackToTheBeep) {
    Sink.PlayResult = false;
    EXPECT_TRUE(win::PlaySoundA(File.c_str(), nullptr, win::SND_FILENAME));
    // The first entry is the failed attempt to play, the second the beep that makes the call
    // succeed after all.
    ASSERT_EQ(Sink.Entries.size(), 2u);
    EXPECT_TRUE(Sink.Entries[1].IsBeep);
}

TEST_F(SoundTest, ANullSoundOrPurgeStops) {
    EXPECT_TRUE(win::PlaySoundA(nullptr, nullptr, 0));
    // SND_PURGE wins over a valid file name: the call counts as a stop and records no play.
    EXPECT_TRUE(win::PlaySoundA(File.c_str(), nullptr, win::SND_PURGE));
    EXPECT_EQ(Sink.Stops, 2);
    EXPECT_TRUE(Sink.Entries.empty());
}

TEST_F(SoundTest, MessageBeepHandsTheKindToTheSink) {
    EXPECT_TRUE(win::MessageBeep(0x30));
    // A failing beep is still recorded, so two entries are expected although the second call
    // returns FALSE.
    Sink.BeepResult = false;
    EXPECT_FALSE(win::MessageBeep(win::MB_SIMPLEBEEP));
    ASSERT_EQ(Sink.Entries.size(), 2u);
    EXPECT_EQ(Sink.Entries[0].Type, 0x30u);
    EXPECT_EQ(Sink.Entries[1].Type, win::MB_SIMPLEBEEP);
}

TEST_F(SoundTest, AWindowsPathIsMappedBeforeItIsLookedFor) {
    std::string windowsStyle = File;
    for (char& c : windowsStyle)
        if (c == '/')
            c = '\\';
    Sink.Entries.clear();
    // With SND_NODEFAULT a path that is not mapped gives FALSE. Without the flag the default beep
    // would return TRUE and hide the failure.
    EXPECT_TRUE(win::PlaySoundA(windowsStyle.c_str(), nullptr, win::SND_FILENAME | win::SND_NODEFAULT));
    ASSERT_EQ(Sink.Entries.size(), 1u);
    EXPECT_EQ(Sink.Entries[0].File, File);
}

} // namespace
