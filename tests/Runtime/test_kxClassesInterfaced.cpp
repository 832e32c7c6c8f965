/*
 * Checks the life of reference-counted objects: the count starts at zero, each vcl::IPtr holds one
 * reference, and the last release frees the object. TCounted makes the destruction visible,
 * TPooled replaces freeing with a return to its pool, and TProbe adds an interface for
 * vcl::Supports to find. The last test depends on the build: with NDEBUG, deleting a referenced
 * object writes a message, without it the program stops.
 */
#include "Runtime/kxClasses.h"

#include "platform/vcl/System.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts its own destruction.
class TCounted : public TkxInterfacedObject {
public:
    explicit TCounted(int& destroyed) : FDestroyed(destroyed) {}
    ~TCounted() override { ++FDestroyed; }

private:
    // Refers to a counter outside the object, so it can still be read after the object is gone.
    int& FDestroyed;
};

// Objects that go back to their pool when the last reference is dropped, as the
// business objects do.
class TPooled;
struct TPool {
    std::vector<TPooled*> Free;
    ~TPool();
};

class TPooled : public TkxInterfacedObject {
public:
    explicit TPooled(TPool& pool) : FPool(pool) {}

    // Overrides the release that would delete the object at zero. The count is zero while the
    // object lies in the pool, so the next vcl::IPtr raises it to 1 again.
    int32_t ReleaseCount() override {
        const int32_t count = --FRefCount;
        if (count == 0)
            FPool.Free.push_back(this);
        return count;
    }

    int Uses = 0;

private:
    TPool& FPool;
};

// Defined only here because delete needs the complete TPooled.
TPool::~TPool() {
    for (TPooled* p : Free)
        delete p;
}

class IkxProbe : public virtual vcl::IInterface {
public:
    virtual int Answer() const = 0;
};

class TProbe : public TkxInterfacedObject, public IkxProbe {
public:
    int Answer() const override { return 42; }
};

} // namespace

TEST(kxInterfacedObject, CountStartsAtZeroAndFreesAtZero) {
    int destroyed = 0;
    auto* object = new TCounted(destroyed);
    EXPECT_EQ(object->RefCount(), 0);
    {
        vcl::IPtr<TCounted> a(object);
        EXPECT_EQ(object->RefCount(), 1);
        {
            vcl::IPtr<TCounted> b = a;
            EXPECT_EQ(object->RefCount(), 2);
        }
        EXPECT_EQ(object->RefCount(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(kxInterfacedObject, CountingCallsReturnTheNewCount) {
    int destroyed = 0;
    auto* object = new TCounted(destroyed);
    EXPECT_EQ(object->AddRef(), 1);
    EXPECT_EQ(object->AddRefCount(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(destroyed, 0);
    // The object is gone after this call; only the local counter may be read.
    EXPECT_EQ(object->ReleaseCount(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(kxInterfacedObject, InterfaceCallsReachTheVirtualCounting) {
    TPool pool;
    auto* object = new TPooled(pool);
    {
        vcl::IPtr<vcl::IInterface> ref(object);
        EXPECT_EQ(object->RefCount(), 1);
    }
    // Not freed: back in the pool, and reusable from there.
    ASSERT_EQ(pool.Free.size(), 1u);
    EXPECT_EQ(pool.Free[0], object);
    TPooled* reused = pool.Free.back();
    // Taken out before reuse: the next release adds it again, and a second entry would make the
    // pool delete it twice.
    pool.Free.pop_back();
    {
        vcl::IPtr<TPooled> again(reused);
        again->Uses++;
        EXPECT_EQ(reused->RefCount(), 1);
    }
    ASSERT_EQ(pool.Free.size(), 1u);
    // Uses kept its value, so this is the same object and not a new one.
    EXPECT_EQ(pool.Free[0]->Uses, 1);
}

TEST(kxInterfacedObject, SupportsFindsDeclaredInterfacesOnly) {
    vcl::IPtr<vcl::IInterface> probe(new TProbe);
    auto asProbe = vcl::Supports<IkxProbe>(probe);
    ASSERT_TRUE(asProbe);
    EXPECT_EQ(asProbe->Answer(), 42);
    EXPECT_FALSE(vcl::Supports<IkxInt64List>(probe));
    vcl::IPtr<vcl::IInterface> list(new TkxInt64List());
    EXPECT_TRUE(vcl::Supports<IkxInt64List>(list));
    EXPECT_FALSE(vcl::Supports<IkxProbe>(list));
}

#ifdef NDEBUG
TEST(kxInterfacedObject, DestroyingAReferencedObjectIsReportedNotThrown) {
    int destroyed = 0;
    auto* object = new TCounted(destroyed);
    object->AddRef();
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(delete object);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(destroyed, 1);
    EXPECT_NE(log.find("destroyed with reference count 1"), std::string::npos) << log;
}
#else
TEST(kxInterfacedObjectDeathTest, DestroyingAReferencedObjectAsserts) {
    // The statement runs in a child process, so the abort does not end the test program.
    EXPECT_DEATH(
        {
            int destroyed = 0;
            auto* object = new TCounted(destroyed);
            object->AddRef();
            delete object;
        },
        "reference count 1");
}
#endif
