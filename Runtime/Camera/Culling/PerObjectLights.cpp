/*
 * Builds, for the visible nodes of a cull, a list of the lights that reach each one, sorted by
 * importance. The calling thread cuts the nodes into ranges and decides which nodes need lights at
 * all, then each range job tests its nodes against the active lights and fills an entry array of
 * its own. A combine step, which must run after the range jobs, joins those arrays in range order
 * and turns job-relative offsets into global ones. One heap block carries the shared state through
 * these steps, and the combine step frees it.
 */
#include "Runtime/Camera/Culling/PerObjectLights.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Core/Containers/DynamicBitSet.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Sizes the per-range arrays of the job data. ConfigurePerObjectLightRanges is not passed this
// number, so its range count has to stay within it.
constexpr int kMaxPerObjectLightJobs = 16;
constexpr int kLightNodePairsPerJob = 500;
// Only a reservation to save regrowth; a node may add more entries than this.
constexpr size_t kEntriesReservedPerNode = 5;
constexpr int kOpaqueQueueLimit = 2500;

// Allocated by CullPerObjectLights and destroyed at the end of the combine step. The pointers to
// nodes, lights and outputs are borrowed from the caller.
struct PerObjectLightsJobData
{
    DynamicBitSet needsLights{kMemTempJobAlloc};
    VisibleRenderer* nodes = nullptr;
    const ActiveLights* lights = nullptr;
    dynamic_array<LightIndexImportance>* lightEntries = nullptr;
    dynamic_array<uint32_t>* lightOffsets = nullptr;
    int32_t renderingPath = 0;
    bool hasTetrahedra = false;
    bool hasProbeData = false;
    int32_t nodeCount = 0;
    dynamic_array<LightIndexImportance> jobEntries[kMaxPerObjectLightJobs];
    // One start per node, counted within the entry array of the job that handled the node, until
    // the combine step adds that array's base.
    uint32_t* startOffsets = nullptr;
    BlockRange ranges[kMaxPerObjectLightJobs];
    int32_t rangeCount = 0;
};

// Opaque objects whose every material has a pass of the deferred path are lit there.
bool NodeNeedsForwardLights(const BaseRenderer* renderer, int32_t renderingPath)
{
    // On other paths even a null renderer gets true here; AppendNodeLights turns it away later.
    if (renderingPath != 2 && renderingPath != 3)
        return true;
    if (renderer == nullptr)
        return false;
    const int32_t count = renderer->GetMaterialCount();
    for (int32_t i = 0; i < count; ++i)
    {
        // A missing material is lit forward.
        Talvo::Material* material = ObjectCast<Talvo::Material>(renderer->GetMaterial(i));
        if (material == nullptr)
            return true;
        // Queue 2500 itself still counts as opaque, 2501 does not. One such material is enough,
        // because the light list belongs to the whole node.
        if (material->GetRenderQueue() > kOpaqueQueueLimit)
            return true;
        // A shader with a sub-shader for the path has the path's lighting pass.
        const Shader* shader = material->GetShader();
        const Vantrel::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        const int32_t group = renderingPath == 2 ? Vantrel::kRenderPathPrePass : Vantrel::kRenderPathDeferred;
        if (parsed == nullptr || parsed->GetRenderPathSubShader(group) < 0)
            return true;
    }
    // A renderer without materials also ends here and gets no lights.
    return false;
}

bool SpotLightTouchesNode(const ActiveLight& light, const VisibleRenderer& node)
{
    // The cheap world-space test comes first, so that most of the matrix work is spent on nodes
    // near the light.
    if (!IntersectAABBAABB(node.worldAABB, light.bounds))
        return false;
    const SharedLightData& data = *light.sharedData;
    Matrix4x4f projection;
    // The near distance grows with the range but stays above zero: a range of 50 gives 0.0005, a
    // range of 1 gives the floor of 0.0001.
    projection.SetPerspectiveCotan(data.m_CotanHalfSpotAngle, std::max(data.m_Range * 0.00001f, 0.0001f),
                                   data.m_Range);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    // Read right to left: node space, world, light space, z negated, clip. The planes extracted
    // from this lie in the node's own space, so the local box is tested without the slack a world
    // box gains from rotation.
    const Matrix4x4f toClip = projection * flip * data.m_WorldToLocal * node.worldMatrix;
    Plane planes[6];
    ExtractProjectionPlanes(toClip, planes);
    return IntersectAABBFrustum(node.localAABB, planes);
}

bool PointLightTouchesNode(const ActiveLight& light, const VisibleRenderer& node)
{
    const Sphere sphere(light.spherePosition, light.sphereRange);
    if (!IntersectAABBSphere(node.worldAABB, sphere))
        return false;
    return IntersectSphereTransformedAABB(node.localAABB, node.worldMatrix, static_cast<uint32_t>(node.transformType),
                                          sphere);
}

void PerObjectLightsJob(void* userData, unsigned jobIndex)
{
    PerObjectLightsJobData& data = *static_cast<PerObjectLightsJobData*>(userData);
    const BlockRange& range = data.ranges[jobIndex];
    dynamic_array<LightIndexImportance>& entries = data.jobEntries[jobIndex];
    for (int64_t n = range.startIndex; n < range.startIndex + range.rangeSize; ++n)
    {
        // Written before the skip below, so a node without lights still has a start, equal to the
        // next node's, which reads as an empty list.
        data.startOffsets[n] = static_cast<uint32_t>(entries.size());
        VisibleRenderer& node = data.nodes[n];
        if (!data.needsLights.Test(static_cast<size_t>(n)))
        {
            node.offScreenLights = 0;
            continue;
        }
        node.offScreenLights = AppendNodeLights(node, *data.lights, data.renderingPath, data.hasTetrahedra,
                                                data.hasProbeData, entries)
                                   ? 1
                                   : 0;
    }
}

void DestroyPerObjectLightsJobData(PerObjectLightsJobData* data)
{
    // The offsets are a raw allocation that the destructor does not release, and their pointer is
    // gone once the block is deleted.
    TALVO_FREE(kMemTempJobAlloc, data->startOffsets);
    TALVO_DELETE(data, kMemTempJobAlloc);
}

void CombinePerObjectLightsJob(void* userData)
{
    PerObjectLightsJobData* data = static_cast<PerObjectLightsJobData*>(userData);
    dynamic_array<LightIndexImportance>& entries = *data->lightEntries;
    dynamic_array<uint32_t>& offsets = *data->lightOffsets;
    size_t total = 0;
    for (int32_t j = 0; j < data->rangeCount; ++j)
        total += data->jobEntries[j].size();
    entries.clear();
    entries.reserve(total);
    offsets.resize(static_cast<size_t>(data->nodeCount) + 1, 0u);
    for (int32_t j = 0; j < data->rangeCount; ++j)
    {
        const BlockRange& range = data->ranges[j];
        // Entries already joined from earlier ranges. If they number 7, a node that started at 3
        // in its job's array now starts at 10.
        const uint32_t base = static_cast<uint32_t>(entries.size());
        for (int64_t n = range.startIndex; n < range.startIndex + range.rangeSize; ++n)
            offsets[static_cast<size_t>(n)] = data->startOffsets[n] + base;
        entries.insert(entries.end(), data->jobEntries[j].begin(), data->jobEntries[j].end());
    }
    // The closing offset lets the last node's list end at offsets[n + 1] like the others.
    offsets[static_cast<size_t>(data->nodeCount)] = static_cast<uint32_t>(entries.size());
    DestroyPerObjectLightsJobData(data);
}
} // namespace

bool AppendNodeLights(const VisibleRenderer& node, const ActiveLights& active, int32_t renderingPath,
                      bool hasTetrahedra, bool hasProbeData, dynamic_array<LightIndexImportance>& entries)
{
    if (node.renderer == nullptr)
        return false;
    const ActiveLight* lights = active.lights.data();
    // The lights must be stored in this order: directional, on-screen spot, on-screen point,
    // off-screen spot, off-screen point. Counts of 1, 2, 3, 1 and 2 give the ends 1, 3, 6, 7 and
    // 9.
    const size_t directionalEnd = active.directionalCount;
    const size_t onScreenSpotEnd = directionalEnd + active.onScreenSpotCount;
    const size_t onScreenPointEnd = onScreenSpotEnd + active.onScreenPointCount;
    const size_t offScreenSpotEnd = onScreenPointEnd + active.offScreenSpotCount;
    const size_t offScreenPointEnd = std::min(offScreenSpotEnd + active.offScreenPointCount, active.lights.size());

    const BaseRenderer& renderer = *node.renderer;
    const uint32_t layerBit = 1u << (static_cast<uint32_t>(renderer.GetLayer()) & 31u);
    // Both 0xFFFE and 0xFFFF count as not lightmapped here. Light probes make a node baked only
    // when the path is not 0. Baked nodes skip lights whose lightmapMode is 1.
    const bool baked = renderer.m_LightmapIndex < 0xFFFE ||
                       (renderingPath != 0 && renderer.UsesLightProbes(hasTetrahedra, hasProbeData ? 1 : 0));
    // The array already holds earlier nodes' entries, so only the part from here on may be sorted.
    const size_t first = entries.size();
    const Vector3f center = node.worldAABB.GetCenter();
    bool offScreenAdded = false;
    for (size_t i = 0; i < offScreenPointEnd; ++i)
    {
        const ActiveLight& light = lights[i];
        if ((baked && light.lightmapMode == 1) || (static_cast<uint32_t>(light.cullingMask) & layerBit) == 0)
            continue;
        bool touches;
        if (i < directionalEnd)
            touches = true;
        else if (i < onScreenSpotEnd || (i >= onScreenPointEnd && i < offScreenSpotEnd))
            touches = SpotLightTouchesNode(light, node);
        else
            touches = PointLightTouchesNode(light, node);
        if (!touches)
            continue;
        // The stored index is the light's position in active.lights, so that order must not change
        // while the lists are in use.
        entries.push_back(LightIndexImportance{static_cast<int32_t>(i), ComputeLightImportance(light, center)});
        if (i >= onScreenPointEnd)
            offScreenAdded = true;
    }
    if (entries.size() > first)
    {
        // The sort is not stable: lights of equal importance may come out in either order.
        std::sort(entries.begin() + first, entries.end(),
                  [](const LightIndexImportance& a, const LightIndexImportance& b) { return a.importance > b.importance; });
    }
    return offScreenAdded;
}

// Directional lights ignore distance and count 16 times when they cast shadows; others fade with
// the squared distance to the node's centre. The render mode's bonus is added last, so neither
// factor scales it.
float ComputeLightImportance(const ActiveLight& light, const Vector3f& nodeCenter)
{
    const SharedLightData& data = *light.sharedData;
    float importance = light.importanceBase;
    if (data.m_Type == kLightDirectional)
    {
        if (data.m_Shadows.m_Type != 0)
            importance *= 16.0f;
    }
    else
    {
        importance *= LightAttenuationForRange(SqrMagnitude(nodeCenter - data.GetWorldPosition()), data.m_Range);
    }
    return importance + GetLightImportanceBonus(light.renderMode);
}

int ConfigurePerObjectLightRanges(BlockRange* ranges, int nodeCount, int lightCount)
{
    // Widened before multiplying, as the product of two large counts can overflow an int.
    const int64_t pairs = static_cast<int64_t>(lightCount) * nodeCount;
    const int64_t jobs = std::max<int64_t>(1, (pairs + kLightNodePairsPerJob - 1) / kLightNodePairsPerJob);
    // 100 nodes and 20 lights make 2000 pairs, 4 jobs and at least 25 nodes a range. With 10 nodes
    // and 2000 lights the division gives 0, which is raised to 1.
    const int minimum = std::max(1, static_cast<int>(nodeCount / jobs));
    return ConfigureBlockRangesWithMinIndices(ranges, nodeCount, minimum);
}

void CullPerObjectLights(JobFence& fence, int32_t renderingPath, dynamic_array<VisibleRenderer>& visibleRenderers,
                         const ActiveLights& activeLights, dynamic_array<LightIndexImportance>& lightEntries,
                         dynamic_array<uint32_t>& lightOffsets)
{
    const int32_t nodeCount = static_cast<int32_t>(visibleRenderers.size());
    const int32_t lightCount = static_cast<int32_t>(activeLights.lights.size());
    // The nodes' offScreenLights flags are not reset in this case either.
    if (nodeCount == 0 || lightCount == 0)
        return;

    PerObjectLightsJobData* data = TALVO_NEW(PerObjectLightsJobData, kMemTempJobAlloc)();
    // Only addresses are kept, so the caller must keep the node array, lights and outputs alive
    // and unmoved until the fence completes.
    data->nodes = visibleRenderers.data();
    data->lights = &activeLights;
    data->lightEntries = &lightEntries;
    data->lightOffsets = &lightOffsets;
    data->renderingPath = renderingPath;
    data->nodeCount = nodeCount;
    data->hasTetrahedra = SceneHasLightProbeTetrahedra();
    data->hasProbeData = SceneHasLightProbeData();

    data->rangeCount = ConfigurePerObjectLightRanges(data->ranges, nodeCount, lightCount);
    data->startOffsets =
        static_cast<uint32_t*>(TALVO_MALLOC(kMemTempJobAlloc, sizeof(uint32_t) * static_cast<size_t>(nodeCount)));
    for (int32_t j = 0; j < data->rangeCount; ++j)
    {
        // Assigned anew so that each array uses the temporary job allocator.
        data->jobEntries[j] = dynamic_array<LightIndexImportance>(kMemTempJobAlloc);
        data->jobEntries[j].reserve(kEntriesReservedPerNode * static_cast<size_t>(data->ranges[j].rangeSize));
    }

    data->needsLights.Resize(static_cast<size_t>(nodeCount));
    // Materials and shaders are read here, before any job starts; the jobs only test the resulting
    // bits.
    for (int32_t n = 0; n < nodeCount; ++n)
        data->needsLights.Set(static_cast<size_t>(n), NodeNeedsForwardLights(visibleRenderers[n].renderer, renderingPath));

    if (!JobSystemExists())
    {
        for (int32_t j = 0; j < data->rangeCount; ++j)
            PerObjectLightsJob(data, static_cast<unsigned>(j));
        CombinePerObjectLightsJob(data);
        return;
    }
    // From here the jobs own data. The combine step may already have freed it, so it must not be
    // touched after this call.
    ScheduleJobForEach(fence, &PerObjectLightsJob, data, data->rangeCount, &CombinePerObjectLightsJob);
}
