/*
 * Gives scripts the pose of a transform and its place in the hierarchy. Most methods forward one
 * call to the engine, with vectors, quaternions and matrices crossing by address. Translate,
 * Rotate and LookAt with a target are put together here from those calls, so they read the current
 * pose from the engine and write the result back. The enumerator walks the children by index and
 * asks for the count at every step. TrackedReference, also here, compares wrappers by the native
 * pointer they hold.
 */
#include "Managed/TalvoEngine/Transform.h"

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/RectTransform.h"

namespace TalvoEngine
{
// A null reference and a wrapper whose m_Native is null count as equal, so a script's comparison
// with null is also true for a wrapper that no longer has a native object.
bool TrackedReference::op_Equality(TrackedReference* x, TrackedReference* y)
{
    // Must stay ahead of the next test, which reads y->m_Native as soon as x is null and relies on
    // y not being null as well.
    if (x == nullptr && y == nullptr)
        return true;
    if (x == nullptr)
        return y->m_Native == nullptr;
    if (y == nullptr)
        return x->m_Native == nullptr;
    // Two different wrappers around one native object are equal, and so are two wrappers that both
    // hold a null pointer.
    return x->m_Native == y->m_Native;
}

namespace
{
using Vector3Call = void (*)(Transform*, Vector3*);
using QuaternionCall = void (*)(Transform*, Quaternion*);
using ConvertCall = void (*)(Transform*, Vector3*, Vector3*);
} // namespace

Vector3 Transform::get_position()
{
    // GetValue hands the engine the address of a value to fill and returns that value. The getters
    // below work the same way, so changing a returned vector does not move the transform; it has
    // to be passed to the setter.
    return icall::GetValue(AOT_ICALL(Vector3Call, "TalvoEngine.Transform::INTERNAL_get_position(TalvoEngine.Vector3&)"), this);
}

void Transform::set_position(Vector3 value)
{
    // The setter entries have the same C++ shape as the getter ones, a transform and a pointer, so
    // only the name in the signature text tells reading from writing.
    icall::SetValue(AOT_ICALL(Vector3Call, "TalvoEngine.Transform::INTERNAL_set_position(TalvoEngine.Vector3&)"), this, value);
}

Vector3 Transform::get_localPosition()
{
    return icall::GetValue(AOT_ICALL(Vector3Call, "TalvoEngine.Transform::INTERNAL_get_localPosition(TalvoEngine.Vector3&)"), this);
}

void Transform::set_localPosition(Vector3 value)
{
    icall::SetValue(AOT_ICALL(Vector3Call, "TalvoEngine.Transform::INTERNAL_set_localPosition(TalvoEngine.Vector3&)"), this, value);
}

Vector3 Transform::get_localEulerAngles()
{
    return icall::GetValue(AOT_ICALL(Vector3Call, "TalvoEngine.Transform::INTERNAL_get_localEulerAngles(TalvoEngine.Vector3&)"),
                           this);
}

void Transform::set_localEulerAngles(Vector3 value)
{
    icall::SetValue(AOT_ICALL(Vector3Call, "TalvoEngine.Transform::INTERNAL_set_localEulerAngles(TalvoEngine.Vector3&)"), this,
                    value);
}

Quaternion Transform::get_rotation()
{
    return icall::GetValue(AOT_ICALL(QuaternionCall, "TalvoEngine.Transform::INTERNAL_get_rotation(TalvoEngine.Quaternion&)"), this);
}

void Transform::set_rotation(Quaternion value)
{
    icall::SetValue(AOT_ICALL(QuaternionCall, "TalvoEngine.Transform::INTERNAL_set_rotation(TalvoEngine.Quaternion&)"), this, value);
}

Quaternion Transform::get_localRotation()
{
    return icall::GetValue(AOT_ICALL(QuaternionCall, "TalvoEngine.Transform::INTERNAL_get_localRotation(TalvoEngine.Quaternion&)"),
                           this);
}

void Transform::set_localRotation(Quaternion value)
{
    icall::SetValue(AOT_ICALL(QuaternionCall, "TalvoEngine.Transform::INTERNAL_set_localRotation(TalvoEngine.Quaternion&)"), this,
                    value);
}

Vector3 Transform::get_localScale()
{
    return icall::GetValue(AOT_ICALL(Vector3Call, "TalvoEngine.Transform::INTERNAL_get_localScale(TalvoEngine.Vector3&)"), this);
}

void Transform::set_localScale(Vector3 value)
{
    icall::SetValue(AOT_ICALL(Vector3Call, "TalvoEngine.Transform::INTERNAL_set_localScale(TalvoEngine.Vector3&)"), this, value);
}

void Transform::set_parent(Transform* value)
{
    // Compares for exactly RectTransform, so a plain Transform passes silently. The warning does
    // not stop the change: the parent is set below either way. Passing this along ties the message
    // to the object concerned.
    if (GetClass() == aot::ClassOf<RectTransform>())
        Debug::LogWarning(AOT_STRING("The parent of a RectTransform was set through the parent property, which keeps its "
                                     "world pose and may rescale it. Call SetParent(parent, false) to keep its layout "
                                     "values instead."),
                          this);
    // Goes to the engine entry directly and not through SetParent, so there is no
    // worldPositionStays choice on this path.
    set_parentInternal(value);
}

Transform* Transform::get_parentInternal()
{
    return AOT_ICALL(Transform * (*)(Transform*), "TalvoEngine.Transform::get_parentInternal()")(this);
}

void Transform::set_parentInternal(Transform* value)
{
    AOT_ICALL(void (*)(Transform*, Transform*), "TalvoEngine.Transform::set_parentInternal(TalvoEngine.Transform)")(this, value);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    // With worldPositionStays false the local values are kept and the world pose follows the new
    // parent; this is the call that the warning in set_parent recommends for a RectTransform.
    AOT_ICALL(void (*)(Transform*, Transform*, icall::Bool), "TalvoEngine.Transform::SetParent(TalvoEngine.Transform,System.Boolean)")
    (this, parent, icall::ToNative(worldPositionStays));
}

Matrix4x4 Transform::get_worldToLocalMatrix()
{
    return icall::GetValue(AOT_ICALL(void (*)(Transform*, Matrix4x4*),
                                     "TalvoEngine.Transform::INTERNAL_get_worldToLocalMatrix(TalvoEngine.Matrix4x4&)"),
                           this);
}

void Transform::Translate(Vector3 translation, Space relativeTo)
{
    // In world space the offset is added as it is: from (5, 0, 0), a translation of (0, 0, 1)
    // gives (5, 0, 1). Otherwise TransformDirection first turns it from the transform's axes into
    // world axes. Both branches write the world position, so the parent's pose does not scale or
    // turn the step.
    if (relativeTo == Space::World)
        set_position(translation + get_position());
    else
        set_position(get_position() + TransformDirection(translation));
}

void Transform::Rotate(Vector3 eulerAngles, Space relativeTo)
{
    // The angles are in degrees, and the turn is built once, before the space is chosen, so both
    // branches apply the same quaternion.
    Quaternion turn = Quaternion::Euler(eulerAngles.x, eulerAngles.y, eulerAngles.z);
    if (relativeTo == Space::Self)
    {
        // Multiplying on the right turns about the transform's own axes. Swapping the factors
        // would turn about the parent's axes instead, because quaternion products depend on order.
        set_localRotation(get_localRotation() * turn);
        return;
    }
    // The turn expressed in world axes: r * (r^-1 * q * r), each r read anew.
    Quaternion inverse = Quaternion::Inverse(get_rotation());
    // The brackets and the order of factors matter, as quaternions do not commute. With r at 30
    // degrees and q at 90 degrees about the same axis, this gives -30 + 90 + 30 = 90.
    Quaternion inWorld = (inverse * turn) * get_rotation();
    // Multiplying by r again cancels the inverse and leaves q * r, the turn applied after the
    // present rotation. In the example above that is 30 + 90 = 120 degrees.
    set_rotation(get_rotation() * inWorld);
}

void Transform::LookAt(Transform* target, Vector3 worldUp)
{
    // When op_Implicit answers false for the target, nothing happens: the rotation stays as it was
    // and no position is read. Otherwise the position is read once, so the transform does not go
    // on following a target that moves later.
    if (Object::op_Implicit(target))
        INTERNAL_CALL_LookAt(this, target->get_position(), worldUp);
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp)
{
    INTERNAL_CALL_LookAt(this, worldPosition, worldUp);
}

void Transform::INTERNAL_CALL_LookAt(Transform* self, Vector3 worldPosition, Vector3 worldUp)
{
    using Look = void (*)(Transform*, Vector3*, Vector3*);
    // Both LookAt overloads end here. The two vectors have the same type and cross by address, so
    // swapping them would still compile; the point comes first and the up direction second.
    icall::Call(AOT_ICALL(Look, "TalvoEngine.Transform::INTERNAL_CALL_LookAt(TalvoEngine.Transform,TalvoEngine.Vector3&,"
                                "TalvoEngine.Vector3&)"),
                self, worldPosition, worldUp);
}

Vector3 Transform::TransformDirection(Vector3 direction)
{
    // The second pointer of ConvertCall receives the result and the first holds the input.
    // Translate depends on this method for moves along the transform's own axes.
    return icall::CallForValue<Vector3>(
        AOT_ICALL(ConvertCall, "TalvoEngine.Transform::INTERNAL_CALL_TransformDirection(TalvoEngine.Transform,TalvoEngine."
                               "Vector3&,TalvoEngine.Vector3&)"),
        this, direction);
}

Vector3 Transform::TransformPoint(Vector3 position)
{
    return icall::CallForValue<Vector3>(
        AOT_ICALL(ConvertCall, "TalvoEngine.Transform::INTERNAL_CALL_TransformPoint(TalvoEngine.Transform,TalvoEngine."
                               "Vector3&,TalvoEngine.Vector3&)"),
        this, position);
}

Vector3 Transform::InverseTransformPoint(Vector3 position)
{
    // The opposite direction to TransformPoint, with the same call shape; only the name in the
    // signature text differs, so take care when copying one from the other.
    return icall::CallForValue<Vector3>(
        AOT_ICALL(ConvertCall, "TalvoEngine.Transform::INTERNAL_CALL_InverseTransformPoint(TalvoEngine.Transform,"
                               "TalvoEngine.Vector3&,TalvoEngine.Vector3&)"),
        this, position);
}

int32_t Transform::get_childCount()
{
    return AOT_ICALL(int32_t(*)(Transform*), "TalvoEngine.Transform::get_childCount()")(this);
}

Transform* Transform::GetChild(int32_t index)
{
    return AOT_ICALL(Transform * (*)(Transform*, int32_t), "TalvoEngine.Transform::GetChild(System.Int32)")(this, index);
}

void Transform::SetAsFirstSibling()
{
    AOT_ICALL(void (*)(Transform*), "TalvoEngine.Transform::SetAsFirstSibling()")(this);
}

void Transform::SetAsLastSibling()
{
    AOT_ICALL(void (*)(Transform*), "TalvoEngine.Transform::SetAsLastSibling()")(this);
}

bool Transform::IsChildOf(Transform* parent)
{
    return icall::FromNative(
        AOT_ICALL(icall::Bool(*)(Transform*, Transform*), "TalvoEngine.Transform::IsChildOf(TalvoEngine.Transform)")(this, parent));
}

System::Collections::IEnumerator* Transform::GetEnumerator()
{
    // Every call makes a new enumerator with its own index, so nested loops over the same
    // transform do not disturb each other.
    return aot::New<Enumerator>(this);
}

bool Transform::Enumerator::MoveNext()
{
    // Children added or removed while enumerating are seen: the count is read first.
    int32_t count = aot::Checked(outer)->get_childCount();
    // The index moves on even when the answer is false. With 3 children it passes 2, then reaches
    // 3 and ends the loop; a fourth child added after that is not visited, as the next call
    // compares 4 with 4. If one of the 3 is removed after the first step, the count is 2 and index
    // 1 is the last visited.
    ++currentIndex;
    return currentIndex < count;
}

AOT_DEFINE_ENUM(Space, "TalvoEngine", "Space", {"World", 0}, {"Self", 1})
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(TrackedReference, "TalvoEngine", "TrackedReference")
{
    AOT_FIELD(m_Native).Flags(aot::kFieldPrivate);
    AOT_METHOD(op_Equality);
    AOT_METHOD(op_Inequality);
    AOT_METHOD(Equals).Virtual();
    AOT_METHOD(GetHashCode).Virtual();
}

AOT_DEFINE_CLASS(Transform, "TalvoEngine", "Transform")
{
    AOT_METHOD(get_position);
    AOT_METHOD(set_position);
    AOT_METHOD(get_localPosition);
    AOT_METHOD(set_localPosition);
    AOT_METHOD(get_eulerAngles);
    AOT_METHOD(set_eulerAngles);
    AOT_METHOD(get_localEulerAngles);
    AOT_METHOD(set_localEulerAngles);
    AOT_METHOD(get_forward);
    AOT_METHOD(get_rotation);
    AOT_METHOD(set_rotation);
    AOT_METHOD(get_localRotation);
    AOT_METHOD(set_localRotation);
    AOT_METHOD(get_localScale);
    AOT_METHOD(set_localScale);
    AOT_METHOD(get_parent);
    AOT_METHOD(set_parent);
    // Scripts can reach both setters: set_parent warns for a RectTransform, while
    // set_parentInternal goes to the engine without a warning.
    AOT_METHOD(get_parentInternal);
    AOT_METHOD(set_parentInternal);
    AOT_METHOD_SIG(SetParent, void (Self::*)(Transform*));
    AOT_METHOD_SIG(SetParent, void (Self::*)(Transform*, bool));
    AOT_METHOD(get_worldToLocalMatrix);
    AOT_METHOD(Translate);
    AOT_METHOD(Rotate);
    // The two forms differ only in their first parameter, so the signature has to be spelled out
    // to choose between them.
    AOT_METHOD_SIG(LookAt, void (Self::*)(Transform*, Vector3));
    AOT_METHOD_SIG(LookAt, void (Self::*)(Vector3, Vector3));
    AOT_METHOD(INTERNAL_CALL_LookAt);
    AOT_METHOD(TransformDirection);
    AOT_METHOD(TransformPoint);
    AOT_METHOD(InverseTransformPoint);
    AOT_METHOD(get_childCount);
    AOT_METHOD(GetChild);
    AOT_METHOD(SetAsFirstSibling);
    AOT_METHOD(SetAsLastSibling);
    AOT_METHOD(IsChildOf);
    AOT_METHOD(GetEnumerator);
}

AOT_DEFINE_CLASS(Transform::Enumerator, "TalvoEngine", "Enumerator")
{
    d.Flags(aot::kTypeAttrSealed);
    // Enumerator is nested in Transform, and its registered name does not include the outer class,
    // so the declaring class is given separately.
    d.DeclaringClass<Transform>();
    // GetEnumerator returns the object as an IEnumerator, so the interface has to be registered
    // along with the virtual members below that carry it out.
    d.Interface<System::Collections::IEnumerator>();
    AOT_FIELD(outer).Flags(aot::kFieldPrivate);
    AOT_FIELD(currentIndex).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_Current).Virtual();
    AOT_METHOD(MoveNext).Virtual();
    AOT_METHOD(Reset).Virtual();
}
