#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"

#include <fstream>
#include <random>

#include "Runtime/Serialize/SerializedFile/ResourceImage.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"

namespace persistent_test
{
namespace
{
class ResourceImageTest : public PersistentFixture
{
protected:
    void WriteCompanion(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    // The images of the file as the persistent manager opened it.
    const ResourceImageGroup* ImagesOf(const char* name)
    {
        m_Manager->Lock();
        SerializedFile* file = m_Manager->GetSerializedFile(PathOf(name));
        m_Manager->Unlock();
        return file != nullptr ? &file->GetResourceImages() : nullptr;
    }
    static std::vector<uint8_t> BytesOf(const void* image)
    {
        const ResourceImage* resource = static_cast<const ResourceImage*>(image);
        if (resource == nullptr)
            return {};
        return std::vector<uint8_t>(resource->data, resource->data + resource->size);
    }
};
} // namespace

// Opening a serialized file reads its "resG" and "res" companions whole into image slots 0
// and 1; "resS" is never read here. The images go with the file.
TEST_F(ResourceImageTest, CompanionFilesBecomeTheFilesResourceImages)
{
    ASSERT_TRUE(WriteHolderFile(PathOf("level.assets"), {{1, 10}}));
    const std::vector<uint8_t> graphics = {1, 2, 3, 4, 5};
    std::vector<uint8_t> plain(70000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 7);
    WriteCompanion(PathOf("level.assets.resG"), graphics);
    WriteCompanion(PathOf("level.assets.res"), plain);
    WriteCompanion(PathOf("level.assets.resS"), {9, 9, 9});

    const ResourceImageGroup* images = ImagesOf("level.assets");
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(BytesOf(images->images[0]), graphics);
    EXPECT_EQ(BytesOf(images->images[1]), plain);
    EXPECT_EQ(images->images[2], nullptr) << "streamed resources are read on demand elsewhere";

    // Closed and opened again: fresh images from the files as they are now.
    m_Manager->UnloadStream(PathOf("level.assets"), true);
    WriteCompanion(PathOf("level.assets.resG"), {});
    std::remove(PathOf("level.assets.res").c_str());
    images = ImagesOf("level.assets");
    ASSERT_NE(images, nullptr);
    ASSERT_NE(images->images[0], nullptr) << "an empty companion is an empty image";
    EXPECT_EQ(static_cast<const ResourceImage*>(images->images[0])->size, 0u);
    EXPECT_EQ(images->images[1], nullptr);
}

// Companion files of any size are taken byte for byte, their size being the file's own;
// a path that cannot be read gives no image and an error.
TEST_F(ResourceImageTest, ImagesAreExactlyTheFileWhateverItsSize)
{
    std::mt19937 random(77);
    for (int round = 0; round < 40; ++round)
    {
        std::vector<uint8_t> bytes(round < 4 ? static_cast<size_t>(round) : random() % 20000);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        const std::string path = PathOf("any.res");
        WriteCompanion(path, bytes);
        ResourceImage* image = LoadResourceImage(path.c_str());
        ASSERT_NE(image, nullptr) << round;
        EXPECT_EQ(image->size, bytes.size());
        EXPECT_EQ(BytesOf(image), bytes) << round;
        DestroyResourceImage(image);
    }
    LogCapture log;
    EXPECT_EQ(LoadResourceImage(PathOf("missing.res").c_str()), nullptr);
    EXPECT_EQ(LoadResourceImage(m_Folder.c_str()), nullptr) << "a folder is not a resource file";
    EXPECT_EQ(log.Messages().size(), 2u);
}
} // namespace persistent_test
