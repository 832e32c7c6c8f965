// The extended controls' shared services: the package paint style read from the user's
// registry, small control utilities (password character, frame colours, foreground test,
// focus, anchors, message records, key data and dialog codes), the windowed control base
// TkxCustomControl that turns the class library's messages into overridable methods, the
// self-releasing reference-counted persistent and the string holder TkxVariant.
#pragma once

#include "controls/kxLabels.h"

#include "platform/vcl/Classes.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/win/Windows.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class IkxRegistry;

// ---- Paint style --------------------------------------------------------------------

// 1 classic single-line group box frames, 2 the XP look, 3 decided by the visual style
// at paint time. 1 until SetCustomPaintStyle has run.
int32_t CustomPaintStyle();
// Reads "PaintStyle" below HKCU "Software\Kelvamix\Components" (creating the key, and
// writing "WinXP" when the value is missing); every registry error is swallowed and the
// code keeps what it had reached.
void SetCustomPaintStyle();
// The same on a registry object of the caller's (HKCU as its root).
void SetCustomPaintStyle(IkxRegistry& Registry);

// Unit start: reads the paint style. Forms are built in code, so nothing is registered
// for streaming.
void kxExtCtrlsInitialization();

// ---- Utilities ----------------------------------------------------------------------

// #149 (the bullet of Windows-1252) with visual styles on, else '*'.
char C_PASSWORDCHAR();
vcl::TColor CL_FOCUSFRAMES(bool Focused);
vcl::TColor CL_FLATFORMFRAMES(bool Active);
// True when the active window is one of the calling thread's top-level windows.
bool IsForegroundTask();

struct TkxParentFormInfo {
    bool Found = false;
    vcl::TCustomForm* Form = nullptr;
};
bool GetParentFormOf(const vcl::TControl* Control, bool TopLevel, TkxParentFormInfo& Info);
// Focuses the control through its top-level form's active control, else by SetFocus;
// never raises.
void FocusToCtrl(vcl::TWinControl* Control);
void SetAnchors(std::initializer_list<vcl::TControl*> Controls, vcl::TAnchors Anchors);

void CreateWMMessage(vcl::UINT Msg, vcl::WPARAM WParam, vcl::LPARAM LParam, vcl::TMessage& Message);
void CreateWMMessage(uint32_t Msg, int32_t WParam, int32_t LParam, vcl::TMessage& Message);

uint32_t ShiftStateToKeyData(vcl::TShiftState Shift);

struct TSmallPoint {
    int16_t x = 0;
    int16_t y = 0;
};
uint32_t SmallPointToLong(TSmallPoint Point);

enum TkxDlgCode : uint8_t { dcWantAllKeys, dcWantArrows, dcWantChars, dcButton, dcHasSetSel, dcWantTab, dcNative };
using TkxDlgCodes = vcl::TSet<TkxDlgCode>;
// dcNative is never produced by DlgcToDlgCodes and never converted back.
TkxDlgCodes DlgcToDlgCodes(vcl::LRESULT Value);
vcl::LRESULT DlgCodesToDlgc(TkxDlgCodes Value);

// There is no form designer: False for every message.
bool DispatchIsDesignMsg(vcl::TControl* Control, vcl::TMessage& Message);

// ---- Interfaces ---------------------------------------------------------------------

// The reference counting of a component, declared by TkxCustomControl.
// {A4FDE8A8-50A2-4FA6-A690-A460F2E00543}
class IkxCustomControl {
public:
    static constexpr const char* GUID = "{A4FDE8A8-50A2-4FA6-A690-A460F2E00543}";

protected:
    ~IkxCustomControl() = default;
};

// The interface CM_BASE + 2000 asks about; a control class answers 1 when it derives
// from it. {BADA1E6D-0521-4776-A801-D754A0A248B7}
class IkxControlQuery {
public:
    static constexpr const char* GUID = "{BADA1E6D-0521-4776-A801-D754A0A248B7}";

protected:
    ~IkxControlQuery() = default;
};

constexpr vcl::UINT CM_KXQUERYINTERFACE = vcl::CM_BASE + 2000;

// ---- TStructPtrMessage --------------------------------------------------------------

class TStructPtrMessage : public vcl::TObject {
public:
    TStructPtrMessage(vcl::UINT Msg, vcl::WPARAM WParam, vcl::LPARAM LParam);
    vcl::TMessage Data;
};

// ---- TkxCustomControl ---------------------------------------------------------------

class TkxCustomControl : public vcl::TCustomControl, public IkxCustomControl {
public:
    explicit TkxCustomControl(vcl::TComponent* AOwner);

    bool MouseInside() const { return FMouseInside; }

    void Dispatch(vcl::TMessage& Message) override;

    vcl::TNotifyEvent OnMouseEnter;
    vcl::TNotifyEvent OnMouseLeave;
    vcl::TNotifyEvent OnParentColorChange;

protected:
    virtual void TextChanged();
    virtual bool DialogChar(uint16_t CharCode, vcl::TShiftState Shift, const std::u16string& Char);
    virtual bool HitTest(int32_t X, int32_t Y);
    virtual void Resized() {}
    virtual void GetDialogCodes(TkxDlgCodes& /*Codes*/) {}
    virtual void FocusSet(win::HWND LostFocus);
    virtual void FocusKilled(win::HWND ReceivingFocus);
    virtual bool EraseBackground(vcl::TCanvas* Canvas, vcl::LPARAM Param);

    virtual void FocusChanged(vcl::TControl* Control);
    virtual void ParentFontChanged();
    virtual void ParentColorChanged();
    virtual void VisibleChanged();
    virtual void EnabledChanged();
    virtual void ColorChanged();
    virtual void FontChanged();
    virtual void CursorChanged();
    virtual void ShowingChanged();
    virtual void ShowHintChanged();
    virtual void ParentShowHintChanged();
    virtual void MouseEnter(vcl::TControl* Control);
    virtual void MouseLeave(vcl::TControl* Control);
    virtual void ControlListChanging(vcl::TControl* Control, bool Inserting);
    virtual void ControlListChanged(vcl::TControl* Control, bool Inserting);
    virtual bool HintShow(vcl::THintInfo& HintInfo);

    // Hands a message built here to the class library's handling.
    vcl::LRESULT Inherited(vcl::UINT Msg, vcl::WPARAM WParam, vcl::LPARAM LParam);

private:
    void WMEraseBkgnd(vcl::TMessage& Message);
    void WMGetDlgCode(vcl::TMessage& Message);
    void WMPrint(vcl::TMessage& Message);
    void CMDialogChar(vcl::TMessage& Message);

    bool FMouseInside = false;
};

// ---- TkxSelfReleasingInterfacedPersistent -------------------------------------------

// Counts its interface references atomically and frees itself when the last one goes.
// Made only on the heap (New) and never deleted directly: the destructor is protected.
class TkxSelfReleasingInterfacedPersistent : public vcl::TPersistent, public virtual vcl::IInterface {
public:
    template <class T, class... Args> static T* New(Args&&... args) {
        T* object = new T(std::forward<Args>(args)...);
        object->AfterConstruction();
        return object;
    }

    int32_t AddRef() override { return DoAddRef(); }
    int32_t Release() override { return DoRelease(); }
    int32_t RefCount() const { return FRefCount.load(); }

protected:
    TkxSelfReleasingInterfacedPersistent() = default;
    // A count other than 0 here is a fault of the caller's; it is reported, not raised.
    ~TkxSelfReleasingInterfacedPersistent() override;

    virtual int32_t DoAddRef();
    virtual int32_t DoRelease();

private:
    void AfterConstruction() { FRefCount.fetch_sub(1); }

    std::atomic<int32_t> FRefCount{1};
};

// ---- TkxVariant ---------------------------------------------------------------------

class TkxVariant : public vcl::TPersistent {
public:
    const std::string& Value() const { return FValue; }
    void SetValue(const std::string& Value) { FValue = Value; }
    void Assign(const vcl::TPersistent* Source) override;

private:
    std::string FValue;
};

// ---- Frames and gradients -----------------------------------------------------------

enum TkxPBOrientation : uint8_t { orVertical, orHorizontal };
enum TkxGradientPaintStyle : uint8_t { gpsStraight, gpsFluently };

// The scheme's shadow colour of bevels and panel frames: clBtnShadow without an active
// visual scheme, $009C9B92 for the Luna schemes and $00D1B499 for Aero.
vcl::TColor SchemeShadowColor();

// Per channel Begin + Step * (End - Begin) / Steps, truncated towards zero (Steps 0
// counts as 1); both colours as RGB.
vcl::TColor GetColor(vcl::TColor BeginColor, vcl::TColor EndColor, int32_t Step, int32_t Steps);

// Width rings inside Rect, the present edges' left and top lines in TopColor, right and
// bottom in BottomColor; Rect ends shrunk by Width. Missing edges leave the ones present
// closed at their corners.
void Frame3D(vcl::TCanvas* Canvas, vcl::TBevelEdges Edges, vcl::TRect& Rect, vcl::TColor TopColor,
             vcl::TColor BottomColor, int32_t Width);

// DrawText of the text turned by Degrees (counter-clockwise) in the canvas font; with
// DT_CALCRECT only Rect's right and bottom are set to the turned text's extent.
void DrawAngleText(vcl::TCanvas* Canvas, const std::string& Text, vcl::TRect& Rect, uint32_t Flags, int32_t Degrees);

// ---- TkxCustomGroupBox, TkxGroupBox ------------------------------------------------

enum TgbxBorderStyle : uint8_t { gbsNone, gbsSingle, gbsWinXP, gbsAuto, gbsCustom };
enum TEdgeBorder : uint8_t { ebLeft, ebTop, ebRight, ebBottom };
// As an integer: left 1, top 2, right 4, bottom 8.
using TEdgeBorders = vcl::TSet<TEdgeBorder>;

// A group box whose frame has the look of the package paint style or of its own, with a
// caption that may be HTML.
class TkxCustomGroupBox : public vcl::TCustomControl {
public:
    explicit TkxCustomGroupBox(vcl::TComponent* AOwner);

    // A stored gbsCustom reads as the package paint style (gbsAuto outside 0..3).
    TgbxBorderStyle BorderStyle() const;
    virtual void SetBorderStyle(TgbxBorderStyle Value);
    TEdgeBorders EdgeBorders() const { return FEdgeBorders; }
    virtual void SetEdgeBorders(TEdgeBorders Value);
    int32_t TopLineIndent() const { return FTopLineIndent; }
    void SetTopLineIndent(int32_t Value);
    // BorderStyle with gbsAuto decided by the visual style.
    TgbxBorderStyle PaintLook() const;
    // Where the caption was painted last.
    const vcl::TRect& CaptionRectangle() const { return FCaptionRect; }

    void Dispatch(vcl::TMessage& Message) override;

protected:
    // The caption with a blank before and after, empty without caption.
    virtual std::string CaptionText() const;
    virtual int32_t CaptionIndent() const { return 8; }
    virtual int32_t CaptionIndentWithoutLeftEdge() const { return 0; }
    virtual vcl::TColor CaptionFontColor() const;
    virtual vcl::TFontStyles CaptionFontStyle() const { return Font()->Style(); }
    virtual vcl::TColor XPFrameColor() const { return CL_FOCUSFRAMES(false); }
    // A flag whose change only repaints.
    virtual void SetRepaintingFlag(bool& Flag, bool Value);
    // The height of "Wg" in the control font, 2 without caption.
    virtual int32_t CaptionHeight();

    void Paint() override;
    void AdjustClientRect(vcl::TRect& Rect) override;

private:
    TgbxBorderStyle FBorderStyle = gbsAuto;
    TEdgeBorders FEdgeBorders{ebLeft, ebTop, ebRight, ebBottom};
    int32_t FTopLineIndent = 0;
    vcl::TRect FCaptionRect;
};

class TkxGroupBox : public TkxCustomGroupBox {
public:
    using TkxCustomGroupBox::TkxCustomGroupBox;
};

// ---- TkxChangeNotifyPersistent, TkxGradient -----------------------------------------

class TkxChangeNotifyPersistent : public vcl::TPersistent {
public:
    TkxChangeNotifyPersistent() = default;

    virtual void BeginUpdate();
    // Never below 0; a change noted meanwhile is told once the count is back at 0.
    virtual void EndUpdate();
    int32_t UpdateCount() const { return FUpdateCount; }

    vcl::TNotifyEvent OnChange;

protected:
    virtual void Changed();

private:
    int32_t FUpdateCount = 0;
    bool FChangePending = false;
};

class TkxGradient : public TkxChangeNotifyPersistent {
public:
    void Assign(const vcl::TPersistent* Source) override;

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    TkxPBOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TkxPBOrientation Value);
    TkxGradientPaintStyle PaintStyle() const { return FPaintStyle; }
    void SetPaintStyle(TkxGradientPaintStyle Value);
    vcl::TColor BeginColor() const { return FBeginColor; }
    void SetBeginColor(vcl::TColor Value);
    vcl::TColor EndColor() const { return FEndColor; }
    void SetEndColor(vcl::TColor Value);

private:
    // The settings other than Active tell of a change only while the gradient is active.
    void ActiveChanged();

    bool FActive = false;
    TkxPBOrientation FOrientation = orHorizontal;
    TkxGradientPaintStyle FPaintStyle = gpsStraight;
    vcl::TColor FBeginColor = 0x00FBEADD;
    vcl::TColor FEndColor = 0x00F1B98F;
};

// The gradient of the themed form's background for a theme key.
struct TkxThemeGradient {
    bool Active = false;
    vcl::TColor BeginColor = vcl::clNone;
    vcl::TColor EndColor = vcl::clNone;
    TkxPBOrientation Orientation = orHorizontal;
    TkxGradientPaintStyle PaintStyle = gpsStraight;
};
// Active for any key but 0; the colours of the known keys, the others keep theirs.
void SetupThemeGradient(TkxThemeGradient& Gradient, int32_t ThemeKey);

// Paints Rect (in the DC's coordinates) with the gradient's colours, orientation and
// style, one line per pixel; equal colours fill solid.
void PaintGradient(win::HDC DC, const vcl::TRect& Rect, const TkxGradient& Gradient);

// ---- TkxCustomPanel, TkxCustomGradientPanel, TkxPanel --------------------------------

class TkxCustomPanel;

// clNone stands for the standard colour of the bevel's side.
class TkxBevelColors : public vcl::TPersistent {
public:
    explicit TkxBevelColors(TkxCustomPanel* Panel) : FPanel(Panel) {}

    void Assign(const vcl::TPersistent* Source) override;

    vcl::TColor LoweredColor() const { return FLoweredColor; }
    void SetLoweredColor(vcl::TColor Value);
    vcl::TColor RaisedColor() const { return FRaisedColor; }
    void SetRaisedColor(vcl::TColor Value);

    // The top and bottom colours of a bevel of that kind.
    void ColorsOf(vcl::TBevelCut Cut, vcl::TColor& Top, vcl::TColor& Bottom) const;

private:
    void Changed();

    TkxCustomPanel* FPanel;
    vcl::TColor FLoweredColor = vcl::clNone;
    vcl::TColor FRaisedColor = vcl::clNone;
};

// The strips of a panel to paint again after a resize: the frame (FrameWidth plus one
// pixel) along the right edge when the width changed and along the bottom edge when the
// height changed. Empty with no frame.
std::vector<vcl::TRect> PanelResizeStrips(const vcl::TPoint& OldSize, const vcl::TPoint& NewSize, int32_t FrameWidth);

class TkxCustomPanel : public vcl::TCustomControl {
public:
    explicit TkxCustomPanel(vcl::TComponent* AOwner);
    ~TkxCustomPanel() override;

    vcl::TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(vcl::TAlignment Value);
    TkxAngle Angle() const { return FAngle; }
    // Recreates the window.
    virtual void SetAngle(TkxAngle Value);
    TkxBevelColors* BevelColors() const { return FBevelColors.get(); }
    void SetBevelColors(const TkxBevelColors* Value) { FBevelColors->Assign(Value); }
    vcl::TBevelEdges BevelEdges() const { return FBevelEdges; }
    void SetBevelEdges(vcl::TBevelEdges Value);
    vcl::TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(vcl::TBevelCut Value);
    vcl::TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(vcl::TBevelCut Value);
    // Always 1, whatever is set.
    vcl::TBevelWidth BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(vcl::TBevelWidth Value);
    // The panel's own frame in its colour between the bevels, inside the client area.
    vcl::TBorderWidth BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(vcl::TBorderWidth Value);
    vcl::TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(vcl::TWinControl* Value);
    bool FullRepaint() const { return FFullRepaint; }
    void SetFullRepaint(bool Value) { FFullRepaint = Value; }
    bool Locked() const { return FLocked; }
    void SetLocked(bool Value) { FLocked = Value; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool MouseInside() const { return FMouseInside; }
    void SetParentBackground(bool Value) override;

    vcl::TNotifyEvent OnMouseEnter;
    vcl::TNotifyEvent OnMouseLeave;
    // Paints the panel instead of its frames and fill (the caption follows).
    std::function<void(vcl::TObject* Sender, vcl::TCanvas* Canvas, const vcl::TRect& Rect)> OnCustomPaint;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    // The caption's rectangle inside the frames, from the measured text rectangle.
    virtual vcl::TRect CaptionRect(const vcl::TRect& Measured, const vcl::TRect& Client) const;
    virtual void DrawCaption(vcl::TCanvas* Canvas);
    virtual void DrawTextAtAngle(vcl::TCanvas* Canvas, const std::string& Text, vcl::TRect& Rect, uint32_t Flags);
    virtual void MouseEntered();
    virtual void MouseLeft();

    void Paint() override;
    void AdjustClientRect(vcl::TRect& Rect) override;
    void Resize() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

    // Both bevels and the border frame, shrinking R.
    void PaintFrames(vcl::TRect& R, bool BorderAlways);
    // BorderWidth plus the bevel width for each bevel present.
    int32_t FrameWidth() const;

private:
    vcl::TAlignment FAlignment = vcl::taCenter;
    TkxAngle FAngle = ang0;
    std::unique_ptr<TkxBevelColors> FBevelColors;
    vcl::TBevelEdges FBevelEdges{vcl::beLeft, vcl::beTop, vcl::beRight, vcl::beBottom};
    vcl::TBevelCut FBevelInner = vcl::bvNone;
    vcl::TBevelCut FBevelOuter = vcl::bvLowered;
    vcl::TBevelWidth FBevelWidth = 1;
    vcl::TBorderWidth FBorderWidth = 0;
    vcl::TWinControl* FFocusControl = nullptr;
    bool FFullRepaint = true;
    bool FLocked = false;
    bool FTransparent = false;
    bool FMouseInside = false;
    vcl::TPoint FLastSize;
};

class TkxCustomGradientPanel : public TkxCustomPanel {
public:
    explicit TkxCustomGradientPanel(vcl::TComponent* AOwner);
    ~TkxCustomGradientPanel() override;

    TkxGradient* Gradient() const { return FGradient.get(); }
    void SetGradient(const TkxGradient* Value) { FGradient->Assign(Value); }

protected:
    void Paint() override;

private:
    std::unique_ptr<TkxGradient> FGradient;
};

class TkxPanel : public TkxCustomGradientPanel {
public:
    explicit TkxPanel(vcl::TComponent* AOwner);
};

// ---- TkxSizer -----------------------------------------------------------------------

// The size grip at the bottom-right of a flat form: six dots, sizing the form from its
// bottom-right corner when pressed.
class TkxSizer : public vcl::TGraphicControl {
public:
    explicit TkxSizer(vcl::TComponent* AOwner);

    vcl::TColor DotColor() const { return FDotColor; }
    void SetDotColor(vcl::TColor Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    // Moves to the new parent's bottom-right corner, anchored there.
    void SetParent(vcl::TWinControl* AParent) override;

protected:
    void Paint() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;

private:
    void PlaceInCorner();

    vcl::TColor FDotColor = vcl::clBtnShadow;
    bool FTransparent = true;
    int32_t FRightDistance = 0;
    int32_t FBottomDistance = 0;
};

// ---- TkxFrameColors, TkxCustomFrameShape, TkxFrameShape -----------------------------

class TkxCustomFrameShape;

// clNone stands for the look's standard colour.
class TkxFrameColors : public vcl::TPersistent {
public:
    explicit TkxFrameColors(TkxCustomFrameShape* Shape) : FShape(Shape) {}

    void Assign(const vcl::TPersistent* Source) override;

    vcl::TColor TopLineColor() const { return FTopLineColor; }
    void SetTopLineColor(vcl::TColor Value);
    vcl::TColor DefaultColor() const { return FDefaultColor; }
    void SetDefaultColor(vcl::TColor Value);

private:
    TkxCustomFrameShape* FShape;
    vcl::TColor FTopLineColor = vcl::clNone;
    vcl::TColor FDefaultColor = vcl::clNone;
};

enum TkxFrameBorder : uint8_t { fbLeft, fbTop, fbRight, fbBottom };
using TkxFrameBorders = vcl::TSet<TkxFrameBorder>;

// The frame around an edit on a form, in a stronger colour while the edit has the focus.
class TkxCustomFrameShape : public vcl::TGraphicControl {
public:
    explicit TkxCustomFrameShape(vcl::TComponent* AOwner);
    ~TkxCustomFrameShape() override;

    TkxFrameBorders FrameBorders() const { return FFrameBorders; }
    void SetFrameBorders(TkxFrameBorders Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    TkxFrameColors* FocusedColors() const { return FFocusedColors.get(); }
    TkxFrameColors* NormalColors() const { return FNormalColors.get(); }
    bool FocusedLook() const { return FFocusedLook; }
    void SetFocusedLook(bool Value);

    // The colours of the top edge and of the others in the current look.
    void EdgeColors(vcl::TColor& Top, vcl::TColor& Others) const;

protected:
    void Paint() override;

private:
    TkxFrameBorders FFrameBorders{fbLeft, fbTop, fbRight, fbBottom};
    bool FTransparent = false;
    std::unique_ptr<TkxFrameColors> FFocusedColors;
    std::unique_ptr<TkxFrameColors> FNormalColors;
    bool FFocusedLook = false;
};

class TkxFrameShape : public TkxCustomFrameShape {
public:
    using TkxCustomFrameShape::TkxCustomFrameShape;
};

// Gives the frame shape paired with the edit ("shp" and the edit's name after its first
// three characters, edtName with shpName) the edit's focus state. Nothing happens
// without such a frame shape on the form, or for a name of three characters or fewer.
void InvalidateFrameShape(vcl::TCustomForm* Form, vcl::TWinControl* Edit);

// ---- TkxMargins, TkxCustomBevel, TkxBevel -------------------------------------------

class TkxMargins : public vcl::TPersistent {
public:
    using TChangeEvent = std::function<void(vcl::TObject* Sender, int32_t NewValue)>;

    // Equal margins change nothing; others are copied and the change told once.
    void Assign(const vcl::TPersistent* Source) override;

    int32_t Left() const { return FLeft; }
    void SetLeft(int32_t Value) { SetValue(FLeft, Value); }
    int32_t Top() const { return FTop; }
    void SetTop(int32_t Value) { SetValue(FTop, Value); }
    int32_t Right() const { return FRight; }
    void SetRight(int32_t Value) { SetValue(FRight, Value); }
    int32_t Bottom() const { return FBottom; }
    void SetBottom(int32_t Value) { SetValue(FBottom, Value); }

    TChangeEvent OnChange;

private:
    void SetValue(int32_t& Field, int32_t Value);

    int32_t FLeft = 0;
    int32_t FTop = 0;
    int32_t FRight = 0;
    int32_t FBottom = 0;
};

class TkxCustomBevel : public vcl::TGraphicControl {
public:
    explicit TkxCustomBevel(vcl::TComponent* AOwner);
    ~TkxCustomBevel() override;

    vcl::TBevelShape Shape() const { return FShape; }
    void SetShape(vcl::TBevelShape Value);
    vcl::TBevelStyle Style() const { return FStyle; }
    void SetStyle(vcl::TBevelStyle Value);
    bool ThemesEnabled() const { return FThemesEnabled; }
    void SetThemesEnabled(bool Value);
    TkxMargins* MarginsEx() const { return FMarginsEx.get(); }
    void SetMarginsEx(const TkxMargins* Value) { FMarginsEx->Assign(Value); }

protected:
    void Paint() override;

private:
    vcl::TBevelShape FShape = vcl::bsBox;
    vcl::TBevelStyle FStyle = vcl::bsLowered;
    bool FThemesEnabled = true;
    std::unique_ptr<TkxMargins> FMarginsEx;
};

class TkxBevel : public TkxCustomBevel {
public:
    using TkxCustomBevel::TkxCustomBevel;
};

// ---- TkxPageControl, TTabSheet ------------------------------------------------------

// A page control whose tabs show their page's hint at once when the mouse moves from one
// to the next, whose accelerators select only visible tabs, and whose client border can
// be thinner than the standard 4 pixels while visual styles are off.
class TkxPageControl : public vcl::TPageControl {
public:
    explicit TkxPageControl(vcl::TComponent* AOwner);

    int32_t ClientBorderWidth() const { return FClientBorderWidth; }
    // Recreates the window.
    void SetClientBorderWidth(int32_t Value);
    bool ShowTabHints() const { return FShowTabHints; }
    void SetShowTabHints(bool Value) { FShowTabHints = Value; }
    // Set on every page too; the active page takes it after each change.
    void SetParentBackground(bool Value) override;
    int32_t HintTabIndex() const { return FHintTabIndex; }

    void WndProc(vcl::TMessage& Message) override;
    void Dispatch(vcl::TMessage& Message) override;

protected:
    void Change() override;
    void Loaded() override;
    void MouseMove(vcl::TShiftState Shift, int32_t X, int32_t Y) override;

private:
    bool DialogChar(vcl::TMessage& Message);

    int32_t FClientBorderWidth = 1;
    bool FShowTabHints = true;
    int32_t FHintTabIndex = -1;
};

// The package's tab sheet: a colour of its own, painted when it is not the face colour.
class TTabSheet : public vcl::TTabSheet {
public:
    explicit TTabSheet(vcl::TComponent* AOwner);

    void Dispatch(vcl::TMessage& Message) override;
};

// ---- TkxCustomPage, TkxPage ---------------------------------------------------------

using TkxPageBeforePaintEvent =
    std::function<void(vcl::TObject* Sender, vcl::TCanvas* Canvas, const vcl::TRect& Rect, bool& DefaultDraw)>;
using TkxPagePaintEvent = std::function<void(vcl::TObject* Sender, vcl::TCanvas* Canvas, const vcl::TRect& Rect)>;

// A stand-alone page filling its parent's client area, with paint, show and hide events.
// There is no page list here: PageIndex keeps the value set.
class TkxCustomPage : public TkxCustomControl {
public:
    explicit TkxCustomPage(vcl::TComponent* AOwner);

    virtual void SetPageIndex(int32_t Value);
    virtual int32_t GetPageIndex() const;
    int32_t PageIndex() const { return GetPageIndex(); }

    TkxPageBeforePaintEvent OnBeforePaint;
    TkxPagePaintEvent OnPaint;
    TkxPagePaintEvent OnAfterPaint;
    vcl::TNotifyEvent OnShow;
    vcl::TNotifyEvent OnHide;

protected:
    // No page list exists; kept for the class's slot order.
    virtual void SetPageList(vcl::TComponent* Value);
    virtual bool DoBeforePaint(vcl::TCanvas* Canvas, const vcl::TRect& Rect);
    virtual void DoAfterPaint(vcl::TCanvas* Canvas, const vcl::TRect& Rect);
    virtual void DoPaint(vcl::TCanvas* Canvas, const vcl::TRect& Rect);
    virtual void DoShow();
    virtual void DoHide();

    void Paint() override;
    bool EraseBackground(vcl::TCanvas* Canvas, vcl::LPARAM Param) override;
    void ShowingChanged() override;

private:
    int32_t FPageIndex = -1;
};

class TkxPage : public TkxCustomPage {
public:
    using TkxCustomPage::TkxCustomPage;
};

// ---- TkxScrollBox -------------------------------------------------------------------

// A scroll box without frame by default that can let its parent show through.
class TkxScrollBox : public vcl::TScrollBox {
public:
    explicit TkxScrollBox(vcl::TComponent* AOwner);

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);

    void Dispatch(vcl::TMessage& Message) override;

private:
    bool FTransparent = false;
};
