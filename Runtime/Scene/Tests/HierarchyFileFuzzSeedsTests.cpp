// The seed corpus of the fuzz entry that loads game objects, transforms and rect
// transforms through the persistent manager (Tests/Fuzz/Corpus/HierarchyFile; rewritten
// with TALVO_WRITE_FUZZ_SEEDS): a sound hierarchy, one whose rect transforms name each
// other as fathers, one with a component its game object does not list, and one with an
// unlisted component inside such a loop; with and without type trees. Each loads, and what the loader keeps is a sound hierarchy.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace scene_test;

namespace
{
class HierarchySeedBytes
{
public:
    template <class T>
    HierarchySeedBytes& Put(T value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        std::memcpy(bytes.data() + at, &value, sizeof(T));
        return *this;
    }
    // A reference into this file.
    HierarchySeedBytes& Ref(int64_t pathID) { return Put<int32_t>(0).Put<int64_t>(pathID); }
    HierarchySeedBytes& Text(const std::string& text)
    {
        Put(static_cast<int32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

struct SeedGameObject
{
    int64_t pathID;
    std::vector<std::pair<int32_t, int64_t>> components;
    const char* name;
};

struct SeedTransform
{
    int64_t pathID;
    int32_t classID;
    int64_t owner;
    std::vector<int64_t> children;
    int64_t father;
};

class HierarchyFileSeeds : public SceneTest
{
protected:
    void AddTree(SerializedFileWriter& writer, int32_t classID)
    {
        Object* probe = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
        TypeTree tree(kMemTypeTree);
        BuildObjectTypeTree(*probe, tree, kTransferFileReferences);
        writer.AddType(classID, &tree);
        DestroyObjectImmediate(probe, true);
    }

    std::vector<uint8_t> Write(bool trees, const std::vector<SeedGameObject>& objects,
                               const std::vector<SeedTransform>& transforms)
    {
        SerializedFileWriter writer(trees);
        for (int32_t classID : {GameObject::kClassID, Transform::kClassID, RectTransform::kClassID})
        {
            if (trees)
                AddTree(writer, classID);
            else
                writer.AddType(classID, nullptr);
        }
        for (const SeedGameObject& object : objects)
        {
            HierarchySeedBytes bytes;
            bytes.Put(static_cast<int32_t>(object.components.size()));
            for (const auto& [classID, component] : object.components)
                bytes.Put(classID).Ref(component);
            bytes.Put<uint32_t>(0).Text(object.name).Put<uint16_t>(0).Put<uint8_t>(1);
            writer.AddObjectData(object.pathID, GameObject::kClassID, GameObject::kClassID, -1, bytes.bytes.data(),
                                 bytes.bytes.size());
        }
        for (const SeedTransform& transform : transforms)
        {
            HierarchySeedBytes bytes;
            bytes.Ref(transform.owner).Put(0.0f).Put(0.0f).Put(0.0f).Put(1.0f);
            bytes.Put(1.0f).Put(2.0f).Put(3.0f).Put(1.0f).Put(1.0f).Put(1.0f);
            bytes.Put(static_cast<int32_t>(transform.children.size()));
            for (int64_t child : transform.children)
                bytes.Ref(child);
            bytes.Ref(transform.father);
            if (transform.classID == RectTransform::kClassID)
            {
                // Anchors, anchored position, size and pivot.
                bytes.Put(0.0f).Put(0.0f).Put(1.0f).Put(1.0f).Put(4.0f).Put(5.0f).Put(100.0f).Put(50.0f);
                bytes.Put(0.5f).Put(0.5f);
            }
            writer.AddObjectData(transform.pathID, transform.classID, transform.classID, -1, bytes.bytes.data(),
                                 bytes.bytes.size());
        }
        dynamic_array<uint8_t> out(kMemTempAlloc);
        writer.WriteToBuffer(out);
        return std::vector<uint8_t>(out.begin(), out.end());
    }
};
} // namespace

TEST_F(HierarchyFileSeeds, LoadAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Scene", "HierarchyFile");
    const std::vector<SeedGameObject> objects = {
        {1, {{Transform::kClassID, 2}}, "Root"},
        {3, {{RectTransform::kClassID, 4}}, "Panel"},
        {5, {{RectTransform::kClassID, 6}}, "Label"},
    };
    const struct
    {
        const char* name;
        std::vector<SeedTransform> transforms;
        size_t transformsKept;
        std::vector<SeedGameObject> objects;
    } cases[] = {
        {"hierarchy",
         {{2, Transform::kClassID, 1, {4}, 0},
          {4, RectTransform::kClassID, 3, {6}, 2},
          {6, RectTransform::kClassID, 5, {}, 4}},
         3,
         {}},
        // The panel's father is its own child, whose first child is the panel again.
        {"father-loop",
         {{2, Transform::kClassID, 1, {}, 0},
          {4, RectTransform::kClassID, 3, {6}, 6},
          {6, RectTransform::kClassID, 5, {4}, 4}},
         3,
         {}},
        // A transform naming the label, which does not list it: the label has a transform
        // already, so the check leaves this one without a game object.
        {"unlisted-component",
         {{2, Transform::kClassID, 1, {4}, 0},
          {4, RectTransform::kClassID, 3, {6}, 2},
          {6, RectTransform::kClassID, 5, {}, 4},
          {7, Transform::kClassID, 5, {}, 0}},
         3,
         {}},
        // The panel, which its game object does not list, and the label are each other's
        // father and child: listing the panel must not wake it before the loop is broken.
        // The panel's object, listing nothing, is given a transform of its own, so the
        // stored one is left without a game object.
        {"unlisted-in-a-loop",
         {{2, Transform::kClassID, 1, {}, 0},
          {4, RectTransform::kClassID, 3, {6}, 6},
          {6, RectTransform::kClassID, 5, {4}, 4}},
         3,
         {{1, {{Transform::kClassID, 2}}, "Root"}, {3, {}, "Panel"}, {5, {{RectTransform::kClassID, 6}}, "Label"}}},
    };

    CreateFileSystem();
    CreateAsyncReadManager();
    PersistentManager* manager = CreatePathNamePersistentManager();
    char pattern[] = "/tmp/hierarchy_seedsXXXXXX";
    const char* folder = mkdtemp(pattern);
    ASSERT_NE(nullptr, folder);
    for (const auto& seed : cases)
    {
        for (bool trees : {false, true})
        {
            const std::string name = std::string(seed.name) + (trees ? "-trees" : "");
            const std::vector<uint8_t> bytes =
                Write(trees, seed.objects.empty() ? objects : seed.objects, seed.transforms);
            const std::string path = std::string(folder) + "/" + name + ".assets";
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file);
            ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), file));
            std::fclose(file);
            EXPECT_EQ(0, manager->LoadFileCompletely(path)) << name;

            // What stays is a sound tree: every child names its father, and no father
            // chain comes back to where it started.
            dynamic_array<Object*> loaded(kMemTempAlloc);
            FindLoadedObjectsOfClass(Transform::kClassID, loaded, false);
            size_t kept = 0;
            for (Object* object : loaded)
            {
                auto* transform = static_cast<Transform*>(object);
                if (transform->GetGameObjectPtr() == nullptr)
                    continue;
                ++kept;
                EXPECT_NE(-1, transform->GetGameObjectPtr()->GetComponentIndex(transform)) << name;
                for (int32_t i = 0; i < transform->GetChildrenCount(); ++i)
                    EXPECT_EQ(transform, transform->GetChild(i).GetParent()) << name;
                int steps = 0;
                for (Transform* up = transform->GetParent(); up != nullptr && steps < 8; up = up->GetParent())
                    ++steps;
                EXPECT_LT(steps, 8) << name;
            }
            EXPECT_EQ(seed.transformsKept, kept) << name;
            dynamic_array<int32_t> ids(kMemTempAlloc);
            FindLoadedInstanceIDsOfClass(GameObject::kClassID, ids, false);
            for (int32_t id : ids)
                if (Object* object = FindObjectInMap(id))
                    DestroyObjectImmediate(object, true);
            std::remove(path.c_str());
            seeds.Add(name, bytes);
        }
    }
    rmdir(folder);
    DestroyPersistentManager();
    DestroyFileSystem();
    EXPECT_TRUE(seeds.WriteIfAsked());
}
