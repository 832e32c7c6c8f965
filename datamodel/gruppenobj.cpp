/*
 * Presets new groups and hands the default groups to WriteDefaultRows as two callbacks that take a
 * row index: one finds the group by KURZBEZ, the other fills the current record. KURZBEZ is
 * therefore the key that decides whether a default group is already there.
 */
#include "datamodel/gruppenobj.h"

#include "datamodel/DefaultRows.h"
#include "platform/vcl/SysUtils.h"

#include <array>

namespace {

constexpr vcl::TResStringRec SNeueGruppe{"Neue Gruppe"};

struct TDefaultGruppe {
    const char* Kurzbez;
    const char* Bezeichnung;
};

constexpr std::array<TDefaultGruppe, 5> DefaultGruppen{{
    {"K", "Kunde"},
    {"I", "Interessent"},
    {"H", "H\xE4ndler"},
    {"GH", "Grossh\xE4ndler"},
    {"P", "Privat"},
}};

} // namespace

void TCustomGruppen::DoNewRecord() {
    TBaseGruppen::DoNewRecord();
    SetANZAHL(0);
    SetANZAHLVONDATUM(vcl::Now());
    SetKURZBEZ(vcl::LoadResString(SNeueGruppe));
}

bool TCustomGruppen::LocateKurzbez(const std::string& Text) {
    return LocateKeyText(*this, "KURZBEZ", Text);
}

void TCustomGruppen::OpenAll(bool OnlyIfEmpty, bool Overwrite) {
    TBaseGruppen::OpenAll();
    WriteDefaultRows(
        *this, OnlyIfEmpty, Overwrite, DefaultGruppen.size(),
        [this](size_t Row) { return LocateKurzbez(DefaultGruppen[Row].Kurzbez); },
        [this](size_t Row) {
            // DoNewRecord has put "Neue Gruppe" into KURZBEZ of a new record, so the real short
            // name must be written here as well.
            SetKURZBEZ(DefaultGruppen[Row].Kurzbez);
            SetBEZEICHNUNG(DefaultGruppen[Row].Bezeichnung);
        });
}
