#include "Runtime/GfxDevice/Threaded/Tests/Fuzz/GfxCommandStreamFuzzTarget.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/ThreadedRingBuffer.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

void GfxCommandStreamFuzzInitialize()
{
    PrepareEngineForFuzzing();
}

int GfxCommandStreamFuzzOneInput(const uint8_t* data, size_t size)
{
    // The stream's positions are 32-bit and its items 4-byte aligned.
    if (size > (1u << 24))
        return 0;
    std::vector<uint64_t> words((size + 7) / 8 + 1, 0);
    if (size != 0)
        std::memcpy(words.data(), data, size);
    ThreadedRingBuffer stream(words.data(), static_cast<uint32_t>(size & ~size_t(3)));
    GfxCommandReader reader(stream);
    uint32_t last = 0;
    // Every command consumes at least its id, so the walk is bounded by the input.
    for (size_t step = 0; step <= size / 4 && stream.GetReadCursor() < (size & ~size_t(3)); ++step)
    {
        if (!reader.SkipCommand(last))
            break;
    }
    return 0;
}
