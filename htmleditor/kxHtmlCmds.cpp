/*
 * Translates editing-command numbers into browser command names and carries print settings between
 * the program, the registry and the browser's dialogs. A THtmlPrintOptions owns its margins and
 * HTML header; SetIEPrintValues writes it to the page-setup key, where margins are stored as
 * inches with a decimal point whatever the locale. The helpers below convert between that form and
 * the unit and separator of the user. The caption and icon helpers dress a browser dialog as one
 * of the application's own windows.
 */
#include "htmleditor/kxHtmlCmds.h"

#include "Runtime/kxMath.h"
#include "Runtime/kxRegistry.h"
#include "Runtime/kxStr.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/Locale.h"
#include "platform/vcl/Messages.h"
#include "platform/win/Registry.h"
#include "platform/win/Windows.h"

#include <array>
#include <cstdlib>

namespace {

// The position is the protocol number less one, so the order is fixed: 1 is 2D-Position, 6 is Bold
// and 77 is Unselect. A name inserted in the middle would shift the number of every later command.
constexpr std::array<const char16_t*, 77> CommandNames = {
    u"2D-Position",         u"AbsolutePosition",    u"BackColor",
    u"BlockDirLTR",         u"BlockDirRTL",         u"Bold",
    u"BrowseMode",          u"Copy",                u"CreateBookmark",
    u"CreateLink",          u"Cut",                 u"Delete",
    u"DirLTR",              u"DirRTL",              u"EditMode",
    u"FontName",            u"FontSize",            u"ForeColor",
    u"FormatBlock",         u"Indent",              u"InlineDirLTR",
    u"InlineDirRTL",        u"InsertButton",        u"InsertFieldset",
    u"InsertHorizontalRule", u"InsertIFrame",       u"InsertImage",
    u"InsertInputButton",   u"InsertInputCheckbox", u"InsertInputFileUpload",
    u"InsertInputHidden",   u"InsertInputImage",    u"InsertInputPassword",
    u"InsertInputRadio",    u"InsertInputReset",    u"InsertInputSubmit",
    u"InsertInputText",     u"InsertMarquee",       u"InsertOrderedList",
    u"InsertParagraph",     u"InsertSelectDropdown", u"InsertSelectListbox",
    u"InsertTextArea",      u"InsertUnorderedList", u"Italic",
    u"JustifyCenter",       u"JustifyFull",         u"JustifyLeft",
    u"JustifyNone",         u"JustifyRight",        u"LiveResize",
    u"MultipleSelection",   u"Open",                u"Outdent",
    u"OverWrite",           u"Paste",               u"PlayImage",
    u"Print",               u"Redo",                u"Refresh",
    u"RemoveFormat",        u"RemoveParaFormat",    u"SaveAs",
    u"SelectAll",           u"SizeToControl",       u"SizeToControlHeight",
    u"SizeToControlWidth",  u"Stop",                u"StopImage",
    u"StrikeThrough",       u"Subscript",           u"Superscript",
    u"UnBookmark",          u"Underline",           u"Undo",
    u"Unlink",              u"Unselect",
};

constexpr double MillimetresPerInch = 25.4;

} // namespace

std::u16string IdentToCmd(uint32_t Number) {
    if (Number < 1 || Number > CommandNames.size())
        return {};
    return CommandNames[Number - 1];
}

// ---- Print options -------------------------------------------------------------------

THtmlPrintMargins::THtmlPrintMargins() : FMargins{0.75, 0.75, 0.75, 0.75} {}

// The source copies itself into Dest, which may be another margins object only; a different class
// is left to the base class.
void THtmlPrintMargins::AssignTo(vcl::TPersistent* Dest) const {
    if (auto* Margins = dynamic_cast<THtmlPrintMargins*>(Dest)) {
        for (int32_t I = 0; I < 4; ++I)
            Margins->FMargins[I] = FMargins[I];
        return;
    }
    vcl::TPersistent::AssignTo(Dest);
}

THtmlPrintOptions::THtmlPrintOptions()
    : FHTMLHeader(std::make_unique<vcl::TStringList>()), FMargins(std::make_unique<THtmlPrintMargins>()) {
    FHTMLHeader->Add("<html></html>");
}

THtmlPrintOptions::~THtmlPrintOptions() = default;

// ---- The browser's page-setup values ------------------------------------------------

bool& PageSetupAutomation() {
    // One flag for the whole program, created on first use. Callers get a reference and set or
    // clear it directly.
    static bool Armed = false;
    return Armed;
}

bool GetMeasure() {
    char Buffer[10] = {0};
    // When the locale cannot be read the answer is metric.
    if (win::GetLocaleInfoA(win::LOCALE_USER_DEFAULT, win::LOCALE_IMEASURE, Buffer, int(sizeof Buffer)) == 0)
        return false;
    return Buffer[0] == '1';
}

// On a metric locale 19.05 is divided by 25.4 and gives 0.75000; on a U.S. locale 0.75 is taken as
// it stands.
std::string MarginToStr(double Value) {
    const double Inches = GetMeasure() ? Value : Value / MillimetresPerInch;
    std::string Text = FixedRound(5, Inches);
    const char Separator = vcl::FormatSettings().DecimalSeparator;
    // The text carries the locale's separator, but the registry value needs a point: 0,75000
    // becomes 0.75000.
    if (Separator != '.') {
        const size_t At = Text.find(Separator);
        if (At != std::string::npos)
            Text[At] = '.';
    }
    return Text;
}

void SetIEPrintValues(const THtmlPrintOptions* Options, bool CheckIdentifier) {
    if (Options == nullptr)
        return;
    TkxRegistry Registry;
    Registry.SetRootKey(win::HKEY_CURRENT_USER);
    if (!Registry.OpenKey(IEPageSetupKey, true))
        return;
    try {
        // An empty name reads the key's default value. Without CheckIdentifier it is not read and
        // the values are written in any case.
        const bool Same = CheckIdentifier && AnsiSameText(Registry.ReadString("", ""), Options->FIdentifier);
        if (!Same) {
            const THtmlPrintMargins* M = Options->Margins();
            Registry.WriteString("header", Options->Header());
            Registry.WriteString("footer", Options->Footer());
            Registry.WriteString("margin_left", MarginToStr(M->Left()));
            Registry.WriteString("margin_right", MarginToStr(M->Right()));
            Registry.WriteString("margin_top", MarginToStr(M->Top()));
            Registry.WriteString("margin_bottom", MarginToStr(M->Bottom()));
        }
    } catch (...) {
        // The key is closed on the failing path too, and the caller still gets the exception.
        Registry.CloseKey();
        throw;
    }
    Registry.CloseKey();
}

// With a comma locale and millimetres wanted, " 0.75" loses its blank, becomes 0,75 for the
// parser, reads as 0.75 inch and returns 19.05.
double ReadIEPageSetupMargin(std::string_view Text, bool Inches) {
    constexpr double DefaultInches = 0.3937;
    if (Text.empty())
        return Inches ? DefaultInches : 9.99998;
    std::string Number;
    for (char C : Text)
        if (C != ' ')
            Number += C;
    const char Separator = vcl::FormatSettings().DecimalSeparator;
    if (Separator != '.') {
        const size_t At = Number.find('.');
        if (At != std::string::npos)
            Number[At] = Separator;
    }
    double Value = DefaultInches;
    // The default is set again because a failed conversion may have touched Value.
    if (!vcl::TryStrToFloat(Number, Value))
        Value = DefaultInches;
    return Inches ? Value : Value * MillimetresPerInch;
}

// Converts only when the two units differ: 0.75 inch on a metric locale gives 19.05, 19.05 mm on a
// U.S. locale gives 0.75.
std::string PrintMarginStr(double Value, bool Inches, bool MeasureUS) {
    if (MeasureUS && !Inches)
        Value /= MillimetresPerInch;
    else if (!MeasureUS && Inches)
        Value *= MillimetresPerInch;
    return vcl::FloatToStr(Value);
}

// The numbers 10 and 17 are the lengths of the two searched texts, the first with its blank.
// "Microsoft Internet Explorer - Print" becomes the title followed by " - Print"; a caption with
// neither text comes back unchanged.
std::string ReplaceCaptionText(std::string_view Caption, std::string_view Title) {
    std::string Text(Caption);
    const size_t Microsoft = Text.find("Microsoft ");
    if (Microsoft != std::string::npos)
        Text.erase(Microsoft, 10);
    const size_t Browser = Text.find("Internet Explorer");
    if (Browser != std::string::npos)
        Text.replace(Browser, 17, Title);
    return Text;
}

void ReplaceWindowCaption(win::HWND Window) {
    win::SendMessageA(Window, win::WM_SETICON, win::ICON_SMALL, win::LPARAM(GetFrmIco()));
    const int Length = win::GetWindowTextLengthA(Window);
    // One byte more than the length leaves room for the terminating zero; the resize then cuts the
    // string to the characters really copied.
    std::string Caption(size_t(Length) + 1, '\0');
    Caption.resize(size_t(win::GetWindowTextA(Window, Caption.data(), Length + 1)));
    // Without an application the title is empty, so the browser's name is simply taken out of the
    // caption.
    const std::string Title = vcl::Application ? vcl::Application->Title() : std::string();
    const std::string Text = ReplaceCaptionText(Caption, Title);
    // A form takes its caption from WM_SETTEXT; the window directory from SetWindowTextA.
    win::SendMessageA(Window, win::WM_SETTEXT, 0, reinterpret_cast<win::LPARAM>(Text.c_str()));
    win::SetWindowTextA(Window, Text.c_str());
}

win::HICON GetFrmIco() {
    try {
        if (!vcl::Application)
            return nullptr;
        // The class library here has no MDI children, so the application's icon it is.
        return vcl::Application->Icon()->Handle();
    } catch (...) {
        return nullptr;
    }
}
