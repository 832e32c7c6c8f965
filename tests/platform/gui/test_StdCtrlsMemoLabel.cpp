// The memo (lines as the system's multi-line edit counts them, CR LF, the caret, the key
// routing before Qt's own copy) and the label (auto size, word wrap, accelerator).
#include "tests/fixtures/CaseName.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <memory>

using namespace vcl;

namespace {

// Drives a memo and a label inside a form built anew for each test. The memo tests set properties
// first and call Show when they need keys, wrapping or scrolling. The line rules run through a
// derived fixture whose boolean parameter decides whether the window is already up when the test
// body starts. The label tests hold a fixed text measurer, so that sizes come out as exact
// numbers. The form owns the controls, so the raw pointers hold until it is destroyed.
class MemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 400, 300);
        Memo = new TMemo(Form.get());
        Memo->SetParent(Form.get());
        Memo->SetBounds(10, 10, 200, 120);
        Button = new TButton(Form.get());
        Button->SetParent(Form.get());
        Button->SetBounds(10, 200, 75, 25);
    }
    void Show() { guitest::ShowAndActivate(Form.get()); }
    std::unique_ptr<TForm> Form;
    TMemo* Memo;
    TButton* Button;
};

// The line rules hold alike before the memo has its window and after.
class MemoLinesTest : public MemoTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MemoTest::SetUp();
        // Word wrap must be off in both runs: a shown memo counts wrapped lines, so the counts
        // could otherwise depend on the memo's width.
        Memo->SetWordWrap(false);
        if (GetParam())
            Show();
    }
};

TEST_P(MemoLinesTest, LinesFollowTheClassLibrarysRules) {
    EXPECT_EQ(Memo->Lines()->Count(), 0);
    // When the text is empty or ends in a line break, Add writes the line and a break after it. So
    // the two calls give "eins\r\n" and then "eins\r\nzwei\r\n".
    Memo->Lines()->Add("eins");
    Memo->Lines()->Add("zwei");
    EXPECT_EQ(Memo->Text(), "eins\r\nzwei\r\n");
    EXPECT_EQ(Memo->Lines()->Count(), 2); // the empty last line is not counted
    Memo->SetText("a\r\nb");
    // Here the last line has no break behind it, so Add puts one in front of the new line and none
    // after it.
    Memo->Lines()->Add("c");
    EXPECT_EQ(Memo->Text(), "a\r\nb\r\nc");
    // The lines go from a, b, c to vorn, a, b, c, then to vorn, a, B, c, and deleting index 1
    // leaves vorn, B, c.
    Memo->Lines()->Insert(0, "vorn");
    Memo->Lines()->SetStrings(2, "B");
    Memo->Lines()->Delete(1);
    EXPECT_EQ(Memo->Text(), "vorn\r\nB\r\nc");
    ASSERT_EQ(Memo->Lines()->Count(), 3);
    EXPECT_EQ(Memo->Lines()->Strings(2), "c");
    EXPECT_EQ(Memo->Lines()->Text(), Memo->Text());
    // A lone CR also ends a line, and the text is kept with CR LF throughout.
    Memo->Lines()->SetText("x\ry\r\nz");
    EXPECT_EQ(Memo->Text(), "x\r\ny\r\nz");
    Memo->Lines()->Clear();
    EXPECT_EQ(Memo->Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Window, MemoLinesTest, ::testing::Bool(), [](const auto& info) {
    return testnames::Flag(info.param, "Shown", "WithoutWindow");
});

TEST_F(MemoTest, AWrappedParagraphCountsAsTheLinesItShows) {
    const std::string paragraph = "Dies ist ein langer Absatz, der in diesem schmalen Feld umbrechen muss, "
                                  "damit er ganz zu sehen ist.";
    Memo->SetText(paragraph + "\r\nkurz");
    Show();
    const int32_t count = Memo->Lines()->Count();
    // More than two means that the paragraph alone takes at least two lines, since "kurz" is
    // always the last one.
    EXPECT_GT(count, 2);
    std::string joined;
    // The loop leaves out the last line, "kurz". The pieces are joined with nothing between them,
    // so this holds only if each line keeps the space at which it was broken.
    for (int32_t i = 0; i + 1 < count; ++i)
        joined += Memo->Lines()->Strings(i);
    EXPECT_EQ(joined, paragraph);
    EXPECT_EQ(Memo->Lines()->Strings(count - 1), "kurz");
    // Switching the wrap off in the shown memo makes the count follow the paragraphs again,
    // without setting the text anew.
    Memo->SetWordWrap(false);
    EXPECT_EQ(Memo->Lines()->Count(), 2);
    EXPECT_EQ(Memo->Lines()->Strings(0), paragraph);
}

TEST_F(MemoTest, CaretPositionsCountCrLfAsTwoCharactersAndSettingOneScrollsToIt) {
    Memo->SetWordWrap(false);
    Memo->SetScrollBars(ssVertical);
    std::string text;
    // Sixty lines are far more than a memo 120 high can show, so moving the caret to the end has
    // to scroll.
    for (int i = 0; i < 60; ++i)
        text += "Zeile " + std::to_string(i) + "\r\n";
    Memo->SetText(text);
    Show();
    auto* qt = Memo->Memo();
    EXPECT_EQ(qt->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(qt->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // "Zeile 0\r\n" is 9 characters: offset 9 is the start of the second line.
    Memo->SetSelStart(9);
    EXPECT_EQ(qt->textCursor().blockNumber(), 1);
    EXPECT_EQ(qt->textCursor().positionInBlock(), 0);
    EXPECT_EQ(Memo->SelStart(), 9);
    // The 11 characters are 7 for "Zeile 1", 2 for CR LF and 2 for "Ze". Qt counts a line break as
    // one position, so start and length both need converting.
    Memo->SetSelLength(11);
    EXPECT_EQ(Memo->SelText(), "Zeile 1\r\nZe");
    EXPECT_EQ(Memo->SelLength(), 11);
    // The text ends in CR LF, so two less than its size is the place right behind "Zeile 59".
    const int end = int(text.size()) - 2;
    Memo->SetSelStart(end);
    EXPECT_GT(qt->verticalScrollBar()->value(), 0);
    Memo->SetSelStart(0);
    EXPECT_EQ(qt->verticalScrollBar()->value(), 0);
}

TEST_F(MemoTest, TheFormsKeyPreviewSeesCtrlCBeforeTheMemoCopies) {
    Memo->SetText("im Memo");
    Form->SetKeyPreview(true);
    bool handle = true;
    // Setting Key to 0 uses up the key, so the memo does not act on it. The clipboard text tells
    // who handled the press, and the handle flag lets the same handler pass the second one on.
    Form->OnKeyDown = [&](TObject*, uint16_t& Key, TShiftState Shift) {
        if (handle && Key == 'C' && Shift.Contains(ssCtrl)) {
            QGuiApplication::clipboard()->setText(QStringLiteral("vom Formular"));
            Key = 0;
        }
    };
    Show();
    Memo->SetFocus();
    Memo->SelectAll();
    guitest::KeyClick(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "vom Formular");
    // Left alone by the form, the memo copies its selection itself.
    handle = false;
    guitest::KeyClick(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "im Memo");
    // Ctrl+C is a control character for the text, never the letter.
    EXPECT_EQ(Memo->Text(), "im Memo");
}

TEST_F(MemoTest, TabbingIntoTheMemoKeepsTheCaretWhereItWas) {
    auto* edit = new TEdit(Form.get());
    edit->SetParent(Form.get());
    edit->SetBounds(220, 10, 100, 21);
    // The edit comes first and the memo second, so one Tab from the edit enters the memo. Unlike a
    // single-line edit, the memo must not select its text on the way in.
    edit->SetTabOrder(0);
    Memo->SetTabOrder(1);
    Memo->SetText("eins\r\nzwei");
    Show();
    Memo->SetSelStart(2);
    edit->SetFocus();
    guitest::KeyClick(Qt::Key_Tab);
    EXPECT_EQ(Form->ActiveControl(), Memo);
    EXPECT_EQ(Memo->SelLength(), 0);
    EXPECT_EQ(Memo->SelStart(), 2);
}

TEST_F(MemoTest, EnterMakesANewLineOnlyWhenTheMemoWantsReturns) {
    int clicks = 0;
    // The default button would take Return from the form, so a count of 0 shows that the memo kept
    // the key for itself.
    Button->SetDefault(true);
    Button->OnClick = [&](TObject*) { ++clicks; };
    Show();
    Memo->SetFocus();
    guitest::TypeText("a");
    guitest::KeyClick(Qt::Key_Return);
    guitest::TypeText("b");
    EXPECT_EQ(Memo->Text(), "a\r\nb");
    EXPECT_EQ(clicks, 0);
    // Now the memo gives Return up: the text stays as it was and the default button is clicked
    // once.
    Memo->SetWantReturns(false);
    guitest::KeyClick(Qt::Key_Return);
    EXPECT_EQ(Memo->Text(), "a\r\nb");
    EXPECT_EQ(clicks, 1);
}

TEST_F(MemoTest, AReadOnlyMemoKeepsItsTextButLetsTheSelectionBeCopied) {
    Memo->SetReadOnly(true);
    Memo->SetText("fest\r\nstehend");
    Show();
    Memo->SetFocus();
    guitest::TypeText("x");
    guitest::KeyClick(Qt::Key_Backspace);
    EXPECT_EQ(Memo->Text(), "fest\r\nstehend");
    // Selecting everything with Ctrl+A still works in a read-only memo. The copy holds a bare line
    // feed where Text gives CR LF.
    guitest::KeyClick(Qt::Key_A, Qt::ControlModifier);
    Memo->CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "fest\nstehend");
    // The text survives the window being made again.
    Memo->RecreateWnd();
    EXPECT_EQ(Memo->Text(), "fest\r\nstehend");
}

// ---- The label ---------------------------------------------------------------------------

class LabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 400, 300);
        Label = new TLabel(Form.get());
        Label->SetParent(Form.get());
        Label->SetBounds(8, 8, 100, 17);
    }
    guitest::ScopedFixedMeasurer Measurer{6, 13, 10};
    std::unique_ptr<TForm> Form;
    TLabel* Label;
};

TEST_F(LabelTest, AutoSizeFitsTheCaptionAndWordWrapGrowsOnlyTheHeight) {
    EXPECT_FALSE(Label->Transparent());
    EXPECT_TRUE(Label->AutoSize());
    Label->SetCaption("Hallo");
    // Five characters of 6 make 30.
    EXPECT_EQ(Label->Width(), 30);
    EXPECT_EQ(Label->Height(), 13);
    Label->SetCaption("");
    EXPECT_EQ(Label->Height(), 13); // one line even when empty
    // Auto size is off while the width is set, so that the 60 stays and becomes the limit for
    // wrapping. At 6 each, 60 holds ten characters: "eins zwei" and "drei vier" take 54 apiece,
    // which gives two lines and a height of 26.
    Label->SetAutoSize(false);
    Label->SetWordWrap(true);
    Label->SetWidth(60);
    Label->SetCaption("eins zwei drei vier");
    Label->SetAutoSize(true);
    EXPECT_LE(Label->Width(), 60);
    EXPECT_EQ(Label->Height(), 2 * 13);
    Label->SetAutoSize(false);
    // "kurz" would fit on one line, but with auto size off the height of 26 stays.
    Label->SetCaption("kurz");
    EXPECT_EQ(Label->Height(), 2 * 13);
}

TEST_F(LabelTest, ItsAcceleratorFocusesItsFocusControl) {
    auto* other = new TEdit(Form.get());
    other->SetParent(Form.get());
    other->SetBounds(8, 40, 100, 21);
    auto* edit = new TEdit(Form.get());
    edit->SetParent(Form.get());
    edit->SetBounds(8, 80, 100, 21);
    Label->SetCaption("&Name");
    Label->SetFocusControl(edit);
    guitest::ShowAndActivate(Form.get());
    // The focus starts on the other edit, so only the accelerator can have moved it to the label's
    // focus control.
    other->SetFocus();
    guitest::KeyClick(Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(Form->ActiveControl(), edit);
    // A freed focus control is forgotten.
    delete edit;
    EXPECT_EQ(Label->FocusControl(), nullptr);
}

} // namespace
