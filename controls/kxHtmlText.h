// The small HTML subset of captions: <b>, <i>, <u> and their closings, <c:colour> and
// </c>, tabs and CR LF inside a line. Labels, group boxes, speed buttons and the message
// box draw their HTML captions with these routines.
#pragma once

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// True when the text holds a style tag or a colour closing (any case); a text whose
// only tags are colour openings does not count.
bool ContainsHtmlTags(const std::string& Text);

// Whether the text at Pos (1-based, at a "<") is one of the tags the renderer knows.
bool IsTag(const std::string& Text, int32_t Pos);
// "<" + Tag + ">" at Pos, case-insensitively; Cmp1 also moves Pos past it.
bool Cmp(const std::string& Text, int32_t Pos, const std::string& Tag);
bool Cmp1(const std::string& Text, int32_t& Pos, const std::string& Tag);
// "<" + Tag (no closing ">") at Pos, case-insensitively; CmpL1 also moves Pos past it.
bool CmpL(const std::string& Text, int32_t Pos, const std::string& Tag);
bool CmpL1(const std::string& Text, int32_t& Pos, const std::string& Tag);

// Draw mode 2 ends a run that passes the right edge in "...".
constexpr int32_t HtmlDrawEllipsis = 2;

// Draws (or with MeasureOnly only measures) one line in Rect. Width is the line's width
// plus 2, PlainText the text without tags. Styles and colour stay on the canvas font.
void ItemHtDrawEx(vcl::TCanvas* Canvas, const vcl::TRect& Rect, vcl::TColor DefaultColor, bool MeasureOnly,
                  int32_t& Width, std::string& PlainText, int32_t TabWidth, const std::string& Text, int32_t DrawMode);
void ItemHtDraw(vcl::TCanvas* Canvas, const vcl::TRect& Rect, vcl::TColor DefaultColor, int32_t TabWidth,
                const std::string& Text, int32_t DrawMode);
int32_t ItemHtWidth(vcl::TCanvas* Canvas, const vcl::TRect& Rect, int32_t TabWidth, const std::string& Text);

// Draws every line of the text: Alignment 0 left, 1 right, 2 centre; Layout 0 top,
// 1 centre, 2 bottom.
void DrawHtmText(vcl::TCanvas* Canvas, const std::string& Text, const vcl::TRect& Rect, int32_t DrawMode,
                 int32_t TabWidth, int32_t Alignment, int32_t Layout);

// Measures the text. Rect keeps its top and left (right-aligned, the left grows by the
// room its right leaves); its right becomes the width and its bottom the height, as
// extents rather than coordinates.
void CalcHtmText(vcl::TCanvas* Canvas, const std::string& Text, vcl::TRect& Rect, int32_t TabWidth, bool RightAligned);

// The lines of a caption: CR LF, LF or CR break; a break at the end starts no line.
std::vector<std::string> SplitHtmlLines(const std::string& Text);
