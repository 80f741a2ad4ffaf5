#pragma once

// The managed rotation value type, laid out as the engine's native quaternion.

#include "Managed/TalvoEngine/Vector.h"

namespace TalvoEngine
{
struct Quaternion
{
    AOT_STRUCT(Quaternion)
    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    float x;
    float y;
    float z;
    float w;
};
static_assert(sizeof(Quaternion) == 16 && offsetof(Quaternion, w) == 12);
} // namespace TalvoEngine
