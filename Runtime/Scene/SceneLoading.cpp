// The loading headers first: they keep the persistent manager's declarations in order.
#include "Runtime/Serialize/Loading/LoadOperation.h"
#include "Runtime/Serialize/Loading/UnloadUnusedAssets.h"

#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/SceneLoading.h"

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
