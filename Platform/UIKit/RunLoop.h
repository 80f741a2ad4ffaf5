#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Platform/Threads/SizedThread.h"
#include "Platform/UIKit/ObjectRuntime.h"

// Time, run loops, the main queue, conditions and operation queues.
namespace uikit
{
// ---- The clock -----------------------------------------------------------------------

// One monotonic clock for the whole layer, in seconds: run-loop dates, timers, display
// link time stamps, touch time stamps and the media time all read it. By default it is
// the system's steady clock; tests and the headless host install a clock they drive.
double CurrentTime();
using ClockFunction = double (*)();
// Null goes back to the steady clock.
void SetClock(ClockFunction clock);
bool IsClockManual();

// A clock that moves only when told (the headless host's and the tests').
class ManualClock
{
public:
    static void Install(double start = 1000.0);
    static void Uninstall();
    static void Advance(double seconds);
    static void Set(double time);
};

// ---- Run loops -----------------------------------------------------------------------

extern const char* const kDefaultRunLoopMode; // "kCFRunLoopDefaultMode"
extern const char* const kRunLoopCommonModes; // "kCFRunLoopCommonModes": in every mode

class RunLoop;

// A timer of a run loop (one-shot or repeating).
class Timer : public Object
{
    UIKIT_OBJECT_CLASS(Timer)
public:
    Timer() = default;
    void Invalidate();
    bool IsValid() const { return m_Valid; }
    double FireDate() const { return m_FireDate; }
    double Interval() const { return m_Interval; }

private:
    friend class RunLoop;
    double m_FireDate = 0;
    double m_Interval = 0; // 0: one-shot
    std::function<void()> m_Action;
    std::string m_Mode;
    bool m_Valid = true;
    uint64_t m_Order = 0;
};

// A source that run-loop passes serve (the display link's).
class RunLoopSource
{
public:
    virtual ~RunLoopSource() = default;
    // True when it has work for a pass now.
    virtual bool IsSignalled() const = 0;
    virtual void Perform() = 0;
};

// One run loop per thread, made on first use. The main thread's is RunLoop::Main().
// A pass, in order: due timers (oldest due first), signalled sources, the blocks queued
// for the loop (the main queue's on the main loop), waiting input events, then the
// observers that run when a pass ends (layout and drawing).
class RunLoop : public Object
{
    UIKIT_OBJECT_CLASS(RunLoop)
public:
    static RunLoop& Current();
    // The main thread's loop; the first thread that asks (or ApplicationMain) is the main thread.
    static RunLoop& Main();
    static bool IsMainThread();

    // Timers (target and selector, or a block).
    Ref<Timer> ScheduleTimer(double interval, bool repeats, std::function<void()> action,
                             std::string_view mode = kDefaultRunLoopMode);
    // performSelector:withObject:afterDelay: on this loop (default mode). The target and
    // the argument are retained until the call has run.
    void PerformSelector(Object* target, std::string_view selector, Object* argument, double delay);
    // Cancels such calls still waiting (cancelPreviousPerformRequestsWithTarget:).
    void CancelPerformRequests(const Object* target);

    // A block to run in a pass of this loop; may be called from any thread.
    void PerformBlock(std::function<void()> block);
    // An input event (a touch, a key) to handle in a pass or an input drain; any thread.
    void PostInputEvent(std::function<void()> event);
    // Wakes the loop when it waits.
    void WakeUp();

    void AddSource(RunLoopSource* source, std::string_view mode);
    void RemoveSource(RunLoopSource* source);
    // Observers run at the end of every pass (the main loop's drawing and layout).
    void AddPassObserver(std::function<void()> observer);

    // Runs passes until the date; waits for work between passes when the clock is the
    // system's (a manual clock never waits). Answers whether anything was handled.
    bool RunUntilDate(double date, std::string_view mode = kDefaultRunLoopMode);
    // One pass without waiting.
    bool RunOnce(std::string_view mode = kDefaultRunLoopMode);
    // Passes until nothing is due (timers due now, zero-delay calls, queued blocks, input).
    // Stops after kMaxIdlePasses passes so that work that keeps adding itself cannot hang it.
    static constexpr int kMaxIdlePasses = 10000;
    void RunUntilIdle(std::string_view mode = kDefaultRunLoopMode);
    // The platform's run: passes while a source or a valid timer is attached, waiting for
    // work between passes; returns once neither is left (a thread that runs one URL
    // connection returns when that connection ends). On the manual clock, timers alone
    // do not keep it running, as they could never come due.
    void Run(std::string_view mode = kDefaultRunLoopMode);
    // acceptInputForMode:beforeDate: handles the input events already waiting; with a date
    // in the future (and the system clock) it waits for input until then. Timers do not run.
    // Answers whether an event was handled.
    bool AcceptInputForMode(std::string_view mode, double beforeDate);

    // Next timer date, or a negative value when none.
    double NextTimerDate() const;
    size_t PendingInputCount() const;

    // Time stamp of the current pass (the clock when it started).
    double PassTime() const { return m_PassTime; }

private:
    friend class ManualClock;
    // Moves every timer's date by the seconds (a change of clock).
    void ShiftTimers(double seconds);
    bool Pass(std::string_view mode, bool inputOnly);
    bool RunQueued(std::deque<std::function<void()>>& queue);
    bool ModeMatches(const std::string& registered, std::string_view running) const;
    void WaitForWork(double until);

    mutable std::mutex m_Mutex;
    std::condition_variable m_WakeUp;
    bool m_Woken = false;
    std::vector<Ref<Timer>> m_Timers;
    uint64_t m_NextTimerOrder = 0;
    std::deque<std::function<void()>> m_Blocks;
    std::deque<std::function<void()>> m_Inputs;
    std::vector<std::pair<RunLoopSource*, std::string>> m_Sources;
    std::vector<std::function<void()>> m_PassObservers;
    struct PendingPerform
    {
        Ref<Object> target;
        Ref<Timer> timer;
    };
    std::vector<PendingPerform> m_Performs;
    double m_PassTime = 0;
};

// dispatch_async on the main queue.
void DispatchMainAsync(std::function<void()> block);

// ---- Conditions and operation queues -------------------------------------------------

// A lock with a condition (NSCondition).
class Condition : public Object
{
    UIKIT_OBJECT_CLASS(Condition)
public:
    void Lock() { m_Mutex.lock(); }
    void Unlock() { m_Mutex.unlock(); }
    // With the lock held.
    void Wait();
    // False when the date (layer clock) passed without a signal.
    bool WaitUntilDate(double date);
    void Signal() { m_Condition.notify_one(); }
    void Broadcast() { m_Condition.notify_all(); }

private:
    std::mutex m_Mutex;
    std::condition_variable_any m_Condition;
};

// Runs blocks on worker threads, at most MaxConcurrentOperationCount at once (default:
// the processor count). Each worker thread has its own run loop.
class OperationQueue : public Object
{
    UIKIT_OBJECT_CLASS(OperationQueue)
public:
    static constexpr int64_t kDefaultMaxConcurrentOperationCount = -1;

    OperationQueue();
    ~OperationQueue() override;

    void SetName(std::string name);
    std::string Name() const;
    void SetMaxConcurrentOperationCount(int64_t count);
    int64_t MaxConcurrentOperationCount() const;

    void AddOperationWithBlock(std::function<void()> block);
    // Operations not started yet are dropped.
    void CancelAllOperations();
    void WaitUntilAllOperationsAreFinished();
    // Drops the operations not started yet, waits for the running ones and joins every
    // worker thread, so none of them runs any code afterwards (a program's memory can go).
    // The queue stays usable: a later operation starts a new worker.
    void StopWorkers();
    // Worker threads alive (tests).
    size_t WorkerCount() const;
    size_t OperationCount() const;
    // Most operations seen running at once (tests).
    size_t PeakConcurrency() const;

    // The queue that runs its operations on the main run loop.
    static OperationQueue& MainQueue();
    // The queue whose operation the calling worker thread is running; null elsewhere
    // (the main queue's blocks run on the main run loop, outside any worker).
    static OperationQueue* Current();

private:
    void StartWorkersLocked();
    void WorkerLoop(uint64_t generation);
    size_t LimitLocked() const;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::string m_Name;
    int64_t m_MaxConcurrent = kDefaultMaxConcurrentOperationCount;
    std::deque<std::function<void()>> m_Pending;
    size_t m_Running = 0;
    size_t m_Peak = 0;
    size_t m_IdleWorkers = 0;
    std::vector<platform::SizedThread> m_Workers;
    bool m_Stopping = false;
    // StopWorkers ends the workers of the generation it closes.
    uint64_t m_Generation = 0;
    bool m_IsMain = false;
};
} // namespace uikit
