#pragma once

// Declaring managed classes written in C++: one macro in the class body, one
// short description in a source file, one line per reflected field or method.
//
//   class Mover : public TalvoEngine::MonoBehaviour
//   {
//       AOT_CLASS(Mover, TalvoEngine::MonoBehaviour)
//       float speed;
//       void Update();
//   };
//
//   AOT_DEFINE_CLASS(Mover, "", "Mover")
//   {
//       AOT_FIELD(speed);
//       AOT_METHOD(Update);
//   }

#include <mutex>
#include <type_traits>
#include <utility>

#include "Platform/AotRuntime/AotRuntime.h"

namespace aot
{
// ---- Class of a C++ type --------------------------------------------------------

Class* PrimitiveClass(TypeCode code); // System.Boolean ... System.Double, System.IntPtr, System.Void

template <typename T>
struct IsArrayView : std::false_type
{
};
template <typename T>
struct IsArrayView<Array<T>> : std::true_type
{
};

template <typename T>
concept HasStaticClass = requires { { T::StaticClass() } -> std::same_as<Class*>; };

template <typename T>
Class* ClassOf()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_void_v<U>)
        return PrimitiveClass(kTypeVoid);
    else if constexpr (std::is_same_v<U, bool>)
        return PrimitiveClass(kTypeBoolean);
    else if constexpr (std::is_same_v<U, char16_t>)
        return PrimitiveClass(kTypeChar);
    else if constexpr (std::is_same_v<U, int8_t>)
        return PrimitiveClass(kTypeI1);
    else if constexpr (std::is_same_v<U, uint8_t>)
        return PrimitiveClass(kTypeU1);
    else if constexpr (std::is_same_v<U, int16_t>)
        return PrimitiveClass(kTypeI2);
    else if constexpr (std::is_same_v<U, uint16_t>)
        return PrimitiveClass(kTypeU2);
    else if constexpr (std::is_same_v<U, int32_t>)
        return PrimitiveClass(kTypeI4);
    else if constexpr (std::is_same_v<U, uint32_t>)
        return PrimitiveClass(kTypeU4);
    else if constexpr (std::is_same_v<U, int64_t> || std::is_same_v<U, long long>)
        return PrimitiveClass(kTypeI8);
    else if constexpr (std::is_same_v<U, uint64_t> || std::is_same_v<U, unsigned long long>)
        return PrimitiveClass(kTypeU8);
    else if constexpr (std::is_same_v<U, float>)
        return PrimitiveClass(kTypeR4);
    else if constexpr (std::is_same_v<U, double>)
        return PrimitiveClass(kTypeR8);
    else if constexpr (std::is_same_v<U, void*> || std::is_same_v<U, const void*>)
        return PrimitiveClass(kTypeI);
    else if constexpr (std::is_pointer_v<U>)
    {
        using P = std::remove_cv_t<std::remove_pointer_t<U>>;
        if constexpr (IsArrayView<P>::value)
            return ArrayClassOf(ClassOf<typename P::ElementType>());
        else if constexpr (HasStaticClass<P>)
            return P::StaticClass();
        else
            return PrimitiveClass(kTypeI); // a native pointer travels as an IntPtr
    }
    else if constexpr (HasStaticClass<U>)
        return U::StaticClass();
    else
        return AotClassOf(static_cast<U*>(nullptr)); // enums, found by argument-dependent lookup
}

template <typename T>
const Type* TypeOf()
{
    if constexpr (std::is_lvalue_reference_v<T>)
        return &ClassOf<std::remove_cvref_t<T>>()->byrefType;
    else
        return &ClassOf<std::remove_cv_t<T>>()->byvalType;
}

// A managed reference type as C++ sees it: a pointer to a managed class, an
// interface or an array view.
template <typename T>
concept ManagedPointer = std::is_pointer_v<T> && (HasStaticClass<std::remove_cv_t<std::remove_pointer_t<T>>> || IsArrayView<std::remove_cv_t<std::remove_pointer_t<T>>>::value);

// A class that only stands for some reference type (the placeholders of shared generic
// forms): references typed with it hold objects of other classes, so they convert
// without the checked C++ casts.
template <typename P>
concept StandsForAnyReference = requires { requires P::kStandsForAnyReference; };

template <typename T>
System::Object* ToObject(T value)
{
    using P = std::remove_cv_t<std::remove_pointer_t<T>>;
    if (value == nullptr)
        return nullptr;
    if constexpr (IsArrayView<P>::value || StandsForAnyReference<P>)
        return reinterpret_cast<System::Object*>(value);
    else if constexpr (std::is_base_of_v<System::Object, P>)
        return const_cast<P*>(value);
    else
        return dynamic_cast<System::Object*>(const_cast<P*>(value));
}

template <typename T>
T FromObject(System::Object* object)
{
    using P = std::remove_cv_t<std::remove_pointer_t<T>>;
    if (object == nullptr)
        return nullptr;
    if constexpr (IsArrayView<P>::value || StandsForAnyReference<P>)
        return reinterpret_cast<T>(object);
    else if constexpr (std::is_base_of_v<System::Object, P>)
        return static_cast<T>(object);
    else
        return dynamic_cast<T>(object);
}

// LiteralText, a string literal usable as a template argument, is in AotInternalCall.h.

// ---- Casts ------------------------------------------------------------------------

[[noreturn]] void RaiseInvalidCastTo(const Class* from, const Class* to);

// `as`: the reference when its object is an instance of P's class, else null.
// P is a managed pointer type (class, interface or array view).
template <typename P>
P As(System::Object* object)
{
    static_assert(ManagedPointer<P>, "casts are between managed references");
    if (object == nullptr || !ClassIsAssignableFrom(ClassOf<P>(), ObjectGetClass(object)))
        return nullptr;
    return FromObject<P>(object);
}

// A checked cast: null stays null; an object of another class raises
// System.InvalidCastException.
template <typename P>
P CastClass(System::Object* object)
{
    static_assert(ManagedPointer<P>, "casts are between managed references");
    if (object == nullptr)
        return nullptr;
    Class* target = ClassOf<P>();
    Class* source = ObjectGetClass(object);
    if (!ClassIsAssignableFrom(target, source))
        RaiseInvalidCastTo(source, target);
    return FromObject<P>(object);
}

// The reflection object of a class as C++ names it (typeof).
template <typename T>
System::Type* TypeObjectOf()
{
    return ClassGetSystemType(ClassOf<T>());
}

// ---- Allocation -------------------------------------------------------------------

// Memory for an instance of the class with its finalizer registered; null when out of memory.
void* AllocateInstance(Class* klass);
[[noreturn]] void RaiseOutOfMemory();

// The class of an object under construction. A C++ constructor sees the class word of
// the class whose constructor body runs (a base class's, or that of a generic form a
// class closed at run time shares); the managed object already has its final class,
// which ObjectGetRuntimeClass answers during construction and ObjectGetClass after.
struct ConstructionRecord
{
    const void* object;
    Class* klass;
    const ConstructionRecord* previous;
};
extern thread_local const ConstructionRecord* t_Constructing;

class ConstructionScope
{
public:
    ConstructionScope(const void* object, Class* klass) : m_Record{object, klass, t_Constructing} { t_Constructing = &m_Record; }
    ~ConstructionScope() { t_Constructing = m_Record.previous; }
    ConstructionScope(const ConstructionScope&) = delete;
    ConstructionScope& operator=(const ConstructionScope&) = delete;

private:
    ConstructionRecord m_Record;
};

Class* ObjectGetRuntimeClass(const System::Object* object);

// Puts an object's class word back after a C++ constructor set its own (classes closed
// at run time share the constructors of their generic form).
class ClassWordKeeper
{
public:
    explicit ClassWordKeeper(void* object) : m_Object(static_cast<const void**>(object)), m_Word(*m_Object) {}
    ~ClassWordKeeper() { *m_Object = m_Word; }
    ClassWordKeeper(const ClassWordKeeper&) = delete;
    ClassWordKeeper& operator=(const ClassWordKeeper&) = delete;

private:
    const void** m_Object;
    const void* m_Word;
};

// Creates a managed object and runs the given C++ constructor (the managed constructor).
template <typename T, typename... Args>
T* New(Args&&... args)
{
    static_assert(std::is_constructible_v<T, RawTag>, "a managed class declares AOT_CLASS in its body");
    Class* klass = T::StaticClass();
    void* memory = AllocateInstance(klass);
    if (memory == nullptr)
        RaiseOutOfMemory();
    ConstructionScope construction(memory, klass);
    return new (memory) T(std::forward<Args>(args)...);
}

template <typename T>
Array<T>* Array<T>::New(int32_t length)
{
    return reinterpret_cast<Array<T>*>(ArrayNew(ClassOf<T>(), length));
}

// ---- Invokers -----------------------------------------------------------------------

template <typename A>
decltype(auto) ArgumentFrom(void* slot)
{
    if constexpr (std::is_lvalue_reference_v<A>)
        return *static_cast<std::remove_reference_t<A>*>(slot);
    else if constexpr (std::is_same_v<std::remove_cv_t<A>, bool>)
        return *static_cast<const uint8_t*>(slot) != 0; // any non-zero byte is true
    else if constexpr (ManagedPointer<A>)
        return FromObject<A>(static_cast<System::Object*>(slot));
    else
        return *static_cast<std::remove_cv_t<A>*>(slot);
}

template <typename R>
System::Object* ResultToObject(R&& result)
{
    using V = std::remove_cvref_t<R>;
    if constexpr (ManagedPointer<V>)
        return ToObject(result);
    else
    {
        // Small immutable values answer a shared box, without a trip to the collector.
        if constexpr (std::is_same_v<V, bool>)
            return SharedBooleanBox(result);
        else if constexpr (std::is_same_v<V, int32_t>)
        {
            if (result >= kSharedInt32Min && result <= kSharedInt32Max)
                return SharedInt32Box(result);
        }
        // The class of a result type does not change: looked up once per type.
        static Class* const s_Class = ClassOf<V>();
        Class* klass = s_Class;
        if constexpr (std::is_trivially_copyable_v<V>)
        {
            // A box exactly the value's size is written whole here, with a copy of
            // known size, without clearing it first.
            if (klass != nullptr && klass->pointerFree &&
                klass->instanceSize == kObjectHeaderSize + static_cast<int32_t>(sizeof(V)) &&
                (klass->kind == kClassKindStruct || klass->kind == kClassKindEnum))
            {
                void* memory = GCAllocAtomicUncleared(static_cast<size_t>(klass->instanceSize));
                if (memory == nullptr)
                    return nullptr;
                static_cast<const void**>(memory)[0] = klass->vtable;
                static_cast<void**>(memory)[1] = nullptr; // monitor
                std::memcpy(static_cast<char*>(memory) + kObjectHeaderSize, &result, sizeof(V));
                return static_cast<System::Object*>(memory);
            }
        }
        return Box(klass, &result);
    }
}

template <typename T>
T* TargetFrom(void* target)
{
    if constexpr (std::is_base_of_v<System::Object, T>)
        return static_cast<T*>(static_cast<System::Object*>(target));
    else if constexpr (std::is_polymorphic_v<T>)
        return dynamic_cast<T*>(static_cast<System::Object*>(target));
    else
        return reinterpret_cast<T*>(static_cast<char*>(target) + kObjectHeaderSize); // value-type receiver
}

template <typename F>
struct FunctionTraits;

template <typename R, typename... A>
struct FunctionTraits<R (*)(A...)>
{
    using Result = R;
    static constexpr bool kStatic = true;
    static void Parameters(std::vector<const Type*>& out) { (out.push_back(TypeOf<A>()), ...); }
    template <auto Fn, size_t... I>
    static void Call(void*, void** args, System::Object** result, std::index_sequence<I...>)
    {
        if constexpr (std::is_void_v<R>)
            Fn(ArgumentFrom<A>(args[I])...);
        else
            *result = ResultToObject(Fn(ArgumentFrom<A>(args[I])...));
    }
    static constexpr size_t kArity = sizeof...(A);
};
template <typename R, typename... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)>
{
};

template <typename C, typename R, typename... A>
struct MemberTraits
{
    using Result = R;
    static constexpr bool kStatic = false;
    static void Parameters(std::vector<const Type*>& out) { (out.push_back(TypeOf<A>()), ...); }
    template <auto Fn, size_t... I>
    static void Call(void* target, void** args, System::Object** result, std::index_sequence<I...>)
    {
        C* self = TargetFrom<C>(target);
        if (self == nullptr)
            RaiseNullReference();
        if constexpr (std::is_void_v<R>)
            (self->*Fn)(ArgumentFrom<A>(args[I])...);
        else
            *result = ResultToObject((self->*Fn)(ArgumentFrom<A>(args[I])...));
    }
    static constexpr size_t kArity = sizeof...(A);
};
template <typename C, typename R, typename... A>
struct FunctionTraits<R (C::*)(A...)> : MemberTraits<C, R, A...>
{
};
template <typename C, typename R, typename... A>
struct FunctionTraits<R (C::*)(A...) const> : MemberTraits<const C, R, A...>
{
};
template <typename C, typename R, typename... A>
struct FunctionTraits<R (C::*)(A...) noexcept> : MemberTraits<C, R, A...>
{
};

template <auto Fn>
void InvokerOf(const Method*, void* target, void** args, System::Object** result)
{
    using Traits = FunctionTraits<decltype(Fn)>;
    Traits::template Call<Fn>(target, args, result, std::make_index_sequence<Traits::kArity>());
}

// A constructor run through metadata over an object the runtime allocated (ConstructorInvoke).
template <typename T, typename... A>
struct ConstructorTraits
{
    template <size_t... I>
    static void Call(void* target, void** args, std::index_sequence<I...>)
    {
        if (target == nullptr)
            RaiseNullReference();
        ClassWordKeeper keeper(target);
        ConstructionScope construction(target, ObjectGetClass(static_cast<System::Object*>(target)));
        new (target) T(ArgumentFrom<A>(args[I])...);
    }
};

template <typename T, typename... A>
void ConstructorInvokerOf(const Method*, void* target, void** args, System::Object**)
{
    ConstructorTraits<T, A...>::Call(target, args, std::index_sequence_for<A...>());
}

// ---- Class descriptions -------------------------------------------------------------

struct ClassSlot
{
    std::atomic<Class*> complete{nullptr};
    Class* klass = nullptr;
};

std::recursive_mutex& MetadataMutex();
Class* NewClass(const char* nameSpace, const char* name);
void InitReferenceClass(Class* klass, Class* parent, int32_t instanceSize, void (*raw)(void*), void (*construct)(void*), bool finalizer, bool isAbstract);
void InitValueClass(Class* klass, int32_t valueSize, bool isEnum, uint8_t typeCode = kTypeValueType);
void InitInterfaceClass(Class* klass);
void FinishClass(Class* klass);
Field* AddField(Class* klass, const char* name, const Type* type, int32_t offset, uint32_t flags, void* staticAddress);
// A generic type definition ("Name`N") with no layout of its own; its closed instances
// name it as their definition. The image is set when it is registered.
Class* NewGenericDefinition(const char* nameSpace, const char* name, int32_t parameterCount);
Method* AddMethod(Class* klass, const char* name, const Type* returnType, std::vector<const Type*> parameters, uint32_t flags, Invoker invoker);

template <typename A>
AttributeEntry MakeAttribute(void (*initialise)(System::Object*))
{
    AttributeEntry entry;
    entry.klass = A::StaticClass();
    entry.initialise = initialise;
    return entry;
}

class MethodBuilder
{
public:
    explicit MethodBuilder(Method* method) : m_Method(method) {}
    MethodBuilder& Flags(uint32_t flags)
    {
        m_Method->flags = flags | (m_Method->flags & kMethodStatic);
        return *this;
    }
    MethodBuilder& Virtual()
    {
        m_Method->flags |= kMethodVirtual;
        return *this;
    }
    template <typename A>
    MethodBuilder& Attribute(void (*initialise)(System::Object*) = nullptr)
    {
        m_Method->attributes.push_back(MakeAttribute<A>(initialise));
        return *this;
    }
    Method* Get() const { return m_Method; }

private:
    Method* m_Method;
};

class FieldBuilder
{
public:
    explicit FieldBuilder(Field* field) : m_Field(field) {}
    FieldBuilder& Flags(uint32_t flags)
    {
        m_Field->flags = flags | (m_Field->flags & kFieldStatic);
        return *this;
    }
    template <typename A>
    FieldBuilder& Attribute(void (*initialise)(System::Object*) = nullptr)
    {
        m_Field->attributes.push_back(MakeAttribute<A>(initialise));
        return *this;
    }
    Field* Get() const { return m_Field; }

private:
    Field* m_Field;
};

template <typename T>
class ClassBuilder
{
public:
    using Self = T;
    explicit ClassBuilder(Class* klass) : m_Class(klass) {}
    Class* GetClass() const { return m_Class; }

    // Offsets count from the object start: a structure's fields sit behind the header of
    // its boxed form, as the fields of a class do.
    template <typename M>
    FieldBuilder AddField(const char* name, size_t offset, uint32_t flags = kFieldPublic)
    {
        constexpr size_t header = std::is_base_of_v<System::Object, T> || std::is_polymorphic_v<T> ? 0 : kObjectHeaderSize;
        return FieldBuilder(aot::AddField(m_Class, name, TypeOf<M>(), static_cast<int32_t>(offset + header), flags & ~kFieldStatic, nullptr));
    }
    template <typename M>
    FieldBuilder AddStaticField(const char* name, M* address, uint32_t flags = kFieldPublic)
    {
        return FieldBuilder(aot::AddField(m_Class, name, TypeOf<std::remove_cv_t<M>>(), 0, flags | kFieldStatic, const_cast<std::remove_cv_t<M>*>(address)));
    }
    template <auto Fn>
    MethodBuilder AddMethod(const char* name, uint32_t flags = kMethodPublic | kMethodHideBySig)
    {
        using Traits = FunctionTraits<decltype(Fn)>;
        std::vector<const Type*> parameters;
        Traits::Parameters(parameters);
        if constexpr (Traits::kStatic)
            flags |= kMethodStatic;
        return MethodBuilder(aot::AddMethod(m_Class, name, TypeOf<typename Traits::Result>(), std::move(parameters), flags, &InvokerOf<Fn>));
    }
    // An instance constructor taking these parameters (".ctor", run by ConstructorInvoke).
    template <typename... A>
    MethodBuilder AddConstructor(uint32_t flags = kMethodPublic | kMethodHideBySig)
    {
        std::vector<const Type*> parameters;
        (parameters.push_back(TypeOf<A>()), ...);
        return MethodBuilder(aot::AddMethod(m_Class, ".ctor", TypeOf<void>(), std::move(parameters), flags, &ConstructorInvokerOf<T, A...>));
    }
    // This class is a generic definition's shared form (its arguments are the
    // SharedArgument placeholders) whose C++ table has this many virtual slots.
    ClassBuilder& SharedForm(int32_t virtualSlots)
    {
        m_Class->sharedVirtualSlots = virtualSlots;
        return *this;
    }
    // A generic method definition: listed, never found by the searches.
    MethodBuilder GenericMethodDefinition(const char* name, int32_t parameterCount, bool isStatic = false)
    {
        std::vector<const Type*> parameters(static_cast<size_t>(parameterCount), TypeOf<System::Object*>());
        Method* method = aot::AddMethod(m_Class, name, TypeOf<void>(), std::move(parameters), kMethodPublic | (isStatic ? kMethodStatic : 0u), nullptr);
        method->openGeneric = true;
        return MethodBuilder(method);
    }
    template <typename I>
    ClassBuilder& Interface()
    {
        m_Class->interfaces.push_back(I::StaticClass());
        return *this;
    }
    template <typename A>
    ClassBuilder& Attribute(void (*initialise)(System::Object*) = nullptr)
    {
        m_Class->attributes.push_back(MakeAttribute<A>(initialise));
        return *this;
    }
    template <typename D>
    ClassBuilder& DeclaringClass()
    {
        m_Class->declaringClass = D::StaticClass();
        return *this;
    }
    ClassBuilder& Flags(uint32_t flags)
    {
        m_Class->flags |= flags;
        return *this;
    }

private:
    Class* m_Class;
};

template <typename T>
void RawConstructOf(void* memory)
{
    new (memory) T(kRaw);
}
template <typename T>
void DefaultConstructOf(void* memory)
{
    new (memory) T();
}

template <typename T>
Class* GetOrBuildClass(ClassSlot& slot, const char* nameSpace, const char* name, void (*describe)(ClassBuilder<T>&))
{
    if (Class* done = slot.complete.load(std::memory_order_acquire))
        return done;
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    if (slot.klass != nullptr)
        return slot.klass; // complete, or being built further up this thread's stack
    Class* klass = NewClass(nameSpace, name);
    slot.klass = klass;
    if constexpr (std::is_base_of_v<System::Object, T>)
    {
        void (*raw)(void*) = nullptr;
        void (*construct)(void*) = nullptr;
        if constexpr (!std::is_abstract_v<T>)
        {
            raw = &RawConstructOf<T>;
            if constexpr (std::is_default_constructible_v<T>)
                construct = &DefaultConstructOf<T>;
        }
        static_assert(std::is_abstract_v<T> || std::is_constructible_v<T, RawTag>, "a managed class declares AOT_CLASS in its body");
        constexpr bool finalizer = !std::is_same_v<decltype(&T::Finalize), void (System::Object::*)()>;
        // The class word first: building the parent may come back to this class.
        InitReferenceClass(klass, nullptr, static_cast<int32_t>(sizeof(T)), raw, construct, finalizer, std::is_abstract_v<T>);
        if constexpr (!std::is_same_v<T, System::Object>)
            klass->parent = T::Super::StaticClass();
    }
    else if constexpr (std::is_polymorphic_v<T>)
        InitInterfaceClass(klass);
    else
    {
        InitValueClass(klass, static_cast<int32_t>(sizeof(T)), false);
        // A boxed structure answers with the structure's own overrides.
        if constexpr (requires(T& v) { { v.ToString() } -> std::same_as<System::String*>; })
            klass->valueToString = [](void* v) { return static_cast<T*>(v)->ToString(); };
        if constexpr (requires(T& v, System::Object* o) { { v.Equals(o) } -> std::same_as<bool>; })
            klass->valueEquals = [](void* v, System::Object* o) { return static_cast<T*>(v)->Equals(o); };
        if constexpr (requires(T& v) { { v.GetHashCode() } -> std::same_as<int32_t>; })
            klass->valueGetHashCode = [](void* v) { return static_cast<T*>(v)->GetHashCode(); };
    }
    ClassBuilder<T> builder(klass);
    if (describe != nullptr)
        describe(builder);
    FinishClass(klass);
    slot.complete.store(klass, std::memory_order_release);
    return klass;
}

struct EnumValue
{
    const char* name;
    int64_t value;
};
void AddEnumValues(Class* klass, Class* underlying, std::initializer_list<EnumValue> values);

template <typename E>
Class* GetOrBuildEnum(ClassSlot& slot, const char* nameSpace, const char* name, std::initializer_list<EnumValue> values)
{
    if (Class* done = slot.complete.load(std::memory_order_acquire))
        return done;
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    if (slot.klass != nullptr)
        return slot.klass;
    Class* klass = NewClass(nameSpace, name);
    slot.klass = klass;
    InitValueClass(klass, static_cast<int32_t>(sizeof(E)), true);
    AddEnumValues(klass, ClassOf<std::underlying_type_t<E>>(), values);
    FinishClass(klass);
    slot.complete.store(klass, std::memory_order_release);
    return klass;
}
} // namespace aot

#define AOT_CAT_I(a, b) a##b
#define AOT_CAT(a, b) AOT_CAT_I(a, b)

// In the body of a managed class (reference type). Leaves the access at public.
#define AOT_CLASS(Self, Base)                       \
public:                                             \
    using Super = Base;                             \
    explicit Self(::aot::RawTag r) : Base(r) {}     \
    static ::aot::Class* StaticClass();

// In the body of a managed structure (value type) or interface.
#define AOT_STRUCT(Self) \
public:                  \
    static ::aot::Class* StaticClass();
#define AOT_INTERFACE(Self) \
public:                     \
    static ::aot::Class* StaticClass();

// In a source file: defines StaticClass and opens the description body, in
// which AOT_FIELD, AOT_METHOD, ... describe the members (`d` is the builder).
#define AOT_DEFINE_CLASS(Type, nameSpace, name) AOT_DEFINE_CLASS_I(Type, nameSpace, name, AOT_CAT(AotDescribe_, __COUNTER__))
#define AOT_DEFINE_CLASS_I(Type_, nameSpace, name, Describer)                                      \
    namespace                                                                                      \
    {                                                                                              \
    struct Describer                                                                               \
    {                                                                                              \
        using Self = Type_;                                                                        \
        static void Run(::aot::ClassBuilder<Type_>& d);                                            \
    };                                                                                             \
    }                                                                                              \
    ::aot::Class* Type_::StaticClass()                                                             \
    {                                                                                              \
        static ::aot::ClassSlot slot;                                                              \
        return ::aot::GetOrBuildClass<Type_>(slot, nameSpace, name, &Describer::Run);              \
    }                                                                                              \
    void Describer::Run([[maybe_unused]] ::aot::ClassBuilder<Type_>& d)

#define AOT_FIELD(member) d.template AddField<decltype(Self::member)>(#member, AOT_OFFSETOF(Self, member))
#define AOT_FIELD_NAMED(member, managedName) d.template AddField<decltype(Self::member)>(managedName, AOT_OFFSETOF(Self, member))
#define AOT_STATIC_FIELD(member) d.template AddStaticField(#member, &Self::member)
#define AOT_METHOD(method) d.template AddMethod<&Self::method>(#method)
#define AOT_METHOD_NAMED(method, managedName) d.template AddMethod<&Self::method>(managedName)
#define AOT_METHOD_SIG(method, Signature) d.template AddMethod<static_cast<Signature>(&Self::method)>(#method)
// An instance constructor with these parameter types: AOT_CONSTRUCTOR(System::String*, int32_t).
#define AOT_CONSTRUCTOR(...) d.template AddConstructor<__VA_ARGS__>()

// Enumerations: declare beside the enum (same namespace), define in a source file
// (same namespace) with its named values.
#define AOT_ENUM(E) ::aot::Class* AotClassOf(E*);
#define AOT_DEFINE_ENUM(E, nameSpace, name, ...)                                  \
    ::aot::Class* AotClassOf(E*)                                                  \
    {                                                                             \
        static ::aot::ClassSlot slot;                                             \
        return ::aot::GetOrBuildEnum<E>(slot, nameSpace, name, {__VA_ARGS__});    \
    }

// An internal-call wrapper: resolves the native function by its managed name on
// first use, keeps it and calls it after, through the boundary form both sides agree on
// (AotInternalCall.h). The expression has exactly the type FunctionType.
//   return AOT_ICALL(int32_t (*)(Behaviour*), "TalvoEngine.Behaviour::get_enabled()")(this);
#define AOT_ICALL(FunctionType, fullName) (&::aot::ManagedCall<fullName, FunctionType>::Call)

// Records a managed frame for stack traces for the rest of the scope.
#define AOT_FRAME(name) ::aot::FrameScope AOT_CAT(aotFrame_, __LINE__)(name)
