#include "Classes/Services/CameraServices.h"

#include <cstdint>

#include "Classes/Services/ServiceSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"

void InstallCameraServices()
{
    // The render manager's life is the render settings' services' (with the halo manager's).
    GraphicsSettingsHooks graphics = GetGraphicsSettingsHooks();
    // The render-path materials (the light pre-pass lighting, deferred shading and
    // reflections) are made from the shaders the settings name.
    graphics.activeSubShaderPassCount = [](Object& object) -> int32_t
    {
        const Shader* shader = ObjectCast<Shader>(&object);
        return shader != nullptr ? shader->GetPassCount() : 0;
    };
    graphics.getMaterialShader = [](Object& material) -> Object*
    {
        const Talvo::Material* cast = ObjectCast<Talvo::Material>(&material);
        return cast != nullptr ? cast->GetShader() : nullptr;
    };
    graphics.setMaterialShader = [](Object& material, Object& shader)
    {
        if (Talvo::Material* cast = ObjectCast<Talvo::Material>(&material))
            cast->SetShader(ObjectCast<Shader>(&shader));
    };
    graphics.createMaterial = [](Object& shader, uint32_t hideFlags) -> Object*
    {
        Shader* cast = ObjectCast<Shader>(&shader);
        return cast != nullptr ? Talvo::Material::CreateMaterial(cast, hideFlags) : nullptr;
    };
    SetGraphicsSettingsHooks(graphics);

    // The quality level's LOD bias and maximum level reach the LOD group manager.
    QualitySettingsHooks quality = GetQualitySettingsHooks();
    quality.setLODBias = [](float bias)
    {
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->SetLODBias(bias);
    };
    quality.setMaximumLODLevel = [](int32_t level)
    {
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->SetMaximumLODLevel(level);
    };
    SetQualitySettingsHooks(quality);

    // Cameras without a target render to the screen: a change of its size reaches the
    // cameras' implicit aspect ratios.
    SetScreenSizeChangedFunction(&RecomputeImplicitCameraAspects);
}

void RemoveCameraServices()
{
    SetScreenSizeChangedFunction(nullptr);

    QualitySettingsHooks quality = GetQualitySettingsHooks();
    quality.setLODBias = nullptr;
    quality.setMaximumLODLevel = nullptr;
    SetQualitySettingsHooks(quality);

    GraphicsSettingsHooks graphics = GetGraphicsSettingsHooks();
    graphics.activeSubShaderPassCount = nullptr;
    graphics.getMaterialShader = nullptr;
    graphics.setMaterialShader = nullptr;
    graphics.createMaterial = nullptr;
    SetGraphicsSettingsHooks(graphics);
}
