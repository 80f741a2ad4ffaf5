/*
 * Clones game objects that carry behaviours and compares the clones' enabled flags and manager
 * membership with those of the originals. A small behaviour class makes membership visible through
 * its update node, and the fixture builds the object model for a test and takes it down
 * afterwards. Order matters in the set-up: classes are registered before InitializeEngineClasses,
 * and the message table is created before the class init callbacks run and built after them.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Instantiate.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// Clones of real behaviours: their enabled flag travels through their field description
// and decides, when the clones wake, whether they join the update managers.
namespace
{
// Behaviour whose membership can be asked for: AddToManager links its node and RemoveFromManager
// unlinks it, so InManager answers from the node alone.
class CopiedBehaviour : public Behaviour
{
    TALVO_OBJECT_CLASS(CopiedBehaviour, Behaviour, 114, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    CopiedBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    void AddToManager() override { GetBehaviourManager().AddBehaviour(m_Node, 0); }
    void RemoveFromManager() override { m_Node.Unlink(); }
    bool InManager() const { return m_Node.IsLinked(); }

private:
    BehaviourUpdateNode m_Node;
};

// Adds no stored field of its own; forwarding to the base is what brings the enabled flag into a
// clone.
template <class TransferFunction>
void CopiedBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(CopiedBehaviour)

void RegisterTransform()
{
    Transform::RegisterClassAndHooks();
}

class InstantiateBehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        RegisterClassCallbacks(Transform::kClassID, &RegisterTransform, nullptr, nullptr, nullptr);
        RegisterBehaviourClassCallbacks();
        RegisterClassCallbacks(CopiedBehaviour::kClassID, &RegisterClass<CopiedBehaviour>, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        RegisterMessageDefinitions();
        CreateMessageDispatchTable();
        RunClassInitCallbacks();
        BuildMessageDispatchTable();
    }

    void TearDown() override
    {
        // The ids are gathered before the first destruction and objects are destroyed by id, so an
        // entry whose object went along with an earlier one is not dereferenced here.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        FindLoadedInstanceIDsOfClass(kClassIDObject, ids, false);
        for (int32_t id : ids)
            DestroyObjectByInstanceID(id);
        DestroyMessageDispatchTable();
        ReleaseMessageDefinitions();
        ResetComponentRequirements();
        SetTransformHierarchyHooks(nullptr);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    static CopiedBehaviour* AddBehaviour(GameObject* gameObject, bool enabled)
    {
        auto* behaviour = static_cast<CopiedBehaviour*>(
            CreateObjectOfClass(CopiedBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // Written straight into the field before the component is attached, so attaching already
        // sees the final value and decides membership from it.
        behaviour->GetEnabledField() = enabled ? 1 : 0;
        gameObject->AddComponentInternal(behaviour);
        return behaviour;
    }
};
} // namespace

TEST_F(InstantiateBehaviourTest, EnabledFlagIsCopiedAndDecidesManagerMembership)
{
    GameObject* active = CreateGameObject("Active", "Transform", nullptr);
    CopiedBehaviour* on = AddBehaviour(active, true);
    CopiedBehaviour* off = AddBehaviour(active, false);
    ASSERT_TRUE(on->InManager());
    ASSERT_FALSE(off->InManager());

    GameObject* copy = ObjectCast<GameObject>(CloneSingleObject(active));
    ASSERT_NE(nullptr, copy);
    // Index 0 is the transform; the behaviours follow in the order they were added, hence 1 and 2
    // below.
    ASSERT_EQ(3, copy->GetComponentCount());
    auto* onCopy = static_cast<CopiedBehaviour*>(&copy->GetComponentAtIndex(1));
    auto* offCopy = static_cast<CopiedBehaviour*>(&copy->GetComponentAtIndex(2));
    EXPECT_TRUE(onCopy->GetEnabled());
    EXPECT_TRUE(onCopy->InManager());
    EXPECT_FALSE(offCopy->GetEnabled()) << "a disabled behaviour is copied disabled";
    EXPECT_FALSE(offCopy->InManager());

    // An inactive game object's copy is inactive: even its enabled behaviours stay out.
    GameObject* inactive = CreateGameObject("Inactive", "Transform", nullptr);
    // Attached while the object is active and switched off afterwards through the game object: the
    // behaviour's own flag stays set, so the clone can be missing from the manager through
    // inactivity alone.
    AddBehaviour(inactive, true);
    inactive->SetActive(false);
    GameObject* inactiveCopy = ObjectCast<GameObject>(CloneSingleObject(inactive));
    ASSERT_NE(nullptr, inactiveCopy);
    EXPECT_FALSE(inactiveCopy->IsActive());
    auto* sleeping = static_cast<CopiedBehaviour*>(&inactiveCopy->GetComponentAtIndex(1));
    EXPECT_TRUE(sleeping->GetEnabled());
    EXPECT_FALSE(sleeping->InManager());
}
