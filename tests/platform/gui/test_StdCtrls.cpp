// The push button as the system's button behaves, and the line edit with its text in
// Windows-1252, its change event and its settings.
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QStyle>

#include <memory>
#include <vector>

using namespace vcl;

namespace {

// A button that draws itself, as the control library's buttons do.
class TOwnerDrawn : public TButton {
public:
    // The button is owned by the component passed in, so the tests create it with new and never
    // delete it.
    explicit TOwnerDrawn(TComponent* AOwner) : TButton(AOwner) {}
    std::vector<UINT> States;
    std::vector<bool> DefaultLooks;

protected:
    void CreateParams(TCreateParams& Params) override {
        // The base fills in its own style first, and the button type is then replaced. The type is
        // a value held in the masked bits, not a single flag, so adding BS_OWNERDRAW without
        // clearing them could give a different type.
        TButton::CreateParams(Params);
        Params.Style = (Params.Style & ~win::BS_TYPEMASK) | win::BS_OWNERDRAW;
    }
    // The base is not called here: the call is recorded and nothing else happens, so a change of
    // the default look cannot overwrite the owner-drawn type. The last entry is the current look.
    void SetButtonStyle(bool ADefault) override { DefaultLooks.push_back(ADefault); }

public:
    void Dispatch(TMessage& Message) override {
        // The draw request comes as a message whose LParam holds the address of a TDrawItemStruct.
        // It is answered here and does not reach TButton; every other message must go on to the
        // base, or the button would lose its normal behaviour.
        if (Message.Msg == CN_DRAWITEM) {
            auto* item = reinterpret_cast<TDrawItemStruct*>(Message.LParam);
            States.push_back(item->itemState);
            EXPECT_NE(item->hDC, nullptr);
            EXPECT_EQ(item->rcItem, ClientRect());
            return;
        }
        TButton::Dispatch(Message);
    }
};

// The form owns the button and the edit, so the raw pointers hold for as long as Form does. SetUp
// shows nothing: a test can set properties before there is a window, and calls Show when it needs
// focus, input or painting.
class StdCtrlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 300, 200);
        Button = new TButton(Form.get());
        Button->SetParent(Form.get());
        Button->SetBounds(10, 10, 75, 25);
        Button->OnClick = [this](TObject*) { ++Clicks; };
        Edit = new TEdit(Form.get());
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 50, 120, 21);
    }
    void Show() { guitest::ShowAndActivate(Form.get()); }
    std::unique_ptr<TForm> Form;
    TButton* Button;
    TEdit* Edit;
    int Clicks = 0;
};

TEST_F(StdCtrlsTest, AButtonClicksOnReleaseInsideAndTakesTheFocus) {
    Show();
    guitest::MouseClick(Button, 5, 5);
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(Form->ActiveControl(), Button);
    guitest::MousePress(Button, 5, 5);
    EXPECT_TRUE(Button->Pressed());
    // The button is 75 wide, so x = 200 lies outside it while the mouse is still held down. It
    // must come up at once, and the release out there leaves the count at the 1 from the first
    // click.
    guitest::MouseMove(Button, 200, 5);
    EXPECT_FALSE(Button->Pressed());
    guitest::MouseRelease(Button, 200, 5);
    EXPECT_EQ(Clicks, 1);
}

TEST_F(StdCtrlsTest, TheModalResultOfAButtonGoesToItsForm) {
    Button->SetModalResult(mrRetry);
    // The form is never shown here: Click alone sets the form's modal result and also runs
    // OnClick.
    Button->Click();
    EXPECT_EQ(Form->ModalResult(), mrRetry);
    EXPECT_EQ(Clicks, 1);
}

TEST_F(StdCtrlsTest, ADisabledButtonTakesNoClick) {
    Show();
    Button->SetEnabled(false);
    guitest::MouseClick(Button, 5, 5);
    EXPECT_EQ(Clicks, 0);
}

TEST_F(StdCtrlsTest, AButtonWantsNoTabsOrCharactersAndTellsItsDefaultStyle) {
    Button->SetDefault(true);
    // The window is made but not shown, which is enough to ask for the dialog code. The
    // comparisons are for equality, so an extra bit such as one asking for tabs would fail them.
    Button->HandleNeeded();
    LRESULT code = Button->Perform(win::WM_GETDLGCODE);
    EXPECT_EQ(code, win::DLGC_BUTTON | win::DLGC_DEFPUSHBUTTON);
    EXPECT_EQ(Edit->Perform(win::WM_GETDLGCODE), win::DLGC_WANTCHARS | win::DLGC_WANTARROWS | win::DLGC_HASSETSEL);
}

TEST_F(StdCtrlsTest, AnOwnerDrawnButtonDrawsThroughCnDrawItemWithItsState) {
    auto* drawn = new TOwnerDrawn(Form.get());
    drawn->SetParent(Form.get());
    drawn->SetBounds(100, 10, 75, 25);
    Show();
    EXPECT_EQ(drawn->ButtonStyle(), win::BS_OWNERDRAW);
    // Every repaint adds to States, so the checks look at the last entry, which belongs to the
    // most recent drawing.
    drawn->Repaint();
    ASSERT_FALSE(drawn->States.empty());
    EXPECT_EQ(drawn->States.back() & win::ODS_SELECTED, 0u);
    guitest::MousePress(drawn, 5, 5);
    drawn->Repaint();
    // The press has also moved the focus to the button, so one drawing carries both the selected
    // and the focus bit.
    EXPECT_NE(drawn->States.back() & win::ODS_SELECTED, 0u);
    EXPECT_NE(drawn->States.back() & win::ODS_FOCUS, 0u);
    guitest::MouseRelease(drawn, 5, 5);
    drawn->SetEnabled(false);
    drawn->Repaint();
    EXPECT_NE(drawn->States.back() & win::ODS_DISABLED, 0u);
    // The focus moving from button to edit tells every button whether it is the default.
    drawn->DefaultLooks.clear();
    Edit->SetFocus();
    ASSERT_FALSE(drawn->DefaultLooks.empty());
    EXPECT_FALSE(drawn->DefaultLooks.back());
}

TEST_F(StdCtrlsTest, EditTextIsWindows1252AtTheBoundary) {
    // The literal is split because a hex escape takes in every hex digit that follows: without the
    // break, the e after \xDF would become part of the number.
    Edit->SetText("Gr\xFC\xDF"
                  "e \x80");
    Show();
    auto* edit = static_cast<QLineEdit*>(Edit->Widget());
    EXPECT_EQ(edit->text(), QString::fromUtf8("Grüße €"));
    // The check mark has no place in Windows-1252 and comes back as a question mark, while the Ö
    // becomes the single byte D6.
    edit->setText(QString::fromUtf8("Ölpreis ✓"));
    EXPECT_EQ(Edit->Text(), "\xD6lpreis ?");
}

TEST_F(StdCtrlsTest, OnChangeComesForTypingAndForTheProgramsText) {
    int changes = 0;
    Edit->OnChange = [&](TObject*) { ++changes; };
    Show();
    Edit->SetFocus();
    // Each typed character reports one change, which makes 2. The program's SetText adds a third,
    // but it also resets Modified, which only typing had set.
    guitest::TypeText("ab");
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(Edit->Modified());
    Edit->SetText("neu");
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(Edit->Modified());
}

TEST_F(StdCtrlsTest, ReadOnlyAndMaxLengthLimitTyping) {
    Show();
    Edit->SetFocus();
    Edit->SetMaxLength(3);
    // Typing stops at the third character, so "abcdef" leaves "abc". Once read-only is set, the
    // backspace cannot shorten it either.
    guitest::TypeText("abcdef");
    EXPECT_EQ(Edit->Text(), "abc");
    Edit->SetReadOnly(true);
    guitest::KeyClick(Qt::Key_Backspace);
    EXPECT_EQ(Edit->Text(), "abc");
}

TEST_F(StdCtrlsTest, ThePasswordCharacterIsShownForEveryCharacter) {
    // Byte 95 in Windows-1252 is the bullet, U+2022 in Qt's text. The six letters of "geheim"
    // therefore show as six bullets, while Text still returns the real characters.
    Edit->SetPasswordChar('\x95');
    Edit->SetText("geheim");
    Show();
    auto* edit = static_cast<QLineEdit*>(Edit->Widget());
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit->displayText(), QString(6, QChar(0x2022)));
    EXPECT_EQ(Edit->Text(), "geheim");
    // A zero character turns the masking off on the existing widget, without a new window.
    Edit->SetPasswordChar(0);
    EXPECT_EQ(edit->displayText(), "geheim");
}

TEST_F(StdCtrlsTest, EnteringAnEditByKeyboardSelectsItsText) {
    Edit->SetText("alles");
    Show();
    Button->SetFocus();
    // The form has just these two controls, so stepping back from the button lands on the edit.
    // The whole text is then selected, and the typed x replaces all five letters.
    guitest::KeyClick(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Form->ActiveControl(), Edit);
    EXPECT_EQ(Edit->SelLength(), 5);
    guitest::TypeText("x");
    EXPECT_EQ(Edit->Text(), "x");
}

TEST_F(StdCtrlsTest, AutoSizeGivesTheEditOneLineOfItsFontAndTheBorder) {
    // With the fixed measurer a line is 13 high whatever fonts are installed, so the bordered edit
    // comes to 13 + 8 = 21.
    guitest::ScopedFixedMeasurer measurer(6, 13, 10);
    Edit->HandleNeeded();
    EXPECT_EQ(Edit->Height(), 13 + 8);
    auto* flat = new TEdit(Form.get());
    flat->SetParent(Form.get());
    // Without a border the automatic height does not apply, and the 15 set below stays although
    // the border was removed first.
    flat->SetBorderStyle(bsNone);
    flat->SetHeight(15);
    flat->HandleNeeded();
    EXPECT_EQ(flat->Height(), 15);
}

TEST_F(StdCtrlsTest, TheTextSurvivesTheWindowBeingMadeAgain) {
    Show();
    Edit->SetFocus();
    guitest::TypeText("bleibt");
    // The typed text was entered in the old widget, so it has to be carried over to the new one.
    Edit->RecreateWnd();
    EXPECT_EQ(Edit->Text(), "bleibt");
}

// The edit in the form's one look: the class library's sunken client edge drawn by the
// stand-in, a plain face in clWindow and the selection in the look's highlight colours,
// under a fixed Qt style that the desktop's style cannot replace.
TEST_F(StdCtrlsTest, TheEditShowsTheSunkenClientEdgeAndTheLooksSelectionColours) {
    Edit->SetText("markiert");
    Show();
    Edit->SetFocus();
    Edit->SelectAll();
    guitest::ProcessEvents();
    EXPECT_EQ(Edit->Widget()->style()->name(), QStringLiteral("fusion"));
    const QImage image = Edit->Widget()->grab().toImage();
    // A COLORREF and a QImage pixel order their channels differently, so the system colour is
    // taken apart and rebuilt as an opaque QRgb before comparing.
    auto sys = [](int index) {
        const win::COLORREF c = win::GetSysColor(index);
        return qRgb(win::GetRValue(c), win::GetGValue(c), win::GetBValue(c));
    };
    const int w = image.width(), h = image.height();
    struct EdgePixel {
        int X, Y, Color;
    };
    // The edge is two rings, each one pixel thick: the outer at 0 and h - 1 or w - 1, the inner at
    // 1 and h - 2 or w - 2. Top and left are the dark sides, bottom and right the light ones. The
    // samples sit five pixels along, clear of the corners where the colours meet.
    const EdgePixel edge[] = {{5, 0, win::COLOR_BTNSHADOW},      {0, 5, win::COLOR_BTNSHADOW},
                              {5, 1, win::COLOR_3DDKSHADOW},     {1, 5, win::COLOR_3DDKSHADOW},
                              {5, h - 1, win::COLOR_BTNHIGHLIGHT}, {w - 1, 5, win::COLOR_BTNHIGHLIGHT},
                              {5, h - 2, win::COLOR_3DLIGHT},    {w - 2, 5, win::COLOR_3DLIGHT}};
    for (const EdgePixel& p : edge)
        EXPECT_EQ(image.pixel(p.X, p.Y), sys(p.Color)) << p.X << "," << p.Y;
    // Inside the edge: the window colour, and the look's highlight behind the selected text.
    EXPECT_EQ(image.pixel(w - 4, h / 2), sys(win::COLOR_WINDOW));
    int highlighted = 0;
    // The loops start at 2 and stop 2 short to leave out both rings of the edge. Each match adds
    // 1, and the low limit of 20 leaves room for different glyph shapes.
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x)
            highlighted += image.pixel(x, y) == sys(win::COLOR_HIGHLIGHT);
    EXPECT_GT(highlighted, 20);
}

} // namespace
