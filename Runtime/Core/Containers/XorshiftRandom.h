#pragma once

#include <cstdint>

// Marsaglia's xorshift128: four words of state, one 32-bit result per step. Not
// thread-safe; the global generator is used from the main thread.
struct XorshiftRandom
{
    uint32_t x = 0, y = 0, z = 0, w = 0;

    // x = seed, then each further word = previous × 1812433253 + 1.
    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // A float in [0, 1) from the low 23 bits of one step.
    float GetFloat() { return float(Get() & 0x7FFFFF) * (1.0f / 8388608.0f); }
};

// The process-wide generator behind the scripts' random functions, seeded once from the
// calendar time at static initialisation.
XorshiftRandom& GetGlobalRandom();
