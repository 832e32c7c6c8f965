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
    uint64_t length = uint64_t(size > position ? size - position : 0);
    uint64_t bitLength = length * 8;
    A = 0x67452301;
    B = 0xefcdab89;
    C = 0x98badcfe;
    D = 0x10325476;

    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadChunk]);
    uint64_t left = length;
    while (left > 63) {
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
    if (n + 1 > 56) {
        Transform(Block.data());
        Block.fill(0);
    }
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

void TkxHashMD4::Transform(const uint8_t* Data) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = Word(Data, i);
    uint32_t a = A, b = B, c = C, d = D;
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
    A = DoAdd(A, a);
    B = DoAdd(B, b);
    C = DoAdd(C, c);
    D = DoAdd(D, d);
}

void TkxHashMD5::Transform(const uint8_t* Data) {
    static constexpr uint32_t T[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = Word(Data, i);
    uint32_t a = A, b = B, c = C, d = D;
#define KX_STEP(fn, a, b, c, d, k, s, t) a = b + ROL(a + (fn) + x[k] + T[t], s)
#define KX_F (d ^ (b & (c ^ d)))
    for (int i = 0; i < 16; i += 4) {
        KX_STEP((d ^ (b & (c ^ d))), a, b, c, d, i, 7, i);
        KX_STEP((c ^ (a & (b ^ c))), d, a, b, c, i + 1, 12, i + 1);
        KX_STEP((b ^ (d & (a ^ b))), c, d, a, b, i + 2, 17, i + 2);
        KX_STEP((a ^ (c & (d ^ a))), b, c, d, a, i + 3, 22, i + 3);
    }
    for (int i = 0; i < 16; i += 4) {
        KX_STEP((c ^ (d & (b ^ c))), a, b, c, d, (5 * i + 1) & 15, 5, 16 + i);
        KX_STEP((b ^ (c & (a ^ b))), d, a, b, c, (5 * i + 6) & 15, 9, 17 + i);
        KX_STEP((a ^ (b & (d ^ a))), c, d, a, b, (5 * i + 11) & 15, 14, 18 + i);
        KX_STEP((d ^ (a & (c ^ d))), b, c, d, a, (5 * i + 16) & 15, 20, 19 + i);
    }
    for (int i = 0; i < 16; i += 4) {
        KX_STEP((b ^ c ^ d), a, b, c, d, (3 * i + 5) & 15, 4, 32 + i);
        KX_STEP((a ^ b ^ c), d, a, b, c, (3 * i + 8) & 15, 11, 33 + i);
        KX_STEP((d ^ a ^ b), c, d, a, b, (3 * i + 11) & 15, 16, 34 + i);
        KX_STEP((c ^ d ^ a), b, c, d, a, (3 * i + 14) & 15, 23, 35 + i);
    }
    for (int i = 0; i < 16; i += 4) {
        KX_STEP((c ^ (b | ~d)), a, b, c, d, (7 * i) & 15, 6, 48 + i);
        KX_STEP((b ^ (a | ~c)), d, a, b, c, (7 * i + 7) & 15, 10, 49 + i);
        KX_STEP((a ^ (d | ~b)), c, d, a, b, (7 * i + 14) & 15, 15, 50 + i);
        KX_STEP((d ^ (c | ~a)), b, c, d, a, (7 * i + 21) & 15, 21, 51 + i);
    }
#undef KX_F
#undef KX_STEP
    A = DoAdd(A, a);
    B = DoAdd(B, b);
    C = DoAdd(C, c);
    D = DoAdd(D, d);
}

TkxHashStream::TkxHashStream(std::string_view Text) {
    SetPointer(Text.data(), int64_t(Text.size()));
}

TkxHashStream::TkxHashStream(const TkxBytes& Bytes) : FCopy(Bytes) {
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
    return Stream->Read(Buffer.data(), Count);
}

} // namespace kxHashMD
