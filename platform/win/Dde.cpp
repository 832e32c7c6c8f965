/*
 * Keeps atoms, memory blocks and packed message parameters in three tables of this process, each
 * searched by a plain number. One mutex guards them all, and the functions that touch a table hold
 * it for their whole run. An atom lives until its count falls to zero, a block until GlobalFree, a
 * packed WM_DDE_ACK parameter until FreeDDElParam. Parameters of other messages carry their values
 * in the number itself and take no table entry.
 */
#include "platform/win/Dde.h"

#include "platform/win/CodePage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace win {

namespace {

// Not recursive, so code that holds it must not call an exported function here that locks it
// again.
std::mutex Lock;

struct AtomEntry {
    std::string Name;
    int Count = 0;
};
std::map<ATOM, AtomEntry> Atoms;

// Folds a to z alone: "Edit" and "EDIT" share a key, while accented letters keep their case.
std::string atomKey(const std::string& Name) {
    std::string Key = Name;
    for (char& C : Key)
        if (C >= 'a' && C <= 'z')
            C = char(C - 'a' + 'A');
    return Key;
}

// The caller holds Lock. The entry keeps the spelling of the first add, so both sides are folded
// for the comparison.
ATOM findAtom(const std::string& Name) {
    const std::string Key = atomKey(Name);
    for (const auto& [Atom, Entry] : Atoms)
        if (atomKey(Entry.Name) == Key)
            return Atom;
    return 0;
}

std::map<HGLOBAL, std::vector<BYTE>> Blocks;
// Counts up and is not wound back, so a freed handle does not come to name a newer block.
HGLOBAL NextBlock = 0x10000;

struct Packed {
    UINT_PTR Low;
    UINT_PTR High;
};
std::map<LPARAM, Packed> PackedParams;
LPARAM NextPacked = 0x20000;

} // namespace

ATOM GlobalAddAtomA(LPCSTR name) {
    if (name == nullptr || *name == '\0' || std::strlen(name) > 255)
        return 0;
    std::lock_guard<std::mutex> Guard(Lock);
    if (ATOM Atom = findAtom(name)) {
        ++Atoms[Atom].Count;
        return Atom;
    }
    // Takes the lowest free value, so the number of a deleted atom can be given out again.
    for (unsigned Candidate = 0xC000; Candidate <= 0xFFFF; ++Candidate)
        if (!Atoms.count(ATOM(Candidate))) {
            Atoms[ATOM(Candidate)] = AtomEntry{name, 1};
            return ATOM(Candidate);
        }
    return 0;
}

ATOM GlobalFindAtomA(LPCSTR name) {
    if (name == nullptr)
        return 0;
    std::lock_guard<std::mutex> Guard(Lock);
    return findAtom(name);
}

UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size) {
    std::lock_guard<std::mutex> Guard(Lock);
    const auto It = Atoms.find(atom);
    if (It == Atoms.end() || buffer == nullptr || size <= 0)
        return 0;
    const size_t Length = std::min(It->second.Name.size(), size_t(size - 1));
    std::memcpy(buffer, It->second.Name.data(), Length);
    buffer[Length] = '\0';
    return UINT(Length);
}

ATOM GlobalDeleteAtom(ATOM atom) {
    std::lock_guard<std::mutex> Guard(Lock);
    const auto It = Atoms.find(atom);
    if (It == Atoms.end())
        return atom;
    if (--It->second.Count == 0)
        Atoms.erase(It);
    return 0;
}

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
    std::lock_guard<std::mutex> Guard(Lock);
    const HGLOBAL Handle = NextBlock++;
    Blocks[Handle].assign(bytes, 0);
    return Handle;
}

LPVOID GlobalLock(HGLOBAL memory) {
    std::lock_guard<std::mutex> Guard(Lock);
    const auto It = Blocks.find(memory);
    if (It == Blocks.end())
        return nullptr;
    // A block of no bytes still has an address of its own.
    if (It->second.empty())
        It->second.reserve(1);
    // The vector is not resized after GlobalAlloc, so this address holds until GlobalFree.
    return It->second.data();
}

BOOL GlobalUnlock(HGLOBAL memory) {
    std::lock_guard<std::mutex> Guard(Lock);
    return Blocks.count(memory) ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    std::lock_guard<std::mutex> Guard(Lock);
    return Blocks.erase(memory) ? 0 : memory;
}

size_t GlobalSize(HGLOBAL memory) {
    std::lock_guard<std::mutex> Guard(Lock);
    const auto It = Blocks.find(memory);
    return It == Blocks.end() ? 0 : It->second.size();
}

LPARAM PackDDElParam(UINT message, UINT_PTR low, UINT_PTR high) {
    if (message == WM_DDE_EXECUTE)
        return LPARAM(high);
    // Two 16-bit words share one number: low 0xC001 and high 2 give 0x2C001.
    if (message != WM_DDE_ACK)
        return LPARAM((high << 16) | (low & 0xFFFF));
    std::lock_guard<std::mutex> Guard(Lock);
    const LPARAM Param = NextPacked++;
    PackedParams[Param] = Packed{low, high};
    return Param;
}

BOOL UnpackDDElParam(UINT message, LPARAM lParam, UINT_PTR* low, UINT_PTR* high) {
    UINT_PTR Low = 0, High = 0;
    if (message == WM_DDE_EXECUTE) {
        High = UINT_PTR(lParam);
    } else if (message == WM_DDE_ACK) {
        std::lock_guard<std::mutex> Guard(Lock);
        const auto It = PackedParams.find(lParam);
        // An unknown or already freed parameter leaves the caller's outputs untouched.
        if (It == PackedParams.end())
            return FALSE;
        Low = It->second.Low;
        High = It->second.High;
    } else {
        Low = UINT_PTR(lParam) & 0xFFFF;
        High = (UINT_PTR(lParam) >> 16) & 0xFFFF;
    }
    if (low)
        *low = Low;
    if (high)
        *high = High;
    return TRUE;
}

BOOL FreeDDElParam(UINT message, LPARAM lParam) {
    if (message != WM_DDE_ACK)
        return TRUE;
    std::lock_guard<std::mutex> Guard(Lock);
    return PackedParams.erase(lParam) ? TRUE : FALSE;
}

LPARAM ReuseDDElParam(LPARAM lParam, UINT messageIn, UINT messageOut, UINT_PTR low, UINT_PTR high) {
    // Lock is not taken here, because both calls lock for themselves where they need it.
    FreeDDElParam(messageIn, lParam);
    return PackDDElParam(messageOut, low, high);
}

} // namespace win
