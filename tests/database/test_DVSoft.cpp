// The framework base: text and byte routines, GUIDs, the counted object, the owning
// lists, the write-through stream, the lock interface and the observer.
#include "database/DVSoft.h"
#include "database/DVThread.h"
#include "database/Observer.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string TempFolder(const char* name) {
    std::string tmpl = std::string(std::getenv("HOME")) + "/" + name + "-XXXXXX";
    return ::mkdtemp(tmpl.data());
}

class TCounted : public TDVItem {
public:
    TCounted(int& alive, bool noRefCount = false) : FAlive(alive) {
        ++FAlive;
        FNoRefCount = noRefCount;
    }
    ~TCounted() override { --FAlive; }

private:
    int& FAlive;
};

} // namespace

TEST(DVSoftText, RoutinesAsTables) {
    struct NumCase {
        const char* text;
        int32_t width;
        const char* out;
    } nums[] = {{" 42 ", 5, "   42"}, {"4a2", 5, "4a2"}, {" 4a2 ", 5, "4a2"}, {"", 5, ""}, {"123456", 3, "123456"}};
    for (const auto& c : nums)
        EXPECT_EQ(NumRight(c.text, c.width), c.out) << '"' << c.text << '"';
    EXPECT_EQ(ToRight("longer", 3), "longer");
    EXPECT_EQ(ToRight("ab", 4), "  ab");

    struct PathCase {
        const char* in;
        const char* out;
    } paths[] = {{"", ""}, {"a/", "a/"}, {"a\\", "a\\"}, {"a", "a/"}};
    for (const auto& c : paths)
        EXPECT_EQ(WithBackSlash(c.in), c.out) << c.in;

    std::string s;
    ConCatSepStr(s, "a", ", ");
    EXPECT_EQ(s, "a");
    ConCatSepStr(s, "", ", ");
    EXPECT_EQ(s, "a");
    ConCatSepStr(s, "b", ", ");
    EXPECT_EQ(s, "a, b");
    EXPECT_EQ(GetConCatSepStr("x", "y", ";"), "x;y");
    EXPECT_EQ(iif(true, "J", "N"), "J");
    EXPECT_EQ(iif(false, 1, 2), 2);
    EXPECT_STREQ(BoolJN[true], "J");
    EXPECT_STREQ(BoolJN[false], "N");
    EXPECT_TRUE(AndMask(0x6, 0x2));
    EXPECT_FALSE(AndMask(0x6, 0x9));
}

TEST(DVSoftBytes, RoundTripOfEveryByteAndComparison) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const TDVBytes bytes = StrToBin(all);
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(BinToStr(bytes), all);
    EXPECT_TRUE(SameBin({}, {}));
    EXPECT_TRUE(SameBin(bytes, StrToBin(all)));
    EXPECT_FALSE(SameBin(StrToBin("ab"), StrToBin("abc")));
    EXPECT_FALSE(SameBin(StrToBin("ab"), StrToBin("aB")));
    EXPECT_TRUE(StrToBin("").empty());
}

TEST(DVSoftGUID, PackedFormWithoutRepeats) {
    const std::regex form("[0-9A-F]{32}");
    std::set<std::string> seen;
    for (int i = 0; i < 100000; ++i) {
        std::string g = PackedGUID();
        ASSERT_TRUE(std::regex_match(g, form)) << g;
        ASSERT_TRUE(seen.insert(std::move(g)).second);
    }
    const std::string twice = DoublePackedGUID();
    EXPECT_EQ(twice.size(), 64u);
    EXPECT_NE(twice.substr(0, 32), twice.substr(32));
}

TEST(DVSoftParams, ParamStrToStringsLeavesTheProgramOut) {
    const std::string saved = win::GetCommandLineA();
    win::SetCommandLineText("prog /a \"b c\"");
    vcl::TStringList list;
    list.Add("old");
    ParamStrToStrings(&list);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "/a");
    EXPECT_EQ(list[1], "b c");
    win::SetCommandLineText(saved);
}

TEST(TDVInterfacedObject, CountsAndFreesAtZero) {
    int alive = 0;
    auto* object = new TCounted(alive);
    EXPECT_EQ(object->RefCount(), 0); // 0 after construction
    EXPECT_EQ(object->AddRef(), 1);
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(alive, 0);

    auto* uncounted = new TCounted(alive, true);
    EXPECT_EQ(uncounted->AddRef(), -1);
    EXPECT_EQ(uncounted->Release(), -1);
    EXPECT_EQ(alive, 1);
    delete uncounted;
    EXPECT_EQ(alive, 0);
}

TEST(TDVInterfacedObjectDeathTest, DestroyedWhileReferencedIsReported) {
    int alive = 0;
    EXPECT_DEATH(
        {
            auto* object = new TCounted(alive);
            object->AddRef();
            delete object;
#ifdef NDEBUG
            std::abort(); // without assertions the line on stderr is the report
#endif
        },
        "destroyed with reference count 1");
}

TEST(TDVItemList, RemoveDeleteExchangeAndIndexOf) {
    class TList : public TDVItemList {
    public:
        vcl::TObject* Add(vcl::TObject* item) {
            AddOwned(item);
            return item;
        }
    } list;
    int alive = 0;
    auto* a = list.Add(new TCounted(alive));
    auto* b = list.Add(new TCounted(alive));
    auto* c = list.Add(new TCounted(alive));
    TCounted stranger(alive);
    EXPECT_EQ(list.Remove(&stranger), -1);
    EXPECT_EQ(alive, 4);
    EXPECT_EQ(list.Remove(b), 1); // freed, former index
    EXPECT_EQ(alive, 3);
    list.Exchange(0, 1);
    EXPECT_EQ(list.IndexOf(c), 0);
    EXPECT_EQ(list.IndexOf(a), 1);
    EXPECT_THROW(list.Delete(2), vcl::EListError);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
    list.Clear();
    EXPECT_EQ(alive, 1); // the stranger
}

TEST(TDVItemKeyList, FindsByKeyAndKeepsTheFirstOfADuplicateKey) {
    int alive = 0;
    {
        TDVItemKeyList list;
        auto* zeta = new TCounted(alive);
        auto* alpha = new TCounted(alive);
        auto* second = new TCounted(alive);
        list.AddItem("Zeta", zeta);
        list.AddItem("Alpha", alpha);
        list.AddItem("zeta", second);
        EXPECT_EQ(list.Count(), 3);
        EXPECT_EQ(list.GetItem(2), second);
        EXPECT_EQ(list.FindItem("ALPHA"), alpha);
        EXPECT_EQ(list.FindItem("Zeta"), zeta);
        EXPECT_EQ(list.FindItem("Beta"), nullptr);
    }
    EXPECT_EQ(alive, 0); // all three owned and freed
}

TEST(TDVObserver, NotifiesFromTheLastRegisteredToTheFirst) {
    vcl::TObject owner, sender;
    TDVObserver observer(&owner);
    std::vector<std::string> calls;
    for (const char* name : {"first", "second", "third"})
        observer.AddHandler([&calls, name, &sender](TDVObserver* o, vcl::TObject* s, int32_t code, intptr_t, intptr_t) {
            EXPECT_EQ(s, &sender);
            EXPECT_EQ(o->Owner()->ClassName(), "TObject");
            calls.push_back(std::string(name) + ":" + std::to_string(code));
        });
    observer.Notify(&sender, 7);
    EXPECT_EQ(calls, (std::vector<std::string>{"third:7", "second:7", "first:7"}));
    observer.Clear();
    observer.Notify(&sender, 1);
    EXPECT_EQ(calls.size(), 3u);
}

TEST(ICriticalSection, ReentrantExcludesOthersAndFreedWithTheLastReference) {
    ICriticalSectionPtr lock = GetCriticalSection();
    lock->Enter();
    lock->Enter(); // the owner enters again
    std::atomic<bool> entered{false};
    std::thread other([&] {
        TDVLockGuard guard(lock.get());
        entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    lock->Leave();
    EXPECT_FALSE(entered.load()) << "left once of twice";
    lock->Leave();
    other.join();
    EXPECT_TRUE(entered.load());
    auto* object = dynamic_cast<TCriticalSectionInterface*>(lock.get());
    EXPECT_EQ(object->RefCount(), 1);
    lock = nullptr; // freed here (ASan reports a leak otherwise)
}

TEST(TThreadsafeFileStream, ReplacesOwnFilesNeverFollowsALinkAndWritesThrough) {
    const std::string dir = TempFolder("stream");
    const std::string name = dir + "/log.xml";
    std::ofstream(name) << "old content";
    {
        TThreadsafeFileStream stream(name);
        EXPECT_EQ(stream.Size(), 0); // replaced, not appended to
        EXPECT_TRUE(::fcntl(stream.Handle(), F_GETFL) & O_DSYNC);
        struct stat st {};
        ASSERT_EQ(::fstat(stream.Handle(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        stream.WriteBuffer("line\r\n", 6);
        // Another process reads what was written while the stream is open.
        const pid_t reader = ::fork();
        if (reader == 0) {
            std::ifstream in(name, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ::_exit(text == "line\r\n" ? 0 : 1);
        }
        int status = 0;
        ::waitpid(reader, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string victim = dir + "/victim";
    std::ofstream(victim) << "keep";
    const std::string link = dir + "/link.xml";
    fs::create_symlink(victim, link);
    EXPECT_THROW(TThreadsafeFileStream stream(link), vcl::EOSError);
    std::ifstream in(victim);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    try {
        TThreadsafeFileStream stream(dir + "/missing/x.xml");
        ADD_FAILURE();
    } catch (const vcl::EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), 2u); // the file (its folder) is not there
        EXPECT_NE(e.Message().find(vcl::SysErrorMessage(e.ErrorCode())), std::string::npos) << e.Message();
    }
    fs::remove_all(dir);
}

TEST(DVForceDirectories, TwoThreadsMakeTheSameTree) {
    const std::string dir = TempFolder("force");
    const std::string deep = dir + "/a/b/c/d/e/f";
    std::atomic<int> ok{0};
    std::thread one([&] { ok += DVForceDirectories(deep); });
    std::thread two([&] { ok += DVForceDirectories(deep); });
    one.join();
    two.join();
    EXPECT_EQ(ok.load(), 2);
    EXPECT_TRUE(DVForceDirectories(deep)); // exists already
    std::ofstream(dir + "/file") << "x";
    EXPECT_FALSE(DVForceDirectories(dir + "/file/below"));
    fs::remove_all(dir);
}

TEST(DVSoftControls, AdjCtrlsAndPopupUnderControl) {
    vcl::TForm form(vcl::Application);
    std::vector<vcl::TButton*> panels; // owned by the form
    for (int i = 0; i < 2; ++i) {
        panels.push_back(new vcl::TButton(&form));
        panels.back()->SetParent(&form);
    }
    panels[0]->SetBounds(10, 5, 50, 20);
    panels[1]->SetBounds(0, 5, 20, 20);
    AdjCtrls({panels[0], nullptr, panels[1]}, 4);
    EXPECT_EQ(panels[1]->Left(), 84);
    AdjCtrls({panels[1]}, 4); // fewer than two: nothing moves
    EXPECT_EQ(panels[1]->Left(), 84);

    class TRecordingMenu : public vcl::TPopupMenu {
    public:
        using vcl::TPopupMenu::TPopupMenu;
        std::vector<vcl::TPoint> Points;
        void Popup(int32_t X, int32_t Y) override { Points.push_back({X, Y}); }
    } menu(&form);
    const vcl::TPoint origin = panels[0]->ClientToScreen({0, 0});
    for (int corner = 0; corner <= 4; ++corner)
        PopupUnderControl(&menu, panels[0], corner);
    ASSERT_EQ(menu.Points.size(), 4u); // corner 4 does nothing
    EXPECT_EQ(menu.Points[0].X, origin.X);
    EXPECT_EQ(menu.Points[1].Y, origin.Y + 20);
    EXPECT_EQ(menu.Points[2].X, origin.X + 50);
    EXPECT_EQ(menu.Points[3].X, origin.X + 50);
    EXPECT_EQ(menu.Points[3].Y, origin.Y + 20);
    EXPECT_FALSE(ExistsMaximizedMDIChild());
}
