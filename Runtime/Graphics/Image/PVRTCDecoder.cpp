// PVRTC, 2 and 4 bits per texel: two low-frequency colour images A and B, one colour
// each per block, bilinearly upscaled across the block centres, blended per texel by a
// modulation weight. Blocks are stored in twiddled (Morton) order.
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include <algorithm>
#include <cstring>

namespace
{
struct PvrtcColor
{
    int32_t r, g, b, a; // 5-bit colour channels and 4-bit alpha
};

// Both colours of one block and its modulation word.
struct PvrtcBlock
{
    PvrtcColor a;
    PvrtcColor b;
    uint32_t modulation;
    bool modeFlag;
};

inline uint32_t ReadLittleEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline int32_t Widen4To5(uint32_t v)
{
    return static_cast<int32_t>((v << 1) | (v >> 3));
}
inline int32_t Widen3To4(uint32_t v)
{
    return static_cast<int32_t>((v << 1) | (v >> 2));
}

// Colour B: bits 16 to 31 of the colour word.
PvrtcColor UnpackColorB(uint32_t word)
{
    if ((word & 0x80000000u) != 0)
        return {static_cast<int32_t>((word >> 26) & 31), static_cast<int32_t>((word >> 21) & 31),
                static_cast<int32_t>((word >> 16) & 31), 15};
    return {Widen4To5((word >> 24) & 15), Widen4To5((word >> 20) & 15), Widen4To5((word >> 16) & 15),
            static_cast<int32_t>(((word >> 28) & 7) * 2)};
}

// Colour A: bits 1 to 15; its blue has one bit less than B's.
PvrtcColor UnpackColorA(uint32_t word)
{
    if ((word & 0x8000u) != 0)
        return {static_cast<int32_t>((word >> 10) & 31), static_cast<int32_t>((word >> 5) & 31),
                Widen4To5((word >> 1) & 15), 15};
    return {Widen4To5((word >> 8) & 15), Widen4To5((word >> 4) & 15), Widen4To5(Widen3To4((word >> 1) & 7)),
            static_cast<int32_t>(((word >> 12) & 7) * 2)};
}

bool IsPowerOfTwo(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

int32_t Log2(int32_t v)
{
    int32_t n = 0;
    while ((1 << n) < v)
        ++n;
    return n;
}

class PvrtcImage
{
public:
    PvrtcImage(bool twoBits, int32_t width, int32_t height, const uint8_t* source)
        : m_TwoBits(twoBits), m_BlockWidth(twoBits ? 8 : 4), m_Source(source)
    {
        m_BlocksX = std::max(2, width / m_BlockWidth);
        m_BlocksY = std::max(2, height / 4);
        const int32_t smaller = std::min(m_BlocksX, m_BlocksY);
        m_InterleavedBits = Log2(smaller);
        m_XIsLarger = m_BlocksX > m_BlocksY;
        for (int i = 0; i < 4; ++i)
            m_CacheIndex[i] = -1;
    }

    int32_t GetBlockWidth() const { return m_BlockWidth; }
    int32_t GetBlocksX() const { return m_BlocksX; }
    int32_t GetBlocksY() const { return m_BlocksY; }

    // The block at grid position (bx, by), both wrapped into the grid, through the cache of
    // the four most recent blocks. The reference lasts until the next call.
    const PvrtcBlock& GetBlock(int32_t bx, int32_t by)
    {
        bx = ((bx % m_BlocksX) + m_BlocksX) % m_BlocksX;
        by = ((by % m_BlocksY) + m_BlocksY) % m_BlocksY;
        const int32_t index = static_cast<int32_t>(TwiddledIndex(bx, by));
        for (int i = 0; i < 4; ++i)
        {
            if (m_CacheIndex[i] == index)
                return m_Cache[i];
        }
        const int slot = m_NextSlot;
        m_NextSlot = (m_NextSlot + 1) & 3;
        const uint8_t* data = m_Source + static_cast<size_t>(index) * 8;
        const uint32_t colors = ReadLittleEndian32(data + 4);
        m_Cache[slot] = PvrtcBlock{UnpackColorA(colors), UnpackColorB(colors), ReadLittleEndian32(data),
                                   (colors & 1) != 0};
        m_CacheIndex[slot] = index;
        return m_Cache[slot];
    }

    // Weight (0 to 8) of colour B for texel (x, y) of the image, and whether the texel is
    // punched through (alpha 0).
    int32_t GetModulation(int32_t x, int32_t y, bool& punchThrough)
    {
        punchThrough = false;
        // A copy: reading the neighbours below may replace the cached block.
        const PvrtcBlock block = GetBlock(Floor(x, m_BlockWidth), Floor(y, 4));
        const int32_t lx = x - Floor(x, m_BlockWidth) * m_BlockWidth;
        const int32_t ly = y - Floor(y, 4) * 4;
        if (!m_TwoBits)
        {
            const uint32_t value = (block.modulation >> ((ly * 4 + lx) * 2)) & 3;
            if (!block.modeFlag)
                return kStandardWeights[value];
            punchThrough = value == 2;
            return kPunchThroughWeights[value];
        }
        if (!block.modeFlag)
            return ((block.modulation >> (ly * 8 + lx)) & 1) != 0 ? 8 : 0;
        if (((lx + ly) & 1) == 0)
            return kStandardWeights[StoredTwoBitValue(block.modulation, lx, ly)];
        // Texels of the other checkerboard colour average their stored neighbours, which may
        // lie in the neighbouring blocks. The block's flag bits pick the neighbours.
        const uint32_t flags = block.modulation;
        const bool horizontal = (flags & 1) != 0 && (flags & (1u << 20)) == 0;
        const bool vertical = (flags & 1) != 0 && (flags & (1u << 20)) != 0;
        if (horizontal)
            return (StoredWeightAt(x - 1, y) + StoredWeightAt(x + 1, y) + 1) / 2;
        if (vertical)
            return (StoredWeightAt(x, y - 1) + StoredWeightAt(x, y + 1) + 1) / 2;
        return (StoredWeightAt(x - 1, y) + StoredWeightAt(x + 1, y) + StoredWeightAt(x, y - 1) +
                StoredWeightAt(x, y + 1) + 2) /
               4;
    }

    // Colours A and B of texel (x, y), bilinear across the four block centres around it,
    // expanded to 8 bits.
    void GetColors(int32_t x, int32_t y, int32_t a[4], int32_t b[4])
    {
        const int32_t half = m_BlockWidth / 2;
        const int32_t px = x - half;
        const int32_t py = y - 2;
        const int32_t bx = Floor(px, m_BlockWidth);
        const int32_t by = Floor(py, 4);
        const int32_t fx = px - bx * m_BlockWidth;
        const int32_t fy = py - by * 4;
        // Consecutive texels mostly share their four blocks.
        if (!m_QuadValid || bx != m_QuadX || by != m_QuadY)
        {
            m_Quad[0] = GetBlock(bx, by);
            m_Quad[1] = GetBlock(bx + 1, by);
            m_Quad[2] = GetBlock(bx, by + 1);
            m_Quad[3] = GetBlock(bx + 1, by + 1);
            m_QuadX = bx;
            m_QuadY = by;
            m_QuadValid = true;
        }
        const PvrtcBlock& p00 = m_Quad[0];
        const PvrtcBlock& p10 = m_Quad[1];
        const PvrtcBlock& p01 = m_Quad[2];
        const PvrtcBlock& p11 = m_Quad[3];
        const int32_t w00 = (m_BlockWidth - fx) * (4 - fy);
        const int32_t w10 = fx * (4 - fy);
        const int32_t w01 = (m_BlockWidth - fx) * fy;
        const int32_t w11 = fx * fy;
        // The weights add up to 16 (4 bits per texel) or 32 (2 bits): scale colours to
        // 5 bits x 8 and alpha to 4 bits x 16, then replicate the top bits into the rest.
        const int32_t colorShift = m_TwoBits ? 2 : 1;
        const int32_t alphaShift = m_TwoBits ? 1 : 0;
        const PvrtcColor* aColors[4] = {&p00.a, &p10.a, &p01.a, &p11.a};
        const PvrtcColor* bColors[4] = {&p00.b, &p10.b, &p01.b, &p11.b};
        const int32_t weights[4] = {w00, w10, w01, w11};
        Interpolate(aColors, weights, colorShift, alphaShift, a);
        Interpolate(bColors, weights, colorShift, alphaShift, b);
    }

private:
    static constexpr int32_t kStandardWeights[4] = {0, 3, 5, 8};
    static constexpr int32_t kPunchThroughWeights[4] = {0, 4, 4, 8};

    static int32_t Floor(int32_t v, int32_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

    static void Interpolate(const PvrtcColor* const colors[4], const int32_t weights[4], int32_t colorShift,
                            int32_t alphaShift, int32_t out[4])
    {
        int32_t sum[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i)
        {
            sum[0] += colors[i]->r * weights[i];
            sum[1] += colors[i]->g * weights[i];
            sum[2] += colors[i]->b * weights[i];
            sum[3] += colors[i]->a * weights[i];
        }
        for (int c = 0; c < 3; ++c)
        {
            const int32_t v = sum[c] >> colorShift;
            out[c] = v + (v >> 5);
        }
        const int32_t alpha = sum[3] >> alphaShift;
        out[3] = alpha + (alpha >> 4);
    }

    // The 2-bit value stored for a texel of the even checkerboard colour. Sixteen values,
    // in row order of those texels; the low bits of the first and the eleventh value hold
    // the interpolation flags, so those two repeat their high bit.
    static uint32_t StoredTwoBitValue(uint32_t modulation, int32_t lx, int32_t ly)
    {
        const int32_t index = ly * 4 + lx / 2;
        uint32_t value = (modulation >> (index * 2)) & 3;
        if (index == 0 || index == 10)
            value = (value & 2) | (value >> 1);
        return value;
    }

    int32_t StoredWeightAt(int32_t x, int32_t y)
    {
        const PvrtcBlock& block = GetBlock(Floor(x, m_BlockWidth), Floor(y, 4));
        const int32_t lx = x - Floor(x, m_BlockWidth) * m_BlockWidth;
        const int32_t ly = y - Floor(y, 4) * 4;
        if (!block.modeFlag)
            return ((block.modulation >> (ly * 8 + lx)) & 1) != 0 ? 8 : 0;
        return kStandardWeights[StoredTwoBitValue(block.modulation, lx, ly)];
    }

    // Bits of y at even positions and of x at odd ones, for the bits both coordinates
    // have; the rest of the larger coordinate above them.
    uint32_t TwiddledIndex(int32_t bx, int32_t by) const
    {
        uint32_t index = 0;
        for (int32_t bit = 0; bit < m_InterleavedBits; ++bit)
        {
            index |= static_cast<uint32_t>((by >> bit) & 1) << (2 * bit);
            index |= static_cast<uint32_t>((bx >> bit) & 1) << (2 * bit + 1);
        }
        const int32_t rest = (m_XIsLarger ? bx : by) >> m_InterleavedBits;
        return index | (static_cast<uint32_t>(rest) << (2 * m_InterleavedBits));
    }

    bool m_TwoBits;
    int32_t m_BlockWidth;
    const uint8_t* m_Source;
    int32_t m_BlocksX = 0;
    int32_t m_BlocksY = 0;
    int32_t m_InterleavedBits = 0;
    bool m_XIsLarger = false;
    PvrtcBlock m_Cache[4] = {};
    int32_t m_CacheIndex[4];
    int32_t m_NextSlot = 0;
    PvrtcBlock m_Quad[4] = {};
    int32_t m_QuadX = 0;
    int32_t m_QuadY = 0;
    bool m_QuadValid = false;
};
} // namespace

int64_t CalculatePVRTCDataSize(bool twoBitsPerTexel, int32_t width, int32_t height)
{
    const int64_t blocksX = std::max(2, width / (twoBitsPerTexel ? 8 : 4));
    const int64_t blocksY = std::max(2, height / 4);
    return blocksX * blocksY * 8;
}

bool DecodePVRTCImage(bool twoBitsPerTexel, int32_t width, int32_t height, const uint8_t* source,
                      int32_t destinationWidth, int32_t destinationHeight, uint8_t* destination)
{
    // The block grid is only defined for power-of-two sides; other sides would index past
    // the blocks.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        return false;
    PvrtcImage image(twoBitsPerTexel, width, height, source);
    const int32_t rows = std::min(height, destinationHeight);
    const int32_t columns = std::min(width, destinationWidth);
    for (int32_t y = 0; y < rows; ++y)
    {
        uint8_t* out = destination + static_cast<size_t>(y) * destinationWidth * 4;
        for (int32_t x = 0; x < columns; ++x, out += 4)
        {
            int32_t a[4], b[4];
            image.GetColors(x, y, a, b);
            bool punchThrough = false;
            const int32_t w = image.GetModulation(x, y, punchThrough);
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<uint8_t>((a[c] * (8 - w) + b[c] * w) / 8);
            if (punchThrough)
                out[3] = 0;
        }
    }
    return true;
}
