#include "Runtime/Text/GUIElement.h"

#include <algorithm>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Scene/Transform.h"

namespace TextRendering
{
namespace
{
GUIElementRegistry* gRegistry = nullptr;

float LocalZ(const GUIElement& element)
{
    const GameObject* go = element.GetGameObjectPtr();
    const Transform* transform = go != nullptr ? static_cast<const Transform*>(go->GetTransform()) : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}
} // namespace

GUIElementRegistry::GUIElementRegistry() : m_Elements(TempPoolNodeAllocator<int32_t>(&m_Pool)) {}

GUIElementRegistry::~GUIElementRegistry()
{
    m_Elements.clear();
    if (m_Pool != nullptr)
        TALVO_DELETE(m_Pool, kMemPoolAlloc);
}

void GUIElementRegistry::ApplyQueue()
{
    for (const auto& [add, id] : m_Pending)
    {
        if (add)
            m_Elements.insert(id);
        else
            m_Elements.erase(id);
    }
    m_Pending.clear();
}

GUIElementRegistry* GetGUIElementRegistry()
{
    return gRegistry;
}

void GUIElement::AddToManager()
{
    if (gRegistry != nullptr)
        gRegistry->Queue(true, GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (gRegistry != nullptr)
        gRegistry->Queue(false, GetInstanceID());
}

void GUILayer::InitializeClass()
{
    if (gRegistry == nullptr)
        gRegistry = new GUIElementRegistry();
    // Every camera draws its GUI layer after its final image filters.
    AddCameraGUILayerCallback(&GUILayer::Render);
}

void GUILayer::CleanupClass()
{
    RemoveCameraGUILayerCallback(&GUILayer::Render);
    delete gRegistry;
    gRegistry = nullptr;
}

Camera* GUILayer::GetCamera() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? static_cast<Camera*>(go->FindComponentOfExactClass(Camera::kClassID)) : nullptr;
}

void GUILayer::RenderElements()
{
    if (gRegistry == nullptr)
        return;
    gRegistry->ApplyQueue();
    if (gRegistry->GetElements().empty())
        return;
    Camera* camera = GetCamera();
    if (camera == nullptr)
        return;
    std::vector<GUIElement*> elements;
    elements.reserve(gRegistry->GetElements().size());
    for (int32_t id : gRegistry->GetElements())
    {
        if (GUIElement* element = PPtr<GUIElement>(id))
            elements.push_back(element);
    }
    std::sort(elements.begin(), elements.end(),
              [](const GUIElement* a, const GUIElement* b) { return LocalZ(*a) < LocalZ(*b); });
    const uint32_t mask = camera->GetCullingMask();
    const Rectf pixelRect = camera->GetPixelRect();
    GfxDevice& device = GetGfxDevice();
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    for (GUIElement* element : elements)
    {
        if (element->GetGameObjectPtr() != nullptr && (element->GetGameObject().GetLayerMask() & mask) != 0)
            element->RenderGUIElement(pixelRect);
    }
    device.SetSRGBWrite(sRGBWrite);
}

void GUILayer::Render(Camera& camera)
{
    GameObject* go = camera.GetGameObjectPtr();
    if (go == nullptr)
        return;
    GUILayer* layer = static_cast<GUILayer*>(go->FindComponentOfExactClass(GUILayer::kClassID));
    if (layer != nullptr && layer->GetEnabled())
        layer->RenderElements();
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    Camera* camera = GetCamera();
    if (camera == nullptr || gRegistry == nullptr)
        return nullptr;
    const Rectf pixelRect = camera->GetPixelRect();
    if (pixelRect.width == 0.0f || pixelRect.height == 0.0f)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, 0.0f));
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    int32_t screenPixelsWide = 0;
    int32_t screenPixelsHigh = 0;
    GetScreenPixelSize(screenPixelsWide, screenPixelsHigh);
    const float screenWidth = static_cast<float>(screenPixelsWide);
    const float screenHeight = static_cast<float>(screenPixelsHigh);
    const Vector2f point(viewport.x * screenWidth, viewport.y * screenHeight);
    const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);
    GUIElement* best = nullptr;
    float bestZ = -std::numeric_limits<float>::infinity();
    for (int32_t id : gRegistry->GetElements())
    {
        GUIElement* element = PPtr<GUIElement>(id);
        if (element == nullptr || element->GetGameObjectPtr() == nullptr ||
            (element->GetGameObject().GetLayerMask() & mask) == 0)
            continue;
        const Rectf r = element->GetScreenRect(pixelRect);
        if (!(r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height))
            continue;
        const float z = LocalZ(*element);
        if (z > bestZ)
        {
            bestZ = z;
            best = element;
        }
    }
    return best;
}

void RegisterGUIElementClass()
{
    RegisterClass<GUIElement>();
}

void RegisterGUILayerClass()
{
    RegisterClass<GUILayer>();
}
} // namespace TextRendering
