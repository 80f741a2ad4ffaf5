/*
 * Holds read-only text that is either an entry of the common string table, never counted or freed,
 * or a heap block shared between holders. A block starts with a 32-bit header, memory label in the
 * high 16 bits and holder count in the low 16, and m_Text points just past it. Assign shares a
 * block by raising the count, and Release lowers it and frees the block at zero.
 */
#include "Runtime/Objects/SharedConstString.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialize/CommonString.h"

namespace
{
// Valid only for block text; table text has no header, so callers test IsStatic first.
uint32_t* HeaderOf(const char* text)
{
    return reinterpret_cast<uint32_t*>(const_cast<char*>(text)) - 1;
}

uint32_t LoadHeader(const char* text)
{
    return std::atomic_ref<uint32_t>(*HeaderOf(text)).load(std::memory_order_acquire);
}
} // namespace

bool SharedConstString::IsStatic(const char* text)
{
    return IsInCommonStringTable(text);
}

void SharedConstString::Release()
{
    const char* text = m_Text;
    m_Text = nullptr;
    if (text == nullptr || IsStatic(text))
        return;
    uint32_t* header = HeaderOf(text);
    // For a label of 5, the last holder turns 0x00050001 into 0x00050000: the count is zero and
    // the high half still gives the label to free with.
    uint32_t after = std::atomic_ref<uint32_t>(*header).fetch_sub(1, std::memory_order_seq_cst) - 1;
    if ((after & 0xFFFFu) == 0)
        TALVO_FREE(static_cast<MemoryLabel>(after >> 16), header);
}

void SharedConstString::Clear()
{
    Release();
    // The table's final NUL is the common empty string.
    m_Text = CommonString(kCommonString_Empty);
}

// Overwrites the target's pointer without releasing it, so the target must hold nothing.
void SharedConstString::SetFromCopy(SharedConstString& target, const char* text, MemoryLabel label)
{
    size_t length = std::strlen(text);
    // "abc" takes 4 + 3 + 1 = 8 bytes.
    void* block = TALVO_MALLOC_ALIGNED(label, sizeof(uint32_t) + length + 1, 16);
    uint32_t header = (static_cast<uint32_t>(label) << 16) | 1u;
    std::memcpy(block, &header, sizeof(header));
    char* copy = static_cast<char*>(block) + sizeof(uint32_t);
    std::memcpy(copy, text, length + 1);
    target.m_Text = copy;
}

void SharedConstString::SetText(const char* text, MemoryLabel label)
{
    if (text == nullptr)
        text = "";
    const char* common = FindCommonString(text);
    if (common != nullptr)
    {
        Release();
        m_Text = common;
        return;
    }
    // Copy before releasing: text may be our own current text.
    SharedConstString fresh;
    fresh.Release();
    SetFromCopy(fresh, text, label);
    Release();
    m_Text = fresh.m_Text;
    // The single count has moved to this object, so fresh must let go of the block.
    fresh.m_Text = nullptr;
}

void SharedConstString::Assign(const SharedConstString& other)
{
    if (this == &other)
        return;
    const char* text = other.m_Text;
    if (text != nullptr && !IsStatic(text))
    {
        std::atomic_ref<uint32_t> header(*HeaderOf(text));
        uint32_t current = header.load(std::memory_order_relaxed);
        for (;;)
        {
            if ((current & 0xFFFFu) >= kMaxRefCount)
            {
                // The 16-bit count is full: carrying into the label bits would corrupt
                // the block, so this holder gets a block of its own.
                SharedConstString fresh;
                fresh.Release();
                SetFromCopy(fresh, text, static_cast<MemoryLabel>(current >> 16));
                Release();
                m_Text = fresh.m_Text;
                fresh.m_Text = nullptr;
                return;
            }
            // A failed exchange reloads current, so the full-count test runs again before the next
            // try.
            if (header.compare_exchange_weak(current, current + 1, std::memory_order_seq_cst))
                break;
        }
    }
    Release();
    m_Text = text;
}

// Zero means null or table text, not a block without holders.
uint32_t SharedConstString::GetRefCount() const
{
    if (m_Text == nullptr || IsStatic(m_Text))
        return 0;
    return LoadHeader(m_Text) & 0xFFFFu;
}

MemoryLabel SharedConstString::GetBlockLabel() const
{
    if (m_Text == nullptr || IsStatic(m_Text))
        return kMemDefault;
    return static_cast<MemoryLabel>(LoadHeader(m_Text) >> 16);
}
