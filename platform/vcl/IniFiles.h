// The class library's ini-file unit, as far as the programs use it: the hashed string list.
#pragma once

#include "platform/vcl/Classes.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace vcl {

// A string list whose IndexOf and IndexOfName look their text up in a hash instead of
// walking the lines: case-sensitive when CaseSensitive is set, otherwise by the one-to-one
// upper-casing of Windows-1252, as TStringList compares. Both give the first line that
// matches. A change of the lines drops the hashes (they are built again at the next
// lookup); a line appended at the end is entered into them instead, so that a list filled
// by Add costs one hash entry per line.
class THashedStringList : public TStringList {
public:
    THashedStringList() = default;
    explicit THashedStringList(bool OwnsObjects) : TStringList(OwnsObjects) {}

    int32_t IndexOf(const std::string& S) const override;
    int32_t IndexOfName(const std::string& Name) const override;

protected:
    void Changed() override;
    void InsertItem(int32_t Index, const std::string& S, TObject* AObject) override;

private:
    using THash = std::unordered_map<std::string, int32_t>;

    std::string HashKey(std::string_view Text) const;
    // The hashes are built for one case rule and one name separator; another one drops them.
    void CheckHashRules() const;
    void UpdateValueHash() const;
    void UpdateNameHash() const;
    void InvalidateHashes() const;
    // Enters line Index into the value hash and/or the name hash (first entry of a text wins).
    void Enter(int32_t Index, bool Values, bool Names) const;
    void EnterLastLine() const;

    mutable THash FValueHash;
    mutable THash FNameHash;
    mutable bool FValueHashValid = false;
    mutable bool FNameHashValid = false;
    mutable bool FHashCaseSensitive = false;
    mutable char FHashSeparator = '=';
    bool FAppending = false;
};

} // namespace vcl
