/*
 * Finds out at program start where the settings and databases lie, and keeps the list of mandators
 * with their database addresses. The program settings come first: registry and shell folders give
 * two ini folders, and the ini in each is read, the shared one laid over the program's. The
 * connection then uses those settings to find Data.ini, or asks for it, and turns its sections
 * into the sorted mandator list. Later queries look up the settings' current mandator in that
 * list. The connection also works without settings, but then it has no current mandator.
 */
#include "database/kxVZBLConnection.h"

#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxIniFiles.h"
#include "Runtime/kxRegistry.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxSysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/win/File.h"
#include "platform/win/Registry.h"

#include <cstdlib>
#include <mutex>

TBLProgramSettings* ProgramSettings = nullptr;
TVZBLConnection* VZBLConnection = nullptr;

namespace {

// A folder of that name does not count as a file.
bool fileExists(const std::string& FileName) {
    const win::DWORD attributes = win::GetFileAttributesA(FileName.c_str());
    return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A fixed file name in a folder, found ignoring case when the exact name is missing.
std::string fixedFile(const std::string& Folder, const std::string& Name) {
    // The two parts are joined as they stand, so Folder must already end in a separator.
    return win::FindFileIgnoringCase(Folder + Name);
}

// An empty folder stays empty: a missing registry value must not turn into "/", the root of the
// disk.
std::string withDelimiter(std::string Folder) {
    if (!Folder.empty() && Folder.back() != '/' && Folder.back() != '\\')
        Folder += '/';
    return Folder;
}

std::mutex programFolderMutex;
std::string programFolderOverride;

// Guards the asker while it is set or copied; the call itself runs outside the lock.
std::mutex askerMutex;
TDataIniAsker dataIniAsker;

} // namespace

// ---- Installation settings ----------------------------------------------------------------

std::string InstallationSettingsFile() {
    const char* file = std::getenv("KX_SETTINGS_FILE");
    // A variable that is set but empty counts as not set.
    return file && *file ? std::string(file) : std::string("/etc/velanti/settings.ini");
}

std::string InstallationSetting(const std::string& Section, const std::string& Key) {
    const std::string file = InstallationSettingsFile();
    if (!fileExists(file))
        return {};
    return IniReadString(file, Section, Key, "", false, 0);
}

std::string DefaultAdminPassword() {
    return InstallationSetting("Database", "DefaultAdminPassword");
}

// ---- Settings -----------------------------------------------------------------------------

std::string GetKuerzel(const TUserInfo& Info) {
    return Info.Kuerzel;
}

// The override wins and is given a trailing separator if it lacks one. The lock is released before
// ApplicationPath is called.
std::string RunningProgramFolder() {
    {
        std::lock_guard lock(programFolderMutex);
        if (!programFolderOverride.empty())
            return withDelimiter(programFolderOverride);
    }
    return ApplicationPath();
}

// An empty Folder takes the override away again.
void SetRunningProgramFolder(const std::string& Folder) {
    std::lock_guard lock(programFolderMutex);
    programFolderOverride = Folder;
}

TCustomProgramSettings::TCustomProgramSettings(vcl::TComponent* AOwner, const TkxVersion& Version)
    : vcl::TComponent(AOwner), SuiteVersion(Version) {
    // The version picks both names: anything from TkxVersion(5) up uses Velanti.ini. Major 4 and
    // minor 2 give Brevalunde.ini and a registry key ending in "\4.2".
    IniFileName = CompareVersion(Version, TkxVersion(5)) >= 0 ? "Velanti.ini" : "Brevalunde.ini";
    RegKey = vcl::Format("SOFTWARE\\Velanti\\Brevalunde\\%0:d.%1:d", {int(Version.Major), int(Version.Minor)});
}

// Must run before Load, which builds its file names from both folders. A registry folder that
// exists is taken without looking for the ini in it; the fallback folder is kept without further
// search only if the ini is there.
void TCustomProgramSettings::LocateFolders() {
    IniFolder = withDelimiter(RegReadString(win::HKEY_LOCAL_MACHINE, RegKey, "IniPfad", ""));
    if (!DirExists(IniFolder)) {
        IniFolder = GetShellPath(8) + "Velanti-Data/";
        if (!fileExists(fixedFile(IniFolder, IniFileName))) {
            // Common Documents that cannot be made keeps the personal folder.
            const std::string common = GetShellPath(25) + "Velanti-Data/";
            // An empty shell path would leave the relative "Velanti-Data/", so it is ruled out
            // before a folder is made.
            if (GetShellPath(25).size() > 0 && DoForceDir(common))
                IniFolder = common;
        }
    }
    ProgramFolder = RunningProgramFolder();
    // Without an ini beside the program the registry decides, and ProgramFolder may end up empty.
    // LocateDataIni skips an empty folder.
    if (!fileExists(fixedFile(ProgramFolder, IniFileName)))
        ProgramFolder = withDelimiter(RegReadString(win::HKEY_LOCAL_MACHINE, RegKey, "Pfad", ""));
}

void TProgramSettings::Load() {
    // Every value goes back to its default first, because ReadIniFile changes only what a file
    // supplies and a second Load would otherwise keep old values.
    FirstStart = false;
    PfadzurServerDB.clear();
    Mandator.clear();
    PacketRecords = 20;
    LastUser.clear();
    DataBaseType = dbtFirebird;
    ProviderTag = 0;
    ReadIniFile(fixedFile(ProgramFolder, IniFileName), 0);
    ReadIniFile(fixedFile(IniFolder, IniFileName), 1);
    // Tested after both passes, so the command line beats an ini that says "Nein".
    if (ParamExists("/FirstStart"))
        FirstStart = true;
}

namespace {

// The configuration names by the hash of their upper-case texts.
template <size_t N> int32_t byHash(const std::string& Text, const std::array<std::pair<const char*, int32_t>, N>& Names) {
    // Both sides are upper-cased, so "postgresql" matches "PostgreSQL". A text that matches no
    // name gives 0; "DBExpress" is not in the provider table and so gives ProviderTag 0, the same
    // as the default in Load.
    const uint32_t hash = HashOf(UpperCase(Text));
    for (const auto& [name, value] : Names)
        if (HashOf(UpperCase(name)) == hash)
            return value;
    return 0;
}

} // namespace

// Pass 0 is the program folder's ini, pass 1 the shared one. A missing file, or one without a
// section for this computer, leaves the values of the earlier pass alone.
void TProgramSettings::ReadIniFile(const std::string& FileName, int32_t Pass) {
    if (!fileExists(FileName))
        return;
    TkxIniFile ini(FileName);
    ini.SetErrorMode(2);
    SectionFound = true;
    const std::string computer = GetComputerName(true);
    std::string programDir = RunningProgramFolder();
    // The section name carries the folder without its trailing separator: computer PC1 running in
    // /opt/app/ looks for "PC1:/opt/app" first, then for "PC1". A lone "/" is kept.
    if (programDir.size() > 1)
        programDir.pop_back();
    Section = computer + ":" + programDir;
    if (!ini.SectionExists(Section)) {
        Section = computer;
        if (!ini.SectionExists(Section))
            SectionFound = false;
    }
    // Section and ProductSection are members and keep the names from the last file that existed;
    // SetServerDBPath later writes under Section.
    ProductSection = Section + ProductSectionSuffix();
    // This also skips the [DB] section below, although its name does not depend on the computer.
    if (!SectionFound)
        return;
    const TkxIniNames sections{ProductSection, Section};

    if (ini.ValueExists(Section, "ErsterStart"))
        FirstStart = UpperCase(ini.ReadString(sections, "ErsterStart", "Nein")) == "JA";
    // Only the shared ini is written. FirstStart itself stays true, so the rest of this run still
    // sees a first start.
    if (Pass == 1 && FirstStart) {
        // A read-only shared ini must not stop the start: the failure is shown, the start goes on.
        ini.SetErrorMode(1);
        // With a product suffix and a version from 5 up the mark moves to the product's own
        // section; otherwise it is overwritten in place.
        if (ProductSectionSuffix().size() > 0 && CompareVersion(SuiteVersion, TkxVersion(5)) >= 0) {
            ini.DeleteKey(Section, "ErsterStart");
            ini.WriteString(ProductSection, "ErsterStart", "Nein");
        } else {
            ini.WriteString(Section, "ErsterStart", "Nein");
        }
        ini.SetErrorMode(2);
    }
    // Here the program's ini has priority: the shared ini is asked only when pass 0 left the path
    // empty. For the values below, the later file wins.
    if (Pass == 0 || PfadzurServerDB.empty()) {
        PfadzurServerDB = ini.ReadString(sections, "PfadzurServerDB", "");
        PfadzurServerDB = AddDirSeparatorEx(PfadzurServerDB);
    }
    // The current value serves as the default, so a key missing in pass 1 keeps what pass 0 read.
    PacketRecords = ini.ReadInteger(sections, "PacketRecords", PacketRecords);
    Mandator = ini.ReadString(sections, TkxIniNames{"Mandator", "Mandant"}, Mandator);
    // "md-Nord" becomes "Nord", the form in which LoadDataIni stores the names. It must happen
    // before LastUser is read, whose key is built from the bare name: "LastUser:MD-Nord".
    if (UpperCase(Mandator.substr(0, 3)) == "MD-")
        Mandator.erase(0, 3);
    LastUser = ini.ReadString(sections, TkxIniNames{"LastUser:MD-" + Mandator, "LastUser"}, LastUser);

    static const std::array<std::pair<const char*, int32_t>, 3> databaseTypes{
        {{"MySQL", dbtMySQL}, {"Interbase", dbtInterbase}, {"PostgreSQL", dbtPostgreSQL}}};
    // DataBaseType beats the UseInterbase switch; with neither key the type of the earlier pass
    // stays.
    if (ini.ValueExists("DB", "DataBaseType"))
        DataBaseType = TDBaseType(byHash(ini.ReadString("DB", "DataBaseType", "Firebird"), databaseTypes));
    else if (ini.ValueExists("DB", "UseInterbase"))
        DataBaseType = ini.ReadBool("DB", "UseInterbase", false) ? dbtInterbase : dbtFirebird;

    static const std::array<std::pair<const char*, int32_t>, 2> providers{{{"UniDAC", 2}, {"IBObjects", 1}}};
    if (ini.ValueExists("DB", "ProviderTag"))
        ProviderTag = byHash(ini.ReadString("DB", "ProviderTag", "DBExpress"), providers);
    else if (ini.ValueExists("DB", "UseIBObjects") && ini.ReadBool("DB", "UseIBObjects", false))
        ProviderTag = 1;
    else if (ini.ValueExists("DB", "UseUniDAC") && ini.ReadBool("DB", "UseUniDAC", false))
        ProviderTag = 2;
}

TUserInfo TProgramSettings::GetUserInfo() const {
    TUserInfo info;
    info.Kuerzel = LastUser;
    return info;
}

// Changes the path in memory and in the shared ini; the program's ini is only read. An unchanged
// path returns at once and touches no file.
void TProgramSettings::SetServerDBPath(const std::string& Folder) {
    if (Folder == PfadzurServerDB)
        return;
    PfadzurServerDB = Folder;
    const std::string programIni = fixedFile(ProgramFolder, IniFileName);
    std::string programValue;
    if (fileExists(programIni)) {
        TkxIniFile ini(programIni);
        ini.SetErrorMode(0);
        programValue = ini.ReadString(Section, "PfadzurServerDB", "");
    }
    TkxIniFile ini(fixedFile(IniFolder, IniFileName));
    ini.SetErrorMode(1);
    // The shared ini holds the path only where it differs, ignoring case, from the program's ini;
    // an equal value is removed as redundant. With no program ini, programValue is empty and a
    // non-empty Folder is written.
    if (!AnsiSameText(programValue, Folder))
        ini.WriteString(Section, "PfadzurServerDB", Folder);
    else
        ini.DeleteKey(Section, "PfadzurServerDB");
}

TBLProgramSettings::TBLProgramSettings(vcl::TComponent* AOwner, const TkxVersion& Version)
    : TProgramSettings(AOwner, Version == TkxVersion("0.0") ? GetCurrentVersion(1) : Version) {
    LocateFolders();
    Load();
}

TBLProgramSettings::~TBLProgramSettings() {
    // The global is cleared only if it still points here, so that freeing a second object does not
    // drop the one in use.
    if (ProgramSettings == this)
        ProgramSettings = nullptr;
}

TkxVersion GetCurrentVersion(int32_t Product) {
    const char* key = Product == 0 ? "SOFTWARE\\Velanti\\Zentavo" : Product == 1 ? "SOFTWARE\\Velanti\\Brevalunde" : nullptr;
    if (!key)
        return {};
    return StrToVersion(RegReadString(win::HKEY_LOCAL_MACHINE, key, "Letzte Version", ""));
}

// ---- Mandators ---------------------------------------------------------------------------

std::string TMandatorItem::GetByIndex(int32_t Index) const {
    // The order of the six values is name, server, file, admin password, archive server, archive
    // file. An index outside 0 to 5 gives an empty text.
    return Index >= 0 && Index < 6 ? FValues[size_t(Index)] : std::string();
}

// An empty password takes the installation's default and an empty archive server the normal
// server. The latter reads FValues[1], so index 1 must be set before index 4. The archive file has
// no such fallback.
void TMandatorItem::SetByIndex(int32_t Index, const std::string& Value) {
    if (Index < 0 || Index >= 6)
        return;
    std::string value = Value;
    if (Index == 3 && value.empty())
        value = DefaultAdminPassword();
    else if (Index == 4 && value.empty())
        value = FValues[1];
    FValues[size_t(Index)] = std::move(value);
}

// At least one bucket, since Bucket divides by their number.
TMandatorHash::TMandatorHash(int32_t Size) : FBuckets(size_t(Size > 0 ? Size : 1)) {}

uint32_t TMandatorHash::Bucket(const std::string& Name) const {
    return HashOf(Name, false) % uint32_t(FBuckets.size());
}

void TMandatorHash::Add(const std::string& Name, int32_t Index) {
    auto item = std::make_unique<THashMandatorItem>();
    item->Name = Name;
    item->Index = Index;
    auto& head = FBuckets[Bucket(Name)];
    // New entries go to the front of the chain, so of two equal names ValueOf returns the one
    // added last.
    item->Next = std::move(head);
    head = std::move(item);
}

void TMandatorHash::Clear() {
    for (auto& head : FBuckets)
        while (head)
            head = std::move(head->Next); // unlinks one at a time: no deep recursion
}

int32_t TMandatorHash::ValueOf(const std::string& Name) const {
    for (const THashMandatorItem* item = FBuckets[Bucket(Name)].get(); item; item = item->Next.get())
        if (item->Name == Name)
            return item->Index;
    return -1;
}

TMandatorList::TMandatorList() : vcl::TCollection(vcl::CollectionItemClass<TMandatorItem>()) {}

TMandatorItem* TMandatorList::Add(const std::string& Name, const std::string& DBServer, const std::string& DBFile,
                                  const std::string& DBAdminPassword, const std::string& DBArchiveServer,
                                  const std::string& DBArchiveFile) {
    return AddValues({Name, DBServer, DBFile, DBAdminPassword, DBArchiveServer, DBArchiveFile});
}

// Adding at the end breaks the order, so lookups use the hash until the next Sort. A hash that is
// already valid is extended rather than rebuilt.
TMandatorItem* TMandatorList::AddValues(const TMandatorValues& Values) {
    auto* item = static_cast<TMandatorItem*>(vcl::TCollection::Add());
    // The ascending order matters: SetByIndex(4) may copy the server set at 1.
    for (int32_t i = 0; i < 6; ++i)
        item->SetByIndex(i, Values[size_t(i)]);
    if (FHashValid)
        FHash->Add(item->Mandator(), Count() - 1);
    FSorted = false;
    return item;
}

void TMandatorList::Clear() {
    vcl::TCollection::Clear();
    if (FHashValid)
        FHash->Clear();
    // An empty list counts as sorted, and an emptied hash stays valid.
    FSorted = true;
}

// Binary search on a sorted list, the hash otherwise. The hash is built on the first lookup that
// needs it, which is why this method is not const.
int32_t TMandatorList::IndexOf(const std::string& Name) {
    return FSorted ? SortedIndexOf(Name) : HashIndexOf(Name);
}

TMandatorItem* TMandatorList::Find(const std::string& Name) {
    const int32_t index = IndexOf(Name);
    return index >= 0 ? Item(index) : nullptr;
}

// The same comparison as Sort, so that the search finds what Sort ordered.
int32_t TMandatorList::SortedIndexOf(const std::string& Name) const {
    // With A to E and "D" sought, the middle is 2 ("C", too small), low becomes 3 and the next
    // middle, 3, matches. An empty list starts with high at -1 and skips the loop.
    int32_t low = 0, high = Count() - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        const int32_t c = CompareText(Item(middle)->Mandator(), Name);
        if (c < 0)
            low = middle + 1;
        else if (c == 0)
            return middle;
        else
            high = middle - 1;
    }
    return -1;
}

int32_t TMandatorList::HashIndexOf(const std::string& Name) {
    if (!FHashValid)
        UpdateHash();
    return FHash->ValueOf(Name);
}

void TMandatorList::UpdateHash() {
    if (FHash)
        FHash->Clear();
    else
        FHash = std::make_unique<TMandatorHash>(256);
    for (int32_t i = 0; i < Count(); ++i)
        FHash->Add(Item(i)->Mandator(), i);
    FHashValid = true;
}

void TMandatorList::Exchange(int32_t I, int32_t J) {
    // Only the values change places; the item objects stay. A TMandatorItem pointer held across
    // Sort may therefore show another mandator afterwards.
    std::swap(Item(I)->FValues, Item(J)->FValues);
}

void TMandatorList::Sort() {
    // QuickSort reads a pivot before it checks its bounds, so an empty list must not reach it.
    if (Count() > 0)
        QuickSort(0, Count() - 1);
    FSorted = true;
    // The hash stores positions, which the sort has changed.
    FHashValid = false;
}

void TMandatorList::QuickSort(int32_t L, int32_t R) {
    do {
        int32_t i = L, j = R;
        // A copy, because Exchange may move the pivot's item during the pass. For C, A, B the
        // pivot is A: the first pass gives A, C, B, then the loop goes on with positions 1 and 2
        // and gives A, B, C.
        const std::string pivot = Item((L + R) / 2)->Mandator();
        do {
            while (CompareText(Item(i)->Mandator(), pivot) < 0)
                ++i;
            while (CompareText(Item(j)->Mandator(), pivot) > 0)
                --j;
            // When i equals j nothing is exchanged, but both still move on; otherwise the loop
            // would not end.
            if (i <= j) {
                if (i != j)
                    Exchange(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        // The left part is sorted by recursion, the right part by repeating the outer loop with a
        // new L.
        if (L < j)
            QuickSort(L, j);
        L = i;
    } while (L < R);
}

// ---- Connection --------------------------------------------------------------------------

void SetDataIniAsker(TDataIniAsker Asker) {
    std::lock_guard lock(askerMutex);
    dataIniAsker = std::move(Asker);
}

// Does not return: the exception ends the start even when there is no Application object.
void DoTerminateApplication() {
    if (vcl::Application) {
        vcl::Application->Terminate();
        vcl::Application->ProcessMessages();
    }
    throw EStartupCancelled("Programmstart abgebrochen");
}

TVZBLConnection::TVZBLConnection(vcl::TComponent* AOwner, TProgramSettings* Settings)
    : vcl::TComponent(AOwner), FSettings(Settings), FMandators(std::make_unique<TMandatorList>()) {
    // The settings may be freed before the connection; Notification then clears FSettings, and the
    // getters give empty values.
    if (FSettings)
        FSettings->FreeNotification(this);
    LocateDataIni();
}

TVZBLConnection::~TVZBLConnection() {
    if (FSettings)
        FSettings->RemoveFreeNotification(this);
    if (VZBLConnection == this)
        VZBLConnection = nullptr;
}

void TVZBLConnection::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
    vcl::TComponent::Notification(AComponent, Operation);
    if (Operation == vcl::opRemove && AComponent == FSettings)
        FSettings = nullptr;
}

std::string TVZBLConnection::GetMandator() const {
    return FSettings ? FSettings->Mandator : std::string();
}

// Looked up anew on each call, so a change of the settings' Mandator takes effect at once.
TMandatorItem* TVZBLConnection::FindMandator() const {
    if (!FSettings || !FMandators)
        return nullptr;
    return FMandators->Find(FSettings->Mandator);
}

std::string TVZBLConnection::GetServerAndFile() const {
    const TMandatorItem* item = FindMandator();
    if (!item)
        return {};
    std::string server = item->DBServer();
    // Server "SRV1" and file "/db/a.fdb" give "SRV1:/db/a.fdb". A colon already there is not
    // doubled, and without a server the file name stands alone.
    if (!server.empty() && server.back() != ':')
        server += ':';
    return server + item->DBFile();
}

std::string TVZBLConnection::GetMandatorValue(int32_t Index) const {
    if (Index == 2)
        return GetServerAndFile();
    // 0 and 1 are the server and the file, 3 to 5 the item's own indexes.
    const TMandatorItem* item = FindMandator();
    if (!item || Index < 0 || Index > 5)
        return {};
    // The shift skips the name at index 0: 0 reads item value 1, the server, and 1 reads value 2,
    // the file.
    return item->GetByIndex(Index <= 1 ? Index + 1 : Index);
}

TFileExistsResult TVZBLConnection::AskForDataIni() {
    TDataIniAsker asker;
    {
        std::lock_guard lock(askerMutex);
        // The asker is copied under the lock and called after it, so a long dialog blocks nobody
        // and the asker may itself call SetDataIniAsker.
        asker = dataIniAsker;
    }
    return asker ? asker(this) : TFileExistsResult{};
}

// The program folder is searched before the server folder, and the first Data.ini wins. Only when
// both lack it is the user asked; a refusal leaves through the exception of
// DoTerminateApplication, so the lines after it have an answer.
void TVZBLConnection::LocateDataIni() {
    const std::string programFolder = FSettings ? FSettings->ProgramFolder : RunningProgramFolder();
    const std::string serverFolder = FSettings ? FSettings->PfadzurServerDB : std::string();
    std::string found;
    for (const std::string& folder : {programFolder, serverFolder}) {
        if (folder.empty())
            continue;
        const std::string candidate = fixedFile(folder, "Data.ini");
        if (fileExists(candidate)) {
            found = candidate;
            break;
        }
    }
    if (found.empty()) {
        const TFileExistsResult answer = AskForDataIni();
        if (!answer.Found)
            DoTerminateApplication();
        found = answer.FileName;
        // The chosen file's own folder, so that the next start finds it.
        if (FSettings)
            FSettings->SetServerDBPath(ExtractFileDir(win::FullPathName(found), ':', '/'));
    }
    FDataIniFile = found;
    LoadDataIni();
}

void TVZBLConnection::LoadDataIni() {
    FMandators->Clear();
    TkxIniFile ini(FDataIniFile);
    vcl::TStringList sections;
    ini.ReadSections(&sections);
    // Stays all empty when there is no [Net] section; then a missing key in a mandator's section
    // gives an empty value.
    TMandatorValues defaults{};
    for (int32_t i = 0; i < sections.Count(); ++i) {
        if (!AnsiSameText(sections[i], "Net"))
            continue;
        const std::string net = sections[i];
        // The first [Net] section, in any case, supplies the defaults. Its password is decrypted
        // here once, so the mandators that inherit it must not decrypt it again.
        defaults = {"(default)",
                    ini.ReadString(net, "DBServer", ""),
                    ini.ReadString(net, "DBName", ""),
                    Decrypt(ini.ReadString(net, "DBAdminPassword", "")),
                    ini.ReadString(net, "DBServerArchiv", ""),
                    ini.ReadString(net, "DBNameArchiv", "")};
        break;
    }
    bool anyMandator = false;
    for (int32_t i = 0; i < sections.Count(); ++i) {
        const std::string& section = sections[i];
        if (UpperCase(section.substr(0, 3)) != "MD-")
            continue;
        anyMandator = true;
        // A key of the section wins, also when it is empty; a missing key takes [Net]'s value.
        auto value = [&](const char* key, const std::string& fallback) {
            return ini.ValueExists(section, key) ? ini.ReadString(section, key, "") : fallback;
        };
        const std::string password = ini.ValueExists(section, "DBAdminPassword")
                                         ? Decrypt(ini.ReadString(section, "DBAdminPassword", ""))
                                         : defaults[3];
        // "MD-Nord" is stored as "Nord". Values that are still empty here go through SetByIndex,
        // which fills in the password and the archive server.
        FMandators->Add(section.substr(3), value("DBServer", defaults[1]), value("DBName", defaults[2]), password,
                        value("DBServerArchiv", defaults[4]), value("DBNameArchiv", defaults[5]));
    }
    // Without mandator sections the list gets one entry made from [Net], named "(default)".
    if (!anyMandator)
        FMandators->AddValues(defaults);
    // Sorting once after the last Add is enough and switches the lookups to binary search.
    FMandators->Sort();
}

bool TVZBLConnection_IsLocalServer(const std::string& Server) {
    const std::string server = AnsiUpperCase(Server);
    // No server at all counts as local. The whole text is compared, ignoring case, so a server
    // with a colon or port after the name does not match.
    return server.empty() || server == "LOCALHOST" || server == AnsiUpperCase(GetComputerName(true)) ||
           server == "127.0.0.1";
}
