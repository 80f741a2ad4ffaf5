/*
 * Keeps a list of halos addressed by handle and turns those a camera can see into one triangle
 * strip. Callers add, update and delete entries between renders. RenderRenderable then moves each
 * position into the camera's view space, copies the visible entries into per-job records, lets the
 * geometry jobs expand them through WriteHaloVertices, waits for the jobs and draws with identity
 * matrices. The view positions are scratch data in the shared list, so they hold for the camera
 * drawn last. One global instance is registered with the render manager on creation and must be
 * unregistered before it is deleted.
 */
#include "Runtime/Camera/HaloManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/EffectGeometry.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GeometryJobs.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"

namespace
{
HaloManager* g_HaloManager = nullptr;

// What one geometry job draws: the device's output block first, so the job can find the
// record from the pointer it is handed.
struct HaloJobRecord
{
    GeometryJobData output;
    int32_t count;
    HaloEntry halos[HaloManager::kHalosPerJob];
};

void HaloGeometryJob(void* userData)
{
    HaloJobRecord& record = *static_cast<HaloJobRecord*>(userData);
    if (record.output.vertexData == nullptr)
        return;
    // Whole halos that fit in the block the device handed out; a block smaller than requested
    // drops the halos at the end instead of writing past it.
    const int32_t room = record.output.vertexBytes / static_cast<int32_t>(sizeof(EffectVertex) * HaloManager::kVerticesPerHalo);
    EffectVertex* out = static_cast<EffectVertex*>(record.output.vertexData);
    const int32_t count = std::min(record.count, room);
    for (int32_t i = 0; i < count; ++i)
        WriteHaloVertices(record.halos[i], out + i * HaloManager::kVerticesPerHalo);
}
} // namespace

void WriteHaloVertices(const HaloEntry& halo, EffectVertex* out)
{
    const float x = halo.viewPosition.x;
    const float y = halo.viewPosition.y;
    const float z = halo.viewPosition.z;
    const float s = halo.size;
    ColorRGBA32 color = halo.color;
    if (z > -2.0f * s)
    {
        // Fades from full at twice the size in front of the camera to 1/256 at the size.
        const float k = std::floor(-255.0f * z / s - 255.0f + 0.5f);
        // With size 2 and z = -3, k is floor(382.5 - 254.5) = 128 and f is 129, so a channel of
        // 200 becomes 200 * 129 >> 8 = 100. The added 1 makes the top factor 256, which leaves 255
        // at 255.
        const uint32_t f = static_cast<uint32_t>(std::clamp(k, 0.0f, 255.0f)) + 1u;
        color.r = static_cast<uint8_t>((color.r * f) >> 8);
        color.g = static_cast<uint8_t>((color.g * f) >> 8);
        color.b = static_cast<uint8_t>((color.b * f) >> 8);
        color.a = static_cast<uint8_t>((color.a * f) >> 8);
    }
    // Runs after the fade, so the fade scales the stored colour values and the conversion sees the
    // faded result.
    color = ToActiveColorSpace(color);

    // The centre is pulled a third of the size towards the camera, which looks down negative z, so
    // the halo is a shallow cone and not a flat square.
    const EffectVertex k{x, y, z + 0.333f * s, color, 0.5f, 0.5f};
    const EffectVertex w{x - s, y, z, color, 0.0f, 0.5f};
    const EffectVertex sw{x - s, y - s, z, color, 0.0f, 0.0f};
    const EffectVertex so{x, y - s, z, color, 0.5f, 0.0f};
    const EffectVertex se{x + s, y - s, z, color, 1.0f, 0.0f};
    const EffectVertex e{x + s, y, z, color, 1.0f, 0.5f};
    const EffectVertex ne{x + s, y + s, z, color, 1.0f, 1.0f};
    const EffectVertex n{x, y + s, z, color, 0.5f, 1.0f};
    const EffectVertex nw{x - s, y + s, z, color, 0.0f, 1.0f};
    // Returning to k between rim points yields eight real triangles, from w-sw round to nw-w,
    // separated by ones with two equal corners. The doubled k at both ends makes each triangle
    // that spans two consecutive halos degenerate too, so halos can follow each other in one
    // strip.
    const EffectVertex order[HaloManager::kVerticesPerHalo] = {k, k, w, k, sw, k, so, k, se, k, e,
                                                               k, ne, k, n, k, nw, k, w, k, k};
    std::copy(order, order + HaloManager::kVerticesPerHalo, out);
}

HaloManager::HaloManager() : m_Halos(kMemDefault)
{
}

int32_t HaloManager::AddHalo()
{
    HaloEntry entry;
    // The last entry has the largest handle because entries are appended and erased in order.
    // Deleting the last one frees its number: after 1, 2, 3, deleting 3 makes the next halo 3
    // again, so a caller must forget a handle it has deleted.
    entry.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(entry);
    return entry.handle;
}

// The light argument is unnamed and ignored; the handle alone picks the entry.
void HaloManager::UpdateHalo(int32_t handle, const Vector3f& position, const ColorRGBA32& color, uint32_t layerMask,
                             const Light*, float size)
{
    for (HaloEntry& entry : m_Halos)
    {
        if (entry.handle != handle)
            continue;
        entry.position = position;
        entry.color = color;
        entry.size = size;
        entry.layerMask = layerMask;
        return;
    }
}

void HaloManager::DeleteHalo(int32_t handle)
{
    for (size_t i = 0; i < m_Halos.size(); ++i)
    {
        if (m_Halos[i].handle == handle)
        {
            // Erasing shifts the later entries down and keeps handles ascending, which AddHalo
            // relies on. Swapping in the last entry would break that.
            m_Halos.erase(m_Halos.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void HaloManager::AddAsRenderNode(RenderNodeQueue& queue)
{
    RenderNode& node = queue.AddNode();
    // Clears the whole node, so the fields that differ from zero have to be set after it.
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.listIndex = -1;
    // Marks the node as drawn by a renderable, not by a scene renderer.
    node.reserved = 1;
}

void HaloManager::RenderRenderable(Camera& camera, void* passContext)
{
    if (m_Halos.empty() || camera.GetRenderLoop().GetContext().hasReplacementShader != 0 || !HasGfxDevice())
        return;
    Talvo::Material* material = GetBuiltinEffectMaterial(m_Material, "Hidden/Internal-Halo");
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr || shader->GetActiveSubShader() == nullptr)
        return;
    ShaderPassContext& context = passContext != nullptr ? *static_cast<ShaderPassContext*>(passContext) : *g_ShaderPassContext;

    // The halos in front of the camera (their whole sphere) and in its culling mask.
    const uint32_t cullingMask = camera.GetCullingMask();
    const Matrix4x4f worldToCamera = camera.GetWorldToCameraMatrix();
    int32_t visible = 0;
    for (HaloEntry& entry : m_Halos)
    {
        entry.viewPosition = worldToCamera.MultiplyPoint3(entry.position);
        // A halo of size 2 at z = -1.5 reaches behind the camera plane and is left out; at z = -2
        // it just counts.
        if (entry.viewPosition.z <= -entry.size && (entry.layerMask & cullingMask) != 0)
            ++visible;
    }
    // With nothing visible there would be zero records, and the first one is written below without
    // a check.
    if (visible == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    // Rounds up: 64 visible halos need one job, 65 need two.
    const int32_t jobCount = (visible + kHalosPerJob - 1) / kHalosPerJob;
    dynamic_array<HaloJobRecord> records(static_cast<size_t>(jobCount), kMemTempJobAlloc);
    dynamic_array<GeometryJobRequest> requests(static_cast<size_t>(jobCount), kMemTempJobAlloc);
    const uint32_t handle = device.CreateAsyncJobHandle();
    int32_t job = 0;
    records[0].count = 0;
    for (const HaloEntry& entry : m_Halos)
    {
        // Must stay the same test as in the counting loop, since the records were sized from that
        // count.
        if (!(entry.viewPosition.z <= -entry.size && (entry.layerMask & cullingMask) != 0))
            continue;
        // Moves on when a further halo arrives, so exactly 64 halos do not open a second record.
        if (records[static_cast<size_t>(job)].count == kHalosPerJob)
            records[static_cast<size_t>(++job)].count = 0;
        HaloJobRecord& record = records[static_cast<size_t>(job)];
        record.halos[record.count++] = entry;
    }
    int32_t totalVertices = 0;
    for (int32_t i = 0; i < jobCount; ++i)
    {
        HaloJobRecord& record = records[static_cast<size_t>(i)];
        record.output = GeometryJobData{nullptr, nullptr, 0, 0};
        GeometryJobRequest request{};
        request.handle = handle;
        // The job gets back to its record through this address, so the record array must not be
        // resized from here until the jobs are done.
        request.output = &record.output;
        request.vertexStride = static_cast<int32_t>(sizeof(EffectVertex));
        request.vertexCount = kVerticesPerHalo * record.count;
        request.indexCount = 0;
        requests[static_cast<size_t>(i)] = request;
        totalVertices += request.vertexCount;
    }

    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(&HaloGeometryJob, requests.data(), jobCount, kPrimitiveTriangleStrip, &chunk);
    // The jobs read the local records and write the chunk's vertices, so they have to finish
    // before the draw and before this function returns.
    device.SyncAsyncJob(handle);

    DeviceMVPMatricesState savedMatrices(device);
    // The vertices are made in view space.
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    const VertexChannelBindings bindings = material->SetPass(0, context, shader->GetActiveSubShaderIndex());
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo != nullptr && chunk.chunkID != DynamicVBOChunkHandle::kInvalidChunk)
    {
        const DynamicVBOChunkRange range{static_cast<uint32_t>(sizeof(EffectVertex)), 0,
                                         static_cast<uint32_t>(totalVertices), 0, 0};
        vbo->DrawChunk(chunk, bindings, kEffectVertexChannels, GetEffectVertexDeclaration(device), &range, 1);
    }
}

void CreateHaloManager()
{
    if (g_HaloManager != nullptr)
        return;
    g_HaloManager = TALVO_NEW(HaloManager, kMemDefault)();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddRenderable(HaloManager::kRenderQueue, g_HaloManager);
}

void DestroyHaloManager()
{
    if (g_HaloManager == nullptr)
        return;
    // The render manager holds a plain pointer to the halo manager, so it has to let go before the
    // delete.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveRenderable(g_HaloManager);
    TALVO_DELETE(g_HaloManager, kMemDefault);
    g_HaloManager = nullptr;
}

HaloManager* GetHaloManager()
{
    return g_HaloManager;
}
