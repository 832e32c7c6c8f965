/*
 * Classifies database errors, copies values between fields and parameters, and sends the opens,
 * executions and prepares of the traced data sets through one wrapper, runTraced. The wrapper
 * builds a TDVTracedOperation, which opens a log element when the SQL switch is on, then runs the
 * inherited method, adds time, plan and any row count, and closes the element on destruction. A
 * statement's InTrace flag is shared by its methods, so an open or prepare inside a traced run is
 * recognised as nested. Thread-local state spans nested operations and keeps one failure from
 * being logged at each level.
 */
#include "database/DVDBTrace.h"

#include "Runtime/kxStr.h"
#include "database/diagnosysobj.h"
#include "platform/db/Driver.h"

#include <cmath>
#include <string_view>
#include <type_traits>

namespace {

bool ContainsText(const std::string& Text, const char* Part) {
    return Pos(Part, Text, false) > 0;
}

const db::EDbError* DbErrorOf(const std::exception& E) {
    return dynamic_cast<const db::EDbError*>(&E);
}

} // namespace

bool IsPrimaryKeyException(const std::exception& E) {
    if (const db::EDbError* e = DbErrorOf(E))
        return e->Kind() == db::ErrorKind::PrimaryKeyViolation;
    return ContainsText(E.what(), "_PK");
}

bool IsUniqueException(const std::exception& E) {
    if (const db::EDbError* e = DbErrorOf(E))
        return e->Kind() == db::ErrorKind::UniqueViolation;
    std::string text = E.what();
    return ContainsText(text, "_UK") || (ContainsText(text, "@1") && ContainsText(text, "@2"));
}

bool IsLockException(const std::exception& E) {
    if (const db::EDbError* e = DbErrorOf(E)) {
        db::ErrorKind kind = e->Kind();
        return kind == db::ErrorKind::LockConflict || kind == db::ErrorKind::UpdateConflict ||
               kind == db::ErrorKind::Deadlock;
    }
    return ContainsText(E.what(), "LOCK");
}

// ---------------------------------------------------------------------------------------
// Field and parameter routines

namespace {

bool IsUniParam(const vcl::TParam* P) {
    return dynamic_cast<const db::TUniParam*>(P) != nullptr;
}

// The null test comes first because a null D can read as a default: with D null and Value 0,
// comparing alone could find them equal and leave D null.
template <class T, class Read, class Write> void CopyIfDifferent(vcl::TField* D, const T& Value, Read read, Write write) {
    if (D->IsNull() || !(read(D) == Value))
        write(D, Value);
}

} // namespace

// Only trailing zero bytes go; one between other characters stays. The four bytes a, 0, b, 0
// become a, 0, b, and a text of nothing but zero bytes becomes empty.
std::string TrimNullByteFromMemo(const std::string& Text) {
    size_t end = Text.find_last_not_of('\0');
    return end == std::string::npos ? std::string() : Text.substr(0, end + 1);
}

void AssignFieldValue(vcl::TField* D, const vcl::TField* S) {
    using namespace vcl;
    if (S->IsNull()) {
        D->Clear();
        return;
    }
    auto asText = [](const TField* f) { return f->AsString(); };
    auto setText = [](TField* f, const std::string& v) { f->SetAsString(v); };
    auto asDateTime = [](const TField* f) { return f->AsDateTime(); };
    auto setDateTime = [](TField* f, TDateTime v) { f->SetAsDateTime(v); };
    switch (S->DataType()) {
    case ftString:
    case ftWideString:
    case ftBlob:
    // Goes as text because the integer branch below carries int32_t, which a large value would not
    // fit.
    case ftLargeint:
        CopyIfDifferent(D, S->AsString(), asText, setText);
        break;
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
        CopyIfDifferent(
            D, S->AsInteger(), [](const TField* f) { return f->AsInteger(); },
            [](TField* f, int32_t v) { f->SetAsInteger(v); });
        break;
    case ftFloat:
    case ftCurrency:
        CopyIfDifferent(
            D, S->AsFloat(), [](const TField* f) { return f->AsFloat(); },
            [](TField* f, double v) { f->SetAsFloat(v); });
        break;
    case ftBCD:
    case ftFMTBcd:
        // Exactly: a double would judge a change of a large decimal equal.
        CopyIfDifferent(
            D, S->AsBCD(), [](const TField* f) { return f->AsBCD(); }, [](TField* f, const TBcd& v) { f->SetAsBCD(v); });
        break;
    case ftBoolean:
        CopyIfDifferent(
            D, S->AsBoolean(), [](const TField* f) { return f->AsBoolean(); },
            [](TField* f, bool v) { f->SetAsBoolean(v); });
        break;
    case ftDate:
        // Cuts the time of day before comparing: 45000.75 becomes 45000, so a D that already holds
        // that plain date is left unmodified.
        CopyIfDifferent(D, TDateTime(std::trunc(S->AsDateTime())), asDateTime, setDateTime);
        break;
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        CopyIfDifferent(D, S->AsDateTime(), asDateTime, setDateTime);
        break;
    case ftMemo:
    case ftWideMemo:
        // Only the source is trimmed, so a D that still ends in zero bytes differs and is
        // rewritten without them.
        CopyIfDifferent(D, TrimNullByteFromMemo(S->AsString()), asText, setText);
        break;
    default:
        CopyIfDifferent(
            D, S->AsVariant(), [](const TField* f) { return f->AsVariant(); },
            [](TField* f, const Variant& v) { f->SetAsVariant(v); });
        break;
    }
}

void ParamDataType(vcl::TParam* P, vcl::TFieldType Type) {
    // The UniDAC parameter's own setter is the virtual one.
    P->SetDataType(Type);
}

void DateTimeToParam(vcl::TParam* P, vcl::TDateTime Value) {
    if (IsUniParam(P)) {
        P->SetDataType(vcl::ftDateTime);
        P->SetAsDateTime(Value);
    } else {
        P->SetAsSQLTimeStamp(vcl::DateTimeToSQLTimeStamp(Value));
    }
}

void BlobToParam(vcl::TParam* P, const TDVBytes& Value) {
    // A UniDAC parameter keeps its type when it takes a text.
    if (IsUniParam(P)) {
        P->SetDataType(vcl::ftBlob);
        P->SetAsString(BinToStr(Value));
    } else {
        // The other way round here: taking a text makes a plain parameter a string, so the blob
        // type has to be set last.
        P->SetAsString(BinToStr(Value));
        P->SetDataType(vcl::ftBlob);
    }
}

void AssignParamValue(vcl::TParam* P, const vcl::TField* F) {
    using namespace vcl;
    if (!F)
        return;
    TFieldType type = F->DataType();
    // Size decides for memos: 255 keeps the memo type, 256 is bound as ftString.
    bool memo = type == ftMemo || type == ftWideMemo || type == ftFmtMemo;
    if (type == ftFixedChar || type == ftFixedWideChar)
        type = ftFixedChar;
    else if (memo && F->Size() > 255)
        type = ftString;
    // Typed before the null test, so a null field also leaves a typed parameter.
    ParamDataType(P, type);
    bool temporal = type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
    if (F->IsNull())
        P->Clear();
    else if (temporal)
        // As stored: the field's variant of a stamp that is no date would be Null.
        P->SetData(type, F->StoredValue());
    else if (IsUniParam(P) || F->DataType() != ftWideString)
        P->SetValue(F->AsVariant());
    else
        P->SetAsString(F->AsString());
    // Asks the field's own type, not the mapped one: a memo bound as ftString still takes
    // DataSize, as do fixed-width character fields.
    bool text = F->DataType() == ftString || F->DataType() == ftWideString;
    P->SetSize(text ? F->Size() : F->DataSize());
    if (F->DataType() == ftBCD || F->DataType() == ftFMTBcd)
        P->SetNumericScale(F->Size());
    // Set after a Clear too, so a null counts as a bound value.
    P->SetBound(true);
}

bool FieldChanged(const vcl::TField* F) {
    using namespace vcl;
    try {
        Variant old = F->OldValue();
        if (old.IsNull())
            return !F->IsNull();
        if (F->IsNull())
            return true;
        switch (F->DataType()) {
        case ftBlob:
        case ftMemo:
        case ftWideMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftTimeStamp:
        case ftDateTime:
            // Bytes and time stamps exactly, as stored (a variant's date-time is coarser).
            return !(F->DataSet()->OldFieldValue(F) == F->StoredValue());
        default:
            return !(old == F->AsVariant());
        }
    } catch (const Exception&) {
        return true;
    }
}

// ---------------------------------------------------------------------------------------
// Tracing

namespace {

// The operations running on this thread, and the failure the innermost one logged: an
// outer operation that sees the same object again does not log it twice.
thread_local int tracedDepth = 0;
thread_local const void* loggedFailure = nullptr;

// The statement text of a UniDAC statement without the line break its lines end with.
std::string uniText(const vcl::TStrings* SQL) {
    std::string text = SQL->Text();
    if (EndsText("\r\n", text, false))
        text.resize(text.size() - 2);
    else if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

template <class Statement> std::string readPlan(Statement& S) {
    // runTraced reads the plan inside its try block, so an error let out here would make a
    // statement that ran well look failed.
    try {
        return S.Plan();
    } catch (std::exception& e) {
        DGS()->AddException(e, "GetFBPlan");
        return {};
    }
}

} // namespace

std::string GetFBPlan(db::TCustomSQLDataSet& DataSet) {
    return readPlan(DataSet);
}

std::string GetFBPlan(db::TCustomUniDataSet& DataSet) {
    return readPlan(DataSet);
}

std::string GetFBPlan(db::TUniSQL& Statement) {
    return readPlan(Statement);
}

TDVTracedOperation::TDVTracedOperation(const char* Element, bool& InTrace) : FElement(Element), FInTrace(InTrace) {
    ++tracedDepth;
}

// Runs on success and during unwinding alike, so an opened element is closed either way. Only an
// operation that set InTrace clears it; a nested prepare must leave it set for the run around it.
TDVTracedOperation::~TDVTracedOperation() {
    if (FBegun)
        DGS()->EndElement(FElement);
    if (FOwnsTrace)
        FInTrace = false;
    // The address is forgotten once the outermost operation ends: the exception object may be
    // freed afterwards, and a later one at the same address would pass for already logged.
    if (--tracedDepth == 0)
        loggedFailure = nullptr;
}

bool TDVTracedOperation::On() {
    return DGS()->SQL;
}

bool TDVTracedOperation::WantsPlan() {
    return DGS()->SQLPlan;
}

void TDVTracedOperation::Begin(const std::string& SQL, const vcl::TParams* Params) {
    TDiagnosys* log = DGS();
    const bool prepare = std::string_view(FElement) == "PrepareSQL";
    // InTrace belongs to the statement, so this is a prepare within a run of the same statement,
    // whose element already shows the command.
    const bool inner = prepare && FInTrace;
    if (!prepare) {
        // Set only when an element is begun. With the SQL switch off, an open inside a run
        // therefore goes through runTraced as well, which then only watches for failures.
        FInTrace = true;
        FOwnsTrace = true;
    }
    log->BeginElement(FElement, "");
    FBegun = true;
    if (!inner)
        log->AddText("Cmd", "", SQL);
    if (!prepare)
        log->AddParams(Params);
    // Taken after the log entries above, so writing them does not count as running time.
    FStart = vcl::Now();
}

void TDVTracedOperation::Finish(const int32_t* Rows, const std::string& Plan) {
    TDiagnosys* log = DGS();
    if (Rows)
        log->Add("RowsAffected", "", std::to_string(*Rows));
    // Both times are in days, so the difference formats as a time of day: a run of 1.5 seconds
    // reads 00:00:01 500.
    log->Add("Time", "", vcl::FormatDateTime("hh:nn:ss zzz", vcl::Now() - FStart));
    if (log->SQLPlan && !Plan.empty())
        log->AddText("Plan", "", Plan);
}

void TDVTracedOperation::Failed(std::exception& E, const std::string& SQL) {
    if (loggedFailure == &E)
        return;
    loggedFailure = &E;
    DGS()->AddException(E, std::string("In ") + FElement + ": " + SQL);
}

namespace {

// Runs Operation as one traced operation of Element on the statement Text; Plan gives the plan
// the finished element carries. Returns what Operation returns (the rows of an ExecSQL).
template <class Run, class PlanOf>
auto runTraced(const char* Element, bool& InTrace, const std::string& Text, const vcl::TParams* Params,
               Run&& Operation, PlanOf&& Plan) -> decltype(Operation()) {
    // Stands outside the try block so that it is still alive in the handler: the failure is
    // written into the open element, and the destructor closes the element after that.
    TDVTracedOperation trace(Element, InTrace);
    if (TDVTracedOperation::On())
        trace.Begin(Text, Params);
    try {
        if constexpr (std::is_void_v<decltype(Operation())>) {
            Operation();
            // Begun, not On, is asked from here on, as the switch may change while the operation
            // runs and Finish relies on the start time Begin took.
            if (trace.Begun())
                trace.Finish(nullptr, Plan());
        } else {
            const auto rows = Operation();
            if (trace.Begun())
                trace.Finish(&rows, Plan());
            return rows;
        }
    } catch (std::exception& e) {
        trace.Failed(e, Text);
        // Rethrown bare, so outer operations see the same object; Failed recognises it by its
        // address.
        throw;
    }
}

} // namespace

// ---- dbExpress ------------------------------------------------------------------------

int32_t TDVSQLDataSet::ExecSQL(bool ExecDirect) {
    // A statement still prepared is asked for its plan now; one already let go falls back on the
    // plan PrepareStatement saved. An empty FPlan adds no plan entry.
    return runTraced(
        "ExecSQL", InTrace, CommandText(), Params(), [&] { return db::TSQLDataSet::ExecSQL(ExecDirect); },
        [&] { return TDVTracedOperation::WantsPlan() && Prepared() ? GetFBPlan(*this) : FPlan; });
}

void TDVSQLDataSet::SetActive(bool Value) {
    // Closing is never traced, nor an open inside a traced run.
    if (!Value || Active() || InTrace) {
        db::TSQLDataSet::SetActive(Value);
        return;
    }
    runTraced(
        "OpenSQL", InTrace, CommandText(), Params(), [&] { db::TSQLDataSet::SetActive(true); },
        [&] { return TDVTracedOperation::WantsPlan() && Prepared() ? GetFBPlan(*this) : FPlan; });
}

void TDVSQLDataSet::PrepareStatement() {
    runTraced(
        "PrepareSQL", InTrace, CommandText(), nullptr,
        [&] {
            db::TSQLDataSet::PrepareStatement();
            // A plan belongs to one prepare. Clearing it here keeps a run from reporting the plan
            // of an earlier text when this prepare reads none.
            FPlan.clear();
        },
        // Read now: a statement prepared for one run is let go when the run ends.
        [&] {
            if (TDVTracedOperation::WantsPlan())
                FPlan = GetFBPlan(*this);
            return FPlan;
        });
}

// ---- UniDAC ---------------------------------------------------------------------------
void TDVUniQuery::Execute() {
    // The inherited Execute returns nothing, so this element has no RowsAffected, unlike that of
    // TDVSQLDataSet::ExecSQL.
    runTraced(
        "ExecSQL", InTrace, uniText(SQL()), Params(), [&] { TDVSecondEvents<db::TUniQuery>::Execute(); },
        [&] { return TDVTracedOperation::WantsPlan() && Prepared() ? GetFBPlan(*this) : FPlan; });
}

void TDVUniQuery::SetActive(bool Value) {
    if (!Value || Active() || InTrace) {
        // The TDVSecondEvents level is called, not db::TUniQuery itself, so that layer is not
        // bypassed.
        TDVSecondEvents<db::TUniQuery>::SetActive(Value);
        return;
    }
    runTraced(
        "OpenSQL", InTrace, uniText(SQL()), Params(), [&] { TDVSecondEvents<db::TUniQuery>::SetActive(true); },
        [&] { return TDVTracedOperation::WantsPlan() && Prepared() ? GetFBPlan(*this) : FPlan; });
}

void TDVUniQuery::InternalPrepare() {
    runTraced(
        "PrepareSQL", InTrace, uniText(SQL()), nullptr,
        [&] {
            TDVSecondEvents<db::TUniQuery>::InternalPrepare();
            FPlan.clear();
        },
        [&] {
            if (TDVTracedOperation::WantsPlan())
                FPlan = GetFBPlan(*this);
            return FPlan;
        });
}

void TDVUniSQL::Prepare() {
    runTraced(
        "PrepareSQL", InTrace, uniText(SQL()), nullptr,
        [&] {
            db::TUniSQL::Prepare();
            FPlan.clear();
        },
        [&] {
            if (TDVTracedOperation::WantsPlan())
                FPlan = GetFBPlan(*this);
            return FPlan;
        });
}

// With tracing on, a Prepare that happens during this run finds InTrace set and leaves the command
// out of its own element.
void TDVUniSQL::Execute() {
    runTraced(
        "ExecSQL", InTrace, uniText(SQL()), Params(), [&] { db::TUniSQL::Execute(); },
        [&] { return TDVTracedOperation::WantsPlan() && Prepared() ? GetFBPlan(*this) : FPlan; });
}
