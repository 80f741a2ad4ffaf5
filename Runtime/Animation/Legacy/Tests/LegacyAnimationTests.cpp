// Legacy animation: state time and fades, events, weights, and the Animation component
// playing, queueing, blending and storing its clips.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/Clips/Tests/ClipsTestSupport.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Animator/AnimatorSkinning.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace clips_test;

TALVO_IMPLEMENT_OBJECT_SERIALIZE(clips_test::BindingProbe)
TALVO_IMPLEMENT_OBJECT_SERIALIZE(clips_test::DerivedBindingProbe)

namespace
{
// The names of the events fired so far, in firing order. The invoker is a plain function that
// carries no state, so the list is a static shared with the tests, and SetUp empties it for the
// next test.
std::vector<std::string>& Fired()
{
    static std::vector<std::string> fired;
    return fired;
}

// Takes the place of the call into a script: it notes the function name and ignores the target.
void RecordEvent(AnimationEvent& event, const AnimationEventTarget& target)
{
    Fired().push_back(event.functionName.c_str());
}

// Makes `clip` a legacy clip with one position curve from the origin to `to`. `length` must not be
// 0, as the slope divides by it. The curve is appended and the clip woken at once, so a test that
// adds events or curves afterwards has to wake it again before playing it.
AnimationClip* MakeClip(AnimationClip* clip, float length, const Vector3f& to, int32_t wrap = 0)
{
    clip->SetLegacy(true);
    clip->SetWrapMode(wrap);
    ClipVector3Curve position;
    position.curve.GetKeys().push_back(Vector3Keyframe(0.0f, Vector3f(0, 0, 0)));
    position.curve.GetKeys().push_back(Vector3Keyframe(length, to));
    // Linear between the two keys.
    const Vector3f slope = to * (1.0f / length);
    // Equal slopes at both ends that match the average speed make the cubic a straight line. For
    // (4, 0, 0) over 2 seconds the slope is 2 per second, so x is 1 at 0.5 seconds; the position
    // checks below count on this.
    position.curve.GetKeys()[0].outSlope = slope;
    position.curve.GetKeys()[1].inSlope = slope;
    clip->GetPositionCurves().push_back(position);
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    return clip;
}

// Adds the Animation class and an event recorder to the clips fixture, so that a test can play
// clips on objects and read back which events fired.
class LegacyTest : public ClipsTest
{
protected:
    void SetUp() override
    {
        // Registered ahead of the init callbacks run below, which can only reach classes that are
        // already registered.
        RegisterClassCallbacks(Animation::kClassID, &RegisterAnimationClass, &Animation::InitializeClass, nullptr,
                               &Animation::CleanupClass);
        ClipsTest::SetUp();
        RunClassInitCallbacks();
        Fired().clear();
        SetAnimationEventInvoker(&RecordEvent);
    }
    void TearDown() override
    {
        // Detached before the base fixture is torn down, so an event fired during that no longer
        // reaches the recorder.
        SetAnimationEventInvoker(nullptr);
        ClipsTest::TearDown();
    }

    // Gives a new component its clips in the order listed and plays nothing. The tests then find a
    // state under the name of its clip.
    Animation* MakeAnimated(GameObject* go, std::initializer_list<AnimationClip*> clips)
    {
        Animation* animation = Add<Animation>(go);
        dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
        for (AnimationClip* clip : clips)
            list.push_back(PPtr<AnimationClip>(clip));
        animation->SetClips(list);
        return animation;
    }
};
} // namespace

TEST(LegacyWrapTime, ModesMapTimeIntoTheRange)
{
    struct Case
    {
        int32_t mode;
        float t;
        float wrapped;
    };
    const std::pair<float, float> range(0.0f, 2.0f);
    // Over [0, 2], loop takes 5.5 - 4 = 1.5 and lifts -0.5 to 1.5. Ping-pong folds 3 back to 4 - 3
    // = 1, is at the start again after 4, and has 5 at 1 on the next way out. Once and
    // clamp-forever hold the nearer end. Default and the undefined mode 3 return the time
    // unchanged, even 2.5, which lies past the end.
    const Case cases[] = {
        {2, 5.5f, 1.5f}, {2, -0.5f, 1.5f}, {4, 3.0f, 1.0f}, {4, 4.0f, 0.0f}, {4, 5.0f, 1.0f},
        {1, 2.5f, 2.0f}, {8, -1.0f, 0.0f}, {0, 2.5f, 2.5f}, {3, 1.25f, 1.25f}, {0, 1.25f, 1.25f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(WrapTime(range, c.mode, c.t), c.wrapped) << c.mode << " " << c.t;
    // Nothing to wrap over: the start.
    EXPECT_EQ(WrapTime(std::make_pair(1.0f, 1.0f), 2, 3.0f), 1.0f);
}

TEST_F(LegacyTest, OnceStateStopsInTheAdvanceThatPassesItsEnd)
{
    AnimationClip* clip = MakeClip(NewClip("once"), 2.0f, Vector3f(1, 0, 0), 1);
    AnimationState state;
    state.Init("once", clip, 1, 0.0);
    state.SetEnabled(true);
    state.SetWeight(1.0f);
    // The state runs without a component here, so AdvanceTime gets null; the clip has no events
    // that would need one.
    EXPECT_FALSE(state.AdvanceTime(nullptr, 1.0));
    EXPECT_EQ(state.GetWrappedTime(), 1.0f);
    // The step from 1.0 to 2.5 passes the end at 2. The stop clears the time, the wrapped time and
    // the weight, so the end survives only in the stopped-at time, from which the last pose can
    // still be sampled.
    EXPECT_TRUE(state.AdvanceTime(nullptr, 2.5));
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_EQ(state.GetTime(), 0.0);
    EXPECT_EQ(state.GetWrappedTime(), 0.0f);
    EXPECT_EQ(state.GetStoppedAtWrappedTime(), 2.0f);

    // The final sample sees the stopped-at time with a weight just above the threshold.
    state.BeginFinalSample();
    EXPECT_EQ(state.GetWrappedTime(), 2.0f);
    EXPECT_GT(state.GetWeight(), 1e-4f);
    EXPECT_TRUE(state.IsEnabled());
    // Undoes what BeginFinalSample changed: the state is disabled again with its wrapped time at
    // 0. The two calls belong in pairs around the sampling.
    state.EndFinalSample();
    EXPECT_EQ(state.GetWrappedTime(), 0.0f);
    EXPECT_FALSE(state.IsEnabled());
}

TEST_F(LegacyTest, FadesKeepTheFasterAndFinishAfterLandingOnTarget)
{
    AnimationClip* clip = MakeClip(NewClip("loop"), 2.0f, Vector3f(1, 0, 0), 2);
    AnimationState state;
    state.Init("loop", clip, 2, 0.0);
    state.SetEnabled(true);
    state.FadeTo(1.0f, 0.5f, false); // 2 per second
    state.FadeTo(1.0f, 1.0f, false); // slower: the first speed stays
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 2.0f);
    // A quarter of a second at 2 per second gives a weight of 0.5.
    state.AdvanceTime(nullptr, 0.25);
    EXPECT_FLOAT_EQ(state.GetWeight(), 0.5f);
    state.AdvanceTime(nullptr, 0.5);
    // Exactly on target: not yet reached.
    EXPECT_FLOAT_EQ(state.GetWeight(), 1.0f);
    EXPECT_TRUE(state.IsFading());
    // Another 0.1 seconds would carry the weight to 1.2. Passing the target is what ends the fade,
    // and the weight is set to exactly 1.
    state.AdvanceTime(nullptr, 0.6);
    EXPECT_FALSE(state.IsFading());
    EXPECT_EQ(state.GetWeight(), 1.0f);

    // A fade of length 0 completes on the next step.
    state.FadeTo(0.0f, 0.0f, false);
    // Any step with some length will do: no fade time is left to run down, so the weight drops
    // from 1 to 0 at once.
    state.AdvanceTime(nullptr, 0.61);
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_FALSE(state.IsFading());

    // Enabling an enabled state keeps its last global time.
    const double last = state.GetLastGlobalTime();
    state.SetEnabled(true);
    EXPECT_EQ(state.GetLastGlobalTime(), last);
}

TEST_F(LegacyTest, EventsFireWhenTheStateTimePassesThem)
{
    struct Case
    {
        int32_t wrap;
        std::vector<std::pair<float, const char*>> events;
        double start;
        double end;
        std::vector<std::string> fired;
    };
    const Case cases[] = {
        // Loop: the end first, then from the start after the wrap.
        {2, {{0.0f, "atStart"}, {1.0f, "atEnd"}}, 0.9, 1.1, {"atEnd", "atStart"}},
        // Once: the limit is the unwrapped time.
        {1, {{2.0f, "last"}}, 1.9, 2.3, {"last"}},
        // Ping-pong bounces at the end and fires an event there once.
        {4, {{1.0f, "bounce"}}, 0.9, 1.2, {"bounce"}},
        // A zero step fires nothing.
        {2, {{0.5f, "never"}}, 0.5, 0.5, {}},
    };
    for (const Case& c : cases)
    {
        AnimationClip* clip = NewClip("events");
        clip->SetLegacy(true);
        // The once case has its event at 2.0, which must be the very end of its clip; the other
        // cases use a clip of 1 second.
        const float length = c.wrap == 1 ? 2.0f : 1.0f;
        MakeClip(clip, length, Vector3f(1, 0, 0), c.wrap);
        for (const auto& e : c.events)
        {
            AnimationEvent event;
            event.time = e.first;
            event.functionName = e.second;
            clip->GetEvents().push_back(event);
        }
        // Woken again, because MakeClip woke the clip before it had its events.
        clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
        GameObject* go = Make("walker");
        Animation* animation = MakeAnimated(go, {clip});
        AnimationState* state = animation->FindStateByName("events");
        ASSERT_NE(state, nullptr);
        animation->PlayState(*state, kStopSameLayer, true, 0.0f);
        // Moves the state to the start of the case and with it the event cursor, so that events
        // before the start count as passed.
        state->SetTime(c.start);
        // The state's clock starts at the beginning of the step.
        state->AdvanceTime(animation, 0.0);
        Fired().clear();
        // Steps by the length of the case. The loop case goes 0.2 seconds from 0.9: up to 1.0,
        // where "atEnd" fires, then from 0 to 0.1, which takes in "atStart".
        state->AdvanceTime(animation, c.end - c.start);
        EXPECT_EQ(Fired(), c.fired) << "wrap " << c.wrap;
        DestroyObject(go);
    }
}

TEST(LegacyWeights, LayersTakeTheirShareFirst)
{
    struct Case
    {
        std::vector<std::pair<int32_t, float>> states; // layer, weight in sort order
        std::vector<float> normalized;
    };
    // A lone layer fills the whole weight, so 0.5 becomes 1. States of one layer share by
    // proportion: 0.5 and 0.25 are divided by their sum 0.75. In the last case layer 1 comes first
    // and keeps its 0.3, and layer 0 gets the remaining 0.7 although its own weight is 1.
    const Case cases[] = {
        {{{0, 0.5f}}, {1.0f}},
        {{{0, 0.5f}, {0, 0.25f}}, {2.0f / 3.0f, 1.0f / 3.0f}},
        {{{1, 0.3f}, {0, 1.0f}}, {0.3f, 0.7f}},
    };
    for (const Case& c : cases)
    {
        // Sized once and not grown: a state cannot be copied, and the pointers collected below
        // point into this vector.
        std::vector<AnimationState> states(c.states.size());
        std::vector<AnimationState*> pointers;
        // Both arrays hold 8 entries, which limits a case to 8 states.
        bool contributes[8] = {};
        float weights[8] = {};
        for (size_t i = 0; i < c.states.size(); ++i)
        {
            states[i].SetLayer(c.states[i].first);
            states[i].SetWeight(c.states[i].second);
            pointers.push_back(&states[i]);
            contributes[i] = true;
        }
        NormalizeWeights(pointers.data(), static_cast<int32_t>(pointers.size()), contributes, weights);
        for (size_t i = 0; i < c.normalized.size(); ++i)
            EXPECT_NEAR(weights[i], c.normalized[i], 1e-6f);
    }
}

TEST_F(LegacyTest, PlayMovesTheTransformAndStopsTheOtherStates)
{
    AnimationClip* slide = MakeClip(NewClip("slide"), 2.0f, Vector3f(4, 0, 0), 2);
    AnimationClip* rise = MakeClip(NewClip("rise"), 1.0f, Vector3f(0, 2, 0), 1);
    GameObject* go = Make("panel");
    Animation* animation = MakeAnimated(go, {slide, rise});
    EXPECT_FALSE(animation->IsPlaying());

    EXPECT_TRUE(animation->Play("slide", kStopSameLayer));
    EXPECT_TRUE(animation->IsPlaying());
    // A playing component sits in a scheduler list, here 0. The test of missing states sees -1 for
    // a component that has nothing to play.
    EXPECT_EQ(animation->GetSchedulerList(), 0);
    // "slide" covers 4 units in 2 seconds, so x is 1 after half a second.
    animation->Advance(0.5);
    EXPECT_NEAR(Tr(go)->GetLocalPosition().x, 1.0f, 1e-5f);
    animation->Advance(3.0); // loops: 3 s is 1 s into the clip
    EXPECT_NEAR(Tr(go)->GetLocalPosition().x, 2.0f, 1e-5f);

    animation->Play("rise", kStopSameLayer);
    AnimationState* first = animation->FindStateByName("slide");
    // Starting "rise" on the same layer does more than disable "slide": its weight and time go
    // back to 0, so a later play would begin at the start.
    EXPECT_FALSE(first->IsEnabled());
    EXPECT_EQ(first->GetWeight(), 0.0f);
    EXPECT_EQ(first->GetTime(), 0.0);
    // The resumed state counts from the time of the play (0 without a time manager).
    animation->Advance(0.5);
    // "rise" climbs 2 units in its 1 second, so half a second gives y = 1.
    EXPECT_NEAR(Tr(go)->GetLocalPosition().y, 1.0f, 1e-5f);
    // Only the rising clip drives the transform now.
    EXPECT_NEAR(Tr(go)->GetLocalPosition().x, 0.0f, 1e-5f);

    // The once clip ends; its last pose stays.
    animation->Advance(5.0);
    EXPECT_FALSE(animation->IsPlaying());
    // The state is stopped and reset within this advance, yet y is 2 and not 0, because the final
    // sample uses the stopped-at time.
    EXPECT_NEAR(Tr(go)->GetLocalPosition().y, 2.0f, 1e-5f);
}

TEST_F(LegacyTest, CrossFadeBlendsBothClips)
{
    // Both clips clamp forever, so neither state stops by reaching its end at 1 second. Only the
    // fade can stop "a".
    AnimationClip* a = MakeClip(NewClip("a"), 1.0f, Vector3f(0, 0, 0), 8);
    AnimationClip* b = MakeClip(NewClip("b"), 1.0f, Vector3f(0, 0, 0), 8);
    // a holds x at 0, b at 2.
    b->GetPositionCurves()[0].curve.GetKeys()[0].value = Vector3f(2, 0, 0);
    b->GetPositionCurves()[0].curve.GetKeys()[1].value = Vector3f(2, 0, 0);
    b->GetPositionCurves()[0].curve.GetKeys()[0].outSlope = Vector3f(0, 0, 0);
    b->GetPositionCurves()[0].curve.GetKeys()[1].inSlope = Vector3f(0, 0, 0);
    // The keys were edited after MakeClip had woken the clip, so whatever the curve cached from
    // the old keys has to go.
    b->GetPositionCurves()[0].curve.InvalidateCache();
    GameObject* go = Make("fader");
    Animation* animation = MakeAnimated(go, {a, b});
    animation->Play("a", kStopSameLayer);
    animation->Advance(0.0);
    animation->CrossFade("b", 1.0f, kStopSameLayer);
    animation->Advance(0.5);
    // a at 0.5 and b at 0.5 weight: x halfway.
    EXPECT_NEAR(Tr(go)->GetLocalPosition().x, 1.0f, 1e-4f);
    // a stops in this advance and is sampled once more at a negligible weight.
    animation->Advance(1.6);
    // The tolerance is wider than below, because the tiny weight left to "a" pulls x slightly
    // under 2. One advance later "a" no longer takes part and x must match closely.
    EXPECT_NEAR(Tr(go)->GetLocalPosition().x, 2.0f, 1e-3f);
    animation->Advance(1.7);
    EXPECT_NEAR(Tr(go)->GetLocalPosition().x, 2.0f, 1e-5f);
    EXPECT_FALSE(animation->FindStateByName("a")->IsEnabled());
}

TEST_F(LegacyTest, QueuedPlayStartsWhenTheRunningStateEnds)
{
    AnimationClip* walk = MakeClip(NewClip("walk"), 2.0f, Vector3f(1, 0, 0), 1);
    GameObject* go = Make("queue");
    Animation* animation = MakeAnimated(go, {walk});
    animation->Play("walk", kStopSameLayer);
    animation->Advance(0.5);
    // The state to queue is the one that is running. It is not restarted; a clone with its own
    // time and name is added to the component and waits in the queue.
    animation->Play("walk", kPlayAfterOthers);
    EXPECT_EQ(animation->GetStateCount(), 2);
    EXPECT_EQ(animation->GetStateAtIndex(1)->GetName(), "walk - Queued Clone");
    EXPECT_EQ(animation->GetQueueLength(), 1u);

    // At 1.0 the first run is still inside its 2 seconds, so the clone must keep waiting.
    animation->Advance(1.0);
    EXPECT_EQ(animation->GetQueueLength(), 1u);
    animation->Advance(2.1); // the first run ends: the clone starts
    EXPECT_EQ(animation->GetQueueLength(), 0u);
    AnimationState* clone = animation->FindStateByName("walk - Queued Clone");
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsEnabled());
    animation->Advance(4.5); // the clone ends and goes away
    // The clone started by 2.1 and lasts 2 seconds, so 4.5 lies past its end. After this further
    // advance only the original state is left.
    animation->Advance(4.6);
    EXPECT_EQ(animation->GetStateCount(), 1);
    EXPECT_FALSE(animation->IsPlaying());
}

TEST_F(LegacyTest, MessagesForMissingStatesClipsAndDefaults)
{
    AnimationClip* notLegacy = MakeClip(NewClip("generic"), 1.0f, Vector3f(1, 0, 0));
    notLegacy->SetLegacy(false);
    AnimationClip* other = MakeClip(NewClip("other"), 1.0f, Vector3f(1, 0, 0));
    GameObject* go = Make("hero");
    Animation* animation = MakeAnimated(go, {notLegacy});
    {
        LogCapture log;
        // The call returns true although no such state exists; only the log tells of the failure.
        EXPECT_TRUE(animation->Play("jump", kStopSameLayer));
        const std::vector<std::string> messages = LogCapture::Messages();
        ASSERT_EQ(messages.size(), 2u);
        // Looking for the state builds the states first, so the refused clip is reported ahead of
        // the missing name.
        EXPECT_EQ(messages[0], "The AnimationClip 'generic' used by the Animation component 'hero' must be marked as "
                               "Legacy.");
        EXPECT_EQ(messages[1], "The animation state jump could not be played because it couldn't be found!\nPlease "
                               "attach an animation clip with the name 'jump' or call this function only for existing "
                               "animations.");
    }
    EXPECT_EQ(animation->GetStateCount(), 0);
    EXPECT_EQ(animation->GetSchedulerList(), -1);

    animation->SetDefaultClip(other);
    LogCapture log;
    // "other" is a legacy clip, but it is only the default and not in the clip list. Being the
    // default does not give it a state, so this call returns false.
    EXPECT_FALSE(animation->PlayDefaultClip(kStopAllLayers));
    // The states are looked for again, so the clip is refused again first.
    ASSERT_EQ(LogCapture::Messages().size(), 2u);
    EXPECT_EQ(LogCapture::Messages()[1], "Default clip could not be found in attached animations list.");
}

TEST_F(LegacyTest, CurvesFindChildrenFieldsAndActiveStates)
{
    AnimationClip* clip = MakeClip(NewClip("mixed"), 1.0f, Vector3f(1, 0, 0), 8);
    clip->GetPositionCurves()[0].path = "Arm/Hand";
    ClipVector3Curve missing = clip->GetPositionCurves()[0];
    // A copy of the first curve whose path leads to no object. It must stay unbound without
    // keeping the other curves from working.
    missing.path = "Arm/Nothing";
    clip->GetPositionCurves().push_back(missing);
    ClipFloatCurve speed;
    speed.classID = BindingProbe::kClassID;
    speed.attribute = "m_Speed";
    // A single key makes the curve constant, so the field is 7 at whatever time it is sampled.
    speed.curve.GetKeys().push_back(Keyframe(0.0f, 7.0f));
    clip->GetFloatCurves().push_back(speed);
    ClipFloatCurve active;
    active.classID = 1;
    active.path = "Arm";
    active.attribute = "m_IsActive";
    // Not exactly 0, yet the object ends up inactive: a value this close to zero counts as off.
    active.curve.GetKeys().push_back(Keyframe(0.0f, 0.0005f));
    clip->GetFloatCurves().push_back(active);
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);

    GameObject* root = Make("root");
    GameObject* arm = Make("Arm", root);
    GameObject* hand = Make("Hand", arm);
    BindingProbe* probe = Add<BindingProbe>(root);
    Animation* animation = MakeAnimated(root, {clip});
    animation->Play("mixed", kStopSameLayer);
    animation->Advance(0.5);
    // The hand still moves although its parent is switched off by the same clip.
    EXPECT_NEAR(Tr(hand)->GetLocalPosition().x, 0.5f, 1e-5f);
    EXPECT_EQ(probe->m_Speed, 7.0f);
    EXPECT_FALSE(arm->IsSelfActive());
    // The missing child's curve stays unbound; the hand is the one animated transform.
    int32_t unbound = 0;
    for (const LegacyBoundCurve& bound : animation->GetBoundCurves())
        unbound += bound.Kind() == kLegacyUnbound ? 1 : 0;
    EXPECT_EQ(unbound, 1);
    ASSERT_EQ(animation->GetAnimatedTransforms().size(), 1u);
    EXPECT_EQ(animation->GetAnimatedTransforms()[0], Tr(hand));
    EXPECT_EQ(animation->GetChannelMask(), 1);

    // Destroying an animated child rebuilds the bindings without it.
    DestroyObjectImmediate(hand, false);
    animation->Advance(0.6);
    for (const LegacyBoundCurve& bound : animation->GetBoundCurves())
        EXPECT_NE(bound.Kind(), kLegacyPosition);
}

TEST_F(LegacyTest, StoredFormMapsOldCullingValues)
{
    AnimationClip* clip = MakeClip(NewClip("stored"), 1.0f, Vector3f(1, 0, 0));
    GameObject* go = Make("store");
    Animation* animation = MakeAnimated(go, {clip});
    animation->SetDefaultClip(clip);
    animation->SetWrapMode(2);
    animation->SetCullingType(3);
    const dynamic_array<uint8_t> bytes = WriteFields(*animation);
    Animation* read = Add<Animation>(Make("read"));
    ASSERT_TRUE(ReadFields(*read, bytes));
    // The 3 given to the source comes back as 1, while the wrap mode passes through unchanged.
    EXPECT_EQ(read->GetCullingType(), 1);
    EXPECT_EQ(read->GetWrapMode(), 2);
    EXPECT_EQ(read->GetDefaultClip(), clip);
    ASSERT_EQ(read->GetClips().size(), 1u);
    // The states are not part of the check on the stored fields; the copy gets its one state from
    // the clip list it has read.
    EXPECT_EQ(read->GetStateCount(), 1);

    TypeTree tree;
    BuildObjectTypeTree(*animation, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "Animation");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
}

// The seed corpus of the Animation fields fuzz entry (Tests/Fuzz/Corpus/AnimationFields;
// rewritten with TALVO_WRITE_FUZZ_SEEDS): a component with a default clip and two listed
// clips, and one culled by its renderers with physics timing and no clips, each through
// every reader. Every seed reads back whole.
TEST_F(LegacyTest, FieldsFuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Animation/Legacy", "AnimationFields");
    AnimationClip* slide = MakeClip(NewClip("slide"), 2.0f, Vector3f(4, 0, 0), 2);
    AnimationClip* rise = MakeClip(NewClip("rise"), 1.0f, Vector3f(0, 2, 0), 1);
    Animation* playing = MakeAnimated(Make("playing"), {slide, rise});
    playing->SetDefaultClip(slide);
    playing->SetWrapMode(2);
    Animation* culled = MakeAnimated(Make("culled"), {});
    culled->SetCullingType(1);
    culled->SetAnimatePhysics(true);
    culled->SetPlayAutomatically(false);
    const std::pair<const char*, Animation*> sources[] = {{"two-clips", playing}, {"culled-physics", culled}};
    // The suffixes are indexed by the reader number that goes into the first input byte, so their
    // order must match the fuzz entry's readers.
    const char* const readers[] = {"", "-swapped", "-tree"};
    for (const auto& [name, source] : sources)
    {
        const dynamic_array<uint8_t> bytes = WriteFields(*source);
        GameObject* reader = Make("read");
        Animation* read = Add<Animation>(reader);
        EXPECT_TRUE(ReadFields(*read, bytes)) << name;
        // The stored owner is the source's object, which does not list the copy.
        read->SetGameObjectInternal(reader);
        EXPECT_EQ(read->GetClips().size(), source->GetClips().size()) << name;
        for (uint8_t reader = 0; reader < 3; ++reader)
        {
            // Both the default clip and the listed ones mapped onto the entry's clips.
            std::vector<uint8_t> input = {static_cast<uint8_t>(3 * 3 + reader)};
            // The first byte is 9 + reader, that is 9, 10 or 11. Modulo 3 it gives the reader
            // back, and divided by 3 it gives 3, which sets both reference bits.
            input.insert(input.end(), bytes.begin(), bytes.end());
            seeds.Add(std::string(name) + readers[reader], input);
        }
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}

TEST_F(LegacyTest, SchedulerAdvancesListedComponentsThroughTheLoopHook)
{
    // Set-up has already installed the hook. The test checks that it is the scheduler's walk and
    // then calls the walk directly, without running a player loop.
    EXPECT_EQ(GetPlayerLoopHooks().animationStep, &Animation::UpdateScheduler);
    AnimationClip* clip = MakeClip(NewClip("hooked"), 1.0f, Vector3f(1, 0, 0), 2);
    GameObject* go = Make("looped");
    Animation* animation = MakeAnimated(go, {clip});
    animation->Play("hooked", kStopSameLayer);
    // Without a time manager the walk's time is 0: the state is sampled at its start.
    Tr(go)->SetLocalPosition(Vector3f(9, 9, 9));
    // x goes from the marker value 9 to 0, the clip's value at its start, which shows that the
    // walk sampled the component.
    Animation::UpdateScheduler();
    EXPECT_NEAR(Tr(go)->GetLocalPosition().x, 0.0f, 1e-6f);
    // A component that leaves the list is not advanced.
    animation->RemoveFromManager();
    // The marker is set once more; now it must survive the walk.
    Tr(go)->SetLocalPosition(Vector3f(9, 9, 9));
    Animation::UpdateScheduler();
    EXPECT_EQ(Tr(go)->GetLocalPosition().x, 9.0f);
}

// Runs without the fixture, because the module has to set up its own binding cache and hooks.
TEST(AnimationModule, PublishesItselfAndTheSkinningHookAndForwardsBindings)
{
    InitializeAnimationModule();
    ASSERT_NE(GetIAnimation(), nullptr);
    ASSERT_NE(GetAnimationBindingCache(), nullptr);
    EXPECT_EQ(GetAnimatorSkinningHook(), &ComputeAnimatorSkinMatrices);
    IAnimationBinding binding;
    GetIAnimation()->RegisterAnimationBinding(25, 21, &binding);
    // The binding is found under the second number of the registration, which shows that the
    // module passed it on to the shared cache.
    EXPECT_EQ(GetAnimationBindingCache()->GetCustomBinding(21), &binding);
    // Runs while `binding` still exists, since the cache holds its address. It also has to
    // withdraw the hook and both published pointers, or they would lead into a module that is
    // gone.
    CleanupAnimationModule();
    EXPECT_EQ(GetIAnimation(), nullptr);
    EXPECT_EQ(GetAnimatorSkinningHook(), nullptr);
    EXPECT_EQ(GetAnimationBindingCache(), nullptr);
}

TEST_F(LegacyTest, StatesLetGoOfADestroyedClip)
{
    AnimationClip* clip = MakeClip(NewClip("gone"), 1.0f, Vector3f(1, 0, 0), 2);
    AnimationEvent event;
    event.functionName = "Tick";
    clip->GetEvents().push_back(event);
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    GameObject* go = Make("holder");
    Animation* animation = MakeAnimated(go, {clip});
    animation->Play("gone", kStopSameLayer);
    // Binds the curves while the clip is still there, so the advance after its destruction has old
    // bindings to get rid of.
    animation->Advance(0.25);
    AnimationState* state = animation->FindStateByName("gone");
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->HasFlag(AnimationState::kHasEvents));
    DestroyObjectImmediate(clip, false);
    // The component owns the state, so the pointer found above remains usable. The destroyed clip
    // notifies the states that use it, and they drop both the clip and the events flag at once,
    // before any further advance.
    EXPECT_EQ(state->GetClip(), nullptr);
    EXPECT_FALSE(state->HasFlag(AnimationState::kHasEvents));
    // The next update rebuilds without the clip; nothing is written or fired.
    Tr(go)->SetLocalPosition(Vector3f(3, 3, 3));
    animation->Advance(0.5);
    EXPECT_EQ(Tr(go)->GetLocalPosition().x, 3.0f);
}

TEST_F(LegacyTest, LayoutsOfDerivedClassesAreNotUsedForTheirBases)
{
    // A float curve on the base class meets a derived component first, then a base one.
    AnimationClip* clip = MakeClip(NewClip("fields"), 1.0f, Vector3f(0, 0, 0), 8);
    ClipFloatCurve extra;
    // The curve names the base class, but the field it asks for is found only on the derived
    // component.
    extra.classID = BindingProbe::kClassID;
    extra.attribute = "m_Extra";
    extra.curve.GetKeys().push_back(Keyframe(0.0f, 4.0f));
    clip->GetFloatCurves().push_back(extra);
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);

    GameObject* first = Make("first");
    DerivedBindingProbe* derived = Add<DerivedBindingProbe>(first);
    Animation* a = MakeAnimated(first, {clip});
    a->Play("fields", kStopSameLayer);
    a->Advance(0.1);
    EXPECT_EQ(derived->m_Extra, 4.0f);

    GameObject* second = Make("second");
    Add<BindingProbe>(second);
    Animation* b = MakeAnimated(second, {clip});
    b->Play("fields", kStopSameLayer);
    b->Advance(0.1);
    ASSERT_EQ(b->GetBoundCurves().size(), 2u);
    // The clip's two curves are the position from MakeClip and "m_Extra", which must not be bound
    // as a float here. A field layout kept from the derived component under the base class would
    // give an offset that this object does not have.
    for (const LegacyBoundCurve& bound : b->GetBoundCurves())
        EXPECT_NE(bound.Kind(), kLegacyFloat);
}

TEST_F(LegacyTest, AnimatorEventsReachOnlyActiveGameObjects)
{
    AnimationClip* clip = MakeClip(NewClip("steps"), 1.0f, Vector3f(0, 0, 0));
    for (float t : {0.25f, 0.75f})
    {
        AnimationEvent event;
        event.time = t;
        event.functionName = t < 0.5f ? "Left" : "Right";
        clip->GetEvents().push_back(event);
    }
    GameObject* go = Make("runner");
    // Serves only as the component that leads to the game object; no state is played, and the clip
    // is asked to fire directly.
    Animation* component = Add<Animation>(go);
    // The span from 0 to 1 takes in both events, and they arrive in time order.
    clip->FireAnimationEvents(*component, nullptr, nullptr, false, 0.0f, 1.0f);
    EXPECT_EQ(Fired(), (std::vector<std::string>{"Left", "Right"}));
    Fired().clear();
    go->SetActive(false);
    // The same call with the same span fires nothing now, so the inactive object alone makes the
    // difference.
    clip->FireAnimationEvents(*component, nullptr, nullptr, false, 0.0f, 1.0f);
    EXPECT_TRUE(Fired().empty());
}
