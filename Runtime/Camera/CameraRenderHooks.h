#pragma once

#include <cstdint>

class Camera;
class Matrix4x4f;
class Object;
class Vector3f;
class RenderTexture;
struct CullResults;
struct ShaderPassContext;

// What a camera render needs of subsystems that may be absent: render settings (skybox,
// fog), the skybox component, lens flares, command buffers, grab textures,
// the UI canvas's stand-alone hooks and the real-time GI update. The player installs
// them; a null entry means the subsystem is not there and its step is skipped.
struct CameraRenderHooks
{
    // The material of a skybox component on the camera's object (null for none).
    Object* (*getCameraSkyboxMaterial)(Camera& camera) = nullptr;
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
