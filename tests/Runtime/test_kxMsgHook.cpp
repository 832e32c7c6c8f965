// The runtime's message-box hook and the default answer without a real box.
#include "Runtime/kxMsgHook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(kxMsgHook, DefaultButtonOfEachButtonSet) {
    struct Case {
        uint32_t Flags;
        int32_t Result;
    };
    const Case cases[] = {
        {0x0, 1},            // OK
        {0x1, 1},            // OK, Cancel
        {0x101, 2},          // ... second button
        {0x2, 3},            // Abort, Retry, Ignore
        {0x202, 5},          // ... third
        {0x3, 6},            // Yes, No, Cancel
        {0x103, 7},          // ... second: No
        {0x4, 6},            // Yes, No
        {0x5, 4},            // Retry, Cancel
        {0x6, 6},            // Yes, Yes to all, No, No to all
        {0x306, 11},         // ... fourth
        {0x7, 6},            // Yes, No, No to all
        {0x8, 6},            // Yes, Yes to all, No to all
        {0x9, 6},            // Yes, Yes to all, No
        {0x40A, 2},          // five buttons, the fifth: Cancel
        {0xB, 6},            // Yes, No, No to all, Cancel
        {0xC, 6},            // Yes, Yes to all, No to all, Cancel
        {0x10D, 10},         // Yes, Yes to all, No, Cancel: second
        {0xE, 2},            // Cancel only
        {0xF, 2},            // no buttons: closed
        {0x304, 6},          // a button the set does not have: the first
        {0x501, 1},          // default values above the fifth: the first
        {0x4000 | 0x100, 9}, // OK and Help, the second
        {0x6000 | 0x100, 1}, // no help button with MB_TASKMODAL
        {0x4000 | 0xF, 9},   // only the help button
        {0x40010 | 0x4, 6},  // icon and top-most bits change nothing
        {0xF0000103, 7},     // nor the never-show-again bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultButtonResult(c.Flags), c.Result) << std::hex << c.Flags;
}

TEST(kxMsgHook, HookAnswersUntilRemoved) {
    struct Call {
        std::string Text;
        std::string Caption;
        uint32_t Flags;
    };
    std::vector<Call> calls;
    SetMessageBoxHook([&](const std::string& text, const std::string& caption, uint32_t flags) {
        calls.push_back({text, caption, flags});
        return 7;
    });
    EXPECT_EQ(RuntimeMessageBox("Frage?", "Titel", 0x3), 7);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Text, "Frage?");
    EXPECT_EQ(calls[0].Caption, "Titel");
    EXPECT_EQ(calls[0].Flags, 0x3u);

    SetMessageBoxHook(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RuntimeMessageBox("Gr\xFC\xDF"
                                "e",
                                "", 0x103),
              7)
        << "the default button's result";
    EXPECT_EQ(RuntimeMessageBox("Text", "Titel", 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Grüße\nTitel: Text\n");
    EXPECT_EQ(calls.size(), 1u);
}

} // namespace
