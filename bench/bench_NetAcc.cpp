// The network library's hot paths beside references in the same run: MD5 and MD4 beside
// OpenSSL's EVP digests (MD4 through the legacy provider), on 1 MB and 64 MB.
#include "NetAcc/kxHashMD.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <random>
#include <string>

namespace {

constexpr size_t kSmall = size_t(1) << 20;
constexpr size_t kLarge = size_t(64) << 20;

const std::string& RandomBytes(size_t n) {
    static std::string small, large;
    std::string& s = n == kSmall ? small : large;
    if (s.size() != n) {
        std::mt19937_64 rng(n);
        s.resize(n);
        for (size_t i = 0; i + 8 <= n; i += 8) {
            uint64_t v = rng();
            std::memcpy(&s[i], &v, 8);
        }
    }
    return s;
}

template <class Hash> void OurDigest(benchmark::State& state, size_t n) {
    const std::string& data = RandomBytes(n);
    for (auto _ : state) {
        Hash hash;
        benchmark::DoNotOptimize(hash.DigestTextAsHex(data));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void OpenSSLDigest(benchmark::State& state, size_t n, const char* name) {
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)standard;
    const std::string& data = RandomBytes(n);
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    for (auto _ : state) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(data.data(), data.size(), out, &length, md, nullptr);
        // The same hexadecimal text as ours.
        benchmark::DoNotOptimize(ToHex(kxHashMD::TkxBytes(out, out + length)));
    }
    EVP_MD_free(md);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

template <class Fn> void RegisterSizes(const std::string& name, const std::string& side, Fn fn) {
    for (const auto& [label, n] : {std::pair<const char*, size_t>{"1MB", kSmall}, {"64MB", kLarge}}) {
        const std::string full = name + "_" + label + "/" + side;
        benchmark::RegisterBenchmark(full.c_str(), fn, n)->Unit(benchmark::kMillisecond);
    }
}

const bool kRegistered = [] {
    RegisterSizes("MD5", "kx", [](benchmark::State& s, size_t n) { OurDigest<TkxHashMD5>(s, n); });
    RegisterSizes("MD5", "ref", [](benchmark::State& s, size_t n) { OpenSSLDigest(s, n, "MD5"); });
    RegisterSizes("MD4", "kx", [](benchmark::State& s, size_t n) { OurDigest<TkxHashMD4>(s, n); });
    RegisterSizes("MD4", "ref", [](benchmark::State& s, size_t n) { OpenSSLDigest(s, n, "MD4"); });
    return true;
}();

} // namespace
