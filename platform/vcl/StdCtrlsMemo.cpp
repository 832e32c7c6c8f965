// The memo: the multi-line edit on Qt's plain-text edit.
#include "platform/vcl/StdCtrls.h"

#include "platform/vcl/ControlsQtAdapter.h"
#include "platform/vcl/Forms.h"
#include "platform/win/CodePage.h"
#include "platform/win/User.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace vcl {

namespace {

// One line as the memo shows it: where it starts in the plain text (paragraphs separated by
// one "\n") and how long it is.
struct TLineSpan {
    int Start = 0;
    int Length = 0;
};

// The shown lines of the widget: a wrapped paragraph gives one span per line of its layout.
std::vector<TLineSpan> ShownLines(QPlainTextEdit* Memo, bool Wrapped) {
    std::vector<TLineSpan> lines;
    QTextDocument* document = Memo->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (Wrapped) {
            // Lays the paragraph out at the widget's width if it has not been yet.
            document->documentLayout()->blockBoundingRect(block);
            QTextLayout* layout = block.layout();
            if (layout && layout->lineCount() > 1) {
                for (int i = 0; i < layout->lineCount(); ++i) {
                    QTextLine line = layout->lineAt(i);
                    // textStart counts from the paragraph's start: a paragraph at 10 whose second
                    // line begins at 7 gives a span starting at 17.
                    lines.push_back({block.position() + line.textStart(), line.textLength()});
                }
                continue;
            }
        }
        // A block's length includes its separator, which the span leaves out, so an empty
        // paragraph gives length 0. As a document has at least one block, the result is not empty,
        // and callers may use back().
        lines.push_back({block.position(), block.length() - 1});
    }
    return lines;
}

// The paragraphs of a text kept without widget.
std::vector<TLineSpan> TextLines(const std::string& Text) {
    std::vector<TLineSpan> lines;
    size_t start = 0;
    // The text after the last "\n" is a line too, even if empty: "a\n" gives the spans {0, 1} and
    // {2, 0}, and an empty text gives {0, 0}. Here too the result has at least one span.
    for (;;) {
        size_t end = Text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back({int(start), int(Text.size() - start)});
            return lines;
        }
        lines.push_back({int(start), int(end - start)});
        start = end + 1;
    }
}

// CR LF and single CRs become the widget's "\n", and back.
std::string ToParagraphs(const std::string& Text) {
    std::string result;
    result.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\r') {
            result += '\n';
            // Skips the LF of a CR LF pair so that the pair counts as one break: "a\r\n\rb"
            // becomes "a\n\nb".
            if (i + 1 < Text.size() && Text[i + 1] == '\n')
                ++i;
        } else {
            result += Text[i];
        }
    }
    return result;
}

// Expects text whose breaks are bare "\n", as ToParagraphs and the widget deliver it. A CR LF
// passed in would come out as CR CR LF.
std::string ToCrLf(const std::string& Text) {
    std::string result;
    // Leaves room for one break per 16 characters. This is just an estimate, and the string grows
    // if there are more.
    result.reserve(Text.size() + Text.size() / 16);
    for (char c : Text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

} // namespace

// ---- The lines of the memo ------------------------------------------------------------

// The class library's rules: the count leaves out an empty last line; a line inserted
// before an existing one ends with a line break, one appended after the last starts with
// one (and nothing is appended after an empty last line).
class TCustomMemo::TMemoStrings : public TStrings {
public:
    explicit TMemoStrings(TCustomMemo* Memo) : FMemo(Memo) {}

    std::string Get(int32_t Index) const override {
        std::vector<TLineSpan> lines = Lines();
        if (Index < 0 || size_t(Index) >= lines.size())
            return {};
        // The spans count one separator per break, so the line is cut from Plain and not from the
        // CR LF form that Text returns.
        return Plain().substr(size_t(lines[size_t(Index)].Start), size_t(lines[size_t(Index)].Length));
    }

    int32_t GetCount() const override {
        std::vector<TLineSpan> lines = Lines();
        // "a\r\nb\r\n" has three spans but counts two lines, and an empty memo counts none. Get
        // and Put still accept the index of that empty last line.
        if (lines.back().Length == 0)
            lines.pop_back();
        return int32_t(lines.size());
    }

    void Put(int32_t Index, const std::string& S) override {
        std::vector<TLineSpan> lines = Lines();
        if (Index < 0 || size_t(Index) >= lines.size())
            return;
        const TLineSpan& line = lines[size_t(Index)];
        // Replaces the characters and leaves the break after them in place. Breaks inside S split
        // the line into several.
        Replace(line.Start, line.Start + line.Length, ToParagraphs(S));
    }

    void Insert(int32_t Index, const std::string& S) override {
        std::vector<TLineSpan> lines = Lines();
        // An index equal to the number of spans is allowed and means appending.
        if (Index < 0 || size_t(Index) > lines.size())
            return;
        // Inserting at GetCount() also lands here when the text ends with a break: in "a\n" the
        // count is 1 but there are two spans, so "b" goes before the empty one and gives "a\nb\n".
        if (size_t(Index) < lines.size()) {
            int at = lines[size_t(Index)].Start;
            Replace(at, at, ToParagraphs(S) + "\n");
            return;
        }
        const TLineSpan& last = lines.back();
        if (last.Length == 0)
            return;
        int at = last.Start + last.Length;
        Replace(at, at, "\n" + ToParagraphs(S));
    }

    void Delete(int32_t Index) override {
        std::vector<TLineSpan> lines = Lines();
        if (Index < 0 || size_t(Index) >= lines.size())
            return;
        int from = lines[size_t(Index)].Start;
        int to = size_t(Index) + 1 < lines.size() ? lines[size_t(Index) + 1].Start
                                                  : lines[size_t(Index)].Start + lines[size_t(Index)].Length;
        Replace(from, to, {});
    }

    void Clear() override { FMemo->SetText({}); }

protected:
    std::string GetTextStr() const override { return FMemo->Text(); }
    void SetTextStr(const std::string& Value) override { FMemo->SetText(Value); }

private:
    // With a widget and word wrap the lines are those on screen, without a widget they are the
    // paragraphs, so an index can stand for different text in the two cases. The spans are worked
    // out anew on every call and hold until the next edit.
    std::vector<TLineSpan> Lines() const {
        if (QPlainTextEdit* memo = FMemo->Memo())
            return ShownLines(memo, FMemo->WordWrap());
        return TextLines(Plain());
    }

    // The text with "\n" between the paragraphs.
    std::string Plain() const { return ToParagraphs(FMemo->Text()); }

    void Replace(int From, int To, const std::string& Text) {
        if (QPlainTextEdit* memo = FMemo->Memo()) {
            // Editing through a cursor keeps the rest of the document and the undo history, which
            // setPlainText would clear. insertText replaces the selection spanned by the two
            // setPosition calls.
            QTextCursor cursor(memo->document());
            cursor.setPosition(From);
            cursor.setPosition(To, QTextCursor::KeepAnchor);
            cursor.insertText(win::AnsiToQString(Text));
            return;
        }
        std::string plain = Plain();
        plain.replace(size_t(From), size_t(To - From), Text);
        // Without a widget the whole stored text is rebuilt, and SetText takes it in CR LF form.
        FMemo->SetText(ToCrLf(plain));
    }

    // Not owned: the memo owns this object through FLines.
    TCustomMemo* FMemo;
};

// ---- TCustomMemo ------------------------------------------------------------------------

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner), FLines(std::make_unique<TMemoStrings>(this)) {
    SetControlStyle(ControlStyle().Exclude(csFixedHeight));
    TControl::SetAutoSize(false);
    SetBounds(Left(), Top(), 185, 89);
}

TCustomMemo::~TCustomMemo() {
    // Done here and not left to a base destructor, from which virtual calls would no longer reach
    // this class's overrides.
    DestroyHandle();
}

QPlainTextEdit* TCustomMemo::Memo() const {
    return qobject_cast<QPlainTextEdit*>(Widget());
}

void TCustomMemo::SetLines(const TStrings* Value) {
    FLines->Assign(Value);
}

QWidget* TCustomMemo::CreateWidget(const TCreateParams&) {
    auto* memo = new QPlainTextEdit();
    memo->setFocusPolicy(Qt::ClickFocus);
    memo->setFrameShape(QFrame::NoFrame);
    memo->document()->setDocumentMargin(1);
    QObject::connect(memo, &QPlainTextEdit::textChanged, [this] { WidgetTextChanged(); });
    return memo;
}

void TCustomMemo::CreateWnd() {
    // Fetched from the base's store before the widget exists. Afterwards this class's GetText
    // would answer from the new, empty widget.
    std::string text = TWinControl::GetText();
    TWinControl::CreateWnd();
    QPlainTextEdit* memo = Memo();
    memo->viewport()->setStyle(QtControlStyle());
    // setPlainText emits textChanged although the text is just being restored, so the flag is set
    // for exactly that call.
    FSettingText = true;
    memo->setPlainText(win::AnsiToQString(ToParagraphs(text)));
    FSettingText = false;
    ApplyEditSettings();
    // Comes after setPlainText, which affects the document's modified state itself.
    memo->document()->setModified(FModified);
}

void TCustomMemo::DestroyWnd() {
    if (QPlainTextEdit* memo = Memo()) {
        // Flag and text have to be saved while the widget still exists; CreateWnd gives both to
        // the next one.
        FModified = memo->document()->isModified();
        // Calls the base directly, because this class's SetTextBuf would load the text back into
        // the widget.
        TWinControl::SetTextBuf(ToCrLf(win::QStringToAnsi(memo->toPlainText())));
    }
    TWinControl::DestroyWnd();
}

// Brings the widget in line with the stored properties. Setters may run without a widget: they
// store the value, this returns early, and CreateWnd applies everything later.
void TCustomMemo::ApplyEditSettings() {
    QPlainTextEdit* memo = Memo();
    if (!memo)
        return;
    memo->setReadOnly(ReadOnly());
    // Read-only text can still be selected and copied, as in the system's edit.
    if (ReadOnly())
        memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const int edge = BorderStyle() == bsSingle ? 2 : 0;
    memo->setContentsMargins(edge, edge, edge, edge);
    memo->setLineWrapMode(FWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // ssBoth turns on both bars. A bar is either permanently shown or permanently hidden, whatever
    // the length of the text.
    const bool vertical = FScrollBars == ssVertical || FScrollBars == ssBoth;
    const bool horizontal = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    memo->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TCustomMemo::SetScrollBars(TScrollStyle Value) {
    if (FScrollBars == Value)
        return;
    FScrollBars = Value;
    ApplyEditSettings();
}

void TCustomMemo::SetWordWrap(bool Value) {
    if (FWordWrap == Value)
        return;
    FWordWrap = Value;
    ApplyEditSettings();
}

std::string TCustomMemo::GetText() const {
    if (QPlainTextEdit* memo = Memo())
        return ToCrLf(win::QStringToAnsi(memo->toPlainText()));
    return TWinControl::GetText();
}

// Line breaks of every form (CR LF, CR, LF) become CR LF.
void TCustomMemo::SetTextBuf(const std::string& Value) {
    // Brought to "\n" first, so that ToCrLf doesn't double an existing CR and the widget gets one
    // separator per break.
    const std::string paragraphs = ToParagraphs(Value);
    TWinControl::SetTextBuf(ToCrLf(paragraphs));
    if (QPlainTextEdit* memo = Memo())
        memo->setPlainText(win::AnsiToQString(paragraphs));
    else
        FModified = false;
}

// The system's edit counts CR LF as two characters; the widget has one separator.
namespace {

// Adds one for each break before the position. In "ab\ncd" the "c" is at 3 in block 1, which gives
// 4, its place in "ab\r\ncd".
int ToWindowsOffset(QPlainTextEdit* Memo, int Position) {
    return Position + Memo->document()->findBlock(Position).blockNumber();
}

// The reverse of ToWindowsOffset, walking the paragraphs and taking off their length plus two. In
// "ab\ncd" offset 4 leaves 4 - 2 - 2 = 0 in the second paragraph, which is position 3. Offset 3
// falls between CR and LF and gives 2. An offset beyond the text ends at its end.
int FromWindowsOffset(QPlainTextEdit* Memo, int Offset) {
    int position = 0;
    for (QTextBlock block = Memo->document()->begin(); block.isValid(); block = block.next()) {
        const int length = block.length() - 1;
        if (Offset <= length || !block.next().isValid())
            return position + std::min(Offset, length);
        Offset -= length;
        // Inside the CR LF: the end of the line.
        if (Offset < 2)
            return position + length;
        Offset -= 2;
        position += length + 1;
    }
    return position;
}

} // namespace

int32_t TCustomMemo::SelStart() const {
    QPlainTextEdit* memo = Memo();
    return memo ? ToWindowsOffset(memo, memo->textCursor().selectionStart()) : 0;
}

void TCustomMemo::SetSelStart(int32_t Value) {
    // The caret exists in the widget alone, so setting it creates the widget if need be. Reading
    // it through SelStart does not, and gives 0 instead.
    HandleNeeded();
    QPlainTextEdit* memo = Memo();
    QTextCursor cursor = memo->textCursor();
    // Moving without KeepAnchor also drops the selection.
    cursor.setPosition(FromWindowsOffset(memo, Value));
    memo->setTextCursor(cursor);
    memo->ensureCursorVisible();
}

int32_t TCustomMemo::SelLength() const {
    QPlainTextEdit* memo = Memo();
    if (!memo)
        return 0;
    QTextCursor cursor = memo->textCursor();
    // Both ends are converted separately, so that breaks inside the selection count twice: all of
    // "ab\ncd" spans 5 positions but has length 6.
    return ToWindowsOffset(memo, cursor.selectionEnd()) - ToWindowsOffset(memo, cursor.selectionStart());
}

void TCustomMemo::SetSelLength(int32_t Value) {
    HandleNeeded();
    QPlainTextEdit* memo = Memo();
    int start = SelStart();
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(FromWindowsOffset(memo, start));
    // Start and length are added as CR LF offsets and then converted together. Adding Value to a
    // widget position would select too much across breaks.
    cursor.setPosition(FromWindowsOffset(memo, start + Value), QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
}

std::string TCustomMemo::SelText() const {
    QPlainTextEdit* memo = Memo();
    if (!memo)
        return {};
    QString text = memo->textCursor().selectedText();
    // Qt separates the paragraphs of a selected text with U+2029, which must become "\n" before
    // ToCrLf can find the breaks.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return ToCrLf(win::QStringToAnsi(text));
}

void TCustomMemo::SetSelText(const std::string& Value) {
    HandleNeeded();
    // Replaces the selection, or inserts at the caret if there is none.
    Memo()->insertPlainText(win::AnsiToQString(ToParagraphs(Value)));
}

void TCustomMemo::SelectAll() {
    // Selection and undo history exist in the widget alone, so without one this and the clipboard
    // and undo methods below do nothing.
    if (QPlainTextEdit* memo = Memo())
        memo->selectAll();
}

void TCustomMemo::ClearSelection() {
    // textCursor() returns a copy, but removing text through it still changes the memo's document.
    if (QPlainTextEdit* memo = Memo())
        memo->textCursor().removeSelectedText();
}

void TCustomMemo::CopyToClipboard() {
    if (QPlainTextEdit* memo = Memo())
        memo->copy();
}

void TCustomMemo::CutToClipboard() {
    if (QPlainTextEdit* memo = Memo())
        memo->cut();
}

void TCustomMemo::PasteFromClipboard() {
    if (QPlainTextEdit* memo = Memo())
        memo->paste();
}

void TCustomMemo::Undo() {
    if (QPlainTextEdit* memo = Memo())
        memo->undo();
}

bool TCustomMemo::Modified() const {
    QPlainTextEdit* memo = Memo();
    return memo ? memo->document()->isModified() : FModified;
}

void TCustomMemo::SetModified(bool Value) {
    // Stored in both cases. While a widget exists its document's flag is the one that counts, and
    // DestroyWnd copies it back here.
    FModified = Value;
    if (QPlainTextEdit* memo = Memo())
        memo->document()->setModified(Value);
}

void TCustomMemo::DefaultHandler(TMessage& Message) {
    if (Message.Msg == win::WM_GETDLGCODE) {
        Message.Result = win::DLGC_WANTCHARS | win::DLGC_WANTARROWS | win::DLGC_HASSETSEL;
        // Asks the dialog for all keys, so that Enter reaches the memo as a line break instead of
        // pressing the default button.
        if (FWantReturns)
            Message.Result |= win::DLGC_WANTALLKEYS;
        return;
    }
    TCustomEdit::DefaultHandler(Message);
}

} // namespace vcl
