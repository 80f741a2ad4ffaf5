/*
 * Supplies the quaternion and matrix members that are not inline. Interpolation, inversion and the
 * Euler conversions hand their operands to the engine by address and take the answer back through
 * a last pointer argument, while comparison, indexing and text work here on the stored floats. The
 * two registration blocks at the end describe the fields and methods to the runtime.
 */
#include "Managed/TalvoEngine/Quaternion.h"

#include "Managed/TalvoEngine/ValueTypeSupport.h"

namespace TalvoEngine
{
using mathbits::SameFloat;

// ---- Quaternion ----------------------------------------------------------------------------

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t)
{
    using Fn = void (*)(Quaternion*, Quaternion*, float, Quaternion*);
    return icall::CallForValue<Quaternion>(
        AOT_ICALL(Fn, "TalvoEngine.Quaternion::INTERNAL_CALL_Lerp(TalvoEngine.Quaternion&,TalvoEngine.Quaternion&,System.Single,TalvoEngine.Quaternion&)"), a,
        b, t);
}

Quaternion Quaternion::Inverse(Quaternion rotation)
{
    using Fn = void (*)(Quaternion*, Quaternion*);
    return icall::CallForValue<Quaternion>(AOT_ICALL(Fn, "TalvoEngine.Quaternion::INTERNAL_CALL_Inverse(TalvoEngine.Quaternion&,TalvoEngine.Quaternion&)"),
                                           rotation);
}

// The angles come back in radians; get_eulerAngles scales them to degrees, and both Euler
// overloads do the reverse before calling Internal_FromEulerRad.
Vector3 Quaternion::Internal_ToEulerRad(Quaternion rotation)
{
    using Fn = void (*)(Quaternion*, Vector3*);
    return icall::CallForValue<Vector3>(
        AOT_ICALL(Fn, "TalvoEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad(TalvoEngine.Quaternion&,TalvoEngine.Vector3&)"), rotation);
}

Quaternion Quaternion::Internal_FromEulerRad(Vector3 euler)
{
    using Fn = void (*)(Vector3*, Quaternion*);
    return icall::CallForValue<Quaternion>(
        AOT_ICALL(Fn, "TalvoEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad(TalvoEngine.Vector3&,TalvoEngine.Quaternion&)"), euler);
}

System::String* Quaternion::ToString()
{
    return valuetype::Text(AOT_STRING("({0:F4}, {1:F4}, {2:F4}, {3:F4})"), x, y, z, w);
}

// Compares component by component, so it is stricter than op_Inequality, which tolerates a small
// difference in the dot product. The zero quaternion shows the reverse case: its dot product with
// itself is 0, so op_Inequality calls it different.
bool Quaternion::Equals(System::Object* other)
{
    const Quaternion* q = valuetype::Unboxed<Quaternion>(other);
    return q != nullptr && SameFloat(x, q->x) && SameFloat(y, q->y) && SameFloat(z, q->z) && SameFloat(w, q->w);
}

// ---- Matrix4x4 -----------------------------------------------------------------------------

float Matrix4x4::get_Item(int32_t index)
{
    // The overload taking row and column folds both into this index: row 2, column 3 arrives as 2
    // + 3 * 4 = 14, the element named m23.
    if (index < 0 || index >= 16)
        valuetype::RaiseBadIndex("Matrix4x4 has no element with that index.");
    return m[index];
}

// Mixes the four column hashes with the same shifts that Quaternion applies to its components.
int32_t Matrix4x4::GetHashCode()
{
    return GetColumn(0).GetHashCode() ^ mathbits::ShiftLeft(GetColumn(1).GetHashCode(), 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
           (GetColumn(3).GetHashCode() >> 1);
}

bool Matrix4x4::Equals(System::Object* other)
{
    const Matrix4x4* matrix = valuetype::Unboxed<Matrix4x4>(other);
    if (matrix == nullptr)
        return false;
    // Column by column with the exact vector comparison.
    for (int32_t column = 0; column < 4; ++column)
        for (int32_t row = 0; row < 4; ++row)
            if (!SameFloat(m[column * 4 + row], matrix->m[column * 4 + row]))
                return false;
    return true;
}

// Storage runs down the columns, so the first printed row takes elements 0, 4, 8 and 12. Each row
// ends in a newline, the last one included.
System::String* Matrix4x4::ToString()
{
    // Row by row.
    return valuetype::Text(AOT_STRING("{0:F4} {1:F4} {2:F4} {3:F4}\n{4:F4} {5:F4} {6:F4} {7:F4}\n{8:F4} {9:F4} {10:F4} {11:F4}\n"
                                      "{12:F4} {13:F4} {14:F4} {15:F4}\n"),
                           m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14], m[3], m[7], m[11], m[15]);
}
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(Quaternion, "TalvoEngine", "Quaternion")
{
    AOT_FIELD(x);
    AOT_FIELD(y);
    AOT_FIELD(z);
    AOT_FIELD(w);
    TALVO_VALUE_OVERRIDES();
    AOT_METHOD(get_eulerAngles);
    // Euler is overloaded, so the signature picks the Vector3 form.
    AOT_METHOD_SIG(Euler, Quaternion (*)(Vector3));
}

AOT_DEFINE_CLASS(Matrix4x4, "TalvoEngine", "Matrix4x4")
{
    // One named field per element, in storage order: m00, m10, m20, m30, m01 ...
    static const char* const kNames[16] = {"m00", "m10", "m20", "m30", "m01", "m11", "m21", "m31",
                                           "m02", "m12", "m22", "m32", "m03", "m13", "m23", "m33"};
    // The name order must follow storage: entry 4, m01, lands 16 bytes into the array.
    for (size_t i = 0; i < 16; ++i)
        d.template AddField<float>(kNames[i], AOT_OFFSETOF(Matrix4x4, m) + i * sizeof(float));
    TALVO_VALUE_OVERRIDES();
    AOT_METHOD(MultiplyPoint3x4);
}
