// The package's labels: TkxLabel adds a text shadow, turned text, enter and leave events
// that fire only while the program is the foreground task and an accelerator that falls
// back to OnClick; TkxHtmlLabel draws its caption in the HTML subset of kxHtmlText.
#pragma once

#include "controls/kxShadowText.h"

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

#include <cstdint>
#include <string>

enum TkxAngle : uint8_t { ang0, ang90, ang180, ang270 };
enum TEllipsisPosition : uint8_t { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };

class TkxCustomLabel : public vcl::TGraphicControl {
public:
    explicit TkxCustomLabel(vcl::TComponent* AOwner);
    ~TkxCustomLabel() override;

    vcl::TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(vcl::TAlignment Value);
    TkxAngle Angle() const { return FAngle; }
    void SetAngle(TkxAngle Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) override;
    TEllipsisPosition EllipsisPosition() const { return FEllipsisPosition; }
    void SetEllipsisPosition(TEllipsisPosition Value);
    vcl::TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(vcl::TWinControl* Value);
    vcl::TTextLayout Layout() const { return FLayout; }
    void SetLayout(vcl::TTextLayout Value);
    vcl::TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(vcl::TColor Value);
    uint8_t ShadowSize() const;
    void SetShadowSize(uint8_t Value);
    TkxShadowPosition ShadowPos() const { return FShadowPos; }
    void SetShadowPos(TkxShadowPosition Value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    bool Transparent() const;
    void SetTransparent(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);

    // Whether the mouse is over the label as its enter and leave events last said.
    bool MouseOver() const { return FMouseOver; }

    vcl::TNotifyEvent OnMouseEnter;
    vcl::TNotifyEvent OnMouseLeave;
    vcl::TNotifyEvent OnDropMenuDown;

    void Dispatch(vcl::TMessage& Message) override;
    virtual void SetTextAndFit(vcl::TRect& Rect, const std::string& Text, uint32_t Flags);

protected:
    void Paint() override;
    void Loaded() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) override;

    virtual void DoDrawText(vcl::TRect& Rect, uint32_t Flags);
    virtual void DoDrawAngleText(vcl::TCanvas* ACanvas, const std::string& Text, TkxShadowPosition ShadowPos,
                                 win::COLORREF ShadowColor, int32_t ShadowOffset, uint32_t Flags, vcl::TRect& Rect);
    virtual void DoDrawShadowText(vcl::TCanvas* ACanvas, const std::string& Text, TkxShadowPosition ShadowPos,
                                  win::COLORREF ShadowColor, int32_t ShadowOffset, uint32_t Flags, vcl::TRect& Rect);
    virtual vcl::TColor GetTextColor() const;
    virtual vcl::TFontStyles GetTextStyle() const;
    virtual std::string GetLabelText() const;
    virtual void MouseEntered();
    virtual void MouseLeft();
    virtual void AdjustBounds();

    // The size used while a shadow position is set, and the one kept while it is not.
    uint8_t FShadowSizeSet = 0;
    uint8_t FShadowSizeKept = 1;

private:
    void CMMouseEnter();
    void CMMouseLeave();
    void CMDialogChar(vcl::TMessage& Message);
    // Fires enter or leave when the mouse state differs from what the events last said.
    void UpdateMouseOver();

    vcl::TAlignment FAlignment = vcl::taLeftJustify;
    TkxAngle FAngle = ang0;
    bool FAutoSize = true;
    TEllipsisPosition FEllipsisPosition = epNone;
    vcl::TWinControl* FFocusControl = nullptr;
    vcl::TTextLayout FLayout = vcl::tlTop;
    vcl::TColor FShadowColor = vcl::clBtnHighlight;
    TkxShadowPosition FShadowPos = spNone;
    bool FShowAccelChar = true;
    bool FWordWrap = false;
    bool FPressed = false;
    bool FMouseOver = false;
};

class TkxLabel : public TkxCustomLabel {
public:
    using TkxCustomLabel::TkxCustomLabel;
};

class TkxCustomHtmlLabel : public TkxCustomLabel {
public:
    explicit TkxCustomHtmlLabel(vcl::TComponent* AOwner);

    int32_t TabWidth() const { return FTabWidth; }
    void SetTabWidth(int32_t Value);

    // The caption without its tags.
    static void GetPlainText(const TkxCustomHtmlLabel* Label, std::string& Text);

protected:
    void Paint() override;
    void AdjustBounds() override;

private:
    int32_t FTabWidth = 10;
};

class TkxHtmlLabel : public TkxCustomHtmlLabel {
public:
    using TkxCustomHtmlLabel::TkxCustomHtmlLabel;
};

// The text with the HTML subset's tags cut out; a colour opening without ">" stays.
std::string StripHtmlTags(const std::string& Text);
