/*
 * Writes a diagnostic log as indented XML, with settings taken from an ini file. The element
 * methods build text and pass it through WriteIndented to WriteRaw; the first write opens the file
 * if none is open, and opening writes the header through the same methods. This nesting relies on
 * FLock being re-entrant and on FStream being set before the header is written. Failures do not
 * reach the caller: they are stored as a pending message, shown once the lock is released and on
 * the main thread. DGS creates the single object on demand, and DGSFinalization closes its file
 * and frees it.
 */
#include "database/diagnosysobj.h"

#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxIniFiles.h"
#include "Runtime/kxMsgHook.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxSysUtils.h"
#include "database/kxVZBLConnection.h"
#include "database/prgdataobj.h"
#include "platform/jcl/JclDebug.h"
#include "platform/vcl/ComObj.h"
#include "platform/vcl/DB.h"
#include "platform/vcl/DBClient.h"
#include "platform/vcl/Forms.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <typeinfo>

namespace {

constinit const vcl::TResStringRec SXmlDeclaration{"<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?>"};
constinit const vcl::TResStringRec SCannotCreate{
    "Die Protokolldatei %s kann nicht erstellt werden.\r\nEventuell fehlen die Benutzerrechte zum Schreiben in das "
    "Log-Verzeichnis. Daher werden keine\r\nDiagnoseinformationen aufgezeichnet."};
constinit const vcl::TResStringRec SIntegrity{"Diagnosys Fehler #1"};

// How deep the calling thread is inside the log's lock: no message box is shown there.
thread_local int insideLog = 0;

// A counter and not a flag, because opening the file calls the writing methods again within the
// lock; the inner scope's end must not look like the outer one's.
struct TInsideLog {
    TInsideLog() { ++insideLog; }
    ~TInsideLog() { --insideLog; }
};

// Guards the dgs pointer only; what the object does is guarded by its own lock.
std::mutex dgsMutex;
TDiagnosys* dgs = nullptr;
std::mutex folderMutex;
std::string logFolderOverride;

std::string replaceAll(std::string Text, std::string_view From, std::string_view To) {
    // The search goes on behind the inserted text, so a replacement that contains From, such as a
    // line break plus indent, does not loop. From must not be empty.
    for (size_t at = Text.find(From); at != std::string::npos; at = Text.find(From, at + To.size()))
        Text.replace(at, From.size(), To);
    return Text;
}

bool fileExists(const std::string& FileName) {
    const win::DWORD attributes = win::GetFileAttributesA(FileName.c_str());
    // The invalid value has all bits set, so it is ruled out before the folder bit is tested. A
    // folder does not count as a file.
    return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool nameTaken(const std::string& FileName) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is missing still counts as a taken name.
    return ::lstat(win::AnsiToUtf8(win::NativePath(FileName)).c_str(), &st) == 0;
}

std::string logFolder() {
    {
        // The lock covers the override only and is released before PrgData is called.
        std::lock_guard lock(folderMutex);
        if (!logFolderOverride.empty())
            return logFolderOverride;
    }
    return PrgData()->GetLogFolder();
}

std::string classNameOf(const std::exception& E) {
    if (const auto* own = dynamic_cast<const vcl::Exception*>(&E))
        return own->ClassName();
    // For other exceptions the name comes from the object's dynamic type, not from the reference's
    // declared one.
    return vcl::ClassNameOf(typeid(E));
}

// The code suffix a message gets once ("" for classes without a code).
std::string codeSuffix(const std::exception& E) {
    // EOleException derives from EOleSysError, so it has to be tested first. With an empty source
    // it falls through to the next test and gets the code alone.
    if (const auto* ole = dynamic_cast<const vcl::EOleException*>(&E); ole && !ole->Source().empty())
        return " (Code:" + std::to_string(ole->ErrorCode()) + "  Source:" + ole->Source() + ")";
    if (const auto* sys = dynamic_cast<const vcl::EOleSysError*>(&E))
        return " (Code:" + std::to_string(sys->ErrorCode()) + ")";
    if (const auto* client = dynamic_cast<const vcl::EDBClient*>(&E))
        return " (Code:" + std::to_string(uint16_t(client->ErrorCode())) + ")";
    return {};
}

} // namespace

std::string DiagnosysEscape(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    char buffer[16];
    for (char ch : Text) {
        // With a signed char the bytes from 0x80 up would be negative and end up among the control
        // characters.
        const auto c = static_cast<unsigned char>(ch);
        // Each input byte is handled once, so the ampersands written by the replacements are not
        // escaped again.
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            if (c >= 0x80) {
                // The reference names the Unicode character and not the byte: the euro sign, byte
                // 0x80, becomes &#x20ac;.
                std::snprintf(buffer, sizeof buffer, "&#x%x;", unsigned(win::Cp1252ToUnicode(c)));
                out += buffer;
            } else if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') {
                // XML 1.0 does not allow these control characters even as references, so they are
                // written as visible text: byte 1 becomes \\x01.
                std::snprintf(buffer, sizeof buffer, "\\x%02x", unsigned(c));
                out += buffer;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

bool IsSecretName(std::string_view Name) {
    // The marks are upper case and match anywhere in the name, so both UserPassword and TokenCount
    // count as secret.
    const std::string upper = UpperCase(Name);
    for (const char* mark : {"PASSW", "KENNW", "PWD", "SECRET", "TOKEN"})
        if (upper.find(mark) != std::string::npos)
            return true;
    return false;
}

TDiagnosys::TDiagnosys() : FLock(GetCriticalSection()) {
    FNoRefCount = true; // lives until DGSFinalization
}

TDiagnosys::~TDiagnosys() {
    CloseLogFile();
}

void TDiagnosys::SetLogFolder(const std::string& Folder) {
    std::lock_guard lock(folderMutex);
    logFolderOverride = Folder;
}

std::string TDiagnosys::LogFileName() const {
    // The copy is made under the lock because opening, closing or a failed write on another thread
    // may change the name.
    TDVLockGuard guard(FLock.get());
    return FLogFileName;
}

int32_t TDiagnosys::NextObjectNumber() {
    // fetch_add returns the old value, hence the + 1: the first number is 1. Opening a new log
    // file starts the numbers again.
    return FObjectCounter.fetch_add(1) + 1;
}

// ---- diagnosys.ini --------------------------------------------------------------------

void TDiagnosys::ReadIniFile(const std::string& FileName) {
    std::string file = FileName;
    // Without a given name the program folder is searched first, then the settings folder if the
    // settings object exists already.
    if (file.empty()) {
        file = win::FindFileIgnoringCase(PrgData()->ExeFolder + "diagnosys.ini");
        if (!fileExists(file) && ProgramSettings)
            file = win::FindFileIgnoringCase(ProgramSettings->IniFolder + "diagnosys.ini");
    }
    // Without an ini file the switches keep the values they have.
    if (!fileExists(file))
        return;
    TkxIniFile ini(file);
    Once = ini.ReadBool("Init", "Once", false);
    Active = ini.ReadBool("Debug", "Active", false);
    ListLabel = ini.ReadBool("Debug", "ListLabel", false);
    Shop = ini.ReadBool("Debug", "shop", false);
    Ebay = ini.ReadBool("Debug", "ebay", false);
    SQL = ini.ReadBool("Debug", "SQL", false);
    SQLPlan = ini.ReadBool("Debug", "SQLPlan", false);
    LogGXDB = ini.ReadBool("Debug", "LogGXDB", false);
    Tapi = ini.ReadBool("Debug", "Tapi", false);
    CSQL = ini.ReadBool("SQL", "CSQL", false);

    // The list of [SQL-Commands] is kept for this check only: it is never executed.
    FSQLCommands.reset();
    // The section's lines, decrypted first if CSQL is set, are joined with line breaks and reduced
    // to a number that is compared with the CS entry. A change to a line or to the order of lines
    // therefore counts as a change of the text.
    if (ini.SectionExists("SQL-Commands")) {
        FSQLCommands = std::make_unique<vcl::TStringList>();
        ini.ReadSectionValues("SQL-Commands", FSQLCommands.get(), true);
        std::string text;
        for (int32_t i = 0; i < FSQLCommands->Count(); ++i) {
            std::string line = (*FSQLCommands)[i];
            if (CSQL) {
                const size_t eq = line.find('=');
                // Only the part behind the equals sign is encrypted; a line without one stays as
                // it is.
                if (eq != std::string::npos)
                    line = line.substr(0, eq + 1) + Decrypt(line.substr(eq + 1));
                FSQLCommands->SetStrings(i, line);
            }
            text += line + "\r\n";
        }
        const int64_t sum = StrToOrd(text);
        const int64_t expected = vcl::StrToInt64Def(ini.ReadString("Init", "CS", "0"), 0);
        if (sum != 0 && sum != expected) {
            // On a mismatch the list is dropped and the program asked to end. Terminate does not
            // stop this method, so the return is what keeps the rename and the opening of the log
            // from running.
            FSQLCommands.reset();
            RuntimeMessageBox(vcl::LoadResString(SIntegrity), "", 0);
            if (vcl::Application)
                vcl::Application->Terminate();
            return;
        }
    }
    // Renaming the ini file in its own folder makes the settings last for this run: the next start
    // no longer finds it under its name.
    if (Once) {
        const std::string target =
            ExtractFilePath(file, ':', '/') + "DGS" + vcl::FormatDateTime("yyyymmddhhnnss", vcl::Now()) + ".ok";
        win::MoveFileA(file.c_str(), target.c_str()); // errors ignored
    }
    if (Active)
        OpenLogFile();
}

// ---- File -----------------------------------------------------------------------------

bool TDiagnosys::OpenLogFile() {
    bool open;
    {
        // Both objects live only in this block, so the lock is free and the counter lowered again
        // when ShowPendingMessage runs.
        TInsideLog inside;
        TDVLockGuard guard(FLock.get());
        open = OpenLocked();
    }
    ShowPendingMessage();
    return open;
}

bool TDiagnosys::OpenLocked() {
    // Nested calls made while the header is written end here, which keeps opening from recursing.
    if (FStream)
        return true;
    const std::string base = WithBackSlash(logFolder()) + "DGS " + vcl::FormatDateTime("yyyymmdd hhnnss", vcl::Now());
    // A new file starts at the left margin, whatever elements the previous one left open.
    FDepth = 0;
    FObjectCounter = 0;
    std::string name = base + ".xml";
    // Another run of the same second keeps its file: the name gets a number.
    for (int n = 2; n < 100 && nameTaken(name); ++n)
        name = base + "-" + std::to_string(n) + ".xml";
    try {
        // Set before anything is written, since the header goes through WriteIndented, which calls
        // OpenLocked again.
        FStream = std::make_unique<TThreadsafeFileStream>(name);
    } catch (const vcl::Exception&) {
        FLogFileName.clear();
        ReportFailure(vcl::Format(vcl::LoadResString(SCannotCreate), {name}));
        return false;
    }
    FLogFileName = name;
    // A file that opens ends the silence after an earlier failure, so the next failure is reported
    // again.
    FFailureShown = false;
    WriteRaw(vcl::LoadResString(SXmlDeclaration));
    const std::string build = PrgData()->BuildDate != 0 ? vcl::DateToStr(PrgData()->BuildDate) : vcl::DateToStr(0);
    // The root element stays open until CloseLogFile, and everything in between is indented by at
    // least one space.
    BeginElement("Log", "Datum=\"" + DiagnosysEscape(vcl::DateTimeToStr(vcl::Now())) + "\" Name=\"" +
                            DiagnosysEscape(PrgData()->GetProductTitle()) + "\" Build=\"" + DiagnosysEscape(build) +
                            "\" Computername=\"" + DiagnosysEscape(GetComputerName(true)) + "\"");
    AddDatabaseInfo();
    // A failed write of the header drops the stream, so success is judged only now.
    return FStream != nullptr;
}

void TDiagnosys::CloseLogFile() {
    TInsideLog inside;
    TDVLockGuard guard(FLock.get());
    // Without this test EndElement would open a new file just to write a closing tag.
    if (!FStream)
        return;
    EndElement("Log");
    FStream.reset();
}

// Runs under the log's lock and therefore only stores the text. After the first failure further
// ones stay silent until a file opens again.
void TDiagnosys::ReportFailure(const std::string& Message) {
    if (FFailureShown)
        return;
    FFailureShown = true;
    std::lock_guard lock(FMessageMutex);
    FPendingMessage = Message;
}

// The message box runs on the user-interface thread, outside the lock.
void TDiagnosys::ShowPendingMessage() {
    // A message box here would hold the log's lock while it waits for the user. The message stays
    // stored, and the outermost call shows it after leaving the lock.
    if (insideLog > 0)
        return;
    std::string message;
    {
        std::lock_guard lock(FMessageMutex);
        if (FPendingMessage.empty())
            return;
        // Another thread leaves the message stored and queues a call to the main thread, which
        // then comes through here itself. The queued call asks DGS for the object instead of
        // keeping a pointer to this one.
        if (win::GetCurrentThreadId() != win::MainThreadId()) {
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [] { DGS()->ShowPendingMessage(); }, Qt::QueuedConnection);
            return;
        }
        // Taking the text out under the mutex means that only one caller shows it, and the box
        // runs with the mutex released.
        message.swap(FPendingMessage);
    }
    RuntimeMessageBox(message, "", MB_ICONERROR);
}

void TDiagnosys::WriteRaw(const std::string& Line) {
    const std::string bytes = Line + "\r\n";
    try {
        // Callers must hold the log's lock and have made sure that FStream is set.
        FStream->WriteBuffer(bytes.data(), int32_t(bytes.size()));
    } catch (const vcl::Exception&) {
        // A full disk or a lost device: the file goes, the caller's work goes on.
        FStream.reset();
        // The name is still needed for the message and is cleared only afterwards. With FStream
        // empty, the next write tries to open a new file.
        ReportFailure(vcl::Format(vcl::LoadResString(SCannotCreate), {FLogFileName}));
        FLogFileName.clear();
        return;
    }
    if (LogGXDB)
        std::fprintf(stderr, "%s\n", win::AnsiToUtf8(Line).c_str());
}

void TDiagnosys::WriteLine(const std::string& Line) {
    {
        TInsideLog inside;
        TDVLockGuard guard(FLock.get());
        // Opens the file on demand, so a write needs no earlier OpenLogFile and does not depend on
        // Active.
        if (OpenLocked() && FStream)
            WriteRaw(Line);
    }
    ShowPendingMessage();
}

void TDiagnosys::WriteIndented(const std::string& Text) {
    {
        // The depth is read under the lock: the file's opening sets it.
        TInsideLog inside;
        TDVLockGuard guard(FLock.get());
        if (OpenLocked() && FStream) {
            // One space for each level, applied to each line of the text: at depth 2 a text of two
            // lines gets two spaces before both.
            const std::string indent(size_t(std::max(0, FDepth.load())), ' ');
            WriteRaw(indent + replaceAll(Text, "\r\n", "\r\n" + indent));
        }
    }
    ShowPendingMessage();
}

// ---- Elements ------------------------------------------------------------------------

std::string TDiagnosys::Element(const std::string& Name, const std::string& Attributes,
                                const std::string& Text) const {
    // Attributes and Text go in unchanged, so callers must have escaped the values in them. This
    // lets Text hold finished inner elements.
    std::string line = "<" + Name;
    if (!Attributes.empty())
        line += " " + Attributes;
    line += " Zeit=\"" + vcl::FormatDateTime("hh:nn:ss zzz", vcl::Now()) + "\"";
    if (Text.empty())
        return line + " />";
    line += ">";
    // A text of one line stays between its tags on the same line; a longer one starts on a new
    // line and is set one space deeper.
    if (Text.find("\r\n") == std::string::npos)
        return line + Text + "</" + Name + ">";
    return line + "\r\n " + replaceAll(Text, "\r\n", "\r\n ") + "\r\n</" + Name + ">";
}

void TDiagnosys::Add(const std::string& Name, const std::string& Attributes, const std::string& Text) {
    // Only Text is escaped here; values within Attributes are the caller's task.
    WriteIndented(Element(Name, Attributes, DiagnosysEscape(Text)));
}

void TDiagnosys::AddText(const std::string& Name, const std::string& Attributes, const std::string& Text) {
    // Outside texts (SQL, values, reports) are escaped as Add escapes: no text can add
    // elements of its own or make the file unreadable.
    WriteIndented(Element(Name, Attributes, DiagnosysEscape(Text)));
}

void TDiagnosys::DebugAdd(const std::string& Name, const std::string& Attributes, const std::string& Text) {
    // The Debug methods write only while Active is set, whereas Add itself writes in any case.
    if (Active)
        Add(Name, Attributes, Text);
}

void TDiagnosys::BeginElement(const std::string& Name, const std::string& Attributes) {
    std::string line = "<" + Name;
    if (!Attributes.empty())
        line += " " + Attributes;
    line += " Zeit=\"" + vcl::FormatDateTime("hh:nn:ss zzz", vcl::Now()) + "\">";
    WriteIndented(line);
    // Raised after the write, so that the opening tag stands at its parent's depth and only the
    // content moves in. The write may also open the file, which sets the depth anew.
    ++FDepth;
}

void TDiagnosys::EndElement(const std::string& Name) {
    int32_t depth = FDepth.load();
    // Lowered before the write, so the closing tag lines up with its opening one. The exchange is
    // retried with the current value if another thread changed the depth, and an unmatched end
    // leaves it at 0.
    while (depth > 0 && !FDepth.compare_exchange_weak(depth, depth - 1)) {
    }
    WriteIndented("</" + Name + ">");
}

void TDiagnosys::DebugBegin(const std::string& Name, const std::string& Attributes) {
    if (Active)
        BeginElement(Name, Attributes);
}

void TDiagnosys::DebugEnd(const std::string& Name) {
    // Active should keep its value between DebugBegin and DebugEnd; otherwise tags and depth no
    // longer pair up.
    if (Active)
        EndElement(Name);
}

void TDiagnosys::AddDatabaseInfo() {
    // Before the suite objects exist the values are empty.
    const std::string server = VZBLConnection ? VZBLConnection->GetMandatorValue(0) : std::string();
    const std::string file = VZBLConnection ? VZBLConnection->GetMandatorValue(1) : std::string();
    const std::string serverFolder = ProgramSettings ? ProgramSettings->PfadzurServerDB : std::string();
    const std::string dataIniFolder =
        VZBLConnection ? ExtractFilePath(VZBLConnection->DataIniFile(), ':', '/') : std::string();
    // Values are escaped here, one by one, because the finished inner elements must reach the
    // outer one unescaped.
    auto inner = [this](const std::string& name, const std::string& value) {
        return Element(name, "", DiagnosysEscape(value));
    };
    const std::string text = inner("DB-Server", server) + "\r\n" + inner("DB-Name", file) + "\r\n" +
                             inner("PfadZurServerDB", serverFolder) + "\r\n" + inner("UsedDataIniPfad", dataIniFolder);
    // Goes past Add, which would turn the inner tags into plain text.
    WriteIndented(Element("Databaseinfo", "", text));
}

void TDiagnosys::AddExceptionBlock(std::exception& E, const std::string& Name, const std::string& InnerText,
                                   const std::string& Attributes) {
    BeginElement(Name, Attributes);
    std::string message = E.what();
    if (auto* own = dynamic_cast<vcl::Exception*>(&E)) {
        // The code goes into the message once, however often the exception is logged.
        const std::string suffix = codeSuffix(E);
        // SetMessage changes the exception itself, so a handler further up sees the code too. The
        // comparison with the message's end keeps a second logging from adding it again.
        if (!suffix.empty() && !EndsText(suffix, own->Message(), true))
            own->SetMessage(own->Message() + suffix);
        message = own->Message();
    }
    Add("Classname", "", classNameOf(E));
    Add("Message", "", message);
    // InnerText must be finished XML, as it is written without escaping.
    if (!InnerText.empty())
        WriteIndented(InnerText);
    EndElement(Name);
    // The stack follows the closed block as an element of its own, so a failure while collecting
    // it cannot leave the block open.
    try {
        if (jcl::TJclStackInfoListPtr stack = jcl::JclLastExceptStackList()) {
            vcl::TStringList lines;
            stack->AddToStrings(&lines, false, true, true, false);
            std::string text;
            for (int32_t i = 0; i < lines.Count(); ++i)
                text += (i ? "\r\n" : "") + lines[i];
            AddText("Stackdump", "", text);
        }
    } catch (...) {
        // The report goes on without its stack.
    }
}

void TDiagnosys::AddException(std::exception& E, const std::string& Remark) {
    // The remark is escaped before it becomes an element; an empty one still gives an empty
    // element.
    AddExceptionBlock(E, "Exception", Element("Bemerkung", "", DiagnosysEscape(Remark)), "");
}

void TDiagnosys::AddParams(const vcl::TParams* Params) {
    if (!Params)
        return;
    for (int32_t i = 0; i < Params->Count(); ++i) {
        const vcl::TParam* param = (*Params)[i];
        // Blob parameters are left out entirely, name included.
        if (param->DataType() == vcl::ftBlob)
            continue;
        // NULL is tested before the name, so an unset secret shows as (NULL). For a set one the
        // mask is chosen without reading the value.
        const std::string value = param->IsNull()              ? std::string("(NULL)")
                                  : IsSecretName(param->Name()) ? std::string("***")
                                                                : param->AsString();
        AddText("Param", "Name=\"" + DiagnosysEscape(param->Name()) + "\"", value);
    }
}

TDiagnosys* DGS() {
    // Two threads calling for the first time at once get the same object. The pointer is not
    // counted and is valid until DGSFinalization.
    std::lock_guard lock(dgsMutex);
    if (!dgs)
        dgs = new TDiagnosys;
    return dgs;
}

void DGSFinalization() {
    std::lock_guard lock(dgsMutex);
    // A direct delete is right here, since FNoRefCount keeps Release from freeing the object. The
    // destructor runs with dgsMutex held and must not call DGS, because this mutex is not
    // re-entrant.
    delete dgs;
    dgs = nullptr;
}
