#include "Runtime/Core/Strings/UTF16String.h"

#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/UTFConversion.h"

UTF16String::UTF16String(const char* utf8)
{
    InitFromUTF8(utf8, utf8 ? std::strlen(utf8) : 0);
}

UTF16String::UTF16String(const char* utf8, size_t byteCount)
{
    InitFromUTF8(utf8, utf8 ? byteCount : 0);
}

void UTF16String::InitFromUTF8(const char* utf8, size_t byteCount)
{
    if (byteCount == 0)
        return;
    // The conversion counts in int; longer texts are refused rather than cut.
    if (byteCount > static_cast<size_t>(std::numeric_limits<int32_t>::max()) / 2)
    {
        ErrorString("UTF16String: text too long to convert");
        return;
    }
    // One unit per byte always suffices.
    m_Text = static_cast<uint16_t*>(TALVO_MALLOC_ALIGNED(kMemUTF16String, byteCount * 2, 16));
    if (m_Text == nullptr)
        return;
    m_Owns = true;
    int units = 0;
    if (!ConvertUTF8toUTF16(utf8, static_cast<int>(byteCount), m_Text, units))
        units = 0;
    m_Length = units;
}

UTF16String::UTF16String(const UTF16String& other)
{
    Assign(other);
}

UTF16String::UTF16String(UTF16String&& other) noexcept
    : m_Text(other.m_Text), m_Length(other.m_Length), m_Owns(other.m_Owns)
{
    other.m_Text = nullptr;
    other.m_Length = 0;
    other.m_Owns = false;
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

UTF16String& UTF16String::operator=(UTF16String&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_Text = other.m_Text;
        m_Length = other.m_Length;
        m_Owns = other.m_Owns;
        other.m_Text = nullptr;
        other.m_Length = 0;
        other.m_Owns = false;
    }
    return *this;
}

UTF16String::~UTF16String()
{
    Release();
}

void UTF16String::Assign(const UTF16String& other)
{
    if (this == &other)
    {
        // Taking ownership of borrowed units: copy them.
        if (m_Owns || m_Length == 0)
            return;
        UTF16String copy(other);
        *this = std::move(copy);
        return;
    }
    Release();
    if (other.m_Length <= 0 || other.m_Text == nullptr)
        return;
    const size_t bytes = static_cast<size_t>(other.m_Length) * 2;
    m_Text = static_cast<uint16_t*>(TALVO_MALLOC_ALIGNED(kMemUTF16String, bytes, 16));
    if (m_Text == nullptr)
        return;
    std::memcpy(m_Text, other.m_Text, bytes);
    m_Length = other.m_Length;
    m_Owns = true;
}

void UTF16String::AssignBorrowed(const uint16_t* units, int32_t length)
{
    Release();
    if (units == nullptr || length <= 0)
        return;
    m_Text = const_cast<uint16_t*>(units);
    m_Length = length;
    m_Owns = false;
}

void UTF16String::Release()
{
    if (m_Owns && m_Text != nullptr)
        TALVO_FREE(kMemUTF16String, m_Text);
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
}

bool operator==(const UTF16String& a, const UTF16String& b)
{
    if (a.m_Length != b.m_Length)
        return false;
    return a.m_Length == 0 || std::memcmp(a.m_Text, b.m_Text, static_cast<size_t>(a.m_Length) * 2) == 0;
}
