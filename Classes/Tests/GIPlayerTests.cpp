// Real-time GI on the player's real start-up path, with player data written in code and no
// hook installed by the test. Start-up runs once per process, so every case runs in a child.
//
// GIPlayerDeathTest: the module is started by the start-up registry and publishes itself,
// the composition root puts its step into the loop's GI hook, and a scene whose lighting
// manager maps one system loads that system's data files from its GI folder (written here by
// the test's builder). The system registers with the kit, the kit solves it on its
// "EnlightenWorker" threads every frame, the atlas texture it writes is what a
// realtime-lightmapped renderer draws with, and at shutdown the workers stop and the module
// is gone.
//
// The surfaces' cases: the scene ("Assets/Forest.scene") maps one GI system holding three
// quads: a red one and a grey one drawn with the "Standard" shader (its Meta pass renders
// them into the system's albedo) and an emissive one; a point light, ambient mode 0 with a
// six-pass skybox of six colours, and a light-probe asset whose probe set the mapping names.
// - GIAlbedo: the solver's output follows the surfaces' colours (red against white) and the
//   emissive quad lights the system with the light off;
// - GIEnvironment: the environment comes from the skybox's six faces, the skybox's colour
//   is in its hash and an unrelated material's is not, and the flat and three-colour fills;
// - GIProbes: the probe set is registered at its first probe, the scene's probes read
//   non-zero realtime coefficients, a changed probe count re-registers, and a shut-down GI
//   leaves no probe reading its freed output;
// - GIMetaPass: the renderers drawn through the meta pass on the device, and a triangle
//   thinner than a texel still gets texels (the device's wireframe draws its edges);
// - GIReadback: every texture type with its name and contents, and the cube-map request;
// - GIDebug: the view selects a renderer through its own Cycle and draws the overlay at
//   (5, 5) after each camera render (golden frame), cycles by its clock and keeps its
//   texture when the renderer goes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/MainDisplayGLES.h"
#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/PlayerServices.h"
#include "Classes/Tests/PlayerFramesSupport.h"
#include "Classes/Tests/SteppedPlayerRun.h"
#include "Classes/Tests/SceneFileWriter.h"
#include "Classes/Tests/SteppedPlayerRun.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugView.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Enlighten/Tests/GIDataBuilder.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightProbeData.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/Tests/LightProbeCellBuilder.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/SceneLoadOperation.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"

namespace gi_player_test
{
using namespace gi_data_builder;

const Hash128 kRadiosityHash(0x0A0A0A0A0A0A0A0Aull, 0x0B0B0B0B0B0B0B0Bull);
const Hash128 kInputHash(0x1C1C1C1C1C1C1C1Cull, 0x1D1D1D1D1D1D1D1Dull);
const Hash128 kAtlasHash(0x2E2E2E2E2E2E2E2Eull, 0x2F2F2F2F2F2F2F2Full);
const Hash128 kInstanceHash(0x3333, 0x4444);
constexpr int32_t kAtlasSize = 8;
constexpr int32_t kOffset = 2;

TestSystem MakeSystem()
{
    TestSystem system;
    system.radiosityHash = kRadiosityHash;
    system.inputHash = kInputHash;
    system.outputSize = 4;
    return system;
}

// The second scene ("Assets/Forest.scene"): its lighting manager maps one system of one
// renderer into the first atlas at (2, 2).
void WriteGIScene(SerializedFileWriter& scene)
{
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        CreateObjectOfClass(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    EnlightenRendererInformation renderer;
    renderer.dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    renderer.systemId = 0;
    renderer.instanceHash = kInstanceHash;
    mapping.GetRenderers().push_back(renderer);
    EnlightenSystemInformation system;
    system.rendererIndex = 0;
    system.rendererSize = 1;
    system.atlasIndex = 0;
    system.atlasOffsetX = kOffset;
    system.atlasOffsetY = kOffset;
    system.inputSystemHash = kInputHash;
    system.radiositySystemHash = kRadiosityHash;
    mapping.GetSystems().push_back(system);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = kAtlasHash;
    atlas.firstSystemId = 0;
    mapping.GetSystemAtlases().push_back(atlas);
    if (!scene.AddObject(1, *settings))
        _exit(21);
}

bool LoadForest()
{
    LoadSceneInfo info;
    if (!GetSceneLoadInfo("Forest", -1, info))
        return false;
    LoadSceneOperation* load = GetRuntimeSceneManager().LoadSceneAsync(info.scenePath.c_str(), info.dataPath.c_str(),
                                                                       info.sharedAssetsPath.c_str(), info.buildIndex,
                                                                       LoadSceneOperation::kModeSingle, false, nullptr);
    if (load == nullptr)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!load->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        if (!RunPlayerFrame())
            return false;
        if (!load->IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool done = load->IsDone();
    load->Release();
    return done;
}

TEST(GIPlayerDeathTest, AScenesGIDataLoadsSolvesOnTheWorkersAndLightsItsRenderer)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("talvo-gi-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.secondScene = &WriteGIScene;
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string(), extras); }));
    setenv("HOME", root.c_str(), 1);

    EXPECT_EXIT(
        {
            UseSteppedPlayerRun();
            const char* arguments[] = {"talvo-player"};
            StartPlayerProgram(1, arguments, data.c_str());
            std::string report;
            EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
            if (manager == nullptr || GetIEnlighten() != manager)
                report += " module not published";
            if (GetPlayerLoopHooks().giUpdate != &EnlightenFrameUpdate && GetPlayerLoopHooks().giUpdate == nullptr)
                report += " no GI hook";

            // The scene's GI folder: beside the scene, named after it.
            const EngineString folder = MakeAbsolutePath("Assets/GI/Forest");
            WriteSystem(folder.c_str(), MakeSystem(), kInstanceHash);

            // A realtime light the kit bounces: a point light above the system's samples.
            GameObject* lamp = CreateGameObject("lamp", "Transform", "Light", nullptr);
            if (lamp->QueryComponent<Light>() == nullptr || lamp->QueryComponent<Light>()->GetType() != 2)
                report += " no point light";
            static_cast<Transform*>(lamp->GetTransform())->SetPosition(Vector3f(1.5f, 3.0f, 1.5f));
            GetRuntimeSceneManager().DontDestroyOnLoad(lamp);

            if (!LoadForest())
                _exit(5);
            manager = GetEnlightenRuntimeManager();
            if (manager == nullptr)
                _exit(6);
            if (manager->GetSystemSet().Size() != 1)
                report += " system not registered";
            for (int frame = 0; frame < 200 && manager->GetOutputUpdateCount() < 3; ++frame)
            {
                if (!RunPlayerFrame())
                    _exit(7);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (manager->GetUpdateCount() < 3)
                report += " no solver updates";
            if (manager->GetOutputUpdateCount() < 1)
                report += " no output uploaded";
            if (GetLiveEnlightenWorkerCount() != manager->GetWorkerThreadCount())
                report += " workers: " + std::to_string(GetLiveEnlightenWorkerCount());
            if (manager->GetLights().Size() != 1)
                report += " light not sent";

            // The atlas texture holds the system's lit rectangle, and the renderers' realtime
            // lightmap 0 is that texture.
            Texture2D* atlas = manager->GetSystemAtlasTexture(kRadiosityHash, 0);
            LightmapSettings* settings = FindLightmapSettings();
            if (atlas == nullptr || settings == nullptr)
                report += " no atlas texture";
            else
            {
                const uint8_t* texel =
                    atlas->GetSharedTextureData()->GetData() + (kOffset * kAtlasSize + kOffset) * 4;
                if (texel[3] == 0)
                    report += " atlas texel unlit";
                const uint8_t* outside = atlas->GetSharedTextureData()->GetData();
                if (outside[3] != 0)
                    report += " texel outside the system written";
                // Realtime-lightmap index 0: the first atlas of the mapping.
                const LightmapTextureIDTriple& ids = settings->GetRealtimeLightmapTextureIDs(0);
                if (ids.ids[0] != atlas->GetTextureID() || ids.ids[0] == GetBlackTextureID())
                    report += " renderer does not get the atlas";
            }

            StopPlayerProgram();
            if (GetLiveEnlightenWorkerCount() != 0)
                report += " workers left running";
            if (IsGIAvailable() || GetIEnlighten() != nullptr)
                report += " module left after shutdown";
            std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
    std::filesystem::remove_all(root);
}
} // namespace gi_player_test

namespace gi_player_surfaces_test
{
using namespace gi_data_builder;
using namespace player_frames;
using player_scene_file::BakeForPlayerData;
using player_scene_file::FindLoaded;
using player_scene_file::QuadMesh;
using player_scene_file::ReadBuiltinShader;
using player_scene_file::SceneFile;
using Talvo::Material;

const Hash128 kRadiosityHash(0x6A6A6A6A6A6A6A6Aull, 0x6B6B6B6B6B6B6B6Bull);
const Hash128 kInputHash(0x7C7C7C7C7C7C7C7Cull, 0x7D7D7D7D7D7D7D7Dull);
const Hash128 kAtlasHash(0x8E8E8E8E8E8E8E8Eull, 0x8F8F8F8F8F8F8F8Full);
const Hash128 kProbeSetHash(0x9191919191919191ull, 0x9292929292929292ull);
const Hash128 kMaterialHash(0x5151, 0x5252);
constexpr int32_t kAtlasSize = 8;
constexpr int32_t kOffset = 2;
constexpr int32_t kOutputSize = 4;
constexpr uint32_t kProbeCount = 5;
const ColorRGBAf kRed(1.0f, 0.0f, 0.0f, 1.0f);
const ColorRGBAf kEmission(1.0f, 0.6f, 0.2f, 1.0f);
// The skybox's passes (+Z, -Z, +X, -X, +Y, -Y) each draw one colour times "_Tint".
const std::array<std::array<float, 3>, 6> kSkyColours = {{{0.8f, 0.2f, 0.2f},
                                                          {0.2f, 0.8f, 0.2f},
                                                          {0.2f, 0.2f, 0.8f},
                                                          {0.8f, 0.8f, 0.2f},
                                                          {0.2f, 0.8f, 0.8f},
                                                          {0.8f, 0.2f, 0.8f}}};
// The environment face each pass fills.
constexpr int32_t kFaceOfPass[6] = {4, 5, 0, 1, 2, 3};

std::string SkyboxShaderText()
{
    std::string text = "Shader \"Test/Six Sided Sky\" {\nProperties {\n  _Tint (\"Tint\", Color) = (1,1,1,1)\n}\n"
                       "SubShader {\n  Tags { \"Queue\"=\"Background\" }\n";
    for (const auto& colour : kSkyColours)
    {
        char rgb[96];
        std::snprintf(rgb, sizeof(rgb), "vec3(%.2f, %.2f, %.2f)", colour[0], colour[1], colour[2]);
        text += "  Pass {\n    Cull Off ZWrite Off\n    Program \"vp\" { SubProgram { \"#version 300 es\n#ifdef VERTEX\n"
                "uniform highp mat4 glstate_matrix_mvp;\nin highp vec4 _glesVertex;\n"
                "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n#endif\n#ifdef FRAGMENT\n"
                "uniform lowp vec4 _Tint;\nout lowp vec4 fragColor;\nvoid main() { fragColor = vec4(" +
                std::string(rgb) + " * _Tint.rgb, 1.0); }\n#endif\n\" } }\n    Program \"fp\" { SubProgram { \"\" } }\n  }\n";
    }
    return text + "}\n}\n";
}

enum ScenePath : int64_t
{
    kSettings = 10,
    kRender,
    kProbes,
    kSkyMaterial = 30,
    kRedMaterial,
    kEmissiveMaterial,
    kGreyMaterial,
    kQuadMesh = 40,
    kLampObject = 100,
    kLampTransform,
    kLampLight,
    kCameraObject = 110,
    kCameraTransform,
    kCameraComponent,
    kFirstQuad = 200, // object, transform, filter, renderer: four paths per quad
};

struct QuadSpec
{
    const char* name;
    int64_t material;
    Vector3f position;
    Vector4f st;
    Hash128 instance;
};
const QuadSpec kQuads[3] = {
    {"Red quad", kRedMaterial, Vector3f(-1.3f, 0.0f, 5.0f), Vector4f(0.5f, 0.5f, 0.0f, 0.0f), Hash128(0x11, 0x1)},
    {"Emissive quad", kEmissiveMaterial, Vector3f(0.0f, 0.0f, 5.0f), Vector4f(0.5f, 0.5f, 0.5f, 0.0f),
     Hash128(0x11, 0x2)},
    {"Grey quad", kGreyMaterial, Vector3f(1.3f, 0.0f, 5.0f), Vector4f(1.0f, 0.5f, 0.0f, 0.5f), Hash128(0x11, 0x3)},
};

Material* MakeStandardMaterial(SceneFile& scene, Shader& shader, int64_t path, const char* name, const ColorRGBAf& colour,
                               const ColorRGBAf& emission, uint32_t lightmapFlags)
{
    Material* material = Material::CreateMaterial(&shader, 0);
    material->SetName(name);
    material->GetSavedProperties().m_Colors[GetPropertyNameID("_Color")] = colour;
    material->GetSavedProperties().m_Colors[GetPropertyNameID("_EmissionColor")] = emission;
    material->SetLightmapFlags(lightmapFlags);
    scene.Add(*material, path);
    return material;
}

// The shaders live in the managers' assets (paths 4, 5, ... in the order of the name map's
// list), where player data keeps them: a scene's own shaders join the engine only when the
// scene activates, after its materials woke without them.
Shader* g_StandardShader = nullptr;
Shader* g_SkyShader = nullptr;
constexpr int64_t kStandardShaderPath = 4;
constexpr int64_t kSkyShaderPath = 8;

std::vector<std::pair<Shader*, std::string>> ShadersForTheNameMap()
{
    g_StandardShader = BakeForPlayerData(ReadBuiltinShader("Standard.shader"));
    g_SkyShader = BakeForPlayerData(SkyboxShaderText());
    return {{g_StandardShader, "Standard"},
            {BakeForPlayerData(ReadBuiltinShader("Unlit-Color.shader")), "Unlit/Color"},
            {BakeForPlayerData(ReadBuiltinShader("GIDebug-TextureUV.shader")), "Hidden/GIDebug/TextureUV"},
            {BakeForPlayerData(ReadBuiltinShader("GIDebug-UV1sAsPositions.shader")), "Hidden/GIDebug/UV1sAsPositions"},
            {g_SkyShader, "Test/Six Sided Sky"}};
}

void WriteSurfacesScene(SerializedFileWriter& writer)
{
    SceneFile scene(writer);
    FileIdentifier managersAssets;
    managersAssets.pathName = "globalgamemanagers.assets";
    const int32_t assetsFile = writer.AddExternal(managersAssets);
    Shader* standard = g_StandardShader;
    scene.AddOutside(*standard, assetsFile, kStandardShaderPath);
    Material* materials[3] = {
        MakeStandardMaterial(scene, *standard, kRedMaterial, "Red", kRed, ColorRGBAf(0, 0, 0, 1), 5),
        // Realtime emissive: bit 0 set, bit 2 (black) clear.
        MakeStandardMaterial(scene, *standard, kEmissiveMaterial, "Glow", ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f), kEmission,
                             1),
        MakeStandardMaterial(scene, *standard, kGreyMaterial, "Grey", ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f),
                             ColorRGBAf(0, 0, 0, 1), 5)};
    Shader* sky = g_SkyShader;
    scene.AddOutside(*sky, assetsFile, kSkyShaderPath);
    Material* skybox = Material::CreateMaterial(sky, 0);
    skybox->SetName("Six colours");
    skybox->GetSavedProperties().m_Colors[GetPropertyNameID("_Tint")] = ColorRGBAf(1, 1, 1, 1);
    scene.Add(*skybox, kSkyMaterial);

    // Light probes: five probes, one probe set of all five.
    LightProbeData& probes = scene.Make<LightProbeData>(LightProbeData::kClassID, kProbes);
    probes.SetName("Forest probes");
    light_probe_cells::Build(probes,
                             {Vector3f(0.2f, -1.5f, 5.0f), Vector3f(0.2f, 1.5f, 5.0f), Vector3f(0.2f, -0.2f, 8.0f),
                              Vector3f(2.6f, -0.2f, 6.0f), Vector3f(-2.0f, -0.2f, 6.0f)},
                             {{0, 1, 2, 3}, {0, 1, 2, 4}}, std::vector<SphericalHarmonicsL2>(kProbeCount));
    LightProbeSetRecord set;
    set.identifier = kProbeSetHash;
    set.firstProbe = 0;
    set.probeCount = static_cast<int32_t>(kProbeCount);
    probes.GetProbeSets().push_back(set);

    Mesh& quad = QuadMesh(scene.Make<Mesh>(Mesh::kClassID, kQuadMesh));
    LightmapSettings& settings = scene.Make<LightmapSettings>(LightmapSettings::kClassID, kSettings);
    settings.GetLightProbesReference() = PPtr<LightProbes>(probes.GetInstanceID());
    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    for (int32_t i = 0; i < 3; ++i)
    {
        const QuadSpec& spec = kQuads[i];
        const int64_t object = kFirstQuad + i * 4, transform = object + 1, filter = object + 2, renderer = object + 3;
        scene.MakeComponent<MeshFilter>(MeshFilter::kClassID, filter, object).SetSharedMesh(quad.GetInstanceID());
        MeshRenderer& meshRenderer = scene.MakeComponent<MeshRenderer>(MeshRenderer::kClassID, renderer, object);
        meshRenderer.SetMaterialCount(1);
        meshRenderer.SetMaterial(0, PPtr<Material>(materials[i]->GetInstanceID()));
        scene.AddTransform(transform, object, spec.position, Vector3f(1.2f, 1.2f, 1.0f));
        scene.AddGameObject(object,
                            {{Transform::kClassID, transform}, {MeshFilter::kClassID, filter},
                             {MeshRenderer::kClassID, renderer}},
                            0, spec.name);
        EnlightenRendererInformation record;
        record.renderer = PPtr<Object>(meshRenderer.GetInstanceID());
        record.dynamicLightmapSTInSystem = spec.st;
        record.systemId = 0;
        record.instanceHash = spec.instance;
        mapping.GetRenderers().push_back(record);
    }
    EnlightenSystemInformation system;
    system.rendererIndex = 0;
    system.rendererSize = 3;
    system.atlasOffsetX = kOffset;
    system.atlasOffsetY = kOffset;
    system.inputSystemHash = kInputHash;
    system.radiositySystemHash = kRadiosityHash;
    mapping.GetSystems().push_back(system);
    mapping.GetProbesets().push_back(kProbeSetHash);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = kAtlasHash;
    atlas.firstSystemId = 0;
    mapping.GetSystemAtlases().push_back(atlas);

    RenderSettings& render = scene.Make<RenderSettings>(RenderSettings::kClassID, kRender);
    render.m_AmbientMode = RenderSettings::kAmbientSkybox;
    render.m_AmbientIntensity = 1.0f;
    render.m_SkyboxMaterial = PPtr<Material>(skybox->GetInstanceID());

    Light& lamp = scene.MakeComponent<Light>(Light::kClassID, kLampLight, kLampObject);
    lamp.GetWritableLightData().m_Type = kLightPoint;
    lamp.GetWritableLightData().m_Range = 12.0f;
    lamp.GetWritableLightData().m_Intensity = 2.0f;
    scene.AddTransform(kLampTransform, kLampObject, Vector3f(1.5f, 3.0f, 1.5f), Vector3f(1, 1, 1));
    scene.AddGameObject(kLampObject, {{Transform::kClassID, kLampTransform}, {Light::kClassID, kLampLight}}, 0, "Lamp");

    Camera& camera = scene.MakeComponent<Camera>(Camera::kClassID, kCameraComponent, kCameraObject);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.08f, 0.08f, 0.12f, 1.0f));
    camera.SetFar(100.0f);
    scene.AddTransform(kCameraTransform, kCameraObject, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    scene.AddGameObject(kCameraObject, {{Transform::kClassID, kCameraTransform}, {Camera::kClassID, kCameraComponent}},
                        0, "Main Camera");
    scene.WriteObjects();
}


// ---- The player's start ------------------------------------------------------------------------

struct PlayerFolder
{
    std::filesystem::path root;
    std::string data;
    int writerStatus = -1;
};

PlayerFolder WriteData(const char* name)
{
    PlayerFolder folder;
    folder.root = std::filesystem::temp_directory_path() / (std::string("talvo-") + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder.root);
    std::filesystem::create_directories(folder.root);
    folder.data = (folder.root / "Data").string();
    PlayerDataExtras extras;
    extras.mappedShaders = &ShadersForTheNameMap;
    extras.secondScene = &WriteSurfacesScene;
    folder.writerStatus = RunInChild([&] { WritePlayerData(folder.data, (folder.root / "forest.bundle").string(), extras); });
    setenv("HOME", folder.root.c_str(), 1);
    return folder;
}

bool Refresh()
{
    uikit::ManualClock::Advance(1.0 / 60.0);
    return RunPlayerFrame();
}

[[noreturn]] void End(const std::string& report, const PlayerFolder& folder)
{
    StopPlayerProgram();
    std::filesystem::remove_all(folder.root);
    std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

Material* FindMaterial(const char* name)
{
    struct Search
    {
        const char* name;
        Material* found;
    } search{name, nullptr};
    ForEachLoadedObject(
        [](int32_t, Object* object, void* userData)
        {
            Search& wanted = *static_cast<Search*>(userData);
            Material* material = dynamic_cast<Material*>(object);
            if (material != nullptr && std::strcmp(material->GetName(), wanted.name) == 0)
                wanted.found = material;
        },
        &search);
    return search.found;
}

// The player over the data, the scene's GI files written, the scene loaded, its renderers'
// materials set (the scene stores them by slot) and frames run until the solver's output
// has come back a few times.
struct Started
{
    GfxDeviceGLES* device = nullptr;
    EnlightenRuntimeManager* manager = nullptr;
    MeshRenderer* quads[3] = {};
    Material* materials[3] = {};
    Light* lamp = nullptr;
    // Errors logged from the scene's load until the solver's output came back, but the
    // player data's own missing built-in resource.
    std::string errors;
};

bool RunUntilOutputs(EnlightenRuntimeManager& manager, uint32_t more)
{
    const uint32_t target = manager.GetOutputUpdateCount() + more;
    for (int frame = 0; frame < 400 && manager.GetOutputUpdateCount() < target; ++frame)
    {
        if (!Refresh())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return manager.GetOutputUpdateCount() >= target;
}

Started StartAndLoad(const PlayerFolder& folder, uint32_t outputs = 4)
{
    if (folder.writerStatus != 0)
        End("the player data was not written", folder);
    uikit::ManualClock::Install();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, folder.data.c_str());
    Started started;
    started.device = dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice());
    DisplayFramebufferGLES display;
    if (started.device == nullptr || !GetMainDisplayFramebufferGLES(display))
        End("no OpenGL ES device", folder);
    ShellUpdateScreenSize(display.width, display.height, 1);
    LogCapture log(true);

    TestSystem system;
    system.radiosityHash = kRadiosityHash;
    system.inputHash = kInputHash;
    system.outputSize = kOutputSize;
    system.outputCount = 2;
    const EngineString gi = MakeAbsolutePath("Assets/GI/Forest");
    WriteSystem(gi.c_str(), system, kMaterialHash);
    WriteFile(gi.c_str(), kProbeSetHash, "rpc.neo", ProbeSetCoreFile(kProbeSetHash, kProbeCount));
    WriteFile(gi.c_str(), kProbeSetHash, "pos", PositionsFile(kProbeCount));

    LoadSceneInfo info;
    if (!GetSceneLoadInfo("Forest", -1, info))
        End("no load info for the scene", folder);
    LoadSceneOperation* load = GetRuntimeSceneManager().LoadSceneAsync(info.scenePath.c_str(), info.dataPath.c_str(),
                                                                       info.sharedAssetsPath.c_str(), info.buildIndex,
                                                                       LoadSceneOperation::kModeSingle, false, nullptr);
    if (load == nullptr)
        End("no load operation", folder);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!load->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        if (!Refresh())
            End("the player stopped while loading", folder);
        if (!load->IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool done = load->IsDone();
    load->Release();
    if (!done)
        End("the scene did not load", folder);

    started.manager = GetEnlightenRuntimeManager();
    started.lamp = FindLoaded<Light>("Lamp");
    const char* materialNames[3] = {"Red", "Glow", "Grey"};
    for (int i = 0; i < 3; ++i)
    {
        started.quads[i] = FindLoaded<MeshRenderer>(kQuads[i].name);
        started.materials[i] = FindMaterial(materialNames[i]);
        if (started.quads[i] == nullptr || started.materials[i] == nullptr)
            End(std::string("missing ") + kQuads[i].name, folder);
    }
    if (started.manager == nullptr || started.lamp == nullptr)
        End("no GI or no lamp", folder);
    if (!RunUntilOutputs(*started.manager, outputs))
        End("the solver's output did not come back", folder);
    for (const std::string& error : log.Errors())
        started.errors += " error: " + error;
    return started;
}

// The system's output texels (decoded RGBM, range 5) from the irradiance atlas.
struct Light3
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

Light3 MeanOutput(EnlightenRuntimeManager& manager)
{
    Light3 mean;
    Texture2D* atlas = manager.GetSystemAtlasTexture(kRadiosityHash, 0);
    if (atlas == nullptr || atlas->GetSharedTextureData() == nullptr)
        return mean;
    const uint8_t* data = atlas->GetSharedTextureData()->GetData();
    for (int32_t y = 0; y < kOutputSize; ++y)
        for (int32_t x = 0; x < kOutputSize; ++x)
        {
            const uint8_t* t = data + ((kOffset + y) * kAtlasSize + kOffset + x) * 4;
            const float m = t[3] / 255.0f * 5.0f;
            mean.r += t[0] / 255.0f * m;
            mean.g += t[1] / 255.0f * m;
            mean.b += t[2] / 255.0f * m;
        }
    const float n = static_cast<float>(kOutputSize * kOutputSize);
    mean.r /= n;
    mean.g /= n;
    mean.b /= n;
    return mean;
}

std::string Describe(const Light3& l)
{
    return "(" + std::to_string(l.r) + ", " + std::to_string(l.g) + ", " + std::to_string(l.b) + ")";
}

bool RenderMaterialsAgain(Started& started)
{
    GetIEnlighten()->UpdateAllMaterials();
    const uint32_t albedo = started.manager->GetAlbedoUpdateCount();
    for (int frame = 0; frame < 60 && started.manager->GetAlbedoUpdateCount() == albedo; ++frame)
        Refresh();
    return RunUntilOutputs(*started.manager, 4);
}

// ---- Deterministic frames -------------------------------------------------------------------------

// The lit quads with the job workers given: from the scene's load on, six frames and the
// system's atlas texels of each into the file (the solved lighting comes in over them).
[[noreturn]] void DrawLitQuads(const PlayerFolder& folder, int workers, const std::string& file)
{
    // The test's own manual clock steps the frames (Refresh); the run brings seed and workers.
    PlayerRunSettings run;
    run.seedGiven = true;
    run.seed = 7;
    run.jobWorkers = workers;
    SetPlayerRunSettings(run);
    Started started = StartAndLoad(folder, 0);
    if (GetJobQueueThreadCount() != workers)
        _exit(20);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        _exit(21);
    for (int frames = 0; frames < 6; ++frames)
    {
        if (!Refresh())
            _exit(22);
        RenderFrame();
        const Frame frame = ReadFrame(*started.device);
        Texture2D* atlas = started.manager->GetSystemAtlasTexture(kRadiosityHash, 0);
        const size_t atlasBytes = size_t(kAtlasSize) * kAtlasSize * 4;
        if (std::fwrite(frame.pixels.data(), 1, frame.pixels.size(), out) != frame.pixels.size() ||
            (atlas != nullptr && atlas->GetSharedTextureData() != nullptr &&
             std::fwrite(atlas->GetSharedTextureData()->GetData(), 1, atlasBytes, out) != atlasBytes))
            _exit(23);
    }
    std::fclose(out);
    StopPlayerProgram();
    std::fprintf(stderr, "recorded\n");
    std::fflush(nullptr);
    _exit(0);
}

// The solved lighting and the frame that shows it are the same bytes on a second run, with
// every job on the main thread and with six job workers.
TEST(DeterministicFrames, TheSolvedLightingIsTheSameOnEveryRunAndWorkerCount)
{
    const PlayerFolder folder = WriteData("deterministic-gi");
    ASSERT_EQ(0, folder.writerStatus);
    ExpectTheSameOnEveryRunAndWorkerCount(folder.root, [&](int workers, const std::string& file)
                                          { DrawLitQuads(folder, workers, file); });
    std::filesystem::remove_all(folder.root);
}

// ---- GIAlbedo ------------------------------------------------------------------------------------

[[noreturn]] void RunSurfaceColours(const PlayerFolder& folder)
{
    Started started = StartAndLoad(folder);
    EnlightenRuntimeManager& manager = *started.manager;
    std::string report = started.errors;
    if (manager.GetAlbedoUpdateCount() == 0)
        report += " no albedo update was sent";
    const Light3 red = MeanOutput(manager);

    // The same scene with the red quad white: the bounce loses its red.
    started.materials[0]->SetColor(GetPropertyNameID("_Color"), ColorRGBAf(1, 1, 1, 1));
    if (!RenderMaterialsAgain(started))
        End("no output after the colour change", folder);
    const Light3 white = MeanOutput(manager);
    const float redness = red.r / std::max(red.g, 1e-4f);
    const float whiteness = white.r / std::max(white.g, 1e-4f);
    if (!(redness > whiteness * 1.05f))
        report += " red " + Describe(red) + " not redder than white " + Describe(white);

    // The light off: the emissive quad alone raises the output above what the sky gives.
    started.lamp->SetEnabled(false);
    if (!RunUntilOutputs(manager, 4))
        End("no output with the lamp off", folder);
    if (manager.GetLights().Size() != 0)
        report += " the lamp stayed in the solver";
    const Light3 glowing = MeanOutput(manager);
    started.materials[1]->SetLightmapFlags(5); // its emission black
    if (!RenderMaterialsAgain(started))
        End("no output after the emission went", folder);
    const Light3 dark = MeanOutput(manager);
    if (!(glowing.r > dark.r + 0.01f && glowing.g > dark.g))
        report += " emission " + Describe(glowing) + " against none " + Describe(dark);
    End(report, folder);
}

TEST(GIAlbedoPlayerDeathTest, TheSolverFollowsSurfaceColoursAndEmission)
{
    const PlayerFolder folder = WriteData("gi-albedo");
    ASSERT_EQ(0, folder.writerStatus);
    EXPECT_EXIT(RunSurfaceColours(folder), ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
    std::filesystem::remove_all(folder.root);
}

// ---- GIEnvironment -------------------------------------------------------------------------------

std::string FaceCheck(const std::vector<float>& buffer, int32_t face, const float expected[3], const char* what)
{
    // The centre texel of the face.
    const size_t texel = static_cast<size_t>(face) * 64 + 4 * 8 + 4;
    std::string out;
    for (int c = 0; c < 3; ++c)
    {
        if (std::fabs(buffer[texel * 4 + c] - expected[c]) > 0.02f)
            out += std::string(" ") + what + " face " + std::to_string(face) + " channel " + std::to_string(c) + " " +
                   std::to_string(buffer[texel * 4 + c]) + " not " + std::to_string(expected[c]);
    }
    if (buffer[texel * 4 + 3] != 1.0f && std::string(what) != "flat")
        out += std::string(" ") + what + " alpha";
    return out;
}

[[noreturn]] void RunEnvironment(const PlayerFolder& folder)
{
    Started started = StartAndLoad(folder);
    std::string report = started.errors;
    RenderSettings* settings = FindRenderSettings();
    if (settings == nullptr || settings->GetSkyboxMaterial() == nullptr)
        End("no skybox", folder);
    if (!started.manager->GetEnvironmentHash().IsValid())
        report += " no environment was sent";

    // The six faces of the skybox, each from its own pass.
    std::vector<float> buffer(8 * 8 * 6 * 4, -1.0f);
    if (!FillEnvironmentBuffer(8, buffer.data()))
        report += " the skybox fill failed";
    const bool linear = GetActiveColorSpace() == 1;
    for (int pass = 0; pass < 6; ++pass)
    {
        float expected[3];
        for (int c = 0; c < 3; ++c)
        {
            const float value = kSkyColours[pass][c];
            expected[c] = GammaToLinearSpace(linear ? LinearToGammaSpace(value) : value);
        }
        report += FaceCheck(buffer, kFaceOfPass[pass], expected, "skybox");
    }

    // The hash: the skybox's colour counts, another material's does not.
    const Hash128 before = ComputeEnvironmentHash();
    started.materials[2]->SetColor(GetPropertyNameID("_Color"), ColorRGBAf(0.1f, 0.7f, 0.1f, 1.0f));
    if (ComputeEnvironmentHash() != before)
        report += " an unrelated material changed the environment hash";
    settings->GetSkyboxMaterial()->SetColor(GetPropertyNameID("_Tint"), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    if (ComputeEnvironmentHash() == before)
        report += " the skybox's colour is not in the environment hash";
    // The solver takes the new environment.
    const Hash128 sent = started.manager->GetEnvironmentHash();
    for (int frame = 0; frame < 30 && started.manager->GetEnvironmentHash() == sent; ++frame)
        Refresh();
    if (started.manager->GetEnvironmentHash() == sent)
        report += " the changed skybox was not sent";

    // Mode 0 without a skybox: the flat sky colour; black gives zeros with the alpha.
    Material* skybox = settings->GetSkyboxMaterial();
    settings->m_SkyboxMaterial = PPtr<Material>();
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.25f, 0.0f, 0.8f);
    FillEnvironmentBuffer(8, buffer.data());
    const float flat[3] = {GammaToLinearSpace(0.5f), GammaToLinearSpace(0.25f), 0.0f};
    for (int face = 0; face < 6; ++face)
        report += FaceCheck(buffer, face, flat, "flat");
    if (buffer[3] != 0.8f)
        report += " flat alpha " + std::to_string(buffer[3]);
    settings->m_AmbientSkyColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.5f);
    FillEnvironmentBuffer(8, buffer.data());
    if (buffer[0] != 0.0f || buffer[1] != 0.0f || buffer[2] != 0.0f || buffer[3] != 0.5f)
        report += " black flat sky";
    // Three colours: sky above 1 is clamped to 1.
    settings->m_AmbientMode = 1;
    settings->m_AmbientSkyColor = ColorRGBAf(2.0f, 0.5f, 0.0f, 1.0f);
    FillEnvironmentBuffer(8, buffer.data());
    const float clamped[3] = {1.0f, GammaToLinearSpace(128.0f / 255.0f), 0.0f};
    report += FaceCheck(buffer, 2, clamped, "three-colour");
    settings->m_AmbientMode = RenderSettings::kAmbientSkybox;
    settings->m_SkyboxMaterial = PPtr<Material>(skybox->GetInstanceID());
    End(report, folder);
}

TEST(GIEnvironmentPlayerDeathTest, TheSkyboxFillsSixFacesAndItsColourIsHashed)
{
    const PlayerFolder folder = WriteData("gi-environment");
    ASSERT_EQ(0, folder.writerStatus);
    EXPECT_EXIT(RunEnvironment(folder), ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
    std::filesystem::remove_all(folder.root);
}

// ---- GIProbes ------------------------------------------------------------------------------------

float RealtimeEnergy(const LightProbeData& probes, int32_t probe)
{
    SphericalHarmonicsL2 sh;
    probes.GetProbeSH(probe, sh, 1.0f);
    float sum = 0.0f;
    for (float value : sh.sh)
        sum += std::fabs(value);
    return sum;
}

[[noreturn]] void RunProbes(const PlayerFolder& folder)
{
    Started started = StartAndLoad(folder);
    EnlightenRuntimeManager& manager = *started.manager;
    std::string report = started.errors;
    LightProbeData* probes = GetSceneLightProbes();
    if (probes == nullptr)
        End("no light probes", folder);
    if (manager.GetProbeSetSet().Size() != 1 || manager.GetProbeSetsByGuid().size() != 1)
        report += " the probe set was not registered";
    if (manager.GetProbeSHOutput().size() != kProbeCount)
        report += " output for " + std::to_string(manager.GetProbeSHOutput().size()) + " probes";
    // The baked coefficients are zero: what the probes give is the solver's.
    for (int32_t probe = 0; probe < static_cast<int32_t>(kProbeCount); ++probe)
    {
        if (!(RealtimeEnergy(*probes, probe) > 0.0f))
            report += " probe " + std::to_string(probe) + " has no realtime coefficients";
    }

    // One more probe: the output grows, the probe set is registered again around it.
    probes->GetPositions().push_back(Vector3f(0.0f, 3.0f, 5.0f));
    probes->GetHullRays().push_back(Vector3f(0.0f, 1.0f, 0.0f));
    probes->GetBakedCoefficients().push_back(SphericalHarmonicsL2());
    manager.SyncGIData(MakeAbsolutePath("Assets/GI/Forest").c_str());
    if (manager.GetProbeSHOutput().size() != kProbeCount + 1)
        report += " the output did not follow the probe count";
    if (manager.GetProbeSetSet().Size() != 1)
        report += " the probe set was not registered again";
    if (!RunUntilOutputs(manager, 3))
        End("no output after the resize", folder);
    if (!(RealtimeEnergy(*probes, 0) > 0.0f))
        report += " no coefficients after the resize";

    // GI shut down while the probes live: they read no freed output (AddressSanitizer).
    ShutdownEnlightenModule();
    if (RealtimeEnergy(*probes, 0) != 0.0f)
        report += " the probes kept the freed output";
    End(report, folder);
}

TEST(GIProbesPlayerDeathTest, ProbesGetCoefficientsFollowTheCountAndAreClearedAtShutdown)
{
    const PlayerFolder folder = WriteData("gi-probes");
    ASSERT_EQ(0, folder.writerStatus);
    EXPECT_EXIT(RunProbes(folder), ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
    std::filesystem::remove_all(folder.root);
}

// ---- GIMetaPass ----------------------------------------------------------------------------------

std::string TexelNear(const std::vector<uint8_t>& image, int32_t width, int32_t x, int32_t y,
                      const std::array<int, 4>& expected, const char* what)
{
    const uint8_t* t = image.data() + (static_cast<size_t>(y) * width + x) * 4;
    for (int c = 0; c < 4; ++c)
    {
        if (std::abs(t[c] - expected[c]) > 6)
            return std::string(" ") + what + " texel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                   std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]) + "," +
                   std::to_string(t[3]);
    }
    return "";
}

[[noreturn]] void RunMetaPass(const PlayerFolder& folder)
{
    Started started = StartAndLoad(folder);
    std::string report = started.errors;
    GfxDevice& device = *started.device;

    // Red in the bottom-left quarter, the emissive quad's albedo in the bottom-right.
    std::vector<GIMetaObject> objects(2);
    for (int i = 0; i < 2; ++i)
    {
        objects[i].instanceID = started.quads[i]->GetInstanceID();
        objects[i].lightmapST = kQuads[i].st;
    }
    std::vector<uint8_t> image(8 * 8 * 4, 0xEE);
    if (!RenderAlbedo(8, 8, objects, image.data(), 0, 0, kGIMetaAlbedo, false, nullptr))
        report += " albedo failed";
    report += TexelNear(image, 8, 1, 1, {247, 0, 0, 255}, "red");
    report += TexelNear(image, 8, 5, 2, {51, 51, 51, 255}, "glow albedo");
    report += TexelNear(image, 8, 3, 6, {0, 0, 0, 0}, "uncovered");
    std::vector<uint8_t> emission(8 * 8 * 4, 0xEE);
    if (!RenderEmission(8, 8, objects, emission.data(), 0, 0, kGIMetaRealtimeEmission, false, nullptr))
        report += " emission failed";
    report += TexelNear(emission, 8, 5, 2, {255, 153, 51, 255}, "emission");
    report += TexelNear(emission, 8, 1, 1, {0, 0, 0, 0}, "no emission");
    if (device.GetWireframe())
        report += " wireframe left on";

    // A triangle under a fifth of a texel tall across the image: its edges give it texels.
    GameObject* thin = CreateGameObject("Thin", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {1, 0.02f, 0}};
    const Vector2f uvs[3] = {{0.05f, 0.5f}, {0.95f, 0.5f}, {0.95f, 0.52f}};
    const uint32_t indices[3] = {0, 1, 2};
    mesh->SetVertices(positions, 3);
    mesh->SetUVs(0, uvs, 3);
    mesh->SetUVs(1, uvs, 3);
    mesh->SetUVs(2, uvs, 3);
    mesh->SetTriangles(indices, 3, 0, 0);
    mesh->RecalculateBounds();
    MeshRenderer* thinRenderer = thin->QueryComponent<MeshRenderer>();
    thin->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    thinRenderer->SetSharedMesh(mesh->GetInstanceID());
    thinRenderer->SetMaterialCount(1);
    thinRenderer->SetMaterial(0, PPtr<Material>(started.materials[0]->GetInstanceID()));
    std::vector<GIMetaObject> sliver(1);
    sliver[0].instanceID = thinRenderer->GetInstanceID();
    if (!RenderAlbedo(8, 8, sliver, image.data(), 0, 0, kGIMetaAlbedo, false, nullptr))
        report += " thin albedo failed";
    // The fill alone covers no texel centre (rows 3 and 4 meet at v = 0.5).
    int covered = 0;
    for (int32_t x = 0; x < 8; ++x)
        covered += (image[(4 * 8 + x) * 4 + 3] > 0 || image[(3 * 8 + x) * 4 + 3] > 0) ? 1 : 0;
    if (covered < 5)
        report += " the thin triangle covered " + std::to_string(covered) + " texels of its row";
    End(report, folder);
}

TEST(GIMetaPassPlayerDeathTest, RenderersDrawTheirAlbedoAndEmissionAndThinTrianglesGetTexels)
{
    const PlayerFolder folder = WriteData("gi-meta");
    ASSERT_EQ(0, folder.writerStatus);
    EXPECT_EXIT(RunMetaPass(folder), ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
    std::filesystem::remove_all(folder.root);
}

// ---- GIReadback ----------------------------------------------------------------------------------

[[noreturn]] void RunReadback(const PlayerFolder& folder)
{
    Started started = StartAndLoad(folder);
    EnlightenRuntimeManager& manager = *started.manager;
    std::string report = started.errors;
    const Geo::GeoGuid guid = Geo::GeoGuid::Create(kInputHash.u64[0], kInputHash.u64[1]);
    struct Case
    {
        int32_t type;
        const char* name;
    };
    const Case cases[] = {{0, nullptr},
                          {1, "Talvo GI textype:1 (2x2)"},
                          {2, "Talvo GI textype:2 (2x2)"},
                          {3, "Talvo GI textype:3 (4x4)"},
                          {4, "Talvo GI textype:4 (4x4)"},
                          {5, nullptr},
                          {7, "Talvo GI textype:7 (4x5)"}};
    for (const Case& c : cases)
    {
        Texture2D* texture = manager.GetSystemTexture(guid, c.type);
        if ((texture == nullptr) != (c.name == nullptr) ||
            (texture != nullptr && std::string(texture->GetName()) != c.name))
        {
            report += " type " + std::to_string(c.type) + ": " + (texture != nullptr ? texture->GetName() : "none");
            continue;
        }
        if (texture == nullptr)
            continue;
        const uint8_t* texels = texture->GetSharedTextureData()->GetData();
        // 2 x 2 texels: the red quad's at (0, 0), the grey quad's along the top row. At this
        // size the neighbours' edges (the second, wireframe pass) reach into the red texel.
        if (c.type == 1 && (texels[0] < texels[1] + 40 || texels[0] < texels[2] + 40 || texels[8] != texels[9] ||
                            texels[8] != texels[10] || texels[8] < 100))
            report += " the albedo read back is not red: " + std::to_string(texels[0]) + "," + std::to_string(texels[1]) +
                      "," + std::to_string(texels[2]) + "," + std::to_string(texels[3]);
        if (c.type == 2 && (texels[4] < 200 || texels[5] < 120))
            report += " the emission read back is not the glow's";
        if (c.type == 3)
        {
            const uint8_t* atlas = manager.GetSystemAtlasTexture(kRadiosityHash, 0)->GetSharedTextureData()->GetData();
            if (std::memcmp(texels, atlas + (kOffset * kAtlasSize + kOffset) * 4, 16) != 0)
                report += " the irradiance read back is not the atlas's rectangle";
        }
        if (c.type == 7)
        {
            // One texel per input sample (16), the rest empty.
            for (int32_t i = 0; i < 20; ++i)
                if ((texels[i * 4 + 3] == 255) != (i < 16))
                    report += " input lighting texel " + std::to_string(i);
        }
        DestroyObject(texture);
    }
    // With the render-emission flag clear the system's emission is zeroed, not rendered; set
    // again, the glow comes back.
    if (!UpdateSystemAlbedoAndEmission(guid, false, false))
        report += " no albedo update without emission";
    if (Texture2D* none = manager.GetSystemTexture(guid, 2))
    {
        const uint8_t* texels = none->GetSharedTextureData()->GetData();
        for (int32_t i = 0; i < 16; ++i)
            if (texels[i] != 0)
            {
                report += " emission left with the flag clear";
                break;
            }
        DestroyObject(none);
    }
    if (!UpdateSystemAlbedoAndEmission(guid, true, false))
        report += " no albedo update with emission";
    if (Texture2D* glow = manager.GetSystemTexture(guid, 2))
    {
        if (glow->GetSharedTextureData()->GetData()[4] < 200)
            report += " the emission did not come back";
        DestroyObject(glow);
    }

    // Not in the scene's mapping: nothing, and no message.
    LogCapture log;
    if (manager.GetSystemTexture(Geo::GeoGuid::Create(1, 2), 3) != nullptr)
        report += " a texture for an unknown system";

    // The cube-map request answers null whether or not the cube map could be made.
    TalvoGPUTextureAllocator allocator;
    if (allocator.CreateCubeMap(8, 0, 0) != nullptr || !log.Errors().empty())
        report += " cube map of 8";
    if (allocator.CreateCubeMap(0, 0, 0) != nullptr ||
        log.Errors() != std::vector<std::string>{"Error allocating texture for dynamic cubemap."})
        report += " cube map of 0";
    End(report, folder);
}

TEST(GIReadbackPlayerDeathTest, EveryTextureTypeWithItsNameAndTheCubemapRequest)
{
    const PlayerFolder folder = WriteData("gi-readback");
    ASSERT_EQ(0, folder.writerStatus);
    EXPECT_EXIT(RunReadback(folder), ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
    std::filesystem::remove_all(folder.root);
}

// ---- GIDebug -------------------------------------------------------------------------------------

double g_FakeNow = 0.0;
double FakeNow()
{
    return g_FakeNow;
}

[[noreturn]] void RunDebugView(const PlayerFolder& folder)
{
    Started started = StartAndLoad(folder);
    std::string report = started.errors;
    GIDebugView* view = GetGIDebugView();
    if (view == nullptr)
        End("no GI debug view", folder);
    // Idle until something selects: nothing drawn.
    Refresh();
    if (view->GetDrewOverlay() || view->GetRenderer() != 0)
        report += " the idle view drew";

    // Selected through the view's own step: the emissive quad, drawn after the camera. The
    // system's albedo is shown (its irradiance is above 1 everywhere here, all white): the
    // red, glowing and grey quads' texels inside the white border, the quad's UVs over them.
    view->SetTextureType(1);
    view->Cycle(1);
    if (view->GetRenderer() != started.quads[1]->GetInstanceID())
        report += " Cycle(1) did not select the second renderer";
    for (int frame = 0; frame < 3; ++frame)
        Refresh();
    if (!view->GetDrewOverlay())
        report += " no overlay";
    report += Compare("gi_debug_overlay", ReadFrame(*started.device));
    const Frame frame = ReadFrame(*started.device);
    const uint8_t* border = frame.At(4, 4);
    if (border[0] != 255 || border[1] != 255 || border[2] != 255)
        report += " no white border at (4, 4): " + Pixel(frame, 4, 4);

    // Index 2 of 3, one step: index 0.
    view->SetCycleIndex(2);
    view->Cycle(1);
    if (view->GetCycleIndex() != 0 || view->GetRenderer() != started.quads[0]->GetInstanceID())
        report += " Cycle(1) from 2 gave " + std::to_string(view->GetCycleIndex());

    // Auto cycling by the clock: every 2 seconds.
    GIDebugView::SetClock(&FakeNow);
    view->SetAutoCycle(true);
    g_FakeNow = 10.0;
    view->Refresh();
    const int32_t stepped = view->GetCycleIndex();
    if (stepped != 1 || view->GetNextCycleTime() != 12.0)
        report += " the first auto step";
    g_FakeNow = 11.5;
    view->Refresh();
    if (view->GetCycleIndex() != stepped)
        report += " stepped at 1.5 s";
    g_FakeNow = 12.1;
    view->Refresh();
    if (view->GetCycleIndex() != 2)
        report += " no step at 2.1 s";
    view->SetAutoCycle(false);
    GIDebugView::SetClock(nullptr);

    // The selected renderer goes: nothing is drawn, the texture stays.
    Refresh();
    const int32_t texture = view->GetTextureID();
    if (texture == 0 || view->GetRenderer() != started.quads[2]->GetInstanceID())
        report += " no texture for the grey quad";
    DestroyGameObjectHierarchy(*started.quads[2]->GetGameObjectPtr());
    Refresh();
    if (view->GetDrewOverlay())
        report += " drew for a destroyed renderer";
    if (view->GetTextureID() != texture || FindObjectInMap(texture) == nullptr)
        report += " the texture went with the renderer";
    End(report, folder);
}

TEST(GIDebugPlayerDeathTest, TheViewDrawsTheOverlayAfterTheCameraAndCycles)
{
    const PlayerFolder folder = WriteData("gi-debug");
    ASSERT_EQ(0, folder.writerStatus);
    EXPECT_EXIT(RunDebugView(folder), ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
    std::filesystem::remove_all(folder.root);
}
} // namespace gi_player_surfaces_test
