// The Animator's visibility, culling modes, update modes and root motion over the
// director's phases: watched renderers, invisible Animators that advance without writing
// or that stand, unscaled time, root motion computed with and without its application, and
// a script that takes the motion over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Animator/Tests/AnimatorTestFixture.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/EventPool.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"

using namespace animator_test;

namespace
{
// Takes the root motion over: counts the messages it gets.
class MoveListener : public Component
{
    TALVO_OBJECT_CLASS(MoveListener, Component, 324, false)
public:
    MoveListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    // The handler is registered for the whole class, so adding the component to an object is
    // enough for it to hear the move message; no instance has to subscribe.
    static void InitializeClass() { RegisterMessageHandler(kClassID, kOnAnimatorMove, &Heard, 0); }
    static void Heard(Object*, int32_t, MessagePayload&) { ++Count(); }
    // One counter for the process, because Heard is static and does not look at the object it
    // gets. SetUp sets it to zero, so each test counts from the start.
    static int& Count()
    {
        static int count = 0;
        return count;
    }
};

void RegisterMoveListener()
{
    // The check lets the registration callback run again in a process where the class is already
    // known.
    if (FindClassInfo(MoveListener::kClassID) == nullptr)
        RegisterClass<MoveListener>();
}

// The event invoker is a plain function without a user pointer, so what it records has to go to a
// list reachable from anywhere. SetUp empties it.
std::vector<std::string>& FiredEvents()
{
    static std::vector<std::string> fired;
    return fired;
}

void RecordAnimatorEvent(AnimationEvent& event, const AnimationEventTarget& target)
{
    // The suffix shows whether the event arrived with its clip's information: the clip's "Tick" is
    // recorded as "Tick:clip", and as plain "Tick" without it.
    FiredEvents().push_back(std::string(event.functionName.c_str()) + (target.clipInfo != nullptr ? ":clip" : ""));
}

class AnimatorCullingTest : public AnimatorFixture
{
protected:
    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass, nullptr,
                               &Renderer::CleanupClass);
        RegisterClassCallbacks(MeshRenderer::kClassID, &RegisterMeshRendererClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(MoveListener::kClassID, &RegisterMoveListener, &MoveListener::InitializeClass, nullptr,
                               nullptr);
    }
    // The name table and the event pool are made before the base set-up and destroyed after the
    // base tear-down, so they outlive every object that the base fixture destroys.
    void SetUp() override
    {
        InitPropertyNameTable();
        CreateEventPool();
        AnimatorFixture::SetUp();
        FiredEvents().clear();
        MoveListener::Count() = 0;
        SetAnimationEventInvoker(&RecordAnimatorEvent);
    }
    // The invoker goes first, so that nothing is recorded while the scene comes down. Pending
    // renderers are processed while their objects still exist, before the base tear-down destroys
    // them.
    void TearDown() override
    {
        SetAnimationEventInvoker(nullptr);
        Renderer::ProcessPendingRenderers(true);
        AnimatorFixture::TearDown();
        DestroyEventPool();
        CleanupPropertyNameTable();
    }

    // An Animator over a child "Arm" whose one state moves it along x, one unit a second,
    // with an event "Tick" at 0.5 s; a renderer on a child "Body" when asked.
    Animator* Build(int32_t cullingMode, bool withRenderer)
    {
        root = MakeObject("walker");
        arm = MakeObject("Arm", root);
        if (withRenderer)
        {
            body = MakeObject("Body", root);
            renderer = static_cast<Renderer*>(AddComponent(*body, MeshRenderer::kClassID, nullptr, nullptr));
        }
        // Two frames at one frame a second make a looping clip of one second, so the state's
        // normalized time equals seconds and the arm's x equals the time within the loop: 0.7 s
        // gives 0.7.
        AnimationClip* clip =
            MakeClip("walk", {Curves(ChannelBinding("Arm", kBindTransformPosition), {{0, 1}, {0, 0}, {0, 0}})}, 1.0f, true);
        AnimationEvent tick;
        tick.time = 0.5f;
        tick.functionName = "Tick";
        clip->GetEvents().push_back(tick);
        ControllerSpec spec;
        spec.states = {ClipState("Walk", 0)};
        Animator* animator = AddAnimator(root);
        animator->SetCullingMode(cullingMode);
        animator->SetController(MakeController(spec, {clip}));
        return animator;
    }
    float ArmX() const { return Tr(arm)->GetLocalPosition().x; }
    // Reads layer 0. The -1 for a missing state cannot be taken for a time the tests expect, since
    // those start at 0.
    float StateTime(Animator& animator) const
    {
        AnimatorStateInfoRecord state;
        return animator.GetOwnControllerPlayable()->GetStateInfoOfKind(0, 0, state) ? state.normalizedTime : -1.0f;
    }

    GameObject* root = nullptr;
    GameObject* arm = nullptr;
    GameObject* body = nullptr;
    Renderer* renderer = nullptr;
};

TEST_F(AnimatorCullingTest, AlwaysAnimateWatchesNoRendererAndIsAlwaysVisible)
{
    Animator* animator = Build(kAnimatorAlwaysAnimate, true);
    EXPECT_TRUE(animator->IsVisible());
    EXPECT_TRUE(animator->GetWatchedRenderers().empty());
    // Changing the mode on a live Animator must gather the renderers at once; no frame runs in
    // between.
    animator->SetCullingMode(kAnimatorCullUpdateTransforms);
    EXPECT_EQ(animator->GetWatchedRenderers().size(), 1u) << "culling by visibility watches the renderer";
}

TEST_F(AnimatorCullingTest, WatchedRenderersDecideVisibility)
{
    Animator* animator = Build(kAnimatorCullUpdateTransforms, true);
    ASSERT_EQ(animator->GetWatchedRenderers().size(), 1u);
    EXPECT_FALSE(animator->IsVisible()) << "no camera saw the renderer";
    // Called directly, in place of a camera, since no rendering happens in these tests.
    renderer->BecameVisible();
    EXPECT_TRUE(animator->IsVisible());
    renderer->BecameInvisible();
    EXPECT_FALSE(animator->IsVisible());
    // Made visible again first, so that the invisibility checked below can only come from losing
    // the renderer.
    renderer->BecameVisible();
    // The only watched renderer goes: the Animator is invisible.
    DestroyGameObjectHierarchy(*body);
    body = nullptr;
    EXPECT_TRUE(animator->GetWatchedRenderers().empty());
    EXPECT_FALSE(animator->IsVisible());

    // A renderer added after awake is watched (the object model tells the game object that
    // received it, here the Animator's own), and with it every renderer below.
    GameObject* late = MakeObject("Late", arm);
    AddComponent(*late, MeshRenderer::kClassID, nullptr, nullptr);
    AddComponent(*root, MeshRenderer::kClassID, nullptr, nullptr);
    // Two: the root's own renderer and the one on "Late", a child of the arm.
    EXPECT_EQ(animator->GetWatchedRenderers().size(), 2u);
}

TEST_F(AnimatorCullingTest, AnInvisibleCullUpdateTransformsAnimatorAdvancesAndFiresButDoesNotWrite)
{
    Animator* animator = Build(kAnimatorCullUpdateTransforms, true);
    // 9 lies outside the clip's range of 0 to 1, so even a single write to the arm would show.
    Tr(arm)->SetLocalPosition(Vector3f(9.0f, 0.0f, 0.0f));
    // Seven frames of 0.1 s end at 0.7 s and pass the event at 0.5 s once.
    for (int frame = 0; frame < 7; ++frame)
        Frame(0.1f);
    EXPECT_NEAR(StateTime(*animator), 0.7f, 1e-4f) << "its state advances";
    EXPECT_EQ(ArmX(), 9.0f) << "its transforms stay";
    ASSERT_EQ(FiredEvents().size(), 1u) << "its events fire";
    EXPECT_EQ(FiredEvents()[0], "Tick:clip");
    renderer->BecameVisible();
    Frame(0.1f);
    // 0.8 and not 0.1: the state kept its time while unseen, so the arm jumps to where it would
    // have been.
    EXPECT_NEAR(ArmX(), 0.8f, 1e-4f) << "seen, it writes again";
}

TEST_F(AnimatorCullingTest, AnInvisibleCullCompletelyAnimatorRunsOnlyItsFirstEvaluation)
{
    Animator* animator = Build(kAnimatorCullCompletely, true);
    // One step of 0.6 s passes the event at 0.5 s, so a single recorded event proves that this
    // evaluation ran.
    Frame(0.6f);
    EXPECT_EQ(FiredEvents().size(), 1u) << "the first evaluation runs";
    // Ten frames of 0.2 s would carry the state from 0.6 s to 2.6 s and past the event twice more,
    // at 1.5 s and 2.5 s, if the Animator still ran.
    for (int frame = 0; frame < 10; ++frame)
        Frame(0.2f);
    EXPECT_EQ(FiredEvents().size(), 1u) << "afterwards nothing runs while unseen";
    EXPECT_EQ(animator->GetPendingEventCount(), 0u);
}

TEST_F(AnimatorCullingTest, AnUnscaledTimeAnimatorAnimatesWithTheTimeScaleAtZero)
{
    const struct
    {
        int32_t mode;
        bool moves;
    } cases[] = {{kAnimatorUpdateNormal, false}, {kAnimatorUpdateUnscaledTime, true}};
    for (const auto& c : cases)
    {
        Animator* animator = Build(kAnimatorAlwaysAnimate, false);
        animator->SetUpdateMode(c.mode);
        DirectorManager& manager = *GetDirectorManagerPtr();
        for (int frame = 0; frame < 3; ++frame)
        {
            // Frame cannot be used here, because it passes the same delta as scaled and unscaled
            // time with a scale of 1. This step has no scaled time but 0.1 s of unscaled time.
            manager.AdvanceGameTime(0.0f, 0.1f, 0.0f);
            manager.ProcessPhase(kDirectorAfterCoroutines);
            manager.ProcessPhase(kDirectorAfterLegacyAnimation);
        }
        // Three unscaled steps bring the arm to about 0.3, well over the limit of 0.1; with scaled
        // time it stays at 0.
        EXPECT_EQ(ArmX() > 0.1f, c.moves) << c.mode << " arm " << ArmX();
        // Build makes a new scene for each case, so the old one goes first and no longer takes
        // part in the director's phases.
        DestroyObject(root);
    }
}

// A clip whose motion curves carry the root forward one unit a second (and an arm curve
// so that the Animator has a value to bind).
class AnimatorRootMotionTest : public AnimatorCullingTest
{
protected:
    Animator* BuildWalker(bool apply)
    {
        root = MakeObject("walker");
        arm = MakeObject("Arm", root);
        AnimationClip* clip = MakeClip("walk",
                                       {Curves(ChannelBinding("Arm", kBindTransformPosition), {{0, 0}, {0, 0}, {0, 0}}),
                                        Curves(GenericBinding(), {{0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}})},
                                       1.0f, true);
        // The second binding was only needed to get its seven curves stored as curves 3 to 9. It
        // is dropped again so that they drive no bound value and are reached through the motion
        // slots alone.
        clip->GetGenericBindings().pop_back();
        auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetClipMuscleConstant());
        // Three position and four rotation curves. They start at 3 because the arm's position
        // takes curves 0 to 2; changing the arm's curves means changing this offset.
        for (int32_t i = 0; i < 7; ++i)
            muscle->m_IndexArray[pelorin::clip::kMotionSlot + i] = 3 + i;
        ControllerSpec spec;
        spec.states = {ClipState("Walk", 0)};
        Animator* animator = AddAnimator(root);
        animator->SetApplyRootMotion(apply);
        animator->SetController(MakeController(spec, {clip}));
        return animator;
    }
};

TEST_F(AnimatorRootMotionTest, RootMotionIsComputedWhetherOrNotItIsApplied)
{
    for (const bool apply : {false, true})
    {
        Animator* animator = BuildWalker(apply);
        for (int frame = 0; frame < 3; ++frame)
            Frame(0.1f);
        EXPECT_NEAR(animator->GetVelocity().x, 1.0f, 1e-3f) << apply;
        EXPECT_NEAR(animator->GetDeltaPosition().x, 0.1f, 1e-4f) << apply;
        // Velocity and delta describe the last frame alone, while the position adds up three
        // deltas of 0.1 when the motion is applied.
        EXPECT_NEAR(Tr(root)->GetPosition().x, apply ? 0.3f : 0.0f, 1e-4f) << apply;
        DestroyObject(root);
    }
}

TEST_F(AnimatorRootMotionTest, AScriptThatTakesTheMotionOverStopsTheBuiltInMotion)
{
    Animator* animator = BuildWalker(true);
    // The listener sits on the Animator's own object, the one whose root motion it takes over.
    AddComponent(*root, MoveListener::kClassID, nullptr, nullptr);
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.1f);
    EXPECT_EQ(MoveListener::Count(), 3);
    // Compared exactly, because the listener only counts and nothing else may move the root.
    EXPECT_EQ(Tr(root)->GetPosition().x, 0.0f) << "the listener moves the root, not the Animator";
    // The velocity is still computed, so a script that takes over has a motion to read.
    EXPECT_NEAR(animator->GetVelocity().x, 1.0f, 1e-3f);
}
} // namespace
