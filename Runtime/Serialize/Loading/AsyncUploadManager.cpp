/*
 * Streams texture bytes from files through one ring buffer to the graphics device, within a time
 * slice per frame. A caller acquires a command, fills it and queues it, keeping the returned count
 * as a handle. Update then collects finished reads and decodes, uploads ready commands, resizes
 * the ring if nothing is in flight, and issues new reads, in that order. A command travels from
 * the request queue through a read slot and the ready queue back to the free list. Completion
 * advances its count whether or not the upload worked, and m_RequestCount, m_Issued and
 * m_Completed together decide when the ring may be replaced or freed.
 */
#include "Runtime/Serialize/Loading/AsyncUploadManager.h"

#include <cstdint>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/Time.h"
#include "Runtime/Files/FileUtilities.h"

namespace
{
// Only a starting stock: AcquireCommand allocates another command when the free list is empty.
constexpr int kInitialCommands = 32;
AsyncUploadManager* g_Manager = nullptr;
AsyncUploadDecodeFunction g_DecodeFunction = nullptr;
AsyncUploadSettingsSource g_SettingsSource;

void InitManager(void*)
{
    CreateAsyncUploadManager();
}

void CleanupManager(void*)
{
    DestroyAsyncUploadManager();
}

const InitCleanupRegistration s_AsyncUploadRegistration(&InitManager, &CleanupManager, 0);

// Gives 1 for 0 and 8 for 5. The value must not exceed 2^63, or the shift would reach 0 and the
// loop would not end; callers here cap it at kMaxRingSize.
uint64_t RoundUpPowerOfTwo(uint64_t value)
{
    uint64_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

// Sizes come from texture headers: products saturate (at 2^62, far above any ring, so
// that a sum of three cannot wrap) instead of wrapping.
uint64_t SaturatingBytes(uint64_t size, int32_t count, uint32_t extra)
{
    // A count of zero or less contributes no image bytes, so only extra remains. Dividing the
    // limit by the count tests the product without computing it: 4096 bytes, 6 images and 4 extra
    // give 24580.
    constexpr uint64_t kSaturated = 1ull << 62;
    const uint64_t images = count > 0 ? static_cast<uint64_t>(count) : 0;
    if (images != 0 && size > (kSaturated - extra) / images)
        return kSaturated;
    return size * images + extra;
}

// The command stays out of the free list while this runs: PollReads keeps its slot until the fence
// is done, and the later steps wait for the decode before completing it.
void DecodeJob(void* userData)
{
    AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(userData);
    if (g_DecodeFunction != nullptr)
        g_DecodeFunction(command);
}

// Upload time slices bound the machine's time a frame spends uploading: its clock.
double SecondsSince(uint64_t startNs)
{
    return static_cast<double>(GetMonotonicTimeNanoseconds() - startNs) * 1e-9;
}
} // namespace

void SetAsyncUploadDecodeFunction(AsyncUploadDecodeFunction function)
{
    g_DecodeFunction = function;
}

// RingNeed adds this amount once per image set and IssueReads leaves the same gap when it places
// the decoded images, so both must keep using this function.
uint32_t AsyncUploadPixelSize(int32_t format)
{
    if ((format >= 10 && format <= 12) || (format >= 28 && format <= 36) || (format >= 41 && format <= 59))
        return 0;
    switch (format)
    {
    case 1:  // Alpha8
    case 63: // R8
        return 1;
    case 2:  // ARGB4444
    case 7:  // RGB565
    case 9:  // R16
    case 13: // RGBA4444
    case 15: // RHalf
    case 21: // YUY2
        return 2;
    case 3: // RGB24
        return 3;
    case 16: // RGHalf
    case 18: // RFloat
        return 4;
    case 17: // RGBAHalf
    case 19: // RGFloat
        return 8;
    case 20: // RGBAFloat
        return 16;
    default:
        return 4;
    }
}

// The limit is capped first and then rounded up, so a limit of 3 MB becomes 4 MB and none exceeds
// kMaxRingSize. No ring exists yet; SizeRing allocates it once a request is waiting.
AsyncUploadManager::AsyncUploadManager(uint64_t maxRingSize)
    : m_MaxRingSize(RoundUpPowerOfTwo(maxRingSize < kMaxRingSize ? maxRingSize : kMaxRingSize)), m_Issued(0),
      m_Completed(0), m_RequestCount(0), m_RingSize(0), m_RequiredSize(0), m_PollIndex(0), m_IssueIndex(0),
      m_PeakRingSize(0), m_RequestQueue(CreateAtomicQueue()), m_ReadyQueue(CreateAtomicQueue()), m_Pending(nullptr),
      m_Ring(nullptr), m_RingRead(0), m_RingWrite(0), m_RingUsed(0), m_RingWraps(0), m_FreeCommands(CreateAtomicStack())
{
    m_RequestNodes.Init(kReadSlotCount, kMemGfxDevice);
    m_ReadyNodes.Init(kReadSlotCount, kMemGfxDevice);
    // The free list links commands through their first word, which is why a command can be pushed
    // as an AtomicNode.
    for (int i = 0; i < kInitialCommands; ++i)
        m_FreeCommands->Push(reinterpret_cast<AtomicNode*>(TALVO_NEW(AsyncUploadCommand, kMemGfxDevice)()));
}

AsyncUploadManager::~AsyncUploadManager()
{
    // Reads still running write into the ring: let them finish first.
    for (AsyncReadRequest& slot : m_Slots)
    {
        if (slot.status.load() != kAsyncReadIdle)
            AsyncReadWaitDoneGlobal(slot);
    }
    // Commands still queued belong to their textures; only the queue nodes are ours.
    while (AtomicNode* node = m_RequestQueue->Dequeue())
        m_RequestNodes.Put(node);
    while (AtomicNode* node = m_ReadyQueue->Dequeue())
        m_ReadyNodes.Put(node);
    DestroyAtomicQueue(m_RequestQueue);
    DestroyAtomicQueue(m_ReadyQueue);
    m_RequestNodes.Destroy();
    m_ReadyNodes.Destroy();
    while (AtomicNode* node = m_FreeCommands->Pop())
        TALVO_DELETE(reinterpret_cast<AsyncUploadCommand*>(node), kMemGfxDevice);
    DestroyAtomicStack(m_FreeCommands);
    FreeRing();
}

AsyncUploadCommand* AsyncUploadManager::AcquireCommand()
{
    // A recycled command keeps its old completion count, so handles from its earlier uploads still
    // read as complete.
    AsyncUploadCommand* command = reinterpret_cast<AsyncUploadCommand*>(m_FreeCommands->Pop());
    if (command == nullptr)
        command = TALVO_NEW(AsyncUploadCommand, kMemGfxDevice)();
    // A count of 0 in a handle means "nothing pending", so a wrapped count restarts at 1.
    int32_t expected = 0;
    command->completionCount.compare_exchange_strong(expected, 1);
    return command;
}

int32_t AsyncUploadManager::QueueRequest(AsyncUploadCommand* command)
{
    // Read before the command is enqueued: afterwards the main thread could complete it and
    // advance the count, and a handle taken then would look unfinished. With a count of 5 the
    // handle is 5, completion makes it 6, and IsUploadComplete sees the difference.
    const int32_t count = command->completionCount.load(std::memory_order_acquire);
    AtomicNode* node = m_RequestNodes.Get();
    node->SetData(0, command);
    m_RequestQueue->Enqueue(node);
    // SizeRing compares this total with m_Issued to tell whether requests are still waiting to be
    // read.
    m_RequestCount.fetch_add(1);
    return count;
}

// Resets the pointers, images and decode state only. Sizes, settings, path and name keep the last
// upload's values until the next user fills them, and the completion count must survive for old
// handles.
void AsyncUploadManager::ReleaseCommand(AsyncUploadCommand* command)
{
    command->data = nullptr;
    command->secondaryImage = AsyncUploadImage();
    command->mainImage = AsyncUploadImage();
    command->texture = nullptr;
    command->decodeStarted = false;
    command->decodeFence = JobFence();
    m_FreeCommands->Push(reinterpret_cast<AtomicNode*>(command));
}

// Each call must be matched by one increment of m_Issued, or the two totals never meet again and
// SizeRing stops resizing. The count advances before the command reaches the free list, where
// another caller can take it.
void AsyncUploadManager::CompleteCommand(AsyncUploadCommand* command)
{
    ++m_Completed;
    command->completionCount.fetch_add(1, std::memory_order_acq_rel);
    ReleaseCommand(command);
}

void AsyncUploadManager::StartDecode(AsyncUploadCommand& command)
{
    // PollReads comes back here each frame while the decode is running, so a second call must not
    // schedule it again.
    if (command.decodeStarted)
        return;
    command.decodeStarted = true;
    // Without worker threads the decode runs inline and the fence is left untouched, so there is
    // nothing to wait for later.
    if (JobSystemExists() && GetJobQueueThreadCount() > 0)
        ScheduleJob(command.decodeFence, &DecodeJob, &command);
    else
        DecodeJob(&command);
}

void AsyncUploadManager::WaitDecode(AsyncUploadCommand& command)
{
    if (command.decodeStarted && command.decodeFence.group != nullptr)
        SyncFence(command.decodeFence);
}

// Visits the slots in the order IssueReads filled them, at most once round, and stops at the first
// one that is idle or still reading. A finished read behind a slower one therefore waits, which
// keeps the ready queue in issue order.
void AsyncUploadManager::PollReads()
{
    for (int visited = 0; visited < kReadSlotCount; ++visited)
    {
        AsyncReadRequest& slot = m_Slots[m_PollIndex];
        const int32_t status = slot.status.load(std::memory_order_acquire);
        AsyncUploadCommand* command = reinterpret_cast<AsyncUploadCommand*>(slot.userData);
        if (status == kAsyncReadCompleted)
        {
            if ((command->settings & kUploadNeedsDecode) != 0)
            {
                // Returning below leaves the slot marked completed, so the next Update finds it
                // again and only checks the fence.
                StartDecode(*command);
                // Later slots wait so that commands stay in issue order.
                if (command->decodeFence.group != nullptr && !IsFenceDone(command->decodeFence))
                    return;
            }
            AtomicNode* node = m_ReadyNodes.Get();
            node->SetData(0, command);
            m_ReadyQueue->Enqueue(node);
        }
        else if (status == kAsyncReadFailed)
        {
            RingRelease(command->ringBytes);
            command->ringBytes = 0;
            WaitDecode(*command);
            PrintConsole("async texture load: failed to load %s from %s\n", command->textureName.c_str(),
                         command->filePath.c_str());
            // A failed read also counts as completion, so that a caller waiting on the handle does
            // not wait forever.
            CompleteCommand(command);
        }
        else
        {
            return;
        }
        // The slot is free for another read from here on, although a successful command keeps its
        // ring bytes until it has been uploaded.
        slot.status.store(kAsyncReadIdle, std::memory_order_release);
        slot.userData = 0;
        m_PollIndex = (m_PollIndex + 1) % kReadSlotCount;
    }
}

// Answers false if any device upload fails or the dimension is neither 2D nor cube. The results
// are combined with &= so that the second texture is still attempted after the first has failed.
bool AsyncUploadManager::Upload(AsyncUploadDevice& device, AsyncUploadCommand& command)
{
    const uint32_t usage = command.GetUsage();
    const uint32_t colorSpace = command.GetColorSpace();
    const int32_t mips = static_cast<int32_t>(command.GetMipCount());
    const bool toSecond = (command.settings & kUploadToSecondTexture) != 0;
    switch (command.GetDimension())
    {
    case kUploadDimension2D:
    {
        auto uploadImage = [&](int32_t textureID, const AsyncUploadImage& image)
        {
            const bool done = device.UploadTexture2D(textureID, image.data, image.size, image.width, image.height, mips,
                                                     image.format, command.uploadFlags, usage, colorSpace);
            device.SetTextureSamplingParams(textureID, command.texture);
            return done;
        };
        if ((command.settings & kUploadNeedsDecode) == 0)
        {
            // A converted copy takes precedence over the file bytes in the ring, and without a
            // decode both textures receive the same data.
            const uint8_t* data = command.convertedData != nullptr ? command.convertedData : command.data;
            bool done =
                device.UploadTexture2D(command.textureID, data, command.imageSize, command.width, command.height, mips,
                                       command.format, command.uploadFlags, usage, colorSpace);
            device.SetTextureSamplingParams(command.textureID, command.texture);
            if (toSecond)
            {
                done &= device.UploadTexture2D(command.secondTextureID, data, command.imageSize, command.width,
                                               command.height, mips, command.format, command.uploadFlags, usage,
                                               colorSpace);
                device.SetTextureSamplingParams(command.secondTextureID, command.texture);
            }
            return done;
        }
        // With this usage the first texture takes the secondary image. Otherwise it takes the main
        // image, and the secondary one goes to the second texture if that is requested.
        if (usage == kUploadUsageSecondaryOnly)
            return uploadImage(command.textureID, command.secondaryImage);
        bool done = uploadImage(command.textureID, command.mainImage);
        if (toSecond)
            done &= uploadImage(command.secondTextureID, command.secondaryImage);
        return done;
    }
    case kUploadDimensionCube:
    {
        // Only the width is passed because cube faces are square.
        const bool done = device.UploadTextureCube(command.textureID, command.data, command.imageSize,
                                                   command.secondSize, command.imageCount, command.width, mips,
                                                   command.format, command.uploadFlags, colorSpace);
        device.SetTextureSamplingParams(command.textureID, command.texture);
        return done;
    }
    default:
        return false;
    }
}

// The budget is checked before each command, not during it, so one large upload can overrun it.
// The clock started at the top of Update, so time spent in PollReads counts too, and a time slice
// of 0 uploads nothing.
void AsyncUploadManager::UploadReady(AsyncUploadDevice& device, double budgetSeconds, uint64_t startNs)
{
    while (SecondsSince(startNs) < budgetSeconds)
    {
        AtomicNode* node = m_ReadyQueue->Dequeue();
        if (node == nullptr)
            return;
        AsyncUploadCommand* command = static_cast<AsyncUploadCommand*>(node->Data(0));
        WaitDecode(*command);
        const bool uploaded = Upload(device, *command);
        // Freed whether or not the upload succeeded, and cleared because ReleaseCommand does not
        // reset this pointer for the next user.
        if (command->convertedData != nullptr)
        {
            TALVO_FREE(kMemTempJobAlloc, command->convertedData);
            command->convertedData = nullptr;
        }
        if (!uploaded)
            ErrorString("AsyncResourceUpload failed.");
        if (!command->textureName.empty())
            device.SetTextureName(command->textureID, command->textureName.c_str());
        // The ring space is given back only after Upload, which reads the image bytes from it.
        RingRelease(command->ringBytes);
        command->ringBytes = 0;
        CompleteCommand(command);
        m_ReadyNodes.Put(node);
    }
}

// The ring can be replaced only when no issued command is unfinished, since reads, decodes and
// queued images point into it.
void AsyncUploadManager::SizeRing(int32_t bufferSizeMB)
{
    if (m_Issued != m_Completed)
        return;
    int32_t issued = m_Issued;
    // If the totals match, all counted requests have finished, so the memory is freed and counting
    // restarts at 0. A request counted in the meantime makes the exchange fail and the ring is
    // kept. m_RequiredSize survives, so the next ring is at once large enough for the biggest
    // request so far.
    if (m_RequestCount.compare_exchange_strong(issued, 0))
    {
        FreeRing();
        m_RingSize = 0;
        m_Issued = 0;
        m_Completed = 0;
        return;
    }
    // Both sizes come from data (quality settings, texture headers): computed in 64 bits
    // and capped, so the power-of-two rounding cannot overflow.
    const uint64_t configured = static_cast<uint64_t>(bufferSizeMB > 0 ? bufferSizeMB : 0) * 1048576ull;
    uint64_t required = configured > m_RequiredSize ? configured : m_RequiredSize;
    if (required > m_MaxRingSize)
        required = m_MaxRingSize;
    // Even with a setting of 0 there must be a ring: IssueReads returns early without one and
    // would never record the size a request needs.
    if (required == 0)
        required = 1;
    // The ring grows but does not shrink while requests are waiting. A 4 MB setting with a
    // recorded need of 10 MB gives a ring of 16 MB; the limit is itself a power of two, so
    // rounding cannot pass it.
    if (m_RingSize < required)
    {
        FreeRing();
        const uint64_t size = RoundUpPowerOfTwo(required);
        m_Ring = static_cast<uint8_t*>(TALVO_MALLOC(kMemGfxDevice, static_cast<size_t>(size)));
        m_RingSize = static_cast<uint32_t>(size);
        m_RingRead = m_RingWrite = m_RingUsed = 0;
        if (m_RingSize > m_PeakRingSize)
            m_PeakRingSize = m_RingSize;
    }
}

// Sums the file bytes and, for a decode, both output images, each followed by one pixel's bytes,
// then rounds up to a multiple of 4. One 300-byte image in format 3 needs 303 bytes and takes 304.
// IssueReads lays the block out with the same terms.
uint64_t AsyncUploadManager::RingNeed(const AsyncUploadCommand& command) const
{
    uint64_t need = SaturatingBytes(command.imageSize, command.imageCount, AsyncUploadPixelSize(command.format));
    if ((command.settings & kUploadNeedsDecode) != 0)
    {
        for (const AsyncUploadImage* image : {&command.secondaryImage, &command.mainImage})
        {
            need += SaturatingBytes(image->size, image->imageCount, AsyncUploadPixelSize(image->format));
        }
    }
    return (need + 3) & ~uint64_t(3);
}

// Finds one contiguous block or answers null without changing the amount in use. On success, taken
// also includes any tail skipped at the end of the ring, and the caller must hand exactly that
// number to RingRelease.
uint8_t* AsyncUploadManager::RingAllocate(uint32_t size, uint32_t& taken)
{
    if (m_Ring == nullptr || size > m_RingSize)
        return nullptr;
    // An empty ring starts over at 0, so that its whole size is available as one block.
    if (m_RingUsed == 0)
        m_RingRead = m_RingWrite = 0;
    // Equal offsets mean either empty or full, and only m_RingUsed tells them apart. When full
    // this is true and the gap computed below is 0.
    const bool wrapped = m_RingUsed > 0 && m_RingWrite <= m_RingRead;
    uint32_t offset = 0;
    uint32_t skip = 0;
    if (!wrapped)
    {
        if (m_RingSize - m_RingWrite >= size)
        {
            offset = m_RingWrite;
        }
        else if (m_RingRead >= size)
        {
            // Not enough before the end: the tail is skipped and the block starts over.
            skip = m_RingSize - m_RingWrite;
            offset = 0;
            ++m_RingWraps;
        }
        else
        {
            return nullptr;
        }
    }
    else
    {
        if (m_RingRead - m_RingWrite < size)
            return nullptr;
        offset = m_RingWrite;
    }
    taken = size + skip;
    m_RingUsed += taken;
    // A block that ends exactly at the end of the ring puts the write offset back at 0.
    m_RingWrite = (offset + size) % m_RingSize;
    return m_Ring + offset;
}

void AsyncUploadManager::RingRelease(uint32_t taken)
{
    if (taken == 0 || m_RingSize == 0)
        return;
    // Blocks are given back in the order they were taken.
    m_RingRead = static_cast<uint32_t>((static_cast<uint64_t>(m_RingRead) + taken) % m_RingSize);
    m_RingUsed -= taken;
}

// Leaves m_RingSize as it is, so SizeRing sets it after each call; a null m_Ring is what stops
// IssueReads.
void AsyncUploadManager::FreeRing()
{
    if (m_Ring != nullptr)
        TALVO_FREE(kMemGfxDevice, m_Ring);
    m_Ring = nullptr;
    m_RingRead = m_RingWrite = m_RingUsed = 0;
}

void AsyncUploadManager::FailCommand(AsyncUploadCommand* command)
{
    ErrorString(FormatString("Async texture upload of '%s' needs more than the largest upload buffer (%llu bytes).",
                             command->textureName.c_str(), static_cast<unsigned long long>(m_MaxRingSize)));
    CompleteCommand(command);
}

// Issues reads in request order until the queue is empty, the slots are used up or the ring has no
// room. The command that could not proceed stays in m_Pending and is tried first next time, so a
// large request is not overtaken by smaller ones.
void AsyncUploadManager::IssueReads()
{
    if (m_Ring == nullptr)
        return;
    for (;;)
    {
        AsyncUploadCommand* command = m_Pending;
        if (command == nullptr)
        {
            AtomicNode* node = m_RequestQueue->Dequeue();
            if (node == nullptr)
                return;
            command = static_cast<AsyncUploadCommand*>(node->Data(0));
            m_RequestNodes.Put(node);
        }
        // Stored before the checks, so that each early return below keeps the command for the next
        // frame.
        m_Pending = command;
        AsyncReadRequest& slot = m_Slots[m_IssueIndex];
        // The next slot in turn is still occupied, which means that all the slots are in use.
        if (slot.status.load(std::memory_order_acquire) != kAsyncReadIdle)
            return;
        const uint64_t need = RingNeed(*command);
        if (need > m_MaxRingSize)
        {
            // It could never fit; it completes without upload instead of stalling the queue.
            m_Pending = nullptr;
            ++m_Issued;
            FailCommand(command);
            continue;
        }
        // The sizes come from the texture's stored header: the ring grows for them only
        // when the file really holds those bytes at the stored offset, so a forged header
        // cannot make it allocate what no file can fill. Such a read could only fail.
        const uint64_t fileBytes = SaturatingBytes(command->imageSize, command->imageCount, 0);
        const uint64_t fileLength = GetFileLength(command->filePath.c_str());
        // Subtracting the offset avoids a sum that could wrap, and the first test keeps the
        // subtraction from going below zero. In a file of 1000 bytes, offset 900 leaves 100, so a
        // read of 200 is refused.
        if (command->fileOffset > fileLength || fileBytes > fileLength - command->fileOffset)
        {
            m_Pending = nullptr;
            // Counted as issued although no read starts, to balance the increment in
            // CompleteCommand.
            ++m_Issued;
            PrintConsole("async texture load: failed to load %s from %s\n", command->textureName.c_str(),
                         command->filePath.c_str());
            CompleteCommand(command);
            continue;
        }
        // A need above the ring size is recorded and issuing stops. The commands in flight then
        // drain, SizeRing builds a larger ring, and the pending command goes through. A need equal
        // to the ring size can still be served once the ring is empty.
        if (need >= m_RingSize)
        {
            if (need > m_RequiredSize)
                m_RequiredSize = need;
            if (need > m_RingSize)
                return;
        }
        uint32_t taken = 0;
        uint8_t* memory = RingAllocate(static_cast<uint32_t>(need), taken);
        // No room yet: the command waits until uploads release ring space.
        if (memory == nullptr)
            return;
        m_Pending = nullptr;
        command->ringBytes = taken;
        command->data = memory;
        if ((command->settings & kUploadNeedsDecode) != 0)
        {
            // The block holds the file bytes, then the secondary image, then the main image, each
            // followed by its one-pixel gap. Changing this order or these gaps requires the same
            // change in RingNeed.
            uint8_t* cursor = memory + fileBytes + AsyncUploadPixelSize(command->format);
            for (AsyncUploadImage* image : {&command->secondaryImage, &command->mainImage})
            {
                image->data = cursor;
                cursor += image->size * static_cast<uint64_t>(image->imageCount > 0 ? image->imageCount : 0) +
                          AsyncUploadPixelSize(image->format);
            }
        }
        slot.path = command->filePath;
        slot.buffer = memory;
        slot.size = fileBytes;
        slot.offset = command->fileOffset;
        slot.kind = kAsyncReadFile;
        // PollReads turns this value back into the command. All the slot's fields must be set
        // before the request call below hands it to the reader.
        slot.userData = reinterpret_cast<uint64_t>(command);
        AsyncReadRequestGlobal(slot);
        ++m_Issued;
        m_IssueIndex = (m_IssueIndex + 1) % kReadSlotCount;
    }
}

// Polling and uploading come first because they release ring space and complete commands, which
// lets SizeRing replace the ring and IssueReads fill it within the same frame.
void AsyncUploadManager::Update(AsyncUploadDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB)
{
    const uint64_t start = GetMonotonicTimeNanoseconds();
    const double budget = static_cast<double>(timeSliceMs) / 1000.0;
    PollReads();
    UploadReady(device, budget, start);
    SizeRing(bufferSizeMB);
    IssueReads();
}

// Blocks the caller while running the normal steps, so commands queued earlier are processed as
// well. The count must be the one QueueRequest returned; if the command has already moved past it,
// this returns at once.
void AsyncUploadManager::SyncUpload(AsyncUploadDevice& device, AsyncUploadCommand* command, int32_t count,
                                    int32_t bufferSizeMB)
{
    while (!IsUploadComplete(command, count))
    {
        Update(device, 2, bufferSizeMB);
        if (!IsUploadComplete(command, count))
            Thread::Sleep(0.0005);
    }
}

// Creates the manager on first use, so callers need not wait for the registered initialisation.
AsyncUploadManager& GetAsyncUploadManager()
{
    if (g_Manager == nullptr)
        CreateAsyncUploadManager();
    return *g_Manager;
}

// A second call changes nothing, so it does not matter whether this or the first
// GetAsyncUploadManager call comes first.
void CreateAsyncUploadManager()
{
    if (g_Manager == nullptr)
        g_Manager = TALVO_NEW(AsyncUploadManager, kMemDefault)();
}

void DestroyAsyncUploadManager()
{
    if (g_Manager == nullptr)
        return;
    TALVO_DELETE(g_Manager, kMemDefault);
    g_Manager = nullptr;
}

void SetAsyncUploadSettingsSource(const AsyncUploadSettingsSource& source)
{
    g_SettingsSource = source;
}

const AsyncUploadSettingsSource& GetAsyncUploadSettingsSource()
{
    return g_SettingsSource;
}

// Without a device the manager is not touched, and queued requests simply wait for a later call.
void RunAsyncUploads()
{
    if (g_SettingsSource.getDevice == nullptr)
        return;
    AsyncUploadDevice* device = g_SettingsSource.getDevice();
    if (device == nullptr)
        return;
    int32_t timeSlice = 2;
    int32_t bufferSize = 4;
    GetAsyncUploadQualitySettings(timeSlice, bufferSize);
    GetAsyncUploadManager().Update(*device, timeSlice, bufferSize);
}

void GetAsyncUploadQualitySettings(int32_t& timeSliceMs, int32_t& bufferSizeMB)
{
    // The defaults are written first, so they stand if the source leaves either value alone; its
    // return value is not used.
    timeSliceMs = 2;
    bufferSizeMB = 4;
    if (g_SettingsSource.getQualitySettings != nullptr)
        g_SettingsSource.getQualitySettings(timeSliceMs, bufferSizeMB);
}
