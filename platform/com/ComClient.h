// The client side of a local server: an object is created by class id, or by the
// elevation moniker "Elevation:Administrator!new:{class id}", by starting the program that
// HKEY_CLASSES_ROOT\CLSID\{id}\LocalServer32 names with -Embedding and speaking framed
// calls (ComChannel) over its stdin and stdout. The server process ends when the object
// is released (the channel closes).
//
// The elevation moniker starts the server through the launcher KX_ELEVATION_LAUNCHER
// (default "pkexec") only when this user cannot write the machine hive; a launcher exit
// of 126 (the user refused) gives 0x800704C7, 127 or a server that never answers
// CO_E_SERVER_EXEC_FAILURE.
#pragma once

#include "platform/com/ComChannel.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace com {

class TComClientObject {
public:
    ~TComClientObject();
    TComClientObject(const TComClientObject&) = delete;
    TComClientObject& operator=(const TComClientObject&) = delete;

    // One call; a channel that broke gives RPC_E_DISCONNECTED.
    Reply Invoke(int32_t dispId, const std::vector<Variant>& args);
    pid_t ServerProcess() const { return FPid; }

private:
    friend win::HRESULT CoCreateLocalObject(const std::string&, std::unique_ptr<TComClientObject>&);
    TComClientObject(int fd, pid_t pid) : FFd(fd), FPid(pid) {}
    int FFd;
    pid_t FPid;
};

constexpr win::HRESULT RPC_E_DISCONNECTED = win::HRESULT(0x80010108);
constexpr const char* kElevationMoniker = "Elevation:Administrator!new:";

// Creates an object of the class (class id in braces, or the elevation moniker with it).
win::HRESULT CoCreateLocalObject(const std::string& classIdOrMoniker, std::unique_ptr<TComClientObject>& object);

// True when this process may write the machine hive (then no elevation is needed).
bool CanWriteMachineHive();

} // namespace com
