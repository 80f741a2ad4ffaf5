/*
 * Checks string validation, dictionary replacement, locale conversion and the order in which the
 * environment is consulted. Tables of cases drive the pure functions, while the last test changes
 * the process environment and the shared override, and clears both before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/Foundation/FoundationString.h"

using namespace foundation;

// The table has one row for each way a sequence can fail: overlong, surrogate, out of range, cut
// off or stray. The cut-off rows matter most, as the validator must stop there without reading
// past the end.
TEST(FoundationString, OnlyWellFormedUTF8MakesAString)
{
    struct Case
    {
        const char* bytes;
        bool ok;
    } cases[] = {
        {"plain", true},
        {"\xC3\xA9", true},          // e acute
        {"\xF0\x9F\x98\x80", true},  // U+1F600
        {"\xC0\x80", false},         // overlong NUL
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xC3", false},             // cut off
        {"\x80", false},             // stray trailing byte
        {"\xE2\x82", false},         // cut off three-byte form
    };
    for (const Case& c : cases)
        EXPECT_EQ(String::FromUTF8(c.bytes) != nullptr, c.ok) << c.bytes;
    EXPECT_EQ(String::FromUTF8(nullptr), nullptr);
    EXPECT_STREQ(String::Empty()->UTF8(), "");
}

TEST(FoundationDictionary, SetReplacesAndIgnoresNil)
{
    MutableDictionary d(4);
    d.SetObject(String::FromUTF8("text/plain"), String::FromUTF8("Content-Type"));
    d.SetObject(String::FromUTF8("application/json"), String::FromUTF8("Content-Type"));
    // These two calls must leave no trace, so the count below stays at 1 and "X" is not found.
    d.SetObject(nullptr, String::FromUTF8("X"));
    d.SetObject(String::FromUTF8("v"), nullptr);
    EXPECT_EQ(d.Count(), 1u);
    EXPECT_STREQ(d.ObjectForKey("Content-Type")->UTF8(), "application/json");
    EXPECT_EQ(d.ObjectForKey("X"), nullptr);
}

TEST(FoundationLanguages, LocaleNamesBecomeLanguageTags)
{
    struct Case
    {
        const char* locale;
        const char* tag;
    } cases[] = {
        {"en_GB.UTF-8", "en-GB"},
        {"pt_BR", "pt-BR"},
        {"de", "de"},
        {"nb_NO.utf8", "nb-NO"},
        {"zh_CN.UTF-8", "zh-Hans-CN"},
        {"zh_TW", "zh-Hant-TW"},
        {"zh_HK.UTF-8", "zh-HK"},
        {"sr_RS@latin", "sr-Latn-RS"},
        {"sr_RS", "sr-RS"},
        {"C", ""},
        {"POSIX", ""},
        {"C.UTF-8", ""},
        {"", ""},
        {"x", ""},
        {"e1_GB", ""},
        {"en_G/B", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocaleNameToLanguageTag(c.locale), c.tag) << c.locale;
    EXPECT_EQ(LocaleNameToLanguageTag(nullptr), "");
    // 200 letters exceed the 64-byte limit, so the name is refused for its length before its form
    // is looked at.
    EXPECT_EQ(LocaleNameToLanguageTag(std::string(200, 'a').c_str()), "");
}

TEST(FoundationLanguages, EnvironmentOrderAndTestOverride)
{
    // The empty LC_ALL must be skipped, which leaves LC_MESSAGES ahead of LANG. French is then
    // both in LANGUAGE and the chosen locale, but is expected once, and German not at all.
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    setenv("LANGUAGE", "fi:fr_FR:sv", 1);
    std::vector<std::string> expected = {"fi", "fr-FR", "sv"};
    EXPECT_EQ(GetPreferredLanguages(), expected);

    // LANGUAGE does not count under the C locale.
    setenv("LC_MESSAGES", "C", 1);
    setenv("LANG", "C", 1);
    // LANGUAGE still holds its three entries here, so an empty result shows that the C locale
    // switches the list off.
    EXPECT_TRUE(GetPreferredLanguages().empty());

    std::vector<std::string> scripted = {"ja-JP"};
    SetPreferredLanguagesForTesting(&scripted);
    EXPECT_EQ(GetPreferredLanguages(), scripted);
    // Null removes the override; left in place, it would hide the environment from later callers
    // in this process.
    SetPreferredLanguagesForTesting(nullptr);
    unsetenv("LANGUAGE");
    unsetenv("LC_MESSAGES");
    unsetenv("LC_ALL");
    unsetenv("LANG");
}
