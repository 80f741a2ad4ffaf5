/*
 * Clones single objects, components and whole hierarchies and checks what the copies contain, what
 * their references point to, how they are named and placed, and when they wake. Two test classes
 * supply the material: a component with a value and two references, and a named asset that can
 * refer to itself. Their Transfer functions list the fields that take part in copying, so a field
 * added to either class has to be listed there too before a test can expect it in a clone. One
 * test uses the form that does not wake the copies and passes its remap table on to AwakeClones
 * itself.
 */
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Instantiate.h"
#include "Runtime/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialize/ObjectSerialize.h"

using namespace scene_test;

namespace
{
// A component with a value and references, copied through its field description.
class Holder : public Recorder
{
    TALVO_OBJECT_CLASS(Holder, Component, 300, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    Holder(MemoryLabel label, ObjectCreationMode mode) : Recorder(label, mode) {}

    // Plain data beside two kinds of reference: target can name a component or an asset, other a
    // game object. The tests need both to see that each kind is redirected.
    int32_t value = 0;
    PPtr<Object> target;
    PPtr<GameObject> other;
};

// The base fields come first, then the three of this class; the clone gets its value and
// references through this list.
template <class TransferFunction>
void Holder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(value, "m_Value");
    transfer.Transfer(target, "m_Target");
    transfer.Transfer(other, "m_Other");
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(Holder)

// An asset outside any game object, with a name and a reference to itself.
class TestAsset : public EditorExtension
{
    TALVO_OBJECT_CLASS(TestAsset, EditorExtension, 301, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    TestAsset(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    const char* GetName() const override { return name.c_str(); }
    void SetName(const char* text) override { name = text; }

    EngineString name;
    float strength = 0.0f;
    PPtr<Object> self;
    // Adds 1 for a wake-up as created from code and 100 for one in another mode, so a single
    // number tells both count and mode: 1 is one expected wake-up, 2 is two, 101 is one of each.
    int32_t awakeCount = 0;
    void AwakeAfterLoad(int32_t mode) override { awakeCount += mode == kAwakeFromLoadCreatedFromCode ? 1 : 100; }
};

// Lists three fields and does not forward to the base. Neither the hide flags nor the wake counter
// is among them, so a copy does not receive these through this function.
template <class TransferFunction>
void TestAsset::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "m_Name");
    transfer.Transfer(strength, "m_Strength");
    transfer.Transfer(self, "m_Self");
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(TestAsset)

class InstantiateTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Both classes are registered after the base set-up, and InitializeEngineClasses runs
        // after them so that it covers them as well.
        RegisterOne<Holder>();
        RegisterOne<TestAsset>();
        InitializeEngineClasses();
    }

    static Transform* ChildTransform(GameObject* go, int32_t index) { return &Tr(go)->GetChild(index); }
    static GameObject* ChildObject(GameObject* go, int32_t index)
    {
        return ChildTransform(go, index)->GetGameObjectPtr();
    }
};
} // namespace

// The hierarchy is Enemy, Gun, Barrel, with Ground apart. Gun is cloned first and Enemy second, so
// the same references of Gun's holder lie outside the copied set once and inside it the next time.
TEST_F(InstantiateTest, InternalReferencesPointIntoTheCopyExternalOnesStay)
{
    GameObject* ground = Make("Ground");
    GameObject* enemy = Make("Enemy");
    GameObject* gun = Make("Gun", enemy);
    GameObject* barrel = Make("Barrel", gun);
    Holder* enemyHolder = Add<Holder>(enemy);
    Holder* gunHolder = Add<Holder>(gun);
    enemyHolder->value = 7;
    enemyHolder->target = Tr(barrel);
    enemyHolder->other = ground;
    gunHolder->value = 9;
    gunHolder->target = enemyHolder;
    gunHolder->other = enemy;
    const size_t before = GetLoadedObjectCount();

    // Cloning a component copies its whole game object and answers that component's copy.
    Holder* clone = ObjectCast<Holder>(CloneSingleObject(gunHolder));
    ASSERT_NE(nullptr, clone);
    EXPECT_NE(gunHolder, clone);
    EXPECT_EQ(before + 5u, GetLoadedObjectCount()) << "Gun and Barrel with their transforms, one holder";
    GameObject* gunCopy = clone->GetGameObjectPtr();
    ASSERT_NE(nullptr, gunCopy);
    EXPECT_NE(gun, gunCopy);
    EXPECT_EQ(nullptr, Tr(gunCopy)->GetParent()) << "the copy of a child is a root";
    EXPECT_EQ(1, Tr(gunCopy)->GetChildrenCount());
    GameObject* barrelCopy = ChildObject(gunCopy, 0);
    EXPECT_NE(barrel, barrelCopy);
    EXPECT_STREQ("Barrel", barrelCopy->GetName()) << "children keep their names";
    EXPECT_EQ(Tr(gunCopy), Tr(barrelCopy)->GetParent());

    EXPECT_EQ(9, clone->value);
    // Enemy is Gun's parent. Copying starts at Gun and goes down, so Enemy and its holder have no
    // copy to point to.
    EXPECT_EQ(enemyHolder, static_cast<Object*>(clone->target)) << "outside the copied set: unchanged";
    EXPECT_EQ(enemy, static_cast<GameObject*>(clone->other));

    // The whole game object of a component, from its root this time.
    GameObject* enemyCopy = ObjectCast<GameObject>(CloneSingleObject(enemy));
    ASSERT_NE(nullptr, enemyCopy);
    // Now Enemy and its holder have copies, so both references of Gun's holder must change to
    // them. Ground is still outside and stays shared between original and copy.
    Holder* enemyHolderCopy = enemyCopy->QueryComponent<Holder>();
    GameObject* gunCopy2 = ChildObject(enemyCopy, 0);
    Holder* gunHolderCopy = gunCopy2->QueryComponent<Holder>();
    ASSERT_NE(nullptr, enemyHolderCopy);
    ASSERT_NE(nullptr, gunHolderCopy);
    EXPECT_EQ(ChildTransform(gunCopy2, 0), static_cast<Object*>(enemyHolderCopy->target));
    EXPECT_EQ(ground, static_cast<GameObject*>(enemyHolderCopy->other));
    EXPECT_EQ(enemyHolderCopy, static_cast<Object*>(gunHolderCopy->target));
    EXPECT_EQ(enemyCopy, static_cast<GameObject*>(gunHolderCopy->other));
    EXPECT_EQ(enemyCopy, &enemyHolderCopy->GetGameObject());
    // The originals are untouched.
    EXPECT_EQ(Tr(barrel), static_cast<Object*>(enemyHolder->target));
    EXPECT_EQ(enemyHolder, static_cast<Object*>(gunHolder->target));
}

TEST_F(InstantiateTest, NamesGainCloneSuffixOnlyOnTheCopiedObject)
{
    GameObject* enemy = Make("Enemy");
    Make("Child", enemy);
    GameObject* first = ObjectCast<GameObject>(CloneSingleObject(enemy));
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("Enemy(Clone)", first->GetName());
    EXPECT_STREQ("Enemy", enemy->GetName());
    EXPECT_STREQ("Child", ChildObject(first, 0)->GetName());
    // A suffix that is already there is not recognised or replaced: the copy of a copy simply
    // gains another one.
    GameObject* second = ObjectCast<GameObject>(CloneSingleObject(first));
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("Enemy(Clone)(Clone)", second->GetName());
}

// The parent sits at x = 10 with scale 2, so the child's local (1, 2, 3) is the world position
// (12, 4, 6). A plain clone has no parent but keeps the local numbers, so it ends up at (1, 2, 3)
// in the world.
TEST_F(InstantiateTest, ChildCopyKeepsLocalPoseOrTakesTheGivenWorldPose)
{
    GameObject* parent = Make("Parent");
    GameObject* child = Make("Child", parent);
    Tr(parent)->SetLocalPosition(Vector3f(10, 0, 0));
    Tr(parent)->SetLocalScale(Vector3f(2, 2, 2));
    Tr(child)->SetLocalPosition(Vector3f(1, 2, 3));
    Tr(child)->SetLocalEulerAngles(Vector3f(0, 45, 0));
    Tr(child)->SetLocalScale(Vector3f(1, 3, 1));

    GameObject* copy = ObjectCast<GameObject>(CloneSingleObject(child));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(nullptr, Tr(copy)->GetParent());
    EXPECT_EQ(Tr(child)->GetLocalPosition(), Tr(copy)->GetLocalPosition());
    EXPECT_EQ(Tr(child)->GetLocalScale(), Tr(copy)->GetLocalScale());
    EXPECT_TRUE(SameRotationApproximately(Tr(child)->GetLocalRotation(), Tr(copy)->GetLocalRotation(), 1e-6f));
    EXPECT_EQ(Tr(child)->GetLocalTransformType(), Tr(copy)->GetLocalTransformType());

    const Vector3f position(-5, 4, 2);
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0.3f, 1.1f, -0.2f));
    // The component passed in stands for its whole game object, and the answer is the component's
    // copy. The copy is a root, so the given pose must come back as its world pose, apart from
    // rounding.
    Holder* placedHolder = ObjectCast<Holder>(InstantiateSingleObject(Add<Holder>(child), position, rotation));
    ASSERT_NE(nullptr, placedHolder);
    Transform* placedTransform = Tr(placedHolder->GetGameObjectPtr());
    EXPECT_EQ(nullptr, placedTransform->GetParent());
    const Vector3f world = placedTransform->GetPosition();
    EXPECT_NEAR(position.x, world.x, 1e-4f);
    EXPECT_NEAR(position.y, world.y, 1e-4f);
    EXPECT_NEAR(position.z, world.z, 1e-4f);
    EXPECT_TRUE(SameRotationApproximately(rotation, placedTransform->GetRotation(), 1e-4f));
}

// An object outside any game object brings nothing along: the object count grows by one, and the
// reference to itself must name the copy, not the original.
TEST_F(InstantiateTest, LoneObjectIsCopiedAloneAndItsSelfReferenceFollows)
{
    TestAsset* asset =
        ObjectCast<TestAsset>(CreateObjectOfClass(TestAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, asset);
    asset->SetName("Wood");
    asset->strength = 0.75f;
    asset->self = asset;
    asset->SetHideFlags(5);
    const size_t before = GetLoadedObjectCount();

    TestAsset* copy = ObjectCast<TestAsset>(CloneSingleObject(asset));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(before + 1, GetLoadedObjectCount());
    EXPECT_STREQ("Wood(Clone)", copy->GetName());
    EXPECT_FLOAT_EQ(0.75f, copy->strength);
    EXPECT_EQ(copy, static_cast<Object*>(copy->self));
    EXPECT_EQ(0u, copy->GetHideFlags()) << "a copy of a hidden object is visible";
    EXPECT_EQ(5u, asset->GetHideFlags());
    EXPECT_EQ(1, copy->awakeCount) << "woken once, as made from code";
    // Copies get negative, even instance ids. Comparing the remainder with 0 works for negative
    // numbers too: -4 % 2 is 0, while -3 % 2 is -1.
    EXPECT_LT(copy->GetInstanceID(), 0);
    EXPECT_EQ(0, copy->GetInstanceID() % 2);
    EXPECT_EQ(nullptr, CloneSingleObject(nullptr));
}

TEST_F(InstantiateTest, NoAwakeFormLeavesWakingToTheCallerAndCopiesActivity)
{
    GameObject* root = Make("Root");
    GameObject* hidden = Make("Hidden", root);
    Add<Holder>(root);
    hidden->SetActive(false);
    // Building the hierarchy may already have written entries; clearing them leaves what the
    // copies do.
    Journal().clear();

    // Receives pairs of source id and clone id. It has to outlive the call because AwakeClones
    // works from it below.
    TempRemapTable table;
    Object* copy = InstantiateSingleObjectNoAwake(root, Vector3f(0, 0, 0), Quaternionf::identity, table);
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(Journal().empty()) << "nothing woke yet";
    EXPECT_EQ(5u, table.size()) << "two game objects, two transforms, one holder";
    // The strict comparison also rules out a source that is listed twice.
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(table[i - 1].source, table[i].source) << "sorted by source";
    EXPECT_EQ(copy->GetInstanceID(), table.FindClone(root->GetInstanceID()));
    // An id outside the table gives 0 from FindClone, but comes back unchanged from the functor.
    // The second answer is what lets references to objects that were not copied survive.
    EXPECT_EQ(0, table.FindClone(123456));
    RemapFunctorTempRemapTable functor(table);
    EXPECT_EQ(copy->GetInstanceID(), functor.GenerateInstanceID(root->GetInstanceID(), 0));
    EXPECT_EQ(123456, functor.GenerateInstanceID(123456, 0));

    AwakeClones(table);
    // The one entry shows that the holder woke once, and that its object already had its new name
    // by then.
    EXPECT_EQ((std::vector<std::string>{"Root(Clone):Holder:awake4"}), Journal());
    GameObject* copyRoot = ObjectCast<GameObject>(copy);
    EXPECT_TRUE(copyRoot->IsActive());
    EXPECT_FALSE(ChildObject(copyRoot, 0)->IsSelfActive()) << "an inactive object's copy is inactive";
}
