// The class library's object containers.
#pragma once

#include "platform/vcl/Classes.h"

namespace vcl {

// A list of objects that deletes the objects it deletes, clears or replaces while
// OwnsObjects is set (the default). Extract hands an object out without deleting it.
class TObjectList : public TList {
public:
    TObjectList() = default;
    explicit TObjectList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) {}
    ~TObjectList() override;

    int32_t Add(TObject* AObject) { return TList::Add(AObject); }
    void Insert(int32_t Index, TObject* AObject) { TList::Insert(Index, AObject); }
    int32_t IndexOf(const TObject* AObject) const { return TList::IndexOf(AObject); }
    int32_t Remove(TObject* AObject) { return TList::Remove(AObject); }
    TObject* Extract(TObject* Item) { return static_cast<TObject*>(TList::Extract(Item)); }
    TObject* First() const { return static_cast<TObject*>(TList::First()); }
    TObject* Last() const { return static_cast<TObject*>(TList::Last()); }
    TObject* Items(int32_t Index) const { return static_cast<TObject*>(TList::Items(Index)); }
    void SetItems(int32_t Index, TObject* AObject) { TList::SetItems(Index, AObject); }
    TObject* operator[](int32_t Index) const { return Items(Index); }

    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

protected:
    void Notify(void* Ptr, TListNotification Action) override;

private:
    bool FOwnsObjects = true;
};

} // namespace vcl
