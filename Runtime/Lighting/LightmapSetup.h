#pragma once

// The lightmap keywords, textures and decode values of objects, from the lightmap
// settings' texture tables. The render loops call the forms without settings, which take
// the active scene's manager.

#include <cstdint>

class LightmapSettings;
struct ShaderPassContext;

// settings may be null (no lightmap settings loaded): every table is then empty.
void SetupObjectLightmaps(const LightmapSettings* settings, uint16_t staticIndex, uint16_t dynamicIndex,
                          ShaderPassContext& context);
void SetLightmapDecodeValues(const LightmapSettings* settings, ShaderPassContext& context);

// The same with the active scene's manager (FindLightmapSettings). Static index 0xFFFE or
// above and dynamic index 0xFFFF mean "no lightmap"; the decode values once per loop run.
void SetupObjectLightmaps(uint16_t staticIndex, uint16_t dynamicIndex, ShaderPassContext& context);
void SetLightmapDecodeValues(ShaderPassContext& context);
