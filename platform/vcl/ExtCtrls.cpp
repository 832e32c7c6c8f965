/*
 * Drives the timers from a replaceable clock, and paints the shape and the image. A TTimer does no
 * timing itself: a change of its interval or enabled state ends its series at TimerClock() and, if
 * ticks are still wanted, begins a new one keyed by the timer's address. A tick then comes back
 * through Timer() to OnTimer. TShape and TImage listen to their pen, brush and picture and
 * invalidate themselves when these change; TImage also works out anew whether it covers its whole
 * area.
 */
#include "platform/vcl/ExtCtrls.h"

#include "platform/vcl/Forms.h"
#include "platform/win/Kernel.h"

#include <QTimer>

#include <algorithm>

namespace vcl {

const TResStringRec SNoTimers{"Nicht genügend Timer verfügbar"};
const TResStringRec SNoCanvasOnPicture{"Nur auf einem Bitmap kann gezeichnet werden"};

// ---- The clocks ---------------------------------------------------------------------

namespace {

// The process clock on Qt's timers: one QTimer per series.
class QtTimerClock : public TTimerClock {
public:
    // Ends the owner's old series first, as the map holds one timer per owner and overwriting the
    // entry would leave the old timer ticking.
    void Start(const void* Owner, uint32_t Interval, TTick Tick) override {
        Stop(Owner);
        auto* timer = new QTimer();
        // Qt's coarse timers may be off by about five percent, so short intervals get a precise
        // one.
        timer->setTimerType(Interval < 100 ? Qt::PreciseTimer : Qt::CoarseTimer);
        QObject::connect(timer, &QTimer::timeout, [tick = std::move(Tick)] { tick(); });
        // QTimer takes a signed int: without the limit an interval above 0x7FFFFFFF would turn
        // negative.
        timer->start(int(std::min<uint32_t>(Interval, 0x7FFFFFFF)));
        // The timer is not in the map yet, so a failed start leaves no entry behind.
        if (!timer->isActive()) {
            delete timer;
            throw EOutOfResources(SNoTimers);
        }
        FTimers[Owner] = timer;
    }

    void Stop(const void* Owner) override {
        auto it = FTimers.find(Owner);
        if (it == FTimers.end())
            return;
        QTimer* timer = it->second;
        FTimers.erase(it);
        // The series may end from inside its own tick: the timer goes once Qt is done.
        timer->stop();
        timer->disconnect();
        timer->deleteLater();
    }

    uint32_t TickCount() const override { return win::GetTickCount(); }

private:
    std::map<const void*, QTimer*> FTimers;
};

TTimerClock& processClock() {
    // Made on first use and never deleted, so a timer freed late in the program's exit can still
    // call Stop on it.
    static QtTimerClock* clock = new QtTimerClock();
    return *clock;
}

// Not owned: whoever installs a clock keeps it alive until it is replaced.
TTimerClock* gClock = nullptr;

} // namespace

TTimerClock& TimerClock() {
    return gClock ? *gClock : processClock();
}

void SetTimerClock(TTimerClock* Clock) {
    gClock = Clock;
}

void TManualTimerClock::Start(const void* Owner, uint32_t Interval, TTick Tick) {
    FSeries.erase(Owner);
    // A series with interval 0 would never move its due time forward, and Advance would loop on it
    // without end.
    if (Interval == 0)
        return;
    // The generation orders series that fall due at the same time: the one started earlier ticks
    // first, and a restart moves a series to the back.
    FSeries[Owner] = Series{Interval, FNow + Interval, std::move(Tick), ++FGeneration};
}

void TManualTimerClock::Stop(const void* Owner) {
    FSeries.erase(Owner);
}

std::optional<uint64_t> TManualTimerClock::NextDue() const {
    std::optional<uint64_t> next;
    for (const auto& [owner, series] : FSeries)
        if (!next || series.Due < *next)
            next = series.Due;
    return next;
}

// Picks the earliest due series anew for each tick, because a tick may change the map. With series
// of 40 and 100 ms started at 0, Advance(100) ticks at 40, 80 and 100; a series due exactly at the
// target still fires.
void TManualTimerClock::Advance(uint32_t Milliseconds) {
    uint64_t target = FNow + Milliseconds;
    for (;;) {
        auto next = FSeries.end();
        for (auto it = FSeries.begin(); it != FSeries.end(); ++it)
            if (it->second.Due <= target &&
                (next == FSeries.end() || it->second.Due < next->second.Due ||
                 (it->second.Due == next->second.Due && it->second.Generation < next->second.Generation)))
                next = it;
        if (next == FSeries.end())
            break;
        FNow = next->second.Due;
        // Moved on before the tick runs: afterwards the iterator may be invalid, and a restart
        // made by the tick must keep its own due time.
        next->second.Due += next->second.Interval;
        // The tick may stop, restart or free timers, this one too.
        TTick tick = next->second.Tick;
        tick();
    }
    FNow = target;
}

// ---- TTimer -------------------------------------------------------------------------

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    // A new timer is enabled at 1000 ms, so it starts ticking here unless it is being loaded.
    UpdateTimer();
}

TTimer::~TTimer() {
    FEnabled = false;
    // The clock's tick holds a bare pointer to this timer, so the series must end before the
    // object does.
    TimerClock().Stop(this);
}

void TTimer::SetEnabled(bool Value) {
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    UpdateTimer();
}

void TTimer::SetInterval(uint32_t Value) {
    if (FInterval == Value)
        return;
    FInterval = Value;
    UpdateTimer();
}

// Begins from a stopped series, so a change of the interval counts the full new interval from now,
// not the rest of the old one.
void TTimer::UpdateTimer() {
    TimerClock().Stop(this);
    if (FEnabled && FInterval != 0 && !(ComponentState() & csLoading))
        TimerClock().Start(this, FInterval, [this] { Timer(); });
}

void TTimer::Loaded() {
    TComponent::Loaded();
    // UpdateTimer starts nothing while csLoading is set, so a loaded timer gets its start here,
    // after the base class has finished.
    UpdateTimer();
}

void TTimer::Timer() {
    if (!OnTimer)
        return;
    // The handler may free this timer: it runs from a copy.
    TNotifyEvent handler = OnTimer;
    // Keeps an exception of the handler from passing through the clock into Qt's event loop.
    try {
        handler(this);
    } catch (...) {
        if (Application)
            Application->HandleException(this);
    }
}

// ---- TShape -------------------------------------------------------------------------

TShape::TShape(TComponent* AOwner)
    : TGraphicControl(AOwner), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()) {
    TControlStyle style = ControlStyle();
    SetControlStyle(style.Include(csReplicatable));
    SetBounds(Left(), Top(), 65, 65);
    FPen->OnChange = [this](TObject*) { Invalidate(); };
    FBrush->OnChange = [this](TObject*) { Invalidate(); };
}

void TShape::SetShape(TShapeType Value) {
    if (FShape == Value)
        return;
    FShape = Value;
    Invalidate();
}

void TShape::Paint() {
    TCanvas* canvas = Canvas();
    canvas->SetPen(FPen.get());
    canvas->SetBrush(FBrush.get());
    int32_t penWidth = FPen->Width();
    // The outline is moved in by half the pen width, so that a thick pen stays inside the control:
    // at width 65 and pen 5, x is 2 and w is 61, giving edges at 2 and 63.
    int32_t x = penWidth / 2, y = x;
    int32_t w = Width() - penWidth + 1, h = Height() - penWidth + 1;
    // The + 1 above suits a pen of at least 1; with pen 0 it would reach one pixel past the
    // control.
    if (penWidth == 0) {
        --w;
        --h;
    }
    int32_t s = std::min(w, h);
    // These shapes take the shorter side and are centred along the longer one: 100 by 60 with pen
    // 1 gives a square of 60 from x = 20.
    if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
        x += (w - s) / 2;
        y += (h - s) / 2;
        w = h = s;
    }
    switch (FShape) {
    case stRectangle:
    case stSquare:
        canvas->Rectangle(x, y, x + w, y + h);
        break;
    case stRoundRect:
    case stRoundSquare:
        canvas->RoundRect(x, y, x + w, y + h, s / 4, s / 4);
        break;
    case stCircle:
    case stEllipse:
        canvas->Ellipse(x, y, x + w, y + h);
        break;
    }
}

// ---- TImage -------------------------------------------------------------------------

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
    TControlStyle style = ControlStyle();
    SetControlStyle(style.Include(csReplicatable));
    FPicture->OnChange = [this](TObject*) { PictureChanged(); };
    SetBounds(Left(), Top(), 105, 105);
}

TImage::~TImage() {
    // The picture is destroyed after this body has run, and must not call back into an image that
    // is already partly gone.
    FPicture->OnChange = nullptr;
}

void TImage::SetCenter(bool Value) {
    if (FCenter == Value)
        return;
    FCenter = Value;
    PictureChanged();
}

void TImage::SetStretch(bool Value) {
    if (FStretch == Value)
        return;
    FStretch = Value;
    PictureChanged();
}

void TImage::SetProportional(bool Value) {
    if (FProportional == Value)
        return;
    FProportional = Value;
    PictureChanged();
}

void TImage::SetTransparent(bool Value) {
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    PictureChanged();
}

TCanvas* TImage::Canvas() {
    if (!FPicture->Graphic()) {
        TBitmap bitmap;
        bitmap.SetSize(Width(), Height());
        FPicture->SetGraphic(&bitmap);
    }
    // The bitmap made above is a local, so the canvas is taken from the graphic that the picture
    // holds.
    if (auto* bitmap = dynamic_cast<TBitmap*>(FPicture->Graphic()))
        return bitmap->Canvas();
    throw EInvalidOperation(SNoCanvasOnPicture);
}

// Without FStretch, FProportional only shrinks: a smaller picture keeps its size. A picture of 200
// by 100 in a client area of 105 by 105 becomes 105 by 52, and with FCenter stands at top 26.
TRect TImage::DestRect() const {
    int32_t w = FPicture->Width(), h = FPicture->Height();
    int32_t cw = ClientWidth(), ch = ClientHeight();
    if (FStretch || (FProportional && (w > cw || h > ch))) {
        if (FProportional && w > 0 && h > 0) {
            double aspect = double(w) / h;
            if (w > h) {
                w = cw;
                h = int32_t(cw / aspect);
                // Fitting the longer side may overflow the other: 200 by 100 in 105 by 40 first
                // gives 105 by 52, then 80 by 40.
                if (h > ch) {
                    h = ch;
                    w = int32_t(ch * aspect);
                }
            } else {
                h = ch;
                w = int32_t(ch * aspect);
                if (w > cw) {
                    w = cw;
                    h = int32_t(cw / aspect);
                }
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    TRect r{0, 0, w, h};
    if (FCenter) {
        int32_t dx = (cw - w) / 2, dy = (ch - h) / 2;
        r = {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
    }
    return r;
}

void TImage::Paint() {
    TGraphic* graphic = FPicture->Graphic();
    if (!graphic || graphic->Empty())
        return;
    // While this is set PictureChanged does not invalidate, so a change reported during drawing
    // cannot ask for another paint. The guard clears it even when drawing throws.
    FDrawing = true;
    struct Done {
        bool& Flag;
        ~Done() { Flag = false; }
    } done{FDrawing};
    // Qualified because TImage::Canvas is the canvas of the picture's bitmap, not that of the
    // control.
    TGraphicControl::Canvas()->StretchDraw(DestRect(), graphic);
}

// A side fixed by the alignment is left alone: alTop takes just the picture's height, alLeft just
// its width, alClient neither. An empty picture changes nothing.
bool TImage::CanAutoSize(int32_t& NewWidth, int32_t& NewHeight) {
    if (FPicture->Width() > 0 && FPicture->Height() > 0) {
        if (Align() == alNone || Align() == alLeft || Align() == alRight)
            NewWidth = FPicture->Width();
        if (Align() == alNone || Align() == alTop || Align() == alBottom)
            NewHeight = FPicture->Height();
    }
    return true;
}

void TImage::PictureChanged() {
    // Resizing comes first, since DestRect and the test for csOpaque below depend on the control's
    // size.
    if (AutoSize() && FPicture->Width() > 0 && FPicture->Height() > 0)
        SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
    TControlStyle style = ControlStyle();
    if (TGraphic* graphic = FPicture->Graphic()) {
        if (!dynamic_cast<TIcon*>(graphic))
            graphic->SetTransparent(FTransparent);
        TRect d = DestRect();
        // Opaque means that the picture hides all that lies behind the control; a centred picture
        // smaller than the control, or a transparent one, leaves background to be painted.
        if (!graphic->Transparent() && d.Left <= 0 && d.Top <= 0 && d.Right >= Width() && d.Bottom >= Height())
            style.Include(csOpaque);
        else
            style.Exclude(csOpaque);
    } else {
        style.Exclude(csOpaque);
    }
    SetControlStyle(style);
    if (!FDrawing)
        Invalidate();
}

} // namespace vcl
