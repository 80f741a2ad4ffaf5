/*
 * Checks the rules that turn node names into mount folders, then drives bundle objects, the bundle
 * manager and an asset request directly in memory. The naming tests need no engine and use plain
 * TEST; the others derive from BundleFixture, which starts the engine layers before each test and
 * stops them after it. Those tests fill a bundle's public fields by hand, so they call
 * RebuildIndexes, or write and read the bundle, before using lookups that rest on the fields.
 * Bundles given to the manager are unregistered again before they are destroyed.
 */
#include "Runtime/Serialize/Bundles/Tests/BundleTestSupport.h"

#include <algorithm>
#include <set>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Bundles/AssetBundleManager.h"
#include "Runtime/Serialize/CacheReader.h"

using namespace bundle_test;

// The extension is dropped from the folder: "BuildPlayer-Level.sharedAssets" mounts at
// "archive:/BuildPlayer-Level/". A name with no recognised prefix, such as "data.bin", gets the
// bare root instead of an error.
TEST(BundleNaming, MountFoldersFromTheFirstNode)
{
    struct Case
    {
        const char* node;
        const char* mountPath;
    } cases[] = {
        {"CAB-1234", "archive:/CAB-1234/"},
        {"CustomAssetBundle-9", "archive:/CustomAssetBundle-9/"},
        {"BuildPlayer-Level.sharedAssets", "archive:/BuildPlayer-Level/"},
        {"data.bin", "archive:/"},
        // Names that would leave the archive's folder never name one.
        {"CAB-../../etc", "archive:/"},
        {"CAB-a/b", "archive:/"},
        {"CAB-a\\b", "archive:/"},
        {"..", "archive:/"},
        {"", "archive:/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetArchiveMountPath(c.node), c.mountPath) << c.node;
    // The mount path already ends in a slash, so joining must not add a second one. The node name
    // appears twice here, once as the folder and once as the file in it.
    EXPECT_EQ(JoinBundlePath(GetArchiveMountPath("CAB-1234"), "CAB-1234"), "archive:/CAB-1234/CAB-1234");
    EXPECT_EQ(JoinBundlePath("archive:/", "data"), "archive:/data");
}

TEST(BundleNaming, SerializedDataAndSafeNames)
{
    EXPECT_TRUE(IsSerializedDataNodeName("level0"));
    EXPECT_TRUE(IsSerializedDataNodeName("sharedassets0.assets"));
    EXPECT_TRUE(IsSerializedDataNodeName("x.sharedAssets"));
    // Just the last extension counts: ".assets" in the middle doesn't make a ".resS" node
    // serialized data.
    EXPECT_FALSE(IsSerializedDataNodeName("sharedassets0.assets.resS"));
    EXPECT_FALSE(IsSerializedDataNodeName("x.resource"));
    // The dot belongs to the folder, so "level0" still counts as a name without an extension.
    EXPECT_TRUE(IsSerializedDataNodeName("folder.v2/level0"));

    EXPECT_TRUE(IsSafeArchiveNodeName("CAB-1234.resS"));
    // Two dots are refused even inside a name ("x..y"), where they are no step to a parent folder.
    for (const char* bad : {"", "..", "../x", "a/b", "a\\b", "x..y", "mem:/x", "/abs"})
        EXPECT_FALSE(IsSafeArchiveNodeName(bad)) << bad;
}

class BundleObjectTest : public BundleFixture
{
protected:
    // The cast relies on the fixture having registered AssetBundle under its class ID. The test
    // that calls this destroys the bundle; whatever an aborted test leaves loaded is picked up by
    // BundleFixture::TearDown.
    AssetBundle* NewBundle()
    {
        return static_cast<AssetBundle*>(
            CreateObjectOfClass(AssetBundle::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
    // Describes the preload table entries from index up to, but not including, index + size. Only
    // an ID is stored for the asset, so the tests can name objects that don't exist.
    static AssetInfo Info(int32_t index, int32_t size, int32_t asset)
    {
        AssetInfo info;
        info.preloadIndex = index;
        info.preloadSize = size;
        info.asset.SetInstanceID(asset);
        return info;
    }
};

TEST_F(BundleObjectTest, ConstructionDefaults)
{
    AssetBundle* bundle = NewBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 1u);
    EXPECT_EQ(bundle->GetHideFlags(), 61u);
    EXPECT_TRUE(bundle->IgnoresGarbageDependencies());
    EXPECT_FALSE(bundle->m_IsStreamedSceneAssetBundle);
    EXPECT_EQ(bundle->GetArchiveStorage(), nullptr);
    // Starts with text in it to show that a successful check clears the message, so callers can't
    // mistake an older error for a new one.
    std::string message = "stale";
    EXPECT_TRUE(bundle->CheckRuntimeCompatibility("b", message));
    EXPECT_TRUE(message.empty());
    // 0 is refused, while the constructor's 1 passed above. The message must carry the bundle name
    // exactly as the caller gave it, here a whole URL.
    bundle->m_RuntimeCompatibility = 0;
    EXPECT_FALSE(bundle->CheckRuntimeCompatibility("http://host/b.bundle", message));
    EXPECT_EQ(message, "The AssetBundle 'http://host/b.bundle' could not be loaded because it is not compatible with "
                       "this newer version of the Talvo runtime. Rebuild the AssetBundle to fix this error.");
    DestroyObject(bundle);
}

// The fields survive a write and a read, and the indexes are rebuilt from what was read:
// the first path in byte order wins the asset index, both paths reach the short names.
TEST_F(BundleObjectTest, TransferRoundTripRebuildsIndexes)
{
    AssetBundle* source = NewBundle();
    source->SetName("bundle");
    source->m_PreloadTable.resize(3);
    source->m_PreloadTable[0].SetInstanceID(1002);
    source->m_PreloadTable[1].SetInstanceID(1004);
    source->m_PreloadTable[2].SetInstanceID(1006);
    // Entries go in out of path order, and two of them name asset 1002 with different ranges, so
    // the checks on the copy can tell which path won.
    source->m_Container.emplace("b/second.png", Info(0, 1, 1002));
    source->m_Container.emplace("a/first.png", Info(1, 2, 1002));
    source->m_Container.emplace("a/firs", Info(0, 0, 1004));
    // Starts at the table's last entry and claims five, four more than exist, to exercise the
    // clamp checked below.
    source->m_Container.emplace("z/range.bin", Info(2, 5, 1006));
    source->m_MainAsset = Info(0, 1, 1002);
    source->m_RuntimeCompatibility = 7;
    source->m_AssetBundleName.SetText("wood", kMemString);
    source->m_Dependencies.resize(2);
    source->m_Dependencies[0].SetText("shared", kMemString);
    source->m_Dependencies[1].SetText("fx", kMemString);
    source->m_IsStreamedSceneAssetBundle = true;

    BlockMemoryCacheWriter writer(kMemTempAlloc);
    WriteObjectToMemory(*source, writer, 0);
    AssetBundle* copy = NewBundle();
    // Reads back from the same writer that took the bytes. A failed read ends the test here, since
    // the later checks would only look at a fresh bundle's defaults.
    ASSERT_TRUE(ReadObjectFromMemory(*copy, writer, 0));

    EXPECT_STREQ(copy->GetName(), "bundle");
    EXPECT_EQ(copy->m_RuntimeCompatibility, 7u);
    EXPECT_STREQ(copy->m_AssetBundleName.c_str(), "wood");
    ASSERT_EQ(copy->m_Dependencies.size(), 2u);
    EXPECT_STREQ(copy->m_Dependencies[1].c_str(), "fx");
    EXPECT_TRUE(copy->m_IsStreamedSceneAssetBundle);
    EXPECT_EQ(copy->m_MainAsset.asset.GetInstanceID(), 1002);

    std::vector<std::string> paths;
    for (const auto& entry : copy->GetContainer())
        paths.push_back(entry.first.c_str());
    // "a/firs" is a prefix of "a/first.png" and so sorts before it.
    EXPECT_EQ(paths, (std::vector<std::string>{"a/firs", "a/first.png", "b/second.png", "z/range.bin"}));

    // 1002 is named by "a/first.png" (range 1..2) before "b/second.png" (range 0..0).
    dynamic_array<int32_t> range(kMemTempAlloc);
    EXPECT_TRUE(copy->AppendPreloadRange(1002, range));
    // Start 1 and size 2 select table entries 1 and 2, which hold 1004 and 1006. Had
    // "b/second.png" won, the result would be entry 0, the asset's own ID 1002.
    EXPECT_EQ(std::vector<int32_t>(range.begin(), range.end()), (std::vector<int32_t>{1004, 1006}));
    // A size-0 range answers true and appends nothing.
    range.clear();
    EXPECT_TRUE(copy->AppendPreloadRange(1004, range));
    EXPECT_TRUE(range.empty());
    // A range beyond the table (from damaged data) stops at its end.
    EXPECT_TRUE(copy->AppendPreloadRange(1006, range));
    EXPECT_EQ(std::vector<int32_t>(range.begin(), range.end()), (std::vector<int32_t>{1006}));
    // Not an asset of the bundle: false, nothing appended.
    range.clear();
    // The 5 stands for earlier content: a failed lookup must leave the caller's list as it was.
    range.push_back(5);
    EXPECT_FALSE(copy->AppendPreloadRange(999, range));
    EXPECT_EQ(range.size(), 1u);

    // A multiset, so a name indexed twice would show up, while the index's own order is left open.
    std::multiset<std::string> shortNames;
    for (const auto& entry : copy->GetShortNameIndex())
        shortNames.insert(entry.first.c_str());
    EXPECT_EQ(shortNames, (std::multiset<std::string>{"firs", "first", "second", "range"}));

    std::vector<std::string> scenes;
    copy->GetSceneNames(scenes);
    // Unlike the short name check, this one fixes the order: scene names follow the container's
    // path order, with folder and extension removed.
    EXPECT_EQ(scenes, (std::vector<std::string>{"firs", "first", "second", "range"}));
    DestroyObject(source);
    DestroyObject(copy);
}

TEST_F(BundleObjectTest, UnloadingTwiceIsReported)
{
    AssetBundle* bundle = NewBundle();
    LogCapture log;
    // One call is enough to get the message, because a bundle built in memory has no archive
    // storage. The bundle object survives the call, so the test still destroys it.
    UnloadAssetBundle(bundle, false);
    EXPECT_TRUE(log.Contains("Resource file has already been unloaded."));
    DestroyObject(bundle);
}

TEST_F(BundleObjectTest, ManagerNamesAndScenes)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    AssetBundle* first = NewBundle();
    AssetBundle* second = NewBundle();
    AssetBundle* unnamed = NewBundle();
    first->m_AssetBundleName.SetText("levels", kMemString);
    second->m_AssetBundleName.SetText("levels", kMemString);
    for (AssetBundle* bundle : {first, second, unnamed})
    {
        bundle->m_IsStreamedSceneAssetBundle = true;
        // The first two share a scene path to provoke the conflict; the third has its own scene,
        // and no bundle name.
        bundle->m_Container.emplace(bundle == unnamed ? "Assets/Other.scene" : "Assets/Level.scene", AssetInfo());
        // The container was changed directly, so the indexes have to be rebuilt before the manager
        // registers the bundle.
        bundle->RebuildIndexes();
    }

    LogCapture log;
    manager.RegisterAssetBundle(*first);
    manager.RegisterAssetBundle(*second);
    manager.RegisterAssetBundle(*unnamed);
    EXPECT_TRUE(log.Contains("Level 'Level' is already registered with another AssetBundle"));
    // For bundle names the latest registration wins, so "levels" now leads to the second bundle.
    // The lookup needs the whole name: "level" finds nothing.
    EXPECT_EQ(manager.FindAssetBundleByName("levels"), second);
    EXPECT_EQ(manager.FindAssetBundleByName("level"), nullptr);
    EXPECT_EQ(manager.FindAssetBundleByName(""), nullptr);
    // Registered scenes without an archive have no path.
    EXPECT_EQ(manager.GetScenePath("Level"), "");

    // Unregistering the second removes the name but leaves the first's scene entry.
    manager.UnregisterAssetBundle(*second);
    // The name isn't handed back to the first bundle, although that one is still registered and
    // also called "levels".
    EXPECT_EQ(manager.FindAssetBundleByName("levels"), nullptr);
    // The manager returns raw pointers to its bundles, so they leave it before they are destroyed.
    manager.UnregisterAssetBundle(*first);
    manager.UnregisterAssetBundle(*unnamed);
    for (AssetBundle* bundle : {first, second, unnamed})
        DestroyObject(bundle);
}

// Preload lists expand through the bundles named as dependencies, each ID once (a cycle
// between two bundles ends), and come back ordered; without dependency names nothing
// is expanded.
TEST_F(BundleObjectTest, CollectPreloadDataFollowsDependencies)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    AssetBundle* a = NewBundle();
    AssetBundle* b = NewBundle();
    a->m_AssetBundleName.SetText("a", kMemString);
    b->m_AssetBundleName.SetText("b", kMemString);
    a->m_Dependencies.resize(1);
    a->m_Dependencies[0].SetText("b", kMemString);
    b->m_Dependencies.resize(1);
    b->m_Dependencies[0].SetText("a", kMemString);
    // IDs that are not loaded; a's asset 100 needs 200 (b's), which needs 100 again and 300.
    a->m_PreloadTable.resize(1);
    a->m_PreloadTable[0].SetInstanceID(200);
    a->m_Container.emplace("x", Info(0, 1, 100));
    b->m_PreloadTable.resize(2);
    b->m_PreloadTable[0].SetInstanceID(100);
    b->m_PreloadTable[1].SetInstanceID(300);
    b->m_Container.emplace("y", Info(0, 2, 200));
    a->RebuildIndexes();
    b->RebuildIndexes();
    manager.RegisterAssetBundle(*a);
    manager.RegisterAssetBundle(*b);

    // Only "a" is named; b is reached through a's own dependency list. From 100 the walk finds 200
    // in a, then 100 and 300 in b; 100 is already listed and 300 has no range, which leaves three
    // IDs.
    std::vector<SharedConstString> dependencies(1);
    dependencies[0].SetText("a", kMemString);
    dynamic_array<int32_t> list(kMemTempAlloc);
    list.push_back(100);
    manager.CollectPreloadData(nullptr, dependencies, AssetBundleManager::kCollectAll, list);
    std::set<int32_t> got(list.begin(), list.end());
    // The set would hide duplicates, so the list's size is checked as well.
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(got, (std::set<int32_t>{100, 200, 300}));

    // Scripts only: none of these objects is a script.
    list.clear();
    list.push_back(100);
    // The list is both input and result: the starting ID 100 is filtered out too, not just the IDs
    // found from it.
    manager.CollectPreloadData(nullptr, dependencies, AssetBundleManager::kCollectScriptsOnly, list);
    EXPECT_TRUE(list.empty());

    // No dependency names: the same IDs, not expanded.
    list.clear();
    list.push_back(100);
    // Passing a as the bundle doesn't replace a dependency name: a holds a range for 100, yet 200
    // isn't added.
    manager.CollectPreloadData(a, {}, AssetBundleManager::kCollectAll, list);
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), (std::vector<int32_t>{100}));

    manager.UnregisterAssetBundle(*a);
    manager.UnregisterAssetBundle(*b);
    DestroyObject(a);
    DestroyObject(b);
}

// A chain of preload ranges as long as a downloaded table can make it is followed
// without running out of stack.
TEST_F(BundleObjectTest, CollectPreloadDataFollowsLongChains)
{
    const int32_t kLength = 100000;
    AssetBundle* bundle = NewBundle();
    bundle->m_AssetBundleName.SetText("chain", kMemString);
    bundle->m_PreloadTable.resize(size_t(kLength));
    for (int32_t i = 0; i < kLength; ++i)
    {
        // Asset i needs asset i + 1 (the last needs nothing).
        bundle->m_PreloadTable[size_t(i)].SetInstanceID(2 * (i + 2));
        char path[32];
        // Zero padding keeps the paths unique and makes their byte order match the numeric order.
        std::snprintf(path, sizeof(path), "a%08d", i);
        // Asset i has ID 2 * (i + 1) and its table entry holds the next asset's ID: asset 0 is 2
        // and needs 4. The last asset, 200000, has size 0, so the 200002 in its entry is never
        // reached.
        bundle->m_Container.emplace(path, Info(i, i + 1 < kLength ? 1 : 0, 2 * (i + 1)));
    }
    bundle->RebuildIndexes();
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    std::vector<SharedConstString> dependencies(1);
    dependencies[0].SetText("chain", kMemString);
    dynamic_array<int32_t> list(kMemTempAlloc);
    list.push_back(2);
    GetAssetBundleManager().CollectPreloadData(nullptr, dependencies, AssetBundleManager::kCollectAll, list);
    // The starting ID 2 is counted, so the whole chain gives exactly kLength IDs.
    EXPECT_EQ(list.size(), size_t(kLength));
    GetAssetBundleManager().UnregisterAssetBundle(*bundle);
    DestroyObject(bundle);
}

// The asset request's results: nothing until done, then the loaded objects the type test
// accepts, in map order; null and missing references are skipped.
TEST_F(BundleObjectTest, AssetRequestResults)
{
    Object* asset = CreateObjectOfClass(BundleTestAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    AssetBundle* bundle = NewBundle();
    AssetBundleLoadAssetOperation request;
    request.GetLoadedReferences()[0] = PPtr<Object>();
    request.GetLoadedReferences()[1] = PPtr<Object>(bundle);
    request.GetLoadedReferences()[2] = PPtr<Object>(asset);
    // An ID that no loaded object has, to stand for a missing reference.
    request.GetLoadedReferences()[3].SetInstanceID(-999998);

    // Filled beforehand to show that the call empties the output even while the request isn't
    // done.
    std::vector<Object*> out{asset};
    request.GetLoadedAssets(out, false);
    EXPECT_TRUE(out.empty());

    request.SetDone(true);
    request.GetLoadedAssets(out, false);
    EXPECT_EQ(out, (std::vector<Object*>{bundle, asset}));
    // With true the call stops at the first accepted object, the bundle under key 1.
    request.GetLoadedAssets(out, true);
    EXPECT_EQ(out, (std::vector<Object*>{bundle}));

    // The requested type: only assets of class 28.
    int32_t wanted = BundleTestAsset::kClassID;
    // The request is given the address of wanted, and the test function reads through it on later
    // calls, so wanted must outlive them.
    request.SetRequestedType(&wanted, [](Object& object, void* type)
                             { return object.GetClassID() == *static_cast<int32_t*>(type); });
    // The bundle under key 1 now fails the type test, so the first accepted object is the asset
    // under key 2.
    request.GetLoadedAssets(out, true);
    EXPECT_EQ(out, (std::vector<Object*>{asset}));
    DestroyObject(asset);
    DestroyObject(bundle);
}
