/*
 * Answers reads from a cache of the user's key=value lines and writes values through to the
 * database, changing a cache line only after its statement succeeded. Lookups go through
 * IndexOfKey, which first loads or refreshes the cache by way of CheckLoad; writes end in Store,
 * which updates or inserts and copes with rows that other programs added or deleted meanwhile. The
 * lock guards cache and statements together, and an index holds only until the next reload. The
 * dialog and form functions build on these reads and writes.
 */
#include "datamodel/Setup.h"

#include "Runtime/kxStr.h"
#include "controls/kxCheckBox.h"
#include "database/DVDBDialect.h"
#include "database/DVDBTrace.h"
#include "database/diagnosysobj.h"
#include "datamodel/SetupCommon.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <algorithm>
#include <vector>

constinit const vcl::TResStringRec SSetupNotNumeric{"Der Wert \"%s\" muss numerisch sein!"};

namespace {

// The value's parameter: the statements of a secret key name it so that the statement
// trace of the diagnosis log does not show it.
const char* ValueParam(bool Secret) {
    return Secret ? "SECRETWERT" : "WERT";
}

// Case-sensitive, so keys that differ only in letter case keep separate lines. The constructor and
// Load both build their list here and thus follow the same rule.
std::unique_ptr<vcl::THashedStringList> NewCache() {
    auto cache = std::make_unique<vcl::THashedStringList>();
    cache->SetCaseSensitive(true);
    return cache;
}

// "0x" in any case reads as the "$" of hexadecimal digits.
std::string IntegerText(const std::string& Stored) {
    // " 0x1F " becomes "$1F", which the integer conversion reads as 31; "12" passes unchanged.
    std::string text = Trim(Stored);
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = "$" + text.substr(2);
    return text;
}

// Forms with such a border keep their own size: RestoreFormState neither sizes nor maximizes them.
bool FixedBorder(const vcl::TCustomForm* Form) {
    return Form->BorderStyle() == vcl::bsSingle || Form->BorderStyle() == vcl::bsDialog;
}

// Right and Bottom carry the client width and height, not edges: a form at 100,50 with a client
// area of 800 by 600 gives (100,50,800,600). Do not pass the result to code that expects screen
// bounds, such as Intersects.
vcl::TRect FormPlacement(const vcl::TCustomForm* Form) {
    return vcl::Rect(Form->Left(), Form->Top(), Form->ClientWidth(), Form->ClientHeight());
}

// The comparisons are strict, so rectangles that only share an edge do not intersect: A.Right 1920
// and B.Left 1920 give false.
bool Intersects(const vcl::TRect& A, const vcl::TRect& B) {
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// A form that no monitor's work area shows any part of is moved into its monitor's.
void KeepOnAMonitor(vcl::TCustomForm* Form) {
    vcl::TScreen* screen = vcl::Screen;
    if (!screen || screen->MonitorCount() == 0)
        return;
    const vcl::TRect bounds = Form->BoundsRect();
    for (int32_t i = 0; i < screen->MonitorCount(); ++i)
        if (Intersects(bounds, screen->Monitors(i)->WorkareaRect()))
            return;
    vcl::TMonitor* monitor = Form->Monitor();
    if (!monitor)
        monitor = screen->PrimaryMonitor();
    const vcl::TRect area = monitor->WorkareaRect();
    // The lower bound is applied last, so a form larger than the area aligns with its left and top
    // edge. In an area from 0 to 1920, a form 800 wide at 2500 moves to 1120; one 2000 wide gets
    // min(2500, -80) = -80 and then 0.
    const int32_t left = std::max(area.Left, std::min(bounds.Left, area.Right - bounds.Width()));
    const int32_t top = std::max(area.Top, std::min(bounds.Top, area.Bottom - bounds.Height()));
    Form->SetBounds(left, top, Form->Width(), Form->Height());
}

} // namespace

TSetup::TSetup(TDVDBProvider* Provider)
    : FLock(GetCriticalSection()), FCache(NewCache()), FProvider(Provider), FRefreshInterval(SetupRefreshInterval) {
    PrepareStatements();
}

TSetup::~TSetup() = default;

std::string TSetup::KeyAttribute(const std::string& Key) {
    return SetupAttribute("Key", Key);
}

void TSetup::PrepareStatements() {
    TDVLockGuard lock(FLock.get());
    // FSelect stands for all six statements: the first call creates and prepares them, later calls
    // only bind the user again.
    if (!FSelect) {
        // The expression for the next row number is part of the insert's text, so each execution
        // draws a new number. Store relies on this when it repeats an insert after a primary key
        // conflict.
        const std::string next = DVDBDialectOf(FProvider->DBaseType()).GeneratorNextValueSQL("GEN_LFDNR");
        FSelect =
            FProvider->CreateQuery("select LFDNR,SCHLUESSEL,WERT from SETUP where BENUTZERKUERZEL=:BENUTZERKUERZEL");
        FSelectKey = FProvider->CreateQuery(
            "select WERT from SETUP where BENUTZERKUERZEL=:BENUTZERKUERZEL and SCHLUESSEL=:SCHLUESSEL");
        // Both variants do the same and differ only in the name of the value's parameter; false
        // and true serve as the array indexes 0 and 1.
        for (bool secret : {false, true}) {
            const std::string value = ValueParam(secret);
            FInsert[secret] =
                FProvider->CreateQuery("insert into SETUP(LFDNR,BENUTZERKUERZEL,SCHLUESSEL,WERT) values (" + next +
                                       ",:BENUTZERKUERZEL,:SCHLUESSEL,:" + value + ")");
            FUpdate[secret] =
                FProvider->CreateQuery("update SETUP set WERT=:" + value +
                                       " where BENUTZERKUERZEL=:BENUTZERKUERZEL and SCHLUESSEL=:SCHLUESSEL");
        }
        for (TDVDBQuery* q : Statements())
            q->SetPrepared(true);
    }
    // The user short name is a parameter of every statement, never a part of its text.
    for (TDVDBQuery* q : Statements())
        SetupParam(*q, "BENUTZERKUERZEL")->SetAsString(FUser);
}

// PrepareStatements prepares and binds the user for what is listed here; a new statement with a
// BENUTZERKUERZEL parameter must be added, or it would run without the current user.
std::vector<TDVDBQuery*> TSetup::Statements() const {
    return {FSelect.get(), FSelectKey.get(), FInsert[0].get(), FInsert[1].get(), FUpdate[0].get(), FUpdate[1].get()};
}

// Call Load afterwards when the new user's values are needed at once, because lookups go on
// answering from the lines already cached.
void TSetup::SetUser(const std::string& Value) {
    TDVLockGuard lock(FLock.get());
    FUser = Value;
    PrepareStatements();
}

// Load and Store call this before they touch the database, so no row is read or written under an
// empty user name.
void TSetup::CheckUser() const {
    if (FUser.empty())
        throw vcl::Exception("Setup: kein Benutzername angegeben");
}

void TSetup::Load() {
    TDVLockGuard lock(FLock.get());
    CheckUser();
    // Read into a new list: a failure leaves the old cache and its age, so the next lookup
    // tries again and never sees a part of the rows.
    auto fresh = NewCache();
    vcl::TDataSet* ds = FSelect->DataSet;
    // A dataset left open would keep its old rows; closing it makes Open run the select with the
    // user bound now.
    ds->Close();
    try {
        ds->Open();
        vcl::TField* key = ds->FieldByName("SCHLUESSEL");
        vcl::TField* value = ds->FieldByName("WERT");
        // A line is split at its first "=", so a value may contain that character but a key may
        // not.
        for (ds->First(); !ds->Eof(); ds->Next())
            fresh->Add(key->AsString() + "=" + value->AsString());
        ds->Close();
    } catch (...) {
        ds->Close();
        throw;
    }
    // Replacing the list makes indexes obtained earlier meaningless; code that calls something
    // able to reload must look its key up again.
    FCache = std::move(fresh);
    FLastLoad = vcl::Now();
}

void TSetup::CheckLoad() {
    TDVLockGuard lock(FLock.get());
    // An empty cache is loaded even when Frozen is set, so for a user without rows each lookup
    // runs the select.
    if (FCache->Count() == 0 || (!Frozen && SetupCacheAged(FLastLoad, FRefreshInterval)))
        Load();
}

void TSetup::MissingKey(const std::string& Key) {
    // A timer may read the store while the box is open: it gets no second box.
    FMissingBox.Ask([&] { return MsgBox(SetupMissingKeyText(Key)); });
}

int32_t TSetup::IndexOfKey(const std::string& Key, bool MustExist) {
    // Callers such as ReadString already hold the lock here, so it has to be one that the same
    // thread can take again.
    TDVLockGuard lock(FLock.get());
    CheckLoad();
    int32_t index = FCache->IndexOfName(Key);
    if (index < 0 && MustExist) {
        // An override can write through the Default methods: they look up with MustExist false and
        // therefore do not enter this branch again.
        SetDefaults();
        // The defaults may have added lines or caused a reload, so the key is searched again. If
        // it is still missing, the caller gets -1 after the message and falls back to an empty or
        // default value.
        index = FCache->IndexOfName(Key);
        if (index < 0)
            MissingKey(Key);
    }
    return index;
}

// Index must be 0 or more and come from the present cache, with the lock held since the lookup.
std::string TSetup::ValueAt(int32_t Index) const {
    return FCache->ValueFromIndex(Index);
}

void TSetup::SetCacheLine(const std::string& Key, const std::string& Value) {
    // By the key: a nested reload (inside a lock question) may have moved every line.
    const int32_t index = FCache->IndexOfName(Key);
    if (index >= 0)
        FCache->SetStrings(index, Key + "=" + Value);
    else
        FCache->Add(Key + "=" + Value);
}

// Fetches a single key without reloading the rest. When the row is gone the cache stays as it is,
// and Store goes on to insert.
bool TSetup::ReadRow(const std::string& Key) {
    SetupParam(*FSelectKey, "SCHLUESSEL")->SetAsString(Key);
    vcl::TDataSet* ds = FSelectKey->DataSet;
    ds->Close();
    bool found = false;
    std::string value;
    try {
        ds->Open();
        found = !ds->Eof();
        if (found)
            value = ds->FieldByName("WERT")->AsString();
        ds->Close();
    } catch (...) {
        ds->Close();
        throw;
    }
    if (found)
        SetCacheLine(Key, value);
    return found;
}

// Each round runs one statement, and its outcome picks the next. With Known true and the row
// deleted elsewhere, round 0 updates 0 rows and round 1 inserts. With Known false and the key
// inserted elsewhere, round 0 meets the unique conflict; a Value then updates that row in round 1,
// while a Default reads it and stops.
bool TSetup::Store(bool Known, const std::string& Key, const std::string& Value, TWriteMode Mode) {
    TDVLockGuard lock(FLock.get());
    CheckUser();
    bool insert = !Known;
    // The key alone selects the statement pair, and the parameter name used below must match that
    // pair, hence ValueParam with the same flag.
    const bool secret = IsSecretName(Key);
    TDVDBQuery& update = *FUpdate[secret];
    TDVDBQuery& insertStatement = *FInsert[secret];
    for (int32_t round = 0; round < SetupStoreRounds; ++round) {
        int32_t rows = 0;
        if (!insert) {
            SetupParam(update, ValueParam(secret))->SetAsString(Value);
            SetupParam(update, "SCHLUESSEL")->SetAsString(Key);
            // False means that the user cancelled a lock question; the cache line keeps its old
            // text, as the row does.
            if (!SetupRun(update, ClassName() + ".StoreValue", Key, rows))
                return false;
            if (rows > 0) {
                SetCacheLine(Key, Value);
                return true;
            }
            // Another program deleted the row meanwhile: it is written anew.
            insert = true;
            continue;
        }
        SetupParam(insertStatement, "SCHLUESSEL")->SetAsString(Key);
        SetupParam(insertStatement, ValueParam(secret))->SetAsString(Value);
        try {
            if (!SetupRun(insertStatement, ClassName() + ".StoreValue", Key, rows))
                return false;
        } catch (std::exception& e) {
            if (IsUniqueException(e)) {
                // Another program wrote the key since the last load. A default keeps its value.
                if (Mode == TWriteMode::Default && ReadRow(Key))
                    return true;
                // A Value switches to updating the other program's row. A Default gets here only
                // if ReadRow found that row deleted again, so it stays with the insert.
                insert = Mode == TWriteMode::Default;
                continue;
            }
            if (IsPrimaryKeyException(e))
                continue; // the generator lags behind the table: the next insert draws anew
            throw;
        }
        if (rows > 0) {
            SetCacheLine(Key, Value);
            return true;
        }
    }
    // Reached when the rounds are used up by conflicts or by statements that changed no row. The
    // call has to raise, since no result follows it.
    SetupRaiseNotStored("Setup", Key);
}

// Only the sign of Index counts. Unlike WriteString, this does not load or refresh the cache
// first.
bool TSetup::StoreValue(int32_t Index, const std::string& Key, const std::string& Value) {
    return Store(Index >= 0, Key, Value, TWriteMode::Value);
}

// ---- Reads ------------------------------------------------------------------------------

std::string TSetup::ReadString(const std::string& Key) {
    // Held across lookup and access, so that no other thread can reload the cache in between and
    // shift the index.
    TDVLockGuard lock(FLock.get());
    const int32_t index = IndexOfKey(Key, true);
    return index < 0 ? std::string() : ValueAt(index);
}

// A miss neither writes defaults nor shows a message. A key stored with an empty text returns that
// text, not Default.
std::string TSetup::ReadStringDef(const std::string& Key, const std::string& Default) {
    TDVLockGuard lock(FLock.get());
    const int32_t index = IndexOfKey(Key, false);
    return index < 0 ? Default : ValueAt(index);
}

// A missing key (Index -1) gives Default silently; a text that is no integer gives it too, but
// leaves a log entry under Operation. Stored "0x10" returns 16, stored "12a" is logged and returns
// Default.
int32_t TSetup::ToInteger(const std::string& Key, int32_t Index, int32_t Default, const char* Operation) {
    if (Index < 0)
        return Default;
    const std::string stored = ValueAt(Index);
    int32_t value = 0;
    if (vcl::TryStrToInt(IntegerText(stored), value))
        return value;
    DGS()->Add(ClassName() + "." + Operation, KeyAttribute(Key), "Fehler: liefert " + SetupShownValue(Key, stored));
    return Default;
}

int32_t TSetup::ReadInteger(const std::string& Key) {
    TDVLockGuard lock(FLock.get());
    return ToInteger(Key, IndexOfKey(Key, true), 0, "ReadInteger");
}

int32_t TSetup::ReadIntegerDef(const std::string& Key, int32_t Default) {
    TDVLockGuard lock(FLock.get());
    return ToInteger(Key, IndexOfKey(Key, false), Default, "ReadIntegerDef");
}

// A key that stays missing reads as empty text and so as false.
bool TSetup::ReadBool(const std::string& Key) {
    return ReadString(Key) == "J";
}

bool TSetup::ReadBoolDef(const std::string& Key, bool Default) {
    TDVLockGuard lock(FLock.get());
    const int32_t index = IndexOfKey(Key, false);
    // Default counts only for a missing key: a stored "1" gives false even when Default is true.
    return index < 0 ? Default : ValueAt(index) == "J";
}

vcl::TRect TSetup::ReadRect(const std::string& Key, const vcl::TRect& Default) {
    // Four times -1 marks a text without any readable field, so a rectangle stored with exactly
    // these values gives Default as well. A partly readable one is returned with its -1 fields,
    // and callers must expect them.
    const vcl::TRect none = vcl::Rect(-1, -1, -1, -1);
    const vcl::TRect r = StrToRectDef(ReadStringDef(Key, ""), none);
    return r == none ? Default : r;
}

// ---- Writes -----------------------------------------------------------------------------

void TSetup::WriteString(const std::string& Key, const std::string& Value) {
    TDVLockGuard lock(FLock.get());
    // The lookup refreshes the cache if needed and decides whether Store begins with an update or
    // an insert.
    Store(IndexOfKey(Key, false) >= 0, Key, Value, TWriteMode::Value);
}

void TSetup::WriteInteger(const std::string& Key, int32_t Value) {
    WriteString(Key, vcl::IntToStr(Value));
}

void TSetup::WriteBool(const std::string& Key, bool Value) {
    WriteString(Key, BoolJN[Value]);
}

void TSetup::WriteRect(const std::string& Key, const vcl::TRect& Value) {
    WriteString(Key, RectToStr(Value));
}

void TSetup::WriteStringChg(const std::string& Key, const std::string& Value) {
    TDVLockGuard lock(FLock.get());
    const int32_t index = IndexOfKey(Key, false);
    if (index < 0) {
        Store(false, Key, Value, TWriteMode::Value);
        return;
    }
    // Compared is the cached text, which can be as old as the refresh interval permits, or older
    // while Frozen is set.
    const std::string old = ValueAt(index);
    const bool changed = old != Value;
    DGS()->DebugAdd("WriteStringChg", KeyAttribute(Key) + " " + SetupAttribute("Chg", BoolJN[changed]),
                    "|" + SetupShownValue(Key, Value) + "| |" + SetupShownValue(Key, old) + "|");
    if (changed)
        Store(true, Key, Value, TWriteMode::Value);
}

void TSetup::WriteIntegerChg(const std::string& Key, int32_t Value) {
    WriteStringChg(Key, vcl::IntToStr(Value));
}

void TSetup::WriteBoolChg(const std::string& Key, bool Value) {
    WriteStringChg(Key, BoolJN[Value]);
}

void TSetup::WriteStringDefault(const std::string& Key, const std::string& Value) {
    TDVLockGuard lock(FLock.get());
    // The cache may not know a key written elsewhere since the last load. The insert then meets
    // the unique conflict, and Default mode takes over the stored value.
    if (IndexOfKey(Key, false) < 0)
        Store(false, Key, Value, TWriteMode::Default);
}

void TSetup::WriteIntegerDefault(const std::string& Key, int32_t Value) {
    WriteStringDefault(Key, vcl::IntToStr(Value));
}

void TSetup::WriteBoolDefault(const std::string& Key, bool Value) {
    WriteStringDefault(Key, BoolJN[Value]);
}

void TSetup::WriteDateTimeDefault(const std::string& Key, vcl::TDateTime Value) {
    // The German regional form the Windows programs sharing the rows read.
    WriteStringDefault(Key, vcl::DateTimeToStr(Value, vcl::TFormatSettings::German()));
}

// ---- Settings dialogs -------------------------------------------------------------------

void TSetup::LoadSaveCheckBox(bool Load, const std::string& Key, TkxCheckBox* CheckBox) {
    // Loading uses the must-exist read, so a missing key first triggers the defaults; saving
    // writes only when the state differs from the stored one.
    if (Load)
        CheckBox->SetChecked(ReadBool(Key));
    else
        WriteBoolChg(Key, CheckBox->Checked());
}

namespace {

void TraceEditSave(const std::string& Key, vcl::TCustomEdit* Edit) {
    // A password edit is masked even when its key is not a secret name, and a secret key even in a
    // plain edit.
    const bool secret = Edit->PasswordChar() != 0 || IsSecretName(Key);
    DGS()->DebugAdd("LSS",
                    SetupAttribute("Ctrl", Edit->Name()) + " " + SetupAttribute("Key", Key) + " " +
                        SetupAttribute("Modified", BoolJN[Edit->Modified()]),
                    secret ? std::string("***") : Edit->Text());
}

} // namespace

void TSetup::LoadSaveEdit(bool Load, const std::string& Key, vcl::TCustomEdit* Edit) {
    if (Load) {
        Edit->SetText(ReadString(Key));
        // Cleared after filling, so that a later save writes only what was edited since.
        Edit->SetModified(false);
        return;
    }
    // Traced before the flag is tested and cleared: the log thus shows the true Modified state,
    // also for edits that are not written.
    TraceEditSave(Key, Edit);
    if (Edit->Modified()) {
        Edit->SetModified(false);
        WriteStringChg(Key, Edit->Text());
    }
}

void TSetup::LoadSaveNumEdit(bool Load, const std::string& Key, vcl::TCustomEdit* Edit) {
    if (Load) {
        LoadSaveEdit(true, Key, Edit);
        return;
    }
    TraceEditSave(Key, Edit);
    // An untouched text is not checked, so a non-numeric value already stored does not block the
    // dialog.
    if (!Edit->Modified())
        return;
    try {
        // The number is stored in decimal: an entry of "0x1F" is written as "31". The edit's
        // Modified flag stays set, so a repeated save converts and compares the text again.
        WriteIntegerChg(Key, vcl::StrToInt(IntegerText(Edit->Text())));
    } catch (const std::exception&) {
        // Focusing a hidden or disabled control would raise an error of its own and hide the
        // message below.
        if (Edit->CanFocus())
            Edit->SetFocus();
        throw EDVControlException(vcl::Format(vcl::LoadResString(SSetupNotNumeric), {Edit->Text()}), Edit);
    }
}

// ---- Form placement ---------------------------------------------------------------------

std::string TSetup::FormKey(const vcl::TCustomForm* Form) const {
    return Form->ClassName().substr(1);
}

void TSetup::SaveFormState(vcl::TCustomForm* Form) {
    const std::string key = FormKey(Form);
    vcl::TWindowState state = Form->WindowState();
    // For an MDI child the active child's state is decisive, not the form's own.
    if (Form->FormStyle() == vcl::fsMDIChild && vcl::Application && vcl::Application->MainForm())
        if (vcl::TCustomForm* active = vcl::Application->MainForm()->ActiveMDIChild())
            state = active->WindowState();
    // A minimized form saves nothing, so the placement and state stored earlier remain.
    if (state == vcl::wsMinimized)
        return;
    if (state == vcl::wsMaximized) {
        // 2 stands for maximized and 0 for normal. The rectangle is not written here, so the last
        // normal placement survives for the time after maximizing ends.
        WriteInteger(key + "State", 2);
        return;
    }
    WriteInteger(key + "State", 0);
    WriteRect(key, FormPlacement(Form));
}

void TSetup::RestoreFormState(vcl::TCustomForm* Form, vcl::TRect& R, bool KeepPosition) {
    if (Form->WindowState() == vcl::wsMaximized)
        return;
    const std::string key = FormKey(Form);
    // With nothing stored and R.Right 640, the caller's R is applied as it is; with R.Right 0, R
    // becomes the form's present placement.
    if (IndexOfKey(key, false) >= 0 || R.Right == 0)
        R = ReadRect(key, FormPlacement(Form));
    if (!KeepPosition) {
        Form->SetLeft(R.Left);
        Form->SetTop(R.Top);
    }
    if (!FixedBorder(Form)) {
        Form->SetClientWidth(R.Right);
        Form->SetClientHeight(R.Bottom);
    }
    vcl::TMonitor* monitor = vcl::Screen ? Form->Monitor() : nullptr;
    if (monitor) {
        vcl::TMonitor* primary = vcl::Screen->PrimaryMonitor();
        // A form that begins left of or above its monitor goes to the primary monitor's edge on
        // that axis; the other axis keeps its value.
        if (Form->Left() < monitor->BoundsRect().Left)
            Form->SetLeft(primary->BoundsRect().Left);
        if (Form->Top() < monitor->BoundsRect().Top)
            Form->SetTop(primary->BoundsRect().Top);
    } else {
        if (Form->Left() < 0)
            Form->SetLeft(0);
        if (Form->Top() < 0)
            Form->SetTop(0);
    }
    // Needs the final position and the restored size, because it judges the form's outer bounds.
    KeepOnAMonitor(Form);
    if (Form->WindowState() == vcl::wsNormal) {
        const vcl::TSizeConstraints* c = Form->Constraints();
        // A limit of 0 means no limit. The maximum is applied after the minimum and wins if the
        // two contradict each other.
        if (c->MinWidth() > 0 && c->MinWidth() > Form->Width())
            Form->SetWidth(c->MinWidth());
        if (c->MinHeight() > 0 && c->MinHeight() > Form->Height())
            Form->SetHeight(c->MinHeight());
        if (c->MaxWidth() > 0 && c->MaxWidth() < Form->Width())
            Form->SetWidth(c->MaxWidth());
        if (c->MaxHeight() > 0 && c->MaxHeight() < Form->Height())
            Form->SetHeight(c->MaxHeight());
    }
    // Taken before the form may be maximized, so the caller receives the normal placement.
    R = FormPlacement(Form);
    if (Form->FormStyle() == vcl::fsMDIChild && ExistsMaximizedMDIChild())
        return;
    vcl::TCustomForm* mainForm = vcl::Application ? vcl::Application->MainForm() : nullptr;
    // With a main form, two or more MDI children keep the stored state from being applied; without
    // one, three or more forms on the screen do.
    if (mainForm ? mainForm->MDIChildCount() >= 2 : (vcl::Screen && vcl::Screen->FormCount() >= 3))
        return;
    const int32_t state = ReadIntegerDef(key + "State", 0);
    // The 2 written by SaveFormState maximizes; 0, 1 and negative values leave the form as it is.
    if (state > 0 && state != 1 && !FixedBorder(Form) && !KeepPosition)
        Form->SetWindowState(vcl::wsMaximized);
}
