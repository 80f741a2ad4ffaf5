/*
 * Drives the director through whole frames and checks what players and nodes observe: time steps,
 * phase callbacks, bindings, topology reports and the script-facing calls. Tests bind a graph with
 * Play, step time with AdvanceGameTime or AdvanceFixedTime, then run a phase with ProcessPhase,
 * which also applies work queued since the last one. Test players report into one static list of
 * strings, while counting nodes keep their own tallies. The fixture resets the shared state before
 * each test and owns the engine nodes, whereas nodes with a script object are left to the manager
 * to destroy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableBindings.h"
#include "Runtime/Animation/Director/Tests/DirectorTestClasses.h"
#include "Runtime/Animation/Pelorin/HumanNames.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Tests/BehaviourTestSupport.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"
#include "Runtime/Scripting/ScriptingBackend.h"

namespace
{
// Static because LateCallback has no player instance to write to. It outlives a test, so SetUp has
// to empty it.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// A concrete player whose time mode and phase the test picks; it records topology
// changes, resets and its own extra phase callback.
class TestPlayer : public DirectorPlayer
{
    TALVO_OBJECT_CLASS(TestPlayer, DirectorPlayer, 95, false)

public:
    TestPlayer(MemoryLabel label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}

    int32_t GetTimeUpdateMode() const override { return timeMode; }
    int32_t SetUpdatePhase() override { return phase; }
    // The base declarations come first and must stay: they are what gets the graph processed after
    // Update. The added one gives each played graph an entry in the late phase as well.
    void GetUpdateCallbacks(dynamic_array<DirectorCallbackDeclaration>& out) override
    {
        DirectorPlayer::GetUpdateCallbacks(out);
        out.push_back(DirectorCallbackDeclaration{&LateCallback, kDirectorAfterLateUpdate});
    }
    void OnGraphTopologyChanged(FrameData& frame, Playable* root, int32_t outputPort) override
    {
        (void)root;
        (void)outputPort;
        ++topologyChanges;
        // Copied during the call, since the next time step clears the frame's flags.
        flagsSeen = frame.flags;
    }
    void OnPlayablesReset() override { Heard().push_back("reset"); }

    // Called once for the whole group, not once per player, so the number in the text is the count
    // of live entries: two bound players would give "late:2".
    static void LateCallback(const dynamic_array<DirectorBindingEntry>& entries)
    {
        Heard().push_back("late:" + std::to_string(entries.size()));
        if (onLate)
            onLate();
    }

    int32_t timeMode = kDirectorTimeGame;
    int32_t phase = kDirectorAfterUpdate;
    int32_t topologyChanges = 0;
    uint32_t flagsSeen = 0;
    // A plain function pointer: a test's lambda cannot capture anything and must reach its data
    // through statics.
    static inline void (*onLate)() = nullptr;
};

void RegisterTestPlayer()
{
    RegisterClass<TestPlayer>();
}

// An engine node that counts the frames it processes.
class CountingPlayable : public Playable
{
public:
    // Without a script object the node is never queued with the director, which is why the fixture
    // may delete it directly.
    CountingPlayable() : Playable(nullptr) {}
    void ProcessFrame(const FrameData& frame, ScriptingObjectRef playerData) override
    {
        (void)playerData;
        ++processed;
        lastTime = frame.time;
    }
    int processed = 0;
    // Starts at -1 so that a node that was never processed cannot pass for one processed at time
    // 0.
    double lastTime = -1.0;
};

class DirectorTest : public behaviour_test::BehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterClassCallbacks(DirectorPlayer::kClassID, &RegisterDirectorPlayerClass, &DirectorPlayer::InitializeClass,
                               nullptr, &DirectorPlayer::CleanupClass);
        RegisterClassCallbacks(TestPlayer::kClassID, &RegisterTestPlayer, nullptr, nullptr, nullptr);
    }

    void SetUp() override
    {
        // The statics are reset before the base set-up creates anything. Restarting the ids lets a
        // test expect exact values, such as 1 and 2 for its first two script playables.
        Heard().clear();
        TestPlayer::onLate = nullptr;
        ResetDirectorUniqueIdForTests();
        BehaviourTest::SetUp();
        // The manager and the muscle name list must exist after the base set-up, and TearDown
        // expects both to be gone again, so state cannot leak from one test into the next.
        ASSERT_NE(nullptr, GetDirectorManagerPtr());
        ASSERT_NE(nullptr, pelorin::human::GetMuscleNameList());
    }

    void TearDown() override
    {
        // Players and the manager go first: bindings hold plain pointers to root nodes, so the
        // nodes may be deleted only once nothing can walk them.
        BehaviourTest::TearDown();
        EXPECT_EQ(nullptr, GetDirectorManagerPtr());
        EXPECT_EQ(nullptr, pelorin::human::GetMuscleNameList());
        for (Playable* node : m_Nodes)
            TALVO_DELETE(node, kMemDirector);
    }

    DirectorManager& Manager() { return *GetDirectorManagerPtr(); }

    // Each player gets a game object of its own, so a test can hold several at once.
    TestPlayer* MakePlayer()
    {
        GameObject* go = MakeGameObject("player", true);
        TestPlayer* player = Create<TestPlayer>();
        go->AddComponentInternal(player);
        return player;
    }

    CountingPlayable* MakeNode()
    {
        CountingPlayable* node = TALVO_NEW(CountingPlayable, kMemDirector)();
        m_Nodes.push_back(node);
        return node;
    }

    // Owns every node MakeNode returned; a test must not delete one itself.
    std::vector<Playable*> m_Nodes;
};

TEST_F(DirectorTest, PlayedGraphAdvancesByItsTimeModeAndIsProcessedInItsPhase)
{
    struct Case
    {
        int32_t timeMode;
        double expectedTime;
        bool processed;
    };
    // Delta 0.5, unscaled 0.25; manual time is neither advanced nor processed.
    const Case cases[] = {{0, 0.5, true}, {kDirectorTimeGame, 0.5, true}, {kDirectorTimeUnscaled, 0.25, true},
                          {kDirectorTimeManual, 0.0, false}};
    for (const Case& c : cases)
    {
        TestPlayer* player = MakePlayer();
        player->timeMode = c.timeMode;
        CountingPlayable* root = MakeNode();
        player->Play(root, nullptr);
        Manager().AdvanceGameTime(0.5f, 0.25f, 2.0f);
        Manager().ProcessPhase(kDirectorAfterUpdate);
        EXPECT_DOUBLE_EQ(c.expectedTime, player->GetTime()) << c.timeMode;
        EXPECT_EQ(c.processed ? 1 : 0, root->processed) << c.timeMode;
        // Playing binds the root's first output to the player, so the slot holds the marker rather
        // than a node.
        EXPECT_EQ(PlayerLinkMarker(), root->GetOutputTarget(0));
        if (c.processed)
        {
            EXPECT_DOUBLE_EQ(c.expectedTime, root->lastTime);
            // The single step moved the update id from 0 to 1.
            EXPECT_EQ(1u, player->GetBinding()->frame.updateId);
            EXPECT_FLOAT_EQ(2.0f, player->GetBinding()->frame.timeScale);
        }
        player->Stop();
        // The binding count is read after one more phase, by which time the stop has taken effect.
        // Each case thus starts with no binding left over.
        Manager().ProcessPhase(kDirectorAfterUpdate);
        EXPECT_EQ(0u, Manager().GetGameTimeBindingCount());
    }
}

TEST_F(DirectorTest, FixedStepGraphsAdvanceByTheFixedDelta)
{
    TestPlayer* player = MakePlayer();
    player->phase = kDirectorFixedStep;
    CountingPlayable* root = MakeNode();
    player->Play(root, nullptr);
    EXPECT_EQ(1u, Manager().GetFixedTimeBindingCount());
    // A game step must not touch a fixed-step graph: if it did, the time below would be 0.54
    // instead of 0.02 + 0.02 = 0.04.
    Manager().AdvanceGameTime(0.5f, 0.5f, 1.0f);
    Manager().AdvanceFixedTime(0.02f, 1.0f);
    Manager().AdvanceFixedTime(0.02f, 1.0f);
    // The tolerance is needed because 0.02f widened to double is not exactly 0.02.
    EXPECT_NEAR(0.04, player->GetTime(), 1e-6);
    Manager().ProcessPhase(kDirectorAfterUpdate);
    EXPECT_EQ(1, root->processed) << "the base player processes its graph after Update";
    EXPECT_EQ(1u, Manager().GetEntryCount(kDirectorFixedStep));
}

TEST_F(DirectorTest, PlayingAgainLeavesOnlyTheSecondBinding)
{
    TestPlayer* player = MakePlayer();
    CountingPlayable* first = MakeNode();
    CountingPlayable* second = MakeNode();
    // Both plays happen before any phase runs, so the first binding has to be dropped before it
    // was ever processed.
    player->Play(first, nullptr);
    player->Play(second, nullptr);
    Manager().ProcessPhase(kDirectorAfterUpdate);
    EXPECT_EQ(1u, Manager().GetGameTimeBindingCount());
    EXPECT_EQ(1u, Manager().GetEntryCount(kDirectorAfterUpdate));
    EXPECT_EQ(0, first->processed);
    EXPECT_EQ(1, second->processed);
    Manager().ProcessPhase(kDirectorAfterLateUpdate);
    // A leftover entry of the first graph would make this "late:2".
    EXPECT_EQ(std::vector<std::string>{"late:1"}, Heard());
}

TEST_F(DirectorTest, PlayDuringAPhaseTakesEffectAtTheNextPhase)
{
    // Statics, because the hook is a lambda without captures.
    static TestPlayer* s_Player = nullptr;
    static Playable* s_Root = nullptr;
    TestPlayer* host = MakePlayer();
    host->Play(MakeNode(), nullptr);
    s_Player = MakePlayer();
    s_Root = MakeNode();
    // The hook removes itself first, so it plays the second graph only once. The host player is
    // there to give the late phase an entry; without one the callback would not run.
    TestPlayer::onLate = []
    {
        TestPlayer::onLate = nullptr;
        s_Player->Play(s_Root, nullptr);
        EXPECT_TRUE(GetDirectorManagerPtr()->IsProcessing());
    };
    Manager().ProcessPhase(kDirectorAfterLateUpdate);
    EXPECT_EQ(1u, Manager().GetGameTimeBindingCount()) << "queued while the phase ran";
    // The queued play is applied before this phase does its work, so the new root is processed in
    // the very phase that picks it up.
    Manager().ProcessPhase(kDirectorAfterUpdate);
    EXPECT_EQ(2u, Manager().GetGameTimeBindingCount());
    EXPECT_EQ(1, static_cast<CountingPlayable*>(s_Root)->processed);
}

TEST_F(DirectorTest, DestroyingAPlayerRemovesItsBinding)
{
    TestPlayer* player = MakePlayer();
    TestPlayer* other = MakePlayer();
    player->Play(MakeNode(), nullptr);
    other->Play(MakeNode(), nullptr);
    // No phase is running, so the removal needs no queue: the counts are checked with no phase in
    // between.
    DestroyObjectByInstanceID(player->GetInstanceID());
    EXPECT_EQ(1u, Manager().GetGameTimeBindingCount()) << "removed at once";
    EXPECT_EQ(1u, Manager().GetEntryCount(kDirectorAfterUpdate));
    // The late callback group survives because the other player still has an entry in it.
    EXPECT_EQ(1u, Manager().GetCallbackGroupCount(kDirectorAfterLateUpdate));
    Manager().ProcessPhase(kDirectorAfterLateUpdate);
    EXPECT_EQ(std::vector<std::string>{"late:1"}, Heard());
}

TEST_F(DirectorTest, NullRootLogsAndLeavesABindingWithoutEntries)
{
    LogCapture log;
    TestPlayer* player = MakePlayer();
    player->Play(nullptr, nullptr);
    EXPECT_EQ(std::vector<std::string>{"The playable you are trying to bind is null."}, LogCapture::Messages());
    ASSERT_NE(nullptr, player->GetBinding());
    EXPECT_EQ(1u, Manager().GetGameTimeBindingCount());
    EXPECT_EQ(0u, Manager().GetEntryCount(kDirectorAfterUpdate));
    Manager().ProcessPhase(kDirectorAfterLateUpdate);
    // A group without entries is not called at all, so the list stays empty rather than holding
    // "late:0".
    EXPECT_TRUE(Heard().empty());
}

TEST_F(DirectorTest, TopologyChangeIsReportedOnceWithTheFrameFlag)
{
    TestPlayer* player = MakePlayer();
    CountingPlayable* root = MakeNode();
    player->Play(root, nullptr);
    Manager().ProcessPhase(kDirectorAfterUpdate);
    EXPECT_EQ(0, player->topologyChanges) << "the hash at bind time stands";

    // Index -1 appends an input of weight 1, so the walk now reaches a second node and its hash
    // differs from the one taken at bind time.
    ConnectPlayables(MakeNode(), root, 0, -1);
    Manager().ProcessPhase(kDirectorAfterUpdate);
    EXPECT_EQ(1, player->topologyChanges);
    EXPECT_EQ(kFrameTopologyChanged, player->flagsSeen);
    EXPECT_EQ(kFrameTopologyChanged, player->GetBinding()->frame.flags & kFrameTopologyChanged);
    // From 1 to 0.5 the weight stays positive, so the walk reaches the same nodes and no second
    // change is reported. The flag itself stays up until the next time step clears it.
    SetInputWeight(root, 0, 0.5f);
    Manager().ProcessPhase(kDirectorAfterUpdate);
    EXPECT_EQ(1, player->topologyChanges);
    Manager().AdvanceGameTime(0.1f, 0.1f, 1.0f);
    EXPECT_EQ(0u, player->GetBinding()->frame.flags);
}

TEST_F(DirectorTest, ShutdownTellsEveryPlayerThenDestroysEveryScriptPlayable)
{
    TestPlayer* player = MakePlayer();
    player->Play(MakeNode(), nullptr);
    auto* script = aot::New<DirectorTests::SilentPlayable>();
    // New script nodes wait in a queue until drained. The count is 1, not 2, because the player's
    // root has no script object and is not tracked.
    Manager().DrainQueues();
    EXPECT_EQ(1u, Manager().GetLivePlayableCount());
    Manager().ShutdownTeardown();
    EXPECT_EQ(std::vector<std::string>{"reset"}, Heard());
    EXPECT_EQ(0u, Manager().GetLivePlayableCount());
    EXPECT_EQ(nullptr, script->m_Ptr) << "the managed object lets go of its node";
}

TEST_F(DirectorTest, ScriptCallbackIndicesFollowWhatTheClassDefines)
{
    ScriptingClassRef silent = aot::ClassOf<DirectorTests::SilentPlayable>();
    ScriptingClassRef processOnly = aot::ClassOf<DirectorTests::ProcessOnlyPlayable>();
    ScriptingClassRef recording = aot::ClassOf<DirectorTests::RecordingPlayable>();
    // A class that defines none of the callbacks gets -1 and takes up no entry, as the count of 0
    // shows.
    EXPECT_EQ(-1, Manager().GetScriptCallbackIndex(silent));
    EXPECT_EQ(0u, Manager().GetScriptCallbackEntryCount());
    const int16_t processIndex = Manager().GetScriptCallbackIndex(processOnly);
    // Indices start at 1, so the next class with callbacks gets 2.
    ASSERT_EQ(1, processIndex);
    const DirectorScriptCallbacks* callbacks = Manager().GetScriptCallbacks(processIndex);
    ASSERT_NE(nullptr, callbacks);
    EXPECT_EQ(nullptr, callbacks->methods[kScriptPrepareFrame]);
    EXPECT_NE(nullptr, callbacks->methods[kScriptProcessFrame]);
    EXPECT_EQ(nullptr, callbacks->methods[kScriptOnSetTime]);
    EXPECT_EQ(nullptr, callbacks->methods[kScriptOnSetPlayState]);
    EXPECT_EQ(2, Manager().GetScriptCallbackIndex(recording));
    EXPECT_EQ(1, Manager().GetScriptCallbackIndex(processOnly)) << "cached";
    // Index 3 lies past the last one handed out and -1 means no callbacks; both answer null, so
    // the index of a silent class can be looked up without a check.
    EXPECT_EQ(nullptr, Manager().GetScriptCallbacks(3));
    EXPECT_EQ(nullptr, Manager().GetScriptCallbacks(-1));
}

TEST_F(DirectorTest, ScriptPlayablesHearTheirFramesThroughTheGraph)
{
    using DirectorTests::RecordingPlayable;
    RecordingPlayable* root = aot::New<RecordingPlayable>();
    RecordingPlayable* child = aot::New<RecordingPlayable>();
    auto* processOnly = aot::New<DirectorTests::ProcessOnlyPlayable>();
    ASSERT_NE(nullptr, root->m_Ptr);
    EXPECT_EQ(1, root->GetUniqueID());
    EXPECT_EQ(2, child->GetUniqueID());
    ASSERT_TRUE(TalvoEngine::Experimental::Director::Playable::Connect(child, root));
    ASSERT_TRUE(TalvoEngine::Experimental::Director::Playable::Connect(processOnly, root));
    // Having script callbacks keeps a node on the main thread, and the walk at bind time passes
    // that on to the whole graph's frame below.
    EXPECT_FALSE(static_cast<Playable*>(root->m_Ptr)->IsThreadSafe());

    TestPlayer* player = MakePlayer();
    System::Object* data = aot::New<System::Object>();
    player->Play(static_cast<Playable*>(root->m_Ptr), data);
    EXPECT_FALSE(player->GetBinding()->frame.threadSafe);
    Manager().AdvanceGameTime(0.5f, 0.5f, 1.0f);
    Manager().ProcessPhase(kDirectorAfterUpdate);
    // Root, child and the process-only node. The last defines no PrepareFrame, so only the other
    // two are checked for a prepare call.
    EXPECT_EQ(3u, Manager().GetLivePlayableCount());
    EXPECT_EQ(1, root->prepareCount);
    EXPECT_EQ(1, child->prepareCount);
    EXPECT_EQ(1, root->processCount);
    EXPECT_EQ(1, processOnly->processCount);
    EXPECT_EQ(data, root->lastPlayerData);
    // One step of 0.5 from a fresh frame: update id 0 becomes 1, time 0 becomes 0.5, and the last
    // time keeps the 0 from before the step.
    EXPECT_EQ(1, root->lastProcess.m_UpdateId);
    EXPECT_DOUBLE_EQ(0.5, root->lastProcess.m_Time);
    EXPECT_DOUBLE_EQ(0.0, root->lastProcess.m_LastTime);
    EXPECT_DOUBLE_EQ(1.0, root->lastProcess.m_TimeScale);

    root->set_state(TalvoEngine::Experimental::Director::PlayState::Paused);
    EXPECT_EQ(1, root->stateCount);
    EXPECT_EQ(1, child->stateCount) << "play state goes down to the inputs";
    EXPECT_EQ(0, root->lastState);
    root->set_time(2.5);
    EXPECT_FLOAT_EQ(2.5f, child->lastSetTime);

    // A released child drops out of the graph: its parent no longer reaches it.
    child->Dispose();
    EXPECT_EQ(nullptr, child->m_Ptr);
    // Disposing only schedules the node; this phase carries out the destruction, taking the live
    // count from 3 to 2.
    Manager().ProcessPhase(kDirectorAfterUpdate);
    EXPECT_EQ(2u, Manager().GetLivePlayableCount());
    // The slot is emptied, not removed, so the second input keeps index 1.
    EXPECT_EQ(nullptr, root->GetInput(0));
    EXPECT_EQ(processOnly, root->GetInput(1));
    // Processed a second time although it was paused and no time step came between: a phase alone
    // is enough.
    EXPECT_EQ(2, root->processCount);
    player->Stop();
}

TEST_F(DirectorTest, ManagedApiAnswersConnectionsAndRefusesMissingNodes)
{
    using Managed = TalvoEngine::Experimental::Director::Playable;
    Managed* root = aot::New<DirectorTests::SilentPlayable>();
    Managed* a = aot::New<DirectorTests::SilentPlayable>();
    Managed* b = aot::New<DirectorTests::SilentPlayable>();
    Managed::Connect(a, root);
    Managed::Connect(b, root);
    EXPECT_EQ(2, root->get_inputCount());
    // Nothing is connected to the root's output; a new node already has one output slot.
    EXPECT_EQ(1, root->get_outputCount());
    EXPECT_EQ(root, a->GetOutput(0));
    EXPECT_EQ(nullptr, root->GetInput(2));
    EXPECT_EQ(nullptr, root->GetInput(-1));
    aot::Array<Managed*>* inputs = root->GetInputs();
    ASSERT_EQ(2, inputs->Length());
    EXPECT_EQ(a, (*inputs)[0]);
    EXPECT_EQ(b, (*inputs)[1]);

    auto* list = aot::New<System::Collections::Generic::List<Managed*>>();
    root->GetInputs(list);
    EXPECT_EQ(2, list->get_Count());
    // The managed side clears the list first, so a null list raises there; the engine's own
    // check answers a direct call.
    EXPECT_THROW(root->GetOutputs(static_cast<System::Collections::Generic::List<Managed*>*>(nullptr)),
                 aot::ManagedException);
    // The root still has its node here, so the call gets past the node check and fails on the
    // list.
    EXPECT_EQ("The results list cannot be null",
              ScriptingTests::RaisedMessage([&] { Playable_CUSTOM_GetOutputsInternal(root, nullptr); }));

    root->SetInputWeight(1, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, root->GetInputWeight(1));
    Managed::Disconnect(root, 0);
    // Disconnecting empties slot 0 but keeps it, whereas ClearInputs below brings the input count
    // to 0.
    EXPECT_EQ(nullptr, root->GetInput(0));
    root->ClearInputs();
    EXPECT_EQ(0, root->get_inputCount());

    b->Dispose();
    // Disposing cleared the handle record, so a later call meets the same error as a null object.
    EXPECT_EQ("GetRef", ScriptingTests::RaisedMessage([&] { b->get_inputCount(); }));
    EXPECT_EQ("GetRef", ScriptingTests::RaisedMessage([&] { Playable_CUSTOM_GetInputWeightInternal(nullptr, 0); }));
    // The managed calls refuse a disposed playable and a port outside the source's inputs
    // before the engine hears of them.
    EXPECT_THROW(Managed::Disconnect(b, 0), aot::ManagedException);
    EXPECT_THROW(Managed::Connect(a, b, 5, -1), aot::ManagedException);
    // The engine's connection call hands a missing node on as null: only the source's side runs.
    LogCapture log;
    // With no target, only the source's output is set. Its ports end at index 0, so port 5 fails:
    // the answer is 0 and one error is logged.
    EXPECT_EQ(0, Playable_CUSTOM_ConnectInternal(a, nullptr, 5, -1));
    EXPECT_EQ(std::vector<std::string>{"attempting to explicitely set an output connection to a non-existing port"},
              LogCapture::Messages());
}
} // namespace
