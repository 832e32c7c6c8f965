// Fonts and text: measuring, ExtTextOut and DrawText.
#include "platform/win/GdiDC.h"

#include "platform/win/CodePage.h"
#include "platform/win/SysInfo.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace win {

// ---- Fonts and text measuring -------------------------------------------------------

namespace {

// The font with its face name cleared after the terminator (it may carry garbage there).
LOGFONTA normalized(const LOGFONTA& font) {
    LOGFONTA copy = font;
    copy.lfFaceName[LF_FACESIZE - 1] = '\0';
    const size_t n = std::strlen(copy.lfFaceName);
    std::memset(copy.lfFaceName + n, 0, LF_FACESIZE - n);
    return copy;
}

std::string fontKey(const LOGFONTA& normalizedFont) {
    return std::string(reinterpret_cast<const char*>(&normalizedFont), sizeof(normalizedFont));
}

// The pixel size of a font whose cell (ascent + descent) is `cell` pixels high.
int pixelSizeForCell(QFont font, int cell) {
    font.setPixelSize(100);
    const QFontMetrics fm(font);
    const int h = fm.ascent() + fm.descent();
    if (h <= 0)
        return cell;
    return std::max(1, int(std::lround(cell * 100.0 / h)));
}

constexpr int kDefaultPixelSize = 13;

// A logical font as Qt has it: the font and its metrics, made once.
struct QtFont {
    explicit QtFont(const QFont& font) : Font(font), Metrics(font) { Advances.fill(-1); }
    QFont Font;
    QFontMetrics Metrics;
    // The advances of the Windows-1252 characters as they are asked for.
    mutable std::array<int, 256> Advances;
};

const QtFont& qtFontOf(const LOGFONTA& font) {
    static std::map<std::string, std::unique_ptr<QtFont>> cache;
    // Text is mostly drawn in the font of the call before.
    static LOGFONTA lastFont;
    static const QtFont* last = nullptr;
    const LOGFONTA n = normalized(font);
    if (last && std::memcmp(&n, &lastFont, sizeof n) == 0)
        return *last;
    const std::string key = fontKey(n);
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256)
            cache.clear();
        it = cache.emplace(key, std::make_unique<QtFont>(QFontFromLogFont(font))).first;
    }
    lastFont = n;
    last = it->second.get();
    return *last;
}

const QFontMetrics& metricsOf(const LOGFONTA& font) {
    return qtFontOf(font).Metrics;
}

// Without a GUI application Qt has no fonts: an estimate from the height.
FixedAdvanceMeasurer estimateFor(const LOGFONTA& font) {
    const int px = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight > 0 ? font.lfHeight * 4 / 5 : kDefaultPixelSize;
    const int height = px + (px + 3) / 4;
    return FixedAdvanceMeasurer(std::max(1, px / 2), height, px);
}

const TextMeasurer* gDefaultMeasurer = nullptr;

// What the metrics take over from the font itself, whoever measures.
void takeFontFacts(const LOGFONTA& font, TEXTMETRICA& tm) {
    tm.tmWeight = font.lfWeight <= 0 ? FW_NORMAL : font.lfWeight;
    tm.tmItalic = font.lfItalic;
    tm.tmUnderlined = font.lfUnderline;
    tm.tmStruckOut = font.lfStrikeOut;
    tm.tmPitchAndFamily = font.lfPitchAndFamily;
    tm.tmCharSet = font.lfCharSet;
}

} // namespace

QFont QFontFromLogFont(const LOGFONTA& font) {
    QFont f;
    char face[LF_FACESIZE];
    std::memcpy(face, font.lfFaceName, LF_FACESIZE);
    face[LF_FACESIZE - 1] = '\0';
    if (face[0])
        f.setFamily(qstr(face));
    if (font.lfPitchAndFamily & FIXED_PITCH) {
        f.setFixedPitch(true);
        f.setStyleHint(QFont::Monospace);
    }
    f.setWeight(font.lfWeight <= 0 ? QFont::Normal : QFont::Weight(std::clamp(int(font.lfWeight), 1, 1000)));
    f.setItalic(font.lfItalic != 0);
    f.setUnderline(font.lfUnderline != 0);
    f.setStrikeOut(font.lfStrikeOut != 0);
    f.setKerning(false);
    if (font.lfQuality == NONANTIALIASED_QUALITY)
        f.setStyleStrategy(QFont::NoAntialias);
    if (font.lfHeight < 0)
        f.setPixelSize(int(-font.lfHeight));
    else if (font.lfHeight > 0)
        f.setPixelSize(pixelSizeForCell(f, int(font.lfHeight)));
    else
        f.setPixelSize(kDefaultPixelSize);
    return f;
}

TEXTMETRICA QtTextMeasurer::Metrics(const LOGFONTA& font) const {
    if (!qGuiApp)
        return estimateFor(font).Metrics(font);
    const QFontMetrics& fm = metricsOf(font);
    TEXTMETRICA tm;
    tm.tmAscent = fm.ascent();
    tm.tmDescent = fm.descent();
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    const int em = qtFontOf(font).Font.pixelSize();
    tm.tmInternalLeading = std::max(0, int(tm.tmHeight) - em);
    tm.tmExternalLeading = std::max(0, fm.leading());
    tm.tmAveCharWidth = fm.averageCharWidth();
    tm.tmMaxCharWidth = fm.maxWidth();
    takeFontFacts(font, tm);
    return tm;
}

int QtTextMeasurer::Width(const LOGFONTA& font, std::string_view text) const {
    if (text.empty())
        return 0;
    if (!qGuiApp)
        return estimateFor(font).Width(font, text);
    return metricsOf(font).horizontalAdvance(qstr(text));
}

int QtTextMeasurer::CharWidth(const LOGFONTA& font, char c) const {
    if (!qGuiApp)
        return estimateFor(font).CharWidth(font, c);
    const QtFont& f = qtFontOf(font);
    int& advance = f.Advances[static_cast<unsigned char>(c)];
    if (advance < 0)
        advance = f.Metrics.horizontalAdvance(QChar(Cp1252ToUnicode(static_cast<unsigned char>(c))));
    return advance;
}

TEXTMETRICA FixedAdvanceMeasurer::Metrics(const LOGFONTA& font) const {
    TEXTMETRICA tm;
    tm.tmHeight = FHeight;
    tm.tmAscent = FAscent;
    tm.tmDescent = FHeight - FAscent;
    tm.tmAveCharWidth = FAdvance;
    tm.tmMaxCharWidth = FAdvance;
    takeFontFacts(font, tm);
    return tm;
}

int FixedAdvanceMeasurer::Width(const LOGFONTA&, std::string_view text) const {
    return FAdvance * int(text.size());
}

void SetDefaultTextMeasurer(const TextMeasurer* measurer) {
    gDefaultMeasurer = measurer;
}

const TextMeasurer& DefaultTextMeasurer() {
    static const QtTextMeasurer qt;
    return gDefaultMeasurer ? *gDefaultMeasurer : qt;
}

std::vector<GdiCall> GdiRecorder::Named(std::string_view name) const {
    std::vector<GdiCall> out;
    for (const GdiCall& c : Calls)
        if (c.Name == name)
            out.push_back(c);
    return out;
}

// ---- Text ---------------------------------------------------------------------------

namespace {

LOGFONTA fontOf(HDC dc) {
    return dc->S.Font ? dc->S.Font->Log : LOGFONTA{};
}

// Draws one line of text with its top-left corner at (left, top) in the DC's text
// colour (and on its background colour when opaque), turned by the font's escapement
// about (pivotX, pivotY), with the characters of the given indices underlined. The width
// is measured only for an opaque background, when the caller does not know it.
void paintText(HDC dc, QPainter* p, int pivotX, int pivotY, int left, int top, std::string_view text,
               const std::vector<size_t>& underlined = {}, const int* dx = nullptr, int knownWidth = -1) {
    const LOGFONTA lf = fontOf(dc);
    const TextMeasurer& m = measurerOf(dc);
    const TEXTMETRICA tm = m.Metrics(lf);
    LOGFONTA upright = lf;
    upright.lfEscapement = upright.lfOrientation = 0;
    const bool turned = lf.lfEscapement != 0;
    if (turned) {
        p->save();
        p->translate(pivotX, pivotY);
        p->rotate(-lf.lfEscapement / 10.0);
        p->translate(-pivotX, -pivotY);
    }
    const QColor color = qcolor(dc->S.TextColor);
    if (dc->S.BkMode == OPAQUE) {
        int width = knownWidth;
        if (dx) {
            width = 0;
            for (size_t i = 0; i < text.size(); ++i)
                width += dx[i];
        } else if (width < 0) {
            width = m.Width(lf, text);
        }
        p->fillRect(QRect(left, top, width, tm.tmHeight), qcolor(dc->S.BkColor));
    }
    p->setFont(qGuiApp ? qtFontOf(upright).Font : QFontFromLogFont(upright));
    p->setPen(color);
    const int baseline = top + tm.tmAscent;
    if (dx) {
        int cx = left;
        for (size_t i = 0; i < text.size(); ++i) {
            p->drawText(QPointF(cx, baseline), qstr(text.substr(i, 1)));
            cx += dx[i];
        }
    } else {
        p->drawText(QPointF(left, baseline), qstr(text));
    }
    for (size_t i : underlined) {
        if (i >= text.size())
            continue;
        const int ux = left + m.Width(lf, text.substr(0, i));
        const int uw = m.Width(lf, text.substr(i, 1));
        p->fillRect(QRect(ux, baseline + 1, std::max(uw, 1), 1), color);
    }
    if (turned)
        p->restore();
}

} // namespace

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, std::string_view text, const int* dx) {
    if (!dc)
        return FALSE;
    const bool updateCp = dc->S.TextAlign & TA_UPDATECP;
    if (updateCp) {
        x = dc->S.Pos.X;
        y = dc->S.Pos.Y;
    }
    if (GdiCall* c = record(dc, "ExtTextOut")) {
        c->Points = {POINT{x, y}};
        if (rect)
            c->Rect = *rect;
        c->Text = std::string(text);
        c->Flags = options;
    }
    const LOGFONTA lf = fontOf(dc);
    const TextMeasurer& m = measurerOf(dc);
    const TEXTMETRICA tm = m.Metrics(lf);
    const UINT h = dc->S.TextAlign & (TA_LEFT | TA_RIGHT | TA_CENTER);
    const UINT v = dc->S.TextAlign & (TA_TOP | TA_BOTTOM | TA_BASELINE);
    // Measuring lays the text out as drawing does: only when the width is needed.
    int width = -1;
    if (dx) {
        width = 0;
        for (size_t i = 0; i < text.size(); ++i)
            width += dx[i];
    } else if (h != TA_LEFT || updateCp || dc->S.BkMode == OPAQUE) {
        width = m.Width(lf, text);
    }
    int left = x, top = y;
    if (h == TA_RIGHT)
        left = x - width;
    else if (h == TA_CENTER)
        left = x - width / 2;
    if (v == TA_BOTTOM)
        top = y - tm.tmHeight;
    else if (v == TA_BASELINE)
        top = y - tm.tmAscent;
    if (QPainter* p = painterOf(dc)) {
        if (rect && (options & ETO_OPAQUE))
            p->fillRect(qrectOf(*rect), qcolor(dc->S.BkColor));
        const bool clipped = rect && (options & ETO_CLIPPED);
        if (clipped) {
            p->save();
            p->setClipRect(qrectOf(*rect), Qt::IntersectClip);
        }
        paintText(dc, p, x, y, left, top, text, {}, dx, width);
        if (clipped)
            p->restore();
    }
    if (updateCp)
        dc->S.Pos.X += h == TA_RIGHT ? -width : width;
    return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, std::string_view text) {
    return ExtTextOutA(dc, x, y, 0, nullptr, text, nullptr);
}

BOOL GetTextExtentPoint32A(HDC dc, std::string_view text, SIZE* size) {
    if (!dc || !size)
        return FALSE;
    const LOGFONTA lf = fontOf(dc);
    const TextMeasurer& m = measurerOf(dc);
    size->cx = m.Width(lf, text);
    size->cy = m.Metrics(lf).tmHeight;
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
    if (!dc || !metrics)
        return FALSE;
    *metrics = measurerOf(dc).Metrics(fontOf(dc));
    return TRUE;
}

int GetTextFaceA(HDC dc, int count, char* faceName) {
    if (!dc)
        return 0;
    const LOGFONTA lf = fontOf(dc);
    const int n = int(strnlen(lf.lfFaceName, LF_FACESIZE));
    if (!faceName)
        return n + 1;
    if (count <= 0)
        return 0;
    const int k = std::min(n, count - 1);
    std::memcpy(faceName, lf.lfFaceName, size_t(k));
    faceName[k] = '\0';
    return k;
}

// ---- DrawText -----------------------------------------------------------------------

namespace {

// The text as shown: prefixes resolved, with the indices of the underlined characters.
struct ShownText {
    std::string Chars;
    std::vector<size_t> Underlined;
};

ShownText resolvePrefixes(std::string_view text, UINT format) {
    ShownText out;
    if (format & DT_NOPREFIX) {
        out.Chars = std::string(text);
        return out;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.Chars += text[i];
            continue;
        }
        if (i + 1 == text.size())
            break; // a lone "&" at the end shows nothing
        ++i;
        if (text[i] != '&' && !(format & DT_HIDEPREFIX))
            out.Underlined.push_back(out.Chars.size());
        out.Chars += text[i];
    }
    return out;
}

// One line of the layout: a stretch of the shown text, possibly shortened by an ellipsis.
struct LaidLine {
    std::string Text;
    std::vector<size_t> Underlined;
    int Width = 0;
};

struct TextLayout {
    const TextMeasurer& M;
    LOGFONTA Font;
    UINT Format;
    int TabWidth; // pixels, 0 without tab expansion
    int Available;
    // Lines are measured unless nothing asks for their widths (-1 then).
    bool Widths = true;

    int width(std::string_view s) const {
        if (TabWidth <= 0 || s.find('\t') == std::string_view::npos)
            return M.Width(Font, s);
        int x = 0;
        size_t start = 0;
        for (;;) {
            const size_t tab = s.find('\t', start);
            x += M.Width(Font, s.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
            if (tab == std::string_view::npos)
                return x;
            x = (x / TabWidth + 1) * TabWidth;
            start = tab + 1;
        }
    }
};

bool isBreakSpace(char c) {
    return c == ' ' || c == '\t';
}

// The largest n in [lo, hi] for which fits(n) holds, given that fits is true up to some n
// and false after it (lo when none beyond it fits). Widths grow with the text, so the
// cuts below search instead of measuring every length.
template <class Fits> size_t largestFitting(size_t lo, size_t hi, Fits fits) {
    while (lo < hi) {
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

LaidLine makeLine(const TextLayout& L, const ShownText& shown, size_t begin, size_t end, int knownWidth = -1) {
    LaidLine line;
    line.Text = shown.Chars.substr(begin, end - begin);
    for (size_t u : shown.Underlined)
        if (u >= begin && u < end)
            line.Underlined.push_back(u - begin);
    line.Width = knownWidth >= 0 ? knownWidth : L.Widths ? L.width(line.Text) : -1;
    return line;
}

// The end of the word after position j (its leading spaces included).
size_t wordEnd(const std::string& s, size_t j, size_t end) {
    while (j < end && isBreakSpace(s[j]))
        ++j;
    while (j < end && !isBreakSpace(s[j]))
        ++j;
    return j;
}

// The end of the words from pos that fit in the line (pos when not even the first does),
// with the width of the line up to there. The characters' advances summed propose the
// break, which the lines' own widths confirm (measuring a line lays it out: measuring it
// word by word would be quadratic).
size_t fittingWords(const TextLayout& L, const std::string& s, size_t pos, size_t end, int& width) {
    std::vector<size_t> ends;
    int sum = 0;
    size_t j = pos;
    while (j < end) {
        const size_t we = wordEnd(s, j, end);
        for (size_t k = j; k < we; ++k)
            sum += L.M.CharWidth(L.Font, s[k]);
        if (sum > L.Available)
            break;
        ends.push_back(we);
        j = we;
    }
    auto lineWidth = [&](size_t e) { return L.width(std::string_view(s).substr(pos, e - pos)); };
    width = 0;
    // Back while the proposed line is too wide, on while the next word still fits.
    while (!ends.empty() && (width = lineWidth(ends.back())) > L.Available)
        ends.pop_back();
    if (ends.empty())
        width = 0;
    size_t lineEnd = ends.empty() ? pos : ends.back();
    while (lineEnd < end) {
        const size_t next = wordEnd(s, lineEnd, end);
        const int w = lineWidth(next);
        if (w > L.Available)
            break;
        lineEnd = next;
        width = w;
    }
    return lineEnd;
}

// Breaks one paragraph [begin, end) of the shown text into lines at spaces; a word
// longer than the line stands alone (or is cut between characters for edit controls).
void wrapParagraph(const TextLayout& L, const ShownText& shown, size_t begin, size_t end,
                   std::vector<LaidLine>& lines) {
    const std::string& s = shown.Chars;
    // Tab stops depend on where a word starts: such paragraphs are measured line by line.
    const bool tabbed = L.TabWidth > 0 && std::string_view(s).substr(begin, end - begin).find('\t') != std::string_view::npos;
    size_t pos = begin;
    do {
        size_t lineEnd = pos;
        int width = -1;
        const size_t firstWordEnd = wordEnd(s, pos, end);
        if (!tabbed) {
            lineEnd = fittingWords(L, s, pos, end, width);
        } else {
            for (size_t j = pos; j < end;) {
                const size_t we = wordEnd(s, j, end);
                if (L.width(std::string_view(s).substr(pos, we - pos)) > L.Available)
                    break;
                lineEnd = j = we;
            }
        }
        if (lineEnd == pos && pos < end) {
            width = -1;
            if (L.Format & DT_EDITCONTROL) {
                // At least one character per line.
                lineEnd = largestFitting(pos + 1, firstWordEnd, [&](size_t k) {
                    return L.width(std::string_view(s).substr(pos, k - pos)) <= L.Available;
                });
            } else {
                lineEnd = firstWordEnd;
            }
        }
        lines.push_back(makeLine(L, shown, pos, lineEnd, width));
        pos = lineEnd;
        while (pos < end && isBreakSpace(s[pos]))
            ++pos;
    } while (pos < end);
}

// The line shortened from its end so that it and "..." fit.
void endEllipsis(const TextLayout& L, LaidLine& line) {
    const std::string dots = "...";
    const size_t k = largestFitting(
        0, line.Text.size(), [&](size_t n) { return n == 0 || L.width(line.Text.substr(0, n) + dots) <= L.Available; });
    line.Text = line.Text.substr(0, k) + dots;
    std::erase_if(line.Underlined, [k](size_t u) { return u >= k; });
    line.Width = L.width(line.Text);
}

// The middle replaced by "...", keeping as much as possible of the part after the last
// backslash.
void pathEllipsis(const TextLayout& L, LaidLine& line) {
    const std::string dots = "...";
    const size_t slash = line.Text.rfind('\\');
    if (slash == std::string::npos || slash == 0) {
        endEllipsis(L, line);
        return;
    }
    const std::string head = line.Text.substr(0, slash);
    const std::string tail = line.Text.substr(slash);
    // First as much of the head as fits before "..." and the whole tail; when not even
    // the tail fits, as much of the tail's end as fits.
    const size_t keep = largestFitting(
        0, head.size(), [&](size_t n) { return n == 0 || L.width(head.substr(0, n) + dots + tail) <= L.Available; });
    std::string shownHead = head.substr(0, keep);
    std::string shownTail = tail;
    if (keep == 0 && L.width(dots + tail) > L.Available) {
        const size_t cut = tail.size() - largestFitting(1, tail.size(), [&](size_t n) {
                               return n == 1 || L.width(dots + tail.substr(tail.size() - n)) <= L.Available;
                           });
        shownTail = tail.substr(cut);
    }
    line.Text = shownHead + dots + shownTail;
    line.Underlined.clear();
    line.Width = L.width(line.Text);
}

void applyEllipsis(const TextLayout& L, LaidLine& line) {
    if (line.Width <= L.Available)
        return;
    if (L.Format & DT_PATH_ELLIPSIS)
        pathEllipsis(L, line);
    else if (L.Format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
        endEllipsis(L, line);
}

// Draws one laid-out line with its top-left corner at (x, y), tabs at their stops.
void paintLine(HDC dc, QPainter* p, const TextLayout& L, int x, int y, const LaidLine& line, bool prefixOnly) {
    const TEXTMETRICA tm = L.M.Metrics(L.Font);
    auto segment = [&](int sx, size_t from, size_t to) {
        std::vector<size_t> under;
        for (size_t u : line.Underlined)
            if (u >= from && u < to)
                under.push_back(u - from);
        const std::string_view text = std::string_view(line.Text).substr(from, to - from);
        if (prefixOnly) {
            for (size_t u : under) {
                const int ux = sx + L.M.Width(L.Font, text.substr(0, u));
                p->fillRect(QRect(ux, y + tm.tmAscent + 1, std::max(1, L.M.Width(L.Font, text.substr(u, 1))), 1),
                            qcolor(dc->S.TextColor));
            }
            return;
        }
        paintText(dc, p, sx, y, sx, y, text, under, nullptr, from == 0 && to == line.Text.size() ? line.Width : -1);
    };
    if (L.TabWidth <= 0) {
        segment(x, 0, line.Text.size());
        return;
    }
    int cx = 0;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.Text.find('\t', start);
        const size_t stop = tab == std::string::npos ? line.Text.size() : tab;
        segment(x + cx, start, stop);
        cx += L.M.Width(L.Font, std::string_view(line.Text).substr(start, stop - start));
        if (tab == std::string::npos)
            break;
        cx = (cx / L.TabWidth + 1) * L.TabWidth;
        start = tab + 1;
    }
}

// The lines of a text laid out by DrawText's rules in a rectangle, and their size.
struct TextLines {
    std::vector<LaidLine> Lines;
    int LineHeight = 0;
    int MaxWidth = 0;
    int Total = 0;
    int Top = 0; // of the first line
};

// Lays the shown text out without painting: hard breaks at CR LF, CR or LF (unless
// single-line), soft ones between words, the ellipses and the first line's top.
TextLines layOutLines(const TextLayout& L, const ShownText& shown, const RECT& rect, const TEXTMETRICA& tm) {
    TextLines laid;
    std::vector<LaidLine>& lines = laid.Lines;
    const UINT flags = L.Format;
    const bool single = flags & DT_SINGLELINE;
    const bool wrap = !single && (flags & DT_WORDBREAK);
    if (single) {
        lines.push_back(makeLine(L, shown, 0, shown.Chars.size()));
    } else {
        size_t begin = 0;
        const std::string& s = shown.Chars;
        for (size_t i = 0; i <= s.size(); ++i) {
            if (i < s.size() && s[i] != '\r' && s[i] != '\n')
                continue;
            if (wrap && i > begin)
                wrapParagraph(L, shown, begin, i, lines);
            else
                lines.push_back(makeLine(L, shown, begin, i));
            if (i < s.size() && s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            begin = i + 1;
        }
    }
    laid.LineHeight = int(tm.tmHeight) + ((flags & DT_EXTERNALLEADING) ? int(tm.tmExternalLeading) : 0);
    const bool ellipsis = flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
    if (ellipsis) {
        for (LaidLine& line : lines)
            applyEllipsis(L, line);
        // Edit controls end the last line that fits in height with "..." when more follows.
        const int fitting = std::max(1, (rect.Bottom - rect.Top) / std::max(1, laid.LineHeight));
        if (!(flags & DT_CALCRECT) && wrap && (flags & DT_EDITCONTROL) && (flags & DT_END_ELLIPSIS) &&
            int(lines.size()) > fitting) {
            lines.resize(size_t(fitting));
            LaidLine& last = lines.back();
            last.Width = L.Available + 1; // force the ellipsis
            endEllipsis(L, last);
        }
    }

    for (const LaidLine& line : lines)
        laid.MaxWidth = std::max(laid.MaxWidth, line.Width);
    laid.Total = laid.LineHeight * int(lines.size());
    laid.Top = rect.Top;
    if (single && (flags & DT_VCENTER))
        laid.Top = rect.Top + (rect.Bottom - rect.Top - laid.LineHeight) / 2;
    else if (single && (flags & DT_BOTTOM))
        laid.Top = rect.Bottom - laid.LineHeight;

    return laid;
}

// Paints the laid-out lines in the rectangle (and records them for a recording DC).
void paintLines(HDC dc, const TextLayout& L, const TextLines& laid, const RECT* rect, int leftMargin, int rightMargin) {
    const UINT flags = L.Format;
    auto lineLeft = [&](const LaidLine& line) {
        if (flags & DT_CENTER)
            return rect->Left + leftMargin + (L.Available - line.Width) / 2;
        if (flags & DT_RIGHT)
            return rect->Right - rightMargin - line.Width;
        return rect->Left + leftMargin;
    };
    // The clip costs more than the text; text well inside the rectangle does without it
    // (two pixels for the overhang of slanted glyphs).
    bool clip = !(flags & DT_NOCLIP) && (laid.Top < rect->Top || laid.Top + laid.Total > rect->Bottom);
    for (size_t i = 0; !clip && !(flags & DT_NOCLIP) && i < laid.Lines.size(); ++i) {
        const int x = lineLeft(laid.Lines[i]);
        clip = laid.Lines[i].Width < 0 || x - 2 < rect->Left || x + laid.Lines[i].Width + 2 > rect->Right;
    }
    QPainter* p = painterOf(dc);
    if (p && clip) {
        p->save();
        p->setClipRect(qrectOf(*rect), Qt::IntersectClip);
    }
    for (size_t i = 0; i < laid.Lines.size(); ++i) {
        const LaidLine& line = laid.Lines[i];
        const int x = lineLeft(line);
        const int y = laid.Top + int(i) * laid.LineHeight;
        if (dc->Recorder) {
            GdiCall* c = record(dc, "DrawTextLine");
            c->Points = {POINT{x, y}};
            c->Rect = RECT{x, y, x + line.Width, y + laid.LineHeight};
            c->Text = line.Text;
            c->Flags = flags;
        }
        if (p)
            paintLine(dc, p, L, x, y, line, flags & DT_PREFIXONLY);
    }
    if (p && clip)
        p->restore();
}

} // namespace

int DrawTextExA(HDC dc, std::string_view text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params) {
    if (!dc || !rect)
        return 0;
    if (count >= 0 && size_t(count) < text.size())
        text = text.substr(0, size_t(count));
    if (GdiCall* c = record(dc, "DrawText")) {
        c->Rect = *rect;
        c->Text = std::string(text);
        c->Flags = format;
    }
    const int leftMargin = params ? params->iLeftMargin : 0;
    const int rightMargin = params ? params->iRightMargin : 0;
    if (params)
        params->uiLengthDrawn = UINT(text.size());
    const TextMeasurer& m = measurerOf(dc);
    const LOGFONTA lf = fontOf(dc);
    const TEXTMETRICA tm = m.Metrics(lf);
    int tabChars = 8;
    if (params && params->iTabLength > 0)
        tabChars = params->iTabLength;
    else if (format & DT_TABSTOP)
        tabChars = int((format >> 8) & 0xFF);
    const UINT flags = (format & DT_TABSTOP) ? format & ~UINT(0xFF00) : format;
    const int tabWidth = (flags & DT_EXPANDTABS) ? std::max(1, tabChars) * std::max(1, int(tm.tmAveCharWidth)) : 0;
    TextLayout L{m, lf, flags, tabWidth, rect->Right - rect->Left - leftMargin - rightMargin};

    // Left-aligned lines that are neither broken nor shortened are drawn unmeasured
    // (measuring lays the text out as drawing does).
    L.Widths = (flags & (DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_RIGHT | DT_END_ELLIPSIS | DT_PATH_ELLIPSIS |
                         DT_WORD_ELLIPSIS)) ||
               dc->Recorder;
    const ShownText shown = resolvePrefixes(text, flags);
    if (shown.Chars.empty()) {
        if (flags & DT_CALCRECT) {
            rect->Right = rect->Left;
            rect->Bottom = rect->Top;
        }
        return 0;
    }

    const TextLines laid = layOutLines(L, shown, *rect, tm);
    const bool single = flags & DT_SINGLELINE;
    if (flags & DT_CALCRECT) {
        rect->Right = rect->Left + leftMargin + laid.MaxWidth + rightMargin;
        rect->Bottom = rect->Top + laid.Total;
        return laid.Total;
    }

    paintLines(dc, L, laid, rect, leftMargin, rightMargin);
    if (single && (flags & (DT_VCENTER | DT_BOTTOM)))
        return laid.Top + laid.LineHeight - rect->Top;
    return laid.Total;
}

int DrawTextA(HDC dc, std::string_view text, int count, RECT* rect, UINT format) {
    return DrawTextExA(dc, text, count, rect, format, nullptr);
}

} // namespace win
