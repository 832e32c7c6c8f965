// The user who asked for an elevated server. When the launcher (pkexec) started this
// process for another user than its own (PKEXEC_UID), that user's part of a call (their
// HKEY_CURRENT_USER hive, their Send To folder) runs in a server of their own, started as
// them: this process never makes or follows a path in the user's files. Its own
// HKEY_CURRENT_USER is then an empty private hive, so HKEY_CLASSES_ROOT is the machine's.
#pragma once

#include "platform/com/ComClient.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace comsrv {

class TInvokingUser {
public:
    explicit TInvokingUser(uid_t Uid) : FUid(Uid) {}
    // Runs the method in the user's server (started on first use) on an object of the
    // mail-client class. Raises EkxException when this process cannot take on the user's
    // identity (it is not root) or the user's server cannot be started, and with the
    // method's error text when it failed there.
    com::Variant Invoke(int32_t DispId, const std::vector<com::Variant>& Args);

private:
    com::TServerIdentity Identity() const;
    uid_t FUid;
    std::unique_ptr<com::TComClientObject> FObject;
};

// The process's invoking user, or nullptr when it was not started for another user.
TInvokingUser* InvokingUser();
// Reads PKEXEC_UID; as root for another user gives this process its private
// HKEY_CURRENT_USER. The finalization ends the user's server and removes that hive.
void ComSrvElevationInitialization();
void ComSrvElevationFinalization();

} // namespace comsrv
