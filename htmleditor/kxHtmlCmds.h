// The HTML editor's command names and print options: the editing-command numbers of the
// service protocol, the margins, header and footer of a print, and the browser's
// page-setup values in the registry.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/win/Gdi.h"
#include "platform/win/Types.h"
#include "platform/win/Windows.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The browser's command name of an editing-command number (1 to 77); empty otherwise.
std::u16string IdentToCmd(uint32_t Number);

// ---- Print options -------------------------------------------------------------------

// Four margins, 0.75 each by default; their unit is the owner's (see THtmlPrintOptions).
class THtmlPrintMargins : public vcl::TPersistent {
public:
    THtmlPrintMargins();

    double Left() const { return FMargins[0]; }
    double Top() const { return FMargins[1]; }
    double Right() const { return FMargins[2]; }
    double Bottom() const { return FMargins[3]; }
    void SetLeft(double Value) { FMargins[0] = Value; }
    void SetTop(double Value) { FMargins[1] = Value; }
    void SetRight(double Value) { FMargins[2] = Value; }
    void SetBottom(double Value) { FMargins[3] = Value; }
    // By index: 0 Left, 1 Top, 2 Right, 3 Bottom.
    double Margin(int32_t Index) const { return FMargins[size_t(Index)]; }
    void SetMargin(int32_t Index, double Value) { FMargins[size_t(Index)] = Value; }
    // Stored in a form resource only when it differs from 0.75.
    bool IsStored(int32_t Index) const { return FMargins[size_t(Index)] != 0.75; }

protected:
    void AssignTo(vcl::TPersistent* Dest) const override;

private:
    double FMargins[4];
};

enum TPrintOrientationOption : uint8_t { poPortrait = 0, poLandscape = 1 };

class THtmlPrintOptions : public vcl::TPersistent {
public:
    THtmlPrintOptions();
    ~THtmlPrintOptions() override;

    vcl::TStringList* HTMLHeader() const { return FHTMLHeader.get(); }
    void SetHTMLHeader(const vcl::TStrings* Value) { FHTMLHeader->Assign(Value); }
    const std::string& Header() const { return FHeader; }
    void SetHeader(const std::string& Value) { FHeader = Value; }
    const std::string& Footer() const { return FFooter; }
    void SetFooter(const std::string& Value) { FFooter = Value; }
    THtmlPrintMargins* Margins() const { return FMargins.get(); }
    void SetMargins(const THtmlPrintMargins* Value) { FMargins->Assign(Value); }
    TPrintOrientationOption Orientation() const { return FOrientation; }
    void SetOrientation(TPrintOrientationOption Value) { FOrientation = Value; }

    // The margins are in inches (False: millimetres).
    bool FInches = false;
    // Compared with the page-setup key's default value by SetIEPrintValues.
    std::string FIdentifier;

private:
    std::unique_ptr<vcl::TStringList> FHTMLHeader;
    std::string FHeader;
    std::string FFooter;
    std::unique_ptr<THtmlPrintMargins> FMargins;
    TPrintOrientationOption FOrientation = poPortrait;
};

// ---- The browser's page-setup values ------------------------------------------------

// Below HKEY_CURRENT_USER.
inline constexpr const char* IEPageSetupKey = "Software\\Microsoft\\Internet Explorer\\PageSetup";

// The dialog controls the automatic fill-in of the page-setup dialog uses.
constexpr int32_t IDC_PORTRAIT = 1056;
constexpr int32_t IDC_LANDSCAPE = 1057;
constexpr int32_t IDC_HEADER = 8147;
constexpr int32_t IDC_FOOTER = 8149;
constexpr int32_t IDC_MARGIN_LEFT = 1155;
constexpr int32_t IDC_MARGIN_TOP = 1156;
constexpr int32_t IDC_MARGIN_RIGHT = 1157;
constexpr int32_t IDC_MARGIN_BOTTOM = 1158;

// The browser's commands of the command target and their execution options.
constexpr uint32_t OLECMDID_PRINT = 6;
constexpr uint32_t OLECMDID_PRINTPREVIEW = 7;
constexpr uint32_t OLECMDID_PAGESETUP = 8;
constexpr uint32_t OLECMDEXECOPT_DODEFAULT = 0;
constexpr uint32_t OLECMDEXECOPT_PROMPTUSER = 1;
constexpr uint32_t OLECMDEXECOPT_DONTPROMPTUSER = 2;
// {ED016940-BD5B-11CF-BA4E-00C04FD70816}
inline constexpr win::GUID CGID_IWebBrowser{0xED016940, 0xBD5B, 0x11CF, {0xBA, 0x4E, 0x00, 0xC0, 0x4F, 0xD7, 0x08, 0x16}};

// The program-wide page-setup automation flag: armed by a page-setup call that asks for
// it, disarmed by the first dialog it fills in.
bool& PageSetupAutomation();

// True when the user's locale measures in the U.S. system (LOCALE_IMEASURE "1").
bool GetMeasure();
// The margin in inches with 5 decimals and "." (Value in inches on a U.S. locale, in
// millimetres otherwise).
std::string MarginToStr(double Value);
// Writes header, footer and the four margins into the page-setup key (created when
// missing); with CheckIdentifier nothing when the key's default value equals the
// options' FIdentifier (case ignored). Nothing for null options.
void SetIEPrintValues(const THtmlPrintOptions* Options, bool CheckIdentifier);
// A page-setup margin text (inches) read in the options' unit: empty gives 0.3937 inch
// or 9.99998 mm, blanks are removed, a text that is no number reads as 0.3937 before the
// conversion to millimetres.
double ReadIEPageSetupMargin(std::string_view Text, bool Inches);
// The margin Value (inches when Inches, else millimetres) in the unit the locale measures
// in, as the locale's general floating-point text.
std::string PrintMarginStr(double Value, bool Inches, bool MeasureUS);
// The caption rule of the browser's dialogs: the first "Microsoft " removed, then the
// first "Internet Explorer" replaced by the title.
std::string ReplaceCaptionText(std::string_view Caption, std::string_view Title);
// Gives the window the application's small icon and applies ReplaceCaptionText with the
// application's title to its caption.
void ReplaceWindowCaption(win::HWND Window);
// The application's icon handle; 0 without application or when anything raises.
win::HICON GetFrmIco();
