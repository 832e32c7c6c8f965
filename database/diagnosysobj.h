// The diagnosis log: an XML trace file (Windows-1252, CR LF) into which the framework, the
// business objects and the exception report write. Any thread may write; each line goes
// to the disk before the call returns. The log never fails its caller: a file that cannot
// be made or written is reported once (on the user-interface thread, never under the
// lock) and lines are dropped until an open succeeds.
#pragma once

#include "database/DVSoft.h"
#include "database/DVThread.h"

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace vcl {
class TParams;
}

// The log's escaping of a text for element texts and attribute values: < > " & ' as
// entities, a byte of 0x80 or more as the reference of its Windows-1252 character,
// C0 controls other than tab, CR and LF as \xNN (so that the file stays well-formed).
std::string DiagnosysEscape(std::string_view Text);

class TDiagnosys : public TDVInterfacedObject {
public:
    TDiagnosys();
    // Closes the root element and the file.
    ~TDiagnosys() override;

    bool Active = false;
    bool ListLabel = false;
    bool Shop = false;
    bool Ebay = false;
    bool SQL = false;
    bool SQLPlan = false;
    bool LogGXDB = false;
    bool Tapi = false;
    bool Once = false;
    bool CSQL = false;

    std::string LogFileName() const;
    int32_t Depth() const { return FDepth.load(); }
    int32_t ObjectCounter() const { return FObjectCounter.load(); }

    // diagnosys.ini: the program's folder, else the suite's ini folder (empty FileName).
    void ReadIniFile(const std::string& FileName = {});
    // True when a file is open (opened now or before).
    bool OpenLogFile();
    void CloseLogFile();
    void WriteLine(const std::string& Line);
    void WriteIndented(const std::string& Text);

    // One element at the current depth; Attributes is the caller's attribute text
    // (name="value" pairs whose values went through DiagnosysEscape).
    void Add(const std::string& Name, const std::string& Attributes, const std::string& Text);
    void AddText(const std::string& Name, const std::string& Attributes, const std::string& Text);
    void DebugAdd(const std::string& Name, const std::string& Attributes, const std::string& Text);
    // The line of an element holding Text (escaped), for the inner text of a block.
    std::string TextElement(const std::string& Name, const std::string& Text) const {
        return Element(Name, "", DiagnosysEscape(Text));
    }
    void BeginElement(const std::string& Name, const std::string& Attributes);
    void EndElement(const std::string& Name);
    void DebugBegin(const std::string& Name, const std::string& Attributes);
    void DebugEnd(const std::string& Name);

    // The exception block of E (being handled or held): Classname, Message, the inner text,
    // then the stack of E when the tracking kept one.
    void AddException(std::exception& E, const std::string& Remark);
    void AddExceptionBlock(std::exception& E, const std::string& Name, const std::string& InnerText,
                           const std::string& Attributes);
    // One Param element per parameter (blobs skipped); a secret-like name gives "***".
    void AddParams(const vcl::TParams* Params);
    void AddDatabaseInfo();
    int32_t NextObjectNumber();

    // The folder of the log files (the program data's log folder unless a test sets one).
    static void SetLogFolder(const std::string& Folder);

private:
    std::string Element(const std::string& Name, const std::string& Attributes, const std::string& Text) const;
    void WriteRaw(const std::string& Line);
    bool OpenLocked();
    void ReportFailure(const std::string& Message);
    void ShowPendingMessage();

    ICriticalSectionPtr FLock;
    std::unique_ptr<TThreadsafeFileStream> FStream;
    std::unique_ptr<vcl::TStringList> FSQLCommands;
    std::string FLogFileName;
    std::atomic<int32_t> FDepth{1};
    std::atomic<int32_t> FObjectCounter{0};
    bool FFailureShown = false;
    std::mutex FMessageMutex;
    std::string FPendingMessage;
};

// A parameter name that holds a secret (PASSW, KENNW, PWD, SECRET, TOKEN, any case).
bool IsSecretName(std::string_view Name);

// The one log, made on first call (thread-safe); freed last at the end of main.
TDiagnosys* DGS();
void DGSFinalization();
