/*
 * Checks how PreloadManager schedules operations, using fakes that load nothing and just record
 * their steps. A FakeOperation writes "name.load" from the loading thread and "name.finish" from
 * the main thread into one EventLog, and tests compare that sequence. Its flags hold back
 * activation or integration, or force completion, to steer the manager into each case. The fixture
 * keeps a reference to the operations it queues, so their state and reference count can still be
 * read after the manager has let go of them.
 */
#include "Runtime/Serialize/Loading/Tests/LoadingTestSupport.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Serialize/Loading/PreloadManager.h"

using namespace loading_test;

namespace
{
// What happened, in order, across both threads.
struct EventLog
{
    // Guards events, since load entries and finish entries are added from different threads.
    std::mutex mutex;
    std::vector<std::string> events;
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy made under the lock, so a caller can walk it while the loading thread
        // goes on adding events.
        return events;
    }
};

// Keeps a reference to the log, so the log has to outlive the operation.
class FakeOperation : public PreloadManagerOperation
{
public:
    FakeOperation(EventLog& log, const char* name, int32_t priority = 0) : m_Log(log), m_Name(name)
    {
        SetPriority(priority);
    }

    void RunOnLoadingThread() override
    {
        m_Log.Add(m_Name + ".load");
        // Stays below 1.0 until FinishOnMainThread, which lets a test tell an operation that has
        // loaded from one that has finished.
        SetProgress(0.9f);
    }
    // False means the operation needs another frame; the budget is ignored because the tests
    // switch the answer directly.
    bool IntegrateWithinBudget(int32_t) override { return m_Integrated.load(); }
    void FinishOnMainThread() override
    {
        m_Log.Add(m_Name + ".finish");
        SetProgress(1.0f);
    }
    bool GetAllowSceneActivation() const override { return m_Allow.load(); }
    void SetAllowSceneActivation(bool allow) override { m_Allow = allow; }
    bool MustCompleteNextFrame() const override { return m_MustComplete; }
    bool LoadingThreadCanContinue() const override { return m_CanContinue; }

    // These two are atomic because tests change them while the loading thread may be running.
    std::atomic<bool> m_Integrated{true};
    std::atomic<bool> m_Allow{true};
    // Plain flags, set by the tests before their first update or wait and left alone afterwards.
    bool m_MustComplete = false;
    bool m_CanContinue = true;

private:
    EventLog& m_Log;
    std::string m_Name;
};

// Counters instead of flags, so a callback that ran twice would show as 2.
struct CallbackRecord
{
    int called = 0;
    int cleaned = 0;
    Object* target = nullptr;
};

void OnComplete(Object* target, void* userData)
{
    auto* record = static_cast<CallbackRecord*>(userData);
    ++record->called;
    record->target = target;
}

void OnCleanup(void* userData)
{
    ++static_cast<CallbackRecord*>(userData)->cleaned;
}

class PreloadManagerTest : public LoadingFixture
{
protected:
    // The reference from new stays with the test and is given back in TearDown; the manager holds
    // its own while the operation is in its list. That is why tests expect a count of 1 once the
    // manager is done with it.
    FakeOperation* Queue(const char* name, int32_t priority = 0)
    {
        FakeOperation* operation = new FakeOperation(m_Log, name, priority);
        GetPreloadManager().AddToQueue(operation);
        m_Operations.push_back(operation);
        return operation;
    }
    void TearDown() override
    {
        // The manager has to go first, so that it no longer uses the operations when the test
        // drops its references. The base TearDown then calls ReleasePreloadManager again, with
        // nothing left to release.
        ReleasePreloadManager();
        for (FakeOperation* operation : m_Operations)
            operation->Release();
        LoadingFixture::TearDown();
    }

    EventLog m_Log;
    std::vector<FakeOperation*> m_Operations;
};
} // namespace

TEST_F(PreloadManagerTest, HigherPriorityLoadsFirstAndEqualPrioritiesKeepQueueOrder)
{
    Queue("a", 0);
    Queue("b", 5);
    Queue("c", 0);
    Queue("d", 5);
    GetPreloadManager().WaitForAllOperations();
    std::vector<std::string> loads;
    for (const std::string& event : m_Log.Get())
    {
        if (event.find(".load") != std::string::npos)
            loads.push_back(event);
    }
    // Priority 5 comes before 0, and within a priority the queue order holds. Although "a" was
    // queued first it loads third, so queuing alone must not start a load.
    EXPECT_EQ(loads, (std::vector<std::string>{"b.load", "d.load", "a.load", "c.load"}));
    for (FakeOperation* operation : m_Operations)
    {
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->GetRefCount(), 1); // the list's reference is given back
    }
}

TEST_F(PreloadManagerTest, WithNothingQueuedUpdateDoesNotStartTheThread)
{
    GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(GetPreloadManager().IsThreadRunning());
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());
}

TEST_F(PreloadManagerTest, HeldBackActivationBlocksLaterOperationsUntilAllowed)
{
    FakeOperation* first = Queue("first");
    first->m_Allow = false;
    FakeOperation* second = Queue("second");

    // Both load; neither finishes while the first may not activate.
    ASSERT_TRUE(RunFramesUntil([&] { return second->GetState() == PreloadManagerOperation::kStateLoaded; }));
    // Several frames are run to show that the operation stays held, not merely that it was late by
    // one update.
    for (int frame = 0; frame < 5; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(first->IsDone());
    EXPECT_FALSE(second->IsDone());
    EXPECT_LT(first->GetProgress(), 1.0f);

    first->SetAllowSceneActivation(true);
    ASSERT_TRUE(RunFramesUntil([&] { return second->IsDone(); }));
    EXPECT_TRUE(first->IsDone());
    const std::vector<std::string> events = m_Log.Get();
    // Entries 0 and 1 are the two loads, so the finishes are at 2 and 3. "second" was ready long
    // before but still finishes after "first".
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2], "first.finish");
    EXPECT_EQ(events[3], "second.finish");
}

TEST_F(PreloadManagerTest, WaitForAllOperationsFinishesHeldBackActivation)
{
    FakeOperation* held = Queue("held");
    held->m_Allow = false;
    // Waiting overrides the held-back activation; otherwise this call could not return, as nothing
    // here sets m_Allow again.
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(held->IsDone());
    EXPECT_EQ(held->GetProgress(), 1.0f);
}

TEST_F(PreloadManagerTest, MustCompleteNextFrameMakesTheNextUpdateBlock)
{
    FakeOperation* urgent = Queue("urgent");
    urgent->m_MustComplete = true;
    FakeOperation* other = Queue("other");
    // A single update has to finish both: "other" does not ask for it but is carried along by the
    // urgent operation.
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_TRUE(other->IsDone());
}

TEST_F(PreloadManagerTest, IntegrationThatNeedsMoreFramesKeepsTheOperationOpen)
{
    FakeOperation* slow = Queue("slow");
    slow->m_Integrated = false;
    ASSERT_TRUE(RunFramesUntil([&] { return slow->GetState() == PreloadManagerOperation::kStateLoaded; }));
    GetPreloadManager().UpdatePreloading();
    // Loaded but not integrated, so the update has to leave it in the list. The next update
    // succeeds because the flag has changed.
    EXPECT_FALSE(slow->IsDone());
    slow->m_Integrated = true;
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(slow->IsDone());
}

TEST_F(PreloadManagerTest, LoadingThreadWaitsForTheMainThreadWhenItCannotContinue)
{
    FakeOperation* exclusive = Queue("exclusive", 1);
    exclusive->m_CanContinue = false;
    Queue("after", 0);
    GetPreloadManager().WaitForAllOperations();
    // Without the wait, "after.load" could come before "exclusive.finish", as happens for ordinary
    // operations in the activation test above.
    EXPECT_EQ(m_Log.Get(),
              (std::vector<std::string>{"exclusive.load", "exclusive.finish", "after.load", "after.finish"}));
}

TEST_F(PreloadManagerTest, StopReleasesQueuedOperationsWithoutTheirCallbacks)
{
    CallbackRecord record;
    FakeOperation* queued = Queue("queued");
    queued->SetCompletionCallback(&OnComplete, nullptr, &record, &OnCleanup);
    GetPreloadManager().Stop();
    // No update ran, so the operation did not load: its completion is not reported, yet the
    // cleanup still runs once so that user data can be freed.
    EXPECT_EQ(record.called, 0);
    EXPECT_EQ(record.cleaned, 1);
    EXPECT_EQ(queued->GetState(), PreloadManagerOperation::kStateLoading);
    EXPECT_EQ(queued->GetRefCount(), 1);
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());
}

TEST_F(PreloadManagerTest, CompletionCallbackSkipsAVanishedTargetButStillCleansUp)
{
    Object* alive = CreateObjectOfClass(TestSceneObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    Object* gone = CreateObjectOfClass(TestSceneObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    CallbackRecord kept;
    CallbackRecord skipped;
    FakeOperation* first = Queue("first");
    first->SetCompletionCallback(&OnComplete, alive, &kept, &OnCleanup);
    FakeOperation* second = Queue("second");
    second->SetCompletionCallback(&OnComplete, gone, &skipped, &OnCleanup);
    // The target dies after the callback was set and before it is due, so the manager has to
    // notice this at completion time. The callback is then skipped while the cleanup still runs.
    DestroyObject(gone);
    GetPreloadManager().WaitForAllOperations();
    EXPECT_EQ(kept.called, 1);
    EXPECT_EQ(kept.target, alive);
    EXPECT_EQ(kept.cleaned, 1);
    EXPECT_EQ(skipped.called, 0);
    EXPECT_EQ(skipped.cleaned, 1);
    EXPECT_FALSE(first->HasCompletionCallback());
}

TEST(PreloadManagerBudget, BudgetFollowsTheLoadingThreadPriority)
{
    // Pairs of priority and expected budget. Values outside 0 to 4, here -1, 5 and 100, get 4, the
    // same as priorities 1 and 3.
    const int32_t expected[][2] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {-1, 4}, {5, 4}, {100, 4}};
    for (const auto& row : expected)
        EXPECT_EQ(PreloadManager::BudgetForPriority(row[0]), row[1]) << "priority " << row[0];
}

TEST_F(PreloadManagerTest, NegativePriorityFromScriptsIsLoggedAndTakenAsZero)
{
    OutputCapture capture;
    EventLog log;
    // Starts at 3, so the expected 0 must come from the clamped -4 and not from a default. The
    // operation is not queued, which leaves the test holding the sole reference to release.
    FakeOperation* operation = new FakeOperation(log, "x", 3);
    operation->SetPriority(ScriptPriorityOrZero(-4));
    EXPECT_EQ(operation->GetPriority(), 0);
    EXPECT_TRUE(capture.Contains("Priority can't be set to negative value"));
    operation->SetPriority(ScriptPriorityOrZero(7));
    EXPECT_EQ(operation->GetPriority(), 7);
    operation->Release();
}

TEST_F(PreloadManagerTest, ThreadStartsAgainForWorkQueuedAfterStop)
{
    FakeOperation* before = Queue("before");
    GetPreloadManager().WaitForAllOperations();
    // The thread stays up after the queue has drained; Stop is what ends it, and later work has to
    // bring it back.
    EXPECT_TRUE(GetPreloadManager().IsThreadRunning());
    GetPreloadManager().Stop();
    EXPECT_FALSE(GetPreloadManager().IsThreadRunning());
    EXPECT_TRUE(before->IsDone());

    FakeOperation* after = Queue("after");
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(after->IsDone());
}
