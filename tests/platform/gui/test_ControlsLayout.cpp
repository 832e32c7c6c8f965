// Layout: alignment stacks controls along the client area's edges, anchors keep their
// distances when the parent changes size, constraints and auto size shape each size.
#include "tests/fixtures/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vcl;

namespace {

// Checks layout on a borderless 400 x 300 form by comparing bounds before and after a change. Box
// gives each control its bounds, parent and alignment, and the form owns it, so replacing the form
// frees the boxes too. TBox counts its resizes and reports a wanted size, which takes effect once
// auto size is on. TPanelControl adds a second level of parent for the border width and screen
// coordinate checks.
class TBox : public TGraphicControl {
public:
    explicit TBox(TComponent* AOwner) : TGraphicControl(AOwner) {}
    int Resizes = 0;
    // Auto size asks for this size.
    int32_t WantWidth = 0;
    int32_t WantHeight = 0;

protected:
    void Resize() override {
        ++Resizes;
        TGraphicControl::Resize();
    }
    // The proposed size is ignored and overwritten, so with auto size on the box ends up at the
    // wanted size.
    bool CanAutoSize(int32_t& NewWidth, int32_t& NewHeight) override {
        NewWidth = WantWidth;
        NewHeight = WantHeight;
        return true;
    }
};

class TPanelControl : public TCustomControl {
public:
    explicit TPanelControl(TComponent* AOwner) : TCustomControl(AOwner) {
        TControlStyle style = ControlStyle();
        SetControlStyle(style.Include(csAcceptsControls));
    }
};

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        // Without a border the client area equals the bounds, so the expected rectangles can use
        // the form's size directly.
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 400, 300);
    }
    TBox* Box(TAlign align, int32_t l, int32_t t, int32_t w, int32_t h, TWinControl* parent = nullptr) {
        auto* box = new TBox(Form.get());
        // The bounds come first because they supply the thickness an alignment keeps: the height
        // for alTop and alBottom, the width for alLeft and alRight.
        box->SetBounds(l, t, w, h);
        box->SetParent(parent ? parent : Form.get());
        box->SetAlign(align);
        return box;
    }
    std::unique_ptr<TForm> Form;
};

TEST_F(LayoutTest, AlignedControlsStackAlongTheEdgesAndTheClientTakesTheRest) {
    TBox* top = Box(alTop, 0, 0, 10, 20);
    TBox* bottom = Box(alBottom, 0, 0, 10, 30);
    TBox* left = Box(alLeft, 0, 0, 40, 10);
    TBox* right = Box(alRight, 0, 0, 50, 10);
    TBox* client = Box(alClient, 0, 0, 10, 10);
    // Top and bottom take 20 and 30 rows over the full width, leaving rows 20 to 270. Left and
    // right then take 40 and 50 columns of that band, leaving 40 to 350 for the client.
    EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 400, 20));
    EXPECT_EQ(bottom->BoundsRect(), Rect(0, 270, 400, 300));
    EXPECT_EQ(left->BoundsRect(), Rect(0, 20, 40, 270));
    EXPECT_EQ(right->BoundsRect(), Rect(350, 20, 400, 270));
    EXPECT_EQ(client->BoundsRect(), Rect(40, 20, 350, 270));
    Form->SetBounds(0, 0, 500, 400);
    EXPECT_EQ(bottom->BoundsRect(), Rect(0, 370, 500, 400));
    EXPECT_EQ(client->BoundsRect(), Rect(40, 20, 450, 370));
}

TEST_F(LayoutTest, TopControlsStackInTheOrderOfTheirTops) {
    TBox* second = Box(alNone, 0, 50, 10, 20);
    TBox* first = Box(alNone, 0, 10, 10, 15);
    // Holds alignment back until both are alTop. Otherwise second would move to top 0 on its own,
    // and the starting tops 50 and 10 could no longer decide the order.
    Form->DisableAlign();
    second->SetAlign(alTop);
    first->SetAlign(alTop);
    Form->EnableAlign();
    EXPECT_EQ(first->Top(), 0);
    EXPECT_EQ(second->Top(), 15);
    // The control being placed comes first when it is moved above the others.
    second->SetTop(-1);
    // The -1 serves only for ordering: layout puts second at 0 and first below its height of 20.
    EXPECT_EQ(second->Top(), 0);
    EXPECT_EQ(first->Top(), 20);
}

TEST_F(LayoutTest, AHiddenAlignedControlGivesItsSpaceBack) {
    TBox* top = Box(alTop, 0, 0, 10, 20);
    TBox* client = Box(alClient, 0, 0, 10, 10);
    top->SetVisible(false);
    EXPECT_EQ(client->BoundsRect(), Rect(0, 0, 400, 300));
}

TEST_F(LayoutTest, AnchorsKeepDistancesWhenTheParentGrows) {
    // The parent grows by 100 x 60. A lone right or bottom anchor shifts the box by that amount,
    // and opposite anchors stretch it (width 50 to 150, height 20 to 80). In the centred case the
    // left edge is 156 - 25 = 131.
    struct Case {
        TAnchors Anchors;
        TRect After;
    };
    // A control at (100, 50, 50 x 20) in a 400 x 300 parent that grows to 500 x 360.
    for (Case c :
         {Case{{akLeft, akTop}, Rect(100, 50, 150, 70)}, Case{{akRight, akTop}, Rect(200, 50, 250, 70)},
          Case{{akLeft, akRight, akTop}, Rect(100, 50, 250, 70)},
          Case{{akLeft, akTop, akBottom}, Rect(100, 50, 150, 130)}, Case{{akLeft, akBottom}, Rect(100, 110, 150, 130)},
          // Neither horizontal anchor: the centre keeps its proportion (125 -> 156).
          Case{{akTop}, Rect(131, 50, 181, 70)}}) {
        // Each case needs a fresh 400 x 300 form; the assignment in SetUp destroys the previous
        // form with its box.
        SetUp();
        TBox* box = Box(alNone, 100, 50, 50, 20);
        box->SetAnchors(c.Anchors);
        Form->SetBounds(0, 0, 500, 360);
        EXPECT_EQ(box->BoundsRect(), c.After) << c.Anchors.Bits();
    }
}

TEST_F(LayoutTest, AnchorsSetAfterAResizeTakeTheNewSizeAsTheirStart) {
    TBox* box = Box(alNone, 300, 10, 75, 22);
    Form->SetClientWidth(500);
    // The distances are taken from the present width of 500, so growing to 600 moves the box by
    // 100, from 300 to 400. Measured from the first 400 it would land at 500.
    box->SetAnchors({akTop, akRight});
    Form->SetClientWidth(600);
    EXPECT_EQ(box->Left(), 400);
}

TEST_F(LayoutTest, ConstraintsBoundTheSizeOfAnyChange) {
    TBox* box = Box(alNone, 0, 0, 50, 50);
    box->Constraints()->SetMinWidth(40);
    box->Constraints()->SetMaxHeight(60);
    box->SetBounds(0, 0, 10, 100);
    EXPECT_EQ(box->Width(), 40);
    EXPECT_EQ(box->Height(), 60);
    // A minimum above the maximum raises the maximum.
    box->Constraints()->SetMinHeight(80);
    EXPECT_EQ(box->Constraints()->MaxHeight(), 80);
    // The new minimum applies at once: the height goes from 60 to 80 without another SetBounds.
    EXPECT_EQ(box->Height(), 80);
}

TEST_F(LayoutTest, AutoSizeTakesTheSizeTheContentAsksFor) {
    TBox* box = Box(alNone, 5, 5, 50, 50);
    box->WantWidth = 33;
    box->WantHeight = 11;
    box->SetAutoSize(true);
    EXPECT_EQ(box->BoundsRect(), Rect(5, 5, 38, 16));
    // Explicit bounds do not override auto size; the width returns to 33.
    box->SetBounds(5, 5, 100, 100);
    EXPECT_EQ(box->Width(), 33);
}

TEST_F(LayoutTest, ResizeIsToldOnlyWhenTheSizeChanges) {
    TBox* box = Box(alNone, 0, 0, 50, 50);
    // Creating the box may already have counted resizes, so only the difference counts.
    int before = box->Resizes;
    box->SetBounds(0, 0, 50, 50);
    box->SetBounds(0, 0, 60, 50);
    EXPECT_EQ(box->Resizes, before + 1);
}

TEST_F(LayoutTest, BorderWidthShrinksTheClientAreaAndMovesTheChildren) {
    auto* panel = new TPanelControl(Form.get());
    panel->SetParent(Form.get());
    panel->SetBounds(10, 10, 100, 80);
    panel->SetBorderWidth(5);
    // The border is taken off both sides: 100 - 2 * 5 = 90 and 80 - 2 * 5 = 70.
    EXPECT_EQ(panel->ClientRect(), Rect(0, 0, 90, 70));
    TBox* inner = Box(alClient, 0, 0, 1, 1, panel);
    EXPECT_EQ(inner->BoundsRect(), Rect(0, 0, 90, 70));
    Form->SetPosition(poDesigned);
    Form->SetLeft(100);
    Form->SetTop(50);
    // Each level adds its offset: form position, panel position and border width, giving (115,
    // 65). The way back subtracts the same, so (120, 70) becomes (5, 5).
    EXPECT_EQ(inner->ClientToScreen({0, 0}), Point(100 + 10 + 5, 50 + 10 + 5));
    EXPECT_EQ(inner->ScreenToClient({120, 70}), Point(5, 5));
}

TEST_F(LayoutTest, ClientCoordinatesOfAFramedFormStartInsideTheFrame) {
    Form->SetBorderStyle(bsSingle);
    Form->SetPosition(poDesigned);
    Form->SetBounds(100, 100, 200, 150);
    // The client area starts 3 pixels in and 25 down from the form's corner. The value must be the
    // same before the window is shown and after.
    EXPECT_EQ(Form->ClientOrigin(), Point(103, 125));
    Form->Show();
    EXPECT_EQ(Form->ClientOrigin(), Point(103, 125));
}

} // namespace
