#pragma once

// One key of an animation curve (the layout of the engine's curve key) and the mask of
// the 32 scene layers.

#include "Platform/AotRuntime/AotDeclare.h"

namespace TalvoEngine
{
struct Keyframe
{
    AOT_STRUCT(Keyframe)
    constexpr Keyframe() : m_Time(0.0f), m_Value(0.0f), m_InTangent(0.0f), m_OutTangent(0.0f) {}
    constexpr Keyframe(float time, float value) : m_Time(time), m_Value(value), m_InTangent(0.0f), m_OutTangent(0.0f) {}
    constexpr Keyframe(float time, float value, float inTangent, float outTangent)
        : m_Time(time), m_Value(value), m_InTangent(inTangent), m_OutTangent(outTangent)
    {
    }

    float get_time() { return m_Time; }
    void set_time(float value) { m_Time = value; }
    float get_value() { return m_Value; }
    void set_value(float value) { m_Value = value; }
    float get_inTangent() { return m_InTangent; }
    void set_inTangent(float value) { m_InTangent = value; }
    float get_outTangent() { return m_OutTangent; }
    void set_outTangent(float value) { m_OutTangent = value; }
    // Kept for old scripts: always 0.
    int32_t get_slopeMode() { return 0; }
    void set_slopeMode(int32_t) {}

    float m_Time;
    float m_Value;
    float m_InTangent;
    float m_OutTangent;
};
static_assert(sizeof(Keyframe) == 16 && offsetof(Keyframe, m_OutTangent) == 12);

// Bit n selects layer n.
struct LayerMask
{
    AOT_STRUCT(LayerMask)
    static LayerMask op_Implicit(int32_t mask)
    {
        LayerMask layers;
        layers.m_Mask = mask;
        return layers;
    }
    static int32_t op_Implicit(LayerMask mask) { return mask.m_Mask; }

    int32_t m_Mask;
};
static_assert(sizeof(LayerMask) == 4);
} // namespace TalvoEngine
