#pragma once

// The light's animatable properties: colour channels, cookie size, halo, intensity,
// range, three shadow values and the spot angle. A curve's word is the CRC-32 of its
// property path. Registered with the animation module (when there is one) by the light's
// class initialisation. Main thread only.

#include <cstdint>

#include "Runtime/Core/Modules/ModuleInterfaces.h"

constexpr int32_t kLightPropertyBindingType = 25;
// Pseudo class ID of a bool value.
constexpr int32_t kAnimationBoolValueType = 100001;

class LightPropertyBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const override;
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};

// The CRC-32 of a property path, as the binding words hold it.
uint32_t LightPropertyPathHash(const char* path);

void RegisterLightAnimationBinding();
void CleanupLightAnimationBinding();
