#include "htmleditor/ExceptDlg.h"

#include "Runtime/kxDateUtils.h"
#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxStr.h"
#include "controls/kxExceptReport.h"
#include "controls/kxVclUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysConst.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Sound.h"
#include "platform/win/User.h"

#include <unistd.h>

#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr TkxExceptReportTexts kTexts{
    "Stackliste, erzeugt am %s", "ddddd hh:nn", false,
    "System:     %s %s, Version: %d.%d, Build: %x, \"%s\"",
    "Prozessor:  %s, %s, %d MHz %s%s", true,
    "Bildschirm: %dx%d pixels, %d bpp",
    "Liste geladener Module:", "%.8" PRIxPTR, "(keine Versionsinformationen)",
    "Hierarchie aktiver Controls:", false};

const std::string kCrLf = "\r\n";

std::string gLogFileName;
TkxExceptionHandler* gShared = nullptr;

std::string nativeName(const std::string& FileName) {
    return win::AnsiToUtf8(win::NativePath(FileName));
}

// The file's text, empty when it does not exist.
std::string readEarlier(const std::string& Native) {
    std::ifstream in(Native, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the whole log beside the file and renames it over the old one, so a failed write
// never loses the earlier entries.
void replaceFile(const std::string& Native, const std::string& Text) {
    const std::string temporary = Native + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << Text;
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            throw vcl::EFCreateError(vcl::SFCreateErrorEx, {Native, vcl::SysErrorMessage(win::ERROR_DISK_FULL)});
        }
    }
    std::filesystem::rename(temporary, Native);
}

std::string reportText(const vcl::TStrings* Report) {
    std::string text;
    for (int32_t i = 0; i < Report->Count(); ++i)
        text += (*Report)[i] + kCrLf;
    return text;
}

} // namespace

// ---- settings ------------------------------------------------------------------------

bool TkxExceptionHandler::Silent = false;
vcl::TDateTime TkxExceptionHandler::BuildDate = 0;

std::string TkxExceptionHandler::LogFileName() {
    if (gLogFileName.empty())
        SetLogFileName("");
    return gLogFileName;
}

void TkxExceptionHandler::SetLogFileName(const std::string& Name) {
    if (Name.empty())
        gLogFileName = ApplicationLogPath(false) + "Error.log";
    else if (ExtractFilePath(Name).empty())
        gLogFileName = ApplicationLogPath(false) + Name;
    else
        gLogFileName = Name;
}

// ---- the logger ----------------------------------------------------------------------

TkxExceptionHandler::TkxExceptionHandler(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner), FReport(std::make_unique<vcl::TStringList>()) {}

TkxExceptionHandler::~TkxExceptionHandler() {
    if (gShared == this)
        gShared = nullptr;
}

void TkxExceptionHandler::HandleException(vcl::TObject*, const std::exception& E) {
    if (Silent) {
        LogException(E, nullptr);
        return;
    }
    // Without the silent mode the class library's message box reports it.
    if (!vcl::Application)
        return;
    if (const auto* own = dynamic_cast<const vcl::Exception*>(&E))
        vcl::Application->ShowException(*own);
    else
        vcl::Application->ShowException(vcl::Exception(E.what()));
}

void TkxExceptionHandler::LogException(const std::exception& E, const jcl::TJclThreadExceptionInfo* ThreadInfo) {
    win::MessageBeep(win::MB_ICONERROR);
    std::unique_ptr<TkxExceptionHandler> created;
    if (!gShared) {
        created = std::make_unique<TkxExceptionHandler>(nullptr);
        gShared = created.get();
    }
    gShared->CollectException(E, ThreadInfo);
    gShared->WriteLog();
}

std::string ExceptionMessageText(const std::string& Message) {
    const std::string text = Trim(Message);
    return text.empty() ? text : ReportMessageText(text);
}

void TkxExceptionHandler::CollectException(const std::exception& E, const jcl::TJclThreadExceptionInfo* ThreadInfo) {
    ActiveControl = vcl::Screen ? vcl::Screen->ActiveControl() : nullptr;
    const auto* own = dynamic_cast<const vcl::Exception*>(&E);
    Message = ExceptionMessageText(own ? own->Message() : std::string(E.what()));
    FStack = ThreadInfo ? ThreadInfo->StackList : nullptr;
    BuildReport();
}

void TkxExceptionHandler::BuildReport() {
    StartWait(vcl::crHourGlass);
    FReport->BeginUpdate();
    try {
        CreateReport(FReport.get(), ActiveControl, erAll, FStack);
    } catch (...) {
        FReport->EndUpdate();
        StopWait();
        throw;
    }
    FReport->EndUpdate();
    StopWait();
}

void TkxExceptionHandler::WriteLog() {
    const std::string file = LogFileName();
    if (FileHasExtension(file, {"XMP"}) >= 0)
        SaveToXmp(file);
    else
        SaveToTxt(file);
}

void TkxExceptionHandler::SaveToTxt(const std::string& FileName) {
    const std::string native = nativeName(FileName);
    const std::string earlier = readEarlier(native);
    if (earlier.empty())
        DoForceDir(ExtractFilePath(FileName));
    replaceFile(native, TxtLogEntry(NowToIsoStr(), Message, FReport.get(), earlier));
}

void TkxExceptionHandler::SaveToXmp(const std::string& FileName) {
    const std::string native = nativeName(FileName);
    const std::string earlier = readEarlier(native);
    if (earlier.empty())
        DoForceDir(ExtractFilePath(FileName));
    const std::string name = ExtractFileName(FileName);
    const std::string base = name.substr(0, name.size() - ExtractFileExt(name).size());
    replaceFile(native, XmpLog(base, NowToIsoStr(), Message, FReport.get(), earlier));
}

// ---- the report ----------------------------------------------------------------------

void NextDetailBlock(vcl::TStrings* Lines) {
    Lines->Add(ReportSeparator());
}

void CreateReport(vcl::TStrings* Lines, vcl::TWinControl* ActiveControl, uint32_t Sections,
                  const jcl::TJclStackInfoListPtr& Stack) {
    Lines->Clear();
    if (Sections & erHeader) {
        const std::string title = vcl::Application ? vcl::Application->Title() : std::string();
        Lines->Add(vcl::Format("%0:s vom %1:s", {title, vcl::FormatDateTime("ddddd hh:nn", TkxExceptionHandler::BuildDate)}));
        NextDetailBlock(Lines);
    }
    if (Sections & erStack)
        AddExceptStackSection(Lines, Stack ? Stack : jcl::JclLastExceptStackList(), kTexts);
    if (Sections & erSystem)
        AddExceptSystemSection(Lines, kTexts);
    if (Sections & erModules)
        AddExceptModulesSection(Lines, kTexts);
    if (Sections & erControls)
        AddExceptControlsSection(Lines, ActiveControl, kTexts);
}

int32_t GetBPP() {
    return ScreenBitsPerPixel();
}

std::string XMPValidate(const std::string& Text) {
    std::string text = Text;
    for (char& c : text) {
        if (c == '<')
            c = '(';
        else if (c == '>')
            c = ')';
    }
    return text;
}

std::string Indent(int32_t N, const std::string& Text) {
    const std::string blanks(size_t(N), ' ');
    return blanks + StringReplace(XMPValidate(Text), kCrLf, kCrLf + blanks, rfReplaceAll);
}

// ---- the log entries -----------------------------------------------------------------

std::string TxtLogEntry(const std::string& Time, const std::string& Message, const vcl::TStrings* Report,
                        const std::string& Earlier) {
    std::string text = Time + kCrLf + std::string(19, '=') + kCrLf + Message + kCrLf + std::string(100, '=') + kCrLf +
                       reportText(Report) + kCrLf;
    if (!Earlier.empty())
        text += kCrLf + kCrLf + std::string(100, '*') + kCrLf + kCrLf + kCrLf + Earlier;
    return text;
}

namespace {

// The report after its first line: the sections found by counting separators.
void addXmpBody(std::string& Text, const vcl::TStrings* Report) {
    const std::string separator = ReportSeparator();
    const auto line = [&Text](const std::string& Line) { Text += Line + kCrLf; };
    const auto comment = [&](int32_t& Index, bool CutColon) {
        if (Index + 1 >= Report->Count())
            return;
        std::string next = (*Report)[++Index];
        if (CutColon)
            CutOnEnd(":", (*Report)[Index], true, next);
        line("    <!-- " + next + " -->");
    };
    int32_t section = -1;
    for (int32_t i = 1; i < Report->Count(); ++i) {
        if ((*Report)[i] != separator) {
            line("    " + XMPValidate((*Report)[i]));
            continue;
        }
        switch (++section) {
        case 0:
            line("    <StackDump type=\"plain\">");
            comment(i, false);
            break;
        case 1:
            line("    </StackDump>");
            line("    <System type=\"plain\">");
            break;
        case 2:
            line("    </System>");
            line("    <Modules type=\"plain\">");
            comment(i, true);
            break;
        case 3:
            line("    </Modules>");
            line("    <Controls type=\"plain\">");
            comment(i, true);
            break;
        case 4:
            line("    </Controls>");
            break;
        default:
            break;
        }
    }
}

} // namespace

std::string XmpLog(const std::string& LogName, const std::string& Time, const std::string& Message,
                   const vcl::TStrings* Report, const std::string& Earlier) {
    const std::string head = vcl::Format(
        "<?xmp version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<!-- %0:s Logfile -->\r\n<XMP>\r\n  <Exceptions>", {LogName});
    std::string text = head + kCrLf;
    text += "  <Exception>\r\n";
    text += "    <Date type=\"timestamp\">" + Time + "</Date>\r\n";
    text += "    <Message type=\"plain\">\r\n" + Indent(4, Message) + kCrLf + "    </Message>\r\n";
    if (Report->Count() > 0) {
        text += "    <Program type=\"plain\">\r\n" + Indent(4, (*Report)[0]) + kCrLf + "    </Program>\r\n";
        addXmpBody(text, Report);
    }
    text += "  </Exception>\r\n";
    // The earlier entries follow the old head and its CR LF.
    if (Earlier.size() >= head.size() + 2)
        text += Earlier.substr(head.size() + 2);
    else
        text += "  </Exceptions>\r\n</XMP>";
    return text;
}

// ---- unit start and end --------------------------------------------------------------

void InitializeHandler() {
    jcl::SetJclStackTrackingOptions(jcl::JclStackTrackingOptions() | jcl::stRawMode | jcl::stStaticModuleList);
    jcl::JclStartExceptionTracking();
    if (vcl::Application)
        vcl::Application->OnException = [](vcl::TObject* Sender, const vcl::Exception& E) {
            TkxExceptionHandler::HandleException(Sender, E);
        };
}

void UnInitializeHandler() {
    if (vcl::Application)
        vcl::Application->OnException = nullptr;
    jcl::JclUnhookExceptions();
    jcl::JclStopExceptionTracking();
    gLogFileName.clear();
}
