#pragma once

// Per-object lighting values the render loops set besides the lights: the object's
// ambient SH and its world matrix (its lightmaps come from Runtime/Lighting/LightmapSetup.h).

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"

struct RenderNode;

// The node's probe lighting when useProbes is set and its renderer has some, else the
// ambient SH.
void GetRenderNodeSH(const RenderNode& node, const SphericalHarmonicsL2& ambient, bool useProbes,
                     SphericalHarmonicsL2& out);

// The current device's world matrix, with the front face flipped for an odd negative scale.
void SetWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType);
// The current quality level's soft-vegetation switch.
bool GetSoftVegetation();
