// The settings store of the suite's long values: table SETUPBIN, the bytes of one text or
// string list (as comma text) per key and per user short name ("SYS" for the system-wide
// settings). Unlike the short store it caches only the keys looked up, one entry with its
// row number each, drops the whole cache once it is a minute old, and draws the row number
// of a new row from a generator before the insert.
#pragma once

#include "controls/kxDialogs.h"
#include "database/DVDBGenerator.h"
#include "database/DVSoft.h"
#include "database/DVThread.h"
#include "platform/vcl/IniFiles.h"

#include <cstdint>
#include <memory>
#include <string>

class TSetupBinData : public vcl::TObject {
public:
    TDVBytes Bytes;
    int64_t LFDNR = 0;
};

class TSetupBin : public vcl::TObject {
public:
    // Without a generator the data module's GEN_LFDNR draws the row numbers; a store with
    // neither raises EArgumentException.
    explicit TSetupBin(TDVDBProvider* Provider, vcl::IPtr<IDVDBGenerator> Generator = {});
    ~TSetupBin() override;
    TSetupBin(const TSetupBin&) = delete;
    TSetupBin& operator=(const TSetupBin&) = delete;

    // While set, the age rule does not clear the cache.
    bool Frozen = false;

    const std::string& User() const { return FUser; }
    // Binds the statements to the user and clears the cache.
    void SetUser(const std::string& Value);
    void PrepareStatements();
    // Frees every entry; the minute starts again.
    void ClearCache();
    void Clear() { ClearCache(); }
    // Clears the cache when it is a minute old and not frozen.
    void CheckCache();
    // The key's row number, 0 when it is missing (a missing key is not cached: every lookup
    // asks the database). A must-exist miss writes the defaults and, still missing, tells
    // the user.
    int64_t FindKey(const std::string& Key, bool MustExist);
    // Writes one value: row number 0 inserts, another updates that row. False when the user
    // cancelled a lock question: nothing was written.
    bool StoreValue(const std::string& Key, const TDVBytes& Bytes, int64_t Lfdnr);
    virtual void SetDefaults() {}

    std::string ReadString(const std::string& Key);
    std::string ReadStringDef(const std::string& Key, const std::string& Default);
    // The list's comma text := the stored text (must exist / missing gives an empty list).
    void ReadStrings(const std::string& Key, vcl::TStrings* Strings);
    void ReadStringsDef(const std::string& Key, vcl::TStrings* Strings);
    // Stores the text when it differs from the stored one, byte for byte.
    void WriteString(const std::string& Key, const std::string& Text);
    void WriteStrings(const std::string& Key, const vcl::TStrings* Strings);
    // Stores the text only when the key is missing; a stored value is never overwritten,
    // not even one that another program wrote since the lookup.
    void WriteStringDefault(const std::string& Key, const std::string& Text);
    void LoadSaveStrings(bool Load, const std::string& Key, vcl::TStrings* Strings);

    // The cached keys, each with its TSetupBinData, for a look from outside.
    const vcl::THashedStringList& Cache() const { return *FCache; }

private:
    enum class TWriteMode { Value, Default };
    bool Store(const std::string& Key, const TDVBytes& Bytes, int64_t Lfdnr, TWriteMode Mode);
    // The stored text copied under the lock, or Default for a missing key.
    std::string Read(const std::string& Key, const std::string& Default, bool MustExist);
    // The key from the cache or the database (entered into the cache); 0 when missing.
    int64_t Lookup(const std::string& Key);
    TSetupBinData* Entry(const std::string& Key) const;
    void SetEntry(const std::string& Key, int64_t Lfdnr, const TDVBytes& Bytes);
    void DropEntry(const std::string& Key);

    ICriticalSectionPtr FLock;
    std::unique_ptr<vcl::THashedStringList> FCache;
    TDVDBProvider* FProvider;
    std::unique_ptr<TDVDBQuery> FInsert;
    std::unique_ptr<TDVDBQuery> FSelect;
    std::unique_ptr<TDVDBQuery> FUpdate;
    TSetupBinData* FCurrent = nullptr;
    vcl::IPtr<IDVDBGenerator> FGenerator;
    vcl::TParam* FSelectKey = nullptr;
    vcl::TParam* FInsertLfdnr = nullptr;
    vcl::TParam* FInsertKey = nullptr;
    vcl::TParam* FInsertBin = nullptr;
    vcl::TParam* FUpdateBin = nullptr;
    vcl::TParam* FUpdateLfdnr = nullptr;
    std::string FUser = "SYS";
    vcl::TDateTime FLastClear = 0;
    vcl::TDateTime FRefreshInterval;
    TkxMsgBoxGuard FMissingBox;
};
