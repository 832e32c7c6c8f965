/*
 * Paints single-font and HTML text labels, sizes them to their text and tracks the mouse over
 * them. In the plain label, painting and measuring share DoDrawText, where DT_CALCRECT tells the
 * two apart; it settles flags, colours and shadow, then passes on to the straight or the turned
 * drawing. AdjustBounds turns the measured size into the control's bounds when auto sizing is on,
 * and stays idle during loading until Loaded calls it. Mouse and state messages come in through
 * Dispatch and meet in one hover flag. The HTML label paints and measures through the HTML text
 * routines instead, and StripHtmlTags reduces such a caption to plain text.
 */
#include "controls/kxLabels.h"

#include "controls/kxExtCtrls.h"
#include "controls/kxHtmlText.h"

#include "Runtime/kxStr.h"

#include "platform/vcl/Forms.h"

using vcl::TColor;
using vcl::TMessage;
using vcl::TRect;

namespace {

uint32_t AlignmentFlag(vcl::TAlignment Alignment) {
    switch (Alignment) {
    case vcl::taRightJustify:
        return win::DT_RIGHT;
    case vcl::taCenter:
        return win::DT_CENTER;
    default:
        return win::DT_LEFT;
    }
}

uint32_t EllipsisFlag(TEllipsisPosition Position) {
    switch (Position) {
    case epPathEllipsis:
        return win::DT_PATH_ELLIPSIS;
    case epEndEllipsis:
        return win::DT_END_ELLIPSIS;
    case epWordEllipsis:
        return win::DT_WORD_ELLIPSIS;
    default:
        return 0;
    }
}

} // namespace

// ---- TkxCustomLabel -----------------------------------------------------------------

TkxCustomLabel::TkxCustomLabel(vcl::TComponent* AOwner) : vcl::TGraphicControl(AOwner) {
    vcl::TControlStyle style = ControlStyle();
    style.Include(vcl::csReplicatable);
    // Without csOpaque the label starts out transparent; Transparent reads this style flag and no
    // field of its own.
    style.Exclude(vcl::csOpaque);
    SetControlStyle(style);
    SetBounds(Left(), Top(), 65, 17);
}

TkxCustomLabel::~TkxCustomLabel() = default;

void TkxCustomLabel::SetAlignment(vcl::TAlignment Value) {
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    Invalidate();
}

void TkxCustomLabel::SetAngle(TkxAngle Value) {
    if (FAngle == Value)
        return;
    FAngle = Value;
    Invalidate();
}

void TkxCustomLabel::SetAutoSize(bool Value) {
    if (FAutoSize == Value)
        return;
    FAutoSize = Value;
    // Auto sizing and an ellipsis exclude each other: a label that fits its text has nothing to
    // shorten. SetEllipsisPosition keeps the same rule from the other side.
    if (Value)
        FEllipsisPosition = epNone;
    AdjustBounds();
    Invalidate();
}

void TkxCustomLabel::SetEllipsisPosition(TEllipsisPosition Value) {
    if (FEllipsisPosition == Value)
        return;
    FEllipsisPosition = Value;
    if (Value != epNone)
        FAutoSize = false;
    Invalidate();
}

void TkxCustomLabel::SetFocusControl(vcl::TWinControl* Value) {
    if (FFocusControl == Value)
        return;
    // The free notification lets Notification clear the pointer when the focus control is
    // destroyed first; without it CMDialogChar would use a dangling pointer. The old control is
    // signed off before the new one is signed on.
    if (FFocusControl)
        FFocusControl->RemoveFreeNotification(this);
    FFocusControl = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TkxCustomLabel::SetLayout(vcl::TTextLayout Value) {
    if (FLayout == Value)
        return;
    FLayout = Value;
    Invalidate();
}

void TkxCustomLabel::SetShadowColor(TColor Value) {
    if (FShadowColor == Value)
        return;
    FShadowColor = Value;
    Invalidate();
}

// With the shadow off, the size reported is the one kept for its return, not the zero that is in
// force.
uint8_t TkxCustomLabel::ShadowSize() const {
    return FShadowPos != spNone ? FShadowSizeSet : FShadowSizeKept;
}

void TkxCustomLabel::SetShadowSize(uint8_t Value) {
    if (Value == FShadowSizeSet)
        return;
    // With no shadow showing, the new size is only stored for SetShadowPos to pick up, so neither
    // the bounds nor the picture change.
    if (FShadowPos == spNone) {
        FShadowSizeKept = Value;
        return;
    }
    FShadowSizeSet = Value;
    AdjustBounds();
    Invalidate();
}

void TkxCustomLabel::SetShadowPos(TkxShadowPosition Value) {
    if (FShadowPos == Value)
        return;
    // Hiding the shadow parks its size and showing it brings the size back: size 3 becomes kept 3
    // and set 0, then set 3 again. A zero is replaced by 1 both ways, so a shadow switched on is
    // at least one pixel deep. A move between two visible positions leaves the size alone.
    if (Value == spNone) {
        FShadowSizeKept = FShadowSizeSet ? FShadowSizeSet : 1;
        FShadowSizeSet = 0;
    } else if (FShadowPos == spNone) {
        FShadowSizeSet = FShadowSizeKept ? FShadowSizeKept : 1;
    }
    FShadowPos = Value;
    AdjustBounds();
    Invalidate();
}

void TkxCustomLabel::SetShowAccelChar(bool Value) {
    if (FShowAccelChar == Value)
        return;
    FShowAccelChar = Value;
    Invalidate();
}

bool TkxCustomLabel::Transparent() const {
    return !ControlStyle().Contains(vcl::csOpaque);
}

void TkxCustomLabel::SetTransparent(bool Value) {
    if (Transparent() == Value)
        return;
    vcl::TControlStyle style = ControlStyle();
    if (Value)
        style.Exclude(vcl::csOpaque);
    else
        style.Include(vcl::csOpaque);
    SetControlStyle(style);
    Invalidate();
}

void TkxCustomLabel::SetWordWrap(bool Value) {
    if (FWordWrap == Value)
        return;
    FWordWrap = Value;
    AdjustBounds();
    Invalidate();
}

TColor TkxCustomLabel::GetTextColor() const {
    return Font()->Color();
}

vcl::TFontStyles TkxCustomLabel::GetTextStyle() const {
    return Font()->Style();
}

std::string TkxCustomLabel::GetLabelText() const {
    return Caption();
}

void TkxCustomLabel::MouseEntered() {
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TkxCustomLabel::MouseLeft() {
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TkxCustomLabel::Paint() {
    vcl::TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    if (!Transparent()) {
        canvas->Brush()->SetColor(Color());
        canvas->Brush()->SetStyle(vcl::bsSolid);
        canvas->FillRect(ClientRect());
    }
    canvas->Brush()->SetStyle(vcl::bsClear);
    TRect rect = ClientRect();
    // One pixel is left free on each side; AdjustBounds narrows its rectangle the same way before
    // measuring.
    ++rect.Left;
    --rect.Right;
    uint32_t flags = win::DT_EXPANDTABS | (FWordWrap ? win::DT_WORDBREAK : 0) | AlignmentFlag(FAlignment);
    // Measuring overwrites the rectangle it is given, so it works on a copy. With a height of 40
    // and a measured bottom of 16 there are 24 pixels to spare: bottom layout moves the text down
    // by 24, centre layout by 12. Turned text ignores this shift, as DoDrawAngleText places itself
    // from the layout and the client rectangle.
    if (FLayout != vcl::tlTop) {
        TRect measured = rect;
        DoDrawText(measured, flags | win::DT_CALCRECT);
        const int32_t room = Height() - measured.Bottom;
        win::OffsetRect(&rect, 0, FLayout == vcl::tlBottom ? room : room / 2);
    }
    DoDrawText(rect, flags);
}

void TkxCustomLabel::DoDrawText(TRect& Rect, uint32_t Flags) {
    std::string text = GetLabelText();
    // Text that shows nothing, either empty or a lone accelerator mark, is measured as a space so
    // that an auto-sized label keeps the height of a line.
    if ((Flags & win::DT_CALCRECT) && (text.empty() || (FShowAccelChar && text == "&")))
        text += ' ';
    if (!FShowAccelChar)
        Flags |= win::DT_NOPREFIX;
    Flags |= EllipsisFlag(FEllipsisPosition);
    Flags = uint32_t(DrawTextBiDiModeFlags(int32_t(Flags)));
    vcl::TCanvas* canvas = Canvas();
    // The font is assigned before colour and style, since assigning it afterwards would overwrite
    // both.
    canvas->SetFont(Font());
    canvas->Font()->SetColor(GetTextColor());
    canvas->Font()->SetStyle(GetTextStyle());
    TkxShadowPosition position = FShadowPos;
    int32_t offset = FShadowPos != spNone ? ShadowSize() : 0;
    TColor shadowColor = FShadowColor;
    // A disabled label is drawn in grey over a highlight. If it has no shadow, one of a single
    // pixel to the lower right is made up for the embossed look; an existing shadow keeps its
    // place and depth and changes only its colour.
    if (!Enabled()) {
        if (offset == 0) {
            position = spRightBottom;
            offset = 1;
        }
        canvas->Font()->SetColor(vcl::clGrayText);
        shadowColor = vcl::clBtnHighlight;
    }
    const win::COLORREF shadowRGB = vcl::ColorToRGB(shadowColor);
    if (FAngle != ang0)
        DoDrawAngleText(canvas, text, position, shadowRGB, offset, Flags, Rect);
    else
        DoDrawShadowText(canvas, text, position, shadowRGB, offset, Flags, Rect);
}

void TkxCustomLabel::DoDrawShadowText(vcl::TCanvas* ACanvas, const std::string& Text, TkxShadowPosition ShadowPos,
                                      win::COLORREF ShadowColor, int32_t ShadowOffset, uint32_t Flags, TRect& Rect) {
    // A text colour of clNone leaves out text and shadow alike. Measuring still goes ahead, so the
    // label keeps its size, and a disabled label passes because its colour is already grey by now.
    if (!(Flags & win::DT_CALCRECT) && Enabled() && ACanvas->Font()->Color() == vcl::clNone)
        return;
    DrawShadowText(ACanvas->Handle(), Text, -1, ShadowPos, ShadowColor, ShadowOffset, Flags, Rect);
}

void TkxCustomLabel::DoDrawAngleText(vcl::TCanvas* ACanvas, const std::string& Text, TkxShadowPosition ShadowPos,
                                     win::COLORREF ShadowColor, int32_t ShadowOffset, uint32_t Flags, TRect& Rect) {
    // FAngle counts quarter turns, while the font's orientation is in tenths of a degree: a value
    // of 1 gives 90 degrees and an orientation of 900.
    const int32_t degrees = 90 * int32_t(FAngle);
    ACanvas->Font()->SetStyle(GetTextStyle());
    // The turned font stays the canvas font's own, so nothing is left to release.
    ACanvas->Font()->SetOrientation(degrees * 10);
    const bool measuring = (Flags & win::DT_CALCRECT) != 0;
    TkxAngleInfo info;
    CalcAngleInfo(ACanvas, degrees, Text, FAlignment, FLayout, measuring, info, ClientRect());
    // Only the right and bottom edges are set from the turned text's size; the caller's left and
    // top stay, as with DT_CALCRECT in straight drawing.
    if (measuring) {
        Rect.Right = Rect.Left + info.Width;
        Rect.Bottom = Rect.Top + info.Height;
        return;
    }
    ACanvas->Brush()->SetStyle(vcl::bsClear);
    if (Enabled()) {
        const TColor textColor = GetTextColor();
        if (textColor == vcl::clNone)
            return;
        const TColor color = ACanvas->Font()->Color();
        if (ShadowOffset != 0) {
            // An empty rectangle at the text's origin serves as a point here: its shifted top left
            // corner is where the shadow starts. The shadow goes down first so that the text
            // covers it.
            const TRect moved = ShadowRect(TRect{info.X, info.Y, info.X, info.Y}, ShadowPos, ShadowOffset);
            DoTextOut(ACanvas, moved.Left, moved.Top, Text, TColor(ShadowColor));
        }
        DoTextOut(ACanvas, info.X, info.Y, Text, color);
    } else {
        // The disabled look is fixed at one pixel down and right, whatever shadow position and
        // offset were passed in.
        DoTextOut(ACanvas, info.X + 1, info.Y + 1, Text, vcl::clBtnHighlight);
        DoTextOut(ACanvas, info.X, info.Y, Text, vcl::clGrayText);
    }
}

void TkxCustomLabel::AdjustBounds() {
    // While the component is loading its properties are still incomplete, so measuring waits for
    // Loaded.
    if ((ComponentState() & vcl::csLoading) || !FAutoSize)
        return;
    TRect rect = ClientRect();
    ++rect.Left;
    --rect.Right;
    DoDrawText(rect, win::DT_EXPANDTABS | win::DT_CALCRECT | (FWordWrap ? win::DT_WORDBREAK : 0));
    int32_t x = Left();
    // Right-aligned text keeps its right edge in place: at left 100 and width 65, a new width of
    // 45 moves the label to 120, and the edge stays at 165.
    if (FAlignment == vcl::taRightJustify)
        x += Width() - rect.Right;
    SetBounds(x, Top(), rect.Right, rect.Bottom);
}

// Measures with the caller's flags and sets the bounds whether or not auto sizing is on. The left
// and top of Rect become the label's position, and its right edge limits the width when the flags
// ask for word breaks.
void TkxCustomLabel::SetTextAndFit(TRect& Rect, const std::string& Text, uint32_t Flags) {
    SetCaption(Text);
    vcl::TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    win::DrawTextA(canvas->Handle(), Text, -1, &Rect, Flags | win::DT_CALCRECT);
    // Makes up for the pixel that Paint leaves free on each side.
    Rect.Right += 2;
    SetBoundsRect(Rect);
}

void TkxCustomLabel::Loaded() {
    vcl::TGraphicControl::Loaded();
    AdjustBounds();
}

void TkxCustomLabel::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
    vcl::TGraphicControl::Notification(AComponent, Operation);
    if (Operation == vcl::opRemove && AComponent == FFocusControl)
        FFocusControl = nullptr;
}

void TkxCustomLabel::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) {
    // While the left button is held, CMMouseLeave is ignored, so dragging off the label does not
    // end the hover; MouseUp makes up for it.
    if (Button == vcl::mbLeft && Enabled())
        FPressed = true;
    vcl::TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button == vcl::mbRight)
        UpdateMouseOver();
}

void TkxCustomLabel::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int32_t X, int32_t Y) {
    // Cleared even when the label was disabled during the press, and before UpdateMouseOver, which
    // then reports a leave that was held back.
    if (Button == vcl::mbLeft)
        FPressed = false;
    vcl::TGraphicControl::MouseUp(Button, Shift, X, Y);
    UpdateMouseOver();
}

// Works out the hover state from the cursor's real position instead of from enter and leave
// messages, for moments when those may not come. Events fire only on a change, so repeated calls
// do no harm.
void TkxCustomLabel::UpdateMouseOver() {
    const bool over = Enabled() && vcl::FindDragTarget(vcl::Mouse()->CursorPos(), true) == this && IsForegroundTask();
    if (over == FMouseOver)
        return;
    FMouseOver = over;
    if (over)
        MouseEntered();
    else
        MouseLeft();
}

void TkxCustomLabel::CMMouseEnter() {
    if (FMouseOver || !Enabled() || !IsForegroundTask())
        return;
    FMouseOver = true;
    MouseEntered();
}

void TkxCustomLabel::CMMouseLeave() {
    // A leave that arrives while disabled can be dropped, because CM_ENABLEDCHANGED has already
    // ended the hover through UpdateMouseOver.
    if (!FMouseOver || !Enabled() || FPressed)
        return;
    FMouseOver = false;
    MouseLeft();
}

void TkxCustomLabel::CMDialogChar(TMessage& Message) {
    if (!Enabled() || !FShowAccelChar || !vcl::IsAccel(uint16_t(Message.WParam), GetLabelText()))
        return;
    // The focus control takes precedence over OnClick: if it is set but cannot take the focus, the
    // key is left unhandled and no click follows. A result of 1 marks the key as used and ends the
    // search for its owner.
    if (FFocusControl) {
        if (FFocusControl->CanFocus()) {
            FFocusControl->SetFocus();
            Message.Result = 1;
        }
    } else if (OnClick) {
        OnClick(this);
        Message.Result = 1;
    }
}

void TkxCustomLabel::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case vcl::CM_MOUSEENTER:
        CMMouseEnter();
        vcl::TGraphicControl::Dispatch(Message);
        break;
    case vcl::CM_MOUSELEAVE:
        CMMouseLeave();
        vcl::TGraphicControl::Dispatch(Message);
        break;
    case vcl::CM_DIALOGCHAR:
        CMDialogChar(Message);
        break;
    case vcl::CM_ENABLEDCHANGED:
        vcl::TGraphicControl::Dispatch(Message);
        // Runs after the inherited handling, so disabling a label under the cursor sends its leave
        // event and enabling it sends an enter.
        UpdateMouseOver();
        Invalidate();
        break;
    case vcl::CM_VISIBLECHANGED:
        vcl::TGraphicControl::Dispatch(Message);
        if (Visible())
            UpdateMouseOver();
        break;
    case vcl::CM_TEXTCHANGED:
    case vcl::CM_FONTCHANGED:
        vcl::TGraphicControl::Dispatch(Message);
        AdjustBounds();
        Invalidate();
        break;
    default:
        vcl::TGraphicControl::Dispatch(Message);
    }
}

// ---- TkxCustomHtmlLabel -------------------------------------------------------------

TkxCustomHtmlLabel::TkxCustomHtmlLabel(vcl::TComponent* AOwner) : TkxCustomLabel(AOwner) {}

void TkxCustomHtmlLabel::SetTabWidth(int32_t Value) {
    if (FTabWidth == Value)
        return;
    FTabWidth = Value;
    Invalidate();
}

void TkxCustomHtmlLabel::GetPlainText(const TkxCustomHtmlLabel* Label, std::string& Text) {
    Text = StripHtmlTags(Label->Caption());
}

// Draws without DoDrawText, so the shadow, angle, word wrap and ellipsis position of the plain
// label have no effect here.
void TkxCustomHtmlLabel::Paint() {
    vcl::TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(Transparent() ? vcl::bsClear : vcl::bsSolid);
    TRect rect = ClientRect();
    ++rect.Left;
    DrawHtmText(canvas, Caption(), rect, HtmlDrawEllipsis, FTabWidth, int32_t(Alignment()), int32_t(Layout()));
}

void TkxCustomHtmlLabel::AdjustBounds() {
    if ((ComponentState() & vcl::csLoading) || !AutoSize())
        return;
    vcl::TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    // This rectangle carries a width and a height in Right and Bottom, not edges; SetBounds below
    // takes the four values in that sense.
    TRect rect{Left(), Top(), Width(), 0};
    CalcHtmText(canvas, Caption(), rect, FTabWidth, Alignment() == vcl::taRightJustify);
    // An empty caption gets the height of one line in the current font, so the label does not
    // collapse.
    if (Caption().empty())
        rect.Bottom = canvas->TextHeight("Wg");
    SetBounds(rect.Left, rect.Top, rect.Right, rect.Bottom);
}

// Copies the text in one pass and skips the tags it knows: "<b>Hi</b> <c:Red>you</c>" gives "Hi
// you". Any other markup, such as "<x>" or a single "<", is kept as text.
std::string StripHtmlTags(const std::string& Text) {
    static const char* const tags[] = {"<b>", "</b>", "<i>", "</i>", "<u>", "</u>", "</c>"};
    std::string out;
    size_t i = 0;
    while (i < Text.size()) {
        bool cut = false;
        for (const char* tag : tags)
            if (StartsText(tag, std::string_view(Text).substr(i), false)) {
                i += std::char_traits<char>::length(tag);
                cut = true;
                break;
            }
        if (cut)
            continue;
        if (StartsText("<c:", std::string_view(Text).substr(i), false)) {
            const size_t close = Text.find('>', i + 3);
            // A colour tag that is never closed is no tag: the rest is copied as it stands, so
            // "a<c:Red" comes back unchanged.
            if (close == std::string::npos) {
                out += Text.substr(i);
                break;
            }
            i = close + 1;
            continue;
        }
        out += Text[i++];
    }
    return out;
}
