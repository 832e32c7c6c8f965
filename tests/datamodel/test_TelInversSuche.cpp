// The reverse number search: the page of each site opened through a recording xdg-open
// first on PATH, the host names taken from the installation settings, and the error box of
// a failed start.
#include "datamodel/Adressen.h"

#include "controls/kxDialogs.h"
#include "tests/Runtime/test_kxFileSupport.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include <gtest/gtest.h>

using namespace kxfiletest;

namespace {

class ReverseSearch : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        RecordingProgram(Opener());
        // Only the path is set here, and the file does not exist until a test calls Settings(). A
        // test that leaves this call out runs without a settings file.
        FEnv.Set("KX_SETTINGS_FILE", (FDir / "settings.ini").string());
    }

    void Settings(const std::string& Lines) { WriteFile(FDir / "settings.ini", "[ReverseSearch]\n" + Lines); }

    fs::path Opener() const { return FBin / "xdg-open"; }

    // The text of the next error box, answered with OK.
    void ExpectBox(std::string& Text) {
        // Must be called before the search that shows the box. The lambda writes into the caller's
        // string, which therefore has to live until the box has been answered.
        guitest::AnswerNextModal([&Text](vcl::TCustomForm* Form) {
            Text = dynamic_cast<TfrmMsgBox&>(*Form).TextCopy();
            Form->SetModalResult(vcl::mrOk);
        });
    }
};

const char* const AllHosts = "Host0=www.dastelefonbuch.test\nHost1=www.dasoertliche.test\nHost2=www.suche.test\n";

TEST_F(ReverseSearch, EachSiteOpensItsPageWithTheDigits) {
    Settings(AllHosts);
    // A plus sign becomes 00 and everything else that is not a digit is dropped, while the zero in
    // brackets stays: 00, 49, 0, 30 and 12345 give 004903012345.
    TelInversSuche("+49 (0)30 / 123-45", 0);
    TelInversSuche("030 12345", 1);
    TelInversSuche("0171-99", 2);
    std::vector<std::string> lines = RecordedLines(Opener(), 3);
    // The lines are sorted so that the result does not depend on which opener writes its line
    // first.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "run <http://www.dasoertliche.test/telefonbuch/backwardssearch.html?newSearch=1&boxtype="
                         "backwards&vollstaendig=03012345>",
                         "run <http://www.dastelefonbuch.test/Controller?form_name=search_inv&la=de&page=RUECKSUCHE&"
                         "context=RUECKSUCHE&action=SUCHEN&ph=004903012345>",
                         "run <http://www.suche.test/search?hl=de&q=017199>"}));
    EXPECT_TRUE(guitest::MessageBoxes().empty());
}

TEST_F(ReverseSearch, ANumberWithoutDigitsOpensNothingWhateverTheSite) {
    Settings(AllHosts);
    // No box either: one without an answer would fail the test.
    for (int32_t site : {0, 2, 3, -1})
        EXPECT_NO_THROW(TelInversSuche(" - / ", site)) << site;
    // A real search follows as the marker. If its line is the only one recorded, the calls before
    // it opened nothing.
    TelInversSuche("1", 2);
    EXPECT_EQ(RecordedLines(Opener(), 1), std::vector<std::string>{"run <http://www.suche.test/search?hl=de&q=1>"});
}

TEST_F(ReverseSearch, ASiteOutsideTheThreeIsARangeErrorBeforeAnythingOpens) {
    Settings(AllHosts);
    // 3 and -1 lie just outside the valid sites 0 to 2, and here the number does contain digits.
    for (int32_t site : {3, -1})
        EXPECT_THROW(TelInversSuche("030 1", site), vcl::ERangeError) << site;
    TelInversSuche("2", 2);
    EXPECT_EQ(RecordedLines(Opener(), 1), std::vector<std::string>{"run <http://www.suche.test/search?hl=de&q=2>"});
}

TEST_F(ReverseSearch, AHostNotSetIsShownInTheErrorBoxAndNothingOpens) {
    // Host1 is missing and Host2 holds only a blank. Both count as not set.
    Settings("Host0=www.dastelefonbuch.test\nHost2= \n");
    for (int32_t site : {1, 2}) {
        std::string text;
        ExpectBox(text);
        EXPECT_NO_THROW(TelInversSuche("030 1", site));
        // No answer left over means that the box really appeared and used the one prepared for it.
        EXPECT_EQ(guitest::PendingAnswers(), 0u);
        // The literals are split after \xFC because the following c would otherwise be read as
        // another hex digit. The message names the site number and the setting, so the user knows
        // what to fill in.
        EXPECT_NE(text.find("Beim Starten des Browsers ist ein Fehler aufgetreten:\r\nException.F\xFCr die "
                            "R\xFC"
                            "ckw\xE4rtssuche " +
                            std::to_string(site) + " ist kein Server eingestellt ([ReverseSearch] Host" +
                            std::to_string(site) + ")."),
                  std::string::npos)
            << text;
    }
    // Site 0 has its host and still works after two failures, and its line is the only one in the
    // log.
    TelInversSuche("3", 0);
    EXPECT_EQ(RecordedLines(Opener(), 1),
              std::vector<std::string>{"run <http://www.dastelefonbuch.test/Controller?form_name=search_inv&la=de&"
                                       "page=RUECKSUCHE&context=RUECKSUCHE&action=SUCHEN&ph=3>"});
}

TEST_F(ReverseSearch, WithoutTheSettingsFileEverySiteShowsTheBox) {
    std::string text;
    ExpectBox(text);
    TelInversSuche("030 1", 0);
    EXPECT_NE(text.find("[ReverseSearch] Host0"), std::string::npos) << text;
    // The log comes into being with the first start of the opener, so its absence shows that there
    // was none.
    EXPECT_FALSE(fs::exists(Opener().string() + ".log"));
}

} // namespace
