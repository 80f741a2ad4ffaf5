#pragma once

#include <atomic>
#include <cstddef>

// Records the largest heap allocation made while it lives, so that a test can show that
// a forged size in a file was refused before anything was allocated for it. It needs
// the address sanitizer's allocation hooks (the ci preset); elsewhere IsAvailable() is
// false and nothing is recorded.
#if defined(__SANITIZE_ADDRESS__)
#define TALVO_ALLOCATION_PROBE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVO_ALLOCATION_PROBE 1
#endif
#endif

#if defined(TALVO_ALLOCATION_PROBE)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

class LargestAllocationProbe
{
public:
    LargestAllocationProbe()
    {
        Largest().store(0);
#if defined(TALVO_ALLOCATION_PROBE)
        // The sanitizer keeps a handful of hooks for the whole process: install one, once.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
        m_Available = installed;
#endif
        Active().store(m_Available);
    }
    ~LargestAllocationProbe() { Active().store(false); }
    LargestAllocationProbe(const LargestAllocationProbe&) = delete;
    LargestAllocationProbe& operator=(const LargestAllocationProbe&) = delete;

    bool IsAvailable() const { return m_Available; }
    size_t GetLargest() const { return Largest().load(); }
    // True when no single allocation went above bytes (always true without the hooks).
    bool StayedBelow(size_t bytes) const { return !m_Available || GetLargest() < bytes; }

private:
    static std::atomic<size_t>& Largest()
    {
        static std::atomic<size_t> largest{0};
        return largest;
    }
    static std::atomic<bool>& Active()
    {
        static std::atomic<bool> active{false};
        return active;
    }
    static void OnMalloc(const volatile void*, size_t size)
    {
        if (!Active().load(std::memory_order_relaxed))
            return;
        size_t seen = Largest().load(std::memory_order_relaxed);
        while (size > seen && !Largest().compare_exchange_weak(seen, size))
        {
        }
    }
    static void OnFree(const volatile void*) {}

    bool m_Available = false;
};
