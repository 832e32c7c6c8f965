/*
 * Checks the base layer of the object model: class names, reference counting through IPtr and
 * Supports, FreeAndNil, and access to the command line. Small helper classes make lifetimes
 * visible, one by counting its living objects and one by returning to a pool instead of being
 * deleted. The count lives in the object, so pointers to different interfaces, or made separately
 * from one raw pointer, share it. The command line is state of the whole process, so the test that
 * changes it puts it back.
 */
#include "platform/vcl/Classes.h"
#include "platform/vcl/System.h"
#include "platform/win/Kernel.h"
#include "platform/win/Module.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace vcl;

namespace {

class IGreeter : public virtual IInterface {
public:
    virtual std::string Greet() const = 0;
};

class ICounter : public virtual IInterface {
public:
    virtual int Next() = 0;
};

class TGreeter : public TInterfacedObject, public IGreeter, public ICounter {
public:
    // The counter belongs to the test and must outlive the object, because the destructor counts
    // it down again.
    explicit TGreeter(int* alive = nullptr) : FAlive(alive) {
        if (FAlive)
            ++*FAlive;
    }
    ~TGreeter() override {
        if (FAlive)
            --*FAlive;
    }
    std::string Greet() const override { return "Hallo"; }
    int Next() override { return ++FValue; }

private:
    int* FAlive;
    int FValue = 0;
};

// Goes back to its pool instead of being freed when the last reference goes.
class TPooled : public TInterfacedObject {
public:
    explicit TPooled(std::vector<TPooled*>& pool) : FPool(pool) {}
    // Replaces the deletion at count 0, so the pool then holds a bare pointer and whoever empties
    // it has to delete the object.
    int32_t Release() override {
        int32_t count = --FRefCount;
        if (count == 0)
            FPool.push_back(this);
        return count;
    }

private:
    std::vector<TPooled*>& FPool;
};

} // namespace

TEST(System, ClassNameWithoutNamespaces) {
    TStringList list;
    TObject object;
    TGreeter greeter;
    EXPECT_EQ(list.ClassName(), "TStringList");
    EXPECT_EQ(object.ClassName(), "TObject");
    EXPECT_EQ(greeter.ClassName(), "TGreeter");
    TObject* base = &list;
    EXPECT_EQ(base->ClassName(), "TStringList");
}

TEST(System, SmartPointerCountsReferences) {
    int alive = 0;
    auto* raw = new TGreeter(&alive);
    // A new object starts at 0, and the first IPtr makes it 1.
    EXPECT_EQ(raw->RefCount(), 0);
    {
        IPtr<IGreeter> a(raw);
        EXPECT_EQ(raw->RefCount(), 1);
        IPtr<IGreeter> b = a;
        EXPECT_EQ(raw->RefCount(), 2);
        // Moving hands the reference over, so the count stays at 2 and b is left empty.
        IPtr<IGreeter> c = std::move(b);
        EXPECT_EQ(raw->RefCount(), 2);
        EXPECT_FALSE(b);
        EXPECT_EQ(c->Greet(), "Hallo");
        IPtr<IInterface> base = c;
        EXPECT_EQ(raw->RefCount(), 3);
        // Another interface of the same object shares the one count.
        IPtr<ICounter> counter = Supports<ICounter>(base);
        ASSERT_TRUE(counter);
        EXPECT_EQ(counter->Next(), 1);
        EXPECT_EQ(raw->RefCount(), 4);
        a = nullptr;
        c.reset();
        // After a and c let go, base and counter hold the last two references, so the object still
        // lives here and dies with the block.
        base = counter;
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(System, SupportsAnswersEmptyForOtherInterfaces) {
    class TPlain : public TInterfacedObject {};
    IPtr<IInterface> plain(new TPlain);
    EXPECT_FALSE(Supports<IGreeter>(plain));
    EXPECT_FALSE(Supports<IGreeter>(IPtr<IInterface>()));
    IPtr<IInterface> self = plain;
    EXPECT_EQ(self, plain);
}

TEST(System, PoolingSubclassKeepsItsObjects) {
    std::vector<TPooled*> pool;
    auto* object = new TPooled(pool);
    {
        IPtr<TPooled> a(object);
        // A second pointer made from the raw object raises the same count to 2, so leaving the
        // block puts the object into the pool once and not twice.
        IPtr<TPooled> b(object);
    }
    ASSERT_EQ(pool.size(), 1u);
    EXPECT_EQ(pool[0], object);
    // Taken from the pool again, it counts afresh.
    {
        IPtr<TPooled> again(pool.back());
        pool.pop_back();
        EXPECT_EQ(again->RefCount(), 1);
    }
    ASSERT_EQ(pool.size(), 1u);
    // Release never frees a TPooled, so the test has to.
    delete pool.back();
}

TEST(System, CountingIsAtomic) {
    int alive = 0;
    IPtr<TGreeter> shared(new TGreeter(&alive));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // Four threads make 80000 copies in all, and a single lost update would leave a
                // count other than 1 or free the object early.
                IPtr<TGreeter> copy = shared;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared->RefCount(), 1);
    EXPECT_EQ(alive, 1);
}

TEST(System, FreeAndNilClearsFirst) {
    auto* list = new TStringList;
    FreeAndNil(list);
    EXPECT_EQ(list, nullptr);
    FreeAndNil(list);
}

TEST(System, ParamStrGivesTheRawArgumentsAndTheProgramFile) {
    // Kept so that the last line can restore the command line for later tests.
    const std::string saved = win::GetCommandLineA();
    const char* argv[] = {"prog", "/Quit", "/Name=M\xFCller GmbH"};
    win::SetCommandLine(3, argv);
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(1), "/Quit");
    EXPECT_EQ(ParamStr(2), "/Name=M\xFCller GmbH");
    EXPECT_EQ(ParamStr(3), "");
    EXPECT_EQ(ParamStr(4), "");
    EXPECT_EQ(ParamStr(-1), "");
    EXPECT_EQ(ParamStr(0), win::ModuleFileName(nullptr)); // the program's own file, not argv[0]
    win::SetCommandLineText("");
    EXPECT_EQ(ParamCount(), 0);
    win::SetCommandLineText(saved);
}
