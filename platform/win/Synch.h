// Kernel object handles, named mutexes and named file mappings. A named object is known
// to every process of the user's session: it exists while some process holds a handle to
// it (a shared flock on its file in the session folder, which the system drops when the
// process dies), and a mapping's memory is that file, mapped shared.
#pragma once

#include "platform/win/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace win {

using SIZE_T = size_t;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;

// What a HANDLE stands for. Every kind of kernel object derives from it, so that the one
// CloseHandle ends them all.
class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// Takes ownership of the object and gives out its handle.
HANDLE RegisterHandle(std::unique_ptr<KernelObject> object);
// The object behind a handle that is open, or null.
KernelObject* ObjectOfHandle(HANDLE handle);
BOOL CloseHandle(HANDLE handle);

// GetLastError() is ERROR_ALREADY_EXISTS when the named mutex existed (in this or another
// process; the initial ownership is then not granted), ERROR_SUCCESS when it was created.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
// Null with ERROR_FILE_NOT_FOUND when no process holds the mutex.
HANDLE OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
// FALSE with ERROR_NOT_OWNER unless the calling thread owns the mutex.
BOOL ReleaseMutex(HANDLE mutex);

// Memory mappings backed by the paging file only (file INVALID_HANDLE_VALUE). A new
// mapping is zero-filled; an existing one keeps its size and contents.
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name);
HANDLE OpenFileMappingA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
// The offset must be a multiple of 64 KiB; 0 bytes maps the rest of the mapping. A view
// keeps its mapping alive after the mapping's handle is closed.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T numberOfBytesToMap);
BOOL UnmapViewOfFile(LPCVOID baseAddress);

} // namespace win
