/*
 * Turns one step of a clip into a pose and a root-motion step. The evaluation first picks a motion
 * frame for the start, stop, previous, current and target times, from motion curves when the clip
 * has them and from the yaw of the body root otherwise. It then expresses the body root, goals and
 * feet relative to those frames, so that frame times remainder gives the root back. Loop blending
 * must happen before goals and feet move to motion space, and mirroring after the delta and the
 * target are known. The record is input and output at once: its previous feet are rewritten in
 * place.
 */
#include "Runtime/Animation/Pelorin/HumanClip.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Animation/Pelorin/ClipRootMotion.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"

namespace pelorin
{
namespace clip
{
using motion::XInv;
using motion::XMul;

namespace
{
// W(Y, w): the transform weighted towards the identity.
xform Weighted(const xform& y, float w)
{
    // The scale of y is not carried over; w = 0 gives no translation and w = 1 the whole of it.
    xform out;
    out.t = math::Scale(y.t, w);
    out.t.w = 0.0f;
    out.q = math::QuatWeight(y.q, w);
    return out;
}

// 1/s by the reciprocal estimate refined by two Newton steps.
float Reciprocal(float s)
{
    // Zero leaves early with an infinity: the Newton steps would multiply zero by infinity and
    // turn it into NaN.
    if (s == 0.0f)
        return 1.0f / s;
    float y = 1.0f / s;
#if defined(__SSE__)
    y = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(s)));
#endif
    // Each step squares the relative error. For s = 4 and an estimate of 0.24 the first gives 0.24
    // * (2 - 0.96) = 0.2496, the second 0.2499994. Without SSE, y is already the plain quotient
    // and hardly changes.
    y = y * (2.0f - s * y);
    y = y * (2.0f - s * y);
    return y;
}

// The inverse of a transform with its scale.
xform InverseWithScale(const xform& x)
{
    xform out;
    out.s = float4{Reciprocal(x.s.x), Reciprocal(x.s.y), Reciprocal(x.s.z), 1.0f};
    out.q = math::QuatConj(x.q);
    // Undoing t + q * (s * p) means subtracting t, turning back, then dividing by the scale, so
    // the rotation has to come before the multiplication by the inverse scale.
    out.t = math::Mul(out.s, math::Rotate(out.q, math::Negate(x.t)));
    out.t.w = 0.0f;
    return out;
}

// Keeps the scale of the transform composed onto.
xform MulKeepScale(const xform& a, const xform& b)
{
    xform out = XMul(a, b);
    out.s = b.s;
    return out;
}

// Takes the lowest of the frame and both feet: a frame at 1.0 with feet at 0.1 and 0.3 drops to
// 0.1, while a frame already below both feet stays.
void LowerToFeet(xform& frame, float left, float right)
{
    frame.t.y = std::min(frame.t.y, std::min(left, right));
}

// Reflection across the x = 0 plane: turns about y and z change direction, a turn about x does
// not. It belongs with negating t.x.
float4 MirrorQuat(const float4& q)
{
    return float4{q.x, -q.y, -q.z, q.w};
}

// The half turn about y is multiplied on the right, so it acts in the foot's own frame after the
// reflection.
void MirrorFoot(xform& foot)
{
    foot.t.x = -foot.t.x;
    foot.q = math::Normalize4(math::QuatMul(MirrorQuat(foot.q), float4{0.0f, 1.0f, 0.0f, 0.0f}));
}

// Keeps the ratio of a component to w finite for a half turn, where w is 0; the arc tangent of the
// huge ratio is then close to a quarter turn.
float TangentDivisor(float w)
{
    return w != 0.0f ? w : 0.000001f;
}

void FootSpeeds(const xform& previousFoot, const xform& delta, const xform& currentFoot, float deltaTime,
                float& translationSpeed, float& rotationSpeed)
{
    const xform rel = XMul(XInv(previousFoot), XMul(delta, currentFoot));
    translationSpeed = std::sqrt(rel.t.x * rel.t.x + rel.t.y * rel.t.y + rel.t.z * rel.t.z) / deltaTime;
    const float divisor = TangentDivisor(rel.q.w);
    const float ax = 2.0f * std::atan(rel.q.x / divisor);
    const float ay = 2.0f * std::atan(rel.q.y / divisor);
    const float az = 2.0f * std::atan(rel.q.z / divisor);
    rotationSpeed = std::sqrt(ax * ax + ay * ay + az * az) / deltaTime;
}
} // namespace

void EvaluateHumanClip(const ClipMuscleConstant& constant, const ClipEvaluationInput& input, const float* values,
                       uint32_t count, MotionRecord& record, HumanPose& pose, ClipSamplingState& state)
{
    // 1. Times.
    const float cycleOffset = constant.m_CycleOffset + input.cycleOffset;
    // The sign of the current time is used for the previous time as well, so both are converted
    // under the same rule.
    const bool negative = input.normalizedTime < 0.0f;
    const ClipTime prevTime = ComputeClipTime(constant.m_LoopTime, input.previousNormalizedTime, negative,
                                              constant.m_StartTime, constant.m_StopTime, cycleOffset, input.speed);
    const ClipTime curTime = ComputeClipTime(constant.m_LoopTime, input.normalizedTime, negative, constant.m_StartTime,
                                             constant.m_StopTime, cycleOffset, input.speed);
    const float uPrev = prevTime.position;
    const float uCur = curTime.position;
    // Two mirrors cancel out: a clip that is mirrored by itself and played mirrored comes out
    // unmirrored.
    const bool mirrored = constant.m_Mirror != input.mirror;
    const bool hasMotion = HasMotionCurves(constant);
    const HumanPose& deltaPose = constant.m_DeltaPose;
    const xform& g0 = deltaPose.m_GoalArray[0].m_X;
    const xform& g1 = deltaPose.m_GoalArray[1].m_X;

    // 2. The body root at the stop time.
    const xform refX = math::XformMul(constant.m_StartX, InverseWithScale(deltaPose.m_RootX));

    // 3. Pose.
    HumanPoseFromClipValues(constant, values, count, pose);
    const xform root = pose.m_RootX;

    // 4. Motion frames.
    xform start, stop, prev, cur;
    if (hasMotion)
    {
        start = GetMotionStartX(constant);
        stop = GetMotionStopX(constant);
        prev = record.previousMotionX;
        cur = SampleMotionX(constant, state, curTime.time);
    }
    else
    {
        start = YawOnlyX(constant.m_StartX);
        stop = YawOnlyX(refX);
        prev = YawOnlyX(record.previousRootX);
        cur = YawOnlyX(root);
    }

    // 5. Target.
    const xform stopLeftFoot = math::XformMul(refX, math::XformMul(constant.m_LeftFootStartX, InverseWithScale(g0)));
    // Both stop feet follow the same rule as refX: the start transform with the start-to-stop
    // difference taken off, then placed in the world of the stop root.
    const xform stopRightFoot = math::XformMul(refX, math::XformMul(constant.m_RightFootStartX, InverseWithScale(g1)));
    xform tR, tM, targetLeftFoot, targetRightFoot;
    float targetTime, a;
    int64_t wT;
    // A target time of exactly 1 reads the stop frame from the constant, with no sampling, no
    // cycle offset and the full loop-blend weight a = 1.
    if (input.targetNormalizedTime == 1.0f)
    {
        tR = refX;
        tM = stop;
        wT = 0;
        a = 1.0f;
        targetLeftFoot = stopLeftFoot;
        targetRightFoot = stopRightFoot;
        targetTime = constant.m_StopTime;
    }
    else
    {
        const ClipTime target =
            ComputeClipTime(constant.m_LoopTime, input.targetNormalizedTime, input.targetNormalizedTime < 0.0f,
                            constant.m_StartTime, constant.m_StopTime, cycleOffset, input.speed);
        targetTime = target.time;
        wT = CycleCount(target.cycles);
        a = target.position;
        tR = SampleRootX(constant, state, targetTime);
        tM = hasMotion ? SampleMotionX(constant, state, targetTime) : YawOnlyX(tR);
        targetLeftFoot = XMul(tR, SampleGoalX(constant, state, 0, targetTime));
        targetRightFoot = XMul(tR, SampleGoalX(constant, state, 1, targetTime));
    }
    // Targets 2 to 5 stand for goals 0 to 3. Target 3 is goal 1, and when mirrored 1 ^ 1 samples
    // goal 0, since mirroring later swaps the sides.
    const bool goalTarget = input.target >= 2 && input.target <= 5;
    int32_t sampledGoal = goalTarget ? input.target - 2 : 0;
    if (goalTarget && mirrored)
        sampledGoal ^= 1; // left and right of the same limb pair
    xform goalT = goalTarget ? SampleGoalX(constant, state, sampledGoal, targetTime) : xform{};

    // Frames from motion curves skip this block and are used as sampled.
    if (!hasMotion)
    {
        // 6. Height from feet.
        if (constant.m_HeightFromFeet)
        {
            LowerToFeet(start, XMul(constant.m_StartX, constant.m_LeftFootStartX).t.y,
                        XMul(constant.m_StartX, constant.m_RightFootStartX).t.y);
            LowerToFeet(stop, stopLeftFoot.t.y, stopRightFoot.t.y);
            LowerToFeet(prev, XMul(record.previousRootX, record.leftFootX).t.y,
                        XMul(record.previousRootX, record.rightFootX).t.y);
            LowerToFeet(cur, XMul(root, pose.m_GoalArray[0].m_X).t.y, XMul(root, pose.m_GoalArray[1].m_X).t.y);
            tM.t.y = std::min(tM.t.y, std::max(targetLeftFoot.t.y, targetRightFoot.t.y));
        }
        // 7. Offsets and flags.
        const RootShaping shaping = ComputeRootShaping(constant, start);
        // The shaping was computed once from the still unshaped start frame, and the same one goes
        // to all five frames so that they stay comparable.
        for (xform* x : {&start, &stop, &prev, &cur, &tM})
            ApplyRootShaping(shaping, *x);
        // Start is left out because it is the reference the other frames are compared with,
        // already shaped at this point.
        for (xform* x : {&stop, &prev, &cur, &tM})
            ApplyLoopBlendFlags(constant, start, *x);
    }

    // 8. The body root relative to its motion frame.
    xform rP = XMul(XInv(cur), root);
    xform rPv = XMul(XInv(prev), record.previousRootX);
    xform rT = XMul(XInv(tM), tR);

    // 9. Loop blend.
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        // The start-to-stop difference is added in proportion to the position in the loop: nothing
        // at 0, all of it at 1, so the last pose meets the first.
        HumanPose weighted;
        human::HumanPoseWeight(weighted, deltaPose, uCur);
        human::HumanPoseAdd(pose, pose, weighted);
        const xform rS = XMul(XInv(start), constant.m_StartX);
        const xform rRef = XMul(XInv(stop), refX);
        // The correction that takes the stop remainder to the start remainder: rRef * ex = rS.
        // Weighted by position, it closes the loop for the body root as the delta pose does for
        // the muscles.
        const xform ex = XMul(XInv(rRef), rS);
        rP = XMul(rP, Weighted(ex, uCur));
        rPv = XMul(rPv, Weighted(ex, uPrev));
        rT = XMul(rT, Weighted(ex, a));
        // These feet were sampled at the previous time, so they take the previous position as
        // weight, not the current one.
        record.leftFootX = XMul(record.leftFootX, Weighted(g0, uPrev));
        record.rightFootX = XMul(record.rightFootX, Weighted(g1, uPrev));
        if (goalTarget)
            goalT = XMul(goalT, Weighted(deltaPose.m_GoalArray[sampledGoal].m_X, a));
        const xform cycle = XMul(XInv(start), stop);
        // Moves the target frame by the whole loops between it and the current time: a target in
        // cycle 3 seen from cycle 1 applies the loop's move twice.
        tM = XMul(tM, PowerOfTransform(cycle, wT - CycleCount(curTime.cycles)));
    }

    // 10. Pose and feet in motion space.
    pose.m_RootX = rP;
    // Goals were relative to the body root until here. This must follow the loop blend, which
    // changes both rP and the goals.
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = MulKeepScale(rP, goal.m_X);
    record.leftFootX = XMul(rPv, record.leftFootX);
    record.rightFootX = XMul(rPv, record.rightFootX);

    // 11. Delta from prev to cur.
    xform delta;
    if (constant.m_LoopTime)
    {
        const int64_t crossings = CycleCount(curTime.cycles) - CycleCount(prevTime.cycles);
        // With a speed of 1 and cycles going from 2 to 1, crossings is -1: the direction disagrees
        // with the speed, so start and stop change places and a count of 1 is passed on.
        if ((crossings < 0) != (input.speed < 0.0f))
            std::swap(start, stop);
        delta = ComputeLoopDelta(cur, prev, start, stop, crossings < 0 ? -crossings : crossings);
    }
    else if (input.normalizedTime != input.previousNormalizedTime)
    {
        delta = XMul(XInv(prev), cur);
    }
    // Dividing by w gives the half-angle tangents per axis, so an axis can be dropped by zeroing
    // it before the result is normalised again.
    const float divisor = TangentDivisor(delta.q.w);
    float4 g{delta.q.x / divisor, delta.q.y / divisor, delta.q.z / divisor, 0.0f};
    if (!hasMotion)
    {
        // Without motion curves the frame may turn about the vertical axis only; the flags below
        // then remove further parts from the delta.
        g = float4{0.0f, g.y, 0.0f, 0.0f};
        if (constant.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (constant.m_LoopBlendPositionXZ)
            delta.t.x = delta.t.z = 0.0f;
        if (constant.m_LoopBlendOrientation)
            g = float4{};
    }
    delta.q = math::Normalize4(float4{g.x, g.y, g.z, 1.0f});

    // 12. Target transform.
    const xform curInverse = XInv(cur);
    // The body and limb targets need the root remainder on top of the motion frame, and a limb
    // target also its goal within the root; other targets stop at the motion frame.
    if (input.target == 1 || goalTarget)
    {
        record.targetX = XMul(curInverse, XMul(tM, rT));
        if (goalTarget)
            record.targetX = XMul(record.targetX, goalT);
    }
    else
    {
        record.targetX = XMul(curInverse, tM);
    }

    // 13. Mirror.
    if (mirrored)
    {
        human::HumanPoseMirror(pose);
        // The left foot's mirror image is the right foot, so the feet change places as well as
        // being reflected.
        std::swap(record.leftFootX, record.rightFootX);
        MirrorFoot(record.leftFootX);
        MirrorFoot(record.rightFootX);
        record.targetX.t.x = -record.targetX.t.x;
        record.targetX.q = MirrorQuat(record.targetX.q);
        if (goalTarget)
        {
            // Mirrored feet need a half turn about y, as in MirrorFoot, and mirrored hands one
            // about z.
            const float4 halfTurn = input.target <= 3 ? float4{0.0f, 1.0f, 0.0f, 0.0f} : float4{0.0f, 0.0f, 1.0f, 0.0f};
            record.targetX.q = math::Normalize4(math::QuatMul(record.targetX.q, halfTurn));
        }
        delta.t.x = -delta.t.x;
        delta.q = MirrorQuat(delta.q);
    }

    // 14. Output.
    record.motionX = cur;
    // Normalized change times clip length over speed: from 0.25 to 0.5 in a 2 second clip at speed
    // 0.5 is 1 second. Zero speed would divide by zero, so it counts as no time.
    record.deltaTime = input.speed == 0.0f ? 0.0f
                                           : (input.normalizedTime - input.previousNormalizedTime) *
                                                 (constant.m_StopTime - constant.m_StartTime) / std::fabs(input.speed);
    delta.t.w = 0.0f;
    record.SetVelocities(delta);
    if (!hasMotion)
        record.pivotWeight = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;

    // 15. Foot speeds.
    if (record.deltaTime == 0.0f)
    {
        // No elapsed time means no speed; the divisions in FootSpeeds would fail.
        std::fill(std::begin(record.footSpeeds), std::end(record.footSpeeds), 0.0f);
        return;
    }
    // The previous foot, the delta and the current goal are all mirrored, or all not, by now, so
    // they can be combined.
    FootSpeeds(record.leftFootX, delta, pose.m_GoalArray[0].m_X, record.deltaTime, record.footSpeeds[0],
               record.footSpeeds[1]);
    FootSpeeds(record.rightFootX, delta, pose.m_GoalArray[1].m_X, record.deltaTime, record.footSpeeds[2],
               record.footSpeeds[3]);
}
} // namespace clip
} // namespace pelorin
