// The private-address condition: its SQL per user and groups, the parameters it binds, and
// which addresses it lets through on each server kind.
#include "datamodel/Adressen.h"

#include "database/prgdataobj.h"
#include "tests/database/DbProviders.h"
#include "tests/datamodel/SuiteDatabases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// The ":NAME" parameters of an SQL text (the framework's own parser).
std::set<std::string> ParamNames(const std::string& SQL) {
    // The set drops repeats, so a text that names :PRIVATBENUTZERLFDNR twice yields that name once
    // and can be compared with the set from BoundNames.
    vcl::TParams params;
    const std::vector<std::string> names = params.ParseSQL(SQL, false);
    return {names.begin(), names.end()};
}

// Builds a parameter list from the condition's own text, lets SetParams fill it and collects the
// names that ended up bound. Parsing with true creates the parameters in the list, so this has to
// happen before SetParams; a parameter that SetParams skips stays unbound and is missing from the
// result.
std::set<std::string> BoundNames(const TPrivatAdressenCondition& Condition) {
    vcl::TParams params;
    params.ParseSQL(Condition.SQL, true);
    Condition.SetParams(&params);
    std::set<std::string> bound;
    for (int32_t i = 0; i < params.Count(); ++i)
        if (params[i]->Bound())
            bound.insert(params[i]->Name());
    return bound;
}

// One call of PrivatAdressenCondition and the exact text it must give. Name becomes part of the
// test's name, so it has to be unique and made of letters, digits or underscores.
struct GoldenCase {
    const char* Name;
    const char* Alias;
    int64_t User;
    std::vector<int64_t> Groups;
    const char* SQL;
};

class PrivatCondition : public ::testing::TestWithParam<GoldenCase> {};

// The text is compared character by character, so a changed blank or a different order of the
// branches fails here even if the SQL means the same.
TEST_P(PrivatCondition, IsTheRuleWithTheUserAndGroupsBound) {
    const GoldenCase& c = GetParam();
    const TPrivatAdressenCondition condition = PrivatAdressenCondition(c.Alias, c.User, c.Groups);
    EXPECT_EQ(condition.SQL, c.SQL);
    // Every parameter the text names is bound, and nothing else.
    EXPECT_EQ(BoundNames(condition), ParamNames(condition.SQL));
    vcl::TParams params;
    params.ParseSQL(condition.SQL, true);
    condition.SetParams(&params);
    EXPECT_EQ(params.ParamByName("PRIVATBENUTZERLFDNR")->AsLargeInt(), c.User);
    // Group parameters count from 1 in the order of the list: {5, 9} binds PRIVATGRUPPE1 to 5 and
    // PRIVATGRUPPE2 to 9.
    for (size_t i = 0; i < c.Groups.size(); ++i)
        EXPECT_EQ(params.ParamByName("PRIVATGRUPPE" + std::to_string(i + 1))->AsLargeInt(), c.Groups[i]);
}

// Without groups the branch for PRIVATMODUS=2 is left out entirely, because an empty "in ()" is
// not standard SQL. The third case uses another alias, two groups and user 3000000000, a number
// above the 32-bit range that would be damaged if it passed through an int32_t on its way to the
// parameter.
INSTANTIATE_TEST_SUITE_P(
    Users, PrivatCondition,
    ::testing::Values(
        GoldenCase{"WithoutGroups", "K", 7, {},
                   "(K.PRIVATMODUS is NULL or K.PRIVATMODUS=0 or (K.PRIVATMODUS=1 and K.PRIVATFUER=:PRIVATBENUTZERLFDNR) "
                   "or (K.PRIVATMODUS=3 and exists (select ADRESSENBENUTZERZUORD.LFDNR from ADRESSENBENUTZERZUORD where "
                   "ADRESSENBENUTZERZUORD.ADRESSENLFDNR=K.LFDNR and "
                   "ADRESSENBENUTZERZUORD.BENUTZERLFDNR=:PRIVATBENUTZERLFDNR)))"},
        GoldenCase{"OneGroup", "K", 7, {5},
                   "(K.PRIVATMODUS is NULL or K.PRIVATMODUS=0 or (K.PRIVATMODUS=1 and K.PRIVATFUER=:PRIVATBENUTZERLFDNR) "
                   "or (K.PRIVATMODUS=2 and K.PRIVATBENUTZERGRUPPELFDNR in (:PRIVATGRUPPE1)) "
                   "or (K.PRIVATMODUS=3 and exists (select ADRESSENBENUTZERZUORD.LFDNR from ADRESSENBENUTZERZUORD where "
                   "ADRESSENBENUTZERZUORD.ADRESSENLFDNR=K.LFDNR and "
                   "ADRESSENBENUTZERZUORD.BENUTZERLFDNR=:PRIVATBENUTZERLFDNR)))"},
        GoldenCase{"TwoGroupsOtherAlias", "ADRESSEN", 3000000000, {5, 9},
                   "(ADRESSEN.PRIVATMODUS is NULL or ADRESSEN.PRIVATMODUS=0 or (ADRESSEN.PRIVATMODUS=1 and "
                   "ADRESSEN.PRIVATFUER=:PRIVATBENUTZERLFDNR) or (ADRESSEN.PRIVATMODUS=2 and "
                   "ADRESSEN.PRIVATBENUTZERGRUPPELFDNR in (:PRIVATGRUPPE1,:PRIVATGRUPPE2)) or (ADRESSEN.PRIVATMODUS=3 "
                   "and exists (select ADRESSENBENUTZERZUORD.LFDNR from ADRESSENBENUTZERZUORD where "
                   "ADRESSENBENUTZERZUORD.ADRESSENLFDNR=ADRESSEN.LFDNR and "
                   "ADRESSENBENUTZERZUORD.BENUTZERLFDNR=:PRIVATBENUTZERLFDNR)))"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The short form of the call takes user and groups from the global program data. That object is
// shared with other tests, so both values are saved first and put back before the checks.
TEST(PrivatCondition, OfTheProgramUserTakesTheProgramData) {
    TPrgData* data = PrgData();
    const int64_t savedUser = data->UserLfdnr;
    const std::string savedGroups = data->UserGroups->GetDelimitedText();
    data->UserLfdnr = 42;
    data->UserGroups->SetText("3,4");
    const TPrivatAdressenCondition condition = PrivatAdressenCondition("K");
    data->UserLfdnr = savedUser;
    data->UserGroups->SetText(savedGroups);
    // The program data is already restored here, so these checks also show that the condition
    // holds its own copy of user and groups instead of reading them later.
    EXPECT_EQ(condition.UserLfdnr, 42);
    EXPECT_EQ(condition.Groups, (std::vector<int64_t>{3, 4}));
    EXPECT_EQ(condition.SQL, PrivatAdressenCondition("K", 42, {3, 4}).SQL);
}

// ---- On the suite databases -----------------------------------------------------------

class PrivatLive : public suitetest::SuiteTest {};

// The rows come in pairs, one for user 7 and one for someone else: 3 and 4 by user, 5 and 6 by
// group, 7 and 8 by the assignment table. Rows 1 (PRIVATMODUS NULL) and 2 (0) are open to
// everyone.
TEST_P(PrivatLive, LetsThroughPublicRowsAndThoseOfTheUserHisGroupsAndHisList) {
    SUITE_LOCATION_OR_SKIP(location, "privat");
    suitedb::Create(location, {suitedb::Content::Empty, {}}, {});
    {
        // The inner block ends the admin connection's life before the provider opens the same
        // database.
        auto c = suitedb::OpenAdmin(location);
        for (const char* sql : {
                 "INSERT INTO BENUTZER (LFDNR, KUERZEL) VALUES (7, 'AAA')",
                 "INSERT INTO BENUTZER (LFDNR, KUERZEL) VALUES (8, 'BBB')",
                 "INSERT INTO BENUTZERGRUPPEN (LFDNR) VALUES (5)",
                 "INSERT INTO BENUTZERGRUPPEN (LFDNR) VALUES (6)",
                 "INSERT INTO ADRESSEN (LFDNR, NR, ART) VALUES (1, '1', 'K')",
                 "INSERT INTO ADRESSEN (LFDNR, NR, ART, PRIVATMODUS) VALUES (2, '2', 'K', 0)",
                 "INSERT INTO ADRESSEN (LFDNR, NR, ART, PRIVATMODUS, PRIVATFUER) VALUES (3, '3', 'K', 1, 7)",
                 "INSERT INTO ADRESSEN (LFDNR, NR, ART, PRIVATMODUS, PRIVATFUER) VALUES (4, '4', 'K', 1, 8)",
                 "INSERT INTO ADRESSEN (LFDNR, NR, ART, PRIVATMODUS, PRIVATBENUTZERGRUPPELFDNR) VALUES (5, '5', 'K', 2, 5)",
                 "INSERT INTO ADRESSEN (LFDNR, NR, ART, PRIVATMODUS, PRIVATBENUTZERGRUPPELFDNR) VALUES (6, '6', 'K', 2, 6)",
                 "INSERT INTO ADRESSEN (LFDNR, NR, ART, PRIVATMODUS) VALUES (7, '7', 'K', 3)",
                 "INSERT INTO ADRESSEN (LFDNR, NR, ART, PRIVATMODUS) VALUES (8, '8', 'K', 3)",
                 "INSERT INTO ADRESSENBENUTZERZUORD (LFDNR, ADRESSENLFDNR, BENUTZERLFDNR) VALUES (20, 7, 7)",
                 "INSERT INTO ADRESSENBENUTZERZUORD (LFDNR, ADRESSENLFDNR, BENUTZERLFDNR) VALUES (21, 8, 8)",
             })
            c->ExecuteDirect(sql);
    }
    auto provider = dbtest::OpenProvider(dbtest::Family::Uni, GetParam(), suitedb::AdminParams(location));
    // Runs the condition inside a real query and returns the numbers of the visible rows.
    // SetParams needs the parameters of the finished query text, so it comes after CreateQuery and
    // before Open. The order by makes the result comparable as a plain list.
    auto visible = [&](int64_t user, std::vector<int64_t> groups) {
        const TPrivatAdressenCondition condition = PrivatAdressenCondition("K", user, std::move(groups));
        auto query = provider->CreateQuery("select K.LFDNR from ADRESSEN K where " + condition.SQL + " order by K.LFDNR");
        condition.SetParams(query->Params);
        query->Open();
        std::vector<int64_t> rows;
        for (; !query->DataSet->Eof(); query->DataSet->Next())
            rows.push_back(query->DataSet->Fields()->Fields(0)->AsInteger());
        query->DataSet->Close();
        return rows;
    };
    // Group 9 matches no address and merely adds a second parameter. Row 5 comes in through group
    // 5 and disappears in the next check, where the list of groups is empty.
    EXPECT_EQ(visible(7, {5, 9}), (std::vector<int64_t>{1, 2, 3, 5, 7}));
    EXPECT_EQ(visible(7, {}), (std::vector<int64_t>{1, 2, 3, 7}));
    EXPECT_EQ(visible(8, {6}), (std::vector<int64_t>{1, 2, 4, 6, 8}));
    // User 99 has no private rows, no groups and no assignments, which leaves the two public rows.
    EXPECT_EQ(visible(99, {}), (std::vector<int64_t>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Servers, PrivatLive, ::testing::ValuesIn(dbtest::AllServers()), suitetest::ServerCaseName);

} // namespace
