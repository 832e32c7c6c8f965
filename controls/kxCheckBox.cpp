/*
 * Runs and paints check boxes and radio buttons whose picture is one square cell of a strip,
 * picked by the checked, enabled, hot and focused state. Mouse, keyboard, accelerator and action
 * changes all reach SetChecked, which applies the group rule and has the parent broadcast a
 * message that makes the other group members go up. Strip height and measured caption give the
 * automatic size, and Paint places glyph and caption from the same measures. Measuring needs the
 * window's canvas, so the bounds are fitted again after loading and once the window exists. The
 * expand buttons bring their own choice of strip.
 */
#include "controls/kxCheckBox.h"

#include "controls/kxGraphics.h"
#include "controls/kxRes.h"
#include "controls/kxResPictures.h"
#include "controls/kxSound.h"
#include "controls/kxThemes.h"
#include "controls/kxXPUtils.h"

#include "Runtime/kxSysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/win/Gdi.h"
#include "platform/win/User.h"

#include <algorithm>

using namespace vcl;

namespace {

// The action link that also carries Checked.
class TkxCheckBoxActionLink : public TControlActionLink {
public:
    using TControlActionLink::TControlActionLink;

    // The link holds only while box and action show the same value. A box toggled on its own stops
    // following the action until the two agree again.
    bool IsCheckedLinked() override {
        auto* box = dynamic_cast<TkxCustomCheckBox*>(Client());
        return TControlActionLink::IsCheckedLinked() && box != nullptr && box->Checked() == CustomAction()->Checked();
    }
    void SetChecked(bool Value) override {
        // The test also proves the client's type, which the static cast below relies on.
        if (IsCheckedLinked())
            static_cast<TkxCustomCheckBox*>(Client())->SetChecked(Value);
    }
};

// A blank before every line break and one at the end, so that the measured rectangle
// leaves room after the last character of each line.
std::string MeasuredCaption(const std::string& Text) {
    std::string out;
    out.reserve(Text.size() + 8);
    for (size_t i = 0; i < Text.size(); ++i) {
        // A CR LF pair counts as one break, taken at the CR: "A\r\nB" becomes "A \r\nB ". A lone
        // LF counts too.
        const bool lineBreak = Text[i] == '\r' || (Text[i] == '\n' && (i == 0 || Text[i - 1] != '\r'));
        if (lineBreak)
            out += ' ';
        out += Text[i];
    }
    out += ' ';
    return out;
}

// Exact codes, not a range: 16, 18 and anything above 19 get the XP strips in GlyphStrip.
bool VistaStrips() {
    const int version = GetWindowsVersion();
    return version == 15 || version == 17 || version == 19;
}

} // namespace

// Sets the glyph's box and the caption's top from the cell height and the height T of one text
// line. T is ignored without a caption. With a strip of 13, d starts at 16, and each branch
// compares T with that value before d becomes the box's bottom.
TkxGlyphLayout CheckGlyphLayout(int32_t StripHeight, bool HasCaption, int32_t T) {
    TkxGlyphLayout layout;
    int32_t d = StripHeight + 3;
    if (!HasCaption) {
        layout.GlyphTop = 2;
        d += 2;
    } else if (T == d) {
        layout.GlyphTop = 3;
        d += 3;
    } else if (T > d) {
        // Text taller than the box moves the glyph down by half the surplus. Strip 13 and T = 20
        // give top (20 - 16) / 2 + 3 = 5 and bottom 16 + 5 = 21.
        layout.GlyphTop = (T - d) / 2 + 3;
        d += layout.GlyphTop;
    } else if (T == d - 1) {
        layout.GlyphTop = 4;
        layout.CaptionTop = 3;
    } else if (T == d - 2) {
        layout.GlyphTop = 3;
        layout.CaptionTop = 2;
    } else {
        // Text three or more pixels shorter than d: the caption moves down instead of the glyph.
        // With d = 16, T = 13 gives caption top 2 and T = 10 gives (16 - 10) / 2 = 3.
        layout.GlyphTop = 1;
        layout.CaptionTop = T == d - 3 ? 2 : (d - T) / 2;
    }
    layout.GlyphBottom = d;
    return layout;
}

// ---- TkxCustomCheckBox --------------------------------------------------------------

TkxCustomCheckBox::TkxCustomCheckBox(TComponent* AOwner)
    : TCustomControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
    // A double click arrives as one more press and so as one more click.
    SetControlStyle((ControlStyle() - TControlStyle{csDoubleClicks}) + TControlStyle{csOpaque});
    SetTabStop(true);
    SetBounds(Left(), Top(), 100, 17);
    TControl::SetAutoSize(true);
}

TkxCustomCheckBox::~TkxCustomCheckBox() = default;

void TkxCustomCheckBox::SetAlignment(TLeftRight Value) {
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    Invalidate();
}

void TkxCustomCheckBox::SetAutoSize(bool Value) {
    TCustomControl::SetAutoSize(Value);
}

// A check box leaves its group and may always go up. A radio button needs a group, so 0 becomes 1
// while a group number already set is kept.
void TkxCustomCheckBox::SetCheckType(TkxCheckType Value) {
    FCheckType = Value;
    if (Value == ctCheckBox) {
        FGroupIndex = 0;
        FAllowAllUp = true;
    } else {
        if (FGroupIndex == 0)
            FGroupIndex = 1;
        FAllowAllUp = false;
    }
    // The new type has another strip, perhaps with fewer styles, so the current style is checked
    // against it again.
    SetStyle(FStyle);
}

void TkxCustomCheckBox::SetFlat(bool Value) {
    if (FFlat == Value)
        return;
    FFlat = Value;
    Invalidate();
}

void TkxCustomCheckBox::SetGlyph(const TBitmap* Value) {
    FGlyph->Assign(Value);
    AdjustBounds();
    Invalidate();
}

// Disabling hides the checked value here but does not clear it; FChecked still holds it.
TkxCheckBoxState TkxCustomCheckBox::State() const {
    if (!Enabled())
        return cbsGrayed;
    return FChecked ? cbsChecked : cbsUnchecked;
}

// Grayed counts as unchecked. The message carries State() rather than Value, because a group may
// have refused the change and a disabled box reports grayed.
void TkxCustomCheckBox::SetState(TkxCheckBoxState Value) {
    SetChecked(Value == cbsChecked);
    if (HandleAllocated())
        Perform(win::BM_SETCHECK, WPARAM(State()), 0);
}

void TkxCustomCheckBox::SetThemed(bool Value) {
    if (FThemed == Value)
        return;
    FThemed = Value;
    Invalidate();
}

void TkxCustomCheckBox::SetTransparent(bool Value) {
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    if (Value)
        SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
    else
        SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    Invalidate();
}

// One style takes six square cells, so a strip of 156 x 13 holds 156 / (13 * 6) = 2 styles. A
// number outside 1 to that count falls back to 1.
void TkxCustomCheckBox::SetStyle(int32_t Value) {
    TBitmap* strip = GlyphStrip();
    int32_t styles = 1;
    if (strip != nullptr && strip->Height() > 0)
        styles = strip->Width() / (strip->Height() * 6);
    FStyle = Value <= 0 || Value > styles ? 1 : Value;
    Invalidate();
}

void TkxCustomCheckBox::SetChecked(bool Value) {
    const bool previous = FChecked;
    // The one refused change is releasing a checked group member while FAllowAllUp is false;
    // otherwise a radio group could end up with no member checked.
    if (Value != FChecked && (FGroupIndex <= 0 || !FChecked || FAllowAllUp || Value)) {
        FChecked = Value;
        Invalidate();
        // FChecked is already set when the siblings hear of it, so the broadcast ends with this
        // box as the group's checked one.
        if (FChecked && FGroupIndex > 0 && Parent() != nullptr) {
            TMessage message{CM_BUTTONPRESSED, WPARAM(FGroupIndex), reinterpret_cast<LPARAM>(this), 0};
            Parent()->Broadcast(message);
        }
    }
    // Also when a radio member refused to go up: its callers are told of the attempt.
    if (Value != previous && OnClick && !FClickSuppressed)
        OnClick(this);
}

// The read-only state stops only changes made through here, Toggle or Click; code calling
// SetChecked directly still changes the value.
void TkxCustomCheckBox::SetCheckedByUser(bool Value) {
    if (!FReadOnly)
        SetChecked(Value);
    else if (FReadOnlyBeep)
        PlaySound(16, true);
}

void TkxCustomCheckBox::Toggle() {
    if (FReadOnly || !Enabled())
        return;
    SetChecked(!FChecked);
}

void TkxCustomCheckBox::Click() {
    if (!FReadOnly) {
        // The inherited Click at the end raises OnClick itself. Without the flag SetChecked would
        // raise it as well, and one click would be reported twice. The flag is reset on an
        // exception too, or later changes would stay silent.
        FClickSuppressed = true;
        try {
            Toggle();
        } catch (...) {
            FClickSuppressed = false;
            throw;
        }
        FClickSuppressed = false;
    } else if (FReadOnlyBeep) {
        PlaySound(16, true);
    }
    TCustomControl::Click();
}

// Writes FChecked directly instead of calling SetChecked, which would refuse the release in a
// radio group. The released box therefore raises no OnClick.
void TkxCustomCheckBox::ButtonPressed(int32_t Group, TkxCustomCheckBox* Sender) {
    if (Sender == this || Group != FGroupIndex || !FChecked)
        return;
    FChecked = false;
    Invalidate();
}

bool TkxCustomCheckBox::DialogChar(uint16_t CharCode) {
    if (!IsAccel(CharCode, Caption()) || !CanFocus())
        return false;
    SetFocus();
    // Focus may have ended elsewhere, for instance through an exit handler, and then the box stays
    // as it was. The key still counts as handled.
    if (Focused())
        Toggle();
    return true;
}

void TkxCustomCheckBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_BUTTONPRESSED:
        // Result is left at zero, since a nonzero one would end the parent's broadcast before the
        // remaining siblings are reached.
        ButtonPressed(int32_t(Message.WParam), dynamic_cast<TkxCustomCheckBox*>(reinterpret_cast<TObject*>(Message.LParam)));
        return;
    case CM_DIALOGCHAR:
        if (DialogChar(uint16_t(Message.WParam))) {
            Message.Result = 1;
            return;
        }
        break;
    case win::WM_ERASEBKGND:
        // The paint covers the whole control.
        Message.Result = 1;
        return;
    case CM_MOUSEENTER:
        TCustomControl::Dispatch(Message);
        // A nonzero LParam means that the message was passed up from a child control, which must
        // not change this box's hot look.
        if (!(ComponentState() & csDesigning) && Message.LParam == 0) {
            FHot = true;
            Invalidate();
        }
        return;
    case CM_MOUSELEAVE:
        TCustomControl::Dispatch(Message);
        if (!(ComponentState() & csDesigning) && Message.LParam == 0) {
            FHot = false;
            Invalidate();
        }
        return;
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(Message);
        // Without a window there is no canvas to measure on; CreateWnd makes up for it.
        if (HandleAllocated())
            AdjustBounds();
        Invalidate();
        return;
    case CM_ENABLEDCHANGED:
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
    case win::WM_SIZE:
        TCustomControl::Dispatch(Message);
        Invalidate();
        return;
    default:
        break;
    }
    TCustomControl::Dispatch(Message);
}

std::string TkxCustomCheckBox::CaptionText() const {
    return Caption();
}

// Measures from (0, 0), so Right and Bottom are the caption's width and height. Lines wrap at half
// the screen width; an empty caption gives an empty rectangle.
TRect TkxCustomCheckBox::CaptionRect() {
    const std::string text = CaptionText();
    if (text.empty())
        return {};
    Canvas()->SetFont(Font());
    TRect rect{0, 0, HalfScreenWidth(), 0};
    win::DrawTextA(Canvas()->Handle(), MeasuredCaption(text), -1, &rect,
                   win::DT_CALCRECT | win::DT_WORDBREAK | win::DT_EXPANDTABS | DrawTextBiDiModeFlagsReadingOnly());
    return rect;
}

bool TkxCustomCheckBox::UsesOwnGlyph() const {
    return !FGlyph->Empty();
}

// A picture of the box's own wins over every built-in strip. Flat matters only when the themed
// look is off or no theme is active.
TBitmap* TkxCustomCheckBox::GlyphStrip() {
    if (UsesOwnGlyph())
        return FGlyph.get();
    const bool styled = FThemed && XPTheme();
    if (FCheckType == ctRadioButton) {
        if (styled)
            return VistaStrips() ? GetBmpRbt_Vista() : GetBmpRbt_XP();
        return FFlat ? GetBmpRbt_FLAT() : GetBmpRbt();
    }
    if (styled)
        return VistaStrips() ? GetBmpCbx_Vista() : GetBmpCbx_XP();
    return FFlat ? GetBmpCbx_FLAT() : GetBmpCbx();
}

int32_t TkxCustomCheckBox::StripHeight() {
    TBitmap* strip = GlyphStrip();
    return strip != nullptr ? strip->Height() : 0;
}

// Cells 0 and 1 are unchecked and checked, 2 and 3 the same disabled, 4 and 5 the same hot. Style
// 2, checked and hot, gives 6 + 5 = 11. An own picture has no styles, so its cells count from 0.
int32_t TkxCustomCheckBox::ImageIndex() {
    int32_t state = FChecked ? 1 : 0;
    if (!Enabled())
        state += 2;
    else if (FHot || (Focused() && CaptionText().empty()))
        state += 4;
    return UsesOwnGlyph() ? state : (FStyle - 1) * 6 + state;
}

// The proposed size is ignored. With a strip of 13 and a caption of 40 x 15 the result is 12 + 44
// = 56 wide and max(16, 19) = 19 high.
bool TkxCustomCheckBox::CanAutoSize(int32_t& NewWidth, int32_t& NewHeight) {
    const int32_t h = StripHeight();
    const TRect caption = CaptionRect();
    NewHeight = std::max(h + 3, caption.Bottom + 4);
    NewWidth = h - 1 + (caption.Right > 0 ? caption.Right + 4 : 0);
    return true;
}

// While loading, caption, font and glyph may still change, so fitting waits for Loaded.
void TkxCustomCheckBox::AdjustBounds() {
    if (AutoSize() && !(ComponentState() & csLoading))
        AdjustSize();
}

void TkxCustomCheckBox::Loaded() {
    TCustomControl::Loaded();
    AdjustBounds();
}

void TkxCustomCheckBox::CreateWnd() {
    TCustomControl::CreateWnd();
    // A caption given before the window existed is fitted now.
    AdjustBounds();
}

void TkxCustomCheckBox::KeyUp(uint16_t& Key, TShiftState Shift) {
    // The inherited call comes first, so that a key handler can change Key, or clear it, before it
    // is acted on.
    TCustomControl::KeyUp(Key, Shift);
    switch (Key) {
    case win::VK_SPACE:
        Click();
        break;
    case win::VK_ADD:
    case win::VK_OEM_PLUS:
        // Plus and minus ask for a definite value, so repeating them changes nothing, unlike the
        // space bar, which toggles.
        SetCheckedByUser(true);
        break;
    case win::VK_SUBTRACT:
    case win::VK_OEM_MINUS:
        SetCheckedByUser(false);
        break;
    default:
        break;
    }
}

void TkxCustomCheckBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft && CanFocus() && !Focused())
        SetFocus();
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TkxCustomCheckBox::ActionChange(TObject* Sender, bool CheckDefaults) {
    TCustomControl::ActionChange(Sender, CheckDefaults);
    // With CheckDefaults a box that is already checked keeps its value; otherwise the action's
    // value is taken, and a difference raises OnClick.
    if (auto* action = dynamic_cast<TCustomAction*>(Sender))
        if (!CheckDefaults || !FChecked)
            SetChecked(action->Checked());
}

TControlActionLinkClass TkxCustomCheckBox::GetActionLinkClass() const {
    return &MakeActionLink<TkxCheckBoxActionLink>;
}

void TkxCustomCheckBox::PaintParentBackground() {
    PaintParentUnder(this, Canvas()->Handle());
}

void TkxCustomCheckBox::Paint() {
    TCanvas* canvas = Canvas();
    TBitmap* strip = GlyphStrip();
    const int32_t h = StripHeight();
    const std::string text = CaptionText();
    // Set before the measuring below, and again on each paint because the caption step changes the
    // canvas font's colour.
    canvas->SetFont(Font());
    const TRect caption = CaptionRect();
    const TkxGlyphLayout layout = CheckGlyphLayout(h, !text.empty(), text.empty() ? 0 : canvas->TextHeight("Wg"));
    const TRect client = ClientRect();

    // 2. Background.
    canvas->Brush()->SetStyle(bsSolid);
    // In the transparent case the parent's background goes over this fill, which remains as it is
    // when there is no parent.
    canvas->Brush()->SetColor(FTransparent ? TColor(kxResTransparentColor) : Color());
    canvas->FillRect(client);
    if (FTransparent && Parent() != nullptr)
        PaintParentBackground();

    // 3. Glyph, centred in its box (at the right edge for taLeftJustify).
    if (strip != nullptr && h > 0) {
        // The box is one pixel narrower than the cell. For h = 13 and a box from 1 to 16, x is -1
        // / 2, truncated to 0, and y is 1 + (15 - 13) / 2 = 2.
        TRect box{0, layout.GlyphTop, h - 1, layout.GlyphBottom};
        if (FAlignment == taLeftJustify)
            box = TRect{Width() - (h - 1), box.Top, Width(), box.Bottom};
        const int32_t x = box.Left + (box.Width() - h) / 2;
        const int32_t y = box.Top + (box.Height() - h) / 2;
        win::TransparentBlt(canvas->Handle(), x, y, h, h, strip->Canvas()->Handle(), ImageIndex() * h, 0, h, h,
                            win::COLORREF(ColorToRGB(strip->TransparentColor())));
    }

    // 4. Caption.
    if (!text.empty()) {
        canvas->Brush()->SetStyle(bsClear);
        TRect r = client;
        r.Left = FAlignment == taLeftJustify ? 2 : h + 3;
        r.Top = layout.CaptionTop;
        const uint32_t flags = DrawTextBiDiModeFlags(0);
        // Disabled text looks engraved: a white copy one pixel right and down, then the gray text
        // over it. The white copy has to come first.
        if (!Enabled()) {
            TRect shadow = r;
            shadow.Left += 1;
            shadow.Top += 1;
            shadow.Right += 1;
            shadow.Bottom += 1;
            canvas->Font()->SetColor(clWhite);
            win::DrawTextA(canvas->Handle(), text, -1, &shadow, flags);
            canvas->Font()->SetColor(clGrayText);
        }
        win::DrawTextA(canvas->Handle(), text, -1, &r, flags);

        // 5. Focus rectangle.
        if (Focused()) {
            // Centred on the measured caption height. Height 17, h = 13 and a caption of 40 x 13
            // give top 2 and, with the glyph on the left, a rectangle from (14, 1) to (58, 16),
            // cut to the client area.
            const int32_t top = (Height() - caption.Bottom) / 2;
            TRect focus;
            if (FAlignment == taLeftJustify)
                focus = TRect{0, top - 2, std::min(caption.Right + 2, Width() - h - 1), top + caption.Bottom + 2};
            else
                focus = TRect{h + 1, top - 1, std::min(h + caption.Right + 5, Width()), top + caption.Bottom + 1};
            focus.Left = std::max(focus.Left, client.Left);
            focus.Top = std::max(focus.Top, client.Top);
            focus.Right = std::min(focus.Right, client.Right);
            focus.Bottom = std::min(focus.Bottom, client.Bottom);
            // The caption left the brush clear, and the focus rectangle's dots depend on the
            // canvas's colours, so both are set again before drawing.
            canvas->Brush()->SetStyle(bsSolid);
            canvas->Brush()->SetColor(Color());
            canvas->Font()->SetColor(Font()->Color());
            canvas->DrawFocusRect(focus);
        }
    }
}

// ---- Expand buttons -----------------------------------------------------------------

TBitmap* TkxExpandButton::GlyphStrip() {
    if (UsesOwnGlyph())
        return Glyph();
    // Without the themed look the scheme counts as 0, which falls through to the plain strip.
    const uint8_t scheme = Themed() ? GetWindowsScheme() : 0;
    if (scheme >= 1 && scheme <= 3)
        return GetBmpExpbtn_XP();
    if (scheme >= 4)
        return GetBmpExpbtn_VISTA();
    return GetBmpExpbtn();
}

// Neither the themed look nor a picture assigned to the button changes this strip.
TBitmap* TkxDialogExpandButton::GlyphStrip() {
    return GetBmpDlgExpbtn();
}
