// The loading headers first: they keep the persistent manager's declarations in order.
#include "Runtime/Scene/SceneLoadOperation.h"

#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Serialize/Bundles/AssetBundleManager.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Settings/BuildSettings.h"

// Creates the scene record and queues the load that will fill it. On failure both the result and
// outScene are null; on success the caller owns one reference of the operation, while the record
// belongs to the manager.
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
    // Set before the load is queued: an operation dropped before activation removes its record
    // only while the state is kLoading.
    scene->SetLoadingState(LoadedScene::kLoading);
    LoadSceneOperation* operation =
        QueueSceneLoad(scene, dataFilePath, sharedAssetsPath, loadMode, mustCompleteNextFrame);
    if (outScene != nullptr)
        *outScene = scene;
    return operation;
}

// Runs the asynchronous load to its end on the spot. The wait covers the whole preload queue, so
// loads queued earlier finish here too.
LoadedScene* RuntimeSceneManager::LoadSceneSync(const char* scenePath, const char* dataFilePath,
                                                const char* sharedAssetsPath, int32_t buildIndex, int32_t loadMode)
{
    LoadedScene* scene = nullptr;
    LoadSceneOperation* operation =
        LoadSceneAsync(scenePath, dataFilePath, sharedAssetsPath, buildIndex, loadMode, true, &scene);
    if (operation == nullptr)
        return nullptr;
    GetPreloadManager().WaitForAllOperations();
    // Released before the lookup below, because dropping the last reference to a load that never
    // activated removes the record.
    operation->Release();
    // An abandoned load has freed its record: never hand out the stale pointer.
    return ContainsScene(scene) ? scene : nullptr;
}

// Fills info from one of two sources. By name (-1) a loaded bundle comes first, then the build's
// scene list; by index only the build's list counts. With three scenes in the build, index 3
// returns false without a message, while an unknown name is logged and returns false.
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
        // The bundle's path counts only while its stream is loaded; otherwise the name is looked
        // up in the build settings.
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
    // Also guards the use of build: without build settings sceneCount is 0, so the block is never
    // entered with a null pointer.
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
    // Index 2 gives "sharedassets2.assets". Only a scene found in the build gets this far, so the
    // index is never -1 here.
    info.sharedAssetsPath = FormatString("sharedassets%d.assets", info.buildIndex).c_str();
    return true;
}
