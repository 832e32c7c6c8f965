/*
 * Tests the UTF-8 side of the text functions: decoding one character at a position, converting
 * whole texts to UTF-16, writing one character into a UTF-16 text, and judging whether a text is
 * UTF-8. The decoder is lenient and accepts overlong, surrogate and old five-byte forms, while
 * IsUTF8String rejects them. Positions count from 1 throughout.
 */
#include "Runtime/kxUnicode.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct NextCharCase {
    const char* Name;
    std::string Bytes;
    int32_t From;
    uint32_t Char;
    // How far the position must move. After a bad continuation byte it stops at that byte, which
    // is then read again: E2 82 41 moves 2 and leaves "A" for the next call. A sequence cut off by
    // the end of the text moves 1.
    int32_t Advance;
};

void PrintTo(const NextCharCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class UTF8GetNextCharTest : public testing::TestWithParam<NextCharCase> {};

TEST_P(UTF8GetNextCharTest, DecodesAndAdvances) {
    const NextCharCase& C = GetParam();
    int32_t Pos = C.From;
    EXPECT_EQ(UTF8GetNextChar(C.Bytes, Pos), C.Char);
    // A position outside the text gives U+FFFD and does not move, so a loop has to stop by
    // comparing the position with the length.
    EXPECT_EQ(Pos, C.From + C.Advance);
}

// The last argument turns the case names into test names, which must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    kxUnicode, UTF8GetNextCharTest,
    testing::Values(NextCharCase{"Ascii", "A", 1, 'A', 1}, NextCharCase{"TwoBytes", "\xC3\xA4", 1, 0xE4, 2},
                    NextCharCase{"TwoBytesBadContinuation", "\xC3\x41", 1, 0xFFFD, 1},
                    NextCharCase{"ThreeBytesCutAtEnd", "\xE2\x82", 1, 0xFFFD, 1},
                    NextCharCase{"ThreeBytesBadThird", "\xE2\x82\x41", 1, 0xFFFD, 2},
                    NextCharCase{"ThreeBytesBadSecond", "\xE2\x41\x41", 1, 0xFFFD, 1},
                    NextCharCase{"Euro", "\xE2\x82\xAC", 1, 0x20AC, 3},
                    NextCharCase{"FourBytes", "\xF0\x9F\x98\x80", 1, 0x1F600, 4},
                    NextCharCase{"FourBytesBadFourth", "\xF0\x9F\x98\x41", 1, 0xFFFD, 3},
                    NextCharCase{"FourBytesCut", "\xF0\x9F\x98", 1, 0xFFFD, 1},
                    NextCharCase{"FiveBytesOldForm", "\xF8\x88\x80\x80\x80", 1, 0x200000, 5},
                    NextCharCase{"SixBytesBadFifth", "\xFC\x84\x80\x80\x41\x80", 1, 0xFFFD, 4},
                    NextCharCase{"OverlongTakenAsItComes", "\xC0\xAF", 1, 0x2F, 2},
                    NextCharCase{"SurrogateTakenAsItComes", "\xED\xA0\x80", 1, 0xD800, 3},
                    NextCharCase{"LoneContinuation", "\x80", 1, 0xFFFD, 1},
                    NextCharCase{"ByteFF", "\xFF", 1, 0xFFFD, 1},
                    NextCharCase{"PositionSecondCharacter", "a\xC3\xA4", 2, 0xE4, 2},
                    NextCharCase{"PositionZero", "abc", 0, 0xFFFD, 0},
                    NextCharCase{"PositionBehindText", "abc", 4, 0xFFFD, 0}),
    [](const testing::TestParamInfo<NextCharCase>& Info) { return std::string(Info.param.Name); });

TEST(kxUnicode, UTF8ToUTF16DecodesPairsAndReplacesBadSequences) {
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D, and its lower ten,
    // 0x200, give DE00.
    EXPECT_EQ(UTF8ToUTF16("\xF0\x9F\x98\x80"), std::u16string({char16_t(0xD83D), char16_t(0xDE00)}));
    EXPECT_EQ(UTF8ToUTF16("\x80"), u"\uFFFD");
    EXPECT_EQ(UTF8ToUTF16(""), u"");
    // The literal is split before "e" because a hex escape would otherwise take that letter as a
    // further digit.
    EXPECT_EQ(UTF8ToUTF16("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"), u"Grüße €");
    EXPECT_EQ(UTF8ToUTF16("a\xE2\x82"), u"a\uFFFD\uFFFD"); // each byte of the cut sequence
    // An old six-byte form above U+10FFFF becomes one replacement character.
    EXPECT_EQ(UTF8ToUTF16("\xFD\xBF\xBF\xBF\xBF\xBFx"), u"\uFFFDx");
}

// The position moves on even when nothing is written: the pair at position 2 of a two-unit text
// leaves the text alone but moves to 4. Half a pair is never stored.
TEST(kxUnicode, UTF16SetNextCharWritesOnlyWhereThereIsRoom) {
    std::u16string S(2, u'-');
    int32_t Pos = 2;
    UTF16SetNextChar(S, Pos, 0x1F600); // a pair needs two units
    EXPECT_EQ(S, u"--");
    EXPECT_EQ(Pos, 4);
    Pos = 1;
    // A value above U+10FFFF is replaced by U+FFFD, which takes a single unit.
    UTF16SetNextChar(S, Pos, 0x110000);
    EXPECT_EQ(S, u"\uFFFD-");
    EXPECT_EQ(Pos, 2);
    UTF16SetNextChar(S, Pos, u'x');
    EXPECT_EQ(S, u"\uFFFDx");
    Pos = 3;
    UTF16SetNextChar(S, Pos, u'y');
    EXPECT_EQ(S, u"\uFFFDx");
    EXPECT_EQ(Pos, 4);
}

// The second argument is added to the position: 5 and 3 give 8.
TEST(kxUnicode, FlagInvalidSequenceGivesTheReplacementCharacter) {
    int32_t Pos = 5;
    uint32_t Ch = 0;
    FlagInvalidSequence(Pos, 3, Ch);
    EXPECT_EQ(Ch, 0xFFFDu);
    EXPECT_EQ(Pos, 8);
}

// Plain 7-bit text and empty text count as not UTF-8, so true needs at least one valid multi-byte
// sequence. F4 8F BF BF is U+10FFFF, the last code point allowed.
TEST(kxUnicode, IsUTF8StringIsStrict) {
    const struct {
        const char* Name;
        std::string Text;
        bool Utf8;
    } Cases[] = {
        {"empty", "", false},
        {"7-bit only", "plain text", false},
        {"combining diaeresis", "a\xCC\x88", true},
        {"lone E4", "B\xE4r", false},
        {"four-byte", "\xF0\x9F\x98\x80", true},
        {"overlong C0", "\xC0\xAF", false},
        {"overlong E0", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F4 limit", "\xF4\x8F\xBF\xBF", true},
        {"cut at end", "ok \xC3", false},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(IsUTF8String(C.Text), C.Utf8) << C.Name;
}

} // namespace
