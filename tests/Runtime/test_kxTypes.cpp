/*
 * Pins down how a TkxVersion is read from text or a number, how two of them compare, and how one
 * is printed. Tables cover parsing and ordering, and direct checks cover the text overloads, which
 * must agree with StrToVersion, and the conversions from plain numbers.
 */
#include "Runtime/kxTypes.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by the namespace of the argument type, so it must stay outside the unnamed
// namespace below.
void PrintTo(const TkxVersion& V, std::ostream* Out) {
    *Out << V.Major << "." << V.Minor << "." << V.Release << "." << V.Build;
}

namespace {

struct TextCase {
    const char* Text;
    TkxVersion Expected;
};

// Parts keep their position: one that cannot be read counts as 0 without shifting the rest, so
// "4.x.7" gives 4, 0, 7, 0. A fifth part is dropped. Each number keeps its low 16 bits, which
// turns -1 into 0xFFFF.
TEST(kxTypes, StrToVersionReadsUpToFourParts) {
    const TextCase Cases[] = {
        {"4.0", Version(4, 0, 0, 0)},
        {" 5.1.2.3.9 ", Version(5, 1, 2, 3)},
        {"", Version(0, 0, 0, 0)},
        {"   ", Version(0, 0, 0, 0)},
        {"abc", Version(0, 0, 0, 0)},
        {"1..3", Version(1, 0, 3, 0)},
        {"0x10.1", Version(16, 1, 0, 0)},
        {"65537.2", Version(1, 2, 0, 0)}, // low 16 bits
        {"4.x.7", Version(4, 0, 7, 0)},
        {"4.", Version(4, 0, 0, 0)},
        {".5", Version(0, 5, 0, 0)},
        {"-1", Version(0xFFFF, 0, 0, 0)},
        {"10.20.30.40", Version(10, 20, 30, 40)},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(StrToVersion(C.Text), C.Expected) << '"' << C.Text << '"';
}

struct CompareCase {
    TkxVersion A;
    TkxVersion B;
    int32_t Expected;
};

TEST(kxTypes, CompareVersionIsLexicographicOverUnsignedParts) {
    const CompareCase Cases[] = {
        {Version(4, 0, 0, 1), Version(4, 0, 1, 0), -1},      {Version(4, 0, 1, 0), Version(4, 0, 0, 1), 1},
        {Version(4, 1, 2, 3), Version(4, 1, 2, 3), 0},       {Version(5, 0, 0, 0), Version(4, 99, 99, 99), 1},
        {Version(0x8000, 0, 0, 0), Version(1, 0, 0, 0), 1}, // unsigned, not negative
        {Version(1, 0, 0, 0xFFFF), Version(1, 0, 1, 0), -1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(::testing::PrintToString(C.A) + " vs " + ::testing::PrintToString(C.B));
        EXPECT_EQ(CompareVersion(C.A, C.B), C.Expected);
        // Swapping the operands must flip the sign, so each row tests both directions.
        EXPECT_EQ(CompareVersion(C.B, C.A), -C.Expected);
    }
}

// Missing parts count as 0, and parts compare as numbers: "4.0.10" is above 4.0.2, although it
// would sort below it as text.
TEST(kxTypes, TextFormsCompareThroughStrToVersion) {
    const TkxVersion V = Version(4, 0, 2, 0);
    EXPECT_EQ(CompareVersion("4.0.2", V), 0);
    EXPECT_EQ(CompareVersion("4.0.10", V), 1);
    EXPECT_EQ(CompareVersion("4", V), -1);
    EXPECT_TRUE(SameVersion(" 4.0.2.0 ", V));
    EXPECT_FALSE(SameVersion("4.0", V));
    EXPECT_TRUE(SameVersion("", TkxVersion()));

    EXPECT_TRUE(V >= "4.0");
    EXPECT_TRUE(V >= "4.0.2");
    EXPECT_FALSE(V >= "4.1");
    EXPECT_TRUE(V <= "4.0.2");
    EXPECT_TRUE(V <= "5");
    EXPECT_FALSE(V <= "4.0.1.9");
}

// A plain number sets the major part alone. ToString gives major and minor and leaves out the
// rest.
TEST(kxTypes, ImplicitFormsAndShortText) {
    const TkxVersion FromNumber = 7;
    EXPECT_EQ(FromNumber, Version(7, 0, 0, 0));
    const TkxVersion FromText(std::string_view("3.2.1"));
    EXPECT_EQ(FromText, Version(3, 2, 1, 0));
    EXPECT_EQ(TkxVersion(), Version(0, 0, 0, 0));

    EXPECT_EQ(Version(4, 10, 2, 7).ToString(), "4.10");
    EXPECT_EQ(Version(4, 0, 0, 0).ToString(), "4.0");
    EXPECT_EQ(Version(65535, 65535, 1, 1).ToString(), "65535.65535");
}

} // namespace

namespace {

TEST(kxTypes, ImplicitTakesTheHalvesLowWordFirst) {
    // The lowest 16 bits become the major part and the highest the build, so the number reads
    // backwards: 0004 0003 0002 0001 is version 1.2.3.4.
    EXPECT_EQ(TkxVersion::Implicit(0x0004000300020001ull), Version(1, 2, 3, 4));
    EXPECT_EQ(TkxVersion::Implicit(0), Version(0, 0, 0, 0));
    EXPECT_EQ(TkxVersion::Implicit(0xFFFF0000FFFF0000ull), Version(0, 0xFFFF, 0, 0xFFFF));
    EXPECT_FALSE(TkxVersion::NotEqual(Version(0, 0, 0, 0), 0));
    EXPECT_TRUE(TkxVersion::NotEqual(Version(0, 0, 0, 1), 0));
    EXPECT_FALSE(TkxVersion::NotEqual(Version(4, 0, 0, 0), 4));
}

} // namespace
