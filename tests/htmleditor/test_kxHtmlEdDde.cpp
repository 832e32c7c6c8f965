// The shell DDE conversation of the editor: the names from the registry, the command
// parsers, ID lists, and a conversation with a client window of this thread.
#include "htmleditor/kxHtmlEd.h"

#include "WebSupport.h"

#include "Runtime/kxRegistry.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace webtest;

namespace {

// Writes below the current user's classes. The subtrees used here, htmlfile, Folder and Directory,
// are the same three that SetUp deletes, so a new root key needs a deletion there too.
void WriteClass(const std::string& Key, const std::string& Value) {
    RegWriteString(win::HKEY_CURRENT_USER, "Software\\Classes\\" + Key, "", Value);
}

// Only the open keys carry an application and a topic. The verbs come out of the command
// templates: "[ViewFolder(\"%l\", %I, %S)]" gives ViewFolder, the text between the bracket and the
// parenthesis.
void WriteShellNames() {
    WriteClass("htmlfile\\shell\\open\\ddeexec\\application", "IExplore");
    WriteClass("htmlfile\\shell\\open\\ddeexec\\topic", "WWW_OpenURL");
    WriteClass("Folder\\shell\\open\\ddeexec\\application", "Folders");
    WriteClass("Folder\\shell\\open\\ddeexec\\topic", "AppProperties");
    WriteClass("Folder\\shell\\open\\ddeexec", "[ViewFolder(\"%l\", %I, %S)]");
    WriteClass("Folder\\shell\\explore\\ddeexec", "[ExploreFolder(\"%l\", %I, %S)]");
    WriteClass("Directory\\shell\\find\\ddeexec", "[FindFolder(\"%l\", %I)]");
}

class kxHtmlEdDde : public ::testing::Test {
protected:
    // Removes what an earlier test wrote, so a test starts with no shell names in the registry.
    // Names already read into DDEVariables are not reset here; tests that need current ones call
    // GetDDEVariables again.
    void SetUp() override {
        TkxRegistry Registry;
        Registry.DeleteKey("\\Software\\Classes\\htmlfile");
        Registry.DeleteKey("\\Software\\Classes\\Folder");
        Registry.DeleteKey("\\Software\\Classes\\Directory");
    }
};

TEST_F(kxHtmlEdDde, NamesFromTheRegistryAndMissingKeys) {
    // Missing keys are no failure: the call still returns true and leaves the names empty.
    ASSERT_TRUE(GetDDEVariables());
    EXPECT_EQ(DDEVariables().HtmlApplication, "");
    EXPECT_EQ(DDEVariables().ViewVerb, "");
    // A command whose verb has no key is of no kind.
    EXPECT_EQ(GetCommandTypeFromDDEString("[ViewFolder(\"/tmp\", ,1)]"), ctOther);
    EXPECT_EQ(GetCommandTypeFromDDEString(""), ctOther);

    WriteShellNames();
    // The names are a snapshot of the registry, so they have to be read again after the keys are
    // written.
    ASSERT_TRUE(GetDDEVariables());
    const TDDEVariables& N = DDEVariables();
    EXPECT_EQ(N.HtmlApplication, "IExplore");
    EXPECT_EQ(N.HtmlTopic, "WWW_OpenURL");
    EXPECT_EQ(N.FolderApplication, "Folders");
    EXPECT_EQ(N.FolderTopic, "AppProperties");
    EXPECT_EQ(N.ViewVerb, "ViewFolder");
    EXPECT_EQ(N.ExploreVerb, "ExploreFolder");
    EXPECT_EQ(N.FindVerb, "FindFolder");
}

TEST_F(kxHtmlEdDde, CommandParsers) {
    WriteShellNames();
    ASSERT_TRUE(GetDDEVariables());
    // A show command of 3 is kept, while 10, +4 and a missing argument all come out as 1. A verb
    // that is unknown, or a command without its brackets, gives ctOther and an empty path.
    const struct {
        const char* Command;
        TDDECommandType Kind;
        const char* Path;
        int32_t ShowCmd;
    } Cases[] = {
        {"[ViewFolder(\"/home/u/Mails\", :1234:99, 1)]", ctView, "/home/u/Mails", 1},
        {"[ExploreFolder(\"/tmp\", :1:2, 10)]", ctExplore, "/tmp", 1},
        {"[ExploreFolder(\"/tmp\", :1:2, 3)]", ctExplore, "/tmp", 3},
        {"[FindFolder(\"\", 55)]", ctFind, "", 1},
        {"[FindFolder(\"x\", 1, +4)]", ctFind, "x", 1},
        {"[OpenFolder(\"/tmp\")]", ctOther, "", 1},
        {"ViewFolder(\"/tmp\")", ctOther, "", 1},
    };
    for (const auto& C : Cases) {
        std::string Path;
        uint8_t* Pidl = nullptr;
        // Starts at 0, a value no case expects, so the 1 in the table must have been stored by the
        // parser.
        int32_t Show = 0;
        EXPECT_EQ(ParseDDECommand(C.Command, Path, Pidl, Show), C.Kind) << C.Command;
        EXPECT_EQ(Path, C.Path) << C.Command;
        EXPECT_EQ(Show, C.ShowCmd) << C.Command;
        // Done for every case, whether or not a list came back, since DisposePIDL accepts null.
        DisposePIDL(Pidl);
    }
    EXPECT_EQ(GetShowCmdFromDDEString(""), 1);
    EXPECT_EQ(GetShowCmdFromDDEString("[a(\"b\", c, 7)]"), 7);
    EXPECT_EQ(GetShowCmdFromDDEString("[a(\"b\", c)]"), 1);
}

TEST_F(kxHtmlEdDde, AnIdListWithoutProcessIdIsNeverReadFromAnAddress) {
    // The number would be an address of this process: there is a list there, and it is
    // neither read nor freed.
    uint8_t* List = CreatePIDL(6);
    // A size field of 4 makes one item of four bytes, with the two-byte end mark behind it: a
    // well-formed list, had the number been taken for a pointer.
    List[0] = 4;
    const std::string Command = "[ViewFolder(\"\", " + std::to_string(uintptr_t(List)) + ", 1)]";
    EXPECT_EQ(GetPidlFromDDEString(Command), nullptr);
    EXPECT_EQ(List[0], 4);
    DisposePIDL(List);
    // Process id 0 is refused like a missing one, and a command without a second argument has no
    // list either.
    EXPECT_EQ(GetPidlFromDDEString("[ViewFolder(\"\", :12:0, 1)]"), nullptr);
    EXPECT_EQ(GetPidlFromDDEString("[ViewFolder(\"\")]"), nullptr);
}

// The shell's shared memory of the test: one list under handle 77 of this process.
uint8_t SharedList[] = {4, 0, 'a', 'b', 0, 0};
int Unlocked = 0, Freed = 0;

// Answers only the pair of handle 77 and this process id. Any other pair gets null, which stands
// for a lock that failed.
void* fakeLock(win::HANDLE Handle, win::DWORD Process) {
    return uintptr_t(Handle) == 77 && Process == win::DWORD(::getpid()) ? SharedList : nullptr;
}
win::BOOL fakeUnlock(void*) {
    ++Unlocked;
    return 1;
}
win::BOOL fakeFree(win::HANDLE, win::DWORD) {
    ++Freed;
    return 1;
}

TEST_F(kxHtmlEdDde, AnIdListInSharedMemoryIsCopied) {
    // Registered before the command is parsed, so that the lookup of the shared memory functions
    // ends at the fakes and their counters.
    win::RegisterBuiltinModule("shlwapi.dll",
                               {{"SHLockShared", 521, reinterpret_cast<win::FARPROC>(&fakeLock)},
                                {"SHUnlockShared", 522, reinterpret_cast<win::FARPROC>(&fakeUnlock)},
                                {"SHFreeShared", 523, reinterpret_cast<win::FARPROC>(&fakeFree)}});
    const std::string Command = "[ViewFolder(\"\", :77:" + std::to_string(::getpid()) + ", 1)]";
    uint8_t* Copy = GetPidlFromDDEString(Command);
    ASSERT_NE(Copy, nullptr);
    // The result must be a separate block, because the shared one is freed during the call and the
    // caller disposes of what it gets.
    EXPECT_NE(Copy, SharedList);
    EXPECT_EQ(GetPIDLSize(Copy), 6u);
    EXPECT_EQ(std::memcmp(Copy, SharedList, 6), 0);
    // One unlock and one free for one command: whoever reads the command also gives up the shared
    // memory.
    EXPECT_EQ(Unlocked, 1);
    EXPECT_EQ(Freed, 1);
    DisposePIDL(Copy);
    // Handle 78 is unknown to fakeLock, so the lock yields null and no list is returned.
    EXPECT_EQ(GetPidlFromDDEString("[ViewFolder(\"\", :78:" + std::to_string(::getpid()) + ", 1)]"), nullptr);
}

TEST(kxHtmlEdPidl, SizesCopiesAndBounds) {
    // Two items of 4 and 3 bytes, then the two-byte end mark: 4 + 3 + 2 = 9. The sizes include the
    // size fields themselves.
    const uint8_t List[] = {4, 0, 1, 2, 3, 0, 9, 0, 0};
    EXPECT_EQ(GetPIDLSize(nullptr), 0u);
    EXPECT_EQ(GetPIDLSize(List), 9u);
    EXPECT_EQ(CheckedPIDLSize(List, sizeof List), 9u);
    EXPECT_EQ(CheckedPIDLSize(List, 8), 0u); // the end mark lies outside
    const uint8_t Zero[] = {1, 0, 0, 0};
    EXPECT_EQ(CheckedPIDLSize(Zero, sizeof Zero), 0u); // an item smaller than its size field
    uint8_t* Copy = CopyPIDL(List);
    EXPECT_EQ(std::memcmp(Copy, List, 9), 0);
    uint8_t* Second = NextPIDL(Copy);
    EXPECT_EQ(Second, Copy + 4);
    // Behind the first item come only the three-byte item and the end mark, so two more steps run
    // off the list and give null.
    EXPECT_EQ(NextPIDL(NextPIDL(Second)), nullptr);
    DisposePIDL(Copy);
    DisposePIDL(nullptr);
    uint8_t* Fresh = CreatePIDL(4);
    // A new list is zeroed, so it reads as empty and measures just its end mark, whatever number
    // of bytes was requested.
    EXPECT_EQ(GetPIDLSize(Fresh), 2u);
    DisposePIDL(Fresh);
}

// A client window of this thread that records the acknowledgements it gets.
struct Client {
    Client() {
        // The handler keeps this pointer, so a Client must stay where it was constructed and must
        // not be copied.
        Window = win::AllocateHWnd([this](win::HWND W, win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam) {
            if (Msg == win::WM_DDE_ACK) {
                Acks.emplace_back(win::HWND(WParam), LParam);
                return win::LRESULT(0);
            }
            return win::DefWindowProcA(W, Msg, WParam, LParam);
        });
    }
    // Runs before the members are destroyed, so no late message can be recorded in a vector that
    // is gone.
    ~Client() { win::DeallocateHWnd(Window); }
    win::HWND Window = 0;
    std::vector<std::pair<win::HWND, win::LPARAM>> Acks;
};

// The application goes into the low word and the topic into the high word. String atoms start at
// 0xC000, so the shift is done unsigned; in a signed int it would overflow.
win::LPARAM atoms(const char* Application, const char* Topic) {
    return win::LPARAM((uint32_t(win::GlobalAddAtomA(Topic)) << 16) | win::GlobalAddAtomA(Application));
}

TEST_F(kxHtmlEdDde, AConversationOfThisThread) {
    WriteShellNames();
    TkxHtmlEdit Edit(nullptr);
    Client C;
    const win::LPARAM Html = atoms("IExplore", "WWW_OpenURL");
    // Switched off: passed on and never acknowledged.
    win::SendMessageA(Edit.DdeWindow(), win::WM_DDE_INITIATE, win::WPARAM(C.Window), Html);
    EXPECT_TRUE(C.Acks.empty());

    Edit.SetEnableDDE(true);
    // The right application with a foreign topic is not enough; both atoms have to match.
    win::SendMessageA(Edit.DdeWindow(), win::WM_DDE_INITIATE, win::WPARAM(C.Window), atoms("IExplore", "Other"));
    EXPECT_TRUE(C.Acks.empty());
    win::SendMessageA(Edit.DdeWindow(), win::WM_DDE_INITIATE, win::WPARAM(C.Window), Html);
    ASSERT_EQ(C.Acks.size(), 1u);
    EXPECT_EQ(C.Acks[0].first, Edit.DdeWindow());
    // The answer to an initiation carries the same pair of atoms back, and it arrives while the
    // message is being sent, without any event processing.
    EXPECT_EQ(C.Acks[0].second, Html);

    // An HTML file to open: the quoted name is navigated to, and the command acknowledged.
    const fs::path Dir = FreshFolder("dde");
    const std::string Page = WritePage(Dir / "p.htm", "<html><body>dde</body></html>");
    const std::string Text = "\"" + Page + "\",,-1,0,,,,";
    // One byte more than the text for its terminator. GHND memory is movable, so it has to be
    // locked to get a pointer for the copy.
    const win::HGLOBAL Memory = win::GlobalAlloc(win::GHND, Text.size() + 1);
    std::memcpy(win::GlobalLock(Memory), Text.c_str(), Text.size() + 1);
    win::GlobalUnlock(Memory);
    win::SendMessageA(Edit.DdeWindow(), win::WM_DDE_EXECUTE, win::WPARAM(C.Window),
                      win::PackDDElParam(win::WM_DDE_EXECUTE, 0, Memory));
    ASSERT_TRUE(WaitComplete(Edit));
    EXPECT_EQ(Edit.bodyOuterText(), u"dde");
    guitest::ProcessEvents(4); // the acknowledgement is posted
    ASSERT_EQ(C.Acks.size(), 2u);
    win::UINT_PTR Ack = 0, Handle = 0;
    // Unlike the first acknowledgement, whose value was a pair of atoms, this one packs a status
    // and the handle of the command and must be unpacked.
    ASSERT_TRUE(win::UnpackDDElParam(win::WM_DDE_ACK, C.Acks[1].second, &Ack, &Handle));
    EXPECT_EQ(Ack, 1u);
    EXPECT_EQ(Handle, Memory);
    // The command memory stays the client's and is released only after the acknowledgement has
    // named it.
    win::GlobalFree(Memory);
    // A handle that names no memory is dropped without acknowledgement.
    win::SendMessageA(Edit.DdeWindow(), win::WM_DDE_EXECUTE, win::WPARAM(C.Window), win::LPARAM(0x7FFF1234));
    guitest::ProcessEvents(4);
    EXPECT_EQ(C.Acks.size(), 2u);
}

TEST_F(kxHtmlEdDde, AnInitiationFromAnotherThreadIsNotAcknowledged) {
    WriteShellNames();
    TkxHtmlEdit Edit(nullptr);
    Edit.SetEnableDDE(true);
    win::HWND Foreign = 0;
    // The window belongs to the thread that creates it, which is what sets it apart from a Client
    // here. Joining first guarantees that Foreign is set before it is used.
    std::thread Other([&] { Foreign = win::AllocateHWnd([](auto...) { return win::LRESULT(0); }); });
    Other.join();
    Client Own;
    win::SendMessageA(Edit.DdeWindow(), win::WM_DDE_INITIATE, win::WPARAM(Foreign), atoms("IExplore", "WWW_OpenURL"));
    EXPECT_TRUE(Own.Acks.empty());
    win::DeallocateHWnd(Foreign);
}

TEST(kxHtmlEdDdeAtoms, AtomsAreCountedAndIgnoreCase) {
    const win::ATOM A = win::GlobalAddAtomA("Seitenwirt");
    EXPECT_GE(A, 0xC000);
    // Another spelling finds the same atom and raises its count to 2. Looking it up does not
    // count.
    EXPECT_EQ(win::GlobalAddAtomA("SEITENWIRT"), A);
    EXPECT_EQ(win::GlobalFindAtomA("seitenwirt"), A);
    char Buffer[5];
    // Five bytes hold four characters and the terminator, so the name is cut and the length
    // returned is that of the cut text.
    EXPECT_EQ(win::GlobalGetAtomNameA(A, Buffer, sizeof Buffer), 4u);
    EXPECT_STREQ(Buffer, "Seit");
    // Success is reported as 0. The first deletion lowers the count from 2 to 1 and the name is
    // still found; the second removes it, and a third returns the atom itself as the sign of
    // failure.
    EXPECT_EQ(win::GlobalDeleteAtom(A), 0);
    EXPECT_EQ(win::GlobalFindAtomA("Seitenwirt"), A);
    EXPECT_EQ(win::GlobalDeleteAtom(A), 0);
    EXPECT_EQ(win::GlobalFindAtomA("Seitenwirt"), 0);
    EXPECT_EQ(win::GlobalDeleteAtom(A), A);
    EXPECT_EQ(win::GlobalAddAtomA(""), 0);
    EXPECT_EQ(win::GlobalLock(win::HGLOBAL(12345)), nullptr);
}

} // namespace
