/*
 * Wraps the message box, input dialog and window calls for the dial-up manager and holds its text
 * helpers. The window helpers work through the global application object and allow for its being
 * null. ParamsToCommaText and SendStringWithWMCopyData belong together: the first packs the
 * command line into one string, the second delivers it to another window.
 */
#include "dialup/WahlfixPackage.h"

#include "Runtime/kxStr.h"
#include "controls/kxDialogs.h"
#include "controls/kxVclUtils.h"
#include "platform/vcl/System.h"
#include "platform/win/Module.h"
#include "platform/win/Shell.h"
#include "platform/win/User.h"

#include <vector>

namespace wahlfix {

namespace {

// Must stay equal to the constant of the same name in dialup/RasDialDialog.h.
constexpr win::ULONG_PTR WMCD_COMMANDLINE = 1036;

std::string Title() {
    return vcl::Application ? vcl::Application->Title() : std::string();
}

} // namespace

int32_t MsgBox(vcl::TCustomForm* Owner, const std::string& Text, uint32_t Flags) {
    std::string text = Text;
    // The program's own three bits are removed here and come back as MB_HTMLMSG; bold and red
    // imply HTML. With both set, "Hi" has the bold tag inside the font tag.
    uint32_t flags = Flags & ~(MB_HTML | MB_BOLD | MB_RED);
    if (Flags & (MB_HTML | MB_BOLD | MB_RED)) {
        flags |= ::MB_HTMLMSG;
        if (Flags & MB_BOLD)
            text = "<b>" + text + "</b>";
        if (Flags & MB_RED)
            text = "<font color=\"#FF0000\">" + text + "</font>";
    }
    const win::HWND owner = Owner ? Owner->Handle() : 0;
    return ::MsgBoxEx(owner, Title(), "", text, "", flags, vcl::TPoint{-1, -1}, 0);
}

void MsgWarn(const std::string& Text) {
    ::MsgWarn(Text);
}

bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
    TkxInputDialog dialog(0, Caption, Prompt, 0, -1, -1);
    dialog.edtInput->SetText(Value);
    // On cancel, Value keeps what the caller passed in.
    if (!dialog.Execute())
        return false;
    Value = dialog.edtInput->Text();
    return true;
}

void RecenterForm(vcl::TCustomForm* Form) {
    ::RecenterForm(Form, 1);
}

void ShowApplication() {
    if (!vcl::Application)
        return;
    // Every window of ours belongs to this one thread, so there is no other thread's input
    // to attach to; the window manager decides over other programs' windows. The hidden
    // application window has no place on the screen: its active (else main) form comes
    // forward in its stead.
    if (!win::SetForegroundWindow(vcl::Application->Handle()))
        vcl::Application->BringToFront();
}

void HideApplication() {
    if (vcl::Application)
        win::ShowWindow(vcl::Application->Handle(), win::SW_HIDE);
}

std::string ParamsToCommaText(int32_t Index) {
    std::string result;
    for (int32_t i = Index < 0 ? 1 : Index; i <= vcl::ParamCount(); ++i) {
        // An empty parameter still adds two quotes, so an empty result means that nothing has been
        // written yet. The parameters a b and c"d become "a b","c""d".
        if (!result.empty())
            result += ",";
        result += '"';
        for (char c : vcl::ParamStr(i))
            result += c == '"' ? std::string("\"\"") : std::string(1, c);
        result += '"';
    }
    return result;
}

std::string GetBracketedText(const std::string& Text, TBracket Index) {
    // The rows follow the order of TBracket, whose value is the index.
    static const char* const pairs[][2] = {{"(", ")"}, {"[", "]"}, {"{", "}"}, {"<", ">"}, {"/*", "*/"}, {"(*", "*)"}};
    const std::string open = pairs[Index][0], close = pairs[Index][1];
    const size_t start = Text.find(open);
    if (start == std::string::npos)
        return {};
    const size_t end = Text.find(close, start + open.size());
    if (end == std::string::npos)
        return {};
    return Text.substr(start + open.size(), end - start - open.size());
}

int32_t CompareLength(const std::string& A, const std::string& B, bool Trimmed) {
    // " ab " against "abc" gives 1 untrimmed (4 to 3) and -1 trimmed (2 to 3).
    const size_t a = Trimmed ? Trim(A).size() : A.size();
    const size_t b = Trimmed ? Trim(B).size() : B.size();
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool SendStringWithWMCopyData(win::HWND Window, const std::string& Text) {
    std::vector<char> copy(Text.begin(), Text.end());
    // The zero is counted in cbData, so "abc" travels as 4 bytes.
    copy.push_back('\0');
    win::COPYDATASTRUCT data{};
    data.dwData = WMCD_COMMANDLINE;
    data.cbData = win::DWORD(copy.size());
    data.lpData = copy.data();
    const auto module = win::WPARAM(reinterpret_cast<uintptr_t>(win::GetModuleHandleA(nullptr)));
    // SendMessageA returns after the receiver has handled the message, so the local buffer
    // outlives its use; a posted message would not give that.
    win::SendMessageA(Window, win::WM_COPYDATA, module, win::LPARAM(&data));
    return true;
}

} // namespace wahlfix
