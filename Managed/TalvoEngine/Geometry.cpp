/*
 * Supplies the rectangle, bounds, ray and plane operations that are too long for inline code, then
 * registers these types and the inset type with the runtime. The operations keep no shared state:
 * rectangles are reordered on copies, and the plane test reports through its out parameter. Text
 * and equality go through the valuetype helpers, which take the place of boxed calls on the
 * fields.
 */
#include "Managed/TalvoEngine/Geometry.h"

#include "Managed/TalvoEngine/Attributes.h"
#include "Managed/TalvoEngine/ValueTypeSupport.h"

namespace TalvoEngine
{
using mathbits::SameFloat;

// ---- Rect ----------------------------------------------------------------------------------

Rect Rect::OrderMinMax(Rect rect)
{
    // Strict tests: a zero or NaN extent leaves its axis alone.
    if (rect.get_xMin() > rect.get_xMax())
    {
        float right = rect.get_xMax();
        // The width must be computed before m_XMin is overwritten. With x 10 and width -4, right
        // is 6, so the width becomes 4 and x becomes 6: the same span, now with a positive extent.
        rect.m_Width = rect.m_XMin - right;
        rect.m_XMin = right;
    }
    if (rect.get_yMin() > rect.get_yMax())
    {
        float top = rect.get_yMax();
        rect.m_Height = rect.m_YMin - top;
        rect.m_YMin = top;
    }
    return rect;
}

bool Rect::Overlaps(Rect other, bool allowInverse)
{
    // Works on a copy so that the caller's rectangle keeps its negative extents. For x 10, width
    // -4 against x 7, width 1, the plain test fails on this axis because 8 > 10 is false; after
    // ordering, 8 > 6 and 7 < 10 both hold.
    Rect self = *this;
    if (allowInverse)
    {
        self = OrderMinMax(self);
        other = OrderMinMax(other);
    }
    return self.Overlaps(other);
}

System::String* Rect::ToString()
{
    return valuetype::Text(AOT_STRING("Rect(x {0:F2}, y {1:F2}, w {2:F2}, h {3:F2})"), m_XMin, m_YMin, m_Width, m_Height);
}

bool Rect::Equals(System::Object* other)
{
    const Rect* r = valuetype::Unboxed<Rect>(other);
    // The null test must stay first, since it guards the field reads that follow.
    return r != nullptr && SameFloat(m_XMin, r->m_XMin) && SameFloat(m_YMin, r->m_YMin) && SameFloat(m_Width, r->m_Width) &&
           SameFloat(m_Height, r->m_Height);
}

// ---- Bounds --------------------------------------------------------------------------------

System::String* Bounds::ToString()
{
    // The vectors appear in their own text form.
    return valuetype::Text(AOT_STRING("Bounds(centre {0}, extents {1})"), m_Center, m_Extent);
}

namespace
{
// Vector3.Equals without boxing.
bool SameVector(Vector3 a, Vector3 b)
{
    return SameFloat(a.x, b.x) && SameFloat(a.y, b.y) && SameFloat(a.z, b.z);
}
} // namespace

bool Bounds::Equals(System::Object* other)
{
    const Bounds* b = valuetype::Unboxed<Bounds>(other);
    return b != nullptr && SameVector(m_Center, b->m_Center) && SameVector(m_Extent, b->m_Extent);
}

// ---- Ray, Plane ----------------------------------------------------------------------------

System::String* Ray::ToString()
{
    return valuetype::Text(AOT_STRING("Ray(origin {0}, direction {1})"), m_Origin, m_Direction);
}

bool Plane::Raycast(Ray ray, float& enter)
{
    float along = Vector3::Dot(ray.get_direction(), m_Normal);
    // Putting origin + t * direction into the plane equation gives t = towards / along. For normal
    // (0,1,0), distance 0, origin (0,5,0) and direction (0,-1,0), that is -5 / -1 = 5.
    float towards = -Vector3::Dot(ray.get_origin(), m_Normal) - m_Distance;
    // Keeps the division below away from a near-zero divisor; a zero direction also ends here.
    if (Mathf::Approximately(along, 0.0f))
    {
        enter = 0.0f;
        return false;
    }
    enter = towards / along;
    // An origin exactly on the plane gives 0 and so counts as a miss.
    return enter > 0.0f;
}
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(Rect, "TalvoEngine", "Rect")
{
    AOT_FIELD(m_XMin);
    AOT_FIELD(m_YMin);
    AOT_FIELD(m_Width);
    AOT_FIELD(m_Height);
    TALVO_VALUE_OVERRIDES();
    // Contains is overloaded, so the signature picks the Vector2 form.
    AOT_METHOD_SIG(Contains, bool (Self::*)(Vector2));
}

AOT_DEFINE_CLASS(RectOffset, "TalvoEngine", "RectOffset")
{
    d.Flags(aot::kTypeAttrSerializable);
    AOT_CONSTRUCTOR(int32_t, int32_t, int32_t, int32_t);
    // These fields are public in C++ but are registered as private.
    AOT_FIELD(m_Left).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Right).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Top).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Bottom).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_METHOD(get_left);
    AOT_METHOD(get_right);
    AOT_METHOD(get_top);
    AOT_METHOD(get_bottom);
    AOT_METHOD(get_horizontal);
    AOT_METHOD(get_vertical);
}

AOT_DEFINE_CLASS(Bounds, "TalvoEngine", "Bounds")
{
    AOT_FIELD(m_Center);
    AOT_FIELD(m_Extent);
    TALVO_VALUE_OVERRIDES();
    AOT_METHOD(Encapsulate);
}

AOT_DEFINE_CLASS(Ray, "TalvoEngine", "Ray")
{
    AOT_FIELD(m_Origin);
    AOT_FIELD(m_Direction);
    AOT_METHOD(ToString).Virtual();
    AOT_METHOD(GetPoint);
}

AOT_DEFINE_CLASS(Plane, "TalvoEngine", "Plane")
{
    AOT_FIELD(m_Normal);
    AOT_FIELD(m_Distance);
    AOT_METHOD(Raycast);
}
