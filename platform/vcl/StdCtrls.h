// The class library's standard controls that the programs use: the push button and the
// single-line edit.
//
// The push button is drawn and driven by this layer itself, as the system's button
// window would do it (there is no Qt button underneath, so Qt adds no mnemonics and no
// default-button handling of its own): it takes the focus on a click, tracks the
// pressed state while the mouse is held, clicks on release inside or on Space, and with
// BS_OWNERDRAW in its style it asks itself to draw through CN_DRAWITEM. Enter and Escape
// reach it as dialog keys (Default, Cancel), its accelerator as a dialog character.
//
// The edit is Qt's line edit; its text is Windows-1252 at this layer's boundary.
#pragma once

#include "platform/vcl/Controls.h"

#include <memory>
#include <string>

class QLineEdit;
class QProxyStyle;

namespace vcl {

// The base of the class library's button controls.
class TButtonControl : public TWinControl {
public:
    explicit TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {}
};

class TButton : public TButtonControl {
public:
    explicit TButton(TComponent* AOwner);

    // Sets the form's ModalResult to the button's, then OnClick or the action.
    void Click() override;

    // Escape presses it.
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    // Enter presses it while the focus is on a control that is no button.
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }
    // Whether Enter presses the button now (it is focused, or the default one).
    bool Active() const { return FActive; }
    // Held down by the mouse or Space now.
    bool Pressed() const { return FPressed && FMouseInside; }
    // The system style (BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_OWNERDRAW) it was made with.
    win::DWORD ButtonStyle() const { return FStyle; }

    void Dispatch(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;

protected:
    // Shows the button as the default one or not (the focus moved).
    virtual void SetButtonStyle(bool ADefault);
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;

    void CMDialogKey(TMessage& Message);
    void CMDialogChar(TMessage& Message);
    void CMFocusChanged(TMessage& Message);
    void CNCommand(TMessage& Message);

private:
    // The system button's own behaviour.
    void PaintButton(win::HDC DC);
    void Press(bool Down);

    bool FCancel = false;
    bool FDefault = false;
    bool FActive = false;
    TModalResult FModalResult = mrNone;
    win::DWORD FStyle = 0;
    bool FPressed = false;
    bool FMouseInside = false;
    bool FSpaceDown = false;
};

class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* AOwner);
    ~TCustomEdit() override;

    void Clear();
    void SelectAll();
    void ClearSelection();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void Undo();

    // Positions are 0-based character offsets, as the edit's own.
    int32_t SelStart() const;
    void SetSelStart(int32_t Value);
    int32_t SelLength() const;
    void SetSelLength(int32_t Value);
    std::string SelText() const;
    void SetSelText(const std::string& Value);
    // Changed by the user since the program last set the text (or cleared the flag).
    bool Modified() const;
    void SetModified(bool Value);

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    // 0 is no limit.
    int32_t MaxLength() const { return FMaxLength; }
    void SetMaxLength(int32_t Value);
    // #0 shows the text; any other character (Windows-1252) stands for every character.
    char PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(char Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool Value) { FAutoSelect = Value; }
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value) { FHideSelection = Value; }
    void SetAutoSize(bool Value) override;

    // Told of every change of the text, by the user or the program.
    TNotifyEvent OnChange;

    void Dispatch(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;

protected:
    virtual void Change();
    void DoEnter() override;
    QWidget* CreateWidget(const TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    bool NativePaint() const override { return true; }
    std::string GetText() const override;
    void SetTextBuf(const std::string& Value) override;
    // The height of one line of the font and the border, when AutoSize asks for it.
    void AdjustHeight();

private:
    QLineEdit* Edit() const;
    void ApplyEditSettings();
    void UpdateHeight();
    void WMNCPaint(TMessage& Message);

    bool FReadOnly = false;
    int32_t FMaxLength = 0;
    char FPasswordChar = 0;
    TBorderStyle FBorderStyle = bsSingle;
    bool FAutoSelect = true;
    bool FHideSelection = true;
    bool FModified = false;
    bool FSettingText = false;
    std::unique_ptr<QProxyStyle> FStyle;
};

class TEdit : public TCustomEdit {
public:
    explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
};

} // namespace vcl
