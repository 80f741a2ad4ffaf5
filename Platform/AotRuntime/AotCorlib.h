/*
 * Gives native C++ counterparts of basic .NET types: exceptions, attributes, interfaces, math,
 * text building, collections and serialization data. Managed objects derive from Object, while the
 * interfaces stand apart with no base of their own. Bad arguments are reported through the
 * aot::Raise helpers, which create managed exceptions. List does its work inline over one managed
 * array and describes itself to reflection through StaticClass and Describe. SerializationInfo
 * keeps its values in a Hashtable, and CollectionBase keeps its elements in an ArrayList. The
 * empty constructors of the collections set no field, so zeroed storage has to stand for the empty
 * state.
 */
#pragma once

// The part of the core library ("mscorlib.dll") that the runtime and the first
// managed assemblies use. Later users add what they need.

#include <cmath>
#include <string>

#include "Platform/AotRuntime/AotDateTime.h"
#include "Platform/AotRuntime/AotDeclare.h"

namespace System
{
// ---- Exceptions -------------------------------------------------------------------

#define AOT_DECLARE_EXCEPTION(Name, Base)                \
    class Name : public Base                             \
    {                                                    \
        AOT_CLASS(Name, Base)                            \
        Name() {}                                        \
        explicit Name(String* message) : Base(message) {} \
    };

// A base must be declared above its derived exceptions, because each macro expands to a full class
// definition. Math raises some of these through namespace and class name strings, so the compiler
// does not catch a rename that misses those strings.
AOT_DECLARE_EXCEPTION(SystemException, Exception)
AOT_DECLARE_EXCEPTION(ArgumentException, SystemException)
AOT_DECLARE_EXCEPTION(ArgumentNullException, ArgumentException)
AOT_DECLARE_EXCEPTION(ArgumentOutOfRangeException, ArgumentException)
AOT_DECLARE_EXCEPTION(NullReferenceException, SystemException)
AOT_DECLARE_EXCEPTION(InvalidOperationException, SystemException)
AOT_DECLARE_EXCEPTION(ObjectDisposedException, InvalidOperationException)
AOT_DECLARE_EXCEPTION(InvalidCastException, SystemException)
AOT_DECLARE_EXCEPTION(IndexOutOfRangeException, SystemException)
AOT_DECLARE_EXCEPTION(NotSupportedException, SystemException)
AOT_DECLARE_EXCEPTION(NotImplementedException, SystemException)
AOT_DECLARE_EXCEPTION(FormatException, SystemException)
AOT_DECLARE_EXCEPTION(ArithmeticException, SystemException)
AOT_DECLARE_EXCEPTION(OverflowException, ArithmeticException)
AOT_DECLARE_EXCEPTION(DivideByZeroException, ArithmeticException)
AOT_DECLARE_EXCEPTION(OutOfMemoryException, SystemException)
AOT_DECLARE_EXCEPTION(MemberAccessException, SystemException)
AOT_DECLARE_EXCEPTION(MissingMemberException, MemberAccessException)
AOT_DECLARE_EXCEPTION(MissingMethodException, MissingMemberException)
AOT_DECLARE_EXCEPTION(TypeLoadException, SystemException)

namespace Security
{
AOT_DECLARE_EXCEPTION(SecurityException, SystemException)
}
namespace Runtime::InteropServices
{
// Raised when a value cannot be converted to its native form (a field holding a reference).
AOT_DECLARE_EXCEPTION(MarshalDirectiveException, SystemException)
}
namespace Runtime::Serialization
{
AOT_DECLARE_EXCEPTION(SerializationException, SystemException)
}
namespace Collections::Generic
{
AOT_DECLARE_EXCEPTION(KeyNotFoundException, SystemException)
}

// ---- Attributes -------------------------------------------------------------------------

class Attribute : public Object
{
    AOT_CLASS(Attribute, Object)
    Attribute() {}
};
class SerializableAttribute final : public Attribute
{
    AOT_CLASS(SerializableAttribute, Attribute)
    SerializableAttribute() {}
};
class NonSerializedAttribute final : public Attribute
{
    AOT_CLASS(NonSerializedAttribute, Attribute)
    NonSerializedAttribute() {}
};

// ---- Interfaces ------------------------------------------------------------------------------

class IDisposable
{
    AOT_INTERFACE(IDisposable)
    virtual void Dispose() = 0;
};

namespace Collections
{
class IEnumerator
{
    AOT_INTERFACE(IEnumerator)
    virtual bool MoveNext() = 0;
    virtual Object* get_Current() = 0;
    virtual void Reset() = 0;
};
class IEnumerable
{
    AOT_INTERFACE(IEnumerable)
    virtual IEnumerator* GetEnumerator() = 0;
};
class ICollection
{
    AOT_INTERFACE(ICollection)
    virtual int32_t get_Count() = 0;
};
class IList
{
    // IList does not inherit ICollection here, so a caller holding only an IList* has no count to
    // ask for; that comes from ICollection.
    AOT_INTERFACE(IList)
    virtual Object* get_Item(int32_t index) = 0;
    virtual void set_Item(int32_t index, Object* value) = 0;
    virtual int32_t Add(Object* value) = 0;
    virtual void Clear() = 0;
};
class IDictionary
{
    AOT_INTERFACE(IDictionary)
    virtual Object* get_Item(Object* key) = 0;
    virtual void set_Item(Object* key, Object* value) = 0;
    virtual void Add(Object* key, Object* value) = 0;
    virtual bool Contains(Object* key) = 0;
    virtual void Remove(Object* key) = 0;
};
} // namespace Collections

// ---- Static helpers -----------------------------------------------------------------------------

class Math final : public Object
{
    AOT_CLASS(Math, Object)
    static constexpr double PI = 3.14159265358979323846;
    static constexpr double E = 2.7182818284590452354;

    static double Abs(double v) { return std::fabs(v); }
    static double Sqrt(double v) { return std::sqrt(v); }
    static double Pow(double x, double y) { return std::pow(x, y); }
    static double Floor(double v) { return std::floor(v); }
    static double Ceiling(double v) { return std::ceil(v); }
    // The result follows the current floating-point rounding mode. In the default mode 2.5 gives 2
    // and 3.5 gives 4.
    static double Round(double v) { return std::nearbyint(v); } // halves to even
    static double Sin(double v) { return std::sin(v); }
    static double Cos(double v) { return std::cos(v); }
    static double Tan(double v) { return std::tan(v); }
    static double Asin(double v) { return std::asin(v); }
    static double Acos(double v) { return std::acos(v); }
    static double Atan(double v) { return std::atan(v); }
    static double Atan2(double y, double x) { return std::atan2(y, x); }
    static double Exp(double v) { return std::exp(v); }
    static double Log(double v) { return std::log(v); }
    static double Log10(double v) { return std::log10(v); }
    // A NaN on either side comes out as the result. A NaN in a is caught by the test; with a NaN
    // in b, a > b is false and b is returned. Min works the same way.
    static double Max(double a, double b) { return std::isnan(a) || a > b ? a : b; }
    static double Min(double a, double b) { return std::isnan(a) || a < b ? a : b; }
    static int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
    static int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
    static int32_t Abs(int32_t v)
    {
        // -2147483648 has no positive int32 counterpart, so negating it would be signed overflow,
        // which C++ leaves undefined. It is refused before the negation below.
        if (v == INT32_MIN)
            aot::RaiseByName("System", "OverflowException", "Negating the minimum value of a twos complement number is invalid.");
        return v < 0 ? -v : v;
    }
    static int32_t Sign(double v)
    {
        // NaN fails both comparisons below and would come out as 0, so it has to be refused first.
        if (std::isnan(v))
            aot::RaiseByName("System", "ArithmeticException", "Function does not accept floating point Not-a-Number values.");
        return v > 0 ? 1 : (v < 0 ? -1 : 0);
    }
};

// The default texts of numbers (format "G").
String* Int64ToString(int64_t value);
String* DoubleToString(double value);
String* SingleToString(float value);
} // namespace System

namespace System::Text
{
// A growable text; its characters live in a managed array.
class StringBuilder final : public Object
{
    AOT_CLASS(StringBuilder, Object)
    StringBuilder() {}

    int32_t get_Length() { return m_Length; }
    StringBuilder* Append(String* value);
    StringBuilder* Append(Object* value);
    StringBuilder* Append(char16_t value);
    StringBuilder* AppendFormat(String* format, aot::Array<Object*>* arguments);
    // Only the length is reset and the array stays for reuse. Unlike in List::Clear there is
    // nothing to wipe: the old characters are no references, and whatever lies past m_Length is
    // not part of the text.
    void Clear() { m_Length = 0; }
    String* ToString() override;

    aot::Array<char16_t>* m_Chars;
    int32_t m_Length;

private:
    void AppendUnits(const char16_t* units, int32_t count);
};
} // namespace System::Text

namespace aot
{
// Equality as the core library's default comparer sees it.
template <typename T>
bool DefaultEquals(const T& a, const T& b)
{
    if constexpr (ManagedPointer<T>)
    {
        // The interface classes above have no Object base, so a pointer to one would not convert
        // to Object* implicitly; ToObject does the conversion.
        System::Object* x = ToObject(a);
        System::Object* y = ToObject(b);
        // Identity settles the same object and the case of two nulls without a call. After this at
        // most one side is null, and the line below turns that into false before Equals could be
        // called on null.
        if (x == y)
            return true;
        return x != nullptr && y != nullptr && x->Equals(y);
    }
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        return a == b;
    else
        return std::memcmp(&a, &b, sizeof(T)) == 0;
}

Class* ListDefinition(); // "List`1" of the core library

// The text of a boxed primitive number under a standard format ("F2", "G", "X8" ...);
// false for anything that is not a number. An unknown format raises FormatException.
bool FormatPrimitive(const Class* klass, const void* value, const char16_t* format, int32_t formatLength, std::string& text);
// Appends the composite formatting of `format` over the arguments.
void AppendComposite(std::u16string& out, const System::String* format, System::Object* const* arguments, int32_t count);
} // namespace aot

namespace System::Collections::Generic
{
// Layout read and filled in place by native code: _items +16, _size +24, _version +28.
template <typename T>
class List final : public Object
{
    AOT_CLASS(List, Object)
    static constexpr int32_t _defaultCapacity = 4;

    List() {}
    explicit List(int32_t capacity)
    {
        if (capacity < 0)
            aot::RaiseArgumentOutOfRange("capacity");
        // Capacity 0 allocates nothing and leaves _items null, so methods that touch the array
        // must first rule out an empty list.
        if (capacity > 0)
            _items = aot::Array<T>::New(capacity);
    }

    int32_t get_Count() { return _size; }
    int32_t get_Capacity() { return _items != nullptr ? _items->Length() : 0; }
    T get_Item(int32_t index)
    {
        // The unsigned cast folds two tests into one: -1 becomes 4294967295 and fails like an
        // index past the end. An empty list refuses every index, which also keeps a null _items
        // from being read.
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
            aot::RaiseArgumentOutOfRange("index");
        return _items->Items()[index];
    }
    void set_Item(int32_t index, T value)
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
            aot::RaiseArgumentOutOfRange("index");
        _items->Items()[index] = value;
        ++_version;
    }
    void Add(T value)
    {
        // Growth has to come before the write, and _items must be read again afterwards because
        // EnsureCapacity replaces the array. On a new list the first Add allocates 4 slots and the
        // fifth moves to 8.
        if (_items == nullptr || _size == _items->Length())
            EnsureCapacity(_size + 1);
        _items->Items()[_size++] = value;
        ++_version;
    }
    void Clear()
    {
        // Zeroing the used slots drops their references; slots from _size upward are kept zero by
        // the removing methods too. The array itself stays, so the capacity does not shrink.
        if (_size > 0)
            std::memset(static_cast<void*>(_items->Items()), 0, sizeof(T) * static_cast<size_t>(_size));
        _size = 0;
        ++_version;
    }
    int32_t IndexOf(T value)
    {
        for (int32_t i = 0; i < _size; ++i)
            if (aot::DefaultEquals(_items->Items()[i], value))
                return i;
        return -1;
    }
    bool Contains(T value) { return IndexOf(value) >= 0; }
    void Insert(int32_t index, T value)
    {
        // The test is > and not >= as elsewhere, because index == _size is valid and appends.
        if (static_cast<uint32_t>(index) > static_cast<uint32_t>(_size))
            aot::RaiseArgumentOutOfRange("index");
        if (_items == nullptr || _size == _items->Length())
            EnsureCapacity(_size + 1);
        T* items = _items->Items();
        // Opens a gap by moving the tail up one slot. With _size 5 and index 2, three elements go
        // from slots 2..4 to 3..5. The ranges overlap, so memcpy would not do.
        std::memmove(static_cast<void*>(items + index + 1), items + index, sizeof(T) * static_cast<size_t>(_size - index));
        items[index] = value;
        ++_size;
        ++_version;
    }
    void RemoveAt(int32_t index)
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
            aot::RaiseArgumentOutOfRange("index");
        T* items = _items->Items();
        // Lowering _size first makes it both the tail's end and the slot to wipe. With 5 elements
        // and index 1, _size becomes 4, slots 2..4 move to 1..3, and slot 4 is zeroed so that it
        // keeps no second copy of the last element.
        --_size;
        std::memmove(static_cast<void*>(items + index), items + index + 1, sizeof(T) * static_cast<size_t>(_size - index));
        std::memset(static_cast<void*>(items + _size), 0, sizeof(T));
        ++_version;
    }
    bool Remove(T value)
    {
        // Removes the first match only; later duplicates stay.
        int32_t index = IndexOf(value);
        if (index < 0)
            return false;
        RemoveAt(index);
        return true;
    }
    void RemoveRange(int32_t index, int32_t count)
    {
        CheckRange(index, count);
        // An empty range leaves before _items is used, since it may be null here, and does not
        // count as a change in _version.
        if (count == 0)
            return;
        T* items = _items->Items();
        // With 10 elements, index 2 and count 3, _size becomes 7, slots 5..9 move to 2..6, and
        // slots 7..9 are zeroed.
        _size -= count;
        std::memmove(static_cast<void*>(items + index), items + index + count, sizeof(T) * static_cast<size_t>(_size - index));
        std::memset(static_cast<void*>(items + _size), 0, sizeof(T) * static_cast<size_t>(count));
        ++_version;
    }
    // A new list of `count` elements from `index`.
    List* GetRange(int32_t index, int32_t count)
    {
        CheckRange(index, count);
        // The capacity constructor allocates exactly count slots, and none for 0, so the copy must
        // be skipped then. Elements are copied bitwise: for reference types both lists point to
        // the same objects.
        List* range = aot::New<List>(count);
        if (count > 0)
            std::memcpy(static_cast<void*>(range->_items->Items()), _items->Items() + index, sizeof(T) * static_cast<size_t>(count));
        range->_size = count;
        return range;
    }
    aot::Array<T>* ToArray()
    {
        aot::Array<T>* copy = aot::Array<T>::New(_size);
        if (_size > 0)
            std::memcpy(static_cast<void*>(copy->Items()), _items->Items(), sizeof(T) * static_cast<size_t>(_size));
        return copy;
    }
    // An empty list without an array yields two null pointers, so a range-based for runs zero
    // times. The pointers lead into the current array: an Add or Insert that grows the list leaves
    // them on the old one. Writes through them do not change _version.
    T* begin() { return _items != nullptr ? _items->Items() : nullptr; }
    T* end() { return _items != nullptr ? _items->Items() + _size : nullptr; }

    // Declaration order fixes the offsets native code relies on, so a new field must not go ahead
    // of these.
    aot::Array<T>* _items;
    int32_t _size;
    // Goes up with each Add, set_Item, Insert, Clear and actual removal. Growing the array alone
    // does not change it.
    int32_t _version;
    Object* _syncRoot;

private:
    void CheckRange(int32_t index, int32_t count)
    {
        if (index < 0)
            aot::RaiseArgumentOutOfRange("index");
        if (count < 0)
            aot::RaiseArgumentOutOfRange("count");
        // Subtracting avoids the overflow that index + count could cause, and it relies on both
        // being checked as non-negative first. With _size 5, index 3 and count 3, 2 < 3 raises. An
        // index past the end gives a negative difference and raises even for count 0, while index
        // 5 with count 0 passes.
        if (_size - index < count)
            aot::RaiseArgument("Offset and length were out of bounds for the array or count is greater than the number of elements from index "
                               "to the end of the source collection.");
    }
    void EnsureCapacity(int32_t needed)
    {
        int32_t capacity = get_Capacity();
        int32_t grown = capacity == 0 ? _defaultCapacity : capacity * 2;
        // Doubling from a non-zero capacity already covers the callers' _size + 1; this line
        // guards a larger request. A list created with capacity 3 grows to 6, not to a multiple of
        // 4.
        if (grown < needed)
            grown = needed;
        aot::Array<T>* items = aot::Array<T>::New(grown);
        if (_size > 0)
            std::memcpy(static_cast<void*>(items->Items()), _items->Items(), sizeof(T) * static_cast<size_t>(_size));
        _items = items;
    }

    // Fills the class data for one instantiation; StaticClass passes it to GetOrBuildClass. A new
    // field or method of List needs an entry here to be described as the others are.
    static void Describe(aot::ClassBuilder<List>& d)
    {
        using Self = List;
        aot::Class* klass = d.GetClass();
        // Every instantiation carries the same name, "List`1". The shared definition ties them
        // together and the argument added next tells List<int32_t> from List<String*>.
        klass->genericDefinition = aot::ListDefinition();
        klass->genericArguments.push_back(aot::ClassOf<T>());
        klass->flags |= aot::kTypeAttrSerializable | aot::kTypeAttrSealed;
        AOT_STATIC_FIELD(_defaultCapacity).Flags(aot::kFieldPrivate | aot::kFieldLiteral);
        AOT_FIELD(_items).Flags(aot::kFieldPrivate);
        AOT_FIELD(_size).Flags(aot::kFieldPrivate);
        AOT_FIELD(_version).Flags(aot::kFieldPrivate);
        AOT_FIELD(_syncRoot).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
        AOT_METHOD(get_Count);
        AOT_METHOD(get_Capacity);
        AOT_METHOD(get_Item);
        AOT_METHOD(set_Item);
        AOT_METHOD(Add);
        AOT_METHOD(Clear);
        AOT_METHOD(IndexOf);
        AOT_METHOD(Contains);
        AOT_METHOD(Insert);
        AOT_METHOD(RemoveAt);
        AOT_METHOD(Remove);
        AOT_METHOD(RemoveRange);
        AOT_METHOD(GetRange);
        AOT_METHOD(ToArray);
        // The C++ class inherits from Object alone, so these interfaces are recorded in the class
        // data and not as C++ bases.
        d.template Interface<Collections::IEnumerable>();
        d.template Interface<Collections::ICollection>();
    }
};

template <typename T>
aot::Class* List<T>::StaticClass()
{
    // A static local in a template member exists once per T, so each element type gets its own
    // slot and its own class.
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<List<T>>(slot, "System.Collections.Generic", "List`1", &List<T>::Describe);
}
} // namespace System::Collections::Generic

namespace System::Collections
{
// Declared ahead because SerializationInfo holds a Hashtable pointer before the class is defined.
// Until then only pointers to it can be used, not its members.
class ArrayList;
class Hashtable;
}

namespace System::Runtime::Serialization
{
// What the serializer hands to a serialization constructor.
struct StreamingContext
{
    AOT_STRUCT(StreamingContext)
    int32_t m_State;
    Object* m_Additional;
};

// Named values of one serialized object. Adding a name twice raises ArgumentException;
// reading a missing name raises SerializationException.
class SerializationInfo final : public Object
{
    AOT_CLASS(SerializationInfo, Object)
    SerializationInfo();

    int32_t get_MemberCount();
    void AddValue(String* name, Object* value);
    // The table stores Object* values, so a number has to be boxed to be kept there.
    void AddValue(String* name, int32_t value);
    Object* GetValue(String* name);
    String* GetString(String* name);
    int32_t GetInt32(String* name);

    Collections::Hashtable* m_Values;
};
} // namespace System::Runtime::Serialization

namespace System::Collections
{
class ArrayList final : public Object
{
    AOT_CLASS(ArrayList, Object)
    ArrayList() {}

    int32_t get_Count() { return _size; }
    Object* get_Item(int32_t index);
    void set_Item(int32_t index, Object* value);
    int32_t Add(Object* value);
    void Clear();
    int32_t IndexOf(Object* value);
    bool Contains(Object* value) { return IndexOf(value) >= 0; }
    void Insert(int32_t index, Object* value);
    void RemoveAt(int32_t index);
    // Returns nothing, unlike List::Remove, so a caller who must know whether the value was
    // present has to ask Contains first.
    void Remove(Object* value);
    aot::Array<Object*>* ToArray();

    aot::Array<Object*>* _items;
    int32_t _size;
    int32_t _version;
};

// Keys compare with Equals and GetHashCode; open addressing with tombstones.
class Hashtable final : public Object
{
    AOT_CLASS(Hashtable, Object)
    Hashtable() {}

    int32_t get_Count() { return m_Count; }
    // If null values are stored, a null result does not prove that the key is absent; ContainsKey
    // tells the two apart.
    Object* get_Item(Object* key); // null when absent
    void set_Item(Object* key, Object* value);
    void Add(Object* key, Object* value); // ArgumentException for a present key
    bool ContainsKey(Object* key);
    bool Contains(Object* key) { return ContainsKey(key); }
    void Remove(Object* key);
    void Clear();
    aot::Array<Object*>* GetKeys();

    // A search must go on past a removed slot and may stop only at a null one; otherwise keys
    // placed beyond a removed one would be lost. Since null marks an empty slot, null cannot serve
    // as a key.
    aot::Array<Object*>* m_Keys;   // null: empty; the table itself: removed
    aot::Array<Object*>* m_Values;
    int32_t m_Count;
    // Never below m_Count; the difference is the number of removed slots. Five live and two
    // removed entries give m_Count 5 and m_Used 7. Removed slots still lengthen searches, so
    // m_Count alone does not show how full the table is.
    int32_t m_Used; // live + removed slots

private:
    int32_t FindSlot(Object* key, int32_t hash);
    void Rehash(int32_t capacity);
    void Insert(Object* key, Object* value, bool add);
};

// Base of strongly typed collections: the elements live in an untyped list made on
// first use.
class CollectionBase : public Object
{
    AOT_CLASS(CollectionBase, Object)
    CollectionBase() {}

    ArrayList* get_InnerList();
    // Reads the field directly so that counting an untouched collection gives 0 without creating
    // the list.
    int32_t get_Count() { return list != nullptr ? list->get_Count() : 0; }
    void Clear();
    void RemoveAt(int32_t index);

    // Null until first use. Derived classes should reach the elements through get_InnerList, or
    // check for null as get_Count does.
    ArrayList* list;
};
} // namespace System::Collections
