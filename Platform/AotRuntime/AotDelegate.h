#pragma once

// Delegates: a target with a method, or a closure on the collected heap, and
// multicast lists combined and removed in order.
//
//   class Handler : public aot::DelegateOf<void(int32_t)> { AOT_CLASS(Handler, aot::DelegateOf<void(int32_t)>) Handler() {} };
//   Handler* h = aot::BindDelegate<Handler, &Panel::OnValue>(panel);
//   h = aot::CombineDelegates(h, aot::MakeDelegate<Handler>([](int32_t v) { ... }));
//   h->Invoke(3);

#include <string>
#include <type_traits>

#include "Platform/AotRuntime/AotCorlib.h"

namespace System
{
class Delegate : public Object
{
    AOT_CLASS(Delegate, Object)
    Delegate() {}

    Object* get_Target() { return m_Target; }
    aot::Method* get_Method() { return m_Method; }
    bool Equals(Object* other) override;
    int32_t GetHashCode() override;
    bool SameTargetAndMethod(const Delegate* other) const;

    // Combine appends b's list to a's; Remove takes out the last occurrence of
    // value's list; either gives null when nothing is left.
    static Delegate* Combine(Delegate* a, Delegate* b);
    static Delegate* Remove(Delegate* source, Delegate* value);

    // A delegate of the delegate type for a method found through metadata, bound to the
    // target (null for a static method); a virtual method is bound to the target's
    // override. Parameters must match the type's Invoke: the same value types, reference
    // types the method accepts; the result likewise. Otherwise System.ArgumentException,
    // or null when throwOnBindFailure is false.
    static Delegate* CreateDelegate(Type* type, Object* target, aot::Method* method, bool throwOnBindFailure);
    static Delegate* CreateDelegate(Type* type, Object* target, aot::Method* method) { return CreateDelegate(type, target, method, true); }

    Object* m_Target;      // the bound object; a lambda's closure
    aot::Method* m_Method; // the method: metadata's, else an unlisted record per target function
    void* m_Thunk;         // the typed call
    void* m_Closure;       // a lambda's copy on the collected heap, or null
};

class MulticastDelegate : public Delegate
{
    AOT_CLASS(MulticastDelegate, Delegate)
    MulticastDelegate() {}

    int32_t InvocationCount() const { return m_InvocationList != nullptr ? m_InvocationList->Length() : 1; }
    Delegate* InvocationAt(int32_t index) { return m_InvocationList != nullptr ? (*m_InvocationList)[index] : this; }

    aot::Array<Delegate*>* m_InvocationList; // null for a single entry
};
} // namespace System

namespace aot
{
template <typename Signature>
class DelegateOf;

// A lambda's captured values: a managed object (the delegate's target) followed by the
// lambda's bytes.
class Closure final : public System::Object
{
    AOT_CLASS(Closure, System::Object)
    static Closure* New(size_t storageSize);
    void* Storage() { return reinterpret_cast<char*>(this) + sizeof(Closure); }
};

// The metadata method of a class or its bases whose invoker this is; null when none.
Method* FindMethodByInvoker(const Class* klass, Invoker invoker);
// A method record for target code that metadata does not list (a lambda, an unregistered
// member): it gives the delegate a method identity; no search finds it.
Method* NewUnlistedMethod(Class* klass, const char* name);

template <typename F>
struct DelegateThunks;

template <typename R, typename... A>
struct DelegateThunks<R(A...)>
{
    template <auto Fn, typename T>
    static R Member(void*, System::Object* target, A... args)
    {
        return (static_cast<T*>(target)->*Fn)(args...);
    }
    template <auto Fn>
    static R Static(void*, System::Object*, A... args)
    {
        return Fn(args...);
    }
    template <typename L>
    static R Lambda(void* closure, System::Object*, A... args)
    {
        return (*static_cast<L*>(closure))(args...);
    }
    // Through the metadata invoker; the closure word holds the method.
    static R Reflected(void* closure, System::Object* target, A... args)
    {
        void* slots[sizeof...(A) + 1] = {Slot<A>(args)...};
        System::Object* result = MethodInvoke(static_cast<const Method*>(closure), target, slots, nullptr);
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (ManagedPointer<R>)
            return FromObject<R>(result);
        else
            return result != nullptr ? *static_cast<R*>(Unbox(result)) : R{};
    }
    template <typename P>
    static void* Slot(P& arg)
    {
        if constexpr (ManagedPointer<std::remove_reference_t<P>>)
            return ToObject(arg);
        else
            return const_cast<void*>(static_cast<const void*>(&arg));
    }
};

template <typename R, typename... A>
class DelegateOf<R(A...)> : public System::MulticastDelegate
{
    AOT_CLASS(DelegateOf, System::MulticastDelegate)
    using Thunk = R (*)(void* closure, System::Object* target, A... args);
    using DelegateBase = DelegateOf;

    DelegateOf() {}

    R Invoke(A... args)
    {
        int32_t count = InvocationCount();
        if constexpr (std::is_void_v<R>)
        {
            for (int32_t i = 0; i < count; ++i)
                CallOne(InvocationAt(i), args...);
        }
        else
        {
            for (int32_t i = 0; i + 1 < count; ++i)
                CallOne(InvocationAt(i), args...);
            return CallOne(InvocationAt(count - 1), args...);
        }
    }

private:
    static R CallOne(System::Delegate* entry, A... args)
    {
        return reinterpret_cast<Thunk>(entry->m_Thunk)(entry->m_Closure, entry->m_Target, args...);
    }
    static void Describe(ClassBuilder<DelegateOf>& d)
    {
        using Self = DelegateOf;
        AOT_METHOD(Invoke);
        d.GetClass()->delegateReflectedThunk = reinterpret_cast<void*>(&DelegateThunks<R(A...)>::Reflected);
    }
    static std::string& Name()
    {
        static std::string name = std::is_void_v<R> ? (sizeof...(A) == 0 ? std::string("Action") : "Action`" + std::to_string(sizeof...(A)))
                                                   : "Func`" + std::to_string(sizeof...(A) + 1);
        return name;
    }
};

template <typename R, typename... A>
Class* DelegateOf<R(A...)>::StaticClass()
{
    static ClassSlot slot;
    return GetOrBuildClass<DelegateOf>(slot, "System", Name().c_str(), &DelegateOf::Describe);
}

template <typename D>
D* NewDelegate(System::Object* target, void* thunk, void* closure)
{
    D* delegate = New<D>();
    delegate->m_Target = target;
    delegate->m_Thunk = thunk;
    delegate->m_Closure = closure;
    return delegate;
}

template <typename D>
struct SignatureOf;
template <typename R, typename... A>
struct SignatureOf<DelegateOf<R(A...)>>
{
    using Type = R(A...);
};

// The method a delegate bound in C++ names: the member's metadata record when the class
// lists it, else one unlisted record per function.
template <auto Fn, typename T>
Method* MethodOfMember()
{
    static Method* const s_Method = [] {
        Method* listed = FindMethodByInvoker(ClassOf<T>(), &InvokerOf<Fn>);
        return listed != nullptr ? listed : NewUnlistedMethod(ClassOf<T>(), "<member>");
    }();
    return s_Method;
}

// Binds an instance method; the delegate's target is the object.
template <typename D, auto Fn, typename T>
D* BindDelegate(T* target)
{
    using Sig = typename SignatureOf<typename D::DelegateBase>::Type;
    D* delegate = NewDelegate<D>(target, reinterpret_cast<void*>(&DelegateThunks<Sig>::template Member<Fn, T>), nullptr);
    delegate->m_Method = MethodOfMember<Fn, T>();
    return delegate;
}

template <typename D, auto Fn>
D* BindStaticDelegate()
{
    using Sig = typename SignatureOf<typename D::DelegateBase>::Type;
    static Method* const s_Method = NewUnlistedMethod(nullptr, "<static>");
    D* delegate = NewDelegate<D>(nullptr, reinterpret_cast<void*>(&DelegateThunks<Sig>::template Static<Fn>), nullptr);
    delegate->m_Method = s_Method;
    return delegate;
}

// Over a method found through metadata: the delegate keeps the method and the target.
template <typename D>
D* MethodDelegate(System::Object* target, Method* method)
{
    using Sig = typename SignatureOf<typename D::DelegateBase>::Type;
    D* delegate = NewDelegate<D>(target, reinterpret_cast<void*>(&DelegateThunks<Sig>::Reflected), method);
    delegate->m_Method = method;
    return delegate;
}

// A closure: the lambda is copied to the collected heap (it may capture managed
// references and plain values, nothing that needs a destructor). The closure object is
// the delegate's target and the lambda expression its method, so each closure made is a
// target of its own.
template <typename D, typename L>
D* MakeDelegate(L lambda)
{
    static_assert(std::is_trivially_destructible_v<L>, "closures are never destroyed: capture only references and plain values");
    static_assert(alignof(L) <= 16, "the collected heap aligns a closure's storage to 16 bytes");
    using Sig = typename SignatureOf<typename D::DelegateBase>::Type;
    static Method* const s_Method = NewUnlistedMethod(nullptr, "<closure>");
    Closure* closure = Closure::New(sizeof(L));
    void* storage = closure->Storage();
    new (storage) L(lambda);
    D* delegate = NewDelegate<D>(closure, reinterpret_cast<void*>(&DelegateThunks<Sig>::template Lambda<L>), storage);
    delegate->m_Method = s_Method;
    return delegate;
}

template <typename D>
D* CombineDelegates(D* a, D* b)
{
    return static_cast<D*>(System::Delegate::Combine(a, b));
}
template <typename D>
D* RemoveDelegate(D* source, D* value)
{
    return static_cast<D*>(System::Delegate::Remove(source, value));
}
} // namespace aot
