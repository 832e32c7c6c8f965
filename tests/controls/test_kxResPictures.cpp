/*
 * Checks that the package's pictures can be loaded by resource name through the ordinary icon,
 * bitmap and JPEG loaders. The fixture registers the pictures before each case and withdraws them
 * afterwards, so a lookup works only between kxResInitialization and FinalizeKxRes. Some cases
 * also fetch the picture directly as an image, to look at pixels and transparency that the loaded
 * object's size does not show.
 */
#include "controls/kxResPictures.h"

#include "controls/kxGraphics.h"
#include "controls/kxRes.h"

#include "platform/vcl/Graphics.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The package's pictures reach the class library's loaders once the unit has started.
class PackagePictures : public ::testing::Test {
protected:
    // Runs before the test body, so a case can load by name at once.
    PackagePictures() { kxResInitialization(); }
    ~PackagePictures() override { FinalizeKxRes(); }
};

// Feeds both the parameterized icon cases and the pairwise comparison, so a name added here is
// covered by both.
const std::vector<std::string> IconNames = {"MBICO_DEBUG",    "MBICO_SMILE",     "MBICO_NEWMAIL", "MBICO_STCLAUS",
                                            "MBICO_PASSWORD", "MBICO_PASSERROR", "MBICO_BIRTHDAY"};

// Adds the parameter to the fixture by a second base, which keeps the start and end of the unit
// around each icon case.
class MessageBoxIcons : public PackagePictures, public ::testing::WithParamInterface<std::string> {};

TEST_P(MessageBoxIcons, TheIconLoaderFindsA32By32PictureOnATransparentGround) {
    vcl::TIcon icon;
    icon.LoadFromResourceName(0, GetParam());
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);
    const QImage image = PackagePicture(GetParam());
    ASSERT_EQ(image.size(), QSize(32, 32));
    EXPECT_TRUE(image.hasAlphaChannel());
    // The bottom left corner must be fully transparent.
    EXPECT_EQ(qAlpha(image.pixel(0, 31)), 0);
    int opaque = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    // Only pixels with alpha 255 count, so soft edges do not help. More than 100 of the 1024
    // pixels must be solid, which an empty or nearly empty picture fails.
    EXPECT_GT(opaque, 100) << "too little is drawn";
}

INSTANTIATE_TEST_SUITE_P(Names, MessageBoxIcons, ::testing::ValuesIn(IconNames),
                         [](const auto& Info) { return Info.param; });

TEST_F(PackagePictures, EveryIconIsAPictureOfItsOwn) {
    // With j starting after i, the seven names give 21 pairs and no picture meets itself.
    for (size_t i = 0; i < IconNames.size(); ++i)
        for (size_t j = i + 1; j < IconNames.size(); ++j)
            EXPECT_NE(PackagePicture(IconNames[i]), PackagePicture(IconNames[j])) << IconNames[i] << IconNames[j];
}

TEST_F(PackagePictures, TheCommandLinkArrowIsA16By16BitmapWithItsTransparentColour) {
    vcl::TBitmap bitmap;
    bitmap.LoadFromResourceName(0, "cmdbtm");
    EXPECT_EQ(bitmap.Width(), 16);
    EXPECT_EQ(bitmap.Height(), 16);
    EXPECT_EQ(vcl::ColorToRGB(bitmap.TransparentColor()), vcl::TColor(kxResTransparentColor));
    // The middle pixel must differ from the background, or a bitmap filled with the transparent
    // colour would pass.
    EXPECT_NE(bitmap.Canvas()->Pixels(8, 8), vcl::TColor(kxResTransparentColor));
}

TEST_F(PackagePictures, TheChristmasBannerComesFromTheJPEGLoader) {
    std::unique_ptr<TJPGImage> picture = GetJPEGResource("MBJPG_CHRISTMAS");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 320);
    EXPECT_EQ(picture->Height(), 80);
    // An unknown name gives an empty result here instead of an exception, unlike the icon loader
    // in the next test.
    EXPECT_TRUE(PackagePictureAsJPEG("KXNOSUCHPICTURE").isEmpty());
}

TEST_F(PackagePictures, OtherNamesStayUnknownAndTheLoadersForgetThePackageAtTheEnd) {
    vcl::TIcon icon;
    EXPECT_THROW(icon.LoadFromResourceName(0, "MBICO_NOSUCH"), vcl::EResNotFound);
    FinalizeKxRes();
    // MBICO_SMILE is a name that loads while the package is registered, so this failure comes from
    // the release alone. The fixture's destructor then calls FinalizeKxRes a second time.
    EXPECT_THROW(icon.LoadFromResourceName(0, "MBICO_SMILE"), vcl::EResNotFound);
}

} // namespace
