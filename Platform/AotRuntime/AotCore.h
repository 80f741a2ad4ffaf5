#pragma once

// The managed object model as C++ sees it: the fixed object layouts, the root
// classes of the core library and the basic runtime entry points they need.
// Managed code includes the Aot*.h headers only, never an engine header.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace System
{
class Object;
class String;
class Array;
class Type;
class Exception;
namespace Runtime::Serialization
{
class SerializationInfo;
struct StreamingContext;
}
}

namespace aot
{
struct Class;
struct Field;
struct Method;
struct Image;
struct Type;
struct Domain;
struct ThreadRecord;
template <typename T>
class Array;

// Element type codes of managed type descriptors (the standard metadata values).
enum TypeCode : uint8_t
{
    kTypeEnd = 0x00,
    kTypeVoid = 0x01,
    kTypeBoolean = 0x02,
    kTypeChar = 0x03,
    kTypeI1 = 0x04,
    kTypeU1 = 0x05,
    kTypeI2 = 0x06,
    kTypeU2 = 0x07,
    kTypeI4 = 0x08,
    kTypeU4 = 0x09,
    kTypeI8 = 0x0a,
    kTypeU8 = 0x0b,
    kTypeR4 = 0x0c,
    kTypeR8 = 0x0d,
    kTypeString = 0x0e,
    kTypePtr = 0x0f,
    kTypeByRef = 0x10,
    kTypeValueType = 0x11,
    kTypeClass = 0x12,
    kTypeVar = 0x13,
    kTypeArray = 0x14,
    kTypeGenericInst = 0x15,
    kTypeTypedByRef = 0x16,
    kTypeI = 0x18,
    kTypeU = 0x19,
    kTypeFnPtr = 0x1b,
    kTypeObject = 0x1c,
    kTypeSZArray = 0x1d,
    kTypeMVar = 0x1e,
};

// Type attribute bits.
enum : uint32_t
{
    kTypeAttrPublic = 0x1,
    kTypeAttrNestedPublic = 0x2,
    kTypeAttrSequentialLayout = 0x8,
    kTypeAttrInterface = 0x20,
    kTypeAttrAbstract = 0x80,
    kTypeAttrSealed = 0x100,
    kTypeAttrSerializable = 0x2000,
    kTypeAttrBeforeFieldInit = 0x100000,
};

// Field attribute bits; the access level is the low three bits.
enum : uint32_t
{
    kFieldAccessMask = 0x7,
    kFieldPrivate = 0x1,
    kFieldFamily = 0x4,
    kFieldPublic = 0x6,
    kFieldStatic = 0x10,
    kFieldInitOnly = 0x20,
    kFieldLiteral = 0x40,
    kFieldNotSerialized = 0x80,
};

// Method attribute bits.
enum : uint32_t
{
    kMethodPrivate = 0x1,
    kMethodFamily = 0x4,
    kMethodPublic = 0x6,
    kMethodStatic = 0x10,
    kMethodFinal = 0x20,
    kMethodVirtual = 0x40,
    kMethodHideBySig = 0x80,
    kMethodNewSlot = 0x100,
    kMethodAbstract = 0x400,
};

enum ClassKind : int32_t
{
    kClassKindClass = 0,
    kClassKindStruct = 1,
    kClassKindEnum = 2,
    kClassKindInterface = 3,
    kClassKindGenericParameter = 4,
};

// Constructor tag: builds the C++ part of an object (virtual table pointers)
// without running any managed constructor code. Every managed class has one.
struct RawTag
{
    explicit constexpr RawTag() = default;
};
inline constexpr RawTag kRaw{};

constexpr int32_t kObjectHeaderSize = 16;

// Allocation on the collected heap. Scanned memory is zero-filled; atomic
// memory holds no references and is not scanned (it is zero-filled here too).
void* GCAlloc(size_t size);
void* GCAllocAtomic(size_t size);
// Pointer-free memory the caller writes completely before anything reads it.
void* GCAllocAtomicUncleared(size_t size);
void* GCAllocUncleared(size_t size); // scanned, for a block the caller writes whole at once
// Copies into a block just allocated on the collected heap. Such a block was last written
// a collection cycle ago (megabytes of allocation), so it is out of the core's caches; the
// copy fetches its lines a few kilobytes ahead of the stores instead of stalling on each.
void CopyIntoNewBlock(void* destination, const void* source, size_t bytes);

// A managed exception travelling as a C++ exception. The C++ exception storage
// is not scanned by the collector, so the managed object is held by a handle.
class ManagedException
{
public:
    explicit ManagedException(System::Exception* exception);
    ManagedException(const ManagedException& other);
    ManagedException& operator=(const ManagedException& other) = delete;
    ~ManagedException();

    System::Exception* Get() const;

private:
    uint32_t m_Handle;
};

// Throws a managed exception (fills its stack trace from the shadow stack first).
[[noreturn]] void Raise(System::Exception* exception);
// Creates an exception of a core-library class by namespace and name with a
// message and throws it; falls back to System.Exception when the class is missing.
[[noreturn]] void RaiseByName(const char* nameSpace, const char* name, const char* message);
[[noreturn]] void RaiseNullReference(const char* message = "");
[[noreturn]] void RaiseArgument(const char* message);
[[noreturn]] void RaiseArgumentNull(const char* paramName);
[[noreturn]] void RaiseArgumentOutOfRange(const char* paramName);
[[noreturn]] void RaiseInvalidOperation(const char* message);
[[noreturn]] void RaiseIndexOutOfRange();
[[noreturn]] void RaiseInvalidCast(const char* message);
[[noreturn]] void RaiseNotSupported(const char* message);

Class* ObjectGetClass(const System::Object* object);

// Binding flags of the reflection calls (the core library's values).
enum BindingFlag : int32_t
{
    kBindingDeclaredOnly = 2,
    kBindingInstance = 4,
    kBindingStatic = 8,
    kBindingPublic = 16,
    kBindingNonPublic = 32,
    kBindingInvokeMethod = 256,
};

// The null check that a call through a reference makes first: a null receiver raises
// System.NullReferenceException before the callee runs. A C++ member call on a null
// pointer would be undefined instead, so managed code calls through this wherever the
// receiver may be null.
template <typename T>
T* Checked(T* reference)
{
    if (reference == nullptr)
        RaiseNullReference();
    return reference;
}
} // namespace aot

// Offsets of fields inside the non-standard-layout managed classes.
#define AOT_OFFSETOF(Type, member)                                          \
    ([]() constexpr -> size_t {                                             \
        _Pragma("GCC diagnostic push")                                      \
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")            \
        return offsetof(Type, member);                                      \
        _Pragma("GCC diagnostic pop")                                       \
    }())

namespace System
{
// Root of every managed class. The C++ virtual table pointer is the class word
// at +0 and the monitor word follows, so the first field lands at +16.
// The virtual functions below are the slots that the runtime copies into the
// tables of the classes it makes at run time (arrays, boxed values): keep
// kVirtualSlotCount in step when adding one.
class Object
{
public:
    static constexpr int kVirtualSlotCount = 4;

    explicit Object(aot::RawTag) {}
    Object() {}

    // Managed objects live only on the collected heap (aot::New, aot::ObjectNew).
    static void* operator new(size_t) = delete;
    static void* operator new[](size_t) = delete;
    static void* operator new(size_t, void* memory) noexcept { return memory; }
    static void operator delete(void*) = delete;

    virtual String* ToString();
    virtual bool Equals(Object* other);
    virtual int32_t GetHashCode();
    virtual void Finalize();

    aot::Class* GetClass() const { return aot::ObjectGetClass(this); }
    Type* GetType();
    static aot::Class* StaticClass();

    void* m_Monitor; // left zero; the allocation clears it
};

// Length in UTF-16 units at +16, the units from +20 (not NUL-terminated).
class String final : public Object
{
public:
    using Super = Object;
    explicit String(aot::RawTag r) : Object(r) {}

    static aot::Class* StaticClass();

    // UTF-8 in; invalid bytes become U+FFFD.
    static String* New(const char* utf8);
    static String* New(const char* utf8, size_t byteLength);
    static String* NewUTF16(const char16_t* units, int32_t length);
    static String* Empty();

    int32_t Length() const { return m_Length; }
    char16_t* Chars() { return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(this) + 20); }
    const char16_t* Chars() const { return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(this) + 20); }

    // Ordinal comparisons.
    bool EqualsString(const String* other) const;
    bool EqualsUTF8(const char* utf8) const;
    static String* Concat(String* a, String* b);
    // Composite formatting: "{index[,alignment][:format]}", "{{" and "}}" for braces;
    // numbers take the standard formats G, F, N, E, D, X and R (AotFormat.cpp).
    static String* Format(String* format, aot::Array<Object*>* arguments);
    static String* Format(String* format, Object* argument0);
    static String* Format(String* format, Object* argument0, Object* argument1);
    static String* Format(String* format, Object* argument0, Object* argument1, Object* argument2);

    String* ToString() override { return this; }
    bool Equals(Object* other) override;
    int32_t GetHashCode() override;

    int32_t m_Length;
};

} // namespace System

// A managed string constant: made once per use site on first use and kept by a static
// (statics are roots of the collector), so repeated evaluation allocates nothing.
#define AOT_STRING(text)                                                  \
    ([]() -> ::System::String* {                                          \
        static ::System::String* const s_Literal = ::System::String::New(text); \
        return s_Literal;                                                 \
    }())

namespace System
{
// One-dimensional array: bounds word at +16 (null), 64-bit length at +24,
// elements from +32. Typed access goes through aot::Array<T>.
class Array : public Object
{
public:
    using Super = Object;
    explicit Array(aot::RawTag r) : Object(r) {}

    static aot::Class* StaticClass();

    int32_t Length() const { return static_cast<int32_t>(m_Length); }
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + 32; }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this) + 32; }

    void* m_Bounds;
    uint64_t m_Length;
};

// Base of boxed structures; a boxed value's bytes start at +16.
class ValueType : public Object
{
public:
    using Super = Object;
    explicit ValueType(aot::RawTag r) : Object(r) {}
    ValueType() {}

    static aot::Class* StaticClass();

    String* ToString() override;
    bool Equals(Object* other) override;
    int32_t GetHashCode() override;
};

class Enum : public ValueType
{
public:
    using Super = ValueType;
    explicit Enum(aot::RawTag r) : ValueType(r) {}
    Enum() {}

    static aot::Class* StaticClass();

    String* ToString() override;
};

// The reflection object of a class; exactly one per class.
class Type : public Object
{
public:
    using Super = Object;
    explicit Type(aot::RawTag r) : Object(r) {}

    static aot::Class* StaticClass();

    String* ToString() override;
    String* get_Name();
    String* get_FullName();
    String* get_Namespace();
    bool IsAssignableFrom(Type* other);
    bool get_IsValueType();
    Type* get_BaseType();
    // The attributes of this class that are instances of attributeType (any attribute
    // for null); with inherit, those of its base classes follow, nearest first.
    aot::Array<Object*>* GetCustomAttributes(Type* attributeType, bool inherit);
    bool IsDefined(Type* attributeType, bool inherit);

    // Reflection (AotReflection.cpp). Binding flags are the core library's values
    // (aot::BindingFlag). Methods are the runtime's records (aot::Method).
    using Object::GetType;
    // "Ns.Outer+Inner" in the core library, or with ", Assembly[, Key=Value ...]" in the
    // image "Assembly.dll"; null (or System.TypeLoadException with throwOnError) when
    // there is no such class or the name is not understood.
    static Type* GetType(String* typeName, bool throwOnError);
    static Type* GetType(String* typeName) { return GetType(typeName, false); }
    bool get_IsPrimitive();
    bool get_IsGenericTypeDefinition();
    // The compiled instance of this generic definition, or one closed from its shared
    // form over reference types; System.NotSupportedException when there is neither.
    Type* MakeGenericType(aot::Array<Type*>* typeArguments);
    // The method of that name, with parameters that take the given types (an exact match
    // first), searched from this class towards the root; null when none.
    aot::Method* GetMethod(String* name, int32_t bindingAttr, aot::Array<Type*>* types);
    // This class's own instance constructor with exactly these parameter types, or null.
    aot::Method* GetConstructor(aot::Array<Type*>* types);
    // Calls the method of that name that takes the arguments (InvokeMethod only; no
    // binder, modifiers, culture or named parameters); its exceptions propagate.
    Object* InvokeMember(String* name, int32_t invokeAttr, Object* binder, Object* target, aot::Array<Object*>* args, Object* modifiers,
                         Object* culture, aot::Array<String*>* namedParameters);

    aot::Class* m_Impl;
};

class Exception : public Object
{
public:
    using Super = Object;
    explicit Exception(aot::RawTag r) : Object(r) {}
    Exception() {}
    explicit Exception(String* message) { m_Message = message; }
    Exception(String* message, Exception* inner)
    {
        m_Message = message;
        m_InnerException = inner;
    }
    // Restores what GetObjectData stored; a null info raises ArgumentNullException.
    Exception(Runtime::Serialization::SerializationInfo* info, Runtime::Serialization::StreamingContext context);

    static aot::Class* StaticClass();

    virtual String* get_Message();
    String* get_StackTrace() { return m_StackTrace; }
    Exception* get_InnerException() { return m_InnerException; }
    int32_t get_HResult() { return m_HResult; }
    void set_HResult(int32_t value) { m_HResult = value; }
    String* ToString() override;
    virtual void GetObjectData(Runtime::Serialization::SerializationInfo* info, Runtime::Serialization::StreamingContext context);

    String* m_Message;
    Exception* m_InnerException;
    String* m_StackTrace;
    int32_t m_HResult;
};
} // namespace System

namespace aot
{
// Typed view of a one-dimensional managed array. It is not a C++ class of the
// object model (the object's dynamic type is System::Array); convert with
// AsObject/FromObject.
template <typename T>
class Array
{
public:
    using ElementType = T;
    static Array* New(int32_t length);
    static Array* FromObject(System::Object* object) { return reinterpret_cast<Array*>(object); }
    System::Array* AsObject() { return reinterpret_cast<System::Array*>(this); }

    int32_t Length() const { return static_cast<int32_t>(m_Length); }
    T* Items() { return reinterpret_cast<T*>(m_Items); }
    const T* Items() const { return reinterpret_cast<const T*>(m_Items); }
    T& operator[](int32_t index)
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint64_t>(m_Length) || index < 0)
            RaiseIndexOutOfRange();
        return Items()[index];
    }
    T* begin() { return Items(); }
    T* end() { return Items() + Length(); }

private:
    void* m_ClassWord;
    void* m_Monitor;
    void* m_Bounds;
    uint64_t m_Length;
    // The elements follow the header, as many as the length says: a flexible member, so
    // that the compiler does not take the array for eight bytes.
    alignas(8) unsigned char m_Items[];
};
} // namespace aot

static_assert(sizeof(void*) == 8, "the managed layouts are those of 64-bit pointers");
static_assert(AOT_OFFSETOF(System::Object, m_Monitor) == 8);
static_assert(sizeof(System::Object) == 16);
static_assert(AOT_OFFSETOF(System::String, m_Length) == 16);
static_assert(AOT_OFFSETOF(System::Array, m_Bounds) == 16);
static_assert(AOT_OFFSETOF(System::Array, m_Length) == 24);
static_assert(sizeof(System::Array) == 32);
static_assert(sizeof(System::ValueType) == 16);
static_assert(AOT_OFFSETOF(System::Type, m_Impl) == 16);
