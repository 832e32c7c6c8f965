// The GUI stand-in's drawing beside the same drawing with plain QPainter on a QImage,
// offscreen: FillRect, TextOut, single-line and word-wrapped DrawText, and a full paint of
// a demo form (edit, two buttons and a shape) beside the same form of plain Qt widgets.
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Gdi.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <string>

namespace {

// Loaded by path so that text is drawn with the same typeface whatever fonts the system offers by
// default.
const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kShort = "Hello World";
const std::string kLong =
    "Der Anrufmonitor zeigt jeden eingehenden Anruf mit Nummer, Name und Zeit an; ein Doppelklick "
    "auf die Zeile oeffnet den Kontakt, ein Rechtsklick bietet Rueckruf, Notiz und das Sperren der Nummer.";

// One offscreen application with the pinned font for the whole run.
void EnsureApplication() {
    // Never deleted: the run ends with it.
    [[maybe_unused]] static QApplication* app = [] {
        // Qt reads the platform when the application object is constructed, so the variable has to
        // be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they must live as long as it does;
        // hence the statics.
        static int argc = 1;
        static char name[] = "bench_gui";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
        vcl::InitApplication();
        return a;
    }();
}

// A widget-sized surface painted through a painter DC, as a control's paint is.
struct DCSurface {
    DCSurface() : Image(320, 200, QImage::Format_ARGB32_Premultiplied), Painter(&Image) {
        EnsureApplication();
        Image.fill(Qt::white);
        DC = win::CreatePainterDC(&Painter);
        win::LOGFONTA lf{};
        // A negative height asks for the size of the characters themselves, here 11 pixels, the
        // same as setPixelSize(11) in QtSurface.
        lf.lfHeight = -11;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "DejaVu Sans");
        Font = win::CreateFontIndirectA(&lf);
        win::SelectObject(DC, Font);
        // In opaque mode the text functions would also fill the background behind the letters,
        // which QPainter's drawText does not do.
        win::SetBkMode(DC, win::TRANSPARENT);
        Brush = win::CreateSolidBrush(win::RGB(200, 30, 30));
    }
    ~DCSurface() {
        // The DC goes first, since the font is still selected into it.
        win::DeleteDC(DC);
        win::DeleteObject(Font);
        win::DeleteObject(Brush);
    }
    // The order of Image and Painter matters: the painter is built on the image and, as members
    // are destroyed in reverse, ends before the image does.
    QImage Image;
    QPainter Painter;
    win::HDC DC;
    win::HFONT Font;
    win::HBRUSH Brush;
};

// The plain Qt counterpart, with image size, format, background and font size equal to those of
// DCSurface, so that the difference in time comes from the drawing calls.
struct QtSurface {
    QtSurface() : Image(320, 200, QImage::Format_ARGB32_Premultiplied), Painter(&Image) {
        EnsureApplication();
        Image.fill(Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        Painter.setFont(font);
        Painter.setPen(Qt::black);
    }
    QImage Image;
    QPainter Painter;
};

void BM_FillRect_kx(benchmark::State& state) {
    DCSurface s;
    // Right and bottom are exclusive: 10 to 20 is 10 pixels each way, the QRect(10, 10, 10, 10) of
    // the reference.
    const win::RECT r{10, 10, 20, 20};
    for (auto _ : state)
        win::FillRect(s.DC, &r, s.Brush);
}

void BM_FillRect_ref(benchmark::State& state) {
    QtSurface s;
    const QColor color(200, 30, 30);
    for (auto _ : state)
        s.Painter.fillRect(QRect(10, 10, 10, 10), color);
}

void BM_TextOut_kx(benchmark::State& state) {
    DCSurface s;
    for (auto _ : state)
        win::TextOutA(s.DC, 5, 5, kShort);
}

void BM_TextOut_ref(benchmark::State& state) {
    QtSurface s;
    const QString text = QString::fromStdString(kShort);
    // TextOut takes the top of the text, drawText at a point takes the baseline. The font's 11
    // pixels are added to bring the text to about the same height: y = 16.
    for (auto _ : state)
        s.Painter.drawText(QPointF(5, 5 + 11), text);
}

void BM_DrawTextSingleLine_kx(benchmark::State& state) {
    DCSurface s;
    for (auto _ : state) {
        // Made anew in each pass because DrawText gets it through a writable pointer. It spans 195
        // by 25 pixels, the size the reference passes to its QRect.
        win::RECT r{5, 5, 200, 30};
        win::DrawTextA(s.DC, kShort, -1, &r, win::DT_SINGLELINE | win::DT_VCENTER | win::DT_LEFT);
    }
}

void BM_DrawTextSingleLine_ref(benchmark::State& state) {
    QtSurface s;
    const QString text = QString::fromStdString(kShort);
    for (auto _ : state)
        s.Painter.drawText(QRect(5, 5, 195, 25), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}

void BM_DrawTextWordWrap_kx(benchmark::State& state) {
    DCSurface s;
    for (auto _ : state) {
        win::RECT r{5, 5, 305, 195};
        win::DrawTextA(s.DC, kLong, -1, &r, win::DT_WORDBREAK | win::DT_LEFT);
    }
}

void BM_DrawTextWordWrap_ref(benchmark::State& state) {
    QtSurface s;
    const QString text = QString::fromStdString(kLong);
    for (auto _ : state)
        s.Painter.drawText(QRect(5, 5, 300, 190), Qt::AlignLeft | Qt::TextWordWrap, text);
}

// The demo form of the GUI tests: a framed edit and the OK and Cancel buttons.
class TDemoForm : public vcl::TForm {
public:
    explicit TDemoForm(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
        SetBorderStyle(vcl::bsSingle);
        SetClientWidth(320);
        SetClientHeight(160);
        auto* frame = new vcl::TShape(this);
        frame->SetParent(this);
        frame->SetBounds(10, 10, 300, 100);
        frame->Brush()->SetColor(vcl::clWindow);
        // A TColor holds blue, green, red from the high byte down: 0xCEA27D is red 7D, green A2,
        // blue CE, the border colour of the reference form.
        frame->Pen()->SetColor(vcl::TColor(0xCEA27D));
        auto* name = new vcl::TEdit(this);
        name->SetParent(this);
        name->SetBounds(20, 20, 280, 21);
        name->SetText("Gr\xFC\xDF"
                      "e aus dem Demo-Formular");
        for (int i = 0; i < 2; ++i) {
            auto* button = new vcl::TButton(this);
            button->SetParent(this);
            button->SetCaption(i == 0 ? "&OK" : "&Abbrechen");
            // Left edges at 154 and 235, with a gap of 6 pixels. The second button ends at 310,
            // flush with the frame (10 + 300).
            button->SetBounds(154 + 81 * i, 125, 75, 25);
        }
    }
};

void BM_DemoFormPaint_kx(benchmark::State& state) {
    EnsureApplication();
    TDemoForm form(nullptr);
    // Creates the widget before the loop, so that only painting is timed.
    form.HandleNeeded();
    QImage image(320, 160, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        form.Widget()->render(&image);
}

void BM_DemoFormPaint_ref(benchmark::State& state) {
    EnsureApplication();
    // Declared before its children, so it is destroyed after them. A child leaves its parent when
    // it is destroyed; the other way round the form would try to delete objects that live on the
    // stack.
    QWidget form;
    form.resize(320, 160);
    // The first child lies lowest, so the edit created after it is painted over the frame.
    QFrame frame(&form);
    frame.setGeometry(10, 10, 300, 100);
    frame.setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0x7D, 0xA2, 0xCE));
    frame.setPalette(palette);
    // QFrame draws only its border by itself; this makes Qt fill the inside with the white Window
    // colour, to match the shape's brush.
    frame.setAutoFillBackground(true);
    QLineEdit name(QStringLiteral("Grüße aus dem Demo-Formular"), &form);
    name.setGeometry(20, 20, 280, 21);
    QPushButton ok(QStringLiteral("&OK"), &form);
    ok.setGeometry(154, 125, 75, 25);
    QPushButton cancel(QStringLiteral("&Abbrechen"), &form);
    cancel.setGeometry(235, 125, 75, 25);
    QImage image(320, 160, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        form.render(&image);
}

} // namespace

// Both halves of each pair share the name up to the slash, as in the other benchmarks, so the
// results can be matched by name.
BENCHMARK(BM_FillRect_kx)->Name("FillRect/kx");
BENCHMARK(BM_FillRect_ref)->Name("FillRect/ref");
BENCHMARK(BM_TextOut_kx)->Name("TextOut/kx");
BENCHMARK(BM_TextOut_ref)->Name("TextOut/ref");
BENCHMARK(BM_DrawTextSingleLine_kx)->Name("DrawTextSingleLine/kx");
BENCHMARK(BM_DrawTextSingleLine_ref)->Name("DrawTextSingleLine/ref");
BENCHMARK(BM_DrawTextWordWrap_kx)->Name("DrawTextWordWrap/kx");
BENCHMARK(BM_DrawTextWordWrap_ref)->Name("DrawTextWordWrap/ref");
BENCHMARK(BM_DemoFormPaint_kx)->Name("DemoFormPaint/kx");
BENCHMARK(BM_DemoFormPaint_ref)->Name("DemoFormPaint/ref");
