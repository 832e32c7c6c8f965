/*
 * Manages object lifetime and supplies small helpers for files, text, windows and byte arrays. A
 * counted object frees itself through Release at count 0, while the lists own their items through
 * unique_ptr and delete them whatever their count is. An item given to a list must therefore not
 * be freed by a last Release as well, and a reference still held when the list drops the item sets
 * off the destructor's report. The file stream opens its own handle, passes it to its base class
 * and closes it itself. The remaining routines keep no state between calls.
 */
#include "database/DVSoft.h"

#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxStr.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SysConst.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- Reference-counted base -----------------------------------------------------------

TDVInterfacedObject::~TDVInterfacedObject() {
    // Release gets here with the count already at 0, so another value means a direct delete while
    // somebody still holds a reference. Objects with FNoRefCount are exempt because their count is
    // not kept.
    const int32_t count = FRefCount.load();
    if (count != 0 && !FNoRefCount) {
        std::fprintf(stderr, "TDVInterfacedObject %p destroyed with reference count %d\n", static_cast<void*>(this),
                     count);
        assert(count == 0 && "object destroyed while still referenced");
    }
}

int32_t TDVInterfacedObject::AddRef() {
    if (FNoRefCount)
        return -1;
    return ++FRefCount;
}

int32_t TDVInterfacedObject::Release() {
    if (FNoRefCount)
        return -1;
    // The new count is kept in a local variable because the member is gone after delete this.
    const int32_t count = --FRefCount;
    if (count == 0)
        delete this;
    return count;
}

// ---- Item lists -----------------------------------------------------------------------

void TDVItemList::Clear() {
    FItems.clear();
}

int32_t TDVItemList::Count() const {
    return int32_t(FItems.size());
}

void TDVItemList::CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        throw vcl::EListError(vcl::SListIndexError, {Index});
}

void TDVItemList::Delete(int32_t Index) {
    CheckIndex(Index);
    // Erasing the unique_ptr frees the object, and each later item moves down by one index.
    FItems.erase(FItems.begin() + Index);
}

int32_t TDVItemList::Remove(vcl::TObject* Item) {
    const int32_t index = IndexOf(Item);
    if (index >= 0)
        Delete(index);
    return index;
}

void TDVItemList::Exchange(int32_t I, int32_t J) {
    CheckIndex(I);
    CheckIndex(J);
    // Only the owning pointers change places, so nothing is freed and pointers to both items stay
    // valid.
    std::swap(FItems[size_t(I)], FItems[size_t(J)]);
}

// Compares addresses, not contents; a null Item matches only a null entry.
int32_t TDVItemList::IndexOf(const vcl::TObject* Item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Item)
            return int32_t(i);
    return -1;
}

vcl::TObject* TDVItemList::Items(int32_t Index) const {
    CheckIndex(Index);
    return FItems[size_t(Index)].get();
}

void TDVItemList::AddOwned(vcl::TObject* Item) {
    FItems.emplace_back(Item);
}

TDVItemKeyList::TDVItemKeyList() {
    // A string list looks at its duplicates setting only while it is sorted, so both settings are
    // needed for a repeated key to be ignored.
    FKeys.SetDuplicates(vcl::dupIgnore);
    FKeys.SetSorted(true);
}

void TDVItemKeyList::Clear() {
    // The keys go first because they hold bare pointers to the objects that FItems frees.
    FKeys.Clear();
    FItems.clear();
}

// FItems takes ownership in order of insertion, and FKeys only refers to the item. With a repeated
// key the second item can be reached through GetItem but not through FindItem.
void TDVItemKeyList::AddItem(const std::string& Key, vcl::TObject* Item) {
    FItems.emplace_back(Item);
    FKeys.AddObject(Key, Item);
}

vcl::TObject* TDVItemKeyList::GetItem(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        throw vcl::EListError(vcl::SListIndexError, {Index});
    return FItems[size_t(Index)].get();
}

vcl::TObject* TDVItemKeyList::FindItem(const std::string& Name) const {
    int32_t index = -1;
    // The pointer handed out stays owned by the list and is valid until Clear or the list's end.
    return FKeys.Find(Name, index) ? FKeys.Objects(index) : nullptr;
}

// ---- Write-through file stream ---------------------------------------------------------

namespace {

// Returns an open descriptor, or -1 with the reason in errno. If another process creates the name
// between unlink and open, O_EXCL makes the open fail instead of sharing that file.
int createExclusive(const std::string& FileName) {
    const std::string native = win::AnsiToUtf8(win::NativePath(FileName));
    struct stat st {};
    // Only our own regular file is replaced; anything else stays and makes O_EXCL fail.
    if (::lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        ::unlink(native.c_str());
    return ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_DSYNC, 0600);
}

} // namespace

TThreadsafeFileStream::TThreadsafeFileStream(const std::string& FileName) : vcl::THandleStream(createExclusive(FileName)) {
    // The base class already holds the result of the open, so failure shows as a negative handle.
    // Throwing here means the destructor does not run, and there is no descriptor to close.
    if (FHandle < 0)
        vcl::RaiseLastOSError(win::ErrorFromErrno(errno));
}

TThreadsafeFileStream::~TThreadsafeFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

// ---- Routines -----------------------------------------------------------------------

const std::array<const char*, 2> BoolJN{"N", "J"};

std::string ToRight(std::string_view Text, int32_t Width) {
    // This test also catches a negative Width and keeps the unsigned subtraction below from
    // wrapping. For example \"42\" with Width 5 gets 5 - 2 = 3 leading spaces.
    if (Width <= int32_t(Text.size()))
        return std::string(Text);
    return std::string(size_t(Width) - Text.size(), ' ') + std::string(Text);
}

std::string NumRight(std::string_view Text, int32_t Width) {
    std::string trimmed = Trim(Text);
    // A sign or a decimal point counts as text: \"7\" with Width 3 gets two spaces in front, while
    // \"-7\" comes back only trimmed.
    if (trimmed.empty() || trimmed.find_first_not_of("0123456789") != std::string::npos)
        return trimmed;
    return ToRight(trimmed, Width);
}

std::string WithBackSlash(std::string_view Path) {
    if (Path.empty() || Path.back() == '\\' || Path.back() == '/')
        return std::string(Path);
    // The delimiter added is a forward slash even when the path itself uses backslashes.
    return std::string(Path) + "/";
}

void ParamStrToStrings(vcl::TStrings* List) {
    List->Clear();
    const int32_t count = vcl::ParamCount();
    // Starts at 1 because parameter 0 is the program itself.
    for (int32_t i = 1; i <= count; ++i)
        List->Add(vcl::ParamStr(i));
}

bool ExistsMaximizedMDIChild() {
    if (!vcl::Screen)
        return false;
    for (int32_t i = 0; i < vcl::Screen->FormCount(); ++i) {
        const vcl::TForm* form = vcl::Screen->Forms(i);
        if (form->FormStyle() == vcl::fsMDIChild && form->WindowState() == vcl::wsMaximized)
            return true;
    }
    return false;
}

void ShowApplication() {
    if (!vcl::Application)
        return;
    vcl::Application->Restore();
    vcl::Application->BringToFront();
}

bool AndMask(uint32_t Value, uint32_t Mask) {
    // One shared bit is enough: 6 and 3 share bit 2 and give true, 4 and 3 share none. A Mask of 0
    // gives false.
    return (Value & Mask) != 0;
}

void PopupUnderControl(vcl::TPopupMenu* Menu, vcl::TControl* Control, int32_t Corner) {
    if (!Menu || !Control || Corner < 0 || Corner > 3)
        return;
    const vcl::TPoint origin = Control->ClientToScreen(vcl::TPoint{0, 0});
    // Corner works as two bits: 2 and 3 add the width, 1 and 3 add the height, so 3 is the bottom
    // right.
    const int32_t x = origin.X + (Corner >= 2 ? Control->Width() : 0);
    const int32_t y = origin.Y + (Corner % 2 == 1 ? Control->Height() : 0);
    Menu->Popup(x, y);
}

bool DVForceDirectories(const std::string& Folder) {
    return DirExists(Folder) || DoForceDir(Folder) || DirExists(Folder);
}

std::string PackedGUID() {
    std::string text = vcl::GUIDToString(vcl::CreateGUID());
    std::string packed;
    // The registry form has 38 characters; without two braces and four hyphens 32 remain.
    for (char c : text)
        if (c != '{' && c != '}' && c != '-')
            packed += c;
    return packed;
}

std::string DoublePackedGUID() {
    return PackedGUID() + PackedGUID();
}

void ConCatSepStr(std::string& S, std::string_view Text, std::string_view Separator) {
    if (Text.empty())
        return;
    // The first text goes in without a separator, so none leads or trails. \"a\", then an empty
    // text, then \"b\" with separator \", \" gives \"a, b\".
    if (S.empty())
        S = Text;
    else
        S.append(Separator).append(Text);
}

std::string GetConCatSepStr(std::string S, std::string_view Text, std::string_view Separator) {
    ConCatSepStr(S, Text, Separator);
    return S;
}

void AdjCtrls(const std::vector<vcl::TControl*>& Controls, int32_t Gap) {
    if (Controls.size() < 2 || !Controls[0])
        return;
    // The first control stays where it is and fixes the start. With Left 10, Width 50 and Gap 4
    // the second lands at 68; if that is 20 wide, the next lands at 96, or at 112 after a null
    // entry.
    int32_t position = Controls[0]->Left() + Controls[0]->Width() + 2 * Gap;
    for (size_t i = 1; i < Controls.size(); ++i) {
        if (!Controls[i]) {
            position += 4 * Gap;
            continue;
        }
        Controls[i]->SetLeft(position);
        position += Controls[i]->Width() + 2 * Gap;
    }
}

TDVBytes StrToBin(std::string_view Text) {
    // Bytes are copied one to one without any character conversion, zero bytes included, so
    // BinToStr restores the same text.
    return TDVBytes(Text.begin(), Text.end());
}

std::string BinToStr(const TDVBytes& Bytes) {
    return std::string(Bytes.begin(), Bytes.end());
}

bool SameBin(const TDVBytes& A, const TDVBytes& B) {
    return A == B;
}
