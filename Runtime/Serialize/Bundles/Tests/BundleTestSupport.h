#pragma once

// The persistent manager's header first: it keeps the object model's declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/Bundles/AssetBundle.h"
#include "Runtime/Serialize/Bundles/Tests/BundleTestAsset.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace bundle_test
{
struct StoredReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;
};

struct StoredAssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    StoredReference asset;
};

// The bundle object's record, written byte by byte in the stored layout.
struct StoredBundle
{
    std::string name;
    std::vector<StoredReference> preloadTable;
    std::vector<std::pair<std::string, StoredAssetInfo>> container;
    StoredAssetInfo mainAsset;
    uint32_t runtimeCompatibility = 1;
    std::string bundleName;
    std::vector<std::string> dependencies;
    bool isStreamedScene = false;
};

struct StoredAsset
{
    int64_t pathID;
    std::string name;
    int32_t value;
};

struct SerializedFileLayout
{
    bool withBundle = true;
    StoredBundle bundle;
    std::vector<StoredAsset> assets;
    bool typeTrees = true;
    // Without type trees: the hash stored for each class.
    Hash128 bundleTypeHash;
    Hash128 assetTypeHash;
};

std::vector<uint8_t> BundleRecordBytes(const StoredBundle& bundle);
std::vector<uint8_t> SerializedFileBytes(const SerializedFileLayout& layout);

struct ArchiveNodeLayout
{
    std::string name;
    std::vector<uint8_t> data;
    uint32_t flags;
};

// Writes an archive of the nodes with the archive writer; answers the CRC-32 of the
// uncompressed data.
uint32_t WriteArchive(const std::string& path, const std::vector<ArchiveNodeLayout>& nodes,
                      CompressionType compression = kCompressionNone, uint32_t blockSize = 0);
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// A usual bundle: node "CAB-<id>" with the bundle (path ID 1) and two assets (2, 3),
// plus a companion "CAB-<id>.resS" node.
SerializedFileLayout TwoAssetBundle(const std::string& bundleName);
std::vector<ArchiveNodeLayout> BundleNodes(const std::string& cab, const SerializedFileLayout& layout);

class BundleFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }

    PersistentManager* m_Manager = nullptr;
    std::string m_Folder;
};

// The loaded bundle of an operation (null when it failed).
AssetBundle* BundleOf(int32_t instanceID);
} // namespace bundle_test
