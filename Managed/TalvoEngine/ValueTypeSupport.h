#pragma once

// What the value types share: exact Equals against a boxed value of the same type, the
// text routine over boxed components, and the indexers' exception.

#include "Managed/TalvoEngine/Mathf.h"
#include "Platform/AotRuntime/AotCorlib.h"

namespace TalvoEngine::valuetype
{
// The value inside `other` when it is a boxed T (exactly), else null.
template <typename T>
const T* Unboxed(System::Object* other)
{
    if (other == nullptr || other->GetClass() != T::StaticClass())
        return nullptr;
    return static_cast<const T*>(aot::Unbox(other));
}

template <typename T>
System::Object* Box(T value)
{
    return aot::Box(aot::ClassOf<T>(), &value);
}

// Boxes the values in order and formats them with TextFormatter.
template <typename... T>
System::String* Text(System::String* format, T... values)
{
    aot::Array<System::Object*>* arguments = aot::Array<System::Object*>::New(static_cast<int32_t>(sizeof...(T)));
    int32_t i = 0;
    ((arguments->Items()[i++] = Box(values)), ...);
    return TextFormatter::Format(format, arguments);
}

[[noreturn]] inline void RaiseBadIndex(const char* message)
{
    aot::RaiseByName("System", "IndexOutOfRangeException", message);
}
} // namespace TalvoEngine::valuetype

// In a value type's description: its own ToString, Equals and GetHashCode.
#define TALVO_VALUE_OVERRIDES()     \
    AOT_METHOD(ToString).Virtual(); \
    AOT_METHOD(Equals).Virtual();   \
    AOT_METHOD(GetHashCode).Virtual()
