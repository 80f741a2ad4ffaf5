#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"

class Collider2D;

// One hit of a 2D query (40 bytes): the native form of the managed RaycastHit2D, field for
// field, the collider pointer becoming the managed collider.
struct RaycastHit2DRecord
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    Collider2D* collider;
};
static_assert(sizeof(RaycastHit2DRecord) == 40);
