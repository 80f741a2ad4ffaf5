#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Fuzz entry of the light's stored fields (see cmake/TalvoFuzz.cmake): a light read from
// scene data, checked and woken on an active game object, then culled by a camera and set
// up as the render loops set it up.
//
// Input: one byte choosing the reader (0 stream, 1 byte-swapped stream, 2 the light's own
// type tree, 3 an older type tree of version 5), then the field bytes as a scene file
// stores them. The last kLightFieldsShadowSettingsSize bytes (when the input has more)
// also give the quality level's shadow values and the graphics settings' screen-space
// shadows, under which a shadow map is prepared for the light over a caster of the scene.
void LightFieldsFuzzInitialize();
int LightFieldsFuzzOneInput(const uint8_t* data, size_t size);

// The shadow values at the end of an input: shadows, shadowResolution, shadowProjection,
// shadowCascades (int32), shadowDistance, shadowNearPlaneOffset, shadowCascade2Split,
// shadowCascade4Split x, y, z (float), then one byte of screen-space shadows.
constexpr size_t kLightFieldsShadowSettingsSize = 4 * 4 + 6 * 4 + 1;
struct LightFieldsShadowSettings
{
    int32_t shadows, resolution, projection, cascades;
    float distance, nearPlaneOffset, cascade2Split, cascade4Split[3];
    uint8_t screenSpace;
};
// Appends the values as the entry reads them (the tests' seeds).
inline void AppendLightFieldsShadowSettings(std::vector<uint8_t>& input, const LightFieldsShadowSettings& settings)
{
    auto append = [&input](const void* value, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(value);
        input.insert(input.end(), bytes, bytes + size);
    };
    for (int32_t value : {settings.shadows, settings.resolution, settings.projection, settings.cascades})
        append(&value, sizeof(value));
    for (float value : {settings.distance, settings.nearPlaneOffset, settings.cascade2Split, settings.cascade4Split[0],
                        settings.cascade4Split[1], settings.cascade4Split[2]})
        append(&value, sizeof(value));
    append(&settings.screenSpace, 1);
}
