/*
 * Checks how header lines are stored and looked up, how encoded words in them are decoded, and
 * which coding is chosen by default for a locale. Tables of cases drive most of it; where the
 * result depends on the active TkxNetAccProfile, the same cases run under both profiles, with a
 * scope object setting the profile for the length of a test. Decoded text is expected as
 * Windows-1252 bytes. At the end Python serves as an independent encoder whose output must decode
 * to the text it started from.
 */
#include "ProfileScope.h"
#include "PythonPeer.h"

#include "NetAcc/kxHeader.h"
#include "NetAcc/kxHeaderCoder.h"
#include "platform/win/Locale.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sstream>
#include <vector>

namespace {

struct HeaderCase {
    const char* Name;
    std::vector<std::string> Lines;
    std::string Header;
    std::string Value;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.Name;
}

class HeaderValues : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderValues, AsLookedUp) {
    TkxHeaders headers;
    for (const std::string& line : GetParam().Lines)
        headers.Add(line);
    EXPECT_EQ(headers.HeaderValues(GetParam().Header), GetParam().Value);
}

// Lookup ignores case but not blanks: "Subject : a" is stored under the name "Subject ", so asking
// for "Subject" finds nothing. Of two equal names the first one counts. A header that is absent
// gives the empty string, so the value alone does not tell it from an empty header.
INSTANTIATE_TEST_SUITE_P(
    Block, HeaderValues,
    testing::Values(
        // The tab of a fold becomes one blank, the space-led line keeps its space.
        HeaderCase{"space_and_tab_continuations", {"Subject: a", " b", "\tc"}, "Subject", "a b c"},
        HeaderCase{"empty_line_inside_a_fold", {"Subject: a", "", " b", "To: x"}, "Subject", "a b"},
        HeaderCase{"double_blanks_collapse", {"Subject: a    b"}, "Subject", "a b"},
        HeaderCase{"lower_case_lookup", {"Content-Type: text/plain"}, "content-type", "text/plain"},
        HeaderCase{"blank_before_colon_is_part_of_the_name", {"Subject : a"}, "Subject", ""},
        HeaderCase{"first_of_two", {"X: 1", "X: 2"}, "X", "1"},
        HeaderCase{"no_such_header", {"X: 1"}, "Y", ""}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.Name); });

TEST(Headers, TransferEncodingCharsetAndCodePage) {
    TkxHeaders headers;
    headers.Add("Content-Transfer-Encoding: base64;");
    headers.Add("Content-Type: text/plain; charset=\"utf-8\"; format=flowed");
    EXPECT_EQ(headers.ContentTransferEncoding(), "base64");
    EXPECT_EQ(headers.CharSet(), "utf-8");
    EXPECT_EQ(headers.CodePage(), 65001);
    TkxHeaders other;
    other.Add("Content-Transfer-Encoding: a;b");
    // A semicolon is dropped at the end of the value, as in "base64;", but not in its middle, so
    // "a;b" stays whole. The parameter x-charset must not be taken for charset; with no charset
    // given the code page falls back to 1252.
    other.Add("Content-Type: text/plain; x-charset=foo");
    EXPECT_EQ(other.ContentTransferEncoding(), "a;b");
    EXPECT_EQ(other.CodePage(), 1252);
    TkxHeaders unknown;
    unknown.Add("Content-Type: text/plain; charset=no-such-set");
    // A charset that is given but not known yields 0 and not 1252, so a caller can tell the two
    // cases apart.
    EXPECT_EQ(unknown.CodePage(), 0);
    EXPECT_EQ(unknown.ValueFromLine(5), "");
    EXPECT_EQ(unknown.NameFromLine(0), "Content-Type");
    // Unlike HeaderValues, this search heeds case: the line is there as "Content-Type", yet the
    // lower-case name gives -1.
    EXPECT_EQ(unknown.IndexOfHeader("content-type", 0), -1);
}

class HeaderAssign : public testing::TestWithParam<TkxNetAccProfile> {};

TEST_P(HeaderAssign, AnEmptySourceClearsOnlyInTheCallMonitorProfile) {
    TProfileScope profile(GetParam());
    TkxHeaders headers;
    headers.Add("X: 1");
    vcl::TStringList empty;
    // An empty source is the special case: under ComServer the old line stays (count 1), under
    // CallMonitor it goes (count 0). A source with lines replaces the content under both, so "X:
    // 1" must not show up in the final text.
    headers.Assign(&empty);
    EXPECT_EQ(headers.Count(), GetParam() == TkxNetAccProfile::ComServer ? 1 : 0);
    vcl::TStringList one;
    one.Add("Y: 2");
    headers.Assign(&one);
    EXPECT_EQ(headers.Text(), "Y: 2\r\n");
}

INSTANTIATE_TEST_SUITE_P(Profiles, HeaderAssign,
                         testing::Values(TkxNetAccProfile::CallMonitor, TkxNetAccProfile::ComServer),
                         [](const testing::TestParamInfo<TkxNetAccProfile>& info) { return ProfileName(info.param); });

struct DecodeCase {
    const char* Name;
    // A std::string, so that a case can hold a NUL. Literals are split after an escape such as
    // \x9F because a following "e" would be read as one more hex digit.
    std::string Input;
    std::string CallMonitor;
    std::string ComServer; // "=" : as the call monitor's
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.Name;
}

class DecodeHeaders : public testing::TestWithParam<std::tuple<DecodeCase, TkxNetAccProfile>> {};

TEST_P(DecodeHeaders, AsTheProfileSays) {
    const auto& [c, profile] = GetParam();
    TProfileScope scope(profile);
    // The ComServer column counts only when that profile is active and the column is not "=";
    // otherwise the CallMonitor text is expected.
    std::string expected = profile == TkxNetAccProfile::ComServer && c.ComServer != "=" ? c.ComServer : c.CallMonitor;
    EXPECT_EQ(DecodeHeader(c.Input), expected);
}

// Blanks and folds between two encoded words vanish, but a blank between a word and plain text
// stays. The text is converted to one byte per character: "w6Q=" is C3 A4 in base64, which is one
// UTF-8 letter and ends as E4. A letter other than Q, such as X, is decoded as base64. Words
// without an end or without the letter are left as they are. The profiles differ just for raw
// UTF-8 outside of words, which ComServer converts and CallMonitor passes through.
INSTANTIATE_TEST_SUITE_P(
    Rfc2047, DecodeHeaders,
    testing::Combine(
        testing::Values(
            DecodeCase{"plain_text", "Hello", "Hello", "="},
            DecodeCase{"nul_survives_without_words", std::string("a\0b", 3), std::string("a\0b", 3), "="},
            DecodeCase{"utf8_plain_text_only_in_the_com_server", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e",
                       "Gr\xFC\xDF" "e"},
            DecodeCase{"parenthesised_word", "(=?ISO-8859-1?Q?a?=)", "(a)", "="},
            DecodeCase{"word_then_plain", "(=?ISO-8859-1?Q?a?= b)", "(a b)", "="},
            DecodeCase{"adjacent_words_one_blank", "(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", "(ab)", "="},
            DecodeCase{"adjacent_words_two_blanks", "(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)", "(ab)", "="},
            DecodeCase{"adjacent_words_folded", "(=?ISO-8859-1?Q?a?=\r\n\t=?ISO-8859-1?Q?b?=)", "(ab)", "="},
            DecodeCase{"underscore_is_a_space", "(=?ISO-8859-1?Q?a_b?=)", "(a b)", "="},
            DecodeCase{"two_charsets", "(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)", "(a b)", "="},
            DecodeCase{"address_words", "=?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>",
                       "Keld J\xF8rn Simonsen <keld@dkuug.dk>", "="},
            DecodeCase{"two_b_words",
                       "=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?= "
                       "=?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
                       "If you can read this you understand the example.", "="},
            DecodeCase{"lower_case_hex", "=?iso-8859-1?q?Andr=e9?=", "Andr\xE9", "="},
            DecodeCase{"malformed_escape_kept", "=?iso-8859-1?q?a=zz=4?=", "a=zz=4", "="},
            DecodeCase{"other_letter_is_base64", "=?utf-8?X?w6Q=?=", "\xE4", "="},
            DecodeCase{"utf8_q_word", "=?utf-8?Q?M=C3=BCller?=", "M\xFCller", "="},
            DecodeCase{"missing_end_left_alone", "=?utf-8?Q?abc", "=?utf-8?Q?abc", "="},
            DecodeCase{"missing_letter_left_alone", "x =?utf-8?abc?= y", "x =?utf-8?abc?= y", "="},
            // An encoded word whose text is itself an encoded word is decoded only once.
            DecodeCase{"decoded_once", "=?us-ascii?Q?=3D=3Fus-ascii=3FQ=3Fx=3F=3D?=", "=?us-ascii?Q?x?=", "="},
            DecodeCase{"empty_q_word", "a=?utf-8?Q?" "?=b", "ab", "="}),
        testing::Values(TkxNetAccProfile::CallMonitor, TkxNetAccProfile::ComServer)),
    [](const testing::TestParamInfo<std::tuple<DecodeCase, TkxNetAccProfile>>& info) {
        return std::string(std::get<0>(info.param).Name) + "_" + ProfileName(std::get<1>(info.param));
    });

TEST(HeaderCoder, B64Values) {
    EXPECT_EQ(B64('A'), 0);
    EXPECT_EQ(B64('a'), 26);
    EXPECT_EQ(B64('/'), 63);
    EXPECT_EQ(B64('='), 0);
    // A result of 0 is ambiguous: 'A', the pad sign and this byte outside the alphabet all give
    // it. The byte is also negative where char is signed, so it must not be used as a table index
    // unconverted.
    EXPECT_EQ(B64('\xE4'), 0);
}

struct LocaleCase {
    const char* Name;
    win::LCID Locale;
    const char* CharSet;
    char Encoding;
    uint8_t Kind;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.Name;
}

class HeaderCodingDefault : public testing::TestWithParam<LocaleCase> {};

TEST_P(HeaderCodingDefault, ByTheLanguageGroup) {
    win::SetThreadLocaleForTesting(GetParam().Locale);
    InitHeaderCodingInfo();
    // The locale is reset before the checks, which read the global HeaderCodingInfo and no longer
    // need it. That global keeps the values of the last case run.
    win::SetThreadLocaleForTesting(0);
    EXPECT_EQ(HeaderCodingInfo.CharSet, GetParam().CharSet);
    EXPECT_EQ(HeaderCodingInfo.HeaderEncoding, GetParam().Encoding);
    EXPECT_EQ(HeaderCodingInfo.TransferKind, GetParam().Kind);
}

// The low ten bits of a locale number are the language, and 0x0804, 0x0404 and 0x1004 share 4,
// Chinese. Language alone therefore does not decide: 0x0804 gives GB2312, the other two Big5.
// Russian has no entry of its own and gets the same result as the last case, which passes 0, the
// value also used for the reset.
INSTANTIATE_TEST_SUITE_P(Locales, HeaderCodingDefault,
                         testing::Values(LocaleCase{"chinese_simplified", 0x0804, "GB2312", 'B', 1},
                                         LocaleCase{"chinese_taiwan", 0x0404, "Big5", 'B', 1},
                                         LocaleCase{"chinese_singapore", 0x1004, "Big5", 'B', 1},
                                         LocaleCase{"japanese", 0x0411, "ISO-2022-JP", 'B', 2},
                                         LocaleCase{"korean", 0x0412, "EUC-KR", 'B', 1},
                                         LocaleCase{"russian", 0x0419, "ISO-8859-1", 'Q', 1},
                                         LocaleCase{"german", 0, "ISO-8859-1", 'Q', 1}),
                         [](const testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.Name); });

// Python encodes random Windows-1252 texts as encoded words (Q and B, four charsets);
// decoding them gives the texts back.
TEST(HeaderPeer, PythonsEncodedWordsDecodeToTheOriginal) {
    // The fixed seed gives the same texts in each run. Texts that a charset cannot hold, such as
    // the euro sign in iso-8859-1, are skipped, as are those with "=?" in them, which would look
    // like the start of a word. Both columns are printed as hex, so folds and blanks inside a text
    // cannot upset the word-by-word reading below.
    const std::string script = R"PY(
import random
from email.header import Header
random.seed(7)
alphabet = [chr(c) for c in range(32, 127)] + list("äöüßÄÖÜéèàç€ø")
for charset in ["iso-8859-1", "iso-8859-15", "utf-8", "windows-1252"]:
    for _ in range(40):
        text = "".join(random.choice(alphabet) for _ in range(random.randint(1, 60))).strip()
        if not text or "=?" in text:
            continue
        try:
            text.encode(charset)
        except UnicodeEncodeError:
            continue
        encoded = Header(text, charset).encode()
        print(encoded.encode("ascii").hex(), text.encode("cp1252").hex())
)PY";
    std::istringstream lines(RunPython(script));
    std::string encoded, expected;
    int count = 0;
    while (lines >> encoded >> expected) {
        ++count;
        EXPECT_EQ(DecodeHeader(FromHex(encoded)), FromHex(expected)) << FromHex(encoded);
    }
    // Without this the test would pass when Python prints nothing at all.
    EXPECT_GT(count, 0);
}

} // namespace
