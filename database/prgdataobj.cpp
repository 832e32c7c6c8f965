/*
 * Holds one shared object with the program's identity, database login and display formats.
 * PrgData() makes it on first call, and its constructor reads the version resource and the
 * regional formats. SetProduktVersion later looks the product up in tables and selects the
 * matching login. ReadIniSettings and CheckDBName are separate steps that depend on the globals
 * ProgramSettings and VZBLConnection and cope with either being null.
 */
#include "database/prgdataobj.h"

#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxIniFiles.h"
#include "Runtime/kxMsgHook.h"
#include "database/DVSystem.h"
#include "database/diagnosysobj.h"
#include "database/kxVZBLConnection.h"
#include "platform/vcl/Forms.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"
#include "platform/win/Module.h"

#include <mutex>
#include <unistd.h>

namespace {

constinit const vcl::TResStringRec SVersionTooHigh{"Achtung: Versionsnummer für Webupdate zu hoch"};
constinit const vcl::TResStringRec SNoDBName{"Es wurde kein DBName in der Data.ini gefunden."};
constinit const vcl::TResStringRec SNoDataIni{
    "Es wurde keine Data.ini gefunden. Folgende Verzeichnisse wurden untersucht:\r\n%s\r\n%s"};

// Guards the creation and deletion of the object, not its fields, which are read and written
// without a lock.
std::mutex prgDataMutex;
TPrgData* prgData = nullptr;
// A mutex of its own, because the constructor takes it while PrgData() already holds prgDataMutex.
// Code holding this one must therefore not call PrgData().
std::mutex overrideMutex;
std::string versionFileOverride;

std::string numberFormat(int32_t N) {
    // The test also keeps a negative N from becoming a huge unsigned length. N = 3 gives
    // ",0.000;-,0.000".
    const std::string zeros = N > 0 ? "." + std::string(size_t(N), '0') : std::string();
    return ",0" + zeros + ";-,0" + zeros;
}

// A folder that exists or can be made, and that we may write into.
bool usableFolder(const std::string& Folder) {
    // The check has a side effect: a missing folder is created. The write test needs the native
    // path in UTF-8.
    return DVForceDirectories(Folder) && ::access(win::AnsiToUtf8(win::NativePath(Folder)).c_str(), W_OK) == 0;
}

// The BuildDate line of the program's version record ("yyyy-mm-dd"), else 0.
vcl::TDateTime buildDateOf(const std::string& FileName) {
    win::DWORD handle = 0;
    const win::DWORD size = win::GetFileVersionInfoSizeA(FileName.c_str(), &handle);
    if (size == 0)
        return 0;
    std::vector<uint8_t> data(size);
    if (!win::GetFileVersionInfoA(FileName.c_str(), handle, size, data.data()))
        return 0;
    win::LPVOID translation = nullptr;
    win::UINT length = 0;
    // A translation entry is two 16-bit words, so fewer than 4 bytes cannot hold one. Only the
    // first entry is used.
    if (!win::VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &translation, &length) || length < 4)
        return 0;
    const auto* pair = static_cast<const uint16_t*>(translation);
    // The block name is built from both words as four hex digits each: 0x0407 and 0x0000 give
    // "04070000".
    const std::string block = vcl::Format("\\StringFileInfo\\%.4x%.4x\\BuildDate", {int(pair[0]), int(pair[1])});
    win::LPVOID text = nullptr;
    if (!win::VerQueryValueA(data.data(), block.c_str(), &text, &length) || length == 0)
        return 0;
    vcl::TFormatSettings iso = vcl::TFormatSettings::German();
    // The "/" in a date format stands for DateSeparator, so this pattern accepts "2024-03-15".
    // Text that does not parse gives 0.
    iso.DateSeparator = '-';
    iso.ShortDateFormat = "yyyy/mm/dd";
    return vcl::StrToDateDef(static_cast<const char*>(text), 0, iso);
}

} // namespace

// Works only before the object is made, since the constructor reads the name once. After
// PrgDataFinalization it counts again for the next object.
void SetPrgDataVersionFile(const std::string& FileName) {
    std::lock_guard lock(overrideMutex);
    versionFileOverride = FileName;
}

TPrgData::TPrgData() : UserGroups(new TkxInt64List) {
    FNoRefCount = true; // lives until PrgDataFinalization
    std::string programFile;
    {
        std::lock_guard lock(overrideMutex);
        programFile = versionFileOverride;
    }
    if (programFile.empty())
        programFile = win::ModuleFileName(nullptr);
    ExeFolder = WithBackSlash(RunningProgramFolder());
    uint16_t major = 0, minor = 0, release = 0, build = 0;
    GetBuildInfo(programFile, major, minor, release, build);
    BuildDate = buildDateOf(programFile);
    // The setters are used instead of plain assignments because they also build the matching
    // format strings.
    SetMengeDecimals(2);
    SetPreisDecimals(2);
    SetGPreisDecimals(4);
    DefaultFormat = ",0.00;-,0.00";
    const vcl::TFormatSettings& settings = vcl::FormatSettings();
    DateFormat = settings.ShortDateFormat;
    TimeFormat = settings.LongTimeFormat;
    DateTimeFormat = DateFormat + " " + TimeFormat;
    // A build number of 254 passes and 255 brings the message. Construction goes on either way.
    if (build >= 255)
        RuntimeMessageBox(vcl::LoadResString(SVersionTooHigh), "", 0);
    DebuggerAttached = win::IsDebuggerPresent() != 0;
}

TPrgData::~TPrgData() = default;

void TPrgData::SetProduktVersion(TProduktVersion Value) {
    // An unchanged version leaves everything alone, including a login chosen since, for example
    // with SetAdminLogin. On a new object this also applies to pvIgnore, the initial value.
    if (Value == ProduktVersion)
        return;
    ProduktVersion = Value;
    // The enum value is the table index, so the table must keep the order of the enum.
    const TProduktVersionInfo& info = ProduktVersionInfos[size_t(Value)];
    ProductIndex = info.Product;
    ProductName = ProductDisplayNames[info.Product];
    VersionMajor = info.Major;
    VersionMinor = info.Minor;
    // The numbers are appended without a separator: version 3.1 adds "31" to the product's code.
    ProductCode = std::string(ProductCodes[info.Product]) + std::to_string(VersionMajor) + std::to_string(VersionMinor);
    switch (ProductIndex) {
    case 1:
    case 5:
    case 6:
        SetInvoicingLogin();
        break;
    case 2:
    case 3:
    case 4:
        SetMailLogin();
        break;
    // Other products keep whatever login is set.
    default:
        break;
    }
}

void TPrgData::SetLogin(const std::string& Set, const std::string& Role) {
    // The set name is the prefix of the keys: "Mail" reads MailUser and MailPassword. The role
    // comes from the caller, not from the settings.
    DBUser = InstallationSetting("Logins", Set + "User");
    DBPassword = InstallationSetting("Logins", Set + "Password");
    DBRole = Role;
}

void TPrgData::SetInvoicingLogin() {
    SetLogin("Invoicing", "");
}

void TPrgData::SetMailLogin() {
    SetLogin("Mail", "Administrator");
}

void TPrgData::SetAdminLogin() {
    SetLogin("Admin", "Administrator");
}

std::string TPrgData::GetLogBaseFolder() const {
    const std::string common = GetShellPath(25);
    // Without the test for empty, the log folder would be created relative to the current
    // directory. The name is appended directly, so the shell path has to end with a separator.
    if (!common.empty() && usableFolder(common + "Velanti-Logs/"))
        return common + "Velanti-Logs/";
    const std::string personal = GetShellPath(8);
    if (usableFolder(personal + "Velanti-Logs/"))
        return personal + "Velanti-Logs/";
    // Last resort, returned without a check for write access.
    return personal;
}

std::string TPrgData::GetLogFolder() const {
    const std::string base = GetLogBaseFolder();
    if (ProductIndex == 0)
        return base;
    const std::string folder = base + ProductFolderNames[ProductIndex];
    // A product folder that cannot be made or written falls back to the base folder, so logging is
    // not tied to it.
    return usableFolder(folder) ? folder : base;
}

std::string TPrgData::GetVersionText() const {
    return std::to_string(VersionMajor) + "." + std::to_string(VersionMinor);
}

std::string TPrgData::GetProductTitle() const {
    return ProductName + "  " + GetVersionText();
}

void TPrgData::SetMengeDecimals(int32_t N) {
    MengeDecimals = N;
    MengeFormat = numberFormat(N);
}

void TPrgData::SetPreisDecimals(int32_t N) {
    PreisDecimals = N;
    PreisFormat = numberFormat(N);
}

void TPrgData::SetGPreisDecimals(int32_t N) {
    GPreisDecimals = N;
    GPreisFormat = numberFormat(N);
}

std::string TPrgData::FormatFor(TDVVerwendungszweck Purpose) const {
    switch (Purpose) {
    case vzVZBLMenge:
        return MengeFormat;
    case vzVZBLPreis:
        return PreisFormat;
    case vzVZBLGPreis:
        return GPreisFormat;
    case vzVZBLGewicht:
        return GewichtFormat;
    case vzDate:
        return DateFormat;
    case vzTime:
        return TimeFormat;
    case vzDateTime:
        return DateTimeFormat;
    default:
        return DefaultFormat;
    }
}

void TPrgData::ReadIniSettings() {
    // Reset first, so that a repeated call does not keep values from an earlier one.
    DBXIniProtect = false;
    UsePGSQL = false;
    if (!ProgramSettings)
        return;
    // The ini folder is read second and wins. Each value read so far is the default of the next
    // read, so a key missing there keeps the program folder's value.
    for (const std::string& folder : {ExeFolder, ProgramSettings->IniFolder}) {
        const std::string file = win::FindFileIgnoringCase(folder + ProgramSettings->IniFileName);
        if (folder.empty() || win::GetFileAttributesA(file.c_str()) == win::INVALID_FILE_ATTRIBUTES)
            continue;
        TkxIniFile ini(file);
        UsePGSQL = ini.ReadBool("DB", "UsePGSQL", UsePGSQL);
        DBXIniProtect = ini.ReadBool("DB", "DBXIniProtect", DBXIniProtect);
    }
}

bool TPrgData::CheckDBName(bool Terminate) {
    // A non-empty value is enough; whether the database can be opened is not tested here.
    if (VZBLConnection && !VZBLConnection->GetMandatorValue(1).empty())
        return true;
    if (!DGS()->Active)
        DGS()->AddDatabaseInfo();
    const std::string dataIniFolder =
        VZBLConnection ? ExtractFilePath(VZBLConnection->DataIniFile(), ':', '/') : std::string();
    // A known Data.ini folder means the file was found but names no database. Otherwise the
    // message lists the two folders.
    if (!dataIniFolder.empty())
        RuntimeMessageBox(vcl::LoadResString(SNoDBName), "", 0);
    else
        RuntimeMessageBox(
            vcl::Format(vcl::LoadResString(SNoDataIni),
                        {ProgramSettings ? ProgramSettings->PfadzurServerDB : std::string(), ExeFolder}),
            "", 0);
    if (!Terminate)
        return false;
    if (vcl::Application)
        vcl::Application->Terminate();
    // Terminate only asks the message loop to end. Abort raises EAbort, so the call does not
    // return to its caller.
    vcl::Abort();
}

TPrgData* PrgData() {
    // Held during the whole construction, so simultaneous first callers get the same object. The
    // constructor must not call PrgData() itself, as the mutex is not recursive.
    std::lock_guard lock(prgDataMutex);
    if (!prgData)
        prgData = new TPrgData;
    return prgData;
}

// Pointers obtained earlier dangle after this, and a later PrgData() would make a new object.
void PrgDataFinalization() {
    std::lock_guard lock(prgDataMutex);
    delete prgData;
    prgData = nullptr;
}
