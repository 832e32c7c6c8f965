// The class library's extra controls that the programs use: the shape, the image, the
// panel and the timer, with the clock that drives every timer of the GUI layer.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>

namespace vcl {

// ---- The timer clock ----------------------------------------------------------------

// What makes timers tick. The process clock runs on Qt's timers; tests install a manual
// clock, whose time moves only when they advance it, so that intervals are tested
// without waiting. Every timer of this layer (and of the layers above that want one)
// asks the clock in effect.
class TTimerClock {
public:
    using TTick = std::function<void()>;
    virtual ~TTimerClock() = default;

    // Starts, or restarts, ticks every Interval milliseconds for Owner (one series per
    // owner).
    virtual void Start(const void* Owner, uint32_t Interval, TTick Tick) = 0;
    virtual void Stop(const void* Owner) = 0;
    // Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount).
    virtual uint32_t TickCount() const = 0;
};

// The clock in effect: the process clock unless a test has set one (nullptr goes back).
TTimerClock& TimerClock();
void SetTimerClock(TTimerClock* Clock);

// A clock that stands still until advanced: Advance fires every due tick in time order
// (ticks of one series as often as they fall due), each at its own time.
class TManualTimerClock : public TTimerClock {
public:
    void Start(const void* Owner, uint32_t Interval, TTick Tick) override;
    void Stop(const void* Owner) override;
    uint32_t TickCount() const override { return uint32_t(FNow); }

    void Advance(uint32_t Milliseconds);
    uint64_t Now() const { return FNow; }
    bool Running(const void* Owner) const { return FSeries.count(Owner) != 0; }
    size_t RunningCount() const { return FSeries.size(); }
    // When the next tick falls due; none while no timer runs.
    std::optional<uint64_t> NextDue() const;

private:
    struct Series {
        uint32_t Interval;
        uint64_t Due;
        TTick Tick;
        uint64_t Generation;
    };
    std::map<const void*, Series> FSeries;
    uint64_t FNow = 0;
    uint64_t FGeneration = 0;
};

// ---- TTimer -------------------------------------------------------------------------

// Fires OnTimer every Interval milliseconds while Enabled, on the user-interface thread;
// Interval 0 stops it. An exception of OnTimer goes to the application's exception
// handling. The timer stops when it is freed (with its owner), so no tick reaches a
// freed timer.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    uint32_t Interval() const { return FInterval; }
    void SetInterval(uint32_t Value);

    TNotifyEvent OnTimer;

protected:
    virtual void Timer();
    void UpdateTimer();
    void Loaded() override;

private:
    bool FEnabled = true;
    uint32_t FInterval = 1000;
};

// ---- TShape -------------------------------------------------------------------------

enum TShapeType : uint8_t { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TGraphicControl {
public:
    explicit TShape(TComponent* AOwner);

    TShapeType Shape() const { return FShape; }
    void SetShape(TShapeType Value);
    TPen* Pen() const { return FPen.get(); }
    void SetPen(const TPen* Value) { FPen->Assign(Value); }
    TBrush* Brush() const { return FBrush.get(); }
    void SetBrush(const TBrush* Value) { FBrush->Assign(Value); }

protected:
    void Paint() override;

private:
    TShapeType FShape = stRectangle;
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TBrush> FBrush;
};

// ---- Bevels ------------------------------------------------------------------------

// The shape and style of the class library's bevel, which the package's bevel draws.
enum TBevelShape : uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle : uint8_t { bsLowered, bsRaised };

// ---- TImage -------------------------------------------------------------------------

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;

    TPicture* Picture() const { return FPicture.get(); }
    void SetPicture(const TPicture* Value) { FPicture->Assign(Value); }
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool Value);
    // Passed on to the graphic (bitmaps leave out their transparent colour).
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    // The canvas of the picture's bitmap; a picture without graphic gets a bitmap of the
    // control's size.
    TCanvas* Canvas();
    // Where the picture is drawn in the client area.
    TRect DestRect() const;

protected:
    void Paint() override;
    bool CanAutoSize(int32_t& NewWidth, int32_t& NewHeight) override;
    void PictureChanged();

private:
    std::unique_ptr<TPicture> FPicture;
    bool FCenter = false;
    bool FStretch = false;
    bool FProportional = false;
    bool FTransparent = false;
    bool FDrawing = false;
};

// ---- TPanel -------------------------------------------------------------------------

// A container that paints itself (ExtCtrlsPanel.cpp): the outer bevel, the inner bevel
// and the caption on its colour. Aligned children fill what the bevels leave free inside
// the window's BorderWidth.
class TCustomPanel : public TCustomControl {
public:
    explicit TCustomPanel(TComponent* AOwner);

    // The caption's alignment; it is centred vertically.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    TBevelWidth BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(TBevelWidth Value);

    void Dispatch(TMessage& Message) override;

protected:
    void AdjustClientRect(TRect& Rect) override;
    void Paint() override;

private:
    int32_t BevelsWidth() const;

    TAlignment FAlignment = taCenter;
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    TBevelWidth FBevelWidth = 1;
};

class TPanel : public TCustomPanel {
public:
    explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
};

extern const TResStringRec SNoTimers;
extern const TResStringRec SNoCanvasOnPicture;

} // namespace vcl
