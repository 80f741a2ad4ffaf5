/*
 * Sets up the engine pieces an asset bundle needs, then takes one input at a time through load,
 * asset walk, unload and a final sweep. The initialize function must run before the first input,
 * as it registers the classes and creates the build settings object. That object is the state the
 * two functions share: it is kept from input to input, while the sweep destroys the other objects
 * it finds.
 */
#include "Runtime/Serialize/Bundles/Tests/Fuzz/AssetBundleFuzzTarget.h"

// The persistent manager's header first: it keeps the object model's declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemStartup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/Bundles/AssetBundle.h"
#include "Runtime/Serialize/Bundles/AssetBundleLoadOperation.h"
#include "Runtime/Serialize/Bundles/Tests/BundleTestAsset.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// Assets loaded from one input; more only repeat the same work.
constexpr size_t kMaxAssetsLoaded = 64;
Object* gBuildSettings = nullptr;

void LoadListedAssets(const AssetBundle& bundle)
{
    size_t loaded = 0;
    for (const auto& entry : bundle.GetContainer())
    {
        // The test counts container entries, not preloads: the first 64 are loaded and the 65th
        // ends the loop, however long their preload ranges are.
        if (loaded++ >= kMaxAssetsLoaded)
            break;
        const int32_t id = entry.second.asset.GetInstanceID();
        // Declared inside the loop so that each entry starts with an empty list; the call below
        // appends to it.
        dynamic_array<int32_t> range(kMemTempAlloc);
        bundle.AppendPreloadRange(id, range);
        for (int32_t preload : range)
            (void)static_cast<Object*>(PPtr<Object>(preload));
        (void)static_cast<Object*>(entry.second.asset);
    }
}
} // namespace

void AssetBundleFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeFileSystemLayer();
    GetFileSystem()->AcquireMemoryFileSystem();
    CreateAsyncReadManager();
    InitializeObjectModel();
    using bundle_test::BundleTestAsset;
    RegisterClassCallbacks(BundleTestAsset::kClassID, &RegisterClass<BundleTestAsset>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AssetBundle::kClassID, &RegisterAssetBundleClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(BuildSettings::kClassID, &RegisterClass<BuildSettings>, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    CreatePathNamePersistentManager();
    // The player's build settings, empty: no class or script hashes to compare with.
    gBuildSettings = CreateObjectOfClass(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    SetGameManager(kBuildSettingsManagerSlot, static_cast<BuildSettings*>(gBuildSettings));
}

int AssetBundleFuzzOneInput(const uint8_t* data, size_t size)
{
    AssetBundleLoadFromAsyncOperation* operation = LoadAssetBundleFromMemoryNow(data, size, 0);
    // The ID is read before the release, since the operation must not be touched after it; zero is
    // taken as no bundle.
    const int32_t bundleID = operation->GetAssetBundleInstanceID();
    operation->Release();
    if (AssetBundle* bundle = bundleID != 0 ? ObjectCast<AssetBundle>(FindObjectInMap(bundleID)) : nullptr)
    {
        LoadListedAssets(*bundle);
        UnloadAssetBundle(bundle, true);
    }
    // Whatever a damaged bundle left behind goes too, so that inputs do not add up.
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindLoadedObjectsOfClass(Object::kClassID, objects, false);
    for (Object* object : objects)
    {
        // The build settings stay, because the manager slot still points to them and the next
        // input needs them.
        if (object != gBuildSettings)
            DestroyObject(object);
    }
    return 0;
}
