#pragma once

// Lighting: the forward loop's lights, the lightmaps and the light probes.

// The forward loop's lights, and the lightmaps and light probes of the loaded lightmap
// settings for the render loops.
void InstallLightingServices();
void RemoveLightingServices();
