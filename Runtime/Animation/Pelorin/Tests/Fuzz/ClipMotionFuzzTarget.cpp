/*
 * Decodes the input front to back into a clip, its muscle constant and the evaluation times, then
 * runs curve sampling, root motion and human evaluation over them in turn. The steps share one
 * sampling state and one motion record, so each starts from what the earlier ones left.
 * MakeClipMotionFuzzInput writes the same layout that ClipMotionFuzzOneInput reads, and a change
 * to one must be made in the other.
 */
#include "Runtime/Animation/Pelorin/Tests/Fuzz/ClipMotionFuzzTarget.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Animation/Pelorin/ClipRootMotion.h"
#include "Runtime/Animation/Pelorin/ClipSampling.h"
#include "Runtime/Animation/Pelorin/HumanClip.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/Tests/ClipTestSupport.h"

namespace
{
// Reads the input in sequence and yields zeros once it has run out. The position never passes the
// size, which keeps the subtraction of the two from wrapping.
struct MotionReader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint8_t Byte() { return at < size ? data[at++] : 0; }
    float Float()
    {
        float value = 0.0f;
        if (size - at >= sizeof(value))
        {
            std::memcpy(&value, data + at, sizeof(value));
            at += sizeof(value);
        }
        else
        {
            // With one to three bytes left, the tail is given up, so later reads also yield zero.
            at = size;
        }
        return value;
    }
    std::vector<float> Floats(size_t count)
    {
        std::vector<float> values;
        // The reservation is capped by what the input can still supply, as a caller may ask for
        // the largest size_t.
        values.reserve(std::min(count, (size - at) / sizeof(float)));
        while (values.size() < count && size - at >= sizeof(float))
            values.push_back(Float());
        return values;
    }
};

// Copies the value's bytes in host order, which is how the reader copies them back. A length of 0
// appends nothing.
void AppendBytes(std::vector<uint8_t>& bytes, const void* value, size_t length)
{
    const uint8_t* from = static_cast<const uint8_t*>(value);
    bytes.insert(bytes.end(), from, from + length);
}
} // namespace

void ClipMotionFuzzInitialize()
{
    // The name table is built here, outside the per-input function, so that the work is not
    // repeated for each input.
    pelorin::clip::BuildMuscleCurveNameTable();
}

int ClipMotionFuzzOneInput(const uint8_t* data, size_t size)
{
    using namespace pelorin;
    using namespace pelorin::clip;
    MotionReader reader{data, size};
    const uint16_t options = static_cast<uint16_t>(reader.Byte() | reader.Byte() << 8);
    const uint8_t denseCurves = reader.Byte();
    const uint8_t frames = reader.Byte();
    const int8_t target = static_cast<int8_t>(reader.Byte());

    pelorin_test::ClipFixture clip;
    ClipMuscleConstant constant;
    const uint8_t pairs = reader.Byte();
    // Stopping at the end of the input matters: missing pairs would read as slot 0, curve 0 and
    // overwrite that slot.
    for (uint8_t i = 0; i < pairs && reader.at < size; ++i)
    {
        const uint8_t slot = reader.Byte();
        const uint8_t curve = reader.Byte();
        // A slot out of range is dropped, though its two bytes are used up. Curve 0xFF becomes 1
        // << 30, an index far above what one byte could name.
        if (slot < ClipMuscleConstant::kIndexCount)
            constant.m_IndexArray[slot] = curve == 0xFF ? 1 << 30 : curve;
    }
    float floats[9];
    for (float& value : floats)
        value = reader.Float();
    const float speed = reader.Float();
    // The count byte gives pairs, so 3 asks for 6 floats. A short input yields fewer, and the loop
    // below ignores an odd last one: 5 floats make 2 deltas.
    const std::vector<float> deltaValues = reader.Floats(2u * reader.Byte());
    std::vector<ValueDelta> deltas;
    for (size_t i = 0; i + 1 < deltaValues.size(); i += 2)
        deltas.push_back(ValueDelta{deltaValues[i], deltaValues[i + 1]});
    std::vector<float> reference = reader.Floats(reader.Byte());
    // The samples carry no count and take the rest, so they must be read last.
    clip.samples = reader.Floats(std::numeric_limits<size_t>::max());
    clip.Link(0, frames, denseCurves, floats[0], 0.0f);

    // The constant now refers to the clip, the deltas and the reference values, so these must not
    // be resized or go out of scope before the last evaluation.
    constant.m_Clip.Set(&clip.clip);
    constant.m_ValueArrayDelta.count = static_cast<uint32_t>(deltas.size());
    constant.m_ValueArrayDelta.data.Set(deltas.empty() ? nullptr : deltas.data());
    constant.m_ValueArrayReferencePose.count = static_cast<uint32_t>(reference.size());
    constant.m_ValueArrayReferencePose.data.Set(reference.empty() ? nullptr : reference.data());
    constant.m_StartTime = floats[1];
    constant.m_StopTime = floats[2];
    constant.m_OrientationOffsetY = floats[3];
    constant.m_Level = floats[4];
    constant.m_CycleOffset = floats[5];
    // The position in this list is the option bit: options of 5 set m_Mirror and m_LoopBlend. Bit
    // 10 is the input's own mirror flag.
    bool* flags[] = {&constant.m_Mirror, &constant.m_LoopTime, &constant.m_LoopBlend,
                     &constant.m_LoopBlendOrientation, &constant.m_LoopBlendPositionY,
                     &constant.m_LoopBlendPositionXZ, &constant.m_KeepOriginalOrientation,
                     &constant.m_KeepOriginalPositionY, &constant.m_KeepOriginalPositionXZ,
                     &constant.m_HeightFromFeet};
    for (size_t bit = 0; bit < std::size(flags); ++bit)
        *flags[bit] = (options >> bit & 1) != 0;

    ClipEvaluationInput input;
    input.previousNormalizedTime = floats[6];
    input.normalizedTime = floats[7];
    input.targetNormalizedTime = floats[8];
    input.speed = speed;
    input.target = target;
    input.mirror = (options >> 10 & 1) != 0;

    ClipSamplingState state{nullptr, 0, -std::numeric_limits<float>::infinity(), 0, 0};
    // The extra element keeps the buffer from being empty, even for a clip without curves.
    std::vector<float> values(GetClipCurveCount(constant) + 1, 0.0f);
    ClipValueBuffer buffer{values.data(), static_cast<uint32_t>(values.size())};
    EvaluateClipCurves(clip.clip, input.normalizedTime, state, buffer);

    MotionRecord record;
    record.Reset();
    ComputeGenericRootMotion(constant, input, record, state);
    SamplePreviousHumanMotion(constant, input, record, state);
    HumanPose pose;
    EvaluateHumanClip(constant, input, values.data(), static_cast<uint32_t>(values.size()), record, pose, state);
    // The same values are passed again with a claimed count of 1, so any slot index above 0 lies
    // beyond the count.
    EvaluateHumanClip(constant, input, values.data(), 1, record, pose, state);
    GetClipReferencePose(constant, pose);
    return 0;
}

std::vector<uint8_t> MakeClipMotionFuzzInput(const ClipMotionFuzzSeed& seed)
{
    // The options go low byte first. The counts are single bytes, so slots, start-value pairs and
    // reference values are limited to 255 each, and deltas must have an even length or the fields
    // after them shift.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(seed.options & 0xFF), static_cast<uint8_t>(seed.options >> 8),
                                  seed.denseCurves, seed.frames, static_cast<uint8_t>(seed.target),
                                  static_cast<uint8_t>(seed.slots.size())};
    for (const auto& slot : seed.slots)
    {
        bytes.push_back(slot.first);
        bytes.push_back(slot.second);
    }
    AppendBytes(bytes, seed.floats, sizeof(seed.floats));
    AppendBytes(bytes, &seed.speed, sizeof(float));
    bytes.push_back(static_cast<uint8_t>(seed.deltas.size() / 2));
    AppendBytes(bytes, seed.deltas.data(), seed.deltas.size() * sizeof(float));
    bytes.push_back(static_cast<uint8_t>(seed.reference.size()));
    AppendBytes(bytes, seed.reference.data(), seed.reference.size() * sizeof(float));
    AppendBytes(bytes, seed.samples.data(), seed.samples.size() * sizeof(float));
    return bytes;
}
