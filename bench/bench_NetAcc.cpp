// The network library's hot paths beside references in the same run, on 1 MB and 64 MB:
// MD5 and MD4 beside OpenSSL's EVP digests (MD4 through the legacy provider), and the
// message reader beside the runtime's decoders on the same bodies.
#include "NetAcc/kxHashMD.h"
#include "NetAcc/kxMessage.h"
#include "NetAcc/kxNetAccUnits.h"
#include "Runtime/kxCoder.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// 1,048,576 bytes here and 67,108,864 below; both divide by 8, which RandomBytes relies on to fill
// its buffer completely.
constexpr size_t kSmall = size_t(1) << 20;
constexpr size_t kLarge = size_t(64) << 20;

// Keeps one buffer for each of the two sizes, filled on first use, so both sides of a pair hash
// the same bytes and the filling isn't timed. A size other than kSmall goes to the large buffer
// and would refill it.
const std::string& RandomBytes(size_t n) {
    static std::string small, large;
    std::string& s = n == kSmall ? small : large;
    if (s.size() != n) {
        // The size is the seed, so a size yields the same bytes in every run.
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
        // A new hash object for each pass, so no state from the previous digest is carried over;
        // its construction is part of the time.
        Hash hash;
        benchmark::DoNotOptimize(hash.DigestTextAsHex(data));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void OpenSSLDigest(benchmark::State& state, size_t n, const char* name) {
    // Loading a provider explicitly stops OpenSSL from loading its default one by itself. Both are
    // therefore loaded, legacy for MD4 and default for MD5, and they stay loaded until exit.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)standard;
    const std::string& data = RandomBytes(n);
    // Fetched once outside the loop, so the search for the algorithm isn't timed with each digest.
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

// ---- The message reader on a multipart message (a quoted-printable text part and a
// Base64 attachment) beside the runtime's decoders on the same bodies, line by line, the
// attachment written to a file in both.

std::string QPBody(size_t n) {
    // A fixed seed makes the text the same in every run.
    std::mt19937 rng(7);
    static const char* words[] = {"Sehr ", "geehrte ", "Damen ", "und ", "Herren,", "f=FCr ", "Gr=FC=DFe ", "="};
    std::string body, line;
    while (body.size() < n) {
        line += words[rng() % 7];
        // A line is closed only after a whole word, so an escape such as =FC is never split. The
        // "=" before the line end is a soft break that the decoder removes, so the text decodes to
        // one long line.
        if (line.size() > 70) {
            body += line + "=\r\n";
            line.clear();
        }
    }
    // The last line has a real line end, so the boundary that follows in Mail starts on a line of
    // its own.
    return body + line + "\r\n";
}

std::string B64Body(const std::string& bytes) {
    vcl::IPtr<TkxB64Encoder> encoder(new TkxB64Encoder());
    std::string body;
    // 57 bytes become 76 characters plus a line end of 2, so 78 for 57: the 4/3 covers the
    // characters and 1/28 the line ends. As 57 divides by 3, only the last line can need padding.
    body.reserve(bytes.size() * 4 / 3 + bytes.size() / 28);
    for (size_t at = 0; at < bytes.size(); at += 57)
        body += encoder->EncodeString(std::string_view(bytes).substr(at, 57)) + "\r\n";
    return body;
}

struct MailCase {
    std::string Message, QP, B64;
};

const MailCase& Mail(size_t n) {
    static std::map<size_t, MailCase> cases;
    // The lookup creates an empty case, which is filled once. References into a map stay valid
    // when other sizes are added.
    MailCase& c = cases[n];
    if (c.Message.empty()) {
        // A quarter of n as text and half of n as attachment, which Base64 with line ends grows to
        // about 0.68 n, make a message of roughly 0.93 n.
        c.QP = QPBody(n / 4);
        c.B64 = B64Body(RandomBytes(n).substr(0, n / 2));
        c.Message = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n"
                    "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
                    c.QP +
                    "--B\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                    "Content-Disposition: attachment; filename=\"data.bin\"\r\n\r\n" +
                    c.B64 + "--B--\r\n";
    }
    return c;
}

std::string BenchFolder() {
    std::string folder = "/tmp/kx_bench_reader_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    return folder;
}

// Feeds one line at a time. The quoted-printable decoder gets the line end back, since there it is
// either content or part of a soft break; Base64 is passed without it.
template <class D> void DecodeLines(D& decoder, std::string_view all, vcl::TStream* out, bool withLineEnd) {
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find("\r\n", at);
        if (end == std::string_view::npos)
            end = all.size();
        if (withLineEnd)
            decoder.DecodeToStream(std::string(all.substr(at, end - at)) + "\r\n", out);
        else
            decoder.DecodeToStream(all.substr(at, end - at), out);
        // When no line end was found, end is the size, so this steps past it and the loop stops.
        at = end + 2;
    }
}

void ReaderKx(benchmark::State& state, size_t n) {
    const MailCase& mail = Mail(n);
    std::string folder = BenchFolder();
    for (auto _ : state) {
        vcl::TStringStream source(mail.Message);
        TkxMessage message(nullptr);
        message.KeepLeadingDots = true;
        message.LoadFromStream(&source, folder);
        benchmark::DoNotOptimize(message.Attachments.Count());
        // Removed in each pass, so the next one writes data.bin anew. The removal is timed, as it
        // is in ReaderRef.
        std::filesystem::remove(folder + "/data.bin");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mail.Message.size()));
}

void ReaderRef(benchmark::State& state, size_t n) {
    const MailCase& mail = Mail(n);
    std::string folder = BenchFolder();
    for (auto _ : state) {
        TkxQPDecoder qp;
        vcl::TMemoryStream text;
        // The bodies come already separated, so headers and boundaries cost nothing here.
        DecodeLines(qp, mail.QP, &text, true);
        TkxB64Decoder b64;
        vcl::TMemoryStream data;
        DecodeLines(b64, mail.B64, &data, false);
        data.SaveToFile(folder + "/ref.bin");
        benchmark::DoNotOptimize(text.Memory());
        std::filesystem::remove(folder + "/ref.bin");
    }
    // Counts the whole message although only the bodies are decoded, so the throughput has the
    // same base as in ReaderKx.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mail.Message.size()));
}

template <class Fn> void RegisterSizes(const std::string& name, const std::string& side, Fn fn) {
    for (const auto& [label, n] : {std::pair<const char*, size_t>{"1MB", kSmall}, {"64MB", kLarge}}) {
        // The size goes before the slash, giving "MD5_1MB/kx" and "MD5_1MB/ref", so that kx and
        // ref are compared at equal size.
        const std::string full = name + "_" + label + "/" + side;
        benchmark::RegisterBenchmark(full.c_str(), fn, n)->Unit(benchmark::kMillisecond);
    }
}

// The initializer of this constant does the registering, so it is done before main looks for
// benchmarks to run. The lambdas fix the hash or algorithm name, leaving the state and size as
// arguments.
const bool kRegistered = [] {
    RegisterSizes("MD5", "kx", [](benchmark::State& s, size_t n) { OurDigest<TkxHashMD5>(s, n); });
    RegisterSizes("MD5", "ref", [](benchmark::State& s, size_t n) { OpenSSLDigest(s, n, "MD5"); });
    RegisterSizes("MD4", "kx", [](benchmark::State& s, size_t n) { OurDigest<TkxHashMD4>(s, n); });
    RegisterSizes("MD4", "ref", [](benchmark::State& s, size_t n) { OpenSSLDigest(s, n, "MD4"); });
    // Called once here, ahead of the reader benchmarks and outside their timing.
    kxNetAccInitialization();
    RegisterSizes("Reader", "kx", &ReaderKx);
    RegisterSizes("Reader", "ref", &ReaderRef);
    return true;
}();

} // namespace
