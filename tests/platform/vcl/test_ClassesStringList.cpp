/*
 * Exercises the string list as a sorted container, as line and delimited text, as a store of name
 * and value pairs, and as a source of change notifications. Many tests run a table of cases
 * through a new list per row, so no setting carries over from one row to the next. Accented text
 * is written as Windows-1252 bytes, because the lists hold and compare text in that form. Small
 * helpers fill a list and read it back through its public interface, and two helper classes count
 * change hooks and living objects.
 */
#include "platform/vcl/Classes.h"
#include "platform/win/CodePage.h"
#include "platform/win/Locale.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// Reads through the index operator of the base class, so the result shows the order that callers
// see, for any kind of list.
std::vector<std::string> lines(const TStrings& list) {
    std::vector<std::string> result;
    for (int32_t i = 0; i < list.Count(); ++i)
        result.push_back(list[i]);
    return result;
}

// Goes through Add, so a sorted list places each item itself and applies its duplicate rule. The
// resulting order need not be the order given here.
void fill(TStrings& list, const std::vector<std::string>& items) {
    for (const auto& s : items)
        list.Add(s);
}

// Counts the virtual change hooks and the events separately.
class CountingList : public TStringList {
public:
    // Public so that a test can set the counters back to zero after filling the list.
    int changed = 0;
    int changing = 0;

protected:
    // The call is passed on to the base class, so hooks and events can be observed in the same
    // run.
    void Changed() override {
        ++changed;
        TStringList::Changed();
    }
    void Changing() override {
        ++changing;
        TStringList::Changing();
    }
};

// Raises a counter while an instance lives, which makes it visible whether a list has freed its
// objects. The counter is held by reference and must outlive every instance.
class Tracked : public TObject {
public:
    explicit Tracked(int& alive) : FAlive(alive) { ++FAlive; }
    ~Tracked() override { --FAlive; }

private:
    int& FAlive;
};

} // namespace

TEST(StringList, SortedOrderFollowsGermanCollation) {
    TStringList list;
    list.SetSorted(true);
    fill(list, {"Zebra", "\xF6l", "Ober", "apfel2", "\xE4pfel", "Apfel", "Muster", "M\xFCller"});
    // By byte value, the umlauts would follow "Zebra". The collation treats them as their base
    // letters first, so "M\xFCller" precedes "Muster" because l comes before s. The accent decides
    // only between otherwise equal texts: "\xE4pfel" follows "Apfel" but still precedes the longer
    // "apfel2".
    EXPECT_EQ(lines(list), (std::vector<std::string>{"Apfel", "\xE4pfel", "apfel2", "M\xFCller", "Muster", "Ober",
                                                     "\xF6l", "Zebra"}));
}

TEST(StringList, FindUsesTheListsOwnComparison) {
    struct Case {
        bool caseSensitive;
        std::string search;
        bool found;
        // For a text that is not found, this is the place where it would have to be inserted.
        int32_t index;
    };
    // The sorted list is "abc", "\xE4rger", "b". "abd" would go to index 1, "zzz" to 3, which is
    // the count, and the empty text to 0. With case sensitivity "ABC" is missing and belongs at 1,
    // since lower case sorts before upper case.
    const Case cases[] = {
        {false, "ABC", true, 0},     {false, "abc", true, 0},  {false, "\xC4RGER", true, 1},
        {false, "abd", false, 1},    {true, "abc", true, 0},   {true, "ABC", false, 1},
        {true, "\xE4rger", true, 1}, {false, "zzz", false, 3}, {false, "", false, 0},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetCaseSensitive(c.caseSensitive);
        list.SetSorted(true);
        fill(list, {"\xE4rger", "abc", "b"});
        // No row expects -1, so the check below proves that Find sets the index on a miss as well.
        int32_t index = -1;
        EXPECT_EQ(list.Find(c.search, index), c.found) << c.search << " cs=" << c.caseSensitive;
        EXPECT_EQ(index, c.index) << c.search << " cs=" << c.caseSensitive;
        // IndexOf reports a miss as -1 and does not pass on the insertion point.
        EXPECT_EQ(list.IndexOf(c.search), c.found ? c.index : -1) << c.search;
    }
}

TEST(StringList, SortAndBisectionAgreeOnEveryItem) {
    // Random texts over letters that the collation treats specially.
    const std::string alphabet = "aAbB\xE4\xC4\xF6\xD6\xFC\xDCsS\xDF -1";
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(42);
    for (bool caseSensitive : {false, true}) {
        TStringList list;
        list.SetCaseSensitive(caseSensitive);
        // Short random texts repeat, above all when case is ignored. They have to be accepted so
        // that each one is stored.
        list.SetDuplicates(dupAccept);
        list.SetSorted(true);
        std::vector<std::string> added;
        for (int i = 0; i < 300; ++i) {
            std::string s;
            // Counting down from 0 to 4 through zero adds one to five characters, so no text is
            // empty.
            for (int n = rng() % 5; n >= 0; --n)
                s += alphabet[rng() % alphabet.size()];
            list.Add(s);
            added.push_back(s);
        }
        // Comparing neighbours is enough to check the order. The comparison ignores case exactly
        // when the list does.
        for (int32_t i = 1; i < list.Count(); ++i)
            ASSERT_LE(win::CollateCompareAnsi(list[i - 1], list[i], !caseSensitive), 0) << i;
        for (const auto& s : added) {
            int32_t index = -1;
            ASSERT_TRUE(list.Find(s, index)) << s;
            // Without case sensitivity Find may land on another spelling, such as "aB" for "Ab",
            // so equality under the collation is all that can be asked. With it, the very same
            // text must be found.
            EXPECT_TRUE(caseSensitive ? list[index] == s : win::CollateCompareAnsi(list[index], s, true) == 0);
        }
    }
}

TEST(StringList, DuplicatesOfASortedList) {
    struct Case {
        TDuplicates mode;
        std::string added;
        std::vector<std::string> expected;
        // What Add is expected to return, including the case where it adds nothing.
        int32_t index;
    };
    // With dupIgnore, "C" meets the existing "c" and Add returns that line's index, 1. With
    // dupAccept, the new text goes in front of its equal, so a second "a" gets index 0. dupError
    // does not interfere with "d", which has no equal in the list.
    const Case cases[] = {
        {dupIgnore, "c", {"a", "c", "e"}, 1},      {dupIgnore, "C", {"a", "c", "e"}, 1},
        {dupAccept, "c", {"a", "c", "c", "e"}, 1}, {dupAccept, "a", {"a", "a", "c", "e"}, 0},
        {dupAccept, "d", {"a", "c", "d", "e"}, 2}, {dupError, "d", {"a", "c", "d", "e"}, 2},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(c.mode);
        fill(list, {"e", "a", "c"});
        EXPECT_EQ(list.Add(c.added), c.index) << c.added;
        EXPECT_EQ(lines(list), c.expected) << c.added;
    }
}

TEST(StringList, DuplicateErrorRaisesWithTheListText) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(dupError);
    list.Add("abc");
    try {
        // The list ignores case by default, so this collides with "abc".
        list.Add("ABC");
        FAIL() << "no error";
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "In der Stringliste sind Duplikate nicht erlaubt");
    }
    // The error must come before anything is inserted.
    EXPECT_EQ(list.Count(), 1);
}

TEST(StringList, UnsortedListsKeepOrderAndDuplicates) {
    TStringList list;
    // The duplicate rule takes effect only in a sorted list; here the second "b" is accepted
    // despite dupError.
    list.SetDuplicates(dupError);
    fill(list, {"b", "a", "b"});
    EXPECT_EQ(lines(list), (std::vector<std::string>{"b", "a", "b"}));
    // The search returns the first match, so the "b" at index 2 is not reported.
    EXPECT_EQ(list.IndexOf("B"), 0);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("B"), -1);
}

TEST(StringList, SortedListsRefusePositionalChanges) {
    TStringList list;
    // Filled while unsorted, so that SetSorted has to bring existing lines into order.
    fill(list, {"b", "a"});
    list.SetSorted(true);
    EXPECT_EQ(lines(list), (std::vector<std::string>{"a", "b"}));
    // Each of these could put a line where it does not belong, and the bisection in a sorted list
    // relies on the order being right.
    const std::vector<std::function<void()>> refused = {
        [&] { list.Insert(0, "c"); },
        [&] { list.SetStrings(0, "z"); },
        [&] { list.Exchange(0, 1); },
        [&] { list.Move(0, 1); },
    };
    for (const auto& op : refused)
        EXPECT_THROW(op(), EStringListError);
    EXPECT_EQ(lines(list), (std::vector<std::string>{"a", "b"}));
}

TEST(StringList, CaseSensitivityResortsASortedList) {
    TStringList list;
    list.SetSorted(true);
    // "b" and "B" are equal until case counts, so without this setting not all four lines would be
    // kept.
    list.SetDuplicates(dupAccept);
    fill(list, {"b", "B", "A", "a"});
    // The new comparison makes the old order invalid, so the list has to sort again at once: lower
    // case now precedes upper case within each letter.
    list.SetCaseSensitive(true);
    EXPECT_EQ(lines(list), (std::vector<std::string>{"a", "A", "b", "B"}));
}

TEST(StringList, IndexErrors) {
    TStringList list;
    list.Add("x");
    try {
        list.Get(5);
        FAIL() << "no error";
    } catch (const EStringListError& e) {
        // The number in the message is the index asked for, not the highest valid one.
        EXPECT_EQ(e.Message(), win::Utf8ToAnsi("Listenindex überschreitet das Maximum (5)"));
    }
    // With a single line, index 1 is already too high for reading, deleting and changing. Insert
    // is tried at 2, one past the place where it could append.
    const std::vector<std::function<void()>> bad = {
        [&] { list.Get(-1); },        [&] { list.Delete(1); },
        [&] { list.Insert(2, "y"); }, [&] { list.SetStrings(1, "y"); },
        [&] { list.Objects(1); },     [&] { list.Exchange(0, 1); },
        [&] { list.Move(0, 3); },
    };
    for (const auto& op : bad)
        EXPECT_THROW(op(), EStringListError);
    // None of the refused calls may have left a partial change behind.
    EXPECT_EQ(lines(list), std::vector<std::string>{"x"});
}

TEST(StringList, NamesAndValues) {
    TStringList list;
    fill(list, {"MAX=10", "Name=Anna", "noseparator", "Pfad=C:\\a=b", "leer="});
    // Names are compared without regard to case.
    EXPECT_EQ(list.Values("name"), "Anna");
    EXPECT_EQ(list.Values("X"), "");
    EXPECT_EQ(list.IndexOfName("X"), -1);
    EXPECT_EQ(list.IndexOfName("max"), 0);
    // Only the first separator splits the line; later ones belong to the value.
    EXPECT_EQ(list.Values("Pfad"), "C:\\a=b");
    // A line without a separator has neither a name nor a value.
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    EXPECT_EQ(list.Names(3), "Pfad");
    EXPECT_EQ(list.ValueFromIndex(4), "");
    // Values gives an empty string both for an empty value and for an unknown name. IndexOfName
    // tells the two apart.
    EXPECT_EQ(list.IndexOfName("leer"), 4);

    // An existing name keeps its line; an unknown one, as below, is appended at the end.
    list.SetValues("Name", "Berta");
    EXPECT_EQ(list[1], "Name=Berta");
    list.SetValues("Neu", "1");
    EXPECT_EQ(list[list.Count() - 1], "Neu=1");
    // Setting an empty value removes the line, so SetValues cannot be used to create a line like
    // "leer=".
    list.SetValues("NAME", "");
    EXPECT_EQ(list.IndexOfName("Name"), -1);
    int32_t count = list.Count();
    // Removing a name that is not there must not add a line for it.
    list.SetValues("absent", "");
    EXPECT_EQ(list.Count(), count);

    list.SetNameValueSeparator(':');
    list.Add("Host:example");
    EXPECT_EQ(list.Values("host"), "example");
}

TEST(StringList, TextSplitsAtEveryLineBreak) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // \r\n counts as one break, and any other \r or \n counts as one by itself. "a\n\rb" therefore
    // has two breaks with an empty line between them. A break at the very end closes the last line
    // without opening another, so "a\r\n" is one line and "\r\n" is one empty line.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\rb", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\n", {"a"}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\r\n\r\nb\n", {"a", "", "b"}},
        {"x\ty z", {"x\ty z"}},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetText(c.text);
        EXPECT_EQ(lines(list), c.lines) << c.text;
    }
    TStringList list;
    fill(list, {"a", "", "b"});
    // Every line is closed with \r\n, the last one included, so empty lines survive being read
    // again.
    EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
}

TEST(StringList, CommaTextQuoting) {
    struct Case {
        std::vector<std::string> items;
        std::string text;
    };
    // Blanks, control characters, commas and quotes make an item need quotes, and a quote inside
    // is doubled. A single empty item is written as a pair of quotes, since it would otherwise
    // look like an empty list. "/DIALOG" stays bare, while its neighbour is quoted for its space.
    const Case cases[] = {
        {{}, ""},
        {{"a", "b"}, "a,b"},
        {{""}, "\"\""},
        {{"a", "", "b"}, "a,\"\",b"},
        {{"a b"}, "\"a b\""},
        {{"a,b"}, "\"a,b\""},
        {{"x\"y"}, "\"x\"\"y\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"/DIALOG", "/CONNECT(B\xFCro ISDN)-A"}, "/DIALOG,\"/CONNECT(B\xFCro ISDN)-A\""},
    };
    for (const auto& c : cases) {
        TStringList list;
        fill(list, c.items);
        EXPECT_EQ(list.CommaText(), c.text);
        // The same row is read back, so writing and reading are held to one set of rules.
        TStringList back;
        back.SetCommaText(c.text);
        EXPECT_EQ(lines(back), c.items) << c.text;
    }
}

TEST(StringList, CommaTextReading) {
    struct Case {
        std::string text;
        std::vector<std::string> items;
    };
    // Outside quotes a blank separates like a comma, but blanks around a comma add no items. A
    // trailing comma does add an empty one. Text straight after a closing quote starts a new item,
    // so "\"ab\"cd" gives two, and a quote that is never closed runs to the end of the text.
    const Case cases[] = {
        {"a b", {"a", "b"}},  {"  a , b  ", {"a", "b"}},     {"a,", {"a", ""}},
        {",a", {"", "a"}},    {"a,,b", {"a", "", "b"}},      {"\"ab\"cd", {"ab", "cd"}},
        {"\"open", {"open"}}, {"\"a\"\"\",b", {"a\"", "b"}}, {"\"\"", {""}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetCommaText(c.text);
        EXPECT_EQ(lines(list), c.items) << c.text;
    }
}

TEST(StringList, DelimitedTextWithOwnDelimiterAndStrictMode) {
    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    // Not strict yet, so the space in "a b" separates as well as the semicolon.
    list.SetDelimitedText("a b;'c;d';e");
    EXPECT_EQ(lines(list), (std::vector<std::string>{"a", "b", "c;d", "e"}));
    // From here on only the delimiter separates, so blanks at the edges become part of the item.
    list.SetStrictDelimiter(true);
    list.SetDelimitedText(" a b ;'c;d';e");
    EXPECT_EQ(lines(list), (std::vector<std::string>{" a b ", "c;d", "e"}));
    // Blanks need no quotes in strict mode; "c;d" still does because it contains the delimiter.
    EXPECT_EQ(list.DelimitedText(), " a b ;'c;d';e");
    // CommaText keeps its own rules whatever the delimited settings are.
    EXPECT_EQ(list.CommaText(), "\" a b \",c;d,e");
    // Reading CommaText must not leave the comma behind as the list's delimiter.
    EXPECT_EQ(list.Delimiter(), ';');
}

TEST(StringList, EveryChangePassesTheVirtualHook) {
    struct Case {
        const char* name;
        std::function<void(TStringList&)> change;
    };
    const Case cases[] = {
        {"Add", [](TStringList& l) { l.Add("x"); }},
        {"AddObject", [](TStringList& l) { l.AddObject("x", nullptr); }},
        {"Insert", [](TStringList& l) { l.Insert(0, "x"); }},
        {"Put", [](TStringList& l) { l.SetStrings(0, "x"); }},
        {"PutObject", [](TStringList& l) { l.SetObjects(0, nullptr); }},
        {"Delete", [](TStringList& l) { l.Delete(0); }},
        {"Exchange", [](TStringList& l) { l.Exchange(0, 2); }},
        {"Move", [](TStringList& l) { l.Move(0, 2); }},
        {"Sort", [](TStringList& l) { l.Sort(); }},
        {"CustomSort", [](TStringList& l) { l.CustomSort([](TStringList*, int32_t a, int32_t b) { return b - a; }); }},
        {"SetSorted", [](TStringList& l) { l.SetSorted(true); }},
        {"Clear", [](TStringList& l) { l.Clear(); }},
        {"Text", [](TStringList& l) { l.SetText("p\r\nq"); }},
        {"CommaText", [](TStringList& l) { l.SetCommaText("p,q"); }},
        {"Values add", [](TStringList& l) { l.SetValues("n", "1"); }},
        {"Values set", [](TStringList& l) { l.SetValues("k", "2"); }},
        {"Values delete", [](TStringList& l) { l.SetValues("k", ""); }},
        {"LoadFromStream",
         [](TStringList& l) {
             TStringStream s("p\r\nq");
             l.LoadFromStream(&s);
         }},
        {"AddStrings",
         [](TStringList& l) {
             TStringList other;
             other.Add("p");
             l.AddStrings(&other);
         }},
        {"Assign",
         [](TStringList& l) {
             TStringList other;
             other.Add("p");
             l.Assign(&other);
         }},
    };
    // Each change runs on its own and inside an update, since the hooks have to be called in both
    // situations while the events wait for the end of the update.
    for (bool inUpdate : {false, true}) {
        for (const auto& c : cases) {
            CountingList list;
            // Three lines make indexes 0 and 2 valid for Exchange and Move, the unsorted order
            // gives Sort something to do, and "k=1" is there for the rows that set or delete a
            // value.
            fill(list, {"c", "k=1", "a"});
            int events = 0;
            list.OnChange = [&](TObject* sender) {
                EXPECT_EQ(sender, &list);
                ++events;
            };
            // Filling the list already went through the hooks, so only what follows may count.
            list.changed = list.changing = 0;
            if (inUpdate)
                list.BeginUpdate();
            c.change(list);
            // A lower bound, because an operation made of several steps may call the hook more
            // than once.
            EXPECT_GE(list.changed, 1) << c.name << " update=" << inUpdate;
            EXPECT_GE(list.changing, 1) << c.name << " update=" << inUpdate;
            EXPECT_EQ(events > 0, !inUpdate) << c.name;
            if (inUpdate) {
                list.EndUpdate();
                // However many changes were made, the end of the update reports them as one event.
                EXPECT_EQ(events, 1) << c.name;
            }
        }
    }
}

TEST(StringList, UpdatesFireTheEventsOnceOutside) {
    TStringList list;
    int changing = 0, changed = 0;
    list.OnChanging = [&](TObject*) { ++changing; };
    list.OnChange = [&](TObject*) { ++changed; };
    list.BeginUpdate();
    list.BeginUpdate();
    fill(list, {"a", "b", "c"});
    // Updates nest: this takes the count from 2 to 1, so the event is still held back.
    list.EndUpdate();
    EXPECT_EQ(changed, 0);
    list.EndUpdate();
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    list.EndUpdate(); // unbalanced: ignored
    // The count must not drop below zero, or the next BeginUpdate would no longer hold back
    // events.
    EXPECT_EQ(list.UpdateCount(), 0);
    list.Add("d");
    EXPECT_EQ(changed, 2);
}

TEST(StringList, ObjectsAreOwnedOnlyWhenAsked) {
    int alive = 0;
    {
        TStringList list;
        auto* kept = new Tracked(alive);
        list.AddObject("a", kept);
        EXPECT_EQ(list.Objects(0), kept);
        EXPECT_EQ(list.IndexOfObject(kept), 0);
        list.Clear();
        EXPECT_EQ(alive, 1);
        // The list was created without ownership, so Clear left the object alive and the test has
        // to free it.
        delete kept;
    }
    EXPECT_EQ(alive, 0);
    {
        TStringList list(true);
        list.AddObject("a", new Tracked(alive));
        list.AddObject("b", new Tracked(alive));
        list.AddObject("c", new Tracked(alive));
        list.AddObject("d", new Tracked(alive));
        list.Delete(0);
        EXPECT_EQ(alive, 3);
        // The replaced object is freed: three alive, one more created, one destroyed, three again.
        list.SetObjects(0, new Tracked(alive));
        EXPECT_EQ(alive, 3);
        // Setting the object that is already there must not free it, or the list would keep a
        // dangling pointer.
        list.SetObjects(0, list.Objects(0));
        EXPECT_EQ(alive, 3);
        list.Clear();
        EXPECT_EQ(alive, 0);
        // Left in the list on purpose, so that the destructor has something to free.
        list.AddObject("e", new Tracked(alive));
    }
    EXPECT_EQ(alive, 0);
}

TEST(StringList, ExchangeMoveAndCustomSortCarryObjects) {
    TStringList list;
    // These live on the stack, which works only because the list does not own its objects.
    TObject o1, o2, o3;
    list.AddObject("one", &o1);
    list.AddObject("two", &o2);
    list.AddObject("three", &o3);
    list.Exchange(0, 2);
    EXPECT_EQ(lines(list), (std::vector<std::string>{"three", "two", "one"}));
    EXPECT_EQ(list.Objects(0), &o3);
    // The target index counts after the line has been taken out: "two", "one" remain and "three"
    // goes to index 2.
    list.Move(0, 2);
    EXPECT_EQ(lines(list), (std::vector<std::string>{"two", "one", "three"}));
    EXPECT_EQ(list.Objects(2), &o3);
    // By length, then stable.
    list.CustomSort([](TStringList* l, int32_t a, int32_t b) { return int(l->Get(a).size()) - int(l->Get(b).size()); });
    EXPECT_EQ(lines(list), (std::vector<std::string>{"two", "one", "three"}));
    list.Sort();
    EXPECT_EQ(lines(list), (std::vector<std::string>{"one", "three", "two"}));
    EXPECT_EQ(list.Objects(0), &o1);
}

TEST(StringList, AssignCopiesTextsObjectsAndSettings) {
    TStringList source;
    TObject o;
    source.SetDelimiter(';');
    source.SetNameValueSeparator(':');
    source.AddObject("a:1", &o);
    source.Add("b:2");
    TStringList target;
    // A sorted target with content of its own shows that Assign replaces the lines instead of
    // merging them.
    target.SetSorted(true);
    target.Add("zzz");
    target.Assign(&source);
    EXPECT_EQ(lines(target), (std::vector<std::string>{"a:1", "b:2"}));
    EXPECT_EQ(target.Objects(0), &o);
    EXPECT_EQ(target.Delimiter(), ';');
    // This finds the value only if the ':' separator was copied along with the lines.
    EXPECT_EQ(target.Values("b"), "2");
    EXPECT_TRUE(target.Equals(&source));
    // Clearing the target before copying would lose everything here, because source and target are
    // the same list.
    target.Assign(&target);
    EXPECT_EQ(target.Count(), 2);

    // A persistent that is no string list cannot be assigned.
    class Other : public TPersistent {};
    Other other;
    try {
        target.Assign(&other);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Other kann nicht zu TStringList zugewiesen werden");
    }
}

TEST(StringList, StreamRoundTrip) {
    TStringList list;
    fill(list, {"erste", "", "dritte \xE4\xF6\xFC"});
    TStringStream stream;
    list.SaveToStream(&stream);
    EXPECT_EQ(stream.DataString(), "erste\r\n\r\ndritte \xE4\xF6\xFC\r\n");
    // Reading starts at the stream's position.
    TStringStream input("skip\nkeep\r\nme");
    // "skip\n" takes five bytes, so position 5 is the start of "keep".
    input.SetPosition(5);
    TStringList back;
    back.LoadFromStream(&input);
    EXPECT_EQ(lines(back), (std::vector<std::string>{"keep", "me"}));
}

TEST(Strings, FailedMoveKeepsTheLine) {
    // A list that refuses lines at the top, as a control's list may.
    class Picky : public TStrings {
    public:
        std::vector<std::string> items;
        // Picky overrides only access, clearing, deleting and inserting. Move is therefore the
        // base class version, which has to work through these methods.
        std::string Get(int32_t i) const override { return items.at(size_t(i)); }
        int32_t GetCount() const override { return int32_t(items.size()); }
        void Clear() override { items.clear(); }
        void Delete(int32_t i) override { items.erase(items.begin() + i); }
        void Insert(int32_t i, const std::string& s) override {
            // Thrown before the vector is touched, so a refused insertion changes nothing by
            // itself.
            if (i == 0)
                throw EStringListError("refused");
            items.insert(items.begin() + i, s);
        }
    };
    Picky list;
    list.items = {"a", "b", "c"};
    // The refusal must reach the caller, and "b" must still be at index 1 afterwards, even if Move
    // had already taken it out.
    EXPECT_THROW(list.Move(1, 0), EStringListError);
    EXPECT_EQ(list.items, (std::vector<std::string>{"a", "b", "c"}));
    list.Move(0, 2);
    EXPECT_EQ(list.items, (std::vector<std::string>{"b", "c", "a"}));
}
