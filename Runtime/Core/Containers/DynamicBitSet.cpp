/*
 * Storage management for the bit set: Resize builds a new word array and swaps it in, Clear frees
 * the array, and copying is Clear, Resize and a raw word copy. Bits past the size stay zero in the
 * last word, so whole words can be copied as they are.
 */
#include "Runtime/Core/Containers/DynamicBitSet.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

DynamicBitSet::~DynamicBitSet()
{
    Clear();
}

// The members start null and zero, so the assignment's Clear has nothing to free.
DynamicBitSet::DynamicBitSet(const DynamicBitSet& other) : m_Label(other.m_Label)
{
    *this = other;
}

DynamicBitSet& DynamicBitSet::operator=(const DynamicBitSet& other)
{
    if (this == &other)
        return *this;
    // Emptying first spares Resize from copying bits that are about to be overwritten.
    Clear();
    Resize(other.m_BitCount);
    if (m_WordCount != 0)
        std::memcpy(m_Words, other.m_Words, m_WordCount * sizeof(uint32_t));
    return *this;
}

void DynamicBitSet::Clear()
{
    if (m_Words != nullptr)
        TALVO_FREE(m_Label, m_Words);
    m_Words = nullptr;
    m_BitCount = 0;
    m_WordCount = 0;
}

void DynamicBitSet::Resize(size_t bitCount)
{
    if (bitCount == m_BitCount)
        return;
    if (bitCount == 0)
    {
        Clear();
        return;
    }

    size_t wordCount = (bitCount + 31) / 32;
    uint32_t* words = static_cast<uint32_t*>(TALVO_MALLOC_ALIGNED(m_Label, wordCount * sizeof(uint32_t), 4));
    size_t kept = wordCount < m_WordCount ? wordCount : m_WordCount;
    if (kept != 0)
        std::memcpy(words, m_Words, kept * sizeof(uint32_t));
    if (wordCount > kept)
        std::memset(words + kept, 0, (wordCount - kept) * sizeof(uint32_t));

    // Bits past the old size inside a kept word must read as clear, and so must the
    // unused high bits of the last word.
    size_t keptBits = bitCount < m_BitCount ? bitCount : m_BitCount;
    // Growing from 40 to 70 bits keeps word 1 but masks it with 0xFF, clearing bits 40 to 63.
    if (kept != 0 && (keptBits & 31) != 0 && (keptBits >> 5) < wordCount)
        words[keptBits >> 5] &= (1u << (keptBits & 31)) - 1u;
    for (size_t w = (keptBits + 31) / 32; w < kept; ++w)
        words[w] = 0;
    if ((bitCount & 31) != 0)
        words[wordCount - 1] &= (1u << (bitCount & 31)) - 1u;

    // Freed only now because the copy above reads from it.
    if (m_Words != nullptr)
        TALVO_FREE(m_Label, m_Words);
    m_Words = words;
    m_BitCount = bitCount;
    m_WordCount = wordCount;
}
