// kxDialogs, the input dialog (one line of text, optionally a password, with a save box)
// and the command dialog (a stack of command links) with CmdDlg and CmdDlgEx.
#include "controls/kxDialogs.h"

#include "controls/kxButtons.h"
#include "controls/kxCheckBox.h"
#include "controls/kxDialogStr.h"
#include "controls/kxExtCtrls.h"
#include "controls/kxGraphics.h"
#include "controls/kxLabels.h"
#include "controls/kxXPUtils.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"

#include <algorithm>
#include <memory>
#include <string>

using namespace vcl;

namespace {

// The dialogs' common start: the package's font, dialog border, caption.
void SetUpDialogForm(TCustomForm* Form, const std::string& Caption) {
    LoadDefaultFont(Form->Font());
    Form->SetBorderStyle(bsDialog);
    Form->SetScaled(true);
    Form->SetCaption(!Caption.empty() ? Caption : (Application != nullptr ? Application->Title() : std::string()));
}

} // namespace

// ---- TkxInputDialog -----------------------------------------------------------------

TInputQryTypeResult MB_INPUTQRY_SAVEINPUT_OF(uint32_t Flags) {
    TInputQryTypeResult result;
    // The top four bits choose the save box: 1 shows it ticked, 2 shows it unticked, and every
    // other value hides it. Bit 0, the password flag, only picks the caption. Flags 0x10000001,
    // for example, gives a ticked box captioned with SInputQrySavePassword.
    const uint32_t nibble = Flags >> 28;
    result.Show = nibble == 1 || nibble == 2;
    result.Checked = nibble == 1;
    result.Caption = LoadResString((Flags & 1) != 0 ? SInputQrySavePassword : SInputQrySaveInput);
    return result;
}

// The controls are laid out from top to bottom, each placed by the measured height of the one
// above, so their order in this constructor matters. FOwnerWnd is set before the body runs because
// CreateParams reads it when the window handle is created; without an owner the application's
// window stands in.
TkxInputDialog::TkxInputDialog(win::HWND OwnerWindow, const std::string& Caption, const std::string& Prompt,
                               uint32_t Flags, int32_t X, int32_t Y)
    : TForm(Application, 0),
      FOwnerWnd(OwnerWindow != 0 ? OwnerWindow : (Application != nullptr ? Application->Handle() : 0)) {
    // 1. Looks, position, caption.
    FScheme = GetWindowsScheme();
    SetUpDialogForm(this, Caption);
    // The dialog is centred only when both coordinates are negative. With X = -1 and Y = 40 it is
    // placed by hand, and the negative one is raised to 0.
    if (X < 0 && Y < 0) {
        SetPosition(poScreenCenter);
    } else {
        SetPosition(poDesigned);
        SetLeft(std::max(X, 0));
        SetTop(std::max(Y, 0));
    }
    if ((Flags & MB_TOPMOST) != 0)
        SetFormStyle(fsStayOnTop);

    // 2. Picture.
    int32_t X0 = 10;
    imgMsg = CreateMBXImage(this, Flags);
    if (imgMsg != nullptr) {
        DragFormBy(imgMsg);
        X0 = 55;
    }

    // 3. Prompt.
    lblMsgText = CreateMBXLabel(this, Prompt, X0, 10, IsThemed(), IsThemed());
    lblMsgText->SetName("lblMsgText");

    // 4., 5. The frame and the borderless edit inside it, the frame showing the focus.
    shpInput = new TkxFrameShape(this);
    shpInput->SetName("shpInput");
    shpInput->SetParent(this);
    // The frame is 5 higher than a text line and the edit sits inside it. For a 13-high line the
    // frame is 18 high and the edit 15, starting 2 below the frame's top, which leaves a 1-pixel
    // rim at the bottom.
    shpInput->SetBounds(X0, lblMsgText->Top() + lblMsgText->Height() + 5, 335, Canvas()->TextHeight("Wg") + 5);
    edtInput = new TEdit(this);
    edtInput->SetName("edtInput");
    edtInput->SetParent(this);
    // In the VCL, naming a new edit also puts the name in its text, so the text is cleared after
    // SetName, not before.
    edtInput->SetText("");
    edtInput->SetBorderStyle(bsNone);
    edtInput->SetAutoSize(false);
    edtInput->SetBounds(X0 + 3, shpInput->Top() + 2, 331, shpInput->Height() - 3);
    edtInput->SetTabOrder(0);
    if ((Flags & 1) != 0)
        edtInput->SetPasswordChar(C_PASSWORDCHAR());
    edtInput->OnEnter = [this](TObject*) { InvalidateFrameShape(this, edtInput); };
    edtInput->OnExit = [this](TObject*) { InvalidateFrameShape(this, edtInput); };

    // 6.
    Sizer = new TkxSizer(this);
    Sizer->SetParent(this);

    // 7. The save box.
    int32_t below = shpInput->Top() + shpInput->Height();
    const TInputQryTypeResult save = MB_INPUTQRY_SAVEINPUT_OF(Flags);
    if (save.Show) {
        cbxSaveInput = new TkxCheckBox(this);
        cbxSaveInput->SetName("cbxSaveInput");
        cbxSaveInput->SetParent(this);
        cbxSaveInput->SetLeft(X0);
        cbxSaveInput->SetTop(below + 5);
        cbxSaveInput->SetCaption(save.Caption);
        cbxSaveInput->SetChecked(save.Checked);
        cbxSaveInput->SetTabOrder(1);
        cbxSaveInput->HandleNeeded();
        below = cbxSaveInput->Top() + cbxSaveInput->Height();
    }

    // 8. The buttons.
    btnOK = new TkxButton(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(this);
    btnOK->SetCaption(LoadResString(SMsgDlgOK));
    btnOK->SetModalResult(mrOk);
    btnOK->SetDefault(true);
    btnOK->SetTop(below + 20);
    btnOK->SetTabOrder(3);
    btnCancel = new TkxButton(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(this);
    btnCancel->SetCaption(LoadResString(SMsgDlgCancel));
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);
    btnCancel->SetTop(below + 20);
    btnCancel->SetTabOrder(4);

    // 9., 10. Sizes: the dialog can only grow sideways.
    SetClientWidth(2 * X0 + 335);
    SetClientHeight(btnOK->Top() + btnOK->Height() + 5);
    AdjustButtonsExR({btnOK, btnCancel}, {akTop, akRight}, 21, 5);
    // The anchors go on before the client width is raised for a long prompt, so that frame and
    // edit stretch with it. With X0 = 10 and a 400-wide prompt the client grows from 355 to 420,
    // and the frame from 335 to 400.
    shpInput->SetAnchors({akLeft, akTop, akRight});
    edtInput->SetAnchors({akLeft, akTop, akRight});
    SetClientWidth(std::max(ClientWidth(), lblMsgText->Left() + lblMsgText->Width() + 10));
    // Read after the last change of size, since these are the outer sizes. Equal minimum and
    // maximum height is what stops vertical sizing; the width has no upper limit.
    Constraints()->SetMinWidth(Width());
    Constraints()->SetMinHeight(Height());
    Constraints()->SetMaxHeight(Height());
    SetActiveControl(edtInput);

    // 11. The Aero look's button band.
    if (IsThemed()) {
        // The band runs from 3 pixels above the buttons to the bottom edge. The client ends 5
        // below the buttons, so a 23-high button gives a band of 31.
        FBandHeight = ClientHeight() - btnOK->Top() + 3;
        SetColor(clWindow);
        OnPaint = [this](TObject* Sender) { PaintBand(Sender); };
        OnResize = [this](TObject*) { Invalidate(); };
    }
}

TkxInputDialog::~TkxInputDialog() = default;

bool TkxInputDialog::Execute() {
    return ShowModal() == mrOk;
}

void TkxInputDialog::CreateParams(TCreateParams& Params) {
    // The base class fills Params first and the owner is put in afterwards, so that the base
    // cannot overwrite it. For a top-level window Windows takes WndParent as the owner, above
    // which the dialog then stays.
    TForm::CreateParams(Params);
    if (FOwnerWnd != 0)
        Params.WndParent = FOwnerWnd;
}

void TkxInputDialog::CreateWnd() {
    TForm::CreateWnd();
    // The system menu belongs to the window handle, so it is greyed after the base class has
    // created it, and again each time the handle is recreated.
    GreySystemClose(this);
}

void TkxInputDialog::PaintBand(TObject*) {
    PaintVistaThemeDialog(Canvas(), ClientRect(), FBandHeight);
}

// ---- TkxCommandDialog ---------------------------------------------------------------

TkxCommandDialog::TkxCommandDialog(TComponent* AOwner, int32_t Dummy) : TForm(AOwner, Dummy) {
    SetUpDialogForm(this, "");
    SetPosition(poScreenCenter);
    // Escape is the way out of a dialog without a cancel button (see KeyDown).
    SetKeyPreview(true);
}

// Y is the running lower edge and W the widest need so far. Each part raises them as needed, and
// the form takes its size from them only at the end, so a new part must keep both up to date.
TkxCommandDialog::TkxCommandDialog(int32_t /*Reserved*/, const std::string& Caption, const std::string& Headline,
                                   const std::string& Text, const std::vector<std::string>& Buttons,
                                   int32_t DefaultIndex, uint32_t Flags)
    : TkxCommandDialog(Application, 0) {
    // 1.
    FScheme = GetWindowsScheme();
    if (IsThemed())
        SetColor(clWindow);
    if (!Caption.empty())
        SetCaption(Caption);
    int32_t X = 10, Y = 10, W = ClientWidth();

    // 2. Picture.
    imgMsg = CreateMBXImage(this, Flags);
    if (imgMsg != nullptr) {
        DragFormBy(imgMsg);
        X = 55;
    }
    // 3. Headline, with a line of space below it.
    if (!Headline.empty()) {
        // The label is measured with the extra line break and does not size itself, so the caption
        // set afterwards without the break leaves the taller height alone.
        lblHeadline = CreateMBXLabel(this, Headline + "\r\n", X, Y, true, IsThemed());
        lblHeadline->SetName("lblHeadline");
        lblHeadline->SetCaption(Headline);
        Y += lblHeadline->Height();
        W = std::max(W, lblHeadline->Left() + lblHeadline->Width() + 10);
    }
    // 4. Text.
    if (!Text.empty()) {
        if ((Flags & MB_HTMLMSG) != 0) {
            auto* label = new TkxHtmlLabel(this);
            label->SetParent(this);
            label->SetTransparent(true);
            label->SetCaption(Text);
            label->SetLeft(X);
            label->SetTop(Y);
            lblText = label;
        } else {
            lblText = CreateMBXLabel(this, Text, X, Y, false, IsThemed());
        }
        lblText->SetName("lblText");
        W = std::max(W, lblText->Left() + lblText->Width() + 10);
        Y += lblText->Height() + 10;
    }
    // 5. The command links, one under the other.
    int32_t widest = 0;
    for (size_t i = 0; i < Buttons.size(); ++i) {
        auto* button = new TkxCommandButton(this);
        button->SetName("cmdbtn" + std::to_string(i));
        button->SetTag(240 + int32_t(i));
        button->SetParent(this);
        button->SetLeft(X);
        button->SetTop(Y);
        button->SetCaption(Buttons[i]);
        try {
            auto glyph = std::make_unique<TBitmap>();
            glyph->LoadFromResourceName(0, "CMDBTM");
            button->SetGlyph(glyph.get());
        } catch (const EResNotFound&) {
            // Without the package's pictures the link has no arrow.
        }
        button->SetFlat(IsThemed());
        button->SetAutoSize(true);
        // Measured once; the links then share the dialog's width.
        button->SetAutoSize(false);
        button->SetTabOrder(int32_t(i));
        // The link's index plus 240 is the dialog's result, so the third link returns 242. The
        // offset keeps the links apart from mrCancel.
        button->SetModalResult(240 + int32_t(i));
        Y += button->Height() + 1;
        widest = std::max(widest, button->Width());
        FCommandButtons.push_back(button);
    }
    // 6.
    Y += 10;
    W = std::max(W, X + widest + 10);

    const bool cancel = (Flags & MB_BUTTONSETMASK) == MB_CANCELONLY;
    // Compared as a number and not masked, here and in CmdDlgEx. The two tests have to agree, or a
    // tick would not reach the result.
    if (Flags >= MB_NEVERSHOWAGAIN) {
        cbxNeverShowAgain = new TkxCheckBox(this);
        cbxNeverShowAgain->SetName("cbxNeverShowAgain");
        cbxNeverShowAgain->SetParent(this);
        cbxNeverShowAgain->SetLeft(10);
        cbxNeverShowAgain->SetTransparent(true);
        cbxNeverShowAgain->SetCaption(LoadResString(SMsgDlgNeverShowAgain));
        cbxNeverShowAgain->HandleNeeded();
        // The box stands fully inside the dialog, left of the cancel button when there is one.
        W = std::max(W, cbxNeverShowAgain->Left() + cbxNeverShowAgain->Width() + (cancel ? 120 : 10));
    }
    // 7. The cancel button.
    if (cancel) {
        W = std::max(W, 106);
        btnCancel = new TkxButton(this);
        btnCancel->SetName("btnCancel");
        btnCancel->SetParent(this);
        btnCancel->SetCaption(LoadResString(SMsgDlgCancelPlain));
        btnCancel->SetBounds(W - 110, Y, 90, 23);
        btnCancel->SetDefault(false);
        btnCancel->SetCancel(true);
        btnCancel->SetTabStop(cbxNeverShowAgain != nullptr);
        btnCancel->SetModalResult(mrCancel);
        if (IsThemed())
            FBandHeight = 28;
    }
    // 8. The never-show box: on the cancel button's line, else below the links.
    if (cbxNeverShowAgain != nullptr) {
        cbxNeverShowAgain->SetTabOrder(6000);
        if (btnCancel != nullptr) {
            cbxNeverShowAgain->SetTop(btnCancel->Top() + 2);
        } else {
            cbxNeverShowAgain->SetTop(Y);
            Y += cbxNeverShowAgain->Height() + 5;
        }
        if (IsThemed())
            FBandHeight = 28;
    }
    if (btnCancel != nullptr)
        Y += 23 + 5;
    // Done only now because the never-show box and the cancel button may still have raised W. With
    // W = 400 and X = 55 every link is 335 wide, ending 10 short of the right edge.
    for (TkxCommandButton* button : FCommandButtons)
        button->SetWidth(W - X - 10);
    if (!FCommandButtons.empty()) {
        // The sign is tested before the cast, since a negative index would turn into a huge
        // unsigned one. An index out of range falls back to the first link.
        const bool inside = DefaultIndex >= 0 && size_t(DefaultIndex) < FCommandButtons.size();
        SetActiveControl(FCommandButtons[inside ? size_t(DefaultIndex) : 0]);
    } else if (btnCancel != nullptr) {
        SetActiveControl(btnCancel);
    }
    if (FBandHeight > 0)
        OnPaint = [this](TObject* Sender) { PaintBand(Sender); };

    // 9.
    SetClientWidth(W);
    SetClientHeight(Y);
}

TkxCommandDialog::~TkxCommandDialog() = default;

void TkxCommandDialog::CreateWnd() {
    TForm::CreateWnd();
    GreySystemClose(this);
}

void TkxCommandDialog::KeyDown(uint16_t& Key, TShiftState Shift) {
    // Without a cancel button Escape still closes, as cancelling.
    if (Key == win::VK_ESCAPE && Shift.Empty() && btnCancel == nullptr) {
        // KeyPreview, set in the constructor, brings the key here before the focused link sees it,
        // and zeroing it ends its handling. With a cancel button present, that button's Cancel
        // mark takes care of Escape instead.
        Key = 0;
        SetModalResult(mrCancel);
        return;
    }
    TForm::KeyDown(Key, Shift);
}

void TkxCommandDialog::PaintBand(TObject*) {
    PaintVistaThemeDialog(Canvas(), ClientRect(), FBandHeight);
}

int32_t CmdDlgEx(int32_t Reserved, const std::string& Caption, const std::string& Headline, const std::string& Text,
                 const std::vector<std::string>& Buttons, int32_t DefaultIndex, uint32_t Flags) {
    auto dialog = std::make_unique<TkxCommandDialog>(Reserved, Caption, Headline, Text, Buttons, DefaultIndex, Flags);
    int32_t result = dialog->ShowModal();
    // A ticked box turns the sign of the result: the second link gives -241 and cancelling gives
    // -2. The box has to be read here, while the dialog that owns it is still alive.
    if (Flags >= MB_NEVERSHOWAGAIN && dialog->cbxNeverShowAgain != nullptr && dialog->cbxNeverShowAgain->Checked())
        result = -result;
    return result;
}

int32_t CmdDlg(const std::string& Headline, const std::string& Text, const std::vector<std::string>& Buttons,
               uint32_t Flags) {
    return CmdDlgEx(0, "", Headline, Text, Buttons, 0, Flags);
}
