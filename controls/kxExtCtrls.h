// The extended controls' shared services: the package paint style read from the user's
// registry, small control utilities (password character, frame colours, foreground test,
// focus, anchors, message records, key data and dialog codes), the windowed control base
// TkxCustomControl that turns the class library's messages into overridable methods, the
// self-releasing reference-counted persistent and the string holder TkxVariant.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/win/Windows.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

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
