#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/StateMachine.h"
#include "Runtime/Animation/Pelorin/Tests/ControllerTestSupport.h"

namespace
{
using namespace pelorin;
using namespace pelorin_test;

TEST(StateMachineConditionTest, ModesAgainstParameterKinds)
{
    BlobBlock block(4096);
    const ControllerConstant* controller = BuildController(block);
    memory::PelorinAllocator allocator(kMemAnimation);
    ControllerUser user(*controller, allocator);
    ValueArray& values = user.Values();
    values.m_BoolValues.Get()[0] = true;   // Go
    values.m_BoolValues.Get()[1] = false;  // Flag
    values.m_IntValues.Get()[0] = 3;       // Count
    values.m_FloatValues.Get()[0] = 2.5f;  // Speed
    const ValueArrayConstant* constant = controller->m_Values.Get();
    struct Case
    {
        uint32_t mode;
        uint32_t id;
        float threshold;
        bool expected;
    };
    const Case cases[] = {
        {kConditionIf, kGo, 0, true},          {kConditionIfNot, kGo, 0, false},
        {kConditionIf, kFlag, 0, false},       {kConditionIfNot, kFlag, 0, true},
        {kConditionGreater, kCount, 2.5f, true}, {kConditionEquals, kCount, 2.5f, false},
        {kConditionEquals, kCount, 3.0f, true}, {kConditionNotEqual, kCount, 3.0f, false},
        {kConditionLess, kSpeed, 3.0f, true},  {kConditionGreater, kSpeed, 3.0f, false},
        {kConditionEquals, kSpeed, 2.5f, false}, // equality is for integers only
        {kConditionIf, kSpeed, 0, false},      {kConditionGreater, kGo, -1.0f, false},
        {5, kCount, 0, false},                 {kConditionIf, NameHash("Missing"), 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvaluateCondition(ConditionConstant{c.mode, c.id, c.threshold}, constant, &values), c.expected)
            << c.mode << " " << c.threshold;
}

TEST(StateMachineConditionTest, ExitTimesAcrossLoops)
{
    struct Case
    {
        float exit;
        float previous;
        float current;
        bool fired;
        float offset;
    };
    const Case cases[] = {
        {0.75f, 0.7f, 0.8f, true, 0.05f},  {0.95f, 0.9f, 1.1f, true, 0.15f}, {0.05f, 0.9f, 1.1f, true, 0.05f},
        {1.5f, 1.4f, 1.6f, true, 0.1f},    {1.5f, 1.5f, 1.6f, false, 0.0f},  {0.5f, 0.1f, 0.4f, false, 0.0f},
        {0.75f, 1.7f, 1.8f, true, 0.05f},
    };
    for (const Case& c : cases)
    {
        TransitionConstant transition;
        transition.hasExitTime = true;
        transition.exitTime = c.exit;
        const TransitionCheck check = CheckTransition(transition, c.current, c.previous, nullptr, nullptr);
        EXPECT_EQ(check.fired, c.fired) << c.exit << " " << c.previous << " " << c.current;
        if (c.fired)
        {
            EXPECT_NEAR(check.exitOffset, c.offset, 1e-5f) << c.exit;
        }
    }
    // Neither exit time nor conditions: never.
    TransitionConstant bare;
    EXPECT_FALSE(CheckTransition(bare, 0.9f, 0.1f, nullptr, nullptr).fired);
}

class StateMachineEvaluationTest : public ::testing::Test
{
protected:
    void Make(const ControllerOptions& options = {})
    {
        m_User.reset();
        m_Controller = BuildController(m_Block, options);
        m_User = std::make_unique<ControllerUser>(*m_Controller, m_Allocator);
    }
    bool& Go() { return m_User->Values().m_BoolValues.Get()[0]; }
    bool& Flag() { return m_User->Values().m_BoolValues.Get()[1]; }

    memory::PelorinAllocator m_Allocator{kMemAnimation};
    BlobBlock m_Block{8192};
    ControllerConstant* m_Controller = nullptr;
    std::unique_ptr<ControllerUser> m_User;
};

// Idle plays until Go is set; the trigger starts a quarter-length cross-fade into Run,
// is consumed, the fade runs over the frames and completes, and the next evaluation
// moves Run's playables into the current slot.
TEST_F(StateMachineEvaluationTest, ATriggerCrossFadesIntoTheNextState)
{
    Make();
    ControllerUser& user = *m_User;
    user.memory->m_FirstEval = kControllerFirstEvaluation;
    user.Evaluate(0.1f);
    const StateMachineMemory& machine = user.Machine();
    RecordingStateGraph::Mixer& mixer = user.graph.mixers[0];
    EXPECT_EQ(machine.m_CurrentStateIndex, 0u);
    EXPECT_FALSE(machine.m_InTransition);
    EXPECT_NEAR(machine.m_CurrentStatePreviousTime, 0.1f, 1e-6f);
    ASSERT_TRUE(mixer.slots[0].present);
    ASSERT_EQ(mixer.slots[0].clips.size(), 1u);
    EXPECT_EQ(mixer.slots[0].clips[0].weight, 1.0f);
    EXPECT_EQ(mixer.slots[0].clips[0].code, kClipCodeEnter); // entered in the first evaluation
    EXPECT_NEAR(mixer.slots[0].clips[0].time, 0.2f, 1e-6f);  // 0.1 of a 2-second clip
    EXPECT_EQ(machine.m_MotionSetAutoWeightArray.Get()[0], 1.0f);
    EXPECT_FALSE(user.Output().flag);

    user.Evaluate(0.1f);
    EXPECT_FALSE(machine.m_InTransition);

    Go() = true;
    user.Evaluate(0.1f);
    EXPECT_TRUE(machine.m_InTransition);
    EXPECT_EQ(machine.m_NextStateIndex, 1u);
    EXPECT_EQ(machine.m_TransitionIndex, 0);
    EXPECT_EQ(machine.m_TransitionSourceStateIndex, 0);
    EXPECT_FALSE(Go()); // consumed by the transition that fired
    EXPECT_EQ(machine.m_TransitionTime, 0.0f); // a transition that just fired has not advanced
    EXPECT_EQ(user.Output().nextCode, kClipCodeEnter);
    ASSERT_TRUE(mixer.slots[1].present);
    EXPECT_TRUE(user.Output().flag); // Run's output flag during the fade

    user.Evaluate(0.125f);
    EXPECT_NEAR(machine.m_TransitionTime, 0.5f, 1e-5f);
    EXPECT_NEAR(mixer.weights[0], 0.5f, 1e-5f);
    EXPECT_NEAR(mixer.weights[1], 0.5f, 1e-5f);

    user.Evaluate(0.125f);
    EXPECT_FALSE(machine.m_InTransition);
    EXPECT_EQ(machine.m_CurrentStateIndex, 1u);
    EXPECT_EQ(machine.m_ExitStateIndex, 0u);
    EXPECT_TRUE(machine.pendingSwap);
    EXPECT_EQ(user.Output().currentCode, kClipCodeExit);
    EXPECT_EQ(mixer.slots[0].clips[0].code, kClipCodeExit);

    const int swaps = user.graph.swaps;
    user.Evaluate(0.01f);
    EXPECT_EQ(user.graph.swaps, swaps + 1);
    EXPECT_FALSE(machine.pendingSwap);
    EXPECT_EQ(mixer.slots[0].state, m_Controller->m_StateMachines.Get()[0].Get()->states.data.Get()[1].Get());
    EXPECT_FALSE(mixer.slots[1].present);
}

// Run returns to Idle when it crosses its exit time 0.75, without a fade: the transition
// completes in the evaluation that starts it, with Run's speed parameter applied.
TEST_F(StateMachineEvaluationTest, ExitTimeReturnsWithoutAFade)
{
    Make();
    ControllerUser& user = *m_User;
    user.Values().m_FloatValues.Get()[0] = 2.0f; // Speed: Run plays twice as fast
    Go() = true;
    user.Evaluate(0.0f);
    user.Evaluate(0.25f); // completes the quarter fade; Run is at 0.5
    const StateMachineMemory& machine = user.Machine();
    ASSERT_EQ(machine.m_CurrentStateIndex, 1u);
    ASSERT_FALSE(machine.m_InTransition);
    EXPECT_NEAR(machine.m_CurrentStateDuration, 0.5f, 1e-6f);
    const float before = machine.m_CurrentStatePreviousTime;
    ASSERT_LT(before, 0.75f);
    int frames = 0;
    while (machine.m_CurrentStateIndex == 1 && frames < 100)
    {
        user.Evaluate(0.05f);
        ++frames;
    }
    EXPECT_EQ(machine.m_CurrentStateIndex, 0u);
    // 0.1 normalised per frame from `before`: the frame that crosses 0.75 returns.
    EXPECT_EQ(frames, static_cast<int>(std::ceil((0.75f - before) / 0.1f - 1e-4f)));
    EXPECT_TRUE(machine.pendingSwap);
}

TEST_F(StateMachineEvaluationTest, WithoutAHookOnlyTheCurrentStateAdvances)
{
    Make();
    Go() = true;
    m_User->Evaluate(0.1f, false);
    EXPECT_FALSE(m_User->Machine().m_InTransition);
    EXPECT_TRUE(Go());
    EXPECT_NEAR(m_User->Machine().m_CurrentStatePreviousTime, 0.1f, 1e-6f);
}

TEST_F(StateMachineEvaluationTest, TransitionsBackIntoTheCurrentStateNeedTheirFlag)
{
    for (bool allowed : {false, true})
    {
        m_Block = BlobBlock(8192);
        ControllerOptions options;
        options.selfTransitionOnFlag = true;
        options.canTransitionToSelf = allowed;
        Make(options);
        Flag() = true;
        m_User->Evaluate(0.1f);
        // The transition has no fade: it starts and completes in one evaluation.
        EXPECT_EQ(m_User->Machine().pendingSwap, allowed) << allowed;
        EXPECT_EQ(m_User->Output().currentCode == kClipCodeExit, allowed) << allowed;
    }
}

TEST_F(StateMachineEvaluationTest, GotoRequestsStartTransitionsThatListsCannotInterrupt)
{
    Make();
    ControllerUser& user = *m_User;
    GotoStateRequest& request = user.input->gotoRequests[0];
    request.stateID = kRunID;
    request.transitionDuration = 0.5f;
    request.normalizedTime = 0.25f;
    user.Machine().m_ActiveGotoState = true;
    user.Evaluate(0.1f);
    const StateMachineMemory& machine = user.Machine();
    EXPECT_TRUE(machine.m_InTransition);
    EXPECT_TRUE(machine.m_InDynamicTransition);
    EXPECT_FALSE(machine.m_ActiveGotoState);
    EXPECT_EQ(machine.m_TransitionIndex, -1);
    EXPECT_EQ(machine.m_NextStateIndex, 1u);
    EXPECT_NEAR(machine.m_NextStatePreviousTime, 0.25f, 1e-6f);
    // Run's own exit-time transition and the trigger do not interrupt it.
    Go() = true;
    user.Evaluate(0.1f);
    EXPECT_TRUE(machine.m_InDynamicTransition);
    EXPECT_TRUE(Go());
    user.Evaluate(0.5f);
    EXPECT_FALSE(machine.m_InTransition);
    EXPECT_EQ(machine.m_CurrentStateIndex, 1u);
}

// With interruption from the destination, Run's exit-time transition may interrupt the
// fade into Run: the source side becomes a captured pose.
TEST_F(StateMachineEvaluationTest, InterruptionsCaptureThePose)
{
    ControllerOptions options;
    options.interruptionSource = kInterruptionDestination;
    options.goDuration = 10.0f; // long enough for Run to reach its exit time during the fade
    Make(options);
    ControllerUser& user = *m_User;
    Go() = true;
    user.Evaluate(0.0f);
    ASSERT_TRUE(user.Machine().m_InTransition);
    int frames = 0;
    while (!user.Output().interrupted && frames < 40)
    {
        user.Evaluate(0.1f);
        ++frames;
    }
    ASSERT_TRUE(user.Output().interrupted);
    // Run -> Idle has no fade: the interrupting transition completes at once, from the
    // captured pose into Idle.
    EXPECT_EQ(user.Machine().m_CurrentStateIndex, 0u);
    EXPECT_TRUE(user.Machine().pendingSwap);
    EXPECT_FALSE(user.Machine().m_InInterruptedTransition);
    EXPECT_EQ(user.graph.captures, 1);
    EXPECT_TRUE(user.graph.mixers[0].slots[0].capturedPose);

    // With no interruption source the same fade runs to its end.
    m_Block = BlobBlock(8192);
    options.interruptionSource = kInterruptionNone;
    Make(options);
    Go() = true;
    m_User->Evaluate(0.0f);
    for (int i = 0; i < 40; ++i)
    {
        m_User->Evaluate(0.1f);
        EXPECT_FALSE(m_User->Output().interrupted);
    }
    EXPECT_EQ(m_User->graph.captures, 0);
}

TEST_F(StateMachineEvaluationTest, EntryNodesLeadingToEachOtherEndAtTheFirstState)
{
    ControllerOptions options;
    options.entryRing = true;
    Make(options);
    Flag() = true;
    m_User->Evaluate(0.1f);
    EXPECT_TRUE(m_User->Machine().pendingSwap);
    EXPECT_EQ(m_User->Machine().m_CurrentStateIndex, 0u);
    EXPECT_EQ(m_User->Machine().m_TransitionType & 2, 2);
    ASSERT_GE(m_User->hook.messages.size(), 2u);
    EXPECT_EQ(m_User->hook.messages[0].nodeID, 11u);
    EXPECT_EQ(m_User->hook.messages[0].id, kMessageStateMachineEnter);
    EXPECT_EQ(m_User->hook.messages[1].nodeID, 12u);
    EXPECT_LE(m_User->hook.messages.size(), 3u);
}

// A behaviour that disables the animator from its message stops the evaluation where it is.
TEST_F(StateMachineEvaluationTest, AnInvalidHookStopsTheEvaluation)
{
    ControllerOptions options;
    options.entryRing = true;
    Make(options);
    m_User->hook.invalidateOnMessage = true;
    Flag() = true;
    m_User->Evaluate(0.1f);
    EXPECT_EQ(m_User->hook.messages.size(), 1u);
    EXPECT_EQ(m_User->Machine().m_TransitionIndex, -1); // never recorded
    EXPECT_FALSE(m_User->graph.mixers[0].slots[1].present);
}

TEST(StateMachineRecordsTest, LookupsAndEmptyMachines)
{
    BlobBlock block(8192);
    const ControllerConstant* controller = BuildController(block);
    const StateMachineConstant& machine = *controller->m_StateMachines.Get()[0].Get();
    EXPECT_EQ(FindStateByID(machine, kRunID), 1);
    EXPECT_EQ(FindStateByID(machine, 0), -1); // no state has 0 among its IDs
    StateConstant none;
    EXPECT_EQ(GetStateBlendTree(none, 0), nullptr);
    std::vector<int32_t> indices{-1};
    BlobBlock other(1024);
    StateConstant* state = other.New<StateConstant>();
    other.SetArray(state->blendTreeIndices, indices);
    EXPECT_EQ(GetStateBlendTree(*state, 0), nullptr);

    memory::PelorinAllocator allocator(kMemAnimation);
    StateMachineConstant empty;
    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(empty, 4, allocator);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->blendTreeSets->count, 0);
    StateMachineMemory* memory = CreateStateMachineMemory(empty, allocator);
    StateMachineOutput* output = CreateStateMachineOutput(allocator);
    StateMachineInput input;
    EvaluateStateMachine(empty, input, *output, *memory, *workspace);
    EXPECT_TRUE(memory->m_MotionSetAutoWeightArray.IsNull());
    DestroyStateMachineOutput(output, allocator);
    DestroyStateMachineMemory(memory, allocator);
    DestroyStateMachineWorkspace(workspace, allocator);
}
} // namespace
