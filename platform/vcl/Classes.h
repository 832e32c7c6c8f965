// The class library's classes unit: the pointer list, the persistent base, string lists,
// streams and components.
#pragma once

#include "platform/vcl/SysUtils.h"
#include "platform/vcl/System.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

namespace vcl {

// Stores Value in Field; true when that changed it (property setters then repaint or notify).
template <class T> bool ChangeValue(T& Field, const T& Value) {
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Errors of lists, streams and components.
class EListError : public Exception {
public:
    using Exception::Exception;
};
class EStringListError : public Exception {
public:
    using Exception::Exception;
};
class EComponentError : public Exception {
public:
    using Exception::Exception;
};
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EFileStreamError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};
class EFOpenError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};
class EFilerError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EReadError : public EFilerError {
public:
    using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
public:
    using EFilerError::EFilerError;
};
// A resource that the program does not carry.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

enum TThreadPriority : uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// ---------------------------------------------------------------------------------------
// TList: a list of untyped pointers. Descendants learn of every pointer that enters or
// leaves the list through Notify.

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// Negative, 0 or positive as the first item sorts before, with or after the second.
using TListSortCompare = std::function<int(void* Item1, void* Item2)>;

class TList : public TObject {
public:
    TList() = default;
    // Clears the list; a descendant whose Notify matters clears in its own destructor.
    ~TList() override;

    int32_t Add(void* Item);
    virtual void Clear();
    void Delete(int32_t Index);
    void Exchange(int32_t Index1, int32_t Index2);
    // Removes the item without deleting it (lnExtracted); nullptr when absent.
    void* Extract(void* Item);
    void* First() const;
    void* Last() const;
    int32_t IndexOf(const void* Item) const;
    void Insert(int32_t Index, void* Item);
    void Move(int32_t CurIndex, int32_t NewIndex);
    // The index the item had, or -1.
    int32_t Remove(void* Item);
    // Drops the nullptr items.
    void Pack();
    // A stable sort by Compare.
    void Sort(const TListSortCompare& Compare);

    int32_t Count() const { return int32_t(FList.size()); }
    void SetCount(int32_t NewCount);
    int32_t Capacity() const { return int32_t(FList.capacity()); }
    void SetCapacity(int32_t NewCapacity);
    void* Items(int32_t Index) const;
    void SetItems(int32_t Index, void* Item);
    void* operator[](int32_t Index) const { return Items(Index); }

protected:
    virtual void Notify(void* Ptr, TListNotification Action);
    [[noreturn]] static void Error(const TResStringRec& Msg, int32_t Data);

private:
    void CheckIndex(int32_t Index) const;

    std::vector<void*> FList;
};

// ---------------------------------------------------------------------------------------
// TPersistent: objects that can copy themselves from one another.

class TPersistent : public TObject {
public:
    // Copies Source into this object; the base asks Source to do it (AssignTo) and fails
    // with EConvertError when neither side knows how.
    virtual void Assign(const TPersistent* Source);

protected:
    virtual void AssignTo(TPersistent* Dest) const;
    [[noreturn]] void AssignError(const TPersistent* Source) const;
};

// ---------------------------------------------------------------------------------------
// TCollection: an owning list of items of one class. An item joins the collection it is
// made with (or given later) and leaves it when it is freed.

class TCollection;

class TCollectionItem : public TPersistent {
public:
    // Joins Collection at its end (none for nullptr).
    explicit TCollectionItem(TCollection* Collection);
    ~TCollectionItem() override;

    TCollection* Collection() const { return FCollection; }
    // Leaves the present collection and joins the new one at its end.
    void SetCollection(TCollection* Value);
    // The position in the collection, -1 without one.
    int32_t Index() const;
    // Moves the item to Value within its collection (EListError when out of range).
    void SetIndex(int32_t Value);
    // A number unique within the collection, given when the item joins it.
    int32_t ID() const { return FID; }
    virtual std::string DisplayName() const { return ClassName(); }

protected:
    // Tells the collection that the item changed (all items when AllItems).
    void Changed(bool AllItems);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int32_t FID = 0;
};

// The item class of a collection: a function that makes an item in a collection.
// CollectionItemClass<T>() names the class T.
using TCollectionItemClass = TCollectionItem* (*)(TCollection* Collection);
template <class T> TCollectionItem* CreateCollectionItem(TCollection* Collection) {
    return new T(Collection);
}
template <class T> constexpr TCollectionItemClass CollectionItemClass() {
    return &CreateCollectionItem<T>;
}

class TCollection : public TPersistent {
public:
    explicit TCollection(TCollectionItemClass ItemClass);
    // Frees the items.
    ~TCollection() override;

    TCollectionItemClass ItemClass() const { return FItemClass; }
    int32_t Count() const { return int32_t(FItems.size()); }
    // EListError for an index out of range.
    TCollectionItem* Items(int32_t Index) const;
    // Assigns Value to the item at Index.
    void SetItems(int32_t Index, const TCollectionItem* Value);
    TCollectionItem* operator[](int32_t Index) const { return Items(Index); }

    // A new item of the item class at the end, or at Index.
    TCollectionItem* Add();
    TCollectionItem* Insert(int32_t Index);
    // Frees the item at Index.
    void Delete(int32_t Index);
    // Frees all items.
    void Clear();
    // The item with that ID, nullptr when none.
    TCollectionItem* FindItemID(int32_t ID) const;

    // Update is called only when no BeginUpdate is open; EndUpdate of the last one calls
    // Update(nullptr) for everything.
    void BeginUpdate();
    void EndUpdate();
    int32_t UpdateCount() const { return FUpdateCount; }

    // Replaces the items by copies of a collection's items (Add, then Assign of each).
    void Assign(const TPersistent* Source) override;

protected:
    // An item changed; nullptr means all of them.
    virtual void Update(TCollectionItem* Item);
    // An item was added or is about to be removed (lnAdded, lnDeleted, lnExtracted).
    virtual void Notify(TCollectionItem* Item, TListNotification Action);
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* Item);
    void RemoveItem(TCollectionItem* Item, TListNotification Action);
    void CheckIndex(int32_t Index) const;

    TCollectionItemClass FItemClass;
    std::vector<TCollectionItem*> FItems;
    int32_t FNextID = 0;
    int32_t FUpdateCount = 0;
};

class TStream;

// ---------------------------------------------------------------------------------------
// TStrings: the abstract list of texts, each with an object pointer beside it. Positions
// are 0-based as in the class library.

class TStrings : public TPersistent {
public:
    TStrings() = default;
    ~TStrings() override = default;

    virtual int32_t Add(const std::string& S);
    virtual int32_t AddObject(const std::string& S, TObject* AObject);
    void Append(const std::string& S) { Add(S); }
    virtual void AddStrings(const TStrings* Strings);
    void Assign(const TPersistent* Source) override;
    void BeginUpdate();
    void EndUpdate();
    int32_t UpdateCount() const { return FUpdateCount; }
    virtual void Clear() = 0;
    virtual void Delete(int32_t Index) = 0;
    virtual void Exchange(int32_t Index1, int32_t Index2);
    virtual void Move(int32_t CurIndex, int32_t NewIndex);
    // Same texts in the same order (compared by code units).
    bool Equals(const TStrings* Strings) const;
    virtual int32_t IndexOf(const std::string& S) const;
    virtual int32_t IndexOfName(const std::string& Name) const;
    virtual int32_t IndexOfObject(const TObject* AObject) const;
    virtual void Insert(int32_t Index, const std::string& S) = 0;
    virtual void InsertObject(int32_t Index, const std::string& S, TObject* AObject);
    virtual void LoadFromFile(const std::string& FileName);
    // Reads from the stream's position to its end.
    virtual void LoadFromStream(TStream* Stream);
    virtual void SaveToFile(const std::string& FileName) const;
    virtual void SaveToStream(TStream* Stream) const;

    // Element access; the defaults of Put and PutObject are built on the others.
    virtual std::string Get(int32_t Index) const = 0;
    virtual int32_t GetCount() const = 0;
    virtual TObject* GetObject(int32_t Index) const;
    virtual void Put(int32_t Index, const std::string& S);
    virtual void PutObject(int32_t Index, TObject* AObject);

    int32_t Count() const { return GetCount(); }
    std::string Strings(int32_t Index) const { return Get(Index); }
    void SetStrings(int32_t Index, const std::string& S) { Put(Index, S); }
    std::string operator[](int32_t Index) const { return Get(Index); }
    TObject* Objects(int32_t Index) const { return GetObject(Index); }
    void SetObjects(int32_t Index, TObject* AObject) { PutObject(Index, AObject); }
    virtual int32_t Capacity() const { return GetCount(); }
    virtual void SetCapacity(int32_t) {}

    // Name=value lines: the name is the part before the first NameValueSeparator.
    // Names of a line without separator is empty.
    std::string Names(int32_t Index) const;
    std::string Values(const std::string& Name) const;
    // Sets the value of the line of that name, adding a line when there is none; an
    // empty value deletes the line.
    void SetValues(const std::string& Name, const std::string& Value);
    // The part after the first separator; empty for a line without separator.
    std::string ValueFromIndex(int32_t Index) const;
    void SetValueFromIndex(int32_t Index, const std::string& Value);

    // Every line followed by CR LF. Setting splits at CR, LF or CR LF; a final line
    // break makes no empty last line.
    std::string Text() const { return GetTextStr(); }
    void SetText(const std::string& Value) { SetTextStr(Value); }
    // The lines separated by ","; see DelimitedText for the quoting.
    std::string CommaText() const;
    void SetCommaText(const std::string& Value);
    // The lines separated by Delimiter. An item that is empty, or holds the delimiter, the
    // quote character or (unless StrictDelimiter) a blank or control character, is
    // enclosed in QuoteChar with inner quote characters doubled. On reading, quoted items
    // are unquoted and, unless StrictDelimiter, unquoted blanks also separate items.
    std::string DelimitedText() const;
    void SetDelimitedText(const std::string& Value);
    char Delimiter() const { return FDelimiter; }
    void SetDelimiter(char Value) { FDelimiter = Value; }
    char QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(char Value) { FQuoteChar = Value; }
    bool StrictDelimiter() const { return FStrictDelimiter; }
    void SetStrictDelimiter(bool Value) { FStrictDelimiter = Value; }
    char NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(char Value) { FNameValueSeparator = Value; }

protected:
    virtual std::string GetTextStr() const;
    virtual void SetTextStr(const std::string& Value);
    // Called by BeginUpdate when the count leaves 0 (true) and by EndUpdate when it
    // returns to 0 (false).
    virtual void SetUpdateState(bool Updating);
    // The order of two texts in this list; 0 only for equal texts. The base ignores case.
    virtual int32_t CompareStrings(const std::string& S1, const std::string& S2) const;
    // Whether two texts are the same for this list, consistent with CompareStrings == 0.
    virtual bool SameStrings(const std::string& S1, const std::string& S2) const;
    [[noreturn]] static void Error(const TResStringRec& Msg, int32_t Data);

private:
    std::string JoinDelimited(char delimiter, char quoteChar, bool strict) const;
    void SplitDelimited(const std::string& Value, char delimiter, char quoteChar, bool strict);

    int32_t FUpdateCount = 0;
    char FDelimiter = ',';
    char FQuoteChar = '"';
    char FNameValueSeparator = '=';
    bool FStrictDelimiter = false;
};

// ---------------------------------------------------------------------------------------
// TStringList: the string list. Every change passes Changing() before and Changed()
// after it, whatever the update count; the events fire only outside BeginUpdate and
// EndUpdate. A sorted list keeps its order by the German collation (case ignored unless
// CaseSensitive), and Find searches it by bisection with the same comparison.

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
using TStringListSortCompare = std::function<int(TStringList* List, int32_t Index1, int32_t Index2)>;

class TStringList : public TStrings {
public:
    TStringList() = default;
    explicit TStringList(bool OwnsObjects) : FOwnsObjects(OwnsObjects) {}
    ~TStringList() override;

    int32_t Add(const std::string& S) override;
    // Unsorted: appends. Sorted: inserts at the sorted position; an equal text is
    // ignored (dupIgnore, returning its index), raises (dupError) or is inserted before
    // the equal ones (dupAccept).
    int32_t AddObject(const std::string& S, TObject* AObject) override;
    void Clear() override;
    void Delete(int32_t Index) override;
    void Exchange(int32_t Index1, int32_t Index2) override;
    void Move(int32_t CurIndex, int32_t NewIndex) override;
    // Sorted lists only: the first index whose text is not ordered before S, and whether
    // the text there equals S.
    virtual bool Find(const std::string& S, int32_t& Index) const;
    int32_t IndexOf(const std::string& S) const override;
    void Insert(int32_t Index, const std::string& S) override;
    void InsertObject(int32_t Index, const std::string& S, TObject* AObject) override;
    virtual void Sort();
    // Sorts an unsorted list by Compare, which is given indices into the list as it was
    // before the sort.
    virtual void CustomSort(const TStringListSortCompare& Compare);

    std::string Get(int32_t Index) const override;
    int32_t GetCount() const override { return int32_t(FList.size()); }
    TObject* GetObject(int32_t Index) const override;
    void Put(int32_t Index, const std::string& S) override;
    void PutObject(int32_t Index, TObject* AObject) override;
    int32_t Capacity() const override { return int32_t(FList.capacity()); }
    void SetCapacity(int32_t NewCapacity) override;

    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);
    // Whether the list deletes the objects of lines it deletes or replaces.
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    virtual void Changed();
    virtual void Changing();
    void SetUpdateState(bool Updating) override;
    int32_t CompareStrings(const std::string& S1, const std::string& S2) const override;
    bool SameStrings(const std::string& S1, const std::string& S2) const override;
    virtual void InsertItem(int32_t Index, const std::string& S, TObject* AObject);

private:
    struct TStringItem {
        std::string FString;
        TObject* FObject = nullptr;
    };

    void CheckIndex(int32_t Index) const;
    // Reorders the items by Compare whether or not the list is sorted.
    void SortItems(const TStringListSortCompare& Compare);

    std::vector<TStringItem> FList;
    TDuplicates FDuplicates = dupIgnore;
    bool FSorted = false;
    bool FCaseSensitive = false;
    bool FOwnsObjects = false;
};

// ---------------------------------------------------------------------------------------
// Streams.

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// Open modes of file streams. Share modes are accepted and not enforced.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

class TStream : public TObject {
public:
    // The number of bytes read or written; fewer than Count at the end or on an error.
    virtual int32_t Read(void* Buffer, int32_t Count) = 0;
    virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
    // The new position.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    // Exactly Count bytes, else EReadError / EWriteError.
    void ReadBuffer(void* Buffer, int32_t Count);
    void WriteBuffer(const void* Buffer, int32_t Count);
    // Copies Count bytes from Source's position; Count 0 copies all of Source from its
    // start; a negative Count copies nothing. Returns the count copied.
    int64_t CopyFrom(TStream* Source, int64_t Count);

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
    int64_t Size() { return GetSize(); }
    virtual void SetSize(int64_t NewSize);

protected:
    virtual int64_t GetSize();
};

// A stream on an open file descriptor, which it does not close.
class THandleStream : public TStream {
public:
    explicit THandleStream(int AHandle) : FHandle(AHandle) {}

    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    int Handle() const { return FHandle; }

protected:
    int FHandle;
};

// A stream on a file opened by name with fmCreate or fmOpenRead/Write/ReadWrite. The name
// is Windows-1252 and goes through the file layer's path mapping (backslashes, drive
// table). Raises EFCreateError or EFOpenError, with the system's German error text, when
// the file cannot be created or opened; a folder is never opened as a file.
class TFileStream : public THandleStream {
public:
    TFileStream(const std::string& AFileName, uint16_t Mode);
    TFileStream(const std::string& AFileName, uint16_t Mode, uint32_t Rights);
    ~TFileStream() override;

    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};

// A stream in memory.
class TMemoryStream : public TStream {
public:
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;

    void Clear();
    // Replaces the content by all of Stream (from its start) and moves to position 0.
    void LoadFromStream(TStream* Stream);
    void LoadFromFile(const std::string& FileName);
    // Writes the whole content.
    void SaveToStream(TStream* Stream) const;
    void SaveToFile(const std::string& FileName) const;

    uint8_t* Memory() { return FData.data(); }
    const uint8_t* Memory() const { return FData.data(); }
    int64_t Capacity() const { return int64_t(FData.capacity()); }
    void SetCapacity(int64_t NewCapacity);

protected:
    int64_t GetSize() override { return int64_t(FData.size()); }

private:
    // Resizes the content; EStreamError when memory runs out.
    void Grow(int64_t NewSize);

    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

// A memory stream over memory it does not own (SetPointer); it reads and seeks, and
// writes nothing.
class TCustomMemoryStream : public TStream {
public:
    int32_t Read(void* Buffer, int32_t Count) override;
    // Writes nothing: the memory is not the stream's.
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    const uint8_t* Memory() const { return FMemory; }

protected:
    void SetPointer(const void* Ptr, int64_t Size);
    int64_t GetSize() override { return FSize; }

private:
    const uint8_t* FMemory = nullptr;
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

// A memory stream over the bytes of a text.
class TStringStream : public TMemoryStream {
public:
    explicit TStringStream(std::string_view AString = {});

    std::string DataString() const;
    // Up to Count bytes from the position.
    std::string ReadString(int32_t Count);
    void WriteString(std::string_view AString);
};

// ---------------------------------------------------------------------------------------
// TComponent: an owned, named object. An owner frees the components it owns; a
// component tells everyone that asked for it (FreeNotification) that it goes away.

enum TOperation { opInsert, opRemove };

using TComponentState = uint32_t;
constexpr TComponentState csLoading = 1u << 0;
constexpr TComponentState csReading = 1u << 1;
constexpr TComponentState csWriting = 1u << 2;
constexpr TComponentState csDestroying = 1u << 3;
constexpr TComponentState csDesigning = 1u << 4;
constexpr TComponentState csAncestor = 1u << 5;
constexpr TComponentState csUpdating = 1u << 6;
constexpr TComponentState csFixups = 1u << 7;
constexpr TComponentState csFreeNotification = 1u << 8;
constexpr TComponentState csInline = 1u << 9;
constexpr TComponentState csDesignInstance = 1u << 10;

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    // Tells the free-notified components, frees the owned ones and leaves the owner. A
    // descendant whose owned components must go while its own members still live calls
    // Destroying() and DestroyComponents() in its own destructor.
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    int32_t ComponentCount() const { return int32_t(FComponents.size()); }
    TComponent* Components(int32_t Index) const;
    // The position among the owner's components, -1 without owner.
    int32_t ComponentIndex() const;
    // The owned component of that name (case ignored), nullptr when none.
    TComponent* FindComponent(const std::string& AName) const;
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    void DestroyComponents();
    // Marks this component and its owned ones csDestroying.
    void Destroying();

    const std::string& Name() const { return FName; }
    // A valid identifier (or empty) that no other component of the same owner bears
    // (case ignored); EComponentError otherwise.
    virtual void SetName(const std::string& NewName);
    int32_t Tag() const { return FTag; }
    void SetTag(int32_t Value) { FTag = Value; }
    TComponentState ComponentState() const { return FComponentState; }

    // AComponent calls this component's Notification(AComponent, opRemove) when it is
    // destroyed (and the other way round).
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    // Loading from a stored form: BeginLoading sets csLoading; EndLoading calls Loaded.
    void BeginLoading();
    void EndLoading();
    void SetDesigning(bool Value, bool SetChildren = true);

protected:
    // Told of components inserted into or removed from the owner, and of free-notified
    // components that go away. The base passes it on to every owned component.
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // After loading: clears csLoading.
    virtual void Loaded();
    virtual void ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName);
    void ChangeName(const std::string& NewName) { FName = NewName; }

private:
    void Insert(TComponent* AComponent);
    void Remove(TComponent* AComponent);
    void RemoveNotification(TComponent* AComponent);

    TComponent* FOwner = nullptr;
    std::string FName;
    int32_t FTag = 0;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FComponentState = 0;
};

// ---------------------------------------------------------------------------------------
// TThread: a worker thread. Execute runs on the new thread; an exception that leaves it is
// kept as FatalException. Synchronize runs a method on the user-interface thread (the
// main thread), which carries such calls out in CheckSynchronize: the GUI's event loop
// does so when it is woken, and WaitFor on the main thread does so while it waits.

class TThread : public TObject {
public:
    // The thread begins with Start, once the object is complete (a C++ base cannot start
    // it from its constructor: Execute of the derived class does not exist yet).
    TThread() = default;
    // Terminates the thread and waits for it (a thread freeing itself never gets here
    // before it has ended).
    ~TThread() override;

    void Start();
    // Asks the thread to end: Terminated becomes true; Execute must look at it.
    void Terminate();
    // Waits until the thread has ended and returns its ReturnValue.
    int32_t WaitFor();

    bool Terminated() const { return FTerminated.load(); }
    bool Finished() const;
    // The thread frees itself when Execute has ended (set before it ends).
    bool FreeOnTerminate() const { return FFreeOnTerminate.load(); }
    void SetFreeOnTerminate(bool Value) { FFreeOnTerminate.store(Value); }
    uint32_t ThreadID() const { return FThreadID.load(); }
    std::exception_ptr FatalException() const;
    int32_t ReturnValue() const { return FReturnValue.load(); }

    // Runs on the main thread (through Synchronize) after Execute.
    TNotifyEvent OnTerminate;

    // Runs Method on the main thread and returns when it has run there; on the main thread
    // itself it runs at once. An exception of Method is raised again in the caller.
    static void Synchronize(TThread* Thread, const std::function<void()>& Method);

protected:
    virtual void Execute() = 0;
    void Synchronize(const std::function<void()>& Method) { Synchronize(this, Method); }
    void SetReturnValue(int32_t Value) { FReturnValue.store(Value); }

private:
    void Run();

    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFreeOnTerminate{false};
    std::atomic<uint32_t> FThreadID{0};
    std::atomic<int32_t> FReturnValue{0};
    bool FStarted = false;
    mutable std::mutex FMutex;
    std::condition_variable FEnded;
    bool FFinished = false;
    std::exception_ptr FFatalException;
};

// Carries out the calls that threads wait to have synchronised, waiting up to Timeout
// milliseconds for one when there is none; true when it ran any. Main thread only.
bool CheckSynchronize(int32_t Timeout = 0);
// Called (on the calling thread) whenever a call waits for the main thread; the GUI layer
// uses it to wake its event loop. The default wakes a running Qt application.
void SetWakeMainThread(std::function<void()> Wake);

// Observers of every TThread, on the thread itself: its start (before Execute), an
// exception that left Execute, and its end. The exception tracking enters its threads
// through them.
struct TThreadNotifications {
    std::function<void(TThread* Thread)> Started;
    std::function<void(TThread* Thread, std::exception_ptr Exception)> Raised;
    std::function<void(TThread* Thread)> Finished;
};
void SetThreadNotifications(TThreadNotifications Notifications);

} // namespace vcl
