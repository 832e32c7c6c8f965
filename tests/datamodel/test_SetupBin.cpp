/*
 * Checks TSetupBin, which keeps byte strings and string lists per user in table SETUPBIN. Unlike a
 * store that loads all its rows, it selects a key when it is first needed and caches what it
 * finds. The first suite runs on each server kind and covers races, locks and row numbers; the
 * second runs on embedded Firebird and covers list format, statement counts and cache age. A test
 * reaches the moment between lookup and insert through the generator, because the store draws its
 * row number there. Stored bytes are checked through the raw connection, past the cache.
 */
#include "datamodel/SetupBin.h"

#include "datamodel/SetupCommon.h"
#include "datamodel/vzbldm.h"
#include "platform/win/User.h"
#include "tests/database/TestLog.h"
#include "tests/datamodel/SetupDatabase.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using setuptest::LockQuestions;
using setuptest::SetupDatabase;

namespace {

// The suite's GEN_LFDNR, with a moment before a draw in which the test acts as another
// workstation (between the store's lookup and its insert).
class TWindowGenerator : public TDVInterfacedObject, public IDVDBGenerator {
public:
    explicit TWindowGenerator(TDVDBProvider* Provider) : FReal(GetDVDBGenerator(Provider, "GEN_LFDNR")) {}
    // Runs once, before the next draw; empty means an ordinary draw.
    std::function<void()> BeforeNext;

    int32_t FreezeID() override { return FReal->FreezeID(); }
    std::string GetName() const override { return FReal->GetName(); }
    int32_t NextID() override {
        // The callback is taken out before it is called, so a later draw, or one made inside the
        // callback, does not run it again. The real number is drawn afterwards, when the other
        // workstation's row is already in place.
        if (auto before = std::exchange(BeforeNext, nullptr))
            before();
        return FReal->NextID();
    }
    TDVDBProvider* GetProvider() const override { return FReal->GetProvider(); }
    void SetName(const std::string& Value) override { FReal->SetName(Value); }
    void SetValue(int32_t Value) override { FReal->SetValue(Value); }
    void SetProvider(TDVDBProvider* Value) override { FReal->SetProvider(Value); }

private:
    vcl::IPtr<IDVDBGenerator> FReal;
};

class SetupBinStore : public SetupDatabase {
protected:
    // Members are destroyed in reverse order: the store first, then the generator, then the
    // provider that both of them work on. Keep this order when adding members.
    struct Workstation {
        std::unique_ptr<TDVDBProvider> Provider;
        vcl::IPtr<TWindowGenerator> Generator;
        std::unique_ptr<TSetupBin> Store;
    };
    Workstation NewWorkstation(const std::string& User = "ABC") {
        Workstation w;
        w.Provider = NewProvider();
        w.Generator = vcl::IPtr<TWindowGenerator>(new TWindowGenerator(w.Provider.get()));
        // The store gets the same generator object that the struct keeps, so a BeforeNext set
        // through Generator takes effect in the store's next insert.
        w.Store = std::make_unique<TSetupBin>(w.Provider.get(), vcl::IPtr<IDVDBGenerator>(w.Generator.get()));
        w.Store->SetUser(User);
        return w;
    }
    // The stored bytes as text, or "<none>".
    std::string StoredBin(const std::string& User, const std::string& Key) {
        auto s = FRaw->Prepare("select BIN from SETUPBIN where BENUTZERKUERZEL = :U and SCHLUESSEL = :K");
        s->Bind(0, db::Value(User));
        s->Bind(1, db::Value(Key));
        s->Execute();
        std::vector<db::Value> row;
        std::string value = "<none>";
        if (s->Fetch(row)) {
            value.clear();
            if (!row[0].IsNull())
                value = row[0].GetKind() == db::Value::Kind::Blob ? row[0].AsBytes().Data : row[0].AsText();
        }
        s->CloseCursor();
        return value;
    }
};

struct BinRaceCase {
    const char* Name;
    bool OtherFirst;    // the other workstation writes before this one looks the key up
    bool AsDefault;     // this workstation writes a default
    const char* Stored; // what the database holds afterwards
};

// In the window cases the lookup finds nothing, the other store inserts "theirs" during the draw,
// and this store's insert meets that row. In the other two the row exists before the lookup. A
// plain write must win both times and a default must give way both times.
TEST_P(SetupBinStore, AWriteMeetingAnotherWorkstationsRowUpdatesItAndADefaultKeepsIt) {
    SETUP_DATABASE_OR_SKIP();
    Workstation here = NewWorkstation();
    Workstation other = NewWorkstation();
    const BinRaceCase cases[] = {
        {"PlainInTheWindow", false, false, "mine"},
        {"DefaultInTheWindow", false, true, "theirs"},
        {"PlainAfterTheirs", true, false, "mine"},
        {"DefaultAfterTheirs", true, true, "theirs"},
    };
    for (const BinRaceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string key = std::string("Race") + c.Name;
        if (c.OtherFirst)
            other.Store->WriteString(key, "theirs");
        else
            here.Generator->BeforeNext = [&] { other.Store->WriteString(key, "theirs"); };
        if (c.AsDefault)
            here.Store->WriteStringDefault(key, "mine");
        else
            here.Store->WriteString(key, "mine");
        EXPECT_EQ(StoredBin("ABC", key), c.Stored);
        // After a default that gave way, the store has to read "theirs"; caching its own rejected
        // "mine" would make it disagree with the database.
        EXPECT_EQ(here.Store->ReadString(key), c.Stored);
    }
    // One row per key, four in all: no race left a duplicate.
    EXPECT_EQ(Rows("SETUPBIN", "ABC"), 4);
}

TEST_P(SetupBinStore, EveryByteValueAndValuesOver64KBComeBackUnchanged) {
    SETUP_DATABASE_OR_SKIP();
    Workstation w = NewWorkstation();
    // Includes the zero byte, at which a value handled as a C string would end.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    // 70000 bytes exceed 64 KB, which is 65536. As 131 is odd, each run of 256 bytes holds every
    // byte value once, and i / 256 shifts each run by one: byte 0 is 0, byte 256 is 1.
    // Neighbouring runs thus differ, and a lost or swapped block is noticed.
    std::string large;
    for (size_t i = 0; large.size() < 70000; ++i)
        large += char((i * 131 + i / 256) & 0xFF);
    w.Store->WriteString("AllBytes", all);
    w.Store->WriteString("Large", large);
    w.Store->WriteString("Empty", "");
    // A new store has an empty cache, so these reads have to come from the database.
    Workstation fresh = NewWorkstation();
    EXPECT_EQ(fresh.Store->ReadString("AllBytes"), all);
    EXPECT_EQ(fresh.Store->ReadString("Large"), large);
    EXPECT_EQ(StoredBin("ABC", "Large"), large);
    // An empty value is still a present key: it is found, and the read gives "" instead of the
    // default.
    EXPECT_EQ(fresh.Store->FindKey("Empty", false) != 0, true);
    EXPECT_EQ(fresh.Store->ReadStringDef("Empty", "-"), "");
}

// The first write leaves the key in the cache, so the second one takes it for an existing row.
// With the row deleted it must insert again.
TEST_P(SetupBinStore, AWriteAfterAnotherProgramDeletedTheRowWritesItAgain) {
    SETUP_DATABASE_OR_SKIP();
    Workstation w = NewWorkstation();
    w.Store->WriteString("Gone", "old");
    Delete("SETUPBIN", "ABC", "Gone");
    w.Store->WriteString("Gone", "new");
    EXPECT_EQ(StoredBin("ABC", "Gone"), "new");
    EXPECT_EQ(w.Store->ReadString("Gone"), "new");
}

TEST_P(SetupBinStore, ARowNumberTakenAlreadyIsDrawnAgainABoundedNumberOfTimes) {
    SETUP_DATABASE_OR_SKIP();
    Workstation w = NewWorkstation();
    TakeNextRowNumbers("SETUPBIN", 3);
    w.Store->WriteString("Behind", "x");
    EXPECT_EQ(StoredBin("ABC", "Behind"), "x");
    // More numbers are taken than the store tries, so the write has to end in an error that names
    // the key.
    TakeNextRowNumbers("SETUPBIN", SetupStoreRounds + 2);
    try {
        w.Store->WriteString("FarBehind", "y");
        ADD_FAILURE() << "the write did not fail";
    } catch (const vcl::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("FarBehind"), std::string::npos) << e.what();
    }
    EXPECT_EQ(StoredBin("ABC", "FarBehind"), "<none>");
    // The failed key must not enter the cache, or later reads would return a value that was not
    // stored.
    EXPECT_EQ(w.Store->Cache().IndexOf("FarBehind"), -1);
}

TEST_P(SetupBinStore, ALockQuestionTheUserCancelsLeavesTheValueUnwrittenAndLogsTheKey) {
    SETUP_DATABASE_OR_SKIP();
    TestLog log;
    Workstation w = NewWorkstation();
    w.Store->WriteString("Locked", "old");
    // The lock belongs to the raw connection and lasts until its Rollback, so the write has to
    // ask.
    LockRow("SETUPBIN", "Locked");
    {
        LockQuestions questions([] { return int32_t(win::IDCANCEL); });
        w.Store->WriteString("Locked", "new");
        EXPECT_EQ(questions.Asked, 1);
    }
    FRaw->Rollback();
    EXPECT_EQ(StoredBin("ABC", "Locked"), "old");
    // The cancelled value must not reach the cache either: the store goes on reading "old".
    EXPECT_EQ(w.Store->ReadString("Locked"), "old");
    log.Close();
    EXPECT_EQ(log.Count("<TSetupBin.StoreValue Key=\"Locked\""), 1) << log.Text();
}

// The read inside the question happens 61 seconds later and drops the whole cache, including the
// line of the key being written. The write must not hold on to that line across the question.
TEST_P(SetupBinStore, ACacheDroppedInsideALockQuestionLeavesTheWriteWithItsKey) {
    SETUP_DATABASE_OR_SKIP();
    Workstation w = NewWorkstation();
    w.Store->WriteString("Other", "o");
    w.Store->WriteString("Locked", "old");
    LockRow("SETUPBIN", "Locked");
    // Committing on the raw connection releases the lock, so the answer Retry succeeds and the
    // question comes once.
    LockQuestions questions([&] {
        // While the question is open a timer reads the store a minute later: the cache goes.
        Advance(61);
        EXPECT_EQ(w.Store->ReadString("Other"), "o");
        FRaw->Commit();
        return int32_t(win::IDRETRY);
    });
    w.Store->WriteString("Locked", "new");
    EXPECT_EQ(questions.Asked, 1);
    EXPECT_EQ(StoredBin("ABC", "Locked"), "new");
    EXPECT_EQ(w.Store->ReadString("Locked"), "new");
    EXPECT_EQ(w.Store->ReadString("Other"), "o");
}

INSTANTIATE_TEST_SUITE_P(Servers, SetupBinStore, ::testing::ValuesIn(dbtest::AllServers()), setuptest::SetupCaseName);

// ---- What does not differ by server, on the embedded database ---------------------------

class SetupBinValues : public SetupBinStore {};

struct CommaCase {
    const char* Name;
    std::vector<std::string> Items;
    const char* Stored;
};

// Items with a comma, blank, quote or control character are put in quotes, and a quote inside is
// doubled. A list with one empty item is stored as a pair of quotes, because an empty text already
// stands for a list without items.
TEST_P(SetupBinValues, StringListsAreStoredAsCommaTextAndReadBackUnchanged) {
    SETUP_DATABASE_OR_SKIP();
    // The literals with \xDF are split because a hexadecimal escape takes in every hex digit that
    // follows, and the "e" would become part of it.
    const CommaCase cases[] = {
        {"Plain", {"a", "b"}, "a,b"},
        {"Comma", {"a,b", "c"}, "\"a,b\",c"},
        {"Blank", {"Telefon privat=TELEFON2", "x"}, "\"Telefon privat=TELEFON2\",x"},
        {"Quote", {"sagt \"ja\""}, "\"sagt \"\"ja\"\"\""},
        {"ControlCharacter", {"a\tb", "c\r\nd"}, "\"a\tb\",\"c\r\nd\""},
        {"EmptyAmongOthers", {"a", "", "b"}, "a,\"\",b"},
        {"SingleEmpty", {""}, "\"\""},
        {"TrailingEmpty", {"a", ""}, "a,\"\""},
        {"NoItems", {}, ""},
        {"HighCharacters",
         {"Stra\xDF"
          "e=STRASSE",
          "\xE4"},
         "Stra\xDF"
         "e=STRASSE,\xE4"},
    };
    Workstation w = NewWorkstation();
    for (const CommaCase& c : cases) {
        SCOPED_TRACE(c.Name);
        vcl::TStringList list;
        for (const std::string& item : c.Items)
            list.Add(item);
        // The first argument chooses the direction: false saves the list, true loads it.
        w.Store->LoadSaveStrings(false, c.Name, &list);
        EXPECT_EQ(StoredBin("ABC", c.Name), c.Stored);
        Workstation fresh = NewWorkstation();
        vcl::TStringList read;
        // Loading has to replace the content of the list; if it appended, this item would show up
        // in the count below.
        read.Add("left over");
        fresh.Store->LoadSaveStrings(true, c.Name, &read);
        ASSERT_EQ(read.Count(), int32_t(c.Items.size()));
        for (size_t i = 0; i < c.Items.size(); ++i)
            EXPECT_EQ(read[int32_t(i)], c.Items[i]);
    }
}

// The rows are inserted directly, past the store's own writer, because that writer quotes its
// items and would not produce such texts.
TEST_P(SetupBinValues, TextsWrittenByOthersAreReadAsTheClassLibrarysCommaText) {
    SETUP_DATABASE_OR_SKIP();
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"a b,c", {"a", "b", "c"}},  // an unquoted blank separates
        {"\"a b\" c", {"a b", "c"}}, // so does a blank after a quoted item
        {"\"offen,", {"offen,"}},    // an unterminated quote runs to the end
        {"a,,b", {"a", "", "b"}},    // nothing between two commas is an empty item
    };
    Workstation w = NewWorkstation();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].first);
        const std::string key = "Other" + std::to_string(i);
        auto s =
            FRaw->Prepare("insert into SETUPBIN (LFDNR, BENUTZERKUERZEL, SCHLUESSEL, BIN) values (:L, 'ABC', :K, :B)");
        // The row numbers are set by the test instead of being drawn, and differ for each case.
        s->Bind(0, db::Value(int64_t(800000 + i)));
        s->Bind(1, db::Value(key));
        const std::string text = cases[i].first;
        s->Bind(2, db::Value(db::Bytes{text}));
        s->Execute();
        vcl::TStringList list;
        w.Store->ReadStringsDef(key, &list);
        ASSERT_EQ(list.Count(), int32_t(cases[i].second.size()));
        for (size_t j = 0; j < cases[i].second.size(); ++j)
            EXPECT_EQ(list[int32_t(j)], cases[i].second[j]);
    }
}

// Statements of the store's connection as the log's SQL switch writes them.
int Selects(const TestLog& log) {
    return log.Count("\">select LFDNR,BIN from SETUPBIN");
}
// Inserts and updates count together, so a write shows up whichever of the two it needed.
int Writes(const TestLog& log) {
    return log.Count("\">insert into SETUPBIN") + log.Count("\">update SETUPBIN");
}

TEST_P(SetupBinValues, ACachedKeyCostsNoStatementAndAMissingOneASelectPerLookup) {
    SETUP_DATABASE_OR_SKIP();
    Workstation w = NewWorkstation();
    // Written before the log starts, so the select and insert of this first write are not in the
    // counts.
    w.Store->WriteString("Known", "v");
    TestLog log;
    DGS()->Active = true;
    DGS()->SQL = true;
    w.Store->WriteString("Known", "v");
    EXPECT_EQ(w.Store->ReadString("Known"), "v");
    EXPECT_EQ(w.Store->ReadStringDef("Missing", "d"), "d");
    EXPECT_EQ(w.Store->ReadStringDef("Missing", "d"), "d");
    vcl::TStringList list;
    w.Store->ReadStringsDef("Missing", &list);
    DGS()->SQL = false;
    DGS()->Active = false;
    log.Close();
    // All three come from "Missing": a key that was not found is not remembered, so each lookup
    // asks again. "Known" is in the cache, and writing the same value costs no statement at all.
    EXPECT_EQ(Selects(log), 3) << log.Text();
    EXPECT_EQ(Writes(log), 0) << log.Text();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Rows("SETUPBIN", "ABC"), 1);
}

TEST_P(SetupBinValues, TheCacheIsDroppedWhenAMinuteOldUnlessFrozenAndAtEveryNewUser) {
    SETUP_DATABASE_OR_SKIP();
    Workstation w = NewWorkstation();
    w.Store->WriteString("Key", "mine");
    // Changes the row behind the store's back, so the reads below show whether they come from the
    // cache or the database.
    FRaw->ExecuteDirect("update SETUPBIN set BIN = NULL where SCHLUESSEL = 'Key'");
    Advance(59.9);
    EXPECT_EQ(w.Store->ReadString("Key"), "mine");
    Advance(0.1);
    // At 60 seconds the row is read again. It exists with a NULL value, so the result is "" and
    // not the default.
    EXPECT_EQ(w.Store->ReadStringDef("Key", "-"), "");

    w.Store->WriteString("Key", "again");
    // While frozen, the cache survives any age; once that ends, its 600 seconds count and the next
    // read goes to the database.
    w.Store->Frozen = true;
    FRaw->ExecuteDirect("update SETUPBIN set BIN = NULL where SCHLUESSEL = 'Key'");
    Advance(600);
    EXPECT_EQ(w.Store->ReadString("Key"), "again");
    w.Store->Frozen = false;
    EXPECT_EQ(w.Store->ReadStringDef("Key", "-"), "");

    w.Store->WriteString("Key", "ABC's");
    // A new user empties the cache at once, without waiting for the minute, so that one user's
    // value is not read as another's. The same key can then exist for both.
    w.Store->SetUser("XYZ");
    EXPECT_EQ(w.Store->Cache().Count(), 0);
    EXPECT_EQ(w.Store->ReadStringDef("Key", "-"), "-");
    w.Store->WriteString("Key", "XYZ's");
    EXPECT_EQ(StoredBin("ABC", "Key"), "ABC's");
    EXPECT_EQ(StoredBin("XYZ", "Key"), "XYZ's");
}

TEST_P(SetupBinValues, AMustExistReadOfAKeyNoListWritesIsToldEveryTime) {
    SETUP_DATABASE_OR_SKIP();
    Workstation w = NewWorkstation();
    int boxes = 0;
    auto answer = [&](vcl::TCustomForm* Form) {
        auto* box = dynamic_cast<TfrmMsgBox*>(Form);
        ASSERT_NE(box, nullptr);
        EXPECT_NE(box->TextCopy().find(SetupMissingKeyText("Absent")), std::string::npos);
        ++boxes;
        Form->SetModalResult(vcl::mrOk);
    };
    guitest::AnswerNextModal(answer);
    EXPECT_EQ(w.Store->ReadString("Absent"), "");
    // The first read does not silence the second: each one opens its own box and needs its own
    // answer.
    guitest::AnswerNextModal(answer);
    vcl::TStringList list;
    list.Add("x");
    // A missing key still clears the caller's list, so the "x" put in before is gone.
    w.Store->ReadStrings("Absent", &list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(Rows("SETUPBIN", "ABC"), 0);
}

// Without a generator argument the store relies on the data module's GEN_LFDNR. The first
// constructor call comes before the module exists and must raise; the same call works once the
// module has been created.
TEST_P(SetupBinValues, WithoutAGeneratorTheDataModulesRowNumbersAreDrawnAndWithoutAModuleNone) {
    SETUP_DATABASE_OR_SKIP();
    auto provider = NewProvider();
    EXPECT_THROW(TSetupBin store(provider.get()), vcl::EArgumentException);
    TdmVZBL module(nullptr);
    module.GEN_LFDNR->SetProvider(provider.get());
    // FreezeID gives the number that the next draw will return. Finding it in the new row shows
    // that the store drew from the module's generator.
    const int32_t next = module.GEN_LFDNR->FreezeID();
    TSetupBin store(provider.get());
    store.SetUser("ABC");
    store.WriteString("Numbered", "x");
    EXPECT_EQ(suitetest::Scalar(*FRaw, "select LFDNR from SETUPBIN where SCHLUESSEL = 'Numbered'"), next);
}

INSTANTIATE_TEST_SUITE_P(Embedded, SetupBinValues, ::testing::Values(dbtest::Server::FirebirdEmbedded),
                         setuptest::SetupCaseName);

} // namespace
