// HashOf and the look-ups of TkxStringHash against std::hash and std::unordered_map.
#include "Runtime/kxClasses.h"
#include "Runtime/kxStr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Keys as settings and record look-ups use them: a word and a number, Length bytes long.
std::vector<std::string> makeKeys(size_t count, size_t length, uint32_t seed) {
    static const char* const stems[] = {"Kunde", "Adresse", "Telefon", "Nummer", "Datum", "Name", "Ort", "Key"};
    // The fixed seed yields the same keys on each call, so the kx and ref variants work on equal
    // input.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> stem(0, std::size(stems) - 1);
    std::uniform_int_distribution<int> digit('0', '9');
    std::vector<std::string> keys;
    keys.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string key = stems[stem(rng)] + std::to_string(i);
        // length is a minimum, not an exact size. For 8 bytes, "Kunde7" gets two random digits,
        // while "Telefon123" already has 10 and stays as it is.
        while (key.size() < length)
            key += static_cast<char>(digit(rng));
        keys.push_back(key);
    }
    return keys;
}

// The keys to look up, in a shuffled order; misses are keys of another seed and prefix.
std::vector<std::string> makeQueries(const std::vector<std::string>& keys, bool hits) {
    std::vector<std::string> queries = keys;
    // No stem starts with an x, so a prefixed query cannot equal a stored key. Misses are
    // therefore one byte longer than the keys they come from.
    if (!hits)
        for (auto& q : queries)
            q.insert(0, "x");
    // The shuffle keeps the look-ups from following the order of insertion, and its fixed seed
    // repeats the same order for both variants.
    std::shuffle(queries.begin(), queries.end(), std::mt19937(99));
    return queries;
}

// The keys are built before the timed loop. Summing the hashes and handing over the sum keeps the
// compiler from dropping the calls; a wrap of the 32-bit sum does no harm.
void hashKx(benchmark::State& state, size_t length) {
    const auto keys = makeKeys(1000, length, 1);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const auto& k : keys)
            sum += HashOf(k);
        benchmark::DoNotOptimize(sum);
    }
    // One iteration hashes all 1,000 keys, so the reported rate counts single hashes, not passes.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

// The hash takes a string_view, so passing each std::string makes no copy of its text.
void hashRef(benchmark::State& state, size_t length) {
    const auto keys = makeKeys(1000, length, 1);
    const std::hash<std::string_view> hash;
    for (auto _ : state) {
        size_t sum = 0;
        for (const auto& k : keys)
            sum += hash(k);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

// The table is filled before the loop and only read inside it, so the time covers look-ups alone.
// Each key's value is its index, and buckets sets the table's size at construction.
void lookupKx(benchmark::State& state, size_t count, int32_t buckets, bool hits) {
    const auto keys = makeKeys(count, 12, 2);
    const auto queries = makeQueries(keys, hits);
    TkxStringHash hash(buckets);
    for (size_t i = 0; i < keys.size(); ++i)
        hash.Add(keys[i], static_cast<int32_t>(i));
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& q : queries)
            sum += hash.ValueOf(q);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(queries.size()));
}

// The same count, length and seed as in lookupKx give the same keys and queries here. Change them
// in both functions together, or the two results no longer compare.
void lookupRef(benchmark::State& state, size_t count, bool hits) {
    const auto keys = makeKeys(count, 12, 2);
    const auto queries = makeQueries(keys, hits);
    std::unordered_map<std::string, int> map;
    for (size_t i = 0; i < keys.size(); ++i)
        map.emplace(keys[i], static_cast<int>(i));
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& q : queries) {
            auto it = map.find(q);
            // A miss adds -1, so both outcomes feed the sum: 1,000 misses give -1000.
            sum += it == map.end() ? -1 : it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(queries.size()));
}

// The lambda runs while the program's static objects are initialised, so the cases are registered
// before main runs them. The bool only gives the call a place to happen.
const bool kRegistered = [] {
    for (size_t length : {8, 16, 32}) {
        const std::string name = "HashOf/" + std::to_string(length) + "B";
        benchmark::RegisterBenchmark((name + "/kx").c_str(), hashKx, length);
        benchmark::RegisterBenchmark((name + "/ref").c_str(), hashRef, length);
    }
    // buckets goes to lookupKx alone; the standard map chooses its own bucket count as it grows.
    struct Case {
        const char* name;
        size_t count;
        int32_t buckets;
        bool hits;
    } cases[] = {
        // A bucket per key, as the standard map keeps it.
        {"StringHash/hit/1000", 1000, 1000, true},
        {"StringHash/miss/1000", 1000, 1000, false},
        {"StringHash/hit/100000", 100000, 100000, true},
    };
    // Each case is registered as a pair whose names differ only in the ending, such as
    // "StringHash/hit/1000/kx" and "StringHash/hit/1000/ref".
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark((std::string(c.name) + "/kx").c_str(), lookupKx, c.count, c.buckets, c.hits);
        benchmark::RegisterBenchmark((std::string(c.name) + "/ref").c_str(), lookupRef, c.count, c.hits);
    }
    return true;
}();

} // namespace
