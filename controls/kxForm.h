// The package's form classes: TkxCustomForm (bounds as a record, Alt with the keypad's
// Enter recentres, a hook for caption changes, modal show without a minimise button),
// TkxForm (moving kept inside the work area, AfterShow) and TkxThemedForm (the visual
// scheme and the theme gradient of the background, kept current on theme changes).
#pragma once

#include "controls/kxExtCtrls.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"

#include <cstdint>
#include <string>

// Left, top, width and height of a form.
struct TkxFormBounds {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};
// A Left or Top of this value is left unchanged by SetBounds (a negative Width or Height
// too).
constexpr int32_t kxKeepPosition = int32_t(0x80000000u);
// The key data of Enter on the numeric keypad with Alt held.
constexpr uint32_t kxAltKeypadEnterKeyData = 0x211C0001;

// Moves Rect (never resizing it) into WorkArea: a left edge beyond the area's left
// moves it right, else a right edge beyond the area's right moves it left; the same
// for top and bottom.
void KeepInWorkArea(win::RECT& Rect, const vcl::TRect& WorkArea);

class TkxCustomForm : public vcl::TForm {
public:
    explicit TkxCustomForm(vcl::TComponent* AOwner, int32_t Dummy = 0);

    // Runs the steps that follow construction (Initialize); kxCreateForm calls it.
    virtual void AfterConstruction();

    // Shows the form as a popup of the active form (pmAuto); a single or sizeable border
    // loses its minimise button.
    vcl::TModalResult ShowModal() override;
    // True once the form has been shown modally.
    bool ShownModally() const { return FShownModally; }

    using vcl::TForm::SetBounds;
    virtual TkxFormBounds GetBounds() const;
    // kxKeepPosition keeps Left or Top, a negative Width or Height keeps that extent.
    virtual void SetBounds(const TkxFormBounds& Bounds);
    // Always False: the form is created in code, writing it does nothing.
    virtual bool GetOldCreateOrder() const;
    virtual void SetOldCreateOrder(bool Value);

    // Handled by the form when enabled and active: HandleShortCut, then the form's
    // shortcuts and action lists.
    bool IsShortCut(vcl::TMessage& Message) override;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    // Called after the window text changed.
    virtual void TextChanged(const std::string& NewCaption);
    // Called right after construction; nothing to do here.
    virtual TkxCustomForm* Initialize();
    // Alt with the keypad's Enter recentres a form that is neither minimised nor
    // maximised.
    virtual bool HandleShortCut(vcl::TMessage& Message);

    bool OnlyWorkAreaMoving() const { return FOnlyWorkAreaMoving; }
    void SetOnlyWorkAreaMoving(bool Value) { FOnlyWorkAreaMoving = Value; }
    // After the form has become visible.
    vcl::TNotifyEvent AfterShow;

private:
    void WMMoving(vcl::TMessage& Message);

    bool FShownModally = false;
    bool FOnlyWorkAreaMoving = false;
};

class TkxForm : public TkxCustomForm {
public:
    explicit TkxForm(vcl::TComponent* AOwner, int32_t Dummy = 0) : TkxCustomForm(AOwner, Dummy) {}

    using TkxCustomForm::AfterShow;
    using TkxCustomForm::OnlyWorkAreaMoving;
    using TkxCustomForm::SetOnlyWorkAreaMoving;
};

class TkxThemedForm : public TkxForm {
public:
    explicit TkxThemedForm(vcl::TComponent* AOwner, int32_t Dummy = 0);

    void AfterConstruction() override;

    // The scheme of the gradient: with NativeTheme the Luna blue one takes the native
    // colours.
    bool NativeTheme() const { return FNativeTheme; }
    void SetNativeTheme(bool Value);
    uint8_t Scheme() const { return FScheme; }
    const TkxThemeGradient& ThemeGradient() const { return FThemeGradient; }

    vcl::TNotifyEvent OnThemeChanged;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    // Stores the scheme, updates the gradient and tells of the change.
    virtual void SetScheme(uint8_t Value);
    virtual void DoThemeChanged();
    virtual void UpdateGradient();

private:
    void ReadScheme();

    bool FNativeTheme = false;
    uint8_t FScheme = 0;
    TkxThemeGradient FThemeGradient;
};

// The theme key of the themed form's gradient for a scheme (0: no gradient).
int32_t ThemedFormGradientKey(uint8_t Scheme, bool NativeTheme);

// A form made and then given its after-construction steps.
template <class T, class... Args> T* kxCreateForm(Args&&... args) {
    T* form = new T(std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
}
