#pragma once

// Script events: serializable objects that call a list of listeners when invoked.
// Persistent listeners come from scene data (a target object, a method by name, how the
// argument is chosen and a stored argument) and are made callable on the first
// invocation after construction or deserialization; runtime listeners are delegates that
// code adds and removes. Persistent listeners run first, each kind in the order added.
//
// The generic classes are templates over up to four type arguments; the empty argument
// list is the plain class (ScriptEvent<> is "ScriptEvent", ScriptEvent<float> is
// "ScriptEvent`1"). Over reference types they also have a shared form (over the
// SharedArgument placeholders) from which reflection closes instances at run time.

#include <utility>

#include "Managed/TalvoEngine/Object.h"
#include "Managed/TalvoEngine/SerializationCallbackReceiver.h"
#include "Platform/AotRuntime/AotReflection.h"

namespace TalvoEngine::Events
{
// How a persistent listener's argument is chosen.
enum class ListenerMode : int32_t
{
    EventDefined = 0, // the event's own arguments
    NoArgument = 1,
    EngineObject = 2,
    Int32 = 3,
    Single = 4,
    Text = 5,
    Boolean = 6,
};
AOT_ENUM(ListenerMode)

// 0 switches a persistent listener off; any other value leaves it on.
enum class ListenerCallState : int32_t
{
    Off = 0,
    Always = 1,
    PlayerOnly = 2,
};
AOT_ENUM(ListenerCallState)

class ScriptEventBase;

// The generic definitions ("Name`N"), arities 1 to 4 (null otherwise).
aot::Class* ScriptEventActionDefinition(int32_t arity);
aot::Class* RuntimeListenerDefinition(int32_t arity);
aot::Class* CachedRuntimeListenerDefinition();
aot::Class* ScriptEventDefinition(int32_t arity);

namespace detail
{
// The class of type argument I (of N) of an instance of the family `definition`: the
// compiled type, or for a shared form the argument its object's class was closed over.
template <typename U, size_t I, size_t N>
aot::Class* ArgumentClassOf(System::Object* self, aot::Class* (*definition)(int32_t))
{
    if constexpr (aot::kIsSharedArgument<U>)
        return aot::GenericArgumentOf(self, definition(static_cast<int32_t>(N)), static_cast<int32_t>(I));
    else
    {
        static aot::Class* const s_Class = aot::ClassOf<U>(); // a compiled type's class never changes
        return s_Class;
    }
}

// The generic identity of an instance over T...: none for the plain class.
template <typename... T>
void DescribeGenericInstance(aot::Class* klass, aot::Class* (*definition)(int32_t))
{
    if constexpr (sizeof...(T) > 0)
    {
        klass->genericDefinition = definition(static_cast<int32_t>(sizeof...(T)));
        (klass->genericArguments.push_back(aot::ClassOf<T>()), ...);
    }
}

// An argument slot's object as T: unboxed for a value type (null raises
// System.NullReferenceException), the reference itself otherwise.
template <typename T>
T FromArgument(System::Object* argument)
{
    if constexpr (aot::ManagedPointer<T>)
        return aot::FromObject<T>(argument);
    else
        return *static_cast<T*>(aot::Unbox(aot::Checked(argument)));
}

// T as an argument slot's object: boxed for a value type.
template <typename T>
System::Object* ToArgument(T value)
{
    if constexpr (aot::ManagedPointer<T>)
        return aot::ToObject(value);
    else
        return aot::Box(aot::ClassOf<T>(), &value);
}

// A checked cast to a class known only at run time; System.InvalidCastException otherwise.
template <typename P>
P CastToClass(System::Object* object, aot::Class* klass)
{
    if (object != nullptr && !aot::ClassIsAssignableFrom(klass, aot::ObjectGetClass(object)))
        aot::RaiseInvalidCastTo(aot::ObjectGetClass(object), klass);
    return aot::FromObject<P>(object);
}

[[noreturn]] void RaiseArgumentCount();
// A listener of a class closed at run time, made through its (target, method) constructor.
System::Object* ConstructListener(aot::Class* listenerClass, System::Object* target, aot::Method* method);
// A listener of the instance of `listenerDefinition` that matches the delegate's class,
// made through its (delegate) constructor.
System::Object* ConstructListenerForAction(aot::Class* listenerDefinition, aot::Class* actionDefinition, System::Delegate* action);
} // namespace detail

// The delegate types of script events (no result).
template <typename... T>
class ScriptEventAction final : public aot::DelegateOf<void(T...)>
{
    AOT_CLASS(ScriptEventAction, aot::DelegateOf<void(T...)>)
    ScriptEventAction() {}

private:
    static void Describe(aot::ClassBuilder<ScriptEventAction>& d)
    {
        using Self = ScriptEventAction;
        d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSerializable);
        detail::DescribeGenericInstance<T...>(d.GetClass(), &ScriptEventActionDefinition);
        AOT_CONSTRUCTOR();
        AOT_METHOD(Invoke).Virtual();
        if constexpr (aot::kAllSharedArguments<T...>)
            d.SharedForm(System::Object::kVirtualSlotCount);
    }
};

template <typename... T>
aot::Class* ScriptEventAction<T...>::StaticClass()
{
    static const char* const kNames[] = {"ScriptEventAction", "ScriptEventAction`1", "ScriptEventAction`2", "ScriptEventAction`3", "ScriptEventAction`4"};
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<ScriptEventAction>(slot, "TalvoEngine.Events", kNames[sizeof...(T)], &ScriptEventAction::Describe);
}

// The engine's delegate helpers, over the class library's reflection.
class DelegateUtility final : public System::Object
{
    AOT_CLASS(DelegateUtility, System::Object)
    static System::Delegate* MakeDelegate(aot::Method* method, System::Type* delegateType, System::Object* target);
    static aot::Method* MethodOf(System::Delegate* delegate);
};

// A callable listener. Methods are the runtime's records (the reflection MethodInfo).
class RuntimeListenerBase : public System::Object
{
    AOT_CLASS(RuntimeListenerBase, System::Object)
    // Object's slots, then Invoke and Find: copied into classes closed at run time.
    static constexpr int32_t kVirtualSlotCount = System::Object::kVirtualSlotCount + 2;

    RuntimeListenerBase() {}
    // A null target or method raises System.ArgumentNullException naming it.
    RuntimeListenerBase(System::Object* target, aot::Method* method);

    virtual void Invoke(aot::Array<System::Object*>* args) = 0;
    virtual bool Find(System::Object* target, aot::Method* method) = 0;

    // A static method's delegate, or one on any object but a destroyed engine object.
    static bool AllowInvoke(System::Delegate* delegate);
    // The same, with the class test of the delegate's target done once per delegate: what
    // it found stays in `checked` and `engineTarget` (the target when it is an engine object).
    static bool AllowInvokeRemembering(System::Delegate* delegate, System::Delegate*& checked, TalvoEngine::Object*& engineTarget)
    {
        if (delegate != nullptr && delegate == checked)
            return engineTarget == nullptr || engineTarget->m_CachedPtr != nullptr;
        const bool allow = AllowInvoke(delegate);
        checked = delegate;
        engineTarget = EngineObjectTarget(delegate);
        return allow;
    }
    static TalvoEngine::Object* EngineObjectTarget(System::Delegate* delegate);
    // Null passes; an argument that is not an `expected` raises System.ArgumentException.
    static void ThrowOnInvalidArg(System::Object* argument, aot::Class* expected)
    {
        // An argument of exactly the expected class (the usual case) passes on its class word.
        if (argument == nullptr || *reinterpret_cast<const void* const*>(argument) == expected->vtable)
            return;
        ThrowOnInvalidArgSlow(argument, expected);
    }
    static void ThrowOnInvalidArgSlow(System::Object* argument, aot::Class* expected);
    template <typename T>
    static void ThrowOnInvalidArg(System::Object* argument)
    {
        ThrowOnInvalidArg(argument, aot::ClassOf<T>());
    }
};

template <typename... T>
class RuntimeListener : public RuntimeListenerBase
{
    AOT_CLASS(RuntimeListener, RuntimeListenerBase)
    using Action = ScriptEventAction<T...>;

    // The delegate is made through reflection, of this listener's delegate type.
    RuntimeListener(System::Object* target, aot::Method* method) : RuntimeListenerBase(target, method)
    {
        aot::Class* delegateClass = DelegateClass(std::index_sequence_for<T...>());
        m_Delegate = detail::CastToClass<Action*>(DelegateUtility::MakeDelegate(method, aot::ClassGetSystemType(delegateClass), target), delegateClass);
    }
    explicit RuntimeListener(Action* action) { m_Delegate = action; }

    // The arguments must match the listener's in number and type; the plain listener
    // ignores them.
    void Invoke(aot::Array<System::Object*>* args) override
    {
        if constexpr (sizeof...(T) == 0)
        {
            if (AllowInvokeRemembering(m_Delegate, m_CheckedDelegate, m_EngineTarget))
                m_Delegate->Invoke();
        }
        else
            InvokeWith(args, std::index_sequence_for<T...>());
    }
    bool Find(System::Object* target, aot::Method* method) override
    {
        Action* action = aot::Checked(m_Delegate);
        return action->get_Target() == target && DelegateUtility::MethodOf(action) == method;
    }

    Action* m_Delegate;
    // Not managed data: what AllowInvokeRemembering learnt of the delegate's target.
    System::Delegate* m_CheckedDelegate;
    TalvoEngine::Object* m_EngineTarget;

private:
    template <typename U, size_t I>
    aot::Class* ArgumentClass()
    {
        return detail::ArgumentClassOf<U, I, sizeof...(T)>(this, &RuntimeListenerDefinition);
    }
    template <size_t... I>
    aot::Class* DelegateClass(std::index_sequence<I...>)
    {
        if constexpr (aot::kAnySharedArgument<T...>)
            return aot::RequireGenericInstance(ScriptEventActionDefinition(static_cast<int32_t>(sizeof...(T))), {ArgumentClass<T, I>()...});
        else
            return aot::ClassOf<Action>();
    }
    template <size_t... I>
    void InvokeWith(aot::Array<System::Object*>* args, std::index_sequence<I...>)
    {
        if (aot::Checked(args)->Length() != static_cast<int32_t>(sizeof...(T)))
            detail::RaiseArgumentCount();
        (ThrowOnInvalidArg(args->Items()[I], ArgumentClass<T, I>()), ...);
        if (AllowInvokeRemembering(m_Delegate, m_CheckedDelegate, m_EngineTarget))
            m_Delegate->Invoke(detail::FromArgument<T>(args->Items()[I])...);
    }
    static void Describe(aot::ClassBuilder<RuntimeListener>& d)
    {
        using Self = RuntimeListener;
        detail::DescribeGenericInstance<T...>(d.GetClass(), &RuntimeListenerDefinition);
        AOT_FIELD(m_Delegate).Flags(aot::kFieldPrivate);
        AOT_CONSTRUCTOR(System::Object*, aot::Method*);
        if constexpr (sizeof...(T) <= 1)
            AOT_CONSTRUCTOR(Action*);
        AOT_METHOD(Invoke).Virtual();
        AOT_METHOD(Find).Virtual();
        if constexpr (aot::kAllSharedArguments<T...>)
            d.SharedForm(kVirtualSlotCount);
    }
};

template <typename... T>
aot::Class* RuntimeListener<T...>::StaticClass()
{
    static const char* const kNames[] = {"RuntimeListener", "RuntimeListener`1", "RuntimeListener`2", "RuntimeListener`3", "RuntimeListener`4"};
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<RuntimeListener>(slot, "TalvoEngine.Events", kNames[sizeof...(T)], &RuntimeListener::Describe);
}

// A listener that always passes its stored argument.
template <typename T>
class CachedRuntimeListener final : public RuntimeListener<T>
{
    AOT_CLASS(CachedRuntimeListener, RuntimeListener<T>)

    CachedRuntimeListener(TalvoEngine::Object* target, aot::Method* method, T argument) : RuntimeListener<T>(target, method)
    {
        m_Arguments = aot::Array<System::Object*>::New(1);
        m_Arguments->Items()[0] = detail::ToArgument<T>(argument);
    }
    void Invoke(aot::Array<System::Object*>*) override { RuntimeListener<T>::Invoke(m_Arguments); }

    aot::Array<System::Object*>* m_Arguments;

private:
    static void Describe(aot::ClassBuilder<CachedRuntimeListener>& d)
    {
        using Self = CachedRuntimeListener;
        d.GetClass()->genericDefinition = CachedRuntimeListenerDefinition();
        d.GetClass()->genericArguments.push_back(aot::ClassOf<T>());
        AOT_FIELD(m_Arguments).Flags(aot::kFieldPrivate);
        AOT_CONSTRUCTOR(TalvoEngine::Object*, aot::Method*, T);
        AOT_METHOD(Invoke).Virtual();
        if constexpr (aot::kAllSharedArguments<T>)
            d.SharedForm(RuntimeListenerBase::kVirtualSlotCount);
    }
};

template <typename T>
aot::Class* CachedRuntimeListener<T>::StaticClass()
{
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<CachedRuntimeListener>(slot, "TalvoEngine.Events", "CachedRuntimeListener`1", &CachedRuntimeListener::Describe);
}

// An event's callable listeners: the persistent ones, the runtime ones, and the list an
// invocation walks (rebuilt, persistent first, only after a change).
class RuntimeListenerList final : public System::Object
{
    AOT_CLASS(RuntimeListenerList, System::Object)
    RuntimeListenerList();

    void AddPersistent(RuntimeListenerBase* call);
    void AddListener(RuntimeListenerBase* call);
    void ClearPersistent();
    // Removes every runtime listener of that target and method.
    void RemoveListener(System::Object* target, aot::Method* method);
    // Listeners added or removed meanwhile change the next invocation, not this one.
    void Invoke(aot::Array<System::Object*>* args);
    // Rebuilds the execution list after a change.
    void Refresh()
    {
        if (m_NeedsUpdate)
            Rebuild();
    }
    void Rebuild();
    // Whether every listener of the execution list reads the arguments only while it runs
    // and keeps none: the event's own listener class over its argument type, the plain
    // listener and the cached ones (which pass their own argument).
    bool ListenersLeaveArguments(aot::Class* eventDefinedListener);

    System::Collections::Generic::List<RuntimeListenerBase*>* m_PersistentListeners;
    System::Collections::Generic::List<RuntimeListenerBase*>* m_RuntimeListeners;
    System::Collections::Generic::List<RuntimeListenerBase*>* m_ExecutionList;
    bool m_NeedsUpdate;
    uint32_t m_Rebuilds; // not managed data: counts the rebuilds of the execution list
};

// The stored arguments of a persistent listener.
class ListenerArgument final : public System::Object, public ISerializationCallbackReceiver
{
    AOT_CLASS(ListenerArgument, System::Object)
    ListenerArgument() {}

    TalvoEngine::Object* get_objectArgument() { return m_ObjectArgument; }
    System::String* get_objectArgumentTypeName() { return m_ObjectArgumentTypeName; }
    int32_t get_intArgument() { return m_IntArgument; }
    float get_floatArgument() { return m_FloatArgument; }
    System::String* get_stringArgument() { return m_StringArgument; }
    bool get_boolArgument() { return m_BoolArgument; }

    // Both cut the type name before its assembly's version, culture or key.
    void OnBeforeSerialize() override { TrimTypeName(); }
    void OnAfterDeserialize() override { TrimTypeName(); }
    void TrimTypeName();

    TalvoEngine::Object* m_ObjectArgument;
    System::String* m_ObjectArgumentTypeName; // the declared type's assembly-qualified name
    int32_t m_IntArgument;
    float m_FloatArgument;
    System::String* m_StringArgument;
    bool m_BoolArgument;
};

// A listener stored in scene data.
class PersistentListener final : public System::Object
{
    AOT_CLASS(PersistentListener, System::Object)
    PersistentListener();

    TalvoEngine::Object* get_target() { return m_Target; }
    System::String* get_methodName() { return m_MethodName; }
    ListenerMode get_mode() { return m_Mode; }
    ListenerArgument* get_arguments() { return m_Arguments; }

    // A live target and a method name.
    bool IsValid();
    // The callable form for this event; null when switched off, when the method is not
    // found or for an unknown mode.
    RuntimeListenerBase* GetRuntimeCall(ScriptEventBase* event);
    // A listener over the stored object, typed by the stored type name. A live object of
    // another class passes null.
    static RuntimeListenerBase* GetObjectCall(TalvoEngine::Object* target, aot::Method* method, ListenerArgument* arguments);

    TalvoEngine::Object* m_Target;
    System::String* m_MethodName;
    ListenerMode m_Mode;
    ListenerArgument* m_Arguments;
    ListenerCallState m_CallState;
};

class PersistentListenerGroup final : public System::Object
{
    AOT_CLASS(PersistentListenerGroup, System::Object)
    PersistentListenerGroup();

    // Adds the callable form of every valid stored listener to the list.
    void Initialize(RuntimeListenerList* list, ScriptEventBase* event);

    System::Collections::Generic::List<PersistentListener*>* m_Entries;
};

class ScriptEventBase : public System::Object, public ISerializationCallbackReceiver
{
    AOT_CLASS(ScriptEventBase, System::Object)
    // Object's slots, FindMethodImpl, GetDelegate and the two serialization callbacks.
    static constexpr int32_t kVirtualSlotCount = System::Object::kVirtualSlotCount + 4;

    ScriptEventBase();

    // The method an event-defined listener binds to, and a runtime listener for it.
    virtual aot::Method* FindMethodImpl(System::String* name, System::Object* target) = 0;
    virtual RuntimeListenerBase* GetDelegate(System::Object* target, aot::Method* method) = 0;

    aot::Method* FindMethod(PersistentListener* listener);
    aot::Method* FindMethod(System::String* name, System::Object* target, ListenerMode mode, System::Type* argumentType);
    // The stored type name as a type (tried in the engine's assembly first, then as
    // given); TalvoEngine.Object when there is none or it does not resolve.
    static System::Type* ResolveArgumentType(ListenerArgument* arguments);
    // The instance method nearest the target's class that takes the types, where each
    // requested type and parameter type are both primitive or both not.
    static aot::Method* GetValidMethodInfo(System::Object* target, System::String* name, aot::Array<System::Type*>* types);

    void AddCall(RuntimeListenerBase* call);
    void RemoveListener(System::Object* target, aot::Method* method);
    // Builds the persistent listeners when needed, then calls every listener.
    void Invoke(aot::Array<System::Object*>* args);
    // The first half of Invoke: the persistent listeners built and the execution list
    // up to date.
    void PrepareInvoke()
    {
        if (m_CallsDirty)
            BuildPersistentCalls();
        m_RuntimeListenerList->Refresh();
    }
    void BuildPersistentCalls();
    void OnBeforeSerialize() override;
    void OnAfterDeserialize() override;
    void MarkPersistentListenersDirty();
    System::String* ToString() override;

    RuntimeListenerList* m_RuntimeListenerList;
    PersistentListenerGroup* m_PersistentListenerGroup;
    System::String* m_EventTypeName;
    bool m_CallsDirty;
};

template <typename... T>
class ScriptEvent : public ScriptEventBase
{
    AOT_CLASS(ScriptEvent, ScriptEventBase)
    using Action = ScriptEventAction<T...>;

    ScriptEvent() { m_InvokeArray = aot::Array<System::Object*>::New(static_cast<int32_t>(sizeof...(T))); }

    void AddListener(Action* call)
        requires(sizeof...(T) <= 1)
    {
        AddCall(GetDelegate(call));
    }
    void RemoveListener(Action* call)
        requires(sizeof...(T) <= 1)
    {
        ScriptEventBase::RemoveListener(aot::Checked(call)->get_Target(), DelegateUtility::MethodOf(call));
    }
    // Value-type arguments are boxed into the event's own array. The box of the last call
    // takes the new value instead when no listener could have kept it: the same event made
    // it, it is still in the array, and every listener that has run since reads its
    // argument only while it runs (an event without listeners of other kinds boxes once).
    void Invoke(T... args)
        requires(sizeof...(T) <= 1)
    {
        if constexpr (sizeof...(T) == 1 && !(aot::ManagedPointer<T> && ...))
            InvokeReusingBox(args...);
        else
        {
            int32_t index = 0;
            ((m_InvokeArray->Items()[index++] = detail::ToArgument<T>(args)), ...);
            ScriptEventBase::Invoke(m_InvokeArray);
        }
    }
    static RuntimeListenerBase* GetDelegate(Action* action)
        requires(sizeof...(T) <= 1)
    {
        if constexpr (aot::kAnySharedArgument<T...>)
            return aot::FromObject<RuntimeListenerBase*>(
                detail::ConstructListenerForAction(RuntimeListenerDefinition(1), ScriptEventActionDefinition(1), aot::Checked(action)));
        else
            return aot::New<RuntimeListener<T...>>(action);
    }

    aot::Method* FindMethodImpl(System::String* name, System::Object* target) override
    {
        return FindWith(name, target, std::index_sequence_for<T...>());
    }
    RuntimeListenerBase* GetDelegate(System::Object* target, aot::Method* method) override
    {
        if constexpr (aot::kAnySharedArgument<T...>)
            return NewSharedListener(target, method, std::index_sequence_for<T...>());
        else
            return aot::New<RuntimeListener<T...>>(target, method);
    }

    aot::Array<System::Object*>* m_InvokeArray;
    // Not managed data: the argument box this event may write again (null: box anew), and
    // the list rebuild its listeners were checked at.
    System::Object* m_ReusableBox;
    uint32_t m_CheckedRebuild;
    bool m_ListenersLeaveArguments;

private:
    template <typename U, size_t I>
    aot::Class* ArgumentClass()
    {
        return detail::ArgumentClassOf<U, I, sizeof...(T)>(this, &ScriptEventDefinition);
    }
    template <typename U>
    void InvokeReusingBox(U value)
    {
        PrepareInvoke();
        RuntimeListenerList* list = m_RuntimeListenerList;
        const uint32_t rebuild = list->m_Rebuilds;
        if (m_CheckedRebuild != rebuild || m_ReusableBox == nullptr)
        {
            m_ListenersLeaveArguments = list->ListenersLeaveArguments(aot::ClassOf<RuntimeListener<U>>());
            m_CheckedRebuild = rebuild;
        }
        System::Object*& slot = aot::Checked(m_InvokeArray)->Items()[0];
        if (m_ReusableBox != nullptr && slot == m_ReusableBox && m_ListenersLeaveArguments)
            *static_cast<U*>(aot::Unbox(m_ReusableBox)) = value;
        else
        {
            slot = detail::ToArgument<U>(value);
            m_ReusableBox = m_ListenersLeaveArguments ? slot : nullptr;
        }
        // A list rebuilt while the listeners ran (one of them changed it and invoked the
        // event again) may have shown the box to any listener: box anew next time.
        struct RebuildCheck
        {
            ScriptEvent* event;
            uint32_t rebuild;
            ~RebuildCheck()
            {
                if (event->m_RuntimeListenerList->m_Rebuilds != rebuild)
                    event->m_ReusableBox = nullptr;
            }
        } check{this, rebuild};
        list->Invoke(m_InvokeArray);
    }
    template <size_t... I>
    aot::Method* FindWith(System::String* name, System::Object* target, std::index_sequence<I...>)
    {
        auto* types = aot::Array<System::Type*>::New(static_cast<int32_t>(sizeof...(T)));
        ((types->Items()[I] = aot::ClassGetSystemType(ArgumentClass<T, I>())), ...);
        return GetValidMethodInfo(target, name, types);
    }
    template <size_t... I>
    RuntimeListenerBase* NewSharedListener(System::Object* target, aot::Method* method, std::index_sequence<I...>)
    {
        aot::Class* listener = aot::RequireGenericInstance(RuntimeListenerDefinition(static_cast<int32_t>(sizeof...(T))), {ArgumentClass<T, I>()...});
        return aot::FromObject<RuntimeListenerBase*>(detail::ConstructListener(listener, target, method));
    }
    static void Describe(aot::ClassBuilder<ScriptEvent>& d)
    {
        using Self = ScriptEvent;
        d.Flags(aot::kTypeAttrSerializable);
        detail::DescribeGenericInstance<T...>(d.GetClass(), &ScriptEventDefinition);
        AOT_FIELD(m_InvokeArray).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
        AOT_CONSTRUCTOR();
        if constexpr (sizeof...(T) <= 1)
        {
            AOT_METHOD(AddListener);
            AOT_METHOD(RemoveListener);
            AOT_METHOD(Invoke);
            AOT_METHOD_SIG(GetDelegate, RuntimeListenerBase* (*)(Action*)).Flags(aot::kMethodPrivate);
        }
        AOT_METHOD(FindMethodImpl).Flags(aot::kMethodFamily | aot::kMethodVirtual);
        AOT_METHOD_SIG(GetDelegate, RuntimeListenerBase* (Self::*)(System::Object*, aot::Method*)).Flags(aot::kMethodFamily | aot::kMethodVirtual);
        if constexpr (aot::kAllSharedArguments<T...>)
            d.SharedForm(ScriptEventBase::kVirtualSlotCount);
    }
};

template <typename... T>
aot::Class* ScriptEvent<T...>::StaticClass()
{
    static const char* const kNames[] = {"ScriptEvent", "ScriptEvent`1", "ScriptEvent`2", "ScriptEvent`3", "ScriptEvent`4"};
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<ScriptEvent>(slot, "TalvoEngine.Events", kNames[sizeof...(T)], &ScriptEvent::Describe);
}
} // namespace TalvoEngine::Events
