/*
 * Fades and draws lens flares for registered cameras. Entries sit in numbered slots, and each
 * camera has a brightness array with the same indices, so a flare can be lit in one camera and
 * dark in another. RenderFlares first moves those values towards visible or hidden, then gathers
 * the elements of lit entries, has jobs write their quads in view space, and draws neighbouring
 * flares that share a texture together. A camera must be added before it shows flares.
 */
#include "Runtime/Camera/FlareManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GeometryJobs.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
FlareManager* g_FlareManager = nullptr;
// While this is null no flare is found and nothing is drawn, though visibility still fades.
FlareLookupFunction g_FlareLookup = nullptr;
FlareRaycastFunction g_FlareRaycast = nullptr;
FastPropertyName g_FlareTexture;

// Points into the manager's entries and one camera's brightness array, so neither may be resized
// while jobs run. Each item has its own brightness value, so jobs need no lock.
struct VisibilityItem
{
    const FlareEntry* entry;
    float* brightness;
    Vector3f viewportPoint;
};

struct VisibilityJobRecord
{
    float farClip;
    Vector3f cameraPosition;
    float deltaTime;
    int32_t count;
    VisibilityItem items[FlareManager::kEntriesPerVisibilityJob];
};

void FlareVisibilityJob(void* userData)
{
    const VisibilityJobRecord& record = *static_cast<const VisibilityJobRecord*>(userData);
    for (int32_t i = 0; i < record.count; ++i)
    {
        const VisibilityItem& item = record.items[i];
        const FlareEntry& entry = *item.entry;
        const Vector3f& point = item.viewportPoint;
        // A flare starts to fade as soon as its centre leaves the viewport. The far plane limits
        // only positional entries.
        bool visible = (entry.directional != 0 || point.z < record.farClip) && point.x > 0.0f && point.x < 1.0f &&
                       point.y > 0.0f && point.y < 1.0f;
        if (visible && g_FlareRaycast != nullptr)
        {
            const uint32_t layers = ~entry.ignoreLayers;
            if (entry.directional != 0)
            {
                // For a directional entry, position holds a direction, and the ray runs against
                // it.
                const Vector3f direction(-entry.position.x, -entry.position.y, -entry.position.z);
                visible = !g_FlareRaycast(record.cameraPosition, direction, 10000.0f, layers);
            }
            else
            {
                const Vector3f towards(entry.position.x - record.cameraPosition.x,
                                       entry.position.y - record.cameraPosition.y,
                                       entry.position.z - record.cameraPosition.z);
                // The ray ends at the flare, so that things behind it do not hide it.
                const float distance = std::sqrt(towards.x * towards.x + towards.y * towards.y + towards.z * towards.z);
                visible = !g_FlareRaycast(record.cameraPosition, towards, distance, layers);
            }
        }
        const float target = visible ? 1.0f : 0.0f;
        const float step = entry.fadeSpeed * record.deltaTime;
        float& current = *item.brightness;
        // Fading out takes twice as long as fading in, and the clamps prevent overshoot. With
        // fadeSpeed 3 and 0.1 s, 0.5 rises to 0.8 or falls to 0.35.
        if (target > current)
            current = std::min(current + step, 1.0f);
        else if (target < current)
            current = std::max(current - step * 0.5f, 0.0f);
    }
}

struct FlareGeometryRecord
{
    // Must stay the first member: the request carries the address of output, and FlareGeometryJob
    // reads its argument as the whole record.
    GeometryJobData output;
    int32_t count;
    FlareElementSlot slots[FlareManager::kElementsPerGeometryJob];
};

void FlareGeometryJob(void* userData)
{
    const FlareGeometryRecord& record = *static_cast<const FlareGeometryRecord*>(userData);
    if (record.output.vertexData == nullptr)
        return;
    // A quad takes 4 x 24 = 96 bytes, so 960 bytes have room for 10; further slots are not
    // written.
    const int32_t room = record.output.vertexBytes / static_cast<int32_t>(sizeof(EffectVertex) * 4);
    EffectVertex* out = static_cast<EffectVertex*>(record.output.vertexData);
    const int32_t count = std::min(record.count, room);
    for (int32_t i = 0; i < count; ++i)
        WriteFlareVertices(record.slots[i], out + i * 4);
}

struct AtlasCell
{
    float ua, ub, va, vb;
};

// hx and hy pull cell edges in by half a texel, so that filtering does not pick up the
// neighbouring cell. A negative image counts as 0; the upper bound is kept by
// Flare::DropUnusableElements.
AtlasCell GetAtlasCell(int32_t layout, int32_t image, float hx, float hy)
{
    image = std::max(image, 0);
    if (layout == 0)
    {
        if (image == 0)
            return {hx, 1.0f - hx, hy, 0.5f - hy};
        const int32_t c = (image - 1) % 2;
        const int32_t r = (image - 1) / 2;
        return {0.5f * c + hx, 0.5f * (c + 1) - hx, 0.5f + 0.25f * r + hy, 0.5f + 0.25f * (r + 1) - hy};
    }
    if (layout == 1)
    {
        if (image == 0)
            return {0.0f, 1.0f - hx, 0.0f, 0.5f - hy};
        if (image == 1)
            return {0.0f, 0.5f - hx, 0.5f, 0.75f - hy};
        if (image == 2)
            return {0.0f, 0.5f - hx, 0.75f, 1.0f - hy};
        const int32_t c = (image - 3) % 2;
        const int32_t r = (image - 3) / 2;
        return {0.5f + 0.25f * c + hx, 0.5f + 0.25f * (c + 1) - hx, 0.5f + 0.125f * r + hy,
                0.5f + 0.125f * (r + 1) - hy};
    }
    // Grids of 1, 2 x 2, 3 x 3 and 4 x 4 cells.
    const int32_t g = std::max(layout - 1, 1);
    // Layout 4 gives g = 3; image 5 is then column 2, row 1: u 2/3 to 1 and v 1/3 to 2/3, before
    // the inset.
    const float f = 1.0f / static_cast<float>(g);
    const int32_t c = image % g;
    const int32_t r = image / g;
    return {c * f + hx, (c + 1) * f - hx, r * f + hy, (r + 1) * f - hy};
}

// Follows the sRGB curve up to 1 and a plain power beyond it, as an entry's brightness is not
// capped: 2 gives about 1.37.
float LinearToGamma(float b)
{
    if (b <= 0.0f)
        return 0.0f;
    if (b <= 0.0031308f)
        return 12.92f * b;
    if (b < 1.0f)
        return 1.055f * std::pow(b, 1.0f / 2.4f) - 0.055f;
    if (b == 1.0f)
        return 1.0f;
    return std::pow(b, 1.0f / 2.2f);
}

// Outside a running game each update counts as one second, so a fadeSpeed of 1 shows a flare fully
// at once and a fadeSpeed of 2 also hides it at once.
float FrameDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return IsGameRunning() && time != nullptr ? time->GetDeltaTime() : 1.0f;
}
} // namespace

void SetFlareLookup(FlareLookupFunction lookup)
{
    g_FlareLookup = lookup;
}

void SetFlareRaycast(FlareRaycastFunction raycast)
{
    g_FlareRaycast = raycast;
}

void WriteFlareVertices(const FlareElementSlot& slot, EffectVertex* out)
{
    const Vector3f& v = slot.viewPosition;
    const FlareElement& element = slot.element;
    // Close to the view centre the direction is undefined; (1, 0) stands in and avoids a division
    // by zero.
    float dx = 1.0f;
    float dy = 0.0f;
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length > 1e-5f)
    {
        dx = v.x / length;
        dy = v.y / length;
    }
    const AtlasCell cell = GetAtlasCell(slot.textureLayout, element.imageIndex, slot.halfTexelX, slot.halfTexelY);
    // Scaling with depth cancels the perspective divide, so the screen size stays constant: size
    // 10 gives 0.5 in magnitude at depth 5 and 1.0 at depth 10.
    const float s = element.size * v.z * (element.zoom != 0 ? slot.brightness * 0.01f : 0.01f);
    float sx = s;
    float sy = s;
    if (element.rotate != 0)
    {
        // Lays the square's diagonal along the line to the centre. The factor 1.4, close to the
        // square root of 2, turns half a side into half a diagonal, which keeps the size.
        sx = 1.4f * s * dx;
        sy = 1.4f * s * dy;
    }
    // Position 2 gives -v.x and -v.y, the mirrored point beyond the centre; the depth does not
    // change.
    const Vector3f p((1.0f - element.position) * v.x, (1.0f - element.position) * v.y, v.z);

    const float gamma = LinearToGamma(slot.brightness);
    ColorRGBAf color = element.color;
    // fade matters only together with useLightColor; an element without the light's colour dims
    // with brightness regardless.
    if (element.useLightColor != 0)
    {
        color = color * slot.entryColor;
        if (element.fade != 0)
            color = color * gamma;
    }
    else
    {
        color = color * gamma;
    }
    const ColorRGBA32 packed = ToActiveColorSpace(ColorRGBA32::FromColorRGBAf(color));
    // Each corner offset is the previous one turned by 90 degrees, so sx and sy describe upright
    // and rotated squares alike.
    out[0] = EffectVertex{p.x - sx, p.y - sy, p.z, packed, cell.ub, 1.0f - cell.va};
    out[1] = EffectVertex{p.x + sy, p.y - sx, p.z, packed, cell.ua, 1.0f - cell.va};
    out[2] = EffectVertex{p.x + sx, p.y + sy, p.z, packed, cell.ua, 1.0f - cell.vb};
    out[3] = EffectVertex{p.x - sy, p.y + sx, p.z, packed, cell.ub, 1.0f - cell.vb};
}

FlareManager::FlareManager() : m_Entries(kMemRenderer)
{
    if (!g_FlareTexture.IsValid())
        FastPropertyName::Init(g_FlareTexture, "_FlareTexture");
}

// Hands out the first free slot, or a new one at the end. The camera arrays change in step, so an
// index means the same flare in all of them and a new flare starts dark. A reused slot holds its
// former values until UpdateFlare.
int32_t FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].inUse != 0)
            continue;
        m_Entries[i].inUse = 1;
        for (auto& camera : m_CameraBrightness)
            camera.second[i] = 0.0f;
        return static_cast<int32_t>(i);
    }
    m_Entries.push_back(FlareEntry());
    for (auto& camera : m_CameraBrightness)
        camera.second.push_back(0.0f);
    return static_cast<int32_t>(m_Entries.size() - 1);
}

void FlareManager::UpdateFlare(int32_t slot, int32_t flareInstanceID, const Vector3f& position, bool directional,
                               const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers, float brightness,
                               float fadeSpeed)
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[static_cast<size_t>(slot)];
    entry.flare = flareInstanceID;
    entry.position = position;
    entry.directional = directional ? 1 : 0;
    entry.color = color;
    entry.layerMask = layerMask;
    entry.ignoreLayers = ignoreLayers;
    entry.brightness = brightness;
    entry.fadeSpeed = fadeSpeed;
}

// Only marks the slot free: removing the element would shift the slot numbers that callers hold
// and break the match with the brightness arrays.
void FlareManager::DeleteFlare(int32_t slot)
{
    if (slot >= 0 && static_cast<size_t>(slot) < m_Entries.size())
        m_Entries[static_cast<size_t>(slot)].inUse = 0;
}

void FlareManager::AddCamera(Camera& camera)
{
    auto found = m_CameraBrightness.find(&camera);
    if (found == m_CameraBrightness.end())
        found = m_CameraBrightness.emplace(&camera, dynamic_array<float>(kMemRenderer)).first;
    // This also runs for a camera that is already known, whose flares then fade in again from 0.
    found->second.assign(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_CameraBrightness.erase(&camera);
}

const dynamic_array<float>* FlareManager::GetBrightness(const Camera& camera) const
{
    auto found = m_CameraBrightness.find(&camera);
    return found != m_CameraBrightness.end() ? &found->second : nullptr;
}

// The records are complete before their addresses go to jobs, since push_back may move them. The
// wait at the end is needed because the jobs point into this local array.
void FlareManager::UpdateVisibility(Camera& camera)
{
    auto found = m_CameraBrightness.find(&camera);
    if (found == m_CameraBrightness.end())
        return;
    dynamic_array<float>& brightness = found->second;
    const Vector3f cameraPosition = camera.GetPosition();
    dynamic_array<VisibilityJobRecord> records(kMemTempJobAlloc);
    const float deltaTime = FrameDeltaTime();
    for (size_t i = 0; i < m_Entries.size() && i < brightness.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        if (entry.inUse == 0)
            continue;
        if (records.empty() || records.back().count == kEntriesPerVisibilityJob)
        {
            VisibilityJobRecord record;
            record.farClip = camera.GetFar();
            record.cameraPosition = cameraPosition;
            record.deltaTime = deltaTime;
            record.count = 0;
            records.push_back(record);
        }
        const Vector3f target = entry.directional != 0 ? cameraPosition + entry.position : entry.position;
        VisibilityJobRecord& record = records.back();
        record.items[record.count++] = VisibilityItem{&entry, &brightness[i], camera.WorldToViewportPoint(target)};
    }
    if (records.empty())
        return;
    if (!JobSystemExists())
    {
        for (VisibilityJobRecord& record : records)
            FlareVisibilityJob(&record);
        return;
    }
    dynamic_array<JobPair> jobs(records.size(), kMemTempJobAlloc);
    for (size_t i = 0; i < records.size(); ++i)
        jobs[i] = JobPair{&FlareVisibilityJob, &records[i]};
    JobFence fence;
    ScheduleMultipleJobs(fence, jobs.data(), static_cast<int>(jobs.size()));
    SyncFence(fence);
}

void FlareManager::RenderFlares()
{
    RenderManager* renderManager = GetRenderManagerPtr();
    Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    Talvo::Material* material = GetBuiltinEffectMaterial(m_Material, "Hidden/Internal-Flare");
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr || shader->GetActiveSubShader() == nullptr || camera == nullptr || !HasGfxDevice())
        return;
    auto found = m_CameraBrightness.find(camera);
    if (found == m_CameraBrightness.end())
        return;
    // Comes before the loop below, which skips entries at 0 and draws the others with these
    // values.
    UpdateVisibility(*camera);
    const dynamic_array<float>& brightness = found->second;

    struct DrawItem
    {
        Texture* texture;
        int32_t elementCount;
    };
    dynamic_array<DrawItem> drawList(kMemTempJobAlloc);
    dynamic_array<FlareGeometryRecord> records(kMemTempJobAlloc);
    const Matrix4x4f worldToCamera = camera->GetWorldToCameraMatrix();
    const RenderSettings* settings = FindRenderSettings();
    for (size_t i = 0; i < m_Entries.size() && i < brightness.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        if (entry.inUse == 0 || brightness[i] <= 0.0f)
            continue;
        const Flare* flare = g_FlareLookup != nullptr ? g_FlareLookup(entry.flare) : nullptr;
        Texture* texture = flare != nullptr ? static_cast<Texture*>(flare->texture) : nullptr;
        if (texture == nullptr)
            continue;
        Vector3f view;
        if (entry.directional != 0)
        {
            // A directional flare has no place of its own, so it is set two near distances from
            // the camera: near 0.3 gives 0.6 for a unit direction. MultiplyVector3 leaves out the
            // camera's translation.
            const float scale = -2.0f * camera->GetNear();
            view = worldToCamera.MultiplyVector3(
                Vector3f(entry.position.x * scale, entry.position.y * scale, entry.position.z * scale));
        }
        else
        {
            view = worldToCamera.MultiplyPoint3(entry.position);
        }
        float elementBrightness = brightness[i] * entry.brightness;
        if (flare->useFog != 0 && settings != nullptr)
            elementBrightness *= 1.0f - settings->CalculateFogFactor(view.z);

        int32_t elementCount = static_cast<int32_t>(flare->elements.size());
        if (elementCount > kElementsPerGeometryJob)
        {
            // One record holds 64 elements: the rest of such a flare is not drawn.
            static bool s_Warned = false;
            if (!s_Warned)
            {
                s_Warned = true;
                WarningString("A lens flare has more than 64 elements; only the first 64 are drawn.");
            }
            elementCount = kElementsPerGeometryJob;
        }
        if (elementCount == 0)
            continue;
        // A flare is not split between records: after 40 elements, one with 30 would make 70, so
        // it opens a new record.
        if (records.empty() || records.back().count + elementCount > kElementsPerGeometryJob)
        {
            records.push_back(FlareGeometryRecord());
            records.back().count = 0;
        }
        FlareGeometryRecord& record = records.back();
        const float halfTexelX = 0.5f * texture->GetTexelSizeX();
        const float halfTexelY = 0.5f * texture->GetTexelSizeY();
        for (int32_t e = 0; e < elementCount; ++e)
        {
            record.slots[record.count++] = FlareElementSlot{flare->elements[static_cast<size_t>(e)], elementBrightness,
                                                            entry.color, flare->textureLayout, view, halfTexelX,
                                                            halfTexelY};
        }
        // Items follow the order of the slots, so the vertex ranges can be found later by adding
        // up counts.
        drawList.push_back(DrawItem{texture, elementCount});
    }
    if (records.empty())
        return;

    GfxDevice& device = GetGfxDevice();
    const uint32_t handle = device.CreateAsyncJobHandle();
    dynamic_array<GeometryJobRequest> requests(records.size(), kMemTempJobAlloc);
    for (size_t i = 0; i < records.size(); ++i)
    {
        records[i].output = GeometryJobData{nullptr, nullptr, 0, 0};
        GeometryJobRequest request{};
        request.handle = handle;
        request.output = &records[i].output;
        request.vertexStride = static_cast<int32_t>(sizeof(EffectVertex));
        request.vertexCount = records[i].count * 4;
        requests[i] = request;
    }
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(&FlareGeometryJob, requests.data(), static_cast<int32_t>(requests.size()),
                                          kPrimitiveQuads, &chunk);
    // The jobs read the local records and the draws need finished vertices, so both depend on this
    // wait.
    device.SyncAsyncJob(handle);

    DeviceMVPMatricesState savedMatrices(device);
    // The vertices are made in view space.
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    DynamicVBO* vbo = device.GetDynamicVBO();
    const bool drawable = vbo != nullptr && chunk.chunkID != DynamicVBOChunkHandle::kInvalidChunk;
    ShaderPassContext& context = *g_ShaderPassContext;
    VertexChannelBindings bindings;
    VertexDeclaration* declaration = GetEffectVertexDeclaration(device);
    uint32_t firstVertex = 0;
    uint32_t pendingVertices = 0;
    // Draws the quads gathered since the last texture change and steps past them. With firstVertex
    // 8 and 12 pending, the vertex offset is 192 bytes, the index offset 24 bytes and the index
    // count 18.
    auto drawPending = [&]
    {
        if (pendingVertices == 0)
            return;
        if (drawable)
        {
            const DynamicVBOChunkRange range{static_cast<uint32_t>(sizeof(EffectVertex)),
                                             firstVertex * static_cast<uint32_t>(sizeof(EffectVertex)), pendingVertices,
                                             firstVertex / 4 * 6 * static_cast<uint32_t>(sizeof(uint16_t)),
                                             pendingVertices / 4 * 6};
            vbo->DrawChunk(chunk, bindings, kEffectVertexChannels, declaration, &range, 1);
        }
        firstVertex += pendingVertices;
        pendingVertices = 0;
    };
    const Texture* previous = nullptr;
    for (const DrawItem& item : drawList)
    {
        if (item.texture != previous)
        {
            // The pending quads belong to the texture, pass and bindings still set, so they go
            // first. previous starts null and listed textures are not null, so the first item sets
            // a pass.
            drawPending();
            context.properties.SetTexture(g_FlareTexture, item.texture);
            bindings = material->SetPass(0, context, shader->GetActiveSubShaderIndex());
            previous = item.texture;
        }
        pendingVertices += static_cast<uint32_t>(item.elementCount) * 4u;
    }
    // The last group has no texture change after it that would draw it.
    drawPending();
}

// Creates the manager on first use. The static flag keeps the cleanup from being registered again
// when a destroyed manager is made anew.
FlareManager& GetFlareManager()
{
    if (g_FlareManager == nullptr)
    {
        g_FlareManager = TALVO_NEW(FlareManager, kMemRenderer)();
        static bool s_CleanupRegistered = false;
        if (!s_CleanupRegistered)
        {
            s_CleanupRegistered = true;
            InitCleanupRegistry::Add(
                nullptr, [](void*) { DestroyFlareManager(); }, 0);
        }
    }
    return *g_FlareManager;
}

FlareManager* FindFlareManager()
{
    return g_FlareManager;
}

void DestroyFlareManager()
{
    if (g_FlareManager == nullptr)
        return;
    TALVO_DELETE(g_FlareManager, kMemRenderer);
    g_FlareManager = nullptr;
}

void FlareLayer::AddToManager()
{
    if (Camera* camera = GetGameObject().QueryComponent<Camera>())
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    // Uses FindFlareManager so that removal does not create a manager, for instance after cleanup
    // has destroyed it.
    if (FlareManager* manager = FindFlareManager())
        if (Camera* camera = GetGameObject().QueryComponent<Camera>())
            manager->RemoveCamera(*camera);
}

// RenderFlares takes its camera from the render manager, so this one must be current at the call.
// Without an enabled FlareLayer nothing is drawn.
void RenderFlaresForCamera(Camera& camera)
{
    FlareLayer* layer = camera.GetGameObjectPtr() != nullptr ? camera.GetGameObject().QueryComponent<FlareLayer>() : nullptr;
    if (layer != nullptr && layer->GetEnabled())
        GetFlareManager().RenderFlares();
}
