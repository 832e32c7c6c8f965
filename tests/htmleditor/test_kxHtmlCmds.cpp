// Command names, print options and the page-setup values.
#include "htmleditor/kxHtmlCmds.h"

#include "Runtime/kxRegistry.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Locale.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Checks the helpers behind the HTML commands with tables of cases and with registry values read
// back after a call. The PageSetup fixture deletes the page-setup key before a test and puts the
// decimal separator and the measurement system back after it, because margin texts depend on these
// process-wide settings. MarginToStrTest runs on top of that fixture, once for each row of its
// table.
TEST(kxHtmlCmds, IdentToCmdNamesOneToSeventySeven) {
    const struct {
        uint32_t Number;
        const char16_t* Name;
    } Cases[] = {{0, u""},     {1, u"2D-Position"}, {6, u"Bold"},     {64, u"SelectAll"},
                 {77, u"Unselect"}, {78, u""},      {0xFFFFFFFF, u""}, {45, u"Italic"}};
    // 0 and 78 lie just outside the named range and 0xFFFFFFFF far beyond it; all three give an
    // empty name.
    for (const auto& C : Cases)
        EXPECT_EQ(IdentToCmd(C.Number), C.Name) << C.Number;
}

TEST(kxHtmlCmds, PrintOptionsDefaultsAndAssignment) {
    THtmlPrintOptions Options;
    ASSERT_EQ(Options.HTMLHeader()->Count(), 1);
    EXPECT_EQ(Options.HTMLHeader()->Strings(0), "<html></html>");
    EXPECT_EQ(Options.Orientation(), poPortrait);
    EXPECT_FALSE(Options.FInches);
    for (int32_t I = 0; I < 4; ++I) {
        // 0.75 has an exact binary form, so comparing doubles for equality works. A margin still
        // at this default is not reported as stored.
        EXPECT_EQ(Options.Margins()->Margin(I), 0.75);
        EXPECT_FALSE(Options.Margins()->IsStored(I));
    }
    THtmlPrintMargins Other;
    Other.SetLeft(1);
    Other.SetBottom(2.5);
    Options.SetMargins(&Other);
    EXPECT_EQ(Options.Margins()->Left(), 1);
    EXPECT_EQ(Options.Margins()->Bottom(), 2.5);
    EXPECT_TRUE(Options.Margins()->IsStored(0));
    // Assignment to anything else is refused with the class library's error.
    vcl::TStringList List;
    EXPECT_THROW(List.Assign(&Other), vcl::Exception);
}

class PageSetup : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = vcl::FormatSettings().DecimalSeparator;
        TkxRegistry Registry;
        Registry.DeleteKey(std::string("\\") + IEPageSetupKey);
    }
    void TearDown() override {
        vcl::FormatSettings().DecimalSeparator = Saved;
        // Set to metric outright, not to a saved value, so that a US case does not carry over.
        win::SetMeasurementSystemUS(false);
    }
    static std::string Value(const std::string& Name) {
        return RegReadString(win::HKEY_CURRENT_USER, IEPageSetupKey, Name, "<none>");
    }
    char Saved = ',';
};

// One row for MarginToStr. Value is in inches when US is true and in millimetres otherwise, while
// Text is in inches in every row.
struct MarginCase {
    const char* Name;
    bool US;
    char Separator;
    double Value;
    const char* Text;
};

// GoogleTest finds this overload by argument lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const MarginCase& C, std::ostream* Out) {
    *Out << C.Name;
}

// PageSetup already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class MarginToStrTest : public PageSetup, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(MarginToStrTest, InchesWithAPoint) {
    const MarginCase& C = GetParam();
    win::SetMeasurementSystemUS(C.US);
    vcl::FormatSettings().DecimalSeparator = C.Separator;
    EXPECT_EQ(GetMeasure(), C.US);
    // Metric values are divided by 25.4: 0.75 mm gives 0.0295275, written as 0.02953, and 19.05 mm
    // gives 0.75000. A comma as separator must not reach the text.
    EXPECT_EQ(MarginToStr(C.Value), C.Text);
}

// Name becomes the suffix of the test's name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(kxHtmlCmds, MarginToStrTest,
                         testing::Values(MarginCase{"USInches", true, '.', 0.75, "0.75000"},
                                         MarginCase{"MetricMillimetres", false, '.', 0.75, "0.02953"},
                                         MarginCase{"MetricWithComma", false, ',', 19.05, "0.75000"},
                                         MarginCase{"USWithComma", true, ',', 1.5, "1.50000"}),
                         [](const testing::TestParamInfo<MarginCase>& Info) { return std::string(Info.param.Name); });

TEST_F(PageSetup, SetIEPrintValuesWritesTheSixValues) {
    // With US units the margins pass unconverted, and the expected texts are simply the values
    // with five decimals.
    win::SetMeasurementSystemUS(true);
    THtmlPrintOptions Options;
    Options.SetHeader("&w&bSeite &p von &P");
    Options.SetFooter("&u&b&d");
    Options.Margins()->SetTop(1);
    SetIEPrintValues(&Options, false);
    EXPECT_EQ(Value("header"), "&w&bSeite &p von &P");
    EXPECT_EQ(Value("footer"), "&u&b&d");
    EXPECT_EQ(Value("margin_left"), "0.75000");
    EXPECT_EQ(Value("margin_top"), "1.00000");
    EXPECT_EQ(Value("margin_right"), "0.75000");
    EXPECT_EQ(Value("margin_bottom"), "0.75000");
    SetIEPrintValues(nullptr, false); // nothing
}

TEST_F(PageSetup, SetIEPrintValuesChecksTheIdentifier) {
    THtmlPrintOptions Options;
    Options.SetHeader("neu");
    Options.FIdentifier = "brevalunde";
    RegWriteString(win::HKEY_CURRENT_USER, IEPageSetupKey, "", "BREVALUNDE");
    RegWriteString(win::HKEY_CURRENT_USER, IEPageSetupKey, "header", "alt");
    // The stored name equals the identifier apart from case, so with the check on the old header
    // stays. With false the identifier does not matter and the header is replaced.
    SetIEPrintValues(&Options, true);
    EXPECT_EQ(Value("header"), "alt");
    SetIEPrintValues(&Options, false);
    EXPECT_EQ(Value("header"), "neu");
    // An empty identifier and no default value: equal, nothing written.
    TkxRegistry Registry;
    Registry.DeleteKey(std::string("\\") + IEPageSetupKey);
    THtmlPrintOptions Empty;
    Empty.SetHeader("x");
    SetIEPrintValues(&Empty, true);
    EXPECT_EQ(Value("header"), "<none>");
}

TEST(kxHtmlCmds, ReadIEPageSetupMarginTable) {
    const char Saved = vcl::FormatSettings().DecimalSeparator;
    // The texts below carry a point, so reading them must not depend on the separator in force.
    vcl::FormatSettings().DecimalSeparator = ',';
    const struct {
        const char* Text;
        bool Inches;
        double Value;
    } Cases[] = {
        {"", true, 0.3937}, {"", false, 9.99998}, {"1 .5", true, 1.5}, {"1 .5", false, 38.1},
        {"abc", true, 0.3937}, {"abc", false, 0.3937 * 25.4}, {"0.75000", true, 0.75},
    };
    // Empty or unreadable text falls back to 0.3937 inch, which is 9.99998 mm after multiplying by
    // 25.4. The blank in "1 .5" is ignored: 1.5 inches, or 38.1 mm.
    for (const auto& C : Cases)
        EXPECT_NEAR(ReadIEPageSetupMargin(C.Text, C.Inches), C.Value, 1e-9) << C.Text << " " << C.Inches;
    vcl::FormatSettings().DecimalSeparator = Saved;
}

// The first flag says whether the value is in inches, the second whether the result should be.
// Comparing with FloatToStr keeps the test independent of the decimal separator.
TEST(kxHtmlCmds, PrintMarginStrConvertsBetweenUnits) {
    EXPECT_EQ(PrintMarginStr(25.4, false, true), vcl::FloatToStr(1.0));
    EXPECT_EQ(PrintMarginStr(1, true, false), vcl::FloatToStr(25.4));
    EXPECT_EQ(PrintMarginStr(0.75, true, true), vcl::FloatToStr(0.75));
    EXPECT_EQ(PrintMarginStr(19.05, false, false), vcl::FloatToStr(19.05));
}

TEST(kxHtmlCmds, ReplaceCaptionTextOnceEach) {
    const struct {
        const char* Caption;
        const char* Result;
    } Cases[] = {
        {"Seite einrichten - Microsoft Internet Explorer", "Seite einrichten - Seitenwirt"},
        {"Microsoft Microsoft Internet Explorer Internet Explorer", "Microsoft Seitenwirt Internet Explorer"},
        {"Drucken", "Drucken"},
        {"microsoft internet explorer", "microsoft internet explorer"}, // case-sensitive
    };
    // In the doubled caption one Microsoft and one Internet Explorer give way to the new name and
    // the others stay, which shows that the replacement is not repeated.
    for (const auto& C : Cases)
        EXPECT_EQ(ReplaceCaptionText(C.Caption, "Seitenwirt"), C.Result) << C.Caption;
}

} // namespace
