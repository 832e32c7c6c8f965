/*
 * Implements lists, collections, string lists, streams, a component tree and worker threads. The
 * lists hold their elements in vectors and report changes through small hooks; in string lists and
 * collections, nested BeginUpdate and EndUpdate calls hold the change reports back until the
 * outermost pair closes. String lists load and save themselves through the streams, whose
 * exact-count and copying calls are built on Read, Write and Seek. Components form an ownership
 * tree in which an owner deletes its children, while a separate mutual list tells interested
 * components of a removal. Threads pass calls to the main thread through one shared queue, and a
 * caller stays blocked until CheckSynchronize has run its call.
 */
#include "platform/vcl/Classes.h"

#include "platform/vcl/SysConst.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"
#include "platform/win/Locale.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>

namespace vcl {

namespace {

// Equality after the one-to-one upper-casing of Windows-1252.
bool sameTextCp1252(std::string_view a, std::string_view b) {
    // The mapping goes byte to byte, so texts of different length can't match.
    if (a.size() != b.size())
        return false;
    const auto& upper = win::UpperCaseTable1252();
    // The casts matter: where char is signed, a byte from 0x80 up would otherwise become a
    // negative table index.
    for (size_t i = 0; i < a.size(); ++i)
        if (upper[static_cast<unsigned char>(a[i])] != upper[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

bool isIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isIdentChar(char c) {
    return isIdentStart(c) || (c >= '0' && c <= '9');
}

// The empty test comes first because s[0] and begin() + 1 need at least one character. "Edit1"
// passes, "1Edit" and "" don't, and letters outside ASCII are refused.
bool isValidIdent(const std::string& s) {
    return !s.empty() && isIdentStart(s[0]) && std::all_of(s.begin() + 1, s.end(), isIdentChar);
}

// A stable permutation of 0..count-1 ordered by less(i, j), for sorts whose comparison
// reads the items by index: the items stay in place until the order is known.
template <class Less> std::vector<int32_t> sortedOrder(int32_t count, Less less) {
    std::vector<int32_t> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // The numbers handed to less are original item indices, not positions in the half-sorted
    // vector. Items that compare equal keep their earlier order.
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TList

TList::~TList() {
    // Any derived part is already destroyed here, so these deletions reach only TList's own empty
    // Notify. A derived list that must react to them has to clear itself in its own destructor.
    Clear();
}

void TList::Error(const TResStringRec& Msg, int32_t Data) {
    throw EListError(Msg, {Data});
}

void TList::CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        Error(SListIndexError, Index);
}

// A null item takes a slot like any other but is not reported to Notify; Insert, Delete and
// SetItems keep the same rule.
int32_t TList::Add(void* Item) {
    FList.push_back(Item);
    if (Item)
        Notify(Item, lnAdded);
    return Count() - 1;
}

void TList::Clear() {
    // One by one from the end, so that Notify always sees a consistent list.
    while (!FList.empty())
        Delete(Count() - 1);
    FList.shrink_to_fit();
}

// The item leaves the list before Notify runs, so a handler already sees the shorter list. What
// the pointer refers to is not freed here.
void TList::Delete(int32_t Index) {
    CheckIndex(Index);
    void* item = FList[size_t(Index)];
    FList.erase(FList.begin() + Index);
    if (item)
        Notify(item, lnDeleted);
}

void TList::Exchange(int32_t Index1, int32_t Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FList[size_t(Index1)], FList[size_t(Index2)]);
}

// Removes the first match and hands it back. It reports lnExtracted instead of lnDeleted, so a
// handler can tell an item that lives on from one that is dropped.
void* TList::Extract(void* Item) {
    int32_t i = IndexOf(Item);
    if (i < 0)
        return nullptr;
    FList.erase(FList.begin() + i);
    Notify(Item, lnExtracted);
    return Item;
}

void* TList::First() const {
    return Items(0);
}

// On an empty list this asks for index -1, and First asks for 0, so both raise the index error
// instead of returning null.
void* TList::Last() const {
    return Items(Count() - 1);
}

int32_t TList::IndexOf(const void* Item) const {
    auto it = std::find(FList.begin(), FList.end(), Item);
    return it == FList.end() ? -1 : int32_t(it - FList.begin());
}

// Index may equal Count, which appends.
void TList::Insert(int32_t Index, void* Item) {
    if (Index < 0 || Index > Count())
        Error(SListIndexError, Index);
    FList.insert(FList.begin() + Index, Item);
    if (Item)
        Notify(Item, lnAdded);
}

// NewIndex is the position after the item has been taken out: in A B C D, Move(0, 2) leaves B C D
// and then gives B C A D. Notify is not called because the item never really leaves the list.
void TList::Move(int32_t CurIndex, int32_t NewIndex) {
    if (CurIndex == NewIndex)
        return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    void* item = FList[size_t(CurIndex)];
    FList.erase(FList.begin() + CurIndex);
    FList.insert(FList.begin() + NewIndex, item);
}

int32_t TList::Remove(void* Item) {
    int32_t i = IndexOf(Item);
    if (i >= 0)
        Delete(i);
    return i;
}

// Nulls were not reported when they came in, so they also go without a Notify.
void TList::Pack() {
    std::erase(FList, nullptr);
}

// Only the sign of Compare counts: a negative result puts a before b. Equal items keep their
// order, and an empty Compare leaves the list as it is.
void TList::Sort(const TListSortCompare& Compare) {
    if (!Compare)
        return;
    std::stable_sort(FList.begin(), FList.end(), [&](void* a, void* b) { return Compare(a, b) < 0; });
}

// Shrinking goes through Delete, so that dropped items are reported; growing fills the new slots
// with null. After the loop, resize has work to do only when the list grows.
void TList::SetCount(int32_t NewCount) {
    if (NewCount < 0)
        Error(SListCountError, NewCount);
    while (Count() > NewCount)
        Delete(Count() - 1);
    FList.resize(size_t(NewCount), nullptr);
}

// A capacity below Count is refused. A smaller value that still covers Count changes nothing,
// since reserve never shrinks.
void TList::SetCapacity(int32_t NewCapacity) {
    if (NewCapacity < Count())
        Error(SListCapacityError, NewCapacity);
    FList.reserve(size_t(NewCapacity));
}

void* TList::Items(int32_t Index) const {
    CheckIndex(Index);
    return FList[size_t(Index)];
}

void TList::SetItems(int32_t Index, void* Item) {
    CheckIndex(Index);
    void* old = FList[size_t(Index)];
    // Without this test, an item that stays in its slot would be reported as deleted and then as
    // added.
    if (old == Item)
        return;
    // The slot is written before either report, so a handler for the old item already finds the
    // new one in place.
    FList[size_t(Index)] = Item;
    if (old)
        Notify(old, lnDeleted);
    if (Item)
        Notify(Item, lnAdded);
}

void TList::Notify(void*, TListNotification) {}

// ---------------------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(const TPersistent* Source) {
    // The copying is left to the source: its AssignTo gets this object as the target. The default
    // AssignTo turns back to the target's AssignError, so a pair of classes that neither side
    // handles ends in an EConvertError naming both. A null source raises the same error with "nil"
    // as its name.
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) const {
    Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
    std::string sourceName = Source ? Source->ClassName() : std::string("nil");
    throw EConvertError(SAssignError, {sourceName, ClassName()});
}

// ---------------------------------------------------------------------------------------
// TCollectionItem and TCollection

TCollectionItem::TCollectionItem(TCollection* Collection) {
    SetCollection(Collection);
}

// Deleting an item directly is allowed: it takes itself out of its collection. The loops in
// TCollection that delete FItems.back() depend on this to make the list shorter.
TCollectionItem::~TCollectionItem() {
    if (FCollection)
        FCollection->RemoveItem(this, lnDeleted);
}

void TCollectionItem::SetCollection(TCollection* Value) {
    if (Value == FCollection)
        return;
    // The old collection is told lnExtracted because the item lives on. RemoveItem clears
    // FCollection, and InsertItem then sets the new one and gives the item a fresh ID there.
    if (FCollection)
        FCollection->RemoveItem(this, lnExtracted);
    if (Value)
        Value->InsertItem(this);
}

int32_t TCollectionItem::Index() const {
    if (!FCollection)
        return -1;
    const auto& items = FCollection->FItems;
    auto found = std::find(items.begin(), items.end(), this);
    return found == items.end() ? -1 : int32_t(found - items.begin());
}

// An item without a collection has index -1 and returns at once, so FCollection is not null below.
// Value is the position after the item has been taken out, as in TList::Move.
void TCollectionItem::SetIndex(int32_t Value) {
    const int32_t current = Index();
    if (current < 0 || current == Value)
        return;
    FCollection->CheckIndex(Value);
    auto& items = FCollection->FItems;
    items.erase(items.begin() + current);
    items.insert(items.begin() + Value, this);
    Changed(true);
}

// A null argument tells Update that the whole collection may have changed; otherwise it gets the
// one item concerned. Nothing is reported while an update block is open.
void TCollectionItem::Changed(bool AllItems) {
    if (FCollection && FCollection->FUpdateCount == 0)
        FCollection->Update(AllItems ? nullptr : this);
}

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(ItemClass) {}

TCollection::~TCollection() {
    FUpdateCount = 1; // no updates while the items go
    // Each destructor calls RemoveItem, which takes the item off FItems, and that is what ends the
    // loop.
    while (!FItems.empty())
        delete FItems.back();
}

TCollectionItem* TCollection::Items(int32_t Index) const {
    CheckIndex(Index);
    return FItems[size_t(Index)];
}

void TCollection::SetItems(int32_t Index, const TCollectionItem* Value) {
    Items(Index)->Assign(Value);
}

// Nothing is pushed here: the TCollectionItem constructor enters the item through SetCollection
// and InsertItem. Pushing it again would list it twice.
TCollectionItem* TCollection::Add() {
    return FItemClass(this);
}

TCollectionItem* TCollection::Insert(int32_t Index) {
    // Checked before Add, so that a bad index leaves no new item behind. Index may equal Count:
    // the item is added at that very position and SetIndex has nothing to move.
    if (Index < 0 || Index > Count())
        throw EListError(SListIndexError, {Index});
    TCollectionItem* item = Add();
    item->SetIndex(Index);
    return item;
}

void TCollection::Delete(int32_t Index) {
    delete Items(Index);
}

void TCollection::Clear() {
    if (FItems.empty())
        return;
    // The update block turns one Update for each deleted item into a single one at the end. Notify
    // is still called item by item.
    BeginUpdate();
    try {
        while (!FItems.empty())
            delete FItems.back();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Searches by the number InsertItem gave out. Unlike an index, it stays the same when other items
// are moved or deleted.
TCollectionItem* TCollection::FindItemID(int32_t ID) const {
    for (TCollectionItem* item : FItems)
        if (item->FID == ID)
            return item;
    return nullptr;
}

void TCollection::BeginUpdate() {
    ++FUpdateCount;
}

// Only the EndUpdate that brings the count back to 0 reports a change; one without a matching
// BeginUpdate is ignored.
void TCollection::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed();
}

void TCollection::Assign(const TPersistent* Source) {
    const auto* source = dynamic_cast<const TCollection*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    // Clear would empty the source too if a collection were assigned to itself.
    if (source == this)
        return;
    // Clear opens a block of its own inside this one, so the whole copy ends in one Update. The
    // old items are deleted and new ones, with new IDs, take over the source items' contents.
    BeginUpdate();
    try {
        Clear();
        for (TCollectionItem* item : source->FItems)
            Add()->Assign(item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TListNotification) {}

void TCollection::Changed() {
    if (FUpdateCount == 0)
        Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item) {
    FItems.push_back(Item);
    // The link and the ID are set before Notify, so a handler finds an item that already knows its
    // collection and number.
    Item->FCollection = this;
    Item->FID = FNextID++;
    Notify(Item, lnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item, TListNotification Action) {
    // Notify comes first, while the item is still listed and linked; Changed comes last, when it
    // is neither. When the call comes from the item's destructor, only its TCollectionItem part is
    // left, so a handler must not use members of a derived item.
    Notify(Item, Action);
    auto found = std::find(FItems.begin(), FItems.end(), Item);
    if (found != FItems.end())
        FItems.erase(found);
    Item->FCollection = nullptr;
    Changed();
}

void TCollection::CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError(SListIndexError, {Index});
}

// ---------------------------------------------------------------------------------------
// TStrings

void TStrings::Error(const TResStringRec& Msg, int32_t Data) {
    throw EStringListError(Msg, {Data});
}

int32_t TStrings::Add(const std::string& S) {
    int32_t index = GetCount();
    Insert(index, S);
    return index;
}

// The object goes to the index that Add returned, which need not be the end of the list in a class
// that chooses the position itself.
int32_t TStrings::AddObject(const std::string& S, TObject* AObject) {
    int32_t index = Add(S);
    PutObject(index, AObject);
    return index;
}

void TStrings::AddStrings(const TStrings* Strings) {
    if (!Strings)
        return;
    BeginUpdate();
    try {
        for (int32_t i = 0; i < Strings->GetCount(); ++i)
            AddObject(Strings->Get(i), Strings->GetObject(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Assign(const TPersistent* Source) {
    auto* source = dynamic_cast<const TStrings*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    // The Clear below would empty the source as well.
    if (source == this)
        return;
    BeginUpdate();
    try {
        // The four settings that govern delimited and name-value text are copied along with the
        // lines and their objects.
        Clear();
        FDelimiter = source->FDelimiter;
        FQuoteChar = source->FQuoteChar;
        FNameValueSeparator = source->FNameValueSeparator;
        FStrictDelimiter = source->FStrictDelimiter;
        AddStrings(source);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::BeginUpdate() {
    // SetUpdateState(true) must run before the count goes up: TStringList::Changing reports only
    // while the count is 0, so the other order would swallow the OnChanging of the whole block.
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate() {
    if (FUpdateCount <= 0)
        return;
    // The mirror of BeginUpdate: the count falls to 0 first, or TStringList::Changed would stay
    // silent and the block would end without an OnChange.
    --FUpdateCount;
    if (FUpdateCount == 0)
        SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

void TStrings::Exchange(int32_t Index1, int32_t Index2) {
    BeginUpdate();
    try {
        TObject* object1 = GetObject(Index1);
        std::string text1 = Get(Index1);
        Put(Index1, Get(Index2));
        PutObject(Index1, GetObject(Index2));
        Put(Index2, text1);
        PutObject(Index2, object1);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Move(int32_t CurIndex, int32_t NewIndex) {
    if (CurIndex == NewIndex)
        return;
    BeginUpdate();
    try {
        // The line is read and both indices are checked before Delete, so a bad index raises while
        // the list is still whole.
        std::string text = Get(CurIndex);
        TObject* object = GetObject(CurIndex);
        if (NewIndex < 0 || NewIndex >= GetCount())
            Error(SListIndexError, NewIndex);
        Delete(CurIndex);
        try {
            InsertObject(NewIndex, text, object);
        } catch (...) {
            // Never lose the line: put it back where it was.
            InsertObject(CurIndex, text, object);
            throw;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Compares the texts byte for byte, whatever the list's own case rule, and leaves the objects out.
bool TStrings::Equals(const TStrings* Strings) const {
    if (!Strings || Strings->GetCount() != GetCount())
        return false;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (Get(i) != Strings->Get(i))
            return false;
    return true;
}

// Gives the order of two texts by collation, ignoring case, while SameStrings decides equality by
// the byte table. TStringList overrides both to bring in its case setting.
int32_t TStrings::CompareStrings(const std::string& S1, const std::string& S2) const {
    return win::CollateCompareAnsi(S1, S2, true);
}

bool TStrings::SameStrings(const std::string& S1, const std::string& S2) const {
    return sameTextCp1252(S1, S2);
}

int32_t TStrings::IndexOf(const std::string& S) const {
    for (int32_t i = 0; i < GetCount(); ++i)
        if (SameStrings(Get(i), S))
            return i;
    return -1;
}

// Only the part before the first separator is compared, and lines without a separator are skipped.
// The comparison goes through SameStrings, so a derived list's case rule applies here too.
int32_t TStrings::IndexOfName(const std::string& Name) const {
    for (int32_t i = 0; i < GetCount(); ++i) {
        std::string line = Get(i);
        size_t p = line.find(FNameValueSeparator);
        if (p != std::string::npos && SameStrings(line.substr(0, p), Name))
            return i;
    }
    return -1;
}

int32_t TStrings::IndexOfObject(const TObject* AObject) const {
    for (int32_t i = 0; i < GetCount(); ++i)
        if (GetObject(i) == AObject)
            return i;
    return -1;
}

void TStrings::InsertObject(int32_t Index, const std::string& S, TObject* AObject) {
    Insert(Index, S);
    PutObject(Index, AObject);
}

TObject* TStrings::GetObject(int32_t) const {
    return nullptr;
}

void TStrings::Put(int32_t Index, const std::string& S) {
    // Fetched before Delete, which takes the object away together with the line; InsertObject then
    // puts it back beside the new text.
    TObject* object = GetObject(Index);
    BeginUpdate();
    try {
        Delete(Index);
        InsertObject(Index, S, object);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::PutObject(int32_t, TObject*) {}

// The line is cut at its first separator: with = as the separator, "a=b=c" has the name "a" and
// ValueFromIndex gives "b=c". A line without a separator yields an empty text from both.
std::string TStrings::Names(int32_t Index) const {
    std::string line = Get(Index);
    size_t p = line.find(FNameValueSeparator);
    return p == std::string::npos ? std::string() : line.substr(0, p);
}

std::string TStrings::Values(const std::string& Name) const {
    int32_t i = IndexOfName(Name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValues(const std::string& Name, const std::string& Value) {
    int32_t i = IndexOfName(Name);
    // An empty value removes the line instead of writing a bare "Name="; if there is no such line,
    // nothing happens.
    if (Value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    std::string line = Name + FNameValueSeparator + Value;
    if (i < 0)
        Add(line);
    else
        Put(i, line);
}

std::string TStrings::ValueFromIndex(int32_t Index) const {
    std::string line = Get(Index);
    size_t p = line.find(FNameValueSeparator);
    return p == std::string::npos ? std::string() : line.substr(p + 1);
}

void TStrings::SetValueFromIndex(int32_t Index, const std::string& Value) {
    if (Value.empty()) {
        Delete(Index);
        return;
    }
    std::string line = Get(Index);
    size_t p = line.find(FNameValueSeparator);
    // A line without a separator becomes the name as a whole: with = as the separator, setting "1"
    // on "abc" gives "abc=1".
    std::string name = p == std::string::npos ? line : line.substr(0, p);
    Put(Index, name + FNameValueSeparator + Value);
}

// The last line gets its line break too. This keeps an empty list, "", apart from a list with one
// empty line, "\r\n", and SetTextStr reads both back as they were.
std::string TStrings::GetTextStr() const {
    std::string result;
    for (int32_t i = 0; i < GetCount(); ++i) {
        result += Get(i);
        result += "\r\n";
    }
    return result;
}

void TStrings::SetTextStr(const std::string& Value) {
    BeginUpdate();
    try {
        Clear();
        size_t start = 0;
        while (start < Value.size()) {
            // CR, LF and the pair CR LF each end one line. "a\r\n\nb" gives "a", an empty line and
            // "b"; a break at the very end adds no further line.
            size_t end = Value.find_first_of("\r\n", start);
            if (end == std::string::npos) {
                Add(Value.substr(start));
                break;
            }
            Add(Value.substr(start, end - start));
            start = end + 1;
            if (Value[end] == '\r' && start < Value.size() && Value[start] == '\n')
                ++start;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TStrings::CommaText() const {
    return JoinDelimited(',', '"', false);
}

void TStrings::SetCommaText(const std::string& Value) {
    SplitDelimited(Value, ',', '"', false);
}

std::string TStrings::DelimitedText() const {
    return JoinDelimited(FDelimiter, FQuoteChar, FStrictDelimiter);
}

void TStrings::SetDelimitedText(const std::string& Value) {
    SplitDelimited(Value, FDelimiter, FQuoteChar, FStrictDelimiter);
}

std::string TStrings::JoinDelimited(char delimiter, char quoteChar, bool strict) const {
    std::string result;
    for (int32_t i = 0; i < GetCount(); ++i) {
        std::string item = Get(i);
        // Quotes go round whatever SplitDelimited would otherwise misread: an empty item, a quote,
        // a delimiter and, unless strict, blanks and control characters. With a comma and double
        // quotes, the items a b, an empty one and c"d become "a b","","c""d".
        bool quote = item.empty() || std::any_of(item.begin(), item.end(), [&](char c) {
                         return c == quoteChar || c == delimiter || (!strict && static_cast<unsigned char>(c) <= ' ');
                     });
        if (i > 0)
            result += delimiter;
        if (!quote) {
            result += item;
            continue;
        }
        result += quoteChar;
        for (char c : item) {
            if (c == quoteChar)
                result += quoteChar;
            result += c;
        }
        result += quoteChar;
    }
    return result;
}

void TStrings::SplitDelimited(const std::string& Value, char delimiter, char quoteChar, bool strict) {
    // In strict mode nothing counts as blank, so the skipping loops below do nothing and spaces
    // stay part of the items.
    auto isBlank = [&](size_t p) { return !strict && p < Value.size() && static_cast<unsigned char>(Value[p]) <= ' '; };
    BeginUpdate();
    try {
        Clear();
        size_t p = 0;
        while (isBlank(p))
            ++p;
        while (p < Value.size()) {
            std::string item;
            if (Value[p] == quoteChar) {
                // Quoted: up to the closing quote, a doubled quote standing for one.
                ++p;
                while (p < Value.size()) {
                    if (Value[p] == quoteChar) {
                        if (p + 1 < Value.size() && Value[p + 1] == quoteChar) {
                            item += quoteChar;
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    item += Value[p++];
                }
            } else {
                // Unless strict, a blank ends an item just as a delimiter does: "a b,c" gives a, b
                // and c, while strict mode gives "a b" and c.
                size_t start = p;
                while (p < Value.size() && Value[p] != delimiter &&
                       (strict || static_cast<unsigned char>(Value[p]) > ' '))
                    ++p;
                item = Value.substr(start, p - start);
            }
            Add(item);
            // After an item, blanks, one delimiter and more blanks may follow. The delimiter is
            // optional, so text right behind a closing quote starts the next item: "a"b gives a
            // and b.
            while (isBlank(p))
                ++p;
            if (p < Value.size() && Value[p] == delimiter) {
                // A delimiter at the very end stands before one more, empty item.
                if (p + 1 == Value.size())
                    Add(std::string());
                ++p;
                while (isBlank(p))
                    ++p;
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::LoadFromFile(const std::string& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

// Reads from the stream's current position to its end, not from its start. The old lines are
// replaced even when nothing is left to read.
void TStrings::LoadFromStream(TStream* Stream) {
    int64_t size = Stream->Size() - Stream->Position();
    std::string text;
    if (size > 0) {
        // Read takes a 32-bit count, so a larger remainder is refused before any memory is set
        // aside for it.
        if (size > std::numeric_limits<int32_t>::max())
            throw EReadError(SReadError);
        text.resize(size_t(size));
        // The first resize makes room and this one cuts the text to what Read delivered; a short
        // read is accepted here, not raised as an error.
        text.resize(size_t(Stream->Read(text.data(), int32_t(size))));
    }
    SetTextStr(text);
}

void TStrings::SaveToFile(const std::string& FileName) const {
    TFileStream stream(FileName, fmCreate);
    SaveToStream(&stream);
}

void TStrings::SaveToStream(TStream* Stream) const {
    std::string text = GetTextStr();
    if (text.size() > size_t(std::numeric_limits<int32_t>::max()))
        throw EWriteError(SWriteError);
    Stream->WriteBuffer(text.data(), int32_t(text.size()));
}

// ---------------------------------------------------------------------------------------
// TStringList

TStringList::~TStringList() {
    // The handlers are dropped first, so that none is called with a list that is being destroyed.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (FOwnsObjects)
        for (auto& item : FList)
            delete std::exchange(item.FObject, nullptr);
}

void TStringList::CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= GetCount())
        Error(SListIndexError, Index);
}

void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
    if (Updating)
        Changing();
    else
        Changed();
}

// Texts that SameStrings holds equal compare as 0 before the collation is asked. This makes the
// binary search in Find agree with the equality used by the linear IndexOf.
int32_t TStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
    if (SameStrings(S1, S2))
        return 0;
    return win::CollateCompareAnsi(S1, S2, !FCaseSensitive);
}

bool TStringList::SameStrings(const std::string& S1, const std::string& S2) const {
    return FCaseSensitive ? S1 == S2 : sameTextCp1252(S1, S2);
}

// Goes through AddObject, not through the inherited path over Insert, because Insert is refused on
// a sorted list.
int32_t TStringList::Add(const std::string& S) {
    return AddObject(S, nullptr);
}

int32_t TStringList::AddObject(const std::string& S, TObject* AObject) {
    int32_t index = GetCount();
    // In a sorted list, Find sets index to the place where S belongs, found or not; in an unsorted
    // one it isn't called and index stays at the end. With dupIgnore the index of the existing
    // line is returned and AObject is not stored, so it stays with the caller. Duplicates that are
    // let in go before their equals.
    if (FSorted && Find(S, index)) {
        if (FDuplicates == dupIgnore)
            return index;
        if (FDuplicates == dupError)
            throw EStringListError(SDuplicateString);
    }
    InsertItem(index, S, AObject);
    return index;
}

// Checks neither the index nor the sort order: AddObject and InsertObject see to both before they
// call it.
void TStringList::InsertItem(int32_t Index, const std::string& S, TObject* AObject) {
    Changing();
    FList.insert(FList.begin() + Index, TStringItem{S, AObject});
    Changed();
}

void TStringList::Clear() {
    if (FList.empty())
        return;
    Changing();
    std::vector<TStringItem> old;
    // The lines are moved out before their objects are deleted, so an object's destructor that
    // looks at the list finds it empty.
    old.swap(FList);
    if (FOwnsObjects)
        for (auto& item : old)
            delete item.FObject;
    Changed();
}

void TStringList::Delete(int32_t Index) {
    CheckIndex(Index);
    Changing();
    TObject* object = FList[size_t(Index)].FObject;
    // The line goes before its object, so the list holds no dangling pointer while the object's
    // destructor runs.
    FList.erase(FList.begin() + Index);
    if (FOwnsObjects)
        delete object;
    Changed();
}

void TStringList::Exchange(int32_t Index1, int32_t Index2) {
    // Swapping two lines of a sorted list would break the order that Find relies on.
    if (FSorted)
        Error(SSortedListError, 0);
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    std::swap(FList[size_t(Index1)], FList[size_t(Index2)]);
    Changed();
}

void TStringList::Move(int32_t CurIndex, int32_t NewIndex) {
    if (FSorted)
        Error(SSortedListError, 0);
    if (CurIndex == NewIndex)
        return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    Changing();
    // Text and object travel together as one item, so an owned object is not deleted on the way.
    TStringItem item = std::move(FList[size_t(CurIndex)]);
    FList.erase(FList.begin() + CurIndex);
    FList.insert(FList.begin() + NewIndex, std::move(item));
    Changed();
}

// Needs a list ordered by CompareStrings. For "b" in a, b, b, d, the match at 1 sets found, the
// search goes on to the left, a moves low to 1, and Index is 1, the first of the equals. For "c"
// the result is false with Index 3, the place to insert it.
bool TStringList::Find(const std::string& S, int32_t& Index) const {
    // The first position whose text is not ordered before S.
    int32_t low = 0, high = GetCount() - 1;
    bool found = false;
    while (low <= high) {
        int32_t mid = low + (high - low) / 2;
        int32_t c = CompareStrings(FList[size_t(mid)].FString, S);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    Index = low;
    return found;
}

int32_t TStringList::IndexOf(const std::string& S) const {
    if (!FSorted)
        return TStrings::IndexOf(S);
    int32_t index = -1;
    return Find(S, index) ? index : -1;
}

void TStringList::Insert(int32_t Index, const std::string& S) {
    InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int32_t Index, const std::string& S, TObject* AObject) {
    if (FSorted)
        Error(SSortedListError, 0);
    if (Index < 0 || Index > GetCount())
        Error(SListIndexError, Index);
    InsertItem(Index, S, AObject);
}

void TStringList::SortItems(const TStringListSortCompare& Compare) {
    if (GetCount() < 2)
        return;
    Changing();
    // The order is worked out on indices while FList is untouched, because Compare receives the
    // list itself and reads its lines by index. Only then are the items moved over.
    std::vector<int32_t> order = sortedOrder(GetCount(), [&](int32_t a, int32_t b) { return Compare(this, a, b) < 0; });
    std::vector<TStringItem> sorted;
    sorted.reserve(FList.size());
    for (int32_t i : order)
        sorted.push_back(std::move(FList[size_t(i)]));
    FList.swap(sorted);
    Changed();
}

void TStringList::Sort() {
    SortItems([](TStringList* list, int32_t a, int32_t b) {
        return list->CompareStrings(list->FList[size_t(a)].FString, list->FList[size_t(b)].FString);
    });
}

// A sorted list ignores the call: any order but that of CompareStrings would mislead Find.
void TStringList::CustomSort(const TStringListSortCompare& Compare) {
    if (!FSorted && Compare)
        SortItems(Compare);
}

std::string TStringList::Get(int32_t Index) const {
    CheckIndex(Index);
    return FList[size_t(Index)].FString;
}

TObject* TStringList::GetObject(int32_t Index) const {
    CheckIndex(Index);
    return FList[size_t(Index)].FObject;
}

// Replacing a text could break the sort order, so a sorted list refuses it. PutObject is allowed
// there, since objects play no part in the order.
void TStringList::Put(int32_t Index, const std::string& S) {
    if (FSorted)
        Error(SSortedListError, 0);
    CheckIndex(Index);
    Changing();
    FList[size_t(Index)].FString = S;
    Changed();
}

void TStringList::PutObject(int32_t Index, TObject* AObject) {
    CheckIndex(Index);
    Changing();
    // The new object is in its slot before the old one is deleted. Storing the same pointer again
    // deletes nothing.
    TObject* old = std::exchange(FList[size_t(Index)].FObject, AObject);
    if (FOwnsObjects && old != AObject)
        delete old;
    Changed();
}

void TStringList::SetCapacity(int32_t NewCapacity) {
    if (NewCapacity < GetCount())
        Error(SListCapacityError, NewCapacity);
    FList.reserve(size_t(NewCapacity));
}

void TStringList::SetSorted(bool Value) {
    if (FSorted == Value)
        return;
    // Sorted before the flag is set, since Find relies on the order as soon as FSorted is true.
    // Switching it off leaves the lines as they stand.
    if (Value)
        Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (FCaseSensitive == Value)
        return;
    FCaseSensitive = Value;
    // CompareStrings depends on the case setting, so the existing order may no longer be the one
    // Find expects.
    if (FSorted)
        Sort();
}

// ---------------------------------------------------------------------------------------
// TStream

void TStream::ReadBuffer(void* Buffer, int32_t Count) {
    // All or nothing for the caller: fewer bytes than asked for raise an error, though those that
    // did arrive have already been taken from the stream.
    if (Count != 0 && Read(Buffer, Count) != Count)
        throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EWriteError(SWriteError);
}

int64_t TStream::CopyFrom(TStream* Source, int64_t Count) {
    // A count of 0 means the whole source from its start; any other count is taken from the
    // source's current position.
    if (Count == 0) {
        Source->SetPosition(0);
        Count = Source->Size();
    }
    if (Count <= 0)
        return 0;
    constexpr int32_t chunk = 64 * 1024;
    // Copies in pieces of at most 64 KB: 150000 bytes go as 65536, 65536 and 18928. If the source
    // ends early, ReadBuffer raises, and the pieces copied before that stay written.
    std::vector<char> buffer(size_t(std::min<int64_t>(std::max<int64_t>(Count, 1), chunk)));
    int64_t left = Count;
    while (left > 0) {
        int32_t n = int32_t(std::min<int64_t>(left, int64_t(buffer.size())));
        Source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return Count;
}

// Finds the size by seeking to the end, then goes back to where the stream was.
int64_t TStream::GetSize() {
    int64_t pos = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::SetSize(int64_t) {}

// ---------------------------------------------------------------------------------------
// THandleStream, TFileStream

int32_t THandleStream::Read(void* Buffer, int32_t Count) {
    if (Count <= 0)
        return 0;
    auto* p = static_cast<char*>(Buffer);
    int32_t done = 0;
    // One read call may deliver less than asked for, so it is repeated until Count is reached, the
    // data ends or an error comes. A call interrupted by a signal is tried again. An error shows
    // only as a short count, which ReadBuffer turns into an exception.
    while (done < Count) {
        ssize_t n = ::read(FHandle, p + done, size_t(Count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += int32_t(n);
    }
    return done;
}

int32_t THandleStream::Write(const void* Buffer, int32_t Count) {
    if (Count <= 0)
        return 0;
    auto* p = static_cast<const char*>(Buffer);
    int32_t done = 0;
    while (done < Count) {
        // A write may also take only part of the data, so the rest is offered again. WriteBuffer
        // turns a short total into an exception.
        ssize_t n = ::write(FHandle, p + done, size_t(Count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += int32_t(n);
    }
    return done;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    return int64_t(::lseek(FHandle, off_t(Offset), whence));
}

void THandleStream::SetSize(int64_t NewSize) {
    int64_t pos = Position();
    if (::ftruncate(FHandle, off_t(NewSize)) != 0)
        throw EWriteError(SWriteError);
    // ftruncate leaves the file position alone; without this step, a write after shrinking would
    // land beyond the new end and leave a gap of zeros.
    if (pos > NewSize)
        SetPosition(NewSize);
}

namespace {

int openFlags(uint16_t mode) {
    // Tested as a whole pattern and before the access bits, since a mode that shares only some
    // bits with fmCreate must not empty the file.
    if ((mode & fmCreate) == fmCreate)
        return O_RDWR | O_CREAT | O_TRUNC;
    switch (mode & 0x3) {
    case fmOpenWrite:
        return O_WRONLY;
    case fmOpenReadWrite:
        return O_RDWR;
    default:
        return O_RDONLY;
    }
}

// Opens through the file layer's path mapping and fault hook; -1 with the Windows error
// code in error when that fails. A folder is refused as Windows refuses it.
int openFile(const std::string& fileName, uint16_t mode, uint32_t rights, uint32_t& error) {
    std::string native;
    if (fileName.empty() || !win::MapPath(fileName, native)) {
        error = win::ERROR_PATH_NOT_FOUND;
        return -1;
    }
    // A nonzero result is treated as the errno of a failed open and is translated in the same way
    // as a real one.
    if (int injected = win::InjectedFault("CreateFileA", native)) {
        error = win::FileErrorFromErrno(injected, native);
        return -1;
    }
    std::string path = win::AnsiToUtf8(native);
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor from passing to programs this process starts. The rights
        // matter only when the file is created, and the process's umask still narrows them.
        fd = ::open(path.c_str(), openFlags(mode) | O_CLOEXEC, mode_t(rights));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // EISDIR comes back when a folder is opened for writing.
        error = errno == EISDIR ? win::ERROR_ACCESS_DENIED : win::FileErrorFromErrno(errno, native);
        return -1;
    }
    struct stat st {};
    // Opening a folder for reading succeeds on POSIX systems, so it has to be recognised
    // afterwards and its descriptor closed.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = win::ERROR_ACCESS_DENIED;
        return -1;
    }
    return fd;
}

} // namespace

TFileStream::TFileStream(const std::string& AFileName, uint16_t Mode) : TFileStream(AFileName, Mode, 0666) {}

TFileStream::TFileStream(const std::string& AFileName, uint16_t Mode, uint32_t Rights)
    : THandleStream(-1), FFileName(AFileName) {
    uint32_t error = 0;
    FHandle = openFile(AFileName, Mode, Rights, error);
    if (FHandle >= 0)
        return;
    // The mode decides the exception class, so callers can tell a failed creation from a failed
    // opening; both messages carry the file name and the system's text for the error.
    if ((Mode & fmCreate) == fmCreate)
        throw EFCreateError(SFCreateErrorEx, {AFileName, SysErrorMessage(error)});
    throw EFOpenError(SFOpenErrorEx, {AFileName, SysErrorMessage(error)});
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

// ---------------------------------------------------------------------------------------
// TMemoryStream, TStringStream

int32_t TCustomMemoryStream::Read(void* Buffer, int32_t Count) {
    // Seek doesn't limit the position, so it may lie before the start or past the end; both read
    // as no data.
    if (Count <= 0 || FPosition < 0 || FPosition >= FSize)
        return 0;
    int32_t n = int32_t(std::min<int64_t>(Count, FSize - FPosition));
    std::memcpy(Buffer, FMemory + FPosition, size_t(n));
    FPosition += n;
    return n;
}

// This memory is read-only. Returning 0 makes WriteBuffer raise its write error for any count
// other than 0.
int32_t TCustomMemoryStream::Write(const void*, int32_t) {
    return 0;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    switch (Origin) {
    case soBeginning:
        FPosition = Offset;
        break;
    case soCurrent:
        FPosition += Offset;
        break;
    case soEnd:
        FPosition = FSize + Offset;
        break;
    }
    return FPosition;
}

// Only the pointer is stored, so the memory must outlive its use by the stream. The read position
// stays where it was.
void TCustomMemoryStream::SetPointer(const void* Ptr, int64_t Size) {
    FMemory = static_cast<const uint8_t*>(Ptr);
    FSize = Size;
}

int32_t TMemoryStream::Read(void* Buffer, int32_t Count) {
    if (Count <= 0 || FPosition < 0 || FPosition >= GetSize())
        return 0;
    int32_t n = int32_t(std::min<int64_t>(Count, GetSize() - FPosition));
    std::memcpy(Buffer, FData.data() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
    if (Count <= 0 || FPosition < 0)
        return 0;
    // Tested by subtraction, because the sum itself could overflow.
    if (FPosition > std::numeric_limits<int64_t>::max() - Count)
        throw EStreamError(SMemoryStreamError);
    int64_t end = FPosition + Count;
    // Writing past the end first fills the gap with zeros: with 4 bytes held and the position at
    // 10, writing 2 bytes gives a size of 12 with bytes 4 to 9 zero.
    if (end > GetSize())
        Grow(end);
    std::memcpy(FData.data() + FPosition, Buffer, size_t(Count));
    FPosition = end;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    switch (Origin) {
    case soBeginning:
        FPosition = Offset;
        break;
    case soCurrent:
        FPosition += Offset;
        break;
    case soEnd:
        FPosition = GetSize() + Offset;
        break;
    }
    return FPosition;
}

// Sets the size either way, since SetSize also shrinks through it. Both ways in which a vector can
// refuse a size become the stream's own error.
void TMemoryStream::Grow(int64_t NewSize) {
    try {
        FData.resize(size_t(NewSize));
    } catch (const std::bad_alloc&) {
        throw EStreamError(SMemoryStreamError);
    } catch (const std::length_error&) {
        throw EStreamError(SMemoryStreamError);
    }
}

void TMemoryStream::SetSize(int64_t NewSize) {
    if (NewSize < 0)
        NewSize = 0;
    Grow(NewSize);
    // Shrinking pulls the position back to the new end, so that the next write appends there
    // instead of leaving a gap.
    if (FPosition > NewSize)
        FPosition = NewSize;
}

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
    if (NewCapacity > GetSize())
        FData.reserve(size_t(NewCapacity));
}

void TMemoryStream::Clear() {
    FData.clear();
    FData.shrink_to_fit();
    FPosition = 0;
}

// Takes the whole source from its start, wherever it stood. The data is gathered in a separate
// buffer and swapped in at the end, so a failed read leaves the old contents in place.
void TMemoryStream::LoadFromStream(TStream* Stream) {
    Stream->SetPosition(0);
    int64_t size = Stream->Size();
    std::vector<uint8_t> data(size_t(std::max<int64_t>(size, 0)));
    int64_t done = 0;
    while (done < size) {
        // ReadBuffer takes a 32-bit count, so larger contents go in several pieces; SaveToStream
        // does the same.
        int32_t n = int32_t(std::min<int64_t>(size - done, std::numeric_limits<int32_t>::max()));
        Stream->ReadBuffer(data.data() + done, n);
        done += n;
    }
    FData.swap(data);
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TMemoryStream::SaveToStream(TStream* Stream) const {
    int64_t done = 0, size = int64_t(FData.size());
    while (done < size) {
        int32_t n = int32_t(std::min<int64_t>(size - done, std::numeric_limits<int32_t>::max()));
        Stream->WriteBuffer(FData.data() + done, n);
        done += n;
    }
}

void TMemoryStream::SaveToFile(const std::string& FileName) const {
    TFileStream stream(FileName, fmCreate);
    SaveToStream(&stream);
}

TStringStream::TStringStream(std::string_view AString) {
    WriteString(AString);
    // Back to the start, so that the first read returns the text. A write made at this point
    // overwrites it from the front.
    SetPosition(0);
}

std::string TStringStream::DataString() const {
    // Returns the whole contents, whatever the position. The cast is there because Size can't be
    // called on a const stream.
    return std::string(reinterpret_cast<const char*>(Memory()), size_t(const_cast<TStringStream*>(this)->Size()));
}

std::string TStringStream::ReadString(int32_t Count) {
    // A negative count reads nothing, and a count beyond the end gives a shorter string, not an
    // error.
    std::string result(size_t(std::max(Count, 0)), '\0');
    result.resize(size_t(Read(result.data(), int32_t(result.size()))));
    return result;
}

void TStringStream::WriteString(std::string_view AString) {
    if (AString.size() > size_t(std::numeric_limits<int32_t>::max()))
        throw EWriteError(SWriteError);
    WriteBuffer(AString.data(), int32_t(AString.size()));
}

// ---------------------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* AOwner) {
    // The owner's Notification runs while only the TComponent part of this object exists, so a
    // handler for opInsert must not use members of a derived class.
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Marks the whole subtree first, so that code called during the teardown can see from the
    // state that these components are going.
    Destroying();
    // Everyone who asked is told, and forgets us, before anything goes.
    while (!FFreeNotifies.empty()) {
        // Taken off the list before it is told, and the list is read anew each round, because a
        // Notification handler may change it.
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        other->RemoveNotification(this);
        other->Notification(this, opRemove);
    }
    // The children go while this component still has its owner; leaving the owner comes last.
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int32_t Index) const {
    if (Index < 0 || Index >= ComponentCount())
        throw EListError(SListIndexError, {Index});
    return FComponents[size_t(Index)];
}

int32_t TComponent::ComponentIndex() const {
    if (!FOwner)
        return -1;
    auto& siblings = FOwner->FComponents;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() ? -1 : int32_t(it - siblings.begin());
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
    if (AName.empty())
        return nullptr;
    for (TComponent* c : FComponents)
        if (sameTextCp1252(c->FName, AName))
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner == this)
        return;
    // Checked before anything changes: a name already used among our components raises while the
    // component still belongs to its old owner.
    ValidateRename(AComponent, std::string(), AComponent->FName);
    if (AComponent->FOwner)
        AComponent->FOwner->RemoveComponent(AComponent);
    Insert(AComponent);
    if (FComponentState & csDesigning)
        AComponent->SetDesigning(true);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner != this)
        return;
    // The report goes out while the component is still listed and owned; only then is the link
    // cut.
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent) {
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
    std::erase(FComponents, AComponent);
    AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* child = FComponents.back();
        child->Destroying();
        // Removed before it is deleted, so the child's destructor finds no owner and doesn't
        // report its removal a second time. The children go from last to first, and the list is
        // read anew each round.
        RemoveComponent(child);
        delete child;
    }
}

void TComponent::Destroying() {
    // The flag ends the walk at subtrees that are already marked.
    if (FComponentState & csDestroying)
        return;
    FComponentState |= csDestroying;
    for (TComponent* c : FComponents)
        c->Destroying();
}

void TComponent::SetName(const std::string& NewName) {
    if (FName == NewName)
        return;
    // An empty name is allowed and merely leaves the component unnamed; FindComponent never finds
    // such a one.
    if (!NewName.empty() && !isValidIdent(NewName))
        throw EComponentError(SInvalidName, {NewName});
    if (FOwner)
        FOwner->ValidateRename(this, FName, NewName);
    else
        ValidateRename(nullptr, FName, NewName);
    ChangeName(NewName);
}

void TComponent::ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName) {
    // Names are compared without regard to case, so changing "edit1" to "Edit1" is no clash, and
    // unnamed components don't clash either.
    if (!AComponent || NewName.empty() || sameTextCp1252(CurName, NewName))
        return;
    TComponent* holder = FindComponent(NewName);
    if (holder && holder != AComponent)
        throw EComponentError(SDuplicateName, {NewName});
}

// The link is mutual: each component enters the other in its list. Whichever is destroyed first
// tells the other, and neither keeps a pointer to a component that is gone.
void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this)
        return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
        FFreeNotifies.push_back(AComponent);
    auto& theirs = AComponent->FFreeNotifies;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end())
        theirs.push_back(this);
    FComponentState |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent)
        return;
    RemoveNotification(AComponent);
    AComponent->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
    std::erase(FFreeNotifies, AComponent);
    // The flag follows the list and falls when the last entry leaves it.
    if (FFreeNotifies.empty())
        FComponentState &= ~csFreeNotification;
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    // The mutual link is cut first, so that neither destructor will later reach for the other.
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    // A copy: a component told here may add or remove components of ours.
    std::vector<TComponent*> owned = FComponents;
    // A component from the copy may have been removed or deleted meanwhile, so its pointer is used
    // only if it is still in the live list.
    for (TComponent* c : owned)
        if (std::find(FComponents.begin(), FComponents.end(), c) != FComponents.end())
            c->Notification(AComponent, Operation);
}

void TComponent::Loaded() {
    FComponentState &= ~csLoading;
}

void TComponent::BeginLoading() {
    FComponentState |= csLoading;
}

void TComponent::EndLoading() {
    Loaded();
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
    if (Value)
        FComponentState |= csDesigning;
    else
        FComponentState &= ~csDesigning;
    if (SetChildren)
        for (TComponent* c : FComponents)
            c->SetDesigning(Value, true);
}

// ---------------------------------------------------------------------------------------
// TThread

namespace {

// One call waiting for the main thread.
struct TSyncCall {
    // Points to the caller's own function object. Both it and this record live in the waiting call
    // of Synchronize, which doesn't return before Done is set.
    const std::function<void()>* Method;
    std::exception_ptr Error;
    bool Done = false;
};

// Mutex guards the rest, including the Done flag of each queued call. The callbacks are copied out
// under it and run without it.
struct TSyncQueue {
    std::mutex Mutex;
    std::condition_variable Queued; // the main thread waits for calls
    std::condition_variable Ran;    // the callers wait for their call
    std::deque<TSyncCall*> Calls;
    std::function<void()> Wake;
    TThreadNotifications Notifications;
};

TSyncQueue& syncQueue() {
    static TSyncQueue* queue = new TSyncQueue; // lives as long as any thread may call
    return *queue;
}

bool onMainThread() {
    return win::GetCurrentThreadId() == win::MainThreadId();
}

void wakeMainThread() {
    std::function<void()> wake;
    {
        // The lock covers only the copying. The callback runs outside it, so it may itself call
        // functions that take this lock.
        std::lock_guard lock(syncQueue().Mutex);
        wake = syncQueue().Wake;
    }
    if (wake) {
        wake();
        return;
    }
    // Without a callback, the call is posted to the application object's thread and runs when its
    // event loop gets to it.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
}

TThreadNotifications notifications() {
    std::lock_guard lock(syncQueue().Mutex);
    return syncQueue().Notifications;
}

} // namespace

bool CheckSynchronize(int32_t Timeout) {
    TSyncQueue& queue = syncQueue();
    std::deque<TSyncCall*> calls;
    {
        std::unique_lock lock(queue.Mutex);
        // Timeout is in milliseconds and counts only while the queue is empty; with 0 the function
        // takes what is there and doesn't wait.
        if (queue.Calls.empty() && Timeout > 0)
            queue.Queued.wait_for(lock, std::chrono::milliseconds(Timeout), [&] { return !queue.Calls.empty(); });
        // The whole queue is taken at once and run without the lock, so a call may queue further
        // ones; those wait for the next round.
        calls.swap(queue.Calls);
    }
    for (TSyncCall* call : calls) {
        try {
            (*call->Method)();
        } catch (...) {
            // Kept for the waiting thread, where Synchronize throws it again. One failing call
            // therefore doesn't stop those behind it.
            call->Error = std::current_exception();
        }
        // Done is set under the lock, which also makes Error visible to the caller. From then on
        // the caller may return and its record vanish, so call must not be touched again.
        std::lock_guard lock(queue.Mutex);
        call->Done = true;
    }
    if (!calls.empty())
        queue.Ran.notify_all();
    return !calls.empty();
}

void SetWakeMainThread(std::function<void()> Wake) {
    std::lock_guard lock(syncQueue().Mutex);
    syncQueue().Wake = std::move(Wake);
}

void SetThreadNotifications(TThreadNotifications Notifications) {
    std::lock_guard lock(syncQueue().Mutex);
    syncQueue().Notifications = std::move(Notifications);
}

void TThread::Synchronize(TThread*, const std::function<void()>& Method) {
    // On the main thread the method runs directly: queueing it would make the thread wait for
    // itself.
    if (onMainThread()) {
        Method();
        return;
    }
    TSyncQueue& queue = syncQueue();
    TSyncCall call{&Method, nullptr};
    {
        std::lock_guard lock(queue.Mutex);
        queue.Calls.push_back(&call);
    }
    // Two wake-ups for two kinds of waiting: this one reaches a CheckSynchronize that is waiting
    // with a timeout, the next one a main thread busy in its event loop.
    queue.Queued.notify_all();
    wakeMainThread();
    std::unique_lock lock(queue.Mutex);
    queue.Ran.wait(lock, [&] { return call.Done; });
    if (call.Error)
        std::rethrow_exception(call.Error);
}

TThread::~TThread() {
    // A thread that frees itself has detached before it gets here, so it is no longer joinable and
    // doesn't wait for itself.
    if (FStarted && FThread.joinable()) {
        Terminate();
        // WaitFor must come before join: on the main thread it keeps running synchronized calls,
        // while a bare join would block for good if the thread were waiting in Synchronize.
        WaitFor();
        FThread.join();
    }
}

void TThread::Start() {
    std::lock_guard lock(FMutex);
    // A thread object runs once; later calls do nothing, even after the thread has ended.
    if (FStarted)
        return;
    FStarted = true;
    // Run waits for this lock, so FThread is stored before the thread can detach it.
    FThread = std::thread([this] { Run(); });
}

void TThread::Terminate() {
    // Only raises the flag. The thread goes on until Execute returns.
    FTerminated.store(true);
}

bool TThread::Finished() const {
    std::lock_guard lock(FMutex);
    return FFinished;
}

std::exception_ptr TThread::FatalException() const {
    std::lock_guard lock(FMutex);
    return FFatalException;
}

int32_t TThread::WaitFor() {
    std::unique_lock lock(FMutex);
    if (!FStarted)
        return FReturnValue.load();
    if (onMainThread()) {
        // The thread may wait for the main thread meanwhile.
        while (!FFinished) {
            // The lock is released while calls are served, because Run needs it to set FFinished
            // and a synchronized method may ask for Finished. The 10 ms limit makes the loop look
            // at FFinished again even when no call comes.
            lock.unlock();
            CheckSynchronize(10);
            lock.lock();
        }
    } else {
        FEnded.wait(lock, [&] { return FFinished; });
    }
    return FReturnValue.load();
}

void TThread::Run() {
    {
        std::lock_guard lock(FMutex); // until Start has stored the thread
    }
    FThreadID.store(win::GetCurrentThreadId());
    // Copied once, so one run uses the same set of callbacks from start to end even if they are
    // replaced meanwhile.
    const TThreadNotifications notify = notifications();
    if (notify.Started)
        notify.Started(this);
    try {
        Execute();
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        {
            std::lock_guard lock(FMutex);
            // The exception ends Execute but not the sequence: it is stored for FatalException,
            // and OnTerminate and the Finished callback still follow.
            FFatalException = error;
        }
        if (notify.Raised)
            notify.Raised(this, error);
    }
    if (OnTerminate) {
        try {
            // Runs on the main thread while this one waits, and FFinished is still false, so the
            // handler must not call WaitFor on this thread. An exception from the handler is
            // dropped.
            Synchronize([this] { OnTerminate(this); });
        } catch (...) {
        }
    }
    if (notify.Finished)
        notify.Finished(this);
    const bool freeSelf = FFreeOnTerminate.load();
    if (freeSelf) {
        // Detached first, so that the destructor neither waits for this very thread nor destroys a
        // joinable std::thread, which would end the program. No member may be used after the
        // delete.
        FThread.detach();
        delete this;
        return;
    }
    std::lock_guard lock(FMutex);
    // Set as the last step, so WaitFor returns only once OnTerminate and the Finished callback are
    // done.
    FFinished = true;
    FEnded.notify_all();
}

} // namespace vcl
