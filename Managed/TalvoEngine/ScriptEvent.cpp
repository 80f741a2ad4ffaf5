/*
 * Runs script events: the listeners stored in scene data come first, then those added at run time.
 * A stored listener is a target, method name, mode and argument;
 * PersistentListenerGroup::Initialize has each one resolved by reflection, through GetRuntimeCall
 * and the event's FindMethod, into a callable listener. RuntimeListenerList keeps both kinds and
 * merges them into one execution list. The event's m_CallsDirty marks stored listeners that still
 * need resolving, and the list's m_NeedsUpdate marks a stale merge. The metadata at the end also
 * maps earlier field names to the present ones.
 */
#include "Managed/TalvoEngine/ScriptEvent.h"

#include <climits>
#include <string>

#include "Managed/TalvoEngine/Attributes.h"
#include "Managed/TalvoEngine/Mathf.h"

namespace TalvoEngine::Events
{
// ---- Generic definitions ----------------------------------------------------------------------

namespace
{
// The definitions "Name`1" to "Name`4" of one family, made once.
struct ArityDefinitions
{
    explicit ArityDefinitions(const char* name)
    {
        // Arity n sits at index n - 1, so "ScriptEvent`2" is definitions[1]. The backtick and the
        // count follow the runtime's naming of generic types.
        for (int32_t arity = 1; arity <= 4; ++arity)
            definitions[arity - 1] = aot::NewGenericDefinition("TalvoEngine.Events", (std::string(name) + "`" + std::to_string(arity)).c_str(), arity);
    }
    // An arity outside 1 to 4 gives null, which callers have to expect.
    aot::Class* Of(int32_t arity) const { return arity >= 1 && arity <= 4 ? definitions[arity - 1] : nullptr; }
    aot::Class* definitions[4] = {};
};

// The type objects of a parameter list. (Not inlined: over a known list the compiler
// takes the array's element storage for the 8 bytes its declaration shows.)
[[gnu::noinline]] aot::Array<System::Type*>* TypeList(std::initializer_list<System::Type*> types)
{
    auto* list = aot::Array<System::Type*>::New(static_cast<int32_t>(types.size()));
    int32_t index = 0;
    for (System::Type* type : types)
        list->Items()[index++] = type;
    return list;
}

// Finds the first occurrence by comparing UTF-16 units, so case matters; -1 when there is none.
// The loop bound keeps the compared range inside the text, and a part longer than the text ends
// the loop before its first turn.
int32_t IndexOfText(const System::String* text, const char16_t* part, int32_t partLength)
{
    for (int32_t at = 0; at + partLength <= text->Length(); ++at)
        if (std::char_traits<char16_t>::compare(text->Chars() + at, part, static_cast<size_t>(partLength)) == 0)
            return at;
    return -1;
}
} // namespace

aot::Class* ScriptEventActionDefinition(int32_t arity)
{
    // A function-local static: the first call makes all four definitions, and later calls return
    // the same class objects.
    static const ArityDefinitions s_Definitions("ScriptEventAction");
    return s_Definitions.Of(arity);
}

aot::Class* RuntimeListenerDefinition(int32_t arity)
{
    static const ArityDefinitions s_Definitions("RuntimeListener");
    return s_Definitions.Of(arity);
}

aot::Class* CachedRuntimeListenerDefinition()
{
    // ListenersLeaveArguments compares class definitions with this pointer, so it has to stay the
    // same object for the whole run.
    static aot::Class* const s_Definition = aot::NewGenericDefinition("TalvoEngine.Events", "CachedRuntimeListener`1", 1);
    return s_Definition;
}

aot::Class* ScriptEventDefinition(int32_t arity)
{
    static const ArityDefinitions s_Definitions("ScriptEvent");
    return s_Definitions.Of(arity);
}

// ---- Helpers of the templates ------------------------------------------------------------------

void detail::RaiseArgumentCount()
{
    aot::Raise(aot::New<System::ArgumentException>(AOT_STRING("The listener takes a different number of arguments.")));
}

System::Object* detail::ConstructListener(aot::Class* listenerClass, System::Object* target, aot::Method* method)
{
    System::Type* listenerType = aot::ClassGetSystemType(listenerClass);
    aot::Method* constructor = listenerType->GetConstructor(TypeList({aot::TypeObjectOf<System::Object>(), aot::TypeObjectOf<aot::Method*>()}));
    if (constructor == nullptr)
        aot::RaiseByName("System", "MissingMethodException", "The listener has no constructor taking a target and a method.");
    // The target goes in as the reference itself, but the method handle goes in by address, as a
    // value would.
    void* arguments[] = {target, &method};
    return aot::ConstructorInvoke(constructor, arguments);
}

System::Object* detail::ConstructListenerForAction(aot::Class* listenerDefinition, aot::Class* actionDefinition, System::Delegate* action)
{
    // The action's type argument chooses the listener class: an action over float leads to a
    // listener over float. Null means that the delegate's class was not made from
    // actionDefinition.
    aot::Class* argument = aot::GenericArgumentOf(action, actionDefinition, 0);
    if (argument == nullptr)
        aot::RaiseArgument("The delegate is not a script event action of one argument.");
    aot::Class* listener = aot::RequireGenericInstance(listenerDefinition, {argument});
    // The delegate's own class is the one parameter type asked for, which selects the constructor
    // taking an action over the one taking a target and a method.
    aot::Method* constructor = aot::ClassGetSystemType(listener)->GetConstructor(TypeList({action->GetType()}));
    if (constructor == nullptr)
        aot::RaiseByName("System", "MissingMethodException", "The listener has no constructor taking its delegate.");
    void* arguments[] = {action};
    return aot::ConstructorInvoke(constructor, arguments);
}

// ---- DelegateUtility -----------------------------------------------------------------------------

System::Delegate* DelegateUtility::MakeDelegate(aot::Method* method, System::Type* delegateType, System::Object* target)
{
    // CreateDelegate takes the delegate type first and the method last, the reverse of this
    // method's order.
    return System::Delegate::CreateDelegate(delegateType, target, method);
}

aot::Method* DelegateUtility::MethodOf(System::Delegate* delegate)
{
    return aot::Checked(delegate)->get_Method();
}

// ---- RuntimeListenerBase ---------------------------------------------------------------------------

RuntimeListenerBase::RuntimeListenerBase(System::Object* target, aot::Method* method)
{
    // These checks run before the body of a derived constructor, so a listener built this way has
    // both a target and a method. A static method, having no target, cannot come through here.
    if (target == nullptr)
        aot::RaiseArgumentNull("target");
    if (method == nullptr)
        aot::RaiseArgumentNull("method");
}

// An engine object can be destroyed while its managed half is still referenced; m_CachedPtr is
// null from then on, and a delegate bound to such an object is refused. Delegates without a target
// and those bound to objects of other classes are allowed.
bool RuntimeListenerBase::AllowInvoke(System::Delegate* delegate)
{
    System::Object* target = aot::Checked(delegate)->get_Target();
    if (target == nullptr || !aot::ClassDerivesFrom(aot::ObjectGetClass(target), TalvoEngine::Object::StaticClass()))
        return true;
    return static_cast<TalvoEngine::Object*>(target)->m_CachedPtr != nullptr;
}

// Unlike AllowInvoke, this accepts a null delegate and does not test m_CachedPtr, so a destroyed
// engine object is still returned.
TalvoEngine::Object* RuntimeListenerBase::EngineObjectTarget(System::Delegate* delegate)
{
    System::Object* target = delegate != nullptr ? delegate->get_Target() : nullptr;
    if (target == nullptr || !aot::ClassDerivesFrom(aot::ObjectGetClass(target), TalvoEngine::Object::StaticClass()))
        return nullptr;
    return static_cast<TalvoEngine::Object*>(target);
}

void RuntimeListenerBase::ThrowOnInvalidArgSlow(System::Object* argument, aot::Class* expected)
{
    aot::Class* given = aot::ObjectGetClass(argument);
    // Null passes whatever type is expected, and so does an object of the expected or an
    // assignable class. What remains is a real mismatch, which raises.
    if (argument == nullptr || given == expected || aot::ClassIsAssignableFrom(expected, given))
        return;
    auto* values = aot::Array<System::Object*>::New(2);
    values->Items()[0] = argument->GetType();
    values->Items()[1] = aot::ClassGetSystemType(expected);
    aot::Raise(aot::New<System::ArgumentException>(TextFormatter::Format(AOT_STRING("An argument of type {0} was passed where {1} is expected."), values)));
}

// ---- RuntimeListenerList ---------------------------------------------------------------------------

RuntimeListenerList::RuntimeListenerList()
{
    m_PersistentListeners = aot::New<System::Collections::Generic::List<RuntimeListenerBase*>>();
    m_RuntimeListeners = aot::New<System::Collections::Generic::List<RuntimeListenerBase*>>();
    m_ExecutionList = aot::New<System::Collections::Generic::List<RuntimeListenerBase*>>();
    // The execution list is derived from the other two lists, so it starts out marked as stale.
    m_NeedsUpdate = true;
}

void RuntimeListenerList::AddPersistent(RuntimeListenerBase* call)
{
    m_PersistentListeners->Add(call);
    m_NeedsUpdate = true;
}

void RuntimeListenerList::AddListener(RuntimeListenerBase* call)
{
    m_RuntimeListeners->Add(call);
    m_NeedsUpdate = true;
}

void RuntimeListenerList::ClearPersistent()
{
    m_PersistentListeners->Clear();
    m_NeedsUpdate = true;
}

void RuntimeListenerList::RemoveListener(System::Object* target, aot::Method* method)
{
    // Matches are gathered first so that the list does not change while it is being iterated. Each
    // match is gathered, so a listener added twice is removed twice. Stored listeners are not
    // searched.
    auto* found = aot::New<System::Collections::Generic::List<RuntimeListenerBase*>>();
    for (RuntimeListenerBase* listener : *m_RuntimeListeners)
        if (aot::Checked(listener)->Find(target, method))
            found->Add(listener);
    // Runs from the end because RemoveAt moves later elements down. With matches at 1 and 2 of
    // three entries, 2 goes first and 1 still names the other match; going upwards, removing 1
    // would move the second match to 1 and the loop would step past it.
    for (int32_t i = m_RuntimeListeners->get_Count() - 1; i >= 0; --i)
        if (found->Contains(m_RuntimeListeners->get_Item(i)))
            m_RuntimeListeners->RemoveAt(i);
    m_NeedsUpdate = true;
}

void RuntimeListenerList::Rebuild()
{
    // Cleared first, since the list is filled again from nothing. The order of the two loops is
    // the calling order: stored listeners, then run-time ones in the order they were added.
    m_ExecutionList->Clear();
    for (RuntimeListenerBase* listener : *m_PersistentListeners)
        m_ExecutionList->Add(listener);
    for (RuntimeListenerBase* listener : *m_RuntimeListeners)
        m_ExecutionList->Add(listener);
    m_NeedsUpdate = false;
    ++m_Rebuilds;
}

// True when the class of each listener in the execution list is the event's own listener class,
// the plain RuntimeListener or some CachedRuntimeListener; an empty list also gives true. The list
// is read as it stands, so the answer holds for the last rebuild and callers need to refresh
// beforehand.
bool RuntimeListenerList::ListenersLeaveArguments(aot::Class* eventDefinedListener)
{
    aot::Class* cached = CachedRuntimeListenerDefinition();
    aot::Class* plain = aot::ClassOf<RuntimeListener<>>();
    for (int32_t i = 0; i < m_ExecutionList->get_Count(); ++i)
    {
        // Cached listeners over int and over float are different classes, so they are recognised
        // by the generic definition they share, not by class.
        aot::Class* klass = aot::ObjectGetClass(m_ExecutionList->get_Item(i));
        if (klass != eventDefinedListener && klass != plain && (klass == nullptr || klass->genericDefinition != cached))
            return false;
    }
    return true;
}

void RuntimeListenerList::Invoke(aot::Array<System::Object*>* args)
{
    // Refreshing first lets earlier additions and removals take effect. A listener that adds or
    // removes others while running changes the source lists and not this one, so the change waits
    // for the next refresh. Reading by index keeps the loop valid if a nested call of the same
    // event rebuilds the list.
    Refresh();
    for (int32_t i = 0; i < m_ExecutionList->get_Count(); ++i)
        aot::Checked(m_ExecutionList->get_Item(i))->Invoke(args);
}

// ---- Persistent data -------------------------------------------------------------------------------

void ListenerArgument::TrimTypeName()
{
    if (m_ObjectArgumentTypeName == nullptr || m_ObjectArgumentTypeName->Length() == 0)
        return;
    static constexpr std::u16string_view kMarkers[] = {u", Version=", u", Culture=", u", PublicKeyToken="};
    // Stands for "no marker found"; the name is then left as it is.
    int32_t cut = INT32_MAX;
    for (std::u16string_view marker : kMarkers)
    {
        int32_t at = IndexOfText(m_ObjectArgumentTypeName, marker.data(), static_cast<int32_t>(marker.size()));
        if (at >= 0 && at < cut)
            cut = at;
    }
    if (cut != INT32_MAX)
        m_ObjectArgumentTypeName = System::String::NewUTF16(m_ObjectArgumentTypeName->Chars(), cut);
}

PersistentListener::PersistentListener()
{
    m_Arguments = aot::New<ListenerArgument>();
    m_CallState = ListenerCallState::PlayerOnly;
}

bool PersistentListener::IsValid()
{
    // Tests the reference and the native pointer, because a destroyed target is still a non-null
    // reference. Whether the method exists is not decided here but in GetRuntimeCall.
    return m_Target != nullptr && m_Target->m_CachedPtr != nullptr && m_MethodName != nullptr && m_MethodName->Length() > 0;
}

RuntimeListenerBase* PersistentListener::GetRuntimeCall(ScriptEventBase* event)
{
    // Off is the one state that suppresses the call; Always and PlayerOnly are treated alike here.
    if (m_CallState == ListenerCallState::Off || event == nullptr)
        return nullptr;
    // The lookup needs a non-null target, so IsValid has to be asked first, as Initialize does. A
    // method that was renamed or removed gives null, and the listener is dropped without an error.
    aot::Method* method = event->FindMethod(this);
    if (method == nullptr)
        return nullptr;
    // Each case has to agree with the parameter type that FindMethod looked up for the same mode.
    // EventDefined leaves the listener to the event class, and NoArgument binds nothing. The other
    // modes bind the argument stored in scene data when the listener is made, so later changes to
    // m_Arguments need a new resolve.
    switch (m_Mode)
    {
        case ListenerMode::EventDefined:
            return event->GetDelegate(m_Target, method);
        case ListenerMode::NoArgument:
            return aot::New<RuntimeListener<>>(m_Target, method);
        case ListenerMode::EngineObject:
            return GetObjectCall(m_Target, method, m_Arguments);
        case ListenerMode::Int32:
            return aot::New<CachedRuntimeListener<int32_t>>(m_Target, method, m_Arguments->m_IntArgument);
        case ListenerMode::Single:
            return aot::New<CachedRuntimeListener<float>>(m_Target, method, m_Arguments->m_FloatArgument);
        case ListenerMode::Text:
            return aot::New<CachedRuntimeListener<System::String*>>(m_Target, method, m_Arguments->m_StringArgument);
        case ListenerMode::Boolean:
            return aot::New<CachedRuntimeListener<bool>>(m_Target, method, m_Arguments->m_BoolArgument);
    }
    // Reached for a mode number outside the enumeration.
    return nullptr;
}

RuntimeListenerBase* PersistentListener::GetObjectCall(TalvoEngine::Object* target, aot::Method* method, ListenerArgument* arguments)
{
    System::Type* argumentType = ScriptEventBase::ResolveArgumentType(aot::Checked(arguments));
    // The argument type is known only at run time, so the listener class is closed over it by
    // reflection. For an argument type Texture this is CachedRuntimeListener over Texture, and the
    // constructor sought takes a target, a method and a Texture.
    System::Type* listenerType = aot::ClassGetSystemType(CachedRuntimeListenerDefinition())->MakeGenericType(TypeList({argumentType}));
    aot::Method* constructor =
        listenerType->GetConstructor(TypeList({aot::TypeObjectOf<TalvoEngine::Object>(), aot::TypeObjectOf<aot::Method*>(), argumentType}));
    if (constructor == nullptr)
        aot::RaiseByName("System", "MissingMethodException", "The listener has no constructor taking a target, a method and its argument.");
    // A live object of another class passes null; a destroyed one is passed on as it is.
    TalvoEngine::Object* argument = arguments->m_ObjectArgument;
    if (argument != nullptr && argument->m_CachedPtr != nullptr && !aot::ClassIsAssignableFrom(argumentType->m_Impl, aot::ObjectGetClass(argument)))
        argument = nullptr;
    void* argumentSlot = argument;
    // Zeroed storage that serves as the default of a value-type parameter. The size test takes off
    // the object header because a class's instance size includes it: a value of 64 bytes fits, one
    // of 65 raises.
    alignas(16) unsigned char defaultValue[64] = {};
    if (argumentType->get_IsValueType())
    {
        // A value-type parameter takes its default for null and nothing else.
        if (argument != nullptr || aot::ClassGetInstanceSize(argumentType->m_Impl) - aot::kObjectHeaderSize > static_cast<int32_t>(sizeof(defaultValue)))
            aot::RaiseArgument("The stored object cannot be passed as the listener's argument.");
        // A value-type argument is passed by the address of its bytes, whereas an object argument
        // is passed as the reference itself.
        argumentSlot = defaultValue;
    }
    void* slots[] = {target, &method, argumentSlot};
    return aot::As<RuntimeListenerBase*>(aot::ConstructorInvoke(constructor, slots));
}

PersistentListenerGroup::PersistentListenerGroup()
{
    m_Entries = aot::New<System::Collections::Generic::List<PersistentListener*>>();
}

void PersistentListenerGroup::Initialize(RuntimeListenerList* list, ScriptEventBase* event)
{
    // Appends to the list without clearing it. A second run must follow ClearPersistent, or each
    // stored listener would be called twice per event.
    if (m_Entries == nullptr)
        return;
    for (PersistentListener* listener : *m_Entries)
    {
        // Entries read from scene data may be missing.
        if (listener == nullptr || !listener->IsValid())
            continue;
        // Null here means a listener that is switched off or whose method was not found; it is
        // skipped and the remaining entries are still added.
        if (RuntimeListenerBase* call = listener->GetRuntimeCall(event))
            list->AddPersistent(call);
    }
}

// ---- ScriptEventBase --------------------------------------------------------------------------------

namespace
{
// The event class's name, read from its type object (the class under construction counts).
System::String* EventTypeName(System::Object* event)
{
    System::Type* type = event->GetType();
    return type != nullptr ? type->get_FullName() : nullptr;
}
} // namespace

ScriptEventBase::ScriptEventBase()
{
    m_RuntimeListenerList = aot::New<RuntimeListenerList>();
    m_PersistentListenerGroup = aot::New<PersistentListenerGroup>();
    m_EventTypeName = EventTypeName(this);
    // Stored listeners are not resolved during construction; the flag stays set until
    // BuildPersistentCalls runs.
    m_CallsDirty = true;
}

System::Type* ScriptEventBase::ResolveArgumentType(ListenerArgument* arguments)
{
    System::String* name = aot::Checked(arguments)->m_ObjectArgumentTypeName;
    if (name != nullptr && name->Length() > 0)
    {
        // The name is tried in the engine's assembly first, which serves names stored without an
        // assembly, and then as it stands. Passing false asks for null instead of an exception
        // when the type is not found.
        System::Type* type = System::Type::GetType(
            System::String::Concat(name, AOT_STRING(", TalvoEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null")), false);
        if (type == nullptr)
            type = System::Type::GetType(name, false);
        if (type != nullptr)
            return type;
    }
    // A missing or unresolvable name falls back to the engine's base object class, so the method
    // search continues with that parameter type instead of failing here.
    return aot::TypeObjectOf<TalvoEngine::Object>();
}

aot::Method* ScriptEventBase::FindMethod(PersistentListener* listener)
{
    aot::Checked(listener);
    // The argument type is resolved for each mode, though the lookup reads it for EngineObject
    // alone.
    return FindMethod(listener->m_MethodName, listener->m_Target, listener->m_Mode, ResolveArgumentType(listener->m_Arguments));
}

aot::Method* ScriptEventBase::FindMethod(System::String* name, System::Object* target, ListenerMode mode, System::Type* argumentType)
{
    switch (mode)
    {
        case ListenerMode::EventDefined:
            // The parameters depend on the event's own type arguments, so the concrete event class
            // does this search.
            return FindMethodImpl(name, target);
        case ListenerMode::NoArgument:
            return GetValidMethodInfo(target, name, TypeList({}));
        case ListenerMode::EngineObject:
            return GetValidMethodInfo(target, name, TypeList({argumentType != nullptr ? argumentType : aot::TypeObjectOf<TalvoEngine::Object>()}));
        case ListenerMode::Int32:
            return GetValidMethodInfo(target, name, TypeList({aot::TypeObjectOf<int32_t>()}));
        case ListenerMode::Single:
            return GetValidMethodInfo(target, name, TypeList({aot::TypeObjectOf<float>()}));
        case ListenerMode::Text:
            return GetValidMethodInfo(target, name, TypeList({aot::TypeObjectOf<System::String>()}));
        case ListenerMode::Boolean:
            return GetValidMethodInfo(target, name, TypeList({aot::TypeObjectOf<bool>()}));
    }
    return nullptr;
}

aot::Method* ScriptEventBase::GetValidMethodInfo(System::Object* target, System::String* name, aot::Array<System::Type*>* types)
{
    // Instance 4, public 16 and non-public 32 add up to 52. Static methods are left out because a
    // listener is bound to a target.
    constexpr int32_t kInstanceAnyAccess = aot::kBindingInstance | aot::kBindingPublic | aot::kBindingNonPublic;
    static_assert(kInstanceAnyAccess == 52);
    System::Type* root = aot::TypeObjectOf<System::Object>();
    // Climbs the base classes because reflection on a derived class does not return the private
    // methods of its bases. The climb ends before System.Object itself is asked.
    for (System::Type* type = aot::Checked(target)->GetType(); type != nullptr && type != root; type = type->get_BaseType())
    {
        aot::Method* method = type->GetMethod(name, kInstanceAnyAccess, types);
        if (method == nullptr)
            continue;
        // GetMethod may return a method whose parameters merely accept the wanted types. An int
        // wanted against an Object parameter is primitive against non-primitive, so the method is
        // rejected and the search moves to the base class; a String wanted against Object passes.
        // Indexing the parameters relies on the found method having as many as were asked for.
        bool primitivesAgree = true;
        for (int32_t i = 0; i < types->Length() && primitivesAgree; ++i)
            primitivesAgree = types->Items()[i]->get_IsPrimitive() == aot::ClassGetSystemType(method->parameters[static_cast<size_t>(i)]->klass)->get_IsPrimitive();
        if (primitivesAgree)
            return method;
    }
    return nullptr;
}

void ScriptEventBase::AddCall(RuntimeListenerBase* call)
{
    m_RuntimeListenerList->AddListener(call);
}

void ScriptEventBase::RemoveListener(System::Object* target, aot::Method* method)
{
    m_RuntimeListenerList->RemoveListener(target, method);
}

void ScriptEventBase::BuildPersistentCalls()
{
    if (m_PersistentListenerGroup != nullptr)
        m_PersistentListenerGroup->Initialize(m_RuntimeListenerList, this);
    // Cleared even if some entries were skipped, so those are not tried again until the listeners
    // are marked dirty.
    m_CallsDirty = false;
}

void ScriptEventBase::Invoke(aot::Array<System::Object*>* args)
{
    // Has to come before the list is invoked, because the list calls only what it holds at that
    // point.
    PrepareInvoke();
    m_RuntimeListenerList->Invoke(args);
}

// The serialization callback interface asks for both methods; this event has work to do only after
// loading.
void ScriptEventBase::OnBeforeSerialize() {}

void ScriptEventBase::OnAfterDeserialize()
{
    // The data just read may describe other listeners than those already resolved, so the old ones
    // are discarded. The type name is then taken from the actual class, overwriting whatever was
    // loaded.
    MarkPersistentListenersDirty();
    m_EventTypeName = EventTypeName(this);
}

void ScriptEventBase::MarkPersistentListenersDirty()
{
    // Removes the stored listeners alone; those added at run time stay. The flag must be set along
    // with this, or the event would go on without its stored listeners.
    m_RuntimeListenerList->ClearPersistent();
    m_CallsDirty = true;
}

System::String* ScriptEventBase::ToString()
{
    // The qualified call reaches the base version directly; an unqualified one would dispatch back
    // to this override and never end.
    return System::String::Concat(System::String::Concat(System::Object::ToString(), AOT_STRING(" ")), GetType()->get_FullName());
}
} // namespace TalvoEngine::Events

// ---- Metadata --------------------------------------------------------------------------------------

namespace TalvoEngine::Events
{
// The numbers have to match the C++ enumerations. ListenerMode and ListenerCallState are the types
// of serialized fields, so renumbering them would change the meaning of existing scene data.
AOT_DEFINE_ENUM(ListenerMode, "TalvoEngine.Events", "ListenerMode", {"EventDefined", 0}, {"NoArgument", 1}, {"EngineObject", 2}, {"Int32", 3},
                {"Single", 4}, {"Text", 5}, {"Boolean", 6})
AOT_DEFINE_ENUM(ListenerCallState, "TalvoEngine.Events", "ListenerCallState", {"Off", 0}, {"Always", 1}, {"PlayerOnly", 2})
} // namespace TalvoEngine::Events

namespace
{
// The names fields had in older scene data.
using EarlierName = TalvoEngine::Serialization::FormerlySerializedAsAttribute;
} // namespace

AOT_DEFINE_CLASS(TalvoEngine::Events::DelegateUtility, "TalvoEngine.Events", "DelegateUtility")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_METHOD(MakeDelegate);
    AOT_METHOD(MethodOf);
}

AOT_DEFINE_CLASS(TalvoEngine::Events::RuntimeListenerBase, "TalvoEngine.Events", "RuntimeListenerBase")
{
    // Family is the runtime's term for protected access. Invoke and Find are abstract, so each
    // concrete listener class supplies its own.
    AOT_METHOD(Invoke).Flags(aot::kMethodFamily | aot::kMethodVirtual | aot::kMethodAbstract);
    AOT_METHOD(Find).Flags(aot::kMethodFamily | aot::kMethodVirtual | aot::kMethodAbstract);
    AOT_METHOD(AllowInvoke).Flags(aot::kMethodFamily);
    // A template has no single address to register, so it is declared by name with its count of
    // type parameters.
    d.GenericMethodDefinition("ThrowOnInvalidArg", 1, true);
}

AOT_DEFINE_CLASS(TalvoEngine::Events::RuntimeListenerList, "TalvoEngine.Events", "RuntimeListenerList")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(m_PersistentListeners).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_RuntimeListeners).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_ExecutionList).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_NeedsUpdate).Flags(aot::kFieldPrivate);
    AOT_CONSTRUCTOR();
    AOT_METHOD(AddPersistent);
    AOT_METHOD(AddListener);
    AOT_METHOD(ClearPersistent);
    AOT_METHOD(RemoveListener);
    AOT_METHOD(Invoke);
}

AOT_DEFINE_CLASS(TalvoEngine::Events::ListenerArgument, "TalvoEngine.Events", "ListenerArgument")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSerializable);
    d.Interface<TalvoEngine::ISerializationCallbackReceiver>();
    // The field is private, so SerializeField is what makes it part of the scene data. Data saved
    // under "objectArgument" still loads into it through the earlier name; renaming the field
    // again would call for another such attribute.
    AOT_FIELD(m_ObjectArgument).Flags(aot::kFieldPrivate).Attribute<TalvoEngine::SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"objectArgument">);
    AOT_FIELD(m_ObjectArgumentTypeName)
        .Flags(aot::kFieldPrivate)
        .Attribute<TalvoEngine::SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"objectArgumentAssemblyTypeName">);
    AOT_FIELD(m_IntArgument).Flags(aot::kFieldPrivate).Attribute<TalvoEngine::SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"intArgument">);
    AOT_FIELD(m_FloatArgument).Flags(aot::kFieldPrivate).Attribute<TalvoEngine::SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"floatArgument">);
    AOT_FIELD(m_StringArgument).Flags(aot::kFieldPrivate).Attribute<TalvoEngine::SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"stringArgument">);
    AOT_FIELD(m_BoolArgument).Flags(aot::kFieldPrivate).Attribute<TalvoEngine::SerializeField>();
    AOT_CONSTRUCTOR();
    AOT_METHOD(get_objectArgument);
    AOT_METHOD(get_objectArgumentTypeName);
    AOT_METHOD(get_intArgument);
    AOT_METHOD(get_floatArgument);
    AOT_METHOD(get_stringArgument);
    AOT_METHOD(get_boolArgument);
    AOT_METHOD(OnBeforeSerialize).Virtual();
    AOT_METHOD(OnAfterDeserialize).Virtual();
}

AOT_DEFINE_CLASS(TalvoEngine::Events::PersistentListener, "TalvoEngine.Events", "PersistentListener")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSerializable);
    AOT_FIELD(m_Target).Flags(aot::kFieldPrivate).Attribute<TalvoEngine::SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"instance">);
    AOT_FIELD(m_MethodName).Flags(aot::kFieldPrivate).Attribute<TalvoEngine::SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"methodName">);
    AOT_FIELD(m_Mode).Flags(aot::kFieldPrivate).Attribute<TalvoEngine::SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"mode">);
    AOT_FIELD(m_Arguments).Flags(aot::kFieldPrivate).Attribute<TalvoEngine::SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"arguments">);
    // Carries two earlier names, so data saved under either "enabled" or "m_Enabled" is read into
    // the call state.
    AOT_FIELD(m_CallState)
        .Flags(aot::kFieldPrivate)
        .Attribute<TalvoEngine::SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"enabled">)
        .Attribute<EarlierName>(&EarlierName::Named<"m_Enabled">);
    AOT_CONSTRUCTOR();
    AOT_METHOD(get_target);
    AOT_METHOD(get_methodName);
    AOT_METHOD(get_mode);
    AOT_METHOD(get_arguments);
    AOT_METHOD(IsValid);
    AOT_METHOD(GetRuntimeCall);
    AOT_METHOD(GetObjectCall).Flags(aot::kMethodPrivate);
}

AOT_DEFINE_CLASS(TalvoEngine::Events::PersistentListenerGroup, "TalvoEngine.Events", "PersistentListenerGroup")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSerializable);
    AOT_FIELD(m_Entries).Flags(aot::kFieldPrivate).Attribute<TalvoEngine::SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_Listeners">);
    AOT_CONSTRUCTOR();
    AOT_METHOD(Initialize);
}

AOT_DEFINE_CLASS(TalvoEngine::Events::ScriptEventBase, "TalvoEngine.Events", "ScriptEventBase")
{
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSerializable);
    d.Interface<TalvoEngine::ISerializationCallbackReceiver>();
    // Run-time listeners and the dirty flag belong to the running program and are kept out of
    // scene data. The listener group below is what gets saved, and the callable listeners are made
    // from it again after loading.
    AOT_FIELD(m_RuntimeListenerList).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(m_PersistentListenerGroup)
        .Flags(aot::kFieldPrivate)
        .Attribute<TalvoEngine::SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"m_PersistentListeners">);
    AOT_FIELD(m_EventTypeName).Flags(aot::kFieldPrivate).Attribute<TalvoEngine::SerializeField>();
    AOT_FIELD(m_CallsDirty).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    // Both are abstract because the parameter types come from the concrete event: one finds a
    // method that fits them, the other wraps it in a listener.
    AOT_METHOD(FindMethodImpl).Flags(aot::kMethodFamily | aot::kMethodVirtual | aot::kMethodAbstract);
    AOT_METHOD(GetDelegate).Flags(aot::kMethodFamily | aot::kMethodVirtual | aot::kMethodAbstract);
    // FindMethod is overloaded, so each registration gives the full signature that selects one of
    // the two.
    AOT_METHOD_SIG(FindMethod, aot::Method* (Self::*)(TalvoEngine::Events::PersistentListener*));
    AOT_METHOD_SIG(FindMethod, aot::Method* (Self::*)(System::String*, System::Object*, TalvoEngine::Events::ListenerMode, System::Type*));
    AOT_METHOD(GetValidMethodInfo);
    AOT_METHOD(AddCall).Flags(aot::kMethodFamily);
    AOT_METHOD(RemoveListener).Flags(aot::kMethodFamily);
    AOT_METHOD(Invoke).Flags(aot::kMethodFamily);
    AOT_METHOD(OnBeforeSerialize).Virtual();
    AOT_METHOD(OnAfterDeserialize).Virtual();
    AOT_METHOD(MarkPersistentListenersDirty);
    AOT_METHOD(ToString).Virtual();
}
