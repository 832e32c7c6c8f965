// qpdf 11: its smart pointers in their final form.
#define POINTERHOLDER_TRANSITION 4

#include "platform/webbrowser/Printing.h"

#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cups/cups.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace vcl {

// Turns header and footer templates into text, stamps them on the pages of a PDF held in memory,
// and delivers the result to a folder or to CUPS. Stamping measures the pages, draws a second PDF
// with one matching page for each, then lays those pages over the originals. SendToPrinter picks
// the route from the given destination or, without one, from KX_PRINT_FOLDER and the CUPS default.
// Titles and destination names are ANSI at the interface and become UTF-8 for Qt, file paths and
// CUPS. A PDF that qpdf cannot read yields an empty array or a count of 0, and an empty array is
// refused at sending.
TPrintTemplateParts ExpandPrintTemplate(const std::string& Template, const TPrintTemplateValues& Values) {
    TPrintTemplateParts Parts;
    std::string* Part = &Parts.Left;
    int Breaks = 0;
    const TFormatSettings& Settings = FormatSettings();
    for (size_t I = 0; I < Template.size(); ++I) {
        const char C = Template[I];
        // An ampersand that ends the template has no code after it and is copied as text.
        if (C != '&' || I + 1 >= Template.size()) {
            *Part += C;
            continue;
        }
        const char Code = Template[++I];
        switch (Code) {
        case 'w': *Part += Values.Title; break;
        case 'u': *Part += Values.Url; break;
        case 'd': *Part += FormatDateTime(Settings.ShortDateFormat, Values.Now); break;
        case 'D': *Part += FormatDateTime(Settings.LongDateFormat, Values.Now); break;
        case 't': *Part += FormatDateTime(Settings.LongTimeFormat, Values.Now); break;
        case 'T': *Part += FormatDateTime("hh:nn:ss", Values.Now); break;
        case 'p': *Part += std::to_string(Values.Page); break;
        case 'P': *Part += std::to_string(Values.Pages); break;
        case '&': *Part += '&'; break;
        // Breaks after the second stay in the right part: "A&bB&bC&bD" gives "A", "B" and "CD".
        case 'b':
            ++Breaks;
            Part = Breaks == 1 ? &Parts.Center : &Parts.Right;
            break;
        default:
            *Part += '&';
            *Part += Code;
            break;
        }
    }
    return Parts;
}

// Margins are stored in inches and QPageLayout gets millimetres, so 0.75 becomes 19.05.
QPageLayout PageLayoutOf(const TPrintPageSetup& Setup) {
    constexpr double Mm = 25.4;
    return QPageLayout(QPageSize(QPageSize::A4), Setup.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(Setup.MarginLeft * Mm, Setup.MarginTop * Mm, Setup.MarginRight * Mm,
                                 Setup.MarginBottom * Mm),
                       QPageLayout::Millimeter);
}

namespace {

// Twice the 9-point text height that overlayPdf uses, so a line fits even where the margin is 0.
constexpr double MinimumBand = 18; // points

struct TPageBox {
    double Width = 0;
    double Height = 0;
};

// Draws one line's three parts across the width inside the margins.
void drawLine(QPainter& Painter, const TPrintTemplateParts& Parts, const QRectF& Box) {
    // The three parts share one box and are kept apart by alignment alone; an empty part does not
    // shift the others.
    Painter.drawText(Box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(win::AnsiToUtf8(Parts.Left)));
    Painter.drawText(Box, Qt::AlignHCenter | Qt::AlignVCenter, QString::fromStdString(win::AnsiToUtf8(Parts.Center)));
    Painter.drawText(Box, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(win::AnsiToUtf8(Parts.Right)));
}

// One page per box with the header and footer, in points.
QByteArray overlayPdf(const std::vector<TPageBox>& Boxes, const TPrintPageSetup& Setup,
                      TPrintTemplateValues Values) {
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    QPdfWriter Writer(&Buffer);
    // At 72 dots per inch one painter unit is one point, so page boxes, margins and the font's
    // pixel size share one scale.
    Writer.setResolution(72);
    Writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The first page begins with the painter, so its size has to be set before that. Boxes must
    // not be empty; StampHeaderFooter returns earlier when there are no pages.
    Writer.setPageSize(QPageSize(QSizeF(Boxes[0].Width, Boxes[0].Height), QPageSize::Point));
    QPainter Painter(&Writer);
    QFont Font(QStringLiteral("DejaVu Sans"));
    Font.setPixelSize(9);
    Painter.setFont(Font);
    // The page count comes from the PDF itself and replaces whatever the caller put in Values,
    // which is a copy.
    Values.Pages = int32_t(Boxes.size());
    for (size_t I = 0; I < Boxes.size(); ++I) {
        if (I > 0) {
            // A new size applies from the next page on, so it has to come before newPage.
            Writer.setPageSize(QPageSize(QSizeF(Boxes[I].Width, Boxes[I].Height), QPageSize::Point));
            Writer.newPage();
        }
        Values.Page = int32_t(I + 1);
        const double Left = Setup.MarginLeft * 72, Right = Setup.MarginRight * 72;
        // With margins of 0.75 inch on a page 595 points wide, 54 points go on each side and 487
        // remain.
        const double Width = Boxes[I].Width - Left - Right;
        // The lines are centred in the margins, which are at least one line high so that
        // narrow margins still show them on the page.
        const double Top = std::max(Setup.MarginTop * 72, MinimumBand);
        const double Bottom = std::max(Setup.MarginBottom * 72, MinimumBand);
        drawLine(Painter, ExpandPrintTemplate(Setup.Header, Values), QRectF(Left, 0, Width, Top));
        drawLine(Painter, ExpandPrintTemplate(Setup.Footer, Values),
                 QRectF(Left, Boxes[I].Height - Bottom, Width, Bottom));
    }
    // Ending the painter completes the PDF; before that Bytes lacks its closing part.
    Painter.end();
    return Bytes;
}

QByteArray writeQpdf(QPDF& Document) {
    QPDFWriter Writer(Document);
    Writer.setOutputMemory();
    Writer.write();
    std::shared_ptr<Buffer> Out = Writer.getBufferSharedPointer();
    // The bytes are copied because the buffer goes away with Out.
    return QByteArray(reinterpret_cast<const char*>(Out->getBuffer()), qsizetype(Out->getSize()));
}

} // namespace

// qpdf reports unreadable input by throwing, which becomes 0 here. It reads from Pdf's own memory,
// so Pdf has to outlive Document.
int32_t PdfPageCount(const QByteArray& Pdf) {
    try {
        QPDF Document;
        Document.setSuppressWarnings(true);
        Document.processMemoryFile("print", Pdf.constData(), size_t(Pdf.size()));
        return int32_t(QPDFPageDocumentHelper(Document).getAllPages().size());
    } catch (const std::exception&) {
        return 0;
    }
}

QByteArray StampHeaderFooter(const QByteArray& Pdf, const TPrintPageSetup& Setup, const TPrintTemplateValues& Values) {
    if (Setup.Header.empty() && Setup.Footer.empty())
        return Pdf;
    try {
        QPDF Base;
        Base.setSuppressWarnings(true);
        Base.processMemoryFile("print", Pdf.constData(), size_t(Pdf.size()));
        std::vector<QPDFPageObjectHelper> Pages = QPDFPageDocumentHelper(Base).getAllPages();
        if (Pages.empty())
            return Pdf;
        std::vector<TPageBox> Boxes;
        for (QPDFPageObjectHelper& Page : Pages) {
            // The lower left corner need not be at zero, hence the subtraction: [10 10 605 852] is
            // 595 by 842 points.
            const QPDFObjectHandle::Rectangle R = Page.getMediaBox().getArrayAsRectangle();
            Boxes.push_back({R.urx - R.llx, R.ury - R.lly});
        }
        const QByteArray OverlayBytes = overlayPdf(Boxes, Setup, Values);
        QPDF Overlay;
        Overlay.setSuppressWarnings(true);
        Overlay.processMemoryFile("overlay", OverlayBytes.constData(), size_t(OverlayBytes.size()));
        std::vector<QPDFPageObjectHelper> OverlayPages = QPDFPageDocumentHelper(Overlay).getAllPages();
        for (size_t I = 0; I < Pages.size() && I < OverlayPages.size(); ++I) {
            // An object of one QPDF cannot be used directly in another. Stream data may be read
            // only while writing, so OverlayBytes has to stay alive until writeQpdf has run.
            QPDFObjectHandle Form = Base.copyForeignObject(OverlayPages[I].getFormXObjectForPage());
            // Passing true gives the page its own copy of an inherited or shared dictionary, so
            // the entry added below does not appear on other pages.
            QPDFObjectHandle Resources = Pages[I].getAttribute("/Resources", true);
            if (!Resources.isDictionary()) {
                Resources = QPDFObjectHandle::newDictionary();
                Pages[I].getObjectHandle().replaceKey("/Resources", Resources);
            }
            if (!Resources.hasKey("/XObject"))
                Resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
            int Suffix = 0;
            // A free name is looked for so that an existing XObject, such as one from an earlier
            // stamping, is not replaced.
            const std::string Name = Resources.getUniqueResourceName("/KxHf", Suffix);
            Resources.getKey("/XObject").replaceKey(Name, Form);
            // The first flag allows for the page's own rotation; the other two let the form shrink
            // or grow to fit the media box.
            const std::string Content = Pages[I].placeFormXObject(
                Form, Name, Pages[I].getMediaBox().getArrayAsRectangle(), true, true, true);
            // Appended content is painted last, over the page, and q and Q keep its transformation
            // to itself.
            Pages[I].addPageContents(QPDFObjectHandle::newStream(&Base, "q\n" + Content + "\nQ\n"), false);
        }
        return writeQpdf(Base);
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<TPrintDestination> PrintDestinations(int32_t& Default) {
    std::vector<TPrintDestination> Result;
    Default = -1;
    const char* Folder = std::getenv("KX_PRINT_FOLDER");
    // A variable that is set but empty counts as not set.
    if (Folder && *Folder) {
        Result.push_back({win::Utf8ToAnsi(Folder), true});
        Default = 0;
        return Result;
    }
    cups_dest_t* Dests = nullptr;
    const int Count = cupsGetDests(&Dests);
    for (int I = 0; I < Count; ++I) {
        // Instances are further option sets of the same printer; SendToPrinter passes on only a
        // name, so they are left out.
        if (Dests[I].instance != nullptr)
            continue;
        // The index counts the entries kept, not those of CUPS: for A, an instance of A, and the
        // default B, it is 1.
        if (Dests[I].is_default)
            Default = int32_t(Result.size());
        Result.push_back({win::Utf8ToAnsi(Dests[I].name), false});
    }
    cupsFreeDests(Count, Dests);
    return Result;
}

namespace {

win::HRESULT writeToFolder(const QByteArray& Pdf, const std::string& Title, const std::string& Folder) {
    std::error_code Error;
    // The folder must already exist; it is not created.
    if (!std::filesystem::is_directory(Folder, Error))
        return win::E_FAIL;
    std::string Base;
    // A slash would otherwise be taken as a subfolder: "a/b" becomes "a_b.pdf".
    for (char C : Title.empty() ? std::string("Dokument") : Title)
        Base += (C == '/' || C == '\0') ? '_' : C;
    std::filesystem::path Path = std::filesystem::path(Folder) / (win::AnsiToUtf8(Base) + ".pdf");
    // Existing files are kept: after "x.pdf" come "x[1].pdf" and "x[2].pdf".
    for (int N = 1; std::filesystem::exists(Path, Error); ++N)
        Path = std::filesystem::path(Folder) / (win::AnsiToUtf8(Base) + "[" + std::to_string(N) + "].pdf");
    QFile File(QString::fromStdString(Path.string()));
    // Flushing before success is reported brings out write errors that buffering would hide.
    if (!File.open(QIODevice::WriteOnly) || File.write(Pdf) != Pdf.size() || !File.flush())
        return win::E_FAIL;
    return win::S_OK;
}

win::HRESULT printWithCups(const QByteArray& Pdf, const std::string& Title, const char* Destination, int32_t Copies) {
    // cupsGetDefault returns null when there is no default printer.
    if (Destination == nullptr)
        return win::E_FAIL;
    std::string Temp = win::TempPath() + "kxprint-XXXXXX";
    // mkstemp creates the file and puts its real name into Temp, replacing the six X's.
    const int Fd = ::mkstemp(Temp.data());
    if (Fd < 0)
        return win::E_FAIL;
    // A partial write counts as failure, and then no job is submitted.
    const bool Written = ::write(Fd, Pdf.constData(), size_t(Pdf.size())) == Pdf.size();
    ::close(Fd);
    cups_option_t* Options = nullptr;
    int OptionCount = 0;
    if (Copies > 1)
        OptionCount = cupsAddOption("copies", std::to_string(Copies).c_str(), OptionCount, &Options);
    // The job is accepted once the print system has taken the file.
    const int Job =
        Written ? cupsPrintFile(Destination, Temp.c_str(), win::AnsiToUtf8(Title).c_str(), OptionCount, Options) : 0;
    // Both outcomes pass through here, so the options and the temporary file are released even
    // when printing fails.
    cupsFreeOptions(OptionCount, Options);
    ::unlink(Temp.c_str());
    // CUPS job numbers are positive; 0 means the job was not accepted.
    return Job > 0 ? win::S_OK : win::E_FAIL;
}

} // namespace

win::HRESULT SendToPrinter(const QByteArray& Pdf, const std::string& Title, const TPrintDestination* Destination,
                           int32_t Copies) {
    // StampHeaderFooter returns an empty array on failure, so its result can be passed on
    // unchecked.
    if (Pdf.isEmpty())
        return win::E_FAIL;
    if (Destination != nullptr) {
        if (Destination->Folder)
            return writeToFolder(Pdf, Title, win::AnsiToUtf8(Destination->Name));
        return printWithCups(Pdf, Title, win::AnsiToUtf8(Destination->Name).c_str(), Copies);
    }
    const char* Folder = std::getenv("KX_PRINT_FOLDER");
    // The variable is used as it stands, since writeToFolder expects UTF-8; a destination's name
    // is ANSI and is converted first.
    if (Folder && *Folder)
        return writeToFolder(Pdf, Title, Folder);
    return printWithCups(Pdf, Title, cupsGetDefault(), Copies);
}

} // namespace vcl
