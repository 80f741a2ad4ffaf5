#pragma once

// Mouse messages to the game objects under the pointer (the mouse, or the first touch
// the input manager reports as the mouse). The engine calls DoSendMouseEvents once per
// frame and SetMouseMoved when the GUI used the mouse, both by name.

#include "Managed/TalvoEngine/Camera.h"

namespace TalvoEngine
{
class GUIElement;

// The legacy GUI layer of a camera: the GUI element under a screen point.
class GUILayer final : public Behaviour
{
    AOT_CLASS(GUILayer, Behaviour)
    GUILayer() {}
    // Null when no element is there.
    GUIElement* HitTest(Vector3 screenPosition);
};

class GUIElement : public Behaviour
{
    AOT_CLASS(GUIElement, Behaviour)
    GUIElement() {}
};

class SendMouseEvents final : public System::Object
{
    AOT_CLASS(SendMouseEvents, System::Object)

    // What lies under the pointer in one layer, seen by one camera.
    struct HitInfo
    {
        AOT_STRUCT(HitInfo)
        GameObject* target;
        Camera* camera;

        // Valid when both are live.
        bool IsValid() const;
        static bool Compare(const HitInfo& lhs, const HitInfo& rhs);
        void SendToTarget(System::String* message);
    };

    static constexpr int32_t kLayerCount = 3; // GUI layer, 3D colliders, 2D colliders

    static void SetMouseMoved() { mouseMovedThisFrame = true; }
    static void DoSendMouseEvents(int32_t skipRenderTextureCameras);
    static void SendLayerEvents(int32_t layer, HitInfo hit);

    static bool mouseMovedThisFrame;
    static aot::Array<HitInfo>* previousHits;
    static aot::Array<HitInfo>* pressHits;
    static aot::Array<HitInfo>* currentHits;
    static aot::Array<Camera*>* cameraBuffer;

private:
    static void EnsureState();
    static void HitTestCamera(Camera* camera, Vector3 mousePosition);
};
} // namespace TalvoEngine
