/*
 * Checks MD4 and MD5 digests in two ways: against fixed pairs of text and digest, and against
 * OpenSSL for random bytes whose lengths sit at chosen edges. Both suites reach the code under
 * test through OurHex, and OpenSSLHex gives the second opinion, so each comparison is between two
 * hex strings. Further tests cover streams: where reading starts, whether the input is copied, and
 * what happens when a stream has no size or gives fewer bytes than it states. ToHex and ReadBlock
 * are checked last.
 */
#include "NetAcc/kxHashMD.h"

#include <gtest/gtest.h>

#include <ostream>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

enum class Algo { MD4, MD5 };

std::string OpenSSLHex(Algo algo, std::string_view data) {
    // OpenSSL 3 keeps MD4 in the legacy provider. Loading a provider by hand stops the default one
    // from being loaded by itself, so it is loaded here too, or MD5 could not be fetched. The
    // statics load both once per process and leave them loaded.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)standard;
    EVP_MD* md = EVP_MD_fetch(nullptr, algo == Algo::MD4 ? "MD4" : "MD5", nullptr);
    // ASSERT_NE would not compile here: it returns without a value from a function that must give
    // a string.
    EXPECT_NE(md, nullptr);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out, &n, md, nullptr);
    EVP_MD_free(md);
    return ToHex(kxHashMD::TkxBytes(out, out + n));
}

std::string OurHex(Algo algo, std::string_view data) {
    if (algo == Algo::MD4)
        return TkxHashMD4().DigestTextAsHex(data);
    return TkxHashMD5().DigestTextAsHex(data);
}

struct RfcCase {
    const char* Name;
    Algo Algorithm;
    const char* Input;
    const char* Digest;
};

void PrintTo(const RfcCase& c, std::ostream* os) {
    *os << c.Name;
}

class RfcSuites : public testing::TestWithParam<RfcCase> {};

TEST_P(RfcSuites, DigestAsInTheRfc) {
    const RfcCase& c = GetParam();
    EXPECT_EQ(OurHex(c.Algorithm, c.Input), c.Digest);
}

// 80 bytes: one whole block of 64 and 16 left over. The 62 bytes of kAlnum would fit one block,
// but with at least 9 bytes of padding they need 71 and so a second.
const char* kDigits = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
const char* kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

INSTANTIATE_TEST_SUITE_P(
    Rfc1320And1321, RfcSuites,
    testing::Values(RfcCase{"md4_empty", Algo::MD4, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
                    RfcCase{"md4_a", Algo::MD4, "a", "bde52cb31de33e46245e05fbdbd6fb24"},
                    RfcCase{"md4_abc", Algo::MD4, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
                    RfcCase{"md4_message_digest", Algo::MD4, "message digest", "d9130a8164549fe818874806e1c7014b"},
                    RfcCase{"md4_alphabet", Algo::MD4, "abcdefghijklmnopqrstuvwxyz",
                            "d79e1c308aa5bbcdeea8ed63df412da9"},
                    RfcCase{"md4_alnum", Algo::MD4, kAlnum, "043f8582f241db351ce627e153e7f0e4"},
                    RfcCase{"md4_digits", Algo::MD4, kDigits, "e33b4ddc9c38f2199c3e7b164fcc0536"},
                    RfcCase{"md5_empty", Algo::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
                    RfcCase{"md5_a", Algo::MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
                    RfcCase{"md5_abc", Algo::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
                    RfcCase{"md5_message_digest", Algo::MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                    RfcCase{"md5_alphabet", Algo::MD5, "abcdefghijklmnopqrstuvwxyz",
                            "c3fcd3d76192e4007dfb496cca67e13b"},
                    RfcCase{"md5_alnum", Algo::MD5, kAlnum, "d174ab98d277d9f5a5611c2c9f419d9f"},
                    RfcCase{"md5_digits", Algo::MD5, kDigits, "57edf4a22be3c955ac49da2e2107b67a"}),
    [](const testing::TestParamInfo<RfcCase>& info) { return std::string(info.param.Name); });

struct LengthCase {
    Algo Algorithm;
    size_t Length;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.Length;
}

class AgainstOpenSSL : public testing::TestWithParam<LengthCase> {};

// Lengths around the padding edges (one or two final blocks) and over the read chunk.
TEST_P(AgainstOpenSSL, RandomBytesOfEachLength) {
    const LengthCase& c = GetParam();
    // Seeded by the length, so a failing case repeats with the same bytes, and MD4 and MD5 see the
    // same data for a given length.
    std::mt19937 random(unsigned(c.Length));
    std::string data(c.Length, '\0');
    for (char& ch : data)
        ch = char(random());
    EXPECT_EQ(OurHex(c.Algorithm, data), OpenSSLHex(c.Algorithm, data));
}

INSTANTIATE_TEST_SUITE_P(PaddingEdges, AgainstOpenSSL,
                         testing::ValuesIn([] {
                             std::vector<LengthCase> cases;
                             // Padding adds a marker byte and an 8-byte length. 55 + 9 = 64 just
                             // fits one block, while 56 + 9 = 65 needs two; 119 and 120 repeat
                             // this one block later (128 and 129). 16383 to 16385 straddle 16384
                             // in the same way.
                             for (Algo a : {Algo::MD4, Algo::MD5})
                                 for (size_t n : {1, 55, 56, 63, 64, 65, 119, 120, 16383, 16384, 16385, 100000})
                                     cases.push_back({a, n});
                             return cases;
                         }()),
                         [](const testing::TestParamInfo<LengthCase>& info) {
                             return std::string(info.param.Algorithm == Algo::MD4 ? "md4_" : "md5_") +
                                    std::to_string(info.param.Length);
                         });

TEST(HashStream, DigestStreamHashesFromThePositionAndMD5FromTheStart) {
    vcl::TStringStream stream("0123456789abcdef");
    stream.SetPosition(10);
    EXPECT_EQ(TkxHashMD5().DigestStreamAsHex(&stream), OpenSSLHex(Algo::MD5, "abcdef"));
    // Set to 10 once more so that MD5 has something to undo: without its own rewind it would give
    // the digest of "abcdef" or of less.
    stream.SetPosition(10);
    EXPECT_EQ(MD5(&stream), OpenSSLHex(Algo::MD5, "0123456789abcdef"));
}

TEST(HashStream, BytesAreCopiedAndTextIsReadInPlace) {
    kxHashMD::TkxBytes bytes = {'a', 'b', 'c'};
    TkxHashStream copied(bytes);
    bytes[0] = 'x';
    EXPECT_EQ(TkxHashMD5().DigestStreamAsHex(&copied), "900150983cd24fb0d6963f7d28e17f72");
    std::string text = "abc";
    TkxHashStream over(text);
    // The same address proves that no copy was made, so the text must outlive a stream made over
    // it.
    EXPECT_EQ(over.Memory(), reinterpret_cast<const uint8_t*>(text.data()));
    EXPECT_EQ(TkxHashMD5().DigestBytesAsHex({'a', 'b', 'c'}), "900150983cd24fb0d6963f7d28e17f72");
}

// A stream that cannot tell its size (as a connection's), or one that says more than it
// gives.
class OddStream : public vcl::TStream {
public:
    OddStream(int64_t size, int32_t gives) : FSize(size), FGives(gives) {}
    int32_t Read(void* Buffer, int32_t Count) override {
        // FGives is a budget that each read uses up; once it is 0, reads return 0 like a stream at
        // its end. FPos is left alone, as only Seek works with the stated size.
        int32_t n = std::min(Count, FGives);
        std::memset(Buffer, 'x', size_t(std::max(n, 0)));
        FGives -= n;
        return n;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t Offset, vcl::TSeekOrigin Origin) override {
        if (FSize < 0)
            return -1;
        FPos = Origin == vcl::soEnd ? FSize + Offset : Origin == vcl::soCurrent ? FPos + Offset : Offset;
        return FPos;
    }

private:
    int64_t FSize;
    int32_t FGives;
    int64_t FPos = 0;
};

TEST(HashStream, UnknownSizeOrShortStreamRaises) {
    OddStream noSize(-1, 100);
    EXPECT_THROW(TkxHashMD5().Digest(&noSize), vcl::EReadError);
    OddStream shortBlocks(1000, 500);
    EXPECT_THROW(TkxHashMD5().Digest(&shortBlocks), vcl::EReadError);
    // Short in the last, partial block: 70 bytes are 64 and 6, but after the 64 only 2 arrive. The
    // stream before it runs dry among the whole blocks, with 500 bytes of the 1000 it states.
    OddStream shortTail(70, 66);
    EXPECT_THROW(TkxHashMD4().Digest(&shortTail), vcl::EReadError);
}

TEST(HashHelpers, ToHexAndReadBlock) {
    EXPECT_EQ(ToHex({}), "");
    EXPECT_EQ(ToHex({0x00, 0xAB, 0x0F}), "00ab0f");
    vcl::TStringStream stream("hello world");
    kxHashMD::TkxBytes buffer;
    EXPECT_EQ(ReadBlock(&stream, buffer, 0), 0);
    EXPECT_EQ(ReadBlock(&stream, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 5), "hello");
    // A count of -1 reads what is left, here 11 - 5 = 6 bytes. The checks take the returned count
    // and not the buffer's size as the length of the data.
    EXPECT_EQ(ReadBlock(&stream, buffer, -1), 6);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 6), " world");
}

} // namespace
