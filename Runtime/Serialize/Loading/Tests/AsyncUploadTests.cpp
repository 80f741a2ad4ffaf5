#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/Loading/AsyncUploadManager.h"

namespace
{
struct Upload
{
    int32_t textureID;
    std::vector<uint8_t> bytes;
};

class RecordingDevice : public AsyncUploadDevice
{
public:
    bool UploadTexture2D(int32_t textureID, const uint8_t* data, uint64_t size, int32_t, int32_t, int32_t, int32_t,
                         int32_t, uint32_t, uint32_t) override
    {
        uploads.push_back({textureID, std::vector<uint8_t>(data, data + size)});
        return true;
    }
    bool UploadTextureCube(int32_t textureID, const uint8_t* data, uint64_t faceSize, uint64_t, int32_t faces, int32_t,
                           int32_t, int32_t, int32_t, uint32_t) override
    {
        uploads.push_back({textureID, std::vector<uint8_t>(data, data + faceSize * faces)});
        return true;
    }
    void SetTextureSamplingParams(int32_t, Object*) override {}
    void SetTextureName(int32_t textureID, const char* name) override { names.push_back(name); }

    std::vector<Upload> uploads;
    std::vector<std::string> names;
};

std::vector<std::string>& ConsoleLines()
{
    static std::vector<std::string> lines;
    return lines;
}

int CaptureConsole(int, const char* format, va_list args)
{
    ConsoleLines().push_back(VFormatString(format, args).c_str());
    return 0;
}

class AsyncUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        CreateAsyncReadManager();
        char pattern[] = "/tmp/upload_testXXXXXX";
        const char* folder = mkdtemp(pattern);
        m_Folder = folder != nullptr ? folder : "/tmp";
        ConsoleLines().clear();
        SetConsoleCallback(&CaptureConsole);
    }
    void TearDown() override
    {
        SetConsoleCallback(nullptr);
        DestroyAsyncReadManager();
        DestroyFileSystem();
        std::error_code ignored;
        if (m_Folder != "/tmp")
            std::filesystem::remove_all(m_Folder, ignored);
    }

    // A file of `size` bytes, byte i = (i * 7 + seed) & 0xFF.
    std::string WriteData(const char* name, size_t size, int seed)
    {
        const std::string path = m_Folder + "/" + name;
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>((i * 7 + seed) & 0xFF);
        FILE* file = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        return path;
    }

    AsyncUploadCommand* Request(AsyncUploadManager& manager, int32_t textureID, const std::string& path, uint64_t size,
                                uint64_t offset, int32_t& count)
    {
        AsyncUploadCommand* command = manager.AcquireCommand();
        command->textureID = textureID;
        command->imageSize = size;
        command->imageCount = 1;
        command->width = 4;
        command->height = 4;
        command->format = 4;
        command->settings = (kUploadDimension2D << kUploadDimensionShift) | 1u;
        command->filePath = path.c_str();
        command->fileOffset = offset;
        command->textureName = FormatString("texture%d", textureID);
        count = manager.QueueRequest(command);
        return command;
    }

    // Bounded: frames with short naps until every command has completed.
    bool UpdateUntil(AsyncUploadManager& manager, const std::vector<std::pair<AsyncUploadCommand*, int32_t>>& handles,
                     int32_t bufferSizeMB)
    {
        for (int frame = 0; frame < 4000; ++frame)
        {
            bool all = true;
            for (const auto& handle : handles)
                all &= AsyncUploadManager::IsUploadComplete(handle.first, handle.second);
            if (all)
                return true;
            manager.Update(m_Device, 1000, bufferSizeMB);
            Thread::Sleep(0.0005);
        }
        return false;
    }

    RecordingDevice m_Device;
    std::string m_Folder;
};
} // namespace

TEST_F(AsyncUploadTest, UploadsFileBytesInRequestOrderThenReleasesTheRing)
{
    AsyncUploadManager manager;
    const std::string path = WriteData("tex.resS", 4096, 3);
    int32_t countA = 0;
    int32_t countB = 0;
    AsyncUploadCommand* a = Request(manager, 1, path, 1024, 0, countA);
    AsyncUploadCommand* b = Request(manager, 2, path, 512, 2048, countB);
    EXPECT_EQ(countA, 1);
    EXPECT_FALSE(AsyncUploadManager::IsUploadComplete(a, countA));
    ASSERT_TRUE(UpdateUntil(manager, {{a, countA}, {b, countB}}, 1));

    ASSERT_EQ(m_Device.uploads.size(), 2u);
    EXPECT_EQ(m_Device.uploads[0].textureID, 1);
    EXPECT_EQ(m_Device.uploads[1].textureID, 2);
    ASSERT_EQ(m_Device.uploads[1].bytes.size(), 512u);
    EXPECT_EQ(m_Device.uploads[1].bytes[0], static_cast<uint8_t>((2048 * 7 + 3) & 0xFF));
    EXPECT_EQ(m_Device.names, (std::vector<std::string>{"texture1", "texture2"}));
    EXPECT_EQ(manager.GetPeakRingSize(), 1u << 20);

    // Nothing pending: the next update frees the ring and restarts the counters.
    manager.Update(m_Device, 1000, 1);
    EXPECT_EQ(manager.GetRingSize(), 0u);
    EXPECT_EQ(manager.GetIssuedCount(), 0);
    EXPECT_EQ(manager.GetCompletedCount(), 0);
    EXPECT_EQ(manager.GetRequestCount(), 0);
}

TEST_F(AsyncUploadTest, RequestLargerThanTheBufferWaitsThenGrowsTheRingToTheNextPowerOfTwo)
{
    AsyncUploadManager manager;
    const size_t big = 3 * 1024 * 1024;
    const std::string path = WriteData("big.resS", big, 1);
    int32_t small = 0;
    int32_t large = 0;
    AsyncUploadCommand* first = Request(manager, 1, path, 1024, 0, small);
    AsyncUploadCommand* second = Request(manager, 2, path, big, 0, large);
    ASSERT_TRUE(UpdateUntil(manager, {{first, small}, {second, large}}, 1));
    EXPECT_EQ(manager.GetPeakRingSize(), 4u << 20);
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    EXPECT_EQ(m_Device.uploads[1].bytes.size(), big);
}

TEST_F(AsyncUploadTest, FailedReadCompletesTheCommandWithoutUpload)
{
    AsyncUploadManager manager;
    int32_t count = 0;
    AsyncUploadCommand* command = Request(manager, 5, m_Folder + "/missing.resS", 256, 0, count);
    ASSERT_TRUE(UpdateUntil(manager, {{command, count}}, 1));
    EXPECT_TRUE(m_Device.uploads.empty());
    bool logged = false;
    for (const std::string& line : ConsoleLines())
        logged |= line == "async texture load: failed to load texture5 from " + m_Folder + "/missing.resS\n";
    EXPECT_TRUE(logged);
}

TEST_F(AsyncUploadTest, AHeaderLargerThanItsFileFailsWithoutGrowingTheRing)
{
    // Stored sizes and offsets can name more than the file holds: such a request fails as
    // its read would, before the ring grows for it, and the requests after it go on.
    AsyncUploadManager manager;
    const std::string path = WriteData("short.resS", 4096, 5);
    struct Case
    {
        uint64_t size;
        uint64_t offset;
    };
    const Case cases[] = {{300u << 20, 0}, {4097, 0}, {16, 4090}, {16, 1ull << 40}};
    int32_t textureID = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        int32_t count = 0;
        int32_t nextCount = 0;
        AsyncUploadCommand* bad = Request(manager, textureID, path, c.size, c.offset, count);
        AsyncUploadCommand* next = Request(manager, textureID + 1, path, 64, 0, nextCount);
        ConsoleLines().clear();
        m_Device.uploads.clear();
        ASSERT_TRUE(UpdateUntil(manager, {{bad, count}, {next, nextCount}}, 1));
        ASSERT_EQ(m_Device.uploads.size(), 1u);
        EXPECT_EQ(m_Device.uploads[0].textureID, textureID + 1);
        EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{FormatString("async texture load: failed to load texture%d from %s\n",
                                                                           textureID, path.c_str())
                                                                  .c_str()}));
        EXPECT_LE(manager.GetPeakRingSize(), 1u << 20);
        textureID += 2;
    }
}

TEST_F(AsyncUploadTest, ThirtyThirdRequestWaitsForAFreeSlot)
{
    AsyncUploadManager manager;
    const std::string path = WriteData("many.resS", 64 * 40, 9);
    std::vector<std::pair<AsyncUploadCommand*, int32_t>> handles;
    for (int i = 0; i < 40; ++i)
    {
        int32_t count = 0;
        AsyncUploadCommand* command = Request(manager, 100 + i, path, 64, 64 * i, count);
        handles.emplace_back(command, count);
    }
    // The first update only sizes the ring and issues: at most 32 reads are in flight.
    manager.Update(m_Device, 0, 1);
    EXPECT_EQ(manager.GetIssuedCount(), AsyncUploadManager::kReadSlotCount);
    EXPECT_TRUE(manager.HasPendingCommand());
    ASSERT_TRUE(UpdateUntil(manager, handles, 1));
    ASSERT_EQ(m_Device.uploads.size(), 40u);
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ(m_Device.uploads[i].textureID, 100 + i);
        EXPECT_EQ(m_Device.uploads[i].bytes[0], static_cast<uint8_t>((64 * i * 7 + 9) & 0xFF));
    }
}

TEST_F(AsyncUploadTest, ReusedCommandWhoseCountWrappedToZeroStartsAtOne)
{
    AsyncUploadManager manager;
    AsyncUploadCommand* command = manager.AcquireCommand();
    command->completionCount = -1;
    const std::string path = WriteData("wrap.resS", 64, 0);
    command->textureID = 1;
    command->imageSize = 64;
    command->imageCount = 1;
    command->settings = (kUploadDimension2D << kUploadDimensionShift) | 1u;
    command->filePath = path.c_str();
    const int32_t count = manager.QueueRequest(command);
    ASSERT_TRUE(UpdateUntil(manager, {{command, count}}, 1));
    EXPECT_EQ(command->completionCount.load(), 0);
    // Freed and handed out again: never 0, which means "no upload pending".
    AsyncUploadCommand* again = manager.AcquireCommand();
    EXPECT_EQ(again, command);
    EXPECT_EQ(again->completionCount.load(), 1);
}

TEST_F(AsyncUploadTest, SizesFromDataAreBoundedInsteadOfOverflowing)
{
    // A small ceiling stands in for the real one so that the test allocates little.
    AsyncUploadManager manager(1u << 20);
    const std::string path = WriteData("bounded.resS", 256, 2);
    int32_t count = 0;
    AsyncUploadCommand* command = Request(manager, 1, path, 256, 0, count);
    // INT_MAX megabytes does not fit 32 bits; the ring is capped at the ceiling.
    ASSERT_TRUE(UpdateUntil(manager, {{command, count}}, INT_MAX));
    EXPECT_EQ(manager.GetPeakRingSize(), 1u << 20);
    EXPECT_EQ(m_Device.uploads.size(), 1u);

    // A texture header claiming more than the ceiling can hold (here 2^40 bytes, whose
    // power-of-two rounding overflows 32 bits) fails instead of stalling every later
    // request.
    int32_t hugeCount = 0;
    int32_t nextCount = 0;
    AsyncUploadCommand* huge = Request(manager, 2, path, 1ull << 40, 0, hugeCount);
    AsyncUploadCommand* next = Request(manager, 3, path, 128, 0, nextCount);
    ASSERT_TRUE(UpdateUntil(manager, {{huge, hugeCount}, {next, nextCount}}, 1));
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    EXPECT_EQ(m_Device.uploads[1].textureID, 3);
    EXPECT_LE(manager.GetPeakRingSize(), 1u << 20);
}

TEST(AsyncUploadPixelSize, BlockCompressedFormatsTakeNoExtraPixel)
{
    for (int32_t format : {10, 11, 12, 28, 34, 36, 41, 50, 59})
        EXPECT_EQ(AsyncUploadPixelSize(format), 0u) << format;
    EXPECT_EQ(AsyncUploadPixelSize(1), 1u);
    EXPECT_EQ(AsyncUploadPixelSize(4), 4u);
    EXPECT_EQ(AsyncUploadPixelSize(20), 16u);
}

namespace
{
// Stands in for the image library: "decodes" by writing the first file byte + 1 into
// every byte of both images.
void FakeDecode(AsyncUploadCommand& command)
{
    for (AsyncUploadImage* image : {&command.secondaryImage, &command.mainImage})
    {
        for (uint64_t i = 0; i < image->size * static_cast<uint64_t>(image->imageCount); ++i)
            image->data[i] = static_cast<uint8_t>(command.data[0] + (image == &command.mainImage ? 1 : 2));
    }
}
} // namespace

TEST_F(AsyncUploadTest, DecodedImagesFollowTheFileBytesInTheRingAndAreUploaded)
{
    SetAsyncUploadDecodeFunction(&FakeDecode);
    AsyncUploadManager manager;
    const std::string path = WriteData("compressed.resS", 256, 40);
    struct Case
    {
        uint32_t usage;
        bool toSecond;
        std::vector<std::pair<int32_t, uint8_t>> expected; // texture ID, byte value
    };
    const Case cases[] = {
        {0, false, {{1, 41}}},
        {0, true, {{1, 41}, {2, 42}}},
        {kUploadUsageSecondaryOnly, true, {{1, 42}}},
    };
    for (const Case& row : cases)
    {
        m_Device.uploads.clear();
        AsyncUploadCommand* command = manager.AcquireCommand();
        command->textureID = 1;
        command->secondTextureID = 2;
        command->imageSize = 256;
        command->imageCount = 1;
        command->format = 34; // block-compressed: no extra pixel
        command->settings = (kUploadDimension2D << kUploadDimensionShift) | (row.usage << kUploadUsageShift) |
                            kUploadNeedsDecode | (row.toSecond ? kUploadToSecondTexture : 0u) | 1u;
        command->mainImage.size = 64;
        command->mainImage.imageCount = 1;
        command->mainImage.format = 4;
        command->secondaryImage.size = 32;
        command->secondaryImage.imageCount = 1;
        command->secondaryImage.format = 4;
        command->filePath = path.c_str();
        const int32_t count = manager.QueueRequest(command);
        ASSERT_TRUE(UpdateUntil(manager, {{command, count}}, 1));
        ASSERT_EQ(m_Device.uploads.size(), row.expected.size()) << row.usage;
        for (size_t i = 0; i < row.expected.size(); ++i)
        {
            EXPECT_EQ(m_Device.uploads[i].textureID, row.expected[i].first);
            for (uint8_t byte : m_Device.uploads[i].bytes)
                ASSERT_EQ(byte, row.expected[i].second);
        }
    }
    SetAsyncUploadDecodeFunction(nullptr);
}
