#pragma once

// What the light pre-pass and deferred shading loops share: the light list with each
// light's shadow-map job or cached map, the built-in light volumes drawn as meshes or as a
// screen quad, the light cookie, the stencil bits of layers lights leave out, and the
// depth textures a lighting path offers to later passes.

#include <cstdint>

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

class Camera;
class GfxDevice;
class MinMaxAABB;
struct RenderSurfaceBase;
class SharedLightData;
class ShadowMapJobHeader;
struct ActiveLight;
struct ActiveLights;
struct CachedShadowMap;
struct CullResults;
namespace Talvo
{
class Material;
}

// One light of a lighting path: its active light, the shadow-map job started for it (null
// when none) and its map already in the camera's cache (null when none).
struct DeferredLightEntry
{
    ActiveLight* light = nullptr;
    ShadowMapJobHeader* shadowJob = nullptr;
    CachedShadowMap* cachedShadow = nullptr;
};

// The lights of one render, the main light kept apart and drawn last.
struct DeferredLightList
{
    dynamic_array<DeferredLightEntry> entries{kMemTempAlloc};
    DeferredLightEntry mainLight;
    bool hasMainLight = false;
};

// [0] the layer mask it was built from, [1 + L] the stencil bit of layer L or -1, [33] the
// number of layers in the mask.
struct LayerStencilTable
{
    static constexpr int32_t kSize = 34;
    int32_t values[kSize];

    int32_t BitOfLayer(int32_t layer) const
    {
        return layer >= 0 && layer < 32 ? values[1 + layer] : -1;
    }
};
// The first four layers of the mask, from layer 0 upwards, get the bits 3, 2, 1 and 0.
void BuildLayerStencilTable(uint32_t layerMask, LayerStencilTable& table);
// The layers some light of the light manager leaves out (lights with an empty mask aside).
uint32_t GetLightExcludedLayers();
// The stencil bits of the layers a culling mask leaves out.
uint32_t GetLightLayerStencilBits(uint32_t cullingMask, const LayerStencilTable& table);

// Each active light once, the main light (record 0 when the cull has one) only in its own
// entry; shadow maps are looked up in the cache or started for the receivers.
void PrepareDeferredLights(DeferredLightList& list, ActiveLights& activeLights, CullResults& cullResults,
                           ShadowMapCache* cache, const MinMaxAABB& receiverBounds);
void PrepareDeferredLight(DeferredLightEntry& entry, ActiveLight& light, CullResults& cullResults,
                          ShadowMapCache* cache, const MinMaxAABB& receiverBounds);
// Hands the started jobs back; entries without one are skipped.
void ReleaseDeferredLights(DeferredLightList& list);

// The built-in light volumes: "icosahedron.fbx" and "icosphere.fbx" for point lights,
// "pyramid.fbx" for spot lights.
enum LightVolumeKind : int32_t
{
    kLightVolumeIcosahedron = 0,
    kLightVolumeIcosphere = 1,
    kLightVolumePyramid = 2,
    kLightVolumeMeshCount = 3,
};
// Looks up again every volume whose remembered mesh is gone (0 when still missing).
void LoadLightVolumeMeshes();
int32_t GetLightVolumeMeshID(int32_t which);
// Forgets the volumes and interns the names the light volumes use (start-up).
void InitLightVolumeNames();

// The light's volume with the applied pass: the pyramid of a spot light, the sphere of a
// point light (the finer one when it covers more than a quarter of the viewport's height),
// else a quad over its screen rectangle just behind the near plane. Which volume: 0 none
// (a missing mesh), 1 pyramid, 2 icosphere, 3 icosahedron, 4 quad.
int32_t DrawLightShape(Camera& camera, const ActiveLight& light, const Vector3f& lightPosition,
                       const Matrix4x4f& localToWorld, bool drawAsQuad, const VertexChannelBindings& bindings);
// A viewport quad whose normals carry each corner's camera-space position at distance z
// (forward positive, as the lighting shaders read it).
void DrawLightScreenQuad(Camera& camera, const VertexChannelBindings& bindings, float x0, float x1, float y0,
                         float y1, float z);
// "_LightTexture0" of the material: the light's cookie, else the scene's spot cookie.
void SetLightCookieTexture(const SharedLightData& light, Talvo::Material& material);

// The camera's depth resolved into "Deferred Depth" (slot 5) on the devices that need it;
// false elsewhere.
bool ResolveDeferredDepth(GfxDevice& device, RenderLoop& renderLoop, int32_t depthFormat, RenderTexture*& texture,
                          TextureID& textureID, bool& ownDepthBuffer);
// The pre-pass objects' depth into "Deferred BasePassDepth" (slot 6), unbatched.
RenderTexture* RenderBasePassDepth(RenderLoopContext& context, RenderObjectDataList& objects,
                                   const dynamic_array<int32_t>& sortedIndices, ShaderPassContext& passContext);
// The leftovers that need depth (all with a depth texture asked for, else the shadow
// receivers that have a forward sub-shader) drawn into the given surfaces.
void RenderLeftoverDepth(RenderLoopContext& context, RenderTexture* target, RenderObjectDataList& leftovers,
                         RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface, int32_t width,
                         int32_t height, bool depthTextureRequested);
// "Camera DepthNormals" (slot 4) combined from the lighting path's depth and normals by
// "Hidden/Internal-CombineDepthNormals"; null without that shader.
RenderTexture* RenderCombinedDepthNormals(RenderLoopContext& context);

// The camera render's temporary texture of the pool, named, point-filtered and created;
// null (and nothing left over) when the pool cannot give one.
RenderTexture* GetLightingPathTexture(const char* name, int32_t width, int32_t height, int32_t depthFormat,
                                      int32_t colorFormat, uint32_t flags, int32_t readWrite = 1);
// Gives a texture the pool lent back; null is skipped.
void ReleaseLightingPathTexture(RenderTexture* texture);
