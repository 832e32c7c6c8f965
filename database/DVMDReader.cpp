#include "database/DVMDReader.h"

#include "Runtime/kxStr.h"

TDVMDBaseReader::TDVMDBaseReader(TDVDBProvider* Provider)
    : FProvider(Provider), FQuery(Provider->CreateQuery("", false)) {}

std::string TDVMDBaseReader::CleanSource(const std::string& Text) {
    // One pass: blanks are held back until it is clear whether a line break follows.
    std::string out;
    out.reserve(Text.size());
    size_t blanks = 0;
    for (char c : Text) {
        if (c == ' ') {
            ++blanks;
            continue;
        }
        if (c != '\r' && c != '\n')
            out.append(blanks, ' ');
        blanks = 0;
        out += c;
    }
    out.append(blanks, ' ');
    return out;
}

TDVFieldTypes TDVMDBaseReader::FieldTypeOf(int32_t TypeCode) {
    switch (TypeCode) {
    case 7:
        return dvftSmallint;
    case 8:
        return dvftInteger;
    case 10:
        return dvftFloat;
    case 12:
        return dvftDate;
    case 13:
        return dvftTime;
    case 14:
        return dvftChar;
    case 16:
        return dvftBigInt;
    case 27:
        return dvftDouble;
    case 35:
        return dvftTimestamp;
    case 37:
        return dvftVarchar;
    case 261:
        return dvftBlob;
    default:
        return dvftNone;
    }
}

TDVReferenceRules TDVMDBaseReader::ReferenceRuleOf(const std::string& Text) {
    std::string rule = Trim(Text);
    if (rule == "CASCADE")
        return rrCascade;
    if (rule == "SET NULL")
        return rrSetNull;
    if (rule == "SET DEFAULT")
        return rrSetDefault;
    return rrNone;
}

TDVTriggerTypes TDVMDBaseReader::TriggerTypesOf(int32_t TriggerType) {
    static const TDVTriggerType before[] = {ttNone, ttBeforeInsert, ttBeforeUpdate, ttBeforeDelete};
    static const TDVTriggerType after[] = {ttNone, ttAfterInsert, ttAfterUpdate, ttAfterDelete};
    const int32_t t = TriggerType + 1;
    const TDVTriggerType* phase = (t & 1) ? after : before;
    TDVTriggerTypes types;
    for (int shift = 1; shift <= 5; shift += 2) {
        int action = (t >> shift) & 3;
        if (action != 0)
            types.Include(phase[action]);
    }
    return types;
}
