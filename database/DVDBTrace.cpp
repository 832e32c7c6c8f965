#include "database/DVDBTrace.h"

#include "Runtime/kxStr.h"
#include "platform/db/Driver.h"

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
