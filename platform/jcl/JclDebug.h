// Exception tracking: the stack of every thrown object, taken when it is thrown (a hook
// on the C++ run-time's throw), kept with the object until it is freed and turned into
// text (function, file and line from the debugging information) only when asked for; and
// the list of worker threads, whose exceptions are handed to the user-interface thread.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace jcl {

// The options of the stack tracking. Stacks are always taken raw (by the unwinder) from
// a module list read when they are turned into text; the bits are kept for callers.
constexpr uint32_t stStack = 0x0001;
constexpr uint32_t stExceptFrame = 0x0002;
constexpr uint32_t stRawMode = 0x0004;
constexpr uint32_t stAllModules = 0x0008;
constexpr uint32_t stStaticModuleList = 0x0010;
uint32_t JclStackTrackingOptions();
void SetJclStackTrackingOptions(uint32_t Options);

// The return addresses of one stack, innermost first, with the time and thread it was
// taken in.
class TJclStackInfoList : public vcl::TObject {
public:
    TJclStackInfoList(std::vector<void*> Frames, vcl::TDateTime TimeStamp, uint32_t ThreadID);

    int32_t Count() const { return int32_t(FFrames.size()); }
    void* Items(int32_t Index) const { return FFrames.at(size_t(Index)); }
    vcl::TDateTime TimeStamp() const { return FTimeStamp; }
    uint32_t ThreadID() const { return FThreadID; }

    // One line per frame: "[address] function + offset (Line n, "file")". The module's
    // file name comes first with IncludeModuleName; the offset from the function's start
    // with IncludeAddressOffset; IncludeVAddress adds the address within the module.
    // IncludeStartProcLineOffset has no effect (the line is always the frame's own).
    void AddToStrings(vcl::TStrings* Strings, bool IncludeModuleName = false, bool IncludeAddressOffset = false,
                      bool IncludeStartProcLineOffset = false, bool IncludeVAddress = false) const;

private:
    std::vector<void*> FFrames;
    vcl::TDateTime FTimeStamp;
    uint32_t FThreadID;
};

using TJclStackInfoListPtr = std::shared_ptr<const TJclStackInfoList>;

// Takes the stack of the calling thread now (the caller's frame first).
TJclStackInfoListPtr JclCreateStackList();

// Tracking: stacks are taken at throw time only while it is on.
bool JclStartExceptionTracking();
bool JclStopExceptionTracking();
bool JclExceptionTrackingActive();
// Stops the tracking and forgets every kept stack.
void JclUnhookExceptions();

// The stack of the exception being handled (inside a catch), or, outside of one, of the
// last object the calling thread threw; none when that object was never thrown while the
// tracking was on.
TJclStackInfoListPtr JclLastExceptStackList();
// The stack kept with a thrown object.
TJclStackInfoListPtr JclExceptStackList(const std::exception_ptr& Exception);

// The class name of an exception object: the class library's name for its exceptions,
// the C++ type's name without namespaces otherwise.
std::string ExceptionClassName(const std::exception_ptr& Exception);
// True for the silent abort and for classes added to the ignore list (by class name).
bool IsIgnoredException(const std::exception_ptr& Exception);
void AddIgnoredException(const std::string& ClassName);
void RemoveIgnoredException(const std::string& ClassName);

// A worker thread's exception as the user-interface thread gets it.
struct TJclThreadExceptionInfo {
    uint32_t ThreadID = 0;
    std::string ThreadName;
    std::exception_ptr Exception;
    TJclStackInfoListPtr StackList;
};

using TJclSyncThreadExceptionEvent = std::function<void(const TJclThreadExceptionInfo& Info)>;

// The worker threads (vcl::TThread) running while the tracking is on. An exception that
// leaves a thread's Execute goes to OnSyncException on the user-interface thread; the
// worker waits until it has been handled there.
class TJclDebugThreadList {
public:
    void SetOnSyncException(TJclSyncThreadExceptionEvent Event);
    TJclSyncThreadExceptionEvent OnSyncException() const;

    int32_t Count() const;
    bool IsRegistered(uint32_t ThreadID) const;
    // The thread's name (its class name), empty for a thread not in the list.
    std::string ThreadName(uint32_t ThreadID) const;

    void RegisterThread(vcl::TThread* Thread);
    void UnregisterThread(vcl::TThread* Thread);
    // Hands a thread's exception to the user-interface thread.
    void ThreadRaised(vcl::TThread* Thread, const std::exception_ptr& Exception);

private:
    struct TEntry {
        uint32_t ThreadID;
        std::string Name;
        const vcl::TThread* Thread;
    };
    mutable std::mutex FMutex;
    std::vector<TEntry> FThreads;
    TJclSyncThreadExceptionEvent FOnSyncException;
};

TJclDebugThreadList* JclDebugThreadList();

} // namespace jcl
