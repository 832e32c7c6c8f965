// The browser's printing: template codes, the header and footer over the pages, and PDF
// files in the print folder read back by pdftotext.
#include "platform/webbrowser/Printing.h"

#include "WebSupport.h"

#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>

using namespace webtest;

namespace {

// One template and the three parts expected of it. Name becomes the end of the test's name, so it
// must be unique among the cases and hold only letters, digits or underscores.
struct TemplateCase {
    const char* Name;
    const char* Template;
    const char* Left;
    const char* Center;
    const char* Right;
};

// GoogleTest finds this overload through the namespace of TemplateCase and shows the case's name
// in its output instead of the bytes of the struct.
void PrintTo(const TemplateCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class PrintTemplate : public testing::TestWithParam<TemplateCase> {};

TEST_P(PrintTemplate, ExpandsTheCodes) {
    vcl::TPrintTemplateValues Values;
    Values.Title = "Angebot";
    Values.Url = "file:///home/u/a.htm";
    // Date and time of day add up to one value. The one-digit day, month, hour and minute make the
    // zero padding visible: 05.03.2014 and 09:07:30.
    Values.Now = vcl::EncodeDate(2014, 3, 5) + vcl::EncodeTime(9, 7, 30, 0);
    // Page and Pages differ, so that mixing up &p and &P would show.
    Values.Page = 1;
    Values.Pages = 2;
    const TemplateCase& C = GetParam();
    const vcl::TPrintTemplateParts Parts = vcl::ExpandPrintTemplate(C.Template, Values);
    EXPECT_EQ(Parts.Left, C.Left);
    EXPECT_EQ(Parts.Center, C.Center);
    EXPECT_EQ(Parts.Right, C.Right);
}

// &b moves on to the next part, and a code takes just one letter: "a&bb&bc" is a, &b, b, &b, c. &&
// gives one ampersand, while an unknown code and a lone & at the end stay as written.
INSTANTIATE_TEST_SUITE_P(
    Printing, PrintTemplate,
    testing::Values(TemplateCase{"TitleAndPages", "&w&bSeite &p von &P", "Angebot", "Seite 1 von 2", ""},
                    TemplateCase{"AddressAndDate", "&u&b&d", "file:///home/u/a.htm", "05.03.2014", ""},
                    TemplateCase{"ThreeParts", "a&bb&bc", "a", "b", "c"},
                    TemplateCase{"Times", "&t &T", "09:07:30 09:07:30", "", ""},
                    TemplateCase{"Ampersand", "A && B", "A & B", "", ""},
                    TemplateCase{"UnknownCode", "&x&", "&x&", "", ""},
                    TemplateCase{"Empty", "", "", "", ""}),
    [](const testing::TestParamInfo<TemplateCase>& Info) { return std::string(Info.param.Name); });

TEST(Printing, HeaderAndFooterOnEveryPageInThePrintFolder) {
    const fs::path Dir = FreshFolder("print");
    const fs::path Out = Dir / "out";
    fs::create_directories(Out);
    ::setenv("KX_PRINT_FOLDER", Out.c_str(), 1);
    vcl::TWebBrowser Browser(nullptr);
    std::string Body;
    // 45 paragraphs, Zeile 0 to Zeile 44, spill onto a second page; the page counts below depend
    // on that number.
    for (int I = 0; I < 45; ++I)
        Body += "<p>Zeile " + std::to_string(I) + "</p>";
    Browser.Navigate2(WritePage(Dir / "mail.htm", "<html><head><title>Angebot</title></head><body>" + Body +
                                                       "</body></html>"));
    ASSERT_TRUE(WaitComplete(Browser));
    vcl::TPrintPageSetup Setup;
    Setup.Header = "&w&bSeite &p von &P";
    Setup.Footer = "&u&b&d";
    const QByteArray Pdf = Browser.printToPdf(vcl::PageLayoutOf(Setup));
    ASSERT_EQ(vcl::PdfPageCount(Pdf), 2);
    // Page and Pages stay unset here: the stamping has to number the pages itself, as "Seite 1 von
    // 2" and "Seite 2 von 2" show below.
    vcl::TPrintTemplateValues Values;
    Values.Title = "Angebot";
    Values.Url = "file:///mail.htm";
    Values.Now = vcl::EncodeDate(2014, 3, 5);
    const QByteArray Stamped = vcl::StampHeaderFooter(Pdf, Setup, Values);
    ASSERT_EQ(vcl::PdfPageCount(Stamped), 2);
    ASSERT_EQ(vcl::SendToPrinter(Stamped, "Angebot"), win::S_OK);
    // The same title again must not overwrite the first file; the second one gets [1] behind its
    // name.
    ASSERT_EQ(vcl::SendToPrinter(Stamped, "Angebot"), win::S_OK);
    ASSERT_TRUE(fs::exists(Out / "Angebot.pdf"));
    ASSERT_TRUE(fs::exists(Out / "Angebot[1].pdf"));
    const std::string Text = webtest::PdfText(Out / "Angebot.pdf");
    EXPECT_NE(Text.find("Seite 1 von 2"), std::string::npos) << Text;
    EXPECT_NE(Text.find("Seite 2 von 2"), std::string::npos);
    EXPECT_NE(Text.find("05.03.2014"), std::string::npos);
    EXPECT_NE(Text.find("Angebot"), std::string::npos);
    // The last paragraph is still there, so the stamp leaves the page's own text readable.
    EXPECT_NE(Text.find("Zeile 44"), std::string::npos);

    // Nothing to stamp, a PDF that is none, and a print folder that is no folder.
    EXPECT_EQ(vcl::StampHeaderFooter(Pdf, vcl::TPrintPageSetup{0.75, 0.75, 0.75, 0.75, false, "", ""}, Values), Pdf);
    EXPECT_TRUE(vcl::StampHeaderFooter("no pdf", Setup, Values).isEmpty());
    EXPECT_EQ(vcl::PdfPageCount("no pdf"), 0);
    ::setenv("KX_PRINT_FOLDER", (Dir / "missing").c_str(), 1);
    // The folder is missing and is not created for the job. The changed variable counts at once,
    // so it is read anew after the earlier jobs.
    EXPECT_EQ(vcl::SendToPrinter(Stamped, "Angebot"), win::E_FAIL);
    EXPECT_EQ(vcl::SendToPrinter(QByteArray(), "Angebot"), win::E_FAIL);
    ::unsetenv("KX_PRINT_FOLDER");
}

} // namespace
