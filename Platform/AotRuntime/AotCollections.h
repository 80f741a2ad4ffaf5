/*
 * Implements a hash dictionary and a stack as managed generic classes, each describing its fields
 * and methods to the runtime through a class built for the given type arguments. Both keep their
 * entries in managed arrays that are created on first insertion and replaced when they grow. The
 * constructors set no fields and a null array is read as empty, so instances must start out
 * zeroed. In the dictionary, lookups, insertions and removals share one probe, and keys must be
 * hashed and compared by the same rule.
 */
#pragma once

// Generic collections of the core library beyond List<T>.

#include <type_traits>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotText.h"

namespace aot
{
// A generic type definition of the core library without instances of its own
// layout ("Dictionary`2", "Stack`1").
Class* CorlibGenericDefinition(const char* nameSpace, const char* name, int32_t parameterCount);

template <typename T>
int32_t DefaultHash(const T& value)
{
    // Managed references hash through the object's own GetHashCode, with null as 0. Other types
    // are hashed over their raw bytes, in unsigned arithmetic because the multiplication is meant
    // to wrap.
    if constexpr (ManagedPointer<T>)
    {
        System::Object* object = ToObject(value);
        return object != nullptr ? object->GetHashCode() : 0;
    }
    else
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < sizeof(T); ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
        return static_cast<int32_t>(hash);
    }
}
} // namespace aot

namespace System::Collections::Generic
{
// Open addressing over parallel arrays; a slot's state is 0 free, 1 used, 2 removed.
template <typename K, typename V>
class Dictionary final : public Object
{
    AOT_CLASS(Dictionary, Object)
    Dictionary() {}

    // A dictionary of text keys that compares them through the comparer (the
    // constructor that takes one); null keeps the keys' own equality.
    static Dictionary* NewWithComparer(System::StringComparer* comparer)
        requires std::is_same_v<K, System::String*>
    {
        Dictionary* dictionary = aot::New<Dictionary>();
        dictionary->m_Comparer = comparer;
        return dictionary;
    }

    int32_t get_Count() { return m_Count; }
    V get_Item(K key)
    {
        int32_t slot = Find(key);
        if (slot < 0)
            aot::RaiseByName("System.Collections.Generic", "KeyNotFoundException", "The given key was not present in the dictionary.");
        return m_Values->Items()[slot];
    }
    void set_Item(K key, V value) { Insert(key, value, false); }
    void Add(K key, V value) { Insert(key, value, true); }
    bool TryGetValue(K key, V& value)
    {
        int32_t slot = Find(key);
        // On a miss the caller's variable is overwritten with the default value and does not keep
        // its old content.
        value = slot >= 0 ? m_Values->Items()[slot] : V{};
        return slot >= 0;
    }
    bool ContainsKey(K key) { return Find(key) >= 0; }
    bool Remove(K key)
    {
        int32_t slot = Find(key);
        if (slot < 0)
            return false;
        // Marked removed and not free, because a free slot ends a search. If A and B both hash to
        // slot 3 and B sits in 4, freeing A's slot would make B unfindable.
        m_States->Items()[slot] = 2;
        // Key and value are reset so the arrays no longer refer to the removed objects. m_Used
        // stays as it is, since the slot still lengthens searches.
        m_Keys->Items()[slot] = K{};
        m_Values->Items()[slot] = V{};
        --m_Count;
        ++m_Version;
        return true;
    }
    void Clear()
    {
        // Drops the arrays, so the next insertion starts again at 8 slots. The comparer is kept.
        m_Keys = nullptr;
        m_Values = nullptr;
        m_States = nullptr;
        m_Count = 0;
        m_Used = 0;
        ++m_Version;
    }
    // Visits the entries in slot order.
    template <typename F>
    void ForEach(F&& visit)
    {
        if (m_States == nullptr)
            return;
        // The arrays are read afresh at each step, so visit must not add entries or clear the
        // dictionary: a resize moves entries to other slots, and Clear leaves the arrays null.
        for (int32_t i = 0; i < m_States->Length(); ++i)
            if (m_States->Items()[i] == 1)
                visit(m_Keys->Items()[i], m_Values->Items()[i]);
    }

    aot::Array<K>* m_Keys;
    aot::Array<V>* m_Values;
    aot::Array<uint8_t>* m_States;
    // Entries present, the slots in state 1.
    int32_t m_Count;
    // Slots that are not free, in state 1 or 2. It is never below m_Count, and it decides when to
    // resize, as removed slots cost probes too.
    int32_t m_Used;
    int32_t m_Version;
    // Has to be set before the first entry: entries are placed by its hash, and another comparer
    // would look for them in other slots.
    System::StringComparer* m_Comparer;

private:
    // Takes the comparer under the same condition as KeysEqual. Keys that compare equal must hash
    // equally, or a search would start at the wrong slot.
    int32_t HashOf(const K& key)
    {
        if constexpr (std::is_same_v<K, System::String*>)
            if (m_Comparer != nullptr)
                return m_Comparer->GetHashCode(key);
        return aot::DefaultHash(key);
    }
    bool KeysEqual(const K& a, const K& b)
    {
        if constexpr (std::is_same_v<K, System::String*>)
            if (m_Comparer != nullptr)
                return m_Comparer->Equals(a, b);
        return aot::DefaultEquals(a, b);
    }
    void CheckKey(const K& key)
    {
        if constexpr (aot::ManagedPointer<K>)
            if (key == nullptr)
                aot::RaiseArgumentNull("key");
    }
    int32_t Find(const K& key)
    {
        // Comes before the check for an empty table, so a null reference key raises even when
        // there are no entries.
        CheckKey(key);
        if (m_States == nullptr)
            return -1;
        uint32_t capacity = static_cast<uint32_t>(m_States->Length());
        // The unsigned cast keeps the index in range for negative hashes: with 8 slots, -1 becomes
        // 4294967295 and gives slot 7, from where the probe wraps to 0.
        uint32_t index = static_cast<uint32_t>(HashOf(key)) % capacity;
        for (uint32_t probe = 0; probe < capacity; ++probe, index = (index + 1) % capacity)
        {
            uint8_t state = m_States->Items()[index];
            if (state == 0)
                return -1;
            if (state == 1 && KeysEqual(m_Keys->Items()[index], key))
                return static_cast<int32_t>(index);
        }
        return -1;
    }
    void Insert(const K& key, const V& value, bool add)
    {
        int32_t slot = Find(key);
        if (slot >= 0)
        {
            if (add)
                aot::RaiseArgument("An item with the same key has already been added.");
            m_Values->Items()[slot] = value;
            ++m_Version;
            return;
        }
        // At most three quarters of the slots may be non-free: with 8 slots, the seventh use
        // resizes (28 > 24). With 6 live entries the table doubles to 16; with 3 live and 3
        // removed it is rebuilt at 8, which clears out the removed marks.
        if (m_States == nullptr || (m_Used + 1) * 4 > m_States->Length() * 3)
            Resize(m_States == nullptr ? 8 : ((m_Count + 1) * 4 > m_States->Length() * 2 ? m_States->Length() * 2 : m_States->Length()));
        uint32_t capacity = static_cast<uint32_t>(m_States->Length());
        uint32_t index = static_cast<uint32_t>(HashOf(key)) % capacity;
        // The key is known to be absent, so the first slot not in use will do, even a removed one.
        // The load limit guarantees there is one.
        while (m_States->Items()[index] == 1)
            index = (index + 1) % capacity;
        // A reused removed slot is already counted in m_Used.
        if (m_States->Items()[index] == 0)
            ++m_Used;
        m_States->Items()[index] = 1;
        m_Keys->Items()[index] = key;
        m_Values->Items()[index] = value;
        ++m_Count;
        ++m_Version;
    }
    void Resize(int32_t capacity)
    {
        aot::Array<K>* keys = m_Keys;
        aot::Array<V>* values = m_Values;
        aot::Array<uint8_t>* states = m_States;
        m_Keys = aot::Array<K>::New(capacity);
        m_Values = aot::Array<V>::New(capacity);
        m_States = aot::Array<uint8_t>::New(capacity);
        // The counts restart at zero because Insert counts each entry again. The new capacity
        // leaves room for all of them, so no further resize starts inside this loop. Entries may
        // change slots, and with them the order ForEach visits.
        m_Count = 0;
        m_Used = 0;
        if (states != nullptr)
            for (int32_t i = 0; i < states->Length(); ++i)
                if (states->Items()[i] == 1)
                    Insert(keys->Items()[i], values->Items()[i], true);
    }
    static void Describe(aot::ClassBuilder<Dictionary>& d)
    {
        using Self = Dictionary;
        aot::Class* klass = d.GetClass();
        klass->genericDefinition = aot::CorlibGenericDefinition("System.Collections.Generic", "Dictionary`2", 2);
        // The arguments are pushed in the order of the definition's parameters, key before value.
        klass->genericArguments.push_back(aot::ClassOf<K>());
        klass->genericArguments.push_back(aot::ClassOf<V>());
        klass->flags |= aot::kTypeAttrSerializable | aot::kTypeAttrSealed;
        AOT_FIELD(m_Keys).Flags(aot::kFieldPrivate);
        AOT_FIELD(m_Values).Flags(aot::kFieldPrivate);
        AOT_FIELD(m_States).Flags(aot::kFieldPrivate);
        AOT_FIELD(m_Count).Flags(aot::kFieldPrivate);
        AOT_FIELD(m_Used).Flags(aot::kFieldPrivate);
        AOT_FIELD(m_Version).Flags(aot::kFieldPrivate);
        AOT_FIELD(m_Comparer).Flags(aot::kFieldPrivate);
        AOT_METHOD(get_Count);
        AOT_METHOD(get_Item);
        AOT_METHOD(set_Item);
        AOT_METHOD(Add);
        AOT_METHOD(TryGetValue);
        AOT_METHOD(ContainsKey);
        AOT_METHOD(Remove);
        AOT_METHOD(Clear);
        d.template Interface<Collections::ICollection>();
    }
};

template <typename K, typename V>
aot::Class* Dictionary<K, V>::StaticClass()
{
    // A static in a template member: each pair of K and V has its own slot and so its own runtime
    // class.
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<Dictionary<K, V>>(slot, "System.Collections.Generic", "Dictionary`2", &Dictionary<K, V>::Describe);
}

template <typename T>
class Stack final : public Object
{
    AOT_CLASS(Stack, Object)
    Stack() {}

    int32_t get_Count() { return _size; }
    void Push(T value)
    {
        // Capacity goes 4, 8, 16 and so on, so the copying stays small on average per push.
        if (_array == nullptr || _size == _array->Length())
        {
            aot::Array<T>* grown = aot::Array<T>::New(_array == nullptr ? 4 : _array->Length() * 2);
            // With no entries there may be no old array to copy from. The copy is bytewise, so T
            // must be a type that can be moved that way.
            if (_size > 0)
                std::memcpy(static_cast<void*>(grown->Items()), _array->Items(), sizeof(T) * static_cast<size_t>(_size));
            _array = grown;
        }
        _array->Items()[_size++] = value;
        ++_version;
    }
    T Pop()
    {
        if (_size == 0)
            aot::RaiseInvalidOperation("Stack empty.");
        T value = _array->Items()[--_size];
        // The vacated slot is reset so the array does not go on referring to a popped object.
        _array->Items()[_size] = T{};
        ++_version;
        return value;
    }
    T Peek()
    {
        if (_size == 0)
            aot::RaiseInvalidOperation("Stack empty.");
        return _array->Items()[_size - 1];
    }
    void Clear()
    {
        // Zeroes the used slots but keeps the array, so later pushes reuse its capacity. The size
        // check also covers a stack that has no array yet.
        if (_size > 0)
            std::memset(static_cast<void*>(_array->Items()), 0, sizeof(T) * static_cast<size_t>(_size));
        _size = 0;
        ++_version;
    }

    // Null until the first Push. The live values are at 0 to _size - 1, with the top one last.
    aot::Array<T>* _array;
    int32_t _size;
    int32_t _version;

private:
    static void Describe(aot::ClassBuilder<Stack>& d)
    {
        using Self = Stack;
        aot::Class* klass = d.GetClass();
        klass->genericDefinition = aot::CorlibGenericDefinition("System.Collections.Generic", "Stack`1", 1);
        klass->genericArguments.push_back(aot::ClassOf<T>());
        klass->flags |= aot::kTypeAttrSerializable;
        AOT_FIELD(_array).Flags(aot::kFieldPrivate);
        AOT_FIELD(_size).Flags(aot::kFieldPrivate);
        AOT_FIELD(_version).Flags(aot::kFieldPrivate);
        AOT_METHOD(get_Count);
        AOT_METHOD(Push);
        AOT_METHOD(Pop);
        AOT_METHOD(Peek);
        AOT_METHOD(Clear);
    }
};

template <typename T>
aot::Class* Stack<T>::StaticClass()
{
    // Each element type has its own slot, and so its own runtime class.
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<Stack<T>>(slot, "System.Collections.Generic", "Stack`1", &Stack<T>::Describe);
}
} // namespace System::Collections::Generic
