// Legacy animation's targets on the player's start-up path, over the OpenGL ES device and the
// scripting runtime with the test's own script assembly: a clip played by the player loop
// tints its renderer's own material (the frame is compared with a golden PNG,
// TALVO_WRITE_GOLDEN_IMAGES=1 writes it), sets a texture offset and a float property, sets a
// script's float and bool fields (the curve names the base script, the component is of a
// derived one), and fires an event into a method taking an AnimationEvent whose state
// sender is the playing state. The network provider registered by the class initialiser
// round-trips the live states, and a culling-type-1 component moved off screen leaves the
// scheduler's list and catches up when seen again. The test installs no hook.
//
// Start-up runs once per process, so the case runs in a child.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Classes/ManagedImages.h"
#include "Classes/Tests/PlayerFramesSupport.h"
#include "Managed/TalvoEngine/Animation.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntimeStartup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Time/TimeManager.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace legacy_animation_player
{
// What the event method saw.
struct HeardEvent
{
    int32_t calls = 0;
    float time = -1.0f;
    float floatParameter = 0.0f;
    int32_t source = -1;
    bool firedByLegacy = false;
    void* stateRecord = nullptr;
    std::string functionName;
};
HeardEvent g_Heard;

// The test's scripts: a lamp with a float and a bool field, and a brighter lamp derived
// from it, which is what the animated game object carries.
class Lamp : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Lamp, TalvoEngine::MonoBehaviour)
    Lamp() {}

    void OnStep(TalvoEngine::AnimationEvent* event)
    {
        ++g_Heard.calls;
        g_Heard.time = event->get_time();
        g_Heard.floatParameter = event->get_floatParameter();
        g_Heard.source = event->m_Source;
        g_Heard.firedByLegacy = event->get_isFiredByLegacy();
        TalvoEngine::AnimationState* sender = event->get_animationState();
        g_Heard.stateRecord = sender != nullptr ? sender->m_Native : nullptr;
        g_Heard.functionName = ScriptingStringToUTF8(event->get_functionName()).c_str();
    }
    void TwoArguments(int32_t, int32_t) {}

    float glow;
    bool lit;
};

class BrightLamp final : public Lamp
{
    AOT_CLASS(BrightLamp, Lamp)
    BrightLamp() {}
};
} // namespace legacy_animation_player

AOT_DEFINE_CLASS(legacy_animation_player::Lamp, "LegacyAnimationTest", "Lamp")
{
    AOT_FIELD(glow);
    AOT_FIELD(lit);
    AOT_METHOD(OnStep);
    AOT_METHOD(TwoArguments);
}

AOT_DEFINE_CLASS(legacy_animation_player::BrightLamp, "LegacyAnimationTest", "BrightLamp")
{
    d.Flags(aot::kTypeAttrSealed);
}

namespace legacy_animation_player_test
{
using namespace player_frames;
using namespace legacy_animation_player;
using Talvo::Material;

constexpr const char* kTestAssembly = "LegacyAnimationPlayer.dll";

const char* const kTintShader = "Shader \"Test/Tint\" {\nProperties { _Color (\"Colour\", Color) = (1,1,1,1) }\n"
                                "SubShader {\n  Pass {\n    Cull Off\n"
                                "    Program \"vp\" { SubProgram { \"#version 300 es\n#ifdef VERTEX\n"
                                "uniform highp mat4 glstate_matrix_mvp;\n"
                                "in highp vec4 _glesVertex;\n"
                                "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                                "#endif\n#ifdef FRAGMENT\n"
                                "uniform lowp vec4 _Color;\n"
                                "out lowp vec4 fragColor;\n"
                                "void main() { fragColor = _Color; }\n"
                                "#endif\n\" } }\n"
                                "    Program \"fp\" { SubProgram { \"\" } }\n  }\n}\n}\n";

// The player with graphics and the scripting runtime over the engine's assemblies and the
// test's.
GfxDeviceGLES& StartLegacyAnimationPlayer()
{
    RegisterManagedImages();
    aot::RegisterImage(kTestAssembly, {&Lamp::StaticClass, &BrightLamp::StaticClass});
    GfxDeviceGLES& device = StartPlayerAtSize(160, 120);
    if (!InitializeEngineGraphics())
        _exit(9);
    if (!InitializeScriptingRuntime(nullptr, nullptr, 0, nullptr))
        _exit(8);
    auto* manager = static_cast<MonoManager*>(
        CreateObjectOfClass(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->SetAssemblyNames({"TalvoEngine.dll", kTestAssembly});
    manager->AwakeAfterLoad(0);
    // The clock the player data's global managers would bring.
    SetGameManager(kTimeManagerManagerSlot, static_cast<GameManager*>(CreateObjectOfClass(
                                                TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
    return device;
}

Mesh* MakeSquare()
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    const uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
    mesh->SetVertices(positions, 4);
    mesh->SetTriangles(indices, 6, 0, 0);
    mesh->RecalculateBounds();
    return mesh;
}

GameObject& AddSquare(const char* name, Mesh* mesh, Material* material, const Vector3f& position, float size)
{
    GameObject* object = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", "Animation", nullptr);
    auto& transform = *static_cast<Transform*>(object->GetTransform());
    transform.SetPosition(position);
    transform.SetLocalScale(Vector3f(size, size, 1.0f));
    object->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer& renderer = *object->QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, material);
    return *object;
}

void AddConstantCurve(AnimationClip& clip, int32_t classID, const char* attribute, float value, Object* script = nullptr)
{
    ClipFloatCurve curve;
    curve.classID = classID;
    curve.attribute = attribute;
    if (script != nullptr)
        curve.script.reference = PPtr<Object>(script);
    curve.curve.GetKeys().push_back(Keyframe(0.0f, value));
    clip.GetFloatCurves().push_back(curve);
}

AnimationClip& MakeLegacyClip(const char* name, int32_t wrap)
{
    auto* clip = static_cast<AnimationClip*>(
        CreateObjectOfClass(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->SetWrapMode(wrap);
    return *clip;
}

void Play(GameObject& object, AnimationClip& clip, int32_t cullingType)
{
    Animation& animation = *object.QueryComponent<Animation>();
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(&clip));
    animation.SetClips(clips);
    animation.SetCullingType(cullingType);
    animation.Play(clip.GetName(), kStopSameLayer);
}

std::string Near(const char* what, float value, float expected)
{
    return std::fabs(value - expected) <= 1e-4f ? "" : std::string(" ") + what + "=" + std::to_string(value);
}

[[noreturn]] void RunLegacyTargetsInThePlayer()
{
    GfxDeviceGLES& device = StartLegacyAnimationPlayer();
    LogCapture log;
    std::string report;
    if (GetIAnimationStateNetworkProvider() == nullptr)
        report += " no network provider";

    Shader* shader = BakeShaderText(kTintShader);
    Mesh* square = MakeSquare();
    Camera& camera = MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.1f, 0.1f, 0.15f, 1));
    camera.SetFar(50.0f);

    // The lamp: a white square whose clip tints it, with the derived lamp script.
    Material* white = Material::CreateMaterial(shader, 0);
    white->SetColor(GetPropertyNameID("_Color"), ColorRGBAf(1, 1, 1, 1));
    GameObject& lamp = AddSquare("lamp", square, white, Vector3f(-1.0f, 0.0f, 6.0f), 2.5f);
    ScriptingObjectRef wrapper = AddComponentFromScripting(lamp, aot::TypeObjectOf<BrightLamp>());
    auto* script = static_cast<BrightLamp*>(wrapper);
    auto* lampScript =
        static_cast<MonoScript*>(CreateObjectOfClass(MonoScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    lampScript->InitializeFromClass(Lamp::StaticClass());
    lampScript->AwakeAfterLoad(0);
    if (script == nullptr || lampScript->GetClass() != Lamp::StaticClass())
        report += " no lamp script";

    AnimationClip& glow = MakeLegacyClip("glow", kAnimationWrapClampForever);
    AddConstantCurve(glow, 21, "_Color.r", 1.0f);
    AddConstantCurve(glow, 21, "_Color.g", 0.5f);
    AddConstantCurve(glow, 21, "_Color.b", 0.1f);
    AddConstantCurve(glow, 21, "_MainTex.ox", 0.25f);
    AddConstantCurve(glow, 21, "_Glossiness", 0.75f);
    AddConstantCurve(glow, 114, "glow", 0.6f, lampScript);
    AddConstantCurve(glow, 114, "lit", 1.0f, lampScript);
    AnimationEvent step;
    step.time = 0.0f;
    step.functionName = "OnStep";
    step.floatParameter = 2.5f;
    glow.GetEvents().push_back(step);
    AnimationEvent refused = step;
    refused.functionName = "TwoArguments";
    glow.GetEvents().push_back(refused);
    glow.AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    Play(lamp, glow, 0);

    // The wanderer: animated only while seen.
    Material* grey = Material::CreateMaterial(shader, 0);
    GameObject& wanderer = AddSquare("wanderer", square, grey, Vector3f(1.5f, 0.0f, 6.0f), 1.5f);
    AnimationClip& shade = MakeLegacyClip("shade", kAnimationWrapLoop);
    AddConstantCurve(shade, 21, "_Color.b", 0.9f);
    AddConstantCurve(shade, 21, "_Color.g", 0.6f);
    shade.AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    Play(wanderer, shade, 1);
    Animation& culled = *wanderer.QueryComponent<Animation>();

    for (int frame = 0; frame < 4; ++frame)
        PlayerLoop();

    // The renderer's own material holds the sampled values; the shared one is untouched.
    MeshRenderer& renderer = *lamp.QueryComponent<MeshRenderer>();
    Material* own = renderer.GetMaterialReference(0);
    if (own == white || own == nullptr)
        report += " no material copy";
    else
    {
        const ColorRGBAf colour = own->GetColor(GetPropertyNameID("_Color"));
        report += Near("r", colour.r, 1.0f) + Near("g", colour.g, 0.5f) + Near("b", colour.b, 0.1f);
        report += Near("gloss", own->GetFloat(GetPropertyNameID("_Glossiness")), 0.75f);
        const ShaderPropertySheet& sheet = own->GetProperties();
        const int32_t st = sheet.FindVector(GetPropertyNameID("_MainTex_ST"));
        report += st < 0 ? " no texture offset" : Near("offset", sheet.GetVectorAtOffset(st).z, 0.25f);
    }
    report += Near("white", white->GetColor(GetPropertyNameID("_Color")).g, 1.0f);
    if (script != nullptr)
    {
        report += Near("glow", script->glow, 0.6f);
        if (!script->lit)
            report += " not lit";
    }

    // The event: once, with its values, fired by the legacy state that plays.
    Animation& animation = *lamp.QueryComponent<Animation>();
    if (g_Heard.calls != 1)
        report += " event calls " + std::to_string(g_Heard.calls);
    if (g_Heard.functionName != "OnStep" || g_Heard.source != 1 || !g_Heard.firedByLegacy)
        report += " event " + g_Heard.functionName + " source " + std::to_string(g_Heard.source);
    report += Near("event float", g_Heard.floatParameter, 2.5f);
    if (g_Heard.stateRecord != animation.FindStateByName("glow"))
        report += " state sender";
    if (!log.Contains("Failed to call AnimationEvent TwoArguments of class BrightLamp.\nThe function must have "
                      "either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object "
                      "and AnimationEvent."))
        report += " no failure message";

    // The network provider round-trips the live states.
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    if (provider != nullptr)
    {
        AnimationStateRecord record[2] = {};
        if (provider->GetStateCount(animation) != 1)
            report += " state count";
        provider->GetStates(animation, record, 2);
        if (record[0].enabled != 1 || record[0].weight != 1.0f || !(record[0].time > 0.0f))
            report += " states read";
        record[0].weight = 0.5f;
        record[0].time = 0.125f;
        provider->SetStates(animation, record, 1);
        AnimationStateRecord back[1] = {};
        provider->GetStates(animation, back, 1);
        if (back[0].weight != 0.5f || back[0].time != 0.125f)
            report += " states written";
        record[0].weight = 1.0f;
        provider->SetStates(animation, record, 1);
    }

    // Seen: listed and animated. Off screen: out of the list, its state standing still.
    if (culled.GetSchedulerList() != 0 || !culled.IsVisible())
        report += " culled component not listed while seen";
    auto& wandererTransform = *static_cast<Transform*>(wanderer.GetTransform());
    wandererTransform.SetPosition(Vector3f(40.0f, 0.0f, 6.0f));
    PlayerLoop();
    PlayerLoop();
    if (culled.GetSchedulerList() != -1)
        report += " culled component still listed off screen";
    AnimationState& shading = *culled.FindStateByName("shade");
    const double stoodAt = shading.GetTime();
    for (int frame = 0; frame < 3; ++frame)
        PlayerLoop();
    if (shading.GetTime() != stoodAt)
        report += " advanced while unseen";
    // Back on screen: it rejoins in the frame that sees it and catches up at once.
    wandererTransform.SetPosition(Vector3f(1.5f, 0.0f, 6.0f));
    PlayerLoop();
    const double caughtUp = shading.GetTime();
    if (culled.GetSchedulerList() != 0)
        report += " culled component not back";
    if (!(caughtUp > stoodAt) || std::fabs(shading.GetLastGlobalTime() - GetTimeManager().GetCurTime()) > 1e-9)
        report += " no catch-up";

    PlayerLoop();
    const Frame frame = ReadFrame(device);
    report += Compare("legacy_animation_lamp", frame);
    Finish(report);
}

TEST(LegacyAnimationPlayerDeathTest, LegacyClipsAnimateMaterialsScriptsEventsAndCulledComponents)
{
    EXPECT_EXIT(RunLegacyTargetsInThePlayer(), ::testing::ExitedWithCode(0),
                "^ok\n$");
}
} // namespace legacy_animation_player_test
