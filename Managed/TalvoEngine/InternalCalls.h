#pragma once

// The managed-to-native frame. Every managed member whose body is engine code is an
// internal-call wrapper: AOT_ICALL resolves the native function by the member's full
// name ("TalvoEngine.Behaviour::get_enabled()") on first use, caches the address and
// jumps straight to it afterwards; the wrapper checks and converts nothing.
//
// Crossing the boundary:
// - engine objects, strings, types, arrays and objects as managed references;
// - booleans as a 32-bit word, 0 or 1, both ways (icall::Bool);
// - numbers and enumerations by value;
// - value types (vectors, quaternions, colours, rectangles ...) by the address of a
//   caller-owned copy, in the three forms below.

#include <type_traits>

#include "Platform/AotRuntime/AotDeclare.h"

namespace TalvoEngine::icall
{
using Bool = int32_t;
constexpr Bool ToNative(bool value)
{
    return value ? 1 : 0;
}
constexpr bool FromNative(Bool value)
{
    return value != 0;
}

// Value types travel by the address of a copy; everything else as it is.
template <typename T>
auto Pass(T& value)
{
    if constexpr (std::is_class_v<T>)
        return &value;
    else
        return value;
}

// "INTERNAL_get_<property>": the engine fills a zero-initialised local, so a native
// side that writes nothing gives zeros.
template <typename V, typename R>
V GetValue(void (*fn)(R, V*), std::type_identity_t<R> receiver)
{
    V value{};
    fn(receiver, &value);
    return value;
}
template <typename V>
V GetValue(void (*fn)(V*))
{
    V value{};
    fn(&value);
    return value;
}

// "INTERNAL_set_<property>": the engine reads a copy of the value.
template <typename V, typename R>
void SetValue(void (*fn)(R, V*), std::type_identity_t<R> receiver, V value)
{
    fn(receiver, &value);
}
template <typename V>
void SetValue(void (*fn)(V*), V value)
{
    fn(&value);
}

// "INTERNAL_CALL_<method>": a static call whose value-type arguments are copies
// passed by address (an instance method passes its receiver first) ...
template <typename F, typename... A>
auto Call(F fn, A... arguments)
{
    return fn(Pass(arguments)...);
}

// ... and whose value-type result comes back through a trailing zeroed local.
template <typename V, typename F, typename... A>
V CallForValue(F fn, A... arguments)
{
    V result{};
    fn(Pass(arguments)..., &result);
    return result;
}
} // namespace TalvoEngine::icall
