/*
 * Describes the core library's managed classes to the runtime and implements the C++ bodies of the
 * basic ones: objects, boxed values, enums, types, exceptions, the untyped collections and the
 * serialization store. The AOT_DEFINE_CLASS blocks state flags, fields and methods, and
 * RegisterCorlibClasses walks a table of class getters to put the classes into the core library's
 * image, so a class described here also needs an entry in that table. Boxed values choose their
 * behaviour from their class record at run time. ArrayList carries CollectionBase, and Hashtable
 * carries SerializationInfo, through which an Exception saves and restores its fields.
 */
#include "Platform/AotRuntime/AotCorlib.h"

#include <cinttypes>
#include <cstdio>

#include "Platform/AotRuntime/AotCollections.h"
#include "Platform/AotRuntime/AotCoroutine.h"
#include "Platform/AotRuntime/AotDateTime.h"
#include "Platform/AotRuntime/AotDelegate.h"
#include "Platform/AotRuntime/AotDiagnostics.h"
#include "Platform/AotRuntime/AotGC.h"
#include "Platform/AotRuntime/AotObjectGraph.h"

static_assert(AOT_OFFSETOF(System::Exception, m_Message) == 16);
// ListDefinition below writes these List offsets by hand as 16, 24 and 28, so the C++ template
// must keep the same layout. It is checked for a 4-byte and an 8-byte element type because the
// element type must not move the fields.
static_assert(AOT_OFFSETOF(System::Collections::Generic::List<int32_t>, _items) == 16);
static_assert(AOT_OFFSETOF(System::Collections::Generic::List<int32_t>, _size) == 24);
static_assert(AOT_OFFSETOF(System::Collections::Generic::List<int32_t>, _version) == 28);
static_assert(AOT_OFFSETOF(System::Collections::Generic::List<System::Object*>, _items) == 16);
static_assert(AOT_OFFSETOF(System::Collections::Generic::List<System::Object*>, _size) == 24);

// ---- Root classes ----------------------------------------------------------------------------

AOT_DEFINE_CLASS(System::Object, "System", "Object")
{
    d.Flags(aot::kTypeAttrSerializable);
    // The four virtual methods here are the slots that Object::kVirtualSlotCount counts; a fifth
    // virtual function needs that constant raised as well.
    AOT_METHOD(ToString).Virtual();
    AOT_METHOD(Equals).Virtual();
    AOT_METHOD(GetHashCode).Virtual();
    AOT_METHOD(Finalize).Virtual().Flags(aot::kMethodFamily | aot::kMethodVirtual);
    AOT_METHOD(GetType);
}

AOT_DEFINE_CLASS(System::ValueType, "System", "ValueType")
{
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSerializable);
    AOT_METHOD(ToString).Virtual();
    AOT_METHOD(Equals).Virtual();
    AOT_METHOD(GetHashCode).Virtual();
}

AOT_DEFINE_CLASS(System::Enum, "System", "Enum")
{
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSerializable);
    AOT_METHOD(ToString).Virtual();
}

AOT_DEFINE_CLASS(System::Text::StringBuilder, "System.Text", "StringBuilder")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSerializable);
    // The name in quotes is the one the metadata shows, while the first argument is the C++ member
    // that supplies the offset and type. Either can be renamed without the other, but code that
    // looks the field up by name sees just the quoted one.
    AOT_FIELD_NAMED(m_Chars, "m_ChunkChars").Flags(aot::kFieldPrivate);
    AOT_FIELD_NAMED(m_Length, "m_ChunkLength").Flags(aot::kFieldPrivate);
    AOT_METHOD(get_Length);
    // The signature picks one overload, since the bare name of an overloaded function does not say
    // which address is meant. Self::* is used for instance methods and a plain function pointer
    // for static ones, as with String's Format.
    AOT_METHOD_SIG(Append, System::Text::StringBuilder* (Self::*)(System::String*));
    AOT_METHOD(AppendFormat);
    AOT_METHOD(ToString).Virtual();
}

AOT_DEFINE_CLASS(System::String, "System", "String")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSerializable);
    AOT_FIELD_NAMED(m_Length, "m_stringLength").Flags(aot::kFieldPrivate);
    AOT_METHOD(ToString).Virtual();
    AOT_METHOD(Equals).Virtual();
    AOT_METHOD(GetHashCode).Virtual();
    AOT_METHOD_NAMED(Length, "get_Length");
    AOT_METHOD(Concat);
    // Of the four Format overloads, the one described is the one that takes its arguments as an
    // array; the forms with one to three arguments are left out of this description.
    AOT_METHOD_SIG(Format, System::String* (*)(System::String*, aot::Array<System::Object*>*));
}

AOT_DEFINE_CLASS(System::Array, "System", "Array")
{
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSerializable);
    AOT_METHOD_NAMED(Length, "get_Length");
}

AOT_DEFINE_CLASS(System::Type, "System", "Type")
{
    AOT_FIELD_NAMED(m_Impl, "_impl").Flags(aot::kFieldPrivate);
    AOT_METHOD(ToString).Virtual();
    AOT_METHOD(get_Name);
    AOT_METHOD(get_FullName);
    AOT_METHOD(get_Namespace);
    AOT_METHOD(get_IsValueType);
    AOT_METHOD(get_BaseType);
    // Members left out here, such as MakeGenericType and InvokeMember, can be called directly from
    // C++, but this description does not offer them for lookup by name.
    AOT_METHOD(IsAssignableFrom);
}

AOT_DEFINE_CLASS(System::Exception, "System", "Exception")
{
    d.Flags(aot::kTypeAttrSerializable);
    AOT_FIELD_NAMED(m_Message, "_message").Flags(aot::kFieldPrivate);
    AOT_FIELD_NAMED(m_InnerException, "_innerException").Flags(aot::kFieldPrivate);
    AOT_FIELD_NAMED(m_StackTrace, "_stackTraceString").Flags(aot::kFieldPrivate);
    AOT_FIELD_NAMED(m_HResult, "_HResult").Flags(aot::kFieldPrivate);
    AOT_METHOD(get_Message).Virtual();
    AOT_METHOD(get_HResult);
    AOT_METHOD(GetObjectData).Virtual();
    AOT_METHOD(get_StackTrace);
    AOT_METHOD(get_InnerException);
    AOT_METHOD(ToString).Virtual();
}

// Describes an exception class that adds nothing but the serializable flag: the message, inner
// exception, stack trace and HResult fields are described once, on System.Exception. RaiseByName
// finds a class by its namespace and name and falls back to System.Exception when it is missing,
// so the strings must match exactly and the class must also stand in the table of
// RegisterCorlibClasses.
#define AOT_DEFINE_EXCEPTION(Type, nameSpace, name) \
    AOT_DEFINE_CLASS(Type, nameSpace, name)         \
    {                                               \
        d.Flags(aot::kTypeAttrSerializable);        \
    }

AOT_DEFINE_EXCEPTION(System::SystemException, "System", "SystemException")
AOT_DEFINE_EXCEPTION(System::ArgumentException, "System", "ArgumentException")
AOT_DEFINE_EXCEPTION(System::ArgumentNullException, "System", "ArgumentNullException")
AOT_DEFINE_EXCEPTION(System::ArgumentOutOfRangeException, "System", "ArgumentOutOfRangeException")
AOT_DEFINE_EXCEPTION(System::NullReferenceException, "System", "NullReferenceException")
AOT_DEFINE_EXCEPTION(System::InvalidOperationException, "System", "InvalidOperationException")
AOT_DEFINE_EXCEPTION(System::ObjectDisposedException, "System", "ObjectDisposedException")
AOT_DEFINE_EXCEPTION(System::InvalidCastException, "System", "InvalidCastException")
AOT_DEFINE_EXCEPTION(System::IndexOutOfRangeException, "System", "IndexOutOfRangeException")
AOT_DEFINE_EXCEPTION(System::NotSupportedException, "System", "NotSupportedException")
AOT_DEFINE_EXCEPTION(System::NotImplementedException, "System", "NotImplementedException")
AOT_DEFINE_EXCEPTION(System::FormatException, "System", "FormatException")
AOT_DEFINE_EXCEPTION(System::ArithmeticException, "System", "ArithmeticException")
AOT_DEFINE_EXCEPTION(System::OverflowException, "System", "OverflowException")
AOT_DEFINE_EXCEPTION(System::DivideByZeroException, "System", "DivideByZeroException")
AOT_DEFINE_EXCEPTION(System::OutOfMemoryException, "System", "OutOfMemoryException")
AOT_DEFINE_EXCEPTION(System::MemberAccessException, "System", "MemberAccessException")
AOT_DEFINE_EXCEPTION(System::MissingMemberException, "System", "MissingMemberException")
AOT_DEFINE_EXCEPTION(System::MissingMethodException, "System", "MissingMethodException")
AOT_DEFINE_EXCEPTION(System::TypeLoadException, "System", "TypeLoadException")
AOT_DEFINE_EXCEPTION(System::Security::SecurityException, "System.Security", "SecurityException")
AOT_DEFINE_EXCEPTION(System::Collections::Generic::KeyNotFoundException, "System.Collections.Generic", "KeyNotFoundException")
AOT_DEFINE_EXCEPTION(System::Runtime::InteropServices::MarshalDirectiveException, "System.Runtime.InteropServices", "MarshalDirectiveException")
AOT_DEFINE_EXCEPTION(System::Runtime::Serialization::SerializationException, "System.Runtime.Serialization", "SerializationException")

AOT_DEFINE_CLASS(System::Runtime::Serialization::StreamingContext, "System.Runtime.Serialization", "StreamingContext")
{
    AOT_FIELD_NAMED(m_State, "m_state").Flags(aot::kFieldPrivate);
    AOT_FIELD_NAMED(m_Additional, "m_additionalContext").Flags(aot::kFieldPrivate);
}

AOT_DEFINE_CLASS(System::Runtime::Serialization::SerializationInfo, "System.Runtime.Serialization", "SerializationInfo")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(m_Values).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_MemberCount);
    // AddValue is overloaded for Object* and int32_t; only the Object* form is described, and the
    // other one boxes its number and ends up in it.
    AOT_METHOD_SIG(AddValue, void (Self::*)(System::String*, System::Object*));
    AOT_METHOD(GetValue);
}

AOT_DEFINE_CLASS(System::Attribute, "System", "Attribute")
{
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSerializable);
}
AOT_DEFINE_CLASS(System::SerializableAttribute, "System", "SerializableAttribute") {}
AOT_DEFINE_CLASS(System::NonSerializedAttribute, "System", "NonSerializedAttribute") {}

AOT_DEFINE_CLASS(System::IDisposable, "System", "IDisposable")
{
    AOT_METHOD(Dispose);
}
AOT_DEFINE_CLASS(System::Collections::IEnumerator, "System.Collections", "IEnumerator")
{
    AOT_METHOD(MoveNext);
    AOT_METHOD(get_Current);
    AOT_METHOD(Reset);
}
AOT_DEFINE_CLASS(System::Collections::IEnumerable, "System.Collections", "IEnumerable")
{
    AOT_METHOD(GetEnumerator);
}
AOT_DEFINE_CLASS(System::Collections::ICollection, "System.Collections", "ICollection")
{
    // An interface names just its direct parent. The chain runs from IList or IDictionary through
    // ICollection to IEnumerable, and a class such as ArrayList names only the most derived one,
    // IList.
    d.Interface<System::Collections::IEnumerable>();
    AOT_METHOD(get_Count);
}
AOT_DEFINE_CLASS(System::Collections::IList, "System.Collections", "IList")
{
    d.Interface<System::Collections::ICollection>();
    AOT_METHOD(get_Item);
    AOT_METHOD(set_Item);
    AOT_METHOD(Add);
    AOT_METHOD(Clear);
}
AOT_DEFINE_CLASS(System::Collections::IDictionary, "System.Collections", "IDictionary")
{
    d.Interface<System::Collections::ICollection>();
    AOT_METHOD(get_Item);
    AOT_METHOD(set_Item);
    AOT_METHOD(Add);
    AOT_METHOD(Contains);
    AOT_METHOD(Remove);
}

AOT_DEFINE_CLASS(System::Math, "System", "Math")
{
    // Abstract together with sealed is how metadata expresses a static class: it can be neither
    // instantiated nor derived from.
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSealed);
    AOT_METHOD_SIG(Abs, double (*)(double));
    AOT_METHOD_SIG(Abs, int32_t (*)(int32_t));
    AOT_METHOD_SIG(Max, double (*)(double, double));
    AOT_METHOD_SIG(Max, int32_t (*)(int32_t, int32_t));
    AOT_METHOD_SIG(Min, double (*)(double, double));
    AOT_METHOD_SIG(Min, int32_t (*)(int32_t, int32_t));
    AOT_METHOD(Sqrt);
    AOT_METHOD(Pow);
    AOT_METHOD(Floor);
    AOT_METHOD(Ceiling);
    AOT_METHOD(Round);
    AOT_METHOD(Sin);
    AOT_METHOD(Cos);
    AOT_METHOD(Tan);
    AOT_METHOD(Asin);
    AOT_METHOD(Acos);
    AOT_METHOD(Atan);
    AOT_METHOD(Atan2);
    AOT_METHOD(Exp);
    AOT_METHOD(Log);
    AOT_METHOD(Log10);
    AOT_METHOD(Sign);
}

AOT_DEFINE_CLASS(System::Collections::ArrayList, "System.Collections", "ArrayList")
{
    d.Flags(aot::kTypeAttrSerializable);
    d.Interface<System::Collections::IList>();
    AOT_FIELD(_items).Flags(aot::kFieldPrivate);
    AOT_FIELD(_size).Flags(aot::kFieldPrivate);
    AOT_FIELD(_version).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_Count);
    AOT_METHOD(get_Item);
    AOT_METHOD(set_Item);
    AOT_METHOD(Add);
    AOT_METHOD(Clear);
    AOT_METHOD(IndexOf);
    AOT_METHOD(Contains);
    AOT_METHOD(Insert);
    AOT_METHOD(RemoveAt);
    AOT_METHOD(Remove);
    AOT_METHOD(ToArray);
}

AOT_DEFINE_CLASS(System::Collections::CollectionBase, "System.Collections", "CollectionBase")
{
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSerializable);
    d.Interface<System::Collections::ICollection>();
    AOT_FIELD(list).Flags(aot::kFieldPrivate);
    // The list field is private, so derived collections reach their storage through this family
    // method, which also creates the list on first use.
    AOT_METHOD(get_InnerList).Flags(aot::kMethodFamily);
    AOT_METHOD(get_Count);
    AOT_METHOD(Clear);
    AOT_METHOD(RemoveAt);
}

AOT_DEFINE_CLASS(System::Collections::Hashtable, "System.Collections", "Hashtable")
{
    d.Flags(aot::kTypeAttrSerializable);
    d.Interface<System::Collections::IDictionary>();
    // Keys and values are parallel arrays: slot i of one belongs to slot i of the other. m_Count
    // is the number of live entries, while m_Used also counts slots that hold the mark of a
    // removed key. So m_Used is never below m_Count, and the two differ by the number of such
    // marks.
    AOT_FIELD(m_Keys).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Values).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Count).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Used).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_Count);
    AOT_METHOD(get_Item);
    AOT_METHOD(set_Item);
    AOT_METHOD(Add);
    AOT_METHOD(ContainsKey);
    AOT_METHOD(Contains);
    AOT_METHOD(Remove);
    AOT_METHOD(Clear);
    AOT_METHOD(GetKeys);
}

namespace aot
{
// Builds the metadata of the open List`1 by hand, because no single C++ class stands for the
// generic definition. The function-local static makes this happen once, and later calls return the
// same record. It does not add the class to an image; RegisterCorlibClasses does that.
Class* ListDefinition()
{
    static Class* definition = [] {
        std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
        // The type parameter T is a class record of its own kind with no instance size. It is
        // finished before ArrayClassOf(parameter) uses it to form T[], the type of _items.
        Class* parameter = NewClass("", "T");
        parameter->kind = kClassKindGenericParameter;
        parameter->flags = 0;
        parameter->byvalType.typeCode = kTypeVar;
        parameter->byrefType.typeCode = kTypeVar;
        parameter->instanceSize = 0;
        FinishClass(parameter);

        Class* klass = NewClass("System.Collections.Generic", "List`1");
        klass->parent = System::Object::StaticClass();
        klass->flags |= kTypeAttrSerializable;
        klass->genericParameterCount = 1;
        // 16 bytes of object header, then _items at 16, _size at 24, _version at 28 and _syncRoot
        // at 32, whose 8 bytes end at 40. Adding a field means changing this sum together with the
        // offsets below.
        klass->instanceSize = 40;
        Class* int32Class = PrimitiveClass(kTypeI4);
        // Static, so that the address handed to AddField for the literal's value stays valid after
        // the lambda returns.
        static const int32_t kDefaultCapacity = 4;
        AddField(klass, "_defaultCapacity", &int32Class->byvalType, 0, kFieldPrivate | kFieldStatic | kFieldLiteral, const_cast<int32_t*>(&kDefaultCapacity));
        AddField(klass, "_items", &ArrayClassOf(parameter)->byvalType, 16, kFieldPrivate, nullptr);
        AddField(klass, "_size", &int32Class->byvalType, 24, kFieldPrivate, nullptr);
        AddField(klass, "_version", &int32Class->byvalType, 28, kFieldPrivate, nullptr);
        AddField(klass, "_syncRoot", &System::Object::StaticClass()->byvalType, 32, kFieldPrivate | kFieldNotSerialized, nullptr);
        FinishClass(klass);
        return klass;
    }();
    return definition;
}

// Returns the generic definition of that name, making it on the first request, so that repeated
// calls give the same Class pointer. The search compares only namespace and name; parameterCount
// matters just when the definition is created, and must agree with the number after the backtick,
// as in "Dictionary`2" with 2.
Class* CorlibGenericDefinition(const char* nameSpace, const char* name, int32_t parameterCount)
{
    // The lock covers both the search and the insertion. Without it two threads could each miss
    // the entry and create two definitions of one name.
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    static std::vector<Class*> s_Definitions;
    for (Class* klass : s_Definitions)
        if (klass->nameSpace == nameSpace && klass->name == name)
            return klass;
    Class* klass = NewGenericDefinition(nameSpace, name, parameterCount);
    klass->flags |= kTypeAttrSerializable;
    s_Definitions.push_back(klass); // the core library's registration adds it to the image
    return klass;
}

void RegisterTextClasses(Image* corlib); // AotText.cpp

// Fills the core library's image in three steps: primitives, the classes of the table, then the
// text classes, which have their own registration function.
void RegisterCorlibClasses(Image* corlib)
{
    // String and object are not in this list although they have type codes, because they have full
    // class descriptions and come in through the table below.
    static const TypeCode kPrimitives[] = {kTypeVoid, kTypeBoolean, kTypeChar, kTypeI1, kTypeU1, kTypeI2, kTypeU2, kTypeI4,
                                           kTypeU4,   kTypeI8,      kTypeU8,   kTypeR4, kTypeR8, kTypeI,  kTypeU};
    // The entries are getters and not Class pointers, so building the table creates no class. A
    // getter that needs arguments, as the generic definitions do, is wrapped in a lambda without
    // captures, which converts to the same plain function pointer type.
    Class* (*const kClasses[])() = {
        &System::Object::StaticClass,
        &System::ValueType::StaticClass,
        &System::Enum::StaticClass,
        &System::String::StaticClass,
        &System::Array::StaticClass,
        &System::Type::StaticClass,
        &System::Exception::StaticClass,
        &System::SystemException::StaticClass,
        &System::ArgumentException::StaticClass,
        &System::ArgumentNullException::StaticClass,
        &System::ArgumentOutOfRangeException::StaticClass,
        &System::NullReferenceException::StaticClass,
        &System::InvalidOperationException::StaticClass,
        &System::ObjectDisposedException::StaticClass,
        &System::InvalidCastException::StaticClass,
        &System::IndexOutOfRangeException::StaticClass,
        &System::NotSupportedException::StaticClass,
        &System::NotImplementedException::StaticClass,
        &System::FormatException::StaticClass,
        &System::ArithmeticException::StaticClass,
        &System::OverflowException::StaticClass,
        &System::DivideByZeroException::StaticClass,
        &System::OutOfMemoryException::StaticClass,
        &System::MemberAccessException::StaticClass,
        &System::MissingMemberException::StaticClass,
        &System::MissingMethodException::StaticClass,
        &System::Security::SecurityException::StaticClass,
        &System::Collections::Generic::KeyNotFoundException::StaticClass,
        &System::Runtime::InteropServices::MarshalDirectiveException::StaticClass,
        &System::Runtime::Serialization::SerializationException::StaticClass,
        &System::Runtime::Serialization::StreamingContext::StaticClass,
        &System::Runtime::Serialization::SerializationInfo::StaticClass,
        &System::Attribute::StaticClass,
        &System::SerializableAttribute::StaticClass,
        &System::NonSerializedAttribute::StaticClass,
        &System::IDisposable::StaticClass,
        &System::Collections::IEnumerator::StaticClass,
        &System::Collections::IEnumerable::StaticClass,
        &System::Collections::ICollection::StaticClass,
        &System::Collections::IList::StaticClass,
        &System::Collections::IDictionary::StaticClass,
        &System::Math::StaticClass,
        &System::DateTime::StaticClass,
        &System::Collections::ArrayList::StaticClass,
        &System::Collections::Hashtable::StaticClass,
        &System::Collections::CollectionBase::StaticClass,
        &System::Text::StringBuilder::StaticClass,
        &System::Delegate::StaticClass,
        &System::MulticastDelegate::StaticClass,
        &aot::Iterator::StaticClass,
        &ListDefinition,
        [] { return CorlibGenericDefinition("System.Collections.Generic", "Dictionary`2", 2); },
        [] { return CorlibGenericDefinition("System.Collections.Generic", "Stack`1", 1); },
        &System::TypeLoadException::StaticClass,
        &System::Diagnostics::StackFrame::StaticClass,
        &System::Diagnostics::StackTrace::StaticClass,
        &System::UnhandledExceptionEventArgs::StaticClass,
        &System::UnhandledExceptionEventHandler::StaticClass,
        &System::AppDomain::StaticClass,
        &aot::Closure::StaticClass,
        &System::GC::StaticClass,
        &System::IO::IOException::StaticClass,
        &System::IO::FileNotFoundException::StaticClass,
        &System::IO::Stream::StaticClass,
        &System::IO::FileStream::StaticClass,
        &System::IO::MemoryStream::StaticClass,
        &System::IO::File::StaticClass,
        &System::IO::Directory::StaticClass,
        &System::Runtime::Serialization::ObjectGraphSerializer::StaticClass,
    };
    for (TypeCode code : kPrimitives)
        ImageAddClass(corlib, PrimitiveClass(code));
    for (Class* (*getter)() : kClasses)
        ImageAddClass(corlib, getter());
    RegisterTextClasses(corlib);
}
} // namespace aot

// ---- Object -----------------------------------------------------------------------------------

namespace System
{
// Default text is the full class name. An object whose class cannot be determined is reported as
// "System.Object" and does not fail.
String* Object::ToString()
{
    aot::Class* klass = GetClass();
    return String::New(klass != nullptr ? klass->fullName.c_str() : "System.Object");
}

// Identity comparison; String and ValueType override it to compare contents. A class that
// overrides this must override GetHashCode to match, or Hashtable will look for equal keys in
// different places.
bool Object::Equals(Object* other)
{
    return this == other;
}

// Derives the hash from the address, in keeping with the identity comparison in Equals. The shift
// drops the three low bits, which are zero for objects aligned to 8 bytes, and the xor folds the
// upper half in before the cut to 32 bits. The value holds only as long as the object stays at its
// address.
int32_t Object::GetHashCode()
{
    uint64_t x = reinterpret_cast<uintptr_t>(this) >> 3;
    return static_cast<int32_t>(x ^ (x >> 32));
}

// Empty default that gives derived classes a slot to override.
void Object::Finalize() {}

Type* Object::GetType()
{
    // Inside a base class's constructor the object is already of its own class.
    return aot::ClassGetSystemType(aot::ObjectGetRuntimeClass(this));
}

// ---- Value types --------------------------------------------------------------------------------

namespace
{
// Reads a 1, 2, 4 or 8 byte integer and extends its sign to 64 bits, so that values of different
// widths can be handled as one type. A size other than 1, 2 or 4 is read as 8 bytes, so the caller
// must pass a real integer width.
int64_t ReadSigned(const void* p, int32_t size)
{
    switch (size)
    {
        case 1: return *static_cast<const int8_t*>(p);
        case 2: return *static_cast<const int16_t*>(p);
        case 4: return *static_cast<const int32_t*>(p);
        default: return *static_cast<const int64_t*>(p);
    }
}
} // namespace

// Turns a boxed value into text: a function supplied by the class comes first, then the built-in
// rule for a primitive type code, and the full class name for everything else, such as a structure
// without its own text function.
String* ValueType::ToString()
{
    aot::Class* klass = GetClass();
    const void* value = aot::Unbox(this);
    if (klass == nullptr)
        return Object::ToString();
    if (klass->valueToString != nullptr)
        return klass->valueToString(aot::Unbox(this));
    switch (klass->byvalType.typeCode)
    {
        case aot::kTypeBoolean: return String::New(*static_cast<const uint8_t*>(value) != 0 ? "True" : "False");
        case aot::kTypeChar: return String::NewUTF16(static_cast<const char16_t*>(value), 1);
        case aot::kTypeI1: return Int64ToString(*static_cast<const int8_t*>(value));
        case aot::kTypeU1: return Int64ToString(*static_cast<const uint8_t*>(value));
        case aot::kTypeI2: return Int64ToString(*static_cast<const int16_t*>(value));
        case aot::kTypeU2: return Int64ToString(*static_cast<const uint16_t*>(value));
        case aot::kTypeI4: return Int64ToString(*static_cast<const int32_t*>(value));
        // An unsigned 32-bit value fits into int64_t, so 4294967295 prints correctly through the
        // signed helper.
        case aot::kTypeU4: return Int64ToString(*static_cast<const uint32_t*>(value));
        case aot::kTypeI8: return Int64ToString(*static_cast<const int64_t*>(value));
        case aot::kTypeI:
        case aot::kTypeU: return Int64ToString(*static_cast<const int64_t*>(value));
        // The upper half of this range does not fit into int64_t: 18446744073709551615 would come
        // out as -1. It is therefore printed as unsigned here; its 20 digits fit well within the
        // buffer.
        case aot::kTypeU8:
        {
            char buffer[32];
            std::snprintf(buffer, sizeof(buffer), "%" PRIu64, *static_cast<const uint64_t*>(value));
            return String::New(buffer);
        }
        case aot::kTypeR4: return SingleToString(*static_cast<const float*>(value));
        case aot::kTypeR8: return DoubleToString(*static_cast<const double*>(value));
        default: return String::New(klass->fullName.c_str());
    }
}

bool ValueType::Equals(Object* other)
{
    // A comparison supplied by the class takes over entirely. It runs before the null and class
    // checks below, so it receives other as it came and has to deal with null and with foreign
    // classes itself.
    if (aot::Class* klass = GetClass(); klass != nullptr && klass->valueEquals != nullptr)
        return klass->valueEquals(aot::Unbox(this), other);
    if (other == nullptr || other->GetClass() != GetClass())
        return false;
    // instanceSize includes the 16-byte object header, so a boxed int32 with an instance size of
    // 20 compares 4 bytes.
    size_t size = static_cast<size_t>(GetClass()->instanceSize - aot::kObjectHeaderSize);
    return std::memcmp(aot::Unbox(this), aot::Unbox(other), size) == 0;
}

// Hashes the same bytes that the default Equals compares, so values equal by that rule also hash
// alike. A class that supplies valueEquals needs a valueGetHashCode that agrees with it, otherwise
// the two rules can part.
int32_t ValueType::GetHashCode()
{
    aot::Class* klass = GetClass();
    if (klass != nullptr && klass->valueGetHashCode != nullptr)
        return klass->valueGetHashCode(aot::Unbox(this));
    // Without a class record the size is unknown; zero skips the loop and yields the starting
    // value, instead of reading past the object.
    size_t size = klass != nullptr ? static_cast<size_t>(klass->instanceSize - aot::kObjectHeaderSize) : 0;
    const auto* bytes = static_cast<const uint8_t*>(aot::Unbox(this));
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return static_cast<int32_t>(hash);
}

// Finds the name of the literal whose value equals this one. Where two literals share a value, the
// first in field order wins. A value without a literal is printed as a number: with literals 1 and
// 2 only, the combination 3 gives "3".
String* Enum::ToString()
{
    aot::Class* klass = GetClass();
    if (klass == nullptr || klass->enumUnderlying == nullptr)
        return ValueType::ToString();
    // The width comes from the underlying type, not from the enum: an int32 instance size of 20
    // less the header of 16 gives 4.
    int32_t size = klass->enumUnderlying->instanceSize - aot::kObjectHeaderSize;
    int64_t value = ReadSigned(aot::Unbox(this), size);
    // The literal flag skips the instance field that holds the value itself. Both sides are read
    // with the same width and sign extension, so a byte of 200 becomes -56 on each side and still
    // matches.
    for (const aot::Field* field : klass->fields)
        if ((field->flags & aot::kFieldLiteral) != 0 && field->staticAddress != nullptr && ReadSigned(field->staticAddress, size) == value)
            return String::New(field->name.c_str());
    return Int64ToString(value);
}

// ---- Type --------------------------------------------------------------------------------------------

String* Type::ToString()
{
    return get_FullName();
}
String* Type::get_Name()
{
    return String::New(m_Impl != nullptr ? m_Impl->name.c_str() : "");
}
// Like the name and namespace getters, gives an empty string and not null for a type object that
// has no class attached.
String* Type::get_FullName()
{
    return String::New(m_Impl != nullptr ? m_Impl->fullName.c_str() : "");
}
String* Type::get_Namespace()
{
    return String::New(m_Impl != nullptr ? m_Impl->nameSpace.c_str() : "");
}
bool Type::get_IsValueType()
{
    return aot::ClassIsValueType(m_Impl);
}
Type* Type::get_BaseType()
{
    return aot::ClassGetSystemType(aot::ClassGetParent(m_Impl));
}
// The direction is easy to get backwards: this type is the target and other is the source, so
// other's class must derive from this one. A null other is simply not assignable.
bool Type::IsAssignableFrom(Type* other)
{
    return other != nullptr && aot::ClassIsSubclassOf(other->m_Impl, m_Impl);
}

// Collects matching attributes from this class and, with inherit, from its bases. Repeats are not
// filtered: an attribute type present on both a class and its base is returned twice, the nearest
// first. Without a match the result is an empty array, not null.
aot::Array<Object*>* Type::GetCustomAttributes(Type* attributeType, bool inherit)
{
    aot::Class* wanted = attributeType != nullptr ? attributeType->m_Impl : nullptr;
    std::vector<Object*> found;
    // Without inherit the step expression yields null, so the loop ends after this class.
    for (aot::Class* klass = m_Impl; klass != nullptr; klass = inherit ? klass->parent : nullptr)
        for (Object* attribute : aot::ClassGetAttributes(klass))
            if (wanted == nullptr || aot::ClassIsSubclassOf(attribute->GetClass(), wanted))
                found.push_back(attribute); // attribute objects are kept alive by the metadata
    auto* result = aot::Array<Object*>::New(static_cast<int32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        result->Items()[i] = found[i];
    return result;
}

bool Type::IsDefined(Type* attributeType, bool inherit)
{
    // Null is an error here, whereas GetCustomAttributes takes it to mean any attribute.
    if (attributeType == nullptr)
        aot::RaiseArgumentNull("attributeType");
    for (aot::Class* klass = m_Impl; klass != nullptr; klass = inherit ? klass->parent : nullptr)
        if (aot::ClassHasAttribute(klass, attributeType->m_Impl))
            return true;
    return false;
}

// ---- Exception ---------------------------------------------------------------------------------------

String* Exception::get_Message()
{
    if (m_Message != nullptr)
        return m_Message;
    aot::Class* klass = GetClass();
    std::string text = "Exception of type '" + (klass != nullptr ? klass->fullName : std::string("System.Exception")) + "' was thrown.";
    return String::New(text.c_str());
}

Exception::Exception(Runtime::Serialization::SerializationInfo* info, Runtime::Serialization::StreamingContext)
{
    if (info == nullptr)
        aot::RaiseArgumentNull("info");
    // The names must match those GetObjectData writes, letter for letter. A missing one raises
    // SerializationException from GetValue, so data without an "InnerException" entry is rejected,
    // while an entry that holds null counts as present. "ClassName" is written but not needed
    // here.
    m_Message = info->GetString(String::New("Message"));
    m_InnerException = aot::CastClass<Exception*>(info->GetValue(String::New("InnerException")));
    m_StackTrace = info->GetString(String::New("StackTraceString"));
    m_HResult = info->GetInt32(String::New("HResult"));
}

// Stores the fields under the names that the restoring constructor reads. A new field has to be
// added in both places.
void Exception::GetObjectData(Runtime::Serialization::SerializationInfo* info, Runtime::Serialization::StreamingContext)
{
    if (info == nullptr)
        aot::RaiseArgumentNull("info");
    aot::Class* klass = GetClass();
    info->AddValue(String::New("ClassName"), String::New(klass != nullptr ? klass->fullName.c_str() : "System.Exception"));
    // The raw field is stored, not get_Message(), so an exception without a message is saved with
    // null and not with its generated default text.
    info->AddValue(String::New("Message"), m_Message);
    info->AddValue(String::New("InnerException"), m_InnerException);
    info->AddValue(String::New("StackTraceString"), m_StackTrace);
    // This picks the int32_t overload, which boxes the number; GetInt32 later insists on exactly
    // that class.
    info->AddValue(String::New("HResult"), m_HResult);
}

// Builds "Class: message ---> inner text", then a line break and the stack trace. The inner
// exception is rendered by its own ToString, so a chain unfolds recursively, and an inner stack
// trace appears before the outer one.
String* Exception::ToString()
{
    aot::Class* klass = GetClass();
    std::string text = klass != nullptr ? klass->fullName : "System.Exception";
    // Goes through the virtual getter, so an overridden message is honoured. An empty message
    // drops the ": " as well.
    std::string message = aot::StringToUTF8(get_Message());
    if (!message.empty())
        text.append(": ").append(message);
    if (m_InnerException != nullptr)
        text.append(" ---> ").append(aot::StringToUTF8(m_InnerException->ToString()));
    if (m_StackTrace != nullptr && m_StackTrace->Length() > 0)
        text.append("\n").append(aot::StringToUTF8(m_StackTrace));
    return String::New(text.c_str());
}
} // namespace System

// ---- ArrayList -------------------------------------------------------------------------------------------

namespace System::Collections
{
Object* ArrayList::get_Item(int32_t index)
{
    // The unsigned comparison catches negative indices too: -1 becomes 4294967295. A list that has
    // no array yet has size 0, so it raises here before _items is touched.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
        aot::RaiseArgumentOutOfRange("index");
    return _items->Items()[index];
}

void ArrayList::set_Item(int32_t index, Object* value)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
        aot::RaiseArgumentOutOfRange("index");
    _items->Items()[index] = value;
    ++_version;
}

int32_t ArrayList::Add(Object* value)
{
    // Insert has already raised _size when it returns, so _size - 1 is the index of the new
    // element.
    Insert(_size, value);
    return _size - 1;
}

void ArrayList::Clear()
{
    // The references are wiped so that the kept array does not hold the removed objects alive.
    // Capacity stays, and a list that never had an array is left alone.
    if (_size > 0)
        std::memset(static_cast<void*>(_items->Items()), 0, sizeof(Object*) * static_cast<size_t>(_size));
    _size = 0;
    ++_version;
}

int32_t ArrayList::IndexOf(Object* value)
{
    for (int32_t i = 0; i < _size; ++i)
        if (aot::DefaultEquals(_items->Items()[i], value))
            return i;
    return -1;
}

// Every addition passes through here. An index equal to _size is allowed and appends; anything
// beyond it, or negative, raises before the list changes.
void ArrayList::Insert(int32_t index, Object* value)
{
    if (static_cast<uint32_t>(index) > static_cast<uint32_t>(_size))
        aot::RaiseArgumentOutOfRange("index");
    int32_t capacity = _items != nullptr ? _items->Length() : 0;
    if (_size == capacity)
    {
        // Capacity goes 0, 4, 8, 16 and so on. The array is replaced by a new one, so a pointer to
        // the old items must not be kept across an insertion; that is why items is fetched only
        // after this block.
        auto* grown = aot::Array<Object*>::New(capacity == 0 ? 4 : capacity * 2);
        if (_size > 0)
            std::memcpy(static_cast<void*>(grown->Items()), _items->Items(), sizeof(Object*) * static_cast<size_t>(_size));
        _items = grown;
    }
    Object** items = _items->Items();
    // The ranges overlap, hence memmove. With size 5 and index 2 three references move up by one;
    // for an append the count is zero.
    std::memmove(static_cast<void*>(items + index + 1), items + index, sizeof(Object*) * static_cast<size_t>(_size - index));
    items[index] = value;
    ++_size;
    ++_version;
}

void ArrayList::RemoveAt(int32_t index)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
        aot::RaiseArgumentOutOfRange("index");
    Object** items = _items->Items();
    // Reducing the size first makes the count below right: removing index 1 of 5 leaves a size of
    // 4 and moves 3 references. It also makes _size the index of the vacated last slot, which is
    // then cleared so that it keeps no object alive.
    --_size;
    std::memmove(static_cast<void*>(items + index), items + index + 1, sizeof(Object*) * static_cast<size_t>(_size - index));
    items[_size] = nullptr;
    ++_version;
}

// Removes the first match only and does nothing, not even a version change, when there is none.
void ArrayList::Remove(Object* value)
{
    int32_t index = IndexOf(value);
    if (index >= 0)
        RemoveAt(index);
}

aot::Array<Object*>* ArrayList::ToArray()
{
    // The copy has exactly _size elements, not the capacity. The size check also keeps a list
    // without an array from being dereferenced.
    auto* copy = aot::Array<Object*>::New(_size);
    if (_size > 0)
        std::memcpy(static_cast<void*>(copy->Items()), _items->Items(), sizeof(Object*) * static_cast<size_t>(_size));
    return copy;
}

// ---- Hashtable ---------------------------------------------------------------------------------------------

int32_t Hashtable::FindSlot(Object* key, int32_t hash)
{
    // Returns the slot holding the key, or -(first free slot) - 1.
    int32_t capacity = m_Keys->Length();
    // The table's own address marks a removed key. It is not null and is a valid object reference,
    // so it can sit in the scanned key array without allocating a special object.
    auto* removed = reinterpret_cast<Object*>(this);
    int32_t firstFree = -1;
    // The cast keeps the slot in range for negative hashes: -1 becomes 4294967295, which gives
    // slot 7 of 8.
    uint32_t index = static_cast<uint32_t>(hash) % static_cast<uint32_t>(capacity);
    for (int32_t probe = 0; probe < capacity; ++probe, index = (index + 1) % static_cast<uint32_t>(capacity))
    {
        Object* slotKey = m_Keys->Items()[index];
        // A slot that was never used ends the probe chain, so the key is absent. An earlier
        // removed slot is preferred for reuse. The encoding keeps a free slot 0 apart from a found
        // slot 0: free slot 0 returns -1 and free slot 2 returns -3.
        if (slotKey == nullptr)
            return -(firstFree >= 0 ? firstFree : static_cast<int32_t>(index)) - 1;
        if (slotKey == removed)
        {
            // Only the first removed slot is remembered, and the search must go on, because the
            // key may still lie further along the chain.
            if (firstFree < 0)
                firstFree = static_cast<int32_t>(index);
            continue;
        }
        if (aot::DefaultEquals(slotKey, key))
            return static_cast<int32_t>(index);
    }
    return -(firstFree >= 0 ? firstFree : 0) - 1;
}

// Moves the live entries into fresh arrays and leaves the removal marks behind. It is also how the
// first arrays come into being.
void Hashtable::Rehash(int32_t capacity)
{
    aot::Array<Object*>* oldKeys = m_Keys;
    aot::Array<Object*>* oldValues = m_Values;
    m_Keys = aot::Array<Object*>::New(capacity);
    m_Values = aot::Array<Object*>::New(capacity);
    // Both counters restart at zero because Insert counts each entry again. The capacity passed in
    // leaves enough room that these nested insertions do not start another rehash.
    m_Count = 0;
    m_Used = 0;
    if (oldKeys == nullptr)
        return;
    auto* removed = reinterpret_cast<Object*>(this);
    for (int32_t i = 0; i < oldKeys->Length(); ++i)
    {
        Object* key = oldKeys->Items()[i];
        if (key != nullptr && key != removed)
            Insert(key, oldValues->Items()[i], true);
    }
}

void Hashtable::Insert(Object* key, Object* value, bool add)
{
    if (key == nullptr)
        aot::RaiseArgumentNull("key");
    // At most three quarters of the slots may be in use, marks included, so a probe is certain to
    // meet an empty slot. With 8 slots the seventh use triggers the rehash (7 * 4 = 28 > 24). The
    // size doubles only if live entries need it: 6 live ones give 28 > 16 and 16 slots, while 3
    // live ones and 3 marks give 16 > 16, which is false, so the table keeps 8 slots and just
    // sheds the marks.
    if (m_Keys == nullptr || (m_Used + 1) * 4 > m_Keys->Length() * 3)
        Rehash(m_Keys == nullptr ? 8 : (m_Count + 1) * 4 > m_Keys->Length() * 2 ? m_Keys->Length() * 2 : m_Keys->Length());
    // The lookup must come after the rehash, since a slot number is valid only for the current
    // arrays.
    int32_t slot = FindSlot(key, key->GetHashCode());
    if (slot >= 0)
    {
        if (add)
            aot::RaiseArgument("Item has already been added.");
        // Overwriting replaces the value alone; the key object stored first stays in place.
        m_Values->Items()[slot] = value;
        return;
    }
    slot = -slot - 1;
    // A slot that holds a removal mark is already counted in m_Used, so only a fresh slot adds to
    // it.
    if (m_Keys->Items()[slot] == nullptr)
        ++m_Used;
    m_Keys->Items()[slot] = key;
    m_Values->Items()[slot] = value;
    ++m_Count;
}

// Returns null both for a missing key and for a key stored with a null value; ContainsKey tells
// the two apart.
Object* Hashtable::get_Item(Object* key)
{
    if (key == nullptr)
        aot::RaiseArgumentNull("key");
    if (m_Keys == nullptr)
        return nullptr;
    int32_t slot = FindSlot(key, key->GetHashCode());
    return slot >= 0 ? m_Values->Items()[slot] : nullptr;
}

void Hashtable::set_Item(Object* key, Object* value)
{
    Insert(key, value, false);
}

void Hashtable::Add(Object* key, Object* value)
{
    Insert(key, value, true);
}

bool Hashtable::ContainsKey(Object* key)
{
    if (key == nullptr)
        aot::RaiseArgumentNull("key");
    return m_Keys != nullptr && FindSlot(key, key->GetHashCode()) >= 0;
}

void Hashtable::Remove(Object* key)
{
    if (key == nullptr)
        aot::RaiseArgumentNull("key");
    if (m_Keys == nullptr)
        return;
    int32_t slot = FindSlot(key, key->GetHashCode());
    if (slot < 0)
        return;
    // The mark replaces the key because null would cut the probe chain: if two keys with hash 10
    // sit in slots 2 and 3 of 8, clearing slot 2 would make the one in slot 3 unreachable. m_Used
    // is left as it is, since the slot still lengthens probes until a rehash.
    m_Keys->Items()[slot] = reinterpret_cast<Object*>(this);
    m_Values->Items()[slot] = nullptr;
    --m_Count;
}

// Unlike ArrayList, this drops the arrays themselves; the next insertion starts again with 8
// slots.
void Hashtable::Clear()
{
    m_Keys = nullptr;
    m_Values = nullptr;
    m_Count = 0;
    m_Used = 0;
}

// Returns a separate array in slot order, not insertion order, so the caller may change the table
// while walking it. m_Count is exactly the number of keys that pass the filter below.
aot::Array<Object*>* Hashtable::GetKeys()
{
    auto* keys = aot::Array<Object*>::New(m_Count);
    int32_t n = 0;
    auto* removed = reinterpret_cast<Object*>(this);
    if (m_Keys != nullptr)
        for (int32_t i = 0; i < m_Keys->Length(); ++i)
            if (Object* key = m_Keys->Items()[i]; key != nullptr && key != removed)
                keys->Items()[n++] = key;
    return keys;
}
} // namespace System::Collections

// ---- CollectionBase ------------------------------------------------------------------------------------------

namespace System::Collections
{
// Creates the list on first use, so that an untouched collection costs no ArrayList. Code that
// must not create one tests the field directly, as Clear does.
ArrayList* CollectionBase::get_InnerList()
{
    if (list == nullptr)
        list = aot::New<ArrayList>();
    return list;
}

void CollectionBase::Clear()
{
    if (list != nullptr)
        list->Clear();
}

void CollectionBase::RemoveAt(int32_t index)
{
    // Going through the getter lets ArrayList do the range check, so a collection without a list
    // raises ArgumentOutOfRangeException like an empty one.
    get_InnerList()->RemoveAt(index);
}
} // namespace System::Collections

// ---- SerializationInfo -----------------------------------------------------------------------------------------

namespace System::Runtime::Serialization
{
SerializationInfo::SerializationInfo()
{
    m_Values = aot::New<Collections::Hashtable>();
}

int32_t SerializationInfo::get_MemberCount()
{
    return m_Values->get_Count();
}

void SerializationInfo::AddValue(String* name, Object* value)
{
    if (name == nullptr)
        aot::RaiseArgumentNull("name");
    // Hashtable::Add would refuse a duplicate too; checking first gives a message that speaks of
    // members.
    if (m_Values->ContainsKey(name))
        aot::RaiseArgument("Cannot add the same member twice to a SerializationInfo object.");
    m_Values->Add(name, value);
}

void SerializationInfo::AddValue(String* name, int32_t value)
{
    // Boxes the number and hands it to the Object* overload, so the name checks are made in one
    // place.
    AddValue(name, aot::Box(aot::ClassOf<int32_t>(), &value));
}

Object* SerializationInfo::GetValue(String* name)
{
    if (name == nullptr)
        aot::RaiseArgumentNull("name");
    // The table returns null for a missing key as well as for a stored null, so presence is tested
    // separately: a member stored as null is returned as null, and an unknown name raises
    // SerializationException.
    if (!m_Values->ContainsKey(name))
    {
        std::string message = "Member '" + aot::StringToUTF8(name) + "' was not found.";
        aot::RaiseByName("System.Runtime.Serialization", "SerializationException", message.c_str());
    }
    return m_Values->get_Item(name);
}

String* SerializationInfo::GetString(String* name)
{
    return aot::CastClass<String*>(GetValue(name));
}

int32_t SerializationInfo::GetInt32(String* name)
{
    Object* value = aot::Checked(GetValue(name)); // unboxing null
    // No numeric conversion is made: the boxed class must be int32 itself, so a boxed int64 raises
    // even if its value would fit.
    if (value->GetClass() != aot::ClassOf<int32_t>())
        aot::RaiseInvalidCastTo(value->GetClass(), aot::ClassOf<int32_t>());
    return *static_cast<const int32_t*>(aot::Unbox(value));
}
} // namespace System::Runtime::Serialization
