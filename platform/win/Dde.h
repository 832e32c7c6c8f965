// What a DDE conversation inside one process needs: global atoms, movable global memory
// handles and the packed DDE message parameters. Everything lives in this process: atoms
// and handles are numbers looked up in tables, never addresses, so a value that comes in a
// message can only name an object this process made (or nothing).
#pragma once

#include "platform/win/Types.h"
#include "platform/win/Windows.h"

#include <cstddef>

namespace win {

using ATOM = WORD;
using HGLOBAL = UINT_PTR;

constexpr UINT WM_DDE_FIRST = 0x03E0;
constexpr UINT WM_DDE_INITIATE = WM_DDE_FIRST;
constexpr UINT WM_DDE_TERMINATE = WM_DDE_FIRST + 1;
constexpr UINT WM_DDE_ACK = WM_DDE_FIRST + 4;
constexpr UINT WM_DDE_EXECUTE = WM_DDE_FIRST + 8;

// Atoms of strings (case ignored), counted: each add counts up, each delete down; 0 when
// the name is empty or longer than 255 characters. Values from 0xC000 on.
ATOM GlobalAddAtomA(LPCSTR name);
ATOM GlobalFindAtomA(LPCSTR name);
// The name, cut to size - 1 characters and terminated; its length, 0 for an unknown atom.
UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size);
// 0 on success; the atom itself when it is unknown.
ATOM GlobalDeleteAtom(ATOM atom);

constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GMEM_DDESHARE = 0x2000;

// Memory blocks by handle; the memory is always zero-filled. Lock gives the block's
// address (null for an unknown handle), Free answers 0 on success and the handle when it
// is unknown.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);
size_t GlobalSize(HGLOBAL memory);

// WM_DDE_ACK's two values are packed into a table entry; WM_DDE_EXECUTE carries its
// command handle as the parameter itself (low value 0); the other messages the two words.
LPARAM PackDDElParam(UINT message, UINT_PTR low, UINT_PTR high);
BOOL UnpackDDElParam(UINT message, LPARAM lParam, UINT_PTR* low, UINT_PTR* high);
BOOL FreeDDElParam(UINT message, LPARAM lParam);
// Frees lParam as packed for messageIn and packs the values for messageOut.
LPARAM ReuseDDElParam(LPARAM lParam, UINT messageIn, UINT messageOut, UINT_PTR low, UINT_PTR high);

} // namespace win
