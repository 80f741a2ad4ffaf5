#include "Runtime/Scripting/MathBindings.h"

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Scripting/InternalCallConventions.h"

static_assert(sizeof(Keyframe) == 16, "a managed Keyframe is the native key, field for field");

void Quaternion_CUSTOM_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    const float clamped = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    *result = Lerp(*a, *b, clamped);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Inverse(const Quaternionf* rotation, Quaternionf* result)
{
    *result = Conjugate(*rotation);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* result)
{
    *result = QuaternionToEuler(NormalizeSafe(*rotation), kEulerZXY);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* result)
{
    *result = EulerToQuaternion(*euler, kEulerZXY);
}

void AnimationCurve_CUSTOM_Init(ScriptingObjectRef self, ScriptingArrayRef keys)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    AnimationCurve* curve = new AnimationCurve();
    // A constructor run again on the same object must not lose the first curve.
    delete GetHandleRecord<AnimationCurve>(self);
    SetHandleRecord(self, curve);
    if (keys == nullptr)
        return;
    const int count = ScriptingArrayLength(keys);
    if (count > 0)
    {
        const Keyframe* first = static_cast<const Keyframe*>(ScriptingArrayElementPtr(keys, 0, sizeof(Keyframe)));
        curve->Assign(first, first + count);
    }
    curve->StripInvalidKeys();
    curve->InvalidateCache();
    curve->SortKeys();
}

void AnimationCurve_CUSTOM_Cleanup(ScriptingObjectRef self)
{
    if (AnimationCurve* curve = GetHandleRecord<AnimationCurve>(self))
    {
        SetHandleRecord(self, nullptr);
        delete curve;
    }
}

void Gradient_CUSTOM_Init(ScriptingObjectRef self)
{
    if (self == nullptr)
        return;
    Gradient* gradient = new Gradient();
    delete GetHandleRecord<Gradient>(self);
    SetHandleRecord(self, gradient);
}

void Gradient_CUSTOM_Cleanup(ScriptingObjectRef self)
{
    if (Gradient* gradient = GetHandleRecord<Gradient>(self))
    {
        SetHandleRecord(self, nullptr);
        delete gradient;
    }
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(const Vector3f*, const Vector3f*) {}

void Gizmos_CUSTOM_INTERNAL_set_color(const ColorRGBAf*) {}
