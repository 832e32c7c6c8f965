/*
 * Seeds the country table from a fixed list and finds countries by their code. OpenAll loads the
 * rows first, then WriteDefaultRows uses one callback to look up a list entry and another to write
 * its three columns. Both callbacks index the same list, so index 8 means "DE" in each.
 */
#include "datamodel/laenderobj.h"

#include "datamodel/DefaultRows.h"

#include <array>

namespace {

// The dialling code is text because its leading zeros matter. It cannot serve as key: CH and FL
// share "0041", CZ and SL share "0042". When adding a country, raise the array's count too: a
// count too small does not compile, and one too large leaves entries with null pointers.
struct TDefaultLand {
    const char* Landeskuerzel;
    const char* Landesvorwahl;
    const char* Land;
};

// The codes as the suite has always written them (Iceland "0354", Canada "00514").
constexpr std::array<TDefaultLand, 35> DefaultLaender{{
    {"AT", "0043", "\xD6sterreich"},
    {"BE", "0032", "Belgien"},
    {"BG", "00359", "Bulgarien"},
    {"CA", "00514", "Kanada"},
    {"CH", "0041", "Schweiz"},
    {"CR", "00385", "Kroatien"},
    {"CY", "00357", "Zypern"},
    {"CZ", "0042", "Tschechische Republik"},
    {"DE", "0049", "Deutschland"},
    {"DK", "0045", "D\xE4nemark"},
    {"ES", "0034", "Spanien"},
    {"FR", "0033", "Frankreich"},
    {"FI", "00358", "Finnland"},
    {"FL", "0041", "Liechtenstein"},
    {"GB", "0044", "Grossbritannien"},
    {"GR", "0030", "Griechenland"},
    {"HU", "0036", "Ungarn"},
    {"IT", "0039", "Italien"},
    {"IE", "00353", "Irland"},
    {"IS", "0354", "Island"},
    {"IL", "00972", "Israel"},
    {"JP", "0081", "Japan"},
    {"LU", "00352", "Luxemburg"},
    {"MT", "00356", "Malta"},
    {"NO", "0047", "Norwegen"},
    {"NL", "0031", "Niederlande"},
    {"PT", "00351", "Portugal"},
    {"PL", "0048", "Polen"},
    {"RO", "0040", "Rum\xE4nien"},
    {"RU", "007", "Russland"},
    {"SE", "0046", "Schweden"},
    {"SL", "0042", "Slovakei"},
    {"TR", "0090", "T\xFCrkei"},
    {"US", "001", "USA"},
    {"YU", "00381", "Jugoslawien"},
}};

} // namespace

bool TCustomLaender::LocateLandeskuerzel(const std::string& Text) {
    return LocateKeyText(*this, "LANDESKUERZEL", Text);
}

void TCustomLaender::OpenAll(bool OnlyIfEmpty, bool Overwrite) {
    TBaseLaender::OpenAll();
    // The lookup makes a found country current, and the setters write to the current record, so
    // the lookup must come before the write.
    WriteDefaultRows(
        *this, OnlyIfEmpty, Overwrite, DefaultLaender.size(),
        [this](size_t Row) { return LocateLandeskuerzel(DefaultLaender[Row].Landeskuerzel); },
        [this](size_t Row) {
            SetLANDESKUERZEL(DefaultLaender[Row].Landeskuerzel);
            SetLANDESVORWAHL(DefaultLaender[Row].Landesvorwahl);
            SetLAND(DefaultLaender[Row].Land);
        });
}
