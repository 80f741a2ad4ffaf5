/*
 * Mixes motion records and converts between the movement of one time step and velocities. A
 * weighted mix has an order: ResetAccumulator, AddWeighted for each input, then Normalize with the
 * sum of the weights; Lerp mixes two records directly. The rootMotion and human flags and the mask
 * choose which fields are touched, and they have to stay the same through one mix, or some sums
 * are left unnormalized. The delta getters and velocity setters depend on deltaTime, which the
 * mixing operations leave alone.
 */
#include "Runtime/Animation/Pelorin/MotionRecord.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Pelorin/Math.h"

namespace pelorin
{
namespace motion
{
namespace
{
// Nearest integer, ties to even, as the hardware's add and subtract of 2^23 gives.
float RoundNearest(float x)
{
    return std::nearbyint(x);
}
} // namespace

// Folds x to its distance from the nearest whole turn, 0 to 0.5, and takes the sine of the rest of
// a quarter turn by an odd polynomial. At x = 0, r is 0.25 and the result 1; at x = 0.5, r is
// -0.25 and the result -1.
float FastCosTurns(float x)
{
    const float r = 0.25f - std::fabs(x - RoundNearest(x));
    const float r2 = r * r;
    return r * (6.2831855f + r2 * (-41.283184f + r2 * 76.03546f));
}

float FastSinTurns(float x)
{
    return FastCosTurns(x - 0.25f);
}

float FastAsinUnit(float s)
{
    // The max keeps the root real when rounding leaves s a little above 1. s = 0 gives 0 and s = 1
    // gives 1.57046, just under pi / 2.
    return 1.57046f - std::sqrt(std::max(0.0f, 1.0f - s)) * (1.57046f - 0.202755f * s + 0.0472596f * s * s);
}

float4 QuatToRotationVector(const float4& q)
{
    const float4 n = math::Normalize4(q);
    const float s = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Written as a negated test so that a NaN length also ends here; without an axis the answer is
    // the zero vector.
    if (!(s > 0.0f))
        return float4{};
    const float angle = 2.0f * FastAsinUnit(std::min(s, 1.0f));
    const float k = angle / s;
    return float4{n.x * k, n.y * k, n.z * k, 0.0f};
}

float4 RotationVectorToQuat(const float4& v)
{
    const float angle = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(angle > 0.0f))
        return math::QuatIdentity();
    // Half the angle, converted from radians to turns. An angle of pi gives 0.25, so sine 1 and w
    // 0; the division by angle in k makes v a unit axis.
    const float halfTurns = angle * 0.5f * 0.15915494f;
    const float k = FastSinTurns(halfTurns) / angle;
    return float4{v.x * k, v.y * k, v.z * k, FastCosTurns(halfTurns)};
}

xform XMul(const xform& a, const xform& b)
{
    xform out;
    out.t = math::Add(a.t, math::Rotate(a.q, b.t));
    out.t.w = 0.0f;
    out.q = math::Normalize4(math::QuatMul(a.q, b.q));
    return out;
}

// x.q must have unit length, since only then is the conjugate the inverse. out.q is set first
// because the translation is turned by it.
xform XInv(const xform& x)
{
    xform out;
    out.q = math::QuatConj(x.q);
    out.t = math::Negate(math::Rotate(out.q, x.t));
    out.t.w = 0.0f;
    return out;
}
} // namespace motion

namespace
{
bool SelectsBody(bool rootMotion, bool human, const human::HumanPoseMask& mask)
{
    return rootMotion || (human && mask.Test(human::kMaskRootBit));
}

// q and -q are the same rotation, so b's is aligned with a's before adding; otherwise similar
// rotations could cancel. The sum has no unit length until NormalizeX, and scale is not
// accumulated.
void AddWeightedX(xform& a, const xform& b, float w)
{
    a.t = math::Add(a.t, math::Scale(b.t, w));
    a.q = math::Add(a.q, math::Scale(math::SignAligned(a.q, b.q), w));
}

// Translation stays the plain weighted sum, so missing weight counts as no movement.
void NormalizeX(xform& x, const float4& missing)
{
    x.q = math::Normalize4(math::Add(x.q, missing));
}

void LerpX(xform& a, const xform& b, float w)
{
    a.t = math::Lerp(a.t, b.t, w);
    a.s = math::Lerp(a.s, b.s, w);
    const float4 aligned = math::SignAligned(a.q, b.q);
    a.q = math::Normalize4(math::Add(a.q, math::Scale(math::Sub(aligned, a.q), w)));
}

// Calls f on every transform the flags and mask select (the three motion transforms with
// root motion; the human ones by their mask bits).
template <class F>
void ForSelectedTransforms(MotionRecord& a, const MotionRecord& b, bool rootMotion, bool human,
                           const human::HumanPoseMask& mask, F&& f)
{
    if (rootMotion)
    {
        f(a.motionX, b.motionX);
        f(a.motionStartX, b.motionStartX);
        f(a.motionStopX, b.motionStopX);
    }
    if (human)
    {
        if (mask.Test(human::kMaskRootBit))
        {
            f(a.previousRootX, b.previousRootX);
            f(a.targetX, b.targetX);
        }
        if (human::HumanPoseMaskHasLeftFootGoal(mask))
            f(a.leftFootX, b.leftFootX);
        if (human::HumanPoseMaskHasRightFootGoal(mask))
            f(a.rightFootX, b.rightFootX);
    }
}

// The larger speed wins whatever the weights, so a faint input still counts in full.
void MaxFootSpeeds(float (&a)[4], const float (&b)[4])
{
    for (int i = 0; i < 4; ++i)
        a[i] = std::max(a[i], b[i]);
}
} // namespace

void MotionRecord::Reset()
{
    deltaTime = 0.0f;
    velocity = float4{};
    angularVelocity = float4{};
    motionX = motionStartX = motionStopX = previousRootX = leftFootX = rightFootX = targetX = xform{};
    gravityWeight = 0.0f;
    pivotWeight = 0.0f;
}

// Rotations start at zero, not identity, because an identity would enter the sum like an input of
// weight 1. deltaTime and previousMotionX are kept.
void MotionRecord::ResetAccumulator()
{
    velocity = float4{};
    angularVelocity = float4{};
    xform zero;
    zero.q = float4{};
    motionX = motionStartX = motionStopX = previousRootX = leftFootX = rightFootX = targetX = zero;
    gravityWeight = 0.0f;
    pivotWeight = 0.0f;
    std::fill(std::begin(footSpeeds), std::end(footSpeeds), 0.0f);
}

void MotionRecord::Copy(const MotionRecord& source, bool rootMotion, bool human, const human::HumanPoseMask& mask)
{
    if (SelectsBody(rootMotion, human, mask))
    {
        velocity = source.velocity;
        angularVelocity = source.angularVelocity;
        gravityWeight = source.gravityWeight;
    }
    ForSelectedTransforms(*this, source, rootMotion, human, mask, [](xform& a, const xform& b) { a = b; });
    if (human)
    {
        pivotWeight = source.pivotWeight;
        std::copy(std::begin(source.footSpeeds), std::end(source.footSpeeds), std::begin(footSpeeds));
    }
}

void MotionRecord::AddWeighted(const MotionRecord& source, bool rootMotion, bool human,
                               const human::HumanPoseMask& mask, float weight)
{
    if (SelectsBody(rootMotion, human, mask))
    {
        velocity = math::Add(velocity, math::Scale(source.velocity, weight));
        angularVelocity = math::Add(angularVelocity, math::Scale(source.angularVelocity, weight));
        gravityWeight += weight * source.gravityWeight;
    }
    ForSelectedTransforms(*this, source, rootMotion, human, mask,
                          [weight](xform& a, const xform& b) { AddWeightedX(a, b, weight); });
    if (human)
    {
        pivotWeight += weight * source.pivotWeight;
        MaxFootSpeeds(footSpeeds, source.footSpeeds);
    }
}

void MotionRecord::Normalize(bool rootMotion, bool human, const human::HumanPoseMask& mask, float totalWeight)
{
    // Weight short of 1 goes to the identity rotation: a total of 0.25 adds 0.75 to w. Totals of 1
    // or more add nothing.
    const float4 missing{0.0f, 0.0f, 0.0f, std::clamp(1.0f - totalWeight, 0.0f, 1.0f)};
    // Gravity and pivot weights become true averages: 0.8 at weight 0.5 sums to 0.4 and is divided
    // back to 0.8. Velocities are not divided.
    if (SelectsBody(rootMotion, human, mask) && totalWeight > 0.0f)
        gravityWeight /= totalWeight;
    ForSelectedTransforms(*this, *this, rootMotion, human, mask,
                          [&missing](xform& a, const xform&) { NormalizeX(a, missing); });
    if (human && totalWeight > 0.0f)
        pivotWeight /= totalWeight;
}

void MotionRecord::Lerp(const MotionRecord& source, bool rootMotion, bool human, const human::HumanPoseMask& mask,
                        float weight)
{
    // A weight of 1 or more, or NaN, takes the source outright, foot speeds included; below 1 the
    // foot speeds take the maximum, even at weight 0.
    if (!(weight < 1.0f))
    {
        Copy(source, rootMotion, human, mask);
        return;
    }
    if (SelectsBody(rootMotion, human, mask))
    {
        velocity = math::Lerp(velocity, source.velocity, weight);
        angularVelocity = math::Lerp(angularVelocity, source.angularVelocity, weight);
        gravityWeight += (source.gravityWeight - gravityWeight) * weight;
    }
    ForSelectedTransforms(*this, source, rootMotion, human, mask,
                          [weight](xform& a, const xform& b) { LerpX(a, b, weight); });
    if (human)
    {
        pivotWeight += (source.pivotWeight - pivotWeight) * weight;
        MaxFootSpeeds(footSpeeds, source.footSpeeds);
    }
}

float4 MotionRecord::GetDeltaTranslation() const
{
    return math::Scale(velocity, deltaTime);
}

float4 MotionRecord::GetDeltaRotation() const
{
    return motion::RotationVectorToQuat(math::Scale(angularVelocity, deltaTime));
}

xform MotionRecord::GetDeltaX() const
{
    xform out;
    out.t = GetDeltaTranslation();
    out.q = GetDeltaRotation();
    return out;
}

void MotionRecord::SetVelocity(const float4& translation)
{
    // deltaTime must be set beforehand: a move of 0.1 over a step of 0.05 stores 2. A zero step
    // stores zero velocity instead of dividing by it.
    velocity = deltaTime != 0.0f ? math::Scale(translation, 1.0f / deltaTime) : float4{};
}

void MotionRecord::SetAngularVelocity(const float4& rotation)
{
    angularVelocity = deltaTime != 0.0f ? math::Scale(motion::QuatToRotationVector(rotation), 1.0f / deltaTime) : float4{};
}

void MotionRecord::SetVelocities(const xform& delta)
{
    SetVelocity(delta.t);
    SetAngularVelocity(delta.q);
}
} // namespace pelorin
