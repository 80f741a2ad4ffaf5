/*
 * Builds bundle files for the tests and runs the engine layers around each test. A layout becomes
 * bytes in stages: BundleRecordBytes writes the bundle object, SerializedFileBytes puts it and the
 * assets into a serialized file, BundleNodes adds a resource node, and WriteArchive stores the
 * nodes on disk. The records are written by hand instead of through Transfer, so their field order
 * and padding have to match what the classes read. The fixture starts its layers in a fixed order
 * and first removes loaded objects when it stops them.
 */
#include "Runtime/Serialize/Bundles/Tests/BundleTestSupport.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "Runtime/Core/Startup/Checksums.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/Cache/DownloadCache.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemStartup.h"
#include "Runtime/Files/ShellPaths.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Serialize/Bundles/AssetBundleManager.h"
#include "Runtime/Serialize/Bundles/AssetBundleStream.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Settings/BuildSettings.h"

namespace bundle_test
{
namespace
{
// Appends the value's bytes as they lie in memory, with no alignment, so T must be trivially
// copyable. The copy goes through memcpy because the end of the vector may not be aligned for T.
template <class T>
void Put(std::vector<uint8_t>& bytes, T value)
{
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

// The stored length leaves out the padding: "brush" takes 4 + 5 bytes and is padded from 9 to 12.
// Padding is counted from the start of the vector, so a record has to begin at offset 0.
void PutString(std::vector<uint8_t>& bytes, const std::string& text)
{
    Put(bytes, int32_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

// The widths written are those of the struct's fields, so changing a field's type also changes the
// stored layout.
void PutReference(std::vector<uint8_t>& bytes, const StoredReference& reference)
{
    Put(bytes, reference.fileID);
    Put(bytes, reference.pathID);
}

void PutAssetInfo(std::vector<uint8_t>& bytes, const StoredAssetInfo& info)
{
    Put(bytes, info.preloadIndex);
    Put(bytes, info.preloadSize);
    PutReference(bytes, info.asset);
}

// Registers the type of a class built from a live object; the real content replaces
// the sample under the same path ID.
void AddSampleType(SerializedFileWriter& writer, int32_t classID, int64_t pathID, bool typeTrees, const Hash128& hash)
{
    // One sample is enough for a class: with two assets, the second call returns here.
    if (writer.HasType(classID))
        return;
    if (!typeTrees)
    {
        // Without type trees the type is recorded by class ID and hash alone; the hash argument
        // has no effect on the other path.
        writer.AddType(classID, nullptr, Hash128(), hash);
        return;
    }
    Object* sample = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    writer.AddObject(pathID, *sample);
    DestroyObject(sample);
}
} // namespace

// The bytes carry no field names, so the order of these calls is the format. Each list is preceded
// by its count.
std::vector<uint8_t> BundleRecordBytes(const StoredBundle& bundle)
{
    std::vector<uint8_t> bytes;
    PutString(bytes, bundle.name);
    Put(bytes, int32_t(bundle.preloadTable.size()));
    for (const StoredReference& reference : bundle.preloadTable)
        PutReference(bytes, reference);
    Put(bytes, int32_t(bundle.container.size()));
    for (const auto& entry : bundle.container)
    {
        PutString(bytes, entry.first);
        PutAssetInfo(bytes, entry.second);
    }
    PutAssetInfo(bytes, bundle.mainAsset);
    Put(bytes, bundle.runtimeCompatibility);
    PutString(bytes, bundle.bundleName);
    Put(bytes, int32_t(bundle.dependencies.size()));
    for (const std::string& dependency : bundle.dependencies)
        PutString(bytes, dependency);
    // The flag takes a single byte, so the record is padded back to a multiple of four.
    bytes.push_back(bundle.isStreamedScene ? 1 : 0);
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}

std::vector<uint8_t> SerializedFileBytes(const SerializedFileLayout& layout)
{
    // Types are registered in a first pass and the hand-written records added in a second, under
    // the same path IDs. The bundle itself takes path ID 1, so assets must use others.
    SerializedFileWriter writer(layout.typeTrees);
    if (layout.withBundle)
        AddSampleType(writer, AssetBundle::kClassID, 1, layout.typeTrees, layout.bundleTypeHash);
    for (const StoredAsset& asset : layout.assets)
        AddSampleType(writer, BundleTestAsset::kClassID, asset.pathID, layout.typeTrees, layout.assetTypeHash);
    if (layout.withBundle)
    {
        const std::vector<uint8_t> record = BundleRecordBytes(layout.bundle);
        writer.AddObjectData(1, AssetBundle::kClassID, AssetBundle::kClassID, -1, record.data(), record.size());
    }
    for (const StoredAsset& asset : layout.assets)
    {
        std::vector<uint8_t> bytes;
        PutString(bytes, asset.name);
        Put(bytes, asset.value);
        writer.AddObjectData(asset.pathID, BundleTestAsset::kClassID, BundleTestAsset::kClassID, -1, bytes.data(),
                             bytes.size());
    }
    dynamic_array<uint8_t> out(kMemTempAlloc);
    writer.WriteToBuffer(out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

uint32_t WriteArchive(const std::string& path, const std::vector<ArchiveNodeLayout>& nodes, CompressionType compression,
                      uint32_t blockSize)
{
    // The nodes' data is joined into one run, and each node is then just a range in it.
    std::vector<uint8_t> data;
    for (const ArchiveNodeLayout& node : nodes)
        data.insert(data.end(), node.data.begin(), node.data.end());
    ArchiveStorageWriter writer;
    EXPECT_TRUE(writer.Open(path.c_str(), true, false));
    // A block size of 0 selects 131072.
    EXPECT_TRUE(writer.BeginBlock(false, compression, 5, blockSize != 0 ? blockSize : 131072));
    EXPECT_TRUE(writer.Write(data.data(), data.size()));
    uint64_t offset = 0;
    for (const ArchiveNodeLayout& node : nodes)
    {
        EXPECT_TRUE(writer.AddNode(node.name.c_str(), node.flags, offset, node.data.size()));
        // Offsets count uncompressed bytes: after a first node of 400 bytes the second starts at
        // 400.
        offset += node.data.size();
    }
    EXPECT_TRUE(writer.Finalize(nullptr));
    // The checksum covers the data before compression, so it's the same for every compression type
    // and block size.
    return CRC32End(UpdateCRC32(CRC32Begin(), data.data(), data.size()));
}

// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

SerializedFileLayout TwoAssetBundle(const std::string& bundleName)
{
    SerializedFileLayout layout;
    layout.bundle.name = bundleName;
    layout.bundle.bundleName = bundleName;
    // Preload table: asset 2 needs itself, asset 3 needs 3 and 2.
    layout.bundle.preloadTable = {{0, 2}, {0, 3}, {0, 2}};
    // The first range, start 0 and size 1, covers entry 0; the second, start 1 and size 2, covers
    // entries 1 and 2. File ID 0 refers to the file itself, so {0, 2} is the asset with path ID 2.
    layout.bundle.container = {{"assets/textures/wood.png", {0, 1, {0, 2}}}, {"assets/brush.asset", {1, 2, {0, 3}}}};
    layout.bundle.mainAsset = {0, 1, {0, 2}};
    layout.assets = {{2, "wood", 20}, {3, "brush", 30}};
    return layout;
}

std::vector<ArchiveNodeLayout> BundleNodes(const std::string& cab, const SerializedFileLayout& layout)
{
    std::vector<ArchiveNodeLayout> nodes;
    nodes.push_back({cab, SerializedFileBytes(layout), kNodeSerializedFile});
    // One hundred bytes of 7, not flagged as a serialized file.
    nodes.push_back({cab + ".resS", std::vector<uint8_t>(100, 7), 0});
    return nodes;
}

void BundleFixture::SetUp()
{
    InitializeFileSystemLayer();
    GetFileSystem()->AcquireMemoryFileSystem();
    CreateAsyncReadManager();
    InitializeObjectModel();
    // The classes are registered once the object model is up and before InitializeEngineClasses;
    // creating the build settings below depends on this.
    RegisterClassCallbacks(BundleTestAsset::kClassID, &RegisterClass<BundleTestAsset>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AssetBundle::kClassID, &RegisterAssetBundleClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(BuildSettings::kClassID, &RegisterClass<BuildSettings>, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    m_Manager = CreatePathNamePersistentManager();

    // mkdtemp overwrites the X characters in place, so this must be a writable array. If it fails,
    // the tests fall back to /tmp itself.
    char pattern[] = "/tmp/bundles_testXXXXXX";
    const char* folder = mkdtemp(pattern);
    m_Folder = folder != nullptr ? folder : "/tmp";
    SetCachesDirectoryPath(m_Folder.c_str());
    // The player's build settings, empty: no class or script hashes.
    SetGameManager(kBuildSettingsManagerSlot, static_cast<BuildSettings*>(CreateObjectOfClass(
                                                  BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
}

void BundleFixture::TearDown()
{
    // Bundles go first, while the managers they use still exist. The list is filled before the
    // loop, so unloading doesn't disturb the iteration.
    dynamic_array<Object*> bundles(kMemTempAlloc);
    FindLoadedObjectsOfClass(AssetBundle::kClassID, bundles, false);
    for (Object* bundle : bundles)
        UnloadAssetBundle(static_cast<AssetBundle*>(bundle), true);
    ReleasePreloadManager();
    dynamic_array<Object*> objects(kMemTempAlloc);
    // Sweeps up the remaining objects, such as the build settings made in SetUp, before the object
    // model is taken down.
    FindLoadedObjectsOfClass(Object::kClassID, objects, false);
    for (Object* object : objects)
        DestroyObjectLocked(object);
    DestroyPersistentManager();
    DestroyMessageDispatchTable();
    ReleaseMessageDefinitions();
    RunClassCleanupCallbacks();
    CleanupObjectModel();
    CleanupAssetBundleManager();
    CleanupAssetBundleStreams();
    DestroyAssetBundleFileSystem();
    DestroyDownloadCacheManager();
    SetCachesDirectoryPath(nullptr);
    DestroyAsyncReadManager();
    CleanupFileSystemLayer();
    std::error_code ignored;
    // Only a folder made by SetUp is deleted, never the shared /tmp fallback. Errors are ignored
    // so that cleanup can't fail a test.
    if (m_Folder != "/tmp")
        std::filesystem::remove_all(m_Folder, ignored);
}

AssetBundle* BundleOf(int32_t instanceID)
{
    // ID 0 means no object and gives null without a lookup.
    return instanceID != 0 ? ObjectCast<AssetBundle>(FindObjectInMap(instanceID)) : nullptr;
}
} // namespace bundle_test
