#pragma once

// A camera world with shaders, materials, render textures and quality settings, drawing
// into a recording device: what the camera-rendering, render-loop and image-filter tests
// share. Shaders come from the stand-in language of the graphics tests.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/ShaderTestSupport.h"
#include "Runtime/Graphics/Tests/ShaderStateSetup.h"
#include "Runtime/Settings/QualitySettings.h"

namespace camera_test
{
// Remembers the last clear besides recording it.
class ClearCapturingDevice : public RecordingGfxDevice
{
public:
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        ++clears;
        lastClearFlags = clearFlags;
        lastClearColor = color;
        RecordingGfxDevice::Clear(clearFlags, color, depth, stencil);
    }
    int clears = 0;
    uint32_t lastClearFlags = 0;
    ColorRGBAf lastClearColor;
};

inline int32_t& ActiveColorSpaceForTests()
{
    static int32_t space = 0;
    return space;
}

inline const ActiveColorSpaceSource kTestColorSpaceSource = {
    [] { return true; },
    [] { return ActiveColorSpaceForTests(); },
    [] { return true; },
};

class CameraRenderFixture : public CameraFixture
{
protected:
    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(Texture::kClassID, &RegisterClass<Texture>, &Texture::InitializeClass, nullptr,
                               &Texture::CleanupClass);
        RegisterClassCallbacks(RenderTexture::kClassID, &RegisterRenderTextureClass, &RenderTexture::InitializeClass,
                               nullptr, &RenderTexture::CleanupClass);
        RegisterClassCallbacks(TextAsset::kClassID, &RegisterTextAssetClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Shader::kClassID, &RegisterShaderClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Talvo::Material::kClassID, &RegisterMaterialClass, nullptr, nullptr,
                               &Talvo::Material::CleanupClass);
        RegisterClassCallbacks(ScriptMapper::kClassID, &RegisterScriptMapperClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(QualitySettings::kClassID, &RegisterClass<QualitySettings>, nullptr, nullptr, nullptr);
    }

    void SetUp() override
    {
        InitializeShaderStateForTests();
        ResetGraphicsCaps();
        GetGraphicsCaps().usesDynamicVBOForImmediate = 0;
        SetGfxDevice(&device);
        CameraFixture::SetUp();
        language.Install();
        ActiveColorSpaceForTests() = 0;
        SetActiveColorSpaceSource(&kTestColorSpaceSource);
        ResetCachedActiveColorSpace();
    }

    void TearDown() override
    {
        SetGameManager(kScriptMapperManagerSlot, nullptr);
        SetGameManager(kQualitySettingsManagerSlot, nullptr);
        CleanupBlitCopyMaterial();
        CameraFixture::TearDown();
        Shader::CleanupShaders();
        SetShaderLanguageServices(ShaderLanguageServices());
        shader_test::StandInLanguage::Current() = nullptr;
        SetActiveColorSpaceSource(nullptr);
        ResetCachedActiveColorSpace();
        SetGfxDevice(nullptr);
        ResetGraphicsCaps();
    }

    // Render textures of every format and size, as the lighting paths, cube maps and command
    // buffers ask for them.
    static void UseRenderTextureCaps()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderTextures = 1;
        caps.npotRenderTextureSupport = 2;
        caps.maxRenderTextureSize = 4096;
        std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), 1);
    }

    // Pooled textures of camera size ask for the current camera's rectangle, as the
    // player's hook answers it (the fixture's tear-down does not undo it).
    static void AnswerCurrentCameraPixelRect()
    {
        RenderTextureHooks textureHooks = GetRenderTextureHooks();
        textureHooks.currentCameraPixelRect = [](bool, RectInt& rect)
        {
            Camera* current = GetRenderManager().GetCurrentCamera();
            if (current == nullptr)
                return false;
            rect = current->GetPixelRectInt();
            return true;
        };
        SetRenderTextureHooks(textureHooks);
    }

    // Quality settings whose every level is edited by edit, the first one current.
    template <class Edit>
    void UseQualityLevels(Edit edit)
    {
        auto* quality = static_cast<QualitySettings*>(
            CreateObjectOfClass(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        quality->Reset();
        QualitySettings::Levels levels = quality->GetLevels();
        for (QualitySetting& level : levels)
            edit(level);
        quality->SetLevels(levels);
        quality->SetCurrentIndex(0);
        SetGameManager(kQualitySettingsManagerSlot, quality);
    }

    // Quality settings whose current level has this anti-aliasing.
    void UseQualityAntiAliasing(int32_t samples)
    {
        UseQualityLevels([samples](QualitySetting& level) { level.antiAliasing = samples; });
    }

    // A script mapper that knows these shaders by name.
    void MapShaders(std::initializer_list<Shader*> shaders)
    {
        auto* mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        for (Shader* shader : shaders)
            mapper->AddShader(shader, shader->GetName());
        SetGameManager(kScriptMapperManagerSlot, mapper);
    }

    // A shader of the stand-in language named name with passCount passes and a queue.
    Shader* MakeShader(const std::string& name, int32_t passCount = 1, int32_t queue = 2000)
    {
        std::vector<const char*> modes(static_cast<size_t>(passCount), "");
        language.Declare(name, name,
                         [modes, queue](shader_test::StandInParsedShader& parsed)
                         {
                             Vantrel::SubShader& sub = parsed.AddSubShader();
                             for (size_t i = 1; i < modes.size(); ++i)
                                 sub.passes.push_back(Vantrel::Pass::Create());
                             parsed.renderQueue = queue;
                         });
        return shader_test::NewShader(name);
    }

    ClearCapturingDevice device;
    shader_test::StandInLanguage language;
};
} // namespace camera_test
