// The web-browser control on the real engine (offscreen): load, design mode, text ranges,
// editing commands, body text, saving, blocked requests, a renderer that goes away, and
// printing to PDF.
#include "WebSupport.h"

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace webtest;

namespace {

// Gives a test its own folder and a browser that has loaded nothing yet. A test that needs a
// document calls Load first, which returns once the page is complete.
class WebBrowser : public ::testing::Test {
protected:
    // The folder carries the test's name, so tests do not share pages, and FreshFolder removes
    // what an earlier run left there.
    void SetUp() override { Dir = FreshFolder("web-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name())); }

    // Writes the page, starts the load and runs the event loop until it is complete. EXPECT is
    // used because ASSERT needs a function that returns void, so a failed load is reported but the
    // test goes on.
    std::string Load(const std::string& Name, const std::string& Html) {
        const std::string File = WritePage(Dir / Name, Html);
        Browser.Navigate2(File);
        EXPECT_TRUE(WaitComplete(Browser));
        return File;
    }

    fs::path Dir;
    vcl::TWebBrowser Browser{nullptr};
};

// Before the first navigation the selection is null and the PDF is empty, but asking for the
// design mode throws.
TEST_F(WebBrowser, WithoutNavigationThereIsNoDocument) {
    EXPECT_FALSE(Browser.HasDocument());
    EXPECT_EQ(Browser.ReadyState(), vcl::READYSTATE_UNINITIALIZED);
    EXPECT_EQ(Browser.selectionRange(), nullptr);
    EXPECT_THROW(Browser.designMode(), vcl::EOleError);
    EXPECT_TRUE(Browser.printToPdf(QPageLayout()).isEmpty());
}

TEST_F(WebBrowser, LoadsAFileAndReportsTheLatestNavigationOnly) {
    std::vector<std::string> Completed;
    // Set before the first navigation, so that no completion can be missed.
    Browser.OnDocumentComplete = [&](vcl::TObject*, const std::string& Url) { Completed.push_back(Url); };
    WritePage(Dir / "a.htm", "<html><body>a</body></html>");
    const std::string B = WritePage(Dir / "b.htm", "<html><body>b</body></html>");
    Browser.Navigate2((Dir / "a.htm").string());
    Browser.Navigate2(B); // supersedes the first load
    ASSERT_TRUE(WaitComplete(Browser));
    // Gives a late completion of a.htm the chance to arrive before the count is checked.
    guitest::ProcessEvents(20);
    ASSERT_EQ(Completed.size(), 1u);
    // Navigate2 took a plain path; the event reports it as a file address.
    EXPECT_EQ(Completed[0], "file://" + B);
    EXPECT_EQ(Browser.readyState(), "complete");
    EXPECT_EQ(Browser.bodyOuterText(), u"b");
    EXPECT_FALSE(Browser.LoadFailed());
}

TEST_F(WebBrowser, DesignModeRangesAndCommandsEditTheDocument) {
    Load("edit.htm", "<html><body><p>Mitte</p></body></html>");
    EXPECT_EQ(Browser.designMode(), "off");
    // The mode is accepted in capitals and read back in small letters.
    Browser.setDesignMode("ON");
    EXPECT_EQ(Browser.designMode(), "on");

    vcl::THtmlTxtRange* Range = Browser.selectionRange();
    ASSERT_NE(Range, nullptr);
    // An empty range at the start of the document: the move by -2147483647 characters stops at the
    // document's edge instead of failing, so the bold text lands before "Mitte".
    Range->collapse(true);
    Range->moveEnd("character", -2147483647);
    Range->moveStart("character", 0);
    Range->select();
    Range->pasteHTML(u"<b>Anfang</b>");
    Range = Browser.selectionRange();
    // The same for the end: the end is first stretched as far as it goes, then the start is moved
    // up to it. This leaves an empty range behind "Mitte", and setText inserts without replacing
    // anything.
    Range->collapse(true);
    Range->moveEnd("character", 2147483647);
    Range->moveStart("character", 2147483647);
    Range->select();
    // The emoji is a surrogate pair in UTF-16, so this also checks that the pair is not torn apart
    // on the way in and back.
    Range->setText(u"Ende ä€😀");
    EXPECT_EQ(Browser.bodyOuterText(), u"AnfangMitteEnde ä€😀");

    // Italic works on the selection, so everything has to be selected first for the <i> expected
    // below.
    EXPECT_TRUE(Browser.execCommand(u"SelectAll", false, 0));
    EXPECT_TRUE(Browser.execCommand(u"Italic", false, QVariant()));
    EXPECT_FALSE(Browser.execCommand(u"", false, QVariant())); // refused
    // Of the units, "character" is used above; "word" is refused with an exception rather than
    // ignored.
    EXPECT_THROW(Range->moveEnd("word", 1), vcl::EOleError);
    const std::u16string Html = Browser.serialize();
    EXPECT_NE(Html.find(u"<i>"), std::u16string::npos);
    EXPECT_NE(Html.find(u"<b>Anfang</b>"), std::u16string::npos);
}

TEST_F(WebBrowser, SavesInTheDocumentsCharacterSet) {
    // In windows-1252 the two bytes are ä and €, one byte for each.
    Load("cp.htm", "<!DOCTYPE html><html><head><meta charset=\"windows-1252\"></head><body>\xE4\x80</body></html>");
    EXPECT_EQ(Browser.characterSet(), "windows-1252");
    Browser.setDesignMode("on");
    vcl::THtmlTxtRange* Range = Browser.selectionRange();
    Range->collapse(false);
    Range->moveStart("character", 2147483647);
    Range->setText(u"ł😀");
    ASSERT_EQ(Browser.Save((Dir / "saved.htm").string()), win::S_OK);
    const std::string Saved = ReadBytes(Dir / "saved.htm");
    // The source has no line break behind the doctype; saving puts one there.
    EXPECT_EQ(Saved.rfind("<!DOCTYPE html>\n<html>", 0), 0u) << Saved;
    // ä and € go back to their single bytes. The character set has no ł (U+0142, decimal 322) and
    // no emoji (U+1F600, decimal 128512), so these become numeric references.
    EXPECT_NE(Saved.find("\xE4\x80&#322;&#128512;</body>"), std::string::npos) << Saved;
    EXPECT_EQ(Browser.Save((Dir / "missing/x.htm").string()), win::E_FAIL);

    // A second load in the same browser: the character set follows the new document, and ł stays
    // as its two UTF-8 bytes.
    Load("utf.htm", "<html><head><meta charset=\"utf-8\"></head><body>\xC5\x82</body></html>");
    ASSERT_EQ(Browser.Save((Dir / "utf-saved.htm").string()), win::S_OK);
    EXPECT_NE(ReadBytes(Dir / "utf-saved.htm").find("\xC5\x82</body>"), std::string::npos);
}

// A character outside the set becomes one reference of its whole code point, so the emoji's two
// UTF-16 units give a single &#128512;. UTF-8 has every character and needs none.
TEST(WebBrowserEncoding, NumericReferencesOnlyWhereWindows1252LacksTheCharacter) {
    EXPECT_EQ(vcl::EncodeDocument(u"a\u00E4\u20AC\u0142", "windows-1252"), QByteArray("a\xE4\x80&#322;"));
    EXPECT_EQ(vcl::EncodeDocument(u"\U0001F600", "ISO-8859-1"), QByteArray("&#128512;"));
    EXPECT_EQ(vcl::EncodeDocument(u"\u0142", "UTF-8"), QByteArray("\xC5\x82"));
}

// A loopback server that only counts the connections made to it.
class CountingServer {
public:
    // The port stays 0 in the address, which lets the system pick a free one; getsockname then
    // reads which one it was. The socket is non-blocking, so that accept returns at once when no
    // connection waits.
    CountingServer() {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
        socklen_t Length = sizeof Address;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&Address), &Length);
        FPort = ntohs(Address.sin_port);
        ::listen(FSocket, 16);
        ::fcntl(FSocket, F_SETFL, O_NONBLOCK);
    }
    ~CountingServer() { ::close(FSocket); }
    int Port() const { return FPort; }
    // Takes the waiting connections off the queue until accept fails, and adds them to the count.
    // The system completes connections while they wait in the queue, so a call after the page has
    // loaded still finds them.
    int Connections() {
        for (int Client; (Client = ::accept(FSocket, nullptr, nullptr)) >= 0;) {
            ++FCount;
            ::close(Client);
        }
        return FCount;
    }

private:
    int FSocket = -1;
    int FPort = 0;
    int FCount = 0;
};

TEST_F(WebBrowser, OfflineSettingsBlockEveryOutsideRequest) {
    CountingServer Server;
    // The address is on this machine, so a request that got through would be counted even without
    // a network.
    const std::string Base = "http://127.0.0.1:" + std::to_string(Server.Port());
    WritePage(Dir / "frame.htm", "<html><body>frame</body></html>");
    Load("mail.htm", "<html><head><link rel=stylesheet href=\"" + Base + "/s.css\"><script src=\"" + Base +
                         "/s.js\"></script></head><body><img src=\"" + Base + "/x.png\"><iframe src=\"" + Base +
                         "/f\"></iframe><iframe src=\"frame.htm\"></iframe>text<img src=\"data:image/gif;base64,"
                         "R0lGODlhAQABAAAAACw=\"></body></html>");
    // The local frame comes to the filter and is refused; the engine itself keeps the
    // local page from every outside address (the filter would refuse them too).
    EXPECT_TRUE(WaitFor([&] { return Browser.BlockedRequests() >= 1; }));
    // Lets late requests reach the server before its connections are counted.
    guitest::ProcessEvents(20);
    EXPECT_EQ(Server.Connections(), 0);
    // Both iframe elements stay in the document; what is refused is their content.
    EXPECT_EQ(Browser.RunScript(QStringLiteral("document.getElementsByTagName('iframe').length")).toInt(), 2);
    EXPECT_EQ(Browser.bodyOuterText(), u"text");
}

// The page's own script would turn "vorher" into "nachher", so the old text proves that it did not
// run. RunScript still works on the same page, and an error in its script comes out as EOleError.
TEST_F(WebBrowser, PageScriptsStayOffWhileOurWorldRuns) {
    Load("script.htm", "<html><body><p id=p>vorher</p><script>document.getElementById('p').textContent='nachher'"
                       "</script></body></html>");
    EXPECT_EQ(Browser.bodyOuterText(), u"vorher");
    EXPECT_EQ(Browser.RunScript(QStringLiteral("1 + 1")).toInt(), 2);
    EXPECT_THROW(Browser.RunScript(QStringLiteral("undefinedName.x")), vcl::EOleError);
}

TEST_F(WebBrowser, ARendererThatGoesAwayEndsWithAFreshPage) {
    Load("crash.htm", "<html><body>x</body></html>");
    int Gone = 0;
    Browser.OnRendererGone = [&](vcl::TObject*) { ++Gone; };
    Browser.KillRenderer();
    ASSERT_TRUE(WaitFor([&] { return Gone > 0; }));
    // The event comes once for one lost renderer. Afterwards the document is gone and the load
    // counts as failed, until the next Load in the same control brings both back.
    EXPECT_EQ(Gone, 1);
    EXPECT_FALSE(Browser.HasDocument());
    EXPECT_TRUE(Browser.LoadFailed());
    Load("after.htm", "<html><body>wieder da</body></html>");
    EXPECT_EQ(Browser.bodyOuterText(), u"wieder da");
}

TEST_F(WebBrowser, PrintsToPdf) {
    Load("print.htm", "<html><head><title>Titel</title></head><body><p>Seiteninhalt</p></body></html>");
    // 19.05 mm is 0.75 inch (0.75 × 25.4).
    const QPageLayout Layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(19.05, 19.05, 19.05, 19.05),
                             QPageLayout::Millimeter);
    const QByteArray Pdf = Browser.printToPdf(Layout);
    EXPECT_TRUE(Pdf.startsWith("%PDF-"));
}

} // namespace
