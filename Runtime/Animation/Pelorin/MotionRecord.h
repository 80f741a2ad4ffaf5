#pragma once

// The motion an animation evaluation produces (velocities over its time step, the motion
// transform with the clip's start and stop, and for human clips the root, the feet, the
// target-matching target, gravity and pivot weights and foot speeds), the operations that
// mix records of several inputs, and the small transform helpers the root-motion kernels
// share: unit-scale composition and inverse, the fast sine and arcsine, rotation vectors.

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"

namespace pelorin
{
namespace motion
{
// cos(2 pi x) and sin(2 pi x) for x in turns, by the runtime's polynomial.
float FastCosTurns(float x);
float FastSinTurns(float x);
// asin(s) for s in [0, 1].
float FastAsinUnit(float s);

// Rotation vector (axis times angle) of a rotation; the angle is 2 asin(|xyz|), 0 to pi.
float4 QuatToRotationVector(const float4& q);
float4 RotationVectorToQuat(const float4& v);

// Composition ignoring scale (X * Y: Y in X's frame) and inverse; results have unit scale.
xform XMul(const xform& a, const xform& b);
xform XInv(const xform& x);
} // namespace motion

struct MotionRecord
{
    float deltaTime = 0.0f;
    float4 velocity;
    float4 angularVelocity;
    xform previousMotionX;
    xform motionX;
    xform motionStartX;
    xform motionStopX;
    xform previousRootX;
    xform leftFootX;
    xform rightFootX;
    xform targetX;
    float gravityWeight = 0.0f;
    float pivotWeight = 0.0f;
    float footSpeeds[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    void Reset();
    void ResetAccumulator();
    void Copy(const MotionRecord& source, bool rootMotion, bool human, const human::HumanPoseMask& mask);
    void AddWeighted(const MotionRecord& source, bool rootMotion, bool human, const human::HumanPoseMask& mask,
                     float weight);
    void Normalize(bool rootMotion, bool human, const human::HumanPoseMask& mask, float totalWeight);
    void Lerp(const MotionRecord& source, bool rootMotion, bool human, const human::HumanPoseMask& mask, float weight);

    float4 GetDeltaTranslation() const;
    float4 GetDeltaRotation() const;
    xform GetDeltaX() const;
    void SetVelocity(const float4& translation);
    void SetAngularVelocity(const float4& rotation);
    void SetVelocities(const xform& delta);
};
} // namespace pelorin
