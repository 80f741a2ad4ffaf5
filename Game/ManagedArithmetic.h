#pragma once

// 32-bit integer arithmetic as managed code does it, for the game's pixel sizes.

#include <cstdint>

#include "Platform/AotRuntime/AotCore.h"

namespace Game
{
// Division: a zero divisor raises instead of trapping, and the quotient truncates toward
// zero (the overflowing minimum divided by -1 raises as well).
inline int32_t Divide(int32_t a, int32_t b)
{
    if (b == 0)
        aot::RaiseByName("System", "DivideByZeroException", "Attempted to divide by zero.");
    if (b == -1 && a == INT32_MIN)
        aot::RaiseByName("System", "OverflowException", "Arithmetic operation resulted in an overflow.");
    return a / b;
}

// Multiplication wraps.
inline int32_t Multiply(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
} // namespace Game
