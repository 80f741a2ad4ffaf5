#pragma once

// The active scene's light probes for the render tests, as a loaded scene has them: a
// light-probe asset built in code, named by the lighting manager in its slot.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Lighting/LightProbeData.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/Tests/LightProbeCellBuilder.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtr.h"

namespace camera_test
{
// For a fixture's class registration, beside the lighting manager's.
inline void RegisterLightProbeClass()
{
    RegisterClassCallbacks(LightProbeData::kClassID, &RegisterLightProbeDataClass, nullptr, nullptr, nullptr);
}

// Ambient-only probe lighting of that colour.
inline SphericalHarmonicsL2 FlatProbe(float r, float g, float b)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddAmbient(ColorRGBAf(r, g, b, 1.0f));
    return sh;
}

// A checked light-probe asset of these probes and inner cells (none: probe data without
// cells); the object model destroys it with the rest.
inline LightProbeData* MakeLightProbes(const std::vector<Vector3f>& positions,
                                       const std::vector<std::array<int32_t, 4>>& cells,
                                       const std::vector<SphericalHarmonicsL2>& coefficients)
{
    auto* probes = static_cast<LightProbeData*>(
        CreateObjectOfClass(LightProbeData::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    light_probe_cells::Build(*probes, positions, cells, coefficients);
    EXPECT_TRUE(probes->ValidateData());
    return probes;
}

// The scene's light probes from now on; null: none.
inline void UseSceneLightProbes(LightmapSettings& settings, const LightProbeData* probes)
{
    settings.GetLightProbesReference() = PPtr<LightProbes>(probes != nullptr ? probes->GetInstanceID() : 0);
}
} // namespace camera_test
