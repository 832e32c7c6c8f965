/*
 * Finds lines and names of a string list through two maps from text to line number, filled by the
 * const lookups themselves, which is why the maps are mutable. A lookup first compares the case
 * rule and separator with those the maps were built for, then rebuilds its own map if that is not
 * valid. Changes come in through InsertItem, which flags an append, and Changed, which reads the
 * flag.
 */
#include "platform/vcl/IniFiles.h"

#include "platform/win/CodePage.h"

namespace vcl {

std::string THashedStringList::HashKey(std::string_view Text) const {
    std::string key(Text);
    if (!CaseSensitive()) {
        const auto& upper = win::UpperCaseTable1252();
        for (char& c : key)
            c = char(upper[static_cast<unsigned char>(c)]);
    }
    return key;
}

void THashedStringList::InvalidateHashes() const {
    FValueHashValid = false;
    FNameHashValid = false;
    FValueHash.clear();
    FNameHash.clear();
}

void THashedStringList::CheckHashRules() const {
    if (FHashCaseSensitive != CaseSensitive() || FHashSeparator != NameValueSeparator()) {
        InvalidateHashes();
        FHashCaseSensitive = CaseSensitive();
        FHashSeparator = NameValueSeparator();
    }
}

void THashedStringList::Enter(int32_t Index, bool Values, bool Names) const {
    const std::string line = Get(Index);
    if (Values)
        FValueHash.emplace(HashKey(line), Index);
    const size_t p = Names ? line.find(FHashSeparator) : std::string::npos;
    // The name ends before the first separator: with '=', "Size=10=x" gives p = 4 and the name
    // "Size". A line without a separator enters no name.
    if (p != std::string::npos)
        FNameHash.emplace(HashKey(std::string_view(line).substr(0, p)), Index);
}

void THashedStringList::UpdateValueHash() const {
    CheckHashRules();
    if (FValueHashValid)
        return;
    FValueHash.clear();
    FValueHash.reserve(size_t(GetCount()));
    // Going upwards matters: emplace keeps an entry that is already there, so the lowest index
    // stays.
    for (int32_t i = 0; i < GetCount(); ++i)
        Enter(i, true, false);
    FValueHashValid = true;
}

void THashedStringList::UpdateNameHash() const {
    CheckHashRules();
    if (FNameHashValid)
        return;
    FNameHash.clear();
    FNameHash.reserve(size_t(GetCount()));
    for (int32_t i = 0; i < GetCount(); ++i)
        Enter(i, false, true);
    FNameHashValid = true;
}

int32_t THashedStringList::IndexOf(const std::string& S) const {
    UpdateValueHash();
    auto it = FValueHash.find(HashKey(S));
    return it == FValueHash.end() ? -1 : it->second;
}

int32_t THashedStringList::IndexOfName(const std::string& Name) const {
    UpdateNameHash();
    auto it = FNameHash.find(HashKey(Name));
    return it == FNameHash.end() ? -1 : it->second;
}

void THashedStringList::Changed() {
    if (FAppending) {
        // The line just appended joins the hashes; anything else drops them.
        FAppending = false;
        EnterLastLine();
    } else {
        InvalidateHashes();
    }
    TStringList::Changed();
}

void THashedStringList::EnterLastLine() const {
    CheckHashRules();
    // A map that is not valid gets nothing here; the next lookup builds it whole.
    Enter(GetCount() - 1, FValueHashValid, FNameHashValid);
}

void THashedStringList::InsertItem(int32_t Index, const std::string& S, TObject* AObject) {
    FAppending = Index == GetCount();
    try {
        TStringList::InsertItem(Index, S, AObject);
    } catch (...) {
        // How far the base call got is unknown here, so both maps are dropped.
        FAppending = false;
        InvalidateHashes();
        throw;
    }
    FAppending = false;
}

} // namespace vcl
