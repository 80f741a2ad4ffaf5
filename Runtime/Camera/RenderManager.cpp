#include "Runtime/Camera/RenderManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Shaders/PassState.h"
#include "Runtime/Shaders/ShaderTimeValues.h"

namespace
{
RenderManager* g_RenderManager = nullptr;

// Drops every occurrence of the ID, keeping the order of the rest.
void RemoveCameraID(dynamic_array<int32_t>& list, int32_t instanceID)
{
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] != instanceID)
            list[kept++] = list[i];
    }
    list.resize(kept);
}

// The camera of a list entry, loaded when needed; null when it no longer resolves.
Camera* ResolveCamera(int32_t instanceID)
{
    Object* object = LookupObjectByInstanceID(instanceID, kLookupMayLoad);
    if (object == nullptr || object->GetCachedClassID() != Camera::kClassID)
        return nullptr;
    return static_cast<Camera*>(object);
}

bool IsCameraEnabledAndActive(Camera& camera)
{
    return camera.GetEnabled() && camera.IsActive();
}

// One camera's cull results, on the allocator of the cull's jobs, for the length of its
// render; the render's grab textures go back to the pool with them.
class CameraCullResults
{
public:
    CameraCullResults() : m_Results(TALVO_NEW(CullResults, kMemTempJobAlloc)()) { SetShaderTimeParameters(-1.0f); }
    ~CameraCullResults()
    {
        TALVO_DELETE(m_Results, kMemTempJobAlloc);
        ReleaseGrabTextures();
    }
    CameraCullResults(const CameraCullResults&) = delete;
    CameraCullResults& operator=(const CameraCullResults&) = delete;

    CullResults& Get() { return *m_Results; }

private:
    CullResults* m_Results;
};
} // namespace

// RenderManager ----------------------------------------------------------------------------

RenderManager::RenderManager()
    : m_OnscreenCameras(kMemRenderer), m_OffscreenCameras(kMemRenderer), m_CamerasToAdd(kMemRenderer),
      m_CamerasToRemove(kMemRenderer)
{
    // The list head links to itself: an empty circular list.
    m_OnRenderObjectCallbacks.previous = &m_OnRenderObjectCallbacks;
    m_OnRenderObjectCallbacks.next = &m_OnRenderObjectCallbacks;
}

RenderManager::~RenderManager()
{
    // The components own their nodes: they are only unlinked.
    while (m_OnRenderObjectCallbacks.next != &m_OnRenderObjectCallbacks)
        m_OnRenderObjectCallbacks.next->Unlink();
    m_OnRenderObjectCallbacks.previous = nullptr;
    m_OnRenderObjectCallbacks.next = nullptr;
}

void RenderManager::AddCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    if (m_InsideRenderOrCull)
    {
        RemoveCameraID(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(id);
        return;
    }
    RemoveCameraID(m_CamerasToAdd, id);
    RemoveCameraID(m_CamerasToRemove, id);
    RemoveCameraID(m_OnscreenCameras, id);
    RemoveCameraID(m_OffscreenCameras, id);

    dynamic_array<int32_t>& list = camera.HasResolvedTargetTexture() ? m_OffscreenCameras : m_OnscreenCameras;
    size_t position = list.size();
    for (size_t i = 0; i < list.size(); ++i)
    {
        Camera* other = ResolveCamera(list[i]);
        if (other != nullptr && other->GetDepth() > camera.GetDepth())
        {
            position = i;
            break;
        }
    }
    list.push_back(id);
    for (size_t i = list.size() - 1; i > position; --i)
        list[i] = list[i - 1];
    list[position] = id;
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    RemoveCameraID(m_CamerasToAdd, id);
    RemoveCameraID(m_CamerasToRemove, id);
    if (m_InsideRenderOrCull)
    {
        m_CamerasToRemove.push_back(id);
    }
    else
    {
        RemoveCameraID(m_OnscreenCameras, id);
        RemoveCameraID(m_OffscreenCameras, id);
    }
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_OnscreenCameras.empty() ? 0 : m_OnscreenCameras[0];
}

void RenderManager::ApplyPendingCameraChanges()
{
    // Both lists are taken first: a change made by RemoveCamera or AddCamera never lands
    // in a list that is being walked.
    dynamic_array<int32_t> removals(std::move(m_CamerasToRemove));
    m_CamerasToRemove = dynamic_array<int32_t>(kMemRenderer);
    for (int32_t id : removals)
    {
        if (Camera* camera = ResolveCamera(id))
        {
            RemoveCamera(*camera);
        }
        else
        {
            RemoveCameraID(m_OnscreenCameras, id);
            RemoveCameraID(m_OffscreenCameras, id);
        }
    }
    dynamic_array<int32_t> additions(std::move(m_CamerasToAdd));
    m_CamerasToAdd = dynamic_array<int32_t>(kMemRenderer);
    for (int32_t id : additions)
    {
        if (Camera* camera = ResolveCamera(id))
            AddCamera(*camera);
    }
}

Camera* RenderManager::GetCurrentCamera() const
{
    return m_CurrentCamera != 0 ? ResolveCamera(m_CurrentCamera) : nullptr;
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

void RenderManager::CullAndRender(Camera& camera)
{
    CameraCullResults results;
    if (!IsCameraEnabledAndActive(camera))
        return;
    Camera::CullDefault(camera, results.Get());
    // A script message of the cull may have disabled the camera. While it renders the
    // scene is busy: a renderer destroyed by a script then stays in its node, marked
    // removal-pending, so the nodes built from the cull never name a moved or freed slot.
    if (!IsCameraEnabledAndActive(camera))
        return;
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr)
        scene->SetBusy(true);
    camera.RenderWithCullResults(results.Get(), kRenderFlagStandard);
    if (scene != nullptr)
        scene->SetBusy(false);
}

void RenderManager::RenderOffscreenCameras()
{
    m_InsideRenderOrCull = true;
    // The list does not change during the walk (changes are queued), so indices hold.
    for (size_t i = 0; i < m_OffscreenCameras.size(); ++i)
    {
        Camera* camera = ResolveCamera(m_OffscreenCameras[i]);
        m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
        if (camera != nullptr)
            CullAndRender(*camera);
    }
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->Update();
    m_InsideRenderOrCull = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderCameras(int32_t display)
{
    const bool displayActive = display == 0;
    m_InsideRenderOrCull = true;
    for (size_t i = 0; displayActive && i < m_OnscreenCameras.size(); ++i)
    {
        Camera* camera = ResolveCamera(m_OnscreenCameras[i]);
        if (camera == nullptr || camera->GetTargetDisplay() != display)
            continue;
        m_CurrentCamera = camera->GetInstanceID();
        CullAndRender(*camera);
        if (RendererScene* scene = GetRendererScenePtr())
            scene->ApplyPendingRemovals();
    }
    m_InsideRenderOrCull = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderStandalone(Camera& camera, int32_t renderFlags)
{
    UpdateAllRenderers();
    const int32_t previous = m_CurrentCamera;
    m_CurrentCamera = camera.GetInstanceID();
    {
        CameraCullResults results;
        Camera::CullDefault(camera, results.Get());
        camera.RenderWithCullResults(results.Get(), static_cast<uint32_t>(renderFlags));
    }
    m_CurrentCamera = previous;
}

void RenderManager::UpdateAllRenderers()
{
    Renderer::ProcessPendingRenderers(false);
}

void RenderManager::AddRenderable(int32_t queue, Renderable* renderable)
{
    // upper_bound keeps equal keys in insertion order.
    m_Renderables.insert(m_Renderables.upper_bound(queue), std::make_pair(queue, renderable));
}

void RenderManager::RemoveRenderable(Renderable* renderable)
{
    for (auto it = m_Renderables.begin(); it != m_Renderables.end();)
    {
        if (it->second == renderable)
            it = m_Renderables.erase(it);
        else
            ++it;
    }
}

void RenderManager::AddOnRenderObjectCallback(BehaviourListNode& node)
{
    node.InsertBefore(m_OnRenderObjectCallbacks);
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    BehaviourListNode& head = m_OnRenderObjectCallbacks;
    if (head.next == &head)
        return;
    // The nodes move to a temporary list and go back one at a time before their call: a
    // node unlinked during the walk is not met, one linked during it waits for the next.
    BehaviourListNode pending;
    pending.previous = head.previous;
    pending.next = head.next;
    pending.previous->next = &pending;
    pending.next->previous = &pending;
    head.previous = &head;
    head.next = &head;
    while (pending.next != &pending)
    {
        BehaviourListNode* node = pending.next;
        node->InsertBefore(head);
        if (node->owner != nullptr)
            node->owner->CallOnRenderObject();
    }
    pending.previous = nullptr;
    pending.next = nullptr;
}

void RenderManager::OnScreenSizeChanged()
{
    for (size_t i = 0; i < m_OnscreenCameras.size(); ++i)
    {
        if (Camera* camera = ResolveCamera(m_OnscreenCameras[i]))
            camera->ResetAspectIfImplicit();
    }
}

void RenderManager::OnRenderSurfaceReleased(RenderSurfaceBase* surface, Object* texture)
{
    // A camera may move between the lists while it is told; walk copies.
    const dynamic_array<int32_t> offscreen(m_OffscreenCameras, kMemTempAlloc);
    for (int32_t id : offscreen)
    {
        if (Camera* camera = ResolveCamera(id))
            camera->OnRenderTextureBuffersReleased(surface, texture);
    }
    const dynamic_array<int32_t> onscreen(m_OnscreenCameras, kMemTempAlloc);
    for (int32_t id : onscreen)
    {
        if (Camera* camera = ResolveCamera(id))
            camera->OnRenderTextureBuffersReleased(surface, texture);
    }
}

void RenderManager::OnRenderTextureReleased(Object& texture)
{
    const dynamic_array<int32_t> offscreen(m_OffscreenCameras, kMemTempAlloc);
    for (int32_t id : offscreen)
    {
        if (Camera* camera = ResolveCamera(id))
            camera->OnRenderTextureReleased(texture);
    }
}

// The global ------------------------------------------------------------------------------

void CreateRenderManager()
{
    if (g_RenderManager == nullptr)
        g_RenderManager = TALVO_NEW(RenderManager, kMemRenderer)();
}

void DestroyRenderManager()
{
    if (g_RenderManager == nullptr)
        return;
    TALVO_DELETE(g_RenderManager, kMemRenderer);
    g_RenderManager = nullptr;
}

RenderManager* GetRenderManagerPtr()
{
    return g_RenderManager;
}

RenderManager& GetRenderManager()
{
    return *g_RenderManager;
}

int32_t GetAllCamerasCount()
{
    if (g_RenderManager == nullptr)
        return 0;
    return static_cast<int32_t>(g_RenderManager->GetOnscreenCameras().size() +
                                g_RenderManager->GetOffscreenCameras().size());
}

void GetAllCameras(dynamic_array<Camera*>& out)
{
    out.clear();
    if (g_RenderManager == nullptr)
        return;
    for (int32_t id : g_RenderManager->GetOnscreenCameras())
    {
        if (Camera* camera = ResolveCamera(id))
            out.push_back(camera);
    }
    for (int32_t id : g_RenderManager->GetOffscreenCameras())
    {
        if (Camera* camera = ResolveCamera(id))
            out.push_back(camera);
    }
}
