/*
 * Implements the script-facing calls for rotations, curves, gradients and rectangle offsets.
 * Rotation calls work on values passed by pointer and keep nothing. The handle classes keep a
 * native record whose pointer sits in the managed object: Init stores it, the accessors fetch it,
 * and Cleanup clears the handle and frees it. The managed object is thus the owner of its record.
 */
#include "Runtime/Scripting/MathBindings.h"

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/Serialization/RectOffset.h"

// AnimationCurve_CUSTOM_Init reads the managed array's storage directly as native keys, so a
// change of size on either side must stop the build.
static_assert(sizeof(Keyframe) == 16, "a managed Keyframe is the native key, field for field");

void Quaternion_CUSTOM_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    // A t of 1.5 becomes 1 and a t of -0.2 becomes 0, so the blend never runs past either end.
    const float clamped = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    *result = Lerp(*a, *b, clamped);
}

// Conjugation equals inversion only at unit length: for a quaternion of length 2, the product with
// its conjugate has length 4 instead of 1.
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
    // The handle is set before the keys are looked at, so a null array still leaves the object
    // with a valid, empty curve.
    SetHandleRecord(self, curve);
    if (keys == nullptr)
        return;
    const int count = ScriptingArrayLength(keys);
    if (count > 0)
    {
        const Keyframe* first = static_cast<const Keyframe*>(ScriptingArrayElementPtr(keys, 0, sizeof(Keyframe)));
        curve->Assign(first, first + count);
    }
    // Invalid keys go before the sort because a NaN time has no place in an ordering. The cache is
    // dropped too, since it would describe keys that have since changed.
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
    // A null receiver is ignored here, whereas AnimationCurve_CUSTOM_Init raises an exception for
    // it.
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
        // The handle is cleared before the record is freed, so the managed object at no point
        // refers to freed memory.
        SetHandleRecord(self, nullptr);
        delete gradient;
    }
}

// RectOffset -------------------------------------------------------------------------------------------

void RectOffset_CUSTOM_Init(ScriptingObjectRef self)
{
    SetHandleRecord(self, new RectOffset());
}

void RectOffset_CUSTOM_Cleanup(ScriptingObjectRef self)
{
    // The handle is cleared with the record: a second clean-up (the finaliser after an
    // explicit one) finds nothing to free.
    if (RectOffset* offset = GetHandleRecord<RectOffset>(self))
    {
        SetHandleRecord(self, nullptr);
        delete offset;
    }
}

int32_t RectOffset_CUSTOM_get_left(ScriptingObjectRef self)
{
    return GetHandleRecordOrThrow<RectOffset>(self)->m_Left;
}
void RectOffset_CUSTOM_set_left(ScriptingObjectRef self, int32_t value)
{
    GetHandleRecordOrThrow<RectOffset>(self)->m_Left = value;
}
int32_t RectOffset_CUSTOM_get_right(ScriptingObjectRef self)
{
    return GetHandleRecordOrThrow<RectOffset>(self)->m_Right;
}
void RectOffset_CUSTOM_set_right(ScriptingObjectRef self, int32_t value)
{
    GetHandleRecordOrThrow<RectOffset>(self)->m_Right = value;
}
int32_t RectOffset_CUSTOM_get_top(ScriptingObjectRef self)
{
    return GetHandleRecordOrThrow<RectOffset>(self)->m_Top;
}
void RectOffset_CUSTOM_set_top(ScriptingObjectRef self, int32_t value)
{
    GetHandleRecordOrThrow<RectOffset>(self)->m_Top = value;
}
int32_t RectOffset_CUSTOM_get_bottom(ScriptingObjectRef self)
{
    return GetHandleRecordOrThrow<RectOffset>(self)->m_Bottom;
}
void RectOffset_CUSTOM_set_bottom(ScriptingObjectRef self, int32_t value)
{
    GetHandleRecordOrThrow<RectOffset>(self)->m_Bottom = value;
}
int32_t RectOffset_CUSTOM_get_horizontal(ScriptingObjectRef self)
{
    const RectOffset* offset = GetHandleRecordOrThrow<RectOffset>(self);
    return offset->m_Left + offset->m_Right;
}
int32_t RectOffset_CUSTOM_get_vertical(ScriptingObjectRef self)
{
    const RectOffset* offset = GetHandleRecordOrThrow<RectOffset>(self);
    return offset->m_Top + offset->m_Bottom;
}

// Shrinks a rectangle by the four sides. With left 5, right 10, top 2 and bottom 3, a rectangle at
// (10, 10) of size 100 by 50 becomes one at (15, 12) of size 85 by 45.
void RectOffset_CUSTOM_INTERNAL_CALL_Remove(ScriptingObjectRef self, const Rectf* rect, Rectf* result)
{
    const RectOffset* offset = GetHandleRecordOrThrow<RectOffset>(self);
    const float left = static_cast<float>(offset->m_Left), right = static_cast<float>(offset->m_Right);
    const float top = static_cast<float>(offset->m_Top), bottom = static_cast<float>(offset->m_Bottom);
    // Not clamped: a rectangle narrower than its offsets gets a negative size.
    *result = Rectf(rect->x + left, rect->y + top, (rect->width - left) - right, (rect->height - top) - bottom);
}

// The Gizmos calls have empty bodies, so a script that uses them still finds an implementation and
// carries on.
void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(const Vector3f*, const Vector3f*) {}

void Gizmos_CUSTOM_INTERNAL_set_color(const ColorRGBAf*) {}
