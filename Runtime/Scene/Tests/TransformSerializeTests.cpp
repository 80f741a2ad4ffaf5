/*
 * Round-trips a child Transform through memory into a fresh object to show that the local values,
 * father link and owner link survive, then inspects the serialized field names with and without
 * the cloning flag. The copy gets its father from the data and not from SetParent, so the parent's
 * child list has to be brought in line and cleaned up by hand.
 */
#include "Runtime/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/TypeTree.h"

using namespace scene_test;

TEST_F(SceneTest, TransformFieldsRoundTrip)
{
    GameObject* parent = Make("P");
    GameObject* go = Make("G", parent);
    Transform* source = Tr(go);
    source->SetLocalPosition(Vector3f(1, 2, 3));
    // One negative axis makes the product of the scale -8, so the type is nonuniform with the
    // odd-negative flag: 2 | 4 = 6.
    source->SetLocalScale(Vector3f(2, -2, 2));
    source->SetLocalEulerAngles(Vector3f(0, 30, 0));

    // Flags of 0 on both sides select the full form, which stores the father and children too.
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    WriteObjectToMemory(*source, writer, 0);
    Transform* copy = static_cast<Transform*>(CreateObjectOfClass(Transform::kClassID, 0, kMemBaseObject,
                                                                  kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, writer, 0));
    EXPECT_EQ(source->GetLocalPosition(), copy->GetLocalPosition());
    EXPECT_EQ(source->GetLocalRotation(), copy->GetLocalRotation());
    EXPECT_EQ(source->GetLocalScale(), copy->GetLocalScale());
    // The type is recomputed from the read scale.
    EXPECT_EQ(6, copy->GetLocalTransformType());
    EXPECT_EQ(Tr(parent), copy->GetParent());
    EXPECT_EQ(go, copy->GetGameObjectPtr());
    // The copy claims a father that does not list it: the check links it there.
    copy->SetGameObjectInternal(nullptr);
    copy->CheckConsistency();
    EXPECT_EQ(2, Tr(parent)->GetChildrenCount());
    // RemoveFromParent finds the list through the father link and leaves that link set, so the
    // link is cleared second. In the other order it would return at once and the parent would keep
    // listing the copy.
    copy->RemoveFromParent();
    copy->SetParentInternal(nullptr);

    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    EXPECT_STREQ("Transform", tree.Root().Type());
    EXPECT_STREQ("Quaternionf", FindByPath(tree.Root(), "m_LocalRotation").Type());
    EXPECT_STREQ("Vector3f", FindByPath(tree.Root(), "m_LocalScale").Type());
    EXPECT_STREQ("PPtr<Transform>", FindByPath(tree.Root(), "m_Father").Type());
    EXPECT_FALSE(FindByPath(tree.Root(), "m_Children").IsNull());

    // A clone leaves out the owner and the hierarchy links.
    TypeTree cloneTree;
    BuildObjectTypeTree(*source, cloneTree, kTransferCloning);
    EXPECT_TRUE(FindByPath(cloneTree.Root(), "m_Father").IsNull());
    EXPECT_TRUE(FindByPath(cloneTree.Root(), "m_GameObject").IsNull());
}
