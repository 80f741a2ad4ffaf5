#include "Runtime/GfxDevice/Threaded/Tests/Fuzz/CommandReplayFuzzTarget.h"

#include <cstring>
#include <memory>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/ThreadedRingBuffer.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// The stream's positions are 32-bit; larger inputs say nothing new.
constexpr size_t kMaxInput = 1u << 22;

void ReplayAsMainStream(const uint8_t* bytes, uint32_t size)
{
    RecordingGfxDevice device;
    ThreadedRingBuffer stream(const_cast<uint8_t*>(bytes), size);
    GfxDeviceWorker worker(kDisplayListReaderCount, &stream);
    worker.AdoptDevice(&device);
    worker.SetReplaysPointers(false);
    // Every command consumes its id at least, or stops the loop.
    for (uint32_t step = 0; step <= size / 4 && !worker.IsQuitting() && stream.GetReadCursor() < size; ++step)
        ExecuteDeviceCommand(worker, *worker.GetCurrentReader());
}

void ReplayAsDisplayList(const uint8_t* bytes, uint32_t size)
{
    RecordingGfxDevice device;
    ThreadedRingBuffer unused(nullptr, 0);
    GfxDeviceWorker worker(kDisplayListReaderCount, &unused);
    worker.AdoptDevice(&device);
    worker.SetReplaysPointers(false);
    const GfxPatchRecords noPatches;
    const uint8_t stages[kShaderTypeCount] = {};
    ThreadedDisplayList* list = TALVO_NEW(ThreadedDisplayList, kMemGfxDevice)(bytes, size, noPatches, 0, stages, 0);
    // A list ends with its end command, or where its bytes can no longer be read.
    worker.CallImmediate(*list);
    list->Release();
}
} // namespace

void CommandReplayFuzzInitialize()
{
    PrepareEngineForFuzzing();
}

int CommandReplayFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    // Commands start at multiples of 4; a copy of exactly the readable bytes, so that a
    // read past them is the sanitizer's to see.
    const uint32_t readable = static_cast<uint32_t>(size & ~size_t(3));
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[readable != 0 ? readable : 1]);
    if (readable != 0)
        std::memcpy(bytes.get(), data, readable);
    ReplayAsMainStream(bytes.get(), readable);
    if (readable != 0)
        std::memcpy(bytes.get(), data, readable);
    ReplayAsDisplayList(bytes.get(), readable);
    return 0;
}
