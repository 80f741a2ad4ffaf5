/*
 * Converts between UTF-16 string objects and UTF-8 bytes, and creates, joins, compares and hashes
 * System::String objects. The two converters write into a buffer that the caller has sized for the
 * worst case and return the count written, without a terminator. UTF-8 input is decoded into a
 * temporary buffer first and then goes through NewUTF16, which makes the string objects here.
 * Concat asks NewUTF16 for a string without contents and fills in the units itself.
 */
#include <cstdlib>
#include <vector>

#include "Platform/AotRuntime/AotDeclare.h"

namespace aot
{
// The caller must provide three bytes per unit. That is enough because a surrogate pair uses two
// units for four bytes.
size_t UTF16ToUTF8(const char16_t* units, int32_t length, char* out)
{
    size_t n = 0;
    for (int32_t i = 0; i < length; ++i)
    {
        uint32_t c = units[i];
        // The bounds test comes before the read of units[i + 1], so a high surrogate in last place
        // is not paired. For D83D DE00, c becomes 0x1F600 and the bytes are F0 9F 98 80.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(units[i + 1]) - 0xDC00);
            ++i;
            out[n++] = static_cast<char>(0xF0 | (c >> 18));
            out[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x80)
            out[n++] = static_cast<char>(c);
        else if (c < 0x800)
        {
            out[n++] = static_cast<char>(0xC0 | (c >> 6));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            // Unpaired surrogates fall here too and keep their own 3-byte form.
            out[n++] = static_cast<char>(0xE0 | (c >> 12));
            out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return n;
}

// The output never has more units than the input has bytes: a four-byte sequence gives two units,
// and a rejected byte gives one.
int32_t UTF8ToUTF16(const char* bytes, size_t length, char16_t* out)
{
    const auto* s = reinterpret_cast<const uint8_t*>(bytes);
    int32_t n = 0;
    size_t i = 0;
    while (i < length)
    {
        uint8_t b = s[i];
        uint32_t c;
        size_t extra;
        uint32_t minimum;
        if (b < 0x80)
        {
            out[n++] = b;
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0)
        {
            c = b & 0x1F;
            extra = 1;
            // The minimum rejects overlong forms: C0 80 would yield 0, which is below 0x80.
            minimum = 0x80;
        }
        else if ((b & 0xF0) == 0xE0)
        {
            c = b & 0x0F;
            extra = 2;
            minimum = 0x800;
        }
        else if ((b & 0xF8) == 0xF0)
        {
            c = b & 0x07;
            extra = 3;
            minimum = 0x10000;
        }
        else
        {
            out[n++] = 0xFFFD;
            ++i;
            continue;
        }
        // k stays at or below extra when the input ends or a byte is no continuation. E2 82 at the
        // end of input stops with k at 2; E2 is replaced, then 82 is read again as a lead byte and
        // replaced too.
        size_t k = 1;
        for (; k <= extra && i + k < length && (s[i + k] & 0xC0) == 0x80; ++k)
            c = (c << 6) | (s[i + k] & 0x3F);
        if (k <= extra || c < minimum || c > 0x10FFFF)
        {
            // A broken sequence: one replacement for the lead byte, resynchronise after it.
            out[n++] = 0xFFFD;
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000)
        {
            // After the subtraction c is at most 0xFFFFF, so each half fits in ten bits.
            c -= 0x10000;
            out[n++] = static_cast<char16_t>(0xD800 + (c >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        else
            out[n++] = static_cast<char16_t>(c); // 3-byte surrogates come back as the units they were
    }
    return n;
}

std::string StringToUTF8(const System::String* string)
{
    if (string == nullptr || string->Length() <= 0)
        return std::string();
    // Sized for the worst case, then cut to the bytes written: one unit 0x00E9 reserves three
    // bytes and keeps two.
    std::string result(static_cast<size_t>(string->Length()) * 3, '\0');
    result.resize(UTF16ToUTF8(string->Chars(), string->Length(), result.data()));
    return result;
}
} // namespace aot

namespace System
{
String* String::NewUTF16(const char16_t* units, int32_t length)
{
    if (length < 0)
        aot::RaiseArgumentOutOfRange("length");
    // Header, length, the units and a terminating zero unit.
    size_t bytes = 20 + 2 * (static_cast<size_t>(length) + 1);
    void* memory = aot::GCAllocAtomic(bytes);
    if (memory == nullptr)
        aot::RaiseOutOfMemory();
    auto* string = new (memory) String(aot::kRaw);
    string->m_Length = length;
    // With null units the copy is skipped and the caller fills the contents.
    if (length > 0 && units != nullptr)
        std::memcpy(string->Chars(), units, sizeof(char16_t) * static_cast<size_t>(length));
    return string;
}

String* String::New(const char* utf8, size_t byteLength)
{
    if (utf8 == nullptr)
        return nullptr;
    char16_t stackUnits[256];
    std::vector<char16_t> heapUnits;
    char16_t* units = stackUnits;
    // 256 stack units suffice for 256 bytes, since decoding never yields more units than bytes.
    if (byteLength > 256)
    {
        heapUnits.resize(byteLength);
        units = heapUnits.data();
    }
    int32_t length = aot::UTF8ToUTF16(utf8, byteLength, units);
    return NewUTF16(units, length);
}

String* String::New(const char* utf8)
{
    if (utf8 == nullptr)
        return nullptr;
    return New(utf8, std::strlen(utf8));
}

String* String::Empty()
{
    static String* s_Empty = NewUTF16(nullptr, 0); // a static: the collector scans it
    return s_Empty;
}

bool String::EqualsString(const String* other) const
{
    // Lengths are compared first, so memcmp stays inside both strings; embedded zero units are
    // compared like others.
    return other != nullptr && other->m_Length == m_Length &&
           std::memcmp(Chars(), other->Chars(), sizeof(char16_t) * static_cast<size_t>(m_Length)) == 0;
}

bool String::EqualsUTF8(const char* utf8) const
{
    // The argument ends at its first zero byte, so a string with an embedded zero unit never
    // matches.
    return utf8 != nullptr && aot::StringToUTF8(this) == utf8;
}

String* String::Concat(String* a, String* b)
{
    int32_t la = a != nullptr ? a->m_Length : 0;
    int32_t lb = b != nullptr ? b->m_Length : 0;
    // The sum is formed in 64 bits, so it cannot wrap before the check. A null operand counts as
    // empty.
    if (la + static_cast<int64_t>(lb) > INT32_MAX / 2)
        aot::RaiseOutOfMemory();
    String* result = NewUTF16(nullptr, la + lb);
    if (la > 0)
        std::memcpy(result->Chars(), a->Chars(), sizeof(char16_t) * static_cast<size_t>(la));
    if (lb > 0)
        std::memcpy(result->Chars() + la, b->Chars(), sizeof(char16_t) * static_cast<size_t>(lb));
    return result;
}

bool String::Equals(Object* other)
{
    // The exact class is checked before the cast below relies on it.
    if (other == nullptr || other->GetClass() != GetClass())
        return false;
    return EqualsString(static_cast<String*>(other));
}

int32_t String::GetHashCode()
{
    // Unsigned arithmetic wraps by definition, and equal contents give equal hashes, as Equals
    // requires. An empty string returns this starting value.
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < m_Length; ++i)
        hash = (hash ^ Chars()[i]) * 16777619u;
    return static_cast<int32_t>(hash);
}
} // namespace System
