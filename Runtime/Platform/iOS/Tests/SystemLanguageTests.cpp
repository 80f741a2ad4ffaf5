/*
 * Checks how a preferred-language name becomes a number, how that number becomes a short code, and
 * how the detected language is cached. The first two tests call the conversions directly with
 * tables. The last two replace the source of the name, clear the cache, then read the language,
 * and undo both at the end because that state outlives a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/FoundationString.h"
#include "Runtime/Platform/iOS/SystemLanguage.h"

TEST(SystemLanguage, PreferredNamesMapThroughExactThenPrefixPass)
{
    // An exact match wins over the prefix: "zh-Hans" gives 40, but "zh-Hans-CN" is no exact entry
    // and falls back to "zh", 6. Matching is case-sensitive, so "EN-us" gives 42.
    struct Case
    {
        const char* name;
        int32_t value;
    } cases[] = {
        {"en", 10},      {"en-GB", 10},   {"pt-BR", 28},   {"nb-NO", 26}, {"nb", 26},        {"no", 26},
        {"zh", 6},       {"zh-Hans", 40}, {"zh-Hant", 41}, {"zh-HK", 41}, {"zh-Hans-CN", 6}, {"zh-Hant-TW", 6},
        {"sr-Latn", 31}, {"sr", 31},      {"hr-HR", 31},   {"iw", 17},    {"he-IL", 17},     {"in", 20},
        {"id-ID", 20},   {"vi-VN", 39},   {"af", 0},       {"uk", 38},    {"x", 42},         {"", 42},
        {"xx-YY", 42},   {"EN-us", 42},   {"e", 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemLanguageFromName(c.name), c.value) << c.name;
    EXPECT_EQ(SystemLanguageFromName(nullptr), 42);
    EXPECT_EQ(SystemLanguageFromName(("en" + std::string(1000, 'x')).c_str()), 42);
}

TEST(SystemLanguage, CodesOfEveryValue)
{
    // The index is the language value, so expected[10] is "en".
    const char* expected[] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi",
                              "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl",
                              "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi"};
    for (int32_t v = 0; v < 40; ++v)
        EXPECT_STREQ(SystemLanguageToCode(v), expected[v]) << v;
    // 40 and 41 come from real names such as "zh-Hant", yet have no code.
    for (int32_t v : {40, 41, 42, 43, -1, 1 << 30})
        EXPECT_STREQ(SystemLanguageToCode(v), "") << v;
}

namespace
{
const char* gScriptedLanguage = nullptr;
int gQueries = 0;
const char* ScriptedQuery()
{
    ++gQueries;
    return gScriptedLanguage;
}
} // namespace

TEST(SystemLanguage, DetectedOnceAndCached)
{
    SetPreferredLanguageQuery(&ScriptedQuery);
    ResetSystemLanguageCacheForTests();
    gScriptedLanguage = "fr-CA";
    gQueries = 0;
    EXPECT_EQ(GetSystemLanguage(), kSystemLanguageFrench);
    // A second query would now yield German, so French proves the cached value was used.
    gScriptedLanguage = "de";
    EXPECT_EQ(GetSystemLanguage(), kSystemLanguageFrench);
    EXPECT_EQ(gQueries, 1);

    ResetSystemLanguageCacheForTests();
    gScriptedLanguage = nullptr; // no preferred languages
    EXPECT_EQ(GetSystemLanguage(), kSystemLanguageUndetected);
    EXPECT_STREQ(SystemLanguageToCode(GetSystemLanguage()), "");

    SetPreferredLanguageQuery(nullptr);
    ResetSystemLanguageCacheForTests();
}

TEST(SystemLanguage, DefaultQueryReadsTheFoundationLanguages)
{
    std::vector<std::string> languages = {"ja-JP", "en-US"};
    foundation::SetPreferredLanguagesForTesting(&languages);
    ResetSystemLanguageCacheForTests();
    EXPECT_EQ(GetSystemLanguage(), kSystemLanguageJapanese);

    std::vector<std::string> none;
    foundation::SetPreferredLanguagesForTesting(&none);
    ResetSystemLanguageCacheForTests();
    EXPECT_EQ(GetSystemLanguage(), kSystemLanguageUndetected);

    // The override points at local vectors, so it is removed before they go out of scope.
    foundation::SetPreferredLanguagesForTesting(nullptr);
    ResetSystemLanguageCacheForTests();
}
