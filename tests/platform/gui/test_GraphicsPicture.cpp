/*
 * Checks how a picture holds one graphic and picks its class, by file extension, by clipboard
 * format or by copying, and then how icons load, stream and draw. TTestGraphic is a bitmap with a
 * load counter that is registered to show which class the picture created. The registrations are
 * static state of TPicture, shared by the tests, so each test that changes them puts them back
 * before it ends. The icon tests use the stock icons, which are shared as well.
 */
#include "platform/vcl/Graphics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace vcl;

namespace {

// The process id keeps test processes running side by side from using the same file. The name
// comes last so that its extension ends the path, since the picture chooses the class by it.
std::string tempPath(const std::string& name) {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/picture-" + std::to_string(::getpid()) + "-" + name;
}

// A graphic of our own that counts how it is used.
class TTestGraphic : public TBitmap {
public:
    // The counter is static because the picture creates the object itself and the test has no
    // instance to ask beforehand.
    static int Loads;
    void LoadFromStream(TStream* Stream) override {
        ++Loads;
        TBitmap::LoadFromStream(Stream);
    }
};
int TTestGraphic::Loads = 0;

// Repeated calls must give equal values, because the tests register with one call and compare or
// unregister with another.
TGraphicClass TestGraphicClass() {
    return GraphicClassOf<TTestGraphic>("TTestGraphic");
}

TEST(PictureTest, LoadsByTheRegisteredClassOfTheExtension) {
    TBitmap source;
    source.SetSize(4, 3);
    const std::string bmp = tempPath("a.BMP");
    source.SaveToFile(bmp);
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    picture.LoadFromFile(bmp);
    EXPECT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 4);
    EXPECT_EQ(picture.Height(), 3);
    // At least one call is required; how many a load makes is left open.
    EXPECT_GE(changes, 1);

    TPicture::RegisterFileFormat("tgx", "Test", TestGraphicClass());
    const std::string tgx = tempPath("b.tgx");
    // The file holds ordinary bitmap data under another extension, which TTestGraphic can read
    // through its base class.
    source.SaveToFile(tgx);
    TTestGraphic::Loads = 0;
    picture.LoadFromFile(tgx);
    EXPECT_EQ(TTestGraphic::Loads, 1);
    EXPECT_NE(dynamic_cast<TTestGraphic*>(picture.Graphic()), nullptr);
    // The lookup ignores a leading dot and the letter case.
    EXPECT_EQ(TPicture::FileFormatClass(".TGX"), TestGraphicClass());
    TPicture::UnregisterGraphicClass(TestGraphicClass());
    EXPECT_EQ(TPicture::FileFormatClass("tgx"), nullptr);
    std::remove(bmp.c_str());
    std::remove(tgx.c_str());
}

TEST(PictureTest, UnknownExtensionRaisesWithTheExtension) {
    TPicture picture;
    try {
        // The file does not exist. The error is still about the extension, so the extension is
        // checked before the file is opened.
        picture.LoadFromFile(tempPath("c.xyz"));
        // Reached only if nothing was raised; an exception of another type passes the handler and
        // fails the test too.
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Unbekannte Grafikdatei-Erweiterung (.xyz)");
    }
    EXPECT_EQ(picture.Graphic(), nullptr);
}

TEST(PictureTest, LaterRegistrationOfAnExtensionWins) {
    TPicture::RegisterFileFormat("bmp", "Test", TestGraphicClass());
    EXPECT_EQ(TPicture::FileFormatClass("bmp"), TestGraphicClass());
    TPicture::UnregisterGraphicClass(TestGraphicClass());
    // The later registration has replaced the first one, so removing it leaves no class for the
    // extension. The bitmap class must be registered again, or later loads of bitmap files in this
    // process would fail.
    EXPECT_EQ(TPicture::FileFormatClass("bmp"), nullptr);
    TPicture::RegisterFileFormat("bmp", "Bitmaps", BitmapClass());
    EXPECT_EQ(TPicture::FileFormatClass("BMP"), BitmapClass());
}

TEST(PictureTest, SetGraphicCopiesWithTheSameClass) {
    TTestGraphic g;
    g.SetSize(2, 2);
    TPicture::RegisterClipboardFormat(49999, TestGraphicClass());
    TPicture picture;
    picture.SetGraphic(&g);
    ASSERT_NE(picture.Graphic(), &g);
    EXPECT_NE(dynamic_cast<TTestGraphic*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 2);
    // Resizing the original must not reach the picture, which holds a copy of its own.
    g.SetSize(5, 5);
    EXPECT_EQ(picture.Width(), 2);
    TPicture::UnregisterGraphicClass(TestGraphicClass());
    picture.SetGraphic(nullptr);
    EXPECT_EQ(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Width(), 0);
}

TEST(PictureTest, BitmapAndIconForceTheirKind) {
    TPicture picture;
    // An empty picture creates an empty bitmap on request, and the next call returns that same
    // object.
    TBitmap* b = picture.Bitmap();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->Empty());
    EXPECT_EQ(picture.Bitmap(), b);
    b->SetSize(3, 3);
    EXPECT_EQ(picture.Width(), 3);
    // Asking for the icon replaces the 3 x 3 bitmap with an empty icon, so b must not be used from
    // here on.
    TIcon* icon = picture.Icon();
    EXPECT_NE(icon, nullptr);
    EXPECT_EQ(picture.Width(), 0);
    // Changes of the graphic reach the picture.
    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    picture.Bitmap()->SetSize(1, 1);
    // One change comes from replacing the icon with a bitmap, another from resizing that bitmap.
    EXPECT_GE(changes, 2);
}

TEST(PictureTest, AssignBetweenPicturesAndGraphics) {
    TPicture a, b;
    a.Bitmap()->SetSize(6, 2);
    b.Assign(&a);
    EXPECT_EQ(b.Width(), 6);
    TBitmap target;
    // A bitmap can take its content from a picture that holds a bitmap.
    target.Assign(&a);
    EXPECT_EQ(target.Width(), 6);
    b.Assign(nullptr);
    EXPECT_EQ(b.Graphic(), nullptr);
}

TEST(PictureTest, ClipboardFormatsByRegistration) {
    EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_BITMAP));
    EXPECT_FALSE(TPicture::SupportsClipboardFormat(49998));
    TBitmap source;
    source.SetSize(2, 3);
    uint16_t format = 0;
    win::HANDLE data = nullptr;
    win::HPALETTE palette = nullptr;
    // Saving fills in all three arguments, which are then handed to the picture as they are.
    source.SaveToClipboardFormat(format, data, palette);
    TPicture picture;
    picture.LoadFromClipboardFormat(format, data, palette);
    EXPECT_EQ(picture.Height(), 3);
    EXPECT_THROW(picture.LoadFromClipboardFormat(49998, data, palette), EInvalidGraphic);
    // The handle made by saving still belongs to the test after the load.
    win::DeleteObject(static_cast<win::HBITMAP>(data));
}

// ---- Icons ----

TEST(IconTest, SystemIconsAreThirtyTwoSquareAndShared) {
    for (uintptr_t id : {win::IDI_ERROR, win::IDI_QUESTION, win::IDI_WARNING, win::IDI_INFORMATION, win::IDI_WINLOGO,
                         win::IDI_APPLICATION}) {
        win::HICON icon = win::LoadIconA(0, id);
        // The lines below use the pointer, so the test has to stop here on null.
        ASSERT_NE(icon, nullptr) << id;
        EXPECT_EQ(icon->Image.size(), QSize(32, 32));
        // A second load gives the same object, so callers must not destroy it.
        EXPECT_EQ(win::LoadIconA(0, id), icon);
        // Corners are transparent, the middle is not.
        EXPECT_EQ(qAlpha(icon->Image.pixel(0, 0)), 0) << id;
        EXPECT_GT(qAlpha(icon->Image.pixel(20, 20)), 0) << id;
    }
    EXPECT_NE(win::LoadIconA(0, win::IDI_ERROR)->Image, win::LoadIconA(0, win::IDI_WARNING)->Image);
    EXPECT_EQ(win::LoadIconA(0, "NOSUCHICON"), nullptr);
}

TEST(IconTest, HandleStreamAndSize) {
    TIcon icon;
    icon.SetHandle(win::LoadIconA(0, win::IDI_WARNING));
    EXPECT_EQ(icon.Width(), 32);
    // An icon cannot be scaled: setting the width it already has is accepted, a different one
    // raises.
    EXPECT_NO_THROW(icon.SetWidth(32));
    EXPECT_THROW(icon.SetWidth(16), EInvalidGraphicOperation);
    // The stock icon stays alive after the copy is freed.
    icon.SetImage(QImage());
    EXPECT_NE(win::LoadIconA(0, win::IDI_WARNING)->Image.width(), 0);

    icon.SetHandle(win::LoadIconA(0, win::IDI_ERROR));
    TMemoryStream stream;
    icon.SaveToStream(&stream);
    ASSERT_GT(stream.Size(), 0);
    // Saving leaves the position at the end, so reading needs a step back to the start.
    stream.SetPosition(0);
    TIcon back;
    back.LoadFromStream(&stream);
    EXPECT_EQ(back.Width(), 32);
    EXPECT_EQ(back.Image().pixel(16, 16), icon.Image().pixel(16, 16));
    TStringStream garbage("no icon");
    EXPECT_THROW(back.LoadFromStream(&garbage), EInvalidGraphic);
    uint16_t f = 0;
    win::HANDLE d = nullptr;
    win::HPALETTE p = nullptr;
    EXPECT_THROW(back.SaveToClipboardFormat(f, d, p), EInvalidGraphicOperation);
}

TEST(IconTest, DrawsWithItsTransparency) {
    TIcon icon;
    icon.SetHandle(win::LoadIconA(0, win::IDI_INFORMATION));
    TImageCanvas canvas(40, 40, clLime);
    canvas.Draw(4, 4, &icon);
    // Canvas pixel (4, 4) is the icon's transparent corner, and (20, 20) is its pixel (16, 16).
    EXPECT_EQ(canvas.Pixels(4, 4), clLime);
    EXPECT_NE(canvas.Pixels(20, 20), clLime);
}

} // namespace
