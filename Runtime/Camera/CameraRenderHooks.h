#pragma once

#include <cstdint>

class Camera;
class Object;
class RenderTexture;

// What a camera render needs of modules above the camera library, each of which may be
// absent: the UI canvas's stand-alone hooks, the real-time GI update and the legacy GUI
// layer of the text module. The player installs them; a null entry means the module is not
// there and its step is skipped.
struct CameraRenderHooks
{
    // The UI canvas module's stand-alone hooks: prepare the canvases of resolving cameras,
    // then notify and emit every canvas's batches.
    void (*canvasStandalonePrepare)() = nullptr;
    void (*canvasStandaloneEmit)() = nullptr;
    // The real-time GI module's per-camera update after a render.
    void (*updateRealtimeGI)(Camera& camera) = nullptr;
    // The legacy GUI layer of the camera's object (the text and GUI elements module).
    void (*renderGUILayer)(Camera& camera) = nullptr;
};
void SetCameraRenderHooks(const CameraRenderHooks& hooks);
const CameraRenderHooks& GetCameraRenderHooks();

// Callbacks of the camera-will-render and stand-alone-render events: called in
// registration order with the camera. Adding one twice keeps one entry.
typedef void (*CameraEventCallback)(Camera& camera);
void AddCameraWillRenderCallback(CameraEventCallback callback);
void RemoveCameraWillRenderCallback(CameraEventCallback callback);
void AddStandaloneCameraRenderCallback(CameraEventCallback callback);
void RemoveStandaloneCameraRenderCallback(CameraEventCallback callback);

// The legacy GUI layer of the camera's object; drawn after the final image filters.
void RenderCameraGUILayer(Camera& camera);

// The object as a render texture (null when it is none).
RenderTexture* AsRenderTexture(Object* object);
// Runs the camera's command buffers of one event.
void RunCommandBuffers(Camera& camera, int32_t cameraEvent);
