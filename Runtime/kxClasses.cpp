/*
 * Implements a reference-counted base, a list of 64-bit integers and a string list; both lists can
 * answer lookups from a hash built on demand. In the integer list, parsed text, strings and
 * variants go through Add, which refuses barred duplicates and then bisects to the sorted place or
 * appends. Assign and AssignArray fill the items directly and repair the order afterwards; between
 * BeginUpdate and EndUpdate that repair can be postponed. The hashes are caches: an edit marks
 * them stale, the next hashed lookup rebuilds them, and an append can extend a current one in
 * place.
 */
#include "Runtime/kxClasses.h"

#include "platform/vcl/SysConst.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <unordered_set>

// ---- TkxInterfacedObject ------------------------------------------------------------

TkxInterfacedObject::~TkxInterfacedObject() {
    // ReleaseCount gets here with 0, so another value means the object was destroyed some other
    // way while references were still counted. The message also appears in builds with NDEBUG,
    // where the assert vanishes.
    const int32_t count = FRefCount.load();
    if (count != 0) {
        // The derived parts are gone here, so only the address identifies the object.
        std::fprintf(stderr, "TkxInterfacedObject %p destroyed with reference count %d\n", static_cast<void*>(this),
                     count);
        assert(count == 0 && "object destroyed while still referenced");
    }
}

int32_t TkxInterfacedObject::AddRefCount() {
    return ++FRefCount;
}

// The object deletes itself when the count reaches 0, so it must live on the heap, and a caller
// may not touch it after a result of 0.
int32_t TkxInterfacedObject::ReleaseCount() {
    // Held in a local because FRefCount no longer exists after the delete.
    const int32_t count = --FRefCount;
    if (count == 0)
        delete this;
    return count;
}

// ---- Int64 list ---------------------------------------------------------------------

namespace {

constexpr int32_t MinHashBuckets = 256;
// Stream calls count in 32 bits: larger texts go in parts.
constexpr size_t StreamChunk = size_t(1) << 30;

// Buckets for a hash of Count entries: 256, or more for large lists (the bucket count
// changes no result, only the chain lengths).
int32_t BucketsFor(size_t Count) {
    // Doubles from 256 until Count fits or 2^24 is reached: 300 entries give 512 buckets, 50
    // million give 16777216.
    size_t buckets = MinHashBuckets;
    while (buckets < Count && buckets < (size_t(1) << 24))
        buckets <<= 1;
    return static_cast<int32_t>(buckets);
}

// Letters, $ and x are included for hexadecimal forms such as $1F. Whether a run of these
// characters really is a number is decided later by IsInt64.
bool IsNumberChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == '$' || c == '+' ||
           c == '-' || c == 'X' || c == 'x';
}

// The platform's value parser, accepting only a complete 64-bit integer.
bool ParseInt64(std::string_view Text, int64_t& Value) {
    // Val sets code to 0 only when the whole text was read, so 12z is refused rather than taken as
    // 12.
    int32_t code = 0;
    vcl::Val(Text, Value, code);
    return code == 0;
}

std::string JoinItems(const std::vector<int64_t>& Items, std::string_view Separator) {
    std::string result;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (i > 0)
            result += Separator;
        result += std::to_string(Items[i]);
    }
    return result;
}

} // namespace

bool TkxInt64ListEnumerator::MoveNext() {
    // At the end FIndex stays put, so GetCurrent still gives the last item. The count is read on
    // each call, so a list that grows during the loop is walked to its new end.
    if (FIndex + 1 >= FList->GetCount())
        return false;
    ++FIndex;
    return true;
}

int64_t TkxInt64ListEnumerator::GetCurrent() const {
    return FList->GetItem(FIndex);
}

// FSorted is set before the text is read, so Add puts each parsed number in its sorted place at
// once.
TkxInt64List::TkxInt64List(std::string_view Text, bool Sorted) : FSorted(Sorted) {
    if (!Text.empty())
        SetText(Text);
}

TkxInt64List::TkxInt64List(std::string_view Format, vcl::TVarRecs Args, bool Sorted)
    : TkxInt64List(vcl::Format(Format, Args), Sorted) {}

TkxInt64List::TkxInt64List(std::string_view Format, std::initializer_list<vcl::TVarRec> Args, bool Sorted)
    : TkxInt64List(vcl::Format(Format, Args), Sorted) {}

TkxInt64List::TkxInt64List(int64_t From, int64_t To, int64_t Step) : TkxInt64List() {
    FillRange(From, To, Step);
}

TkxInt64List::TkxInt64List(std::span<const int64_t> Values) : TkxInt64List() {
    AddArray(Values);
}

TkxInt64List::~TkxInt64List() = default;

bool TkxInt64List::IsDescendingSequence() const {
    // 5, 4, 3 passes and 5, 3 does not; an empty list or a single item passes. The minimum is
    // tested first because subtracting 1 from it would overflow.
    for (size_t i = 1; i < FItems.size(); ++i)
        if (FItems[i - 1] == std::numeric_limits<int64_t>::min() || FItems[i] != FItems[i - 1] - 1)
            return false;
    return true;
}

std::string TkxInt64List::GetText() const {
    return JoinItems(FItems, "\r\n");
}

std::string TkxInt64List::GetDelimitedText() const {
    return JoinItems(FItems, FDelimiter);
}

// Replaces the items with the integers found in runs of number characters; other runs are dropped.
// In "12, 7" the run 12 is added, the comma skipped, the space gives an empty run, and 7 is added.
// Signs do not split a run, so 1-2 is dropped as a whole.
void TkxInt64List::SetText(std::string_view Text) {
    Clear();
    size_t pos = 0;
    while (pos < Text.size()) {
        size_t end = pos;
        while (end < Text.size() && IsNumberChar(Text[end]))
            ++end;
        const std::string token = Trim(Text.substr(pos, end - pos));
        if (!token.empty() && IsInt64(token))
            Add(::StrToInt64(token));
        pos = end + 1; // the prefix and the one character after it
    }
}

void TkxInt64List::CheckIndex(int64_t Index) const {
    if (Index < 0 || Index >= GetCount())
        throw vcl::EListError(vcl::SListIndexError, {Index});
}

int64_t TkxInt64List::GetItem(int64_t Index) const {
    CheckIndex(Index);
    return FItems[static_cast<size_t>(Index)];
}

// In a sorted list the new value may move to another index: item 0 of 1, 2, 3 set to 9 gives 2, 3,
// 9. An index outside the list throws EListError.
void TkxInt64List::SetItem(int64_t Index, int64_t Value) {
    CheckIndex(Index);
    FItems[static_cast<size_t>(Index)] = Value;
    ItemsChanged();
    RestoreOrder();
}

void TkxInt64List::SetSorted(bool Value) {
    if (Value == FSorted)
        return;
    FSorted = Value;
    if (FSorted)
        Sort();
}

void TkxInt64List::SetAllowDuplicates(bool Value) {
    if (Value == FAllowDuplicates)
        return;
    FAllowDuplicates = Value;
    RemoveDuplicates();
}

// Start and End are both included and are clamped to the list, so -2 to 2 takes items 0 to 2. A
// range covering the whole list returns this list itself, so edits through the result show here
// too. A new list receives the values only, not Sorted or the other settings.
IkxInt64ListPtr TkxInt64List::CopyRange(int64_t Start, int64_t End) {
    Start = std::max<int64_t>(Start, 0);
    End = std::min<int64_t>(End, GetCount() - 1);
    if (Start == 0 && End == GetCount() - 1)
        return IkxInt64ListPtr(this);
    auto* copy = new TkxInt64List();
    IkxInt64ListPtr result(copy);
    if (End >= Start)
        copy->FItems.assign(FItems.begin() + Start, FItems.begin() + End + 1);
    return result;
}

// The route decides which of several equal items is found: the sorted and linear searches give the
// first index, the hash the last.
int64_t TkxInt64List::IndexOf(int64_t Value) const {
    if (FItems.empty())
        return -1;
    // While a sort is pending the items are out of order: no bisection then.
    if (FSorted && !FSortPending)
        return IndexOfSorted(Value);
    if (FUseHash)
        return IndexOfHashed(Value);
    return IndexOfLinear(Value);
}

int64_t TkxInt64List::IndexOfSorted(int64_t Value) const {
    auto it = std::lower_bound(FItems.begin(), FItems.end(), Value);
    if (it == FItems.end() || *it != Value)
        return -1;
    return it - FItems.begin();
}

int64_t TkxInt64List::IndexOfLinear(int64_t Value) const {
    auto it = std::find(FItems.begin(), FItems.end(), Value);
    return it == FItems.end() ? -1 : it - FItems.begin();
}

int64_t TkxInt64List::IndexOfHashed(int64_t Value) const {
    if (!FHashValid) {
        // A table that still has the right number of buckets is emptied and reused, which spares
        // the allocation.
        const int32_t buckets = BucketsFor(FItems.size());
        if (FHash && FHash->BucketCount() == buckets)
            FHash->Clear();
        else
            FHash = std::make_unique<TkxInt64Hash>(buckets);
        // Ascending order matters, because the entry added last is found first: with items 5, 7, 5
        // the value 5 gives index 2.
        for (size_t i = 0; i < FItems.size(); ++i)
            FHash->Add(FItems[i], static_cast<int64_t>(i));
        FHashValid = true;
    }
    return FHash->ValueOf(Value);
}

// An index outside the list returns false, where GetItem throws. Removing an item cannot break the
// order, so RestoreOrder is not needed.
bool TkxInt64List::Delete(int64_t Index) {
    if (Index < 0 || Index >= GetCount())
        return false;
    FItems.erase(FItems.begin() + Index);
    ItemsChanged();
    return true;
}

void TkxInt64List::RemoveArray(std::span<const int64_t> Values) {
    if (Values.empty() || FItems.empty())
        return;
    // Every occurrence of a listed value goes: 1, 2, 2, 3 without 2 leaves 1, 3, whereas
    // RemoveList with a single 2 leaves 1, 2, 3.
    const std::unordered_set<int64_t> doomed(Values.begin(), Values.end());
    auto end = std::remove_if(FItems.begin(), FItems.end(), [&](int64_t v) { return doomed.count(v) != 0; });
    if (end != FItems.end()) {
        FItems.erase(end, FItems.end());
        ItemsChanged();
    }
}

void TkxInt64List::RemoveList(const IkxInt64List* List) {
    if (!List || FItems.empty())
        return;
    // As many occurrences of each value as List holds, taken where Remove would take
    // them: the hash finds the last occurrence, the other searches the first.
    std::unordered_map<int64_t, int64_t> pending;
    // The counts are complete before any item changes, so List may be this list, which then ends
    // up empty.
    for (int64_t i = 0, n = List->GetCount(); i < n; ++i)
        ++pending[List->GetItem(i)];
    const bool fromEnd = FUseHash && !(FSorted && !FSortPending);
    // Items are marked first and closed up afterwards, so the survivors keep their order in either
    // direction. Taking one 5 from 5, 1, 5 leaves 5, 1 when marking from the end and 1, 5 from the
    // start.
    std::vector<char> keep(FItems.size(), 1);
    auto take = [&](size_t i) {
        auto it = pending.find(FItems[i]);
        if (it != pending.end() && it->second > 0) {
            --it->second;
            keep[i] = 0;
        }
    };
    if (fromEnd)
        for (size_t i = FItems.size(); i-- > 0;)
            take(i);
    else
        for (size_t i = 0; i < FItems.size(); ++i)
            take(i);
    size_t out = 0;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (keep[i])
            FItems[out++] = FItems[i];
    if (out != FItems.size()) {
        FItems.resize(out);
        ItemsChanged();
    }
}

void TkxInt64List::Assign(const IkxInt64List* List) {
    // Without this test Clear would empty the source before it is read.
    if (List == this)
        return;
    Clear();
    if (!List)
        return;
    FAllowDuplicates = List->GetAllowDuplicates();
    FSorted = List->GetSorted();
    FDelimiter = List->GetDelimiter();
    const int64_t n = List->GetCount();
    FItems.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        FItems.push_back(List->GetItem(i));
    // The source may itself be waiting for a sort, so its Sorted setting does not prove that its
    // items arrive in order.
    RestoreOrder();
}

void TkxInt64List::AssignValue(int64_t Value) {
    Clear();
    FItems.push_back(Value);
}

void TkxInt64List::AssignArray(std::span<const int64_t> Values) {
    Clear();
    FItems.assign(Values.begin(), Values.end());
    RestoreOrder();
}

void TkxInt64List::AssignStrings(const vcl::TStrings* Strings) {
    Clear();
    // The settings are taken over before the strings are added, so Add already applies them;
    // sources of other types leave them alone. Both dupIgnore and dupError become a silent skip.
    if (auto* list = dynamic_cast<const vcl::TStringList*>(Strings)) {
        FSorted = list->Sorted();
        FAllowDuplicates = list->Duplicates() == vcl::dupAccept;
    }
    AddStrings(Strings);
}

void TkxInt64List::AssignVariant(const vcl::Variant& Value) {
    Clear();
    AddVariant(Value);
}

// The lookup runs only when duplicates are barred. Add and Insert drop a refused value without an
// error.
bool TkxInt64List::AcceptsValue(int64_t Value) const {
    return FAllowDuplicates || IndexOf(Value) < 0;
}

void TkxInt64List::InsertAt(int64_t Index, int64_t Value) {
    const size_t at = static_cast<size_t>(Index);
    // Must be read before the insert changes the size. An insert in the middle shifts later items
    // and spoils their hashed indexes; an append does not. With 256 buckets the hash is extended
    // up to 512 items; the 513th leaves it to the next hashed lookup to rebuild with 1024.
    const bool append = at == FItems.size();
    FItems.insert(FItems.begin() + Index, Value);
    // A new last item lands at the head of its bucket, where a rebuild would put it too.
    if (append && FHashValid && FItems.size() <= 2 * static_cast<size_t>(FHash->BucketCount()))
        FHash->Add(Value, Index);
    else
        ItemsChanged();
}

void TkxInt64List::Add(int64_t Value) {
    if (!AcceptsValue(Value))
        return;
    // With a sort pending the order is restored by EndUpdate anyway.
    if (FSorted && !FSortPending)
        AddSorted(Value);
    else
        InsertAt(GetCount(), Value);
}

// Needs ordered items, so callers test FSortPending first. Adding 4 to 1, 3, 5: mid 1 holds 3, so
// lo becomes 2; mid 2 holds 5, so hi becomes 1; the value goes in at 2. An equal item ends the
// search and the new one goes in front of it.
int64_t TkxInt64List::AddSorted(int64_t Value) {
    int64_t lo = 0;
    int64_t hi = GetCount() - 1;
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        const int64_t item = FItems[static_cast<size_t>(mid)];
        if (item < Value) {
            lo = mid + 1;
        } else if (item == Value) {
            lo = mid;
            break;
        } else {
            hi = mid - 1;
        }
    }
    InsertAt(lo, Value);
    return lo;
}

// Text that is not a number adds Default, whereas SetText and AddStrings skip such text.
void TkxInt64List::AddStr(std::string_view Text, int64_t Default) {
    Add(::StrToInt64Def(Text, Default));
}

void TkxInt64List::AddList(const IkxInt64List* List) {
    if (!List)
        return;
    // A copy first: List may be this list.
    std::vector<int64_t> values;
    for (int64_t i = 0, n = List->GetCount(); i < n; ++i)
        values.push_back(List->GetItem(i));
    AddArray(values);
}

// Values must not view FItems, because Add can reallocate it in the middle of the loop.
void TkxInt64List::AddArray(std::span<const int64_t> Values) {
    for (int64_t v : Values)
        Add(v);
}

void TkxInt64List::AddStrings(const vcl::TStrings* Strings) {
    if (!Strings)
        return;
    for (int32_t i = 0, n = Strings->Count(); i < n; ++i) {
        int64_t value = 0;
        if (ParseInt64(Strings->Strings(i), value))
            Add(value);
    }
}

void TkxInt64List::AddVariant(const vcl::Variant& Value) {
    if (!Value.IsArray()) {
        AddVariantValue(Value);
        return;
    }
    // Each element in index order, the last dimension fastest; elements that are arrays
    // themselves are walked in turn.
    const size_t dims = static_cast<size_t>(vcl::VarArrayDimCount(Value));
    if (dims == 0)
        return;
    std::vector<int32_t> low(dims), high(dims);
    for (size_t d = 0; d < dims; ++d) {
        // The array calls number dimensions from 1, the vectors from 0. One empty dimension means
        // there are no elements, so the walk ends before reading any.
        low[d] = vcl::VarArrayLowBound(Value, static_cast<int32_t>(d + 1));
        high[d] = vcl::VarArrayHighBound(Value, static_cast<int32_t>(d + 1));
        if (low[d] > high[d])
            return;
    }
    std::vector<int32_t> index = low;
    for (;;) {
        AddVariant(vcl::VarArrayGet(Value, index));
        size_t d = dims;
        // Works like an odometer: a dimension at its upper bound returns to its lower one and
        // carries to the one before. Two dimensions of 0 to 1 give (0,0), (0,1), (1,0), (1,1);
        // then the carry runs out and d is 0.
        while (d > 0 && index[d - 1] == high[d - 1]) {
            index[d - 1] = low[d - 1];
            --d;
        }
        if (d == 0)
            return;
        ++index[d - 1];
    }
}

void TkxInt64List::AddVariantValue(const vcl::Variant& Value) {
    switch (Value.VType()) {
    case vcl::varSmallint:
    case vcl::varInteger:
    case vcl::varShortInt:
    case vcl::varByte:
    case vcl::varWord:
    case vcl::varLongWord:
    case vcl::varInt64:
        Add(Value.AsInt64());
        break;
    case vcl::varString:
    case vcl::varOleStr: {
        int64_t value = 0;
        if (ParseInt64(Value.AsString(), value))
            Add(value);
        break;
    }
    // Other types, such as floating-point values, are skipped without an error, as are strings
    // that are not complete integers.
    default:
        break;
    }
}

// A sorted list ignores Index and picks the place itself. Otherwise Index is clamped: -5 inserts
// at the front, and one past the end appends.
void TkxInt64List::Insert(int64_t Index, int64_t Value) {
    if (!AcceptsValue(Value))
        return;
    if (FSorted && !FSortPending) {
        AddSorted(Value);
        return;
    }
    InsertAt(std::clamp<int64_t>(Index, 0, GetCount()), Value);
}

void TkxInt64List::Clear() {
    FItems.clear();
    ItemsChanged();
}

void TkxInt64List::SetCount(int64_t N) {
    FItems.resize(static_cast<size_t>(std::max<int64_t>(N, 0)));
    ItemsChanged();
    // New zeros may stand behind larger items.
    RestoreOrder();
}

void TkxInt64List::Sort() {
    std::sort(FItems.begin(), FItems.end());
    FSortPending = false;
    ItemsChanged();
}

// Needed after direct writes to FItems. Items already in order cost one scan and no sort. During
// an update the sort is put off, and FSortPending keeps IndexOf and Add from bisecting until Sort
// clears it.
void TkxInt64List::RestoreOrder() {
    if (!FSorted || std::is_sorted(FItems.begin(), FItems.end()))
        return;
    if (FUpdateCount > 0)
        FSortPending = true;
    else
        Sort();
}

void TkxInt64List::RemoveDuplicates() {
    std::unordered_set<int64_t> seen;
    seen.reserve(FItems.size());
    // insert reports false for a value already seen, so the first occurrence stays: 3, 1, 3, 2
    // becomes 3, 1, 2.
    auto end = std::remove_if(FItems.begin(), FItems.end(), [&](int64_t v) { return !seen.insert(v).second; });
    if (end != FItems.end()) {
        FItems.erase(end, FItems.end());
        ItemsChanged();
    }
}

void TkxInt64List::LoadFromStream(vcl::TStream* Stream) {
    // Reads from the current position, not from the start of the stream. A position at or past the
    // end gives an empty text and so an empty list.
    std::string text(static_cast<size_t>(std::max<int64_t>(Stream->Size() - Stream->Position(), 0)), '\0');
    for (size_t done = 0; done < text.size();) {
        const size_t part = std::min(text.size() - done, StreamChunk);
        Stream->ReadBuffer(text.data() + done, static_cast<int32_t>(part));
        done += part;
    }
    SetText(text);
}

void TkxInt64List::SaveToStream(vcl::TStream* Stream) const {
    const std::string text = GetText();
    for (size_t done = 0; done < text.size();) {
        const size_t part = std::min(text.size() - done, StreamChunk);
        Stream->WriteBuffer(text.data() + done, static_cast<int32_t>(part));
        done += part;
    }
}

void TkxInt64List::LoadFromFile(const std::string& FileName) {
    vcl::TFileStream stream(FileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TkxInt64List::SaveToFile(const std::string& FileName) const {
    vcl::TFileStream stream(FileName, vcl::fmCreate);
    SaveToStream(&stream);
}

// Calls nest: only the EndUpdate that brings the count back to 0 carries out a pending sort.
void TkxInt64List::BeginUpdate() {
    if (FUpdateCount < 0)
        FUpdateCount = 0;
    ++FUpdateCount;
}

void TkxInt64List::EndUpdate() {
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FUpdateCount == 0 && FSortPending)
        Sort();
}

vcl::Variant TkxInt64List::ToVariantArray() const {
    // An empty list gives the bounds 0 to -1, an array without elements.
    const int32_t n = static_cast<int32_t>(FItems.size());
    vcl::Variant result = vcl::VarArrayCreate({0, n - 1}, vcl::varInt64);
    for (int32_t i = 0; i < n; ++i)
        vcl::VarArrayPut(result, vcl::Variant(static_cast<long long>(FItems[static_cast<size_t>(i)])), {i});
    return result;
}

std::vector<vcl::TVarRec> TkxInt64List::ToConstArray() const {
    std::vector<vcl::TVarRec> result;
    result.reserve(FItems.size());
    // Each record carries the low 32 bits of its item, so 4294967297 arrives as 1.
    for (int64_t v : FItems)
        result.emplace_back(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))));
    return result;
}

// The formatted items are joined without a separator, so Format must bring its own; TrimRight
// removes a blank one at the end.
std::string TkxInt64List::FormatItems(std::string_view Format) const {
    std::string result;
    for (int64_t v : FItems)
        result += vcl::Format(Format, {vcl::TVarRec(static_cast<long long>(v))});
    return TrimRight(result);
}

// To is included when a step lands on it: 1 to 10 by 4 gives 1, 5, 9. From above To gives an empty
// list. The lowest 64-bit value as To is a special case: the list then holds From alone and Step
// is not checked.
void TkxInt64List::FillRange(int64_t From, int64_t To, int64_t Step) {
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    // A step below 1 would never reach To.
    if (To != min && Step < 1)
        throw vcl::EArgumentException(vcl::SArgumentOutOfRange);
    Clear();
    if (To == min) {
        FItems.push_back(From);
        return;
    }
    // Ascending, so a sorted list stays sorted; stops before From + k * Step overflows.
    for (int64_t value = From; value <= To; value += Step) {
        FItems.push_back(value);
        if (value > max - Step)
            break;
    }
}

// ---- TkxHashedStringList ------------------------------------------------------------

TkxHashedStringList::TkxHashedStringList(const std::string& Text) {
    if (!Text.empty())
        SetText(Text);
}

TkxHashedStringList::~TkxHashedStringList() = default;

// Used for storing and for looking up alike, so without case sensitivity Abc and ABC meet under
// one key.
std::string TkxHashedStringList::HashKey(std::string_view S) const {
    return CaseSensitive() ? std::string(S) : UpperCase(S);
}

// Name is a view into Line, which must outlive it. Only the first separator counts: with = as
// separator, a=b=c has the name a, and =x has an empty name.
bool TkxHashedStringList::NamePart(std::string_view Line, std::string_view& Name) const {
    const size_t sep = Line.find(NameValueSeparator());
    if (sep == std::string_view::npos)
        return false;
    Name = Line.substr(0, sep);
    return true;
}

// Keys depend on the settings in force when they were built. Comparing these here makes a hash
// stale after a change of CaseSensitive or the separator, even if Valid is still set.
bool TkxHashedStringList::IsCurrent(const THashIndex& Index) const {
    return Index.Valid && Index.CaseSensitive == CaseSensitive() && Index.Separator == NameValueSeparator();
}

void TkxHashedStringList::AddNode(THashIndex& Index, bool Names, int32_t LineIndex) const {
    // A named copy, because key points into it until HashKey has made its own string. Lines
    // without a separator get no entry in the name hash.
    const std::string line = Get(LineIndex);
    std::string_view key = line;
    if (Names && !NamePart(line, key))
        return;
    Index.Hash->Add(HashKey(key), LineIndex);
}

void TkxHashedStringList::Rebuild(THashIndex& Index, bool Names) const {
    const int32_t buckets = BucketsFor(static_cast<size_t>(Count()));
    if (Index.Hash && Index.Hash->BucketCount() == buckets)
        Index.Hash->Clear();
    else
        Index.Hash = std::make_unique<TkxStringHash>(buckets);
    // Ascending order makes the last of several equal lines the one that is found, just as after
    // an append in AddObject.
    for (int32_t i = 0, n = Count(); i < n; ++i)
        AddNode(Index, Names, i);
    Index.Valid = true;
    Index.CaseSensitive = CaseSensitive();
    Index.Separator = NameValueSeparator();
}

// Although const, a lookup may rebuild the hash, so simultaneous lookups from several threads need
// a lock outside.
int32_t TkxHashedStringList::IndexOf(const std::string& S) const {
    if (!IsCurrent(FValueHash))
        Rebuild(FValueHash, false);
    return FValueHash.Hash->ValueOf(HashKey(S));
}

int32_t TkxHashedStringList::IndexOfName(const std::string& Name) const {
    if (!IsCurrent(FNameHash))
        Rebuild(FNameHash, true);
    return FNameHash.Hash->ValueOf(HashKey(Name));
}

bool TkxHashedStringList::Find(const std::string& S, int32_t& Index) const {
    // The base class bisects and also gives the insert place on a miss. In an unsorted list a miss
    // gives Count(), which is where AddObject appends.
    if (Sorted())
        return vcl::TStringList::Find(S, Index);
    Index = IndexOf(S);
    if (Index >= 0)
        return true;
    Index = Count();
    return false;
}

int32_t TkxHashedStringList::AddObject(const std::string& S, vcl::TObject* AObject) {
    int32_t index = Count();
    if (Duplicates() == vcl::dupAccept) {
        // A sorted list keeps its order: the line goes where Find places it.
        if (Sorted())
            Find(S, index);
    } else if (Find(S, index)) {
        // The existing line keeps its own object; AObject is not stored.
        if (Duplicates() == vcl::dupIgnore)
            return index;
        throw vcl::EStringListError(vcl::SDuplicateString);
    }
    const bool append = index == Count();
    // Both states are noted before InsertItem, because Changed marks the hashes stale.
    const bool valueHash = IsCurrent(FValueHash);
    const bool nameHash = IsCurrent(FNameHash);
    // If a change handler edits the list too, the counter rises by more than 1 and index may no
    // longer be the new line, so neither hash is extended.
    const uint64_t changes = FChangeCount;
    InsertItem(index, S, AObject);
    // A line appended by this one change lands at its buckets' heads, where a rebuild
    // would put it: the hashes stay good. Large growth rebuilds with more buckets.
    if (append && FChangeCount == changes + 1) {
        auto keep = [&](THashIndex& hash, bool wasCurrent, bool names) {
            // A hash that is valid again was rebuilt during the insert, for instance by a lookup
            // in a change handler, and already holds the line; adding it again would double the
            // entry. One that was stale before lacks more than this line.
            if (!wasCurrent || hash.Valid || Count() > 2 * hash.Hash->BucketCount())
                return;
            AddNode(hash, names, index);
            hash.Valid = true;
        };
        keep(FValueHash, valueHash, false);
        keep(FNameHash, nameHash, true);
    }
    return index;
}

int32_t TkxHashedStringList::AddFmt(std::string_view Format, vcl::TVarRecs Args) {
    return Add(vcl::Format(Format, Args));
}

int32_t TkxHashedStringList::AddFmt(std::string_view Format, std::initializer_list<vcl::TVarRec> Args) {
    return AddFmt(Format, vcl::TVarRecs(Args.begin(), Args.size()));
}

void TkxHashedStringList::Changed() {
    // Counter and flags come before the base call, which can run change handlers: a lookup there
    // must not use old entries, and a hash rebuilt there must stay valid.
    ++FChangeCount;
    FValueHash.Valid = false;
    FNameHash.Valid = false;
    vcl::TStringList::Changed();
}
