#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/SharedConstString.h"
#include "Runtime/Serialize/Loading/AsyncOperation.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class ArchiveStorageReader;

// One asset of a bundle: the asset and the slice of the preload table that must be
// loaded with it.
struct AssetInfo
{
    static const char* GetTypeName() { return "AssetInfo"; }
    static constexpr bool kMayHoldReferences = true;
    static constexpr uint64_t kMinimumStreamSize = 20;

    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

// Byte-wise order of paths; on a common prefix the shorter path comes first.
struct BundlePathLess
{
    bool operator()(const EngineString& a, const EngineString& b) const
    {
        const size_t common = a.size() < b.size() ? a.size() : b.size();
        const int order = common != 0 ? std::memcmp(a.data(), b.data(), common) : 0;
        return order != 0 ? order < 0 : a.size() < b.size();
    }
};

// The object inside a bundle that lists its assets. Bundles are made by the load
// operation (AssetBundleLoadOperation.h) and removed only by UnloadAssetBundle.
class AssetBundle : public NamedObject
{
    TALVO_OBJECT_CLASS(AssetBundle, NamedObject, 142, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    // Equal paths keep their insertion order (multimap inserts at the end of the range).
    typedef std::multimap<EngineString, AssetInfo, BundlePathLess> Container;

    static constexpr uint32_t kHideFlagsOfBundle = 61;
    static constexpr int32_t kSerializedVersion = 3;

    AssetBundle(MemoryLabel label, ObjectCreationMode mode);
    ~AssetBundle() override;

    bool IgnoresGarbageDependencies() const override { return true; }

    // Rebuilds the short-name index and the asset index from the container.
    void RebuildIndexes();
    // Appends the instance IDs of the asset's preload range; false when the asset is
    // not one of the bundle's (the list is then unchanged).
    bool AppendPreloadRange(int32_t instanceID, dynamic_array<int32_t>& out) const;

    bool CheckRuntimeCompatibility(const std::string& bundleName, std::string& message) const;
    static bool CheckSerializedFileCompatibility(const std::string& serializedFilePath, const std::string& bundleName,
                                                 std::string& message);

    // The opened archive and the folder of converted data; moved in by the load
    // operation, taken out by the unload.
    ArchiveStorageReader* GetArchiveStorage() const { return m_ArchiveStorage; }
    void SetArchiveStorage(ArchiveStorageReader* storage) { m_ArchiveStorage = storage; }
    const std::string& GetReleasePath() const { return m_ReleasePath; }
    bool IsReleasePathCached() const { return m_ReleasePathIsCached; }
    void SetReleasePath(const std::string& path, bool cached)
    {
        m_ReleasePath = path;
        m_ReleasePathIsCached = cached;
    }

    const Container& GetContainer() const { return m_Container; }
    const Container& GetShortNameIndex() const { return m_ShortNameIndex; }
    const AssetInfo* FindAsset(int32_t instanceID) const;
    // The names of the scenes a scene bundle carries (none for an asset bundle).
    void GetSceneNames(std::vector<std::string>& out) const;

    uint32_t m_RuntimeCompatibility;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object>> m_PreloadTable;
    Container m_Container;
    SharedConstString m_AssetBundleName;
    std::vector<SharedConstString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle;

private:
    Container m_ShortNameIndex;
    // Asset instance ID -> the first container entry naming it.
    std::unordered_map<int32_t, const AssetInfo*> m_AssetIndex;
    ArchiveStorageReader* m_ArchiveStorage;
    std::string m_ReleasePath;
    bool m_ReleasePathIsCached;
};

// The factory and registry entry, so that a bundle's own object can be read from its
// serialized file. Call with the other class registrations.
void RegisterAssetBundleClass();

// Naming of a bundle archive's mount folder, from its first node's path.
std::string GetArchiveMountFolder(const char* firstNodePath);
std::string GetArchiveMountPath(const char* firstNodePath);
bool IsSerializedDataNodeName(const char* name);
// Node names become folder and file names under "archive:/" and "mem:/": a name that
// is empty, holds a path separator or a ".." is refused.
bool IsSafeArchiveNodeName(const char* name);
// mount path + "/" + node path, with exactly one separator between.
std::string JoinBundlePath(const std::string& mountPath, const char* nodePath);

// Unregisters the bundle, detaches or destroys the objects of its files, destroys the
// bundle object, closes its files, unmounts its archive and releases its data folder.
void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects);

// Hands a folder of converted bundle data back: a cache entry is unlocked, anything
// else is deleted with its contents.
void ReleaseBundleDataFolder(const std::string& path, bool cached);

// The results of an asset request. The loading itself belongs to the scripting side;
// it fills the map of loaded references and marks the request done.
// Scripts hold it as an asynchronous operation (reference counted, released by its
// managed request).
class AssetBundleLoadAssetOperation : public AsyncOperation
{
public:
    // Decides whether an object's managed wrapper is of the requested type; the
    // scripting bridge supplies it. Null accepts every object.
    typedef bool (*TypeFilter)(Object& object, void* requestedType);

    ~AssetBundleLoadAssetOperation() override = default;
    bool IsDone() const override { return m_Done; }
    float GetProgress() const override { return m_Done ? 1.0f : 0.0f; }

    void SetDone(bool done) { m_Done = done; }
    void SetRequestedType(void* type, TypeFilter filter)
    {
        m_RequestedType = type;
        m_Filter = filter;
    }
    std::map<int32_t, PPtr<Object>>& GetLoadedReferences() { return m_Loaded; }

    // Empty while not done; else the loaded objects of the requested type in map
    // order (only the first with firstOnly).
    void GetLoadedAssets(std::vector<Object*>& out, bool firstOnly) const;

private:
    bool m_Done = false;
    void* m_RequestedType = nullptr;
    TypeFilter m_Filter = nullptr;
    std::map<int32_t, PPtr<Object>> m_Loaded;
};
