/*
 * Implements a contiguous array over the labelled allocator, with support for wrapping a block it
 * does not own. Slots below m_Size hold live objects and the rest up to the capacity are raw
 * memory, so elements are made with placement new and ended with explicit destructor calls. Growth
 * funnels into Reallocate, which may move the block; pointers, references and iterators from
 * before are then stale. Insertion and erasure shift the tail with MakeGap and RelocateRange,
 * while assign and range insert build a temporary first so that their source may lie inside the
 * array.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Memory/MemoryManager.h"

template <MemoryLabel kLabel> class BasicString;

// Element types whose bytes may be moved with memcpy. Trivially copyable types are;
// the engine strings are too (they keep no pointer into themselves). Types that are
// not fall back to element-wise moves, so any type works.
template <class T>
struct IsTriviallyRelocatable : std::bool_constant<std::is_trivially_copyable_v<T>>
{
};
template <MemoryLabel kLabel>
struct IsTriviallyRelocatable<BasicString<kLabel>> : std::true_type
{
};

// The engine's growable array: data, memory label, size and capacity, whose top bit
// marks storage the array does not own (it is copied away at the first growth and
// never freed). Growth doubles, starting at 1.
template <class T>
class dynamic_array
{
public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    // The flag shares m_Capacity with the count: a wrapped block of 5 elements stores 2^63 + 5,
    // and capacity() masks it back to 5. This needs a 64-bit size_t.
    static constexpr size_t kNotOwnedFlag = size_t(1) << 63;

    dynamic_array() noexcept : m_Data(nullptr), m_Label(kMemDynamicArray), m_Size(0), m_Capacity(0) {}
    explicit dynamic_array(MemoryLabel label) noexcept : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0) {}
    explicit dynamic_array(size_t count, MemoryLabel label = kMemDynamicArray)
        : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0)
    {
        resize(count);
    }
    dynamic_array(size_t count, const T& value, MemoryLabel label = kMemDynamicArray)
        : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0)
    {
        resize(count, value);
    }
    dynamic_array(std::initializer_list<T> values, MemoryLabel label = kMemDynamicArray)
        : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0)
    {
        assign(values.begin(), values.end());
    }
    // Braces around a label alone would pick the element list above for numbers and make an
    // array of one element, the label's number (`dynamic_array<uint8_t> bytes{kMemFiles}`):
    // refused here, so a label goes in parentheses.
    template <class L, std::enable_if_t<std::is_same_v<L, MemoryLabel> && std::is_arithmetic_v<T>, int> = 0>
    dynamic_array(std::initializer_list<L>) = delete;
    // The unnamed parameter admits iterators only. Without it an int array built from (5, 7) would
    // match this template better than the count and value constructor, because both arguments are
    // int.
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    dynamic_array(It first, It last, MemoryLabel label = kMemDynamicArray)
        : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0)
    {
        assign(first, last);
    }
    dynamic_array(const dynamic_array& other) : m_Data(nullptr), m_Label(other.m_Label), m_Size(0), m_Capacity(0)
    {
        assign(other.begin(), other.end());
    }
    dynamic_array(const dynamic_array& other, MemoryLabel label) : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0)
    {
        assign(other.begin(), other.end());
    }
    // Takes the block along with its label and ownership flag, then empties the source so that its
    // destructor frees nothing. The elements are not touched, so pointers to them stay valid.
    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    ~dynamic_array()
    {
        // Elements in foreign storage belong to whoever owns that storage.
        if (owns_data())
            DestroyRange(m_Data, m_Data + m_Size);
        FreeStorage();
    }

    // Copy assignment keeps this array's own label, unlike move assignment, which must take the
    // source's because the block will be freed under it.
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            DestroyRange(m_Data, m_Data + m_Size);
            FreeStorage();
            m_Data = other.m_Data;
            m_Label = other.m_Label;
            m_Size = other.m_Size;
            m_Capacity = other.m_Capacity;
            other.m_Data = nullptr;
            other.m_Size = 0;
            other.m_Capacity = 0;
        }
        return *this;
    }
    dynamic_array& operator=(std::initializer_list<T> values)
    {
        assign(values.begin(), values.end());
        return *this;
    }

    // Wraps storage the array does not own; it is copied away when the array must grow.
    // The elements must already be constructed there and outlive the array's use of them.
    void assign_external(T* first, T* last)
    {
        DestroyRange(m_Data, m_Data + m_Size);
        FreeStorage();
        m_Data = first;
        m_Size = static_cast<size_t>(last - first);
        // Capacity equals size, so the next push_back finds no room and copies the elements into
        // an owned block.
        m_Capacity = m_Size | kNotOwnedFlag;
    }
    void set_memory_label(MemoryLabel label) noexcept { m_Label = label; }
    MemoryLabel get_memory_label() const noexcept { return m_Label; }
    bool owns_data() const noexcept { return (m_Capacity & kNotOwnedFlag) == 0; }

    size_t size() const noexcept { return m_Size; }
    size_t capacity() const noexcept { return m_Capacity & ~kNotOwnedFlag; }
    bool empty() const noexcept { return m_Size == 0; }
    // Keeps n * sizeof(T) below 2^63, so the byte count cannot overflow and an element count
    // cannot reach the flag bit.
    size_t max_size() const noexcept { return (~kNotOwnedFlag) / sizeof(T); }
    T* data() noexcept { return m_Data; }
    const T* data() const noexcept { return m_Data; }

    T& operator[](size_t i) noexcept { return m_Data[i]; }
    const T& operator[](size_t i) const noexcept { return m_Data[i]; }
    T& at(size_t i)
    {
        if (i >= m_Size)
            throw std::out_of_range("dynamic_array::at");
        return m_Data[i];
    }
    const T& at(size_t i) const
    {
        if (i >= m_Size)
            throw std::out_of_range("dynamic_array::at");
        return m_Data[i];
    }
    T& front() noexcept { return m_Data[0]; }
    const T& front() const noexcept { return m_Data[0]; }
    T& back() noexcept { return m_Data[m_Size - 1]; }
    const T& back() const noexcept { return m_Data[m_Size - 1]; }

    iterator begin() noexcept { return m_Data; }
    iterator end() noexcept { return m_Data + m_Size; }
    const_iterator begin() const noexcept { return m_Data; }
    const_iterator end() const noexcept { return m_Data + m_Size; }
    const_iterator cbegin() const noexcept { return m_Data; }
    const_iterator cend() const noexcept { return m_Data + m_Size; }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    // Allocates exactly n, without rounding up to a doubling; a smaller n never shrinks the array.
    void reserve(size_t n)
    {
        if (n <= capacity())
            return;
        Reallocate(n);
    }

    void shrink_to_fit()
    {
        // Only owned storage shrinks. An empty array frees its block outright, so Reallocate is
        // not asked for zero bytes.
        if (owns_data() && capacity() > m_Size)
        {
            if (m_Size == 0)
            {
                FreeStorage();
                m_Data = nullptr;
                m_Capacity = 0;
            }
            else
            {
                Reallocate(m_Size);
            }
        }
    }

    void clear() noexcept
    {
        DestroyRange(m_Data, m_Data + m_Size);
        m_Size = 0;
    }

    // Leaves the array empty and without storage.
    void clear_dealloc() noexcept
    {
        clear();
        FreeStorage();
        m_Data = nullptr;
        m_Capacity = 0;
    }

    // Grows to exactly n, so raising the size by one in a loop reallocates on each call once the
    // capacity is used up, where push_back doubles. New numbers start at zero, because T()
    // value-initialises.
    void resize(size_t n)
    {
        if (n > capacity())
            Reallocate(n);
        if (n > m_Size)
        {
            for (size_t i = m_Size; i < n; ++i)
                new (m_Data + i) T();
        }
        else
        {
            DestroyRange(m_Data + n, m_Data + m_Size);
        }
        m_Size = n;
    }
    void resize(size_t n, const T& value)
    {
        // Reallocate would leave a reference to one of the array's own elements dangling, so the
        // value is copied out first. The copy lies outside the array, so the inner call skips this
        // branch.
        if (n > m_Size && IsInside(&value))
        {
            T copy(value);
            resize(n, copy);
            return;
        }
        if (n > capacity())
            Reallocate(n);
        if (n > m_Size)
        {
            for (size_t i = m_Size; i < n; ++i)
                new (m_Data + i) T(value);
        }
        else
        {
            DestroyRange(m_Data + n, m_Data + m_Size);
        }
        m_Size = n;
    }
    // Resizes without initialising new trivially constructible elements.
    void resize_uninitialized(size_t n)
    {
        // Skipping constructors and destructors is valid only for types where both are trivial.
        // New elements hold indeterminate values until written.
        static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
        if (n > capacity())
            Reallocate(n);
        m_Size = n;
    }

    T& push_back(const T& value)
    {
        // Only a growing append can invalidate value, so the extra copy is made just when the
        // array is full and value is one of its elements, as in a.push_back(a[0]).
        if (m_Size + 1 > capacity() && IsInside(&value))
        {
            T copy(value);
            return push_back(std::move(copy));
        }
        GrowForOneMore();
        T* slot = new (m_Data + m_Size) T(value);
        ++m_Size;
        return *slot;
    }
    T& push_back(T&& value)
    {
        if (m_Size + 1 > capacity() && IsInside(&value))
        {
            T copy(std::move(value));
            return push_back(std::move(copy));
        }
        GrowForOneMore();
        T* slot = new (m_Data + m_Size) T(std::move(value));
        ++m_Size;
        return *slot;
    }
    // Appends a default-constructed element and returns it.
    T& push_back()
    {
        GrowForOneMore();
        T* slot = new (m_Data + m_Size) T();
        ++m_Size;
        return *slot;
    }
    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_Size + 1 > capacity())
        {
            // The arguments may refer into the array: build the element first.
            T value(std::forward<Args>(args)...);
            GrowForOneMore();
            T* slot = new (m_Data + m_Size) T(std::move(value));
            ++m_Size;
            return *slot;
        }
        T* slot = new (m_Data + m_Size) T(std::forward<Args>(args)...);
        ++m_Size;
        return *slot;
    }
    void pop_back() noexcept
    {
        // The array must not be empty. The size drops first, so m_Data[m_Size] is then the old
        // last element.
        --m_Size;
        m_Data[m_Size].~T();
    }

    template <class It>
    void assign(It first, It last)
    {
        // Copies land in a temporary first, so the range may point into this array, and a throwing
        // copy leaves the old contents in place.
        dynamic_array temp(m_Label);
        size_t count = static_cast<size_t>(std::distance(first, last));
        temp.reserve(count);
        for (; first != last; ++first)
            temp.emplace_back(*first);
        clear();
        if (count > capacity())
            Reallocate(count);
        RelocateRange(temp.m_Data, temp.m_Data + count, m_Data);
        m_Size = count;
        // RelocateRange already ended these objects; a zero size makes temp's destructor free only
        // its block.
        temp.m_Size = 0;
    }
    void assign(size_t count, const T& value)
    {
        // value may be an element that clear() is about to destroy.
        T copy(value);
        clear();
        resize(count, copy);
    }

    iterator insert(const_iterator pos, const T& value) { return insert(pos, &value, &value + 1); }
    iterator insert(const_iterator pos, T&& value)
    {
        // Kept as an index because MakeGap may move the block and leave pos dangling.
        size_t index = static_cast<size_t>(pos - begin());
        T copy(std::move(value));
        MakeGap(index, 1);
        new (m_Data + index) T(std::move(copy));
        return m_Data + index;
    }
    iterator insert(const_iterator pos, size_t count, const T& value)
    {
        size_t index = static_cast<size_t>(pos - begin());
        T copy(value);
        MakeGap(index, count);
        for (size_t i = 0; i < count; ++i)
            new (m_Data + index + i) T(copy);
        return m_Data + index;
    }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    iterator insert(const_iterator pos, It first, It last)
    {
        size_t index = static_cast<size_t>(pos - begin());
        dynamic_array temp(first, last, m_Label);
        size_t count = temp.size();
        MakeGap(index, count);
        RelocateRange(temp.m_Data, temp.m_Data + count, m_Data + index);
        temp.m_Size = 0;
        return m_Data + index;
    }

    iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        size_t index = static_cast<size_t>(first - begin());
        size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return m_Data + index;
        T* p = m_Data + index;
        DestroyRange(p, p + count);
        // The destroyed slots are raw memory now, so RelocateRange can build the tail in them:
        // erasing 2 elements at index 1 of 6 moves elements 3 to 5 into slots 1 to 3.
        RelocateRange(p + count, m_Data + m_Size, p);
        m_Size -= count;
        return m_Data + index;
    }
    // Removes an element by moving the last one into its place.
    iterator erase_swap_back(const_iterator pos)
    {
        size_t index = static_cast<size_t>(pos - begin());
        // Skipped for the last element, which would otherwise be move-assigned to itself.
        if (index != m_Size - 1)
            m_Data[index] = std::move(m_Data[m_Size - 1]);
        pop_back();
        // Points at the element moved in, or equals end() when the last one was erased; a loop
        // that erases must test this position again.
        return m_Data + index;
    }

    // No element moves. The labels travel with the blocks, because a block is freed under the
    // label of the array that holds it.
    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Label, other.m_Label);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
    }

    friend bool operator==(const dynamic_array& a, const dynamic_array& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    static constexpr size_t kAlign = alignof(T) > 16 ? alignof(T) : 16;

    bool IsInside(const T* p) const noexcept
    {
        return m_Data != nullptr && p >= m_Data && p < m_Data + m_Size;
    }

    void GrowForOneMore()
    {
        // Capacities run 1, 2, 4, 8, so n appends cost a number of element moves proportional to
        // n. A full wrapped block of 5 becomes an owned one of 10.
        size_t cap = capacity();
        if (m_Size + 1 > cap)
            Reallocate(cap == 0 ? 1 : 2 * cap);
    }

    // Opens count raw slots at index and includes them in m_Size at once, so the caller must
    // construct all of them straight away. It may reallocate, so the position is passed as an
    // index.
    void MakeGap(size_t index, size_t count)
    {
        // Nothing to move (and an empty array has no storage to move within).
        if (count == 0)
            return;
        // Size 5, capacity 6 and count 3 give max(8, 12) = 12; with count 10 the result is 15.
        if (m_Size + count > capacity())
            Reallocate(std::max(m_Size + count, 2 * capacity()));
        // Move the tail up, last element first.
        T* p = m_Data + index;
        if constexpr (IsTriviallyRelocatable<T>::value)
        {
            std::memmove(static_cast<void*>(p + count), static_cast<const void*>(p), (m_Size - index) * sizeof(T));
        }
        else
        {
            // Going downward keeps the move clear of elements not yet moved: with size 4, index 1
            // and count 1, element 3 goes to slot 4, then 2 to 3, then 1 to 2.
            for (size_t i = m_Size; i > index; --i)
            {
                new (m_Data + i - 1 + count) T(std::move(m_Data[i - 1]));
                m_Data[i - 1].~T();
            }
        }
        m_Size += count;
    }

    static void DestroyRange(T* first, T* last) noexcept
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (; first != last; ++first)
                first->~T();
        }
    }

    // Moves [first, last) to dest (which may overlap from below) and ends the old objects.
    static void RelocateRange(T* first, T* last, T* dest) noexcept
    {
        if (first == last || first == dest)
            return;
        if constexpr (IsTriviallyRelocatable<T>::value)
        {
            std::memmove(static_cast<void*>(dest), static_cast<const void*>(first), (last - first) * sizeof(T));
        }
        else
        {
            // Ascending order works only while dest lies below first or in another block; each
            // slot is then vacated before something is built in it.
            for (; first != last; ++first, ++dest)
            {
                new (dest) T(std::move(*first));
                first->~T();
            }
        }
    }

    T* AllocateStorage(size_t n)
    {
        if (n > max_size())
            throw std::length_error("dynamic_array");
        void* p = AllocateLabelled(n * sizeof(T), kAlign, m_Label, 0, __FILE__, __LINE__);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    // Skips wrapped blocks and leaves the members as they were, so a caller that keeps using the
    // array must then set m_Data and m_Capacity.
    void FreeStorage() noexcept
    {
        if (owns_data() && m_Data != nullptr)
            FreeLabelledNoThrow(m_Data, m_Label);
    }

    void Reallocate(size_t n)
    {
        // A request below the size is raised to it, so no live element is cut off.
        if (n < m_Size)
            n = m_Size;
        // Relocatable elements in an owned block go through ReallocateLabelled as raw bytes, with
        // no constructor or destructor run. An array without a block, a wrapped block or a type
        // that needs real moves takes the longer path below.
        if (owns_data() && m_Data != nullptr && IsTriviallyRelocatable<T>::value)
        {
            if (n > max_size())
                throw std::length_error("dynamic_array");
            void* p = ReallocateLabelled(m_Data, n * sizeof(T), kAlign, m_Label, 0, __FILE__, __LINE__);
            if (p == nullptr)
                throw std::bad_alloc();
            m_Data = static_cast<T*>(p);
            m_Capacity = n;
            return;
        }
        T* block = AllocateStorage(n);
        if (owns_data())
        {
            RelocateRange(m_Data, m_Data + m_Size, block);
            FreeStorage();
        }
        else
        {
            // Foreign storage stays as it is: copy the elements out.
            for (size_t i = 0; i < m_Size; ++i)
            {
                // Copying leaves the owner's elements intact; a move-only T has to be moved, which
                // leaves them in their moved-from state. Neither way destroys them.
                if constexpr (std::is_copy_constructible_v<T>)
                    new (block + i) T(m_Data[i]);
                else
                    new (block + i) T(std::move(m_Data[i]));
            }
        }
        m_Data = block;
        // n has the top bit clear, so storing it also marks the block as owned.
        m_Capacity = n;
    }

    T* m_Data;
    MemoryLabel m_Label;
    size_t m_Size;
    size_t m_Capacity;
};
