/*
 * Provides colour arithmetic and the conversions between four-float and four-byte colours. Color
 * takes its hash code and its == from Vector4 through op_Implicit, so a change to that conversion
 * reaches both. Constructors and multiplication leave channels unclamped; the limits are applied
 * to the factor in Lerp and to the channels on the way to Color32.
 */
#pragma once

// The managed colour value types, laid out as the engine's ColorRGBAf and ColorRGBA32.

#include "Managed/TalvoEngine/Vector.h"

namespace TalvoEngine
{
struct Color
{
    AOT_STRUCT(Color)
    constexpr Color() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Opaque when no alpha is given, whereas the default constructor leaves alpha at 0.
    constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_), a(1.0f) {}

    System::String* ToString();
    int32_t GetHashCode() { return op_Implicit(*this).GetHashCode(); }
    bool Equals(System::Object* other);

    static Color Lerp(Color a, Color b, float t)
    {
        // The factor is limited first, so the result never runs past either end: from 0.2 to 0.6,
        // a t of 0.25 gives 0.3, and a t of 1.5 counts as 1.
        float u = Mathf::Clamp01(t);
        return Color(a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u, a.a + (b.a - a.a) * u);
    }
    static Color get_red() { return Color(1.0f, 0.0f, 0.0f, 1.0f); }
    static Color get_green() { return Color(0.0f, 1.0f, 0.0f, 1.0f); }
    static Color get_white() { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
    static Color get_black() { return Color(0.0f, 0.0f, 0.0f, 1.0f); }
    static Color get_clear() { return Color(0.0f, 0.0f, 0.0f, 0.0f); }
    static Color op_Multiply(Color a, Color b) { return Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }
    // Alpha is scaled along with the rest: white times 0.5 is half transparent as well as grey.
    static Color op_Multiply(Color a, float b) { return Color(a.r * b, a.g * b, a.b * b, a.a * b); }
    // The vector tolerance; so a NaN channel makes the colours unequal.
    static bool op_Equality(Color lhs, Color rhs) { return Vector4::op_Equality(op_Implicit(lhs), op_Implicit(rhs)); }
    static bool op_Inequality(Color lhs, Color rhs) { return !op_Equality(lhs, rhs); }
    static Vector4 op_Implicit(Color c) { return Vector4(c.r, c.g, c.b, c.a); }

    float r;
    float g;
    float b;
    float a;
};
static_assert(sizeof(Color) == 16 && offsetof(Color, a) == 12);

// Four bytes; handed over whole as one little-endian word, r in the lowest byte.
struct Color32
{
    AOT_STRUCT(Color32)
    constexpr Color32() : r(0), g(0), b(0), a(0) {}
    constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}

    System::String* ToString();

    // Clamp01(c) * 255 truncated toward zero: 0.999 is 254, NaN is 0.
    static Color32 op_Implicit(Color c) { return Color32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)); }
    static Color op_Implicit(Color32 c)
    {
        // Dividing by 255 and not 256 makes a full byte exactly 1.0; 51 becomes 0.2.
        return Color(static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f,
                     static_cast<float>(c.a) / 255.0f);
    }

    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;

private:
    static uint8_t ToByte(float channel)
    {
        // The NaN test has to come before the cast, since converting NaN to an integer is
        // undefined in C++. Other values lie in 0 to 255 after the clamp, so the narrowing to a
        // byte cannot wrap: 0.5 gives 127.5 and is stored as 127.
        float scaled = Mathf::Clamp01(channel) * 255.0f;
        return std::isnan(scaled) ? 0 : static_cast<uint8_t>(static_cast<int32_t>(scaled));
    }
};
static_assert(sizeof(Color32) == 4 && offsetof(Color32, a) == 3);

inline Color operator*(Color a, Color b) { return Color::op_Multiply(a, b); }
inline Color operator*(Color a, float b) { return Color::op_Multiply(a, b); }
inline bool operator==(Color a, Color b) { return Color::op_Equality(a, b); }
inline bool operator!=(Color a, Color b) { return Color::op_Inequality(a, b); }
} // namespace TalvoEngine
