/*
 * Stores a rectangle as corner and size and derives the maximum edges on demand, so moving an edge
 * means recomputing a size. Rectf adds Vector2f access on top of the float version. Sizes are not
 * forced to be positive; IsEmpty reports those that are zero or negative.
 */
#pragma once

#include "Runtime/Core/Math/Vector2.h"

// Axis-aligned rectangle by its minimum corner and size.
template <class T>
class RectT
{
public:
    T x, y, width, height;

    constexpr RectT() : x(0), y(0), width(0), height(0) {}
    constexpr RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    T GetXMin() const { return x; }
    T GetYMin() const { return y; }
    T GetXMax() const { return x + width; }
    T GetYMax() const { return y + height; }
    T GetWidth() const { return width; }
    T GetHeight() const { return height; }

    void SetXMin(T v)
    {
        // The size is computed while x still holds the old edge, which keeps the maximum edge
        // fixed: x 2 and width 5 with a new minimum of 4 give width 3.
        width = GetXMax() - v;
        x = v;
    }
    void SetYMin(T v)
    {
        height = GetYMax() - v;
        y = v;
    }
    // The minimum edge stays put; a v below x leaves a negative width.
    void SetXMax(T v) { width = v - x; }
    void SetYMax(T v) { height = v - y; }
    void SetMinMax(T xMin, T yMin, T xMax, T yMax)
    {
        x = xMin;
        y = yMin;
        width = xMax - xMin;
        height = yMax - yMin;
    }

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    // Minimum edges inclusive, maximum edges exclusive.
    bool Contains(T px, T py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool Overlaps(const RectT& o) const
    {
        // Strict comparisons mean rectangles that merely share an edge, such as 0 to 2 and 2 to 4,
        // do not overlap.
        return o.GetXMax() > x && o.x < GetXMax() && o.GetYMax() > y && o.y < GetYMax();
    }

    bool operator==(const RectT& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    bool operator!=(const RectT& o) const { return !(*this == o); }
};

class Rectf : public RectT<float>
{
public:
    using RectT<float>::RectT;
    constexpr Rectf() = default;
    constexpr Rectf(const RectT<float>& r) : RectT<float>(r) {}

    Vector2f GetPosition() const { return Vector2f(x, y); }
    Vector2f GetSize() const { return Vector2f(width, height); }
    Vector2f GetCenter() const { return Vector2f(x + width * 0.5f, y + height * 0.5f); }
    // This overload would hide the two-coordinate one of the base, so the using declaration brings
    // that back.
    bool Contains(const Vector2f& p) const { return RectT<float>::Contains(p.x, p.y); }
    using RectT<float>::Contains;
};

using RectInt = RectT<int>;

static_assert(sizeof(Rectf) == 16, "Rectf is x, y, width, height");
