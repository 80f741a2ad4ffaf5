#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/SharedConstString.h"

class AssetBundle;
class Object;

// The registry of loaded asset bundles: by name, by the scenes they carry, and the
// expansion of preload lists through the bundles' preload tables.
class AssetBundleManager
{
public:
    enum CollectMode : int32_t
    {
        kCollectAll = 0,
        kCollectScriptsOnly = 1,
    };

    AssetBundleManager() = default;
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    void RegisterAssetBundle(AssetBundle& bundle);
    void UnregisterAssetBundle(AssetBundle& bundle);
    // Exact name match; null when none is registered.
    AssetBundle* FindAssetBundleByName(const char* name);
    // The archive path of a scene a loaded bundle carries, empty when none.
    std::string GetScenePath(const char* sceneName);
    void CollectPreloadData(AssetBundle* bundle, const std::vector<SharedConstString>& dependencyNames, int32_t mode,
                            dynamic_array<int32_t>& instanceIDs);

    Mutex& GetMutex() { return m_Mutex; }

private:
    struct NameEntry
    {
        std::string name;
        AssetBundle* bundle;
    };
    void Expand(AssetBundle* bundle, const std::vector<SharedConstString>& dependencyNames,
                const dynamic_array<int32_t>& instanceIDs, std::set<int32_t>& visited);
    size_t LowerBound(const char* name) const;

    std::vector<NameEntry> m_Names;
    std::map<std::string, AssetBundle*> m_Scenes;
    Mutex m_Mutex;
};

// The one instance; made on first use (or by InitializeAssetBundleManager at start-up).
AssetBundleManager& GetAssetBundleManager();
void InitializeAssetBundleManager();
void CleanupAssetBundleManager();

// The scene loader's preload hook: expands a scene's preload list with the preload
// data's dependency names. Install with SetCollectPreloadDataFunction.
void CollectScenePreloadData(dynamic_array<int32_t>& preload, const Object& preloadData);
