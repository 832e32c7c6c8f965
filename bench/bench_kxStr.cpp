// The search engine and the tokeniser of kxStr against the standard library.
#include "Runtime/kxStr.h"

#include "platform/win/CodePage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// patternOf and registerSearches assume these sizes are far larger than the pattern.
// textEndingWith subtracts the pattern's length from the size, and an unsigned difference would
// wrap if the pattern were longer.
constexpr size_t kShort = 100;
constexpr size_t kLong = 1 << 20;

// Text of ordinary words; the pattern stands once, at the very end, so that every search
// runs over the whole text.
std::string textEndingWith(size_t size, std::string_view pattern) {
    // The words are all lower case, so the check at the end of this function also holds for the
    // searches that ignore case.
    static const char* const words[] = {
        "der",   "die",  "und",   "in",   "den",   "von",     "zu",      "das",   "mit",    "sich",   "des",   "auf",
        "für",   "ist",  "nicht", "ein",  "eine",  "als",     "auch",    "es",    "an",     "werden", "aus",   "er",
        "hat",   "dass", "sie",   "nach", "wird",  "bei",     "einer",   "um",    "am",     "sind",   "noch",  "wie",
        "einem", "über", "einen", "so",   "kunde", "adresse", "telefon", "anruf", "nummer", "straße", "liste", "datum"};
    std::mt19937 rng(17);
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    std::string text;
    text.reserve(size);
    while (text.size() + pattern.size() < size) {
        // The literals are UTF-8, while the searches work on single ANSI bytes. Converting each
        // word makes an umlaut one byte and one character.
        text += win::Utf8ToAnsi(words[pick(rng)]);
        text += ' ';
    }
    // The last word may overshoot, so the text is cut or filled to leave exact room for the
    // pattern. With 100 bytes and "tente" it becomes 95 long, and the pattern brings it to 100.
    text.resize(size - pattern.size(), ' ');
    text += pattern;
    // find returns the first place, so any earlier match, such as one formed where the cut word
    // meets the pattern, stops the run instead of shortening the searches unnoticed.
    if (text.find(pattern) != size - pattern.size())
        throw std::logic_error("the pattern must stand only at the end");
    return text;
}

// "tente": ordinary letters, its first letter the commonest one of the text.
std::string_view patternOf(size_t length) {
    // Only lengths 1 and 5 are meant: any length other than 1 yields the five letters. The sign #
    // occurs in none of the words.
    return length == 1 ? std::string_view("#") : "tente";
}

// The pattern is upper-cased once before the loop, so a search without regard to case times only
// Pos itself.
void searchKx(benchmark::State& state, size_t size, size_t length, bool caseSensitive) {
    const std::string pattern(patternOf(length));
    const std::string text = textEndingWith(size, pattern);
    const std::string upperPattern = UpperCase(pattern);
    const std::string& wanted = caseSensitive ? pattern : upperPattern;
    for (auto _ : state)
        benchmark::DoNotOptimize(Pos(wanted, text, caseSensitive));
    // The single match stands at the end, so the whole text counts as processed.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void searchRef(benchmark::State& state, size_t size, size_t length, bool caseSensitive) {
    const std::string pattern(patternOf(length));
    const std::string text = textEndingWith(size, pattern);
    const std::string_view view(text);
    if (caseSensitive) {
        for (auto _ : state)
            benchmark::DoNotOptimize(view.find(pattern));
    } else {
        const std::string upperPattern = UpperCase(pattern);
        // The table maps each of the 256 byte values to its upper-case form, so the comparison
        // folds umlauts of code page 1252 as well as plain letters.
        const auto& up = win::UpperCaseTable1252();
        auto same = [&up](char a, char b) {
            // The casts are needed because char may be signed: the byte 0xFC would otherwise index
            // the table at -4.
            return up[static_cast<unsigned char>(a)] == up[static_cast<unsigned char>(b)];
        };
        for (auto _ : state)
            benchmark::DoNotOptimize(
                std::search(view.begin(), view.end(), upperPattern.begin(), upperPattern.end(), same));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void registerSearches() {
    struct Case {
        const char* name;
        size_t size, length;
        bool caseSensitive;
    } cases[] = {
        {"Pos/cs/1byte/100B", kShort, 1, true},  {"Pos/cs/5byte/100B", kShort, 5, true},
        {"Pos/cs/1byte/1MB", kLong, 1, true},    {"Pos/cs/5byte/1MB", kLong, 5, true},
        {"Pos/ci/1byte/100B", kShort, 1, false}, {"Pos/ci/5byte/100B", kShort, 5, false},
        {"Pos/ci/1byte/1MB", kLong, 1, false},   {"Pos/ci/5byte/1MB", kLong, 5, false},
    };
    // Both variants get the same size, length and case flag, so each pair, such as
    // "Pos/cs/1byte/100B/kx" and its ref, searches the same text.
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark((std::string(c.name) + "/kx").c_str(), searchKx, c.size, c.length,
                                     c.caseSensitive);
        benchmark::RegisterBenchmark((std::string(c.name) + "/ref").c_str(), searchRef, c.size, c.length,
                                     c.caseSensitive);
    }
}

// A 1 MB comma text of short fields.
std::string commaText() {
    std::mt19937 rng(5);
    // A length of 0 is possible, so the text also holds empty fields, two commas in a row.
    std::uniform_int_distribution<int> length(0, 12), letter('a', 'z');
    std::string text;
    // A field with its comma has at most 13 bytes, so the text ends no more than 12 bytes past
    // kLong and never outgrows the reserve.
    text.reserve(kLong + 16);
    while (text.size() < kLong) {
        for (int i = length(rng); i > 0; --i)
            text += static_cast<char>(letter(rng));
        text += ',';
    }
    return text;
}

void tokensKx(benchmark::State& state) {
    const std::string text = commaText();
    for (auto _ : state) {
        size_t total = 0;
        // Positions count from 1. The loop relies on StrGetToken to move from on to the next token
        // and to set it to -1 when there are no more.
        int32_t from = 1;
        while (from != -1) {
            std::string token = StrGetToken(text, ",", from);
            // Handing over the data pointer keeps the compiler from leaving out the string, as in
            // tokensRef.
            benchmark::DoNotOptimize(token.data());
            total += token.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void tokensRef(benchmark::State& state) {
    const std::string text = commaText();
    const std::string_view view(text);
    for (auto _ : state) {
        size_t total = 0;
        // For "ab,,c," the tokens are "ab", an empty one and "c". After the last comma start is 6,
        // the length of the text, so the loop ends without a further empty token.
        for (size_t start = 0; start < view.size();) {
            size_t end = view.find(',', start);
            if (end == std::string_view::npos)
                end = view.size();
            // the token must be made, not only measured
            std::string token(view.substr(start, end - start));
            benchmark::DoNotOptimize(token.data());
            total += token.size();
            start = end + 1;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Registration from a static object is how Google Benchmark collects benchmarks; it
// touches nothing but the benchmark registry.
const bool kRegistered = [] {
    registerSearches();
    benchmark::RegisterBenchmark("StrGetToken/comma/1MB/kx", tokensKx);
    benchmark::RegisterBenchmark("StrGetToken/comma/1MB/ref", tokensRef);
    return true;
}();

} // namespace
