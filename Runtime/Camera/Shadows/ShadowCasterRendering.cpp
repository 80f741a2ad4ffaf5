/*
 * Draws one light's shadow map into a temporary render texture. RenderShadowMap obtains the
 * texture, stores it in the job header and hands the header to RenderShadowMapJob, which picks the
 * point, directional or spot routine by light type. Those routines bind and clear the target, set
 * matrices and the shadow bias vector, and then call RenderShadowCasters for each face, valid tile
 * or cone. RenderShadowCasters sorts the parts of the casters whose mask holds the wanted bit and
 * batches runs that share a pass. The bias vector is shared through the device's built-in values,
 * so it has to be set before the casters are drawn.
 */
#include "Runtime/Camera/Shadows/ShadowCasterRendering.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ParallelSort.h"
#include "Runtime/Camera/RenderLoops/PassDrawHelpers.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Meshes/BillboardParameters.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

namespace
{
// Renderer types whose casters take no normal bias (the particle system renderer's).
constexpr int32_t kFirstRendererTypeWithoutNormalBias = 5;
// Both ends are included, so types 5, 6, 7 and 8 are drawn with a normal bias of zero.
constexpr int32_t kLastRendererTypeWithoutNormalBias = 8;
constexpr uint32_t kShadowClearAll = 7;

struct ShadowCasterVectorNames
{
    ShadowCasterVectorNames()
    {
        // The name tables have to be set up before the lookups below use them.
        InitBuiltinParamNameTables();
        FindBuiltinVectorParam("_WorldSpaceLightPos0", lightPosition);
        FindBuiltinVectorParam("_LightPositionRange", positionRange);
        FindBuiltinVectorParam("talvo_LightShadowBias", shadowBias);
    }
    // An index that its lookup leaves untouched stays at -1, and SetCasterVector then skips the
    // write.
    int lightPosition = -1;
    int positionRange = -1;
    int shadowBias = -1;
};

// The lookup by name runs once, on the first call. Initialisation of a function-local static is
// thread-safe in C++, so this can first be reached from a render job.
const ShadowCasterVectorNames& CasterVectorNames()
{
    static const ShadowCasterVectorNames names;
    return names;
}

void SetCasterVector(BuiltinShaderParamValues& values, int index, const Vector4f& value)
{
    if (index >= 0)
        values.SetVectorParam(index, value);
}

struct ShadowCasterSortLess
{
    // Records with equal keys compare as equivalent, so the comparison promises no order between
    // them.
    bool operator()(const ShadowCasterSortData& a, const ShadowCasterSortData& b) const { return a.key < b.key; }
};

// The low 31 bits of a mixed pointer value.
uint32_t HashMaterialKey(const void* material)
{
    // The shifts and the multiplication spread the address over the low bits that are kept. A null
    // material gives 0. Keys depend on addresses, so the order of materials can differ from run to
    // run.
    uint64_t x = reinterpret_cast<uintptr_t>(material);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    // Bit 31 is cleared because, once shifted up by 32, it would land on the two-sided bit of the
    // sort key.
    return static_cast<uint32_t>(x) & 0x7FFFFFFFu;
}

// The bias of spot and point maps is a depth offset in clip space.
float LocalShadowBias(float bias)
{
    // A depth range from -1 to 1 is twice as long as one from 0 to 1, so the same offset needs
    // twice the number: 0.05 becomes 0.1.
    return GetGraphicsCaps().clipDepthMinusOneToOne != 0 ? bias * 2.0f : bias;
}

void ClearShadowTarget(GfxDevice& device)
{
    // Colour and depth both start at 1, so a texel that no caster covers keeps the largest value.
    device.Clear(kShadowClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
}

void RenderPointShadowFaces(ShadowMapJobHeader& header, GfxDevice& device, BillboardParamsScope& billboards,
                            const SharedLightData* light)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const ShadowCasterVectorNames& names = CasterVectorNames();
    const Vector3f& position = header.lightPosition;
    // A range of 20 gives 0.05. A range of zero gives 0 instead of a division by zero.
    const float inverseRange = header.range != 0.0f ? 1.0f / header.range : 0.0f;
    SetCasterVector(values, names.positionRange, Vector4f(position, inverseRange));
    SetCasterVector(values, names.lightPosition, Vector4f(position, 1.0f));
    SetCasterVector(values, names.shadowBias, Vector4f(LocalShadowBias(header.bias), 0.0f, 0.0f, 0.0f));
    // Billboards turn to the light's position.
    billboards.Set(true, header.faceViews[0], position);
    for (int face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(header.shadowMap, 0, face);
        ClearShadowTarget(device);
        // The command buffers run once per map, with the first face bound and already cleared, so
        // the clear cannot wipe what they draw there.
        if (face == 0)
            RunLightCommandBuffers(light, kLightEventBeforeShadowMap);
        device.SetProjectionMatrix(header.faceProjections[face]);
        device.SetViewMatrix(header.faceViews[face]);
        Plane planes[kFrustumPlaneCount];
        // Projection times view gives planes in world space, the space of the caster bounds. Only
        // the first four are tested, so the last two reject no caster.
        ExtractProjectionPlanes(header.faceProjections[face] * header.faceViews[face], planes);
        // Each face overwrites the masks in the header. The result goes into bit 0 because the
        // call below asks for split 0; after the loop the masks describe the last face only.
        for (ShadowCasterData& caster : header.casters)
            caster.splitMask = IntersectAABBPlaneBounds(*caster.bounds, planes, 4) ? 1u : 0u;
        RenderShadowCasters(0, header, header.passContext);
    }
}

void RenderDirectionalShadowTiles(ShadowMapJobHeader& header, GfxDevice& device, BillboardParamsScope& billboards,
                                  const SharedLightData* light)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const ShadowCasterVectorNames& names = CasterVectorNames();
    // The direction is negated to point towards the light, and w = 0 marks it as a direction,
    // where point and spot lights pass a position with w = 1.
    SetCasterVector(values, names.lightPosition, Vector4f(-header.lightDirection, 0.0f));
    RenderTexture::SetActive(header.shadowMap);
    // One clear covers the whole map before the loop, as all tiles share this target.
    ClearShadowTarget(device);
    RunLightCommandBuffers(light, kLightEventBeforeShadowMap);
    // Soft shadows collected in screen space filter wider: the casters lean further in.
    const bool softWider = header.shadowType == 2 && GetGraphicsCaps().shaderCaps >= 30 &&
                           header.quality.useScreenSpaceShadows && header.quality.softShadowsAllowed;
    // For example, a normal bias of 0.4 becomes 1.0 in the wider case.
    const float normalBias = softWider ? header.normalBias * 2.5f : header.normalBias;
    for (int32_t row = 0; row < header.tileRows; ++row)
    {
        for (int32_t column = 0; column < header.tileColumns; ++column)
        {
            // Tiles are numbered row by row: with two columns, row 1 and column 0 give tile 2. The
            // same number indexes the splits and selects the bit in each caster's splitMask.
            const int32_t k = row * header.tileColumns + column;
            const ShadowSplit& split = header.splits[k];
            // The tile of an invalid split is left as the clear made it.
            if (!split.valid)
                continue;
            device.SetProjectionMatrix(split.projection);
            device.SetViewMatrix(split.viewMatrix);
            billboards.Set(header.quality.billboardsFaceCameraPosition, split.viewMatrix,
                           split.lightMatrix.GetPosition());
            // Read after the projection is set, because it comes from the device's own form of
            // that matrix. It is the depth change per unit of view distance, which turns the bias
            // into a depth offset.
            const float depthScale = device.GetDeviceProjectionMatrix().Get(2, 2);
            // The normal bias grows with the larger texel side: a bias of 0.4 with texels of 0.02
            // by 0.03 gives 0.012.
            SetCasterVector(values, names.shadowBias,
                            Vector4f(-header.bias * depthScale, 1.0f,
                                     normalBias * std::max(split.texelWidth, split.texelHeight), 0.0f));
            // One cascade keeps a border texel clear, so that clamped lookups read no caster.
            if (header.cascadeCount == 1)
                device.SetViewport(RectInt(column * header.tileWidth + 1, row * header.tileHeight + 1,
                                           header.tileWidth - 2, header.tileHeight - 2));
            else
                device.SetViewport(RectInt(column * header.tileWidth, row * header.tileHeight, header.tileWidth,
                                           header.tileHeight));
            RenderShadowCasters(k, header, header.passContext);
        }
    }
}

void RenderSpotShadow(ShadowMapJobHeader& header, GfxDevice& device, BillboardParamsScope& billboards,
                      const SharedLightData* light)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const ShadowCasterVectorNames& names = CasterVectorNames();
    SetCasterVector(values, names.lightPosition, Vector4f(header.lightPosition, 1.0f));
    RenderTexture::SetActive(header.shadowMap);
    ClearShadowTarget(device);
    RunLightCommandBuffers(light, kLightEventBeforeShadowMap);
    // The matrices are set after the command buffers have run, so the casters use the spot light's
    // own whatever those buffers left behind.
    device.SetProjectionMatrix(header.spotProjection);
    device.SetViewMatrix(header.spotView);
    billboards.Set(header.quality.billboardsFaceCameraPosition, header.spotView, header.lightPosition);
    SetCasterVector(values, names.shadowBias, Vector4f(LocalShadowBias(header.bias), 0.0f, 0.0f, 0.0f));
    RenderShadowCasters(0, header, header.passContext);
}
} // namespace

// From the top, the key holds the two-sided bit (63), the material hash (62 to 32), the mesh (31
// to 16) and the depth (13 to 0). Sorting upwards therefore puts two-sided casters last, groups by
// material, then by mesh, and goes from near to far inside a group.
uint64_t MakeShadowCasterSortKey(float depth, int32_t meshID, const void* material, bool twoSided)
{
    const float clamped = depth >= 0.0f ? std::min(depth, 1.0f) : 0.0f; // NaN counts as 0
    // A depth of 0.5 gives 8191, and 1.0 gives 16383, which just fills the 14 bits.
    const uint64_t quantised = static_cast<uint64_t>(clamped * 16383.0f) & 0x3FFFu;
    // Only the low 16 bits count, so ids 1 and 65537 sort as one mesh. That affects the order
    // alone, as the pass comparison looks at the upper half of the key.
    const uint64_t mesh = static_cast<uint64_t>(static_cast<uint32_t>(meshID) & 0xFFFFu) << 16;
    const uint64_t materialBits = static_cast<uint64_t>(HashMaterialKey(material)) << 32;
    const uint64_t twoSidedBit = twoSided ? (uint64_t(1) << 63) : 0u;
    return quantised | mesh | materialBits | twoSidedBit;
}

void RenderShadowCasters(int32_t split, ShadowMapJobHeader& header, ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    RenderNodeQueue& queue = header.casterQueue;

    dynamic_array<ShadowCasterSortData> records(kMemTempAlloc);
    // One record is added per part of a chosen caster, so the number of parts is enough room as
    // long as the casters' part ranges do not overlap.
    records.reserve(header.parts.size());
    // The split has to lie between 0 and 31 for this shift to be valid.
    const uint32_t bit = 1u << split;
    const Matrix4x4f& viewProjection = header.cullData.shadowViewProjection;
    for (size_t c = 0; c < header.casters.size(); ++c)
    {
        const ShadowCasterData& caster = header.casters[c];
        if ((caster.splitMask & bit) == 0)
            continue;
        // Ordered by the distance from the camera, not from the light.
        const Vector3f center = caster.bounds->GetCenter();
        const Vector4f clip = viewProjection.MultiplyVector4(Vector4f(center, 1.0f));
        // A w of zero would divide by zero, so such a caster counts as nearest. Depths outside 0
        // to 1 are clamped in the key.
        const float depth = clip.w != 0.0f ? clip.z / clip.w : 0.0f;
        const RenderNode& node = queue.GetNode(caster.nodeIndex);
        const bool twoSided = (node.flags & RenderNode::kFlagTwoSidedShadows) != 0;
        // endPart is excluded, so a caster with equal bounds adds nothing. All parts of one caster
        // share its depth.
        for (uint64_t p = caster.firstPart; p < caster.endPart; ++p)
        {
            const ShadowCasterPart& part = header.parts[static_cast<size_t>(p)];
            ShadowCasterSortData record;
            record.key = MakeShadowCasterSortKey(depth, node.rendererSpecific[0], part.material, twoSided);
            record.casterIndex = static_cast<int32_t>(c);
            record.partIndex = p;
            records.push_back(record);
        }
    }
    ParallelSortJobs sortJobs;
    // Sorting brings parts with the same upper key half next to each other, which is what lets the
    // loop below compare each record with just the one before it.
    ParallelSort(records.data(), records.data() + records.size(), ShadowCasterSortLess(), sortJobs);

    if (!records.empty())
    {
        device.SetGlobalDepthBias(1.0f, 1.0f);
        ApplyLODFade(device, context, 0.0f);
        BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        const int biasIndex = CasterVectorNames().shadowBias;
        BatchRenderer batch;
        batch.AttachRenderNodeQueue(&queue);

        // Tracks the forced mode locally, so the device is told only when it changes.
        int32_t forcedCull = device.GetForcedCullMode();
        bool havePrevious = false;
        uint32_t previousUpper = 0;
        int32_t previousBlockHash = 0;
        float previousFade = 0.0f;
        PassBindings bindings;
        bool haveBindings = false;
        for (const ShadowCasterSortData& record : records)
        {
            const ShadowCasterData& caster = header.casters[static_cast<size_t>(record.casterIndex)];
            const ShadowCasterPart& part = header.parts[static_cast<size_t>(record.partIndex)];
            const RenderNode& node = queue.GetNode(caster.nodeIndex);
            // This half holds the two-sided bit and the material hash. A new mesh or depth alone
            // does not start a new pass.
            const uint32_t upper = static_cast<uint32_t>(record.key >> 32);
            const float fade = caster.lodFade;
            const bool samePass = havePrevious && upper == previousUpper &&
                                  node.customPropertiesHash == previousBlockHash && LODFadesAgree(fade, previousFade);
            if (samePass)
            {
                // Flushing before this part is added keeps it from being merged with the parts
                // already waiting.
                if (part.shader->IsBatchingDisabled(fade))
                    batch.Flush();
            }
            else
            {
                // Waiting parts were gathered under the old state, so they have to be drawn before
                // the fade, cull mode or pass changes.
                batch.Flush();
                ApplyLODFade(device, context, fade);
                // The two-sided bit is part of the compared key half, so a change of this mode
                // always comes through this branch.
                const int32_t cull = (node.flags & RenderNode::kFlagTwoSidedShadows) != 0 ? 0 : -1;
                if (cull != forcedCull)
                {
                    device.SetForcedCullMode(cull);
                    forcedCull = cull;
                }
                // The whole vector is kept so that it can be written back once the pass is
                // applied.
                const Vector4f bias = biasIndex >= 0 ? values.GetVectorParam(biasIndex) : Vector4f();
                const bool noNormalBias = node.rendererType >= kFirstRendererTypeWithoutNormalBias &&
                                          node.rendererType <= kLastRendererTypeWithoutNormalBias;
                // Only z, the normal bias, is zeroed, and only while the pass is being set.
                // Without the write-back below, later casters would lose their normal bias too.
                if (noNormalBias)
                    SetCasterVector(values, biasIndex, Vector4f(bias.x, bias.y, 0.0f, bias.w));
                int32_t passIndex = 0;
                Vantrel::Pass* pass = part.shader->GetShadowCasterPass(part.subShaderIndex, passIndex);
                // A fresh record per applied pass: draws batch only with the same one.
                bindings = PassBindings();
                // Reset so that a part without a pass or material draws nothing instead of going
                // out with the previous bindings.
                haveBindings = false;
                if (pass != nullptr && part.material != nullptr)
                {
                    bindings.channels = part.material->SetPassWithShader(*pass, context, part.shader, passIndex);
                    bindings.flags = kPassFlagCanBatch;
                    haveBindings = HasChannelBindings(bindings.channels);
                }
                if (noNormalBias)
                    SetCasterVector(values, biasIndex, bias);
                // Recorded even when no pass was found, so the rest of the run is skipped without
                // another lookup.
                havePrevious = true;
                previousUpper = upper;
                previousBlockHash = node.customPropertiesHash;
                previousFade = fade;
            }
            if (haveBindings)
                batch.AddNode(static_cast<int32_t>(caster.nodeIndex), part.subsetIndex, bindings);
        }
        // The last run is still waiting here and has to be drawn before the state below is reset.
        batch.Flush();
    }
    // This also runs when no caster was chosen. View and world matrices return to their earlier
    // values, while depth bias and cull mode go to fixed defaults, whatever they were before.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForcedCullMode(-1);
}

void RenderShadowMapJob(void* userData)
{
    // The job works on the header in place: it clears the caster queue and, for point lights,
    // rewrites the split masks. The header must be filled again before another draw.
    ShadowMapJobHeader& header = *static_cast<ShadowMapJobHeader*>(userData);
    GfxDevice& device = GetGfxDevice();
    const SharedLightData* light = header.light != nullptr ? header.light->sharedData : nullptr;
    const bool wireframe = device.GetWireframe();
    // Wireframe is switched off so that casters are drawn as filled surfaces; the earlier setting
    // returns at the end.
    device.SetWireframe(false);
    {
        BillboardParamsScope billboards(header.passContext.keywords, device.GetBuiltinParamValues());
        const bool invertedFrontFace = device.GetInvertFrontFace();
        // Cube faces are drawn mirrored.
        device.SetInvertFrontFace(header.lightType == kLightPoint);
        // Without a map nothing is drawn, but the command buffers for the end of the map still run
        // and the queue is still cleared.
        if (header.shadowMap != nullptr)
        {
            switch (header.lightType)
            {
            case kLightPoint: RenderPointShadowFaces(header, device, billboards, light); break;
            case kLightDirectional: RenderDirectionalShadowTiles(header, device, billboards, light); break;
            case kLightSpot: RenderSpotShadow(header, device, billboards, light); break;
            default: break;
            }
        }
        device.SetInvertFrontFace(invertedFrontFace);
        RunLightCommandBuffers(light, kLightEventAfterShadowMap);
        // Cleared only after the draws, because the casters refer to nodes in this queue by index.
        header.casterQueue.Clear();
    }
    device.SetWireframe(wireframe);
}

// ---- Rendering a map --------------------------------------------------------------------------

RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderPassContext& context)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    // Null is returned here, when the pool has no buffer and when creation fails. In those cases
    // header.shadowMap is not assigned and no job is started.
    if (pool == nullptr || header.width <= 0 || header.height <= 0)
        return nullptr;
    RenderTexture* map = pool->GetTempBuffer(header.width, header.height, kDepthFormat16, header.format,
                                             header.cube ? kTempBufferCube : 0u, 1, 1);
    if (map == nullptr)
        return nullptr;
    map->SetName("Shadowmap");
    // Hardware comparison filters bilinearly where the receivers soften the edges anyway.
    const bool soft = header.light != nullptr && header.light->sharedData != nullptr &&
                      header.light->sharedData->m_Shadows.m_Type == 2;
    // Both conditions are needed: a map in another format keeps filter mode 0 even for a soft
    // light.
    const bool bilinear = header.format == kRTFormatShadowmap && (header.quality.useScreenSpaceShadows || soft);
    map->SetFilterMode(bilinear ? 1 : 0);
    if (!map->IsCreated() && !map->Create())
    {
        // The buffer goes back to the pool on failure. On success it is not released here, and the
        // caller receives it.
        pool->ReleaseTempBuffer(map);
        return nullptr;
    }
    // Set before the job is started, since the job draws only when the header holds a map.
    header.shadowMap = map;
    // The job draws with its own copy of the context; afterwards only the properties are copied
    // back to the caller's.
    header.passContext.CopyFrom(context);
    GetGfxDevice().ExecuteAsync(&RenderShadowMapJob, &header, header.projectionFence);
    context.properties.CopyFrom(header.passContext.properties);
    return map;
}

void GetCachedShadowMapData(const ShadowMapJobHeader& header, CachedShadowMap& out)
{
    // Only the pointer is copied, so the cache entry refers to the same texture as the header.
    out.shadowMap = header.shadowMap;
    // All slots are copied, including those beyond cascadeCount, so a reader has to go by that
    // count.
    for (int32_t k = 0; k < kMaxShadowCascades; ++k)
    {
        out.worldToShadow[k] = header.worldToShadow[k];
        out.splitSpheres[k] = header.splitSpheres[k];
    }
    // Distances are the borders of the cascades, one more than there are cascades: four cascades
    // have five.
    for (int32_t k = 0; k <= kMaxShadowCascades; ++k)
        out.splitDistances[k] = header.splitDistances[k];
    out.cascadeCount = header.cascadeCount;
}
