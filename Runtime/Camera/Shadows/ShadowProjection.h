#pragma once

// The projection job of a shadow map: bounds of the light's casters, the six cube-face
// views of a point light, the perspective view of a spot light, the fitted orthographic
// cascades of a directional light with their world-to-shadow matrices, and which cascade
// each caster is drawn into.

#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/Shadows/ShadowMapJob.h"

// Texture-space bias: x, y and z from -1..1 to 0..1.
Matrix4x4f GetShadowTextureBiasMatrix();

// The job function; writes only into its header.
void ComputeShadowProjections(ShadowMapJobHeader* header);
void ComputeShadowProjectionsJob(void* header);

// Per-split caster culling of a directional light: each caster's split mask keeps the
// splits its bounds can reach (stable fit: by the split spheres across the light's right
// and up axes; several splits: by each split's caster culling planes).
void AssignCastersToSplits(ShadowCasterData* casters, size_t casterCount, const ShadowSplit* splits,
                           int32_t splitCount, const Vector3f& right, const Vector3f& up,
                           const Vector3f& lightDirection, const ShadowCullData& cullData, bool orthographic,
                           int32_t shadowProjection);

// The view matrix of cube face i (0..5: +X, -X, +Y, -Y, +Z, -Z) seen from position, and
// the face's looking direction.
void GetShadowCubeFaceView(int face, const Vector3f& position, Matrix4x4f& view, Vector3f& direction);
