#pragma once

// How an internal call crosses from managed code to its native function.
//
// The two sides name the same values with types of their own: the managed side passes a
// Transform* where the engine takes a System::Object*, a Vector3* where it takes a
// Vector3f*, an enumeration where it takes an int32_t. Calling a function through a
// pointer of another type is undefined, however alike the types are in memory, so neither
// side calls the other's function through its own type. Both reduce a signature to its
// boundary form: every pointer and reference becomes void*, every integer and
// enumeration the integer of its size and signedness, bool, float and double stay. The
// native side registers a thunk of exactly that form (NativeCall), which converts the
// arguments back and calls the function directly; the managed side calls through a
// pointer of that form from a wrapper of exactly the caller's type (ManagedCall). The
// registry keeps the form's type with the address, so a name resolved with another form
// is refused instead of called.
//
// Value types never cross by value: they travel by the address of a copy
// (Managed/TalvoEngine/InternalCalls.h), and a signature that passes one by value does not
// compile. The one exception is a class that wraps a single pointer and says so with
// `using BoundaryForm = void*;` (the engine's string argument): it crosses as the pointer.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace aot
{
namespace boundary
{
// The integer of a size and signedness.
template <size_t Size, bool Signed>
using IntegerOfSize = std::conditional_t<
    Size == 1, std::conditional_t<Signed, int8_t, uint8_t>,
    std::conditional_t<Size == 2, std::conditional_t<Signed, int16_t, uint16_t>,
                       std::conditional_t<Size == 4, std::conditional_t<Signed, int32_t, uint32_t>,
                                          std::conditional_t<Signed, int64_t, uint64_t>>>>;

template <class T>
consteval auto FormTag()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_void_v<U>)
        return std::type_identity<void>{};
    else if constexpr (std::is_reference_v<T> || std::is_pointer_v<U> || std::is_null_pointer_v<U>)
        return std::type_identity<void*>{};
    else if constexpr (std::is_same_v<U, bool>)
        return std::type_identity<bool>{};
    else if constexpr (std::is_enum_v<U>)
        return FormTag<std::underlying_type_t<U>>();
    else if constexpr (std::is_integral_v<U>)
    {
        static_assert(sizeof(U) <= 8);
        return std::type_identity<IntegerOfSize<sizeof(U), std::is_signed_v<U>>>{};
    }
    else if constexpr (std::is_floating_point_v<U>)
        return std::type_identity<U>{};
    else if constexpr (requires { typename U::BoundaryForm; })
    {
        // A wrapper of one pointer (the engine's string argument) crosses as that pointer.
        static_assert(std::is_trivially_copyable_v<U> && sizeof(U) == sizeof(typename U::BoundaryForm));
        return std::type_identity<typename U::BoundaryForm>{};
    }
    else
        static_assert(std::is_void_v<U>, "an internal call passes value types by the address of a copy");
}

// The boundary form of one parameter or result type.
template <class T>
using Form = typename decltype(FormTag<T>())::type;

template <class T>
Form<T> ToForm(T value)
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_reference_v<T>)
        return const_cast<void*>(static_cast<const volatile void*>(&value));
    else if constexpr (std::is_pointer_v<U> && std::is_function_v<std::remove_pointer_t<U>>)
        return reinterpret_cast<void*>(value);
    else if constexpr (std::is_pointer_v<U>)
        return const_cast<void*>(static_cast<const volatile void*>(value));
    else if constexpr (std::is_null_pointer_v<U>)
        return nullptr;
    else if constexpr (std::is_class_v<U>)
        return std::bit_cast<Form<T>>(value);
    else
        return static_cast<Form<T>>(value);
}

template <class T>
T FromForm(Form<T> value)
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_lvalue_reference_v<T>)
        return *static_cast<std::remove_reference_t<T>*>(value);
    else if constexpr (std::is_rvalue_reference_v<T>)
        return static_cast<T>(*static_cast<std::remove_reference_t<T>*>(value));
    else if constexpr (std::is_pointer_v<U> && std::is_function_v<std::remove_pointer_t<U>>)
        return reinterpret_cast<T>(value);
    else if constexpr (std::is_pointer_v<U>)
        return static_cast<T>(value);
    else if constexpr (std::is_null_pointer_v<U>)
        return nullptr;
    else if constexpr (std::is_class_v<U>)
        return std::bit_cast<T>(value);
    else
        return static_cast<T>(value);
}

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)>
{
    using FormPointer = Form<R> (*)(Form<A>...);
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)>
{
};

// The native thunk of function F (of result R and parameters A): exactly the boundary
// form of F's type.
template <auto F, class R, class... A>
struct NativeThunkOf
{
    static Form<R> Call(Form<A>... arguments)
    {
        if constexpr (std::is_void_v<R>)
            F(FromForm<A>(arguments)...);
        else
            return ToForm<R>(F(FromForm<A>(arguments)...));
    }
};
template <auto F>
struct NativeThunk;
template <class R, class... A, R (*F)(A...)>
struct NativeThunk<F> : NativeThunkOf<F, R, A...>
{
};
template <class R, class... A, R (*F)(A...) noexcept>
struct NativeThunk<F> : NativeThunkOf<F, R, A...>
{
};
} // namespace boundary

// What the registry holds for a name: the address of a function of the boundary form and
// that form's type.
struct InternalCallFunction
{
    const void* address = nullptr;
    const std::type_info* form = nullptr;
};

// The registration of native function F (a plain function or a captureless lambda
// converted with +).
template <auto F>
InternalCallFunction NativeCall()
{
    using Pointer = decltype(F);
    using FormPointer = typename boundary::Signature<Pointer>::FormPointer;
    FormPointer thunk = &boundary::NativeThunk<F>::Call;
    return InternalCallFunction{reinterpret_cast<const void*>(thunk), &typeid(FormPointer)};
}

// Resolves the name for a caller of boundary form `form` (AotRuntime.cpp); raises
// System.MissingMethodException when the name is not registered or was registered with
// another form.
const void* ResolveInternalCall(const char* name, const std::type_info& form);

// Every internal call the program's managed code makes, with the form it calls it with:
// each call site's wrapper notes itself while the program starts, so a test can check
// them all against the registry before any is called.
struct InternalCallRequest
{
    const char* name;
    const std::type_info* form;
    const InternalCallRequest* next;
};
// Static initialisation only (one thread).
bool NoteInternalCallRequest(InternalCallRequest& request);
const InternalCallRequest* GetInternalCallRequests();

// A string literal usable as a template argument: `template <aot::LiteralText Name>`.
template <size_t N>
struct LiteralText
{
    constexpr LiteralText(const char (&text)[N])
    {
        for (size_t i = 0; i < N; ++i)
            value[i] = text[i];
    }
    char value[N];
};

// The managed side of one internal call: Call has exactly the caller's type and calls
// through the resolved pointer of the boundary form, resolved on first use and kept.
template <LiteralText Name, class F>
struct ManagedCall;
template <LiteralText Name, class R, class... A>
struct ManagedCall<Name, R (*)(A...)>
{
    using FormPointer = typename boundary::Signature<R (*)(A...)>::FormPointer;
    static inline std::atomic<FormPointer> s_Slot{nullptr};
    static inline InternalCallRequest s_Request{Name.value, &typeid(FormPointer), nullptr};
    static inline const bool s_Noted = NoteInternalCallRequest(s_Request);

    static R Call(A... arguments)
    {
        (void)s_Noted;
        FormPointer function = s_Slot.load(std::memory_order_acquire);
        if (function == nullptr)
        {
            function = reinterpret_cast<FormPointer>(
                const_cast<void*>(::aot::ResolveInternalCall(Name.value, typeid(FormPointer))));
            s_Slot.store(function, std::memory_order_release);
        }
        if constexpr (std::is_void_v<R>)
            function(boundary::ToForm<A>(arguments)...);
        else
            return boundary::FromForm<R>(function(boundary::ToForm<A>(arguments)...));
    }
};
} // namespace aot
