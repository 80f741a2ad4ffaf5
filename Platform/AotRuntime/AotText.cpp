/*
 * Decodes byte arrays into strings by named encoding, and compares, hashes and searches text
 * without regard to ASCII case. GetEncoding lowers the name, then returns the shared UTF-8 object
 * or a new encoding whose fields it fills in before handing it out; the caller decodes through the
 * virtual GetString. The comparer and IndexOfIgnoreCase fold units with the same helper, so they
 * agree on what counts as equal. The class definition blocks describe the types to the runtime,
 * and RegisterTextClasses adds them to the core library image.
 */
#include "Platform/AotRuntime/AotText.h"

#include <cstring>
#include <string>
#include <vector>

#include "Platform/AotRuntime/AotRuntime.h"

namespace
{
// Letters outside ASCII are left alone, so 0x00E9 and 0x00C9 stay different.
char16_t UpperAscii(char16_t unit)
{
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
}

class OrdinalIgnoreCaseComparer final : public System::StringComparer
{
    AOT_CLASS(OrdinalIgnoreCaseComparer, System::StringComparer)
    OrdinalIgnoreCaseComparer() {}
    bool Equals(System::String* a, System::String* b) override
    {
        // Two nulls are equal; a null and a string are not.
        if (a == nullptr || b == nullptr)
            return a == b;
        // Folding maps one unit to one unit, so strings of different lengths cannot match.
        if (a->Length() != b->Length())
            return false;
        for (int32_t i = 0; i < a->Length(); ++i)
            if (UpperAscii(a->Chars()[i]) != UpperAscii(b->Chars()[i]))
                return false;
        return true;
    }
    // Must fold exactly as Equals does, so that "Key" and "KEY" get the same hash. Unlike Equals,
    // it raises on null.
    int32_t GetHashCode(System::String* text) override
    {
        if (text == nullptr)
            aot::RaiseArgumentNull("obj");
        uint32_t hash = 2166136261u;
        for (int32_t i = 0; i < text->Length(); ++i)
            hash = (hash ^ UpperAscii(text->Chars()[i])) * 16777619u;
        return static_cast<int32_t>(hash);
    }
};

// Maps each byte to one code unit: table entries for 0x80-0x9F, the byte itself elsewhere;
// bytes above `highest` become '?'.
class SingleByteEncoding final : public System::Text::Encoding
{
    AOT_CLASS(SingleByteEncoding, System::Text::Encoding)
    SingleByteEncoding() {}
    System::String* GetString(aot::Array<uint8_t>* bytes) override
    {
        if (bytes == nullptr)
            aot::RaiseArgumentNull("bytes");
        std::vector<char16_t> units(static_cast<size_t>(bytes->Length()));
        for (int32_t i = 0; i < bytes->Length(); ++i)
        {
            const uint8_t byte = bytes->Items()[i];
            char16_t unit = byte;
            // The limit is tested before the table. With a limit of 0x7F, byte 0x80 becomes '?';
            // with 0xFF and the Windows flag it becomes table entry 0, 0x20AC.
            if (byte > m_Highest)
                unit = u'?';
            else if (m_Windows1252 && byte >= 0x80 && byte <= 0x9F)
                unit = kWindows1252[byte - 0x80];
            units[static_cast<size_t>(i)] = unit;
        }
        return System::String::NewUTF16(units.data(), static_cast<int32_t>(units.size()));
    }
    System::String* get_WebName() override { return m_Name; }

    // The constructor sets none of these three fields; GetEncoding fills them in before it returns
    // the object.
    System::String* m_Name;
    uint8_t m_Highest;
    bool m_Windows1252;

    // Indexed by byte - 0x80. Some entries repeat the byte value, such as 0x0081 for byte 0x81, so
    // those bytes pass through unchanged.
    static constexpr char16_t kWindows1252[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
};

class UTF8TextEncoding final : public System::Text::Encoding
{
    AOT_CLASS(UTF8TextEncoding, System::Text::Encoding)
    UTF8TextEncoding() {}
    System::String* GetString(aot::Array<uint8_t>* bytes) override
    {
        if (bytes == nullptr)
            aot::RaiseArgumentNull("bytes");
        // Malformed bytes become replacement characters in String::New. A leading EF BB BF is not
        // removed: it decodes to the unit 0xFEFF.
        return System::String::New(reinterpret_cast<const char*>(bytes->Items()), static_cast<size_t>(bytes->Length()));
    }
    System::String* get_WebName() override { return AOT_STRING("utf-8"); }
};

class UTF16TextEncoding final : public System::Text::Encoding
{
    AOT_CLASS(UTF16TextEncoding, System::Text::Encoding)
    UTF16TextEncoding() {}
    System::String* GetString(aot::Array<uint8_t>* bytes) override
    {
        if (bytes == nullptr)
            aot::RaiseArgumentNull("bytes");
        // A trailing odd byte has no unit of its own: it decodes as the replacement character.
        const int32_t pairs = bytes->Length() / 2;
        // The extra slot is for the replacement character of an odd byte. In little-endian order,
        // 41 00 42 gives 0x0041 and then 0xFFFD, with count 2.
        std::vector<char16_t> units(static_cast<size_t>(pairs) + 1);
        for (int32_t i = 0; i < pairs; ++i)
        {
            const uint8_t first = bytes->Items()[2 * i];
            const uint8_t second = bytes->Items()[2 * i + 1];
            // The bytes 00 41 give 0x0041 when big-endian and 0x4100 otherwise. Surrogates are
            // copied without checking that they pair up.
            units[static_cast<size_t>(i)] =
                static_cast<char16_t>(m_BigEndian ? (first << 8 | second) : (second << 8 | first));
        }
        int32_t count = pairs;
        if (bytes->Length() % 2 != 0)
            units[static_cast<size_t>(count++)] = 0xFFFD;
        return System::String::NewUTF16(units.data(), count);
    }
    System::String* get_WebName() override { return m_BigEndian ? AOT_STRING("utf-16BE") : AOT_STRING("utf-16"); }
    // Set by GetEncoding after construction, since the constructor leaves it alone.
    bool m_BigEndian;
};

// The name must not be null, which GetEncoding checks first. Spaces are kept, so a name with a
// leading space matches no entry.
std::string LowerAsciiName(System::String* name)
{
    std::string text;
    for (int32_t i = 0; i < name->Length(); ++i)
    {
        const char16_t unit = name->Chars()[i];
        if (unit >= 0x80)
            return std::string(); // no known name has other characters
        text.push_back(static_cast<char>(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit));
    }
    return text;
}

} // namespace

namespace System
{
StringComparer* StringComparer::get_OrdinalIgnoreCase()
{
    static StringComparer* s_Comparer = aot::New<OrdinalIgnoreCaseComparer>(); // a static: scanned
    return s_Comparer;
}

namespace Text
{
Encoding* Encoding::get_UTF8()
{
    // The object has no fields of its own, so one instance serves all callers.
    static Encoding* s_Encoding = aot::New<UTF8TextEncoding>();
    return s_Encoding;
}

Encoding* Encoding::GetEncoding(String* name)
{
    if (name == nullptr)
        aot::RaiseArgumentNull("name");
    const std::string key = LowerAsciiName(name);
    if (key == "utf-8" || key == "utf8")
        return get_UTF8();
    if (key == "utf-16" || key == "utf-16le" || key == "unicode" || key == "utf-16be" || key == "unicodefffe")
    {
        // A new object on each call, because it carries its own byte order; two calls with the
        // same name return different pointers, unlike for UTF-8.
        UTF16TextEncoding* encoding = aot::New<UTF16TextEncoding>();
        encoding->m_BigEndian = key == "utf-16be" || key == "unicodefffe";
        return encoding;
    }
    // name is the lowercase key to look up and webName is what get_WebName reports, so "latin1"
    // answers "iso-8859-1".
    struct SingleByteName
    {
        const char* name;
        const char* webName;
        uint8_t highest;
        bool windows1252;
    };
    static constexpr SingleByteName kSingleByte[] = {
        {"us-ascii", "us-ascii", 0x7F, false},     {"ascii", "us-ascii", 0x7F, false},
        {"iso-8859-1", "iso-8859-1", 0xFF, false}, {"latin1", "iso-8859-1", 0xFF, false},
        {"windows-1252", "windows-1252", 0xFF, true},
    };
    for (const SingleByteName& known : kSingleByte)
        if (key == known.name)
        {
            SingleByteEncoding* encoding = aot::New<SingleByteEncoding>();
            encoding->m_Name = String::New(known.webName);
            encoding->m_Highest = known.highest;
            encoding->m_Windows1252 = known.windows1252;
            return encoding;
        }
    // No return follows, so the function relies on this call not coming back.
    aot::RaiseArgument("The encoding name is not a supported encoding name.");
}
} // namespace Text
} // namespace System

namespace aot
{
// In "Text; CHARSET=x" the needle "charset=" is found at 6. An empty needle matches at start
// itself, if that is not past the end. Each needle byte is compared with one code unit, so the
// needle is not decoded as UTF-8.
int32_t IndexOfIgnoreCase(const System::String* text, const char* needle, int32_t start)
{
    if (text == nullptr || needle == nullptr)
        return -1;
    const int32_t length = static_cast<int32_t>(std::strlen(needle));
    for (int32_t i = start < 0 ? 0 : start; i + length <= text->Length(); ++i)
    {
        // The cast through unsigned char below keeps a byte such as 0xE9 at 0x00E9 where char is
        // signed; sign extension would make it 0xFFE9.
        int32_t matched = 0;
        while (matched < length &&
               UpperAscii(text->Chars()[i + matched]) == UpperAscii(static_cast<char16_t>(static_cast<unsigned char>(needle[matched]))))
            ++matched;
        if (matched == length)
            return i;
    }
    return -1;
}
} // namespace aot

AOT_DEFINE_CLASS(System::StringComparer, "System", "StringComparer")
{
    d.Flags(aot::kTypeAttrAbstract);
}
AOT_DEFINE_CLASS(OrdinalIgnoreCaseComparer, "System", "OrdinalIgnoreCaseComparer") {}
AOT_DEFINE_CLASS(System::Text::Encoding, "System.Text", "Encoding")
{
    d.Flags(aot::kTypeAttrAbstract);
    AOT_METHOD(GetString).Virtual();
    AOT_METHOD(GetEncoding);
    AOT_METHOD(get_UTF8);
}
AOT_DEFINE_CLASS(SingleByteEncoding, "System.Text", "SingleByteEncoding")
{
    AOT_FIELD(m_Name).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Highest).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Windows1252).Flags(aot::kFieldPrivate);
}
// The name given to the runtime differs from the C++ name here and for the UTF-16 class below.
AOT_DEFINE_CLASS(UTF8TextEncoding, "System.Text", "UTF8Encoding") {}
AOT_DEFINE_CLASS(UTF16TextEncoding, "System.Text", "UnicodeEncoding")
{
    AOT_FIELD(m_BigEndian).Flags(aot::kFieldPrivate);
}

namespace aot
{
void RegisterTextClasses(Image* corlib)
{
    // A class needs an entry in this list as well as its definition block to be added to the
    // image.
    for (Class* klass : {System::StringComparer::StaticClass(), OrdinalIgnoreCaseComparer::StaticClass(),
                         System::Text::Encoding::StaticClass(), SingleByteEncoding::StaticClass(),
                         UTF8TextEncoding::StaticClass(), UTF16TextEncoding::StaticClass()})
        ImageAddClass(corlib, klass);
}
} // namespace aot
