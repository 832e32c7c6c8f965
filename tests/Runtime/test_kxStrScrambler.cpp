/*
 * Checks a reversible scrambling of short texts into decimal digits and its disguise in the form
 * of class identifiers. Encrypt puts a length byte before the text, reads the bytes as 16-bit
 * words, adds a constant to each and writes five digits per word; Decrypt reverses this and
 * returns input that does not have that form unchanged. EncrClsIDEx turns the digits into blocks
 * in braces and puts filler letters in place of zeros. Constant and filler are process-wide
 * settings, so the fixture resets them after each of its tests.
 */
#include "Runtime/kxStr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

// Restores the default settings after a test that changes them.
class kxStrScrambler : public testing::Test {
protected:
    // This also runs when an ASSERT has ended the test early, so a changed constant cannot leak
    // into the tests that expect fixed digits.
    void TearDown() override { SetScramblerSettings(DefaultScramblerConstant, DefaultScramblerFiller); }
};

std::string randomText(std::mt19937& rng, size_t length) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(length, '\0');
    for (char& c : s)
        c = static_cast<char>(byte(rng));
    return s;
}

std::string withoutZeros(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '0'), s.end());
    return s;
}

// Blocks "{8-4-4-4-12}" of the digits 1 to 9 and the default filler letters.
bool isClassIdForm(const std::string& s) {
    static const std::string pattern = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (s.empty() || s.size() % pattern.size() != 0)
        return false;
    // The index modulo the 38 characters of the pattern lets one loop check several blocks in a
    // row. A zero is refused, since the disguise must have replaced it. The letters are the
    // default filler, so the check does not suit other settings.
    for (size_t i = 0; i < s.size(); ++i) {
        char want = pattern[i % pattern.size()];
        bool ok = want == 'X' ? (s[i] >= '1' && s[i] <= '9') || DefaultScramblerFiller.find(s[i]) != std::string::npos
                              : s[i] == want;
        if (!ok)
            return false;
    }
    return true;
}

// Zeros are collected too, so one left in the disguise would show up in the comparison with
// withoutZeros.
std::string digitsOf(const std::string& s) {
    std::string d;
    for (char c : s)
        if (c >= '0' && c <= '9')
            d += c;
    return d;
}

} // namespace

TEST_F(kxStrScrambler, DefaultsAreThePackageValues) {
    EXPECT_EQ(ScramblerConstant(), 34464u);
    EXPECT_EQ(ScramblerFiller(), "GHJKMPTX");
}

// Pins the byte image, the word order and the constant.
TEST_F(kxStrScrambler, EncryptWritesTheWordsOfTheCountedImage) {
    // length 1, the text doubled to "aaaaaaaaaaaaaaaa": words 0x6101, then 0x6161 four times
    EXPECT_EQ(Encrypt("a"), "5929759393593935939359393");
    // length 10: eleven bytes rounded up to twelve, six words, the last one zero-filled
    EXPECT_EQ(Encrypt("0123456789"), "46762"
                                     "47313"
                                     "47827"
                                     "48341"
                                     "48855"
                                     "34521");
    // The 25 digits are filled with seven zeros up to the width of 32.
    EXPECT_EQ(Encrypt("a", 32), "5929759393593935939359393"
                                "0000000");
    EXPECT_EQ(Encrypt("a", 10), "5929759393593935939359393") << "a short width cuts nothing";
}

TEST_F(kxStrScrambler, BlockCounts) {
    struct Case {
        size_t length;
        size_t groups;
    } cases[] = {{0, 5}, {1, 5}, {8, 5}, {9, 5}, {10, 6}, {11, 6}, {12, 7}, {13, 7}, {254, 128}, {255, 128}};
    // Length byte and text are rounded up to whole words, with at least five of them: 9 bytes make
    // 10 and five groups, 10 bytes make 11 and so six groups.
    std::mt19937 rng(1);
    for (const auto& c : cases)
        EXPECT_EQ(Encrypt(randomText(rng, c.length)).size(), 5 * c.groups) << c.length;
}

TEST_F(kxStrScrambler, DecryptReversesEncryptForEveryText) {
    std::mt19937 rng(42);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = randomText(rng, size_t(round % 256));
        // 255 bytes give 640 digits, so a width of 700 adds zero fill even to the longest text.
        // The seed is fixed to make a failure repeatable.
        for (int32_t width : {0, 32, 700}) {
            const std::string digits = Encrypt(text, width);
            ASSERT_TRUE(IsNumeric(digits));
            ASSERT_EQ(Decrypt(digits), text) << "length " << text.size() << " width " << width;
        }
    }
    EXPECT_EQ(Decrypt(Encrypt("")), "") << "the tick count behind the empty text is not part of it";
}

TEST_F(kxStrScrambler, OtherConstantsBelowTheDefaultRoundTripToo) {
    std::mt19937 rng(3);
    for (uint32_t constant : {0u, 1u, 1000u, 30000u, 34464u}) {
        SetScramblerSettings(constant, DefaultScramblerFiller);
        ASSERT_EQ(ScramblerConstant(), constant);
        for (int round = 0; round < 300; ++round) {
            const std::string text = randomText(rng, size_t(round % 256));
            ASSERT_EQ(Decrypt(Encrypt(text, 32)), text) << "constant " << constant << " length " << text.size();
        }
    }
}

TEST_F(kxStrScrambler, LongTextsAreCutTo255) {
    const std::string text(300, 'x');
    EXPECT_EQ(Decrypt(Encrypt(text)), std::string(255, 'x'));
}

TEST_F(kxStrScrambler, DecryptLeavesTextsThatAreNotScrambledAlone) {
    // Six letters need the minimum of five groups, so this holds 25 digits and seven zeros of
    // fill. The shortened cases below cut into the digits themselves.
    const std::string valid = Encrypt("geheim", 32);
    const std::string cases[] = {
        "12a",
        "abc",
        " 12345",
        // plain passwords of digits
        "0",
        "1234",
        "12345",
        "99999",
        "0000000000",
        "1234567890",
        "3446434464",
        std::string(639, '9'),
        // a scrambled form cut short, or with more than zero fill behind it
        valid.substr(0, 24),
        valid.substr(0, 20) + "1",
        valid + "1",
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decrypt(c), c) << c;
    EXPECT_EQ(Decrypt(""), "");
    EXPECT_EQ(Decrypt(valid), "geheim");
    EXPECT_EQ(Decrypt(valid + "00000000"), "geheim") << "more zero fill is still fill";
    // The largest word, 65535, plus 34464 is 99999, so a group of nines stands for 0xFFFF. 128
    // groups make 256 bytes: the length 255 and as many bytes of text. With 639 digits the last
    // group is incomplete.
    EXPECT_EQ(Decrypt(std::string(640, '9')), std::string(255, '\xFF')) << "the form of 255 bytes 0xFF";
}

TEST_F(kxStrScrambler, DecryptWithASmallConstantDoesNotRaise) {
    // groups up to 99999 exceed 16 bits after a small constant: not a scrambled form
    SetScramblerSettings(100, DefaultScramblerFiller);
    for (const char* digits : {"99999", "9999999999", "00100999999999999999999999"})
        EXPECT_EQ(Decrypt(digits), digits);
}

TEST_F(kxStrScrambler, InvalidSettingsAreIgnored) {
    // Each setting is judged by itself: here the constant is refused and the filler taken, below
    // the constant 12 is taken and the filler of three letters refused.
    SetScramblerSettings(100000, "ABCDEFGH");
    EXPECT_EQ(ScramblerConstant(), 34464u);
    EXPECT_EQ(ScramblerFiller(), "ABCDEFGH");
    SetScramblerSettings(12, "ABC");
    EXPECT_EQ(ScramblerConstant(), 12u);
    EXPECT_EQ(ScramblerFiller(), "ABCDEFGH");
}

TEST_F(kxStrScrambler, ClassIdentifierDisguise) {
    std::mt19937 rng(9);
    for (size_t length : {0, 1, 5, 9, 10, 20, 60, 255}) {
        const std::string text = randomText(rng, length);
        const std::string r = Encrypt(text, 32);
        const std::string disguised = EncrClsIDEx(text);
        SCOPED_TRACE(length);
        EXPECT_TRUE(isClassIdForm(disguised)) << disguised;
        // Each started block of 32 digits becomes 38 characters, with four hyphens and two braces
        // added. 60 bytes give 155 digits and so five blocks, 190 characters.
        EXPECT_EQ(disguised.size(), 38 * ((r.size() + 31) / 32));
        // every digit but the zeros stays in place; zeros and fill become filler letters
        if (length > 0) {
            EXPECT_EQ(digitsOf(disguised), withoutZeros(r));
        }
    }
    EXPECT_EQ(EncrClsIDEx("a").size(), 38u);
}

TEST_F(kxStrScrambler, FillerSettingIsUsed) {
    SetScramblerSettings(DefaultScramblerConstant, "QQQQQQQQ");
    const std::string disguised = EncrClsIDEx("a");
    // "a" scrambles to 25 digits without a zero: seven filler letters make up the block
    EXPECT_EQ(disguised, "{59297593-9359-3935-9393-59393QQQQQQQ}");
}

// The settings are read from the environment at first use, so each case runs in a fresh
// process.
TEST(kxStrScramblerDeathTest, SettingsComeFromTheEnvironment) {
    // The threadsafe style runs the test program anew for each death test, so the settings have
    // not been read yet when the child sets the variables.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* constant;
        const char* filler;
        uint32_t expectedConstant;
        const char* expectedFiller;
    } cases[] = {
        {"12345", "ABCDEFGH", 12345, "ABCDEFGH"},
        {"0", "abcdefgh", 0, "abcdefgh"},
        {"100000", "ABC", 34464, "GHJKMPTX"},
        {"12a", "ABCDEFGHI", 34464, "GHJKMPTX"},
        {"", "", 34464, "GHJKMPTX"},
    };
    // The child compares both settings itself and reports through its exit code, 0 for a match,
    // since its memory is out of reach for the parent. A refused value leaves the default in
    // place.
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                setenv("KX_SCRAMBLER_CONSTANT", c.constant, 1);
                setenv("KX_SCRAMBLER_FILLER", c.filler, 1);
                bool ok = ScramblerConstant() == c.expectedConstant && ScramblerFiller() == c.expectedFiller;
                std::exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.constant << " / " << c.filler;
    }
}
