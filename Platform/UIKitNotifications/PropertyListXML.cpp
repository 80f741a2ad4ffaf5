/*
 * Parses the XML form of a property list in one forward pass and builds the tree directly, with no
 * document model in between. ReadDocument checks the <plist> frame, ReadValue dispatches on the
 * element name, and ReadContainer calls ReadValue again for nested values. They share one cursor
 * and one failure slot: the first failure is recorded with its line, and nulls or false then
 * unwind the recursion, so no partial tree is returned. ReadPropertyListFile loads a file and
 * leaves the choice between the XML and binary forms to ReadPropertyList.
 */
#include "Platform/UIKitNotifications/PropertyListXML.h"

#include "Platform/Foundation/FoundationString.h"
#include "Platform/UIKitNotifications/PropertyListBinary.h"
#include "Platform/Foundation/FoundationText.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace uikit
{
namespace
{
// Serves a single Read call, as the cursor, node count and failure are not reset. It holds only a
// view of the input, so the caller's bytes must outlive it.
class PlistXMLReader
{
public:
    PlistXMLReader(const char* data, size_t size, const PropertyListLimits& limits)
        : m_Text(data, size), m_Limits(limits)
    {
    }

    // *error is written only on failure; after a success it keeps whatever it held before.
    PropertyListRef Read(std::string* error)
    {
        PropertyListRef root = ReadDocument();
        if (!root && error != nullptr)
            *error = "line " + std::to_string(m_FailLine) + ": " + m_Failure;
        return root;
    }

private:
    // One parsed tag, start or end. A closing tag that ReadTag accepts has neither selfClosing nor
    // hasAttributes set.
    struct Tag
    {
        std::string name;
        bool closing = false;
        bool selfClosing = false;
        bool hasAttributes = false;
    };

    std::string_view m_Text;
    // Must stay at or below m_Text.size(): StartsWith calls substr(m_Pos), which throws beyond the
    // end. Steps forward therefore follow a bounds check or a successful find.
    size_t m_Pos = 0;
    PropertyListLimits m_Limits;
    // Values and dictionary keys counted so far over the whole document, not per container.
    size_t m_Nodes = 0;
    std::string m_Failure;
    size_t m_FailLine = 0;

    PropertyListRef Fail(const char* reason)
    {
        if (m_Failure.empty())
        {
            m_Failure = reason;
            m_FailLine = 1;
            for (size_t i = 0; i < m_Pos && i < m_Text.size(); ++i)
                m_FailLine += m_Text[i] == '\n';
        }
        return nullptr;
    }

    bool Failed() const { return !m_Failure.empty(); }

    bool StartsWith(std::string_view prefix) const { return m_Text.substr(m_Pos).substr(0, prefix.size()) == prefix; }

    // The four XML white space characters. std::isspace would depend on the locale and is
    // undefined for negative char values, which UTF-8 bytes can be.
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void SkipSpace()
    {
        while (m_Pos < m_Text.size() && IsSpace(m_Text[m_Pos]))
            ++m_Pos;
    }

    // Skips white space, comments and (before the root) the declaration and document type.
    bool SkipMisc(bool prolog)
    {
        // Loops because white space, comments and prolog items may follow one another in any
        // order. Anything else, the end of input included, returns true and is left for the caller
        // to judge.
        for (;;)
        {
            SkipSpace();
            if (StartsWith("<!--"))
            {
                // The search starts after the four opening characters, so the dashes of "<!-->"
                // cannot serve as both opening and close. On failure the cursor still stands at
                // the opening, and the reported line is where the comment began.
                const size_t end = m_Text.find("-->", m_Pos + 4);
                if (end == std::string_view::npos)
                    return Fail("comment not closed"), false;
                m_Pos = end + 3;
                continue;
            }
            if (prolog && (StartsWith("<?xml") || StartsWith("<!DOCTYPE")))
            {
                const size_t end = m_Text.find('>', m_Pos);
                if (end == std::string_view::npos)
                    return Fail("declaration not closed"), false;
                m_Pos = end + 1;
                continue;
            }
            return true;
        }
    }

    static bool IsNameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == ':' || c == '.';
    }

    // At '<': reads one tag. Attributes are skipped but noted (only <plist> may have them).
    bool ReadTag(Tag& tag)
    {
        if (m_Pos >= m_Text.size() || m_Text[m_Pos] != '<')
            return Fail("expected an element"), false;
        ++m_Pos;
        // ReadContainer reuses one Tag for a key and then its value; without this reset, the flags
        // of <key/> would carry over to the value.
        tag = Tag();
        if (m_Pos < m_Text.size() && m_Text[m_Pos] == '/')
        {
            tag.closing = true;
            ++m_Pos;
        }
        const size_t nameStart = m_Pos;
        while (m_Pos < m_Text.size() && IsNameChar(m_Text[m_Pos]))
            ++m_Pos;
        tag.name = std::string(m_Text.substr(nameStart, m_Pos - nameStart));
        // Also the point where "<!--", "<![CDATA[" or "<?" is refused when it stands where a tag
        // is required, since '!' and '?' are not name characters.
        if (tag.name.empty())
            return Fail("element without a name"), false;
        for (;;)
        {
            SkipSpace();
            if (m_Pos >= m_Text.size())
                return Fail("element not closed"), false;
            const char c = m_Text[m_Pos];
            if (c == '>')
            {
                ++m_Pos;
                return true;
            }
            if (c == '/' && !tag.closing && m_Pos + 1 < m_Text.size() && m_Text[m_Pos + 1] == '>')
            {
                tag.selfClosing = true;
                m_Pos += 2;
                return true;
            }
            // An end tag may hold white space before '>', but no attributes. For a start tag, the
            // name character test guarantees that the loop below moves forward.
            if (tag.closing || !IsNameChar(c))
                return Fail("malformed element"), false;
            // name="value" or name='value'
            while (m_Pos < m_Text.size() && IsNameChar(m_Text[m_Pos]))
                ++m_Pos;
            SkipSpace();
            if (m_Pos >= m_Text.size() || m_Text[m_Pos] != '=')
                return Fail("malformed attribute"), false;
            ++m_Pos;
            SkipSpace();
            if (m_Pos >= m_Text.size() || (m_Text[m_Pos] != '"' && m_Text[m_Pos] != '\''))
                return Fail("malformed attribute"), false;
            const char quote = m_Text[m_Pos++];
            // Searches for the same quote that opened the value, so the other quote, '>' and '/'
            // may appear inside. The value is dropped without decoding its entities.
            const size_t end = m_Text.find(quote, m_Pos);
            if (end == std::string_view::npos)
                return Fail("attribute not closed"), false;
            m_Pos = end + 1;
            tag.hasAttributes = true;
        }
    }

    // Character data up to the next '<', entities decoded. Bounded by the text limit.
    bool ReadText(std::string& out)
    {
        out.clear();
        while (m_Pos < m_Text.size() && m_Text[m_Pos] != '<')
        {
            const char c = m_Text[m_Pos];
            if (c != '&')
            {
                out.push_back(c);
                ++m_Pos;
            }
            else
            {
                // The distance limit leaves up to 11 characters between '&' and ';', enough for
                // "#x" and eight digits. A stray '&' thus fails here instead of pairing with a
                // distant ';'.
                const size_t end = m_Text.find(';', m_Pos);
                if (end == std::string_view::npos || end - m_Pos > 12)
                    return Fail("malformed entity"), false;
                const std::string_view entity = m_Text.substr(m_Pos + 1, end - m_Pos - 1);
                if (entity == "lt")
                    out.push_back('<');
                else if (entity == "gt")
                    out.push_back('>');
                else if (entity == "amp")
                    out.push_back('&');
                else if (entity == "quot")
                    out.push_back('"');
                else if (entity == "apos")
                    out.push_back('\'');
                else if (entity.size() >= 2 && entity[0] == '#')
                {
                    // Only a lower-case 'x' marks hexadecimal; "&#X41;" is taken as decimal and
                    // refused at the 'X'. "&#x41;" gives 4, then 4 * 16 + 1 = 65, the letter A.
                    const bool hex = entity[1] == 'x';
                    const std::string digits(entity.substr(hex ? 2 : 1));
                    // Eight digits fit in 32 bits in either base (at most 0xFFFFFFFF), so cp
                    // cannot wrap round into the valid range before it is checked.
                    if (digits.empty() || digits.size() > 8)
                        return Fail("malformed character reference"), false;
                    uint32_t cp = 0;
                    for (char d : digits)
                    {
                        uint32_t v;
                        if (d >= '0' && d <= '9')
                            v = static_cast<uint32_t>(d - '0');
                        else if (hex && d >= 'a' && d <= 'f')
                            v = static_cast<uint32_t>(d - 'a' + 10);
                        else if (hex && d >= 'A' && d <= 'F')
                            v = static_cast<uint32_t>(d - 'A' + 10);
                        else
                            return Fail("malformed character reference"), false;
                        cp = cp * (hex ? 16 : 10) + v;
                    }
                    // Zero and the surrogate halves are refused along with values above the
                    // Unicode range, since surrogates have no valid UTF-8 form.
                    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                        return Fail("character reference out of range"), false;
                    foundation::AppendUTF8(out, cp);
                }
                else
                    return Fail("unknown entity"), false;
                m_Pos = end + 1;
            }
            // A coarse bound that stops growth while reading; ReadValue and ReadContainer apply
            // the exact limit to strings and keys. It covers the base64 characters of <data> too,
            // in addition to maxDataBytes.
            if (out.size() > m_Limits.maxTextBytes * 2 + 1024)
                return Fail("text too long"), false;
        }
        return true;
    }

    // Reads "text</name>" for a value element whose start tag was just read.
    bool ReadLeafText(const std::string& name, std::string& text)
    {
        if (!ReadText(text))
            return false;
        Tag end;
        if (!ReadTag(end))
            return false;
        if (!end.closing || end.name != name)
            return Fail("element not closed"), false;
        return true;
    }

    static bool IsWellFormedUTF8(const std::string& text)
    {
        return foundation::IsWellFormedUTF8(text.data(), text.size());
    }

    static std::string_view Trim(std::string_view s)
    {
        while (!s.empty() && IsSpace(s.front()))
            s.remove_prefix(1);
        while (!s.empty() && IsSpace(s.back()))
            s.remove_suffix(1);
        return s;
    }

    // Takes an optional sign and decimal digits. Checking the characters first keeps out what
    // strtoll would skip or stop at, such as inner spaces; a lone "-" is refused as well.
    PropertyListRef ParseInteger(std::string_view text)
    {
        text = Trim(text);
        if (text.empty() || text.size() > 24)
            return Fail("malformed integer");
        // The view need not end in a zero byte, which strtoll requires, so the digits are copied.
        const std::string digits(text);
        size_t start = digits[0] == '-' || digits[0] == '+' ? 1 : 0;
        if (start == digits.size())
            return Fail("malformed integer");
        for (size_t i = start; i < digits.size(); ++i)
            if (digits[i] < '0' || digits[i] > '9')
                return Fail("malformed integer");
        // strtoll sets errno on overflow but does not clear it, so an old ERANGE would refuse a
        // good number. 9223372036854775808, one above the maximum, is clamped by strtoll and
        // caught only through errno.
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll(digits.c_str(), &end, 10);
        if (errno == ERANGE || end != digits.c_str() + digits.size())
            return Fail("integer out of range");
        return PropertyList::Integer('q', value);
    }

    PropertyListRef ParseReal(std::string_view text)
    {
        text = Trim(text);
        if (text.empty() || text.size() > 64)
            return Fail("malformed real");
        const std::string digits(text);
        // Keeps out forms strtod would accept: "nan", "inf" and hexadecimal reals. Misplaced signs
        // pass this filter, but "1-2" makes strtod stop after the 1, and the end check refuses it.
        for (char c : digits)
            if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
                return Fail("malformed real");
        char* end = nullptr;
        const double value = std::strtod(digits.c_str(), &end);
        // A value too large for a double, such as 1e999, comes back as infinity and is refused
        // here.
        if (end != digits.c_str() + digits.size() || !std::isfinite(value))
            return Fail("malformed real");
        return PropertyList::Real('d', value);
    }

    // Gives seconds from 2001-01-01 00:00:00 UTC, negative for earlier dates.
    // "2001-01-02T01:00:00Z" is 1 * 86400 + 3600 = 90000.
    PropertyListRef ParseDate(std::string_view text)
    {
        text = Trim(text);
        // YYYY-MM-DDTHH:MM:SSZ
        if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
            text[16] != ':' || text[19] != 'Z')
            return Fail("malformed date");
        // Reads a fixed-width field and accepts digits only, so signs and spaces are refused. The
        // length check above keeps its indexes inside the text.
        auto number = [&](size_t at, size_t count, int& out) {
            out = 0;
            for (size_t i = at; i < at + count; ++i)
            {
                if (text[i] < '0' || text[i] > '9')
                    return false;
                out = out * 10 + (text[i] - '0');
            }
            return true;
        };
        int year, month, day, hour, minute, second;
        if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
            !number(14, 2, minute) || !number(17, 2, second))
            return Fail("malformed date");
        static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // The month is tested before it indexes kDays. A second of 60 is accepted for leap seconds
        // and counts as the first second of the next minute.
        if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour > 23 || minute > 59 || second > 60)
            return Fail("malformed date");
        using namespace std::chrono;
        const int64_t days = (sys_days{std::chrono::year{year} / month / day} - sys_days{2001y / 1 / 1}).count();
        return PropertyList::Date(static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second);
    }

    // Decodes base64, ignoring white space anywhere. Each character adds six bits, and a byte is
    // taken as soon as eight are waiting. "TWE=" gives 19, 22 and 4: after the second, 12 bits
    // yield 0x4D and leave 4; after the third, 10 bits yield 0x61, and the last 2 are dropped.
    PropertyListRef ParseData(std::string_view text)
    {
        std::vector<uint8_t> bytes;
        uint32_t accumulator = 0;
        int bits = 0;
        bool padding = false;
        for (char c : text)
        {
            if (IsSpace(c))
                continue;
            int v;
            if (c >= 'A' && c <= 'Z')
                v = c - 'A';
            else if (c >= 'a' && c <= 'z')
                v = c - 'a' + 26;
            else if (c >= '0' && c <= '9')
                v = c - '0' + 52;
            else if (c == '+')
                v = 62;
            else if (c == '/')
                v = 63;
            else if (c == '=')
            {
                padding = true;
                continue;
            }
            else
                return Fail("malformed data");
            // After the first '=' only more '=' or white space may follow.
            if (padding)
                return Fail("malformed data");
            // Old bits simply shift out of the unsigned accumulator; only its lowest "bits" bits
            // still matter, and the cast below drops the rest.
            accumulator = (accumulator << 6) | static_cast<uint32_t>(v);
            bits += 6;
            if (bits >= 8)
            {
                bits -= 8;
                bytes.push_back(static_cast<uint8_t>(accumulator >> bits));
                if (bytes.size() > m_Limits.maxDataBytes)
                    return Fail("data too long");
            }
        }
        return PropertyList::Data(std::move(bytes));
    }

    // Called before the node is built, so the limit also bounds the memory spent on the tree.
    // <dict><key>a</key><true/></dict> counts as 3.
    bool CountNode()
    {
        if (++m_Nodes > m_Limits.maxNodes)
            return Fail("too many values"), false;
        return true;
    }

    // Reads the value whose start tag was just read.
    PropertyListRef ReadValue(const Tag& tag, size_t depth)
    {
        // The root has depth 1 and each container adds one. Checking before any descent also
        // bounds the recursion, and with it the stack used by nested input.
        if (depth > m_Limits.maxDepth)
            return Fail("nested too deeply");
        if (tag.closing)
            return Fail("unexpected end tag");
        if (tag.hasAttributes)
            return Fail("attributes on a value");
        if (!CountNode())
            return nullptr;
        const std::string& name = tag.name;
        if (name == "true" || name == "false")
        {
            // <true></true> is accepted like <true/>, with nothing but white space inside. If
            // ReadLeafText has already failed, its own reason is the one kept.
            if (!tag.selfClosing)
            {
                std::string text;
                if (!ReadLeafText(name, text) || !Trim(text).empty())
                    return Fail("malformed boolean");
            }
            return PropertyList::Boolean(name == "true");
        }
        if (name == "dict" || name == "array")
            return tag.selfClosing ? (name == "dict" ? PropertyList::Dictionary({}) : PropertyList::Array({}))
                                   : ReadContainer(name, depth);
        if (name != "string" && name != "integer" && name != "real" && name != "date" && name != "data")
            return Fail("unknown element");
        std::string text;
        // A self-closing leaf leaves the text empty: <string/> and <data/> become empty values,
        // while <integer/>, <real/> and <date/> are refused by their parsers.
        if (!tag.selfClosing && !ReadLeafText(name, text))
            return nullptr;
        if (name == "string")
        {
            // Strings are not trimmed, so their white space is kept. Size and encoding are checked
            // on the decoded text, after entities are replaced.
            if (text.size() > m_Limits.maxTextBytes)
                return Fail("text too long");
            if (!IsWellFormedUTF8(text))
                return Fail("text is not UTF-8");
            return PropertyList::String(std::move(text));
        }
        if (name == "integer")
            return ParseInteger(text);
        if (name == "real")
            return ParseReal(text);
        if (name == "date")
            return ParseDate(text);
        return ParseData(text);
    }

    // Reads up to and including the matching end tag. The name refers to the caller's Tag, which
    // stays unchanged because each level of recursion reads into a Tag of its own.
    PropertyListRef ReadContainer(const std::string& name, size_t depth)
    {
        const bool dict = name == "dict";
        std::vector<PropertyListRef> elements;
        std::vector<PropertyList::Entry> entries;
        for (;;)
        {
            if (!SkipMisc(false))
                return nullptr;
            if (m_Pos >= m_Text.size())
                return Fail("element not closed");
            Tag tag;
            if (!ReadTag(tag))
                return nullptr;
            if (tag.closing)
            {
                if (tag.name != name)
                    return Fail("mismatched end tag");
                break;
            }
            PropertyListRef key;
            if (dict)
            {
                // Inside a dictionary, keys and values must alternate. A key followed by </dict>
                // hands the end tag to ReadValue, which refuses it; a second <key> in the value's
                // place is an unknown element there.
                if (tag.name != "key" || tag.hasAttributes)
                    return Fail("expected a key");
                std::string text;
                if (!tag.selfClosing && !ReadLeafText("key", text))
                    return nullptr;
                if (text.size() > m_Limits.maxTextBytes || !IsWellFormedUTF8(text))
                    return Fail("malformed key");
                if (!CountNode())
                    return nullptr;
                key = PropertyList::String(std::move(text));
                if (!SkipMisc(false))
                    return nullptr;
                if (!ReadTag(tag))
                    return nullptr;
            }
            PropertyListRef value = ReadValue(tag, depth + 1);
            if (!value)
                return Failed() ? nullptr : Fail("malformed value");
            // Pairs are handed on in document order; a repeated key is not looked for here.
            if (dict)
                entries.emplace_back(std::move(key), std::move(value));
            else
                elements.push_back(std::move(value));
        }
        return dict ? PropertyList::Dictionary(std::move(entries)) : PropertyList::Array(std::move(elements));
    }

    // Accepts exactly one value in <plist>: an empty <plist></plist> fails in ReadValue on the end
    // tag, and a second value fails where </plist> is expected.
    PropertyListRef ReadDocument()
    {
        // A byte-order mark may precede the declaration.
        if (StartsWith("\xEF\xBB\xBF"))
            m_Pos += 3;
        if (!SkipMisc(true))
            return nullptr;
        Tag plist;
        if (!ReadTag(plist))
            return nullptr;
        // Attributes are allowed on this element alone, and their content is not examined.
        if (plist.closing || plist.name != "plist" || plist.selfClosing)
            return Fail("expected <plist>");
        if (!SkipMisc(false))
            return nullptr;
        Tag tag;
        if (!ReadTag(tag))
            return nullptr;
        PropertyListRef root = ReadValue(tag, 1);
        if (!root)
            return Failed() ? nullptr : Fail("malformed value");
        if (!SkipMisc(false))
            return nullptr;
        Tag end;
        if (!ReadTag(end))
            return nullptr;
        if (!end.closing || end.name != "plist")
            return Fail("expected </plist>");
        if (!SkipMisc(false))
            return nullptr;
        // Only white space and comments may follow the end tag; even a trailing zero byte counts
        // as content.
        if (m_Pos != m_Text.size())
            return Fail("content after </plist>");
        return root;
    }
};
} // namespace

PropertyListRef ReadPropertyListXML(const char* data, size_t size, std::string* error, const PropertyListLimits& limits)
{
    if (data == nullptr)
    {
        if (error != nullptr)
            *error = "no data";
        return nullptr;
    }
    PlistXMLReader reader(data, size, limits);
    return reader.Read(error);
}

PropertyListRef ReadPropertyListFile(const char* path, std::string* error)
{
    std::string bytes;
    if (!foundation::ReadFileUpTo(path, kMaxPropertyListFileSize, bytes))
    {
        if (error != nullptr)
            *error = "cannot be read, or larger than 4 MiB";
        return nullptr;
    }
    // The buffer lives until this call returns, and the default limits apply, since this function
    // takes none from its caller.
    return ReadPropertyList(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error);
}
} // namespace uikit
