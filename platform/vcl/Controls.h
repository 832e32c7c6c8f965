// The class library's controls unit: the control tree (TControl, TWinControl and the two
// painted bases TGraphicControl and TCustomControl), their layout by Align, Anchors and
// Constraints, and the message dispatch that the controls override.
//
// A windowed control owns a Qt widget, made when its window is needed (HandleNeeded) and
// destroyed with the control; a graphic control has none and is painted and fed with
// mouse messages by its windowed parent, as the class library does it. One adapter turns
// the widgets' Qt events into the class library's messages (WM_ and CM_), so that every
// behaviour runs through Perform, WndProc and the per-class Dispatch; no exception leaves
// the adapter (each goes to Application->HandleException). Keys follow the class
// library's rules, not Qt's: tab order, dialog keys (Enter, Escape) and dialog characters
// (accelerators) go through CM_DIALOGKEY and CM_DIALOGCHAR; Qt's own focus chain and
// mnemonics never see them.
#pragma once

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEvent;
class QWidget;

namespace vcl {

class TControl;
class TCustomForm;
class TDragManager;
class TPopupMenu;
class TWinControl;

// ---- Sets and enumerations ----------------------------------------------------------

enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

enum TAnchorKind : uint8_t { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
// The anchors that an alignment implies.
TAnchors AnchorAlign(TAlign Value);

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
// The DrawText flag of an alignment: DT_LEFT, DT_RIGHT or DT_CENTER.
uint32_t DrawTextAlignment(TAlignment Alignment);
using TLeftRight = TAlignment;
enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };
enum TBiDiMode : uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelEdge : uint8_t { beLeft, beTop, beRight, beBottom };
using TBevelEdges = TSet<TBevelEdge>;
using TBevelWidth = int32_t;
using TBorderWidth = int32_t;

enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;

enum TControlStyleItem : uint8_t {
    csAcceptsControls,
    csCaptureMouse,
    csDesignInteractive,
    csClickEvents,
    csFramed,
    csSetCaption,
    csOpaque,
    csDoubleClicks,
    csFixedWidth,
    csFixedHeight,
    csNoDesignVisible,
    csReplicatable,
    csNoStdEvents,
    csDisplayDragImage,
    csReflector,
    csActionClient,
    csMenuEvents,
    csNeedsBorderPaint,
    csParentBackground
};
using TControlStyle = TSet<TControlStyleItem>;

enum TControlStateItem : uint8_t {
    csLButtonDown,
    csClicked,
    csPalette,
    csReadingState,
    csAlignmentNeeded,
    csFocusing,
    csCreating,
    csPaintCopy,
    csCustomPaint,
    csDestroyingHandle,
    csDocking,
    csDesignerHide,
    csPanning,
    csRecreating,
    csAligning
};
using TControlState = TSet<TControlStateItem>;

// Cursors: the class library's numbers (negative for the stock ones).
using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crSize = crSizeAll;

// Modal results.
using TModalResult = int32_t;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

// The controls of this platform are of the newer kind (3-D looks, embossed disabled text).
constexpr bool NewStyleControls = true;

// ---- Key and mouse helpers ----------------------------------------------------------

// The shift state of a key message: Shift and Ctrl as the keyboard is now, Alt from the
// key data's Alt bit.
TShiftState KeyDataToShiftState(uint32_t KeyData);
// The shift state of the mouse messages' key flags (Alt as the keyboard is now).
TShiftState KeysToShiftState(uint16_t Keys);
// The shift state of the keyboard and mouse buttons now.
TShiftState KeyboardStateToShiftState();

// ---- Records of the messages --------------------------------------------------------

struct TDrawItemStruct {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    win::HWND hwndItem = 0;
    win::HDC hDC = nullptr;
    TRect rcItem;
    uintptr_t itemData = 0;
};

struct TMeasureItemStruct {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    uintptr_t itemData = 0;
};

// What CM_HINTSHOW (LParam points at it) lets a control change before its hint shows.
struct THintInfo {
    TControl* HintControl = nullptr;
    TPoint HintPos;
    int32_t HintMaxWidth = 0;
    TColor HintColor = clInfoBk;
    TRect CursorRect;
    TPoint CursorPos;
    int32_t ReshowTimeout = 0;
    int32_t HideTimeout = 0;
    std::string HintStr;
    void* HintData = nullptr;
};

// The creation parameters of a window. WinClassName is the class name the window is
// entered with in the window directory (top-level windows); WndParent the owner.
struct TCreateParams {
    std::string Caption;
    win::DWORD Style = 0;
    win::DWORD ExStyle = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    win::HWND WndParent = 0;
    void* Param = nullptr;
    UINT WindowClassStyle = 0;
    std::string WinClassName;
};

// ---- Size constraints ---------------------------------------------------------------

class TSizeConstraints : public TPersistent {
public:
    explicit TSizeConstraints(TControl* Control) : FControl(Control) {}

    void Assign(const TPersistent* Source) override;

    int32_t MaxHeight() const { return FMaxHeight; }
    void SetMaxHeight(int32_t Value);
    int32_t MaxWidth() const { return FMaxWidth; }
    void SetMaxWidth(int32_t Value);
    int32_t MinHeight() const { return FMinHeight; }
    void SetMinHeight(int32_t Value);
    int32_t MinWidth() const { return FMinWidth; }
    void SetMinWidth(int32_t Value);
    TControl* Control() const { return FControl; }

    TNotifyEvent OnChange;

protected:
    virtual void Change();

private:
    TControl* FControl;
    int32_t FMaxHeight = 0;
    int32_t FMaxWidth = 0;
    int32_t FMinHeight = 0;
    int32_t FMinWidth = 0;
};

// ---- The action link of controls ---------------------------------------------------

class TControlActionLink : public TActionLink {
public:
    explicit TControlActionLink(TControl* AClient);

    bool IsCaptionLinked() override;
    bool IsEnabledLinked() override;
    bool IsHelpContextLinked() override;
    bool IsHintLinked() override;
    bool IsVisibleLinked() override;
    bool IsOnExecuteLinked() override;

    void SetCaption(const std::string& Value) override;
    void SetEnabled(bool Value) override;
    void SetHelpContext(int32_t Value) override;
    void SetHint(const std::string& Value) override;
    void SetVisible(bool Value) override;

protected:
    TControl* Client() const { return FClient; }

private:
    TControl* FClient;
};

// The class of an action link, as the class library's class reference: a control makes
// its link through it.
using TControlActionLinkClass = std::unique_ptr<TControlActionLink> (*)(TControl* Client);
template <class T> std::unique_ptr<TControlActionLink> MakeActionLink(TControl* Client) {
    return std::make_unique<T>(Client);
}

// ---- Events -------------------------------------------------------------------------

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int32_t WheelDelta, TPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent = std::function<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;

// ---- Drag and drop ------------------------------------------------------------------

// The class library's drag and drop between the controls of this process: a drag starts
// by BeginDrag (or a press on a control with DragMode dmAutomatic), follows the mouse over
// the controls, which accept it in DragOver, and ends with DragDrop on the target and
// OnEndDrag at the source. A source or target freed meanwhile is left out of the rest.
enum TDragMode : uint8_t { dmManual, dmAutomatic };
enum TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
// WParam of CM_DRAG.
enum TDragMessage : uint8_t { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop, dmDragCancel, dmFindTarget };

// What is dragged; a drag the program starts without one drags the control itself.
class TDragObject : public TObject {
public:
    ~TDragObject() override = default;
    bool Dropped() const { return FDropped; }

private:
    friend class TDragManager;
    bool FDropped = false;
};

class TDragControlObject : public TDragObject {
public:
    explicit TDragControlObject(TControl* AControl) : FControl(AControl) {}
    TControl* Control() const { return FControl; }

private:
    friend class TDragManager;
    TControl* FControl;
};

// LParam of CM_DRAG: the cursor on the screen, the drag object and the target.
struct TDragRec {
    TPoint Pos;
    TDragObject* Source = nullptr;
    TControl* Target = nullptr;
    bool Docking = false;
};

using TStartDragEvent = std::function<void(TObject* Sender, TDragObject*& DragObject)>;
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int32_t X, int32_t Y)>;
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int32_t X, int32_t Y)>;

// ---- TControl -----------------------------------------------------------------------

class TControl : public TComponent {
    friend class TWinControl;
    friend class TControlActionLink;
    friend class TWidgetAdapter;
    friend class TDragManager;
    friend class TCustomForm;
    friend class TApplication;

public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    // The tree. A control inserted into a parent takes the parent's font, colour and
    // hint setting where its Parent- properties say so.
    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);
    bool HasParent() const { return FParent != nullptr; }

    // Geometry, in the parent's client coordinates.
    int32_t Left() const { return FLeft; }
    void SetLeft(int32_t Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    int32_t Top() const { return FTop; }
    void SetTop(int32_t Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    // Constraints and auto size may change the size asked for.
    virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
    TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
    void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
    TRect ClientRect() const { return GetClientRect(); }
    int32_t ClientWidth() const { return ClientRect().Width(); }
    void SetClientWidth(int32_t Value) { SetClientSize({Value, ClientHeight()}); }
    int32_t ClientHeight() const { return ClientRect().Height(); }
    void SetClientHeight(int32_t Value) { SetClientSize({ClientWidth(), Value}); }
    // The screen position of the client area's top-left corner.
    TPoint ClientOrigin() const { return GetClientOrigin(); }
    TPoint ClientToScreen(const TPoint& Point) const;
    TPoint ScreenToClient(const TPoint& Point) const;

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    // Anchored edges keep their distance to the parent's edges when the parent's client
    // area changes size; neither horizontal edge keeps the centre in proportion.
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value);
    TSizeConstraints* Constraints() const { return FConstraints.get(); }
    void SetConstraints(const TSizeConstraints* Value) { FConstraints->Assign(Value); }
    bool AutoSize() const { return FAutoSize; }
    virtual void SetAutoSize(bool Value);

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    void Show();
    void Hide();
    bool Enabled() const { return GetEnabled(); }
    virtual void SetEnabled(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    TFont* Font() const { return FFont.get(); }
    void SetFont(const TFont* Value) { FFont->Assign(Value); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);

    // Caption and Text are one text.
    std::string Caption() const { return GetText(); }
    void SetCaption(const std::string& Value) { SetText(Value); }
    std::string Text() const { return GetText(); }
    void SetText(const std::string& Value);
    int32_t GetTextLen() const { return int32_t(GetText().size()); }

    TControlStyle ControlStyle() const { return FControlStyle; }
    void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }
    TControlState ControlState() const { return FControlState; }
    void SetControlState(TControlState Value) { FControlState = Value; }

    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& Value) { FHint = Value; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool Value);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* Value);
    int32_t HelpContext() const { return FHelpContext; }
    void SetHelpContext(int32_t Value) { FHelpContext = Value; }

    // Reading order: always left to right on this platform.
    TBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode Value) { FBiDiMode = Value; }
    bool ParentBiDiMode() const { return FParentBiDiMode; }
    void SetParentBiDiMode(bool Value) { FParentBiDiMode = Value; }
    bool IsRightToLeft() const { return false; }
    bool UseRightToLeftReading() const { return false; }
    bool UseRightToLeftAlignment() const { return false; }
    // The DrawText flags of the reading order added to Flags.
    int32_t DrawTextBiDiModeFlags(int32_t Flags) const { return Flags; }
    int32_t DrawTextBiDiModeFlagsReadingOnly() const { return 0; }

    TBasicAction* Action() const;
    void SetAction(TBasicAction* Value);
    TControlActionLink* ActionLink() const { return FActionLink.get(); }
    // Lets the action update this control (OnUpdate).
    void InitiateAction();

    bool MouseCapture() const;
    void SetMouseCapture(bool Value);

    // Painting: Invalidate asks for a paint, Update paints what is pending now, Repaint
    // both at once.
    virtual void Invalidate();
    virtual void Update();
    virtual void Repaint();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();

    // Messages: Perform hands one to WndProc and answers its result. WndProc does the
    // class library's mouse preprocessing and calls Dispatch; each class's Dispatch calls
    // its handlers and passes the rest to its base; the end is DefaultHandler.
    LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);
    virtual void WndProc(TMessage& Message);
    // The procedure Perform hands messages to: WndProc unless another was set (a hook
    // that passes the messages on to the procedure it replaced); empty restores WndProc.
    using TWndMethod = std::function<void(TMessage& Message)>;
    TWndMethod WindowProc();
    void SetWindowProc(TWndMethod Value) { FWindowProc = std::move(Value); }
    virtual void Dispatch(TMessage& Message);
    virtual void DefaultHandler(TMessage& Message);

    // The click of OnClick, or the action's when no OnClick is set.
    virtual void Click();
    virtual void DblClick();

    // Drag and drop (see TDragObject).
    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode Value) { FDragMode = Value; }
    TCursor DragCursor() const { return FDragCursor; }
    void SetDragCursor(TCursor Value) { FDragCursor = Value; }
    // Starts at once, or after the mouse moved Threshold pixels (-1: the system's 5).
    void BeginDrag(bool Immediate, int32_t Threshold = -1);
    // Drops on the target that accepts, or cancels.
    void EndDrag(bool Drop);
    // This control is the source of the drag going on.
    bool Dragging() const;
    virtual void DragDrop(TObject* Source, int32_t X, int32_t Y);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TContextPopupEvent OnContextPopup;
    TStartDragEvent OnStartDrag;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;
    // Docking is not done here; the event is kept for the controls that publish it.
    TEndDragEvent OnEndDock;

protected:
    virtual std::string GetText() const;
    // Stores the text (a windowed control hands it to its widget as well).
    virtual void SetTextBuf(const std::string& Value);
    virtual bool GetEnabled() const { return FEnabled; }
    virtual TRect GetClientRect() const;
    virtual TPoint GetClientOrigin() const;
    virtual void SetClientSize(const TPoint& Value);

    virtual void ActionChange(TObject* Sender, bool CheckDefaults);
    virtual TControlActionLinkClass GetActionLinkClass() const;
    void DoActionChange(TObject* Sender);

    // Auto size: AdjustSize asks for the current bounds again, CanAutoSize gives the
    // size the content wants.
    virtual void AdjustSize();
    virtual bool CanAutoSize(int32_t& NewWidth, int32_t& NewHeight);
    virtual bool CanResize(int32_t& NewWidth, int32_t& NewHeight);
    virtual void ConstrainedResize(int32_t& MinWidth, int32_t& MinHeight, int32_t& MaxWidth, int32_t& MaxHeight);
    // Applies CanResize, the constraints and auto size to a size asked for; false
    // refuses the change.
    bool CheckNewSize(int32_t& NewWidth, int32_t& NewHeight);

    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos);
    virtual bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos);
    virtual bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos);
    virtual void DoContextPopup(const TPoint& MousePos, bool& Handled);
    virtual void Resize();
    virtual void VisibleChanging() {}
    virtual void Changed();

    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Asks the parent to lay out its controls again because of this one.
    virtual void RequestAlign();
    // Records the distances that the anchors keep (after the program placed the control).
    void UpdateAnchorRules();
    // Repaints the control's area of its parent (and the control).
    void InvalidateControl(bool IsVisible, bool IsOpaque);
    void SendCancelMode(TControl* Sender);

    // The message handlers of TControl.
    void WMLButtonDown(TMessage& Message);
    void WMRButtonDown(TMessage& Message);
    void WMMButtonDown(TMessage& Message);
    void WMLButtonDblClk(TMessage& Message);
    void WMRButtonDblClk(TMessage& Message);
    void WMMButtonDblClk(TMessage& Message);
    void WMMouseMove(TMessage& Message);
    void WMLButtonUp(TMessage& Message);
    void WMRButtonUp(TMessage& Message);
    void WMMButtonUp(TMessage& Message);
    void WMMouseWheel(TMessage& Message);
    void WMCancelMode(TMessage& Message);
    void WMContextMenu(TMessage& Message);
    void CMVisibleChanged(TMessage& Message);
    void CMEnabledChanged(TMessage& Message);
    void CMFontChanged(TMessage& Message);
    void CMColorChanged(TMessage& Message);
    void CMParentFontChanged(TMessage& Message);
    void CMParentColorChanged(TMessage& Message);
    void CMParentShowHintChanged(TMessage& Message);
    void CMHitTest(TMessage& Message);
    void CMMouseEnter(TMessage& Message);
    void CMMouseLeave(TMessage& Message);
    void CMMouseWheel(TMessage& Message);
    void CMDrag(TMessage& Message);

    virtual void DoStartDrag(TDragObject*& DragObject);
    virtual void DragOver(TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept);
    virtual void DoEndDrag(TObject* Target, int32_t X, int32_t Y);

private:
    void FontChanged();
    void DoMouseDown(TMessage& Message, TMouseButton Button, TShiftState Shift);
    void DoMouseUp(TMessage& Message, TMouseButton Button);
    void DoConstrainedResize(int32_t& NewWidth, int32_t& NewHeight);

    TWinControl* FParent = nullptr;
    int32_t FLeft = 0;
    int32_t FTop = 0;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TAlign FAlign = alNone;
    TAnchors FAnchors{akLeft, akTop};
    // For the right or bottom anchor: the distance kept (width with both anchors of an
    // axis, left or top with the far one only, the centre with none), and the parent's
    // client size it was taken at.
    TPoint FAnchorRules;
    TPoint FOriginalParentSize;
    std::unique_ptr<TSizeConstraints> FConstraints;
    bool FAutoSize = false;
    bool FVisible = true;
    bool FEnabled = true;
    TColor FColor = clWindow;
    bool FParentColor = true;
    std::unique_ptr<TFont> FFont;
    bool FParentFont = true;
    std::string FText;
    TControlStyle FControlStyle;
    TControlState FControlState;
    std::string FHint;
    bool FShowHint = false;
    bool FParentShowHint = true;
    TCursor FCursor = crDefault;
    TPopupMenu* FPopupMenu = nullptr;
    int32_t FHelpContext = 0;
    TBiDiMode FBiDiMode = bdLeftToRight;
    bool FParentBiDiMode = true;
    std::unique_ptr<TControlActionLink> FActionLink;
    TDragMode FDragMode = dmManual;
    TWndMethod FWindowProc;
    TCursor FDragCursor = crDrag;
};

// ---- TControlCanvas -----------------------------------------------------------------

// The canvas of a painted control: during a paint it draws on the paint's DC; at any
// other time it has a screen DC that measures text and draws nowhere (Qt paints only
// inside a paint).
class TControlCanvas : public TCanvas {
public:
    explicit TControlCanvas(TControl* AControl = nullptr) : FControl(AControl) {}
    ~TControlCanvas() override;

    TControl* Control() const { return FControl; }
    void SetControl(TControl* Value);
    // Gives back the screen DC (a paint's DC is set with SetHandle afterwards).
    void FreeHandle();

protected:
    void CreateHandle() override;

private:
    TControl* FControl;
    win::HDC FScreenDC = nullptr;
};

// ---- TWinControl --------------------------------------------------------------------

class TWinControl : public TControl {
    friend class TControl;
    friend class TCustomForm;
    friend class TWidgetAdapter;

public:
    explicit TWinControl(TComponent* AOwner);
    // Frees its child controls (whoever owns them) and then its widget.
    ~TWinControl() override;

    // The child controls: the graphic ones first, then the windowed ones, each in
    // z-order (bottom first).
    int32_t ControlCount() const;
    TControl* Controls(int32_t Index) const;
    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);
    bool ContainsControl(const TControl* Control) const;
    // The topmost visible child (enabled unless AllowDisabled) at the client point;
    // windowed children only with AllowWinControls.
    TControl* ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls = false) const;
    // Hands the message to every child's WndProc until one gives a result.
    void Broadcast(TMessage& Message);
    void NotifyControls(UINT Msg);

    // The window: a top-level window has a handle in the window directory; a child
    // control has its widget only and answers 0. HandleNeeded makes the widget (and the
    // parents' first).
    win::HWND Handle();
    bool HandleAllocated() const { return FWidget != nullptr; }
    void HandleNeeded();
    QWidget* Widget() const { return FWidget; }
    void RecreateWnd();
    bool Showing() const { return FShowing; }

    // Focus and tab order.
    int32_t TabOrder() const;
    void SetTabOrder(int32_t Value);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value);
    virtual bool CanFocus();
    virtual bool Focused() const;
    virtual void SetFocus();
    void SelectFirst();
    void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);
    TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop, bool CheckParent);
    void GetTabOrderList(std::vector<TWinControl*>& List) const;

    bool DoubleBuffered() const { return FDoubleBuffered; }
    void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
    bool ParentBackground() const { return FControlStyle.Contains(csParentBackground); }
    virtual void SetParentBackground(bool Value);
    // A frame of this width around the client area (outside it).
    TBorderWidth BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(TBorderWidth Value);
    TBrush* Brush() const { return FBrush.get(); }
    // The 3-D look: no look of its own here, but controls compute their frames with it.
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    bool ParentCtl3D() const { return FParentCtl3D; }
    void SetParentCtl3D(bool Value);
    // Docking: plain properties; nothing docks here.
    bool DockSite() const { return FDockSite; }
    void SetDockSite(bool Value) { FDockSite = Value; }
    bool UseDockManager() const { return FUseDockManager; }
    void SetUseDockManager(bool Value) { FUseDockManager = Value; }
    int32_t DockClientCount() const { return 0; }

    // Layout.
    void DisableAlign();
    void EnableAlign();
    bool AlignDisabled() const { return FAlignLevel != 0; }
    void Realign();

    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    void Invalidate() override;
    // A part of the client area to be painted again (InvalidateRect on the control's
    // window).
    void InvalidateRect(const TRect& Rect);
    void Update() override;
    void Repaint() override;

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    void WndProc(TMessage& Message) override;
    void Dispatch(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;

protected:
    // Window creation: CreateHandle runs CreateWnd, which takes CreateParams and makes
    // the widget with CreateWidget (a plain QWidget unless a control has a Qt widget of
    // its own), then the window is placed and shown as the control says.
    virtual void CreateHandle();
    virtual void CreateWnd();
    virtual void CreateParams(TCreateParams& Params);
    virtual QWidget* CreateWidget(const TCreateParams& Params);
    virtual void DestroyHandle();
    virtual void DestroyWnd();
    // The top-level window of a form is entered in the window directory here.
    virtual void CreateTopLevelHandle(const TCreateParams&) {}
    // True for widgets that paint themselves (Qt's edit): their paint is not sent as
    // WM_PAINT.
    virtual bool NativePaint() const { return false; }

    TRect GetClientRect() const override;
    TPoint GetClientOrigin() const override;
    void SetClientSize(const TPoint& Value) override;
    std::string GetText() const override;
    void SetTextBuf(const std::string& Value) override;
    // The non-client frame around the client area, as widths of its left, top, right and
    // bottom sides: the part inside the widget (the border width) and, for top-level
    // windows, the window manager's frame outside it.
    virtual TRect WidgetInsets() const;
    virtual TRect FrameInsets() const { return {}; }
    // Places the widget as the bounds say (in its Qt parent's coordinates, or on the
    // screen for a top-level window).
    virtual void ApplyWidgetGeometry();
    void SetWindowHandle(win::HWND Value) { FHandle = Value; }

    virtual void AlignControls(TControl* AControl, TRect& Rect);
    virtual void AdjustClientRect(TRect& Rect);
    void AlignControl(TControl* AControl);
    void UpdateShowing();
    void UpdateControlState();
    void RemoveFocus(bool Removing);

    virtual void PaintWindow(win::HDC DC);
    void PaintHandler(TMessage& Message);
    void PaintControls(win::HDC DC, TControl* First);

    virtual void KeyDown(uint16_t& Key, TShiftState Shift);
    virtual void KeyUp(uint16_t& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    bool DoKeyDown(TMessage& Message);
    bool DoKeyUp(TMessage& Message);
    bool DoKeyPress(TMessage& Message);
    virtual void DoEnter();
    virtual void DoExit();
    bool IsMenuKey(TMessage& Message);
    bool IsControlMouseMsg(TMessage& Message);

    // The message handlers of TWinControl.
    void WMPaint(TMessage& Message);
    void WMEraseBkgnd(TMessage& Message);
    void WMNCPaint(TMessage& Message);
    void WMContextMenu(TMessage& Message);
    void WMSize(TMessage& Message);
    void WMSetFocus(TMessage& Message);
    void WMKillFocus(TMessage& Message);
    void WMKeyDown(TMessage& Message);
    void WMSysKeyDown(TMessage& Message);
    void WMKeyUp(TMessage& Message);
    void WMSysKeyUp(TMessage& Message);
    void WMChar(TMessage& Message);
    void WMGetDlgCode(TMessage& Message);
    void CNKeyDown(TMessage& Message);
    void CNChar(TMessage& Message);
    void CNSysChar(TMessage& Message);
    void CMDialogKey(TMessage& Message);
    void CMDialogChar(TMessage& Message);
    void CMFocusChanged(TMessage& Message);
    void CMEnter(TMessage& Message);
    void CMExit(TMessage& Message);
    void CMShowingChanged(TMessage& Message);
    void CMVisibleChanged(TMessage& Message);
    void CMEnabledChanged(TMessage& Message);
    void CMColorChanged(TMessage& Message);
    void CMFontChanged(TMessage& Message);
    void CMSysColorChange(TMessage& Message);
    void CMShowHintChanged(TMessage& Message);
    void CMCursorChanged(TMessage& Message);
    void CMCtl3DChanged(TMessage& Message);
    void CMParentCtl3DChanged(TMessage& Message);

private:
    void Insert(TControl* AControl);
    void Remove(TControl* AControl);
    void ApplyFontToWidget();
    void ApplyColorToWidget();
    void ApplyCursorToWidget();
    void DoAlign(TAlign AAlign, TControl* AControl, TRect& Rect);
    void DoAnchors(TControl* AControl);
    void ApplyChildGeometries();

    std::vector<TControl*> FControls;
    std::vector<TWinControl*> FWinControls;
    std::vector<TWinControl*> FTabList;
    QWidget* FWidget = nullptr;
    bool FTabStop = false;
    bool FShowing = false;
    bool FDoubleBuffered = false;
    TBorderWidth FBorderWidth = 0;
    std::unique_ptr<TBrush> FBrush;
    int32_t FAlignLevel = 0;
    bool FAlignPending = false;
    win::HWND FHandle = 0;
    bool FCtl3D = true;
    bool FParentCtl3D = true;
    bool FDockSite = false;
    bool FUseDockManager = false;
};

// ---- The painted controls -----------------------------------------------------------

// A control without window that paints on its parent's window.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;

    TCanvas* Canvas() const { return FCanvas.get(); }

    void Dispatch(TMessage& Message) override;

protected:
    virtual void Paint() {}
    void WMPaint(TMessage& Message);

private:
    std::unique_ptr<TControlCanvas> FCanvas;
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;

    TCanvas* Canvas() const { return FCanvas.get(); }

protected:
    virtual void Paint() {}
    void PaintWindow(win::HDC DC) override;

private:
    std::unique_ptr<TControlCanvas> FCanvas;
};

// ---- Finding controls ---------------------------------------------------------------

// The windowed control whose widget (or a widget inside it) this is.
TWinControl* FindControl(const QWidget* Widget);
// The windowed control at a screen point, nullptr over no window of ours.
TWinControl* FindVCLWindow(const TPoint& Pos);
// The control at a screen point: the windowed one there, or the graphic child of it at
// that point (disabled ones too with AllowDisabled).
TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled);
// The control that holds the mouse (a graphic control that is being pressed, for
// example), nullptr when none.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* Control);

// The mouse: its position on the screen and the capture.
class TMouse {
public:
    TPoint CursorPos() const;
    void SetCursorPos(const TPoint& Value);
    win::HWND Capture() const;
    int32_t WheelScrollLines() const;
};
TMouse* Mouse();

// The parts of a hint text before and after its first "|" (the whole text for both
// when it has none).
std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);

// The class library's own error texts of this unit.
extern const TResStringRec SCannotFocus;
extern const TResStringRec SParentRequired;
extern const TResStringRec SControlParentSetToSelf;

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

} // namespace vcl
