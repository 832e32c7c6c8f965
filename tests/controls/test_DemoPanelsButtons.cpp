// A demo form of the panels, pages and buttons together (a page control with two pages, a
// gradient panel with a size grip, a group box with an HTML caption, a bevel, flat speed
// buttons one of them with a drop-down menu, OK, Abbrechen and Hilfe by their kinds placed
// as a dialog row, and two command links), built in code: it renders offscreen here, and
// tools/screenshot renders it under Xvfb for people:
//
//   tools/screenshot demo.png build/test/tests/test_controls --gtest_filter=PanelsButtonsDemo.*
#include "controls/kxButtons.h"
#include "controls/kxExtCtrls.h"

#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

using namespace vcl;

namespace {

// A 16 x 16 picture of a coloured square on the transparent fuchsia.
void SquarePicture(TBitmap* Bitmap, TColor Color) {
    Bitmap->SetSize(16, 16);
    TCanvas* c = Bitmap->Canvas();
    c->Brush()->SetColor(clFuchsia);
    c->FillRect({0, 0, 16, 16});
    c->Brush()->SetColor(Color);
    c->FillRect({3, 3, 13, 13});
}

class TPanelsButtonsDemo : public TForm {
public:
    explicit TPanelsButtonsDemo(TComponent* AOwner) : TForm(AOwner) {
        SetCaption("Tafeln, Seiten und Schaltfl\xE4"
                   "chen");
        SetBorderStyle(bsSizeable);
        SetPosition(poScreenCenter);
        SetClientWidth(480);
        SetClientHeight(380);

        Top = new TkxPanel(this);
        Top->SetParent(this);
        Top->SetAlign(alTop);
        Top->SetHeight(34);
        Top->SetBevelOuter(bvNone);
        Top->Gradient()->SetBeginColor(0x00FBEADD);
        Top->Gradient()->SetEndColor(0x00F1B98F);
        Top->Gradient()->SetActive(true);
        Top->SetParentBackground(false);
        Menu = new TPopupMenu(this);
        auto* item = new TMenuItem(Menu);
        item->SetCaption("&Neu");
        Menu->Items()->Add(item);
        TBitmap picture;
        for (int i = 0; i < 3; ++i) {
            auto* button = new TkxSpeedButton(this);
            button->SetParent(Top);
            button->SetBounds(6 + i * 40, 5, i == 2 ? 39 : 24, 24);
            button->SetFlat(true);
            SquarePicture(&picture, i == 0 ? clGreen : i == 1 ? clBlue : clMaroon);
            button->SetGlyph(&picture);
            if (i == 2) {
                button->SetButtonStyle(bstDropDown);
                button->SetDropdownMenu(Menu);
            }
            Speed[i] = button;
        }
        Grip = new TkxSizer(this);
        Grip->SetParent(Top);

        Pages = new TkxPageControl(this);
        Pages->SetParent(this);
        Pages->SetBounds(8, 42, 464, 200);
        Pages->SetAnchors({akLeft, akTop, akRight});
        First = new ::TTabSheet(this);
        First->SetPageControl(Pages);
        First->SetCaption("&Allgemein");
        Second = new ::TTabSheet(this);
        Second->SetPageControl(Pages);
        Second->SetCaption("&Links");

        Group = new TkxGroupBox(this);
        Group->SetParent(First);
        Group->SetBounds(8, 8, 220, 120);
        Group->SetCaption("<b>Gruppe</b> mit HTML");
        Bevel = new TkxBevel(this);
        Bevel->SetParent(First);
        Bevel->SetBounds(240, 20, 200, 10);
        Bevel->SetShape(bsTopLine);

        for (int i = 0; i < 2; ++i) {
            auto* link = new TkxCommandButton(this);
            link->SetParent(Second);
            link->SetBounds(8, 8 + i * 68, 440, 60);
            link->SetCaption(i == 0 ? "Jetzt speichern|Die \xC4nderungen werden sofort gespeichert"
                                    : "Verwerfen|Alles bleibt, wie es war");
            Links[i] = link;
        }

        const TBitBtnKind kinds[] = {bkOK, bkCancel, bkHelp};
        for (int i = 0; i < 3; ++i) {
            auto* button = new TkxButton(this);
            button->SetParent(this);
            button->SetTop(ClientHeight() - 23 - 12);
            button->SetKind(kinds[i]);
            Buttons[i] = button;
        }
        AdjustButtonsExR({Buttons[0], Buttons[1], Buttons[2]}, {akRight, akBottom}, 21, 5);
    }

    TkxPanel* Top;
    TPopupMenu* Menu;
    TkxSpeedButton* Speed[3];
    TkxSizer* Grip;
    TkxPageControl* Pages;
    ::TTabSheet* First;
    ::TTabSheet* Second;
    TkxGroupBox* Group;
    TkxBevel* Bevel;
    TkxCommandButton* Links[2];
    TkxButton* Buttons[3];
};

TEST(PanelsButtonsDemo, RendersWithItsGeometryAndStates) {
    TPanelsButtonsDemo form(nullptr);
    if (guitest::ShowForScreenshot(&form))
        GTEST_SKIP() << "the picture for tools/screenshot is taken";
    guitest::ShowAndActivate(&form);

    // The dialog row: one common width, right-aligned at margin 21 with spacing 5.
    const int32_t w = form.Buttons[0]->Width();
    EXPECT_GE(w, 75);
    EXPECT_EQ(form.Buttons[1]->Width(), w);
    EXPECT_EQ(form.Buttons[2]->Width(), w);
    EXPECT_EQ(form.Buttons[2]->Left(), 480 - 21 - w);
    EXPECT_EQ(form.Buttons[1]->Left(), form.Buttons[2]->Left() - 5 - w);
    EXPECT_EQ(form.Buttons[0]->Left(), form.Buttons[1]->Left() - 5 - w);
    EXPECT_EQ(form.Buttons[0]->ModalResult(), mrOk);
    EXPECT_TRUE(form.Buttons[1]->Cancel());
    EXPECT_EQ(form.Buttons[2]->Kind(), bkHelp);

    // The grip in the panel's bottom-right corner, the first page showing.
    EXPECT_EQ(form.Grip->BoundsRect(), (TRect{480 - 11, 34 - 11, 480, 34}));
    EXPECT_EQ(form.Pages->ActivePage(), form.First);
    EXPECT_TRUE(form.First->Showing());
    EXPECT_FALSE(form.Second->Showing());
    EXPECT_EQ(form.Links[0]->Title(), "Jetzt speichern");

    // The Alt accelerator of the second tab shows the command links.
    guitest::KeyClick(Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(form.Pages->ActivePage(), form.Second);
    EXPECT_TRUE(form.Links[1]->Showing());

    // Enter presses the default OK button.
    guitest::KeyClick(Qt::Key_Return);
    EXPECT_EQ(form.ModalResult(), mrOk);

    const QImage image = form.Widget()->grab().toImage();
    ASSERT_EQ(image.width(), 480);
    // The gradient begins at the panel's top.
    EXPECT_EQ(image.pixel(300, 0) | 0xFF000000u, qRgb(0xDD, 0xEA, 0xFB));
}

} // namespace
