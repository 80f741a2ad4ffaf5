/*
 * Keeps one debug view between start-up and clean-up and redraws its overlay whenever a camera has
 * rendered. A refresh may first move the selection on by the timer, then fetches the selected
 * system's texture again if its hash has changed, and finally draws the bounds and the overlay.
 * Renderer and texture are held as instance IDs and looked up on each refresh, so an object
 * destroyed in between is simply not found.
 */
#include "Runtime/GI/Enlighten/GIDebugView.h"

#include <algorithm>
#include <vector>

#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Time.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugDraw.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameManager.h"

namespace
{
GIDebugView* g_GIDebugView = nullptr;
double (*g_GIDebugClock)() = nullptr;

double GIDebugNow()
{
    return g_GIDebugClock != nullptr ? g_GIDebugClock() : GetTimeSinceStartup();
}

InitCleanupRegistration s_GIDebugViewRegistration([](void*) { CreateGIDebugView(); },
                                                  [](void*) { DestroyGIDebugView(); }, 0);

Geo::GeoGuid GuidOfSystem(const Hash128& hash)
{
    return Geo::GeoGuid::Create(hash.u64[0], hash.u64[1]);
}
} // namespace

bool HasGIDebugView()
{
    return g_GIDebugView != nullptr;
}

GIDebugView* GetGIDebugView()
{
    return g_GIDebugView;
}

void CreateGIDebugView()
{
    if (g_GIDebugView == nullptr)
        g_GIDebugView = TALVO_NEW(GIDebugView, kMemGI)();
    AddCameraRenderedCallback(&RefreshGIDebugViewAfterCameraRender);
}

void DestroyGIDebugView()
{
    // Taken off the list before the view goes, so no camera render reaches a deleted view.
    RemoveCameraRenderedCallback(&RefreshGIDebugViewAfterCameraRender);
    TALVO_DELETE(g_GIDebugView, kMemGI);
    g_GIDebugView = nullptr;
}

void RefreshGIDebugViewAfterCameraRender(Camera&)
{
    if (HasGIDebugView())
        GetGIDebugView()->Refresh();
}

// The clock belongs to no view: it can be set before one exists and outlasts it.
void GIDebugView::SetClock(double (*clock)())
{
    g_GIDebugClock = clock;
}

GIDebugView::~GIDebugView()
{
    ReleaseTexture();
}

void GIDebugView::ReleaseTexture()
{
    if (Object* texture = m_Texture != 0 ? FindObjectInMap(m_Texture) : nullptr)
        DestroyObject(texture);
    m_Texture = 0;
}

void GIDebugView::Refresh()
{
    m_DrewOverlay = false;
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (!IsGameRunning() || manager == nullptr)
        return;
    if (m_AutoCycle && !m_Paused)
    {
        const double now = GIDebugNow();
        if (now > m_NextCycleTime)
        {
            // Counted from now and not from the time that was due, so a long gap leads to one step
            // instead of a burst of them.
            m_NextCycleTime = now + m_CycleInterval;
            Cycle(1);
        }
    }
    Renderer* renderer = m_Renderer != 0 ? dynamic_cast<Renderer*>(FindObjectInMap(m_Renderer)) : nullptr;
    if (renderer == nullptr)
        return;

    const Geo::GeoGuid guid = GuidOfSystem(m_System);
    const Hash128 hash = manager->GetSystemTextureHash(guid, m_TextureType);
    if (hash != m_TextureHash)
    {
        // Cleared before the fetch: if no texture comes back, a non-default hash still differs at
        // the next refresh and the fetch is tried again.
        m_TextureHash = Hash128();
        ReleaseTexture();
        if (Texture2D* texture = manager->GetSystemTexture(guid, m_TextureType))
        {
            m_Texture = texture->GetInstanceID();
            m_TextureHash = hash;
        }
    }
    Texture2D* texture = m_Texture != 0 ? dynamic_cast<Texture2D*>(FindObjectInMap(m_Texture)) : nullptr;
    if (texture == nullptr)
        return;
    const int32_t savedFilter = texture->GetFilterMode();
    texture->SetFilterMode(m_FilterMode);
    if (MeshRenderer* meshRenderer = dynamic_cast<MeshRenderer*>(renderer))
    {
        AABB bounds;
        meshRenderer->GetWorldAABB(bounds);
        DrawRendererBounds(bounds);
    }
    m_DrewOverlay = DrawGITextureOverlay(*texture, 1, renderer, m_TextureType, 1.0f);
    texture->SetFilterMode(savedFilter);
}

void GIDebugView::Cycle(int32_t step)
{
    LightmapSettings* settings = FindLightmapSettings();
    if (settings == nullptr)
        return;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    struct Candidate
    {
        int32_t renderer;
        Hash128 system;
    };
    std::vector<Candidate> candidates;
    for (const EnlightenRendererInformation& record : mapping.GetRenderers())
    {
        if (record.systemId < 0 || record.systemId >= mapping.GetSystemCount())
            continue;
        candidates.push_back({record.renderer.GetInstanceID(), mapping.GetSystems()[record.systemId].inputSystemHash});
    }
    const int32_t n = static_cast<int32_t>(candidates.size());
    if (n == 0)
        return;
    // With 5 candidates, index 4 and step 1 give 5, which wraps to 0; index 1 and step -7 give -1,
    // which wraps to 4. The clamp covers a stored index beyond a list that has shrunk: with 3
    // candidates, index 9 and step 1 give 10, then 7, then 2.
    int32_t index = step % n + m_CycleIndex;
    if (index >= n)
        index -= n;
    else if (index < 0)
        index += n;
    index = std::clamp(index, 0, n - 1);
    m_CycleIndex = index;
    // A renderer that no longer exists leaves the old selection in place, but the index has
    // already moved, so the next step gets past it.
    if (FindObjectInMap(candidates[static_cast<size_t>(index)].renderer) != nullptr)
    {
        m_Renderer = candidates[static_cast<size_t>(index)].renderer;
        m_System = candidates[static_cast<size_t>(index)].system;
    }
}
