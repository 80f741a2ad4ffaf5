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

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

#include "Platform/AotRuntime/AotDeclare.h"

namespace ManagedTests
{
// Handlers to drop after each test.
std::vector<void (*)()>& StubResets();
void ResetStubs();
// Stops the program when a call site of the name calls it with another form than the
// stub's: a stub must take what the native function takes (icall::Bool for a boolean, the
// engine's integer for an enumeration), or the test would pass on a call the engine
// refuses.
inline void CheckStubForm(const char* name, const aot::InternalCallFunction& stub)
{
    // Call sites name the call with its parameter list; a stub may use the short key.
    const std::string_view key(name);
    for (const aot::InternalCallRequest* request = aot::GetInternalCallRequests(); request != nullptr;
         request = request->next)
    {
        const std::string_view called(request->name);
        const bool same = called == key || (key.find('(') == std::string_view::npos && called.size() > key.size() &&
                                            called.substr(0, key.size()) == key && called[key.size()] == '(');
        if (same && *request->form != *stub.form)
        {
            std::fprintf(stderr, "the stub of %s takes other parameters than its call site %s\n", name, request->name);
            std::abort();
        }
    }
}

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
            CheckStubForm(Name.value, aot::NativeCall<&Call>());
            aot::RegisterInternalCall(Name.value, aot::NativeCall<&Call>());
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
