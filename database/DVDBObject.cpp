/*
 * Runs the life of a database object: it builds the data set over a query, hooks its events, and
 * writes each posted record through Slave. The data set holds only the local copy; the SQL insert,
 * update or delete runs in the "before" handlers, so an exception there keeps the local change
 * from completing. With AutoTransaction the handlers open a transaction at the start of an edit,
 * insert or delete and end it after the write or cancel. Objects on the shared provider go back to
 * their query's pool, and ResetState clears what the last user set.
 */
#include "database/DVDBObject.h"

#include "Runtime/kxMsgHook.h"
#include "Runtime/kxStr.h"
#include "database/DVClientDataSet.h"
#include "database/DVDBTrace.h"
#include "database/diagnosysobj.h"
#include "database/kxVZBLConnection.h"
#include "database/prgdataobj.h"
#include "platform/vcl/Forms.h"
#include "platform/win/User.h"

#include <algorithm>
#include <thread>

namespace {

constinit const vcl::TResStringRec SDVNumberOutOfRange{"Die Zahl ist außerhalb des gültigen Bereichs."};
constinit const vcl::TResStringRec SDVCloseOpenTransaction{"Transaktion ist noch offen!"};
constinit const vcl::TResStringRec SDVNotHisTransaction{"Status: Nicht ausgeführt, da nicht seine Transaktion!"};
constinit const vcl::TResStringRec SDVAlreadyActive{"Status: Nicht ausgeführt, da schon aktiv"};

// The repair of a lagging key generator gives up after this many rounds: a key error that
// a new key does not cure must reach the user.
constexpr int MaxKeyRepairs = 5;

// The objects on the shared provider that are in use now. The pointers are not owned:
// GetPoolObject adds them, and DropPoolObject or the destructor takes them out.
std::vector<TDVDBObject*>& LeakPoolList() {
    static std::vector<TDVDBObject*> list;
    return list;
}

vcl::IPtr<IDVDBGenerator>& DefaultGenerator() {
    static vcl::IPtr<IDVDBGenerator> generator;
    return generator;
}

// Class name and ID of the object whose transaction is open, empty when there is none. There is
// one such text for the whole program, not one per provider, and it serves the log only.
std::string& Holder() {
    static std::string holder;
    return holder;
}

TDVActiveFormName& ActiveFormSource() {
    static TDVActiveFormName source;
    return source;
}

// The suite settings of the program (packets, the audit user).
TProgramSettings* SuiteSettings() {
    return ProgramSettings;
}

// Set during static initialisation, so it is the thread that starts the program; MsgDebug shows
// its box on that thread only.
const std::thread::id MainThread = std::this_thread::get_id();

std::string AuditUser() {
    return SuiteSettings() ? GetKuerzel(SuiteSettings()->GetUserInfo()) : std::string();
}

// An object that is not in the list changes nothing, so the destructor may call this for each
// object, pooled or not.
void LeakRemove(TDVDBObject* Object) {
    auto& list = LeakPoolList();
    list.erase(std::remove(list.begin(), list.end(), Object), list.end());
}

bool IsEditing(const vcl::TDataSet* DataSet) {
    return DataSet && (DataSet->State() == vcl::dsEdit || DataSet->State() == vcl::dsInsert);
}

// The display format of a number column by its purpose.
std::string NumberFormat(TDVVerwendungszweck Purpose) {
    const TPrgData* data = PrgData();
    switch (Purpose) {
    case vzVZBLMenge:
        return data->MengeFormat;
    case vzVZBLPreis:
        return data->PreisFormat;
    case vzVZBLGPreis:
        return data->GPreisFormat;
    case vzVZBLGewicht:
        return data->GewichtFormat;
    default:
        return data->DefaultFormat;
    }
}

std::string DateFormat(TDVVerwendungszweck Purpose) {
    const TPrgData* data = PrgData();
    return Purpose == vzDate ? data->DateFormat : Purpose == vzTime ? data->TimeFormat : data->DateTimeFormat;
}

// The digits before the decimal point of a number text ("-0012.50" has 2).
int32_t IntegerDigits(const std::string& Text) {
    int32_t digits = 0;
    bool leading = true;
    for (char c : Text) {
        if (c == '.' || c == ',')
            break;
        // In "-0012.50" the sign and both zeros are passed over, 1 and 2 are counted, and the
        // point ends the loop. A zero after the first other digit counts, so "100" has 3, while
        // "0.5" has 0.
        if (c < '0' || c > '9' || (leading && c == '0'))
            continue;
        leading = false;
        ++digits;
    }
    return digits;
}

// The number text setter: the settings' thousands separators go, the text is trimmed and
// stored as text; a value the field cannot hold (more digits before the point than its
// precision leaves) raises error 9985 and leaves the field as it was.
void SetNumberText(vcl::TField* Field, const std::string& Text) {
    const char thousands = vcl::FormatSettings().ThousandSeparator;
    std::string plain;
    // With "." as the thousands separator, "1.234,5" becomes "1234,5".
    for (char c : Text)
        if (c != thousands)
            plain += c;
    // The digit check needs the converted value, so the text is stored first and this copy is put
    // back if the number proves too large.
    const vcl::Variant before = Field->AsVariant();
    const auto outOfRange = [] { return vcl::EDBClient(vcl::LoadResString(SDVNumberOutOfRange), 9985); };
    try {
        Field->SetAsString(Trim(plain));
    } catch (const vcl::EDatabaseError&) {
        throw outOfRange();
    } catch (const vcl::EIntError&) {
        throw outOfRange();
    }
    // Precision less Size is the room before the point: with precision 10 and size 4 that is 6
    // digits, so 123456 fits and 1234567 is refused.
    if (const auto* decimal = dynamic_cast<const vcl::TDecimalField*>(Field))
        if (!Field->IsNull() && IntegerDigits(Field->AsBCD().ToString()) > decimal->Precision() - Field->Size()) {
            Field->SetAsVariant(before);
            throw outOfRange();
        }
}

// Integer fields are left out, so they keep their own display format and text entry.
bool IsNumberField(const vcl::TField* Field) {
    return dynamic_cast<const vcl::TNumericField*>(Field) != nullptr &&
           (Field->DataType() == vcl::ftFMTBcd || Field->DataType() == vcl::ftBCD || Field->DataType() == vcl::ftFloat);
}

// The cast is unchecked: call this only for a field that IsNumberField has accepted. Besides the
// format it replaces the field's OnSetText, so typed text goes through SetNumberText.
void SetNumberFormat(vcl::TField* Field, TDVVerwendungszweck Purpose) {
    auto* number = static_cast<vcl::TNumericField*>(Field);
    number->SetDisplayFormat(NumberFormat(Purpose));
    number->OnSetText = [](vcl::TField* Sender, const std::string& Text) { SetNumberText(Sender, Text); };
}

bool SetDateFormat(vcl::TField* Field, TDVVerwendungszweck Purpose) {
    if (auto* stamp = dynamic_cast<vcl::TSQLTimeStampField*>(Field)) {
        stamp->SetDisplayFormat(DateFormat(Purpose));
        return true;
    }
    if (auto* date = dynamic_cast<vcl::TDateTimeField*>(Field)) {
        date->SetDisplayFormat(DateFormat(Purpose));
        return true;
    }
    return false;
}

} // namespace

// ---- Unit state -----------------------------------------------------------------------

void SetDefaultLfdnrGenerator(vcl::IPtr<IDVDBGenerator> Generator) {
    // An object reads the default once, in AfterConstruction. Set it before objects are created; a
    // later change does not reach those that exist, including pooled ones.
    DefaultGenerator() = std::move(Generator);
}

vcl::IPtr<IDVDBGenerator> DefaultLfdnrGenerator() {
    return DefaultGenerator();
}

const std::string& TransactionHolder() {
    return Holder();
}

void SetDVActiveFormName(TDVActiveFormName Source) {
    ActiveFormSource() = std::move(Source);
}

// An installed source has the last word, even when it returns an empty text. Without one, the
// class name of the screen's active form is taken, or an empty text if there is no screen or
// active form.
std::string DVActiveFormName() {
    if (ActiveFormSource())
        return ActiveFormSource()();
    vcl::TScreen* screen = vcl::Screen;
    vcl::TForm* form = screen ? screen->ActiveForm() : nullptr;
    return form ? form->ClassName() : std::string();
}

int32_t LeakPoolCount() {
    return int32_t(LeakPoolList().size());
}

// ---- Construction -----------------------------------------------------------------------

TDVDBObject::TDVDBObject(TDVQuery* AQuery, TDVDBProvider* AProvider, vcl::IPtr<IDVDBGenerator> AGenerator,
                         bool AReadOnly)
    : Query(AQuery), FGivenGenerator(std::move(AGenerator)) {
    Observer = std::make_unique<TDVObserver>(this);
    ObjectID = DGS()->NextObjectNumber();
    Filters = std::make_unique<TDVQueryFilterList>();
    FilterItems = std::make_unique<TDVFilterItems>();
    HasOwnProvider = AProvider != nullptr;
    ReadOnly = AReadOnly;
    // A provider passed in wins; otherwise the one of the query's connection is shared.
    // HasOwnProvider records which case applies and later decides on the generator, the pool and
    // the leak list.
    Provider = AProvider ? AProvider : Query->MetaConnection() ? Query->MetaConnection()->DVDBProvider() : nullptr;
    if (!Provider)
        vcl::DatabaseError("DVDBProvider fehlt!");
    Filters->SetDBaseType(Provider->DBaseType());
    SelectQuery = Provider->CreateQuery({}, false);
    SelectQuery->MakeEditable();
    // A statement that can scroll, or a read-only object, uses the statement's data set directly.
    // A unidirectional one that must be editable is buffered in a client data set, fed through a
    // data set provider.
    if (!SelectQuery->Unidirectional || ReadOnly) {
        ds = SelectQuery->DataSet;
    } else {
        DataSetProvider = std::make_unique<vcl::TDataSetProvider>(nullptr);
        DataSetProvider->SetName("prov" + std::to_string(ObjectID));
        DataSetProvider->SetDataSet(SelectQuery->DataSet);
        DataSetProvider->SetOptions(vcl::poRetainServerOrder);
        // Each record is reported as already applied, because Slave has written it by then.
        // ApplyUpdates in cbAfterPost therefore only settles the client's change log; without this
        // the provider would try to write the record a second time.
        DataSetProvider->BeforeUpdateRecord = [](vcl::TObject*, vcl::TDataSet*, vcl::TCustomClientDataSet*,
                                                 vcl::TUpdateKind, bool& Applied) { Applied = true; };
        ClientDataSet = std::make_unique<TDVClientDataSet>(nullptr);
        ClientDataSet->SetProvider(DataSetProvider.get());
        ds = ClientDataSet.get();
    }
    Slave = std::make_unique<TDVQuerySlave>();
    Slave->Query = Query;
    Slave->Provider = HasOwnProvider ? Provider : nullptr;
    Slave->SelectQuery = SelectQuery.get();
    Slave->DataSet = ds;
    BcdFieldClass = SelectQuery->Provider->BcdFieldClass;
    TimeStampFieldClass = SelectQuery->Provider->TimeStampFieldClass;
    TimeFieldClass = vcl::DefaultFieldClasses()[vcl::ftTime];
    FloatBcd = BcdFieldClass == vcl::FieldClassOf<vcl::TFloatField>();
}

// The second stage of construction. The fields must exist before InitFieldFormats looks them up in
// the data set, and ResetState comes after CreateFilters because it clears the filters too.
void TDVDBObject::AfterConstruction() {
    CreateFields();
    Slave->Init();
    if (Query->Tables.Count() > 0) {
        MainAlias = Query->Tables.GetItem(0)->SQLAlias();
        MainTable = Query->Tables.GetItem(0)->TableName;
    }
    // With its own provider the object uses the generator it was given, which may be null, and
    // then new records get no key here. On the shared provider the given generator is ignored in
    // favour of the default.
    Generator = HasOwnProvider ? FGivenGenerator : DefaultLfdnrGenerator();
    InitFieldFormats();
    HookEvents();
    CreateFilters();
    ResetState();
    DefaultOrderBy = Slave->OrderBy;
}

// Releasing may commit and call observers, both of which can fail. The exception is logged and
// goes no further, since one that leaves a destructor ends the program.
TDVDBObject::~TDVDBObject() {
    try {
        PrepareRelease();
    } catch (const std::exception& e) {
        WriteException(e, "In Destroy");
    }
    LeakRemove(this);
    // The data set goes before the statement it reads, the slave before the definition's
    // statements it shares.
    ClientDataSet.reset();
    DataSetProvider.reset();
    FCountQuery.reset();
    SingleDS.reset();
    Slave.reset();
    SelectQuery.reset();
}

void TDVDBObject::HookEvents() {
    // Turns a member function into an event handler. The closure keeps a bare "this", so the data
    // set must not fire events once the object is gone.
    const auto bind = [this](void (TDVDBObject::*Handler)()) {
        return [this, Handler](vcl::TDataSet*) { (this->*Handler)(); };
    };
    // The two DV classes have their own event slots with the same names, so one generic lambda
    // serves both, and the ordinary events stay unassigned here. A plain data set gets the
    // handlers in its ordinary events, replacing those set before.
    const auto hook = [&](auto* DataSet) {
        DataSet->DVOnNewRecord = bind(&TDVDBObject::DoNewRecord);
        DataSet->DVBeforeDelete = bind(&TDVDBObject::cbBeforeDelete);
        DataSet->DVBeforeInsert = bind(&TDVDBObject::cbBeforeInsert);
        DataSet->DVBeforeEdit = bind(&TDVDBObject::cbBeforeEdit);
        DataSet->DVAfterEdit = bind(&TDVDBObject::cbAfterEdit);
        DataSet->DVBeforePost = bind(&TDVDBObject::cbBeforePost);
        DataSet->DVAfterPost = bind(&TDVDBObject::cbAfterPost);
        DataSet->DVBeforeCancel = bind(&TDVDBObject::cbBeforeCancel);
        DataSet->DVAfterCancel = bind(&TDVDBObject::cbAfterCancel);
        DataSet->DVAfterOpen = bind(&TDVDBObject::cbAfterOpen);
        DataSet->DVAfterScroll = bind(&TDVDBObject::cbAfterScroll);
        DataSet->DVOnCalcFields = bind(&TDVDBObject::DoCalcFields);
        DataSet->DVBeforeScroll = bind(&TDVDBObject::cbBeforeScroll);
    };
    if (auto* client = dynamic_cast<TDVClientDataSet*>(ds)) {
        hook(client);
    } else if (auto* uni = dynamic_cast<TDVUniQuery*>(ds)) {
        hook(uni);
    } else if (ds) {
        ds->OnNewRecord = bind(&TDVDBObject::DoNewRecord);
        ds->BeforeDelete = bind(&TDVDBObject::cbBeforeDelete);
        ds->BeforeInsert = bind(&TDVDBObject::cbBeforeInsert);
        ds->BeforeEdit = bind(&TDVDBObject::cbBeforeEdit);
        ds->AfterEdit = bind(&TDVDBObject::cbAfterEdit);
        ds->BeforePost = bind(&TDVDBObject::cbBeforePost);
        ds->AfterPost = bind(&TDVDBObject::cbAfterPost);
        ds->BeforeCancel = bind(&TDVDBObject::cbBeforeCancel);
        ds->AfterCancel = bind(&TDVDBObject::cbAfterCancel);
        ds->AfterOpen = bind(&TDVDBObject::cbAfterOpen);
        ds->AfterScroll = bind(&TDVDBObject::cbAfterScroll);
        ds->OnCalcFields = bind(&TDVDBObject::DoCalcFields);
        ds->BeforeScroll = bind(&TDVDBObject::cbBeforeScroll);
    } else {
        throw vcl::Exception("Dataset hat keine DV-Callbacks");
    }
}

// Serves new and pooled objects alike. It only clears the transaction flags and ends nothing in
// the database, so PrepareRelease must have closed an open transaction before an object comes back
// through here.
void TDVDBObject::ResetState() {
    Observer->Clear();
    DataChangeDepth = 0;
    DataChangeKind = 0;
    Posting = false;
    Refreshing = false;
    LockMode = lhAskAbort;
    ShowHourglass = true;
    Slave->OrderBy.clear();
    OwnTransaction = false;
    AutoTransactionOpen = false;
    AutoLock = false;
    AutoRefresh = false;
    AutoTransaction = false;
    OnNewRecord = nullptr;
    OnCalcFields = nullptr;
    OnBeforeEdit = nullptr;
    OnAfterEdit = nullptr;
    OnBeforePost = nullptr;
    OnAfterWrite = nullptr;
    OnDataChange = nullptr;
    const int32_t packets = SuiteSettings() ? SuiteSettings()->PacketRecords : 0;
    if (ClientDataSet && packets > 0) {
        // A setting of 5 is raised to 20 records per packet. With 0 or no settings, -1 makes the
        // client data set fetch all records at once.
        ClientDataSet->SetPacketRecords(std::max(packets, int32_t(20)));
        PacketLimited = true;
    } else {
        if (ClientDataSet)
            ClientDataSet->SetPacketRecords(-1);
        PacketLimited = false;
    }
    SingleDS.reset();
    Filters->ClearLinkObjFilters();
    Slave->SetChangedOnly(false);
    ClearFilter();
}

void TDVDBObject::InitFieldFormats() {
    Query->LinkMetaFields();
    for (const auto& table : Query->Tables)
        for (const auto& f : table->Fields) {
            if (f->IsLeftOut() || !f->MetaField)
                continue;
            vcl::TField* field = ds->FindField(f->OutputName);
            if (!field)
                continue;
            if (IsNumberField(field))
                SetNumberFormat(field, f->MetaField->Verwendungszweck);
            else
                SetDateFormat(field, f->MetaField->Verwendungszweck);
        }
    for (const TDVQueryInternalField& f : Query->InternalFields) {
        vcl::TField* field = ds->FindField(f.FieldName);
        if (!field)
            continue;
        // A float column among the internal fields goes to SetDateFormat, which finds no date
        // field and leaves it alone. It keeps its default display and text entry, unlike a float
        // column of a table.
        if (IsNumberField(field) && field->DataType() != vcl::ftFloat)
            SetNumberFormat(field, f.Verwendungszweck);
        else
            SetDateFormat(field, f.Verwendungszweck);
    }
}

void TDVDBObject::ConnectDataSource(vcl::TDataSource* DataSource) {
    if (DataSource)
        DataSource->SetDataSet(ds);
}

std::string TDVDBObject::GetLogAttributes() const {
    std::string tr = "-";
    // The transaction mark shows the object's own transaction first. Only when it has none, but
    // the provider is in one, does the log name the holder.
    if (AutoTransactionOpen)
        tr = "Auto";
    else if (OwnTransaction)
        tr = "X";
    else if (Provider && Provider->InTransaction())
        tr = "Provider(" + TransactionHolder() + ")";
    const char* st = ds && ds->State() == vcl::dsEdit ? "E" : ds && ds->State() == vcl::dsInsert ? "I" : "-";
    const auto flag = [](bool b) { return b ? "X" : "-"; };
    return "Name=\"" + ClassName() + "\" ID=\"" + std::to_string(ObjectID) + "\" PID=\"" +
           std::to_string(Provider ? Provider->PID() : 0) + "\" TR=\"" + tr + "\" ST=\"" + st + "\" AT=\"" +
           flag(AutoTransaction) + "\" AL=\"" + flag(AutoLock) + "\" AR=\"" + flag(AutoRefresh) + "\"";
}

void TDVDBObject::Log(const char* Element, const std::string& Text) const {
    // The attributes are built only while logging is active, which keeps the frequent calls from
    // the event handlers cheap.
    if (DGS()->Active)
        DGS()->Add(Element, GetLogAttributes(), Text);
}

void TDVDBObject::WriteException(const std::exception& E, const std::string& Text) const {
    // The log reads the exception only; its interface takes it as it was caught.
    DGS()->AddExceptionBlock(const_cast<std::exception&>(E), "Exception", Text, GetLogAttributes());
}

void TDVDBObject::MsgDebug(const std::string& Text, bool Show) {
    const std::string form = DVActiveFormName();
    std::string text = Text + "\r\nObjekt: " + ClassName() + "\r\n";
    if (!CreatedBy.empty())
        text += "Erzeugt von: " + CreatedBy + "\r\n";
    if (!form.empty())
        text += "Aktives Formular: " + form;
    // A box from another thread would block or disturb that thread, so there the message is only
    // logged. The log entry below is written in either case, with the bare text and the details as
    // attributes.
    if (Show && std::this_thread::get_id() == MainThread)
        RuntimeMessageBox(text, "", win::MB_OK | win::MB_ICONWARNING);
    std::string attributes = GetLogAttributes();
    if (!form.empty())
        attributes += " Formular=\"" + form + "\"";
    DGS()->Add("MsgDebug", attributes, Text);
}

// ---- Pool -------------------------------------------------------------------------------

namespace {

void LogPool(const TDVDBObject* Object, const char* Element, const char* Kind) {
    if (!DGS()->Active)
        return;
    std::string attributes = Object->GetLogAttributes();
    if (!Object->CreatedBy.empty())
        attributes += " Formular=\"" + Object->CreatedBy + "\"";
    DGS()->Add(Element, attributes, Kind);
}

} // namespace

// Only an object on the shared provider may come from the query's pool; with a provider passed in,
// a new one is made each time. Whoever takes an object gives it back through DropPoolObject.
TDVDBObject* GetPoolObject(const TDVDBObjectFactory& Create, TDVQuery* Query, TDVDBProvider* Provider,
                           vcl::IPtr<IDVDBGenerator> Generator, int32_t PoolIndex, bool ReadOnly) {
    if (!Provider) {
        if (auto* pooled = dynamic_cast<TDVDBObject*>(Query->TakeFromPool(PoolIndex, ReadOnly))) {
            pooled->CreatedBy = DVActiveFormName();
            LeakPoolList().push_back(pooled);
            LogPool(pooled, "GetPoolObject", "Art: Aus Pool");
            // Fields and statements survive in the pool; handlers, observers, filters and the auto
            // flags of the last user must go before the object is handed out.
            pooled->ResetState();
            pooled->DefaultOrderBy = pooled->Slave->OrderBy;
            return pooled;
        }
    }
    TDVDBObject* object = Create(Query, Provider, Generator, ReadOnly);
    object->CreatedBy = DVActiveFormName();
    object->PoolIndex = PoolIndex;
    if (!object->HasOwnProvider)
        LeakPoolList().push_back(object);
    LogPool(object, "GetPoolObject", "Art: Neu");
    return object;
}

void TDVDBObject::PrepareRelease() {
    // The cancel comes first because cbBeforeCancel commits an automatic transaction. The warning
    // below thus appears only for a transaction that is still open after that, and it is then
    // committed, not rolled back.
    if (ds && IsEditing(ds))
        ds->Cancel();
    if (OwnTransaction) {
        MsgDebug(vcl::LoadResString(SDVCloseOpenTransaction), true);
        Commit();
    }
    Close();
    Observer->Notify(this, 10);
}

void DropPoolObject(vcl::TObject* Object) {
    // An object of another class is simply deleted. Null takes the same path, where delete does
    // nothing.
    auto* object = dynamic_cast<TDVDBObject*>(Object);
    if (!object) {
        delete Object;
        return;
    }
    object->PrepareRelease();
    if (object->HasOwnProvider) {
        delete object;
        return;
    }
    // DisableControls calls nest, and each EnableControls undoes one. An object that went to the
    // pool with some left over would show its next user a frozen display.
    while (object->ds->ControlsDisabled())
        object->ds->EnableControls();
    object->ControlsDisabled = 0;
    // When the pool does not take the object, it is deleted, and its destructor removes it from
    // the leak list.
    if (object->Query->PutToPool(object->PoolIndex, object, object->ReadOnly)) {
        LogPool(object, "DropPool", "Art: Im Pool");
        LeakRemove(object);
    } else {
        LogPool(object, "DropPool", "Art: Freigabe");
        delete object;
    }
}

// Reports objects still in use, and only under a debugger. The list is emptied afterwards, but the
// objects themselves are not freed.
void TestLeak() {
    auto& list = LeakPoolList();
    if (list.empty() || !PrgData()->DebuggerAttached)
        return;
    std::string text = "Memoryleak im Objektpool:\r\n";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += list[i]->ClassName() + " (von: " + list[i]->CreatedBy + "  ID: " + std::to_string(list[i]->ObjectID) +
                ")";
    }
    DGS()->Add("MemoryLeak", "", text);
    win::MessageBoxA(0, text.c_str(), "Memoryleak", win::MB_OK);
    list.clear();
}

// ---- IDVDBObject ---------------------------------------------------------------------

bool TDVDBObject::GetActive() {
    return ds && ds->Active();
}

void TDVDBObject::SetActive(bool Value) {
    if (Value == GetActive())
        return;
    if (Value)
        Open();
    else
        Close();
}

int32_t TDVDBObject::GetLfdnr() {
    // 0 stands for "no key field" as well as for an empty key, and SetLfdnr without a key field
    // does nothing.
    return LfdnrField ? LfdnrField->AsInteger() : 0;
}

void TDVDBObject::SetLfdnr(int32_t Value) {
    if (LfdnrField)
        LfdnrField->SetAsInteger(Value);
}

int32_t TDVDBObject::ExecSQL(const std::string& SQL) {
    vcl::Assert(Provider != nullptr, "Assertion fehlges");
    return Provider->ExecSQLInTransaction(SQL);
}

// ---- Editing ----------------------------------------------------------------------------

void TDVDBObject::Edit() {
    if (IsEditing(ds))
        return;
    // Without a record to edit, a new one is begun, so after this call the data set can take
    // values in either case.
    if (HasRecord())
        ds->Edit();
    else
        Insert();
}

void TDVDBObject::Append() {
    // A pending record is saved before the new one starts; if that fails, the exception leaves the
    // old one in editing.
    Post();
    if (SingleDS && !ds->Active())
        OpenEmpty();
    ds->Append();
}

void TDVDBObject::Insert() {
    Post();
    if (SingleDS && !ds->Active())
        OpenEmpty();
    ds->Insert();
}

void TDVDBObject::Post() {
    if (!IsEditing(ds))
        return;
    Posting = true;
    try {
        ds->Post();
    } catch (...) {
        Posting = false;
        throw;
    }
    Posting = false;
}

void TDVDBObject::Cancel() {
    if (IsEditing(ds))
        ds->Cancel();
}

void TDVDBObject::Lock() {
    Log("Lock", "Lfdnr: " + std::to_string(GetLfdnr()));
    // The short form of the question applies to this explicit lock only; inserting, updating and
    // deleting pass LockMode unchanged.
    Slave->Lock(LockMode == lhAskAbort ? lhAskAbortShort : LockMode);
}

// Reads the current row again and copies it into the data set. It returns whether the row was
// found, and false for a nested call. A record being inserted counts as found, since the database
// has nothing to read yet.
bool TDVDBObject::RefreshRecord() {
    if (Refreshing)
        return false;
    if (ds->State() == vcl::dsInsert)
        return true;
    ds->DisableControls();
    // While this is set, cbBeforeEdit, cbAfterEdit and cbBeforePost return at once. The Edit and
    // Post below therefore change only the local copy, with no transaction, lock or SQL update.
    Refreshing = true;
    bool edited = false;
    bool found = false;
    try {
        if (ds->State() != vcl::dsEdit) {
            ds->Edit();
            edited = true;
        }
        // The parameter must be set before FetchRow runs the select by key; without such a
        // parameter nothing is done.
        if (JoinUser && Slave->SelectByKeyQuery())
            if (vcl::TParam* p = Slave->SelectByKeyQuery()->Params->FindParam("JOINBENUTZERLFDNR"))
                p->SetAsInteger(int32_t(PrgData()->UserLfdnr));
        found = Slave->FetchRow(LfdnrField ? LfdnrField->FieldName() : "LFDNR", GetLfdnr());
        Slave->RememberTime();
        // Only an edit begun here is ended here; if the user was already editing, the record stays
        // open.
        if (edited)
            ds->Post();
    } catch (...) {
        ds->EnableControls();
        Refreshing = false;
        if (edited && IsEditing(ds))
            ds->Post();
        throw;
    }
    Refreshing = false;
    ds->EnableControls();
    DoDataChange(3);
    return found;
}

void TDVDBObject::RefreshJoinedTables() {
    ds->DisableControls();
    try {
        Slave->RefreshJoinedTables();
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

// ---- Handlers ---------------------------------------------------------------------------

void TDVDBObject::DoNewRecord() {
    // One reading of the clock serves both stamps, so a new record has equal times of creation and
    // change. The key is drawn before OnNewRecord, which can already use it; if the record is
    // cancelled, that number stays unused.
    const vcl::TDateTime now = vcl::Now();
    if (LfdnrField && Generator)
        LfdnrField->SetAsInteger(Generator->NextID());
    if (AngelegtAmField)
        AngelegtAmField->SetAsDateTime(now);
    if (AngelegtVonField)
        AngelegtVonField->SetAsString(AuditUser());
    if (GeaendertAmField)
        GeaendertAmField->SetAsDateTime(now);
    if (GeaendertVonField)
        GeaendertVonField->SetAsString(AuditUser());
    if (OnNewRecord)
        OnNewRecord(this);
    Observer->Notify(this, 2);
}

void TDVDBObject::DoCalcFields() {
    if (OnCalcFields)
        OnCalcFields(this);
    Observer->Notify(this, 3);
}

// Runs after the SQL write but before AutoCommit, so work done in OnAfterWrite belongs to the same
// transaction. On a save the observers get code 6, then 7 here, then 8 once the data set has
// posted.
void TDVDBObject::DoAfterWrite() {
    if (OnAfterWrite)
        OnAfterWrite(this, ds);
    Observer->Notify(this, 7);
}

void TDVDBObject::DoBeforePost() {
    const vcl::TDateTime now = vcl::Now();
    if (GeaendertAmField)
        GeaendertAmField->SetAsDateTime(now);
    if (GeaendertVonField)
        GeaendertVonField->SetAsString(AuditUser());
    if (OnBeforePost)
        OnBeforePost(this);
    Observer->Notify(this, 6);
}

void TDVDBObject::cbBeforeInsert() {
    Log("cbBeforeInsert", "Lfdnr: " + std::to_string(GetLfdnr()));
    AutoStart();
}

void TDVDBObject::cbBeforeEdit() {
    if (Refreshing)
        return;
    // The handler and the observers come before AutoStart, so an exception that refuses the edit
    // leaves no transaction open.
    if (OnBeforeEdit)
        OnBeforeEdit(this);
    Observer->Notify(this, 4);
    Log("cbBeforeEdit", "Lfdnr: " + std::to_string(GetLfdnr()));
    AutoStart();
    if (!AutoLock)
        return;
    try {
        Lock();
    } catch (const std::exception& e) {
        WriteException(e, "In cbBeforeEdit");
        // Rethrowing stops the data set from entering the edit state, so the transaction just
        // started has no more use.
        AutoRollback();
        throw;
    }
}

void TDVDBObject::cbAfterEdit() {
    if (Refreshing)
        return;
    // RefreshRecord finds the data set in editing and leaves it there. It also remembers the time
    // itself, which is why only the other branch calls RememberTime.
    if (AutoRefresh)
        RefreshRecord();
    else
        Slave->RememberTime();
    if (OnAfterEdit)
        OnAfterEdit(this);
    Observer->Notify(this, 5);
}

// Inserts the record and cures a generator that lags behind the table. Rounds 0 to 4 may repair,
// so there are at most five repairs and six attempts; other errors, or a missing generator or key
// field, are passed on at once.
void TDVDBObject::RepairKeyAndInsert() {
    for (int round = 0;; ++round) {
        try {
            if (!Slave->Insert(LockMode))
                Log("cbBeforePost", "Insert FALSE");
            return;
        } catch (const std::exception& e) {
            if (!IsPrimaryKeyException(e) || round >= MaxKeyRepairs || !Generator || !LfdnrField)
                throw;
        }
        auto max = Provider->CreateQuery("select max(LFDNR) from " + MainTable);
        max->Open();
        const vcl::TField* top = max->DataSet->Fields()->Fields(0);
        // If the highest key is 120 and the generator had drawn 118, it is set to 121, the record
        // gets 121 and the insert is tried again. An empty table starts at 1.
        const int32_t next = top->IsNull() ? 1 : top->AsInteger() + 1;
        max->DataSet->Close();
        Generator->SetValue(next);
        LfdnrField->SetAsInteger(Generator->NextID());
    }
}

void TDVDBObject::WriteRecord() {
    if (ds->State() == vcl::dsInsert)
        RepairKeyAndInsert();
    else if (ds->State() == vcl::dsEdit)
        Slave->Update(LockMode);
    // The order matters: an exception from a handler comes before the commit, so cbBeforePost can
    // still roll the write back.
    DoAfterWrite();
    AutoCommit();
}

void TDVDBObject::cbBeforePost() {
    if (Refreshing)
        return;
    DoBeforePost();
    Log("cbBeforePost", "Lfdnr: " + std::to_string(GetLfdnr()));
    // Each pass is one attempt at the write. The stamps and OnBeforePost above are not repeated on
    // a retry.
    for (;;) {
        try {
            WriteRecord();
            return;
        } catch (const std::exception& e) {
            WriteException(e, "In cbBeforePost");
            // The failed write is undone, then a new transaction is opened because the record
            // stays in editing and may be written again, by a retry or a later post.
            AutoRollback();
            AutoStart();
            if (!ds->OnPostError)
                throw;
            vcl::EDatabaseError error(e.what());
            vcl::TDataAction action = vcl::daFail;
            ds->OnPostError(ds, error, action);
            // Retry starts the loop again, abort raises the silent exception that shows no
            // message, and any other answer passes on the original error.
            if (action == vcl::daRetry)
                continue;
            if (action == vcl::daAbort)
                vcl::Abort();
            throw;
        }
    }
}

void TDVDBObject::cbAfterPost() {
    if (ClientDataSet)
        ClientDataSet->ApplyUpdates(0);
    else
        SelectQuery->ApplyUpdates();
    Observer->Notify(this, 8);
}

void TDVDBObject::cbBeforeCancel() {
    Log("cbBeforeCancel", "Lfdnr: " + std::to_string(GetLfdnr()));
    // Cancelling commits: the record itself has not been written yet, so this mainly ends the
    // transaction. Other statements run in it since the edit began are kept.
    AutoCommit();
}

void TDVDBObject::cbAfterCancel() {
    DoDataChange(4);
}

void TDVDBObject::cbBeforeDelete() {
    Log("cbBeforeDelete", "Lfdnr: " + std::to_string(GetLfdnr()));
    // A record still being inserted is not in the database, so only its transaction is ended and
    // no delete is sent.
    if (ds->State() == vcl::dsInsert) {
        AutoCommit();
        return;
    }
    // In the edit state cbBeforeEdit has already tried to start the transaction.
    if (ds->State() != vcl::dsEdit)
        AutoStart();
    try {
        Slave->Delete(LockMode);
        AutoCommit();
    } catch (...) {
        AutoRollback();
        throw;
    }
}

// ---- Transactions -----------------------------------------------------------------------

void TDVDBObject::AutoStart() {
    // If another object holds the provider's transaction, IntStartTransaction returns without
    // taking ownership. AutoCommit and AutoRollback then do nothing, and the outer holder decides
    // about this object's writes.
    if (AutoTransaction && !OwnTransaction)
        IntStartTransaction();
}

void TDVDBObject::AutoCommit() {
    if (AutoTransaction && OwnTransaction && AutoTransactionOpen)
        IntCommit();
}

void TDVDBObject::AutoRollback() {
    if (AutoTransaction && OwnTransaction && AutoTransactionOpen)
        IntRollback();
}

void TDVDBObject::IntStartTransaction() {
    if (OwnTransaction) {
        MsgDebug("Transaktion schon aktiv", true);
        return;
    }
    if (Provider->InTransaction()) {
        Log("IntStartTransaction", vcl::LoadResString(SDVAlreadyActive));
        return;
    }
    Provider->StartTransaction();
    OwnTransaction = true;
    AutoTransactionOpen = true;
    Holder() = ClassName() + "(" + std::to_string(ObjectID) + ")";
    Log("IntStartTransaction", "Status: Aktiv");
}

// Only the object that started the transaction may end it; for others the call is logged and has
// no effect.
void TDVDBObject::EndOwnTransaction(const char* Element, bool CommitIt) {
    if (!OwnTransaction) {
        Log(Element, vcl::LoadResString(SDVNotHisTransaction));
        return;
    }
    Log(Element, "Status: Beginning");
    if (CommitIt)
        Provider->Commit();
    else
        Provider->Rollback();
    Log(Element, "Status: Done");
    // The flags fall only after the provider call has succeeded. When a commit fails, the object
    // still counts as owner, so AutoRollback in cbBeforePost can undo the work.
    OwnTransaction = false;
    AutoTransactionOpen = false;
    Holder().clear();
}

void TDVDBObject::IntCommit() {
    EndOwnTransaction("IntCommit", true);
}

void TDVDBObject::IntRollback() {
    EndOwnTransaction("IntRollback", false);
}

void TDVDBObject::Commit() {
    EndOwnTransaction("Commit", true);
}

// ---- Open and scroll ------------------------------------------------------------------

void TDVDBObject::cbAfterOpen() {
    // Opening a data set with records also fires the scroll event, which reports change 2. An
    // empty one does not scroll, so it is reported here as change 1.
    if (ds->IsEmpty())
        DoDataChange(1);
}

void TDVDBObject::cbAfterScroll() {
    DoDataChange(2);
}

void TDVDBObject::cbBeforeScroll() {
    Observer->Notify(this, 9);
}
