// The settings store of the suite's short values: table SETUP, one text per key and per user
// short name ("SYS" for the system-wide settings). Every program of the suite reads and
// writes the same rows, so the store keeps the user's rows in a cache that it reloads at most
// once a minute, and writes through to the database at once. Values are 8-bit text: Booleans
// "J"/"N" (only "J" reads as true), integers in decimal ("0x" reads as hexadecimal),
// rectangles as "Left;Top;Right;Bottom".
#pragma once

#include "controls/kxDialogs.h"
#include "database/DVDBProvider.h"
#include "database/DVThread.h"
#include "platform/vcl/IniFiles.h"
#include "platform/vcl/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TkxCheckBox;
namespace vcl {
class TCustomEdit;
class TCustomForm;
} // namespace vcl

// The message of a non-numeric entry in a numeric edit of a settings dialog.
extern const vcl::TResStringRec SSetupNotNumeric;

class TSetup : public vcl::TObject {
public:
    // Prepares the statements for "SYS" on the connected provider; loads nothing.
    explicit TSetup(TDVDBProvider* Provider);
    ~TSetup() override;
    TSetup(const TSetup&) = delete;
    TSetup& operator=(const TSetup&) = delete;

    // While set, the age rule does not reload a cache that holds lines.
    bool Frozen = false;

    const std::string& User() const { return FUser; }
    // Prepares the statements for the user; the cache stays as it is until Load or the age rule.
    void SetUser(const std::string& Value);
    // Reads the user's rows into a new cache; on failure the old cache and its age stay.
    void Load();
    // Loads when the cache is empty, or a minute old and not frozen.
    void CheckLoad();
    // The index of the key's line in the cache, or -1. A must-exist miss writes the
    // defaults (SetDefaults) and, still missing, tells the user.
    int32_t IndexOfKey(const std::string& Key, bool MustExist);
    // Writes one value: Index -1 inserts a new key, another index updates a known one (the
    // cache line is then found again by its key). False when the user cancelled a lock
    // question: nothing was written.
    bool StoreValue(int32_t Index, const std::string& Key, const std::string& Value);
    // Writes the missing default keys of the current user (nothing here).
    virtual void SetDefaults() {}

    std::string ReadString(const std::string& Key);
    int32_t ReadInteger(const std::string& Key);
    bool ReadBool(const std::string& Key);
    std::string ReadStringDef(const std::string& Key, const std::string& Default);
    int32_t ReadIntegerDef(const std::string& Key, int32_t Default);
    bool ReadBoolDef(const std::string& Key, bool Default);
    // The stored rectangle; fields that cannot be read stay -1, and a text without any
    // readable field gives Default.
    vcl::TRect ReadRect(const std::string& Key, const vcl::TRect& Default);

    // Stores the value also when it is unchanged.
    void WriteString(const std::string& Key, const std::string& Value);
    void WriteInteger(const std::string& Key, int32_t Value);
    void WriteBool(const std::string& Key, bool Value);
    void WriteRect(const std::string& Key, const vcl::TRect& Value);
    // Stores only a changed value (traced when the log is active); a missing key is inserted.
    void WriteStringChg(const std::string& Key, const std::string& Value);
    void WriteIntegerChg(const std::string& Key, int32_t Value);
    void WriteBoolChg(const std::string& Key, bool Value);
    // Stores the value only when the key is missing; a stored value is never overwritten,
    // not even one that another program wrote since the last load.
    void WriteStringDefault(const std::string& Key, const std::string& Value);
    void WriteIntegerDefault(const std::string& Key, int32_t Value);
    void WriteBoolDefault(const std::string& Key, bool Value);
    void WriteDateTimeDefault(const std::string& Key, vcl::TDateTime Value);

    // The controls of a settings dialog: Load fills the control, otherwise its value is saved.
    void LoadSaveCheckBox(bool Load, const std::string& Key, TkxCheckBox* CheckBox);
    void LoadSaveEdit(bool Load, const std::string& Key, vcl::TCustomEdit* Edit);
    // A text that is no integer focuses the edit and raises EDVControlException.
    void LoadSaveNumEdit(bool Load, const std::string& Key, vcl::TCustomEdit* Edit);

    // The form's placement under its class name without the first letter, the window state
    // under that name + "State".
    void SaveFormState(vcl::TCustomForm* Form);
    // R gives the placement to use when nothing is stored (width 0: read it anyway) and
    // returns the placement applied.
    void RestoreFormState(vcl::TCustomForm* Form, vcl::TRect& R, bool KeepPosition);

    void PrepareStatements();

    // The cache's lines (key=value), for a look from outside.
    const vcl::THashedStringList& Cache() const { return *FCache; }
    // When the cache was last read (by vcl::Now, which tests may replace).
    vcl::TDateTime LastLoad() const { return FLastLoad; }

protected:
    // The store's trace attribute text of a key.
    static std::string KeyAttribute(const std::string& Key);

private:
    enum class TWriteMode { Value, Default };
    // The insert-or-update of one value, bounded; a default meeting another writer's row
    // reads that row into the cache and keeps it.
    bool Store(bool Known, const std::string& Key, const std::string& Value, TWriteMode Mode);
    void SetCacheLine(const std::string& Key, const std::string& Value);
    // The stored value of one key read into the cache; false when the row is gone.
    bool ReadRow(const std::string& Key);
    std::string ValueAt(int32_t Index) const;
    int32_t ToInteger(const std::string& Key, int32_t Index, int32_t Default, const char* Operation);
    std::string FormKey(const vcl::TCustomForm* Form) const;
    void MissingKey(const std::string& Key);
    void CheckUser() const;
    std::vector<TDVDBQuery*> Statements() const;

    ICriticalSectionPtr FLock;
    std::unique_ptr<vcl::THashedStringList> FCache;
    TDVDBProvider* FProvider;
    std::unique_ptr<TDVDBQuery> FSelect;
    std::unique_ptr<TDVDBQuery> FSelectKey;
    // Indexed by whether the key is a secret one (see Store).
    std::unique_ptr<TDVDBQuery> FInsert[2];
    std::unique_ptr<TDVDBQuery> FUpdate[2];
    std::string FUser = "SYS";
    vcl::TDateTime FLastLoad = 0;
    vcl::TDateTime FRefreshInterval;
    TkxMsgBoxGuard FMissingBox;
};
