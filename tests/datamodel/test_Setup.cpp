/*
 * Checks TSetup, a store of keys and text values per user that answers from a cached copy of its
 * rows in table SETUP. The first suite runs on each server kind and plays other workstations or
 * programs through a second store or the fixture's raw connection, then compares the stored row
 * with what the store reads. The second suite builds on the same fixture, runs on embedded
 * Firebird and covers the conversion of values, the log and the message box. Order matters in
 * these tests: rows inserted before Load are in the cache, later ones stay unseen until a reload,
 * and Advance moves the clock on instead of waiting.
 */
#include "datamodel/Setup.h"

#include "datamodel/SetupCommon.h"
#include "platform/win/User.h"
#include "tests/database/TestLog.h"
#include "tests/datamodel/SetupDatabase.h"
#include "tests/fixtures/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using setuptest::LockQuestions;
using setuptest::SetupDatabase;

namespace {

// The stores of two workstations on one suite database.
class SetupStore : public SetupDatabase {
protected:
    // Sets the user but does not load, so each test decides when the cache is filled. The store
    // works on the given provider, which therefore has to live longer than the store.
    std::unique_ptr<TSetup> NewStore(TDVDBProvider* Provider, const std::string& User) {
        auto store = std::make_unique<TSetup>(Provider);
        store->SetUser(User);
        return store;
    }
};

// What a plain write or a default does when another workstation wrote the key after this
// store's last load.
struct RaceCase {
    // Says for each of the two writes whether it goes through WriteStringDefault or WriteString.
    const char* Name;
    bool FirstIsDefault;
    bool SecondIsDefault;
};

// The key is in neither cache when the writes start. The first store inserts the row; the second
// one, still unaware of it, has to cope with finding the row there.
TEST_P(SetupStore, AWriteMeetingAnotherWorkstationsRowUpdatesItAndADefaultKeepsIt) {
    SETUP_DATABASE_OR_SKIP();
    auto p1 = NewProvider();
    auto p2 = NewProvider();
    auto first = NewStore(p1.get(), "ABC");
    auto second = NewStore(p2.get(), "ABC");
    // This row keeps both caches from being empty. An empty cache is read again at every lookup,
    // so without it the second store would see the first one's row and the race would not happen.
    Insert("ABC", "Loaded", "J");
    first->Load();
    second->Load();
    const RaceCase cases[] = {{"PlainAfterPlain", false, false},
                              {"DefaultAfterPlain", false, true},
                              {"PlainAfterDefault", true, false},
                              {"DefaultAfterDefault", true, true}};
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string key = std::string("Race") + c.Name;
        auto write = [&](TSetup& store, bool asDefault, const std::string& value) {
            if (asDefault)
                store.WriteStringDefault(key, value);
            else
                store.WriteString(key, value);
        };
        write(*first, c.FirstIsDefault, "first");
        write(*second, c.SecondIsDefault, "second");
        // Only the second write decides: a default leaves "first" standing, a plain write replaces
        // it with "second". The second store must then read what the database holds, even where
        // its own value was dropped.
        const std::string expected = c.SecondIsDefault ? "first" : "second";
        EXPECT_EQ(Stored("ABC", key), expected);
        EXPECT_EQ(second->ReadStringDef(key, "-"), expected);
        EXPECT_EQ(first->ReadStringDef(key, "-"), "first"); // its cache is younger than a minute
    }
    // One row "Loaded" plus one for each of the four cases; a second insert of the same key would
    // make it more.
    EXPECT_EQ(Rows("SETUP", "ABC"), 5);
}

TEST_P(SetupStore, TheCacheIsReadAgainWhenAMinuteOldUnlessFrozenAndAtEveryLookupWhileEmpty) {
    SETUP_DATABASE_OR_SKIP();
    auto provider = NewProvider();
    auto store = NewStore(provider.get(), "ABC");
    Insert("ABC", "A", "1");
    store->Load();
    Insert("ABC", "B", "2");
    // 59.9 seconds after the load the new row is still unseen; the next 0.1 make it exactly 60,
    // which already counts as old.
    Advance(59.9);
    EXPECT_EQ(store->ReadStringDef("B", "-"), "-");
    Advance(0.1);
    EXPECT_EQ(store->ReadStringDef("B", "-"), "2");

    // Frozen suspends the ageing but does not reset it: after 600 seconds the cache stays in use,
    // and the first lookup after unfreezing reloads at once.
    store->Frozen = true;
    Insert("ABC", "C", "3");
    Advance(600);
    EXPECT_EQ(store->ReadStringDef("C", "-"), "-");
    store->Frozen = false;
    EXPECT_EQ(store->ReadStringDef("C", "-"), "3");

    // Another user without rows: the empty cache is read at every lookup, frozen or not.
    auto empty = NewStore(provider.get(), "XYZ");
    empty->Frozen = true;
    EXPECT_EQ(empty->ReadStringDef("A", "-"), "-");
    Insert("XYZ", "A", "x");
    EXPECT_EQ(empty->ReadStringDef("A", "-"), "x");

    // A new user without a load keeps the lines of the old one until the minute is over.
    store->SetUser("XYZ");
    EXPECT_EQ(store->ReadStringDef("B", "-"), "2");
    Advance(60);
    EXPECT_EQ(store->ReadStringDef("B", "-"), "-");
    EXPECT_EQ(store->ReadStringDef("A", "-"), "x");
}

// The cache still lists the key, so the store starts from an existing line although its row is
// gone. It has to notice that there is nothing to update and insert the row anew; otherwise the
// value would be lost silently.
TEST_P(SetupStore, AWriteAfterAnotherProgramDeletedTheRowWritesItAgain) {
    SETUP_DATABASE_OR_SKIP();
    auto provider = NewProvider();
    auto store = NewStore(provider.get(), "ABC");
    Insert("ABC", "Gone", "old");
    store->Load();
    Delete("SETUP", "ABC", "Gone");
    EXPECT_TRUE(store->StoreValue(store->IndexOfKey("Gone", false), "Gone", "new"));
    EXPECT_EQ(Stored("ABC", "Gone"), "new");
    EXPECT_EQ(store->ReadString("Gone"), "new");
}

TEST_P(SetupStore, ARowNumberTakenAlreadyIsDrawnAgainABoundedNumberOfTimes) {
    SETUP_DATABASE_OR_SKIP();
    auto provider = NewProvider();
    auto store = NewStore(provider.get(), "ABC");
    Insert("ABC", "Loaded", "J");
    store->Load();
    // Three taken numbers are within the bound, so the write gets through on a later draw.
    TakeNextRowNumbers("SETUP", 3); // other programs took them
    store->WriteString("Behind", "x");
    EXPECT_EQ(Stored("ABC", "Behind"), "x");
    EXPECT_EQ(store->ReadStringDef("Behind", "-"), "x");

    // Two more taken numbers than SetupStoreRounds, so the store uses up its attempts and has to
    // raise instead of drawing on without end.
    TakeNextRowNumbers("SETUP", SetupStoreRounds + 2);
    try {
        store->WriteString("FarBehind", "y");
        ADD_FAILURE() << "the write did not fail";
    } catch (const vcl::EDatabaseError& e) {
        // The error has to name the key, so that a reader of the message can tell which setting
        // was not saved.
        EXPECT_NE(std::string(e.what()).find("FarBehind"), std::string::npos) << e.what();
    }
    // A failed insert leaves neither a row nor a line in the cache; otherwise this store would go
    // on reading a value that the database does not hold.
    EXPECT_EQ(Stored("ABC", "FarBehind"), "<none>");
    EXPECT_EQ(store->ReadStringDef("FarBehind", "-"), "-");
}

TEST_P(SetupStore, ALockQuestionTheUserCancelsLeavesTheValueUnwrittenAndLogsTheKey) {
    SETUP_DATABASE_OR_SKIP();
    TestLog log;
    auto provider = NewProvider();
    auto store = NewStore(provider.get(), "ABC");
    Insert("ABC", "Locked", "old");
    store->Load();
    // The raw connection keeps the row locked until its Rollback below, so both writes run into
    // the lock.
    LockRow("SETUP", "Locked");
    {
        // Answers every lock question with Cancel and counts them. StoreValue reports the
        // cancelled write by returning false, while WriteString returns without raising; each asks
        // once, hence two questions and two log entries.
        LockQuestions questions([] { return int32_t(win::IDCANCEL); });
        EXPECT_FALSE(store->StoreValue(store->IndexOfKey("Locked", false), "Locked", "new"));
        store->WriteString("Locked", "newer");
        EXPECT_EQ(questions.Asked, 2);
    }
    // Ends the lock without changing the row, so whatever is read from here on comes from the
    // store's behaviour alone.
    FRaw->Rollback();
    EXPECT_EQ(Stored("ABC", "Locked"), "old");
    EXPECT_EQ(store->ReadString("Locked"), "old");
    log.Close();
    EXPECT_EQ(log.Count("<TSetup.StoreValue Key=\"Locked\""), 2) << log.Text();
}

// An index into the cache is valid only until the next load. The rows are read as First, Second,
// so "Second" has index 1; after the reload inside the question it is the single line at index 0.
// StoreValue therefore has to go by the key, not by the index it was given.
TEST_P(SetupStore, AReloadInsideALockQuestionMovesNoValueToAnotherKey) {
    SETUP_DATABASE_OR_SKIP();
    auto provider = NewProvider();
    auto store = NewStore(provider.get(), "ABC");
    Insert("ABC", "First", "1");
    Insert("ABC", "Second", "2");
    store->Load();
    const int32_t index = store->IndexOfKey("Second", false);
    ASSERT_EQ(index, 1);
    LockRow("SETUP", "Second");
    LockQuestions questions([&] {
        // While the question is open a timer reads the store, which another program changed.
        FRaw->ExecuteDirect("delete from SETUP where BENUTZERKUERZEL = 'ABC' and SCHLUESSEL = 'First'");
        // The commit makes the deletion visible and also releases the lock on "Second", so the
        // retry can succeed and one question is enough.
        FRaw->Commit();
        store->Load();
        return int32_t(win::IDRETRY);
    });
    EXPECT_TRUE(store->StoreValue(index, "Second", "two"));
    EXPECT_EQ(questions.Asked, 1);
    EXPECT_EQ(store->Cache().Count(), 1);
    EXPECT_EQ(store->ReadStringDef("First", "-"), "-");
    EXPECT_EQ(store->ReadString("Second"), "two");
    EXPECT_EQ(Stored("ABC", "Second"), "two");
}

TEST_P(SetupStore, AFailedLoadKeepsTheCacheAndTriesAgainAtTheNextLookup) {
    SETUP_DATABASE_OR_SKIP();
    auto provider = NewProvider();
    auto store = NewStore(provider.get(), "ABC");
    Insert("ABC", "A", "1");
    Insert("ABC", "B", "2");
    store->Load();
    // Kept for comparison: a failed load must leave the time of the last good one unchanged.
    const vcl::TDateTime loaded = store->LastLoad();
    // The database cannot be reached when the minute is over.
    provider->Close();
    const std::string database = provider->GetDatabase();
    // Points the closed provider at a database that does not exist, so the reload due after 61
    // seconds cannot connect.
    provider->SetDatabase(database + "_gone");
    Insert("ABC", "C", "3");
    Advance(61);
    EXPECT_ANY_THROW(store->ReadStringDef("A", "-"));
    EXPECT_EQ(store->Cache().Count(), 2);
    // As the time of the load has not moved, the cache still counts as too old. The next lookup
    // therefore tries the database again and raises again, instead of answering from old lines for
    // another minute.
    EXPECT_EQ(store->LastLoad(), loaded);
    EXPECT_ANY_THROW(store->ReadStringDef("A", "-"));
    provider->SetDatabase(database);
    EXPECT_EQ(store->ReadStringDef("C", "-"), "3");

    // This load raises as well, and the three lines A, B and C from the last good one stay in the
    // cache.
    store->SetUser("");
    EXPECT_THROW(store->Load(), vcl::Exception);
    EXPECT_EQ(store->Cache().Count(), 3);
}

INSTANTIATE_TEST_SUITE_P(Servers, SetupStore, ::testing::ValuesIn(dbtest::AllServers()), setuptest::SetupCaseName);

// ---- Readings and traces: what does not differ by server, on the embedded database ----------

class SetupValues : public SetupStore {
protected:
    // A store of user ABC over the rows given, loaded.
    std::unique_ptr<TSetup> StoreWith(const std::vector<std::pair<std::string, std::string>>& Rows) {
        for (const auto& [key, value] : Rows)
            Insert("ABC", key, value);
        // The provider is a member because the returned store goes on using it. A second call in
        // the same test would destroy the provider of the first store.
        FProvider = NewProvider();
        auto store = NewStore(FProvider.get(), "ABC");
        store->Load();
        return store;
    }
    std::unique_ptr<TDVDBProvider> FProvider;
};

// Value counts only where Readable is true; otherwise the test expects 0 or the given default.
struct IntegerCase {
    const char* Name;
    const char* Stored;
    bool Readable;
    int32_t Value;
};

// Both readers share the rules for what counts as a number. They differ in the fallback for an
// unreadable text: ReadInteger gives 0, ReadIntegerDef its default, here 77.
TEST_P(SetupValues, IntegersReadDecimalAndHexadecimalAndTraceAnUnreadableText) {
    SETUP_DATABASE_OR_SKIP();
    // Hexadecimal needs the prefix 0x, 0X or $, so "1F" alone is unreadable while "$1F" is 31.
    // Blanks around the number are accepted. 2147483648 is one more than an int32_t can hold and
    // counts as unreadable instead of wrapping to a negative number.
    const IntegerCase cases[] = {
        {"HexLower", "0x1F", true, 31},
        {"HexUpperInBlanks", " 0X1f ", true, 31},
        {"Dollar", "$1F", true, 31},
        {"Decimal", "31", true, 31},
        {"Negative", "-5", true, -5},
        {"HexDigitsAlone", "1F", false, 0},
        {"Empty", "", false, 0},
        {"PrefixAlone", "0x", false, 0},
        {"Overflow", "2147483648", false, 0},
    };
    std::vector<std::pair<std::string, std::string>> rows;
    for (const IntegerCase& c : cases)
        rows.emplace_back(c.Name, c.Stored);
    auto store = StoreWith(rows);
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh log for each key keeps the counts below free of entries from earlier cases.
        TestLog log;
        EXPECT_EQ(store->ReadInteger(c.Name), c.Readable ? c.Value : 0);
        EXPECT_EQ(store->ReadIntegerDef(c.Name, 77), c.Readable ? c.Value : 77);
        log.Close();
        const std::string key = std::string(" Key=\"") + c.Name + "\"";
        EXPECT_EQ(log.Count("<TSetup.ReadInteger" + key), c.Readable ? 0 : 1) << log.Text();
        EXPECT_EQ(log.Count("<TSetup.ReadIntegerDef" + key), c.Readable ? 0 : 1) << log.Text();
        // Here the closing tag is matched without its end, so it fits both ReadInteger and
        // ReadIntegerDef and the expected count is 2. The two checks above include the blank
        // before Key and so tell the readers apart.
        EXPECT_EQ(log.Count(">Fehler: liefert " + std::string(c.Stored) + "</TSetup.ReadInteger"), c.Readable ? 0 : 2)
            << log.Text();
    }
    EXPECT_EQ(store->ReadIntegerDef("Missing", 77), 77);
}

// The value is no number, so the read takes the path that traces the stored text. The entry must
// still appear, with *** in place of the text.
TEST_P(SetupValues, AnUnreadableSecretIsNotWrittenToTheLog) {
    SETUP_DATABASE_OR_SKIP();
    auto store = StoreWith({{"FTPProxyPassword", "Ge1mnis"}});
    TestLog log;
    EXPECT_EQ(store->ReadIntegerDef("FTPProxyPassword", 3), 3);
    log.Close();
    EXPECT_EQ(log.Count("Fehler: liefert ***"), 1) << log.Text();
    EXPECT_EQ(log.Count("Ge1mnis"), 0) << log.Text();
}

// A present key decides by its value alone, even with a default of true: "j", "Ja" and an empty
// text all read as false. The default applies only to a key that is missing.
TEST_P(SetupValues, OnlyACapitalJReadsAsTrue) {
    SETUP_DATABASE_OR_SKIP();
    const std::pair<const char*, bool> cases[] = {{"J", true},  {"j", false},  {"Ja", false}, {"", false},
                                                  {"N", false}, {" J", false}, {"JA", false}};
    std::vector<std::pair<std::string, std::string>> rows;
    for (size_t i = 0; i < std::size(cases); ++i)
        rows.emplace_back("Bool" + std::to_string(i), cases[i].first);
    auto store = StoreWith(rows);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string("stored \"") + cases[i].first + "\"");
        EXPECT_EQ(store->ReadBool("Bool" + std::to_string(i)), cases[i].second);
        EXPECT_EQ(store->ReadBoolDef("Bool" + std::to_string(i), true), cases[i].second);
    }
    EXPECT_TRUE(store->ReadBoolDef("Missing", true));
    EXPECT_FALSE(store->ReadBoolDef("Missing", false));
}

// Each field is read on its own, so "a;2" gives left -1 and top 2, and the absent right and bottom
// are -1 too. If all four end up as -1, the default is returned; a stored "-1;-1;-1;-1" therefore
// cannot be told from an unreadable text.
TEST_P(SetupValues, RectanglesKeepUnreadableFieldsAtMinusOneAndFallBackWhenNoneIsRead) {
    SETUP_DATABASE_OR_SKIP();
    const vcl::TRect def = vcl::Rect(5, 6, 7, 8);
    struct RectCase {
        const char* Name;
        const char* Stored;
        vcl::TRect Read;
    } cases[] = {
        {"Full", "1;2;3;4", vcl::Rect(1, 2, 3, 4)},
        {"TwoFields", "10;20", vcl::Rect(10, 20, -1, -1)},
        {"Empty", "", def},
        {"AllMinusOne", "-1;-1;-1;-1", def},
        {"Garbled", "a;2", vcl::Rect(-1, 2, -1, -1)},
        {"Words", "links;oben", def},
    };
    std::vector<std::pair<std::string, std::string>> rows;
    for (const RectCase& c : cases)
        rows.emplace_back(c.Name, c.Stored);
    auto store = StoreWith(rows);
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(store->ReadRect(c.Name, def), c.Read);
    }
    EXPECT_EQ(store->ReadRect("Missing", def), def);
    store->WriteRect("Written", vcl::Rect(-3, 4, 640, 480));
    EXPECT_EQ(Stored("ABC", "Written"), "-3;4;640;480");
}

// The Chg writers compare with the cached value first and touch the database only if it differs.
// The trace shows the new value, then the old one.
TEST_P(SetupValues, WriteIfChangedTracesTheComparisonAndRunsNoStatementForTheSameValue) {
    SETUP_DATABASE_OR_SKIP();
    auto store = StoreWith({{"Same", "v"}, {"Changed", "old"}, {"HTTPProxyPassword", "alt1"}});
    TestLog log;
    // The statement log is switched on after the store has loaded, so only the writes below are
    // counted, and switched off again because DGS() is shared beyond this test.
    DGS()->Active = true;
    DGS()->SQL = true;
    store->WriteStringChg("Same", "v");
    store->WriteStringChg("Changed", "new");
    store->WriteStringChg("Missing", "m");
    store->WriteStringChg("HTTPProxyPassword", "neu2");
    // False is stored as "N", which differs from the cached "v", so this call writes although the
    // earlier one for the same key did not.
    store->WriteBoolChg("Same", false);
    DGS()->SQL = false;
    DGS()->Active = false;
    log.Close();
    auto traced = [&](const char* Key, const char* Chg, const char* Text) {
        return log.Count(std::string("<WriteStringChg Key=\"") + Key + "\" Chg=\"" + Chg + "\"") == 1 &&
               log.Count(std::string(">") + Text + "</WriteStringChg>") == 1;
    };
    EXPECT_TRUE(traced("Same", "N", "|v| |v|")) << log.Text();
    EXPECT_TRUE(traced("Changed", "J", "|new| |old|")) << log.Text();
    // A missing key has no old value to compare with, so it leaves no comparison entry, yet it is
    // still written.
    EXPECT_EQ(log.Count("<WriteStringChg Key=\"Missing\""), 0) << log.Text();
    EXPECT_TRUE(traced("HTTPProxyPassword", "J", "|***| |***|")) << log.Text();
    // Neither the store's trace nor the statements' show a secret.
    EXPECT_EQ(log.Count("alt1") + log.Count("neu2"), 0) << log.Text();
    // Changed, Missing, the secret and "N" for Same: four statements, none for the first.
    EXPECT_EQ(log.Count("\">update SETUP") + log.Count("\">insert into SETUP"), 4) << log.Text();
    EXPECT_EQ(Stored("ABC", "Changed"), "new");
    EXPECT_EQ(Stored("ABC", "Missing"), "m");
    EXPECT_EQ(Stored("ABC", "Same"), "N");
}

// The value of 151 characters and the key of 51 are both too long for their columns. The database
// refuses them, and the cache has to stay as it was: the old value "s" and no second line.
TEST_P(SetupValues, AValueLongerThanItsColumnRaisesAndLeavesTheCache) {
    SETUP_DATABASE_OR_SKIP();
    auto store = StoreWith({{"Short", "s"}});
    EXPECT_ANY_THROW(store->WriteString("Short", std::string(151, 'x')));
    EXPECT_EQ(store->ReadString("Short"), "s");
    EXPECT_ANY_THROW(store->WriteString(std::string(51, 'k'), "v"));
    EXPECT_EQ(store->Cache().Count(), 1);
}

// ReadString, ReadInteger and ReadBool each open one box for a missing key and then return "", 0
// or false. The box runs a message loop, so the store can be read again while it is open.
TEST_P(SetupValues, AMissingKeyOfAMustExistReadIsToldOncePerReadAndNeverTwiceAtOnce) {
    SETUP_DATABASE_OR_SKIP();
    auto store = StoreWith({{"Present", "1"}});
    std::vector<std::string> boxes;
    auto answer = [&](vcl::TCustomForm* Form) {
        auto* box = dynamic_cast<TfrmMsgBox*>(Form);
        ASSERT_NE(box, nullptr);
        boxes.push_back(box->TextCopy());
        // A timer reads the store while the box is open: no second box.
        EXPECT_EQ(store->ReadString("Absent"), "");
        Form->SetModalResult(vcl::mrOk);
    };
    // The answer serves one box and has to be set again before each read that opens another.
    guitest::AnswerNextModal(answer);
    EXPECT_EQ(store->ReadString("Absent"), "");
    guitest::AnswerNextModal(answer);
    EXPECT_EQ(store->ReadInteger("Absent"), 0);
    guitest::AnswerNextModal(answer);
    EXPECT_FALSE(store->ReadBool("Absent"));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find(SetupMissingKeyText("Absent")), std::string::npos) << boxes[0];
    EXPECT_EQ(store->ReadStringDef("Absent", "d"), "d"); // no box
    // Reading a missing key creates no row; "Present" is still the only one.
    EXPECT_EQ(Rows("SETUP", "ABC"), 1);
}

INSTANTIATE_TEST_SUITE_P(Embedded, SetupValues, ::testing::Values(dbtest::Server::FirebirdEmbedded),
                         setuptest::SetupCaseName);

} // namespace
