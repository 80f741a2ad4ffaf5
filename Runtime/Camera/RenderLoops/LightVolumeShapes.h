#pragma once

// The geometry of the built-in light volumes, which the player-data builder stores as
// "icosahedron.fbx", "icosphere.fbx" and "pyramid.fbx": the spheres enclose the unit
// sphere (every face lies at distance 1 or more from the centre, so a volume scaled by a
// light's range holds all it lights), the pyramid has its apex at the origin and its
// square base at z = 1 with half-side 1. Triangles wind counter-clockwise seen from
// outside.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"

// kind: 0 icosahedron, 1 icosphere (the icosahedron split twice), 2 pyramid. Normals
// point away from the centre (the lighting shaders bind the channel, and read it only for
// screen quads). False for another kind.
bool BuildLightVolumeShape(int32_t kind, std::vector<Vector3f>& positions, std::vector<Vector3f>& normals,
                           std::vector<uint32_t>& indices);
