// Real frames of scenes on the player's start-up path: meshes with their renderers,
// and lights drawn by cameras through the OpenGL ES device, with
// shaders built by the player's shader language from texts whose programs are GLSL ES
// (the way the game's shader files are written). Each frame is compared with a golden PNG
// within a per-channel tolerance; TALVO_WRITE_GOLDEN_IMAGES=1 writes the images.
//
// Start-up runs once per process, so every case runs in a child.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Classes/Tests/PlayerFramesSupport.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/Parser/ShaderBaking.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace scene_frames_test
{
using namespace player_frames;
using Talvo::Material;

// One pass of a GLSL ES program pair, in a shader text.
std::string ProgramPass(const std::string& state, const std::string& vertex, const std::string& fragment)
{
    return "  Pass {\n    " + state + "\n    Cull Off\n    Program \"vp\" { SubProgram { \"#version 300 es\n#ifdef VERTEX\n" +
           vertex + "#endif\n#ifdef FRAGMENT\n" + fragment +
           "#endif\n\" } }\n    Program \"fp\" { SubProgram { \"\" } }\n  }\n";
}

const char* const kColourVertex = "uniform highp mat4 glstate_matrix_mvp;\n"
                                  "in highp vec4 _glesVertex;\n"
                                  "in lowp vec4 _glesColor;\n"
                                  "out lowp vec4 colour;\n"
                                  "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; colour = _glesColor; }\n";

const char* const kColourFragment = "uniform lowp vec4 _Color;\n"
                                    "in lowp vec4 colour;\n"
                                    "out lowp vec4 fragColor;\n"
                                    "void main() { fragColor = colour * _Color; }\n";

std::string ColourShader(const char* name, const char* tags, const char* state)
{
    return std::string("Shader \"") + name + "\" {\nProperties { _Color (\"Colour\", Color) = (1,1,1,1) }\n" +
           "SubShader {\n  Tags { " + tags + " }\n" + ProgramPass(state, kColourVertex, kColourFragment) + "}\n}\n";
}

// Baked as player data stores shaders: each GLSL program typed by its "#version" line.
Shader* MakeShader(const std::string& text)
{
    return BakeShaderText(text);
}

Material* MakeMaterial(Shader* shader, const ColorRGBAf& colour)
{
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(GetPropertyNameID("_Color"), colour);
    return material;
}

// A mesh of positions, normals, colours and triangles.
struct MeshData
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBA32> colours;
    std::vector<uint32_t> indices;
};

Mesh* MakeMesh(const MeshData& data)
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    const auto count = static_cast<uint32_t>(data.positions.size());
    mesh->SetVertices(data.positions.data(), count);
    if (!data.normals.empty())
        mesh->SetNormals(data.normals.data(), count);
    if (!data.colours.empty())
        mesh->SetColors32(data.colours.data(), count);
    mesh->SetTriangles(data.indices.data(), static_cast<uint32_t>(data.indices.size()), 0, 0);
    mesh->RecalculateBounds();
    return mesh;
}

// A square of side 1 facing the camera (-z), each corner its colour.
MeshData Quad(const ColorRGBA32 corners[4])
{
    MeshData quad;
    quad.positions = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    quad.normals.assign(4, Vector3f(0.0f, 0.0f, -1.0f));
    quad.colours.assign(corners, corners + 4);
    quad.indices = {0, 2, 1, 0, 3, 2};
    return quad;
}

// A sphere of radius 0.5 in rings and segments, white.
MeshData Sphere(int rings, int segments)
{
    MeshData sphere;
    for (int r = 0; r <= rings; ++r)
    {
        const float theta = 3.14159265f * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s)
        {
            const float phi = 2.0f * 3.14159265f * static_cast<float>(s) / static_cast<float>(segments);
            const Vector3f n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            sphere.positions.push_back(n * 0.5f);
            sphere.normals.push_back(n);
            sphere.colours.push_back(ColorRGBA32(255, 255, 255, 255));
        }
    }
    const auto stride = static_cast<uint32_t>(segments + 1);
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s)
        {
            const uint32_t a = r * stride + s;
            const uint32_t b = a + stride;
            sphere.indices.insert(sphere.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    return sphere;
}

GameObject& AddMeshObject(const char* name, Mesh* mesh, Material* material, const Vector3f& position,
                          const Vector3f& scale, uint32_t layer = 0)
{
    GameObject* object = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    object->SetLayer(layer);
    auto& transform = *static_cast<Transform*>(object->GetTransform());
    transform.SetPosition(position);
    transform.SetLocalScale(scale);
    object->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer& renderer = *object->QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, material);
    return *object;
}

void UseQuality(int32_t pixelLights)
{
    auto* quality = static_cast<QualitySettings*>(
        CreateObjectOfClass(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    QualitySettings::Levels levels = quality->GetLevels();
    for (QualitySetting& level : levels)
    {
        level.pixelLightCount = pixelLights;
        level.shadows = 1;
    }
    quality->SetLevels(levels);
    quality->SetCurrentIndex(0);
    SetGameManager(kQualitySettingsManagerSlot, quality);
}

[[noreturn]] void RunOpaqueAndTransparentMeshesInTheirOrder()
{
    GfxDeviceGLES& device = StartPlayer();
    Shader* opaque = MakeShader(ColourShader("Test/Opaque", "\"RenderType\" = \"Opaque\"", ""));
    Shader* blended = MakeShader(ColourShader(
        "Test/Blended", "\"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\"",
        "ZWrite Off Blend SrcAlpha OneMinusSrcAlpha"));
    const ColorRGBA32 white[4] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                                  ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    const ColorRGBA32 gradient[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                     ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 0, 255)};
    Mesh* plain = MakeMesh(Quad(white));
    Mesh* painted = MakeMesh(Quad(gradient));

    Camera& camera = MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.1f, 0.1f, 0.1f, 1));
    camera.SetFar(50.0f);
    // Layer 8 is left out by the culling mask, layer 9 is culled beyond 7 units.
    camera.SetCullingMask(~(1u << 8));
    float distances[32] = {};
    distances[9] = 7.0f;
    camera.SetLayerCullDistances(distances);

    // Opaque: a red square, the vertex-colour square half behind it.
    AddMeshObject("red", plain, MakeMaterial(opaque, ColorRGBAf(0.9f, 0.1f, 0.1f, 1)),
                  Vector3f(-0.8f, 0.3f, 5.0f), Vector3f(2, 2, 1));
    AddMeshObject("painted", painted, MakeMaterial(opaque, ColorRGBAf(1, 1, 1, 1)),
                  Vector3f(0.6f, 0.5f, 6.0f), Vector3f(2.2f, 2.2f, 1));
    // Transparent: green behind blue; blending shows which came last.
    AddMeshObject("green glass", plain, MakeMaterial(blended, ColorRGBAf(0.1f, 0.9f, 0.1f, 0.6f)),
                  Vector3f(0.4f, -0.6f, 4.5f), Vector3f(1.6f, 1.2f, 1));
    AddMeshObject("blue glass", plain, MakeMaterial(blended, ColorRGBAf(0.1f, 0.2f, 1.0f, 0.6f)),
                  Vector3f(-0.3f, -0.9f, 4.0f), Vector3f(1.6f, 1.0f, 1));
    // Left out: another layer, beyond the layer's distance, outside the frustum.
    Material* yellow = MakeMaterial(opaque, ColorRGBAf(1, 1, 0, 1));
    AddMeshObject("masked", plain, yellow, Vector3f(0, 0, 3.0f), Vector3f(1, 1, 1), 8);
    AddMeshObject("far", plain, yellow, Vector3f(0, 0, 8.0f), Vector3f(6, 6, 1), 9);
    AddMeshObject("aside", plain, yellow, Vector3f(40.0f, 0, 5.0f), Vector3f(1, 1, 1));

    RenderFrame();
    const Frame scene = ReadFrame(device);
    std::string report = Compare("scene_frames_forward", scene);

    report += " corner " + Pixel(scene, 0, 0);
    Finish(report);
}

TEST(SceneFramesDeathTest, OpaqueAndTransparentMeshesInTheirOrder)
{
    EXPECT_EXIT(RunOpaqueAndTransparentMeshesInTheirOrder(), ::testing::ExitedWithCode(0), "^ corner 2[56],2[56],2[56]\n$");
}

// Diffuse lighting: the base pass takes the main directional light per pixel, the four
// vertex lights per vertex and a little ambient; the additional pass adds one point light
// with its range falloff.
std::string LitShader()
{
    const std::string vertexBase = "uniform highp mat4 glstate_matrix_mvp;\n"
                                   "uniform highp mat4 _Object2World;\n"
                                   "uniform highp vec4 talvo_4LightPosX0;\n"
                                   "uniform highp vec4 talvo_4LightPosY0;\n"
                                   "uniform highp vec4 talvo_4LightPosZ0;\n"
                                   "uniform highp vec4 talvo_4LightAtten0;\n"
                                   "uniform lowp vec4 talvo_LightColor0;\n"
                                   "uniform lowp vec4 talvo_LightColor1;\n"
                                   "uniform lowp vec4 talvo_LightColor2;\n"
                                   "uniform lowp vec4 talvo_LightColor3;\n"
                                   "in highp vec4 _glesVertex;\n"
                                   "in highp vec3 _glesNormal;\n"
                                   "out highp vec3 worldNormal;\n"
                                   "out lowp vec3 vertexLight;\n"
                                   "void main() {\n"
                                   "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                                   "  highp vec3 p = (_Object2World * _glesVertex).xyz;\n"
                                   "  worldNormal = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);\n"
                                   "  highp vec4 dx = talvo_4LightPosX0 - p.x;\n"
                                   "  highp vec4 dy = talvo_4LightPosY0 - p.y;\n"
                                   "  highp vec4 dz = talvo_4LightPosZ0 - p.z;\n"
                                   "  highp vec4 d2 = dx * dx + dy * dy + dz * dz;\n"
                                   "  highp vec4 ndl = max(vec4(0.0), (dx * worldNormal.x + dy * worldNormal.y + "
                                   "dz * worldNormal.z) * inversesqrt(max(d2, vec4(1e-6))));\n"
                                   "  highp vec4 a = ndl / (1.0 + d2 * talvo_4LightAtten0);\n"
                                   "  vertexLight = talvo_LightColor0.rgb * a.x + talvo_LightColor1.rgb * a.y + "
                                   "talvo_LightColor2.rgb * a.z + talvo_LightColor3.rgb * a.w;\n"
                                   "}\n";
    const std::string fragmentBase = "uniform highp vec4 _WorldSpaceLightPos0;\n"
                                     "uniform lowp vec4 _LightColor0;\n"
                                     "uniform lowp vec4 _Color;\n"
                                     "in highp vec3 worldNormal;\n"
                                     "in lowp vec3 vertexLight;\n"
                                     "out lowp vec4 fragColor;\n"
                                     "void main() {\n"
                                     "  highp float ndl = max(0.0, dot(normalize(worldNormal), "
                                     "normalize(_WorldSpaceLightPos0.xyz)));\n"
                                     "  fragColor = vec4(_Color.rgb * (0.08 + _LightColor0.rgb * ndl + vertexLight), "
                                     "1.0);\n"
                                     "}\n";
    const std::string vertexAdd = "uniform highp mat4 glstate_matrix_mvp;\n"
                                  "uniform highp mat4 _Object2World;\n"
                                  "in highp vec4 _glesVertex;\n"
                                  "in highp vec3 _glesNormal;\n"
                                  "out highp vec3 worldNormal;\n"
                                  "out highp vec3 worldPosition;\n"
                                  "void main() {\n"
                                  "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                                  "  worldPosition = (_Object2World * _glesVertex).xyz;\n"
                                  "  worldNormal = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);\n"
                                  "}\n";
    const std::string fragmentAdd = "uniform highp vec4 _WorldSpaceLightPos0;\n"
                                    "uniform lowp vec4 _LightColor0;\n"
                                    "uniform highp mat4 _LightMatrix0;\n"
                                    "uniform lowp vec4 _Color;\n"
                                    "in highp vec3 worldNormal;\n"
                                    "in highp vec3 worldPosition;\n"
                                    "out lowp vec4 fragColor;\n"
                                    "void main() {\n"
                                    "  highp vec3 toLight = _WorldSpaceLightPos0.xyz - worldPosition * "
                                    "_WorldSpaceLightPos0.w;\n"
                                    "  highp vec3 lightSpace = (_LightMatrix0 * vec4(worldPosition, 1.0)).xyz;\n"
                                    "  highp float atten = _WorldSpaceLightPos0.w > 0.0 ? clamp(1.0 - "
                                    "dot(lightSpace, lightSpace), 0.0, 1.0) : 1.0;\n"
                                    "  highp float ndl = max(0.0, dot(normalize(worldNormal), normalize(toLight)));\n"
                                    "  fragColor = vec4(_Color.rgb * _LightColor0.rgb * ndl * atten, 1.0);\n"
                                    "}\n";
    return "Shader \"Test/Lit\" {\nProperties { _Color (\"Colour\", Color) = (1,1,1,1) }\nSubShader {\n"
           "  Tags { \"RenderType\" = \"Opaque\" }\n" +
           ProgramPass("Tags { \"LightMode\" = \"ForwardBase\" }", vertexBase, fragmentBase) +
           ProgramPass("Tags { \"LightMode\" = \"ForwardAdd\" } ZWrite Off Blend One One", vertexAdd, fragmentAdd) +
           "}\n}\n";
}

Light& AddLight(const char* name, int32_t type, const Vector3f& position, const ColorRGBAf& colour, float range)
{
    GameObject* object = CreateGameObject(name, "Transform", "Light", nullptr);
    auto& transform = *static_cast<Transform*>(object->GetTransform());
    transform.SetPosition(position);
    Light& light = *object->QueryComponent<Light>();
    SharedLightData& data = light.GetWritableLightData();
    data.m_Type = type;
    data.m_Range = range;
    light.SetColor(colour);
    light.SetIntensity(1.0f);
    light.AwakeAfterLoad(0);
    return light;
}

[[noreturn]] void RunAPlaneAndSpheresUnderADirectionalLightAndPointLights()
{
    GfxDeviceGLES& device = StartPlayer();
    Shader* lit = MakeShader(LitShader());
    const ColorRGBA32 white[4] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                                  ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    Mesh* plane = MakeMesh(Quad(white));
    Mesh* ball = MakeMesh(Sphere(16, 24));
    Camera& camera = MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0, 0, 0, 1));
    camera.SetFar(40.0f);
    auto& cameraTransform = *static_cast<Transform*>(camera.GetGameObject().GetTransform());
    cameraTransform.SetPosition(Vector3f(0.0f, 2.5f, -2.0f));
    cameraTransform.SetLocalEulerAngles(Vector3f(25.0f, 0.0f, 0.0f));

    // The floor: the quad turned to face up.
    GameObject& floor = AddMeshObject("floor", plane, MakeMaterial(lit, ColorRGBAf(0.8f, 0.8f, 0.8f, 1)),
                                      Vector3f(0.0f, 0.0f, 5.0f), Vector3f(8, 8, 1));
    static_cast<Transform*>(floor.GetTransform())->SetLocalEulerAngles(Vector3f(90.0f, 0.0f, 0.0f));
    AddMeshObject("left ball", ball, MakeMaterial(lit, ColorRGBAf(0.9f, 0.4f, 0.3f, 1)),
                  Vector3f(-1.2f, 0.5f, 4.5f), Vector3f(1, 1, 1));
    AddMeshObject("right ball", ball, MakeMaterial(lit, ColorRGBAf(0.3f, 0.6f, 0.9f, 1)),
                  Vector3f(1.2f, 0.5f, 5.5f), Vector3f(1, 1, 1));

    // The sun from above left, casting shadows, is the main light; two bright point
    // lights become pixel lights, two dim ones vertex lights.
    Light& sun = AddLight("sun", kLightDirectional, Vector3f(0, 5, 0), ColorRGBAf(0.6f, 0.6f, 0.5f, 1), 10.0f);
    static_cast<Transform*>(sun.GetGameObject().GetTransform())
        ->SetLocalEulerAngles(Vector3f(50.0f, 30.0f, 0.0f));
    sun.GetWritableLightData().m_Shadows.m_Type = 1;
    AddLight("warm", kLightPoint, Vector3f(-1.5f, 1.2f, 3.5f), ColorRGBAf(1.0f, 0.6f, 0.2f, 1), 3.0f);
    AddLight("cool", kLightPoint, Vector3f(1.8f, 1.0f, 4.5f), ColorRGBAf(0.2f, 0.5f, 1.0f, 1), 3.0f);
    AddLight("dim green", kLightPoint, Vector3f(0.0f, 0.6f, 7.0f), ColorRGBAf(0.1f, 0.4f, 0.1f, 1), 2.5f);
    AddLight("dim red", kLightPoint, Vector3f(-2.5f, 0.5f, 6.5f), ColorRGBAf(0.4f, 0.1f, 0.1f, 1), 2.5f);

    UseQuality(2);
    RenderFrame();
    const Frame pixelLights = ReadFrame(device);
    std::string report = Compare("scene_frames_lit_pixel_lights", pixelLights);
    // No pixel lights: the point lights all light per vertex.
    UseQuality(0);
    RenderFrame();
    const Frame vertexLights = ReadFrame(device);
    report += Compare("scene_frames_lit_vertex_lights", vertexLights);
    report += " differ " + std::to_string(pixelLights.pixels != vertexLights.pixels);
    Finish(report);
}

TEST(SceneFramesDeathTest, APlaneAndSpheresUnderADirectionalLightAndPointLights)
{
    EXPECT_EXIT(RunAPlaneAndSpheresUnderADirectionalLightAndPointLights(), ::testing::ExitedWithCode(0), "^ differ 1\n$");
}

} // namespace scene_frames_test
