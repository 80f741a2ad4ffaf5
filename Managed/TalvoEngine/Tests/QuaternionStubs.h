/*
 * Answers managed quaternion calls in tests by copying the components into the engine's own type,
 * running its math and copying the result to the out pointer. InstallQuaternionCalls must run
 * again after ResetStubs, which drops the handlers.
 */
#pragma once

// The engine's side of the quaternion internal calls, over its own math, for tests of
// managed code that turns things.

#include "Managed/TalvoEngine/Quaternion.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace ManagedTests
{
inline void InstallQuaternionCalls()
{
    using TalvoEngine::Quaternion;
    using TalvoEngine::Vector3;
    Stub<"TalvoEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad", void(Vector3*, Quaternion*)>::Set([](Vector3* euler, Quaternion* out) {
        Quaternionf q = EulerToQuaternion(Vector3f(euler->x, euler->y, euler->z));
        *out = Quaternion(q.x, q.y, q.z, q.w);
    });
    // Normalizes first, so a managed quaternion that has drifted off unit length still converts to
    // angles.
    Stub<"TalvoEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad", void(Quaternion*, Vector3*)>::Set([](Quaternion* q, Vector3* out) {
        Vector3f euler = QuaternionToEuler(NormalizeSafe(Quaternionf(q->x, q->y, q->z, q->w)));
        *out = Vector3(euler.x, euler.y, euler.z);
    });
    Stub<"TalvoEngine.Quaternion::INTERNAL_CALL_Lerp", void(Quaternion*, Quaternion*, float, Quaternion*)>::Set(
        [](Quaternion* a, Quaternion* b, float t, Quaternion* out) {
            // Clamps t to 0..1 before blending: 1.5 gives b and -0.2 gives a, with no
            // extrapolation.
            float u = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            Quaternionf q = Lerp(Quaternionf(a->x, a->y, a->z, a->w), Quaternionf(b->x, b->y, b->z, b->w), u);
            *out = Quaternion(q.x, q.y, q.z, q.w);
        });
    // The conjugate equals the inverse only at unit length, so tests should pass unit quaternions.
    Stub<"TalvoEngine.Quaternion::INTERNAL_CALL_Inverse", void(Quaternion*, Quaternion*)>::Set([](Quaternion* q, Quaternion* out) {
        Quaternionf inverse = Conjugate(Quaternionf(q->x, q->y, q->z, q->w)); // not rescaled
        *out = Quaternion(inverse.x, inverse.y, inverse.z, inverse.w);
    });
}
} // namespace ManagedTests
