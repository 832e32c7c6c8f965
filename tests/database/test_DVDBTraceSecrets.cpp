// Business objects' writes traced with the diagnosis log's SQL switch on: a user row's
// password reaches the log as "***" in every statement that carries it, through both
// providers on every server kind, while the other values stay readable.
#include "database/DVDBGenerator.h"
#include "database/DVDBObject.h"
#include "tests/database/LiveDatabase.h"
#include "tests/database/TestLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using dbtest::Family;
using dbtest::Server;

namespace {

// One list describes the table everywhere: the real table, the metadata, the query and the
// object's fields are all built from it and so cannot drift apart. It is static, so the returned
// reference stays valid after the call.
const std::vector<querytest::FieldDef>& UserFields() {
    static const std::vector<querytest::FieldDef> fields{
        {"LFDNR", dvftInteger, 0, true},   {"KUERZEL", dvftVarchar, 3},     {"PASSWORT", dvftVarchar, 35},
        {"ANGELEGTAM", dvftTimestamp},     {"ANGELEGTVON", dvftVarchar, 3}, {"GEAENDERTAM", dvftTimestamp, 0, false, true},
        {"GEAENDERTVON", dvftVarchar, 3}};
    return fields;
}

class TUserObject : public TDVDBObject {
public:
    using TDVDBObject::TDVDBObject;

    std::string ClassName() const override { return "TUserObject"; }

    void CreateFields() override {
        Query->Generate();
        for (const auto& table : Query->Tables)
            for (const auto& f : table->Fields)
                querytest::AddFieldFor(UserFields(), f->FieldName, f->OutputName, ds);
        // The lookups come after the loop because they can only find fields that have already been
        // added to ds.
        LfdnrField = ds->FindField("LFDNR");
        AngelegtAmField = ds->FindField("ANGELEGTAM");
        AngelegtVonField = ds->FindField("ANGELEGTVON");
        GeaendertAmField = ds->FindField("GEAENDERTAM");
        GeaendertVonField = ds->FindField("GEAENDERTVON");
    }

    TDVDBObject* NewEditable() override { return nullptr; }
    TDVDBObject* NewReadOnly() override { return nullptr; }
};

// The logged values of the parameters of that name, in order.
std::vector<std::string> Params(const std::string& Log, const std::string& Name) {
    // [^>]* passes over further attributes, and the group ends at the next "<", so a value comes
    // back still escaped. Name goes into the pattern as it is and must hold no regex characters.
    // The regex is a named object because the iterators keep pointing to it.
    const std::regex param("<Param Name=\"" + Name + "\"[^>]*>([^<]*)</Param>");
    std::vector<std::string> values;
    for (auto it = std::sregex_iterator(Log.begin(), Log.end(), param); it != std::sregex_iterator(); ++it)
        values.push_back((*it)[1]);
    return values;
}

class TracedSecrets : public dbtest::LiveDatabase {
protected:
    // The default generator is global and was made for this test's provider, so it is taken back
    // here; otherwise it would still be in place after that provider is gone. The object's pool is
    // dropped while the connection and its provider still exist.
    void TearDown() override {
        DGS()->SQL = false;
        DropPool(object);
        connection.ClearPools();
        SetDefaultLfdnrGenerator(nullptr);
    }

    std::string table, generator;
    TDVMetaConnection connection{nullptr};
    TUserObject* object = nullptr;
};

TEST_P(TracedSecrets, AUserInsertAndUpdateShowThePasswordAsStars) {
    table = std::string("SEC_BEN") + FamilyMark();
    dbtest::CreateTable(*raw, Dialect(), table, UserFields());
    generator = "GEN_" + table;
    // The sequence may be left from an earlier run or may not exist yet. The drop's error is
    // ignored, and the create after it then starts from a fresh sequence in both cases.
    try {
        raw->ExecuteDirect("drop sequence " + generator);
    } catch (const db::EDbError&) {
    }
    raw->ExecuteDirect("create sequence " + generator + (Dialect() == db::Dialect::MariaDB ? " nocache" : ""));
    OpenProvider();
    connection.SetDVDBProvider(provider.get());
    querytest::AddMetaTable(connection, table.c_str(), UserFields());
    auto* query = new TDVQuery(nullptr, &connection);
    query->SetName("dvq" + table);
    querytest::AddQueryTable(*query, table.c_str(), "B", "", UserFields());
    SetDefaultLfdnrGenerator(GetDVDBGenerator(provider.get(), generator));
    object = GetPoolObject<TUserObject>(query, nullptr, nullptr, 0, false);

    // Log and switch start only now, after the tables, the metadata and the object are set up, so
    // the text holds the statements of opening, inserting and updating.
    TestLog log;
    DGS()->SQL = true;
    object->OpenEmpty();
    object->Append();
    object->ds->FieldByName("KUERZEL")->SetAsString("ABC");
    // Both passwords contain characters that XML has to escape, so a leak could show in two
    // spellings.
    object->ds->FieldByName("PASSWORT")->SetAsString("Geheim&1");
    object->Post();
    object->Edit();
    object->ds->FieldByName("PASSWORT")->SetAsString("Neu<2>");
    object->Post();
    DGS()->SQL = false;
    log.Close();
    const std::string text = log.Text();

    // The server holds the real password, so the masking touches the log and not the value that is
    // sent.
    EXPECT_EQ(One("select PASSWORT from " + table), "Neu<2>");
    // "Geheim" stands before the "&" and reads the same raw or escaped. The second password has
    // its "<" inside the searched part, so both forms are tried.
    for (const char* secret : {"Geheim", "Neu&lt;2", "Neu<2"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
    // The insert and the update carry the column as a parameter, each shown masked.
    EXPECT_EQ(Params(text, "PASSWORT"), (std::vector<std::string>{"***", "***"})) << text;
    // The short name is readable in both statements, which shows that masking picks out the
    // password by name. The update carries this column too, although only the password was
    // changed.
    EXPECT_EQ(Params(text, "KUERZEL"), (std::vector<std::string>{"ABC", "ABC"})) << text;
}

KX_INSTANTIATE_LIVE(TracedSecrets);

} // namespace
