#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Semaphore.h"

enum ThreadPriority : int32_t
{
    kLowestPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighestPriority = 4,
};

// One engine thread over a POSIX thread. The thread gets its temporary allocator and
// its name before the entry function runs, and releases the allocator after it.
// The owner must join (WaitForExit) before the object is destroyed.
class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    Thread();
    ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize 0 = the platform's default; processorMask -1 = any processor.
    void Run(EntryFunction entry, void* userData, uint32_t stackSize = 0, int processorMask = -1);
    void WaitForExit(bool signalQuit = false);
    void SignalQuit();
    bool IsQuitSignaled() const { return m_QuitRequested.load(std::memory_order_acquire); }
    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }

    // Safe from the owner and from the thread itself (the thread may lower its own
    // priority as it starts).
    void SetPriority(int priority);
    int GetPriority() const { return m_Priority.load(std::memory_order_relaxed); }
    // The name must outlive the thread (usually a literal). Null = unnamed.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    // The platform priority the thread had when it was created.
    int GetDefaultPriority() const { return m_DefaultPriority; }
    int GetProcessorMask() const { return m_ProcessorMask; }
    bool HasThreadHandle() const { return m_HasHandle; }
    pthread_t GetThreadHandle() const { return m_Handle; }

    static void Sleep(double seconds);
    // The seconds and nanoseconds Sleep hands to the platform (exposed for tests).
    static void SleepDuration(double seconds, long& wholeSeconds, long& nanoseconds);
    // The scheduling priority for a ThreadPriority given the policy's range.
    static int TargetSchedulingPriority(int priority, int defaultPriority, int minPriority, int maxPriority);

    // Platform thread names hold 15 characters; longer names are cut, not dropped.
    static void SetCurrentThreadName(const char* name);

private:
    static void* ThreadEntry(void* self);
    void ApplyPriority();

    pthread_t m_Handle;
    bool m_HasHandle;
    int m_DefaultPriority;
    int m_ProcessorMask;
    void* m_UserData;
    EntryFunction m_Entry;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitRequested;
    std::atomic<int> m_Priority;
    const char* m_Name;
    // The new thread waits here until Run has written the handle and the default
    // priority, which its own SetPriority reads.
    Semaphore m_Started;
};
