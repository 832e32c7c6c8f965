// The final classes' factories on the data module's definitions over a scripted provider:
// class and definition of each, the pool's reuse, and the second objects an object answers.
#include "datamodel/vzobj.h"

#include "database/DVDBDBXProvider.h"
#include "database/DVDBGenerator.h"
#include "datamodel/vzbldm.h"
#include "tests/datamodel/EntityFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The data module with its definitions on a scripted provider, and a second provider of the
// caller's own.
class FinalClasses : public ::testing::Test {
protected:
    void SetUp() override {
        // Both providers are opened the same way, so the tests can tell them apart only by
        // address, which is what the Provider checks compare.
        for (TDVDBDBXProvider* p : {&program, &own}) {
            p->SQLConnection()->SetDriverName("InterBase");
            p->Open();
        }
        module = std::make_unique<TdmVZBL>(nullptr);
        // The factories take no module as argument and find their definitions through this global.
        dmVZBL = module.get();
        module->dmcMain->SetDVDBProvider(&program);
        // Made on the caller's own provider, to be passed together with it to the Create
        // factories.
        generator = GetDVDBGenerator(&own, "GEN_LFDNR");
    }
    void TearDown() override {
        // The module is destroyed while the global still points to it, and before the providers,
        // which are members and live until the fixture itself goes.
        module.reset();
        dmVZBL = nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the probe guard and the fake
    // driver outlast both providers.
    entitytest::ProbeGuard probe;
    entitytest::FakeDriver fake;
    TDVDBDBXProvider program{nullptr};
    TDVDBDBXProvider own{nullptr};
    std::unique_ptr<TdmVZBL> module;
    vcl::IPtr<IDVDBGenerator> generator;
};

// One entity's four factories, its definition and its class name.
struct FinalCase {
    const char* ClassName;
    // A pointer to member, because the module exists only once SetUp has run.
    TDVQuery* TdmVZBL::*Query;
    TDVDBObject* (*PoolEditable)();
    TDVDBObject* (*PoolReadOnly)();
    TDVDBObject* (*CreateEditable)(TDVDBProvider*, vcl::IPtr<IDVDBGenerator>);
    TDVDBObject* (*CreateReadOnly)(TDVDBProvider*, vcl::IPtr<IDVDBGenerator>);
    // Asks by dynamic_cast, so an object of a base class does not pass.
    bool (*IsOfClass)(TDVDBObject*);
};

// Builds a whole row from one word: Adressen gives "TAdressen", the member dvqAdressen and the
// factories of TAdressen. The casts give each lambda the exact return type of its function
// pointer; without them the lambdas would return TAdressen* and not convert.
#define KX_FINAL_CASE(X)                                                                                               \
    FinalCase {                                                                                                        \
        "T" #X, &TdmVZBL::dvq##X, [] { return static_cast<TDVDBObject*>(T##X::PoolEditable()); },                      \
            [] { return static_cast<TDVDBObject*>(T##X::PoolReadOnly()); },                                            \
            [](TDVDBProvider* p, vcl::IPtr<IDVDBGenerator> g) {                                                        \
                return static_cast<TDVDBObject*>(T##X::CreateEditable(p, g));                                          \
            },                                                                                                         \
            [](TDVDBProvider* p, vcl::IPtr<IDVDBGenerator> g) {                                                        \
                return static_cast<TDVDBObject*>(T##X::CreateReadOnly(p, g));                                          \
            },                                                                                                         \
            [](TDVDBObject* o) { return dynamic_cast<T##X*>(o) != nullptr; }                                           \
    }

const FinalCase FinalCases[] = {KX_FINAL_CASE(Adressen), KX_FINAL_CASE(Ansprech),     KX_FINAL_CASE(Gruppen),
                                KX_FINAL_CASE(Kontakte), KX_FINAL_CASE(Laender),      KX_FINAL_CASE(Benutzer),
                                KX_FINAL_CASE(BrAnrede), KX_FINAL_CASE(KLWProtokoll), KX_FINAL_CASE(QGrZuord)};

// Brings the module and providers together with the row; FinalClasses alone serves the tests that
// need no row.
class FinalFactories : public FinalClasses, public ::testing::WithParamInterface<FinalCase> {};

TEST_P(FinalFactories, HandOutTheirClassOnTheirDefinition) {
    const FinalCase& c = GetParam();
    // Names the expected flags beside each object, so one loop body checks all four factories.
    struct Expect {
        TDVDBObject* Object;
        bool ReadOnly, OwnProvider;
    };
    // All four objects are made before the first pass, so none of them can be the reused instance
    // of another. The loop variables are copies, which lets DropPool clear o.
    for (auto [o, readOnly, ownProvider] :
         {Expect{c.PoolEditable(), false, false}, Expect{c.PoolReadOnly(), true, false},
          Expect{c.CreateEditable(&own, generator), false, true}, Expect{c.CreateReadOnly(&own, generator), true, true}}) {
        EXPECT_TRUE(c.IsOfClass(o));
        EXPECT_EQ(o->ClassName(), c.ClassName);
        EXPECT_EQ(o->Query, (*module).*c.Query);
        EXPECT_EQ(o->ReadOnly, readOnly);
        EXPECT_EQ(o->HasOwnProvider, ownProvider);
        EXPECT_EQ(o->Provider, ownProvider ? static_cast<TDVDBProvider*>(&own) : &program);
        // The generator was passed in only to the Create factories, so only their objects are
        // compared with it.
        if (ownProvider) {
            EXPECT_EQ(o->Generator.get(), generator.get());
        }
        DropPool(o);
    }
}

TEST_P(FinalFactories, APooledObjectComesBackResetForTheNextUser) {
    const FinalCase& c = GetParam();
    // Two objects are held at once and must differ: one in use is not handed out again.
    TDVDBObject* first = c.PoolReadOnly();
    TDVDBObject* second = c.PoolReadOnly();
    EXPECT_NE(first, second);
    // Leaves traces of the first user for the reset to clear.
    first->AutoLock = true;
    first->Volltext = "Meier";
    // DropPool sets the variable it is given to null, so the address is kept to recognise the
    // object later.
    TDVDBObject* dropped = first;
    DropPool(first);
    EXPECT_EQ(first, nullptr);
    TDVDBObject* third = c.PoolReadOnly();
    // Only because it is the same object do the next checks prove a reset and not a fresh
    // construction.
    EXPECT_EQ(third, dropped);
    EXPECT_FALSE(third->AutoLock);
    EXPECT_EQ(third->Volltext, "");
    // An editable object is never handed out for a read-only one.
    TDVDBObject* editable = c.PoolEditable();
    EXPECT_NE(editable, second);
    EXPECT_FALSE(editable->ReadOnly);
    DropPool(editable);
    DropPool(second);
    DropPool(third);
}

TEST_P(FinalFactories, SecondObjectsFollowTheFirstsProvider) {
    const FinalCase& c = GetParam();
    TDVDBObject* mine = c.CreateReadOnly(&own, generator);
    // The second object takes over provider and generator from the first, and differs from it in
    // being editable.
    TDVDBObject* editable = mine->NewEditable();
    EXPECT_TRUE(c.IsOfClass(editable));
    EXPECT_FALSE(editable->ReadOnly);
    EXPECT_TRUE(editable->HasOwnProvider);
    EXPECT_EQ(editable->Provider, &own);
    EXPECT_EQ(editable->Generator.get(), generator.get());
    TDVDBObject* pooled = c.PoolEditable();
    // The same in the other direction: a pooled object answers with one on the module's provider,
    // without an own one.
    TDVDBObject* readOnly = pooled->NewReadOnly();
    EXPECT_TRUE(c.IsOfClass(readOnly));
    EXPECT_TRUE(readOnly->ReadOnly);
    EXPECT_FALSE(readOnly->HasOwnProvider);
    EXPECT_EQ(readOnly->Provider, &program);
    // Back in the pool, the read-only one is the next one handed out.
    TDVDBObject* back = readOnly;
    DropPool(readOnly);
    TDVDBObject* again = c.PoolReadOnly();
    EXPECT_EQ(again, back);
    // Names each live object once; again and back are the same object, and readOnly is already
    // null.
    for (TDVDBObject* o : {mine, editable, pooled, again})
        DropPool(o);
    // Every object taken in this test has been returned by now, so the count has to be zero.
    EXPECT_EQ(LeakPoolCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, FinalFactories, ::testing::ValuesIn(FinalCases),
                         [](const ::testing::TestParamInfo<FinalCase>& info) { return info.param.ClassName; });

TEST_F(FinalClasses, AnObjectOfAnotherClassInThePoolIsAnInvalidCast) {
    // An object of the base class, built on the same definition as TAdressen, so only its class is
    // wrong.
    TDVDBObject* stranger = entitytest::MakeEntity<TBaseAdressen>(module->dvqAdressen, nullptr);
    ASSERT_TRUE(module->dvqAdressen->PutToPool(0, stranger, false));
    // PoolEditable meets the stranger in the pool, and its cast to TAdressen has to raise instead
    // of handing the object out.
    EXPECT_THROW(TAdressen::PoolEditable(), vcl::EInvalidCast);
    // It went back to its pool, nothing leaked; a read-only object is still made.
    EXPECT_EQ(LeakPoolCount(), 0);
    TAdressen* readOnly = TAdressen::PoolReadOnly();
    EXPECT_TRUE(readOnly->ReadOnly);
    DropPool(readOnly);
}

TEST_F(FinalClasses, WithoutTheDataModuleTheFactoriesRaise) {
    // Only the global is cleared; the module itself lives on and TearDown still frees it.
    dmVZBL = nullptr;
    EXPECT_THROW(TKontakte::PoolEditable(), vcl::EDatabaseError);
    // An own provider and generator do not help here: the definition still comes from the module.
    EXPECT_THROW(TKontakte::CreateReadOnly(&own, generator), vcl::EDatabaseError);
}

} // namespace
