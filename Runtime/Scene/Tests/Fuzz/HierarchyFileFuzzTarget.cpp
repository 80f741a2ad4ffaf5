#include "Runtime/Scene/Tests/Fuzz/HierarchyFileFuzzTarget.h"

// The manager's header first: it keeps the object model's interim declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
const char kHierarchyFuzzPath[] = "mem:/fuzz/hierarchy.assets";

void RegisterTransformForHierarchyFuzzing()
{
    Transform::RegisterClassAndHooks();
}

dynamic_array<int32_t> LoadedHierarchyIDs(int32_t classID)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindLoadedInstanceIDsOfClass(classID, ids, false);
    return ids;
}
} // namespace

void HierarchyFileFuzzInitialize()
{
    PrepareEngineForFuzzing();
    RegisterMemoryFileSystem();
    CreateFileSystem();
    SetMemoryFileSystemFactory(nullptr);
    GetFileSystem()->AcquireMemoryFileSystem();
    InitializeObjectModel();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForHierarchyFuzzing, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(UI::RectTransform::kClassID, &UI::RectTransform::RegisterClassAndParent, nullptr, nullptr,
                           nullptr);
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    UI::RectTransform::InitializeClass();
    BuildMessageDispatchTable();
}

int HierarchyFileFuzzOneInput(const uint8_t* data, size_t size)
{
    {
        FileAccessor file;
        if (!file.OpenPath(kHierarchyFuzzPath, kFileWrite))
            return 0;
        uint64_t written = 0;
        if (size > 0)
            file.Write(size, data, &written);
        file.Close();
    }
    // A manager of its own for every input, so that nothing one input maps is seen by
    // the next. Destroying the manager also destroys the read manager it needs.
    CreateAsyncReadManager();
    PersistentManager* manager = CreatePathNamePersistentManager();
    manager->LoadFileCompletely(kHierarchyFuzzPath);

    // What the player asks of a loaded hierarchy: world values down from every transform,
    // rectangles, child lists.
    float sum = 0.0f;
    for (int32_t id : LoadedHierarchyIDs(Transform::kClassID))
    {
        Transform* transform = ObjectCast<Transform>(FindObjectInMap(id));
        if (transform == nullptr)
            continue;
        sum += transform->GetPosition().x + transform->GetLocalToWorldMatrix().Get(0, 0);
        for (int32_t i = 0; i < transform->GetChildrenCount() && i < 64; ++i)
            sum += transform->GetChild(i).GetLocalPosition().y;
        if (UI::RectTransform* rect = ObjectCast<UI::RectTransform>(transform))
            sum += rect->GetRect().width;
    }
    (void)sum;

    // Game objects first (each takes its components and children along), then the rest,
    // each looked up again since an earlier destruction may have taken it.
    for (int32_t id : LoadedHierarchyIDs(GameObject::kClassID))
    {
        if (Object* object = FindObjectInMap(id))
            DestroyObjectImmediate(static_cast<GameObject*>(object), true);
    }
    for (int32_t id : LoadedHierarchyIDs(Object::kClassID))
    {
        if (Object* object = FindObjectInMap(id))
            DestroyObjectByInstanceID(object->GetInstanceID());
    }
    DestroyPersistentManager();
    return 0;
}
