// Child windows of a dialog: found by control number and class, reached by messages,
// invisible to the window directory, gone with their parent.
#include "test_WindowsSupport.h"

#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace win;
using testsupport::Unique;

namespace {

// Builds a dialog with child controls and checks how they are looked up, written to and destroyed.
// Each test starts with a new dialog, and Child adds controls whose procedures note in Texts and
// Destroyed what reached them. Those procedures refer to the fixture, so the dialog and its
// children have to go before it does.
class ChildWindows : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureCoreApplication();
        Dialog = CreateTopLevelWindow(Unique("#32770"), "Dialog", nullptr);
        ASSERT_NE(Dialog, 0u);
    }
    void TearDown() override {
        // A test may already have destroyed the dialog itself.
        if (IsWindow(Dialog))
            DestroyWindow(Dialog);
    }
    HWND Child(int Id, const std::string& ClassName) {
        return CreateChildWindow(Dialog, Id, ClassName, [this, Id](HWND, UINT Msg, WPARAM, LPARAM LParam) -> LRESULT {
            // For WM_SETTEXT the LPARAM points to the text; control 8147 given "Kopf" is noted as
            // "8147=Kopf".
            if (Msg == WM_SETTEXT)
                Texts.push_back(std::to_string(Id) + "=" + reinterpret_cast<const char*>(LParam));
            if (Msg == WM_DESTROY)
                Destroyed.push_back(Id);
            return 0;
        });
    }
    HWND Dialog = 0;
    std::vector<std::string> Texts;
    std::vector<int> Destroyed;
};

TEST_F(ChildWindows, AreFoundByNumberAndClassAndReachedByMessages) {
    const HWND Ok = Child(1, "Button");
    const HWND Edit = Child(8147, "Edit");
    const HWND Radio = Child(1056, "Button");
    EXPECT_EQ(GetDlgItem(Dialog, 8147), Edit);
    EXPECT_EQ(GetDlgCtrlID(Edit), 8147);
    EXPECT_EQ(GetParent(Edit), Dialog);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetDlgItem(Dialog, 4711), 0u);
    EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
    EXPECT_EQ(GetDlgItem(Edit, 1), 0u); // not a child of the edit
    // In the order they were made, the class compared without regard to case.
    EXPECT_EQ(FindWindowExA(Dialog, 0, "button", nullptr), Ok);
    // The search goes on behind the given child: after Ok it passes over Edit, whose class
    // differs, and reaches Radio.
    EXPECT_EQ(FindWindowExA(Dialog, Ok, "Button", nullptr), Radio);
    EXPECT_EQ(FindWindowExA(Dialog, Radio, "Button", nullptr), 0u);
    EXPECT_EQ(FindWindowExA(Dialog, 0, nullptr, nullptr), Ok);

    EXPECT_TRUE(SetDlgItemTextA(Dialog, 8147, "Kopf"));
    EXPECT_FALSE(SetDlgItemTextA(Dialog, 4711, "nichts"));
    // Only one entry: the call for the missing number 4711 reached no control.
    EXPECT_EQ(Texts, std::vector<std::string>{"8147=Kopf"});
    char Buffer[32] = {0};
    EXPECT_GT(GetClassNameA(Edit, Buffer, int(sizeof Buffer)), 0);
    EXPECT_STREQ(Buffer, "Edit");
}

TEST_F(ChildWindows, StayOutOfTheDirectoryAndGoWithTheirParent) {
    const HWND Ok = Child(1, "Button");
    Child(2, "Button");
    EXPECT_EQ(FindWindowA("Button", nullptr), 0u);
    bool Listed = false;
    EnumWindows(
        [](HWND Window, LPARAM Found) -> BOOL {
            if (GetParent(Window) != 0)
                *reinterpret_cast<bool*>(Found) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&Listed));
    EXPECT_FALSE(Listed);
    // A child cannot be made under a parent that does not exist.
    EXPECT_EQ(CreateChildWindow(0x7FFFFFF0, 3, "Button", nullptr), 0u);

    ASSERT_TRUE(DestroyWindow(Dialog));
    // Destroying the dialog delivers WM_DESTROY to the children in creation order before the call
    // returns.
    EXPECT_EQ(Destroyed, (std::vector<int>{1, 2}));
    EXPECT_FALSE(IsWindow(Ok));
    EXPECT_FALSE(PostMessageA(Ok, WM_SETTEXT, 0, 0));
}

} // namespace
