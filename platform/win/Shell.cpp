/*
 * Opens files, folders and web addresses, finds the special folders, and reads, sets and expands
 * environment variables on Linux behind the Windows calls for them. An open request may enter
 * through ShellExecuteExA, which passes existing names to ShellExecuteA; that sorts the target
 * into address, folder, program or document. Programs are started directly through start() and
 * spawnDetached, while the rest goes the same way with xdg-open as the program. SpecialFolderPath
 * answers the folder calls and also feeds the table of computed variables that EnvironmentValue
 * falls back on. Paths are held as Windows-1252 text and become UTF-8 in sys() right before a
 * system call. Folders are worked out anew from the environment at each call.
 */
#include "platform/win/Shell.h"

#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Kernel.h"
#include "platform/win/SysInfo.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace win {

namespace {

// Each byte goes through CharLower1252, so the result is as long as the input. The cast to
// unsigned char keeps bytes from 0x80 up from arriving as negative numbers.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = char(CharLower1252(static_cast<unsigned char>(c)));
    return out;
}

// Where callers write sys(x).c_str(), the text is a temporary: the pointer holds to the end of
// that statement and must not be stored.
std::string sys(const std::string& native) {
    return AnsiToUtf8(native);
}

// An unset and an empty variable both give an empty text, so callers need just one test.
std::string environmentText(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? Utf8ToAnsi(v) : std::string();
}

// HOME goes before the password database, so a changed HOME moves every folder built on it.
std::string home() {
    std::string h = environmentText("HOME");
    if (h.empty())
        if (passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir)
            h = Utf8ToAnsi(pw->pw_dir);
    return h;
}

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
std::string baseFolder(const char* variable, const char* fallback) {
    // A relative value counts as unset: with HOME=/home/u, XDG_CONFIG_HOME=conf still gives
    // /home/u/.config.
    std::string v = environmentText(variable);
    if (!v.empty() && v.front() == '/')
        return v;
    return home() + fallback;
}

// An XDG user folder as xdg-user-dir finds it: user-dirs.dirs
// ("XDG_DOCUMENTS_DIR="$HOME/Dokumente""), then the variable of the same name, then
// $HOME/Desktop for the desktop and $HOME for the others.
std::string userFolder(std::string_view key) {
    std::ifstream in(sys(baseFolder("XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs"));
    std::string line;
    std::string variable = "XDG_" + std::string(key) + "_DIR";
    // The "=" belongs to the text searched for, so a line matches on the whole variable name and
    // must begin with it; comment lines and indented lines are passed over.
    std::string wanted = variable + "=";
    while (std::getline(in, line)) {
        if (line.rfind(wanted, 0) != 0)
            continue;
        // Traced with HOME=/home/u: the line XDG_MUSIC_DIR="$HOME/Musik" leaves "$HOME/Musik" in
        // quotes, then $HOME/Musik, and substr(5) drops the five characters of $HOME to give
        // /home/u/Musik.
        std::string value = Utf8ToAnsi(line.substr(wanted.size()));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = home() + value.substr(5);
        // A value that is still not absolute is skipped and reading goes on, so a later line for
        // the same folder can win.
        if (!value.empty() && value.front() == '/')
            return value;
    }
    std::string v = environmentText(variable.c_str());
    if (!v.empty() && v.front() == '/')
        return v;
    return key == "DESKTOP" ? home() + "/Desktop" : home();
}

std::string commonFolder() {
    std::string v = environmentText("KX_COMMON_DIR");
    return v.empty() ? "/var/lib/velanti" : v;
}

// The size test keeps the root: "/srv//" becomes "/srv", but "/" stays "/".
std::string trimmedFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Separates folder numbers that exist in Windows from unknown ones: SHGetFolderPathA answers
// E_INVALIDARG for the unknown and E_FAIL for a known one without a place here. A number added to
// SpecialFolderPath must be listed here too, or SHGetFolderPathA refuses it.
bool knownCsidl(int csidl) {
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_PROGRAMS:
    case CSIDL_PERSONAL:
    case CSIDL_FAVORITES:
    case CSIDL_STARTUP:
    case CSIDL_RECENT:
    case CSIDL_SENDTO:
    case CSIDL_STARTMENU:
    case CSIDL_MYMUSIC:
    case CSIDL_MYVIDEO:
    case CSIDL_NETWORK:
    case CSIDL_NETHOOD:
    case CSIDL_FONTS:
    case CSIDL_TEMPLATES:
    case CSIDL_COMMON_STARTMENU:
    case CSIDL_COMMON_PROGRAMS:
    case CSIDL_COMMON_STARTUP:
    case CSIDL_COMMON_DESKTOPDIRECTORY:
    case CSIDL_APPDATA:
    case CSIDL_PRINTHOOD:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_FAVORITES:
    case CSIDL_INTERNET_CACHE:
    case CSIDL_COOKIES:
    case CSIDL_HISTORY:
    case CSIDL_COMMON_APPDATA:
    case CSIDL_PROGRAM_FILES:
    case CSIDL_MYPICTURES:
    case CSIDL_PROFILE:
    case CSIDL_PROGRAM_FILES_COMMON:
    case CSIDL_COMMON_TEMPLATES:
    case CSIDL_COMMON_DOCUMENTS:
    case CSIDL_COMMON_ADMINTOOLS:
    case CSIDL_ADMINTOOLS:
    case CSIDL_COMMON_MUSIC:
    case CSIDL_COMMON_PICTURES:
    case CSIDL_COMMON_VIDEO:
        return true;
    default:
        return false;
    }
}

// Works upwards until it meets something that exists, then makes the missing folders on the way
// back down. An existing non-folder in the path gives false.
bool createFolders(const std::string& native) {
    struct stat st {};
    if (::stat(sys(native).c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = native.rfind('/');
    // A slash at position 0 ends the recursion, since the root has no parent to make.
    if (slash != std::string::npos && slash > 0 && !createFolders(native.substr(0, slash)))
        return false;
    // EEXIST counts as success because another process may make the folder between the stat above
    // and this call. The mode is narrowed by the process's umask.
    return ::mkdir(sys(native).c_str(), 0777) == 0 || errno == EEXIST;
}

// ---- Environment ----

struct WindowsVariable {
    const char* name;
    // Called at each lookup, so the answer follows the environment of that moment; an empty result
    // counts as an unset variable.
    std::string (*value)();
};

std::string tempValue() {
    return trimmedFolder(TempPath());
}
// The reverse order of home(): the password database decides, and USER fills in when it has no
// entry.
std::string userName() {
    if (passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return Utf8ToAnsi(pw->pw_name);
    return environmentText("USER");
}

// Reached by EnvironmentValue after the real environment, so a variable set by the user overrides
// its entry here.
const WindowsVariable kWindowsVariables[] = {
    {"TEMP", &tempValue},
    {"TMP", &tempValue},
    {"APPDATA", [] { return SpecialFolderPath(CSIDL_APPDATA); }},
    {"LOCALAPPDATA", [] { return SpecialFolderPath(CSIDL_LOCAL_APPDATA); }},
    {"USERPROFILE", &home},
    {"HOMEPATH", &home},
    {"PROGRAMFILES", [] { return SpecialFolderPath(CSIDL_PROGRAM_FILES); }},
    {"COMMONPROGRAMFILES", [] { return SpecialFolderPath(CSIDL_PROGRAM_FILES_COMMON); }},
    {"PROGRAMDATA", [] { return SpecialFolderPath(CSIDL_COMMON_APPDATA); }},
    {"ALLUSERSPROFILE", [] { return SpecialFolderPath(CSIDL_COMMON_APPDATA); }},
    {"COMPUTERNAME", &ComputerName},
    {"USERNAME", &userName},
};

// ---- Starting programs ----

bool isFile(const std::string& native, struct stat& st) {
    // Fills st for the caller. Links are followed, and whatever is not a folder passes, not just
    // regular files.
    return ::stat(sys(native).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool hasFolderPart(std::string_view native) {
    return native.find('/') != std::string_view::npos;
}

// The executable (or document) a relative name means: in directory, the current folder,
// then (for programs) the PATH.
std::string locate(const std::string& name, const std::string& directory) {
    // A name with a folder part is not searched for on the PATH. It is tried below directory when
    // relative and otherwise handed back untested; ShellExecuteA's own stat then finds out whether
    // it exists.
    if (hasFolderPart(name)) {
        if (!directory.empty() && name.front() != '/') {
            std::string inDirectory = directory + "/" + name;
            struct stat st {};
            if (::stat(sys(inDirectory).c_str(), &st) == 0)
                return inDirectory;
        }
        return name;
    }
    std::vector<std::string> folders;
    if (!directory.empty())
        folders.push_back(directory);
    folders.push_back(".");
    std::string path = environmentText("PATH");
    // Splits at the colons and drops empty entries: "/usr/bin::/bin" gives /usr/bin and /bin. When
    // no colon is left, min() turns npos into the text's length, which makes the last round end
    // the loop.
    for (size_t i = 0; i <= path.size();) {
        size_t end = std::min(path.find(':', i), path.size());
        if (end > i)
            folders.push_back(path.substr(i, end - i));
        i = end + 1;
    }
    // Both names are tried in one folder before the next folder is looked at, so "tool" in an
    // early folder wins over "tool.exe" in a later one. The length test keeps a bare ".exe" from
    // turning into an empty name.
    std::vector<std::string> names{name};
    // A Windows program name finds the Linux program of the same name.
    if (name.size() > 4 && SameText1252(std::string_view(name).substr(name.size() - 4), ".exe"))
        names.push_back(name.substr(0, name.size() - 4));
    // With a directory given, positions 0 and 1 are that directory and "."; without one, just
    // position 0 is ".". Those places may yield a document, while the PATH entries after them must
    // yield something executable.
    for (size_t f = 0; f < folders.size(); ++f)
        for (const auto& n : names) {
            std::string candidate = folders[f] + "/" + n;
            struct stat st {};
            if (!isFile(candidate, st))
                continue;
            // Beyond the first two folders only programs are looked for.
            if (f < (directory.empty() ? 1u : 2u) || ::access(sys(candidate).c_str(), X_OK) == 0)
                return FullPathName(candidate);
        }
    return {};
}

enum class FileKind { Program, Windows, Document };

// Judges by the first bytes and the execute bits before the name. A file that cannot be opened
// leaves no bytes to compare, so its name alone decides between Windows and Document.
FileKind kindOf(const std::string& native, const struct stat& st) {
    char head[4] = {};
    int fd = ::open(sys(native).c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = fd >= 0 ? ::read(fd, head, sizeof(head)) : 0;
    if (fd >= 0)
        ::close(fd);
    // The literal is split because "E" is a hexadecimal digit and would otherwise be read as part
    // of the \x7F escape.
    bool elf = n == 4 && std::memcmp(head,
                                     "\x7F"
                                     "ELF",
                                     4) == 0;
    bool script = n >= 2 && head[0] == '#' && head[1] == '!';
    bool pe = n >= 2 && head[0] == 'M' && head[1] == 'Z';
    std::string lower = lowerAscii(native);
    bool windowsName = lower.ends_with(".exe") || lower.ends_with(".com") || lower.ends_with(".bat") ||
                       lower.ends_with(".cmd") || lower.ends_with(".pif");
    // Files on shares often carry execute bits: only a real program is started.
    bool executable = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    // Tested before the Windows names, so an executable script that starts with "#!" runs even
    // when it is called run.bat. An ELF file without execute bits falls through and is usually
    // treated as a document.
    if (executable && (elf || script))
        return FileKind::Program;
    if (pe || windowsName)
        return FileKind::Windows;
    return FileKind::Document;
}

// ShellExecuteA's callers read values above 32 as success, so each errno must map to a small code.
// Those not listed, EACCES among them, become SE_ERR_ACCESSDENIED.
INT_PTR codeFromErrno(int err) {
    switch (err) {
    case 0:
        return kShellExecuteSuccess;
    case ENOENT:
        return SE_ERR_FNF;
    case ENOTDIR:
    case ELOOP:
        return SE_ERR_PNF;
    case ENOMEM:
    case E2BIG:
        return SE_ERR_OOM;
    case ENOEXEC:
        return INT_PTR(ERROR_BAD_FORMAT);
    case ETXTBSY:
        return SE_ERR_SHARE;
    default:
        return SE_ERR_ACCESSDENIED;
    }
}

// Travels through the report pipe as raw bytes between two copies of the same process, so it must
// stay free of pointers and owning members. Stage 0 means that the program was started.
struct SpawnResult {
    int stage = 0; // 1: folder, 2: start
    int error = 0;
};

// Runs between fork and exec, so it uses nothing but write() and allocates no memory. A write cut
// short by a signal is taken up again at the byte reached.
void writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= size_t(n);
    }
}

// Starts a program detached (a grandchild that init adopts, so no zombie is left) and
// reports whether it could be started: the grandchild's exec closes the report pipe, a
// failure writes the errno into it. Only async-signal-safe calls run after fork.
SpawnResult spawnDetached(const std::string& program, const std::vector<std::string>& args,
                          const std::string& directory) {
    // Every text is converted before the fork: in the child, allocating memory could wait forever
    // on a heap lock that another thread held at that moment.
    std::string path = sys(program);
    std::string folder = sys(directory);
    std::vector<std::string> utf8;
    utf8.reserve(args.size());
    for (const auto& a : args)
        utf8.push_back(sys(a));
    // The entries point into the strings of utf8, which must therefore stay unchanged until execve
    // has read them. The closing null marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : utf8)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // With O_CLOEXEC a successful exec closes the write end by itself, and the parent sees that as
    // end of file.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return {2, errno};
    pid_t child = ::fork();
    if (child < 0) {
        // Saved first because the close calls may change errno.
        int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return {2, err};
    }
    if (child == 0) {
        ::close(report[0]);
        // The middle process exits at once, so the parent's waitpid returns quickly and the
        // grandchild loses its parent.
        pid_t grandchild = ::fork();
        if (grandchild < 0) {
            SpawnResult r{2, errno};
            writeAll(report[1], &r, sizeof(r));
            ::_exit(1);
        }
        if (grandchild > 0)
            ::_exit(0);
        ::setsid();
        // Blocked and ignored signals outlive an exec. Without this reset the program would
        // inherit the caller's signal mask, and an ignored SIGPIPE would stay ignored in it.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &dfl, nullptr);
        // Only the report pipe and the standard handles go to the program.
        int fd = report[1];
        // Moving the pipe to 3 lets one close_range call from 4 up drop the remaining handles. If
        // the write end was 4, it is copied to 3 and then closed as 4. The copy made by dup2 lacks
        // the close-on-exec flag, so the flag must be set again; otherwise the program would hold
        // the pipe open and the parent would wait until it ended.
        if (fd != 3) {
            ::dup2(fd, 3);
            fd = 3;
        }
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::close_range(4, ~0U, 0);
        // Reported as stage 1 so that start() can tell a bad folder from a bad program, as both
        // may fail with ENOENT.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            SpawnResult r{1, errno};
            writeAll(fd, &r, sizeof(r));
            ::_exit(127);
        }
        ::execve(path.c_str(), argv.data(), environ);
        // Reached just when execve failed, since a successful call does not return.
        SpawnResult r{2, errno};
        writeAll(fd, &r, sizeof(r));
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    // Reaps the middle process and repeats when a signal interrupts the wait; its exit status is
    // not used, as the pipe carries the result.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Reading ends at end of file, which needs every copy of the write end closed: the parent's
    // was closed above, the middle process's goes with its exit and the grandchild's with exec or
    // exit.
    SpawnResult result;
    size_t got = 0;
    while (got < sizeof(result)) {
        ssize_t n = ::read(report[0], reinterpret_cast<char*>(&result) + got, sizeof(result) - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(report[0]);
    // No record in the pipe means that exec took place; the empty result has error 0, which
    // codeFromErrno turns into success.
    if (got != sizeof(result))
        return {};
    return result;
}

INT_PTR start(const std::string& program, const std::vector<std::string>& args, const std::string& directory) {
    // A nonzero answer is treated as the errno of a failed start, and no process is made.
    if (int err = InjectedFault("ShellExecuteA", program))
        return codeFromErrno(err);
    SpawnResult r = spawnDetached(program, args, directory);
    // Mapped here and not by codeFromErrno, which would report a missing working folder as a
    // missing file.
    if (r.stage == 1)
        return SE_ERR_PNF;
    return codeFromErrno(r.error);
}

// xdg-open from PATH; empty when it is not installed.
std::string opener() {
    // Searched at each call, with the same colon splitting as in locate(), so a changed PATH takes
    // effect at once.
    std::string path = environmentText("PATH");
    for (size_t i = 0; i <= path.size();) {
        size_t end = std::min(path.find(':', i), path.size());
        if (end > i) {
            std::string candidate = path.substr(i, end - i) + "/xdg-open";
            if (::access(sys(candidate).c_str(), X_OK) == 0)
                return candidate;
        }
        i = end + 1;
    }
    return {};
}

// The target is one argument handed straight to execve, with no shell between, so blanks and
// quotes in it need no escaping. Success means that xdg-open was started, not that it found a
// program for the target.
INT_PTR openWithDesktop(const std::string& target) {
    std::string program = opener();
    if (program.empty())
        return SE_ERR_NOASSOC;
    return start(program, {program, target}, {});
}

bool isOpenVerb(std::string_view verb) {
    return verb.empty() || SameText1252(verb, "open");
}

} // namespace

// Gives the lower-cased scheme, or an empty text when the target does not begin with one.
std::string UrlScheme(std::string_view target) {
    size_t colon = target.find(':');
    // A scheme needs two characters or more, which keeps drive letters out: in "C:\a.txt" the
    // colon is at 1 and the result is empty, while "mailto:x" has it at 6 and gives "mailto".
    if (colon == std::string_view::npos || colon < 2)
        return {};
    for (size_t i = 0; i < colon; ++i) {
        char c = target[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // Digits, "+", "-" and "." are accepted from the second character on; the first must be a
        // letter.
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return {};
    }
    return lowerAscii(target.substr(0, colon));
}

// A target without a scheme gives false too, so callers that also take file names must test
// UrlScheme first, as ShellExecuteA does.
bool IsAllowedUrlScheme(std::string_view target) {
    std::string scheme = UrlScheme(target);
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto" || scheme == "file";
}

// The steps run from the special to the general: addresses before path mapping, the working folder
// before the target, and the kind of file last. The window and the show mode are ignored. Results
// above 32 mean success.
INT_PTR ShellExecuteA(HWND, LPCSTR verbText, LPCSTR file, LPCSTR parameters, LPCSTR directoryText, int) {
    std::string_view verb = verbText ? verbText : "";
    std::string target = file ? file : "";
    if (target.empty())
        return SE_ERR_FNF;
    // No open-with dialog here.
    std::string lowerTarget = lowerAscii(target);
    // The separator before the name matters: "myrundll32.exe" is not caught, but the bare name and
    // a path ending in it are.
    if (lowerTarget == "rundll32.exe" || lowerTarget.ends_with("\\rundll32.exe") ||
        lowerTarget.ends_with("/rundll32.exe"))
        return SE_ERR_NOASSOC;

    // Whatever has a scheme is settled here. A refused scheme gives SE_ERR_NOASSOC and is not
    // tried as a file name afterwards.
    if (!UrlScheme(target).empty()) {
        if (!isOpenVerb(verb) || !IsAllowedUrlScheme(target))
            return SE_ERR_NOASSOC;
        return openWithDesktop(target);
    }

    std::string directory;
    // A working folder that is given must exist, even if the target turns out to be a document
    // that makes no use of it.
    if (directoryText && *directoryText) {
        if (!MapPath(directoryText, directory))
            return SE_ERR_PNF;
        directory = trimmedFolder(FullPathName(directory));
        struct stat st {};
        if (::stat(sys(directory).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return SE_ERR_PNF;
    }
    std::string native;
    if (!MapPath(target, native))
        return SE_ERR_PNF;
    std::string located = locate(native, directory);
    struct stat st {};
    if (located.empty() || ::stat(sys(located).c_str(), &st) != 0) {
        // The shell takes "www.example.org" for a web address.
        if (lowerTarget.rfind("www.", 0) == 0 && isOpenVerb(verb))
            return openWithDesktop("http://" + target);
        // Builds the path where the target was expected, so that the answer can tell a missing
        // folder (SE_ERR_PNF) from a missing file (SE_ERR_FNF).
        std::string full = FullPathName(directory.empty() || native.front() == '/' ? native : directory + "/" + native);
        return FileErrorFromErrno(ENOENT, full) == ERROR_PATH_NOT_FOUND ? SE_ERR_PNF : SE_ERR_FNF;
    }
    std::string full = FullPathName(located);
    if (S_ISDIR(st.st_mode)) {
        // "explore" is accepted for folders alone; the test after this block refuses it for files.
        if (!isOpenVerb(verb) && !SameText1252(verb, "explore"))
            return SE_ERR_NOASSOC;
        return openWithDesktop(trimmedFolder(full));
    }
    if (!isOpenVerb(verb))
        return SE_ERR_NOASSOC;
    switch (kindOf(full, st)) {
    case FileKind::Windows:
        return INT_PTR(ERROR_BAD_FORMAT);
    case FileKind::Program: {
        // The full path becomes the program's own first argument, followed by the split
        // parameters. Folders and documents go to the desktop without the parameters. An empty
        // directory leaves the program in the current folder.
        std::vector<std::string> args{full};
        for (auto& a : SplitCommandLine(parameters ? parameters : ""))
            args.push_back(std::move(a));
        return start(full, args, directory);
    }
    case FileKind::Document:
        break;
    }
    return openWithDesktop(full);
}

// Builds the path without checking or creating it; CSIDL_FLAG_CREATE is masked off so that flagged
// numbers find their case. With HOME=/home/u and no XDG variables set, CSIDL_STARTUP gives
// /home/u/.config/autostart. Numbers without a place here give an empty text.
std::string SpecialFolderPath(int csidl) {
    switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_DESKTOP:
        return userFolder("DESKTOP");
    case CSIDL_PERSONAL:
        return userFolder("DOCUMENTS");
    case CSIDL_MYPICTURES:
        return userFolder("PICTURES");
    case CSIDL_MYMUSIC:
        return userFolder("MUSIC");
    case CSIDL_MYVIDEO:
        return userFolder("VIDEOS");
    case CSIDL_TEMPLATES:
        return userFolder("TEMPLATES");
    case CSIDL_APPDATA:
        return baseFolder("XDG_CONFIG_HOME", "/.config");
    case CSIDL_LOCAL_APPDATA:
        return baseFolder("XDG_DATA_HOME", "/.local/share");
    case CSIDL_INTERNET_CACHE:
        return baseFolder("XDG_CACHE_HOME", "/.cache");
    case CSIDL_HISTORY:
        return baseFolder("XDG_STATE_HOME", "/.local/state");
    case CSIDL_STARTUP:
        return baseFolder("XDG_CONFIG_HOME", "/.config") + "/autostart";
    case CSIDL_FONTS:
        return baseFolder("XDG_DATA_HOME", "/.local/share") + "/fonts";
    case CSIDL_PROGRAMS:
        return baseFolder("XDG_DATA_HOME", "/.local/share") + "/applications";
    case CSIDL_SENDTO:
        return baseFolder("XDG_DATA_HOME", "/.local/share") + "/velanti/SendTo";
    case CSIDL_PROFILE:
        return home();
    case CSIDL_COMMON_APPDATA:
        return trimmedFolder(commonFolder());
    case CSIDL_COMMON_DOCUMENTS:
        return trimmedFolder(commonFolder()) + "/Documents";
    case CSIDL_PROGRAM_FILES:
        return "/opt";
    case CSIDL_PROGRAM_FILES_COMMON:
        return "/usr/share";
    default:
        return {};
    }
}

// Unknown names give -1, as 0 is a valid number (CSIDL_DESKTOP). A number found here may still
// have no path: "Cookies" is listed, but SpecialFolderPath returns an empty text for it.
int ShellFolderCsidl(std::string_view valueName) {
    struct Entry {
        const char* name;
        int csidl;
    };
    static const Entry kNames[] = {
        {"Administrative Tools", CSIDL_ADMINTOOLS},
        {"AppData", CSIDL_APPDATA},
        {"CommonFilesDir", CSIDL_PROGRAM_FILES_COMMON},
        {"Cookies", CSIDL_COOKIES},
        {"Desktop", CSIDL_DESKTOP},
        {"Favorites", CSIDL_FAVORITES},
        {"NetHood", CSIDL_NETHOOD},
        {"Personal", CSIDL_PERSONAL},
        {"My Pictures", CSIDL_MYPICTURES},
        {"My Music", CSIDL_MYMUSIC},
        {"My Video", CSIDL_MYVIDEO},
        {"PrintHood", CSIDL_PRINTHOOD},
        {"Recent", CSIDL_RECENT},
        {"SendTo", CSIDL_SENDTO},
        {"Start Menu", CSIDL_STARTMENU},
        {"Templates", CSIDL_TEMPLATES},
        {"ProgramFilesDir", CSIDL_PROGRAM_FILES},
        {"Programs", CSIDL_PROGRAMS},
        {"Startup", CSIDL_STARTUP},
        {"Local AppData", CSIDL_LOCAL_APPDATA},
        {"Cache", CSIDL_INTERNET_CACHE},
        {"History", CSIDL_HISTORY},
        {"Fonts", CSIDL_FONTS},
        {"Common AppData", CSIDL_COMMON_APPDATA},
        {"Common Programs", CSIDL_COMMON_PROGRAMS},
        {"Common Documents", CSIDL_COMMON_DOCUMENTS},
        {"Common Desktop", CSIDL_COMMON_DESKTOPDIRECTORY},
        {"Common Start Menu", CSIDL_COMMON_STARTMENU},
        {"CommonPictures", CSIDL_COMMON_PICTURES},
        {"CommonMusic", CSIDL_COMMON_MUSIC},
        {"CommonVideo", CSIDL_COMMON_VIDEO},
        {"Common Favorites", CSIDL_COMMON_FAVORITES},
        {"Common Startup", CSIDL_COMMON_STARTUP},
        {"Common Administrative Tools", CSIDL_COMMON_ADMINTOOLS},
        {"Common Templates", CSIDL_COMMON_TEMPLATES},
    };
    for (const auto& e : kNames)
        if (SameText1252(e.name, valueName))
            return e.csidl;
    return -1;
}

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path) {
    if (path == nullptr)
        return E_INVALIDARG;
    // Emptied first, so every later return other than S_OK leaves the caller with an empty text
    // and not with old bytes.
    path[0] = '\0';
    int folderId = csidl & ~CSIDL_FLAG_CREATE;
    if (!knownCsidl(folderId))
        return E_INVALIDARG;
    std::string folder = SpecialFolderPath(folderId);
    if (folder.empty())
        return E_FAIL;
    // The terminating zero needs a place too: with MAX_PATH at 260, a path of 259 characters is
    // the longest that fits.
    if (folder.size() >= MAX_PATH)
        return E_NOT_SUFFICIENT_BUFFER;
    struct stat st {};
    if (::stat(sys(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // A missing folder without the create flag is no error but S_FALSE, and the path stays
        // empty.
        if (!(csidl & CSIDL_FLAG_CREATE))
            return S_FALSE;
        if (int err = InjectedFault("SHGetFolderPathA", folder))
            return HRESULT_FROM_WIN32(FileErrorFromErrno(err, folder));
        if (!createFolders(folder))
            return HRESULT_FROM_WIN32(FileErrorFromErrno(errno, folder));
    }
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    return S_OK;
}

// Compares with S_OK because S_FALSE, a folder that does not exist, must give FALSE although it is
// not a failure code. The buffer needs room for MAX_PATH characters.
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create) {
    return SHGetFolderPathA(owner, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, path) == S_OK
               ? TRUE
               : FALSE;
}

// Looks in three places in turn: the exact name, the environment without regard to case, and the
// computed variables. value is unchanged when the name is invalid or matches nothing.
bool EnvironmentValue(std::string_view name, std::string& value) {
    if (name.empty() || name.find('=') != std::string_view::npos)
        return false;
    std::string utf8Name = AnsiToUtf8(name);
    // A variable that is set but empty counts as found here, unlike a computed one with an empty
    // value.
    if (const char* v = std::getenv(utf8Name.c_str())) {
        value = Utf8ToAnsi(v);
        return true;
    }
    // Windows compares variable names without regard to case.
    std::string lower = lowerAscii(utf8Name);
    // Among names that differ just in case, the first in the environment's order wins.
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        size_t eq = entry.find('=');
        if (eq != std::string_view::npos && lowerAscii(entry.substr(0, eq)) == lower) {
            value = Utf8ToAnsi(entry.substr(eq + 1));
            return true;
        }
    }
    for (const auto& w : kWindowsVariables)
        if (SameText1252(w.name, name)) {
            value = w.value();
            return !value.empty();
        }
    return false;
}

// Makes a single pass: inserted values are not searched again, so a value that holds "%" cannot
// expand further or loop.
std::string ExpandEnvironmentStrings(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find('%', i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(open));
            break;
        }
        std::string value;
        // In "50% of %USER%" the first pair encloses " of ", which is normally unknown. The first
        // "%" is kept, the search resumes after it, and the second "%" then opens USER.
        if (close > open + 1 && EnvironmentValue(text.substr(open + 1, close - open - 1), value)) {
            out += value;
            i = close + 1;
        } else {
            // Unknown: the first % stays, and the second may open the next name.
            out += '%';
            i = open + 1;
            // "%%" encloses no name, so both signs are copied and skipped together; otherwise the
            // second would open a name with the text that follows.
            if (close == open + 1) {
                out += '%';
                i = close + 1;
            }
        }
    }
    return out;
}

DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size) {
    if (source == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The return value is the size needed with the terminating zero, whether or not the text was
    // copied. "abc" returns 4 and needs a size of at least 4; a smaller buffer is left untouched.
    std::string expanded = ExpandEnvironmentStrings(source);
    if (destination != nullptr && size > expanded.size())
        std::memcpy(destination, expanded.c_str(), expanded.size() + 1);
    return DWORD(expanded.size() + 1);
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    std::string value;
    // A variable set to an empty text is not reported as missing, since EnvironmentValue finds it.
    if (name == nullptr || !EnvironmentValue(name, value)) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    return CopyToBuffer(value, buffer, size);
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string utf8Name = AnsiToUtf8(name);
    // A null value removes the variable, after which a computed one of that name shows through
    // again. setenv copies its texts, so the temporaries may end here. The change also reaches
    // programs started later, because spawnDetached passes on environ.
    int rc = value ? ::setenv(utf8Name.c_str(), AnsiToUtf8(value).c_str(), 1) : ::unsetenv(utf8Name.c_str());
    if (rc != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
    // The size must match exactly before any other field is read, as it tells whether the caller
    // uses the same structure layout.
    if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string_view verb = info->lpVerb ? info->lpVerb : "";
    const bool openOrExplore = verb.empty() || lowerAscii(verb) == "open" ||
                               lowerAscii(verb) == "explore";
    // From here on failures are told through hInstApp, with no call to SetLastError in this
    // function.
    if (info->lpFile == nullptr || *info->lpFile == '\0' || !openOrExplore) {
        info->hInstApp = SE_ERR_NOASSOC;
        return FALSE;
    }
    // Only what exists is handed on: the name may come from another program's message.
    std::string native;
    struct stat st {};
    // Tests the mapped name by itself, without lpDirectory or the PATH. A program name that is
    // found just on the PATH therefore gives SE_ERR_FNF here, though ShellExecuteA would find it.
    if (!MapPath(info->lpFile, native) || ::stat(sys(native).c_str(), &st) != 0) {
        info->hInstApp = SE_ERR_FNF;
        return FALSE;
    }
    info->hInstApp = ShellExecuteA(info->hwnd, info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory,
                                   info->nShow);
    return info->hInstApp > 32 ? TRUE : FALSE;
}

} // namespace win
