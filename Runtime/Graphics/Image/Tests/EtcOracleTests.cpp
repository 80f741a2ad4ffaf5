// ETC1, ETC2 and EAC blocks decoded by us and by Mesa's own decoder: the blocks are
// uploaded as a compressed texture to an OpenGL ES 3 context (llvmpipe when there is no
// GPU), every texel is drawn into an RGBA8 framebuffer with texelFetch and read back.
// Skipped when no such context can be made.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/TestSupport/GLESReferenceDecoder.h"

namespace etc_oracle_test
{
struct OracleFormat
{
    TextureFormat format;
    GLenum glFormat;
    size_t blockBytes;
};

const OracleFormat kOracleFormats[] = {
    {kTexFormatETC2_RGB, GL_COMPRESSED_RGB8_ETC2, 8},
    {kTexFormatETC2_RGB_A1, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 8},
    {kTexFormatETC2_RGBA, GL_COMPRESSED_RGBA8_ETC2_EAC, 16},
};

void ExpectSameAsGL(GLESReferenceDecoder& gl, const OracleFormat& f, int width, int height,
                    const std::vector<uint8_t>& blocks, const char* what)
{
    const std::vector<uint8_t> expected = gl.Decode(f.glFormat, width, height, blocks);
    ASSERT_FALSE(expected.empty()) << what;
    std::vector<uint8_t> ours(expected.size(), 0xCD);
    ASSERT_TRUE(DecompressNativeTextureFormat(f.format, width, height, blocks.data(), width, height, ours.data()));
    for (size_t i = 0; i < ours.size(); i += 4)
    {
        if (std::memcmp(&ours[i], &expected[i], 4) != 0)
        {
            const size_t texel = i / 4;
            const size_t block = (texel / width / 4) * ((width + 3) / 4) + (texel % width) / 4;
            uint64_t value = 0;
            for (size_t b = 0; b < f.blockBytes; ++b)
                value = (value << 8) | blocks[block * f.blockBytes + (f.blockBytes == 16 ? b + 8 : b) % 16];
            ADD_FAILURE() << what << " format " << f.format << " texel " << texel % width << "," << texel / width
                          << " ours (" << int(ours[i]) << " " << int(ours[i + 1]) << " " << int(ours[i + 2]) << " "
                          << int(ours[i + 3]) << ") GL (" << int(expected[i]) << " " << int(expected[i + 1]) << " "
                          << int(expected[i + 2]) << " " << int(expected[i + 3]) << ") colour block " << std::hex
                          << value;
            return;
        }
    }
}

TEST(EtcOracle, HandBuiltBlocksMatchTheGL)
{
    GLESReferenceDecoder* gl = GLESReferenceDecoder::Get();
    if (gl == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context";
    // One block of each mode: individual, differential, T (red overflows), H (green
    // overflows), planar (blue overflows), each with varied indices.
    const uint64_t indices = 0x5A3C96E1F00F1234ull & 0xFFFFFFFFull;
    const uint64_t colorBlocks[] = {
        (0x9ull << 60) | (0x2ull << 56) | (0x7ull << 52) | (0xEull << 48) | (0x1ull << 44) | (0xCull << 40) |
            (3ull << 37) | (5ull << 34) | (1ull << 32) | indices,
        (20ull << 59) | (3ull << 56) | (9ull << 51) | (6ull << 48) | (27ull << 43) | (1ull << 40) | (6ull << 37) |
            (2ull << 34) | (1ull << 33) | indices,
        (30ull << 59) | (3ull << 56) | (9ull << 51) | (1ull << 48) | (12ull << 43) | (5ull << 40) | (1ull << 37) |
            (4ull << 34) | (1ull << 33) | (1ull << 32) | indices,
        (12ull << 59) | (1ull << 56) | (30ull << 51) | (2ull << 48) | (12ull << 43) | (5ull << 40) | (7ull << 37) |
            (4ull << 34) | (1ull << 33) | indices,
        (12ull << 59) | (1ull << 56) | (12ull << 51) | (1ull << 48) | (31ull << 43) | (3ull << 40) | (3ull << 37) |
            (6ull << 34) | (1ull << 33) | (1ull << 32) | indices,
    };
    std::vector<uint8_t> rgb, rgba;
    for (uint64_t block : colorBlocks)
    {
        for (int i = 7; i >= 0; --i)
            rgb.push_back(static_cast<uint8_t>(block >> (8 * i)));
        // Each with an alpha block of its own: base, multiplier, table vary.
        const uint64_t alpha = ((block >> 24) & 0xFFFFull) << 48 | (block & 0xFFFFFFFFFFFFull);
        for (int i = 7; i >= 0; --i)
            rgba.push_back(static_cast<uint8_t>(alpha >> (8 * i)));
        for (int i = 7; i >= 0; --i)
            rgba.push_back(static_cast<uint8_t>(block >> (8 * i)));
    }
    // Five blocks side by side, then the same with the opaque bit of every block flipped.
    ExpectSameAsGL(*gl, kOracleFormats[0], 20, 4, rgb, "hand-built");
    ExpectSameAsGL(*gl, kOracleFormats[1], 20, 4, rgb, "hand-built");
    std::vector<uint8_t> flipped = rgb;
    for (size_t b = 0; b < flipped.size(); b += 8)
        flipped[b + 3] ^= 0x02;
    ExpectSameAsGL(*gl, kOracleFormats[1], 20, 4, flipped, "hand-built, opaque bit flipped");
    ExpectSameAsGL(*gl, kOracleFormats[2], 20, 4, rgba, "hand-built");
}

TEST(EtcOracle, SeededRandomBlocksMatchTheGL)
{
    GLESReferenceDecoder* gl = GLESReferenceDecoder::Get();
    if (gl == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context";
    std::mt19937 random(45);
    for (const OracleFormat& f : kOracleFormats)
        for (const auto& [width, height] : {std::pair<int, int>{64, 64}, {13, 7}, {4, 4}})
        {
            const size_t blocks = static_cast<size_t>((width + 3) / 4) * ((height + 3) / 4);
            std::vector<uint8_t> data(blocks * f.blockBytes);
            for (uint8_t& b : data)
                b = static_cast<uint8_t>(random());
            // Stored data of sides that are not multiples of 4 ends inside the last blocks
            // (the image library's size); the GL reads whole blocks, we read zeros past the end.
            const size_t stored = static_cast<size_t>(CalculateImageSize64(width, height, f.format));
            std::fill(data.begin() + static_cast<ptrdiff_t>(std::min(stored, data.size())), data.end(), 0);
            ExpectSameAsGL(*gl, f, width, height, data, "random");
        }
}

// ETC1 data is valid ETC2 data: the ETC1 format decodes with the same decoder.
TEST(EtcOracle, ValidEtc1BlocksDecodeAsEtc2)
{
    GLESReferenceDecoder* gl = GLESReferenceDecoder::Get();
    if (gl == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context";
    std::mt19937 random(1);
    std::vector<uint8_t> data;
    for (int block = 0; block < 64; ++block)
    {
        uint64_t value = (static_cast<uint64_t>(random()) << 32) | random();
        if ((value >> 33) & 1)
        {
            // A differential block whose deltas never leave the 5-bit range.
            for (int channel = 0; channel < 3; ++channel)
            {
                const int shift = 59 - channel * 8;
                const uint64_t base = 8 + (value >> shift) % 16;
                value &= ~(0x1Full << shift);
                value |= base << shift;
            }
        }
        for (int i = 7; i >= 0; --i)
            data.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    const std::vector<uint8_t> expected = gl->Decode(GL_COMPRESSED_RGB8_ETC2, 32, 32, data);
    ASSERT_FALSE(expected.empty());
    std::vector<uint8_t> ours(expected.size());
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC1_RGB, 32, 32, data.data(), 32, 32, ours.data()));
    EXPECT_EQ(expected, ours);
}
} // namespace etc_oracle_test
