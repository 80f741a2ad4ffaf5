#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Objects/Behaviour.h"

class Camera;

namespace TextRendering
{
// A flat screen element drawn by a camera's GUI layer: its transform gives its place in
// viewport fractions. Every enabled element registers itself in one global registry.
class GUIElement : public Behaviour
{
    TALVO_OBJECT_CLASS(GUIElement, Behaviour, 133, true)

public:
    GUIElement(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void AddToManager() override;
    void RemoveFromManager() override;

    // Draws the element for a camera whose pixel rectangle is cameraRect.
    virtual void RenderGUIElement(const Rectf& cameraRect) = 0;
    // The element's rectangle in the camera's pixel space (origin at its lower left).
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
};

// The elements to draw and hit-test, by instance ID, and the enable and disable events
// waiting for the next layer rendering.
class GUIElementRegistry
{
public:
    GUIElementRegistry();
    ~GUIElementRegistry();
    GUIElementRegistry(const GUIElementRegistry&) = delete;
    GUIElementRegistry& operator=(const GUIElementRegistry&) = delete;
    void Queue(bool add, int32_t instanceID) { m_Pending.emplace_back(add, instanceID); }
    // Applies the queue in order, then empties it.
    void ApplyQueue();
    const auto& GetElements() const { return m_Elements; }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    MemoryPool* m_Pool = nullptr;
    std::set<int32_t, std::less<int32_t>, TempPoolNodeAllocator<int32_t>> m_Elements;
    std::vector<std::pair<bool, int32_t>> m_Pending;
};

GUIElementRegistry* GetGUIElementRegistry();

// The component that makes its object's camera draw the registered elements after the
// scene, sorted by depth, and answers which element lies under a screen position.
class GUILayer : public Behaviour
{
    TALVO_OBJECT_CLASS(GUILayer, Behaviour, 92, false)

public:
    GUILayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The camera's GUI step: the elements of the camera's culling mask, in ascending local
    // z, drawn with sRGB writing off. Nothing without a camera on the object.
    void RenderElements();
    // The entry a camera's rendering calls for its object: draws when the layer's enabled
    // flag is set.
    static void Render(Camera& camera);
    // The topmost element under the screen position; null outside the camera's viewport,
    // without a camera, or when none contains it. Layer 2 never takes hits.
    GUIElement* HitTest(const Vector2f& screenPosition);

    static void InitializeClass();
    static void CleanupClass();

private:
    Camera* GetCamera() const;
};

// The class registrations (their parents first).
void RegisterGUIElementClass();
void RegisterGUILayerClass();
} // namespace TextRendering
