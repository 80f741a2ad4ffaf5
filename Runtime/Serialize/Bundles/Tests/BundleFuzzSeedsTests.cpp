#include "Runtime/Serialize/Bundles/Tests/BundleTestSupport.h"

#include "Runtime/Serialize/Bundles/AssetBundleLoadOperation.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace bundle_test
{
// The seed corpus of the fuzz entry that loads bundles from memory (Tests/Fuzz/Corpus/
// AssetBundle; rewritten with TALVO_WRITE_FUZZ_SEEDS): the usual two-asset bundle stored
// and in LZ4 chunks, and one with a dependency and no main asset. Each loads.
TEST_F(BundleFixture, FuzzSeedCorpusLoadsAndIsWritten)
{
    FuzzSeeds seeds("Runtime/Serialize/Bundles", "AssetBundle");
    SerializedFileLayout dependent = TwoAssetBundle("dependent");
    dependent.bundle.dependencies = {"wood"};
    dependent.bundle.mainAsset = StoredAssetInfo();
    const struct
    {
        const char* name;
        SerializedFileLayout layout;
        CompressionType compression;
    } cases[] = {
        {"two-assets-stored", TwoAssetBundle("stored"), kCompressionNone},
        {"two-assets-lz4", TwoAssetBundle("packed"), kCompressionLz4},
        {"dependent", dependent, kCompressionNone},
    };
    for (const auto& c : cases)
    {
        const std::string path = PathOf(c.name);
        WriteArchive(path, BundleNodes(std::string("CAB-") + c.name, c.layout), c.compression, 4096);
        const std::vector<uint8_t> bytes = ReadWholeFile(path);
        AssetBundleLoadFromAsyncOperation* operation = LoadAssetBundleFromMemoryNow(bytes.data(), bytes.size(), 0);
        AssetBundle* bundle = BundleOf(operation->GetAssetBundleInstanceID());
        EXPECT_NE(bundle, nullptr) << c.name << ": " << operation->GetErrorMessage();
        operation->Release();
        if (bundle != nullptr)
            UnloadAssetBundle(bundle, true);
        seeds.Add(c.name, bytes);
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace bundle_test
