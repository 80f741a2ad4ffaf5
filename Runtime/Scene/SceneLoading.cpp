// The loading headers first: they keep the persistent manager's declarations in order.
#include "Runtime/Serialize/Loading/LoadOperation.h"
#include "Runtime/Serialize/Loading/UnloadUnusedAssets.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/SceneLoading.h"
#include "Runtime/Serialize/Bundles/AssetBundleManager.h"
#include "Runtime/Settings/BuildSettings.h"

namespace
{
void PushIntegratingScene(LoadedScene* scene)
{
    if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
        manager->PushLoadingScene(scene);
}

void PopIntegratingScene(LoadedScene* scene)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    if (manager != nullptr && scene != nullptr && manager->GetLastLoadingScene() == scene)
        manager->PopLoadingScene();
}

// The per-scene managers are among the first group of the awake queue, in load order.
void ExtractLevelManagers(LoadedScene* scene, AwakeFromLoadQueue& queue, bool install)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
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

// The engine-event lists around the awakening of a scene's objects carry its handle.
void RaiseBeforeSceneAwake(LoadedScene* scene, AwakeFromLoadQueue& queue, int32_t mode)
{
    GetEngineEventCallbacks().beforeSceneAwake.Invoke(scene != nullptr ? scene->GetHandle() : 0, queue, mode);
}

void RaiseAfterSceneAwake(LoadedScene* scene, AwakeFromLoadQueue& queue, int32_t mode)
{
    GetEngineEventCallbacks().afterSceneAwake.Invoke(scene != nullptr ? scene->GetHandle() : 0, queue, mode);
}

void RaiseSceneLoaded(LoadedScene* scene, AwakeFromLoadQueue& loadedObjects, int32_t mode)
{
    GetEngineEventCallbacks().sceneLoaded.Invoke(scene != nullptr ? scene->GetHandle() : 0, loadedObjects, mode);
}

// Scripts learn which scene arrived by its build index.
void SendLevelWasLoaded(LoadedScene* scene)
{
    MessagePayload payload = MessagePayload::FromInt(scene != nullptr ? scene->GetBuildIndex() : -1);
    SendMessageToAllActiveGameObjects(kOnLevelWasLoaded, payload);
}

void CollectSceneSurvivors(std::set<int32_t>& out)
{
    if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
        manager->CollectDontDestroyOnLoadObjects(out);
}

void AbandonScene(LoadedScene* scene)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    if (manager != nullptr && scene != nullptr && manager->ContainsScene(scene) &&
        scene->GetLoadingState() == LoadedScene::kLoading)
        manager->RemoveScene(scene);
}
} // namespace

void InstallSceneManagerLoadingHooks()
{
    SceneLoadingHooks hooks = GetSceneLoadingHooks();
    hooks.pushIntegratingScene = &PushIntegratingScene;
    hooks.popIntegratingScene = &PopIntegratingScene;
    hooks.extractLevelManagers = &ExtractLevelManagers;
    hooks.abandonScene = &AbandonScene;
    hooks.beforeObjectsAwoken = &RaiseBeforeSceneAwake;
    hooks.afterObjectsAwoken = &RaiseAfterSceneAwake;
    hooks.sendLevelWasLoaded = &SendLevelWasLoaded;
    hooks.sceneLoaded = &RaiseSceneLoaded;
    hooks.collectDontDestroyOnLoad = &CollectSceneSurvivors;
    SetSceneLoadingHooks(hooks);
    SetSceneRootMarkFunction(&MarkInstanceID);
}

void RemoveSceneManagerLoadingHooks()
{
    SceneLoadingHooks hooks = GetSceneLoadingHooks();
    if (hooks.pushIntegratingScene == &PushIntegratingScene)
        hooks.pushIntegratingScene = nullptr;
    if (hooks.popIntegratingScene == &PopIntegratingScene)
        hooks.popIntegratingScene = nullptr;
    if (hooks.extractLevelManagers == &ExtractLevelManagers)
        hooks.extractLevelManagers = nullptr;
    if (hooks.abandonScene == &AbandonScene)
        hooks.abandonScene = nullptr;
    if (hooks.beforeObjectsAwoken == &RaiseBeforeSceneAwake)
        hooks.beforeObjectsAwoken = nullptr;
    if (hooks.afterObjectsAwoken == &RaiseAfterSceneAwake)
        hooks.afterObjectsAwoken = nullptr;
    if (hooks.sendLevelWasLoaded == &SendLevelWasLoaded)
        hooks.sendLevelWasLoaded = nullptr;
    if (hooks.sceneLoaded == &RaiseSceneLoaded)
        hooks.sceneLoaded = nullptr;
    if (hooks.collectDontDestroyOnLoad == &CollectSceneSurvivors)
        hooks.collectDontDestroyOnLoad = nullptr;
    SetSceneLoadingHooks(hooks);
    SetSceneRootMarkFunction(nullptr);
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsync(const char* scenePath, const char* dataFilePath,
                                                        const char* sharedAssetsPath, int32_t buildIndex,
                                                        int32_t loadMode, bool mustCompleteNextFrame,
                                                        LoadedScene** outScene)
{
    if (outScene != nullptr)
        *outScene = nullptr;
    LoadedScene* scene = CreateScene(scenePath, sharedAssetsPath, buildIndex);
    if (scene == nullptr)
        return nullptr;
    scene->SetLoadingState(LoadedScene::kLoading);
    LoadSceneOperation* operation =
        QueueSceneLoad(scene, dataFilePath, sharedAssetsPath, loadMode, mustCompleteNextFrame);
    if (outScene != nullptr)
        *outScene = scene;
    return operation;
}

LoadedScene* RuntimeSceneManager::LoadSceneSync(const char* scenePath, const char* dataFilePath,
                                                const char* sharedAssetsPath, int32_t buildIndex, int32_t loadMode)
{
    LoadedScene* scene = nullptr;
    LoadSceneOperation* operation =
        LoadSceneAsync(scenePath, dataFilePath, sharedAssetsPath, buildIndex, loadMode, true, &scene);
    if (operation == nullptr)
        return nullptr;
    GetPreloadManager().WaitForAllOperations();
    operation->Release();
    // An abandoned load has freed its record: never hand out the stale pointer.
    return ContainsScene(scene) ? scene : nullptr;
}

bool GetSceneLoadInfo(const char* name, int32_t buildIndex, LoadSceneInfo& info)
{
    info.scenePath.clear();
    info.dataPath.clear();
    info.sharedAssetsPath.clear();
    info.buildIndex = -1;
    const char* sceneName = name != nullptr ? name : "";
    const BuildSettings* build = GetBuildSettingsPtr();
    const int32_t sceneCount = build != nullptr ? static_cast<int32_t>(build->GetSceneCount()) : 0;

    if (buildIndex == -1)
    {
        // A scene of a loaded bundle is read from the bundle's own files.
        const std::string bundlePath = GetAssetBundleManager().GetScenePath(sceneName);
        if (!bundlePath.empty() && GetPersistentManagerPtr() != nullptr &&
            GetPersistentManager().IsStreamLoaded(bundlePath))
        {
            info.scenePath = bundlePath.c_str();
            info.dataPath = bundlePath.c_str();
            info.sharedAssetsPath = (bundlePath + ".sharedAssets").c_str();
            return true;
        }
        info.buildIndex = build != nullptr ? build->FindSceneIndex(sceneName) : -1;
    }
    else
    {
        if (buildIndex < 0 || buildIndex >= sceneCount)
            return false;
        info.buildIndex = buildIndex;
    }
    if (info.buildIndex >= 0 && info.buildIndex < sceneCount)
    {
        info.scenePath = build->GetScenes()[static_cast<size_t>(info.buildIndex)];
        info.dataPath = build->GetLevelName(info.buildIndex);
    }
    if (info.scenePath.empty() && info.dataPath.empty())
    {
        ErrorString(FormatString("Scene '%s' (%d) couldn't be loaded because it has not been added to the build "
                                 "settings or the AssetBundle has not been loaded.\nTo add a scene to the build "
                                 "settings use the menu File->Build Settings...",
                                 sceneName, buildIndex));
        return false;
    }
    info.sharedAssetsPath = FormatString("sharedassets%d.assets", info.buildIndex).c_str();
    return true;
}
