/*
 * Checks that game objects, transforms and a tag manager survive serialization, and that older or
 * damaged data is handled predictably. The round-trip tests build a small scene, write each object
 * to bytes, read the bytes into fresh objects, and then remap the references before the copies are
 * compared with the scene. Reading directly and reading through a type tree share that path and
 * differ only in the read callback. The other tests pin the byte layout and the type tree, the set
 * of strongly referenced objects, the version-dependent active switch, and the refusal of
 * impossible counts. They patch bytes at fixed offsets, so a change to the field order or to a
 * field's size means updating those offsets too.
 */
#include <cstring>
#include <map>
#include <set>

#include "Runtime/Objects/TagManager.h"
#include "Runtime/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"

using namespace scene_test;

namespace
{
// Answers the copy's ID for every original that was copied, 0 for anything else.
struct CopyMap : GenerateIDFunctor
{
    std::map<int32_t, int32_t> ids;
    // The second argument plays no part in the answer. Returning 0 for an unknown ID, instead of
    // the ID itself, keeps a reference outside the copied set from quietly going on naming an
    // original.
    int32_t GenerateInstanceID(int32_t id, uint32_t) override
    {
        auto found = ids.find(id);
        return found != ids.end() ? found->second : 0;
    }
};

Object* NewOfClass(int32_t classID)
{
    return CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
}

class HierarchySerializeTest : public SceneTest
{
protected:
    void SetUp() override
    {
        // Before the fixture builds the derived-from table.
        RegisterOne<TagManager>();
        SceneTest::SetUp();
    }

    // Root (tag 5, layer 4) with a child (layer 9, switched off) and a tag manager.
    void BuildScene()
    {
        root = Make("Root");
        child = Make("Child", root);
        root->SetLayer(4);
        root->SetTag(5);
        child->SetLayer(9);
        child->SetActive(false);
        Tr(root)->SetLocalPosition(Vector3f(1, 2, 3));
        // Equal factors other than 1 make this a uniform scale, which ExpectSameScene later checks
        // through the local transform type.
        Tr(child)->SetLocalScale(Vector3f(2, 2, 2));
        Tr(child)->SetLocalEulerAngles(Vector3f(0, 90, 0));

        tags = static_cast<TagManager*>(NewOfClass(TagManager::kClassID));
        tags->RegisterTag(20000, "Burnable");
        tags->RegisterLayer(9, "Marks");
        SortingLayerEntry front;
        front.name = "Front";
        front.uniqueID = 77;
        TagManagerData data;
        // Filling data from the manager's current state first lets ReadFrom below put back the
        // "Marks" layer along with the new sorting layer, instead of replacing everything with
        // defaults.
        tags->WriteTo(data);
        data.sortingLayers.push_back(front);
        // The list is rebuilt with "Burnable" as its sole entry, and that first entry is expected
        // back as tag 20000, the number it was registered under.
        data.tags.clear();
        data.tags.push_back(EngineString("Burnable"));
        tags->ReadFrom(data);
    }

    // The order is a contract: CopyAll pairs originals and copies by index, and ExpectSameScene
    // casts copies[0] to copies[4] by position without checking the class. A new object belongs at
    // the end, or those casts have to change with it.
    std::vector<Object*> Originals() const { return {root, Tr(root), child, Tr(child), tags}; }

    // Fresh objects of the same classes, read by `read`, then pointed at each other.
    template <class ReadFunction>
    std::vector<Object*> CopyAll(ReadFunction read)
    {
        std::vector<Object*> copies;
        CopyMap map;
        for (Object* original : Originals())
        {
            Object* copy = NewOfClass(original->GetClassID());
            map.ids[original->GetInstanceID()] = copy->GetInstanceID();
            copies.push_back(copy);
        }
        const std::vector<Object*> originals = Originals();
        for (size_t i = 0; i < originals.size(); ++i)
            read(*originals[i], *copies[i]);
        for (Object* copy : copies)
        {
            // The bytes carry the originals' instance IDs, so up to this point a copy still refers
            // to the original scene.
            PPtrRemapTransfer remap(0, &map, true);
            copy->RemapPPtrs(remap);
        }
        for (Object* copy : copies)
            copy->CheckConsistency();
        return copies;
    }

    // Compares against literal values where BuildScene sets them, and against the live originals
    // for position, rotation and scale. The originals must therefore still be alive and unchanged
    // when this runs.
    void ExpectSameScene(const std::vector<Object*>& copies)
    {
        GameObject* copyRoot = static_cast<GameObject*>(copies[0]);
        Transform* copyRootTransform = static_cast<Transform*>(copies[1]);
        GameObject* copyChild = static_cast<GameObject*>(copies[2]);
        Transform* copyChildTransform = static_cast<Transform*>(copies[3]);
        TagManager* copyTags = static_cast<TagManager*>(copies[4]);

        EXPECT_STREQ("Root", copyRoot->GetName());
        EXPECT_STREQ("Child", copyChild->GetName());
        EXPECT_EQ(4u, copyRoot->GetLayer());
        EXPECT_EQ(9u, copyChild->GetLayer());
        EXPECT_EQ(5, copyRoot->GetTag());
        EXPECT_TRUE(copyRoot->IsSelfActive());
        EXPECT_FALSE(copyChild->IsSelfActive());

        // An assertion and not an expectation, since the next lines index component 0.
        ASSERT_EQ(1, copyRoot->GetComponentCount());
        EXPECT_EQ(copyRootTransform, &copyRoot->GetComponentAtIndex(0));
        EXPECT_EQ(Transform::kClassID, copyRoot->GetComponentClassIDAtIndex(0));
        EXPECT_EQ(copyRoot, copyRootTransform->GetGameObjectPtr());
        EXPECT_EQ(copyChild, copyChildTransform->GetGameObjectPtr());
        EXPECT_EQ(copyRootTransform, copyChildTransform->GetParent());
        ASSERT_EQ(1, copyRootTransform->GetChildrenCount());
        EXPECT_EQ(copyChildTransform, &copyRootTransform->GetChild(0));

        EXPECT_EQ(Tr(root)->GetLocalPosition(), copyRootTransform->GetLocalPosition());
        EXPECT_EQ(Tr(child)->GetLocalRotation(), copyChildTransform->GetLocalRotation());
        EXPECT_EQ(Tr(child)->GetLocalScale(), copyChildTransform->GetLocalScale());
        // The type is not among the fields written for a transform, so the copy has to work it out
        // again from the scale it read.
        EXPECT_EQ(kUniformScaleTransform, copyChildTransform->GetLocalTransformType());

        EXPECT_EQ(20000, copyTags->StringToTag("Burnable"));
        // "Player" was not in the tag list handed to ReadFrom, so this shows that built-in tags
        // resolve without being stored there. The "Ignore Raycast" check does the same for a layer
        // that BuildScene never registers.
        EXPECT_EQ(6, copyTags->StringToTag("Player"));
        EXPECT_STREQ("Marks", copyTags->LayerToString(9).c_str());
        EXPECT_STREQ("Ignore Raycast", copyTags->LayerToString(2).c_str());
        EXPECT_EQ(1, copyTags->SortingLayerValueFromUniqueID(77));

        // The copy's own objects only: nothing points back into the originals.
        EXPECT_EQ(copyRootTransform, copyRoot->GetTransform());
        EXPECT_NE(Tr(root), copyChildTransform->GetParent());
    }

    GameObject* root = nullptr;
    GameObject* child = nullptr;
    TagManager* tags = nullptr;
};
} // namespace

TEST_F(HierarchySerializeTest, StreamRoundTripRebuildsTheHierarchy)
{
    BuildScene();
    // Capturing starts after the scene is built, so only messages from copying and comparing
    // count.
    LogCapture log;
    std::vector<Object*> copies = CopyAll(
        [](Object& original, Object& copy)
        {
            dynamic_array<uint8_t> bytes = WriteFields(original);
            EXPECT_TRUE(ReadFields(copy, bytes)) << original.GetClassName();
        });
    ExpectSameScene(copies);
    // The streamed front() is evaluated only when the expectation fails, that is, when there is at
    // least one message, so it never runs on an empty list.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}

TEST_F(HierarchySerializeTest, TypeTreeRoundTripRebuildsTheHierarchy)
{
    BuildScene();
    LogCapture log;
    std::vector<Object*> copies = CopyAll(
        [](Object& original, Object& copy)
        {
            TypeTree tree;
            // The tree is built from the same object and with the same kind of fields as the
            // bytes, so it describes them exactly; the read then follows the tree instead of the
            // fixed field order.
            BuildObjectTypeTree(original, tree, 0);
            ReadFieldsWithTree(copy, tree, WriteFields(original));
        });
    ExpectSameScene(copies);
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}

TEST_F(HierarchySerializeTest, GameObjectLayoutAndTypeTree)
{
    GameObject* go = Make("Root");
    go->SetTag(5);
    go->SetLayer(3);
    // count, one entry (class ID, file ID, path ID), layer, name + padding, tag, active.
    dynamic_array<uint8_t> bytes = WriteFields(*go);
    // For "Root" this is 4 for the count, 16 for the entry, 4 for the layer, 4 + 4 for the name's
    // length and letters (no padding needed), 2 for the tag and 1 for the switch: 35 bytes.
    EXPECT_EQ(4u + 16u + 4u + 8u + 2u + 1u, bytes.size());
    int32_t count = 0, classID = 0, fileID = 0;
    std::memcpy(&count, bytes.data(), 4);
    std::memcpy(&classID, bytes.data() + 4, 4);
    std::memcpy(&fileID, bytes.data() + 8, 4);
    EXPECT_EQ(1, count);
    EXPECT_EQ(Transform::kClassID, classID);
    // Written straight to memory, a reference holds the target's instance ID in its file ID field,
    // which is what CopyMap relies on.
    EXPECT_EQ(Tr(go)->GetInstanceID(), fileID);

    TypeTree tree;
    BuildObjectTypeTree(*go, tree, 0);
    EXPECT_STREQ("GameObject", tree.Root().Type());
    EXPECT_EQ(GameObject::kSerializedVersion, tree.Root().GetNode().m_Version);
    struct Expected
    {
        const char* path;
        const char* type;
    };
    for (const Expected& field :
         {Expected{"m_Component", "vector"}, Expected{"m_Component.Array.data", "pair"},
          Expected{"m_Component.Array.data.first", "int"}, Expected{"m_Component.Array.data.second", "PPtr<Component>"},
          Expected{"m_Layer", "unsigned int"}, Expected{"m_Name", "string"}, Expected{"m_Tag", "UInt16"},
          Expected{"m_IsActive", "bool"}})
    {
        TypeTreeIterator node = FindByPath(tree.Root(), field.path);
        ASSERT_FALSE(node.IsNull()) << field.path;
        EXPECT_STREQ(field.type, node.Type()) << field.path;
    }
    // The mask tests just these bits, so other flags on the node do not break the check.
    EXPECT_EQ(0x10041u, FindByPath(tree.Root(), "m_Component").GetNode().m_MetaFlag & 0x10041u);

    TypeTree transformTree;
    BuildObjectTypeTree(*Tr(go), transformTree, 0);
    TypeTreeIterator owner = FindByPath(transformTree.Root(), "m_GameObject");
    ASSERT_FALSE(owner.IsNull());
    EXPECT_STREQ("PPtr<GameObject>", owner.Type());
    EXPECT_EQ(0x10041u, owner.GetNode().m_MetaFlag & 0x10041u);
    // The owner comes first, before the transform's own fields.
    EXPECT_EQ(owner, transformTree.Root().Children());

    // Cloning leaves the component list and the owner out.
    TypeTree cloneTree;
    BuildObjectTypeTree(*go, cloneTree, kTransferCloning);
    EXPECT_TRUE(FindByPath(cloneTree.Root(), "m_Component").IsNull());
    // With the component list gone, the layer moves up to be the first field.
    EXPECT_STREQ("m_Layer", cloneTree.Root().Children().Name());
}

TEST_F(HierarchySerializeTest, StrongReferencesReachTheWholeHierarchy)
{
    BuildScene();
    std::set<int32_t> reached;
    CollectStrongReferences(*root, reached);
    // Comparing whole sets also catches extras: the tag manager, which the hierarchy does not
    // refer to, must not appear.
    EXPECT_EQ((std::set<int32_t>{root->GetInstanceID(), Tr(root)->GetInstanceID(), child->GetInstanceID(),
                                 Tr(child)->GetInstanceID()}),
              reached);
}

// The stored switch is off in every case. Data below version 4 turns a persistent target on
// regardless, while a non-persistent target, or version 4 data, keeps the stored value.
TEST_F(HierarchySerializeTest, OlderGameObjectDataActivatesPrefabs)
{
    GameObject* source = Make("Prefab");
    source->SetActive(false);
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    dynamic_array<uint8_t> bytes = WriteFields(*source);

    // (stored version, persistent target) -> active switch after the read.
    struct Case
    {
        int16_t version;
        bool persistent;
        bool active;
    };
    for (const Case& c : {Case{3, true, true}, Case{2, true, true}, Case{3, false, false}, Case{4, true, false}})
    {
        // Only the version in the root node changes; the fields and bytes stay the same, so any
        // difference in the result comes from the version and the persistent flag.
        tree.GetNode(tree.Root()).m_Version = c.version;
        GameObject* target = static_cast<GameObject*>(NewOfClass(GameObject::kClassID));
        target->SetIsPersistent(c.persistent);
        ReadFieldsWithTree(*target, tree, bytes);
        EXPECT_EQ(c.active, target->IsSelfActive()) << c.version << " " << c.persistent;
        EXPECT_STREQ("Prefab", target->GetName());
        target->SetIsPersistent(false);
        // No remap was run, so the list just read still names the source's own transform. Clearing
        // it keeps the target's destruction away from a component that belongs to another object.
        target->GetComponentContainerInternal().clear();
        DestroyObject(target);
    }
}

// Each part damages one field in otherwise good bytes, so a refusal or a repair can be traced to
// that field.
TEST_F(HierarchySerializeTest, DamagedGameObjectAndTransformDataIsRefused)
{
    GameObject* source = Make("Root");
    dynamic_array<uint8_t> good = WriteFields(*source);

    // Component counts the data cannot hold: the list stays empty and the read fails.
    for (int32_t badCount : {-1, 2, 0x7FFFFFFF})
    {
        dynamic_array<uint8_t> bytes = good;
        std::memcpy(bytes.data(), &badCount, 4);
        GameObject* target = static_cast<GameObject*>(NewOfClass(GameObject::kClassID));
        LogCapture log;
        EXPECT_FALSE(ReadFields(*target, bytes)) << badCount;
        EXPECT_EQ(0, target->GetComponentCount()) << badCount;
        EXPECT_FALSE(log.Messages().empty());
        DestroyObject(target);
    }

    // A layer beyond the 32 that a mask can hold is reported and replaced by 0.
    dynamic_array<uint8_t> bytes = good;
    const uint32_t layer = 40;
    // The layer follows the count (4 bytes) and the single entry (16 bytes), hence offset 20.
    std::memcpy(bytes.data() + 20, &layer, 4);
    GameObject* target = static_cast<GameObject*>(NewOfClass(GameObject::kClassID));
    LogCapture log;
    EXPECT_TRUE(ReadFields(*target, bytes));
    EXPECT_EQ(0u, target->GetLayer());
    // Layer 0 gives the mask 1 << 0, so the mask follows the replacement value and not the stored
    // 40.
    EXPECT_EQ(1u, target->GetLayerMask());
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("A game object can only be in one layer. The layer needs to be in the range [0...31]", log.Messages()[0]);
    target->GetComponentContainerInternal().clear();
    DestroyObject(target);

    // A transform's child count sits after its owner (12 bytes) and its ten floats.
    Make("Child", source);
    dynamic_array<uint8_t> transformBytes = WriteFields(*Tr(source));
    int32_t storedChildren = 0;
    std::memcpy(&storedChildren, transformBytes.data() + 52, 4);
    // Confirms that offset 52 (12 + 10 * 4) really is the child count before it is overwritten.
    ASSERT_EQ(1, storedChildren);
    // At 12 bytes a reference, this count needs 0x300000000 bytes, whose low 32 bits are all zero,
    // so a size check done in 32 bits would let it through.
    const int32_t hugeCount = 0x40000000;
    std::memcpy(transformBytes.data() + 52, &hugeCount, 4);
    Transform* transform = static_cast<Transform*>(NewOfClass(Transform::kClassID));
    EXPECT_FALSE(ReadFields(*transform, transformBytes));
    EXPECT_EQ(0, transform->GetChildrenCount());
    // The owner is stored ahead of the damaged count and may already have been read, so both links
    // are dropped before the transform is destroyed; otherwise it could still be tied to the
    // source's game object.
    transform->SetGameObjectInternal(nullptr);
    transform->SetParentInternal(nullptr);
    DestroyObject(transform);
}
