// The persistent manager's header first: it keeps the object model's declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include "Runtime/Serialize/Bundles/AssetBundle.h"

#include <set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/Cache/DownloadCache.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/AlignedString.h"
#include "Runtime/Serialize/Bundles/AssetBundleManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Settings/BuildSettings.h"

namespace
{
// The container as it travels: a "map" of path -> value pairs in container order.
template <class Value>
struct StoredContainer : std::vector<std::pair<AlignedString, Value>>
{
};

// The short name of a container path: its last component without the extension.
EngineString ShortNameOf(const EngineString& path)
{
    // The dot is searched only after the last slash, so a dot in a folder name does not count:
    // "a.b/tree.old.png" gives "tree.old" and "a.b/tree" gives "tree".
    const char* text = path.c_str();
    const char* slash = std::strrchr(text, '/');
    const char* name = slash != nullptr ? slash + 1 : text;
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? EngineString(std::string_view(name, size_t(dot - name))) : EngineString(name);
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
} // namespace

template <class Value>
struct FieldTraits<StoredContainer<Value>> : SequenceFieldTraits<StoredContainer<Value>, &serialize_detail::MapName>
{
};

// The compatibility stamp starts at 1, so a bundle made in memory passes CheckRuntimeCompatibility
// unless something sets the stamp to 0, as a type-tree read without the field or
// CreateBundleObject does.
AssetBundle::AssetBundle(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_RuntimeCompatibility(1), m_PreloadTable(kMemDynamicArray),
      m_IsStreamedSceneAssetBundle(false), m_ArchiveStorage(nullptr), m_ReleasePathIsCached(false)
{
    m_AssetIndex.reserve(32);
    SetHideFlags(kHideFlagsOfBundle);
}

AssetBundle::~AssetBundle()
{
    // A bundle normally leaves through UnloadAssetBundle, which takes these first; one
    // destroyed any other way (shutdown) must not leak its archive or its folder.
    if (m_ArchiveStorage != nullptr)
    {
        // The file system lets go of the archive before the reference is released, so it is not
        // left mounting a reader that may be gone.
        GetAssetBundleFileSystem()->UnmountArchive(m_ArchiveStorage);
        m_ArchiveStorage->Release(kMemFile);
        m_ArchiveStorage = nullptr;
    }
    if (!m_ReleasePath.empty())
        ReleaseBundleDataFolder(m_ReleasePath, m_ReleasePathIsCached);
}

// Reads, writes or remaps the bundle. The multimap is not transferred itself, since its keys are
// const; its entries travel through a vector of pairs and are put back when the transfer may have
// changed them. Every path ends in RebuildIndexes, because both indexes derive from the container.
template <class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    constexpr bool kStores = TransferFunction::IsReading() || TransferFunction::IsRemapping();

    // A stored layout without the stamp reads as 0: such bundles predate it.
    if constexpr (TransferFunction::IsReadingWithTypeTree())
        m_RuntimeCompatibility = 0;

    if (transfer.IsStoredVersion(1))
    {
        // Version 1: path -> asset and a bare main asset, without preload ranges.
        StoredContainer<PPtr<Object>> container;
        transfer.Transfer(container, "m_Container");
        PPtr<Object> mainAsset = m_MainAsset.asset;
        transfer.Transfer(mainAsset, "m_MainAsset");
        m_Container.clear();
        for (auto& entry : container)
        {
            // The preload index and size stay 0, so AppendPreloadRange finds such an asset and
            // returns true but adds nothing to the list.
            AssetInfo info;
            info.asset = entry.second;
            m_Container.emplace(entry.first.text, info);
        }
        m_MainAsset = AssetInfo();
        m_MainAsset.asset = mainAsset;
        RebuildIndexes();
        return;
    }

    if constexpr (TransferFunction::IsReading())
    {
        if (m_PreloadTable.capacity() == 0)
            m_PreloadTable.set_memory_label(kMemDynamicArray);
    }
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");

    StoredContainer<AssetInfo> container;
    // Remapping is not reading, so the vector is filled here for it too: the references inside the
    // entries must be visited, and the block below then stores the changed ones. A plain write
    // leaves the members as they are.
    if constexpr (!TransferFunction::IsReading())
    {
        container.reserve(m_Container.size());
        for (const auto& entry : m_Container)
            container.push_back({AlignedString{entry.first}, entry.second});
    }
    transfer.Transfer(container, "m_Container");
    if constexpr (kStores)
    {
        // Clearing the container leaves the pointers in m_AssetIndex dangling until RebuildIndexes
        // runs at the end, so nothing may look up an asset in between.
        m_Container.clear();
        for (auto& entry : container)
            m_Container.emplace(entry.first.text, entry.second);
    }
    transfer.Transfer(m_MainAsset, "m_MainAsset");

    // The remaining fields are strings and plain values without object references, so a remap has
    // nothing to change in them.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");

        AlignedString name{EngineString(m_AssetBundleName.c_str())};
        transfer.Transfer(name, "m_AssetBundleName");
        std::vector<AlignedString> dependencies;
        if constexpr (!TransferFunction::IsReading())
        {
            for (const SharedConstString& dependency : m_Dependencies)
                dependencies.push_back(AlignedString{EngineString(dependency.c_str())});
        }
        transfer.Transfer(dependencies, "m_Dependencies");
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        // The flag before this is a bool, so the stream is brought back to its alignment for
        // whatever follows.
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            m_AssetBundleName.SetText(name.text.c_str(), kMemString);
            m_Dependencies.resize(dependencies.size());
            for (size_t i = 0; i < dependencies.size(); ++i)
                m_Dependencies[i].SetText(dependencies[i].text.c_str(), kMemString);
        }
    }
    // Needed after a remap as well as after a read: the asset index is keyed by instance ID, and
    // remapping may have changed the IDs.
    RebuildIndexes();
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)

void AssetBundle::RebuildIndexes()
{
    m_ShortNameIndex.clear();
    m_AssetIndex.clear();
    for (const auto& entry : m_Container)
    {
        // Different paths may share a short name: "a/tree.png" and "b/tree.prefab" both appear
        // under "tree". The index keeps copies of the AssetInfo values, so a later change in the
        // container does not show here.
        m_ShortNameIndex.emplace(ShortNameOf(entry.first), entry.second);
        // The first entry in container order wins.
        m_AssetIndex.emplace(entry.second.asset.GetInstanceID(), &entry.second);
    }
}

const AssetInfo* AssetBundle::FindAsset(int32_t instanceID) const
{
    auto it = m_AssetIndex.find(instanceID);
    return it != m_AssetIndex.end() ? it->second : nullptr;
}

bool AssetBundle::AppendPreloadRange(int32_t instanceID, dynamic_array<int32_t>& out) const
{
    const AssetInfo* info = FindAsset(instanceID);
    if (info == nullptr)
        return false;
    // Ranges come from the bundle's data: a range outside the table is clipped to it.
    const int64_t tableSize = int64_t(m_PreloadTable.size());
    // The sum is formed in 64 bits so that a large index plus a large size cannot overflow. With a
    // table of 10, index 8 and size 5 give the range 8 to 13, clipped to 10, so entries 8 and 9
    // are added; index -2 and size 5 give entries 0 to 2.
    int64_t begin = info->preloadIndex;
    int64_t end = begin + int64_t(info->preloadSize);
    if (begin < 0)
        begin = 0;
    if (end > tableSize)
        end = tableSize;
    for (int64_t i = begin; i < end; ++i)
        out.push_back(m_PreloadTable[size_t(i)].GetInstanceID());
    // True means that the asset belongs to the bundle, even when its range turned out empty.
    return true;
}

void AssetBundle::GetSceneNames(std::vector<std::string>& out) const
{
    out.clear();
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : m_Container)
        out.push_back(ShortNameOf(entry.first).c_str());
}

bool AssetBundle::CheckRuntimeCompatibility(const std::string& bundleName, std::string& message) const
{
    message.clear();
    if (m_RuntimeCompatibility != 0)
        return true;
    message = FormatString("The AssetBundle '%s' could not be loaded because it is not compatible with this newer "
                           "version of the Talvo runtime. Rebuild the AssetBundle to fix this error.",
                           bundleName.c_str())
                  .c_str();
    return false;
}

// Compares the type hashes stored in a file with those of the running program. A file that is not
// open, or one that carries type trees, passes without a comparison, as does everything when there
// is no persistent manager. On failure the message describes the first mismatch only.
bool AssetBundle::CheckSerializedFileCompatibility(const std::string& serializedFilePath, const std::string& bundleName,
                                                   std::string& message)
{
    message.clear();
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return true;
    // The lock is held until the loop is done because the file pointer and its type list belong to
    // the manager. Integrate calls this while it already holds the same lock, so the lock has to
    // allow a second entry by the same thread.
    manager->Lock();
    SerializedFile* file = manager->GetSerializedFile(serializedFilePath);
    bool passes = true;
    if (file != nullptr && !file->HasTypeTrees())
    {
        // Without build settings no hash is known: every stored hash but zero mismatches.
        const BuildSettings* settings = GetBuildSettingsPtr();
        for (const auto& type : file->GetTypes())
        {
            // A negative key marks a script type, which is compared by its script ID's hash; other
            // types use the hash of their class ID.
            const bool isScript = type.first < 0;
            const Hash128 expected = settings == nullptr ? Hash128()
                                     : isScript        ? settings->GetScriptHash(type.second.m_ScriptID)
                                                       : settings->GetRuntimeClassHash(type.second.m_ClassID);
            if (expected == type.second.m_TypeHash)
                continue;
            message = FormatString(isScript ? "The AssetBundle '%s' could not be loaded because it references "
                                              "scripts that are not compatible with the currently loaded ones. "
                                              "Rebuild the AssetBundle to fix this error."
                                            : "The AssetBundle '%s' could not be loaded because it contains "
                                              "run-time classes of incompatible version. Rebuild the AssetBundle "
                                              "to fix this error.",
                                   bundleName.c_str())
                          .c_str();
            passes = false;
            break;
        }
    }
    manager->Unlock();
    return passes;
}

void RegisterAssetBundleClass()
{
    RegisterClass<AssetBundle>();
}

// Derives the folder from the first node's name: "CAB-12" gives "CAB-12/", while
// "BuildPlayer-Main.sharedAssets" loses its extension and gives "BuildPlayer-Main/". Any other
// name, as well as a refused one, gives an empty folder, which puts the nodes directly under
// "archive:/".
std::string GetArchiveMountFolder(const char* firstNodePath)
{
    if (firstNodePath == nullptr || !IsSafeArchiveNodeName(firstNodePath))
        return std::string();
    if (StartsWith(firstNodePath, "CustomAssetBundle") || StartsWith(firstNodePath, "CAB"))
        return std::string(firstNodePath) + "/";
    if (StartsWith(firstNodePath, "BuildPlayer"))
        return std::string(ShortNameOf(EngineString(firstNodePath)).c_str()) + "/";
    return std::string();
}

std::string GetArchiveMountPath(const char* firstNodePath)
{
    return "archive:/" + GetArchiveMountFolder(firstNodePath);
}

// Judges by the name alone: "CAB-12" has no extension and counts as serialized data, as do
// "x.assets" and "x.sharedAssets"; "x.bin" does not. The comparison is case-sensitive.
bool IsSerializedDataNodeName(const char* name)
{
    if (name == nullptr)
        return false;
    const char* slash = std::strrchr(name, '/');
    const char* last = slash != nullptr ? slash + 1 : name;
    const char* dot = std::strrchr(last, '.');
    if (dot == nullptr)
        return true;
    return std::strcmp(dot + 1, "assets") == 0 || std::strcmp(dot + 1, "sharedAssets") == 0;
}

bool IsSafeArchiveNodeName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    // A colon is refused along with the separators, since these names are appended to paths that
    // begin with a scheme such as "archive:/".
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr || std::strchr(name, ':') != nullptr)
        return false;
    // Two dots are refused anywhere in the name, so "a..b" fails too.
    return std::strstr(name, "..") == nullptr;
}

std::string JoinBundlePath(const std::string& mountPath, const char* nodePath)
{
    std::string result = mountPath;
    // Trailing slashes are removed, but not the one that ends the bare "archive:/" root.
    // "archive:/CAB-12/" and "CAB-12" give "archive:/CAB-12/CAB-12"; "archive:/" and "x" give
    // "archive:/x".
    while (!result.empty() && result.back() == '/' && result.size() > std::strlen("archive:/"))
        result.pop_back();
    if (result.empty() || result.back() != '/')
        result += '/';
    result += nodePath != nullptr ? nodePath : "";
    return result;
}

void ReleaseBundleDataFolder(const std::string& path, bool cached)
{
    // An empty path means that the bundle has no data folder, and it must not reach the recursive
    // delete.
    if (path.empty())
        return;
    if (cached)
        GetDownloadCacheManager()->UnlockEntry(path.c_str());
    else
        DeletePathRecursive(path.c_str());
}

void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects)
{
    if (bundle == nullptr)
        return;
    GetAssetBundleManager().UnregisterAssetBundle(*bundle);
    ArchiveStorageReader* storage = bundle->GetArchiveStorage();
    if (storage == nullptr)
    {
        ErrorString("Resource file has already been unloaded.");
        return;
    }
    // The archive and the folder are taken out of the bundle before it is destroyed. Its
    // destructor would otherwise release both while the streams are still open, and the end of
    // this function would release them again.
    const std::string releasePath = bundle->GetReleasePath();
    const bool releaseCached = bundle->IsReleasePathCached();
    bundle->SetArchiveStorage(nullptr);
    bundle->SetReleasePath(std::string(), false);

    std::vector<std::string> paths;
    const ArchiveDirectory& directory = storage->GetDirectory();
    if (!directory.empty())
    {
        // The paths are built with the same helpers, from the same first node, as in
        // AssetBundleLoadFromAsyncOperation::Integrate. They have to match the names under which
        // the streams were opened, so a change to the naming must reach both places.
        const std::string mountPath = GetArchiveMountPath(directory[0].path.c_str());
        for (const ArchiveNode& node : directory)
        {
            if ((node.flags & kNodeSerializedFile) != 0)
                paths.push_back(JoinBundlePath(mountPath, node.path.c_str()));
        }
    }

    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager != nullptr)
    {
        for (const std::string& path : paths)
        {
            if (unloadAllLoadedObjects)
            {
                // The IDs are gathered in a separate set first, so destroying objects does not
                // disturb the loop over them.
                std::set<int32_t> loaded;
                manager->GetLoadedInstanceIDsOfFile(path, loaded);
                for (int32_t instanceID : loaded)
                {
                    // The bundle's own object may come from one of these files. It is still used
                    // below and is destroyed separately, once the loop is over.
                    if (instanceID == bundle->GetInstanceID())
                        continue;
                    if (Object* object = FindObjectInMap(instanceID))
                        DestroyObject(object);
                }
            }
            manager->ForgetFileMappings(path);
        }
    }
    // The bundle pointer is invalid from here on; the steps below work with local values only.
    DestroyObjectByInstanceID(bundle->GetInstanceID());
    if (manager != nullptr)
    {
        // The files are closed before the archive is unmounted, because their data is read through
        // the mount. The folder goes last, since the archive's file may lie in it.
        for (const std::string& path : paths)
            manager->UnloadStream(path, true);
    }
    GetAssetBundleFileSystem()->UnmountArchive(storage);
    storage->Release(kMemFile);
    ReleaseBundleDataFolder(releasePath, releaseCached);
}

void AssetBundleLoadAssetOperation::GetLoadedAssets(std::vector<Object*>& out, bool firstOnly) const
{
    out.clear();
    if (!IsDone())
        return;
    for (const auto& entry : m_Loaded)
    {
        // Turning the stored reference into a pointer can give null when the object is not there;
        // such entries are skipped before the filter, which takes a reference to an object.
        Object* object = entry.second;
        if (object == nullptr)
            continue;
        if (m_Filter != nullptr && !m_Filter(*object, m_RequestedType))
            continue;
        out.push_back(object);
        if (firstOnly)
            return;
    }
}
