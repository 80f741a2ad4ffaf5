#pragma once

// Reading a clip through its muscle constant: the 155 muscle-curve slots and their names
// (motion, root, four goals, body muscles, finger muscles, translation offsets), the clip
// time of a normalised time, and the transforms and human poses assembled from the slots.
// The constant comes from clip files: a slot whose curve number lies outside the clip's
// curves (or outside its start and stop values) counts as having no curve.

#include <cstdint>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

namespace pelorin
{
struct ClipSamplingState;

namespace clip
{
constexpr int32_t kMuscleCurveSlotCount = 155;
constexpr int32_t kMotionSlot = 0;
constexpr int32_t kRootSlot = 7;
constexpr int32_t kGoalSlot = 14;
constexpr int32_t kBodyMuscleSlot = 42;
constexpr int32_t kLeftFingerSlot = 94;
constexpr int32_t kRightFingerSlot = 114;
constexpr int32_t kTDoFSlot = 134;

struct MuscleCurveNameEntry
{
    int32_t slot;
    uint32_t nameHash;
};

// The slot names are composed once (slot order); the table keeps their hashes sorted.
// The animation module builds it at start-up and clears it at its clean-up.
void BuildMuscleCurveNameTable();
void ClearMuscleCurveNameTable();
// "" for a slot outside 0-154.
const char* GetMuscleCurveName(int32_t slot);
const MuscleCurveNameEntry* GetMuscleCurveNameTable(); // kMuscleCurveSlotCount entries
// The slot whose name hashes to nameHash, or -1 (also before the table is built).
int32_t FindMuscleCurveSlot(uint32_t nameHash);

struct ClipEvaluationInput
{
    float normalizedTime = 0.0f;
    float previousNormalizedTime = 0.0f;
    int32_t target = 0; // 0-5; 2-5 select goals 0-3 for target matching
    float targetNormalizedTime = 0.0f;
    float speed = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
};

struct ClipTime
{
    float time;     // seconds
    float duration; // stopTime - startTime
    float position; // normalised position in the clip, 0-1, after the reversal of negative speed
    float cycles;   // integer part of the normalised time plus the cycle offset
};

ClipTime ComputeClipTime(bool loopTime, float t, bool negative, float startTime, float stopTime, float cycleOffset,
                         float speed);

// The curve driving a slot, or -1 (no curve, or a number outside the clip).
int32_t GetSlotCurve(const ClipMuscleConstant& constant, int32_t slot);

xform SampleMotionX(const ClipMuscleConstant& constant, ClipSamplingState& state, float time);
xform SampleRootX(const ClipMuscleConstant& constant, ClipSamplingState& state, float time);
// goal 0-3; any other goal gives the identity.
xform SampleGoalX(const ClipMuscleConstant& constant, ClipSamplingState& state, int32_t goal, float time);
xform GetMotionStartX(const ClipMuscleConstant& constant);
xform GetMotionStopX(const ClipMuscleConstant& constant);
xform GetRootStartX(const ClipMuscleConstant& constant);
xform GetRootStopX(const ClipMuscleConstant& constant);
bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);

// values holds one float per clip curve (count of them); a slot past count reads its default.
void HumanPoseFromClipValues(const ClipMuscleConstant& constant, const float* values, uint32_t count, HumanPose& pose);
void HumanPoseFromDeltaStart(const ClipMuscleConstant& constant, HumanPose& pose);
void GetClipReferencePose(const ClipMuscleConstant& constant, HumanPose& pose);
} // namespace clip
} // namespace pelorin
