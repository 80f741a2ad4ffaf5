/*
 * Tests a ring buffer that carries typed values and long byte streams from a writer to a reader.
 * The writer publishes its position after a batch, and the reader publishes its own to make room
 * again. Single-threaded and growable buffers let the tests check exact offsets, sizes and error
 * texts, and a reader can also be laid over a finished recording. The stress tests run both sides
 * on separate threads over buffers of 128 or 256 bytes, so that wrapping and waiting happen often.
 */
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/ThreadedRingBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Where CaptureLog stores errors; null while no LogCapture exists. The handler is a plain function
// and has no other way to reach the capturing object.
std::vector<std::string>* g_Errors = nullptr;

void CaptureLog(const char* message, const char*, LogType type, bool)
{
    if (g_Errors != nullptr && type == kLogTypeError)
        g_Errors->push_back(message);
}

// Collects error messages for the lifetime of one test. Since the target is a single global, two
// captures must not overlap. The target is set before the handler is registered and cleared after
// it is removed, so the handler does not meet a dangling pointer.
struct LogCapture
{
    std::vector<std::string> errors;
    LogCapture()
    {
        g_Errors = &errors;
        RegisterLogHandler(&CaptureLog);
    }
    ~LogCapture()
    {
        UnregisterLogHandler(&CaptureLog);
        g_Errors = nullptr;
    }
};

TEST(ThreadedRingBuffer, RequestEndingAtTheSizeStaysAndOneMoreWraps)
{
    ThreadedRingBuffer buffer(ThreadedRingBuffer::kModeSingleThreaded, 64);
    void* first = buffer.GetWriteDataPointer(60, 4);
    EXPECT_EQ(buffer.GetBuffer(), first);
    void* atEnd = buffer.GetWriteDataPointer(4, 4); // ends exactly at 64
    EXPECT_EQ(static_cast<uint8_t*>(buffer.GetBuffer()) + 60, atEnd);
    // The cursor rests at 64 and does not fold to 0; the wrap is left to the next request that
    // does not fit.
    EXPECT_EQ(64u, buffer.GetWriteCursor());
    buffer.PublishWritePosition();
    // The reader consumes it all, making room for a new lap.
    EXPECT_NE(nullptr, buffer.GetReadDataPointer(60, 4));
    EXPECT_NE(nullptr, buffer.GetReadDataPointer(4, 4));
    buffer.PublishReadPosition();

    ThreadedRingBuffer wrapping(ThreadedRingBuffer::kModeSingleThreaded, 64);
    wrapping.WriteValue<uint32_t>(11);
    // The 4 bytes of the value plus these 56 leave the cursor at 60, 4 bytes short of the end.
    wrapping.GetWriteDataPointer(56, 4); // cursor at 60
    wrapping.PublishWritePosition();
    EXPECT_EQ(11u, wrapping.ReadValue<uint32_t>());
    wrapping.GetReadDataPointer(56, 4);
    wrapping.PublishReadPosition();
    // 8 bytes from 60 would end at 68: the tail is skipped and the value lands at 0.
    wrapping.WriteValue<uint64_t>(0x1122334455667788ull);
    EXPECT_EQ(8u, wrapping.GetWriteCursor());
    // The published position is a running total that includes the skipped tail: 60 + 4 skipped + 8
    // written = 72. The cursor checked above is the offset inside the buffer, 8.
    EXPECT_EQ(64u + 8u,
              [&]
              {
                  wrapping.PublishWritePosition();
                  return wrapping.GetPublishedWritePosition();
              }());
    EXPECT_EQ(0x1122334455667788ull, wrapping.ReadValue<uint64_t>());
    EXPECT_EQ(8u, wrapping.GetReadCursor());
    EXPECT_FALSE(wrapping.HasFailed());
}

TEST(ThreadedRingBuffer, WriterMayRunOneBufferAheadOfTheReaderAndNoFurther)
{
    LogCapture capture;
    ThreadedRingBuffer buffer(ThreadedRingBuffer::kModeSingleThreaded, 1024);
    // 256 values of 4 bytes fill the 1024 bytes exactly, with nothing read yet.
    for (int i = 0; i < 256; ++i)
        buffer.WriteValue<uint32_t>(uint32_t(i));
    EXPECT_EQ(1024u, buffer.GetWriteCursor());
    EXPECT_FALSE(buffer.HasFailed());
    // Single-threaded, nobody can make room: a clear error instead of a hang.
    EXPECT_EQ(nullptr, buffer.GetWriteDataPointer(4, 4));
    EXPECT_TRUE(buffer.HasFailed());
    ASSERT_EQ(1u, capture.errors.size());
    EXPECT_EQ("ThreadedRingBuffer: no room to write (pos: 1024, size: 4, buffer: 1024)", capture.errors[0]);
}

TEST(ThreadedRingBuffer, GrowableBufferGrowsByStepOrByTheRequest)
{
    struct Case
    {
        uint32_t request;
        uint32_t expectedSize;
    };
    // Growth adds 8192 bytes or the request, whichever is larger: 100 bytes give 64 + 8192 = 8256,
    // while 10000 bytes give 64 + 10000 = 10064.
    const Case cases[] = {{100, 64 + 8192}, {10000, 64 + 10000}};
    for (const Case& c : cases)
    {
        ThreadedRingBuffer buffer(ThreadedRingBuffer::kModeGrowable, 64);
        buffer.GetWriteDataPointer(32, 4);
        std::vector<uint8_t> block(c.request, 0x5a);
        buffer.WriteData(block.data(), c.request);
        // The largest block is half the buffer, so doubling it gives back the size.
        EXPECT_EQ(c.expectedSize, buffer.GetMaxBlockSize() * 2) << c.request;
        EXPECT_EQ(32u + c.request, buffer.GetCurrentSize());
        // Nothing wrapped: the block sits right after the first 32 bytes.
        EXPECT_EQ(0x5a, static_cast<uint8_t*>(buffer.GetBuffer())[32 + c.request - 1]);
    }
}

TEST(ThreadedRingBuffer, StreamLayoutAndSkippingReader)
{
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    ThreadedRingBuffer buffer(ThreadedRingBuffer::kModeSingleThreaded, 16384);
    buffer.WriteStreamingData(data.data(), 10000, 4, 4096);
    buffer.WriteValue<uint32_t>(77);
    buffer.PublishWritePosition();
    // A 4-byte length comes first, then each chunk followed by a 4-byte marker. 10000 bytes split
    // into 4096 + 4096 + 1808, and the trailing 4 are the value 77, so the cursor stands at 10020.
    EXPECT_EQ(4u + (4096 + 4) + (4096 + 4) + (1808 + 4) + 4, buffer.GetWriteCursor());
    const uint32_t* words = static_cast<const uint32_t*>(buffer.GetBuffer());
    EXPECT_EQ(10000u, words[0]);
    // The first marker follows the length word and 4096 bytes of data, at byte 4100, which is word
    // 1025.
    EXPECT_EQ(ThreadedRingBuffer::kStreamMarker, words[(4 + 4096) / 4]);

    ThreadedRingBuffer reader(buffer.GetBuffer(), buffer.GetWriteCursor());
    std::vector<uint8_t> copy(10000);
    reader.ReadStreamingData(copy.data(), 10000, 4, 4096);
    EXPECT_EQ(data, copy);
    EXPECT_EQ(77u, reader.ReadValue<uint32_t>());

    ThreadedRingBuffer skipper(buffer.GetBuffer(), buffer.GetWriteCursor());
    // A null destination skips the data but must advance exactly as a copying read does, or the 77
    // after it would be misread.
    skipper.ReadStreamingData(nullptr, 10000, 4, 4096);
    EXPECT_EQ(77u, skipper.ReadValue<uint32_t>());
    EXPECT_FALSE(skipper.HasFailed());
}

TEST(ThreadedRingBuffer, EmptyStreamAndAlignedChunksStayInStep)
{
    ThreadedRingBuffer buffer(ThreadedRingBuffer::kModeSingleThreaded, 4096);
    buffer.WriteStreamingData(nullptr, 0, 4, 256);
    std::vector<uint8_t> odd(37, 3);
    // 37 bytes in chunks of 16 give 16 + 16 + 5, so the short last chunk also has to pad alike on
    // both sides. The reader must pass the same size, alignment and chunk size.
    buffer.WriteStreamingData(odd.data(), 37, 16, 16);
    buffer.WriteValue<uint32_t>(99);
    buffer.PublishWritePosition();

    ThreadedRingBuffer reader(buffer.GetBuffer(), buffer.GetWriteCursor());
    reader.ReadStreamingData(nullptr, 0, 4, 256);
    std::vector<uint8_t> back(37, 0);
    reader.ReadStreamingData(back.data(), 37, 16, 16);
    EXPECT_EQ(odd, back);
    EXPECT_EQ(99u, reader.ReadValue<uint32_t>());
    EXPECT_FALSE(reader.HasFailed());
}

TEST(ThreadedRingBuffer, ReadingPastARecordingFailsCleanly)
{
    LogCapture capture;
    uint32_t recording[2] = {5, 6};
    ThreadedRingBuffer reader(recording, sizeof(recording));
    EXPECT_EQ(5u, reader.ReadValue<uint32_t>());
    EXPECT_EQ(6u, reader.ReadValue<uint32_t>());
    // A failed read yields zero and sets the failure flag; the position in the message stays at 8,
    // the end of the two words.
    EXPECT_EQ(0u, reader.ReadValue<uint32_t>());
    EXPECT_TRUE(reader.HasFailed());
    ASSERT_EQ(1u, capture.errors.size());
    EXPECT_EQ("ThreadedRingBuffer: read past the written data (pos: 8, size: 4, written: 8)", capture.errors[0]);
    // A stream longer than the recording stops instead of reading beyond it.
    ThreadedRingBuffer stream(recording, sizeof(recording));
    std::vector<uint8_t> sink(100);
    // The first 64-byte chunk already exceeds the 8 recorded bytes.
    stream.ReadStreamingData(sink.data(), 100, 4, 64);
    EXPECT_TRUE(stream.HasFailed());
}

TEST(ThreadedRingBuffer, ResetCursorsRewindsBothSides)
{
    ThreadedRingBuffer buffer(ThreadedRingBuffer::kModeGrowable, 0);
    buffer.WriteValue<uint32_t>(1);
    buffer.WriteValue<uint32_t>(2);
    buffer.PublishWritePosition();
    EXPECT_EQ(8u, buffer.GetCurrentSize());
    EXPECT_EQ(1u, buffer.ReadValue<uint32_t>());
    // Only the cursors go back to 0; the bytes stay, so both values can be read a second time.
    buffer.ResetCursors();
    EXPECT_EQ(0u, buffer.GetWriteCursor());
    EXPECT_EQ(1u, buffer.ReadValue<uint32_t>());
    EXPECT_EQ(2u, buffer.ReadValue<uint32_t>());
}

struct WaitCounter
{
    std::atomic<int> sleeps{0};
    std::atomic<int> idles{0};
};

// Writer and reader on two threads over a small buffer, with streamed blocks larger
// than the buffer mixed in, and few polls so that both sides really sleep.
TEST(ThreadedRingBufferStress, WriterAndReaderOnTwoThreadsAgreeOnEveryByte)
{
    // With a spin count of 0 the sides get no polling before they wait; 50 allows a little, which
    // covers the mix of both paths.
    for (int spin : {0, 50})
    {
        ThreadedRingBuffer buffer(ThreadedRingBuffer::kModeThreaded, 256);
        buffer.SetSpinCount(spin);
        const int kCommands = 3000;
        std::thread writer(
            [&]()
            {
                // 700 bytes cannot fit in the 256-byte buffer at once, so the reader has to drain
                // chunks while the writer is still inside WriteStreamingData.
                std::vector<uint8_t> block(700);
                for (int i = 0; i < kCommands; ++i)
                {
                    buffer.WriteValue<uint32_t>(uint32_t(i));
                    // Every 50th command carries a stream, 60 of the 3000. The reader repeats this
                    // test, since the buffer holds no type tags and both sides must agree on the
                    // layout.
                    if (i % 50 == 0)
                    {
                        for (size_t b = 0; b < block.size(); ++b)
                            block[b] = uint8_t(i + b);
                        buffer.WriteStreamingData(block.data(), uint32_t(block.size()), 8, 96);
                    }
                    else
                    {
                        buffer.WriteValue<uint64_t>(uint64_t(i) * 3);
                    }
                    buffer.PublishWritePosition();
                }
            });
        bool ok = true;
        std::vector<uint8_t> block(700);
        for (int i = 0; i < kCommands && ok; ++i)
        {
            ok = buffer.ReadValue<uint32_t>() == uint32_t(i);
            if (i % 50 == 0)
            {
                buffer.ReadStreamingData(block.data(), uint32_t(block.size()), 8, 96);
                for (size_t b = 0; b < block.size(); ++b)
                    ok = ok && block[b] == uint8_t(i + b);
            }
            else
            {
                ok = ok && buffer.ReadValue<uint64_t>() == uint64_t(i) * 3;
            }
            // Hands the consumed bytes back to the writer; without it the writer would run out of
            // room and both sides would stall.
            buffer.PublishReadPosition();
        }
        writer.join();
        EXPECT_TRUE(ok) << "spin " << spin;
        EXPECT_FALSE(buffer.HasFailed());
    }
}

TEST(ThreadedRingBufferStress, ReaderWithBusyIdleCallbackNeverSleeps)
{
    ThreadedRingBuffer buffer(ThreadedRingBuffer::kModeThreaded, 128);
    buffer.SetSpinCount(0);
    WaitCounter counter;
    buffer.SetReaderWaitCallback(
        [](bool waiting, void* user)
        {
            if (waiting)
                static_cast<WaitCounter*>(user)->sleeps.fetch_add(1);
        },
        &counter);
    buffer.SetReaderIdleCallback(
        [](void* user)
        {
            static_cast<WaitCounter*>(user)->idles.fetch_add(1);
            std::this_thread::yield();
            // Returning true tells the reader that the callback did something useful, so it polls
            // again instead of sleeping. The yield lets the writer run meanwhile.
            return true;
        },
        &counter);
    std::thread writer(
        [&]()
        {
            for (int i = 0; i < 500; ++i)
            {
                buffer.WriteValue<uint32_t>(uint32_t(i));
                buffer.PublishWritePosition();
            }
        });
    bool ok = true;
    for (int i = 0; i < 500; ++i)
    {
        ok = ok && buffer.ReadValue<uint32_t>() == uint32_t(i);
        buffer.PublishReadPosition();
    }
    writer.join();
    EXPECT_TRUE(ok);
    // The wait callback counts only entries into a wait, so zero means the reader did not sleep
    // once.
    EXPECT_EQ(0, counter.sleeps.load());
}
} // namespace
