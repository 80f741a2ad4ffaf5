/*
 * Evaluates colour gradients whose colour and alpha keys have separate times. Preprocess merges
 * both time lists into one sorted list without duplicates, computes the full colour at each time
 * and stores a scaled reciprocal of each gap. PreprocessedGradient::Evaluate then needs one search
 * and no division. RepairAfterRead brings key counts into the range that interpolation needs.
 */
#include "Runtime/Core/Math/Gradient.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

#include <algorithm>
#include <cstring>

namespace
{
// a + floor((b - a) * w / 256) for a weight w in [0, 256]; the shift of a negative
// difference floors, as the packed arithmetic of the fast path does.
inline uint8_t InterpolateChannel(uint8_t a, uint8_t b, int32_t w)
{
    // With a = 10, b = 5 and w = 128 the product is -640, which shifts to -3 and gives 7. A weight
    // of 256 gives exactly b.
    return static_cast<uint8_t>(a + (((static_cast<int32_t>(b) - static_cast<int32_t>(a)) * w) >> 8));
}

inline ColorRGBA32 InterpolateColor(const ColorRGBA32& a, const ColorRGBA32& b, int32_t w)
{
    return ColorRGBA32(InterpolateChannel(a.r, b.r, w), InterpolateChannel(a.g, b.g, w),
                       InterpolateChannel(a.b, b.b, w), InterpolateChannel(a.a, b.a, w));
}

// Index k of the key pair around t among count (>= 2) key times and the 8-bit weight
// of key k + 1. Keys out of order give a weight clamped into the pair instead of a
// wrapped-around one.
void FindKeyPair(const uint16_t* times, int count, uint32_t t, int& k, int32_t& weight)
{
    uint32_t clamped = std::min<uint32_t>(std::max<uint32_t>(t, times[0]), times[count - 1]);
    k = 0;
    while (k < count - 2 && times[k + 1] < clamped)
        ++k;
    // Signed 64-bit values let out-of-order keys show up as negative numbers, and hold offset *
    // 65536, which can exceed 32 bits.
    int64_t offset = static_cast<int64_t>(clamped) - times[k];
    int64_t span = static_cast<int64_t>(times[k + 1]) - times[k];
    if (span <= 0)
        span = 1;
    if (offset < 0)
        offset = 0;
    int64_t w = offset * 65536 / span / 256;
    weight = static_cast<int32_t>(std::min<int64_t>(w, 256));
}

int ClampedCount(uint8_t count)
{
    return std::min<int>(count, Gradient::kMaxKeys);
}

} // namespace

ColorRGBA32 PreprocessedGradient::Evaluate(uint32_t t) const
{
    if (count == 0)
        return ColorRGBA32(255, 255, 255, 255);
    if (count == 1)
        return colors[0];
    uint32_t clamped = std::min(std::max(t, times[0]), times[count - 1]);
    uint32_t k = 0;
    while (k < count - 2 && times[k + 1] < clamped)
        ++k;
    // The product is at most 2^24 + 65535, so it fits 32 bits and the weight never exceeds 256. A
    // time equal to times[k + 1] gets weight 256 and so that key's exact colour.
    int32_t w = static_cast<int32_t>((rcp[k + 1] * (clamped - times[k])) >> 16);
    return InterpolateColor(colors[k], colors[k + 1], w);
}

Gradient::Gradient()
{
    // Unused entries are zeroed because operator== compares them too.
    for (int i = 0; i < kMaxKeys; ++i)
    {
        m_Keys[i] = ColorRGBA32(0, 0, 0, 0);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = ColorRGBA32(255, 255, 255, 255);
    m_Keys[1] = ColorRGBA32(255, 255, 255, 255);
    m_ColorTimes[1] = 65535;
    m_AlphaTimes[1] = 65535;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
}

void Gradient::Preprocess(PreprocessedGradient& out) const
{
    out = PreprocessedGradient();
    for (uint32_t i = 0; i < PreprocessedGradient::kMaxTimes; ++i)
    {
        out.times[i] = 0;
        out.rcp[i] = 0;
    }
    out.count = 0;
    const int colorCount = ClampedCount(m_NumColorKeys);
    const int alphaCount = ClampedCount(m_NumAlphaKeys);

    uint32_t count = 0;
    for (int i = 0; i < colorCount; ++i)
        out.times[count++] = m_ColorTimes[i];
    for (int i = 0; i < alphaCount; ++i)
        out.times[count++] = m_AlphaTimes[i];

    // Drop duplicates by moving the last time into their place.
    for (uint32_t i = 0; i < count; ++i)
    {
        // j stays put after a move so that the moved time is tested as well: 0, 65535, 0, 65535
        // shrinks to 0, 65535. Equal times left in the list would make a gap of zero, by which the
        // reciprocal loop divides.
        for (uint32_t j = i + 1; j < count;)
        {
            if (out.times[j] == out.times[i])
                out.times[j] = out.times[--count];
            else
                ++j;
        }
    }
    if (count > 1)
        std::sort(out.times, out.times + count);

    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t t = out.times[i];
        ColorRGBA32 color(255, 255, 255, 255);
        int k;
        int32_t w;
        if (colorCount >= 2)
        {
            FindKeyPair(m_ColorTimes, colorCount, t, k, w);
            color = InterpolateColor(m_Keys[k], m_Keys[k + 1], w);
        }
        if (alphaCount >= 2)
        {
            FindKeyPair(m_AlphaTimes, alphaCount, t, k, w);
            // This must follow the colour step, which also writes alpha, but by the colour times.
            // The alpha in m_Keys[k] belongs to m_AlphaTimes[k].
            color.a = InterpolateChannel(m_Keys[k].a, m_Keys[k + 1].a, w);
        }
        out.colors[i] = color;
    }

    out.count = count;
    // The + 1 makes up for the division rounding down. For a gap of 3, 5592405 * 3 >> 16 would
    // give 255 at the far key; 5592406 gives the full 256.
    for (uint32_t k = 1; k < count; ++k)
        out.rcp[k] = 16777216u / (out.times[k] - out.times[k - 1]) + 1;
}

void Gradient::RepairAfterRead()
{
    if (m_NumColorKeys > kMaxKeys)
    {
        ErrorString(FormatString("Gradient has %d colour keys, more than the %d it can hold; using %d", m_NumColorKeys,
                                 kMaxKeys, kMaxKeys));
        m_NumColorKeys = kMaxKeys;
    }
    if (m_NumAlphaKeys > kMaxKeys)
    {
        ErrorString(FormatString("Gradient has %d alpha keys, more than the %d it can hold; using %d", m_NumAlphaKeys,
                                 kMaxKeys, kMaxKeys));
        m_NumAlphaKeys = kMaxKeys;
    }
    // With fewer than two keys, entry 0 is stretched over the whole range as a constant. Only r, g
    // and b are copied, since m_Keys[1].a may hold a valid alpha key.
    if (m_NumColorKeys < 2)
    {
        m_NumColorKeys = 2;
        m_Keys[1].r = m_Keys[0].r;
        m_Keys[1].g = m_Keys[0].g;
        m_Keys[1].b = m_Keys[0].b;
        m_ColorTimes[0] = 0;
        m_ColorTimes[1] = 65535;
    }
    if (m_NumAlphaKeys < 2)
    {
        m_NumAlphaKeys = 2;
        m_Keys[1].a = m_Keys[0].a;
        m_AlphaTimes[0] = 0;
        m_AlphaTimes[1] = 65535;
    }
}

bool Gradient::operator==(const Gradient& o) const
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        if (m_Keys[i] != o.m_Keys[i] || m_ColorTimes[i] != o.m_ColorTimes[i] || m_AlphaTimes[i] != o.m_AlphaTimes[i])
            return false;
    }
    return m_NumColorKeys == o.m_NumColorKeys && m_NumAlphaKeys == o.m_NumAlphaKeys;
}
