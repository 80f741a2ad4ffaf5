/*
 * Runs timers, sources, queued blocks and input events on per-thread loops, and operations on
 * worker threads, all dated by a clock that can be switched to a manual one. Producers on any
 * thread add work under a loop's m_Mutex and wake it; Pass then takes the work out under the lock
 * and runs it unlocked, so callbacks may call back into the loop. The other running methods differ
 * in how they repeat Pass and when they sleep. An operation queue starts workers on demand, and
 * these share m_Mutex and m_Changed with the threads waiting for the queue.
 */
#include "Platform/UIKit/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "Platform/UIKit/FoundationObjects.h"

namespace uikit
{
namespace
{
// Null stands for the steady clock, so CurrentTime works before any clock has been set.
std::atomic<ClockFunction> gClock{nullptr};
std::atomic<double> gManualTime{0.0};

double SteadyNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double ManualNow()
{
    return gManualTime.load();
}

std::mutex gMainMutex;
thread_local OperationQueue* tCurrentOperationQueue = nullptr;
RunLoop* gMainLoop = nullptr;
std::thread::id gMainThread;

// Each thread's loop; the main thread's is also reachable from every thread.
Ref<RunLoop>& ThreadLoop()
{
    thread_local Ref<RunLoop> loop;
    return loop;
}
} // namespace

const char* const kDefaultRunLoopMode = "kCFRunLoopDefaultMode";
const char* const kRunLoopCommonModes = "kCFRunLoopCommonModes";

double CurrentTime()
{
    ClockFunction clock = gClock.load();
    return clock != nullptr ? clock() : SteadyNow();
}

void SetClock(ClockFunction clock)
{
    gClock.store(clock);
}

bool IsClockManual()
{
    return gClock.load() == &ManualNow;
}

void ManualClock::Install(double start)
{
    // Timers the main loop already holds were dated by the system's clock: they keep the
    // time they had left, or they would come due at a date the manual clock may never reach
    // (an ad's load asked for while the program started, before its host took the clock).
    const bool fromSystemClock = !IsClockManual();
    // Read before the switch, since it must come from the old clock. A timer due at 5003 when the
    // system clock says 5000 is shifted by 0 - 5000 for a start of 0 and comes due at 3, still 3
    // seconds away.
    const double before = CurrentTime();
    gManualTime.store(start);
    SetClock(&ManualNow);
    if (fromSystemClock && gMainLoop != nullptr)
        gMainLoop->ShiftTimers(start - before);
}

void ManualClock::Uninstall()
{
    SetClock(nullptr);
}

void ManualClock::Advance(double seconds)
{
    double current = gManualTime.load();
    // A failed exchange reloads current, so simultaneous advances add up instead of overwriting
    // one another. Timers that come due fire only in a loop's next pass.
    while (!gManualTime.compare_exchange_weak(current, current + seconds))
    {
    }
}

void ManualClock::Set(double time)
{
    gManualTime.store(time);
}

// ---- Timers and run loops ------------------------------------------------------------

Class& Timer::StaticClass()
{
    static Class& cls = Class::Define("NSTimer", &Object::StaticClass(), nullptr,
                                      [](Class::Definition& d) { d.Method("invalidate", &Timer::Invalidate); });
    return cls;
}

void Timer::Invalidate()
{
    // Only clears the flag: the loop drops the timer from its list at its next full pass, and a
    // timer already collected as due is skipped.
    m_Valid = false;
}

Class& RunLoop::StaticClass()
{
    static Class& cls = Class::Define("NSRunLoop", &Object::StaticClass(), nullptr, nullptr);
    return cls;
}

RunLoop& RunLoop::Main()
{
    // The first caller's thread becomes the main thread for good, so the program's real main
    // thread has to get here before any other. A loop that thread already got from Current() is
    // taken over, with its timers and queues.
    std::lock_guard<std::mutex> lock(gMainMutex);
    if (gMainLoop == nullptr)
    {
        gMainThread = std::this_thread::get_id();
        Ref<RunLoop>& loop = ThreadLoop();
        if (!loop)
            loop = Ref<RunLoop>::Adopt(new RunLoop());
        gMainLoop = loop.Get();
        gMainLoop->Retain(); // the main loop lives for the process
    }
    return *gMainLoop;
}

bool RunLoop::IsMainThread()
{
    // Makes sure a main thread is set, which turns the caller into it when nobody has asked
    // before.
    Main();
    return std::this_thread::get_id() == gMainThread;
}

RunLoop& RunLoop::Current()
{
    // Asking for the current loop does not make a thread the main one: a worker that runs
    // before the main thread has asked (a queue's connection thread) keeps a loop of its own.
    {
        std::lock_guard<std::mutex> lock(gMainMutex);
        if (gMainLoop != nullptr && std::this_thread::get_id() == gMainThread)
            return *gMainLoop;
    }
    Ref<RunLoop>& loop = ThreadLoop();
    if (!loop)
        loop = Ref<RunLoop>::Adopt(new RunLoop());
    return *loop;
}

void RunLoop::ShiftTimers(double seconds)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const Ref<Timer>& timer : m_Timers)
        timer->m_FireDate += seconds;
}

Ref<Timer> RunLoop::ScheduleTimer(double interval, bool repeats, std::function<void()> action, std::string_view mode)
{
    Ref<Timer> timer = New<Timer>();
    if (interval < 0)
        interval = 0;
    // Relative to whichever clock is installed now. A negative interval was raised to 0, so such a
    // timer is due at the next pass.
    timer->m_FireDate = CurrentTime() + interval;
    // A repeating timer needs a positive interval (the platform uses 0.1 ms at least).
    timer->m_Interval = repeats ? std::max(interval, 0.0001) : 0.0;
    timer->m_Action = std::move(action);
    timer->m_Mode = std::string(mode);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Numbers timers in the order they were scheduled, so that Pass can fire those with equal
        // dates in that order.
        timer->m_Order = m_NextTimerOrder++;
        m_Timers.push_back(timer);
    }
    // A sleeping loop computed its wake-up time without this timer and has to look again. WakeUp
    // locks m_Mutex itself, hence the block above that ends the lock first.
    WakeUp();
    return timer;
}

void RunLoop::PerformSelector(Object* target, std::string_view selector, Object* argument, double delay)
{
    // The timer's action holds both objects, and a copy of the selector's text, until the message
    // has been sent or the timer is dropped.
    Ref<Object> keepTarget(target);
    Ref<Object> keepArgument(argument);
    std::string name(selector);
    Ref<Timer> timer =
        ScheduleTimer(delay, false,
                      [this, keepTarget, keepArgument, name]()
                      {
                          {
                              std::lock_guard<std::mutex> lock(m_Mutex);
                              // Pass invalidates a one-shot timer before running its action, so
                              // this request's own entry counts as finished and is removed here.
                              std::erase_if(m_Performs, [&](const PendingPerform& p) { return !p.timer->IsValid(); });
                          }
                          Send<void(Object*)>(keepTarget.Get(), name, keepArgument.Get());
                      });
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Performs.push_back({keepTarget, timer});
}

void RunLoop::CancelPerformRequests(const Object* target)
{
    // Collects the removed entries so that their references are dropped after the lock is
    // released; a target's destructor that used this loop under the lock would deadlock.
    std::vector<PendingPerform> cancelled;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto it = m_Performs.begin(); it != m_Performs.end();)
        {
            if (it->target.Get() == target)
            {
                it->timer->Invalidate();
                cancelled.push_back(std::move(*it));
                it = m_Performs.erase(it);
            }
            else
                ++it;
        }
    }
}

void RunLoop::PerformBlock(std::function<void()> block)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Blocks run only in full passes, while input events also run in the input-only passes of
        // AcceptInputForMode.
        m_Blocks.push_back(std::move(block));
    }
    WakeUp();
}

void RunLoop::PostInputEvent(std::function<void()> event)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Inputs.push_back(std::move(event));
    }
    WakeUp();
}

void RunLoop::WakeUp()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The flag is what a waiting loop checks on waking, so a spurious wake-up of the condition
        // variable does not end its wait.
        m_Woken = true;
    }
    m_WakeUp.notify_all();
}

void RunLoop::AddSource(RunLoopSource* source, std::string_view mode)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Sources.emplace_back(source, std::string(mode));
}

void RunLoop::RemoveSource(RunLoopSource* source)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::erase_if(m_Sources, [&](const auto& entry) { return entry.first == source; });
}

void RunLoop::AddPassObserver(std::function<void()> observer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_PassObservers.push_back(std::move(observer));
}

bool RunLoop::ModeMatches(const std::string& registered, std::string_view running) const
{
    // The common modes match everything on either side; otherwise the names must be equal. A timer
    // registered for the default mode stays quiet while the loop runs in another named mode.
    return registered == kRunLoopCommonModes || running == kRunLoopCommonModes || registered == running;
}

bool RunLoop::RunQueued(std::deque<std::function<void()>>& queue)
{
    // What is queued while these run waits for the next pass.
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        work.swap(queue);
    }
    for (auto& item : work)
    {
        // A scope for each item, so that what it autoreleases is gone before the next one starts.
        AutoreleasePool pool;
        item();
    }
    return !work.empty();
}

bool RunLoop::Pass(std::string_view mode, bool inputOnly)
{
    // One time for the whole pass: each timer is compared with the same instant, however long the
    // actions take.
    m_PassTime = CurrentTime();
    bool handled = false;
    if (!inputOnly)
    {
        // Due timers, oldest due first; a repeating timer moves past now (missed fires are skipped).
        std::vector<Ref<Timer>> due;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            std::erase_if(m_Timers, [](const Ref<Timer>& t) { return !t->IsValid(); });
            for (const Ref<Timer>& timer : m_Timers)
                if (timer->m_FireDate <= m_PassTime && ModeMatches(timer->m_Mode, mode))
                    due.push_back(timer);
        }
        // The sort is not stable, so equal dates are told apart by scheduling order.
        std::sort(due.begin(), due.end(),
                  [](const Ref<Timer>& a, const Ref<Timer>& b)
                  { return a->m_FireDate != b->m_FireDate ? a->m_FireDate < b->m_FireDate : a->m_Order < b->m_Order; });
        for (const Ref<Timer>& timer : due)
        {
            // The action of an earlier timer in this pass may have invalidated this one.
            if (!timer->IsValid())
                continue;
            // The next date is set, or the one-shot timer invalidated, before the action runs, so
            // an action that runs the loop again does not fire the same timer twice. Due at 10.0
            // with interval 0.5 in a pass at 11.2, a timer fires once and moves to 11.5.
            if (timer->m_Interval > 0)
            {
                while (timer->m_FireDate <= m_PassTime)
                    timer->m_FireDate += timer->m_Interval;
            }
            else
                timer->Invalidate();
            handled = true;
            std::function<void()> action = timer->m_Action;
            action();
        }

        std::vector<RunLoopSource*> signalled;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (const auto& [source, sourceMode] : m_Sources)
                if (ModeMatches(sourceMode, mode) && source->IsSignalled())
                    signalled.push_back(source);
        }
        for (RunLoopSource* source : signalled)
        {
            // A source removed by an earlier one is skipped.
            bool present;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                present =
                    std::any_of(m_Sources.begin(), m_Sources.end(), [&](const auto& e) { return e.first == source; });
            }
            // Asked again because an earlier source's Perform may have cleared the signal. The
            // list holds plain pointers, so presence is tested before the source is touched.
            if (present && source->IsSignalled())
            {
                source->Perform();
                handled = true;
            }
        }

        // RunQueued stands on the left of the || so that it runs even when something was already
        // handled. The same holds for the inputs below.
        handled = RunQueued(m_Blocks) || handled;
    }
    handled = RunQueued(m_Inputs) || handled;

    if (!inputOnly)
    {
        std::vector<std::function<void()>> observers;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Copied so that an observer can add another without deadlocking; the new one is first
            // called in the next pass. Observers run after each full pass, even an idle one, and
            // do not count as handled work.
            observers = m_PassObservers;
        }
        for (auto& observer : observers)
            observer();
    }
    return handled;
}

void RunLoop::WaitForWork(double until)
{
    // Manual time does not move while a thread sleeps, so waiting for a date would be pointless.
    if (IsClockManual())
        return;
    const double seconds = until - CurrentTime();
    if (seconds <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Checked under the lock that guards the queues, so a block or input queued since the last
    // pass is not slept on.
    if (!m_Blocks.empty() || !m_Inputs.empty())
        return;
    m_Woken = false;
    // One wait lasts an hour at most; RunUntilDate and Run call again when there is still time
    // left.
    m_WakeUp.wait_for(lock, std::chrono::duration<double>(std::min(seconds, 3600.0)), [this] { return m_Woken; });
}

bool RunLoop::RunOnce(std::string_view mode)
{
    return Pass(mode, false);
}

bool RunLoop::RunUntilDate(double date, std::string_view mode)
{
    bool any = false;
    for (;;)
    {
        // At least one pass runs, even for a date already past.
        const bool handled = Pass(mode, false);
        any = any || handled;
        const double now = CurrentTime();
        if (now >= date)
            break;
        if (IsClockManual())
        {
            // Under a manual clock the passes go on only while they find work: an idle pass means
            // nothing more happens until the clock is moved.
            if (!handled)
                break;
            continue;
        }
        double until = date;
        const double next = NextTimerDate();
        // Sleeps until the nearer of the two: with date 20 and the next timer at 12.5 it waits
        // until 12.5. A negative next means there is no timer.
        if (next >= 0 && next < until)
            until = next;
        WaitForWork(until);
    }
    return any;
}

void RunLoop::RunUntilIdle(std::string_view mode)
{
    // The bound ends the loop when work keeps producing more work, such as a block that queues
    // itself again.
    for (int pass = 0; pass < kMaxIdlePasses; ++pass)
        if (!Pass(mode, false))
            return;
}

void RunLoop::Run(std::string_view mode)
{
    for (;;)
    {
        bool hasSource;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            hasSource = std::any_of(m_Sources.begin(), m_Sources.end(),
                                    [&](const auto& entry) { return ModeMatches(entry.second, mode); });
        }
        const double nextTimer = NextTimerDate();
        // A source of this mode or a valid timer keeps the loop running; queued blocks alone do
        // not. Under a manual clock timers do not count either, as nothing here would make them
        // due.
        if (!hasSource && (nextTimer < 0 || IsClockManual()))
            return;
        // Without a timer it waits a second at most, then checks again whether a source is left.
        if (!Pass(mode, false))
            WaitForWork(nextTimer >= 0 ? nextTimer : CurrentTime() + 1.0);
    }
}

bool RunLoop::AcceptInputForMode(std::string_view mode, double beforeDate)
{
    // Input events carry no mode, so an input-only pass runs whatever is queued. After one wait
    // the queue is tried once more; a wake-up for anything other than input can therefore return
    // false before beforeDate.
    if (Pass(mode, true))
        return true;
    if (beforeDate <= CurrentTime() || IsClockManual())
        return false;
    WaitForWork(beforeDate);
    return Pass(mode, true);
}

double RunLoop::NextTimerDate() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A negative result means no valid timer. Timers of all modes are considered, whatever mode is
    // running.
    double next = -1;
    for (const Ref<Timer>& timer : m_Timers)
        if (timer->IsValid() && (next < 0 || timer->m_FireDate < next))
            next = timer->m_FireDate;
    return next;
}

size_t RunLoop::PendingInputCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Inputs.size();
}

void DispatchMainAsync(std::function<void()> block)
{
    RunLoop::Main().PerformBlock(std::move(block));
}

// ---- Conditions and operation queues -------------------------------------------------

Class& Condition::StaticClass()
{
    static Class& cls = Class::Define("NSCondition", &Object::StaticClass(), FactoryFor<Condition>(), nullptr);
    return cls;
}

void Condition::Wait()
{
    // The caller must hold m_Mutex; waiting gives it up and takes it back before returning.
    // Wake-ups may be spurious, so the caller has to test its own condition again.
    m_Condition.wait(m_Mutex);
}

bool Condition::WaitUntilDate(double date)
{
    const double seconds = date - CurrentTime();
    // False for a date already reached and for a wait that timed out. One wait lasts 86400 seconds
    // at most.
    if (seconds <= 0)
        return false;
    return m_Condition.wait_for(m_Mutex, std::chrono::duration<double>(std::min(seconds, 86400.0))) ==
           std::cv_status::no_timeout;
}

Class& OperationQueue::StaticClass()
{
    static Class& cls =
        Class::Define("NSOperationQueue", &Object::StaticClass(), FactoryFor<OperationQueue>(), nullptr);
    return cls;
}

OperationQueue::OperationQueue() = default;

OperationQueue::~OperationQueue()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Queued operations are completed, not dropped, before the workers are told to stop.
    m_Changed.wait(lock, [this] { return m_Pending.empty() && m_Running == 0; });
    m_Stopping = true;
    m_Changed.notify_all();
    std::vector<platform::SizedThread> workers;
    workers.swap(m_Workers);
    // Workers need m_Mutex to wake up and leave their loop, so joining them with it held would
    // deadlock.
    lock.unlock();
    for (platform::SizedThread& worker : workers)
        worker.join();
}

void OperationQueue::SetName(std::string name)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Name = std::move(name);
}

std::string OperationQueue::Name() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Name;
}

void OperationQueue::SetMaxConcurrentOperationCount(int64_t count)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_MaxConcurrent = count;
    // A higher limit may let queued work start now. A lower one ends no worker and interrupts no
    // operation: WorkerLoop just starts nothing new until fewer are running.
    StartWorkersLocked();
    m_Changed.notify_all();
}

int64_t OperationQueue::MaxConcurrentOperationCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_MaxConcurrent;
}

size_t OperationQueue::LimitLocked() const
{
    // The caller holds m_Mutex. A limit of 5000 becomes 1024, and a negative one means one
    // operation per processor, or 1 when the processor count is unknown.
    if (m_MaxConcurrent > 0)
        return static_cast<size_t>(std::min<int64_t>(m_MaxConcurrent, 1024));
    if (m_MaxConcurrent == 0)
        return 0; // the platform's queue with limit 0 runs nothing
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

void OperationQueue::StartWorkersLocked()
{
    const size_t limit = LimitLocked();
    // Adds threads only while idle ones are fewer than waiting operations. With limit 4, two busy
    // workers and 3 operations pending, two are started; the third operation waits for a free
    // worker.
    while (m_Workers.size() < limit && m_IdleWorkers < m_Pending.size())
    {
        // Operations such as URL loads over curl and its TLS: 20 KiB deep measured, with room
        // for the handshakes the tests do not make.
        m_Workers.emplace_back(256 * 1024, [this, generation = m_Generation] { WorkerLoop(generation); });
        // Counted here and not by the new thread, so that the loop condition includes it at once.
        ++m_IdleWorkers;
    }
}

void OperationQueue::AddOperationWithBlock(std::function<void()> block)
{
    // The main queue has no workers: its blocks go to the main run loop and do not show up in
    // OperationCount.
    if (m_IsMain)
    {
        DispatchMainAsync(std::move(block));
        return;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Pending.push_back(std::move(block));
    StartWorkersLocked();
    // Workers and threads waiting for the queue to empty share this condition, so waking a single
    // one could pick a thread that cannot use the change.
    m_Changed.notify_all();
}

void OperationQueue::WorkerLoop(uint64_t generation)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Changed.wait(lock,
                       [&]
                       {
                           // The limit is tested at each start, since it may have been lowered
                           // after the workers were created.
                           return m_Stopping || generation != m_Generation ||
                                  (!m_Pending.empty() && m_Running < LimitLocked());
                       });
        if (m_Stopping || generation != m_Generation)
            return;
        std::function<void()> operation = std::move(m_Pending.front());
        m_Pending.pop_front();
        --m_IdleWorkers;
        ++m_Running;
        m_Peak = std::max(m_Peak, m_Running);
        // Released while the operation runs, so that other workers can take work and the operation
        // can itself add to the queue.
        lock.unlock();
        {
            AutoreleasePool pool;
            tCurrentOperationQueue = this;
            operation();
            tCurrentOperationQueue = nullptr;
        }
        lock.lock();
        --m_Running;
        ++m_IdleWorkers;
        m_Changed.notify_all();
    }
}

void OperationQueue::CancelAllOperations()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Only operations not yet started are dropped; running ones finish normally.
    m_Pending.clear();
    m_Changed.notify_all();
}

void OperationQueue::WaitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // With a limit of 0 pending operations cannot start and are not waited for. An operation of
    // this queue must not call this, as it is itself counted in m_Running and would wait for
    // itself.
    m_Changed.wait(lock, [this] { return (m_Pending.empty() || LimitLocked() == 0) && m_Running == 0; });
}

void OperationQueue::StopWorkers()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Pending.clear();
    // Like waiting for the queue to finish, this must not be called from one of its own
    // operations.
    m_Changed.wait(lock, [this] { return m_Running == 0; });
    // Nothing runs: every worker of this generation is idle and leaves its loop. Workers
    // an operation added meanwhile starts belong to the next generation.
    ++m_Generation;
    std::vector<platform::SizedThread> workers;
    workers.swap(m_Workers);
    // With nothing running, each worker taken out was counted as idle. The queue stays usable,
    // since m_Stopping is not set and later operations start new workers.
    m_IdleWorkers -= workers.size();
    m_Changed.notify_all();
    lock.unlock();
    for (platform::SizedThread& worker : workers)
        worker.join();
}

size_t OperationQueue::WorkerCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Workers.size();
}

size_t OperationQueue::OperationCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Pending.size() + m_Running;
}

size_t OperationQueue::PeakConcurrency() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Peak;
}

OperationQueue* OperationQueue::Current()
{
    // Set by WorkerLoop around each operation, so it is null elsewhere, including in blocks of the
    // main queue.
    return tCurrentOperationQueue;
}

OperationQueue& OperationQueue::MainQueue()
{
    static OperationQueue* queue = []
    {
        OperationQueue* q = new OperationQueue(); // lives for the process
        q->m_IsMain = true;
        q->m_Name = "NSOperationQueue Main Queue";
        q->m_MaxConcurrent = 1;
        return q;
    }();
    return *queue;
}
} // namespace uikit
