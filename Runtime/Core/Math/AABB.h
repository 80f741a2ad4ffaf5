#pragma once

#include "Runtime/Core/Math/Vector3.h"

class Matrix4x4f;

// Axis-aligned box by centre and half size.
class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    Vector3f GetSize() const { return m_Extent * 2.0f; }

    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent)
    {
        m_Center = center;
        m_Extent = extent;
    }
    void FromMinMax(const Vector3f& minPoint, const Vector3f& maxPoint)
    {
        m_Extent = (maxPoint - minPoint) * 0.5f;
        m_Center = minPoint + m_Extent;
    }

    void Encapsulate(const Vector3f& p) { FromMinMax(Min(GetMin(), p), Max(GetMax(), p)); }
    void Encapsulate(const AABB& other) { FromMinMax(Min(GetMin(), other.GetMin()), Max(GetMax(), other.GetMax())); }
    void Expand(float amount) { m_Extent += Vector3f(amount, amount, amount); }

    bool Contains(const Vector3f& p) const
    {
        Vector3f d = Abs(p - m_Center);
        return d.x <= m_Extent.x && d.y <= m_Extent.y && d.z <= m_Extent.z;
    }
    bool IsFinite() const { return ::IsFinite(m_Center) && ::IsFinite(m_Extent); }

    // Corner i takes +extent on x when bit 0 of i is set, on y for bit 1 and on z
    // for bit 2, else -extent.
    void GetCorners(Vector3f corners[8]) const
    {
        for (int i = 0; i < 8; ++i)
        {
            corners[i] = Vector3f((i & 1) ? m_Center.x + m_Extent.x : m_Center.x - m_Extent.x,
                                  (i & 2) ? m_Center.y + m_Extent.y : m_Center.y - m_Extent.y,
                                  (i & 4) ? m_Center.z + m_Extent.z : m_Center.z - m_Extent.z);
        }
    }

    bool operator==(const AABB& o) const { return m_Center == o.m_Center && m_Extent == o.m_Extent; }
    bool operator!=(const AABB& o) const { return !(*this == o); }

    static const AABB zero;
};

inline constexpr AABB AABB::zero{};

// A box by its corners; the empty box has min +infinity and max -infinity so that
// the first encapsulated point defines it.
class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    constexpr MinMaxAABB() : m_Min(kInfinity, kInfinity, kInfinity), m_Max(-kInfinity, -kInfinity, -kInfinity) {}
    constexpr MinMaxAABB(const Vector3f& minPoint, const Vector3f& maxPoint) : m_Min(minPoint), m_Max(maxPoint) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init() { *this = MinMaxAABB(); }
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    void Encapsulate(const MinMaxAABB& other)
    {
        m_Min = Min(m_Min, other.m_Min);
        m_Max = Max(m_Max, other.m_Max);
    }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    AABB ToAABB() const { return AABB(GetCenter(), GetExtent()); }

    // The frustum-corner order, not AABB::GetCorners' bit order: the four corners at
    // min z counter-clockwise from the minimum, then the four at max z in the same
    // order, so that corner i + 4 lies behind corner i.
    void GetCorners(Vector3f corners[8]) const
    {
        corners[0] = Vector3f(m_Min.x, m_Min.y, m_Min.z);
        corners[1] = Vector3f(m_Max.x, m_Min.y, m_Min.z);
        corners[2] = Vector3f(m_Max.x, m_Max.y, m_Min.z);
        corners[3] = Vector3f(m_Min.x, m_Max.y, m_Min.z);
        corners[4] = Vector3f(m_Min.x, m_Min.y, m_Max.z);
        corners[5] = Vector3f(m_Max.x, m_Min.y, m_Max.z);
        corners[6] = Vector3f(m_Max.x, m_Max.y, m_Max.z);
        corners[7] = Vector3f(m_Min.x, m_Max.y, m_Max.z);
    }
};

// The axis-aligned box enclosing box transformed by m (affine part only).
AABB TransformAABB(const AABB& box, const Matrix4x4f& m);
// Sum over the axes of the squared distance by which the point lies outside the box;
// 0 inside.
float SquaredDistanceToAABB(const Vector3f& point, const AABB& box);
