/*
 * Runs the replay side of the threaded device: it takes or makes the real device, optionally
 * starts a thread for it, and feeds commands one at a time to ExecuteDeviceCommand. Display lists
 * form a stack of readers above the main stream, and m_CurrentReader points at the top of it. Both
 * Run and CallImmediate fetch that pointer again for each command, so a push or pop takes effect
 * at the next one. The device has to be set before the thread starts, and destruction joins the
 * thread before it touches the lists, the device or the readers.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <new>

#include "Platform/Threads/SizedThread.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"

std::atomic<int32_t> g_GfxLastCommand{0};

const char* const kDeviceWorkerThreadName = "TalvoGfxDeviceWorker";
const char* const kIllegalBufferWriteMessage = "Illegal offset/size in BeginBufferWrite()";
const char* const kDisplayListTooDeepError =
    "GfxDevice: display lists nested deeper than %d levels; the list is not played";
const char* const kReplayCountTooLargeError = "GfxDevice: command %d carries a count of %u, more than 16; skipped";

namespace
{
// The reader starts with no bytes; PushDisplayList rebuilds it over a list when its level is used.
ThreadedRingBuffer* NewReader()
{
    void* memory = TALVO_MALLOC_ALIGNED(kMemGfxThread, sizeof(ThreadedRingBuffer), 64);
    return new (memory) ThreadedRingBuffer(nullptr, 0);
}

void DeleteReader(ThreadedRingBuffer* reader)
{
    // Placement new built the object, so its destructor is called by hand before the memory goes
    // back.
    reader->~ThreadedRingBuffer();
    TALVO_FREE(kMemGfxThread, reader);
}
} // namespace

// A readerCount of 0 or less becomes 1, so one list can be played at any setting. The main stream
// is only pointed to; the destructor does not free it.
GfxDeviceWorker::GfxDeviceWorker(int32_t readerCount, ThreadedRingBuffer* mainStream)
    : m_Scratch(kMemDynamicArray), m_Device(nullptr), m_Thread(nullptr), m_CurrentReader(mainStream),
      m_MainStream(mainStream), m_ReaderCount(readerCount > 0 ? readerCount : 1), m_Readers(nullptr),
      m_PlayingLists(nullptr), m_Depth(0), m_CompletedFence(0), m_LastPresentedFrame(0), m_OwnsDevice(false),
      m_Quit(false), m_DestroysDevice(true), m_BackBufferColorRecord(nullptr), m_BackBufferDepthRecord(nullptr),
      m_GiveBackStream(nullptr), m_GiveBackUser(nullptr)
{
    m_Readers = static_cast<ThreadedRingBuffer**>(
        TALVO_MALLOC(kMemGfxThread, sizeof(ThreadedRingBuffer*) * static_cast<size_t>(m_ReaderCount)));
    m_PlayingLists = static_cast<ThreadedDisplayList**>(
        TALVO_MALLOC(kMemGfxThread, sizeof(ThreadedDisplayList*) * static_cast<size_t>(m_ReaderCount)));
    for (int32_t i = 0; i < m_ReaderCount; ++i)
    {
        m_Readers[i] = NewReader();
        m_PlayingLists[i] = nullptr;
    }
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    // The join returns only after Run has left its loop, so m_Quit must get set through the stream
    // first. From here on the render thread no longer uses the members freed below.
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit(true);
        TALVO_DELETE(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
    }
    // Lists still pushed (a stream cut short) give their references back.
    while (m_Depth > 0)
        PopDisplayList();
    if (m_Device != nullptr)
    {
        // The device ends on the thread that destroys it.
        m_Device->AcquireDeviceThreadOwnership();
        SetRealGfxDeviceThreadOwner();
        if (m_DestroysDevice)
        {
            // The registered device has to go through DestroyRealGfxDevice; one that is no longer
            // the registered device is deleted directly.
            if (&GetRealGfxDevice() == m_Device)
                DestroyRealGfxDevice();
            else
                TALVO_DELETE(m_Device, kMemGfxDevice);
        }
        m_Device = nullptr;
    }
    for (int32_t i = 0; i < m_ReaderCount; ++i)
        DeleteReader(m_Readers[i]);
    TALVO_FREE(kMemGfxThread, m_Readers);
    TALVO_FREE(kMemGfxThread, m_PlayingLists);
}

GfxDevice* StartDeviceWorker(GfxDeviceWorker& worker, GfxDeviceRenderer renderer, bool startThread,
                             uint32_t deviceOption)
{
    GfxDevice* device = CreateRealGfxDevice(renderer, deviceOption);
    // The worker keeps its null m_Device here, and the destructor then skips the device steps.
    if (device == nullptr)
        return nullptr;
    worker.m_Device = device;
    SetRealGfxDevice(device);
    if (startThread)
        worker.StartThread();
    return device;
}

void GfxDeviceWorker::StartWithDevice(GfxDevice* device, bool startThread, bool destroysDevice)
{
    m_Device = device;
    m_DestroysDevice = destroysDevice;
    SetRealGfxDevice(device);
    if (startThread)
        StartThread();
}

void GfxDeviceWorker::StartThread()
{
    // m_Device must already be set: it is released here so that the new thread can acquire it as
    // its first step.
    m_Thread = TALVO_NEW(Thread, kMemGfxThread)();
    m_Thread->SetName(kDeviceWorkerThreadName);
    // The render thread makes the device's context its own.
    m_Device->ReleaseDeviceThreadOwnership();
    // The GL driver compiles and links programs on this thread: 72 KiB deep over the game's
    // shaders, with room for larger ones.
    m_Thread->Run(&GfxDeviceWorker::DeviceWorkerThreadMain, this, platform::BuildStackSize(512 * 1024),
                  GetThreadAffinity());
    m_Thread->SetPriority(GetThreadPriority());
}

void* GfxDeviceWorker::DeviceWorkerThreadMain(void* user)
{
    GfxDeviceWorker& worker = *static_cast<GfxDeviceWorker*>(user);
    worker.m_Device->AcquireDeviceThreadOwnership();
    SetRealGfxDeviceThreadOwner();
    // The release store pairs with the acquire load in OwnsDevice: a thread that reads true also
    // sees the takeover finished.
    worker.m_OwnsDevice.store(true, std::memory_order_release);
    worker.Run();
    // The context goes with the thread's end; the destructor takes it on its own thread.
    if (worker.m_OwnsDevice.load(std::memory_order_acquire))
        worker.m_Device->ReleaseDeviceThreadOwnership();
    worker.m_OwnsDevice.store(false, std::memory_order_release);
    return nullptr;
}

void GfxDeviceWorker::Run()
{
    while (!m_Quit)
        ExecuteDeviceCommand(*this, *m_CurrentReader);
}

void GfxDeviceWorker::HandleUnknownCommand(uint32_t lastCommand, uint32_t command, ThreadedRingBuffer&)
{
    ErrorString(FormatString(kGfxCommandNotHandledMessage, static_cast<int32_t>(command),
                             static_cast<int32_t>(lastCommand)));
}

bool GfxDeviceWorker::PushDisplayList(ThreadedDisplayList* list)
{
    // With 4 readers, depths 0 to 3 accept a list and a push at depth 4 is refused. The caller's
    // reference is used up either way: released here, or kept until the pop.
    if (m_Depth >= m_ReaderCount)
    {
        ErrorString(FormatString(kDisplayListTooDeepError, m_ReaderCount));
        list->Release();
        return false;
    }
    ThreadedRingBuffer* reader = m_Readers[m_Depth];
    // The reader is rebuilt in place, so its address in m_Readers stays the same for each list
    // played at this level.
    reader->~ThreadedRingBuffer();
    const dynamic_array<uint8_t>& bytes = list->GetBytes();
    new (reader) ThreadedRingBuffer(const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    // Holding the list until PopDisplayList keeps its bytes alive while the reader walks them.
    m_PlayingLists[m_Depth] = list;
    ++m_Depth;
    m_CurrentReader = reader;
    return true;
}

void GfxDeviceWorker::PopDisplayList()
{
    if (m_Depth <= 0)
        return;
    --m_Depth;
    ThreadedDisplayList* list = m_PlayingLists[m_Depth];
    m_PlayingLists[m_Depth] = nullptr;
    if (list != nullptr)
        list->Release();
    // After two pushes, the first pop returns to m_Readers[0], just behind the command that called
    // the inner list, and the second returns to the main stream.
    m_CurrentReader = m_Depth > 0 ? m_Readers[m_Depth - 1] : m_MainStream;
}

bool GfxDeviceWorker::CallImmediate(ThreadedDisplayList& list)
{
    // This reference is the one PushDisplayList takes over, so no release is needed here on
    // success or failure.
    list.AddRef();
    const int32_t base = m_Depth;
    if (!PushDisplayList(&list))
        return false;
    // The loop stops at the depth found on entry, not at zero. Entered at depth 1, it plays this
    // list at depth 2 and any it calls deeper, then leaves the outer list to its own loop.
    while (m_Depth > base && !m_Quit)
        ExecuteDeviceCommand(*this, *m_CurrentReader);
    return true;
}

void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence)
{
    // The signed difference keeps the order right when the counter wraps: fence 2 against
    // completed 0xFFFFFFFF gives 3 and waits, while fence 3 against completed 5 gives -2 and
    // returns. The value is tested again after each signal, since a signal may belong to an
    // earlier fence.
    while (static_cast<int32_t>(fence - m_CompletedFence.load(std::memory_order_acquire)) > 0)
        m_FenceSemaphore.WaitForSignal();
}

void GfxDeviceWorker::GetLastFrameStats(GfxDeviceStats& out)
{
    // The lock keeps the copy from mixing the numbers of two frames.
    Mutex::AutoLock lock(m_StatsMutex);
    out = m_Stats;
}

RenderSurfaceBase* GfxDeviceWorker::RealSurfaceOf(const void* record) const
{
    if (record == nullptr)
        return nullptr;
    // The shell may give the device new back buffers at any time.
    if (record == m_BackBufferColorRecord)
        return m_Device->GetBackBufferColorSurface();
    if (record == m_BackBufferDepthRecord)
        return m_Device->GetBackBufferDepthSurface();
    // Any record other than the two back-buffer ones is read as a ClientRenderSurface, so its
    // realSurface is looked up when the command is replayed, not when it was written.
    return static_cast<const ClientRenderSurface*>(record)->realSurface;
}
