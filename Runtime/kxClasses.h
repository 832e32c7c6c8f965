// The runtime's containers: the reference-counted base object, bucket hashes keyed by
// integers and texts, the list of 64-bit integers behind IkxInt64List, and the string
// list whose look-ups go through hashes.
#pragma once

#include "Runtime/kxStr.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/System.h"
#include "platform/vcl/Variants.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- Reference-counted base ---------------------------------------------------------

// The interface's AddRef and Release go to the virtual AddRefCount and ReleaseCount, so
// that a descendant can pool its objects instead of freeing them. The count is 0 after
// construction; a constructor must not hand out interface references to itself.
class TkxInterfacedObject : public vcl::TObject, public virtual vcl::IInterface {
public:
    TkxInterfacedObject() = default;
    // Destroying an object that is still referenced is a programming error: it is
    // reported (assertion and a line on stderr), never thrown from the destructor.
    ~TkxInterfacedObject() override;

    int32_t AddRef() final { return AddRefCount(); }
    int32_t Release() final { return ReleaseCount(); }

    // Atomic increment; the new count.
    virtual int32_t AddRefCount();
    // Atomic decrement; the new count. Frees the object when the count reaches 0.
    virtual int32_t ReleaseCount();

    int32_t RefCount() const { return FRefCount.load(); }

protected:
    std::atomic<int32_t> FRefCount{0};
};

// ---- Bucket hashes ------------------------------------------------------------------
// A fixed number of buckets, each a singly linked list of nodes. Add puts the new node at
// the head of its bucket without looking for the key, so the entry added last for a key
// hides the earlier ones.

template <class TKey, class TValue> struct TkxHashItem {
    TkxHashItem* Next;
    TKey Key;
    TValue Value;
};

using TkxHashStringItem = TkxHashItem<std::string, int32_t>;

namespace kxhash {
struct IntegerKey {
    using Arg = int32_t;
    static uint32_t Hash(int32_t Key) { return HashOfInt(Key); }
};
struct Int64Key {
    using Arg = int64_t;
    static uint32_t Hash(int64_t Key) { return HashOfInt64(Key); }
};
struct StringKey {
    using Arg = std::string_view;
    static uint32_t Hash(std::string_view Key) { return HashOf(Key, false); }
};
} // namespace kxhash

template <class TKey, class TValue, class TKeyTraits> class TkxCustomHash {
public:
    using PItem = TkxHashItem<TKey, TValue>*;
    using KeyArg = typename TKeyTraits::Arg;

    // At least one bucket.
    explicit TkxCustomHash(int32_t BucketCount) : FBuckets(static_cast<size_t>(BucketCount > 0 ? BucketCount : 1)) {}
    TkxCustomHash(const TkxCustomHash&) = delete;
    TkxCustomHash& operator=(const TkxCustomHash&) = delete;
    virtual ~TkxCustomHash() { Clear(); }

    void Add(KeyArg Key, TValue Value) {
        PItem& head = Bucket(Key);
        head = new TkxHashItem<TKey, TValue>{head, TKey(Key), Value};
    }

    // The link that refers to the first node with Key, or the bucket's empty end link.
    PItem* Find(KeyArg Key) {
        PItem* link = &Bucket(Key);
        while (*link && !((*link)->Key == Key))
            link = &(*link)->Next;
        return link;
    }

    // The value of the first node with Key, or -1.
    TValue ValueOf(KeyArg Key) const {
        for (PItem node = FBuckets[BucketIndex(Key)]; node; node = node->Next)
            if (node->Key == Key)
                return node->Value;
        return TValue(-1);
    }

    // Frees every node; the buckets stay.
    void Clear() {
        for (PItem& head : FBuckets)
            while (PItem node = head) {
                head = node->Next;
                delete node;
            }
    }

    int32_t BucketCount() const { return static_cast<int32_t>(FBuckets.size()); }

private:
    size_t BucketIndex(KeyArg Key) const { return TKeyTraits::Hash(Key) % FBuckets.size(); }
    PItem& Bucket(KeyArg Key) { return FBuckets[BucketIndex(Key)]; }

    std::vector<PItem> FBuckets;
};

class TkxIntegerHash : public TkxCustomHash<int32_t, int32_t, kxhash::IntegerKey> {
public:
    using TkxCustomHash::TkxCustomHash;
};

class TkxInt64Hash : public TkxCustomHash<int64_t, int64_t, kxhash::Int64Key> {
public:
    using TkxCustomHash::TkxCustomHash;
};

// Keys compare byte for byte.
class TkxStringHash : public TkxCustomHash<std::string, int32_t, kxhash::StringKey> {
public:
    using TkxCustomHash::TkxCustomHash;
};

// ---- List of 64-bit integers --------------------------------------------------------

class IkxInt64List;
using IkxInt64ListPtr = vcl::IPtr<IkxInt64List>;

// Steps through a list: MoveNext before the first item; Current is valid after a
// MoveNext that returned true. The enumerator does not keep the list alive.
class TkxInt64ListEnumerator {
public:
    explicit TkxInt64ListEnumerator(const IkxInt64List* List) : FList(List) {}

    bool MoveNext();
    int64_t GetCurrent() const;
    int64_t Current() const { return GetCurrent(); }

private:
    int64_t FIndex = -1;
    const IkxInt64List* FList;
};

class IkxInt64List : public virtual vcl::IInterface {
public:
    virtual int64_t GetCount() const = 0;
    virtual bool IsEmpty() const = 0;
    // Every item one less than the one before it; true for fewer than two items.
    virtual bool IsDescendingSequence() const = 0;
    // The items in decimal, joined by CR LF.
    virtual std::string GetText() const = 0;
    // The items in decimal, joined by the delimiter.
    virtual std::string GetDelimitedText() const = 0;
    // Clears and reads the numbers of Text; any character that cannot be part of a
    // number separates them, and what does not read as a number is skipped.
    virtual void SetText(std::string_view Text) = 0;
    // Index must be valid (EListError otherwise).
    virtual int64_t GetItem(int64_t Index) const = 0;
    // Replaces the item; a sorted list sorts at once, or when the update ends.
    virtual void SetItem(int64_t Index, int64_t Value) = 0;
    virtual std::string GetDelimiter() const = 0;
    virtual void SetDelimiter(const std::string& Value) = 0;
    virtual bool GetSorted() const = 0;
    // Switching it on sorts at once.
    virtual void SetSorted(bool Value) = 0;
    virtual bool GetAllowDuplicates() const = 0;
    // A change either way removes the duplicates.
    virtual void SetAllowDuplicates(bool Value) = 0;
    virtual bool GetUseHash() const = 0;
    virtual void SetUseHash(bool Value) = 0;
    // The items Start..End (clamped to the list). The whole list returns the list itself,
    // not a copy: changing the result changes this list. Otherwise a new list with default
    // settings, empty when End < Start.
    virtual IkxInt64ListPtr CopyRange(int64_t Start, int64_t End) = 0;
    virtual bool Contains(int64_t Value) const = 0;
    // -1 when absent. A sorted list bisects (any one of equal items), a list with UseHash
    // answers through the hash (the last of equal items), any other searches linearly
    // (the first of equal items).
    virtual int64_t IndexOf(int64_t Value) const = 0;
    // False for an index outside the list.
    virtual bool Delete(int64_t Index) = 0;
    virtual bool Remove(int64_t Value) = 0;
    // Removes every occurrence of every value.
    virtual void RemoveArray(std::span<const int64_t> Values) = 0;
    // Removes one occurrence for each value of List (as Remove does).
    virtual void RemoveList(const IkxInt64List* List) = 0;
    // Copies AllowDuplicates, Sorted, Delimiter and the items (not UseHash); nullptr
    // leaves the list empty.
    virtual void Assign(const IkxInt64List* List) = 0;
    virtual void AssignValue(int64_t Value) = 0;
    virtual void AssignArray(std::span<const int64_t> Values) = 0;
    // A string list lends its Sorted setting and (Duplicates = dupAccept) as
    // AllowDuplicates; then every line that reads as a 64-bit integer is added.
    virtual void AssignStrings(const vcl::TStrings* Strings) = 0;
    virtual void AssignVariant(const vcl::Variant& Value) = 0;
    virtual void Add(int64_t Value) = 0;
    virtual void AddStr(std::string_view Text, int64_t Default) = 0;
    virtual void AddList(const IkxInt64List* List) = 0;
    virtual void AddArray(std::span<const int64_t> Values) = 0;
    virtual void AddStrings(const vcl::TStrings* Strings) = 0;
    // Integers of the integer types, texts that read as integers, and the elements of
    // arrays; anything else adds nothing.
    virtual void AddVariant(const vcl::Variant& Value) = 0;
    // A sorted list ignores Index; an Index past the end appends, a negative one counts
    // as 0.
    virtual void Insert(int64_t Index, int64_t Value) = 0;
    virtual void Clear() = 0;
    // New items are 0.
    virtual void SetCount(int64_t N) = 0;
    virtual void Sort() = 0;
    // Keeps the first occurrence of each value, in order.
    virtual void RemoveDuplicates() = 0;
    // Reads from the stream's position to its end as text.
    virtual void LoadFromStream(vcl::TStream* Stream) = 0;
    virtual void SaveToStream(vcl::TStream* Stream) const = 0;
    virtual void LoadFromFile(const std::string& FileName) = 0;
    virtual void SaveToFile(const std::string& FileName) const = 0;
    // While an update is open, SetItem leaves the sort to the EndUpdate that closes it.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // A variant array 0..Count-1 of 64-bit integers.
    virtual vcl::Variant ToVariantArray() const = 0;
    // Argument records of the items' low 32 bits: large values are cut.
    virtual std::vector<vcl::TVarRec> ToConstArray() const = 0;
    // Format applied to each item, concatenated, trailing blanks trimmed.
    virtual std::string FormatItems(std::string_view Format) const = 0;
    virtual TkxInt64ListEnumerator GetEnumerator() const = 0;
};

class TkxInt64List : public TkxInterfacedObject, public IkxInt64List {
public:
    explicit TkxInt64List(std::string_view Text = {}, bool Sorted = false);
    TkxInt64List(std::string_view Format, vcl::TVarRecs Args, bool Sorted);
    TkxInt64List(std::string_view Format, std::initializer_list<vcl::TVarRec> Args, bool Sorted);
    TkxInt64List(int64_t From, int64_t To, int64_t Step);
    explicit TkxInt64List(std::span<const int64_t> Values);
    ~TkxInt64List() override;

    int64_t GetCount() const override { return static_cast<int64_t>(FItems.size()); }
    bool IsEmpty() const override { return FItems.empty(); }
    bool IsDescendingSequence() const override;
    std::string GetText() const override;
    std::string GetDelimitedText() const override;
    void SetText(std::string_view Text) override;
    int64_t GetItem(int64_t Index) const override;
    void SetItem(int64_t Index, int64_t Value) override;
    std::string GetDelimiter() const override { return FDelimiter; }
    void SetDelimiter(const std::string& Value) override { FDelimiter = Value; }
    bool GetSorted() const override { return FSorted; }
    void SetSorted(bool Value) override;
    bool GetAllowDuplicates() const override { return FAllowDuplicates; }
    void SetAllowDuplicates(bool Value) override;
    bool GetUseHash() const override { return FUseHash; }
    void SetUseHash(bool Value) override { FUseHash = Value; }
    IkxInt64ListPtr CopyRange(int64_t Start, int64_t End) override;
    bool Contains(int64_t Value) const override { return IndexOf(Value) >= 0; }
    int64_t IndexOf(int64_t Value) const override;
    bool Delete(int64_t Index) override;
    bool Remove(int64_t Value) override { return Delete(IndexOf(Value)); }
    void RemoveArray(std::span<const int64_t> Values) override;
    void RemoveList(const IkxInt64List* List) override;
    void Assign(const IkxInt64List* List) override;
    void AssignValue(int64_t Value) override;
    void AssignArray(std::span<const int64_t> Values) override;
    void AssignStrings(const vcl::TStrings* Strings) override;
    void AssignVariant(const vcl::Variant& Value) override;
    void Add(int64_t Value) override;
    void AddStr(std::string_view Text, int64_t Default) override;
    void AddList(const IkxInt64List* List) override;
    void AddArray(std::span<const int64_t> Values) override;
    void AddStrings(const vcl::TStrings* Strings) override;
    void AddVariant(const vcl::Variant& Value) override;
    void Insert(int64_t Index, int64_t Value) override;
    void Clear() override;
    void SetCount(int64_t N) override;
    void Sort() override;
    void RemoveDuplicates() override;
    void LoadFromStream(vcl::TStream* Stream) override;
    void SaveToStream(vcl::TStream* Stream) const override;
    void LoadFromFile(const std::string& FileName) override;
    void SaveToFile(const std::string& FileName) const override;
    void BeginUpdate() override;
    void EndUpdate() override;
    vcl::Variant ToVariantArray() const override;
    std::vector<vcl::TVarRec> ToConstArray() const override;
    std::string FormatItems(std::string_view Format) const override;
    TkxInt64ListEnumerator GetEnumerator() const override { return TkxInt64ListEnumerator(this); }

    // Clears and holds From, From + Step, ... up to To. To = INT64_MIN holds From alone.
    // A Step below 1 raises EArgumentException; the range stops before it would pass the
    // largest 64-bit value.
    virtual void FillRange(int64_t From, int64_t To, int64_t Step);

    bool SortPending() const { return FSortPending; }
    int32_t UpdateCount() const { return FUpdateCount; }

protected:
    virtual int64_t IndexOfSorted(int64_t Value) const;
    virtual int64_t IndexOfLinear(int64_t Value) const;
    virtual int64_t IndexOfHashed(int64_t Value) const;
    // Inserts at the bisection point (before an equal item met on the way); the index.
    virtual int64_t AddSorted(int64_t Value);

private:
    // Whether Add and Insert may go on: false when duplicates are barred and Value is in.
    bool AcceptsValue(int64_t Value) const;
    // Inserts at Index; an append keeps a valid hash by adding the new item's node.
    void InsertAt(int64_t Index, int64_t Value);
    // Sorts a sorted list whose items may have lost their order (now, or when the
    // update ends).
    void RestoreOrder();
    void CheckIndex(int64_t Index) const;
    void ItemsChanged() { FHashValid = false; }
    void AddVariantValue(const vcl::Variant& Value);

    std::vector<int64_t> FItems;
    std::string FDelimiter = ",";
    bool FSorted = false;
    bool FAllowDuplicates = true;
    mutable std::unique_ptr<TkxInt64Hash> FHash;
    bool FUseHash = false;
    mutable bool FHashValid = false;
    int32_t FUpdateCount = 0;
    bool FSortPending = false;
};

// ---- Hashed string list -------------------------------------------------------------

// A string list whose IndexOf, IndexOfName and (unsorted) Find go through hashes of the
// lines and of their names, built on the first look-up after a change. A text that
// occurs in several lines is found at its last index. Appending a line keeps the hashes;
// any other change drops them.
class TkxHashedStringList : public vcl::TStringList {
public:
    TkxHashedStringList() = default;
    // Filled from the lines of Text.
    explicit TkxHashedStringList(const std::string& Text);
    ~TkxHashedStringList() override;

    // dupAccept adds the line (at the sorted position in a sorted list); otherwise a line
    // that Find finds is ignored (its index) or raises EStringListError (dupError).
    int32_t AddObject(const std::string& S, vcl::TObject* AObject) override;
    int32_t IndexOf(const std::string& S) const override;
    int32_t IndexOfName(const std::string& Name) const override;
    // A sorted list bisects; an unsorted one uses IndexOf and gives Count when S is absent.
    bool Find(const std::string& S, int32_t& Index) const override;
    virtual int32_t AddFmt(std::string_view Format, vcl::TVarRecs Args);
    int32_t AddFmt(std::string_view Format, std::initializer_list<vcl::TVarRec> Args);

protected:
    void Changed() override;

private:
    // One hash with what it was built for.
    struct THashIndex {
        std::unique_ptr<TkxStringHash> Hash;
        bool Valid = false;
        bool CaseSensitive = false;
        char Separator = '=';
    };

    std::string HashKey(std::string_view S) const;
    // The name part of a line, or false when the line holds no separator.
    bool NamePart(std::string_view Line, std::string_view& Name) const;
    bool IsCurrent(const THashIndex& Index) const;
    void Rebuild(THashIndex& Index, bool Names) const;
    // Adds the node of the line at Index to the hash.
    void AddNode(THashIndex& Index, bool Names, int32_t LineIndex) const;

    mutable THashIndex FValueHash;
    mutable THashIndex FNameHash;
    uint64_t FChangeCount = 0;
};
