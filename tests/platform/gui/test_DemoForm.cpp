// A small form of the standard pieces, built in code as the programs build theirs: it
// renders offscreen here, and tools/screenshot renders it under Xvfb for people.
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

using namespace vcl;

namespace {

// Builds a small dialog entirely in its constructor and checks its picture and its keyboard
// answers. The form owns its controls, so the member pointers stay valid as long as it lives. The
// test first compares single pixels of the shown form, then runs it modally twice, once for Enter
// and once for Escape.
class TDemoForm : public TForm {
public:
    explicit TDemoForm(TComponent* AOwner) : TForm(AOwner) {
        SetCaption("Standardelemente");
        SetBorderStyle(bsSingle);
        SetPosition(poScreenCenter);
        SetClientWidth(320);
        SetClientHeight(160);
        Frame = new TShape(this);
        Frame->SetParent(this);
        Frame->SetBounds(10, 10, 300, 100);
        Frame->Brush()->SetColor(clWindow);
        // TColor holds blue, green, red from high to low, so 0xCEA27D shows as RGB 0x7DA2CE in the
        // pixel test.
        Frame->Pen()->SetColor(TColor(0xCEA27D));
        Name = new TEdit(this);
        Name->SetParent(this);
        Name->SetBounds(20, 20, 280, 21);
        // The literal is split because a hex escape takes every hex digit that follows, and the
        // "e" would become part of \xDF.
        Name->SetText("Gr\xFC\xDF"
                      "e aus dem Demo-Formular");
        Ok = new TButton(this);
        Ok->SetParent(this);
        Ok->SetCaption("&OK");
        Ok->SetDefault(true);
        Ok->SetModalResult(mrOk);
        Ok->SetBounds(154, 125, 75, 25);
        // Set after the client size and bounds, so the 10 pixel margins to the right and bottom
        // edges are the ones kept.
        Ok->SetAnchors({akRight, akBottom});
        Cancel = new TButton(this);
        Cancel->SetParent(this);
        Cancel->SetCaption("&Abbrechen");
        Cancel->SetCancel(true);
        Cancel->SetModalResult(mrCancel);
        Cancel->SetBounds(235, 125, 75, 25);
        Cancel->SetAnchors({akRight, akBottom});
    }
    TShape* Frame;
    TEdit* Name;
    TButton* Ok;
    TButton* Cancel;
};

TEST(DemoFormTest, RendersOffscreenAndAnswersEnterAndEscape) {
    TDemoForm form(nullptr);
    if (guitest::ShowForScreenshot(&form))
        GTEST_SKIP() << "the picture for tools/screenshot is taken";
    guitest::ShowAndActivate(&form);
    EXPECT_EQ(form.Left(), (1024 - form.Width()) / 2);
    QImage image = form.Widget()->grab().toImage();
    EXPECT_EQ(image.width(), 320);
    // The frame's pen at its left edge, the face colour outside it.
    EXPECT_EQ(image.pixel(10, 60) & 0xFFFFFF, 0x7DA2CEu);
    EXPECT_EQ(image.pixel(5, 60) & 0xFFFFFF, 0xF0F0F0u);
    // ShowModal needs a form that is not already visible.
    form.Hide();
    // Set up beforehand, because ShowModal returns only once the form is closed.
    guitest::AnswerNextModal([](TCustomForm*) { guitest::KeyClick(Qt::Key_Return); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    guitest::AnswerNextModal([](TCustomForm*) { guitest::KeyClick(Qt::Key_Escape); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

} // namespace
