#pragma once

#include <cstdint>

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/TextureID.h"

class BaseRenderer;
class BatchRenderer;
class BuiltinShaderParamValues;
class Camera;
class RenderLoop;
class RenderTexture;
class Shader;
class ShaderPropertySheet;
class ShadowMapCache;
struct ActiveLights;
struct CullResults;
struct ShaderPassContext;
struct ShadowCullData;
struct VisibleRenderer;
namespace Talvo
{
class Material;
}

// Render queues up to 2500 are opaque and drawn by the path's loop; the rest are
// transparent and drawn by the forward loop afterwards. The loops get half-open ranges.
constexpr int32_t kLastOpaqueRenderQueue = 2500;
constexpr int32_t kOpaqueQueueRangeStart = 0;
constexpr int32_t kOpaqueQueueRangeEnd = 2501;
constexpr int32_t kTransparentQueueRangeStart = 2501;
constexpr int32_t kTransparentQueueRangeEnd = 5000;

// Rendering paths as the camera and the cull results carry them.
enum RenderingPath : int32_t
{
    kRenderPathUseProjectSettings = -1,
    kRenderPathVertexLit = 0,
    kRenderPathForward = 1,
    kRenderPathPrePass = 2,
    kRenderPathDeferred = 3,
};

// RenderObjectData::subShaderIndex: the low 15 bits hold the sub-shader (0x7FFF = not
// chosen yet, the loop chooses), bit 15 says the node has an odd negative scale.
constexpr uint16_t kRenderObjectSubShaderMask = 0x7FFF;
constexpr uint16_t kRenderObjectSubShaderUnset = 0x7FFF;
constexpr uint16_t kRenderObjectOddNegativeScale = 0x8000;
// The odd-negative-scale bit of a node's transform type.
constexpr int32_t kTransformTypeOddNegativeScale = 4;

// One (visible renderer, material) pair as every loop sorts and draws it.
struct RenderObjectData
{
    Talvo::Material* material;    // the default material for an empty slot
    int16_t queueIndex;            // the render queue that split the lists
    uint16_t subsetIndex;          // the renderer's sub-mesh for this material
    uint16_t subShaderIndex;       // see kRenderObjectSubShaderMask / kRenderObjectOddNegativeScale
    uint16_t materialIndex;        // the material's slot on the renderer
    uint16_t lightmapIndices[2];   // static, dynamic; compared as one unsigned 32-bit word
    int32_t staticBatchIndex;      // static-batch mesh ID, 0 when not statically batched
    float sortDistance;            // larger is nearer
    float viewDepth;               // distance in front of the camera
    VisibleRenderer* node;         // the cull results' record the object came from
    Shader* shader;                // the replacement shader, else the material's
    uint16_t secondaryOrder;
    uint32_t sortingKey;

    int32_t GetSubShaderIndex() const
    {
        const int32_t index = subShaderIndex & kRenderObjectSubShaderMask;
        return index == kRenderObjectSubShaderUnset ? -1 : index;
    }
    void SetSubShaderIndex(int32_t index)
    {
        subShaderIndex = static_cast<uint16_t>((subShaderIndex & kRenderObjectOddNegativeScale) |
                                               (static_cast<uint32_t>(index) & kRenderObjectSubShaderMask));
    }
    bool IsOddNegativeScale() const { return (subShaderIndex & kRenderObjectOddNegativeScale) != 0; }
    uint32_t GetLightmapIndicesWord() const
    {
        return static_cast<uint32_t>(lightmapIndices[0]) | (static_cast<uint32_t>(lightmapIndices[1]) << 16);
    }
};
typedef dynamic_array<RenderObjectData> RenderObjectDataList;

// The per-render state of a camera's loop. Everything but camera and renderLoop is valid
// only inside DoRenderLoop.
struct RenderLoopContext
{
    Camera* camera = nullptr;
    CullResults* cullResults = nullptr;
    ShadowCullData* shadowCullData = nullptr;
    ShadowMapCache* shadowMapCache = nullptr;
    Matrix4x4f worldToCamera;
    float targetRect[4] = {};
    Vector3f cameraPosition;
    uint8_t sortByViewDepth = 0;
    uint8_t skipRenderables = 0;
    uint8_t hasReplacementShader = 0;
    int32_t renderQueueStart = 0;
    int32_t renderQueueEnd = 0;
    RenderLoop* renderLoop = nullptr;

    // Matrices, position, target rect and sort mode of the camera; both lists emptied and
    // every built-in texture slot cleared.
    void PrepareFrame(bool skip, bool replacementShader);
};

// Built-in texture slots of a loop that command buffers address by index.
enum BuiltinRenderLoopTexture : int32_t
{
    kRenderLoopTextureCurrentActive = 1, // reads answer the active render texture
    kRenderLoopTextureCameraTarget = 2,  // the camera answers its current target
    kRenderLoopTextureDepthNormals = 4,
    kRenderLoopTextureResolvedDepth = 5,
    kRenderLoopTextureBaseDepth = 6,
    kRenderLoopTexturePrePassNormalsSpec = 7,
    kRenderLoopTexturePrePassLight = 8,
    kRenderLoopTextureGBuffer0 = 10,
    kRenderLoopTextureGBuffer3 = 13,
    kRenderLoopTextureDeferredReflections = 14,
    kRenderLoopTextureCount = 15,
};

// A camera's render loop: its context, the two object lists (kept from frame to frame
// for their capacity), its image filters and the built-in texture slots.
class RenderLoop
{
public:
    explicit RenderLoop(Camera& camera);
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    ImageFilterChain& GetImageFilters() { return m_ImageFilters; }
    // Index outside 0..14 is ignored (stores) or answers null (reads).
    void SetBuiltinRenderTexture(int32_t index, RenderTexture* texture);
    RenderTexture* GetBuiltinRenderTexture(int32_t index) const;
    // Every stored slot back to the temporary pool, then the frame's grab textures.
    void CleanupAfterRendering();

    RenderLoopContext& GetContext() { return m_Context; }
    RenderObjectDataList& GetOpaqueObjects() { return m_OpaqueObjects; }
    RenderObjectDataList& GetTransparentObjects() { return m_TransparentObjects; }

private:
    friend struct RenderLoopContext;

    RenderLoopContext m_Context;
    RenderObjectDataList m_OpaqueObjects;
    RenderObjectDataList m_TransparentObjects;
    ImageFilterChain m_ImageFilters;
    RenderTexture* m_BuiltinTextures[kRenderLoopTextureCount] = {};
};

RenderLoop* CreateRenderLoop(Camera& camera);
void DeleteRenderLoop(RenderLoop* loop);

// Renders the camera's visible objects: builds the render objects, then the path's loop
// for the opaque part, the skybox, the opaque image filters and the forward loop for the
// transparent part. The wireframe state is restored on every exit.
void DoRenderLoop(RenderLoop& loop, int32_t renderingPath, CullResults& cullResults, ShadowMapCache* shadowMapCache,
                  bool skipRenderables);

// Builds the two object lists from the cull results (step of DoRenderLoop, open for tests
// and the replacement passes).
void BuildRenderObjects(RenderLoopContext& context, CullResults& cullResults, RenderObjectDataList& opaque,
                        RenderObjectDataList& transparent);

// One image filter list between its command-buffer events.
void RenderImageFilters(RenderLoop& loop, RenderTexture* target, bool afterOpaque);

// What a deferred or light pre-pass loop hands back: the objects it leaves to forward
// shading and the depth textures it made.
struct PathLoopResults
{
    RenderObjectDataList* leftovers = nullptr; // owned by DoRenderLoop
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool depthHasOwnBuffer = false;
};

// The path loops. The forward loop draws one list: opaque selects the opaque order and
// allows shadows, noBatching stops batching of objects not statically batched,
// clearFirst clears the camera after the shadow maps, flags go (with bit 1) to the
// camera's render set-up after the shadow maps.
void DoForwardRenderLoop(RenderLoopContext& context, RenderObjectDataList& objects, bool opaque, bool noBatching,
                         ActiveLights& activeLights, bool clearFirst, uint32_t flags);
void DoDeferredRenderLoop(RenderLoopContext& context, RenderObjectDataList& objects, PathLoopResults& results);
void DoPrePassRenderLoop(RenderLoopContext& context, RenderObjectDataList& objects, PathLoopResults& results);

// The objects a deferred (path 3) or light pre-pass (path 2) loop left to the forward
// loop; deferred draws them without fog.
void RenderForwardLeftovers(int32_t renderingPath, RenderLoopContext& context, CullResults& cullResults,
                            const PathLoopResults& pathResults);

// Adds forward-drawn objects to the depth and depth-normals textures of a deferred path.
void AddForwardObjectsToDepthTextures(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                      RenderObjectDataList& objects, CullResults& cullResults, bool depthHasOwnBuffer,
                                      bool skipDepth, uint32_t renderFlags, ShaderPassContext& passContext);

// The hash of the property block of the object's renderer (0 without one).
int32_t GetRenderObjectPropertyBlockHash(const VisibleRenderer* node);

// Full depth textures: on OpenGL ES depth textures, depth cube maps and packed
// depth-stencil must all be there.
bool HasFullDepthTextureSupport();

// Depth and replacement passes the deferred paths use (drawn by their own loops).
void RenderObjectsDepth(RenderLoopContext& context, RenderObjectDataList& objects);
void RenderObjectsWithReplacement(RenderLoopContext& context, RenderObjectDataList& objects, Shader* shader,
                                  int32_t tagID);

// Two reflection probes and their blend, per renderer (all zero: no probe).
struct ReflectionProbeBlendInfo
{
    struct Probe
    {
        Vector3f center;
        Vector3f extent;
        TextureID texture;
        Vector4f hdrDecode;
        Vector4f position;
    };
    Probe probes[2];
    float blendFactor = 0.0f;
};

constexpr int32_t kSHCoefficientCount = 27;

// Writes a probe blend into the batch renderer's sheet and the device's built-in values,
// flushing pending draws first.
void SetReflectionProbeShaderParams(BatchRenderer& batch, const ReflectionProbeBlendInfo& info);
// Ambient SH the same way (27 coefficients: nine per channel, red, green, blue).
void SetSHShaderParams(BatchRenderer& batch, const float* coefficients);
// The seven SH vectors into the sheet (and the device's built-in values).
void SetSHConstants(ShaderPropertySheet& sheet, BuiltinShaderParamValues& builtins, const float* coefficients);

// A loop's current probe blend; applied zeroed at construction so every loop starts with
// both probe textures unset. Apply writes only when the values differ.
struct ReflectionProbeParamsState
{
    explicit ReflectionProbeParamsState(BatchRenderer& batch);
    void Apply(const ReflectionProbeBlendInfo& info);
    // Apply for the loop's default blend, which must not change while this state is used:
    // most renderers take it, so a run of them compares nothing.
    void ApplyDefault(const ReflectionProbeBlendInfo& defaults);

    ReflectionProbeBlendInfo current;
    BatchRenderer* batch;
    const ReflectionProbeBlendInfo* currentDefault = nullptr;
};

// A loop's current ambient SH; applied zeroed at construction.
struct SHParamsState
{
    explicit SHParamsState(BatchRenderer& batch);
    void Apply(const float* coefficients);

    float current[kSHCoefficientCount];
    float previous[kSHCoefficientCount];
    BatchRenderer* batch;
};

// A loop's lightmap scale-offsets ("talvo_LightmapST", "talvo_DynamicLightmapST") in the
// batch renderer's sheet and the device's built-in values. A lightmapped object that is not
// statically batched gets its renderer's own (a static batch's vertices carry theirs);
// every other object the defaults (1, 1, 0, 0), written again only after a lightmapped one
// changed them. Each change flushes the batch first. The forward and the light pre-pass
// loops share it.
class LightmapSTState
{
public:
    explicit LightmapSTState(BatchRenderer& batch);
    void SetDefault();
    void Apply(const BaseRenderer& renderer, bool staticBatched);
    bool IsDefault() const { return m_IsDefault; }

private:
    BatchRenderer* m_Batch;
    bool m_IsDefault = false;
};
