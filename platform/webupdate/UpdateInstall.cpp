/*
 * Swaps prepared files into the program folder in two passes: all sources are first copied beside
 * their targets, and only then are the copies renamed into place. A Step per file records how far
 * it has got, and after an exception rollBack reads those flags to undo the work in reverse. The
 * folder lock and the temporary folder are separate guards whose destructors release what they
 * hold, so a caller keeps both alive around InstallFiles.
 */
#include "platform/webupdate/UpdateInstall.h"

#include "platform/webupdate/UpdateControl.h"
#include "platform/win/File.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace webupdate {

namespace {

// Takes the error number by value, so errno is read before building the message can change it.
[[noreturn]] void failed(const std::string& target, int error) {
    throw UpdateError("Die Datei " + target + " konnte nicht installiert werden: " + std::strerror(error));
}

// File points into the caller's list, which must outlive the steps. HadOld means that Old holds
// the former content; Replaced means that New has been renamed to Path and no longer exists under
// its own name.
struct Step {
    const TInstallFile* File;
    std::string Path, New, Old;
    bool HadOld = false, Replaced = false;
};

// Copies source to a new file (O_EXCL, so nothing else is followed or overwritten) and
// syncs it.
void copyNew(const std::string& source, const std::string& dest, mode_t mode, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        failed(target, errno);
    const int out = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (out < 0) {
        // Saved first because close may overwrite errno.
        const int e = errno;
        ::close(in);
        failed(target, e);
    }
    int error = 0;
    char buffer[65536];
    try {
        for (;;) {
            const ssize_t r = ::read(in, buffer, sizeof buffer);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                failed(target, errno);
            if (r == 0)
                break;
            if (!win::WriteOpenFile(out, std::string_view(buffer, size_t(r)), "InstallFiles", dest))
                failed(target, errno);
        }
        // The mode given to open is reduced by the umask, for example 0755 to 0750 under 027, so
        // it is set again here. The sync comes before the later rename, so that the target name
        // does not point to unwritten data after a crash.
        if (::fchmod(out, mode) != 0 || ::fsync(out) != 0)
            error = errno;
    } catch (...) {
        ::close(in);
        ::close(out);
        throw;
    }
    ::close(in);
    // Close can report a late write error; an earlier error takes precedence.
    if (::close(out) != 0 && !error)
        error = errno;
    if (error)
        failed(target, error);
}

// Makes the folders up to the target's own, refusing symbolic links and non-folders on
// the way; the folders made are appended to created.
void prepareFolders(const std::string& root, const std::string& target, std::vector<std::string>& created) {
    std::string path = root;
    size_t from = 0;
    // For "a/b/c.exe" this checks root/a and then root/a/b; the last part has no slash after it
    // and is left alone.
    for (size_t slash; (slash = target.find('/', from)) != std::string::npos; from = slash + 1) {
        path += "/" + target.substr(from, slash - from);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                throw UpdateError("Der Ordner von " + target + " ist kein Ordner des Programms.");
            continue;
        }
        if (errno != ENOENT || ::mkdir(path.c_str(), 0755) != 0)
            failed(target, errno);
        // Parents are recorded before their children, so rollBack can remove them deepest first.
        created.push_back(path);
    }
}

void preserveOld(Step& step) {
    struct stat st {};
    if (::lstat(step.Path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            failed(step.File->Target, errno);
        // HadOld stays false, which tells rollBack to delete the new file instead of restoring
        // one.
        return;
    }
    if (!S_ISREG(st.st_mode))
        throw UpdateError("Das Ziel " + step.File->Target + " ist keine Datei.");
    ::unlink(step.Old.c_str());
    // A hard link keeps the old content under a second name while the target name never
    // disappears. Where linking fails, a full copy takes its place.
    if (::link(step.Path.c_str(), step.Old.c_str()) != 0)
        copyNew(step.Path, step.Old, st.st_mode & 07777, step.File->Target);
    step.HadOld = true;
}

// If the rename of file 2 of 3 fails, file 3 loses its ".new", file 2 loses its ".new" and ".old",
// and file 1 gets its ".old" renamed back. Errors are ignored here so that the remaining steps are
// still undone.
void rollBack(std::vector<Step>& steps, const std::vector<std::string>& created) {
    for (auto s = steps.rbegin(); s != steps.rend(); ++s) {
        if (s->Replaced) {
            if (s->HadOld)
                ::rename(s->Old.c_str(), s->Path.c_str());
            else
                ::unlink(s->Path.c_str());
        } else if (s->HadOld) {
            ::unlink(s->Old.c_str());
        }
        if (!s->Replaced)
            ::unlink(s->New.c_str());
    }
    // rmdir removes only empty folders, so one that has gained other content stays.
    for (auto d = created.rbegin(); d != created.rend(); ++d)
        ::rmdir(d->c_str());
}

// Syncing the folder makes the renames in it durable, not just the file contents.
void syncFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string ProgramFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path().string() : exe.parent_path().string();
}

void InstallFiles(const std::string& Root, const std::vector<TInstallFile>& Files) {
    // Two steps with one target would share the same ".new" and ".old" names.
    std::set<std::string> targets;
    for (const auto& f : Files)
        if (!targets.insert(f.Target).second)
            throw UpdateError("Die Aktualisierung nennt das Ziel " + f.Target + " mehrfach.");
    std::vector<Step> steps;
    std::vector<std::string> created;
    try {
        for (const auto& f : Files) {
            Step step{&f, Root + "/" + f.Target, Root + "/" + f.Target + ".new", Root + "/" + f.Target + ".old"};
            prepareFolders(Root, f.Target, created);
            struct stat st {};
            const bool exists = ::lstat(step.Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
            // An existing file keeps its permissions; Executable matters only for a new one.
            const mode_t mode = exists ? (st.st_mode & 07777) : (f.Executable ? 0755 : 0644);
            ::unlink(step.New.c_str());
            // Recorded before the copy starts, so rollBack also removes a partly written ".new".
            steps.push_back(step);
            copyNew(f.Source, step.New, mode, f.Target);
        }
        // Starts only when every copy is complete, so a full disk or an unreadable source shows up
        // before any target changes.
        for (auto& step : steps) {
            preserveOld(step);
            if (::rename(step.New.c_str(), step.Path.c_str()) != 0)
                failed(step.File->Target, errno);
            step.Replaced = true;
        }
    } catch (...) {
        rollBack(steps, created);
        throw;
    }
    for (auto& step : steps) {
        if (step.HadOld)
            ::unlink(step.Old.c_str());
        syncFolder(std::filesystem::path(step.Path).parent_path().string());
    }
}

// The lock belongs to the open descriptor, so closing it in the destructor also releases the lock.
// LOCK_NB makes a second attempt fail at once instead of waiting.
TFolderLock::TFolderLock(const std::string& Folder) {
    FFd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FLocked = FFd >= 0 && ::flock(FFd, LOCK_EX | LOCK_NB) == 0;
}

TFolderLock::~TFolderLock() {
    if (FFd >= 0)
        ::close(FFd);
}

TTempFolder::TTempFolder() {
    std::string base = win::TempPath();
    if (base.empty())
        throw UpdateError("Es gibt keinen privaten temporären Ordner.");
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and FPath is
    // taken from it afterwards.
    std::string pattern = base + "webupdate-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw UpdateError("Der temporäre Ordner konnte nicht angelegt werden: " + std::string(std::strerror(errno)));
    FPath = pattern;
}

TTempFolder::~TTempFolder() {
    if (!FKeep) {
        // The error code variant keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
}

} // namespace webupdate
