/*
 * Compares, parses, formats, joins and splits byte strings, and converts hex digits and version
 * texts. Case folding goes through ToLowerAscii, which knows only A-Z, so it doesn't depend on the
 * locale. Two hex readers exist side by side: HexStringToBytes uses the unchecked HexDigit, while
 * HexDigitValue reports characters that are no digits. Nothing is kept between calls.
 */
#include "Runtime/Core/Strings/StringUtilities.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
inline unsigned char ToLowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexDigit(char c)
{
    // Relies on the ASCII order of digits, capitals and small letters, so an upper bound is enough
    // for each test. 'f' gives 15 and 'g' gives 16, where HexDigitValue answers -1.
    if (c <= '9')
        return c - '0';
    if (c <= 'Z')
        return c - 'A' + 10;
    return c - 'a' + 10;
}

bool ContainsByte(std::string_view set, char c)
{
    return set.find(c) != std::string_view::npos;
}
} // namespace

bool BeginsWith(const char* text, const char* prefix)
{
    // If text is shorter than prefix, its terminator differs from the prefix byte at that place
    // and strncmp reads no further.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    // Has to come first: with a shorter text the subtraction below would point before its start.
    if (length < suffixLength)
        return false;
    return std::memcmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithNoCase(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    if (length < suffixLength)
        return false;
    const unsigned char* a = reinterpret_cast<const unsigned char*>(text + length - suffixLength);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(suffix);
    for (size_t i = 0; i < suffixLength; ++i)
    {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    }
    return true;
}

int CompareStrings(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    // Testing a's terminator is enough: if b ends first, its 0 differs from a's byte and stops the
    // loop.
    while (*p != 0 && *p == *q)
    {
        ++p;
        ++q;
    }
    return int(*p) - int(*q);
}

int CompareStringsNoCase(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    while (*p != 0 && ToLowerAscii(*p) == ToLowerAscii(*q))
    {
        ++p;
        ++q;
    }
    return int(ToLowerAscii(*p)) - int(ToLowerAscii(*q));
}

int32_t StringToInt(const char* text)
{
    // strtol saturates where atoi would overflow.
    const long value = std::strtol(text, nullptr, 10);
    // Takes effect where long is wider than 32 bits; where it has 32 bits, strtol has already
    // stopped at the same limits.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

float StringToFloat(const char* text, size_t* consumed)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    const char* digitsStart = p;
    // The sum is kept in double and narrowed to float once at the end, so the single steps lose
    // less precision. "-12.5" goes through 1, 12 and 12 + 5 * 0.1, and consumed becomes 5.
    double value = 0.0;
    while (IsDigit(*p))
        value = value * 10.0 + double(*p++ - '0');
    bool anyDigit = p != digitsStart;
    if (*p == '.')
    {
        ++p;
        double factor = 0.1;
        while (IsDigit(*p))
        {
            value += double(*p++ - '0') * factor;
            factor *= 0.1;
            anyDigit = true;
        }
    }
    if (!anyDigit)
    {
        // A lone sign or point is no number.
        if (consumed != nullptr)
            *consumed = 0;
        return 0.0f;
    }
    if (consumed != nullptr)
        *consumed = size_t(p - text);
    return float(negative ? -value : value);
}

EngineString IntToString(int32_t value)
{
    // The longest value, -2147483648, takes 11 characters and a terminator, so n never exceeds the
    // buffer.
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof(buffer), "%i", int(value));
    return EngineString(buffer, size_t(n));
}

int FormatStringV(char* buffer, size_t size, const char* format, va_list args)
{
    return std::vsnprintf(buffer, size, format, args);
}

TempString FormatTempString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // With a null buffer and size 0 vsnprintf only counts. That uses up the copy and leaves args
    // for the writing pass.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    TempString result;
    if (needed > 0)
    {
        result.resize(size_t(needed));
        std::vsnprintf(result.data(), size_t(needed) + 1, format, args);
    }
    va_end(args);
    return result;
}

EngineString ConcatCStrings(const char* a, const char* b)
{
    EngineString result(a);
    result += b;
    return result;
}

EngineString ConcatStringAndCString(std::string_view text, const char* tail)
{
    EngineString result(text);
    result += tail;
    return result;
}

TempString JoinWithSeparator(std::string_view first, std::string_view separator, std::string_view second)
{
    TempString result(first);
    if (!first.empty() && !second.empty())
        result.append(separator.data(), separator.size());
    result.append(second.data(), second.size());
    return result;
}

EngineString TrimString(std::string_view text, std::string_view characters)
{
    size_t begin = 0;
    while (begin < text.size() && ContainsByte(characters, text[begin]))
        ++begin;
    size_t end = text.size();
    // The bound matters when every byte is trimmed: begin has then reached the size, and a smaller
    // end would make the length below wrap around.
    while (end > begin && ContainsByte(characters, text[end - 1]))
        --end;
    return EngineString(text.substr(begin, end - begin));
}

void SplitString(std::string_view text, char separator, dynamic_array<EngineString>& out, size_t maxParts)
{
    size_t start = 0;
    size_t remaining = maxParts;
    // remaining counts the pieces still allowed, and 0 stays 0 for no limit. At 1 the search stops
    // because the last piece takes the tail: "a,b,c" with maxParts 2 gives "a" and "b,c".
    if (remaining != 1)
    {
        while (start < text.size())
        {
            const size_t found = text.find(separator, start);
            if (found == std::string_view::npos)
                break;
            if (found > start)
            {
                out.emplace_back(text.data() + start, found - start);
                if (remaining != 0)
                    --remaining;
            }
            start = found + 1;
            if (remaining == 1)
                break;
        }
    }
    if (start < text.size())
        out.emplace_back(text.data() + start, text.size() - start);
}

size_t HexStringToBytes(const char* hex, size_t byteCount, uint8_t* out)
{
    for (size_t i = 0; i < byteCount; ++i)
    {
        const char high = hex[i * 2];
        // Checked before the second digit is read, so reading stops at the terminator. An odd last
        // digit is dropped: "abc" writes 0xAB and returns 1.
        if (high == 0)
            return i;
        const char low = hex[i * 2 + 1];
        if (low == 0)
            return i;
        out[i] = uint8_t((uint32_t(HexDigit(high)) << 4) + uint32_t(HexDigit(low)));
    }
    return byteCount;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void BytesToHexChars(const uint8_t* bytes, size_t count, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i)
    {
        out[i * 2] = kDigits[bytes[i] >> 4];
        out[i * 2 + 1] = kDigits[bytes[i] & 0xF];
    }
}

EngineString BytesToHexString(const uint8_t* bytes, size_t count)
{
    EngineString result;
    result.resize(count * 2);
    BytesToHexChars(bytes, count, result.data());
    return result;
}

// Packs the fields with the most significant one highest, so the numbers of well-formed versions
// compare in version order; within one release d, a, b, f and p rise in that order. "10.2" gives
// 0x10208000.
uint32_t VersionStringToNumber(std::string_view version)
{
    if (version.empty())
        return 0;

    size_t pos = 0;
    // Past the end this yields NUL, which is neither digit nor point, so the steps below can look
    // ahead without their own bounds checks.
    auto peek = [&](size_t at) -> char { return at < version.size() ? version[at] : '\0'; };
    auto digitAt = [&](size_t at) -> uint32_t { return IsDigit(peek(at)) ? uint32_t(peek(at) - '0') : 0u; };

    uint32_t major = digitAt(0);
    pos = 1;
    // A second major digit; a 9 there is not taken (single-digit majors run up to 9).
    if (peek(1) >= '0' && peek(1) <= '8')
    {
        major = major * 10 + digitAt(1);
        pos = 2;
    }

    uint32_t minor = 0, fix = 0;
    char type = 'r';
    uint32_t build = 0;
    // A text that ends before a component leaves it and the build 0 with release type 'r'.
    bool ended = false;
    if (peek(pos) == '.')
    {
        // When the point ends the text, pos still stands on it. Without ended, '.' would be taken
        // as the release type and clear the type bits; with it, "5." gives 0x05008000.
        if (pos + 1 >= version.size())
            ended = true;
        else
        {
            minor = digitAt(pos + 1);
            pos += 2;
            if (peek(pos) == '.')
            {
                if (pos + 1 >= version.size())
                    ended = true;
                else
                {
                    fix = digitAt(pos + 1);
                    pos += 2;
                }
            }
        }
    }
    if (!ended && pos < version.size())
    {
        type = version[pos++];
        // Three digits at most, as the result has three nibbles for the build: "f1234" keeps 123.
        for (int i = 0; i < 3 && IsDigit(peek(pos)); ++i)
            build = build * 10 + uint32_t(version[pos++] - '0');
    }

    uint32_t typeBits = 0;
    switch (ToLowerAscii(static_cast<unsigned char>(type)))
    {
    case 'a':
        typeBits = 0x4000;
        break;
    case 'b':
        typeBits = 0x6000;
        break;
    case 'd':
        typeBits = 0x2000;
        break;
    case 'f':
        typeBits = 0x8000;
        break;
    case 'p':
        typeBits = 0xA000;
        break;
    case 'r':
        typeBits = 0x8000;
        break;
    default:
        typeBits = 0;
        break;
    }

    return ((major / 10) % 10) << 28 | (major % 10) << 24 | (minor % 10) << 20 | (fix % 10) << 16 | typeBits |
           ((build / 100) % 10) << 8 | ((build / 10) % 10) << 4 | (build % 10);
}
