// MD4 (RFC 1320) and MD5 (RFC 1321) digests of streams, texts and byte arrays, written as
// lower-case hexadecimal text. The classes live in the namespace kxHashMD, since the
// runtime's bucket hash already bears the name TkxCustomHash; the rest is offered at the
// top level.
#pragma once

#include "platform/vcl/Classes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kxHashMD {

using TkxBytes = std::vector<uint8_t>;

class TkxCustomHash : public vcl::TObject {
public:
    // The digest of the bytes from the stream's position to its end.
    virtual TkxBytes Digest(vcl::TStream* Stream) = 0;
    virtual std::string DigestTextAsHex(std::string_view Text);
    virtual std::string DigestBytesAsHex(const TkxBytes& Bytes);
    virtual std::string DigestStreamAsHex(vcl::TStream* Stream);
};

class TkxHashMD : public TkxCustomHash {
public:
    // Compresses one 64-byte block into the state.
    virtual void Transform(const uint8_t* Data) = 0;

    // The current (last) block.
    std::array<uint8_t, 64> Block{};
};

class TkxHashMD4 : public TkxHashMD {
public:
    // Raises EReadError for a stream that cannot tell its size or that gives fewer bytes
    // than it said.
    TkxBytes Digest(vcl::TStream* Stream) override;
    void Transform(const uint8_t* Data) override;

    uint32_t A = 0, B = 0, C = 0, D = 0;
};

// MD5 shares MD4's padding, length, initial state and digest layout.
class TkxHashMD5 : public TkxHashMD4 {
public:
    void Transform(const uint8_t* Data) override;
};

// A read-only memory stream over a text (no copy: the text must outlive the stream) or
// over a copy of a byte array; positioned at 0.
class TkxHashStream : public vcl::TCustomMemoryStream {
public:
    explicit TkxHashStream(std::string_view Text);
    explicit TkxHashStream(const TkxBytes& Bytes);

private:
    TkxBytes FCopy;
};

std::string ToHex(const TkxBytes& Bytes);
// The MD5 of the whole stream, from position 0.
std::string MD5(vcl::TStream* Stream);
// Up to Count bytes into Buffer (grown to Count when shorter); a negative Count reads the
// rest of the stream. The number of bytes read.
int32_t ReadBlock(vcl::TStream* Stream, TkxBytes& Buffer, int32_t Count);
inline uint32_t ROL(uint32_t Value, int Shift) {
    return (Value << Shift) | (Value >> (32 - Shift));
}
inline uint32_t DoAdd(uint32_t A, uint32_t B) {
    return A + B;
}

} // namespace kxHashMD

using kxHashMD::MD5;
using kxHashMD::ReadBlock;
using kxHashMD::TkxHashMD;
using kxHashMD::TkxHashMD4;
using kxHashMD::TkxHashMD5;
using kxHashMD::TkxHashStream;
using kxHashMD::ToHex;
