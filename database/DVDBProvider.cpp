/*
 * Runs the database work shared by the provider families: transactions with their log entries,
 * creation of queries and procedures, and statements repeated on record locks. A provider
 * delegates the real start, commit and rollback to its event handlers and keeps only the log state
 * between them. Queries are made through the provider's class factories, so the concrete family is
 * chosen by those members. ExecSQLRetry drives single runs, waits between them and, when the lock
 * persists, lets the user or the lock mode decide how it ends.
 */
#include "database/DVDBProvider.h"

#include "Runtime/kxMsgHook.h"
#include "database/DVDBTrace.h"
#include "database/diagnosysobj.h"
#include "platform/win/User.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

constinit const vcl::TResStringRec SDVRecordLockedShort{
    "Der Datensatz wurde durch einen anderen Benutzer zur Änderung gesperrt."};
constinit const vcl::TResStringRec SDVRecordLocked{
    "Der Datensatz wurde durch einen anderen Benutzer zur Änderung gesperrt.\r\n\r\nBitte wiederholen Sie den "
    "Vorgang.\r\nAchtung: ein Abbruch kann zu Datenverlust führen!"};

namespace {

// Numbers providers from 1 for the PID attribute in the log. It is never lowered, so a freed
// provider's number is not given to a later one; atomic because providers may be made in several
// threads.
std::atomic<int32_t> ProviderCount{0};

// A function-local static is created on first use, so the hook can be set during start-up whatever
// the order in which other globals are built.
TDVRetrySleep& RetrySleep() {
    static TDVRetrySleep sleep;
    return sleep;
}

void WaitBeforeRetry() {
    constexpr uint32_t RetryWaitMs = 100;
    if (RetrySleep())
        RetrySleep()(RetryWaitMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(RetryWaitMs));
}

void Notify(const vcl::TNotifyEvent& Event, vcl::TObject* Sender) {
    if (Event)
        Event(Sender);
}

} // namespace

// An empty function brings back the real sleep; a given one receives the milliseconds and replaces
// the wait.
void SetDVRetrySleep(TDVRetrySleep Sleep) {
    RetrySleep() = std::move(Sleep);
}

// ---------------------------------------------------------------------------------------
// TDVDBProvider

TDVDBProvider::TDVDBProvider(vcl::TComponent* AOwner) : vcl::TComponent(AOwner), FPID(++ProviderCount) {}

std::string TDVDBProvider::PIDAttribute() const {
    return "PID=\"" + std::to_string(FPID) + "\"";
}

void TDVDBProvider::Open() {
    DGS()->DebugAdd("DBOpen", PIDAttribute(), "");
}

void TDVDBProvider::Close() {
    DGS()->DebugAdd("DBClose", PIDAttribute(), "");
}

void TDVDBProvider::StartTransaction() {
    TDiagnosys* log = DGS();
    // Remembers whether logging was on at the start, since it may be switched on or off before the
    // transaction ends.
    FTransactionLogged = log->Active;
    log->DebugBegin("Transaction", PIDAttribute());
    Notify(OnStartTransaction, this);
    FTransactionStart = vcl::Now();
}

void TDVDBProvider::EndTransaction(const vcl::TNotifyEvent& Event, const char* Element) {
    // The handler runs first. If a commit throws, the start time and log flag are still in place,
    // so a following Rollback can write the duration and close the element.
    Notify(Event, this);
    TDiagnosys* log = DGS();
    if (log->Active) {
        // The difference is a fraction of a day shown as a time: 90 seconds appear as one minute
        // and thirty seconds. A "-" stands for an end without a recorded start.
        const std::string after =
            FTransactionStart == 0
                ? std::string("-")
                : vcl::FormatDateTime(vcl::FormatSettings().LongTimeFormat, vcl::Now() - FTransactionStart);
        log->Add(Element, PIDAttribute() + " After=\"" + DiagnosysEscape(after) + "\"", "");
    }
    FTransactionStart = 0;
    // Only an element that was opened is closed: the file stays well-formed.
    if (FTransactionLogged)
        log->EndElement("Transaction");
    FTransactionLogged = false;
}

void TDVDBProvider::Commit() {
    EndTransaction(OnCommit, "Commit");
}

void TDVDBProvider::Rollback() {
    EndTransaction(OnRollback, "Rollback");
}

std::unique_ptr<TDVDBQuery> TDVDBProvider::CreateQuery(const std::string& SQL, bool Bidirectional) {
    return QueryClass->Create(this, SQL, Bidirectional);
}

std::unique_ptr<TDVDBQuery> TDVDBProvider::CreateSQL(const std::string& SQL, bool Bidirectional) {
    return SQLClass->Create(this, SQL, Bidirectional);
}

std::unique_ptr<TDVDBStoredProc> TDVDBProvider::CreateStoredProc(const std::string& ProcName) {
    return StoredProcClass->Create(this, ProcName);
}

int32_t TDVDBProvider::ExecSQLInTransaction(const std::string& SQL) {
    // Inside a running transaction the statement only joins it; commit or rollback stays with
    // whoever started it.
    if (InTransaction())
        return ExecSQL(SQL);
    StartTransaction();
    try {
        int32_t rows = ExecSQL(SQL);
        Commit();
        return rows;
    } catch (...) {
        // Also after a failed commit: the provider's one transaction must not stay open.
        if (InTransaction()) {
            try {
                Rollback();
            } catch (...) {
                // The first error is the one to report.
            }
        }
        throw;
    }
}

// ---------------------------------------------------------------------------------------
// TDVDBQuery

void TDVDBQuery::Open() {
    DataSet->Open();
}

namespace {

// One run; false (with the error kept) when it failed on a lock. Every other error, and
// whatever is no exception object, goes to the caller unchanged.
bool RunOnce(TDVDBQuery& Query, int32_t& Rows, std::exception_ptr& LockError) {
    try {
        Rows = Query.ExecSQL();
        return true;
    } catch (const std::exception& e) {
        // Must stay within the handler: the bare throw and current_exception both refer to the
        // error being handled.
        if (!IsLockException(e))
            throw;
        LockError = std::current_exception();
        return false;
    }
}

} // namespace

void TDVDBQuery::LogLockException(const std::exception_ptr& LockError) const {
    TDiagnosys* log = DGS();
    if (!log->Active)
        return;
    try {
        // An exception_ptr gives no direct access to its object, so it is raised again locally to
        // get a reference. RunOnce stores only std::exception types, so the handler below catches
        // it.
        std::rethrow_exception(LockError);
    } catch (std::exception& e) {
        log->AddExceptionBlock(e, "LockException", log->TextElement("SQL", GetSQL()), "");
    }
}

// Returns the affected rows, or 0 when a lock is ignored, which callers cannot tell from a
// statement that matched nothing. Errors other than locks leave at once without a retry.
int32_t TDVDBQuery::ExecSQLRetry(TDVLockHandling Mode) {
    constexpr int MaxRetries = 21;
    if (DGS()->SQL)
        DGS()->AddText("ExecSQL", "", GetSQL());
    // The families bind the values the parameters hold at each run; the question's message
    // loop may let other code set new ones on this shared statement meanwhile.
    vcl::TParams values;
    if (Params)
        values.Assign(Params);
    bool firstRun = true;
    std::exception_ptr lockError;
    for (;;) {
        for (int retries = 0;; ++retries) {
            // The first run uses the parameters as they are; later runs put the saved values back
            // first.
            if (!firstRun && Params)
                Params->AssignValues(values);
            firstRun = false;
            int32_t rows = 0;
            if (RunOnce(*this, rows, lockError))
                return rows;
            if (Mode == lhRaise)
                std::rethrow_exception(lockError);
            if (Mode == lhIgnore)
                return 0;
            // retries counts from 0, so one round makes 22 runs with 21 waits of 100 ms between
            // them, about 2.1 seconds plus run time, before the user is asked.
            if (retries >= MaxRetries)
                break;
            WaitBeforeRetry();
        }
        // Logged once per round, not per failed run, and before the question, so the entry exists
        // even while the box is open.
        LogLockException(lockError);
        const std::string text = vcl::LoadResString(Mode == lhAskAbortShort ? SDVRecordLockedShort : SDVRecordLocked);
        int32_t answer = RuntimeMessageBox(text, "", win::MB_RETRYCANCEL | win::MB_ICONWARNING);
        if (answer == win::IDRETRY) {
            WaitBeforeRetry();
            // Starts a new round with a full set of retries; the saved values are kept.
            continue;
        }
        // The user gave up: the mode decides between raising the original lock error, going on as
        // if no row was affected, and EAbort, which the VCL's default handling ends without a
        // message.
        switch (Mode) {
        case lhAskRaise:
            std::rethrow_exception(lockError);
        case lhAskIgnore:
            return 0;
        default:
            throw vcl::EAbort("");
        }
    }
}
