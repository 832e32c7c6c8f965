// The generated texts of the call log definition on the real databases, through both
// providers: joins and output names, paging, writes with the optimistic check against a
// second connection, the refetch by key, the refill of joined columns and the navigator.
#include "database/DVQuerySlave.h"

#include "Runtime/kxStr.h"
#include "database/DVDBTrace.h"
#include "platform/vcl/DBClient.h"
#include "tests/database/LiveDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

using dbtest::Family;
using dbtest::Server;
using namespace querytest;

namespace {

// Every stamp lies on 1 March 2011 at 14 hours and 5 seconds. The cases differ in minute and
// fraction, and the date searches further down rely on that day.
vcl::TSQLTimeStamp Stamp(uint16_t minute, uint32_t micro) {
    return vcl::TSQLTimeStamp{2011, 3, 1, 14, minute, 5, micro};
}

// The call log definition on a provider of the family, its tables made afresh, and an
// in-memory data set with the fields a business object would give it.
class LiveSlave : public dbtest::LiveDatabase {
protected:
    // Builds everything a case needs, in an order that matters: tables and rows first, then the
    // opened provider, the generated definition, the fields derived from it, and last the slave,
    // whose Init needs the definition and both data sets in place.
    void Bind(const char* tag) {
        const auto [server, family] = GetParam();
        // Test tag and provider family go into the table names, so cases and providers do not meet
        // in the same tables.
        sfx = std::string("_") + tag + (family == Family::DBX ? "D" : "U");
        dbtest::CreateTable(*raw, Dialect(), "KLWPROTOKOLL" + sfx, KLWProtokollFields());
        dbtest::CreateTable(*raw, Dialect(), "ADRESSEN" + sfx, AdressenFields());
        dbtest::CreateTable(*raw, Dialect(), "BENUTZER" + sfx, BenutzerFields());
        // By NR the addresses run K0, K1, K2, K3, which is LFDNR 4, 1, 3, 2. The two orders differ
        // on purpose for the navigator: moving by ID instead of by key would give other results.
        raw->ExecuteDirect("insert into ADRESSEN" + sfx + " (LFDNR, NR, VORNAME, NAME, NAME2, ORT) values "
                           "(1, 'K1', 'Anna', 'Meier', 'X', 'Bonn')");
        raw->ExecuteDirect("insert into ADRESSEN" + sfx + " (LFDNR, NR, VORNAME, NAME, ORT) values "
                           "(2, 'K3', 'Bernd', 'Schulz', 'Essen')");
        raw->ExecuteDirect("insert into ADRESSEN" + sfx + " (LFDNR, NR, NAME, ORT) values (3, 'K2', 'Wolf', 'Ulm')");
        raw->ExecuteDirect("insert into ADRESSEN" + sfx + " (LFDNR, NR, NAME, ORT) values (4, 'K0', 'Kurz', 'Bonn')");
        raw->ExecuteDirect("insert into BENUTZER" + sfx + " (LFDNR, KUERZEL) values (7, 'ABC')");
        OpenProvider();
        AddMetaTables(connection, sfx);
        connection.SetDVDBProvider(provider.get());
        query = AddKLWProtokoll(connection, sfx);
        query->Generate();
        AddFields(fields);
        fields.CreateDataSet();
        select = provider->CreateQuery();
        slave.Query = query;
        slave.SelectQuery = select.get();
        slave.DataSet = &fields;
        slave.Init();
    }

    // The persistent fields a business object gives its data set, named by output name.
    void AddFields(vcl::TDataSet& ds) {
        // Goes through the tables in the order of the definition; the first one is the call log
        // itself, the others are told apart by their prefix.
        for (const auto& table : query->Tables)
            for (const auto& f : table->Fields) {
                const std::vector<FieldDef>& columns = table == *query->Tables.begin() ? KLWProtokollFields()
                                                       : table->Prefix == "ADR"         ? AdressenFields()
                                                                                        : BenutzerFields();
                // The column type is looked up by the name in the table, but the field is created
                // under the output name. NAME of the address table thus becomes ADRNAME and does
                // not collide with NAME of the call log.
                AddFieldFor(columns, f->FieldName, f->OutputName, &ds);
            }
    }

    vcl::TField* F(const char* name) { return fields.FieldByName(name); }

    // Appends a call log row through the slave's insert.
    void AddCall(int32_t lfdnr, int32_t adresse, const vcl::TSQLTimeStamp* changed) {
        // Insert runs before Post, while the new row is still being edited, and takes its values
        // from these fields. A null pointer for the change time leaves GEAENDERTAM null. A failed
        // assertion leaves just this helper, so the calling test would go on.
        fields.Append();
        F("LFDNR")->SetAsInteger(lfdnr);
        F("ANRUFART")->SetAsString("A");
        F("DATUM")->SetAsSQLTimeStamp(Stamp(1, 0));
        F("NAME")->SetAsString("Anrufer " + std::to_string(lfdnr));
        F("ADRESSENLFDNR")->SetAsInteger(adresse);
        F("BENUTZERLFDNR")->SetAsInteger(7);
        F("BEMERKUNG")->SetAsString("lang\r\ntext");
        if (changed)
            F("GEAENDERTAM")->SetAsSQLTimeStamp(*changed);
        ASSERT_TRUE(slave.Insert(lhRaise));
        fields.Post();
    }

    std::string sfx;
    TDVMetaConnection connection{nullptr};
    TDVQuery* query = nullptr;
    vcl::TClientDataSet fields{nullptr};
    std::unique_ptr<TDVDBQuery> select;
    TDVQuerySlave slave;

public:
    // Bind can stop before the select statement exists, hence the null checks. The data sets are
    // closed before the pools of the connection are cleared.
    void TearDown() override {
        if (select && select->DataSet)
            select->DataSet->Close();
        fields.Close();
        connection.ClearPools();
    }
};

TEST_P(LiveSlave, SelectJoinsPagesAndOrdersInTheDialect) {
    Bind("SEL");
    const vcl::TSQLTimeStamp t = Stamp(2, 123400);
    // Odd numbers get address 1 (Meier), even ones address 2 (Schulz), so the joined name shows
    // which row was read.
    for (int32_t i = 10; i < 14; ++i)
        AddCall(i, i % 2 ? 1 : 2, &t);
    slave.ClearWhere();
    slave.AddFieldCondition("KLWPROTOKOLL" + sfx, "LFDNR", ">=10");
    slave.ApplyWhere();
    slave.SetOrderBy({{F("LFDNR"), true, ""}});
    // Descending the rows are 13, 12, 11, 10. Skipping one and taking two leaves 12 and 11.
    slave.FirstRows = 2;
    slave.SkipRows = 1;
    slave.GenerateSelect();
    select->Open();
    std::vector<std::string> rows;
    for (; !select->DataSet->Eof(); select->DataSet->Next())
        rows.push_back(select->DataSet->FieldByName("LFDNR")->AsString() + " " +
                       select->DataSet->FieldByName("ADRNAME")->AsString() + " " +
                       select->DataSet->FieldByName("BENKUERZEL")->AsString());
    select->DataSet->Close();
    EXPECT_EQ(rows, (std::vector<std::string>{"12 Schulz ABC", "11 Meier ABC"})) << select->GetSQL();
    // Sorted by a text column with a collation (Firebird's only).
    slave.SetOrderBy({{F("ADRNAME"), false, "WIN1252"}, {F("LFDNR"), false, ""}});
    // The window stays set from one GenerateSelect to the next, so both values go back to 0 for
    // the whole result. Rows 11 and 13 share the name Meier, and the second sort entry puts 11
    // first.
    slave.FirstRows = 0;
    slave.SkipRows = 0;
    slave.GenerateSelect();
    select->Open();
    EXPECT_EQ(select->DataSet->FieldByName("LFDNR")->AsInteger(), 11) << select->GetSQL();
    select->DataSet->Close();
    // Distinct, the window at its start.
    query->Distinct = true;
    // Distinct changes the definition, so Init runs again before the text is built. The condition
    // applied earlier still holds; the lowest row is 10, an even number, and so belongs to Schulz.
    slave.Init();
    slave.SetOrderBy({{F("LFDNR"), false, ""}});
    slave.FirstRows = 1;
    slave.GenerateSelect();
    select->Open();
    EXPECT_EQ(select->DataSet->FieldByName("ADRNAME")->AsString(), "Schulz") << select->GetSQL();
    select->DataSet->Close();
    if (provider->DBaseType() == dbtFirebird) {
        // The InterBase form of the window runs on Firebird as well.
        provider->SetDBaseType(dbtInterbase);
        // One row after skipping two becomes "rows 3 to 3". Of 10, 11, 12, 13 that is 12.
        slave.SetOrderBy({{F("LFDNR"), false, ""}});
        slave.FirstRows = 1;
        slave.SkipRows = 2;
        slave.GenerateSelect();
        select->Open();
        EXPECT_EQ(select->DataSet->FieldByName("LFDNR")->AsInteger(), 12) << select->GetSQL();
        select->DataSet->Close();
        provider->SetDBaseType(dbtFirebird);
    }
}

// The data set stays in edit mode throughout, because FetchRow and RefreshJoinedTables write into
// its fields. Cancel at the end drops these values.
TEST_P(LiveSlave, FetchRowAndRefillOfTheJoinedColumns) {
    Bind("FET");
    const vcl::TSQLTimeStamp t = Stamp(3, 500);
    AddCall(20, 1, &t);
    fields.Edit();
    // Both values are spoilt in memory only. Getting "Anrufer 20" and "Meier" back proves that
    // FetchRow reads the row again by its key and fills own and joined columns alike.
    F("NAME")->SetAsString("falsch");
    F("ADRNAME")->Clear();
    EXPECT_TRUE(slave.FetchRow("LFDNR", 20));
    EXPECT_EQ(F("NAME")->AsString(), "Anrufer 20");
    EXPECT_EQ(F("ADRNAME")->AsString(), "Meier");
    EXPECT_EQ(F("BENKUERZEL")->AsString(), "ABC");
    EXPECT_EQ(F("BEMERKUNG")->AsString(), "lang\r\ntext");
    EXPECT_EQ(F("GEAENDERTAM")->AsSQLTimeStamp(), t);
    // Just the reference changes, and nothing is written to the database. RefreshJoinedTables
    // reads address 2 by the new value and replaces the joined columns.
    F("ADRESSENLFDNR")->SetAsInteger(2);
    slave.RefreshJoinedTables();
    EXPECT_EQ(F("ADRNAME")->AsString(), "Schulz");
    EXPECT_EQ(F("ADRNR")->AsString(), "K3");
    // A null reference empties the joined columns instead of leaving those of the former address.
    // The reference 99 below, for which no address exists, gives null as well.
    F("ADRESSENLFDNR")->Clear();
    slave.RefreshJoinedTables();
    EXPECT_TRUE(F("ADRNAME")->IsNull());
    F("ADRESSENLFDNR")->SetAsInteger(99);
    slave.RefreshJoinedTables();
    EXPECT_TRUE(F("ADRVORNAME")->IsNull());
    // A key without a row is reported by the return value, not by an exception.
    EXPECT_FALSE(slave.FetchRow("LFDNR", 21));
    fields.Cancel();
}

// RememberTime keeps the change time of the current row, and Update writes only if the database
// still holds that time. A mismatch and a missing row both end in EDSChangedException.
TEST_P(LiveSlave, UpdatesCheckTheChangeTimeAgainstOtherWriters) {
    Bind("UPD");
    const vcl::TSQLTimeStamp t = Stamp(4, 654300);
    AddCall(30, 1, &t);
    AddCall(31, 1, nullptr);
    const std::string log = "KLWPROTOKOLL" + sfx;
    // Row 30: read, then written by the slave.
    fields.First();
    ASSERT_EQ(F("LFDNR")->AsInteger(), 30);
    // The time has to be remembered before the edit. It must come back with its fraction intact,
    // since Update compares it with the stored value.
    slave.RememberTime();
    EXPECT_EQ(slave.OldTime(), t);
    fields.Edit();
    F("NAME")->SetAsString("neu");
    slave.Update(lhRaise);
    fields.Post();
    EXPECT_EQ(One("select NAME from " + log + " where LFDNR=30"), "neu");
    // Another connection changes the time: the same stale time no longer matches.
    raw->ExecuteDirect("update " + log + " set GEAENDERTAM=DATUM where LFDNR=30");
    // RememberTime is deliberately not called again. The slave still expects minute 4, while the
    // row now carries minute 1 from DATUM, so the update matches no row.
    fields.Edit();
    F("NAME")->SetAsString("zu spaet");
    try {
        slave.Update(lhRaise);
        FAIL() << "a stale change time must not match";
    } catch (const EDSChangedException& e) {
        EXPECT_EQ(e.Message(), "Dataset changed");
    }
    fields.Cancel();
    // Row 31 has no change time: it can be updated, until someone gives it one.
    fields.Last();
    ASSERT_EQ(F("LFDNR")->AsInteger(), 31);
    // The remembered time is now null. A plain "=" never matches null in SQL, so the update has to
    // treat this case on its own. Once the row gets a time, the remembered null no longer fits and
    // the next update raises.
    slave.RememberTime();
    fields.Edit();
    F("NAME")->SetAsString("ohne Zeit");
    slave.Update(lhRaise);
    fields.Post();
    EXPECT_EQ(One("select NAME from " + log + " where LFDNR=31"), "ohne Zeit");
    raw->ExecuteDirect("update " + log + " set GEAENDERTAM=DATUM where LFDNR=31");
    fields.Edit();
    EXPECT_THROW(slave.Update(lhRaise), EDSChangedException);
    fields.Cancel();
    // Deleted elsewhere: not reported as written.
    raw->ExecuteDirect("delete from " + log + " where LFDNR=31");
    fields.Edit();
    // A real time is set and remembered, so the failure here does not come from a null: the row
    // itself is gone.
    F("GEAENDERTAM")->SetAsSQLTimeStamp(t);
    slave.RememberTime();
    EXPECT_THROW(slave.Update(lhRaise), EDSChangedException);
    fields.Cancel();
}

TEST_P(LiveSlave, ChangedColumnsOnlyWriteWhatChanged) {
    Bind("CHG");
    const vcl::TSQLTimeStamp t = Stamp(5, 0);
    AddCall(40, 1, &t);
    const std::string log = "KLWPROTOKOLL" + sfx;
    // The row as a business object reads it: through its own editable select, whose
    // fields know the values read.
    auto read = provider->CreateQuery({}, true);
    read->MakeEditable();
    AddFields(*read->DataSet);
    // A second slave works on the fields of its own select. The in-memory data set of the fixture
    // is no use here, since the comparison needs fields that know the values read from the
    // database.
    TDVQuerySlave object;
    object.Query = query;
    object.SelectQuery = read.get();
    object.DataSet = read->DataSet;
    object.Init();
    object.AddFieldCondition(log, "LFDNR", "=40");
    object.ApplyWhere();
    object.GenerateSelect();
    read->Open();
    vcl::TDataSet& ds = *read->DataSet;
    // This mode builds its own update statement from the changed columns, which ChangedUpdateQuery
    // returns.
    object.SetChangedOnly(true);
    ASSERT_NE(object.ChangedUpdateQuery(), nullptr);
    // Another writer's change of a column this update does not touch survives.
    raw->ExecuteDirect("update " + log + " set RUFNUMMER='0228' where LFDNR=40");
    ds.Edit();
    // The data set still holds the RUFNUMMER read before the other writer's change. An update of
    // all columns would put the old number back; with just NAME in the set list, '0228' stays.
    ds.FieldByName("NAME")->SetAsString("eins");
    object.Update(lhRaise);
    ds.Post();
    EXPECT_EQ(object.LastSetList(), "NAME=:NAME");
    const std::string text = object.ChangedUpdateQuery()->GetSQL();
    EXPECT_EQ(Trim(text), "update " + log + " set NAME=:NAME where LFDNR=:LFDNR");
    EXPECT_EQ(One("select RUFNUMMER from " + log + " where LFDNR=40"), "0228");
    EXPECT_EQ(One("select NAME from " + log + " where LFDNR=40"), "eins");
    ds.Edit();
    // ADRORT belongs to the joined address table, so its change does not enter the set list. The
    // list does not follow the order of assignment either: NAME is set first here but comes out
    // second.
    ds.FieldByName("ADRORT")->SetAsString("x");
    ds.FieldByName("NAME")->SetAsString("drei");
    ds.FieldByName("RUFNUMMER")->SetAsString("0221");
    object.Update(lhRaise);
    EXPECT_EQ(object.LastSetList(), "RUFNUMMER=:RUFNUMMER,NAME=:NAME");
    // Another set of changed columns needs another statement text.
    EXPECT_NE(object.ChangedUpdateQuery()->GetSQL(), text);
    EXPECT_EQ(One("select RUFNUMMER from " + log + " where LFDNR=40"), "0221");
    // Nothing changed: no statement, even for a row that is gone; a change then is not
    // reported as written.
    ds.Cancel();
    // Closing and reopening reads the row afresh, so that its values count as unchanged before the
    // row is deleted behind the data set's back.
    ds.Close();
    read->Open();
    raw->ExecuteDirect("delete from " + log + " where LFDNR=40");
    ds.Edit();
    // With an empty set list Update returns without running a statement, so the missing row goes
    // unnoticed. As soon as NAME changes, the statement runs, finds no row and raises.
    object.Update(lhRaise);
    ds.FieldByName("NAME")->SetAsString("vier");
    EXPECT_THROW(object.Update(lhRaise), EDSChangedException);
    ds.Cancel();
    ds.Close();
}

TEST_P(LiveSlave, DeleteAndLockByKey) {
    Bind("DEL");
    AddCall(50, 1, nullptr);
    AddCall(51, 1, nullptr);
    const std::string log = "KLWPROTOKOLL" + sfx;
    // Lock and Delete take the key from the current row of the data set, so it has to stand on row
    // 50 first. Row 51 must survive.
    fields.First();
    slave.Lock(lhRaise);
    slave.Delete(lhRaise);
    EXPECT_EQ(One("select count(*) from " + log), "1");
    EXPECT_EQ(One("select LFDNR from " + log), "51");
}

TEST_P(LiveSlave, NavigatorMovesByTheKeyWithinTheCondition) {
    Bind("NAV");
    const std::string adressen = "ADRESSEN" + sfx;
    TSQLSingleDS single;
    // The select returns NR next to the ID, because the statements for the prior and next record
    // compare with the key of the current row.
    auto current = provider->CreateQuery("select LFDNR, NR from " + adressen + " where LFDNR=:LFDNR", true);
    single.DataSet = current->DataSet;
    single.SetProvider(provider.get());
    single.SetIDField("LFDNR");
    single.SetTable(adressen);
    single.SetKeyField("NR");
    // K0 Bonn (4), K1 Bonn (1), K2 Ulm (3), K3 Essen (2); Ulm is outside the condition.
    single.SetCondition("ORT='Bonn' or ORT='Essen'");
    // The data set is not open yet, so there is no current key to move from. Prior then falls back
    // to the first matching record, 4, and Next to the last, 2.
    EXPECT_FALSE(single.HasRecord());
    EXPECT_EQ(single.PriorOrFirst(), 4);
    EXPECT_EQ(single.NextOrLast(), 2);
    // Puts the navigator on another record: the parameter is set while the data set is closed and
    // takes effect with the next Open.
    const auto at = [&](int32_t id) {
        current->DataSet->Close();
        current->Params->ParamByName("LFDNR")->SetAsInteger(id);
        current->Open();
    };
    // K0 is the first key, so there is no prior record and PriorOrFirst stays on 4.
    at(4);
    EXPECT_TRUE(single.HasRecord());
    EXPECT_EQ(single.PriorOrFirst(), 4);
    EXPECT_EQ(single.NextOrLast(), 1);
    // From K1 the next key would be K2, but that address is in Ulm; the step goes on to K3, which
    // is record 2.
    at(1);
    EXPECT_EQ(single.NextOrLast(), 2);
    // K3 is the last key, so NextOrLast stays on 2. Backwards, Ulm is passed over again and K1
    // follows.
    at(2);
    EXPECT_EQ(single.NextOrLast(), 2);
    EXPECT_EQ(single.PriorOrFirst(), 1);
    current->DataSet->Close();
}

TEST_P(LiveSlave, FullTextConditionsRunInTheDialect) {
    Bind("FTX");
    const vcl::TSQLTimeStamp t = Stamp(6, 0);
    AddCall(60, 1, &t);
    AddCall(61, 2, &t);
    // Returns the numbers of the matching rows, each followed by a blank. ClearWhere drops the
    // condition of the previous search, and the parentheses keep the search condition together.
    // The fixed order makes the text comparable.
    const auto keys = [&](const std::string& text, uint8_t mode) {
        slave.ClearWhere();
        slave.AddCondition("(" + query->FullTextSQL(text, true, mode, -1) + ")");
        slave.ApplyWhere();
        slave.SetOrderBy({{F("LFDNR"), false, ""}});
        slave.GenerateSelect();
        select->Open();
        std::string out;
        for (; !select->DataSet->Eof(); select->DataSet->Next())
            out += select->DataSet->FieldByName("LFDNR")->AsString() + " ";
        select->DataSet->Close();
        return out;
    };
    // The names come from the joined addresses: row 60 belongs to Meier, row 61 to Schulz. Two
    // dots leave the end or the beginning of the word open, and case does not matter. "NRUFER" is
    // found inside "Anrufer 60" and "Anrufer 61".
    EXPECT_EQ(keys("mei..", 2), "60 ");
    EXPECT_EQ(keys("..ulz", 2), "61 ");
    EXPECT_EQ(keys("schulz.", 2), "61 ");
    EXPECT_EQ(keys("NRUFER", 2), "60 61 ");
    // The memo holds "lang", also in other case; "%" and "_" are no wildcards there.
    EXPECT_EQ(keys("LANG", 2), "60 61 ");
    EXPECT_EQ(keys("l_ng", 2), "");
    // The stored values carry a time of day, such as 14:01:05, so a search for a date has to cover
    // the whole day and not just midnight.
    EXPECT_EQ(keys("1.3.2011", 0), "60 61 ");
    EXPECT_EQ(keys("2.3.2011", 0), "");
}

TEST_P(LiveSlave, CheckDatabaseFindsTheLiveTables) {
    Bind("CDB");
    // This table is known to the definition but was not created in the database. The second query
    // joins it to an existing table: one missing table is enough to make TablesExist false.
    auto* absent = new TDVMetaTable(nullptr, &connection);
    absent->TableName = "NOTTHERE" + sfx;
    TDVQuery* other = new TDVQuery(nullptr, &connection);
    AddQueryTable(*other, ("KLWPROTOKOLL" + sfx).c_str(), "", "", {{"LFDNR", dvftInteger, 0, true}});
    AddQueryTable(*other, absent->TableName.c_str(), "", "", {{"LFDNR", dvftInteger}});
    TDVMetaData data(nullptr);
    data.DVDBProvider = provider.get();
    connection.SetDVMetaData(&data);
    connection.CheckDatabase();
    // The table is found although its name is given in lower case.
    EXPECT_TRUE(connection.FindTable("klwprotokoll" + sfx)->ExistsInDB);
    EXPECT_TRUE(connection.FindTable("BENUTZER" + sfx)->ExistsInDB);
    EXPECT_FALSE(absent->ExistsInDB);
    EXPECT_TRUE(query->TablesExist);
    EXPECT_FALSE(other->TablesExist);
    // The connection belongs to the fixture and outlives the local meta data object, so the
    // pointer is taken back before that object is destroyed.
    connection.SetDVMetaData(nullptr);
}

KX_INSTANTIATE_LIVE(LiveSlave);

} // namespace
