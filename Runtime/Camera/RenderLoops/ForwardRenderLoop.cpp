/*
 * Draws one list of culled objects with forward lighting. Prepare gives each drawable object a
 * block of lights and one entry per usable pass, and notes which lights need shadow maps for the
 * receivers it meets. StartShadowJobs then takes those maps from the camera's cache or starts jobs
 * for them while the entries are sorted, and DrawSorted renders the maps, waits for the sort and
 * draws. The calls have to come in that order, because each reads what the one before it left in
 * the loop object. Entries refer to objects by index and light blocks are found by byte offset, so
 * neither the object list nor the blocks may change once the sort has begun.
 */
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/ForwardLighting.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ParallelSort.h"
#include "Runtime/Camera/RenderLoops/PassDrawHelpers.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/ShadowCasterRendering.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/ShadowReceiving.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/LightmapSetup.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{

constexpr uint16_t kLightmapNone = 0xFFFE; // static indices at or above it mean none
// Sizes only the reservation in Prepare: 100 objects reserve 16000 bytes. Blocks vary in length,
// and the array still grows when they need more.
constexpr size_t kLightBlockBytesPerObject = 160;

int32_t ShaderID(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

int32_t MaterialID(const Talvo::Material* material)
{
    return material != nullptr ? material->GetInstanceID() : 0;
}

// -1: a < b, 1: a > b, 0: the same shader and material.
int CompareShaderAndMaterial(const RenderObjectData& a, const RenderObjectData& b)
{
    // The pointers tell whether the two differ and the instance IDs which goes first, so the order
    // doesn't depend on where the objects lie in memory.
    if (a.shader != b.shader)
        return ShaderID(a.shader) < ShaderID(b.shader) ? -1 : 1;
    if (a.material != b.material)
        return MaterialID(a.material) < MaterialID(b.material) ? -1 : 1;
    return 0;
}

// The scene's renderables by queue, walked once per run.
struct RenderableCursor
{
    // DrawUpTo stops at the first queue above its limit, so the pairs have to be in ascending
    // queue order.
    std::vector<std::pair<int32_t, Renderable*>> renderables;
    // Moves forward only, so a renderable passed once is never drawn again by this cursor.
    size_t next = 0;

    RenderableCursor()
    {
        if (const RenderManager* manager = GetRenderManagerPtr())
            manager->ForEachRenderable(
                [this](int32_t queue, Renderable* renderable) { renderables.emplace_back(queue, renderable); });
    }
    // Passes over the ones below start and draws those up to and including last.
    void DrawUpTo(int32_t start, int32_t last, Camera& camera, ShaderPassContext& context)
    {
        // With queues 1000, 2450 and 3000, start 2000 and last 2450, the first is passed over
        // undrawn, the second is drawn, and next stays at the third for a later call.
        for (; next < renderables.size() && renderables[next].first <= last; ++next)
            if (renderables[next].first >= start)
                renderables[next].second->RenderRenderable(camera, &context);
    }
};

// Zero means no shadows and also covers a missing light or missing shared data, so callers may
// hand in a block's main light without testing it. A non-zero result implies that both pointers
// are set.
int32_t LightShadowType(const ActiveLight* light)
{
    return light != nullptr && light->sharedData != nullptr ? light->sharedData->m_Shadows.m_Type : 0;
}

// The key under which a light's shadow map is looked up and stored in the camera's cache.
int32_t LightIdentifier(const ActiveLight& light)
{
    return light.sharedData != nullptr ? light.sharedData->m_Owner : 0;
}

// A light whose shadow map this run renders or takes from the camera's cache.
struct ForwardShadowLight
{
    // Null marks an unused record, which only the main one can be.
    ActiveLight* light = nullptr;
    // Stays null until there is a map to sample; the draw loop applies shadows only from records
    // that have one.
    RenderTexture* texture = nullptr;
    Matrix4x4f worldToShadow = Matrix4x4f::identity;
    // Grows to enclose the world box of each receiver collected for this light, and is what the
    // shadow map job is prepared for.
    MinMaxAABB receiverBounds;
    // Set when the cache already holds this light's map, in which case no job is made, or after
    // this run has inserted its own.
    CachedShadowMap* cached = nullptr;
    // Held by the record until ReleaseShadowJobs. It is filled in only after collecting has ended,
    // so growing the list of records never copies one that holds a job.
    ShadowMapJobHeader* job = nullptr;
};

// State of a single run over a single object list; the context and the list are borrowed and must
// outlive it.
class ForwardRenderLoop
{
public:
    ForwardRenderLoop(RenderLoopContext& context, RenderObjectDataList& objects)
        : m_Context(context), m_Objects(objects), m_LightOffsets(kMemTempAlloc), m_LightBlocks(kMemTempAlloc),
          m_Entries(kMemTempJobAlloc)
    {
    }

    // Drawing leaves the job headers with their records, so this is where they are given back,
    // whether or not they were rendered.
    ~ForwardRenderLoop() { ReleaseShadowJobs(); }

    void Prepare(bool opaque);
    // Looks every shadow light up in the camera's cache and starts the jobs of the others.
    void StartShadowJobs();
    void DrawSorted(JobFence& sortFence, bool noBatching, bool clearFirst, bool opaque, uint32_t flags);

    dynamic_array<ForwardPassEntry>& GetEntries() { return m_Entries; }

private:
    // The reference points into the growing byte array, so it holds only until the next block is
    // appended or dropped. An object that Prepare skipped has the placeholder offset 0, but no
    // entry names it, so the draw loop never asks for its block.
    const ForwardLightBlock& GetBlock(int32_t objectIndex) const
    {
        return *reinterpret_cast<const ForwardLightBlock*>(m_LightBlocks.data() + m_LightOffsets[objectIndex]);
    }
    void AppendEmptyBlock(const ForwardLightParams& params);
    void RunCommandBuffers(int32_t cameraEvent);
    void CollectShadowLights(const ForwardLightBlock& block, const VisibleRenderer& node,
                             const Vantrel::SubShader& subShader);
    void AddAdditionalShadowLight(const AABB& bounds, ActiveLight& light);
    ForwardShadowLight* FindShadowLight(const ActiveLight* light);
    void PrepareShadowLight(ForwardShadowLight& record);
    void RenderLightShadows(ForwardShadowLight& record, bool softAllowed, ShaderPassContext& context);
    void RenderLightShadowMask(CachedShadowMap& data, const ActiveLight& light, ShaderPassContext& context);
    bool Receives(const VisibleRenderer& node) const;
    void ApplyShadow(const ForwardShadowLight& record, bool screenSpace, bool softAllowed, ShaderPassContext& context);
    void ReleaseShadowJobs();

    RenderLoopContext& m_Context;
    RenderObjectDataList& m_Objects;
    // One byte offset into m_LightBlocks per object, by object index; several objects may share an
    // offset.
    dynamic_array<int32_t> m_LightOffsets;
    dynamic_array<uint8_t> m_LightBlocks;
    // Sorted in place, possibly by jobs, so after the sort starts nothing may read or change it
    // until the sort fence is synced.
    dynamic_array<ForwardPassEntry> m_Entries;

    // Decided in Prepare; while false no shadow light is collected, so the rest of the shadow work
    // finds nothing to do.
    bool m_ShadowsAllowed = false;
    // True once StartShadowJobs is left with at least one record; otherwise the draw loop skips
    // the shadow steps.
    bool m_ShadowsInPlay = false;
    float m_ShadowDistance = 0.0f;
    float m_ShadowFadeDistance = 0.0f;
    // Belongs to the first shadowed main light that a receiver brings. Objects with another main
    // light put theirs among the additional records.
    ForwardShadowLight m_MainShadow;
    dynamic_array<ForwardShadowLight> m_AdditionalShadows{kMemTempAlloc};
};

// Used for an object without cull results or without a node: the block carries the ambient light
// and no main, additional or vertex lights.
void ForwardRenderLoop::AppendEmptyBlock(const ForwardLightParams& params)
{
    const size_t offset = m_LightBlocks.size();
    m_LightBlocks.resize_uninitialized(offset + sizeof(ForwardLightBlock));
    // Zeroed whole, padding included: blocks are compared byte for byte.
    ForwardLightBlock block;
    std::memset(&block, 0, sizeof(block));
    std::memcpy(block.sh, params.ambientSH, sizeof(block.sh));
    block.lastAdditionalFade = 1.0f;
    block.vertexFade = 1.0f;
    std::memcpy(m_LightBlocks.data() + offset, &block, sizeof(block));
}

void ForwardRenderLoop::RunCommandBuffers(int32_t cameraEvent)
{
    if (m_Context.camera != nullptr)
        ::RunCommandBuffers(*m_Context.camera, cameraEvent);
}

// Collecting and drawing both ask this, so they agree on which objects take shadows. Without
// shadow cull data nothing receives.
bool ForwardRenderLoop::Receives(const VisibleRenderer& node) const
{
    return node.renderer != nullptr && node.renderer->GetReceiveShadows() && m_Context.shadowCullData != nullptr &&
           m_Context.shadowCullData->IntersectAABB(node.worldAABB);
}

ForwardShadowLight* ForwardRenderLoop::FindShadowLight(const ActiveLight* light)
{
    // An unused main record has a null light, so without this test a null argument would match it
    // and return an empty record.
    if (light == nullptr)
        return nullptr;
    if (m_MainShadow.light == light)
        return &m_MainShadow;
    for (ForwardShadowLight& record : m_AdditionalShadows)
        if (record.light == light)
            return &record;
    return nullptr;
}

void ForwardRenderLoop::AddAdditionalShadowLight(const AABB& bounds, ActiveLight& light)
{
    // There is one record per light: a light met again only widens the box of the record it has,
    // so its map is prepared once for all the receivers.
    const MinMaxAABB box(bounds);
    for (ForwardShadowLight& record : m_AdditionalShadows)
    {
        if (record.light == &light)
        {
            record.receiverBounds.Encapsulate(box);
            return;
        }
    }
    // A spot or point light whose whole sphere lies beyond the shadow distance casts nothing
    // anyone here can see.
    if (light.type != kLightDirectional && light.sharedData != nullptr)
    {
        // The matrix is stored by columns, so elements 2, 6, 10 and 14 form its third row. The
        // camera looks along negative z, and the minus sign makes the depth positive in front of
        // it. At shadow distance 50, a light at depth 60 with range 5 is dropped (55 is beyond
        // 50), while one with range 15 is kept (45 is not).
        const Matrix4x4f& m = m_Context.worldToCamera;
        const Vector3f p = light.sharedData->GetWorldPosition();
        const float depth = -(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
        if (depth - light.sharedData->m_Range > m_ShadowDistance)
            return;
    }
    ForwardShadowLight record;
    record.light = &light;
    record.receiverBounds = box;
    m_AdditionalShadows.push_back(record);
}

void ForwardRenderLoop::CollectShadowLights(const ForwardLightBlock& block, const VisibleRenderer& node,
                                            const Vantrel::SubShader& subShader)
{
    // Only receivers enlarge a light's bounds, so a light that reaches no receiver gets no map.
    if (!Receives(node))
        return;
    if (LightShadowType(block.mainLight) != 0)
    {
        // If two objects have main light A and a third has B, A takes the main record with a box
        // around the first two, and B gets an additional record.
        if (m_MainShadow.light == nullptr || m_MainShadow.light == block.mainLight)
        {
            m_MainShadow.light = block.mainLight;
            m_MainShadow.receiverBounds.Encapsulate(MinMaxAABB(node.worldAABB));
        }
        else
            AddAdditionalShadowLight(node.worldAABB, *block.mainLight);
    }
    // This limits only the additional lights: the main light above is collected whatever the add
    // pass supports.
    if (!subShader.forwardAddSupportsShadows)
        return;
    ActiveLight* const* lights = block.GetLights();
    for (int32_t j = 0; j < block.additionalCount; ++j)
    {
        ActiveLight* light = lights[j];
        if (light != nullptr && LightShadowType(light) != 0 && light->shadowsVisible != 0 &&
            light != m_MainShadow.light)
            AddAdditionalShadowLight(node.worldAABB, *light);
    }
}

void ForwardRenderLoop::PrepareShadowLight(ForwardShadowLight& record)
{
    ShadowMapCache* cache = m_Context.shadowMapCache;
    // The cache is asked first and by light alone; on a hit no job is prepared and the receiver
    // bounds go unused.
    record.cached = cache != nullptr ? cache->Find(LightIdentifier(*record.light)) : nullptr;
    if (record.cached != nullptr || m_Context.cullResults == nullptr)
        return;
    // Gives flat receivers some thickness: a floor whose box has y from 0 to 0 is passed on as
    // -0.01 to 0.01.
    const Vector3f grow(0.01f, 0.01f, 0.01f);
    record.receiverBounds = MinMaxAABB(record.receiverBounds.m_Min - grow, record.receiverBounds.m_Max + grow);
    // The result may be null. The main record is then reset, while an additional one stays in the
    // list without a texture.
    record.job = PrepareShadowMap(*m_Context.cullResults, *record.light, record.receiverBounds);
}

void ForwardRenderLoop::StartShadowJobs()
{
    if (m_MainShadow.light != nullptr)
    {
        PrepareShadowLight(m_MainShadow);
        if (m_MainShadow.cached != nullptr)
            m_MainShadow.texture = m_MainShadow.cached->shadowMap;
        else if (m_MainShadow.job == nullptr)
            m_MainShadow = ForwardShadowLight(); // no main-light shadows in this run
    }
    // A record that gets neither a cached map nor a job is kept but does no harm: DrawSorted
    // doesn't render it, its texture stays null, and a light that finds it is drawn unshadowed.
    for (ForwardShadowLight& record : m_AdditionalShadows)
    {
        PrepareShadowLight(record);
        if (record.cached != nullptr)
        {
            record.texture = record.cached->shadowMap;
            record.worldToShadow = record.cached->worldToShadow[0];
        }
    }
    // Read after the main record may have been reset above, so a lone main light without a job
    // leaves shadows off for the run.
    m_ShadowsInPlay = m_MainShadow.light != nullptr || !m_AdditionalShadows.empty();
}

void ForwardRenderLoop::RenderLightShadows(ForwardShadowLight& record, bool softAllowed, ShaderPassContext& context)
{
    const int32_t shadowType = LightShadowType(record.light);
    // The keywords select the light type and the shadow type for what is rendered below. They are
    // the caller's to clear, since not every way through this method does so.
    SetShadowKeywords(context, record.light->type, shadowType, false, softAllowed);
    GetGfxDevice().SetViewMatrix(m_Context.worldToCamera);

    // A local copy, so that swapping the map for the screen-space mask below doesn't alter a
    // cached entry.
    CachedShadowMap data;
    const bool fromCache = record.cached != nullptr;
    if (fromCache)
        data = *record.cached;
    else if (record.job != nullptr)
    {
        RenderShadowMap(*record.job, context);
        GetCachedShadowMapData(*record.job, data);
    }
    record.texture = data.shadowMap;
    record.worldToShadow = data.worldToShadow[0];

    // Directional shadows collected in screen space: the mask stands for the map from now
    // on (a cached directional entry already is the mask).
    const GraphicsSettings* graphics = FindGraphicsSettings();
    const bool screenSpace = graphics != nullptr && graphics->m_ShaderSettings.useScreenSpaceShadows;
    if (screenSpace && record.texture != nullptr && record.light->type == kLightDirectional)
    {
        // Only a map rendered in this run still has to be collected, and collecting needs the
        // camera's view, so without a camera the plain map stays in use.
        if (!fromCache && m_Context.camera != nullptr)
        {
            SetShadowKeywords(context, kLightDirectional, shadowType, false, softAllowed);
            RenderLightShadowMask(data, *record.light, context);
            record.texture = data.shadowMap;
        }
    }
    else
        SetNoShadowKeywords(context);

    // Later runs of this camera render (forward leftovers, other lists) take it from here;
    // the camera gives the texture back to the pool after its render.
    if (!fromCache && data.shadowMap != nullptr && m_Context.shadowMapCache != nullptr)
    {
        // Inserted after the mask has replaced the map in data, so a later run that finds a
        // directional light here gets the finished mask and doesn't collect it again.
        m_Context.shadowMapCache->Insert(data, LightIdentifier(*record.light));
        record.cached = m_Context.shadowMapCache->Find(LightIdentifier(*record.light));
    }
}

void ForwardRenderLoop::RenderLightShadowMask(CachedShadowMap& data, const ActiveLight& light,
                                              ShaderPassContext& context)
{
    Camera& camera = *m_Context.camera;
    // Rendering the shadow map changed the target and the matrices, and the collecting pass works
    // in the camera's view, so the camera is set up again first.
    camera.SetupRender(context, 0);
    SetForwardShadowParams(light, data.shadowMap, data.worldToShadow[0], camera, m_ShadowDistance,
                           m_ShadowFadeDistance, context);
    const float width = data.shadowMap != nullptr ? static_cast<float>(data.shadowMap->GetWidth()) : 0.0f;
    const float height = data.shadowMap != nullptr ? static_cast<float>(data.shadowMap->GetHeight()) : 0.0f;
    // The collecting pass gets the matrices and splits of all cascades, whereas the call above
    // sets only the first matrix. Without a map the size is passed as zero.
    SetCascadedShadowParams(data.worldToShadow, data.cascadeCount, data.splitDistances, data.splitSpheres,
                            Vector4f(width, height, 0.0f, 0.0f), context);
    // The shared data can be dereferenced here because records are made only for lights with a
    // non-zero shadow type, which requires that data.
    SetLightColorAndTexture(*light.sharedData, context, 1.0f);
    // The mask takes the map's place in data, and the caller copies it into the record and the
    // cache from there.
    data.shadowMap =
        CollectScreenSpaceShadows(camera, *light.sharedData, data.shadowMap, LightShadowType(&light), context);
}

void ForwardRenderLoop::ApplyShadow(const ForwardShadowLight& record, bool screenSpace, bool softAllowed,
                                    ShaderPassContext& context)
{
    // The camera can be dereferenced because shadow lights are collected only when the run has
    // one. Whoever calls this clears the keywords after setting the pass, or the next draw would
    // inherit them.
    SetForwardShadowParams(*record.light, record.texture, record.worldToShadow, *m_Context.camera, m_ShadowDistance,
                           m_ShadowFadeDistance, context);
    SetShadowKeywords(context, record.light->type, LightShadowType(record.light), screenSpace, softAllowed);
}

void ForwardRenderLoop::ReleaseShadowJobs()
{
    // The pointer is cleared after the release, so releasing a record a second time does nothing.
    auto release = [](ForwardShadowLight& record)
    {
        if (record.job != nullptr)
            ReleaseShadowMapJobHeader(record.job);
        record.job = nullptr;
    };
    release(m_MainShadow);
    for (ForwardShadowLight& record : m_AdditionalShadows)
        release(record);
}

void ForwardRenderLoop::Prepare(bool opaque)
{
    const QualitySettings* quality = FindQualitySettings();
    // Bit 0 is the soft vegetation option, in the same position that IsForwardPassUsable tests.
    const uint32_t qualityOptions = quality != nullptr && quality->GetCurrent().softVegetation ? 1u : 0u;
    // No device here reports RGBM-encoded lightmaps.
    const bool rgbm = false;

    ForwardLightParams params;
    params.pixelLightCount = quality != nullptr ? quality->GetCurrent().pixelLightCount : 0;
    // Objects take the scene's ambient light; without render settings it stays black.
    if (const RenderSettings* settings = FindRenderSettings())
        std::copy(std::begin(settings->m_AmbientProbeRuntime.sh), std::end(settings->m_AmbientProbeRuntime.sh),
                  params.ambientSH);
    // Light assignment takes probe lighting only while the scene has probes.
    if (SceneHasLightProbeTetrahedra())
        params.options |= kForwardLightProbeTetrahedra;
    if (SceneHasLightProbeData())
        params.options |= kForwardLightProbeData;

    CullResults* cullResults = m_Context.cullResults;
    const bool vertexLitPath =
        cullResults != nullptr && cullResults->sceneCullingParameters.renderingPath == kRenderPathVertexLit;
    // With a pixel light count of zero no light is given out as a per-pixel light on this path.
    if (vertexLitPath)
        params.pixelLightCount = 0;

    // Shadows need shadow rendering, an opaque list, a camera that can have shadows and a
    // lit rendering path.
    Camera* camera = m_Context.camera;
    m_ShadowsAllowed = opaque && !vertexLitPath && camera != nullptr && camera->GetCanUseScreenSpaceShadows();
    // Has to be set before the objects are walked, because AddAdditionalShadowLight measures
    // lights against it.
    m_ShadowDistance = m_ShadowsAllowed ? camera->GetShadowDistance().x : 0.0f;

    m_LightOffsets.reserve(m_Objects.size());
    m_LightBlocks.reserve(m_Objects.size() * kLightBlockBytesPerObject);
    // The per-object light lists are filled by jobs, and the assignment below reads them, so those
    // jobs have to finish first.
    if (cullResults != nullptr && !cullResults->perObjectLightFence.IsEmpty())
        SyncFence(cullResults->perObjectLightFence);

    // Offset of the block that the next one may share; -1 while there is none to compare with.
    int32_t previousOffset = -1;
    for (size_t id = 0; id < m_Objects.size(); ++id)
    {
        RenderObjectData& object = m_Objects[id];
        const bool lightmapped = object.lightmapIndices[0] < kLightmapNone;
        // The same params serve all objects, so the three per-object bits are cleared before being
        // decided anew. The probe bits set above hold for the whole scene and stay.
        params.options = static_cast<uint8_t>((params.options & ~(kForwardLightLightmapped |
                                                                 kForwardLightVertexLitSubShader |
                                                                 kForwardLightNoAdditionalLights)) |
                                              (lightmapped ? kForwardLightLightmapped : 0));
        // A placeholder pushed before anything can skip the object, so that offsets and object
        // indices stay in step.
        m_LightOffsets.push_back(0);

        const Vantrel::ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
        if (parsed == nullptr)
            continue;
        int32_t subShader = object.GetSubShaderIndex();
        if (subShader < 0)
        {
            // An object without a chosen sub-shader tries the forward one and falls back to a
            // vertex-lit one, picked by whether it is lightmapped. On the vertex-lit path the
            // forward one isn't tried. If there is none of either kind, the object gets no entries
            // and isn't drawn here.
            subShader = vertexLitPath ? -1 : parsed->GetRenderPathSubShader(Vantrel::kRenderPathForward);
            if (subShader < 0)
            {
                subShader = parsed->GetRenderPathSubShader(lightmapped ? Vantrel::kRenderPathVertexLitLightmaps
                                                                       : Vantrel::kRenderPathVertexLit);
                params.options |= kForwardLightVertexLitSubShader;
            }
            if (subShader < 0)
                continue;
            // Written back into the caller's list, since DrawSorted compares the objects'
            // sub-shader indices when it decides whether they can share state.
            object.SetSubShaderIndex(subShader);
        }
        if (static_cast<size_t>(subShader) >= parsed->subShaders.size())
            continue;
        const Vantrel::SubShader& sub = *parsed->subShaders[static_cast<size_t>(subShader)];
        // Without an add pass nothing could draw the additional lights, so the assignment is told
        // not to gather them.
        if ((params.options & kForwardLightVertexLitSubShader) == 0 && !sub.hasForwardAdd)
            params.options |= kForwardLightNoAdditionalLights;

        const int32_t offset = static_cast<int32_t>(m_LightBlocks.size());
        m_LightOffsets[id] = offset;
        if (cullResults != nullptr && object.node != nullptr)
            AssignForwardObjectLights(m_LightBlocks, *cullResults, *object.node, params);
        else
            AppendEmptyBlock(params);
        // Neighbouring objects are mostly lit alike: a block equal to the one made just before
        // it is dropped and that one shared (blocks are never changed once made), so the draw
        // loop's state comparison meets the same block instead of comparing two copies.
        const bool appended = m_LightBlocks.size() > static_cast<size_t>(offset);
        if (appended && previousOffset >= 0)
        {
            const uint8_t* blocks = m_LightBlocks.data();
            const size_t size = m_LightBlocks.size() - static_cast<size_t>(offset);
            // Blocks differ in length, so the sizes are compared first; equal sizes also keep the
            // byte comparison inside both blocks.
            if (reinterpret_cast<const ForwardLightBlock*>(blocks + previousOffset)->GetSize() == size &&
                std::memcmp(blocks + previousOffset, blocks + offset, size) == 0)
            {
                // If blocks were 96 bytes long, with one at 0 and an equal one at 96, the array
                // would shrink back to 96 and both objects would use offset 0. The next block
                // would then start at 96 again.
                m_LightBlocks.resize_uninitialized(static_cast<size_t>(offset));
                m_LightOffsets[id] = previousOffset;
            }
        }
        // After a shared block this is the offset of the one that was kept, so a whole run of
        // equal neighbours ends up on a single block.
        previousOffset = appended ? m_LightOffsets[id] : -1;
        if (m_ShadowsAllowed && object.node != nullptr)
            CollectShadowLights(GetBlock(static_cast<int32_t>(id)), *object.node, sub);

        const int32_t additional = GetBlock(static_cast<int32_t>(id)).additionalCount;
        // The usable passes are counted before any entry is made, because the first entry must
        // already carry the multi-pass flag. Two are enough to know, so counting stops there.
        int32_t usable = 0;
        for (int32_t i = 0; i < sub.GetPassCount() && usable < 2; ++i)
            if (IsForwardPassUsable(qualityOptions, *sub.GetPass(i), params.options, rgbm, additional))
                ++usable;
        const uint32_t multi = usable > 1 ? ForwardPassEntry::kMultiPass : 0;
        uint32_t first = ForwardPassEntry::kFirstPass;
        // The pass index shares a word with the flags and the light mode, so passes beyond what
        // its mask can hold get no entry.
        for (int32_t i = 0; i < sub.GetPassCount() && i <= static_cast<int32_t>(ForwardPassEntry::kPassIndexMask); ++i)
        {
            Vantrel::Pass* pass = sub.GetPass(i);
            if (!IsForwardPassUsable(qualityOptions, *pass, params.options, rgbm, additional))
                continue;
            const uint32_t packed = first | multi | static_cast<uint32_t>(i) |
                                    (static_cast<uint32_t>(pass->GetLightMode()) << ForwardPassEntry::kLightModeShift);
            m_Entries.push_back(ForwardPassEntry{pass, static_cast<int32_t>(id), packed});
            // The first-pass flag belongs to the first usable pass, not to pass 0. If pass 0 is
            // unusable and passes 1 and 2 are usable, pass 1 is marked first and both are marked
            // multi-pass.
            first = 0;
        }
    }
}

void ForwardRenderLoop::DrawSorted(JobFence& sortFence, bool noBatching, bool clearFirst, bool opaque,
                                   uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& passContext = *g_ShaderPassContext;
    Camera* camera = m_Context.camera;
    RenderableCursor renderables;

    SetNoShadowKeywords(passContext);
    // Additional lights may set their own scissor, so the caller's is remembered here and put back
    // after each such light and at the end.
    const bool scissorWasEnabled = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();
    const bool softAllowed = m_ShadowsInPlay && SoftShadowsAllowed();
    if (camera != nullptr)
    {
        // Receivers fade out towards the shadow distance, or towards the edge of the
        // shadow sphere when the quality level fits shadows to one.
        static const int fadeCenterAndType = []
        {
            InitBuiltinParamNameTables();
            int number = -1;
            FindBuiltinVectorParam("talvo_ShadowFadeCenterAndType", number);
            return number;
        }();
        // Prepare leaves the distance at zero for runs that collect no shadows, so it is read
        // again for any run with a camera, together with the fade sphere and fade distance.
        m_ShadowDistance = camera->GetShadowDistance().x;
        Vector4f fadeCenter;
        float distance = 0.0f;
        GetShadowFadeSphere(*camera, fadeCenter, distance, m_ShadowFadeDistance);
        if (fadeCenterAndType >= 0)
            device.GetBuiltinParamValues().SetVectorParam(fadeCenterAndType, fadeCenter);
    }
    if (m_ShadowsInPlay)
    {
        if (m_MainShadow.light != nullptr)
            RenderLightShadows(m_MainShadow, softAllowed, passContext);
        // All maps are rendered before the first object is drawn, because each one redirects the
        // device to its own target.
        for (ForwardShadowLight& record : m_AdditionalShadows)
            if (record.cached != nullptr || record.job != nullptr)
                RenderLightShadows(record, softAllowed, passContext);
        // Rendering the maps moved the target, viewport and matrices: the camera's come back.
        if (camera != nullptr)
            camera->SetupRender(passContext, flags | kCameraRenderSetTarget);
        SetNoShadowKeywords(passContext);
    }

    SetLightmapDecodeValues(passContext);

    // Renderables of the starting queue itself wait until an object of a higher queue turns up or
    // the list ends.
    int32_t currentQueue = m_Context.renderQueueStart;
    device.SetViewMatrix(m_Context.worldToCamera);
    ForwardDrawState current;

    // The clear has to follow the shadow maps, since only now is the camera's own target set
    // again.
    if (clearFirst && camera != nullptr)
        camera->ClearNoSkybox(false);
    else
        device.ResetActiveTargetsContentState();
    // The ambient built-ins ("glstate_lightmodel_ambient" and the three ambient colours)
    // before the first draw.
    if (const RenderSettings* settings = FindRenderSettings())
        settings->SetupAmbient();

    RunCommandBuffers(opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha);
    // From here on the entries are read, so the sort must be done. Waiting this late lets it run
    // alongside the shadow maps, the clear and the command buffers.
    SyncFence(sortFence);

    BatchRenderer batch;
    SHParamsState shState(batch);
    LightmapSTState lightmapST(batch);
    ReflectionProbeParamsState probeState(batch);
    const ReflectionProbeBlendInfo defaultProbes = GetLoopDefaultReflectionProbeBlendInfo();
    const bool probesExist = GetReflectionProbes() != nullptr;
    ReflectionProbeBlendInfo probes;
    // Kept from entry to entry: objects with equal state are added to the batch under the bindings
    // made for the first of them.
    PassBindings bindings;
    bool haveBindings = false;
    static const float kZeroSH[27] = {};

    for (size_t e = 0; e < m_Entries.size(); ++e)
    {
        const ForwardPassEntry& entry = m_Entries[e];
        // Entries are in drawing order, not in the renderers' order in memory, nor in their
        // cull records' order: the record is asked for twice as far ahead as the renderer it names.
        if (e + 2 * kRendererPrefetchDistance < m_Entries.size())
        {
            const RenderObjectData& further =
                m_Objects[static_cast<size_t>(m_Entries[e + 2 * kRendererPrefetchDistance].objectIndex)];
            // A prefetch is only a hint and doesn't fault, so a null node needs no test here,
            // unlike below, where the node is read.
            __builtin_prefetch(further.node);
        }
        if (e + kRendererPrefetchDistance < m_Entries.size())
        {
            const RenderObjectData& ahead =
                m_Objects[static_cast<size_t>(m_Entries[e + kRendererPrefetchDistance].objectIndex)];
            if (ahead.node != nullptr)
                PrefetchRenderer(ahead.node->renderer);
        }
        const RenderObjectData& object = m_Objects[static_cast<size_t>(entry.objectIndex)];
        const ForwardLightBlock& block = GetBlock(entry.objectIndex);
        // Pending draws are flushed first so that they stay in front of the renderables. When the
        // queue goes from 2000 to 2450, the renderables up to and including 2450 are drawn before
        // the first object of 2450.
        if (object.queueIndex > currentQueue)
        {
            batch.Flush();
            currentQueue = object.queueIndex;
            if (!m_Context.skipRenderables && camera != nullptr)
                renderables.DrawUpTo(m_Context.renderQueueStart, currentQueue, *camera, passContext);
        }
        BaseRenderer* renderer = object.node != nullptr ? object.node->renderer : nullptr;
        if (renderer == nullptr || object.material == nullptr)
            continue;

        // Gathers what two neighbouring entries must have in common to be drawn under one pass
        // setup.
        ForwardDrawState state;
        state.material = object.material;
        state.shader = object.shader;
        state.propertyBlockHash = GetRenderObjectPropertyBlockHash(object.node);
        state.subShaderIndex = object.subShaderIndex;
        state.lightmapIndices = object.GetLightmapIndicesWord();
        state.lodFade = object.node->lodFade;
        state.pass = entry.pass;
        state.lights = &block;

        const bool receives = m_ShadowsInPlay && Receives(*object.node);
        // Statically batched objects may batch even when batching is off or they have several
        // passes; others only when batching is on and they have a single pass.
        const bool mayBatch = object.staticBatchIndex != 0 || !(noBatching || entry.IsMultiPass());
        const int32_t lightMode = entry.GetLightMode();
        bool isNew = false;
        if (lightMode == kForwardLightModeForwardAdd || !ForwardStateEquals(state, current))
        {
            // The pending draws belong to the old state, so they have to go out before the fade,
            // the winding or the pass changes. Add passes always come this way, because they set
            // up the pass again for each light.
            batch.Flush();
            current = state;
            ApplyLODFade(device, passContext, object.node->lodFade);
            ApplyOddNegativeScale(device, object.IsOddNegativeScale());
            isNew = true;
        }
        else if (!mayBatch || (object.shader != nullptr && object.shader->IsBatchingDisabled(object.node->lodFade)))
            batch.Flush();

        lightmapST.Apply(*renderer, object.staticBatchIndex != 0);
        // Only the base pass gets the object's harmonics. In the add passes they would be added
        // once more for each light.
        shState.Apply(lightMode == kForwardLightModeForwardBase ? block.sh : kZeroSH);
        // Without probes in the scene, or not using them, a renderer takes the default blend
        // (its anchor does not matter then).
        if (renderer->m_ReflectionProbeUsage > 0 && probesExist)
        {
            GetRendererReflectionProbeBlendInfo(*renderer, object.node->worldAABB, defaultProbes, probes);
            probeState.Apply(probes);
        }
        else
        {
            probeState.ApplyDefault(defaultProbes);
        }

        Talvo::Material& material = *object.material;
        Shader* shader = object.shader;
        const int32_t passIndex = entry.GetPassIndex();
        if (lightMode == kForwardLightModeForwardAdd)
        {
            for (int32_t j = 0; j < block.additionalCount; ++j)
            {
                // The fade applies to the last light in the block only: with three lights the
                // values are 1, 1 and lastAdditionalFade.
                const float fade = j == block.additionalCount - 1 ? block.lastAdditionalFade : 1.0f;
                const bool scissored = SetupForwardAdditionalLight(block, j, fade, passContext);
                ActiveLight* light = block.GetLights()[j];
                const ForwardShadowLight* shadow =
                    receives && LightShadowType(light) != 0 ? FindShadowLight(light) : nullptr;
                const bool shadowed = shadow != nullptr && shadow->texture != nullptr;
                if (shadowed)
                    ApplyShadow(*shadow, light->type == kLightDirectional, softAllowed, passContext);
                PassBindings lightBindings;
                // The pass is set once per light, and only after that light's values and shadow
                // keywords are in place, so that it picks them up.
                lightBindings.channels = material.SetPassWithShader(*entry.pass, passContext, shader, passIndex);
                if (HasChannelBindings(lightBindings.channels))
                    batch.RenderSingle(renderer, *object.node, object.subsetIndex, lightBindings);
                if (shadowed)
                    SetNoShadowKeywords(passContext);
                // Restored after each light that set a scissor, otherwise the next one without its
                // own would be clipped to this light's rectangle.
                if (scissored)
                {
                    if (scissorWasEnabled)
                        device.SetScissorRect(savedScissor);
                    else
                        device.DisableScissor();
                }
            }
            // The passes set for the lights have replaced the one that the kept bindings describe,
            // so those can't be used until a new state makes fresh ones.
            haveBindings = false;
            continue;
        }
        if (isNew)
        {
            switch (lightMode)
            {
            case kForwardLightModeVertex:
            case kForwardLightModeVertexLM:
            case kForwardLightModeVertexLMRGBM:
                device.SetWorldMatrix(Matrix4x4f::identity);
                SetupObjectLightmaps(object.lightmapIndices[0], object.lightmapIndices[1], passContext);
                SetupForwardVertexLitLights(block, passContext);
                break;
            case kForwardLightModeForwardBase:
                SetupForwardBaseLights(block, passContext);
                SetupObjectLightmaps(object.lightmapIndices[0], object.lightmapIndices[1], passContext);
                if (receives)
                {
                    // The main record is tried directly. An object whose main light differs from
                    // it finds its shadow among the additional records.
                    if (m_MainShadow.light != nullptr && m_MainShadow.light == block.mainLight &&
                        m_MainShadow.texture != nullptr)
                        ApplyShadow(m_MainShadow, true, softAllowed, passContext);
                    else if (LightShadowType(block.mainLight) != 0)
                    {
                        const ForwardShadowLight* shadow = FindShadowLight(block.mainLight);
                        if (shadow != nullptr && shadow->texture != nullptr)
                            ApplyShadow(*shadow, block.mainLight->type == kLightDirectional, softAllowed,
                                        passContext);
                    }
                }
                break;
            default:
                // Only passes of the always mode get here, as IsForwardPassUsable admits no
                // further modes. The vertex lights are cleared so that values from an earlier
                // object don't reach them.
                ClearForwardVertexLights(passContext);
                SetupObjectLightmaps(object.lightmapIndices[0], object.lightmapIndices[1], passContext);
                break;
            }
            // A new pass goes into a fresh bindings record: pending draws of the old one
            // were flushed above.
            bindings = PassBindings();
            bindings.channels = material.SetPassWithShader(*entry.pass, passContext, shader, passIndex);
            bindings.flags = kPassFlagCanBatch;
            // A pass without channel bindings can't be drawn. The result also holds for the
            // following entries of equal state, which are then skipped without trying the pass
            // again.
            haveBindings = HasChannelBindings(bindings.channels);
        }
        if (haveBindings)
            batch.Add(renderer, *object.node, object.subsetIndex, bindings);
        // Cleared as soon as the pass is set, so that the next new state starts without this
        // object's shadow keywords.
        if (isNew && lightMode == kForwardLightModeForwardBase && m_ShadowsInPlay)
            SetNoShadowKeywords(passContext);
    }

    // The last batch is still pending when the entries run out and has to be drawn before the
    // scissor and the view are changed.
    batch.Flush();
    SetNoShadowKeywords(passContext);
    if (scissorWasEnabled)
        device.SetScissorRect(savedScissor);
    else
        device.DisableScissor();
    // The end of the queue range is exclusive, hence the minus one: an end of 2501 draws
    // renderables up to queue 2500. This also draws them when the object list is empty.
    if (!m_Context.skipRenderables && camera != nullptr)
        renderables.DrawUpTo(m_Context.renderQueueStart, m_Context.renderQueueEnd - 1, *camera, passContext);
    // The command buffers that follow start from the camera's view, whatever the renderables drawn
    // just before have set.
    device.SetViewMatrix(m_Context.worldToCamera);
    RunCommandBuffers(opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha);
}
} // namespace

void SetForwardShadowParams(const ActiveLight& light, RenderTexture* shadowMap, const Matrix4x4f& worldToShadow,
                            Camera& camera, float shadowDistance, float fadeDistance, ShaderPassContext& context)
{
    struct Names
    {
        Names()
        {
            InitBuiltinParamNameTables();
            FindBuiltinMatrixParam("_World2Shadow", worldToShadow);
            FindBuiltinVectorParam("_LightPositionRange", positionRange);
            FindBuiltinVectorParam("_LightShadowData", shadowData);
            FindBuiltinVectorParam("talvo_LightmapFade", lightmapFade);
            FindBuiltinVectorParam("_ShadowOffsets0", offsets);
        }
        int worldToShadow = -1, positionRange = -1, shadowData = -1, lightmapFade = -1, offsets = -1;
    };
    // The names are looked up on the first call only, and the indices are kept for the rest of the
    // program.
    static const Names names;
    static const FastPropertyName shadowMapTexture = GetPropertyNameID("_ShadowMapTexture");
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();

    values.SetMatrixParam(names.worldToShadow, worldToShadow);
    context.properties.SetTexture(shadowMapTexture, shadowMap);
    const SharedLightData* data = light.sharedData;
    // Only point lights write this vector; the others leave it as it was. The fourth component is
    // the inverse range, so a range of 10 is stored as 0.1.
    if (light.type == kLightPoint && data != nullptr)
    {
        const Vector3f p = data->GetWorldPosition();
        values.SetVectorParam(names.positionRange, Vector4f(p.x, p.y, p.z, 1.0f / data->m_Range));
    }
    // A light without shared data counts as having full shadow strength.
    const float strength = data != nullptr ? data->m_Shadows.m_Strength : 1.0f;
    Vector4f shadowData;
    CalculateLightShadowData(camera, shadowData, strength, shadowDistance, fadeDistance);
    values.SetVectorParam(names.shadowData, shadowData);
    values.SetVectorParam(names.lightmapFade, shadowData);

    // Half a texel in texture coordinates: 0.5 / 1024, about 0.00049, for a map 1024 wide. Without
    // a map, or with an empty one, the offsets are zero, which also avoids a division by zero.
    const float u = shadowMap != nullptr && shadowMap->GetWidth() > 0 ? 0.5f / shadowMap->GetWidth() : 0.0f;
    const float v = shadowMap != nullptr && shadowMap->GetHeight() > 0 ? 0.5f / shadowMap->GetHeight() : 0.0f;
    // The four offsets are the corners of a one-texel square around the sampled point. They are
    // written by counting on from the index of the first, so the four parameters have to stay
    // consecutive.
    values.SetVectorParam(names.offsets + 0, Vector4f(-u, -v, 0.0f, 0.0f));
    values.SetVectorParam(names.offsets + 1, Vector4f(u, -v, 0.0f, 0.0f));
    values.SetVectorParam(names.offsets + 2, Vector4f(-u, v, 0.0f, 0.0f));
    values.SetVectorParam(names.offsets + 3, Vector4f(u, v, 0.0f, 0.0f));
}

bool IsForwardPassUsable(uint32_t qualityOptions, const Vantrel::Pass& pass, uint8_t objectOptions, bool rgbm,
                         int32_t additionalLightCount)
{
    // A pass is refused only if it needs an option that is off: with required 1 and options 0 the
    // masked result is 0, not 1. A pass that requires nothing always gets through.
    const uint32_t required = pass.requiresSoftVegetation ? 1u : 0u;
    if ((required & qualityOptions) != required)
        return false;
    const bool vertexLit = (objectOptions & kForwardLightVertexLitSubShader) != 0;
    const bool lightmapped = (objectOptions & kForwardLightLightmapped) != 0;
    // The vertex-lit bit splits the modes in two: an object on a vertex-lit sub-shader never draws
    // base or add passes, and one on a forward sub-shader never draws the vertex modes. Modes not
    // listed here are never drawn by this loop.
    switch (pass.GetLightMode())
    {
    case kForwardLightModeAlways: return true;
    case kForwardLightModeVertex: return vertexLit && !lightmapped;
    case kForwardLightModeVertexLM: return vertexLit && lightmapped && !rgbm;
    case kForwardLightModeVertexLMRGBM: return vertexLit && lightmapped && rgbm;
    case kForwardLightModeForwardBase: return !vertexLit;
    case kForwardLightModeForwardAdd: return !vertexLit && additionalLightCount > 0;
    default: return false;
    }
}

// The comparisons run from what must hold for the picture, sorting key and queue, down to what
// merely saves state changes. Entries of the same object differ in their pass index and other
// entries in their object index, so no two tie and the result doesn't depend on how the sort was
// split up.
bool ForwardOpaqueLess::operator()(const ForwardPassEntry& ea, const ForwardPassEntry& eb) const
{
    const RenderObjectData& a = objects[ea.objectIndex];
    const RenderObjectData& b = objects[eb.objectIndex];
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queueIndex != b.queueIndex)
        return a.queueIndex < b.queueIndex;
    // Within one sorting key and queue, all first passes come before all later ones, so an
    // object's second pass waits for the first passes of its neighbours too.
    if (ea.IsFirstPass() != eb.IsFirstPass())
        return ea.IsFirstPass();
    if (const int order = CompareOpaqueBatchKeys(a, b, distanceBuckets))
        return order < 0;
    if (const int order = CompareShaderAndMaterial(a, b))
        return order < 0;
    if (ea.GetPassIndex() != eb.GetPassIndex())
        return ea.GetPassIndex() < eb.GetPassIndex();
    // Larger values go first here, for the distance and the secondary order alike, which is the
    // reverse of ForwardTransparentLess.
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    if (a.secondaryOrder != b.secondaryOrder)
        return a.secondaryOrder > b.secondaryOrder;
    return ea.objectIndex < eb.objectIndex;
}

// Blending depends on the drawing order, so distance and secondary order are compared before any
// state. Lightmap, static batch, shader and material decide only between entries that are level on
// those.
bool ForwardTransparentLess::operator()(const ForwardPassEntry& ea, const ForwardPassEntry& eb) const
{
    const RenderObjectData& a = objects[ea.objectIndex];
    const RenderObjectData& b = objects[eb.objectIndex];
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queueIndex != b.queueIndex)
        return a.queueIndex < b.queueIndex;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance < b.sortDistance;
    if (a.secondaryOrder != b.secondaryOrder)
        return a.secondaryOrder < b.secondaryOrder;
    if (a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex;
    if (ea.IsFirstPass() != eb.IsFirstPass())
        return ea.IsFirstPass();
    if (a.GetLightmapIndicesWord() != b.GetLightmapIndicesWord())
        return a.GetLightmapIndicesWord() < b.GetLightmapIndicesWord();
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex;
    if (const int order = CompareShaderAndMaterial(a, b))
        return order < 0;
    if (ea.GetPassIndex() != eb.GetPassIndex())
        return ea.GetPassIndex() < eb.GetPassIndex();
    return ea.objectIndex < eb.objectIndex;
}

namespace
{
// Nothing ForwardTransparentLess reads of the two objects tells them apart (the same shader
// and material objects; a NaN distance ties with nothing).
bool TransparentObjectsTie(const RenderObjectData& a, const RenderObjectData& b)
{
    return a.sortingKey == b.sortingKey && a.queueIndex == b.queueIndex && a.sortDistance == b.sortDistance &&
           a.secondaryOrder == b.secondaryOrder && a.materialIndex == b.materialIndex &&
           a.GetLightmapIndicesWord() == b.GetLightmapIndicesWord() && a.staticBatchIndex == b.staticBatchIndex &&
           a.shader == b.shader && a.material == b.material;
}

// ForwardTransparentLess between entries whose objects tie: what is left of it.
struct TiedTransparentLess
{
    // Must rank entries as the remaining comparisons of ForwardTransparentLess do, with the
    // first-pass flag, pass index and object index in that order. The merge below searches the
    // tied range with the full comparison and relies on the two agreeing.
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const
    {
        if (a.IsFirstPass() != b.IsFirstPass())
            return a.IsFirstPass();
        if (a.GetPassIndex() != b.GetPassIndex())
            return a.GetPassIndex() < b.GetPassIndex();
        return a.objectIndex < b.objectIndex;
    }
};

// Shorter lists sort quickly as they are.
constexpr size_t kTiedSortMinEntries = 256;
} // namespace

// A shortcut for long lists in which nearly all objects tie, as with many copies at the same sort
// distance: the tied entries are ordered cheaply, the few others are sorted apart, and the two are
// merged in place. True means that the range is fully sorted. False means that the caller still
// has to sort it; it then holds the same entries, perhaps in another order.
bool SortTiedForwardTransparentEntries(ForwardPassEntry* first, ForwardPassEntry* last,
                                       const RenderObjectData* objects)
{
    const size_t count = static_cast<size_t>(last - first);
    if (count < kTiedSortMinEntries)
        return false;
    // If nearly all entries tie, the middle one is most likely among them. If it happens to be an
    // odd one out, the limit below ends the attempt.
    const RenderObjectData& reference = objects[first[count / 2].objectIndex];
    // At most an eighth may differ: of 800 entries, 100 may, and the 101st ends the attempt.
    const size_t maxOthers = count / 8;
    dynamic_array<ForwardPassEntry> others(kMemTempAlloc);
    // One extra place, because the entry that breaks the limit is still stored before the attempt
    // is given up.
    others.reserve(maxOthers + 1);
    // The tied entries close up at the front; the others wait aside.
    ForwardPassEntry* tiedEnd = first;
    for (ForwardPassEntry* entry = first; entry != last; ++entry)
    {
        if (TransparentObjectsTie(objects[entry->objectIndex], reference))
        {
            *tiedEnd++ = *entry;
            continue;
        }
        others.push_back(*entry);
        if (others.size() > maxOthers)
        {
            // Puts all entries back before giving up. If 200 tied and 101 others have been seen
            // out of 800, the 499 unread entries move up behind the tied ones and the 101 fill the
            // end, so none is lost or doubled.
            tiedEnd = std::copy(entry + 1, last, tiedEnd);
            std::copy(others.begin(), others.end(), tiedEnd);
            return false;
        }
    }

    // Among tied objects the order is that of the entries alone, which come in object order.
    if (!std::is_sorted(first, tiedEnd, TiedTransparentLess()))
        std::sort(first, tiedEnd, TiedTransparentLess());
    const ForwardTransparentLess less{objects};
    std::sort(others.begin(), others.end(), less);
    // From the back: each other entry goes after the tied ones that come before it.
    ForwardPassEntry* out = last;
    // The gap between tiedEnd and out always equals the number of others still to place, so
    // nothing unread is overwritten. Take tied T1 to T4, with A belonging after T1 and B after T3.
    // T4 moves to the last slot and B goes before it; then T2 and T3 move up by one and A goes
    // before them, giving T1 A T2 T3 B T4.
    for (size_t i = others.size(); i-- > 0;)
    {
        ForwardPassEntry* place = std::upper_bound(first, tiedEnd, others[i], less);
        out = std::move_backward(place, tiedEnd, out);
        *--out = others[i];
        tiedEnd = place;
    }
    return true;
}

bool ForwardStateEquals(const ForwardDrawState& a, const ForwardDrawState& b)
{
    if (a.material != b.material || a.shader != b.shader || a.propertyBlockHash != b.propertyBlockHash ||
        a.subShaderIndex != b.subShaderIndex || a.lightmapIndices != b.lightmapIndices || a.pass != b.pass ||
        !LODFadesAgree(a.lodFade, b.lodFade))
        return false;
    // Prepare lets equal neighbours share one block, so this pointer test often settles the matter
    // without comparing bytes.
    if (a.lights == b.lights)
        return true;
    if (a.lights == nullptr || b.lights == nullptr)
        return false;
    // The length is part of the comparison because blocks vary with their lights, and the bytes
    // may be compared only when both lengths agree.
    const size_t size = a.lights->GetSize();
    return size == b.lights->GetSize() && std::memcmp(a.lights, b.lights, size) == 0;
}

void DoForwardRenderLoop(RenderLoopContext& context, RenderObjectDataList& objects, bool opaque, bool noBatching,
                         ActiveLights& /*activeLights*/, bool clearFirst, uint32_t flags)
{
    ForwardRenderLoop loop(context, objects);
    loop.Prepare(opaque);
    loop.StartShadowJobs();

    // Taken after Prepare has added the last entry, so the pointers handed to the sort stay valid
    // while it runs.
    dynamic_array<ForwardPassEntry>& entries = loop.GetEntries();
    // Remains as constructed when the tied sort succeeds, since that one finishes on this thread;
    // DrawSorted syncs it in either case.
    JobFence sortFence;
    if (opaque)
    {
        // Front-to-back buckets help unless the GPU removes hidden surfaces itself (the
        // iOS GPUs' tile renderers do).
        const int32_t sortMode = context.camera != nullptr ? context.camera->GetOpaqueSortMode() : 0;
        const bool hiddenSurfaceRemoval = GetGraphicsCaps().gles.isPowerVR != 0;
        const bool buckets = sortMode == 1 || (sortMode == 0 && !hiddenSurfaceRemoval);
        // The comparison keeps a raw pointer to the objects, so the list must not be resized or
        // reordered before DrawSorted has synced the fence.
        ParallelSortAsync(entries.data(), entries.data() + entries.size(), ForwardOpaqueLess{objects.data(), buckets},
                          sortFence);
    }
    else if (!SortTiedForwardTransparentEntries(entries.data(), entries.data() + entries.size(), objects.data()))
        ParallelSortAsync(entries.data(), entries.data() + entries.size(), ForwardTransparentLess{objects.data()},
                          sortFence);
    loop.DrawSorted(sortFence, noBatching, clearFirst, opaque, flags);
}
