/*
 * Draws one camera's frame and feeds per-object shader values to the batches. DoRenderLoop
 * refreshes the shared context, turns the culled renderers into one record per material slot,
 * split by queue into opaque and transparent lists, and hands the opaque list to the chosen
 * lighting path. Skybox, opaque image filters and transparent objects follow in that order,
 * because each works on the picture left by the one before. The later helpers write probe, SH and
 * lightmap values into a BatchRenderer, flushing it first so that draws already queued keep their
 * old values. The small state classes remember what was last written to avoid needless flushes.
 */
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ReplacementPasses.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassState.h"
#include "Runtime/Shaders/RuntimeShader.h"

using Talvo::Material;

// Loop and context --------------------------------------------------------------------------

RenderLoop::RenderLoop(Camera& camera) : m_OpaqueObjects(kMemDynamicArray), m_TransparentObjects(kMemDynamicArray)
{
    // The context points back at the camera and at this very object, so a copied or moved loop
    // would carry a context that still refers to the old one.
    m_Context.camera = &camera;
    m_Context.renderLoop = this;
    m_Context.worldToCamera.SetIdentity();
}

RenderLoop::~RenderLoop() = default;

// The slot takes over the texture: CleanupAfterRendering hands whatever is stored here back to the
// temporary pool. An index outside the slot range is ignored.
void RenderLoop::SetBuiltinRenderTexture(int32_t index, RenderTexture* texture)
{
    if (index >= 0 && index < kRenderLoopTextureCount)
        m_BuiltinTextures[index] = texture;
}

RenderTexture* RenderLoop::GetBuiltinRenderTexture(int32_t index) const
{
    if (index < 0 || index >= kRenderLoopTextureCount)
        return nullptr;
    // This slot is answered from the live render target, so a texture stored under the same index
    // is not returned here.
    if (index == kRenderLoopTextureCurrentActive)
        return RenderTexture::GetActive(0);
    return m_BuiltinTextures[index];
}

// Has to run before the next PrepareFrame, which nulls the slots without giving their textures
// back.
void RenderLoop::CleanupAfterRendering()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    // Iterates by reference so that the slot itself is cleared. Slots become null even when there
    // is no pool to take the texture.
    for (RenderTexture*& texture : m_BuiltinTextures)
    {
        if (texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
    ReleaseGrabTextures();
}

// BuildRenderObjects depends on the matrix, position and sort mode set here, so this comes first
// in each render. It also empties both object lists, whose records point into the cull results of
// the previous render.
void RenderLoopContext::PrepareFrame(bool skip, bool replacementShader)
{
    worldToCamera = camera->GetWorldToCameraMatrix();
    cameraPosition = camera->GetPosition();
    const Rectf rect = camera->GetRenderTargetRect();
    targetRect[0] = rect.x;
    targetRect[1] = rect.y;
    targetRect[2] = rect.width;
    targetRect[3] = rect.height;
    const int32_t mode = camera->GetTransparencySortMode();
    // Mode 2 forces sorting by view depth and mode 1 by distance; other modes follow the
    // projection. For example, mode 0 gives 1 for an orthographic camera and 0 for a perspective
    // one.
    sortByViewDepth = mode == 2 ? 1 : mode == 1 ? 0 : (camera->GetOrthographic() ? 1 : 0);
    skipRenderables = skip ? 1 : 0;
    hasReplacementShader = replacementShader ? 1 : 0;
    renderLoop->m_OpaqueObjects.clear();
    renderLoop->m_TransparentObjects.clear();
    for (RenderTexture*& texture : renderLoop->m_BuiltinTextures)
        texture = nullptr;
}

RenderLoop* CreateRenderLoop(Camera& camera)
{
    return new RenderLoop(camera);
}

void DeleteRenderLoop(RenderLoop* loop)
{
    delete loop;
}

// Render objects ------------------------------------------------------------------------------

// The queue a replacement sub-shader asks for, else the replacement shader's own.
static int32_t ReplacementSubShaderQueue(const Shader& replacement, int32_t subShader)
{
    const Vantrel::ParsedShader* parsed = replacement.GetParsedShader();
    // An index outside the list, or an empty entry in it, falls back to the shader's own queue
    // instead of being dereferenced.
    if (parsed == nullptr || subShader < 0 || static_cast<size_t>(subShader) >= parsed->subShaders.size() ||
        parsed->subShaders[static_cast<size_t>(subShader)] == nullptr)
        return replacement.GetRenderQueue();
    // A queue of -1 means that the sub-shader names none.
    const int32_t queue = parsed->subShaders[static_cast<size_t>(subShader)]->queue;
    return queue != -1 ? queue : replacement.GetRenderQueue();
}

// Appends one record per material slot of each renderer that can be seen, without clearing the
// lists. The records keep pointers to the entries of visibleRenderers, so that array must not
// grow, shrink or be reordered while the lists are in use.
void BuildRenderObjects(RenderLoopContext& context, CullResults& cullResults, RenderObjectDataList& opaque,
                        RenderObjectDataList& transparent)
{
    Shader* replacement = cullResults.replacementShader;
    const int32_t replacementTag = cullResults.replacementTagID;
    ShaderReplaceData replaceData;
    replaceData.shader = replacement;
    replaceData.tagID = replacementTag;
    const Matrix4x4f& m = context.worldToCamera;
    const float* w = m.GetPtr();
    Material* defaultMaterial = nullptr;
    bool defaultLooked = false;
    // Many renderers share a material: each run of them resolves it (a locked look-up in
    // the object map) once. Nothing loads or destroys objects while the list is built.
    int32_t resolvedMaterialID = 0;
    // Starts as null beside ID 0, a pair that the loop never treats as a hit.
    Material* resolvedMaterial = nullptr;

    const size_t nodeCount = cullResults.visibleRenderers.size();
    for (size_t k = 0; k < nodeCount; ++k)
    {
        // Renderers lie all over the heap: ask for one a few nodes ahead while this one is read.
        if (k + kRendererPrefetchDistance < nodeCount)
            PrefetchRenderer(cullResults.visibleRenderers[k + kRendererPrefetchDistance].renderer);
        // Half as far ahead the renderer has arrived, and its material slots are asked for.
        if (k + kRendererPrefetchDistance / 2 < nodeCount)
            if (const BaseRenderer* ahead = cullResults.visibleRenderers[k + kRendererPrefetchDistance / 2].renderer)
                ahead->PrefetchMaterialSlots();
        VisibleRenderer& node = cullResults.visibleRenderers[k];
        BaseRenderer* renderer = node.renderer;
        // Renderers that exist only to cast shadows leave no record, so the colour passes never
        // see them.
        if (renderer == nullptr || renderer->GetCastShadows() == kShadowCastingShadowsOnly)
            continue;
        const Vector3f center = node.worldAABB.GetCenter();
        // The third row of the column-major view matrix gives the view-space z of the box centre.
        // It is negative in front of the camera: with an identity matrix, a centre at (0, 0, -5)
        // gives z = -5 and a viewDepth of 5.
        const float z = center.x * w[2] + center.y * w[6] + center.z * w[10] + w[14];
        float baseDistance = z;
        if (!context.sortByViewDepth)
        {
            // The squared distance is negated so that nearer objects get the larger value, just as
            // z does. An offset of (3, 4, 0) gives -25. No square root is needed, since only the
            // order matters.
            const Vector3f d = center - context.cameraPosition;
            baseDistance = -(d.x * d.x + d.y * d.y + d.z * d.z);
        }
        const float fudge = renderer->GetSortingFudge();
        const int32_t materialCount = renderer->GetMaterialCount();
        const int32_t staticBatch = renderer->GetStaticBatchMeshID();
        const uint16_t oddNegative =
            (node.transformType & kTransformTypeOddNegativeScale) != 0 ? kRenderObjectOddNegativeScale : 0;

        for (int32_t i = 0; i < materialCount; ++i)
        {
            const int32_t materialID = renderer->GetMaterialInstanceID(i);
            Material* material = resolvedMaterial;
            // ID 0 always takes the full look-up, since it cannot tell one slot from another. A
            // null result for any other ID is remembered too, so a run of slots with the same
            // unresolved material pays for one look-up.
            if (materialID == 0 || materialID != resolvedMaterialID)
            {
                material = dynamic_cast<Material*>(renderer->GetMaterial(i));
                resolvedMaterialID = materialID;
                resolvedMaterial = material;
            }
            if (material == nullptr)
            {
                // The flag, not the pointer, records the attempt, so a default material that comes
                // back null is not asked for again on every slot.
                if (!defaultLooked)
                {
                    defaultMaterial = Material::GetDefaultMaterial();
                    defaultLooked = true;
                }
                material = defaultMaterial;
            }
            if (material == nullptr)
                continue;
            Shader* shader = material->GetShader();
            int32_t subShader = -1;
            // A negative custom queue means that the material sets none; the queue then comes from
            // the replacement sub-shader or from the material's shader.
            int32_t queue = material->GetCustomRenderQueue();
            if (replacement != nullptr)
            {
                // Most materials carry no tag of their own: the value then comes from their
                // shader's active sub-shader, and no tag at all takes the first sub-shader.
                const int32_t value = replacementTag >= 0 ? material->GetTag(replacementTag) : -1;
                // A negative result means that the replacement shader has nothing for this
                // material, and the slot is left out of the render altogether.
                subShader = ChooseReplacementSubShader(shader, replaceData, value);
                if (subShader < 0)
                    continue;
                if (queue < 0)
                    queue = ReplacementSubShaderQueue(*replacement, subShader);
            }
            else if (queue < 0)
            {
                // A material without a shader still gets a queue, 2000, so that it can be sorted
                // into a list.
                queue = shader != nullptr ? shader->GetRenderQueue() : 2000;
            }

            RenderObjectData data;
            data.material = material;
            data.queueIndex = static_cast<int16_t>(queue);
            data.subsetIndex = static_cast<uint16_t>(renderer->GetSubsetIndex(i));
            // One 16-bit field carries both the mirrored-scale flag and the sub-shader index.
            // Readers must mask out the flag before using the index. Without a replacement shader
            // the index part holds the unset mark.
            data.subShaderIndex = static_cast<uint16_t>(
                oddNegative | (subShader < 0 ? kRenderObjectSubShaderUnset
                                             : static_cast<uint16_t>(subShader) & kRenderObjectSubShaderMask));
            data.materialIndex = static_cast<uint16_t>(i);
            data.lightmapIndices[0] = renderer->m_LightmapIndex;
            data.lightmapIndices[1] = renderer->m_LightmapIndexDynamic;
            data.staticBatchIndex = staticBatch;
            // A positive fudge makes the object count as farther away: a base of -25 with a fudge
            // of 2 becomes -27. In distance mode the fudge therefore works in squared units, in
            // depth mode in plain ones.
            data.sortDistance = baseDistance - fudge;
            data.viewDepth = -z;
            // Points into the cull results rather than at a copy, which ties the record's lifetime
            // to them.
            data.node = &node;
            data.shader = replacement != nullptr ? replacement : shader;
            data.secondaryOrder = renderer->GetSecondarySortOrder();
            // The last opaque queue itself still counts as opaque; the first value above it goes
            // to the transparent list.
            data.sortingKey = renderer->m_SortingKey;
            (queue <= kLastOpaqueRenderQueue ? opaque : transparent).push_back(data);
        }
    }
}

// The loop ---------------------------------------------------------------------------------------

namespace
{
// Puts the device's wireframe state back and lets go of the per-render pointers however
// DoRenderLoop ends.
struct RenderLoopScope
{
    // Reads the wireframe state on construction, so the scope must be created before anything in
    // the render changes it.
    RenderLoopScope(RenderLoopContext& c, GfxDevice& d) : context(c), device(d), wireframe(d.GetWireframe()) {}
    ~RenderLoopScope()
    {
        // The cull results and the shadow cache belong to the caller and may be gone after the
        // render, so the context, which lives on with the loop, must not keep them.
        context.cullResults = nullptr;
        context.shadowCullData = nullptr;
        context.shadowMapCache = nullptr;
        device.SetWireframe(wireframe);
    }
    RenderLoopContext& context;
    GfxDevice& device;
    bool wireframe;
};

} // namespace

// The context's pointers are valid only during this call. Each stage reads the queue range from
// the context, so the range is set before the stage that it belongs to.
void DoRenderLoop(RenderLoop& loop, int32_t renderingPath, CullResults& cullResults, ShadowMapCache* shadowMapCache,
                  bool skipRenderables)
{
    GfxDevice& device = GetGfxDevice();
    RenderLoopContext& context = loop.GetContext();
    Camera& camera = *context.camera;
    // Created before the context pointers are filled, so that they are cleared on every way out
    // from here on.
    RenderLoopScope scope(context, device);
    context.cullResults = &cullResults;
    context.shadowCullData = cullResults.shadowCullData;
    context.shadowMapCache = shadowMapCache;
    // Must precede BuildRenderObjects: it empties the lists and computes the camera values used
    // for sorting.
    context.PrepareFrame(skipRenderables, cullResults.replacementShader != nullptr);
    BuildRenderObjects(context, cullResults, loop.GetOpaqueObjects(), loop.GetTransparentObjects());

    device.SetSRGBWrite(GetActiveColorSpace() == 1);

    context.renderQueueStart = kOpaqueQueueRangeStart;
    context.renderQueueEnd = kOpaqueQueueRangeEnd;
    // The list lives on this stack frame and pathResults only points to it. The deferred and
    // pre-pass loops put in the objects they cannot draw, and RenderForwardLeftovers draws them
    // afterwards.
    RenderObjectDataList leftovers(kMemDynamicArray);
    PathLoopResults pathResults;
    pathResults.leftovers = &leftovers;
    if (renderingPath == kRenderPathDeferred || renderingPath == kRenderPathPrePass)
    {
        if (renderingPath == kRenderPathDeferred)
            DoDeferredRenderLoop(context, loop.GetOpaqueObjects(), pathResults);
        else
            DoPrePassRenderLoop(context, loop.GetOpaqueObjects(), pathResults);
        RenderForwardLeftovers(renderingPath, context, cullResults, pathResults);
    }
    else
    {
        DoForwardRenderLoop(context, loop.GetOpaqueObjects(), true, false, cullResults.activeLights, true, 0);
    }
    // Frees the memory before the rest of the frame. pathResults stays in use below, but only for
    // its depth textures.
    leftovers.clear_dealloc();

    // Drawn after the opaque objects, so that depth testing can limit it to uncovered pixels, and
    // before the transparent ones, which have to blend over it.
    camera.RenderSkybox();
    // Runs between the two object lists, so these filters see opaque objects and sky but no
    // transparent objects.
    RenderImageFilters(loop, AsRenderTexture(camera.GetTargetTexture()), true);

    context.renderQueueStart = kTransparentQueueRangeStart;
    context.renderQueueEnd = kTransparentQueueRangeEnd;
    DoForwardRenderLoop(context, loop.GetTransparentObjects(), false, false, cullResults.activeLights, false, 0);

    // Transparent objects were not in the list given to the lighting path, so they are added to
    // the depth textures here. Passing false for skipDepth lets both textures be updated.
    AddForwardObjectsToDepthTextures(camera, pathResults.depthTexture, pathResults.depthNormalsTexture,
                                     loop.GetTransparentObjects(), cullResults, pathResults.depthHasOwnBuffer, false,
                                     kCameraRenderSetTarget | kCameraRenderIntoFilterResult, *g_ShaderPassContext);
}

void RenderForwardLeftovers(int32_t renderingPath, RenderLoopContext& context, CullResults& cullResults,
                            const PathLoopResults& pathResults)
{
    // Also covers a path that drew everything itself: the fog setting and render targets then stay
    // untouched.
    if (pathResults.leftovers == nullptr || pathResults.leftovers->empty())
        return;
    // The deferred path fogged its objects already: the forward leftovers draw without fog.
    RenderSettings* settings = renderingPath == kRenderPathDeferred ? FindRenderSettings() : nullptr;
    // Remembers the user's setting, which is put back only after both draws below. On the pre-pass
    // path settings is null and fog stays as it was.
    const bool fog = settings != nullptr && settings->m_Fog;
    if (settings != nullptr)
        settings->SetUseFog(false);
    DoForwardRenderLoop(context, *pathResults.leftovers, true, true, cullResults.activeLights, false,
                        kCameraRenderDontCopyTarget);
    // skipDepth is true here, so the leftovers are added to the depth-normals texture only.
    AddForwardObjectsToDepthTextures(*context.camera, pathResults.depthTexture, pathResults.depthNormalsTexture,
                                     *pathResults.leftovers, cullResults, pathResults.depthHasOwnBuffer, true,
                                     kCameraRenderSetTarget, *g_ShaderPassContext);
    if (settings != nullptr)
        settings->SetUseFog(fog);
}

// Objects without a node or renderer share the hash 0.
int32_t GetRenderObjectPropertyBlockHash(const VisibleRenderer* node)
{
    if (node == nullptr || node->renderer == nullptr)
        return 0;
    return GetPropertyBlockHash(node->renderer->GetPropertyBlock());
}

// On OpenGL ES, depth textures alone are not enough: cube render textures and depth-stencil
// textures must be there too. Elsewhere the first capability decides.
bool HasFullDepthTextureSupport()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.isOpenGLES)
        return caps.hasDepthTextures != 0;
    return caps.hasDepthTextures && caps.hasCubeRenderTextures && caps.hasDepthStencilTextures;
}

// Bit 1 of the camera's depth mode asks for the depth texture and bit 2 for depth with normals, so
// mode 3 updates both and mode 2 only the second. A null depthTexture ends the call for both. Each
// block that changes the render target sets the camera up again afterwards.
void AddForwardObjectsToDepthTextures(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                      RenderObjectDataList& objects, CullResults& cullResults, bool depthHasOwnBuffer,
                                      bool skipDepth, uint32_t renderFlags, ShaderPassContext& passContext)
{
    if (depthTexture == nullptr || objects.empty())
        return;
    RenderLoopContext& context = camera.GetRenderLoop().GetContext();
    // Taken before any target changes, because both blocks may need the depth surface that the
    // scene was drawn with.
    RenderSurfaceBase* currentDepth = GetGfxDevice().GetActiveRenderDepthSurface();
    if (!skipDepth && HasFullDepthTextureSupport() && (camera.GetDepthTextureMode() & 1) != 0)
    {
        // A texture with its own depth buffer is bound whole. Otherwise its colour surface is
        // paired with the scene's depth surface, so hidden parts of these objects are rejected
        // against what is already drawn.
        if (depthHasOwnBuffer)
        {
            RenderTexture::SetActive(depthTexture, 0, -1, 0);
        }
        else
        {
            RenderSurfaceBase* color = depthTexture->GetColorSurface();
            RenderTexture::SetActiveSurfaces(1, &color, currentDepth, &depthTexture, 0, -1, 0);
        }
        RenderObjectsDepth(context, objects);
        camera.SetupRender(passContext, renderFlags);
    }
    (void)cullResults;
    if (depthNormalsTexture != nullptr && (camera.GetDepthTextureMode() & 2) != 0)
    {
        Shader* shader = Camera::GetDepthNormalsShader();
        // Leaves before the targets are switched, so there is nothing to set back.
        if (shader == nullptr)
            return;
        RenderSurfaceBase* color = depthNormalsTexture->GetColorSurface();
        RenderTexture::SetActiveSurfaces(1, &color, currentDepth, &depthNormalsTexture, 0, -1, 0);
        // The tag ID is looked up on the first call and kept for the life of the program.
        static const int32_t renderType = GetShaderTagID("RenderType");
        RenderObjectsWithReplacement(context, objects, shader, renderType);
        camera.SetupRender(passContext, renderFlags);
    }
}

// Image filters -------------------------------------------------------------------------------

void RenderImageFilters(RenderLoop& loop, RenderTexture* target, bool afterOpaque)
{
    Camera& camera = *loop.GetContext().camera;
    RunCommandBuffers(camera, afterOpaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects);
    ImageFilterChain& chain = loop.GetImageFilters();
    const bool renderIntoTexture = camera.CalculateNeedsImageFilterTarget();
    // A camera that rendered into the chain's scene texture without any filter (the
    // lighting paths) still needs the end-of-frame run: it copies the picture to the
    // target and gives the pooled textures back.
    const bool handOver = !afterOpaque && renderIntoTexture && chain.GetSceneTexture() != nullptr;
    if (chain.HasFilters() || handOver)
    {
        const bool screenComposite = camera.GetUsesScreenForCompositing(renderIntoTexture);
        if (screenComposite)
        {
            // When the picture is on the screen, filters need a texture copy to read from. After
            // the opaque objects the copy is made only if an opaque filter exists; null means that
            // no copy is needed.
            RenderTexture* fill = afterOpaque ? (chain.HasOpaqueFilters() ? chain.GetSceneTexture() : nullptr)
                                              : chain.GetTargetAfterOpaque(renderIntoTexture, true);
            if (fill != nullptr)
            {
                GfxDevice& device = GetGfxDevice();
                device.ResetActiveTargetsContentState();
                RectInt rect = AdjustRectForTarget(device, RoundRectToRectInt(camera.GetPixelRect()));
                // Keeps the grab within the texture: a 1920 x 1080 camera area and a 1280 x 720
                // texture give a 1280 x 720 grab, with the same corner.
                if (rect.width > fill->GetWidth())
                    rect.width = fill->GetWidth();
                if (rect.height > fill->GetHeight())
                    rect.height = fill->GetHeight();
                RenderTexture::GrabPixels(fill, rect.x, rect.y, rect.width, rect.height);
                RenderTexture::SetVerticalTexelSizeSign(fill, false);
            }
        }
        chain.Run(target, renderIntoTexture, afterOpaque, screenComposite, camera.GetHDRActive());
        // Later drawing, such as the transparent objects, must land on the filtered picture, so
        // the camera is pointed at the texture that holds it.
        if (!screenComposite && afterOpaque)
            camera.SetCurrentTargetTexture(chain.GetTargetAfterOpaque(renderIntoTexture, false));
    }
    RunCommandBuffers(camera, afterOpaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects);
}

// Probe and SH parameters ------------------------------------------------------------------------

namespace
{
// Pairs a shader vector's name with its built-in number, looked up once. Only the pointer to the
// name is kept, so the string must outlive the object; string literals do.
struct BuiltinVector
{
    explicit BuiltinVector(const char* n) : name(n)
    {
        // The tables must be filled before the search. Asking here makes it independent of which
        // of these objects is created first.
        InitBuiltinParamNameTables();
        FindBuiltinVectorParam(n, number);
    }
    void Set(ShaderPropertySheet& sheet, BuiltinShaderParamValues& builtins, const Vector4f& value) const
    {
        // A name that is not built in keeps the number -1 and goes to the property sheet only; a
        // built-in one is written to both places.
        if (number >= 0)
            builtins.SetVectorParam(number, value);
        sheet.SetVector(GetPropertyNameID(name), value);
    }
    const char* name;
    int number = -1;
};

struct BuiltinTexture
{
    explicit BuiltinTexture(const char* n) : name(n)
    {
        InitBuiltinParamNameTables();
        FindBuiltinTextureParam(n, number);
    }
    void Set(ShaderPropertySheet& sheet, BuiltinShaderParamValues& builtins, TextureID texture) const
    {
        if (number >= 0)
        {
            BuiltinTextureParamValue& value = builtins.GetWritableTextureParam(number);
            value.textureID = texture.m_ID;
            // Dimension and ID are set together, and always as a cube map, so this type suits cube
            // textures only.
            value.textureDimension = kTexDimCube;
        }
        sheet.SetTextureID(GetPropertyNameID(name), texture, kTexDimCube);
    }
    const char* name;
    int number = -1;
};

// Filled by position in SetReflectionProbeShaderParams. The four vectors share one type, so
// reordering them would still compile but send values to the wrong shader parameters.
struct ProbeNames
{
    BuiltinTexture cube;
    BuiltinVector hdr;
    BuiltinVector boxMin;
    BuiltinVector boxMax;
    BuiltinVector position;
};
} // namespace

void SetReflectionProbeShaderParams(BatchRenderer& batch, const ReflectionProbeBlendInfo& info)
{
    static const ProbeNames names[2] = {
        {BuiltinTexture("talvo_SpecCube0"), BuiltinVector("talvo_SpecCube0_HDR"),
         BuiltinVector("talvo_SpecCube0_BoxMin"), BuiltinVector("talvo_SpecCube0_BoxMax"),
         BuiltinVector("talvo_SpecCube0_ProbePosition")},
        {BuiltinTexture("talvo_SpecCube1"), BuiltinVector("talvo_SpecCube1_HDR"),
         BuiltinVector("talvo_SpecCube1_BoxMin"), BuiltinVector("talvo_SpecCube1_BoxMax"),
         BuiltinVector("talvo_SpecCube1_ProbePosition")},
    };
    // Queued draws have to go out before the values they rely on are overwritten.
    batch.Flush();
    ShaderPropertySheet& sheet = batch.GetProperties();
    BuiltinShaderParamValues& builtins = batch.GetBuiltinParamValues();
    for (int p = 0; p < 2; ++p)
    {
        const ReflectionProbeBlendInfo::Probe& probe = info.probes[p];
        const ProbeNames& n = names[p];
        // Centre and half size become box corners: centre (0, 1, 0) with extent (5, 2, 5) gives
        // (-5, -1, -5) and (5, 3, 5).
        const Vector3f min = probe.center - probe.extent;
        const Vector3f max = probe.center + probe.extent;
        n.cube.Set(sheet, builtins, probe.texture);
        n.hdr.Set(sheet, builtins, probe.hdrDecode);
        // The blend factor travels in the fourth component of the first probe's box minimum; the
        // second probe has 1 there.
        n.boxMin.Set(sheet, builtins, Vector4f(min.x, min.y, min.z, p == 0 ? info.blendFactor : 1.0f));
        n.boxMax.Set(sheet, builtins, Vector4f(max.x, max.y, max.z, 1.0f));
        n.position.Set(sheet, builtins, probe.position);
    }
}

// Expects 27 floats: nine coefficients for red, then nine for green and nine for blue. It does not
// flush, so a caller passing a batch's own sheet must do that first, as SetSHShaderParams does.
void SetSHConstants(ShaderPropertySheet& sheet, BuiltinShaderParamValues& builtins, const float* c)
{
    static const BuiltinVector names[7] = {
        BuiltinVector("talvo_SHAr"), BuiltinVector("talvo_SHAg"), BuiltinVector("talvo_SHAb"),
        BuiltinVector("talvo_SHBr"), BuiltinVector("talvo_SHBg"), BuiltinVector("talvo_SHBb"),
        BuiltinVector("talvo_SHC"),
    };
    sheet.ReserveProperties(7);
    for (int k = 0; k < 3; ++k)
    {
        const float* ck = c + 9 * k;
        // The linear terms are reordered to x, y, z. The z-squared term has the form c6 * (3z² -
        // 1), and its constant part is folded into w here. With ck[0] = 0.5 and ck[6] = 0.1, w is
        // 0.4.
        names[k].Set(sheet, builtins, Vector4f(ck[3], ck[1], ck[2], ck[0] - ck[6]));
    }
    for (int k = 0; k < 3; ++k)
    {
        const float* ck = c + 9 * k;
        // The factor 3 is the other half of that split. With ck[6] = 0.1 the third component is
        // 0.3, so at z = 1 the term adds 0.3 - 0.1 = 0.2.
        names[3 + k].Set(sheet, builtins, Vector4f(ck[4], ck[5], 3.0f * ck[6], ck[7]));
    }
    // The ninth coefficient of each colour, at index 8 + 9k, shares one vector across red, green
    // and blue.
    names[6].Set(sheet, builtins, Vector4f(c[8], c[17], c[26], 1.0f));
}

void SetSHShaderParams(BatchRenderer& batch, const float* coefficients)
{
    batch.Flush();
    SetSHConstants(batch.GetProperties(), batch.GetBuiltinParamValues(), coefficients);
}

static bool SameProbeBlend(const ReflectionProbeBlendInfo& a, const ReflectionProbeBlendInfo& b)
{
    for (int p = 0; p < 2; ++p)
    {
        const ReflectionProbeBlendInfo::Probe& x = a.probes[p];
        const ReflectionProbeBlendInfo::Probe& y = b.probes[p];
        if (!(x.center == y.center) || !(x.extent == y.extent) || x.texture != y.texture ||
            !(x.hdrDecode == y.hdrDecode) || !(x.position == y.position))
            return false;
    }
    return a.blendFactor == b.blendFactor;
}

// Writes the initial blend at once, so that current matches the batch from the start. Otherwise a
// first Apply with equal values would be skipped while the batch still held something else.
ReflectionProbeParamsState::ReflectionProbeParamsState(BatchRenderer& b) : batch(&b)
{
    current = ReflectionProbeBlendInfo();
    SetReflectionProbeShaderParams(b, current);
}

void ReflectionProbeParamsState::Apply(const ReflectionProbeBlendInfo& info)
{
    if (SameProbeBlend(info, current))
        return;
    current = info;
    // The values no longer come from the remembered defaults object, so the next ApplyDefault must
    // compare again.
    currentDefault = nullptr;
    SetReflectionProbeShaderParams(*batch, current);
}

void ReflectionProbeParamsState::ApplyDefault(const ReflectionProbeBlendInfo& defaults)
{
    // Compares addresses, not contents: a defaults object changed in place after being applied
    // would not be noticed here.
    if (currentDefault == &defaults)
        return;
    Apply(defaults);
    // Set after Apply, which clears it whenever the values differ.
    currentDefault = &defaults;
}

// Sends the all-zero starting set to the batch so that the comparison in Apply is valid from the
// first call.
SHParamsState::SHParamsState(BatchRenderer& b) : current(), previous(), batch(&b)
{
    SetSHShaderParams(b, current);
}

void SHParamsState::Apply(const float* coefficients)
{
    // A byte comparison: 0.0 and -0.0 count as different, which costs only an extra flush. The
    // caller's array must be at least as long as current.
    if (std::memcmp(coefficients, current, sizeof(current)) == 0)
        return;
    // The outgoing set has to be saved before the next line overwrites it.
    std::memcpy(previous, current, sizeof(current));
    std::memcpy(current, coefficients, sizeof(current));
    SetSHShaderParams(*batch, current);
}

namespace
{
const BuiltinVector& LightmapSTName()
{
    static const BuiltinVector name("talvo_LightmapST");
    return name;
}

const BuiltinVector& DynamicLightmapSTName()
{
    static const BuiltinVector name("talvo_DynamicLightmapST");
    return name;
}
} // namespace

LightmapSTState::LightmapSTState(BatchRenderer& batch) : m_Batch(&batch)
{
    SetDefault();
}

// A tiling of 1 and an offset of 0 leave lightmap coordinates unchanged. Both the baked and the
// dynamic vector are reset together, so the one flag describes the pair.
void LightmapSTState::SetDefault()
{
    m_Batch->Flush();
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    LightmapSTName().Set(m_Batch->GetProperties(), m_Batch->GetBuiltinParamValues(), identity);
    DynamicLightmapSTName().Set(m_Batch->GetProperties(), m_Batch->GetBuiltinParamValues(), identity);
    m_IsDefault = true;
}

// Only a lightmapped renderer outside a static batch gets its own tiling and offset, and each such
// call flushes. The rest share the default values, so a run of them flushes at most once.
void LightmapSTState::Apply(const BaseRenderer& renderer, bool staticBatched)
{
    // Index values from 0xFFFE up count as having no lightmap. One usable index of the two is
    // enough, and both vectors are then sent.
    const bool lightmapped = renderer.m_LightmapIndex < 0xFFFE || renderer.m_LightmapIndexDynamic < 0xFFFE;
    if (!staticBatched && lightmapped)
    {
        m_Batch->Flush();
        LightmapSTName().Set(m_Batch->GetProperties(), m_Batch->GetBuiltinParamValues(),
                             renderer.m_LightmapTilingOffset);
        DynamicLightmapSTName().Set(m_Batch->GetProperties(), m_Batch->GetBuiltinParamValues(),
                                    renderer.m_LightmapTilingOffsetDynamic);
        m_IsDefault = false;
    }
    else if (!m_IsDefault)
    {
        SetDefault();
    }
}
