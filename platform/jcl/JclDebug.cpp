/*
 * Records the call stack when an exception is thrown and later finds it again through the
 * exception object. While tracking is on, the replaced __cxa_throw stores the stack and the
 * object's real destructor in a mutex-guarded map, keyed by the object's address, and passes
 * destroyThrown to the run-time instead. Lookups take an exception_ptr or the thread's last throw;
 * symbols are resolved only when a stack is written out as text. The thread notifications set at
 * the start of tracking feed the thread list, which passes a worker's exception and stack to the
 * handler through Synchronize.
 */
#include "platform/jcl/JclDebug.h"

#include "platform/win/Kernel.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>
#include <unordered_map>

namespace jcl {

namespace {

constexpr int kMaxFrames = 64;

std::atomic<bool> tracking{false};
std::atomic<uint32_t> trackingOptions{0};

using TDestructor = void (*)(void*);

// The stacks of thrown objects that still exist, with each object's own destructor.
struct TKept {
    TJclStackInfoListPtr Stack;
    // Null for a type that needs no destruction, so destroyThrown tests it before the call.
    TDestructor Destructor;
};

// Objects maps the address of a thrown object to its entry; Mutex must be held for every access to
// it.
struct TKeptStacks {
    std::mutex Mutex;
    std::unordered_map<void*, TKept> Objects;
};

TKeptStacks& keptStacks() {
    static TKeptStacks* kept = new TKeptStacks; // thrown objects may outlive static destruction
    return *kept;
}

// Shares ownership of the stack, so the stack can still be read on this thread after the catch has
// ended and the thrown object is gone.
thread_local TJclStackInfoListPtr lastThrown;

// The thrown object an exception_ptr holds (the C++ run-time's exception_ptr is exactly
// that pointer).
void* thrownObject(const std::exception_ptr& e) {
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    void* object = nullptr;
    // Copies the bare pointer without taking a reference; here it serves only as a key into the
    // map.
    std::memcpy(&object, &e, sizeof object);
    return object;
}

// Skips its own frame and `skip` more. The caller's frame is found by its return address:
// a sanitizer's interceptor of backtrace puts frames of its own in front.
__attribute__((noinline)) TJclStackInfoListPtr captureStack(int skip) {
    // Room for the frames that are dropped at the front: 72 addresses are requested so that up to
    // 64 can remain after skipping.
    constexpr int kExtra = 8;
    void* frames[kMaxFrames + kExtra];
    const int count = ::backtrace(frames, kMaxFrames + kExtra);
    void* const caller = __builtin_return_address(0);
    // Used when the return address is not among the first kExtra frames: frame 0 is then taken as
    // this function and frame 1 as its caller.
    int first = 1;
    for (int i = 0; i < count && i < kExtra; ++i)
        if (frames[i] == caller) {
            first = i;
            break;
        }
    std::vector<void*> kept;
    // Called from __cxa_throw with skip 1, the list is normally this function, __cxa_throw,
    // thrower; first is 1, so copying starts at index 2, the thrower.
    for (int i = first + skip; i < count && kept.size() < size_t(kMaxFrames); ++i)
        kept.push_back(frames[i]);
    return std::make_shared<TJclStackInfoList>(std::move(kept), vcl::Now(), win::GetCurrentThreadId());
}

// Frees a thrown object: the kept stack goes with it.
void destroyThrown(void* object) {
    // The run-time calls this in place of the object's own destructor. The entry is removed before
    // the object is destroyed, so its address is free for a later throw to register.
    TDestructor destructor = nullptr;
    {
        TKeptStacks& kept = keptStacks();
        std::lock_guard lock(kept.Mutex);
        auto found = kept.Objects.find(object);
        if (found != kept.Objects.end()) {
            destructor = found->second.Destructor;
            kept.Objects.erase(found);
        }
    }
    // Runs after the lock is released: the destructor may drop another tracked exception, which
    // comes back into this function and would lock the same non-recursive mutex again.
    if (destructor)
        destructor(object);
}

// A name that cannot be demangled, such as main, comes back unchanged. The demangler allocates its
// result with malloc, hence std::free as the deleter.
std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// The debugging information of the own process, read for one call.
class TSymbolizer {
public:
    TSymbolizer() {
        // Static because the callbacks keep the address of this variable, not its value.
        static char* debugInfoPath = nullptr;
        FCallbacks.find_elf = dwfl_linux_proc_find_elf;
        FCallbacks.find_debuginfo = dwfl_standard_find_debuginfo;
        FCallbacks.debuginfo_path = &debugInfoPath;
        FDwfl = dwfl_begin(&FCallbacks);
        // The modules are reported from the process's current mappings, and the report must be
        // ended before addresses can be looked up. On failure FDwfl stays null, and Line then
        // prints the address followed by "?".
        if (FDwfl && (dwfl_linux_proc_report(FDwfl, ::getpid()) != 0 || dwfl_report_end(FDwfl, nullptr, nullptr) != 0)) {
            dwfl_end(FDwfl);
            FDwfl = nullptr;
        }
    }
    ~TSymbolizer() {
        if (FDwfl)
            dwfl_end(FDwfl);
    }
    // The object owns the session; a copy would end it a second time.
    TSymbolizer(const TSymbolizer&) = delete;
    TSymbolizer& operator=(const TSymbolizer&) = delete;

    // Lookups use the address less one, while the printed numbers refer to the return address
    // itself. Each part that cannot be resolved is left out or shown as "?", so a frame gives a
    // line in every case.
    std::string Line(void* address, bool moduleName, bool addressOffset, bool vaddress) const {
        // A return address points behind its call: the call itself is one byte earlier.
        const Dwarf_Addr pc = Dwarf_Addr(reinterpret_cast<uintptr_t>(address)) - 1;
        char head[32];
        std::snprintf(head, sizeof head, "[%016" PRIxPTR "]", reinterpret_cast<uintptr_t>(address));
        std::string line = head;
        Dwfl_Module* module = FDwfl ? dwfl_addrmodule(FDwfl, pc) : nullptr;
        if (!module)
            return line + " ?";
        Dwarf_Addr moduleStart = 0;
        const char* file = dwfl_module_info(module, nullptr, &moduleStart, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (moduleName && file)
            line += std::string(" {") + file + "}";
        if (vaddress) {
            char rel[32];
            // Adding the one back gives the return address relative to the module: address 0x5235
            // in a module starting at 0x5000 prints <235>.
            std::snprintf(rel, sizeof rel, " <%" PRIx64 ">", uint64_t(pc + 1 - moduleStart));
            line += rel;
        }
        GElf_Sym symbol{};
        GElf_Off offset = 0;
        const char* name = dwfl_module_addrinfo(module, pc, &offset, &symbol, nullptr, nullptr, nullptr);
        line += " " + (name ? demangled(name) : std::string("?"));
        if (addressOffset && name) {
            char off[32];
            // The offset belongs to pc, one byte before the return address: 0x1f from the lookup
            // is printed as 0x20.
            std::snprintf(off, sizeof off, " + 0x%" PRIx64, uint64_t(offset + 1));
            line += off;
        }
        if (Dwfl_Line* source = dwfl_module_getsrc(module, pc)) {
            int lineNo = 0;
            if (const char* sourceFile = dwfl_lineinfo(source, nullptr, &lineNo, nullptr, nullptr, nullptr)) {
                // Keeps only what follows the last slash, so /src/app/Main.cpp is shown as
                // Main.cpp.
                const char* base = std::strrchr(sourceFile, '/');
                line += " (Line " + std::to_string(lineNo) + ", \"" + (base ? base + 1 : sourceFile) + "\")";
            }
        }
        return line;
    }

private:
    Dwfl_Callbacks FCallbacks{};
    Dwfl* FDwfl = nullptr;
};

std::mutex ignoredMutex;
// Callers hold ignoredMutex for as long as they use the returned reference. The vector is never
// freed, so it can still be used during program exit.
std::vector<std::string>& ignoredClasses() {
    static std::vector<std::string>* names = new std::vector<std::string>;
    return *names;
}

} // namespace

} // namespace jcl

// The C++ run-time's throw, seen before it: the stack is taken here, while the thrower's
// frames still exist, and the object's destructor is wrapped so that the stack goes with
// the object. A rethrow does not pass here, so it keeps the first stack.
// The type is declared as the compiler itself declares the function.
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destructor)(void*)) {
    using TThrow = void (*)(void*, void*, void (*)(void*));
    // RTLD_NEXT finds the next definition after this one in the search order, which is the
    // run-time's own. The static resolves it once, at the first throw.
    static const TThrow realThrow = reinterpret_cast<TThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    if (jcl::tracking.load(std::memory_order_relaxed)) {
        try {
            jcl::TJclStackInfoListPtr stack = jcl::captureStack(1);
            {
                jcl::TKeptStacks& kept = jcl::keptStacks();
                std::lock_guard lock(kept.Mutex);
                kept.Objects[object] = jcl::TKept{stack, destructor};
            }
            jcl::lastThrown = std::move(stack);
            // Replaced last, once the entry exists. If a step above fails, the object keeps its
            // own destructor; destroyThrown without an entry would destroy nothing.
            destructor = jcl::destroyThrown;
        } catch (...) {
            // Without memory for the stack the object is thrown without one.
        }
    }
    realThrow(object, type, destructor);
    std::abort(); // the real throw never returns
}

namespace jcl {

uint32_t JclStackTrackingOptions() {
    return trackingOptions.load();
}

void SetJclStackTrackingOptions(uint32_t Options) {
    trackingOptions.store(Options);
}

TJclStackInfoList::TJclStackInfoList(std::vector<void*> Frames, vcl::TDateTime TimeStamp, uint32_t ThreadID)
    : FFrames(std::move(Frames)), FTimeStamp(TimeStamp), FThreadID(ThreadID) {}

void TJclStackInfoList::AddToStrings(vcl::TStrings* Strings, bool IncludeModuleName, bool IncludeAddressOffset,
                                     bool, bool IncludeVAddress) const {
    // One symbolizer serves the whole list, so the modules are read once per call. They are those
    // loaded now, not at the time of the throw; a library unloaded since then can no longer be
    // resolved.
    const TSymbolizer symbolizer;
    for (void* frame : FFrames)
        Strings->Add(symbolizer.Line(frame, IncludeModuleName, IncludeAddressOffset, IncludeVAddress));
}

TJclStackInfoListPtr JclCreateStackList() {
    // Skips this function's own frame, so that the list begins with its caller.
    return captureStack(1);
}

bool JclStartExceptionTracking() {
    vcl::TThreadNotifications notify;
    notify.Started = [](vcl::TThread* thread) { JclDebugThreadList()->RegisterThread(thread); };
    notify.Raised = [](vcl::TThread* thread, std::exception_ptr e) { JclDebugThreadList()->ThreadRaised(thread, e); };
    notify.Finished = [](vcl::TThread* thread) { JclDebugThreadList()->UnregisterThread(thread); };
    vcl::SetThreadNotifications(std::move(notify));
    // The exchange returns the former state: true means this call switched tracking on, false that
    // it was already on.
    return !tracking.exchange(true);
}

// Stacks already taken stay available. The result is true only if tracking was on.
bool JclStopExceptionTracking() {
    vcl::SetThreadNotifications({});
    return tracking.exchange(false);
}

bool JclExceptionTrackingActive() {
    return tracking.load();
}

void JclUnhookExceptions() {
    JclStopExceptionTracking();
    lastThrown.reset();
    // The objects still alive keep their wrapped destructors; only the stacks go.
    TKeptStacks& kept = keptStacks();
    std::lock_guard lock(kept.Mutex);
    // The entries themselves must stay: each holds the real destructor that destroyThrown looks
    // up, and without it the object would be freed undestroyed.
    for (auto& entry : kept.Objects)
        entry.second.Stack.reset();
}

// Gives null for an empty pointer, for an object thrown while tracking was off and for one whose
// stack was dropped by JclUnhookExceptions. The caller shares the stack, so it outlives the
// object.
TJclStackInfoListPtr JclExceptStackList(const std::exception_ptr& Exception) {
    if (!Exception)
        return nullptr;
    TKeptStacks& kept = keptStacks();
    std::lock_guard lock(kept.Mutex);
    auto found = kept.Objects.find(thrownObject(Exception));
    return found == kept.Objects.end() ? nullptr : found->second.Stack;
}

TJclStackInfoListPtr JclLastExceptStackList() {
    // Inside a catch the handled object decides, even if another exception was thrown and caught
    // in between. If it has no stack the result is null, with no fallback to lastThrown.
    if (std::exception_ptr current = std::current_exception())
        return JclExceptStackList(current);
    return lastThrown;
}

std::string ExceptionClassName(const std::exception_ptr& Exception) {
    if (!Exception)
        return {};
    try {
        // Rethrowing is the way to reach the object's type. It bypasses __cxa_throw, so the kept
        // stack is not replaced.
        std::rethrow_exception(Exception);
    } catch (const vcl::Exception& e) {
        return e.ClassName();
    } catch (const std::exception& e) {
        // typeid on the reference gives the dynamic type, so a std::runtime_error is named as such
        // and not as std::exception.
        return vcl::ClassNameOf(typeid(e));
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? vcl::ClassNameOf(*type) : std::string();
    }
}

bool IsIgnoredException(const std::exception_ptr& Exception) {
    if (!Exception)
        return false;
    try {
        std::rethrow_exception(Exception);
    } catch (const vcl::EAbort&) {
        return true;
    } catch (...) {
    }
    // Determined before locking, so that no exception is rethrown while ignoredMutex is held.
    const std::string name = ExceptionClassName(Exception);
    std::lock_guard lock(ignoredMutex);
    const auto& names = ignoredClasses();
    return std::find(names.begin(), names.end(), name) != names.end();
}

void AddIgnoredException(const std::string& ClassName) {
    std::lock_guard lock(ignoredMutex);
    auto& names = ignoredClasses();
    if (std::find(names.begin(), names.end(), ClassName) == names.end())
        names.push_back(ClassName);
}

void RemoveIgnoredException(const std::string& ClassName) {
    std::lock_guard lock(ignoredMutex);
    auto& names = ignoredClasses();
    names.erase(std::remove(names.begin(), names.end(), ClassName), names.end());
}

// ---- Threads ----

void TJclDebugThreadList::SetOnSyncException(TJclSyncThreadExceptionEvent Event) {
    std::lock_guard lock(FMutex);
    FOnSyncException = std::move(Event);
}

// Returns a copy, so the handler can be called without holding FMutex.
TJclSyncThreadExceptionEvent TJclDebugThreadList::OnSyncException() const {
    std::lock_guard lock(FMutex);
    return FOnSyncException;
}

int32_t TJclDebugThreadList::Count() const {
    std::lock_guard lock(FMutex);
    return int32_t(FThreads.size());
}

bool TJclDebugThreadList::IsRegistered(uint32_t ThreadID) const {
    std::lock_guard lock(FMutex);
    return std::any_of(FThreads.begin(), FThreads.end(), [&](const TEntry& e) { return e.ThreadID == ThreadID; });
}

std::string TJclDebugThreadList::ThreadName(uint32_t ThreadID) const {
    std::lock_guard lock(FMutex);
    for (const TEntry& e : FThreads)
        if (e.ThreadID == ThreadID)
            return e.Name;
    return {};
}

void TJclDebugThreadList::RegisterThread(vcl::TThread* Thread) {
    // The thread is queried before the lock is taken. Its name is copied, and the pointer serves
    // only to find the entry again in UnregisterThread.
    TEntry entry{Thread->ThreadID(), Thread->ClassName(), Thread};
    std::lock_guard lock(FMutex);
    FThreads.push_back(std::move(entry));
}

void TJclDebugThreadList::UnregisterThread(vcl::TThread* Thread) {
    std::lock_guard lock(FMutex);
    FThreads.erase(std::remove_if(FThreads.begin(), FThreads.end(), [&](const TEntry& e) { return e.Thread == Thread; }),
                   FThreads.end());
}

void TJclDebugThreadList::ThreadRaised(vcl::TThread* Thread, const std::exception_ptr& Exception) {
    // FMutex is not held in this function itself: OnSyncException and ThreadName each lock it
    // briefly, and the handler may call the list from the other thread.
    TJclSyncThreadExceptionEvent event = OnSyncException();
    if (!event)
        return;
    TJclThreadExceptionInfo info;
    info.ThreadID = Thread->ThreadID();
    info.ThreadName = ThreadName(info.ThreadID);
    info.Exception = Exception;
    info.StackList = JclExceptStackList(Exception);
    try {
        // Capturing by reference relies on Synchronize waiting until the handler is done, since
        // info and event live on this stack.
        vcl::TThread::Synchronize(Thread, [&] { event(info); });
    } catch (...) {
        // The handler's own failure does not return to the worker.
    }
}

TJclDebugThreadList* JclDebugThreadList() {
    static TJclDebugThreadList* list = new TJclDebugThreadList; // threads may end after static destruction
    return list;
}

} // namespace jcl
