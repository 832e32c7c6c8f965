/*
 * Puts the stores under test beside a second connection, FRaw, through which a test reads, changes
 * or locks rows behind their back. SetUp only installs the clock and the retry hook; MakeDatabase
 * must succeed before anything else is used, since it fills FParams for NewProvider and opens FRaw
 * for the row helpers. TearDown takes the hooks back and closes FRaw before the base removes the
 * database.
 */
#include "tests/datamodel/SetupDatabase.h"

#include "Runtime/kxMsgHook.h"
#include "database/DVDBDialect.h"
#include "database/DVDBTypes.h"
#include "tests/database/DbProviders.h"

namespace setuptest {

void SetupDatabase::SetUp() {
    DVDBTypesInitialization();
    // The function reads FNow at every call, so Advance takes effect at once. It holds this
    // fixture's address and must be replaced in TearDown.
    vcl::SetNowSource([this] { return FNow; });
    // The lock retries wait for nothing.
    SetDVRetrySleep([](uint32_t) {});
}

void SetupDatabase::TearDown() {
    vcl::SetNowSource({});
    SetDVRetrySleep({});
    SetMessageBoxHook({});
    if (FRaw && FRaw->IsOpen()) {
        // LockRow leaves its transaction open, so it is rolled back here. The connection has to be
        // closed before the base drops the database, as Firebird refuses to drop one in use.
        if (FRaw->InTransaction())
            FRaw->Rollback();
        FRaw->Close();
    }
    SuiteTest::TearDown();
}

bool SetupDatabase::MakeDatabase() {
    auto location = Location("setup");
    if (!location)
        return false;
    suitedb::Create(*location, {suitedb::Content::Empty, {}}, suitetest::TestLogin());
    FParams = suitedb::LoginParams(*location, suitetest::TestLogin());
    FRaw = db::CreateConnection(suitedb::DialectOf(location->Kind));
    FRaw->Open(FParams);
    return true;
}

std::unique_ptr<TDVDBProvider> SetupDatabase::NewProvider() {
    auto provider = dbtest::MakeProvider(dbtest::Family::Uni, GetParam(), FParams);
    // The role is part of the login, so it is set before Open.
    provider->SetRoleName(FParams.Role);
    provider->Open();
    return provider;
}

int64_t SetupDatabase::Rows(const char* Table, const std::string& User) {
    // A table name can't be a bound parameter and is joined into the text; the user is bound.
    return suitetest::Scalar(*FRaw, std::string("select count(*) from ") + Table + " where BENUTZERKUERZEL = :U",
                             {db::Value(User)});
}

std::string SetupDatabase::Stored(const std::string& User, const std::string& Key) {
    auto s = FRaw->Prepare("select WERT from SETUP where BENUTZERKUERZEL = :U and SCHLUESSEL = :K");
    s->Bind(0, db::Value(User));
    s->Bind(1, db::Value(Key));
    s->Execute();
    std::vector<db::Value> row;
    std::string value = "<none>";
    if (s->Fetch(row))
        value = row[0].IsNull() ? std::string() : row[0].AsText();
    s->CloseCursor();
    return value;
}

void SetupDatabase::Insert(const std::string& User, const std::string& Key, const std::string& Value) {
    auto s = FRaw->Prepare("insert into SETUP (LFDNR, BENUTZERKUERZEL, SCHLUESSEL, WERT) values (:L, :U, :K, :W)");
    s->Bind(0, db::Value(FNextOtherLfdnr++));
    s->Bind(1, db::Value(User));
    s->Bind(2, db::Value(Key));
    s->Bind(3, db::Value(Value));
    s->Execute();
}

void SetupDatabase::Delete(const char* Table, const std::string& User, const std::string& Key) {
    auto s = FRaw->Prepare(std::string("delete from ") + Table + " where BENUTZERKUERZEL = :U and SCHLUESSEL = :K");
    s->Bind(0, db::Value(User));
    s->Bind(1, db::Value(Key));
    s->Execute();
}

void SetupDatabase::TakeNextRowNumbers(const char* Table, int Count) {
    const std::string next = DVDBDialectOf(dbtest::DBaseTypeOf(GetParam())).GeneratorNextSQL("GEN_LFDNR");
    // The query itself moves the generator on. If it yields 41 and Count is 2, rows 42 and 43 are
    // taken, the numbers the generator would reach next.
    const int64_t n = suitetest::Scalar(*FRaw, next);
    for (int i = 1; i <= Count; ++i) {
        auto s = FRaw->Prepare(std::string("insert into ") + Table +
                               " (LFDNR, BENUTZERKUERZEL, SCHLUESSEL) values (:L, 'OTH', :K)");
        s->Bind(0, db::Value(n + i));
        s->Bind(1, db::Value("Taken" + std::to_string(n + i)));
        s->Execute();
    }
}

void SetupDatabase::LockRow(const char* Table, const std::string& Key) {
    // The update changes no value but locks the row until this transaction ends, so there is no
    // commit here.
    FRaw->Begin();
    auto s = FRaw->Prepare(std::string("update ") + Table +
                           " set LFDNR = LFDNR where BENUTZERKUERZEL = 'ABC' and SCHLUESSEL = :K");
    s->Bind(0, db::Value(Key));
    s->Execute();
}

LockQuestions::LockQuestions(std::function<int32_t()> Answer) {
    // Answer is called anew for each question, so a test can change its reply or release the lock
    // meanwhile. The hook counts into this object, which is why the destructor removes it.
    SetMessageBoxHook([this, Answer](const std::string&, const std::string&, uint32_t) {
        ++Asked;
        return Answer();
    });
}

LockQuestions::~LockQuestions() {
    SetMessageBoxHook({});
}

std::string SetupCaseName(const ::testing::TestParamInfo<dbtest::Server>& info) {
    return dbtest::ServerName(info.param);
}

} // namespace setuptest
