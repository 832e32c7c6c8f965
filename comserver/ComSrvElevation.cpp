/*
 * Settles at start-up whether calls have to be handed on to another user, and keeps the answer in
 * two globals that later calls rely on. Initialization turns the launcher's uid into GInvokingUser
 * and, as root, moves the registry location to a fresh directory. Invoke then starts one server as
 * that user at the first call and keeps its object for the following ones. Finalization must come
 * after the last Invoke, since it destroys the object that InvokingUser() hands out as a plain
 * pointer.
 */
#include "comserver/ComSrvElevation.h"

#include "Runtime/kxException.h"
#include "comserver/ComSrvImpl.h"
#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace comsrv {

namespace {

std::unique_ptr<TInvokingUser> GInvokingUser;
std::string GPrivateHive;

std::optional<uid_t> LauncherUid() {
    const char* value = std::getenv("PKEXEC_UID");
    if (!value || !*value)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long uid = std::strtoul(value, &end, 10);
    // strtoul accepts a minus sign and wraps, so with a 64-bit long "-18446744073709550616" would
    // come out as 1000; hence the test for '-'. 0xFFFFFFFF is excluded because as uid_t it equals
    // -1, which is no real user.
    if (errno != 0 || *end != '\0' || uid > 0xFFFFFFFEul || *value == '-')
        throw EkxException("Ungültige Benutzernummer des Startprogramms: " + std::string(value));
    return uid_t(uid);
}

std::string ServerProgram() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

} // namespace

com::TServerIdentity TInvokingUser::Identity() const {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(FUid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        throw EkxException("Unbekannter Benutzer " + std::to_string(FUid));
    com::TServerIdentity identity;
    identity.Uid = found->pw_uid;
    identity.Gid = found->pw_gid;
    identity.UserName = found->pw_name;
    identity.Home = found->pw_dir;
    int count = 64;
    identity.Groups.resize(size_t(count));
    // With more than 64 groups the call fails and sets count to the number needed, so the second
    // call gets a list of that size.
    if (getgrouplist(found->pw_name, found->pw_gid, identity.Groups.data(), &count) < 0) {
        identity.Groups.resize(size_t(count));
        getgrouplist(found->pw_name, found->pw_gid, identity.Groups.data(), &count);
    }
    identity.Groups.resize(size_t(count));
    return identity;
}

com::Variant TInvokingUser::Invoke(int32_t DispId, const std::vector<com::Variant>& Args) {
    if (getuid() != 0)
        throw EkxException("Die Einstellungen des Benutzers können im erhöhten Prozess nicht geschrieben werden");
    if (!FObject && com::CoCreateLocalObjectAs(ServerProgram(), CLASS_AdminRegisterMailClient, Identity(), FObject) !=
                        win::S_OK)
        throw EkxException("Der Server des Benutzers " + std::to_string(FUid) + " kann nicht gestartet werden");
    com::Reply reply = FObject->Invoke(DispId, Args);
    if (reply.Result < 0)
        throw EkxException(reply.ErrorText.empty() ? vcl::SysErrorMessage(uint32_t(reply.Result))
                                                   : win::WideToAnsi(reply.ErrorText));
    return reply.Out;
}

TInvokingUser* InvokingUser() {
    return GInvokingUser.get();
}

void ComSrvElevationInitialization() {
    const auto uid = LauncherUid();
    // Equal uids leave InvokingUser() null, so a server already running as the user does the work
    // itself instead of handing it on again.
    if (!uid || *uid == getuid())
        return;
    GInvokingUser = std::make_unique<TInvokingUser>(*uid);
    if (getuid() != 0)
        return;
    std::string dir = (std::filesystem::temp_directory_path() / "velanti-elevated-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        throw EkxException("Kein privates Verzeichnis für den erhöhten Prozess: " + dir);
    // Set only once mkdtemp has succeeded, so the finalization removes no directory that was not
    // made here.
    GPrivateHive = dir;
    auto location = win::DefaultRegistryLocation();
    location.UserDir = GPrivateHive;
    win::SetRegistryLocation(location);
}

void ComSrvElevationFinalization() {
    GInvokingUser.reset();
    if (!GPrivateHive.empty()) {
        // The registry location leaves the private hive before its directory is deleted.
        win::SetRegistryLocation(win::DefaultRegistryLocation());
        std::error_code ec;
        std::filesystem::remove_all(GPrivateHive, ec);
        GPrivateHive.clear();
    }
}

} // namespace comsrv
