/*
 * Checks a collection that owns its items and keeps them in order, through an item type with one
 * string value and a collection that logs its notifications and counts its updates. Items join by
 * Add, Insert, construction with the collection or SetCollection, and leave by Delete, Clear or
 * their own destruction. Most tests compare the list of values after each step, so order and
 * membership are checked together.
 */
#include "platform/vcl/Classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

// An item with one value and a record of the collection's notifications.
class TNamedItem : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    std::string Value;

    // A source of another type, or null, makes the cast give null and is left to the base class to
    // handle.
    void Assign(const TPersistent* Source) override {
        if (const auto* other = dynamic_cast<const TNamedItem*>(Source)) {
            Value = other->Value;
            return;
        }
        TCollectionItem::Assign(Source);
    }
};

class TRecordingCollection : public TCollection {
public:
    TRecordingCollection() : TCollection(CollectionItemClass<TNamedItem>()) {}
    // The cast is unchecked, so the collection must hold TNamedItem objects and no others.
    TNamedItem* Item(int32_t Index) const { return static_cast<TNamedItem*>(Items(Index)); }
    TNamedItem* AddNamed(const std::string& value) {
        auto* item = static_cast<TNamedItem*>(Add());
        item->Value = value;
        return item;
    }
    std::vector<std::string> Values() const {
        std::vector<std::string> values;
        for (int32_t i = 0; i < Count(); ++i)
            values.push_back(Item(i)->Value);
        return values;
    }

    std::vector<TListNotification> Notifications;
    int Updates = 0;

protected:
    void Notify(TCollectionItem*, TListNotification Action) override { Notifications.push_back(Action); }
    void Update(TCollectionItem*) override { ++Updates; }
};

} // namespace

TEST(TCollection, ItemsJoinWhenMadeAndLeaveWhenFreed) {
    TRecordingCollection collection;
    EXPECT_EQ(collection.ItemClass(), CollectionItemClass<TNamedItem>());
    auto* a = collection.AddNamed("a");
    auto* b = new TNamedItem(&collection); // made with the collection: joins at the end
    b->Value = "b";
    collection.AddNamed("c");
    EXPECT_EQ(collection.Values(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(a->Collection(), &collection);
    EXPECT_EQ(b->Index(), 1);
    EXPECT_NE(a->ID(), b->ID());
    EXPECT_EQ(collection.FindItemID(b->ID()), b);

    delete b; // an item freed on its own leaves the collection
    EXPECT_EQ(collection.Values(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(collection.FindItemID(1), nullptr);
    collection.Delete(0);
    EXPECT_EQ(collection.Values(), (std::vector<std::string>{"c"}));
    // Freeing b directly and calling Delete both report lnDeleted, which gives three additions and
    // two deletions.
    EXPECT_EQ(collection.Notifications,
              (std::vector<TListNotification>{lnAdded, lnAdded, lnAdded, lnDeleted, lnDeleted}));
}

TEST(TCollection, IndexMovesAndInsertPlaces) {
    TRecordingCollection collection;
    for (const char* v : {"a", "b", "c", "d"})
        collection.AddNamed(v);
    // Moving a from 0 to 3 shifts b, c and d down by one.
    collection.Item(0)->SetIndex(3);
    EXPECT_EQ(collection.Values(), (std::vector<std::string>{"b", "c", "d", "a"}));
    static_cast<TNamedItem*>(collection.Insert(1))->Value = "x";
    EXPECT_EQ(collection.Values(), (std::vector<std::string>{"b", "x", "c", "d", "a"}));
    // With five items, index 5 equals the count and appends. With six, 7 lies past the end and is
    // refused; for SetIndex even 6 is too high, as the last place is 5.
    static_cast<TNamedItem*>(collection.Insert(5))->Value = "end";
    EXPECT_EQ(collection.Values().back(), "end");
    EXPECT_THROW(collection.Insert(7), EListError);
    EXPECT_THROW(collection.Item(0)->SetIndex(6), EListError);
    EXPECT_THROW(collection.Items(-1), EListError);
    EXPECT_THROW(collection.Items(6), EListError);
    EXPECT_EQ(collection.Count(), 6); // a refused insert leaves no item behind
}

TEST(TCollection, AnItemMovesBetweenCollections) {
    TRecordingCollection first, second;
    auto* item = first.AddNamed("m");
    second.AddNamed("s");
    item->SetCollection(&second);
    EXPECT_EQ(first.Count(), 0);
    EXPECT_EQ(second.Values(), (std::vector<std::string>{"s", "m"}));
    EXPECT_EQ(item->Index(), 1);
    // A null collection detaches the item without freeing it, so the test has to delete it.
    item->SetCollection(nullptr);
    EXPECT_EQ(item->Index(), -1);
    EXPECT_EQ(second.Count(), 1);
    delete item;
}

TEST(TCollection, AssignCopiesTheItemsAndUpdatesOnce) {
    TRecordingCollection source, target;
    source.AddNamed("1");
    source.AddNamed("2");
    target.AddNamed("old");
    // Adding the old item has already counted updates, so the counter starts again before the part
    // under test.
    target.Updates = 0;
    target.Assign(&source);
    EXPECT_EQ(target.Values(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(target.Updates, 1);
    // Copies the value of the source's second item into the target's first.
    target.SetItems(0, source.Item(1));
    EXPECT_EQ(target.Item(0)->Value, "2");
    EXPECT_THROW(target.Assign(nullptr), EConvertError);
}

TEST(TCollection, UpdatesWaitForTheLastEndUpdate) {
    TRecordingCollection collection;
    collection.BeginUpdate();
    collection.BeginUpdate();
    collection.AddNamed("a");
    collection.AddNamed("b");
    // This closes the inner of two nested blocks, so the two additions are still held back. The
    // outer one then reports them as a single update.
    collection.EndUpdate();
    EXPECT_EQ(collection.Updates, 0);
    collection.EndUpdate();
    EXPECT_EQ(collection.Updates, 1);
    collection.Clear();
    EXPECT_EQ(collection.Updates, 2);
    EXPECT_EQ(collection.Count(), 0);
}
