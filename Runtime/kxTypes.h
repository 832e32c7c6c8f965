// The version record: four 16-bit parts, read from and shown as dotted text, compared
// part by part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 0.0.0.0 means "no version".
struct TkxVersion {
    uint16_t Major = 0;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    uint16_t Build = 0;

    TkxVersion() = default;
    // n.0.0.0
    TkxVersion(int32_t N);
    // As StrToVersion.
    TkxVersion(std::string_view Text);

    // Major and minor only ("4.0"): the form shown in program titles.
    std::string ToString() const;

    bool operator==(const TkxVersion&) const = default;

    // From a 64-bit value: the low and high 16 bits of the low half give major and minor,
    // those of the high half release and build.
    static TkxVersion Implicit(uint64_t Value);
    // Differs from n.0.0.0.
    static bool NotEqual(const TkxVersion& Version, int32_t N) { return !(Version == TkxVersion(N)); }
};

TkxVersion Version(uint16_t Major, uint16_t Minor, uint16_t Release, uint16_t Build);

// Trimmed text of up to four "."-separated numbers ("0x" reads hexadecimal); each keeps
// its low 16 bits, a part that is no number or is missing counts as 0, parts after the
// fourth are ignored. Never raises.
TkxVersion StrToVersion(std::string_view Text);

// -1, 0 or 1 in the order of (Major, Minor, Release, Build).
int32_t CompareVersion(const TkxVersion& A, const TkxVersion& B);
int32_t CompareVersion(std::string_view Text, const TkxVersion& B);
bool SameVersion(std::string_view Text, const TkxVersion& B);

bool operator>=(const TkxVersion& Version, std::string_view Text);
bool operator<=(const TkxVersion& Version, std::string_view Text);
