/*
 * Fills the shader language's table of run-time operations, its value lookups and the hooks
 * through which grab passes reach cameras and render textures. A grab can learn the current
 * camera's rectangle or the active target's size, take a temporary texture from the pool, copy
 * pixels into it and give it back. The service table is shared with the parser, so installing and
 * removing both read it, change their own entries and write it back, while the grab hooks are
 * replaced whole.
 */
#include "Classes/Services/ShaderServices.h"

#include <cstdint>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/PassState.h"
#include "Runtime/Shaders/ShaderLanguageRuntime.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"

namespace
{
// Grab passes copy what the camera rendering now has drawn into textures of the
// temporary pool.
bool CurrentGrabCamera(GrabPassCamera& grab)
{
    // Both the manager and its current camera may be absent; grab is then left untouched and false
    // is returned.
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    grab.pixelRect = camera->GetPixelRect();
    // The viewport is the same rectangle as the pixel rectangle.
    grab.viewportRect = grab.pixelRect;
    grab.hdr = camera->GetHDRActive();
    return true;
}

// Width and height are written only when a render texture is active, so a caller must check the
// result before using them.
bool ActiveGrabTargetSize(int32_t& width, int32_t& height)
{
    RenderTexture* active = RenderTexture::GetActive();
    if (active == nullptr)
        return false;
    width = active->GetWidth();
    height = active->GetHeight();
    return true;
}

Texture* TemporaryGrabTexture(int32_t width, int32_t height, int32_t depthFormat, int32_t format, int32_t readWrite,
                              int32_t antiAliasing)
{
    // Without a pool the result is null.
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    return pool != nullptr ? pool->GetTempBuffer(width, height, depthFormat, format, 0, readWrite, antiAliasing)
                           : nullptr;
}

void ReleaseGrabTexture(Texture* texture)
{
    // The cast is unchecked, so the texture must be a RenderTexture, as those from
    // TemporaryGrabTexture are. Without a pool the call does nothing.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr())
        pool->ReleaseTempBuffer(static_cast<RenderTexture*>(texture));
}

void GrabIntoTexture(Texture* texture, const RectT<int32_t>& rect)
{
    RenderTexture::GrabPixels(static_cast<RenderTexture*>(texture), rect.x, rect.y, rect.width, rect.height);
}
} // namespace

// The run-time shaders' operations (the parser installs parsing beside them), and the
// parameter writer reading values through the shader language's lookups.
void InstallShaderLanguageServices()
{
    // Starting from the current table, not an empty one, keeps entries that were installed
    // earlier, such as parsing.
    ShaderLanguageServices language = GetShaderLanguageServices();
    FillRuntimeShaderServices(language);
    SetShaderLanguageServices(language);
    SetShaderValueLookups(GetShaderLanguageValueLookups());
    GrabPassHooks grabs;
    grabs.getCurrentCamera = &CurrentGrabCamera;
    grabs.getActiveRenderTextureSize = &ActiveGrabTargetSize;
    grabs.getTemporaryTexture = &TemporaryGrabTexture;
    grabs.releaseTemporaryTexture = &ReleaseGrabTexture;
    grabs.grabPixels = &GrabIntoTexture;
    SetGrabPassHooks(grabs);
}

void RemoveShaderLanguageServices()
{
    // The pool went with the render textures: forget the grabs without releasing them.
    ResetGrabTextures();
    SetGrabPassHooks(GrabPassHooks());
    SetShaderValueLookups(ShaderValueLookups{});
    ShaderLanguageServices language = GetShaderLanguageServices();
    // A scratch table filled the same way as at installation shows which function pointers belong
    // to this service.
    ShaderLanguageServices runtime;
    FillRuntimeShaderServices(runtime);
    // Only what this installed goes; parsing belongs to the parser's installation.
    auto clear = [](auto& entry, auto installed)
    {
        // An entry is cleared only while it still holds the installed function. If applyPass has
        // since been pointed at another function, the comparison fails and that function stays.
        if (entry == installed)
            entry = nullptr;
    };
    clear(language.postParse, runtime.postParse);
    clear(language.removeUnsupportedSubShaders, runtime.removeUnsupportedSubShaders);
    clear(language.destroyParsedShader, runtime.destroyParsedShader);
    clear(language.applyPass, runtime.applyPass);
    clear(language.computeFixedProgramValuesHash, runtime.computeFixedProgramValuesHash);
    clear(language.computeStatePropertiesHash, runtime.computeStatePropertiesHash);
    clear(language.updatePassStates, runtime.updatePassStates);
    SetShaderLanguageServices(language);
}
