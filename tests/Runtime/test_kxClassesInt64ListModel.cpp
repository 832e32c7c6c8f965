// Random operation sequences on TkxInt64List against a plain vector model. Small value
// ranges give many duplicates; update brackets leave sorts pending; UseHash switches the
// search between the hash and the linear scan.
#include "Runtime/kxClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using Items = std::vector<int64_t>;

// States how the list should behave, so that Runner can compare the two after each step. sorted is
// the setting; sortPending says that a change inside an update bracket broke the order and its
// sort is still to come.
struct Model {
    Items items;
    bool sorted = false;
    bool allowDuplicates = true;
    bool useHash = false;
    int32_t updateCount = 0;
    bool sortPending = false;

    // While a sort is pending the items may lie in any order, so the model then appends, inserts
    // and searches as in an unsorted list.
    bool Bisects() const { return sorted && !sortPending; }
    bool Has(int64_t v) const { return std::find(items.begin(), items.end(), v) != items.end(); }
    // The index Remove takes: the hash gives the last occurrence, the scan the first;
    // in sorted order equal items are alike.
    int64_t RemoveIndex(int64_t v) const {
        // With items 5, 2, 5 the scan gives index 0 for 5 and leaves 2, 5; the hash gives index 2
        // and leaves 5, 2. For an absent value the -1 makes Delete return false.
        if (!useHash || Bisects()) {
            auto it = std::find(items.begin(), items.end(), v);
            return it == items.end() ? -1 : it - items.begin();
        }
        auto it = std::find(items.rbegin(), items.rend(), v);
        // Turns the distance from the back into a forward index: three items with a hit on the
        // last one give 3 - 1 - 0 = 2.
        return it == items.rend() ? -1 : int64_t(items.size()) - 1 - (it - items.rbegin());
    }
    void SortNow() {
        std::sort(items.begin(), items.end());
        sortPending = false;
    }
    void RestoreOrder() {
        // If the items happen to be in order nothing changes here, so a sort that is already
        // pending stays pending.
        if (!sorted || std::is_sorted(items.begin(), items.end()))
            return;
        if (updateCount > 0)
            sortPending = true;
        else
            SortNow();
    }
    void Add(int64_t v) {
        if (!allowDuplicates && Has(v))
            return;
        // The ordered insert keeps the items sorted, so it leaves no sort pending even inside an
        // update bracket.
        if (Bisects())
            items.insert(std::upper_bound(items.begin(), items.end(), v), v);
        else
            items.push_back(v);
    }
    void Insert(int64_t index, int64_t v) {
        if (!allowDuplicates && Has(v))
            return;
        // In sorted order the requested index is ignored.
        if (Bisects()) {
            items.insert(std::upper_bound(items.begin(), items.end(), v), v);
            return;
        }
        // With four items, -1 becomes 0 and 5 becomes 4, which appends.
        index = std::clamp<int64_t>(index, 0, int64_t(items.size()));
        items.insert(items.begin() + index, v);
    }
    bool Delete(int64_t index) {
        if (index < 0 || index >= int64_t(items.size()))
            return false;
        // Taking an item out cannot break the order, so no RestoreOrder is needed.
        items.erase(items.begin() + index);
        return true;
    }
    void RemoveDuplicates() {
        // The first of several equal items stays in its place, so sorted items remain sorted.
        std::unordered_set<int64_t> seen;
        Items kept;
        for (int64_t v : items)
            if (seen.insert(v).second)
                kept.push_back(v);
        items = kept;
    }
};

class Runner {
public:
    explicit Runner(uint32_t seed) : FRandom(seed), FPtr(FList) {}

    // Applies one random operation to both sides, then compares them. Index ranges come from the
    // model's size, which relies on the comparison after the previous step.
    void Step() {
        const int64_t v = Value();
        std::ostringstream op;
        switch (Pick(20)) {
        case 0:
        case 1:
        case 2:
            op << "Add " << v;
            FList->Add(v);
            FModel.Add(v);
            break;
        case 3: {
            // Gives -1 to size + 1, so both ends of the clamp are reached.
            const int64_t index = Pick(int(FModel.items.size()) + 3) - 1;
            op << "Insert " << index << " " << v;
            FList->Insert(index, v);
            FModel.Insert(index, v);
            break;
        }
        case 4: {
            const int64_t index = Pick(int(FModel.items.size()) + 2) - 1;
            op << "Delete " << index;
            // The current operation is not in FOps yet, so a failure here lists only the ones
            // before it.
            EXPECT_EQ(FList->Delete(index), FModel.Delete(index)) << Trace();
            break;
        }
        case 5:
            op << "Remove " << v;
            EXPECT_EQ(FList->Remove(v), FModel.Delete(FModel.RemoveIndex(v))) << Trace();
            break;
        case 6:
            if (FModel.items.empty())
                break;
            {
                const int64_t index = Pick(int(FModel.items.size()));
                op << "SetItem " << index << " " << v;
                FList->SetItem(index, v);
                // Duplicates are not checked here: a second equal value gets in even while they
                // are not allowed.
                FModel.items[size_t(index)] = v;
                FModel.RestoreOrder();
            }
            break;
        case 7:
            op << "BeginUpdate";
            FList->BeginUpdate();
            ++FModel.updateCount;
            break;
        case 8:
            op << "EndUpdate";
            FList->EndUpdate();
            // An EndUpdate without a BeginUpdate leaves the count at zero.
            if (FModel.updateCount > 0)
                --FModel.updateCount;
            if (FModel.updateCount == 0 && FModel.sortPending)
                FModel.SortNow();
            break;
        case 9: {
            const bool on = Pick(2) == 1;
            op << "SetUseHash " << on;
            FList->SetUseHash(on);
            FModel.useHash = on;
            break;
        }
        case 10: {
            const bool on = Pick(3) != 0;
            op << "SetAllowDuplicates " << on;
            FList->SetAllowDuplicates(on);
            // A change in either direction drops duplicates. Switching on matters too, since
            // SetItem, SetCount and AssignArray can leave equal items while duplicates are off.
            if (on != FModel.allowDuplicates) {
                FModel.allowDuplicates = on;
                FModel.RemoveDuplicates();
            }
            break;
        }
        case 11: {
            const bool on = Pick(2) == 1;
            op << "SetSorted " << on;
            FList->SetSorted(on);
            // Switching on sorts at once, even inside an update bracket. Switching off keeps a
            // pending sort, and the outermost EndUpdate still runs it.
            if (on != FModel.sorted) {
                FModel.sorted = on;
                if (on)
                    FModel.SortNow();
            }
            break;
        }
        case 12: {
            const int64_t n = Pick(8);
            op << "SetCount " << n;
            FList->SetCount(n);
            // New items are 0, so -1, 3 can grow to -1, 3, 0 and then needs its order restored.
            FModel.items.resize(size_t(n));
            FModel.RestoreOrder();
            break;
        }
        case 13:
            op << "Sort";
            FList->Sort();
            FModel.SortNow();
            break;
        case 14:
            op << "RemoveDuplicates";
            FList->RemoveDuplicates();
            FModel.RemoveDuplicates();
            break;
        case 15: {
            const Items values{v, Value()};
            op << "RemoveArray " << values[0] << " " << values[1];
            FList->RemoveArray(values);
            // Every occurrence of both values goes, whereas RemoveList below takes out one item
            // for each listed value.
            std::erase_if(FModel.items, [&](int64_t x) { return x == values[0] || x == values[1]; });
            break;
        }
        case 16: {
            const Items values{v, Value(), Value()};
            op << "AddArray";
            FList->AddArray(values);
            for (int64_t x : values)
                FModel.Add(x);
            break;
        }
        case 17: {
            // v is listed twice, so two of its occurrences go if the list has that many.
            const Items values{v, v, Value()};
            op << "RemoveList " << values[0] << " " << values[0] << " " << values[2];
            vcl::IPtr<IkxInt64List> other(new TkxInt64List(std::span<const int64_t>(values)));
            FList->RemoveList(other.get());
            for (int64_t x : values)
                FModel.Delete(FModel.RemoveIndex(x));
            break;
        }
        case 18:
            // Clears in about one step out of 200, which gives the lists time to grow. A pending
            // sort stays pending.
            if (Pick(10) == 0) {
                op << "Clear";
                FList->Clear();
                FModel.items.clear();
            }
            break;
        default: {
            op << "AssignArray";
            Items values;
            for (int i = Pick(5); i > 0; --i)
                values.push_back(Value());
            FList->AssignArray(values);
            FModel.items = values;
            FModel.RestoreOrder();
            break;
        }
        }
        FOps.push_back(op.str());
        Check();
    }

    bool Failed() const { return ::testing::Test::HasFailure(); }

private:
    int64_t Value() { return int64_t(Pick(14)) - 3; }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, std::max(n, 1) - 1)(FRandom); }

    std::string Trace() const {
        std::string t;
        // The size is tested first because the unsigned subtraction would wrap around with fewer
        // than twelve operations.
        for (size_t i = FOps.size() > 12 ? FOps.size() - 12 : 0; i < FOps.size(); ++i)
            t += FOps[i] + "; ";
        return t;
    }

    void Check() {
        Items actual;
        for (int64_t i = 0; i < FList->GetCount(); ++i)
            actual.push_back(FList->GetItem(i));
        ASSERT_EQ(FList->SortPending(), FModel.sortPending) << Trace();
        // The order is left open until the pending sort has run, so only the values and how often
        // they occur are compared.
        if (FModel.sortPending) {
            Items a = actual, m = FModel.items;
            std::sort(a.begin(), a.end());
            std::sort(m.begin(), m.end());
            ASSERT_EQ(a, m) << Trace();
        } else {
            ASSERT_EQ(actual, FModel.items) << Trace();
        }
        if (FModel.sorted && FModel.updateCount == 0) {
            ASSERT_TRUE(std::is_sorted(actual.begin(), actual.end())) << Trace();
        }
        // Value gives -3 to 10, so -4 and 11 are values the list never holds.
        for (int64_t v = -4; v <= 11; ++v) {
            const int64_t index = FList->IndexOf(v);
            const bool present = std::find(actual.begin(), actual.end(), v) != actual.end();
            ASSERT_EQ(index >= 0, present) << "IndexOf " << v << " after " << Trace();
            ASSERT_EQ(FList->Contains(v), present);
            if (!present)
                continue;
            ASSERT_EQ(actual[size_t(index)], v) << Trace();
            // Bisection may land on any of several equal items, so the exact index is not checked.
            if (FModel.Bisects())
                continue;
            const auto first = std::find(actual.begin(), actual.end(), v) - actual.begin();
            const auto last =
                int64_t(actual.size()) - 1 - (std::find(actual.rbegin(), actual.rend(), v) - actual.rbegin());
            ASSERT_EQ(index, FModel.useHash ? last : first) << "IndexOf " << v << " after " << Trace();
        }
    }

    std::mt19937 FRandom;
    // The raw pointer is only for calls; FPtr holds the reference that keeps the list alive. FList
    // must be declared first, as FPtr is initialised from it.
    TkxInt64List* FList = new TkxInt64List();
    vcl::IPtr<IkxInt64List> FPtr;
    Model FModel;
    std::vector<std::string> FOps;
};

} // namespace

TEST(kxInt64ListModel, RandomSequencesMatchTheModel) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        Runner runner(seed);
        // An ASSERT in Check only leaves Check, so the loop has to ask for failures itself before
        // the next step.
        for (int step = 0; step < 250 && !runner.Failed(); ++step)
            runner.Step();
        if (runner.Failed())
            break;
    }
}
