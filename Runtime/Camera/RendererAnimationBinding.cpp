/*
 * Translates curve attribute strings into packed binding words, then uses those words to read and
 * write a renderer's material slots and shader values. Work passes through three stages:
 * GenerateBinding parses the text, BindValue turns the result into a BoundCurve, and the Get and
 * Set methods work from that curve. Neither binding class holds state of its own; what a curve
 * needs sits in its attribute and its target. The globals hold the two binding objects and the
 * emission name, so RegisterRendererAnimationBindings has to run before SetFloatValue can
 * recognise an emission curve.
 */
#include "Runtime/Camera/RendererAnimationBinding.h"

#include <climits>
#include <cstring>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
constexpr char kMaterialsPrefix[] = "m_Materials.Array.data[";
constexpr char kMaterialPropertyPrefix[] = "material.";
// Must match the 28 property bits that MakeRendererMaterialBindingWord packs; the component and
// the kind lie above them.
constexpr uint32_t kPropertyMask = 0x0FFFFFFFu;

RendererAnimationBinding* g_ReferenceBinding = nullptr;
RendererMaterialAnimationBinding* g_PropertyBinding = nullptr;
FastPropertyName g_EmissionColorName;

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Reads back what MakeRendererMaterialBindingWord packed. With property 0x1234567, component 2 and
// the colour kind the word is 0x61234567, from which PropertyOf, ComponentOf and KindOf return
// 0x1234567, 2 and 1.
uint32_t PropertyOf(int32_t word)
{
    return static_cast<uint32_t>(word) & kPropertyMask;
}
int ComponentOf(int32_t word)
{
    return static_cast<int>((static_cast<uint32_t>(word) >> 28) & 3u);
}
// A float word has its top bit set and so is negative as an int32_t; shifting the unsigned value
// brings in zeros from the left.
uint32_t KindOf(int32_t word)
{
    return (static_cast<uint32_t>(word) >> 30) & 3u;
}

// Reads an optionally signed decimal up to the first character that is not part of it.
// Saturates rather than overflowing on absurd digit runs.
int64_t ReadIndex(const char* text)
{
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        // The clamp runs after each digit, so value is at most INT_MAX + 1 before the next
        // multiplication and the 64-bit arithmetic cannot overflow. Text without a digit gives 0.
        value = value * 10 + (*text - '0');
        if (value > INT_MAX)
            value = static_cast<int64_t>(INT_MAX) + 1;
    }
    return negative ? -value : value;
}

// The cast is unchecked. It relies on both bindings being registered for Renderer::kClassID, so a
// bound curve's target must be a renderer.
Renderer& TargetOf(const BoundCurve& bound)
{
    return *static_cast<Renderer*>(bound.targetObject);
}

// Tells the kind from the letter set: 'g' gives index 1 and the colour kind, 'z' gives 2 and the
// vector kind. For other characters the result is -1 and kind keeps its value.
int ComponentIndexOf(char c, uint32_t& kind)
{
    static const char kColor[] = "rgba";
    static const char kVector[] = "xyzw";
    for (int i = 0; i < 4; ++i)
    {
        if (c == kColor[i])
        {
            kind = kRendererMaterialColorComponent;
            return i;
        }
        if (c == kVector[i])
        {
            kind = kRendererMaterialVectorComponent;
            return i;
        }
    }
    return -1;
}
} // namespace

// Material references --------------------------------------------------------------------------------

bool RendererAnimationBinding::GenerateBinding(const char* attribute, bool isObjectReference,
                                               GenericBinding& binding) const
{
    if (!isObjectReference || attribute == nullptr || std::strchr(attribute, ']') == nullptr ||
        !StartsWith(attribute, kMaterialsPrefix))
        return false;
    // The prefix test has already proved that a '[' exists, so strchr cannot return null here.
    // "m_Materials.Array.data[3]" gives 3.
    const int64_t index = ReadIndex(std::strchr(attribute, '[') + 1);
    if (index < 0)
        return false;
    // No renderer is at hand to check the slot against, so a large index passes; the getter and
    // setter compare it with the material count on each call. A saturated INT_MAX + 1 turns
    // negative in this cast, which they also treat as out of range.
    binding.attribute = static_cast<int32_t>(index);
    return true;
}

int32_t RendererAnimationBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& bound) const
{
    // The slot index needs no translation, unlike the property hash in the other binding.
    bound.attribute = binding.attribute;
    return Material::kClassID;
}

void RendererAnimationBinding::SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const
{
    Renderer& renderer = TargetOf(bound);
    // A curve on slot 3 of a renderer with two materials does nothing here, and the getter answers
    // 0 for it.
    if (bound.attribute >= 0 && bound.attribute < renderer.GetMaterialCount())
        renderer.SetMaterial(bound.attribute, PPtr<Material>(instanceID));
}

int32_t RendererAnimationBinding::GetObjectReferenceValue(const BoundCurve& bound) const
{
    const Renderer& renderer = TargetOf(bound);
    if (bound.attribute < 0 || bound.attribute >= renderer.GetMaterialCount())
        return 0;
    return renderer.GetMaterialReference(bound.attribute).GetInstanceID();
}

// Material property values ---------------------------------------------------------------------------

bool RendererMaterialAnimationBinding::GenerateBinding(const char* attribute, bool isObjectReference,
                                                       GenericBinding& binding) const
{
    if (isObjectReference || attribute == nullptr || !StartsWith(attribute, kMaterialPropertyPrefix))
        return false;
    const std::string rest(attribute + std::strlen(kMaterialPropertyPrefix));
    const size_t dot = rest.find('.');
    if (dot == std::string::npos)
    {
        // The returned ID is not kept: the word carries the name's hash, and BindValue looks the
        // name up by that hash later.
        GetPropertyNameID(rest.c_str());
        binding.attribute = static_cast<int32_t>(
            MakeRendererMaterialBindingWord(GetPropertyNameHash(rest.c_str()), 0, kRendererMaterialFloat));
        return true;
    }
    const std::string name = rest.substr(0, dot);
    const uint32_t hash = GetPropertyNameHash(name.c_str());
    GetPropertyNameID(name.c_str());
    // Exactly one character may follow the first dot. In "_Color.r" the dot is at 6 and the size
    // is 8, which passes; "_Color.rgb" has size 10 and is refused with binding untouched.
    if (rest.size() != dot + 2)
        return false;
    uint32_t kind = 0;
    const int component = ComponentIndexOf(rest[dot + 1], kind);
    if (component < 0)
        return false;
    binding.attribute =
        static_cast<int32_t>(MakeRendererMaterialBindingWord(hash, static_cast<uint32_t>(component), kind));
    return true;
}

// Swaps the hash in the low 28 bits for the index of the name, from which the getter and setter
// build a FastPropertyName without another lookup. The component and kind in the upper four bits
// are carried over unchanged.
int32_t RendererMaterialAnimationBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& bound) const
{
    FastPropertyName name;
    FindPropertyNameByHash(name, PropertyOf(binding.attribute));
    // None found leaves every property bit set: a name no sheet holds.
    const uint32_t property = name.IsValid() ? static_cast<uint32_t>(name.index) & kPropertyMask : kPropertyMask;
    bound.attribute = static_cast<int32_t>(property | (static_cast<uint32_t>(binding.attribute) & ~kPropertyMask));
    return kAnimationFloatValueType;
}

// Asks the renderer's property block first, since that is where SetFloatValue writes. The
// materials follow in slot order, and the first one that has the property answers. Vector and
// colour kinds are read alike, by component index; a property found nowhere reads as 0.
float RendererMaterialAnimationBinding::GetFloatValue(const BoundCurve& bound) const
{
    Renderer& renderer = TargetOf(bound);
    const FastPropertyName name(static_cast<int32_t>(PropertyOf(bound.attribute)));
    const int component = ComponentOf(bound.attribute);
    const bool whole = KindOf(bound.attribute) == kRendererMaterialFloat;

    if (const auto* block = static_cast<const ShaderPropertySheet*>(renderer.GetPropertyBlock()))
    {
        const int32_t index = block->FindIndex(whole ? kShaderPropFloat : kShaderPropVector, name);
        if (index >= 0)
            return whole ? block->GetFloatAt(index) : block->GetVectorAt(index)[component];
    }
    for (int32_t i = 0; i < renderer.GetMaterialCount(); ++i)
    {
        Material* material = renderer.GetMaterialReference(i);
        if (material == nullptr || !material->HasProperty(name))
            continue;
        return whole ? material->GetFloat(name) : material->GetColor(name)[component];
    }
    return 0.0f;
}

void RendererMaterialAnimationBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    Renderer& renderer = TargetOf(bound);
    ShaderPropertySheet* sheet = renderer.GetWritablePropertyBlock();
    if (sheet == nullptr)
        return;
    const FastPropertyName name(static_cast<int32_t>(PropertyOf(bound.attribute)));
    // A float word carries component 0, so the test for blue further down also keeps float curves
    // away from the lighting call.
    const int component = ComponentOf(bound.attribute);
    if (KindOf(bound.attribute) == kRendererMaterialFloat)
        sheet->SetFloat(name, value);
    else
        sheet->SetVectorComponent(name, component, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), false, value);
    // Has to come after the write, so that the hash covers the new value.
    sheet->ComputeHash();

    // A colour curve writes r, g, b, a in turn: the real-time lighting hears of the new
    // emission once, after blue.
    if (component != 2 || !(name == g_EmissionColorName) || renderer.m_LightmapIndexDynamic > 0xFFFD)
        return;
    IEnlighten* enlighten = GetIEnlighten();
    const int32_t index = sheet->FindIndex(kShaderPropVector, name);
    if (enlighten == nullptr || index < 0)
        return;
    // The curve delivered a single component, so the full vector is read back from the sheet.
    const Vector4f color = sheet->GetVectorAt(index);
    enlighten->SetRendererEmission(renderer, color.GetPtr());
}

// Registration ----------------------------------------------------------------------------------------

void RegisterRendererAnimationBindings()
{
    // Set up before the module check, so the name is initialised even when there is no animation
    // module.
    g_EmissionColorName = FastPropertyName();
    FastPropertyName::Init(g_EmissionColorName, "_EmissionColor");
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    // A second call reuses the existing objects and registers the same pointers again.
    if (g_ReferenceBinding == nullptr)
        g_ReferenceBinding = TALVO_NEW(RendererAnimationBinding, kMemAnimation)();
    if (g_PropertyBinding == nullptr)
        g_PropertyBinding = TALVO_NEW(RendererMaterialAnimationBinding, kMemAnimation)();
    animation->RegisterAnimationBinding(Renderer::kClassID, kRendererMaterialReferenceBindingType, g_ReferenceBinding);
    animation->RegisterAnimationBinding(Renderer::kClassID, kRendererMaterialPropertyBindingType, g_PropertyBinding);
}

void CleanupRendererAnimationBindings()
{
    TALVO_DELETE(g_ReferenceBinding, kMemAnimation);
    TALVO_DELETE(g_PropertyBinding, kMemAnimation);
    // The null tests in RegisterRendererAnimationBindings depend on this: with a stale pointer a
    // later registration would hand out freed memory instead of creating a new object.
    g_ReferenceBinding = nullptr;
    g_PropertyBinding = nullptr;
}
