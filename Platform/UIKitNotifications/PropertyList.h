#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Property-list objects as the platform hands them over in notifications: dictionaries,
// arrays, texts, data, dates and numbers. Immutable once built; null stands for "nil".
namespace uikit
{
class PropertyList;
using PropertyListRef = std::shared_ptr<const PropertyList>;

// Bounds on what is accepted from outside the process (push payloads, user-info
// dictionaries). A push payload is at most a few KiB; these leave room and stop a
// hostile or corrupt tree from exhausting memory or the stack.
struct PropertyListLimits
{
    size_t maxDepth = 16;
    size_t maxNodes = 4096;
    size_t maxTextBytes = 64 * 1024; // per text
    size_t maxDataBytes = 64 * 1024; // per data object
};

class PropertyList
{
public:
    enum Kind
    {
        kDictionary,
        kArray,
        kString,
        kData,
        kDate,
        kNumber,
    };

    using Entry = std::pair<PropertyListRef, PropertyListRef>;

    static PropertyListRef String(std::string text);
    static PropertyListRef Data(std::vector<uint8_t> bytes);
    // Seconds since the reference date, 1 January 2001 00:00 UTC.
    static PropertyListRef Date(double secondsSinceReferenceDate);
    // A number with its one-character type encoding: "c" boolean/char, "i" int32,
    // "q" int64, "f" float, "d" double; others ("Q", "I", "s", ...) exist but scripts
    // cannot receive them.
    static PropertyListRef Integer(char encoding, int64_t value);
    static PropertyListRef Real(char encoding, double value);
    static PropertyListRef Boolean(bool value) { return Integer('c', value ? 1 : 0); }
    static PropertyListRef Array(std::vector<PropertyListRef> elements);
    // Entries keep their order; a later entry with an equal text key replaces the earlier.
    static PropertyListRef Dictionary(std::vector<Entry> entries);

    Kind GetKind() const { return m_Kind; }
    bool IsKind(Kind kind) const { return m_Kind == kind; }

    const std::string& Text() const { return m_Text; }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    double DateSeconds() const { return m_Real; }
    char Encoding() const { return m_Encoding; }
    bool IsRealNumber() const { return m_Kind == kNumber && (m_Encoding == 'f' || m_Encoding == 'd'); }
    int64_t IntegerValue() const;
    double RealValue() const;
    bool BoolValue() const { return IsRealNumber() ? m_Real != 0.0 : m_Integer != 0; }
    const std::vector<PropertyListRef>& Elements() const { return m_Elements; }
    const std::vector<Entry>& Entries() const { return m_Entries; }

    // Dictionary lookup by text key; null when absent or when this is not a dictionary.
    PropertyListRef Find(const char* key) const;

    // Deep equality (numbers compare by value and encoding).
    static bool Equal(const PropertyListRef& a, const PropertyListRef& b);

private:
    PropertyList() = default;

    Kind m_Kind = kString;
    char m_Encoding = 0;
    int64_t m_Integer = 0;
    double m_Real = 0.0;
    std::string m_Text;
    std::vector<uint8_t> m_Bytes;
    std::vector<PropertyListRef> m_Elements;
    std::vector<Entry> m_Entries;
};

// True when the tree stays within the limits (depth, node count, text and data sizes).
bool IsWithinLimits(const PropertyListRef& root, const PropertyListLimits& limits = PropertyListLimits());
} // namespace uikit
