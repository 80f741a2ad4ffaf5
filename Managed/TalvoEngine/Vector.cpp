/*
 * Holds the vector members that raise, box or allocate, plus the in-place normalising of Vector2;
 * the rest of the arithmetic is inline in the header. Access by index goes through a switch that
 * raises IndexOutOfRangeException for a bad index, text is built from boxed components, and Equals
 * unboxes its argument before comparing. The descriptions after the namespace register the fields
 * and a selection of the methods with the runtime.
 */
#include "Managed/TalvoEngine/Vector.h"

#include "Managed/TalvoEngine/ValueTypeSupport.h"

namespace TalvoEngine
{
using mathbits::SameFloat;

// ---- Vector2 -------------------------------------------------------------------------------

float Vector2::get_Item(int32_t index)
{
    // RaiseBadIndex does not return, so the default branch needs no value; negative indices land
    // there too.
    switch (index)
    {
        case 0: return x;
        case 1: return y;
        default: valuetype::RaiseBadIndex("Vector2 has no component with that index.");
    }
}

void Vector2::set_Item(int32_t index, float value)
{
    // A bad index raises before anything is written, so the vector keeps its old components.
    switch (index)
    {
        case 0: x = value; break;
        case 1: y = value; break;
        default: valuetype::RaiseBadIndex("Vector2 has no component with that index.");
    }
}

void Vector2::Normalize()
{
    // The length is taken before either component changes, since dividing x first would spoil it
    // for y. (3, 4) has length 5 and becomes (0.6, 0.8); a vector whose length is at or below the
    // threshold, or NaN, becomes zero instead.
    float m = get_magnitude();
    if (m > mathbits::kNormalizeLength)
    {
        x = x / m;
        y = y / m;
    }
    else
    {
        x = 0.0f;
        y = 0.0f;
    }
}

System::String* Vector2::ToString()
{
    // F2 rounds to two decimals: (1, 2.5) prints as (1.00, 2.50), and unequal vectors can print
    // alike.
    return valuetype::Text(AOT_STRING("({0:F2}, {1:F2})"), x, y);
}

bool Vector2::Equals(System::Object* other)
{
    // Unboxed gives null for a null argument and for another type, so a boxed Vector3 is unequal
    // even when its x and y match.
    const Vector2* v = valuetype::Unboxed<Vector2>(other);
    return v != nullptr && SameFloat(x, v->x) && SameFloat(y, v->y);
}

// ---- Vector3 -------------------------------------------------------------------------------

float Vector3::get_Item(int32_t index)
{
    switch (index)
    {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        default: valuetype::RaiseBadIndex("Vector3 has no component with that index.");
    }
}

void Vector3::set_Item(int32_t index, float value)
{
    switch (index)
    {
        case 0: x = value; break;
        case 1: y = value; break;
        case 2: z = value; break;
        default: valuetype::RaiseBadIndex("Vector3 has no component with that index.");
    }
}

System::String* Vector3::ToString()
{
    return valuetype::Text(AOT_STRING("({0:F2}, {1:F2}, {2:F2})"), x, y, z);
}

bool Vector3::Equals(System::Object* other)
{
    const Vector3* v = valuetype::Unboxed<Vector3>(other);
    return v != nullptr && SameFloat(x, v->x) && SameFloat(y, v->y) && SameFloat(z, v->z);
}

// ---- Vector4 -------------------------------------------------------------------------------

float Vector4::get_Item(int32_t index)
{
    switch (index)
    {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        case 3: return w;
        default: valuetype::RaiseBadIndex("Vector4 has no component with that index.");
    }
}

void Vector4::set_Item(int32_t index, float value)
{
    switch (index)
    {
        case 0: x = value; break;
        case 1: y = value; break;
        case 2: z = value; break;
        case 3: w = value; break;
        default: valuetype::RaiseBadIndex("Vector4 has no component with that index.");
    }
}

System::String* Vector4::ToString()
{
    return valuetype::Text(AOT_STRING("({0:F2}, {1:F2}, {2:F2}, {3:F2})"), x, y, z, w);
}

bool Vector4::Equals(System::Object* other)
{
    const Vector4* v = valuetype::Unboxed<Vector4>(other);
    return v != nullptr && SameFloat(x, v->x) && SameFloat(y, v->y) && SameFloat(z, v->z) && SameFloat(w, v->w);
}
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(Vector2, "TalvoEngine", "Vector2")
{
    AOT_FIELD(x);
    AOT_FIELD(y);
    TALVO_VALUE_OVERRIDES();
    AOT_METHOD(get_magnitude);
    // The signature is spelled out to name the instance form without arguments.
    AOT_METHOD_SIG(Normalize, void (Self::*)());
}

AOT_DEFINE_CLASS(Vector3, "TalvoEngine", "Vector3")
{
    AOT_FIELD(x);
    AOT_FIELD(y);
    AOT_FIELD(z);
    TALVO_VALUE_OVERRIDES();
    AOT_METHOD(get_magnitude);
    AOT_METHOD(get_normalized);
    AOT_METHOD(Dot);
    AOT_METHOD(Cross);
}

AOT_DEFINE_CLASS(Vector4, "TalvoEngine", "Vector4")
{
    AOT_FIELD(x);
    AOT_FIELD(y);
    AOT_FIELD(z);
    AOT_FIELD(w);
    TALVO_VALUE_OVERRIDES();
}
