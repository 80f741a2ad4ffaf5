/*
 * Drives a DelayedCallManager with a hand-set clock and checks which calls run, in what order, and
 * when their user data is freed. A test schedules labelled calls on a target object, moves the
 * clock and runs passes with a phase mask. The callbacks write to one shared log, which Take
 * returns and empties, so an expectation covers the entries since the previous Take. The manager
 * must sit in its game manager slot before anything is scheduled, because ScheduleDelayedCall is a
 * free function that finds it there. Several tests re-enter the manager from a running call to
 * check that the pass in progress survives.
 */
#include <cmath>
#include <limits>

#include "Runtime/Objects/Tests/BehaviourTestSupport.h"

namespace behaviour_test
{
namespace
{
using Journal_t = std::vector<std::string>;

struct CallLog
{
    std::vector<std::string> entries;
};

// The callbacks are plain functions that cannot reach the fixture, so the log is a static that
// SetUp clears for each test.
CallLog& Log()
{
    static CallLog log;
    return log;
}

// User data is a small label owned by the call; the clean-up frees it.
struct Label
{
    std::string text;
};

// Reads the label but does not free it: a repeating call gets the same user data again on its next
// run.
void RecordCall(Object* target, void* userData)
{
    Log().entries.push_back("call:" + static_cast<Label*>(userData)->text);
}

// Does the same work as RecordCall but has another address, so tests can show that cancelling and
// searching go by function.
void OtherCall(Object*, void* userData)
{
    Log().entries.push_back("other:" + static_cast<Label*>(userData)->text);
}

// The text is logged before the delete. The clean-up must run exactly once per label, since a
// second run would use freed memory.
void FreeLabel(void* userData)
{
    Label* label = static_cast<Label*>(userData);
    Log().entries.push_back("cleanup:" + label->text);
    delete label;
}

// The first argument is the call's own label, the second the text passed by the searching caller.
// Comparing a std::string with a C string compares characters, not pointers.
bool TextIs(void* userData, void* predicateData)
{
    return static_cast<Label*>(userData)->text == static_cast<const char*>(predicateData);
}

class DelayedCallTest : public BehaviourTest
{
protected:
    // The base SetUp has to run first: it builds the object model that Create needs, and it sets
    // the clock pointer to null, which would undo the call below.
    void SetUp() override
    {
        BehaviourTest::SetUp();
        Log().entries.clear();
        SetDelayedCallClock(&clock);
        manager = Create<DelayedCallManager>();
        SetGameManager(kDelayedCallManagerSlot, manager);
        target = MakeGameObject("target", true);
    }

    // The clock is a member of the fixture, so the global pointer to it is dropped before the
    // fixture goes away.
    void TearDown() override
    {
        SetDelayedCallClock(nullptr);
        BehaviourTest::TearDown();
    }

    // The new label belongs to the manager from here on, even when the call is refused. A negative
    // delay gives a due time before the current one, so the call sorts ahead of those scheduled
    // with delay 0.
    void Schedule(const char* text, int32_t mode, float delay, float rate = 0.0f, DelayedCallFunction function = &RecordCall)
    {
        ASSERT_TRUE(ScheduleDelayedCall(function, target->GetInstanceID(), new Label{text}, &FreeLabel, mode, delay,
                                        rate));
    }

    Journal_t Take()
    {
        Journal_t out;
        out.swap(Log().entries);
        return out;
    }

    ManualDelayedCallClock clock;
    DelayedCallManager* manager = nullptr;
    GameObject* target = nullptr;
};

// A pass takes a call when the two masks share a bit and leaves the others pending. The first pass
// matches none of the four, and each later pass takes exactly one.
TEST_F(DelayedCallTest, MasksSelectThePhase)
{
    Schedule("fixed", kRunFixedStep, 0.0f);
    Schedule("update", kRunAfterUpdate, 0.0f);
    Schedule("end", kRunAtEndOfFrame, -1.0f);
    Schedule("scene", kRunAfterSceneLoad, 0.0f);

    manager->Update(kRunAtTimeAdvance);
    EXPECT_TRUE(Take().empty());
    manager->Update(kRunAfterUpdate);
    EXPECT_EQ(Take(), (Journal_t{"call:update", "cleanup:update"}));
    manager->Update(kRunAtEndOfFrame);
    EXPECT_EQ(Take(), (Journal_t{"call:end", "cleanup:end"}));
    manager->Update(kRunFixedStep);
    EXPECT_EQ(Take(), (Journal_t{"call:fixed", "cleanup:fixed"}));
    manager->Update(kRunAfterSceneLoad);
    EXPECT_EQ(Take(), (Journal_t{"call:scene", "cleanup:scene"}));
    EXPECT_EQ(manager->GetPendingCallCount(), 0);
}

TEST_F(DelayedCallTest, StartCallRunsOnceInWhicheverPassComesFirst)
{
    for (int32_t mask : {kRunAtTimeAdvance, kRunFixedStep, kRunAfterUpdate})
    {
        // The delay of -10 makes the call due at once, so the mask alone decides when it runs.
        Schedule("start", kRunFixedStep | kRunAfterUpdate | kRunAtTimeAdvance, -10.0f);
        manager->Update(kRunAtEndOfFrame);
        EXPECT_TRUE(Take().empty());
        manager->Update(mask);
        EXPECT_EQ(Take(), (Journal_t{"call:start", "cleanup:start"})) << mask;
        // This pass carries the three bits of the call, so the empty log shows that the record was
        // removed after its run.
        manager->Update(kRunFixedStep | kRunAfterUpdate | kRunAtTimeAdvance);
        EXPECT_TRUE(Take().empty());
    }
}

// The inner call is due immediately and matches the running phase, so nothing but the pass rule
// holds it back.
void ScheduleFromInside(Object* target, void* userData)
{
    Log().entries.push_back("outer");
    ScheduleDelayedCall(&RecordCall, target->GetInstanceID(), new Label{"inner"}, &FreeLabel, kRunAfterUpdate, 0.0f,
                        0.0f);
}

TEST_F(DelayedCallTest, ScheduledDuringAPassRunsNextPass)
{
    // Without a clean-up function nothing is logged after the call, so "outer" stands alone.
    ScheduleDelayedCall(&ScheduleFromInside, target->GetInstanceID(), nullptr, nullptr, kRunAfterUpdate, 0.0f, 0.0f);
    manager->Update(kRunAfterUpdate);
    EXPECT_EQ(Take(), (Journal_t{"outer"}));
    manager->Update(kRunAfterUpdate);
    EXPECT_EQ(Take(), (Journal_t{"call:inner", "cleanup:inner"}));
}

// The call is due by time from the start. Two passes in frame 5 leave it waiting, and it runs once
// the frame count has moved to 6.
TEST_F(DelayedCallTest, NextFrameGate)
{
    clock.frameCount = 5;
    Schedule("coroutine", kRunAfterUpdate | kWaitNextFrame, 0.0f);
    manager->Update(kRunAfterUpdate);
    manager->Update(kRunAfterUpdate);
    EXPECT_TRUE(Take().empty());
    clock.frameCount = 6;
    manager->Update(kRunAfterUpdate);
    EXPECT_EQ(Take(), (Journal_t{"call:coroutine", "cleanup:coroutine"}));
}

// The frame count wraps to 0 after its largest value: a call scheduled in the last
// frame still runs in the next one.
TEST_F(DelayedCallTest, NextFrameGateAcrossTheFrameCountWrap)
{
    clock.frameCount = std::numeric_limits<int32_t>::max();
    Schedule("coroutine", kRunAfterUpdate | kWaitNextFrame, 0.0f);
    manager->Update(kRunAfterUpdate);
    EXPECT_TRUE(Take().empty());
    // A check for a frame count greater than the scheduled one would never succeed here, since 0
    // is less than the largest value.
    clock.frameCount = 0;
    manager->Update(kRunAfterUpdate);
    EXPECT_EQ(Take(), (Journal_t{"call:coroutine", "cleanup:coroutine"}));
}

TEST_F(DelayedCallTest, TimeBaseAndDueOrder)
{
    clock.fixedStepTime = 1.0;
    clock.frameTime = 2.0;
    // Both clocks: the earlier one. Fixed step: 1 + 1.5 = 2.5. Frame: 2 + 0.25 = 2.25.
    Schedule("both", kRunFixedStep | kRunAfterUpdate, 1.0f);
    Schedule("fixed", kRunFixedStep, 1.5f);
    Schedule("frame", kRunAfterUpdate, 0.25f);
    Schedule("same-as-both", kRunAfterUpdate, 0.0f);
    // At 2.2 the two calls due at 2.0 run, in the order they were scheduled. The others wait: 2.25
    // and 2.5 are still ahead.
    clock.frameTime = 2.2;
    manager->Update(kRunFixedStep | kRunAfterUpdate);
    EXPECT_EQ(Take(), (Journal_t{"call:both", "cleanup:both", "call:same-as-both", "cleanup:same-as-both"}));
    clock.frameTime = 3.0;
    manager->Update(kRunFixedStep | kRunAfterUpdate);
    // Due time decides the order, so "frame" at 2.25 precedes "fixed" at 2.5 although it was
    // scheduled later. The fixed step time is still 1.0, so a pass with both bits does not measure
    // "fixed" against that clock alone.
    EXPECT_EQ(Take(), (Journal_t{"call:frame", "cleanup:frame", "call:fixed", "cleanup:fixed"}));
}

// The target is held by instance ID and looked up when the call comes due. If it is gone the
// function is skipped, but the user data is still freed and the record removed.
TEST_F(DelayedCallTest, MissingTargetRunsOnlyTheCleanUp)
{
    Schedule("gone", kRunAfterUpdate, 0.0f);
    DestroyObject(target);
    target = nullptr;
    manager->Update(kRunAfterUpdate);
    EXPECT_EQ(Take(), (Journal_t{"cleanup:gone"}));
    EXPECT_EQ(manager->GetPendingCallCount(), 0);
}

// Cancels its own record while it is running. The label is not touched after that, because the
// clean-up frees it. The counter is static and goes back to 0 on the third call, so the test can
// run again.
void CancelSelfOnThird(Object* target, void* userData)
{
    Label* label = static_cast<Label*>(userData);
    Log().entries.push_back("tick:" + label->text);
    static int calls = 0;
    if (++calls == 3)
    {
        calls = 0;
        GetDelayedCallManager().CancelDelayedCalls(target->GetInstanceID(), &CancelSelfOnThird, nullptr, nullptr);
    }
}

TEST_F(DelayedCallTest, RepeatAgainstAFakeClock)
{
    Schedule("r", kRunAfterUpdate, 1.0f, 1.0f, &CancelSelfOnThird);
    // The next due time steps from the previous due time, not from the time of the run. The call
    // due at 2.0 runs at 2.2 and is next due at 3.0, so it runs at 3.0; counting from 2.2 would
    // give 3.2 and miss it.
    const double times[] = {0.5, 1.0, 1.5, 2.2, 2.9, 3.0, 4.0, 5.0};
    Journal_t seen;
    for (double time : times)
    {
        clock.frameTime = time;
        manager->Update(kRunAfterUpdate);
        for (const std::string& entry : Take())
            seen.push_back(std::to_string(static_cast<int>(time * 10)) + ":" + entry);
    }
    // The prefix is the time multiplied by ten. The clean-up comes after the third tick, so
    // cancelling from inside does not free the label under the running call.
    EXPECT_EQ(seen, (Journal_t{"10:tick:r", "22:tick:r", "30:tick:r", "30:cleanup:r"}));
    EXPECT_EQ(manager->GetPendingCallCount(), 0);
}

// At time 10 the call is about ten million intervals behind, yet each pass runs it once instead of
// catching up. There is no clean-up entry because the record stays pending.
TEST_F(DelayedCallTest, TinyRepeatRateRunsOncePerPass)
{
    Schedule("fast", kRunAfterUpdate, 0.0f, 1e-6f);
    clock.frameTime = 10.0;
    manager->Update(kRunAfterUpdate);
    EXPECT_EQ(Take(), (Journal_t{"call:fast"}));
    manager->Update(kRunAfterUpdate);
    EXPECT_EQ(Take(), (Journal_t{"call:fast"}));
    EXPECT_EQ(manager->GetPendingCallCount(), 1);
}

TEST_F(DelayedCallTest, RepeatWaitingForTheNextFrame)
{
    clock.frameCount = 1;
    Schedule("r", kRunAfterUpdate | kWaitNextFrame, 0.0f, 0.5f);
    Journal_t seen;
    // (frame, time): due at 0, 0.5, 1.0 ..., and never twice in one frame.
    const std::pair<int32_t, double> steps[] = {{1, 0.0}, {2, 0.0}, {2, 0.6}, {3, 0.6}, {4, 5.0}, {4, 5.0}, {5, 5.0}};
    for (const auto& step : steps)
    {
        clock.frameCount = step.first;
        clock.frameTime = step.second;
        manager->Update(kRunAfterUpdate);
        for (const std::string& entry : Take())
            seen.push_back(std::to_string(step.first) + ":" + entry);
    }
    EXPECT_EQ(seen, (Journal_t{"2:call:r", "3:call:r", "4:call:r", "5:call:r"}));
}

// The start and end entries bracket the inner pass, so the log shows which calls it made.
void RunNestedPass(Object*, void* userData)
{
    Log().entries.push_back("nested-start");
    GetDelayedCallManager().Update(kRunAfterSceneLoad);
    Log().entries.push_back("nested-end");
}

TEST_F(DelayedCallTest, PassStartedFromACallKeepsTheOuterPassIntact)
{
    // The outer pass runs "first", whose call runs a scene-load pass; that one runs and
    // removes "scene", the record the outer pass was about to look at.
    ScheduleDelayedCall(&RunNestedPass, target->GetInstanceID(), nullptr, nullptr, kRunAfterUpdate, 0.0f, 0.0f);
    Schedule("scene", kRunAfterSceneLoad, 0.0f);
    Schedule("after", kRunAfterUpdate, 0.0f);
    // This call carries both phase bits, so the inner pass and the outer pass could each pick it.
    Schedule("repeat", kRunAfterUpdate | kRunAfterSceneLoad, 0.0f, 1e-6f);
    // Still due after the nested pass ran it: the outer pass leaves it for the next.
    clock.frameTime = 1.0;
    manager->Update(kRunAfterUpdate);
    EXPECT_EQ(Take(), (Journal_t{"nested-start", "call:scene", "cleanup:scene", "call:repeat", "nested-end",
                                 "call:after", "cleanup:after"}));
    // The record left is "repeat"; the single calls were removed as they ran.
    EXPECT_EQ(manager->GetPendingCallCount(), 1);
}

void ClearFromInside(Object*, void*)
{
    Log().entries.push_back("clear");
    GetDelayedCallManager().ClearAll();
}

// "before" has run when the clear happens. The clear then calls "destroy" and merely cleans up
// "later", and the outer pass must stop without touching the removed records. The last call shows
// that the manager still works afterwards.
TEST_F(DelayedCallTest, ClearingFromInsideAPassEndsIt)
{
    Schedule("before", kRunAfterUpdate, -1.0f);
    ScheduleDelayedCall(&ClearFromInside, target->GetInstanceID(), nullptr, nullptr, kRunAfterUpdate, 0.0f, 0.0f);
    Schedule("destroy", 67, 0.0f);
    Schedule("later", kRunAfterUpdate, 0.0f);
    manager->Update(kRunAfterUpdate);
    EXPECT_EQ(Take(), (Journal_t{"call:before", "cleanup:before", "clear", "call:destroy", "cleanup:destroy",
                                 "cleanup:later"}));
    EXPECT_EQ(manager->GetPendingCallCount(), 0);
    Schedule("next", kRunAfterUpdate, 0.0f);
    manager->Update(kRunAfterUpdate);
    EXPECT_EQ(Take(), (Journal_t{"call:next", "cleanup:next"}));
}

// A refused call returns false but still runs the clean-up, so the caller must not free the user
// data itself. In the second case the repeat rate is valid and the delay is NaN, which has no
// place in an order by due time.
TEST_F(DelayedCallTest, InvalidRatesAreRefused)
{
    LogCapture capture;
    EXPECT_FALSE(ScheduleDelayedCall(&RecordCall, target->GetInstanceID(), new Label{"neg"}, &FreeLabel,
                                     kRunAfterUpdate, 0.0f, -1.0f));
    EXPECT_FALSE(ScheduleDelayedCall(&RecordCall, target->GetInstanceID(), new Label{"nan"}, &FreeLabel,
                                     kRunAfterUpdate, std::nanf(""), 0.0f));
    EXPECT_EQ(Take(), (Journal_t{"cleanup:neg", "cleanup:nan"}));
    EXPECT_EQ(manager->GetPendingCallCount(), 0);
    ASSERT_EQ(capture.Messages().size(), 2u);
    EXPECT_NE(capture.Messages()[0].find("repeat rate must be zero or positive"), std::string::npos);
}

TEST_F(DelayedCallTest, CancelWithPredicateAndMatching)
{
    Schedule("a", kRunAfterUpdate, 5.0f);
    Schedule("b", kRunAfterUpdate, 5.0f);
    Schedule("c", kRunAfterUpdate, 5.0f, 0.0f, &OtherCall);
    const int32_t id = target->GetInstanceID();
    EXPECT_TRUE(manager->HasDelayedCall(id, &RecordCall, &TextIs, const_cast<char*>("b")));
    // A label "c" exists, but its record uses OtherCall. Function and predicate must both match.
    EXPECT_FALSE(manager->HasDelayedCall(id, &RecordCall, &TextIs, const_cast<char*>("c")));
    manager->CancelDelayedCalls(id, &RecordCall, &TextIs, const_cast<char*>("b"));
    EXPECT_EQ(Take(), (Journal_t{"cleanup:b"}));
    EXPECT_FALSE(manager->HasDelayedCall(id, &RecordCall, &TextIs, const_cast<char*>("b")));
    // A null predicate accepts any user data, so the remaining "a" is found.
    EXPECT_TRUE(manager->HasDelayedCall(id, &RecordCall, nullptr, nullptr));
    // Takes two functions and removes the target's calls to either one. Cancelled calls get their
    // clean-up without being run.
    manager->CancelDelayedCallsMatching(id, &RecordCall, &OtherCall);
    EXPECT_EQ(Take(), (Journal_t{"cleanup:a", "cleanup:c"}));
    EXPECT_EQ(manager->GetPendingCallCount(), 0);
}

// Its own record uses a different function, so the cancel removes the RecordCall entries and
// leaves the running record alone.
void CancelTheOthers(Object* target, void* userData)
{
    Log().entries.push_back("canceller");
    GetDelayedCallManager().CancelDelayedCalls(target->GetInstanceID(), &RecordCall, nullptr, nullptr);
}

// "next" is the record the pass would visit after the canceller, so removing it must move the pass
// on instead of leaving it on a freed record. "masked" is due first but has another phase and
// another function, so it is neither run nor cancelled and remains as the one pending call.
TEST_F(DelayedCallTest, CancellingTheNextRecordDuringAPassKeepsTheCursorSafe)
{
    ScheduleDelayedCall(&CancelTheOthers, target->GetInstanceID(), nullptr, nullptr, kRunAfterUpdate, 0.0f, 0.0f);
    Schedule("next", kRunAfterUpdate, 0.0f);
    Schedule("later", kRunAfterUpdate, 0.0f);
    Schedule("masked", kRunFixedStep, -1.0f, 0.0f, &OtherCall);
    manager->Update(kRunAfterUpdate);
    EXPECT_EQ(Take(), (Journal_t{"canceller", "cleanup:next", "cleanup:later"}));
    EXPECT_EQ(manager->GetPendingCallCount(), 1);
}

TEST_F(DelayedCallTest, ClearRunsOnlyClearCallsWithLoadedTargets)
{
    GameObject* gone = MakeGameObject("gone", true);
    Schedule("destroy", kRunFixedStep | kRunAfterUpdate | kRunOnClear, 3.0f);
    Schedule("invoke", kRunFixedStep | kRunAfterUpdate, 1.0f);
    ScheduleDelayedCall(&RecordCall, gone->GetInstanceID(), new Label{"missing"}, &FreeLabel, 67, 2.0f, 0.0f);
    DestroyObject(gone);
    manager->ClearAll();
    // The clear goes in due order, 1, 2, 3, and does not wait for those times: the clock still
    // stands at 0. "missing" has the same clear behaviour as "destroy" but no loaded target, so it
    // gets just its clean-up.
    EXPECT_EQ(Take(), (Journal_t{"cleanup:invoke", "cleanup:missing", "call:destroy", "cleanup:destroy"}));
    EXPECT_EQ(manager->GetPendingCallCount(), 0);

    // An empty pass only counts.
    const int64_t passes = manager->GetPassCounter();
    manager->Update(0xFF);
    EXPECT_EQ(manager->GetPassCounter(), passes + 1);
}

TEST_F(DelayedCallTest, DestroyingTheManagerClearsItAndItsSlot)
{
    Schedule("destroy", 67, 3.0f);
    Schedule("plain", kRunAfterUpdate, 0.0f);
    // A call made by the clear that schedules another: that one still gets its clean-up.
    ScheduleDelayedCall(&ScheduleFromInside, target->GetInstanceID(), nullptr, nullptr, 67, 4.0f, 0.0f);
    DestroyObject(manager);
    manager = nullptr;
    // The call due at 4.0 schedules "inner" while the manager is being cleared. That record is not
    // run, but its label must still be freed.
    EXPECT_EQ(Take(), (Journal_t{"cleanup:plain", "call:destroy", "cleanup:destroy", "outer", "cleanup:inner"}));
    EXPECT_EQ(FindGameManager(kDelayedCallManagerSlot), nullptr);
    LogCapture capture;
    // With the slot empty the call is refused, and the label is cleaned up just as for an invalid
    // rate.
    EXPECT_FALSE(ScheduleDelayedCall(&RecordCall, target->GetInstanceID(), new Label{"late"}, &FreeLabel,
                                     kRunAfterUpdate, 0.0f, 0.0f));
    EXPECT_EQ(Take(), (Journal_t{"cleanup:late"}));
}
} // namespace
} // namespace behaviour_test
