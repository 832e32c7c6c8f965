/*
 * Turns bytes into mail-safe text and back, stream to stream. The string and stream entry points
 * of the encoders all end in one virtual Encode, which reads the source in chunks, fills a string
 * and flushes it to the destination. DecodeString runs the virtual DecodeToStream, which by
 * default hands over to DecodeBytes. The 4-to-3 decoders look characters up in FValues, where a
 * value below 64 is data and a larger one marks a skipped or foreign character. DecodeBytes may
 * leave characters in FPending, so the pieces of one text must go to the same object in order; UU
 * and XX lines and quoted-printable texts are instead decoded whole in one call.
 */
#include "Runtime/kxCoder.h"

#include "Runtime/kxStr.h"
#include "platform/vcl/SysConst.h"
#include "platform/vcl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Codes of FValues beside the alphabet's values 0 to 63.
constexpr uint8_t kSkipped = 0xFE;
// Both marks lie above 63, so one comparison with 64 separates data from everything else, even on
// several values ORed together.
constexpr uint8_t kBad = 0xFF;

// Decoded bytes are written in pieces of this size; 4-to-3 decoding reaches it only after
// more than TkxDecoder4to3Ex::kxMaxPending characters.
constexpr size_t kFlushAt = 49152;
// Source bytes read per step: a whole number of 3-byte groups and of 63-byte lines.
constexpr size_t kGroupChunk = 49152;
// 49140 bytes. Being a multiple of 63, it makes each chunk start a new line, so a short line can
// only be the last one.
constexpr size_t kLineChunk = 63 * 780;

const char kHexDigits[] = "0123456789ABCDEF";

// WriteBuffer takes a 32-bit count, so larger data goes out in pieces of 1 GiB. A Size of 0 writes
// nothing.
void writeAll(vcl::TStream* Stream, const char* Data, size_t Size) {
    constexpr size_t kPiece = size_t(1) << 30;
    while (Size > 0) {
        const size_t n = std::min(Size, kPiece);
        Stream->WriteBuffer(Data, int32_t(n));
        Data += n;
        Size -= n;
    }
}

void flush(vcl::TStream* Stream, std::string& Buffer) {
    writeAll(Stream, Buffer.data(), Buffer.size());
    Buffer.clear();
}

// Up to Want bytes, fewer only at the end of the stream.
size_t readFully(vcl::TStream* Stream, uint8_t* Buffer, size_t Want) {
    // Read may deliver less than asked before the end, hence the loop. The encoders take a short
    // result as the end of the source, and a short chunk in mid-text would put fill characters
    // inside the output.
    size_t got = 0;
    while (got < Want) {
        const int32_t n = Stream->Read(Buffer + got, int32_t(Want - got));
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got;
}

// The three bytes of a group of four values; a value of 64 or more (a character outside
// the alphabet) makes the bytes that use it 0.
void decodeValues(const uint8_t* v, uint8_t* out) {
    // Values 19, 22, 5, 46 ("TWFu" in Base64) give 76 | 1 = 77, 353 & 0xFF = 97 and 366 & 0xFF =
    // 110, which is "Man". A bad second value clears the first two bytes and leaves the third
    // intact.
    const unsigned a = v[0] < 64 ? v[0] : 0;
    const unsigned b = v[1] < 64 ? v[1] : 0;
    const unsigned c = v[2] < 64 ? v[2] : 0;
    const unsigned d = v[3] < 64 ? v[3] : 0;
    out[0] = (v[0] < 64 && v[1] < 64) ? uint8_t((a << 2) | (b >> 4)) : 0;
    out[1] = (v[1] < 64 && v[2] < 64) ? uint8_t(((b << 4) | (c >> 2)) & 0xFF) : 0;
    out[2] = (v[2] < 64 && v[3] < 64) ? uint8_t(((c << 6) | d) & 0xFF) : 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// The length of the line break at Pos (CR LF, LF or CR), 0 when there is none.
size_t lineBreakAt(std::string_view Text, size_t Pos) {
    if (Pos >= Text.size() || !isLineBreak(Text[Pos]))
        return 0;
    return (Text[Pos] == '\r' && Pos + 1 < Text.size() && Text[Pos + 1] == '\n') ? 2 : 1;
}

// Read and Seek of the streams over texts below.
int32_t readText(std::string_view Text, int64_t& Position, void* Buffer, int32_t Count) {
    // A position outside the text, which seekText permits, reads as the end of the stream.
    if (Count <= 0 || Position < 0 || Position >= int64_t(Text.size()))
        return 0;
    const size_t n = std::min(size_t(Count), Text.size() - size_t(Position));
    std::memcpy(Buffer, Text.data() + Position, n);
    Position += int64_t(n);
    return int32_t(n);
}

// The result is not clamped to the text, so each user of Position has to check it before indexing.
int64_t seekText(int64_t& Position, int64_t Size, int64_t Offset, vcl::TSeekOrigin Origin) {
    const int64_t base = Origin == vcl::soBeginning ? 0 : Origin == vcl::soCurrent ? Position : Size;
    Position = base + Offset;
    return Position;
}

// A stream over a std::string, for the texts that the coders hand back: it grows without
// filling, and its text is given away without a copy.
class TextStream : public vcl::TStream {
public:
    explicit TextStream(size_t Capacity) { FText.reserve(Capacity); }

    int32_t Read(void* Buffer, int32_t Count) override { return readText(FText, FPosition, Buffer, Count); }
    int32_t Write(const void* Buffer, int32_t Count) override {
        if (Count <= 0 || FPosition < 0)
            return 0;
        const auto* p = static_cast<const char*>(Buffer);
        // Appending at the end avoids zero-filling bytes that are about to be overwritten.
        // Elsewhere the text is first lengthened if needed, which fills a gap left by a seek past
        // the end with zeros.
        if (size_t(FPosition) == FText.size()) {
            FText.append(p, size_t(Count));
        } else {
            if (size_t(FPosition) + size_t(Count) > FText.size())
                FText.resize(size_t(FPosition) + size_t(Count));
            std::memcpy(FText.data() + FPosition, p, size_t(Count));
        }
        FPosition += Count;
        return Count;
    }
    int64_t Seek(int64_t Offset, vcl::TSeekOrigin Origin) override {
        return seekText(FPosition, GetSize(), Offset, Origin);
    }
    void SetSize(int64_t NewSize) override {
        // A negative size counts as 0, and a position beyond the new end is pulled back to it.
        FText.resize(size_t(std::max<int64_t>(NewSize, 0)));
        FPosition = std::min(FPosition, GetSize());
    }

    // Moves the text out, so this must be the last use of the stream.
    std::string Take() { return std::move(FText); }

protected:
    int64_t GetSize() override { return int64_t(FText.size()); }

private:
    std::string FText;
    int64_t FPosition = 0;
};

// A read-only stream over the bytes of a text, without copying them.
class ViewStream : public vcl::TStream {
public:
    explicit ViewStream(std::string_view Text) : FText(Text) {}

    int32_t Read(void* Buffer, int32_t Count) override { return readText(FText, FPosition, Buffer, Count); }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t Offset, vcl::TSeekOrigin Origin) override {
        return seekText(FPosition, GetSize(), Offset, Origin);
    }

protected:
    int64_t GetSize() override { return int64_t(FText.size()); }

private:
    // Only a view: the text has to outlive the stream.
    std::string_view FText;
    int64_t FPosition = 0;
};

// Room for the encoding of Size bytes: enough for Base64 and UUencode lines, and for
// quoted-printable in the common case.
size_t encodedCapacity(int64_t Size) {
    // Four characters for each 3 bytes, and 3 more per 63-byte line for its length character and
    // CR LF. For 63 bytes that is 84 + 3 + 8 = 95. It is only a reservation; longer output makes
    // the string grow.
    return Size > 0 ? size_t(Size) / 3 * 4 + size_t(Size) / 63 * 3 + 8 : 0;
}

// Returns a filled table as one expression, so that the static tables below can be const and are
// initialized on first use.
TkxDecodeTable makeTable(std::string_view Alphabet, void (*Init)(std::string_view, TkxDecodeTable&)) {
    TkxDecodeTable table{};
    Init(Alphabet, table);
    return table;
}

} // namespace

// ---- Decode tables ------------------------------------------------------------------

const TkxDecodeTable& B64DecodeTable() {
    static const TkxDecodeTable table = makeTable(kxB64Alphabet, &TkxDecoder4to3Ex::InitDecodeTable);
    return table;
}

const TkxDecodeTable& UUEDecodeTable() {
    // Uses the initializer of TkxUUEDecoder, not the base's, because only UUencode reads the blank
    // as a value.
    static const TkxDecodeTable table = makeTable(kxUUEAlphabet, &TkxUUEDecoder::InitDecodeTable);
    return table;
}

const TkxDecodeTable& XXEDecodeTable() {
    static const TkxDecodeTable table = makeTable(kxXXEAlphabet, &TkxDecoder4to3Ex::InitDecodeTable);
    return table;
}

// ---- TkxDecoder ---------------------------------------------------------------------

std::string TkxDecoder::DecodeString(std::string_view Text) {
    if (Text.empty())
        return {};
    // What a TkxDecodingStream of the text would hold, without the copy out of it. The
    // decoders write at most about as many bytes as they read characters.
    TextStream stream(Text.size());
    // The virtual call picks the line or text decoding of a derived class where there is one.
    DecodeToStream(Text, &stream);
    return stream.Take();
}

void TkxDecoder::DecodeToStream(std::string_view Text, vcl::TStream* Stream) {
    DecodeBytes(Text, Stream);
}

bool TkxDecoder4to3::IsEmptyLine(std::string_view Line) const {
    // The trimmed length is tested first because front() needs a line that is not empty.
    return TrimLength(Line) == 0 || Line.front() == FEmptyLineMarker;
}

void Tkx8bitDecoder::DecodeToStream(std::string_view Text, vcl::TStream* Stream) {
    writeAll(Stream, Text.data(), Text.size());
}

void Tkx8bitDecoder::DecodeBytes(std::string_view Bytes, vcl::TStream* Stream) {
    writeAll(Stream, Bytes.data(), Bytes.size());
}

// ---- TkxDecoder4to3Ex ---------------------------------------------------------------

TkxDecoder4to3Ex::TkxDecoder4to3Ex(const TkxDecodeTable& Table) : FDecodeTable(Table) {
    // Code 0 and the codes from 128 up have no entry in FDecodeTable and stay bad. A blank that
    // the alphabet does contain, as in the UUencode table, keeps its value and is not skipped.
    FValues.fill(kBad);
    for (size_t c = 1; c < 128; ++c)
        FValues[c] = FDecodeTable[c - 1] < 64 ? FDecodeTable[c - 1] : kBad;
    for (unsigned char c : {'\t', '\n', '\r', ' '})
        if (FValues[c] == kBad)
            FValues[c] = kSkipped;
}

void TkxDecoder4to3Ex::InitDecodeTable(std::string_view Alphabet, TkxDecodeTable& Table) {
    Table.fill(kxNotInAlphabet);
    for (size_t i = 0; i < Alphabet.size(); ++i) {
        const auto c = static_cast<unsigned char>(Alphabet[i]);
        if (c < 1 || c > 127)
            throw vcl::ERangeError(vcl::SRangeError);
        // For the Base64 alphabet "A" (code 65) sets entry 64 to 0. If a character occurs twice,
        // its later index wins.
        Table[c - 1] = uint8_t(i);
    }
}

void TkxDecoder4to3Ex::DecodeFilledGroup(const char* Group) {
    uint8_t v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = FValues[static_cast<unsigned char>(Group[k])];
    uint8_t out[3];
    decodeValues(v, out);
    // "TQ==" yields one byte, 77 ("M"), and "TWE=" yields two, "Ma". The fill characters' own
    // values do not matter, since the bytes they would affect are cut off here. A fill character
    // in the third place alone does not shorten the group.
    size_t n = 3;
    if (Group[3] == FFillChar)
        n = Group[2] == FFillChar ? 1 : 2;
    FBuffer.append(reinterpret_cast<const char*>(out), n);
}

void TkxDecoder4to3Ex::Feed(std::string_view Chars, char* Group, size_t& Have, size_t& Total, vcl::TStream* Stream) {
    const auto* p = reinterpret_cast<const unsigned char*>(Chars.data());
    const size_t n = Chars.size();
    const auto fill = static_cast<unsigned char>(FFillChar);
    size_t i = 0;
    while (i < n) {
        // The fast path needs an empty group, so that input and groups are aligned. It stops at
        // the first group holding a skipped, bad or final fill character; the loop below then
        // takes single characters until a group is complete again.
        if (Have == 0) {
            // Whole groups of alphabet characters, the common case.
            size_t groups = 0;
            // At most 16384 groups, or 49152 bytes, per round. The buffer is enlarged for all of
            // them and cut back afterwards to those really decoded.
            const size_t room = std::min((n - i) / 4, kFlushAt / 3);
            const size_t start = FBuffer.size();
            FBuffer.resize(start + room * 3);
            auto* out = reinterpret_cast<unsigned char*>(FBuffer.data() + start);
            while (groups < room) {
                const unsigned a = FValues[p[i]], b = FValues[p[i + 1]], c = FValues[p[i + 2]], d = FValues[p[i + 3]];
                // Values up to 63 ORed together stay below 64, while a mark pushes the result
                // above. The fill character is tested separately because in XXencode "+" is also
                // the alphabet's value 0.
                if ((a | b | c | d) >= 64 || p[i + 3] == fill)
                    break;
                out[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
                out[1] = static_cast<unsigned char>((b << 4) | (c >> 2));
                out[2] = static_cast<unsigned char>((c << 6) | d);
                out += 3;
                i += 4;
                ++groups;
            }
            FBuffer.resize(start + groups * 3);
            Total += groups * 4;
            if (FBuffer.size() >= kFlushAt)
                flush(Stream, FBuffer);
            // A full round with another group left means only the cap was reached, so the fast
            // path goes on. This cannot spin: with 4 characters left, room is at least 1.
            if (groups == room && i + 4 <= n)
                continue;
            if (i >= n)
                break;
        }
        const unsigned char c = p[i++];
        // Only marked blanks and line breaks are dropped. A foreign character takes a place in the
        // group and zeroes the bytes that depend on it, so the groups after it keep their
        // alignment.
        if (FValues[c] == kSkipped && c != fill)
            continue;
        Group[Have++] = static_cast<char>(c);
        ++Total;
        if (Have == 4) {
            DecodeFilledGroup(Group);
            Have = 0;
            if (FBuffer.size() >= kFlushAt)
                flush(Stream, FBuffer);
        }
    }
}

void TkxDecoder4to3Ex::AppendSignificant(std::string_view Chars, std::string& Out) const {
    for (char ch : Chars) {
        const auto c = static_cast<unsigned char>(ch);
        if (FValues[c] != kSkipped || ch == FFillChar)
            Out += ch;
    }
}

// Pending characters go first, through the same group as the new ones. "TWF" writes nothing and
// waits; a following "u" completes the group and "Man" is written. As long as the total does not
// line up, even whole groups wait, and they are decoded anew at the next call.
void TkxDecoder4to3Ex::DecodeBytes(std::string_view Bytes, vcl::TStream* Stream) {
    FBuffer.clear();
    char group[4];
    size_t have = 0;
    size_t total = 0;
    Feed(FPending, group, have, total, Stream);
    Feed(Bytes, group, have, total, Stream);
    // At most 65535 characters make 16383 whole groups, or 49149 bytes, just short of kFlushAt.
    // Raising kxMaxPending or lowering kFlushAt alone would let bytes be written here and then
    // decoded a second time.
    if (have != 0 && total < kxMaxPending) {
        // Not a whole number of groups yet: everything waits for the next call. Nothing has
        // been written, since fewer than kxMaxPending characters cannot fill kFlushAt.
        FBuffer.clear();
        AppendSignificant(Bytes, FPending);
        return;
    }
    flush(Stream, FBuffer);
    // Keeps the 0 to 3 characters of the unfinished group. With none left this empties FPending,
    // whose old content has been decoded above.
    FPending.assign(group, have);
    // Clearing a string normally keeps its memory, so an unusually large buffer is released by the
    // swap.
    if (FBuffer.capacity() > 2 * kFlushAt)
        std::string().swap(FBuffer);
}

TkxB64Decoder::TkxB64Decoder() : TkxDecoder4to3Ex(B64DecodeTable()) {
    FFillChar = '=';
}

// ---- UUencode and XXencode ----------------------------------------------------------

TkxUUEBaseDecoder::TkxUUEBaseDecoder(const TkxDecodeTable& Table) : TkxDecoder4to3Ex(Table) {
    FFillChar = '~';
}

// The length character, not the fill character, decides how much is written, and FPending is not
// involved. "#0V%T" has length 3 and values 16, 54, 5, 52, which give 67, 97, 116, or "Cat". An
// unknown or zero length character writes nothing.
void TkxUUEBaseDecoder::DecodeToStream(std::string_view Line, vcl::TStream* Stream) {
    if (Line.empty())
        return;
    const uint8_t count = ValueOf(static_cast<unsigned char>(Line[0]));
    const size_t n = count < 64 ? count : 0;
    if (n == 0)
        return;
    const std::string_view rest = Line.substr(1);
    const size_t groups = (n + 2) / 3;
    // The largest length, 63, takes 21 groups and so 63 bytes, which fits. A length of 1 still
    // decodes a full group of three bytes, of which one is written.
    uint8_t bytes[66];
    for (size_t g = 0; g < groups; ++g) {
        uint8_t v[4];
        for (size_t k = 0; k < 4; ++k) {
            const size_t at = g * 4 + k;
            // In UUencode the blank stands for 0, so a line that has lost its trailing blanks
            // still decodes correctly.
            v[k] = at < rest.size() ? ValueOf(static_cast<unsigned char>(rest[at])) : 0;
        }
        decodeValues(v, bytes + g * 3);
    }
    Stream->WriteBuffer(bytes, int32_t(n));
}

TkxUUEDecoder::TkxUUEDecoder() : TkxUUEBaseDecoder(UUEDecodeTable()) {
    FEmptyLineMarker = '`';
}

void TkxUUEDecoder::InitDecodeTable(std::string_view Alphabet, TkxDecodeTable& Table) {
    TkxDecoder4to3Ex::InitDecodeTable(Alphabet, Table);
    // Must follow the base's initialization, which clears the table. It also makes the blank count
    // as data in FValues instead of being skipped.
    Table[' ' - 1] = Table['`' - 1];
}

TkxXXEDecoder::TkxXXEDecoder() : TkxUUEBaseDecoder(XXEDecodeTable()) {
    // Replaces the "~" set by the base constructor. "+" is the value 0 here, so a line of length 0
    // begins with it too.
    FFillChar = '+';
    FEmptyLineMarker = '+';
}

// ---- Quoted-printable decoder -------------------------------------------------------

void TkxQPDecoder::DecodeToStream(std::string_view Line, vcl::TStream* Stream) {
    // Trailing blanks and tabs go; the line breaks that end the text stay.
    size_t end = Line.size();
    while (end > 0 && isLineBreak(Line[end - 1]))
        --end;
    // Taken before the blanks are stripped, so "abc", two blanks and CR LF become "abc" and CR LF.
    // Blanks before line breaks inside the text are kept.
    const std::string_view ending = Line.substr(end);
    while (end > 0 && (Line[end - 1] == ' ' || Line[end - 1] == '\t'))
        --end;
    std::string text;
    text.reserve(end + ending.size());
    text.append(Line.substr(0, end)).append(ending);

    std::string& out = FBuffer;
    out.clear();
    out.reserve(text.size());
    const std::string_view s = text;
    size_t i = 0;
    while (i < s.size()) {
        const size_t eq = s.find('=', i);
        if (eq == s.npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, eq - i));
        i = eq + 1;
        // A lone CR after "=" is no soft break; it falls through, and both characters are copied.
        if (const size_t br = lineBreakAt(s, i); br != 0 && (br == 2 || s[i] == '\n')) {
            i += br; // soft line break
            continue;
        }
        // Both digits must be present, and the second is read only if the first is valid, so no
        // index passes the end. "=3D" gives 3 * 16 + 13 = 61, the equals sign; lower-case digits
        // work too.
        const int hi = i + 1 < s.size() ? hexValue(s[i]) : -1;
        const int lo = hi >= 0 ? hexValue(s[i + 1]) : -1;
        if (lo >= 0) {
            const char byte = static_cast<char>(hi * 16 + lo);
            i += 2;
            // An escaped blank at the end of a line takes the line break with it, and that break
            // is written as CR LF whatever its form was.
            if (byte == ' ' && lineBreakAt(s, i) != 0) {
                out.append(" \r\n");
                i += lineBreakAt(s, i);
            } else {
                out += byte;
            }
            continue;
        }
        // Not an escape: "=" and up to two following characters stay as they are; a line
        // break among them is left to be copied as text.
        out += '=';
        // The two characters are copied without being examined, so an "=" among them starts no
        // escape: "=A=41" comes out unchanged.
        for (int k = 0; k < 2 && i < s.size() && !isLineBreak(s[i]); ++k)
            out += s[i++];
    }
    writeAll(Stream, out.data(), out.size());
    if (out.capacity() > 2 * kFlushAt)
        std::string().swap(out);
}

void TkxQPDecoder::DecodeBytes(std::string_view Bytes, vcl::TStream* Stream) {
    // Nothing is kept between calls, so an escape split over two calls is not joined, and trailing
    // blanks are dropped from each piece.
    DecodeToStream(Bytes, Stream);
}

// ---- TkxEncoder ---------------------------------------------------------------------

std::string TkxEncoder::EncodeStream(vcl::TStream* Stream, int64_t Count) {
    // This size only sets the reservation. Encode gets the caller's Count unchanged, since 0 means
    // nothing to some encoders and the whole rest to others.
    int64_t size = Stream->Size() - Stream->Position();
    if (Count >= 0)
        size = std::min(size, Count);
    TextStream out(encodedCapacity(size));
    Encode(Stream, &out, Count);
    return out.Take();
}

std::string TkxEncoder::EncodeString(std::string_view Text) {
    if (Text.empty())
        return {};
    // As EncodeStream of a TkxEncodingStream holding the text, without copying the text.
    ViewStream in(Text);
    return EncodeStream(&in, -1);
}

void TkxEncoder::EncodeToStream(std::string_view Text, vcl::TStream* Stream) {
    ViewStream in(Text);
    Encode(&in, Stream, -1);
}

void TkxEncoder::EncodeToStrings(std::string_view Text, vcl::TStrings* Strings) {
    // EndUpdate has to run on both paths to balance BeginUpdate. If encoding fails, Strings has
    // already been cleared.
    Strings->BeginUpdate();
    try {
        Strings->Clear();
        Strings->SetText(EncodeString(Text));
    } catch (...) {
        Strings->EndUpdate();
        throw;
    }
    Strings->EndUpdate();
}

// ---- 3-to-4 encoders ----------------------------------------------------------------

TkxEncoder3to4::TkxEncoder3to4(std::string_view CodingTable, char FillChar)
    : FCodingTable(CodingTable), FFillChar(FillChar) {
    // EncodeGroups indexes the table with values up to 63 unchecked, and Tkx00EEncoder derives its
    // line length from the table's size.
    if (FCodingTable.size() != 64)
        throw vcl::EArgumentException("TkxEncoder3to4: " + std::to_string(FCodingTable.size()));
}

// Bytes 77, 97, 110 give the indexes 19, 22, 5, 46, in Base64 "TWFu"; 77 alone gives 19 and 16 and
// then two fill characters, "TQ==". A Count that is no multiple of 3 ends in fill characters, so
// only the last call for a run of data may have one.
void TkxEncoder3to4::EncodeGroups(const uint8_t* Bytes, size_t Count, std::string& Out) const {
    const char* t = FCodingTable.data();
    const size_t whole = Count / 3;
    const size_t start = Out.size();
    Out.resize(start + (Count + 2) / 3 * 4);
    char* o = Out.data() + start;
    for (size_t g = 0; g < whole; ++g, Bytes += 3, o += 4) {
        const unsigned a = Bytes[0], b = Bytes[1], c = Bytes[2];
        o[0] = t[a >> 2];
        o[1] = t[((a & 3) << 4) | (b >> 4)];
        o[2] = t[((b & 15) << 2) | (c >> 6)];
        o[3] = t[c & 63];
    }
    const size_t last = Count % 3;
    if (last != 0) {
        const unsigned a = Bytes[0], b = last == 2 ? Bytes[1] : 0;
        o[0] = t[a >> 2];
        o[1] = t[((a & 3) << 4) | (b >> 4)];
        o[2] = last == 2 ? t[(b & 15) << 2] : FFillChar;
        o[3] = FFillChar;
    }
}

void TkxEncoder3to4::Encode(vcl::TStream* Source, vcl::TStream* Dest, int64_t Count) {
    // A negative Count becomes a limit that is not reached in practice; the loop then ends at the
    // first short chunk. A Count of 0 encodes nothing.
    uint64_t remaining = Count < 0 ? std::numeric_limits<uint64_t>::max() : uint64_t(Count);
    uint8_t chunk[kGroupChunk];
    std::string out;
    out.reserve(kGroupChunk / 3 * 4);
    while (remaining > 0) {
        const size_t want = size_t(std::min<uint64_t>(remaining, sizeof chunk));
        const size_t got = readFully(Source, chunk, want);
        remaining -= got;
        EncodeGroups(chunk, got, out);
        flush(Dest, out);
        if (got < want)
            break;
    }
}

TkxB64Encoder::TkxB64Encoder() : TkxEncoder3to4(kxB64Alphabet, '=') {}

void Tkx00EEncoder::Encode(vcl::TStream* Source, vcl::TStream* Dest, int64_t Count) {
    int64_t rest = Source->Size() - Source->Position();
    if (Count > 0)
        rest = std::min(rest, Count);
    // 63, the largest value that one length character can express.
    const size_t lineBytes = FCodingTable.size() - 1;
    uint8_t chunk[kLineChunk];
    std::string out;
    out.reserve(kLineChunk / 3 * 4 + kLineChunk / lineBytes * 3);
    bool first = true;
    while (rest > 0) {
        const size_t want = size_t(std::min<int64_t>(rest, int64_t(sizeof chunk)));
        const size_t got = readFully(Source, chunk, want);
        rest -= int64_t(got);
        for (size_t at = 0; at < got; at += lineBytes) {
            const size_t n = std::min(lineBytes, got - at);
            // The break goes before each line but the first, across chunks as well, so none
            // follows the last line.
            if (!first)
                out.append("\r\n");
            first = false;
            // The table doubles as the list of length characters. With the UUencode alphabet 64
            // source bytes give a line starting with "_" (63) and a second one starting with "!"
            // (1).
            out += FCodingTable[n];
            EncodeGroups(chunk + at, n, out);
        }
        flush(Dest, out);
        if (got < want)
            break;
    }
}

// The fill character is the backquote, value 0, so padding decodes to zero bits and the length
// character tells how many bytes are real.
TkxUUEEncoder::TkxUUEEncoder() : Tkx00EEncoder(kxUUEAlphabet, kxUUEAlphabet[0]) {}

// ---- Quoted-printable encoder -------------------------------------------------------

void TkxQPEncoder::Encode(vcl::TStream* Source, vcl::TStream* Dest, int64_t) {
    uint8_t chunk[kGroupChunk];
    std::string out;
    // Room for three characters per byte and for the soft breaks: a line of nothing but escapes
    // breaks after 24 of them, at 72 characters.
    out.reserve(kGroupChunk * 3 + kGroupChunk / 23 * 3);
    int length = 0; // of the current output line
    auto escape = [&](uint8_t c) {
        out += '=';
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 15];
        length += 3;
    };
    // A blank or tab that ends the text is escaped: decoders drop trailing blanks.
    auto encodeByte = [&](uint8_t c, bool last) {
        if (c == ' ' || c == '\t') {
            if (length < 70 && !last) {
                out += char(c);
                ++length;
            } else {
                escape(c);
            }
        } else if (c >= '!' && c <= '~' && c != '=') {
            // SMTP gives a dot at the start of a line a special meaning, so there it is written as
            // "=2E".
            if (c == '.' && (length == 0 || length > 69)) {
                escape(c);
            } else {
                out += char(c);
                ++length;
            }
        } else {
            escape(c);
        }
        // A line holds at most 69 characters before the last item, which adds up to 3, and the "="
        // makes 73, within the 76 that quoted-printable allows. The check also follows the last
        // byte, so the output may end in a soft break, which the decoder removes.
        if (length > 69) {
            out.append("=\r\n");
            length = 0;
        }
    };
    // The last byte of each piece waits until it is known whether the text goes on.
    bool waiting = false;
    uint8_t held = 0;
    size_t got;
    while ((got = readFully(Source, chunk, sizeof chunk)) > 0) {
        // The byte held from the previous chunk comes first, now that more text is known to
        // follow. If the source ends exactly at a chunk's end, the next read returns 0 and the
        // held byte is encoded after the loop as the last one.
        if (waiting)
            encodeByte(held, false);
        for (size_t i = 0; i + 1 < got; ++i)
            encodeByte(chunk[i], false);
        held = chunk[got - 1];
        waiting = true;
        flush(Dest, out);
        if (got < sizeof chunk)
            break;
    }
    if (waiting)
        encodeByte(held, true);
    flush(Dest, out);
}

// ---- Streams ------------------------------------------------------------------------

std::string TkxCodingStream::DataString() const {
    // The cast serves only the call of Size(); the stream is not changed.
    auto* self = const_cast<TkxCodingStream*>(this);
    return std::string(reinterpret_cast<const char*>(Memory()), size_t(self->Size()));
}

TkxDecodingStream::TkxDecodingStream(IkxDecoder* Decoder, std::string_view Text) {
    SetCapacity(int64_t(Text.size()));
    // The decoder is used only during construction and not kept. Writing leaves the position at
    // the end, hence the return to 0 for readers.
    Decoder->DecodeToStream(Text, this);
    SetPosition(0);
}

TkxEncodingStream::TkxEncodingStream(std::string_view Text) {
    writeAll(this, Text.data(), Text.size());
    SetPosition(0);
}
