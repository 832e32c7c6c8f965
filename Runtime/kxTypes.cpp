/*
 * Builds version records from integers, packed values and dotted text, and puts them in order.
 * Text is parsed by StrToVersion before it is compared, and the comparisons here end in the record
 * overload of CompareVersion, so text and records share one order.
 */
#include "Runtime/kxTypes.h"

#include "Runtime/kxStr.h"

#include "platform/vcl/SysUtils.h"

// The cast keeps the low 16 bits, so 65540 gives 4.0.0.0.
TkxVersion::TkxVersion(int32_t N) : Major(static_cast<uint16_t>(N)) {}

TkxVersion TkxVersion::Implicit(uint64_t Value) {
    return Version(uint16_t(Value), uint16_t(Value >> 16), uint16_t(Value >> 32), uint16_t(Value >> 48));
}

TkxVersion::TkxVersion(std::string_view Text) : TkxVersion(StrToVersion(Text)) {}

std::string TkxVersion::ToString() const {
    return vcl::IntToStr(Major) + "." + vcl::IntToStr(Minor);
}

TkxVersion Version(uint16_t Major, uint16_t Minor, uint16_t Release, uint16_t Build) {
    TkxVersion V;
    V.Major = Major;
    V.Minor = Minor;
    V.Release = Release;
    V.Build = Build;
    return V;
}

TkxVersion StrToVersion(std::string_view Text) {
    TkxVersion V;
    const std::string Trimmed = Trim(Text);
    if (Trimmed.empty())
        return V;
    uint16_t* const Parts[] = {&V.Major, &V.Minor, &V.Release, &V.Build};
    int32_t From = 1;
    // StrGetToken moves From to the next token and sets it to -1 after the last, which leaves the
    // remaining parts at 0: "5.1" gives 5.1.0.0.
    for (uint16_t* Part : Parts) {
        if (From == -1)
            break;
        *Part = static_cast<uint16_t>(StrToIntDef(StrGetToken(Trimmed, ".", From), 0));
    }
    return V;
}

int32_t CompareVersion(const TkxVersion& A, const TkxVersion& B) {
    const uint16_t PartsA[] = {A.Major, A.Minor, A.Release, A.Build};
    const uint16_t PartsB[] = {B.Major, B.Minor, B.Release, B.Build};
    for (int I = 0; I < 4; ++I) {
        if (PartsA[I] != PartsB[I])
            return PartsA[I] > PartsB[I] ? 1 : -1;
    }
    return 0;
}

int32_t CompareVersion(std::string_view Text, const TkxVersion& B) {
    return CompareVersion(StrToVersion(Text), B);
}

bool SameVersion(std::string_view Text, const TkxVersion& B) {
    return CompareVersion(Text, B) == 0;
}

bool operator>=(const TkxVersion& Version, std::string_view Text) {
    return CompareVersion(Version, StrToVersion(Text)) >= 0;
}

bool operator<=(const TkxVersion& Version, std::string_view Text) {
    return CompareVersion(Version, StrToVersion(Text)) <= 0;
}
