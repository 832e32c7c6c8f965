/*
 * Checks that the index look-ups of TkxHashedStringList give the same answers as a plain backward
 * scan of its lines, however the list was changed before. The scan helpers read lines through
 * Count and the index operator, so their results don't rest on the hashes under test. Most tests
 * pin single rules with fixed numbers; one long test drives a single list through a chain of
 * changes and compares both kinds of look-up before and after each step. The last tests cover
 * handlers that run in the middle of an append, and the number of line reads that appending costs.
 */
#include "Runtime/kxClasses.h"

#include "Runtime/kxStr.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The answers a plain scan gives: the last line whose text (or name) equals the key.
std::string Key(const vcl::TStringList& list, const std::string& s) {
    // Both sides of a comparison go through this, so a case-insensitive list compares upper-cased
    // text with upper-cased text, and a case-sensitive one the text as it is.
    return list.CaseSensitive() ? s : UpperCase(s);
}

// Runs from the end, so the first hit is the highest index: in a, b, c, b the text "b" gives 3,
// not 1.
int32_t ScanIndexOf(const vcl::TStringList& list, const std::string& s) {
    for (int32_t i = list.Count() - 1; i >= 0; --i)
        if (Key(list, list[i]) == Key(list, s))
            return i;
    return -1;
}

// The name is what stands before the first separator. A line without one is skipped, while "=empty
// name" has the empty name and is found by looking for "".
int32_t ScanIndexOfName(const vcl::TStringList& list, const std::string& name) {
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
        const std::string line = list[i];
        // find stops at the first separator, so "a=b=c" has the name "a".
        const size_t sep = line.find(list.NameValueSeparator());
        if (sep != std::string::npos && Key(list, line.substr(0, sep)) == Key(list, name))
            return i;
    }
    return -1;
}

// Every line's text and name, and a few that are absent, answer as the scan does.
void ExpectLookupsRight(const TkxHashedStringList& list, const std::string& after) {
    // Fixed probes come first: the empty text, names in three spellings and 8-bit letters in both
    // cases. They are asked even when the list is empty, where each answer must be -1.
    std::vector<std::string> probes = {"", "absent", "ABSENT=1", "Name", "NAME", "name", "\xC4pfel", "\xE4PFEL"};
    for (int32_t i = 0; i < list.Count(); ++i) {
        const std::string line = list[i];
        probes.push_back(line);
        // The upper-cased line must hit in a case-insensitive list and may miss in a
        // case-sensitive one; the scan decides which.
        probes.push_back(UpperCase(line));
        const size_t sep = line.find(list.NameValueSeparator());
        if (sep != std::string::npos)
            probes.push_back(line.substr(0, sep));
    }
    // Each probe goes to both look-ups, so names are also asked as whole lines and whole lines as
    // names. A failing ASSERT leaves just this function; the caller has to test for it.
    for (const auto& p : probes) {
        ASSERT_EQ(list.IndexOf(p), ScanIndexOf(list, p)) << "IndexOf(" << p << ") after " << after;
        ASSERT_EQ(list.IndexOfName(p), ScanIndexOfName(list, p)) << "IndexOfName(" << p << ") after " << after;
    }
}

// One step of the long test: the name shows up in failure messages, apply makes the change.
struct Change {
    const char* name;
    std::function<void(TkxHashedStringList&)> apply;
};

} // namespace

// The look-up before Delete matters: an index remembered from then would still give 1 for "other",
// though the line has moved to 0.
TEST(kxHashedStringList, IndexOfNameFollowsDeletion) {
    TkxHashedStringList list;
    list.Add("Name=1");
    list.Add("Other=2");
    EXPECT_EQ(list.IndexOfName("NAME"), 0);
    list.Delete(0);
    EXPECT_EQ(list.IndexOfName("NAME"), -1);
    EXPECT_EQ(list.IndexOfName("other"), 0);
}

TEST(kxHashedStringList, TextInSeveralLinesIsFoundAtItsLastIndex) {
    TkxHashedStringList list;
    // Set before the lines are added, so that the second "b" is really stored at 3.
    list.SetDuplicates(vcl::dupAccept);
    for (const char* s : {"a=1", "b", "A=2", "b", "c"})
        list.Add(s);
    EXPECT_EQ(list.IndexOf("b"), 3);
    EXPECT_EQ(list.IndexOf("B"), 3);
    // "a=1" at 0 and "A=2" at 2 share a name when case is ignored, and the later line wins.
    EXPECT_EQ(list.IndexOfName("a"), 2);
    // Lines without separator have no name.
    EXPECT_EQ(list.IndexOfName("b"), -1);
    EXPECT_EQ(list.IndexOf("d"), -1);
}

TEST(kxHashedStringList, CaseSensitiveListKeepsCase) {
    TkxHashedStringList list;
    list.SetCaseSensitive(true);
    list.Add("Key=1");
    EXPECT_EQ(list.IndexOf("Key=1"), 0);
    EXPECT_EQ(list.IndexOf("KEY=1"), -1);
    EXPECT_EQ(list.IndexOfName("key"), -1);
    // Differs from "Key=1" in case alone, so here it is no duplicate and becomes a second line.
    list.Add("KEY=1");
    EXPECT_EQ(list.IndexOf("KEY=1"), 1);
    EXPECT_EQ(list.Count(), 2);
}

TEST(kxHashedStringList, DuplicateModesOfAnUnsortedList) {
    {
        TkxHashedStringList list;
        list.SetDuplicates(vcl::dupIgnore);
        EXPECT_EQ(list.Add("x"), 0);
        EXPECT_EQ(list.Add("y"), 1);
        // An ignored duplicate returns the index of the line already there, found without regard
        // to case.
        EXPECT_EQ(list.Add("X"), 0);
        EXPECT_EQ(list.Count(), 2);
    }
    {
        TkxHashedStringList list;
        list.SetDuplicates(vcl::dupError);
        list.Add("x");
        // Caught by hand, since the message text is checked as well as the type.
        try {
            list.Add("X");
            FAIL() << "no error";
        } catch (const vcl::EStringListError& e) {
            EXPECT_EQ(e.Message(), "In der Stringliste sind Duplikate nicht erlaubt");
        }
        // The refused line must not stay behind in the list.
        EXPECT_EQ(list.Count(), 1);
    }
    {
        TkxHashedStringList list;
        list.SetDuplicates(vcl::dupAccept);
        list.Add("x");
        EXPECT_EQ(list.Add("x"), 1);
        EXPECT_EQ(list.Count(), 2);
    }
}

TEST(kxHashedStringList, SortedListInsertsDuplicatesInOrder) {
    // Appending accepted duplicates at the end would break the order and the bisection.
    TkxHashedStringList list;
    list.SetSorted(true);
    list.SetDuplicates(vcl::dupAccept);
    for (const char* s : {"m", "c", "x", "c", "a", "m"})
        list.Add(s);
    std::vector<std::string> lines;
    for (int32_t i = 0; i < list.Count(); ++i)
        lines.push_back(list[i]);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "c", "c", "m", "m", "x"}));
    for (const char* s : {"a", "c", "m", "x"}) {
        int32_t index = -1;
        EXPECT_TRUE(list.Find(s, index)) << s;
        EXPECT_EQ(list[index], s);
    }
    // For a missing text Find returns false and sets the index to where the text would go: "d"
    // belongs after a, c, c, so 3.
    int32_t index = -1;
    EXPECT_FALSE(list.Find("d", index));
    EXPECT_EQ(index, 3);
    ExpectLookupsRight(list, "sorted adds");
}

TEST(kxHashedStringList, SortedDuplicateModes) {
    TkxHashedStringList list;
    list.SetSorted(true);
    list.Add("b");
    list.Add("a");
    // The lines are now a, b, so the ignored "B" answers with the index of "b".
    EXPECT_EQ(list.Add("B"), 1);
    EXPECT_EQ(list.Count(), 2);
    list.SetDuplicates(vcl::dupError);
    EXPECT_THROW(list.Add("A"), vcl::EStringListError);
    EXPECT_EQ(list.Add("c"), 2);
}

TEST(kxHashedStringList, FindOfAnUnsortedList) {
    TkxHashedStringList list;
    list.Add("one");
    list.Add("two");
    int32_t index = -1;
    EXPECT_TRUE(list.Find("TWO", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.Find("three", index));
    // Without an order there is no place to insert; a miss sets the index to the count, which is
    // where an append would go.
    EXPECT_EQ(index, 2);
}

TEST(kxHashedStringList, ConstructorAndAddFmt) {
    // Both kinds of line break split the text, and the empty text below gives no line rather than
    // one empty line.
    TkxHashedStringList list("a=1\r\nb=2\nc=3");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOfName("C"), 2);
    EXPECT_EQ(list.AddFmt("%s=%d", {"d", 4}), 3);
    EXPECT_EQ(list[3], "d=4");
    EXPECT_EQ(list.Values("D"), "4");
    TkxHashedStringList empty("");
    EXPECT_EQ(empty.Count(), 0);
}

TEST(kxHashedStringList, LookupsStayRightAfterEveryKindOfChange) {
    // The steps run in this order on one list, and later ones lean on what earlier ones left:
    // Delete(2) and Move(0, 2), for example, need at least three lines. Put new steps where the
    // indexes still fit.
    const std::vector<Change> changes = {
        {"Add", [](auto& l) { l.Add("Name=1"); }},
        {"Add more",
         [](auto& l) {
             l.Add("Other=2");
             l.Add("\xE4pfel=3");
             l.Add("plain");
         }},
        {"Add duplicate ignored", [](auto& l) { l.Add("NAME=1"); }},
        {"AddObject", [](auto& l) { l.AddObject("obj=5", &l); }},
        {"Put", [](auto& l) { l.Put(0, "Renamed=1"); }},
        {"Insert", [](auto& l) { l.Insert(1, "Name=0"); }},
        {"Insert duplicate", [](auto& l) { l.Insert(0, "plain"); }},
        {"Delete", [](auto& l) { l.Delete(2); }},
        {"Exchange", [](auto& l) { l.Exchange(0, l.Count() - 1); }},
        {"Move", [](auto& l) { l.Move(0, 2); }},
        {"Sort", [](auto& l) { l.Sort(); }},
        {"Values add", [](auto& l) { l.SetValues("Fresh", "9"); }},
        {"Values change", [](auto& l) { l.SetValues("NAME", "7"); }},
        {"Values delete", [](auto& l) { l.SetValues("other", ""); }},
        {"ValueFromIndex", [](auto& l) { l.SetValueFromIndex(0, "v"); }},
        {"Text", [](auto& l) { l.SetText("A=1\r\nb=2\r\nB=3\r\n=empty name\r\nC"); }},
        {"CommaText", [](auto& l) { l.SetCommaText("x=1,\"y = 2\",z"); }},
        {"Clear", [](auto& l) { l.Clear(); }},
        {"Add after clear", [](auto& l) { l.Add("Name=again"); }},
        {"LoadFromStream",
         [](auto& l) {
             vcl::TStringStream stream("Name=s\r\nq=1\r\nQ=2\r\n");
             l.LoadFromStream(&stream);
         }},
        {"AddStrings",
         [](auto& l) {
             vcl::TStringList other;
             other.Add("r=1");
             other.Add("Name=r");
             l.AddStrings(&other);
         }},
        {"Assign",
         [](auto& l) {
             vcl::TStringList other;
             other.Add("s=1");
             other.Add("t=2");
             l.Assign(&other);
         }},
        {"Accept duplicates",
         [](auto& l) {
             l.SetDuplicates(vcl::dupAccept);
             l.Add("s=1");
             l.Add("S=2");
         }},
        {"CaseSensitive on", [](auto& l) { l.SetCaseSensitive(true); }},
        {"Add with case", [](auto& l) { l.Add("s=3"); }},
        {"CaseSensitive off", [](auto& l) { l.SetCaseSensitive(false); }},
        {"NameValueSeparator",
         [](auto& l) {
             // Changes the names without touching a line: those with "=" alone lose their name,
             // and "u:1" has the name "u" until the separator is set back.
             l.SetNameValueSeparator(':');
             l.Add("u:1");
         }},
        {"NameValueSeparator back", [](auto& l) { l.SetNameValueSeparator('='); }},
        {"Sorted on", [](auto& l) { l.SetSorted(true); }},
        {"Sorted add",
         [](auto& l) {
             l.Add("a=0");
             l.Add("zz=0");
             l.Add("S=4");
         }},
        {"Sorted delete", [](auto& l) { l.Delete(0); }},
        {"Sorted off", [](auto& l) { l.SetSorted(false); }},
        {"Update bracket",
         [](auto& l) {
             l.BeginUpdate();
             l.Add("in=update");
             l.Delete(0);
             l.EndUpdate();
         }},
    };
    TkxHashedStringList list;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        // Look up first, so that each change meets built hashes.
        ExpectLookupsRight(list, "before");
        change.apply(list);
        ExpectLookupsRight(list, change.name);
        // Stops at the first wrong step, as the ASSERT in the helper ended just the helper and
        // later steps would repeat the failure.
        if (HasFatalFailure())
            return;
    }
}

// The handler runs when the new line is already in the list: "a" gives -1, the first "k" 1 and the
// second "k" 2.
TEST(kxHashedStringList, OnChangeMayLookUpDuringAnAppend) {
    // A handler that looks up while the line is added must not leave the hashes stale.
    TkxHashedStringList list;
    list.SetDuplicates(vcl::dupAccept);
    std::vector<int32_t> seen;
    list.OnChange = [&](vcl::TObject*) { seen.push_back(list.IndexOf("k")); };
    list.Add("a");
    list.Add("k");
    list.Add("k");
    EXPECT_EQ(seen, (std::vector<int32_t>{-1, 1, 2}));
    EXPECT_EQ(list.IndexOf("k"), 2);
    // Turns a, k, k, z into k, k, z while "z" is being added, so the index 3 it was appended at is
    // wrong by the time Add ends. After the delete the count is 3, so a nested call does nothing.
    list.OnChange = [&](vcl::TObject*) {
        if (list.Count() == 4)
            list.Delete(0);
    };
    list.Add("z");
    EXPECT_EQ(list.Count(), 3);
    ExpectLookupsRight(list, "handler deleted a line");
}

namespace {
// Counts line reads, which is what building a hash costs.
class TCountingList : public TkxHashedStringList {
public:
    std::string Get(int32_t Index) const override {
        ++Reads;
        return TkxHashedStringList::Get(Index);
    }
    // Mutable because Get is const and still has to count.
    mutable int64_t Reads = 0;
};
} // namespace

TEST(kxHashedStringList, AppendingKeepsTheHashes) {
    // Each Add with duplicates barred looks its line up. Rebuilding the hash for each
    // one would read n * n / 2 lines; keeping it reads each line a few times.
    const int32_t n = 4000;
    TCountingList list;
    for (int32_t i = 0; i < n; ++i) {
        list.Add("Key" + std::to_string(i) + "=" + std::to_string(i));
        // Mixes name look-ups into the growth, so the name hash too is in use while lines are
        // appended.
        if (i % 500 == 0) {
            ASSERT_EQ(list.IndexOfName("KEY" + std::to_string(i)), i);
        }
    }
    // The limit is 80,000 reads for 4,000 lines; rebuilding for each Add would take about 8
    // million. It is checked before the look-ups below add reads of their own.
    EXPECT_LT(list.Reads, int64_t(20) * n);
    for (int32_t i = 0; i < n; i += 37) {
        ASSERT_EQ(list.IndexOf("key" + std::to_string(i) + "=" + std::to_string(i)), i);
        ASSERT_EQ(list.IndexOfName("Key" + std::to_string(i)), i);
    }
    // The name Key1 exists but its line is "Key1=1"; a match must cover the whole text.
    EXPECT_EQ(list.IndexOf("Key1=2"), -1);
}
