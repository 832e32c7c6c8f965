#include "Runtime/kxStr.h"

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"
#include "platform/win/Locale.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

using Table = std::array<unsigned char, 256>;

const Table& upperTable() {
    return win::UpperCaseTable1252();
}

inline unsigned char byteOf(char c) {
    return static_cast<unsigned char>(c);
}

inline bool isWhite(char c) {
    return byteOf(c) <= 32 || byteOf(c) == 160;
}

bool equalUpper(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    const Table& up = upperTable();
    for (size_t i = 0; i < a.size(); ++i)
        if (up[byteOf(a[i])] != up[byteOf(b[i])])
            return false;
    return true;
}

} // namespace

// ---- Character classes --------------------------------------------------------------

bool CharIsUpper(char C) {
    return (win::CharType1252(byteOf(C)) & win::C1_UPPER) != 0;
}

bool CharIsLower(char C) {
    return (win::CharType1252(byteOf(C)) & win::C1_LOWER) != 0;
}

bool CharIsHex(char C) {
    return (win::CharType1252(byteOf(C)) & win::C1_DIGIT) != 0 || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}

bool CharInSet(char C, const TCharSet& Set) {
    return Set.test(byteOf(C));
}

// ---- Case mapping -------------------------------------------------------------------

std::string UpperCase(std::string_view Text) {
    const Table& up = upperTable();
    std::string result(Text);
    for (char& c : result)
        c = static_cast<char>(up[byteOf(c)]);
    return result;
}

std::string AnsiUpperCase(std::string_view Text) {
    return UpperCase(Text);
}

std::string LowerCase(std::string_view Text) {
    std::u16string wide = win::AnsiToWide(Text);
    win::CharLowerBuffW(wide.data(), static_cast<win::DWORD>(wide.size()));
    return win::WideToAnsi(wide);
}

std::string AnsiLowerCase(std::string_view Text) {
    return LowerCase(Text);
}

// ---- Comparison ---------------------------------------------------------------------

int32_t CompareString(std::string_view A, std::string_view B, bool CaseSensitive) {
    return win::CollateCompareAnsi(A, B, !CaseSensitive);
}

// The collation reports 0 exactly when the code units agree, so equality needs no collator.
bool SameString(std::string_view A, std::string_view B, bool CaseSensitive) {
    return CaseSensitive ? A == B : equalUpper(A, B);
}

int32_t CompareText(std::string_view A, std::string_view B) {
    return win::CollateCompareAnsi(A, B, true);
}

bool AnsiSameText(std::string_view A, std::string_view B) {
    return equalUpper(A, B);
}

bool SameText(std::string_view A, std::string_view B, bool UseLocale) {
    if (UseLocale)
        return AnsiSameText(A, B);
    if (A.size() != B.size())
        return false;
    auto ascii = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < A.size(); ++i)
        if (ascii(A[i]) != ascii(B[i]))
            return false;
    return true;
}

bool CompareStringEx(std::string_view Pattern, std::string_view Text, TkxCompareKind Kind, bool CaseSensitive) {
    switch (Kind) {
    case ckContains:
        return Pos(Pattern, Text, CaseSensitive) > 0;
    case ckStartsWith:
        return StartsText(Pattern, Text, CaseSensitive);
    case ckEndsWith:
        return EndsText(Pattern, Text, CaseSensitive);
    default:
        return SameString(Pattern, Text, CaseSensitive);
    }
}

// Pos = 1 without searching past the start: same result, no scan of the whole text.
bool StartsText(std::string_view Pattern, std::string_view Text, bool CaseSensitive) {
    if (Pattern.empty() || Pattern.size() > Text.size())
        return false;
    return SameString(Pattern, Text.substr(0, Pattern.size()), CaseSensitive);
}

bool EndsText(std::string_view Pattern, std::string_view Text, bool CaseSensitive) {
    if (Pattern.empty())
        return true;
    std::string_view tail = Pattern.size() > Text.size() ? Text : Text.substr(Text.size() - Pattern.size());
    return SameString(Pattern, tail, CaseSensitive);
}

int32_t CompareWith(std::string_view Text, const std::vector<std::string>& Values, bool CaseSensitive) {
    for (size_t i = 0; i < Values.size(); ++i)
        if (SameString(Text, Values[i], CaseSensitive))
            return static_cast<int32_t>(i);
    return -1;
}

bool ContainedText(std::string_view Text, const std::vector<std::string>& Values, bool CaseSensitive) {
    return CompareWith(Text, Values, CaseSensitive) >= 0;
}

std::string QuotedStr(std::string_view Text, char Quote) {
    if (Quote == '\0')
        return std::string(Text);
    std::string result;
    result.reserve(Text.size() + 2);
    result += Quote;
    for (char c : Text) {
        result += c;
        if (c == Quote)
            result += Quote;
    }
    result += Quote;
    return result;
}

// ---- Hashing ------------------------------------------------------------------------

namespace {

// r in 1..31.
inline uint32_t rotl32(uint32_t h, int r) {
    return (h << r) | (h >> (32 - r));
}

// The hash is linear in the bytes: k bytes later a byte has turned by 2k bits. Within a
// block of eight the turns stay below 22 bits, so the block combines without h and joins
// it with one turn of 16 bits: the value of the byte-by-byte rule with a far shorter chain
// of dependent steps.

// The eight bytes b0..b7 of w (b0 in its low byte) as b0<<14 ^ b1<<12 ^ ... ^ b6<<2 ^ b7:
// neighbours pair up in 16-bit lanes, the pairs in 32-bit lanes, then the two halves.
inline uint32_t blockOf(uint64_t w) {
    const uint64_t pairs = ((w & 0x00FF00FF00FF00FFull) << 2) ^ ((w >> 8) & 0x00FF00FF00FF00FFull);
    const uint64_t quads = ((pairs & 0x0000FFFF0000FFFFull) << 4) ^ ((pairs >> 16) & 0x0000FFFF0000FFFFull);
    return static_cast<uint32_t>(((quads & 0xFFFFFFFFull) << 8) ^ (quads >> 32));
}

// Eight bytes from p, the first in the low byte.
inline uint64_t load8(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

template <bool IgnoreCase> uint32_t hashBytes(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    const Table& up = upperTable();
    auto byteAt = [&](size_t i) { return IgnoreCase ? up[p[i]] : p[i]; };
    uint32_t h = 0;
    if (n < 8) { // shorter than a block: the plain rule is quicker
        for (size_t i = 0; i < n; ++i)
            h = rotl32(h, 2) ^ byteAt(i);
        return h;
    }
    // count bytes from at, the first in the low byte, missing ones 0
    auto word = [&](size_t at, size_t count) {
        if (!IgnoreCase && count == 8)
            return load8(p + at);
        uint64_t w = 0;
        for (size_t j = 0; j < count; ++j)
            w |= uint64_t(byteAt(at + j)) << (8 * j);
        return w;
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        h = rotl32(h, 16) ^ blockOf(word(i, 8));
    // r bytes padded with zeros make the block of those r shifted up by 2 * (8 - r) bits
    if (const size_t r = n - i; r > 0) {
        // the last eight bytes with those already hashed shifted out
        const uint64_t w = IgnoreCase ? word(i, r) : load8(p + n - 8) >> (8 * (8 - r));
        h = rotl32(h, static_cast<int>(2 * r)) ^ (blockOf(w) >> (2 * (8 - r)));
    }
    return h;
}

} // namespace

// The table gives the same bytes as UpperCase without building the upper-case copy.
uint32_t HashOf(std::string_view Text, bool IgnoreCase) {
    return IgnoreCase ? hashBytes<true>(Text) : hashBytes<false>(Text);
}

uint32_t HashOfInt(int32_t N) {
    char buf[16];
    int len = std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(N));
    return HashOf(std::string_view(buf, static_cast<size_t>(len)));
}

uint32_t HashOfInt64(int64_t N) {
    char buf[24];
    int len = std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(N));
    return HashOf(std::string_view(buf, static_cast<size_t>(len)));
}

int32_t CompareHash(std::string_view Text, const std::vector<uint32_t>& Hashes, bool CaseSensitive) {
    uint32_t h = HashOf(Text, !CaseSensitive);
    for (size_t i = 0; i < Hashes.size(); ++i)
        if (Hashes[i] == h)
            return static_cast<int32_t>(i);
    return -1;
}

bool ContainedHash(std::string_view Text, const std::vector<uint32_t>& Hashes, bool CaseSensitive) {
    return CompareHash(Text, Hashes, CaseSensitive) >= 0;
}

// ---- Numbers ------------------------------------------------------------------------

namespace {

std::string dollarFirst(std::string_view digits) {
    std::string result;
    result.reserve(digits.size() + 1);
    result += '$';
    result += digits;
    return result;
}

// A leading "0x" in any case becomes "$", which the value parser reads as hexadecimal.
std::string hexPrefixed(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return dollarFirst(text.substr(2));
    return std::string(text);
}

std::string numberText(std::string_view text) {
    return hexPrefixed(Trim(text));
}

} // namespace

int32_t StrToInt(std::string_view Text) {
    return vcl::StrToInt(numberText(Text));
}

int64_t StrToInt64(std::string_view Text) {
    return vcl::StrToInt64(numberText(Text));
}

int32_t StrToIntDef(std::string_view Text, int32_t Default) {
    int32_t value = 0;
    return vcl::TryStrToInt(numberText(Text), value) ? value : Default;
}

int64_t StrToInt64Def(std::string_view Text, int64_t Default) {
    int64_t value = 0;
    return vcl::TryStrToInt64(numberText(Text), value) ? value : Default;
}

// Trimmed and with "0x" read as "$" first, like every conversion, so that blanks before
// the digits and the "0x" form read as they do in StrToInt.
int32_t HexToInt(std::string_view Text) {
    const std::string text = numberText(Text);
    if (text.find('$') != std::string::npos)
        return vcl::StrToInt(text);
    return vcl::StrToInt(dollarFirst(text));
}

std::string IntToHex(int64_t N) {
    char buf[24];
    int len = std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(N));
    return std::string(buf, static_cast<size_t>(len));
}

bool IsNumeric(std::string_view Text) {
    return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsHexNumeric(std::string_view Text) {
    return !Text.empty() && std::all_of(Text.begin(), Text.end(), CharIsHex);
}

bool IsInteger(std::string_view Text) {
    int32_t value = 0, code = 0;
    vcl::Val(hexPrefixed(Text), value, code);
    return code == 0;
}

bool IsInt64(std::string_view Text) {
    int64_t value = 0;
    int32_t code = 0;
    vcl::Val(hexPrefixed(Text), value, code);
    return code == 0;
}

int32_t NumBackPos(std::string_view Text) {
    size_t i = Text.size();
    while (i > 0 && Text[i - 1] >= '0' && Text[i - 1] <= '9')
        --i;
    return i == Text.size() ? 0 : static_cast<int32_t>(i + 1);
}

int64_t StrToOrd(std::string_view Text) {
    int64_t sum = 0;
    for (size_t i = 0; i < Text.size(); ++i)
        sum += static_cast<int64_t>(i + 1) * byteOf(Text[i]);
    return sum;
}

int32_t OrdinalOf(std::string_view Text, bool Upper) {
    if (Text.empty())
        return -1;
    return Upper ? upperTable()[byteOf(Text[0])] : byteOf(Text[0]);
}

int32_t StrCount(std::string_view Text, char C) {
    return static_cast<int32_t>(std::count(Text.begin(), Text.end(), C));
}

// ---- Trimming -----------------------------------------------------------------------

std::string Trim(std::string_view Text) {
    size_t b = 0, e = Text.size();
    while (b < e && isWhite(Text[b]))
        ++b;
    while (e > b && isWhite(Text[e - 1]))
        --e;
    return std::string(Text.substr(b, e - b));
}

std::string TrimRight(std::string_view Text) {
    size_t e = Text.size();
    while (e > 0 && isWhite(Text[e - 1]))
        --e;
    return std::string(Text.substr(0, e));
}

int32_t TrimLength(std::string_view Text) {
    size_t b = 0, e = Text.size();
    while (b < e && isWhite(Text[b]))
        ++b;
    while (e > b && isWhite(Text[e - 1]))
        --e;
    return static_cast<int32_t>(e - b);
}

// ---- Text builders ------------------------------------------------------------------

std::string MkStr(std::string_view Text, int32_t Count) {
    if (Count <= 0 || Text.empty())
        return {};
    if (Text.size() == 1)
        return std::string(static_cast<size_t>(Count), Text[0]);
    std::string result;
    result.reserve(Text.size() * static_cast<size_t>(Count));
    for (int32_t i = 0; i < Count; ++i)
        result += Text;
    return result;
}

std::string BracketString(std::string_view Text, int32_t Index) {
    if (Text.empty())
        return {};
    const TBracket& b = Brackets[(Index >= 0 && Index < int32_t(Brackets.size())) ? size_t(Index) : 0];
    std::string result;
    result.reserve(b.Open.size() + Text.size() + b.Close.size());
    result.append(b.Open).append(Text).append(b.Close);
    return result;
}

std::string StrFillToLeft(std::string_view Text, char Fill, uint16_t Width) {
    std::string result(Text);
    if (result.size() < Width)
        result.append(Width - result.size(), Fill);
    return result;
}

int32_t MaxLength(std::string_view Text) {
    if (Text.find('\r') == std::string_view::npos)
        return static_cast<int32_t>(Text.size());
    size_t longest = 0, start = 0;
    for (size_t i = 0; i <= Text.size(); ++i) {
        if (i == Text.size() || Text[i] == '\r' || Text[i] == '\n') {
            longest = std::max(longest, i - start);
            if (i + 1 < Text.size() && Text[i] == '\r' && Text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    return static_cast<int32_t>(longest);
}

std::string sIf(bool Condition, std::string_view TrueText, std::string_view FalseText) {
    return std::string(Condition ? TrueText : FalseText);
}

std::string AddPathDelim(std::string_view Text, char Delimiter) {
    std::string result(Text);
    if (!result.empty() && result.back() != Delimiter)
        result += Delimiter;
    return result;
}

std::string AddPathDelimEx(std::string_view Text) {
    return AddPathDelim(Text, Text.find('/') != std::string_view::npos ? '/' : '\\');
}

std::string AddDirSeparator(std::string_view Text) {
    return AddPathDelim(Text, '/');
}

std::string AddDirSeparatorEx(std::string_view Text) {
    return AddPathDelimEx(Text);
}

std::string CutLastDirSeparator(std::string_view Text) {
    std::string result = Trim(Text);
    if (!result.empty() && result.back() == '/')
        result.pop_back();
    return result;
}

std::string RectToStr(const TRect& Rect) {
    return std::to_string(Rect.Left) + ";" + std::to_string(Rect.Top) + ";" + std::to_string(Rect.Right) + ";" +
           std::to_string(Rect.Bottom);
}

TRect StrToRectDef(std::string_view Text, const TRect& Default) {
    TRect result = Default;
    int32_t* fields[] = {&result.Left, &result.Top, &result.Right, &result.Bottom};
    const std::string text = Trim(Text);
    int32_t from = 1;
    for (int32_t* field : fields) {
        if (from == -1)
            break;
        *field = StrToIntDef(StrGetToken(text, ";", from), *field);
    }
    return result;
}

std::string FormatDateTime(std::string_view Format, double Value) {
    static constexpr std::string_view kChoice = "\x89!";
    static constexpr std::string_view kSeparator = "\x89\xA1";
    std::string_view format = Format;
    if (format.substr(0, kChoice.size()) == kChoice) {
        format.remove_prefix(kChoice.size());
        size_t sep = format.find(kSeparator);
        // Without a separator both alternatives are the whole rest.
        if (sep != std::string_view::npos)
            format = Value == 0 ? format.substr(0, sep) : format.substr(sep + kSeparator.size());
    }
    std::string expanded(format);
    if (expanded.find("%D") != std::string::npos)
        expanded = StringReplace(expanded, "%D", vcl::FormatDateTime(vcl::FormatSettings().ShortDateFormat, Value),
                                 rfReplaceAll);
    return vcl::FormatDateTime(expanded, Value);
}

std::string TimeString(double Value) {
    uint16_t h = 0, m = 0, s = 0, ms = 0;
    vcl::DecodeTime(Value, h, m, s, ms);
    char buf[32];
    int len = std::snprintf(buf, sizeof buf, "%.2d%.2d%.2d%.3d", h, m, s, ms);
    return std::string(buf, static_cast<size_t>(len));
}

std::string TimeStringHex(double Value) {
    char buf[16];
    int len = std::snprintf(buf, sizeof buf, "%.7X", static_cast<unsigned>(std::stoul(TimeString(Value))));
    return std::string(buf, static_cast<size_t>(len));
}

// ---- Files and command line ---------------------------------------------------------

std::string SaveAnsiStrToFile(std::string_view Text, const std::string& FileName) {
    vcl::TFileStream file(FileName, vcl::fmCreate);
    constexpr size_t kChunk = size_t(1) << 30;
    for (size_t done = 0; done < Text.size();) {
        size_t n = std::min(kChunk, Text.size() - done);
        file.WriteBuffer(Text.data() + done, static_cast<int32_t>(n));
        done += n;
    }
    return FileName;
}

std::string SaveStrToFile(std::string_view Text, const std::string& FileName) {
    return SaveAnsiStrToFile(Text, FileName);
}

int32_t GetParamIndex(std::string_view Name) {
    std::vector<std::string> params = win::SplitCommandLine(win::GetCommandLineA());
    for (size_t i = 1; i < params.size(); ++i)
        if (AnsiSameText(params[i], Name))
            return static_cast<int32_t>(i);
    return -1;
}

bool ParamExists(std::string_view Name) {
    return GetParamIndex(Name) >= 0;
}

// ---- Password scrambler -------------------------------------------------------------

namespace {

struct ScramblerSettings {
    uint32_t Constant = DefaultScramblerConstant;
    std::string Filler{DefaultScramblerFiller};

    ScramblerSettings() {
        if (const char* c = std::getenv("KX_SCRAMBLER_CONSTANT"); c && validConstant(c))
            Constant = static_cast<uint32_t>(std::strtoul(c, nullptr, 10));
        if (const char* f = std::getenv("KX_SCRAMBLER_FILLER"); f && validFiller(f))
            Filler = f;
    }
    static bool validConstant(std::string_view text) { return IsNumeric(text) && text.size() <= 5; }
    static bool validFiller(std::string_view text) { return text.size() == 8; }
};

ScramblerSettings& scrambler() {
    static ScramblerSettings settings;
    return settings;
}

constexpr size_t kGroup = 5;

// Bytes of the image that Encrypt writes for a text of length n: n + 1 rounded up to
// even, at least 10.
size_t blockLength(size_t n) {
    return std::max<size_t>(10, (n + 2) & ~size_t(1));
}

int32_t groupValue(std::string_view digits, size_t k) {
    return StrToIntDef(digits.substr(k * kGroup, kGroup), 0) - static_cast<int32_t>(scrambler().Constant);
}

// Digits in the form Encrypt writes: the words of the whole block in full five-digit
// groups, each at least the constant and within 16 bits after it, then only zero fill.
// A plain password of digits is not taken for a scrambled one.
bool isScrambled(std::string_view digits) {
    if (digits.size() < kGroup)
        return false;
    int32_t first = groupValue(digits, 0);
    if (first < 0 || first > 0xFFFF)
        return false;
    size_t words = blockLength(static_cast<size_t>(first & 0xFF)) / 2;
    if (digits.size() < words * kGroup)
        return false;
    for (size_t k = 1; k < words; ++k) {
        int32_t v = groupValue(digits, k);
        if (v < 0 || v > 0xFFFF)
            return false;
    }
    return digits.find_first_not_of('0', words * kGroup) == std::string_view::npos;
}

} // namespace

uint32_t ScramblerConstant() {
    return scrambler().Constant;
}

std::string ScramblerFiller() {
    return scrambler().Filler;
}

void SetScramblerSettings(uint32_t Constant, std::string_view Filler) {
    if (Constant < 100000)
        scrambler().Constant = Constant;
    if (ScramblerSettings::validFiller(Filler))
        scrambler().Filler = std::string(Filler);
}

std::string Encrypt(std::string_view Text, int32_t Width) {
    std::array<unsigned char, 256> image{};
    size_t n = std::min<size_t>(Text.size(), 255);
    image[0] = static_cast<unsigned char>(n);
    std::string body(Text.substr(0, n));
    if (n == 0) {
        body = std::to_string(win::GetTickCount());
    } else {
        while (body.size() < 10)
            body = (body + body).substr(0, 255);
    }
    std::memcpy(image.data() + 1, body.data(), std::min<size_t>(body.size(), 255));

    size_t length = blockLength(n);
    uint32_t constant = scrambler().Constant;
    std::string result;
    result.reserve(std::max<size_t>(length / 2 * 6, Width > 0 ? size_t(Width) : 0));
    char buf[16];
    for (size_t i = 0; i < length; i += 2) {
        uint32_t word = image[i] | (uint32_t(image[i + 1]) << 8);
        int len = std::snprintf(buf, sizeof buf, "%5.5u", word + constant);
        result.append(buf, static_cast<size_t>(len));
    }
    if (Width > 0 && result.size() < size_t(Width))
        result.append(size_t(Width) - result.size(), '0');
    return result;
}

std::string Decrypt(std::string_view Digits) {
    if (Digits.empty())
        return {};
    if (!IsNumeric(Digits) || !isScrambled(Digits))
        return std::string(Digits);
    std::array<unsigned char, 256> image{};
    image[0] = 35;
    std::fill(image.begin() + 1, image.begin() + 36, ' ');
    size_t groups = std::min<size_t>((Digits.size() + kGroup - 1) / kGroup, 128);
    for (size_t k = 0; k < groups; ++k) {
        int32_t v = groupValue(Digits, k);
        if (v < 0)
            continue; // zero fill
        image[2 * k] = static_cast<unsigned char>(v & 0xFF);
        image[2 * k + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    }
    return std::string(reinterpret_cast<const char*>(image.data() + 1), image[0]);
}

std::string EncrClsIDEx(std::string_view Text) {
    std::string r = Encrypt(Text, 32);
    // A generator of our own, so that the process-wide one is left alone.
    std::mt19937 engine(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<size_t> pick(0, 7);
    const std::string filler = scrambler().Filler;
    for (char& c : r)
        if (c == '0')
            c = filler[pick(engine)];
    while (r.size() % 32 != 0)
        r += filler[pick(engine)];

    std::string result;
    result.reserve(r.size() / 32 * 38);
    for (size_t b = 0; b < r.size(); b += 32) {
        std::string_view block = std::string_view(r).substr(b, 32);
        result.append("{")
            .append(block.substr(0, 8))
            .append("-")
            .append(block.substr(8, 4))
            .append("-")
            .append(block.substr(12, 4))
            .append("-")
            .append(block.substr(16, 4))
            .append("-")
            .append(block.substr(20, 12))
            .append("}");
    }
    return result;
}

// ---- Search -------------------------------------------------------------------------
//
// The forward search first runs memchr over the pattern's least common byte and checks
// each stop in place; while that byte stays rare in the text nothing is faster. When the
// stops come densely, the rest of the text goes to the Boyer-Moore-Horspool loop with its
// skip table on the stack. Nothing is allocated and the text is never copied.

namespace {

// Windows shorter than this are scanned directly: setting up either method would cost
// more than it saves. The result is the same either way.
constexpr int64_t kShortWindow = 32;
// The memchr scan gives way to the skip table after kMinStops stops once they come, on
// average, closer together than the pattern is long (or kDenseSpacing for short ones): a
// stop costs about as much as a step of the skip loop, which moves up to a pattern length.
constexpr int64_t kMinStops = 8;
constexpr int64_t kDenseSpacing = 4;

// Bytes by how common they are in the texts the programs search, most common first; a
// byte not listed is taken as rare. Only the choice of the scanned byte depends on it.
constexpr std::string_view kCommonBytes = " enisratdhulcgmobwfkzpvjyxqENISRATDHULCGMOBWFKZPVJYXQ"
                                          "0123456789,.;:=-_/\\'\"()\r\n\t";

constexpr std::array<uint8_t, 256> kCommonness = [] {
    std::array<uint8_t, 256> rank{};
    for (size_t i = 0; i < kCommonBytes.size(); ++i)
        rank[static_cast<unsigned char>(kCommonBytes[i])] = static_cast<uint8_t>(kCommonBytes.size() - i);
    return rank;
}();

int64_t rarestOffset(const char* p, int64_t m) {
    int64_t best = 0;
    for (int64_t i = 1; i < m; ++i)
        if (kCommonness[byteOf(p[i])] < kCommonness[byteOf(p[best])])
            best = i;
    return best;
}

// For every byte, the bytes with the same upper-case form; none listed when there would
// be more than fit (the code page has at most two).
struct CaseVariants {
    std::array<std::array<unsigned char, 4>, 256> Bytes{};
    std::array<uint8_t, 256> Count{};

    CaseVariants() {
        const Table& up = upperTable();
        std::array<int, 256> total{};
        for (int v = 0; v < 256; ++v) {
            unsigned char u = up[size_t(v)];
            if (total[u] < 4)
                Bytes[u][size_t(total[u])] = static_cast<unsigned char>(v);
            ++total[u];
        }
        for (int v = 0; v < 256; ++v) {
            int n = total[up[size_t(v)]];
            Count[size_t(v)] = static_cast<uint8_t>(n <= 4 ? n : 0);
            Bytes[size_t(v)] = Bytes[up[size_t(v)]];
        }
    }
};

const CaseVariants& caseVariants() {
    static const CaseVariants variants;
    return variants;
}

bool matchesUpper(const char* t, const char* p, int64_t m, const Table& up) {
    for (int64_t i = 0; i < m; ++i)
        if (up[byteOf(t[i])] != up[byteOf(p[i])])
            return false;
    return true;
}

bool matchesAt(const char* t, const char* p, int64_t m, bool caseSensitive) {
    return caseSensitive ? std::memcmp(t, p, size_t(m)) == 0 : matchesUpper(t, p, m, upperTable());
}

// Finds the next position, at or after a given one, of any of up to four bytes in t[.., end).
// Each byte's last hit is kept, so that every byte's memchr runs over the text only once.
class ByteScan {
public:
    ByteScan(const char* t, int64_t end, const unsigned char* bytes, int count)
        : FText(t), FEnd(end), FBytes(bytes), FCount(count) {}

    int64_t Next(int64_t from) {
        int64_t best = FEnd;
        for (int i = 0; i < FCount; ++i) {
            if (FNext[i] < from) {
                const void* hit = std::memchr(FText + from, FBytes[i], size_t(FEnd - from));
                FNext[i] = hit ? static_cast<const char*>(hit) - FText : FEnd;
            }
            best = std::min(best, FNext[i]);
        }
        return best;
    }

private:
    const char* FText;
    int64_t FEnd;
    const unsigned char* FBytes;
    int FCount;
    int64_t FNext[4] = {-1, -1, -1, -1};
};

int64_t forwardShort(const char* t, int64_t n, const char* p, int64_t m, int64_t from, bool caseSensitive) {
    for (int64_t s = from; s + m <= n; ++s)
        if (matchesAt(t + s, p, m, caseSensitive))
            return s;
    return -1;
}

int64_t skipExact(const char* t, int64_t n, const char* p, int64_t m, int64_t from) {
    std::array<int32_t, 256> skip;
    skip.fill(static_cast<int32_t>(m));
    for (int64_t i = 0; i < m - 1; ++i)
        skip[byteOf(p[i])] = static_cast<int32_t>(m - 1 - i);
    const unsigned char last = byteOf(p[m - 1]);
    for (int64_t e = from + m - 1; e < n;) {
        unsigned char c = byteOf(t[e]);
        if (c == last && std::memcmp(t + e - m + 1, p, size_t(m - 1)) == 0)
            return e - m + 1;
        e += skip[c];
    }
    return -1;
}

int64_t skipIgnoreCase(const char* t, int64_t n, const char* p, int64_t m, int64_t from) {
    const Table& up = upperTable();
    // The shifts by upper-case form, spread over every byte so that the loop needs one look-up.
    std::array<int32_t, 256> byUpper;
    byUpper.fill(static_cast<int32_t>(m));
    for (int64_t i = 0; i < m - 1; ++i)
        byUpper[up[byteOf(p[i])]] = static_cast<int32_t>(m - 1 - i);
    std::array<int32_t, 256> skip;
    for (size_t c = 0; c < 256; ++c)
        skip[c] = byUpper[up[c]];
    const unsigned char last = up[byteOf(p[m - 1])];
    for (int64_t e = from + m - 1; e < n;) {
        unsigned char c = byteOf(t[e]);
        if (up[c] == last && matchesUpper(t + e - m + 1, p, m - 1, up))
            return e - m + 1;
        e += skip[c];
    }
    return -1;
}

// What scanRare answers when its stops come too densely; s is then where to go on.
constexpr int64_t kDense = -2;

// The memchr scan: next(at) gives the next position of the rare byte (pattern offset k)
// at or after at, or -1.
template <bool CaseSensitive, class NextHit>
int64_t scanRare(const char* t, int64_t n, const char* p, int64_t m, int64_t k, int64_t& s, NextHit next) {
    const int64_t from = s;
    const int64_t spacing = std::max(m, kDenseSpacing);
    for (int64_t stops = 1; s + m <= n; ++stops) {
        const int64_t hit = next(s + k);
        if (hit < 0)
            return -1;
        const int64_t candidate = hit - k;
        if constexpr (CaseSensitive) {
            if (std::memcmp(t + candidate, p, size_t(m)) == 0)
                return candidate;
        } else if (matchesUpper(t + candidate, p, m, upperTable())) {
            return candidate;
        }
        s = candidate + 1;
        if (stops >= kMinStops && s - from < stops * spacing)
            return kDense;
    }
    return -1;
}

// 0-based start of the first match in t[from, n), or -1; from + m <= n.
int64_t forward(const char* t, int64_t n, const char* p, int64_t m, int64_t from, bool caseSensitive) {
    if (caseSensitive && m == 1) {
        const void* hit = std::memchr(t + from, p[0], static_cast<size_t>(n - from));
        return hit ? static_cast<const char*>(hit) - t : -1;
    }
    if (n - from < kShortWindow)
        return forwardShort(t, n, p, m, from, caseSensitive);

    const int64_t k = rarestOffset(p, m);
    const unsigned char rare = byteOf(p[k]);
    const int64_t end = (n - m) + k + 1;
    auto single = [&](int64_t at) -> int64_t {
        const void* hit = std::memchr(t + at, rare, size_t(end - at));
        return hit ? static_cast<const char*>(hit) - t : -1;
    };
    int64_t s = from, found = kDense;
    if (caseSensitive) {
        found = scanRare<true>(t, n, p, m, k, s, single);
    } else if (const int count = caseVariants().Count[rare]; count == 1) {
        found = scanRare<false>(t, n, p, m, k, s, single);
    } else if (count > 1) {
        ByteScan scan(t, end, caseVariants().Bytes[rare].data(), count);
        found = scanRare<false>(t, n, p, m, k, s, [&](int64_t at) -> int64_t {
            int64_t hit = scan.Next(at);
            return hit == end ? -1 : hit;
        });
    }
    if (found != kDense)
        return found;
    return caseSensitive ? skipExact(t, n, p, m, s) : skipIgnoreCase(t, n, p, m, s);
}

// 0-based start of the last match lying in t[from, n), or -1.
int64_t backward(const char* t, int64_t n, const char* p, int64_t m, int64_t from, bool caseSensitive) {
    if (caseSensitive && m == 1) {
        const void* hit = memrchr(t + from, p[0], static_cast<size_t>(n - from));
        return hit ? static_cast<const char*>(hit) - t : -1;
    }
    const Table& up = upperTable();
    for (int64_t s = n - m; s >= from; --s) {
        bool match = caseSensitive ? (t[s] == p[0] && std::memcmp(t + s + 1, p + 1, size_t(m - 1)) == 0)
                                   : matchesUpper(t + s, p, m, up);
        if (match)
            return s;
    }
    return -1;
}

// The window of a search: its first n characters of the text, searched from the 0-based
// from. False when Pos answers its default without searching.
bool searchWindow(size_t textSize, size_t patternSize, int32_t From, int32_t MaxLength, bool Forward, int64_t& n,
                  int64_t& from) {
    n = std::min<int64_t>(static_cast<int64_t>(textSize), std::max<int32_t>(MaxLength, 0));
    const int64_t m = static_cast<int64_t>(patternSize);
    if (m == 0 || n < m || (Forward && From < 1))
        return false;
    from = std::max<int32_t>(From, 1) - 1;
    return n - from >= m;
}

// Pos forward with its defaults from the 1-based From, for the tokeniser's hot path.
int32_t posFrom(std::string_view pattern, std::string_view text, bool caseSensitive, int32_t from = 1) {
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(text.size()), std::numeric_limits<int32_t>::max());
    const int64_t m = static_cast<int64_t>(pattern.size());
    if (m == 0 || n - (from - 1) < m)
        return 0;
    if (caseSensitive && m == 1) {
        const void* hit = std::memchr(text.data() + from - 1, pattern[0], size_t(n - (from - 1)));
        return hit ? static_cast<int32_t>(static_cast<const char*>(hit) - text.data() + 1) : 0;
    }
    int64_t hit = forward(text.data(), n, pattern.data(), m, from - 1, caseSensitive);
    return hit < 0 ? 0 : static_cast<int32_t>(hit + 1);
}

} // namespace

int32_t PosA(std::string_view Pattern, std::string_view Text, bool CaseSensitive, int32_t From, int32_t MaxLength,
             bool Forward, int32_t Default) {
    const int64_t m = static_cast<int64_t>(Pattern.size());
    int64_t n = 0, from = 0;
    if (!searchWindow(Text.size(), Pattern.size(), From, MaxLength, Forward, n, from))
        return Default;
    int64_t hit = Forward ? forward(Text.data(), n, Pattern.data(), m, from, CaseSensitive)
                          : backward(Text.data(), n, Pattern.data(), m, from, CaseSensitive);
    return hit < 0 ? Default : static_cast<int32_t>(hit + 1);
}

int32_t BackPos(std::string_view Pattern, std::string_view Text, bool CaseSensitive, int32_t From, int32_t MaxLength) {
    return PosA(Pattern, Text, CaseSensitive, From, MaxLength, false, 0);
}

int32_t PosW(std::u16string_view Pattern, std::u16string_view Text, bool CaseSensitive, int32_t From, int32_t MaxLength,
             bool Forward, int32_t Default) {
    int64_t n = 0, from = 0;
    if (!searchWindow(Text.size(), Pattern.size(), From, MaxLength, Forward, n, from))
        return Default;
    std::u16string upperText, upperPattern;
    if (!CaseSensitive) {
        upperText.assign(Text.substr(0, static_cast<size_t>(n)));
        upperPattern.assign(Pattern);
        win::CharUpperBuffW(upperText.data(), static_cast<win::DWORD>(upperText.size()));
        win::CharUpperBuffW(upperPattern.data(), static_cast<win::DWORD>(upperPattern.size()));
        Text = upperText;
        Pattern = upperPattern;
    }
    std::u16string_view window = Text.substr(0, static_cast<size_t>(n));
    size_t hit = Forward ? window.find(Pattern, static_cast<size_t>(from)) : window.rfind(Pattern);
    if (hit == std::u16string_view::npos || static_cast<int64_t>(hit) < from)
        return Default;
    return static_cast<int32_t>(hit + 1);
}

int32_t AnyPos(const std::vector<std::string>& Patterns, std::string_view Text, bool CaseSensitive, int32_t From,
               bool Forward, int32_t Default) {
    for (const std::string& pattern : Patterns)
        if (int32_t p = Pos(pattern, Text, CaseSensitive, From, std::numeric_limits<int32_t>::max(), Forward, 0); p > 0)
            return p;
    return Default;
}

// ---- Tokens -------------------------------------------------------------------------

std::string StrGetToken(std::string_view Text, std::string_view Delimiter, bool CaseSensitive, bool HonourQuotes,
                        int32_t& From) {
    if (From < 1)
        return {};
    if (static_cast<size_t>(From) > Text.size()) {
        From = -1;
        return {};
    }
    std::string_view rest = Text.substr(static_cast<size_t>(From - 1));
    int32_t c = posFrom(Delimiter, rest, CaseSensitive);
    if (HonourQuotes && c > 0) {
        // Only the first quoted stretch of the rest protects delimiters; its opening quote
        // is looked for before the delimiter only, so a text without quotes is read once.
        size_t open = rest.substr(0, size_t(c - 1)).find('"');
        size_t close = open == std::string_view::npos ? open : rest.find('"', open + 1);
        while (c > 0 && close != std::string_view::npos && size_t(c - 1) < close)
            c = posFrom(Delimiter, rest, CaseSensitive, c + 1);
    }
    if (c == 0) {
        From = -1;
        return std::string(rest);
    }
    std::string token(rest.substr(0, static_cast<size_t>(c - 1)));
    int64_t next = int64_t(From) + c - 1 + static_cast<int64_t>(Delimiter.size());
    From = next > static_cast<int64_t>(Text.size()) ? -1 : static_cast<int32_t>(next);
    return token;
}

// ---- Replacement --------------------------------------------------------------------

std::string StringReplace(std::string_view Text, std::string_view OldPattern, std::string_view NewPattern,
                          uint32_t Flags) {
    if (Text.empty())
        return {};
    if (OldPattern.empty())
        return std::string(Text);
    const bool caseSensitive = (Flags & rfIgnoreCase) == 0;
    std::string result;
    result.reserve(Text.size());
    int32_t from = 1;
    while (true) {
        int32_t p = Pos(OldPattern, Text, caseSensitive, from);
        if (p == 0)
            break;
        result.append(Text.substr(size_t(from - 1), size_t(p - from))).append(NewPattern);
        from = p + static_cast<int32_t>(OldPattern.size());
        if ((Flags & rfReplaceAll) == 0 || size_t(from) > Text.size())
            break;
    }
    if (size_t(from) <= Text.size())
        result.append(Text.substr(size_t(from - 1)));
    return result;
}

std::string StringReplace(std::string_view Text, const std::vector<std::string>& OldPatterns,
                          const std::vector<std::string>& NewPatterns, uint32_t Flags) {
    std::string result(Text);
    for (size_t i = 0; i < OldPatterns.size() && i < NewPatterns.size(); ++i)
        result = StringReplace(result, OldPatterns[i], NewPatterns[i], Flags);
    return result;
}

std::string StringReplace(std::string_view Text, const std::vector<std::string>& OldPatterns,
                          std::string_view NewPattern, uint32_t Flags) {
    std::string result(Text);
    for (const std::string& old : OldPatterns)
        result = StringReplace(result, old, NewPattern, Flags);
    return result;
}

std::string StringReplaceAll(std::string_view Text, std::string_view OldPattern, std::string_view NewPattern,
                             bool CaseSensitive) {
    const uint32_t flags = rfReplaceAll | (CaseSensitive ? 0 : rfIgnoreCase);
    std::string result = StringReplace(Text, OldPattern, NewPattern, flags);
    if (Pos(OldPattern, NewPattern, CaseSensitive) > 0)
        return result; // every pass would bring the pattern back
    // A shorter NewPattern shortens the text with every pass, so the passes end. One that
    // is not shorter can bring the pattern back at its edges for ever ("ab" -> "bbaa" in
    // "aab" gains two characters a pass), so then the passes stop at the length of Text.
    const size_t passes = NewPattern.size() < OldPattern.size() ? SIZE_MAX : std::max<size_t>(Text.size(), 1);
    for (size_t pass = 1; pass < passes && Pos(OldPattern, result, CaseSensitive) > 0; ++pass)
        result = StringReplace(result, OldPattern, NewPattern, flags);
    return result;
}

// ---- Small parsers ------------------------------------------------------------------

std::string ExtractValue(std::string_view Text, std::string_view Name, char Separator, char Delimiter) {
    std::string key(Name);
    key += Separator;
    int32_t p = 0;
    for (int32_t from = 1;; from = p + 1) {
        p = Pos(key, Text, false, from);
        if (p == 0)
            return {};
        if (p == 1 || Text[size_t(p - 2)] == Delimiter || isWhite(Text[size_t(p - 2)]))
            break;
    }
    std::string_view value = Text.substr(size_t(p - 1) + key.size());
    if (!value.empty() && value[0] == '"') {
        value.remove_prefix(1);
        value = value.substr(0, value.find('"'));
    } else {
        value = value.substr(0, value.find(Delimiter));
    }
    return Trim(value);
}

std::string Fetch(std::string& S, std::string_view Delimiter, bool Delete, bool CaseSensitive, bool Forward) {
    int32_t p = Pos(Delimiter, S, CaseSensitive, 1, std::numeric_limits<int32_t>::max(), Forward);
    std::string result;
    if (p == 0) {
        result = S;
        if (Delete)
            S.clear();
    } else if (Forward) {
        result = S.substr(0, size_t(p - 1));
        if (Delete)
            S.erase(0, size_t(p - 1) + Delimiter.size());
    } else {
        result = S.substr(size_t(p));
        if (Delete)
            S.erase(size_t(p - 1));
    }
    return result;
}

std::string SubStr(std::string_view Text, int32_t Index, std::string_view Delimiter) {
    if (Index < 0 || Text.empty() || (Index == 0 && Text.substr(0, 1) == Delimiter))
        return {};
    int32_t start = 1;
    for (int32_t i = 0; i < Index; ++i) {
        int32_t p = Pos(Delimiter, Text, true, start);
        if (p == 0)
            return {};
        start = p + static_cast<int32_t>(Delimiter.size());
        if (size_t(start) > Text.size())
            return {};
    }
    std::string_view field = Text.substr(size_t(start - 1));
    if (StartsText(Delimiter, field, false))
        return {};
    int32_t end = Pos(Delimiter, field, true, 2);
    return std::string(end == 0 ? field : field.substr(0, size_t(end - 1)));
}

void SplitString(std::string_view Text, std::string_view Delimiter, std::string& Left, std::string& Right) {
    int32_t p = Pos(Delimiter, Text, true);
    if (p == 0) {
        Left = std::string(Text);
        Right.clear();
        return;
    }
    Left = std::string(Text.substr(0, size_t(p - 1)));
    Right = std::string(Text.substr(size_t(p - 1) + Delimiter.size()));
}

// ---- The service build's replacement and cutting ------------------------------------

void StrResetLength(std::string& S) {
    const size_t Zero = S.find('\0');
    if (Zero != std::string::npos)
        S.resize(Zero);
}

std::string StringReplaceA(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                           uint32_t Flags) {
    return StringReplace(S, OldPattern, NewPattern, Flags);
}

std::string StringReplaceAllA(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                              bool CaseSensitive) {
    if (OldPattern.empty())
        return std::string(S);
    return StringReplaceAll(S, OldPattern, NewPattern, CaseSensitive);
}

std::string StringReplaceAllA(std::string_view S, const std::vector<std::string>& OldPatterns,
                              const std::vector<std::string>& NewPatterns, bool CaseSensitive) {
    std::string Result(S);
    for (size_t I = 0; I < OldPatterns.size() && I < NewPatterns.size(); ++I)
        Result = StringReplaceAllA(Result, OldPatterns[I], NewPatterns[I], CaseSensitive);
    return Result;
}

bool CutAtEnd(std::string_view SubText, std::string& Text, bool CaseSensitive, bool /*Locale*/) {
    if (!EndsText(SubText, Text, CaseSensitive))
        return false;
    Text.resize(Text.size() - SubText.size());
    return true;
}

bool CutOnEnd(std::string_view SubText, std::string_view Text, bool CaseSensitive, std::string& Result, bool Locale) {
    Result = std::string(Text);
    return CutAtEnd(SubText, Result, CaseSensitive, Locale);
}
