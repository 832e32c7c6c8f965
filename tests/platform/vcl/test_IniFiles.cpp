/*
 * Holds the hashed string list to the behaviour of the plain one. A random but repeatable series
 * of edits runs on both lists, and after each step their lookups by line and by name must agree.
 * Further tests build the hashes with a first lookup and then change a rule or add a line, since
 * an outdated hash shows only in that order. The last test covers lists that own the objects
 * attached to their lines.
 */
#include "platform/vcl/IniFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using vcl::THashedStringList;
using vcl::TStringList;

namespace {

// Every lookup of the hashed list answers what the plain list's walk answers.
void ExpectSameLookups(const THashedStringList& hashed, const TStringList& plain,
                       const std::vector<std::string>& probes) {
    for (const std::string& p : probes) {
        EXPECT_EQ(hashed.IndexOf(p), plain.IndexOf(p)) << "IndexOf " << p;
        EXPECT_EQ(hashed.IndexOfName(p), plain.IndexOfName(p)) << "IndexOfName " << p;
    }
}

TEST(HashedStringList, FollowsEveryKindOfChangeAsThePlainListDoes) {
    // Edits of every kind, interleaved with lookups, on both lists; names repeat and differ
    // in case only, so that first-match and case rules both matter.
    const std::vector<std::string> texts = {"a=1", "A=2", "b=3", "a=1", "\xE4=4", "\xC4=5", "c", "=6", "b"};
    // The probes are the full lines, then bare names in both cases, the empty name that the line
    // =6 has, and x, which is in no line.
    std::vector<std::string> probes = texts;
    for (const char* p : {"a", "A", "b", "B", "\xE4", "\xC4", "c", "", "x"})
        probes.push_back(p);
    for (bool caseSensitive : {false, true}) {
        THashedStringList hashed;
        TStringList plain;
        hashed.SetCaseSensitive(caseSensitive);
        plain.SetCaseSensitive(caseSensitive);
        // The fixed seed repeats the same edits in each run, so a failure can be reproduced.
        std::mt19937 random(17);
        auto pick = [&](size_t n) { return int32_t(random() % n); };
        for (int step = 0; step < 400; ++step) {
            const std::string text = texts[size_t(pick(texts.size()))];
            const int32_t count = plain.Count();
            // An empty list can only be added to: the other edits pick an index below count, and a
            // remainder by zero is undefined.
            switch (count == 0 ? 0 : pick(7)) {
            case 0:
            case 1:
                hashed.Add(text);
                plain.Add(text);
                break;
            case 2: {
                // One more than count, because inserting at the end is allowed as well.
                const int32_t at = pick(size_t(count) + 1);
                hashed.Insert(at, text);
                plain.Insert(at, text);
                break;
            }
            case 3: {
                const int32_t at = pick(size_t(count));
                hashed.Delete(at);
                plain.Delete(at);
                break;
            }
            case 4: {
                const int32_t at = pick(size_t(count));
                hashed.SetStrings(at, text);
                plain.SetStrings(at, text);
                break;
            }
            case 5: {
                const int32_t a = pick(size_t(count)), b = pick(size_t(count));
                hashed.Exchange(a, b);
                plain.Exchange(a, b);
                break;
            }
            default:
                // Reached by the value 6 alone. Additions outnumber deletions, so this keeps the
                // lists short, yet long enough to hold repeated lines.
                if (count > 12) {
                    hashed.Clear();
                    plain.Clear();
                }
                break;
            }
            ExpectSameLookups(hashed, plain, probes);
            // Once the lists differ, later steps would only repeat the failure, so the test stops
            // at the first one.
            if (HasFailure())
                return;
        }
    }
}

TEST(HashedStringList, ARuleChangedAfterTheHashWasBuiltTakesEffect) {
    THashedStringList list;
    list.Add("Key=1");
    list.Add("key:2");
    // This lookup and the next build the hashes that the rule changes below must make invalid.
    EXPECT_EQ(list.IndexOfName("KEY"), 0);
    EXPECT_EQ(list.IndexOf("KEY=1"), 0);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOfName("KEY"), -1);
    // The second line has no equals sign and therefore no name until the separator becomes a
    // colon.
    EXPECT_EQ(list.IndexOfName("key"), -1);
    EXPECT_EQ(list.IndexOf("KEY=1"), -1);
    EXPECT_EQ(list.IndexOf("Key=1"), 0);
    list.SetNameValueSeparator(':');
    EXPECT_EQ(list.IndexOfName("key"), 1);
    // With the colon as separator the line Key=1 has lost its name in turn.
    EXPECT_EQ(list.IndexOfName("Key"), -1);
}

TEST(HashedStringList, AnOnChangeHandlerFindsTheLineJustAdded) {
    THashedStringList list;
    list.Add("first=1");
    ASSERT_EQ(list.IndexOfName("first"), 0); // the hashes exist before the append
    std::vector<int32_t> seen;
    // The handler looks up from inside Add, so by then the new line must be in both the list and
    // the hash. It expects one call, finding index 1.
    list.OnChange = [&](vcl::TObject*) { seen.push_back(list.IndexOfName("second")); };
    list.Add("second=2");
    // The handler refers to seen, which is destroyed before the list, so it is detached first.
    list.OnChange = nullptr;
    EXPECT_EQ(seen, std::vector<int32_t>{1});
}

// Keeps a count of living instances in the caller's variable, which must outlive them.
struct Counted : vcl::TObject {
    explicit Counted(int& alive) : Alive(alive) { ++Alive; }
    ~Counted() override { --Alive; }
    int& Alive;
};

TEST(HashedStringList, AnOwningListFreesTheObjectsOfDeletedAndClearedLines) {
    int alive = 0;
    {
        THashedStringList list(true);
        list.SetCaseSensitive(true);
        list.AddObject("a", new Counted(alive));
        list.AddObject("b", new Counted(alive));
        list.AddObject("c", new Counted(alive));
        EXPECT_EQ(list.IndexOf("b"), 1);
        // Frees the object of line a, leaving 2 alive, and moves b from index 1 to 0, which the
        // hash has to follow.
        list.Delete(0);
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(list.IndexOf("b"), 0);
        EXPECT_EQ(list.IndexOf("B"), -1);
    }
    // The two remaining objects were freed with the list at the end of the block.
    EXPECT_EQ(alive, 0);
}

} // namespace
