/*
 * Builds checked UTF-8 strings and a small string dictionary, and turns locale names into language
 * tags. The FromUTF8 factories run one validator before they share an immutable string, so a null
 * result is the signal for bad input, and the dictionary in turn ignores null. The language list
 * is either an override held under a mutex or is rebuilt from the environment on each call, where
 * each candidate goes through the same locale-to-tag conversion and an empty tag means it is
 * skipped.
 */
#include "Platform/Foundation/FoundationString.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace foundation
{
bool IsWellFormedUTF8(const char* text, size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (p < end)
    {
        const unsigned char c = *p;
        if (c < 0x80)
        {
            ++p;
            continue;
        }
        size_t extra;
        // Only the second byte ever has a narrower range than 80..BF. E0 80 80 would be an
        // overlong form, ED A0 80 the surrogate U+D800, F0 80 80 80 overlong again, and F4 90 80
        // 80 would lie above U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            extra = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        }
        else
            return false;
        // The distance to end counts the lead byte too, so it must exceed extra. E2 82 leaves 2
        // bytes with extra 2 and is refused before p[2] could be read.
        if (static_cast<size_t>(end - p) <= extra)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (size_t i = 2; i <= extra; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        p += extra + 1;
    }
    return true;
}

StringRef String::FromUTF8(const char* text)
{
    if (text == nullptr)
        return nullptr;
    return FromUTF8(text, std::strlen(text));
}

StringRef String::FromUTF8(const char* text, size_t length)
{
    if (text == nullptr || !IsWellFormedUTF8(text, length))
        return nullptr;
    return std::make_shared<const String>(std::string(text, length));
}

StringRef String::Empty()
{
    return std::make_shared<const String>(std::string());
}

void MutableDictionary::SetObject(const StringRef& value, const StringRef& key)
{
    if (value == nullptr || key == nullptr)
        return;
    m_Entries[key->UTF8()] = value;
}

StringRef MutableDictionary::ObjectForKey(const char* key) const
{
    if (key == nullptr)
        return nullptr;
    // A lookup with find adds no entry for a missing key, which operator[] would do, and so the
    // method can be const.
    auto it = m_Entries.find(key);
    return it == m_Entries.end() ? nullptr : it->second;
}

namespace
{
// The environment is not ours: anything longer than this is not a locale name.
constexpr size_t kMaxLocaleNameLength = 64;

std::mutex gOverrideMutex;
// No value means the environment decides; an empty vector is still an override, one that names no
// language.
std::optional<std::vector<std::string>> gOverride;

bool IsAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string Lower(std::string s)
{
    // The cast matters: tolower is undefined for negative values, which a plain char above 0x7F
    // can be.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

std::string LocaleNameToLanguageTag(const char* localeName)
{
    if (localeName == nullptr)
        return std::string();
    // Looking one byte past the limit tells a name of exactly 64 bytes, which is accepted, from a
    // longer one without walking the rest of it.
    const size_t length = strnlen(localeName, kMaxLocaleNameLength + 1);
    if (length == 0 || length > kMaxLocaleNameLength)
        return std::string();
    std::string name(localeName, length);
    if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0)
        return std::string();

    // language[_territory][.codeset][@modifier]
    std::string modifier;
    // The modifier is cut before the codeset because it comes last: "sr_RS.UTF-8@latin" gives
    // "latin", then "sr_RS". Cutting at the dot first would lose it.
    const size_t at = name.find('@');
    if (at != std::string::npos)
    {
        modifier = Lower(name.substr(at + 1));
        name.resize(at);
    }
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    std::string language = name;
    std::string territory;
    const size_t sep = name.find_first_of("_-");
    if (sep != std::string::npos)
    {
        language = name.substr(0, sep);
        territory = name.substr(sep + 1);
    }
    if (language.size() < 2 || language.size() > 3)
        return std::string();
    for (char c : language)
        if (!IsAsciiAlpha(c))
            return std::string();
    for (char c : territory)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return std::string();
    // Case is settled before the comparisons below, so "ZH_tw" is recognised and becomes
    // "zh-Hant-TW".
    language = Lower(language);
    territory = Upper(territory);

    // The device names Chinese by script; Serbian in Latin letters carries its script too.
    std::string script;
    if (language == "zh")
    {
        if (territory == "HK")
            return "zh-HK";
        if (territory == "TW" || territory == "MO")
            script = "Hant";
        else if (territory == "CN" || territory == "SG")
            script = "Hans";
    }
    else if (language == "sr" && modifier == "latin")
        script = "Latn";

    std::string tag = language;
    if (!script.empty())
        tag += "-" + script;
    if (!territory.empty())
        tag += "-" + territory;
    return tag;
}

std::vector<std::string> GetPreferredLanguages()
{
    {
        std::lock_guard<std::mutex> lock(gOverrideMutex);
        // The copy is made while the lock is held, so a concurrent change of the override cannot
        // disturb it.
        if (gOverride)
            return *gOverride;
    }
    std::vector<std::string> result;
    auto add = [&result](const char* localeName)
    {
        std::string tag = LocaleNameToLanguageTag(localeName);
        if (tag.empty())
            return;
        // Tags are compared after conversion, so "fr_FR" and "fr_FR.UTF-8" count as one language,
        // which keeps its first, most preferred place.
        for (const std::string& existing : result)
            if (existing == tag)
                return;
        result.push_back(tag);
    };

    const char* locale = nullptr;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        // A variable that is set but empty is passed over, while "C" is a real choice and ends the
        // search.
        if (value != nullptr && value[0] != '\0')
        {
            locale = value;
            break;
        }
    }
    // As with message catalogues, LANGUAGE counts only when a real locale is chosen.
    const char* languageList = std::getenv("LANGUAGE");
    if (languageList != nullptr && !LocaleNameToLanguageTag(locale).empty())
    {
        const size_t length = strnlen(languageList, 1024);
        std::string list(languageList, length);
        size_t start = 0;
        // The <= lets an empty last piece through, which add drops; start then passes the size and
        // ends the loop.
        while (start <= list.size() && result.size() < 16)
        {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            add(list.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    // The locale itself comes last, as a fallback behind LANGUAGE. With "fi:fr_FR:sv" and fr_FR it
    // is already listed and adds nothing; a null locale gives an empty tag.
    add(locale);
    return result;
}

void SetPreferredLanguagesForTesting(const std::vector<std::string>* languages)
{
    std::lock_guard<std::mutex> lock(gOverrideMutex);
    if (languages != nullptr)
        gOverride = *languages;
    else
        gOverride.reset();
}
} // namespace foundation
