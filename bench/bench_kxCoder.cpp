// The content-transfer coders on 1 MB and 64 MB: Base64 beside OpenSSL's EVP_EncodeBlock
// and EVP_DecodeBlock, quoted-printable, UUencode and XXencode by themselves (equal
// throughput at both sizes shows linear time).
#include "Runtime/kxCoder.h"

#include "platform/vcl/Classes.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <string_view>

namespace {

// These two sizes also act as keys: bytesOf, textOf and encodedOf compare with kSmall to choose
// their buffer and take any other size for the large one. A third size would need a slot in all
// three.
constexpr size_t kSmall = size_t(1) << 20;
constexpr size_t kLarge = size_t(64) << 20;

// The line-oriented encoder with the XXencode alphabet (the coders have no XXencode
// encoder of their own).
class XXEncoder : public Tkx00EEncoder {
public:
    // The constructor takes no arguments so that encodedOf and lineEncodeKx can create this
    // encoder like the others.
    XXEncoder() : Tkx00EEncoder(kxXXEAlphabet, '+') {}
};

// Seeding with n repeats the same data for the same size. The loop fills whole groups of 8 bytes,
// so with a size that is no multiple of 8 the last bytes would stay zero; both sizes used here are
// multiples.
std::string randomBytes(size_t n) {
    std::mt19937_64 rng(n);
    std::string s(n, '\0');
    for (size_t i = 0; i + 8 <= n; i += 8) {
        const uint64_t v = rng();
        // The low byte goes first: a value ending in 0x0102 stores 0x02 and then 0x01. The data is
        // thus the same whatever the machine's byte order.
        for (int k = 0; k < 8; ++k)
            s[i + size_t(k)] = static_cast<char>(v >> (8 * k));
    }
    return s;
}

// German mail text: mostly printable, with umlauts, blanks and line breaks.
std::string mailText(size_t n) {
    // The words mix plain text with what quoted-printable has to escape: bytes above 0x7F and the
    // equals sign. One literal is split after \xDF because the e behind it is a hex digit and
    // would be read as part of the escape.
    static const std::string_view words[] = {"Sehr ",
                                             "geehrte ",
                                             "Damen ",
                                             "und ",
                                             "Herren,\r\n",
                                             "f\xFCr ",
                                             "Ihre ",
                                             "Anfrage ",
                                             "danken ",
                                             "wir. ",
                                             "Gr\xFC\xDF"
                                             "e\r\n",
                                             "= 100 \x80\r\n"};
    std::mt19937 rng{static_cast<uint32_t>(n)};
    std::string s;
    // The longest word has 9 bytes, so the text passes n by at most 8 and the 16 spare bytes avoid
    // a reallocation.
    s.reserve(n + 16);
    while (s.size() < n)
        s += words[rng() % std::size(words)];
    // The cut may fall inside a word or a line break, but the size must be exactly n, because
    // encodedOf tells small data from large by it.
    s.resize(n);
    return s;
}

// The first call builds both buffers, even if only the small one is wanted. The references stay
// valid until the program ends, and callers fetch them before their timed loop.
const std::string& bytesOf(size_t n) {
    static const std::string small = randomBytes(kSmall);
    static const std::string large = randomBytes(kLarge);
    return n == kSmall ? small : large;
}

const std::string& textOf(size_t n) {
    static const std::string small = mailText(kSmall);
    static const std::string large = mailText(kLarge);
    return n == kSmall ? small : large;
}

// Each Encoder type has its own two slots, chosen by size and not by content. An encoder must
// therefore always be given the same source for a size: the quoted-printable one gets textOf, the
// others bytesOf.
template <class Encoder> const std::string& encodedOf(const std::string& data) {
    static std::string small, large;
    std::string& slot = data.size() == kSmall ? small : large;
    // An empty slot means not yet encoded. The decode benchmarks come here before their loop, so
    // the encoding is not timed.
    if (slot.empty()) {
        Encoder encoder;
        slot = encoder.EncodeString(data);
    }
    return slot;
}

// n is the size of the raw data for decoders too, not that of the longer encoded text, so encode
// and decode rates share one base.
void setBytes(benchmark::State& state, size_t n) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// ---- Base64 ----

void b64EncodeKx(benchmark::State& state, size_t n) {
    const std::string& data = bytesOf(n);
    TkxB64Encoder encoder;
    for (auto _ : state)
        benchmark::DoNotOptimize(encoder.EncodeString(data));
    setBytes(state, n);
}

void b64EncodeRef(benchmark::State& state, size_t n) {
    const std::string& data = bytesOf(n);
    for (auto _ : state) {
        // Every 3 bytes, or a started group of them, become 4 characters, and EVP_EncodeBlock adds
        // a zero byte. For 1,048,576 bytes that is 349,526 groups, or 1,398,104 characters and 1
        // more.
        std::string out((n + 2) / 3 * 4 + 1, '\0');
        const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(data.data()), int(n));
        // The returned length leaves out the zero byte, so the resize drops it.
        out.resize(size_t(len));
        benchmark::DoNotOptimize(out);
    }
    setBytes(state, n);
}

void b64DecodeKx(benchmark::State& state, size_t n) {
    const std::string& text = encodedOf<TkxB64Encoder>(bytesOf(n));
    TkxB64Decoder decoder;
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.DecodeString(text));
    setBytes(state, n);
}

void b64DecodeRef(benchmark::State& state, size_t n) {
    const std::string& text = encodedOf<TkxB64Encoder>(bytesOf(n));
    for (auto _ : state) {
        // Four characters give three bytes, so 1,398,104 characters make room for 1,048,578. With
        // two padding signs at the end, the loop below takes off 2 and leaves the 1,048,576 bytes
        // of the source.
        std::string out(text.size() / 4 * 3, '\0');
        int len = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        // EVP_DecodeBlock counts the padding as bytes.
        for (size_t k = text.size(); k > 0 && text[k - 1] == '='; --k)
            --len;
        out.resize(size_t(len));
        benchmark::DoNotOptimize(out);
    }
    setBytes(state, n);
}

// ---- Quoted-printable ----

void qpEncodeKx(benchmark::State& state, size_t n) {
    const std::string& data = textOf(n);
    TkxQPEncoder encoder;
    for (auto _ : state)
        benchmark::DoNotOptimize(encoder.EncodeString(data));
    setBytes(state, n);
}

void qpDecodeKx(benchmark::State& state, size_t n) {
    const std::string& text = encodedOf<TkxQPEncoder>(textOf(n));
    TkxQPDecoder decoder;
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.DecodeString(text));
    setBytes(state, n);
}

// ---- UUencode and XXencode: encoded whole, decoded line by line as a message part ----

template <class Encoder> void lineEncodeKx(benchmark::State& state, size_t n) {
    const std::string& data = bytesOf(n);
    Encoder encoder;
    for (auto _ : state)
        benchmark::DoNotOptimize(encoder.EncodeString(data));
    setBytes(state, n);
}

// Encoder and Decoder must belong to the same format, as the Encoder's output is the Decoder's
// input.
template <class Encoder, class Decoder> void lineDecodeKx(benchmark::State& state, size_t n) {
    const std::string& text = encodedOf<Encoder>(bytesOf(n));
    Decoder decoder;
    for (auto _ : state) {
        // A new stream for each pass starts empty, so the growth of its memory is part of the
        // time.
        vcl::TMemoryStream out;
        // Cutting lines from a view copies no text, which keeps the splitting cheap beside the
        // decoding.
        const std::string_view all = text;
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find("\r\n", at);
            if (end == std::string_view::npos)
                end = all.size();
            decoder.DecodeToStream(all.substr(at, end - at), &out);
            // The step of 2 skips the line break. After a last line without one, at becomes the
            // size plus 2, which also ends the loop.
            at = end + 2;
        }
        benchmark::DoNotOptimize(out.Memory());
    }
    setBytes(state, n);
}

// The size label goes in before the first slash: "B64Encode/kx" becomes "B64Encode/1MB/kx". A name
// without a slash would make substr throw std::out_of_range during static initialisation.
void registerCase(const std::string& name, void (*fn)(benchmark::State&, size_t)) {
    for (const auto& [label, n] : {std::pair<const char*, size_t>{"1MB", kSmall}, {"64MB", kLarge}}) {
        const std::string full = name.substr(0, name.find('/')) + "/" + label + name.substr(name.find('/'));
        benchmark::RegisterBenchmark(full.c_str(), fn, n)->Unit(benchmark::kMillisecond);
    }
}

// Template benchmarks must be named here with their full arguments, since only this use creates
// them.
const bool kRegistered = [] {
    registerCase("B64Encode/kx", &b64EncodeKx);
    registerCase("B64Encode/ref", &b64EncodeRef);
    registerCase("B64Decode/kx", &b64DecodeKx);
    registerCase("B64Decode/ref", &b64DecodeRef);
    registerCase("QPEncode/kx", &qpEncodeKx);
    registerCase("QPDecode/kx", &qpDecodeKx);
    registerCase("UUEncode/kx", &lineEncodeKx<TkxUUEEncoder>);
    registerCase("UUDecode/kx", &lineDecodeKx<TkxUUEEncoder, TkxUUEDecoder>);
    registerCase("XXEncode/kx", &lineEncodeKx<XXEncoder>);
    registerCase("XXDecode/kx", &lineDecodeKx<XXEncoder, TkxXXEDecoder>);
    return true;
}();

} // namespace
