/*
 * Carries one humanoid animator from its blended human pose to root motion and a finished avatar
 * pose. The steps talk to each other through the workspace poses and AvatarMemory rather than
 * return values: retargeting fills pose A, the IK step sets the root of A and may solve on it, and
 * the final write reads A while using B and C as scratch, so they must run in that order. Goal
 * weights raised while retargeting last until the IK step uses and clears them. When a record a
 * step needs is absent, that step returns early.
 */
#include "Runtime/Animation/Pelorin/AvatarEvaluation.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Pelorin/HumanIK.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/HumanRetarget.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/Skeleton.h"

namespace pelorin
{
namespace
{
using namespace math;

float Length3(const float4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Only x, y and z are divided; w passes through as it came.
float4 DivideBy(const float4& v, const float4& s)
{
    // A zero scale leaves its component alone rather than making it infinite.
    return float4{s.x != 0.0f ? v.x / s.x : v.x, s.y != 0.0f ? v.y / s.y : v.y, s.z != 0.0f ? v.z / s.z : v.z, v.w};
}

// How fast a foot moves in its own frame over the step: where the goal lands after the
// step's motion, against where the foot was.
float FootSpeed(const xform& delta, const xform& goal, const xform& previousFoot, float deltaTime)
{
    // The goal is carried through the step's scale, rotation and translation, then compared with
    // the old foot position. Undoing the old foot's rotation and scale gives the distance in that
    // foot's own units. The caller must rule out a zero deltaTime, since it is the divisor here.
    float4 v = Sub(Add(delta.t, Rotate(delta.q, Mul(delta.s, goal.t))), previousFoot.t);
    v = DivideBy(Rotate(QuatConj(previousFoot.q), v), previousFoot.s);
    return Length3(v) / deltaTime;
}

// Zeroes the same weights that NeedsIK tests, so after this call a pose asks for no IK until
// something raises a weight again. Goal transforms and hint positions are kept.
void ClearIKWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = float4{};
}

bool NeedsIK(const HumanPose& pose)
{
    const float4& look = pose.m_LookAtWeight;
    if (look.x > 0.0f || look.y > 0.0f || look.z > 0.0f || look.w > 0.0f)
        return true;
    for (const HumanGoal& goal : pose.m_GoalArray)
        if (goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f)
            return true;
    return false;
}

// What the human steps need: the human, its skeleton and the workspace's three poses with
// one transform per human node.
struct HumanRecords
{
    const human::Human* human = nullptr;
    const Skeleton* skeleton = nullptr;
    SkeletonPose* a = nullptr;
    SkeletonPose* b = nullptr;
    SkeletonPose* c = nullptr;

    // The skeleton is not tested because HumanRecordsOf sets it whenever it sets the human.
    bool Valid() const { return human != nullptr && a != nullptr && b != nullptr && c != nullptr; }
};

// The three poses are handed out together or not at all. One that is null, empty or shorter than
// the human skeleton leaves all three null, and Valid() then stops the caller before it indexes
// past an end.
HumanRecords HumanRecordsOf(const AvatarConstant& constant, const AvatarWorkspace& workspace)
{
    HumanRecords records;
    records.human = GetAvatarHuman(constant);
    if (records.human == nullptr)
        return records;
    // GetAvatarHuman answers only a human whose skeleton has nodes, so this pointer can be
    // followed without a test.
    records.skeleton = records.human->m_Skeleton.Get();
    const uint32_t count = records.skeleton->m_Count;
    auto fits = [count](SkeletonPose* pose) { return pose != nullptr && !pose->m_X.IsNull() && pose->m_Count >= count; };
    if (fits(workspace.m_HumanSkeletonPoseA) && fits(workspace.m_HumanSkeletonPoseB) && fits(workspace.m_HumanSkeletonPoseC))
    {
        records.a = workspace.m_HumanSkeletonPoseA;
        records.b = workspace.m_HumanSkeletonPoseB;
        records.c = workspace.m_HumanSkeletonPoseC;
    }
    return records;
}

// The avatar node that carries the human root (human node 0), or -1.
int32_t HumanRootAvatarNode(const AvatarConstant& constant, uint32_t avatarNodes)
{
    const BlobArray<int32_t>& map = constant.m_HumanToAvatarIndex;
    if (map.count == 0 || map.data.IsNull())
        return -1;
    const int32_t node = map.data.Get()[0];
    return node >= 0 && static_cast<uint32_t>(node) < avatarNodes ? node : -1;
}
} // namespace

void EvaluateAvatarX(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                     AvatarWorkspace& workspace, AvatarOutput& output)
{
    const human::Human* human = GetAvatarHuman(constant);
    if (human == nullptr || output.m_MotionOutput == nullptr || output.m_HumanPose == nullptr)
        return;
    MotionRecord& motion = *output.m_MotionOutput;
    const HumanPose& pose = *output.m_HumanPose;
    xform delta = motion.GetDeltaX();

    float speedLeft = 0.0f, speedRight = 0.0f;
    // A step of zero time has no speed to measure. Both speeds then stay zero, which puts the new
    // pivot weight at 0.5, midway between the feet.
    if (motion.deltaTime != 0.0f)
    {
        speedRight = FootSpeed(delta, pose.m_GoalArray[human::kRightFootGoal].m_X, motion.rightFootX, motion.deltaTime);
        speedLeft = FootSpeed(delta, pose.m_GoalArray[human::kLeftFootGoal].m_X, motion.leftFootX, motion.deltaTime);
    }

    if (!memory.m_FirstEval)
    {
        // The root is pulled so that the pivot stays where the last frame left it.
        const float k = input.m_PivotScale * motion.pivotWeight;
        // This must read m_PivotWeight before it is replaced further down: the same blend of the
        // feet that produced the stored pivot has to be rebuilt from the motion's feet, or the
        // difference would mix two different pivots.
        const float4 pivot = Add(motion.leftFootX.t, Scale(Sub(motion.rightFootX.t, motion.leftFootX.t), memory.m_PivotWeight));
        const float4 w = Sub(memory.m_Pivot, pivot);
        // Only the horizontal drift is corrected; y is zeroed so that the pivot never lifts or
        // sinks the root. The drift is scaled and turned by the step's own delta before it joins
        // the translation.
        const float4 correction = Mul(delta.s, float4{k * w.x, 0.0f, k * w.z, w.w});
        delta.t = Add(delta.t, Rotate(delta.q, correction));
        // The corrected translation goes back into the motion record, so later readers of the
        // record see the same motion that m_NewAvatarX is built from.
        motion.SetVelocity(delta.t);
    }

    const float sum = speedLeft + speedRight;
    float h = 0.0f;
    if (sum > 0.0f)
    {
        // The left foot's share of the total speed, moved to the range -0.5 to 0.5. With speeds 3
        // left and 1 right, r is 0.75 and h 0.25; at a motion pivot weight of 1 the stored weight
        // becomes 0.75, three quarters of the way to the slower right foot. fmax also turns a NaN
        // ratio into 0.
        const float r = std::fmax(speedLeft / sum, 0.0f);
        h = r > 1.0f ? 0.5f : r - 0.5f;
    }
    memory.m_PivotWeight = h * motion.pivotWeight + 0.5f;
    const float4& left = pose.m_GoalArray[human::kLeftFootGoal].m_X.t;
    const float4& right = pose.m_GoalArray[human::kRightFootGoal].m_X.t;
    memory.m_Pivot = Add(left, Scale(Sub(right, left), memory.m_PivotWeight));

    // The human's scale is applied to a copy and only at the end, because the pivot and the
    // velocity above are kept in unscaled units. m_AvatarX itself is not moved here; the result
    // waits in the workspace.
    xform scaled = delta;
    scaled.t = Scale(scaled.t, human->m_Scale);
    workspace.m_NewAvatarX = XformMul(memory.m_AvatarX, scaled);
}

void RetargetHumanPose(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                       AvatarMemory& memory, AvatarWorkspace& workspace, bool singleLayer)
{
    const HumanRecords records = HumanRecordsOf(constant, workspace);
    if (!records.Valid() || output.m_HumanPose == nullptr)
        return;
    HumanPose& pose = *output.m_HumanPose;
    const xform avatarX = memory.m_AvatarX;
    // The pose the muscles come from, and the goal pose (the blended pose) over several layers.
    HumanPose copy;
    const HumanPose* goalPose = nullptr;
    const HumanPose* source = output.m_HumanPoseSecondary;
    if (singleLayer || source == nullptr)
    {
        // The retarget call below receives pose as a separate argument next to its source, so the
        // source is a copy: the secondary pose when there is one, otherwise the local one.
        human::HumanPoseCopy(source != nullptr ? *output.m_HumanPoseSecondary : copy, pose);
        if (source == nullptr)
            source = &copy;
    }
    else
    {
        human::HumanPoseCopy(copy, pose);
        goalPose = &copy;
    }
    human::HumanPoseToSkeletonPose(*records.human, *source, goalPose, avatarX, pose, *records.a, *records.b);
    // The weights are cleared before the foot goals are set; the other way round, the full weights
    // FootGoal gives would be lost and no foot IK would follow.
    ClearIKWeights(pose);
    if (input.m_StateMachineFlag)
    {
        FootGoal(true, constant, input, memory, workspace, output);
        FootGoal(false, constant, input, memory, workspace, output);
    }
}

// The offset is added to the goal where it stands, so a second call for the same foot in one
// evaluation would shift it twice.
void FootGoal(bool left, const AvatarConstant& constant, const AvatarInput&, AvatarMemory& memory, AvatarWorkspace&,
              AvatarOutput& output)
{
    const human::Human* human = GetAvatarHuman(constant);
    if (human == nullptr || output.m_HumanPose == nullptr)
        return;
    HumanGoal& goal = output.m_HumanPose->m_GoalArray[left ? human::kLeftFootGoal : human::kRightFootGoal];
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;
    const float side = left ? -1.0f : 1.0f;
    // The shift runs along the goal's own z axis, negative for the left foot and positive for the
    // right. With a human scale of 1 and a spacing of 0.1 that is -0.1 and 0.1 before rotation.
    // Dropping y afterwards keeps a tilted foot from changing height.
    float4 offset = Rotate(goal.m_X.q, float4{0.0f, 0.0f, side * human->m_Scale * human->m_FeetSpacing, 0.0f});
    offset.y = 0.0f;
    goal.m_X.t = Add(goal.m_X.t, Mul(memory.m_AvatarX.s, offset));
}

void ApplyHumanIK(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                  AvatarWorkspace& workspace, bool computeHints)
{
    const HumanRecords records = HumanRecordsOf(constant, workspace);
    if (!records.Valid() || output.m_HumanPose == nullptr)
        return;
    HumanPose& pose = *output.m_HumanPose;
    const bool needIK = NeedsIK(pose);
    // The root has to be in place before the global pose is computed from A, since hints and IK
    // both start from that global pose.
    if (records.a->m_Count != 0)
        records.a->m_X.Get()[0] = pose.m_RootX;
    if (needIK || computeHints)
    {
        SkeletonPoseComputeGlobal(*records.skeleton, *records.a, *records.b);
        if (computeHints)
            for (int32_t g = 0; g < static_cast<int32_t>(HumanPose::kGoalCount); ++g)
                pose.m_GoalArray[g].m_HintT = human::HumanGoalHint(*records.human, *records.b, g);
        if (needIK)
            human::HumanIK(*records.human, pose, *records.a, *records.b, *records.c);
    }
    // Stored after the solver and outside its condition, so memory follows the feet on evaluations
    // without IK too.
    memory.m_LeftFootX = pose.m_GoalArray[human::kLeftFootGoal].m_X;
    memory.m_RightFootX = pose.m_GoalArray[human::kRightFootGoal].m_X;
    ClearIKWeights(pose);
}

void WriteHumanSkeletonToAvatarPose(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output,
                                    AvatarMemory& memory, AvatarWorkspace& workspace)
{
    const HumanRecords records = HumanRecordsOf(constant, workspace);
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    const SkeletonPose* avatarPose = constant.m_AvatarSkeletonPose.Get();
    // At least two human nodes are needed because the code below works on node 1 directly.
    if (!records.Valid() || avatarSkeleton == nullptr || avatarPose == nullptr || records.skeleton->m_Count < 2)
        return;
    const Skeleton& humanSkeleton = *records.skeleton;
    SkeletonPose& b = *records.b;
    SkeletonPoseCopy(*records.a, b);
    human::HumanTwistDistribution(*records.human, b, *records.c);

    const int32_t r = HumanRootAvatarNode(constant, avatarSkeleton->m_Count);
    if (r < 0)
        return;
    const uint32_t humanCount = humanSkeleton.m_Count;
    const int32_t* toAvatar = constant.m_HumanToAvatarIndex.data.Get();
    // Copying stops at the shorter of skeleton and map, so neither array is read past its end.
    const uint32_t mapped = std::min(humanCount, constant.m_HumanToAvatarIndex.count);
    xform* bx = b.m_X.Get();
    // The hips in the space of the avatar node that carries the human root.
    SkeletonPoseComputeGlobalChain(humanSkeleton, b, b, 1, 1);

    if (SkeletonPose* out = output.m_SkeletonPoseOutput)
    {
        if (out->m_Count == 0 || out->m_X.IsNull())
            return;
        SkeletonPoseCopy(*avatarPose, *out);
        out->m_X.Get()[0] = memory.m_AvatarX;
        // The avatar chain goes global just long enough to read where node r stands, and is then
        // turned back to local. Setting node 0 to m_AvatarX first makes that position include the
        // avatar's own placement.
        SkeletonPoseComputeGlobalChain(*avatarSkeleton, *out, *out, r, 0);
        bx[0] = out->m_X.Get()[r];
        SkeletonPoseComputeLocalChain(*avatarSkeleton, *out, *out, r, 0);
        // With node r's global transform in slot 0, node 1 becomes local to the avatar's node
        // instead of the human root, and so keeps its global place. With translations alone, hips
        // at 3 under a node at 0.5 get a local 2.5.
        SkeletonPoseComputeLocalChain(humanSkeleton, b, b, 1, 1);
        // Slot 0 now takes node r's local transform, so the copy by indices writes back to r what
        // it already holds.
        bx[0] = out->m_X.Get()[r];
        SkeletonPoseCopyToIndices(b, *out, mapped, toAvatar);
    }
    else if (SkeletonMatrixPose* matrices = output.m_SkeletonMatrixOutput)
    {
        // The same steps as for the transform pose, with matrices as storage; node r is converted
        // to a transform whenever the human pose needs it.
        if (matrices->m_Count == 0 || matrices->m_X.IsNull())
            return;
        float4x4* m = matrices->m_X.Get();
        SkeletonPoseToMatrices(*avatarPose, *matrices);
        m[0] = MatrixFromXform(memory.m_AvatarX);
        SkeletonMatrixPoseComputeGlobalChain(*avatarSkeleton, *matrices, *matrices, r, 0);
        bx[0] = XformFromMatrix(m[r]);
        SkeletonMatrixPoseComputeLocalChain(*avatarSkeleton, *matrices, *matrices, r, 0);
        SkeletonPoseComputeLocalChain(humanSkeleton, b, b, 1, 1);
        bx[0] = XformFromMatrix(m[r]);
        SkeletonPoseToMatricesAtIndices(b, *matrices, mapped, toAvatar);
    }
}
} // namespace pelorin
