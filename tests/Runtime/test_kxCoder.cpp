/*
 * Exercises the text encoders and decoders for Base64, quoted-printable, UUencode and XXencode.
 * Fixed tables pin down exact results, and seeded random data goes through an encoder and back
 * through its decoder and must return unchanged. Decoders are fed either with one DecodeString
 * call or piece by piece into a memory stream, since characters of an unfinished group can wait
 * from one call to the next. UUencode and XXencode lines begin with their own byte count, so they
 * are handed over one line per call. The last tests reach the coders through interfaces and
 * streams and feed the decoders garbage.
 */
#include "Runtime/kxCoder.h"

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The same length and seed give the same bytes on every run, so a failure can be repeated. The
// distribution draws int because the standard does not allow character types there.
std::string randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(byte(rng));
    return s;
}

// Texts as mail holds them: lines of words, blanks at line ends, dots at line starts.
std::string randomText(size_t n, uint32_t seed) {
    // The first literal is split before its "e" because a hex escape takes in every hex digit that
    // follows: "\xDFe" would be read as one oversized character.
    static const char* const pieces[] = {"Gr\xFC\xDF"
                                         "e",
                                         " ",
                                         "  ",
                                         "\t",
                                         ".",
                                         "=",
                                         "x",
                                         "\r\n",
                                         "\n",
                                         "\xE4",
                                         "abc"};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::string s;
    // Whole pieces are added, so the result can exceed n by up to four bytes: the longest piece
    // has five, and the loop adds it while the text is still one byte short.
    while (s.size() < n)
        s += pieces[pick(rng)];
    return s;
}

// Cuts at CR LF only; a lone CR or LF stays inside its line. The result has at least one element:
// an empty text gives one empty line, and a text that ends in CR LF gives an empty last line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Where two long texts first differ (npos when they are equal), so that a failure does
// not print megabytes.
size_t firstDifference(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;
    // When one text is the beginning of the other, they differ where the shorter one ends: "ab"
    // against "abc" gives 2.
    return a.size() == b.size() ? std::string::npos : n;
}

// Decodes line by line into one stream, as the message decoders feed a part's body.
std::string decodeLines(TkxDecoder& decoder, const std::string& encoded, const std::string& lineEnd = "") {
    vcl::TMemoryStream out;
    // splitLines removes the CR LF, and lineEnd can put it back. Base64 and UUencode do without
    // it, but quoted-printable needs it to tell a soft line break from a "=" at the end of the
    // text.
    for (const auto& line : splitLines(encoded))
        decoder.DecodeToStream(line + lineEnd, &out);
    return std::string(reinterpret_cast<const char*>(out.Memory()), size_t(out.Size()));
}

std::string decodeChunks(TkxDecoder& decoder, const std::vector<std::string>& chunks) {
    vcl::TMemoryStream out;
    // Nothing is put between the chunks, so a cut may fall inside a group of four and the decoder
    // has to carry the rest over to the next call.
    for (const auto& chunk : chunks)
        decoder.DecodeToStream(chunk, &out);
    return std::string(reinterpret_cast<const char*>(out.Memory()), size_t(out.Size()));
}

// XXencode lines: the design has no XXencode encoder, so the tests make one on the
// line-oriented base.
class XXEncoder : public Tkx00EEncoder {
public:
    XXEncoder() : Tkx00EEncoder(kxXXEAlphabet, '+') {}
};

} // namespace

// ---- Base64 --------------------------------------------------------------------------

TEST(kxB64, StandardVectorsEncodeAndDecode) {
    // The fields are std::string so that a case may hold zero bytes. In the last case FF FE 00
    // splits into the six-bit values 63, 63, 56 and 0, which are "/", "/", "4" and "A".
    const struct {
        std::string plain;
        std::string encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"ab", "YWI="},
        {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const auto& c : cases) {
        TkxB64Encoder encoder;
        TkxB64Decoder decoder;
        EXPECT_EQ(encoder.EncodeString(c.plain), c.encoded);
        EXPECT_EQ(decoder.DecodeString(c.encoded), c.plain);
        EXPECT_TRUE(decoder.Pending().empty());
    }
}

TEST(kxB64, HundredBytesGiveOneLineOf136Characters) {
    TkxB64Encoder encoder;
    // 100 bytes are 33 full groups and one byte more, so 34 groups of four characters, 136 in all.
    // The single byte in the last group calls for two "=".
    const std::string encoded = encoder.EncodeString(randomBytes(100, 1));
    EXPECT_EQ(encoded.size(), 136u);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(encoded.substr(134), "==");
}

TEST(kxB64, IncompleteGroupWaitsInPending) {
    TkxB64Decoder decoder;
    EXPECT_EQ(decoder.DecodeString("YWJ"), "");
    EXPECT_EQ(decoder.Pending(), "YWJ");
    // Three waiting characters and six new ones make nine. As nine is not a multiple of four, even
    // the two complete groups stay in Pending for now.
    EXPECT_EQ(decoder.DecodeString("YWJjZA"), "");
    EXPECT_EQ(decoder.Pending(), "YWJYWJjZA");
}

TEST(kxB64, BytesLeftFromAnEarlierCallAreKept) {
    // The second piece is a whole number of groups by itself; the characters waiting from
    // the first call must not be dropped for it.
    const std::vector<std::vector<std::string>> splits = {
        {"YW", "Jj"}, {"YW", "JjZA", "=="}, {"Y", "WJj", "ZA=="}, {"YWJjZA=", "="}, {"", "YWJj", "", "ZA=="},
    };
    // Matched to splits by index. In the second entry two characters wait, then eight minus the
    // padding, six in all, still wait, and only "==" completes two groups and releases "abcd".
    const std::vector<std::string> expected = {"abc", "abcd", "abcd", "abcd", "abcd"};
    for (size_t i = 0; i < splits.size(); ++i) {
        TkxB64Decoder decoder;
        EXPECT_EQ(decodeChunks(decoder, splits[i]), expected[i]) << i;
        EXPECT_TRUE(decoder.Pending().empty()) << i;
    }
}

TEST(kxB64, BlanksAndLineBreaksAreSkipped) {
    const struct {
        const char* encoded;
        const char* plain;
    } cases[] = {
        {"Zm9vYmFy\r\n", "foobar"}, {"Zm9v YmFy ", "foobar"},   {"Zm9v\tYmE=\r\n", "fooba"},
        {"Z m 8 =", "fo"},          {"Zm9vYmFy\n\n", "foobar"},
    };
    for (const auto& c : cases) {
        TkxB64Decoder decoder;
        EXPECT_EQ(decoder.DecodeString(c.encoded), c.plain) << c.encoded;
        // A skipped blank must not count towards a group either; if it did, the following
        // characters would shift and something would be left in Pending.
        EXPECT_TRUE(decoder.Pending().empty()) << c.encoded;
    }
}

TEST(kxB64, CharactersOutsideTheAlphabetMakeTheirBytesZero) {
    TkxB64Decoder decoder;
    // "*" in the second place spoils the first two bytes of "YWJj" ("abc").
    EXPECT_EQ(decoder.DecodeString("Y*Jj"), std::string("\0\0c", 3));
    // The fourth character carries bits of the third byte only, and the first character bits of
    // the first byte only, so one byte is lost in each of these two cases.
    EXPECT_EQ(decoder.DecodeString("YWJ\x80"), std::string("ab\0", 3));
    EXPECT_EQ(decoder.DecodeString(std::string("\0WJj", 4)), std::string("\0bc", 3));
}

TEST(kxB64, PendingIsBoundedOnInputThatNeverLinesUp) {
    TkxB64Decoder decoder;
    // Below the bound everything waits; past it the whole groups are decoded.
    EXPECT_EQ(decoder.DecodeString(std::string(4001, 'A')), "");
    EXPECT_EQ(decoder.Pending().size(), 4001u);
    // "A" has the value 0, so each group decodes to three zero bytes. The expected length counts
    // the whole groups of both calls together, and the one character beyond them stays behind.
    const std::string out = decoder.DecodeString(std::string(TkxDecoder4to3Ex::kxMaxPending, 'A'));
    EXPECT_EQ(out, std::string((4001 + TkxDecoder4to3Ex::kxMaxPending) / 4 * 3, '\0'));
    EXPECT_EQ(decoder.Pending(), "A");
}

TEST(kxB64, RandomRoundTripsWholeAndLineByLine) {
    TkxB64Encoder encoder;
    // 57 bytes are the most that fit a line of 76 characters (57 / 3 * 4), so 56, 57 and 58 test
    // that edge. The sizes from 1 to 4 cover each possible remainder of the last group.
    for (size_t n : {1u, 2u, 3u, 4u, 56u, 57u, 58u, 255u, 1000u, 100000u, 300001u}) {
        const std::string data = randomBytes(n, uint32_t(n));
        const std::string encoded = encoder.EncodeString(data);
        // Rounds up to whole groups: 58 bytes give 60 / 3 * 4 = 80 characters.
        ASSERT_EQ(encoded.size(), (n + 2) / 3 * 4);
        TkxB64Decoder whole;
        EXPECT_EQ(firstDifference(whole.DecodeString(encoded), data), std::string::npos) << n;
        // As a message part: lines of 76 characters with CR LF.
        std::string wrapped;
        for (size_t at = 0; at < encoded.size(); at += 76)
            wrapped += encoded.substr(at, 76) + "\r\n";
        TkxB64Decoder lines;
        EXPECT_EQ(firstDifference(lines.DecodeString(wrapped), data), std::string::npos) << n;
        TkxB64Decoder byLine;
        EXPECT_EQ(firstDifference(decodeLines(byLine, wrapped), data), std::string::npos) << n;
        // Pieces of odd lengths.
        std::vector<std::string> pieces;
        // Lengths from 1 to 11 let the cuts fall at any place in a group. The seed differs from
        // the one that made the data.
        std::mt19937 rng(uint32_t(n) + 7);
        std::uniform_int_distribution<size_t> len(1, 11);
        for (size_t at = 0; at < encoded.size();) {
            size_t l = len(rng);
            pieces.push_back(encoded.substr(at, l));
            // The last piece may be shorter than l, because substr stops at the end of the text;
            // at then passes the size and the loop ends.
            at += l;
        }
        TkxB64Decoder split;
        EXPECT_EQ(firstDifference(decodeChunks(split, pieces), data), std::string::npos) << n;
    }
}

// ---- Quoted-printable ----------------------------------------------------------------

TEST(kxQP, EncodeTable) {
    // CR and LF are data to the encoder and come out as =0D and =0A; the only real line breaks in
    // the output are soft ones. 70 plain characters bring a soft break even when nothing follows,
    // while 69 do not. A dot is escaped at the start of an output line, also after a soft break,
    // and a blank or tab at the end of the text.
    const struct {
        std::string plain;
        std::string encoded;
    } cases[] = {
        {"x=1\r\n", "x=3D1=0D=0A"},
        {".abc", "=2Eabc"},
        {"a.b", "a.b"},
        {"a b\tc", "a b\tc"},
        {"a b ", "a b=20"},
        {"a\t", "a=09"},
        {"Gr\xFC\xDF"
         "e\n",
         "Gr=FC=DFe=0A"},
        {std::string("\0\x7F~!", 4), "=00=7F~!"},
        {std::string(70, 'a'), std::string(70, 'a') + "=\r\n"},
        {std::string(69, 'a'), std::string(69, 'a')},
        {std::string(68, 'a') + "\xE4" + "b", std::string(68, 'a') + "=E4=\r\nb"},
        {std::string(70, 'a') + ".x", std::string(70, 'a') + "=\r\n=2Ex"},
    };
    for (const auto& c : cases) {
        TkxQPEncoder encoder;
        EXPECT_EQ(encoder.EncodeString(c.plain), c.encoded) << c.plain;
    }
}

TEST(kxQP, NoOutputLineIsLongerThan76) {
    TkxQPEncoder encoder;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const std::string data = seed % 2 ? randomBytes(5000, seed) : randomText(5000, seed);
        const std::string encoded = encoder.EncodeString(data);
        for (const auto& line : splitLines(encoded)) {
            EXPECT_LE(line.size(), 76u);
            // splitLines cuts at CR LF only, so a lone CR or LF written by the encoder would still
            // be in the line and show here.
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        }
    }
}

TEST(kxQP, DecodeTable) {
    // A soft break vanishes with or without its CR, while a lone LF after text comes out as CR LF.
    // Plain blanks before a line end or the text end are dropped, but one written as =20 stays.
    // Malformed escapes pass through unchanged, and in "==41" the second "=" does not start a new
    // escape, so no "A" appears.
    const struct {
        std::string encoded;
        std::string plain;
    } cases[] = {
        {"a=3Db=\r\n", "a=b"},    {"a=3Db=\n", "a=b"},
        {"a=3Db\r\n", "a=b\r\n"}, {"=4x", "=4x"},
        {"=4xyz", "=4xyz"},       {"a=4", "a=4"},
        {"abc=", "abc="},         {"=", "="},
        {"==41", "==41"},         {"=e4=E4", "\xE4\xE4"},
        {"x=20\r\n", "x \r\n"},   {"x=20\n", "x \r\n"},
        {"x=20y", "x y"},         {"abc  \t\r\n", "abc\r\n"},
        {"abc  ", "abc"},         {"ab=\r\ncd=\ne", "abcde"},
        {"=4\r\nb", "=4\r\nb"},   {"=\rb", "=\rb"},
        {"=2E\r\n", ".\r\n"},
    };
    for (const auto& c : cases) {
        TkxQPDecoder decoder;
        EXPECT_EQ(decoder.DecodeString(c.encoded), c.plain) << c.encoded;
    }
}

TEST(kxQP, RandomRoundTripsWholeAndLineByLine) {
    // One encoder serves all texts, so anything it wrongly kept from one call would spoil the
    // next.
    TkxQPEncoder encoder;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const std::string data = seed % 3 == 0 ? randomBytes(3000, seed) : randomText(3000, seed);
        const std::string encoded = encoder.EncodeString(data);
        TkxQPDecoder whole;
        EXPECT_EQ(firstDifference(whole.DecodeString(encoded), data), std::string::npos) << seed;
        // The message decoders end each line with CR LF; the last line's ends the text.
        TkxQPDecoder byLine;
        // Should the encoded text end in a soft break, splitLines still yields an empty last line,
        // so exactly one CR LF is added to the data in that case too.
        EXPECT_EQ(firstDifference(decodeLines(byLine, encoded, "\r\n"), data + "\r\n"), std::string::npos) << seed;
    }
}

// ---- UUencode and XXencode -----------------------------------------------------------

TEST(kxUUE, HundredBytesGiveLinesOf63And37) {
    TkxUUEEncoder encoder;
    const std::string data = randomBytes(100, 3);
    const auto lines = splitLines(encoder.EncodeString(data));
    // Exactly two lines also means that no CR LF follows the last one, since splitLines would turn
    // that into a third, empty line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 1u + 84u);
    EXPECT_EQ(lines[0][0], '_');
    EXPECT_EQ(lines[1].size(), 1u + 52u);
    // The length character is the byte count plus 32: 37 gives 69, "E", and a full line of 63
    // gives 95, "_". 37 bytes need 13 groups, hence 52 characters.
    EXPECT_EQ(lines[1][0], 'E');
    EXPECT_EQ(lines[1].substr(51), "``"); // one byte in the last group: two fill characters
    TkxUUEDecoder decoder;
    EXPECT_EQ(decodeLines(decoder, encoder.EncodeString(data)), data);
}

TEST(kxUUE, LineWritesExactlyItsByteCount) {
    // The count in the first character decides how much is written, not the length of the line.
    // "86)C" holds the values 24, 22, 9 and 35, which join to the bytes 97, 98 and 99. Without the
    // "C" the last byte keeps only the 64 from ")", which is "@".
    const struct {
        std::string line;
        std::string bytes;
    } cases[] = {
        {"\"86)C", "ab"},       // 2 bytes; the group's last character is ignored
        {"\"86)C``````", "ab"}, // more characters than the count needs
        {"#86)C", "abc"},
        {"#86)", "ab@"}, // a short line: missing characters count as 0
        {"#86", std::string("a`\0", 3)},
        {"#   ", std::string(3, '\0')}, // blanks decode as the backquote
        {"#````", std::string(3, '\0')},
        {"`", ""},
        {"", ""},
        {"\x7F"
         "abc",
         ""}, // a length character outside the alphabet
    };
    for (const auto& c : cases) {
        TkxUUEDecoder decoder;
        EXPECT_EQ(decoder.DecodeString(c.line), c.bytes) << c.line;
    }
}

TEST(kxUUE, ZeroValueEndingIsNotTakenForFill) {
    // Three zero bytes end their group in the value-0 character, which XXencode also uses
    // as its fill character.
    XXEncoder xx;
    const std::string zeros(3, '\0');
    // "1" is the length character for three bytes. Only this count tells the decoder that the four
    // "+" are data.
    const std::string line = xx.EncodeString(zeros);
    EXPECT_EQ(line, "1++++");
    TkxXXEDecoder decoder;
    EXPECT_EQ(decoder.DecodeString(line), zeros);
    // Both groups end in a byte whose low six bits are 0 (00 and C0), so each ends in "+" as well.
    const std::string mixed("\x01\x02\x00\x40\x80\xC0", 6);
    EXPECT_EQ(decoder.DecodeString(xx.EncodeString(mixed)), mixed);
}

TEST(kxUUE, RandomRoundTripsUUEAndXXE) {
    TkxUUEEncoder uu;
    XXEncoder xx;
    // 63 bytes fill one line, so 62, 63 and 64 test the step to a second line, and 126 fills two
    // exactly.
    for (size_t n : {1u, 2u, 3u, 62u, 63u, 64u, 126u, 1000u, 65537u}) {
        const std::string data = randomBytes(n, uint32_t(n) + 11);
        TkxUUEDecoder uuDecoder;
        EXPECT_EQ(firstDifference(decodeLines(uuDecoder, uu.EncodeString(data)), data), std::string::npos) << n;
        TkxXXEDecoder xxDecoder;
        EXPECT_EQ(firstDifference(decodeLines(xxDecoder, xx.EncodeString(data)), data), std::string::npos) << n;
    }
}

TEST(kxUUE, EmptyLines) {
    TkxUUEDecoder uu;
    TkxXXEDecoder xx;
    TkxB64Decoder b64;
    // The same character can mean different things: "+" is the zero count in XXencode but an
    // ordinary count in UUencode, and for the backquote it is the other way round that holds.
    // Blank lines are empty for both.
    const struct {
        const char* line;
        bool uue, xxe;
    } cases[] = {
        {"", true, true},   {"   ", true, true},     {"`", true, false},
        {"+", false, true}, {"M86)C", false, false}, {"h86)C", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uu.IsEmptyLine(c.line), c.uue) << c.line;
        EXPECT_EQ(xx.IsEmptyLine(c.line), c.xxe) << c.line;
    }
    EXPECT_TRUE(b64.IsEmptyLine(" \r\n"));
    EXPECT_FALSE(b64.IsEmptyLine("YWJj"));
    EXPECT_EQ(uu.EmptyLineMarker(), '`');
    EXPECT_EQ(uu.FillChar(), '~');
    EXPECT_EQ(xx.FillChar(), '+');
    EXPECT_EQ(b64.FillChar(), '=');
}

TEST(kxUUE, DecodeTables) {
    // The tables are indexed by character code minus one, so code 0 has no entry.
    EXPECT_EQ(UUEDecodeTable()[' ' - 1], 0);
    EXPECT_EQ(UUEDecodeTable()['`' - 1], 0);
    EXPECT_EQ(UUEDecodeTable()['_' - 1], 63);
    EXPECT_EQ(XXEDecodeTable()[' ' - 1], kxNotInAlphabet);
    EXPECT_EQ(XXEDecodeTable()['z' - 1], 63);
    EXPECT_EQ(B64DecodeTable()['/' - 1], 63);
    EXPECT_EQ(B64DecodeTable()['=' - 1], kxNotInAlphabet);
    TkxDecodeTable table;
    // The explicit length keeps the zero character in the view. It has no place in the table, and
    // neither has C0, so both alphabets are refused.
    EXPECT_THROW(TkxDecoder4to3Ex::InitDecodeTable(std::string_view("ab\0", 3), table), vcl::ERangeError);
    EXPECT_THROW(TkxDecoder4to3Ex::InitDecodeTable("ab\xC0", table), vcl::ERangeError);
}

// ---- Interfaces, counts and streams --------------------------------------------------

TEST(kxCoderInterfaces, ThroughClassReferencesAndInterfaces) {
    const std::string data = randomBytes(500, 9);
    const struct {
        TkxCoderClass encoder;
        TkxCoderClass decoder;
        // True where the decoder takes one line per call; the whole UUencode text in a single call
        // would be read as one line with one count.
        bool byLine;
    } pairs[] = {
        {&NewCoder<TkxB64Encoder>, &NewCoder<TkxB64Decoder>, false},
        {&NewCoder<TkxQPEncoder>, &NewCoder<TkxQPDecoder>, false},
        {&NewCoder<TkxUUEEncoder>, &NewCoder<TkxUUEDecoder>, true},
    };
    for (const auto& p : pairs) {
        // The cast gives null when the class does not implement the interface, which the assertion
        // below catches before the first use.
        IkxEncoderPtr encoder(dynamic_cast<IkxEncoder*>(p.encoder()));
        IkxDecoderPtr decoder(dynamic_cast<IkxDecoder*>(p.decoder()));
        ASSERT_TRUE(encoder && decoder);
        const std::string encoded = encoder->EncodeString(data);
        if (p.byLine) {
            vcl::TMemoryStream out;
            for (const auto& line : splitLines(encoded))
                decoder->DecodeToStream(line, &out);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Memory()), size_t(out.Size())), data);
        } else {
            EXPECT_EQ(decoder->DecodeString(encoded), data);
        }
    }
}

TEST(kxCoderInterfaces, EncodeStreamTakesCountBytesFromThePosition) {
    TkxEncodingStream source("xxfoobar");
    TkxB64Encoder b64;
    // Position 2 skips the "xx". A count of -1 takes the rest, one beyond the end takes what there
    // is, and position 8 is the end of the stream.
    const struct {
        int64_t position, count;
        const char* encoded;
    } cases[] = {
        {2, -1, "Zm9vYmFy"}, {2, 3, "Zm9v"}, {2, 100, "Zm9vYmFy"}, {2, 0, ""}, {8, -1, ""},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so that no case depends on where the one before stopped reading.
        source.SetPosition(c.position);
        EXPECT_EQ(b64.EncodeStream(&source, c.count), c.encoded) << c.position << " " << c.count;
    }
    // The line encoder takes the rest for a count of 0.
    TkxUUEEncoder uu;
    source.SetPosition(2);
    EXPECT_EQ(uu.EncodeStream(&source, 0), uu.EncodeString("foobar"));
    source.SetPosition(2);
    EXPECT_EQ(uu.EncodeStream(&source, 3), uu.EncodeString("foo"));
}

TEST(kxCoderInterfaces, EncodeToStreamAndStrings) {
    TkxUUEEncoder uu;
    vcl::TStringList lines;
    lines.Add("old");
    // The old entry must go: the list is replaced, not extended. An update count of 0 afterwards
    // shows that each begun update was also ended.
    uu.EncodeToStrings(randomBytes(100, 4), &lines);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[0][0], '_');
    EXPECT_EQ(lines[1][0], 'E');
    EXPECT_EQ(lines.UpdateCount(), 0);
    uu.EncodeToStrings("", &lines);
    EXPECT_EQ(lines.Count(), 0);

    vcl::TStringStream out("head:");
    // Encoding writes at the stream's current position, so without this step "head:" might be
    // overwritten.
    out.Seek(0, vcl::soEnd);
    TkxB64Encoder b64;
    b64.EncodeToStream("foobar", &out);
    EXPECT_EQ(out.DataString(), "head:Zm9vYmFy");
}

TEST(kxCoderInterfaces, StreamsArePositionedAtTheStart) {
    TkxEncodingStream encoding("abc");
    EXPECT_EQ(encoding.Position(), 0);
    EXPECT_EQ(encoding.DataString(), "abc");
    TkxB64Decoder b64;
    // The stream holds the decoded text, and its position is the start, so a reader gets all of it
    // without seeking first.
    TkxDecodingStream decoding(&b64, "YWJj");
    EXPECT_EQ(decoding.Position(), 0);
    EXPECT_EQ(decoding.DataString(), "abc");
    Tkx8bitDecoder copy;
    const std::string bytes("\0\xFF\r\n=", 5);
    EXPECT_EQ(copy.DecodeString(bytes), bytes);
}

TEST(kxCoderInterfaces, DecodersTakeAnyBytes) {
    // Garbage never raises and never reads outside the input (checked under the sanitizers).
    const std::vector<TkxCoderClass> decoders = {&NewCoder<TkxB64Decoder>, &NewCoder<TkxQPDecoder>,
                                                 &NewCoder<TkxUUEDecoder>, &NewCoder<TkxXXEDecoder>,
                                                 &NewCoder<Tkx8bitDecoder>};
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        const std::string garbage = randomBytes(rng() % 300, seed);
        for (const auto& make : decoders) {
            IkxDecoderPtr decoder(dynamic_cast<IkxDecoder*>(make()));
            std::string whole;
            // The variable is declared outside because the macro puts its statement into a block
            // of its own.
            EXPECT_NO_THROW(whole = decoder->DecodeString(garbage));
            // A UUencode line writes its length character's count, up to 63 bytes.
            EXPECT_LE(whole.size(), garbage.size() + 63);
            vcl::TMemoryStream out;
            // Seven is not a multiple of four, so Base64 groups are torn apart, and each piece
            // gives the line decoders a new random length character.
            for (size_t at = 0; at < garbage.size(); at += 7)
                EXPECT_NO_THROW(decoder->DecodeToStream(std::string_view(garbage).substr(at, 7), &out));
        }
    }
}
