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

std::string fontKey(const LOGFONTA& font) {
    LOGFONTA copy = font;
    copy.lfFaceName[LF_FACESIZE - 1] = '\0';
    // The face name may carry garbage after its terminator.
    const size_t n = std::strlen(copy.lfFaceName);
    std::memset(copy.lfFaceName + n, 0, LF_FACESIZE - n);
    return std::string(reinterpret_cast<const char*>(&copy), sizeof(copy));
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

const QFontMetrics& metricsOf(const LOGFONTA& font) {
    static std::map<std::string, std::unique_ptr<QFontMetrics>> cache;
    const std::string key = fontKey(font);
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256)
            cache.clear();
        it = cache.emplace(key, std::make_unique<QFontMetrics>(QFontFromLogFont(font))).first;
    }
    return *it->second;
}

// Without a GUI application Qt has no fonts: an estimate from the height.
FixedAdvanceMeasurer estimateFor(const LOGFONTA& font) {
    const int px = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight > 0 ? font.lfHeight * 4 / 5 : kDefaultPixelSize;
    const int height = px + (px + 3) / 4;
    return FixedAdvanceMeasurer(std::max(1, px / 2), height, px);
}

const TextMeasurer* gDefaultMeasurer = nullptr;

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
    const int em = QFontFromLogFont(font).pixelSize();
    tm.tmInternalLeading = std::max(0, int(tm.tmHeight) - em);
    tm.tmExternalLeading = std::max(0, fm.leading());
    tm.tmAveCharWidth = fm.averageCharWidth();
    tm.tmMaxCharWidth = fm.maxWidth();
    tm.tmWeight = font.lfWeight <= 0 ? FW_NORMAL : font.lfWeight;
    tm.tmItalic = font.lfItalic;
    tm.tmUnderlined = font.lfUnderline;
    tm.tmStruckOut = font.lfStrikeOut;
    tm.tmPitchAndFamily = font.lfPitchAndFamily;
    tm.tmCharSet = font.lfCharSet;
    return tm;
}

int QtTextMeasurer::Width(const LOGFONTA& font, std::string_view text) const {
    if (text.empty())
        return 0;
    if (!qGuiApp)
        return estimateFor(font).Width(font, text);
    return metricsOf(font).horizontalAdvance(qstr(text));
}

TEXTMETRICA FixedAdvanceMeasurer::Metrics(const LOGFONTA& font) const {
    TEXTMETRICA tm;
    tm.tmHeight = FHeight;
    tm.tmAscent = FAscent;
    tm.tmDescent = FHeight - FAscent;
    tm.tmAveCharWidth = FAdvance;
    tm.tmMaxCharWidth = FAdvance;
    tm.tmWeight = font.lfWeight <= 0 ? FW_NORMAL : font.lfWeight;
    tm.tmItalic = font.lfItalic;
    tm.tmUnderlined = font.lfUnderline;
    tm.tmStruckOut = font.lfStrikeOut;
    tm.tmPitchAndFamily = font.lfPitchAndFamily;
    tm.tmCharSet = font.lfCharSet;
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
// about (pivotX, pivotY), with the characters of the given indices underlined.
void paintText(HDC dc, QPainter* p, int pivotX, int pivotY, int left, int top, std::string_view text,
               const std::vector<size_t>& underlined = {}, const int* dx = nullptr) {
    const LOGFONTA lf = fontOf(dc);
    const TextMeasurer& m = measurerOf(dc);
    const TEXTMETRICA tm = m.Metrics(lf);
    LOGFONTA upright = lf;
    upright.lfEscapement = upright.lfOrientation = 0;
    p->save();
    if (lf.lfEscapement != 0) {
        p->translate(pivotX, pivotY);
        p->rotate(-lf.lfEscapement / 10.0);
        p->translate(-pivotX, -pivotY);
    }
    int width = m.Width(lf, text);
    if (dx) {
        width = 0;
        for (size_t i = 0; i < text.size(); ++i)
            width += dx[i];
    }
    const QColor color = qcolor(dc->S.TextColor);
    if (dc->S.BkMode == OPAQUE)
        p->fillRect(QRect(left, top, width, tm.tmHeight), qcolor(dc->S.BkColor));
    p->setFont(QFontFromLogFont(upright));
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
    int width = m.Width(lf, text);
    if (dx) {
        width = 0;
        for (size_t i = 0; i < text.size(); ++i)
            width += dx[i];
    }
    const UINT h = dc->S.TextAlign & (TA_LEFT | TA_RIGHT | TA_CENTER);
    const UINT v = dc->S.TextAlign & (TA_TOP | TA_BOTTOM | TA_BASELINE);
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
        p->save();
        if (rect && (options & ETO_OPAQUE))
            p->fillRect(qrectOf(*rect), qcolor(dc->S.BkColor));
        if (rect && (options & ETO_CLIPPED))
            p->setClipRect(qrectOf(*rect), Qt::IntersectClip);
        paintText(dc, p, x, y, left, top, text, {}, dx);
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

LaidLine makeLine(const TextLayout& L, const ShownText& shown, size_t begin, size_t end) {
    LaidLine line;
    line.Text = shown.Chars.substr(begin, end - begin);
    for (size_t u : shown.Underlined)
        if (u >= begin && u < end)
            line.Underlined.push_back(u - begin);
    line.Width = L.width(line.Text);
    return line;
}

// Breaks one paragraph [begin, end) of the shown text into lines at spaces; a word
// longer than the line stands alone (or is cut between characters for edit controls).
void wrapParagraph(const TextLayout& L, const ShownText& shown, size_t begin, size_t end,
                   std::vector<LaidLine>& lines) {
    const std::string& s = shown.Chars;
    size_t pos = begin;
    do {
        size_t lineEnd = pos;
        size_t j = pos;
        size_t firstWordEnd = end;
        bool first = true;
        while (j < end) {
            size_t we = j;
            while (we < end && isBreakSpace(s[we]))
                ++we;
            while (we < end && !isBreakSpace(s[we]))
                ++we;
            if (first)
                firstWordEnd = we;
            if (L.width(std::string_view(s).substr(pos, we - pos)) > L.Available)
                break;
            lineEnd = we;
            j = we;
            first = false;
        }
        if (lineEnd == pos && pos < end) {
            if (L.Format & DT_EDITCONTROL) {
                // At least one character per line.
                lineEnd = largestFitting(pos + 1, firstWordEnd, [&](size_t k) {
                    return L.width(std::string_view(s).substr(pos, k - pos)) <= L.Available;
                });
            } else {
                lineEnd = firstWordEnd;
            }
        }
        lines.push_back(makeLine(L, shown, pos, lineEnd));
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
        paintText(dc, p, sx, y, sx, y, text, under);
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

    const ShownText shown = resolvePrefixes(text, flags);
    if (shown.Chars.empty()) {
        if (flags & DT_CALCRECT) {
            rect->Right = rect->Left;
            rect->Bottom = rect->Top;
        }
        return 0;
    }

    // Lines: hard breaks at CR LF, CR or LF (unless single-line), soft ones between words.
    std::vector<LaidLine> lines;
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
    const int lineHeight = int(tm.tmHeight) + ((flags & DT_EXTERNALLEADING) ? int(tm.tmExternalLeading) : 0);
    const bool ellipsis = flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
    if (ellipsis) {
        for (LaidLine& line : lines)
            applyEllipsis(L, line);
        // Edit controls end the last line that fits in height with "..." when more follows.
        const int fitting = std::max(1, (rect->Bottom - rect->Top) / std::max(1, lineHeight));
        if (!(flags & DT_CALCRECT) && wrap && (flags & DT_EDITCONTROL) && (flags & DT_END_ELLIPSIS) &&
            int(lines.size()) > fitting) {
            lines.resize(size_t(fitting));
            LaidLine& last = lines.back();
            last.Width = L.Available + 1; // force the ellipsis
            endEllipsis(L, last);
        }
    }

    int maxWidth = 0;
    for (const LaidLine& line : lines)
        maxWidth = std::max(maxWidth, line.Width);
    const int total = lineHeight * int(lines.size());
    int top = rect->Top;
    if (single && (flags & DT_VCENTER))
        top = rect->Top + (rect->Bottom - rect->Top - lineHeight) / 2;
    else if (single && (flags & DT_BOTTOM))
        top = rect->Bottom - lineHeight;

    if (flags & DT_CALCRECT) {
        rect->Right = rect->Left + leftMargin + maxWidth + rightMargin;
        rect->Bottom = rect->Top + total;
        return total;
    }

    QPainter* p = painterOf(dc);
    if (p) {
        p->save();
        if (!(flags & DT_NOCLIP))
            p->setClipRect(qrectOf(*rect), Qt::IntersectClip);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const LaidLine& line = lines[i];
        int x = rect->Left + leftMargin;
        if (flags & DT_CENTER)
            x = rect->Left + leftMargin + (L.Available - line.Width) / 2;
        else if (flags & DT_RIGHT)
            x = rect->Right - rightMargin - line.Width;
        const int y = top + int(i) * lineHeight;
        if (dc->Recorder) {
            GdiCall* c = record(dc, "DrawTextLine");
            c->Points = {POINT{x, y}};
            c->Rect = RECT{x, y, x + line.Width, y + lineHeight};
            c->Text = line.Text;
            c->Flags = flags;
        }
        if (p)
            paintLine(dc, p, L, x, y, line, flags & DT_PREFIXONLY);
    }
    if (p)
        p->restore();
    if (single && (flags & (DT_VCENTER | DT_BOTTOM)))
        return top + lineHeight - rect->Top;
    return total;
}

int DrawTextA(HDC dc, std::string_view text, int count, RECT* rect, UINT format) {
    return DrawTextExA(dc, text, count, rect, format, nullptr);
}

} // namespace win
