/*
 * Connects render textures and screen capture to the cameras, the render manager and the screen. A
 * super-size capture runs as begin, then an offset and a frame render for each sub-pixel step,
 * then end; the camera list filled at the beginning is the state these steps share. The list holds
 * instance IDs, not pointers, so a camera destroyed on the way is skipped.
 */
#include "Classes/Services/RenderTextureServices.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenCapture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
int32_t ScreenManagerWidth()
{
    // A size of 0 stands for a screen manager that does not exist.
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t ScreenManagerHeight()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

bool CurrentCameraPixelRect(bool onlyWhileRendering, RectInt& rect)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    // With onlyWhileRendering, a current camera that is not rendering counts as none; rect is
    // written only when the result is true.
    if (camera == nullptr || (onlyWhileRendering && !camera->GetIsRendering()))
        return false;
    rect = camera->GetPixelRectInt();
    return true;
}

// The on-screen cameras a super-size screen capture renders with sub-pixel offsets, with
// the viewports they had.
std::vector<std::pair<int32_t, Rectf>> gSuperSizeCameras;

void MakeCameraProjectionImplicit(Camera& camera)
{
    // The whole matrix state is read and written back, so only the two projection flags change and
    // the view side stays as it was.
    CameraMatrixStateAll state;
    camera.GetCameraMatrixStateAll(state);
    state.implicitProjection = true;
    state.implicitNonObliqueProjection = true;
    camera.SetCameraMatrixStateAll(state);
}

void BeginSuperSizeCapture()
{
    // Starts from an empty list, so cameras of a capture that never reached its end are not
    // carried over.
    gSuperSizeCameras.clear();
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        for (int32_t id : manager->GetOnscreenCameras())
        {
            if (Camera* camera = dynamic_cast<Camera*>(FindObjectInMap(id)))
                gSuperSizeCameras.emplace_back(id, camera->GetNormalizedViewportRect());
        }
    }
}

void OffsetSuperSizeCameras(int32_t row, int32_t column, int32_t factor)
{
    for (const auto& [id, viewport] : gSuperSizeCameras)
    {
        Camera* camera = dynamic_cast<Camera*>(FindObjectInMap(id));
        if (camera == nullptr)
            continue;
        // The projection is made implicit before it is read, so each step offsets the camera's own
        // projection and not the one the previous step left behind.
        MakeCameraProjectionImplicit(*camera);
        const Rectf pixels = camera->GetPixelRect();
        Matrix4x4f projection = camera->GetProjectionMatrix();
        const float n = static_cast<float>(factor);
        // Clip space is 2 units wide, so half the pixel width converts pixels to clip units. With
        // factor 4 and a 1000 pixel wide view, column 0 gives -0.5 pixel, or -0.5 / 500 = -0.001;
        // columns 1 to 3 give -0.25, 0 and 0.25 pixel.
        const float dx = (static_cast<float>(column) / n - 0.5f) / (pixels.width * 0.5f);
        const float dy = (static_cast<float>(row) / n - 0.5f) / (pixels.height * 0.5f);
        if (camera->GetOrthographic())
        {
            // An orthographic projection has w = 1, so the translation elements move the picture
            // by -dx and -dy directly.
            projection[12] -= dx;
            projection[13] -= dy;
        }
        else
        {
            // In perspective these elements are multiplied by view z and then divided by w = -z,
            // which flips the sign: adding dx here also moves the picture by -dx, at every depth
            // alike.
            projection[8] += dx;
            projection[9] += dy;
        }
        camera->SetProjectionMatrix(projection);
    }
}

void EndSuperSizeCapture()
{
    for (const auto& [id, viewport] : gSuperSizeCameras)
    {
        if (Camera* camera = dynamic_cast<Camera*>(FindObjectInMap(id)))
        {
            camera->SetNormalizedViewportRect(viewport);
            // Ends the use of the last step's offset matrix, so later frames are drawn without the
            // sub-pixel shift.
            MakeCameraProjectionImplicit(*camera);
        }
    }
    gSuperSizeCameras.clear();
}
} // namespace

// Render textures reach the cameras and the screen; the device's start-up and context-loss
// recovery reach render textures; the frame ages the temporary pool; engine start-up and
// clean-up make and empty it; a super-size screen capture renders through the cameras.
static void ConnectRenderTextureServices(bool install)
{
    RenderTextureHooks hooks;
    if (install)
    {
        hooks.onRenderSurfaceDestroyed = [](RenderSurfaceBase* surface, Object* texture)
        {
            if (RenderManager* manager = GetRenderManagerPtr())
                manager->OnRenderSurfaceReleased(surface, texture);
        };
        hooks.onRenderTextureDestroyed = [](Object& texture)
        {
            if (RenderManager* manager = GetRenderManagerPtr())
                manager->OnRenderTextureReleased(texture);
        };
        hooks.currentCameraPixelRect = &CurrentCameraPixelRect;
        hooks.screenWidth = &ScreenManagerWidth;
        hooks.screenHeight = &ScreenManagerHeight;
    }
    // Without install the record is still in its default state, and setting it replaces the
    // installed callbacks.
    SetRenderTextureHooks(hooks);

    ScreenCaptureHooks capture;
    if (install)
    {
        capture.beginSuperSize = &BeginSuperSizeCapture;
        capture.offsetCameras = &OffsetSuperSizeCameras;
        capture.renderFrame = &RenderFrameForCapture; // the loop's render phase, again
        capture.endSuperSize = &EndSuperSizeCapture;
    }
    SetScreenCaptureHooks(capture);
}

void InstallRenderTextureServices()
{
    ConnectRenderTextureServices(true);
}

void RemoveRenderTextureServices()
{
    ConnectRenderTextureServices(false);
}
