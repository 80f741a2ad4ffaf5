// Shadows in the player's frames: player data written in code (a plane with two boxes and
// a sphere, a lit shader with a shadow-caster pass kept with the managers' assets, a spot,
// a point or a directional light casting shadows, quality levels with one or four
// cascades, graphics settings with and without screen-space shadows) is loaded by the program's real start-up
// over the headless host, and the frames it presents are compared with golden images.
// Nothing is installed by the test: the composition root's shadow services render the maps,
// cull the casters, render the camera's depth texture and collect the directional light's
// shadows in screen space with the collect shader of the game's shader folder.
//
// Start-up runs once per process, so every case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/PlayerProgram.h"
#include "Classes/TalvoEngineEntries.h"
#include "Classes/Tests/LitSceneGlsl.h"
#include "Classes/Tests/LitSceneSupport.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/SceneMeshes.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderBaking.h"

namespace shadow_frames_test
{
using Talvo::Material;
using namespace lit_scene;
using namespace lit_scene_glsl;

// ---- Shaders ------------------------------------------------------------------------------

// The main directional light with a little ambient; its shadow from the screen-space mask,
// or sampled from the map itself with its strength and fade.
const std::string kBaseFragment = SunFragment(
    "uniform highp vec4 _LightShadowData;\n"
    "uniform highp vec4 talvo_ShadowFadeCenterAndType;\n"
    "uniform highp mat4 _WorldToCamera;\n",
    "#ifdef SHADOW_DIRECT\n"
    "uniform highp sampler2DShadow _ShadowMapTexture;\n"
    "uniform highp mat4 _World2Shadow;\n"
    "#endif\n",
    "#ifdef SHADOW_DIRECT\n"
    "  vec4 coord = _World2Shadow * vec4(worldPosition, 1.0);\n"
    "  shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, coord.xyz));\n"
    "  float fadeDistance = talvo_ShadowFadeCenterAndType.w > 0.5 ? length(worldPosition - "
    "talvo_ShadowFadeCenterAndType.xyz) : (_WorldToCamera * vec4(worldPosition, 1.0)).z;\n"
    "  shadow = mix(shadow, 1.0, clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));\n"
    "#endif\n");

// One spot or point light, added, fading towards its range and the spot's cone.
const std::string kAddFragment = AddedLightFragment(
    {"", "", "  float attenuation = clamp(1.0 - dot(lightSpace.xyz, lightSpace.xyz), 0.0, 1.0);\n",
     "  attenuation *= lightSpace.w > 0.0 ? smoothstep(0.5, 0.4, length(lightSpace.xy / lightSpace.w)) : 0.0;\n"});


std::string ShadowLitShaderText()
{
    return "Shader \"Test/ShadowLit\" {\nProperties { _Color (\"Colour\", Color) = (1,1,1,1) }\nSubShader {\n"
           "  Tags { \"RenderType\" = \"Opaque\" }\n" +
           Pass("Tags { \"LightMode\" = \"ForwardBase\" }",
                {{"", ""},
                 {"\"SHADOWS_SCREEN\"", "#define SHADOW_MASK 1\n"},
                 {"\"SHADOWS_SCREEN\" \"SHADOWS_NATIVE\"", "#define SHADOW_DIRECT 1\n"}},
                kLitVertex, kBaseFragment) +
           Pass("Tags { \"LightMode\" = \"ForwardAdd\" } ZWrite Off Blend One One",
                {{"\"POINT\"", ""},
                 {"\"SPOT\"", "#define SPOT 1\n"},
                 {"\"POINT\" \"SHADOWS_CUBE\"", "#define SHADOW_CUBE 1\n"},
                 {"\"SPOT\" \"SHADOWS_DEPTH\" \"SHADOWS_NATIVE\"", "#define SPOT 1\n#define SHADOW_SPOT 1\n"}},
                kLitVertex, kAddFragment) +
           Pass("Tags { \"LightMode\" = \"ShadowCaster\" }",
                {{"", ""}, {"\"SHADOWS_CUBE\"", "#define DISTANCE_CASTER 1\n"}}, kCasterVertex, kCasterFragment) +
           "}\n}\n";
}

// ---- Meshes -------------------------------------------------------------------------------

// ---- The scene ------------------------------------------------------------------------------

enum ShadowLights : uint32_t
{
    kSpotLight = 1,
    kPointLight = 2,
    kSun = 4,
};

struct ShadowCase
{
    const char* golden;
    uint32_t lights;
    int32_t cascades;
    bool soft;
    bool screenSpace;
};

void AddShadowLight(SceneObjects& scene, const char* name, int32_t type, const Vector3f& position,
                    const Vector3f& euler, const ColorRGBAf& colour, float range, int32_t shadowType)
{
    GameObject* object = CreateGameObject(name, "Transform", "Light", nullptr);
    TransformOf(*object).SetPosition(position);
    TransformOf(*object).SetLocalEulerAngles(euler);
    Light& light = *object->QueryComponent<Light>();
    SharedLightData& data = light.GetWritableLightData();
    data.m_Type = type;
    data.m_Range = range;
    data.m_SpotAngle = 80.0f;
    data.m_Shadows.m_Type = shadowType;
    data.m_Shadows.m_Strength = 0.85f;
    light.SetColor(colour);
    light.SetIntensity(1.0f);
    scene.AddGameObject(*object);
}

// The lit shader, made with the shaders of the managers' assets (where player data keeps
// shaders: a scene's own objects join the engine only when the scene activates, after its
// materials woke) at the path it has there.
Shader* g_LitShader = nullptr;
constexpr int64_t kLitShaderPath = 4;

void WriteShadowScene(SerializedFileWriter& writer, const ShadowCase& c)
{
    SceneObjects scene;
    FileIdentifier managersAssets;
    managersAssets.pathName = "globalgamemanagers.assets";
    scene.outside.push_back({g_LitShader, writer.AddExternal(managersAssets), kLitShaderPath});
    auto material = [&](const ColorRGBAf& colour)
    {
        Material* made = Material::CreateMaterial(g_LitShader, 0);
        // Kept among the saved properties, which are what is written.
        made->GetSavedProperties().m_Colors[GetPropertyNameID("_Color")] = colour;
        scene.objects.push_back(made);
        return made;
    };
    Mesh* floor = MakeMesh(Floor());
    Mesh* cube = MakeMesh(Cube());
    Mesh* ball = MakeMesh(scene_meshes::Sphere(20, 32));
    for (Object* mesh : {static_cast<Object*>(floor), static_cast<Object*>(cube), static_cast<Object*>(ball)})
        scene.objects.push_back(mesh);

    GameObject* cameraObject = CreateGameObject("Main Camera", "Transform", "Camera", nullptr);
    TransformOf(*cameraObject).SetPosition(Vector3f(0.0f, 6.5f, -7.5f));
    TransformOf(*cameraObject).SetLocalEulerAngles(Vector3f(38.0f, 0.0f, 0.0f));
    Camera& camera = *cameraObject->QueryComponent<Camera>();
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.05f, 0.06f, 0.1f, 1.0f));
    camera.SetFar(40.0f);
    scene.AddGameObject(*cameraObject);

    AddShape(scene, "floor", floor, material(ColorRGBAf(0.85f, 0.85f, 0.8f, 1)), Vector3f(0.0f, 0.0f, 3.0f),
             Vector3f(16.0f, 1.0f, 16.0f));
    AddShape(scene, "box", cube, material(ColorRGBAf(0.9f, 0.45f, 0.3f, 1)), Vector3f(-2.6f, 0.75f, 1.5f),
             Vector3f(1.5f, 1.5f, 1.5f), Vector3f(0.0f, 25.0f, 0.0f));
    AddShape(scene, "tower", cube, material(ColorRGBAf(0.35f, 0.6f, 0.9f, 1)), Vector3f(2.4f, 1.25f, 4.0f),
             Vector3f(1.0f, 2.5f, 1.0f));
    AddShape(scene, "ball", ball, material(ColorRGBAf(0.5f, 0.85f, 0.4f, 1)), Vector3f(0.0f, 0.9f, 3.0f),
             Vector3f(1.8f, 1.8f, 1.8f));

    const int32_t shadowType = c.soft ? 2 : 1;
    if ((c.lights & kSpotLight) != 0)
        AddShadowLight(scene, "spot", kLightSpot, Vector3f(-2.0f, 7.0f, -1.0f), Vector3f(62.0f, 25.0f, 0.0f),
                       ColorRGBAf(1.0f, 0.85f, 0.6f, 1), 16.0f, shadowType);
    if ((c.lights & kPointLight) != 0)
        AddShadowLight(scene, "point", kLightPoint, Vector3f(0.6f, 3.4f, 1.0f), Vector3f::zero,
                       ColorRGBAf(1.0f, 0.9f, 0.75f, 1), 11.0f, shadowType);
    if ((c.lights & kSun) != 0)
        AddShadowLight(scene, "sun", kLightDirectional, Vector3f(0.0f, 10.0f, 0.0f), Vector3f(48.0f, -35.0f, 0.0f),
                       ColorRGBAf(1.0f, 0.95f, 0.85f, 1), 10.0f, shadowType);
    scene.Write(writer);
}

// The quality level of the case (the only one), the graphics settings' collection and
// OpenGL ES 3, at which the test's programs run.
void SetUpShadowManagers(int32_t slot, Object& manager, const ShadowCase& c)
{
    if (auto* build = ObjectCast<BuildSettings>(&manager))
    {
        SettingsVector<int32_t> apis;
        apis.push_back(kGfxRendererOpenGLES3x);
        build->SetGraphicsAPIs(apis);
    }
    if (auto* quality = ObjectCast<QualitySettings>(&manager))
    {
        QualitySetting level;
        level.pixelLightCount = 4;
        level.shadows = c.soft ? 2 : 1;
        level.shadowResolution = 2;
        level.shadowProjection = 1;
        level.shadowCascades = c.cascades;
        level.shadowDistance = 30.0f;
        QualitySettings::Levels levels;
        levels.push_back(level);
        quality->SetLevels(levels);
        quality->SetCurrentIndex(0);
    }
    if (auto* graphics = ObjectCast<GraphicsSettings>(&manager))
        graphics->m_ShaderSettings.useScreenSpaceShadows = c.screenSpace;
    (void)slot;
}

// ---- The player ---------------------------------------------------------------------------

std::vector<std::string>& LoggedErrors()
{
    static std::vector<std::string> errors;
    return errors;
}

// What the written data itself makes the engine report at every start, shadows or not: this
// program's managed images lack some classes' members.
bool IsDataBaselineMessage(const std::string& message)
{
    for (const char* known : {"Unable to find type [", "Unable to find method "})
        if (message.rfind(known, 0) == 0)
            return true;
    return false;
}

void CollectLoggedErrors(const char* message, const char*, LogType type, bool)
{
    const std::string text = message != nullptr ? message : "";
    if ((type == kLogTypeError || type == kLogTypeAssert || type == kLogTypeException) && !IsDataBaselineMessage(text))
        LoggedErrors().push_back(text);
}

// The player's run over the data on a 640 x 480 screen; the last presented frame compared
// with the case's golden image. Ends the child with the report on standard error.
[[noreturn]] void RunPlayer(const std::string& data, const char* golden)
{
    uikit::HeadlessHostOptions options;
    options.screenSize = uikit::Size{240, 320};
    options.frames = 4;
    uikit::HeadlessHost host(options);
    uikit::SetHost(&host);
    SetTalvoDataFolder(data.c_str());
    uikit::Bundle::SetMainBundlePath(std::filesystem::path(data).parent_path().string());
    RegisterLogHandler(&CollectLoggedErrors);
    char program[] = "talvo-player";
    char batch[] = "-batchmode";
    char* argv[] = {program, batch, nullptr};
    RunPlayerProgram(2, argv);
    uikit::SetHost(nullptr);
    const uikit::Image& frame = host.LastPresentedFrame();
    std::string report;
    if (frame.width != 640 || frame.height != 480)
        report += " frame " + std::to_string(frame.width) + "x" + std::to_string(frame.height);
    else
    {
        // The golden images hold frames bottom row first, as GL reads them.
        std::vector<uint8_t> bottomUp(frame.rgba.size());
        const size_t row = static_cast<size_t>(frame.width) * 4;
        for (uint32_t y = 0; y < frame.height; ++y)
            std::copy_n(frame.rgba.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                        bottomUp.begin() + static_cast<std::ptrdiff_t>((frame.height - 1 - y) * row));
        report += golden_image::CompareWithGolden(TALVO_CAMERA_GOLDEN_DIR, golden, 640, 480, bottomUp, 8);
    }
    for (const std::string& error : LoggedErrors())
        report += " error: " + error;
    std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

void RunShadowCase(const ShadowCase& c)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-shadows-" + std::string(c.golden) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.firstScene = [&c](SerializedFileWriter& writer) { WriteShadowScene(writer, c); };
    extras.managers = [&c](int32_t slot, Object& manager) { SetUpShadowManagers(slot, manager, c); };
    extras.mappedShaders = []
    {
        g_LitShader = BakedShader(ShadowLitShaderText());
        return std::vector<std::pair<Shader*, std::string>>{
            {g_LitShader, "Test/ShadowLit"},
            {BakedShader(ReadShaderFile("Internal-PrePassCollectShadows.shader")),
             "Hidden/Internal-PrePassCollectShadows"}};
    };
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string(), extras); }));
    setenv("HOME", root.c_str(), 1);
    EXPECT_EXIT(RunPlayer(data, c.golden), ::testing::ExitedWithCode(0), "(^|\n)ok\n$") << c.golden;
    std::filesystem::remove_all(root);
}

TEST(ShadowFramesDeathTest, ASpotLightsShadowFallsOnThePlane)
{
    RunShadowCase({"shadow_frames_spot", kSpotLight, 1, false, false});
}

TEST(ShadowFramesDeathTest, APointLightsCubeShadowFansOutOnThePlane)
{
    RunShadowCase({"shadow_frames_point", kPointLight, 1, false, false});
}

TEST(ShadowFramesDeathTest, TheSunSampledFromItsMapWithoutScreenSpaceShadows)
{
    RunShadowCase({"shadow_frames_sun_direct", kSun, 4, false, false});
}

TEST(ShadowFramesDeathTest, TheSunCollectedInScreenSpaceFromOneCascade)
{
    RunShadowCase({"shadow_frames_sun_one_cascade", kSun, 1, false, true});
}

TEST(ShadowFramesDeathTest, TheSunCollectedInScreenSpaceFromFourCascades)
{
    RunShadowCase({"shadow_frames_sun_four_cascades", kSun, 4, false, true});
}

TEST(ShadowFramesDeathTest, SoftSunShadowsFilteredInScreenSpace)
{
    RunShadowCase({"shadow_frames_sun_soft", kSun, 4, true, true});
}
} // namespace shadow_frames_test
