#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/ThreadedRingBuffer.h"
#include "Runtime/Graphics/GfxDeviceStats.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"

class GfxDevice;

// The nesting levels of display lists the worker can play (its readers).
constexpr int32_t kDisplayListReaderCount = 4;
class Thread;
class ThreadedDisplayList;
struct RenderSurfaceBase;

// The render thread's side of the threaded device: it owns the real device, reads the
// client's command stream and replays each command on it (ExecuteDeviceCommand). It also
// plays recorded display lists, on the render thread when rendering is threaded and on
// the calling thread otherwise (CallImmediate). The main thread waits on its semaphores
// for replies, presents and CPU fences, and reads its copy of the device's statistics.
class GfxDeviceWorker
{
public:
    GfxDeviceWorker(int32_t readerCount, ThreadedRingBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Reads and executes commands until the quit command.
    virtual void Run();
    virtual void HandleUnknownCommand(uint32_t lastCommand, uint32_t command, ThreadedRingBuffer& reader);
    virtual int GetThreadAffinity() const { return -1; }
    virtual int GetThreadPriority() const { return 2; }

    // The thread's entry: takes the device over, becomes its owner, runs.
    static void* DeviceWorkerThreadMain(void* worker);

    // Uses a device made elsewhere (tests); with destroysDevice the destructor destroys it
    // as the registered real device. With startThread the render thread takes it over.
    void StartWithDevice(GfxDevice* device, bool startThread, bool destroysDevice);
    // Plays lists on a device it neither registers nor destroys (the unthreaded client's).
    void AdoptDevice(GfxDevice* device)
    {
        m_Device = device;
        m_DestroysDevice = false;
    }

    // Plays a display list on the calling thread (rendering not threaded); false when
    // the list would nest deeper than the readers.
    bool CallImmediate(ThreadedDisplayList& list);
    // Pushes a list with the reference the caller added for it; false (the reference
    // released) when it would nest deeper than the readers.
    bool PushDisplayList(ThreadedDisplayList* list);
    void PopDisplayList();

    void WaitForSignal() { m_ReplySemaphore.WaitForSignal(); }
    void WaitForPresent() { m_PresentSemaphore.WaitForSignal(); }
    // Takes a present signal when one is there (never waits).
    bool TakePresentSignal() { return m_PresentSemaphore.TryWaitForSignal(); }
    void WaitOnCPUFence(uint32_t fence);
    void GetLastFrameStats(GfxDeviceStats& out);

    GfxDevice* GetDevice() const { return m_Device; }
    bool HasThread() const { return m_Thread != nullptr; }
    bool OwnsDevice() const { return m_OwnsDevice.load(std::memory_order_acquire); }
    bool IsQuitting() const { return m_Quit; }
    int32_t GetDepth() const { return m_Depth; }
    int32_t GetReaderCount() const { return m_ReaderCount; }
    uint32_t GetCompletedFence() const { return m_CompletedFence.load(std::memory_order_acquire); }
    uint32_t GetLastPresentedFrame() const { return m_LastPresentedFrame.load(std::memory_order_acquire); }
    const dynamic_array<uint8_t>& GetScratch() const { return m_Scratch; }
    ThreadedRingBuffer* GetCurrentReader() const { return m_CurrentReader; }
    ThreadedRingBuffer* GetMainStream() const { return m_MainStream; }
    // The client's back-buffer records stand for whatever back buffer the device has now.
    void SetBackBufferRecords(const void* color, const void* depth)
    {
        m_BackBufferColorRecord = color;
        m_BackBufferDepthRecord = depth;
    }
    // Streams handed back by the return-stream command (the client's free list).
    void SetStreamReturn(void (*giveBack)(ThreadedRingBuffer* stream, void* user), void* user)
    {
        m_GiveBackStream = giveBack;
        m_GiveBackUser = user;
    }

    // A stream that does not come from this process's client (the fuzz entry): commands
    // that carry pointers are walked and checked but not replayed.
    void SetReplaysPointers(bool replays) { m_ReplaysPointers = replays; }

private:
    friend void ExecuteDeviceCommand(GfxDeviceWorker& worker, ThreadedRingBuffer& reader);
    friend class GfxDeviceReplay;
    friend GfxDevice* StartDeviceWorker(GfxDeviceWorker& worker, GfxDeviceRenderer renderer, bool startThread,
                                        uint32_t deviceOption);
    void StartThread();
    RenderSurfaceBase* RealSurfaceOf(const void* record) const;

    dynamic_array<uint8_t> m_Scratch;
    Semaphore m_PresentSemaphore;
    Semaphore m_FenceSemaphore;
    Semaphore m_ReplySemaphore;
    Mutex m_StatsMutex;
    GfxDeviceStats m_Stats;
    GfxDevice* m_Device;
    Thread* m_Thread;
    ThreadedRingBuffer* m_CurrentReader;
    ThreadedRingBuffer* m_MainStream;
    int32_t m_ReaderCount;
    ThreadedRingBuffer** m_Readers;
    ThreadedDisplayList** m_PlayingLists;
    int32_t m_Depth;
    std::atomic<uint32_t> m_CompletedFence;
    std::atomic<uint32_t> m_LastPresentedFrame;
    std::atomic<bool> m_OwnsDevice;
    bool m_Quit;
    bool m_DestroysDevice;
    bool m_ReplaysPointers = true;
    const void* m_BackBufferColorRecord;
    const void* m_BackBufferDepthRecord;
    void (*m_GiveBackStream)(ThreadedRingBuffer* stream, void* user);
    void* m_GiveBackUser;
};

// Creates the real device for the renderer, registers it (the calling thread its owner)
// and, with startThread, hands it to the render thread "TalvoGfxDeviceWorker". Null (no
// thread started) when the device cannot be made.
GfxDevice* StartDeviceWorker(GfxDeviceWorker& worker, GfxDeviceRenderer renderer, bool startThread,
                             uint32_t deviceOption);

// Reads one command from the reader and executes it on the worker's device.
void ExecuteDeviceCommand(GfxDeviceWorker& worker, ThreadedRingBuffer& reader);

// The id of the last command any worker executed.
extern std::atomic<int32_t> g_GfxLastCommand;

extern const char* const kDeviceWorkerThreadName;
extern const char* const kIllegalBufferWriteMessage;
extern const char* const kDisplayListTooDeepError;
extern const char* const kReplayCountTooLargeError;
