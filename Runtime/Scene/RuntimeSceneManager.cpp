/*
 * Keeps the list of scene records, decides which one is active, and ties root transforms and
 * per-scene managers to them. A scene being integrated sits on the loading stack; popping it marks
 * it loaded and makes it active if no other scene is. Transforms that wake up or lose their parent
 * reach a scene through the two link functions at the end, which use the same stack and active
 * pointer. Before a record is freed, it must also leave the stack and the active pointer, since
 * both hold plain pointers.
 */
#include "Runtime/Scene/RuntimeSceneManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Loading/UnloadUnusedAssets.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"

namespace
{
constexpr int32_t kLogError = 1;
constexpr int32_t kLogWarning = 512;

void UnlinkNode(SceneRootNode& node)
{
    if (!node.IsLinked())
        return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.prev = nullptr;
    node.next = nullptr;
}

Object* ResolveID(int32_t instanceID)
{
    return instanceID != 0 ? LookupObjectByInstanceID(instanceID, kLookupNeverLoad) : nullptr;
}

int32_t TakeSceneHandle()
{
    // Runtime IDs and scene handles share one counter, so a handle never names an object.
    InstanceIDMapAutoLock lock;
    return TakeRuntimeInstanceID();
}

RuntimeSceneManager* gRuntimeSceneManager = nullptr;
SceneRootMarkFunction gSceneRootMark = nullptr;

void CreateRuntimeSceneManagerCallback(void*)
{
    CreateRuntimeSceneManager();
}
void DestroyRuntimeSceneManagerCallback(void*)
{
    DestroyRuntimeSceneManager();
}
InitCleanupRegistration gRuntimeSceneManagerRegistration(&CreateRuntimeSceneManagerCallback,
                                                         &DestroyRuntimeSceneManagerCallback, 0);
} // namespace

// LoadedScene -------------------------------------------------------------------------

LoadedScene::LoadedScene(int32_t handle) : m_Handle(handle)
{
    // An empty list is a sentinel linked to itself, so inserting and unlinking need no null checks
    // and HasRootTransforms is a single comparison.
    m_RootHead.prev = &m_RootHead;
    m_RootHead.next = &m_RootHead;
}

LoadedScene::~LoadedScene()
{
    // No transform may keep pointing at a freed scene.
    while (HasRootTransforms())
    {
        SceneRootNode* node = m_RootHead.next;
        UnlinkNode(*node);
        node->scene = nullptr;
    }
}

void LoadedScene::SetPath(const char* path)
{
    // The name is cut from the stored copy, so a null path needs handling only once;
    // "Levels/Cave.unity" gives "Cave". A name set with SetName must come after this call, which
    // overwrites it.
    m_Path = path != nullptr ? path : "";
    m_Name = StripPathExtension(GetLastPathComponent(m_Path.c_str()).c_str());
}

void LoadedScene::SetName(const char* name)
{
    m_Name = name != nullptr ? name : "";
}

void LoadedScene::SetSharedAssetsPath(const char* path)
{
    m_SharedAssetsPath = path != nullptr ? path : "";
}

int32_t LoadedScene::GetLevelManagerID(int32_t index) const
{
    return index >= 0 && index < kLevelManagerCount ? m_LevelManagers[index] : 0;
}

// Works in two passes: the first matches loaded objects to slots by exact class ID, the second
// creates a manager for each slot whose ID resolves to no object in memory. With no objects the
// first pass finds nothing and the second creates the whole set, which is how CreateEmptyScene
// uses it.
void LoadedScene::ExtractLevelGameManagers(LoadedScene& scene, const SceneLoadedObject* objects, size_t count)
{
    const GameManagerTable& table = GetGameManagerTable();
    for (int32_t& id : scene.m_LevelManagers)
        id = 0;

    for (int32_t i = 0; i < kLevelManagerCount; ++i)
    {
        const int32_t classID = table.classIDs[kFirstLevelGameManagerSlot + i];
        // A table slot with class ID -1 has no manager class, so its entry stays 0 in both passes.
        if (classID == -1)
            continue;
        for (size_t k = 0; k < count; ++k)
        {
            if (objects[k].classID != classID)
                continue;
            // The first object of a class wins: with IDs 40 and 52 of one class, 40 stays in the
            // slot and the error is logged against 52.
            if (scene.m_LevelManagers[i] != 0)
            {
                LogString(FormatString("Multiple managers are loaded of type: %s", ClassNameFromID(classID)).c_str(), 0,
                          "", 0, kLogError, objects[k].instanceID);
                continue;
            }
            // A class that does not derive from LevelGameManager is not taken from the loaded
            // objects; the 0 sends its slot to the creation pass.
            scene.m_LevelManagers[i] =
                IsDerivedFromClassID(classID, LevelGameManager::kClassID) ? objects[k].instanceID : 0;
        }
    }

    for (int32_t i = 0; i < kLevelManagerCount; ++i)
    {
        const int32_t classID = table.classIDs[kFirstLevelGameManagerSlot + i];
        if (classID == -1 || ResolveID(scene.m_LevelManagers[i]) != nullptr)
            continue;
        Object* manager = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
        {
            scene.m_LevelManagers[i] = 0;
            continue;
        }
        manager->Reset();
        manager->AwakeAfterLoad(kAwakeFromLoadDefault);
        manager->SetName(ClassNameFromID(classID));
        scene.m_LevelManagers[i] = manager->GetInstanceID();
    }
}

// Entry i goes to table slot 23 + i. An entry that resolves to no GameManager leaves its table
// slot as it was.
void LoadedScene::ActivateLevelManagers(LoadedScene& scene)
{
    for (int32_t i = 0; i < kLevelManagerCount; ++i)
    {
        if (GameManager* manager = ObjectCast<GameManager>(ResolveID(scene.m_LevelManagers[i])))
            SetGameManager(kFirstLevelGameManagerSlot + i, manager);
    }
}

Object* LoadedScene::GetLevelGameManager(const LoadedScene& scene, int32_t slot)
{
    // Slot 25 gives index 2; slots 22 and 27 give -1 and 4, which both answer null.
    const int32_t index = slot - kFirstLevelGameManagerSlot;
    if (index < 0 || index >= kLevelManagerCount)
        return nullptr;
    return ResolveID(scene.m_LevelManagers[index]);
}

void LoadedScene::DestroyLevelManagers()
{
    for (int32_t& id : m_LevelManagers)
    {
        // The ID is zeroed even when its object is already gone, so a second call finds nothing to
        // destroy.
        if (Object* manager = ResolveID(id))
            DestroyObjectImmediate(manager, true);
        id = 0;
    }
}

// Inserts just before the sentinel, which is the tail of the circular list, so roots keep the
// order in which they were added. A node already on another scene's list stays there; moving it
// takes an unlink first.
void LoadedScene::AddRootTransform(LoadedScene& scene, Transform& transform)
{
    SceneRootNode& node = transform.GetSceneRootNode();
    if (node.IsLinked())
        return;
    node.owner = &transform;
    node.prev = scene.m_RootHead.prev;
    node.next = &scene.m_RootHead;
    // The old tail must be linked to the node before m_RootHead.prev is overwritten, because it is
    // reached through that pointer.
    scene.m_RootHead.prev->next = &node;
    scene.m_RootHead.prev = &node;
    node.scene = &scene;
}

void LoadedScene::UnlinkRootTransform(Transform& transform)
{
    UnlinkNode(transform.GetSceneRootNode());
}

LoadedScene* LoadedScene::GetRootTransformScene(const Transform& transform)
{
    const SceneRootNode& node = transform.GetSceneRootNode();
    // The scene field outlives unlinking, so it counts only while the node is linked.
    return node.IsLinked() ? node.scene : nullptr;
}

bool LoadedScene::IsRootTransformLinked(const Transform& transform)
{
    return transform.GetSceneRootNode().IsLinked();
}

Transform* LoadedScene::GetFirstRootTransform() const
{
    return HasRootTransforms() ? m_RootHead.next->owner : nullptr;
}

size_t LoadedScene::GetRootTransformCount() const
{
    size_t count = 0;
    for (const SceneRootNode* node = m_RootHead.next; node != &m_RootHead; node = node->next)
        ++count;
    return count;
}

void LoadedScene::GetRootTransforms(dynamic_array<Transform*>& out) const
{
    out.clear();
    for (const SceneRootNode* node = m_RootHead.next; node != &m_RootHead; node = node->next)
        out.push_back(node->owner);
}

void LoadedScene::UnlinkAllRootTransforms()
{
    while (HasRootTransforms())
        UnlinkNode(*m_RootHead.next);
}

void LoadedScene::AppendRootTransformsOf(LoadedScene& source)
{
    // Moving a list onto itself would never end, since each unlinked node would go back to its own
    // tail.
    if (&source == this)
        return;
    while (source.HasRootTransforms())
    {
        // Taking from the front and adding at the back keeps the order: [a, b] with source [c, d]
        // becomes [a, b, c, d].
        SceneRootNode* node = source.m_RootHead.next;
        UnlinkNode(*node);
        node->prev = m_RootHead.prev;
        node->next = &m_RootHead;
        m_RootHead.prev->next = node;
        m_RootHead.prev = node;
        node->scene = this;
    }
}

// RuntimeSceneManager -------------------------------------------------------------------

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemDynamicArray), m_LoadingStack(kMemDynamicArray), m_DontDestroyOnLoad(kMemDynamicArray)
{
    // The registered function is static, so it finds the instance through the global pointer
    // rather than through this.
    GetEngineEventCallbacks().collectSceneRoots.Register(&RuntimeSceneManager::MarkSceneManagerRoots);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    // A later manager registers again; the list must not fill up with stale entries.
    GetEngineEventCallbacks().collectSceneRoots.Unregister(&RuntimeSceneManager::MarkSceneManagerRoots);
    for (LoadedScene* scene : m_Scenes)
        FreeScene(scene);
    m_Scenes.clear();
    m_LoadingStack.clear();
    m_ActiveScene = nullptr;
}

LoadedScene* RuntimeSceneManager::AllocateScene()
{
    LoadedScene* scene = TALVO_NEW(LoadedScene, kMemSceneManager)(TakeSceneHandle());
    if (scene != nullptr)
        m_Scenes.push_back(scene);
    return scene;
}

// Deletes the record only; dropping it from the scene list, the loading stack and the active
// pointer is up to the caller.
void RuntimeSceneManager::FreeScene(LoadedScene* scene)
{
    TALVO_DELETE(scene, kMemSceneManager);
}

LoadedScene* RuntimeSceneManager::FindScene(int32_t handle)
{
    for (LoadedScene* scene : m_Scenes)
    {
        if (scene->GetHandle() == handle)
            return scene;
    }
    return nullptr;
}

bool RuntimeSceneManager::ContainsScene(const LoadedScene* scene) const
{
    for (const LoadedScene* candidate : m_Scenes)
    {
        if (candidate == scene)
            return true;
    }
    return false;
}

int32_t RuntimeSceneManager::GetLoadedSceneCount() const
{
    int32_t count = 0;
    for (const LoadedScene* scene : m_Scenes)
        count += scene->IsLoaded() ? 1 : 0;
    return count;
}

LoadedScene* RuntimeSceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return GetLastLoadingScene();
}

bool RuntimeSceneManager::SetActiveScene(LoadedScene* scene)
{
    if (scene == nullptr || !scene->IsLoaded() || scene == m_ActiveScene || !ContainsScene(scene))
        return false;
    LoadedScene* previous = m_ActiveScene;
    m_ActiveScene = scene;
    // The manager table is switched before the event, so listeners already see the new scene's
    // managers. The previous scene is null when none was set.
    LoadedScene::ActivateLevelManagers(*scene);
    GetEngineEventCallbacks().activeSceneChanged.Invoke(previous, scene);
    return true;
}

LoadedScene* RuntimeSceneManager::CreateEmptyScene()
{
    LoadedScene* scene = AllocateScene();
    if (scene == nullptr)
        return nullptr;
    // The managers exist before the state turns to loaded, because a loaded scene can be made
    // active and activation puts them into the table.
    LoadedScene::ExtractLevelGameManagers(*scene, nullptr, 0);
    scene->SetLoadingState(LoadedScene::kLoaded);
    return scene;
}

LoadedScene* RuntimeSceneManager::CreateAndActivateEmptyScene()
{
    LoadedScene* scene = CreateEmptyScene();
    if (scene != nullptr)
        SetActiveScene(scene);
    return scene;
}

LoadedScene* RuntimeSceneManager::CreateScene(const char* scenePath, const char* sharedAssetsPath, int32_t buildIndex)
{
    LoadedScene* scene = AllocateScene();
    if (scene == nullptr)
        return nullptr;
    scene->SetPath(scenePath);
    scene->SetSharedAssetsPath(sharedAssetsPath);
    scene->SetBuildIndex(buildIndex);
    return scene;
}

void RuntimeSceneManager::PushLoadingScene(LoadedScene* scene)
{
    if (scene == nullptr || !ContainsScene(scene))
        return;
    m_LoadingStack.push_back(scene);
}

void RuntimeSceneManager::PopLoadingScene()
{
    if (m_LoadingStack.empty())
        return;
    // The scene is marked loaded before SetActiveScene, which refuses any other state. It also
    // leaves the stack first, so listeners of the resulting event no longer find this entry there.
    LoadedScene* scene = m_LoadingStack.back();
    if (scene != nullptr)
        scene->SetLoadingState(LoadedScene::kLoaded);
    m_LoadingStack.pop_back();
    if (m_ActiveScene == nullptr && scene != nullptr)
        SetActiveScene(scene);
}

bool RuntimeSceneManager::UnloadScene(LoadedScene* scene)
{
    if (!UnloadSceneContents(scene))
        return false;
    return RemoveScene(scene);
}

// Empties the scene but keeps its record and handle. Another scene becomes active first, then the
// roots go, the unload event is sent, the level managers are destroyed and the state changes last.
bool RuntimeSceneManager::UnloadSceneContents(LoadedScene* scene)
{
    if (scene == nullptr || !ContainsScene(scene))
        return false;
    // An already empty scene counts as success, so UnloadScene can still remove its record.
    if (scene->GetLoadingState() == LoadedScene::kNotLoaded)
        return true;
    if (scene->GetLoadingState() == LoadedScene::kLoading)
        return false;

    // The scene itself is loaded at this point, so a count of 1 means it is the only one. One
    // loaded scene beside one still loading also counts as 1, and the unload is refused.
    if (GetLoadedSceneCount() == 1)
    {
        LogString(FormatString("Unloading the last scene %s(build index: %d), is not supported. Please use "
                               "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                               scene->GetPath().c_str(), scene->GetBuildIndex())
                      .c_str(),
                  0, "", 0, kLogWarning);
        return false;
    }

    // The count is at least 2 here, so a loaded replacement exists. Activating it now puts its
    // managers into the table before this scene's are destroyed.
    if (scene == m_ActiveScene)
    {
        for (LoadedScene* other : m_Scenes)
        {
            if (other != scene && other->IsLoaded())
            {
                SetActiveScene(other);
                break;
            }
        }
    }

    while (scene->HasRootTransforms())
    {
        Transform* root = scene->GetFirstRootTransform();
        GameObject* gameObject = root->GetGameObjectPtr();
        if (gameObject != nullptr)
            DestroyObjectImmediate(gameObject, true);
        // A destruction that was refused (or a transform without game object) must not
        // keep the loop spinning: whatever is still first leaves the list.
        if (scene->HasRootTransforms() && scene->GetFirstRootTransform() == root)
            LoadedScene::UnlinkRootTransform(*root);
    }

    GetEngineEventCallbacks().sceneUnloaded.Invoke(scene->GetHandle());
    scene->DestroyLevelManagers();
    scene->SetLoadingState(LoadedScene::kNotLoaded);
    return true;
}

bool RuntimeSceneManager::RemoveScene(LoadedScene* scene)
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        if (m_Scenes[i] != scene)
            continue;
        m_Scenes.erase(m_Scenes.begin() + i);
        // No reference to the freed record may survive it.
        if (m_ActiveScene == scene)
            m_ActiveScene = nullptr;
        // Going backwards keeps the indexes still to visit valid after an erase: [A, S, S] loses
        // index 2, then index 1, and A stays. Counting k down to 1 also keeps the unsigned index
        // from wrapping below 0.
        for (size_t k = m_LoadingStack.size(); k > 0; --k)
        {
            if (m_LoadingStack[k - 1] == scene)
                m_LoadingStack.erase(m_LoadingStack.begin() + (k - 1));
        }
        FreeScene(scene);
        return true;
    }
    return false;
}

// Drops every scene that is not being loaded, without the last-scene limit of UnloadSceneContents.
// Roots are unlinked here, not destroyed.
void RuntimeSceneManager::UnloadAllScenes()
{
    for (LoadedScene* scene : m_Scenes)
    {
        if (scene->IsLoaded())
            GetEngineEventCallbacks().sceneUnloaded.Invoke(scene->GetHandle());
    }

    dynamic_array<LoadedScene*> kept(kMemDynamicArray);
    for (LoadedScene* scene : m_Scenes)
    {
        // A scene being loaded keeps its record and its place on the stack, so its integration can
        // still finish.
        if (scene->GetLoadingState() == LoadedScene::kLoading)
        {
            kept.push_back(scene);
            continue;
        }
        if (scene->IsLoaded())
        {
            scene->DestroyLevelManagers();
            scene->UnlinkAllRootTransforms();
        }
        for (size_t k = m_LoadingStack.size(); k > 0; --k)
        {
            if (m_LoadingStack[k - 1] == scene)
                m_LoadingStack.erase(m_LoadingStack.begin() + (k - 1));
        }
        FreeScene(scene);
    }
    m_Scenes.swap(kept);
    // With no active scene left, the next PopLoadingScene makes its scene the active one.
    m_ActiveScene = nullptr;
}

bool RuntimeSceneManager::MergeScenes(LoadedScene* source, LoadedScene* destination)
{
    if (source == nullptr || destination == nullptr || source == destination || !ContainsScene(source) ||
        !ContainsScene(destination))
        return false;
    // The roots move before the unload, so the game objects of source are not destroyed with it.
    destination->AppendRootTransformsOf(*source);
    return UnloadScene(source);
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object* object)
{
    GameObject* gameObject = ObjectCast<GameObject>(object);
    if (gameObject == nullptr)
    {
        if (Component* component = ObjectCast<Component>(object))
            gameObject = component->GetGameObjectPtr();
    }
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransform()) : nullptr;
    if (gameObject == nullptr || (transform != nullptr && transform->GetParent() != nullptr))
    {
        LogString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.", 0, "", 0,
                  kLogWarning, object != nullptr ? object->GetInstanceID() : 0);
        return false;
    }
    // Keeping an instance ID means a destroyed object leaves no dangling pointer. Once off the
    // list, the root is out of reach of UnloadSceneContents, and the mark makes MayJoinScene
    // refuse to link it again.
    m_DontDestroyOnLoad.push_back(gameObject->GetInstanceID());
    if (transform != nullptr)
        LoadedScene::UnlinkRootTransform(*transform);
    return true;
}

bool RuntimeSceneManager::IsMarkedDontDestroyOnLoad(int32_t gameObjectID) const
{
    for (int32_t id : m_DontDestroyOnLoad)
    {
        if (id == gameObjectID)
            return true;
    }
    return false;
}

void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(std::set<int32_t>& out)
{
    out.clear();
    size_t i = 0;
    while (i < m_DontDestroyOnLoad.size())
    {
        GameObject* gameObject = ObjectCast<GameObject>(ResolveID(m_DontDestroyOnLoad[i]));
        if (gameObject == nullptr)
        {
            // The last ID replaces the dead one and i stays put, so the moved ID is checked next:
            // [5, 9, 7] with 9 gone becomes [5, 7], and 7 is read at index 1. List order is not
            // kept.
            m_DontDestroyOnLoad[i] = m_DontDestroyOnLoad.back();
            m_DontDestroyOnLoad.pop_back();
            continue;
        }
        CollectStrongReferences(*gameObject, out);
        ++i;
    }
}

// Passes on the nonzero level manager IDs of all listed scenes, loaded or not. Root transforms are
// not marked here.
void RuntimeSceneManager::MarkSceneManagerRoots(void* collector)
{
    RuntimeSceneManager* manager = gRuntimeSceneManager;
    if (manager == nullptr || gSceneRootMark == nullptr)
        return;
    for (const LoadedScene* scene : manager->m_Scenes)
    {
        for (int32_t i = 0; i < LoadedScene::kLevelManagerCount; ++i)
        {
            const int32_t id = scene->GetLevelManagerID(i);
            if (id != 0)
                gSceneRootMark(id, collector);
        }
    }
}

void SetSceneRootMarkFunction(SceneRootMarkFunction mark)
{
    gSceneRootMark = mark;
}

// The instance and Transform's entry points -------------------------------------------

RuntimeSceneManager* GetRuntimeSceneManagerPtr()
{
    return gRuntimeSceneManager;
}

RuntimeSceneManager& GetRuntimeSceneManager()
{
    return *gRuntimeSceneManager;
}

void CreateRuntimeSceneManager()
{
    if (gRuntimeSceneManager != nullptr)
        return;
    gRuntimeSceneManager = TALVO_NEW(RuntimeSceneManager, kMemSceneManager)();
    // The unused-asset collection keeps every scene's managers.
    SetSceneRootMarkFunction(&MarkInstanceID);
}

void DestroyRuntimeSceneManager()
{
    if (gRuntimeSceneManager == nullptr)
        return;
    // The mark function is cleared first, so no roots are marked through a manager that is being
    // torn down.
    SetSceneRootMarkFunction(nullptr);
    TALVO_DELETE(gRuntimeSceneManager, kMemSceneManager);
    gRuntimeSceneManager = nullptr;
}

namespace
{
// The shared test of both link functions. A transform without a game object has no ID to find on
// the kept list, so it may join.
bool MayJoinScene(const RuntimeSceneManager* manager, const Transform& transform)
{
    if (manager == nullptr || transform.GetParent() != nullptr || transform.IsPersistent() ||
        LoadedScene::IsRootTransformLinked(transform))
        return false;
    const GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject == nullptr || !manager->IsMarkedDontDestroyOnLoad(gameObject->GetInstanceID());
}
} // namespace

// The loading stack comes first so that objects of an additive load join their own scene, not the
// active one. With no scene at all the transform stays unlinked.
void LinkRootTransformToCurrentScene(Transform& transform)
{
    RuntimeSceneManager* manager = gRuntimeSceneManager;
    if (!MayJoinScene(manager, transform))
        return;
    LoadedScene* scene = manager->GetLastLoadingScene();
    if (scene == nullptr)
        scene = manager->GetActiveScene();
    if (scene != nullptr)
        LoadedScene::AddRootTransform(*scene, transform);
}

// Uses the active scene even while another is loading; a loading scene is chosen only through
// GetActiveScene's fallback, when none is active.
void LinkRootTransformToActiveScene(Transform& transform)
{
    RuntimeSceneManager* manager = gRuntimeSceneManager;
    if (!MayJoinScene(manager, transform))
        return;
    if (LoadedScene* scene = manager->GetActiveScene())
        LoadedScene::AddRootTransform(*scene, transform);
}
