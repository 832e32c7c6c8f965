#include "Runtime/kxMsgHook.h"

#include "platform/win/CodePage.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// The modal results of the buttons of each button set, left to right.
const std::array<std::vector<int32_t>, 16>& ButtonRows() {
    static const std::array<std::vector<int32_t>, 16> rows{{
        {1},               // OK
        {1, 2},            // OK, Cancel
        {3, 4, 5},         // Abort, Retry, Ignore
        {6, 7, 2},         // Yes, No, Cancel
        {6, 7},            // Yes, No
        {4, 2},            // Retry, Cancel
        {6, 10, 7, 11},    // Yes, Yes to all, No, No to all
        {6, 7, 11},        // Yes, No, No to all
        {6, 10, 11},       // Yes, Yes to all, No to all
        {6, 10, 7},        // Yes, Yes to all, No
        {6, 10, 7, 11, 2}, // Yes, Yes to all, No, No to all, Cancel
        {6, 7, 11, 2},     // Yes, No, No to all, Cancel
        {6, 10, 11, 2},    // Yes, Yes to all, No to all, Cancel
        {6, 10, 7, 2},     // Yes, Yes to all, No, Cancel
        {2},               // Cancel
        {},                // no buttons
    }};
    return rows;
}

constexpr int32_t kHelpResult = 9;
constexpr int32_t kClosedResult = 2;

struct HookState {
    std::mutex Lock;
    TkxMessageBoxHook Hook;
};

HookState& State() {
    static HookState state;
    return state;
}

int32_t DefaultHook(const std::string& Text, const std::string& Caption, uint32_t Flags) {
    const std::string text = win::AnsiToUtf8(Text);
    if (Caption.empty())
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", win::AnsiToUtf8(Caption).c_str(), text.c_str());
    return DefaultButtonResult(Flags);
}

} // namespace

void SetMessageBoxHook(TkxMessageBoxHook Hook) {
    std::lock_guard<std::mutex> guard(State().Lock);
    State().Hook = std::move(Hook);
}

int32_t RuntimeMessageBox(const std::string& Text, const std::string& Caption, uint32_t Flags) {
    TkxMessageBoxHook hook;
    {
        std::lock_guard<std::mutex> guard(State().Lock);
        hook = State().Hook;
    }
    return hook ? hook(Text, Caption, Flags) : DefaultHook(Text, Caption, Flags);
}

int32_t DefaultButtonResult(uint32_t Flags) {
    std::vector<int32_t> row = ButtonRows()[Flags & MB_BUTTONSETMASK];
    if ((Flags & MB_HELPMASK) == MB_HELP)
        row.push_back(kHelpResult);
    if (row.empty())
        return kClosedResult;
    // The second to the fifth button can be chosen; any other value keeps the first.
    const size_t chosen = (Flags & MB_DEFBUTTONMASK) >> 8;
    return chosen <= 4 && chosen < row.size() ? row[chosen] : row.front();
}
