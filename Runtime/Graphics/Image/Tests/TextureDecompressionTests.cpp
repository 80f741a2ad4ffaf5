// The software decoders of block-compressed formats: hand-built blocks with values worked
// out from the formats' definitions, ASTC against the codec library itself, the dispatch,
// the warning lines, and random blocks of every format (the decoders must stay inside
// their blocks and the destination).
#include <gtest/gtest.h>

#include <astcenc.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

namespace texture_decompression_test
{
// An ETC block as the 8 bytes of its big-endian 64-bit value.
std::vector<uint8_t> EtcBytes(uint64_t block)
{
    std::vector<uint8_t> bytes(8);
    // Byte 0 takes bits 63 to 56, so the tests can place fields with shifts that count from the
    // low end of the whole block value.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(block >> (56 - 8 * i));
    return bytes;
}

// Channels are int, so a failed comparison prints numbers where uint8_t would print characters.
// The operators stand in this namespace so that argument-dependent lookup finds them from inside
// the googletest macros.
struct Rgba
{
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// The width is the row length of the buffer being read, which for a clipped or padded decode is
// the destination's and not the image's. With width 5, texel (1, 2) starts at byte (2 * 5 + 1) * 4
// = 44.
Rgba TexelAt(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Decodes into a packed buffer of the image's own size. The 0xCD fill makes a texel the decoder
// leaves alone show as 205 in all channels. ASSERT cannot be used in a function that returns a
// value, so after a refusal the buffer still goes back to the caller.
std::vector<uint8_t> Decode(TextureFormat format, int width, int height, const std::vector<uint8_t>& blocks)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0xCD);
    EXPECT_TRUE(DecompressNativeTextureFormat(format, width, height, blocks.data(), width, height, rgba.data()));
    return rgba;
}

// Differential mode, base colour (16, 16, 16) in 5 bits, no delta.
constexpr uint64_t kEtcGrey = (16ull << 59) | (16ull << 51) | (16ull << 43) | (1ull << 33);

// The 5-bit 16 widens by repeating its top bits: (16 << 3) | (16 >> 2) = 132. All index bits are
// 0, so each texel adds the small modifier of table 0, which is 2, giving 134.
TEST(EtcDecoder, DifferentialBlockWithTableZero)
{
    for (TextureFormat format : {kTexFormatETC1_RGB, kTexFormatETC2_RGB})
    {
        const std::vector<uint8_t> rgba = Decode(format, 4, 4, EtcBytes(kEtcGrey));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ((Rgba{134, 134, 134, 255}), TexelAt(rgba, 4, i % 4, i / 4)) << format << " texel " << i;
    }
}

// A 4-bit channel widens by multiplying by 17, so the top sub-block is (255, 0, 136) and the
// bottom one (0, 255, 136). One modifier goes to all three channels, and each is then clamped:
// texel (0, 0) adds 5 for (260, 5, 141), stored as (255, 5, 141).
TEST(EtcDecoder, IndividualModeSubBlocksAndModifiers)
{
    // Individual mode: sub-block colours 4 bits each; red 15 / 0, green 0 / 15, blue 8 / 8.
    // Tables 1 (5, 17) and 7 (47, 183); flip set: the sub-blocks are the top and bottom rows.
    uint64_t block = (15ull << 60) | (0ull << 56) | (0ull << 52) | (15ull << 48) | (8ull << 44) | (8ull << 40) |
                     (1ull << 37) | (7ull << 34) | (1ull << 32);
    // Texel (1, 0): index 1 (+b); texel (2, 3): index 3 (-b); texel (3, 1): index 2 (-a).
    block |= 1ull << (1 * 4 + 0);
    // Indices are stored by column: texel (x, y) has its low bit at x * 4 + y and its high bit 16
    // places above. Texel (2, 3) therefore needs bits 27 and 11 for index 3; its blue is 136 - 183
    // = -47, clamped to 0.
    block |= (1ull << (16 + 2 * 4 + 3)) | (1ull << (2 * 4 + 3));
    block |= 1ull << (16 + 3 * 4 + 1);
    const std::vector<uint8_t> rgba = Decode(kTexFormatETC1_RGB, 4, 4, EtcBytes(block));
    EXPECT_EQ((Rgba{255, 5, 141, 255}), TexelAt(rgba, 4, 0, 0)) << "index 0 adds a";
    EXPECT_EQ((Rgba{255, 17, 153, 255}), TexelAt(rgba, 4, 1, 0));
    EXPECT_EQ((Rgba{250, 0, 131, 255}), TexelAt(rgba, 4, 3, 1));
    EXPECT_EQ((Rgba{0, 72, 0, 255}), TexelAt(rgba, 4, 2, 3)) << "bottom sub-block: 255 - 183 green";
    EXPECT_EQ((Rgba{47, 255, 183, 255}), TexelAt(rgba, 4, 0, 2));
}

// In this format bit 33 is the opaque flag and no longer selects differential mode, so clearing it
// leaves the base at 132. Table 0 then means 0, 8, transparent, -8 for indices 0 to 3, against 2,
// 8, -2, -8 when the flag is set.
TEST(EtcDecoder, PunchThroughTexelsAreTransparentBlack)
{
    // Opaque bit clear: index 2 is transparent, index 0 takes no modifier.
    uint64_t block = kEtcGrey & ~(1ull << 33);
    block |= 1ull << 16; // texel (0, 0): msb 1, lsb 0
    block |= (1ull << (16 + 5)) | (1ull << 5); // texel (1, 1): index 3
    const std::vector<uint8_t> rgba = Decode(kTexFormatETC2_RGB_A1, 4, 4, EtcBytes(block));
    EXPECT_EQ((Rgba{0, 0, 0, 0}), TexelAt(rgba, 4, 0, 0));
    EXPECT_EQ((Rgba{132, 132, 132, 255}), TexelAt(rgba, 4, 2, 2)) << "index 0 without modifier";
    EXPECT_EQ((Rgba{124, 124, 124, 255}), TexelAt(rgba, 4, 1, 1)) << "index 3 still subtracts b";
    // With the opaque bit set the same block is an ordinary differential block.
    const std::vector<uint8_t> opaque = Decode(kTexFormatETC2_RGB_A1, 4, 4, EtcBytes(block | (1ull << 33)));
    EXPECT_EQ((Rgba{130, 130, 130, 255}), TexelAt(opaque, 4, 0, 0));
    EXPECT_EQ((Rgba{134, 134, 134, 255}), TexelAt(opaque, 4, 2, 2));
}

// Each 16-byte block holds 8 alpha bytes and then 8 colour bytes, hence the order of the inserts.
// Alpha is base + modifier * multiplier, clamped to 0..255.
TEST(EtcDecoder, EacAlphaBlocks)
{
    // Base 128 with multiplier 0: alpha 128 whatever the table and indices.
    const uint64_t flat = (128ull << 56) | (0ull << 52) | (13ull << 48) | 0x0000FFFFFFFFFFFFull;
    std::vector<uint8_t> blocks = EtcBytes(flat);
    const std::vector<uint8_t> color = EtcBytes(kEtcGrey);
    blocks.insert(blocks.end(), color.begin(), color.end());
    std::vector<uint8_t> rgba = Decode(kTexFormatETC2_RGBA, 4, 4, blocks);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((Rgba{134, 134, 134, 128}), TexelAt(rgba, 4, i % 4, i / 4)) << i;

    // Base 250, multiplier 3, table 0 (-3 -6 -9 -15 2 5 8 14): texel a index 7 clamps at 255,
    // texel b (x 0, y 1) index 3 gives 250 - 45.
    const uint64_t varied = (250ull << 56) | (3ull << 52) | (0ull << 48) | (7ull << 45) | (3ull << 42);
    // The 3-bit indices run by column from bit 47 down, so texel (0, 0) is followed by (0, 1).
    // Index 7 gives 250 + 3 * 14 = 292, clamped to 255; the indices left at 0 subtract 3 * 3.
    blocks = EtcBytes(varied);
    blocks.insert(blocks.end(), color.begin(), color.end());
    rgba = Decode(kTexFormatETC2_RGBA, 4, 4, blocks);
    EXPECT_EQ(255, TexelAt(rgba, 4, 0, 0).a);
    EXPECT_EQ(205, TexelAt(rgba, 4, 0, 1).a);
    EXPECT_EQ(241, TexelAt(rgba, 4, 1, 0).a) << "index 0: 250 - 9";
}

// The block grid follows the image size, while writes are bounded by the destination. The second
// block column gives one texel per row, and the second block row starts at y = 4, below the 3
// destination rows. Those rows fill 60 bytes; the 16 after them are a guard area.
TEST(EtcDecoder, BlocksAreClippedToTheDestination)
{
    // A 6 x 5 image has 2 x 2 blocks; a 5 x 3 destination takes what fits, nothing more.
    std::vector<uint8_t> blocks;
    for (int i = 0; i < 4; ++i)
    {
        const std::vector<uint8_t> b = EtcBytes(kEtcGrey);
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    std::vector<uint8_t> destination(5 * 3 * 4 + 16, 0xCD);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC2_RGB, 6, 5, blocks.data(), 5, 3, destination.data()));
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ((Rgba{134, 134, 134, 255}), TexelAt(destination, 5, i % 5, i / 5)) << i;
    for (size_t i = 60; i < destination.size(); ++i)
        EXPECT_EQ(0xCD, destination[i]) << "nothing written past the destination";
}

// PVRTC ---------------------------------------------------------------------------------------

// Colour words: opaque red in A (5-5-4) and opaque blue in B (5-5-5).
constexpr uint32_t kPvrtcRedA = 0x8000u | (31u << 10);
// The top bit of each half marks that colour as opaque. Both constants leave bit 0 clear, because
// it is the modulation mode flag, which the tests add separately.
constexpr uint32_t kPvrtcBlueB = 0x80000000u | (31u << 16);

// Writes the modulation word and then the colour word, each little-endian. The index is the
// block's place in storage, which follows the twiddled order and not the rows of the image.
void PutPvrtcBlock(std::vector<uint8_t>& data, size_t index, uint32_t modulation, uint32_t colors)
{
    for (int i = 0; i < 4; ++i)
    {
        data[index * 8 + i] = static_cast<uint8_t>(modulation >> (8 * i));
        data[index * 8 + 4 + i] = static_cast<uint8_t>(colors >> (8 * i));
    }
}

// PVRTC blends neighbouring blocks, so the data covers at least 2 x 2 blocks of 8 bytes, even for
// an image smaller than one block. With weight 3 of 8 towards B, red is 255 * 5 / 8 = 159 and blue
// 255 * 3 / 8 = 95, rounded down.
TEST(PvrtcDecoder, TwoByTwoImageReadsItsFourBlocks)
{
    EXPECT_EQ(32, CalculatePVRTCDataSize(false, 2, 2));
    // Exactly 32 bytes: a read past them is caught by the address sanitizer.
    std::vector<uint8_t> data(32);
    for (size_t i = 0; i < 4; ++i)
        PutPvrtcBlock(data, i, 0x55555555u, kPvrtcRedA | kPvrtcBlueB); // index 1 everywhere: weight 3
    const std::vector<uint8_t> rgba = Decode(kTexFormatPVRTC4_RGB, 2, 2, data);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((Rgba{159, 0, 95, 255}), TexelAt(rgba, 2, i % 2, i / 2)) << i;
}

// The four blocks share their colours, so blending between blocks changes nothing and modulation
// shows alone. Value 2 has weight 5 in standard mode, giving red 95 and blue 159; in punch-through
// mode it keeps the half-way colour (127, 0, 127) but gets alpha 0.
TEST(PvrtcDecoder, FourBitModulationModes)
{
    // Texel index (y * 4 + x) of each block gets modulation value x; the mode flag picks
    // {0, 3, 5, 8} or {0, 4, 4, 8} with index 2 punched through.
    uint32_t modulation = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            modulation |= static_cast<uint32_t>(x) << ((y * 4 + x) * 2);
    for (uint32_t mode : {0u, 1u})
    {
        std::vector<uint8_t> data(4 * 8);
        for (size_t i = 0; i < 4; ++i)
            PutPvrtcBlock(data, i, modulation, kPvrtcRedA | kPvrtcBlueB | mode);
        const std::vector<uint8_t> rgba = Decode(kTexFormatPVRTC4_RGBA, 8, 8, data);
        const Rgba standard[4] = {{255, 0, 0, 255}, {159, 0, 95, 255}, {95, 0, 159, 255}, {0, 0, 255, 255}};
        const Rgba punch[4] = {{255, 0, 0, 255}, {127, 0, 127, 255}, {127, 0, 127, 0}, {0, 0, 255, 255}};
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(mode == 0 ? standard[x % 4] : punch[x % 4], TexelAt(rgba, 8, x, 5)) << mode << " " << x;
    }
}

// A block's colour applies fully at its texel 2, so the centres are x = 2 and x = 6, with steps of
// a quarter between them: x = 3 gives 255 / 4 = 63. At x = 0 the left neighbour is the right
// block, taken from the opposite edge, hence 127; clamping at the edge would give 0.
TEST(PvrtcDecoder, ColoursInterpolateAcrossBlockCentresWithWrapping)
{
    // 8 x 8, a 2 x 2 grid in twiddled order (0,0) (0,1) (1,0) (1,1). Left blocks red 0,
    // right blocks red 31; A and B equal so modulation does not matter.
    std::vector<uint8_t> data(4 * 8);
    const uint32_t dark = 0x80008000u;
    const uint32_t bright = dark | (31u << 10) | (31u << 26);
    PutPvrtcBlock(data, 0, 0, dark);
    PutPvrtcBlock(data, 1, 0, dark);
    PutPvrtcBlock(data, 2, 0, bright);
    PutPvrtcBlock(data, 3, 0, bright);
    const std::vector<uint8_t> rgba = Decode(kTexFormatPVRTC4_RGB, 8, 8, data);
    const int expected[8] = {127, 63, 0, 63, 127, 191, 255, 191};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(expected[x], TexelAt(rgba, 8, x, y).r) << x << "," << y;
}

// Each stored block has its own red, so a block fetched from the wrong place shows as a wrong
// colour. For block (3, 1), y supplies bit 0 and the two bits of x supply bits 1 and 2: index 1 +
// 2 + 4 = 7.
TEST(PvrtcDecoder, BlocksAreReadInTwiddledOrder)
{
    // 16 x 8: a 4 x 2 grid. One bit of each coordinate interleaves (y lowest), the rest of
    // x lies above: storage index of block (bx, by).
    const int storage[4][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};
    std::vector<uint8_t> data(8 * 8);
    for (uint32_t k = 0; k < 8; ++k)
    {
        // Steps of 4 keep the eight values within 5 bits; the last is 28, which widens to 231.
        const uint32_t red = k * 4;
        PutPvrtcBlock(data, k, 0, 0x80008000u | (red << 10) | (red << 26));
    }
    const std::vector<uint8_t> rgba = Decode(kTexFormatPVRTC4_RGB, 16, 8, data);
    for (int bx = 0; bx < 4; ++bx)
        for (int by = 0; by < 2; ++by)
        {
            const int red5 = storage[bx][by] * 4;
            // The texel at a block's centre takes that block alone.
            EXPECT_EQ((red5 << 3) | (red5 >> 2), TexelAt(rgba, 16, bx * 4 + 2, by * 4 + 2).r) << bx << "," << by;
        }
}

// A 2-bit block covers 8 x 4 texels, so 16 x 8 is a 2 x 2 grid, here of identical blocks. The odd
// bits of 0xAAAAAAAA are set, so odd columns show colour B.
TEST(PvrtcDecoder, TwoBitModulationModes)
{
    // One bit per texel without the mode flag: bit set means colour B.
    std::vector<uint8_t> data(4 * 8);
    for (size_t i = 0; i < 4; ++i)
        PutPvrtcBlock(data, i, 0xAAAAAAAAu, kPvrtcRedA | kPvrtcBlueB);
    std::vector<uint8_t> rgba = Decode(kTexFormatPVRTC2_RGBA, 16, 8, data);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(x % 2 == 1 ? (Rgba{0, 0, 255, 255}) : (Rgba{255, 0, 0, 255}), TexelAt(rgba, 16, x, 1)) << x;

    // With the flag: 2-bit values on the even checkerboard texels, row 0 and row 2 weight 8
    // (colour B), rows 1 and 3 weight 0; the other texels average their neighbours. The low
    // bits of stored values 0 and 10 pick the neighbours.
    struct Case
    {
        const char* name;
        uint32_t first;  // stored value 0
        uint32_t eleventh; // stored value 10
        Rgba row0;       // an interpolated texel of row 0
        Rgba row1;       // an interpolated texel of row 1
    };
    // A low bit of 0 in stored value 0 averages all four neighbours; if it is 1, the low bit of
    // value 10 chooses horizontal (0) or vertical (1). Texel (3, 0) has weight 8 left and right
    // and weight 0 above and below, so it gets 4, 8 and 0 in the three cases. Texel (0, 1) sees
    // the opposite arrangement.
    const Case cases[] = {
        {"all four", 2, 3, {127, 0, 127, 255}, {127, 0, 127, 255}},
        {"horizontal", 3, 2, {0, 0, 255, 255}, {255, 0, 0, 255}},
        {"vertical", 3, 3, {255, 0, 0, 255}, {0, 0, 255, 255}},
    };
    for (const Case& c : cases)
    {
        // There are four 2-bit values per row: values 0 to 3 are row 0 and 8 to 11 row 2, while
        // rows 1 and 3 stay 0. Values 0 and 10 may be 2 or 3, since their low bit is spent on the
        // neighbour choice and the high bit alone gives colour B.
        uint32_t modulation = c.first | (3u << 2) | (3u << 4) | (3u << 6) | (3u << 16) | (3u << 18) |
                              (c.eleventh << 20) | (3u << 22);
        for (size_t i = 0; i < 4; ++i)
            PutPvrtcBlock(data, i, modulation, kPvrtcRedA | kPvrtcBlueB | 1u);
        rgba = Decode(kTexFormatPVRTC2_RGBA, 16, 8, data);
        EXPECT_EQ((Rgba{0, 0, 255, 255}), TexelAt(rgba, 16, 0, 0)) << c.name << ": stored texels keep their value";
        EXPECT_EQ((Rgba{255, 0, 0, 255}), TexelAt(rgba, 16, 1, 1)) << c.name;
        EXPECT_EQ(c.row0, TexelAt(rgba, 16, 3, 0)) << c.name;
        EXPECT_EQ(c.row1, TexelAt(rgba, 16, 0, 1)) << c.name << ": the left neighbour lies in the block before";
    }
}

// One buffer, sized for the larger image, serves both calls. The untouched fill shows that the
// refusal comes before the first write.
TEST(PvrtcDecoder, SidesThatAreNotPowersOfTwoAreRefused)
{
    std::vector<uint8_t> data(1024, 0x5A);
    std::vector<uint8_t> rgba(12 * 8 * 4, 0xCD);
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatPVRTC4_RGBA, 12, 8, data.data(), 12, 8, rgba.data()));
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatPVRTC2_RGB, 8, 6, data.data(), 8, 6, rgba.data()));
    EXPECT_TRUE(std::all_of(rgba.begin(), rgba.end(), [](uint8_t b) { return b == 0xCD; }));
}

// ASTC ----------------------------------------------------------------------------------------

// Blocks made by the codec library's own compressor from an image with some structure.
std::vector<uint8_t> CompressAstc(int edge, int width, int height, uint32_t seed)
{
    // Red and green are ramps, blue is noise and alpha is noise from 192 to 255, so a swapped
    // channel would show. The seed makes the image repeatable.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            // The max keeps a side of one texel from dividing by zero.
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<uint8_t>(random() & 0xFF);
            p[3] = static_cast<uint8_t>(255 - (random() & 0x3F));
        }
    astcenc_config config;
    EXPECT_EQ(ASTCENC_SUCCESS, astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, 0, &config));
    astcenc_context* context = nullptr;
    EXPECT_EQ(ASTCENC_SUCCESS, astcenc_context_alloc(&config, 1, &context));
    void* slices[1] = {pixels.data()};
    astcenc_image image = {static_cast<unsigned>(width), static_cast<unsigned>(height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // Partial blocks count as whole ones: 17 texels with edge 4 need (17 + 3) / 4 = 5 blocks. An
    // ASTC block is 16 bytes whatever its footprint.
    const size_t blocks = static_cast<size_t>((width + edge - 1) / edge) * ((height + edge - 1) / edge);
    std::vector<uint8_t> data(blocks * 16);
    EXPECT_EQ(ASTCENC_SUCCESS, astcenc_compress_image(context, &image, &identity, data.data(), data.size(), 0));
    astcenc_context_free(context);
    return data;
}

// Gives the reference result, as packed RGBA rows. The edge and size must be those given to
// CompressAstc, because the raw blocks carry no header to check them against.
std::vector<uint8_t> LibraryDecode(int edge, int width, int height, const std::vector<uint8_t>& data)
{
    astcenc_config config;
    astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    void* slices[1] = {pixels.data()};
    astcenc_image image = {static_cast<unsigned>(width), static_cast<unsigned>(height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    EXPECT_EQ(ASTCENC_SUCCESS, astcenc_decompress_image(context, data.data(), data.size(), &image, &identity, 0));
    astcenc_context_free(context);
    return pixels;
}

// The image ends 2 texels into its second block column and row, so the surplus of those blocks
// must be dropped and the destination outside the 6 x 6 area must keep its fill.
TEST(AstcDecoder, SixBySixImageOfFourByFourBlocks)
{
    const std::vector<uint8_t> data = CompressAstc(4, 6, 6, 1);
    ASSERT_EQ(64u, data.size()) << "four blocks";
    // A wider destination: six rows of 24 bytes land in rows 32 bytes apart.
    std::vector<uint8_t> destination(8 * 8 * 4, 0xCD);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatASTC_RGBA_4x4, 6, 6, data.data(), 8, 8, destination.data()));
    const std::vector<uint8_t> expected = LibraryDecode(4, 6, 6, data);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // The two buffers differ in row length: texel (0, 1) is at byte 32 here and at byte 24
            // in the library's result.
            const uint8_t* got = &destination[(y * 8 + x) * 4];
            if (x < 6 && y < 6)
                EXPECT_EQ(0, std::memcmp(got, &expected[(y * 6 + x) * 4], 4)) << x << "," << y;
            else
                EXPECT_EQ(0xCDCDCDCDu, got[0] * 0x1000000u + got[1] * 0x10000u + got[2] * 0x100u + got[3]);
        }
}

// The comparison includes alpha, and the source images vary in alpha, so the formats named RGB
// must also return the alpha their blocks hold. The sizes give partial blocks, exactly one block,
// and an image lower than one block.
TEST(AstcDecoder, EveryFootprintMatchesTheLibrary)
{
    const TextureFormat formats[] = {kTexFormatASTC_RGB_4x4,    kTexFormatASTC_RGBA_5x5,  kTexFormatASTC_RGB_6x6,
                                     kTexFormatASTC_RGBA_8x8,   kTexFormatASTC_RGB_10x10, kTexFormatASTC_RGBA_12x12};
    uint32_t seed = 7;
    for (TextureFormat format : formats)
    {
        const int edge = GetASTCBlockEdge(format);
        // The first pair is spelled out because the list's element type is deduced from it.
        for (const auto& [width, height] : {std::pair<int, int>{17, 9}, {edge, edge}, {32, 3}})
        {
            const std::vector<uint8_t> data = CompressAstc(edge, width, height, ++seed);
            const std::vector<uint8_t> rgba = Decode(format, width, height, data);
            EXPECT_EQ(LibraryDecode(edge, width, height, data), rgba) << format << " " << width << "x" << height;
        }
    }
}

// A side of 5 cuts through the second block column and row. The destination has exactly 100 bytes,
// and its 20-byte rows are compared with the start of the 32-byte rows of the full decode.
TEST(AstcDecoder, NarrowerDestinationsAreNotOverrun)
{
    const std::vector<uint8_t> data = CompressAstc(4, 8, 8, 3);
    std::vector<uint8_t> destination(5 * 5 * 4);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatASTC_RGBA_4x4, 8, 8, data.data(), 5, 5, destination.data()));
    const std::vector<uint8_t> expected = LibraryDecode(4, 8, 8, data);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(0, std::memcmp(&destination[y * 5 * 4], &expected[y * 8 * 4], 5 * 4)) << y;
}

// Dispatch, caps and warnings -----------------------------------------------------------------

TEST(TextureDecompression, FormatsWithoutDecoderAreRefused)
{
    std::vector<uint8_t> data(256, 0x11);
    std::vector<uint8_t> rgba(8 * 8 * 4, 0xCD);
    const TextureFormat refused[] = {kTexFormatDXT1,  kTexFormatDXT5,          kTexFormatCrunchedRGB,
                                     kTexFormatATC_RGB, kTexFormatEAC_R,       kTexFormatEAC_RG_Signed,
                                     kTexFormatRGBA32, kTexFormatNone,        kTexFormatReserved60};
    for (TextureFormat format : refused)
        EXPECT_FALSE(DecompressNativeTextureFormat(format, 8, 8, data.data(), 8, 8, rgba.data())) << format;
    EXPECT_TRUE(std::all_of(rgba.begin(), rgba.end(), [](uint8_t b) { return b == 0xCD; }));
    // This call comes after the fill check because it succeeds and writes to rgba. A level above 0
    // does not cause a refusal.
    EXPECT_TRUE(DecompressNativeTextureFormatWithMipLevel(kTexFormatETC2_RGBA, 8, 8, 3, data.data(), 8, 8, rgba.data()));
}

// The caps are shared state, and a write through the reference changes the next query's answer.
// Resetting first gives the defaults whatever ran before; resetting last keeps the change from
// later tests.
TEST(TextureDecompression, UnsupportedFollowsTheCaps)
{
    ResetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_TRUE(IsCompressedFormatUnsupported(kTexFormatETC2_RGB)) << "no compressed format by default";
    EXPECT_FALSE(IsCompressedFormatUnsupported(kTexFormatRGBA32)) << "not compressed";
    EXPECT_FALSE(IsCompressedFormatUnsupported(kTexFormatDXT1)) << "formats up to 21 start supported";
    caps.supportsTextureFormat[kTexFormatETC2_RGB] = 1;
    EXPECT_FALSE(IsCompressedFormatUnsupported(kTexFormatETC2_RGB));
    ResetGraphicsCaps();
}

// ETC, ETC2 and EAC each have their own word. The value 37 belongs to no family, so its line falls
// back to the number.
TEST(TextureDecompression, WarningLinesNameTheFamily)
{
    const std::pair<TextureFormat, const char*> cases[] = {
        {kTexFormatDXT3, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {kTexFormatPVRTC2_RGB, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {kTexFormatETC1_RGB, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {kTexFormatATC_RGBA, "WARNING: ATC texture format is not supported, decompressing texture\n"},
        {kTexFormatEAC_RG, "WARNING: EAC texture format is not supported, decompressing texture\n"},
        {kTexFormatETC2_RGB_A1, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {kTexFormatASTC_RGBA_12x12, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
        {kTexFormatCrunchedRGBA, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
        {static_cast<TextureFormat>(37),
         "WARNING: Compressed texture format (37) is not supported, decompressing texture\n"},
    };
    for (const auto& [format, line] : cases)
    {
        // A new capture for each case keeps earlier lines out of the text, which is compared
        // whole, newline included.
        LogCapture capture;
        PrintDecompressionWarning(format);
        EXPECT_EQ(line, capture.ConsoleText()) << format;
    }
}

// The decoder is installed as a function pointer that outlives the test, so it is cleared at the
// end.
TEST(TextureDecompression, InstalledDecoderServesPixelReads)
{
    SetCompressedImageDecoder(&DecompressNativeTextureFormat);
    std::vector<uint8_t> blocks;
    for (int i = 0; i < 4; ++i)
    {
        const std::vector<uint8_t> b = EtcBytes(kEtcGrey);
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    EXPECT_TRUE(CanReadPixelsOfFormat(kTexFormatETC2_RGB));
    std::vector<ColorRGBA32> texels(4);
    // The 2 x 2 area starts at (3, 3), so its texels come from four different blocks.
    EXPECT_TRUE(GetPixels32(blocks.data(), 8, 8, kTexFormatETC2_RGB, 3, 3, 2, 2, texels.data()));
    for (const ColorRGBA32& c : texels)
        EXPECT_EQ((Rgba{134, 134, 134, 255}), (Rgba{c.r, c.g, c.b, c.a}));
    SetCompressedImageDecoder(nullptr);
}

// Random blocks ---------------------------------------------------------------------------------

TEST(TextureDecompression, RandomBlocksOfEveryFormatStayInBounds)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(2024);
    const TextureFormat formats[] = {
        kTexFormatETC1_RGB,      kTexFormatETC2_RGB,      kTexFormatETC2_RGB_A1,   kTexFormatETC2_RGBA,
        kTexFormatPVRTC2_RGB,    kTexFormatPVRTC4_RGBA,   kTexFormatASTC_RGB_4x4,  kTexFormatASTC_RGBA_5x5,
        kTexFormatASTC_RGB_6x6,  kTexFormatASTC_RGBA_8x8, kTexFormatASTC_RGB_10x10, kTexFormatASTC_RGBA_12x12,
    };
    const std::pair<int, int> sizes[] = {{1, 1}, {4, 4}, {7, 3}, {16, 8}, {32, 32}, {2, 64}};
    for (int round = 0; round < 5; ++round)
        for (TextureFormat format : formats)
            for (const auto& [width, height] : sizes)
            {
                // The first argument of the PVRTC function is true for the 2-bit formats.
                const int64_t size = IsPVRTCTextureFormat(format)
                                         ? CalculatePVRTCDataSize(format <= kTexFormatPVRTC2_RGBA, width, height)
                                         : CalculateImageSize64(width, height, format);
                // Exactly the blocks the image has, and destinations smaller and larger than it.
                std::vector<uint8_t> data(static_cast<size_t>(size));
                for (uint8_t& b : data)
                    b = static_cast<uint8_t>(random());
                for (const auto& [dw, dh] : {std::pair<int, int>{width, height}, {1, 1}, {width + 3, height + 5}})
                {
                    std::vector<uint8_t> destination(static_cast<size_t>(dw) * dh * 4);
                    // The result is left unchecked because PVRTC refuses 7 x 3. The test looks for
                    // accesses outside the buffers, which a memory checker such as the address
                    // sanitizer reports.
                    DecompressNativeTextureFormat(format, width, height, data.data(), dw, dh, destination.data());
                }
            }
}
} // namespace texture_decompression_test
