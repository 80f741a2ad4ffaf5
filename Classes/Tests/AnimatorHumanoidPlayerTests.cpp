// Humanoid Animators on the player's real start-up path, over player data written by the
// test with the data builder's writers: a humanoid (the root and 24 human bones) whose
// controller plays a human walk on layer 0 with foot IK and has a second layer asking for an
// IK pass, with a state-machine behaviour on the walk state; on the walker a script that
// hears "OnAnimatorIK" and one with "OnAnimatorMove" (its root motion applied, so the
// script takes it over). A second humanoid applies the walk's root motion itself. The
// scripts and the behaviour log what they hear; the test counts those lines and reads the
// transforms. The test installs no hook. Start-up runs once per process, so the case runs in
// a child. The same humanoid without a transform hierarchy, skinning a mesh through the
// animation module, is drawn and compared with golden frames in MeshFramesTests
// (SkinnedFrames), which runs the program itself.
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
#include "Classes/Tests/SteppedPlayerRun.h"
#include "Managed/TalvoEngine/Animation.h"
#include "Managed/TalvoEngine/Animator.h"
#include "Managed/TalvoEngine/Coroutine.h"
#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/Playable.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Animator/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/Animator/Tests/HumanoidTestSupport.h"
#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Tools/DataBuilder/AnimatorData.h"
#include "Tools/DataBuilder/DataFile.h"
#include "Tools/DataBuilder/PlayerDataBuild.h"

extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

// The test's scripts and behaviour: each logs what it hears.
namespace HumanoidPlayerTest
{
using TalvoEngine::Animator;
using TalvoEngine::AnimatorStateInfo;

class IKListener final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(IKListener, TalvoEngine::MonoBehaviour)
    IKListener() {}

    void OnAnimatorIK(int32_t layer)
    {
        TalvoEngine::Debug::Log(layer == 0   ? AOT_STRING("heard OnAnimatorIK 0")
                                : layer == 1 ? AOT_STRING("heard OnAnimatorIK 1")
                                             : AOT_STRING("heard OnAnimatorIK other"));
    }
};
AOT_DEFINE_CLASS(IKListener, "HumanoidPlayerTest", "IKListener")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(OnAnimatorIK).Flags(aot::kMethodPrivate);
}

// Takes the root motion over and leaves the walker where it stands.
class MoveTaker final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(MoveTaker, TalvoEngine::MonoBehaviour)
    MoveTaker() {}

    void OnAnimatorMove() { TalvoEngine::Debug::Log(AOT_STRING("heard OnAnimatorMove")); }
};
AOT_DEFINE_CLASS(MoveTaker, "HumanoidPlayerTest", "MoveTaker")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(OnAnimatorMove).Flags(aot::kMethodPrivate);
}

class WalkListener final : public TalvoEngine::StateMachineBehaviour
{
    AOT_CLASS(WalkListener, TalvoEngine::StateMachineBehaviour)
    WalkListener() {}

    void OnStateEnter(Animator*, AnimatorStateInfo, int32_t layer) override
    {
        TalvoEngine::Debug::Log(layer == 0 ? AOT_STRING("heard OnStateEnter 0") : AOT_STRING("heard OnStateEnter other"));
    }
    void OnStateUpdate(Animator*, AnimatorStateInfo, int32_t layer) override
    {
        TalvoEngine::Debug::Log(layer == 0 ? AOT_STRING("heard OnStateUpdate 0") : AOT_STRING("heard OnStateUpdate other"));
    }
};
AOT_DEFINE_CLASS(WalkListener, "HumanoidPlayerTest", "WalkListener")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD_SIG(OnStateEnter, void (Self::*)(Animator*, AnimatorStateInfo, int32_t)).Virtual();
    AOT_METHOD_SIG(OnStateUpdate, void (Self::*)(Animator*, AnimatorStateInfo, int32_t)).Virtual();
}
} // namespace HumanoidPlayerTest

namespace humanoid_player_test
{
using namespace animator_test;

constexpr const char* kTestAssembly = "HumanoidPlayerTest.dll";
constexpr const char* kTestNamespace = "HumanoidPlayerTest";

void RegisterTestImage()
{
    aot::RegisterImage(kTestAssembly, {&HumanoidPlayerTest::IKListener::StaticClass,
                                       &HumanoidPlayerTest::MoveTaker::StaticClass,
                                       &HumanoidPlayerTest::WalkListener::StaticClass});
}

// The humanoid's hierarchy under a new root at x, each bone at its rest place.
GameObject& AddHumanoid(SceneBuilder& scene, const char* name, float x)
{
    const std::vector<HumanoidNode>& layout = HumanoidNodes();
    std::vector<GameObject*> objects(layout.size(), nullptr);
    objects[0] = &scene.Object(name);
    TransformOf(*objects[0]).SetLocalPosition(Vector3f(x, 0.0f, 0.0f));
    for (size_t i = 1; i < layout.size(); ++i)
    {
        objects[i] = &scene.Object(layout[i].name, objects[static_cast<size_t>(layout[i].parent)]);
        TransformOf(*objects[i]).SetLocalPosition(Vector3f(layout[i].x, layout[i].y, layout[i].z));
    }
    return *objects[0];
}

// The walk (layer 0, foot IK; layer 1 plays it too at no weight and asks for an IK pass),
// with the behaviour on layer 0's walk state when one is given.
PelorinController* AddWalkController(SceneBuilder& scene, const char* name, AnimationClip* walk, Object* behaviour)
{
    ControllerSpec spec;
    StateSpec state = ClipState("Walk", 0);
    state.footIK = true;
    spec.states = {state};
    LayerSpec base, ik;
    ik.stateMachine = 1;
    ik.weight = 0.0f;
    ik.ikPass = true;
    spec.layers = {base, ik};
    PelorinController* controller = AddAnimatorController(scene, name, BuildControllerImage(spec), {walk});
    if (controller == nullptr || behaviour == nullptr)
        return controller;
    dynamic_array<PPtr<Object>> behaviours(kMemTempAlloc);
    behaviours.push_back(PPtr<Object>(behaviour));
    dynamic_array<StateMachineBehaviourRange> ranges(kMemTempAlloc);
    StateMachineBehaviourRange range;
    range.stateID = pelorin::NameHash((spec.layerName + ".Walk").c_str());
    range.layerIndex = 0;
    range.startIndex = 0;
    range.count = 1;
    ranges.push_back(range);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.push_back(0);
    if (!controller->SetStateMachineBehaviours(behaviours, ranges, indices))
        return nullptr;
    return controller;
}

void WriteHumanoidScene(const std::string& data)
{
    PlayerDataBuild build;
    DataFile& file = build.File("level0");
    SceneBuilder scene(build, file);
    AnimationClip* walk = build.Make<AnimationClip>();
    walk->SetName("walk");
    SetHumanClip(*walk, HumanWalkCurves(), 2.0f, true);
    AddAnimationClip(scene, *walk);
    Avatar* avatar = AddAvatar(scene, "Humanoid", BuildHumanoidAvatarImage());
    Object* behaviour = scene.AddScriptAsset("WalkListener", ScriptFields(), kTestAssembly, kTestNamespace);
    PelorinController* listened = AddWalkController(scene, "Walker Controller", walk, behaviour);
    PelorinController* plain = AddWalkController(scene, "Strider Controller", walk, nullptr);
    if (avatar == nullptr || listened == nullptr || plain == nullptr)
    {
        std::fprintf(stderr, "animator assets not made: %s\n", build.Error().c_str());
        _exit(31);
    }
    AnimatorFields rootMotion;
    rootMotion.applyRootMotion = true;

    GameObject& walker = AddHumanoid(scene, "Walker", 0.0f);
    AddAnimator(scene, walker, listened, avatar, rootMotion);
    scene.AddScript(walker, "IKListener", ScriptFields(), kTestAssembly, kTestNamespace);
    scene.AddScript(walker, "MoveTaker", ScriptFields(), kTestAssembly, kTestNamespace);

    GameObject& strider = AddHumanoid(scene, "Strider", 3.0f);
    AddAnimator(scene, strider, plain, avatar, rootMotion);

    std::string error;
    if (build.Failed() || !file.Write(data, error))
    {
        std::fprintf(stderr, "scene not written: %s %s\n", build.Error().c_str(), error.c_str());
        _exit(30);
    }
}

// The named object; below a root when one is given.
GameObject* FindNamed(const char* name, Transform* under = nullptr)
{
    struct Search
    {
        const char* name;
        Transform* under;
        GameObject* found;
    } search{name, under, nullptr};
    ForEachLoadedObject(
        [](int32_t, Object* object, void* userData)
        {
            Search& wanted = *static_cast<Search*>(userData);
            GameObject* go = ObjectCast<GameObject>(object);
            if (go == nullptr || std::string(go->GetName()) != wanted.name)
                return;
            if (wanted.under != nullptr)
            {
                const Transform* t = static_cast<const Transform*>(go->GetTransform());
                while (t != nullptr && t != wanted.under)
                    t = t->GetParent();
                if (t == nullptr)
                    return;
            }
            wanted.found = go;
        },
        &search);
    return search.found;
}

Vector3f WorldPosition(GameObject* go)
{
    return static_cast<Transform*>(go->GetTransform())->GetPosition();
}

std::string Off(const char* what, float value, float expected, float tolerance)
{
    return std::fabs(value - expected) <= tolerance
               ? ""
               : std::string(" ") + what + "=" + std::to_string(value) + " (expected " + std::to_string(expected) + ")";
}

size_t CountLines(const std::vector<std::string>& messages, const char* line)
{
    size_t count = 0;
    for (const std::string& message : messages)
        count += message == line ? 1 : 0;
    return count;
}

// The player over the data, frame by frame; prints "ok" or what went wrong, then exits.
[[noreturn]] void RunHumanoidPlayer(const std::string& data)
{
    RegisterTestImage();
    LogCapture log;
    UseSteppedPlayerRun();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    std::string report;

    GameObject* walker = FindNamed("Walker");
    GameObject* strider = FindNamed("Strider");
    if (walker == nullptr || strider == nullptr)
    {
        std::fprintf(stderr, "scene objects missing\n");
        _exit(3);
    }
    Transform* walkerRoot = static_cast<Transform*>(walker->GetTransform());
    GameObject* hips = FindNamed("Hips", walkerRoot);
    GameObject* leftFoot = FindNamed("LeftFoot", walkerRoot);
    GameObject* rightFoot = FindNamed("RightFoot", walkerRoot);
    Animator* walking = walker->QueryComponent<Animator>();
    Animator* striding = strider->QueryComponent<Animator>();
    if (hips == nullptr || leftFoot == nullptr || rightFoot == nullptr || walking == nullptr || striding == nullptr)
        _exit(4);

    if (!RunPlayerFrame())
        _exit(5);
    if (!walking->IsHumanoid())
        report += " walker not humanoid";
    const std::vector<std::string> firstFrame = log.Messages();
    if (CountLines(firstFrame, "heard OnStateEnter 0") != 1)
        report += " OnStateEnter not heard on the first frame";

    // The hips' height less the clip's bob stays what it was; the feet stand on their goals
    // and swing past each other. On the stepped clock (1/60 s a frame) these frames make
    // about half a step.
    constexpr int kFrames = 33;
    log.Clear();
    float hipsBase = 0.0f;
    float leftAhead = 0.0f, rightAhead = 0.0f;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        if (!RunPlayerFrame())
            _exit(6);
        AnimatorControllerPlayable* playable = walking->GetOwnControllerPlayable();
        AnimatorStateInfoRecord state;
        if (playable == nullptr || !playable->GetStateInfoOfKind(0, 0, state))
        {
            report += " no state on layer 0";
            break;
        }
        const float u = state.normalizedTime - std::floor(state.normalizedTime);
        const float base = WorldPosition(hips).y - HumanWalkBob(u);
        if (frame == 0)
            hipsBase = base;
        report += Off(("hips at frame " + std::to_string(frame)).c_str(), base, hipsBase, 3e-3f);
        const pelorin::AvatarMemory* memory = walking->GetAvatarMemory();
        if (memory == nullptr)
        {
            report += " no avatar memory";
            break;
        }
        const Vector3f left = WorldPosition(leftFoot);
        const Vector3f right = WorldPosition(rightFoot);
        report += Off("left foot y", left.y, memory->m_LeftFootX.t.y, 5e-3f);
        report += Off("left foot z", left.z, memory->m_LeftFootX.t.z, 5e-3f);
        report += Off("right foot y", right.y, memory->m_RightFootX.t.y, 5e-3f);
        report += Off("right foot z", right.z, memory->m_RightFootX.t.z, 5e-3f);
        leftAhead = std::max(leftAhead, left.z - right.z);
        rightAhead = std::max(rightAhead, right.z - left.z);
    }
    if (leftAhead < 0.1f || rightAhead < 0.1f)
        report += " the feet did not swing past each other (" + std::to_string(leftAhead) + ", " +
                  std::to_string(rightAhead) + ")";

    // What the scripts and the behaviour heard over those frames.
    const std::vector<std::string> heard = log.Messages();
    const struct
    {
        const char* line;
        size_t count;
    } expected[] = {
        {"heard OnAnimatorIK 1", kFrames}, {"heard OnAnimatorIK 0", 0}, {"heard OnAnimatorIK other", 0},
        {"heard OnStateUpdate 0", kFrames}, {"heard OnStateUpdate other", 0}, {"heard OnStateEnter 0", 0},
        {"heard OnStateEnter other", 0}, {"heard OnAnimatorMove", kFrames},
    };
    for (const auto& e : expected)
        if (CountLines(heard, e.line) != e.count)
            report += std::string(" '") + e.line + "' heard " + std::to_string(CountLines(heard, e.line)) + " times (expected " +
                      std::to_string(e.count) + ")";

    // The script took the walker's root motion over: it stands, though it walks at about a
    // unit a second; the strider applies the motion itself and moves forward.
    report += Off("walker z", walkerRoot->GetPosition().z, 0.0f, 1e-5f);
    report += Off("walker speed", walking->GetVelocity().z, 1.0f, 0.05f);
    const float striderZ = static_cast<Transform*>(strider->GetTransform())->GetPosition().z;
    if (striderZ < 0.2f)
        report += " strider did not move (z " + std::to_string(striderZ) + ")";

    for (const std::string& message : log.Errors())
        report += " logged: " + message;

    StopPlayerProgram();
    std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

TEST(HumanoidAnimatorPlayerDeathTest, TheWalkRetargetsWithFootIKTheIKLayerAndBehavioursAreHeardAndTheScriptTakesTheMotion)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-humanoid-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.assembly = kTestAssembly;
    ASSERT_EQ(0, RunInChild([&] {
        RegisterTestImage();
        WritePlayerData(data, (root / "forest.bundle").string(), extras);
        WriteHumanoidScene(data);
    }));
    setenv("HOME", root.c_str(), 1);
    EXPECT_EXIT(RunHumanoidPlayer(data), ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
    std::filesystem::remove_all(root);
}
} // namespace humanoid_player_test
