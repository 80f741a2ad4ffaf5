#pragma once

#include <cstdint>

class Camera;
class GfxDevice;
class VertexBuffer;
namespace Talvo
{
class Material;
}

// The skybox is drawn as a large shape centred on the camera, at infinity: a cube with one
// shader pass per face when the skybox shader's active sub-shader has six passes, else a
// sphere drawn once with every usable pass. Both shapes live in device vertex buffers made
// on first use and kept until ReleaseSkyboxBuffers.

// Nothing for a null material. Saves and restores the device's world, view and projection.
void DrawSkybox(Talvo::Material* material, const Camera& camera);
// Pass `face` (0 to 5: +Z, -Z, +X, -X, +Y, -Y) of the material's active sub-shader over
// that face of the cube; nothing when the pass is missing or marked never supported.
void DrawSkyboxCube(Talvo::Material* material, int32_t face);
// One pass of a skybox material: over its face of the cube when the active sub-shader has
// six passes (pass i is face i), else over the whole sphere; nothing for a pass that is
// missing or marked never supported.
void DrawSkyboxPass(Talvo::Material* material, int32_t pass);
// Every pass of the active sub-shader whose light mode is always, vertex or forward base
// over the whole sphere.
void DrawSkyboxMesh(Talvo::Material* material);
// The sun's direction and colour into the device's built-in light values, the vertex
// lights and ambient harmonics cleared.
void SetupSkyboxLightParams(GfxDevice& device);
// The sphere's vertex buffer, built on the first call (null without a device), and how
// many vertices it holds.
VertexBuffer* BuildSkyboxSphereMesh();
int32_t GetSkyboxSphereVertexCount();
// Deletes both buffers when a device exists; the next draw makes them again.
void ReleaseSkyboxBuffers();

// The cube: 36 vertices of 24 bytes (position, opaque white colour, texture coordinate).
constexpr int32_t kSkyboxCubeVertexCount = 36;
constexpr int32_t kSkyboxCubeVertexSize = 24;
// The sphere: 28 bytes a vertex (position, colour, a three-component texture coordinate
// equal to the position).
constexpr int32_t kSkyboxSphereVertexSize = 28;
