/*
 * Checks the conversions between byte strings and UTF-16 text, mostly with tables of input and
 * expected result. The buffer functions are tested for their return counts, terminators and
 * limits, the string functions for how they treat text that is not valid in the expected encoding.
 * Random text is compared with ICU, and random bytes must always give some text. The charset tests
 * look names up in registry hives of their own, which the fixture sets up before each test and
 * gives up afterwards.
 */
#include "Runtime/kxCodepageTranslation.h"

#include "Runtime/kxException.h"
#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <unicode/ustring.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Includes the zero byte, so the string must be passed on with its length.
std::string allBytes() {
    std::string s(256, '\0');
    for (int b = 0; b < 256; ++b)
        s[size_t(b)] = static_cast<char>(b);
    return s;
}

// Random BMP text without surrogates, U+00C3 or a leading byte-order mark.
std::u16string randomWide(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> range(0, 3);
    std::uniform_int_distribution<int> ascii(0x20, 0x7E), latin(0xA0, 0x17F), any(0x0100, 0xFFFD);
    std::u16string s;
    while (s.size() < n) {
        int r = range(rng);
        // Half of the draws come from the wide range, a quarter each from ASCII and the Latin
        // letters.
        char16_t c = char16_t(r == 0 ? ascii(rng) : r == 1 ? latin(rng) : any(rng));
        // UTF8Encode only narrows text that already looks like decoded UTF-8, and U+00C3 or U+00EF
        // could start such text. Lone surrogates have no UTF-8 form. Skipped draws are repeated,
        // so the length is still n.
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xC3 || c == 0xEF)
            continue;
        s += c;
    }
    return s;
}

std::string icuUtf8(const std::u16string& s) {
    int32_t n = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &n, reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), &err);
    std::string out(size_t(n), '\0');
    // The measuring call reports a buffer overflow by design. ICU functions return at once when
    // they are given an error code, so it has to be reset before the real call.
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), n, &n, reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), &err);
    return out;
}

// Registry hives of their own for the MIME database tests.
class kxCharsetTest : public testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("KX_REGISTRY_DIR");
        fs::path root = (base && *base) ? fs::path(base) : fs::temp_directory_path() / "kx-runtime-registry";
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the path, so the tests do not share hives.
        FDir = root / "kxCodepageTranslation" / info->name();
        // Clears what an earlier run left behind, since old entries would change the lookups.
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        win::RegistryLocation location;
        location.UserDir = (FDir / "user").string();
        location.MachineDir = (FDir / "machine").string();
        win::SetRegistryLocation(location);
    }

    // Later tests in the same program would otherwise go on using this test's hives.
    void TearDown() override { win::SetRegistryLocation(win::DefaultRegistryLocation()); }

    // A charset entry of the user's own classes, which the merged view shows first.
    static void SetCharsetValue(const std::string& charset, const char* name, win::DWORD type,
                                const std::string& data) {
        win::HKEY key = nullptr;
        const std::string path = "Software\\Classes\\MIME\\Database\\Charset\\" + charset;
        // On failure this leaves only the helper, before the key is used; the calling test runs
        // on.
        ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS,
                                       nullptr, &key, nullptr),
                  win::ERROR_SUCCESS);
        EXPECT_EQ(win::RegSetValueExA(key, name, 0, type, reinterpret_cast<const win::BYTE*>(data.data()),
                                      win::DWORD(data.size())),
                  win::ERROR_SUCCESS);
        win::RegCloseKey(key);
    }

    static void SetAlias(const std::string& charset, const std::string& alias) {
        // The data of a REG_SZ value includes its terminator, so it is added to the string and
        // counted in the size.
        SetCharsetValue(charset, "AliasForCharset", win::REG_SZ, alias + '\0');
    }

    static void SetDword(const std::string& charset, const char* name, uint32_t value) {
        // Stores the four bytes of the number as they lie in memory.
        SetCharsetValue(charset, name, win::REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
    }

    fs::path FDir;
};

} // namespace

// ---- UTF-7 ---------------------------------------------------------------------------

TEST(kxCodepageTranslation, Utf7) {
    // The base64 letters AOQ hold the bits of 0x00E4, which becomes the single byte E4.
    EXPECT_EQ(Utf7Decode("+AOQ-"), "\xE4");
    EXPECT_EQ(Utf7Decode("Hi Mom -+Jjo--!"), "Hi Mom -?-!"); // U+263A has no byte here
    EXPECT_EQ(Utf7Encode("abc"), "abc");
    EXPECT_EQ(Utf7Encode(""), "");
    // The literal is split because the "e" would otherwise be read as another digit of the hex
    // escape. The "+" is in the text because it opens an encoded run in UTF-7 and must itself
    // survive the round trip.
    const std::string text = "Gr\xFC\xDF"
                             "e, \x80 5 + 3 = 8 \xE4\xF6\xFC";
    EXPECT_EQ(Utf7Decode(Utf7Encode(text)), text);
    EXPECT_EQ(Utf7Encode(text).find_first_of("\x80\xE4\xF6\xFC\xDF"), std::string::npos);
}

// ---- UTF-8 ---------------------------------------------------------------------------

TEST(kxCodepageTranslation, UnicodeToUtf8BufferRules) {
    // With a buffer the result counts the terminator: "aä" takes 1 + 2 bytes and gives 4. With
    // room for 3 bytes the text fills the buffer, so "ä" is dropped for the terminator and the
    // result is 2. With room for 2 bytes "ä" does not fit at all and the result is 0.
    const struct {
        std::u16string source;
        uint32_t maxBytes;
        int32_t result;
        std::string written; // up to and with the terminator
    } cases[] = {
        {u"aä", 10, 4, std::string("a\xC3\xA4\0", 4)},
        {u"aä", 4, 4, std::string("a\xC3\xA4\0", 4)},                // room for the terminator
        {u"aä", 3, 2, std::string("a\0", 2)},                        // exactly full: the cut "ä" gives way
        {u"abc", 3, 3, std::string("ab\0", 3)},                      // exactly full: the last character gives way
        {u"😀", 4, 1, std::string("\0", 1)},                          // a four-byte sequence gives way whole
        {u"aä", 2, 0, ""},                                           // does not fit
        {std::u16string(u"ab\0", 3), 10, 3, std::string("ab\0", 3)}, // the source's own terminator
        {u"aä", 0, 0, ""},
    };
    for (const auto& c : cases) {
        // The filler shows writes beyond maxBytes. Twelve bytes leave one to look at even behind
        // the largest limit of 10.
        std::string buffer(12, '\x55');
        EXPECT_EQ(UnicodeToUtf8(buffer.data(), c.maxBytes, c.source.data(), uint32_t(c.source.size())), c.result)
            << c.maxBytes;
        // Where the result is 0, written is empty, so the buffer's content is left open.
        EXPECT_EQ(buffer.substr(0, c.written.size()), c.written) << c.maxBytes;
        EXPECT_EQ(buffer[c.maxBytes], '\x55') << "wrote past the buffer";
    }
    // Without a buffer the terminator is not counted: 3 here, against 4 above. A caller that
    // measures first has to add one.
    EXPECT_EQ(UnicodeToUtf8(nullptr, 10, u"aä", 2), 3);
    char buffer[4];
    EXPECT_EQ(UnicodeToUtf8(buffer, 4, nullptr, 2), 0);
}

TEST(kxCodepageTranslation, Utf8ToUnicodeDecodesAndRejects) {
    // The result counts UTF-16 units and the terminator, so an empty source gives 1 and one emoji
    // gives 2 + 1 = 3. Malformed input gives -1 for the whole text, even when valid characters
    // come before it.
    const struct {
        std::string source;
        int32_t result;
        std::u16string decoded;
    } cases[] = {
        {"\xC3\xA4", 2, u"ä"},
        {"a\xE2\x82\xAC", 3, u"a€"},
        {"\xF0\x9F\x98\x80", 3, u"😀"}, // a surrogate pair
        {"", 1, u""},
        {std::string("a\0b", 3), 4, std::u16string(u"a\0b", 3)},
        {"\xC3", -1, u""},             // cut after the lead byte
        {"a\xE2\x82", -1, u""},        // cut in the middle
        {"\x80", -1, u""},             // lone continuation byte
        {"\xC3\x28", -1, u""},         // no continuation
        {"\xC0\x80", -1, u""},         // overlong
        {"\xE0\x80\xAF", -1, u""},     // overlong
        {"\xED\xA0\x80", -1, u""},     // an encoded surrogate
        {"\xF4\x90\x80\x80", -1, u""}, // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", -1, u""},
        {"\xFC", -1, u""},
    };
    for (const auto& c : cases) {
        // No UTF-8 byte yields more than one UTF-16 unit, so the source length plus one for the
        // terminator is always enough.
        std::u16string buffer(c.source.size() + 1, u'\x5555');
        const int32_t n =
            Utf8ToUnicode(buffer.data(), uint32_t(buffer.size()), c.source.data(), uint32_t(c.source.size()));
        EXPECT_EQ(n, c.result) << c.source;
        if (n > 0) {
            EXPECT_EQ(buffer.substr(0, size_t(n - 1)), c.decoded) << c.source;
            EXPECT_EQ(buffer[size_t(n - 1)], u'\0') << c.source;
        }
        // Measuring gives the same count as writing, terminator included, unlike UnicodeToUtf8,
        // and it rejects the same inputs.
        EXPECT_EQ(Utf8ToUnicode(nullptr, 0, c.source.data(), uint32_t(c.source.size())), c.result) << c.source;
    }
}

TEST(kxCodepageTranslation, Utf8ToUnicodeStopsAtMaxChars) {
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    // The limit includes the terminator, so only "a" fits.
    EXPECT_EQ(Utf8ToUnicode(buffer, 2, "abc", 3), 2);
    EXPECT_EQ(std::u16string(buffer, 2), std::u16string(u"a\0", 2));
    EXPECT_EQ(buffer[2], u'x');
    // A surrogate pair that does not fit is not split.
    EXPECT_EQ(Utf8ToUnicode(buffer, 2, "\xF0\x9F\x98\x80", 4), 1);
    EXPECT_EQ(buffer[0], u'\0');
    // With a limit of 0 not even a terminator is written.
    EXPECT_EQ(Utf8ToUnicode(buffer, 0, "abc", 3), 0);
    EXPECT_EQ(buffer[1], u'\0');
}

TEST(kxCodepageTranslation, HasUTF8BOM) {
    // The mark is looked for as its three UTF-8 bytes, each widened to one character. A real
    // U+FEFF, as in the fourth case, does not count.
    EXPECT_TRUE(HasUTF8BOM(u"\u00EF\u00BB\u00BFabc"));
    EXPECT_TRUE(HasUTF8BOM(u"\u00EF\u00BB\u00BF"));
    EXPECT_FALSE(HasUTF8BOM(u"\u00EF\u00BB"));
    EXPECT_FALSE(HasUTF8BOM(u"\uFEFFabc"));
    EXPECT_FALSE(HasUTF8BOM(u""));
}

TEST(kxCodepageTranslation, UTF8Encode) {
    // Text is only narrowed if its characters, taken as bytes, form valid UTF-8. U+00C3 U+00A4
    // does and becomes C3 A4. In "SÃO" the "O" is no continuation byte, and "ł" (U+0142) does not
    // fit in a byte, so those texts are encoded.
    const struct {
        std::u16string wide;
        std::string utf8;
    } cases[] = {
        {u"ä", "\xC3\xA4"},
        {u"", ""},
        {u"€😀", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        // UTF-8 decoded twice: its bytes are UTF-8 already and are only narrowed.
        {u"Ã¤", "\xC3\xA4"},
        {u"\u00EF\u00BB\u00BFabc", "\xEF\xBB\xBF"
                                   "abc"},
        // Text that merely contains "Ã" is encoded.
        {u"SÃO PAULO", "S\xC3\x83O PAULO"},
        {u"JOÃO", "JO\xC3\x83O"},
        {u"Ã", "\xC3\x83"},
        {u"Ãł", "\xC3\x83\xC5\x82"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTF8Encode(c.wide), c.utf8);
}

TEST(kxCodepageTranslation, UTF8DecodeFallsBackToTheAnsiCodePage) {
    // One malformed sequence makes the whole text ANSI: in "a\xC3" the cut lead byte turns into
    // "Ã" and is not dropped.
    const struct {
        std::string text;
        std::u16string wide;
    } cases[] = {
        {"\xC3\xA4", u"ä"},
        {"\xE4", u"ä"},
        {"", u""},
        {"\xF0\x9F\x98\x80", u"😀"},
        {"a\xC3", u"aÃ"},
        {"\x80", u"€"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         u"Grüße"},
        {"Gr\xFC\xDF"
         "e",
         u"Grüße"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTF8Decode(c.text), c.wide) << c.text;
}

TEST(kxCodepageTranslation, Utf8RoundTripsAgainstIcu) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        const std::u16string wide = randomWide(seed * 37, seed);
        const std::string utf8 = UTF8Encode(wide);
        // The comparison with ICU finds errors that encoder and decoder share and that would
        // cancel out in the round trip.
        EXPECT_EQ(utf8, icuUtf8(wide)) << seed;
        EXPECT_EQ(UTF8Decode(utf8), wide) << seed;
    }
}

// ---- ISO-2022-JP ---------------------------------------------------------------------

TEST(kxCodepageTranslation, ShiftJISDecode) {
    // The three pairs in one row reach the edges of the mapping: 21 21 gives the lowest trail byte
    // 40, 21 60 skips 7F and gives 80, and 5F 21 jumps to lead byte E0. The last two rows mark the
    // upper limit: after 22, a second byte of 81 still gives trail byte FF, while 82 would pass it
    // and becomes "?". The s suffix keeps the bytes behind a zero byte.
    const struct {
        std::string jis;
        std::string sjis;
    } cases[] = {
        {"plain text", "plain text"},
        {"\x1B$B\x30\x21\x1B(B", "\x88\x9F"},
        {"A\x1B$B\x30\x21\x1B(BB", "A\x88\x9F"
                                   "B"},
        {"\x1B$@\x30\x21\x1B(Jx", "\x88\x9Fx"}, // the older designations
        {"\x1B$B\x21\x21\x21\x60\x5F\x21\x1B(B", "\x81\x40\x81\x80\xE0\x40"},
        {"\x1B$B\x30", ""},          // a single byte left in two-byte mode
        {"\x1B$B\x30\x1B(Bx", "?x"}, // a pair cut short by the escape
        {"a\x1B(Ib", "ab"},          // other escapes are dropped
        {"a\x1B", "a"},
        {"a\x1B$", "a"},
        // Pairs without a Shift_JIS form become "?", the rest goes on.
        {"\x1B$B\x00\x21\x30\x21\x1B(B"s, "?\x88\x9F"},
        {"\x1B$B\xA0\x21\x1B(B", "?"},
        {"\x1B$B\x21\xE0\x1B(B", "?"},
        {"\x1B$B\x22\x82\x1B(B", "?"},
        {"\x1B$B\x22\x81", "\x81\xFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShiftJISDecode(c.jis), c.sjis) << c.jis;
}

// ---- Body text by code page ----------------------------------------------------------

TEST(kxCodepageTranslation, TranslateStringDecodesEachCodePageByItself) {
    // The letters expected for 20866 and 1251 are Cyrillic, though they look Latin. Code page
    // 65000 keeps characters that have no byte, such as the Japanese ones, while Utf7Decode turns
    // them into "?".
    const struct {
        uint32_t codePage;
        std::string text;
        std::u16string wide;
    } cases[] = {
        {1252, "\xE4\x80", u"ä€"},
        {28592,
         "\xB3\xF3"
         "d\xBC",
         u"łódź"},
        {28605, "\xA4", u"€"},
        {20866, "\xC1", u"а"},
        {1251, "\xC0", u"А"},
        {28591, "\x80\xE4", u"€ä"}, // Latin-1 and ASCII labels are read as Windows-1252
        {20127, "\xE4", u"ä"},
        {50220, "\x1B$B\x30\x21\x1B(B", u"亜"},
        {65000, "+ZeVnLIqe-", u"日本語"},
        {65000, "+AOQ-", u"ä"},
        {65001, "\xC3\xA4", u"ä"},
        {65001, "\xE4", u"ä"},
        {0, "\xE4", u"ä"},
        {12345, "\xE4", u"ä"}, // unknown: the system's code page
        {932, "\x88\x9F", u"亜"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslateString(c.text, c.codePage), c.wide) << c.codePage;
    // Compares all 256 byte values, also those to which Windows-1252 assigns no character.
    EXPECT_EQ(TranslateString(allBytes(), 1252), win::AnsiToWide(allBytes()));
}

TEST(kxCodepageTranslation, MalformedJapaneseMailGivesText) {
    // Cut pairs, bytes outside the pair range, zero bytes and an unfinished escape. The elements
    // must all be std::string for the braced list to have one type, and the s suffix keeps the
    // zero bytes.
    for (const std::string& bad : {std::string("\x1B$B\x30"), std::string("\x1B$B\xA0\x21\xFF\xFE\x1B(B"),
                                   "\x1B$B\x00\x00\x1B"s, std::string("\x1B$")}) {
        std::u16string wide;
        EXPECT_NO_THROW(wide = TranslateString(bad, 50220));
        EXPECT_NO_THROW(ShiftJISDecode(bad));
    }
    EXPECT_EQ(TranslateString("ok \x1B$B\x30\x21\x1B(B", 50220), u"ok 亜");
}

// ---- MIME database -------------------------------------------------------------------

TEST_F(kxCharsetTest, CharsetToCodepage) {
    SetDword("x-codepage-only", "Codepage", 1250);
    SetDword("x-both", "Codepage", 1250);
    SetDword("x-both", "InternetEncoding", 28592);
    SetAlias("x-alias", "latin1");
    SetAlias("x-alias-to-nothing", "x-not-registered");
    // This key exists but holds no code page and no alias, which gives 0 just like a name without
    // a key.
    SetCharsetValue("x-empty", "Other", win::REG_SZ, std::string("x\0", 2));
    // InternetEncoding wins over Codepage, so x-both gives 28592. An empty name, x-unknown and
    // UNKNOWN-8BIT give 1252, while other names that lead to no code page give 0, so a caller can
    // tell the two apart.
    const struct {
        const char* charset;
        uint32_t codePage;
    } cases[] = {
        {"iso-8859-1", 28591},
        {"ISO-8859-1", 28591},
        {"iso-8859-15", 28605},
        {"latin1", 28591},  // an alias of the seed
        {"x-alias", 28591}, // two steps
        {"x-both", 28592},
        {"x-codepage-only", 1250},
        {"", 1252},
        {"x-unknown", 1252},
        {"UNKNOWN-8BIT", 1252},
        {"x-not-registered", 0},
        {"x-alias-to-nothing", 0},
        {"x-empty", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharsetToCodepage(c.charset), c.codePage) << c.charset;
}

TEST_F(kxCharsetTest, AliasCyclesEnd) {
    SetAlias("x-a", "x-b");
    SetAlias("x-b", "x-a");
    SetAlias("x-self", "x-self");
    // A cycle ends like an alias to nothing, with 0.
    EXPECT_EQ(CharsetToCodepage("x-a"), 0u);
    EXPECT_EQ(CharsetToCodepage("x-self"), 0u);
    // Eight steps are followed, a ninth is not.
    for (int i = 0; i < 9; ++i)
        SetAlias("x-chain" + std::to_string(i), "x-chain" + std::to_string(i + 1));
    // Only the end of the chain has a code page. From x-chain1 it is eight steps away, from
    // x-chain0 nine.
    SetDword("x-chain9", "InternetEncoding", 28592);
    EXPECT_EQ(CharsetToCodepage("x-chain1"), 28592u);
    EXPECT_EQ(CharsetToCodepage("x-chain0"), 0u);
}

TEST_F(kxCharsetTest, ACodePageValueOfAnotherTypeRaisesTheReadError) {
    // The digits would make a valid code page, but the value is a string and not a DWORD. That
    // raises an error and does not fall back to 0 or 1252.
    SetCharsetValue("x-text", "InternetEncoding", win::REG_SZ, std::string("28591\0", 6));
    EXPECT_THROW(CharsetToCodepage("x-text"), EkxRegistryError);
}

TEST(kxCodepageTranslation, AnyBytesGiveText) {
    // Garbage never raises and never reads outside the input (checked under the sanitizers).
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        // Lengths run from 0 to 63, so empty input is covered too.
        std::string bytes(rng() % 64, '\0');
        // Every third seed makes about half of the bytes ESC and takes the rest from 0x24 to 0x83,
        // which starts at "$". Escape sequences and cut pairs are then far more frequent than in
        // evenly spread bytes.
        for (auto& c : bytes)
            c = static_cast<char>(seed % 3 == 0 ? (rng() % 2 ? 0x1B : 0x24 + rng() % 0x60) : rng() % 256);
        const int32_t n = Utf8ToUnicode(nullptr, 0, bytes.data(), uint32_t(bytes.size()));
        std::u16string buffer(bytes.size() + 1, u'\0');
        // The buffer has room for the longest result, so writing must return what measuring did,
        // including -1.
        EXPECT_EQ(Utf8ToUnicode(buffer.data(), uint32_t(buffer.size()), bytes.data(), uint32_t(bytes.size())), n);
        // Invalid UTF-8 falls back to one character for each byte; otherwise the count without its
        // terminator is the length.
        EXPECT_EQ(UTF8Decode(bytes).size(), n < 0 ? bytes.size() : size_t(n - 1));
        // Pairs keep their two bytes or shrink to "?", and escapes are dropped, so the result
        // cannot grow.
        EXPECT_LE(ShiftJISDecode(bytes).size(), bytes.size());
        EXPECT_NO_THROW(TranslateString(bytes, 50220));
        EXPECT_NO_THROW(TranslateString(bytes, 65000));
    }
}
