// The loading headers first: they keep the persistent manager's declarations in order.
#include "Runtime/Scene/SceneLoadOperation.h"

#include <set>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/PreloadData.h"

namespace
{
// Class IDs checked while a scene file's object list is sorted; IsDerivedFromClassID also matches
// classes derived from these.
constexpr int32_t kLoadTextureClassID = 27;
constexpr int32_t kMeshClassID = 43;
constexpr int32_t kAnimationClipClassID = 74;
constexpr int32_t kMaterialClassID = 21;
constexpr int32_t kSpriteClassID = 213;
constexpr int32_t kGlobalGameManagerClassID = 6;
constexpr int32_t kPreloadDataClassID = 150;
// Progress value at which the loading thread's work ends. The last tenth is added only when
// FinishOnMainThread has activated the scene and sets 1.0.
constexpr float kLoadingWeight = 0.9f;
constexpr int32_t kAwakeModeFromFile = 3;
// A single bit of the hide flags, so it is set with | and cleared with & ~ to leave the other
// flags as they were.
constexpr uint32_t kDontDestroyHideFlag = 4;

SceneLoadingHooks g_SceneHooks;
PlayerSceneLoadHooks g_PlayerHooks;
CollectPreloadDataFunction g_CollectPreloadData = nullptr;

// True for the listed classes and whatever derives from them. RunOnLoadingThread still loads such
// objects from the scene file but gives them no awake index, so they are not handed to
// m_AwakeQueue.
bool IsAssetClass(int32_t classID)
{
    for (int32_t asset : {kMaterialClassID, kSpriteClassID, kAnimationClipClassID, kLoadTextureClassID, kMeshClassID})
    {
        if (IsDerivedFromClassID(classID, asset))
            return true;
    }
    return false;
}

// The scene manager's steps of an activation. Each does nothing without the manager.

// New root transforms join the scene being integrated.
void PushIntegratingScene(LoadedScene* scene)
{
    if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
        manager->PushLoadingScene(scene);
}

// The pop marks the scene loaded and makes it active when none is.
void PopIntegratingScene(LoadedScene* scene)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    // Pops only when this scene is the last one pushed, so an unmatched call can't take another
    // scene's entry off the manager.
    if (manager != nullptr && scene != nullptr && manager->GetLastLoadingScene() == scene)
        manager->PopLoadingScene();
}

// The per-scene managers are among the first group of the awake queue, in load order;
// missing ones are created. Unless additive, they go into the manager table.
void ExtractLevelManagers(LoadedScene* scene, AwakeFromLoadQueue& queue, bool install)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    // The manager is asked whether it still holds the record before anything is read from or
    // written to the scene.
    if (manager == nullptr || scene == nullptr || !manager->ContainsScene(scene))
        return;
    const dynamic_array<AwakeFromLoadQueue::Item>& managers = queue.GetQueue(0);
    dynamic_array<SceneLoadedObject> objects(kMemTempAlloc);
    objects.reserve(managers.size());
    for (const AwakeFromLoadQueue::Item& item : managers)
        objects.push_back(SceneLoadedObject{item.instanceID, item.classID});
    LoadedScene::ExtractLevelGameManagers(*scene, objects.data(), objects.size());
    if (install)
        LoadedScene::ActivateLevelManagers(*scene);
}

int32_t HandleOf(const LoadedScene* scene)
{
    // A load without a scene record reports handle 0 to the event lists.
    return scene != nullptr ? scene->GetHandle() : 0;
}

// The engine-event lists before and after a scene's objects wake carry its handle.
void RaiseBeforeSceneAwake(LoadedScene* scene, AwakeFromLoadQueue& queue, int32_t mode)
{
    if (GetRuntimeSceneManagerPtr() != nullptr)
        GetEngineEventCallbacks().beforeSceneAwake.Invoke(HandleOf(scene), queue, mode);
}

void RaiseAfterSceneAwake(LoadedScene* scene, AwakeFromLoadQueue& queue, int32_t mode)
{
    if (GetRuntimeSceneManagerPtr() != nullptr)
        GetEngineEventCallbacks().afterSceneAwake.Invoke(HandleOf(scene), queue, mode);
}

// The end of the load's main-thread step, with the objects it loaded.
void RaiseSceneLoaded(LoadedScene* scene, AwakeFromLoadQueue& loadedObjects, int32_t mode)
{
    if (GetRuntimeSceneManagerPtr() != nullptr)
        GetEngineEventCallbacks().sceneLoaded.Invoke(HandleOf(scene), loadedObjects, mode);
}

// Scripts learn which scene arrived by its build index.
void SendLevelWasLoaded(LoadedScene* scene)
{
    if (GetRuntimeSceneManagerPtr() == nullptr)
        return;
    MessagePayload payload = MessagePayload::FromInt(scene != nullptr ? scene->GetBuildIndex() : -1);
    SendMessageToAllActiveGameObjects(kOnLevelWasLoaded, payload);
}

// The objects that survive single-scene loads: the kept game objects and every object
// they reference.
void CollectSceneSurvivors(std::set<int32_t>& out)
{
    if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
        manager->CollectDontDestroyOnLoadObjects(out);
}

// An operation that goes away while its scene is still loading takes the record along.
void AbandonScene(LoadedScene* scene)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    // The order of the tests matters: the state is read only from a record the manager still
    // holds. A scene that has left kLoading stays with the manager.
    if (manager != nullptr && scene != nullptr && manager->ContainsScene(scene) &&
        scene->GetLoadingState() == LoadedScene::kLoading)
        manager->RemoveScene(scene);
}
} // namespace

void SetSceneLoadingHooks(const SceneLoadingHooks& hooks)
{
    g_SceneHooks = hooks;
}

const SceneLoadingHooks& GetSceneLoadingHooks()
{
    return g_SceneHooks;
}

void SetPlayerSceneLoadHooks(const PlayerSceneLoadHooks& hooks)
{
    g_PlayerHooks = hooks;
}

void SetCollectPreloadDataFunction(CollectPreloadDataFunction function)
{
    g_CollectPreloadData = function;
}

// Null paths become empty strings, and an empty shared assets path makes RunOnLoadingThread skip
// the preload list and the shared file. Activation is allowed from the start; a caller that wants
// to hold it back must say so through SetAllowSceneActivation.
LoadSceneOperation::LoadSceneOperation(LoadedScene* scene, const char* scenePath, const char* sharedAssetsPath,
                                       int32_t mode, bool mustCompleteNextFrame)
    : m_Scene(scene), m_ScenePath(scenePath != nullptr ? scenePath : ""),
      m_SharedAssetsPath(sharedAssetsPath != nullptr ? sharedAssetsPath : ""), m_AwakeQueue(kMemSerialization),
      m_Mode(mode), m_AllowSceneActivation(true), m_ActivationDeferred(false),
      m_MustCompleteNextFrame(mustCompleteNextFrame)
{
}

// FinishOnMainThread sets m_Scene to null at its end, so a completed load leaves its record alone
// here.
LoadSceneOperation::~LoadSceneOperation()
{
    // Never activated: the scene record goes with its load.
    if (m_Scene != nullptr)
        AbandonScene(m_Scene);
}

// Loads what the scene depends on first: the preload list, then the rest of the shared assets
// file, then the scene file. One LoadProgress runs through all three. The objects that have to
// wake end in m_AwakeQueue, where FinishOnMainThread finds them; nothing is woken on this thread.
void LoadSceneOperation::RunOnLoadingThread()
{
    NoteProceduralStartedLoad();
    PersistentManager& manager = GetPersistentManager();
    const std::string scenePath(m_ScenePath.c_str());
    const std::string sharedPath(m_SharedAssetsPath.c_str());

    dynamic_array<int32_t> preload(kMemSerialization);
    if (!sharedPath.empty())
    {
        // The preload data is looked for under local ID 1 of the shared assets file. An object
        // already in the instance-ID map is used as it is and not loaded again.
        const int32_t preloadID = manager.SerializedObjectIdentifierToInstanceID(sharedPath, 1);
        Object* object = FindObjectInMap(preloadID);
        if (object == nullptr)
            object = manager.LoadObjectLocked(preloadID);
        // The static_cast below relies on this class check, since that ID may belong to an object
        // of another class.
        if (object != nullptr && IsDerivedFromClassID(object->GetClassID(), kPreloadDataClassID))
        {
            static_cast<PreloadData*>(object)->GetAssetInstanceIDs(preload);
            // Runs after the stored IDs are in the list, so the function can add to them and
            // reorder them in place.
            if (g_CollectPreloadData != nullptr)
                g_CollectPreloadData(preload, *object);
        }
    }

    const std::string error = manager.GetLoadErrorMessage(scenePath);
    if (!error.empty())
    {
        // Logging does not end the load; the steps below run after an error as well.
        ErrorString(error);
        // The message alone names neither the file nor what went wrong in it.
        const std::string detail = manager.GetLoadFailureDetail(scenePath);
        if (!detail.empty())
            ErrorString(detail);
    }

    dynamic_array<int64_t> sceneObjects(kMemSerialization);
    dynamic_array<int32_t> awakeIndices(kMemSerialization);
    {
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        dynamic_array<int32_t> classIDs(kMemTempAlloc);
        manager.Lock();
        // Fills two parallel arrays: localIDs[i] and classIDs[i] describe the same object.
        manager.GetLoadableLocalIDsAndClassIDs(scenePath, localIDs, classIDs);
        manager.Unlock();
        for (size_t i = 0; i < localIDs.size(); ++i)
        {
            // Global managers in a scene file are left out of sceneObjects, so the scene load
            // below neither loads nor wakes them.
            if (IsDerivedFromClassID(classIDs[i], kGlobalGameManagerClassID))
                continue;
            // Records the position the object is about to take, so it must come before the
            // push_back. With classes 21, 4, 6, 108 the material takes position 0 without an
            // index, 4 takes position 1, 6 is skipped and 108 takes position 2; awakeIndices ends
            // as {1, 2}.
            if (!IsAssetClass(classIDs[i]))
                awakeIndices.push_back(static_cast<int32_t>(sceneObjects.size()));
            sceneObjects.push_back(localIDs[i]);
        }
    }

    LoadProgress progress;
    // The total counts the scene's objects and the preload list; the other objects of the shared
    // assets file are not counted in it.
    PrepareProgress(progress, static_cast<float>(sceneObjects.size() + preload.size()));
    manager.LoadObjectsThreaded(preload.data(), static_cast<int32_t>(preload.size()), progress);
    // The list is no longer needed, and shrink_to_fit asks for its memory back before the larger
    // loads begin; clear alone would keep the capacity.
    preload.clear();
    preload.shrink_to_fit();
    if (!sharedPath.empty())
        manager.LoadFileCompletelyThreaded(sharedPath, nullptr, nullptr, -1, false, progress);
    // Runs before any scene object is loaded. The second call comes after TakeThreadedObjects,
    // when the objects meant for m_AwakeQueue have already been taken.
    CollectLoadedObjects();

    // Held from the scene load through the hand-over to the queue and the closing of the streams,
    // so another thread that needs this lock can't get in between these steps.
    manager.Lock();
    // Parallel to sceneObjects and filled with zeros, so an entry that is still 0 after the load
    // means there is no object to wake.
    dynamic_array<int32_t> instanceIDs(sceneObjects.size(), 0, kMemSerialization);
    manager.LoadFileCompletelyThreaded(scenePath, sceneObjects.data(), instanceIDs.data(),
                                       static_cast<int32_t>(sceneObjects.size()), true, progress);
    dynamic_array<int32_t> awakeIDs(kMemTempAlloc);
    for (int32_t index : awakeIndices)
    {
        // With awakeIndices {1, 2} and instanceIDs {10, 0, 14}, only 14 goes on: position 0 has no
        // awake index and position 1 got no instance ID.
        if (instanceIDs[index] != 0)
            awakeIDs.push_back(instanceIDs[index]);
    }
    // Scene objects join the instance-ID map only when the scene activates.
    manager.TakeThreadedObjects(awakeIDs.data(), static_cast<int32_t>(awakeIDs.size()), m_AwakeQueue);
    CollectLoadedObjects();
    for (const std::string& path : {scenePath, sharedPath})
    {
        // Streams the manager counts as external stay loaded, and an empty shared path is passed
        // over.
        if (!path.empty() && !manager.IsExternalStreamPath(path))
            manager.UnloadStream(path);
    }
    manager.Unlock();
    SetProgress(kLoadingWeight);
}

// Holds back the base class's first "finished" in kStateLoaded: that call sets
// m_ActivationDeferred and returns false, and the next one returns the base result unchanged.
bool LoadSceneOperation::IntegrateWithinBudget(int32_t budgetMs)
{
    const bool finished = LoadOperation::IntegrateWithinBudget(budgetMs);
    // Activation waits for the pass after the one that integrated the last object.
    if (finished && GetState() == kStateLoaded && !m_ActivationDeferred)
    {
        m_ActivationDeferred = true;
        return false;
    }
    return finished;
}

// Both callers have registered the queue's objects in the map and pushed the scene before this
// runs. The per-scene managers are taken out first, so they are in place before the other objects
// wake; an additive load leaves the manager table as it was.
void LoadSceneOperation::AwakenSceneObjects()
{
    ExtractLevelManagers(m_Scene, m_AwakeQueue, m_Mode != kModeAdditive);
    RaiseBeforeSceneAwake(m_Scene, m_AwakeQueue, m_Mode);
    m_AwakeQueue.AwakeInInstanceIDOrder(kAwakeModeFromFile, true);
    RaiseAfterSceneAwake(m_Scene, m_AwakeQueue, m_Mode);
}

// The order is the point here: the old world is cleared before RegisterObjectsInMap, so the new
// scene's objects are not in the map while the old ones go.
void LoadSceneOperation::ActivateSingle()
{
    if (g_SceneHooks.prepareSceneChange != nullptr)
        g_SceneHooks.prepareSceneChange();

    // Objects kept across the load carry the don't-destroy flag while the world is
    // cleared; only those that did not carry it already lose it again.
    std::set<int32_t> survivors;
    CollectSceneSurvivors(survivors);
    dynamic_array<int32_t> flagged(kMemTempAlloc);
    for (int32_t instanceID : survivors)
    {
        Object* object = FindObjectInMap(instanceID);
        // An object with flags 1 goes to 5 and back to 1 after the clearing. One that already had
        // flags 4 or 5 is not noted in flagged and keeps its bit.
        if (object != nullptr && (object->GetHideFlags() & kDontDestroyHideFlag) == 0)
        {
            flagged.push_back(instanceID);
            object->SetHideFlags(object->GetHideFlags() | kDontDestroyHideFlag);
        }
    }
    if (g_PlayerHooks.ClearWorldForSingleSceneLoad != nullptr)
        g_PlayerHooks.ClearWorldForSingleSceneLoad();
    for (int32_t instanceID : flagged)
    {
        // Looked up again by ID, because clearing the world may have destroyed the object; a
        // pointer kept from the first loop could be stale.
        if (Object* object = FindObjectInMap(instanceID))
            object->SetHideFlags(object->GetHideFlags() & ~kDontDestroyHideFlag);
    }

    m_AwakeQueue.RegisterObjectsInMap();
    AwakenSceneObjects();
    if (g_PlayerHooks.AfterSceneAwake != nullptr)
        g_PlayerHooks.AfterSceneAwake();
    // The first scene of a run sends no level message.
    if (m_Mode != kModeFirstScene)
        SendLevelWasLoaded(m_Scene);
    if (g_SceneHooks.sceneActivationCompleted != nullptr)
        g_SceneHooks.sceneActivationCompleted();
}

// Activates the loaded scene. The push must come before the objects register and wake, so their
// root transforms join this scene. The pop marks it loaded before the sceneLoaded event goes out,
// so listeners meet a finished scene and a queue that has not been cleared yet.
void LoadSceneOperation::FinishOnMainThread()
{
    PushIntegratingScene(m_Scene);
    FreeQueues();
    if (m_Mode == kModeAdditive)
    {
        m_AwakeQueue.RegisterObjectsInMap();
        AwakenSceneObjects();
    }
    else
    {
        ActivateSingle();
        if (m_Mode == kModeFirstScene)
        {
            // Only the first scene's activation wakes the physics manager here, after the scene's
            // own objects; an empty slot is passed over.
            if (GameManager* physics = FindGameManager(kPhysicsManagerManagerSlot))
                physics->AwakeAfterLoad(0);
        }
    }
    PopIntegratingScene(m_Scene);
    RaiseSceneLoaded(m_Scene, m_AwakeQueue, m_Mode);
    // Cleared only after the event above has read the scene. From here on the destructor no longer
    // treats the load as abandoned.
    m_Scene = nullptr;
    m_AwakeQueue.Clear();
    FreeQueues();
    SetProgress(1.0f);
}


LoadSceneOperation* QueueSceneLoad(LoadedScene* scene, const char* scenePath, const char* sharedAssetsPath,
                                   int32_t mode, bool mustCompleteNextFrame)
{
    LoadSceneOperation* operation =
        new LoadSceneOperation(scene, scenePath, sharedAssetsPath, mode, mustCompleteNextFrame);
    PreloadManager& preload = GetPreloadManager();
    preload.AddToQueue(operation);
    if (mode == LoadSceneOperation::kModeSingle)
    {
        // Queued behind the scene load, so it comes after the old scene's objects are gone and the
        // assets only they used can be found unused. Additive and first-scene loads queue no
        // unload.
        UnloadUnusedAssetsOperation* unload = new UnloadUnusedAssetsOperation(1);
        preload.AddToQueue(unload);
        // Gives up the reference from new; the queue keeps the operation until it has run. The
        // scene operation is not released, as its reference goes to the caller.
        unload->Release();
    }
    return operation;
}
