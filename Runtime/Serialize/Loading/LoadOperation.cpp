#include "Runtime/Serialize/Loading/LoadOperation.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Time.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/Loading/AsyncUploadManager.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Serialize/Loading/UnloadUnusedAssets.h"
#include "Runtime/Serialize/SerializedFile/PreloadData.h"

namespace
{
constexpr int32_t kLoadTextureClassID = 27;
constexpr int32_t kTexture2DClassID = 28;
constexpr int32_t kMeshClassID = 43;
constexpr int32_t kAnimationClipClassID = 74;
constexpr int32_t kMaterialClassID = 21;
constexpr int32_t kSpriteClassID = 213;
constexpr int32_t kGlobalGameManagerClassID = 6;
constexpr int32_t kPreloadDataClassID = 150;
constexpr float kLoadingWeight = 0.9f;
constexpr int32_t kAwakeModeFromFile = 3;

SceneLoadingHooks g_SceneHooks;
PlayerSceneLoadHooks g_PlayerHooks;
constexpr uint32_t kDontDestroyHideFlag = 4;
CollectPreloadDataFunction g_CollectPreloadData = nullptr;
TexturePendingUploadFunction g_TexturePendingUpload = nullptr;

bool IsAssetClass(int32_t classID)
{
    for (int32_t asset : {kMaterialClassID, kSpriteClassID, kAnimationClipClassID, kLoadTextureClassID, kMeshClassID})
    {
        if (IsDerivedFromClassID(classID, asset))
            return true;
    }
    return false;
}

// Integration budgets bound the machine's time a frame spends: its clock.
double MillisecondsSince(uint64_t startNs)
{
    return static_cast<double>(GetMonotonicTimeNanoseconds() - startNs) * 1e-6;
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

void SetTexturePendingUploadFunction(TexturePendingUploadFunction function)
{
    g_TexturePendingUpload = function;
}

// LoadOperation ---------------------------------------------------------------------------

LoadOperation::LoadOperation()
    : m_InstanceIDs(kMemThread), m_ObjectsToIntegrate(sizeof(int32_t), 4096),
      m_ObjectsAwaitingUpload(sizeof(AwaitingUpload), 32768)
{
}

LoadOperation::~LoadOperation() = default;

void LoadOperation::QueueLoadedObjectForIntegration(Object* object, void* userData)
{
    LoadOperation& operation = *static_cast<LoadOperation*>(userData);
    if (object == nullptr)
        return;
    // Not yet registered: the class comes from the object itself.
    const int32_t classID = object->GetClassID();
    const int32_t instanceID = object->GetInstanceID();
    if (IsDerivedFromClassID(classID, kTexture2DClassID) && g_TexturePendingUpload != nullptr)
    {
        AsyncUploadCommand* command = nullptr;
        int32_t count = 0;
        if (g_TexturePendingUpload(*object, command, count) && command != nullptr)
        {
            const AwaitingUpload entry{command, count, instanceID, 0};
            operation.m_ObjectsAwaitingUpload.Push(&entry);
            operation.m_Queued.insert(instanceID);
            return;
        }
    }
    if (IsDerivedFromClassID(classID, kAnimationClipClassID) || IsDerivedFromClassID(classID, kLoadTextureClassID) ||
        IsDerivedFromClassID(classID, kMeshClassID))
    {
        if (operation.m_Queued.insert(instanceID).second)
            PushIntegrationQueue(operation.m_ObjectsToIntegrate, instanceID);
    }
}

void LoadOperation::PrepareProgress(LoadProgress& progress, float total)
{
    // The loader writes the operation's own (atomic) progress as it goes.
    progress.progressOutput = GetProgressOutput();
    progress.weight = kLoadingWeight;
    progress.total = total;
    progress.done = 0.0f;
    progress.callbacks.push_back(
        std::make_pair(&LoadOperation::QueueLoadedObjectForIntegration, static_cast<void*>(this)));
}

void LoadOperation::CollectLoadedObjects()
{
    dynamic_array<int32_t> loaded(kMemTempAlloc);
    GetPersistentManager().CollectThreadedInstanceIDs(loaded);
    for (int32_t instanceID : loaded)
    {
        if (m_Queued.insert(instanceID).second)
            PushIntegrationQueue(m_ObjectsToIntegrate, instanceID);
    }
}

void LoadOperation::RunOnLoadingThread()
{
    NoteProceduralStartedLoad();
    LoadProgress progress;
    PrepareProgress(progress, static_cast<float>(m_InstanceIDs.size()));
    GetPersistentManager().LoadObjectsThreaded(m_InstanceIDs.data(), static_cast<int32_t>(m_InstanceIDs.size()),
                                               progress);
    CollectLoadedObjects();
    m_InstanceIDs.clear();
    m_InstanceIDs.shrink_to_fit();
    SetProgress(1.0f);
}

bool LoadOperation::IntegrateWithinBudget(int32_t budgetMs)
{
    if (!m_ObjectsToIntegrate.IsEmpty() || !m_ObjectsAwaitingUpload.IsEmpty())
    {
        const uint64_t start = GetMonotonicTimeNanoseconds();
        const double budget = static_cast<double>(budgetMs);
        PersistentManager& manager = GetPersistentManager();
        Mutex& integrationMutex = manager.GetIntegrationMutex();
        int32_t instanceID = 0;
        while (MillisecondsSince(start) < budget && m_ObjectsToIntegrate.Peek(&instanceID))
        {
            // The loading thread may hold it for a while: never wait for it here.
            if (!integrationMutex.TryLock())
                return false;
            manager.IntegrateThreadedObject(instanceID);
            m_ObjectsToIntegrate.Consume();
        }
        AwaitingUpload entry{};
        while (MillisecondsSince(start) < budget && m_ObjectsAwaitingUpload.Peek(&entry))
        {
            if (!AsyncUploadManager::IsUploadComplete(entry.command, static_cast<int32_t>(entry.count)))
                return false;
            if (!integrationMutex.TryLock())
                return false;
            manager.IntegrateThreadedObject(entry.instanceID);
            m_ObjectsAwaitingUpload.Consume();
        }
        if (!m_ObjectsToIntegrate.IsEmpty() || !m_ObjectsAwaitingUpload.IsEmpty())
            return false;
    }
    return true;
}

void LoadOperation::FreeQueues()
{
    m_ObjectsToIntegrate.FreeChunks();
    m_ObjectsAwaitingUpload.FreeChunks();
}

void LoadOperation::FinishOnMainThread()
{
    FreeQueues();
}

// LoadResourceOperation ---------------------------------------------------------------------

LoadResourceOperation* LoadResourceOperation::Create(std::string_view path)
{
    LoadResourceOperation* operation = new LoadResourceOperation();
    std::string slashed(path);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (const ResourceManager* resources = GetResourceManagerPtr())
    {
        const ResourceManager::Range range =
            slashed.empty() ? resources->GetAllResources() : resources->FindResourcesByPath(slashed);
        for (auto it = range.first; it != range.second; ++it)
            resources->CollectDependencies(it->second.GetInstanceID(), operation->m_InstanceIDs);
    }
    if (operation->m_InstanceIDs.empty())
    {
        operation->SetProgress(1.0f);
        operation->SetState(kStateLoaded);
        operation->SetState(kStateDone);
        return operation;
    }
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

// LoadSceneOperation -----------------------------------------------------------------------

LoadSceneOperation::LoadSceneOperation(LoadedScene* scene, const char* scenePath, const char* sharedAssetsPath,
                                       int32_t mode, bool mustCompleteNextFrame)
    : m_Scene(scene), m_ScenePath(scenePath != nullptr ? scenePath : ""),
      m_SharedAssetsPath(sharedAssetsPath != nullptr ? sharedAssetsPath : ""), m_AwakeQueue(kMemSerialization),
      m_Mode(mode), m_AllowSceneActivation(true), m_ActivationDeferred(false),
      m_MustCompleteNextFrame(mustCompleteNextFrame)
{
}

LoadSceneOperation::~LoadSceneOperation()
{
    // Never activated: the scene record goes with its load.
    if (m_Scene != nullptr && g_SceneHooks.abandonScene != nullptr)
        g_SceneHooks.abandonScene(m_Scene);
}

void LoadSceneOperation::RunOnLoadingThread()
{
    NoteProceduralStartedLoad();
    PersistentManager& manager = GetPersistentManager();
    const std::string scenePath(m_ScenePath.c_str());
    const std::string sharedPath(m_SharedAssetsPath.c_str());

    dynamic_array<int32_t> preload(kMemSerialization);
    if (!sharedPath.empty())
    {
        const int32_t preloadID = manager.SerializedObjectIdentifierToInstanceID(sharedPath, 1);
        Object* object = FindObjectInMap(preloadID);
        if (object == nullptr)
            object = manager.LoadObjectLocked(preloadID);
        if (object != nullptr && IsDerivedFromClassID(object->GetClassID(), kPreloadDataClassID))
        {
            static_cast<PreloadData*>(object)->GetAssetInstanceIDs(preload);
            if (g_CollectPreloadData != nullptr)
                g_CollectPreloadData(preload, *object);
        }
    }

    const std::string error = manager.GetLoadErrorMessage(scenePath);
    if (!error.empty())
    {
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
        manager.GetLoadableLocalIDsAndClassIDs(scenePath, localIDs, classIDs);
        manager.Unlock();
        for (size_t i = 0; i < localIDs.size(); ++i)
        {
            if (IsDerivedFromClassID(classIDs[i], kGlobalGameManagerClassID))
                continue;
            if (!IsAssetClass(classIDs[i]))
                awakeIndices.push_back(static_cast<int32_t>(sceneObjects.size()));
            sceneObjects.push_back(localIDs[i]);
        }
    }

    LoadProgress progress;
    PrepareProgress(progress, static_cast<float>(sceneObjects.size() + preload.size()));
    manager.LoadObjectsThreaded(preload.data(), static_cast<int32_t>(preload.size()), progress);
    preload.clear();
    preload.shrink_to_fit();
    if (!sharedPath.empty())
        manager.LoadFileCompletelyThreaded(sharedPath, nullptr, nullptr, -1, false, progress);
    CollectLoadedObjects();

    manager.Lock();
    dynamic_array<int32_t> instanceIDs(sceneObjects.size(), 0, kMemSerialization);
    manager.LoadFileCompletelyThreaded(scenePath, sceneObjects.data(), instanceIDs.data(),
                                       static_cast<int32_t>(sceneObjects.size()), true, progress);
    dynamic_array<int32_t> awakeIDs(kMemTempAlloc);
    for (int32_t index : awakeIndices)
    {
        if (instanceIDs[index] != 0)
            awakeIDs.push_back(instanceIDs[index]);
    }
    // Scene objects join the instance-ID map only when the scene activates.
    manager.TakeThreadedObjects(awakeIDs.data(), static_cast<int32_t>(awakeIDs.size()), m_AwakeQueue);
    CollectLoadedObjects();
    for (const std::string& path : {scenePath, sharedPath})
    {
        if (!path.empty() && !manager.IsExternalStreamPath(path))
            manager.UnloadStream(path);
    }
    manager.Unlock();
    SetProgress(kLoadingWeight);
}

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

void LoadSceneOperation::AwakenSceneObjects()
{
    if (g_SceneHooks.extractLevelManagers != nullptr)
        g_SceneHooks.extractLevelManagers(m_Scene, m_AwakeQueue, m_Mode != kModeAdditive);
    if (g_SceneHooks.beforeObjectsAwoken != nullptr)
        g_SceneHooks.beforeObjectsAwoken(m_Scene, m_AwakeQueue, m_Mode);
    m_AwakeQueue.AwakeInInstanceIDOrder(kAwakeModeFromFile, true);
    if (g_SceneHooks.afterObjectsAwoken != nullptr)
        g_SceneHooks.afterObjectsAwoken(m_Scene, m_AwakeQueue, m_Mode);
}

void LoadSceneOperation::ActivateSingle()
{
    if (g_SceneHooks.prepareSceneChange != nullptr)
        g_SceneHooks.prepareSceneChange();

    // Objects kept across the load carry the don't-destroy flag while the world is
    // cleared; only those that did not carry it already lose it again.
    std::set<int32_t> survivors;
    if (g_SceneHooks.collectDontDestroyOnLoad != nullptr)
        g_SceneHooks.collectDontDestroyOnLoad(survivors);
    dynamic_array<int32_t> flagged(kMemTempAlloc);
    for (int32_t instanceID : survivors)
    {
        Object* object = FindObjectInMap(instanceID);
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
        if (Object* object = FindObjectInMap(instanceID))
            object->SetHideFlags(object->GetHideFlags() & ~kDontDestroyHideFlag);
    }

    m_AwakeQueue.RegisterObjectsInMap();
    AwakenSceneObjects();
    if (g_PlayerHooks.AfterSceneAwake != nullptr)
        g_PlayerHooks.AfterSceneAwake();
    if (m_Mode != kModeFirstScene && g_SceneHooks.sendLevelWasLoaded != nullptr)
        g_SceneHooks.sendLevelWasLoaded(m_Scene);
    if (g_SceneHooks.sceneActivationCompleted != nullptr)
        g_SceneHooks.sceneActivationCompleted();
}

void LoadSceneOperation::FinishOnMainThread()
{
    if (g_SceneHooks.pushIntegratingScene != nullptr)
        g_SceneHooks.pushIntegratingScene(m_Scene);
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
            if (GameManager* physics = FindGameManager(kPhysicsManagerManagerSlot))
                physics->AwakeAfterLoad(0);
        }
    }
    if (g_SceneHooks.popIntegratingScene != nullptr)
        g_SceneHooks.popIntegratingScene(m_Scene);
    if (g_SceneHooks.sceneLoaded != nullptr)
        g_SceneHooks.sceneLoaded(m_Scene, m_AwakeQueue, m_Mode);
    m_Scene = nullptr;
    m_AwakeQueue.Clear();
    FreeQueues();
    SetProgress(1.0f);
}

// UnloadUnusedAssetsOperation --------------------------------------------------------------

void UnloadUnusedAssetsOperation::RunOnLoadingThread()
{
    GetPersistentManager().UnloadUnusedSerializedFiles();
}

void UnloadUnusedAssetsOperation::FinishOnMainThread()
{
    UnloadUnusedAssets(m_IncludeManagedReferences != 0);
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
        UnloadUnusedAssetsOperation* unload = new UnloadUnusedAssetsOperation(1);
        preload.AddToQueue(unload);
        unload->Release();
    }
    return operation;
}
