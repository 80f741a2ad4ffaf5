#pragma once

// Root motion of a clip: the motion between the previous and the current time from the
// clip's motion curves, or from its root curves shaped by the clip's options (twist about
// the vertical only, orientation offset, level, baked axes), across loop boundaries; and
// the previous-time transforms the human clip evaluation starts from.

#include <cstdint>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

namespace pelorin
{
struct ClipSamplingState;
struct MotionRecord;

namespace clip
{
struct ClipEvaluationInput;

// X applied n times: the identity for n < 1.
xform PowerOfTransform(const xform& x, int64_t n);
// The delta from prev to cur across `crossings` loop boundaries.
xform ComputeLoopDelta(const xform& cur, const xform& prev, const xform& start, const xform& stop, int64_t crossings);

// The twist of q about the vertical axis.
float4 YawOnly(const float4& q);
xform YawOnlyX(const xform& x);

// The clip's orientation offset (with its keep-original option against `start`) and
// position offset, and their application with the loop-blend flags to frames that follow
// the body root.
struct RootShaping
{
    float4 rotation;
    float4 offset;
};
RootShaping ComputeRootShaping(const ClipMuscleConstant& constant, const xform& start);
void ApplyRootShaping(const RootShaping& shaping, xform& x);
void ApplyLoopBlendFlags(const ClipMuscleConstant& constant, const xform& start, xform& x);

// The count of whole cycles between two normalised times, kept in a range an integer holds.
int64_t CycleCount(float cycles);

void ComputeGenericRootMotion(const ClipMuscleConstant& constant, const ClipEvaluationInput& input,
                              MotionRecord& record, ClipSamplingState& state);
void SamplePreviousHumanMotion(const ClipMuscleConstant& constant, const ClipEvaluationInput& input,
                               MotionRecord& record, ClipSamplingState& state);
} // namespace clip
} // namespace pelorin
