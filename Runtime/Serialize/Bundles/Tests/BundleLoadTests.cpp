/*
 * Writes small archives to disk, loads them as bundles and checks the result code, the message and
 * what stays registered afterwards. Bundles come in by three routes: from a file, from bytes in
 * memory, and as a stream fed in chunks. The first two are finished when the call returns. A
 * stream has to be fed to its last chunk, then integrated through its handler, and then through
 * its operation before a bundle exists. All tests work on process-wide managers, so they also
 * check that unloading or refusing a bundle leaves no stream, folder or name behind.
 */
#include "Runtime/Serialize/Bundles/Tests/BundleTestSupport.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/Cache/DownloadCache.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Serialize/Bundles/AssetBundleLoadOperation.h"
#include "Runtime/Serialize/Bundles/AssetBundleManager.h"
#include "Runtime/Serialize/Bundles/AssetBundleStream.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Settings/BuildSettings.h"

using namespace bundle_test;

namespace
{
// One finished operation: its result, message and bundle; releases it on destruction.
struct LoadResult
{
    // Result and message are copied at once, so they can still be read after the bundle is
    // unloaded. A failed load leaves the bundle pointer null.
    explicit LoadResult(AssetBundleLoadFromAsyncOperation* op)
        : operation(op), result(op->GetResult()), message(op->GetErrorMessage()),
          bundle(BundleOf(op->GetAssetBundleInstanceID()))
    {
    }
    // Gives up only the operation. The bundle stays loaded until a test unloads it.
    ~LoadResult() { operation->Release(); }
    // A copy would release the same operation a second time.
    LoadResult(const LoadResult&) = delete;
    LoadResult& operator=(const LoadResult&) = delete;

    AssetBundleLoadFromAsyncOperation* operation;
    int32_t result;
    std::string message;
    // Not owned, and dangling once UnloadAssetBundle has run, so tests take the paths and IDs they
    // still need before unloading.
    AssetBundle* bundle;
};

// Finds an asset by its path in the bundle's container, or null when there is no such entry. The
// path must be spelled as the container stores it.
BundleTestAsset* AssetAt(AssetBundle& bundle, const char* path)
{
    auto it = bundle.GetContainer().find(EngineString(path));
    if (it == bundle.GetContainer().end())
        return nullptr;
    // Converting the entry's pointer to an Object* is what brings the asset in from the archive,
    // so calling this helper is also how the tests get an asset loaded.
    return ObjectCast<BundleTestAsset>(static_cast<Object*>(it->second.asset));
}

// Checks the content that the tests expect of TwoAssetBundle: wood with value 20, and brush with
// value 30, which needs wood. A failed ASSERT leaves only this helper, not the calling test, so
// callers that go on to use the bundle check the pointer themselves.
void ExpectTwoAssetBundle(AssetBundle* bundle, const char* name)
{
    ASSERT_NE(bundle, nullptr);
    EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), name);
    EXPECT_EQ(GetAssetBundleManager().FindAssetBundleByName(name), bundle);
    BundleTestAsset* wood = AssetAt(*bundle, "assets/textures/wood.png");
    BundleTestAsset* brush = AssetAt(*bundle, "assets/brush.asset");
    ASSERT_NE(wood, nullptr);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(wood->m_Value, 20);
    EXPECT_STREQ(brush->GetName(), "brush");
    EXPECT_EQ(brush->m_Value, 30);
    dynamic_array<int32_t> range(kMemTempAlloc);
    // The range is appended to an empty array, and the comparison below is ordered: brush itself
    // comes first, then the wood it depends on.
    EXPECT_TRUE(bundle->AppendPreloadRange(brush->GetInstanceID(), range));
    EXPECT_EQ(std::vector<int32_t>(range.begin(), range.end()),
              (std::vector<int32_t>{brush->GetInstanceID(), wood->GetInstanceID()}));
}

// Everything under "mem:/".
std::vector<std::string> MemoryEntries()
{
    // The listing lives in temporary memory and ends with this function, so the paths are copied
    // into ordinary strings.
    dynamic_array<FileEntryInfo> listing(kMemTempAlloc);
    GetFileSystem()->Enumerate("mem:/", listing, true, 0);
    std::vector<std::string> paths;
    for (const FileEntryInfo& info : listing)
        paths.push_back(info.path);
    return paths;
}
} // namespace

class BundleLoadTest : public BundleFixture
{
protected:
    // Writes one layout as an archive and returns its path. The cab name becomes the node name and
    // so decides the mounted path: "CAB-wood" is later found as "archive:/CAB-wood/CAB-wood". Two
    // bundles that are to be loaded together need different cab names. The crc output receives
    // what a load must be given to pass the CRC check.
    std::string WriteBundle(const std::string& file, const std::string& cab, const SerializedFileLayout& layout,
                            uint32_t* crc = nullptr, CompressionType compression = kCompressionNone,
                            uint32_t blockSize = 0)
    {
        const std::string path = PathOf(file);
        const uint32_t computed = WriteArchive(path, BundleNodes(cab, layout), compression, blockSize);
        if (crc != nullptr)
            *crc = computed;
        return path;
    }
};

// A bundle built by the archive writer around a file of the serialized-file writer loads
// from its file; its assets load from the archive on demand; unloading without objects
// keeps loaded assets alive but detached, and the same files can then load again.
TEST_F(BundleLoadTest, LoadsFromFileAndUnloads)
{
    uint32_t crc = 0;
    const std::string path = WriteBundle("wood.bundle", "CAB-wood", TwoAssetBundle("wood"), &crc);
    // Declared outside the block so that the asset can be looked up after the bundle pointer is no
    // longer valid.
    int32_t woodID = 0;
    {
        LoadResult load(LoadAssetBundleFromFileNow(path.c_str(), crc));
        EXPECT_EQ(load.result, kAssetBundleLoadNone) << load.message;
        ExpectTwoAssetBundle(load.bundle, "wood");
        ASSERT_NE(load.bundle, nullptr);
        EXPECT_TRUE(m_Manager->IsExternalStreamPath("archive:/CAB-wood/CAB-wood"));
        // Fetching wood here loads it; only an asset that is already loaded can survive the unload
        // that follows.
        woodID = AssetAt(*load.bundle, "assets/textures/wood.png")->GetInstanceID();
        // With false the loaded objects are left alive. The stream must still be dropped, or the
        // second load below would be refused for having the same files.
        UnloadAssetBundle(load.bundle, false);
    }
    EXPECT_EQ(GetAssetBundleManager().FindAssetBundleByName("wood"), nullptr);
    EXPECT_FALSE(m_Manager->IsStreamLoaded("archive:/CAB-wood/CAB-wood"));
    // The old instance ID still resolves, which shows that the object was kept and not reloaded
    // from a stream that is now closed.
    BundleTestAsset* kept = ObjectCast<BundleTestAsset>(FindObjectInMap(woodID));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_Value, 20);

    // Again, and this time the assets go with the bundle.
    LoadResult again(LoadAssetBundleFromFileNow(path.c_str(), 0));
    ASSERT_NE(again.bundle, nullptr) << again.message;
    // Taken before the unload, because with true the asset is destroyed together with its bundle.
    const int32_t brushID = AssetAt(*again.bundle, "assets/brush.asset")->GetInstanceID();
    UnloadAssetBundle(again.bundle, true);
    EXPECT_EQ(FindObjectInMap(brushID), nullptr);
    // This wood was detached by the first unload and belongs to no bundle, so the test has to
    // destroy it.
    DestroyObject(kept);
}

// Bytes in memory (here LZ4 in chunks, so the converter re-encodes them) are converted
// into a "mem:/" folder named after the first node; unloading deletes the folder.
TEST_F(BundleLoadTest, LoadsFromMemory)
{
    uint32_t crc = 0;
    const std::string path = WriteBundle("fx.bundle", "CAB-fx", TwoAssetBundle("fx"), &crc, kCompressionLz4, 4096);
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    LoadResult load(LoadAssetBundleFromMemoryNow(bytes.data(), bytes.size(), crc));
    EXPECT_EQ(load.result, kAssetBundleLoadNone) << load.message;
    ExpectTwoAssetBundle(load.bundle, "fx");
    ASSERT_NE(load.bundle, nullptr);
    // A copy, since the folder is checked again after the bundle that holds the string is gone.
    const std::string folder = load.bundle->GetReleasePath();
    // rfind with position 0 tests for a prefix: the folder must start with the node's name but may
    // carry a suffix after it.
    EXPECT_EQ(folder.rfind("mem:/CAB-fx", 0), 0u) << folder;
    EXPECT_FALSE(load.bundle->IsReleasePathCached());
    EXPECT_TRUE(IsExistingFile((folder + "/__data").c_str()));
    EXPECT_FALSE(MemoryEntries().empty());
    UnloadAssetBundle(load.bundle, true);
    // Both the folder and its content must go. A leftover would hold memory and also show up in
    // other tests that expect "mem:/" to be empty.
    EXPECT_FALSE(IsExistingDirectory(folder.c_str()));
    EXPECT_TRUE(MemoryEntries().empty());
}

// A download fed in pieces (converted on the converter's thread) lands in the download
// cache; the handler is done after the next frame's integration; the entry outlives the
// bundle.
TEST_F(BundleLoadTest, StreamsThroughTheCache)
{
    uint32_t crc = 0;
    const std::string path = WriteBundle("cached.bundle", "CAB-cached", TwoAssetBundle("cached"), &crc);
    const std::vector<uint8_t> bytes = ReadWholeFile(path);

    AssetBundleStreamHandler* handler =
        AssetBundleStreamHandler::Create("http://example.com/cached.bundle?x=1", 5, 6, crc, true, true);
    // Feeds from a second thread, as a download would, while the converter works on a thread of
    // its own. Chunks go in one at a time and in order, which Feed requires.
    std::thread download(
        [&]()
        {
            size_t offset = 0;
            while (offset < bytes.size())
            {
                // Chunks of 777 bytes do not line up with the archive's own structure. A file of
                // 2000 bytes would go in as 777, 777 and 446, and only the third has offset + n
                // equal to the size and is flagged as last.
                const size_t n = std::min<size_t>(777, bytes.size() - offset);
                handler->Feed(bytes.data() + offset, n, offset + n == bytes.size());
                offset += n;
            }
        });
    // Joining first means that the last chunk has been fed before the main thread reads the
    // handler's state.
    download.join();
    ASSERT_FALSE(handler->HasFailed()) << handler->GetErrorMessage();
    EXPECT_TRUE(handler->IsCached());
    // All data has arrived and is cached, yet the handler is not done: that takes the main
    // thread's integration, called below in place of a frame.
    EXPECT_FALSE(handler->IsDone());
    EXPECT_EQ(handler->GetTotalBytes(), int32_t(bytes.size()));
    AssetBundleStreamHandler::IntegrateFinishedStreams();
    EXPECT_TRUE(handler->IsDone());
    // Integration also takes the handler off the pending list, while the test's own reference
    // keeps it usable.
    EXPECT_EQ(AssetBundleStreamHandler::GetPendingCount(), 0u);

    AssetBundleLoadFromStreamAsyncOperation* operation = handler->GetOperation();
    // Integrating the handler only marks the stream as finished. This second step on the operation
    // is what produces the bundle.
    ASSERT_TRUE(operation->Integrate()) << operation->GetErrorMessage();
    AssetBundle* bundle = BundleOf(operation->GetAssetBundleInstanceID());
    ExpectTwoAssetBundle(bundle, "cached");
    ASSERT_NE(bundle, nullptr);
    const std::string entry = bundle->GetReleasePath();
    EXPECT_TRUE(bundle->IsReleasePathCached());
    DownloadCache* cache = GetDownloadCacheManager()->GetCurrentCache();
    // The folder is derived again from the operation's cache name, so this proves that the bundle
    // was opened from the entry where the cache itself would look.
    EXPECT_EQ(entry, cache->GetFolderPath(operation->GetCacheName().c_str(), false).c_str());
    EXPECT_TRUE(IsExistingFile((entry + "/__data").c_str()));
    // The lock file only covers the writing of the entry and is gone once the entry is committed.
    // The lock checked on the next line is a different one, which the cache holds while the bundle
    // is open.
    EXPECT_FALSE(IsExistingFile((entry + "/__lock").c_str()));
    EXPECT_TRUE(cache->IsEntryLocked(entry.c_str()));
    // The bundle does not depend on its handler. It stays loaded and keeps its entry locked until
    // it is unloaded.
    handler->Release();
    UnloadAssetBundle(bundle, true);
    EXPECT_TRUE(IsExistingFile((entry + "/__data").c_str()));
    // Unlocked but not deleted: a cached folder outlives its bundle, unlike a "mem:/" folder,
    // which is removed on unload.
    EXPECT_FALSE(cache->IsEntryLocked(entry.c_str()));
}

// A cache too small for the bundle: it is converted into "mem:/" instead and is not cached.
TEST_F(BundleLoadTest, FullCacheFallsBackToMemory)
{
    const std::string path = WriteBundle("big.bundle", "CAB-big", TwoAssetBundle("big"));
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    // Sixteen bytes is less than any bundle needs. The limit has to be set before data is fed,
    // because the destination is chosen during the conversion.
    GetDownloadCacheManager()->GetCurrentCache()->SetMaximumBytes(16);
    LogCapture log;
    AssetBundleStreamHandler* handler = AssetBundleStreamHandler::Create("big.bundle", 0, 0, 0, true, false);
    // One chunk that is also the last, with no converter thread, so the whole conversion runs
    // inside this call and its outcome can be checked on the next line.
    handler->Feed(bytes.data(), bytes.size(), true);
    ASSERT_FALSE(handler->HasFailed()) << handler->GetErrorMessage();
    // Lack of space is reported in the log only. The stream itself must not count as failed.
    EXPECT_TRUE(log.Contains("Not enough space in cache to write file."));
    EXPECT_FALSE(handler->IsCached());
    // Integrates just this handler, and does not block here because the last chunk is already in.
    handler->WaitForCompletion();
    EXPECT_TRUE(handler->IsDone());
    AssetBundleLoadFromStreamAsyncOperation* operation = handler->GetOperation();
    ASSERT_TRUE(operation->Integrate()) << operation->GetErrorMessage();
    AssetBundle* bundle = BundleOf(operation->GetAssetBundleInstanceID());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetReleasePath().rfind("mem:/CAB-big", 0), 0u);
    handler->Release();
}

// Refused bundles: each with its result code and its message, logged once when the
// load is integrated, and nothing left registered.
TEST_F(BundleLoadTest, RefusesCorruptAndMismatchedBundles)
{
    uint32_t crc = 0;
    const std::string good = WriteBundle("good.bundle", "CAB-good", TwoAssetBundle("good"), &crc);
    const std::vector<uint8_t> goodBytes = ReadWholeFile(good);

    // Half an archive.
    const std::string truncated = PathOf("truncated.bundle");
    {
        std::ofstream out(truncated, std::ios::binary);
        // The first half keeps the start of the archive, so the file is still recognised as one
        // and fails later, while reading. That is why its result differs from that of the plain
        // text file.
        out.write(reinterpret_cast<const char*>(goodBytes.data()), std::streamsize(goodBytes.size() / 2));
    }
    // Not an archive at all.
    const std::string text = PathOf("text.bundle");
    {
        std::ofstream out(text, std::ios::binary);
        out << "this is not an archive, only some text that goes on for a while............";
    }
    // Nodes, but no serialized data.
    const std::string noData = PathOf("nodata.bundle");
    // The node's flags are 0 instead of kNodeSerializedFile, so the archive is valid but offers
    // nothing to load objects from.
    WriteArchive(noData, {{"CAB-x.resS", std::vector<uint8_t>(64, 1), 0}});
    // A stamp of 0.
    SerializedFileLayout stale = TwoAssetBundle("stale");
    stale.bundle.runtimeCompatibility = 0;
    const std::string stalePath = WriteBundle("stale.bundle", "CAB-stale", stale);
    // Assets without a bundle object: the bundle made in its place has no stamp.
    SerializedFileLayout headless = TwoAssetBundle("headless");
    headless.withBundle = false;
    const std::string headlessPath = WriteBundle("headless.bundle", "CAB-headless", headless);

    struct Case
    {
        std::string path;
        uint32_t crc;
        int32_t result;
        std::string message;
    };
    // Flipping the lowest bit of the real CRC gives a value that is sure to differ from it. The
    // other cases pass 0, which turns the CRC check off, so that each reaches the failure it is
    // meant to show.
    const std::vector<Case> cases = {
        {good, crc ^ 1u, kAssetBundleLoadInvalidCRC,
         FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", crc ^ 1u,
                      crc, good.c_str())
             .c_str()},
        {truncated, 0, kAssetBundleLoadReadFailed, "Failed to read data for the AssetBundle '" + truncated + "'."},
        {text, 0, kAssetBundleLoadNotAnAssetBundle, "The '" + text + "' file is not a valid AssetBundle."},
        {noData, 0, kAssetBundleLoadNoSerializedData,
         "The AssetBundle '" + noData + "' can't be loaded because it doesn't have serialized data."},
        {stalePath, 0, kAssetBundleLoadIncompatibleBundle,
         "The AssetBundle '" + stalePath +
             "' could not be loaded because it is not compatible with this newer version of the Talvo runtime. "
             "Rebuild the AssetBundle to fix this error."},
        {headlessPath, 0, kAssetBundleLoadIncompatibleBundle,
         "The AssetBundle '" + headlessPath +
             "' could not be loaded because it is not compatible with this newer version of the Talvo runtime. "
             "Rebuild the AssetBundle to fix this error."},
    };
    for (const Case& c : cases)
    {
        // Created before the load and anew for each case, so a message found in it must come from
        // this case.
        LogCapture log;
        LoadResult load(LoadAssetBundleFromFileNow(c.path.c_str(), c.crc));
        EXPECT_EQ(load.result, c.result) << c.path;
        EXPECT_EQ(load.message, c.message);
        EXPECT_EQ(load.bundle, nullptr);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    EXPECT_EQ(GetAssetBundleManager().FindAssetBundleByName("stale"), nullptr);
    // These two are refused only after their serialized files have been looked into, so they are
    // the ones that could leave a stream or a bundle object behind.
    EXPECT_FALSE(m_Manager->IsStreamLoaded("archive:/CAB-stale/CAB-stale"));
    EXPECT_FALSE(m_Manager->IsStreamLoaded("archive:/CAB-headless/CAB-headless"));
    dynamic_array<Object*> bundles(kMemTempAlloc);
    FindLoadedObjectsOfClass(AssetBundle::kClassID, bundles, false);
    EXPECT_TRUE(bundles.empty());

    // A passing CRC and disabled checks let the stale bundle load.
    AssetBundleLoadFromAsyncOperation* lenient = new AssetBundleLoadFromAsyncOperation(stalePath);
    // The checks have to be switched off before the archive is opened and integrated, so the
    // operation is built by hand instead of through LoadAssetBundleFromFileNow.
    lenient->SetCompatibilityChecks(false);
    ASSERT_EQ(lenient->OpenArchive(stalePath.c_str(), 0), AssetBundleLoadFromAsyncOperation::kOpenReady);
    EXPECT_TRUE(lenient->Integrate());
    EXPECT_NE(BundleOf(lenient->GetAssetBundleInstanceID()), nullptr);
    // An operation made directly with new takes two releases in these tests, while one returned by
    // a load function takes a single release, as in LoadResult.
    lenient->Release();
    lenient->Release();
}

// A second archive with the same node names is refused for as long as the first is loaded.
TEST_F(BundleLoadTest, SecondLoadOfTheSameFilesIsRefused)
{
    const std::string path = WriteBundle("twice.bundle", "CAB-twice", TwoAssetBundle("twice"));
    const std::string copy = PathOf("twice-copy.bundle");
    // The copy has another path but identical content, so the refusal must come from the names
    // inside the archive and not from the file's path.
    std::filesystem::copy_file(path, copy);
    LoadResult first(LoadAssetBundleFromFileNow(path.c_str(), 0));
    ASSERT_NE(first.bundle, nullptr) << first.message;
    LoadResult second(LoadAssetBundleFromFileNow(copy.c_str(), 0));
    EXPECT_EQ(second.result, kAssetBundleLoadFilesAlreadyLoaded);
    EXPECT_EQ(second.message,
              "The AssetBundle '" + copy +
                  "' can't be loaded because another AssetBundle with the same files is already loaded.");
    // The first is untouched.
    ExpectTwoAssetBundle(first.bundle, "twice");
}

// Without type trees every type's stored hash must match the build settings' hash.
TEST_F(BundleLoadTest, TypeHashesMustMatchWithoutTypeTrees)
{
    SerializedFileLayout layout = TwoAssetBundle("hashed");
    // Without type trees the file does not describe its own layout, and the stored hashes are all
    // there is to compare with the running classes.
    layout.typeTrees = false;
    layout.bundleTypeHash = Hash128(1, 2);
    layout.assetTypeHash = Hash128(3, 4);
    const std::string path = WriteBundle("hashed.bundle", "CAB-hashed", layout);

    // Class 28 is the asset's and matches; class 142 is the bundle's, stored as (1, 2) but known
    // here as (1, 99). One mismatch is enough to refuse the whole bundle.
    GetBuildSettings().SetRuntimeClassHashes({{28, Hash128(3, 4)}, {142, Hash128(1, 99)}});
    {
        LoadResult load(LoadAssetBundleFromFileNow(path.c_str(), 0));
        EXPECT_EQ(load.result, kAssetBundleLoadIncompatibleBundle);
        EXPECT_EQ(load.message, "The AssetBundle '" + path +
                                    "' could not be loaded because it contains run-time classes of incompatible "
                                    "version. Rebuild the AssetBundle to fix this error.");
        // The refused file must be closed again, otherwise the second load below would fail for
        // having the same files already loaded.
        EXPECT_FALSE(m_Manager->IsStreamLoaded("archive:/CAB-hashed/CAB-hashed"));
    }
    GetBuildSettings().SetRuntimeClassHashes({{28, Hash128(3, 4)}, {142, Hash128(1, 2)}});
    LoadResult load(LoadAssetBundleFromFileNow(path.c_str(), 0));
    EXPECT_EQ(load.result, kAssetBundleLoadNone) << load.message;
    ExpectTwoAssetBundle(load.bundle, "hashed");
}

// A program without build settings knows no hash: such a bundle is refused, not a crash.
TEST_F(BundleLoadTest, TypeHashesWithoutBuildSettingsAreRefused)
{
    SerializedFileLayout layout = TwoAssetBundle("hashed");
    layout.typeTrees = false;
    layout.bundleTypeHash = Hash128(1, 2);
    layout.assetTypeHash = Hash128(3, 4);
    const std::string path = WriteBundle("hashed.bundle", "CAB-hashed", layout);

    SetGameManager(kBuildSettingsManagerSlot, nullptr); // the object itself goes at tear-down
    // Makes sure that the manager is really gone. With one present that merely lacks these hashes,
    // the load could be refused as well and the test would prove nothing.
    ASSERT_EQ(GetBuildSettingsPtr(), nullptr);
    LoadResult load(LoadAssetBundleFromFileNow(path.c_str(), 0));
    EXPECT_EQ(load.result, kAssetBundleLoadIncompatibleBundle);
    EXPECT_FALSE(m_Manager->IsStreamLoaded("archive:/CAB-hashed/CAB-hashed"));
}

// Node names come from the download and become folder and file names: names with path
// separators or ".." are refused, from a file and from a stream, and nothing is made
// outside the bundle's own folder.
TEST_F(BundleLoadTest, RefusesNodeNamesThatLeaveTheBundleFolder)
{
    const SerializedFileLayout layout = TwoAssetBundle("evil");
    // The names cover a ".." behind a normal prefix, a leading "..", and a separator without any
    // "..".
    for (const char* name : {"CAB-../../evil", "../evil", "CAB-a/b"})
    {
        const std::string path = PathOf("evil.bundle");
        std::vector<ArchiveNodeLayout> nodes = {{name, SerializedFileBytes(layout), kNodeSerializedFile}};
        WriteArchive(path, nodes);
        {
            LoadResult load(LoadAssetBundleFromFileNow(path.c_str(), 0));
            EXPECT_EQ(load.result, kAssetBundleLoadNotAnAssetBundle) << name;
            EXPECT_EQ(load.bundle, nullptr);
        }
        const std::vector<uint8_t> bytes = ReadWholeFile(path);
        // With the cache off, the destination would be a "mem:/" folder named after the node,
        // which is where a bad name would take effect.
        AssetBundleStreamHandler* handler = AssetBundleStreamHandler::Create("evil.bundle", 0, 0, 0, false, false);
        handler->Feed(bytes.data(), bytes.size(), true);
        EXPECT_TRUE(handler->HasFailed()) << name;
        // Done without any integration call: a stream that has failed needs only its last chunk to
        // count as done.
        EXPECT_TRUE(handler->IsDone());
        EXPECT_EQ(handler->GetErrorMessage(), "The 'evil.bundle' file is not a valid AssetBundle.");
        handler->Release();
        // The refused conversion left nothing behind in "mem:/".
        EXPECT_TRUE(MemoryEntries().empty()) << MemoryEntries()[0];
        EXPECT_EQ(GetAssetBundleManager().FindAssetBundleByName("evil"), nullptr);
    }
}

// Streams: a wrong CRC, data that is no archive, and data fed after a failure, which is
// ignored while the last chunk still completes the handler.
TEST_F(BundleLoadTest, StreamFailures)
{
    uint32_t crc = 0;
    const std::string path = WriteBundle("lz.bundle", "CAB-lz", TwoAssetBundle("lz"), &crc, kCompressionLz4, 4096);
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    {
        // The archive holds LZ4 chunks, and the reported CRC must still equal the one the archive
        // writer returned.
        AssetBundleStreamHandler* handler = AssetBundleStreamHandler::Create("lz.bundle", 0, 0, crc + 1, false, false);
        handler->Feed(bytes.data(), bytes.size(), true);
        EXPECT_TRUE(handler->HasFailed());
        EXPECT_EQ(handler->GetOperation()->GetResult(), kAssetBundleLoadInvalidCRC);
        EXPECT_EQ(handler->GetErrorMessage(),
                  FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                               crc + 1, crc, "lz.bundle")
                      .c_str());
        handler->Release();
    }
    {
        const std::string junk(5000, 'j');
        AssetBundleStreamHandler* handler = AssetBundleStreamHandler::Create("junk.bundle", 0, 0, 0, false, false);
        // Two chunks of 2500 bytes and then one of 10, so data keeps arriving after the stream has
        // been found to be no archive.
        handler->Feed(junk.data(), junk.size() / 2, false);
        handler->Feed(junk.data(), junk.size() / 2, false);
        // Only the last-chunk flag matters by now. Without it the handler would never become
        // complete, and so never done.
        handler->Feed(junk.data(), 10, true);
        EXPECT_TRUE(handler->HasFailed());
        EXPECT_TRUE(handler->IsComplete());
        EXPECT_TRUE(handler->IsDone());
        // The test asks only for some failure and leaves open which code the junk data leads to.
        EXPECT_NE(handler->GetOperation()->GetResult(), kAssetBundleLoadNone);
        handler->Release();
    }
    {
        // A matching CRC lets the bundle load.
        AssetBundleStreamHandler* handler = AssetBundleStreamHandler::Create("lz.bundle", 0, 0, crc, false, false);
        handler->Feed(bytes.data(), bytes.size(), true);
        ASSERT_FALSE(handler->HasFailed()) << handler->GetErrorMessage();
        AssetBundleStreamHandler::IntegrateFinishedStreams();
        ASSERT_TRUE(handler->GetOperation()->Integrate()) << handler->GetOperation()->GetErrorMessage();
        ExpectTwoAssetBundle(BundleOf(handler->GetOperation()->GetAssetBundleInstanceID()), "lz");
        handler->Release();
    }
}

// Codes are given as plain numbers, which ties each number to its text; renumbering the results
// would break the test.
TEST(BundleLoadResult, DefaultMessages)
{
    EXPECT_EQ(GetAssetBundleLoadResultMessage(0, "b"), "");
    EXPECT_EQ(GetAssetBundleLoadResultMessage(1, "b"), "Cancelled loading AssetBundle 'b'.");
    EXPECT_EQ(GetAssetBundleLoadResultMessage(2, "b"), "AssetBundle 'b' has invalid crc!");
    EXPECT_EQ(GetAssetBundleLoadResultMessage(3, "b"), "Failed to initialize cache for the AssetBundle 'b'.");
    EXPECT_EQ(GetAssetBundleLoadResultMessage(8, "b"), "Failed to read data for the AssetBundle 'b'.");
    EXPECT_EQ(GetAssetBundleLoadResultMessage(9, "b"), "Failed to decompress data for the AssetBundle 'b'.");
    // A code without a text of its own gets the general message about an internal error.
    EXPECT_EQ(GetAssetBundleLoadResultMessage(42, "b"),
              "The AssetBundle 'b' can't be loaded because of internal error.");
}

// Only the first failure is recorded, from any number of racing threads.
TEST(BundleLoadResult, FirstFailureWins)
{
    AssetBundleLoadFromAsyncOperation* operation = new AssetBundleLoadFromAsyncOperation("race");
    std::vector<std::thread> threads;
    // Four threads report codes 2 to 5. The code is captured by value because the loop changes it
    // while the threads run.
    for (int32_t code = 2; code < 6; ++code)
        threads.emplace_back([operation, code]() { operation->SetResult(code); });
    for (std::thread& thread : threads)
        thread.join();
    const int32_t result = operation->GetResult();
    EXPECT_GE(result, 2);
    // Result and message must come from the same thread. If 3 wins, the text has to be the one
    // about initializing the cache, not that of another code.
    EXPECT_EQ(operation->GetErrorMessage(), GetAssetBundleLoadResultMessage(result, "race"));
    // A later result is dropped even though it brings its own message.
    operation->SetResult(kAssetBundleLoadCancelled, "later");
    EXPECT_EQ(operation->GetResult(), result);
    operation->Release();
    operation->Release();
}

namespace
{
// A string as the stored layout describes it: characters, then padding to a multiple of 4. The
// hand-written record below has to follow the same rule.
struct V1String
{
    static const char* GetTypeName() { return "string"; }
    EngineString text;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSequence(text, kMetaHidden);
        transfer.Align();
    }
};
// A type of its own, so that the traits further down can present it as a map without affecting
// other vectors of pairs.
template <class T>
struct V1Map : std::vector<std::pair<V1String, T>>
{
};

// The first stored layout of the bundle object: path -> asset, and a bare main asset.
struct BundleV1
{
    static const char* GetTypeName() { return "AssetBundle"; }
    V1String name;
    V1Map<PPtr<Object>> container;
    PPtr<Object> mainAsset;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the type tree and tells the reader that the stored data has the
        // old layout. The order of the transfers below is also the order of the fields in the
        // record.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
    }
};
} // namespace

// Stands outside the unnamed namespace, where a specialization of FieldTraits could not be
// declared, and before the type tree is built, which is its first use.
template <class T>
struct FieldTraits<V1Map<T>> : SequenceFieldTraits<V1Map<T>, &serialize_detail::MapName>
{
};

// A version-1 bundle reads against its stored layout: every entry gets an empty preload
// range, and without a stamp it passes only with the checks off.
TEST_F(BundleLoadTest, Version1BundleReadsAgainstItsLayout)
{
    SerializedFileWriter writer;
    {
        // Left empty, since only its fields and their types go into the tree; the values come from
        // the record put together below.
        BundleV1 sample;
        TypeTree tree(kMemTypeTree);
        TypeTreeBuildTransfer build(tree, 0);
        build.Transfer(sample, "Base");
        writer.AddType(AssetBundle::kClassID, &tree);
    }
    // Used only for its list of assets. Its bundle object would have the current layout, so it is
    // not written.
    SerializedFileLayout assets = TwoAssetBundle("old");
    // Record: m_Name "old", two entries, main asset.
    std::vector<uint8_t> record;
    auto put32 = [&](int32_t v) { record.insert(record.end(), (uint8_t*)&v, (uint8_t*)&v + 4); };
    auto put64 = [&](int64_t v) { record.insert(record.end(), (uint8_t*)&v, (uint8_t*)&v + 8); };
    auto putString = [&](const std::string& text)
    {
        // The length comes first, then the characters, then zeros. Padding by the size of the
        // whole record works because each earlier field ends on a multiple of 4: "old" takes 4 + 3
        // bytes and one zero, 8 in all.
        put32(int32_t(text.size()));
        record.insert(record.end(), text.begin(), text.end());
        while (record.size() % 4 != 0)
            record.push_back(0);
    };
    putString("old");
    // The number of container entries. Each entry is a path followed by a pointer of 32 + 64 bits:
    // 0 for the same file, then the path ID, here 2 for wood and 3 for brush.
    put32(2);
    putString("a/wood.png");
    put32(0);
    put64(2);
    putString("b/brush.asset");
    put32(0);
    put64(3);
    // The main asset is a bare pointer to wood, with no preload range around it. It ends the
    // record at 84 bytes.
    put32(0);
    put64(2);
    writer.AddObjectData(1, AssetBundle::kClassID, AssetBundle::kClassID, -1, record.data(), record.size());
    {
        // AddType was called only for the bundle's class; the asset class is introduced to the
        // writer through a live object instead.
        Object* sample = CreateObjectOfClass(BundleTestAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        writer.AddObject(2, *sample);
        DestroyObject(sample);
    }
    for (const StoredAsset& asset : assets.assets)
    {
        std::vector<uint8_t> bytes;
        // Each asset is a padded name followed by its 32-bit value. For "brush" that is 4 + 5
        // bytes, three zeros and 4 bytes of value, 16 in all.
        const int32_t length = int32_t(asset.name.size());
        bytes.insert(bytes.end(), (const uint8_t*)&length, (const uint8_t*)&length + 4);
        bytes.insert(bytes.end(), asset.name.begin(), asset.name.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        bytes.insert(bytes.end(), (const uint8_t*)&asset.value, (const uint8_t*)&asset.value + 4);
        writer.AddObjectData(asset.pathID, BundleTestAsset::kClassID, BundleTestAsset::kClassID, -1, bytes.data(),
                             bytes.size());
    }
    dynamic_array<uint8_t> file(kMemTempAlloc);
    writer.WriteToBuffer(file);
    const std::string path = PathOf("old.bundle");
    WriteArchive(path, {{"CAB-old", std::vector<uint8_t>(file.begin(), file.end()), kNodeSerializedFile}});

    {
        // In its own block, so that the refused operation is released before the same file is
        // opened again.
        LoadResult strict(LoadAssetBundleFromFileNow(path.c_str(), 0));
        EXPECT_EQ(strict.result, kAssetBundleLoadIncompatibleBundle);
        EXPECT_NE(strict.message.find("not compatible with this newer version"), std::string::npos);
    }
    AssetBundleLoadFromAsyncOperation* lenient = new AssetBundleLoadFromAsyncOperation(path);
    lenient->SetCompatibilityChecks(false);
    ASSERT_EQ(lenient->OpenArchive(path.c_str(), 0), AssetBundleLoadFromAsyncOperation::kOpenReady);
    ASSERT_TRUE(lenient->Integrate()) << lenient->GetErrorMessage();
    AssetBundle* bundle = BundleOf(lenient->GetAssetBundleInstanceID());
    ASSERT_NE(bundle, nullptr);
    // The old layout has no such field, so it reads as 0, the same value that gets the bundle
    // refused when the checks are on.
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 0u);
    EXPECT_STREQ(bundle->GetName(), "old");
    ASSERT_EQ(bundle->GetContainer().size(), 2u);
    for (const auto& entry : bundle->GetContainer())
    {
        EXPECT_EQ(entry.second.preloadIndex, 0);
        EXPECT_EQ(entry.second.preloadSize, 0);
    }
    BundleTestAsset* brush = AssetAt(*bundle, "b/brush.asset");
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->m_Value, 30);
    // The bare pointer from the record has to end up as the asset of the newer main-asset entry.
    EXPECT_EQ(static_cast<Object*>(bundle->m_MainAsset.asset), AssetAt(*bundle, "a/wood.png"));
    dynamic_array<int32_t> range(kMemTempAlloc);
    // True although nothing is appended: the asset is known to the bundle but has no preload
    // range.
    EXPECT_TRUE(bundle->AppendPreloadRange(brush->GetInstanceID(), range));
    EXPECT_TRUE(range.empty());
    lenient->Release();
    lenient->Release();
}

// A loaded scene bundle names the archive path of its scene, which the persistent manager
// knows as an external stream; unloading forgets both.
TEST_F(BundleLoadTest, SceneBundleProvidesItsScenePath)
{
    SerializedFileLayout layout = TwoAssetBundle("levels");
    layout.bundle.isStreamedScene = true;
    // The scene entry has an empty range and a null pointer. Only its path counts, and
    // "Assets/Scenes/Level.scene" is later asked for as just "Level".
    layout.bundle.container = {{"Assets/Scenes/Level.scene", {0, 0, {0, 0}}}};
    const std::string path = WriteBundle("levels.bundle", "BuildPlayer-Level", layout);
    LoadResult load(LoadAssetBundleFromFileNow(path.c_str(), 0));
    ASSERT_NE(load.bundle, nullptr) << load.message;
    const std::string scenePath = GetAssetBundleManager().GetScenePath("Level");
    EXPECT_EQ(scenePath, "archive:/BuildPlayer-Level/BuildPlayer-Level");
    EXPECT_TRUE(m_Manager->IsExternalStreamPath(scenePath));
    // An unknown scene gives an empty string, the same answer as for a scene whose bundle has been
    // unloaded.
    EXPECT_EQ(GetAssetBundleManager().GetScenePath("Other"), "");
    // A scene load by name finds it there, with its shared assets beside it.
    LoadSceneInfo info;
    // A build index of -1 leaves the name as the only way to find the scene, and the index comes
    // back unchanged.
    ASSERT_TRUE(GetSceneLoadInfo("Level", -1, info));
    EXPECT_EQ(info.scenePath, scenePath.c_str());
    EXPECT_EQ(info.dataPath, scenePath.c_str());
    // The shared assets are found by adding a suffix to the scene's path:
    // "archive:/BuildPlayer-Level/BuildPlayer-Level.sharedAssets".
    EXPECT_EQ(info.sharedAssetsPath, (scenePath + ".sharedAssets").c_str());
    EXPECT_EQ(info.buildIndex, -1);
    UnloadAssetBundle(load.bundle, true);
    EXPECT_EQ(GetAssetBundleManager().GetScenePath("Level"), "");
    LogCapture log;
    EXPECT_FALSE(GetSceneLoadInfo("Level", -1, info)) << "gone with its bundle";
}
