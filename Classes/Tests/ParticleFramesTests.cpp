// Particle systems on the player's start-up path: the composition root's particle phase
// and script calls are live, and a seeded system simulated over fixed steps is drawn by a
// camera through the OpenGL ES device as camera-facing quads in the dynamic vertex
// buffer, compared with a golden PNG (TALVO_WRITE_GOLDEN_IMAGES=1 writes it).
//
// Start-up runs once per process, so every case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/PlayerFramesSupport.h"
#include "Classes/Tests/SteppedPlayerRun.h"
#include "Classes/Tests/VertexColourShader.h"
#include "Managed/TalvoEngine/ParticleSystem.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/InternalCallGroups.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Time/TimeManager.h"

namespace particle_frames_test
{
using namespace player_frames;
using Talvo::Material;

// Vertex colours, blended over what is behind: the smoke's look without a texture.
const std::string kParticleShader = VertexColourShaderText(
    "Test/Particles", "  Tags { \"Queue\" = \"Transparent\" }\n", "ZWrite Off Blend SrcAlpha OneMinusSrcAlpha");

void RunSeamsAreLive()
{
    StartPlayerWithGraphics();
    std::string report;
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    if (hooks.particlesUpdate != &ParticleSystemManager::BeginUpdateAll)
        report += " no particle update hook";
    if (hooks.particlesAfterAudio != &ParticleSystemManager::EndUpdateAll)
        report += " no particle end hook";
    if (GetIParticleSystem() == nullptr)
        report += " no particle module";
    if (!ParticleSystemManager::Exists())
        report += " no particle manager";
    if (FindClassInfo(ParticleSystem::kClassID) == nullptr ||
        FindClassInfo(ParticleSystemRenderer::kClassID) == nullptr)
        report += " classes not registered";
    // The start-up list hands the scripting runtime the three calls.
    static std::vector<std::string> s_Calls;
    RegisterInternalCallGroups([](const char* name, aot::InternalCallFunction) { s_Calls.push_back(name); });
    for (const char* call : {"TalvoEngine.ParticleSystem::get_isPlaying", "TalvoEngine.ParticleSystem::Internal_Play",
                             "TalvoEngine.ParticleSystem::Internal_Stop"})
        if (std::find(s_Calls.begin(), s_Calls.end(), call) == s_Calls.end())
            report += std::string(" not listed ") + call;

    // A playing system is simulated by the player loop's particle phase.
    GameObject* go = CreateGameObject("smoke", "Transform", "ParticleSystem", nullptr);
    ParticleSystem* system = go->QueryComponent<ParticleSystem>();
    if (system == nullptr || system->GetRenderer() == nullptr)
        report += " no system or renderer";
    else
    {
        system->GetEmissionModule().rate.SetConstant(50.0f);
        system->Play();
        if (ParticleSystemManager::GetListedCount() != 1)
            report += " not listed";
    }
    Finish(report);
}

TEST(ParticleFramesDeathTest, TheParticlePhaseAndScriptCallsAreLive)
{
    EXPECT_EXIT(RunSeamsAreLive(), ::testing::ExitedWithCode(0), "^ok\n$");
}

// The frames' camera (a dark clear colour, far plane at 50) and the vertex-colour material.
Material* MakeParticleCameraAndMaterial()
{
    Material* material = Material::CreateMaterial(BakeShaderText(kParticleShader), 0);
    Camera& camera = MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.05f, 0.05f, 0.1f, 1));
    camera.SetFar(50.0f);
    return material;
}

// A stopped, emptied system at the position, its cone turned to rise up the screen, drawn
// with the material.
ParticleSystem& MakeUprightSystem(const char* name, const Vector3f& position, Material* material)
{
    GameObject* go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
    Transform& transform = *static_cast<Transform*>(go->GetTransform());
    transform.SetPosition(position);
    transform.SetLocalEulerAngles(Vector3f(-90.0f, 0.0f, 0.0f));
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    system.Stop();
    system.Clear(false, false);
    ParticleSystemRenderer& renderer = *system.GetRenderer();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, PPtr<Material>(material->GetInstanceID()));
    return system;
}

void RunSeededSmokeDrawnByACamera()
{
    GfxDeviceGLES& device = StartPlayerAtSize(160, 120);
    if (!InitializeEngineGraphics())
        _exit(9);
    Material* material = MakeParticleCameraAndMaterial();

    // The burning tool's smoke: a cone turned upwards, grey puffs that fade out.
    ParticleSystem& system = MakeUprightSystem("smoke", Vector3f(0.0f, -2.0f, 8.0f), material);
    system.GetSettings().randomSeed = 20261218;
    system.GetEmissionModule().rate.SetConstant(30.0f);
    InitialModule& initial = system.GetInitialModule();
    initial.startLifetime.SetConstant(2.0f);
    initial.startSpeed.SetConstant(2.0f);
    initial.startSize.SetConstant(0.6f);
    initial.startColor.maxColor = ColorRGBA32(200, 200, 210, 160);
    system.GetShapeModule().angle = 15.0f;
    system.GetShapeModule().radius = 0.5f;
    ColorModule& colour = system.GetColorModule();
    colour.enabled = true;
    colour.gradient.minMaxState = kMMGGradient;
    colour.gradient.maxGradient.m_Keys[0] = ColorRGBA32(255, 160, 80, 255);
    colour.gradient.maxGradient.m_Keys[1] = ColorRGBA32(255, 255, 255, 0);

    system.Play();
    for (int frame = 0; frame < 45; ++frame)
        system.UpdateImmediate(false, 1.0f / 30.0f);

    RenderFrame();
    const Frame frame = ReadFrame(device);
    std::string report = Compare("particle_frames_smoke", frame);
    // Something was drawn above the emitter: not every pixel is the clear colour.
    int lit = 0;
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x)
            lit += frame.At(x, y)[0] > 60 ? 1 : 0;
    if (lit < 200)
        report += " nothing drawn";
    Finish(report);
}

TEST(ParticleFramesDeathTest, SeededSmokeDrawnByACamera)
{
    EXPECT_EXIT(RunSeededSmokeDrawnByACamera(), ::testing::ExitedWithCode(0), "^ok\n$");
}

// Two rows of large flat puffs: on the left they face the camera, turned only in the
// view's plane; on the right every puff is tipped back about x and swung about y, so the
// quads narrow into slanted shapes. The camera's culling prepares both renderers into one
// chunk of the dynamic vertex buffer.
void RunPuffsTurnedIn3D()
{
    GfxDeviceGLES& device = StartPlayerAtSize(160, 120);
    if (!InitializeEngineGraphics())
        _exit(9);
    Material* material = MakeParticleCameraAndMaterial();
    std::string report;
    const auto make = [&](const char* name, float x, bool turns3D, ColorRGBA32 colour) {
        ParticleSystem& system = MakeUprightSystem(name, Vector3f(x, -2.5f, 10.0f), material);
        system.GetEmissionModule().rate.SetConstant(2.0f);
        system.GetShapeModule().enabled = false;
        InitialModule& initial = system.GetInitialModule();
        initial.startLifetime.SetConstant(3.0f);
        initial.startSpeed.SetConstant(2.0f);
        initial.startSize.SetConstant(1.4f);
        initial.startColor.maxColor = colour;
        initial.startRotation.SetConstant(0.35f);
        initial.rotation3D = turns3D;
        initial.startRotationX.SetConstant(1.1f);
        initial.startRotationY.SetConstant(0.6f);
        system.Play();
        for (int frame = 0; frame < 75; ++frame)
            system.UpdateImmediate(false, 1.0f / 30.0f);
        if (system.GetParticleCount() < 4)
            report += std::string(" too few puffs in ") + name;
        if (turns3D && !system.GetParticles().uses3DRotation)
            report += " no 3D rotation";
        return system.GetRenderer();
    };
    ParticleSystemRenderer* flatRenderer = make("flat", -2.0f, false, ColorRGBA32(230, 200, 120, 255));
    ParticleSystemRenderer* tippedRenderer = make("tipped", 2.0f, true, ColorRGBA32(120, 200, 230, 255));
    RenderFrame();
    // The camera's culling handed both renderers over at once: one chunk holds both.
    const ParticleSystemRenderer::PreparedGeometry& flat = flatRenderer->GetPreparedGeometry();
    const ParticleSystemRenderer::PreparedGeometry& tipped = tippedRenderer->GetPreparedGeometry();
    if (flat.chunk.chunkID == DynamicVBOChunkHandle::kInvalidChunk || flat.chunk.chunkID != tipped.chunk.chunkID)
        report += " not one chunk";
    if (tipped.firstVertexByte != flat.particleCount * 208u)
        report += " second renderer not after the first";
    report += Compare("particle_frames_rotated_3d", ReadFrame(device));
    Finish(report);
}

TEST(ParticleFramesDeathTest, PuffsTurnedIn3D)
{
    EXPECT_EXIT(RunPuffsTurnedIn3D(), ::testing::ExitedWithCode(0), "^ok\n$");
}

// A script's Play reaches the systems beneath through the managed walk over the engine's
// hierarchy; Play(false) only the system itself.
[[noreturn]] void RunChildSystemsPlayWithTheirParent(const std::string& data)
{
    UseSteppedPlayerRun();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    std::string report;
    const auto make = [](const char* name, Transform* parent) {
        GameObject* go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        system.Stop();
        system.Clear(false, false);
        if (parent != nullptr)
            static_cast<Transform*>(go->GetTransform())->SetParent(parent);
        return &system;
    };
    ParticleSystem* fire = make("fire", nullptr);
    Transform* fireTransform = static_cast<Transform*>(fire->GetGameObject().GetTransform());
    ParticleSystem* sparks = make("sparks", fireTransform);
    ParticleSystem* glow = make("glow", fireTransform);
    auto* script = aot::CastClass<TalvoEngine::ParticleSystem*>(GetOrCreateScriptingObject(fire));
    if (script == nullptr)
        Finish(" no managed particle system");
    script->Play(false);
    if (!fire->IsPlaying() || sparks->IsPlaying() || glow->IsPlaying())
        report += " Play(false) reached a child";
    script->Stop(false);
    fire->Clear(false, false);
    script->Play();
    if (!fire->IsPlaying() || !sparks->IsPlaying() || !glow->IsPlaying())
        report += " Play() missed a system";
    script->Stop();
    if (!fire->GetState().stopping || !sparks->GetState().stopping || !glow->GetState().stopping)
        report += " Stop() missed a system";
    StopPlayerProgram();
    std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

// The test player data in a fresh folder named after the case; its Data folder.
std::filesystem::path WriteParticlePlayerData(const char* name)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-particle-" + std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    EXPECT_EQ(0, RunInChild([&] { WritePlayerData((root / "Data").string(), (root / "data.bundle").string()); }));
    setenv("HOME", root.c_str(), 1);
    return root;
}

TEST(ParticleFramesDeathTest, ChildSystemsPlayWithTheirParent)
{
    const std::filesystem::path root = WriteParticlePlayerData("children");
    EXPECT_EXIT(RunChildSystemsPlayWithTheirParent((root / "Data").string()), ::testing::ExitedWithCode(0),
                "(^|\n)ok\n$");
    std::filesystem::remove_all(root);
}

// Two identical looping systems side by side in the view; one leaves it for three seconds
// and comes back. The player starts over its test data; whole player frames run: the
// particle phase, the render with its visibility notices, the time manager on the
// frames' clock.
[[noreturn]] void RunCulledSystemLeavesTheUpdateAndComesBackCaughtUp(const std::string& data)
{
    // The shell's clock, moved by hand: each player frame sees a thirtieth of a second pass.
    uikit::ManualClock::Install();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    if (dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice()) == nullptr || GetTimeManagerPtr() == nullptr)
        _exit(2);
    Material* material = MakeParticleCameraAndMaterial();

    // A line of puffs straight up: no randomness, so both hold the same particles.
    auto make = [material](const char* name, float x) -> ParticleSystem& {
        ParticleSystem& system = MakeUprightSystem(name, Vector3f(x, -2.0f, 10.0f), material);
        system.GetSettings().lengthInSec = 5.0f;
        system.GetEmissionModule().rate.SetConstant(5.0f);
        system.GetShapeModule().enabled = false;
        InitialModule& initial = system.GetInitialModule();
        initial.startLifetime.SetConstant(1.5f);
        initial.startSpeed.SetConstant(2.0f);
        initial.startSize.SetConstant(0.5f);
        system.Play();
        return system;
    };
    ParticleSystem& twin = make("twin", -1.5f);
    ParticleSystem& roamer = make("roamer", 1.5f);
    Transform& roamerTransform = *static_cast<Transform*>(roamer.GetGameObject().GetTransform());
    auto frames = [](int count) {
        for (int i = 0; i < count; ++i)
        {
            uikit::ManualClock::Advance(1.0 / 30.0);
            PlayerLoop();
        }
    };

    std::string report;
    frames(15);
    if (ParticleSystemManager::GetListedCount() != 2 || roamer.GetParticleCount() == 0)
        report += " not both playing";
    roamerTransform.SetPosition(Vector3f(500.0f, -2.0f, 10.0f));
    frames(90);
    if (!roamer.GetState().culled)
        report += " not culled out of view";
    if (ParticleSystemManager::GetListedCount() != 1)
        report += " culled system still updated";
    if (twin.GetState().culled)
        report += " twin culled";
    roamerTransform.SetPosition(Vector3f(1.5f, -2.0f, 10.0f));
    frames(3);
    if (roamer.GetState().culled || ParticleSystemManager::GetListedCount() != 2)
        report += " not back in the update";
    // Away for longer than its puffs live: the return made them from its emission.
    if (roamer.GetState().emissionRecords.empty())
        report += " not rebuilt in closed form";

    // Caught up: the same puffs as the twin that never left, where they are in its space,
    // within a frame and a fixed step of travel (the catch-up runs in fixed steps).
    std::vector<float> heights[2];
    ParticleSystem* systems[2] = {&twin, &roamer};
    for (int k = 0; k < 2; ++k)
    {
        const ParticleSystemParticles& p = systems[k]->GetParticles();
        for (size_t i = 0; i < systems[k]->GetParticleCount(); ++i)
            heights[k].push_back(p.position[i].z);
        std::sort(heights[k].begin(), heights[k].end());
    }
    if (heights[0].size() != heights[1].size())
        report += " counts " + std::to_string(heights[0].size()) + " and " + std::to_string(heights[1].size());
    else
        for (size_t i = 0; i < heights[0].size(); ++i)
            if (std::fabs(heights[0][i] - heights[1][i]) > 2.0f * (1.0f / 30.0f + 0.02f))
                report += " puff " + std::to_string(i) + " at " + std::to_string(heights[1][i]) + " not " +
                          std::to_string(heights[0][i]);
    StopPlayerProgram();
    std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

TEST(ParticleCullingPlayerDeathTest, ACulledSystemLeavesTheUpdateAndComesBackCaughtUp)
{
    const std::filesystem::path root = WriteParticlePlayerData("culling");
    EXPECT_EXIT(RunCulledSystemLeavesTheUpdateAndComesBackCaughtUp((root / "Data").string()),
                ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
    std::filesystem::remove_all(root);
}
} // namespace particle_frames_test
