/*
 * Turns command lists into one comma text, sends it to another window and reads file version
 * numbers. The parameter sender collects the command line and passes it to the list sender, which
 * joins the items and hands the text to SendStringWithWMCopyData, where the message is sent. That
 * call blocks until the receiver replies or the timeout from SuiteSendTimeout ends the wait. The
 * only shared state is the atomic timeout override.
 */
#include "database/DVSystem.h"

#include "database/DVSoft.h"
#include "database/kxVZBLConnection.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Module.h"

#include <atomic>
#include <vector>

namespace {

// 0 means that no override is set and the installation setting applies.
std::atomic<uint32_t> sendTimeout{0};

// Bytes from 128 up and the zero byte do not call for quotes.
bool needsQuotes(const std::string& Item) {
    for (unsigned char c : Item)
        if (c == ',' || c == '"' || (c >= 1 && c <= 32))
            return true;
    return false;
}

} // namespace

std::string SuiteCommaText(const vcl::TStrings* Items) {
    // Without this case a list with one empty item would give the same empty text as an empty
    // list.
    if (Items->Count() == 1 && (*Items)[0].empty())
        return "\"\"";
    std::string text;
    for (int32_t i = 0; i < Items->Count(); ++i) {
        if (i > 0)
            text += ',';
        const std::string& item = (*Items)[i];
        if (!needsQuotes(item)) {
            text += item;
            continue;
        }
        // Inner quotes are doubled so that the reader can tell them from the closing one: the
        // items a b, an empty one and x\"y give \"a b\",,\"x\"\"y\".
        text += '"';
        for (char c : item) {
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

uint32_t SuiteSendTimeout() {
    if (const uint32_t set = sendTimeout.load())
        return set;
    const std::string setting = InstallationSetting("Suite", "SendTimeout");
    const int32_t value = vcl::StrToIntDef(setting, 0);
    // A missing, non-numeric, zero or negative setting falls back to 10000.
    return value > 0 ? uint32_t(value) : 10000;
}

void SetSuiteSendTimeout(uint32_t Milliseconds) {
    sendTimeout.store(Milliseconds);
}

bool SendStringWithWMCopyData(win::HWND Window, const std::string& Text) {
    // The receiver reads up to the zero byte: an inner one would cut the text silently.
    if (Text.find('\0') != std::string::npos)
        return false;
    std::vector<char> copy(Text.begin(), Text.end());
    copy.push_back('\0');
    win::COPYDATASTRUCT data{};
    data.dwData = WMCD_COMMANDLINE;
    // The size includes the closing zero, so a text of 3 characters sends 4 bytes. The buffer is
    // local and must last until the send call returns.
    data.cbData = win::DWORD(copy.size());
    data.lpData = copy.data();
    const win::WPARAM sender = vcl::Application ? win::WPARAM(vcl::Application->Handle()) : 0;
    win::DWORD_PTR reply = 0;
    if (!win::SendMessageTimeoutA(Window, win::WM_COPYDATA, sender, win::LPARAM(&data), win::SMTO_ABORTIFHUNG,
                                  SuiteSendTimeout(), &reply))
        return false;
    return reply == 1;
}

bool SendStringsWithWMCopyData(win::HWND Window, const vcl::TStrings* Items) {
    // The items are checked before they are joined, so a refused list costs no text building.
    for (int32_t i = 0; i < Items->Count(); ++i)
        if ((*Items)[i].find('\0') != std::string::npos)
            return false;
    return SendStringWithWMCopyData(Window, SuiteCommaText(Items));
}

bool SendParamStrWithWMCopyData(win::HWND Window) {
    vcl::TStringList params;
    ParamStrToStrings(&params);
    return SendStringsWithWMCopyData(Window, &params);
}

bool GetBuildInfo(const std::string& FileName, uint16_t& Major, uint16_t& Minor, uint16_t& Release, uint16_t& Build) {
    // Cleared first, so that each early return leaves defined values.
    Major = Minor = Release = Build = 0;
    win::DWORD handle = 0;
    const win::DWORD size = win::GetFileVersionInfoSizeA(FileName.c_str(), &handle);
    if (size == 0)
        return false;
    std::vector<uint8_t> data(size);
    if (!win::GetFileVersionInfoA(FileName.c_str(), handle, size, data.data()))
        return false;
    win::LPVOID fixed = nullptr;
    win::UINT length = 0;
    // The pointer returned refers into data, which must therefore outlive its use.
    if (win::VerQueryValueA(data.data(), "\\", &fixed, &length) && fixed && length >= sizeof(win::VS_FIXEDFILEINFO)) {
        const auto* info = static_cast<const win::VS_FIXEDFILEINFO*>(fixed);
        // Each 32-bit value packs two parts, the first in its high word: 0x00020003 gives Major 2
        // and Minor 3.
        Major = uint16_t(info->dwFileVersionMS >> 16);
        Minor = uint16_t(info->dwFileVersionMS & 0xFFFF);
        Release = uint16_t(info->dwFileVersionLS >> 16);
        Build = uint16_t(info->dwFileVersionLS & 0xFFFF);
    }
    return true;
}
