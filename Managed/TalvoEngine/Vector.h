#pragma once

// Managed vector value types. Each has exactly the layout of the engine's native
// vector, so internal calls read and write them in place through their address.

#include "Platform/AotRuntime/AotDeclare.h"

namespace TalvoEngine
{
struct Vector3
{
    AOT_STRUCT(Vector3)
    constexpr Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    float x;
    float y;
    float z;
};
static_assert(sizeof(Vector3) == 12 && offsetof(Vector3, z) == 8);
} // namespace TalvoEngine
