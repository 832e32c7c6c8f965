// The suite settings (where the office suite lives, the values its ini file holds for
// this workstation) and the suite connection (Data.ini and its mandators).
#pragma once

#include "Runtime/kxTypes.h"
#include "database/DVDBTypes.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- Installation settings ----------------------------------------------------------------

// The installation's own settings file: KX_SETTINGS_FILE, else /etc/velanti/settings.ini.
std::string InstallationSettingsFile();
// A value of that file (empty when the file or the key is missing). Secrets live here;
// callers never log or show them.
std::string InstallationSetting(const std::string& Section, const std::string& Key);

// ---- Settings -----------------------------------------------------------------------------

struct TUserInfo {
    int32_t Number1 = 0;
    int32_t Number2 = 0;
    std::string Kuerzel;
    int32_t Number3 = 0;
};
std::string GetKuerzel(const TUserInfo& Info);

// The folder of the running program with trailing delimiter: the program's own folder
// unless a test set another one (empty: the program's own again).
std::string RunningProgramFolder();
void SetRunningProgramFolder(const std::string& Folder);

class TCustomProgramSettings : public vcl::TComponent {
public:
    TCustomProgramSettings(vcl::TComponent* AOwner, const TkxVersion& Version);

    TkxVersion SuiteVersion;
    std::string IniFolder;
    std::string Section;
    std::string ProductSection;
    std::string ProgramFolder;
    std::string IniFileName;
    std::string RegKey;
    bool SectionFound = true;

    virtual void LocateFolders();
    virtual void Load() = 0;

protected:
    // What the product section adds to the workstation section.
    virtual std::string ProductSectionSuffix() const { return {}; }
};

class TProgramSettings : public TCustomProgramSettings {
public:
    using TCustomProgramSettings::TCustomProgramSettings;

    TDBaseType DataBaseType = dbtFirebird;
    int32_t ProviderTag = 0;
    std::string PfadzurServerDB;
    std::string Mandator;
    int32_t PacketRecords = 20;
    bool FirstStart = false;
    std::string LastUser;

    void Load() override;
    TUserInfo GetUserInfo() const;
    void SetServerDBPath(const std::string& Folder);

protected:
    void ReadIniFile(const std::string& FileName, int32_t Pass);
};

// The mail product's settings: the one settings class this system makes. Its constructor
// locates the folders and loads the settings.
class TBLProgramSettings : public TProgramSettings {
public:
    // Version "0.0" takes the mail product's last installed version.
    TBLProgramSettings(vcl::TComponent* AOwner, const TkxVersion& Version);
    ~TBLProgramSettings() override;

protected:
    std::string ProductSectionSuffix() const override { return ".Brevalunde"; }
};

// The last installed version of a product (0 the invoicing product, 1 the mail product).
TkxVersion GetCurrentVersion(int32_t Product);

// ---- Mandators ---------------------------------------------------------------------------

// Mandator, DBServer, DBFile, DBAdminPassword, DBArchiveServer, DBArchiveFile.
using TMandatorValues = std::array<std::string, 6>;

class TMandatorItem : public vcl::TCollectionItem {
public:
    using vcl::TCollectionItem::TCollectionItem;

    // The value of Index 0..5; empty for another index.
    std::string GetByIndex(int32_t Index) const;
    // Sets a value: an empty password becomes the default administrator password, an
    // empty archive server the item's DBServer.
    void SetByIndex(int32_t Index, const std::string& Value);

    const std::string& Mandator() const { return FValues[0]; }
    const std::string& DBServer() const { return FValues[1]; }
    const std::string& DBFile() const { return FValues[2]; }
    const std::string& DBAdminPassword() const { return FValues[3]; }
    const std::string& DBArchiveServer() const { return FValues[4]; }
    const std::string& DBArchiveFile() const { return FValues[5]; }
    const TMandatorValues& Values() const { return FValues; }

private:
    friend class TMandatorList;
    TMandatorValues FValues;
};

// The administrator password of a mandator without one (an installation setting).
std::string DefaultAdminPassword();

// Buckets of mandator names, each a chain of (name, index); names compare exactly.
class TMandatorHash {
public:
    explicit TMandatorHash(int32_t Size);
    void Add(const std::string& Name, int32_t Index);
    void Clear();
    int32_t ValueOf(const std::string& Name) const;

private:
    struct THashMandatorItem {
        std::unique_ptr<THashMandatorItem> Next;
        std::string Name;
        int32_t Index;
    };
    uint32_t Bucket(const std::string& Name) const;
    std::vector<std::unique_ptr<THashMandatorItem>> FBuckets;
};

class TMandatorList : public vcl::TCollection {
public:
    TMandatorList();

    TMandatorItem* Add(const std::string& Name, const std::string& DBServer, const std::string& DBFile,
                       const std::string& DBAdminPassword, const std::string& DBArchiveServer,
                       const std::string& DBArchiveFile);
    TMandatorItem* AddValues(const TMandatorValues& Values);
    void Clear();
    int32_t IndexOf(const std::string& Name);
    TMandatorItem* Find(const std::string& Name);
    void Sort();
    // Swaps the values of two items (the items stay where they are).
    void Exchange(int32_t I, int32_t J);
    TMandatorItem* Item(int32_t Index) const { return static_cast<TMandatorItem*>(Items(Index)); }

    bool Sorted() const { return FSorted; }
    bool HashValid() const { return FHashValid; }

private:
    int32_t SortedIndexOf(const std::string& Name) const;
    int32_t HashIndexOf(const std::string& Name);
    void UpdateHash();
    void QuickSort(int32_t L, int32_t R);

    bool FSorted = false;
    bool FHashValid = false;
    std::unique_ptr<TMandatorHash> FHash;
};

// ---- Connection --------------------------------------------------------------------------

struct TFileExistsResult {
    bool Found = false;
    std::string FileName;
};

class TVZBLConnection;

// Asks the user for Data.ini (the command dialog with the location and creation
// dialogs); until the GUI installs one the answer is "not found". Tests script it.
using TDataIniAsker = std::function<TFileExistsResult(TVZBLConnection* Connection)>;
void SetDataIniAsker(TDataIniAsker Asker);

// The start was cancelled: main catches it and returns (a silent abort for the handler).
class EStartupCancelled : public vcl::EAbort {
public:
    using vcl::EAbort::EAbort;
};
// Tells the application to terminate, processes pending messages and raises
// EStartupCancelled.
[[noreturn]] void DoTerminateApplication();

class TVZBLConnection : public vcl::TComponent {
public:
    // Keeps Settings (until it is freed), then locates and loads Data.ini: may ask the
    // user and may end the start (EStartupCancelled).
    TVZBLConnection(vcl::TComponent* AOwner, TProgramSettings* Settings);
    ~TVZBLConnection() override;

    TProgramSettings* Settings() const { return FSettings; }
    TMandatorList* Mandators() const { return FMandators.get(); }
    const std::string& DataIniFile() const { return FDataIniFile; }

    std::string GetMandator() const;
    // 0 server, 1 file, 2 server:file, 3 password, 4 archive server, 5 archive file.
    std::string GetMandatorValue(int32_t Index) const;
    std::string GetServerAndFile() const;
    // The current mandator's item, or nullptr.
    TMandatorItem* FindMandator() const;

    void LoadDataIni();

protected:
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
    void LocateDataIni();
    TFileExistsResult AskForDataIni();

private:
    TProgramSettings* FSettings;
    std::unique_ptr<TMandatorList> FMandators;
    std::string FDataIniFile;
};

// True for an empty server, "localhost", this computer's name and "127.0.0.1" (any case).
bool TVZBLConnection_IsLocalServer(const std::string& Server);

// The one settings object and the one connection, set by the program's start-up (owned
// by the application object; each clears its global when it goes).
extern TBLProgramSettings* ProgramSettings;
extern TVZBLConnection* VZBLConnection;
