#pragma once

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

// An immutable name text shared by reference. Texts equal to one of the engine's
// common strings point into that static table and allocate nothing; any other text
// lives in a heap block whose 32-bit header (just before the text) holds the
// reference count in its low 16 bits and the block's memory label in its high 16.
class SharedConstString
{
public:
    SharedConstString() : m_Text(nullptr) { Clear(); }
    SharedConstString(const char* text, MemoryLabel label) : m_Text(nullptr) { SetText(text, label); }
    SharedConstString(const SharedConstString& other) : m_Text(nullptr) { Assign(other); }
    ~SharedConstString() { Release(); }

    SharedConstString& operator=(const SharedConstString& other)
    {
        Assign(other);
        return *this;
    }

    // Points at the common table's empty string.
    void Clear();
    void SetText(const char* text, MemoryLabel label);
    void Assign(const SharedConstString& other);

    const char* c_str() const { return m_Text; }
    operator const char*() const { return m_Text; }

    // True when the text lies in the static common-string table.
    static bool IsStatic(const char* text);
    // The block's reference count, 0 for static or null text (for diagnostics).
    uint32_t GetRefCount() const;
    MemoryLabel GetBlockLabel() const;

    static constexpr uint32_t kMaxRefCount = 0xFFFF;

private:
    void Release();
    static void SetFromCopy(SharedConstString& target, const char* text, MemoryLabel label);

    const char* m_Text;
};
