/*
 * Checks the codec factories, LZ4 and LZMA through the calls their users make. LZ4 data is packed
 * on the spot from SampleBytes; LZMA has no compressor here, so one fixed packed sample is decoded
 * and compared with the text LzmaSampleText rebuilds. Decompress and DecompressStream take their
 * sizes as in-out values: bytes available become bytes consumed, and capacity becomes bytes
 * produced, so a size must be set again before it is reused. Stream tests create a context, feed
 * it and destroy it. The last test limits how much memory forged property bytes can make the
 * decoder allocate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/Tests/LargestAllocationProbe.h"
#include "Runtime/Files/Compression/Compression.h"

namespace
{
// The text below, packed once as raw LZMA (5 property bytes, 64 KiB dictionary, end mark).
std::string LzmaSampleText()
{
    // The result must stay byte for byte what was packed into kLzmaSample, so a change here needs
    // a new sample. Each sentence has 30 characters, which gives 1800 bytes in all.
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "Wood burns slowly in stove " + std::to_string(i % 7) + ". ";
    return text;
}

// Tests below patch copies of this by index: 0 is the property byte, 1 to 4 are the window size
// with the low byte first, and 5 is the first byte of the range coder.
const std::vector<uint8_t> kLzmaSample = {
    0x5d, 0x00, 0x00, 0x01, 0x00, 0x00, 0x2b, 0x9b, 0xec, 0xc8, 0x20, 0x31, 0x1d, 0x5d, 0x37, 0x5c, 0x29, 0x61,
    0xe0, 0xc2, 0xac, 0x31, 0xa8, 0x3c, 0xf8, 0x82, 0x5c, 0x51, 0x93, 0xd7, 0xb2, 0x52, 0xd8, 0x49, 0x5f, 0x2c,
    0x1c, 0x57, 0x1c, 0x98, 0x19, 0xfb, 0x81, 0xd5, 0xc6, 0xe7, 0xe6, 0x44, 0xa0, 0x45, 0xac, 0x32, 0xac, 0x0a,
    0x30, 0x30, 0x3c, 0xbd, 0xe0, 0x9a, 0x82, 0xfb, 0x3e, 0x4c, 0x0c, 0xac, 0xb6, 0x56, 0x44, 0x1f, 0xff, 0xd4,
    0xe7, 0xf8, 0x00};

// The seed is fixed, so a given size yields the same bytes in each run and a failure can be
// repeated.
std::vector<uint8_t> SampleBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i)
    {
        // Unsigned arithmetic wraps by definition, so overflow is harmless here. The noise is
        // taken from the top byte, since the low bits of such a generator repeat after short
        // periods. In each group of 64 bytes the first 32 hold the group number: bytes 64 to 95
        // are all 1.
        state = state * 1103515245u + 12345u;
        // Half predictable, half noise: compressible but not trivially.
        bytes[i] = (i % 64) < 32 ? static_cast<uint8_t>(i / 64) : static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}
} // namespace

TEST(Compression, FactoriesGiveOnlyTheImplementedCodecs)
{
    struct Case
    {
        CompressionType type;
        bool compressor;
        bool decompressor;
        // Looked at only when a decompressor exists. LZ4HC expects plain LZ4 because both write
        // the same block format and one decoder serves them.
        CompressionType decodes;
    };
    const Case cases[] = {
        {kCompressionNone, false, false, kCompressionNone},
        {kCompressionLzma, false, true, kCompressionLzma},
        {kCompressionLz4, true, true, kCompressionLz4},
        {kCompressionLz4HC, false, true, kCompressionLz4},
        {static_cast<CompressionType>(4), false, false, kCompressionNone},
    };
    for (const Case& c : cases)
    {
        ICompressor* compressor = CreateCompressor(c.type, kMemFile);
        IDecompressor* decompressor = CreateDecompressor(c.type, kMemFile);
        EXPECT_EQ(compressor != nullptr, c.compressor) << c.type;
        EXPECT_EQ(decompressor != nullptr, c.decompressor) << c.type;
        if (decompressor != nullptr)
        {
            EXPECT_EQ(decompressor->GetCompressionType(), c.decodes);
        }
        // Reached with null pointers for types that have no codec, so both destroy functions must
        // accept null.
        DestroyCompressor(compressor, kMemFile);
        DestroyDecompressor(decompressor, kMemFile);
    }
}

TEST(Compression, Lz4RoundTripAndBound)
{
    Lz4Compressor compressor;
    Lz4Decompressor decompressor;
    // The bound is the input, plus one byte for each full 255, plus 16: 1000 + 3 + 16 = 1019.
    EXPECT_EQ(compressor.GetMaxCompressedSize(1000), 1000u + 1000u / 255u + 16u);
    // One byte more than the largest input LZ4 accepts. Zero means that no bound exists.
    EXPECT_EQ(compressor.GetMaxCompressedSize(0x7E000001u), 0u);

    // One byte can only be stored as a literal, and 70000 goes beyond the 64 KiB that an LZ4 match
    // can reach back.
    for (size_t size : {size_t(1), size_t(100), size_t(70000)})
    {
        const std::vector<uint8_t> input = SampleBytes(size);
        std::vector<uint8_t> packed(compressor.GetMaxCompressedSize(size));
        size_t packedSize = packed.size();
        ASSERT_TRUE(compressor.Compress(input.data(), input.size(), packed.data(), &packedSize, 0));
        std::vector<uint8_t> output(size);
        size_t sourceSize = packedSize;
        size_t outputSize = output.size();
        ASSERT_TRUE(decompressor.Decompress(packed.data(), &sourceSize, output.data(), &outputSize));
        // The decoder must report the whole block as consumed, not just produce the right output.
        EXPECT_EQ(sourceSize, packedSize);
        EXPECT_EQ(outputSize, size);
        EXPECT_EQ(output, input);
    }
}

TEST(Compression, Lz4RefusesOversizedArgumentsAndBadInput)
{
    Lz4Compressor compressor;
    Lz4Decompressor decompressor;
    uint8_t buffer[64] = {};
    // Deliberately far above the real 64 bytes. The refusal has to come from the number alone.
    size_t capacity = 0x7FFFFFFF;
    EXPECT_FALSE(compressor.Compress(buffer, 10, buffer, &capacity, 0));
    // Here the claimed size is the source, so actually decoding it would read far past the array.
    size_t tooBig = 0x7FFFFFFF;
    size_t out = sizeof(buffer);
    EXPECT_FALSE(decompressor.Decompress(buffer, &tooBig, buffer, &out));

    const std::vector<uint8_t> input = SampleBytes(5000);
    std::vector<uint8_t> packed(compressor.GetMaxCompressedSize(input.size()));
    size_t packedSize = packed.size();
    ASSERT_TRUE(compressor.Compress(input.data(), input.size(), packed.data(), &packedSize, 0));
    std::vector<uint8_t> output(input.size());

    // Truncated input, an output buffer that is too small, and garbage: errors, no overrun.
    size_t truncated = packedSize / 2;
    size_t outputSize = output.size();
    EXPECT_FALSE(decompressor.Decompress(packed.data(), &truncated, output.data(), &outputSize));
    size_t whole = packedSize;
    size_t small = 100;
    EXPECT_FALSE(decompressor.Decompress(packed.data(), &whole, output.data(), &small));
    // The first 0xF0 announces 15 literals plus an extension. The next 0xF0 adds 240 and, being
    // below 255, ends it. That makes 255 literals, more than the 200-byte input holds.
    std::vector<uint8_t> garbage(200, 0xF0);
    size_t garbageSize = garbage.size();
    outputSize = output.size();
    EXPECT_FALSE(decompressor.Decompress(garbage.data(), &garbageSize, output.data(), &outputSize));
}

TEST(Compression, Lz4PrefixDecodesAtLeastWhatIsWanted)
{
    Lz4Compressor compressor;
    Lz4Decompressor decompressor;
    const std::vector<uint8_t> input = SampleBytes(70000);
    std::vector<uint8_t> packed(compressor.GetMaxCompressedSize(input.size()));
    size_t packedSize = packed.size();
    ASSERT_TRUE(compressor.Compress(input.data(), input.size(), packed.data(), &packedSize, 0));

    // The last value asks for more than the block contains, so the check below caps what is wanted
    // at the input size.
    for (size_t wanted : {size_t(1), size_t(4096), size_t(35000), size_t(69999), size_t(70000), size_t(90000)})
    {
        std::vector<uint8_t> output(input.size());
        size_t produced = 0;
        ASSERT_TRUE(
            decompressor.DecompressPrefix(packed.data(), packedSize, output.data(), output.size(), wanted, &produced))
            << wanted;
        // The decoder may stop later than asked but not earlier. Whatever it reports as produced
        // must match the input.
        EXPECT_GE(produced, std::min(wanted, input.size())) << wanted;
        ASSERT_LE(produced, input.size()) << wanted;
        EXPECT_EQ(0, memcmp(output.data(), input.data(), produced)) << wanted;
    }

    // Input cut before the wanted bytes is refused. Garbage may parse as literals (a block
    // carries no checksum), but never writes or claims more than the capacity.
    std::vector<uint8_t> output(input.size());
    size_t produced = 0;
    // Half of the sample is noise that cannot be packed, so a quarter of the block falls far short
    // of 60000 bytes.
    EXPECT_FALSE(decompressor.DecompressPrefix(packed.data(), packedSize / 4, output.data(), output.size(), 60000,
                                               &produced));
    const std::vector<uint8_t> garbage(200, 0xF0);
    std::vector<uint8_t> small(64);
    // The wish for 100 bytes exceeds the 64-byte capacity on purpose. Either result is accepted;
    // only a success that claims more than 64 is wrong.
    produced = 0;
    if (decompressor.DecompressPrefix(garbage.data(), garbage.size(), small.data(), small.size(), 100, &produced))
    {
        EXPECT_LE(produced, small.size());
    }

    // A codec that cannot stop early decodes the whole block.
    LzmaDecompressor lzma;
    // Only one byte is wanted, yet the count returned must cover the full text.
    size_t whole = 0;
    const std::string text = LzmaSampleText();
    std::vector<char> plain(text.size() + 16);
    ASSERT_TRUE(lzma.DecompressPrefix(kLzmaSample.data(), kLzmaSample.size(), plain.data(), plain.size(), 1, &whole));
    EXPECT_EQ(std::string(plain.data(), whole), text);
}

TEST(Compression, LzmaOneCallDecodesAKnownStream)
{
    LzmaDecompressor decompressor;
    const std::string expected = LzmaSampleText();
    // Room beyond the text means that the end has to be found from the end mark, not from a full
    // buffer.
    std::vector<char> output(expected.size() + 16);
    size_t sourceSize = kLzmaSample.size();
    size_t outputSize = output.size();
    ASSERT_TRUE(decompressor.Decompress(kLzmaSample.data(), &sourceSize, output.data(), &outputSize));
    EXPECT_EQ(sourceSize, kLzmaSample.size());
    ASSERT_EQ(outputSize, expected.size());
    EXPECT_EQ(std::string(output.data(), outputSize), expected);
}

TEST(Compression, LzmaCorruptOrTruncatedInputFails)
{
    LzmaDecompressor decompressor;
    std::vector<char> output(4096);

    // Less than the five property bytes, so decoding cannot even start.
    size_t shortSource = 4;
    size_t outputSize = output.size();
    EXPECT_FALSE(decompressor.Decompress(kLzmaSample.data(), &shortSource, output.data(), &outputSize));

    // Cuts off the end mark along with some data, so the stream has no valid end.
    size_t truncated = kLzmaSample.size() - 20;
    outputSize = output.size();
    EXPECT_FALSE(decompressor.Decompress(kLzmaSample.data(), &truncated, output.data(), &outputSize));

    // Property byte beyond the valid range (lc/lp/pb must give a value below 225).
    std::vector<uint8_t> badProperties = kLzmaSample;
    // The valid values number 9 * 5 * 5 = 225, for lc, lp and pb together; 0xFF is 255.
    badProperties[0] = 0xFF;
    size_t sourceSize = badProperties.size();
    outputSize = output.size();
    EXPECT_FALSE(decompressor.Decompress(badProperties.data(), &sourceSize, output.data(), &outputSize));

    // The range coder's first byte must be zero.
    std::vector<uint8_t> corrupt = kLzmaSample;
    corrupt[5] = 0x80;
    sourceSize = corrupt.size();
    outputSize = output.size();
    EXPECT_FALSE(decompressor.Decompress(corrupt.data(), &sourceSize, output.data(), &outputSize));

    // Flipped bits in the middle decode to something or fail, but never overrun.
    for (size_t at = 6; at < kLzmaSample.size(); at += 7)
    {
        std::vector<uint8_t> flipped = kLzmaSample;
        // Whether the damaged stream decodes is left open, so the return value is ignored. The
        // capacity is given as 64 although the buffer is larger, and the reported size must
        // respect it either way.
        flipped[at] ^= 0x5A;
        sourceSize = flipped.size();
        outputSize = 64;
        decompressor.Decompress(flipped.data(), &sourceSize, output.data(), &outputSize);
        EXPECT_LE(outputSize, 64u);
    }
}

TEST(Compression, LzmaStreamFedByteByByteMatchesOneCall)
{
    LzmaDecompressor decompressor;
    const std::string expected = LzmaSampleText();
    // Starts null so that the first create allocates a context. The second create is given the
    // same pointer and reuses it.
    void* context = nullptr;
    ASSERT_TRUE(decompressor.CreateStreamContext(&context, kStreamSizeUnknown));

    // Feeds the sample in pieces of the given size and returns the decoded text, or an error
    // marker that cannot equal the expected text.
    auto decodeAll = [&](size_t step) {
        std::string out;
        size_t offset = 0;
        // Much smaller than the text, so output fills up while input is still waiting and both
        // sides have to resume correctly.
        char buffer[37];
        // Bounds the loop if the decoder stops making progress. The text is then incomplete and
        // the comparison fails instead of the test hanging.
        int guard = 0;
        while (guard++ < 100000)
        {
            // The five property bytes come in one piece; the decoder needs them together.
            const size_t available = std::min(offset == 0 ? std::max<size_t>(step, 5) : step,
                                              kLzmaSample.size() - offset);
            size_t sourceSize = available;
            size_t outputSize = sizeof(buffer);
            // Stays true once all input is used. Later rounds then pass zero bytes and only drain
            // output that is still held back.
            const bool last = offset + available == kLzmaSample.size();
            if (!decompressor.DecompressStream(context, kLzmaSample.data() + offset, &sourceSize, buffer, &outputSize,
                                               last))
                return std::string("<error>");
            // Advances by what was consumed, not by what was offered; the rest is offered again in
            // the next round.
            offset += sourceSize;
            out.append(buffer, outputSize);
            // A completely filled buffer may mean that more output is pending, so the loop ends
            // only when the last input is used up and the buffer has room left.
            if (last && sourceSize == available && outputSize < sizeof(buffer))
                break;
        }
        return out;
    };

    EXPECT_EQ(decodeAll(1), expected);
    // A second create resets the started context: the next stream reads its own properties.
    ASSERT_TRUE(decompressor.CreateStreamContext(&context, kStreamSizeUnknown));
    EXPECT_EQ(decodeAll(kLzmaSample.size()), expected);
    decompressor.DestroyStreamContext(context);

    // A null context is refused before the other null pointers are touched.
    EXPECT_FALSE(decompressor.DecompressStream(nullptr, kLzmaSample.data(), nullptr, nullptr, nullptr, true));
}

TEST(Compression, LzmaStreamWithTruncatedLastInputFails)
{
    LzmaDecompressor decompressor;
    void* context = nullptr;
    ASSERT_TRUE(decompressor.CreateStreamContext(&context, kStreamSizeUnknown));
    std::vector<char> output(4096);
    size_t sourceSize = kLzmaSample.size() - 10;
    size_t outputSize = output.size();
    // The final true says that no more input follows, which turns the missing end into an error.
    // With false, the same shortage would just mean waiting for the next piece.
    EXPECT_FALSE(decompressor.DecompressStream(context, kLzmaSample.data(), &sourceSize, output.data(), &outputSize,
                                               true));
    decompressor.DestroyStreamContext(context);
}

TEST(Compression, LzmaStreamRejectsCorruptProperties)
{
    LzmaDecompressor decompressor;
    void* context = nullptr;
    ASSERT_TRUE(decompressor.CreateStreamContext(&context, kStreamSizeUnknown));
    std::vector<uint8_t> bad = kLzmaSample;
    bad[0] = 0xFF;
    char buffer[64];
    size_t sourceSize = bad.size();
    size_t outputSize = sizeof(buffer);
    EXPECT_FALSE(decompressor.DecompressStream(context, bad.data(), &sourceSize, buffer, &outputSize, true));
    // Three bytes cannot hold the five property bytes, and the last flag rules out that the others
    // follow.
    size_t tooShort = 3;
    outputSize = sizeof(buffer);
    EXPECT_FALSE(decompressor.DecompressStream(context, kLzmaSample.data(), &tooShort, buffer, &outputSize, true));
    decompressor.DestroyStreamContext(context);
}

namespace
{
// Decodes the whole sample as one stream of the given announced size.
bool DecodeSampleStream(const std::vector<uint8_t>& sample, uint64_t streamSize, std::string& out)
{
    // Returns false both when the context cannot be created and when decoding fails, so callers
    // see a refusal at either stage as the same result.
    LzmaDecompressor decompressor;
    void* context = nullptr;
    if (!decompressor.CreateStreamContext(&context, streamSize))
        return false;
    std::vector<char> buffer(4096);
    size_t sourceSize = sample.size();
    size_t outputSize = buffer.size();
    const bool ok = decompressor.DecompressStream(context, sample.data(), &sourceSize, buffer.data(), &outputSize, true);
    decompressor.DestroyStreamContext(context);
    // Empties the text after a failure, so no partly decoded bytes reach the caller.
    out.assign(buffer.data(), ok ? outputSize : 0);
    return ok;
}
} // namespace

// The property bytes announce the window the decoder allocates whole. A forged 4 GiB
// window is cut to what the stream can produce; what is still too large fails the
// stream before anything is allocated for it.
TEST(Compression, LzmaStreamWindowIsBoundByTheStreamSize)
{
    const std::string expected = LzmaSampleText();
    std::vector<uint8_t> forged = kLzmaSample;
    // The window field now reads 0xFFFFFFFF, one byte short of 4 GiB. The data after it is
    // unchanged, so the stream still decodes if the window is cut down.
    forged[1] = forged[2] = forged[3] = forged[4] = 0xFF;

    struct Case
    {
        const char* what;
        uint64_t streamSize;
        bool decodes;
    };
    // A known size lets the window shrink to fit. An unknown one gives nothing to shrink it to,
    // and a size just above the ceiling still leaves it too large.
    const Case cases[] = {
        {"known size", expected.size(), true},
        {"known size below the smallest window", 100, true},
        {"unknown size", kStreamSizeUnknown, false},
        {"size larger than the ceiling", LzmaDecompressor::kMaxLzmaStreamDictionary + 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so one case's largest allocation cannot count against the next.
        LargestAllocationProbe probe;
        std::string out;
        EXPECT_EQ(DecodeSampleStream(forged, c.streamSize, out), c.decodes);
        if (c.decodes)
        {
            // A stream announced as 100 bytes may end before the full text, so the output is
            // compared with a prefix of its own length.
            EXPECT_EQ(out, expected.substr(0, out.size()));
        }
        // The limit is 8 MiB. It is checked for refused streams too, since the refusal must come
        // before the large allocation.
        EXPECT_TRUE(probe.StayedBelow(8u << 20)) << probe.GetLargest();
    }

    // A window at the ceiling is what a genuine stream may ask for, known size or not.
    std::vector<uint8_t> largest = kLzmaSample;
    const uint32_t ceiling = static_cast<uint32_t>(LzmaDecompressor::kMaxLzmaStreamDictionary);
    // Writes the ceiling with the low byte first, as the property bytes store it; 0x00010000 would
    // become 00 00 01 00.
    for (int i = 0; i < 4; ++i)
        largest[1 + i] = uint8_t(ceiling >> (8 * i));
    std::string out;
    EXPECT_TRUE(DecodeSampleStream(largest, expected.size(), out));
    EXPECT_EQ(out, expected);
}
