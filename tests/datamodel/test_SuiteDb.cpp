// The suite database tool on each server kind: what it makes, what it refuses, and that the
// tables behave as the data model relies on (keys, cascades, e-mail triggers, number table).
#include "tests/datamodel/SuiteDatabases.h"

#include "Runtime/kxStr.h"
#include "datamodel/Adressen.h"
#include "tests/fixtures/suitedb/SuiteDdl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using suitetest::Scalar;

namespace {

using dbtest::Server;

// Each test builds its own database under a short name of its own ("sample", "again", "keys"), so
// no test depends on rows left by another. GetParam() is the server kind, supplied by the
// instantiation near the end. The helpers write plain SQL through db::Connection, so whatever else
// appears in the tables was put there by the database itself.
class SuiteDb : public suitetest::SuiteTest {
protected:
    // An address with its match code, as the data model writes it.
    static void InsertAddress(db::Connection& c, int64_t lfdnr, const std::string& nr, const std::string& t1,
                              const std::string& fax, const std::string& name = "Meier") {
        // NR goes in as text and ART is fixed to 'K'. Two calls with the same nr therefore meet
        // the unique key over NR and ART.
        auto s = c.Prepare("INSERT INTO ADRESSEN (LFDNR, NR, ART, NAME, TELEFON1, FAX, TELEFONMATCHCODE) VALUES "
                           "(:L, :NR, 'K', :N, :T1, :FAX, :M)");
        // Positions count from 0 in the order in which the placeholders appear in the statement. A
        // column added in the middle moves every position after it.
        s->Bind(0, lfdnr);
        s->Bind(1, nr);
        s->Bind(2, name);
        s->Bind(3, t1);
        s->Bind(4, fax);
        // The match code is worked out here and stored with the row, because the number table
        // follows TELEFONMATCHCODE and not the phone columns. The second and third numbers are
        // passed empty, since the helper fills only TELEFON1 and FAX.
        s->Bind(5, GetTelefonMatchcode(t1, "", "", fax));
        s->Execute();
    }
    static void InsertContact(db::Connection& c, int64_t lfdnr, int64_t address, const std::string& t1) {
        // The address must already exist, because ADRESSENLFDNR refers to it. Only one phone
        // number goes into the match code, so a contact adds at most one row to the number table.
        auto s = c.Prepare("INSERT INTO ANSPRECH (LFDNR, ADRESSENLFDNR, NAME, TELEFON1, TELEFONMATCHCODE) VALUES "
                           "(:L, :A, 'Schulz', :T1, :M)");
        s->Bind(0, lfdnr);
        s->Bind(1, address);
        s->Bind(2, t1);
        s->Bind(3, GetTelefonMatchcode(t1, "", "", ""));
        s->Execute();
    }
    // Returns the first column of the first row. A query without rows and a NULL value both give
    // "<null>", so a caller that must tell them apart has to count rows instead.
    static std::string Text(db::Connection& c, const std::string& sql) {
        auto s = c.Prepare(sql);
        s->Execute();
        std::vector<db::Value> row;
        std::string out = s->Fetch(row) && !row[0].IsNull() ? row[0].AsText() : "<null>";
        s->CloseCursor();
        return out;
    }
    // Running the returned statement uses up a value, so a second call for the same generator
    // gives the next number. PostgreSQL takes the sequence name as a quoted string and MariaDB as
    // a bare name. The default branch is the Firebird form, which selects from RDB$DATABASE
    // because that table has exactly one row.
    std::string NextValueSql(const std::string& generator) const {
        switch (GetParam()) {
        case Server::PostgreSQL:
            return "SELECT nextval('" + generator + "')";
        case Server::MariaDB:
            return "SELECT nextval(" + generator + ")";
        default:
            return "SELECT gen_id(" + generator + ", 1) FROM RDB$DATABASE";
        }
    }
};

TEST_P(SuiteDb, SampleDatabaseServesTheProgramsLogin) {
    SUITE_LOCATION_OR_SKIP(location, "sample");
    // Default options give the sample content, whose row counts are checked below. The login
    // passed here is the one the connection below uses, so it must be made together with the
    // database and have rights on the tables.
    suitedb::Create(location, {}, suitetest::TestLogin());
    // Everything below through the programs' login, as the data module connects.
    auto c = db::CreateConnection(suitedb::DialectOf(location.Kind));
    c->Open(suitedb::LoginParams(location, suitetest::TestLogin()));
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM GRUPPEN"), 5);
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM LAENDER"), 35);
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM BRANREDE"), 7);
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM BENUTZER"), 3);
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM ADRESSEN"), 300);
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM ANSPRECH"), 200);
    // Some sample addresses have no phone number on purpose: between 271 and 299 of the 300 must
    // have one. The range leaves the generator free in the exact number.
    const int64_t withPhone = Scalar(*c, "SELECT COUNT(*) FROM ADRESSEN WHERE TELEFON1 IS NOT NULL");
    EXPECT_GT(withPhone, 270);
    EXPECT_LT(withPhone, 300);
    EXPECT_GT(Scalar(*c, "SELECT COUNT(*) FROM ADRESSEN WHERE GELOESCHTAM IS NOT NULL"), 0);
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM ADRESSEN WHERE TELEFONMATCHCODE IS NULL"), 0);
    // Rows without an e-mail drop out by themselves, because a comparison with NULL is not true.
    // What is counted is stored addresses that still hold a capital letter.
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM ADRESSEN WHERE EMAIL <> LOWER(EMAIL)"), 0);
    // The generators give keys past the rows written, and the designed start values.
    const int64_t maxLfdnr = Scalar(*c, "SELECT MAX(LFDNR) FROM ANSPRECH");
    // The highest key is looked up in ANSPRECH alone, so this also expects the contacts to hold
    // the last LFDNR values drawn. A generator left behind the rows would hand out a key that is
    // already taken.
    EXPECT_EQ(Scalar(*c, NextValueSql("GEN_LFDNR")), maxLfdnr + 1);
    // The 300 sample addresses use the numbers up to 300, so the next one is 301. The two
    // generators after it have not been drawn from and give their start values.
    EXPECT_EQ(Scalar(*c, NextValueSql("GEN_KUNNR")), 301);
    EXPECT_EQ(Scalar(*c, NextValueSql("GEN_ATRANNR")), 1001);
    EXPECT_EQ(Scalar(*c, NextValueSql("GEN_MABNR")), 1);
    // The number table holds the whole numbers of every match code.
    const auto numbers = suitetest::NumberRows(*c);
    EXPECT_GT(numbers.size(), 300u);
    // Comparing the complete rows finds missing numbers as well as surplus ones, which the size
    // check above cannot do.
    EXPECT_EQ(numbers, suitetest::ExpectedNumberRows(*c));
}

TEST_P(SuiteDb, CreateRefusesWhatExists) {
    SUITE_LOCATION_OR_SKIP(location, "again");
    // Content::Empty makes the tables without sample rows, and the empty last argument names no
    // separate login. The test then works through the admin connection.
    suitedb::Create(location, {suitedb::Content::Empty, {}}, {});
    {
        // The inner block closes this connection before the second Create, so an open session
        // cannot be the cause of the refusal. The single row marks the database, so that a silent
        // rebuild would show.
        auto c = suitedb::OpenAdmin(location);
        InsertAddress(*c, 1, "1", "030 1", "");
    }
    // Any std::exception will do here, so the type of the refusal is left open. AddNumberTable,
    // further down, is held to ESuiteDb.
    EXPECT_THROW(suitedb::Create(location, {suitedb::Content::Empty, {}}, {}), std::exception);
    // What the database held is still there.
    auto c = suitedb::OpenAdmin(location);
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM ADRESSEN"), 1);
}

TEST_P(SuiteDb, KeysCascadesAndSetNull) {
    SUITE_LOCATION_OR_SKIP(location, "keys");
    suitedb::Create(location, {suitedb::Content::Empty, {}}, {});
    auto c = suitedb::OpenAdmin(location);
    // Address 1 is the row deleted later, and address 2 is the one that points to it. Both have
    // ART 'K' and differ in NR.
    InsertAddress(*c, 1, "10", "030 1234567", "030 1234599");
    InsertAddress(*c, 2, "20", "040 1", "", "Kunz");
    // Same NR and ART twice violates ADRESSEN_UK; another kind may share the NR.
    try {
        // The insert with NR '1' is valid, and only the update to '10' collides with address 1.
        // Row 3 must survive the failed update, because the statements after the catch go on
        // working with it.
        InsertAddress(*c, 3, "1", "", "");
        c->ExecuteDirect("UPDATE ADRESSEN SET NR = '10' WHERE LFDNR = 3");
        ADD_FAILURE() << "no unique key violation";
    } catch (const db::EDbError& e) {
        // The error kind is the same on each server although the native codes differ. The
        // constraint name is compared in capitals because servers report it in different case;
        // PostgreSQL, for one, folds unquoted names to lower case.
        EXPECT_EQ(e.Kind(), db::ErrorKind::UniqueViolation) << e.what();
        EXPECT_EQ(AnsiUpperCase(e.what()).find("ADRESSEN_UK") == std::string::npos, false) << e.what();
    }
    // ART has to change first. Then the second update makes the pair '10' and 'L', which does not
    // meet '10' and 'K' of address 1; in the opposite order it would collide again.
    c->ExecuteDirect("UPDATE ADRESSEN SET ART = 'L' WHERE LFDNR = 3");
    c->ExecuteDirect("UPDATE ADRESSEN SET NR = '10' WHERE LFDNR = 3");
    c->ExecuteDirect("INSERT INTO SETUP (LFDNR, BENUTZERKUERZEL, SCHLUESSEL, WERT) VALUES (1, 'ADM', 'A', 'x')");
    // The two rows differ in LFDNR and WERT and share the user and the key, so it is that pair
    // which must be unique.
    EXPECT_THROW(
        c->ExecuteDirect("INSERT INTO SETUP (LFDNR, BENUTZERKUERZEL, SCHLUESSEL, WERT) VALUES (2, 'ADM', 'A', 'y')"),
        db::EDbError);

    // From here on address 1 gets one dependent row in each table that refers to it. Parents are
    // written before children: group 20 before its assignment, user 23 before theirs, and contact
    // 11 before the log row that names it.
    InsertContact(*c, 11, 1, "030 1234567-12");
    c->ExecuteDirect("INSERT INTO GRUPPEN (LFDNR, KURZBEZ) VALUES (20, 'K')");
    c->ExecuteDirect("INSERT INTO GRZUORD (LFDNR, KUNDENLFDNR, GRUPPELFDNR) VALUES (21, 1, 20)");
    c->ExecuteDirect("INSERT INTO ADRESSENEMAILADR (LFDNR, ADRESSENLFDNR, EMAIL) VALUES (22, 1, 'a@b.de')");
    c->ExecuteDirect("INSERT INTO BENUTZER (LFDNR, KUERZEL) VALUES (23, 'ADM')");
    c->ExecuteDirect("INSERT INTO ADRESSENBENUTZERZUORD (LFDNR, ADRESSENLFDNR, BENUTZERLFDNR) VALUES (24, 1, 23)");
    c->ExecuteDirect("INSERT INTO MARK (LFDNR, BENUTZERKUERZEL, MADRESSENLFDNR) VALUES (25, 'ADM', 1)");
    c->ExecuteDirect("INSERT INTO KONTAKTE (LFDNR, ADRESSENLFDNR) VALUES (26, 1)");
    // This row refers to address 1 and also to contact 11, which itself goes only through the
    // cascade. Both references must end up NULL, the second one as an effect of a deletion made by
    // the database.
    c->ExecuteDirect("INSERT INTO KLWPROTOKOLL (LFDNR, ADRESSENLFDNR, ANSPRECHLFDNR) VALUES (27, 1, 11)");
    // Address 2 refers twice to another row of its own table, so deleting address 1 must clear
    // both columns and keep address 2.
    c->ExecuteDirect("UPDATE ADRESSEN SET LFDNRZWEITADRESSE = 1, VERTRETERLFDNR = 1 WHERE LFDNR = 2");
    // A group assignment of address 0 violates its foreign key.
    EXPECT_THROW(c->ExecuteDirect("INSERT INTO GRZUORD (LFDNR, KUNDENLFDNR, GRUPPELFDNR) VALUES (28, 0, 20)"),
                 db::EDbError);

    // One statement sets off all the cascades checked below; the test itself deletes no child
    // rows.
    c->ExecuteDirect("DELETE FROM ADRESSEN WHERE LFDNR = 1");
    // Whole tables are counted, which works because each of them held only rows that belong to
    // address 1.
    for (const char* table : {"ANSPRECH", "GRZUORD", "ADRESSENEMAILADR", "ADRESSENBENUTZERZUORD", "MARK"})
        EXPECT_EQ(Scalar(*c, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    // The contact history and the log outlive the address: their rows stay and only the references
    // are cleared.
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM KONTAKTE WHERE ADRESSENLFDNR IS NULL"), 1);
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM KLWPROTOKOLL WHERE ADRESSENLFDNR IS NULL AND ANSPRECHLFDNR IS NULL"),
              1);
    // Addresses 2 and 3 are left. Address 2 had its references cleared by the deletion and address
    // 3 never had any, which makes two.
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM ADRESSEN WHERE LFDNRZWEITADRESSE IS NULL AND VERTRETERLFDNR IS NULL"),
              2);
    // The numbers of the address and of its contact persons went with them.
    EXPECT_EQ(suitetest::NumberRows(*c), suitetest::ExpectedNumberRows(*c));
    // EIGNERLFDNR holds the key of an address or of a contact, so both 1 and 11 must be looked
    // for.
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM KLWRUFNUMMERN WHERE EIGNERLFDNR IN (1, 11)"), 0);
}

TEST_P(SuiteDb, EmailIsStoredInLowerCase) {
    SUITE_LOCATION_OR_SKIP(location, "email");
    suitedb::Create(location, {suitedb::Content::Empty, {}}, {});
    auto c = suitedb::OpenAdmin(location);
    // Each of the three tables with an EMAIL column gets capitals in the insert, since each needs
    // a trigger of its own.
    c->ExecuteDirect("INSERT INTO ADRESSEN (LFDNR, NR, ART, EMAIL) VALUES (1, '1', 'K', 'Max.Muster@Example.DE')");
    c->ExecuteDirect("INSERT INTO ANSPRECH (LFDNR, ADRESSENLFDNR, EMAIL) VALUES (2, 1, 'Eva@Example.DE')");
    c->ExecuteDirect("INSERT INTO ADRESSENEMAILADR (LFDNR, ADRESSENLFDNR, EMAIL) VALUES (3, 1, 'Info@Example.DE')");
    EXPECT_EQ(Text(*c, "SELECT EMAIL FROM ADRESSEN"), "max.muster@example.de");
    EXPECT_EQ(Text(*c, "SELECT EMAIL FROM ANSPRECH"), "eva@example.de");
    EXPECT_EQ(Text(*c, "SELECT EMAIL FROM ADRESSENEMAILADR"), "info@example.de");
    // A change of case alone is a change.
    c->ExecuteDirect("UPDATE ADRESSEN SET EMAIL = 'MAX.muster@example.de'");
    EXPECT_EQ(Text(*c, "SELECT EMAIL FROM ADRESSEN"), "max.muster@example.de");
    // The step to NULL and the step back to a value are both tried, because a plain comparison of
    // old and new is not true when one side is NULL.
    c->ExecuteDirect("UPDATE ANSPRECH SET EMAIL = NULL");
    EXPECT_EQ(Text(*c, "SELECT EMAIL FROM ANSPRECH"), "<null>");
    c->ExecuteDirect("UPDATE ANSPRECH SET EMAIL = 'Neu@X.de'");
    EXPECT_EQ(Text(*c, "SELECT EMAIL FROM ANSPRECH"), "neu@x.de");
}

TEST_P(SuiteDb, NumberTableFollowsEveryWrite) {
    SUITE_LOCATION_OR_SKIP(location, "numbers");
    suitedb::Create(location, {suitedb::Content::Empty, {}}, {});
    auto c = suitedb::OpenAdmin(location);
    InsertAddress(*c, 1, "1", "030 1234567", "030 1234599");
    InsertAddress(*c, 2, "2", "+49 40 777", "");
    InsertContact(*c, 3, 1, "030 1234567-12");
    InsertContact(*c, 4, 2, "");
    // Address 1 gives two numbers, address 2 and contact 3 one each, and contact 4 none, which
    // makes four.
    EXPECT_EQ(suitetest::NumberRows(*c).size(), 4u);
    EXPECT_EQ(suitetest::NumberRows(*c), suitetest::ExpectedNumberRows(*c));
    // The match code is written directly and TELEFON1 stays as it was, so the test shows which
    // column the triggers read. Address 1 now owns 0891 and 0892 in place of its two old numbers.
    c->ExecuteDirect("UPDATE ADRESSEN SET TELEFONMATCHCODE = ';0891;;0892;;' WHERE LFDNR = 1");
    // An update that leaves the match code alone must neither lose nor double the number of
    // address 2.
    c->ExecuteDirect("UPDATE ADRESSEN SET NAME = 'Anders' WHERE LFDNR = 2");
    // Contact 4 goes from no number to one, and the next statement takes contact 3 from one number
    // to none. Together they cover both directions of an update.
    c->ExecuteDirect("UPDATE ANSPRECH SET TELEFONMATCHCODE = ';01711;;;;' WHERE LFDNR = 4");
    c->ExecuteDirect("UPDATE ANSPRECH SET TELEFONMATCHCODE = NULL WHERE LFDNR = 3");
    EXPECT_EQ(suitetest::NumberRows(*c), suitetest::ExpectedNumberRows(*c));
    // Numbers are also stored backwards, so a search by the last digits becomes a search by
    // prefix. 0892 is stored as 2980 and matches, while 0891 is stored as 1980 and does not.
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM KLWRUFNUMMERN WHERE NUMMERRUECKWAERTS LIKE '2980%'"), 1);
    // A transaction that is rolled back leaves no numbers behind.
    c->Begin();
    InsertAddress(*c, 5, "5", "0911 5", "");
    c->Rollback();
    // Contact 4 belongs to address 2 and is deleted first, so that the direct deletion of a
    // contact is tested and not only the cascade.
    c->ExecuteDirect("DELETE FROM ANSPRECH WHERE LFDNR = 4");
    c->ExecuteDirect("DELETE FROM ADRESSEN WHERE LFDNR = 2");
    EXPECT_EQ(suitetest::NumberRows(*c), suitetest::ExpectedNumberRows(*c));
    // Address 1 is the last one left and takes contact 3 with it. Any number still stored
    // afterwards would have no owner.
    c->ExecuteDirect("DELETE FROM ADRESSEN");
    EXPECT_TRUE(suitetest::NumberRows(*c).empty());
}

TEST_P(SuiteDb, AddNumberTableFillsFromTheRowsThereAndChangesNothingElse) {
    SUITE_LOCATION_OR_SKIP(location, "add");
    suitedb::AddressOptions rows;
    // Small numbers keep the run short while still giving AddNumberTable both addresses and
    // contacts to fill from.
    rows.Addresses = 60;
    rows.Contacts = 40;
    suitedb::Create(location, {suitedb::Content::Generated, rows}, {});
    {
        // An older suite database: no number table.
        auto c = suitedb::OpenAdmin(location);
        // Each server keeps the number table up to date with different objects, so each needs its
        // own way back to a database without it.
        const bool pg = GetParam() == Server::PostgreSQL, my = GetParam() == Server::MariaDB;
        if (pg) {
            c->ExecuteDirect("DROP TABLE KLWRUFNUMMERN");
            // CASCADE also drops the triggers on ADRESSEN and ANSPRECH that call this function.
            // Without it PostgreSQL refuses to drop a function still in use.
            c->ExecuteDirect("DROP FUNCTION KLWRUFNUMMERN_PFLEGEN() CASCADE");
        } else if (my) {
            // A MariaDB trigger belongs to one table and one event, hence six names. A trigger
            // left behind would make later writes to ADRESSEN or ANSPRECH fail, since the table
            // and the procedure are gone.
            for (const char* t : {"AI_ADRESSEN", "AU_ADRESSEN", "BD_ADRESSEN", "AI_ANSPRECH", "AU_ANSPRECH",
                                  "AD_ANSPRECH"})
                c->ExecuteDirect(std::string("DROP TRIGGER TRG_KLWRUFNUMMERN_") + t);
            c->ExecuteDirect("DROP PROCEDURE KLWRUFNUMMERN_EINTRAGEN");
            c->ExecuteDirect("DROP TABLE KLWRUFNUMMERN");
        } else {
            // The triggers must go before the table, because Firebird does not drop a table that
            // trigger code still depends on.
            c->ExecuteDirect("DROP TRIGGER TRG_KLWRUFNUMMERN_ADRESSEN");
            c->ExecuteDirect("DROP TRIGGER TRG_KLWRUFNUMMERN_ANSPRECH");
            c->ExecuteDirect("DROP TABLE KLWRUFNUMMERN");
        }
        // Checks the preparation itself. With the table still present, the call below would be
        // refused instead of filling anything.
        EXPECT_FALSE(suitedb::HasTable(*c, suitedb::NumberTable));
    }
    int64_t addresses = 0;
    {
        // The count comes from a short connection of its own, closed again before AddNumberTable
        // changes the schema, so no open session holds locks on the tables.
        auto c = suitedb::OpenAdmin(location);
        addresses = Scalar(*c, "SELECT COUNT(*) FROM ADRESSEN");
    }
    suitedb::AddNumberTable(location, {});
    auto c = suitedb::OpenAdmin(location);
    EXPECT_TRUE(suitedb::HasTable(*c, suitedb::NumberTable));
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM ADRESSEN"), addresses);
    const auto numbers = suitetest::NumberRows(*c);
    // With 60 addresses and 40 contacts, more than 60 numbers must come out. The comparison after
    // it shows that the existing rows were read completely.
    EXPECT_GT(numbers.size(), 60u);
    EXPECT_EQ(numbers, suitetest::ExpectedNumberRows(*c));
    // The triggers came with it.
    InsertAddress(*c, 100000, "99999", "0761 42", "");
    // The number is stored as bare digits, so "0761 42" is found as 076142. Key 100000 and NR
    // 99999 lie well beyond the 60 generated addresses.
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM KLWRUFNUMMERN WHERE NUMMER = '076142'"), 1);
    // Closes the connection before the second call, which must fail because the table now exists
    // and not because of an open session.
    c.reset();
    EXPECT_THROW(suitedb::AddNumberTable(location, {}), suitedb::ESuiteDb);
}

TEST_P(SuiteDb, CaseInsensitiveSearchFindsUmlauts) {
    SUITE_LOCATION_OR_SKIP(location, "umlaut");
    suitedb::Create(location, {suitedb::Content::Empty, {}}, {});
    auto c = suitedb::OpenAdmin(location);
    // \xFC is the small u umlaut as a single Windows-1252 byte, the form in which the programs
    // pass text. "Mueller" is stored beside it to show that the two spellings stay apart.
    InsertAddress(*c, 1, "1", "", "", "M\xFCller");
    InsertAddress(*c, 2, "2", "", "", "Mueller");
    // Each spelling must find exactly one row. None would mean that UPPER leaves the umlaut alone,
    // and two that the server treats it as "ue".
    for (const char* search : {"M\xDCLLER", "m\xFCller", "M\xFCller"})
        EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM ADRESSEN WHERE UPPER(NAME) = UPPER(:S)", {db::Value(search)}), 1)
            << search;
    // The name must come back as the same single byte, so the conversion to and from the server's
    // character set loses nothing.
    EXPECT_EQ(Text(*c, "SELECT NAME FROM ADRESSEN WHERE LFDNR = 1"), "M\xFCller");
}

TEST_P(SuiteDb, AddressGroupsProcedureJoinsTheShortNames) {
    if (GetParam() == Server::MariaDB)
        GTEST_SKIP() << "the procedure is made on Firebird and PostgreSQL";
    SUITE_LOCATION_OR_SKIP(location, "groups");
    suitedb::Create(location, {suitedb::Content::Empty, {}}, {});
    auto c = suitedb::OpenAdmin(location);
    InsertAddress(*c, 1, "1", "", "");
    InsertAddress(*c, 2, "2", "", "");
    // 'K' is made and assigned before 'GH', so the expected "GH, K" can only come from sorting by
    // short name and not from the order of the rows.
    c->ExecuteDirect("INSERT INTO GRUPPEN (LFDNR, KURZBEZ) VALUES (10, 'K')");
    c->ExecuteDirect("INSERT INTO GRUPPEN (LFDNR, KURZBEZ) VALUES (11, 'GH')");
    c->ExecuteDirect("INSERT INTO GRZUORD (LFDNR, KUNDENLFDNR, GRUPPELFDNR) VALUES (12, 1, 10)");
    c->ExecuteDirect("INSERT INTO GRZUORD (LFDNR, KUNDENLFDNR, GRUPPELFDNR) VALUES (13, 1, 11)");
    auto s = c->Prepare("select * from prc_adressgruppen(:AdressenLfdnr)");
    std::vector<db::Value> row;
    s->Bind(0, 1);
    s->Execute();
    ASSERT_TRUE(s->Fetch(row));
    EXPECT_EQ(row[0].AsText(), "GH, K");
    // The cursor is closed before the same prepared statement gets its next parameter and runs
    // again.
    s->CloseCursor();
    s->Bind(0, 2);
    s->Execute();
    // An address without groups still gives one row, holding NULL. A caller can therefore fetch
    // without first asking whether there are groups.
    ASSERT_TRUE(s->Fetch(row));
    EXPECT_TRUE(row[0].IsNull());
    s->CloseCursor();
}

// The program as a person runs it: settings file, no password on the command line or in
// what it prints, and a clear refusal the second time.
TEST_P(SuiteDb, ProgramMakesTheDatabaseFromTheSettings) {
    SUITE_LOCATION_OR_SKIP(location, "program");
    const suitedb::Login login = suitetest::TestLogin();
    // The process id and the server name make the path unique, so tests running side by side do
    // not overwrite each other's settings.
    const std::string settings =
        std::string(std::getenv("HOME")) + "/suitedb" + std::to_string(::getpid()) + "_" + dbtest::ServerName(GetParam()) + ".ini";
    {
        // The block closes the stream, which puts the text on disk before the program reads it.
        // Both passwords reach the program through this file alone.
        std::ofstream out(settings);
        out << "[SuiteDb]\nServerPassword=" << location.ServerPassword << "\n[Logins]\nAdminUser=" << login.User
            << "\nAdminPassword=" << login.Password << "\n";
    }
    // KX_SUITEDB is a string macro that is joined with the literals around it at compile time. The
    // variable set through env holds for this one command and leaves the test process as it is.
    std::string command = "env KX_SETTINGS_FILE='" + settings + "' '" KX_SUITEDB "' create --kind " +
                          suitedb::TargetName(location.Kind) + " --database '" + location.Database + "'";
    // Host, port and server user are added only where the location has them; otherwise the option
    // is left out and not passed empty.
    if (!location.Host.empty())
        command += " --host '" + location.Host + "'";
    if (location.Port)
        command += " --port " + std::to_string(location.Port);
    if (!location.ServerUser.empty())
        command += " --server-user '" + location.ServerUser + "'";
    // Input comes from /dev/null, so a question for a password would meet the end of input instead
    // of hanging the test. Error output joins standard output, so that both are searched for the
    // password below.
    command += " --addresses 20 --contacts 10 --seed 7 </dev/null 2>&1";
    // Reads until fread gives 0 bytes and only then closes the pipe, so the program never blocks
    // on a full pipe. The result is the wait status of pclose; 0 means a normal end with exit code
    // 0.
    auto run = [&](std::string& output) {
        FILE* p = ::popen(command.c_str(), "r");
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p))
            output.append(buffer, n);
        return ::pclose(p);
    };
    std::string first, second;
    EXPECT_EQ(run(first), 0) << first;
    EXPECT_NE(first.find("made the suite database"), std::string::npos) << first;
    // The command is unchanged, and only the database made by the first run is new. The refusal
    // must show in the exit status as well as in a message.
    EXPECT_NE(run(second), 0);
    EXPECT_NE(second.find("suitedb: "), std::string::npos) << second;
    for (const std::string& out : {first, second})
        EXPECT_EQ(out.find(login.Password), std::string::npos) << out;
    // The file holds passwords in plain text and is not needed once both runs are over.
    std::remove(settings.c_str());
    auto c = db::CreateConnection(suitedb::DialectOf(location.Kind));
    // Opening with the login from the settings shows that the program also made that login. The 20
    // rows match the --addresses option.
    c->Open(suitedb::LoginParams(location, login));
    EXPECT_EQ(Scalar(*c, "SELECT COUNT(*) FROM ADRESSEN"), 20);
}

// Runs each TEST_P above once per server kind listed by AllServers().
INSTANTIATE_TEST_SUITE_P(Servers, SuiteDb, ::testing::ValuesIn(dbtest::AllServers()), suitetest::ServerCaseName);

TEST(NumberEntries, AreTheNonEmptyPartsOfTheMatchCode) {
    // Each doubled semicolon encloses an empty part, which is dropped. The entries stay text, so
    // the leading zeros of "001" and "05" are kept.
    EXPECT_EQ(suitedb::NumberEntries(";001;;05;;"), (std::vector<std::string>{"001", "05"}));
    EXPECT_TRUE(suitedb::NumberEntries(";;;;;").empty());
    EXPECT_TRUE(suitedb::NumberEntries("").empty());
    // The outer semicolons are not required: the parts before the first and after the last
    // separator count too.
    EXPECT_EQ(suitedb::NumberEntries("12;34"), (std::vector<std::string>{"12", "34"}));
}

} // namespace
