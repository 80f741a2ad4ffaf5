#pragma once

// Rectangles, axis-aligned bounds, rays and planes. Rect, Bounds and Ray have the
// layouts of the engine's Rectf, AABB and a pair of Vector3f.

#include "Managed/TalvoEngine/Vector.h"

namespace TalvoEngine
{
struct Rect
{
    AOT_STRUCT(Rect)
    constexpr Rect() : m_XMin(0.0f), m_YMin(0.0f), m_Width(0.0f), m_Height(0.0f) {}
    constexpr Rect(float x, float y, float width, float height) : m_XMin(x), m_YMin(y), m_Width(width), m_Height(height) {}

    float get_x() { return m_XMin; }
    void set_x(float value) { m_XMin = value; }
    float get_y() { return m_YMin; }
    void set_y(float value) { m_YMin = value; }
    float get_width() { return m_Width; }
    void set_width(float value) { m_Width = value; }
    float get_height() { return m_Height; }
    void set_height(float value) { m_Height = value; }
    Vector2 get_position() { return Vector2(m_XMin, m_YMin); }
    Vector2 get_size() { return Vector2(m_Width, m_Height); }
    Vector2 get_center() { return Vector2(m_XMin + m_Width * 0.5f, m_YMin + m_Height * 0.5f); }
    Vector2 get_min() { return Vector2(get_xMin(), get_yMin()); }
    Vector2 get_max() { return Vector2(get_xMax(), get_yMax()); }
    // The edges as stored: xMin is x even when the width is negative.
    float get_xMin() { return m_XMin; }
    float get_yMin() { return m_YMin; }
    float get_xMax() { return m_Width + m_XMin; }
    float get_yMax() { return m_Height + m_YMin; }
    // Moving the left or bottom edge keeps the opposite edge where it was.
    void set_xMin(float value)
    {
        float xMax = get_xMax();
        m_XMin = value;
        m_Width = xMax - m_XMin;
    }
    void set_yMin(float value)
    {
        float yMax = get_yMax();
        m_YMin = value;
        m_Height = yMax - m_YMin;
    }
    void set_xMax(float value) { m_Width = value - m_XMin; }
    void set_yMax(float value) { m_Height = value - m_YMin; }

    // Half-open: the right and top edges are outside.
    bool Contains(Vector2 point) { return point.x >= get_xMin() && point.x < get_xMax() && point.y >= get_yMin() && point.y < get_yMax(); }
    bool Contains(Vector3 point) { return point.x >= get_xMin() && point.x < get_xMax() && point.y >= get_yMin() && point.y < get_yMax(); }
    static Rect OrderMinMax(Rect rect);
    // Strict: touching edges do not overlap.
    bool Overlaps(Rect other)
    {
        return other.get_xMax() > get_xMin() && other.get_xMin() < get_xMax() && other.get_yMax() > get_yMin() && other.get_yMin() < get_yMax();
    }
    bool Overlaps(Rect other, bool allowInverse);

    System::String* ToString();
    int32_t GetHashCode()
    {
        return mathbits::Hash(m_XMin) ^ mathbits::ShiftLeft(mathbits::Hash(m_Width), 2) ^ (mathbits::Hash(m_YMin) >> 2) ^
               (mathbits::Hash(m_Height) >> 1);
    }
    bool Equals(System::Object* other);
    // Plain float comparison: a NaN is never equal.
    static bool op_Equality(Rect lhs, Rect rhs)
    {
        return lhs.m_XMin == rhs.m_XMin && lhs.m_YMin == rhs.m_YMin && lhs.m_Width == rhs.m_Width && lhs.m_Height == rhs.m_Height;
    }
    static bool op_Inequality(Rect lhs, Rect rhs)
    {
        return lhs.m_XMin != rhs.m_XMin || lhs.m_YMin != rhs.m_YMin || lhs.m_Width != rhs.m_Width || lhs.m_Height != rhs.m_Height;
    }

    float m_XMin;
    float m_YMin;
    float m_Width;
    float m_Height;
};
static_assert(sizeof(Rect) == 16 && offsetof(Rect, m_Height) == 12);

struct Bounds
{
    AOT_STRUCT(Bounds)
    Bounds() = default;
    Bounds(Vector3 center, Vector3 size) : m_Center(center), m_Extent(Vector3::op_Multiply(size, 0.5f)) {}

    Vector3 get_center() { return m_Center; }
    void set_center(Vector3 value) { m_Center = value; }
    Vector3 get_extents() { return m_Extent; }
    void set_extents(Vector3 value) { m_Extent = value; }
    Vector3 get_size() { return Vector3::op_Multiply(m_Extent, 2.0f); }
    void set_size(Vector3 value) { m_Extent = Vector3::op_Multiply(value, 0.5f); }
    Vector3 get_min() { return Vector3::op_Subtraction(m_Center, m_Extent); }
    Vector3 get_max() { return Vector3::op_Addition(m_Center, m_Extent); }
    void SetMinMax(Vector3 min, Vector3 max)
    {
        m_Extent = Vector3::op_Multiply(Vector3::op_Subtraction(max, min), 0.5f);
        m_Center = Vector3::op_Addition(min, m_Extent);
    }
    void Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(get_min(), point), Vector3::Max(get_max(), point)); }

    System::String* ToString();
    int32_t GetHashCode() { return m_Center.GetHashCode() ^ mathbits::ShiftLeft(m_Extent.GetHashCode(), 2); }
    bool Equals(System::Object* other);
    static bool op_Equality(Bounds lhs, Bounds rhs)
    {
        return Vector3::op_Equality(lhs.m_Center, rhs.m_Center) && Vector3::op_Equality(lhs.m_Extent, rhs.m_Extent);
    }
    static bool op_Inequality(Bounds lhs, Bounds rhs) { return !op_Equality(lhs, rhs); }

    Vector3 m_Center;
    Vector3 m_Extent; // half the size on each axis
};
static_assert(sizeof(Bounds) == 24 && offsetof(Bounds, m_Extent) == 12);

struct Ray
{
    AOT_STRUCT(Ray)
    Ray() = default;
    // The direction is stored normalised (a direction of length 1e-5 or less becomes zero).
    Ray(Vector3 origin, Vector3 direction) : m_Origin(origin), m_Direction(direction.get_normalized()) {}

    Vector3 get_origin() { return m_Origin; }
    Vector3 get_direction() { return m_Direction; }
    Vector3 GetPoint(float distance) { return Vector3::op_Addition(m_Origin, Vector3::op_Multiply(m_Direction, distance)); }
    System::String* ToString();

    Vector3 m_Origin;
    Vector3 m_Direction;
};
static_assert(sizeof(Ray) == 24 && offsetof(Ray, m_Direction) == 12);

// The points p with Dot(normal, p) + distance = 0.
struct Plane
{
    AOT_STRUCT(Plane)
    Plane() : m_Normal(), m_Distance(0.0f) {}
    // The distance uses the normal as given, before normalisation.
    Plane(Vector3 inNormal, Vector3 inPoint) : m_Normal(Vector3::Normalize(inNormal)), m_Distance(-Vector3::Dot(inNormal, inPoint)) {}

    Vector3 get_normal() { return m_Normal; }
    float get_distance() { return m_Distance; }
    // Where the ray meets the plane: false for a parallel ray (enter 0) or a plane behind
    // the origin (enter negative).
    bool Raycast(Ray ray, float& enter);

    Vector3 m_Normal;
    float m_Distance;
};
static_assert(sizeof(Plane) == 16 && offsetof(Plane, m_Distance) == 12);

inline bool operator==(Rect a, Rect b) { return Rect::op_Equality(a, b); }
inline bool operator!=(Rect a, Rect b) { return Rect::op_Inequality(a, b); }
inline bool operator==(Bounds a, Bounds b) { return Bounds::op_Equality(a, b); }
inline bool operator!=(Bounds a, Bounds b) { return Bounds::op_Inequality(a, b); }
// Insets of a rectangle in whole pixels. A reference type compared by identity: two
// insets objects with the same values are still two different settings.
class RectOffset final : public System::Object
{
    AOT_CLASS(RectOffset, System::Object)
    RectOffset() {}
    RectOffset(int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        m_Left = left;
        m_Right = right;
        m_Top = top;
        m_Bottom = bottom;
    }

    int32_t get_left() { return m_Left; }
    void set_left(int32_t value) { m_Left = value; }
    int32_t get_right() { return m_Right; }
    void set_right(int32_t value) { m_Right = value; }
    int32_t get_top() { return m_Top; }
    void set_top(int32_t value) { m_Top = value; }
    int32_t get_bottom() { return m_Bottom; }
    void set_bottom(int32_t value) { m_Bottom = value; }
    int32_t get_horizontal() { return m_Left + m_Right; }
    int32_t get_vertical() { return m_Top + m_Bottom; }

    int32_t m_Left;
    int32_t m_Right;
    int32_t m_Top;
    int32_t m_Bottom;
};

} // namespace TalvoEngine
