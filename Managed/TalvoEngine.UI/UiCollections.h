#pragma once

// The UI framework's small containers: a set walked by index with constant-time
// membership and swap removal, a pool of reusable instances, and one pool of scratch
// lists per element type. Generic over the element type; each instantiation has its own
// statics (the list pools are per element type).

#include "Managed/TalvoEngine/Debug.h"
#include "Platform/AotRuntime/AotCollections.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace TalvoEngine::UI
{
aot::Class* UiIndexedSetDefinition();
aot::Class* UiObjectPoolDefinition();
aot::Class* UiListPoolDefinition();

// Logs the error of a release that would put an instance in the pool twice, or null.
void LogRefusedRelease(bool isNull);

// Sorts items[0..count) in place with a three-way comparison. A heap sort: every item
// stays in the managed array (the collector sees it) and an inconsistent comparison can
// only give a strange order, never a read outside the range.
template <typename T, typename Compare>
void SortInPlace(T* items, int32_t count, Compare&& compare)
{
    auto siftDown = [&](int32_t root, int32_t end) {
        for (;;)
        {
            int32_t child = root * 2 + 1;
            if (child >= end)
                return;
            if (child + 1 < end && compare(items[child], items[child + 1]) < 0)
                ++child;
            if (compare(items[root], items[child]) >= 0)
                return;
            T swap = items[root];
            items[root] = items[child];
            items[child] = swap;
            root = child;
        }
    };
    for (int32_t start = count / 2 - 1; start >= 0; --start)
        siftDown(start, count);
    for (int32_t end = count - 1; end > 0; --end)
    {
        T swap = items[0];
        items[0] = items[end];
        items[end] = swap;
        siftDown(0, end);
    }
}

template <typename T>
using UiComparison = aot::DelegateOf<int32_t(T, T)>;
template <typename T>
using UiPredicate = aot::DelegateOf<bool(T)>;
template <typename T>
using UiAction = aot::DelegateOf<void(T)>;

template <typename T>
class UiIndexedSet final : public System::Object
{
    AOT_CLASS(UiIndexedSet, System::Object)
    using ItemList = System::Collections::Generic::List<T>;
    using Lookup = System::Collections::Generic::Dictionary<T, int32_t>;

    UiIndexedSet()
    {
        m_List = aot::New<ItemList>();
        m_Lookup = aot::New<Lookup>();
    }

    // The element must not be present: the lookup refuses a duplicate key.
    void Add(T item)
    {
        m_Lookup->Add(item, m_List->get_Count());
        m_List->Add(item);
    }
    bool AddIfAbsent(T item)
    {
        if (m_Lookup->ContainsKey(item))
            return false;
        Add(item);
        return true;
    }
    bool Remove(T item)
    {
        int32_t index = -1;
        if (!m_Lookup->TryGetValue(item, index))
            return false;
        RemoveAt(index);
        return true;
    }
    void Clear()
    {
        m_List->Clear();
        m_Lookup->Clear();
    }
    bool Contains(T item) { return m_Lookup->ContainsKey(item); }
    int32_t get_Count() { return m_List->get_Count(); }
    bool get_IsReadOnly() { return false; }
    int32_t IndexOf(T item)
    {
        int32_t index = -1;
        return m_Lookup->TryGetValue(item, index) ? index : -1;
    }
    void CopyTo(aot::Array<T>* array, int32_t arrayIndex)
    {
        if (array == nullptr)
            aot::RaiseArgumentNull("array");
        int32_t count = m_List->get_Count();
        if (arrayIndex < 0 || static_cast<int64_t>(arrayIndex) + count > array->Length())
            aot::RaiseArgument("Destination array was not long enough. Check destIndex and length, and the array's lower bounds.");
        for (int32_t i = 0; i < count; ++i)
            array->Items()[arrayIndex + i] = m_List->get_Item(i);
    }
    // Walked by index only; an ordered insert would break the recorded indices.
    void Insert(int32_t, T) { aot::RaiseNotSupported("Random access insertion is not supported by an indexed set."); }
    System::Object* GetEnumerator()
    {
        aot::RaiseByName("System", "NotImplementedException", "The method or operation is not implemented.");
    }
    // Swap removal: the last element takes the freed place, nothing shifts.
    void RemoveAt(int32_t index)
    {
        T item = m_List->get_Item(index);
        m_Lookup->Remove(item);
        int32_t last = m_List->get_Count() - 1;
        if (index == last)
        {
            m_List->RemoveAt(last);
            return;
        }
        T moved = m_List->get_Item(last);
        m_List->set_Item(index, moved);
        m_Lookup->set_Item(moved, index);
        m_List->RemoveAt(last);
    }
    T get_Item(int32_t index) { return m_List->get_Item(index); }
    void set_Item(int32_t index, T item)
    {
        T old = m_List->get_Item(index);
        m_Lookup->Remove(old);
        m_List->set_Item(index, item);
        m_Lookup->Add(item, index);
    }
    void RemoveAll(UiPredicate<T>* match)
    {
        int32_t i = 0;
        while (i < m_List->get_Count())
        {
            T item = m_List->get_Item(i);
            if (aot::Checked(match)->Invoke(item))
                Remove(item);
            else
                ++i;
        }
    }
    void Sort(UiComparison<T>* comparison)
    {
        aot::Checked(comparison);
        SortInPlace(m_List->begin(), m_List->get_Count(), [comparison](T a, T b) { return comparison->Invoke(a, b); });
        for (int32_t i = 0; i < m_List->get_Count(); ++i)
            m_Lookup->set_Item(m_List->get_Item(i), i);
    }

    ItemList* m_List;
    Lookup* m_Lookup;

private:
    static void Describe(aot::ClassBuilder<UiIndexedSet>& d)
    {
        using Self = UiIndexedSet;
        d.GetClass()->genericDefinition = UiIndexedSetDefinition();
        d.GetClass()->genericArguments.push_back(aot::ClassOf<T>());
        AOT_FIELD(m_List).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
        AOT_FIELD(m_Lookup).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
        AOT_METHOD(Add);
        AOT_METHOD(AddIfAbsent);
        AOT_METHOD(Remove);
        AOT_METHOD(Clear);
        AOT_METHOD(Contains);
        AOT_METHOD(get_Count);
        AOT_METHOD(IndexOf);
        AOT_METHOD(RemoveAt);
        AOT_METHOD(get_Item);
        AOT_METHOD(set_Item);
        AOT_METHOD(RemoveAll);
        AOT_METHOD(Sort);
    }
};

template <typename T>
aot::Class* UiIndexedSet<T>::StaticClass()
{
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<UiIndexedSet>(slot, "TalvoEngine.UI", "UiIndexedSet`1", &UiIndexedSet::Describe);
}

// T is a managed class with a parameterless constructor.
template <typename T>
class UiObjectPool final : public System::Object
{
    AOT_CLASS(UiObjectPool, System::Object)
    using Callback = UiAction<T*>;

    UiObjectPool(Callback* onGet, Callback* onRelease)
    {
        m_Inactive = aot::New<System::Collections::Generic::Stack<T*>>();
        m_OnGet = onGet;
        m_OnRelease = onRelease;
        m_CreatedCount = 0;
    }

    T* Get()
    {
        T* item;
        if (m_Inactive->get_Count() == 0)
        {
            item = aot::New<T>();
            ++m_CreatedCount;
        }
        else
        {
            item = m_Inactive->Pop();
        }
        if (m_OnGet != nullptr)
            m_OnGet->Invoke(item);
        return item;
    }

    // An instance already in the pool, at any depth, or null is refused with an error:
    // pushing it would hand one instance to two borrowers (or null to one).
    void Release(T* item)
    {
        if (item == nullptr)
        {
            LogRefusedRelease(true);
            return;
        }
        for (int32_t i = 0; i < m_Inactive->_size; ++i)
            if (m_Inactive->_array->Items()[i] == item)
            {
                LogRefusedRelease(false);
                return;
            }
        if (m_OnRelease != nullptr)
            m_OnRelease->Invoke(item);
        m_Inactive->Push(item);
    }

    int32_t get_createdCount() { return m_CreatedCount; }
    int32_t get_activeCount() { return m_CreatedCount - get_inactiveCount(); }
    int32_t get_inactiveCount() { return m_Inactive->get_Count(); }

    System::Collections::Generic::Stack<T*>* m_Inactive;
    Callback* m_OnGet;
    Callback* m_OnRelease;
    int32_t m_CreatedCount;

private:
    static void Describe(aot::ClassBuilder<UiObjectPool>& d)
    {
        using Self = UiObjectPool;
        d.GetClass()->genericDefinition = UiObjectPoolDefinition();
        d.GetClass()->genericArguments.push_back(aot::ClassOf<T>());
        AOT_FIELD(m_Inactive).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
        AOT_FIELD(m_OnGet).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
        AOT_FIELD(m_OnRelease).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
        AOT_FIELD(m_CreatedCount).Flags(aot::kFieldPrivate);
        AOT_METHOD(Get);
        AOT_METHOD(Release);
        AOT_METHOD(get_createdCount);
        AOT_METHOD(get_activeCount);
        AOT_METHOD(get_inactiveCount);
    }
};

template <typename T>
aot::Class* UiObjectPool<T>::StaticClass()
{
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<UiObjectPool>(slot, "TalvoEngine.UI", "UiObjectPool`1", &UiObjectPool::Describe);
}

// One pool of lists per element type, made on the type's first use. Lists come back
// empty with their capacity kept, so steady frames allocate no scratch lists.
template <typename T>
class UiListPool final : public System::Object
{
    AOT_CLASS(UiListPool, System::Object)
    using ItemList = System::Collections::Generic::List<T>;
    using Pool = UiObjectPool<ItemList>;

    static ItemList* Get()
    {
        InitializePool();
        return s_Pool->Get();
    }
    static void Release(ItemList* list)
    {
        InitializePool();
        s_Pool->Release(list);
    }
    static Pool* PoolOfType()
    {
        InitializePool();
        return s_Pool;
    }

    static void InitializePool()
    {
        if (s_Pool != nullptr)
            return;
        if (s_ClearOnRelease == nullptr)
            s_ClearOnRelease = aot::BindStaticDelegate<typename Pool::Callback, &ClearOnRelease>();
        s_Pool = aot::New<Pool>(nullptr, s_ClearOnRelease);
    }
    static void ClearOnRelease(ItemList* list) { aot::Checked(list)->Clear(); }

    // Statics of one instantiation: roots of the collector.
    static inline Pool* s_Pool = nullptr;
    static inline typename Pool::Callback* s_ClearOnRelease = nullptr;

private:
    static void Describe(aot::ClassBuilder<UiListPool>& d)
    {
        using Self = UiListPool;
        d.GetClass()->genericDefinition = UiListPoolDefinition();
        d.GetClass()->genericArguments.push_back(aot::ClassOf<T>());
        AOT_STATIC_FIELD(s_Pool);
        AOT_STATIC_FIELD(s_ClearOnRelease);
        AOT_METHOD(Get);
        AOT_METHOD(Release);
    }
};

template <typename T>
aot::Class* UiListPool<T>::StaticClass()
{
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<UiListPool>(slot, "TalvoEngine.UI", "UiListPool`1", &UiListPool::Describe);
}
} // namespace TalvoEngine::UI
