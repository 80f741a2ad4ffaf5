#include "Runtime/Camera/CameraRenderHooks.h"

// The legacy GUI layer is drawn by the text and GUI elements module, which sits above the
// camera; without it the camera has nothing to draw here.
void RenderCameraGUILayer(Camera& camera)
{
    if (const auto render = GetCameraRenderHooks().renderGUILayer)
        render(camera);
}
