// The lighting paths in the player's frames: player data written in code (a plane, boxes
// whose shader has light pre-pass passes and one whose shader has only forward passes, a
// shadowed sun, a point light and a spot light with a cookie) is loaded by the program's
// real start-up over the headless host, and the last presented frame is compared with
// golden images. The same scene on the forward path gives the reference: the light
// pre-pass frame must match it within a stated per-channel tolerance, since both shaders
// light alike and only the light buffer's 8-bit encoding differs. Nothing is installed by
// the test: the composition root's services draw the lights with the game's pre-pass
// lighting shader, named by the graphics settings, and the built-in light volumes.
//
// Start-up runs once per process, so every case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Camera/RenderLoops/RenderingCommandBuffer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace render_path_frames_test
{
using namespace lit_scene;
using namespace lit_scene_glsl;

// How far a channel of the light pre-pass frame may stray from the forward frame: the light
// buffer keeps exp2(-light) in 8 bits, about 1.5 % of a lit surface's value.
constexpr int kPathTolerance = 10;

// ---- Shaders ------------------------------------------------------------------------------

// The sun with a little ambient; its shadow from the screen-space mask.
const std::string kBaseFragment = SunFragment();

// A point or spot light added as the pre-pass lighting shader lights: the attenuation
// texture over the squared distance in ranges, the spot's cookie over its cone.
const std::string kAddFragment = AddedLightFragment(
    {"uniform highp sampler2D _LightTextureB0;\n", "#ifdef SPOT\nuniform highp sampler2D _LightTexture0;\n#endif\n",
     "  float d = dot(lightSpace.xyz, lightSpace.xyz);\n  float attenuation = texture(_LightTextureB0, vec2(d, d)).w;\n",
     "  attenuation *= lightSpace.w > 0.0 ? texture(_LightTexture0, lightSpace.xy / lightSpace.w + 0.5).w : 0.0;\n"});


// The pre-pass base pass: the world normal (no specular power).
const char* const kPrePassBaseFragment = "precision highp float;\n"
                                         "in highp vec3 worldNormal;\n"
                                         "in highp vec3 worldPosition;\n"
                                         "out highp vec4 fragColor;\n"
                                         "void main() {\n"
                                         "  fragColor = vec4(normalize(worldNormal) * 0.5 + 0.5, 0.0);\n"
                                         "}\n";

// The pre-pass final pass: the light buffer decoded (-log2 of the LDR buffer) on the albedo.
const char* const kPrePassFinalFragment =
    "precision highp float;\n"
    "uniform highp sampler2D _LightBuffer;\n"
    "uniform lowp vec4 _Color;\n"
    "in highp vec3 worldNormal;\n"
    "in highp vec3 worldPosition;\n"
    "out lowp vec4 fragColor;\n"
    "void main() {\n"
    "  vec3 light = -log2(max(texture(_LightBuffer, gl_FragCoord.xy / vec2(textureSize(_LightBuffer, 0))).rgb, "
    "vec3(1.0 / 256.0)));\n"
    "  fragColor = vec4(_Color.rgb * (0.15 + light), 1.0);\n"
    "}\n";

// The deferred pass: albedo, no specular, the world normal and the ambient share of the
// light buffer (exp2(-light): the lights multiply their own share into it).
const char* const kDeferredFragment = "precision highp float;\n"
                                      "uniform lowp vec4 _Color;\n"
                                      "in highp vec3 worldNormal;\n"
                                      "in highp vec3 worldPosition;\n"
                                      "layout(location = 0) out lowp vec4 gAlbedo;\n"
                                      "layout(location = 1) out lowp vec4 gSpecular;\n"
                                      "layout(location = 2) out highp vec4 gNormal;\n"
                                      "layout(location = 3) out highp vec4 gLight;\n"
                                      "void main() {\n"
                                      "  gAlbedo = vec4(_Color.rgb, 1.0);\n"
                                      "  gSpecular = vec4(0.0);\n"
                                      "  gNormal = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0);\n"
                                      "  gLight = exp2(-vec4(_Color.rgb * 0.15, 0.0));\n"
                                      "}\n";

// The command buffer's mesh: its colour, depth-tested like the scene.
const char* const kUnlitFragment = "precision highp float;\n"
                                   "uniform lowp vec4 _Color;\n"
                                   "in highp vec3 worldNormal;\n"
                                   "in highp vec3 worldPosition;\n"
                                   "out lowp vec4 fragColor;\n"
                                   "void main() { fragColor = vec4(_Color.rgb, 1.0); }\n";

// The command buffer's blit: the source over the lower left corner of the target.
const char* const kCornerBlitVertex = "in highp vec4 _glesVertex;\n"
                                      "in mediump vec2 _glesMultiTexCoord0;\n"
                                      "out mediump vec2 uv;\n"
                                      "void main() {\n"
                                      "  gl_Position = vec4(_glesVertex.xy * 0.5 - 0.95, 0.0, 1.0);\n"
                                      "  uv = _glesMultiTexCoord0;\n"
                                      "}\n";
const char* const kCornerBlitFragment = "precision highp float;\n"
                                        "uniform lowp sampler2D _MainTex;\n"
                                        "in mediump vec2 uv;\n"
                                        "out lowp vec4 fragColor;\n"
                                        "void main() { fragColor = vec4(texture(_MainTex, uv).rgb, 1.0); }\n";

std::string UnlitShaderText()
{
    return "Shader \"Test/CommandUnlit\" {\nProperties { _Color (\"Colour\", Color) = (1,1,1,1) }\nSubShader {\n" +
           Pass("", {{"", ""}}, kLitVertex, kUnlitFragment) + "}\n}\n";
}

std::string CornerBlitShaderText()
{
    return "Shader \"Test/CornerBlit\" {\nProperties { _MainTex (\"Texture\", 2D) = \"white\" {} }\nSubShader {\n" +
           Pass("ZTest Always ZWrite Off", {{"", ""}}, kCornerBlitVertex, kCornerBlitFragment) + "}\n}\n";
}

std::string CasterPass()
{
    return Pass("Tags { \"LightMode\" = \"ShadowCaster\" }",
                {{"", ""}, {"\"SHADOWS_CUBE\"", "#define DISTANCE_CASTER 1\n"}}, kCasterVertex, kCasterFragment);
}

// tag keeps the two shaders' program texts apart.
std::string ForwardPasses(const std::string& tag)
{
    return Pass("Tags { \"LightMode\" = \"ForwardBase\" }",
                {{"", tag}, {"\"SHADOWS_SCREEN\"", tag + "#define SHADOW_MASK 1\n"}}, kLitVertex, kBaseFragment) +
           Pass("Tags { \"LightMode\" = \"ForwardAdd\" } ZWrite Off Blend One One",
                {{"\"POINT\"", tag},
                 {"\"SPOT\"", tag + "#define SPOT 1\n"},
                 {"\"POINT\" \"SHADOWS_CUBE\"", tag + "#define SHADOW_CUBE 1\n"},
                 {"\"SPOT\" \"SHADOWS_DEPTH\" \"SHADOWS_NATIVE\"", tag + "#define SPOT 1\n#define SHADOW_SPOT 1\n"}},
                kLitVertex, kAddFragment) +
           CasterPass();
}

// The lighting paths' sub-shader first (light pre-pass and deferred passes, with its own
// caster pass), the forward one second. The deferred pass exists only where the device does
// deferred shading.
std::string PathLitShaderText()
{
    return "Shader \"Test/PathLit\" {\nProperties { _Color (\"Colour\", Color) = (1,1,1,1) }\nSubShader {\n"
           "  Tags { \"RenderType\" = \"Opaque\" }\n" +
           Pass("Tags { \"LightMode\" = \"PrePassBase\" }", {{"", ""}}, kLitVertex, kPrePassBaseFragment) +
           Pass("Tags { \"LightMode\" = \"PrePassFinal\" } ZWrite Off", {{"", ""}}, kLitVertex, kPrePassFinalFragment) +
           Pass("Tags { \"LightMode\" = \"Deferred\" }", {{"", ""}}, kLitVertex, kDeferredFragment) +
           CasterPass() + "}\nSubShader {\n  Tags { \"RenderType\" = \"Opaque\" }\n" + ForwardPasses("#define PATH_LIT 1\n") + "}\n}\n";
}

std::string ForwardLitShaderText()
{
    return "Shader \"Test/ForwardLit\" {\nProperties { _Color (\"Colour\", Color) = (1,1,1,1) }\nSubShader {\n"
           "  Tags { \"RenderType\" = \"Opaque\" }\n" +
           ForwardPasses("") + "}\n}\n";
}

// ---- The scene ------------------------------------------------------------------------------

struct PathCase
{
    const char* name;
    int32_t renderingPath;
    // This device does no deferred shading: the case says it does, right after the device
    // is made and before any shader loads.
    bool deferredShadingCaps = false;
    // What the case does once its scene has loaded: nothing, a cube-map render of the
    // "Cube Camera", or command buffers on the main camera.
    enum Extra
    {
        kNothing,
        kCubemap,
        kCommandBuffers,
    };
    Extra extra = kNothing;
};

Shader* g_PathLitShader = nullptr;
Shader* g_ForwardLitShader = nullptr;
Shader* g_LightingShader = nullptr;
Shader* g_DeferredShadingShader = nullptr;
Shader* g_DeferredReflectionsShader = nullptr;
constexpr int64_t kPathLitShaderPath = 4;
constexpr int64_t kForwardLitShaderPath = 5;

// A soft round cookie with a bright ring, so that its shape shows on the floor.
Texture2D* MakeCookie()
{
    constexpr int32_t kSize = 32;
    std::vector<ColorRGBA32> texels;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
        {
            const float dx = (x + 0.5f) / kSize * 2.0f - 1.0f;
            const float dy = (y + 0.5f) / kSize * 2.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            float a = r < 0.45f ? 0.55f : (r < 0.7f ? 1.0f : (r < 0.85f ? 1.0f - (r - 0.7f) / 0.15f : 0.0f));
            const auto v = static_cast<uint8_t>(a * 255.0f + 0.5f);
            texels.push_back(ColorRGBA32(v, v, v, v));
        }
    Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    if (!texture->InitTexture(kSize, kSize, kTexFormatRGBA32, 0))
        _exit(33);
    texture->SetName("Ring Cookie");
    texture->SetWrapMode(1);
    texture->SetPixels32(0, texels.data(), static_cast<int32_t>(texels.size()));
    texture->Apply(false, false);
    return texture;
}

Light& AddLight(SceneObjects& scene, const char* name, int32_t type, const Vector3f& position, const Vector3f& euler,
                const ColorRGBAf& colour, float range, int32_t shadowType)
{
    GameObject* object = CreateGameObject(name, "Transform", "Light", nullptr);
    TransformOf(*object).SetPosition(position);
    TransformOf(*object).SetLocalEulerAngles(euler);
    Light& light = *object->QueryComponent<Light>();
    SharedLightData& data = light.GetWritableLightData();
    data.m_Type = type;
    data.m_Range = range;
    data.m_SpotAngle = 70.0f;
    data.m_Shadows.m_Type = shadowType;
    data.m_Shadows.m_Strength = 0.8f;
    light.SetColor(colour);
    light.SetIntensity(1.0f);
    scene.AddGameObject(*object);
    return light;
}

void WritePathScene(SerializedFileWriter& writer, const PathCase& c)
{
    SceneObjects scene;
    FileIdentifier managersAssets;
    managersAssets.pathName = "globalgamemanagers.assets";
    const int32_t assetsFile = writer.AddExternal(managersAssets);
    scene.outside.push_back({g_PathLitShader, assetsFile, kPathLitShaderPath});
    scene.outside.push_back({g_ForwardLitShader, assetsFile, kForwardLitShaderPath});
    auto material = [&](Shader* shader, const ColorRGBAf& colour)
    {
        Material* made = Material::CreateMaterial(shader, 0);
        made->GetSavedProperties().m_Colors[GetPropertyNameID("_Color")] = colour;
        scene.objects.push_back(made);
        return made;
    };
    Mesh* floor = MakeMesh(Floor());
    Mesh* cube = MakeMesh(Cube());
    Texture2D* cookie = MakeCookie();
    for (Object* object : {static_cast<Object*>(floor), static_cast<Object*>(cube), static_cast<Object*>(cookie)})
        scene.objects.push_back(object);

    GameObject* cameraObject = CreateGameObject("Main Camera", "Transform", "Camera", nullptr);
    TransformOf(*cameraObject).SetPosition(Vector3f(0.0f, 6.0f, -7.0f));
    TransformOf(*cameraObject).SetLocalEulerAngles(Vector3f(36.0f, 0.0f, 0.0f));
    Camera& camera = *cameraObject->QueryComponent<Camera>();
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.05f, 0.06f, 0.1f, 1.0f));
    camera.SetFar(40.0f);
    camera.SetRenderingPath(c.renderingPath);
    scene.AddGameObject(*cameraObject);

    AddShape(scene, "floor", floor, material(g_PathLitShader, ColorRGBAf(0.85f, 0.85f, 0.8f, 1)),
             Vector3f(0.0f, 0.0f, 3.0f), Vector3f(16.0f, 1.0f, 16.0f));
    AddShape(scene, "box", cube, material(g_PathLitShader, ColorRGBAf(0.9f, 0.45f, 0.3f, 1)),
             Vector3f(-2.4f, 0.75f, 1.6f), Vector3f(1.5f, 1.5f, 1.5f), Vector3f(0.0f, 25.0f, 0.0f));
    AddShape(scene, "tower", cube, material(g_PathLitShader, ColorRGBAf(0.35f, 0.6f, 0.9f, 1)),
             Vector3f(2.4f, 1.25f, 4.2f), Vector3f(1.0f, 2.5f, 1.0f));
    // A thin post whose shadow falls across the leftover box.
    AddShape(scene, "post", cube, material(g_PathLitShader, ColorRGBAf(0.8f, 0.8f, 0.85f, 1)),
             Vector3f(1.55f, 1.75f, -0.6f), Vector3f(0.4f, 3.5f, 0.4f));
    // No pre-pass passes: drawn by the forward loop after the lighting path, in its shadows.
    AddShape(scene, "leftover", cube, material(g_ForwardLitShader, ColorRGBAf(0.55f, 0.85f, 0.4f, 1)),
             Vector3f(0.3f, 0.6f, 0.4f), Vector3f(1.2f, 1.2f, 1.2f), Vector3f(0.0f, -30.0f, 0.0f));

    AddLight(scene, "sun", kLightDirectional, Vector3f(0.0f, 10.0f, 0.0f), Vector3f(50.0f, -40.0f, 0.0f),
             ColorRGBAf(0.8f, 0.75f, 0.65f, 1), 10.0f, 1);
    AddLight(scene, "point", kLightPoint, Vector3f(2.6f, 1.6f, 1.2f), Vector3f::zero, ColorRGBAf(1.0f, 0.55f, 0.2f, 1),
             4.5f, 0);
    Light& spot = AddLight(scene, "spot", kLightSpot, Vector3f(-1.5f, 6.0f, 4.5f), Vector3f(80.0f, 20.0f, 0.0f),
                           ColorRGBAf(0.4f, 0.65f, 1.0f, 1), 12.0f, 0);
    spot.GetWritableLightData().m_Cookie = PPtr<Texture>(cookie);
    if (c.extra == PathCase::kCubemap)
    {
        // Between the boxes, rendered only into the cube map (disabled: no frame of its own).
        GameObject* cubeObject = CreateGameObject("Cube Camera", "Transform", "Camera", nullptr);
        TransformOf(*cubeObject).SetPosition(Vector3f(0.0f, 1.4f, 2.6f));
        Camera& cubeCamera = *cubeObject->QueryComponent<Camera>();
        cubeCamera.SetClearFlags(Camera::kClearSolidColor);
        cubeCamera.SetBackgroundColor(ColorRGBAf(0.05f, 0.06f, 0.1f, 1.0f));
        cubeCamera.SetNear(0.1f);
        cubeCamera.SetFar(40.0f);
        cubeCamera.GetEnabledField() = 0;
        scene.AddGameObject(*cubeObject);
    }
    scene.Write(writer);
}

void SetUpPathManagers(Object& manager)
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
        level.shadows = 1;
        level.shadowResolution = 2;
        level.shadowProjection = 1;
        level.shadowCascades = 1;
        level.shadowDistance = 30.0f;
        QualitySettings::Levels levels;
        levels.push_back(level);
        quality->SetLevels(levels);
        quality->SetCurrentIndex(0);
    }
    if (auto* graphics = ObjectCast<GraphicsSettings>(&manager))
    {
        graphics->m_ShaderSettings.useScreenSpaceShadows = true;
        graphics->m_LegacyDeferred.m_Shader.object = PPtr<Object>(g_LightingShader);
        graphics->m_Deferred.m_Shader.object = PPtr<Object>(g_DeferredShadingShader);
        graphics->m_DeferredReflections.m_Shader.object = PPtr<Object>(g_DeferredReflectionsShader);
    }
}

// ---- The player ---------------------------------------------------------------------------

std::vector<std::string>& LoggedErrors()
{
    static std::vector<std::string> errors;
    return errors;
}

// What the written data itself makes the engine report at every start: this program's managed
// images lack some classes' members.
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

// The case's camera of that name in the loaded scene.
Camera* FindSceneCamera(const char* name)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindLoadedInstanceIDsOfClass(Camera::kClassID, ids, true);
    for (int32_t id : ids)
    {
        auto* camera = dynamic_cast<Camera*>(FindObjectInMap(id));
        if (camera != nullptr && camera->GetGameObjectPtr() != nullptr &&
            std::string(camera->GetGameObject().GetName()) == name)
            return camera;
    }
    return nullptr;
}

constexpr int32_t kCubeFaceSize = 64;

// The six faces read back side by side (face 0 leftmost), bottom row first.
std::vector<uint8_t>& CubeFaces()
{
    static std::vector<uint8_t> faces;
    return faces;
}

// The cube camera renders into a cube render texture once the scene is there; its faces
// are read back at once.
void RenderCubeOnSceneLoad(int32_t, AwakeFromLoadQueue&, int32_t)
{
    Camera* camera = FindSceneCamera("Cube Camera");
    if (camera == nullptr || !CubeFaces().empty())
        return;
    auto* cube = static_cast<RenderTexture*>(
        CreateObjectOfClass(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    cube->Reset();
    cube->SetDimension(kTexDimCube);
    cube->SetWidth(kCubeFaceSize);
    cube->SetHeight(kCubeFaceSize);
    cube->SetDepthFormat(kDepthFormatNone);
    cube->Create();
    if (!camera->StandaloneRenderToCubemap(cube, 0x3F))
        return;
    const size_t row = kCubeFaceSize * 4;
    CubeFaces().assign(row * 6 * kCubeFaceSize, 0);
    std::vector<uint8_t> face(row * kCubeFaceSize);
    for (int32_t f = 0; f < 6; ++f)
    {
        RenderTexture::SetActive(cube, 0, f);
        if (!GetGfxDevice().CaptureScreenshot(0, 0, kCubeFaceSize, kCubeFaceSize, face.data()))
            continue;
        for (int32_t y = 0; y < kCubeFaceSize; ++y)
            std::copy_n(face.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                        CubeFaces().begin() + static_cast<std::ptrdiff_t>(y * row * 6 + f * row));
    }
    RenderTexture::SetActive(nullptr);
}

// Two command buffers made in code on the main camera: before the opaque objects a cube of
// its own colour drawn in front of the leftover box, after everything a temporary texture
// cleared to orange with the same cube drawn into it, blitted into the lower left corner.
void AddCommandBuffersOnSceneLoad(int32_t, AwakeFromLoadQueue&, int32_t)
{
    Camera* camera = FindSceneCamera("Main Camera");
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (camera == nullptr || mapper == nullptr || camera->GetCommandBuffers().GetBufferCount(10) != 0)
        return;
    Shader* unlit = mapper->FindShader("Test/CommandUnlit");
    Shader* corner = mapper->FindShader("Test/CornerBlit");
    if (unlit == nullptr || corner == nullptr)
        return;
    Material* colour = Material::CreateMaterial(unlit, 0);
    colour->SetColor(GetPropertyNameID("_Color"), ColorRGBAf(0.95f, 0.2f, 0.75f, 1.0f));
    Material* blit = Material::CreateMaterial(corner, 0);
    Mesh* mesh = MakeMesh(Cube());
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(-0.9f, 0.5f, -1.2f), Quaternionf::identity, Vector3f(0.8f, 0.8f, 0.8f));

    auto* opaque = TALVO_NEW(RenderingCommandBuffer, RenderingCommandBuffer::kLabel)("before opaque");
    opaque->DrawMesh(matrix, mesh->GetInstanceID(), colour->GetInstanceID(), 0, 0, nullptr);
    camera->GetCommandBuffers().Add(kCameraEventBeforeForwardOpaque, opaque);
    opaque->Release();

    const FastPropertyName temp = GetPropertyNameID("_CommandTemp");
    auto* last = TALVO_NEW(RenderingCommandBuffer, RenderingCommandBuffer::kLabel)("after everything");
    last->AcquireTemporaryTexture(temp, 160, 120, 0, kDepthFormat24, 1, 0, 1);
    last->SetRenderTarget(RenderTargetIdentifier::Temporary(temp), 0, -1);
    last->ClearTarget(7, ColorRGBAf(1.0f, 0.55f, 0.1f, 1.0f), 1.0f, 0);
    last->DrawMesh(matrix, mesh->GetInstanceID(), colour->GetInstanceID(), 0, 0, nullptr);
    last->Blit(RenderTargetIdentifier::Temporary(temp), RenderTargetIdentifier::Builtin(2), blit->GetInstanceID(), 0);
    last->ReleaseTemporaryTexture(temp);
    camera->GetCommandBuffers().Add(kCameraEventAfterEverything, last);
    last->Release();
}

// The player's run over the data on a 640 x 480 screen; the last presented frame compared
// with each (golden, tolerance). Ends the child with the report on standard error.
[[noreturn]] void RunPlayer(const std::string& data, const std::vector<std::pair<std::string, int>>& goldens,
                            const PathCase& c)
{
    if (c.deferredShadingCaps)
        GetEngineEventCallbacks().event12.Register([] { GetGraphicsCaps().supportsDeferredShading = 1; });
    if (c.extra == PathCase::kCubemap)
        GetEngineEventCallbacks().sceneLoaded.Register(&RenderCubeOnSceneLoad);
    if (c.extra == PathCase::kCommandBuffers)
        GetEngineEventCallbacks().sceneLoaded.Register(&AddCommandBuffersOnSceneLoad);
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
        std::vector<uint8_t> bottomUp(frame.rgba.size());
        const size_t row = static_cast<size_t>(frame.width) * 4;
        for (uint32_t y = 0; y < frame.height; ++y)
            std::copy_n(frame.rgba.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                        bottomUp.begin() + static_cast<std::ptrdiff_t>((frame.height - 1 - y) * row));
        // Writing golden images, a case writes only its own (the first).
        const bool writing = getenv("TALVO_WRITE_GOLDEN_IMAGES") != nullptr;
        for (size_t i = 0; i < (writing ? std::min<size_t>(1, goldens.size()) : goldens.size()); ++i)
        {
            const auto& [golden, tolerance] = goldens[i];
            report += golden_image::CompareWithGolden(TALVO_CAMERA_GOLDEN_DIR, golden, 640, 480, bottomUp, tolerance);
        }
    }
    if (c.extra == PathCase::kCubemap)
    {
        if (CubeFaces().empty())
            report += " no cube faces";
        else
            report += golden_image::CompareWithGolden(TALVO_CAMERA_GOLDEN_DIR, "render_path_cube_faces",
                                                      kCubeFaceSize * 6, kCubeFaceSize, CubeFaces(), 2);
    }
    for (const std::string& error : LoggedErrors())
        report += " error: " + error;
    std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

void RunPathCase(const PathCase& c, const std::vector<std::pair<std::string, int>>& goldens)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-paths-" + std::string(c.name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.firstScene = [&c](SerializedFileWriter& writer) { WritePathScene(writer, c); };
    extras.managers = [](int32_t, Object& manager) { SetUpPathManagers(manager); };
    extras.mappedShaders = []
    {
        g_PathLitShader = BakedShader(PathLitShaderText());
        g_ForwardLitShader = BakedShader(ForwardLitShaderText());
        g_LightingShader = BakedShader(ReadShaderFile("Internal-PrePassLighting.shader"));
        g_DeferredShadingShader = BakedShader(ReadShaderFile("Internal-DeferredShading.shader"));
        g_DeferredReflectionsShader = BakedShader(ReadShaderFile("Internal-DeferredReflections.shader"));
        return std::vector<std::pair<Shader*, std::string>>{
            {g_PathLitShader, "Test/PathLit"},
            {g_ForwardLitShader, "Test/ForwardLit"},
            {BakedShader(UnlitShaderText()), "Test/CommandUnlit"},
            {BakedShader(CornerBlitShaderText()), "Test/CornerBlit"},
            {BakedShader(ReadShaderFile("Internal-PrePassCollectShadows.shader")),
             "Hidden/Internal-PrePassCollectShadows"},
            {g_LightingShader, "Hidden/Internal-PrePassLighting"},
            {g_DeferredShadingShader, "Hidden/Internal-DeferredShading"},
            {g_DeferredReflectionsShader, "Hidden/Internal-DeferredReflections"},
            // The lighting paths draw into a scene texture, copied to the screen at the end.
            {BakedShader(ReadShaderFile("BlitCopy.shader")), "Hidden/BlitCopy"}};
    };
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string(), extras); }));
    setenv("HOME", root.c_str(), 1);
    EXPECT_EXIT(RunPlayer(data, goldens, c), ::testing::ExitedWithCode(0), "(^|\n)ok\n$")
        << c.name;
    std::filesystem::remove_all(root);
}

TEST(RenderPathFramesDeathTest, TheForwardPathGivesTheReferenceFrame)
{
    RunPathCase({"forward", 1}, {{"render_path_forward", 2}});
}

TEST(RenderPathFramesDeathTest, TheLightPrePassLightsAndShadowsTheScene)
{
    RunPathCase({"prepass", 2}, {{"render_path_prepass", 2}});
}

// The leftover box is drawn over the depth the lighting path gave it and lies in the post's
// shadow as on the forward path.
TEST(RenderPathFramesDeathTest, TheLightPrePassFrameMatchesTheForwardFrame)
{
    RunPathCase({"prepass-against-forward", 2}, {{"render_path_forward", kPathTolerance}});
}
// Deferred shading with the device said to do it: the G-buffer, the lights through the
// deferred shading shader and the final pass give the forward frame again.
TEST(RenderPathFramesDeathTest, DeferredShadingLightsAndShadowsTheScene)
{
    RunPathCase({"deferred", 3, true}, {{"render_path_deferred", 2}});
}

TEST(RenderPathFramesDeathTest, TheDeferredFrameMatchesTheForwardFrame)
{
    RunPathCase({"deferred-against-forward", 3, true}, {{"render_path_forward", kPathTolerance}});
}

// Without the device's word the camera on path 3 falls back to forward shading.
TEST(RenderPathFramesDeathTest, WithoutDeferredShadingPathThreeDrawsTheForwardFrame)
{
    RunPathCase({"deferred-fallback", 3}, {{"render_path_forward", 2}});
}
// A camera rendered into the six faces of a cube render texture from between the boxes;
// the frame itself is the forward one.
TEST(RenderPathFramesDeathTest, ACameraRendersTheSceneIntoTheSixFacesOfACubeMap)
{
    PathCase c{"cubemap", 1};
    c.extra = PathCase::kCubemap;
    RunPathCase(c, {{"render_path_forward", 2}});
}

// The main camera's command buffers: a mesh before the opaque objects, a temporary texture
// blitted into a corner after everything.
TEST(RenderPathFramesDeathTest, CommandBuffersDrawTheirMeshAndBlitTheirTexture)
{
    PathCase c{"command-buffers", 1};
    c.extra = PathCase::kCommandBuffers;
    RunPathCase(c, {{"render_path_command_buffers", 2}});
}
} // namespace render_path_frames_test
