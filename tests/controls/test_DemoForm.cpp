// A small form of the control library's pieces together (label, HTML label, JPEG image and
// a themed frame), built in code: it renders offscreen here, and tools/screenshot renders
// it under Xvfb for people.
#include "controls/kxExtCtrls.h"
#include "controls/kxGraphics.h"
#include "controls/kxJPEG.h"
#include "controls/kxLabels.h"
#include "controls/kxThemeServices.h"
#include "controls/kxThemes.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <memory>

// The class library's names used here, one by one: the package's graphics unit has a
// StringToColor and a clSkyBlue of its own beside the class library's.
using vcl::bsSingle;
using vcl::clBtnFace;
using vcl::clWhite;
using vcl::ColorToRGB;
using vcl::DoneApplication;
using vcl::InitApplication;
using vcl::poScreenCenter;
using vcl::Screen;
using vcl::TBitmap;
using vcl::TColor;
using vcl::TComponent;
using vcl::TForm;
using vcl::TImage;
using vcl::TRect;

namespace {

const TThemedElementDetails FrameElement{teButton, tbPushButtonNormal};

// A frame drawn as the themed push-button element, its content rectangle filled white.
class TDemoFrame : public TkxCustomControl {
public:
    using TkxCustomControl::TkxCustomControl;

    TRect Content() { return ThemeServices()->ContentRect(Canvas()->Handle(), FrameElement, ClientRect()); }

protected:
    void Paint() override {
        Canvas()->Brush()->SetColor(clBtnFace);
        Canvas()->FillRect(ClientRect());
        ThemeServices()->DrawElement(Canvas()->Handle(), FrameElement, ClientRect());
        Canvas()->Brush()->SetColor(clWhite);
        Canvas()->FillRect(Content());
    }
};

class TDemoForm : public TForm {
public:
    explicit TDemoForm(TComponent* AOwner) : TForm(AOwner) {
        SetCaption("Steuerelemente");
        SetBorderStyle(bsSingle);
        SetPosition(poScreenCenter);
        SetClientWidth(320);
        SetClientHeight(170);
        Frame = new TDemoFrame(this);
        Frame->SetParent(this);
        Frame->SetBounds(10, 10, 300, 150);
        Label = new TkxLabel(this);
        Label->SetParent(Frame);
        Label->SetLeft(12);
        Label->SetTop(12);
        Label->SetCaption("Ein einfaches Label");
        Html = new TkxHtmlLabel(this);
        Html->SetParent(Frame);
        Html->SetLeft(12);
        Html->SetTop(40);
        Html->SetCaption("<b>Fett</b> und <i>kursiv</i>");
        Image = new TImage(this);
        Image->SetParent(Frame);
        Image->SetAutoSize(true);
        Image->SetLeft(200);
        Image->SetTop(20);
        std::unique_ptr<TJPGImage> jpeg = GetJPEGResource("KXTESTPICTURE");
        Image->Picture()->Assign(jpeg.get());
    }
    TDemoFrame* Frame;
    TkxLabel* Label;
    TkxHtmlLabel* Html;
    TImage* Image;
};

class ControlsDemoForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        kxJPEGInitialization();
        if (Screen == nullptr) {
            InitApplication();
            FMadeApplication = true;
        }
    }
    static void TearDownTestSuite() {
        if (FMadeApplication)
            DoneApplication();
        FMadeApplication = false;
    }

private:
    static inline bool FMadeApplication = false;
};

uint32_t Rgb(TColor Color) {
    uint32_t c = ColorToRGB(Color);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TEST_F(ControlsDemoForm, RendersLabelsPictureAndThemedFrame) {
    TDemoForm form(nullptr);
    if (guitest::ShowForScreenshot(&form))
        GTEST_SKIP() << "the picture for tools/screenshot is taken";
    guitest::ShowAndActivate(&form);

    // Auto-sized labels: the HTML label measures its text without the tags.
    EXPECT_GT(form.Label->Width(), 0);
    EXPECT_GT(form.Label->Height(), 0);
    std::string plain;
    TkxCustomHtmlLabel::GetPlainText(form.Html, plain);
    EXPECT_EQ(plain, "Fett und kursiv");
    TkxLabel tagged(nullptr);
    tagged.SetParent(form.Frame);
    tagged.SetCaption(form.Html->Caption());
    TkxLabel untagged(nullptr);
    untagged.SetParent(form.Frame);
    untagged.SetCaption(plain);
    EXPECT_GE(form.Html->Width(), untagged.Width());
    EXPECT_LT(form.Html->Width(), tagged.Width());
    EXPECT_EQ(form.Html->Height(), untagged.Height());
    tagged.SetParent(nullptr);
    untagged.SetParent(nullptr);

    // The picture sizes the image; the frame stays where it was put.
    EXPECT_EQ(form.Image->Picture()->Width(), 8);
    EXPECT_EQ(form.Image->Picture()->Height(), 6);
    EXPECT_EQ(form.Image->Width(), 8);
    EXPECT_EQ(form.Image->Height(), 6);
    EXPECT_EQ(form.Frame->Left(), 10);
    EXPECT_EQ(form.Frame->Top(), 10);
    EXPECT_EQ(form.Frame->Content(), (TRect{3, 3, 297, 147}));

    QImage image = form.Widget()->grab().toImage();
    ASSERT_EQ(image.width(), 320);
    // The decoded JPEG's pixels on the form.
    auto* jpeg = static_cast<TJPGImage*>(form.Image->Picture()->Graphic());
    TBitmap* bitmap = jpeg->GetBitmap();
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(image.pixel(10 + 200 + x, 10 + 20 + y) & 0xFFFFFF, Rgb(bitmap->Canvas()->Pixels(x, y)))
                << x << "," << y;
    // The themed frame: white content, its own edge, and the face colour outside it.
    EXPECT_EQ(image.pixel(10 + 150, 10 + 140) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NE(image.pixel(10 + 1, 10 + 75) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xF0F0F0u);
}

} // namespace
