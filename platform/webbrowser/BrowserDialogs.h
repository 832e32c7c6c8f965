// The browser's dialog boxes: page setup, print and print preview. Each is a modal form of
// the window class "#32770" over the form that holds the browser control, centred on that
// form's monitor. The controls a program may fill in have their control numbers: they are
// child windows of the dialog, so GetDlgItem, SetDlgItemTextA and BM_CLICK reach them as
// they reach the controls of a system dialog box.
#pragma once

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/webbrowser/Printing.h"
#include "platform/win/User.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace vcl {

// The window class of a dialog box. Every dialog's OK button is control win::IDOK, its
// cancel button win::IDCANCEL; the OK button is the first of its buttons.
inline constexpr const char* DialogWindowClass = "#32770";

class TBrowserDialog : public TForm {
public:
    // OwnerForm: the form the dialog belongs to (none: the application's window).
    TBrowserDialog(TCustomForm* OwnerForm, const std::string& Caption);
    ~TBrowserDialog() override;

    TCustomForm* OwnerForm() const { return FOwnerForm; }
    // Shows the dialog modally over its owner form.
    TModalResult Execute();
    // The control of a control number; none when the dialog has no such number.
    TWinControl* Item(int32_t Id) const;

protected:
    void CreateParams(TCreateParams& Params) override;
    void DoShow() override;
    // A dialog that activates deactivates its owner. An owner that is not on screen (the
    // editing service's form) is told so here, as Windows tells the active window it
    // leaves: WM_ACTIVATE, WA_INACTIVE, the dialog's window in lParam.
    void Activate() override;

    // Gives the control a control number; a child window of that class stands for it from
    // the next showing on. Control may be none where the number stands for a choice of
    // another control (ItemMessage answers for it).
    void AddItem(int32_t Id, TWinControl* Control, const std::string& ClassName);
    // What a numbered control does with a message: the control's own handling; BM_CLICK
    // on a button clicks it.
    virtual LRESULT ItemMessage(int32_t Id, TWinControl* Control, UINT Msg, WPARAM WParam, LPARAM LParam);

    // Laying out: a label and a control to its right in one row.
    TLabel* AddLabel(TWinControl* Parent, const std::string& Caption, int32_t X, int32_t Y);
    TEdit* AddEdit(TWinControl* Parent, int32_t X, int32_t Y, int32_t Width);
    TButton* AddButton(const std::string& Caption, TModalResult Result, int32_t X, int32_t Y);

private:
    void MakeItemWindows();
    void DestroyItemWindows();

    struct TItem {
        int32_t Id;
        TWinControl* Control;
        std::string ClassName;
        win::HWND Window = 0;
    };
    TCustomForm* FOwnerForm;
    std::vector<TItem> FItems;
};

// Control numbers of the page-setup dialog (as the browser's page-setup dialog has them).
constexpr int32_t IDPS_PORTRAIT = 1056;
constexpr int32_t IDPS_LANDSCAPE = 1057;
constexpr int32_t IDPS_HEADER = 8147;
constexpr int32_t IDPS_FOOTER = 8149;
constexpr int32_t IDPS_MARGIN_LEFT = 1155;
constexpr int32_t IDPS_MARGIN_TOP = 1156;
constexpr int32_t IDPS_MARGIN_RIGHT = 1157;
constexpr int32_t IDPS_MARGIN_BOTTOM = 1158;
// Orientation, the four margins in the user's unit (millimetres, or inches where the
// locale measures in inches), header and footer. OK takes the values only when every
// margin is a number of at least 0; otherwise the first wrong one gets the focus.
class TPageSetupDialog : public TBrowserDialog {
public:
    TPageSetupDialog(TCustomForm* OwnerForm, const TPrintPageSetup& Setup, bool Inches);

    // The values as the dialog holds them (margins in inches); after OK the confirmed ones.
    const TPrintPageSetup& Setup() const { return FSetup; }
    bool Inches() const { return FInches; }

    TComboBox* cbxOrientation;
    TEdit* edtMargins[4]; // left, top, right, bottom
    TEdit* edtHeader;
    TEdit* edtFooter;
    TButton* btnOK;
    TButton* btnCancel;

protected:
    LRESULT ItemMessage(int32_t Id, TWinControl* Control, UINT Msg, WPARAM WParam, LPARAM LParam) override;

private:
    void OKClick();

    TPrintPageSetup FSetup;
    bool FInches;
};

// A margin in the dialog's unit as the dialog shows it (two decimals at most), and back:
// the locale's decimal separator or "."; false when the text is no number of at least 0.
std::string PageSetupMarginText(double Inches, bool InchUnit);
bool ReadPageSetupMargin(const std::string& Text, bool InchUnit, double& Inches);

// The printer (the destinations the print system offers, or the PDF folder) and the
// number of copies (1 to 999).
class TPrintDialog : public TBrowserDialog {
public:
    TPrintDialog(TCustomForm* OwnerForm, const std::vector<TPrintDestination>& Destinations);

    // After OK: the chosen destination and the copies.
    const TPrintDestination& Destination() const { return FDestination; }
    int32_t Copies() const { return FCopies; }

    TComboBox* cbxPrinter;
    TEdit* edtCopies;
    TButton* btnOK;
    TButton* btnCancel;

private:
    void OKClick();

    std::vector<TPrintDestination> FDestinations;
    TPrintDestination FDestination;
    int32_t FCopies = 1;
};

// The printed pages one below the other. "Drucken" ends it with mrOk (the caller then
// prints), "Schließen" with mrCancel.
class TPrintPreviewDialog : public TBrowserDialog {
public:
    TPrintPreviewDialog(TCustomForm* OwnerForm, const QByteArray& Pdf);

    int32_t PageCount() const { return int32_t(FPages.size()); }
    TImage* Page(int32_t Index) const { return FPages[size_t(Index)]; }

    TPanel* pnlTools;
    TButton* btnPrint;
    TButton* btnClose;
    TLabel* lblPages;
    TScrollBox* sbxPages;

private:
    std::vector<TImage*> FPages;
};

} // namespace vcl
