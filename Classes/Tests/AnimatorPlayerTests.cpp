// Animators on the player's real start-up path, over player data written by the test with
// the data builder's writers: a scene whose first Animator plays a controller (Idle, and
// Move: a 1D blend tree of two clips moving a child and tinting a renderer) that a script
// triggers with Animator.SetTrigger("Go") at its fifth frame; a UI button with the
// animation transition whose Animator plays the four trigger states scaling it, pressed by
// a touch; and an Animator with neither controller nor avatar. The director runs the
// Animators' two steps in the player loop; the test installs no hook. A camera clears the
// screen and the canvas draws with the game's "UI/Default", so that talvo-player over the
// data kept on request shows the button at each state's scale. Start-up runs once per
// process, so the case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/SceneFileWriter.h"
#include "Classes/Tests/SteppedPlayerRun.h"
#include "Classes/UI/TalvoView.h"
#include "Managed/TalvoEngine/Animator.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Animator/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Tools/DataBuilder/AnimatorData.h"
#include "Tools/DataBuilder/DataFile.h"
#include "Tools/DataBuilder/PlayerDataBuild.h"

extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

// The test's script: sets the trigger "Go" on its Animator at the frame it stores.
namespace AnimatorPlayerTest
{
class TriggerAtFrame final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(TriggerAtFrame, TalvoEngine::MonoBehaviour)
    TriggerAtFrame() {}

    void Update()
    {
        if (++frames != triggerFrame)
            return;
        if (TalvoEngine::Animator* animator = GetComponent<TalvoEngine::Animator>())
            animator->SetTrigger(AOT_STRING("Go"));
    }

    int32_t triggerFrame;
    int32_t frames;
};
AOT_DEFINE_CLASS(TriggerAtFrame, "AnimatorPlayerTest", "TriggerAtFrame")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(triggerFrame);
    AOT_FIELD(frames);
    AOT_METHOD(Update).Flags(aot::kMethodPrivate);
}
} // namespace AnimatorPlayerTest

namespace animator_player_test
{
using namespace animator_test;

constexpr const char* kTestAssembly = "AnimatorPlayerTest.dll";
constexpr const char* kUIAssembly = "TalvoEngine.UI.dll";
constexpr const char* kUINamespace = "TalvoEngine.UI";
constexpr int32_t kTriggerFrame = 5;
// The button's scale in each of its four states.
constexpr float kNormalScale = 1.0f;
constexpr float kHighlightedScale = 1.1f;
constexpr float kPressedScale = 0.8f;
constexpr float kDisabledScale = 0.5f;

void RegisterTestImage()
{
    aot::RegisterImage(kTestAssembly, {&AnimatorPlayerTest::TriggerAtFrame::StaticClass});
}

AnimationClip* NewClip(PlayerDataBuild& build, const char* name, const std::vector<CurveSpec>& curves)
{
    AnimationClip* clip = build.Make<AnimationClip>();
    clip->SetName(name);
    SetDenseMuscleClip(*clip, curves, 1.0f, true);
    return clip;
}

// The lamp's colour red channel on the renderer's material.
GenericBinding LampRed()
{
    GenericBinding binding;
    CreateGenericBinding(*GetAnimationBindingCache(), "Lamp", MeshRenderer::kClassID, 0, "material._Color.r", false,
                         binding);
    return binding;
}

// The walker: an Animator whose controller has Idle and Move (a 1D blend over "Blend" of
// a slow and a fast clip, each a second long: the arm's x from 0 to 1 or to 3, the lamp's
// red at 1 or 0), its trigger script, the arm and the lamp.
void AddWalker(SceneBuilder& scene, bool withScript)
{
    PlayerDataBuild& build = scene.Build();
    GameObject& walker = scene.Object("Walker");
    GameObject& arm = scene.Object("Arm", &walker);
    GameObject& lamp = scene.Object("Lamp", &walker);
    TransformOf(arm).SetLocalPosition(Vector3f(9.0f, 0.0f, 0.0f));
    // The lamp's material names the colour the clips tint.
    Talvo::Material* white = build.Make<Talvo::Material>();
    white->SetName("Lamp White");
    white->GetSavedProperties().m_Colors[GetPropertyNameID("_Color")] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    scene.AddAsset(*white);
    if (MeshRenderer* renderer = scene.Add<MeshRenderer>(lamp))
    {
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Talvo::Material>(white));
    }

    const GenericBinding armPosition = ChannelBinding("Arm", kBindTransformPosition);
    AnimationClip* rest = NewClip(build, "rest", {Curves(armPosition, {{0, 0}, {0, 0}, {0, 0}}), Curves(LampRed(), {{1, 1}})});
    AnimationClip* slow = NewClip(build, "slow", {Curves(armPosition, {{0, 1}, {0, 0}, {0, 0}}), Curves(LampRed(), {{1, 1}})});
    AnimationClip* fast = NewClip(build, "fast", {Curves(armPosition, {{0, 3}, {0, 0}, {0, 0}}), Curves(LampRed(), {{0, 0}})});
    for (AnimationClip* clip : {rest, slow, fast})
        AddAnimationClip(scene, *clip);

    ControllerSpec spec;
    spec.parameters = {Parameter("Go", kValueTrigger), Parameter("Blend", kValueFloat, 0.5f)};
    spec.states = {ClipState("Idle", 0), BlendState("Move", "Blend", {1, 2}, {0.0f, 1.0f})};
    spec.transitions = {TriggerTransition(0, 1, "Go", 0.0f)};
    PelorinController* controller = AddAnimatorController(scene, "Walker Controller", BuildControllerImage(spec), {rest, slow, fast});
    AddAnimator(scene, walker, controller, nullptr);
    ScriptFields fields;
    fields.Int(kTriggerFrame).Int(0);
    if (withScript)
        scene.AddScript(walker, "TriggerAtFrame", fields, kTestAssembly, "AnimatorPlayerTest");
}

// The button: on an overlay canvas with its raycaster and an event system, an image, the
// button (animation transition, the four default trigger names) and an Animator playing one
// state per trigger, each scaling the button.
void AddButton(SceneBuilder& scene)
{
    PlayerDataBuild& build = scene.Build();
    GameObject& events = scene.Object("EventSystem");
    ScriptFields system;
    system.Reference(nullptr).Bool(true).Int(5);
    scene.AddScript(events, "EventSystem", system, kUIAssembly, kUINamespace);
    ScriptFields standalone;
    standalone.Text("Horizontal").Text("Vertical").Text("Submit").Text("Cancel").Float(10.0f).Float(0.5f).Bool(false);
    scene.AddScript(events, "StandaloneInputModule", standalone, kUIAssembly, kUINamespace);
    ScriptFields touch;
    touch.Bool(false);
    scene.AddScript(events, "TouchInputModule", touch, kUIAssembly, kUINamespace);

    GameObject& canvasObject = scene.UIObject("Canvas", nullptr, 320.0f, 568.0f);
    if (UI::Canvas* canvas = scene.Add<UI::Canvas>(canvasObject))
        canvas->SetStoredRenderMode(0);
    ScriptFields raycaster;
    raycaster.Bool(true).Int(0).Int(-1);
    scene.AddScript(canvasObject, "GraphicRaycaster", raycaster, kUIAssembly, kUINamespace);

    // Small enough that its scale shows in a frame; the touch lands on its centre.
    GameObject& button = scene.UIObject("Button", &canvasObject, 160.0f, 80.0f);
    scene.Add<UI::CanvasRenderer>(button);
    ScriptFields image;
    image.Reference(nullptr).Colour(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)).Bool(true).Int(0).Text("");
    image.Reference(nullptr).Int(0).Bool(false).Bool(true).Int(4).Float(1.0f).Bool(true).Int(0);
    Component* graphic = scene.AddScript(button, "Image", image, kUIAssembly, kUINamespace);
    ScriptFields selectable;
    selectable.Int(0).Reference(nullptr).Reference(nullptr).Reference(nullptr).Reference(nullptr);
    constexpr int32_t kAnimationTransition = 3;
    selectable.Int(kAnimationTransition);
    selectable.Colour(ColorRGBAf(1, 1, 1, 1)).Colour(ColorRGBAf(1, 1, 1, 1)).Colour(ColorRGBAf(1, 1, 1, 1));
    selectable.Colour(ColorRGBAf(1, 1, 1, 1)).Float(1.0f).Float(0.1f);
    selectable.Reference(nullptr).Reference(nullptr).Reference(nullptr);
    selectable.Text("Normal").Text("Highlighted").Text("Pressed").Text("Disabled");
    selectable.Bool(true).Reference(graphic);
    selectable.Int(0).Text(""); // no click listeners
    scene.AddScript(button, "Button", selectable, kUIAssembly, kUINamespace);

    const GenericBinding scale = ChannelBinding("", kBindTransformScale);
    std::vector<AnimationClip*> clips;
    const struct
    {
        const char* name;
        float scale;
    } states[] = {{"Normal", kNormalScale}, {"Highlighted", kHighlightedScale}, {"Pressed", kPressedScale},
                  {"Disabled", kDisabledScale}};
    ControllerSpec spec;
    for (uint32_t i = 0; i < 4; ++i)
    {
        const float s = states[i].scale;
        AnimationClip* clip = NewClip(build, states[i].name, {Curves(scale, {{s, s}, {s, s}, {1, 1}})});
        AddAnimationClip(scene, *clip);
        clips.push_back(clip);
        spec.parameters.push_back(Parameter(states[i].name, kValueTrigger));
        spec.states.push_back(ClipState(states[i].name, static_cast<int32_t>(i)));
        spec.transitions.push_back(TriggerTransition(-1, i, states[i].name, 0.0f));
    }
    PelorinController* controller = AddAnimatorController(scene, "Button States", BuildControllerImage(spec), clips);
    AddAnimator(scene, button, controller, nullptr);
}

// The camera that clears the screen behind the overlay canvas (nothing else draws).
void AddCamera(SceneBuilder& scene)
{
    GameObject& object = scene.Object("Camera");
    if (Camera* camera = scene.Add<Camera>(object))
    {
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.2f, 1.0f));
    }
}

// An Animator with nothing to play, over a child it must leave alone.
void AddStill(SceneBuilder& scene)
{
    GameObject& still = scene.Object("Still");
    GameObject& pin = scene.Object("Pin", &still);
    TransformOf(pin).SetLocalPosition(Vector3f(7.0f, 0.0f, 0.0f));
    AddAnimator(scene, still, nullptr, nullptr);
}

// The scene as level0, over the data the player-data writer made.
void WriteAnimatorScene(const std::string& data, bool withScript = true)
{
    PlayerDataBuild build;
    DataFile& file = build.File("level0");
    SceneBuilder scene(build, file);
    AddWalker(scene, withScript);
    AddButton(scene);
    AddStill(scene);
    AddCamera(scene);
    std::string error;
    if (build.Failed() || !file.Write(data, error))
    {
        std::fprintf(stderr, "scene not written: %s %s\n", build.Error().c_str(), error.c_str());
        _exit(30);
    }
}

GameObject* FindNamed(const char* name)
{
    struct Search
    {
        const char* name;
        GameObject* found;
    } search{name, nullptr};
    ForEachLoadedObject(
        [](int32_t, Object* object, void* userData)
        {
            Search& wanted = *static_cast<Search*>(userData);
            GameObject* go = ObjectCast<GameObject>(object);
            if (go != nullptr && std::string(go->GetName()) == wanted.name)
                wanted.found = go;
        },
        &search);
    return search.found;
}

// The shader the canvas draws with, found by its name.
std::vector<std::pair<Shader*, std::string>> UIShaderForTheNameMap()
{
    return {{player_scene_file::BakeForPlayerData(player_scene_file::ReadBuiltinShader("UI-Default.shader")), "UI/Default"}};
}

std::string Near(const char* what, float value, float expected, float tolerance = 1e-3f)
{
    return std::fabs(value - expected) <= tolerance ? "" : std::string(" ") + what + "=" + std::to_string(value) +
                                                               " (expected " + std::to_string(expected) + ")";
}

// The player over the data, frame by frame; prints "ok" or what went wrong, then exits.
[[noreturn]] void RunAnimatorPlayer(const std::string& data)
{
    RegisterTestImage();
    LogCapture log;
    UseSteppedPlayerRun();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    std::string report;
    if (FindClassInfo(Animator::kClassID) == nullptr || FindClassInfo(PelorinController::kClassID) == nullptr ||
        FindClassInfo(Avatar::kClassID) == nullptr)
        report += " animator classes not registered";

    GameObject* walker = FindNamed("Walker");
    GameObject* arm = FindNamed("Arm");
    GameObject* lamp = FindNamed("Lamp");
    GameObject* button = FindNamed("Button");
    GameObject* still = FindNamed("Still");
    GameObject* pin = FindNamed("Pin");
    if (walker == nullptr || arm == nullptr || lamp == nullptr || button == nullptr || still == nullptr || pin == nullptr)
    {
        std::fprintf(stderr, "scene objects missing\n");
        _exit(3);
    }
    Animator* walking = walker->QueryComponent<Animator>();
    Animator* pressing = button->QueryComponent<Animator>();
    Animator* idle = still->QueryComponent<Animator>();
    if (walking == nullptr || pressing == nullptr || idle == nullptr)
        _exit(4);

    // Before the script's frame the walker stands in Idle.
    for (int frame = 0; frame < kTriggerFrame - 1; ++frame)
        if (!RunPlayerFrame())
            _exit(5);
    AnimatorControllerPlayable* playable = walking->GetOwnControllerPlayable();
    AnimatorStateInfoRecord state;
    if (playable == nullptr || !playable->GetStateInfoOfKind(0, 0, state) ||
        state.identifiers[0] != pelorin::NameHash("Idle"))
        report += " walker not idle before its trigger";
    report += Near("idle arm", static_cast<Transform*>(arm->GetTransform())->GetLocalPosition().x, 0.0f);

    // The script sets the trigger; the next frames play the blend.
    for (int frame = 0; frame < 6; ++frame)
        if (!RunPlayerFrame())
            _exit(6);
    playable = walking->GetOwnControllerPlayable();
    if (playable == nullptr || !playable->GetStateInfoOfKind(0, 0, state) ||
        state.identifiers[0] != pelorin::NameHash("Move"))
        report += " walker did not move on its trigger";
    bool go = true;
    if (playable == nullptr || playable->GetBool(pelorin::NameHash("Go"), go) != kParameterDone || go)
        report += " trigger not consumed";
    // Half of each clip: x = 0.5 u + 0.5 * 3u at the clips' position u.
    const float u = state.normalizedTime - std::floor(state.normalizedTime);
    report += Near("arm", static_cast<Transform*>(arm->GetTransform())->GetLocalPosition().x, 2.0f * u, 0.02f);
    Renderer* renderer = lamp->QueryComponent<Renderer>();
    const ShaderPropertySheet* block =
        renderer != nullptr ? static_cast<const ShaderPropertySheet*>(renderer->GetPropertyBlock()) : nullptr;
    const int32_t colour = block != nullptr ? block->FindIndex(kShaderPropVector, GetPropertyNameID("_Color")) : -1;
    if (colour < 0)
        report += " lamp not tinted";
    else
        report += Near("lamp red", block->GetVectorAt(colour).x, 0.5f);

    // A touch on the button: its transition sets the Pressed trigger.
    uikit::Ref<uikit::Window> window = uikit::New<uikit::Window>(uikit::Rect{0, 0, 320, 568});
    uikit::Ref<TalvoView> view = uikit::New<TalvoView>(uikit::Rect{0, 0, 320, 568}, 1.0);
    window->AddSubview(view.Get());
    window->MakeKeyAndVisible();
    uikit::TouchInput finger;
    finger.finger = 3;
    finger.location = uikit::Point{160, 284};
    uikit::Application::Shared().HandleTouches({finger});
    for (int frame = 0; frame < 3; ++frame)
        if (!RunPlayerFrame())
            _exit(7);
    report += Near("pressed scale", static_cast<Transform*>(button->GetTransform())->GetLocalScale().x, kPressedScale);
    finger.phase = uikit::kTouchPhaseEnded;
    uikit::Application::Shared().HandleTouches({finger});
    for (int frame = 0; frame < 3; ++frame)
        if (!RunPlayerFrame())
            _exit(8);
    const float released = static_cast<Transform*>(button->GetTransform())->GetLocalScale().x;
    if (released == kPressedScale)
        report += " button still pressed after release";

    // The Animator with nothing to play is bound and leaves its child alone.
    if (!idle->IsBound() || idle->HasControllerBindings())
        report += " still animator not bound alone";
    report += Near("pin", static_cast<Transform*>(pin->GetTransform())->GetLocalPosition().x, 7.0f);

    // The animation classes resolve, and no trigger was set on a parameter that is missing.
    const char* const animationTypes[] = {"TalvoEngine.Animator", "TalvoEngine.AnimatorStateInfo",
                                          "TalvoEngine.AnimatorTransitionInfo", "TalvoEngine.AnimationEvent",
                                          "TalvoEngine.HumanBone", "TalvoEngine.SkeletonBone",
                                          "TalvoEngine.RuntimeAnimatorController", "TalvoEngine.AnimatorClipInfo",
                                          "TalvoEngine.SharedBetweenAnimatorsAttribute"};
    for (const std::string& message : log.Messages())
    {
        for (const char* type : animationTypes)
            if (message == std::string("Unable to find type [TalvoEngine.dll]") + type)
                report += " logged: " + message;
        if (message.find("Parameter '") != std::string::npos)
            report += " logged: " + message;
    }

    StopPlayerProgram();
    std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

// The same data with the job workers given: 30 frames of the stepped clock after the start
// (the script's trigger, the blend tree, the tint), then what the Animators wrote, bit for
// bit, into the file: the arm's and pin's positions, the lamp's red, the walker's state time.
[[noreturn]] void RecordAnimatorPlayer(const std::string& data, int workers, const std::string& file)
{
    RegisterTestImage();
    UseSteppedPlayerRun(workers);
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    GameObject* walker = FindNamed("Walker");
    GameObject* arm = FindNamed("Arm");
    GameObject* lamp = FindNamed("Lamp");
    GameObject* pin = FindNamed("Pin");
    if (walker == nullptr || arm == nullptr || lamp == nullptr || pin == nullptr || walker->QueryComponent<Animator>() == nullptr)
        _exit(3);
    for (int frame = 0; frame < 30; ++frame)
        if (!RunPlayerFrame())
            _exit(4);
    std::vector<float> values;
    const Vector3f armAt = static_cast<Transform*>(arm->GetTransform())->GetLocalPosition();
    const Vector3f pinAt = static_cast<Transform*>(pin->GetTransform())->GetLocalPosition();
    values.insert(values.end(), {armAt.x, armAt.y, armAt.z, pinAt.x, pinAt.y, pinAt.z});
    AnimatorControllerPlayable* playable = walker->QueryComponent<Animator>()->GetOwnControllerPlayable();
    AnimatorStateInfoRecord state;
    if (playable == nullptr || !playable->GetStateInfoOfKind(0, 0, state))
        _exit(5);
    values.push_back(state.normalizedTime);
    Renderer* renderer = lamp->QueryComponent<Renderer>();
    const ShaderPropertySheet* block =
        renderer != nullptr ? static_cast<const ShaderPropertySheet*>(renderer->GetPropertyBlock()) : nullptr;
    const int32_t colour = block != nullptr ? block->FindIndex(kShaderPropVector, GetPropertyNameID("_Color")) : -1;
    if (colour < 0)
        _exit(6);
    values.push_back(block->GetVectorAt(colour).x);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr || std::fwrite(values.data(), sizeof(float), values.size(), out) != values.size())
        _exit(7);
    std::fclose(out);
    StopPlayerProgram();
    std::fprintf(stderr, "recorded\n");
    std::fflush(nullptr);
    _exit(0);
}

std::string WriteAnimatorData(const std::filesystem::path& root)
{
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.assembly = kTestAssembly;
    extras.uiAssembly = true;
    extras.mappedShaders = &UIShaderForTheNameMap;
    EXPECT_EQ(0, RunInChild([&] {
        RegisterTestImage();
        WritePlayerData(data, (root / "forest.bundle").string(), extras);
        WriteAnimatorScene(data);
    }));
    setenv("HOME", root.c_str(), 1);
    return data;
}

TEST(AnimatorPlayerDeathTest, AnimatorsPlayTheirControllersAnswerTriggersAndDriveTheButtonsTransition)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-animator-" + std::to_string(getpid()));
    const std::string data = WriteAnimatorData(root);
    ASSERT_FALSE(HasFailure());

    EXPECT_EXIT(RunAnimatorPlayer(data), ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
    // TALVO_KEEP_PLAYER_DATA keeps the data and writes a copy without the test's assembly and
    // script (the program knows only its own images), to run talvo-player over it by hand.
    if (std::getenv("TALVO_KEEP_PLAYER_DATA") == nullptr)
    {
        std::filesystem::remove_all(root);
        return;
    }
    const std::string programData = (root / "ProgramData").string();
    PlayerDataExtras programExtras;
    programExtras.uiAssembly = true;
    programExtras.mappedShaders = &UIShaderForTheNameMap;
    ASSERT_EQ(0, RunInChild([&] {
        WritePlayerData(programData, (root / "forest.bundle").string(), programExtras);
        WriteAnimatorScene(programData, false);
    }));
    std::fprintf(stderr, "player data kept in %s, for talvo-player in %s\n", data.c_str(), programData.c_str());
}
// What the Animators drive is the same on a second run, with every job on the main thread and
// with six job workers.
TEST(DeterministicFrames, TheAnimatorsResultsAreTheSameOnEveryRunAndWorkerCount)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-deterministic-animator-" + std::to_string(getpid()));
    const std::string data = WriteAnimatorData(root);
    ASSERT_FALSE(HasFailure());
    ExpectTheSameOnEveryRunAndWorkerCount(root, [&](int workers, const std::string& file)
                                          { RecordAnimatorPlayer(data, workers, file); });
    std::filesystem::remove_all(root);
}
} // namespace animator_player_test
