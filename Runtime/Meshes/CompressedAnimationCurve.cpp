#include "Runtime/Meshes/CompressedAnimationCurve.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
constexpr int kSlopeBits = 6;

bool SameSlopes(const QuaternionKeyframe& key)
{
    return key.inSlope.x == key.outSlope.x && key.inSlope.y == key.outSlope.y && key.inSlope.z == key.outSlope.z &&
           key.inSlope.w == key.outSlope.w;
}

void AppendQuaternion(dynamic_array<float>& out, const Quaternionf& q)
{
    out.push_back(q.x);
    out.push_back(q.y);
    out.push_back(q.z);
    out.push_back(q.w);
}
} // namespace

void CompressedAnimationCurve::CompressQuatCurve(const EngineString& path, const QuaternionCurve& curve)
{
    const int keyCount = curve.GetKeyCount();

    // Times as ticks of 0.01 s from the earliest of 0 and every key, stored as differences.
    float earliest = 0.0f;
    for (int i = 0; i < keyCount; ++i)
        earliest = std::min(earliest, curve.GetKey(i).time);
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize_uninitialized(size_t(keyCount));
    uint32_t previous = 0;
    for (int i = 0; i < keyCount; ++i)
    {
        const float ticks = (curve.GetKey(i).time - earliest) * 100.0f;
        const uint32_t tick = ticks > 0.0f ? static_cast<uint32_t>(std::min(ticks, 4294967040.0f)) : 0;
        deltas[i] = tick - previous; // wraps when times decrease
        previous = tick;
    }
    m_Times.PackInts(deltas.data(), keyCount);

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize(size_t(keyCount));
    bool sameSlopes = true;
    for (int i = 0; i < keyCount; ++i)
    {
        values[i] = curve.GetKey(i).value;
        sameSlopes = sameSlopes && SameSlopes(curve.GetKey(i));
    }
    m_Values.PackQuats(values.data(), keyCount);

    dynamic_array<float> slopes(kMemTempAlloc);
    for (int i = 0; i < keyCount; ++i)
        AppendQuaternion(slopes, curve.GetKey(i).inSlope);
    if (!sameSlopes)
    {
        for (int i = 0; i < keyCount; ++i)
            AppendQuaternion(slopes, curve.GetKey(i).outSlope);
    }
    m_Slopes.PackFloats(slopes.data(), 1, 4, static_cast<int>(slopes.size()), kSlopeBits, false);

    m_PreInfinity = curve.GetPreInfinity();
    m_PostInfinity = curve.GetPostInfinity();
    m_Path = path;
}

bool CompressedAnimationCurve::DecompressQuatCurve(EngineString& path, QuaternionCurve& curve) const
{
    const uint32_t keyCount = m_Times.m_NumItems;
    const bool slopesFit =
        m_Slopes.m_NumItems == 4 * uint64_t(keyCount) || m_Slopes.m_NumItems == 8 * uint64_t(keyCount);
    if (!m_Times.IsConsistent() || !m_Values.IsConsistent() || !m_Slopes.IsConsistent() ||
        m_Values.m_NumItems != keyCount || !slopesFit)
    {
        ErrorString("Corrupt compressed rotation curve");
        return false;
    }

    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize_uninitialized(keyCount);
    m_Times.UnpackInts(deltas.data());
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize(keyCount);
    m_Values.UnpackQuats(values.data());
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(m_Slopes.m_NumItems);
    m_Slopes.UnpackFloats(slopes.data(), 1, 4);
    const bool separateOut = m_Slopes.m_NumItems == 8 * uint64_t(keyCount);

    QuaternionCurve::KeyframeContainer& keys = curve.GetKeys();
    keys.resize(keyCount);
    uint32_t ticks = 0;
    for (uint32_t i = 0; i < keyCount; ++i)
    {
        ticks += deltas[i];
        QuaternionKeyframe& key = keys[i];
        key.time = static_cast<float>(0.01 * double(ticks));
        key.value = values[i];
        const float* in = slopes.data() + size_t(i) * 4;
        const float* out = separateOut ? in + size_t(keyCount) * 4 : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
    }
    curve.SetPreInfinity(m_PreInfinity);
    curve.SetPostInfinity(m_PostInfinity);
    path = m_Path;
    return true;
}
