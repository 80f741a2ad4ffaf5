#pragma once

// A muscle constant built in code over a dense clip: each curve drives one slot and is
// given by its value at each frame; the start and stop values are the first and last frame.

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Pelorin/ClipSampling.h"
#include "Runtime/Animation/Pelorin/Tests/ClipTestSupport.h"

namespace pelorin_test
{
struct SlotCurve
{
    int32_t slot;
    std::vector<float> frames;
};

struct MuscleClipFixture
{
    ClipFixture data;
    std::vector<ValueDelta> deltas;
    std::vector<float> reference;
    ClipMuscleConstant constant;
    std::vector<float> values;

    MuscleClipFixture() = default;
    MuscleClipFixture(const MuscleClipFixture&) = delete;
    MuscleClipFixture& operator=(const MuscleClipFixture&) = delete;

    // frames per curve must agree; the clip lasts (frames - 1) / sampleRate seconds.
    void Build(const std::vector<SlotCurve>& curves, float sampleRate = 1.0f)
    {
        const size_t frames = curves.empty() ? 0 : curves[0].frames.size();
        data.samples.clear();
        for (size_t f = 0; f < frames; ++f)
        {
            for (const SlotCurve& curve : curves)
                data.samples.push_back(curve.frames[f]);
        }
        data.Link(0, static_cast<int32_t>(frames), static_cast<uint32_t>(curves.size()), sampleRate, 0.0f);
        deltas.clear();
        for (size_t i = 0; i < curves.size(); ++i)
        {
            constant.m_IndexArray[curves[i].slot] = static_cast<int32_t>(i);
            deltas.push_back(ValueDelta{curves[i].frames.front(), curves[i].frames.back()});
        }
        constant.m_Clip.Set(&data.clip);
        constant.m_ValueArrayDelta.count = static_cast<uint32_t>(deltas.size());
        constant.m_ValueArrayDelta.data.Set(deltas.empty() ? nullptr : deltas.data());
        constant.m_StartTime = 0.0f;
        constant.m_StopTime = frames > 1 ? static_cast<float>(frames - 1) / sampleRate : 1.0f;
        values.assign(curves.size(), 0.0f);
    }

    void LinkReference()
    {
        constant.m_ValueArrayReferencePose.count = static_cast<uint32_t>(reference.size());
        constant.m_ValueArrayReferencePose.data.Set(reference.empty() ? nullptr : reference.data());
    }

    // The clip's values at a time in seconds.
    void Sample(float time, pelorin::ClipSamplingState& state)
    {
        pelorin::ClipValueBuffer buffer{values.data(), static_cast<uint32_t>(values.size())};
        pelorin::EvaluateClipCurves(data.clip, time, state, buffer);
    }
};

// A sampling state for clips without streamed curves (the cache is never read).
inline pelorin::ClipSamplingState DenseSamplingState()
{
    return pelorin::ClipSamplingState{nullptr, 0, -std::numeric_limits<float>::infinity(), 0, 0};
}

inline float4 YawQuat(float degrees)
{
    const float half = degrees * 0.5f * 3.14159265f / 180.0f;
    return float4{0.0f, std::sin(half), 0.0f, std::cos(half)};
}
} // namespace pelorin_test
