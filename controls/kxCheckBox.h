// The package's check box and radio button, painted completely from the package's bitmap
// strips in a flat, classic, XP or Vista look, with hot-tracking, an embossed disabled
// caption, radio groups by group index, a read-only mode and keys (Space, plus, minus);
// and the expand buttons drawn as a plus/minus or a details toggle from the same control.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

#include <cstdint>
#include <memory>
#include <string>

enum TkxCheckType : uint8_t { ctCheckBox, ctRadioButton };
enum TkxCheckBoxState : uint8_t { cbsUnchecked, cbsChecked, cbsGrayed };

// Where the glyph and the caption stand: T is the height of "Wg" in the control's font,
// StripHeight the height of the strip's cells. Without a caption T is ignored.
struct TkxGlyphLayout {
    int32_t GlyphTop = 0;
    int32_t CaptionTop = 2;
    // The bottom of the glyph rectangle.
    int32_t GlyphBottom = 0;
};
TkxGlyphLayout CheckGlyphLayout(int32_t StripHeight, bool HasCaption, int32_t T);

class TkxCustomCheckBox : public vcl::TCustomControl {
public:
    explicit TkxCustomCheckBox(vcl::TComponent* AOwner);
    ~TkxCustomCheckBox() override;

    vcl::TLeftRight Alignment() const { return FAlignment; }
    void SetAlignment(vcl::TLeftRight Value);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool Value) { FAllowAllUp = Value; }
    void SetAutoSize(bool Value) override;
    bool Checked() const { return FChecked; }
    TkxCheckType CheckType() const { return FCheckType; }
    void SetCheckType(TkxCheckType Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    // A strip of six square images in the state order, used in place of the package's.
    vcl::TBitmap* Glyph() const { return FGlyph.get(); }
    void SetGlyph(const vcl::TBitmap* Value);
    int32_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int32_t Value) { FGroupIndex = Value; }
    // Stored for the form only: the caption's place does not depend on it.
    vcl::TTextLayout Layout() const { return FLayout; }
    void SetLayout(vcl::TTextLayout Value) { FLayout = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool ReadOnlyBeep() const { return FReadOnlyBeep; }
    void SetReadOnlyBeep(bool Value) { FReadOnlyBeep = Value; }
    // Grayed whenever the box is disabled, checked or not: whoever stores the box's
    // setting stores Checked, never State.
    TkxCheckBoxState State() const;
    void SetState(TkxCheckBoxState Value);
    int32_t Style() const { return FStyle; }
    bool Themed() const { return FThemed; }
    void SetThemed(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);

    // The image of the strip drawn now (0 to 5 in the state order, plus the style's
    // offset for the package's strips).
    int32_t ImageIndex();

    virtual void SetStyle(int32_t Value);
    virtual void SetCheckedByUser(bool Value);
    virtual void SetChecked(bool Value);
    virtual void Toggle();

    void Click() override;
    void Dispatch(vcl::TMessage& Message) override;

protected:
    // The caption measured as it is drawn; an empty caption gives an empty rectangle.
    virtual vcl::TRect CaptionRect();
    // The strip of the current look (the package's, or the user's Glyph when it has one).
    virtual vcl::TBitmap* GlyphStrip();
    virtual std::string CaptionText() const;
    // Whether the strip in use is the user's Glyph (whose images have no styles).
    bool UsesOwnGlyph() const;

    void Paint() override;
    void Loaded() override;
    void CreateWnd() override;
    void KeyUp(uint16_t& Key, vcl::TShiftState Shift) override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    bool CanAutoSize(int32_t& NewWidth, int32_t& NewHeight) override;
    void ActionChange(vcl::TObject* Sender, bool CheckDefaults) override;
    vcl::TControlActionLinkClass GetActionLinkClass() const override;

    // The height of the strip's cells (or of the user's Glyph).
    int32_t StripHeight();
    void AdjustBounds();

private:
    void ButtonPressed(int32_t Group, TkxCustomCheckBox* Sender);
    bool DialogChar(uint16_t CharCode);
    void PaintParentBackground();

    vcl::TLeftRight FAlignment = vcl::taRightJustify;
    bool FAllowAllUp = true;
    bool FChecked = false;
    TkxCheckType FCheckType = ctCheckBox;
    bool FFlat = true;
    std::unique_ptr<vcl::TBitmap> FGlyph;
    int32_t FGroupIndex = 0;
    vcl::TTextLayout FLayout = vcl::tlCenter;
    bool FReadOnly = false;
    bool FReadOnlyBeep = false;
    int32_t FStyle = 1;
    bool FThemed = true;
    bool FTransparent = false;
    bool FHot = false;
    bool FClickSuppressed = false;
};

class TkxCheckBox : public TkxCustomCheckBox {
public:
    using TkxCustomCheckBox::TkxCustomCheckBox;
};

// The plus/minus button; Checked is published as Expanded.
class TkxExpandButton : public TkxCustomCheckBox {
public:
    using TkxCustomCheckBox::TkxCustomCheckBox;

    bool Expanded() const { return Checked(); }
    void SetExpanded(bool Value) { SetChecked(Value); }

protected:
    vcl::TBitmap* GlyphStrip() override;
};

// The details toggle of the dialogs.
class TkxDialogExpandButton : public TkxExpandButton {
public:
    using TkxExpandButton::TkxExpandButton;

protected:
    vcl::TBitmap* GlyphStrip() override;
};
