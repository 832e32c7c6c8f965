// The content-transfer coders of mail: Base64, quoted-printable, UUencode and XXencode,
// and an 8-bit pass-through decoder. Each coder is a reference-counted object behind
// IkxDecoder or IkxEncoder; it keeps no state between calls except a decoder's characters
// of an incomplete group, which wait for the next call.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/System.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// ---- Alphabets and decode tables ----------------------------------------------------

inline constexpr std::string_view kxB64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The backquote for 0, then the characters 33 to 95 for 1 to 63.
inline constexpr std::string_view kxUUEAlphabet = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
inline constexpr std::string_view kxXXEAlphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Entry c - 1 holds the value of the character with code c (1 to 127).
using TkxDecodeTable = std::array<uint8_t, 127>;
constexpr uint8_t kxNotInAlphabet = 255;

// The decode tables of the three alphabets, built once.
const TkxDecodeTable& B64DecodeTable();
const TkxDecodeTable& UUEDecodeTable();
const TkxDecodeTable& XXEDecodeTable();

// ---- Base and class references ------------------------------------------------------

class TkxCoder : public vcl::TInterfacedObject {
protected:
    TkxCoder() = default;
};

// A class reference of the coders: makes a new object of one coder class.
using TkxCoderClass = TkxCoder* (*)();
template <class T> TkxCoder* NewCoder() {
    return new T();
}

// ---- Decoders -----------------------------------------------------------------------

class IkxDecoder : public virtual vcl::IInterface {
public:
    // The decoded bytes of Text; empty for an empty text.
    virtual std::string DecodeString(std::string_view Text) = 0;
    virtual void DecodeToStream(std::string_view Text, vcl::TStream* Stream) = 0;
};
using IkxDecoderPtr = vcl::IPtr<IkxDecoder>;

class TkxDecoder : public TkxCoder, public IkxDecoder {
public:
    std::string DecodeString(std::string_view Text) override;
    // Hands the bytes of Text to DecodeBytes.
    void DecodeToStream(std::string_view Text, vcl::TStream* Stream) override;
    virtual void DecodeBytes(std::string_view Bytes, vcl::TStream* Stream) = 0;
};

// A decoder of groups of four characters into three bytes.
class TkxDecoder4to3 : public TkxDecoder {
public:
    char FillChar() const { return FFillChar; }
    char EmptyLineMarker() const { return FEmptyLineMarker; }
    // A line that is empty after trimming, or that begins with EmptyLineMarker.
    bool IsEmptyLine(std::string_view Line) const;

protected:
    char FFillChar = '\0';
    char FEmptyLineMarker = '\0';
};

// Copies texts and bytes unchanged.
class Tkx8bitDecoder : public TkxDecoder4to3 {
public:
    void DecodeToStream(std::string_view Text, vcl::TStream* Stream) override;
    void DecodeBytes(std::string_view Bytes, vcl::TStream* Stream) override;
};

// The table-driven 4-to-3 decoder. Characters arrive in Pending; they are decoded once
// Pending holds a whole number of groups, so a group split across calls is decoded
// whole. Blank, tab, CR and LF are skipped where the alphabet lacks them. Should
// Pending ever grow past kxMaxPending characters without lining up, its whole groups are
// decoded and only the last incomplete one waits, so garbage input cannot grow it
// without bound.
class TkxDecoder4to3Ex : public TkxDecoder4to3 {
public:
    static constexpr size_t kxMaxPending = 65536;

    void DecodeBytes(std::string_view Bytes, vcl::TStream* Stream) override;

    // Entries 1 to 127 not in the alphabet, then each character of Alphabet its index;
    // ERangeError for a character with a code outside 1 to 127.
    static void InitDecodeTable(std::string_view Alphabet, TkxDecodeTable& Table);

    const std::string& Pending() const { return FPending; }
    const TkxDecodeTable& DecodeTable() const { return FDecodeTable; }

protected:
    explicit TkxDecoder4to3Ex(const TkxDecodeTable& Table);

    // The value of character c, or kxNotInAlphabet.
    uint8_t ValueOf(unsigned char c) const { return FValues[c] < 64 ? FValues[c] : kxNotInAlphabet; }

    std::string FPending;
    TkxDecodeTable FDecodeTable;

private:
    // Runs the characters through the group being filled (Group, Have of them), writing
    // decoded bytes to FBuffer and, once Pending's limit has been passed, to Stream.
    void Feed(std::string_view Chars, char* Group, size_t& Have, size_t& Total, vcl::TStream* Stream);
    // Appends the bytes of one group with the fill rule: a fill character in the fourth
    // place ends the group after one byte (the third a fill character too) or two.
    void DecodeFilledGroup(const char* Group);
    // Characters of Chars that count (blanks and line breaks outside the alphabet do not).
    void AppendSignificant(std::string_view Chars, std::string& Out) const;

    // FDecodeTable over all 256 codes, with the skipped blanks and line breaks marked.
    std::array<uint8_t, 256> FValues;
    // Decoded bytes waiting to be written, reused between calls.
    std::string FBuffer;
};

class TkxB64Decoder : public TkxDecoder4to3Ex {
public:
    TkxB64Decoder();
};

// UUencode-style lines: a length character, then the groups of that many bytes.
class TkxUUEBaseDecoder : public TkxDecoder4to3Ex {
public:
    // Writes exactly the byte count that the length character gives: full groups are
    // decoded and the last one cut, so a group ending in the value-0 character is never
    // mistaken for a padded one; characters missing at the end of a short line count as
    // value 0.
    void DecodeToStream(std::string_view Line, vcl::TStream* Stream) override;

protected:
    explicit TkxUUEBaseDecoder(const TkxDecodeTable& Table);
};

class TkxUUEDecoder : public TkxUUEBaseDecoder {
public:
    TkxUUEDecoder();
    // As the base's, and the blank decodes as the backquote (0).
    static void InitDecodeTable(std::string_view Alphabet, TkxDecodeTable& Table);
};

class TkxXXEDecoder : public TkxUUEBaseDecoder {
public:
    TkxXXEDecoder();
};

// Quoted-printable. "=" with two hexadecimal digits gives that byte; "=" before a line
// break (CR LF or LF) is a soft line break and is removed; any other "=" is copied with
// the characters after it. Trailing blanks and tabs of the text are dropped.
class TkxQPDecoder : public TkxDecoder {
public:
    void DecodeToStream(std::string_view Line, vcl::TStream* Stream) override;
    // The bytes are decoded as a text.
    void DecodeBytes(std::string_view Bytes, vcl::TStream* Stream) override;

private:
    std::string FBuffer;
};

// ---- Encoders -----------------------------------------------------------------------

class IkxEncoder : public virtual vcl::IInterface {
public:
    // The encoding of Count bytes from Stream's position; a negative Count takes the rest.
    virtual std::string EncodeStream(vcl::TStream* Stream, int64_t Count) = 0;
    // Empty for an empty text.
    virtual std::string EncodeString(std::string_view Text) = 0;
    virtual void EncodeToStream(std::string_view Text, vcl::TStream* Stream) = 0;
    // Clears Strings and fills it with the lines of the encoded text.
    virtual void EncodeToStrings(std::string_view Text, vcl::TStrings* Strings) = 0;
};
using IkxEncoderPtr = vcl::IPtr<IkxEncoder>;

class TkxEncoder : public TkxCoder, public IkxEncoder {
public:
    std::string EncodeStream(vcl::TStream* Stream, int64_t Count) override;
    std::string EncodeString(std::string_view Text) override;
    void EncodeToStream(std::string_view Text, vcl::TStream* Stream) override;
    void EncodeToStrings(std::string_view Text, vcl::TStrings* Strings) override;

    // Encodes Count bytes from Source's position into Dest (a negative Count: the rest).
    virtual void Encode(vcl::TStream* Source, vcl::TStream* Dest, int64_t Count) = 0;
};

// Three bytes as four characters of CodingTable, six bits each; a last group of one or
// two bytes ends in two or one FillChar. No line breaks.
class TkxEncoder3to4 : public TkxEncoder {
public:
    void Encode(vcl::TStream* Source, vcl::TStream* Dest, int64_t Count) override;

    const std::string& CodingTable() const { return FCodingTable; }
    char FillChar() const { return FFillChar; }

protected:
    TkxEncoder3to4(std::string_view CodingTable, char FillChar);

    // Appends the encoding of Count bytes.
    void EncodeGroups(const uint8_t* Bytes, size_t Count, std::string& Out) const;

    std::string FCodingTable;
    char FFillChar;
};

class TkxB64Encoder : public TkxEncoder3to4 {
public:
    TkxB64Encoder();
};

// Lines of at most 63 bytes (the table's length minus one), each its length character and
// the encoded bytes, joined by CR LF; no line break after the last. Count 0 or negative
// takes the rest of the source.
class Tkx00EEncoder : public TkxEncoder3to4 {
public:
    void Encode(vcl::TStream* Source, vcl::TStream* Dest, int64_t Count) override;

protected:
    using TkxEncoder3to4::TkxEncoder3to4;
};

class TkxUUEEncoder : public Tkx00EEncoder {
public:
    TkxUUEEncoder();
};

// Quoted-printable: line breaks of the source are encoded as =0D=0A, so the output's only
// line breaks are soft ones ("=" CR LF), written once a line has passed 69 characters. A
// blank or tab at the very end is escaped, since decoders drop trailing blanks. The whole
// rest of the source is encoded; Count is not used.
class TkxQPEncoder : public TkxEncoder {
public:
    void Encode(vcl::TStream* Source, vcl::TStream* Dest, int64_t Count) override;
};

// ---- Streams ------------------------------------------------------------------------

class TkxCodingStream : public vcl::TMemoryStream {
public:
    // The whole content.
    std::string DataString() const;
};

// Holds what Decoder makes of Text, positioned at 0.
class TkxDecodingStream : public TkxCodingStream {
public:
    TkxDecodingStream(IkxDecoder* Decoder, std::string_view Text);
};

// Holds the bytes of Text, positioned at 0.
class TkxEncodingStream : public TkxCodingStream {
public:
    explicit TkxEncodingStream(std::string_view Text);
};
