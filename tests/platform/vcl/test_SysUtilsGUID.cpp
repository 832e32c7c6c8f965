// GUIDs and the replaceable clock of Now.
#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>

using namespace vcl;

TEST(GUIDToString, FieldsInTheirOrderUpperCase) {
    // The eight bytes of Data4 are split two and six in the text: 0xA6 and 0x53 make the fourth
    // group, the other six the last one.
    const TGUID guid{0xCBA44AD8, 0xF96C, 0x40EE, {0xA6, 0x53, 0x3F, 0xCA, 0x9F, 0x33, 0x66, 0x28}};
    EXPECT_EQ(GUIDToString(guid), "{CBA44AD8-F96C-40EE-A653-3FCA9F336628}");
    const TGUID small{0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 0x0A}};
    EXPECT_EQ(GUIDToString(small), "{00000001-0002-0003-0000-00000000000A}");
}

TEST(CreateGUID, RandomVersionFourWithoutRepeats) {
    // The literal 4 opening the third group is the version, and [89AB] admits a byte whose top two
    // bits are 10, the RFC 4122 variant.
    const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i) {
        const std::string text = GUIDToString(CreateGUID());
        ASSERT_TRUE(std::regex_match(text, form)) << text;
        ASSERT_TRUE(seen.insert(text).second) << text;
    }
    const TGUID a = CreateGUID();
    TGUID b = a;
    EXPECT_TRUE(a == b);
    // One bit flipped in the last byte proves that the comparison reaches the end of Data4.
    b.Data4[7] ^= 1;
    EXPECT_FALSE(a == b);
}

TEST(Now, ASetSourceReplacesTheClockOfNowDateAndTime) {
    const TDateTime fixed = EncodeDate(2024, 2, 29) + EncodeTime(12, 30, 15, 250);
    SetNowSource([fixed] { return fixed; });
    EXPECT_EQ(Now(), fixed);
    EXPECT_EQ(Date(), EncodeDate(2024, 2, 29));
    EXPECT_NEAR(Time(), EncodeTime(12, 30, 15, 250), 1e-9);
    EXPECT_EQ(FormatDateTime("hh:nn:ss zzz", Now()), "12:30:15 250");
    // The source outlives this test, so a later caller of Now would still get the fixed moment
    // without this reset.
    SetNowSource(nullptr);
    EXPECT_GT(Now(), EncodeDate(2024, 3, 1)); // the system clock again
    EXPECT_LT(Now() - Date(), 1.0);
}
