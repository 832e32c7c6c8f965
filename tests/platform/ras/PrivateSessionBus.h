// A session bus of the test's own, optionally with a keyring daemon serving the desktop's
// secret store on it (unlocked, its keyrings in the bus's folder). Its address goes into
// DBUS_SESSION_BUS_ADDRESS of this process and so of the processes it starts; the daemons
// end with the object. The bus activates nothing: without the keyring daemon nobody owns
// the secret store's name.
#pragma once

#include <gio/gio.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class TPrivateSessionBus {
public:
    explicit TPrivateSessionBus(bool WithSecretService) {
        char dir[] = "/tmp/kx-bus-XXXXXX"; // short: the socket's path has a length limit
        if (!mkdtemp(dir)) {
            Problem = "no folder for the bus";
            return;
        }
        FDir = dir;
        const std::string address = "unix:path=" + FDir + "/bus";
        std::ofstream(FDir + "/bus.conf") << "<busconfig>\n<type>session</type>\n<listen>" << address
                                          << "</listen>\n<auth>EXTERNAL</auth>\n<policy context=\"default\">\n"
                                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                             "<allow eavesdrop=\"true\"/>\n<allow own=\"*\"/>\n</policy>\n"
                                             "</busconfig>\n";
        FBusPid = Start({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + FDir + "/bus.conf"}, {}, "");
        if (!Until([&] { return Connect(address); })) {
            Problem = "dbus-daemon did not start";
            return;
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        if (!WithSecretService)
            return;
        for (const char* sub : {"/data", "/run", "/cache", "/config"})
            std::filesystem::create_directories(FDir + sub);
        std::filesystem::permissions(FDir + "/run", std::filesystem::perms::owner_all);
        FKeyringPid = Start({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                            {"DBUS_SESSION_BUS_ADDRESS=" + address, "HOME=" + FDir, "XDG_DATA_HOME=" + FDir + "/data",
                             "XDG_RUNTIME_DIR=" + FDir + "/run", "XDG_CACHE_HOME=" + FDir + "/cache",
                             "XDG_CONFIG_HOME=" + FDir + "/config"},
                            "kx-test-keyring");
        if (!Until([&] { return HasDefaultCollection(); }))
            Problem = "gnome-keyring-daemon serves no unlocked keyring";
    }
    ~TPrivateSessionBus() {
        if (FConnection)
            g_object_unref(FConnection);
        for (pid_t pid : {FKeyringPid, FBusPid})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        if (!FDir.empty())
            std::filesystem::remove_all(FDir);
    }
    bool Ready() const { return Problem.empty(); }
    // What did not start, when something did not.
    std::string Problem;

private:
    // Runs the program (found on PATH) with extra environment and the text on its stdin.
    static pid_t Start(const std::vector<std::string>& Args, const std::vector<std::string>& Env,
                       const std::string& Input) {
        // Everything the child needs is made before the fork: it only redirects and execs.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            const std::string name(*e, eq ? size_t(eq - *e) + 1 : std::strlen(*e));
            bool replaced = false;
            for (const auto& x : Env)
                replaced = replaced || x.rfind(name, 0) == 0;
            if (!replaced)
                env.emplace_back(*e);
        }
        env.insert(env.end(), Env.begin(), Env.end());
        std::vector<char*> argv, envp;
        for (const auto& a : Args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        int input[2];
        if (pipe(input) != 0)
            return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM); // a test that dies takes its daemons along
            dup2(input[0], 0);
            close(input[1]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(input[0]);
        if (!Input.empty() && write(input[1], Input.data(), Input.size()) < 0) {
            // the daemon reads no password: the keyring stays locked and the fixture says so
        }
        close(input[1]);
        return pid;
    }
    template <typename Pred>
    static bool Until(Pred pred) {
        for (int i = 0; i < 200; ++i) {
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool Connect(const std::string& Address) {
        GError* error = nullptr;
        FConnection = g_dbus_connection_new_for_address_sync(
            Address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (error)
            g_error_free(error);
        return FConnection != nullptr;
    }
    // The store answers with an unlocked default collection.
    bool HasDefaultCollection() {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            FConnection, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
            "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 1000,
            nullptr, &error);
        if (error)
            g_error_free(error);
        if (!reply)
            return false;
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        const bool found = path && std::string(path) != "/";
        g_variant_unref(reply);
        return found;
    }

    std::string FDir;
    pid_t FBusPid = -1;
    pid_t FKeyringPid = -1;
    GDBusConnection* FConnection = nullptr;
};
