// The clipboard on Qt's in-process clipboard: Windows-1252 text, registered formats by
// name, pictures, one session between Open and Close, and the refused open.
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/Clipbrd.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <string>

using namespace vcl;

namespace {

// Drives the library's Clipboard() object and the win:: format functions and checks the outcome on
// QGuiApplication::clipboard(), or fills Qt's side and reads back through the library. Qt's
// clipboard is shared by the whole process, so a test starts by clearing it, and the switch that
// refuses an open is put back afterwards even if a test stops early. A write outside Open and
// Close reaches Qt at once, while writes between them are gathered and handed over by the last
// Close.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    void TearDown() override { win::SetClipboardOpenFailureForTesting(false); }
};

TEST_F(ClipboardTest, TextGoesThroughWindows1252BothWays) {
    // The literal is split after \xDF because a hex escape swallows the hex digits that follow it:
    // "\xDFe" would be one number too big for a char.
    Clipboard()->SetAsText("Gr\xFC\xDF"
                           "e \x80 \x95 Ende\r\n");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Grüße € • Ende\r\n"));
    // ß and – have the bytes 0xDF and 0x96 in Windows-1252; the check mark has none and comes back
    // as a question mark.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("Straße – 5 ✓"));
    EXPECT_EQ(Clipboard()->AsText(), "Stra\xDF"
                                     "e \x96 5 ?");
    EXPECT_TRUE(Clipboard()->HasFormat(win::CF_TEXT));
}

TEST_F(ClipboardTest, GetTextBufCutsToTheBuffer) {
    Clipboard()->SetAsText("abcdef");
    char buffer[4];
    // The size counts the terminating null, the result does not: 4 bytes hold "abc" and the null,
    // so 3 is returned.
    EXPECT_EQ(Clipboard()->GetTextBuf(buffer, sizeof(buffer)), 3);
    EXPECT_STREQ(buffer, "abc");
}

TEST_F(ClipboardTest, RegisteredNamesGiveOneNumberEachWhateverTheirCase) {
    win::UINT html = win::RegisterClipboardFormatA("HTML Format");
    // Registered formats start at 0xC000 and fit in 16 bits, so the casts to uint16_t in the tests
    // below lose nothing.
    EXPECT_GE(html, 0xC000u);
    EXPECT_EQ(win::RegisterClipboardFormatA("html format"), html);
    win::UINT vcal = win::RegisterClipboardFormatA("+//ISBN 1-887687-00-9::versit::PDI//vCalendar");
    EXPECT_NE(vcal, html);
    char name[64];
    EXPECT_GT(win::GetClipboardFormatNameA(vcal, name, sizeof(name)), 0);
    EXPECT_STREQ(name, "+//ISBN 1-887687-00-9::versit::PDI//vCalendar");
    // Zero is the failure value of both functions: an empty name can't be registered, and a
    // predefined format has no registered name.
    EXPECT_EQ(win::RegisterClipboardFormatA(""), 0u);
    EXPECT_EQ(win::GetClipboardFormatNameA(win::CF_TEXT, name, sizeof(name)), 0);
}

TEST_F(ClipboardTest, ARegisteredFormatTravelsUnderItsMimeTypeWithTheTextBeside) {
    uint16_t html = uint16_t(win::RegisterClipboardFormatA("HTML Format"));
    uint16_t rtf = uint16_t(win::RegisterClipboardFormatA("Rich Text Format"));
    uint16_t own = uint16_t(win::RegisterClipboardFormatA("Eigenes Format"));
    Clipboard()->Open();
    Clipboard()->SetAsText("plain");
    // The length is given, not measured, and leaves out the literal's null.
    Clipboard()->SetBuffer(html, "<b>x</b>", 8);
    Clipboard()->SetBuffer(rtf, "{\\rtf1}", 7);
    Clipboard()->SetBuffer(own, "\x01\x02", 2);
    // Nothing reaches Qt before the last Close.
    const QMimeData* before = QGuiApplication::clipboard()->mimeData();
    // A cleared clipboard may hand out no mime data, so null passes as well as data without text.
    EXPECT_TRUE(!before || !before->hasText());
    Clipboard()->Close();
    // Fetched again, since Qt's earlier pointer need not survive a change of the clipboard.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), "plain");
    EXPECT_EQ(data->data("text/html"), QByteArray("<b>x</b>"));
    EXPECT_EQ(data->data("text/rtf"), QByteArray("{\\rtf1}"));
    // A name without a mime type of its own travels under Qt's wrapper type, with the name as its
    // value.
    EXPECT_EQ(data->data("application/x-qt-windows-mime;value=\"Eigenes Format\""), QByteArray("\x01\x02"));
    EXPECT_TRUE(Clipboard()->HasFormat(own));
    // The handle is a pointer to a std::string here, so callers must cast to exactly that type.
    auto* bytes = static_cast<std::string*>(Clipboard()->GetAsHandle(own));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, std::string("\x01\x02"));
}

TEST_F(ClipboardTest, TheFirstWriteOfASessionReplacesTheClipboardAndLaterOnesAdd) {
    Clipboard()->SetAsText("alt");
    uint16_t own = uint16_t(win::RegisterClipboardFormatA("Zweites Format"));
    Clipboard()->Open();
    Clipboard()->SetBuffer(own, "x", 1);
    // The same format written twice in a session keeps the later bytes, "y", while "alt" went with
    // the first write.
    Clipboard()->SetBuffer(own, "y", 1);
    Clipboard()->Close();
    EXPECT_FALSE(Clipboard()->HasFormat(win::CF_TEXT));
    EXPECT_EQ(*static_cast<std::string*>(Clipboard()->GetAsHandle(own)), "y");
}

TEST_F(ClipboardTest, FormatsListsWhatIsThere) {
    Clipboard()->SetAsText("t");
    std::vector<uint16_t> formats;
    for (int32_t i = 0; i < Clipboard()->FormatCount(); ++i)
        formats.push_back(Clipboard()->Formats(i));
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(formats.front(), win::CF_TEXT);
    // Zero starts the enumeration, so this is the first format and must agree with Formats(0).
    EXPECT_EQ(win::EnumClipboardFormats(0), win::CF_TEXT);
    EXPECT_EQ(std::count(formats.begin(), formats.end(), CF_BITMAP), 0);
}

TEST_F(ClipboardTest, PicturesGoAndComeAsBitmaps) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(4, 3);
    // A known colour lets the last check tell a copied picture from an empty one of the right
    // size.
    bitmap.Canvas()->Brush()->SetColor(clRed);
    bitmap.Canvas()->FillRect(Rect(0, 0, 4, 3));
    Clipboard()->Assign(&bitmap);
    EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
    TPicture picture;
    picture.Assign(Clipboard());
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Width(), 4);
    EXPECT_EQ(picture.Height(), 3);
    EXPECT_EQ(picture.Bitmap()->Canvas()->Pixels(1, 1), clRed);
}

TEST_F(ClipboardTest, APictureFromAClipboardWithoutOneRaises) {
    Clipboard()->SetAsText("kein Bild");
    TPicture picture;
    EXPECT_THROW(picture.Assign(Clipboard()), EInvalidGraphic);
}

TEST_F(ClipboardTest, ARefusedOpenRaisesAndChangesNothing) {
    Clipboard()->SetAsText("vorher");
    win::SetClipboardOpenFailureForTesting(true);
    // Caught by hand because the message is checked too, not just the type.
    try {
        Clipboard()->SetAsText("nachher");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), LoadResString(SCannotOpenClipboard));
    }
    win::SetClipboardOpenFailureForTesting(false);
    EXPECT_EQ(Clipboard()->AsText(), "vorher");
}

} // namespace
