#pragma once

// Helpers the managed engine's tests share.

#include <limits>
#include <string>

#include "Platform/AotRuntime/AotRuntime.h"

namespace ManagedTests
{
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A small repeatable random source for the mangled-input tests: a value below `bound`.
class TestRandom
{
public:
    explicit TestRandom(uint32_t seed) : m_State(seed != 0 ? seed : 1) {}
    uint32_t operator()(size_t bound)
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        return static_cast<uint32_t>(m_State % bound);
    }

private:
    uint32_t m_State;
};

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
