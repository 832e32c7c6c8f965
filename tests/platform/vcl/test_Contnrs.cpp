/*
 * Checks index handling and error reporting of a plain pointer list, then who frees the objects in
 * an object list. The ownership tests fill the list with objects that count themselves in a local
 * counter, so a missing or extra delete shows up as a wrong number right after the call. A test
 * runs one list through a chain of calls, and a step depends on the contents left by the ones
 * before it.
 */
#include "platform/vcl/Contnrs.h"
#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vcl;

namespace {

// The counter is held by reference and must outlive the objects, so the tests declare it ahead of
// the list.
class Tracked : public TObject {
public:
    Tracked(int& alive, int id) : FAlive(alive), id(id) { ++FAlive; }
    ~Tracked() override { --FAlive; }

    int& FAlive;
    int id;
};

std::vector<int> ids(const TObjectList& list) {
    std::vector<int> result;
    for (int32_t i = 0; i < list.Count(); ++i)
        result.push_back(static_cast<Tracked*>(list[i])->id);
    return result;
}

} // namespace

TEST(List, PositionsAndErrors) {
    int a = 1, b = 2, c = 3;
    TList list;
    list.Add(&a);
    list.Add(&b);
    list.Insert(0, &c);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.First(), &c);
    EXPECT_EQ(list.Last(), &b);
    EXPECT_EQ(list.IndexOf(&b), 2);
    list.Move(0, 2);
    EXPECT_EQ(list[2], &c);
    list.Exchange(0, 1);
    EXPECT_EQ(list[0], &b);
    list.Sort([](void* x, void* y) { return *static_cast<int*>(x) - *static_cast<int*>(y); });
    EXPECT_EQ(list[0], &a);
    EXPECT_EQ(list[2], &c);
    EXPECT_EQ(list.Remove(&b), 1);
    EXPECT_EQ(list.Remove(&b), -1);
    list.Add(nullptr);
    // After the removal the list holds a and c. One added null and two from growing to five make
    // three, and Pack drops these.
    list.SetCount(5);
    EXPECT_EQ(list[4], nullptr);
    list.Pack();
    EXPECT_EQ(list.Count(), 2);
    try {
        list.Items(2);
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), win::Utf8ToAnsi("Listenindex überschreitet das Maximum (2)"));
    }
    EXPECT_THROW(list.Insert(3, &a), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
    EXPECT_THROW(list.SetCount(-1), EListError);
    EXPECT_THROW(TList().First(), EListError);
}

TEST(ObjectList, DeletesWhatItOwns) {
    int alive = 0;
    {
        TObjectList list;
        for (int i = 0; i < 5; ++i)
            list.Add(new Tracked(alive, i));
        list.Delete(0);
        EXPECT_EQ(alive, 4);
        list.Remove(list[0]);
        EXPECT_EQ(alive, 3);
        // Replacing an item frees the old one: object 2 goes as object 9 comes, so the count stays
        // at three.
        list.SetItems(0, new Tracked(alive, 9));
        EXPECT_EQ(alive, 3);
        EXPECT_EQ(ids(list), (std::vector<int>{9, 3, 4}));
        TObject* out = list.Extract(list[1]);
        EXPECT_EQ(alive, 3);
        EXPECT_EQ(list.Count(), 2);
        delete out;
        // Shrinking frees the cut-off tail, here object 4.
        list.SetCount(1);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(ObjectList, WithoutOwnershipLeavesObjectsAlone) {
    int alive = 0;
    Tracked a(alive, 1), b(alive, 2);
    {
        TObjectList list(false);
        list.Add(&a);
        list.Add(&b);
        list.Clear();
        list.Add(&a);
    }
    EXPECT_EQ(alive, 2);
}
