// The Animator over the director's real phases: a controller's states drive a child and
// answer a trigger, an Animator with nothing to play binds and animates nothing, triggers
// without a controller are silent, the stored form's older layout, the avatar following
// its transform, update modes and root motion.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Animator/Tests/AnimatorTestFixture.h"
#include "Runtime/Animation/Animator/Tests/OlderAnimatorFields.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"

using namespace animator_test;

namespace
{
// Two states over one child: Idle holds the arm at x = 0, Move carries it from 0 to 2 in
// one second (looping); "Go" starts Move at once.
class AnimatorStatesTest : public AnimatorFixture
{
protected:
    // Builds the whole scene, ending with an Animator that has its controller. The duration
    // defaults to zero for an immediate change; a positive value makes the transition a
    // cross-fade.
    void Build(float goDuration = 0.0f)
    {
        root = MakeObject("animated");
        arm = MakeObject("Arm", root);
        // Both clips drive the same channel, so the arm's x alone tells which state is playing.
        // The pairs are the start and end values for x, y and z.
        idle = MakeClip("idle", {Curves(ChannelBinding("Arm", kBindTransformPosition), {{0, 0}, {0, 0}, {0, 0}})});
        move = MakeClip("move", {Curves(ChannelBinding("Arm", kBindTransformPosition), {{0, 2}, {0, 0}, {0, 0}})});
        ControllerSpec spec;
        // One parameter of each kind the tests ask about. Speed starts at 1, a value
        // ParametersAnswerTheirCodes reads back.
        spec.parameters = {Parameter("Go", kValueTrigger), Parameter("Speed", kValueFloat, 1.0f),
                           Parameter("Flag", kValueBool)};
        spec.states = {ClipState("Idle", 0), ClipState("Move", 1)};
        spec.transitions = {TriggerTransition(0, 1, "Go", goDuration)};
        controller = MakeController(spec, {idle, move});
        animator = AddAnimator(root);
        animator->SetController(controller);
    }

    float ArmX() const { return Tr(arm)->GetLocalPosition().x; }

    // Filled by Build or by the test itself; a test that skips Build leaves the controller and
    // clips null.
    GameObject* root = nullptr;
    GameObject* arm = nullptr;
    AnimationClip* idle = nullptr;
    AnimationClip* move = nullptr;
    PelorinController* controller = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorStatesTest, ATriggerMovesTheControllerToItsSecondStateAndIsConsumed)
{
    Build();
    ASSERT_TRUE(animator->IsBound());
    ASSERT_TRUE(animator->HasControllerBindings());
    ASSERT_NE(animator->GetOwnControllerPlayable(), nullptr);
    // The arm is moved away first, since otherwise x = 0 would also be seen if Idle wrote nothing.
    Tr(arm)->SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.1f);
    EXPECT_NEAR(ArmX(), 0.0f, 1e-5f) << "Idle holds the arm";

    EXPECT_EQ(animator->SetTrigger(pelorin::StringToHash("Go", 2)), kParameterDone);
    Frame(0.1f);
    AnimatorStateInfoRecord state;
    ASSERT_TRUE(animator->GetOwnControllerPlayable()->GetStateInfoOfKind(0, 0, state));
    // Starts true so that the false expected below has to come from the getter.
    bool go = true;
    EXPECT_EQ(animator->GetOwnControllerPlayable()->GetBool(pelorin::NameHash("Go"), go), kParameterDone);
    EXPECT_FALSE(go) << "the transition consumed the trigger";
    // With the frame above this makes half a second since the trigger. At two units a second the
    // arm should be near 1, and the wide bounds leave room for how the first frame is counted.
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.1f);
    ASSERT_TRUE(animator->GetOwnControllerPlayable()->GetStateInfoOfKind(0, 0, state));
    EXPECT_EQ(state.identifiers[0], pelorin::NameHash("Move"));
    EXPECT_GT(ArmX(), 0.5f) << "Move carries the arm along x";
    EXPECT_LT(ArmX(), 2.0f);
}

TEST_F(AnimatorStatesTest, ACrossFadeReachesTheSecondStateWithinItsDuration)
{
    // A quarter of a one-second state is 0.25 seconds: the first frame of 0.1 after the trigger is
    // still inside the fade, and the five frames together, 0.5, are well past it.
    Build(0.25f);
    Frame(0.1f);
    animator->SetTrigger(pelorin::StringToHash("Go", 2));
    AnimatorControllerPlayable& playable = *animator->GetOwnControllerPlayable();
    Frame(0.1f);
    EXPECT_TRUE(playable.IsInTransition(0));
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.1f);
    EXPECT_FALSE(playable.IsInTransition(0)) << "a quarter of the state's length has passed";
    AnimatorStateInfoRecord state;
    ASSERT_TRUE(playable.GetStateInfoOfKind(0, 0, state));
    EXPECT_EQ(state.identifiers[0], pelorin::NameHash("Move"));
}

// Builds its own objects in place of Build, because the point is an Animator that never had a
// controller. The capture starts after the Animator is added, so it covers the frames and the
// trigger call.
TEST_F(AnimatorStatesTest, WithoutAControllerTriggersAreSilentAndNothingMoves)
{
    root = MakeObject("bare");
    arm = MakeObject("Arm", root);
    animator = AddAnimator(root);
    LogCapture log;
    EXPECT_TRUE(animator->IsBound()) << "bound to the empty generic avatar";
    ASSERT_NE(animator->GetAvatarConstant(), nullptr);
    EXPECT_FALSE(pelorin::IsHuman(animator->GetAvatarConstant()));
    EXPECT_EQ(animator->GetAvatarConstant()->m_RootMotionNodeIndex, -1);
    // Compared exactly later on: no animation should write the arm, so not even rounding may
    // change the 3.
    Tr(arm)->SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    Frame(0.1f);
    Frame(0.1f);
    // The failure is reported by the return code alone, and the empty log below confirms that
    // nothing is printed.
    EXPECT_EQ(animator->SetTrigger(pelorin::NameHash("Go")), kParameterNoControllerPlayable);
    EXPECT_EQ(ArmX(), 3.0f);
    EXPECT_TRUE(log.Messages().empty());
}

// Covers the four answers to a trigger: a trigger and a bool accept it, a float refuses it as the
// wrong kind, and an unknown name is missing. The getters then show what the calls left behind.
TEST_F(AnimatorStatesTest, ParametersAnswerTheirCodes)
{
    Build();
    AnimatorControllerPlayable& playable = *animator->GetOwnControllerPlayable();
    const struct
    {
        const char* name;
        int32_t setTrigger;
    } cases[] = {{"Go", kParameterDone}, {"Flag", kParameterDone}, {"Speed", kParameterKindMismatch},
                 {"Missing", kParameterMissing}};
    for (const auto& c : cases)
        EXPECT_EQ(playable.SetTrigger(pelorin::NameHash(c.name)), c.setTrigger) << c.name;
    bool flag = false;
    EXPECT_EQ(playable.GetBool(pelorin::NameHash("Flag"), flag), kParameterDone);
    EXPECT_TRUE(flag) << "a trigger operation on a bool sets it";
    // Both variables start at values other than the expected ones, so the 1 and the 0 below prove
    // that the getters wrote them.
    float speed = -1.0f;
    int32_t count = 5;
    EXPECT_EQ(playable.GetFloat(pelorin::NameHash("Speed"), speed), kParameterDone);
    EXPECT_EQ(speed, 1.0f);
    EXPECT_EQ(playable.GetInteger(pelorin::NameHash("Speed"), count), kParameterKindMismatch);
    EXPECT_EQ(count, 0) << "a getter that fails writes 0";
    LogCapture log;
    // Layer 0 passes, while index 3 is refused with a message that names the index.
    EXPECT_FALSE(playable.ValidateLayerIndex(3));
    EXPECT_TRUE(log.Contains("Invalid Layer Index '3'"));
    EXPECT_TRUE(playable.ValidateLayerIndex(0));
}

TEST_F(AnimatorStatesTest, TheAvatarFollowsItsTransform)
{
    Build();
    Tr(root)->SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    // A reference, not a copy, so the later scale change is visible through it. No frame runs in
    // this test: moving or scaling the transform has to reach the avatar memory at once.
    const pelorin::AvatarMemory& memory = *animator->GetAvatarMemory();
    EXPECT_EQ(memory.m_AvatarX.t.x, 4.0f);
    EXPECT_EQ(memory.m_AvatarX.t.z, 6.0f);
    Tr(root)->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(memory.m_AvatarX.s.y, 2.0f);
    // The fourth component is not part of the scale and must stay 1.
    EXPECT_EQ(memory.m_AvatarX.s.w, 1.0f);
}

TEST_F(AnimatorStatesTest, AModifiedControllerIsBoundAgain)
{
    Build();
    Frame(0.1f);
    // Set just before the change and never consumed. If the old parameters survived the rebind,
    // the arm would leave Idle in the next frame.
    animator->SetTrigger(pelorin::NameHash("Go"));
    // The bindings must be gone immediately, before any frame, and come back only with the next
    // update.
    controller->NotifyUsers();
    EXPECT_FALSE(animator->HasControllerBindings()) << "the change cleared the bindings";
    Frame(0.1f);
    EXPECT_TRUE(animator->HasControllerBindings()) << "the next update binds again";
    EXPECT_NEAR(ArmX(), 0.0f, 1e-5f) << "a new controller memory starts in Idle";
}

// The physics flag decides the mode in version 2 data only; with version 3 the same true flag
// leaves the normal mode.
TEST_F(AnimatorStatesTest, OlderDataTakesItsUpdateModeFromThePhysicsFlag)
{
    const struct
    {
        int32_t version;
        bool animatePhysics;
        int32_t expected;
    } cases[] = {{2, true, kAnimatorUpdateAnimatePhysics}, {2, false, kAnimatorUpdateNormal}, {3, true, kAnimatorUpdateNormal}};
    for (const auto& c : cases)
    {
        OlderAnimatorFields fields;
        fields.animatePhysics = c.animatePhysics;
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        BuildOlderAnimatorFields(fields, c.version, tree, &bytes);
        // Each case reads into a fresh Animator, so no mode carries over from the case before, and
        // destroys it at the end.
        auto* read = static_cast<Animator*>(CreateObjectOfClass(Animator::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ReadFieldsWithTree(*read, tree, bytes);
        EXPECT_EQ(read->GetUpdateMode(), c.expected) << c.version;
        EXPECT_EQ(read->GetCullingMode(), kAnimatorCullUpdateTransforms);
        EXPECT_TRUE(read->GetApplyRootMotion());
        DestroyObject(read);
    }
}

// The controller playable keeps its clips' muscle constants from frame to frame for the
// state's duration. Whatever changes what the controller's clip references lead to must
// reach the state machines: a kept constant of the old clip would give the old length (or
// read a freed constant).
TEST_F(AnimatorStatesTest, TheStateDurationFollowsTheClipsAfterTheyChange)
{
    // Four ways for a clip's constant to change under a running controller: inside the clip,
    // through the controller's clip list, through another controller, or by losing the clip.
    enum Change
    {
        kConstantReplacedInCode,
        kClipListReplaced,
        kControllerSwapped,
        kClipDestroyed,
    };
    const struct
    {
        Change change;
        float expected;
    } cases[] = {
        {kConstantReplacedInCode, 4.0f},
        {kClipListReplaced, 4.0f},
        {kControllerSwapped, 4.0f},
        // No clip: a state of no length counts one second.
        {kClipDestroyed, 1.0f},
    };
    for (const auto& c : cases)
    {
        // Prints the enum's number with any failure, since all cases share the same assertions.
        SCOPED_TRACE(static_cast<int>(c.change));
        root = MakeObject("animated");
        arm = MakeObject("Arm", root);
        const CurveSpec curves = Curves(ChannelBinding("Arm", kBindTransformPosition), {{0, 2}, {0, 0}, {0, 0}});
        // Two keys: one second at one key a second, four at a quarter.
        AnimationClip* shortClip = MakeClip("short", {curves}, 1.0f);
        AnimationClip* longClip = MakeClip("long", {curves}, 0.25f);
        ControllerSpec spec;
        spec.states = {ClipState("Walk", 0)};
        controller = MakeController(spec, {shortClip});
        animator = AddAnimator(root);
        animator->SetController(controller);
        // The playable is fetched on every call because a change may have replaced it. EXPECT is
        // used since gtest's ASSERT macros cannot appear in a function that returns a value.
        auto duration = [&]()
        {
            AnimatorStateInfoRecord state;
            EXPECT_TRUE(animator->GetOwnControllerPlayable()->GetStateInfoOfKind(0, 0, state));
            return state.duration;
        };
        // Two frames run before the change so that the controller has already worked with the
        // short clip's constant; otherwise there would be no old length to go stale.
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_FLOAT_EQ(duration(), 1.0f) << "the short clip";

        switch (c.change)
        {
        case kConstantReplacedInCode:
            // Lent by the long clip, which keeps it: no message reaches the Animator.
            shortClip->SetMuscleClip(longClip->GetMuscleClip(), longClip->GetMuscleClipSize());
            break;
        case kClipListReplaced:
        {
            dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
            list.push_back(PPtr<AnimationClip>(longClip));
            controller->SetAnimationClips(list);
            break;
        }
        case kControllerSwapped:
            // The same spec over the other clip, so the clip length is the only thing that
            // differs.
            animator->SetController(MakeController(spec, {longClip}));
            break;
        case kClipDestroyed:
            DestroyObject(shortClip);
            shortClip = nullptr;
            break;
        }
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_FLOAT_EQ(duration(), c.expected);

        // The objects go first, so that no Animator still plays the short clip when its lent
        // constant is taken away below.
        DestroyObject(root);
        if (c.change == kConstantReplacedInCode)
            // Gives the lent constant back: the long clip frees it.
            shortClip->SetMuscleClip(nullptr, 0);
    }
}

TEST_F(AnimatorStatesTest, UpdateModesChooseTheirPhasesAndTime)
{
    Build();
    const struct
    {
        int32_t mode;
        int32_t first;
        int32_t second;
        int32_t timeMode;
    } cases[] = {{kAnimatorUpdateNormal, kDirectorAfterCoroutines, kDirectorAfterLegacyAnimation, kDirectorTimeGame},
                 {kAnimatorUpdateAnimatePhysics, kDirectorFixedStep, kDirectorFixedStepEnd, kDirectorTimeGame},
                 {kAnimatorUpdateUnscaledTime, kDirectorAfterCoroutines, kDirectorAfterLegacyAnimation, kDirectorTimeUnscaled}};
    // One Animator passes through all modes in turn, so each switch must fully replace the phases
    // and time source of the mode before.
    for (const auto& c : cases)
    {
        animator->SetUpdateMode(c.mode);
        dynamic_array<DirectorCallbackDeclaration> callbacks(kMemTempAlloc);
        animator->GetUpdateCallbacks(callbacks);
        // Checked with ASSERT because the next lines index both entries.
        ASSERT_EQ(callbacks.size(), 2u);
        EXPECT_EQ(callbacks[0].phase, c.first);
        EXPECT_EQ(callbacks[1].phase, c.second);
        EXPECT_EQ(animator->GetTimeUpdateMode(), c.timeMode);
        // The phase returned is the first of the two callbacks. Physics mode moves both phases to
        // the fixed step but keeps game time; unscaled mode keeps the normal phases and changes
        // only the time source.
        EXPECT_EQ(animator->SetUpdatePhase(), c.first);
    }
}
} // namespace
