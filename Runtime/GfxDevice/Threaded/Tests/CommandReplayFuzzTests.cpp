// Seeds of the replay's fuzz entry: streams written by the client from random sequences of
// device calls, replayed as they are and after bounded mutations.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/Tests/DeviceCallScript.h"
#include "Runtime/GfxDevice/Threaded/Tests/Fuzz/CommandReplayFuzzTarget.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
// What a threaded client without a device writes for a random sequence of calls.
std::vector<uint8_t> RandomCallStream(uint32_t seed, int callCount)
{
    // The client is made anew for each stream, so a seed's bytes hold nothing from an earlier one.
    GfxDeviceClient client(kGfxCreateThreaded | kGfxCreateClientWithoutDevice | kGfxCreateDoNotSetCurrent);
    device_script::RunScript(client, seed, callCount);
    const ThreadedRingBuffer& stream = client.GetMainCommandBuffer();
    const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetBuffer());
    return std::vector<uint8_t>(bytes, bytes + stream.GetWriteCursor());
}
} // namespace

// Replays each seed twice, once through the fuzz entry and once with a worker of its own, where
// the final cursor and the device's calls can be checked.
TEST(CommandReplayFuzz, RandomCallStreamsReplayWhole)
{
    FuzzSeeds seeds("Runtime/GfxDevice/Threaded", "CommandReplay");
    seeds.Add("short-frame", RandomCallStream(1, 12));
    seeds.Add("long-frame", RandomCallStream(2, 80));
    seeds.Add("every-call", RandomCallStream(3, 200));
    // Three ids of four bytes, low byte first. The read cursor must end at 12, so an unknown id
    // takes up just its own word and the quit behind it is still found.
    const uint8_t unknownThenQuit[12] = {0x10, 0x27, 0, 0, 0x6C, 0x27, 0, 0, 0x6E, 0x27, 0, 0}; // 10000, 10092, quit
    seeds.Add("unknown-ids", std::vector<uint8_t>(unknownThenQuit, unknownThenQuit + sizeof(unknownThenQuit)));
    CommandReplayFuzzInitialize();
    for (const auto& seed : seeds.Get())
    {
        EXPECT_FALSE(seed.second.empty()) << seed.first;
        EXPECT_EQ(0, CommandReplayFuzzOneInput(seed.second.data(), seed.second.size())) << seed.first;
        // Every command of a seed is understood: the replay reaches its end.
        std::vector<uint8_t> bytes = seed.second;
        // A new device for each seed, so the calls counted below come from this replay alone.
        RecordingGfxDevice device;
        ThreadedRingBuffer stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
        GfxDeviceWorker worker(kDisplayListReaderCount, &stream);
        worker.AdoptDevice(&device);
        // Pointers in these bytes were written by a client that has since been destroyed. Commands
        // that carry them are therefore walked over and not carried out.
        worker.SetReplaysPointers(false);
        // A quit command or the end of the bytes stops the loop. The check after it then catches a
        // quit that came too early or a command that read too far.
        while (!worker.IsQuitting() && stream.GetReadCursor() < bytes.size())
            ExecuteDeviceCommand(worker, stream);
        EXPECT_EQ(bytes.size(), stream.GetReadCursor()) << seed.first;
        // The seed of unknown ids makes no device call that could be counted.
        if (seed.first != "unknown-ids")
        {
            EXPECT_LT(0u, device.Calls().size()) << seed.first;
        }
    }
    EXPECT_TRUE(seeds.WriteIfAsked());

    // Flipped streams: whatever the bytes, the replay ends without reading past them.
    std::mt19937 random(124);
    // The length is given because the first byte is NUL; built from the literal alone, the string
    // would be empty.
    const std::string alphabet("\x00\x01\x10\x27\x28\xFF", 6);
    for (const auto& seed : seeds.Get())
        for (int round = 0; round < 150; ++round)
        {
            // Each of the 150 rounds mutates a fresh copy, so changes do not pile up and the
            // inputs stay close to the seed.
            std::vector<uint8_t> input = seed.second;
            MutateFuzzInput(input, random, alphabet);
            CommandReplayFuzzOneInput(input.data(), input.size());
        }
    SetConsoleCallback(nullptr);
}

// The stream is 7 words, 28 bytes, while the command claims 1 << 30. The claim has to be compared
// with what is left before memory is reserved for it.
TEST(CommandReplayFuzz, AStreamedBlockLargerThanTheStreamIsRefusedBeforeItsRoom)
{
    // SetComputeBufferData whose size (and streamed size word) claim 1 GB, then 8 bytes.
    uint32_t words[] = {kCmdSetComputeBufferData, 3, 1u << 30, 0, 1u << 30, 1, 2};
    ThreadedRingBuffer stream(words, sizeof(words));
    RecordingGfxDevice device;
    GfxDeviceWorker worker(kDisplayListReaderCount, &stream);
    worker.AdoptDevice(&device);
    worker.SetReplaysPointers(false);
    ExecuteDeviceCommand(worker, stream);
    EXPECT_TRUE(worker.IsQuitting()) << "the stream cannot be read on";
    // A capacity of zero shows that the scratch memory was not grown at all, not merely left
    // unfilled.
    EXPECT_EQ(0u, worker.GetScratch().capacity());
}

// Stored low byte first, 0x64636261 is the text abcd with no end, and 0x00636261 is abc with its
// NUL.
TEST(CommandReplayFuzz, ANameWithoutItsEndIsNotHandedOn)
{
    // SetTextureName(2) with four bytes and no NUL among them, the same with its NUL, quit.
    uint32_t words[] = {kCmdSetTextureName, 2, 4, 0x64636261, kCmdSetTextureName, 2, 4, 0x00636261, kCmdQuit};
    ThreadedRingBuffer stream(words, sizeof(words));
    RecordingGfxDevice device;
    GfxDeviceWorker worker(kDisplayListReaderCount, &stream);
    worker.AdoptDevice(&device);
    worker.Run();
    // All 36 bytes are consumed: the four bytes of the refused name are passed over too, so the
    // next command is read from its proper start.
    EXPECT_EQ(sizeof(words), stream.GetReadCursor());
    EXPECT_EQ(std::vector<std::string>{"SetTextureName(tex2, \"abc\")"}, device.CallsNamed("SetTextureName"));
}

// Each command is sent twice, so the second adds to a counter that is already large.
TEST(CommandReplayFuzz, BatchingCountsPastTheLargestWordWrapAround)
{
    // 0x67000004 is 1728053252 and still fits a signed word, but twice that is 0xCE000008, which
    // reads as -838860792.
    const uint32_t big = 0x67000004u;
    uint32_t words[] = {kCmdAddBatchingStats,
                        big,
                        big,
                        big,
                        kCmdAddBatchingStats,
                        big,
                        big,
                        big,
                        kCmdAddBatchStats,
                        big,
                        big,
                        big,
                        kCmdAddBatchStats,
                        big,
                        big,
                        big,
                        kCmdQuit};
    ThreadedRingBuffer stream(words, sizeof(words));
    RecordingGfxDevice device;
    GfxDeviceWorker worker(kDisplayListReaderCount, &stream);
    worker.AdoptDevice(&device);
    worker.Run();
    const GfxDeviceStats::FrameCounters& counters = device.GetFrameStats().GetCounters();
    // The expected value is doubled as unsigned, where wrapping is defined, and converted to
    // signed only afterwards.
    EXPECT_EQ(static_cast<int32_t>(big * 2u), counters.dynamicBatching.vertices);
    EXPECT_EQ(static_cast<int32_t>(big * 2u), counters.staticBatching.meshes);
}
