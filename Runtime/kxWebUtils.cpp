#include "Runtime/kxWebUtils.h"

#include "Runtime/kxRegistry.h"
#include "Runtime/kxShellAPI.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxSysUtils.h"
#include "platform/win/Kernel.h"
#include "platform/win/Registry.h"
#include "platform/win/Shell.h"

namespace {

std::string readDefault(win::HKEY Root, const std::string& Key) {
    try {
        return Trim(RegReadString(Root, Key, "", ""));
    } catch (const EkxRegistryError&) {
        return {};
    }
}

// The program of a command line: up to the closing quote of a quoted start, else (when
// CutAtBlank) up to the first blank.
std::string programOf(const std::string& Command, bool CutAtBlank) {
    if (!Command.empty() && Command.front() == '"') {
        size_t close = Command.find('"', 1);
        return Command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return CutAtBlank ? Command.substr(0, Command.find(' ')) : Command;
}

bool isWebScheme(const std::string& Scheme) {
    return Scheme == "http" || Scheme == "https" || Scheme == "mailto";
}

// The address as one argument of the browser's command line. The command-line splitter
// has no escape for a quote, so quotes go percent-encoded.
std::string browserArgument(std::string_view URL) {
    return win::QuoteArgument(StringReplace(URL, "\"", "%22", rfReplaceAll));
}

} // namespace

std::string DefaultWebbrowser() {
    if (GetWindowsVersion() <= wvWin2003R2)
        return programOf(readDefault(win::HKEY_CLASSES_ROOT, "http\\shell\\open\\command"), true);
    const std::string clients = "Software\\Clients\\StartMenuInternet";
    std::string name = readDefault(win::HKEY_CURRENT_USER, clients);
    if (name.empty())
        name = readDefault(win::HKEY_LOCAL_MACHINE, clients);
    if (name.empty())
        return {};
    return programOf(readDefault(win::HKEY_LOCAL_MACHINE, clients + "\\" + name + "\\Shell\\Open\\Command"), false);
}

bool Navigate(std::string_view URL, bool UseDefaultBrowser) {
    const std::string scheme = win::UrlScheme(URL);
    // Addresses come from data (home pages, search templates): nothing but web and mail
    // addresses may start a program.
    if (!scheme.empty() && !isWebScheme(scheme))
        return false;
    if (UseDefaultBrowser && !scheme.empty()) {
        std::string browser = DefaultWebbrowser();
        if (!browser.empty())
            return ShellExec("OPEN", browser, browserArgument(URL), win::SW_SHOW) > 32;
    }
    int32_t code = ShellExec(URL);
    if (code > 32)
        return true;
    // Underscores standing for blanks belong to local names only; an address keeps them.
    if ((code == win::SE_ERR_FNF || code == win::SE_ERR_PNF) && scheme.empty() &&
        URL.find('_') != std::string_view::npos)
        return ShellExec(StringReplace(URL, "_", " ", rfReplaceAll)) > 32;
    return false;
}
