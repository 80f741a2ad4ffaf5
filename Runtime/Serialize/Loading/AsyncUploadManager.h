#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Files/AsyncReadManager.h"

class Object;

// Bits of AsyncUploadCommand::settings.
enum AsyncUploadSettings : uint32_t
{
    kUploadMipCountMask = 0xFFu,
    kUploadDimensionShift = 14,
    kUploadDimensionMask = 0xFu,
    kUploadUsageShift = 18,
    kUploadUsageMask = 0xFu,
    kUploadColorSpaceShift = 27,
    kUploadColorSpaceMask = 0x3u,
    kUploadNeedsDecode = 1u << 29,
    kUploadToSecondTexture = 1u << 30,
};

enum AsyncUploadDimension : uint32_t
{
    kUploadDimension2D = 2,
    kUploadDimensionCube = 4,
};

// The usage value whose decoded data goes to the secondary image only.
constexpr uint32_t kUploadUsageSecondaryOnly = 6;

struct AsyncUploadImage
{
    uint8_t* data = nullptr;
    uint64_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    int32_t format = 0;
};

// One texture's upload, filled by the texture that asks for it. Recycled through the
// manager's free list; the link must stay the first word.
struct alignas(16) AsyncUploadCommand
{
    AsyncUploadCommand* freeListLink = nullptr;
    int32_t textureID = 0;
    int32_t secondTextureID = 0;
    uint64_t imageSize = 0;
    uint64_t secondSize = 0;
    int32_t imageCount = 1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t dataWidth = 0;
    int32_t dataHeight = 0;
    // Levels of each image in the file bytes (the decode reads them by level).
    int32_t dataMipCount = 1;
    int32_t uploadFlags = 0;
    int32_t textureValue = 0;
    int32_t format = 0;
    uint32_t settings = 0;
    uint8_t* data = nullptr;
    uint8_t* convertedData = nullptr; // kMemTempJobAlloc, freed after the upload
    AsyncUploadImage secondaryImage;
    AsyncUploadImage mainImage;
    Object* texture = nullptr;
    uint64_t fileOffset = 0;
    std::atomic<int32_t> completionCount{1};
    uint32_t ringBytes = 0;
    JobFence decodeFence;
    bool decodeStarted = false;
    EngineString filePath;
    EngineString textureName;

    uint32_t GetMipCount() const { return settings & kUploadMipCountMask; }
    uint32_t GetDimension() const { return (settings >> kUploadDimensionShift) & kUploadDimensionMask; }
    uint32_t GetUsage() const { return (settings >> kUploadUsageShift) & kUploadUsageMask; }
    uint32_t GetColorSpace() const { return (settings >> kUploadColorSpaceShift) & kUploadColorSpaceMask; }
};

// What the upload needs of the graphics device. The device implements it; its
// asynchronous-upload operation calls AsyncUploadManager::Update.
class AsyncUploadDevice
{
public:
    virtual ~AsyncUploadDevice() = default;
    virtual bool UploadTexture2D(int32_t textureID, const uint8_t* data, uint64_t size, int32_t width, int32_t height,
                                 int32_t mipCount, int32_t format, int32_t uploadFlags, uint32_t usage,
                                 uint32_t colorSpace) = 0;
    virtual bool UploadTextureCube(int32_t textureID, const uint8_t* data, uint64_t faceSize, uint64_t secondSize,
                                   int32_t faceCount, int32_t width, int32_t mipCount, int32_t format,
                                   int32_t uploadFlags, uint32_t colorSpace) = 0;
    virtual void SetTextureSamplingParams(int32_t textureID, Object* texture) = 0;
    virtual void SetTextureName(int32_t textureID, const char* name) = 0;
};

// Decodes one command's file bytes into its decoded images (every face and mip level);
// the image library provides it. Runs on a job thread.
typedef void (*AsyncUploadDecodeFunction)(AsyncUploadCommand& command);
void SetAsyncUploadDecodeFunction(AsyncUploadDecodeFunction function);

// Bytes of one pixel of a texture format; 0 for the block-compressed formats.
uint32_t AsyncUploadPixelSize(int32_t format);

// Reads texture data that lives in a separate stream of its file in the background
// and uploads it on the main thread, a few milliseconds per frame. All bytes in flight
// live in one ring buffer.
class AsyncUploadManager
{
public:
    static constexpr int kReadSlotCount = 32;
    // The largest ring the manager makes: sizes come from files and settings, and a
    // request that needs more fails instead of growing the ring without bound.
    static constexpr uint64_t kMaxRingSize = 1ull << 30;

    explicit AsyncUploadManager(uint64_t maxRingSize = kMaxRingSize);
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    AsyncUploadCommand* AcquireCommand();
    // Answers the completion count the caller keeps as its handle.
    int32_t QueueRequest(AsyncUploadCommand* command);
    static bool IsUploadComplete(const AsyncUploadCommand* command, int32_t count)
    {
        return command->completionCount.load(std::memory_order_acquire) != count;
    }

    // One frame's work; main thread.
    void Update(AsyncUploadDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB);
    // Updates in 2 ms slices until the command has completed.
    void SyncUpload(AsyncUploadDevice& device, AsyncUploadCommand* command, int32_t count, int32_t bufferSizeMB);

    // For tests and diagnostics.
    uint32_t GetRingSize() const { return m_RingSize; }
    uint32_t GetPeakRingSize() const { return m_PeakRingSize; }
    int32_t GetIssuedCount() const { return m_Issued; }
    int32_t GetCompletedCount() const { return m_Completed; }
    int32_t GetRequestCount() const { return m_RequestCount.load(); }
    bool HasPendingCommand() const { return m_Pending != nullptr; }

private:
    void ReleaseCommand(AsyncUploadCommand* command);
    void CompleteCommand(AsyncUploadCommand* command);
    void PollReads();
    void UploadReady(AsyncUploadDevice& device, double budgetSeconds, uint64_t startNs);
    bool Upload(AsyncUploadDevice& device, AsyncUploadCommand& command);
    void SizeRing(int32_t bufferSizeMB);
    void IssueReads();
    uint64_t RingNeed(const AsyncUploadCommand& command) const;
    uint8_t* RingAllocate(uint32_t size, uint32_t& taken);
    void RingRelease(uint32_t taken);
    void FreeRing();
    void StartDecode(AsyncUploadCommand& command);
    static void WaitDecode(AsyncUploadCommand& command);
    void FailCommand(AsyncUploadCommand* command);

    uint64_t m_MaxRingSize;
    int32_t m_Issued;
    int32_t m_Completed;
    std::atomic<int32_t> m_RequestCount;
    uint32_t m_RingSize;
    uint64_t m_RequiredSize;
    int32_t m_PollIndex;
    int32_t m_IssueIndex;
    uint32_t m_PeakRingSize;
    AtomicQueue* m_RequestQueue;
    AtomicQueue* m_ReadyQueue;
    AsyncUploadCommand* m_Pending;
    AsyncReadRequest m_Slots[kReadSlotCount];
    uint8_t* m_Ring;
    uint32_t m_RingRead;
    uint32_t m_RingWrite;
    uint32_t m_RingUsed;
    uint32_t m_RingWraps;
    AtomicNodePool m_RequestNodes;
    AtomicNodePool m_ReadyNodes;
    AtomicStack* m_FreeCommands;
};

AsyncUploadManager& GetAsyncUploadManager();
void CreateAsyncUploadManager();
void DestroyAsyncUploadManager();

// The quality level's asyncUploadTimeSlice (ms) and asyncUploadBufferSize (MB) and the
// device's asynchronous upload, installed by the graphics start-up. RunAsyncUploads does
// nothing until then.
struct AsyncUploadSettingsSource
{
    AsyncUploadDevice* (*getDevice)() = nullptr;
    bool (*getQualitySettings)(int32_t& timeSliceMs, int32_t& bufferSizeMB) = nullptr;
};
void SetAsyncUploadSettingsSource(const AsyncUploadSettingsSource& source);
const AsyncUploadSettingsSource& GetAsyncUploadSettingsSource();
// The quality level's time slice and buffer size; 2 ms and 4 MB without a source.
void GetAsyncUploadQualitySettings(int32_t& timeSliceMs, int32_t& bufferSizeMB);
// The per-frame upload step of the player loop and of every preload integration step.
void RunAsyncUploads();
