/*
 * Checks the string search, token, replace and parse routines of the runtime, mostly with tables
 * of literal cases that one loop per test runs through. Positions and From values are 1-based, a
 * From of -1 after a token read means the text is used up, and a failed search hands back the
 * caller's default. The search gets extra cover: random texts are searched both by the library and
 * by a slow model kept here, and the wide form is compared with the 8-bit one. The random rounds
 * start from fixed seeds, so a failing round can be repeated.
 */
#include "Runtime/kxStr.h"

#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// As maxLength this means no limit, since the text length is always smaller. As From it is a start
// far past any text here, and it also tests that start plus pattern length does not overflow 32
// bits.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The search contract written out directly, for the differential test.
int32_t referencePos(std::string_view pattern, std::string_view text, bool caseSensitive, int32_t from,
                     int32_t maxLength, bool forward, int32_t def) {
    // The table maps each byte to its upper-case byte, so folding never changes a length and
    // positions stay comparable.
    const auto& up = win::UpperCaseTable1252();
    // Only the first maxLength characters exist for the search, and a negative limit counts as 0.
    // A match must end inside n: in "xabab" with a limit of 3, "ab" at 2 ends at 3 and counts,
    // while the one at 4 is out of sight.
    int64_t n = std::min<int64_t>(int64_t(text.size()), std::max(maxLength, 0));
    int64_t m = int64_t(pattern.size());
    // An empty pattern matches nothing rather than everywhere. A From below 1 is refused here for
    // the forward direction alone; backward goes on and has it raised to 1 below.
    if (m == 0 || n == 0 || (forward && from < 1))
        return def;
    // Callers keep s + m <= n, so the index never leaves the text and no bound is tested inside
    // the loop.
    auto matchAt = [&](int64_t s) {
        for (int64_t i = 0; i < m; ++i) {
            // Plain char may be signed; without the cast a byte such as E4 would become a negative
            // table index.
            unsigned char a = static_cast<unsigned char>(text[size_t(s + i)]);
            unsigned char b = static_cast<unsigned char>(pattern[size_t(i)]);
            if (caseSensitive ? a != b : up[a] != up[b])
                return false;
        }
        return true;
    };
    // Turns the 1-based From into a 0-based offset. The offsets are 64-bit, so a From of kMax
    // gives 2147483646 and adding m to it cannot overflow.
    int64_t first = std::max(from, 1) - 1;
    int64_t found = -1;
    // From is the lowest allowed start in both directions. Forward stops at the first match,
    // backward runs on and keeps the last. For "ab" in "xabab" from 3 with a limit of 4, offset 2
    // holds "ba" and offset 3 would need 5 characters, so the default comes back.
    for (int64_t s = first; s + m <= n; ++s)
        if (matchAt(s)) {
            found = s;
            if (forward)
                break;
        }
    return found < 0 ? def : int32_t(found + 1);
}

} // namespace

// Rows with a default of 7 or -1 show that a miss returns the given default and not a fixed 0.
TEST(kxStrPos, EdgeCases) {
    struct Case {
        const char* pattern;
        const char* text;
        bool caseSensitive;
        int32_t from;
        int32_t maxLength;
        bool forward;
        int32_t def;
        int32_t expected;
    } cases[] = {
        {"ab", "xabab", true, 1, kMax, true, 0, 2},
        {"ab", "xabab", true, 1, kMax, false, 0, 4},
        {"ab", "xabab", true, 3, kMax, true, 0, 4},
        {"ab", "xabab", true, 1, 3, true, 0, 2},
        {"ab", "xabab", true, 1, 3, false, 0, 2},
        {"ab", "xabab", true, 3, 4, false, 0, 0},
        {"ab", "xabab", true, 4, kMax, false, 0, 4},
        {"AB", "xab", true, 1, kMax, true, 0, 0},
        {"AB", "xab", false, 1, kMax, true, 0, 2},
        {"AB", "xab", true, 1, kMax, true, -1, -1},
        {"", "xab", true, 1, kMax, true, 7, 7},
        {"a", "", true, 1, kMax, true, 7, 7},
        {"", "", true, 1, kMax, false, 7, 7},
        {"abc", "ab", true, 1, kMax, true, 0, 0},
        // forward needs From >= 1; backward reads From < 1 as the start
        {"a", "aa", true, 0, kMax, true, -1, -1},
        {"a", "aa", true, -5, kMax, false, -1, 2},
        {"a", "aa", true, 3, kMax, true, 0, 0},
        {"a", "aa", true, kMax, kMax, true, 0, 0},
        {"ab", "ab", true, kMax, kMax, false, 0, 0},
        {"a", "aa", true, 1, 0, true, 0, 0},
        {"a", "aa", true, 1, -1, false, 0, 0},
        // the upper-case table covers the whole code page, one to one
        {"\xC4\xD6", "x\xE4\xF6", false, 1, kMax, true, 0, 2},
        {"\xFF", "a\x9F", false, 1, kMax, true, 0, 2},
        {"\x9A", "\x8A", false, 1, kMax, false, 0, 1},
        {"\xB5", "\xB5", false, 1, kMax, true, 0, 1},
        {"SS", "\xDF", false, 1, kMax, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " in " << c.text << " from " << c.from << " max " << c.maxLength
                                        << (c.forward ? " fwd" : " back"));
        // Both entry points get the same row, so a change to one that leaves the other behind
        // shows up here.
        EXPECT_EQ(Pos(c.pattern, c.text, c.caseSensitive, c.from, c.maxLength, c.forward, c.def), c.expected);
        EXPECT_EQ(PosA(c.pattern, c.text, c.caseSensitive, c.from, c.maxLength, c.forward, c.def), c.expected);
    }
}

// The match sits at the very end of long runs, where an error of one in a skip or in the last
// window would lose it or read too far.
TEST(kxStrPos, FindsInLongTextsAndAtTheirEnds) {
    std::string text(100000, 'a');
    text += "abcde";
    // The 100000 leading letters put the start of "abcde" at 100001 and its "e" at 100005.
    EXPECT_EQ(Pos("abcde", text), 100001);
    EXPECT_EQ(Pos("ABCDE", text, false), 100001);
    EXPECT_EQ(Pos("e", text), 100005);
    // The last "aab" borrows one "a" from the run: it starts at 100000, one before the "a" of
    // "abcde".
    EXPECT_EQ(Pos("aab", text, true, 1, kMax, false), 100000);
    // The limit cuts off only the final "e", so the match no longer fits although it starts within
    // the limit.
    EXPECT_EQ(Pos("abcde", text, true, 1, 100004), 0);
    EXPECT_EQ(BackPos("a", text), 100001);
    EXPECT_EQ(BackPos("a", text, true, 1, 5), 5);
    // bytes with the high bit set index the skip table as unsigned
    std::string high(1000, '\xE4');
    high += "\xFC\xE4\xFF";
    // A run of 1000 equal bytes comes first, so the match starts at 1001. The next line asks for
    // the upper-case partners: DC for FC, C4 for E4 and 9F for FF.
    EXPECT_EQ(Pos("\xFC\xE4\xFF", high), 1001);
    EXPECT_EQ(Pos("\xDC\xC4\x9F", high, false), 1001);

    // the scanned byte turns dense: the skip table takes over and still finds the end
    std::string dense(500, 'x');
    // 500 fillers and 1000 pairs make 2500 characters, so "abz" takes 2501 to 2503. A From of 2502
    // or a limit of 2502 each miss it by one character.
    for (int i = 0; i < 1000; ++i)
        dense += "az";
    dense += "abz";
    EXPECT_EQ(Pos("abz", dense), 2501);
    EXPECT_EQ(Pos("ABZ", dense, false), 2501);
    EXPECT_EQ(Pos("abz", dense, true, 2502), 0);
    EXPECT_EQ(Pos("abz", dense, true, 1, 2503), 2501);
    EXPECT_EQ(Pos("abz", dense, true, 1, 2502), 0);
}

// Compares the search with the plain contract over many small random cases, over
// alphabets small enough that matches overlap and skips go wrong if the table does.
TEST(kxStrPos, AgreesWithTheNaiveSearch) {
    std::mt19937 rng(20240611);
    // dense and sparse mixes, so that the memchr scan, its hand-over to the skip table and
    // the skip table alone all run
    const std::string alphabets[] = {
        "ab", "aAbB", "a\xE4\xC4\xFF\x9F", "abc", "aaaaaaaaaaaaaab", "eeeeeeeeeEq\xFC\xDC"};
    // Both bounds are included, so callers pass size - 1 for an index and must never pass hi below
    // lo.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string text, pattern;
    for (int round = 0; round < 1000000; ++round) {
        // A letter that is repeated in an alphabet is drawn more often, which is how the sparse
        // and dense mixes arise.
        const std::string& alphabet = alphabets[size_t(pick(0, int(std::size(alphabets)) - 1))];
        // One round in a hundred may be long; the rest stay at 80 characters or fewer to keep a
        // million rounds quick. A length of 0 is possible in both.
        int n = round % 100 == 0 ? pick(0, 600) : pick(0, 80);
        text.resize(size_t(n));
        for (char& ch : text)
            ch = alphabet[size_t(pick(0, int(alphabet.size()) - 1))];
        int m = pick(0, 7);
        // The test for n > 0 must come first, because an empty text would ask pick for the range 0
        // to -1. substr shortens a stretch that runs past the end, so the pattern may be shorter
        // than m, and m may be 0.
        if (n > 0 && pick(0, 1) == 0) { // a stretch of the text, so that it is found
            int start = pick(0, n - 1);
            pattern = text.substr(size_t(start), size_t(m));
        } else {
            pattern.resize(size_t(m));
            for (char& ch : pattern)
                ch = alphabet[size_t(pick(0, int(alphabet.size()) - 1))];
        }
        bool caseSensitive = pick(0, 1) == 0;
        bool forward = pick(0, 1) == 0;
        // Most rounds start at 1. The others range from -2 to two past the end, so refused, raised
        // and unreachable starts all occur; the limit below is spread in the same way.
        int32_t from = pick(0, 4) == 0 ? pick(-2, n + 2) : 1;
        int32_t maxLength = pick(0, 3) == 0 ? pick(-1, n + 2) : kMax;
        int32_t def = pick(0, 1) == 0 ? 0 : -1;
        int32_t expected = referencePos(pattern, text, caseSensitive, from, maxLength, forward, def);
        int32_t actual = Pos(pattern, text, caseSensitive, from, maxLength, forward, def);
        // The first mismatch prints all its inputs and ends the test, since a broken search would
        // otherwise report a flood of rounds.
        if (actual != expected) {
            ADD_FAILURE() << "pattern \"" << pattern << "\" text \"" << text << "\" cs " << caseSensitive << " from "
                          << from << " max " << maxLength << " fwd " << forward << ": " << actual << " expected "
                          << expected;
            return;
        }
    }
}

TEST(kxStrPos, WideFormKeepsTheContract) {
    struct Case {
        std::u16string pattern, text;
        bool caseSensitive;
        int32_t from, maxLength;
        bool forward;
        int32_t def, expected;
    } cases[] = {
        {u"ab", u"xabab", true, 1, kMax, true, 0, 2},
        {u"ab", u"xabab", true, 1, kMax, false, 0, 4},
        {u"ab", u"xabab", true, 3, kMax, true, 0, 4},
        {u"ab", u"xabab", true, 1, 3, true, 0, 2},
        {u"ab", u"xabab", true, 1, 3, false, 0, 2},
        {u"AB", u"xab", true, 1, kMax, true, -1, -1},
        {u"\u00C4B", u"x\u00E4b", false, 1, kMax, true, 0, 2},
        // letters outside the 8-bit code page map too
        {u"\u03A3", u"x\u03C3", false, 1, kMax, true, 0, 2},
        {u"", u"x", true, 1, kMax, true, 5, 5},
        {u"x", u"x", true, 0, kMax, true, 5, 5},
        {u"x", u"xx", true, 0, kMax, false, 5, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PosW(c.pattern, c.text, c.caseSensitive, c.from, c.maxLength, c.forward, c.def), c.expected);

    // On texts of the code page the wide form answers as the 8-bit one.
    std::mt19937 rng(7);
    // Eight bytes, matching the picks from 0 to 7 below. Three are case pairs: a/A, E4/C4 and
    // FF/9F. The last two, B5 and DF, have no upper-case partner within the code page, so the wide
    // form must not fold them differently.
    const std::string alphabet = "aA\xE4\xC4\xFF\x9F\xB5\xDF";
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 20000; ++round) {
        std::string text(size_t(pick(0, 20)), ' '), pattern(size_t(pick(0, 3)), ' ');
        for (char& ch : text)
            ch = alphabet[size_t(pick(0, 7))];
        for (char& ch : pattern)
            ch = alphabet[size_t(pick(0, 7))];
        bool cs = pick(0, 1), fwd = pick(0, 1);
        // Texts have at most 20 characters, so both values also fall below 1 and past the end.
        int32_t from = pick(-1, 22), maxLength = pick(-1, 22);
        // Each byte widens to one 16-bit unit, so the two positions can be compared as they are.
        // The assertion stops at the first difference.
        ASSERT_EQ(PosW(win::AnsiToWide(pattern), win::AnsiToWide(text), cs, from, maxLength, fwd, -1),
                  Pos(pattern, text, cs, from, maxLength, fwd, -1))
            << pattern << " in " << text;
    }
}

// The order of the array decides, not the place in the text: for {"c", "a"} in "abc" the answer is
// 3 although "a" stands at 1. Later patterns matter only when the earlier ones are not found, and
// an empty array gives the default.
TEST(kxStrPos, AnyPosTakesTheFirstPatternOfTheArray) {
    EXPECT_EQ(AnyPos({"c", "a"}, "abc"), 3);
    EXPECT_EQ(AnyPos({"x", "a"}, "abc"), 1);
    EXPECT_EQ(AnyPos({"x", "y"}, "abc", true, 1, true, -1), -1);
    EXPECT_EQ(AnyPos({}, "abc", true, 1, true, -1), -1);
    EXPECT_EQ(AnyPos({"B"}, "abcb", false, 3), 4);
    EXPECT_EQ(AnyPos({"b"}, "abcb", true, 1, false), 4);
}

// A delimiter at the end opens no further field, so "a;;b;" has three, yet an empty text still
// gives one empty field. Quotes guard delimiters only when honourQuotes is set, and they stay part
// of the token.
TEST(kxStrToken, ReadsFieldsInOrder) {
    struct Case {
        const char* text;
        const char* delimiter;
        bool caseSensitive;
        bool honourQuotes;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a;;b;", ";", true, false, {"a", "", "b"}},
        {"a", ";", true, false, {"a"}},
        {";a", ";", true, false, {"", "a"}},
        {"", ";", true, false, {""}},
        {"a::b::c", "::", true, false, {"a", "b", "c"}},
        {"axbXc", "X", true, false, {"axb", "c"}},
        {"axbXc", "X", false, false, {"a", "b", "c"}},
        {"a,\"b,c\",d", ",", true, true, {"a", "\"b,c\"", "d"}},
        {"a,\"b,c\",d", ",", true, false, {"a", "\"b", "c\"", "d"}},
        {"\"x,y,z\"", ",", true, true, {"\"x,y,z\""}},
        {"a,\"b,c,d\",e", ",", true, true, {"a", "\"b,c,d\"", "e"}},
        {"a;\"b;c\";d", ";", true, true, {"a", "\"b;c\"", "d"}},
        // an unclosed quote protects nothing
        {"a,\"b,c", ",", true, true, {"a", "\"b", "c"}},
        // only the first quoted stretch counts: a doubled quote ends it
        {"a,\"x\"\"y,z\",w", ",", true, true, {"a", "\"x\"\"y", "z\"", "w"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> tokens;
        int32_t from = 1;
        // The cap of 20 ends the loop if From never reaches -1, turning an endless run into a
        // failed comparison.
        while (from != -1 && tokens.size() < 20)
            tokens.push_back(StrGetToken(c.text, c.delimiter, c.caseSensitive, c.honourQuotes, from));
        EXPECT_EQ(tokens, c.tokens);
    }
}

// In "a;;b;" the starts go 1, 3, 4. After "b" the next start would be 6, past the five characters,
// so From becomes -1 instead.
TEST(kxStrToken, FromMovesPastTheDelimiter) {
    int32_t from = 1;
    EXPECT_EQ(StrGetToken("a;;b;", ";", from), "a");
    EXPECT_EQ(from, 3);
    EXPECT_EQ(StrGetToken("a;;b;", ";", from), "");
    EXPECT_EQ(from, 4);
    EXPECT_EQ(StrGetToken("a;;b;", ";", from), "b");
    EXPECT_EQ(from, -1);

    from = 1;
    EXPECT_EQ(StrGetToken("a", ";", from), "a");
    EXPECT_EQ(from, -1);

    // The end mark -1 is itself below 1, so reading on after the last field gives empty text and
    // stays at the end. A loop that waits for -1 must not start at 0, which never changes.
    for (int32_t start : {0, -1, -7}) {
        from = start;
        EXPECT_EQ(StrGetToken("a;b", ";", from), "");
        EXPECT_EQ(from, start) << "a From below 1 is left alone";
    }
    from = 4;
    EXPECT_EQ(StrGetToken("a;b", ";", from), "");
    EXPECT_EQ(from, -1);
}

// Replacing is one pass from left to right, and inserted text is not searched again: "aaaa" with
// "aa" to "a" gives "aa", not "a". Without rfReplaceAll only the first match changes, and an empty
// old pattern leaves the text as it is.
TEST(kxStrReplace, SinglePattern) {
    struct Case {
        const char* text;
        const char* oldPattern;
        const char* newPattern;
        uint32_t flags;
        const char* expected;
    } cases[] = {
        {"aaa", "a", "b", rfReplaceAll, "bbb"},
        {"aaa", "a", "b", 0, "baa"},
        {"aAa", "A", "b", rfIgnoreCase, "bAa"},
        {"aAa", "A", "b", rfIgnoreCase | rfReplaceAll, "bbb"},
        {"aAa", "A", "b", rfReplaceAll, "aba"},
        {"abc", "b", "bb", rfReplaceAll, "abbc"},
        {"abcabc", "bc", "", rfReplaceAll, "aa"},
        {"aaaa", "aa", "a", rfReplaceAll, "aa"},
        {"", "a", "b", rfReplaceAll, ""},
        {"abc", "", "x", rfReplaceAll, "abc"},
        {"abc", "x", "y", rfReplaceAll, "abc"},
        {"abc", "c", "XYZ", rfReplaceAll, "abXYZ"},
        {"\xC4pfel", "\xE4", "ae", rfIgnoreCase, "aepfel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringReplace(c.text, c.oldPattern, c.newPattern, c.flags), c.expected)
            << c.text << ": " << c.oldPattern << " -> " << c.newPattern << " flags " << c.flags;
}

TEST(kxStrReplace, ArrayFormsRunOnePassPerElementInOrder) {
    using Texts = std::vector<std::string>;
    // Each element works on the result of the one before: "ab" becomes "bb" and then "cc". With
    // the pairs swapped below, it becomes "ac" and then "bc".
    EXPECT_EQ(StringReplace("ab", Texts{"a", "b"}, Texts{"b", "c"}, rfReplaceAll), "cc");
    EXPECT_EQ(StringReplace("ab", Texts{"b", "a"}, Texts{"c", "b"}, rfReplaceAll), "bc");
    EXPECT_EQ(StringReplace("aAbB", Texts{"a", "b"}, Texts{"1", "2"}, rfReplaceAll | rfIgnoreCase), "1122");
    EXPECT_EQ(StringReplace("abc", Texts{"a", "b"}, "-", rfReplaceAll), "--c");
    // Without rfReplaceAll the limit of one replacement holds for each element, not for the whole
    // call: "aabb" becomes "-abb", then "-a-b".
    EXPECT_EQ(StringReplace("aabb", Texts{"a", "b"}, "-", 0), "-a-b");
    EXPECT_EQ(StringReplace("abc", Texts{}, "-", rfReplaceAll), "abc");
}

// Passes repeat over their own result: five spaces shrink to 3, 2 and 1, and "aabb" goes through
// "abab" and "baba" to "bbaa". The capped row "aab" goes through "abbaa" and "bbaabaa" to
// "bbabbaaaa", three passes for three characters, and still holds "ab".
TEST(kxStrReplace, ReplaceAllRepeatsUntilThePatternIsGone) {
    struct Case {
        const char* text;
        const char* oldPattern;
        const char* newPattern;
        // Case also decides whether the new text holds the pattern: "a" holds "A" when case is
        // ignored, so that row gets a single pass.
        bool caseSensitive;
        const char* expected;
    } cases[] = {
        {"a     b  c", "  ", " ", true, "a b c"},
        {"aab", "ab", "b", true, "b"},
        {"xAaAx", "a", "", false, "xx"},
        {"xAaAx", "a", "", true, "xAAx"},
        // a replacement that holds the pattern would never end: one pass only
        {"aa", "a", "ab", true, "abab"},
        {"aAa", "A", "a", false, "aaa"},
        {"x", "x", "xx", true, "xx"},
        {"abc", "", "x", true, "abc"},
        // a replacement as long as the pattern, without it, repeats until the pattern is gone
        {"aabb", "ab", "ba", true, "bbaa"},
        {"aAbB", "AB", "ba", false, "bbaa"},
        // a longer one that brings the pattern back at its edges stops after as many passes
        // as the text has characters
        {"aab", "ab", "bbaa", true, "bbabbaaaa"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringReplaceAll(c.text, c.oldPattern, c.newPattern, c.caseSensitive), c.expected)
            << c.text << ": " << c.oldPattern << " -> " << c.newPattern;
}

// Names are compared without case, white space around a value is dropped and enclosing quotes are
// removed. A missing name and an empty value both give empty text, so the result alone cannot tell
// them apart.
TEST(kxStrParse, ExtractValue) {
    struct Case {
        const char* text;
        const char* name;
        char separator, delimiter;
        const char* expected;
    } cases[] = {
        {"NAME=\"a b\";X=1", "NAME", '=', ';', "a b"},
        {"NAME=\"a b\";X=1", "name", '=', ';', "a b"},
        {"NAME=\"a b\";X=1", "X", '=', ';', "1"},
        {"NAME=\"a b\";X=1", "Y", '=', ';', ""},
        // a name matches only at the start or after a delimiter or white space
        {"MAX=5;X=1", "X", '=', ';', "1"},
        {"MAX=5", "X", '=', ';', ""},
        {"font-size:12px;size:3", "size", ':', ';', "3"},
        {"font-size:12px;size:3", "font-size", ':', ';', "12px"},
        {"a=1; b=2", "B", '=', ';', "2"},
        {"a=1;\tb=2", "b", '=', ';', "2"},
        {"N= 5 ;M=6", "N", '=', ';', "5"},
        {"N=\"abc", "N", '=', ';', "abc"},
        {"N=", "N", '=', ';', ""},
        {"N=a;b", "N", '=', ';', "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractValue(c.text, c.name, c.separator, c.delimiter), c.expected) << c.text << " / " << c.name;
}

// When the delimiter is missing, the whole text is the result, and remove then leaves the source
// empty. Backward splits at the last delimiter: "a.b.c" gives "c" and leaves "a.b".
TEST(kxStrParse, Fetch) {
    struct Case {
        const char* s;
        const char* delimiter;
        bool remove, caseSensitive, forward;
        const char* result;
        const char* rest;
    } cases[] = {
        {"k=v", "=", true, true, true, "k", "v"},
        {"k=v", "=", false, true, true, "k", "k=v"},
        {"k==v", "==", true, true, true, "k", "v"},
        {"kv", "=", true, true, true, "kv", ""},
        {"kv", "=", false, true, true, "kv", "kv"},
        {"aXb", "x", true, false, true, "a", "b"},
        {"aXb", "x", true, true, true, "aXb", ""},
        {"a.b.c", ".", true, true, false, "c", "a.b"},
        {"a.b.c", ".", false, true, false, "c", "a.b.c"},
        // backward gives what follows the first character of the delimiter
        {"a::b", "::", true, true, false, ":b", "a"},
        {"", "=", true, true, true, "", ""},
    };
    for (const auto& c : cases) {
        // Fetch changes its argument, so each row works on a string of its own and the remainder
        // is checked afterwards.
        std::string s = c.s;
        EXPECT_EQ(Fetch(s, c.delimiter, c.remove, c.caseSensitive, c.forward), c.result) << c.s;
        EXPECT_EQ(s, c.rest) << c.s;
    }
}

// The index counts from 0, unlike positions. An index out of range gives empty text, just as an
// empty field does. In "aXxb" field 1 starts at "x", which equals the delimiter "X" when case is
// ignored, so the field counts as empty instead of giving "xb".
TEST(kxStrParse, SubStr) {
    struct Case {
        const char* text;
        int32_t index;
        const char* delimiter;
        const char* expected;
    } cases[] = {
        {"a,b,,c", 0, ",", "a"},
        {"a,b,,c", 1, ",", "b"},
        {"a,b,,c", 2, ",", ""},
        {"a,b,,c", 3, ",", "c"},
        {"a,b,,c", 4, ",", ""},
        {"a,b,,c", -1, ",", ""},
        {",a", 0, ",", ""},
        {",a", 1, ",", "a"},
        {"a,b,", 2, ",", ""},
        {"", 0, ",", ""},
        {"abc", 0, ",", "abc"},
        {"a::b", 1, "::", "b"},
        {"aXbxc", 1, "x", "c"},
        {"aXbxc", 1, "X", "bxc"},
        // the empty-field test at the field start ignores case
        {"aXxb", 1, "X", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubStr(c.text, c.index, c.delimiter), c.expected) << c.text << " [" << c.index << "]";
}

TEST(kxStrParse, SplitString) {
    struct Case {
        const char* text;
        const char* delimiter;
        const char* left;
        const char* right;
    } cases[] = {
        {"k=v", "=", "k", "v"}, {"k=v=w", "=", "k", "v=w"}, {"kv", "=", "kv", ""},
        {"=v", "=", "", "v"},   {"a::b", "::", "a", "b"},   {"aXb", "x", "aXb", ""},
    };
    for (const auto& c : cases) {
        // The old contents show that both outputs are written on every path, even when the right
        // side ends up empty.
        std::string left = "old", right = "old";
        SplitString(c.text, c.delimiter, left, right);
        EXPECT_EQ(left, c.left) << c.text;
        EXPECT_EQ(right, c.right) << c.text;
    }
}
