#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"

#include <cstddef>
#include <cstdint>

// A gradient made ready for integer evaluation in per-particle loops: one sorted
// list of the distinct key times with the full colour at each, and for the interval
// ending at times[k] the factor rcp[k] = 2^24 / (times[k] - times[k - 1]) + 1.
struct PreprocessedGradient
{
    enum
    {
        kMaxTimes = 16
    };

    ColorRGBA32 colors[kMaxTimes];
    uint32_t times[kMaxTimes];
    uint32_t rcp[kMaxTimes];
    uint32_t count;

    // Colour at time t (0 ... 65535) by 8-bit interpolation between the two keys
    // around it; t outside the key times takes the end colours.
    ColorRGBA32 Evaluate(uint32_t t) const;
};

// The engine's colour ramp: up to eight colour keys and eight alpha keys on a 16-bit
// time axis (0 the start, 65535 the end). Colour key i uses the r, g, b of
// m_Keys[i], alpha key i its a, so the two kinds share the eight words. Keys are
// expected in ascending time order.
class Gradient
{
public:
    enum
    {
        kMaxKeys = 8
    };

    // Two opaque white colour keys and two alpha keys, at 0 and 65535.
    Gradient();
    ~Gradient() = default;

    void Preprocess(PreprocessedGradient& out) const;
    // The name the particle code uses for the same preparation.
    void InitializeOptimized(PreprocessedGradient& out) const { Preprocess(out); }

    // Run after every read: key counts above 8 are clamped (logged, since the key
    // tables hold only 8), and fewer than two colour or alpha keys become two, the
    // second a copy of the first at times 0 and 65535.
    void RepairAfterRead();

    int GetNumColorKeys() const { return m_NumColorKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }

    bool operator==(const Gradient& o) const;
    bool operator!=(const Gradient& o) const { return !(*this == o); }

    // Serialized ("GradientNEW", Runtime/Serialize/SerializeMathTypes.h) as key0 ... key7,
    // ctime0 ... ctime7, atime0 ... atime7, m_NumColorKeys, m_NumAlphaKeys; every read
    // ends with RepairAfterRead.
    ColorRGBA32 m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
};
