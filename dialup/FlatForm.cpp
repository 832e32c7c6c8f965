/*
 * Builds a borderless window that draws its own title bar and frame, and moves or sizes it when
 * those controls are pressed. The constructor creates the controls and marks the draggable ones
 * with a Tag, which SizeAndMoveByMouseDown turns into a system command. UpdateLayout places them
 * from the current client size and runs at the end of the constructor and after each change of the
 * flat mode. SetSizeable and SetFlat do nothing when FSizeable or FFlat already has the value, so
 * controls and fields must agree from the start.
 */
#include "dialup/FlatForm.h"

#include "platform/vcl/Messages.h"
#include "platform/win/User.h"

using namespace vcl;

namespace {

constexpr int32_t kMinWidth = 100;
constexpr int32_t kMinHeight = 40;

// The close button's picture in two states side by side, up and disabled: a cross of two
// pixels' width, black and grey, on the transparent colour (the lower left pixel's).
void CloseGlyph(TBitmap* Glyph) {
    Glyph->SetSize(32, 16);
    TCanvas* canvas = Glyph->Canvas();
    canvas->Brush()->SetColor(clFuchsia);
    canvas->FillRect(TRect{0, 0, 32, 16});
    for (int32_t cell = 0; cell < 2; ++cell) {
        const int32_t x = cell * 16;
        canvas->Pen()->SetColor(cell == 0 ? clBlack : clGray);
        // Drawing each diagonal twice, one pixel apart, makes the stroke two pixels wide. LineTo
        // leaves out its end point, so the first falling line covers columns 4 to 11 of its cell,
        // and so does the first rising one.
        for (int32_t d = 0; d < 2; ++d) {
            canvas->MoveTo(x + 4 + d, 4);
            canvas->LineTo(x + 12 + d, 12);
            canvas->MoveTo(x + 11 + d, 4);
            canvas->LineTo(x + 3 + d, 12);
        }
    }
}

} // namespace

TFlatForm::TFlatForm(TComponent* AOwner) : TkxForm(AOwner) {
    SetBorderStyle(bsNone);
    SetClientWidth(361);
    SetClientHeight(225);
    SetColor(clBtnFace);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-11);

    ActionList = new TActionList(this);
    actClose = new TAction(this);
    actClose->SetName("actClose");
    // The literal is split because a hex escape takes in every hex digit after it; unbroken, the
    // following e would become part of the character code.
    actClose->SetCaption("Schlie\xDF" "en");
    actClose->SetHint("Schlie\xDF" "en");
    actClose->OnExecute = [this](TObject* Sender) { btnXCloseClick(Sender); };
    actClose->SetActionList(ActionList);
    actHelp = new TAction(this);
    actHelp->SetName("actHelp");
    actHelp->SetCaption("Hilfe");
    actHelp->SetHint("Hilfe");
    actHelp->SetShortCut(vcl::ShortCut(win::VK_F1, {}));
    actHelp->OnExecute = [this](TObject* Sender) { actHelpExecute(Sender); };
    actHelp->SetActionList(ActionList);

    auto mouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
        SizeAndMoveByMouseDown(Sender, Button, Shift, X, Y);
    };
    // The frame: white outer lines, dark inner ones. Aligned lines stack in the order made.
    shpFrameTop1 = FrameLine("shpFrameTop1", alTop, clWhite, crSizeNS, 3);
    shpFrameTop2 = FrameLine("shpFrameTop2", alTop, clBtnShadow, crSizeNS, 3);
    shpFrameBottom2 = FrameLine("shpFrameBottom2", alBottom, clWhite, crSizeNS, 6);
    shpFrameBottom1 = FrameLine("shpFrameBottom1", alBottom, clBtnShadow, crSizeNS, 6);
    shpFrameLeft1 = FrameLine("shpFrameLeft1", alLeft, clWhite, crSizeWE, 1);
    shpFrameLeft2 = FrameLine("shpFrameLeft2", alLeft, clBtnShadow, crSizeWE, 1);
    shpFrameRight2 = FrameLine("shpFrameRight2", alRight, clWhite, crSizeWE, 2);
    shpFrameRight1 = FrameLine("shpFrameRight1", alRight, clBtnShadow, crSizeWE, 2);

    lblTitle = new TkxLabel(this);
    lblTitle->SetName("lblTitle");
    lblTitle->SetParent(this);
    lblTitle->SetBounds(3, 2, 317, 19);
    lblTitle->SetAutoSize(false);
    lblTitle->SetLayout(tlCenter);
    lblTitle->Font()->SetStyle({fsBold});
    lblTitle->SetShadowColor(clWhite);
    lblTitle->SetTransparent(true);
    lblTitle->SetAnchors({akLeft, akTop, akRight});
    // Tag -2 makes a press on the title move the window; the frame lines carry positive tags that
    // size it.
    lblTitle->SetTag(-2);
    lblTitle->OnMouseDown = mouseDown;

    imgSys = new TImage(this);
    imgSys->SetName("imgSys");
    imgSys->SetParent(this);
    imgSys->SetBounds(2, 2, 23, 23);
    imgSys->SetCenter(true);
    imgSys->SetTransparent(true);
    imgSys->SetVisible(false);
    imgSys->SetTag(-2);
    imgSys->OnMouseDown = mouseDown;

    btnXHelp = new TkxSpeedButton(this);
    btnXHelp->SetName("btnXHelp");
    btnXHelp->SetParent(this);
    btnXHelp->SetBounds(327, 3, 16, 16);
    btnXHelp->SetCaption("?");
    btnXHelp->SetHint("Hilfe");
    btnXHelp->SetFlat(true);
    btnXHelp->Font()->SetName("Verdana");
    btnXHelp->Font()->SetHeight(-13);
    btnXHelp->Font()->SetStyle({fsBold});
    btnXHelp->Font()->SetColor(clNavy);
    btnXHelp->SetAnchors({akTop, akRight});
    btnXHelp->OnClick = [this](TObject* Sender) { actHelpExecute(Sender); };

    btnXClose = new TkxSpeedButton(this);
    btnXClose->SetName("btnXClose");
    btnXClose->SetParent(this);
    btnXClose->SetBounds(342, 3, 16, 16);
    btnXClose->SetAction(actClose);
    btnXClose->SetFlat(true);
    btnXClose->SetCaption("");
    btnXClose->SetShowText(false); // also with an action's caption
    {
        TBitmap glyph;
        CloseGlyph(&glyph);
        btnXClose->SetGlyph(&glyph);
        btnXClose->SetNumGlyphs(2);
    }
    btnXClose->SetAnchors({akTop, akRight});

    shpTopLine1 = new TShape(this);
    shpTopLine1->SetName("shpTopLine1");
    shpTopLine1->SetParent(this);
    shpTopLine1->SetBounds(3, 21, 354, 1);
    shpTopLine1->Pen()->SetColor(clBtnShadow);
    shpTopLine1->Brush()->SetStyle(bsClear);
    shpTopLine1->SetAnchors({akLeft, akTop, akRight});
    shpTopLine1->OnMouseDown = mouseDown;
    shpTopLine2 = new TShape(this);
    shpTopLine2->SetName("shpTopLine2");
    shpTopLine2->SetParent(this);
    shpTopLine2->SetBounds(3, 22, 354, 1);
    shpTopLine2->Pen()->SetColor(clWhite);
    shpTopLine2->Brush()->SetStyle(bsClear);
    shpTopLine2->SetAnchors({akLeft, akTop, akRight});
    shpTopLine2->OnMouseDown = mouseDown;

    Sizer = new TkxSizer(this);
    Sizer->SetName("Sizer");
    Sizer->SetParent(this);
    Sizer->SetBounds(346, 210, 11, 11);
    Sizer->SetCursor(crSizeNWSE);

    AppEvents = new TApplicationEvents(this);
    AppEvents->OnActivate = [this](TObject* Sender) { AppEventsActivate(Sender); };
    AppEvents->OnDeactivate = [this](TObject* Sender) { AppEventsDeactivate(Sender); };
    // The form shares the application's handlers, so the colours change both on a switch to
    // another program and on one to another window of this program.
    OnActivate = AppEvents->OnActivate;
    OnDeactivate = AppEvents->OnDeactivate;

    // Set directly: the setters would act on a change.
    FFlat = true;
    FSizeable = true;
    // Inside this constructor the call reaches only this class's version, so a derived form calls
    // UpdateLayout again once its own controls exist.
    UpdateLayout();
}

// Makes one frame line. The 1 by 1 shape is stretched along its side by the alignment and stays
// one pixel thick. The Tag names the side: 1 left, 2 right, 3 top, 6 bottom.
TShape* TFlatForm::FrameLine(const char* Name, TAlign Align, TColor Colour, TCursor Cursor, int32_t Tag) {
    auto* line = new TShape(this);
    line->SetName(Name);
    line->SetParent(this);
    line->SetBounds(0, 0, 1, 1);
    line->SetAlign(Align);
    line->Pen()->SetColor(Colour);
    line->Brush()->SetStyle(bsClear);
    line->SetCursor(Cursor);
    line->SetTag(Tag);
    line->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
        SizeAndMoveByMouseDown(Sender, Button, Shift, X, Y);
    };
    return line;
}

// SetSizeable and SetFlat reach the frame only through this list, so a further line has to be
// added here too. The order does not matter to them.
std::array<TShape*, 8> TFlatForm::FrameLines() const {
    return {shpFrameTop1,   shpFrameTop2,   shpFrameLeft1,   shpFrameLeft2,
            shpFrameRight1, shpFrameRight2, shpFrameBottom1, shpFrameBottom2};
}

std::string TFlatForm::GetCaption() const {
    return TkxForm::Caption();
}

// The form keeps the plain text and only the label gets the leading blank, so GetCaption returns
// what was set. The blank depends on the icon at the time of the call, so the icon's visibility is
// set first.
void TFlatForm::SetCaption(const std::string& Value) {
    TkxForm::SetCaption(Value);
    lblTitle->SetCaption(SysImage_Visible() ? Value : " " + Value);
}

void TFlatForm::UpdateLayout() {
    // This puts the minimum back to 100 by 40 and the maximum to 0, so an override sets its own
    // limits after calling this method.
    SetConstraints(kMinWidth, kMinHeight);
    // The dark inner top and bottom lines end inside the vertical lines.
    for (TShape* line : {shpFrameBottom1, shpFrameTop2}) {
        const TRect r = line->BoundsRect();
        const bool bottom = line == shpFrameBottom1;
        // An aligned control would be stretched over its whole side again, so the alignment is
        // dropped before the shorter bounds are set. The anchors then do the stretching.
        line->SetAlign(alNone);
        line->SetBounds(r.Left + 2, r.Top, ClientWidth() - 4, 1);
        line->SetAnchors(bottom ? TAnchors{akLeft, akRight, akBottom} : TAnchors{akLeft, akRight, akTop});
    }
    shpFrameLeft1->SetLeft(0);
    shpFrameRight2->SetLeft(ClientWidth() - shpFrameRight2->Width());
    Sizer->SetLeft(ClientWidth() - Sizer->Width() - 2);
    Sizer->SetTop(ClientHeight() - Sizer->Height() - 2);
    Sizer->SetAnchors({akRight, akBottom});
    Sizer->SetVisible(FSizeable);
    // Placed from right to left, since each position needs the one before. At a client width of
    // 361 the close button goes to 343, the help button to 327, and the title without an icon runs
    // from 3 for 324 pixels.
    btnXClose->SetLeft(ClientWidth() - btnXClose->Width() - 2);
    btnXHelp->SetLeft(btnXClose->Left() - btnXHelp->Width());
    int32_t x = 3;
    if (imgSys->Visible()) {
        imgSys->SetLeft(3);
        imgSys->SetTop(3);
        // With the icon 23 pixels wide, title and lines start at 29.
        x = 3 + imgSys->Width() + 3;
    }
    lblTitle->SetLeft(x);
    lblTitle->SetWidth(btnXHelp->Left() - x);
    for (TShape* line : {shpTopLine1, shpTopLine2}) {
        line->SetLeft(x);
        line->SetWidth(ClientWidth() - 2 - x);
    }
}

TkxFormBounds TFlatForm::GetFormBounds() const {
    return {Left(), Top(), Width(), Height()};
}

void TFlatForm::SetFormBounds(const TkxFormBounds& Rect) {
    if (Rect.Left >= 0)
        SetLeft(Rect.Left);
    if (Rect.Top >= 0)
        SetTop(Rect.Top);
    if (Rect.Width >= 0)
        SetWidth(Rect.Width);
    if (Rect.Height >= 0)
        SetHeight(Rect.Height);
}

bool TFlatForm::SysImage_Visible() const {
    return imgSys->Visible();
}

// Moves only the left edges: with the icon as first placed the title starts at 25, without it at
// 2. The widths are fitted again by the next UpdateLayout.
void TFlatForm::SetSysImage_Visible(bool Value) {
    imgSys->SetVisible(Value);
    const int32_t x = Value ? imgSys->Left() + imgSys->Width() : 2;
    for (TControl* c : std::initializer_list<TControl*>{lblTitle, shpTopLine1, shpTopLine2})
        c->SetLeft(x);
}

bool TFlatForm::Help_Visible() const {
    return btnXHelp->Visible();
}

void TFlatForm::SetHelp_Visible(bool Value) {
    btnXHelp->SetVisible(Value);
}

void TFlatForm::SetSizeable(bool Value) {
    if (Value == FSizeable)
        return;
    Sizer->SetVisible(Value);
    // Taking the handler away is what stops the sizing. The Tag stays, so the same line works
    // again when sizing is switched back on, and it also tells which double arrow the line shows.
    for (TShape* line : FrameLines()) {
        const bool vertical = line->Tag() == 1 || line->Tag() == 2;
        if (Value)
            line->OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int32_t X, int32_t Y) {
                SizeAndMoveByMouseDown(S, B, Sh, X, Y);
            };
        else
            line->OnMouseDown = nullptr;
        line->SetCursor(Value ? (vertical ? crSizeWE : crSizeNS) : crDefault);
    }
    FSizeable = Value;
}

void TFlatForm::SetFlat(bool Value) {
    if (Value == FFlat)
        return;
    for (TControl* c : std::initializer_list<TControl*>{imgSys, lblTitle, btnXHelp, btnXClose, shpTopLine1, shpTopLine2})
        c->SetVisible(Value);
    for (TShape* line : FrameLines())
        line->SetVisible(Value);
    // Without the drawn frame the system's border takes over, and FSizeable decides whether that
    // one can be dragged.
    SetBorderStyle(Value ? bsNone : (FSizeable ? bsSizeable : bsDialog));
    FFlat = Value;
    // The new border changes the client area, so all positions are computed again.
    UpdateLayout();
}

// The maxima pass unchanged; 0 means no limit, as in the class library.
void TFlatForm::SetConstraints(int32_t MinWidth, int32_t MinHeight, int32_t MaxWidth, int32_t MaxHeight) {
    Constraints()->SetMinWidth(std::max(MinWidth, kMinWidth));
    Constraints()->SetMinHeight(std::max(MinHeight, kMinHeight));
    Constraints()->SetMaxWidth(MaxWidth);
    Constraints()->SetMaxHeight(MaxHeight);
}

void TFlatForm::SetFrameColor(TColor Colour) {
    for (TShape* line : {shpFrameRight1, shpFrameLeft2, shpFrameBottom1, shpFrameTop2, shpTopLine1})
        line->Pen()->SetColor(Colour);
}

void TFlatForm::AppEventsActivate(TObject*) {
    lblTitle->Font()->SetColor(clWindowText);
    lblTitle->SetShadowPos(spNone);
    SetFrameColor(CL_FLATFORMFRAMES(true));
}

void TFlatForm::AppEventsDeactivate(TObject*) {
    lblTitle->Font()->SetColor(clBtnShadow);
    lblTitle->SetShadowColor(clWhite);
    lblTitle->SetShadowPos(spRightBottom);
    SetFrameColor(CL_FLATFORMFRAMES(false));
}

// Hands the drag over to Windows. Controls with a Tag that is not listed, such as the default 0,
// are ignored, and so is a Sender that is null or no control.
void TFlatForm::SizeAndMoveByMouseDown(TObject* Sender, TMouseButton, TShiftState, int32_t, int32_t) {
    auto* control = dynamic_cast<TControl*>(Sender);
    if (!control)
        return;
    win::WPARAM command = 0;
    win::LPARAM detail = 0;
    switch (control->Tag()) {
    case 1: command = 0xF001; detail = 1; break;
    case 2: command = 0xF002; detail = 2; break;
    case 3: command = 0xF003; detail = 3; break;
    case 6: command = 0xF006; detail = 6; break;
    case 8: command = 0xF008; detail = 8; break;
    case -2: command = 0xF012; detail = 2; break;
    default: return;
    }
    // The system's own drag loop needs the mouse, so the capture taken by the press is released
    // first. The button-up message ends the press for the form, as the real release goes to that
    // loop. The command comes last because it returns only when the drag is over.
    win::ReleaseCapture();
    Perform(win::WM_LBUTTONUP, 0, 0);
    Perform(win::WM_SYSCOMMAND, command, detail);
}

void TFlatForm::btnXCloseClick(TObject*) {
    Close();
}

void TFlatForm::actHelpExecute(TObject*) {}
