// kxDialogs, the message boxes: the flag word's tables, the box form and the family of
// calls that show it.
#include "controls/kxDialogs.h"

#include "controls/kxButtons.h"
#include "controls/kxCheckBox.h"
#include "controls/kxDialogStr.h"
#include "controls/kxExtCtrls.h"
#include "controls/kxGraphics.h"
#include "controls/kxLabels.h"
#include "controls/kxSound.h"
#include "controls/kxThreadTimer.h"
#include "controls/kxXPUtils.h"

#include "Runtime/kxMsgHook.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxSysUtils.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/win/Gdi.h"
#include "platform/win/Sound.h"
#include "platform/win/User.h"

#include <algorithm>
#include <array>

using namespace vcl;

// ---- Tables -------------------------------------------------------------------------

namespace {

// After the name and the caption's resource, the fourth value is the modal result, the fifth the
// Default mark and the sixth the Cancel mark. Captions are held as pointers and loaded only when
// BuildButtons makes the button.
const TkxMsgButton bOKPlain{"btnOK", &SMsgDlgOKPlain, 64977, 1, true, true};
const TkxMsgButton bOK{"btnOK", &SMsgDlgOK, 64976, 1, true, false};
const TkxMsgButton bCancel{"btnCancel", &SMsgDlgCancel, 64996, 2, false, true};
// Shows the Cancel caption but returns 3, not 2, and has no Cancel mark. In its set Escape
// therefore goes to Ignore, which has one.
const TkxMsgButton bAbort{"btnAbort", &SMsgDlgCancel, 64996, 3, true, false};
const TkxMsgButton bRetry{"btnRetry", &SMsgDlgRetry, 64978, 4, false, false};
const TkxMsgButton bRetryDefault{"btnRetry", &SMsgDlgRetry, 64978, 4, true, false};
const TkxMsgButton bIgnore{"btnIgnore", &SMsgDlgIgnore, 65004, 5, false, true};
const TkxMsgButton bYes{"btnYes", &SMsgDlgYes, 64980, 6, true, false};
const TkxMsgButton bNo{"btnNo", &SMsgDlgNo, 65006, 7, false, false};
// The same button and result as bNo, with the Cancel mark added for sets in which No is an answer
// to Escape. The two NoToAll entries differ in the same way.
const TkxMsgButton bNoCancel{"btnNo", &SMsgDlgNo, 65006, 7, false, true};
const TkxMsgButton bYesToAll{"btnYesToAll", &SMsgDlgYesToAll, 64981, 10, false, false};
const TkxMsgButton bYesAll{"btnYesAll", &SMsgDlgYesToAll, 64981, 10, false, false};
const TkxMsgButton bNoToAll{"btnNoToAll", &SMsgDlgNoToAll, 65007, 11, false, false};
const TkxMsgButton bNoToAllCancel{"btnNoToAll", &SMsgDlgNoToAll, 65007, 11, false, true};
const TkxMsgButton bCancelOnly{"btnCancel", &SMsgDlgCancelPlain, 64997, 2, true, true};
// Not part of a set: BuildButtons appends it to the row. Its Cancel mark has no effect there,
// because the Escape button is looked up in the set alone, and its Default mark counts only when
// Help is the row's first button.
const TkxMsgButton bHelp{"btnHelp", &SMsgDlgHelp, 65003, mrMsgHelp, true, true};

// Indexed by the button-set bits of the flag word. _GetMsgBoxType returns these positions as plain
// numbers, such as 3 for Yes, No, Cancel, so rows must not be moved or inserted. The last row is
// the box without buttons.
const std::array<std::vector<TkxMsgButton>, 16> kButtonSets = {{
    {bOKPlain},
    {bOK, bCancel},
    {bAbort, bRetry, bIgnore},
    {bYes, bNo, bCancel},
    {bYes, bNoCancel},
    {bRetryDefault, bCancel},
    {bYes, bYesToAll, bNoCancel, bNoToAllCancel},
    {bYes, bNo, bNoToAllCancel},
    {bYes, bYesToAll, bNoToAllCancel},
    {bYes, bYesToAll, bNoCancel},
    {bYes, bYesToAll, bNoCancel, bNoToAllCancel, bCancel},
    {bYes, bNo, bNoToAll, bCancel},
    {bYes, bYesToAll, bNoToAllCancel, bCancel},
    {bYes, bYesAll, bNo, bCancel},
    {bCancelOnly},
    {},
}};

// The picture's kind: none, a system icon, the application's, a package icon or the banner.
struct TIconKind {
    // At most one of SystemIcon and Resource is set; 0 and a null pointer together mean that there
    // is no picture.
    uintptr_t SystemIcon;
    const char* Resource;
    int32_t Sound; // -1: the plain beep
};

TIconKind IconKindOf(uint32_t Flags) {
    switch (GetMBIconType(Flags)) {
    case MB_ICONERROR:
        return {win::IDI_ERROR, nullptr, 18};
    case MB_ICONQUESTION:
        return {win::IDI_QUESTION, nullptr, 19};
    case MB_ICONWARNING:
        return {win::IDI_WARNING, nullptr, 16};
    case MB_ICONINFORMATION:
        return {win::IDI_INFORMATION, nullptr, 15};
    case MB_ICONAPP:
        return {win::IDI_APPLICATION, nullptr, 0};
    case MB_ICONDEBUG:
        return {0, "MBICO_DEBUG", 0};
    case MB_ICONWINLOGO:
        return {win::IDI_WINLOGO, nullptr, 0};
    case MB_ICONSMILE:
        return {0, "MBICO_SMILE", 0};
    case MB_ICONNEWMAIL:
        return {0, "MBICO_NEWMAIL", 4};
    case MB_ICONSTCLAUS:
        return {0, "MBICO_STCLAUS", 0};
    case MB_ICONCHRISTMAS:
        return {0, "MBJPG_CHRISTMAS", -1};
    case MB_ICONPASSWORD:
        return {0, "MBICO_PASSWORD", 0};
    case MB_ICONPASSERROR:
        return {0, "MBICO_PASSERROR", 18};
    case MB_ICONBIRTHDAY:
        return {0, "MBICO_BIRTHDAY", -1};
    default:
        // Flags without a known picture land here, so such a box shows no picture and MsgBeep
        // gives the plain beep.
        return {0, nullptr, -1};
    }
}

std::string Repeat(char C, size_t N) {
    return std::string(N, C);
}

// Cuts at line feeds and drops one carriage return before each, so both line-end styles work:
// "a\r\nb" and "a\nb" give the same two lines. The result is never empty; an empty text gives one
// empty line, and a closing line break gives an empty last line.
std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = Text.find('\n', start);
        std::string line = Text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

std::string JoinLines(const std::vector<std::string>& Lines) {
    std::string out;
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (i > 0)
            out += "\r\n";
        out += Lines[i];
    }
    return out;
}

// Counts bytes without the line ends. ReportCopy uses it to find the width of its rules.
size_t LongestLine(const std::string& Text) {
    size_t longest = 0;
    for (const std::string& line : SplitLines(Text))
        longest = std::max(longest, line.size());
    return longest;
}

std::string TrimRightBlanks(std::string Text) {
    // The cast matters: where char is signed, a character from 0x80 up is negative and would pass
    // the test for 32 or less, so accented letters at the end would be cut off. 0xA0 is the
    // non-breaking space of the Windows code pages.
    while (!Text.empty() && (static_cast<unsigned char>(Text.back()) <= 32 || Text.back() == '\xA0'))
        Text.pop_back();
    return Text;
}

std::string WithoutAccelerators(const std::string& Caption) {
    std::string out;
    for (char c : Caption)
        if (c != '&')
            out += c;
    return out;
}

// Where Tag first occurs in Text, ignoring case.
size_t FindTag(const std::string& Text, const std::string& Tag, size_t From = 0) {
    // Only Text is lowered, so Tag must be given in lower case or it is never found. The position
    // is used on the unlowered text too, which relies on LowerCase keeping the length.
    return LowerCase(Text).find(Tag, From);
}

std::string ReplaceFirstTag(std::string Text, const std::string& Tag, const std::string& By) {
    const size_t at = FindTag(Text, Tag);
    if (at != std::string::npos)
        Text.replace(at, Tag.size(), By);
    return Text;
}

std::string WithoutBoldTags(std::string Text) {
    // After an erase the search goes on at the same position, where the following text has moved
    // up. "<b>Disk</b> full" becomes "Disk full".
    for (const std::string tag : {"</b>", "<b>"})
        for (size_t at = FindTag(Text, tag); at != std::string::npos; at = FindTag(Text, tag, at))
            Text.erase(at, tag.size());
    return Text;
}

// The modal boxes open now, innermost last, for the owner of a box opened from a box.
std::vector<TfrmMsgBox*>& OpenBoxes() {
    static std::vector<TfrmMsgBox*> boxes;
    return boxes;
}

} // namespace

const std::vector<TkxMsgButton>& MsgBoxButtons(uint32_t Flags) {
    return kButtonSets[Flags & MB_BUTTONSETMASK];
}

bool MsgBoxHasHelp(uint32_t Flags) {
    return (Flags & MB_HELPMASK) == MB_HELP;
}

// Finds the button that Escape presses. A button with result 2 wins over others marked Cancel: in
// set 10 both No and NoToAll carry the mark, yet the answer is 4, the real Cancel. Set 6 has no
// result 2, so its first marked button, No at 2, is taken. A set without buttons gives -1.
int32_t MsgBoxEscapeIndex(uint32_t Flags) {
    const std::vector<TkxMsgButton>& buttons = MsgBoxButtons(Flags);
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].Cancel && buttons[i].Result == 2)
            return int32_t(i);
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].Cancel)
            return int32_t(i);
    return -1;
}

// Returns button indexes in tab order, starting with the chosen default button and wrapping round.
// Help counts as one more button after the set. With three buttons and a field value of 1 the
// order is 1, 2, 0; a value that points past the last button falls back to 0, 1, 2.
std::vector<int32_t> MsgBoxTabOrder(uint32_t Flags) {
    const int32_t count = int32_t(MsgBoxButtons(Flags).size()) + (MsgBoxHasHelp(Flags) ? 1 : 0);
    const int32_t chosen = int32_t((Flags & MB_DEFBUTTONMASK) >> 8);
    std::vector<int32_t> order;
    const int32_t first = chosen >= 1 && chosen <= 4 && chosen < count ? chosen : 0;
    for (int32_t i = first; i < count; ++i)
        order.push_back(i);
    for (int32_t i = 0; i < first; ++i)
        order.push_back(i);
    return order;
}

uint32_t GetMBIconType(uint32_t Flags) {
    // Leaves bits 4 to 7, the picture type: 0x34 gives 0x34 - 0x04 = 0x30.
    return (Flags & 0xFF) - (Flags & 0xF);
}

void MsgBeep(uint32_t Flags) {
    const int32_t sound = IconKindOf(Flags).Sound;
    if (sound < 0)
        win::MessageBeep(win::MB_OK);
    else
        PlaySound(sound, true);
}

// Translates a VCL button set into a row number of kButtonSets plus a picture flag. Exact matches
// come first, then the looser tests, which accept further buttons in the set. A combination that
// no test knows keeps 0, the single OK button.
uint32_t _GetMsgBoxType(TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
    uint32_t set = 0;
    const TMsgDlgButtons b = Buttons - TMsgDlgButtons{mbAll, mbHelp};
    // True when the listed buttons are all present, whatever else is there. The order of the tests
    // below therefore matters: Yes, YesToAll, No and Cancel would also pass the plain Yes and No
    // test and lose a button if that one came first.
    auto has = [&](std::initializer_list<TMsgDlgBtn> List) {
        for (TMsgDlgBtn x : List)
            if (!b.Contains(x))
                return false;
        return true;
    };
    // Abort counts as a way to cancel, so the looser tests treat sets with mbAbort and with
    // mbCancel alike.
    const bool cancel = b.Contains(mbCancel) || b.Contains(mbAbort);
    if (Buttons.Empty())
        set = 15;
    else if (Buttons == TMsgDlgButtons{mbYes, mbNo, mbCancel})
        set = 3;
    else if (Buttons == TMsgDlgButtons{mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel})
        set = 10;
    else if (Buttons == TMsgDlgButtons{mbOK, mbCancel})
        set = 1;
    else if (Buttons == TMsgDlgButtons{mbAbort, mbRetry, mbIgnore})
        set = 2;
    else if (Buttons == TMsgDlgButtons{mbAbort, mbIgnore})
        set = 5;
    else if (has({mbYes, mbYesToAll, mbNo}) && cancel)
        set = 13;
    else if (has({mbYes, mbNoToAll, mbNo}) && cancel)
        set = 11;
    else if (has({mbOK}) && cancel)
        set = 1;
    else if (has({mbRetry, mbIgnore}) && cancel)
        set = 2;
    else if (has({mbYes, mbNo}) && cancel)
        set = 3;
    else if (has({mbYes, mbNo}))
        set = 4;
    else if (has({mbRetry}) && cancel)
        set = 5;
    else if (Buttons == TMsgDlgButtons{mbCancel} || Buttons == TMsgDlgButtons{mbAbort})
        set = 14;
    switch (DlgType) {
    case mtWarning:
        return set | MB_ICONWARNING;
    case mtError:
        return set | MB_ICONERROR;
    case mtInformation:
        return set | MB_ICONINFORMATION;
    case mtConfirmation:
        return set | MB_ICONQUESTION;
    case mtCustom:
        return set | MB_ICONWINLOGO;
    }
    return set;
}

// ---- TfrmMsgBox ---------------------------------------------------------------------

TfrmMsgBox::TfrmMsgBox(win::HWND Owner, const std::string& Caption, const std::string& Headline,
                       const std::string& Text, const std::string& Details, uint32_t Flags, int32_t X, int32_t Y,
                       int32_t HelpContext, int32_t DisplayTime)
    : TForm(Application, 0), FOwnerWnd(Owner), FFlags(Flags), FHeadline(Headline), FDisplayTime(DisplayTime) {
    // 1. Looks, font, position and caption.
    const int32_t version = GetWindowsVersion();
    // A desktop note is flat as well, so FFlat covers both kinds and FDesktop tells them apart.
    // The two lines after next depend on these flags, so they have to be set in this order.
    FFlat = (Flags & (MB_DESKTOPMSG | MB_FLATMSG)) != 0;
    FDesktop = (Flags & MB_DESKTOPMSG) != 0;
    FChristmas = GetMBIconType(Flags) == MB_ICONCHRISTMAS;
    FVista = ((FDesktop || !FFlat) && version >= 15) || FChristmas;
    FScheme = (FDesktop || !FFlat) && !FChristmas && version >= 15 ? GetWindowsScheme() : 0;
    FFrameColor = CL_FLATFORMFRAMES(true);
    LoadDefaultFont(Font());
    SetPosition(poDesigned);
    SetHelpContext(HelpContext);
    if (FDesktop || (Flags & MB_TOPMOST) != 0)
        SetFormStyle(fsStayOnTop);
    SetKeyPreview(true);
    // Must come before BuildFlatLook, which copies the form's caption into the title label.
    SetCaption(!Caption.empty() ? Caption : (Application != nullptr ? Application->Title() : std::string()));
    SetBorderStyle(FFlat ? bsNone : bsDialog);
    SetBorderWidth(FFlat ? 1 : 0);
    if (FChristmas)
        SetColor(0xD7DCBD);
    else if (IsThemedMsg())
        SetColor(clWindow);
    OnPaint = [this](TObject* Sender) { PaintBox(Sender); };

    // X and Y change their meaning here: from now on they are the layout position inside the box
    // and no longer the place on the screen. MsgBoxEx places the box from its own copies. W and H
    // start as the smallest client size and are raised by the parts below.
    int32_t W = 250, H = 70;
    X = 10;
    Y = 10;
    // 2. The flat look: frame, title line and separator.
    if (FFlat)
        BuildFlatLook(Y);
    // 4. Picture.
    BuildPicture(X, Y, W, H);

    // 5. A themed HTML text's bold start becomes the headline.
    std::string headline = Headline;
    std::string text = Text;
    // A headline passed in turns this off, even the single character \x1B, which step 6 does not
    // show; a caller can so keep the bold start in the text. Otherwise "<b>Disk
    // full</b>\r\n\r\nFree some space" gives the headline "Disk full" and the text "Free some
    // space".
    if (IsThemedMsg() && (Flags & MB_HTMLMSG) != 0 && headline.empty() && text.rfind("<b>", 0) == 0) {
        const size_t end = text.find("</b>\r\n\r\n");
        if (end != std::string::npos) {
            headline = WithoutBoldTags(text.substr(3, end - 3));
            // 8 is the length of "</b>" and the two line breaks that were searched for.
            text = text.substr(end + 8);
        } else {
            // No blank line after it: the bold start stays in the text, blue and set apart.
            text = ReplaceFirstTag(text, "<b>", "<c:$99362F><b>");
            text = ReplaceFirstTag(text, "</b>", "</b></c>\r\n\r\n");
        }
    }
    // Stored again because the headline may have come out of the text; ReportCopy prints it from
    // this field.
    FHeadline = headline;

    // 6. Headline.
    if (!headline.empty() && headline != "\x1B") {
        FHeadlineLabel = NewLabel(headline, X, Y, true);
        Y += FHeadlineLabel->Height() + Canvas()->TextHeight("Wg") / 2;
        W = std::max(W, FHeadlineLabel->Left() + FHeadlineLabel->Width() + 10);
    }

    // 7. Text, in two columns with MB_TABCOLUMNS.
    FText = text;
    // An empty rectangle at the current position, so that the size calculation below also works
    // for a box without text.
    TRect rect{X, Y, X, Y};
    std::string first = text;
    if ((Flags & MB_TABCOLUMNS) != 0) {
        std::vector<std::string> c0, c1;
        for (const std::string& line : SplitLines(text)) {
            // Only the first tab splits a line; later ones stay in the second column. A line
            // without a tab adds an empty entry there, which keeps the rows of both columns level.
            const size_t tab = line.find('\t');
            c0.push_back(tab == std::string::npos ? line : line.substr(0, tab));
            c1.push_back(tab == std::string::npos ? std::string() : line.substr(tab + 1));
        }
        FColumn0 = JoinLines(c0);
        FColumn1 = JoinLines(c1);
        first = FColumn0;
    }
    if (!text.empty()) {
        if ((Flags & MB_HTMLMSG) != 0) {
            auto* label = new TkxHtmlLabel(this);
            label->SetParent(this);
            label->SetTransparent(true);
            label->SetCaption(first);
            label->SetLeft(X);
            label->SetTop(Y);
            FTextLabel = label;
        } else {
            TkxLabel* label = NewLabel(first, X, Y, false);
            if (FChristmas) {
                label->Font()->SetColor(0xC2EEFF);
                label->SetShadowPos(spRightBottom);
                label->SetShadowColor(ShadeColor(0xC2EEFF, 65));
            }
            FTextLabel = label;
        }
        rect = FTextLabel->BoundsRect();
        if ((Flags & MB_TABCOLUMNS) != 0) {
            if ((Flags & MB_HTMLMSG) != 0) {
                auto* html = new TkxHtmlLabel(this);
                html->SetParent(this);
                html->SetTransparent(true);
                html->SetCaption(FColumn1);
                html->SetLeft(X + FTextLabel->Width());
                html->SetTop(Y);
                FColumnLabel = html;
            } else {
                FColumnLabel = NewLabel(FColumn1, X + FTextLabel->Width(), Y, false);
            }
            // The rectangle now spans both columns: right and bottom edges from the second label,
            // left edge from the first.
            rect = FColumnLabel->BoundsRect();
            rect.Left = X;
        }
    } else if (FHeadlineLabel != nullptr) {
        // With a headline and no text, the lower edge moves up by one line, as no text follows the
        // space left under the headline.
        rect.Bottom -= Canvas()->TextHeight("Wg");
    }
    // 8.
    W = std::max(W, rect.Right + 10);
    // The 40 pixels hold the row of buttons. A text that ends at 100 gives H = 140; BY is then 113
    // in the plain look, and the 22-high buttons end at 135, 5 above the lower edge.
    H = std::max(H, rect.Bottom + 40);

    // 9. Details.
    if (!Details.empty()) {
        // The 8 characters of ":hidden:" are cut off and remembered as Tag 1, which hides the
        // expander button further down. The details can still be opened with Ctrl+Down.
        bool hidden = Details.rfind(":hidden:", 0) == 0;
        FDetails = hidden ? Details.substr(8) : Details;
        FDetailsLabel = new TkxHtmlLabel(this);
        FDetailsLabel->SetParent(this);
        FDetailsLabel->SetTransparent(true);
        FDetailsLabel->SetCaption(FDetails);
        FDetailsLabel->SetLeft(X);
        FDetailsLabel->SetTop(rect.Bottom + 3);
        FDetailsLabel->SetVisible(false);
        if (hidden)
            FDetailsLabel->SetTag(1);
        // The label is invisible for now, but its width already counts when BuildScrollBox decides
        // whether the content is too wide for the work area.
        rect.Right = std::max(rect.Right, rect.Left + FDetailsLabel->Width());
    }

    // 10. A text beyond the work area scrolls in a box that grows with the form.
    if (FTextLabel != nullptr)
        BuildScrollBox(X, Y, W, H, rect);

    // 11. to 16. The buttons, the never-show box and the expander.
    int32_t BY = H - 27 + (FVista ? 2 : 0) - (FFlat ? 2 : 0);
    if (Flags >= MB_NEVERSHOWAGAIN) {
        FNeverShowAgain = new TkxCheckBox(this);
        FNeverShowAgain->SetName("cbxNeverShowAgain");
        FNeverShowAgain->SetParent(this);
        FNeverShowAgain->SetBounds(10, 74, 228, 17);
        FNeverShowAgain->SetTransparent(true);
        FNeverShowAgain->SetCaption(LoadResString(SMsgDlgNeverShowAgain));
        FNeverShowAgain->HandleNeeded();
        // BY is already fixed, so the added height becomes a row of its own under the buttons.
        // BuildButtons takes it back when the box fits to the left of them.
        H += FNeverShowAgain->Height();
        W = std::max(W, FNeverShowAgain->Width() + 2 * FNeverShowAgain->Left());
    }
    if (FDetailsLabel != nullptr) {
        FExpandButton = new TkxDialogExpandButton(this);
        FExpandButton->SetName("ExpandButton");
        FExpandButton->SetParent(this);
        FExpandButton->SetTransparent(true);
        FExpandButton->SetCaption(LoadResString(FNeverShowAgain != nullptr ? SMsgDlgDetailsAlt : SMsgDlgDetails));
        FExpandButton->SetLeft(5);
        FExpandButton->SetTop(BY);
        FExpandButton->HandleNeeded();
        FExpandButton->SetVisible(FDetailsLabel->Tag() == 0);
        FExpandButton->OnClick = [this](TObject*) { ShowDetails(FExpandButton->Checked()); };
    }
    // W and H go in by reference: the row may widen the box, and H shrinks when the never-show box
    // fits beside the buttons or when there are none. The sizes are therefore set only after this
    // call.
    BuildButtons(BY, W, H);

    // 17. Sizes; a desktop note stands in the work area's lower right corner.
    SetClientWidth(W);
    const bool noButtons = FButtons.empty();
    // Comes on top of the 22 that BuildButtons takes off for a missing row, so a note with H = 140
    // ends up 105 high.
    if (FDesktop && noButtons)
        H -= 13;
    if (FDesktop) {
        // Only desktop notes have this timer; for other boxes the pointer stays null. It starts
        // disabled and is switched on by StartFadeOut.
        FFadeOutTimer = new TTimer(this);
        FFadeOutTimer->SetEnabled(false);
        FFadeOutTimer->SetInterval(30);
        FFadeOutTimer->OnTimer = [this](TObject*) { FadeOutTick(); };
    }
    SetClientHeight(H);
    if (FDesktop) {
        const TRect work = Screen != nullptr ? Screen->WorkAreaRect() : TRect{0, 0, 1024, 768};
        // Uses the outer size, which is right only after the client width and height have been
        // set.
        SetBounds(work.Right - Width(), work.Bottom - Height(), Width(), Height());
    } else if (X < 0 && Y < 0) {
        SetPosition(poScreenCenter);
    }
    // 18.
    FMinWidth = ClientWidth();
    // The size reached by the layout becomes the smallest one, so a box with a sizer cannot be
    // made too small for its buttons.
    Constraints()->SetMinWidth(Width());
    Constraints()->SetMinHeight(Height());
    // From 3 pixels above the buttons to the lower edge: H = 140 and BY = 115 give 28.
    FBandHeight = FVista ? H - (BY - 3) : 0;
    if (FNeverShowAgain != nullptr) {
        FNeverShowAgain->SetTop(H - FNeverShowAgain->Height() - 1 - (FFlat ? 3 : 0));
        if (FFlat)
            FNeverShowAgain->SetStyle(5);
        FNeverShowAgain->SetTabOrder(6000);
    }
    // Anchored once the form has its size: before, they would follow its shrinking.
    for (TkxButton* button : FButtons)
        button->SetAnchors({akRight, akBottom});
    if (FScrollBox != nullptr)
        FScrollBox->SetAnchors({akLeft, akTop, akRight, akBottom});
    if (FExpandButton != nullptr) {
        FExpandButton->SetAnchors({akLeft, akBottom});
        FExpandButton->SetTabOrder(5000);
    }
    // 19.
    if ((Flags & MB_ALERTMSG) != 0)
        MsgBeep(Flags);
    // 20.
    if (FTitleLabel != nullptr) {
        // Until here the title sized itself and RelayFlatTitle left its width alone. With AutoSize
        // off, the title takes the box's width and follows it on every later resize.
        FTitleLabel->SetAutoSize(false);
        FTitleLabel->SetWidth(W - 2 * FTitleLabel->Left());
    }
    // Assigned last, so the size changes made while building do not run it. A flat box has to lay
    // out its title and separator again; the others repaint, since their band moves with the lower
    // edge.
    OnResize = [this](TObject*) {
        if (FFlat)
            RelayFlatTitle();
        else
            Invalidate();
    };
}

// Gives the frame colour, whether there is a gradient, and the gradient's top and bottom colours.
// The alert flag wins over every scheme. The values are in the VCL's blue-green-red order, so
// 0x0000FF is red. Without a gradient the last two are clNone, so Gradient has to be checked
// before they are used.
TkxNoteColors DesktopNoteColors(uint32_t Flags, uint8_t Scheme) {
    if ((Flags & MB_ALERTMSG) != 0)
        return {0x0000FF, true, 0xDFDFFF, 0x8282FF};
    switch (Scheme) {
    case 1:
        return {0x800000, true, 0xFBEADD, 0xF1B98F};
    case 2:
        return {0x385D3F, true, 0xD9F5F0, 0x91C6B7};
    case 3:
        return {0x6F4B4B, true, 0xF7F3F3, 0xCDBABB};
    case 4:
        return {0xEBD8A8, true, 0xFEFDFC, 0xF6E6E1};
    case 5:
        return {0xCEA27D, true, 0xFEFDFC, 0xF6E6E1};
    default:
        return {CL_FLATFORMFRAMES(true), false, clNone, clNone};
    }
}

// Acts only when the content is higher or wider than the work area. It changes W and H, so it has
// to run before the button row is placed from H. The caller makes sure that there is a text label.
void TfrmMsgBox::BuildScrollBox(int32_t X, int32_t Y, int32_t& W, int32_t& H, const TRect& Rect) {
    const TRect work = Screen != nullptr ? Screen->WorkAreaRect() : TRect{0, 0, 1024, 768};
    if (Rect.Bottom <= work.Height() && Rect.Right <= work.Width())
        return;
    const int32_t limited = std::min(W, work.Width() - 20);
    // A box too wide for the work area is cut to it less 20; any other grows by 17. On a work area
    // 1024 wide, 1300 becomes 1004 and 500 becomes 517.
    W = limited < W ? limited : W + 17;
    H = std::min(H, work.Height() - 70);
    FScrollBox = new TkxScrollBox(this);
    FScrollBox->SetName("sbxText");
    FScrollBox->SetParent(this);
    FScrollBox->SetBounds(X, Y, W - X - 10, H - Y - (FVista ? 37 : 32));
    FScrollBox->SetAutoScroll(true);
    // With the new parent the labels' positions count from the scroll box's corner, so text,
    // second column and details are all placed anew.
    FTextLabel->SetParent(FScrollBox);
    FTextLabel->SetBounds(0, 0, FTextLabel->Width(), FTextLabel->Height());
    if (FColumnLabel != nullptr) {
        FColumnLabel->SetParent(FScrollBox);
        FColumnLabel->SetBounds(FTextLabel->Width(), 0, FColumnLabel->Width(), FColumnLabel->Height());
    }
    if (FDetailsLabel != nullptr) {
        FDetailsLabel->SetParent(FScrollBox);
        FDetailsLabel->SetLeft(0);
        FDetailsLabel->SetTop(FTextLabel->Height() + Canvas()->TextHeight("Wg"));
    }
    // Only the sign of the wheel's movement counts. Each event sends as many line steps as the
    // system setting says, sideways with Shift held, and then the end message. Handled keeps the
    // wheel from being processed again.
    OnMouseWheel = [this](TObject*, TShiftState Shift, int32_t WheelDelta, TPoint, bool& Handled) {
        Handled = true;
        const UINT message = Shift.Contains(ssShift) ? win::WM_HSCROLL : win::WM_VSCROLL;
        const win::WPARAM request = WheelDelta < 0 ? win::SB_LINEDOWN : win::SB_LINEUP;
        for (int32_t i = 0; i < Mouse()->WheelScrollLines(); ++i)
            FScrollBox->Perform(message, request, 0);
        FScrollBox->Perform(message, win::SB_ENDSCROLL, 0);
    };
    FSizer = new TkxSizer(this);
    FSizer->SetParent(this);
}

// Runs before the picture and the text because it moves Y below the title. For a desktop note the
// colours are fetched first, since the shapes take FFrameColor as they are made.
void TfrmMsgBox::BuildFlatLook(int32_t& Y) {
    if (FDesktop) {
        FNoteColors = DesktopNoteColors(FFlags, FScheme);
        FFrameColor = FNoteColors.Frame;
    }
    FAppEvents = new TApplicationEvents(this);
    FAppEvents->OnActivate = [this](TObject*) { FlatActivated(true); };
    FAppEvents->OnDeactivate = [this](TObject*) { FlatActivated(false); };
    FFrameShape = new TShape(this);
    FFrameShape->SetName("shpFrame");
    FFrameShape->SetParent(this);
    FFrameShape->SetAlign(alClient);
    FFrameShape->Brush()->SetStyle(bsClear);
    FFrameShape->Pen()->SetColor(FFrameColor);
    FTitleLabel = new TkxLabel(this);
    FTitleLabel->SetName("lblTitle");
    FTitleLabel->SetParent(this);
    FTitleLabel->SetBounds(10, 4, 38, 13);
    FTitleLabel->Font()->Assign(Font());
    FTitleLabel->Font()->SetStyle({fsBold});
    FTitleLabel->Font()->SetColor(clWindowText);
    FTitleLabel->SetTransparent(true);
    FTitleLabel->SetCaption(Caption());
    DragFormBy(FTitleLabel);
    Y = FTitleLabel->Top() + FTitleLabel->Height() + 10;
    FSeparator = new TShape(this);
    FSeparator->SetName("shpSeparator");
    FSeparator->SetParent(this);
    FSeparator->Pen()->SetColor(FFrameColor);
    // The separator gets its position before its anchors, because anchors keep the distances that
    // exist when the form is resized.
    RelayFlatTitle();
    FSeparator->SetAnchors({akLeft, akTop, akRight});
}

void TfrmMsgBox::RelayFlatTitle() {
    if (FTitleLabel == nullptr)
        return;
    if (!FTitleLabel->AutoSize())
        FTitleLabel->SetWidth(ClientWidth() - 2 * FTitleLabel->Left());
    // One pixel shorter than the frame at each end, so that the line does not paint over the
    // frame.
    FSeparator->SetBounds(FFrameShape->Left() + 1, FTitleLabel->Top() + FTitleLabel->Height() + 3,
                          FFrameShape->Width() - 2, 1);
}

// A borderless box has no title bar to show whether it is active, so the frame, separator and
// title change colour instead.
void TfrmMsgBox::FlatActivated(bool Active) {
    const TColor pen = Active ? FFrameColor : CL_FLATFORMFRAMES(false);
    FFrameShape->Pen()->SetColor(pen);
    FSeparator->Pen()->SetColor(pen);
    FTitleLabel->Font()->SetColor(Active ? clWindowText : clGrayText);
    FTitleLabel->SetShadowPos(Active ? spNone : spRightBottom);
}

TfrmMsgBox::~TfrmMsgBox() = default;

void TfrmMsgBox::BuildPicture(int32_t& X, int32_t& Y, int32_t& W, int32_t& H) {
    if (FChristmas) {
        // The banner is painted by the form (see PaintBox); the picture keeps its place.
        try {
            FBanner = GetJPEGResource(IconKindOf(FFlags).Resource);
        } catch (const EResNotFound&) {
            // Without the banner FBanner and FPicture stay null, Y is unchanged and the text
            // starts where it would in a box without a picture.
            X = 10;
            return;
        }
        // This image is empty. It covers the painted banner so that SetMouseMoveHandler also
        // catches movement there, and its size gives the place where the text starts.
        FPicture = new TImage(this);
        FPicture->SetName("imgMsg");
        FPicture->SetParent(this);
        FPicture->SetTransparent(true);
        FPicture->SetBounds(0, 0, FBanner->Width(), FBanner->Height());
        Y = FPicture->Top() + FPicture->Height();
        X = 10;
        W = std::max(W, FPicture->Width());
        return;
    }
    FPicture = CreateMBXImage(this, FFlags);
    if (FPicture == nullptr) {
        X = 10;
        return;
    }
    X = 55;
    FPicture->SetTop(Y);
    if (FFlat)
        DragFormBy(FPicture);
    if (IsThemedMsg())
        H += 10;
}

TkxLabel* TfrmMsgBox::NewLabel(const std::string& Text, int32_t X, int32_t Y, bool Bold) {
    return CreateMBXLabel(this, Text, X, Y, Bold, IsThemedMsg());
}

void TfrmMsgBox::BuildButtons(int32_t BY, int32_t& W, int32_t& H) {
    const std::vector<TkxMsgButton>& set = MsgBoxButtons(FFlags);
    const bool help = MsgBoxHasHelp(FFlags);
    // The buttons are 75 wide with gaps of 6, so three take 237. Without an expander the box is
    // then at least 306 wide, and the row starts at 59 when right-aligned or at 34 when centred.
    const int32_t n = int32_t(set.size()) + (help ? 1 : 0);
    if (n > 0) {
        if (FExpandButton != nullptr)
            W = std::max(W, n * 75 + (n - 1) * 6 + FExpandButton->Width() + 22);
        else
            W = std::max(W, n * 100 + 6);
    }
    int32_t L = 0;
    if (FVista || FExpandButton != nullptr)
        L = n == 1 ? W - 85 : W - (n * 75 + (n - 1) * 6) - 10;
    else
        L = n == 1 ? (W - 75) / 2 : (W - (n * 75 + (n - 1) * 6)) / 2;
    // The never-show box can share the row if its width plus three margins ends before the first
    // button; its own row is then taken off H again.
    if (n > 0 && FNeverShowAgain != nullptr && FNeverShowAgain->Width() + 3 * FNeverShowAgain->Left() < L)
        H -= FNeverShowAgain->Height();
    const int32_t escape = MsgBoxEscapeIndex(FFlags);
    // Help goes last, which is the index that MsgBoxTabOrder counts for it. The indexes of the
    // other buttons, and so the Escape index, stay the same.
    std::vector<TkxMsgButton> row = set;
    if (help)
        row.push_back(bHelp);
    const bool ownTabStop = help || FNeverShowAgain != nullptr;
    for (size_t i = 0; i < row.size(); ++i) {
        auto* button = new TkxButton(this);
        button->SetName(row[i].Name);
        button->SetParent(this);
        button->SetBounds(L + int32_t(i) * 81, BY, 75, 22);
        button->SetCaption(LoadResString(*row[i].Caption));
        button->SetModalResult(row[i].Result);
        // Enter presses the focused button; the Default mark stays on the row's first.
        button->SetDefault(i == 0 && row[i].Default);
        // Escape presses one button only (see MsgBoxEscapeIndex).
        button->SetCancel(int32_t(i) == escape);
        if (row.size() == 1 && (FFlags & MB_BUTTONSETMASK) != MB_NOBUTTONS)
            button->SetTabStop(ownTabStop);
        if (help && i + 1 == row.size()) {
            // With mrNone a click on Help does not close the box by itself; HelpClick decides
            // that.
            button->SetModalResult(mrNone);
            button->OnClick = [this](TObject* Sender) { HelpClick(Sender); };
        }
        FButtons.push_back(button);
    }
    const std::vector<int32_t> order = MsgBoxTabOrder(FFlags);
    // The list holds button indexes by tab position: for 1, 2, 0 the second button gets tab order
    // 0 and the first gets 2.
    for (size_t i = 0; i < order.size(); ++i)
        FButtons[size_t(order[i])]->SetTabOrder(int32_t(i));
    if (!order.empty())
        SetActiveControl(FButtons[size_t(order[0])]);
    if ((FFlags & MB_BUTTONSETMASK) == MB_NOBUTTONS && !help)
        H -= 22;
}

void TfrmMsgBox::CreateParams(TCreateParams& Params) {
    TForm::CreateParams(Params);
    if (FOwnerWnd != 0)
        Params.WndParent = FOwnerWnd;
}

// Paints from back to front: the banner with a gradient below it, or the note's or flat box's
// background, and the button band last so that nothing covers it.
void TfrmMsgBox::PaintBox(TObject*) {
    const TRect client = ClientRect();
    if (FBanner) {
        Canvas()->Draw(0, 0, FBanner.get());
        GradientFillRect(Canvas(), 0, FBanner->Height(), client.Right, client.Bottom, Color(), 0xD9B785, 0);
    }
    if (FDesktop && FNoteColors.Gradient)
        GradientFillRect(Canvas(), client.Left, client.Top, client.Right, client.Bottom, FNoteColors.Top,
                         FNoteColors.Bottom, 0);
    else if (FFlat && !FDesktop)
        GradientFillRect(Canvas(), client.Left, client.Top, client.Right, client.Bottom, clWhite,
                         NewColor(clBtnFace, 64), 0);
    if (IsThemedMsg() && FBandHeight > 0)
        PaintVistaThemeDialog(Canvas(), ClientRect(), FBandHeight);
}

// With a help context the application's help is called and the box stays open. Without one the box
// closes with mrMsgHelp, which leaves the help to the caller.
void TfrmMsgBox::HelpClick(TObject*) {
    if (HelpContext() != 0 && Application != nullptr)
        Application->HelpCommand(0, 0);
    else
        SetModalResult(mrMsgHelp);
}

void TfrmMsgBox::CreateWnd() {
    TForm::CreateWnd();
    GreySystemClose(this);
}

// ---- The desktop note's fades -------------------------------------------------------
//
// Every step runs on a delayed call or timer bound to the box: freeing the box cancels
// them, and a box that has closed (FClosed) or is fading out ignores a late step.

void TfrmMsgBox::DoShow() {
    TForm::DoShow();
    if (!FDesktop || FClosing)
        return;
    // The value is set to 0 before blending is switched on, or the note would flash up opaque
    // before its fade.
    SetAlphaBlendValue(0);
    SetAlphaBlend(true);
    ExecuteTimerDelayed(
        1, [this](TkxSelfReleasingTimerContainer*, bool& Done) { FadeInStep(Done); }, this);
}

void TfrmMsgBox::FadeInStep(bool& Done) {
    Done = FClosed || FClosing;
    if (Done)
        return;
    const int32_t value = AlphaBlendValue() + 10;
    // The value is lifted to 255 from 246 on, which ends the fade on full opacity and keeps it
    // within a byte. Starting at 0, the steps reach 240, and the 25th goes from there straight to
    // 255.
    SetAlphaBlendValue(value >= 246 ? 255 : uint8_t(value));
    Done = AlphaBlendValue() == 255;
    // Only a note without buttons closes by itself. The lower limit of 1 also catches a negative
    // time, which would become an enormous delay as an unsigned number.
    if (Done && FButtons.empty())
        ExecuteTimerDelayed(uint32_t(std::max(1, FDisplayTime)), [this] { DisplayTimeOver(); }, this);
}

void TfrmMsgBox::DisplayTimeOver() {
    if (FClosed || FClosing)
        return;
    FClosing = true;
    ExecuteTimerDelayed(
        1, [this](TkxSelfReleasingTimerContainer*, bool& Done) { FadeOutStep(Done); }, this);
}

void TfrmMsgBox::FadeOutStep(bool& Done) {
    // Escape during this fade switches to the 30 ms one.
    Done = FClosed || FFadeOutTimer->Enabled();
    if (Done)
        return;
    const int32_t value = AlphaBlendValue() - 10;
    // From 255 the steps run down to 15; the next would be 5 and is taken as 0, so the value
    // cannot fall below zero and wrap round.
    SetAlphaBlendValue(value < 10 ? 0 : uint8_t(value));
    Done = AlphaBlendValue() == 0;
    if (Done) {
        // Must be set before the modal result: CloseQuery would otherwise refuse the close and
        // start another fade.
        FCloseAllowed = true;
        SetModalResult(mrCancel);
    }
}

void TfrmMsgBox::StartFadeOut() {
    // FClosing also stops a fade-in that is still running, so the two do not pull the value in
    // opposite directions.
    FClosing = true;
    FFadeOutTimer->SetEnabled(true);
}

void TfrmMsgBox::FadeOutTick() {
    if (FClosed) {
        FFadeOutTimer->SetEnabled(false);
        return;
    }
    // Subtracts only above 10, so the byte cannot wrap. From 255 the 25th tick reaches 5, and the
    // box closes about 750 ms after the start.
    if (AlphaBlendValue() > 10)
        SetAlphaBlendValue(uint8_t(AlphaBlendValue() - 10));
    if (AlphaBlendValue() <= 10) {
        FFadeOutTimer->SetEnabled(false);
        FCloseAllowed = true;
        SetModalResult(FCloseResult);
    }
}

bool TfrmMsgBox::CloseQuery() {
    if (!FDesktop || FCloseAllowed || !Visible())
        return TForm::CloseQuery();
    // The first close starts the fade-out, which completes it with that close's result;
    // later ones (a second click, Escape again) wait for the same end.
    if (!FFadeOutTimer->Enabled()) {
        // The VCL clears ModalResult when a close is refused, so the answer is kept here for
        // FadeOutTick to set again. Only the first one is stored.
        if (FCloseResult == mrNone)
            FCloseResult = ModalResult();
        StartFadeOut();
    }
    return false;
}

bool TfrmMsgBox::DetailsShown() const {
    return FDetailsLabel != nullptr && FDetailsLabel->Visible();
}

void TfrmMsgBox::ShowDetails(bool Show) {
    // Also ends a nested call: the label's visibility changes before the expander's Checked, so a
    // click event raised by that finds nothing left to do.
    if (FDetailsLabel == nullptr || DetailsShown() == Show)
        return;
    // The 3 is the gap under the text at which the details were placed. The same amount is added
    // and taken off, so opening and closing returns to the old height.
    const int32_t height = FDetailsLabel->Height() + 3;
    FDetailsLabel->SetVisible(Show);
    if (Show) {
        SetClientHeight(ClientHeight() + height);
        if (FScrollBox == nullptr)
            SetClientWidth(std::max(ClientWidth(), FDetailsLabel->Left() + FDetailsLabel->Width() + 10));
    } else {
        SetClientHeight(ClientHeight() - height);
        // Goes back to the width the box was built with. In a scroll box the details scroll with
        // the text, so the width is left alone both ways.
        if (FScrollBox == nullptr)
            SetClientWidth(FMinWidth);
    }
    if (FExpandButton != nullptr && FExpandButton->Checked() != Show)
        FExpandButton->SetChecked(Show);
    Invalidate();
}

// Mouse events go to the control under the pointer, so the picture and labels need the handler as
// well as the form. Passing nullptr removes it from all of them.
void TfrmMsgBox::SetMouseMoveHandler(TMouseMoveEvent Handler) {
    OnMouseMove = Handler;
    if (FPicture != nullptr)
        FPicture->OnMouseMove = Handler;
    if (FTextLabel != nullptr)
        FTextLabel->OnMouseMove = Handler;
    if (FHeadlineLabel != nullptr)
        FHeadlineLabel->OnMouseMove = Handler;
}

std::string TfrmMsgBox::TextCopy() const {
    std::string text;
    if (FColumnLabel != nullptr) {
        const std::vector<std::string> c0 = SplitLines(FColumn0);
        const std::vector<std::string> c1 = SplitLines(FColumn1);
        size_t width = 0;
        for (const std::string& line : c0)
            width = std::max(width, line.size());
        std::vector<std::string> lines;
        // Pads the left column to its longest line plus one blank. With "A" and "Long" the width
        // is 4, so "A" gets four blanks and "Long" one, and the right column lines up in a
        // fixed-width font.
        for (size_t i = 0; i < c0.size(); ++i)
            lines.push_back(c0[i] + Repeat(' ', width + 1 - c0[i].size()) + (i < c1.size() ? c1[i] : std::string()));
        text = JoinLines(lines);
    } else if ((FFlags & MB_HTMLMSG) != 0) {
        text = StripHtmlTags(FText);
    } else {
        text = FText;
    }
    text = TrimRightBlanks(text);
    // The details are added whether or not they are open on the screen.
    if (!FDetails.empty())
        text = TrimRightBlanks(text + "\r\n\r\n" + StripHtmlTags(FDetails));
    return text;
}

std::string TfrmMsgBox::ReportCopy() const {
    const std::string text = TextCopy();
    std::string buttons;
    for (TkxButton* button : FButtons) {
        if (!buttons.empty())
            buttons += "   ";
        buttons += "[" + WithoutAccelerators(button->Caption()) + "]";
    }
    const std::string check = FNeverShowAgain != nullptr ? WithoutAccelerators(FNeverShowAgain->Caption()) : "";
    // The widest part sets the length of the rules. As the button line is among them, the
    // subtraction that pushes the buttons to the right edge cannot go below zero.
    size_t w = std::max({Caption().size(), LongestLine(FHeadline), LongestLine(text), check.size(), buttons.size()});
    std::string report = Repeat('=', w) + "\r\n" + Caption() + "\r\n" + Repeat('-', w) + "\r\n";
    if (!FHeadline.empty())
        report += FHeadline + "\r\n";
    if (!text.empty())
        report += text + "\r\n";
    if (!FButtons.empty())
        report += "\r\n" + Repeat(' ', w - buttons.size()) + buttons + "\r\n";
    if (!check.empty())
        report += check + "\r\n";
    report += Repeat('=', w) + "\r\n";
    return report;
}

namespace {

void PutOnClipboard(const std::string& Text) {
    try {
        Clipboard()->SetAsText(Text);
    } catch (const Exception&) {
        // Whatever VCL exception the clipboard raises, the user sees this one message.
        throw Exception(SMsgDlgClipboardError);
    }
}

} // namespace

void TfrmMsgBox::CopyText() {
    PutOnClipboard(TextCopy());
}

void TfrmMsgBox::CopyReport() {
    PutOnClipboard(ReportCopy());
}

void TfrmMsgBox::KeyDown(uint16_t& Key, TShiftState Shift) {
    // Matches Ctrl alone, so combinations with Shift or Alt pass on to the base class. In the copy
    // cases Key is zeroed first, so the key counts as handled even if the clipboard raises an
    // exception.
    if (Shift == TShiftState{ssCtrl}) {
        switch (Key) {
        case win::VK_UP:
            ShowDetails(false);
            Key = 0;
            return;
        case win::VK_DOWN:
            ShowDetails(true);
            Key = 0;
            return;
        case win::VK_INSERT:
        case 'C':
            Key = 0;
            CopyReport();
            return;
        case 'T':
            Key = 0;
            CopyText();
            return;
        default:
            break;
        }
    }
    // A box that no button closes still closes with Escape.
    if (Key == win::VK_ESCAPE && Shift.Empty() && MsgBoxEscapeIndex(FFlags) < 0) {
        // Only the empty button set gets here, with or without a Help button. In a desktop note
        // this result still passes through CloseQuery and its fade.
        Key = 0;
        SetModalResult(mrCancel);
        return;
    }
    TForm::KeyDown(Key, Shift);
}

int32_t TfrmMsgBox::Execute(bool Fade) {
    if (Fade)
        ArmIdleFade(20000);
    OpenBoxes().push_back(this);
    int32_t result = 0;
    try {
        result = ShowModal();
    } catch (...) {
        // The pointer must leave the list on this way out too, because the box is freed soon
        // after. FClosed tells steps that are still pending to do nothing.
        std::erase(OpenBoxes(), this);
        FClosed = true;
        throw;
    }
    std::erase(OpenBoxes(), this);
    FClosed = true;
    if (FFadeOutTimer != nullptr)
        FFadeOutTimer->SetEnabled(false);
    return result;
}

// The idle fade: after the delay without mouse movement the box fades to 50 in steps of
// 10 every 30 ms; the next movement makes it opaque again and re-arms the fade for 5 s.
// Each arming has its own number, so that a step of an earlier one does nothing.
void TfrmMsgBox::ArmIdleFade(uint32_t Delay) {
    const uint32_t arming = ++FIdleArming;
    ExecuteTimerDelayed(
        Delay,
        [this, arming] {
            if (FClosed || arming != FIdleArming)
                return;
            SetAlphaBlend(true);
            // The handler goes in only when the fade starts, so movement during the delay does not
            // restart the delay.
            SetMouseMoveHandler([this](TObject*, TShiftState, int32_t, int32_t) { IdleMoved(); });
            ExecuteTimerDelayed(
                30,
                [this, arming](TkxSelfReleasingTimerContainer*, bool& Done) {
                    Done = FClosed || arming != FIdleArming;
                    if (Done)
                        return;
                    // Runs from 255 by tens to 55, and the 21st step stops at 50, a little over
                    // 600 ms after the start.
                    SetAlphaBlendValue(uint8_t(std::max(50, AlphaBlendValue() - 10)));
                    Done = AlphaBlendValue() == 50;
                },
                this);
        },
        this);
}

void TfrmMsgBox::IdleMoved() {
    SetMouseMoveHandler(nullptr);
    SetAlphaBlendValue(255);
    SetAlphaBlend(false);
    // Arming again raises FIdleArming, which also stops a fade that is still stepping; otherwise
    // it would go on lowering the value just restored.
    ArmIdleFade(5000);
}

// ---- Shared by the dialog forms -----------------------------------------------------

TImage* CreateMBXImage(TCustomForm* Form, uint32_t Flags) {
    const TIconKind kind = IconKindOf(Flags);
    // Callers must expect null. The Christmas type has a resource, but it is a JPEG and not an
    // icon, and TfrmMsgBox paints it itself.
    if ((kind.SystemIcon == 0 && kind.Resource == nullptr) || GetMBIconType(Flags) == MB_ICONCHRISTMAS)
        return nullptr;
    auto* image = new TImage(Form);
    image->SetName("imgMsg");
    image->SetParent(Form);
    image->SetBounds(10, 10, 32, 32);
    image->SetAutoSize(true);
    image->SetCenter(true);
    image->SetTransparent(true);
    try {
        auto icon = std::make_unique<TIcon>();
        if (kind.Resource != nullptr)
            icon->LoadFromResourceName(0, kind.Resource);
        else
            icon->SetHandle(win::LoadIconA(0, kind.SystemIcon));
        // The VCL's picture takes a copy of the graphic, so the icon can be freed at the end of
        // the block.
        image->Picture()->SetGraphic(icon.get());
    } catch (const EResNotFound&) {
        // A missing picture leaves its place empty; the dialog still shows.
    }
    return image;
}

TkxLabel* CreateMBXLabel(TCustomForm* Form, const std::string& Text, int32_t X, int32_t Y, bool Headline,
                         bool Themed) {
    auto* label = new TkxLabel(Form);
    label->SetParent(Form);
    // An ampersand in a message is shown as it is and does not underline the next letter.
    label->SetShowAccelChar(false);
    label->SetTransparent(true);
    label->SetWordWrap(true);
    label->SetAutoSize(false);
    if (Headline && Themed) {
        label->Font()->SetHeight(-16);
        label->Font()->SetColor(0x99362F);
    } else if (Headline) {
        label->Font()->SetStyle({fsBold});
    }
    TRect r;
    // Measured after the font is set, since size and boldness change the result. Lines wrap at
    // HalfScreenWidth, and the label keeps this size because AutoSize is off.
    CalcRect(Text, label->Font(), win::DT_WORDBREAK | win::DT_EXPANDTABS, HalfScreenWidth(), r);
    label->SetBounds(X, Y, r.Width(), r.Height());
    label->SetCaption(Text);
    return label;
}

void DragFormBy(TControl* Control) {
    Control->OnMouseDown = [Control](TObject*, TMouseButton Button, TShiftState, int32_t, int32_t) {
        TCustomForm* form = GetParentForm(Control);
        if (Button != mbLeft || form == nullptr)
            return;
        // The press is ended first, because the control still holds the mouse. The system command
        // then lets Windows move the form as if it were dragged by its title bar.
        win::ReleaseCapture();
        form->Perform(win::WM_LBUTTONUP, 0, 0);
        form->Perform(win::WM_SYSCOMMAND, win::SC_MOVE + 2, 0);
    };
}

void GreySystemClose(TCustomForm* Form) {
    // With FALSE, GetSystemMenu returns this window's own copy of the menu, so other windows keep
    // their close command. The form's handle is needed, which is why the forms call this after the
    // base CreateWnd.
    win::EnableMenuItem(win::GetSystemMenu(Form->Handle(), win::FALSE), win::SC_CLOSE,
                        win::MF_BYCOMMAND | win::MF_GRAYED);
}

// ---- The family of calls ------------------------------------------------------------

namespace {

win::HWND ChooseOwner(uint32_t Flags) {
    if ((Flags & (MB_DESKTOPMSG | MB_TOPMOST)) != 0 && Screen != nullptr && Screen->ActiveCustomForm() != nullptr) {
        TCustomForm* active = Screen->ActiveCustomForm();
        // A message box is not made the owner of another one; the new box takes over its owner.
        // Windows destroys owned windows with their owner, so closing the first box does not take
        // the second with it.
        if (auto* box = dynamic_cast<TfrmMsgBox*>(active))
            return box->OwnerWindow();
        return active->Handle();
    }
    return Application != nullptr ? Application->Handle() : 0;
}

} // namespace

int32_t MsgBoxEx(win::HWND Owner, const std::string& Caption, const std::string& Headline, const std::string& Text,
                 const std::string& Details, uint32_t Flags, TPoint Position, int32_t HelpContext) {
    const win::HWND owner = Owner != 0 ? Owner : ChooseOwner(Flags);
    int32_t x = Position.X, y = Position.Y;
    auto box = std::make_unique<TfrmMsgBox>(owner, Caption, Headline, Text, Details, Flags, x, y, HelpContext, 5000);
    // One coordinate of 0 or more is enough to place the box, and a negative one becomes 0. A
    // desktop note ignores the position and stays in its corner.
    if (!(x < 0 && y < 0) && !box->IsDesktopMsg())
        box->SetBounds(std::max(x, 0), std::max(y, 0), box->Width(), box->Height());
    else if (!box->IsDesktopMsg())
        box->SetPosition(poScreenCenter);
    int32_t result = box->Execute(false);
    // A tick turns the sign of the result, so Yes returns -6 in place of 6. Callers that offer the
    // box have to test both signs.
    if (Flags >= MB_NEVERSHOWAGAIN && box->NeverShowAgain() != nullptr && box->NeverShowAgain()->Checked())
        result = -result;
    return result;
}

int32_t MsgBox(const std::string& Text) {
    // Flags of 0 mean a single OK button and no picture.
    return MsgBox(Text, 0, 0);
}

int32_t MsgBox(const std::string& Text, uint32_t Flags, int32_t HelpContext) {
    return MsgBoxEx(0, "", "", Text, "", Flags, TPoint{-1, -1}, HelpContext);
}

int32_t MsgBox(std::string_view Format, std::initializer_list<TVarRec> Args, uint32_t Flags) {
    const std::string text = vcl::Format(Format, Args);
    return MsgBox(text, Flags, 0);
}

void MsgError(const std::string& Text) {
    // MB_TOPMOST also changes the owner: ChooseOwner then prefers the active form to the
    // application's window.
    MsgBox(Text, MB_TOPMOST | MB_ICONERROR, 0);
}

void MsgError(const std::string& Headline, const std::string& Text, const std::string& Details) {
    MsgBoxEx(0, "", Headline, Text, Details, MB_TOPMOST | MB_ICONERROR, TPoint{-1, -1}, 0);
}

void MsgError(std::string_view Format, std::initializer_list<TVarRec> Args) {
    MsgBox(Format, Args, MB_TOPMOST | MB_ICONERROR);
}

void MsgWarn(const std::string& Text) {
    MsgBox(Text, MB_TOPMOST | MB_ICONWARNING, 0);
}

void MsgWarn(const std::string& Headline, const std::string& Text) {
    MsgBoxEx(0, "", Headline, Text, "", MB_TOPMOST | MB_ICONWARNING, TPoint{-1, -1}, 0);
}

void MsgWarn(std::string_view Format, std::initializer_list<TVarRec> Args) {
    MsgBox(Format, Args, MB_TOPMOST | MB_ICONWARNING);
}

int32_t MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpContext) {
    return MsgBox(Msg, _GetMsgBoxType(DlgType, Buttons), HelpContext);
}

void ShowMessage(const std::string& Msg) {
    MsgBox(Msg);
}

int32_t TkxMsgBoxGuard::Ask(const std::function<int32_t()>& ShowBox) {
    // A modal box keeps handling messages, so a timer or event can ask again while the first
    // question is open. Such a call returns NotAsked at once and ShowBox is not run.
    if (FOpen)
        return NotAsked;
    FOpen = true;
    try {
        const int32_t result = ShowBox();
        FOpen = false;
        return result;
    } catch (...) {
        // Cleared on an exception as well, or the guard would refuse every later question.
        FOpen = false;
        throw;
    }
}

void kxDialogsInitialization() {
    // From here on, messages that go through the runtime's hook appear as these boxes, centred and
    // without headline or details. The caller gets MsgBoxEx's result unchanged, with its negative
    // sign for a ticked never-show box.
    SetMessageBoxHook([](const std::string& Text, const std::string& Caption, uint32_t Flags) {
        return MsgBoxEx(0, Caption, "", Text, "", Flags, TPoint{-1, -1}, 0);
    });
}
