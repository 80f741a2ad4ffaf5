#pragma once

// The lightmap keywords, textures and decode values of objects, from the lightmap
// settings' texture tables. The render loops reach them through the camera's lightmap
// hooks, which the player installs over these.

#include <cstdint>

class LightmapSettings;
struct ShaderPassContext;

// settings may be null (no lightmap settings loaded): every table is then empty.
void SetupObjectLightmaps(const LightmapSettings* settings, uint16_t staticIndex, uint16_t dynamicIndex,
                          ShaderPassContext& context);
void SetLightmapDecodeValues(const LightmapSettings* settings, ShaderPassContext& context);
