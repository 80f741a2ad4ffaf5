/*
 * Runs an entry function on a POSIX thread and manages its start, quit request, priority, name and
 * join. Run creates the thread, but the new thread waits on a semaphore until Run has recorded the
 * handle and default priority. ThreadEntry then sets up per-thread memory and the name, calls the
 * entry and cleans up. Quitting is cooperative: SignalQuit sets a flag that the entry must poll,
 * and WaitForExit joins.
 */
#include "Runtime/Core/Threads/Thread.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sched.h>
#include <time.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"

Thread::Thread()
    : m_Handle()
    , m_HasHandle(false)
    , m_DefaultPriority(0)
    , m_ProcessorMask(-1)
    , m_UserData(nullptr)
    , m_Entry(nullptr)
    , m_Running(false)
    , m_QuitRequested(false)
    , m_Priority(kNormalPriority)
    , m_Name(nullptr)
{
}

Thread::~Thread() = default;

void Thread::Run(EntryFunction entry, void* userData, uint32_t stackSize, int processorMask)
{
    // Clears a request left from an earlier run; otherwise a restarted thread that polls the flag
    // would stop at once.
    m_QuitRequested.store(false, std::memory_order_release);
    m_Entry = entry;
    m_UserData = userData;
    // Set before the start signal, so it cannot overwrite the false that ThreadEntry stores at its
    // end, however short the entry is.
    m_Running.store(true, std::memory_order_release);

    m_DefaultPriority = 0;
    m_ProcessorMask = processorMask;

    int result;
    if (stackSize != 0)
    {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, stackSize);
        result = pthread_create(&m_Handle, &attr, &ThreadEntry, this);
        pthread_attr_destroy(&attr);
    }
    else
    {
        result = pthread_create(&m_Handle, nullptr, &ThreadEntry, this);
    }
    // A thread that could not be created is not joined later.
    m_HasHandle = result == 0;
    if (!m_HasHandle)
    {
        // No thread exists to take the start signal, so it is not sent; a leftover signal would
        // let the next run's thread begin too early.
        m_Running.store(false, std::memory_order_release);
        return;
    }

    int policy = 0;
    sched_param param{};
    // Read before any priority is applied, so the value is the one the thread was created with.
    if (pthread_getschedparam(m_Handle, &policy, &param) == 0)
        m_DefaultPriority = param.sched_priority;

    // A priority set before Run was only stored, since there was no thread to change; it takes
    // effect here.
    if (m_Priority.load(std::memory_order_relaxed) != kNormalPriority)
        ApplyPriority();
    // Only now may the entry function run: everything it can read is written.
    m_Started.Signal();
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();

    if (m_HasHandle && pthread_equal(m_Handle, pthread_self()))
        LogString(FormatString("***Thread '%s' tried to join itself!***", m_Name ? m_Name : ""), 0, "", 0, kLogFlagsError);

    if (m_HasHandle)
    {
        int result = pthread_join(m_Handle, nullptr);
        if (result != 0)
            LogString(FormatString("Error joining threads: %d", result), 0, "", 0, kLogFlagsError);
        // Forgetting the handle makes a second WaitForExit skip the join, as joining one thread
        // twice is undefined.
        m_HasHandle = false;
        m_Handle = pthread_t();
    }
    m_Running.store(false, std::memory_order_release);
}

void Thread::SignalQuit()
{
    m_QuitRequested.store(true, std::memory_order_seq_cst);
}

void Thread::SetPriority(int priority)
{
    // exchange returns the old value, so an unchanged priority costs no system call.
    if (m_Priority.exchange(priority, std::memory_order_relaxed) == priority)
        return;
    if (IsRunning() && m_HasHandle)
        ApplyPriority();
}

int Thread::TargetSchedulingPriority(int priority, int defaultPriority, int minPriority, int maxPriority)
{
    switch (priority)
    {
        case kHighestPriority:
            return maxPriority;
        case kNormalPriority:
            return defaultPriority;
        case kBelowNormalPriority:
            // Halfway from the minimum to the default, rounded down: a default of 20 in a range
            // from 1 gives 1 + 19 / 2 = 10.
            return minPriority + (defaultPriority - minPriority) / 2;
        default:
            return minPriority;
    }
}

void Thread::ApplyPriority()
{
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(m_Handle, &policy, &param) != 0)
        return;
    int minPriority = sched_get_priority_min(policy);
    int maxPriority = sched_get_priority_max(policy);
    int target = TargetSchedulingPriority(m_Priority.load(std::memory_order_relaxed), m_DefaultPriority, minPriority,
                                          maxPriority);
    // Under Linux's ordinary policy the range is 0 to 0, so each level maps to 0 and no call is
    // made.
    if (target != param.sched_priority)
    {
        param.sched_priority = target;
        pthread_setschedparam(m_Handle, policy, &param); // refusals are ignored
    }
}

void Thread::SleepDuration(double seconds, long& wholeSeconds, long& nanoseconds)
{
    float s = static_cast<float>(seconds);
    if (s < 0.0f)
        s += -0.99999994f;
    int32_t whole = static_cast<int32_t>(s);
    // The fraction comes from the double, not from the float, to keep its precision. Anything
    // under a microsecond is cut off.
    int32_t micro = static_cast<int32_t>((seconds - whole) * 1000000.0);
    wholeSeconds = whole;
    nanoseconds = static_cast<long>(micro) * 1000;
}

void Thread::Sleep(double seconds)
{
    long wholeSeconds;
    long nanoseconds;
    SleepDuration(seconds, wholeSeconds, nanoseconds);
    if (wholeSeconds < 0 || nanoseconds < 0)
        return; // the platform refuses negative times: nothing to wait for
    // A request below one microsecond also lands here, and gives up the time slice instead of
    // sleeping.
    if (wholeSeconds == 0 && nanoseconds == 0)
    {
        sched_yield();
        return;
    }
    timespec ts{};
    ts.tv_sec = wholeSeconds;
    ts.tv_nsec = nanoseconds;
    nanosleep(&ts, nullptr);
}

void Thread::SetCurrentThreadName(const char* name)
{
    if (name == nullptr)
        return;
    typedef int (*SetNameFunction)(pthread_t, const char*);
    // Looked up at run time and only once; where the platform lacks the function, threads simply
    // stay unnamed.
    static SetNameFunction setName = reinterpret_cast<SetNameFunction>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
    if (setName == nullptr)
        return;
    // Linux keeps 15 characters and refuses longer names outright.
    char shortName[16];
    std::strncpy(shortName, name, sizeof(shortName) - 1);
    // strncpy adds no terminator when the name fills all 15 bytes.
    shortName[sizeof(shortName) - 1] = '\0';
    setName(pthread_self(), shortName);
}

void* Thread::ThreadEntry(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    // Until this returns, Run may still be writing the handle and default priority that
    // SetPriority would use on this thread.
    thread->m_Started.WaitForSignal();
    GetMemoryManager().ThreadInitialize(0);
    if (thread->m_Name != nullptr)
        SetCurrentThreadName(thread->m_Name);
    void* result = thread->m_Entry(thread->m_UserData);
    // Cleared before the memory cleanup, so IsRunning() can be false while the thread is still
    // finishing; only the join in WaitForExit proves it has ended.
    thread->m_Running.store(false, std::memory_order_seq_cst);
    GetMemoryManager().ThreadCleanup();
    return result;
}
