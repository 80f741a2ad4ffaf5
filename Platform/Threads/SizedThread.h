#pragma once

// Threads with a stack of a size their starter chooses. std::thread takes the platform's
// default stack, which on Linux follows the shell's `ulimit -s` (8 MiB here, 512 KiB for an
// iOS device's secondary threads), so a thread's room would depend on the machine it runs on;
// the engine's and the platform layers' threads each name the size their deepest work needs.
// Header only: the platform layers link nothing of the engine.
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>

namespace platform
{
// The sanitizers' builds give every thread this many times the stack a release build gives
// it: their frames carry red zones and shadow bookkeeping. The ci build's deepest thread stacks
// measured at most 1.2 times the release build's (docs/PERFORMANCE.md, "Thread stacks"); four
// times leaves room for the paths the tests do not take.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint32_t kSanitizerStackFactor = 4;
#else
constexpr uint32_t kSanitizerStackFactor = 1;
#endif

// The stack a thread asks for in this build, given what it needs in a release build.
constexpr uint32_t BuildStackSize(uint32_t releaseBytes)
{
    return releaseBytes * kSanitizerStackFactor;
}

// A thread over a callable, joined or detached like std::thread, whose stack is
// BuildStackSize(releaseStackBytes). A thread that cannot be created throws std::system_error,
// as std::thread does.
class SizedThread
{
public:
    SizedThread() = default;
    template <typename Function>
    SizedThread(uint32_t releaseStackBytes, Function&& function)
    {
        using Callable = std::decay_t<Function>;
        auto* owned = new Callable(std::forward<Function>(function));
        if (const int result = Start(releaseStackBytes, &Entry<Callable>, owned); result != 0)
        {
            delete owned;
            throw std::system_error(result, std::system_category(), "SizedThread");
        }
    }
    SizedThread(const SizedThread&) = delete;
    SizedThread& operator=(const SizedThread&) = delete;
    SizedThread(SizedThread&& other) noexcept : m_Handle(other.m_Handle), m_Joinable(other.m_Joinable)
    {
        other.m_Joinable = false;
    }
    SizedThread& operator=(SizedThread&& other) noexcept
    {
        if (m_Joinable)
            std::terminate();
        m_Handle = other.m_Handle;
        m_Joinable = other.m_Joinable;
        other.m_Joinable = false;
        return *this;
    }
    ~SizedThread()
    {
        if (m_Joinable)
            std::terminate();
    }

    bool joinable() const { return m_Joinable; }
    void join()
    {
        if (!m_Joinable)
            throw std::system_error(std::make_error_code(std::errc::invalid_argument));
        const int result = pthread_join(m_Handle, nullptr);
        m_Joinable = false;
        if (result != 0)
            throw std::system_error(result, std::system_category());
    }
    void detach()
    {
        if (!m_Joinable)
            throw std::system_error(std::make_error_code(std::errc::invalid_argument));
        pthread_detach(m_Handle);
        m_Joinable = false;
    }

private:
    template <typename Callable>
    static void* Entry(void* userData)
    {
        std::unique_ptr<Callable> callable(static_cast<Callable*>(userData));
        (*callable)();
        return nullptr;
    }

    int Start(uint32_t releaseStackBytes, void* (*entry)(void*), void* userData)
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, BuildStackSize(releaseStackBytes));
        const int result = pthread_create(&m_Handle, &attributes, entry, userData);
        pthread_attr_destroy(&attributes);
        m_Joinable = result == 0;
        return result;
    }

    pthread_t m_Handle{};
    bool m_Joinable = false;
};
} // namespace platform
