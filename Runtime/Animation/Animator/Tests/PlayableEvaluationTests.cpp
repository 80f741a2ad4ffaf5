// The animation playables evaluated on their own: the base records and tree walks, the
// clip playable's time, length and event window, the mixer's normalised blend and its
// direct path, the layer mixer, and the controller playable's interruption.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "Runtime/Animation/Animator/AnimationClipPlayable.h"
#include "Runtime/Animation/Animator/AnimationMixerPlayable.h"
#include "Runtime/Animation/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Tests/AnimatorTestFixture.h"
#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/NameHash.h"

using namespace animator_test;
using pelorin::ValueArray;

namespace
{
constexpr uint32_t kFloats = 3;

// A leaf that writes fixed float values (NaN: not written) and a fixed velocity.
class ConstantPlayable : public AnimationPlayable
{
public:
    ConstantPlayable(std::vector<float> values, float velocity) : m_Values(std::move(values)), m_Velocity(velocity) {}
    // Handles the values both its list and the output have; further output values keep the mask
    // they had. NaN clears the mask and leaves the value as found, which lets a test describe an
    // input that does not write a value.
    void ProcessAnimation(const EvaluationConstant&, const EvaluationInput&, EvaluationOutput& output) override
    {
        for (uint32_t i = 0; i < m_Values.size() && i < output.values->m_FloatCount; ++i)
        {
            const bool written = !std::isnan(m_Values[i]);
            output.mask->m_FloatValues.Get()[i] = written ? 1 : 0;
            if (written)
                output.values->m_FloatValues.Get()[i] = m_Values[i];
        }
        if (output.motion != nullptr)
        {
            // Resets first, so x of the velocity is the one thing that differs from a reset
            // motion.
            output.motion->Reset();
            output.motion->velocity = float4{m_Velocity, 0.0f, 0.0f, 0.0f};
        }
    }

private:
    std::vector<float> m_Values;
    float m_Velocity;
};

// Three float values with defaults 10, 20, 30, evaluated without an avatar.
class EvaluationTest : public AnimatorFixture
{
protected:
    // Builds from the layout up: the value constant sizes the defaults and the output. The
    // evaluation constant holds pointers to both arrays, so they must live until TearDown.
    void SetUp() override
    {
        AnimatorFixture::SetUp();
        valueConstant = pelorin::CreateValueArrayConstant(pelorin::kValueFloat, kFloats, allocator);
        for (uint32_t i = 0; i < kFloats; ++i)
            valueConstant->m_ValueArray.begin()[i] = ValueConstant{100 + i, 0, pelorin::kValueFloat, i};
        defaults = pelorin::CreateValueArray(*valueConstant, allocator);
        for (uint32_t i = 0; i < kFloats; ++i)
            defaults->m_FloatValues.Get()[i] = 10.0f * static_cast<float>(i + 1);
        constant.values = valueConstant;
        constant.defaultValues = defaults;
        constant.rootMotion = true;
        input.avatarInput = &avatarInput;
        output = CreateEvaluationOutput(valueConstant, true, false, false, allocator);
    }
    void TearDown() override
    {
        // Nodes go first, while the allocator, the output and the layout they were prepared with
        // still exist.
        for (AnimationPlayable* node : made)
            node->DestroyWithAllocator(allocator);
        DestroyEvaluationOutput(output, allocator);
        pelorin::DestroyValueArray(defaults, allocator);
        pelorin::DestroyValueArrayConstant(valueConstant, allocator);
        AnimatorFixture::TearDown();
    }

    // Places a node in the fixture's allocator and records it in made. TearDown destroys it
    // through that list, so a test must not delete one itself.
    template <class T, class... Args>
    T* Node(Args&&... args)
    {
        T* node = new (allocator.Allocate(sizeof(T), 16)) T(std::forward<Args>(args)...);
        made.push_back(node);
        return node;
    }

    // One evaluation from the root: clear, process, finish.
    void Evaluate(AnimationPlayable& root, float dt)
    {
        // The order carries the result: nodes get their data and are prepared against the
        // constant, the output is cleared of the previous evaluation, the root writes, and
        // finishing fills unwritten values with defaults and divides the motion by the step. A
        // test that wants to see what a node itself wrote has to stop before the last call.
        avatarInput.m_DeltaTime = dt;
        AllocateAnimationDataInTree(&root, constant);
        root.PrepareEvaluation(constant, output);
        ClearEvaluationOutput(constant, input, *output);
        root.ProcessAnimation(constant, input, *output);
        FinishEvaluationOutput(constant, input, *output);
    }
    float Value(uint32_t i) const { return output->values->m_FloatValues.Get()[i]; }

    pelorin::memory::PelorinAllocator allocator{kMemAnimation};
    ValueArrayConstant* valueConstant = nullptr;
    ValueArray* defaults = nullptr;
    EvaluationConstant constant;
    pelorin::AvatarInput avatarInput;
    EvaluationInput input;
    EvaluationOutput* output = nullptr;
    std::vector<AnimationPlayable*> made;
};
using AnimationPlayableTest = EvaluationTest;
using MixerPlayableTest = EvaluationTest;

TEST_F(AnimationPlayableTest, RootWithoutInputsGivesTheDefaultsAndAResetMotion)
{
    AnimationMixerPlayable* root = Node<AnimationMixerPlayable>();
    // The output is soiled before evaluating, so the defaults and the zero velocity must come from
    // this evaluation and not from SetUp.
    output->values->m_FloatValues.Get()[1] = -5.0f;
    output->motion->velocity = float4{9.0f, 9.0f, 9.0f, 0.0f};
    Evaluate(*root, 0.5f);
    for (uint32_t i = 0; i < kFloats; ++i)
        EXPECT_EQ(Value(i), 10.0f * static_cast<float>(i + 1)) << i;
    EXPECT_EQ(output->motion->velocity.x, 0.0f);
    EXPECT_EQ(output->mask->m_FloatValues.Get()[0], 1) << "the finished mask marks the defaulted values";
}

// Before finishing, velocity holds the motion of one step: 4 over 0.5 seconds gives 8. A zero step
// gives 0 instead of a division by zero, and the keep flag leaves the 4 as it is at both steps.
// FinishEvaluationOutput is called by itself, as a full evaluation would clear the 4 first.
TEST_F(AnimationPlayableTest, ZeroStepGivesZeroVelocitiesUnlessKept)
{
    const struct
    {
        float dt;
        bool keep;
        float expected;
    } cases[] = {{0.0f, false, 0.0f}, {0.0f, true, 4.0f}, {0.5f, false, 8.0f}, {0.5f, true, 4.0f}};
    for (const auto& c : cases)
    {
        avatarInput.m_KeepPerFrameMotion = c.keep;
        avatarInput.m_DeltaTime = c.dt;
        output->motion->velocity = float4{4.0f, 0.0f, 0.0f, 0.0f};
        FinishEvaluationOutput(constant, input, *output);
        EXPECT_EQ(output->motion->velocity.x, c.expected) << c.dt << " keep " << c.keep;
        EXPECT_EQ(output->motion->deltaTime, c.dt);
    }
}

TEST_F(AnimationPlayableTest, ConnectionsMarkTheirAncestorsUntilPrepared)
{
    AnimationMixerPlayable* top = Node<AnimationMixerPlayable>();
    AnimationMixerPlayable* middle = Node<AnimationMixerPlayable>();
    AnimationMixerPlayable* leaf = Node<AnimationMixerPlayable>();
    // An input index of -1 appends, so the first source connected becomes input 0 and the next
    // input 1.
    ConnectWithoutGraphChange(middle, top, 0, -1);
    ConnectWithoutGraphChange(leaf, middle, 0, -1);
    EXPECT_FALSE(top->HasGraphChanged()) << "graphs the engine builds do not count as changed";
    AnimationMixerPlayable* extra = Node<AnimationMixerPlayable>();
    // The connection is made at leaf, two levels below top, so the mark has to climb through
    // middle.
    ConnectPlayables(extra, leaf, 0, -1);
    EXPECT_TRUE(leaf->IsGraphChanged());
    EXPECT_TRUE(top->HasGraphChanged()) << "a connection below marks every ancestor";
    top->PrepareEvaluation(constant, output);
    EXPECT_FALSE(top->HasGraphChanged());
    DisconnectWithoutGraphChange(leaf, 0);
    EXPECT_FALSE(top->HasGraphChanged());
}

// The first case works out as 0.25 * 0 + 0.75 * 4 = 3, 0.25 * 4 + 0.75 * 8 = 7 and, with the
// default 30 standing in for the input that writes no third value, 0.25 * 8 + 0.75 * 30 = 24.5.
// Velocity blends by the same weights, 0.25 * 2 + 0.75 * 6 = 5.
TEST_F(MixerPlayableTest, NormalisesItsWeightsAndCompletesOneSidedValues)
{
    const float nan = std::nanf("");
    const struct
    {
        float a;
        float b;
        std::vector<float> expected;
    } cases[] = {
        // 0.25 and 0.75 of (0, 4, 8) and (4, 8, nan): the third value only one input writes.
        {0.25f, 0.75f, {3.0f, 7.0f, 0.25f * 8.0f + 0.75f * 30.0f}},
        {0.5f, 0.5f, {2.0f, 6.0f, 0.5f * 8.0f + 0.5f * 30.0f}},
    };
    for (const auto& c : cases)
    {
        AnimationMixerPlayable* mixer = Node<AnimationMixerPlayable>();
        ConnectWithoutGraphChange(Node<ConstantPlayable>(std::vector<float>{0.0f, 4.0f, 8.0f}, 2.0f), mixer, 0, -1);
        ConnectWithoutGraphChange(Node<ConstantPlayable>(std::vector<float>{4.0f, 8.0f, nan}, 6.0f), mixer, 0, -1);
        SetInputWeight(mixer, 0, c.a);
        SetInputWeight(mixer, 1, c.b);
        Evaluate(*mixer, 1.0f);
        for (uint32_t i = 0; i < kFloats; ++i)
            EXPECT_NEAR(Value(i), c.expected[i], 1e-5f) << c.a << " value " << i;
        EXPECT_NEAR(output->motion->velocity.x, c.a * 2.0f + c.b * 6.0f, 1e-5f);
    }
}

// A lone input with weight 0.5 leaves the other half to the default: 0.5 * 2 + 0.5 * 10 = 6.
// Normalising that weight to 1 would give 2 instead, which is the answer for full weight.
TEST_F(MixerPlayableTest, SingleInputAtHalfBlendsTowardsTheDefaultsAtOneWritesStraight)
{
    const struct
    {
        float weight;
        float expected;
    } cases[] = {{0.5f, 0.5f * 2.0f + 0.5f * 10.0f}, {1.0f, 2.0f}};
    for (const auto& c : cases)
    {
        AnimationMixerPlayable* mixer = Node<AnimationMixerPlayable>();
        ConnectWithoutGraphChange(Node<ConstantPlayable>(std::vector<float>{2.0f, 4.0f, 6.0f}, 0.0f), mixer, 0, -1);
        SetInputWeight(mixer, 0, c.weight);
        Evaluate(*mixer, 1.0f);
        EXPECT_NEAR(Value(0), c.expected, 1e-5f) << c.weight;
    }
}

TEST_F(MixerPlayableTest, SkipsInputsWithoutWeight)
{
    AnimationMixerPlayable* mixer = Node<AnimationMixerPlayable>();
    ConnectWithoutGraphChange(Node<ConstantPlayable>(std::vector<float>{2.0f, 4.0f, 6.0f}, 0.0f), mixer, 0, -1);
    ConnectWithoutGraphChange(Node<ConstantPlayable>(std::vector<float>{100.0f, 100.0f, 100.0f}, 0.0f), mixer, 0, -1);
    // Input 0 keeps the weight it has from connecting. Had input 1 counted, its 100 would show in
    // the result.
    SetInputWeight(mixer, 1, 0.0f);
    Evaluate(*mixer, 1.0f);
    EXPECT_EQ(Value(0), 2.0f) << "a weight of 0 is not evaluated; the other input writes straight";
}

// Value 0 is 1 + 0.5 * 5 = 3.5, since both layers write it. Value 1 comes from the base alone
// because the additive layer's NaN adds nothing, and value 2 falls to its default. The inputs
// carry velocities of 3 and 7, so a 0 in the output shows that neither got through.
TEST_F(MixerPlayableTest, LayersOverrideAndAddWithoutTouchingTheMotion)
{
    const float nan = std::nanf("");
    AnimationLayerMixerPlayable* layers = Node<AnimationLayerMixerPlayable>();
    ConnectWithoutGraphChange(Node<ConstantPlayable>(std::vector<float>{1.0f, 2.0f, nan}, 3.0f), layers, 0, -1);
    ConnectWithoutGraphChange(Node<ConstantPlayable>(std::vector<float>{5.0f, nan, nan}, 7.0f), layers, 0, -1);
    layers->GetLayer(1)->additive = true;
    SetInputWeight(layers, 1, 0.5f);
    Evaluate(*layers, 1.0f);
    EXPECT_NEAR(Value(0), 1.0f + 0.5f * 5.0f, 1e-5f) << "the additive layer adds half its value";
    EXPECT_EQ(Value(1), 2.0f);
    EXPECT_EQ(Value(2), 30.0f) << "a value no layer writes keeps its default";
    EXPECT_EQ(output->motion->velocity.x, 0.0f) << "with layers the generic motion stays as reset";

    // One layer: its weight is ignored and its motion reaches the output.
    AnimationLayerMixerPlayable* single = Node<AnimationLayerMixerPlayable>();
    ConnectWithoutGraphChange(Node<ConstantPlayable>(std::vector<float>{4.0f, 4.0f, 4.0f}, 3.0f), single, 0, -1);
    // Blending at 0.1 would give 0.1 * 4 + 0.9 * 10 = 9.4, so an exact 4 shows that the weight was
    // passed over.
    SetInputWeight(single, 0, 0.1f);
    Evaluate(*single, 1.0f);
    EXPECT_EQ(Value(0), 4.0f);
    EXPECT_EQ(output->motion->velocity.x, 3.0f);
}

// Clip playables over clips of one float curve each (values by second).
class ClipPlayableTest : public EvaluationTest
{
protected:
    // The frames lie one second apart, so frame i is the value at second i.
    AnimationClip* FloatClip(const char* name, std::vector<float> frames, ClipStorage storage = ClipStorage::kDense)
    {
        AnimationClip* clip = MakeClip(name, {}, 1.0f, false);
        // One float curve, read by value 0 through the entry's map.
        SetMuscleClip(*clip, {Curves(GenericBinding(), {frames})}, 1.0f, false, storage);
        clip->GetGenericBindings().clear();
        return clip;
    }
    void Bind(std::vector<AnimationClip*> clips)
    {
        entries.resize(clips.size());
        // The row of clip i starts at i * 3 and reads curve 0 into value 0; -1 marks values
        // without a curve. For clip 2 that is elements 6 to 8, holding 0, -1, -1. Both vectors get
        // their full size before pointers into them are stored, as growing them later would leave
        // those pointers dangling.
        maps.assign(clips.size() * kFloats, -1);
        for (size_t i = 0; i < clips.size(); ++i)
        {
            entries[i].clip = clips[i];
            entries[i].curveCount = 1;
            maps[i * kFloats] = 0;
            entries[i].floatMap = maps.data() + i * kFloats;
        }
        constant.clips = entries.data();
        constant.clipCount = static_cast<uint32_t>(entries.size());
    }
    AnimationClipPlayable* Leaf(AnimationClip* clip)
    {
        AnimationClipPlayable* leaf = Node<AnimationClipPlayable>();
        leaf->SetClip(clip);
        return leaf;
    }

    std::vector<pelorin::ClipSetEntry> entries;
    std::vector<int16_t> maps;
};

TEST_F(ClipPlayableTest, PreparedTwiceInOneUpdateAdvancesOnce)
{
    AnimationClip* clip = FloatClip("ramp", {0.0f, 10.0f});
    AnimationClipPlayable* leaf = Leaf(clip);
    FrameData frame;
    frame.updateId = 1;
    frame.previousTime = 0.0;
    frame.time = 0.25;
    leaf->PrepareFrame(frame);
    // The same updateId marks this as the same update, so the time stays at 0.25.
    leaf->PrepareFrame(frame);
    EXPECT_FLOAT_EQ(static_cast<float>(leaf->GetTime()), 0.25f);
    EXPECT_EQ(leaf->GetFirstEval(), 1) << "it starts in this frame";
    frame.updateId = 2;
    // The frame's times are unchanged, yet the clip goes from 0.25 to 0.5: it adds the difference
    // between time and previousTime and does not copy time.
    leaf->PrepareFrame(frame);
    EXPECT_FLOAT_EQ(static_cast<float>(leaf->GetTime()), 0.5f);
    EXPECT_EQ(leaf->GetFirstEval(), 2);
    leaf->SetPlayState(kPlayStatePaused);
    frame.updateId = 3;
    leaf->PrepareFrame(frame);
    EXPECT_FLOAT_EQ(static_cast<float>(leaf->GetTime()), 0.5f) << "a paused clip stands";
}

TEST_F(ClipPlayableTest, SamplesItsClipAndALengthOfZeroReadsTheStart)
{
    // Dense rows and a key stream of the same frames sample alike, forward and back.
    for (const ClipStorage storage : {ClipStorage::kDense, ClipStorage::kStreamed})
    {
        AnimationClip* ramp = FloatClip("ramp", {0.0f, 10.0f, 4.0f}, storage);
        Bind({ramp});
        AnimationClipPlayable* leaf = Leaf(ramp);
        // With rows at seconds 0, 1 and 2, time 0.25 gives 2.5, and 1.5 lies halfway from 10 to 4,
        // giving 7. The last time goes backwards, which a streamed clip has to handle after having
        // read further on.
        for (const auto& [time, expected] : {std::pair{0.25, 2.5f}, std::pair{1.5, 7.0f}, std::pair{0.5, 5.0f}})
        {
            leaf->SetTime(time);
            Evaluate(*leaf, 0.1f);
            EXPECT_NEAR(Value(0), expected, 1e-4f) << (storage == ClipStorage::kDense ? "dense" : "streamed") << " at "
                                                   << time;
        }
        EXPECT_EQ(Value(1), 20.0f) << "a value no curve drives takes its default";
    }
    AnimationClip* still = FloatClip("still", {3.0f, 9.0f});
    // Writes into the clip's own constant, which is handed out as const, to get a clip of zero
    // length. Time 7 then cannot be divided by the length; the playable reads normalised time 0,
    // the first frame's 3.
    const_cast<ClipMuscleConstant*>(still->GetClipMuscleConstant())->m_StopTime = 0.0f;
    Bind({still});
    AnimationClipPlayable* zero = Leaf(still);
    zero->SetTime(7.0);
    EXPECT_EQ(zero->GetClipLength(), 0.0f);
    Evaluate(*zero, 0.1f);
    EXPECT_NEAR(Value(0), 3.0f, 1e-5f) << "normalised time 0";
}

TEST_F(ClipPlayableTest, WithoutItsClipWritesDefaultsOnlyWhenAskedTo)
{
    // With an empty clip set the leaf finds no entry for its clip and stays unbound.
    Bind({});
    AnimationClipPlayable* leaf = Leaf(FloatClip("unbound", {1.0f, 1.0f}));
    output->values->m_FloatValues.Get()[0] = -1.0f;
    // Runs the steps by hand and leaves out FinishEvaluationOutput, which would mark defaulted
    // values as written and hide the leaf's own mask.
    AllocateAnimationDataInTree(leaf, constant);
    EXPECT_FALSE(leaf->IsBound());
    leaf->SetResetToDefaults(false);
    ClearEvaluationOutput(constant, input, *output);
    leaf->ProcessAnimation(constant, input, *output);
    EXPECT_EQ(Value(0), 10.0f);
    EXPECT_EQ(output->mask->m_FloatValues.Get()[0], 1) << "every value marked written";
    // With the flag true the leaf marks nothing as written. There is no clear in between, so the 1
    // left by the previous pass must be taken back by the leaf itself.
    leaf->SetResetToDefaults(true);
    leaf->ProcessAnimation(constant, input, *output);
    EXPECT_EQ(output->mask->m_FloatValues.Get()[0], 0) << "nothing written";
}

TEST_F(ClipPlayableTest, EnteringWindowOpensBelowZeroSoAnEventAtZeroFires)
{
    AnimationClip* clip = FloatClip("events", {0.0f, 1.0f});
    AnimationEvent event;
    event.time = 0.0f;
    event.functionName = "AtStart";
    clip->GetEvents().push_back(event);
    AnimationClipPlayable* leaf = Leaf(clip);
    // First evaluation 1 together with clip code 1 makes the clip count as entering, which opens
    // its window at -0.000001 in place of 0. An event at time 0 then lies after the window's
    // start.
    leaf->SetFirstEval(1);
    leaf->StoreClipCode(1);
    leaf->SetTimes(0.0f, 0.0f);
    dynamic_array<AnimationEventWindow> windows(kMemTempAlloc);
    leaf->CollectAnimationEvents(windows, 0.0f);
    ASSERT_EQ(windows.size(), 1u) << "an entering clip reports its window even without weight";
    EXPECT_EQ(windows[0].previousTime, -0.000001f);
    dynamic_array<int32_t> fired(kMemTempAlloc);
    clip->SelectAnimationEvents(false, windows[0].previousTime, windows[0].time, fired);
    EXPECT_EQ(fired.size(), 1u);

    windows.clear();
    leaf->StoreClipCode(pelorin::kClipCodeNone);
    leaf->CollectAnimationEvents(windows, 0.0f);
    EXPECT_TRUE(windows.empty()) << "no weight and no entering: nothing";
}

TEST_F(ClipPlayableTest, MixerPlayableOfFourClipsEqualsTheWeightedBlendOfTheirSamples)
{
    std::vector<AnimationClip*> clips{FloatClip("a", {0.0f, 4.0f}), FloatClip("b", {1.0f, 1.0f}),
                                      FloatClip("c", {8.0f, 0.0f}), FloatClip("d", {-2.0f, 6.0f})};
    Bind(clips);
    const float weights[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    AnimationMixerPlayable* mixer = Node<AnimationMixerPlayable>();
    for (size_t i = 0; i < clips.size(); ++i)
    {
        AnimationClipPlayable* leaf = Leaf(clips[i]);
        leaf->SetTime(0.5);
        ConnectWithoutGraphChange(leaf, mixer, 0, -1);
        SetInputWeight(mixer, static_cast<int>(i), weights[i]);
    }
    Evaluate(*mixer, 0.1f);
    // Halfway between each clip's two frames: a is (0 + 4) / 2 = 2, d is (-2 + 6) / 2 = 2. The
    // blend is 0.2 + 0.2 + 1.2 + 0.8 = 2.4, and weights that sum to 1 leave no share for the
    // default.
    const float sampled[4] = {2.0f, 1.0f, 4.0f, 2.0f};
    float expected = 0.0f;
    for (int i = 0; i < 4; ++i)
        expected += weights[i] * sampled[i];
    EXPECT_NEAR(Value(0), expected, 1e-4f);
}

// Idle -> Run on Go and Idle -> Jump on Hop, both half a second; the running transition
// may be interrupted from its source's list.
class ControllerPlayableTest : public AnimatorFixture
{
};

TEST_F(ControllerPlayableTest, InterruptionCapturesThePose)
{
    GameObject* root = MakeObject("jumper");
    MakeObject("Arm", root);
    std::vector<AnimationClip*> clips;
    for (const char* name : {"idle", "run", "jump"})
        clips.push_back(MakeClip(name, {Curves(ChannelBinding("Arm", kBindTransformPosition), {{0, 1}, {0, 0}, {0, 0}})}));
    ControllerSpec spec;
    spec.parameters = {Parameter("Go", pelorin::kValueTrigger), Parameter("Hop", pelorin::kValueTrigger)};
    spec.states = {ClipState("Idle", 0), ClipState("Run", 1), ClipState("Jump", 2)};
    TransitionSpec go = TriggerTransition(0, 1, "Go", 0.5f);
    // Opens the running Go transition to the transitions that leave its source state. Hop leaves
    // state 0 as well, so it can cut in.
    go.interruptionSource = pelorin::kInterruptionSource;
    spec.transitions = {go, TriggerTransition(0, 2, "Hop", 0.5f)};
    Animator* animator = AddAnimator(root);
    animator->SetController(MakeController(spec, clips));
    Frame(0.1f);
    AnimatorControllerPlayable& playable = *animator->GetOwnControllerPlayable();
    playable.SetTrigger(pelorin::NameHash("Go"));
    Frame(0.1f);
    ASSERT_TRUE(playable.IsInTransition(0));
    AnimationMixerPlayable* mixer = playable.GetStateMachineMixer(0, 0);
    ASSERT_NE(mixer, nullptr);
    // Checked before the interruption too, so finding a pose later proves that the interruption
    // put it there.
    EXPECT_EQ(dynamic_cast<AnimationPosePlayable*>(mixer->GetInputSource(0)), nullptr);
    playable.SetTrigger(pelorin::NameHash("Hop"));
    Frame(0.1f);
    auto* pose = dynamic_cast<AnimationPosePlayable*>(mixer->GetInputSource(0));
    ASSERT_NE(pose, nullptr) << "the interrupted transition's source is a captured pose";
    EXPECT_FALSE(pose->IsCaptureRequested()) << "the pose was taken in the interrupting frame's evaluation";
    AnimatorStateInfoRecord next;
    ASSERT_TRUE(playable.GetStateInfoOfKind(0, 1, next));
    EXPECT_EQ(next.identifiers[0], pelorin::NameHash("Jump"));
    AnimatorStateInfoRecord none;
    // 0.8 seconds, longer than the half-second Hop transition, so it has run out by then.
    for (int frame = 0; frame < 8; ++frame)
        Frame(0.1f);
    EXPECT_FALSE(playable.GetStateInfoOfKind(0, 1, none)) << "no transition runs any more";
}

TEST_F(ControllerPlayableTest, KeepsLayerZeroAtFullWeight)
{
    GameObject* root = MakeObject("layered");
    MakeObject("Arm", root);
    AnimationClip* clip = MakeClip("idle", {Curves(ChannelBinding("Arm", kBindTransformPosition), {{0, 1}, {0, 0}, {0, 0}})});
    ControllerSpec spec;
    spec.states = {ClipState("Idle", 0)};
    LayerSpec base;
    // A weight other than 1, so the check below can tell a forced weight from a stored one.
    base.weight = 0.25f;
    LayerSpec second;
    second.weight = 0.5f;
    second.stateMachine = 1;
    spec.layers = {base, second};
    Animator* animator = AddAnimator(root);
    animator->SetController(MakeController(spec, {clip}));
    Frame(0.1f);
    AnimationLayerMixerPlayable* layers = animator->GetOwnControllerPlayable()->GetLayerMixer();
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->GetInputCount(), 2);
    EXPECT_EQ(GetInputWeight(layers, 0), 1.0f) << "layer 0 ignores its stored weight";
    EXPECT_EQ(GetInputWeight(layers, 1), 0.5f);
    EXPECT_EQ(animator->GetOwnControllerPlayable()->GetLayerCount(), 2);
}
} // namespace
