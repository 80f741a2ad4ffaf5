// Skinned meshes and LOD groups in the real player: talvo-player runs headless over player
// data written in code, whose first scene holds everything the frames show (meshes,
// materials with baked GLSL ES shaders, renderers, legacy animation clips, the camera), and
// writes the chosen frames as PNGs, which are compared with golden images. The frame count
// puts the player on its stepped clock (1/60 s a refresh), so the clips reach the same times
// on any machine; each run has a home of its own and a set seed. Nothing here installs a
// hook: what moves is in the data.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Tests/PlayerDataWriter.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Animator/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/Animator/Tests/HumanoidTestSupport.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/LODGroup.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshTypes.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderBaking.h"
#include "Tests/Player/PlayerProcess.h"

namespace mesh_frames_test
{
using Talvo::Material;

// The objects of one scene file, each at its own path ID; references between them are
// written as (0, path ID) when the file is written.
class SceneFile
{
public:
    template <class T>
    T* Make()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        if (object == nullptr)
            _exit(30);
        Place(*object);
        return object;
    }

    void Place(Object& object)
    {
        m_Places[object.GetInstanceID()] = m_NextPathID;
        m_Objects.emplace_back(m_NextPathID++, &object);
    }

    // An active game object with a transform, below parent when given; its components are
    // added while it is inactive, so that none wakes in the writer.
    GameObject& NewObject(const char* name, GameObject* parent = nullptr, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* gameObject = Make<GameObject>();
        gameObject->SetName(name);
        Transform* transform = Add<Transform>(*gameObject);
        if (parent != nullptr)
            transform->SetParent(parent->QueryComponent<Transform>(), false);
        transform->SetLocalPosition(position);
        gameObject->SetSelfActiveInternal(true);
        return *gameObject;
    }

    template <class T>
    T* Add(GameObject& gameObject)
    {
        const bool active = gameObject.IsSelfActive();
        gameObject.SetSelfActiveInternal(false);
        EngineString error;
        T* component = static_cast<T*>(AddComponent(gameObject, T::kClassID, nullptr, &error));
        gameObject.SetSelfActiveInternal(active);
        if (component == nullptr)
        {
            std::fprintf(stderr, "cannot add %s: %s\n", T::GetClassNameStatic(), error.c_str());
            _exit(31);
        }
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component& each = gameObject.GetComponentAtIndex(i);
            if (m_Places.count(each.GetInstanceID()) == 0)
                Place(each);
        }
        return component;
    }

    void Write(SerializedFileWriter& writer) const
    {
        std::vector<DataReference> references;
        for (const auto& [pathID, object] : m_Objects)
            references.push_back({object, 0, pathID});
        for (const auto& [pathID, object] : m_Objects)
            AddObjectWithReferences(writer, pathID, *object, references);
    }

private:
    std::map<int32_t, int64_t> m_Places;
    std::vector<std::pair<int64_t, Object*>> m_Objects;
    int64_t m_NextPathID = 1;
};

// One pass of a GLSL ES program pair.
std::string ShaderText(const char* name, const char* tags, const char* state, const char* vertex,
                       const char* fragment)
{
    return std::string("Shader \"") + name + "\" {\n" +
           "SubShader {\n  Tags { " + tags + " }\n  Pass {\n    " + state +
           "\n    Cull Off\n    Program \"vp\" { SubProgram { \"#version 300 es\n#ifdef VERTEX\n" + vertex +
           "#endif\n#ifdef FRAGMENT\n" + fragment +
           "#endif\n\" } }\n    Program \"fp\" { SubProgram { \"\" } }\n  }\n}\n}\n";
}

// Vertex colours.
const char* const kColourVertex = "uniform highp mat4 glstate_matrix_mvp;\n"
                                  "in highp vec4 _glesVertex;\n"
                                  "in lowp vec4 _glesColor;\n"
                                  "out lowp vec4 colour;\n"
                                  "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; colour = _glesColor; }\n";
const char* const kColourFragment = "in lowp vec4 colour;\n"
                                    "out lowp vec4 fragColor;\n"
                                    "void main() { fragColor = colour; }\n";

// Vertex colours, their alpha scaled by the level's fade while a group fades (0 when it
// does not), blended over what is behind.
const char* const kFadeFragment = "uniform highp vec4 talvo_LODFade;\n"
                                  "in lowp vec4 colour;\n"
                                  "out lowp vec4 fragColor;\n"
                                  "void main() {\n"
                                  "  highp float fade = talvo_LODFade.x > 0.0 ? talvo_LODFade.x : 1.0;\n"
                                  "  fragColor = vec4(colour.rgb, colour.a * fade);\n"
                                  "}\n";

Shader* BakedShader(SceneFile& scene, const std::string& text)
{
    std::string baked;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    std::string error;
    if (!Vantrel::BakeShaderPrograms(text.data(), text.size(), baked, blob, error))
    {
        std::fprintf(stderr, "shader text: %s\n", error.c_str());
        _exit(33);
    }
    Shader* shader = scene.Make<Shader>();
    shader->SetBakedSource(baked.data(), baked.size(), blob);
    return shader;
}

Material* MakeMaterial(SceneFile& scene, Shader* shader, const char* name)
{
    Material* material = scene.Make<Material>();
    material->SetName(name);
    material->SetShader(shader);
    return material;
}

Camera& MakeCamera(SceneFile& scene, const Vector3f& position, const ColorRGBAf& background)
{
    GameObject& object = scene.NewObject("Main Camera", nullptr, position);
    Camera* camera = scene.Add<Camera>(object);
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(background);
    return *camera;
}

// A strip along x from 0 to `length`, `height` high, with `columns` + 1 vertex pairs.
struct Strip
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBAf> colours;
    std::vector<uint32_t> triangles;
};

Strip MakeStrip(float length, float height, int columns, const ColorRGBAf& from, const ColorRGBAf& to)
{
    Strip strip;
    for (int c = 0; c <= columns; ++c)
    {
        const float t = float(c) / float(columns);
        const ColorRGBAf colour(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                                from.b + (to.b - from.b) * t, 1.0f);
        for (int row = 0; row < 2; ++row)
        {
            strip.positions.push_back(Vector3f(length * t, row == 0 ? -height * 0.5f : height * 0.5f, 0.0f));
            strip.normals.push_back(Vector3f(0, 0, -1));
            strip.colours.push_back(colour);
        }
        if (c < columns)
        {
            const uint32_t i = uint32_t(c * 2);
            for (uint32_t index : {i, i + 2, i + 1, i + 1, i + 2, i + 3})
                strip.triangles.push_back(index);
        }
    }
    return strip;
}

// A mesh of the strip with one blend shape (on a channel of that name, or unnamed) that lifts
// each vertex of its top edge by slope times its x, so its right end most.
Mesh* MakeLiftingStrip(SceneFile& scene, const char* name, const Strip& strip, float slope, const char* channelName)
{
    Mesh* mesh = scene.Make<Mesh>();
    mesh->SetName(name);
    mesh->SetVertices(strip.positions.data(), uint32_t(strip.positions.size()));
    mesh->SetNormals(strip.normals.data(), uint32_t(strip.normals.size()));
    mesh->SetColors(strip.colours.data(), uint32_t(strip.colours.size()));
    mesh->SetTriangles(strip.triangles.data(), uint32_t(strip.triangles.size()), 0, kPrimitiveTriangles);
    BlendShapeData shapes;
    MeshBlendShape frame;
    frame.firstVertex = 0;
    frame.hasNormals = false;
    for (uint32_t v = 1; v < strip.positions.size(); v += 2)
    {
        BlendShapeVertex lift;
        lift.index = v;
        lift.vertex = Vector3f(0, slope * strip.positions[v].x, 0);
        shapes.vertices.push_back(lift);
    }
    frame.vertexCount = uint32_t(shapes.vertices.size());
    shapes.shapes.push_back(frame);
    shapes.fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    if (channelName != nullptr)
        channel.name.SetText(channelName, kMemString);
    channel.frameIndex = 0;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    mesh->GetBlendShapeData() = shapes;
    mesh->RecalculateBounds();
    return mesh;
}

// The player data's first scene ------------------------------------------------------------------

AnimationClip* MakeClip(SceneFile& scene, const char* name)
{
    AnimationClip* clip = scene.Make<AnimationClip>();
    clip->SetName(name);
    clip->SetLegacy(true);
    // Clamp forever: the clip holds its last pose.
    clip->SetWrapMode(8);
    return clip;
}

Animation* Animate(SceneFile& scene, GameObject& object, AnimationClip* clip)
{
    Animation* animation = scene.Add<Animation>(object);
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(clip));
    animation->SetClips(clips);
    animation->SetDefaultClip(clip);
    animation->SetPlayAutomatically(true);
    return animation;
}

// A two-bone arm (shoulder and elbow, 2 units apart) whose elbow a legacy clip bends from 0
// to 120 degrees over a second, and a flag whose one blend shape lifts its top edge's right
// end by 1.5 units, set to half its weight.
void WriteSkinnedScene(SerializedFileWriter& writer)
{
    SceneFile scene;
    MakeCamera(scene, Vector3f(0, 0, -10), ColorRGBAf(0.1f, 0.1f, 0.15f, 1.0f));
    Shader* shader = BakedShader(scene, ShaderText("Test/SkinnedColour", "\"Queue\" = \"Geometry\"", "ZWrite On",
                                                   kColourVertex, kColourFragment));
    Material* material = MakeMaterial(scene, shader, "Skin");

    // The arm's mesh, in the shoulder's space: each vertex follows the shoulder up to
    // x = 1.6, the elbow from 2.4, and both in between (two influences a vertex).
    const Strip strip = MakeStrip(4.0f, 0.6f, 10, ColorRGBAf(1.0f, 0.55f, 0.1f, 1), ColorRGBAf(0.2f, 0.4f, 1.0f, 1));
    Mesh* armMesh = scene.Make<Mesh>();
    armMesh->SetName("Arm");
    const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f().SetTranslate(Vector3f(-2, 0, 0))};
    armMesh->SetBindPose(poses, 2);
    std::vector<BoneInfluence> skin(strip.positions.size());
    for (size_t v = 0; v < skin.size(); ++v)
    {
        const float elbow = std::clamp((strip.positions[v].x - 1.6f) / 0.8f, 0.0f, 1.0f);
        skin[v].weight[0] = 1.0f - elbow;
        skin[v].weight[1] = elbow;
        skin[v].boneIndex[0] = 0;
        skin[v].boneIndex[1] = 1;
    }
    armMesh->SetBoneWeights(skin.data(), uint32_t(skin.size()));
    armMesh->SetVertices(strip.positions.data(), uint32_t(strip.positions.size()));
    armMesh->SetNormals(strip.normals.data(), uint32_t(strip.normals.size()));
    armMesh->SetColors(strip.colours.data(), uint32_t(strip.colours.size()));
    armMesh->SetTriangles(strip.triangles.data(), uint32_t(strip.triangles.size()), 0, kPrimitiveTriangles);
    armMesh->RecalculateBounds();

    GameObject& arm = scene.NewObject("Arm", nullptr, Vector3f(-3.5f, -1.5f, 0));
    GameObject& shoulder = scene.NewObject("Shoulder", &arm);
    GameObject& elbow = scene.NewObject("Elbow", &shoulder, Vector3f(2, 0, 0));
    SkinnedMeshRenderer* armRenderer = scene.Add<SkinnedMeshRenderer>(arm);
    armRenderer->SetMaterialCount(1);
    armRenderer->SetMaterial(0, PPtr<Material>(material));
    armRenderer->SetMesh(armMesh);
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(shoulder.QueryComponent<Transform>()));
    bones.push_back(PPtr<Transform>(elbow.QueryComponent<Transform>()));
    armRenderer->SetBones(bones);
    armRenderer->SetRootBone(shoulder.QueryComponent<Transform>());
    armRenderer->SetLocalBounds(AABB(Vector3f(2, 1, 0), Vector3f(3, 3, 1)));

    AnimationClip* bend = MakeClip(scene, "Bend");
    ClipQuaternionCurve rotation;
    rotation.path = "Shoulder/Elbow";
    for (const auto& [time, degrees] : {std::pair<float, float>{0.0f, 0.0f}, {1.0f, 120.0f}})
    {
        const float half = degrees * 3.14159265f / 360.0f;
        rotation.curve.GetKeys().push_back(QuaternionKeyframe(time, Quaternionf(0, 0, std::sin(half), std::cos(half))));
    }
    bend->GetRotationCurves().push_back(rotation);
    Animate(scene, arm, bend);

    // The flag: a 3 x 1 grid whose top edge the shape slants, lifting its right end most.
    const Strip flagStrip = MakeStrip(3.0f, 1.0f, 6, ColorRGBAf(0.2f, 0.9f, 0.3f, 1), ColorRGBAf(0.9f, 0.9f, 0.2f, 1));
    Mesh* flagMesh = MakeLiftingStrip(scene, "Flag", flagStrip, 0.5f, nullptr);

    GameObject& flag = scene.NewObject("Flag", nullptr, Vector3f(1.5f, -3.0f, 0));
    SkinnedMeshRenderer* flagRenderer = scene.Add<SkinnedMeshRenderer>(flag);
    flagRenderer->SetMaterialCount(1);
    flagRenderer->SetMaterial(0, PPtr<Material>(material));
    flagRenderer->SetMesh(flagMesh);
    flagRenderer->SetBlendShapeWeight(0, 50.0f);
    scene.Write(writer);
}

// A legacy clip read from the player data whose one curve drives a skinned renderer's blend
// shape by name ("blendShape.Lift"): the flag's top edge lifts from flat to the whole shape
// over a second, with no weight set in the scene.
void WriteBlendShapeClipScene(SerializedFileWriter& writer)
{
    SceneFile scene;
    MakeCamera(scene, Vector3f(0, 0, -10), ColorRGBAf(0.1f, 0.1f, 0.15f, 1.0f));
    Shader* shader = BakedShader(scene, ShaderText("Test/BlendShapeColour", "\"Queue\" = \"Geometry\"", "ZWrite On",
                                                   kColourVertex, kColourFragment));
    Material* material = MakeMaterial(scene, shader, "Flag");

    const Strip strip = MakeStrip(6.0f, 2.0f, 12, ColorRGBAf(0.2f, 0.9f, 0.3f, 1), ColorRGBAf(0.9f, 0.9f, 0.2f, 1));
    // The shape lifts the top edge, its right end most: 2.5 units at the whole weight.
    Mesh* mesh = MakeLiftingStrip(scene, "Banner", strip, 2.5f / 6.0f, "Lift");

    GameObject& flag = scene.NewObject("Banner", nullptr, Vector3f(-3.0f, -2.0f, 0));
    SkinnedMeshRenderer* renderer = scene.Add<SkinnedMeshRenderer>(flag);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, PPtr<Material>(material));
    renderer->SetMesh(mesh);
    renderer->SetLocalBounds(AABB(Vector3f(3, 1.5f, 0), Vector3f(3.5f, 3, 1)));

    AnimationClip* wave = MakeClip(scene, "Wave");
    ClipFloatCurve weight;
    weight.classID = SkinnedMeshRenderer::kClassID;
    weight.attribute = "blendShape.Lift";
    weight.curve.GetKeys().push_back(Keyframe(0.0f, 0.0f));
    weight.curve.GetKeys().push_back(Keyframe(1.0f, 100.0f));
    wave->GetFloatCurves().push_back(weight);
    Animate(scene, flag, wave);
    scene.Write(writer);
}

// A humanoid without a transform hierarchy walking on the spot (the walk's root motion not
// applied), its two legs skinned through the animation module: each leg three boxes, one
// for each of its bones (the upper leg, the lower leg, the foot), every vertex wholly on its
// bone, seen from the side so that the legs swing left and right.
void AddLegBoxes(int32_t node, const ColorRGBAf& colour, std::vector<Vector3f>& positions,
                 std::vector<ColorRGBAf>& colours, std::vector<uint32_t>& triangles, std::vector<BoneInfluence>& skin,
                 uint32_t bone, Vector3f& rest)
{
    using animator_test::HumanoidNodes;
    const std::vector<animator_test::HumanoidNode>& layout = HumanoidNodes();
    // The bone's rest place and the child's: the box runs between them.
    Vector3f start(0, 0, 0);
    for (int32_t n = node; n > 0; n = layout[static_cast<size_t>(n)].parent)
        start += Vector3f(layout[static_cast<size_t>(n)].x, layout[static_cast<size_t>(n)].y, layout[static_cast<size_t>(n)].z);
    const animator_test::HumanoidNode* child = nullptr;
    for (const animator_test::HumanoidNode& each : layout)
        if (each.parent == node)
            child = &each;
    const Vector3f end = start + (child != nullptr ? Vector3f(child->x, child->y, child->z) : Vector3f(0, -0.05f, 0.15f));
    rest = start;
    const float h = 0.04f;
    const uint32_t first = static_cast<uint32_t>(positions.size());
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f from = (corner & 4) != 0 ? end : start;
        positions.push_back(from + Vector3f((corner & 1) != 0 ? h : -h, 0.0f, (corner & 2) != 0 ? h : -h));
        colours.push_back(colour);
        BoneInfluence influence;
        influence.weight[0] = 1.0f;
        influence.boneIndex[0] = static_cast<int32_t>(bone);
        skin.push_back(influence);
    }
    static const uint32_t kFaces[][4] = {{0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (const auto& face : kFaces)
        for (uint32_t index : {face[0], face[1], face[2], face[0], face[2], face[3]})
            triangles.push_back(first + index);
}

void WriteHumanoidSkinnedScene(SerializedFileWriter& writer)
{
    using namespace animator_test;
    SceneFile scene;
    Camera& camera = MakeCamera(scene, Vector3f(-1.5f, 0.5f, 0.0f), ColorRGBAf(0.1f, 0.1f, 0.15f, 1.0f));
    // Looking along +x: the walk's forward (+z) runs to the left of the frame.
    camera.GetGameObject().QueryComponent<Transform>()->SetLocalRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
    Shader* shader = BakedShader(scene, ShaderText("Test/HumanoidColour", "\"Queue\" = \"Geometry\"", "ZWrite On",
                                                   kColourVertex, kColourFragment));
    Material* material = MakeMaterial(scene, shader, "Legs");

    std::vector<Vector3f> positions;
    std::vector<ColorRGBAf> colours;
    std::vector<uint32_t> triangles;
    std::vector<BoneInfluence> skin;
    std::vector<Matrix4x4f> bindPoses;
    Mesh* mesh = scene.Make<Mesh>();
    mesh->SetName("Legs");
    const struct
    {
        const char* bone;
        ColorRGBAf colour;
    } bones[] = {
        {"LeftUpperLeg", ColorRGBAf(1.0f, 0.55f, 0.1f, 1)},  {"LeftLowerLeg", ColorRGBAf(0.9f, 0.4f, 0.1f, 1)},
        {"LeftFoot", ColorRGBAf(0.8f, 0.3f, 0.1f, 1)},       {"RightUpperLeg", ColorRGBAf(0.2f, 0.5f, 1.0f, 1)},
        {"RightLowerLeg", ColorRGBAf(0.2f, 0.4f, 0.9f, 1)}, {"RightFoot", ColorRGBAf(0.2f, 0.3f, 0.8f, 1)},
    };
    for (uint32_t b = 0; b < std::size(bones); ++b)
    {
        const int32_t node = HumanoidNodeOf(bones[b].bone);
        Vector3f rest;
        AddLegBoxes(node, bones[b].colour, positions, colours, triangles, skin, b, rest);
        // The bones rest unrotated: the bind pose moves the bone's place back to the origin.
        bindPoses.push_back(Matrix4x4f().SetTranslate(-rest));
        mesh->GetBoneNameHashes().push_back(HumanoidNodeID(node));
    }
    mesh->SetBindPose(bindPoses.data(), static_cast<uint32_t>(bindPoses.size()));
    mesh->SetBoneWeights(skin.data(), uint32_t(skin.size()));
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetColors(colours.data(), uint32_t(colours.size()));
    mesh->SetTriangles(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();

    AnimationClip* walk = scene.Make<AnimationClip>();
    walk->SetName("walk");
    SetHumanClip(*walk, HumanWalkCurves(), 2.0f, true);
    Avatar* avatar = scene.Make<Avatar>();
    avatar->SetName("Humanoid");
    const std::vector<uint8_t> avatarImage = BuildHumanoidAvatarImage();
    avatar->SetAvatarImage(avatarImage.data(), avatarImage.size());
    PelorinController* controller = scene.Make<PelorinController>();
    controller->SetName("Walk");
    ControllerSpec spec;
    StateSpec state = ClipState("Walk", 0);
    state.footIK = true;
    spec.states = {state};
    const std::vector<uint8_t> controllerImage = BuildControllerImage(spec);
    controller->SetControllerImage(controllerImage.data(), controllerImage.size());
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(walk));
    controller->SetAnimationClips(clips);

    GameObject& walker = scene.NewObject("Walker");
    Animator* animator = scene.Add<Animator>(walker);
    animator->SetHasTransformHierarchy(false);
    animator->SetAvatar(avatar);
    animator->SetController(controller);
    SkinnedMeshRenderer* renderer = scene.Add<SkinnedMeshRenderer>(walker);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, PPtr<Material>(material));
    renderer->SetMesh(mesh);
    renderer->SetLocalBounds(AABB(Vector3f(0, 0.5f, 0), Vector3f(1, 1, 1)));
    scene.Write(writer);
}

// A group of three levels at the origin (a green hexagon, a blue square, a red triangle)
// and the camera a legacy clip moves along z: far (level 2), then middle (level 1), then
// near, where level 0 cross-fades in over half a second.
constexpr float kFar = 8.0f;
constexpr float kMiddle = 4.0f;
constexpr float kNear = 1.5f;

Mesh* MakePolygon(SceneFile& scene, const char* name, int corners, float radius, const ColorRGBAf& colour)
{
    std::vector<Vector3f> positions{Vector3f(0, 0, 0)};
    std::vector<uint32_t> triangles;
    for (int i = 0; i < corners; ++i)
    {
        const float angle = 3.14159265f * (0.5f + 2.0f * float(i) / float(corners));
        positions.push_back(Vector3f(radius * std::cos(angle), radius * std::sin(angle), 0));
        for (uint32_t index : {0u, uint32_t(i + 1), uint32_t((i + 1) % corners + 1)})
            triangles.push_back(index);
    }
    Mesh* mesh = scene.Make<Mesh>();
    mesh->SetName(name);
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    const std::vector<ColorRGBAf> colours(positions.size(), colour);
    mesh->SetColors(colours.data(), uint32_t(colours.size()));
    mesh->SetTriangles(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

void WriteLODScene(SerializedFileWriter& writer)
{
    SceneFile scene;
    GameObject& cameraObject = MakeCamera(scene, Vector3f(0, 0, -kFar), ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f)).GetGameObject();
    Shader* shader = BakedShader(scene, ShaderText("Test/LODFade", "\"Queue\" = \"Transparent\"",
                                                   "ZWrite Off Blend SrcAlpha OneMinusSrcAlpha", kColourVertex,
                                                   kFadeFragment));
    Material* material = MakeMaterial(scene, shader, "Level");
    GameObject& groupObject = scene.NewObject("Group");
    const struct
    {
        const char* name;
        int corners;
        ColorRGBAf colour;
        float end;
        uint32_t fade;
    } levels[] = {
        {"Hexagon", 6, ColorRGBAf(0.2f, 0.9f, 0.2f, 1), 3.0f, kLODFadeCrossFade},
        {"Square", 4, ColorRGBAf(0.2f, 0.4f, 1.0f, 1), 6.0f, 0},
        {"Triangle", 3, ColorRGBAf(1.0f, 0.25f, 0.2f, 1), 12.0f, 0},
    };
    dynamic_array<LODLevel> stored(kMemTempAlloc);
    for (const auto& level : levels)
    {
        GameObject& object = scene.NewObject(level.name, &groupObject);
        object.QueryComponent<Transform>()->SetLocalScale(Vector3f(0.6f, 0.6f, 0.6f));
        MeshFilter* filter = scene.Add<MeshFilter>(object);
        filter->SetSharedMesh(MakePolygon(scene, level.name, level.corners, 1.0f, level.colour)->GetInstanceID());
        MeshRenderer* renderer = scene.Add<MeshRenderer>(object);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Material>(material));
        LODLevel lod;
        lod.end = level.end;
        lod.fade = level.fade;
        lod.renderers.push_back(PPtr<Renderer>(renderer->GetInstanceID()));
        stored.push_back(lod);
    }
    LODGroup* group = scene.Add<LODGroup>(groupObject);
    group->SetLevels(stored);
    group->SetFadeKind(LODGroup::kFadeByLevel);

    // The camera holds each distance for half a second, then moves at once.
    AnimationClip* walk = MakeClip(scene, "Approach");
    ClipVector3Curve position;
    for (const auto& [time, z] : {std::pair<float, float>{0.0f, -kFar}, {0.5f, -kFar}, {0.51f, -kMiddle},
                                  {1.0f, -kMiddle}, {1.01f, -kNear}, {5.0f, -kNear}})
        position.curve.GetKeys().push_back(Vector3Keyframe(time, Vector3f(0, 0, z)));
    walk->GetPositionCurves().push_back(position);
    Animate(scene, cameraObject, walk);
    scene.Write(writer);
}

// Running the player ------------------------------------------------------------------------------------

struct PlayerRun
{
    int status = -1;
    std::string output;
    std::string log;
};

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

PlayerRun RunPlayer(const std::filesystem::path& root, int frames, const std::string& pngFrames,
                    const std::string& extraArguments = "")
{
    PlayerRun run;
    const std::string log = (root / "player.log").string();
    // The process's exit leaves the system GL driver's and the managed images' process-lifetime
    // tables to the leak checker; these runs are about the frames.
    const std::string command = "" + player_process::OwnHome(root / "home") +
                                "TALVO_DATA_PATH='" + (root / "Data").string() + "' '" + TALVO_PLAYER_EXECUTABLE +
                                "' --headless --screen 200x150 --scale 1 " + player_process::kTestSeed + " --frames " +
                                std::to_string(frames) + " --png-frames " + pngFrames + " --png-folder '" +
                                root.string() + "' " + extraArguments + " 2>'" + log + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[512];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        run.output.append(buffer, read);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.log = ReadWhole(log);
    return run;
}

// The frame's PNG against the golden image of the same name; empty when they agree.
std::string CompareFrame(const char* folder, const std::filesystem::path& root, int frame, const char* golden)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame-%05d.png", frame);
    const std::string path = (root / name).string();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::string("no ") + name;
    unsigned char header[24] = {};
    const size_t got = std::fread(header, 1, sizeof(header), file);
    std::fclose(file);
    if (got != sizeof(header))
        return std::string("short ") + name;
    const auto be32 = [&](int at) {
        return int32_t(header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]);
    };
    const int32_t width = be32(16);
    const int32_t height = be32(20);
    std::vector<uint8_t> pixels;
    if (!golden_image::ReadPNG(path, width, height, pixels))
        return std::string("unreadable ") + name;
    return golden_image::CompareWithGolden(folder, golden, width, height, pixels, 8);
}

std::filesystem::path WriteData(const char* name, void (*scene)(SerializedFileWriter&), bool gpuSkinning = false)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    PlayerDataExtras extras;
    extras.firstScene = scene;
    // The scenes' shaders are GLSL ES 3.0 programs.
    extras.managers = [gpuSkinning](int32_t, Object& manager) {
        if (auto* build = ObjectCast<BuildSettings>(&manager))
        {
            SettingsVector<int32_t> apis;
            apis.push_back(kGfxRendererOpenGLES3x);
            build->SetGraphicsAPIs(apis);
        }
        if (auto* settings = ObjectCast<PlayerSettings>(&manager))
            settings->gpuSkinning = gpuSkinning;
    };
    const int status = RunInChild([&] { WritePlayerData((root / "Data").string(), (root / "unused.bundle").string(), extras); });
    EXPECT_EQ(0, status) << "writing the player data";
    return root;
}

// Lines of the player's output that report an error.
std::string ErrorLines(const std::string& output)
{
    std::string found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("rror") != std::string::npos || line.find("Unsupported") != std::string::npos || line.find("failed") != std::string::npos ||
            line.find("do not match") != std::string::npos || line.find("out of bounds") != std::string::npos)
            found += line + "\n";
    }
    return found;
}

TEST(SkinnedFrames, TheArmFollowsItsAnimatedBoneAndTheFlagIsBlendedHalfWay)
{
    const std::filesystem::path root = WriteData("talvo-skinned-frames", &WriteSkinnedScene);
    // The player presents every other refresh of 60 a second: at the 8th and 22nd frame
    // the clip is about a quarter and three quarters through.
    const PlayerRun run = RunPlayer(root, 50, "8,22");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", ErrorLines(run.output)) << run.output;
    EXPECT_EQ("", CompareFrame(TALVO_MESHES_GOLDEN_DIR, root, 8, "SkinnedFramesQuarter"));
    EXPECT_EQ("", CompareFrame(TALVO_MESHES_GOLDEN_DIR, root, 22, "SkinnedFramesThreeQuarters"));
    // Kept when something failed, for a look at the frames and the log.
    if (!HasFailure())
        std::filesystem::remove_all(root);
}

TEST(SkinnedFrames, AHumanoidWithoutTransformHierarchySkinsItsLegsThroughTheAnimationModule)
{
    const std::filesystem::path root = WriteData("talvo-humanoid-frames", &WriteHumanoidSkinnedScene);
    // Thirty frames a second over a one-second walk: half-way through and at its end the
    // feet stand furthest apart, one way, then the other.
    const PlayerRun run = RunPlayer(root, 70, "15,30");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", ErrorLines(run.output)) << run.output;
    EXPECT_EQ("", CompareFrame(TALVO_MESHES_GOLDEN_DIR, root, 15, "HumanoidSkinnedHalfWay"));
    EXPECT_EQ("", CompareFrame(TALVO_MESHES_GOLDEN_DIR, root, 30, "HumanoidSkinnedWhole"));
    if (!HasFailure())
        std::filesystem::remove_all(root);
}

// The player reads the clip and its blend-shape curve from its data and plays it: the
// banner's top edge stands a quarter lifted, then three quarters.
TEST(LegacyAnimationFrames, AClipFromThePlayerDataDrivesABlendShape)
{
    const std::filesystem::path root = WriteData("talvo-blend-shape-clip-frames", &WriteBlendShapeClipScene);
    // The player's folders are the run's own.
    setenv("HOME", root.c_str(), 1);
    const PlayerRun run = RunPlayer(root, 50, "8,22");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", ErrorLines(run.output)) << run.output;
    EXPECT_EQ("", CompareFrame(TALVO_MESHES_GOLDEN_DIR, root, 8, "BlendShapeClipQuarter"));
    EXPECT_EQ("", CompareFrame(TALVO_MESHES_GOLDEN_DIR, root, 22, "BlendShapeClipThreeQuarters"));
    if (!HasFailure())
        std::filesystem::remove_all(root);
}

// Per presented frame: number, draw calls, batches, triangles, vertices, SetPass calls.
std::map<int, std::vector<long>> ReadFrameStats(const std::filesystem::path& path)
{
    std::map<int, std::vector<long>> frames;
    std::istringstream lines(ReadWhole(path.string()));
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        int frame = 0;
        std::vector<long> values(5, 0);
        if (fields >> frame >> values[0] >> values[1] >> values[2] >> values[3] >> values[4])
            frames[frame] = values;
    }
    return frames;
}

// The same arm with device skinning asked for in the player settings: the OpenGL ES device
// skins it with transform feedback, and the frames equal the processor's goldens. That the
// device skinned it shows in the statistics: each skinning counts one draw of its vertices
// as points, which the processor's path does not.
TEST(GLESGpuSkinningFrames, TheDeviceSkinnedArmMatchesTheProcessorsFrames)
{
    const std::filesystem::path cpuRoot = WriteData("talvo-cpu-skinned-frames", &WriteSkinnedScene, false);
    const std::filesystem::path gpuRoot = WriteData("talvo-gpu-skinned-frames", &WriteSkinnedScene, true);
    const PlayerRun cpu = RunPlayer(cpuRoot, 50, "8,22", "--frame-stats '" + (cpuRoot / "stats.txt").string() + "'");
    const PlayerRun gpu = RunPlayer(gpuRoot, 50, "8,22", "--frame-stats '" + (gpuRoot / "stats.txt").string() + "'");
    ASSERT_EQ(0, cpu.status) << cpu.output << cpu.log;
    ASSERT_EQ(0, gpu.status) << gpu.output << gpu.log;
    EXPECT_EQ("", ErrorLines(gpu.output)) << gpu.output;
    EXPECT_EQ(std::string::npos, gpu.output.find("Transform Feedback")) << gpu.output;
    EXPECT_EQ("", CompareFrame(TALVO_MESHES_GOLDEN_DIR, gpuRoot, 8, "SkinnedFramesQuarter"));
    EXPECT_EQ("", CompareFrame(TALVO_MESHES_GOLDEN_DIR, gpuRoot, 22, "SkinnedFramesThreeQuarters"));

    const std::map<int, std::vector<long>> cpuStats = ReadFrameStats(cpuRoot / "stats.txt");
    const std::map<int, std::vector<long>> gpuStats = ReadFrameStats(gpuRoot / "stats.txt");
    for (int frame : {8, 22})
    {
        ASSERT_TRUE(cpuStats.count(frame) != 0 && gpuStats.count(frame) != 0) << frame;
        const std::vector<long>& c = cpuStats.at(frame);
        const std::vector<long>& g = gpuStats.at(frame);
        // More draw calls and batches, as many more points as vertices; the same SetPass calls.
        EXPECT_GT(g[0], c[0]) << frame;
        EXPECT_EQ(g[0] - c[0], g[1] - c[1]) << frame;
        EXPECT_GT(g[2], c[2]) << frame;
        EXPECT_EQ(g[2] - c[2], g[3] - c[3]) << frame;
        EXPECT_EQ(c[4], g[4]) << frame;
    }
    if (!HasFailure())
    {
        std::filesystem::remove_all(cpuRoot);
        std::filesystem::remove_all(gpuRoot);
    }
}

// The skinned scene's frames are the same bytes on a second run, with every job on the main
// thread and with six job workers (skinning, culling and sorting run on the workers).
TEST(DeterministicFrames, TheSkinnedArmIsTheSameOnEveryRunAndWorkerCount)
{
    const std::filesystem::path root = WriteData("talvo-deterministic-skinned", &WriteSkinnedScene);
    std::vector<std::string> frames[4];
    const char* const options[] = {"", "", "--job-workers 0", "--job-workers 6"};
    for (int run = 0; run < 4; ++run)
    {
        const PlayerRun ran = RunPlayer(root, 50, "8,22", options[run]);
        ASSERT_EQ(0, ran.status) << options[run] << "\n" << ran.output << ran.log;
        for (const char* frame : {"frame-00008.png", "frame-00022.png"})
            frames[run].push_back(ReadWhole((root / frame).string()));
    }
    ASSERT_FALSE(frames[0][0].empty());
    for (int run = 1; run < 4; ++run)
        EXPECT_TRUE(frames[run] == frames[0]) << "the run with '" << options[run] << "' drew other frames";
    if (!HasFailure())
        std::filesystem::remove_all(root);
}

TEST(LODFrames, TheGroupSwitchesLevelsWithTheDistanceAndCrossFades)
{
    const std::filesystem::path root = WriteData("talvo-lod-frames", &WriteLODScene);
    // Thirty frames a second: far until half a second, then the middle, then near from the
    // 31st frame, where the finer level fades in by a fifteenth a frame.
    const PlayerRun run = RunPlayer(root, 120, "8,23,36,55");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", ErrorLines(run.output)) << run.output;
    EXPECT_EQ("", CompareFrame(TALVO_CAMERA_GOLDEN_DIR, root, 8, "LODFramesFar"));
    EXPECT_EQ("", CompareFrame(TALVO_CAMERA_GOLDEN_DIR, root, 23, "LODFramesMiddle"));
    EXPECT_EQ("", CompareFrame(TALVO_CAMERA_GOLDEN_DIR, root, 36, "LODFramesCrossFade"));
    EXPECT_EQ("", CompareFrame(TALVO_CAMERA_GOLDEN_DIR, root, 55, "LODFramesNear"));
    if (!HasFailure())
        std::filesystem::remove_all(root);
}
} // namespace mesh_frames_test

