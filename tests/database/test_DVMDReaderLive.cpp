// The live-schema readers on each database's fixture schema (tests/fixtures/db/schema),
// compared item by item, through both provider families; a connection broken under a reader.
#include "database/DVMDReader.h"

#include "Runtime/kxMsgHook.h"
#include "Runtime/kxStr.h"
#include "tests/database/DbProviders.h"
#include "tests/database/TestLog.h"

#include <gtest/gtest.h>

#include <sstream>
#include <typeinfo>
#include <string>
#include <vector>

using dbtest::Family;
using dbtest::Server;

namespace {

// The name of the server's schema script. The default covers the Firebird servers, so a new kind
// of server needs its own case here and in ExpectedOf.
const char* ScriptOf(Server server) {
    switch (server) {
    case Server::PostgreSQL:
        return "postgresql";
    case Server::MariaDB:
        return "mariadb";
    default:
        return "firebird";
    }
}

std::string Triggers(TDVTriggerTypes types) {
    // Indexed by the enum's value, so the texts must keep the enum's order; the empty first entry
    // fills place 0, which the loop does not visit. A set of before insert and before update gives
    // "BI+BU".
    static const char* names[] = {"", "BD", "AD", "BI", "AI", "BU", "AU"};
    std::string text;
    for (int t = ttBeforeDelete; t <= ttAfterUpdate; ++t)
        if (types.Contains(TDVTriggerType(t)))
            ConCatSepStr(text, names[t], "+");
    return text;
}

// One line per item of the fixture's tables (in their order), then the procedures,
// generators and UDFs.
std::string Dump(TDVMDIstData& data, const std::vector<std::string>& tables) {
    std::ostringstream out;
    for (const std::string& name : tables) {
        TDVMDIstTableItem* table = data.Tables()->Find(name);
        // A table that was not found becomes a line of the dump instead of an error, because some
        // fixtures lack some of the names: "missing AUFTRAG" is the expected text for MariaDB.
        if (!table) {
            out << "missing " << name << "\n";
            continue;
        }
        out << "T " << table->Name << "\n";
        for (int32_t i = 0; i < table->Fields()->Count(); ++i) {
            // The field type is printed as its enum number, so renumbering TDVFieldTypes changes
            // the expected texts. Items come in the order of the reader's list, which makes that
            // order part of the comparison.
            const TDVMDIstFieldItem* f = table->Fields()->Items(i);
            out << " F " << f->Name << " " << int(f->FieldType) << (f->NotNull ? " nn" : "") << " p" << f->Precision
                << " s" << f->Scale << " z" << f->Size << " " << f->CharacterSet << "/" << f->Collation << "\n";
        }
        for (int32_t i = 0; i < table->Indices()->Count(); ++i) {
            const TDVMDIstIndexItem* x = table->Indices()->Items(i);
            out << " I " << x->Name << " (" << x->Fields << ")" << (x->Descending ? " desc" : "")
                << (x->Computed ? " computed" : "") << "\n";
        }
        for (int32_t i = 0; i < table->Keys()->Count(); ++i) {
            const TDVMDIstKeyItem* k = table->Keys()->Items(i);
            out << " K " << k->Name << " " << int(k->KeyType) << " (" << k->Fields << ")";
            // Just a foreign key has a target and rules. "-> KUNDE (NAME) u1 d2" gives the
            // referenced table and field, then the update and the delete rule as enum numbers.
            if (k->KeyType == ktForeignKey)
                out << " -> " << k->RefTable << " (" << k->RefFields << ") u" << int(k->UpdateRule) << " d"
                    << int(k->DeleteRule);
            out << "\n";
        }
        for (int32_t i = 0; i < table->Triggers()->Count(); ++i) {
            const TDVMDIstTriggerItem* t = table->Triggers()->Items(i);
            // The source is printed with its line breaks, and the brackets show where it starts
            // and ends, so that stray blanks or breaks at its edges are noticed.
            out << " R " << t->Name << " " << Triggers(t->TriggerTypes) << " @" << t->Position
                << (t->Active ? "" : " inactive") << " [" << t->Source << "]\n";
        }
    }
    // From here on the whole lists are printed, not just requested names. An unexpected procedure,
    // generator or UDF therefore breaks the comparison, while an additional table would go
    // unnoticed.
    for (int32_t i = 0; i < data.Procedures()->Count(); ++i) {
        const TDVMDIstProcedureItem* p = data.Procedures()->Items(i);
        out << "P " << p->Name << " in(" << p->InParams << ") out(" << p->OutParams << ") [" << p->Source << "]\n";
    }
    for (int32_t i = 0; i < data.Generators()->Count(); ++i)
        out << "G " << data.Generators()->Items(i)->Name << "\n";
    for (int32_t i = 0; i < data.UDFs()->Count(); ++i)
        out << "U " << data.UDFs()->Items(i)->Name << "\n";
    return out.str();
}

// Firebird: BOOLEAN is no type of the catalogue's list; the columns' collations come from
// RDB$RELATION_FIELDS, which names none for a default collation; the parameters' defaults are
// not in RDB$FIELDS. PostgreSQL: money is no type of the list. MariaDB: double and enum are
// none either, the sequence shows as a table, keys are not read.
constexpr const char* ExpectedFirebird = R"(T KUNDE
 F AKTIV 0 p0 s0 z0 /
 F BETRAG 9 p15 s2 z0 /
 F BILD 1 p0 s0 z0 /
 F D 5 p0 s0 z0 /
 F DATUM 3 p0 s0 z0 /
 F F 6 p0 s0 z0 /
 F GROSS 15 p0 s0 z0 /
 F KURZ 2 p0 s0 z10 WIN1252/
 F LFDNR 7 nn p0 s0 z0 /
 F MEMO 8 p0 s0 z0 WIN1252/
 F MENGE 4 p15 s6 z0 /
 F NAME 13 nn p0 s0 z40 WIN1252/
 F NR 10 p0 s0 z0 /
 F STAMP 12 p0 s0 z0 /
 F ZEIT 11 p0 s0 z0 /
 I KUNDE_PK (LFDNR)
 I KUNDE_UK (NAME)
 K KUNDE_PK 1 (LFDNR)
 K KUNDE_UK 3 (NAME)
 R KUNDE_BI BI @3 [as
begin
  new.NR = 1;
end]
 R KUNDE_BIU BI+BU @0 [as
begin
  new.KURZ = upper(new.KURZ);
end]
T AUFTRAG
 F KUNDENAME 13 p0 s0 z40 WIN1252/
 F LFDNR 7 nn p0 s0 z0 /
 F TEXT 13 p0 s0 z20 WIN1252/
 I AUFTRAG_KUNDE_FK (KUNDENAME)
 I AUFTRAG_PK (LFDNR)
 I AUFTRAG_TEXT_DESC (TEXT) desc
 K AUFTRAG_KUNDE_FK 2 (KUNDENAME) -> KUNDE (NAME) u1 d2
 K AUFTRAG_PK 1 (LFDNR)
 R AUFTRAG_AD AD @0 [as
begin
end]
 R AUFTRAG_AI AI @0 inactive [as
begin
end]
T NOTIZ
 F LFDNR 7 p0 s0 z0 /
 F TEXT 13 p0 s0 z20 WIN1252/
 I NOTIZ_UPPER (upper(TEXT)) computed
missing GEN_LFDNR
P BETRAG_MAL in(FAKTOR INTEGER,NAME VARCHAR(10),BASIS NUMERIC(15,2)) out(ERGEBNIS NUMERIC(15,2),TEXT BLOB SUB TYPE 1) [begin
  ERGEBNIS = FAKTOR * BASIS;
  suspend;
end]
G GEN_LFDNR
U DOPPELT
)";

// The names come back in lower case although the test asks for "KUNDE", so Find ignores case. The
// sequence appears as a generator, hence "missing GEN_LFDNR" among the tables. The indexes behind
// kunde_pk and kunde_uk are listed as keys alone, whereas Firebird shows them as both. stamp and
// stamptz both give 12, so the time zone is not kept.
constexpr const char* ExpectedPostgreSQL = R"(T kunde
 F aktiv 14 p0 s0 z0 /
 F betrag 4 p15 s2 z0 /
 F bild 1 p0 s0 z0 /
 F d 5 p0 s0 z0 /
 F datum 3 p0 s0 z0 /
 F f 6 p0 s0 z0 /
 F gross 15 p0 s0 z0 /
 F kurz 2 p0 s0 z10 /
 F lfdnr 7 nn p0 s0 z0 /
 F memo 8 p0 s0 z0 /
 F menge 4 p15 s6 z0 /
 F name 13 nn p0 s0 z40 /
 F nr 10 p0 s0 z0 /
 F preis 0 p0 s0 z0 /
 F stamp 12 p0 s0 z0 /
 F stamptz 12 p0 s0 z0 /
 F zeit 11 p0 s0 z0 /
 K kunde_pk 1 (lfdnr)
 K kunde_uk 3 (name)
T auftrag
 F kundename 13 p0 s0 z40 /
 F lfdnr 7 nn p0 s0 z0 /
 F text 13 p0 s0 z20 /
 I auftrag_text_desc (text) desc
 K auftrag_kunde_fk 2 (kundename) -> kunde (name) u1 d2
 K auftrag_pk 1 (lfdnr)
missing NOTIZ
missing GEN_LFDNR
G gen_lfdnr
)";

// Text fields have a collation here but an empty character set before the slash; in the Firebird
// text it is the other way round. The sequence is found under the table name GEN_LFDNR with its
// internal columns as fields, so there is no "G" line at the end.
constexpr const char* ExpectedMariaDB = R"(T KUNDE
 F AKTIV 14 p0 s0 z0 /
 F ART 0 p0 s0 z0 /
 F BETRAG 4 p15 s2 z0 /
 F BILD 1 p0 s0 z0 /
 F DATUM 3 p0 s0 z0 /
 F ERFASST 12 p0 s0 z0 /
 F F 0 p0 s0 z0 /
 F GROSS 7 p0 s0 z0 /
 F GROSSBILD 1 p0 s0 z0 /
 F KURZ 2 p0 s0 z10 /latin1_swedish_ci
 F LANG 8 p0 s0 z0 /latin1_swedish_ci
 F LFDNR 7 nn p0 s0 z0 /
 F MEMO 8 p0 s0 z0 /latin1_swedish_ci
 F MENGE 4 p15 s6 z0 /
 F NAME 13 nn p0 s0 z40 /latin1_swedish_ci
 F NR 7 p0 s0 z0 /
 F STAMP 12 p0 s0 z0 /
 F STUFE 7 p0 s0 z0 /
missing AUFTRAG
missing NOTIZ
T GEN_LFDNR
 F cache_size 7 nn p0 s0 z0 /
 F cycle_count 7 nn p0 s0 z0 /
 F cycle_option 7 nn p0 s0 z0 /
 F increment 7 nn p0 s0 z0 /
 F maximum_value 7 nn p0 s0 z0 /
 F minimum_value 7 nn p0 s0 z0 /
 F next_not_cached_value 7 nn p0 s0 z0 /
 F start_value 7 nn p0 s0 z0 /
)";

const char* ExpectedOf(Server server) {
    switch (server) {
    case Server::PostgreSQL:
        return ExpectedPostgreSQL;
    case Server::MariaDB:
        return ExpectedMariaDB;
    default:
        return ExpectedFirebird;
    }
}

// Both provider families are held against the same expected text per server, so a difference
// between the families shows up as a failure of one of them.
class LiveReader : public ::testing::TestWithParam<std::tuple<Server, Family>> {};

TEST_P(LiveReader, ReadsTheFixtureSchemaItemByItem) {
    const auto [server, family] = GetParam();
    // Declares params and conn for the lines below, or skips the test when the server cannot be
    // reached.
    KX_CONNECT_OR_SKIP(server, params, conn);
    // The fixture is built over the direct connection before the provider opens, so that the
    // reader finds it complete.
    dbtest::RunSchemaScript(*conn, ScriptOf(server));
    TestLog log;
    std::vector<std::string> boxes;
    // The hook notes the text and answers at once with 1, so a message box cannot hold up an
    // unattended run.
    SetMessageBoxHook([&](const std::string& text, const std::string&, uint32_t) {
        boxes.push_back(text);
        return int32_t(1);
    });
    auto provider = dbtest::OpenProvider(family, server, params);
    TDVMDIstData data;
    GetDVMDReader(provider.get())->ReadMetaData(&data);
    // The hook refers to the local list of boxes, so it has to be removed before that list goes
    // out of scope.
    SetMessageBoxHook({});
    EXPECT_EQ(Dump(data, {"KUNDE", "AUFTRAG", "NOTIZ", "GEN_LFDNR"}), ExpectedOf(server));
    // A type outside the list is one log entry, never a box.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // The fixture's money column exists in PostgreSQL alone; there exactly one entry is expected,
    // elsewhere none.
    EXPECT_EQ(log.Count("Unbekannter Datentyp: money (kunde.preis)"), server == Server::PostgreSQL ? 1 : 0);
}

TEST(LiveReaderErrors, AConnectionKilledUnderTheReaderRaisesInsteadOfAnEmptySchema) {
    KX_CONNECT_OR_SKIP(Server::PostgreSQL, params, conn);
    // Each family gets its own provider, since the connection of the previous one is dead after
    // its turn.
    for (Family family : {Family::DBX, Family::Uni}) {
        auto provider = dbtest::OpenProvider(family, Server::PostgreSQL, params);
        // Asks through the provider itself, so the number belongs to the very server process that
        // the reader is going to use.
        auto pid = provider->CreateQuery("select pg_backend_pid() as P");
        pid->Open();
        const std::string backend = pid->DataSet->FieldByName("P")->AsString();
        pid->DataSet->Close();
        // Sent over the separate connection, which survives. The provider is not told and still
        // takes its connection for open, so the loss first shows inside ReadMetaData.
        conn->ExecuteDirect("select pg_terminate_backend(" + backend + ")");
        TDVMDIstData data;
        EXPECT_THROW(GetDVMDReader(provider.get())->ReadMetaData(&data), db::EDbError) << dbtest::FamilyName(family);
    }
}

// A trigger written by a client without character set holds bytes that are no text of the
// catalogue's: the reader reads it as the connection gives it, and the catalogue stays as
// it was.
TEST(LiveReaderErrors, FirebirdSourcesWrittenWithoutCharacterSetAreReadAndNothingIsWritten) {
    KX_CONNECT_OR_SKIP(Server::FirebirdEmbedded, params, conn);
    db::ConnectParams none = params;
    // With the character set NONE the server stores the bytes as they are sent, without converting
    // or checking them.
    none.Charset = "NONE";
    auto raw = dbtest::Connect(Server::FirebirdEmbedded, none);
    raw->ExecuteDirect("create table TL_T (A integer)");
    // \xFC and \xDF are single bytes above 127 and together no valid UTF-8. The literal is split
    // after \xDF because a hex escape takes in as many hex digits as follow, and the "e" would
    // become part of it.
    raw->ExecuteDirect("create trigger TL_BI for TL_T before insert as begin /* Gr\xFC\xDF" "e */ end");
    // Reads the source over the same connection without character set, so that the stored bytes
    // are compared and not a converted text. at(0) throws if no row was fetched.
    auto stored = [&] {
        auto s = raw->Prepare("select RDB$TRIGGER_SOURCE from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'TL_BI'");
        s->Execute();
        std::vector<db::Value> row;
        s->Fetch(row);
        s->CloseCursor();
        return row.at(0);
    };
    // Taken before the reader runs, as the reference for the comparison at the end.
    const db::Value before = stored();
    auto provider = dbtest::OpenProvider(Family::DBX, Server::FirebirdEmbedded, params);
    TDVMDIstData data;
    GetDVMDReader(provider.get())->ReadMetaData(&data);
    TDVMDIstTableItem* table = data.Tables()->Find("TL_T");
    ASSERT_NE(table, nullptr);
    TDVMDIstTriggerItem* trigger = table->Triggers()->Find("TL_BI");
    ASSERT_NE(trigger, nullptr);
    // Compares the 14 characters up to "Gr", all plain ASCII; what follows depends on how the
    // connection converts the two bytes.
    EXPECT_EQ(trigger->Source.substr(0, 14), "as begin /* Gr");
    EXPECT_EQ(stored(), before);
}

TEST(LiveReaderKinds, EveryKindHasItsReaderAndAnUnknownOneRaises) {
    // Never opened: the reader is chosen by the kind set on the provider, so one object can serve
    // all the cases in turn.
    TDVDBUniProvider provider(nullptr);
    const std::pair<TDBaseType, const std::type_info*> kinds[] = {
        {dbtFirebird, &typeid(TDVMDFirebirdReader)},
        {dbtInterbase, &typeid(TDVMDFirebirdReader)},
        {dbtMySQL, &typeid(TDVMDMySQLReader)},
        {dbtPostgreSQL, &typeid(TDVMDPostgreSQLReader)},
    };
    for (const auto& [kind, type] : kinds) {
        provider.SetDBaseType(kind);
        vcl::IPtr<IDVMDReader> reader = GetDVMDReader(&provider);
        // typeid on the dereferenced pointer gives the class of the object itself, not the
        // interface. Firebird and InterBase share one reader class.
        EXPECT_EQ(typeid(*reader.get()), *type) << int(kind);
    }
    // 7 is none of the kinds in the table above. The error is the VCL's EDatabaseError, not the
    // db::EDbError raised when reading fails.
    provider.SetDBaseType(TDBaseType(7));
    EXPECT_THROW(GetDVMDReader(&provider), vcl::EDatabaseError);
}

// Runs the test for each pairing of server and family; the names are joined as server, underscore,
// family, so a failure tells which pairing broke.
INSTANTIATE_TEST_SUITE_P(Servers, LiveReader,
                         ::testing::Combine(::testing::ValuesIn(dbtest::AllServers()),
                                            ::testing::Values(Family::DBX, Family::Uni)),
                         [](const auto& info) {
                             return std::string(dbtest::ServerName(std::get<0>(info.param))) + "_" +
                                    dbtest::FamilyName(std::get<1>(info.param));
                         });

} // namespace
