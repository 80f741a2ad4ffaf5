#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Objects/Behaviour.h"

class Camera;
class Object;
class RenderNodeQueue;
struct RenderSurfaceBase;

// Something drawn at a render-queue position besides the scene's renderers (the halo
// manager is one).
class Renderable
{
public:
    virtual ~Renderable() = default;
    virtual void AddAsRenderNode(RenderNodeQueue& queue) = 0;
    virtual void RenderRenderable(Camera& camera, void* passContext) = 0;
};

// The render flags every camera walk passes.
constexpr int32_t kRenderFlagStandard = 2;

// The camera lists and what other code reads while a camera is culled or rendered. Every
// enabled camera is in one of two lists in ascending depth: target-texture cameras and
// on-screen cameras. Changes asked for during a walk are queued and applied after it.
// Each walked camera is culled into cull results of its own, which its render then reads;
// only display 0 is active on this platform.
class RenderManager
{
public:
    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void ApplyPendingCameraChanges();

    void RenderOffscreenCameras();
    void RenderCameras(int32_t display);
    // One camera outside the walks (the managed Render call): renderers updated, the
    // camera current while it is culled and rendered, the previous current camera back.
    void RenderStandalone(Camera& camera, int32_t renderFlags);
    void UpdateAllRenderers();

    Camera* GetCurrentCamera() const;
    int32_t GetCurrentCameraID() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera);

    // Lists of camera instance IDs, in render order.
    const dynamic_array<int32_t>& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const dynamic_array<int32_t>& GetOffscreenCameras() const { return m_OffscreenCameras; }
    bool IsInsideRenderOrCull() const { return m_InsideRenderOrCull; }

    // Extra renderables by render queue; equal keys keep insertion order.
    void AddRenderable(int32_t queue, Renderable* renderable);
    void RemoveRenderable(Renderable* renderable);
    template <class Function>
    void ForEachRenderable(Function function) const
    {
        for (const auto& entry : m_Renderables)
            function(entry.first, entry.second);
    }

    // A behaviour with an "OnRenderObject" method links its own node here while it is in
    // its managers (the node's owner is called); unlinking it is always safe.
    void AddOnRenderObjectCallback(BehaviourListNode& node);
    void InvokeOnRenderObjectCallbacks();

    void OnScreenSizeChanged();
    void OnRenderSurfaceReleased(RenderSurfaceBase* surface, Object* texture);
    void OnRenderTextureReleased(Object& texture);

private:
    // The culled and rendered steps for one resolved camera: each render starts with the
    // time values of now, and its grab textures go back to the pool with its cull results.
    void CullAndRender(Camera& camera);

    int32_t m_CurrentCamera = 0;
    dynamic_array<int32_t> m_OnscreenCameras;
    dynamic_array<int32_t> m_OffscreenCameras;
    dynamic_array<int32_t> m_CamerasToAdd;
    dynamic_array<int32_t> m_CamerasToRemove;
    bool m_InsideRenderOrCull = false;
    std::multimap<int32_t, Renderable*, std::less<int32_t>,
                  StlAllocator<std::pair<const int32_t, Renderable*>, kMemRenderer>>
        m_Renderables;
    BehaviourListNode m_OnRenderObjectCallbacks;
};

// The manager exists between the graphics settings' class init and clean-up, which run
// these through SetGraphicsSettingsHooks.
void CreateRenderManager();
void DestroyRenderManager();
RenderManager* GetRenderManagerPtr();
RenderManager& GetRenderManager();

// The number of cameras in both lists, and the cameras themselves (on-screen first,
// then target-texture cameras; entries that no longer resolve are skipped).
int32_t GetAllCamerasCount();
void GetAllCameras(dynamic_array<Camera*>& out);
