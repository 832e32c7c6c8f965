// The program data: which product and version the running program is, where it runs,
// the database login it uses and how numbers and dates are shown.
#pragma once

#include "Runtime/kxClasses.h"
#include "database/DVDBTypes.h"
#include "database/DVSoft.h"
#include "database/VelantiProducts.h"
#include "platform/vcl/SysUtils.h"

#include <cstdint>
#include <memory>
#include <string>

class TDVDBProvider;

class TPrgData : public TDVInterfacedObject {
public:
    TPrgData();
    ~TPrgData() override;

    vcl::IPtr<TkxInt64List> UserGroups;
    std::string ExeFolder;
    uint8_t ProductIndex = 0;
    int32_t VersionMajor = 1;
    int32_t VersionMinor = 0;
    vcl::TDateTime BuildDate = 0;
    TDVDBProvider* DBProvider = nullptr;
    int64_t UserLfdnr = 0;
    // The selected login set: kept in memory only, never logged or shown.
    std::string DBUser;
    std::string DBPassword;
    std::string DBRole;
    int32_t MengeDecimals = 2;
    int32_t PreisDecimals = 2;
    int32_t GPreisDecimals = 4;
    std::string MengeFormat;
    std::string PreisFormat;
    std::string GPreisFormat;
    std::string DefaultFormat;
    std::string DateTimeFormat;
    std::string DateFormat;
    std::string TimeFormat;
    std::string GewichtFormat;
    bool DBXIniProtect = false;
    bool UsePGSQL = false;
    bool DebuggerAttached = false;
    TProduktVersion ProduktVersion = pvIgnore;
    std::string ProductCode;
    std::string ProductName;

    void SetProduktVersion(TProduktVersion Value);
    // The three login sets of the installation settings file.
    void SetInvoicingLogin();
    void SetMailLogin();
    void SetAdminLogin();

    std::string GetLogBaseFolder() const;
    std::string GetLogFolder() const;
    std::string GetVersionText() const;
    std::string GetProductTitle() const;

    // N decimals give ",0.<N zeros>;-,0.<N zeros>"; N below 1 gives ",0;-,0".
    void SetMengeDecimals(int32_t N);
    void SetPreisDecimals(int32_t N);
    void SetGPreisDecimals(int32_t N);
    // The display format of a display purpose.
    std::string FormatFor(TDVVerwendungszweck Purpose) const;

    void ReadIniSettings();
    // True when the current mandator names a database file; otherwise the message, and
    // with Terminate the application terminates and EAbort ends the start.
    bool CheckDBName(bool Terminate);

private:
    void SetLogin(const std::string& Set, const std::string& Role);
};

// The one program data object, made on first call (thread-safe).
TPrgData* PrgData();
// Frees it at the end of main (after DoneApplication, before the diagnosis log).
void PrgDataFinalization();

// The file whose version GetBuildInfo reads at creation (the program's own unless a test
// set another; empty: the program's own again).
void SetPrgDataVersionFile(const std::string& FileName);
