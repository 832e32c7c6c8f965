// The framework's lowest unit: small text, file, GUID, byte-array and window routines, the
// reference-counted object base, the owning item lists, the write-through file stream and
// the exception that names a control.
#pragma once

#include "Runtime/kxClasses.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vcl {
class TControl;
class TPopupMenu;
} // namespace vcl

// The reference-counted base of the framework: the count is 0 after construction (a
// reference taken meanwhile does not free the object), AddRef and Release change it
// atomically, and Release frees the object at 0. With NoRefCount both answer -1 and the
// object lives until it is freed. Destroying it while referenced is a programming error:
// reported (assertion and a line on stderr), never thrown from the destructor.
class TDVInterfacedObject : public vcl::TObject, public virtual vcl::IInterface {
public:
    TDVInterfacedObject() = default;
    ~TDVInterfacedObject() override;

    int32_t AddRef() override;
    int32_t Release() override;

    int32_t RefCount() const { return FRefCount.load(); }
    bool NoRefCount() const { return FNoRefCount; }

protected:
    bool FNoRefCount = false;
    std::atomic<int32_t> FRefCount{0};
};

// The common base of the framework's list items.
class TDVItem : public TDVInterfacedObject {};

// An owning list of objects.
class TDVItemList : public TDVInterfacedObject {
public:
    virtual void Clear();
    virtual int32_t Count() const;
    // Frees the item at Index (EListError when out of range).
    virtual void Delete(int32_t Index);
    // Frees Item and returns its former index; -1 (nothing freed) when it is not in the list.
    virtual int32_t Remove(vcl::TObject* Item);
    virtual void Exchange(int32_t I, int32_t J);
    int32_t IndexOf(const vcl::TObject* Item) const;
    vcl::TObject* Items(int32_t Index) const;

protected:
    // Takes Item over.
    void AddOwned(vcl::TObject* Item);
    void CheckIndex(int32_t Index) const;

    std::vector<std::unique_ptr<vcl::TObject>> FItems;
};

// An owning list of items, each found by a key through a sorted name index. A key that is
// there already keeps its first item; the later item is owned all the same.
class TDVItemKeyList : public TDVInterfacedObject {
public:
    TDVItemKeyList();
    virtual void Clear();
    void AddItem(const std::string& Key, vcl::TObject* Item);
    int32_t Count() const { return int32_t(FItems.size()); }
    vcl::TObject* GetItem(int32_t Index) const;
    // The item of the key (case ignored), nullptr when none.
    vcl::TObject* FindItem(const std::string& Name) const;

protected:
    std::vector<std::unique_ptr<vcl::TObject>> FItems;
    TkxHashedStringList FKeys;
};

// A stream on a new file for reading and writing, with every write on the disk before it
// returns (O_DSYNC). An existing regular file of our own at the name is replaced; anything
// else there (a link, another user's file, a folder) makes creation fail, and a link is
// never followed. Mode 0600. Other processes may read the file meanwhile. Creation failure
// raises EOSError with the system's text; the handle is closed at destruction.
class TThreadsafeFileStream : public vcl::THandleStream {
public:
    explicit TThreadsafeFileStream(const std::string& FileName);
    ~TThreadsafeFileStream() override;
};

// An input error that names the control to focus.
class EDVControlException : public vcl::Exception {
public:
    EDVControlException(std::string Message, vcl::TControl* Control)
        : vcl::Exception(std::move(Message)), FControl(Control) {}
    vcl::TControl* Control() const { return FControl; }

private:
    vcl::TControl* FControl;
};

// The suite's Boolean column values: BoolJN[false] "N", BoolJN[true] "J".
extern const std::array<const char*, 2> BoolJN;

template <class T> T iif(bool Condition, T A, T B) {
    return Condition ? A : B;
}
inline std::string iif(bool Condition, const char* A, const char* B) {
    return Condition ? A : B;
}

// Text right-aligned in Width characters; a longer text stays whole.
std::string ToRight(std::string_view Text, int32_t Width);
// The trimmed text, right-aligned by ToRight when it consists of the digits 0-9 only.
std::string NumRight(std::string_view Text, int32_t Width);
// Empty stays empty; otherwise the path delimiter is appended unless the path ends with
// one ("\" or "/").
std::string WithBackSlash(std::string_view Path);
// The list cleared and filled with the command-line parameters 1 to ParamCount.
void ParamStrToStrings(vcl::TStrings* List);
// True when a form of the screen is a maximised MDI child.
bool ExistsMaximizedMDIChild();
// Restores the application and brings its window to the front.
void ShowApplication();
bool AndMask(uint32_t Value, uint32_t Mask);
// Pops Menu up at a corner of Control (0 top left, 1 bottom left, 2 top right, 3 bottom
// right) in screen coordinates; another Corner does nothing.
void PopupUnderControl(vcl::TPopupMenu* Menu, vcl::TControl* Control, int32_t Corner);
// Creates the folder with its missing parents; true when it exists afterwards (also when
// another thread or process made it meanwhile).
bool DVForceDirectories(const std::string& Folder);
// A new GUID as 32 upper-case hexadecimal digits; two of them joined (64 digits).
std::string PackedGUID();
std::string DoublePackedGUID();
// Appends Text to S behind Separator; S := Text when S is empty; nothing for an empty Text.
void ConCatSepStr(std::string& S, std::string_view Text, std::string_view Separator);
std::string GetConCatSepStr(std::string S, std::string_view Text, std::string_view Separator);
// Lays controls out in a row behind the first one, 2 x Gap apart; a nil entry adds 4 x Gap.
void AdjCtrls(const std::vector<vcl::TControl*>& Controls, int32_t Gap);

using TDVBytes = std::vector<uint8_t>;
TDVBytes StrToBin(std::string_view Text);
std::string BinToStr(const TDVBytes& Bytes);
bool SameBin(const TDVBytes& A, const TDVBytes& B);
