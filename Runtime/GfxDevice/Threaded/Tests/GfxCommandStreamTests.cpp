/*
 * Checks the exact bytes of the graphics command stream: a client or a bare writer puts commands
 * into a ring, and the tests compare the words between two write cursors with expected ones or
 * hand them to a reader. The client used here has no real device, so its commands stay in its own
 * ring, where the test can look at them. Cursors are byte positions while the expectations are
 * 32-bit words, so offsets differ by a factor of four. Where a reader follows a writer on the same
 * ring, the write position is published first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

namespace
{
// The words of a stream between two cursors.
std::vector<uint32_t> StreamWords(ThreadedRingBuffer& buffer, uint32_t from, uint32_t to)
{
    // The subtraction is unsigned and the copy is one contiguous run, so `to` must not lie before
    // `from` and the range must not wrap at the ring's end. Cursors 48 and 68 give five words.
    std::vector<uint32_t> words((to - from) / 4);
    // A call that writes nothing leaves both cursors equal; data() of the empty vector may then be
    // null, which memcpy must not be given even for zero bytes.
    if (!words.empty())
        std::memcpy(words.data(), static_cast<const uint8_t*>(buffer.GetBuffer()) + from, to - from);
    return words;
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    // Copying the bytes keeps the bit pattern without breaking the aliasing rules; 1.0f becomes
    // 0x3F800000.
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A client that writes every call into its stream: threaded, without a real device.
struct StreamingClient
{
    GfxDeviceClient client{kGfxCreateThreaded | kGfxCreateClientWithoutDevice | kGfxCreateDoNotSetCurrent};
    // Returned by reference, so each cursor query sees the ring as it is after the latest call.
    ThreadedRingBuffer& Stream() { return client.GetMainCommandBuffer(); }
};
} // namespace

TEST(GfxCommandStream, ReservedIdsAreNotDeclared)
{
    // 10092 appears again in AReservedIdTakesTheUnhandledPath, where the reader refuses to walk
    // it.
    for (uint32_t id : {10002u, 10092u, 10107u, 10112u, 10118u, 10126u, 10148u, 10000u, 10164u})
        EXPECT_FALSE(GetGfxCommandInfo(id).declared) << id;
    const GfxCommandInfo present = GetGfxCommandInfo(kCmdPresent);
    EXPECT_TRUE(present.declared);
    EXPECT_STREQ("CmdPresent", present.name);
    // Publishing and waiting are separate properties: a present publishes but does not wait, while
    // creating a GPU program does wait.
    EXPECT_TRUE(present.publishes);
    EXPECT_FALSE(present.waits);
    EXPECT_TRUE(GetGfxCommandInfo(kCmdCreateGpuProgram).waits);
}

TEST(GfxCommandStream, CallsWriteTheirGoldenBytes)
{
    StreamingClient s;
    GfxDeviceClient& c = s.client;
    GfxBlendState alpha;
    alpha.renderTargetWriteMask = 15;
    alpha.srcBlend = 5;
    alpha.dstBlend = 10;
    GfxTextureBinding binding{2, 1, 77};
    Matrix4x4f m;
    m.m_Data[12] = 3.0f;
    Matrix4x4f projection;
    projection.m_Data[0] = 2.0f;
    projection.m_Data[14] = -1.0f;
    // Gives a pointer as the two words it occupies in the stream, low half first as a
    // little-endian machine stores it. With 32-bit pointers the second word is zero.
    auto pointerWords = [](const void* pointer)
    {
        const uint64_t value = reinterpret_cast<uintptr_t>(pointer);
        return std::vector<uint32_t>{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
    };
    // A matrix command is its id and the floats directly behind it: floats need only 4-byte
    // alignment, so no rounding word appears.
    auto matrixCase = [](uint32_t id, const Matrix4x4f& matrix)
    {
        std::vector<uint32_t> words{id};
        for (float f : matrix.m_Data)
            words.push_back(FloatBits(f));
        return words;
    };
    // A draw with an index buffer, one stream, one range and bindings.
    IndexBuffer* indices = c.CreateIndexBuffer();
    // The buffers and the declaration are created before the loop takes its first start cursor, so
    // whatever these calls write stays out of the compared ranges.
    VertexBuffer* vertices = c.CreateVertexBuffer();
    uint8_t layoutBytes[kVertexLayoutBytes] = {0, 0, 0, 3};
    VertexDeclaration* declaration = c.GetVertexDeclaration(reinterpret_cast<const ChannelInfo*>(layoutBytes));
    const VertexStreamSource stream{vertices, 20};
    DrawBuffersRange range{};
    range.vertexCount = 4;
    range.indexCount = 6;
    VertexChannelBindings bindings;
    bindings.usedChannels = 5;

    struct Case
    {
        const char* call;
        std::function<void()> write;
        // A function and not a ready list, because some expected words are addresses of entries
        // that exist only after `write` has run. It is called after the end cursor was taken, so
        // client calls made inside it cannot add to the compared words.
        std::function<std::vector<uint32_t>()> golden;
    };
    // Names travel with a length that counts the terminator, followed by the bytes padded to whole
    // words: "ab" is 3 and 0x00006261 ('a' in the lowest byte, then 'b', the terminator and one
    // pad byte), and the empty name is 1 and a zero word.
    const Case cases[] = {
        {"prebuilt blend state set",
         [&] { c.SetBlendState(c.CreateBlendState(GfxBlendState{15, 1, 0, 1, 0, 0, 0, 0, 0})); },
         [&]
         {
             // Asking for the same description again returns the same prebuilt entry. The pointer
             // has to start at a multiple of eight, so a zero word fills bytes 4 to 7 between the
             // id and the pointer.
             const uint64_t entry = reinterpret_cast<uintptr_t>(c.CreateBlendState(GfxBlendState{15, 1, 0, 1, 0, 0, 0, 0, 0}));
             return std::vector<uint32_t>{kCmdSetBlendState, 0, static_cast<uint32_t>(entry), static_cast<uint32_t>(entry >> 32)};
         }},
        {"mapped blend state created",
         [&] { c.CreateBlendState(alpha); },
         [&]
         {
             std::vector<uint32_t> words{kCmdCreateBlendState, 0};
             // The entry was created by `write`, so this call only finds it again and yields the
             // address that the command carried.
             const std::vector<uint32_t> entry = pointerWords(c.CreateBlendState(alpha));
             words.insert(words.end(), entry.begin(), entry.end());
             return words;
         }},
        {"mapped blend state found again", [&] { c.CreateBlendState(alpha); },
         [&] { return std::vector<uint32_t>{}; }},
        {"world matrix", [&] { c.SetWorldMatrix(m); }, [&] { return matrixCase(kCmdSetWorldMatrix, m); }},
        {"view matrix", [&] { c.SetViewMatrix(m); }, [&] { return matrixCase(kCmdSetViewMatrix, m); }},
        {"projection matrix as passed", [&] { c.SetProjectionMatrix(projection); },
         [&] { return matrixCase(kCmdSetProjectionMatrix, projection); }},
        {"draw with bindings",
         [&] { c.DrawBuffers(indices, &stream, 1, &range, 1, declaration, bindings); },
         [&]
         {
             std::vector<uint32_t> words{kCmdDrawBuffers, 0};
             // The cast to GfxBuffer* comes first because a base class pointer may differ in value
             // from the derived one, and the stream carries the base pointer.
             for (uint32_t w : pointerWords(static_cast<GfxBuffer*>(indices)))
                 words.push_back(w);
             words.push_back(1);
             words.push_back(1);
             for (uint32_t w : pointerWords(declaration))
                 words.push_back(w);
             uint32_t bindingWords[9];
             std::memcpy(bindingWords, &bindings, sizeof(bindingWords));
             words.insert(words.end(), bindingWords, bindingWords + 9);
             // 17 words precede this one, which is byte 68; the zero word moves the stream's
             // buffer pointer to byte 72, a multiple of eight.
             words.push_back(0);
             for (uint32_t w : pointerWords(static_cast<GfxBuffer*>(vertices)))
                 words.push_back(w);
             words.push_back(20);
             // Brings the stream entry to 16 bytes, pointer and stride included, so the ranges
             // start at byte 88.
             words.push_back(0);
             uint32_t rangeWords[7];
             std::memcpy(rangeWords, &range, sizeof(rangeWords));
             words.insert(words.end(), rangeWords, rangeWords + 7);
             return words;
         }},
        {"viewport", [&] { c.SetViewport(RectInt{1, 2, 3, 4}); },
         [&] { return std::vector<uint32_t>{kCmdSetViewport, 1, 2, 3, 4}; }},
        {"textures", [&] { c.SetTextures(kShaderFragment, 1, &binding); },
         [&] { return std::vector<uint32_t>{kCmdSetTextures, 1, 1, 2, 1, 77}; }},
        {"no textures", [&] { c.SetTextures(kShaderVertex, 0, nullptr); },
         [&] { return std::vector<uint32_t>{kCmdSetTextures, 0, 0}; }},
        {"texture name", [&] { c.SetTextureName(TextureID(9), "ab"); },
         [&] { return std::vector<uint32_t>{kCmdSetTextureName, 9, 3, 0x00006261u}; }},
        {"empty texture name", [&] { c.SetTextureName(TextureID(9), ""); },
         [&] { return std::vector<uint32_t>{kCmdSetTextureName, 9, 1, 0}; }},
        {"fence", [&] { c.InsertCPUFence(); }, [&] { return std::vector<uint32_t>{kCmdInsertCPUFence}; }},
        {"first present", [&] { c.Present(); }, [&] { return std::vector<uint32_t>{kCmdPresent, 1, 1}; }},
        {"second present without begin", [&] { c.Present(); },
         [&] { return std::vector<uint32_t>{kCmdPresent, 0, 2}; }},
        {"odd negative scale", [&] { c.SetOddNegativeScale(true); },
         [&] { return std::vector<uint32_t>{kCmdSetOddNegativeScale, 1}; }},
        {"global depth bias", [&] { c.SetGlobalDepthBias(1.0f, 2.0f); },
         [&] { return std::vector<uint32_t>{kCmdSetGlobalDepthBias, FloatBits(1.0f), FloatBits(2.0f)}; }},
    };
    // The cases share one client and depend on their order: the mapped blend state has to be
    // created before it can be found again, and the second present expects the count 2 and a
    // cleared first word because one present came before it.
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.call);
        // Align the cursor to 8 so that p64 rounding is predictable in the golden words.
        if (s.Stream().GetWriteCursor() % 8 != 0)
            c.DisableScissor();
        // Taken after the aligning call, so that the command it may have written is not compared.
        const uint32_t start = s.Stream().GetWriteCursor();
        testCase.write();
        const uint32_t end = s.Stream().GetWriteCursor();
        const std::vector<uint32_t> words = StreamWords(s.Stream(), start, end);
        EXPECT_EQ(testCase.golden(), words);
        // Without words there is no command to walk, and words[0] below would not exist.
        if (words.empty())
            continue;
        // The bytes are exactly one command of the declaration: its walk ends where they do.
        std::vector<uint64_t> copy((words.size() + 1) / 2 + 1, 0);
        // The copy has 64-bit elements and the original range began at a multiple of eight, so the
        // reader meets the rounding words at the same places as the writer did.
        std::memcpy(copy.data(), words.data(), words.size() * 4);
        // The view ends with the last written word and leaves out the spare room of the copy.
        ThreadedRingBuffer view(copy.data(), static_cast<uint32_t>(words.size() * 4));
        GfxCommandReader reader(view);
        uint32_t last = 0;
        EXPECT_TRUE(reader.SkipCommand(last));
        EXPECT_EQ(words[0], last);
        EXPECT_EQ(words.size() * 4, view.GetReadCursor());
    }
}

TEST(GfxCommandStream, APointerAfterAnOddWordIsRoundedToEight)
{
    StreamingClient s;
    GfxDepthState depth;
    depth.depthWrite = 1;
    depth.depthFunc = 3;
    DeviceDepthState* entry = s.client.CreateDepthState(depth);
    const uint32_t start = s.Stream().GetWriteCursor();
    // The 16 bytes expected below hold only from a multiple of eight. From position 4 the pointer
    // would follow the id directly and the command would take 12.
    ASSERT_EQ(0u, start % 8);
    s.client.SetDepthState(entry);
    // id at 0, 4 bytes of rounding, the pointer at 8.
    EXPECT_EQ(start + 16, s.Stream().GetWriteCursor());
}

TEST(GfxCommandStream, UploadsAreInlineUpToHalfTheRingAndStreamedAbove)
{
    // A small ring so that half of it is a small upload.
    ThreadedRingBuffer ring(ThreadedRingBuffer::kModeSingleThreaded, 1 << 16);
    const uint32_t half = ring.GetCurrentSize() / 2;
    // One byte more than half, so the same pixels serve both sides of the limit.
    std::vector<uint8_t> pixels(half + 1, 0xAB);

    GfxCommandWriter writer(ring);
    writer.Data(pixels.data(), half, false, false);
    EXPECT_EQ(half, ring.GetWriteCursor()) << "exactly half is copied inline";

    ThreadedRingBuffer threaded(ThreadedRingBuffer::kModeThreaded, 1 << 16);
    GfxCommandWriter streamWriter(threaded);
    streamWriter.Data(pixels.data(), half + 1, false, false);
    // Size word, 16 chunks of 4,096 bytes and one of 4 bytes (padded), each with its marker.
    const uint32_t chunks = (half + 1 + 4095) / 4096;
    EXPECT_EQ(4u + (half + 1 + 3) / 4 * 4 + chunks * 4u, threaded.GetWriteCursor());
    const std::vector<uint32_t> head = StreamWords(threaded, 0, 8);
    EXPECT_EQ(half + 1, head[0]);
    // The first marker follows the 4-byte size word and a full step of 4,096 data bytes, at byte
    // 4,100.
    const std::vector<uint32_t> firstMarker = StreamWords(threaded, 4 + 4096, 4 + 4096 + 4);
    EXPECT_EQ(ThreadedRingBuffer::kStreamMarker, firstMarker[0]);

    // The reader makes the same three-way choice and gets the bytes back.
    GfxCommandReader reader(threaded);
    // One thread plays both sides here, so the whole upload has to be published before the read
    // starts; no writer would add more later.
    threaded.PublishWritePosition();
    std::vector<uint8_t> back(half + 1);
    // The reader must be given the size and flags of the write, since they decide which layout it
    // expects. Asked for `half` bytes it would take the inline path and read the size word as
    // pixels.
    ASSERT_TRUE(reader.Data(back.data(), half + 1, false, false));
    EXPECT_EQ(pixels, back);
}

TEST(GfxCommandStream, AnItemThatWouldStraddleTheEndGoesToPositionZero)
{
    ThreadedRingBuffer ring(ThreadedRingBuffer::kModeSingleThreaded, 64);
    GfxCommandWriter writer(ring);
    GfxCommandReader reader(ring);
    for (int i = 0; i < 13; ++i)
        writer.U32(static_cast<uint32_t>(i)); // 52 bytes
    ring.PublishWritePosition();
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(static_cast<uint32_t>(i), reader.U32());
    // Hands the 52 consumed bytes back to the writer, which needs the first 16 of them for the
    // record.
    ring.PublishReadPosition();
    // A 16-byte record does not fit in the 12 bytes left: both sides place it at 0.
    const uint32_t rect[4] = {7, 8, 9, 10};
    writer.Record(rect, 16);
    ring.PublishWritePosition();
    // Looks at the buffer directly, so the position is proven independently of the reader, which
    // then has to skip the same 12 bytes.
    EXPECT_EQ(0, std::memcmp(ring.GetBuffer(), rect, 16));
    const uint32_t* read = static_cast<const uint32_t*>(reader.Record(16));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(0, std::memcmp(read, rect, 16));
}

TEST(GfxCommandStream, TheSkippingReaderWalksWhatTheClientWrote)
{
    StreamingClient s;
    GfxDeviceClient& c = s.client;
    std::vector<uint8_t> pixels(32, 1);
    c.SetViewport(RectInt{0, 0, 8, 8});
    c.SetWorldMatrix(Matrix4x4f::identity);
    c.SetTextureName(TextureID(1), "wood");
    c.UploadTexture2D(TextureID(1), kTexDim2D, pixels.data(), pixels.size(), 4, 2, 4, 1, 0, 0, 0);
    c.InsertCPUFence();
    c.Present();
    s.Stream().PublishWritePosition();
    const uint32_t end = s.Stream().GetWriteCursor();

    GfxCommandReader reader(s.Stream());
    uint32_t last = 0;
    std::vector<uint32_t> seen;
    while (s.Stream().GetReadCursor() < end)
    {
        // An assertion and not an expectation: a command that cannot be walked might leave the
        // cursor where it is, and the loop would never end.
        ASSERT_TRUE(reader.SkipCommand(last));
        seen.push_back(last);
    }
    EXPECT_EQ((std::vector<uint32_t>{kCmdSetViewport, kCmdSetWorldMatrix, kCmdSetTextureName, kCmdUploadTexture2D,
                                     kCmdInsertCPUFence, kCmdPresent}),
              seen);
}

TEST(GfxCommandStream, AReservedIdTakesTheUnhandledPath)
{
    ThreadedRingBuffer ring(ThreadedRingBuffer::kModeSingleThreaded, 256);
    GfxCommandWriter writer(ring);
    // A declared command goes first so that the message has a previous id to name; `last` carries
    // that id, 10008, into the second call.
    writer.U32(kCmdBlendBarrier);
    writer.U32(10092);
    ring.PublishWritePosition();
    GfxCommandReader reader(ring);
    LogCapture log;
    uint32_t last = 0;
    EXPECT_TRUE(reader.SkipCommand(last));
    EXPECT_FALSE(reader.SkipCommand(last));
    EXPECT_EQ(std::vector<std::string>{"Gfx command not handled: 10092 (Last command: 10008)"}, LogCapture::Messages());
}

TEST(GfxCommandStream, ClientUploadsAreCopiedUpToHalfTheRingAndStreamedAbove)
{
    StreamingClient s;
    ThreadedRingBuffer& stream = s.Stream();
    const uint32_t half = stream.GetCurrentSize() / 2;
    std::vector<uint8_t> pixels(half + 8, 0x5A);

    // A small upload: the 40-byte record, then the bytes copied inline.
    uint32_t start = stream.GetWriteCursor();
    s.client.UploadTexture2D(TextureID(4), kTexDim2D, pixels.data(), 10, 1, 1, 4, 1, 0, 0, 0);
    // The id takes 4 bytes, the record 40, and the 10 data bytes are padded to 12.
    EXPECT_EQ(start + 4 + 40 + 12, stream.GetWriteCursor());
    std::vector<uint32_t> words = StreamWords(stream, start, start + 16);
    EXPECT_EQ(static_cast<uint32_t>(kCmdUploadTexture2D), words[0]);
    EXPECT_EQ(4u, words[1]);
    EXPECT_EQ(10u, words[3]) << "the data size";

    // Above half the ring: streamed in 4,096-byte steps, each followed by the marker.
    start = stream.GetWriteCursor();
    const uint32_t size = half + 4;
    s.client.UploadTexture2D(TextureID(5), kTexDim2D, pixels.data(), size, 1, 1, 4, 1, 0, 0, 0);
    const uint32_t chunks = (size + 4095) / 4096;
    // The terms are id, record, size word, data and one marker for each started step. The size is
    // a multiple of four already, so no padding is added.
    EXPECT_EQ(start + 4 + 40 + 4 + size + chunks * 4, stream.GetWriteCursor());
    EXPECT_EQ(size, StreamWords(stream, start + 44, start + 48)[0]) << "the size word";
    EXPECT_EQ(ThreadedRingBuffer::kStreamMarker, StreamWords(stream, start + 48 + 4096, start + 52 + 4096)[0]);

    // By reference (upload flag bit 0) only the pointer travels.
    start = stream.GetWriteCursor();
    s.client.UploadTexture2D(TextureID(6), kTexDim2D, pixels.data(), size, 1, 1, 4, 1, 1, 0, 0);
    // The pointer follows the id and record, rounded up to eight: a start of 0 gives 44 and so 48,
    // a start of 4 gives 48 without rounding.
    const uint32_t pointerAt = (start + 44 + 7) & ~7u;
    EXPECT_EQ(pointerAt + 8, stream.GetWriteCursor());
}
