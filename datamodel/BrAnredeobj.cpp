/*
 * Supplies a fixed list of salutations and hands it to WriteDefaultRows, which works through two
 * callbacks: one locates a row's salutation, the other fills its fields.
 */
#include "datamodel/BrAnredeobj.h"

#include "datamodel/DefaultRows.h"

#include <array>

namespace {

struct TDefaultAnrede {
    const char* Anrede;
    const char* Briefanrede;
};

// ANREDE is the lookup key, so each must be unique; "Herr" and "Herrn" may share a letter
// salutation.
constexpr std::array<TDefaultAnrede, 7> DefaultAnreden{{
    {"Familie", "Sehr geehrte Familie"},
    {"Frau", "Sehr geehrte Frau"},
    {"Herr", "Sehr geehrter Herr"},
    {"Herrn", "Sehr geehrter Herr"},
    {"Mr", "Dear Mr"},
    {"Mrs", "Dear Mrs"},
    {"sonst", "Sehr geehrte Damen und Herren"},
}};

} // namespace

bool TCustomBrAnrede::LocateAnrede(const std::string& Text) {
    return LocateKeyText(*this, "ANREDE", Text);
}

void TCustomBrAnrede::OpenAll(bool OnlyIfEmpty, bool Overwrite) {
    // The table is opened first because the callbacks work on this object's rows.
    TBaseBrAnrede::OpenAll();
    WriteDefaultRows(
        *this, OnlyIfEmpty, Overwrite, DefaultAnreden.size(),
        [this](size_t Row) { return LocateAnrede(DefaultAnreden[Row].Anrede); },
        [this](size_t Row) {
            SetANREDE(DefaultAnreden[Row].Anrede);
            SetBRIEFANREDE(DefaultAnreden[Row].Briefanrede);
        });
}
