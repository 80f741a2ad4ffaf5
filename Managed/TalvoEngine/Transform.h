#pragma once

// Transforms as scripts see them: every value is an internal call into the native
// transform; the managed side adds only what follows from those calls (Euler setters,
// forward, Translate, Rotate, LookAt, the child enumeration). TrackedReference is the
// base of managed handles to native records that are not engine objects.

#include "Managed/TalvoEngine/GameObject.h"

namespace TalvoEngine
{
enum class Space : int32_t
{
    World = 0,
    Self = 1,
};
AOT_ENUM(Space)

class TrackedReference : public System::Object
{
    AOT_CLASS(TrackedReference, System::Object)
    TrackedReference() {}

    // Null equals a handle whose record is gone.
    static bool op_Equality(TrackedReference* x, TrackedReference* y);
    static bool op_Inequality(TrackedReference* x, TrackedReference* y) { return !op_Equality(x, y); }
    // An object of another class counts as null.
    bool Equals(System::Object* other) override { return op_Equality(aot::As<TrackedReference*>(other), this); }
    int32_t GetHashCode() override { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_Native)); }

    void* m_Native; // the native record; 0 when there is none
};
static_assert(AOT_OFFSETOF(TrackedReference, m_Native) == 16, "a tracked reference passes its record at +16");

class Transform : public Component
{
    AOT_CLASS(Transform, Component)
    Transform() {}

    class Enumerator;

    Vector3 get_position();
    void set_position(Vector3 value);
    Vector3 get_localPosition();
    void set_localPosition(Vector3 value);
    Vector3 get_eulerAngles() { return get_rotation().get_eulerAngles(); }
    void set_eulerAngles(Vector3 value) { set_rotation(Quaternion::Euler(value)); }
    Vector3 get_localEulerAngles();
    void set_localEulerAngles(Vector3 value);
    Vector3 get_forward() { return get_rotation() * Vector3::get_forward(); }
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    Quaternion get_localRotation();
    void set_localRotation(Quaternion value);
    Vector3 get_localScale();
    void set_localScale(Vector3 value);

    // Null for a root.
    Transform* get_parent() { return get_parentInternal(); }
    // A rectangle transform is meant to be re-parented with SetParent: warns, then
    // re-parents keeping the world pose.
    void set_parent(Transform* value);
    Transform* get_parentInternal();
    void set_parentInternal(Transform* value);
    void SetParent(Transform* parent) { SetParent(parent, true); }
    void SetParent(Transform* parent, bool worldPositionStays);
    Matrix4x4 get_worldToLocalMatrix();

    // In World space the translation is added as it is; otherwise it is turned by this
    // transform first.
    void Translate(Vector3 translation, Space relativeTo);
    // Degrees, about the local axes (Self) or the world axes (any other value).
    void Rotate(Vector3 eulerAngles, Space relativeTo);
    // A target that is not a live object changes nothing.
    void LookAt(Transform* target, Vector3 worldUp);
    void LookAt(Vector3 worldPosition, Vector3 worldUp);
    static void INTERNAL_CALL_LookAt(Transform* self, Vector3 worldPosition, Vector3 worldUp);

    Vector3 TransformDirection(Vector3 direction);
    Vector3 TransformPoint(Vector3 position);
    Vector3 InverseTransformPoint(Vector3 position);

    int32_t get_childCount();
    // TalvoEngine.TalvoException "Transform child out of bounds" outside the children.
    Transform* GetChild(int32_t index);
    void SetAsFirstSibling();
    void SetAsLastSibling();
    bool IsChildOf(Transform* parent);
    // The children in sibling order, counted afresh at every step.
    System::Collections::IEnumerator* GetEnumerator();
};

class Transform::Enumerator final : public System::Object, public System::Collections::IEnumerator
{
    AOT_CLASS(Enumerator, System::Object)
    explicit Enumerator(Transform* outer_) : outer(outer_), currentIndex(-1) {}

    System::Object* get_Current() override { return aot::Checked(outer)->GetChild(currentIndex); }
    bool MoveNext() override;
    void Reset() override { currentIndex = -1; }

    Transform* outer;
    int32_t currentIndex;
};
} // namespace TalvoEngine
