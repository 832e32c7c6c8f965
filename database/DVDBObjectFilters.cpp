// The business object's filters, opening, counting, order and navigation.
#include "database/DVDBObject.h"

#include "database/DVClientDataSet.h"
#include "database/DVDBDialect.h"
#include "database/diagnosysobj.h"
#include "database/kxVZBLConnection.h"
#include "database/prgdataobj.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

#include <limits>

namespace {

constinit const vcl::TResStringRec SPrepareDatasetError{"Fehler in PrepareDataset aufgetreten:"};
constinit const vcl::TResStringRec SOpenError{"Fehler in Open aufgetreten:"};
constinit const vcl::TResStringRec SOpenLfdnrError{"Fehler in OpenLfdnr aufgetreten"};
constinit const vcl::TResStringRec SOpenEmptyError{"Fehler in OpenEmpty aufgetreten"};
constinit const vcl::TResStringRec SGetCountError{"Fehler in GetCount aufgetreten:"};
constinit const vcl::TResStringRec SCloseInEditMode{"Datenmenge im Editiermodus!"};
constinit const vcl::TResStringRec SClosePostFailed{"In Close: Post schlägt fehl."};
constinit const vcl::TResStringRec SEofNotSupported{"EOF wird nicht von TSQLSingleDS unterstützt!"};
constinit const vcl::TResStringRec SBofNotSupported{"BOF wird nicht von TSQLSingleDS unterstützt!"};

// Keys go to the statements as 32-bit integers; a larger one is refused, not cut.
int32_t KeyParam(int64_t Key) {
    // The range is tested before the cast because int32_t(Key) would otherwise wrap silently:
    // 2147483647 passes, while 2147483648 raises the range error instead of selecting by a wrong
    // negative key.
    if (Key < std::numeric_limits<int32_t>::min() || Key > std::numeric_limits<int32_t>::max())
        throw vcl::ERangeError("Fehler bei Bereichsprüfung");
    return int32_t(Key);
}

// Empty when no program settings exist, so the mark condition built from it then compares with an
// empty user code instead of dereferencing null.
std::string CurrentUserKuerzel() {
    return ProgramSettings ? GetKuerzel(ProgramSettings->GetUserInfo()) : "";
}

// Zero means "not set" in the saved filter, so it is written as an empty string; LoadFilter turns
// that back into 0 through its default value.
std::string NumberOrEmpty(int64_t Value) {
    return Value ? std::to_string(Value) : "";
}

// A null data set counts as not editing, so callers may ask before one is bound.
bool Editing(const vcl::TDataSet* DataSet) {
    return DataSet && (DataSet->State() == vcl::dsEdit || DataSet->State() == vcl::dsInsert);
}

// The SQL-wait cursor while a statement runs, the former cursor afterwards; nothing
// without a screen.
class TWaitCursor {
public:
    // Screen is tested here and again in the destructor, because it may be gone by the time the
    // statement ends. Nested instances restore in reverse order, so the outermost one brings back
    // the cursor found at the start.
    explicit TWaitCursor(bool Show) : FShow(Show && vcl::Screen) {
        if (FShow) {
            FSaved = vcl::Screen->Cursor();
            vcl::Screen->SetCursor(vcl::crSQLWait);
        }
    }
    ~TWaitCursor() {
        if (FShow && vcl::Screen)
            vcl::Screen->SetCursor(FSaved);
    }
    // A copy would restore the saved cursor a second time, possibly while the original still wants
    // the wait cursor.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool FShow;
    vcl::TCursor FSaved = vcl::crDefault;
};

// The statement an open sends, when the diagnosis log traces SQL.
void TraceOpenSQL(const TDVDBObject& Object) {
    // Callers run this before ds->Open(), so a statement that fails is in the log as well.
    if (DGS()->Active && DGS()->SQL)
        DGS()->Add("OpenObjSQL", "", Object.SelectQuery->GetSQL());
}

} // namespace

// ---- Filter state ---------------------------------------------------------------------

void TDVDBObject::CreateFilters() {
    if (Provider)
        Filters->SetDBaseType(Provider->DBaseType());
    // Both date columns get a lower and an upper bound under separate names, so either end of the
    // range can be set alone and the two values do not share a parameter.
    Filters->AddGEDateFilter(MainAlias, "ANGELEGTAM", "ANGELEGTAMVON");
    Filters->AddLEDateFilter(MainAlias, "ANGELEGTAM", "ANGELEGTAMBIS");
    Filters->AddGEDateFilter(MainAlias, "GEAENDERTAM", "GEAENDERTAMVON");
    Filters->AddLEDateFilter(MainAlias, "GEAENDERTAM", "GEAENDERTAMBIS");
    Filters->AddStringFilter(MainAlias, "GEAENDERTVON", 3, fqutUpper, fputUpper, "GEAENDERTVON");
    // Evaluated by BuildWhere itself.
    MarkFilter = Filters->AddBoolFilter("MARK", "MARK", "MARK");
    MarkFilter->SetManual(true);
}

std::string TDVDBObject::GetFullTextSQL() {
    // Yields an empty text without a search term; BuildWhere therefore tests Volltext itself, as
    // wrapping the empty result would give the invalid condition "()".
    if (Volltext.empty())
        return "";
    return Query->FullTextSQL(Volltext, true, Slave->FilterMode(), -1);
}

// Rebuilds the slave's conditions from the filter state, starting from an empty list so that a
// second call does not add them twice. Values of keys and filters stay out of the text as
// parameters; SetFilterParams must test the same states, or a named parameter would be missing or
// left unset.
void TDVDBObject::BuildWhere() {
    Slave->ClearWhere();
    // A key and the deliberately empty result share one condition: with FilterEmpty the parameter
    // gets 0, otherwise the wanted key. That way both cases use the same form of select.
    if (Lfdnr != 0 || FilterEmpty)
        Slave->AddParamCondition(MainAlias, "LFDNR", "LFDNR");
    if (InvLfdnr != 0)
        Slave->AddCondition(MainAlias + ".LFDNR<>:INVLFDNR");
    Slave->FirstRows = MaxRows;
    Slave->SkipRows = StartRow;
    const uint8_t mark = MarkFilter ? MarkFilter->State() : 0;
    // State 1 keeps the records the current user has marked, state 2 puts "not " in front and
    // keeps the unmarked ones; other states add nothing. The user code goes in as a quoted
    // literal, so a change of user only takes effect once the condition is built again.
    if (mark == 1 || mark == 2)
        Slave->AddCondition(std::string(mark == 2 ? "not " : "") + "exists (select mnew.lfdnr from MARK mnew where mnew." +
                            MarkLinkField + "=" + MainAlias + ".LFDNR and mnew.benutzerkuerzel=" +
                            DVSQLLiteral(CurrentUserKuerzel()) + ")");
    // The parentheses keep an "or" inside the free text together: "a=1 or b=2" must not let b=2
    // bypass the conditions beside it.
    if (!FilterText.empty())
        Slave->AddCondition("(" + FilterText + ")");
    if (FilterItems->Count() > 0 && FilterItems->Active) {
        const std::string items = FilterItems->FilterSQL();
        if (!items.empty())
            Slave->AddCondition("(" + items + ")");
    }
    if (!Volltext.empty())
        Slave->AddCondition("(" + GetFullTextSQL() + ")");
    Slave->AddCondition(Filters->FilterSQL(Slave->FilterMode()));
}

// Binds the values for the conditions BuildWhere made. It runs on each open, even when the select
// is reused, and GetCount passes the parameters of its own query, so it must work on the Params it
// is given and not on SelectQuery.
void TDVDBObject::SetFilterParams(vcl::TParams* Params) {
    if (FilterEmpty)
        Params->ParamByName("LFDNR")->SetAsInteger(0);
    // Comes after the FilterEmpty case, so if both are set the key replaces the 0.
    if (Lfdnr != 0)
        Params->ParamByName("LFDNR")->SetAsInteger(KeyParam(Lfdnr));
    if (InvLfdnr != 0)
        Params->ParamByName("INVLFDNR")->SetAsInteger(KeyParam(InvLfdnr));
    if (JoinUser)
        Params->ParamByName("JOINBENUTZERLFDNR")->SetAsInteger(KeyParam(PrgData()->UserLfdnr));
    if (FilterItems->Active)
        FilterItems->SetParams(Params);
    Filters->SetParams(Params, Slave->FilterMode());
}

// Puts the filter state back to no restriction, including the row window and the prepared-key
// flag. Sort order and the mark link field are not touched.
void TDVDBObject::ClearFilter() {
    Slave->SetFilterMode(0);
    FilterEmpty = false;
    FilterText.clear();
    Lfdnr = InvLfdnr = MaxRows = StartRow = 0;
    Volltext.clear();
    Filters->ClearAll();
    LfdnrOpen = false;
    FilterItems->Clear();
}

void TDVDBObject::CopyFilter(TDVDBObject* Other) {
    // The select may now carry other conditions, so the next OpenLfdnr must not treat it as a bare
    // key select; with the flag off it clears the copied filter first.
    LfdnrOpen = false;
    Slave->SetFilterMode(Other->Slave->FilterMode());
    Lfdnr = Other->Lfdnr;
    InvLfdnr = Other->InvLfdnr;
    MaxRows = Other->MaxRows;
    StartRow = Other->StartRow;
    FilterEmpty = Other->FilterEmpty;
    Volltext = Other->Volltext;
    FilterText = Other->FilterText;
    FilterItems->AssignFrom(*Other->FilterItems);
    // A failed copy of the typed filters is only reported to the debug output; the state copied
    // above stays in place and the caller gets no error.
    if (!Filters->CopyFrom(*Other->Filters))
        MsgDebug("CopyFilter", false);
}

// Writes the state under fixed names that LoadFilter reads back; a name changed in one place must
// be changed in the other, or that value silently loads as its default.
void TDVDBObject::SaveFilter(vcl::TStrings& Lines) {
    Lines.SetValues("Filterart", NumberOrEmpty(Slave->FilterMode()));
    Lines.SetValues("Lfdnr", NumberOrEmpty(Lfdnr));
    Lines.SetValues("InvLfdnr", NumberOrEmpty(InvLfdnr));
    Lines.SetValues("Empty", FilterEmpty ? "J" : "");
    Lines.SetValues("MaxRows", NumberOrEmpty(MaxRows));
    Lines.SetValues("StartRow", NumberOrEmpty(StartRow));
    Lines.SetValues("Volltext", Volltext);
    Lines.SetValues("Filter", FilterText);
    Lines.SetValues("FilterItems", FilterItems->SaveToText());
    Filters->SaveToStrings(Lines);
}

// Starts from a cleared filter, so entries absent from Lines end up at their defaults rather than
// keeping the former value. Numbers that cannot be read become 0, and only the exact text "J"
// switches the empty filter on.
void TDVDBObject::LoadFilter(const vcl::TStrings& Lines) {
    ClearFilter();
    Slave->SetFilterMode(uint8_t(vcl::StrToIntDef(Lines.Values("Filterart"), 0)));
    Lfdnr = vcl::StrToInt64Def(Lines.Values("Lfdnr"), 0);
    InvLfdnr = vcl::StrToInt64Def(Lines.Values("InvLfdnr"), 0);
    FilterEmpty = Lines.Values("Empty") == "J";
    MaxRows = vcl::StrToIntDef(Lines.Values("MaxRows"), 0);
    StartRow = vcl::StrToIntDef(Lines.Values("StartRow"), 0);
    Volltext = Lines.Values("Volltext");
    FilterText = Lines.Values("Filter");
    FilterItems->LoadFromText(Lines.Values("FilterItems"));
    Filters->LoadFromStrings(Lines);
}

// To be called after changing plain members such as FilterText or Lfdnr directly: these carry no
// change mark of their own, and PrepareDataset would otherwise reuse the old select.
void TDVDBObject::FilterChanged() {
    Filters->SetChanged(true);
}

// ---- Opening and counting -------------------------------------------------------------

std::string TDVDBObject::AddObjectInfo(const std::string& Prefix, const std::string& Message) const {
    // The context goes on separate lines, and the creator and active form are left out when empty,
    // so the message has no labels without a value.
    std::string text = Prefix.empty() ? Message : Prefix + " " + Message;
    text += "\r\nObjekt: " + ClassName();
    if (!CreatedBy.empty())
        text += "\r\nErzeugt von: " + CreatedBy;
    const std::string form = DVActiveFormName();
    if (!form.empty())
        text += "\r\nAktives Formular: " + form;
    return text;
}

// Brings the select up to date and binds its values. Building text is skipped while nothing has
// changed, which is what makes repeated key opens cheap; the parameters are set each time, since a
// new key changes only a value.
void TDVDBObject::PrepareDataset() {
    // Existing filter items force a rebuild whether or not the typed filters report a change.
    if (Filters->Changed() || FilterItems->Count() > 0) {
        try {
            // The order matters: conditions are collected, then applied to the slave, and only
            // then is the select generated from them.
            BuildWhere();
            Slave->ApplyWhere();
            Slave->GenerateSelect();
        } catch (vcl::Exception& E) {
            // The message is changed on the caught reference and the same exception is raised
            // again, so its type survives for handlers further up.
            E.SetMessage(AddObjectInfo(vcl::LoadResString(SPrepareDatasetError), E.Message()));
            throw;
        }
        // Reached only after a successful build; after a failure the change mark stays set and the
        // next open tries again. The select is no longer known to be a key select, so OpenLfdnr
        // has to set its flag anew after opening.
        Filters->SetChanged(false);
        LfdnrOpen = false;
    }
    SetFilterParams(SelectQuery->Params);
    if (ClientDataSet && ds == static_cast<vcl::TDataSet*>(ClientDataSet.get())) {
        // The client data set keeps its own parameter list. It is emptied and fetched again after
        // SetFilterParams, so that it takes the values just bound instead of those of the previous
        // open.
        ClientDataSet->SetProvider(DataSetProvider.get());
        ClientDataSet->Params()->Clear();
        ClientDataSet->FetchParams();
    }
}

// Opens with the filter as it stands. Close comes first and may post a pending edit, so a failed
// write stops the open before the select is touched.
void TDVDBObject::Open() {
    Log("Open", "");
    // Objects with their own provider open without the wait cursor, whatever ShowHourglass says.
    TWaitCursor cursor(!HasOwnProvider && ShowHourglass);
    Opening = true;
    try {
        Close();
        PrepareDataset();
        TraceOpenSQL(*this);
        try {
            ds->Open();
        } catch (vcl::Exception& E) {
            E.SetMessage(AddObjectInfo(vcl::LoadResString(SOpenError), E.Message()) + "\r\n" + SelectQuery->GetSQL());
            throw;
        }
    } catch (...) {
        // The flag is cleared before the notification on both paths, so handlers see the open as
        // finished; they are told about a failed open too, because the former rows are already
        // closed.
        Opening = false;
        DoDataChange(5);
        throw;
    }
    Opening = false;
    DoDataChange(5);
}

bool TDVDBObject::OpenLfdnr(int64_t Key) {
    if (Key == 0) {
        // Key 0 stands for no record: the data set is still opened, but without rows, and the
        // result is false.
        OpenEmpty();
        return false;
    }
    // Key after key reuses the prepared key select and only changes its parameter.
    if (Filters->Changed() || FilterItems->Count() > 0 || !LfdnrOpen)
        ClearFilter();
    // Set after the possible ClearFilter, which would reset it to 0. For keys 5 and then 7, the
    // first call prepares the select and the second, with no filter change between, only binds 7.
    Lfdnr = Key;
    Close();
    Log("OpenLfdnr", "Lfdnr: " + std::to_string(Key));
    try {
        PrepareDataset();
        TraceOpenSQL(*this);
        ds->Open();
        // Set only once the open has succeeded, and after PrepareDataset, which clears it whenever
        // it rebuilds.
        LfdnrOpen = true;
    } catch (vcl::Exception& E) {
        E.SetMessage(AddObjectInfo(vcl::LoadResString(SOpenLfdnrError), E.Message()));
        throw;
    }
    return HasRecord();
}

// Opens the data set with the condition LFDNR = 0, which gives the columns without loading
// existing rows, for instance before an Append. The former filter is lost, as ClearFilter runs
// first.
void TDVDBObject::OpenEmpty() {
    Log("OpenEmpty", "");
    ClearFilter();
    FilterEmpty = true;
    // The next open builds its select without the empty condition.
    auto forget = [this] {
        FilterEmpty = false;
        Filters->SetChanged(true);
    };
    try {
        Close();
        PrepareDataset();
        TraceOpenSQL(*this);
        ds->Open();
    } catch (vcl::Exception& E) {
        forget();
        E.SetMessage(AddObjectInfo(vcl::LoadResString(SOpenEmptyError), E.Message()));
        throw;
    } catch (...) {
        // Errors that are no vcl::Exception get no added text, but the empty condition must be
        // dropped for them too, or later opens would stay empty.
        forget();
        throw;
    }
    forget();
}

void TDVDBObject::OpenAll() {
    ClearFilter();
    Open();
}

void TDVDBObject::Close() {
    if (!ds)
        return;
    if (ds->Active())
        Log("Close", "");
    // Closing would discard an unsaved edit, so it is posted first. If the post fails, the error
    // leaves Close before ds->Close() and the edit buffer stays open.
    if (Editing(ds)) {
        Log("CloseError", vcl::LoadResString(SCloseInEditMode));
        try {
            Post();
        } catch (std::exception& E) {
            // Logged and raised: a change that could not be written is never closed away.
            WriteException(E, vcl::LoadResString(SClosePostFailed));
            throw;
        }
    }
    ds->Close();
}

// Counts the rows matching the current filter with a separate query, leaving the opened data set
// and its position alone. The statement is put together from the slave's columns, tables and
// conditions, so MaxRows and StartRow do not limit the result.
int32_t TDVDBObject::GetCount() {
    if (!FCountQuery)
        FCountQuery = Provider->CreateQuery();
    FCountQuery->DataSet->Close();
    // After OpenLfdnr the conditions still belong to a key select, so they are rebuilt here as
    // well. Otherwise the conditions last applied are reused.
    if (Filters->Changed() || FilterItems->Count() > 0 || LfdnrOpen) {
        BuildWhere();
        Slave->ApplyWhere();
        // The object's own select still has to be built again.
        Filters->SetChanged(true);
        LfdnrOpen = false;
    }
    const std::string where = Slave->Where().empty() ? "" : " where " + Slave->Where();
    // A distinct select is counted by its rows: its columns need not have distinct names,
    // which a derived table would require.
    const bool distinct = Slave->Distinct();
    const std::string sql = distinct ? "select distinct " + Slave->SelectCol() + " from " + Slave->SelectFrom() + where
                                     : "select count(*) from " + Slave->SelectFrom() + where;
    int32_t result = 0;
    try {
        // The text must be set before the parameters, since SetFilterParams looks them up by the
        // names used in this statement.
        FCountQuery->SetSQL(sql);
        FCountQuery->SetPrepared(true);
        SetFilterParams(FCountQuery->Params);
        FCountQuery->Open();
        vcl::TDataSet* rows = FCountQuery->DataSet;
        if (distinct) {
            for (rows->First(); !rows->Eof(); rows->Next())
                ++result;
        } else {
            result = rows->Fields()->Fields(0)->AsInteger();
        }
    } catch (vcl::Exception& E) {
        E.SetMessage(AddObjectInfo(vcl::LoadResString(SGetCountError), E.Message() + "\r\n" + sql));
        throw;
    }
    FCountQuery->DataSet->Close();
    return result;
}

// ---- Order and navigation -------------------------------------------------------------

void TDVDBObject::SetOrderBy(const std::vector<vcl::TField*>& Fields, bool Descending, const std::string& Collation) {
    // No fields means back to the default order. Otherwise one direction and one collation apply
    // to the whole list, in the order given.
    if (Fields.empty()) {
        Slave->OrderBy = DefaultOrderBy;
    } else {
        std::vector<TDVOrderByEntry> entries;
        for (vcl::TField* field : Fields)
            entries.push_back(TDVOrderByEntry{field, Descending, Collation});
        Slave->SetOrderBy(entries);
    }
    // The order is part of the generated select, so it must be rebuilt. An open data set is
    // reopened at once, which posts a pending edit through Close; a closed one gets the new order
    // at its next open.
    Filters->SetChanged(true);
    if (ds->Active())
        Open();
}

// The four moves post first, so a failed write raises before the record changes. With SingleDS the
// target key is looked up and opened through OpenLfdnr, which replaces the loaded record; without
// it the data set moves within its rows.
void TDVDBObject::First() {
    Post();
    if (SingleDS)
        OpenLfdnr(SingleDS->First());
    else
        ds->First();
}

void TDVDBObject::Next() {
    Post();
    if (SingleDS)
        OpenLfdnr(SingleDS->NextOrLast());
    else
        ds->Next();
}

void TDVDBObject::Prior() {
    Post();
    if (SingleDS)
        OpenLfdnr(SingleDS->PriorOrFirst());
    else
        ds->Prior();
}

void TDVDBObject::Last() {
    Post();
    if (SingleDS)
        OpenLfdnr(SingleDS->Last());
    else
        ds->Last();
}

bool TDVDBObject::Eof() {
    // With SingleDS the data set is opened for one key at a time, so its end says nothing about
    // the end of the table.
    vcl::Assert(!SingleDS, vcl::LoadResString(SEofNotSupported));
    return ds->Eof();
}

bool TDVDBObject::Bof() {
    vcl::Assert(!SingleDS, vcl::LoadResString(SBofNotSupported));
    return ds->Bof();
}

bool TDVDBObject::HasRecord() {
    if (SingleDS)
        return SingleDS->HasRecord();
    if (!ds || !ds->Active())
        return false;
    // During an insert into an empty data set Bof and Eof can both be true, yet there is a record
    // being edited, so this test comes before theirs.
    if (Editing(ds))
        return true;
    return !(ds->Bof() && ds->Eof());
}

// Switches navigation to key-by-key loading; calling it again changes nothing. SingleDS works on
// the same ds, so MainTable, ds and Provider must be set before the call.
void TDVDBObject::UseSingleDS() {
    if (SingleDS)
        return;
    SingleDS = std::make_unique<TSQLSingleDS>();
    SingleDS->SetProvider(Provider);
    SingleDS->DataSet = ds;
    SingleDS->SetIDField("LFDNR");
    SingleDS->SetTable(MainTable);
}

void TDVDBObject::Delete() {
    if (!SingleDS) {
        ds->Delete();
        return;
    }
    const int64_t current = GetLfdnr();
    // The neighbour is looked up before the delete, while the current record still gives the
    // position. With keys 3, 5 and 8, deleting 5 moves to 3; deleting 3 finds no earlier key, gets
    // 3 back and so tries the next, 5. If that is the same key too, it was the last record and 0
    // opens the empty set.
    int64_t next = SingleDS->PriorOrFirst();
    if (next == current)
        next = SingleDS->NextOrLast();
    if (next == current)
        next = 0;
    ds->Delete();
    OpenLfdnr(next);
}

// Calls the object's own handler first, then the observer; an exception from the handler skips the
// observer. DataChangeDepth counts nested calls, as a handler may cause another change, and is
// lowered on the error path too so it does not stay raised.
void TDVDBObject::DoDataChange(int32_t Kind) {
    DataChangeKind = Kind;
    ++DataChangeDepth;
    try {
        if (OnDataChange)
            OnDataChange(this);
    } catch (...) {
        --DataChangeDepth;
        throw;
    }
    --DataChangeDepth;
    Observer->Notify(this, 1);
}

// ---- TDVQueryFilterLinkObjItem --------------------------------------------------------

void TDVQueryFilterLinkObjItem::SetLinkObject(TDVDBObject* Value) {
    // Only the pointer is kept and nothing here frees it, so the linked object must outlive the
    // link or be cleared with ClearLinkObj.
    FLinkObject = Value;
    SetActive(Value != nullptr);
    Changed();
}

void TDVQueryFilterLinkObjItem::ClearLinkObj() {
    FLinkObject = nullptr;
    SetActive(false);
}

void TDVQueryFilterLinkObjItem::AddSQL(uint8_t, std::string& Text) {
    // The parameter is named after the filter, and SetParams looks it up by that same name; an
    // inactive link gives no condition.
    Text = Active() ? FieldExpr() + "=:" + Name() : "";
}

void TDVQueryFilterLinkObjItem::SetParams(vcl::TParams* Params, uint8_t) {
    // The key is read at binding time, so when the linked object has moved to another record,
    // reopening picks up the new key without a new select.
    if (Active() && FLinkObject)
        Params->ParamByName(Name())->SetAsInteger(KeyParam(FLinkObject->GetLfdnr()));
}

void TDVQueryFilterLinkObjItem::LoadFromStrings(const vcl::TStrings&) {}

void TDVQueryFilterLinkObjItem::SaveToStrings(vcl::TStrings&) const {}
