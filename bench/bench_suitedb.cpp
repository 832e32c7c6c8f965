// The caller lookup on a suite database of 100,000 addresses and 100,000 contact persons
// (embedded Firebird, made once in the build tree by the suite database tool's library): the
// number table KLWRUFNUMMERN beside the phone search index's sixteen LIKE '%...%' conditions
// per table, the one condition they equal, and an indexed key look-up; and 1,000 address
// inserts with the number table's triggers beside the same without. Each lookup case reports
// p50 and p99 over 300 received numbers.
#include "datamodel/Adressen.h"
#include "platform/db/Driver.h"
#include "tests/fixtures/suitedb/SuiteDb.h"
#include "tests/fixtures/suitedb/SuiteDdl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const AreaCode = "30";
const char* const CountryCode = "49";

suitedb::Location At(const std::string& file) {
    suitedb::Location l;
    l.Kind = suitedb::Target::FirebirdEmbedded;
    l.Database = std::string(KX_BENCH_DIR) + "/" + file;
    return l;
}

// The suite database of the lookups, made on first use.
const suitedb::Location& LookupDatabase() {
    static const suitedb::Location location = [] {
        setenv("FIREBIRD_LOCK", (std::string(KX_BENCH_DIR) + "/firebird").c_str(), 0);
        suitedb::Location l = At("suite100k.fdb");
        if (!std::filesystem::exists(l.Database)) {
            suitedb::CreateOptions options;
            options.What = suitedb::Content::Generated;
            options.Addresses = {100000, 100000, 1, true};
            suitedb::Create(l, options, {});
        }
        return l;
    }();
    return location;
}

db::Connection& Connection() {
    static std::unique_ptr<db::Connection> c = suitedb::OpenAdmin(LookupDatabase());
    return *c;
}

// 300 numbers as the exchange delivers them (national form with the leading 0), taken from
// the addresses' and contact persons' first numbers.
const std::vector<std::string>& ReceivedNumbers() {
    static const std::vector<std::string> numbers = [] {
        std::vector<std::string> out;
        for (const char* sql : {"SELECT TELEFON1 FROM ADRESSEN WHERE TELEFON1 IS NOT NULL AND MOD(LFDNR, 331) = 0",
                                "SELECT TELEFON1 FROM ANSPRECH WHERE TELEFON1 IS NOT NULL AND MOD(LFDNR, 331) = 0"}) {
            auto s = Connection().Prepare(sql);
            s->Execute();
            std::vector<db::Value> row;
            const size_t limit = out.size() + 150;
            while (out.size() < limit && s->Fetch(row)) {
                std::string n = TelefonNumbersonly(row[0].AsText());
                if (n.rfind("0049", 0) == 0)
                    n = "0" + n.substr(4);
                out.push_back(n);
            }
            s->CloseCursor();
        }
        return out;
    }();
    return numbers;
}

std::string Like(const std::string& table, const std::string& prefix, const std::string& v, const std::string& suffix) {
    return "(" + table + ".TELEFONMATCHCODE like '%" + prefix + v + suffix + "%')";
}

// The specified where clause of one table at tolerance 0: whole entries, then entries that
// end with the number, each with and without area and country code and leading zeros.
std::string SpecifiedWhere(const std::string& x, const std::string& table) {
    std::vector<std::string> parts;
    for (const char* prefix : {";", ""}) {
        std::string n = x;
        auto simple = [&] {
            parts.push_back(Like(table, prefix, n, ";"));
            parts.push_back(Like(table, prefix, AreaCode + n, ";"));
            parts.push_back(Like(table, prefix, CountryCode + n, ";"));
            parts.push_back(Like(table, prefix, std::string(CountryCode) + AreaCode + n, ";"));
        };
        simple();
        for (int i = 0; i < 2 && !n.empty() && n[0] == '0'; ++i) {
            n.erase(0, 1);
            simple();
        }
    }
    std::string where;
    for (const std::string& p : parts)
        where += (where.empty() ? "" : " or ") + p;
    return "(" + where + ")";
}

std::string Stripped(std::string x) {
    for (int i = 0; i < 2 && !x.empty() && x[0] == '0'; ++i)
        x.erase(0, 1);
    return x;
}

// Runs `lookup` for every received number, timing each; reports p50 and p99.
void Percentiles(benchmark::State& state, const std::function<void(const std::string&)>& lookup) {
    const auto& numbers = ReceivedNumbers();
    std::vector<double> ms;
    for (auto _ : state) {
        for (const std::string& n : numbers) {
            const auto start = Clock::now();
            lookup(n);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["numbers"] = double(numbers.size());
}

int64_t Drain(db::Statement& s) {
    std::vector<db::Value> row;
    int64_t rows = 0;
    while (s.Fetch(row))
        ++rows;
    return rows;
}

void CallerLookupRef(benchmark::State& state) {
    Percentiles(state, [](const std::string& x) {
        auto a = Connection().Prepare("select LFDNR,TELEFONMATCHCODE from ADRESSEN where " +
                                      SpecifiedWhere(x, "ADRESSEN") + " and GELOESCHTAM is NULL");
        a->Execute();
        benchmark::DoNotOptimize(Drain(*a));
        auto p = Connection().Prepare("select ANSPRECH.LFDNR,ANSPRECH.TELEFONMATCHCODE from ANSPRECH inner join "
                                      "ADRESSEN on ANSPRECH.ADRESSENLFDNR=ADRESSEN.LFDNR where " +
                                      SpecifiedWhere(x, "ANSPRECH") + " and ADRESSEN.GELOESCHTAM is NULL");
        p->Execute();
        benchmark::DoNotOptimize(Drain(*p));
    });
}

// The same rows through the number table: entries ending with the number stripped of up to
// two leading zeros are those whose reversed digits begin with it reversed.
void CallerLookupKx(benchmark::State& state) {
    auto a = Connection().Prepare(
        "select K.LFDNR, K.TELEFONMATCHCODE from KLWRUFNUMMERN N join ADRESSEN K on K.LFDNR = N.EIGNERLFDNR "
        "where N.EIGNERTABELLE = 'ADRESSEN' and N.NUMMERRUECKWAERTS starting with :R and K.GELOESCHTAM is NULL");
    auto p = Connection().Prepare(
        "select P.LFDNR, P.TELEFONMATCHCODE from KLWRUFNUMMERN N join ANSPRECH P on P.LFDNR = N.EIGNERLFDNR "
        "join ADRESSEN K on P.ADRESSENLFDNR = K.LFDNR where N.EIGNERTABELLE = 'ANSPRECH' and "
        "N.NUMMERRUECKWAERTS starting with :R and K.GELOESCHTAM is NULL");
    Percentiles(state, [&](const std::string& x) {
        const std::string r = Stripped(x);
        const std::string reversed(r.rbegin(), r.rend());
        for (auto* s : {a.get(), p.get()}) {
            s->Bind(0, reversed);
            s->Execute();
            benchmark::DoNotOptimize(Drain(*s));
        }
    });
}

// The one scan condition the sixteen equal.
void CallerLookupOneCondition(benchmark::State& state) {
    Percentiles(state, [](const std::string& x) {
        const std::string cond = "TELEFONMATCHCODE like '%" + Stripped(x) + ";%'";
        auto a = Connection().Prepare("select LFDNR,TELEFONMATCHCODE from ADRESSEN where " + cond +
                                      " and GELOESCHTAM is NULL");
        a->Execute();
        benchmark::DoNotOptimize(Drain(*a));
        auto p = Connection().Prepare("select ANSPRECH.LFDNR,ANSPRECH.TELEFONMATCHCODE from ANSPRECH inner join "
                                      "ADRESSEN on ANSPRECH.ADRESSENLFDNR=ADRESSEN.LFDNR where ANSPRECH." +
                                      cond + " and ADRESSEN.GELOESCHTAM is NULL");
        p->Execute();
        benchmark::DoNotOptimize(Drain(*p));
    });
}

void KeyLookup(benchmark::State& state) {
    auto s = Connection().Prepare("select LFDNR, TELEFONMATCHCODE from ADRESSEN where LFDNR = :L");
    int64_t key = 1000;
    Percentiles(state, [&](const std::string&) {
        s->Bind(0, key);
        key = key % 150000 + 331;
        s->Execute();
        benchmark::DoNotOptimize(Drain(*s));
    });
}

// 1,000 addresses written in one transaction (rolled back after the timing), with the number
// table's triggers active or not.
void Inserts(benchmark::State& state, bool triggers) {
    static const suitedb::Location location = [] {
        setenv("FIREBIRD_LOCK", (std::string(KX_BENCH_DIR) + "/firebird").c_str(), 0);
        suitedb::Location l = At("suite_inserts.fdb");
        if (!std::filesystem::exists(l.Database))
            suitedb::Create(l, {suitedb::Content::Empty, {}}, {});
        return l;
    }();
    auto c = suitedb::OpenAdmin(location);
    for (const char* owner : {"ADRESSEN", "ANSPRECH"})
        c->ExecuteDirect(std::string("ALTER TRIGGER TRG_KLWRUFNUMMERN_") + owner + (triggers ? " ACTIVE" : " INACTIVE"));
    auto insert = c->Prepare("INSERT INTO ADRESSEN (LFDNR, NR, ART, NAME, TELEFON1, TELEFON2, FAX, TELEFONMATCHCODE) "
                             "VALUES (:L, :NR, 'K', :N, :T1, :T2, :F, :M)");
    for (auto _ : state) {
        c->Begin();
        for (int i = 1; i <= 1000; ++i) {
            const std::string t1 = "030 " + std::to_string(1000000 + i), t2 = "0171 " + std::to_string(5000000 + i),
                              fax = "030 " + std::to_string(2000000 + i);
            insert->Bind(0, int64_t(i));
            insert->Bind(1, std::to_string(i));
            insert->Bind(2, "Meier");
            insert->Bind(3, t1);
            insert->Bind(4, t2);
            insert->Bind(5, fax);
            insert->Bind(6, GetTelefonMatchcode(t1, t2, "", fax));
            insert->Execute();
        }
        state.PauseTiming();
        c->Rollback();
        state.ResumeTiming();
    }
    for (const char* owner : {"ADRESSEN", "ANSPRECH"})
        c->ExecuteDirect(std::string("ALTER TRIGGER TRG_KLWRUFNUMMERN_") + owner + " ACTIVE");
}

BENCHMARK(CallerLookupRef)->Name("CallerLookup/ref")->Unit(benchmark::kMillisecond);
BENCHMARK(CallerLookupKx)->Name("CallerLookup/kx")->Unit(benchmark::kMillisecond);
BENCHMARK(CallerLookupOneCondition)->Name("CallerLookupOneCondition")->Unit(benchmark::kMillisecond);
BENCHMARK(KeyLookup)->Name("KeyLookup")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Inserts, kx, true)->Name("AddressInserts1000/kx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Inserts, ref, false)->Name("AddressInserts1000/ref")->Unit(benchmark::kMillisecond);

} // namespace
