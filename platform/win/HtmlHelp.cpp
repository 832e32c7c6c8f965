/*
 * Answers HTML Help calls by opening pages from a folder beside the help file. HtmlHelpA picks the
 * installed back end, or the folder one when none is set, and hands it the command. A display
 * command turns the file name into a folder, takes the default page or one from the context map,
 * and ends in Show, which checks the page, opens it and returns the help window.
 */
#include "platform/win/HtmlHelp.h"

#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace win {

namespace {

constexpr size_t kMapLimit = 1 << 20;

// The help folder of a help file: beside it, named as the file without its extension.
std::string HelpFolder(const std::string& File) {
    std::string native = NativePath(File);
    if (native.empty())
        return {};
    size_t slash = native.rfind('/');
    size_t dot = native.rfind('.');
    // A dot counts as an extension only after the last slash: "/opt/x.d/help" stays whole, while
    // "/opt/x/help.chm" becomes "/opt/x/help".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        native.resize(dot);
    return native;
}

bool IsFolder(const std::string& Path) {
    DWORD attributes = GetFileAttributesA(Path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so it must be ruled out before the directory bit
    // is tested.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::string& Path) {
    DWORD attributes = GetFileAttributesA(Path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The carriage return is in the set so that map lines ending in CR LF lose it.
std::string Trimmed(std::string Text) {
    size_t first = Text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    size_t last = Text.find_last_not_of(" \t\r");
    return Text.substr(first, last - first + 1);
}

// A page name that stays inside the folder: relative, no ".." component, no backslash.
bool IsInsidePage(const std::string& Page) {
    if (Page.empty() || Page.front() == '/' || Page.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        size_t end = Page.find('/', start);
        std::string part = Page.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Whole components are compared, so "a/../b" is refused while "a..b/c" passes.
        if (part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// The page of a context number in the folder's map.
std::optional<std::string> MappedPage(const std::string& Folder, DWORD_PTR Context) {
    int fd = OpenRegularFile(AnsiToUtf8(Folder + "/context.map"), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> text = ReadOpenFile(fd, kMapLimit);
    ::close(fd);
    if (!text)
        return std::nullopt;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        std::string line = Trimmed(text->substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? text->size() : end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string number = Trimmed(line.substr(0, equals));
        char* stop = nullptr;
        unsigned long long value = std::strtoull(number.c_str(), &stop, 10);
        // The number must fill the whole field, so "12x=a.html" is skipped. strtoull reads an
        // empty field as 0, so without the empty check "=a.html" would match context 0.
        if (number.empty() || *stop != '\0' || value != Context)
            continue;
        // The first matching line wins. "12=" gives an empty page, which Show refuses.
        return Trimmed(line.substr(equals + 1));
    }
    return std::nullopt;
}

class TFolderHelp : public THtmlHelpBackEnd {
public:
    HWND Command(HWND, const std::string& File, UINT Command, DWORD_PTR Data) override {
        switch (Command) {
        case HH_INITIALIZE:
            if (Data)
                *reinterpret_cast<DWORD*>(Data) = ++FCookies;
            return 0;
        case HH_UNINITIALIZE:
            return 0;
        case HH_CLOSE_ALL:
            if (FWindow)
                DeallocateHWnd(FWindow);
            // Cleared so that the next successful display allocates a new window instead of
            // returning the destroyed handle.
            FWindow = 0;
            return 0;
        case HH_DISPLAY_TOPIC:
            return Show(HelpFolder(File), std::string("index.html"));
        case HH_HELP_CONTEXT: {
            std::string folder = HelpFolder(File);
            if (folder.empty() || !IsFolder(folder))
                return 0;
            std::optional<std::string> page = MappedPage(folder, Data);
            return page ? Show(folder, *page) : 0;
        }
        default:
            return 0;
        }
    }

private:
    HWND Show(const std::string& Folder, const std::string& Page) {
        if (Folder.empty() || !IsFolder(Folder) || !IsInsidePage(Page))
            return 0;
        std::string path = Folder + "/" + Page;
        if (!IsFile(path))
            return 0;
        // Values up to 32 report failure. The window is made only after the page was opened, so a
        // failed first display creates none.
        if (ShellExecuteA(0, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL) <= 32)
            return 0;
        if (!FWindow)
            FWindow = AllocateHWnd([](HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
                return DefWindowProcA(Window, Message, WParam, LParam);
            }, "HH Parent");
        return FWindow;
    }

    DWORD FCookies = 0;
    HWND FWindow = 0;
};

std::mutex gMutex;
THtmlHelpBackEnd* gBackEnd = nullptr;

// Built at first use and not deleted, so it still exists while static objects are destroyed at
// exit.
THtmlHelpBackEnd& FolderHelp() {
    static TFolderHelp* help = new TFolderHelp();
    return *help;
}

} // namespace

// The pointer is only stored and nothing here deletes it, so the back end must outlive its use.
void SetHtmlHelpBackEnd(THtmlHelpBackEnd* BackEnd) {
    std::lock_guard<std::mutex> lock(gMutex);
    gBackEnd = BackEnd;
}

HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
    THtmlHelpBackEnd* backEnd = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        backEnd = gBackEnd;
    }
    // The lock is released before the command runs, so a back end may itself call
    // SetHtmlHelpBackEnd without deadlocking. A null file name becomes an empty one, as
    // std::string cannot be built from null.
    return (backEnd ? *backEnd : FolderHelp()).Command(hwndCaller, pszFile ? pszFile : "", uCommand, dwData);
}

} // namespace win
