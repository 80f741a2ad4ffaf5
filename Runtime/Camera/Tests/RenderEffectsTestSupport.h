#pragma once

#include <string>
#include <vector>

#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/Tests/FakeDynamicVBO.h"
#include "Runtime/Graphics/Tests/ShaderTestSupport.h"
#include "Runtime/Graphics/Tests/ShaderStateSetup.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/SerializedFile/TextAsset.h"

namespace render_effects_test
{
using Talvo::Material;

// Cameras with the render settings, lights, flare layers, shaders, materials and the shader
// name map registered as the start-up lists register them; a recording device whose
// dynamic vertex buffer keeps its chunks; the stand-in shader language; render settings
// made current in their manager slot; the halo manager beside the render manager.
class RenderEffectsFixture : public camera_test::CameraFixture
{
protected:
    void SetUp() override
    {
        InitializeShaderStateForTests();
        // The pass context is global, so an empty keyword set keeps keywords enabled by an earlier
        // test out of this one. The context is dereferenced here, which is why the shader state is
        // initialized first.
        g_ShaderPassContext->keywords = ShaderKeywordSet();
        ResetGraphicsCaps();
        SetGfxDevice(&device);
        // Halo and flare geometry is written by jobs.
        CreateJobSystem("Talvo Job System", "Worker Thread", 2);
        CameraFixture::SetUp();
        language.Install();
        // Creation by class ID comes after the base set-up, since the class must be registered by
        // then. The cast is unchecked, so the class ID and the pointer type have to agree.
        settings = static_cast<RenderSettings*>(
            CreateObjectOfClass(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        SetGameManager(kRenderSettingsManagerSlot, settings);
        mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kScriptMapperManagerSlot, mapper);
        CreateHaloManager();
    }

    // Managers and their slots are cleared while the base fixture, the device and the job system
    // still exist. The device goes near the end because the steps before it may still use it.
    void TearDown() override
    {
        DestroyHaloManager();
        DestroyFlareManager();
        ReleaseSkyboxBuffers();
        // Lookup and raycast are global hooks, so one that a test has set would otherwise still be
        // called in the next test.
        SetFlareLookup(nullptr);
        SetFlareRaycast(nullptr);
        SetGameManager(kRenderSettingsManagerSlot, nullptr);
        SetGameManager(kScriptMapperManagerSlot, nullptr);
        Shader::CleanupShaders();
        CameraFixture::TearDown();
        // The language is a member and dies with the fixture, while the services and Current() are
        // global. Resetting both leaves no pointer to the dead member.
        SetShaderLanguageServices(ShaderLanguageServices());
        shader_test::StandInLanguage::Current() = nullptr;
        // Jobs may still be writing geometry for this device, so they are finished before the
        // worker threads go and before the device is unset.
        device.SyncAllAsyncJobs();
        DestroyJobSystem();
        SetGfxDevice(nullptr);
        ResetGraphicsCaps();
    }

    // Each entry ties a class ID to its registration function and to the optional initialize and
    // clean-up hooks, with nullptr where a hook is left out. A test that creates objects of a
    // further class needs an entry for it as well.
    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(Texture::kClassID, &RegisterClass<Texture>, &Texture::InitializeClass, nullptr,
                               &Texture::CleanupClass);
        RegisterClassCallbacks(Texture2D::kClassID, &RegisterTexture2DClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Cubemap::kClassID, &RegisterCubemapClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(TextAsset::kClassID, &RegisterTextAssetClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Shader::kClassID, &RegisterShaderClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Material::kClassID, &RegisterMaterialClass, nullptr, nullptr, &Material::CleanupClass);
        RegisterClassCallbacks(ScriptMapper::kClassID, &RegisterScriptMapperClass, nullptr, nullptr, nullptr);
        RegisterGameManagerClasses();
        RegisterClassCallbacks(RenderSettings::kClassID, &RegisterClass<RenderSettings>, &RenderSettings::InitializeClass,
                               nullptr, &RenderSettings::CleanupClass);
        RegisterClassCallbacks(Light::kClassID, &RegisterClass<Light>, &Light::InitializeClass, nullptr,
                               &Light::CleanupClass);
        RegisterClassCallbacks(FlareLayer::kClassID, &RegisterClass<FlareLayer>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Flare::kClassID, &RegisterClass<Flare>, nullptr, nullptr, nullptr);
    }

    // A flare asset made as loading makes one.
    static Flare* NewFlare()
    {
        return static_cast<Flare*>(CreateObjectOfClass(Flare::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

    // A shader of that name whose one sub-shader has the given passes (each by light mode,
    // "" for none), known to the name map.
    Shader* MakeShader(const std::string& name, std::initializer_list<const char*> passes)
    {
        // The text is the key that joins Declare to NewShader. The counter keeps it unique: two
        // shaders named "Glow" get "shader Glow 1" and "shader Glow 2", so the second does not
        // replace the passes of the first.
        const std::string text = "shader " + name + " " + std::to_string(++m_ShaderCount);
        std::vector<const char*> modes(passes);
        language.Declare(text, name,
                         [modes](shader_test::StandInParsedShader& shader)
                         {
                             Vantrel::SubShader& subShader = shader.AddSubShader({});
                             for (const char* mode : modes)
                             {
                                 Vantrel::Pass* pass = Vantrel::Pass::Create();
                                 // An empty string adds a pass without the light mode tag.
                                 // Otherwise the tag is stored before the light mode is resolved.
                                 if (mode[0] != '\0')
                                 {
                                     pass->tags[kShaderTagLightMode] = GetShaderTagID(mode);
                                     pass->ResolveLightMode();
                                 }
                                 subShader.passes.push_back(pass);
                             }
                         });
        Shader* shader = shader_test::NewShader(text);
        mapper->AddShader(shader, name);
        return shader;
    }

    Material* MakeMaterial(Shader* shader) { return Material::CreateMaterial(shader, 0); }

    // The number of passes the language applied since the last call.
    std::vector<std::string> TakeApplied()
    {
        std::vector<std::string> applied;
        // Swapping with an empty vector hands over the entries in order and leaves the language's
        // list empty, so a second call straight after returns nothing.
        applied.swap(language.applied);
        return applied;
    }

    Light* MakeLight(const char* name, int32_t type, const Vector3f& position)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        auto* light = static_cast<Light*>(CreateObjectOfClass(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // Reset comes before the type is written, as a later one could put the default type back.
        light->Reset();
        light->GetWritableLightData().m_Type = type;
        go->AddComponentInternal(light);
        static_cast<Transform*>(go->GetTransform())->SetPosition(position);
        return light;
    }

    gfx_test::DynamicVBODevice device;
    shader_test::StandInLanguage language;
    RenderSettings* settings = nullptr;
    ScriptMapper* mapper = nullptr;

private:
    // Google Test builds a new fixture for each test, so the numbering starts again at 1 every
    // time.
    int m_ShaderCount = 0;
};
} // namespace render_effects_test
