/*
 * Builds three modal dialogs, page setup, print and print preview, on a common base that also
 * makes their main controls reachable as child windows with numeric ids. A constructor creates the
 * controls and registers some of them as items; the item windows come into being when the dialog
 * is shown, and messages sent to them are passed on to the controls. Execute places the dialog and
 * runs it modally. In page setup and print, the OK handler checks the input, stores the results
 * and only then sets the modal result, so stored results count only after mrOk. Margins are kept
 * in inches and converted only for display and input.
 */
#include "platform/webbrowser/BrowserDialogs.h"

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Sound.h"

#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>

namespace vcl {

namespace {

constinit const TResStringRec SPageSetupCaption{"Seite einrichten"};
constinit const TResStringRec SPrintCaption{"Drucken"};
constinit const TResStringRec SPreviewCaption{"Druckvorschau"};
constinit const TResStringRec SOrientation{"&Ausrichtung:"};
constinit const TResStringRec SPortrait{"Hochformat"};
constinit const TResStringRec SLandscape{"Querformat"};
constinit const TResStringRec SMarginsMillimetres{"Ränder (Millimeter)"};
constinit const TResStringRec SMarginsInches{"Ränder (Zoll)"};
constinit const TResStringRec SMarginLeft{"&Links:"};
constinit const TResStringRec SMarginTop{"&Oben:"};
constinit const TResStringRec SMarginRight{"&Rechts:"};
constinit const TResStringRec SMarginBottom{"&Unten:"};
constinit const TResStringRec SHeaderFooter{"Kopf- und Fußzeile"};
constinit const TResStringRec SHeader{"&Kopfzeile:"};
constinit const TResStringRec SFooter{"&Fußzeile:"};
constinit const TResStringRec SOK{"OK"};
constinit const TResStringRec SCancel{"Abbrechen"};
constinit const TResStringRec SPrinter{"&Drucker:"};
constinit const TResStringRec SPdfFolder{"PDF-Ordner %s"};
constinit const TResStringRec SCopies{"&Exemplare:"};
constinit const TResStringRec SPrintButton{"&Drucken"};
constinit const TResStringRec SCloseButton{"&Schließen"};
constinit const TResStringRec SPages{"%d Seite(n)"};

constexpr double MillimetresPerInch = 25.4;
// Width in pixels of each page in the preview; the height follows from the page's own proportions.
constexpr int32_t PreviewPageWidth = 480;

// Strips spaces and tabs only, at both ends: "  12 " has First 2 and its last character at 3, so
// two characters are kept.
std::string trimmed(const std::string& Text) {
    const size_t First = Text.find_first_not_of(" \t");
    // A blank text has no first character, and substr would throw for a start of npos.
    if (First == std::string::npos)
        return {};
    return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

} // namespace

// ---- TBrowserDialog -------------------------------------------------------------------

TBrowserDialog::TBrowserDialog(TCustomForm* OwnerForm, const std::string& Caption)
    : TForm(Application, 0), FOwnerForm(OwnerForm) {
    SetBorderStyle(bsDialog);
    SetBorderIcons({biSystemMenu});
    SetCaption(Caption);
    // Keeps the form where Execute puts it through Left and Top.
    SetPosition(poDesigned);
}

TBrowserDialog::~TBrowserDialog() {
    // Before the form's window goes: the children's procedures call into this dialog.
    DestroyItemWindows();
}

// Clearing the handle makes a second call harmless and lets MakeItemWindows create the window
// again. The controls themselves are not touched.
void TBrowserDialog::DestroyItemWindows() {
    for (TItem& I : FItems) {
        if (I.Window != 0)
            win::DestroyWindow(I.Window);
        I.Window = 0;
    }
}

TModalResult TBrowserDialog::Execute() {
    // Centred on the monitor of the owner form, which need not be on screen.
    TMonitor* Monitor = nullptr;
    if (FOwnerForm && Screen)
        Monitor = Screen->MonitorFromRect(FOwnerForm->BoundsRect());
    const TRect Area = Monitor ? Monitor->WorkareaRect() : (Screen ? Screen->WorkAreaRect() : TRect());
    // Half of the free space goes to each side: an area 1920 wide and a dialog 400 wide give an
    // offset of 760. A dialog larger than the area starts at its left and top edge, so the caption
    // stays reachable.
    SetLeft(Area.Left + std::max(0, (Area.Width() - Width()) / 2));
    SetTop(Area.Top + std::max(0, (Area.Height() - Height()) / 2));
    return ShowModal();
}

// Null means either an unknown id or an item registered without a control, such as the two
// orientation ids of the page setup.
TWinControl* TBrowserDialog::Item(int32_t Id) const {
    for (const TItem& I : FItems)
        if (I.Id == Id)
            return I.Control;
    return nullptr;
}

// The base fills Params first, so the class name and parent set here replace its values. Without
// an owner form the base's parent stays.
void TBrowserDialog::CreateParams(TCreateParams& Params) {
    TForm::CreateParams(Params);
    Params.WinClassName = DialogWindowClass;
    if (FOwnerForm)
        Params.WndParent = FOwnerForm->Handle();
}

// Only records the item; its window is made by MakeItemWindows. Control may be null when
// ItemMessage handles the id itself.
void TBrowserDialog::AddItem(int32_t Id, TWinControl* Control, const std::string& ClassName) {
    FItems.push_back({Id, Control, ClassName});
}

void TBrowserDialog::MakeItemWindows() {
    const win::HWND Dialog = Handle();
    for (TItem& I : FItems) {
        // The dialog can be shown more than once. A window that is still a child of the current
        // dialog window is kept; after the dialog's own window has been recreated, the parent no
        // longer matches and a new one is made.
        if (I.Window != 0 && win::GetParent(I.Window) == Dialog)
            continue;
        // Local copies, so that the procedure below captures values and no reference into FItems,
        // whose elements move when the list grows.
        const int32_t Id = I.Id;
        TWinControl* Control = I.Control;
        I.Window = win::CreateChildWindow(Dialog, Id, I.ClassName,
                                          [this, Id, Control](win::HWND, UINT Msg, WPARAM WParam, LPARAM LParam) {
                                              // Stops here because DestroyItemWindows also runs
                                              // from the base destructor, when the derived dialog
                                              // is already gone and its ItemMessage can no longer
                                              // be called. The control must not take the end of
                                              // this window for its own either.
                                              if (Msg == win::WM_DESTROY)
                                                  return LRESULT(0);
                                              return ItemMessage(Id, Control, Msg, WParam, LParam);
                                          });
    }
}

LRESULT TBrowserDialog::ItemMessage(int32_t, TWinControl* Control, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Control == nullptr)
        return 0;
    // A click on a button's item window runs Click, the same path as a user's click, with its
    // OnClick and modal result. Other controls get the message through Perform like any other.
    if (Msg == win::BM_CLICK) {
        if (auto* Button = dynamic_cast<TButton*>(Control)) {
            Button->Click();
            return 0;
        }
    }
    return Control->Perform(Msg, WParam, LParam);
}

void TBrowserDialog::DoShow() {
    // Before the inherited call, so that an OnShow handler already finds the item windows.
    MakeItemWindows();
    TForm::DoShow();
}

void TBrowserDialog::Activate() {
    TForm::Activate();
    // Tells a hidden owner form that it is losing the activation to this dialog, whose handle goes
    // along in LPARAM. HandleAllocated comes first because asking for Handle would create a
    // missing window.
    if (FOwnerForm && FOwnerForm->HandleAllocated() && !win::IsWindowVisible(FOwnerForm->Handle()))
        win::SendMessageA(FOwnerForm->Handle(), win::WM_ACTIVATE, win::WA_INACTIVE, LPARAM(Handle()));
}

TLabel* TBrowserDialog::AddLabel(TWinControl* Parent, const std::string& Caption, int32_t X, int32_t Y) {
    auto* Label = new TLabel(this);
    Label->SetParent(Parent);
    Label->SetCaption(Caption);
    Label->SetLeft(X);
    // Three pixels lower, so that the text lines up with an edit field 21 pixels high placed at
    // the same Y.
    Label->SetTop(Y + 3);
    return Label;
}

TEdit* TBrowserDialog::AddEdit(TWinControl* Parent, int32_t X, int32_t Y, int32_t Width) {
    auto* Edit = new TEdit(this);
    Edit->SetParent(Parent);
    Edit->SetBounds(X, Y, Width, 21);
    return Edit;
}

// With mrNone a click leaves the dialog open and the OnClick handler decides; any other result
// closes it at once.
TButton* TBrowserDialog::AddButton(const std::string& Caption, TModalResult Result, int32_t X, int32_t Y) {
    auto* Button = new TButton(this);
    Button->SetParent(this);
    Button->SetCaption(Caption);
    Button->SetModalResult(Result);
    Button->SetBounds(X, Y, 75, 25);
    return Button;
}

// ---- Margins ---------------------------------------------------------------------------

std::string PageSetupMarginText(double Inches, bool InchUnit) {
    const double Value = InchUnit ? Inches : Inches * MillimetresPerInch;
    // Two decimals for display: a third of an inch is 8.4666 millimetres and shows as 8.47. An
    // unchanged field is therefore read back as the rounded value.
    return FloatToStr(std::round(Value * 100) / 100);
}

// Inches is written only on success; after false the caller's value is unchanged.
bool ReadPageSetupMargin(const std::string& Text, bool InchUnit, double& Inches) {
    std::string Number = trimmed(Text);
    const char Separator = FormatSettings().DecimalSeparator;
    // A point is accepted as well as the format settings' separator: with a comma set there,
    // "12.7" and "12,7" both give 12.7, or 0.5 inches when the unit is millimetres.
    std::replace(Number.begin(), Number.end(), '.', Separator);
    double Value = 0;
    // Zero is allowed. The negated comparison also refuses NaN, which a test for Value < 0 would
    // let through.
    if (Number.empty() || !TryStrToFloat(Number, Value) || !(Value >= 0))
        return false;
    Inches = InchUnit ? Value : Value / MillimetresPerInch;
    return true;
}

// ---- TPageSetupDialog ------------------------------------------------------------------

TPageSetupDialog::TPageSetupDialog(TCustomForm* OwnerForm, const TPrintPageSetup& Setup, bool Inches)
    : TBrowserDialog(OwnerForm, LoadResString(SPageSetupCaption)), FSetup(Setup), FInches(Inches) {
    SetClientWidth(392);
    SetClientHeight(252);

    // The OK button first: it is the dialog's first button.
    btnOK = AddButton(LoadResString(SOK), mrNone, 224, 216);
    btnOK->SetDefault(true);
    // The button has mrNone, so only OKClick can close the dialog with mrOk, once all margins are
    // readable.
    btnOK->OnClick = [this](TObject*) { OKClick(); };
    btnCancel = AddButton(LoadResString(SCancel), mrCancel, 308, 216);
    btnCancel->SetCancel(true);
    AddItem(win::IDOK, btnOK, "Button");
    AddItem(win::IDCANCEL, btnCancel, "Button");

    AddLabel(this, LoadResString(SOrientation), 12, 12);
    cbxOrientation = new TComboBox(this);
    cbxOrientation->SetParent(this);
    cbxOrientation->SetStyle(csDropDownList);
    cbxOrientation->SetBounds(100, 12, 140, 21);
    cbxOrientation->Items()->Add(LoadResString(SPortrait));
    cbxOrientation->Items()->Add(LoadResString(SLandscape));
    // Index 0 is portrait and 1 landscape; OKClick and ItemMessage rely on this order of the
    // entries.
    cbxOrientation->SetItemIndex(Setup.Landscape ? 1 : 0);
    // The two orientation options of the browser's dialog are the list's two choices.
    AddItem(IDPS_PORTRAIT, nullptr, "Button");
    AddItem(IDPS_LANDSCAPE, nullptr, "Button");

    auto* Margins = new TGroupBox(this);
    Margins->SetParent(this);
    Margins->SetCaption(LoadResString(Inches ? SMarginsInches : SMarginsMillimetres));
    Margins->SetBounds(12, 44, 368, 76);
    // Names, Values, Ids and edtMargins share one index in the order left, top, right, bottom.
    // OKClick stores by the same order, so a change here must be made there too.
    const TResStringRec* Names[4] = {&SMarginLeft, &SMarginTop, &SMarginRight, &SMarginBottom};
    const double Values[4] = {Setup.MarginLeft, Setup.MarginTop, Setup.MarginRight, Setup.MarginBottom};
    const int32_t Ids[4] = {IDPS_MARGIN_LEFT, IDPS_MARGIN_TOP, IDPS_MARGIN_RIGHT, IDPS_MARGIN_BOTTOM};
    for (int I = 0; I < 4; ++I) {
        // Two columns and two rows: index 1 gives X 192, Y 18 and index 2 gives X 12, Y 46.
        const int32_t X = 12 + (I % 2) * 180, Y = 18 + (I / 2) * 28;
        TLabel* Label = AddLabel(Margins, LoadResString(*Names[I]), X, Y);
        edtMargins[I] = AddEdit(Margins, X + 70, Y, 80);
        edtMargins[I]->SetText(PageSetupMarginText(Values[I], Inches));
        // The label's accelerator key moves the focus to its field.
        Label->SetFocusControl(edtMargins[I]);
        AddItem(Ids[I], edtMargins[I], "Edit");
    }

    auto* Texts = new TGroupBox(this);
    Texts->SetParent(this);
    Texts->SetCaption(LoadResString(SHeaderFooter));
    Texts->SetBounds(12, 128, 368, 76);
    TLabel* HeaderLabel = AddLabel(Texts, LoadResString(SHeader), 12, 18);
    edtHeader = AddEdit(Texts, 82, 18, 274);
    edtHeader->SetText(Setup.Header);
    HeaderLabel->SetFocusControl(edtHeader);
    TLabel* FooterLabel = AddLabel(Texts, LoadResString(SFooter), 12, 46);
    edtFooter = AddEdit(Texts, 82, 46, 274);
    edtFooter->SetText(Setup.Footer);
    FooterLabel->SetFocusControl(edtFooter);
    AddItem(IDPS_HEADER, edtHeader, "Edit");
    AddItem(IDPS_FOOTER, edtFooter, "Edit");

    // The buttons were created first and would otherwise come first in the tab sequence as well.
    cbxOrientation->SetTabOrder(0);
    Margins->SetTabOrder(1);
    Texts->SetTabOrder(2);
    btnOK->SetTabOrder(3);
    btnCancel->SetTabOrder(4);
}

// The orientation ids have no control, so they are answered here: a click selects the list entry,
// anything else returns 0. The base handles all other ids.
LRESULT TPageSetupDialog::ItemMessage(int32_t Id, TWinControl* Control, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Id == IDPS_PORTRAIT || Id == IDPS_LANDSCAPE) {
        if (Msg == win::BM_CLICK)
            cbxOrientation->SetItemIndex(Id == IDPS_LANDSCAPE ? 1 : 0);
        return 0;
    }
    return TBrowserDialog::ItemMessage(Id, Control, Msg, WParam, LParam);
}

void TPageSetupDialog::OKClick() {
    // All four margins are read into a local array before FSetup changes, so an unreadable one
    // leaves the whole setup as it was and the dialog open.
    double Inches[4];
    for (int I = 0; I < 4; ++I) {
        if (!ReadPageSetupMargin(edtMargins[I]->Text(), FInches, Inches[I])) {
            win::MessageBeep(win::MB_ICONWARNING);
            // SetFocus raises an exception for a control that cannot take the focus.
            if (edtMargins[I]->CanFocus())
                edtMargins[I]->SetFocus();
            return;
        }
    }
    FSetup.MarginLeft = Inches[0];
    FSetup.MarginTop = Inches[1];
    FSetup.MarginRight = Inches[2];
    FSetup.MarginBottom = Inches[3];
    FSetup.Landscape = cbxOrientation->ItemIndex() == 1;
    FSetup.Header = edtHeader->Text();
    FSetup.Footer = edtFooter->Text();
    SetModalResult(mrOk);
}

// ---- TPrintDialog ----------------------------------------------------------------------

TPrintDialog::TPrintDialog(TCustomForm* OwnerForm, const std::vector<TPrintDestination>& Destinations)
    : TBrowserDialog(OwnerForm, LoadResString(SPrintCaption)), FDestinations(Destinations) {
    SetClientWidth(392);
    SetClientHeight(112);

    btnOK = AddButton(LoadResString(SPrintButton), mrNone, 224, 76);
    btnOK->SetDefault(true);
    btnOK->OnClick = [this](TObject*) { OKClick(); };
    btnCancel = AddButton(LoadResString(SCancel), mrCancel, 308, 76);
    btnCancel->SetCancel(true);
    AddItem(win::IDOK, btnOK, "Button");
    AddItem(win::IDCANCEL, btnCancel, "Button");

    TLabel* PrinterLabel = AddLabel(this, LoadResString(SPrinter), 12, 12);
    cbxPrinter = new TComboBox(this);
    cbxPrinter->SetParent(this);
    cbxPrinter->SetStyle(csDropDownList);
    cbxPrinter->SetBounds(100, 12, 280, 21);
    // Stays -1 for an empty list; nothing is selected then, and OKClick refuses to go on.
    int32_t Default = -1;
    for (size_t I = 0; I < FDestinations.size(); ++I) {
        const TPrintDestination& D = FDestinations[I];
        // Entries are added in the order of FDestinations, so the selected index is also the index
        // of the destination.
        cbxPrinter->Items()->Add(D.Folder ? Format(LoadResString(SPdfFolder), {D.Name}) : D.Name);
        if (I == 0)
            Default = 0;
    }
    cbxPrinter->SetItemIndex(Default);
    PrinterLabel->SetFocusControl(cbxPrinter);

    TLabel* CopiesLabel = AddLabel(this, LoadResString(SCopies), 12, 40);
    edtCopies = AddEdit(this, 100, 40, 60);
    edtCopies->SetText("1");
    CopiesLabel->SetFocusControl(edtCopies);

    cbxPrinter->SetTabOrder(0);
    edtCopies->SetTabOrder(1);
    btnOK->SetTabOrder(2);
    btnCancel->SetTabOrder(3);
}

void TPrintDialog::OKClick() {
    const int32_t Index = cbxPrinter->ItemIndex();
    int32_t Copies = 0;
    if (Index < 0 || size_t(Index) >= FDestinations.size()) {
        win::MessageBeep(win::MB_ICONWARNING);
        return;
    }
    // Accepts whole numbers from 1 to 999, with blanks around them; an empty text, 0 or 1000 beeps
    // and keeps the dialog open.
    if (!TryStrToInt(trimmed(edtCopies->Text()), Copies) || Copies < 1 || Copies > 999) {
        win::MessageBeep(win::MB_ICONWARNING);
        if (edtCopies->CanFocus())
            edtCopies->SetFocus();
        return;
    }
    FDestination = FDestinations[size_t(Index)];
    FCopies = Copies;
    SetModalResult(mrOk);
}

// ---- TPrintPreviewDialog ---------------------------------------------------------------

TPrintPreviewDialog::TPrintPreviewDialog(TCustomForm* OwnerForm, const QByteArray& Pdf)
    : TBrowserDialog(OwnerForm, LoadResString(SPreviewCaption)) {
    // Replaces the fixed dialog border set by the base, so the preview can be resized and
    // maximised.
    SetBorderStyle(bsSizeable);
    SetBorderIcons({biSystemMenu, biMaximize});
    SetClientWidth(PreviewPageWidth + 60);
    SetClientHeight(600);

    pnlTools = new TPanel(this);
    pnlTools->SetParent(this);
    pnlTools->SetAlign(alTop);
    pnlTools->SetHeight(37);
    pnlTools->SetBevelOuter(bvNone);
    btnPrint = new TButton(this);
    btnPrint->SetParent(pnlTools);
    btnPrint->SetCaption(LoadResString(SPrintButton));
    // No click handler is needed: the modal result alone closes the preview, and the caller sees
    // from mrOk that printing was chosen.
    btnPrint->SetModalResult(mrOk);
    btnPrint->SetBounds(8, 6, 75, 25);
    btnClose = new TButton(this);
    btnClose->SetParent(pnlTools);
    btnClose->SetCaption(LoadResString(SCloseButton));
    btnClose->SetModalResult(mrCancel);
    btnClose->SetCancel(true);
    btnClose->SetBounds(90, 6, 75, 25);
    AddItem(win::IDOK, btnPrint, "Button");
    AddItem(win::IDCANCEL, btnClose, "Button");
    lblPages = new TLabel(this);
    lblPages->SetParent(pnlTools);
    lblPages->SetLeft(180);
    lblPages->SetTop(12);

    sbxPages = new TScrollBox(this);
    sbxPages->SetParent(this);
    sbxPages->SetAlign(alClient);
    sbxPages->SetColor(clAppWorkSpace);

    // From a file: a document loaded from a device completes only later.
    QTemporaryFile File;
    // Declared after File and so destroyed before it: the document lets go of the file before the
    // temporary file is removed.
    QPdfDocument Document;
    // The flush matters because the document opens the file by name and would miss bytes still
    // buffered. If any step fails nothing is loaded, and the preview normally shows no pages and a
    // count of 0.
    if (File.open() && File.write(Pdf) == Pdf.size() && File.flush())
        Document.load(File.fileName());
    int32_t Y = 12;
    for (int Index = 0; Index < Document.pageCount(); ++Index) {
        const QSizeF Points = Document.pagePointSize(Index);
        // Avoids a division by zero below. A skipped page is not counted in the label either.
        if (Points.width() <= 0)
            continue;
        // Scales the height by the same factor as the width: a page of 595 by 842 points becomes
        // 480 by 679 pixels.
        const QSize Size(PreviewPageWidth, int(std::lround(Points.height() * PreviewPageWidth / Points.width())));
        QImage Image = Document.render(Index, Size);
        // Rendered pages are transparent where nothing is printed: paper is white.
        QImage Paper(Size, QImage::Format_RGB32);
        Paper.fill(Qt::white);
        // The temporary painter ends with this statement, so Paper is no longer being painted on
        // when it is handed to the bitmap. If rendering gave a null image, the page stays white.
        QPainter(&Paper).drawImage(0, 0, Image);
        auto* Page = new TImage(this);
        Page->SetParent(sbxPages);
        Page->SetBounds(20, Y, Size.width(), Size.height());
        Page->Picture()->Bitmap()->SetImage(Paper);
        FPages.push_back(Page);
        // Pages are stacked with a gap of 12 pixels: after a first page 679 high at 12, the next
        // starts at 703.
        Y += Size.height() + 12;
    }
    lblPages->SetCaption(Format(LoadResString(SPages), {int32_t(FPages.size())}));
}

} // namespace vcl
