/*
 * Decides whether a light gets a shadow map for this camera render and builds the job header that
 * carries the work. PrepareShadowMap is the main path: it copies camera and quality values into a
 * new header, lays out the cascade splits, gathers the casters from the light's culling lists,
 * picks a size and format, shrinks the map to the memory budget and last starts the projection
 * job. Several stages can give up with null, and once the header exists they must release it
 * first. The caller receives the header's one reference and gives it back through
 * ReleaseShadowMapJobHeader.
 */
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/RenderLoops/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderLoops/ReplacementPasses.h"
#include "Runtime/Camera/Shadows/ShadowCasterCulling.h"
#include "Runtime/Camera/Shadows/ShadowProjection.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// Render-texture formats a point light's distance map may take beyond OpenGL ES.
constexpr int32_t kPointShadowFormats[] = {14, 12, 15};
// Only a guess for reserving the caster queue's data in one go: 100 casters reserve 12800 bytes.
constexpr size_t kCasterQueueBytesPerNode = 128;
// Video memory of at least this much allows the larger map sizes.
constexpr float kLargeVideoMemoryMB = 480.0f;

// Returns the level by value; without quality settings the callers work with a default-constructed
// level instead of a null check.
QualitySetting CurrentQualityLevel()
{
    const QualitySettings* quality = FindQualitySettings();
    return quality != nullptr ? quality->GetCurrent() : QualitySetting();
}

bool UseScreenSpaceShadows()
{
    const GraphicsSettings* graphics = FindGraphicsSettings();
    return graphics != nullptr && graphics->m_ShaderSettings.useScreenSpaceShadows;
}

// The smallest power of two at least value, for a size measured in pixels; values that
// no map can reach stop at 2^24.
int32_t NextPowerOfTwoForSize(float value)
{
    // The negated comparison also catches NaN, which gives 1 just like zero, negative sizes and
    // fractions below one.
    if (!(value >= 1.0f))
        return 1;
    // The cap keeps the cast to unsigned in range, even for infinity. The cast drops the fraction
    // before rounding up, so 1920.5 becomes 1920 and then 2048.
    const float capped = std::min(value, 16777216.0f);
    return static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(capped)));
}

// The floor is tested first and so takes precedence over both limits. A device maximum of zero or
// less counts as no device limit. With floor 32, cap 4096 and device maximum 2048, a size of 8
// gives 32 and a size of 8192 gives 2048.
int32_t ClampShadowMapSize(int32_t size, int32_t floor, int32_t cap, int32_t deviceMaximum)
{
    if (size < floor)
        return floor;
    const int32_t limit = deviceMaximum > 0 ? std::min(cap, deviceMaximum) : cap;
    return std::max(std::min(size, limit), 1);
}

// A cascade count the quality level may give: 1, 2 or 4 (anything else is 1).
int32_t ValidCascadeCount(int32_t cascades)
{
    return cascades == 2 || cascades == 4 ? cascades : 1;
}

// A split fraction from stored settings: inside 0..1 and not below the previous one.
float SanitizeSplitFraction(float fraction, float previous)
{
    // NaN and infinity must go before the clamp, which would let NaN through. The split then
    // starts where the previous one does and has no depth.
    if (!std::isfinite(fraction))
        fraction = previous;
    // The lower bound stays within 0..1 because callers pass 0 or an earlier result of this
    // function. Stored fractions 0.1, 0.3, 0.2 become 0.1, 0.3, 0.3.
    return std::clamp(fraction, previous, 1.0f);
}

// Fills the split fractions and distances from the near plane to the shadow distance and resets
// the per-split outputs. The header's cullData, orthographic flag and
// quality.useScreenSpaceShadows must already be set, since they are read here.
void SetupSplits(ShadowMapJobHeader& header, const ActiveLight& light, const QualitySetting& quality, float zNear)
{
    const float shadowDistance = header.cullData.shadowDistance;
    int32_t cascades = 1;
    header.splitFractions[0] = 0.0f;
    // Other light types and orthographic cameras keep a single split that covers the whole shadow
    // distance.
    if (light.type == kLightDirectional && !header.orthographic)
    {
        // More than one cascade needs screen-space shadows; without them the quality level's count
        // is ignored.
        cascades = header.quality.useScreenSpaceShadows ? ValidCascadeCount(quality.shadowCascades) : 1;
        if (cascades == 4)
        {
            header.splitFractions[1] = SanitizeSplitFraction(quality.shadowCascade4Split.x, 0.0f);
            header.splitFractions[2] = SanitizeSplitFraction(quality.shadowCascade4Split.y, header.splitFractions[1]);
            header.splitFractions[3] = SanitizeSplitFraction(quality.shadowCascade4Split.z, header.splitFractions[2]);
        }
        else if (cascades == 2)
            header.splitFractions[1] = SanitizeSplitFraction(quality.shadowCascade2Split, 0.0f);
    }
    header.cascadeCount = cascades;
    // Both ends are stored directly rather than interpolated, so the last split ends exactly at
    // the shadow distance. With near 1, distance 101 and a first fraction of 0.25, the loop below
    // puts the first border at 1 + 100 x 0.25 = 26.
    header.splitFractions[cascades] = 1.0f;
    header.splitDistances[0] = zNear;
    header.splitDistances[cascades] = shadowDistance;
    for (int32_t k = 1; k < cascades; ++k)
        header.splitDistances[k] = zNear + (shadowDistance - zNear) * header.splitFractions[k];
    // Entries beyond the last split keep growing, so that the arrays stay increasing.
    for (int32_t k = cascades + 1; k <= kMaxShadowCascades; ++k)
    {
        // With one cascade and a distance of 100, the entries after it become 101, 102.01 and
        // about 103.03.
        header.splitDistances[k] = header.splitDistances[k - 1] * 1.01f;
        header.splitFractions[k] = header.splitFractions[k - 1] * 1.01f;
    }
    // No squared distance is below a squared radius of minus infinity, so an unfilled sphere
    // contains no point.
    for (int32_t k = 0; k < kMaxShadowCascades; ++k)
        header.splitSpheres[k] = Vector4f(0.0f, 0.0f, 0.0f, -std::numeric_limits<float>::infinity());
    for (int32_t k = cascades; k < kMaxShadowCascades; ++k)
        header.worldToShadow[k].SetZero();
}

// Gives 0, no cross-fade, for a node outside any LOD group and also when the group's manager has
// no masks or fades, or the group index lies past its count.
float NodeLODFade(const SceneNode& node, const SceneCullingParameters& parameters)
{
    if (node.lodMask == 0 || parameters.lodDataArray == nullptr)
        return 0.0f;
    const LODDataRecord& lod = parameters.lodDataArray[node.lodGroupManagerIndex];
    if (lod.masks == nullptr || lod.fades == nullptr || node.lodGroupIndex >= lod.count)
        return 0.0f;
    return CalculateLODFade(node.lodGroupIndex, node.lodMask, lod.masks, lod.fades);
}

// The caster's materials that have a shadow-caster pass, chosen as the camera's render
// chooses them (its replacement shader and tag when it has one).
void GatherCasterParts(ShadowMapJobHeader& header, const RenderNode& node, BaseRenderer& renderer,
                       uint32_t nodeIndex, float lodFade)
{
    // Parts are appended to one array shared by all casters, so a caster is described by the range
    // that starts here. Nothing else may append to header.parts before the caster is recorded
    // below.
    const ShaderReplaceData replace{header.cullData.replacementShader, header.cullData.replacementTag};
    const uint64_t firstPart = header.parts.size();
    const int32_t* subsets = header.casterQueue.GetSubsetIndices(node);
    const RenderNodeMaterial* materials = header.casterQueue.GetMaterials(node);
    for (int32_t m = 0; m < node.materialCount; ++m)
    {
        // The material comes from the renderer, while the subset and shared data at the same index
        // m come from the queue node; the three must stay parallel.
        Talvo::Material* material = ObjectCast<Talvo::Material>(renderer.GetMaterial(m));
        if (material == nullptr)
            continue;
        Shader* own = material->GetShader();
        // The tag matters only when the replacement names one; -1 stands for no tag value.
        const int32_t tagValue = replace.tagID >= 0 ? material->GetTag(replace.tagID) : -1;
        const int32_t subShader = ChooseReplacementSubShader(own, replace, tagValue);
        Shader* shader = replace.shader != nullptr ? replace.shader : own;
        int32_t passIndex = 0;
        // A material drops out when no sub-shader was chosen, when there is no shader, or when the
        // sub-shader has no shadow-caster pass. The other materials of the node are still taken.
        if (subShader < 0 || shader == nullptr || shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
            continue;
        ShadowCasterPart part;
        part.subsetIndex = subsets[m];
        part.subShaderIndex = subShader;
        part.shader = shader;
        part.materialData = materials[m].sharedMaterialData;
        part.material = material;
        header.parts.push_back(part);
    }
    // No part was added, so the node stays in the queue without a caster record. This is why the
    // queue can hold nodes while header.casters is empty.
    if (header.parts.size() == firstPart)
        return;
    ShadowCasterData caster;
    caster.bounds = nullptr; // set once the queue is complete and stops moving
    caster.lodFade = lodFade;
    caster.nodeIndex = nodeIndex;
    // Bit 0 only: each caster starts out as drawn into split 0.
    caster.splitMask = 1;
    caster.firstPart = firstPart;
    caster.endPart = header.parts.size();
    header.casters.push_back(caster);
}
} // namespace

// ---- Light command buffers -----------------------------------------------------------------

void RunLightCommandBuffers(const SharedLightData* light, int32_t lightEvent)
{
    // The commands run against the global pass context, not the copy a job header holds.
    if (light != nullptr)
        light->GetCommandBuffers().Execute(lightEvent, *g_ShaderPassContext);
}

// ---- Header ---------------------------------------------------------------------------------

ShadowMapJobHeader::ShadowMapJobHeader()
    : casters(kMemTempJobAlloc), parts(kMemTempJobAlloc), casterQueue(kMemTempJobAlloc),
      nodeLODFades(kMemTempJobAlloc)
{
    // Matrices and spheres start in the same empty state that SetupSplits gives unused splits.
    for (Matrix4x4f& matrix : worldToShadow)
        matrix.SetZero();
    for (Vector4f& sphere : splitSpheres)
        sphere = Vector4f(0.0f, 0.0f, 0.0f, -std::numeric_limits<float>::infinity());
}

// The early exits of PrepareShadowMap also come through here, before any projection job was
// scheduled.
ShadowMapJobHeader::~ShadowMapJobHeader()
{
    // The projection job writes into the header until its fence completes.
    SyncFence(projectionFence);
    casterQueue.Clear();
}

ShadowMapJobHeader* CreateShadowMapJobHeader()
{
    // The header is built by placement new in labelled memory, so it must be released with the
    // same label and never with a plain delete.
    void* memory = TALVO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ShadowMapJobHeader), 16);
    return new (memory) ShadowMapJobHeader();
}

void ReleaseShadowMapJobHeader(ShadowMapJobHeader* header)
{
    if (header != nullptr)
        header->Release(kMemTempJobAlloc);
}

// ---- Capabilities and settings ------------------------------------------------------------

bool DeviceSupportsShadows()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // All four features are required together, so a device without cube render textures gets no
    // shadows for spot and directional lights either.
    return caps.hasRenderTextures != 0 && caps.hasCubeRenderTextures != 0 && caps.hasShadowMaps != 0 &&
           caps.npotRenderTextureSupport != 0;
}

bool DeviceSupportsNativeShadowMaps()
{
    return GetGraphicsCaps().hasShadowSamplers != 0;
}

bool ShadowsEnabled(uint32_t flags)
{
    if (!DeviceSupportsShadows())
        return false;
    const QualitySetting quality = CurrentQualityLevel();
    if (quality.shadows == 0)
        return false;
    // Without kShadowsNeedDistance the distance is not looked at, so the result can be true with a
    // distance of 0.
    return (flags & kShadowsNeedDistance) == 0 || quality.shadowDistance > 0.0f;
}

bool SoftShadowsAllowed()
{
    const QualitySetting quality = CurrentQualityLevel();
    // A shadows value of 1 still passes ShadowsEnabled but allows no soft shadows.
    return quality.shadows >= 2 && quality.shadowDistance > 0.0f && GetGraphicsCaps().isES2 == 0;
}

int32_t CalculateShadowMapSize(int32_t lightType, int32_t resolution, float rectWidth, float rectHeight,
                               float pixelWidth, float pixelHeight)
{
    // Each resolution step doubles the size: 3 shifts by 0 and keeps the full size, 0 shifts by 3
    // and leaves an eighth.
    const int32_t shift = 3 - std::clamp(resolution, 0, 3);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool large = caps.videoMemoryMB >= kLargeVideoMemoryMB;
    // The longer side of the light's rectangle in pixels. A rectangle of 0.5 x 0.5 on a 1920 x
    // 1080 view gives 960.
    const float onScreen = std::max(rectWidth * pixelWidth, rectHeight * pixelHeight);
    switch (lightType)
    {
    // With 960 pixels on screen, 1920 rounds up to 2048; resolution 1 shifts that by 2, giving
    // 512.
    case kLightSpot:
        return ClampShadowMapSize(NextPowerOfTwoForSize(2.0f * onScreen) >> shift, 16, large ? 2048 : 1024,
                                  caps.maxRenderTextureSize);
    case kLightDirectional:
    {
        // A directional light ignores its screen rectangle and uses the whole view. For 1920 x
        // 1080, 1920 x 3.8 = 7296 rounds up to 8192; resolution 3 is then capped at 4096 or 2048,
        // while resolution 0 gives 1024.
        const float screen = std::max(pixelWidth, pixelHeight);
        const float whole = screen >= 1.0f ? std::floor(std::min(screen, 16777216.0f)) : 0.0f;
        return ClampShadowMapSize(NextPowerOfTwoForSize(whole * 3.8f) >> shift, 32, large ? 4096 : 2048,
                                  caps.maxRenderTextureSize);
    }
    // The size is that of one cube face, so the device limit is the one for cube maps.
    case kLightPoint:
        return ClampShadowMapSize(NextPowerOfTwoForSize(onScreen) >> shift, 16, large ? 1024 : 512,
                                  caps.maxCubeMapSize);
    default: return 128;
    }
}

bool FitShadowMapInBudget(int32_t& width, int32_t& height, int32_t format, bool cube)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A memory size that is not finite counts as 0, which leaves no budget and makes the function
    // return false.
    const double videoMB = std::isfinite(caps.videoMemoryMB) ? std::max(caps.videoMemoryMB, 0.0f) : 0.0;
    // No counter of plain texture memory exists; render textures are what the maps compete
    // with.
    const double usedBytes = static_cast<double>(RenderTexture::GetTotalCreatedMemorySize());
    // With 1024 MB of video memory and 24 MB in use, 1024000 KB are free and the budget is 307200
    // KB. The bound of 1e15 keeps the conversion to an integer in range.
    const double freeKB = videoMB * 1024.0 - usedBytes / 1024.0;
    const int64_t budgetKB = freeKB > 0.0 ? static_cast<int64_t>(0.3 * std::min(freeKB, 1e15)) : 0;
    for (;;)
    {
        const int64_t estimate = GetRenderTextureMemorySize(width, height, 1, format, kDepthFormat16,
                                                            cube ? kTexDimCube : kTexDim2D, false);
        // The comparison is strict, so a budget of 0 is never met and the loop always ends through
        // the size test below.
        if (estimate / 1024 < budgetKB)
            break;
        const int32_t previousWidth = width;
        const int32_t previousHeight = height;
        width /= 2;
        height /= 2;
        // Leaving here means that one side was below 10 and is now at most 4, so the final test
        // fails. A map that never met the budget is therefore never reported as fitting.
        if (!(previousHeight >= 10 && previousWidth > 9))
            break;
    }
    return !(width < 5 || height <= 4);
}

// ---- Preparing a map --------------------------------------------------------------------------

ShadowMapJobHeader* PrepareShadowMap(CullResults& cullResults, const ActiveLight& light,
                                     const MinMaxAABB& receiverBounds)
{
    // The checks up to the header's creation can simply return null; nothing has been allocated
    // yet.
    if (!receiverBounds.IsValid())
        return nullptr;
    ShadowCasterCullResults* casterResults = light.shadowCasters;
    const ShadowCullData* cullData = cullResults.shadowCullData;
    if (light.sharedData == nullptr || casterResults == nullptr || cullData == nullptr || cullData->camera == nullptr)
        return nullptr;
    Camera& camera = *cullData->camera;
    // Written so that NaN fails as well. The distance goes straight into the split borders, so
    // infinity is refused too.
    if (!(cullData->shadowDistance > 0.0f) || !std::isfinite(cullData->shadowDistance))
        return nullptr;
    const SharedLightData& data = *light.sharedData;
    const QualitySetting quality = CurrentQualityLevel();
    // A stored distance that is no positive number shadows nothing (the camera's far clip
    // would stand in for it).
    if (!(quality.shadowDistance > 0.0f))
        return nullptr;

    ShadowMapJobHeader* header = CreateShadowMapJobHeader();
    // The header keeps plain pointers to the cull results and the light, so both must outlive it.
    header->cullResults = &cullResults;
    header->light = &light;
    header->cullData = *cullData;
    header->receiverBounds = receiverBounds;
    header->resolutionShift = 3 - std::clamp(GetLightShadowResolution(data), 0, 3);
    header->quality.shadows = quality.shadows;
    header->quality.shadowProjection = quality.shadowProjection;
    header->quality.shadowNearPlaneOffset =
        std::isfinite(quality.shadowNearPlaneOffset) ? quality.shadowNearPlaneOffset : 0.0f;
    header->quality.billboardsFaceCameraPosition = quality.billboardsFaceCameraPosition;
    header->quality.useScreenSpaceShadows = UseScreenSpaceShadows();
    header->quality.softShadowsAllowed = SoftShadowsAllowed();
    header->orthographic = camera.GetOrthographic();
    header->fieldOfView = camera.GetFov();
    header->aspect = camera.GetAspect();
    header->cameraToWorld = camera.GetCameraToWorldMatrix();
    // Must follow the copies above, because the splits depend on the camera and quality values
    // already in the header.
    SetupSplits(*header, light, quality, camera.GetNear());

    // The casters, once the light's culling jobs are done.
    SyncFence(casterResults->fence);
    const SceneCullingParameters& scene = cullResults.sceneCullingParameters;
    size_t casterCount = 0;
    for (int list = 0; list < kVisibleListCount; ++list)
        casterCount += static_cast<size_t>(std::max(casterResults->casterLists[list].size, 0));
    // The count is an upper bound, since entries can still be skipped below. It serves as an early
    // exit and as the reserve size.
    if (casterCount == 0)
    {
        ReleaseShadowMapJobHeader(header);
        return nullptr;
    }
    header->casterQueue.Reserve(casterCount, casterCount * kCasterQueueBytesPerNode);
    header->nodeLODFades.reserve(casterCount);
    for (int list = 0; list < kVisibleListCount; ++list)
    {
        const IndexList& casters = casterResults->casterLists[list];
        const CullingNodeList& nodes = scene.nodeLists[list];
        for (int32_t i = 0; i < casters.size; ++i)
        {
            const int32_t index = casters.indices[i];
            // Entries that point outside the node list, have no renderer or wait for removal are
            // skipped; the rest of the list still goes on.
            if (index < 0 || index >= nodes.count)
                continue;
            const SceneNode& sceneNode = nodes.nodes[index];
            BaseRenderer* renderer = sceneNode.renderer;
            if (renderer == nullptr || sceneNode.removalPending != 0)
                continue;
            const int32_t nodeIndex = renderer->AddAsRenderNode(header->casterQueue, list, index,
                                                                header->cullData.replacementTag);
            // A negative index means the renderer added no node, so there is nothing to attach a
            // fade or parts to.
            if (nodeIndex < 0)
                continue;
            const float lodFade = NodeLODFade(sceneNode, scene);
            // The fades are indexed by queue node, so the array grows to reach this one and any
            // nodes passed over get 0.
            if (header->nodeLODFades.size() <= static_cast<size_t>(nodeIndex))
                header->nodeLODFades.resize(static_cast<size_t>(nodeIndex) + 1, 0.0f);
            header->nodeLODFades[static_cast<size_t>(nodeIndex)] = lodFade;
            GatherCasterParts(*header, header->casterQueue.GetNode(static_cast<size_t>(nodeIndex)), *renderer,
                              static_cast<uint32_t>(nodeIndex), lodFade);
        }
    }
    // The queue is complete: its nodes no longer move.
    for (ShadowCasterData& caster : header->casters)
        caster.bounds = &header->casterQueue.GetNode(caster.nodeIndex).worldAABB;
    // Nothing has a shadow-caster pass: the map would stay empty.
    if (header->casters.empty())
    {
        ReleaseShadowMapJobHeader(header);
        return nullptr;
    }

    const int32_t size = CalculateShadowMapSize(light.type, GetLightShadowResolution(data), light.screenRect.width,
                                                light.screenRect.height, cullData->viewportWidth,
                                                cullData->viewportHeight);
    // Square for now; only two cascades change that below.
    header->width = header->height = size;

    const GraphicsCaps& caps = GetGraphicsCaps();
    if (light.type == kLightPoint)
    {
        header->cube = true;
        header->format = -1;
        // On devices other than OpenGL ES the first supported format of the list wins, in the
        // list's order: a later one is not considered once the format is no longer negative.
        if (caps.hasCubeRenderTextures != 0)
        {
            // OpenGL ES keeps the distance in an 8-bit colour map.
            if (caps.isOpenGLES != 0)
                header->format = caps.supportsRenderTextureFormat[kRTFormatARGB32] != 0 ? kRTFormatARGB32 : -1;
            else
                for (const int32_t format : kPointShadowFormats)
                    if (header->format < 0 && caps.supportsRenderTextureFormat[format] != 0)
                        header->format = format;
        }
        if (header->format < 0)
        {
            ReleaseShadowMapJobHeader(header);
            return nullptr;
        }
    }
    else
    {
        // Half the height leaves room for two square tiles: a 4096 map becomes 4096 x 2048, or two
        // of 2048 x 2048. Four cascades divide evenly in the square map.
        if (header->cascadeCount == 2)
            header->height /= 2;
        // Without shadow samplers the map is a plain depth texture.
        header->format = DeviceSupportsNativeShadowMaps() ? kRTFormatShadowmap : kRTFormatDepth;
    }

    // Both sides are halved together, so the two-cascade shape of 2:1 survives the shrinking.
    if (!FitShadowMapInBudget(header->width, header->height, header->format, header->cube))
    {
        ReleaseShadowMapJobHeader(header);
        return nullptr;
    }

    // This comes last because the job works on the finished header. Once it is scheduled, wait for
    // projectionFence before touching what it fills. Without a job system the projections are
    // computed here, before returning.
    if (JobSystemExists())
        ScheduleJob(header->projectionFence, &ComputeShadowProjectionsJob, header);
    else
        ComputeShadowProjections(header);
    return header;
}
