#pragma once

#include <cmath>

// Points, sizes, rectangles and affine transforms in points (doubles), as the
// platform's geometry types.
namespace uikit
{
struct Point
{
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size
{
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect
{
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;

    Point Origin() const { return {x, y}; }
    Size GetSize() const { return {width, height}; }
    double MaxX() const { return x + width; }
    double MaxY() const { return y + height; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool Contains(const Point& p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

// The smallest rectangle holding both (an empty one adds nothing).
inline Rect RectUnion(const Rect& a, const Rect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    const double x0 = std::fmin(a.x, b.x), y0 = std::fmin(a.y, b.y);
    const double x1 = std::fmax(a.MaxX(), b.MaxX()), y1 = std::fmax(a.MaxY(), b.MaxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

// x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;

    static AffineTransform Identity() { return {}; }
    static AffineTransform Rotation(double angle)
    {
        const double s = std::sin(angle), co = std::cos(angle);
        return {co, s, -s, co, 0, 0};
    }
    bool IsIdentity() const { return *this == AffineTransform(); }

    Point Apply(const Point& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // First this, then next.
    AffineTransform Concat(const AffineTransform& next) const
    {
        return {a * next.a + b * next.c,
                a * next.b + b * next.d,
                c * next.a + d * next.c,
                c * next.b + d * next.d,
                tx * next.a + ty * next.c + next.tx,
                tx * next.b + ty * next.d + next.ty};
    }
    // The identity's answer when the transform cannot be inverted, as the platform.
    AffineTransform Invert() const
    {
        const double det = a * d - b * c;
        if (det == 0)
            return *this;
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
};
} // namespace uikit
