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

// Whom a server started by root runs as: supplementary groups, group and user; HOME, USER
// and LOGNAME of its environment name the user and their home folder.
struct TServerIdentity {
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::vector<gid_t> Groups;
    std::string UserName;
    std::string Home;
};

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
    friend win::HRESULT CoCreateLocalObjectAs(const std::string&, const std::string&, const TServerIdentity&,
                                              std::unique_ptr<TComClientObject>&);
    // Asks a started server for an object of the class; answers the launcher's verdict
    // when the server never answers.
    static win::HRESULT Create(int fd, pid_t pid, const std::string& classId, bool launched,
                               std::unique_ptr<TComClientObject>& object);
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

// Starts the server program (no registry look-up, no launcher) with -Embedding as that
// identity and creates an object of the class in it. Only root can take on another
// identity; a server that cannot be started gives CO_E_SERVER_EXEC_FAILURE.
win::HRESULT CoCreateLocalObjectAs(const std::string& serverFile, const std::string& classId,
                                   const TServerIdentity& identity, std::unique_ptr<TComClientObject>& object);

} // namespace com
