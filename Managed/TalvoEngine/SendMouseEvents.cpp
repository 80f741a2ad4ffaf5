/*
 * Finds what lies under the pointer in each of three layers and turns changes between calls into
 * messages. DoSendMouseEvents clears currentHits, lets HitTestCamera fill it camera by camera,
 * then hands each slot to SendLayerEvents. That method compares the slot with pressHits and
 * previousHits, which carry the state from one call to the next. The arrays are static and shared,
 * so EnsureState has to run before they are touched. The macros at the end register the classes
 * with the runtime.
 */
#include "Managed/TalvoEngine/SendMouseEvents.h"

#include <limits>

#include "Managed/TalvoEngine/Input.h"

namespace TalvoEngine
{
namespace
{
// One message name per role.
System::String* PressMessage()
{
    return AOT_STRING("OnMousePressed");
}
System::String* ClickMessage()
{
    return AOT_STRING("OnMouseClicked");
}
System::String* ReleaseMessage()
{
    return AOT_STRING("OnMouseReleased");
}
System::String* DragMessage()
{
    return AOT_STRING("OnMouseDragged");
}
System::String* EnterMessage()
{
    return AOT_STRING("OnMouseEntered");
}
System::String* OverMessage()
{
    return AOT_STRING("OnMouseHover");
}
System::String* ExitMessage()
{
    return AOT_STRING("OnMouseExited");
}

// HitTestCamera treats these two clear flags as opaque; with another value, collider hits from
// earlier cameras stay.
constexpr int32_t kClearSolidColor = 1;
constexpr int32_t kClearSkybox = 2;
} // namespace

GUIElement* GUILayer::HitTest(Vector3 screenPosition)
{
    using Hit = GUIElement* (*)(GUILayer*, Vector3*);
    // The text names the engine function with its parameter types, so it has to change together
    // with the Hit type.
    return icall::Call(AOT_ICALL(Hit, "TalvoEngine.GUILayer::INTERNAL_CALL_HitTest(TalvoEngine.GUILayer,TalvoEngine.Vector3&)"),
                       this, screenPosition);
}

bool SendMouseEvents::mouseMovedThisFrame = false;
aot::Array<SendMouseEvents::HitInfo>* SendMouseEvents::previousHits = nullptr;
// Keeps each layer's pressed hit until the button is up, even when the pointer has moved off it.
aot::Array<SendMouseEvents::HitInfo>* SendMouseEvents::pressHits = nullptr;
aot::Array<SendMouseEvents::HitInfo>* SendMouseEvents::currentHits = nullptr;
aot::Array<Camera*>* SendMouseEvents::cameraBuffer = nullptr;

bool SendMouseEvents::HitInfo::IsValid() const
{
    return TalvoEngine::Object::op_Implicit(target) && TalvoEngine::Object::op_Implicit(camera);
}

// Both parts have to match, so the same object seen by another camera is a different hit. Two
// empty hits are equal, which keeps an idle layer silent.
bool SendMouseEvents::HitInfo::Compare(const HitInfo& lhs, const HitInfo& rhs)
{
    return TalvoEngine::Object::op_Equality(lhs.target, rhs.target) && TalvoEngine::Object::op_Equality(lhs.camera, rhs.camera);
}

void SendMouseEvents::HitInfo::SendToTarget(System::String* message)
{
    aot::Checked(target)->SendMessage(message, nullptr, SendMessageOptions::DontRequireReceiver);
}

// Testing previousHits alone is enough because the three arrays are created together.
void SendMouseEvents::EnsureState()
{
    // The class constructor's work: three empty hits per list.
    if (previousHits != nullptr)
        return;
    previousHits = aot::Array<HitInfo>::New(kLayerCount);
    pressHits = aot::Array<HitInfo>::New(kLayerCount);
    currentHits = aot::Array<HitInfo>::New(kLayerCount);
}

void SendMouseEvents::HitTestCamera(Camera* camera, Vector3 mousePosition)
{
    // Without a GUI layer on this camera, slot 0 keeps an earlier camera's element; with one, a
    // miss clears it.
    if (GUILayer* layer = camera->GetComponent<GUILayer>(); TalvoEngine::Object::op_Implicit(layer))
    {
        GUIElement* element = layer->HitTest(mousePosition);
        if (TalvoEngine::Object::op_Implicit(element))
            (*currentHits)[0] = HitInfo{element->get_gameObject(), camera};
        else
            (*currentHits)[0] = HitInfo{};
    }

    // A zero mask skips only the collider tests, as slot 0 is already written.
    const int32_t eventMask = camera->get_eventMask();
    if (eventMask == 0)
        return;

    Ray ray = camera->ScreenPointToRay(mousePosition);
    const float dz = ray.get_direction().z;
    // Dividing by the z share of the direction gives the ray length: planes at 1 and 101 with dz
    // 0.5 give 200. A dz near zero would make the quotient useless, so the ray is unlimited then.
    const float distance = Mathf::Approximately(0.0f, dz)
                               ? std::numeric_limits<float>::infinity()
                               : Mathf::Abs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / dz);
    // A layer has to be both drawn and open to events: masks 6 and 3 leave 2.
    const int32_t layers = camera->get_cullingMask() & eventMask;
    const int32_t clearFlags = camera->get_clearFlags();
    // A camera that paints over what lies behind it hides the earlier cameras' hits.
    const bool opaque = clearFlags == kClearSolidColor || clearFlags == kClearSkybox;

    GameObject* hit3D = camera->RaycastTry(ray, distance, layers);
    if (hit3D != nullptr)
        (*currentHits)[1] = HitInfo{hit3D, camera};
    else if (opaque)
        (*currentHits)[1] = HitInfo{};

    GameObject* hit2D = camera->RaycastTry2D(ray, distance, layers);
    if (hit2D != nullptr)
        (*currentHits)[2] = HitInfo{hit2D, camera};
    else if (opaque)
        (*currentHits)[2] = HitInfo{};
}

void SendMouseEvents::DoSendMouseEvents(int32_t skipRenderTextureCameras)
{
    EnsureState();
    const Vector3 mousePosition = Input::get_mousePosition();

    const int32_t cameraCount = Camera::get_allCamerasCount();
    // The buffer is reused from call to call and replaced only when the number of cameras changes.
    if (cameraBuffer == nullptr || cameraBuffer->Length() != cameraCount)
        cameraBuffer = aot::Array<Camera*>::New(cameraCount);
    Camera::GetAllCameras(cameraBuffer);

    // HitTestCamera can leave slots untouched, so old hits would survive without this reset.
    for (int32_t i = 0; i < kLayerCount; ++i)
        (*currentHits)[i] = HitInfo{};

    // When the flag is set all hits stay empty: hovered objects get the exit message, and a held
    // press can still get drag or release, but no click.
    if (!mouseMovedThisFrame)
    {
        for (Camera* camera : *cameraBuffer)
        {
            if (!TalvoEngine::Object::op_Implicit(camera))
                continue;
            if (skipRenderTextureCameras != 0 && TalvoEngine::Object::op_Implicit(camera->get_targetTexture()))
                continue;
            if (!camera->get_pixelRect().Contains(mousePosition))
                continue;
            HitTestCamera(camera, mousePosition);
        }
    }

    for (int32_t i = 0; i < kLayerCount; ++i)
        SendLayerEvents(i, (*currentHits)[i]);
    mouseMovedThisFrame = false;
}

void SendMouseEvents::SendLayerEvents(int32_t layer, HitInfo hit)
{
    EnsureState();
    const bool pressed = Input::GetMouseButtonDown(0);
    const bool held = Input::GetMouseButton(0);
    // These are references into the static arrays, so assigning to them saves state for the next
    // call.
    HitInfo& down = (*pressHits)[layer];
    HitInfo& last = (*previousHits)[layer];

    if (pressed)
    {
        if (hit.IsValid())
        {
            down = hit;
            down.SendToTarget(PressMessage());
        }
    }
    else if (!held)
    {
        if (down.IsValid())
        {
            // Pressing and releasing on one object sends click, then release. Releasing elsewhere
            // sends the pressed object only the release.
            if (HitInfo::Compare(hit, down))
                down.SendToTarget(ClickMessage());
            down.SendToTarget(ReleaseMessage());
            down = HitInfo{};
        }
    }
    else if (down.IsValid())
    {
        down.SendToTarget(DragMessage());
    }

    if (HitInfo::Compare(hit, last))
    {
        if (hit.IsValid())
            hit.SendToTarget(OverMessage());
    }
    else
    {
        // Moving from one object to another sends exit to the old one before enter and hover reach
        // the new one.
        if (last.IsValid())
            last.SendToTarget(ExitMessage());
        if (hit.IsValid())
        {
            hit.SendToTarget(EnterMessage());
            hit.SendToTarget(OverMessage());
        }
    }
    last = hit;
}
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(GUILayer, "TalvoEngine", "GUILayer")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(HitTest);
}

AOT_DEFINE_CLASS(GUIElement, "TalvoEngine", "GUIElement") {}

AOT_DEFINE_CLASS(SendMouseEvents::HitInfo, "TalvoEngine", "HitInfo")
{
    AOT_FIELD(target);
    AOT_FIELD(camera);
    d.DeclaringClass<SendMouseEvents>();
}

AOT_DEFINE_CLASS(SendMouseEvents, "TalvoEngine", "SendMouseEvents")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_STATIC_FIELD(mouseMovedThisFrame).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(previousHits).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(pressHits).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(currentHits).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(cameraBuffer).Flags(aot::kFieldPrivate);
    AOT_METHOD(SetMouseMoved);
    AOT_METHOD(DoSendMouseEvents);
    AOT_METHOD(SendLayerEvents);
}
