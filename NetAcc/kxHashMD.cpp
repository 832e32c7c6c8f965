/*
 * Computes MD4 and MD5 digests of what a stream holds from its position on, and writes them as
 * hexadecimal text. Texts and byte arrays are wrapped in a TkxHashStream and take the same path.
 * TkxHashMD4::Digest reads, pads and lays out the result for both algorithms and calls the virtual
 * Transform for each 64-byte block, so MD5 replaces just the compression. The running state and
 * the last block are fields that Digest sets afresh, so an object can be used again, but not by
 * two threads at once.
 */
#include "NetAcc/kxHashMD.h"

#include <cstring>
#include <memory>

namespace kxHashMD {

namespace {

// Blocks are read through a buffer of many blocks: one stream call per buffer.
constexpr int32_t kReadChunk = 64 * 256;

inline uint32_t Word(const uint8_t* p, int i) {
    uint32_t w;
    std::memcpy(&w, p + 4 * i, 4);
    return w; // little-endian host
}

[[noreturn]] void ShortStream() {
    throw vcl::EReadError("Der Datenstrom liefert weniger Bytes als angegeben.");
}

} // namespace

std::string TkxCustomHash::DigestTextAsHex(std::string_view Text) {
    TkxHashStream stream(Text);
    return ToHex(Digest(&stream));
}

std::string TkxCustomHash::DigestBytesAsHex(const TkxBytes& Bytes) {
    TkxHashStream stream(Bytes);
    return ToHex(Digest(&stream));
}

std::string TkxCustomHash::DigestStreamAsHex(vcl::TStream* Stream) {
    return ToHex(Digest(Stream));
}

TkxBytes TkxHashMD4::Digest(vcl::TStream* Stream) {
    int64_t position = Stream->Position();
    int64_t size = Stream->Size();
    if (position < 0 || size < 0)
        throw vcl::EReadError("Die Größe des Datenstroms ist unbekannt.");
    // A position behind the end counts as no data and gives the digest of an empty input.
    uint64_t length = uint64_t(size > position ? size - position : 0);
    uint64_t bitLength = length * 8;
    A = 0x67452301;
    B = 0xefcdab89;
    C = 0x98badcfe;
    D = 0x10325476;

    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadChunk]);
    uint64_t left = length;
    while (left > 63) {
        // Whole blocks only, at most 16384 bytes at a time: with 20000 bytes left the reads are
        // 16384 and 3584, and 32 bytes remain for the padding.
        int32_t want = int32_t(std::min<uint64_t>(kReadChunk, left & ~uint64_t(63)));
        if (Stream->Read(buffer.get(), want) != want)
            ShortStream();
        for (int32_t i = 0; i < want; i += 64)
            Transform(buffer.get() + i);
        left -= uint64_t(want);
    }
    int32_t n = int32_t(left);
    Block.fill(0);
    if (n > 0 && Stream->Read(Block.data(), n) != n)
        ShortStream();
    Block[size_t(n)] = 0x80;
    // The length needs bytes 56 to 63. With n = 55 the 0x80 falls on byte 55 and all fits; with n
    // = 56 it takes byte 56, so this block goes out without a length and a zeroed one follows to
    // hold it.
    if (n + 1 > 56) {
        Transform(Block.data());
        Block.fill(0);
    }
    // The bit count goes in with its lowest byte first: 3 input bytes give 24 in byte 56 and zeros
    // behind it.
    for (int i = 0; i < 8; ++i)
        Block[size_t(56 + i)] = uint8_t(bitLength >> (8 * i));
    Transform(Block.data());

    TkxBytes digest(16);
    const uint32_t state[4] = {A, B, C, D};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[size_t(4 * i + j)] = uint8_t(state[i] >> (8 * j));
    return digest;
}

// Runs three rounds of 16 steps on copies of the state. Each step rewrites one variable, and the
// macro arguments turn by one place so that the next step works on its neighbour.
void TkxHashMD4::Transform(const uint8_t* Data) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = Word(Data, i);
    uint32_t a = A, b = B, c = C, d = D;
    // f takes each bit from y where x is set and from z elsewhere, g is the majority of the three
    // bits, h their parity.
    auto f = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
    auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
    auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
#define KX_R1(a, b, c, d, k, s) a = ROL(a + f(b, c, d) + x[k], s)
#define KX_R2(a, b, c, d, k, s) a = ROL(a + g(b, c, d) + x[k] + 0x5A827999u, s)
#define KX_R3(a, b, c, d, k, s) a = ROL(a + h(b, c, d) + x[k] + 0x6ED9EBA1u, s)
    for (int i = 0; i < 16; i += 4) {
        KX_R1(a, b, c, d, i, 3);
        KX_R1(d, a, b, c, i + 1, 7);
        KX_R1(c, d, a, b, i + 2, 11);
        KX_R1(b, c, d, a, i + 3, 19);
    }
    for (int i = 0; i < 4; ++i) {
        KX_R2(a, b, c, d, i, 3);
        KX_R2(d, a, b, c, i + 4, 5);
        KX_R2(c, d, a, b, i + 8, 9);
        KX_R2(b, c, d, a, i + 12, 13);
    }
    // The first pass takes words 0, 8, 4, 12 and the second 2, 10, 6, 14.
    static constexpr int order[4] = {0, 2, 1, 3};
    for (int k : order) {
        KX_R3(a, b, c, d, k, 3);
        KX_R3(d, a, b, c, k + 8, 9);
        KX_R3(c, d, a, b, k + 4, 11);
        KX_R3(b, c, d, a, k + 12, 15);
    }
#undef KX_R1
#undef KX_R2
#undef KX_R3
    // Adding to the old state, modulo 2^32, chains this block to those before it.
    A = DoAdd(A, a);
    B = DoAdd(B, b);
    C = DoAdd(C, c);
    D = DoAdd(D, d);
}

void TkxHashMD5::Transform(const uint8_t* Data) {
    uint32_t x[16];
    std::memcpy(x, Data, 64); // little-endian host
    uint32_t a = A, b = B, c = C, d = D;
// F is a choice by b: where its bit is set, d ^ (c ^ d) leaves c, elsewhere d stays. G chooses
// between b and c by d in the same way.
#define F(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define G(b, c, d) ((c) ^ ((d) & ((b) ^ (c))))
#define H(b, c, d) ((b) ^ (c) ^ (d))
#define I(b, c, d) ((c) ^ ((b) | ~(d)))
// Unlike MD4, each step has its own constant and adds b after the rotation. f receives a macro
// name, which expands only once the parentheses follow it.
#define KX_STEP(f, a, b, c, d, k, s, t) a = b + ROL(a + f(b, c, d) + x[k] + (t), s)
    KX_STEP(F, a, b, c, d, 0, 7, 0xd76aa478u);
    KX_STEP(F, d, a, b, c, 1, 12, 0xe8c7b756u);
    KX_STEP(F, c, d, a, b, 2, 17, 0x242070dbu);
    KX_STEP(F, b, c, d, a, 3, 22, 0xc1bdceeeu);
    KX_STEP(F, a, b, c, d, 4, 7, 0xf57c0fafu);
    KX_STEP(F, d, a, b, c, 5, 12, 0x4787c62au);
    KX_STEP(F, c, d, a, b, 6, 17, 0xa8304613u);
    KX_STEP(F, b, c, d, a, 7, 22, 0xfd469501u);
    KX_STEP(F, a, b, c, d, 8, 7, 0x698098d8u);
    KX_STEP(F, d, a, b, c, 9, 12, 0x8b44f7afu);
    KX_STEP(F, c, d, a, b, 10, 17, 0xffff5bb1u);
    KX_STEP(F, b, c, d, a, 11, 22, 0x895cd7beu);
    KX_STEP(F, a, b, c, d, 12, 7, 0x6b901122u);
    KX_STEP(F, d, a, b, c, 13, 12, 0xfd987193u);
    KX_STEP(F, c, d, a, b, 14, 17, 0xa679438eu);
    KX_STEP(F, b, c, d, a, 15, 22, 0x49b40821u);
    KX_STEP(G, a, b, c, d, 1, 5, 0xf61e2562u);
    KX_STEP(G, d, a, b, c, 6, 9, 0xc040b340u);
    KX_STEP(G, c, d, a, b, 11, 14, 0x265e5a51u);
    KX_STEP(G, b, c, d, a, 0, 20, 0xe9b6c7aau);
    KX_STEP(G, a, b, c, d, 5, 5, 0xd62f105du);
    KX_STEP(G, d, a, b, c, 10, 9, 0x02441453u);
    KX_STEP(G, c, d, a, b, 15, 14, 0xd8a1e681u);
    KX_STEP(G, b, c, d, a, 4, 20, 0xe7d3fbc8u);
    KX_STEP(G, a, b, c, d, 9, 5, 0x21e1cde6u);
    KX_STEP(G, d, a, b, c, 14, 9, 0xc33707d6u);
    KX_STEP(G, c, d, a, b, 3, 14, 0xf4d50d87u);
    KX_STEP(G, b, c, d, a, 8, 20, 0x455a14edu);
    KX_STEP(G, a, b, c, d, 13, 5, 0xa9e3e905u);
    KX_STEP(G, d, a, b, c, 2, 9, 0xfcefa3f8u);
    KX_STEP(G, c, d, a, b, 7, 14, 0x676f02d9u);
    KX_STEP(G, b, c, d, a, 12, 20, 0x8d2a4c8au);
    KX_STEP(H, a, b, c, d, 5, 4, 0xfffa3942u);
    KX_STEP(H, d, a, b, c, 8, 11, 0x8771f681u);
    KX_STEP(H, c, d, a, b, 11, 16, 0x6d9d6122u);
    KX_STEP(H, b, c, d, a, 14, 23, 0xfde5380cu);
    KX_STEP(H, a, b, c, d, 1, 4, 0xa4beea44u);
    KX_STEP(H, d, a, b, c, 4, 11, 0x4bdecfa9u);
    KX_STEP(H, c, d, a, b, 7, 16, 0xf6bb4b60u);
    KX_STEP(H, b, c, d, a, 10, 23, 0xbebfbc70u);
    KX_STEP(H, a, b, c, d, 13, 4, 0x289b7ec6u);
    KX_STEP(H, d, a, b, c, 0, 11, 0xeaa127fau);
    KX_STEP(H, c, d, a, b, 3, 16, 0xd4ef3085u);
    KX_STEP(H, b, c, d, a, 6, 23, 0x04881d05u);
    KX_STEP(H, a, b, c, d, 9, 4, 0xd9d4d039u);
    KX_STEP(H, d, a, b, c, 12, 11, 0xe6db99e5u);
    KX_STEP(H, c, d, a, b, 15, 16, 0x1fa27cf8u);
    KX_STEP(H, b, c, d, a, 2, 23, 0xc4ac5665u);
    KX_STEP(I, a, b, c, d, 0, 6, 0xf4292244u);
    KX_STEP(I, d, a, b, c, 7, 10, 0x432aff97u);
    KX_STEP(I, c, d, a, b, 14, 15, 0xab9423a7u);
    KX_STEP(I, b, c, d, a, 5, 21, 0xfc93a039u);
    KX_STEP(I, a, b, c, d, 12, 6, 0x655b59c3u);
    KX_STEP(I, d, a, b, c, 3, 10, 0x8f0ccc92u);
    KX_STEP(I, c, d, a, b, 10, 15, 0xffeff47du);
    KX_STEP(I, b, c, d, a, 1, 21, 0x85845dd1u);
    KX_STEP(I, a, b, c, d, 8, 6, 0x6fa87e4fu);
    KX_STEP(I, d, a, b, c, 15, 10, 0xfe2ce6e0u);
    KX_STEP(I, c, d, a, b, 6, 15, 0xa3014314u);
    KX_STEP(I, b, c, d, a, 13, 21, 0x4e0811a1u);
    KX_STEP(I, a, b, c, d, 4, 6, 0xf7537e82u);
    KX_STEP(I, d, a, b, c, 11, 10, 0xbd3af235u);
    KX_STEP(I, c, d, a, b, 2, 15, 0x2ad7d2bbu);
    KX_STEP(I, b, c, d, a, 9, 21, 0xeb86d391u);
#undef KX_STEP
#undef F
#undef G
#undef H
#undef I
    A = DoAdd(A, a);
    B = DoAdd(B, b);
    C = DoAdd(C, c);
    D = DoAdd(D, d);
}

TkxHashStream::TkxHashStream(std::string_view Text) {
    SetPointer(Text.data(), int64_t(Text.size()));
}

TkxHashStream::TkxHashStream(const TkxBytes& Bytes) : FCopy(Bytes) {
    // The pointer leads into FCopy, so that must not change size while the stream is in use.
    SetPointer(FCopy.data(), int64_t(FCopy.size()));
}

std::string ToHex(const TkxBytes& Bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(Bytes.size() * 2);
    for (uint8_t b : Bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string MD5(vcl::TStream* Stream) {
    TkxHashMD5 hash;
    Stream->SetPosition(0);
    return hash.DigestStreamAsHex(Stream);
}

int32_t ReadBlock(vcl::TStream* Stream, TkxBytes& Buffer, int32_t Count) {
    if (Count < 0)
        Count = int32_t(std::max<int64_t>(0, Stream->Size() - Stream->Position()));
    if (Count == 0)
        return 0;
    if (Buffer.size() < size_t(Count))
        Buffer.resize(size_t(Count));
    // Buffer is not shrunk to fit, so only the returned number of bytes is valid; older content
    // may stand behind them.
    return Stream->Read(Buffer.data(), Count);
}

} // namespace kxHashMD
