/*
 * Turns a MAPI message into one command line for xdg-email and reports how that program ended.
 * MAPISendMail checks and converts recipients, subject, text and attachments into an argument
 * list, then MailProgram finds the executable and RunAndWait starts it. Options come first and the
 * To addresses last. A bad recipient or attachment returns before a process exists, so a message
 * is handed over whole or not at all. The calling thread stays inside the call until the child
 * ends, but messages are pumped meanwhile, so other code of the program can run during it.
 */
#include "platform/win/Mapi.h"

#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Windows.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace win {

namespace {

// xdg-email from PATH; empty when it is not installed.
std::string MailProgram() {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    // Walks the colon-separated parts and skips empty ones. With "/usr/bin::/bin" the parts are 0
    // to 8, an empty one at 9, and 10 to 14; then i becomes 15, past the size of 14, and the loop
    // ends.
    for (size_t i = 0; i <= folders.size();) {
        size_t end = std::min(folders.find(':', i), folders.size());
        if (end > i) {
            std::string candidate = folders.substr(i, end - i) + "/xdg-email";
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        i = end + 1;
    }
    return {};
}

// An address that is only an address: no option, no second address, no mail-address
// parameters.
bool IsPlainAddress(const std::string& Address) {
    if (Address.empty() || Address.front() == '-' || Address.find('@') == std::string::npos)
        return false;
    // The unsigned type matters: bytes from 128 up would be negative in a signed char and be
    // refused as control characters.
    for (unsigned char c : Address)
        if (c <= ' ' || c == 127 || std::string_view("?&,;<>\"'\\()[]").find(char(c)) != std::string_view::npos)
            return false;
    return true;
}

std::string AddressOf(const MapiRecipDesc& Recipient) {
    std::string address = Recipient.lpszAddress ? Recipient.lpszAddress : "";
    // The prefix is recognised in all upper or all lower case; "Smtp:" stays part of the address.
    if (address.size() >= 5 && (address.compare(0, 5, "SMTP:") == 0 || address.compare(0, 5, "smtp:") == 0))
        address.erase(0, 5);
    return address;
}

// Runs the program with the arguments and waits for its end; -1 when it could not be
// started or did not end normally.
int RunAndWait(const std::vector<std::string>& Args) {
    std::vector<char*> argv;
    // argv holds pointers into this copy, so it must stay alive and unchanged until posix_spawn
    // has returned.
    std::vector<std::string> utf8 = Args;
    for (std::string& arg : utf8)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps descriptors 0 to 2 and inherits none of the program's other files or
    // sockets.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    int rc = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which leads to the pumping wait below
        // instead of a blocked thread.
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return -1;
        // The program keeps running while the mail program starts.
        PumpMessagesWait(20);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ULONG MAPISendMail(LHANDLE, ULONG_PTR, lpMapiMessage lpMessage, FLAGS, ULONG) {
    if (!lpMessage)
        return MAPI_E_INVALID_MESSAGE;
    // The first element is a placeholder for the program path, filled in once the message has
    // passed its checks.
    std::vector<std::string> args{"", "--utf8"};
    std::vector<std::string> to;
    for (ULONG i = 0; i < lpMessage->nRecipCount; ++i) {
        const MapiRecipDesc& recipient = lpMessage->lpRecips[i];
        std::string address = AddressOf(recipient);
        if (!IsPlainAddress(address))
            return MAPI_E_UNKNOWN_RECIPIENT;
        switch (recipient.ulRecipClass) {
        case MAPI_TO:
            to.push_back(AnsiToUtf8(address));
            break;
        case MAPI_CC:
            args.insert(args.end(), {"--cc", AnsiToUtf8(address)});
            break;
        case MAPI_BCC:
            args.insert(args.end(), {"--bcc", AnsiToUtf8(address)});
            break;
        default:
            return MAPI_E_BAD_RECIPTYPE;
        }
    }
    if (lpMessage->lpszSubject && *lpMessage->lpszSubject)
        args.insert(args.end(), {"--subject", AnsiToUtf8(lpMessage->lpszSubject)});
    if (lpMessage->lpszNoteText && *lpMessage->lpszNoteText)
        args.insert(args.end(), {"--body", AnsiToUtf8(lpMessage->lpszNoteText)});
    for (ULONG i = 0; i < lpMessage->nFileCount; ++i) {
        const MapiFileDesc& file = lpMessage->lpFiles[i];
        std::string path = FullPathName(NativePath(file.lpszPathName ? file.lpszPathName : ""));
        DWORD attributes = GetFileAttributesA(path.c_str());
        if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        args.insert(args.end(), {"--attach", AnsiToUtf8(path)});
    }
    // The To addresses follow as plain arguments without an option name, which is why
    // IsPlainAddress refuses a leading "-".
    args.insert(args.end(), to.begin(), to.end());
    args[0] = MailProgram();
    if (args[0].empty())
        return MAPI_E_FAILURE;
    return RunAndWait(args) == 0 ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

} // namespace win
