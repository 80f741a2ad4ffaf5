#pragma once

// Bounds checks for blobs that arrive as bytes: every offset pointer must land inside the
// block, aligned for its target, with room for as many elements as its count claims. The
// work is budgeted by the block's size, so records that many pointers share cannot make a
// check run far longer than the bytes justify.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

namespace pelorin
{
// Bytes read as bools must hold 0 or 1.
inline bool ValidBools(std::initializer_list<const bool*> fields)
{
    for (const bool* field : fields)
        if (*reinterpret_cast<const uint8_t*>(field) > 1)
            return false;
    return true;
}

inline bool ValidBoolArray(const bool* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (reinterpret_cast<const uint8_t*>(values)[i] > 1)
            return false;
    return true;
}

class BlobBounds
{
public:
    BlobBounds(const void* block, size_t size)
        : m_Begin(reinterpret_cast<uintptr_t>(block)), m_Size(size), m_Budget(16 * static_cast<uint64_t>(size) + 4096)
    {
    }

    // The target of a pointer field that lies inside the block, holding `count` elements;
    // null (and true) for a null pointer when `nullable`.
    template <class T>
    bool Follow(const OffsetPtr<T>& pointer, uint64_t count, const T*& out, bool nullable = false)
    {
        out = nullptr;
        if (pointer.offset == 0)
            return nullable || count == 0;
        const uintptr_t field = reinterpret_cast<uintptr_t>(&pointer);
        if (field < m_Begin || field - m_Begin > m_Size)
            return false;
        int64_t position = 0;
        if (__builtin_add_overflow(static_cast<int64_t>(field - m_Begin), pointer.offset, &position))
            return false;
        if (position < 0 || static_cast<uint64_t>(position) > m_Size)
            return false;
        const uint64_t bytes = count * sizeof(T); // count is at most 2^32, sizeof small
        const uint64_t start = static_cast<uint64_t>(position);
        if (bytes > m_Size - start || (m_Begin + start) % alignof(T) != 0)
            return false;
        if (count == 0 && m_Size - start < sizeof(T))
            return false;
        out = reinterpret_cast<const T*>(m_Begin + start);
        if (m_Disjoint && bytes > 0)
            m_Taken.emplace_back(start, start + bytes);
        return Spend(count == 0 ? 1 : count);
    }

    // A record behind a pointer (one element).
    template <class T>
    bool Record(const OffsetPtr<T>& pointer, const T*& out, bool nullable = false)
    {
        if (!Follow(pointer, 1, out, nullable))
            return false;
        return true;
    }

    // A counted array: a zero count is not followed.
    template <class T>
    bool Array(const BlobArray<T>& array, const T*& out)
    {
        out = nullptr;
        if (array.count == 0)
            return true;
        return Follow(array.data, array.count, out);
    }

    // The root record at the start of the block.
    template <class T>
    const T* Root()
    {
        if (m_Begin % alignof(T) != 0 || m_Size < sizeof(T))
            return nullptr;
        if (m_Disjoint)
            m_Taken.emplace_back(0, sizeof(T));
        return reinterpret_cast<const T*>(m_Begin);
    }

    // For blobs that are written after the check (memory images), before Root: every
    // record and array followed must take bytes of its own, so that no write through one
    // changes another, or the offsets that lead to it.
    void RequireDisjoint() { m_Disjoint = true; }
    // Whether the records and arrays followed so far take bytes of their own.
    bool AreTakenRangesDisjoint()
    {
        std::sort(m_Taken.begin(), m_Taken.end());
        for (size_t i = 1; i < m_Taken.size(); ++i)
        {
            if (m_Taken[i].first < m_Taken[i - 1].second)
                return false;
        }
        return true;
    }

    bool Spend(uint64_t units)
    {
        if (units > m_Budget)
            return false;
        m_Budget -= units;
        return true;
    }

private:
    uintptr_t m_Begin;
    uint64_t m_Size;
    uint64_t m_Budget;
    bool m_Disjoint = false;
    std::vector<std::pair<uint64_t, uint64_t>> m_Taken;
};
} // namespace pelorin
