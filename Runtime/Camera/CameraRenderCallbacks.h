#pragma once

#include <cstdint>

class Camera;
class Object;
class RenderTexture;

// What other areas do at fixed moments of a camera's render, each a library above the
// camera library that registers itself when it starts (the canvases of the UI module for a
// stand-alone render, the text module's GUI layer, the GI debug view): called in
// registration order with the camera. Adding one twice keeps one entry; a list may be
// changed from inside one of its callbacks.
typedef void (*CameraEventCallback)(Camera& camera);
// Before anything of a render, after the render manager took the camera as current.
void AddCameraWillRenderCallback(CameraEventCallback callback);
void RemoveCameraWillRenderCallback(CameraEventCallback callback);
// First step of a render outside the frame's walks (Camera.Render, cube maps), once the
// pending renderers joined.
void AddStandaloneCameraRenderCallback(CameraEventCallback callback);
void RemoveStandaloneCameraRenderCallback(CameraEventCallback callback);
// After the post-render messages of an enabled camera, or of any camera rendered on its own.
void AddCameraRenderedCallback(CameraEventCallback callback);
void RemoveCameraRenderedCallback(CameraEventCallback callback);
// The legacy GUI layer of the camera's object: drawn after the final image filters.
void AddCameraGUILayerCallback(CameraEventCallback callback);
void RemoveCameraGUILayerCallback(CameraEventCallback callback);

// The object as a render texture (null when it is none).
RenderTexture* AsRenderTexture(Object* object);
// Runs the camera's command buffers of one event.
void RunCommandBuffers(Camera& camera, int32_t cameraEvent);
