/*
 * Pins down the native playable graph without any managed objects: how nodes connect, how weights,
 * hashes and walks behave, how port records grow and are pooled, and how frame data advances. The
 * graph tests build small trees from nodes the fixture owns and read the result back through the
 * ports, the visitor or the captured log. The pool and frame data tests need no nodes and stand
 * outside the fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// Engine-owned nodes (no script object): made and freed by the test itself.
class GraphTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Playable* node : m_Nodes)
            TALVO_DELETE(node, kMemDirector);
    }

    // The fixture keeps the node and frees it in TearDown, so a test must not delete it and may
    // drop the returned pointer, as calls like ConnectPlayables(Make(), ...) do.
    Playable* Make()
    {
        Playable* node = TALVO_NEW(Playable, kMemDirector)(nullptr);
        m_Nodes.push_back(node);
        return node;
    }

    static uint64_t Hash(Playable* root)
    {
        // A fresh visitor for each call, so no hash carries over from an earlier walk and two
        // results can be compared directly.
        PlayableGraphVisitor visitor;
        visitor.followPlaying = true;
        WalkGraph(visitor, FrameData(), root);
        return visitor.hash;
    }

    std::vector<Playable*> m_Nodes;
};

TEST_F(GraphTest, NewNodeHasOneEmptyOutputAndNoInputs)
{
    Playable* node = Make();
    EXPECT_EQ(0, node->GetInputCount());
    EXPECT_EQ(1, node->GetOutputCount());
    EXPECT_EQ(nullptr, node->GetOutputTarget(0));
    EXPECT_EQ(kPlayStatePlaying, node->GetPlayState());
    EXPECT_EQ(1u, node->GetVersion());
    EXPECT_TRUE(node->IsThreadSafe());
}

TEST_F(GraphTest, AppendedInputWeighsOneAndReconnectingKeepsTheSlotWeight)
{
    Playable* mixer = Make();
    Playable* first = Make();
    Playable* second = Make();
    // The 0 is the source's output port; -1 asks for a new input at the end of the target, while a
    // number from 0 up names an existing slot.
    ASSERT_TRUE(ConnectPlayables(first, mixer, 0, -1));
    EXPECT_EQ(1, mixer->GetInputCount());
    EXPECT_FLOAT_EQ(1.0f, GetInputWeight(mixer, 0));
    EXPECT_EQ(mixer, first->GetOutputTarget(0));

    // The weight belongs to the slot, not to the source: 0.25 is set while first is connected,
    // survives the disconnect and then applies to second.
    SetInputWeight(mixer, 0, 0.25f);
    DisconnectInput(mixer, 0);
    EXPECT_EQ(nullptr, mixer->GetInputSource(0));
    EXPECT_EQ(nullptr, first->GetOutputTarget(0)) << "the source's output is cleared too";
    ASSERT_TRUE(ConnectPlayables(second, mixer, 0, 0));
    EXPECT_EQ(second, mixer->GetInputSource(0));
    EXPECT_FLOAT_EQ(0.25f, GetInputWeight(mixer, 0));
}

TEST_F(GraphTest, ConnectingAnOccupiedOutputFailsAfterTheTargetInputWasSet)
{
    LogCapture log;
    Playable* source = Make();
    Playable* a = Make();
    Playable* b = Make();
    ASSERT_TRUE(ConnectPlayables(source, a, 0, -1));
    // The source's single output already leads to a. The input side of b is set before the output
    // is checked, so the call fails and b still names the source.
    EXPECT_FALSE(ConnectPlayables(source, b, 0, -1));
    EXPECT_EQ(source, b->GetInputSource(0)) << "the first step is not undone";
    EXPECT_EQ(a, source->GetOutputTarget(0));
    ASSERT_EQ(1u, LogCapture::Messages().size());
    EXPECT_EQ("Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first",
              LogCapture::Messages()[0]);

    // A new node has output 0 only, so port 3 does not exist. This failure logs a second message,
    // hence back() and not index 0.
    EXPECT_FALSE(ConnectPlayables(Make(), b, 3, -1));
    EXPECT_EQ("attempting to explicitely set an output connection to a non-existing port", LogCapture::Messages().back());
}

TEST_F(GraphTest, PlayerMarkerCountsAsFreeForOutputsButBlocksInputSlots)
{
    Playable* root = Make();
    ASSERT_TRUE(root->SetOutputConnection(PlayerLinkMarker(), 0));
    EXPECT_FALSE(IsPlayableLink(root->GetOutputTarget(0)));
    Playable* parent = Make();
    EXPECT_TRUE(ConnectPlayables(root, parent, 0, -1));
    EXPECT_EQ(parent, root->GetOutputTarget(0));

    // Slot 0 holds the marker and so refuses a node; index 1 equals the input count and is past
    // the end; -2 is no valid request, since -1 is the value that appends.
    Playable* node = Make();
    ASSERT_TRUE(node->SetInputConnection(PlayerLinkMarker(), -1));
    EXPECT_FALSE(node->SetInputConnection(Make(), 0));
    EXPECT_FALSE(node->SetInputConnection(Make(), 1)) << "past the inputs, silently";
    EXPECT_FALSE(node->SetInputConnection(Make(), -2));
}

TEST_F(GraphTest, WeightsAndDisconnectRefuseBadIndices)
{
    LogCapture log;
    Playable* mixer = Make();
    ConnectPlayables(Make(), mixer, 0, -1);
    ConnectPlayables(Make(), mixer, 0, -1);
    SetInputWeight(mixer, 1, 0.5f);
    SetInputWeight(mixer, 1, -0.5f);
    // Neither the negative weight nor the index past the two inputs changes anything, so slot 1
    // keeps 0.5. Reading a missing input answers -1.
    SetInputWeight(mixer, 2, 0.75f);
    EXPECT_FLOAT_EQ(0.5f, GetInputWeight(mixer, 1));
    EXPECT_FLOAT_EQ(-1.0f, GetInputWeight(mixer, 5));
    EXPECT_FLOAT_EQ(-1.0f, GetInputWeight(mixer, -1));

    DisconnectInput(mixer, 7);
    DisconnectInput(nullptr, 0);
    // Comparing the whole list also shows that the refused weights and the null target logged
    // nothing.
    EXPECT_EQ(std::vector<std::string>{"Attempt to disconnect invalid input (7)"}, LogCapture::Messages());
    EXPECT_NE(nullptr, mixer->GetInputSource(0));
}

TEST_F(GraphTest, PortRecordsMoveUpASizeClassThenDoubleInPlace)
{
    Playable* mixer = Make();
    struct Step
    {
        int inputs;
        int sizeClass;
        size_t capacity;
    };
    // The record grows when the next input would fill it.
    const Step steps[] = {{3, 0, 4}, {4, 1, 8}, {8, 2, 16}, {16, 3, 32}, {32, 4, 64}, {63, 4, 64}, {64, 4, 128}};
    // One mixer goes through all steps, so the input counts must not fall. With 3 inputs a
    // capacity of 4 is enough; the fourth would fill it, so the record moves to class 1 with 8.
    // Class 4 is the last: at 64 inputs it stays and its capacity doubles to 128.
    for (const Step& step : steps)
    {
        while (mixer->GetInputCount() < step.inputs)
            ASSERT_TRUE(mixer->SetInputConnection(nullptr, -1));
        EXPECT_EQ(step.sizeClass, mixer->GetPorts().sizeClass) << step.inputs;
        EXPECT_EQ(step.capacity, mixer->GetPorts().inputs.capacity()) << step.inputs;
    }
    EXPECT_EQ(1, mixer->GetOutputCount()) << "outputs move with the inputs";
}

TEST_F(GraphTest, HashFollowsConnectionsButNotWeightsOfPlayingInputs)
{
    Playable* root = Make();
    Playable* a = Make();
    Playable* b = Make();
    ConnectPlayables(a, root, 0, -1);
    const uint64_t before = Hash(root);
    EXPECT_EQ(before, Hash(root));

    // This zero weight also matters at the end of the test: once a is paused, weight 0 is what
    // keeps the walk from reaching it.
    SetInputWeight(root, 0, 0.0f);
    EXPECT_EQ(before, Hash(root)) << "a playing input is followed at any weight";

    ConnectPlayables(b, a, 0, -1);
    const uint64_t deeper = Hash(root);
    EXPECT_NE(before, deeper);
    DisconnectInput(a, 0);
    EXPECT_NE(deeper, Hash(root));

    // A paused input of weight 0 is not reached at all.
    a->SetPlayState(kPlayStatePaused);
    // With nothing below it reached, the hash comes from the root alone: its version times the
    // constant, rotated left by one bit.
    EXPECT_EQ(std::rotl(root->GetVersion() * 0x106689d45497fdb5ull, 1), Hash(root));
}

TEST_F(GraphTest, WalkVisitsNodesOfPositiveAccumulatedWeight)
{
    Playable* root = Make();
    Playable* half = Make();
    Playable* silent = Make();
    Playable* leaf = Make();
    ConnectPlayables(half, root, 0, -1);
    ConnectPlayables(silent, root, 0, -1);
    ConnectPlayables(leaf, silent, 0, -1);
    SetInputWeight(root, 0, 0.5f);
    // The leaf's own input weight is 1, but it hangs below this 0, so its accumulated weight is 1
    // * 0 = 0 and it is not visited either.
    SetInputWeight(root, 1, 0.0f);

    struct Seen
    {
        std::vector<Playable*> nodes;
    } seen;
    PlayableGraphVisitor visitor;
    visitor.userData = &seen;
    // The callback captures nothing, so the list it fills travels through userData.
    visitor.callback = [](const FrameData&, Playable& node, Playable*, void* userData)
    { static_cast<Seen*>(userData)->nodes.push_back(&node); };

    visitor.followPlaying = false;
    WalkGraph(visitor, FrameData(), root);
    EXPECT_EQ((std::vector<Playable*>{root, half}), seen.nodes);

    // Following playing inputs reaches the silent branch, but its weight stays 0.
    seen.nodes.clear();
    visitor.followPlaying = true;
    WalkGraph(visitor, FrameData(), root);
    EXPECT_EQ((std::vector<Playable*>{root, half}), seen.nodes);
    EXPECT_TRUE(visitor.threadSafe);
}

TEST_F(GraphTest, CycleEndsTheWalkInsteadOfRecursingForever)
{
    Playable* a = Make();
    Playable* b = Make();
    // Both links weigh 1, so the accumulated weight never drops to 0 and only the depth limit can
    // end the walk.
    ASSERT_TRUE(ConnectPlayables(a, b, 0, -1));
    ASSERT_TRUE(ConnectPlayables(b, a, 0, -1));
    int visits = 0;
    PlayableGraphVisitor visitor;
    visitor.userData = &visits;
    visitor.callback = [](const FrameData&, Playable&, Playable*, void* userData) { ++*static_cast<int*>(userData); };
    WalkGraph(visitor, FrameData(), a);
    EXPECT_TRUE(visitor.truncated);
    EXPECT_EQ(kMaxPlayableGraphDepth, visits);
}

TEST_F(GraphTest, ClearInputsDisconnectsSourcesAndKeepsTheOutput)
{
    Playable* parent = Make();
    Playable* mixer = Make();
    Playable* a = Make();
    Playable* b = Make();
    ConnectPlayables(mixer, parent, 0, -1);
    ConnectPlayables(a, mixer, 0, -1);
    ConnectPlayables(b, mixer, 0, -1);
    // Two sources and six empty slots make 8 inputs, which puts the record in size class 2. The
    // checks below then show that clearing returns it to class 0 and carries the output along.
    for (int i = 0; i < 6; ++i)
        mixer->SetInputConnection(nullptr, -1);
    ClearInputs(mixer);
    EXPECT_EQ(0, mixer->GetInputCount());
    EXPECT_EQ(0, mixer->GetPorts().sizeClass);
    EXPECT_EQ(nullptr, a->GetOutputTarget(0));
    EXPECT_EQ(nullptr, b->GetOutputTarget(0));
    ASSERT_EQ(1, mixer->GetOutputCount());
    EXPECT_EQ(parent, mixer->GetOutputTarget(0));
    // Works because clearing also freed a's output; an occupied one would refuse.
    EXPECT_TRUE(ConnectPlayables(a, mixer, 0, -1));
}

TEST_F(GraphTest, SetTimeAndPlayStateReachConnectedInputs)
{
    Playable* root = Make();
    Playable* child = Make();
    ConnectPlayables(child, root, 0, -1);
    root->SetPlayState(kPlayStatePaused);
    EXPECT_EQ(kPlayStatePaused, child->GetPlayState());
    root->SetTime(2.0);
    EXPECT_EQ(0.0, child->GetTime()) << "the base node keeps no time";
}

TEST(PlayablePortPoolTest, ClassThatRanDryDoublesAtTopUp)
{
    PlayablePortPool pool;
    // The new pool is empty, so both class 2 records are made on demand, which marks the pool as
    // run dry. TopUp then doubles the class from 2 records to 4.
    PlayablePorts* a = pool.Acquire(2);
    PlayablePorts* b = pool.Acquire(2);
    EXPECT_TRUE(pool.RanDry());
    EXPECT_EQ(2, pool.CreatedCount(2));
    EXPECT_EQ(2, pool.InUseCount(2));
    EXPECT_EQ(16u, a->inputs.capacity());
    pool.TopUp();
    EXPECT_FALSE(pool.RanDry());
    EXPECT_EQ(4, pool.CreatedCount(2));
    EXPECT_EQ(0, pool.CreatedCount(0)) << "classes never used stay empty";

    // Two records wait: taking them makes nothing new.
    PlayablePorts* c = pool.Acquire(2);
    PlayablePorts* d = pool.Acquire(2);
    EXPECT_FALSE(pool.RanDry());
    EXPECT_EQ(4, pool.CreatedCount(2));
    for (PlayablePorts* ports : {a, b, c, d})
        pool.Release(ports);
    EXPECT_EQ(0, pool.InUseCount(2));
    pool.Teardown();
    EXPECT_EQ(0, pool.CreatedCount(2));
}

TEST(FrameDataTest, AdvanceKeepsThePreviousValuesAndClearsTheFlags)
{
    FrameData frame;
    frame.flags = kFrameTopologyChanged;
    frame.Advance(0.5, 2.0f);
    // The step is added as given, without the scale: 0.5 + 0.25 = 0.75, with the time before the
    // second step, 0.5, kept as previousTime.
    frame.Advance(0.25, 1.0f);
    EXPECT_EQ(2u, frame.updateId);
    EXPECT_DOUBLE_EQ(0.75, frame.time);
    EXPECT_DOUBLE_EQ(0.5, frame.previousTime);
    EXPECT_EQ(0u, frame.timeInTicks) << "no tick rate: seconds only";
    EXPECT_EQ(0u, frame.flags);
    EXPECT_FLOAT_EQ(1.0f, frame.timeScale);

    frame.tickRate = 100;
    // SetTime moves the time without counting an update or touching previousTime. With 100 ticks a
    // second, 1.5 seconds become 150 ticks.
    frame.SetTime(1.5);
    EXPECT_EQ(150u, frame.timeInTicks);
    const ScriptFrameData value = MakeScriptFrameData(frame);
    EXPECT_EQ(2u, value.updateId);
    EXPECT_DOUBLE_EQ(1.5, value.time);
    EXPECT_DOUBLE_EQ(0.5, value.previousTime);
}
} // namespace
