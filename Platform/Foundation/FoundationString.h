#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The small part of the platform's object library that the engine's platform layer uses:
// immutable strings, a mutable dictionary of strings, and the user's preferred languages.
namespace foundation
{
class String;
// Shared, immutable; null stands for the platform's "nil".
using StringRef = std::shared_ptr<const String>;

// Immutable text kept as UTF-8. Like the platform's string made from a C text, it can
// only be made from well-formed UTF-8.
class String
{
public:
    // Null when text is null or not well-formed UTF-8.
    static StringRef FromUTF8(const char* text);
    static StringRef FromUTF8(const char* text, size_t length);
    static StringRef Empty();

    const char* UTF8() const { return m_Text.c_str(); }
    size_t UTF8Length() const { return m_Text.size(); }

    explicit String(std::string text) : m_Text(std::move(text)) {}

private:
    std::string m_Text;
};

// Standard UTF-8 legality: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsWellFormedUTF8(const char* text, size_t length);

// Keys and values are strings; setting a key again replaces its value.
class MutableDictionary
{
public:
    explicit MutableDictionary(size_t capacity) : m_Capacity(capacity) {}

    // Null key or value is ignored (the platform would raise).
    void SetObject(const StringRef& value, const StringRef& key);
    StringRef ObjectForKey(const char* key) const;
    size_t Count() const { return m_Entries.size(); }
    size_t InitialCapacity() const { return m_Capacity; }
    const std::map<std::string, StringRef>& Entries() const { return m_Entries; }

private:
    size_t m_Capacity;
    std::map<std::string, StringRef> m_Entries;
};

// The user defaults' "AppleLanguages" list: the user's languages, most preferred first,
// as language tags such as "en-GB", "zh-Hans-CN" or "sr-Latn-RS". On Linux it is made from
// the locale environment (LANGUAGE, then LC_ALL, LC_MESSAGES or LANG); "C" and "POSIX"
// name no language. Empty when nothing usable is set.
std::vector<std::string> GetPreferredLanguages();

// Tests replace the list; null goes back to the environment.
void SetPreferredLanguagesForTesting(const std::vector<std::string>* languages);

// One locale name ("pt_BR.UTF-8", "sr_RS@latin") as a language tag; empty when it names
// no language. Exposed for tests.
std::string LocaleNameToLanguageTag(const char* localeName);
} // namespace foundation
