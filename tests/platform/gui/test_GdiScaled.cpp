// Drawing on a scaled device (a desktop at 200 %): every logical pixel the GDI calls
// paint at scale 1 must cover its whole block of device pixels at scale 2, lines solid
// and outlines closed against their fill.
#include "platform/win/Gdi.h"
#include "platform/win/SysInfo.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace win;

namespace {

// Side of the square test image in logical pixels: 40 by 40 at scale 1, 80 by 80 at scale 2. The
// figures below stay inside 0..40.
constexpr int kSize = 40;

// Draw runs once for each scale on a fresh DC, so it has to issue the same logical calls both
// times and carry no state from one run to the next.
struct ScaledCase {
    std::string Name;
    std::function<void(HDC)> Draw;
};

// The old pen goes back into the DC before DeleteObject, because GDI does not free a pen that is
// still selected. Calls nest with withBrush: the inner helper restores its object before the outer
// one does.
void withPen(HDC dc, int style, COLORREF color, const std::function<void()>& draw) {
    HPEN pen = CreatePen(style, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    draw();
    SelectObject(dc, old);
    DeleteObject(pen);
}

void withBrush(HDC dc, COLORREF color, const std::function<void()>& draw) {
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ old = SelectObject(dc, brush);
    draw();
    SelectObject(dc, old);
    DeleteObject(brush);
}

// The drawing at the given scale, painted through a painter DC as a widget's paint is.
QImage render(const ScaledCase& c, int scale) {
    QImage image(kSize * scale, kSize * scale, QImage::Format_RGB32);
    // The ratio has to be set before the painter is opened on the image. With it, Draw uses the
    // same logical coordinates at both scales: logical 39 lands on device pixels 78 and 79 at
    // scale 2.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    HDC dc = CreatePainterDC(&painter);
    c.Draw(dc);
    // The DC draws through the painter, so it goes first. The painter then ends before the image
    // it paints on is returned.
    DeleteDC(dc);
    painter.end();
    return image;
}

class ScaledDrawing : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(ScaledDrawing, EachLogicalPixelFillsItsDevicePixels) {
    const QImage logical = render(GetParam(), 1);
    const QImage scaled = render(GetParam(), 2);
    // Guards against an empty comparison: if a call drew nothing at either scale, two white images
    // would agree and the test would pass.
    int painted = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            painted += logical.pixel(x, y) != qRgb(255, 255, 255);
    ASSERT_GT(painted, 0);
    int wrong = 0;
    // Integer division maps each 2 by 2 block to one logical pixel: device (6, 8), (7, 8), (6, 9)
    // and (7, 9) are all compared with logical (3, 4). Both loops stop at five mismatches to keep
    // the output short.
    for (int y = 0; y < kSize * 2 && wrong < 5; ++y)
        for (int x = 0; x < kSize * 2 && wrong < 5; ++x)
            if (scaled.pixel(x, y) != logical.pixel(x / 2, y / 2)) {
                ++wrong;
                ADD_FAILURE() << "device pixel (" << x << ", " << y << ") is " << std::hex << scaled.pixel(x, y)
                              << ", its logical pixel " << logical.pixel(x / 2, y / 2);
            }
}

const ScaledCase kScaledCases[] = {
    {"Rectangle",
     [](HDC dc) {
         // GDI leaves out the right and bottom edge, so the outline runs through columns 3 to 29
         // and rows 4 to 24.
         withPen(dc, PS_SOLID, RGB(0, 0, 0), [&] { withBrush(dc, RGB(0, 128, 0), [&] { Rectangle(dc, 3, 4, 30, 25); }); });
     }},
    {"Ellipse",
     [](HDC dc) {
         withPen(dc, PS_SOLID, RGB(0, 0, 255), [&] { withBrush(dc, RGB(255, 255, 0), [&] { Ellipse(dc, 2, 2, 37, 30); }); });
     }},
    {"RoundRect",
     [](HDC dc) {
         withPen(dc, PS_SOLID, RGB(128, 0, 0), [&] {
             withBrush(dc, RGB(192, 192, 192), [&] { RoundRect(dc, 1, 5, 38, 35, 10, 8); });
         });
     }},
    {"Polygon",
     [](HDC dc) {
         const POINT points[] = {{5, 35}, {20, 3}, {36, 30}};
         withPen(dc, PS_SOLID, RGB(0, 0, 0), [&] { withBrush(dc, RGB(0, 255, 255), [&] { Polygon(dc, points, 3); }); });
     }},
    {"DiagonalAndStraightLines",
     [](HDC dc) {
         withPen(dc, PS_SOLID, RGB(0, 0, 0), [&] {
             // Each LineTo starts where the last one ended and leaves out its own end point, so a
             // corner such as (38, 20) is painted by the segment that follows it.
             MoveToEx(dc, 1, 1, nullptr);
             LineTo(dc, 38, 20);
             LineTo(dc, 38, 38);
             LineTo(dc, 2, 38);
             LineTo(dc, 20, 5);
         });
     }},
    {"DottedLineOnItsBackground",
     [](HDC dc) {
         // A styled pen fills its gaps with the background colour while the background mode is
         // OPAQUE, the default of a new DC. Gaps and dots must both scale.
         SetBkColor(dc, RGB(255, 0, 0));
         withPen(dc, PS_DOT, RGB(0, 0, 255), [&] {
             MoveToEx(dc, 0, 10, nullptr);
             LineTo(dc, 40, 10);
             MoveToEx(dc, 10, 0, nullptr);
             LineTo(dc, 10, 40);
         });
     }},
    {"SunkenEdgeWithMiddle",
     [](HDC dc) {
         RECT r{2, 3, 36, 33};
         DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
     }},
    {"RaisedEdge",
     [](HDC dc) {
         RECT r{0, 0, 40, 40};
         DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
     }},
    {"Frame",
     [](HDC dc) {
         RECT r{4, 4, 35, 20};
         HBRUSH brush = CreateSolidBrush(RGB(0, 0, 128));
         // FrameRect takes the brush as an argument and nothing selects it into the DC, so it can
         // be deleted without restoring an old one.
         FrameRect(dc, &r, brush);
         DeleteObject(brush);
     }},
    {"FocusRectangle",
     [](HDC dc) {
         RECT r{3, 3, 33, 30};
         DrawFocusRect(dc, &r);
     }},
};

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, ScaledDrawing, ::testing::ValuesIn(kScaledCases),
                         [](const ::testing::TestParamInfo<ScaledCase>& info) { return info.param.Name; });

} // namespace
