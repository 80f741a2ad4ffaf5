/*
 * Gives the two colour types their text form, compares boxed colours, and registers both types
 * with the runtime.
 */
#include "Managed/TalvoEngine/Color.h"

#include "Managed/TalvoEngine/ValueTypeSupport.h"

namespace TalvoEngine
{
System::String* Color::ToString()
{
    // Three decimals for each channel: (1, 0.5, 0, 1) becomes "Color(1.000, 0.500, 0.000, 1.000)".
    return valuetype::Text(AOT_STRING("Color({0:F3}, {1:F3}, {2:F3}, {3:F3})"), r, g, b, a);
}

bool Color::Equals(System::Object* other)
{
    using mathbits::SameFloat;
    const Color* c = valuetype::Unboxed<Color>(other);
    return c != nullptr && SameFloat(r, c->r) && SameFloat(g, c->g) && SameFloat(b, c->b) && SameFloat(a, c->a);
}

System::String* Color32::ToString()
{
    return valuetype::Text(AOT_STRING("Color32({0}, {1}, {2}, {3})"), r, g, b, a);
}
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(Color, "TalvoEngine", "Color")
{
    AOT_FIELD(r);
    AOT_FIELD(g);
    AOT_FIELD(b);
    AOT_FIELD(a);
    TALVO_VALUE_OVERRIDES();
}

AOT_DEFINE_CLASS(Color32, "TalvoEngine", "Color32")
{
    AOT_FIELD(r);
    AOT_FIELD(g);
    AOT_FIELD(b);
    AOT_FIELD(a);
    // Color32 declares no Equals or GetHashCode, so only ToString is registered as an override.
    AOT_METHOD(ToString).Virtual();
}
