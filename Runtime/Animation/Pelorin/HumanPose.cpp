/*
 * Does the arithmetic on whole human poses: reset, copy, mask, add, subtract, weight, mirror,
 * blend and weighted sum. A pose is handled in three groups, the root and goal transforms, the
 * body and finger muscles, and the translation offsets, and small visitor templates apply one
 * operation to a group, testing mask bits where a mask is given. Muscles and offsets combine
 * linearly, while transforms need quaternion care. HumanPoseSub makes a difference that
 * HumanPoseAddAdditive can lay over another pose. A weighted sum needs a fixed order:
 * HumanPoseZero, one HumanPoseAccumulate per input, then HumanPoseAccumulateFinish.
 */
#include "Runtime/Animation/Pelorin/HumanPose.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "Runtime/Animation/Pelorin/Math.h"

namespace pelorin
{
namespace human
{
namespace
{
using namespace math;

constexpr int32_t kBoneCount = 24;
// Per bone, the muscles of its (z, y, x) components; then the bones of the seven offsets.
constexpr int32_t kMuscleTable[kBoneCount][3] = {
    {-1, -1, -1}, {18, 19, 20}, {26, 27, 28}, {21, -1, 22}, {29, -1, 30}, {23, 24, -1}, {31, 32, -1}, {0, 1, 2},
    {3, 4, 5},    {6, 7, 8},    {9, 10, 11},  {34, 35, -1}, {43, 44, -1}, {36, 37, 38}, {45, 46, 47}, {39, -1, 40},
    {48, -1, 49}, {41, 42, -1}, {50, 51, -1}, {25, -1, -1}, {33, -1, -1}, {12, 13, -1}, {14, 15, -1}, {16, 17, -1},
};
// Entries 3 and 4 are the upper legs, 5 and 6 the shoulders. HumanPoseMirror swaps these pairs by
// position, so a change of order here has to be made there too.
constexpr int32_t kTDoFBones[HumanPose::kTDoFCount] = {7, 8, 9, 1, 2, 11, 12};

// Signs for muscles 0-5, and below for 6-17. Bending forward, nodding, eye down-up and jaw close
// look the same in a mirror and keep their sign; tilts, turns, twists and the sideways eye and jaw
// muscles are negated.
constexpr float kMirrorSpine[6] = {1, -1, -1, 1, -1, -1};
constexpr float kMirrorHead[12] = {1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};

// The root (bit 0) and the goals' transforms (bits 53-56), with their mask bits.
template <class Pose, class Function>
void ForEachTransform(Pose& pose, Function&& function)
{
    function(pose.m_RootX, kMaskRootBit);
    // The bit handed to the function also tells which transform it is: callers with a second pose
    // find the matching goal by subtracting the first goal bit, so 55 is goal 2.
    for (int32_t g = 0; g < static_cast<int32_t>(HumanPose::kGoalCount); ++g)
        function(pose.m_GoalArray[g].m_X, kMaskFirstGoalBit + g);
}

// A starting value for summing, not a usable transform: a zero quaternion is no rotation until
// HumanPoseAccumulateFinish normalizes the total. Scale is one because accumulation never writes
// it.
xform ZeroTransform()
{
    xform x;
    x.t = float4{0, 0, 0, 0};
    x.q = float4{0, 0, 0, 0};
    x.s = float4{1, 1, 1, 1};
    return x;
}

// Applies op(destination value, source value) to every muscle, finger muscle and offset
// whose mask bit is set (all of them without a mask).
template <class Op>
void ForEachScalarPart(HumanPose& d, const HumanPose& s, const HumanPoseMask* mask, Op&& op)
{
    for (int32_t i = 0; i < static_cast<int32_t>(HumanPose::kDoFCount); ++i)
        if (mask == nullptr || mask->Test(kMaskFirstMuscleBit + i))
            op(d.m_DoFArray[i], s.m_DoFArray[i]);
    // One bit covers all the finger muscles of a hand, so single fingers can't be masked.
    if (mask == nullptr || mask->Test(kMaskLeftFingersBit))
        for (size_t i = 0; i < HandPose::kDoFCount; ++i)
            op(d.m_LeftHandPose.m_DoFArray[i], s.m_LeftHandPose.m_DoFArray[i]);
    if (mask == nullptr || mask->Test(kMaskRightFingersBit))
        for (size_t i = 0; i < HandPose::kDoFCount; ++i)
            op(d.m_RightHandPose.m_DoFArray[i], s.m_RightHandPose.m_DoFArray[i]);
}

template <class Op>
void ForEachOffset(HumanPose& d, const HumanPose& s, const HumanPoseMask* mask, Op&& op)
{
    for (int32_t k = 0; k < static_cast<int32_t>(HumanPose::kTDoFCount); ++k)
        if (mask == nullptr || mask->Test(kMaskFirstTDoFBit + k))
            op(d.m_TDoFArray[k], s.m_TDoFArray[k]);
}

// Reflects across the plane x = 0. A turn about x keeps its direction while turns about y and z
// reverse, so 30 degrees about y becomes -30.
void MirrorTransform(xform& x)
{
    x.t.x = -x.t.x;
    x.q = float4{x.q.x, -x.q.y, -x.q.z, x.q.w};
}
} // namespace

HumanPoseMask FullHumanPoseMask()
{
    HumanPoseMask mask;
    // Sets bits 0 to 65 (32 + 32 + 2). HumanPoseCopyMasked compares against this value for its
    // shortcut, so a new mask bit must be added here as well.
    mask.words[0] = 0xFFFFFFFFu;
    mask.words[1] = 0xFFFFFFFFu;
    mask.words[2] = 0x00000003u;
    return mask;
}

bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask)
{
    return mask.Test(kMaskFirstGoalBit + kLeftFootGoal);
}

bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask)
{
    return mask.Test(kMaskFirstGoalBit + kRightFootGoal);
}

// Returns -1 both for arguments out of range and for an axis that no muscle drives. Component 0 is
// z: for bone 15, the left lower arm, components 0, 1 and 2 give 39, -1 and 40.
int32_t BoneMuscleIndex(int32_t bone, int32_t component)
{
    if (bone < 0 || bone >= kBoneCount || component < 0 || component >= 3)
        return -1;
    return kMuscleTable[bone][component];
}

int32_t TDoFBoneIndex(int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(HumanPose::kTDoFCount) ? kTDoFBones[index] : -1;
}

void HandPoseInit(HandPose& hand)
{
    hand.m_GrabX = XformIdentity();
    std::fill(std::begin(hand.m_DoFArray), std::end(hand.m_DoFArray), 0.0f);
    hand.m_Override = hand.m_CloseOpen = hand.m_InOut = hand.m_Grab = 0.0f;
}

// Takes the finger muscles only; the grab transform and the four hand controls of the destination
// stay as they are.
void HandPoseCopyDoF(const HandPose& source, HandPose& destination)
{
    std::copy(std::begin(source.m_DoFArray), std::end(source.m_DoFArray), destination.m_DoFArray);
}

// Unlike HumanPoseClear and HumanPoseZero, this also resets the look-at, the goal weights and
// hints, and the hands' grab state. Those two leave such fields with whatever they held before.
void HumanPoseInit(HumanPose& pose)
{
    pose.m_RootX = XformIdentity();
    pose.m_LookAtPosition = float4{};
    pose.m_LookAtWeight = float4{};
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X = XformIdentity();
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
        goal.m_HintT = float4{};
    }
    HandPoseInit(pose.m_LeftHandPose);
    HandPoseInit(pose.m_RightHandPose);
    std::fill(std::begin(pose.m_DoFArray), std::end(pose.m_DoFArray), 0.0f);
    std::fill(std::begin(pose.m_TDoFArray), std::end(pose.m_TDoFArray), float4{});
}

// Gives the neutral pose, with identity transforms. As the start of a weighted sum it would add
// one extra identity rotation to the result; HumanPoseZero serves that purpose.
void HumanPoseClear(HumanPose& pose)
{
    ForEachTransform(pose, [](xform& x, int32_t) { x = XformIdentity(); });
    ForEachScalarPart(pose, pose, nullptr, [](float& d, float) { d = 0.0f; });
    ForEachOffset(pose, pose, nullptr, [](float4& d, const float4&) { d = float4{}; });
}

void HumanPoseZero(HumanPose& pose)
{
    ForEachTransform(pose, [](xform& x, int32_t) { x = ZeroTransform(); });
    ForEachScalarPart(pose, pose, nullptr, [](float& d, float) { d = 0.0f; });
    ForEachOffset(pose, pose, nullptr, [](float4& d, const float4&) { d = float4{}; });
}

// Even with musclesOnly the finger muscles and offsets are copied; only the root and goal
// transforms are left out. Goal weights, hints and look-at are not copied in either case.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly)
{
    if (!musclesOnly)
    {
        destination.m_RootX = source.m_RootX;
        for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
            destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
    }
    ForEachScalarPart(destination, source, nullptr, [](float& d, float s) { d = s; });
    ForEachOffset(destination, source, nullptr, [](float4& d, const float4& s) { d = s; });
}

// Parts outside the mask are reset to zero or identity, not kept. HumanPoseBlend differs here: it
// leaves unmasked parts of the destination alone.
void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    if (mask == FullHumanPoseMask())
    {
        HumanPoseCopy(destination, source, false);
        return;
    }
    for (int32_t i = 0; i < static_cast<int32_t>(HumanPose::kDoFCount); ++i)
        destination.m_DoFArray[i] = mask.Test(kMaskFirstMuscleBit + i) ? source.m_DoFArray[i] : 0.0f;
    const auto copyHand = [](bool masked, const HandPose& from, HandPose& to)
    {
        if (masked)
            HandPoseCopyDoF(from, to);
        else
            std::fill(std::begin(to.m_DoFArray), std::end(to.m_DoFArray), 0.0f);
    };
    copyHand(mask.Test(kMaskLeftFingersBit), source.m_LeftHandPose, destination.m_LeftHandPose);
    copyHand(mask.Test(kMaskRightFingersBit), source.m_RightHandPose, destination.m_RightHandPose);
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
        destination.m_GoalArray[g].m_X =
            mask.Test(kMaskFirstGoalBit + static_cast<int32_t>(g)) ? source.m_GoalArray[g].m_X : XformIdentity();
    destination.m_RootX = mask.Test(kMaskRootBit) ? source.m_RootX : XformIdentity();
    for (size_t k = 0; k < HumanPose::kTDoFCount; ++k)
        destination.m_TDoFArray[k] = mask.Test(kMaskFirstTDoFBit + static_cast<int32_t>(k)) ? source.m_TDoFArray[k] : float4{};
}

void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
{
    // With one pose as source and destination, masked parts are written back over themselves and
    // the rest is cleared.
    HumanPoseCopyMasked(pose, pose, mask);
}

void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    out.m_RootX = XformMul(a.m_RootX, b.m_RootX);
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
        out.m_GoalArray[g].m_X = XformMul(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    for (size_t i = 0; i < HumanPose::kDoFCount; ++i)
        out.m_DoFArray[i] = a.m_DoFArray[i] + b.m_DoFArray[i];
    for (size_t i = 0; i < HandPose::kDoFCount; ++i)
    {
        out.m_LeftHandPose.m_DoFArray[i] = a.m_LeftHandPose.m_DoFArray[i] + b.m_LeftHandPose.m_DoFArray[i];
        out.m_RightHandPose.m_DoFArray[i] = a.m_RightHandPose.m_DoFArray[i] + b.m_RightHandPose.m_DoFArray[i];
    }
    for (size_t k = 0; k < HumanPose::kTDoFCount; ++k)
        out.m_TDoFArray[k] = Add(a.m_TDoFArray[k], b.m_TDoFArray[k]);
}

// Finds the difference that leads from b to a. Transforms are expressed in b's frame, so laying
// the result over b with HumanPoseAddAdditive at weight 1 and a full mask gives a again, as long
// as scales are one; scale itself is not differenced.
void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    auto sub = [](const xform& x, const xform& y)
    {
        xform r;
        const float4 inverse = QuatConj(y.q);
        // The offset is turned into y's frame because HumanPoseAddAdditive rotates it back by the
        // destination's rotation.
        r.t = Rotate(inverse, Sub(x.t, y.t));
        r.q = Normalize4(QuatMul(inverse, x.q));
        r.s = float4{1, 1, 1, 1};
        return r;
    };
    out.m_RootX = sub(a.m_RootX, b.m_RootX);
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
        out.m_GoalArray[g].m_X = sub(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    for (size_t i = 0; i < HumanPose::kDoFCount; ++i)
        out.m_DoFArray[i] = a.m_DoFArray[i] - b.m_DoFArray[i];
    for (size_t i = 0; i < HandPose::kDoFCount; ++i)
    {
        out.m_LeftHandPose.m_DoFArray[i] = a.m_LeftHandPose.m_DoFArray[i] - b.m_LeftHandPose.m_DoFArray[i];
        out.m_RightHandPose.m_DoFArray[i] = a.m_RightHandPose.m_DoFArray[i] - b.m_RightHandPose.m_DoFArray[i];
    }
    for (size_t k = 0; k < HumanPose::kTDoFCount; ++k)
        out.m_TDoFArray[k] = Sub(a.m_TDoFArray[k], b.m_TDoFArray[k]);
}

void HumanPoseWeight(HumanPose& out, const HumanPose& pose, float weight)
{
    auto weigh = [weight](const xform& x)
    {
        xform r;
        r.t = Scale(x.t, weight);
        r.q = QuatWeight(x.q, weight);
        r.s = float4{1, 1, 1, 1};
        return r;
    };
    out.m_RootX = weigh(pose.m_RootX);
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
        out.m_GoalArray[g].m_X = weigh(pose.m_GoalArray[g].m_X);
    // Must stay muscles-only: a full copy would overwrite the transforms just weighted above.
    HumanPoseCopy(out, pose, true);
    ForEachScalarPart(out, out, nullptr, [weight](float& d, float) { d *= weight; });
    ForEachOffset(out, out, nullptr, [weight](float4& d, const float4&) { d = Scale(d, weight); });
}

// Mirroring twice gives back the starting pose, apart from rounding. Goal weights, hints, look-at
// and the hands' grab state are not touched.
void HumanPoseMirror(HumanPose& pose)
{
    for (int32_t i = 0; i < 6; ++i)
        pose.m_DoFArray[i] *= kMirrorSpine[i];
    for (int32_t i = 0; i < 12; ++i)
        pose.m_DoFArray[6 + i] *= kMirrorHead[i];
    // Arms: 34-42 trade with 43-51. The values keep their sign, unlike those of the spine and
    // head.
    for (int32_t i = 0; i < 9; ++i)
        std::swap(pose.m_DoFArray[34 + i], pose.m_DoFArray[43 + i]);
    // Legs: 18-25 trade with 26-33.
    for (int32_t i = 0; i < 8; ++i)
        std::swap(pose.m_DoFArray[18 + i], pose.m_DoFArray[26 + i]);

    std::swap(pose.m_GoalArray[kLeftFootGoal].m_X, pose.m_GoalArray[kRightFootGoal].m_X);
    std::swap(pose.m_GoalArray[kLeftHandGoal].m_X, pose.m_GoalArray[kRightHandGoal].m_X);
    for (int32_t g = 0; g < static_cast<int32_t>(HumanPose::kGoalCount); ++g)
    {
        xform& x = pose.m_GoalArray[g].m_X;
        MirrorTransform(x);
        // A half turn about the goal's own y axis (feet) or z axis (hands).
        const float4 halfTurn = g < kLeftHandGoal ? float4{0, 1, 0, 0} : float4{0, 0, 1, 0};
        x.q = Normalize4(QuatMul(x.q, halfTurn));
    }
    MirrorTransform(pose.m_RootX);

    for (size_t i = 0; i < HandPose::kDoFCount; ++i)
        std::swap(pose.m_LeftHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i]);
    // The side-to-side component flips for all seven offsets, including the spine, chest and neck,
    // which have no partner to swap with.
    for (float4& offset : pose.m_TDoFArray)
        offset.x = -offset.x;
    std::swap(pose.m_TDoFArray[3], pose.m_TDoFArray[4]);
    std::swap(pose.m_TDoFArray[5], pose.m_TDoFArray[6]);
}

void HumanPoseBlend(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight)
{
    // Written as a negated test so that a NaN weight also returns here instead of spreading
    // through the pose.
    if (!(weight > 0.0f))
        return;
    // Weights above one act as one, and the plain copy gives exact source values without rounding
    // or normalizing.
    if (weight >= 1.0f)
    {
        ForEachScalarPart(destination, source, &mask, [](float& d, float s) { d = s; });
        ForEachOffset(destination, source, &mask, [](float4& d, const float4& s) { d = s; });
        ForEachTransform(destination,
                         [&](xform& d, int32_t bit)
                         {
                             if (mask.Test(bit))
                                 d = bit == kMaskRootBit ? source.m_RootX : source.m_GoalArray[bit - kMaskFirstGoalBit].m_X;
                         });
        return;
    }
    // For example, 0.2 blended toward 0.6 at weight 0.25 gives 0.15 + 0.15 = 0.3.
    ForEachScalarPart(destination, source, &mask, [weight](float& d, float s) { d = d * (1.0f - weight) + s * weight; });
    ForEachOffset(destination, source, &mask,
                  [weight](float4& d, const float4& s) { d = Add(Scale(d, 1.0f - weight), Scale(s, weight)); });
    ForEachTransform(destination,
                     [&](xform& d, int32_t bit)
                     {
                         if (!mask.Test(bit))
                             return;
                         const xform& s = bit == kMaskRootBit ? source.m_RootX : source.m_GoalArray[bit - kMaskFirstGoalBit].m_X;
                         d.t = Lerp(d.t, s.t, weight);
                         d.s = Lerp(d.s, s.s, weight);
                         // q and -q are the same rotation, so the source is first brought to the
                         // destination's sign; otherwise the blend could take the long way round
                         // or nearly cancel out. The linear mix is no longer of unit length, hence
                         // the normalization.
                         d.q = Normalize4(Add(d.q, Scale(Sub(SignAligned(d.q, s.q), d.q), weight)));
                     });
}

// Lays a difference pose over the destination. The weight has no upper limit, so 2 doubles the
// muscle differences; zero, negative and NaN weights do nothing.
void HumanPoseAddAdditive(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight)
{
    if (!(weight > 0.0f))
        return;
    ForEachScalarPart(destination, source, &mask, [weight](float& d, float s) { d += weight * s; });
    ForEachOffset(destination, source, &mask, [weight](float4& d, const float4& s) { d = Add(d, Scale(s, weight)); });
    ForEachTransform(destination,
                     [&](xform& d, int32_t bit)
                     {
                         if (!mask.Test(bit))
                             return;
                         const xform& s = bit == kMaskRootBit ? source.m_RootX : source.m_GoalArray[bit - kMaskFirstGoalBit].m_X;
                         // Has to come before the rotation update: the offset is meant in the
                         // destination's frame as it was before the difference is applied. The
                         // destination's scale stretches the offset but is not changed.
                         d.t = Add(d.t, Rotate(d.q, Mul(Scale(s.t, weight), d.s)));
                         d.q = Normalize4(QuatMul(d.q, QuatWeight(s.q, weight)));
                     });
}

// Adds one weighted input to a running sum. Rotations are added as raw quaternions, so the
// accumulator's transforms are not usable until HumanPoseAccumulateFinish has run.
void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& pose, float weight)
{
    ForEachScalarPart(accumulator, pose, nullptr, [weight](float& d, float s) { d += weight * s; });
    ForEachOffset(accumulator, pose, nullptr, [weight](float4& d, const float4& s) { d = Add(d, Scale(s, weight)); });
    ForEachTransform(accumulator,
                     [&](xform& a, int32_t bit)
                     {
                         const xform& p = bit == kMaskRootBit ? pose.m_RootX : pose.m_GoalArray[bit - kMaskFirstGoalBit].m_X;
                         a.t = Add(a.t, Scale(p.t, weight));
                         // Aligned with the sum so far, so that equal rotations stored with
                         // opposite signs add up instead of cancelling.
                         a.q = Add(a.q, Scale(SignAligned(a.q, p.q), weight));
                     });
}

void HumanPoseAccumulateFinish(HumanPose& pose, float weightSum)
{
    // Weight not used by the inputs goes to the identity rotation: inputs of 0.3 and 0.5 leave 0.2
    // on w. Muscles, offsets and translations need no such step, since a missing share there
    // simply counts as zero. With a sum of one or more nothing is added and only the normalization
    // remains.
    const float rest = std::clamp(1.0f - weightSum, 0.0f, 1.0f);
    ForEachTransform(pose, [rest](xform& x, int32_t) { x.q = Normalize4(Add(x.q, float4{0, 0, 0, rest})); });
}
} // namespace human
} // namespace pelorin
