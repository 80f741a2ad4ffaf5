#include "Runtime/Core/Threads/CurrentThread.h"

#include <atomic>

namespace
{
std::atomic<pthread_t> s_MainThreadID{};
std::atomic<bool> s_MainThreadCaptured{false};

// Code that runs in an earlier static initialiser than ours still gets the answer:
// static initialisation happens on the main thread.
pthread_t MainThread()
{
    if (!s_MainThreadCaptured.load(std::memory_order_acquire))
        CaptureMainThreadID();
    return s_MainThreadID.load(std::memory_order_relaxed);
}

// Static initialisation runs on the main thread before any engine thread exists.
struct MainThreadCapture
{
    MainThreadCapture() { CaptureMainThreadID(); }
} s_MainThreadCapture;
}

ThreadID GetCurrentThreadID()
{
    return pthread_self();
}

ThreadID GetMainThreadID()
{
    return MainThread();
}

bool IsMainThread()
{
    return pthread_equal(pthread_self(), MainThread()) != 0;
}

void CaptureMainThreadID()
{
    s_MainThreadID.store(pthread_self(), std::memory_order_relaxed);
    s_MainThreadCaptured.store(true, std::memory_order_release);
}

bool IsDebuggerAttached()
{
    return false;
}
