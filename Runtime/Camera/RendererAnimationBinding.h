#pragma once

// The two custom animation bindings of renderers: curves on "m_Materials.Array.data[N]"
// swap a material slot; float curves on "material.<name>[.<component>]" write shader
// values into the renderer's property block, so the shared materials stay untouched.
// Registered with the animation module (when there is one) by the renderer's class
// initialisation. Main thread only.

#include <cstdint>

#include "Runtime/Core/Modules/ModuleInterfaces.h"

// The material binding's word: bits 0-27 the property (a name hash after GenerateBinding,
// the interned name's index after BindValue), 28-29 the component, 30-31 the kind.
enum RendererMaterialBindingKind : uint32_t
{
    kRendererMaterialVectorComponent = 0,
    kRendererMaterialColorComponent = 1,
    kRendererMaterialFloat = 2,
};
constexpr int32_t kRendererMaterialReferenceBindingType = 21;
constexpr int32_t kRendererMaterialPropertyBindingType = 22;
// The pseudo class ID of a float value.
constexpr int32_t kAnimationFloatValueType = 100002;

constexpr uint32_t MakeRendererMaterialBindingWord(uint32_t property, uint32_t component, uint32_t kind)
{
    return (property & 0x0FFFFFFFu) | ((component & 3u) << 28) | ((kind & 3u) << 30);
}

class RendererAnimationBinding final : public IAnimationBinding
{
public:
    void SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const override;
    int32_t GetObjectReferenceValue(const BoundCurve& bound) const override;
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const override;
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};

class RendererMaterialAnimationBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const override;
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};

// Creates both bindings and registers them for renderers when the animation module is
// there; the clean-up frees them.
void RegisterRendererAnimationBindings();
void CleanupRendererAnimationBindings();
