// Installing an update into the program folder: all files or none. Each new file is
// written beside its target as "<name>.new" and synced; then every target in turn keeps
// its old content as "<name>.old" and the new file is renamed over it. When any step
// fails, the files replaced so far get their old content back, new files and folders go,
// and the error is raised. The ".old" copies are removed once every file is in place.
#pragma once

#include <string>
#include <vector>

namespace webupdate {

// The folder of the running program (native path).
std::string ProgramFolder();

struct TInstallFile {
    std::string Source; // the checked file in the temporary folder
    std::string Target; // normalised, relative to the root
    bool Executable = false;
};

// Raises UpdateError when the update cannot be installed; nothing is changed then.
// A target below a symbolic link, or one that is not a regular file, is refused.
void InstallFiles(const std::string& Root, const std::vector<TInstallFile>& Files);

// Only one update at a time per folder: an exclusive lock on the folder itself, held
// while the object lives. Locked() is false when another process holds it.
class TFolderLock {
public:
    explicit TFolderLock(const std::string& Folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;
    bool Locked() const { return FLocked; }

private:
    int FFd = -1;
    bool FLocked = false;
};

// A new private folder (mode 0700) below the user's temporary folder, removed with its
// contents when the object goes unless kept.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Path() const { return FPath; }
    void Keep() { FKeep = true; }

private:
    std::string FPath;
    bool FKeep = false;
};

} // namespace webupdate
