// The browser's printing: the page setup of a print (margins in inches, header and footer
// templates), the template codes, the header and footer drawn over the printed pages, and
// the destination: the print system's default printer, or PDF files in the folder that the
// setting KX_PRINT_FOLDER names.
#pragma once

#include "platform/win/Types.h"

#include <QByteArray>
#include <QPageLayout>

#include <string>
#include <vector>

namespace vcl {

struct TPrintPageSetup {
    double MarginLeft = 0.75;
    double MarginTop = 0.75;
    double MarginRight = 0.75;
    double MarginBottom = 0.75;
    bool Landscape = false;
    std::string Header;
    std::string Footer;
};

// What the template codes stand for.
struct TPrintTemplateValues {
    std::string Title;
    std::string Url;
    double Now = 0;
    int32_t Page = 1;
    int32_t Pages = 1;
};

// A header or footer line in its three parts: before the first "&b" on the left, after it
// centred, after the second one on the right.
struct TPrintTemplateParts {
    std::string Left;
    std::string Center;
    std::string Right;
};

// &w title, &u address, &d short date, &D long date, &t time, &T time (24 hours), &p page,
// &P page count, &b alignment break, && an ampersand; an unknown code stays as it is.
TPrintTemplateParts ExpandPrintTemplate(const std::string& Template, const TPrintTemplateValues& Values);

// The page layout of the setup on A4.
QPageLayout PageLayoutOf(const TPrintPageSetup& Setup);

// The pages with the header drawn in the top margin and the footer in the bottom margin
// of each page; the PDF unchanged when both are empty, empty when it cannot be read.
QByteArray StampHeaderFooter(const QByteArray& Pdf, const TPrintPageSetup& Setup, const TPrintTemplateValues& Values);

// How many pages the PDF has; 0 when it cannot be read.
int32_t PdfPageCount(const QByteArray& Pdf);

// Where a print goes: a printer of the print system, or the folder of KX_PRINT_FOLDER.
struct TPrintDestination {
    std::string Name;
    bool Folder = false;
};
// The destinations to choose from: the PDF folder alone when KX_PRINT_FOLDER is set, else
// the print system's printers; Default is the index of the default one (-1: none).
std::vector<TPrintDestination> PrintDestinations(int32_t& Default);

// Sends the PDF to the destination (none: a file in KX_PRINT_FOLDER when that is set,
// else the print system's default printer). A file is "<title>.pdf", made unique, one
// per print whatever the copies. S_OK once written or accepted, E_FAIL otherwise.
win::HRESULT SendToPrinter(const QByteArray& Pdf, const std::string& Title,
                           const TPrintDestination* Destination = nullptr, int32_t Copies = 1);

} // namespace vcl
