/*
 * Builds texture levels on the CPU in plain stages, where the output of one stage suits the input
 * of the next. RenderPattern evaluates a procedural pattern at each texel centre and leaves four
 * floats per texel; ComposeLevel0 picks one float channel from a source for each output channel
 * and rounds it to RGBA8. Downsample makes each smaller level from the one above it, and
 * EncodeLevel turns an RGBA8 level into the stored format. GetLevelSize, GetFullMipCount and
 * GetChainSize give the byte and level counts that buffers for these stages must match. Nothing is
 * kept between calls, so equal inputs give equal texels.
 */
#include "Platform/Loom/LoomPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace loom
{
namespace
{
float Channel(uint32_t colour, int channel)
{
    // Channel 0 is the low byte, so 0xFF000000 gives 0 for channels 0 to 2 and 1 for channel 3.
    return float((colour >> (8 * channel)) & 0xFF) / 255.0f;
}

float Fraction(float value)
{
    // Floor rather than truncation keeps the result from 0 up for negative input too: -0.25 gives
    // 0.75, so a pattern shifted backwards runs on without a mirror at zero.
    return value - std::floor(value);
}

// 0 at whole values, 1 half way: a seamless ramp.
float Triangle(float value)
{
    // Traced: 0.25 gives 1 - |0.5 - 1| = 0.5, 0.5 gives 1, and 0.75 gives 0.5 again.
    return 1.0f - std::fabs(2.0f * Fraction(value) - 1.0f);
}

int32_t Wrap(int32_t value, int32_t period)
{
    // The remainder takes the sign of the value in C++, so -1 % 4 is -1 and needs the period added
    // to become cell 3. The period must be above 0.
    const int32_t r = value % period;
    return r < 0 ? r + period : r;
}

float LatticeValue(int32_t x, int32_t y, uint32_t seed)
{
    // The x is folded in before the y, so (1, 2) and (2, 1) are hashed as different points. Only
    // 24 bits are kept because a float holds each such integer exactly; dividing by the largest of
    // them gives 0 to 1 with both ends included.
    return float(HashCombine(HashCombine(seed, uint32_t(x)), uint32_t(y)) & 0xFFFFFFu) / 16777215.0f;
}

float Smooth(float t)
{
    // The slope is 0 at t = 0 and t = 1, which hides the cell borders that a straight blend would
    // show as creases.
    return t * t * (3.0f - 2.0f * t);
}

// Value noise on a lattice of frequency cells that repeats across the texture.
float Noise(float u, float v, int32_t frequency, uint32_t seed, float shift)
{
    // The lattice repeats every `frequency` cells, so only the shift's remainder moves it;
    // a shift from stored data may be huge or not a number, and its cell must stay an int.
    shift = std::isfinite(shift) ? std::fmod(shift, float(frequency)) : 0.0f;
    // After the remainder the shift is smaller than the frequency in size but may be negative, so
    // fx can lie left of cell 0; Wrap brings its cell back into range below.
    const float fx = u * float(frequency) + shift;
    const float fy = v * float(frequency);
    const float x0 = std::floor(fx);
    const float y0 = std::floor(fy);
    const float tx = Smooth(fx - x0);
    const float ty = Smooth(fy - y0);
    const int32_t ix = Wrap(int32_t(x0), frequency);
    const int32_t iy = Wrap(int32_t(y0), frequency);
    // The right and lower neighbours wrap as well: with frequency 4, cell 3 blends towards cell 0,
    // so the last column meets the first without a seam.
    const int32_t jx = (ix + 1) % frequency;
    const int32_t jy = (iy + 1) % frequency;
    const float a = LatticeValue(ix, iy, seed);
    const float b = LatticeValue(jx, iy, seed);
    const float c = LatticeValue(ix, jy, seed);
    const float d = LatticeValue(jx, jy, seed);
    const float top = a + (b - a) * tx;
    const float bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

// Eight directions of a gradient, picked by the seed.
const float kDirections[8][2] = {{1.0f, 0.0f},         {0.70710678f, 0.70710678f},  {0.0f, 1.0f},
                                 {-0.70710678f, 0.70710678f}, {-1.0f, 0.0f}, {-0.70710678f, -0.70710678f},
                                 {0.0f, -1.0f},        {0.70710678f, -0.70710678f}};

float PatternValue(const PatternInput& input, float u, float v)
{
    // The lower bound matters as much as the upper: Noise divides by the frequency in its
    // remainders, so 0 has to become 1. A stored 100 becomes 64.
    const int32_t frequency = int32_t(std::max<uint32_t>(1, std::min(input.frequency, kMaxFrequency)));
    // Time comes from stored data: one that is not a number stands still.
    const float time = std::isfinite(input.time) ? input.time : 0.0f;
    switch (input.pattern)
    {
        case kPatternGradient:
        {
            // The mask keeps the index within the eight directions for any seed.
            const float* direction = kDirections[input.seed & 7];
            // A ramp goes up and down once per whole unit, so half the frequency is used: along
            // the first direction, frequency 4 gives two full ramps across the texture. One unit
            // of time moves it by half a ramp.
            return Triangle((u * direction[0] + v * direction[1]) * float(frequency) * 0.5f + time * 0.5f);
        }
        case kPatternChecker:
        {
            // The seed moves the cell edges; time slides the columns (by its remainder over two
            // columns, which keeps the pattern and the cell numbers within an int).
            const float shiftX = float(input.seed & 0xFF) / 256.0f + std::fmod(time, 2.0f);
            const float shiftY = float((input.seed >> 8) & 0xFF) / 256.0f;
            // Only the parity of column plus row counts, and it also holds for negative cells.
            // With frequency 4, seed 0 and time 0, u = 0.3 and v = 0.1 give cells 1 and 0, a sum
            // of 1, and so the value 1.
            const int32_t cells = int32_t(std::floor(u * float(frequency) + shiftX)) +
                                  int32_t(std::floor(v * float(frequency) + shiftY));
            return (cells & 1) != 0 ? 1.0f : 0.0f;
        }
        case kPatternRings:
        {
            // Each centre coordinate takes one byte of the seed and lies between 0.25 and 0.75,
            // since 255 / 510 is 0.5.
            const float cx = 0.25f + float(input.seed & 0xFF) / 510.0f;
            const float cy = 0.25f + float((input.seed >> 8) & 0xFF) / 510.0f;
            const float d = std::sqrt((u - cx) * (u - cx) + (v - cy) * (v - cy));
            // Time is subtracted from the distance, so the rings move outwards as it grows.
            return Triangle(d * float(frequency) - time * 0.5f);
        }
        default:
            // Noise is also the fallback for a pattern value without a case above. Doubling a huge
            // time can overflow to infinity, which Noise turns into no shift.
            return Noise(u, v, frequency, input.seed, time * 2.0f);
    }
}

uint8_t ToByte(float value)
{
    const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    // Adding a half before the cut rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128.
    return uint8_t(clamped * 255.0f + 0.5f);
}

uint16_t To565(const uint8_t* rgb)
{
    // Adding 127 before dividing by 255 rounds to the nearest step: 128 in red gives 4095 / 255 =
    // 16. Red lands in the top five bits, green in the middle six and blue in the low five.
    return uint16_t(((rgb[0] * 31 + 127) / 255) << 11 | ((rgb[1] * 63 + 127) / 255) << 5 | ((rgb[2] * 31 + 127) / 255));
}

void From565(uint16_t value, int32_t* rgb)
{
    const int32_t r = (value >> 11) & 31;
    const int32_t g = (value >> 5) & 63;
    const int32_t b = value & 31;
    // The top bits are repeated in the low ones so that the range is filled: 31 becomes 255, not
    // 248, and 16 becomes 132. The encoder must measure distances against the colours a decoder
    // will rebuild.
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

// The 16 texels of the block at (bx, by), clamped to the level's edge.
void GatherBlock(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t bx, uint32_t by, uint8_t (*block)[4])
{
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
        {
            // A 2 x 2 level still fills a whole block, its last column and row being repeated. The
            // sides must be at least 1, as width - 1 would wrap round at 0.
            const uint32_t sx = std::min(bx * 4 + x, width - 1);
            const uint32_t sy = std::min(by * 4 + y, height - 1);
            std::memcpy(block[y * 4 + x], rgba + (size_t(sy) * width + sx) * 4, 4);
        }
}

// A colour block: the block's extremes as end points, each texel the nearest of four.
void EncodeColourBlock(const uint8_t (*block)[4], uint8_t* out)
{
    uint8_t low[3] = {255, 255, 255};
    uint8_t high[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
        {
            low[c] = std::min(low[c], block[i][c]);
            high[c] = std::max(high[c], block[i][c]);
        }
    uint16_t c0 = To565(high);
    uint16_t c1 = To565(low);
    // The order of the end points is part of the format: c0 above c1 selects the mode with four
    // opaque colours in BC1. The palette is built after this step so that indices 0 and 1 name the
    // end points as stored.
    if (c0 < c1)
        std::swap(c0, c1);
    uint32_t indices = 0;
    // Equal end points select the other BC1 mode, in which index 3 is transparent black. Leaving
    // all indices at 0 makes each texel c0 and avoids it.
    if (c0 != c1)
    {
        int32_t palette[4][3];
        From565(c0, palette[0]);
        From565(c1, palette[1]);
        for (int c = 0; c < 3; ++c)
        {
            // Indices 2 and 3 lie a third and two thirds of the way from c0 to c1. White and black
            // give 170 and 85, so a grey of 100 takes index 3.
            palette[2][c] = (2 * palette[0][c] + palette[1][c]) / 3;
            palette[3][c] = (palette[0][c] + 2 * palette[1][c]) / 3;
        }
        for (int i = 0; i < 16; ++i)
        {
            int32_t best = 0;
            int32_t bestDistance = INT32_MAX;
            for (int p = 0; p < 4; ++p)
            {
                int32_t distance = 0;
                for (int c = 0; c < 3; ++c)
                    distance += (palette[p][c] - block[i][c]) * (palette[p][c] - block[i][c]);
                // The strict comparison gives a tie to the lower index.
                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    best = p;
                }
            }
            // Texel 0 takes the lowest two bits, row by row, and the bytes are written low first
            // below.
            indices |= uint32_t(best) << (2 * i);
        }
    }
    out[0] = uint8_t(c0);
    out[1] = uint8_t(c0 >> 8);
    out[2] = uint8_t(c1);
    out[3] = uint8_t(c1 >> 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = uint8_t(indices >> (8 * i));
}

// An alpha block: the extremes and six steps between them, 3-bit indices.
void EncodeAlphaBlock(const uint8_t (*block)[4], uint8_t* out)
{
    // The maximum goes first because a0 above a1 selects the alpha mode with eight values; the
    // reverse order would select six values plus fixed 0 and 255.
    uint8_t a0 = 0;
    uint8_t a1 = 255;
    for (int i = 0; i < 16; ++i)
    {
        a0 = std::max(a0, block[i][3]);
        a1 = std::min(a1, block[i][3]);
    }
    uint64_t indices = 0;
    // With one alpha value for the whole block, index 0 stands for a0 in either mode, so the
    // indices can stay 0.
    if (a0 != a1)
    {
        int32_t palette[8] = {a0, a1};
        // Index s + 1 holds the step s sevenths of the way from a0 to a1. For 255 and 0, index 2
        // is 1530 / 7 = 218 and index 7 is 36.
        for (int s = 1; s < 7; ++s)
            palette[s + 1] = ((7 - s) * a0 + s * a1) / 7;
        for (int i = 0; i < 16; ++i)
        {
            int32_t best = 0;
            for (int p = 1; p < 8; ++p)
                if (std::abs(palette[p] - block[i][3]) < std::abs(palette[best] - block[i][3]))
                    best = p;
            // Sixteen indices of three bits need 48 bits, hence the 64-bit accumulator and the six
            // bytes written.
            indices |= uint64_t(best) << (3 * i);
        }
    }
    out[0] = a0;
    out[1] = a1;
    for (int i = 0; i < 6; ++i)
        out[2 + i] = uint8_t(indices >> (8 * i));
}

// Individual mode, no flip: two 2 x 4 halves with 4-bit base colours; each texel takes
// the modifier of table 0 nearest to its difference from its half's base.
void EncodeEtcBlock(const uint8_t (*block)[4], uint8_t* out)
{
    static const int32_t kModifiers[4] = {2, 8, -2, -8};
    // Pixel index bits: index 0 is (lsb 0, msb 0) +2, 1 is +8, 2 is -2, 3 is -8.
    static const uint32_t kMsb[4] = {0, 0, 1, 1};
    static const uint32_t kLsb[4] = {0, 1, 0, 1};
    int32_t base[2][3];
    for (int half = 0; half < 2; ++half)
    {
        int32_t sum[3] = {0, 0, 0};
        for (int y = 0; y < 4; ++y)
            for (int x = half * 2; x < half * 2 + 2; ++x)
                for (int c = 0; c < 3; ++c)
                    sum[c] += block[y * 4 + x][c];
        for (int c = 0; c < 3; ++c)
        {
            // The mean of the eight texels is rounded to 4 bits: 128 gives 2047 / 255 = 8, which a
            // decoder expands to 0x88 = 136.
            const int32_t four = (sum[c] / 8 * 15 + 127) / 255;
            base[half][c] = four;
        }
    }
    // Each byte holds one channel, the left half's base in the high four bits and the right half's
    // in the low four.
    out[0] = uint8_t(base[0][0] << 4 | base[1][0]);
    out[1] = uint8_t(base[0][1] << 4 | base[1][1]);
    out[2] = uint8_t(base[0][2] << 4 | base[1][2]);
    out[3] = 0; // tables 0 and 0, individual mode, no flip
    uint32_t msb = 0;
    uint32_t lsb = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int half = x / 2;
            int32_t difference = 0;
            // The difference is taken from the expanded base, not from the true mean, so the
            // modifier also makes up for rounding. With base 136, a grey texel of 130 differs by
            // -6 and takes -8, index 3.
            for (int c = 0; c < 3; ++c)
                difference += block[y * 4 + x][c] - (base[half][c] << 4 | base[half][c]);
            difference /= 3;
            int32_t best = 0;
            for (int m = 1; m < 4; ++m)
                if (std::abs(kModifiers[m] - difference) < std::abs(kModifiers[best] - difference))
                    best = m;
            // ETC numbers its texels down the columns, unlike the row order of the block array: x
            // = 1, y = 0 is bit 4.
            const int bit = x * 4 + y;
            msb |= kMsb[best] << bit;
            lsb |= kLsb[best] << bit;
        }
    const uint32_t word = msb << 16 | lsb;
    // The index word is stored high byte first, the opposite of the BC formats above.
    out[4] = uint8_t(word >> 24);
    out[5] = uint8_t(word >> 16);
    out[6] = uint8_t(word >> 8);
    out[7] = uint8_t(word);
}

// Interleaves the bits of x and y (y in the odd bits) up to the smaller side's bits,
// then appends the larger side's remaining bits.
uint32_t Morton(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY)
{
    uint32_t result = 0;
    uint32_t shift = 0;
    uint32_t bit = 1;
    const uint32_t minimum = std::min(blocksX, blocksY);
    while (bit < minimum)
    {
        // The y bit goes in before the x bit, so in a square grid (x 0, y 1) is block 1 and (x 1,
        // y 0) is block 2.
        result |= ((y & bit) != 0 ? 1u : 0u) << shift++;
        result |= ((x & bit) != 0 ? 1u : 0u) << shift++;
        bit <<= 1;
    }
    const uint32_t rest = blocksX > blocksY ? x : y;
    const uint32_t larger = std::max(blocksX, blocksY);
    // The bit continues where the first loop stopped, so only the longer side's unused bits are
    // added. For 8 x 2 blocks, x = 5 and y = 1 give 1 + 2 from the shared bit and 8 from x's top
    // bit: 11.
    while (bit < larger)
    {
        result |= ((rest & bit) != 0 ? 1u : 0u) << shift++;
        bit <<= 1;
    }
    return result;
}

// A flat block: both colours opaque and equal to the block's mean, modulation 0.
void EncodePvrBlock(const uint8_t (*block)[4], uint8_t* out)
{
    int32_t sum[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += block[i][c];
    const int32_t r = sum[0] / 16;
    const int32_t g = sum[1] / 16;
    const int32_t b = sum[2] / 16;
    // Colour A has one blue bit fewer than colour B, because bit 0 of its half is the modulation
    // mode flag, left at 0. Bit 15 marks a colour as opaque, so the source's alpha is not kept.
    const uint32_t colourA = 1u << 15 | uint32_t((r * 31 + 127) / 255) << 10 | uint32_t((g * 31 + 127) / 255) << 5 |
                             uint32_t((b * 15 + 127) / 255) << 1;
    const uint32_t colourB = 1u << 15 | uint32_t((r * 31 + 127) / 255) << 10 | uint32_t((g * 31 + 127) / 255) << 5 |
                             uint32_t((b * 31 + 127) / 255);
    const uint32_t colours = colourB << 16 | colourA;
    for (int i = 0; i < 4; ++i)
    {
        // The modulation word comes first in the block and the colour word second, low byte first.
        out[i] = 0;
        out[4 + i] = uint8_t(colours >> (8 * i));
    }
}
} // namespace

uint32_t HashWord(uint32_t x)
{
    // Each step can be undone (the multipliers are odd), so different inputs give different
    // results, and 0 stays 0. The noise lattice rests on this function: a changed constant or
    // shift changes the noise drawn for a given seed.
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

uint32_t HashCombine(uint32_t seed, uint32_t value)
{
    // The added constant keeps a seed and value of 0 from hashing to 0. For a fixed seed,
    // different values cannot collide. The sums are unsigned and may wrap, which is intended
    // arithmetic here.
    return HashWord(seed ^ (value + 0x9E3779B9u + (seed << 6) + (seed >> 2)));
}

void RenderPattern(const PatternInput& input, uint32_t width, uint32_t height, std::vector<float>& texels)
{
    texels.resize(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
    {
        // Sampling at the centre keeps u and v strictly between the edges: a height of 4 gives
        // 0.125, 0.375, 0.625 and 0.875.
        const float v = (float(y) + 0.5f) / float(height);
        for (uint32_t x = 0; x < width; ++x)
        {
            const float u = (float(x) + 0.5f) / float(width);
            const float n = PatternValue(input, u, v);
            float* texel = &texels[(size_t(y) * width + x) * 4];
            for (int c = 0; c < 4; ++c)
            {
                const float a = Channel(input.colourA, c);
                // The pattern value blends from colour A at 0 to colour B at 1, alpha included.
                texel[c] = a + (Channel(input.colourB, c) - a) * n;
            }
            if (input.tint != nullptr && input.tintWidth > 0 && input.tintHeight > 0)
            {
                // The tint is sampled at the nearest lower texel, without blending: with a tint 2
                // wide and a target 8 wide, x = 3 reads column 0 and x = 4 reads column 1.
                const uint32_t tx = std::min(input.tintWidth - 1, x * input.tintWidth / width);
                const uint32_t ty = std::min(input.tintHeight - 1, y * input.tintHeight / height);
                // Rows are stepped by their own byte count, which may exceed the tint's width
                // times 4 when rows are padded.
                const uint8_t* tint = input.tint + size_t(ty) * input.tintRowBytes + size_t(tx) * 4;
                for (int c = 0; c < 4; ++c)
                    texel[c] *= float(tint[c]) / 255.0f;
            }
        }
    }
}

void ComposeLevel0(const ShuffleDescription& shuffle, const std::vector<const std::vector<float>*>& channelSources,
                   uint32_t width, uint32_t height, uint8_t* rgba)
{
    const size_t count = size_t(width) * height;
    for (int c = 0; c < 4; ++c)
    {
        const ChannelSource& channel = shuffle.channels[c];
        // The list must have four entries, one for each output channel, and a source that is not
        // null must hold four floats for each texel of this size.
        const std::vector<float>* source = channelSources[size_t(c)];
        const uint32_t from = channel.channel & 3;
        for (size_t i = 0; i < count; ++i)
        {
            float value = source != nullptr ? (*source)[i * 4 + from] : 0.0f;
            if (shuffle.applyLevels != 0)
                value = channel.levelA + (channel.levelB - channel.levelA) * value;
            rgba[i * 4 + size_t(c)] = ToByte(value);
        }
    }
}

void Downsample(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* destination)
{
    const uint32_t w = std::max(1u, width / 2);
    const uint32_t h = std::max(1u, height / 2);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            // The clamp serves a side of 1, where both samples are the same texel. With an odd
            // side above 1 the last column or row is not read: a width of 5 gives 2 texels from
            // columns 0 to 3.
            const uint32_t x0 = std::min(x * 2, width - 1);
            const uint32_t x1 = std::min(x * 2 + 1, width - 1);
            const uint32_t y0 = std::min(y * 2, height - 1);
            const uint32_t y1 = std::min(y * 2 + 1, height - 1);
            for (int c = 0; c < 4; ++c)
            {
                const uint32_t sum = source[(size_t(y0) * width + x0) * 4 + size_t(c)] +
                                     source[(size_t(y0) * width + x1) * 4 + size_t(c)] +
                                     source[(size_t(y1) * width + x0) * 4 + size_t(c)] +
                                     source[(size_t(y1) * width + x1) * 4 + size_t(c)];
                // Adding 2 rounds to nearest, and four times 255 still gives 1022 / 4 = 255.
                destination[(size_t(y) * w + x) * 4 + size_t(c)] = uint8_t((sum + 2) / 4);
            }
        }
}

// The destination must hold what GetLevelSize returns for the same format and sides; the block
// counts here and there have to change together.
void EncodeLevel(uint32_t format, const uint8_t* rgba, uint32_t width, uint32_t height, uint8_t* destination)
{
    if (format == kFormatRGBA8)
    {
        std::memcpy(destination, rgba, size_t(width) * height * 4);
        return;
    }
    uint8_t block[16][4];
    if (format == kFormatPVR4)
    {
        // At least 2 x 2 blocks; a level smaller than that repeats its texels.
        const uint32_t blocksX = std::max(width, 8u) / 4;
        const uint32_t blocksY = std::max(height, 8u) / 4;
        for (uint32_t by = 0; by < blocksY; ++by)
            for (uint32_t bx = 0; bx < blocksX; ++bx)
            {
                // The block position is clamped before gathering: a 4 x 4 level has one source
                // block, which fills all four stored ones.
                GatherBlock(rgba, width, height, std::min(bx, (width + 3) / 4 - 1), std::min(by, (height + 3) / 4 - 1),
                            block);
                // Sides are powers of two here; any other side stores its blocks in rows.
                size_t index = Morton(bx, by, blocksX, blocksY);
                if (index >= size_t(blocksX) * blocksY)
                    index = size_t(by) * blocksX + bx;
                EncodePvrBlock(block, destination + index * 8);
            }
        return;
    }
    const uint32_t blocksX = (width + 3) / 4;
    const uint32_t blocksY = (height + 3) / 4;
    const size_t blockSize = format == kFormatBC3 ? 16 : 8;
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx)
        {
            GatherBlock(rgba, width, height, bx, by, block);
            uint8_t* out = destination + (size_t(by) * blocksX + bx) * blockSize;
            if (format == kFormatBC1)
                EncodeColourBlock(block, out);
            else if (format == kFormatBC3)
            {
                EncodeAlphaBlock(block, out);
                EncodeColourBlock(block, out + 8);
            }
            else
                EncodeEtcBlock(block, out);
        }
}

uint64_t GetLevelSize(uint32_t format, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return 0;
    const uint64_t blocks = uint64_t((width + 3) / 4) * ((height + 3) / 4);
    switch (format)
    {
        case kFormatRGBA8:
            return uint64_t(width) * height * 4;
        case kFormatBC1:
        case kFormatETC:
            return blocks * 8;
        case kFormatBC3:
            return blocks * 16;
        case kFormatPVR4:
            // PVR4 takes 4 bits per texel with each side counted as at least 8, so a 1 x 1 level
            // needs 32 bytes, against 8 in BC1 and 16 in BC3.
            return uint64_t(std::max(width, 8u)) * std::max(height, 8u) / 2;
        default:
            return 0;
    }
}

uint32_t GetFullMipCount(uint32_t width, uint32_t height)
{
    uint32_t side = std::max(width, height);
    uint32_t count = 1;
    // The larger side decides: 256 x 64 gives 9 levels, the shorter side staying at 1 once it gets
    // there.
    while (side > 1)
    {
        side >>= 1;
        ++count;
    }
    return count;
}

uint64_t GetChainSize(uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount)
{
    const uint32_t levels = mipCount == 0 ? GetFullMipCount(width, height) : mipCount;
    uint64_t total = 0;
    // The bound of 32 keeps the shift below the width of the type, beyond which it is undefined.
    // Sides shrink as in Downsample, never below 1: a full BC1 chain of 8 x 8 is 32 + 8 + 8 + 8 =
    // 56 bytes.
    for (uint32_t i = 0; i < levels && i < 32; ++i)
        total += GetLevelSize(format, std::max(1u, width >> i), std::max(1u, height >> i));
    return total;
}
} // namespace loom
