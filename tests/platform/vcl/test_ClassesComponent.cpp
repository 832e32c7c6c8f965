/*
 * Checks ownership, naming, notifications and state flags of components. A probe component writes
 * down what it is told, and when it is destroyed, into vectors that belong to the test, so the
 * order of events can be compared even after the probes are gone. Owned components are freed by
 * their owner, so the tests delete just the roots, the ones without an owner and those whose early
 * removal is being tested.
 */
#include "platform/vcl/Classes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// Components are recorded by address only, so that a log may name a component that is gone.
uintptr_t id(const TComponent* c) {
    return reinterpret_cast<uintptr_t>(c);
}

// Receiver is the label of the probe that was told, component the address of the one it was told
// about.
struct Event {
    std::string receiver;
    uintptr_t component;
    TOperation operation;
    bool operator==(const Event&) const = default;
};

// Records what it is told and when it goes.
class Probe : public TComponent {
public:
    // Either pointer may be null to record nothing. Otherwise the vector must outlive the probe,
    // which writes to it even while being destroyed.
    Probe(TComponent* owner, std::string label, std::vector<Event>* log, std::vector<std::string>* freed = nullptr)
        : TComponent(owner), FLabel(std::move(label)), FLog(log), FFreed(freed) {}
    // Runs before the base destructor frees the owned components, so an owner's label comes before
    // those of its children.
    ~Probe() override {
        if (FFreed)
            FFreed->push_back(FLabel);
    }

    TComponent* linked = nullptr;
    int loadedCalls = 0;
    TComponentState stateInLoaded = 0;

protected:
    // Drops the reference when the linked component goes, so that it does not dangle, then passes
    // the notice on to the base.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        if (FLog)
            FLog->push_back({FLabel, id(AComponent), Operation});
        if (Operation == opRemove && AComponent == linked)
            linked = nullptr;
        TComponent::Notification(AComponent, Operation);
    }
    void Loaded() override {
        ++loadedCalls;
        // Taken before the base call, so it shows the state with which Loaded was entered.
        stateInLoaded = ComponentState();
        TComponent::Loaded();
    }

private:
    std::string FLabel;
    std::vector<Event>* FLog;
    std::vector<std::string>* FFreed;
};

} // namespace

TEST(Component, OwnerFreesItsComponents) {
    std::vector<std::string> freed;
    auto* root = new Probe(nullptr, "root", nullptr, &freed);
    auto* a = new Probe(root, "a", nullptr, &freed);
    new Probe(a, "a1", nullptr, &freed);
    new Probe(root, "b", nullptr, &freed);
    EXPECT_EQ(root->ComponentCount(), 2);
    EXPECT_EQ(root->Components(0), a);
    EXPECT_EQ(a->Owner(), root);
    EXPECT_EQ(a->ComponentIndex(), 0);
    EXPECT_EQ(root->ComponentIndex(), -1);
    EXPECT_THROW(root->Components(2), EListError);
    delete root;
    // The root logs itself first, then frees its components from last to first: b, then a, which
    // logs before its own a1.
    EXPECT_EQ(freed, (std::vector<std::string>{"root", "b", "a", "a1"}));
}

TEST(Component, DeletingAnOwnedComponentLeavesTheOwner) {
    TComponent root(nullptr);
    auto* a = new TComponent(&root);
    auto* b = new TComponent(&root);
    delete a;
    EXPECT_EQ(root.ComponentCount(), 1);
    EXPECT_EQ(root.Components(0), b);
    // Moving to another owner.
    TComponent other(nullptr);
    // Inserting b under a new owner takes it out of the old one, so it is not freed twice.
    other.InsertComponent(b);
    EXPECT_EQ(root.ComponentCount(), 0);
    EXPECT_EQ(b->Owner(), &other);
    root.RemoveComponent(b); // not its owner: nothing happens
    EXPECT_EQ(b->Owner(), &other);
}

TEST(Component, NamesAreUniqueAmongSiblings) {
    TComponent root(nullptr);
    auto* a = new TComponent(&root);
    auto* b = new TComponent(&root);
    a->SetName("Edit1");
    try {
        b->SetName("EDIT1");
        FAIL() << "no error";
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), "Eine Komponente mit dem Namen EDIT1 ist bereits vorhanden");
    }
    EXPECT_EQ(b->Name(), "");
    // The same name under another owner, and a new case of one's own name, are fine.
    TComponent other(nullptr);
    // A component on the stack with an owner must be declared after that owner. It is then
    // destroyed first and leaves the owner, which would otherwise delete it.
    TComponent c(&other);
    c.SetName("Edit1");
    a->SetName("EDIT1");
    EXPECT_EQ(a->Name(), "EDIT1");
    EXPECT_EQ(root.FindComponent("edit1"), a);
    // b has an empty name, yet looking for an empty name finds nothing.
    EXPECT_EQ(root.FindComponent(""), nullptr);
    EXPECT_EQ(root.FindComponent("Edit2"), nullptr);

    struct Case {
        std::string name;
        bool valid;
    };
    // An empty name is allowed. A leading digit, a space and a letter outside ASCII are refused.
    const Case cases[] = {{"_x1", true}, {"A", true}, {"", true}, {"1abc", false}, {"a b", false}, {"\xE4rger", false}};
    for (const auto& k : cases) {
        TComponent t(nullptr);
        if (k.valid) {
            EXPECT_NO_THROW(t.SetName(k.name)) << k.name;
        } else {
            EXPECT_THROW(t.SetName(k.name), EComponentError) << k.name;
        }
    }
}

TEST(Component, InsertingANamedComponentChecksTheName) {
    TComponent root(nullptr), loose(nullptr);
    TComponent a(&root);
    a.SetName("X");
    // The name x is accepted here because loose has no owner and so no siblings to clash with.
    loose.SetName("x");
    auto* c = new TComponent(nullptr);
    c->SetName("x");
    // The refused insert leaves c without an owner, so the test must free it itself.
    EXPECT_THROW(root.InsertComponent(c), EComponentError);
    EXPECT_EQ(c->Owner(), nullptr);
    delete c;
}

TEST(Component, OwnerAndSiblingsHearOfInsertAndRemove) {
    std::vector<Event> log;
    auto* root = new Probe(nullptr, "root", &log);
    auto* a = new Probe(root, "a", &log);
    // Making a was logged too, so the log is emptied before the step under test.
    log.clear();
    auto* b = new Probe(root, "b", &log);
    // The owner hears first, then the sibling. The new component is not told of its own arrival.
    EXPECT_EQ(log, (std::vector<Event>{{"root", id(b), opInsert}, {"a", id(b), opInsert}}));
    log.clear();
    // The address is taken while a still exists, since the log is compared after it is freed.
    uintptr_t gone = id(a);
    delete a;
    EXPECT_EQ(log, (std::vector<Event>{{"root", gone, opRemove}, {"b", gone, opRemove}}));
    log.clear();
    delete root;
}

TEST(Component, FreeNotificationClearsReferences) {
    std::vector<Event> log;
    Probe user(nullptr, "user", &log);
    auto* target = new Probe(nullptr, "target", nullptr);
    user.linked = target;
    target->FreeNotification(&user);
    EXPECT_TRUE(target->ComponentState() & csFreeNotification);
    uintptr_t gone = id(target);
    delete target;
    EXPECT_EQ(user.linked, nullptr);
    // The target was given no log, so the single entry is the notice to user.
    EXPECT_EQ(log, (std::vector<Event>{{"user", gone, opRemove}}));

    // Removed again: no word, and no dangling entry either way.
    log.clear();
    auto* other = new Probe(nullptr, "other", nullptr);
    other->FreeNotification(&user);
    other->RemoveFreeNotification(&user);
    EXPECT_FALSE(other->ComponentState() & csFreeNotification);
    delete other;
    EXPECT_TRUE(log.empty());
}

TEST(Component, FreeNotificationWorksBothWays) {
    // The listener goes first: the target must not tell it later.
    std::vector<Event> log;
    auto* target = new Probe(nullptr, "target", &log);
    auto* listener = new Probe(nullptr, "listener", &log);
    target->FreeNotification(listener);
    uintptr_t gone = id(listener);
    delete listener;
    // The listener's end is told to the target, which forgets it. An entry kept there would make
    // the later delete call into a freed object.
    EXPECT_EQ(log, (std::vector<Event>{{"target", gone, opRemove}}));
    log.clear();
    delete target;
    EXPECT_TRUE(log.empty());
}

TEST(Component, DestroyingMarksTheTree) {
    TComponent root(nullptr);
    auto* a = new TComponent(&root);
    auto* a1 = new TComponent(a);
    // Marks the whole tree, down to the grandchild, but frees nothing. That is left to
    // DestroyComponents.
    root.Destroying();
    EXPECT_TRUE(root.ComponentState() & csDestroying);
    EXPECT_TRUE(a->ComponentState() & csDestroying);
    EXPECT_TRUE(a1->ComponentState() & csDestroying);
    root.DestroyComponents();
    EXPECT_EQ(root.ComponentCount(), 0);
}

TEST(Component, LoadingEndsWithLoaded) {
    Probe p(nullptr, "p", nullptr);
    p.SetTag(-2);
    EXPECT_EQ(p.Tag(), -2);
    p.BeginLoading();
    EXPECT_TRUE(p.ComponentState() & csLoading);
    p.EndLoading();
    EXPECT_EQ(p.loadedCalls, 1);
    // The loading flag is still set inside Loaded and is gone once EndLoading returns.
    EXPECT_TRUE(p.stateInLoaded & csLoading);
    EXPECT_FALSE(p.ComponentState() & csLoading);
}

TEST(Component, DesigningPassesToOwnedComponents) {
    TComponent root(nullptr);
    auto* a = new TComponent(&root);
    root.SetDesigning(true);
    EXPECT_TRUE(a->ComponentState() & csDesigning);
    // A component made later takes the flag over from its owner on joining.
    auto* b = new TComponent(&root);
    EXPECT_TRUE(b->ComponentState() & csDesigning);
    // With false as the second argument the change stays with root, so a keeps its flag.
    root.SetDesigning(false, false);
    EXPECT_FALSE(root.ComponentState() & csDesigning);
    EXPECT_TRUE(a->ComponentState() & csDesigning);
}
