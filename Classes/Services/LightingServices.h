#pragma once

// Lighting: the lightmaps and the light probes.

// The lightmaps and light probes of the loaded lightmap settings for the render loops.
void InstallLightingServices();
void RemoveLightingServices();
