/*
 * Connects the managed transform calls to Transform and UI::RectTransform. Each call turns its
 * receiver into a native reference through TransformOf or RectOf, then reads or writes through the
 * caller's pointer. Parent arguments of the two parenting calls take a separate path that accepts
 * null, whereas IsChildOf demands a live parent. LookAt is the one call with maths of its own,
 * done by LookRotationOrArc, and GetChild the one with its own range check.
 */
#include "Runtime/SceneBindings/TransformBindings.h"

#include <cmath>

#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
// Dereferencing without a test is valid because GetNativeObjectOrThrow raises instead of returning
// null. The callers below rely on this and do no null checks on the receiver.
Transform& TransformOf(ScriptingObjectRef self)
{
    return *GetNativeObjectOrThrow<Transform>(self);
}

UI::RectTransform& RectOf(ScriptingObjectRef self)
{
    return *GetNativeObjectOrThrow<UI::RectTransform>(self);
}

// An optional transform argument: null, or one whose native object is gone, is none.
Transform* OptionalTransform(ScriptingObjectRef wrapper)
{
    // Uses the non-throwing lookup, so a missing parent reaches SetParent as a null pointer. The
    // cast is unchecked: the wrapper has to belong to a Transform.
    return static_cast<Transform*>(ScriptingObjectGetCachedPtr(wrapper));
}

// The look rotation along forward, or, when the axes cannot be built, the shortest arc
// from +Z onto forward; false when forward is too short to say where to look.
bool LookRotationOrArc(const Vector3f& forward, const Vector3f& up, Quaternionf& rotation)
{
    // Gives the output a defined value first, so it holds identity even when the function returns
    // false.
    rotation = Quaternionf::identity;
    if (LookRotationToQuaternion(forward, up, &rotation))
        return true;
    const float length = Magnitude(forward);
    // Written as a negated comparison so that a NaN length is rejected too; a plain length <=
    // 1e-5f would let NaN through to the division below.
    if (!(length > 1e-5f))
        return false;
    // Dividing by the length gives the unit vector the arc is built to. If the look rotation
    // failed for forward (0, 5, 0), the length is 5 and the arc runs from (0, 0, 1) to (0, 1, 0),
    // a quarter turn. The up vector has no influence on this branch.
    rotation = FromToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), forward / length);
    return true;
}
} // namespace

// The receiver is unwrapped before the result is stored, so when that raises, the caller's value
// is left as it was. The other getters here follow the same pattern.
void Transform_CUSTOM_INTERNAL_get_position(ScriptingObjectRef self, Vector3f* value)
{
    *value = TransformOf(self).GetPosition();
}

void Transform_CUSTOM_INTERNAL_set_position(ScriptingObjectRef self, const Vector3f* value)
{
    TransformOf(self).SetPosition(*value);
}

void Transform_CUSTOM_INTERNAL_get_localPosition(ScriptingObjectRef self, Vector3f* value)
{
    *value = TransformOf(self).GetLocalPosition();
}

void Transform_CUSTOM_INTERNAL_set_localPosition(ScriptingObjectRef self, const Vector3f* value)
{
    TransformOf(self).SetLocalPosition(*value);
}

void Transform_CUSTOM_INTERNAL_get_localEulerAngles(ScriptingObjectRef self, Vector3f* value)
{
    *value = TransformOf(self).GetLocalEulerAngles();
}

void Transform_CUSTOM_INTERNAL_set_localEulerAngles(ScriptingObjectRef self, const Vector3f* value)
{
    TransformOf(self).SetLocalEulerAngles(*value);
}

void Transform_CUSTOM_INTERNAL_get_rotation(ScriptingObjectRef self, Quaternionf* value)
{
    *value = TransformOf(self).GetRotation();
}

void Transform_CUSTOM_INTERNAL_set_rotation(ScriptingObjectRef self, const Quaternionf* value)
{
    TransformOf(self).SetRotation(*value);
}

void Transform_CUSTOM_INTERNAL_get_localRotation(ScriptingObjectRef self, Quaternionf* value)
{
    *value = TransformOf(self).GetLocalRotation();
}

void Transform_CUSTOM_INTERNAL_set_localRotation(ScriptingObjectRef self, const Quaternionf* value)
{
    // Local rotation goes through the Normalized variant of the setter, while the world rotation
    // setter above hands its quaternion to plain SetRotation.
    TransformOf(self).SetLocalRotationNormalized(*value);
}

void Transform_CUSTOM_INTERNAL_get_localScale(ScriptingObjectRef self, Vector3f* value)
{
    *value = TransformOf(self).GetLocalScale();
}

void Transform_CUSTOM_INTERNAL_set_localScale(ScriptingObjectRef self, const Vector3f* value)
{
    TransformOf(self).SetLocalScale(*value);
}

ScriptingObjectRef Transform_CUSTOM_get_parentInternal(ScriptingObjectRef self)
{
    return GetOrCreateScriptingObject(TransformOf(self).GetParent());
}

void Transform_CUSTOM_set_parentInternal(ScriptingObjectRef self, ScriptingObjectRef parent)
{
    // The fixed true is the worldPositionStays argument, so assigning the parent matches calling
    // SetParent below with that flag set.
    TransformOf(self).SetParent(OptionalTransform(parent), true);
}

void Transform_CUSTOM_SetParent(ScriptingObjectRef self, ScriptingObjectRef parent, int32_t worldPositionStays)
{
    TransformOf(self).SetParent(OptionalTransform(parent), ScriptingBoolIn(worldPositionStays));
}

void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(ScriptingObjectRef self, Matrix4x4f* value)
{
    *value = TransformOf(self).GetWorldToLocalMatrix();
}

void Transform_CUSTOM_INTERNAL_CALL_LookAt(ScriptingObjectRef self, const Vector3f* worldPosition, const Vector3f* worldUp)
{
    Transform& transform = TransformOf(self);
    Quaternionf rotation;
    // The direction is target minus own position: from (1, 0, 0) to a target at (1, 0, 5) it is
    // (0, 0, 5). A target at or within about 1e-5 of the transform gives no usable direction, and
    // the current rotation is then kept.
    if (LookRotationOrArc(*worldPosition - transform.GetPosition(), *worldUp, rotation))
        transform.SetRotation(rotation);
}

void Transform_CUSTOM_INTERNAL_CALL_TransformDirection(ScriptingObjectRef self, const Vector3f* direction, Vector3f* value)
{
    *value = TransformOf(self).TransformDirection(*direction);
}

void Transform_CUSTOM_INTERNAL_CALL_TransformPoint(ScriptingObjectRef self, const Vector3f* point, Vector3f* value)
{
    *value = TransformOf(self).TransformPoint(*point);
}

void Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(ScriptingObjectRef self, const Vector3f* point, Vector3f* value)
{
    *value = TransformOf(self).InverseTransformPoint(*point);
}

int32_t Transform_CUSTOM_get_childCount(ScriptingObjectRef self)
{
    return TransformOf(self).GetChildrenCount();
}

void Transform_CUSTOM_SetAsFirstSibling(ScriptingObjectRef self)
{
    TransformOf(self).SetSiblingIndex(0);
}

void Transform_CUSTOM_SetAsLastSibling(ScriptingObjectRef self)
{
    // Any index past the end places it last.
    TransformOf(self).SetSiblingIndex(2147483647);
}

int32_t Transform_CUSTOM_IsChildOf(ScriptingObjectRef self, ScriptingObjectRef parent)
{
    Transform& transform = TransformOf(self);
    // The parent goes through the throwing unwrap, so a null or destroyed one raises an exception
    // here instead of answering false.
    return ScriptingBoolOut(transform.IsChildOf(&TransformOf(parent)));
}

ScriptingObjectRef Transform_CUSTOM_GetChild(ScriptingObjectRef self, int32_t index)
{
    Transform& transform = TransformOf(self);
    // Checked before GetChild, which yields a reference and so cannot signal a missing child with
    // null. With 3 children, indices 0 to 2 pass while -1 and 3 raise; with no children even 0
    // raises.
    if (index < 0 || index >= transform.GetChildrenCount())
        RaiseTalvoException("Transform child out of bounds");
    return GetOrCreateScriptingObject(&transform.GetChild(index));
}

void RectTransform_CUSTOM_INTERNAL_get_rect(ScriptingObjectRef self, Rectf* value)
{
    *value = RectOf(self).GetRect();
}

void RectTransform_CUSTOM_INTERNAL_get_anchorMin(ScriptingObjectRef self, Vector2f* value)
{
    *value = RectOf(self).GetAnchorMin();
}

void RectTransform_CUSTOM_INTERNAL_set_anchorMin(ScriptingObjectRef self, const Vector2f* value)
{
    // The setter gets a fresh Vector2f built from the caller's value, not the caller's own
    // storage. The other RectTransform setters below do the same.
    RectOf(self).SetAnchorMin(Vector2f(*value));
}

void RectTransform_CUSTOM_INTERNAL_get_anchorMax(ScriptingObjectRef self, Vector2f* value)
{
    *value = RectOf(self).GetAnchorMax();
}

void RectTransform_CUSTOM_INTERNAL_set_anchorMax(ScriptingObjectRef self, const Vector2f* value)
{
    RectOf(self).SetAnchorMax(Vector2f(*value));
}

void RectTransform_CUSTOM_INTERNAL_get_anchoredPosition(ScriptingObjectRef self, Vector2f* value)
{
    *value = RectOf(self).GetAnchoredPosition();
}

void RectTransform_CUSTOM_INTERNAL_set_anchoredPosition(ScriptingObjectRef self, const Vector2f* value)
{
    RectOf(self).SetAnchoredPosition(Vector2f(*value));
}

void RectTransform_CUSTOM_INTERNAL_get_sizeDelta(ScriptingObjectRef self, Vector2f* value)
{
    *value = RectOf(self).GetSizeDelta();
}

void RectTransform_CUSTOM_INTERNAL_set_sizeDelta(ScriptingObjectRef self, const Vector2f* value)
{
    RectOf(self).SetSizeDelta(Vector2f(*value));
}

void RectTransform_CUSTOM_INTERNAL_get_pivot(ScriptingObjectRef self, Vector2f* value)
{
    *value = RectOf(self).GetPivot();
}

void RectTransform_CUSTOM_INTERNAL_set_pivot(ScriptingObjectRef self, const Vector2f* value)
{
    RectOf(self).SetPivot(Vector2f(*value));
}
