// Coroutines, delayed invokes and native messages of script components, driven by the
// delayed-call passes of the player loop over a hand-set clock, and the bindings scripts
// reach them through.
#include <algorithm>
#include <functional>
#include <thread>

#include "Runtime/Scripting/BehaviourBindings.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptMessageQueue.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/CoroutineTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/Loading/AsyncOperation.h"

namespace script_component_test
{
namespace
{
// An operation the test finishes by hand.
class ManualOperation final : public AsyncOperation
{
public:
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }
    // Setting this continues nothing by itself; the test also calls InvokeCompletionCallback when
    // the waiter should go on.
    bool done = false;
};

// Gives each test one active object "Hero" with a Runner on it, an empty journal and a clock that
// moves only when told to. Tests start coroutines through the bindings, move the clock with
// NextFrame, run chosen passes with RunDelayedCalls and compare the journal's steps.
class CoroutineTest : public ScriptComponentTest
{
public:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        Clock().frameCount = 1;
        m_Hero = MakeObject("Hero");
        m_Runner = AddScript(m_Hero, "Runner");
        Game::Runner::s_Yielded = nullptr;
        // Discards whatever creating the script noted, so a test sees its own steps only.
        TakeJournal();
    }
    void TearDown() override
    {
        // The field is static and would otherwise still point at this test's object in the next
        // one.
        Game::Runner::s_Yielded = nullptr;
        // What a finaliser would do for each managed coroutine the test kept.
        for (ScriptingGCHandle handle : m_Kept)
        {
            // The release needs the handle's target, so it comes before the handle is freed, and
            // both come before the base class tears down the environment.
            Coroutine_CUSTOM_ReleaseCoroutine(ScriptingGCHandleGetTarget(handle));
            ScriptingGCHandleFree(handle);
        }
        ScriptComponentTest::TearDown();
    }

    static ManualDelayedCallClock& Clock() { return GetDefaultDelayedCallClock(); }
    // Moves the frame number and the time together but runs no pass. Without this call, further
    // passes belong to the same frame, which matters to a coroutine that yielded null.
    static void NextFrame(double time)
    {
        ++Clock().frameCount;
        Clock().SetTime(time);
    }
    ScriptingObjectRef Self() const { return m_Runner->GetInstance(); }
    // StartCoroutine(name) as scripts call it; the managed coroutine is kept until the end.
    ScriptingObjectRef Start(const char* method)
    {
        ScriptingObjectRef coroutine = MonoBehaviour_CUSTOM_StartCoroutine(Self(), ScriptingStringArg{ScriptingStringNew(method)}, nullptr);
        // A coroutine that could not start, or ended in its first step, gives null and has nothing
        // to keep.
        if (coroutine != nullptr)
            m_Kept.push_back(ScriptingGCHandleNew(coroutine));
        return coroutine;
    }
    // The journal without the instance IDs.
    static std::vector<std::string> Steps()
    {
        std::vector<std::string> steps;
        // Also empties the journal, so tests call it just to drop earlier steps. "YieldNull 0 12"
        // becomes "YieldNull 0"; "StaticPing" has no space, so rfind gives npos and the whole
        // entry stays.
        for (std::string entry : TakeJournal())
            steps.push_back(entry.substr(0, entry.rfind(' ')));
        return steps;
    }
    int32_t CoroutineCount()
    {
        int32_t count = 0;
        // The list is a ring through a head that is no coroutine itself: the walk ends on
        // returning to the head, and an empty list has head.next pointing at the head.
        CoroutineLink& head = m_Runner->GetCoroutineList();
        for (CoroutineLink* link = head.next; link != &head; link = link->next)
            ++count;
        return count;
    }
    // Turns a managed exception into "Class: message" and gives an empty string when nothing was
    // raised. Other C++ exceptions pass through and fail the test.
    template <class Function>
    static std::string RaisedBy(Function call)
    {
        try
        {
            call();
        }
        catch (const aot::ManagedException& exception)
        {
            System::Exception* managed = exception.Get();
            return std::string(aot::ObjectGetClass(managed)->name) + ": " + ScriptingStringToUTF8(managed->m_Message).c_str();
        }
        return "";
    }

    GameObject* m_Hero = nullptr;
    MonoBehaviour* m_Runner = nullptr;
    // Handles rather than plain references, so that the managed coroutines stay reachable until
    // TearDown releases them.
    std::vector<ScriptingGCHandle> m_Kept;
};

// Coroutines -----------------------------------------------------------------------------------

TEST_F(CoroutineTest, EachYieldedValueResumesInItsPass)
{
    struct Pass
    {
        double newFrameTime; // < 0: still the same frame
        int32_t mask;
        bool resumes;
    };
    struct Case
    {
        const char* method;
        std::vector<Pass> passes;
    };
    // Each row is traced pass by pass, including those that must not resume the coroutine, so
    // resuming too early fails as surely as resuming too late.
    const Case cases[] = {
        // null: after the next frame's Update, not in this frame's later passes.
        {"YieldNull", {{-1, kRunAfterUpdate, false}, {-1, kRunAtEndOfFrame, false}, {0.1, kRunFixedStep, false}, {-1, kRunAfterUpdate, true}}},
        // 1.5 s of game time, in a later frame.
        {"Seconds", {{-1, kRunAfterUpdate, false}, {1.0, kRunAfterUpdate, false}, {1.6, kRunAfterUpdate, true}}},
        // After rendering of the same frame.
        {"EndOfFrame", {{-1, kRunAfterUpdate, false}, {-1, kRunAtEndOfFrame, true}}},
        // The next fixed step.
        {"FixedStep", {{-1, kRunAfterUpdate, false}, {-1, kRunAtEndOfFrame, false}, {-1, kRunFixedStep, true}}},
    };
    // Start time of the current case; the times in the table are offsets from it.
    double time = 0.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        EXPECT_NE(nullptr, Start(c.method));
        // The first step runs inside the start call itself, before any pass.
        EXPECT_EQ(std::vector<std::string>{std::string(c.method) + " 0"}, Steps());
        for (const Pass& pass : c.passes)
        {
            if (pass.newFrameTime >= 0.0)
                NextFrame(time + pass.newFrameTime);
            RunDelayedCalls(pass.mask);
            if (pass.resumes)
                EXPECT_EQ(std::vector<std::string>{std::string(c.method) + " 1"}, Steps()) << "mask " << pass.mask;
            else
                EXPECT_TRUE(Steps().empty()) << "mask " << pass.mask;
        }
        EXPECT_EQ(0, CoroutineCount()) << "ended and left the list";
        // The gap keeps the cases apart. With the first case ending at 0.1, the next starts at
        // 10.1, and its passes at 11.1 and 11.7 fall before and after the 1.5 seconds are over.
        time = Clock().frameTime + 10.0;
        NextFrame(time);
    }
    EXPECT_EQ(0, GetDelayedCallManager().GetPendingCallCount());
}

TEST_F(CoroutineTest, AnOuterCoroutineResumesInTheStepWhereTheOneItYieldedEnds)
{
    // The native record is reached through the managed object, which Start keeps alive.
    Coroutine* outer = GetHandleRecord<Coroutine>(Start("Outer"));
    ASSERT_NE(nullptr, outer);
    EXPECT_EQ((std::vector<std::string>{"Outer 0", "Inner 0"}), Steps());
    EXPECT_EQ(2, CoroutineCount());
    // The two records point at each other while one waits: awaitedCoroutine from the outer to the
    // inner, waitingCoroutine back.
    Coroutine* inner = outer->awaitedCoroutine;
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(outer, inner->waitingCoroutine);
    EXPECT_EQ(1, outer->refCount) << "held by the wait alone, no delayed call";
    NextFrame(0.1);
    // A single pass is enough: the end of the inner coroutine resumes the outer one at once,
    // without scheduling it for a later frame.
    RunDelayedCalls(kRunAfterUpdate);
    EXPECT_EQ((std::vector<std::string>{"Inner 1", "Outer 1"}), Steps());
    EXPECT_EQ(0, CoroutineCount());
    // The inner coroutine's managed object lives in the script only: its finaliser's release.
    ReleaseCoroutine(inner);
}

TEST_F(CoroutineTest, ACoroutineEndingInItsFirstStepGivesNull)
{
    // With the routine already over when the call returns, there is nothing left to wait for or
    // stop, so no managed object is handed out.
    EXPECT_EQ(nullptr, Start("Immediate"));
    Game::Runner* runner = static_cast<Game::Runner*>(Self());
    EXPECT_EQ(nullptr, MonoBehaviour_CUSTOM_StartCoroutine_Auto(Self(), aot::ToObject(runner->Immediate())));
    EXPECT_EQ((std::vector<std::string>{"Immediate", "Immediate"}), Steps());
    EXPECT_EQ(0, CoroutineCount());
}

TEST_F(CoroutineTest, OnlyOneCoroutineMayWaitForAnother)
{
    Game::Runner::s_Yielded = Start("YieldNull");
    ASSERT_NE(nullptr, Game::Runner::s_Yielded);
    Start("YieldShared");
    // Leaves only what the second waiter logs for the comparison below.
    FlaggedLog().clear();
    Start("YieldShared");
    const char* text =
        "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!";
    ASSERT_EQ(std::vector<std::string>{text}, FlaggedTexts());
    // Reported as a plain log entry, whereas a second waiter on an operation is reported as an
    // error.
    EXPECT_EQ(kLogFlagLog, FlaggedLog()[0].flags);
    EXPECT_EQ(m_Runner->GetInstanceID(), FlaggedLog()[0].instanceID);
    EXPECT_EQ((std::vector<std::string>{"YieldNull 0", "YieldShared 0", "YieldShared 0"}), Steps());
    // The first waiter needs just one of these frames; the other two would reveal a refused waiter
    // that resumes late.
    for (int frame = 1; frame <= 3; ++frame)
    {
        NextFrame(frame);
        RunDelayedCalls(kRunAfterUpdate);
    }
    EXPECT_EQ((std::vector<std::string>{"YieldNull 1", "YieldShared 1"}), Steps()) << "the second waiter never resumes";
    // The refused waiter has left the list as well, although its second step never ran.
    EXPECT_EQ(0, CoroutineCount());
}

TEST_F(CoroutineTest, AnOperationResumesItsFirstWaiterAndTheSecondNextFrameWithAnError)
{
    // The test owns the first reference and gives it back at the end, so the expected counts are 2
    // while a coroutine waits and 1 otherwise.
    ManualOperation* operation = new ManualOperation();
    ScriptingObjectRef managed = ScriptingObjectNew(GetEngineScriptingClasses().asyncOperation);
    // Ties the native operation to the managed object, which is how the engine gets from the
    // yielded object to the operation.
    SetHandleRecord(managed, operation);
    Game::Runner::s_Yielded = managed;
    Start("YieldShared");
    EXPECT_TRUE(operation->HasCompletionCallback());
    EXPECT_EQ(2, operation->GetRefCount()) << "retained while awaited";
    FlaggedLog().clear();
    Start("YieldShared");
    EXPECT_EQ(std::vector<std::string>{"This asynchronous operation is already being yielded from another coroutine. "
                                       "An asynchronous operation can only be yielded once."},
              FlaggedTexts());
    EXPECT_EQ(kLogFlagError, FlaggedLog()[0].flags);
    Steps();
    NextFrame(0.1);
    // The refused waiter is treated as if it had yielded null, unlike a second waiter on a
    // coroutine, which stays suspended for good.
    RunDelayedCalls(kRunAfterUpdate);
    EXPECT_EQ(std::vector<std::string>{"YieldShared 1"}, Steps()) << "the second one, the next frame";
    operation->done = true;
    // The first waiter resumes inside this call; no delayed-call pass is needed.
    operation->InvokeCompletionCallback();
    EXPECT_EQ(std::vector<std::string>{"YieldShared 1"}, Steps());
    EXPECT_EQ(0, CoroutineCount());
    EXPECT_EQ(1, operation->GetRefCount()) << "let go when the coroutine ended";
    operation->Release();
}

TEST_F(CoroutineTest, StoppingACoroutineThatAwaitsAnOperationTakesBackItsCompletionCallback)
{
    ManualOperation* operation = new ManualOperation();
    ScriptingObjectRef managed = ScriptingObjectNew(GetEngineScriptingClasses().asyncOperation);
    SetHandleRecord(managed, operation);
    Game::Runner::s_Yielded = managed;
    Start("YieldShared");
    // Makes sure there is a callback to take back; without it the checks after the stop would
    // prove nothing.
    ASSERT_TRUE(operation->HasCompletionCallback());
    MonoBehaviour_CUSTOM_StopAllCoroutines(Self());
    EXPECT_FALSE(operation->HasCompletionCallback()) << "the wait's reference was given back once, through it";
    EXPECT_EQ(1, operation->GetRefCount());
    EXPECT_EQ(0, CoroutineCount());
    // Completing later continues nothing and releases nothing a second time.
    operation->done = true;
    FlaggedLog().clear();
    operation->InvokeCompletionCallback();
    EXPECT_TRUE(FlaggedLog().empty());
    // The journal was not emptied since the start, so this shows both that the first step ran and
    // that completion did not resume the stopped coroutine.
    EXPECT_EQ(std::vector<std::string>{"YieldShared 0"}, Steps());
    operation->Release();
}

TEST_F(CoroutineTest, StoppingByNameStopsTheOldestAndCancelsTheResumptionsOfAll)
{
    Start("Forever");
    Start("Forever");
    Start("YieldNull");
    // Each suspended routine holds one pending resumption, so three starts give three. Stopping
    // "Forever" cancels two of them and leaves the one of YieldNull.
    EXPECT_EQ(3, GetDelayedCallManager().GetPendingCallCount());
    Steps();
    MonoBehaviour_CUSTOM_StopCoroutine(Self(), ScriptingStringArg{ScriptingStringNew("Forever")});
    EXPECT_EQ(1, GetDelayedCallManager().GetPendingCallCount()) << "both resumptions cancelled";
    EXPECT_EQ(1, CoroutineCount()) << "the newer one ended with its last reference";
    NextFrame(0.1);
    RunDelayedCalls(kRunAfterUpdate);
    EXPECT_EQ(std::vector<std::string>{"YieldNull 1"}, Steps());
}

TEST_F(CoroutineTest, StopsOfEveryKindEndTheCoroutineAndWhatWaitsOnlyForIt)
{
    struct Case
    {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers, which can be
        // compared to tell the cases apart further down.
        void (*stop)(CoroutineTest& test, ScriptingObjectRef awaited);
    };
    const Case cases[] = {
        {"by record", [](CoroutineTest& t, ScriptingObjectRef awaited) { MonoBehaviour_CUSTOM_StopCoroutine_Auto(t.Self(), awaited); }},
        {"all", [](CoroutineTest& t, ScriptingObjectRef) { MonoBehaviour_CUSTOM_StopAllCoroutines(t.Self()); }},
        {"deactivation", [](CoroutineTest& t, ScriptingObjectRef) { t.m_Hero->SetActive(false); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The deactivation case leaves the object inactive, and nothing starts on an inactive
        // object; activating it here keeps the cases independent of their order.
        m_Hero->SetActive(true);
        Game::Runner::s_Yielded = Start("Forever");
        Start("YieldShared"); // waits for Forever, with no call of its own
        Start("Seconds");
        EXPECT_EQ(3, CoroutineCount());
        Steps();
        c.stop(*this, Game::Runner::s_Yielded);
        // Stopping by record ends Forever and its waiter but leaves Seconds, hence 1; the other
        // two kinds end all three.
        EXPECT_EQ(c.stop == cases[0].stop ? 1 : 0, CoroutineCount());
        for (int frame = 0; frame < 3; ++frame)
        {
            // In the first case Seconds is still running and its 1.5 seconds are over by the
            // second of these frames. Its step may therefore appear, which is why the checks count
            // single entries instead of comparing the whole journal.
            NextFrame(Clock().frameTime + 1.0);
            RunDelayedCalls(kRunAfterUpdate);
        }
        const std::vector<std::string> steps = Steps();
        EXPECT_EQ(0, std::count(steps.begin(), steps.end(), "YieldShared 1")) << "the waiter ended unresumed";
        EXPECT_EQ(0, std::count(steps.begin(), steps.end(), "Forever"));
        // Makes every case end with an empty list and no pending call, whatever the stop under
        // test left behind.
        MonoBehaviour_CUSTOM_StopAllCoroutines(Self());
        EXPECT_EQ(0, CoroutineCount());
        EXPECT_EQ(0, GetDelayedCallManager().GetPendingCallCount());
    }
}

TEST_F(CoroutineTest, AnExceptionInAStepEndsTheCoroutineWithTheLogOnly)
{
    Start("Throws");
    NextFrame(0.1);
    log.Clear();
    RunDelayedCalls(kRunAfterUpdate);
    // The exception must not leave RunDelayedCalls, which would fail the test, and has to appear
    // as exactly one entry.
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_NE(std::string::npos, log.entries[0].message.find("step failed"));
    EXPECT_EQ(0, CoroutineCount());
}

TEST_F(CoroutineTest, TheFinalisersReleaseFreesARecordOnceWhetherItRunsOrEnded)
{
    // Ended before the release: freed by it, and a second release finds nothing.
    ScriptingObjectRef ended = Start("YieldNull");
    Coroutine* record = GetHandleRecord<Coroutine>(ended);
    ASSERT_NE(nullptr, record);
    NextFrame(0.1);
    RunDelayedCalls(kRunAfterUpdate);
    // The ended record can still be read because its managed object has not been released yet;
    // after the release the pointer must not be used.
    EXPECT_EQ(1, record->done);
    Coroutine_CUSTOM_ReleaseCoroutine(ended);
    EXPECT_EQ(nullptr, GetHandleRecord<Coroutine>(ended));
    Coroutine_CUSTOM_ReleaseCoroutine(ended);

    // Released while running: the record frees itself when it ends.
    ScriptingObjectRef running = Start("YieldNull");
    // The release gives up the managed side only. The pending resumption still carries the
    // coroutine to its end in the pass below.
    Coroutine_CUSTOM_ReleaseCoroutine(running);
    NextFrame(0.2);
    RunDelayedCalls(kRunAfterUpdate);
    EXPECT_EQ(0, CoroutineCount());
    // (The address sanitizer reports a second free or a leak of either record.)
}

TEST_F(CoroutineTest, ReleasingAnEndedRecordStillInItsListUnlinksItBeforeFreeingIt)
{
    // Built by hand to get a state the normal path does not leave: no running step and no pending
    // call, yet still linked into the behaviour's list.
    Coroutine* record = new Coroutine();
    record->hasManagedObject = 1;
    record->InsertAfter(m_Runner->GetCoroutineList());
    FlaggedLog().clear();
    ReleaseCoroutine(record);
    // The release reports the broken expectation but carries on and unlinks the record.
    EXPECT_EQ(std::vector<std::string>{"coroutine->IsInList()"}, FlaggedTexts());
    EXPECT_TRUE(m_Runner->GetCoroutineList().IsEmptyHead()) << "the behaviour's list no longer names the freed record";
    // Starting and stopping again walks and changes the same list, which would touch freed memory
    // if the record were still linked.
    Start("YieldNull");
    MonoBehaviour_CUSTOM_StopAllCoroutines(Self());
    EXPECT_EQ(0, CoroutineCount());
}

TEST_F(CoroutineTest, StartsOnAnInactiveObjectOrOfAMissingMethodAreLoggedAndGiveNull)
{
    // Asked while the object is still active, so the missing method is the only reason for the
    // failure.
    EXPECT_EQ(nullptr, Start("NoSuchMethod"));
    m_Hero->SetActive(false);
    Game::Runner* runner = static_cast<Game::Runner*>(Self());
    EXPECT_EQ(nullptr, Start("YieldNull"));
    // Started from an enumerator there is no method name to report, so the expected message lacks
    // one.
    EXPECT_EQ(nullptr, MonoBehaviour_CUSTOM_StartCoroutine_Auto(Self(), aot::ToObject(runner->YieldNull())));
    EXPECT_EQ((std::vector<std::string>{
                  "Coroutine 'NoSuchMethod' couldn't be started!",
                  "Coroutine 'YieldNull' couldn't be started because the the game object 'Hero' is inactive!",
                  "Coroutine couldn't be started because the the game object 'Hero' is inactive!",
              }),
              FlaggedTexts());
    // Calling runner->YieldNull() only creates the enumerator; its body does not run before the
    // first step, so a refused start notes nothing.
    EXPECT_TRUE(Steps().empty());
}

// The first five rows pass a null receiver together with a bad argument. The message tells which
// check raised: "(null)" after the colon for the argument, nothing after it for the receiver.
TEST_F(CoroutineTest, TheBindingsCheckTheirArgumentsBeforeTheReceiver)
{
    Game::Runner* runner = static_cast<Game::Runner*>(Self());
    ScriptingObjectRef enumerator = aot::ToObject(runner->Forever());
    ScriptingObjectRef transform = GetOrCreateScriptingObject(m_Hero->GetTransform());
    // A managed coroutine object that never got a native record, unlike the ones a start returns.
    ScriptingObjectRef emptyCoroutine = ScriptingObjectNew(GetEngineScriptingClasses().coroutine);
    const ScriptingStringArg name{ScriptingStringNew("Forever")};
    const ScriptingStringArg noName{nullptr};
    struct Case
    {
        const char* what;
        // These calls capture locals by reference, so they need std::function and may run only
        // while this test's locals exist.
        std::function<void()> call;
        const char* raised;
    };
    const Case cases[] = {
        {"null enumerator", [&] { MonoBehaviour_CUSTOM_StartCoroutine_Auto(nullptr, nullptr); }, "NullReferenceException: (null)"},
        {"null name", [&] { MonoBehaviour_CUSTOM_StartCoroutine(nullptr, noName, nullptr); }, "NullReferenceException: (null)"},
        {"stop null enumerator", [&] { MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(nullptr, nullptr); },
         "NullReferenceException: (null)"},
        {"stop null coroutine", [&] { MonoBehaviour_CUSTOM_StopCoroutine_Auto(nullptr, nullptr); }, "NullReferenceException: (null)"},
        {"stop coroutine without record", [&] { MonoBehaviour_CUSTOM_StopCoroutine_Auto(nullptr, emptyCoroutine); },
         "NullReferenceException: (null)"},
        {"null receiver", [&] { MonoBehaviour_CUSTOM_StartCoroutine_Auto(nullptr, enumerator); }, "NullReferenceException: "},
        {"null receiver of invoke", [&] { MonoBehaviour_CUSTOM_Invoke(nullptr, name, 1.0f); }, "NullReferenceException: "},
        {"null receiver of enabled", [&] { Behaviour_CUSTOM_get_enabled(nullptr); }, "NullReferenceException: "},
        {"start on a transform", [&] { MonoBehaviour_CUSTOM_StartCoroutine_Auto(transform, enumerator); },
         "ArgumentException: Coroutines can only be started from a MonoBehaviour"},
        {"start by name on a transform", [&] { MonoBehaviour_CUSTOM_StartCoroutine(transform, name, nullptr); },
         "ArgumentException: Coroutines can only be started from a MonoBehaviour"},
        {"stop on a transform", [&] { MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(transform, enumerator); },
         "ArgumentException: Coroutines can only be stopped on a MonoBehaviour"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.raised, RaisedBy(c.call)) << c.what;
    // Refused calls must not have run a step of the enumerator either.
    EXPECT_TRUE(Steps().empty());
}

TEST_F(CoroutineTest, StoppingByEnumeratorStopsThatCoroutine)
{
    Game::Runner* runner = static_cast<Game::Runner*>(Self());
    ScriptingObjectRef first = aot::ToObject(runner->Forever());
    ScriptingObjectRef second = aot::ToObject(runner->Forever());
    // Started without the Start helper, so the managed coroutines are added to the kept handles
    // here for TearDown to release.
    m_Kept.push_back(ScriptingGCHandleNew(MonoBehaviour_CUSTOM_StartCoroutine_Auto(Self(), first)));
    m_Kept.push_back(ScriptingGCHandleNew(MonoBehaviour_CUSTOM_StartCoroutine_Auto(Self(), second)));
    MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(Self(), first);
    EXPECT_EQ(1, CoroutineCount());
    // The link is a coroutine only if it is not the list head, which the count of 1 just above
    // stands for.
    EXPECT_EQ(second, static_cast<Coroutine*>(m_Runner->GetCoroutineList().next)->enumerator);
    MonoBehaviour_CUSTOM_StopAllCoroutines(Self());
}

TEST_F(CoroutineTest, EnablingAndTheLayoutFlagThroughTheBindings)
{
    m_Hero->SetActive(false);
    Behaviour_CUSTOM_set_enabled(Self(), 0);
    // A value other than 0 or 1 on purpose: any non-zero byte counts as true and reads back as 1.
    Behaviour_CUSTOM_set_enabled(Self(), 7);
    EXPECT_EQ(1, Behaviour_CUSTOM_get_enabled(Self()));
    EXPECT_EQ(0, Behaviour_CUSTOM_get_isActiveAndEnabled(Self())) << "the game object is inactive";
    m_Hero->SetActive(true);
    EXPECT_EQ(1, Behaviour_CUSTOM_get_isActiveAndEnabled(Self()));
    // The flag starts out set, so clearing it below is a real change.
    EXPECT_EQ(1, MonoBehaviour_CUSTOM_get_useGUILayout(Self()));
    MonoBehaviour_CUSTOM_set_useGUILayout(Self(), 0);
    EXPECT_EQ(0, MonoBehaviour_CUSTOM_get_useGUILayout(Self()));
}

// Delayed invokes -------------------------------------------------------------------------------

TEST_F(CoroutineTest, InvokeRepeatingTakesZeroOrRatesAboveTheMinimum)
{
    struct Case
    {
        // Zero means a single call, at 1 second; 0.5 gives calls at 1, 1.5, 2 and 2.5. 0.00001 is
        // the minimum itself and is refused, since the rate has to be larger.
        float rate;
        const char* raised;
        int calls; // over passes at 1, 1.5, 2, 2.5 seconds
    };
    const Case cases[] = {
        {0.0f, "", 1},
        {0.5f, "", 4},
        {0.00001f, "TalvoException: Invoke repeat rate has to be larger than 0.00001F)", 0},
        {-1.0f, "TalvoException: Invoke repeat rate has to be larger than 0.00001F)", 0},
    };
    double base = 0.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        // The delay counts from the current time, so the clock is set before the invoke. The
        // second case has base 10 and its passes run at 11, 11.5, 12 and 12.5.
        Clock().SetTime(base);
        EXPECT_EQ(c.raised, RaisedBy([&] {
                      MonoBehaviour_CUSTOM_InvokeRepeating(Self(), ScriptingStringArg{ScriptingStringNew("Ping")}, 1.0f, c.rate);
                  }));
        for (double at : {1.0, 1.5, 2.0, 2.5})
        {
            NextFrame(base + at);
            RunDelayedCalls(kRunAfterUpdate);
        }
        EXPECT_EQ(static_cast<size_t>(c.calls), Steps().size());
        // The repeating case still has a next call pending, which would otherwise run into the
        // following case.
        MonoBehaviour_CUSTOM_Internal_CancelInvokeAll(Self());
        EXPECT_EQ(0, GetDelayedCallManager().GetPendingCallCount());
        base += 10.0;
    }
}

TEST_F(CoroutineTest, InvokeCallsOnlyParameterlessMethodsStaticOnesIncluded)
{
    // Scheduling accepts all four names; whether a name can be called is decided only when its
    // time comes.
    for (const char* method : {"TakesArgument", "NoSuchMethod", "StaticPing", "Ping"})
        MonoBehaviour_CUSTOM_Invoke(Self(), ScriptingStringArg{ScriptingStringNew(method)}, 0.5f);
    log.Clear();
    FlaggedLog().clear();
    NextFrame(1.0);
    RunDelayedCalls(kRunFixedStep); // invokes run in the fixed-step passes too
    EXPECT_EQ((std::vector<std::string>{"StaticPing", "Ping"}), Steps());
    EXPECT_TRUE(FlaggedLog().empty()) << "nothing is logged for what was not called";
    // The two names that could not be called are dropped from the queue as well, not tried again.
    EXPECT_EQ(0, GetDelayedCallManager().GetPendingCallCount());
}

TEST_F(CoroutineTest, CancellingByNameLeavesOtherNamesPending)
{
    const ScriptingStringArg ping{ScriptingStringNew("Ping")};
    const ScriptingStringArg pong{ScriptingStringNew("Pong")};
    // Two calls are pending under the same name, one repeating and one single; a single cancel has
    // to remove both.
    MonoBehaviour_CUSTOM_InvokeRepeating(Self(), ping, 1.0f, 1.0f);
    MonoBehaviour_CUSTOM_Invoke(Self(), ping, 2.0f);
    MonoBehaviour_CUSTOM_Invoke(Self(), pong, 1.0f);
    Start("Forever");
    EXPECT_EQ(1, MonoBehaviour_CUSTOM_IsInvoking(Self(), ping));
    MonoBehaviour_CUSTOM_CancelInvoke(Self(), ping);
    EXPECT_EQ(0, MonoBehaviour_CUSTOM_IsInvoking(Self(), ping));
    EXPECT_EQ(1, MonoBehaviour_CUSTOM_IsInvoking(Self(), pong));
    // Still true because of Pong alone.
    EXPECT_EQ(1, MonoBehaviour_CUSTOM_Internal_IsInvokingAll(Self()));
    Steps();
    NextFrame(1.0);
    RunDelayedCalls(kRunAfterUpdate);
    EXPECT_EQ((std::vector<std::string>{"Forever", "Pong"}), Steps()) << "coroutines are not invokes";
    // Forever has yielded again and has a call pending, yet the answer is 0: resumptions do not
    // count as invokes.
    EXPECT_EQ(0, MonoBehaviour_CUSTOM_Internal_IsInvokingAll(Self()));
}

TEST_F(CoroutineTest, AnInvokeOfADestroyedBehaviourNeverRunsAndFreesItsName)
{
    MonoBehaviour_CUSTOM_InvokeRepeating(Self(), ScriptingStringArg{ScriptingStringNew("Ping")}, 1.0f, 1.0f);
    // m_Runner points at a destroyed object from here on, so Self() and CoroutineCount() must not
    // be used any more.
    DestroyObjectImmediate(m_Runner, true);
    // Past the due time of 1 second, so the call would run now if it had outlived its behaviour.
    NextFrame(2.0);
    RunDelayedCalls(kRunAfterUpdate);
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(0, GetDelayedCallManager().GetPendingCallCount()) << "dropped, its clean-up run (the leak check sees the name)";
}

// Messages from native code -------------------------------------------------------------------------

TEST_F(CoroutineTest, NativeMessagesFromAnotherThreadArriveInOrder)
{
    // Only the queueing happens on the other thread; the methods run on the test's thread, inside
    // DeliverScriptMessages. "Hero" and "/Hero" both reach the root object.
    std::thread plugin([] {
        QueueScriptMessage("Hero", "Receive", "a");
        QueueScriptMessage("/Hero", "Receive", "b");
        QueueScriptMessage("Hero", "Receive", "c");
    });
    // Joined before the delivery so that all three messages are queued and the expected order is
    // fixed.
    plugin.join();
    DeliverScriptMessages();
    EXPECT_EQ((std::vector<std::string>{"Receive(a)", "Receive(b)", "Receive(c)"}), Steps());
    DeliverScriptMessages();
    EXPECT_TRUE(Steps().empty()) << "delivered once";
}

TEST_F(CoroutineTest, NativeMessagesQueuedDuringDeliveryArriveInTheSamePass)
{
    // The receiver of the message that Requeue sends to "/Other" during the delivery.
    GameObject* other = MakeObject("Other");
    AddScript(other, "Runner");
    GameObject* child = MakeObject("Child", m_Hero);
    AddScript(child, "Runner");
    log.Clear();
    QueueScriptMessage("/Hero", "Requeue", "x");
    QueueScriptMessage("Nobody", "Receive", "lost");
    QueueScriptMessage("Hero/Child", "Receive", "deep");
    // A leading slash makes the path start at a root object, so the child is not found this way,
    // while "Hero/Child" above reaches it.
    QueueScriptMessage("/Child", "Receive", "not a root");
    // The object exists but has no such method, which is reported with a different text than a
    // missing object.
    QueueScriptMessage("Hero", "NoReceiver", nullptr);
    DeliverScriptMessages();
    // The message queued by Requeue goes behind the five already waiting, so it arrives last
    // although its sender ran first.
    EXPECT_EQ((std::vector<std::string>{"Requeue(x)", "Receive(deep)", "Receive(queued meanwhile)"}), Steps());
    // One line for each message that could not be delivered, in queue order; a failed one does not
    // hold up those behind it.
    EXPECT_EQ((std::vector<std::string>{
                  "SendMessage: object Nobody not found!\n",
                  "SendMessage: object /Child not found!\n",
                  "SendMessage: object Hero does not have receiver for function NoReceiver!\n",
              }),
              log.console);
}
} // namespace
} // namespace script_component_test
