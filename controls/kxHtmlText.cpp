/*
 * Draws and measures captions in a small tag language by walking the text one character at a time.
 * Plain characters collect in a run, and a tag, a tab, a CR LF or the end of the text flushes that
 * run to the canvas and moves the pen. Tags act directly on the canvas font, so the font is the
 * state shared between runs and between lines. The multi-line routines split the text first, then
 * hand each line to the same single-line walk, for measuring as well as for drawing. Text
 * positions are 1-based throughout.
 */
#include "controls/kxHtmlText.h"

#include "controls/kxGraphics.h"

#include "Runtime/kxStr.h"

#include <algorithm>

namespace {

const char* const KnownTags[] = {"b", "/b", "i", "/i", "u", "/u", "/c"};

// The range test comes first because substr throws for a start beyond the end; a position outside
// the text simply does not match.
bool At(const std::string& Text, int32_t Pos, const std::string& Literal) {
    if (Pos < 1 || size_t(Pos) > Text.size())
        return false;
    return StartsText(Literal, std::string_view(Text).substr(size_t(Pos) - 1), false);
}

// The end (1-based) of a colour opening at Pos, or 0 when no ">" closes it.
int32_t ColorTagEnd(const std::string& Text, int32_t Pos) {
    if (!CmpL(Text, Pos, "c:"))
        return 0;
    // The search starts just behind "<c:". For "<c:red>" at Pos 1 that is index 3, the ">" is
    // found at index 6 and the result is 7.
    const size_t close = Text.find('>', size_t(Pos) + 2);
    return close == std::string::npos ? 0 : int32_t(close) + 1;
}

// A colour name as the tag gives it: "cl" goes in front unless it is there or the name
// is hexadecimal; a name that does not convert leaves the colour as it is.
void ApplyColor(vcl::TCanvas* Canvas, std::string Name) {
    // "red" becomes "clred", while "clRed" and "$0000FF" go to the conversion unchanged.
    if (!StartsText("$", Name, false) && !StartsText("cl", Name, false))
        Name = "cl" + Name;
    try {
        Canvas->Font()->SetColor(::StringToColor(Name));
    } catch (const vcl::Exception&) {
    }
}

void SetStyle(vcl::TCanvas* Canvas, vcl::TFontStyle Style, bool On) {
    // The whole set is read, changed and written back, so the other styles stay as they are.
    vcl::TFontStyles styles = Canvas->Font()->Style();
    if (On)
        styles.Include(Style);
    else
        styles.Exclude(Style);
    Canvas->Font()->SetStyle(styles);
}

// One line being laid out: the pen position, the run not yet written and the results.
struct LineState {
    vcl::TCanvas* Canvas;
    // A reference: the caller's rectangle has to outlive the line state.
    const vcl::TRect& Rect;
    bool MeasureOnly;
    int32_t DrawMode;
    int32_t X;
    int32_t Y;
    // Height of the run flushed last; a CR LF moves the pen down by it. An empty run leaves it
    // alone, so a blank line takes the height of the text before it.
    int32_t LastHeight = 0;
    std::string Run;
    std::string Plain;
};

// Writes the run with a trailing "..." where it passes the right edge.
void DrawEllipsisRun(LineState& s) {
    vcl::TCanvas* c = s.Canvas;
    const int32_t dotsWidth = c->TextWidth("...");
    // Not even the dots fit in the room left, so they are written at the pen and TextRect cuts
    // them at the rectangle.
    if (s.X + dotsWidth > s.Rect.Right) {
        c->TextRect(s.Rect, s.X, s.Y, "...");
        return;
    }
    int32_t x = s.X;
    for (const char ch : s.Run) {
        // With a right edge of 100 and dots 9 wide, characters may start up to x = 90; from 91 on
        // the dots take over.
        if (x >= s.Rect.Right - dotsWidth)
            break;
        const std::string one(1, ch);
        c->TextRect(s.Rect, x, s.Y, one);
        x += c->TextWidth(one);
    }
    c->TextRect(s.Rect, x, s.Y, "...");
}

void Flush(LineState& s) {
    if (s.Run.empty())
        return;
    const vcl::TSize size = s.Canvas->TextExtent(s.Run);
    if (!s.MeasureOnly) {
        if (s.DrawMode == HtmlDrawEllipsis && s.X + size.cx > s.Rect.Right)
            DrawEllipsisRun(s);
        else
            s.Canvas->TextRect(s.Rect, s.X, s.Y, s.Run);
    }
    // The pen advances by the full width of the run even if it was cut to an ellipsis or only
    // measured, so drawing and measuring report the same width.
    s.X += size.cx;
    s.LastHeight = size.cy;
    s.Plain += s.Run;
    s.Run.clear();
}

// Applies the tag at Pos and moves Pos past it; False when no tag starts there.
bool ApplyTag(LineState& s, const std::string& Text, int32_t& Pos, vcl::TColor DefaultColor) {
    struct StyleTag {
        const char* Tag;
        vcl::TFontStyle Style;
        bool On;
    };
    static const StyleTag styleTags[] = {{"b", vcl::fsBold, true},      {"/b", vcl::fsBold, false},
                                         {"i", vcl::fsItalic, true},    {"/i", vcl::fsItalic, false},
                                         {"u", vcl::fsUnderline, true}, {"/u", vcl::fsUnderline, false}};
    for (const StyleTag& t : styleTags)
        if (Cmp1(Text, Pos, t.Tag)) {
            // The pending run still belongs to the old style and must be written before the font
            // changes. Cmp1 has already moved Pos. Styles do not nest: in "<b><b>x</b>y" the y is
            // no longer bold.
            Flush(s);
            SetStyle(s.Canvas, t.Style, t.On);
            return true;
        }
    if (Cmp1(Text, Pos, "/c")) {
        Flush(s);
        // Goes back to the caller's default colour, not to the colour an outer tag had set.
        s.Canvas->Font()->SetColor(DefaultColor);
        return true;
    }
    // A colour opening without its ">" gives 0 here and ends up as ordinary text.
    if (const int32_t end = ColorTagEnd(Text, Pos)) {
        Flush(s);
        // For "<c:red>" at Pos 1 the end is 7, which gives 3 characters from index 3: "red".
        ApplyColor(s.Canvas, Text.substr(size_t(Pos) + 2, size_t(end - Pos - 3)));
        Pos = end + 1;
        return true;
    }
    return false;
}

} // namespace

bool ContainsHtmlTags(const std::string& Text) {
    // Only openings of the styles are looked for: a text with nothing but "</b>" gives false.
    for (const char* tag : {"<b>", "<i>", "<u>", "</c>"})
        for (size_t i = 0; i < Text.size(); ++i)
            if (At(Text, int32_t(i) + 1, tag))
                return true;
    return false;
}

bool IsTag(const std::string& Text, int32_t Pos) {
    for (const char* tag : KnownTags)
        if (Cmp(Text, Pos, tag))
            return true;
    return ColorTagEnd(Text, Pos) != 0;
}

bool Cmp(const std::string& Text, int32_t Pos, const std::string& Tag) {
    return At(Text, Pos, "<" + Tag + ">");
}

bool Cmp1(const std::string& Text, int32_t& Pos, const std::string& Tag) {
    if (!Cmp(Text, Pos, Tag))
        return false;
    // The 2 stands for the angle brackets: "</b>" moves Pos by 4.
    Pos += int32_t(Tag.size()) + 2;
    return true;
}

bool CmpL(const std::string& Text, int32_t Pos, const std::string& Tag) {
    return At(Text, Pos, "<" + Tag);
}

bool CmpL1(const std::string& Text, int32_t& Pos, const std::string& Tag) {
    if (!CmpL(Text, Pos, Tag))
        return false;
    Pos += int32_t(Tag.size()) + 1;
    return true;
}

void ItemHtDrawEx(vcl::TCanvas* Canvas, const vcl::TRect& Rect, vcl::TColor DefaultColor, bool MeasureOnly,
                  int32_t& Width, std::string& PlainText, int32_t TabWidth, const std::string& Text, int32_t DrawMode) {
    PlainText.clear();
    // Measuring leaves the canvas as it is: a line is measured over the lines drawn before.
    if (!MeasureOnly)
        Canvas->FillRect(Rect);
    LineState s{Canvas, Rect, MeasureOnly, DrawMode, Rect.Left, Rect.Top, 0, {}, {}};
    const int32_t length = int32_t(Text.size());
    int32_t pos = 1;
    while (pos <= length) {
        const char ch = Text[size_t(pos) - 1];
        // ApplyTag has moved pos itself, hence the continue past the increment below. A "<" that
        // starts no known tag falls through and is drawn as a character.
        if (ch == '<' && ApplyTag(s, Text, pos, DefaultColor))
            continue;
        if (ch == '\t') {
            // The run is flushed first so that X includes it. Stops count from canvas coordinate
            // 0, not from the rectangle: with a tab width of 32, X = 70 moves to 96, and X = 64,
            // already on a stop, moves to 96 too.
            Flush(s);
            // A tab width below 1 has no stops: the tab moves nothing.
            if (TabWidth > 0)
                s.X += TabWidth - s.X % TabWidth;
        } else if (ch == '\r' && pos < length && Text[size_t(pos)] == '\n') {
            // Since pos is 1-based, Text[pos] is the character after the CR. The extra increment
            // skips the LF; a CR without an LF stays in the run.
            Flush(s);
            s.X = Rect.Left;
            s.Y += s.LastHeight;
            ++pos;
        } else {
            s.Run += ch;
        }
        ++pos;
    }
    Flush(s);
    PlainText = s.Plain;
    // Taken from where the pen ends, so it includes tabs; after a CR LF inside the text it covers
    // only what follows the break.
    Width = s.X - Rect.Left + 2;
}

void ItemHtDraw(vcl::TCanvas* Canvas, const vcl::TRect& Rect, vcl::TColor DefaultColor, int32_t TabWidth,
                const std::string& Text, int32_t DrawMode) {
    int32_t width = 0;
    std::string plain;
    ItemHtDrawEx(Canvas, Rect, DefaultColor, false, width, plain, TabWidth, Text, DrawMode);
}

int32_t ItemHtWidth(vcl::TCanvas* Canvas, const vcl::TRect& Rect, int32_t TabWidth, const std::string& Text) {
    int32_t width = 0;
    std::string plain;
    // Measuring still applies the tags to the canvas font. A caller that draws the same line
    // afterwards has to restore style and colour, as MeasureLine does.
    ItemHtDrawEx(Canvas, Rect, Canvas->Font()->Color(), true, width, plain, TabWidth, Text, 0);
    return width;
}

std::vector<std::string> SplitHtmlLines(const std::string& Text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < Text.size()) {
        // "a\r\n\r\nb" gives "a", an empty line and "b"; an empty text gives no lines at all.
        const size_t brk = Text.find_first_of("\r\n", start);
        if (brk == std::string::npos) {
            lines.push_back(Text.substr(start));
            break;
        }
        lines.push_back(Text.substr(start, brk - start));
        start = brk + (Text.compare(brk, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

namespace {

// A line's width; the font is left as it was, so that the line is then drawn from the
// state it was measured in (its first run not in the style its tags leave behind).
int32_t MeasureLine(vcl::TCanvas* Canvas, const vcl::TRect& Rect, int32_t TabWidth, const std::string& Line) {
    // Style and colour are the only font properties the tags change, so saving these two is
    // enough.
    const vcl::TFontStyles style = Canvas->Font()->Style();
    const vcl::TColor color = Canvas->Font()->Color();
    const int32_t width = ItemHtWidth(Canvas, Rect, TabWidth, Line);
    Canvas->Font()->SetStyle(style);
    Canvas->Font()->SetColor(color);
    return width;
}

} // namespace

void DrawHtmText(vcl::TCanvas* Canvas, const std::string& Text, const vcl::TRect& Rect, int32_t DrawMode,
                 int32_t TabWidth, int32_t Alignment, int32_t Layout) {
    // Read before any tag runs, so that "</c>" on a later line returns to the colour at entry even
    // if an earlier line left its own colour open.
    const vcl::TColor defaultColor = Canvas->Font()->Color();
    Canvas->FillRect(Rect);
    const int32_t height = Canvas->TextHeight("Wg");
    const std::vector<std::string> lines = SplitHtmlLines(Text);
    const int32_t n = int32_t(lines.size());
    // Lines go from top to bottom because each one clears its rectangle down to the bottom of
    // Rect; any other order would erase lines already drawn. With a Rect from 0 to 100 and two
    // lines of 15, the tops are 35 and 50 when centred, 70 and 85 at the bottom.
    for (int32_t i = 0; i < n; ++i) {
        vcl::TRect line = Rect;
        if (Layout == 1)
            line.Top = Rect.Top + (Rect.Height() - n * height) / 2 + i * height;
        else if (Layout == 2)
            line.Top = Rect.Bottom - (n - i) * height;
        else
            line.Top = Rect.Top + i * height;
        if (Alignment == 1 || Alignment == 2) {
            // For a Rect from 0 to 200 and a width of 52, the line starts at 148 when
            // right-aligned and at 74 when centred.
            const int32_t width = MeasureLine(Canvas, Rect, TabWidth, lines[size_t(i)]);
            line.Left = Alignment == 1 ? Rect.Right - width : Rect.Left + (Rect.Width() - width) / 2;
        }
        ItemHtDraw(Canvas, line, defaultColor, TabWidth, lines[size_t(i)], DrawMode);
    }
}

void CalcHtmText(vcl::TCanvas* Canvas, const std::string& Text, vcl::TRect& Rect, int32_t TabWidth, bool RightAligned) {
    const std::vector<std::string> lines = SplitHtmlLines(Text);
    const int32_t height = int32_t(lines.size()) * Canvas->TextHeight("Wg");
    int32_t width = 0;
    // The font is not restored between lines: a style left open on one line widens the next, just
    // as it does when drawn.
    for (const std::string& line : lines)
        width = std::max(width, ItemHtWidth(Canvas, Rect, TabWidth, line));
    // Must come before Right is overwritten. With Left 0, Right 200 and a width of 52, Left
    // becomes 148 and Right then 52.
    if (RightAligned)
        Rect.Left += Rect.Right - width;
    Rect.Right = width;
    Rect.Bottom = height;
}
