/*
 * Transforms a box by centre and half size without visiting its corners, and measures how far
 * outside a box a point lies.
 */
#include "Runtime/Core/Math/AABB.h"

#include "Runtime/Core/Math/Matrix4x4.h"

AABB TransformAABB(const AABB& box, const Matrix4x4f& m)
{
    Vector3f center = m.MultiplyPoint3(box.m_Center);
    Vector3f extent;
    for (int r = 0; r < 3; ++r)
    {
        // Absolute values keep the result a half size: row (0, -1, 0) with extent (1, 2, 3) gives
        // 2, where signed terms would give -2.
        extent[r] = std::fabs(m.Get(r, 0)) * box.m_Extent.x + std::fabs(m.Get(r, 1)) * box.m_Extent.y +
                    std::fabs(m.Get(r, 2)) * box.m_Extent.z;
    }
    return AABB(center, extent);
}

float SquaredDistanceToAABB(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // For a box from -1 to 1 on each axis, the point (3, 0, 2) adds 4 + 0 + 1 = 5.
        const float lo = box.m_Center[axis] - box.m_Extent[axis];
        const float hi = box.m_Center[axis] + box.m_Extent[axis];
        const float p = point[axis];
        if (p < lo)
            sum += (lo - p) * (lo - p);
        else if (p > hi)
            sum += (p - hi) * (p - hi);
    }
    return sum;
}
