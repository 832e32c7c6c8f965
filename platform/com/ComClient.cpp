/*
 * Starts a server program as a child process with one end of a socket pair as its stdin and
 * stdout, then exchanges request and reply frames with it. One entry point finds the program in
 * the registry and may put a launcher before it; the other is given the program and changes
 * identity in the child. Both end in TComClientObject::Create, where a first exchange must succeed
 * before the caller gets an object. That object then owns the descriptor and the process id. Calls
 * run strictly as request, then reply, without a lock, so two threads must not call one object at
 * once.
 */
#include "platform/com/ComClient.h"

#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace com {
using namespace win;

namespace {

// A missing key, a missing value and a value that is not a string all give an empty result, which
// the caller reports as an unregistered class.
std::string LocalServerOf(const std::string& classId) {
    HKEY h = nullptr;
    const std::string key = "CLSID\\" + classId + "\\LocalServer32";
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return {};
    char buffer[4096];
    // One byte is held back so that the terminator written at buffer[size] still fits when the
    // value fills all 4095 bytes.
    DWORD type = 0, size = sizeof buffer - 1;
    LONG rc = RegQueryValueExA(h, "", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    buffer[size] = '\0';
    return buffer;
}

std::string Launcher() {
    const char* value = std::getenv("KX_ELEVATION_LAUNCHER");
    // A variable that is set but empty counts as unset.
    return value && *value ? value : "pkexec";
}

// Starts argv with one end of a socket pair as its stdin and stdout; answers our end.
int Spawn(const std::vector<std::string>& argv, pid_t& pid) {
    int pair[2];
    // Close-on-exec keeps our end out of the child; otherwise the server would hold its own
    // channel open and never see it end. The dup2 copies do not inherit the flag, so stdin and
    // stdout survive.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The p variant searches PATH, which a bare launcher name needs.
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent kept this copy, a read on the other end would not report the end of the
    // stream after the server exits.
    close(pair[1]);
    if (rc != 0) {
        close(pair[0]);
        return -1;
    }
    return pair[0];
}

// The environment of a server started as another user: HOME, USER and LOGNAME name that
// user, and the launcher's PKEXEC_UID is not passed on.
std::vector<std::string> EnvironmentFor(const TServerIdentity& identity) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "HOME" && name != "USER" && name != "LOGNAME" && name != "PKEXEC_UID")
            env.push_back(entry);
    }
    env.push_back("HOME=" + identity.Home);
    env.push_back("USER=" + identity.UserName);
    env.push_back("LOGNAME=" + identity.UserName);
    return env;
}

// The pointers lead into the strings themselves, so texts must stay alive and unchanged while the
// result is in use.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& t : texts)
        result.push_back(t.data());
    result.push_back(nullptr);
    return result;
}

// Like Spawn, as another identity: the child gives up root (groups first, the user last)
// before it runs the program, and ends at once when any step fails.
int SpawnAs(const std::string& program, const TServerIdentity& identity, pid_t& pid) {
    // Everything that allocates is built before the fork: in the child, another thread's heap lock
    // could stay held for good.
    std::vector<std::string> argv{program, "-Embedding"};
    std::vector<std::string> env = EnvironmentFor(identity);
    std::vector<char*> args = Pointers(argv), envp = Pointers(env);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        if (dup2(pair[1], 0) < 0 || dup2(pair[1], 1) < 0)
            _exit(127);
        // Descriptors opened without close-on-exec would otherwise pass to a server running as
        // another user.
        close_range(3, ~0u, 0);
        // Once the user id is dropped, the process may no longer change its groups. The last test
        // tries to become root again; if that succeeds, the change was not permanent and the child
        // ends.
        if (setgroups(identity.Groups.size(), identity.Groups.data()) != 0 || setgid(identity.Gid) != 0 ||
            setuid(identity.Uid) != 0 || (identity.Uid != 0 && setuid(0) == 0))
            _exit(127);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        return -1;
    }
    // A child that fails before or in execve is not noticed here; Create sees it as a channel that
    // ends without a reply.
    return pair[0];
}

// The result of a start whose server never answered, from how the launcher ended.
HRESULT FailedStart(pid_t pid, bool elevated) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (elevated && WIFEXITED(status) && WEXITSTATUS(status) == 126)
        return HRESULT_ERROR_CANCELLED;
    return CO_E_SERVER_EXEC_FAILURE;
}

} // namespace

// Finds out by opening a key for writing, so the answer follows the hive's real access rights
// rather than the user id.
bool CanWriteMachineHive() {
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
    if (rc == ERROR_SUCCESS)
        RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

HRESULT CoCreateLocalObject(const std::string& classIdOrMoniker, std::unique_ptr<TComClientObject>& object) {
    // Releasing an object the caller still held closes its channel and waits for its server before
    // the new one starts.
    object.reset();
    std::string classId = classIdOrMoniker;
    bool elevated = false;
    if (classId.compare(0, std::strlen(kElevationMoniker), kElevationMoniker) == 0) {
        classId = classId.substr(std::strlen(kElevationMoniker));
        elevated = true;
    }
    const std::string server = LocalServerOf(classId);
    if (server.empty())
        return REGDB_E_CLASSNOTREG;
    std::vector<std::string> argv{server, "-Embedding"};
    if (elevated && !CanWriteMachineHive())
        argv.insert(argv.begin(), Launcher());
    // Three entries mean launcher, server and -Embedding; without a launcher there are two.
    const bool launched = argv.size() == 3;
    pid_t pid = 0;
    int fd = Spawn(argv, pid);
    if (fd < 0)
        return CO_E_SERVER_EXEC_FAILURE;
    return TComClientObject::Create(fd, pid, classId, launched, object);
}

HRESULT CoCreateLocalObjectAs(const std::string& serverFile, const std::string& classId,
                              const TServerIdentity& identity, std::unique_ptr<TComClientObject>& object) {
    object.reset();
    pid_t pid = 0;
    int fd = SpawnAs(serverFile, identity, pid);
    if (fd < 0)
        return CO_E_SERVER_EXEC_FAILURE;
    return TComClientObject::Create(fd, pid, classId, false, object);
}

HRESULT TComClientObject::Create(int fd, pid_t pid, const std::string& classId, bool launched,
                                 std::unique_ptr<TComClientObject>& object) {
    // From here on an early return destroys this object, which closes the channel and waits for
    // the server.
    std::unique_ptr<TComClientObject> created(new TComClientObject(fd, pid));
    Request request;
    request.Op = Operation::Create;
    request.ClassId = AnsiToWide(classId);
    std::optional<Reply> reply;
    if (WriteFrame(fd, EncodeRequest(request)))
        if (auto frame = ReadFrame(fd))
            reply = DecodeReply(*frame);
    if (!reply) {
        close(fd);
        // FailedStart reaps the process and the descriptor is already closed, so both are cleared
        // to keep the destructor from closing or waiting a second time.
        created->FFd = -1;
        created->FPid = -1;
        return FailedStart(pid, launched);
    }
    // Failure codes have the top bit set and are negative as HRESULTs. The server did answer, so
    // its own code is passed on.
    if (reply->Result < 0)
        return reply->Result;
    object = std::move(created);
    return S_OK;
}

Reply TComClientObject::Invoke(int32_t dispId, const std::vector<Variant>& args) {
    Request request;
    // Op keeps its default, Invoke.
    request.DispId = dispId;
    request.Args = args;
    if (FFd >= 0 && WriteFrame(FFd, EncodeRequest(request)))
        if (auto frame = ReadFrame(FFd))
            if (auto reply = DecodeReply(*frame))
                return *reply;
    // Reached when writing, reading or decoding fails.
    Reply broken;
    broken.Result = RPC_E_DISCONNECTED;
    return broken;
}

TComClientObject::~TComClientObject() {
    // Closing comes before waiting: the server ends when its input does, so the reverse order
    // would block forever. Releasing an object therefore takes as long as its server needs to
    // exit.
    if (FFd >= 0)
        close(FFd);
    if (FPid > 0) {
        int status = 0;
        while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace com
