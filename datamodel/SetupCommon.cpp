/*
 * Holds helpers that the two settings stores call around their statements: log attributes,
 * masking, messages, the age test of a cache and the guarded run of a write. SetupRun answers a
 * lock the user gave up on with false, while SetupRaiseNotStored ends a write whose rounds ran
 * out. Nothing here keeps state between calls.
 */
#include "datamodel/SetupCommon.h"

#include "database/DVDBProvider.h"
#include "database/DVDBTrace.h"
#include "database/diagnosysobj.h"

std::string SetupAttribute(const char* Name, const std::string& Value) {
    return std::string(Name) + "=\"" + DiagnosysEscape(Value) + "\"";
}

std::string SetupShownValue(const std::string& Key, const std::string& Value) {
    return IsSecretName(Key) ? std::string("***") : Value;
}

std::string SetupMissingKeyText(const std::string& Key) {
    return "Setupdaten: Schl\xFC"
           "ssel " +
           Key + " nicht gefunden!";
}

bool SetupCacheAged(vcl::TDateTime Last, vcl::TDateTime Interval) {
    // A hundredth of a millisecond of slack against the rounding of day fractions.
    return vcl::Now() - Last >= Interval - 1e-10;
}

void SetupRaiseNotStored(const char* Store, const std::string& Key) {
    throw vcl::EDatabaseError(std::string(Store) +
                              ": der Wert des Schl\xFC"
                              "ssels " +
                              Key + " konnte nach " + std::to_string(SetupStoreRounds) +
                              " Versuchen nicht gespeichert werden (die Zeile wurde immer wieder von anderen "
                              "Programmen angelegt oder gel\xF6scht, oder die Zeilennummern waren vergeben).");
}

vcl::TParam* SetupParam(TDVDBQuery& Statement, const char* Name) {
    return Statement.Params->ParamByName(Name);
}

bool SetupRun(TDVDBQuery& Statement, const std::string& Operation, const std::string& Key, int32_t& Rows) {
    try {
        // Cancel raises the lock error here, so that a cancelled write is told apart from a
        // statement that found no row.
        Rows = Statement.ExecSQLRetry(lhAskRaise);
        return true;
    } catch (std::exception& e) {
        // Only a lock error becomes the result false; another error is rethrown unchanged, so
        // callers never mistake it for a cancelled write.
        if (!IsLockException(e))
            throw;
        DGS()->Add(Operation, SetupAttribute("Key", Key), "Sperre nicht aufgehoben: der Wert wurde nicht gespeichert");
        // Rows was not assigned on this path and still holds the caller's old value, so read it
        // only after true.
        return false;
    }
}
