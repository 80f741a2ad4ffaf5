// The lighting of a scene as its data authors it, on the player's real start-up path over
// player data written in code, drawn by the OpenGL ES device (Mesa, headless):
// - LightingFrames: a lightmapped quad, a sphere lit by five light probes in two colours, a
//   box lit by the trilight ambient, a spot light's lens flare fading out behind the box a
//   script moves in front of it, and a camera script whose OnRenderImage renders a second
//   camera into the picture it is handed; frames compared with golden PNGs;
// - ScriptImageFilterWiring: scripts' image filters and render objects reach the camera and
//   the render manager through the hooks the player installs;
// - FlareAsset: a light's flare found through the Flare asset and hidden by the physics
//   ray cast, except behind colliders of the layers flares ignore.
// Nothing here installs a hook: the services are the composition root's. The shell's clock
// moves one refresh (1/60 s) per frame, as the headless host moves it over a frame count,
// so that fades come out the same on every run. Start-up runs once per process, so every
// case runs in a child. TALVO_WRITE_GOLDEN_IMAGES=1 writes the golden images.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Classes/ManagedImages.h"
#include "Classes/PlayerProgram.h"
#include "Classes/Tests/LightingFramesScripts.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/PlayerFramesSupport.h"
#include "Classes/Tests/SceneFileWriter.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/PhysX/PhysX.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightProbeData.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/Tests/LightProbeCellBuilder.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/SceneLoadOperation.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Shaders/Parser/ShaderBaking.h"
#include "Tools/DataBuilder/DataFile.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace lighting_frames_test
{
using namespace player_frames;
using Talvo::Material;

// ---- A box collider of the test's own ------------------------------------------------------

// The engine has no concrete collider class; the scene's occluder is a static box of half
// extents (0.5, 0.5, 0.05) around its object, registered by the engine's own start-up.
class OccluderBox : public Collider
{
    TALVO_OBJECT_CLASS(OccluderBox, Collider, 325, false)
public:
    OccluderBox(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

    void AwakeAfterLoad(int32_t mode) override
    {
        Collider::AwakeAfterLoad(mode);
        ReattachToRigidbody(nullptr);
    }
    void PrepareForDestroy() override
    {
        Release();
        Collider::PrepareForDestroy();
    }
    void ReattachToRigidbody(Rigidbody*) override
    {
        Release();
        physx::PxPhysics* sdk = GetPhysXSDK();
        physx::PxScene* scene = GetPhysXScene();
        if (sdk == nullptr || scene == nullptr)
            return;
        physx::PxShape* shape =
            sdk->createShape(physx::PxGeometry::box(physx::PxVec3(0.5f, 0.5f, 0.05f)), *GetPhysXDefaultMaterial(),
                             physx::PxShapeFlag::eSIMULATION_SHAPE | physx::PxShapeFlag::eSCENE_QUERY_SHAPE);
        shape->userData = this;
        SetShape(shape);
        UpdateFilterData();
        const Transform& transform = *static_cast<Transform*>(GetGameObject().GetTransform());
        m_Static = sdk->createRigidStatic(ToPx(transform.GetPosition(), transform.GetRotation()));
        m_Static->attachShape(*shape);
        scene->addActor(*m_Static);
    }
    void TransformChanged(int32_t) override
    {
        if (m_Static != nullptr)
        {
            const Transform& transform = *static_cast<Transform*>(GetGameObject().GetTransform());
            m_Static->setGlobalPose(ToPx(transform.GetPosition(), transform.GetRotation()));
        }
    }

private:
    void Release()
    {
        if (physx::PxShape* shape = GetShape())
        {
            SetShape(nullptr);
            shape->release();
        }
        if (m_Static != nullptr)
        {
            m_Static->release();
            m_Static = nullptr;
        }
    }
    physx::PxRigidStatic* m_Static = nullptr;
};

void RegisterLightingTestClasses(void*)
{
    RegisterClassCallbacks(OccluderBox::kClassID, &RegisterClass<OccluderBox>, nullptr, nullptr, nullptr);
}

void RegisterScriptImage()
{
    aot::RegisterImage(lighting_frames::kScriptAssembly,
                       {&lighting_frames::FlareBlockerClass, &lighting_frames::SecondViewEffectClass,
                        &lighting_frames::OpaqueFilterClass, &lighting_frames::FinalFilterClass,
                        &lighting_frames::ThrowingFilterClass});
}

// ---- Shaders -------------------------------------------------------------------------------

std::string OnePass(const std::string& tags, const std::string& state, const std::string& vertex,
                    const std::string& fragment)
{
    return "  Pass {\n    Tags { " + tags + " }\n    " + state +
           "\n    Program \"vp\" { SubProgram { \"#version 300 es\n#ifdef VERTEX\n" + vertex +
           "#endif\n#ifdef FRAGMENT\n" + fragment + "#endif\n\" } }\n    Program \"fp\" { SubProgram { \"\" } }\n  }\n";
}

std::string ShaderText(const char* name, const std::string& pass)
{
    return std::string("Shader \"") + name + "\" {\nSubShader {\n  Tags { \"RenderType\" = \"Opaque\" }\n" + pass +
           "}\n}\n";
}

// The quad shows its lightmap through its second texture coordinates and scale-offset.
const std::string kLightmappedShader = ShaderText(
    "Test/Lightmapped",
    OnePass("\"LightMode\" = \"ForwardBase\"", "Cull Off",
            "uniform highp mat4 glstate_matrix_mvp;\nuniform highp vec4 talvo_LightmapST;\n"
            "in highp vec4 _glesVertex;\nin highp vec4 _glesMultiTexCoord1;\nout highp vec2 lightmapUV;\n"
            "void main() { gl_Position = glstate_matrix_mvp * _glesVertex;\n"
            "  lightmapUV = _glesMultiTexCoord1.xy * talvo_LightmapST.xy + talvo_LightmapST.zw; }\n",
            "uniform lowp sampler2D talvo_Lightmap;\nin highp vec2 lightmapUV;\nout lowp vec4 fragColor;\n"
            "void main() { fragColor = texture(talvo_Lightmap, lightmapUV); }\n"));

// The sphere is lit by its spherical harmonics' constant and linear terms.
const std::string kProbeLitShader = ShaderText(
    "Test/ProbeLit",
    OnePass("\"LightMode\" = \"ForwardBase\"", "Cull Back",
            "uniform highp mat4 glstate_matrix_mvp;\nin highp vec4 _glesVertex;\nin highp vec3 _glesNormal;\n"
            "out highp vec3 normal;\n"
            "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; normal = _glesNormal; }\n",
            "uniform highp vec4 talvo_SHAr;\nuniform highp vec4 talvo_SHAg;\nuniform highp vec4 talvo_SHAb;\n"
            "in highp vec3 normal;\nout lowp vec4 fragColor;\n"
            "void main() { highp vec4 n = vec4(normalize(normal), 1.0);\n"
            "  fragColor = vec4(dot(talvo_SHAr, n), dot(talvo_SHAg, n), dot(talvo_SHAb, n), 1.0); }\n"));

// The box takes the trilight ambient: sky above, equator at the sides, ground below.
const std::string kAmbientShader = ShaderText(
    "Test/Ambient",
    OnePass("\"LightMode\" = \"ForwardBase\"", "Cull Back",
            "uniform highp mat4 glstate_matrix_mvp;\nin highp vec4 _glesVertex;\nin highp vec3 _glesNormal;\n"
            "out highp vec3 normal;\n"
            "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; normal = _glesNormal; }\n",
            "uniform lowp vec4 talvo_AmbientSky;\nuniform lowp vec4 talvo_AmbientEquator;\n"
            "uniform lowp vec4 talvo_AmbientGround;\nin highp vec3 normal;\nout lowp vec4 fragColor;\n"
            "void main() { fragColor = normal.y > 0.5 ? talvo_AmbientSky : (normal.y < -0.5 ? talvo_AmbientGround "
            ": talvo_AmbientEquator); fragColor.a = 1.0; }\n"));

using player_scene_file::BakeForPlayerData;
using player_scene_file::FindLoaded;
using player_scene_file::QuadMesh;
using player_scene_file::ReadBuiltinShader;
using player_scene_file::SceneFile;

Mesh& SphereMesh(Mesh& mesh, int rings, int segments)
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> indices;
    for (int r = 0; r <= rings; ++r)
    {
        const float theta = 3.14159265f * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s)
        {
            const float phi = 2.0f * 3.14159265f * static_cast<float>(s) / static_cast<float>(segments);
            const Vector3f n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            positions.push_back(n * 0.5f);
            normals.push_back(n);
        }
    }
    const auto stride = static_cast<uint32_t>(segments + 1);
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s)
        {
            const uint32_t a = r * stride + s;
            const uint32_t b = a + stride;
            indices.insert(indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    mesh.SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
    mesh.SetNormals(normals.data(), static_cast<uint32_t>(normals.size()));
    mesh.SetTriangles(indices.data(), static_cast<uint32_t>(indices.size()), 0, 0);
    mesh.RecalculateBounds();
    return mesh;
}

// A unit cube with a normal per face.
Mesh& CubeMesh(Mesh& mesh)
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> indices;
    const Vector3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f})
        {
            const Vector3f n = axes[axis] * sign;
            const Vector3f u = axes[(axis + 1) % 3];
            const Vector3f v = Cross(n, u);
            const uint32_t base = static_cast<uint32_t>(positions.size());
            for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
            {
                positions.push_back((n + u * a + v * b) * 0.5f);
                normals.push_back(n);
            }
            indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    mesh.SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
    mesh.SetNormals(normals.data(), static_cast<uint32_t>(normals.size()));
    mesh.SetTriangles(indices.data(), static_cast<uint32_t>(indices.size()), 0, 0);
    mesh.RecalculateBounds();
    return mesh;
}

// The scene --------------------------------------------------------------------------------

// Where things are: the camera at the origin looks along +z.
const Vector3f kQuadPosition(-1.3f, -0.2f, 6.0f);
const Vector3f kSpherePosition(1.2f, -0.2f, 6.0f);
const Vector3f kLampPosition(0.3f, 1.5f, 9.0f);
const Vector3f kBoxStart(6.0f, 6.0f, 3.0f); // out of view
// On the line from the camera to the lamp, a third of the way.
const Vector3f kBoxBlocking(0.1f, 0.5f, 3.0f);
constexpr int32_t kBlockAfterUpdates = 30;
const ColorRGBA32 kLightmapColours[4] = {ColorRGBA32(230, 40, 40, 255), ColorRGBA32(40, 200, 60, 255),
                                         ColorRGBA32(40, 80, 230, 255), ColorRGBA32(240, 220, 40, 255)};
const ColorRGBAf kRedProbe(0.85f, 0.12f, 0.1f, 1.0f);
const ColorRGBAf kBlueProbe(0.1f, 0.2f, 0.9f, 1.0f);

Texture2D& FillTexture(Texture2D& texture, int32_t size, const std::vector<ColorRGBA32>& pixels, int32_t filter)
{
    if (!texture.InitTexture(size, size, kTexFormatRGBA32, 0, 1, 1))
        _exit(22);
    texture.SetPixels32(0, pixels.data(), static_cast<int32_t>(pixels.size()));
    texture.SetFilterMode(filter);
    texture.Apply(false, false);
    return texture;
}

// A soft round glow, white at the centre.
std::vector<ColorRGBA32> GlowPixels(int32_t size)
{
    std::vector<ColorRGBA32> pixels;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            const float dx = (x + 0.5f) / size * 2.0f - 1.0f;
            const float dy = (y + 0.5f) / size * 2.0f - 1.0f;
            const float v = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            const auto c = static_cast<uint8_t>(255.0f * v * v);
            pixels.emplace_back(c, c, c, 255);
        }
    return pixels;
}

enum ScenePath : int64_t
{
    kBlockerScript = 1,
    kEffectScript,
    kSettings = 10,
    kRender,
    kLightmap = 20,
    kProbes,
    kFlare,
    kFlareTexture,
    kLightmappedShaderPath = 30,
    kLightmappedMaterial,
    kProbeLitShaderPath,
    kProbeLitMaterial,
    kAmbientShaderPath,
    kAmbientMaterial,
    kQuadMesh = 40,
    kSphereMesh,
    kCubeMesh,
    kQuadObject = 100,
    kQuadTransform,
    kQuadFilter,
    kQuadRenderer,
    kSphereObject = 110,
    kSphereTransform,
    kSphereFilter,
    kSphereRenderer,
    kLampObject = 120,
    kLampTransform,
    kLampLight,
    kBoxObject = 130,
    kBoxTransform,
    kBoxFilter,
    kBoxRenderer,
    kBoxCollider,
    kBoxScript,
    kCameraObject = 140,
    kCameraTransform,
    kCameraComponent,
    kCameraFlareLayer,
    kCameraScript,
    kViewObject = 150,
    kViewTransform,
    kViewCamera,
};

void WriteLightingScene(SerializedFileWriter& writer)
{
    SceneFile scene(writer);
    for (const auto& [path, name] : {std::pair{kBlockerScript, "FlareBlocker"}, {kEffectScript, "SecondViewEffect"}})
    {
        auto* script =
            static_cast<MonoScript*>(CreateObjectOfClass(MonoScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        script->SetClassIdentity(lighting_frames::kScriptAssembly, "LightingScene", name);
        if (!writer.AddObject(path, *script))
            _exit(23);
    }

    // Lighting: a lightmap of four texels, light probes in two colours, trilight ambient.
    Texture2D& lightmap = scene.Make<Texture2D>(Texture2D::kClassID, kLightmap);
    FillTexture(lightmap, 2, {kLightmapColours, kLightmapColours + 4}, 0);
    LightProbeData& probes = scene.Make<LightProbeData>(LightProbeData::kClassID, kProbes);
    probes.SetName("Forest probes");
    SphericalHarmonicsL2 red, blue;
    red.AddAmbient(kRedProbe);
    blue.AddAmbient(kBlueProbe);
    // Three red probes in the plane x = 0.2 and one more to the left, one blue probe to the
    // right: the sphere sits in the cell of the blue one.
    light_probe_cells::Build(probes,
                             {Vector3f(0.2f, -1.5f, 5.0f), Vector3f(0.2f, 1.5f, 5.0f), Vector3f(0.2f, -0.2f, 8.0f),
                              Vector3f(2.6f, -0.2f, 6.0f), Vector3f(-2.0f, -0.2f, 6.0f)},
                             {{0, 1, 2, 3}, {0, 1, 2, 4}}, {red, red, red, blue, red});
    LightmapSettings& settings = scene.Make<LightmapSettings>(LightmapSettings::kClassID, kSettings);
    LightmapData data;
    data.m_Lightmap = &lightmap;
    settings.GetLightmaps().push_back(data);
    settings.SetLightmapsMode(0);
    settings.GetLightProbesReference() = PPtr<LightProbes>(probes.GetInstanceID());
    Texture2D& glow = scene.Make<Texture2D>(Texture2D::kClassID, kFlareTexture);
    FillTexture(glow, 32, GlowPixels(32), 1);
    RenderSettings& render = scene.Make<RenderSettings>(RenderSettings::kClassID, kRender);
    render.m_AmbientMode = 1;
    render.m_AmbientSkyColor = ColorRGBAf(0.9f, 0.9f, 0.95f, 1.0f);
    render.m_AmbientEquatorColor = ColorRGBAf(0.45f, 0.3f, 0.2f, 1.0f);
    render.m_AmbientGroundColor = ColorRGBAf(0.1f, 0.25f, 0.1f, 1.0f);
    render.m_FlareFadeSpeed = 3.0f;
    render.m_FlareStrength = 1.0f;
    // A cookie of the scene's own, not the built-in "Soft.psd".
    render.m_SpotCookie = &glow;
    render.m_HaloTexture = PPtr<Texture2D>();

    // The lamp's flare: three elements of the one-cell layout.
    Flare& flare = scene.Make<Flare>(Flare::kClassID, kFlare);
    flare.SetName("Lamp flare");
    flare.texture = &glow;
    flare.textureLayout = 2;
    const float elementPositions[3] = {0.0f, 0.5f, 1.3f};
    const float elementSizes[3] = {30.0f, 8.0f, 12.0f};
    for (int i = 0; i < 3; ++i)
    {
        FlareElement element;
        element.position = elementPositions[i];
        element.size = elementSizes[i];
        element.color = i == 0 ? ColorRGBAf(1.0f, 0.9f, 0.7f, 1.0f) : ColorRGBAf(0.4f, 0.5f, 0.9f, 1.0f);
        element.useLightColor = i == 0 ? 1 : 0;
        flare.elements.push_back(element);
    }

    // Shaders and materials.
    const std::pair<int64_t, const std::string*> shaders[3] = {
        {kLightmappedShaderPath, &kLightmappedShader}, {kProbeLitShaderPath, &kProbeLitShader},
        {kAmbientShaderPath, &kAmbientShader}};
    Material* materials[3];
    for (int i = 0; i < 3; ++i)
    {
        Shader* shader = BakeForPlayerData(*shaders[i].second);
        scene.Add(*shader, shaders[i].first);
        materials[i] = Material::CreateMaterial(shader, 0);
        scene.Add(*materials[i], shaders[i].first + 1);
    }
    Mesh& quad = QuadMesh(scene.Make<Mesh>(Mesh::kClassID, kQuadMesh));
    Mesh& sphere = SphereMesh(scene.Make<Mesh>(Mesh::kClassID, kSphereMesh), 16, 24);
    Mesh& cube = CubeMesh(scene.Make<Mesh>(Mesh::kClassID, kCubeMesh));

    struct Shown
    {
        int64_t object, transform, filter, renderer;
        Mesh* mesh;
        Material* material;
        Vector3f position, scale;
        const char* name;
    };
    const Shown shown[3] = {
        {kQuadObject, kQuadTransform, kQuadFilter, kQuadRenderer, &quad, materials[0], kQuadPosition,
         Vector3f(2.0f, 2.0f, 1.0f), "Lightmapped quad"},
        {kSphereObject, kSphereTransform, kSphereFilter, kSphereRenderer, &sphere, materials[1], kSpherePosition,
         Vector3f(1.4f, 1.4f, 1.4f), "Probe-lit sphere"},
        {kBoxObject, kBoxTransform, kBoxFilter, kBoxRenderer, &cube, materials[2], kBoxStart,
         Vector3f(1.0f, 1.0f, 0.1f), "Flare blocker"},
    };
    for (const Shown& s : shown)
    {
        scene.MakeComponent<MeshFilter>(MeshFilter::kClassID, s.filter, s.object).SetSharedMesh(s.mesh->GetInstanceID());
        MeshRenderer& renderer = scene.MakeComponent<MeshRenderer>(MeshRenderer::kClassID, s.renderer, s.object);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(0, s.material);
        renderer.SetLightProbeUsage(s.object == kSphereObject ? 1 : 0);
        if (s.object == kQuadObject)
        {
            renderer.m_LightmapIndex = 0;
            renderer.m_LightmapTilingOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
        }
        scene.AddTransform(s.transform, s.object, s.position, s.scale);
        std::vector<std::pair<int32_t, int64_t>> components = {
            {Transform::kClassID, s.transform}, {MeshFilter::kClassID, s.filter}, {MeshRenderer::kClassID, s.renderer}};
        if (s.object == kBoxObject)
        {
            scene.MakeComponent<OccluderBox>(OccluderBox::kClassID, kBoxCollider, kBoxObject);
            components.emplace_back(OccluderBox::kClassID, kBoxCollider);
            components.emplace_back(MonoBehaviour::kClassID, kBoxScript);
            StoredBytes fields;
            fields.Put(kBlockAfterUpdates).Put(kBoxBlocking.x).Put(kBoxBlocking.y).Put(kBoxBlocking.z);
            scene.AddScript(kBoxScript, kBoxObject, true, kBlockerScript, fields);
        }
        scene.AddGameObject(s.object, components, 0, s.name);
    }

    // The lamp: a spot light with the flare.
    Light& lamp = scene.MakeComponent<Light>(Light::kClassID, kLampLight, kLampObject);
    lamp.GetWritableLightData().m_Type = kLightSpot;
    lamp.GetWritableLightData().m_Color = ColorRGBAf(1.0f, 0.85f, 0.6f, 1.0f);
    lamp.GetWritableLightData().m_Range = 20.0f;
    lamp.GetWritableLightData().m_Flare.object = PPtr<Object>(flare.GetInstanceID());
    scene.AddTransform(kLampTransform, kLampObject, kLampPosition, Vector3f(1, 1, 1));
    scene.AddGameObject(kLampObject, {{Transform::kClassID, kLampTransform}, {Light::kClassID, kLampLight}}, 0,
                        "Lamp");

    // The main camera with its flare layer and effect script (off until the test turns it
    // on), and the second camera the effect renders (off: it renders only when asked).
    Camera& camera = scene.MakeComponent<Camera>(Camera::kClassID, kCameraComponent, kCameraObject);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.08f, 0.08f, 0.12f, 1.0f));
    camera.SetFar(100.0f);
    scene.MakeComponent<FlareLayer>(FlareLayer::kClassID, kCameraFlareLayer, kCameraObject);
    StoredBytes effectFields;
    effectFields.Reference(kViewCamera);
    scene.AddScript(kCameraScript, kCameraObject, false, kEffectScript, effectFields);
    scene.AddTransform(kCameraTransform, kCameraObject, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    scene.AddGameObject(kCameraObject,
                        {{Transform::kClassID, kCameraTransform},
                         {Camera::kClassID, kCameraComponent},
                         {FlareLayer::kClassID, kCameraFlareLayer},
                         {MonoBehaviour::kClassID, kCameraScript}},
                        0, "Main Camera");
    Camera& view = scene.MakeComponent<Camera>(Camera::kClassID, kViewCamera, kViewObject);
    view.SetClearFlags(Camera::kClearSolidColor);
    view.SetBackgroundColor(ColorRGBAf(0.1f, 0.35f, 0.35f, 1.0f));
    view.GetEnabledField() = 0;
    scene.AddTransform(kViewTransform, kViewObject, Vector3f(0.0f, 0.0f, -4.0f), Vector3f(1, 1, 1));
    scene.AddGameObject(kViewObject, {{Transform::kClassID, kViewTransform}, {Camera::kClassID, kViewCamera}}, 0,
                        "Second View");

    scene.WriteObjects();
}

std::vector<std::pair<Shader*, std::string>> FlareShaderForTheNameMap()
{
    return {{BakeForPlayerData(ReadBuiltinShader("Internal-Flare.shader")), "Hidden/Internal-Flare"}};
}

// The player's start --------------------------------------------------------------------------

struct PlayerFolder
{
    std::filesystem::path root;
    std::string data;
    int writerStatus = -1;
};

PlayerFolder WriteData(const char* name, bool withScene)
{
    PlayerFolder folder;
    folder.root = std::filesystem::temp_directory_path() / (std::string("talvo-") + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder.root);
    std::filesystem::create_directories(folder.root);
    folder.data = (folder.root / "Data").string();
    PlayerDataExtras extras;
    extras.assembly = lighting_frames::kScriptAssembly;
    extras.mappedShaders = &FlareShaderForTheNameMap;
    if (withScene)
        extras.secondScene = &WriteLightingScene;
    const int status = RunInChild(
        [&]
        {
            InitCleanupRegistry::Add(&RegisterLightingTestClasses, nullptr, 1);
            RegisterScriptImage();
            WritePlayerData(folder.data, (folder.root / "forest.bundle").string(), extras);
        });
    folder.writerStatus = status;
    setenv("HOME", folder.root.c_str(), 1);
    return folder;
}

// One display refresh of 1/60 s.
bool Refresh()
{
    uikit::ManualClock::Advance(1.0 / 60.0);
    return RunPlayerFrame();
}

GfxDeviceGLES& StartPlayerOver(const PlayerFolder& folder)
{
    InitCleanupRegistry::Add(&RegisterLightingTestClasses, nullptr, 1);
    RegisterScriptImage();
    uikit::ManualClock::Install();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, folder.data.c_str());
    GfxDeviceGLES* device = dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice());
    DisplayFramebufferGLES display;
    if (device == nullptr || !GetMainDisplayFramebufferGLES(display))
        _exit(2);
    // The shell reports the surface: the screen the cameras render to.
    ShellUpdateScreenSize(display.width, display.height, 1);
    return *device;
}

bool LoadForest()
{
    LoadSceneInfo info;
    if (!GetSceneLoadInfo("Forest", -1, info))
    {
        std::fprintf(stderr, "no load info for the scene\n");
        return false;
    }
    LoadSceneOperation* load = GetRuntimeSceneManager().LoadSceneAsync(info.scenePath.c_str(), info.dataPath.c_str(),
                                                                       info.sharedAssetsPath.c_str(), info.buildIndex,
                                                                       LoadSceneOperation::kModeSingle, false, nullptr);
    if (load == nullptr)
    {
        std::fprintf(stderr, "no load operation\n");
        return false;
    }
    // The loading thread reads in real time while the shell's clock moves per refresh.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!load->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        if (!Refresh())
        {
            std::fprintf(stderr, "the player stopped while loading\n");
            return false;
        }
        if (!load->IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool done = load->IsDone();
    if (!done)
        std::fprintf(stderr, "the load did not finish\n");
    load->Release();
    return done;
}

[[noreturn]] void End(const std::string& report, const PlayerFolder& folder)
{
    StopPlayerProgram();
    std::filesystem::remove_all(folder.root);
    std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

std::string Near(const char* what, float expected, float actual)
{
    return std::fabs(expected - actual) <= 0.002f ? "" : std::string(" ") + what + " " + std::to_string(actual);
}

// ---- LightingFrames ----------------------------------------------------------------------------

[[noreturn]] void RunLitScene(const PlayerFolder& folder)
{
    GfxDeviceGLES& device = StartPlayerOver(folder);
    // What the scene's load and frames log (the start's messages are the data set's own).
    LogCapture log;
    if (!LoadForest())
        End("the scene did not load", folder);
    Camera* camera = FindLoaded<Camera>("Main Camera");
    MonoBehaviour* effect = FindLoaded<MonoBehaviour>("Main Camera");
    if (camera == nullptr || effect == nullptr)
        End("no camera or effect script", folder);
    const LightProbeData* probes = GetSceneLightProbes();
    std::string report;
    if (probes == nullptr || probes->GetProbeCount() != 5 || probes->GetTetrahedronCount() != 8)
        report += " the scene's light probes did not load";
    FlareManager& flares = GetFlareManager();
    auto brightness = [&]
    {
        const dynamic_array<float>* values = flares.GetBrightness(*camera);
        return values != nullptr && !values->empty() ? (*values)[0] : -1.0f;
    };
    // The flare fades in at its speed (3 per second) every refresh, up to 1; the box moves
    // in front of it on the script's 30th Update.
    float fadeInTime = 0.0f;
    // The scene's first frames may already have brightened it a little.
    const float initial = std::max(0.0f, brightness());
    for (int frame = 0; frame < 120 && brightness() < 1.0f && lighting_frames::BlockerMoves() == 0; ++frame)
    {
        const float before = brightness();
        if (!Refresh())
            End("the player stopped", folder);
        const float dt = GetTimeManager().GetDeltaTime();
        if (brightness() > initial)
            fadeInTime += dt;
        if (before > 0.0f)
            report += Near("fade-in step", std::min(1.0f, before + 3.0f * dt), brightness());
    }
    if (lighting_frames::BlockerMoves() != 0)
        report += " the box moved before the flare was bright";
    for (int frame = 0; frame < 60 && lighting_frames::BlockerMoves() == 0; ++frame)
    {
        const Frame lit = ReadFrame(device);
        const float before = brightness();
        if (!Refresh())
            End("the player stopped", folder);
        if (lighting_frames::BlockerMoves() != 0)
        {
            report += Compare("lighting_frames_lit", lit);
            report += Near("before the box", 1.0f, before);
        }
    }
    // Behind the box (its ray hits in the refresh that moved it) the flare fades out at half
    // its speed: gone after 2 / 3 of a second.
    float fadeOutTime = GetTimeManager().GetDeltaTime();
    report += Near("first refresh behind the box", 1.0f - 1.5f * fadeOutTime, brightness());
    for (int frame = 1; frame < 60 && brightness() > 0.0f; ++frame)
    {
        const float before = brightness();
        Refresh();
        const float dt = GetTimeManager().GetDeltaTime();
        fadeOutTime += dt;
        report += Near("fade-out step", std::max(0.0f, before - 1.5f * dt), brightness());
        if (frame == 9)
            report += Compare("lighting_frames_flare_fading", ReadFrame(device));
    }
    // Within the last refresh, which overshoots.
    const float fadeInExpected = (1.0f - initial) / 3.0f;
    if (fadeInTime < fadeInExpected - 1e-4f || fadeInTime > fadeInExpected + 0.021f)
        report += " fade-in time " + std::to_string(fadeInTime);
    if (fadeOutTime < 2.0f / 3.0f - 1e-4f || fadeOutTime > 2.0f / 3.0f + 0.021f)
        report += " fade-out time " + std::to_string(fadeOutTime);
    const Frame blocked = ReadFrame(device);
    report += Compare("lighting_frames_flare_gone", blocked);

    // The effect on: the picture is the second camera's; OnRenderObject comes once per
    // camera render (the main camera's and the one the effect asks for).
    if (lighting_frames::RenderObjectCalls() != 0 || lighting_frames::RenderImageCalls() != 0)
        report += " the disabled script was called";
    effect->SetEnabled(true);
    const int32_t filters = static_cast<int32_t>(camera->GetRenderLoop().GetImageFilters().GetFinalFilters().size());
    for (int frame = 0; frame < 3; ++frame)
        Refresh();
    report += Compare("lighting_frames_second_view", ReadFrame(device));
    const std::string calls = "filters " + std::to_string(filters) + " images " +
                              std::to_string(lighting_frames::RenderImageCalls()) + " objects " +
                              std::to_string(lighting_frames::RenderObjectCalls());
    // Off again: the main camera's picture is back.
    effect->SetEnabled(false);
    Refresh();
    report += Compare("lighting_frames_flare_gone", ReadFrame(device));
    const std::string after = " after " + std::to_string(lighting_frames::RenderImageCalls()) + " " +
                              std::to_string(lighting_frames::RenderObjectCalls()) + " filters " +
                              std::to_string(camera->GetRenderLoop().GetImageFilters().GetFinalFilters().size());

    for (const LogCapture::Message& message : log.messages())
        if (message.type == kLogTypeError || message.type == kLogTypeException || message.type == kLogTypeAssert)
        {
            report += " logged: " + message.text;
        }
    End(report + " | " + calls + after, folder);
}

TEST(LightingFrames, TheLitSceneShowsLightmapsProbesAmbientAFadingFlareAndTheScriptsImageEffect)
{
    const PlayerFolder folder = WriteData("lighting", true);
    ASSERT_EQ(0, folder.writerStatus);
    EXPECT_EXIT(RunLitScene(folder), ::testing::ExitedWithCode(0),
                "(^|\n) \\| filters 1 images 3 objects 6 after 3 6 filters 0\n$");
    std::filesystem::remove_all(folder.root);
}

// ---- ScriptImageFilterWiring -----------------------------------------------------------------

// Drawn with the transparent objects: notes when in the filter log.
class TransparentMark : public Renderable
{
public:
    void AddAsRenderNode(RenderNodeQueue&) override {}
    void RenderRenderable(Camera&, void*) override { lighting_frames::FilterLog() += "transparent "; }
};

[[noreturn]] void RunFilterWiring(const PlayerFolder& folder)
{
    LogCapture log;
    StartPlayerOver(folder);
    std::string report;
    GameObject* holder = CreateGameObject("Filtered", "Transform", "Camera", nullptr);
    Camera& camera = *holder->QueryComponent<Camera>();
    camera.SetClearFlags(Camera::kClearSolidColor);
    for (aot::Class* script : {lighting_frames::OpaqueFilterClass(), lighting_frames::ThrowingFilterClass(),
                               lighting_frames::FinalFilterClass(), lighting_frames::SecondViewEffectClass()})
    {
        const std::string added = lighting_frames::AddScript(GetOrCreateScriptingObject(holder), script);
        if (added != "ok")
            End(added, folder);
    }
    // A second camera: render objects are called once per camera render.
    CreateGameObject("Other", "Transform", "Camera", nullptr);
    TransparentMark mark;
    GetRenderManager().AddRenderable(3000, &mark);

    const ImageFilterChain& chain = camera.GetRenderLoop().GetImageFilters();
    auto scriptAt = [&](int index) { return static_cast<MonoBehaviour*>(&holder->GetComponentAtIndex(index)); };
    report += "opaque " + std::to_string(chain.GetOpaqueFilters().size()) + " final " +
              std::to_string(chain.GetFinalFilters().size());
    if (!chain.GetOpaqueFilters().empty() && chain.GetOpaqueFilters()[0].componentInstanceID != scriptAt(2)->GetInstanceID())
        report += " (the opaque list holds another script)";

    lighting_frames::FilterLog().clear();
    Refresh();
    report += " | " + lighting_frames::FilterLog() + "objects " + std::to_string(lighting_frames::RenderObjectCalls());
    // The other camera draws the transparent mark too.
    bool thrown = false;
    for (const LogCapture::Message& message : log.messages())
        thrown |= message.type == kLogTypeException && message.text.find("the filter failed") != std::string::npos;
    report += thrown ? " thrown" : " not thrown";

    // Disabled: removed; destroyed: gone without a call.
    scriptAt(2)->SetEnabled(false);
    DestroyObjectImmediate(scriptAt(3), false);
    lighting_frames::FilterLog().clear();
    Refresh();
    report += " | opaque " + std::to_string(chain.GetOpaqueFilters().size()) + " final " +
              std::to_string(chain.GetFinalFilters().size()) + " " + lighting_frames::FilterLog() + "objects " +
              std::to_string(lighting_frames::RenderObjectCalls());
    GetRenderManager().RemoveRenderable(&mark);
    End(report, folder);
}

TEST(ScriptImageFilterWiring, OpaqueFiltersRunBeforeTheTransparentPassAndDisabledOrDestroyedScriptsLeave)
{
    const PlayerFolder folder = WriteData("filters", false);
    ASSERT_EQ(0, folder.writerStatus);
    // Components 2 to 5: the opaque filter, the throwing one, the final one, the counter.
    // The thrower's exception is logged and the chain goes on; render objects come twice per
    // frame (two cameras), the throwing one's call logged each time.
    EXPECT_EXIT(RunFilterWiring(folder), ::testing::ExitedWithCode(0),
                "(^|\n)opaque 1 final 3 \\| opaque transparent throwing final transparent objects 2 thrown \\| "
                "opaque 0 final 2 transparent final transparent objects 4\n$");
    std::filesystem::remove_all(folder.root);
}

// ---- FlareAsset --------------------------------------------------------------------------------

[[noreturn]] void RunFlareAsset(const PlayerFolder& folder)
{
    StartPlayerOver(folder);
    std::string report;
    GameObject* viewer = CreateGameObject("Viewer", "Transform", "Camera", "FlareLayer", nullptr);
    Camera& camera = *viewer->QueryComponent<Camera>();

    auto* flare = static_cast<Flare*>(CreateObjectOfClass(Flare::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    flare->Reset();
    GameObject* lampObject = CreateGameObject("Lamp", "Transform", nullptr);
    static_cast<Transform*>(lampObject->GetTransform())->SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
    auto* lamp = static_cast<Light*>(CreateObjectOfClass(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    lamp->Reset();
    lamp->GetWritableLightData().m_Type = kLightPoint;
    lamp->GetWritableLightData().m_Flare.object = PPtr<Object>(flare->GetInstanceID());
    lampObject->AddComponentInternal(lamp);
    FlareManager& flares = GetFlareManager();
    const int32_t slot = lamp->GetFlareHandle();
    if (slot < 0)
        End("the light's flare was not registered", folder);
    report += flares.GetEntries()[static_cast<size_t>(slot)].flare == flare->GetInstanceID() ? "flare found" : "other flare";

    // Every refresh renders the camera, which steps the flare's fade by 1/60 s.
    auto brightness = [&]
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%.3f", (*flares.GetBrightness(camera))[static_cast<size_t>(slot)]);
        return std::string(text);
    };
    for (int i = 0; i < 25; ++i)
        Refresh();
    report += " open " + brightness();

    // A box between the camera and the lamp in layer 2, one of the layers flares ignore,
    // hides nothing; in layer 0 it hides the flare, which fades out at half its speed.
    GameObject* box = CreateGameObject("Box", "Transform", nullptr);
    static_cast<Transform*>(box->GetTransform())->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    box->SetLayer(2);
    EngineString error;
    auto* collider = static_cast<OccluderBox*>(AddComponent(*box, OccluderBox::kClassID, nullptr, &error));
    if (collider == nullptr)
        End(std::string("no box: ") + error.c_str(), folder);
    collider->UpdateFilterData();
    for (int i = 0; i < 4; ++i)
        Refresh();
    report += " ignored layer " + brightness();
    box->SetLayer(0);
    collider->UpdateFilterData();
    for (int i = 0; i < 4; ++i)
        Refresh();
    report += " blocked " + brightness();
    End(report, folder);
}

TEST(FlareAsset, ALightsFlareIsFoundThroughItsAssetAndHiddenByCollidersOutsideTheIgnoredLayers)
{
    const PlayerFolder folder = WriteData("flare-asset", false);
    ASSERT_EQ(0, folder.writerStatus);
    // Fade speed 3 per second: four refreshes behind the box take 4 x 0.025 away.
    EXPECT_EXIT(RunFlareAsset(folder), ::testing::ExitedWithCode(0),
                "(^|\n)flare found open 1.000 ignored layer 1.000 blocked 0.900\n$");
    std::filesystem::remove_all(folder.root);
}
} // namespace lighting_frames_test
