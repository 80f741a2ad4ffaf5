// The managed animation API over stub internal calls: the Animator's calls and names, the
// state and transition records, animation events, the Animation's enumerator, and the
// managed Playable's checks, comparisons and disposal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/TalvoEngine/Animation.h"
#include "Managed/TalvoEngine/Animator.h"
#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/Playable.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Startup/Checksums.h"

using namespace TalvoEngine;
using namespace ManagedTests;
using TalvoEngine::Experimental::Director::Playable;

namespace managed_animator_tests
{
using StringToHashStub = Stub<"TalvoEngine.Animator::StringToHash(System.String)", int32_t(System::String*)>;
using SetTriggerStub = Stub<"TalvoEngine.Animator::SetTriggerString(System.String)", void(Animator*, System::String*)>;
using ResetTriggerStub = Stub<"TalvoEngine.Animator::ResetTriggerString(System.String)", void(Animator*, System::String*)>;
using ManagedAnimatorLogStub =
    Stub<"TalvoEngine.DebugLogHandler::Internal_Log(TalvoEngine.LogType,System.String,TalvoEngine.Object)",
         void(LogType, System::String*, TalvoEngine::Object*)>;
using StateCountStub = Stub<"TalvoEngine.Animation::GetStateCount()", int32_t(TalvoEngine::Animation*)>;
using StateAtStub =
    Stub<"TalvoEngine.Animation::GetStateAtIndex(System.Int32)", AnimationState*(TalvoEngine::Animation*, int32_t)>;

// The engine's hash: CRC-32 of the UTF-8 text, 0 for null.
int32_t EngineHash(System::String* name)
{
    // Null is answered before any conversion. An empty text also ends at 0, because a CRC-32 over
    // no bytes is 0, so a record field left at 0 would match both a null and an empty name.
    if (name == nullptr)
        return 0;
    const std::string text = aot::StringToUTF8(name);
    // The CRC is unsigned and the managed API carries a signed int, so hashes from 0x80000000
    // upward come out negative; only the bits matter, and comparisons with a hex constant cast
    // back first.
    return static_cast<int32_t>(CRC32End(UpdateCRC32(CRC32Begin(), text.data(), text.size())));
}

// Tests fill record fields by calling EngineHash directly, while the managed code hashes through
// this stub. Both sides must use the same function, so a test that compares names calls this
// before anything else.
void InstallHash()
{
    StringToHashStub::Set(&EngineHash);
}

TEST(ManagedAnimator, TheScriptsNameHashIsTheEnginesAndTriggersReachItByName)
{
    InstallHash();
    EXPECT_EQ(Animator::StringToHash(AOT_STRING("")), 0);
    // 0x352441C2 is the standard CRC-32 of "abc", so this pins the polynomial and the final
    // inversion, which the empty text alone would not.
    EXPECT_EQ(static_cast<uint32_t>(Animator::StringToHash(AOT_STRING("abc"))), 0x352441C2u);
    std::vector<std::string> heard;
    // Both stubs write to one vector, so the comparison at the end also checks the order of the
    // two calls. The lambdas hold the local by reference and are valid only while this test body
    // runs.
    SetTriggerStub::Set([&](Animator*, System::String* name) { heard.push_back("set " + aot::StringToUTF8(name)); });
    ResetTriggerStub::Set([&](Animator*, System::String* name) { heard.push_back("reset " + aot::StringToUTF8(name)); });
    Animator* animator = aot::New<Animator>();
    animator->SetTrigger(AOT_STRING("Pressed"));
    animator->ResetTrigger(AOT_STRING("Normal"));
    EXPECT_EQ(heard, (std::vector<std::string>{"set Pressed", "reset Normal"}));
}

TEST(ManagedAnimator, StateInfoAnswersToItsShortNameItsFullPathAndItsTag)
{
    InstallHash();
    // Each hash field gets a different text, so a match tells which field was consulted: "Run" can
    // only match m_Name, "Legs.Run" only m_Path and "Base Layer.Run" only m_FullPath. The empty
    // name hashes to 0 and is refused only because none of the three name fields is left at 0.
    AnimatorStateInfo state{};
    state.m_Name = EngineHash(AOT_STRING("Run"));
    state.m_Path = EngineHash(AOT_STRING("Legs.Run"));
    state.m_FullPath = EngineHash(AOT_STRING("Base Layer.Run"));
    state.m_Tag = EngineHash(AOT_STRING("Moving"));
    state.m_Loop = 1;
    const struct
    {
        const char* name;
        bool is;
    } cases[] = {{"Run", true}, {"Base Layer.Run", true}, {"Legs.Run", true}, {"Walk", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(state.IsName(System::String::New(c.name)), c.is) << c.name;
    EXPECT_TRUE(state.IsTag(AOT_STRING("Moving")));
    EXPECT_FALSE(state.IsTag(AOT_STRING("Run")));
    EXPECT_EQ(state.get_nameHash(), state.m_Path) << "the superseded name is the path hash";
    EXPECT_EQ(state.get_shortNameHash(), state.m_Name);
    EXPECT_TRUE(state.get_loop());
}

TEST(ManagedAnimator, TransitionTypesSayEntryAndExit)
{
    InstallHash();
    // The rows treat the type as bits: 2 marks entry and 4 marks exit, so 6 (2 | 4) answers yes to
    // both and 1 to neither. A getter that compared for equality would pass the first three rows
    // and fail the last.
    const struct
    {
        int32_t type;
        bool entry;
        bool exit;
    } cases[] = {{1, false, false}, {2, true, false}, {4, false, true}, {6, true, true}};
    for (const auto& c : cases)
    {
        AnimatorTransitionInfo transition{};
        transition.m_TransitionType = c.type;
        transition.m_Name = EngineHash(AOT_STRING("Idle -> Run"));
        transition.m_UserName = EngineHash(AOT_STRING("start"));
        EXPECT_EQ(transition.get_entry(), c.entry) << c.type;
        EXPECT_EQ(transition.get_exit(), c.exit) << c.type;
        EXPECT_TRUE(transition.IsName(AOT_STRING("Idle -> Run")));
        EXPECT_TRUE(transition.IsUserName(AOT_STRING("start")));
        // The text matches m_Name but not m_UserName, which shows that the two names are looked up
        // separately.
        EXPECT_FALSE(transition.IsUserName(AOT_STRING("Idle -> Run")));
    }
}

TEST(ManagedAnimator, ANewEventHasEmptyTextsAndTheWrongSourceLogsButStillAnswers)
{
    AnimationEvent* event = aot::New<AnimationEvent>();
    // The texts must exist before their length is read, hence ASSERT here. A new event gives empty
    // strings rather than null, so its users can read them without a null check.
    ASSERT_NE(event->get_functionName(), nullptr);
    EXPECT_EQ(event->get_functionName()->Length(), 0);
    ASSERT_NE(event->get_stringParameter(), nullptr);
    EXPECT_EQ(event->get_stringParameter()->Length(), 0);
    EXPECT_FALSE(event->get_isFiredByLegacy());
    EXPECT_FALSE(event->get_isFiredByAnimator());

    int errors = 0;
    // The comparison adds 0 or 1, so only messages of type Error are counted and other log types
    // pass unnoticed.
    ManagedAnimatorLogStub::Set([&](LogType type, System::String*, TalvoEngine::Object*) { errors += type == LogType::Error; });
    // A new event answered false to both source questions above; source 2 makes it an Animator's
    // event.
    event->m_Source = 2;
    EXPECT_TRUE(event->get_isFiredByAnimator());
    EXPECT_EQ(event->get_animationState(), nullptr) << "an Animator's event has no state sender";
    EXPECT_EQ(errors, 1);
    // The returned record is ignored. The call is made only to see that the matching source adds
    // no second error.
    event->get_animatorStateInfo();
    EXPECT_EQ(errors, 1) << "an Animator's event has its state information";
}

TEST(ManagedAnimator, EnumeratingStatesRereadsTheCountAtEveryStep)
{
    // The count drops from 3 to 1 inside the loop. The first step reaches index 0, then index 1 is
    // held against the current count of 1 and the loop ends after one step. An enumerator that
    // stored the count at the start would take three.
    int32_t count = 3;
    std::vector<int32_t> asked;
    StateCountStub::Set([&](TalvoEngine::Animation*) { return count; });
    StateAtStub::Set([&](TalvoEngine::Animation*, int32_t index) {
        asked.push_back(index);
        return static_cast<AnimationState*>(nullptr);
    });
    auto* animation = aot::New<TalvoEngine::Animation>();
    System::Collections::IEnumerator* states = animation->GetEnumerator();
    int steps = 0;
    while (states->MoveNext())
    {
        // Reading the current item is what asks the engine for a state; without it the list of
        // asked indices would stay empty.
        states->get_Current();
        ++steps;
        count = 1; // a state went away during the loop
    }
    EXPECT_EQ(steps, 1) << "the loop stops as soon as the index reaches the current count";
    EXPECT_EQ(asked, (std::vector<int32_t>{0}));
    // An enumerator that has run out can be used again: after Reset, with two states reported, the
    // first step succeeds.
    states->Reset();
    count = 2;
    EXPECT_TRUE(states->MoveNext());
}

// Managed playables over fake nodes: a node is the playable's own stub record.
using InstantiateStub =
    Stub<"TalvoEngine.Experimental.Director.Playable::InstantiateEnginePlayable()", void(Playable*)>;
using ReleaseStub = Stub<"TalvoEngine.Experimental.Director.Playable::ReleaseEnginePlayable()", void(Playable*)>;
using UniqueIdStub = Stub<"TalvoEngine.Experimental.Director.Playable::GenerateUniqueId()", int32_t()>;
using NodeIdStub = Stub<"TalvoEngine.Experimental.Director.Playable::GetUniqueIDInternal()", void*(Playable*)>;
using InputsStub = Stub<"TalvoEngine.Experimental.Director.Playable::GetInputs()", aot::Array<Playable*>*(Playable*)>;
using ConnectStub = Stub<"TalvoEngine.Experimental.Director.Playable::ConnectInternal(TalvoEngine.Experimental.Director."
                         "Playable,TalvoEngine.Experimental.Director.Playable,System.Int32,System.Int32)",
                         int32_t(Playable*, Playable*, int32_t, int32_t)>;
using WeightStub = Stub<"TalvoEngine.Experimental.Director.Playable::SetInputWeightInternal(System.Int32,System.Single)",
                        int32_t(Playable*, int32_t, float)>;

// A playable's native identity is the address of a slot in m_Nodes, which the stubs store in m_Ptr
// and hand back as the node ID. The lambdas capture the fixture, so they are valid only during the
// test that installed them.
class ManagedAnimatorPlayable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int32_t next = 0;
        // The counter lives inside the lambda, since the local is gone once SetUp returns. IDs
        // start again at 1 in each test.
        UniqueIdStub::Set([next]() mutable { return ++next; });
        // Slots are reused after eight playables, so a ninth in one test would share its address
        // with the first and the two would compare equal.
        InstantiateStub::Set([this](Playable* self) { self->m_Ptr = &m_Nodes[m_Made++ % 8]; });
        // Clearing m_Ptr is how a playable becomes disposed here: its node ID turns null, and a
        // second Dispose has nothing to release.
        ReleaseStub::Set([this](Playable* self) {
            ++released;
            self->m_Ptr = nullptr;
        });
        NodeIdStub::Set([](Playable* self) { return self->m_Ptr; });
        // Only the array's length matters to the port checks. Two inputs make 0 and 1 the valid
        // ports.
        InputsStub::Set([](Playable*) { return aot::Array<Playable*>::New(2); });
        ConnectStub::Set([this](Playable*, Playable*, int32_t, int32_t) { return ++connections; });
        WeightStub::Set([](Playable*, int32_t, float) { return 1; });
    }

    // Gives the class name without its namespace, or an empty text when nothing was raised. Only
    // managed exceptions are caught; a native one passes through to the test framework.
    template <class F>
    std::string Raised(F call)
    {
        try
        {
            call();
        }
        catch (const aot::ManagedException& raised)
        {
            return aot::StringToUTF8(raised.Get()->GetType()->get_Name());
        }
        return "";
    }

    // Only the addresses of these slots are used, never their values.
    int m_Nodes[8] = {};
    int m_Made = 0;
    int released = 0;
    int connections = 0;
};

TEST_F(ManagedAnimatorPlayable, PlayablesOverOneNodeAreEqualAndADisposedOneEqualsNull)
{
    Playable* a = aot::New<Playable>();
    Playable* b = aot::New<Playable>();
    EXPECT_FALSE(Playable::op_Equality(a, b));
    Playable* alias = aot::New<Playable>(false);
    // The alias takes over a's node by hand, giving two managed objects with one native identity.
    // Disposing a later clears only a's own pointer.
    alias->m_Ptr = a->m_Ptr;
    EXPECT_TRUE(Playable::op_Equality(a, alias)) << "one native node";
    EXPECT_TRUE(a->Equals(alias));
    EXPECT_TRUE(Playable::op_Implicit(a));
    a->Dispose();
    EXPECT_TRUE(Playable::op_Equality(a, nullptr)) << "a disposed playable compares as null";
    EXPECT_FALSE(Playable::op_Implicit(a));
    EXPECT_TRUE(Playable::op_Inequality(a, b));
    a->Dispose();
    EXPECT_EQ(released, 1) << "the second Dispose finds no node";
    EXPECT_EQ(b->GetHashCode(), b->GetUniqueID());
}

TEST_F(ManagedAnimatorPlayable, BadPortsAndDisposedPlayablesRaiseBeforeTheEngineHearsOfThem)
{
    Playable* source = aot::New<Playable>();
    Playable* target = aot::New<Playable>();
    EXPECT_EQ(Raised([&] { Playable::Connect(source, target, -1, -1); }), "") << "-1 lets the engine choose";
    EXPECT_EQ(connections, 1);
    // With two inputs, -1 and 2 lie just outside the valid range on either side. Unlike Connect,
    // SetInputWeight does not accept -1.
    EXPECT_EQ(Raised([&] { target->SetInputWeight(-1, 0.5f); }), "IndexOutOfRangeException");
    EXPECT_EQ(Raised([&] { target->SetInputWeight(2, 0.5f); }), "IndexOutOfRangeException");
    EXPECT_EQ(Raised([&] { EXPECT_TRUE(target->SetInputWeight(1, 0.5f)); }), "");
    EXPECT_EQ(Raised([&] { Playable::Connect(source, target, 5, 0); }), "IndexOutOfRangeException")
        << "the source's output port is held against its inputs";
    source->Dispose();
    // Ports 0 and 0 are in range, so the exception can only come from the disposed source.
    EXPECT_EQ(Raised([&] { Playable::Connect(source, target, 0, 0); }), "NullReferenceException");
    EXPECT_EQ(Raised([&] { Playable::Disconnect(source, 0); }), "NullReferenceException");
    EXPECT_EQ(connections, 1) << "nothing more reached the engine";
}

TEST_F(ManagedAnimatorPlayable, ACollectedPlayableIsReleasedInTheFinaliserPass)
{
    if (!aot::CollectionEnabled())
        GTEST_SKIP() << "this build never collects";
    {
        Playable* lost = aot::New<Playable>();
        (void)lost;
    }
    // One collection may not be enough, because a stale copy of the pointer can linger on the
    // stack. The loop tries up to four times and stops at the first release.
    for (int i = 0; i < 4 && released == 0; ++i)
    {
        aot::CollectGarbage();
        aot::RunPendingFinalizers();
    }
    // At least one, not exactly one: playables left over from earlier tests may be finalised in
    // the same pass and would be counted by this fixture's stub.
    EXPECT_GE(released, 1);
}
} // namespace managed_animator_tests
