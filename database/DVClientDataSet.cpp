/*
 * Passes each fetch to the inherited client data set and, when a std::exception comes out, writes
 * the arguments of the fetch to the diagnosis log before the exception goes on to the caller.
 */
#include "database/DVClientDataSet.h"

#include "database/diagnosysobj.h"

#include <exception>

vcl::TDataPacket TDVClientDataSet::DoGetRecords(int32_t Count, int32_t& RecsOut, int32_t Options,
                                                const std::string& CommandText, vcl::TParams* Params) {
    try {
        return TClientDataSet::DoGetRecords(Count, RecsOut, Options, CommandText, Params);
    } catch (std::exception& e) {
        // Whatever the log's switches say: the context of a failed fetch is kept.
        TDiagnosys* log = DGS();
        log->BeginElement("DoGetRecordsException", "");
        log->AddException(e, "DoGetRecords");
        log->Add("Count", "", std::to_string(Count));
        log->Add("RecsOut", "", std::to_string(RecsOut));
        log->Add("Options", "", std::to_string(Options));
        log->AddText("CommandText", "", CommandText);
        log->EndElement("DoGetRecordsException");
        // A bare throw passes on the original exception object with its full type, which "throw e"
        // would cut down to std::exception.
        throw;
    }
}
