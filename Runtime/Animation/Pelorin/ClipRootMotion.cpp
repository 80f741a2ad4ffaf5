/*
 * Works out how far a clip moves between the previous and the current normalised time and writes
 * the result into a MotionRecord. ComputeGenericRootMotion maps both times to clip times and takes
 * four frames (start, stop, previous, current) from the motion curves or, failing those, from the
 * root curves. Root frames go through a fixed order: reduced to yaw, then shaped, then the
 * loop-blend flags copied from the shaped start. ComputeLoopDelta chains the frames of a looping
 * clip. SamplePreviousHumanMotion separately fills in the previous-time frames.
 */
#include "Runtime/Animation/Pelorin/ClipRootMotion.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/Animation/Pelorin/ClipMuscle.h"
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
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kMaxHalfAngle = 1.5707954f;
// 2 to the 40th is exact as a float, and the difference of two such counts stays far inside
// int64_t.
constexpr int64_t kMaxCycles = int64_t{1} << 40;

float4 Cross(const float4& a, const float4& b)
{
    return float4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// The negative flag comes from the current normalised time even when the previous time is mapped,
// so both samples run in the same direction. The clip's cycle offset and the caller's add up.
ClipTime TimeAt(const ClipMuscleConstant& constant, const ClipEvaluationInput& input, float normalizedTime)
{
    return ComputeClipTime(constant.m_LoopTime, normalizedTime, input.normalizedTime < 0.0f, constant.m_StartTime,
                           constant.m_StopTime, constant.m_CycleOffset + input.cycleOffset, input.speed);
}
} // namespace

// Needs one squaring per bit of n. For n = 5 (binary 101) the result starts as x, base goes on to
// x^2 and x^4, and the result ends as x * x^4.
xform PowerOfTransform(const xform& x, int64_t n)
{
    // Square and multiply: rotations and translations of one transform commute with its
    // own powers, so the order of the products does not matter.
    xform result;
    if (n < 1)
        return result;
    xform base = x;
    // Unit scale keeps repeated cycles from growing or shrinking the result.
    base.s = float4{1.0f, 1.0f, 1.0f, 1.0f};
    bool first = true;
    while (n > 0)
    {
        if ((n & 1) != 0)
        {
            result = first ? base : XMul(result, base);
            first = false;
        }
        n >>= 1;
        if (n > 0)
            base = XMul(base, base);
    }
    return result;
}

// Goes from prev to the stop frame, through the whole cycles, then from the start frame to cur.
// Along one axis with start 0, stop 10, prev 9 and cur 1, one crossing gives 1 + 1 = 2 and three
// give 1 + 20 + 1 = 22.
xform ComputeLoopDelta(const xform& cur, const xform& prev, const xform& start, const xform& stop, int64_t crossings)
{
    if (crossings <= 0)
        return XMul(XInv(prev), cur);
    const xform toStop = XMul(XInv(prev), stop);
    const xform fromStart = XMul(XInv(start), cur);
    if (crossings == 1)
        return XMul(toStop, fromStart);
    // Every boundary after the first adds one whole cycle.
    const xform cycle = XMul(XInv(start), stop);
    return XMul(XMul(toStop, PowerOfTransform(cycle, crossings - 1)), fromStart);
}

// Builds the shortest rotation f that brings the rotated up axis back to vertical: the cross
// product is its vector part and the dot product plus the length its w, both before normalising.
// Applying f after q removes the tilt and leaves the turn about the vertical.
float4 YawOnly(const float4& q)
{
    const float4 up{0.0f, 1.0f, 0.0f, 0.0f};
    const float4 u = math::Rotate(q, up);
    const float length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    float4 f = Cross(u, up);
    f.w = u.y + length;
    return math::Normalize4(math::QuatMul(math::Normalize4(f), q));
}

xform YawOnlyX(const xform& x)
{
    xform out;
    out.t = x.t;
    out.t.w = 0.0f;
    out.q = YawOnly(x.q);
    return out;
}

RootShaping ComputeRootShaping(const ClipMuscleConstant& constant, const xform& start)
{
    RootShaping shaping;
    float theta = constant.m_OrientationOffsetY * 0.017453292f;
    // Wraps the size of the angle into -pi to pi and then puts the sign back. 270 degrees becomes
    // -90, and -270 becomes 90.
    const float wrapped = std::fmod(std::fabs(theta) + kPi, kTwoPi) - kPi;
    theta = std::signbit(theta) ? -wrapped : wrapped;
    const float half = std::clamp(theta * 0.5f, -kMaxHalfAngle, kMaxHalfAngle);
    const float turns = half * 0.15915494f;
    // (0, tan, 0, 1) normalised, written with the sine and cosine so that no division is
    // needed near a half turn (the cosine of a clamped half angle is never negative).
    shaping.rotation =
        math::Normalize4(float4{0.0f, motion::FastSinTurns(turns), 0.0f, motion::FastCosTurns(turns)});
    // Multiplying by the conjugate of the start rotation cancels it, so the shaped start frame is
    // left with just the orientation offset. The position options below cancel the start
    // translation in the same way.
    if (constant.m_KeepOriginalOrientation)
        shaping.rotation = math::Normalize4(math::QuatMul(shaping.rotation, math::QuatConj(start.q)));
    shaping.offset = float4{0.0f, constant.m_Level, 0.0f, 0.0f};
    if (constant.m_KeepOriginalPositionY)
        shaping.offset.y = constant.m_Level - start.t.y;
    if (constant.m_KeepOriginalPositionXZ)
    {
        shaping.offset.x = -start.t.x;
        shaping.offset.z = -start.t.z;
    }
    return shaping;
}

void ApplyRootShaping(const RootShaping& shaping, xform& x)
{
    x.t = math::Add(x.t, shaping.offset);
    x.q = math::Normalize4(math::QuatMul(shaping.rotation, x.q));
}

// start has to be shaped already, since the flagged components are copied from it unchanged.
void ApplyLoopBlendFlags(const ClipMuscleConstant& constant, const xform& start, xform& x)
{
    if (constant.m_LoopBlendOrientation)
        x.q = start.q;
    if (constant.m_LoopBlendPositionY)
        x.t.y = start.t.y;
    if (constant.m_LoopBlendPositionXZ)
    {
        x.t.x = start.t.x;
        x.t.z = start.t.z;
    }
}

// Converting NaN or a float beyond the integer's range is undefined in C++, so NaN counts as zero
// cycles and the rest is clamped first.
int64_t CycleCount(float cycles)
{
    if (!(cycles == cycles))
        return 0;
    const float limit = static_cast<float>(kMaxCycles);
    return static_cast<int64_t>(std::clamp(cycles, -limit, limit));
}

void ComputeGenericRootMotion(const ClipMuscleConstant& constant, const ClipEvaluationInput& input,
                              MotionRecord& record, ClipSamplingState& state)
{
    record.velocity = float4{};
    record.angularVelocity = float4{};
    record.motionX = xform{};
    const bool hasMotion = HasMotionCurves(constant);
    const bool hasRoot = HasRootCurves(constant);
    if (!hasMotion && !hasRoot)
        return;

    const ClipTime tPrev = TimeAt(constant, input, input.previousNormalizedTime);
    const ClipTime tCur = TimeAt(constant, input, input.normalizedTime);

    xform start, stop, prev, cur;
    if (hasMotion)
    {
        start = GetMotionStartX(constant);
        stop = GetMotionStopX(constant);
        prev = SampleMotionX(constant, state, tPrev.time);
        cur = SampleMotionX(constant, state, tCur.time);
    }
    else
    {
        start = YawOnlyX(GetRootStartX(constant));
        stop = YawOnlyX(GetRootStopX(constant));
        prev = YawOnlyX(SampleRootX(constant, state, tPrev.time));
        cur = YawOnlyX(SampleRootX(constant, state, tCur.time));
        // Computed before the loop below, which shapes start itself in place.
        const RootShaping shaping = ComputeRootShaping(constant, start);
        for (xform* x : {&start, &stop, &prev, &cur})
            ApplyRootShaping(shaping, *x);
        for (xform* x : {&stop, &prev, &cur})
            ApplyLoopBlendFlags(constant, start, *x);
    }

    // The record gets the frames before the swap below can exchange start and stop.
    record.motionX = cur;
    record.motionStartX = start;
    record.motionStopX = stop;

    xform delta;
    if (constant.m_LoopTime)
    {
        const int64_t crossings = CycleCount(tCur.cycles) - CycleCount(tPrev.cycles);
        // A path that runs against the direction of the speed leaves through the start and comes
        // back in at the stop. With start 0, stop 10, prev 1 and cur 9, one such crossing gives -1
        // + -1 = -2.
        if ((crossings < 0) != (input.speed < 0.0f))
            std::swap(start, stop);
        delta = ComputeLoopDelta(cur, prev, start, stop, crossings < 0 ? -crossings : crossings);
    }
    else if (input.normalizedTime != input.previousNormalizedTime)
    {
        delta = XMul(XInv(prev), cur);
    }

    // Dividing by w gives the axis times the tangent of the half angle, which is the same for q
    // and -q. Components can then be zeroed one by one before normalising with w = 1.
    const float divisor = delta.q.w != 0.0f ? delta.q.w : 0.000001f;
    float4 g{delta.q.x / divisor, delta.q.y / divisor, delta.q.z / divisor, 0.0f};
    if (hasRoot)
    {
        g = float4{0.0f, g.y, 0.0f, 0.0f};
        if (constant.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (constant.m_LoopBlendPositionXZ)
            delta.t.x = delta.t.z = 0.0f;
        if (constant.m_LoopBlendOrientation)
            g = float4{};
    }
    const float4 rotation = math::Normalize4(float4{g.x, g.y, g.z, 1.0f});

    // Time between the two samples at the given speed: from 0.25 to 0.5 of a 2 second clip at
    // speed 2 is 0.25 seconds. The sign follows the normalised times, not the speed.
    record.deltaTime = input.speed == 0.0f ? 0.0f
                                           : (input.normalizedTime - input.previousNormalizedTime) *
                                                 (constant.m_StopTime - constant.m_StartTime) / std::fabs(input.speed);
    delta.t.w = 0.0f;
    record.SetVelocity(delta.t);
    record.SetAngularVelocity(rotation);
}

// All four frames are sampled at one clip time. Goals 0 and 1 go to the left and the right foot.
void SamplePreviousHumanMotion(const ClipMuscleConstant& constant, const ClipEvaluationInput& input,
                               MotionRecord& record, ClipSamplingState& state)
{
    const float time = TimeAt(constant, input, input.previousNormalizedTime).time;
    record.previousMotionX = SampleMotionX(constant, state, time);
    record.previousRootX = SampleRootX(constant, state, time);
    record.leftFootX = SampleGoalX(constant, state, 0, time);
    record.rightFootX = SampleGoalX(constant, state, 1, time);
}
} // namespace clip
} // namespace pelorin
