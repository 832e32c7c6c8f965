/*
 * Stores one binary value per key and user, reading a row when its key is first asked for and
 * caching it until the whole cache is cleared by age or by a change of user. FindKey returns the
 * row number, with 0 for no row, and leaves the entry in FCurrent, where Read and WriteString pick
 * up the bytes under the same lock. Store then updates by that row number or inserts under a
 * number from the generator.
 */
#include "datamodel/SetupBin.h"

#include "database/DVDBTrace.h"
#include "datamodel/SetupCommon.h"
#include "datamodel/vzbldm.h"

#include <limits>

namespace {

std::unique_ptr<vcl::THashedStringList> NewCache() {
    // The list owns its objects: deleting a line or clearing the list also frees the TSetupBinData
    // attached to it.
    auto cache = std::make_unique<vcl::THashedStringList>(true);
    cache->SetCaseSensitive(true);
    return cache;
}

// Row numbers are bound as 32-bit integers.
int32_t CheckedLfdnr(int64_t Lfdnr) {
    // A number out of range raises an error, as a plain cast could address another row: 2147483647
    // passes, 2147483648 does not.
    if (Lfdnr < std::numeric_limits<int32_t>::min() || Lfdnr > std::numeric_limits<int32_t>::max())
        throw vcl::ERangeError("SetupBin: die Zeilennummer " + std::to_string(Lfdnr) + " ist zu gro\xDF");
    return int32_t(Lfdnr);
}

// The data module's row numbers.
vcl::IPtr<IDVDBGenerator> DefaultGenerator() {
    // Without a data module the result is null, which the constructor turns into an exception.
    return dmVZBL ? dmVZBL->GEN_LFDNR : vcl::IPtr<IDVDBGenerator>();
}

} // namespace

TSetupBin::TSetupBin(TDVDBProvider* Provider, vcl::IPtr<IDVDBGenerator> Generator)
    : FLock(GetCriticalSection()), FCache(NewCache()), FProvider(Provider),
      FGenerator(Generator ? Generator : DefaultGenerator()), FRefreshInterval(SetupRefreshInterval) {
    if (!FGenerator)
        throw vcl::EArgumentException("SetupBin: kein Generator f\xFCr die Zeilennummern (weder angegeben noch im "
                                      "Datenmodul)");
    PrepareStatements();
}

TSetupBin::~TSetupBin() {
    ClearCache();
}

void TSetupBin::PrepareStatements() {
    TDVLockGuard lock(FLock.get());
    // Statements and parameters are set up once; later calls only bind the user again.
    if (!FSelect) {
        FSelect = FProvider->CreateQuery(
            "select LFDNR,BIN from SETUPBIN where BENUTZERKUERZEL=:BENUTZERKUERZEL and SCHLUESSEL=:SCHLUESSEL");
        FInsert = FProvider->CreateSQL("insert into SETUPBIN(LFDNR,BENUTZERKUERZEL,SCHLUESSEL,BIN) values "
                                       "(:LFDNR,:BENUTZERKUERZEL,:SCHLUESSEL,:BIN)");
        // The row number alone identifies the row, so this statement has no user parameter to
        // bind.
        FUpdate = FProvider->CreateSQL("update SETUPBIN set BIN=:BIN where LFDNR=:LFDNR");
        for (TDVDBQuery* q : {FSelect.get(), FInsert.get(), FUpdate.get()})
            q->SetPrepared(true);
        // These parameters are kept to spare a search by name on each call. They belong to the
        // statements, so whoever recreates a statement must fetch them again.
        FSelectKey = SetupParam(*FSelect, "SCHLUESSEL");
        FInsertLfdnr = SetupParam(*FInsert, "LFDNR");
        FInsertKey = SetupParam(*FInsert, "SCHLUESSEL");
        FInsertBin = SetupParam(*FInsert, "BIN");
        FUpdateBin = SetupParam(*FUpdate, "BIN");
        FUpdateLfdnr = SetupParam(*FUpdate, "LFDNR");
    }
    // The user short name is a parameter, never a part of the statements' text.
    SetupParam(*FSelect, "BENUTZERKUERZEL")->SetAsString(FUser);
    SetupParam(*FInsert, "BENUTZERKUERZEL")->SetAsString(FUser);
}

void TSetupBin::SetUser(const std::string& Value) {
    TDVLockGuard lock(FLock.get());
    FUser = Value;
    PrepareStatements();
    // Entries are filed by key without the user, so the former user's values would otherwise
    // answer for the new one.
    ClearCache();
}

void TSetupBin::ClearCache() {
    TDVLockGuard lock(FLock.get());
    // FCurrent points into an entry that the list is about to free.
    FCurrent = nullptr;
    FCache->Clear();
    FLastClear = vcl::Now();
}

void TSetupBin::CheckCache() {
    TDVLockGuard lock(FLock.get());
    // Age counts from the last clearing and applies to the cache as a whole, so an entry read a
    // moment ago is dropped with the rest.
    if (!Frozen && SetupCacheAged(FLastClear, FRefreshInterval))
        ClearCache();
}

// The pointer is borrowed from the list and ends with the entry's line, at the latest when the
// cache is cleared.
TSetupBinData* TSetupBin::Entry(const std::string& Key) const {
    const int32_t index = FCache->IndexOf(Key);
    return index < 0 ? nullptr : static_cast<TSetupBinData*>(FCache->Objects(index));
}

void TSetupBin::SetEntry(const std::string& Key, int64_t Lfdnr, const TDVBytes& Bytes) {
    TSetupBinData* entry = Entry(Key);
    if (!entry) {
        auto made = std::make_unique<TSetupBinData>();
        entry = made.get();
        // Ownership passes to the list here; entry remains usable as a plain pointer.
        FCache->AddObject(Key, made.release());
    }
    entry->LFDNR = Lfdnr;
    entry->Bytes = Bytes;
    FCurrent = entry;
}

void TSetupBin::DropEntry(const std::string& Key) {
    const int32_t index = FCache->IndexOf(Key);
    if (index < 0)
        return;
    // Must come before Delete, which frees the object that FCurrent may point to.
    if (FCache->Objects(index) == FCurrent)
        FCurrent = nullptr;
    FCache->Delete(index);
}

// Makes the key's entry current, from the cache or by a select. Misses are not cached, so asking
// again for an absent key queries the database again.
int64_t TSetupBin::Lookup(const std::string& Key) {
    if (TSetupBinData* entry = Entry(Key)) {
        FCurrent = entry;
        return entry->LFDNR;
    }
    vcl::TDataSet* ds = FSelect->DataSet;
    ds->Close();
    FSelectKey->SetAsString(Key);
    int64_t lfdnr = 0;
    TDVBytes bytes;
    try {
        ds->Open();
        if (!ds->Eof()) {
            // Columns are read by position, 0 for LFDNR and 1 for BIN; the order in FSelect's text
            // must stay the same.
            lfdnr = ds->Fields()->Fields(0)->AsLargeInt();
            bytes = StrToBin(ds->Fields()->Fields(1)->AsString());
        }
        ds->Close();
    } catch (...) {
        ds->Close();
        throw;
    }
    // On a miss, the entry of the key looked up before must not pass for this one.
    FCurrent = nullptr;
    if (lfdnr != 0)
        SetEntry(Key, lfdnr, bytes);
    return lfdnr;
}

int64_t TSetupBin::FindKey(const std::string& Key, bool MustExist) {
    TDVLockGuard lock(FLock.get());
    // Comes before the lookup, because clearing afterwards would take away the FCurrent that
    // callers read next.
    CheckCache();
    int64_t lfdnr = Lookup(Key);
    if (lfdnr == 0 && MustExist) {
        // The second lookup goes to the database if an override did not write the key, since the
        // first one left no entry.
        SetDefaults();
        lfdnr = Lookup(Key);
        if (lfdnr == 0)
            FMissingBox.Ask([&] { return MsgBox(SetupMissingKeyText(Key)); });
    }
    return lfdnr;
}

// Lfdnr 0 starts with an insert, any other number with an update. If row 17 was deleted elsewhere,
// round 0 updates 0 rows and drops the entry, and round 1 inserts the value under a new number.
bool TSetupBin::Store(const std::string& Key, const TDVBytes& Bytes, int64_t Lfdnr, TWriteMode Mode) {
    TDVLockGuard lock(FLock.get());
    const std::string operation = ClassName() + ".StoreValue";
    int64_t lfdnr = Lfdnr;
    for (int32_t round = 0; round < SetupStoreRounds; ++round) {
        int32_t rows = 0;
        if (lfdnr != 0) {
            FUpdateLfdnr->SetAsInteger(CheckedLfdnr(lfdnr));
            BlobToParam(FUpdateBin, Bytes);
            if (!SetupRun(*FUpdate, operation, Key, rows))
                return false;
            if (rows > 0) {
                SetEntry(Key, lfdnr, Bytes);
                return true;
            }
            // Another program deleted the row meanwhile: it is written anew.
            DropEntry(Key);
            lfdnr = 0;
            continue;
        }
        const int64_t next = FGenerator->NextID();
        FInsertLfdnr->SetAsInteger(CheckedLfdnr(next));
        FInsertKey->SetAsString(Key);
        BlobToParam(FInsertBin, Bytes);
        try {
            if (!SetupRun(*FInsert, operation, Key, rows))
                return false;
        } catch (std::exception& e) {
            if (IsUniqueException(e)) {
                // Another program wrote the key since the lookup: read its row. A default
                // keeps that value; a value updates it.
                DropEntry(Key);
                // With the entry dropped, this reads the database and not the cache. A number
                // found leads to an update in the next round; 0 means that the row has vanished
                // again and leads to another insert.
                lfdnr = Lookup(Key);
                if (lfdnr != 0 && Mode == TWriteMode::Default)
                    return true;
                continue;
            }
            if (IsPrimaryKeyException(e))
                continue; // the generator lags behind the table: the next number is tried
            throw;
        }
        if (rows > 0) {
            SetEntry(Key, next, Bytes);
            return true;
        }
    }
    SetupRaiseNotStored("SetupBin", Key);
}

bool TSetupBin::StoreValue(const std::string& Key, const TDVBytes& Bytes, int64_t Lfdnr) {
    return Store(Key, Bytes, Lfdnr, TWriteMode::Value);
}

std::string TSetupBin::ReadString(const std::string& Key) {
    return Read(Key, std::string(), true);
}

std::string TSetupBin::ReadStringDef(const std::string& Key, const std::string& Default) {
    return Read(Key, Default, false);
}

std::string TSetupBin::Read(const std::string& Key, const std::string& Default, bool MustExist) {
    TDVLockGuard lock(FLock.get());
    // Default stands for a missing row only; a row with empty content returns an empty text.
    if (FindKey(Key, MustExist) == 0 || !FCurrent)
        return Default;
    return BinToStr(FCurrent->Bytes);
}

void TSetupBin::ReadStrings(const std::string& Key, vcl::TStrings* Strings) {
    // A missing key yields an empty text, which empties the list.
    Strings->SetCommaText(ReadString(Key));
}

void TSetupBin::ReadStringsDef(const std::string& Key, vcl::TStrings* Strings) {
    Strings->SetCommaText(ReadStringDef(Key, std::string()));
}

void TSetupBin::WriteString(const std::string& Key, const std::string& Text) {
    TDVLockGuard lock(FLock.get());
    const int64_t lfdnr = FindKey(Key, false);
    const TDVBytes bytes = StrToBin(Text);
    // Equal bytes are not written again, unlike in TSetup::WriteString, which stores an unchanged
    // value too.
    if (lfdnr != 0 && FCurrent && FCurrent->Bytes == bytes)
        return;
    Store(Key, bytes, lfdnr, TWriteMode::Value);
}

void TSetupBin::WriteStrings(const std::string& Key, const vcl::TStrings* Strings) {
    WriteString(Key, Strings->CommaText());
}

void TSetupBin::WriteStringDefault(const std::string& Key, const std::string& Text) {
    TDVLockGuard lock(FLock.get());
    if (FindKey(Key, false) == 0)
        Store(Key, StrToBin(Text), 0, TWriteMode::Default);
}

void TSetupBin::LoadSaveStrings(bool Load, const std::string& Key, vcl::TStrings* Strings) {
    if (Load)
        ReadStrings(Key, Strings);
    else
        WriteStrings(Key, Strings);
}
