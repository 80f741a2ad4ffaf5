/*
 * Maps the fixed slots of a humanoid clip (motion, root and goal transforms, muscles, finger
 * muscles and bone translations) to the clip's curves, and builds transforms and human poses from
 * them. The readers resolve a slot through GetSlotCurve and take a default where there is no
 * usable curve, so a partly animated clip still yields complete values. The values come from
 * sampling the clip at a time, from stored start and stop values, or from an array the caller
 * supplies. Name lookups use global tables that BuildMuscleCurveNameTable must fill first;
 * sampling and pose filling don't need them.
 */
#include "Runtime/Animation/Pelorin/ClipMuscle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Pelorin/ClipSampling.h"
#include "Runtime/Animation/Pelorin/HumanNames.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/Math.h"

namespace pelorin
{
namespace clip
{
namespace
{
constexpr size_t kMaxSlotNameLength = 128;

// Indexed by slot, while g_NameTable is ordered by hash and carries the slot in each entry.
char g_SlotNames[kMuscleCurveSlotCount][kMaxSlotNameLength];
MuscleCurveNameEntry g_NameTable[kMuscleCurveSlotCount];
bool g_NameTableBuilt = false;

const char* const kGoalBoneNames[4] = {"LeftFoot", "RightFoot", "LeftHand", "RightHand"};
const char* const kAxes[4] = {"x", "y", "z", "w"};

// The order of the put calls is the slot numbering, so it must agree with the slot constants and
// with the layout of m_IndexArray. The lambda doesn't check slot, so the calls must add up to no
// more than kMuscleCurveSlotCount.
void ComposeSlotNames()
{
    int32_t slot = 0;
    auto put = [&slot](const char* a, const char* b, const char* c, const char* d) {
        std::snprintf(g_SlotNames[slot++], kMaxSlotNameLength, "%s%s%s%s", a, b, c, d);
    };
    for (int32_t axis = 0; axis < 3; ++axis)
        put("MotionT.", kAxes[axis], "", "");
    for (int32_t axis = 0; axis < 4; ++axis)
        put("MotionQ.", kAxes[axis], "", "");
    for (int32_t axis = 0; axis < 3; ++axis)
        put("RootT.", kAxes[axis], "", "");
    for (int32_t axis = 0; axis < 4; ++axis)
        put("RootQ.", kAxes[axis], "", "");
    for (const char* bone : kGoalBoneNames)
    {
        for (int32_t axis = 0; axis < 3; ++axis)
            put(bone, "T.", kAxes[axis], "");
        for (int32_t axis = 0; axis < 4; ++axis)
            put(bone, "Q.", kAxes[axis], "");
    }
    for (int32_t muscle = 0; muscle < human::kBodyMuscleCount; ++muscle)
        put(human::GetMuscleName(muscle), "", "", "");
    for (const char* hand : {"LeftHand.", "RightHand."})
    {
        for (int32_t finger = 0; finger < human::kFingerCount; ++finger)
        {
            for (int32_t muscle = 0; muscle < human::kFingerMuscleCount; ++muscle)
            {
                char fingerPart[64];
                std::snprintf(fingerPart, sizeof(fingerPart), "%s.", human::GetFingerName(finger));
                put(hand, fingerPart, human::GetFingerMuscleName(muscle), "");
            }
        }
    }
    for (int32_t offset = 0; offset < static_cast<int32_t>(HumanPose::kTDoFCount); ++offset)
    {
        for (int32_t axis = 0; axis < 3; ++axis)
            put(human::GetBoneName(human::TDoFBoneIndex(offset)), "TDOF.", kAxes[axis], "");
    }
}

// A transform's seven slots are t.xyz at 0 to 2 and q.xyzw at 3 to 6, so w is at first + 6. With
// no curves at all, the defaults give zero translation and the identity rotation (0, 0, 0, 1).
float DefaultSlotValue(int32_t slot)
{
    // Only the w lane of a rotation defaults to 1.
    const bool motionOrRootW = slot == kMotionSlot + 6 || slot == kRootSlot + 6;
    // The four goals lie back to back, seven slots each: kGoalSlot + 13 gives 13 % 7 == 6, the w
    // of the second goal.
    const bool goalW = slot >= kGoalSlot && slot < kBodyMuscleSlot && (slot - kGoalSlot) % 7 == 6;
    return motionOrRootW || goalW ? 1.0f : 0.0f;
}

// Seven slots (t.xyz, q.xyzw) into a transform of unit scale; the rotation normalised.
template <class ReadSlot>
xform XformFromSlots(int32_t first, ReadSlot&& read)
{
    xform x;
    x.t = float4{read(first), read(first + 1), read(first + 2), 0.0f};
    x.q = math::Normalize4(float4{read(first + 3), read(first + 4), read(first + 5), read(first + 6)});
    x.s = float4{1.0f, 1.0f, 1.0f, 1.0f};
    return x;
}

// Each slot is evaluated separately, so a clip that animates only some components mixes sampled
// values with defaults before the rotation is normalised.
xform SampleSlots(const ClipMuscleConstant& constant, ClipSamplingState& state, int32_t first, float time)
{
    const Clip* clip = constant.m_Clip.Get();
    return XformFromSlots(first, [&](int32_t slot) {
        const int32_t curve = GetSlotCurve(constant, slot);
        return curve >= 0 && clip != nullptr ? EvaluateClipCurve(*clip, time, state, static_cast<uint32_t>(curve))
                                             : DefaultSlotValue(slot);
    });
}

// Deltas are stored per curve, not per slot, so the slot is translated first. Null means no curve,
// or a delta array that is absent or too short, and callers then use the default.
const ValueDelta* FindDelta(const ClipMuscleConstant& constant, int32_t slot)
{
    const int32_t curve = GetSlotCurve(constant, slot);
    if (curve < 0 || constant.m_ValueArrayDelta.data.IsNull() ||
        static_cast<uint32_t>(curve) >= constant.m_ValueArrayDelta.count)
        return nullptr;
    return constant.m_ValueArrayDelta.begin() + curve;
}

xform DeltaSlots(const ClipMuscleConstant& constant, int32_t first, bool stop)
{
    return XformFromSlots(first, [&](int32_t slot) {
        const ValueDelta* delta = FindDelta(constant, slot);
        return delta == nullptr ? DefaultSlotValue(slot) : (stop ? delta->m_Stop : delta->m_Start);
    });
}

// One curve among the seven is enough: a clip with only MotionT.x counts as having motion.
bool HasAnyCurve(const ClipMuscleConstant& constant, int32_t first)
{
    for (int32_t slot = first; slot < first + 7; ++slot)
    {
        if (GetSlotCurve(constant, slot) >= 0)
            return true;
    }
    return false;
}

// Calls read for every slot from the root onwards; motion slots have no place in the pose. Only t
// and q of a goal are assigned, so anything else the pose holds keeps the caller's value.
template <class ReadSlot>
void FillHumanPose(HumanPose& pose, ReadSlot&& read)
{
    pose.m_RootX = XformFromSlots(kRootSlot, read);
    for (int32_t goal = 0; goal < static_cast<int32_t>(HumanPose::kGoalCount); ++goal)
    {
        const xform x = XformFromSlots(kGoalSlot + 7 * goal, read);
        pose.m_GoalArray[goal].m_X.t = x.t;
        pose.m_GoalArray[goal].m_X.q = x.q;
    }
    for (int32_t muscle = 0; muscle < human::kBodyMuscleCount; ++muscle)
        pose.m_DoFArray[muscle] = read(kBodyMuscleSlot + muscle);
    for (int32_t muscle = 0; muscle < human::kHandMuscleCount; ++muscle)
    {
        pose.m_LeftHandPose.m_DoFArray[muscle] = read(kLeftFingerSlot + muscle);
        pose.m_RightHandPose.m_DoFArray[muscle] = read(kRightFingerSlot + muscle);
    }
    for (int32_t offset = 0; offset < static_cast<int32_t>(HumanPose::kTDoFCount); ++offset)
    {
        const int32_t first = kTDoFSlot + 3 * offset;
        pose.m_TDoFArray[offset] = float4{read(first), read(first + 1), read(first + 2), 0.0f};
    }
}
} // namespace

void BuildMuscleCurveNameTable()
{
    ComposeSlotNames();
    for (int32_t slot = 0; slot < kMuscleCurveSlotCount; ++slot)
        g_NameTable[slot] = MuscleCurveNameEntry{slot, ComputeAnimationNameHash(g_SlotNames[slot])};
    // Stable, so entries with equal hashes stay in slot order and FindMuscleCurveSlot returns the
    // lowest of them.
    std::stable_sort(std::begin(g_NameTable), std::end(g_NameTable),
                     [](const MuscleCurveNameEntry& a, const MuscleCurveNameEntry& b) { return a.nameHash < b.nameHash; });
    g_NameTableBuilt = true;
}

void ClearMuscleCurveNameTable()
{
    // Only the flag drops: the strings stay in static storage, so name pointers handed out earlier
    // remain readable.
    g_NameTableBuilt = false;
}

const char* GetMuscleCurveName(int32_t slot)
{
    if (!g_NameTableBuilt || slot < 0 || slot >= kMuscleCurveSlotCount)
        return "";
    return g_SlotNames[slot];
}

const MuscleCurveNameEntry* GetMuscleCurveNameTable()
{
    return g_NameTable;
}

// Returns -1 for an unknown hash, and for every hash while the table isn't built.
int32_t FindMuscleCurveSlot(uint32_t nameHash)
{
    if (!g_NameTableBuilt)
        return -1;
    for (const MuscleCurveNameEntry& entry : g_NameTable)
    {
        if (entry.nameHash == nameHash)
            return entry.slot;
    }
    return -1;
}

// Turns normalised time into clip time. Looping from 1 to 3 with t 2.25 and offset 0.5 gives 2.75:
// whole is 2, u is 0.75 and the time is 1 + 2 * 0.75 = 2.5. A negative speed flips u to 0.25, so
// the time is 1.5.
ClipTime ComputeClipTime(bool loopTime, float t, bool negative, float startTime, float stopTime, float cycleOffset,
                         float speed)
{
    float whole = 0.0f;
    // modf truncates towards zero and keeps the sign: -1.25 splits into -1 and -0.25, and the
    // negative branch lifts the fraction to 0.75. An exact -1 gives u = 1, the clip's end rather
    // than its start.
    const float fraction = std::modf(t + cycleOffset, &whole);
    float u;
    if (loopTime)
        u = negative ? fraction + 1.0f : fraction;
    else
        u = std::clamp(t, 0.0f, 1.0f);
    // signbit is also true for -0.0, so a speed of negative zero plays mirrored.
    if (std::signbit(speed))
        u = 1.0f - u;
    const float duration = stopTime - startTime;
    return ClipTime{startTime + duration * u, duration, u, whole};
}

// The one place where stored curve indices are checked; a negative index or one past the clip's
// curve count reads as no curve, which lets callers index by the result.
int32_t GetSlotCurve(const ClipMuscleConstant& constant, int32_t slot)
{
    if (slot < 0 || slot >= kMuscleCurveSlotCount)
        return -1;
    const int32_t curve = constant.m_IndexArray[slot];
    if (curve < 0 || static_cast<uint32_t>(curve) >= GetClipCurveCount(constant))
        return -1;
    return curve;
}

xform SampleMotionX(const ClipMuscleConstant& constant, ClipSamplingState& state, float time)
{
    return SampleSlots(constant, state, kMotionSlot, time);
}

xform SampleRootX(const ClipMuscleConstant& constant, ClipSamplingState& state, float time)
{
    return SampleSlots(constant, state, kRootSlot, time);
}

xform SampleGoalX(const ClipMuscleConstant& constant, ClipSamplingState& state, int32_t goal, float time)
{
    // Without this check, goal 4 would read seven slots that lie past the last goal as if they
    // were a transform.
    if (goal < 0 || goal >= static_cast<int32_t>(HumanPose::kGoalCount))
        return xform{};
    return SampleSlots(constant, state, kGoalSlot + 7 * goal, time);
}

xform GetMotionStartX(const ClipMuscleConstant& constant)
{
    return DeltaSlots(constant, kMotionSlot, false);
}

xform GetMotionStopX(const ClipMuscleConstant& constant)
{
    return DeltaSlots(constant, kMotionSlot, true);
}

xform GetRootStartX(const ClipMuscleConstant& constant)
{
    return DeltaSlots(constant, kRootSlot, false);
}

xform GetRootStopX(const ClipMuscleConstant& constant)
{
    return DeltaSlots(constant, kRootSlot, true);
}

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    return HasAnyCurve(constant, kMotionSlot);
}

bool HasRootCurves(const ClipMuscleConstant& constant)
{
    return HasAnyCurve(constant, kRootSlot);
}

// values is indexed by curve, not by slot. A null array or one shorter than the curve count is
// accepted, and the slots it doesn't cover take their defaults.
void HumanPoseFromClipValues(const ClipMuscleConstant& constant, const float* values, uint32_t count, HumanPose& pose)
{
    FillHumanPose(pose, [&](int32_t slot) {
        const int32_t curve = GetSlotCurve(constant, slot);
        return curve >= 0 && values != nullptr && static_cast<uint32_t>(curve) < count ? values[curve]
                                                                                       : DefaultSlotValue(slot);
    });
}

void HumanPoseFromDeltaStart(const ClipMuscleConstant& constant, HumanPose& pose)
{
    FillHumanPose(pose, [&](int32_t slot) {
        const ValueDelta* delta = FindDelta(constant, slot);
        return delta == nullptr ? DefaultSlotValue(slot) : delta->m_Start;
    });
}

// The choice is made for the whole pose: once a reference array exists, slots it doesn't cover
// take defaults, not the delta start values.
void GetClipReferencePose(const ClipMuscleConstant& constant, HumanPose& pose)
{
    const BlobArray<float>& reference = constant.m_ValueArrayReferencePose;
    if (reference.count != 0 && !reference.data.IsNull())
        HumanPoseFromClipValues(constant, reference.begin(), reference.count, pose);
    else
        HumanPoseFromDeltaStart(constant, pose);
}
} // namespace clip
} // namespace pelorin
