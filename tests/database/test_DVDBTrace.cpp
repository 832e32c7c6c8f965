// Statement tracing into the diagnosis log on embedded Firebird (and PostgreSQL for plans),
// through both provider families: the elements of open, execute and prepare, failures logged
// with their text whatever the switches say, a file that stays well-formed and holds no
// password, plans that never fail a statement; the provider's own log elements.
#include "database/DVDBTrace.h"

#include "Runtime/kxStr.h"
#include "platform/win/CodePage.h"
#include "tests/database/DbProviders.h"
#include "tests/database/TestLog.h"

#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using dbtest::Family;
using dbtest::Server;

namespace {

// The element names of a closed log file in order, and the texts of the named ones; fails
// the test when the file does not parse.
struct ParsedLog {
    // Holds each start tag in document order, the root included. The texts sit apart in a multimap
    // because an element such as Param can occur several times.
    std::vector<std::string> Elements;
    std::multimap<std::string, std::string> Texts;

    explicit ParsedLog(const std::string& bytes) {
        // The log is written in the ANSI code page while Qt reads UTF-8, so the bytes are
        // converted here and each text is converted back below, to compare with plain literals.
        QXmlStreamReader xml(QString::fromUtf8(win::AnsiToUtf8(bytes).c_str()));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // The name is copied first because readElementText moves the reader on, and xml.name()
            // would then speak of another token. That call also reports an error on a nested tag,
            // so the five text elements must be leaves.
            const std::string name = xml.name().toString().toStdString();
            Elements.push_back(name);
            if (name == "Cmd" || name == "Param" || name == "Plan" || name == "Bemerkung" || name == "RowsAffected")
                Texts.emplace(name, win::Utf8ToAnsi(xml.readElementText().toStdString()));
        }
        // A missing end tag counts as an error too, which is why the tests close the log before
        // they parse it. An error also ends the loop, so the lists then hold just what came before
        // it.
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << "\n" << bytes;
    }
    int Count(const std::string& name) const { return int(std::count(Elements.begin(), Elements.end(), name)); }
    // equal_range on a multimap keeps equal keys in the order of insertion, so the texts come back
    // in file order and can be compared with an ordered list.
    std::vector<std::string> All(const std::string& name) const {
        std::vector<std::string> texts;
        for (auto [at, end] = Texts.equal_range(name); at != end; ++at)
            texts.push_back(at->second);
        return texts;
    }
};

class Trace : public ::testing::TestWithParam<Family> {
protected:
    // The switches belong to the shared object behind DGS() and outlive a single test. They are
    // cleared before and after each one, so that a test that stops at a failed assertion leaves no
    // tracing on for the next.
    void SetUp() override {
        DGS()->SQL = false;
        DGS()->SQLPlan = false;
    }
    void TearDown() override {
        DGS()->SQL = false;
        DGS()->SQLPlan = false;
    }
    TestLog log;
};

// The row with K = 1 is what later tests rely on: a second insert of 1 breaks the primary key, and
// a select of K = 1 finds 'eins'.
void MakeTable(db::Connection& c) {
    dbtest::Recreate(c, "TR_T", "create table TR_T (K integer not null primary key, N varchar(20), B blob sub_type binary)");
    c.ExecuteDirect("insert into TR_T (K, N) values (1, 'eins')");
}

TEST_P(Trace, WithTheSwitchOffNothingIsWrittenAndTheStatementRuns) {
    KX_CONNECT_OR_SKIP(Server::FirebirdEmbedded, params, conn);
    MakeTable(*conn);
    auto provider = dbtest::OpenProvider(GetParam(), Server::FirebirdEmbedded, params);
    auto insert = provider->CreateQuery("insert into TR_T (K, N) values (:K, 'zwei')");
    insert->Params->ParamByName("K")->SetAsInteger(2);
    EXPECT_EQ(insert->ExecSQLRetry(lhRaise), 1);
    // Reading the row back shows that the insert reached the table, so the empty log below means
    // untraced and not unexecuted.
    auto select = provider->CreateQuery("select N from TR_T where K = 2");
    select->Open();
    EXPECT_EQ(select->DataSet->FieldByName("N")->AsString(), "zwei");
    EXPECT_EQ(log.Text(), "");
}

TEST_P(Trace, OpenExecuteAndPrepareWriteTheirElements) {
    KX_CONNECT_OR_SKIP(Server::FirebirdEmbedded, params, conn);
    MakeTable(*conn);
    auto provider = dbtest::OpenProvider(GetParam(), Server::FirebirdEmbedded, params);
    // Switched on only after the table is made and the provider is open, so the counts below cover
    // these two queries alone.
    DGS()->SQL = true;
    auto select = provider->CreateQuery("select N from TR_T where K = :K");
    select->Params->ParamByName("K")->SetAsInteger(1);
    select->Open();
    select->DataSet->Close();
    auto insert = provider->CreateQuery("insert into TR_T (K, N, B) values (:K, :N, :B)");
    insert->Params->ParamByName("K")->SetAsInteger(3);
    // A typed null: the parameter knows it is a string, has no value and is marked as bound. It
    // must appear as "(NULL)" in the log and not be left out.
    insert->Params->ParamByName("N")->SetDataType(vcl::ftString);
    insert->Params->ParamByName("N")->Clear();
    insert->Params->ParamByName("N")->SetBound(true);
    BlobToParam(insert->Params->ParamByName("B"), StrToBin("geheimes Bild"));
    EXPECT_EQ(insert->ExecSQLRetry(lhRaise), 1);
    log.Close();
    const std::string text = log.Text();
    ParsedLog parsed(text);
    EXPECT_EQ(parsed.Count("OpenSQL"), 1);
    // ExecSQLRetry's own element, then the traced run.
    EXPECT_EQ(parsed.Count("ExecSQL"), 2);
    // A prepare inside a traced run has no command of its own: one Cmd per run.
    EXPECT_EQ(parsed.Count("PrepareSQL"), 2);
    EXPECT_EQ(parsed.All("Cmd"), (std::vector<std::string>{"select N from TR_T where K = :K",
                                                            "insert into TR_T (K, N, B) values (:K, :N, :B)"}));
    // One value comes from the select (1) and two from the insert (3 and the null). The blob
    // parameter B adds no entry at all, not even an empty one.
    EXPECT_EQ(parsed.All("Param"), (std::vector<std::string>{"1", "3", "(NULL)"}));
    EXPECT_EQ(text.find("geheimes Bild"), std::string::npos); // blobs are skipped
    // The five elements counted above (one OpenSQL, two ExecSQL, two PrepareSQL) share four Time
    // entries, so not every one of them has its own.
    EXPECT_EQ(parsed.Count("Time"), 4);
    // The two families differ here: the row count of the insert is logged through DBX, and no such
    // element is written through Uni.
    EXPECT_EQ(parsed.All("RowsAffected"),
              GetParam() == Family::DBX ? std::vector<std::string>{"1"} : std::vector<std::string>{});
    EXPECT_EQ(parsed.Count("Plan"), 0); // SQLPlan is off
    EXPECT_EQ(parsed.Count("Exception"), 0);
}

TEST_P(Trace, AFailingStatementIsLoggedWithItsTextAndRaisedUnchangedWhateverTheSwitch) {
    KX_CONNECT_OR_SKIP(Server::FirebirdEmbedded, params, conn);
    MakeTable(*conn);
    auto provider = dbtest::OpenProvider(GetParam(), Server::FirebirdEmbedded, params);
    // Both rounds must give the same entries. The failed insert changes nothing in the table, so
    // the second round meets the same key violation as the first.
    for (bool on : {false, true}) {
        DGS()->SQL = on;
        auto insert = provider->CreateQuery("insert into TR_T (K, N) values (1, 'doppelt')");
        try {
            insert->ExecSQLRetry(lhRaise);
            // Reached only if the insert succeeds. It records the failure without throwing, so the
            // rest of the round still runs.
            ADD_FAILURE() << "no key violation";
        } catch (const db::EDbError& e) {
            EXPECT_EQ(e.Kind(), db::ErrorKind::PrimaryKeyViolation);
            EXPECT_NE(std::string(e.what()).find("TR_T"), std::string::npos) << e.what();
        }
        // The unknown column is found when the server prepares the statement, so the entry reads
        // "In PrepareSQL" although the caller asked for Open.
        auto broken = provider->CreateQuery("select NICHTDA from TR_T");
        EXPECT_THROW(broken->Open(), db::EDbError);
    }
    log.Close();
    ParsedLog parsed(log.Text());
    // Once per failure, however deeply the traced operations nest.
    EXPECT_EQ(parsed.All("Bemerkung"),
              (std::vector<std::string>{"In ExecSQL: insert into TR_T (K, N) values (1, 'doppelt')",
                                        "In PrepareSQL: select NICHTDA from TR_T",
                                        "In ExecSQL: insert into TR_T (K, N) values (1, 'doppelt')",
                                        "In PrepareSQL: select NICHTDA from TR_T"}));
}

TEST_P(Trace, HostileValuesKeepTheFileWellFormedAndPasswordsOut) {
    KX_CONNECT_OR_SKIP(Server::FirebirdEmbedded, params, conn);
    MakeTable(*conn);
    auto provider = dbtest::OpenProvider(GetParam(), Server::FirebirdEmbedded, params);
    DGS()->SQL = true;
    // The "<" directly before ":K" does double duty: it has to be escaped in the file, and the
    // parameter behind it must still be recognised.
    auto select = provider->CreateQuery("select N from TR_T where K<:K and N=:PASSWORT");
    select->Params->ParamByName("K")->SetAsInteger(5);
    // The value carries characters with a meaning in XML or SQL. Masking goes by the parameter's
    // name, so K still shows its 5 while this one shows "***".
    select->Params->ParamByName("PASSWORT")->SetAsString("a&b<c'");
    select->Open();
    EXPECT_TRUE(select->DataSet->Eof());
    log.Close();
    const std::string text = log.Text();
    ParsedLog parsed(text);
    EXPECT_EQ(parsed.All("Cmd"), std::vector<std::string>{"select N from TR_T where K<:K and N=:PASSWORT"});
    EXPECT_EQ(parsed.All("Param"), (std::vector<std::string>{"5", "***"}));
    // Both spellings are searched, because a value written with proper escaping would stand in the
    // file as "a&amp;b" and slip past a search for the raw text.
    EXPECT_EQ(text.find("a&b"), std::string::npos);
    EXPECT_EQ(text.find("a&amp;b"), std::string::npos);
}

TEST_P(Trace, FirebirdPlansAreWritten) {
    KX_CONNECT_OR_SKIP(Server::FirebirdEmbedded, params, conn);
    MakeTable(*conn);
    auto provider = dbtest::OpenProvider(GetParam(), Server::FirebirdEmbedded, params);
    DGS()->SQL = true;
    DGS()->SQLPlan = true;
    auto select = provider->CreateQuery("select N from TR_T where K = 1");
    select->Open();
    EXPECT_EQ(select->DataSet->FieldByName("N")->AsString(), "eins");
    log.Close();
    ParsedLog parsed(log.Text());
    const std::vector<std::string> plans = parsed.All("Plan");
    // Without this check an empty list would pass, since the loop below would have nothing to
    // test.
    ASSERT_FALSE(plans.empty());
    for (const std::string& plan : plans)
        EXPECT_NE(plan.find("PLAN"), std::string::npos) << plan;
}

TEST_P(Trace, WithoutAPlanOnPostgreSQLNoStatementFails) {
    KX_CONNECT_OR_SKIP(Server::PostgreSQL, params, conn);
    dbtest::Recreate(*conn, "tr_p", "create table tr_p (k integer not null primary key)");
    auto provider = dbtest::OpenProvider(GetParam(), Server::PostgreSQL, params);
    DGS()->SQL = true;
    DGS()->SQLPlan = true;
    auto insert = provider->CreateQuery("insert into tr_p (k) values (1)");
    EXPECT_EQ(insert->ExecSQLRetry(lhRaise), 1);
    auto select = provider->CreateQuery("select k from tr_p");
    select->Open();
    EXPECT_EQ(select->DataSet->FieldByName("k")->AsInteger(), 1);
    log.Close();
    ParsedLog parsed(log.Text());
    // Asking for plans here gives no Plan element and also no Exception, and a single OpenSQL
    // shows that the select was traced once, without a further open for a plan.
    EXPECT_EQ(parsed.Count("Plan"), 0);
    EXPECT_EQ(parsed.Count("Exception"), 0);
    EXPECT_EQ(parsed.Count("OpenSQL"), 1);
}

// Each test above runs once per family, and the family's name becomes the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Families, Trace, ::testing::Values(Family::DBX, Family::Uni),
                         [](const auto& info) { return std::string(dbtest::FamilyName(info.param)); });

// ---------------------------------------------------------------------------------------
// The provider's elements

class ProviderLog : public ::testing::TestWithParam<Family> {
protected:
    // The provider's elements hang on Active, not on the SQL switch that the statement tests use.
    // It is reset afterwards because it lives in the shared log object.
    void SetUp() override { DGS()->Active = true; }
    void TearDown() override { DGS()->Active = false; }
    TestLog log;
};

TEST_P(ProviderLog, OpenTransactionsAndCloseCarryThePID) {
    KX_CONNECT_OR_SKIP(Server::FirebirdEmbedded, params, conn);
    // MakeProvider hands over a provider that is not open yet, so that the call to Open, and with
    // it the DBOpen element, falls inside the test.
    auto provider = dbtest::MakeProvider(GetParam(), Server::FirebirdEmbedded, params);
    const std::string pid = "PID=\"" + std::to_string(provider->PID()) + "\"";
    provider->Open();
    provider->StartTransaction();
    provider->Commit();
    provider->StartTransaction();
    provider->Rollback();
    // The catch accepts an error but does not demand one, so a family that lets the stray commit
    // pass is fine as well. What counts is the element it leaves in the log.
    try {
        provider->Commit(); // none started: After is "-", nothing to close, then the family's error
    } catch (const vcl::Exception&) {
    }
    provider->Close();
    log.Close();
    const std::string text = log.Text();
    ParsedLog parsed(text);
    // The whole sequence is compared, so an additional element anywhere fails the test. The last
    // Commit, after the Rollback, is the one without a transaction.
    EXPECT_EQ(parsed.Elements, (std::vector<std::string>{"Log", "Databaseinfo", "DB-Server", "DB-Name",
                                                         "PfadZurServerDB", "UsedDataIniPfad", "DBOpen", "Transaction",
                                                         "Commit", "Transaction", "Rollback", "Commit", "DBClose"}));
    EXPECT_NE(text.find("<DBOpen " + pid), std::string::npos);
    EXPECT_NE(text.find("<DBClose " + pid), std::string::npos);
    EXPECT_NE(text.find("<Transaction " + pid), std::string::npos);
    // The prefix leaves the last digit of the seconds open: "00:00:03" matches and "00:00:12" does
    // not, so the transaction may take up to just under ten seconds.
    EXPECT_NE(text.find("<Commit " + pid + " After=\"00:00:0"), std::string::npos) << text;
    EXPECT_NE(text.find("<Rollback " + pid + " After=\"00:00:0"), std::string::npos) << text;
    EXPECT_NE(text.find("<Commit " + pid + " After=\"-\""), std::string::npos) << text;
}

TEST_P(ProviderLog, InactiveLogGetsNoProviderElements) {
    KX_CONNECT_OR_SKIP(Server::FirebirdEmbedded, params, conn);
    // Undoes what SetUp switched on, and does so before the provider opens, because opening
    // already writes an element when the log is active.
    DGS()->Active = false;
    auto provider = dbtest::OpenProvider(GetParam(), Server::FirebirdEmbedded, params);
    provider->StartTransaction();
    provider->Commit();
    provider->Close();
    EXPECT_EQ(log.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Families, ProviderLog, ::testing::Values(Family::DBX, Family::Uni),
                         [](const auto& info) { return std::string(dbtest::FamilyName(info.param)); });

} // namespace
