#pragma once

// Helpers the managed engine's tests share.

#include <limits>
#include <string>

#include "Platform/AotRuntime/AotRuntime.h"

namespace ManagedTests
{
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The full class name of the managed exception the body raised, or "nothing".
template <typename F>
std::string RaisedClass(F&& body)
{
    try
    {
        body();
    }
    catch (const aot::ManagedException& e)
    {
        return e.Get()->GetClass()->fullName;
    }
    return "nothing";
}

// A value boxed as its managed structure.
template <typename T>
System::Object* Boxed(T value)
{
    return aot::Box(T::StaticClass(), &value);
}
} // namespace ManagedTests
