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
// The edit is Qt's line edit, the memo Qt's plain-text edit; their texts are Windows-1252
// at this layer's boundary. Keys reach both through the class library's routing first (the
// form's key preview, the dialog keys), and only what is left goes on to Qt's widget.
//
// The combo box is Qt's combo box (StdCtrlsComboBox.cpp).
//
// The group box paints itself (StdCtrlsGroupBox.cpp): an etched frame with its caption
// on the top line; its children lie inside the frame, below the caption.
//
// The label is a graphic control that draws its caption with DrawText on its parent's
// window; an accelerator in it moves the focus to its FocusControl.
#pragma once

#include "platform/vcl/Controls.h"

#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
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
    virtual void SelectAll();
    virtual void ClearSelection();
    virtual void CopyToClipboard();
    virtual void CutToClipboard();
    virtual void PasteFromClipboard();
    virtual void Undo();

    // Positions are 0-based character offsets, as the edit's own.
    virtual int32_t SelStart() const;
    virtual void SetSelStart(int32_t Value);
    virtual int32_t SelLength() const;
    virtual void SetSelLength(int32_t Value);
    virtual std::string SelText() const;
    virtual void SetSelText(const std::string& Value);
    // Changed by the user since the program last set the text (or cleared the flag).
    virtual bool Modified() const;
    virtual void SetModified(bool Value);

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
    // Gives the widget the settings (read-only, length, password, border).
    virtual void ApplyEditSettings();
    // The widget's text changed: Change, unless the program is setting the text.
    void WidgetTextChanged();
    // Changes of the text by the program, which the widget must not report as the user's.
    bool FSettingText = false;
    bool FModified = false;

private:
    QLineEdit* Edit() const;
    void UpdateHeight();
    void WMNCPaint(TMessage& Message);

    bool FReadOnly = false;
    int32_t FMaxLength = 0;
    char FPasswordChar = 0;
    TBorderStyle FBorderStyle = bsSingle;
    bool FAutoSelect = true;
    bool FHideSelection = true;
    std::unique_ptr<QProxyStyle> FStyle;
};

class TEdit : public TCustomEdit {
public:
    explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
};

enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

// The multi-line edit. Its lines are the lines it shows: with WordWrap on, a paragraph that
// wraps counts as several (as the system's multi-line edit counts them); the text keeps
// CR LF between paragraphs.
class TCustomMemo : public TCustomEdit {
public:
    explicit TCustomMemo(TComponent* AOwner);
    ~TCustomMemo() override;

    TStrings* Lines() const { return FLines.get(); }
    void SetLines(const TStrings* Value);

    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    // Wraps at the right edge; no horizontal scrolling then.
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    // Enter makes a new line (else it goes to the form's default button).
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool Value) { FWantReturns = Value; }

    // The caret's position; setting SelStart scrolls it into view.
    int32_t SelStart() const override;
    void SetSelStart(int32_t Value) override;
    int32_t SelLength() const override;
    void SetSelLength(int32_t Value) override;
    std::string SelText() const override;
    void SetSelText(const std::string& Value) override;
    void SelectAll() override;
    void ClearSelection() override;
    void CopyToClipboard() override;
    void CutToClipboard() override;
    void PasteFromClipboard() override;
    void Undo() override;
    bool Modified() const override;
    void SetModified(bool Value) override;

    // The Qt widget (nullptr before the window is made).
    QPlainTextEdit* Memo() const;

    void DefaultHandler(TMessage& Message) override;

protected:
    // Entering a memo keeps its selection (AutoSelect is the single-line edit's).
    void DoEnter() override { TWinControl::DoEnter(); }
    QWidget* CreateWidget(const TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void ApplyEditSettings() override;
    std::string GetText() const override;
    void SetTextBuf(const std::string& Value) override;

private:
    class TMemoStrings;

    std::unique_ptr<TStrings> FLines;
    TScrollStyle FScrollBars = ssNone;
    bool FWordWrap = true;
    bool FWantReturns = true;
};

class TMemo : public TCustomMemo {
public:
    explicit TMemo(TComponent* AOwner) : TCustomMemo(AOwner) {}
};

// The static text; opaque in its colour (the parent's unless ParentColor is off) until made
// transparent.
class TCustomLabel : public TGraphicControl {
public:
    explicit TCustomLabel(TComponent* AOwner);
    ~TCustomLabel() override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    // Fits the size to the text (only the height when word-wrapping).
    void SetAutoSize(bool Value) override;
    TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    bool Transparent() const;
    void SetTransparent(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);

    void Dispatch(TMessage& Message) override;

protected:
    void Paint() override;
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Draws (or with DT_CALCRECT measures) the caption into Rect.
    virtual void DoDrawText(TRect& Rect, uint32_t Flags);
    virtual void AdjustBounds();

private:
    void CMDialogChar(TMessage& Message);

    TAlignment FAlignment = taLeftJustify;
    TWinControl* FFocusControl = nullptr;
    TTextLayout FLayout = tlTop;
    bool FShowAccelChar = true;
    bool FWordWrap = false;
};

class TLabel : public TCustomLabel {
public:
    explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
};

enum TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList };

// The combo box: Qt's combo box with the items held here (Windows-1252). csDropDownList
// allows no free text; OnChange tells of the user's choice or edit, never of the program's.
class TCustomComboBox : public TWinControl {
public:
    explicit TCustomComboBox(TComponent* AOwner);
    ~TCustomComboBox() override;

    TStrings* Items() const { return FItems.get(); }
    void SetItems(const TStrings* Value);
    // -1: no item is selected.
    int32_t ItemIndex() const;
    void SetItemIndex(int32_t Value);
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle Value);
    // The rows the list shows when dropped down.
    int32_t DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int32_t Value);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    void Clear();

    TNotifyEvent OnChange;

protected:
    virtual void Change();
    QWidget* CreateWidget(const TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    // Qt's combo box draws itself.
    bool NativePaint() const override { return true; }
    std::string GetText() const override;
    void SetTextBuf(const std::string& Value) override;

private:
    QComboBox* Combo() const;
    void FillWidget();

    std::unique_ptr<TStringList> FItems;
    int32_t FItemIndex = -1;
    TComboBoxStyle FStyle = csDropDown;
    int32_t FDropDownCount = 8;
    bool FSorted = false;
    bool FFilling = false;
};

class TComboBox : public TCustomComboBox {
public:
    explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
};

// A captioned frame holding child controls; its client area (where aligned children go)
// starts below the caption's line and leaves the frame free on every side.
class TCustomGroupBox : public TCustomControl {
public:
    explicit TCustomGroupBox(TComponent* AOwner);

    void Dispatch(TMessage& Message) override;

protected:
    void AdjustClientRect(TRect& Rect) override;
    void Paint() override;

private:
    int32_t CaptionHeight();
};

class TGroupBox : public TCustomGroupBox {
public:
    explicit TGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner) {}
};

} // namespace vcl
