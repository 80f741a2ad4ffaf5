#pragma once

// A clip played on a human avatar: its human pose (root, goals, muscles, fingers,
// translation offsets) in the motion frame, and the human root motion (the motion frame's
// move between the previous and the current time, the previous feet, the target-matching
// target, the pivot weight and the foot speeds), with loop blending and mirroring. The
// record must hold the previous-time transforms from SamplePreviousHumanMotion.

#include <cstdint>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

namespace pelorin
{
struct ClipSamplingState;
struct MotionRecord;

namespace clip
{
struct ClipEvaluationInput;

// values: the current clip values, one per curve (count of them).
void EvaluateHumanClip(const ClipMuscleConstant& constant, const ClipEvaluationInput& input, const float* values,
                       uint32_t count, MotionRecord& record, HumanPose& pose, ClipSamplingState& state);
} // namespace clip
} // namespace pelorin
