/*
 * Pins the behaviour of TkxInt64List, a reference-counted list of 64-bit integers that can be
 * sorted, free of duplicates or searched through a hash. Most tests build a list with MakeList,
 * change it and compare all its items, read through the interface, with an expected vector. Since
 * sorting, duplicate checks and searching affect each other, many tests set a mode first and then
 * change items, also inside update brackets where sorting is put off. The rest covers conversion
 * from and to text, strings, variants, files and streams, with the ends of the 64-bit range as
 * frequent edge cases.
 */
#include "Runtime/kxClasses.h"

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/Variants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using Items = std::vector<int64_t>;

// Takes the interface, so it also reads the lists that CopyRange returns, and copies the items, so
// later changes to the list don't alter the result.
Items ItemsOf(const IkxInt64List& list) {
    Items result;
    for (int64_t i = 0; i < list.GetCount(); ++i)
        result.push_back(list.GetItem(i));
    return result;
}

// A list held by an interface reference, as the programs hold them.
struct ListRef {
    // Ptr keeps the list alive; List is a plain pointer to the same object for calling the class's
    // own methods, and is valid as long as a reference is held.
    explicit ListRef(TkxInt64List* list) : Ptr(list), List(list) {}
    vcl::IPtr<IkxInt64List> Ptr;
    TkxInt64List* List;
    TkxInt64List* operator->() const { return List; }
};

// Items go in one at a time through Add, so a sorted list puts each in its place. Duplicates are
// allowed by default and therefore stay.
ListRef MakeList(Items items = {}, bool sorted = false) {
    auto* list = new TkxInt64List(std::string_view{}, sorted);
    // Takes the reference before the first Add, so the list has an owner while it is filled.
    ListRef ref(list);
    for (int64_t v : items)
        list->Add(v);
    return ref;
}

constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();
constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();

} // namespace

TEST(kxInt64List, DefaultsAfterConstruction) {
    auto l = MakeList();
    // The one reference is the one ListRef holds.
    EXPECT_EQ(l->RefCount(), 1);
    EXPECT_EQ(l->GetDelimiter(), ",");
    EXPECT_FALSE(l->GetSorted());
    EXPECT_TRUE(l->GetAllowDuplicates());
    EXPECT_FALSE(l->GetUseHash());
    EXPECT_TRUE(l->IsEmpty());
    EXPECT_EQ(l->GetCount(), 0);
    EXPECT_EQ(l->IndexOf(0), -1);
}

// A piece between separators counts as a whole or not at all: "12a" is dropped, not read as 12.
// Hex is taken with $ or 0x in either case, and both ends of the 64-bit range are still numbers.
TEST(kxInt64List, SetTextReadsNumbersAndSkipsTheRest) {
    struct Case {
        const char* text;
        Items expected;
    };
    const Case cases[] = {
        {"1, 2;0x10 -5 abc 7", {1, 2, 16, -5, 7}},
        {"", {}},
        {",,,;;  ", {}},
        {"$FF,0X1f,+3", {255, 31, 3}},
        {"12a 7", {7}},
        {"-9223372036854775808;9223372036854775807", {Min64, Max64}},
        // Out of range and lone signs are no numbers.
        {"9223372036854775808 - + $", {}},
        {"1\r\n2\r\n3", {1, 2, 3}},
        {"4", {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto l = MakeList();
        l->SetText(c.text);
        EXPECT_EQ(ItemsOf(*l.List), c.expected);
    }
}

TEST(kxInt64List, SetTextHonoursSortedAndDuplicates) {
    ListRef l(new TkxInt64List("5 3 5 1", true));
    EXPECT_EQ(ItemsOf(*l.List), (Items{1, 3, 5, 5}));
    // Takes effect on the items already there, dropping the second 5, and stays in force for the
    // next SetText.
    l->SetAllowDuplicates(false);
    EXPECT_EQ(ItemsOf(*l.List), (Items{1, 3, 5}));
    l->SetText("9 9 2");
    EXPECT_EQ(ItemsOf(*l.List), (Items{2, 9}));
}

TEST(kxInt64List, Constructors) {
    ListRef formatted(new TkxInt64List("%d;%d", {7, 3}, true));
    EXPECT_EQ(ItemsOf(*formatted.List), (Items{3, 7}));
    EXPECT_TRUE(formatted->GetSorted());
    // From, to and step: 1, 4, 7, 10, with the end included when a step lands on it. The casts
    // make all three arguments int64_t, to match the range constructor.
    ListRef range(new TkxInt64List(int64_t(1), int64_t(10), int64_t(3)));
    EXPECT_EQ(ItemsOf(*range.List), (Items{1, 4, 7, 10}));
    const Items values{3, 1, 3};
    ListRef fromArray(new TkxInt64List(std::span<const int64_t>(values)));
    EXPECT_EQ(ItemsOf(*fromArray.List), values);
    EXPECT_FALSE(fromArray->GetSorted());
}

TEST(kxInt64List, SortedAddKeepsOrderAndDuplicateRule) {
    auto l = MakeList({5, 1, 3}, true);
    EXPECT_EQ(ItemsOf(*l.List), (Items{1, 3, 5}));
    l->SetAllowDuplicates(false);
    // With duplicates barred, adding a value that is present does nothing and raises no error.
    l->Add(3);
    EXPECT_EQ(ItemsOf(*l.List), (Items{1, 3, 5}));
    l->Add(4);
    l->Add(-1);
    l->Add(6);
    EXPECT_EQ(ItemsOf(*l.List), (Items{-1, 1, 3, 4, 5, 6}));
    // Insert ignores the index in a sorted list.
    l->Insert(0, 2);
    EXPECT_EQ(ItemsOf(*l.List), (Items{-1, 1, 2, 3, 4, 5, 6}));
}

TEST(kxInt64List, InsertIndexRules) {
    struct Case {
        int64_t index;
        Items expected;
    };
    // The index is clamped at both ends: -5 acts as 0, and 100 acts as 3, which appends.
    const Case cases[] = {
        {-5, {9, 1, 2, 3}}, {0, {9, 1, 2, 3}}, {1, {1, 9, 2, 3}}, {3, {1, 2, 3, 9}}, {100, {1, 2, 3, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto l = MakeList({1, 2, 3});
        l->Insert(c.index, 9);
        EXPECT_EQ(ItemsOf(*l.List), c.expected);
    }
    auto l = MakeList({1, 2, 3});
    l->SetAllowDuplicates(false);
    // The duplicate rule comes before the index: 2 is already in the list, so nothing is inserted
    // at 0.
    l->Insert(0, 2);
    EXPECT_EQ(ItemsOf(*l.List), (Items{1, 2, 3}));
}

TEST(kxInt64List, UpdateBracketDefersTheSort) {
    auto l = MakeList({1, 3, 5}, true);
    l->BeginUpdate();
    l->SetItem(0, 9);
    // The changed item stays where it was written, and the list just notes that it has to sort
    // later.
    EXPECT_TRUE(l->SortPending());
    EXPECT_EQ(ItemsOf(*l.List), (Items{9, 3, 5}));
    l->EndUpdate();
    EXPECT_FALSE(l->SortPending());
    EXPECT_EQ(ItemsOf(*l.List), (Items{3, 5, 9}));
    // Outside an update the sort is immediate.
    l->SetItem(2, 0);
    // Index 2 held the 9, so the new 0 replaces it and moves to the front at once.
    EXPECT_EQ(ItemsOf(*l.List), (Items{0, 3, 5}));
}

TEST(kxInt64List, NestedUpdatesSortOnlyAtTheOutermostEnd) {
    auto l = MakeList({1, 3, 5}, true);
    l->BeginUpdate();
    l->BeginUpdate();
    l->SetItem(0, 9);
    l->EndUpdate();
    // The inner EndUpdate leaves the count at 1, so the sort still waits.
    EXPECT_TRUE(l->SortPending());
    l->EndUpdate();
    EXPECT_EQ(ItemsOf(*l.List), (Items{3, 5, 9}));
    // Surplus EndUpdate calls stay at 0.
    l->EndUpdate();
    EXPECT_EQ(l->UpdateCount(), 0);
    l->BeginUpdate();
    // Had the surplus call above taken the count to -1, this bracket would reach just 0 and would
    // not hold back the sort.
    EXPECT_EQ(l->UpdateCount(), 1);
    l->EndUpdate();
}

TEST(kxInt64List, NoBisectionWhileTheSortIsPending) {
    // 9 moved to the front of a sorted list: bisection would miss it and 5 too.
    auto l = MakeList({1, 3, 5, 7}, true);
    l->SetAllowDuplicates(false);
    l->BeginUpdate();
    l->SetItem(0, 9);
    // The items are now 9, 3, 5, 7 while the list still counts as sorted, so searches have to go
    // through them in turn.
    EXPECT_EQ(l->IndexOf(9), 0);
    EXPECT_EQ(l->IndexOf(3), 1);
    EXPECT_TRUE(l->Contains(7));
    // The duplicate check of Add sees 9 and 3 as well.
    l->Add(9);
    l->Add(3);
    // Still four items: both values were recognised as present despite the broken order.
    EXPECT_EQ(l->GetCount(), 4);
    l->Add(2);
    EXPECT_TRUE(l->Remove(9));
    EXPECT_FALSE(l->Contains(9));
    l->EndUpdate();
    // 2 was added and 9 removed while the order was broken; the sort at the end of the bracket
    // puts 2 in front.
    EXPECT_EQ(ItemsOf(*l.List), (Items{2, 3, 5, 7}));
}

TEST(kxInt64List, HashedIndexOfGivesTheLastIndex) {
    auto l = MakeList({4, 7, 4});
    // Without the hash the search runs from the front and gives the first of equal values; with
    // it, the last.
    EXPECT_EQ(l->IndexOf(4), 0);
    l->SetUseHash(true);
    EXPECT_EQ(l->IndexOf(4), 2);
    EXPECT_EQ(l->IndexOf(7), 1);
    EXPECT_EQ(l->IndexOf(5), -1);
    l->SetItem(2, 8);
    // The item at 2 is now 8, so the remaining 4 at index 0 must be found again: replacing the
    // newest entry must not hide the older one.
    EXPECT_EQ(l->IndexOf(4), 0);
    EXPECT_EQ(l->IndexOf(8), 2);
    // Appends keep answering with the newest index.
    l->Add(4);
    EXPECT_EQ(l->IndexOf(4), 3);
    l->Insert(0, 8);
    // The insert moved all items up: 8, 4, 7, 8, 4. The old 8 at 3 wins over the new one at 0.
    EXPECT_EQ(l->IndexOf(8), 3);
    EXPECT_EQ(l->IndexOf(4), 4);
    // A sorted list bisects even with UseHash.
    l->SetSorted(true);
    EXPECT_EQ(ItemsOf(*l.List), (Items{4, 4, 7, 8, 8}));
    const int64_t found = l->IndexOf(8);
    // Bisection may stop at either of the two equal values.
    EXPECT_TRUE(found == 3 || found == 4);
}

TEST(kxInt64List, HashStaysRightOnLargeLists) {
    // Past the buckets of the first build the hash is rebuilt larger; results are the
    // same as the linear search's for distinct values.
    auto l = MakeList();
    l->SetUseHash(true);
    // Item i holds 3 * i, so each value is distinct and its index is known. The look-ups between
    // the appends make the hash follow the growth rather than being built once at the end.
    for (int64_t i = 0; i < 5000; ++i) {
        l->Add(i * 3);
        if (i % 97 == 0) {
            ASSERT_EQ(l->IndexOf(i * 3), i);
        }
    }
    for (int64_t i = 0; i < 5000; ++i)
        ASSERT_EQ(l->IndexOf(i * 3), i);
    // No item is 1, as all are multiples of 3.
    EXPECT_EQ(l->IndexOf(1), -1);
}

TEST(kxInt64List, DeleteOutsideTheListChangesNothing) {
    auto l = MakeList({1, 2, 3});
    // Delete takes an index, Remove a value; both answer false when there was nothing to take out.
    EXPECT_FALSE(l->Delete(-1));
    EXPECT_FALSE(l->Delete(3));
    EXPECT_EQ(ItemsOf(*l.List), (Items{1, 2, 3}));
    EXPECT_TRUE(l->Delete(1));
    EXPECT_EQ(ItemsOf(*l.List), (Items{1, 3}));
    EXPECT_FALSE(l->Remove(7));
    EXPECT_TRUE(l->Remove(3));
    EXPECT_EQ(ItemsOf(*l.List), (Items{1}));
}

TEST(kxInt64List, ItemAccessOutsideTheListRaises) {
    auto l = MakeList({1});
    // The list has one item, so 1 is the first index past the end; unlike Delete, item access
    // raises there.
    EXPECT_THROW(l->GetItem(1), vcl::EListError);
    EXPECT_THROW(l->GetItem(-1), vcl::EListError);
    EXPECT_THROW(l->SetItem(5, 0), vcl::EListError);
    EXPECT_EQ(ItemsOf(*l.List), (Items{1}));
}

TEST(kxInt64List, FillRange) {
    struct Case {
        int64_t from, to, step;
        Items expected;
    };
    // The last value is the largest one not above To: 1 to 9 by 3 ends at 7. In the last case
    // Min64 + Max64 is -1, the next is Max64 - 1, and one more step would leave the 64-bit range.
    const Case cases[] = {
        {1, 10, 3, {1, 4, 7, 10}},
        {1, 9, 3, {1, 4, 7}},
        {5, 5, 1, {5}},
        {5, 4, 1, {}},
        {-2, 2, 2, {-2, 0, 2}},
        {7, Min64, 1, {7}},
        // The smallest value as To means From alone, whatever the step.
        {7, Min64, 0, {7}},
        // Stops before passing the largest value instead of overflowing.
        {Max64 - 5, Max64, 2, {Max64 - 5, Max64 - 3, Max64 - 1}},
        {Max64 - 1, Max64, 1, {Max64 - 1, Max64}},
        {Max64, Max64, Max64, {Max64}},
        {0, Max64, Max64, {0, Max64}},
        {Min64, Max64, Max64, {Min64, -1, Max64 - 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.to << " " << c.step);
        // The 99 must be gone afterwards: the range replaces the items, even when it is empty.
        auto l = MakeList({99});
        l->FillRange(c.from, c.to, c.step);
        EXPECT_EQ(ItemsOf(*l.List), c.expected);
    }
}

TEST(kxInt64List, FillRangeRejectsSteps) {
    // A step below 1 would never end.
    for (int64_t step : {int64_t(0), int64_t(-1), Min64}) {
        SCOPED_TRACE(step);
        auto l = MakeList({99});
        EXPECT_THROW(l->FillRange(1, 10, step), vcl::EArgumentException);
        // The step is checked even where the range from 10 to 1 would be empty anyway.
        EXPECT_THROW(l->FillRange(10, 1, step), vcl::EArgumentException);
        // The refusal comes before the old items are cleared.
        EXPECT_EQ(ItemsOf(*l.List), (Items{99}));
    }
    EXPECT_THROW(TkxInt64List(int64_t(1), int64_t(2), int64_t(0)), vcl::EArgumentException);
}

TEST(kxInt64List, CopyRange) {
    auto l = MakeList({10, 20, 30, 40});
    l->SetDelimiter(";");
    struct Case {
        int64_t start, end;
        Items expected;
    };
    // Both ends are included and clamped to the list: -5..1 gives indexes 0 and 1, 2..100 gives 2
    // and 3. A start behind the end gives an empty list, not null.
    const Case cases[] = {
        {1, 2, {20, 30}}, {-5, 1, {10, 20}}, {2, 100, {30, 40}}, {5, 2, {}}, {3, 3, {40}}, {2, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        auto copy = l->CopyRange(c.start, c.end);
        ASSERT_TRUE(copy);
        EXPECT_NE(copy.get(), static_cast<IkxInt64List*>(l.List));
        EXPECT_EQ(ItemsOf(*copy), c.expected);
        // A new list has the default settings.
        EXPECT_EQ(copy->GetDelimiter(), ",");
    }
    // The whole range is the list itself: the "copy" and the original are one.
    for (auto [start, end] : {std::pair<int64_t, int64_t>{0, 3}, {-1, 10}}) {
        // Holds when the clamped range covers all items, as -1..10 does here. A caller that
        // changes the result then changes the original too.
        auto same = l->CopyRange(start, end);
        EXPECT_EQ(same.get(), static_cast<IkxInt64List*>(l.List));
    }
    // Each reference handed out above was released at the end of its loop pass, leaving the one of
    // ListRef.
    EXPECT_EQ(l->RefCount(), 1);
}

TEST(kxInt64List, TextForms) {
    auto l = MakeList();
    EXPECT_EQ(l->GetDelimitedText(), "");
    EXPECT_EQ(l->GetText(), "");
    l->AddArray(std::vector<int64_t>{1, 2});
    l->SetDelimiter(";");
    // The delimiter stands between items, with none at the end.
    EXPECT_EQ(l->GetDelimitedText(), "1;2");
    l->SetDelimiter(" - ");
    l->Add(-3);
    EXPECT_EQ(l->GetDelimitedText(), "1 - 2 - -3");
    // GetText puts one item on a line, whatever the delimiter is.
    EXPECT_EQ(l->GetText(), "1\r\n2\r\n-3");
    l->AssignValue(Min64);
    EXPECT_EQ(l->GetText(), "-9223372036854775808");
}

TEST(kxInt64List, IsDescendingSequence) {
    struct Case {
        Items items;
        bool expected;
    };
    // Each item must be exactly 1 less than the one before, so 5, 3 fails; with fewer than two
    // items there is nothing to break the rule.
    const Case cases[] = {
        {{}, true},
        {{5}, true},
        {{5, 4, 3}, true},
        {{5, 3}, false},
        {{3, 4}, false},
        {{5, 5}, false},
        {{Min64 + 1, Min64}, true},
        // No overflow below the smallest value.
        {{Min64, Max64}, false},
    };
    // In the last case, Min64 - 1 would wrap round to Max64 and look like a match if it were
    // computed without care.
    for (const auto& c : cases) {
        auto l = MakeList(c.items);
        EXPECT_EQ(l->IsDescendingSequence(), c.expected) << testing::PrintToString(c.items);
    }
}

TEST(kxInt64List, RemoveDuplicatesKeepsFirstOccurrences) {
    auto l = MakeList({3, 1, 3, 2, 1, 3});
    l->RemoveDuplicates();
    EXPECT_EQ(ItemsOf(*l.List), (Items{3, 1, 2}));
    // Switching AllowDuplicates either way removes them.
    auto m = MakeList({3, 1, 3});
    m->SetAllowDuplicates(false);
    EXPECT_EQ(ItemsOf(*m.List), (Items{3, 1}));
    // Neither SetCount nor SetItem applies the duplicate rule: the list becomes 3, 1, 0, 0 and
    // then 3, 1, 1, 1. That gives the switch below something to remove.
    m->SetCount(4);
    m->SetItem(2, 1);
    m->SetItem(3, 1);
    m->SetAllowDuplicates(true);
    EXPECT_EQ(ItemsOf(*m.List), (Items{3, 1}));
}

TEST(kxInt64List, RemoveArrayRemovesEveryOccurrence) {
    auto l = MakeList({1, 2, 3, 2, 1, 4});
    // A value that is missing, like 9, is passed over.
    l->RemoveArray(std::vector<int64_t>{2, 1, 9});
    EXPECT_EQ(ItemsOf(*l.List), (Items{3, 4}));
    l->RemoveArray({});
    EXPECT_EQ(ItemsOf(*l.List), (Items{3, 4}));
}

TEST(kxInt64List, RemoveListTakesOneOccurrencePerValue) {
    // Holds 4 twice, so two of the three 4s go; 9 is in neither list and is passed over.
    auto other = MakeList({4, 4, 9});
    // Linear search takes the first occurrences, the hash the last ones.
    auto linear = MakeList({4, 7, 4, 8, 4});
    linear->RemoveList(other.List);
    // The 4s at the front went, so the one at the end is left; with the hash it is the other way
    // round.
    EXPECT_EQ(ItemsOf(*linear.List), (Items{7, 8, 4}));
    auto hashed = MakeList({4, 7, 4, 8, 4});
    hashed->SetUseHash(true);
    hashed->RemoveList(other.List);
    EXPECT_EQ(ItemsOf(*hashed.List), (Items{4, 7, 8}));
    auto self = MakeList({1, 2, 2});
    // The list shrinks while it is also the list of values to remove, and must still end up empty.
    self->RemoveList(self.List);
    EXPECT_TRUE(self->IsEmpty());
    self->RemoveList(nullptr);
}

TEST(kxInt64List, AssignCopiesSettingsButNotUseHash) {
    auto source = MakeList({3, 1, 2}, true);
    source->SetAllowDuplicates(false);
    source->SetDelimiter("|");
    source->SetUseHash(true);
    auto target = MakeList({9});
    // Items, order, duplicate rule and delimiter come over; the hash switch stays that of the
    // target. Assigning null, below, empties the list.
    target->Assign(source.List);
    EXPECT_EQ(ItemsOf(*target.List), (Items{1, 2, 3}));
    EXPECT_TRUE(target->GetSorted());
    EXPECT_FALSE(target->GetAllowDuplicates());
    EXPECT_EQ(target->GetDelimiter(), "|");
    EXPECT_FALSE(target->GetUseHash());
    target->Assign(nullptr);
    EXPECT_TRUE(target->IsEmpty());
    // Assigning a list to itself keeps it.
    source->Assign(source.List);
    EXPECT_EQ(ItemsOf(*source.List), (Items{1, 2, 3}));
}

TEST(kxInt64List, SortedListStaysSortedWhateverIsAssigned) {
    // A sorted list given unsorted items sorts them, so that bisection keeps working.
    auto l = MakeList({}, true);
    // Assigning an array replaces the items in one go, without placing each as Add does, yet the
    // result has to be in order.
    l->AssignArray(std::vector<int64_t>{5, 1, 3});
    EXPECT_EQ(ItemsOf(*l.List), (Items{1, 3, 5}));
    EXPECT_EQ(l->IndexOf(1), 0);
    // New zeros of SetCount go to their place.
    l->SetCount(5);
    // The two zeros were added to 1, 3, 5 and belong in front, which moves the 5 to index 4.
    EXPECT_EQ(ItemsOf(*l.List), (Items{0, 0, 1, 3, 5}));
    EXPECT_EQ(l->IndexOf(5), 4);
    // From a source in the middle of an update.
    auto source = MakeList({1, 3, 5}, true);
    // The source now holds 9, 3, 5 although it is marked sorted, so the target can't rely on that
    // mark and has to sort for itself.
    source->BeginUpdate();
    source->SetItem(0, 9);
    l->Assign(source.List);
    EXPECT_EQ(ItemsOf(*l.List), (Items{3, 5, 9}));
    source->EndUpdate();
    // Unsorted lists keep what they are given.
    auto u = MakeList();
    u->AssignArray(std::vector<int64_t>{5, 1, 3});
    EXPECT_EQ(ItemsOf(*u.List), (Items{5, 1, 3}));
}

TEST(kxInt64List, SetCount) {
    auto l = MakeList({1, 2, 3});
    l->SetCount(5);
    EXPECT_EQ(ItemsOf(*l.List), (Items{1, 2, 3, 0, 0}));
    l->SetCount(1);
    EXPECT_EQ(ItemsOf(*l.List), (Items{1}));
    // A negative count acts as 0.
    l->SetCount(-1);
    EXPECT_TRUE(l->IsEmpty());
}

TEST(kxInt64List, SetSortedSortsAtOnce) {
    auto l = MakeList({3, 1, 2});
    l->SetSorted(true);
    EXPECT_EQ(ItemsOf(*l.List), (Items{1, 2, 3}));
    // Switching off leaves the items as they are; from then on Add appends, so 0 goes to the end.
    l->SetSorted(false);
    l->Add(0);
    EXPECT_EQ(ItemsOf(*l.List), (Items{1, 2, 3, 0}));
}

TEST(kxInt64List, AddStrAndStrings) {
    auto l = MakeList();
    // The second argument is the value added when the text is no number, as for "x". Blanks around
    // a number are ignored.
    l->AddStr(" 0x10 ", -1);
    l->AddStr("x", -1);
    l->AddStr("$a", -1);
    EXPECT_EQ(ItemsOf(*l.List), (Items{16, -1, 10}));

    vcl::TStringList lines;
    // Unlike AddStr, lines that are no number, are empty or don't fit 64 bits are left out, with
    // no substitute value.
    for (const char* s : {"5", "abc", "-2", "5", "$10", "", "99999999999999999999"})
        lines.Add(s);
    auto m = MakeList({7});
    m->AddStrings(&lines);
    EXPECT_EQ(ItemsOf(*m.List), (Items{7, 5, -2, 5, 16}));
    m->AddStrings(nullptr);
    EXPECT_EQ(m->GetCount(), 5);
}

TEST(kxInt64List, AssignStringsTakesTheListsSettings) {
    struct Case {
        bool sorted;
        vcl::TDuplicates duplicates;
        Items expected;
    };
    // With duplicates ignored or refused in the strings, the second 5 is dropped; for dupError
    // too, it is dropped without an error.
    const Case cases[] = {
        {false, vcl::dupAccept, {5, 2, 5}},
        {true, vcl::dupAccept, {2, 5, 5}},
        {true, vcl::dupIgnore, {2, 5}},
        {false, vcl::dupError, {5, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sorted << " " << c.duplicates);
        vcl::TStringList lines;
        lines.SetDuplicates(vcl::dupAccept);
        for (const char* s : {"5", "2", "5"})
            lines.Add(s);
        // Set after the lines are in, so both 5s are there and it is the integer list that has to
        // drop one.
        lines.SetDuplicates(c.duplicates);
        // Sorted is only copied, the lines are read in their own order.
        lines.SetSorted(false);
        auto l = MakeList({9});
        if (c.sorted) {
            vcl::TStringList sortedLines;
            sortedLines.SetSorted(true);
            // Accepts duplicates while filling, for the same reason; the mode of the case is set
            // afterwards.
            sortedLines.SetDuplicates(vcl::dupAccept);
            sortedLines.AddStrings(&lines);
            sortedLines.SetDuplicates(c.duplicates);
            l->AssignStrings(&sortedLines);
        } else {
            l->AssignStrings(&lines);
        }
        EXPECT_EQ(ItemsOf(*l.List), c.expected);
        EXPECT_EQ(l->GetSorted(), c.sorted);
        EXPECT_EQ(l->GetAllowDuplicates(), c.duplicates == vcl::dupAccept);
    }
}

TEST(kxInt64List, AddVariantTakesIntegersTextsAndArrays) {
    struct Case {
        const char* name;
        vcl::Variant value;
        Items expected;
    };
    // Integers of all listed widths and whole-number texts are taken. Empty, null, floating and
    // boolean values add nothing, even 2.0. Arrays are read element by element, nested ones
    // included, by the same rules.
    const Case cases[] = {
        {"empty", vcl::Variant(), {}},
        {"null", vcl::Null(), {}},
        {"smallint", vcl::Variant(short(-3)), {-3}},
        {"integer", vcl::Variant(70000), {70000}},
        {"byte", vcl::Variant((unsigned char)200), {200}},
        {"shortint", vcl::Variant((signed char)-8), {-8}},
        {"word", vcl::Variant((unsigned short)65535), {65535}},
        {"longword", vcl::Variant(4000000000u), {4000000000LL}},
        {"int64", vcl::Variant(Min64), {Min64}},
        {"text", vcl::Variant("42"), {42}},
        {"hex text", vcl::Variant("$1F"), {31}},
        {"wide text", vcl::Variant(std::u16string(u"-7")), {-7}},
        {"no number", vcl::Variant("4 2"), {}},
        {"double", vcl::Variant(2.0), {}},
        {"boolean", vcl::Variant(true), {}},
        {"array", vcl::VarArrayOf({1, "2", vcl::Null(), 3.5, vcl::VarArrayOf({4, 5})}), {1, 2, 4, 5}},
        {"empty array", vcl::VarArrayCreate({0, -1}, vcl::varVariant), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = MakeList();
        l->AddVariant(c.value);
        EXPECT_EQ(ItemsOf(*l.List), c.expected);
    }
    // Bounds come in pairs of low and high: the first dimension runs from 1 to 2, the second from
    // 0 to 1. Reading must start at each low bound, not at 0.
    vcl::Variant grid = vcl::VarArrayCreate({1, 2, 0, 1}, vcl::varInteger);
    vcl::VarArrayPut(grid, 11, {1, 0});
    vcl::VarArrayPut(grid, 12, {1, 1});
    vcl::VarArrayPut(grid, 21, {2, 0});
    vcl::VarArrayPut(grid, 22, {2, 1});
    auto l = MakeList({1});
    l->AssignVariant(grid);
    EXPECT_EQ(ItemsOf(*l.List), (Items{11, 12, 21, 22}));
    // Any number of dimensions, the last one fastest.
    vcl::Variant cube = vcl::VarArrayCreate({0, 1, 0, 1, 5, 6}, vcl::varInt64);
    // The value spells its own indexes: i = 1, j = 0, k = 5 gives 105. The expected list thus
    // shows the order of reading directly.
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t k = 5; k < 7; ++k)
                vcl::VarArrayPut(cube, 100 * i + 10 * j + k, {i, j, k});
    l->AssignVariant(cube);
    EXPECT_EQ(ItemsOf(*l.List), (Items{5, 6, 15, 16, 105, 106, 115, 116}));
}

TEST(kxInt64List, ToVariantArray) {
    auto l = MakeList({5, Max64, -1});
    // One dimension counted from 0, so three items give the bounds 0 and 2, and no items the
    // bounds 0 and -1.
    const vcl::Variant a = l->ToVariantArray();
    ASSERT_TRUE(a.IsArray());
    EXPECT_EQ(vcl::VarArrayDimCount(a), 1);
    EXPECT_EQ(vcl::VarArrayLowBound(a, 1), 0);
    EXPECT_EQ(vcl::VarArrayHighBound(a, 1), 2);
    EXPECT_EQ(a[1].VType(), vcl::varInt64);
    EXPECT_EQ(a[1].AsInt64(), Max64);
    // The array reads back into the same items.
    auto back = MakeList();
    back->AddVariant(a);
    EXPECT_EQ(ItemsOf(*back.List), ItemsOf(*l.List));
    const vcl::Variant none = MakeList()->ToVariantArray();
    EXPECT_EQ(vcl::VarArrayHighBound(none, 1), -1);
}

TEST(kxInt64List, ToConstArrayKeepsTheLow32Bits) {
    auto l = MakeList({1, -1, 0x100000002LL, 0x80000000LL});
    const auto args = l->ToConstArray();
    ASSERT_EQ(args.size(), 4u);
    // The upper half is cut off: 0x100000002 becomes 2, and 0x80000000 turns into -2147483648, as
    // its top bit is now the sign.
    const int64_t expected[] = {1, -1, 2, int32_t(0x80000000u)};
    for (size_t i = 0; i < args.size(); ++i) {
        EXPECT_EQ(args[i].VType(), vcl::TVarRec::Kind::Integer);
        EXPECT_EQ(args[i].AsInt64(), expected[i]);
    }
}

TEST(kxInt64List, FormatItems) {
    auto l = MakeList({1, 20, Max64});
    // Each item is formatted by itself and the results are joined; the blank at the very end is
    // dropped, but the comma before it stays.
    EXPECT_EQ(l->FormatItems("%d, "), "1, 20, 9223372036854775807,");
    EXPECT_EQ(l->FormatItems("[%x] "), "[1] [14] [7FFFFFFFFFFFFFFF]");
    EXPECT_EQ(MakeList()->FormatItems("%d"), "");
}

TEST(kxInt64List, Enumerator) {
    auto l = MakeList({4, 5, 6});
    Items seen;
    auto e = l->GetEnumerator();
    // The enumerator starts in front of the first item, so MoveNext has to come before Current;
    // past the end it keeps answering false.
    while (e.MoveNext())
        seen.push_back(e.Current());
    EXPECT_EQ(seen, (Items{4, 5, 6}));
    EXPECT_FALSE(e.MoveNext());
    auto empty = MakeList();
    EXPECT_FALSE(empty->GetEnumerator().MoveNext());
}

// Gives each test process a directory of its own, named after the process id, and removes it with
// all its files afterwards, also when a check failed.
class kxInt64ListFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        FDir = std::filesystem::path(home ? home : "/tmp") / ("kxInt64ListFiles-" + std::to_string(::getpid())); // cases run side by side
        std::filesystem::create_directories(FDir);
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }
    std::string File(const char* name) const { return (FDir / name).string(); }

    std::filesystem::path FDir;
};

TEST_F(kxInt64ListFiles, SaveAndLoadRoundTrip) {
    auto l = MakeList({3, -1, Max64});
    l->SaveToFile(File("list.txt"));
    auto back = MakeList({8});
    back->LoadFromFile(File("list.txt"));
    EXPECT_EQ(ItemsOf(*back.List), ItemsOf(*l.List));
    // Saving truncates what was there.
    MakeList({1})->SaveToFile(File("list.txt"));
    // The earlier file was longer, so leftovers would show up here as further items.
    back->LoadFromFile(File("list.txt"));
    EXPECT_EQ(ItemsOf(*back.List), (Items{1}));
    EXPECT_THROW(back->LoadFromFile(File("missing.txt")), vcl::EFOpenError);
}

TEST(kxInt64ListStreams, LoadReadsFromThePosition) {
    vcl::TStringStream stream("1,2,3;4");
    // Skips "1,", so reading starts at the 2; what was in the list before is replaced.
    stream.SetPosition(2);
    auto l = MakeList({9});
    l->LoadFromStream(&stream);
    EXPECT_EQ(ItemsOf(*l.List), (Items{2, 3, 4}));
    vcl::TStringStream out;
    l->SaveToStream(&out);
    // Saving writes one item per line, whichever separators the text was loaded with.
    EXPECT_EQ(out.DataString(), "2\r\n3\r\n4");
}
