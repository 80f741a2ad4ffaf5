/*
 * A float colour for arithmetic and a byte colour for compact storage, with the conversions
 * between them. The float operators don't clamp, so values may leave [0, 1] until FromColorRGBAf
 * narrows them to bytes. Narrowing has to be written out because it loses precision, while a byte
 * colour widens to ColorRGBAf implicitly. Pointer access, indexing and the word conversions rely
 * on the channels lying in r, g, b, a order without gaps.
 */
#pragma once

#include "Runtime/Core/Math/FloatConversion.h"

#include <cstdint>

class ColorRGBAf
{
public:
    float r, g, b, a;

    constexpr ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    void Set(float inR, float inG, float inB, float inA)
    {
        r = inR;
        g = inG;
        b = inB;
        a = inA;
    }

    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }
    // i runs from 0 for r to 3 for a and is not checked.
    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }

    ColorRGBAf& operator+=(const ColorRGBAf& c)
    {
        r += c.r;
        g += c.g;
        b += c.b;
        a += c.a;
        return *this;
    }
    ColorRGBAf& operator*=(float s)
    {
        r *= s;
        g *= s;
        b *= s;
        a *= s;
        return *this;
    }

    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }

    // The weights add up to 1, so white gives 1 up to rounding; alpha is ignored.
    float GreyScaleValue() const { return r * 0.30f + g * 0.59f + b * 0.11f; }
};

inline ColorRGBAf operator+(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
}
inline ColorRGBAf operator-(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}
inline ColorRGBAf operator*(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
}
inline ColorRGBAf operator*(const ColorRGBAf& c, float s)
{
    return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s);
}
inline ColorRGBAf operator*(float s, const ColorRGBAf& c)
{
    return c * s;
}
// t is not clamped: from 0 to 1 with t = 2 gives 2. Alpha is interpolated like the other channels.
inline ColorRGBAf Lerp(const ColorRGBAf& from, const ColorRGBAf& to, float t)
{
    return from + (to - from) * t;
}
inline bool CompareApproximately(const ColorRGBAf& x, const ColorRGBAf& y, float epsilon = 1e-6f)
{
    return CompareApproximately(x.r, y.r, epsilon) && CompareApproximately(x.g, y.g, epsilon) &&
           CompareApproximately(x.b, y.b, epsilon) && CompareApproximately(x.a, y.a, epsilon);
}

// Four bytes r, g, b, a in this order in memory; as a 32-bit word on a
// little-endian machine r is the lowest byte.
class ColorRGBA32
{
public:
    uint8_t r, g, b, a;

    constexpr ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    explicit ColorRGBA32(const ColorRGBAf& c) { *this = FromColorRGBAf(c); }

    // Each channel clamped to [0, 1], scaled by 255 and rounded half up; NaN gives 0.
    static uint8_t FloatToByte(float v)
    {
        // The negated test also catches NaN, which v <= 0.0f would let through to the integer
        // cast, where the result is undefined.
        if (!(v > 0.0f))
            return 0;
        if (v >= 1.0f)
            return 255;
        // Here v is below 1, so the sum stays below 256 and fits a byte; 0.5 gives 127.5 + 0.5 =
        // 128.
        return static_cast<uint8_t>(static_cast<int>(v * 255.0f + 0.5f));
    }
    static ColorRGBA32 FromColorRGBAf(const ColorRGBAf& c)
    {
        return ColorRGBA32(FloatToByte(c.r), FloatToByte(c.g), FloatToByte(c.b), FloatToByte(c.a));
    }
    ColorRGBAf ToColorRGBAf() const
    {
        const float k = 1.0f / 255.0f;
        // A byte survives the trip to float and back, since the rounding in FloatToByte absorbs
        // the tiny error of multiplying by k.
        return ColorRGBAf(r * k, g * k, b * k, a * k);
    }
    operator ColorRGBAf() const { return ToColorRGBAf(); }

    // The word as it lies in memory (r in the lowest byte on little-endian).
    uint32_t AsUInt32() const
    {
        uint32_t word;
        // Copying the bytes avoids the alignment and aliasing trouble of a pointer cast. Bytes 1,
        // 2, 3, 4 read as 0x04030201 on a little-endian machine.
        std::memcpy(&word, &r, sizeof(word));
        return word;
    }
    static ColorRGBA32 FromUInt32(uint32_t word)
    {
        ColorRGBA32 c;
        std::memcpy(&c.r, &word, sizeof(word));
        return c;
    }

    uint8_t& operator[](int i) { return (&r)[i]; }
    const uint8_t& operator[](int i) const { return (&r)[i]; }

    bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }
};

static_assert(sizeof(ColorRGBAf) == 16, "ColorRGBAf is four floats");
static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is four bytes");
