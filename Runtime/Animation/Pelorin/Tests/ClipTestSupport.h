#pragma once

// Clips built in code: the arrays live in the fixture and the clip's offset pointers point
// at them, so the clip must stay where it was made.

#include <bit>
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

namespace pelorin_test
{
struct StreamKey
{
    uint32_t curve;
    float c0, c1, c2, c3;
};

// Appends one frame of the key stream.
inline void AppendFrame(std::vector<uint32_t>& stream, float time, const std::vector<StreamKey>& keys)
{
    stream.push_back(std::bit_cast<uint32_t>(time));
    stream.push_back(static_cast<uint32_t>(keys.size()));
    for (const StreamKey& key : keys)
    {
        stream.push_back(key.curve);
        stream.push_back(std::bit_cast<uint32_t>(key.c0));
        stream.push_back(std::bit_cast<uint32_t>(key.c1));
        stream.push_back(std::bit_cast<uint32_t>(key.c2));
        stream.push_back(std::bit_cast<uint32_t>(key.c3));
    }
}

struct ClipFixture
{
    std::vector<uint32_t> stream;
    std::vector<float> samples;
    std::vector<float> constants;
    Clip clip;

    ClipFixture() = default;
    ClipFixture(const ClipFixture&) = delete;
    ClipFixture& operator=(const ClipFixture&) = delete;

    // Points the clip at the arrays (counts as the arrays hold them, unless given).
    void Link(uint32_t streamedCurves, int32_t frames, uint32_t denseCurves, float sampleRate, float beginTime)
    {
        clip.m_StreamedClip.curveCount = streamedCurves;
        clip.m_StreamedClip.data.count = static_cast<uint32_t>(stream.size());
        clip.m_StreamedClip.data.data.Set(stream.empty() ? nullptr : stream.data());
        clip.m_DenseClip.m_FrameCount = frames;
        clip.m_DenseClip.m_CurveCount = denseCurves;
        clip.m_DenseClip.m_SampleRate = sampleRate;
        clip.m_DenseClip.m_BeginTime = beginTime;
        clip.m_DenseClip.m_SampleArray.count = static_cast<uint32_t>(samples.size());
        clip.m_DenseClip.m_SampleArray.data.Set(samples.empty() ? nullptr : samples.data());
        clip.m_ConstantClip.data.count = static_cast<uint32_t>(constants.size());
        clip.m_ConstantClip.data.data.Set(constants.empty() ? nullptr : constants.data());
    }
};
} // namespace pelorin_test
