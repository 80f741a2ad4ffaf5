#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

// A resizable set of bits packed into 32-bit words owned under one memory label.
// Bit b lives in bit (b % 32) of word (b / 32). Used where a flat table answers a
// yes/no question with one bit test (derived-from matrix, message-by-class table,
// pixel masks and corner grids).
class DynamicBitSet
{
public:
    explicit DynamicBitSet(MemoryLabel label = kMemDefault) : m_Label(label) {}
    ~DynamicBitSet();

    // A copy owns its own words under the source's label; assignment keeps the
    // target's label.
    DynamicBitSet(const DynamicBitSet& other);
    DynamicBitSet& operator=(const DynamicBitSet& other);

    // Keeps the bits below min(old, new) count; new bits are clear.
    void Resize(size_t bitCount);
    void Clear();

    size_t Size() const { return m_BitCount; }
    size_t WordCount() const { return m_WordCount; }
    const uint32_t* Words() const { return m_Words; }
    MemoryLabel GetLabel() const { return m_Label; }

    bool Test(size_t bit) const { return bit < m_BitCount && (m_Words[bit >> 5] & (1u << (bit & 31))) != 0; }
    void Set(size_t bit, bool value = true)
    {
        if (bit >= m_BitCount)
            return;
        uint32_t mask = 1u << (bit & 31);
        if (value)
            m_Words[bit >> 5] |= mask;
        else
            m_Words[bit >> 5] &= ~mask;
    }
    void Reset(size_t bit) { Set(bit, false); }
    void Flip(size_t bit)
    {
        if (bit < m_BitCount)
            m_Words[bit >> 5] ^= 1u << (bit & 31);
    }

private:
    MemoryLabel m_Label;
    uint32_t* m_Words = nullptr;
    size_t m_BitCount = 0;
    size_t m_WordCount = 0;
};
