#include "database/DVClientDataSet.h"

vcl::TDataPacket TDVClientDataSet::DoGetRecords(int32_t Count, int32_t& RecsOut, int32_t Options,
                                                const std::string& CommandText, vcl::TParams* Params) {
    return TClientDataSet::DoGetRecords(Count, RecsOut, Options, CommandText, Params);
}
