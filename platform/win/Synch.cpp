/*
 * Keeps a process-wide set of open handles and builds named mutexes and file mappings on it, using
 * flock on files in the session folder to tell whether another process holds a name. A create or
 * open call looks in the name table of its kind, then at the session file, and finally registers a
 * new handle that shares the object. The tables hold weak references, so the last handle, or the
 * last view of a mapping, closes the file and drops its lock. A name table stays locked from the
 * search to the insertion, while the handle set and the views have their own locks.
 */
#include "platform/win/Synch.h"

#include "platform/win/Kernel.h"
#include "platform/win/Session.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

// --- Handles -----------------------------------------------------------------------------

std::mutex handlesMutex;
// A handle is the address of its object, and this set says which addresses are open. It is
// searched before a handle is dereferenced, so a closed or made-up one is refused.
std::set<KernelObject*> openHandles;

// --- Named objects in the session folder -------------------------------------------------

void lockFile(int fd, int operation) {
    // A signal can interrupt a waiting flock, which then has to be asked again.
    while (::flock(fd, operation) != 0 && errno == EINTR) {
    }
}

// Opens the file of a named object and takes its shared lock, which says "a process holds
// the object". A guard lock around the test keeps two processes from both taking the
// object for new. onCreate runs, still under the guard, for an object that no process held.
int openSessionObject(const std::string& kind, const std::string& name, bool mayCreate, bool& created,
                      const std::function<bool(int)>& onCreate) {
    const std::string& session = SessionDirectory();
    if (session.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return -1;
    }
    std::string base = session + "/" + kind + "." + EncodeObjectName(name);
    int guard = ::open((base + ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (guard < 0) {
        SetLastError(ErrorFromErrno(errno));
        return -1;
    }
    // flock may drop the exclusive lock for a moment while changing it to a shared one. Without
    // this guard a second process could take the exclusive lock in that gap and also believe the
    // object new.
    lockFile(guard, LOCK_EX);
    // Without mayCreate a missing file fails here with ENOENT. A file left by processes that have
    // ended still opens, and the lock test below tells it from a held one.
    int fd = ::open(base.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (mayCreate ? O_CREAT : 0), 0600);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
    } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // No process holds the object: it is new (or, for an open, not there).
        created = true;
        // An open that wins the exclusive lock has found just a leftover file, so it reports not
        // found. A failing onCreate must leave its reason in errno.
        if (!mayCreate || (onCreate && !onCreate(fd))) {
            SetLastError(mayCreate ? ErrorFromErrno(errno) : ERROR_FILE_NOT_FOUND);
            ::close(fd);
            fd = -1;
        } else {
            lockFile(fd, LOCK_SH); // safe to give up the exclusive lock: the guard is held
        }
    } else {
        created = false;
        lockFile(fd, LOCK_SH);
    }
    ::close(guard); // releases the guard
    return fd;
}

// One object per name in a process, shared by all its handles (as on Windows, a second
// CreateMutexA in the same process reaches the same mutex).
template <class Object> class NameTable {
public:
    // The caller must hold Mutex(). An entry whose object has died is erased and counts as not
    // found, which sends the caller on to the session file.
    std::shared_ptr<Object> Find(const std::string& name) {
        auto it = FObjects.find(name);
        if (it == FObjects.end())
            return nullptr;
        auto object = it->second.lock();
        if (!object)
            FObjects.erase(it);
        return object;
    }
    void Add(const std::string& name, const std::shared_ptr<Object>& object) { FObjects[name] = object; }
    // Held by callers from Find through openSessionObject to Add. Two opens of one file in the
    // same process have separate flock locks, so a thread let in between would see the name as
    // held and build a second object for it.
    std::mutex& Mutex() { return FMutex; }

private:
    std::mutex FMutex;
    std::map<std::string, std::weak_ptr<Object>> FObjects;
};

// Owns one descriptor, or none when it is -1, as for an unnamed mutex. Copying is barred because
// two owners would close the same descriptor twice.
class FileObject {
public:
    explicit FileObject(int fd) : FFd(fd) {}
    ~FileObject() {
        if (FFd >= 0)
            ::close(FFd); // drops the shared lock: this process no longer holds the object
    }
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};

// --- Mutexes -----------------------------------------------------------------------------

struct MutexObject : FileObject {
    using FileObject::FileObject;
    // Guards owner and count once the object is shared; the creating call sets them before that.
    // owner is 0 whenever count is 0.
    std::mutex mutex;
    DWORD owner = 0;
    DWORD count = 0;
};

struct MutexHandle : KernelObject {
    explicit MutexHandle(std::shared_ptr<MutexObject> o) : object(std::move(o)) {}
    std::shared_ptr<MutexObject> object;
};

NameTable<MutexObject>& mutexes() {
    static NameTable<MutexObject> table;
    return table;
}

HANDLE mutexHandle(std::shared_ptr<MutexObject> object, bool existed) {
    HANDLE handle = RegisterHandle(std::make_unique<MutexHandle>(std::move(object)));
    // Set after the registration, and on success too, because this value alone tells the caller
    // whether the mutex was there before.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// --- File mappings -----------------------------------------------------------------------

struct MappingObject : FileObject {
    MappingObject(int fd, uint64_t s, bool w) : FileObject(fd), size(s), writable(w) {}
    uint64_t size;
    bool writable;
};

// Access is a matter of the handle: one process may hold a mapping for reading only.
struct MappingHandle : KernelObject {
    MappingHandle(std::shared_ptr<MappingObject> o, bool w) : object(std::move(o)), write(w) {}
    std::shared_ptr<MappingObject> object;
    bool write;
};

NameTable<MappingObject>& mappings() {
    static NameTable<MappingObject> table;
    return table;
}

// The shared pointer keeps the mapping, and with it the session lock, alive while the view exists.
// The length is kept because munmap needs it and UnmapViewOfFile gets just an address.
struct View {
    std::shared_ptr<MappingObject> object;
    size_t length;
};

std::mutex viewsMutex;
std::map<const void*, View> views;

HANDLE mappingHandle(std::shared_ptr<MappingObject> object, bool write, bool existed) {
    // Read before object is moved away. Asking for PAGE_READWRITE on a mapping this process
    // created as PAGE_READONLY thus gives a handle that can only read.
    write = write && object->writable;
    HANDLE handle = RegisterHandle(std::make_unique<MappingHandle>(std::move(object), write));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// A failed fstat gives 0, and MapViewOfFile then refuses every offset, since none lies below the
// size.
uint64_t fileSize(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

// Gives null both for a handle that is not open and for one of another kind, such as a mapping
// handle passed to ReleaseMutex.
template <class Handle> Handle* handleOf(HANDLE handle) {
    std::lock_guard<std::mutex> lock(handlesMutex);
    auto* object = static_cast<KernelObject*>(handle);
    if (!openHandles.count(object))
        return nullptr;
    return dynamic_cast<Handle*>(object);
}

} // namespace

HANDLE RegisterHandle(std::unique_ptr<KernelObject> object) {
    std::lock_guard<std::mutex> lock(handlesMutex);
    KernelObject* raw = object.release();
    openHandles.insert(raw);
    return raw;
}

// The pointer stays owned by the handle set and is good only until CloseHandle is called for it.
KernelObject* ObjectOfHandle(HANDLE handle) {
    std::lock_guard<std::mutex> lock(handlesMutex);
    auto* object = static_cast<KernelObject*>(handle);
    return openHandles.count(object) ? object : nullptr;
}

BOOL CloseHandle(HANDLE handle) {
    KernelObject* object = static_cast<KernelObject*>(handle);
    {
        std::lock_guard<std::mutex> lock(handlesMutex);
        if (!openHandles.erase(object)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // Deleted after the lock is released, so that a destructor that uses handles itself cannot
    // block on handlesMutex. Erasing first means that of two closing threads just one gets here.
    delete object;
    return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    if (!name) {
        auto object = std::make_shared<MutexObject>(-1);
        if (initialOwner) {
            object->owner = GetCurrentThreadId();
            object->count = 1;
        }
        return mutexHandle(std::move(object), false);
    }
    auto& table = mutexes();
    std::lock_guard<std::mutex> lock(table.Mutex());
    if (auto object = table.Find(name))
        return mutexHandle(std::move(object), true);
    bool created = false;
    int fd = openSessionObject("mutex", name, true, created, nullptr);
    if (fd < 0)
        return nullptr;
    auto object = std::make_shared<MutexObject>(fd);
    // The ownership is granted only to the call that made the object, so a mutex another process
    // holds starts here with no owner.
    if (created && initialOwner) {
        object->owner = GetCurrentThreadId();
        object->count = 1;
    }
    table.Add(name, object);
    return mutexHandle(std::move(object), !created);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& table = mutexes();
    std::lock_guard<std::mutex> lock(table.Mutex());
    auto object = table.Find(name);
    if (!object) {
        bool created = false;
        int fd = openSessionObject("mutex", name, false, created, nullptr);
        if (fd < 0)
            return nullptr;
        object = std::make_shared<MutexObject>(fd);
        table.Add(name, object);
    }
    HANDLE handle = RegisterHandle(std::make_unique<MutexHandle>(std::move(object)));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto* handle = handleOf<MutexHandle>(mutex);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    MutexObject& object = *handle->object;
    std::lock_guard<std::mutex> lock(object.mutex);
    // A mutex with count 0 has no owner to release it. After an initially owned creation count is
    // 1, so the first release brings it to 0 and a second one fails here.
    if (object.count == 0 || object.owner != GetCurrentThreadId()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--object.count == 0)
        object.owner = 0;
    return TRUE;
}

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name) {
    if (file != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE); // mappings of files are not offered
        return nullptr;
    }
    // Only the low byte is looked at, so flags in the higher bits are ignored.
    DWORD page = protect & 0xFF;
    // A high part of 1 and a low part of 0 make 4 GiB; both parts 0 are refused below.
    uint64_t size = (uint64_t(maximumSizeHigh) << 32) | maximumSizeLow;
    if ((page != PAGE_READWRITE && page != PAGE_READONLY) || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool writable = page == PAGE_READWRITE;
    auto zeroFilled = [size](int fd) {
        // Whatever a process before us left in the file is not part of a new mapping.
        return ::ftruncate(fd, 0) == 0 && ::ftruncate(fd, off_t(size)) == 0;
    };
    if (!name) {
        int fd = ::memfd_create("mapping", MFD_CLOEXEC);
        if (fd < 0 || !zeroFilled(fd)) {
            SetLastError(ErrorFromErrno(errno));
            if (fd >= 0)
                ::close(fd);
            return nullptr;
        }
        return mappingHandle(std::make_shared<MappingObject>(fd, size, writable), writable, false);
    }
    auto& table = mappings();
    std::lock_guard<std::mutex> lock(table.Mutex());
    // The size asked for is not used here: the existing object keeps its own.
    if (auto object = table.Find(name))
        return mappingHandle(std::move(object), writable, true);
    bool created = false;
    // zeroFilled runs under the guard, so another process cannot open the file before it has its
    // full size.
    int fd = openSessionObject("mapping", name, true, created, zeroFilled);
    if (fd < 0)
        return nullptr;
    // A mapping that another process made is as writable as the handle asks.
    auto object = std::make_shared<MappingObject>(fd, created ? size : fileSize(fd), created ? writable : true);
    table.Add(name, object);
    return mappingHandle(std::move(object), writable, !created);
}

HANDLE OpenFileMappingA(DWORD desiredAccess, BOOL, LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& table = mappings();
    std::lock_guard<std::mutex> lock(table.Mutex());
    auto object = table.Find(name);
    if (!object) {
        bool created = false;
        int fd = openSessionObject("mapping", name, false, created, nullptr);
        if (fd < 0)
            return nullptr;
        // The creator's size is not passed on directly, so it is read back as the length of the
        // file.
        object = std::make_shared<MappingObject>(fd, fileSize(fd), true);
        table.Add(name, object);
    }
    return mappingHandle(std::move(object), (desiredAccess & FILE_MAP_WRITE) != 0, false);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T numberOfBytesToMap) {
    auto* handle = handleOf<MappingHandle>(mapping);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto& object = handle->object;
    uint64_t offset = (uint64_t(fileOffsetHigh) << 32) | fileOffsetLow;
    if (offset % 65536 != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    bool write = (desiredAccess & FILE_MAP_WRITE) != 0;
    // FILE_MAP_ALL_ACCESS contains the copy bit as well, so that bit is refused only when the
    // write bit is missing.
    if ((desiredAccess & FILE_MAP_COPY) && !write) {
        SetLastError(ERROR_INVALID_PARAMETER); // copy-on-write views are not offered
        return nullptr;
    }
    // The offset is tested first so that the subtraction cannot wrap below zero. With a size of
    // 100000 and an offset of 65536, up to 34464 bytes may be mapped, and a request for 0 bytes
    // gets just that many.
    if (offset >= object->size || (write && !handle->write) || numberOfBytesToMap > object->size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    size_t length = numberOfBytesToMap ? numberOfBytesToMap : size_t(object->size - offset);
    // MAP_SHARED makes writes reach the other views and processes; a private mapping would keep
    // them to itself.
    void* base = ::mmap(nullptr, length, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, object->Fd(), off_t(offset));
    if (base == MAP_FAILED) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(viewsMutex);
    views[base] = {object, length};
    return base;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
    View view;
    {
        std::lock_guard<std::mutex> lock(viewsMutex);
        auto it = views.find(baseAddress);
        if (it == views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        view = std::move(it->second);
        // Erased before the memory is unmapped. Once it is unmapped, another thread's mmap may
        // return the same address, and a later erase would remove that thread's entry.
        views.erase(it);
    }
    ::munmap(const_cast<void*>(baseAddress), view.length);
    return TRUE;
}

} // namespace win
