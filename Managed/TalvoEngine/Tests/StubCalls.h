#pragma once

// Stub internal calls for the managed engine's tests. A stub is registered under a
// name the engine could use (the full name with its parameter list, or the short key
// without it) and forwards to a handler the test sets; without a handler it returns
// zero. A wrapper keeps the function it resolved for the life of the process, so a stub
// is registered once and only its handler changes; every handler is dropped after each
// test.
//
//   Stub<"TalvoEngine.Object::get_name()", System::String*(Object*)>::Set(
//       [](Object*) { return System::String::New("Cube"); });

#include <functional>
#include <vector>

#include "Platform/AotRuntime/AotDeclare.h"

namespace ManagedTests
{
// Handlers to drop after each test.
std::vector<void (*)()>& StubResets();
void ResetStubs();

template <aot::LiteralText Name, typename Signature>
struct Stub;

template <aot::LiteralText Name, typename R, typename... A>
struct Stub<Name, R(A...)>
{
    static R Call(A... arguments)
    {
        ++s_Calls;
        if (s_Handler)
            return s_Handler(arguments...);
        if constexpr (!std::is_void_v<R>)
            return R{};
    }

    // Registers the stub (once) and sets its handler; the call count starts again.
    static void Set(std::function<R(A...)> handler = nullptr)
    {
        Install();
        s_Handler = std::move(handler);
        s_Calls = 0;
    }
    static void Install()
    {
        if (!s_Installed)
        {
            aot::RegisterInternalCall(Name.value, reinterpret_cast<const void*>(&Call));
            StubResets().push_back(&Reset);
            s_Installed = true;
        }
    }
    static int Calls() { return s_Calls; }
    static void Reset()
    {
        s_Handler = nullptr;
        s_Calls = 0;
    }

    static inline std::function<R(A...)> s_Handler;
    static inline int s_Calls = 0;
    static inline bool s_Installed = false;
};
} // namespace ManagedTests
