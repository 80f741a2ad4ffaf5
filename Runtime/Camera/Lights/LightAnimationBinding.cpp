/*
 * Connects animation curves to a light's properties. A property path is hashed into a word when a
 * binding is generated, the word is checked and given a value type when it is bound, and later
 * reads and writes map it back to an attribute through the same table of hashes. Writes go through
 * the light's setters or its writable shared data, followed by the recomputation that the field
 * needs. One binding object is created at registration and deleted at clean-up.
 */
#include "Runtime/Camera/Lights/LightAnimationBinding.h"

#include <cstring>

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/RendererAnimationBinding.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/Checksums.h"

namespace
{
// The order must match kLightPropertyPaths entry for entry, since the attribute is the index into
// that table. The four colour channels must also stay together and in r, g, b, a order, because
// SetFloatValue turns them into a channel index by subtraction.
enum LightAttribute
{
    kColorR,
    kColorG,
    kColorB,
    kColorA,
    kCookieSize,
    kDrawHalo,
    kIntensity,
    kRange,
    kShadowStrength,
    kShadowBias,
    kShadowNormalBias,
    kSpotAngle,
    kLightAttributeCount
};

const char* const kLightPropertyPaths[kLightAttributeCount] = {
    "m_Color.r",  "m_Color.g", "m_Color.b",           "m_Color.a",         "m_CookieSize",           "m_DrawHalo",
    "m_Intensity", "m_Range",  "m_Shadows.m_Strength", "m_Shadows.m_Bias", "m_Shadows.m_NormalBias", "m_SpotAngle",
};

LightPropertyBinding* g_LightBinding = nullptr;

struct LightPathHashes
{
    int32_t words[kLightAttributeCount];
    LightPathHashes()
    {
        // The unsigned CRC is stored as a signed word with the same bits, the form in which
        // GenerateBinding writes it, so the two compare equal.
        for (int i = 0; i < kLightAttributeCount; ++i)
            words[i] = static_cast<int32_t>(LightPropertyPathHash(kLightPropertyPaths[i]));
    }
};

// The attribute of a binding word; -1 for a word that names no light property.
int LightAttributeOf(int32_t word)
{
    // Built on the first lookup and reused afterwards, so the paths are hashed once.
    static const LightPathHashes hashes;
    for (int i = 0; i < kLightAttributeCount; ++i)
    {
        if (hashes.words[i] == word)
            return i;
    }
    return -1;
}

Light& LightTargetOf(const BoundCurve& bound)
{
    return *static_cast<Light*>(bound.targetObject);
}
} // namespace

uint32_t LightPropertyPathHash(const char* path)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), path, std::strlen(path)));
}

float LightPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    const SharedLightData& data = LightTargetOf(bound).GetLightData();
    switch (LightAttributeOf(bound.attribute))
    {
    case kColorR:
        return data.m_Color.r;
    case kColorG:
        return data.m_Color.g;
    case kColorB:
        return data.m_Color.b;
    case kColorA:
        return data.m_Color.a;
    case kCookieSize:
        return data.m_CookieSize;
    case kDrawHalo:
        return data.m_DrawHalo ? 1.0f : 0.0f;
    case kIntensity:
        return data.m_Intensity;
    case kRange:
        return data.m_Range;
    case kShadowStrength:
        return data.m_Shadows.m_Strength;
    case kShadowBias:
        return data.m_Shadows.m_Bias;
    case kShadowNormalBias:
        return data.m_Shadows.m_NormalBias;
    case kSpotAngle:
        return data.m_SpotAngle;
    default:
        return 0.0f;
    }
}

void LightPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    Light& light = LightTargetOf(bound);
    const int attribute = LightAttributeOf(bound.attribute);
    if (attribute >= kColorR && attribute <= kColorA)
    {
        // Changes one channel of a copy and passes the whole colour on, so the other three keep
        // their values. For kColorB the index is 2, the b channel.
        ColorRGBAf color = light.GetColor();
        color.GetPtr()[attribute - kColorR] = value;
        light.SetColor(color);
        return;
    }
    switch (attribute)
    {
    case kCookieSize:
        // The writable data must be fetched before the write: other holders of the old data then
        // keep their values unchanged.
        light.GetWritableLightData().m_CookieSize = value;
        light.CheckConsistency();
        light.Precalc();
        break;
    case kDrawHalo:
        // Any non-zero value switches the halo on; reading it back gives exactly 1 or 0.
        light.GetWritableLightData().m_DrawHalo = value != 0.0f;
        light.SetupHalo();
        break;
    case kIntensity:
        light.SetIntensity(value);
        break;
    case kRange:
        // A negative range becomes 0, and so does NaN, because its comparison with 0 is false.
        light.GetWritableLightData().m_Range = value > 0.0f ? value : 0.0f;
        light.Precalc();
        break;
    case kShadowStrength:
        light.GetWritableLightData().m_Shadows.m_Strength = value;
        break;
    case kShadowBias:
        light.GetWritableLightData().m_Shadows.m_Bias = value;
        break;
    case kShadowNormalBias:
        light.GetWritableLightData().m_Shadows.m_NormalBias = value;
        break;
    case kSpotAngle:
        light.GetWritableLightData().m_SpotAngle = value;
        light.CheckConsistency();
        light.Precalc();
        break;
    default:
        break;
    }
}

bool LightPropertyBinding::GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const
{
    if (attribute == nullptr)
        return false;
    const int32_t word = static_cast<int32_t>(LightPropertyPathHash(attribute));
    // The word is stored even for an unknown path, so callers have to go by the return value.
    binding.attribute = word;
    return LightAttributeOf(word) >= 0;
}

int32_t LightPropertyBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const
{
    const int attribute = LightAttributeOf(binding.attribute);
    // Object references are refused because the properties here are floats or a bool; bound is
    // left untouched in that case.
    if (binding.isObjectReference || attribute < 0)
        return -1;
    bound.attribute = binding.attribute;
    return attribute == kDrawHalo ? kAnimationBoolValueType : kAnimationFloatValueType;
}

void RegisterLightAnimationBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    // A repeated call registers the existing object again instead of allocating a second one.
    if (g_LightBinding == nullptr)
        g_LightBinding = TALVO_NEW(LightPropertyBinding, kMemAnimation)();
    animation->RegisterAnimationBinding(Light::kClassID, kLightPropertyBindingType, g_LightBinding);
}

void CleanupLightAnimationBinding()
{
    TALVO_DELETE(g_LightBinding, kMemAnimation);
    // Cleared so that a later registration allocates a new binding.
    g_LightBinding = nullptr;
}
