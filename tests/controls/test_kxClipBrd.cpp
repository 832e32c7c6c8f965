/*
 * Checks the clipboard helpers: the registered format numbers, and the loading of the clipboard's
 * picture into a picture or a JPEG image, including the error when there is only text. The tests
 * that load first put their own content on the one shared clipboard, so they do not depend on what
 * another left there.
 */
#include "controls/kxClipBrd.h"

#include "controls/kxJPEG.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<vcl::TBitmap> Picture(int32_t W, int32_t H, vcl::TColor Color) {
    auto b = std::make_unique<vcl::TBitmap>();
    b->SetPixelFormat(vcl::pf24bit);
    b->SetSize(W, H);
    b->Canvas()->Brush()->SetColor(Color);
    b->Canvas()->FillRect(vcl::Rect(0, 0, W, H));
    return b;
}

// The clipboard is closed again: what is set now reaches Qt's clipboard at once.
void ExpectClosed() {
    vcl::Clipboard()->SetAsText("closed");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("closed"));
}

TEST(kxClipBrd, RegistersTheThreeFormatsByName) {
    kxClipBrdInitialization();
    // Registering a name again returns the number it already has, so this compares without knowing
    // the number; registered formats start at 0xC000.
    EXPECT_EQ(CF_HTML, win::RegisterClipboardFormatA("HTML Format"));
    EXPECT_EQ(CF_RTF, win::RegisterClipboardFormatA("Rich Text Format"));
    EXPECT_EQ(CF_VCALENDAR, win::RegisterClipboardFormatA("+//ISBN 1-887687-00-9::versit::PDI//vCalendar"));
    EXPECT_GE(CF_HTML, 0xC000);
    EXPECT_NE(CF_HTML, CF_RTF);
    EXPECT_NE(CF_RTF, CF_VCALENDAR);
}

TEST(kxClipBrd, LoadsTheClipboardsPicture) {
    // The bitmap is freed at the end of this statement, so the load below works from the
    // clipboard's content and not from this object.
    vcl::Clipboard()->Assign(Picture(30, 20, vcl::clRed).get());
    vcl::TPicture picture;
    LoadPictureFromClipboard(vcl::Clipboard(), &picture);
    ASSERT_NE(dynamic_cast<vcl::TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 30);
    EXPECT_EQ(picture.Height(), 20);
    EXPECT_EQ(picture.Bitmap()->Canvas()->Pixels(3, 3), vcl::clRed);
    ExpectClosed();
}

TEST(kxClipBrd, NoPictureOnTheClipboardRaises) {
    vcl::Clipboard()->SetAsText("only text");
    vcl::TPicture picture;
    try {
        LoadPictureFromClipboard(vcl::Clipboard(), &picture);
        FAIL() << "no exception";
    } catch (const vcl::EInvalidGraphic& E) {
        // The message is in a single-byte encoding; the hex escape ends after FC because the l
        // that follows is not a hex digit.
        EXPECT_EQ(E.Message(), "Ung\xFCltiges Zwischenablagenformat");
    }
    ExpectClosed();
}

TEST(kxClipBrd, ATargetThatIsNoPictureIsLeftAlone) {
    vcl::Clipboard()->SetAsText("only text");
    vcl::TBitmap bitmap;
    // The same text raises for a TPicture target; for a bitmap the call returns and leaves it
    // empty.
    EXPECT_NO_THROW(LoadPictureFromClipboard(vcl::Clipboard(), &bitmap));
    EXPECT_TRUE(bitmap.Empty());
}

// A JPEG image assigned the clipboard takes its picture as a new bitmap.
TEST(kxClipBrd, AJPEGImageTakesTheClipboardsPicture) {
    vcl::Clipboard()->Assign(Picture(12, 34, vcl::clBlue).get());
    TJPGImage j;
    j.Assign(vcl::Clipboard());
    EXPECT_EQ(j.Width(), 12);
    EXPECT_EQ(j.Height(), 34);
    EXPECT_FALSE(j.JPEGData()->HasBytes());

    vcl::Clipboard()->SetAsText("only text");
    EXPECT_THROW(j.Assign(vcl::Clipboard()), vcl::EInvalidGraphic);
    EXPECT_EQ(j.Width(), 12); // unchanged
}

} // namespace
