#include "Runtime/Objects/Tests/BehaviourTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/TypeTree.h"

namespace behaviour_test
{
namespace
{
using Journal_t = std::vector<std::string>;

// A behaviour class that serializes (its own fields: none).
class SerializedBehaviour : public TestBehaviour
{
    TALVO_OBJECT_CLASS(SerializedBehaviour, TestBehaviour, 320, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    SerializedBehaviour(MemoryLabel label, ObjectCreationMode mode) : TestBehaviour(label, mode) {}
};

template <class TransferFunction>
void SerializedBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(SerializedBehaviour)

void RegisterSerializedBehaviour()
{
    RegisterClass<SerializedBehaviour>();
}

class BehaviourSerializeTest : public BehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterClassCallbacks(SerializedBehaviour::kClassID, &RegisterSerializedBehaviour, nullptr, nullptr, nullptr);
    }
};

TEST_F(BehaviourSerializeTest, EnabledIsStoredAfterTheComponentFields)
{
    SerializedBehaviour* source = Create<SerializedBehaviour>();
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "SerializedBehaviour");
    TypeTreeIterator field = tree.Root().Children();
    ASSERT_FALSE(field.IsNull());
    EXPECT_STREQ(field.Name(), "m_GameObject");
    field = field.Next();
    ASSERT_FALSE(field.IsNull());
    EXPECT_STREQ(field.Name(), "m_Enabled");
    EXPECT_STREQ(field.Type(), "UInt8");
    EXPECT_EQ(field.GetNode().m_ByteSize, 1);
    // 257, and the padding to 4 bytes after it.
    EXPECT_EQ(field.GetNode().m_MetaFlag, 257u | kMetaAlignAfter);
    EXPECT_TRUE(field.Next().IsNull());

    // Reading stores the value only; the managers follow at AwakeAfterLoad.
    source->GetEnabledField() = 0;
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    WriteObjectToMemory(*source, writer, kTransferCloning);
    SerializedBehaviour* copy = Create<SerializedBehaviour>();
    ASSERT_TRUE(copy->GetEnabled());
    EXPECT_TRUE(ReadObjectFromMemory(*copy, writer, kTransferCloning));
    EXPECT_FALSE(copy->GetEnabled());
    EXPECT_EQ(copy->addCalls + copy->removeCalls, 0);

    GameObject* gameObject = MakeGameObject("go", true);
    copy->label = "copy";
    copy->GetEnabledField() = 1;
    BlockMemoryCacheWriter secondWriter(kMemTempAlloc);
    WriteObjectToMemory(*copy, secondWriter, kTransferCloning);
    source->label = "source";
    EXPECT_TRUE(ReadObjectFromMemory(*source, secondWriter, kTransferCloning));
    gameObject->AddComponentInternal(source);
    EXPECT_TRUE(source->IsActiveAndEnabled());
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeJournal(), (Journal_t{"source:update"}));
}

// TestBehaviour declares no field operations of its own: Behaviour's must store
// m_Enabled for it (Component's alone would drop the flag).
TEST_F(BehaviourTest, SubclassWithoutOwnOperationsStoresEnabled)
{
    TestBehaviour* source = Create<TestBehaviour>();
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    TypeTreeIterator field = tree.Root().Children();
    ASSERT_FALSE(field.IsNull());
    EXPECT_STREQ(field.Name(), "m_GameObject");
    field = field.Next();
    ASSERT_FALSE(field.IsNull());
    EXPECT_STREQ(field.Name(), "m_Enabled");
    EXPECT_TRUE(field.Next().IsNull());

    for (uint8_t enabled : {uint8_t(0), uint8_t(1)})
    {
        source->GetEnabledField() = enabled;
        BlockMemoryCacheWriter writer(kMemTempAlloc);
        WriteObjectToMemory(*source, writer, kTransferCloning);
        TestBehaviour* copy = Create<TestBehaviour>();
        copy->GetEnabledField() = enabled ? 0 : 1;
        EXPECT_TRUE(ReadObjectFromMemory(*copy, writer, kTransferCloning));
        EXPECT_EQ(enabled, copy->GetEnabledField());
    }
}

TEST_F(BehaviourTest, EnabledStateFollowsEnabledAndActive)
{
    GameObject* inactive = MakeGameObject("go", false);
    TestBehaviour* b = AddBehaviour(inactive, "b", 0, false);
    EXPECT_FALSE(b->IsActiveAndEnabled());

    // Enabling on an inactive game object stores the value but does not add.
    b->SetEnabled(true);
    EXPECT_TRUE(b->GetEnabled());
    EXPECT_FALSE(b->IsActiveAndEnabled());
    EXPECT_EQ(b->addCalls, 0);

    inactive->Activate();
    EXPECT_TRUE(b->IsActiveAndEnabled());
    EXPECT_EQ(b->addCalls, 1);

    // The value already stored: nothing at all.
    b->SetEnabled(true);
    EXPECT_EQ(b->addCalls, 1);

    b->SetEnabled(false);
    EXPECT_FALSE(b->IsActiveAndEnabled());
    EXPECT_EQ(b->removeCalls, 1);
    b->SetEnabled(false);
    EXPECT_EQ(b->removeCalls, 1);

    b->SetEnabled(true);
    inactive->Deactivate(kDeprecatedDeactivateToggleForLevelLoad);
    EXPECT_FALSE(b->IsActiveAndEnabled());
    EXPECT_TRUE(b->GetEnabled());
    EXPECT_EQ(b->addCalls, 2);
    EXPECT_EQ(b->removeCalls, 2);

    GetBehaviourManager().Update();
    EXPECT_TRUE(TakeJournal().empty());
}

TEST_F(BehaviourTest, UpdateEnabledStateTable)
{
    struct Case
    {
        bool enabled;
        bool flagBefore;
        bool active;
        bool flagAfter;
        int adds;
        int removes;
    };
    const Case cases[] = {
        {true, false, true, true, 1, 0},   {false, true, true, false, 0, 1}, {true, true, false, false, 0, 1},
        {false, true, false, false, 0, 1}, {true, true, true, true, 0, 0},   {false, false, true, false, 0, 0},
        {true, false, false, false, 0, 0},
    };
    GameObject* gameObject = MakeGameObject("go", false);
    for (const Case& c : cases)
    {
        TestBehaviour* b = AddBehaviour(gameObject, "b", 0, true);
        if (c.flagBefore)
            b->UpdateEnabledState(true);
        b->GetEnabledField() = c.enabled ? 1 : 0;
        const int addsBefore = b->addCalls;
        const int removesBefore = b->removeCalls;
        b->UpdateEnabledState(c.active);
        EXPECT_EQ(b->IsActiveAndEnabled(), c.flagAfter);
        EXPECT_EQ(b->addCalls - addsBefore, c.adds);
        EXPECT_EQ(b->removeCalls - removesBefore, c.removes);
    }
}

TEST_F(BehaviourTest, ExecutionOrderThenAdditionOrder)
{
    GameObject* gameObject = MakeGameObject("go", true);
    AddBehaviour(gameObject, "a0", 0);
    AddBehaviour(gameObject, "late100", 100);
    AddBehaviour(gameObject, "early", -100);
    AddBehaviour(gameObject, "b0", 0);
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeJournal(), (Journal_t{"early:update", "a0:update", "b0:update", "late100:update"}));

    // Added later: after those of earlier passes within its order.
    AddBehaviour(gameObject, "c0", 0);
    GetFixedBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    EXPECT_EQ(TakeJournal(), (Journal_t{"early:fixed", "a0:fixed", "b0:fixed", "c0:fixed", "late100:fixed",
                                        "early:late", "a0:late", "b0:late", "c0:late", "late100:late"}));
}

TEST_F(BehaviourTest, ChangesDuringAPass)
{
    GameObject* gameObject = MakeGameObject("go", true);
    TestBehaviour* a = AddBehaviour(gameObject, "a");
    TestBehaviour* b = AddBehaviour(gameObject, "b");
    TestBehaviour* c = AddBehaviour(gameObject, "c");
    TestBehaviour* d = AddBehaviour(gameObject, "d", 0, false);
    TestBehaviour* e = AddBehaviour(gameObject, "e", 50);

    // a disables c (later in the list) and enables d; b disables itself; e (another
    // order) disables and re-enables a, which was already called.
    a->onCall = [&](TestBehaviour&) {
        c->SetEnabled(false);
        d->SetEnabled(true);
    };
    b->onCall = [](TestBehaviour& self) { self.SetEnabled(false); };
    e->onCall = [&](TestBehaviour&) {
        a->SetEnabled(false);
        a->SetEnabled(true);
    };
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeJournal(), (Journal_t{"a:update", "b:update", "e:update"}));

    a->onCall = nullptr;
    e->onCall = nullptr;
    GetBehaviourManager().Update();
    // d was enabled during the last pass, a re-added during it: both after the survivors.
    EXPECT_EQ(TakeJournal(), (Journal_t{"d:update", "a:update", "e:update"}));
    EXPECT_EQ(GetBehaviourManager().CountActive(), 3);
    EXPECT_EQ(GetBehaviourManager().CountPending(), 0);
}

TEST_F(BehaviourTest, RemovedAndAddedAgainBeforeItsTurn)
{
    GameObject* gameObject = MakeGameObject("go", true);
    TestBehaviour* a = AddBehaviour(gameObject, "a");
    AddBehaviour(gameObject, "b");
    TestBehaviour* c = AddBehaviour(gameObject, "c");
    // c moves to the pending list: skipped now, after the others from the next pass on.
    a->onCall = [&](TestBehaviour&) {
        c->SetEnabled(false);
        c->SetEnabled(true);
    };
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeJournal(), (Journal_t{"a:update", "b:update"}));
    a->onCall = nullptr;
    // Another manager's lists are untouched by this one's pass, but c's re-add put all
    // three of its nodes at the ends of their pending lists.
    GetLateBehaviourManager().Update();
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeJournal(), (Journal_t{"a:late", "b:late", "c:late", "a:update", "b:update", "c:update"}));
}

TEST_F(BehaviourTest, AddingAndDestroyingDuringAPassIsSafe)
{
    GameObject* gameObject = MakeGameObject("go", true);
    TestBehaviour* a = AddBehaviour(gameObject, "a");
    TestBehaviour* b = AddBehaviour(gameObject, "b");
    AddBehaviour(gameObject, "c");
    int added = 0;
    a->onCall = [&](TestBehaviour&) {
        // A new order entry while the orders are walked; called only next pass.
        if (added++ == 0)
            AddBehaviour(gameObject, "new", 10);
        // Destroying a later behaviour outright unlinks it.
        if (b != nullptr)
        {
            DestroyObject(b);
            b = nullptr;
        }
    };
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeJournal(), (Journal_t{"a:update", "c:update"}));
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeJournal(), (Journal_t{"a:update", "c:update", "new:update"}));
}

TEST_F(BehaviourTest, APassRunFromInsideOneCallsWhatTheOuterOneCalledAndWhatWasAdded)
{
    GameObject* gameObject = MakeGameObject("go", true);
    AddBehaviour(gameObject, "a");
    TestBehaviour* b = AddBehaviour(gameObject, "b");
    TestBehaviour* c = AddBehaviour(gameObject, "c");
    AddBehaviour(gameObject, "d");
    GetBehaviourManager().Update();
    TakeJournal();

    // b adds a behaviour and runs a pass of its own, which calls those the outer pass has
    // called and the new one, not c and d, which the outer one has yet to call; b then
    // disables c, which the outer pass skips.
    int32_t activeBefore = -1;
    int32_t activeAfter = -1;
    int nested = 0;
    b->onCall = [&](TestBehaviour&) {
        if (nested++ != 0)
            return;
        AddBehaviour(gameObject, "new");
        activeBefore = GetBehaviourManager().CountActive();
        GetBehaviourManager().Update();
        activeAfter = GetBehaviourManager().CountActive();
        c->SetEnabled(false);
    };
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeJournal(), (Journal_t{"a:update", "b:update", "a:update", "b:update", "new:update", "d:update"}));
    // Those already called count as active; the inner pass made the new one active.
    EXPECT_EQ(activeBefore, 2);
    EXPECT_EQ(activeAfter, 3);

    b->onCall = nullptr;
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeJournal(), (Journal_t{"a:update", "b:update", "new:update", "d:update"}));
    EXPECT_EQ(GetBehaviourManager().CountActive(), 4);
    EXPECT_EQ(GetBehaviourManager().CountPending(), 0);
}

TEST_F(BehaviourTest, EmptyManagerAndManagerLifetime)
{
    ASSERT_NE(GetUpdateManagerPtr(), nullptr);
    GetUpdateManager().Update();
    EXPECT_EQ(GetUpdateManager().CountActive(), 0);

    // A behaviour still listed when the managers go keeps a usable (unlinked) node.
    GameObject* gameObject = MakeGameObject("go", true);
    TestBehaviour* a = AddBehaviour(gameObject, "a");
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeJournal(), (Journal_t{"a:update"}));
    DestroyBehaviourManagers();
    EXPECT_EQ(GetBehaviourManagerPtr(), nullptr);
    a->RemoveFromManager();
    CreateBehaviourManagers();
    a->SetEnabled(false);
    a->SetEnabled(true);
    GetBehaviourManager().Update();
    EXPECT_EQ(TakeJournal(), (Journal_t{"a:update"}));
}
} // namespace
} // namespace behaviour_test
