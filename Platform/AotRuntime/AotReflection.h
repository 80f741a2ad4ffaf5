#pragma once

// Generic classes shared over reference types. A generic class template instantiated
// over the placeholders SharedArgument<0> ... SharedArgument<3> and marked with
// d.SharedForm(slots) is its definition's shared form: MakeGenericType over reference
// types without a compiled instance closes it into a class of its own at run time that
// runs the same code. That code finds its real type arguments in its generic context
// (GenericArgumentOf), never through ClassOf of a placeholder.
//
// The members of System.Type and System.Delegate that reflect (GetType by name,
// MakeGenericType, GetMethod, GetConstructor, InvokeMember, CreateDelegate) live in
// AotReflection.cpp.

#include "Platform/AotRuntime/AotDelegate.h"

namespace aot
{
template <int N>
class SharedArgument final : public System::Object
{
    static_assert(N >= 0 && N < 4, "shared forms take up to four type arguments");
    AOT_CLASS(SharedArgument, System::Object)
    static constexpr bool kStandsForAnyReference = true;
    SharedArgument() = delete; // stands for a type argument, never made

private:
    static void Describe(ClassBuilder<SharedArgument>& d) { d.Flags(kTypeAttrSealed | kTypeAttrAbstract); }
};

template <int N>
Class* SharedArgument<N>::StaticClass()
{
    static const char* const kNames[] = {"SharedArgument0", "SharedArgument1", "SharedArgument2", "SharedArgument3"};
    static ClassSlot slot;
    return GetOrBuildClass<SharedArgument>(slot, "System.Runtime.CompilerServices", kNames[N], &SharedArgument::Describe);
}

template <typename T>
inline constexpr bool kIsSharedArgument = false;
template <int N>
inline constexpr bool kIsSharedArgument<SharedArgument<N>*> = true;
template <typename... T>
inline constexpr bool kAnySharedArgument = (kIsSharedArgument<T> || ...);
template <typename... T>
inline constexpr bool kAllSharedArguments = sizeof...(T) > 0 && (kIsSharedArgument<T> && ...);

// The placeholder's position, or -1 for any other class.
int32_t SharedArgumentIndex(const Class* klass);

// Argument `index` of the closed instance of `definition` that the object's class is or
// derives from (the class of an object under construction counts); null when none.
Class* GenericArgumentOf(const System::Object* object, const Class* definition, int32_t index);

// The class a template's type argument T stands for in the object's generic context:
// T's own class, or for a placeholder the real argument.
template <typename T>
Class* ContextArgumentClass(const System::Object* object, const Class* definition, int32_t index)
{
    if constexpr (kIsSharedArgument<T>)
        return GenericArgumentOf(object, definition, index);
    else
        return ClassOf<T>();
}

// The instance of a definition over these arguments (compiled, or closed from the shared
// form); System.NotSupportedException when the program has neither.
Class* RequireGenericInstance(Class* definition, const std::vector<Class*>& arguments);
} // namespace aot
