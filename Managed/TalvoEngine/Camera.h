#pragma once

// The camera component: clip planes, masks and pixel rectangle, the texture it renders
// into, conversions from screen positions, the main and all cameras, rendering by hand,
// the pointer picks of the mouse events, and the three callback lists the renderer fires
// around every camera's culling and rendering.

#include "Managed/TalvoEngine/Geometry.h"
#include "Managed/TalvoEngine/RaycastHit.h"
#include "Managed/TalvoEngine/Texture.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace TalvoEngine
{
class Camera final : public Behaviour
{
    AOT_CLASS(Camera, Behaviour)
    Camera() {}

    class CameraCallback;

    float get_nearClipPlane();
    float get_farClipPlane();
    float get_depth();
    int32_t get_cullingMask();
    // Layers the pointer picks look at, together with the culling mask.
    int32_t get_eventMask();
    Rect get_pixelRect();
    // Null renders to the screen.
    RenderTexture* get_targetTexture();
    void set_targetTexture(RenderTexture* value);
    int32_t get_pixelWidth();
    int32_t get_pixelHeight();
    int32_t get_clearFlags();

    // A screen point: x and y in pixels from the lower-left corner, z in world units in
    // front of the camera.
    Vector3 ScreenToWorldPoint(Vector3 position);
    Vector3 ScreenToViewportPoint(Vector3 position);
    Ray ScreenPointToRay(Vector3 position);

    // The first enabled camera on a game object tagged as the main camera, or null.
    static Camera* get_main();
    static int32_t get_allCamerasCount();
    // Fills the array (at least allCamerasCount long); returns how many were written.
    static int32_t GetAllCameras(aot::Array<Camera*>* cameras);
    // Renders now, outside the player loop.
    void Render();

    // The game object the 3D or 2D physics hits along the ray, or null.
    GameObject* RaycastTry(Ray ray, float distance, int32_t layerMask);
    GameObject* RaycastTry2D(Ray ray, float distance, int32_t layerMask);

    // Called by the renderer, by name, with the camera being culled or rendered. The
    // targets run in the order they were added; one that throws stops the rest.
    static void FireOnPreCull(Camera* camera) { Fire(onPreCull, camera); }
    static void FireOnPreRender(Camera* camera) { Fire(onPreRender, camera); }
    static void FireOnPostRender(Camera* camera) { Fire(onPostRender, camera); }

    static CameraCallback* onPreCull;
    static CameraCallback* onPreRender;
    static CameraCallback* onPostRender;

private:
    static void Fire(CameraCallback* callbacks, Camera* camera);
};

class Camera::CameraCallback final : public aot::DelegateOf<void(Camera*)>
{
    AOT_CLASS(CameraCallback, aot::DelegateOf<void(Camera*)>)
    CameraCallback() {}
};
} // namespace TalvoEngine
