// Number texts and composite formatting ("{index[,alignment][:format]}") of the core
// library, culture-invariant. Numbers are formatted from a decimal digit buffer: floats
// keep 7 significant digits, doubles 15 (as their default texts do), and rounding to a
// format's precision goes half away from zero on those digits.

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/AotRuntime/AotCorlib.h"

namespace aot
{
namespace
{
// The common form between reading a value and writing it out. For example, 1234.5 is digits
// "12345" with scale 4, and 0.005 is digits "5" with scale -2. A scale above zero is therefore the
// count of integral digits, and one below zero is minus the count of zeros right after the decimal
// point.
struct NumberBuffer
{
    bool negative = false;
    int32_t scale = 0;  // value = 0.digits x 10^scale
    std::string digits; // no trailing zeros; empty for zero
};

// Restores the buffer's rules after digits were made or dropped. Zero also loses its sign and
// scale here, which is why -0.004 rounded to two decimals prints as "0.00" and not "-0.00".
void TrimTrailingZeros(NumberBuffer& n)
{
    while (!n.digits.empty() && n.digits.back() == '0')
        n.digits.pop_back();
    if (n.digits.empty())
    {
        n.scale = 0;
        n.negative = false;
    }
}

// Lets snprintf do the binary to decimal conversion and picks its text apart. 1234.5 at precision
// 15 prints as "1.23450000000000e+03": the digits without the point, exponent 3 and so scale 4,
// trimmed to "12345".
void FromDouble(double value, int32_t precision, NumberBuffer& n)
{
    n.negative = std::signbit(value);
    char text[64];
    // One digit stands before the point, hence precision - 1 after it. The sign is already
    // recorded, so the absolute value is printed.
    std::snprintf(text, sizeof(text), "%.*e", precision - 1, std::fabs(value));
    // "d.ddde+XX"
    n.digits.clear();
    const char* p = text;
    for (; *p != '\0' && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            n.digits.push_back(*p);
    int32_t exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    // The printed form has one digit before the point while the buffer has none, so the scale is
    // one more than the exponent.
    n.scale = exponent + 1;
    size_t first = n.digits.find_first_not_of('0');
    // Zero prints as a run of '0' characters; clearing them lets the trim below reset the sign and
    // scale as well.
    if (first == std::string::npos)
        n.digits.clear();
    TrimTrailingZeros(n);
}

void FromInteger(uint64_t magnitude, bool negative, NumberBuffer& n)
{
    n.negative = negative;
    // Zero must become an empty string, not "0", because the writers below test for empty digits
    // to recognise it.
    n.digits = magnitude == 0 ? std::string() : std::to_string(magnitude);
    n.scale = static_cast<int32_t>(n.digits.size());
    TrimTrailingZeros(n);
}

// Keeps `position` digits, rounding half away from zero.
void RoundDigits(NumberBuffer& n, int32_t position)
{
    // The cut lies at least one place left of the first digit, so the value is under a tenth of
    // the last kept unit and rounds to zero. Example: 0.001 to one decimal has scale -2 and
    // position -2 + 1 = -1.
    if (position < 0)
    {
        n.digits.clear();
        TrimTrailingZeros(n);
        return;
    }
    // Nothing to drop: digits past the end of the buffer count as zeros.
    if (static_cast<size_t>(position) >= n.digits.size())
        return;
    bool up = n.digits[static_cast<size_t>(position)] >= '5';
    n.digits.resize(static_cast<size_t>(position));
    if (up)
    {
        int32_t i = position;
        // Carries through a run of nines by cutting them off, since they would become trailing
        // zeros. 19.96 to three digits: "1996" sees '6', drops both nines and raises the '1',
        // giving "2" with scale 2, which is 20.
        while (i > 0 && n.digits[static_cast<size_t>(i - 1)] == '9')
            --i;
        n.digits.resize(static_cast<size_t>(i));
        if (i > 0)
            ++n.digits[static_cast<size_t>(i - 1)];
        else
        {
            // Every kept digit was a nine, or none was kept. 9.96 to two digits turns "996" with
            // scale 1 into "1" with scale 2, which is 10; 0.006 to two decimals keeps no digit and
            // becomes "1" with scale -1, which is 0.01.
            n.digits.assign(1, '1');
            ++n.scale;
        }
    }
    TrimTrailingZeros(n);
}

// Writes the digits without an exponent. It does not round: digits beyond `decimals` are simply
// not written, so callers with fractional digits run RoundDigits first. `next` carries on from the
// integral part into the decimals, and '0' is written once the digits run out.
std::string Fixed(const NumberBuffer& n, int32_t decimals, bool groups)
{
    std::string integral;
    size_t next = 0;
    if (n.scale > 0)
        for (int32_t i = 0; i < n.scale; ++i)
            integral.push_back(next < n.digits.size() ? n.digits[next++] : '0');
    else
        integral = "0";
    if (groups)
        for (int32_t at = static_cast<int32_t>(integral.size()) - 3; at > 0; at -= 3)
            integral.insert(static_cast<size_t>(at), 1, ',');
    std::string text = n.negative ? "-" + integral : integral;
    if (decimals > 0)
    {
        text.push_back('.');
        // A negative scale stands for zeros after the point that the buffer does not hold: digits
        // "5" with scale -2 and three decimals write "0.", two zeros and then '5'.
        int32_t leadingZeros = n.scale < 0 ? -n.scale : 0;
        for (int32_t i = 0; i < decimals; ++i)
        {
            if (leadingZeros > 0)
            {
                --leadingZeros;
                text.push_back('0');
            }
            else
                text.push_back(next < n.digits.size() ? n.digits[next++] : '0');
        }
    }
    return text;
}

// `minDigits` is a minimum, not a limit: exponent 4 gives "E+04" with 2 and "E+004" with 3, while
// 120 keeps its three digits either way.
std::string ExponentText(char letter, int32_t exponent, int32_t minDigits)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%c%c%0*d", letter, exponent < 0 ? '-' : '+', minDigits, exponent < 0 ? -exponent : exponent);
    return text;
}

// Expects digits already rounded to decimals + 1 and pads short ones with zeros. 1234.5 with two
// decimals arrives as "123" with scale 4 and gives "1.23E+003".
std::string Scientific(const NumberBuffer& n, int32_t decimals, char letter)
{
    std::string text = n.negative ? "-" : "";
    text.push_back(n.digits.empty() ? '0' : n.digits[0]);
    if (decimals > 0)
    {
        text.push_back('.');
        for (int32_t i = 1; i <= decimals; ++i)
            text.push_back(static_cast<size_t>(i) < n.digits.size() ? n.digits[static_cast<size_t>(i)] : '0');
    }
    return text + ExponentText(letter, n.digits.empty() ? 0 : n.scale - 1, 3);
}

// Significant digits only; scientific when the exponent is below -4 or reaches the precision.
std::string General(const NumberBuffer& n, int32_t precision, char letter)
{
    if (n.digits.empty())
        return "0";
    std::string text = n.negative ? "-" : "";
    // The exponent is scale - 1, so these tests mean an exponent of at least `precision` or below
    // -4. 0.0001 has scale -3 and stays "0.0001"; 0.00001 has scale -4 and becomes "1E-05".
    if (n.scale > precision || n.scale < -3)
    {
        text.push_back(n.digits[0]);
        if (n.digits.size() > 1)
            text.append(".").append(n.digits, 1, std::string::npos);
        return text + ExponentText(letter, n.scale - 1, 2);
    }
    // Digits left over after the integral part form the fraction, with zeros first when the scale
    // is negative: "5" with scale -2 gives "0.005". The buffer has no trailing zeros, so neither
    // does the fraction, and a whole number gets no point.
    size_t next = 0;
    if (n.scale > 0)
        for (int32_t i = 0; i < n.scale; ++i)
            text.push_back(next < n.digits.size() ? n.digits[next++] : '0');
    else
        text.push_back('0');
    if (next < n.digits.size())
    {
        text.push_back('.');
        for (int32_t i = n.scale; i < 0; ++i)
            text.push_back('0');
        text.append(n.digits, next, std::string::npos);
    }
    return text;
}

[[noreturn]] void RaiseBadSpecifier()
{
    RaiseByName("System", "FormatException", "Format specifier was invalid.");
}

struct Specifier
{
    char letter = 'G';
    int32_t precision = -1; // -1: the format's default
};

// Reads one letter and up to two digits, so the precision is at most 99. An empty format returns
// the defaults before `format` is touched, which lets callers pass null with length 0.
Specifier ParseSpecifier(const char16_t* format, int32_t length)
{
    Specifier specifier;
    if (length == 0)
        return specifier;
    char16_t letter = format[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) || length > 3)
        RaiseBadSpecifier();
    specifier.letter = static_cast<char>(letter);
    if (length > 1)
    {
        specifier.precision = 0;
        for (int32_t i = 1; i < length; ++i)
        {
            if (format[i] < '0' || format[i] > '9')
                RaiseBadSpecifier();
            specifier.precision = specifier.precision * 10 + (format[i] - '0');
        }
    }
    return specifier;
}

// `value` may be a widened float, and `single` must say so: 0.1f widened shows as
// 0.100000001490116 at 15 digits but as 0.1 at 7.
std::string FormatFloating(double value, bool single, const Specifier& s)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    const int32_t digits = single ? 7 : 15;
    NumberBuffer n;
    // Clearing bit 0x20 turns an ASCII lower-case letter into upper case; ParseSpecifier has
    // already let only letters through. The original letter is kept for the case of the exponent
    // sign.
    char upper = static_cast<char>(s.letter & ~0x20);
    switch (upper)
    {
        case 'G':
        {
            int32_t precision = s.precision <= 0 ? digits : s.precision;
            // Converts with at least the default digits and then rounds, so a short precision
            // rounds half away from zero on the decimal digits and not by snprintf's own rule.
            FromDouble(value, precision < digits ? digits : precision, n);
            RoundDigits(n, precision);
            return General(n, precision, s.letter == 'g' ? 'e' : 'E');
        }
        case 'R':
        {
            // The shortest of the default and the full precision that reads back the same.
            FromDouble(value, digits, n);
            std::string text = General(n, digits, 'E');
            double back = std::strtod(text.c_str(), nullptr);
            // A float is compared as a float, because the text need not match the widened double.
            // 0.1 reads back equal and stays "0.1"; 0.1 + 0.2 shows "0.3" at 15 digits, which
            // reads back different, so it is written with 17 as "0.30000000000000004".
            if (single ? static_cast<float>(back) == static_cast<float>(value) : back == value)
                return text;
            FromDouble(value, single ? 9 : 17, n);
            return General(n, single ? 9 : 17, 'E');
        }
        case 'F':
        case 'N':
        {
            int32_t decimals = s.precision < 0 ? 2 : s.precision;
            FromDouble(value, digits, n);
            // scale + decimals counts the digits kept from the first significant one: 12.345 to
            // two decimals has scale 2, so four digits stay and the '5' rounds them up to "1235",
            // printed as "12.35".
            RoundDigits(n, n.scale + decimals);
            return Fixed(n, decimals, upper == 'N');
        }
        case 'E':
        {
            int32_t decimals = s.precision < 0 ? 6 : s.precision;
            FromDouble(value, digits, n);
            // One digit stands before the point, so one more than the decimals is kept.
            RoundDigits(n, decimals + 1);
            return Scientific(n, decimals, s.letter);
        }
        default:
            RaiseBadSpecifier();
    }
}

// `bits` holds the raw value in its low byteSize bytes. Decimal forms go through the magnitude and
// a sign, while 'X' uses the raw bits.
std::string FormatInteger(uint64_t bits, int32_t byteSize, bool isSigned, const Specifier& s)
{
    int64_t signedValue = 0;
    if (isSigned)
    {
        // Sign-extends by moving the value's top bit to bit 63 and back. For one byte 0xFF the
        // shift is 56 and the result is -1.
        int shift = 64 - byteSize * 8;
        signedValue = static_cast<int64_t>(bits << shift) >> shift;
    }
    bool negative = isSigned && signedValue < 0;
    // Negating as unsigned also works for the smallest 64-bit value, whose magnitude of 2^63 does
    // not fit in int64_t.
    uint64_t magnitude = !isSigned ? bits : negative ? 0 - static_cast<uint64_t>(signedValue) : static_cast<uint64_t>(signedValue);
    NumberBuffer n;
    FromInteger(magnitude, negative, n);
    char upper = static_cast<char>(s.letter & ~0x20);
    switch (upper)
    {
        case 'G':
            if (s.precision > 0)
            {
                // With a precision, integers follow the same rule as floats: 12345 with G2 rounds
                // to "12" with scale 5 and gives "1.2E+04". Without one, 'G' is the same as 'D'.
                RoundDigits(n, s.precision);
                return General(n, s.precision, s.letter == 'g' ? 'e' : 'E');
            }
            [[fallthrough]];
        case 'D':
        {
            std::string text = std::to_string(magnitude);
            // Pads the magnitude before the sign goes on, so -5 with D3 is "-005": the precision
            // counts digits only.
            if (s.precision > 0 && static_cast<int32_t>(text.size()) < s.precision)
                text.insert(0, static_cast<size_t>(s.precision) - text.size(), '0');
            return negative ? "-" + text : text;
        }
        case 'X':
        {
            // Limits a negative value to its own width, so a one-byte -1 is "FF". Eight bytes are
            // handled apart because shifting a 64-bit value by 64 is undefined.
            uint64_t mask = byteSize >= 8 ? ~0ull : (1ull << (byteSize * 8)) - 1;
            char text[32];
            std::snprintf(text, sizeof(text), s.letter == 'x' ? "%" PRIx64 : "%" PRIX64, bits & mask);
            std::string hex = text;
            if (s.precision > 0 && static_cast<int32_t>(hex.size()) < s.precision)
                hex.insert(0, static_cast<size_t>(s.precision) - hex.size(), '0');
            return hex;
        }
        case 'F':
        case 'N':
            // No rounding is needed, as an integer has no digits past the point; the decimals come
            // out as zeros.
            return Fixed(n, s.precision < 0 ? 2 : s.precision, upper == 'N');
        case 'E':
        {
            int32_t decimals = s.precision < 0 ? 6 : s.precision;
            RoundDigits(n, decimals + 1);
            return Scientific(n, decimals, s.letter);
        }
        default:
            RaiseBadSpecifier();
    }
}
} // namespace

// Returns false, with `text` untouched, for classes it does not format as numbers, so that the
// caller can fall back to ToString. A bad specifier raises instead of returning.
bool FormatPrimitive(const Class* klass, const void* value, const char16_t* format, int32_t formatLength, std::string& text)
{
    if (klass == nullptr || !klass->primitive)
        return false;
    uint64_t bits = 0;
    switch (klass->byvalType.typeCode)
    {
        case kTypeR4:
            text = FormatFloating(*static_cast<const float*>(value), true, ParseSpecifier(format, formatLength));
            return true;
        case kTypeR8:
            text = FormatFloating(*static_cast<const double*>(value), false, ParseSpecifier(format, formatLength));
            return true;
        case kTypeI1:
        case kTypeU1:
        case kTypeI2:
        case kTypeU2:
        case kTypeI4:
        case kTypeU4:
        case kTypeI8:
        case kTypeU8:
        case kTypeI:
        case kTypeU:
        {
            int32_t size = klass->instanceSize - kObjectHeaderSize;
            // Copies just the value's own bytes; `bits` starts at zero, so the rest stays clear
            // until FormatInteger extends the sign.
            std::memcpy(&bits, value, static_cast<size_t>(size));
            uint8_t code = klass->byvalType.typeCode;
            bool isSigned = code == kTypeI1 || code == kTypeI2 || code == kTypeI4 || code == kTypeI8 || code == kTypeI;
            text = FormatInteger(bits, size, isSigned, ParseSpecifier(format, formatLength));
            return true;
        }
        default:
            return false;
    }
}

// ---- Composite formatting -------------------------------------------------------------------

namespace
{
[[noreturn]] void RaiseBadFormat()
{
    RaiseByName("System", "FormatException", "Input string was not in a correct format.");
}

void SkipBlanks(const char16_t*& p, const char16_t* end)
{
    while (p < end && *p == ' ')
        ++p;
}

// A placeholder's index or width: at least one digit, bounded.
int64_t ReadCount(const char16_t*& p, const char16_t* end)
{
    if (p >= end || *p < '0' || *p > '9')
        RaiseBadFormat();
    int64_t value = 0;
    while (p < end && *p >= '0' && *p <= '9')
    {
        value = value * 10 + (*p++ - '0');
        // Checked after each digit, so `value` cannot overflow however long the run is, and an
        // alignment cannot ask for more than 1000000 characters.
        if (value > 1000000)
            RaiseBadFormat();
    }
    return value;
}

// A null argument adds nothing, though its alignment is still padded by the caller. The item
// format reaches only primitive numbers; other objects are written by their own ToString, and a
// null from that adds nothing either.
void AppendArgument(std::u16string& out, System::Object* argument, const char16_t* format, int32_t formatLength)
{
    if (argument == nullptr)
        return;
    std::string number;
    if (FormatPrimitive(argument->GetClass(), Unbox(argument), format, formatLength, number))
    {
        out.append(number.begin(), number.end()); // the digits, signs and letters are ASCII
        return;
    }
    if (System::String* text = argument->ToString())
        out.append(text->Chars(), static_cast<size_t>(text->Length()));
}
} // namespace

// Appends to `out` as it goes, so text before a bad placeholder is already there when the
// exception is raised; the callers here pass a local string and drop it. Example: "{0,5:F1}" with
// the double 2.25 formats "2.3" and pads it to two spaces and "2.3".
void AppendComposite(std::u16string& out, const System::String* format, System::Object* const* arguments, int32_t count)
{
    if (format == nullptr)
        RaiseArgumentNull("format");
    const char16_t* p = format->Chars();
    const char16_t* end = p + format->Length();
    while (p < end)
    {
        char16_t c = *p++;
        // A lone '}' is an error; only the doubled form stands for the character itself.
        if (c == '}')
        {
            if (p < end && *p == '}')
            {
                ++p;
                out.push_back('}');
                continue;
            }
            RaiseBadFormat();
        }
        if (c != '{')
        {
            out.push_back(c);
            continue;
        }
        if (p < end && *p == '{')
        {
            ++p;
            out.push_back('{');
            continue;
        }
        // {index[,alignment][:format]}
        int64_t index = ReadCount(p, end);
        SkipBlanks(p, end);
        int64_t alignment = 0;
        bool leftAlign = false;
        if (p < end && *p == ',')
        {
            ++p;
            SkipBlanks(p, end);
            if (p < end && *p == '-')
            {
                leftAlign = true;
                ++p;
            }
            alignment = ReadCount(p, end);
            SkipBlanks(p, end);
        }
        const char16_t* itemFormat = p;
        int32_t itemFormatLength = 0;
        if (p < end && *p == ':')
        {
            itemFormat = ++p;
            // Stops at either brace, so a '{' inside the item format fails the check for '}'
            // below.
            while (p < end && *p != '}' && *p != '{')
                ++p;
            itemFormatLength = static_cast<int32_t>(p - itemFormat);
        }
        if (p >= end || *p != '}')
            RaiseBadFormat();
        ++p;
        // The index cannot be negative, since ReadCount accepts no sign, so the upper bound is
        // enough to protect the array access.
        if (index >= count)
            RaiseByName("System", "FormatException", "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        // Formatted apart from `out` because the padding on the left depends on the finished
        // length. An item wider than the alignment is kept whole.
        std::u16string item;
        AppendArgument(item, arguments[index], itemFormat, itemFormatLength);
        size_t width = static_cast<size_t>(alignment);
        if (!leftAlign && item.size() < width)
            out.append(width - item.size(), u' ');
        out.append(item);
        if (leftAlign && item.size() < width)
            out.append(width - item.size(), u' ');
    }
}
} // namespace aot

namespace System
{
namespace
{
String* Composite(String* format, Object* const* arguments, int32_t count)
{
    std::u16string text;
    aot::AppendComposite(text, format, arguments, count);
    return String::NewUTF16(text.data(), static_cast<int32_t>(text.size()));
}
} // namespace

String* String::Format(String* format, aot::Array<Object*>* arguments)
{
    // Checked here because the array is dereferenced before AppendComposite, which itself checks
    // `format`.
    if (arguments == nullptr)
        aot::RaiseArgumentNull("args");
    return Composite(format, arguments->Items(), arguments->Length());
}

String* String::Format(String* format, Object* argument0)
{
    Object* arguments[] = {argument0};
    return Composite(format, arguments, 1);
}

String* String::Format(String* format, Object* argument0, Object* argument1)
{
    Object* arguments[] = {argument0, argument1};
    return Composite(format, arguments, 2);
}

String* String::Format(String* format, Object* argument0, Object* argument1, Object* argument2)
{
    Object* arguments[] = {argument0, argument1, argument2};
    return Composite(format, arguments, 3);
}

String* Int64ToString(int64_t value)
{
    std::string text;
    // A null format of length 0 selects the default 'G' form, the same text that composite
    // formatting gives for "{0}".
    aot::FormatPrimitive(aot::ClassOf<int64_t>(), &value, nullptr, 0, text);
    return String::New(text.c_str());
}

String* DoubleToString(double value)
{
    std::string text;
    aot::FormatPrimitive(aot::ClassOf<double>(), &value, nullptr, 0, text);
    return String::New(text.c_str());
}

String* SingleToString(float value)
{
    std::string text;
    aot::FormatPrimitive(aot::ClassOf<float>(), &value, nullptr, 0, text);
    return String::New(text.c_str());
}
} // namespace System

// ---- StringBuilder -----------------------------------------------------------------------------

namespace System::Text
{
// The one place where the builder's array grows or is written. Characters past m_Length are spare
// room, and m_Length moves only after the copy.
void StringBuilder::AppendUnits(const char16_t* units, int32_t count)
{
    if (count <= 0)
        return;
    int32_t capacity = m_Chars != nullptr ? m_Chars->Length() : 0;
    // Tested by subtraction, before the sum below could overflow.
    if (m_Length > INT32_MAX - count)
        aot::RaiseOutOfMemory();
    int32_t needed = m_Length + count;
    if (needed > capacity)
    {
        int32_t grown = capacity < 16 ? 16 : capacity;
        // Doubles until the text fits, so many small appends cost few copies: capacity 16 with 40
        // characters needed goes to 32, then 64. Near the int32_t limit it takes exactly what is
        // needed, as doubling would overflow.
        while (grown < needed)
            grown = grown > INT32_MAX / 2 ? needed : grown * 2;
        aot::Array<char16_t>* chars = aot::Array<char16_t>::New(grown);
        if (m_Length > 0)
            std::memcpy(chars->Items(), m_Chars->Items(), sizeof(char16_t) * static_cast<size_t>(m_Length));
        m_Chars = chars;
    }
    std::memcpy(m_Chars->Items() + m_Length, units, sizeof(char16_t) * static_cast<size_t>(count));
    m_Length = needed;
}

StringBuilder* StringBuilder::Append(String* value)
{
    if (value != nullptr)
        AppendUnits(value->Chars(), value->Length());
    return this;
}

StringBuilder* StringBuilder::Append(Object* value)
{
    if (value != nullptr)
        Append(value->ToString());
    return this;
}

StringBuilder* StringBuilder::Append(char16_t value)
{
    AppendUnits(&value, 1);
    return this;
}

StringBuilder* StringBuilder::AppendFormat(String* format, aot::Array<Object*>* arguments)
{
    if (arguments == nullptr)
        aot::RaiseArgumentNull("args");
    // Formats into a local string first, so an exception from a bad format or an argument's
    // ToString leaves no half-written item in the builder.
    std::u16string text;
    aot::AppendComposite(text, format, arguments->Items(), arguments->Length());
    AppendUnits(text.data(), static_cast<int32_t>(text.size()));
    return this;
}

String* StringBuilder::ToString()
{
    // An empty builder may have no array yet, so m_Chars is not touched when the length is 0.
    return m_Length == 0 ? String::Empty() : String::NewUTF16(m_Chars->Items(), m_Length);
}
} // namespace System::Text
