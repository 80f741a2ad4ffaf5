// The persistent manager's header first: it keeps the object model's declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include "Runtime/Serialize/Bundles/AssetBundleManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialize/Bundles/AssetBundle.h"
#include "Runtime/Serialize/SerializedFile/PreloadData.h"

namespace
{
constexpr int32_t kMonoScriptClassID = 115;

AssetBundleManager* gAssetBundleManager = nullptr;

void InitAssetBundleManager(void*)
{
    InitializeAssetBundleManager();
}

void CleanupAssetBundleManagerEntry(void*)
{
    CleanupAssetBundleManager();
}

InitCleanupRegistration gAssetBundleManagerRegistration(&InitAssetBundleManager, &CleanupAssetBundleManagerEntry, 1);

// One ID with the keys that CollectPreloadData sorts by. isScript holds -1 for a script and 0 for
// anything else, so an ascending compare puts scripts first.
struct PreloadEntry
{
    int32_t instanceID;
    int32_t fileIndex;
    int64_t localID;
    int32_t isScript;
};
} // namespace

// Does nothing when the manager exists, so the start-up registration and GetAssetBundleManager may
// both call it in either order.
void InitializeAssetBundleManager()
{
    if (gAssetBundleManager == nullptr)
        gAssetBundleManager = TALVO_NEW(AssetBundleManager, kMemManager)();
}

// Clears the pointer after the delete, so a second call does nothing and a later
// GetAssetBundleManager makes a new, empty manager.
void CleanupAssetBundleManager()
{
    if (gAssetBundleManager != nullptr)
    {
        TALVO_DELETE(gAssetBundleManager, kMemManager);
        gAssetBundleManager = nullptr;
    }
}

AssetBundleManager& GetAssetBundleManager()
{
    InitializeAssetBundleManager();
    return *gAssetBundleManager;
}

// Binary search over m_Names, which must stay sorted in strcmp order. The result is the position
// of the first entry not less than name, or m_Names.size(), so callers must still check the bound
// and compare the name. With "a" and "c" stored, "b" gives 1, which is also where it would be
// inserted. Callers hold m_Mutex.
size_t AssetBundleManager::LowerBound(const char* name) const
{
    size_t low = 0;
    size_t high = m_Names.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (std::strcmp(m_Names[middle].name.c_str(), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Names and scenes treat duplicates differently: the last bundle registered under a name replaces
// the earlier one, while a scene stays with the bundle that registered it first. A bundle with an
// empty name is reachable through its scenes only.
void AssetBundleManager::RegisterAssetBundle(AssetBundle& bundle)
{
    std::vector<std::string> scenes;
    bundle.GetSceneNames(scenes);
    Mutex::AutoLock lock(m_Mutex);
    const char* name = bundle.m_AssetBundleName.c_str();
    if (name != nullptr && name[0] != '\0')
    {
        const size_t at = LowerBound(name);
        // Inserting at the lower bound keeps m_Names sorted, which LowerBound depends on.
        if (at < m_Names.size() && m_Names[at].name == name)
            m_Names[at].bundle = &bundle;
        else
            m_Names.insert(m_Names.begin() + ptrdiff_t(at), NameEntry{name, &bundle});
    }
    for (const std::string& scene : scenes)
    {
        // emplace leaves an existing entry as it is, so the first owner of the scene is kept and
        // this one only causes the warning.
        if (!m_Scenes.emplace(scene, &bundle).second)
            WarningString(FormatString("Level '%s' is already registered with another AssetBundle", scene.c_str()));
    }
}

void AssetBundleManager::UnregisterAssetBundle(AssetBundle& bundle)
{
    std::vector<std::string> scenes;
    bundle.GetSceneNames(scenes);
    Mutex::AutoLock lock(m_Mutex);
    const char* name = bundle.m_AssetBundleName.c_str();
    if (name != nullptr && name[0] != '\0')
    {
        const size_t at = LowerBound(name);
        if (at < m_Names.size() && m_Names[at].name == name)
            m_Names.erase(m_Names.begin() + ptrdiff_t(at));
    }
    for (const std::string& scene : scenes)
    {
        auto it = m_Scenes.find(scene);
        // The owner is compared because a bundle that lost the scene to an earlier one lists the
        // same scene name, and must not remove the other bundle's entry.
        if (it != m_Scenes.end() && it->second == &bundle)
            m_Scenes.erase(it);
    }
}

AssetBundle* AssetBundleManager::FindAssetBundleByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    Mutex::AutoLock lock(m_Mutex);
    const size_t at = LowerBound(name);
    return at < m_Names.size() && m_Names[at].name == name ? m_Names[at].bundle : nullptr;
}

// Builds the path from the mount path of the archive's first directory entry and the scene's file
// name: for scene "Level1" that name is "BuildPlayer-Level1". The result is also empty when the
// bundle's archive has no directory read or an empty one.
std::string AssetBundleManager::GetScenePath(const char* sceneName)
{
    Mutex::AutoLock lock(m_Mutex);
    auto it = m_Scenes.find(sceneName != nullptr ? sceneName : "");
    if (it == m_Scenes.end())
        return std::string();
    ArchiveStorageReader* storage = it->second->GetArchiveStorage();
    if (storage == nullptr || !storage->IsDirectoryRead() || storage->GetDirectory().empty())
        return std::string();
    return JoinBundlePath(GetArchiveMountPath(storage->GetDirectory()[0].path.c_str()),
                          (std::string("BuildPlayer-") + sceneName).c_str());
}

// Adds to visited the given IDs and whatever the preload tables reach from them. IDs that are
// loaded already, or that no table lists, are added too but lead no further.
void AssetBundleManager::Expand(AssetBundle* bundle, const std::vector<SharedConstString>& dependencyNames,
                                const dynamic_array<int32_t>& instanceIDs, std::set<int32_t>& visited)
{
    // Depth first, like a recursion over the holders, but on an explicit stack: the
    // preload tables come from downloaded data and may chain arbitrarily deep.
    struct Frame
    {
        AssetBundle* bundle;
        const std::vector<SharedConstString>* dependencyNames;
        std::vector<int32_t> instanceIDs;
        size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{bundle, &dependencyNames, std::vector<int32_t>(instanceIDs.begin(), instanceIDs.end()), 0});
    dynamic_array<int32_t> range(kMemTempAlloc);
    while (!stack.empty())
    {
        // This reference is valid only until the push_back at the end of the loop body, which may
        // move the frames; each round fetches it again.
        Frame& frame = stack.back();
        if (frame.next >= frame.instanceIDs.size())
        {
            stack.pop_back();
            continue;
        }
        const int32_t instanceID = frame.instanceIDs[frame.next++];
        // Ends cycles and repeated work. If the table of 10 lists 11 and 10, then 10 and 11 are
        // visited once and the second 10 is dropped here.
        if (!visited.insert(instanceID).second)
            continue;
        // Loaded objects need nothing more.
        if (FindObjectInMap(instanceID) != nullptr)
            continue;
        AssetBundle* holder = nullptr;
        range.clear();
        {
            Mutex::AutoLock lock(m_Mutex);
            // The bundle that led here is asked before its dependencies, and the first dependency
            // in list order that knows the ID wins. A null bundle, as scenes pass, goes straight
            // to the dependency names.
            if (frame.bundle != nullptr && frame.bundle->AppendPreloadRange(instanceID, range))
                holder = frame.bundle;
            else
            {
                for (const SharedConstString& dependency : *frame.dependencyNames)
                {
                    // Locks m_Mutex again on the same thread, so this relies on the mutex being
                    // recursive.
                    AssetBundle* candidate = FindAssetBundleByName(dependency.c_str());
                    if (candidate != nullptr && candidate->AppendPreloadRange(instanceID, range))
                    {
                        holder = candidate;
                        break;
                    }
                }
            }
        }
        // The new frame searches with the holder's own dependency list, not that of the bundle the
        // walk started from.
        if (holder != nullptr)
            stack.push_back(
                Frame{holder, &holder->m_Dependencies, std::vector<int32_t>(range.begin(), range.end()), 0});
    }
}

// Replaces instanceIDs, which is both input and output, with the expanded and sorted list. Without
// dependency names nothing is expanded and duplicates stay; otherwise the IDs pass through a set
// and are unique.
void AssetBundleManager::CollectPreloadData(AssetBundle* bundle, const std::vector<SharedConstString>& dependencyNames,
                                            int32_t mode, dynamic_array<int32_t>& instanceIDs)
{
    if (instanceIDs.empty())
        return;
    std::vector<int32_t> ids;
    if (dependencyNames.empty())
        ids.assign(instanceIDs.begin(), instanceIDs.end());
    else
    {
        std::set<int32_t> visited;
        Expand(bundle, dependencyNames, instanceIDs, visited);
        ids.assign(visited.begin(), visited.end());
    }

    PersistentManager* manager = GetPersistentManagerPtr();
    std::vector<PreloadEntry> entries;
    entries.reserve(ids.size());
    for (int32_t instanceID : ids)
    {
        // These defaults stand when there is no persistent manager. In kCollectScriptsOnly mode
        // each ID is then filtered out, because -1 is not the script class.
        int32_t classID = -1;
        int32_t fileIndex = -1;
        int64_t localID = 0;
        if (manager != nullptr)
        {
            classID = manager->GetClassIDOfInstanceID(instanceID);
            if (!manager->InstanceIDToSerializedObjectIdentifier(instanceID, fileIndex, localID))
            {
                fileIndex = -1;
                localID = 0;
            }
        }
        if (mode == kCollectScriptsOnly && classID != kMonoScriptClassID)
            continue;
        entries.push_back({instanceID, fileIndex, localID, classID == kMonoScriptClassID ? -1 : 0});
    }
    // Scripts come first, then objects grouped by file and ascending by local ID. A script in file
    // 3 precedes an object in file 1, which precedes one in file 2. IDs without a known file carry
    // index -1 and so lead their group, in no fixed order among themselves.
    std::sort(entries.begin(), entries.end(),
              [](const PreloadEntry& a, const PreloadEntry& b)
              {
                  if (a.isScript != b.isScript)
                      return a.isScript < b.isScript;
                  if (a.fileIndex != b.fileIndex)
                      return a.fileIndex < b.fileIndex;
                  return a.localID < b.localID;
              });
    instanceIDs.resize_uninitialized(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        instanceIDs[i] = entries[i].instanceID;
}

// Passes no bundle, so the scene's own IDs are looked up through its dependency names alone. If
// the object is not a PreloadData, the list is left unchanged.
void CollectScenePreloadData(dynamic_array<int32_t>& preload, const Object& preloadData)
{
    const PreloadData* data = dynamic_cast<const PreloadData*>(&preloadData);
    if (data == nullptr)
        return;
    GetAssetBundleManager().CollectPreloadData(nullptr, data->m_Dependencies, AssetBundleManager::kCollectAll, preload);
}
