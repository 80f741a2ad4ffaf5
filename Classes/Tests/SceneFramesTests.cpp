// Real frames of scenes on the player's start-up path: meshes with their renderers,
// lights, intermediate renderers, a replacement-shader render and a depth pass drawn
// by cameras through the OpenGL ES device, with
// shaders built by the player's shader language from texts whose programs are GLSL ES
// (the way the game's shader files are written). Each frame is compared with a golden PNG
// within a per-channel tolerance; TALVO_WRITE_GOLDEN_IMAGES=1 writes the images.
//
// Start-up runs once per process, so every case runs in a child.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/Tests/LitSceneGlsl.h"
#include "Classes/Tests/PlayerFramesSupport.h"
#include "Classes/Tests/SceneMeshes.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/RenderLoops/ReplacementPasses.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Graphics/ShaderPassContext.h"

namespace scene_frames_test
{
using namespace player_frames;
using Talvo::Material;

// One pass of a GLSL ES program pair, in a shader text.
std::string ProgramPass(const std::string& state, const std::string& vertex, const std::string& fragment)
{
    // The GLSL text starts right after the opening quote because "#version" has to be the first
    // thing in a GLSL source. Both stages live in this one string, split by the VERTEX and
    // FRAGMENT guards, which is why the "fp" program is left empty. The vertex and fragment texts
    // must each end in a newline, or the "#endif" that follows would not start its own line, and
    // neither may hold a double quote, which would end the string early.
    return "  Pass {\n    " + state + "\n    Cull Off\n    Program \"vp\" { SubProgram { \"#version 300 es\n#ifdef VERTEX\n" +
           vertex + "#endif\n#ifdef FRAGMENT\n" + fragment +
           "#endif\n\" } }\n    Program \"fp\" { SubProgram { \"\" } }\n  }\n";
}

const char* const kColourVertex = "uniform highp mat4 glstate_matrix_mvp;\n"
                                  "in highp vec4 _glesVertex;\n"
                                  "in lowp vec4 _glesColor;\n"
                                  "out lowp vec4 colour;\n"
                                  "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; colour = _glesColor; }\n";

// The product covers alpha as well: with white corners, a material alpha of 0.6 reaches the blend
// stage as 0.6. GLSL ES gives floats no default precision in a fragment shader, so each variable
// here names its own.
const char* const kColourFragment = "uniform lowp vec4 _Color;\n"
                                    "in lowp vec4 colour;\n"
                                    "out lowp vec4 fragColor;\n"
                                    "void main() { fragColor = colour * _Color; }\n";

// Builds a one-pass shader that multiplies vertex colour by _Color. The tags are pasted in as raw
// shader text, so callers pass them with their quotes; the state goes inside the pass and may be
// empty, which leaves blending and depth writes at their defaults.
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

// Sets the one property the coloured shaders read. The depth view shader reads no _Color, so for
// it the colour passed has no effect on the picture.
Material* MakeMaterial(Shader* shader, const ColorRGBAf& colour)
{
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(GetPropertyNameID("_Color"), colour);
    return material;
}

using scene_meshes::MakeMesh;
using scene_meshes::MeshData;
using scene_meshes::Sphere;

// A square of side 1 facing the camera (-z), each corner its colour.
MeshData Quad(const ColorRGBA32 corners[4])
{
    // Corners run bottom left, bottom right, top right, top left, and callers' colour arrays
    // follow that order.
    MeshData quad;
    quad.positions = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    quad.normals.assign(4, Vector3f(0.0f, 0.0f, -1.0f));
    quad.colours.assign(corners, corners + 4);
    // Both triangles are clockwise as seen from -z and share the diagonal from corner 0 to corner
    // 2. Colours are interpolated within each triangle, so choosing the other diagonal would
    // change the look of a quad with four different corners.
    quad.indices = {0, 2, 1, 0, 3, 2};
    return quad;
}

// Makes a scene object that the next render picks up by itself; callers keep the returned
// reference only when they need to turn the object, as the floor does. Mesh and material may be
// shared between objects, since position and size come from the transform alone.
GameObject& AddMeshObject(const char* name, Mesh* mesh, Material* material, const Vector3f& position,
                          const Vector3f& scale, uint32_t layer = 0)
{
    // The component names form a variable argument list, and the null pointer marks its end.
    GameObject* object = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    object->SetLayer(layer);
    auto& transform = *static_cast<Transform*>(object->GetTransform());
    transform.SetPosition(position);
    transform.SetLocalScale(scale);
    object->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer& renderer = *object->QueryComponent<MeshRenderer>();
    // One material slot is enough, as the meshes built here put all their triangles in sub-mesh 0.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, material);
    return *object;
}

// Installs fresh quality settings in the manager slot, so it can be called again between two
// frames to change the pixel light count while the scene stays as it is.
void UseQuality(int32_t pixelLights)
{
    auto* quality = static_cast<QualitySettings*>(
        CreateObjectOfClass(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    QualitySettings::Levels levels = quality->GetLevels();
    // Every level gets the same light count and shadow value, so these two do not depend on which
    // index is made current below. The edited levels are handed back with SetLevels before the
    // object goes into its slot.
    for (QualitySetting& level : levels)
    {
        level.pixelLightCount = pixelLights;
        level.shadows = 1;
    }
    quality->SetLevels(levels);
    quality->SetCurrentIndex(0);
    SetGameManager(kQualitySettingsManagerSlot, quality);
}

// Runs in the child process of its test and never returns: Finish ends the process with the report
// that the test's pattern is matched against. The other Run functions follow the same course of
// start-up, scene, render, read back, compare and finish.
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
    // Only layer 9 gets a limit. The other entries stay zero, which has to mean no limit of their
    // own, because the squares of layer 0 at depths from 4 to 6 are expected in the picture.
    float distances[32] = {};
    distances[9] = 7.0f;
    camera.SetLayerCullDistances(distances);

    // Opaque: a red square, the vertex-colour square half behind it.
    AddMeshObject("red", plain, MakeMaterial(opaque, ColorRGBAf(0.9f, 0.1f, 0.1f, 1)),
                  Vector3f(-0.8f, 0.3f, 5.0f), Vector3f(2, 2, 1));
    // This square spans x from -0.5 to 1.7 and the red one from -1.8 to 0.2. Where they overlap on
    // the screen, the red one at depth 5 has to cover this one at depth 6, whichever of them is
    // drawn first.
    AddMeshObject("painted", painted, MakeMaterial(opaque, ColorRGBAf(1, 1, 1, 1)),
                  Vector3f(0.6f, 0.5f, 6.0f), Vector3f(2.2f, 2.2f, 1));
    // Transparent: green behind blue; blending shows which came last.
    AddMeshObject("green glass", plain, MakeMaterial(blended, ColorRGBAf(0.1f, 0.9f, 0.1f, 0.6f)),
                  Vector3f(0.4f, -0.6f, 4.5f), Vector3f(1.6f, 1.2f, 1));
    // Neither glass writes depth, so the order shows in the colour. Over the bare background the
    // green channel is 0.6 * 0.9 + 0.4 * 0.1 = 0.58 after the green glass and 0.6 * 0.2 + 0.4 *
    // 0.58 = 0.35 after the blue one; drawn the other way round it would end at 0.60.
    AddMeshObject("blue glass", plain, MakeMaterial(blended, ColorRGBAf(0.1f, 0.2f, 1.0f, 0.6f)),
                  Vector3f(-0.3f, -0.9f, 4.0f), Vector3f(1.6f, 1.0f, 1));
    // Left out: another layer, beyond the layer's distance, outside the frustum.
    Material* yellow = MakeMaterial(opaque, ColorRGBAf(1, 1, 0, 1));
    // At depth 3 this one is nearer than all the drawn squares, so if the culling mask were
    // ignored, plain yellow would cover the middle of the picture.
    AddMeshObject("masked", plain, yellow, Vector3f(0, 0, 3.0f), Vector3f(1, 1, 1), 8);
    // Depth 8 is well inside the far plane at 50, so only the 7 unit limit of layer 9 can remove
    // it. At six units a side it would be hard to miss behind the other squares.
    AddMeshObject("far", plain, yellow, Vector3f(0, 0, 8.0f), Vector3f(6, 6, 1), 9);
    AddMeshObject("aside", plain, yellow, Vector3f(40.0f, 0, 5.0f), Vector3f(1, 1, 1));

    RenderFrame();
    const Frame scene = ReadFrame(device);
    std::string report = Compare("scene_frames_forward", scene);

    // The corner is covered by no square and so shows the clear colour.
    report += " corner " + Pixel(scene, 0, 0);
    Finish(report);
}

// Each test body only starts the child and judges how it ended. GoogleTest runs suites whose names
// end in DeathTest before the other suites.
TEST(SceneFramesDeathTest, OpaqueAndTransparentMeshesInTheirOrder)
{
    // The pattern is anchored at both ends, so whatever Compare adds to the report beyond the
    // expected text fails the test. A clear value of 0.1 is 25.5 out of 255, and either rounding
    // is accepted.
    EXPECT_EXIT(RunOpaqueAndTransparentMeshesInTheirOrder(), ::testing::ExitedWithCode(0), "^ corner 2[56],2[56],2[56]\n$");
}

// Diffuse lighting: the base pass takes the main directional light per pixel, the four
// vertex lights per vertex and a little ambient; the additional pass adds one point light
// with its range falloff.
std::string LitShader()
{
    // The four lights are worked on at once, one per vector component, with their x, y and z kept
    // in separate uniforms. dx, dy and dz are not unit length, so the dot product is divided by
    // the distance through inversesqrt; the 1e-6 floor keeps that finite for a vertex lying
    // exactly on a light. Attenuation is 1 / (1 + d2 * k), which is one half where d2 * k = 1. The
    // normal is transformed with w = 0 so that the object's position does not shift it.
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
    // Here _WorldSpaceLightPos0.xyz is used purely as a direction, which suits a directional main
    // light. The normal is normalised again because interpolation between vertices shortens it. A
    // floor point facing the sun squarely, with no vertex light, gets 0.8 * (0.08 + 0.6) = 0.544
    // in red.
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
    // This vertex program is shared and has to write worldNormal and worldPosition, since the
    // fragment program below takes both as inputs and the pair would not link without them.
    const std::string vertexAdd = lit_scene_glsl::kLitVertex;
    // The w of _WorldSpaceLightPos0 tells the two kinds of light apart: above zero, xyz is a
    // position and the falloff applies; at zero, xyz is already the direction and attenuation is
    // 1. The falloff is one minus the squared length in the light's own space, so a length of 0.5
    // gives 0.75 and a length of 1 or more gives 0.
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
    // The second pass is blended One One, so it adds to what the base pass has already written.
    // Ambient appears only in the base pass; repeated in the additional pass it would be counted
    // again for each extra light.
    return "Shader \"Test/Lit\" {\nProperties { _Color (\"Colour\", Color) = (1,1,1,1) }\nSubShader {\n"
           "  Tags { \"RenderType\" = \"Opaque\" }\n" +
           ProgramPass("Tags { \"LightMode\" = \"ForwardBase\" }", vertexBase, fragmentBase) +
           ProgramPass("Tags { \"LightMode\" = \"ForwardAdd\" } ZWrite Off Blend One One", vertexAdd, fragmentAdd) +
           "}\n}\n";
}

// Creates a light at full intensity, leaving brightness to the colour alone. Its rotation and
// shadows keep their initial values, and the caller changes them afterwards where it needs to, as
// is done for the sun.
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
    // Comes last, once type, range, colour and intensity are all in place.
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
    // 17 rows of 25 vertices make 425 vertices and 16 * 24 * 2 = 768 triangles. Unlike the floor's
    // four corners, this is dense enough for lighting per vertex to show a smooth shape.
    Mesh* ball = MakeMesh(Sphere(16, 24));
    Camera& camera = MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0, 0, 0, 1));
    camera.SetFar(40.0f);
    auto& cameraTransform = *static_cast<Transform*>(camera.GetGameObject().GetTransform());
    cameraTransform.SetPosition(Vector3f(0.0f, 2.5f, -2.0f));
    // From a height of 2.5, looking down by 25 degrees, the middle of the view meets the floor
    // about 5.4 units ahead, at z = 3.4, just in front of the balls.
    cameraTransform.SetLocalEulerAngles(Vector3f(25.0f, 0.0f, 0.0f));

    // The floor: the quad turned to face up.
    GameObject& floor = AddMeshObject("floor", plane, MakeMaterial(lit, ColorRGBAf(0.8f, 0.8f, 0.8f, 1)),
                                      Vector3f(0.0f, 0.0f, 5.0f), Vector3f(8, 8, 1));
    // A quarter turn about x takes the quad's normal from -z to +y and lays its height along z, so
    // the floor covers x from -4 to 4 and z from 1 to 9.
    static_cast<Transform*>(floor.GetTransform())->SetLocalEulerAngles(Vector3f(90.0f, 0.0f, 0.0f));
    // With a radius of 0.5 and its centre at 0.5, the ball just touches the floor at y = 0. Both
    // balls share one mesh and differ only in material and place.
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
    // This light is about 1.26 units from the left ball's centre, and the cool one about 1.27 from
    // the right ball's, both well inside their range of 3, so each ball has a strong light of its
    // own.
    AddLight("warm", kLightPoint, Vector3f(-1.5f, 1.2f, 3.5f), ColorRGBAf(1.0f, 0.6f, 0.2f, 1), 3.0f);
    AddLight("cool", kLightPoint, Vector3f(1.8f, 1.0f, 4.5f), ColorRGBAf(0.2f, 0.5f, 1.0f, 1), 3.0f);
    AddLight("dim green", kLightPoint, Vector3f(0.0f, 0.6f, 7.0f), ColorRGBAf(0.1f, 0.4f, 0.1f, 1), 2.5f);
    AddLight("dim red", kLightPoint, Vector3f(-2.5f, 0.5f, 6.5f), ColorRGBAf(0.4f, 0.1f, 0.1f, 1), 2.5f);

    // The limit of two matches the two bright lights, which leaves the dim ones for the base
    // pass's vertex lighting.
    UseQuality(2);
    RenderFrame();
    const Frame pixelLights = ReadFrame(device);
    std::string report = Compare("scene_frames_lit_pixel_lights", pixelLights);
    // No pixel lights: the point lights all light per vertex.
    UseQuality(0);
    // The scene is untouched between the two frames, so a difference can come only from the new
    // light count. The floor shows it best: it has just four vertices, so light computed per
    // vertex is interpolated from its far corners and cannot form a bright spot in the middle.
    RenderFrame();
    const Frame vertexLights = ReadFrame(device);
    report += Compare("scene_frames_lit_vertex_lights", vertexLights);
    // Compared byte for byte without a tolerance, and printed as 1 or 0. It catches a quality
    // change that had no effect on the picture, which the two image comparisons do not state
    // directly.
    report += " differ " + std::to_string(pixelLights.pixels != vertexLights.pixels);
    Finish(report);
}

TEST(SceneFramesDeathTest, APlaneAndSpheresUnderADirectionalLightAndPointLights)
{
    EXPECT_EXIT(RunAPlaneAndSpheresUnderADirectionalLightAndPointLights(), ::testing::ExitedWithCode(0), "^ differ 1\n$");
}


// Reads no colour stream, for passes whose fragment programs take nothing from the vertices.
const char* const kPositionVertex = "uniform highp mat4 glstate_matrix_mvp;\n"
                                    "in highp vec4 _glesVertex;\n"
                                    "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n";

// White leaves the material's _Color as the colour drawn, because the fragment program multiplies
// the two.
const ColorRGBA32 kWhiteCorners[4] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                                      ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};

// Alpha-blended vertex colours in the transparent queue.
std::string BlendedShader()
{
    return ColourShader("Test/Blended", "\"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\"",
                        "ZWrite Off Blend SrcAlpha OneMinusSrcAlpha");
}

// ---- Intermediate renderers ------------------------------------------------------------------

// A quad of side 1 in interleaved positions and colours, in device buffers, drawn by
// intermediate renderers the way a canvas's batches are.
struct QuadBuffers
{
    // Plain pointers without a destructor: copying the struct shares the same buffers, and nothing
    // in this struct releases them. They have to stay valid until the frame that uses them has
    // been rendered.
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    // Bytes from one vertex to the next.
    int32_t stride = 0;
};

// Lays the quad out by hand instead of going through a Mesh. Stride, offsets and declaration are
// all derived from the same channel mask, so the bytes written here and the layout the device
// reads them with agree; a new channel has to be added to the mask and also filled in the loop.
QuadBuffers MakeQuadBuffers(GfxDevice& device, const ColorRGBA32 corners[4])
{
    const uint32_t channels = kVertexChannelMaskPosition | kVertexChannelMaskColor;
    uint32_t offsets[kVertexChannelCount] = {};
    QuadBuffers quad;
    // Fills the offsets array as well as returning the stride, so it has to run before the copies
    // below.
    quad.stride = static_cast<int32_t>(GetChannelsStride(channels, kDefaultChannelFormats, offsets));
    quad.declaration = GetMeshVertexFormatManager().GetMeshVertexFormat(channels)->GetVertexDeclaration(channels, nullptr);
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    std::vector<uint8_t> bytes(static_cast<size_t>(quad.stride) * 4);
    for (size_t i = 0; i < 4; ++i)
    {
        // Position and colour are copied exactly as they lie in memory, which relies on the
        // default channel formats having the same layout as Vector3f and ColorRGBA32.
        std::memcpy(&bytes[i * static_cast<size_t>(quad.stride) + offsets[kVertexChannelPosition]], &positions[i],
                    sizeof(Vector3f));
        std::memcpy(&bytes[i * static_cast<size_t>(quad.stride) + offsets[kVertexChannelColor]], &corners[i],
                    sizeof(ColorRGBA32));
    }
    // The same corners and winding as Quad, in 16-bit indices.
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    quad.vertices = device.CreateVertexBuffer();
    device.UpdateBuffer(quad.vertices, 0, 0, bytes.size(), bytes.data(), 0);
    quad.indices = device.CreateIndexBuffer();
    device.UpdateBuffer(quad.indices, 0, 0, sizeof(indices), indices, 0);
    return quad;
}

// A null camera makes the quad part of the scene, so every camera may draw it; otherwise it goes
// to the given camera alone.
void AddIntermediateQuad(CanvasBatchRendererList& list, const QuadBuffers& quad, Material* material,
                         const Vector3f& position, const Vector3f& scale, Camera* camera)
{
    Matrix4x4f world;
    world.SetTRS(position, Quaternionf::identity, scale);
    // The bounds are in the quad's own space, half a unit each way from its centre, while placing
    // and scaling are left to the world matrix. The small depth of 0.01 keeps the box of a flat
    // quad from having no thickness.
    CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Create(
        list, quad.vertices, quad.declaration, quad.stride, quad.indices, world, 0,
        AABB(Vector3f::zero, Vector3f(0.5f, 0.5f, 0.01f)), material->GetInstanceID(), 0, 0, 0, camera);
    // A non-zero code fails the test, which expects 0. The setup failures in this file use
    // different codes, so the code tells which step went wrong.
    if (renderer == nullptr)
        _exit(8);
    // Six indices over four vertices: the whole quad in one range.
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
    CanvasBatchIntermediateRenderer::AddSubBatch(*renderer, range, nullptr);
}

[[noreturn]] void RunAnIntermediateRendererOfOneCameraAndOneOfTheScene()
{
    GfxDeviceGLES& device = StartPlayer();
    Shader* opaque = MakeShader(ColourShader("Test/Opaque", "\"RenderType\" = \"Opaque\"", ""));
    const ColorRGBA32 orange[4] = {ColorRGBA32(255, 128, 0, 255), ColorRGBA32(255, 128, 0, 255),
                                   ColorRGBA32(255, 200, 0, 255), ColorRGBA32(255, 200, 0, 255)};
    const ColorRGBA32 violet[4] = {ColorRGBA32(140, 0, 255, 255), ColorRGBA32(140, 0, 255, 255),
                                   ColorRGBA32(200, 80, 255, 255), ColorRGBA32(200, 80, 255, 255)};
    // Each quad has one colour along its lower edge and another along its upper edge, so its
    // middle lies between them: green is (128 + 200) / 2 = 164 for the orange one, and the violet
    // one is near 170,40,255.
    const QuadBuffers sceneQuad = MakeQuadBuffers(device, orange);
    const QuadBuffers ownQuad = MakeQuadBuffers(device, violet);
    Material* white = MakeMaterial(opaque, ColorRGBAf(1, 1, 1, 1));

    // Two cameras side by side: the left one renders first.
    Camera& left = MakeCamera("Left", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.1f, 0.1f, 0.2f, 1),
                              Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    // With the higher depth, this camera renders after the left one, so the test also shows that a
    // quad belonging to the left camera does not carry over into a later camera's picture.
    Camera& right = MakeCamera("Right", 1.0f, Camera::kClearSolidColor, ColorRGBAf(0.2f, 0.1f, 0.1f, 1),
                               Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    left.SetFar(30.0f);
    right.SetFar(30.0f);

    // The upper quad belongs to the scene, the lower one to the left camera alone.
    CanvasBatchRendererList canvas;
    // Both quads go into the same canvas list and use the same material, so the camera argument is
    // the only thing that decides who draws them.
    AddIntermediateQuad(canvas, sceneQuad, white, Vector3f(0.0f, 1.2f, 5.0f), Vector3f(2.5f, 1.6f, 1), nullptr);
    AddIntermediateQuad(canvas, ownQuad, white, Vector3f(0.0f, -1.2f, 5.0f), Vector3f(2.5f, 1.6f, 1), &left);

    RenderFrame();
    const Frame frame = ReadFrame(device);
    std::string report = Compare("scene_frames_intermediate_renderers", frame);
    const int32_t w = frame.width;
    const int32_t h = frame.height;
    // Rows count from the bottom: the upper quad's middle at 72% of the height, the lower's at 28%.
    const int32_t upper = h * 72 / 100;
    // Integer percentages keep the sample points in place at other screen sizes: a height of 600
    // gives rows 432 and 168. Across, w / 4 and w * 3 / 4 are the middles of the two halves.
    const int32_t lower = h * 28 / 100;
    report += " left upper " + Pixel(frame, w / 4, upper) + " lower " + Pixel(frame, w / 4, lower) +
              " right upper " + Pixel(frame, w * 3 / 4, upper) + " lower " + Pixel(frame, w * 3 / 4, lower) +
              " own left " + std::to_string(left.GetIntermediateRenderers().GetCount());
    Finish(report);
}

TEST(SceneFramesDeathTest, AnIntermediateRendererOfOneCameraAndOneOfTheScene)
{
    // The scene's quad shows in both halves, the camera's own only in its half, and the
    // camera's list is emptied after its render.
    EXPECT_EXIT(RunAnIntermediateRendererOfOneCameraAndOneOfTheScene(), ::testing::ExitedWithCode(0),
                "^ left upper 255,1[6-9][0-9],0 lower 1[4-9][0-9],[0-9]+,255 right upper 255,1[6-9][0-9],0 "
                "lower 51,2[56],2[56] own left 0\n$");
}

// ---- Replacement shaders ---------------------------------------------------------------------

// Draws opaque objects in their inverted colour and transparent ones in plain yellow; objects
// of shaders without a "RenderType" are not drawn.
std::string ReplacementShader()
{
    // _Color is still taken from the object's own material, although the shader has been replaced.
    // The red square's 0.9, 0.1, 0.1 turns into 0.1, 0.9, 0.9, or about 26,230,230.
    const char* const inverted = "uniform lowp vec4 _Color;\n"
                                 "out lowp vec4 fragColor;\n"
                                 "void main() { fragColor = vec4(vec3(1.0) - _Color.rgb, 1.0); }\n";
    // Reads no property, and its pass sets no blending, so the glass comes out as solid yellow in
    // spite of its alpha of 0.5.
    const char* const yellow = "out lowp vec4 fragColor;\n"
                               "void main() { fragColor = vec4(1.0, 1.0, 0.0, 1.0); }\n";
    // The transparent sub-shader is placed first on purpose of matching: if the first one were
    // simply taken without looking at the tag, the opaque square would turn yellow too.
    return std::string("Shader \"Test/Replacement\" {\nProperties { _Color (\"Colour\", Color) = (1,1,1,1) }\n") +
           "SubShader {\n  Tags { \"RenderType\" = \"Transparent\" \"Queue\" = \"Transparent\" }\n" +
           ProgramPass("", kPositionVertex, yellow) + "}\n" + "SubShader {\n  Tags { \"RenderType\" = \"Opaque\" }\n" +
           ProgramPass("", kPositionVertex, inverted) + "}\n}\n";
}

[[noreturn]] void RunAReplacementShaderRenderByRenderType()
{
    GfxDeviceGLES& device = StartPlayer();
    Shader* opaque = MakeShader(ColourShader("Test/Opaque", "\"RenderType\" = \"Opaque\"", ""));
    Shader* blended = MakeShader(BlendedShader());
    // Has a queue tag but no "RenderType", so neither sub-shader of the replacement can match it.
    Shader* untagged = MakeShader(ColourShader("Test/Untagged", "\"Queue\" = \"Geometry\"", ""));
    Shader* replacement = MakeShader(ReplacementShader());
    Mesh* plain = MakeMesh(Quad(kWhiteCorners));

    Camera& camera = MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.1f, 0.1f, 0.1f, 1));
    camera.SetFar(50.0f);
    // Left: red opaque; middle: green glass; right: a white square whose shader has no
    // "RenderType".
    AddMeshObject("red", plain, MakeMaterial(opaque, ColorRGBAf(0.9f, 0.1f, 0.1f, 1)), Vector3f(-1.6f, 0, 5.0f),
                  Vector3f(1.4f, 2.5f, 1));
    AddMeshObject("green glass", plain, MakeMaterial(blended, ColorRGBAf(0.1f, 0.9f, 0.1f, 0.5f)),
                  Vector3f(0.0f, 0, 5.0f), Vector3f(1.4f, 2.5f, 1));
    AddMeshObject("untagged", plain, MakeMaterial(untagged, ColorRGBAf(1, 1, 1, 1)), Vector3f(1.6f, 0, 5.0f),
                  Vector3f(1.4f, 2.5f, 1));

    // Renders this one camera directly, without RenderFrame. The last argument names the tag whose
    // value is compared between each object's shader and the replacement's sub-shaders.
    camera.StandaloneRender(0, replacement, "RenderType");
    const Frame frame = ReadFrame(device);
    std::string report = Compare("scene_frames_replacement_render_type", frame);
    const int32_t w = frame.width;
    const int32_t h = frame.height;
    // The three samples lie at half height, each within one of the squares. The untagged square
    // would read 255,255,255 with its own shader, so finding the clear colour there proves that it
    // was skipped and not drawn unreplaced.
    report += " opaque " + Pixel(frame, w * 22 / 100, h / 2) + " transparent " + Pixel(frame, w / 2, h / 2) +
              " untagged " + Pixel(frame, w * 78 / 100, h / 2);
    Finish(report);
}

TEST(SceneFramesDeathTest, AReplacementShaderRenderByRenderType)
{
    // Sub-shaders are chosen by the "RenderType" of each material's shader.
    EXPECT_EXIT(RunAReplacementShaderRenderByRenderType(), ::testing::ExitedWithCode(0),
                "^ opaque 2[56],2[23][0-9],2[23][0-9] transparent 255,255,0 untagged 2[56],2[56],2[56]\n$");
}

// ---- Depth pass ------------------------------------------------------------------------------

// Colour for the camera, and a shadow-caster pass the depth pass draws with.
std::string CasterShader()
{
    // The colour written does not matter, since the depth pass has a target that keeps depth only.
    const char* const nothing = "out lowp vec4 fragColor;\n"
                                "void main() { fragColor = vec4(0.0); }\n";
    // The blended shader has no pass with the "ShadowCaster" light mode, so a caster and a glass
    // object differ in this as well as in their queue.
    return "Shader \"Test/Caster\" {\nProperties { _Color (\"Colour\", Color) = (1,1,1,1) }\nSubShader {\n"
           "  Tags { \"RenderType\" = \"Opaque\" }\n" +
           ProgramPass("", kColourVertex, kColourFragment) +
           ProgramPass("Tags { \"LightMode\" = \"ShadowCaster\" }", kPositionVertex, nothing) + "}\n}\n";
}

// Shows a depth texture bound as "_MainTex" in grey.
std::string DepthViewShader()
{
    const char* const vertex = "uniform highp mat4 glstate_matrix_mvp;\n"
                               "in highp vec4 _glesVertex;\n"
                               "in highp vec4 _glesMultiTexCoord0;\n"
                               "out highp vec2 uv;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; uv = "
                               "_glesMultiTexCoord0.xy; }\n";
    // The sampler is declared highp because sampler2D defaults to lowp in GLSL ES, which could
    // lose most of the depth's precision. Depth arrives in the red channel and is copied to all
    // three.
    const char* const fragment = "uniform highp sampler2D _MainTex;\n"
                                 "in highp vec2 uv;\n"
                                 "out lowp vec4 fragColor;\n"
                                 "void main() { fragColor = vec4(vec3(texture(_MainTex, uv).r), 1.0); }\n";
    // With the depth test always passing and no depth writes, the full-screen copy does not depend
    // on what the screen's depth buffer holds.
    return "Shader \"Test/DepthView\" {\nProperties { _MainTex (\"Depth\", 2D) = \"white\" {} }\nSubShader {\n" +
           ProgramPass("ZTest Always ZWrite Off", vertex, fragment) + "}\n}\n";
}

[[noreturn]] void RunADepthPassGrowsAwayFromTheCamera()
{
    GfxDeviceGLES& device = StartPlayer();
    Shader* caster = MakeShader(CasterShader());
    Shader* blended = MakeShader(BlendedShader());
    Material* depthView = MakeMaterial(MakeShader(DepthViewShader()), ColorRGBAf(1, 1, 1, 1));
    Mesh* plain = MakeMesh(Quad(kWhiteCorners));

    DisplayFramebufferGLES display;
    // The display's size is needed twice: for the aspect ratio that places the squares, and for a
    // depth texture with as many pixels as the screen.
    if (!GetMainDisplayFramebufferGLES(display))
        _exit(4);
    Camera& camera = MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0, 0, 0, 1));
    // All the distances used, from 2.5 to 12, lie between the planes. With the usual perspective
    // depth, 20 * (z - 2) / (18 * z), the squares at 3, 6 and 12 give about 0.37, 0.74 and 0.93,
    // greys near 94, 189 and 236, far enough apart to tell from rounding.
    camera.SetNear(2.0f);
    camera.SetFar(20.0f);
    // Three squares further and further away, placed and sized to take the same room on
    // the screen (a fifth of its width, centred at a quarter, a half and three quarters);
    // a glass square in front of the middle one is transparent and so left out of the depth.
    const float halfHeight = std::tan(camera.GetFieldOfView() * 0.5f * 3.14159265f / 180.0f);
    // Half the view's width at distance 1; multiplied by a distance, it gives half the width
    // visible there.
    const float halfWidth = halfHeight * static_cast<float>(display.width) / static_cast<float>(display.height);
    Material* grey = MakeMaterial(caster, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    const struct
    {
        const char* name;
        // Offset from the middle of the screen in halves of its width: -0.5 lands at (1 - 0.5) /
        // 2, a quarter of the way across.
        float screenX;
        float distance;
    } squares[] = {{"near", -0.5f, 3.0f}, {"middle", 0.0f, 6.0f}, {"far", 0.5f, 12.0f}};
    // Position and size both grow with distance, which cancels the perspective. The near square is
    // 0.4 * 3 = 1.2 half-widths wide where 6 are visible, a fifth; the far one is 4.8 out of 24, a
    // fifth again. Grey is thus the only thing that differs between them in the result.
    for (const auto& square : squares)
        AddMeshObject(square.name, plain, grey,
                      Vector3f(square.screenX * square.distance * halfWidth, 0, square.distance),
                      Vector3f(0.4f * square.distance * halfWidth, 0.8f * square.distance * halfHeight, 1));
    // Half the middle square's size on the screen and centred on its sample point. If it were
    // drawn into the depth, that sample would read about 57, darker than the near square's 94, and
    // the increasing check would fail.
    AddMeshObject("glass", plain, MakeMaterial(blended, ColorRGBAf(1, 0, 0, 0.5f)), Vector3f(0, 0, 2.5f),
                  Vector3f(0.2f * 2.5f * halfWidth, 0.4f * 2.5f * halfHeight, 1));

    auto* depth = static_cast<RenderTexture*>(
        CreateObjectOfClass(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Size and formats are set before Create, which makes the texture from them.
    depth->SetWidth(display.width);
    depth->SetHeight(display.height);
    depth->SetColorFormat(kRTFormatDepth);
    depth->SetDepthFormat(kDepthFormat24);
    if (!depth->Create())
        _exit(9);

    // The camera set up for its own render, its visible objects drawn by the depth pass
    // into the depth texture.
    if (!device.IsInsideFrame())
        device.BeginFrame();
    // From here on the steps of a camera render are done by hand, and their order matters: the
    // current camera first, then culling, then the target and its clear, then the camera's setup
    // of the pass context, and last the draw that uses both the culling results and that context.
    GetRenderManager().SetCurrentCamera(&camera);
    CullResults results;
    Camera::CullDefault(camera, results);
    RenderTexture::SetActive(depth);
    // Clears the depth texture made active just above. Depth 1 is the farthest value, so places
    // where nothing is drawn read as 255 in the final picture.
    device.Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    ShaderPassContext& context = *g_ShaderPassContext;
    camera.SetupRender(context, 0);
    // The default-made replace data carries no replacement shader, so the objects are drawn with
    // passes of their own shaders.
    RenderVisibleDepth(results.visibleRenderers, ShaderReplaceData(), false, context);
    results.SyncAllFences();

    // The depth in grey on the screen.
    RenderTexture::SetActive(nullptr);
    // Black is the opposite of the empty depth's white, so a copy that drew nothing would give 0
    // where the test wants 255.
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // The null destination is the screen, made active above; the depth view material supplies the
    // shader that turns depth into grey.
    Graphics::Blit(depth, nullptr, depthView, 0, true, -1, Vector2f(1, 1), Vector2f(0, 0));
    const Frame frame = ReadFrame(device);
    std::string report = Compare("scene_frames_depth_pass", frame);
    const int32_t w = frame.width;
    const int32_t h = frame.height;
    // The three squares' centres, from the near one to the far one, and the empty corner.
    const int32_t nearest = frame.At(w / 4, h / 2)[0];
    const int32_t middle = frame.At(w / 2, h / 2)[0];
    const int32_t farthest = frame.At(w * 3 / 4, h / 2)[0];
    // Taken in the middle of the width, two rows above the bottom edge. The middle square covers
    // only the central 40% of the height, so nothing was drawn here.
    const int32_t empty = frame.At(w / 2, 2)[0];
    // The comparisons are strict, so two squares with equal grey fail, and so does a far square
    // that cannot be told from the cleared background.
    report += " grey " + std::to_string(nearest) + " " + std::to_string(middle) + " " + std::to_string(farthest) +
              " " + std::to_string(empty) + " increasing " +
              std::to_string(nearest < middle && middle < farthest && farthest < empty);
    Finish(report);
}

TEST(SceneFramesDeathTest, ADepthPassGrowsAwayFromTheCamera)
{
    // The three greys are printed to help when a run fails, but the pattern accepts any numbers
    // for them; only their order and the background's 255 are fixed here.
    EXPECT_EXIT(RunADepthPassGrowsAwayFromTheCamera(), ::testing::ExitedWithCode(0),
                "^ grey [0-9]+ [0-9]+ [0-9]+ 255 increasing 1\n$");
}

} // namespace scene_frames_test
