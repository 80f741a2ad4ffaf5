#pragma once

#include <cstddef>
#include <cstdint>

// UTF-16 code units of a text, for the code that lays out and draws text. The
// units are either owned (allocated under the UTF16String label, alignment 16) or
// borrowed from someone else, e.g. a managed string, which must then outlive this
// view. Produced from UTF-8 it holds Basic Multilingual Plane characters only
// (see UTFConversion.h).
class UTF16String
{
public:
    UTF16String() = default;
    // From terminated UTF-8 text. Ill-formed text gives length 0 (the buffer stays
    // allocated and owned).
    explicit UTF16String(const char* utf8);
    UTF16String(const char* utf8, size_t byteCount);
    // Deep copy; an empty source gives an empty string that owns nothing.
    UTF16String(const UTF16String& other);
    UTF16String(UTF16String&& other) noexcept;
    UTF16String& operator=(const UTF16String& other);
    UTF16String& operator=(UTF16String&& other) noexcept;
    ~UTF16String();

    // An owned copy of other.
    void Assign(const UTF16String& other);
    // Borrows units (a managed string's characters): nothing is copied or owned.
    // Null or an empty range gives the empty string.
    void AssignBorrowed(const uint16_t* units, int32_t length);

    const uint16_t* GetText() const { return m_Text; }
    int32_t GetLength() const { return m_Length; }
    bool OwnsText() const { return m_Owns; }
    bool IsEmpty() const { return m_Length == 0; }
    uint16_t operator[](int32_t index) const { return m_Text[index]; }

    friend bool operator==(const UTF16String& a, const UTF16String& b);
    friend bool operator!=(const UTF16String& a, const UTF16String& b) { return !(a == b); }

private:
    void InitFromUTF8(const char* utf8, size_t byteCount);
    void Release();

    uint16_t* m_Text = nullptr;
    int32_t m_Length = 0;
    bool m_Owns = false;
};
