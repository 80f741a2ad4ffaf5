/*
 * Table-driven tests for the Unicode helpers: character classes, culture-dependent case mapping,
 * the culture taken from the environment, and splitting text into grapheme clusters. Most tests
 * loop over rows of input and expected output, using non-fatal checks that print the row's input
 * or label, so one bad row does not hide the rest. Clusters gathers callback results into a
 * comparable list, and ScopedVariable keeps environment changes from leaking between rows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Unicode/UnicodeText.h"

namespace
{
// Copies each view into its own string, so the result does not depend on how long the views passed
// to the callback stay valid.
std::vector<std::u16string> Clusters(std::u16string_view text)
{
    std::vector<std::u16string> clusters;
    unicode::EnumerateGraphemeClusters(text, [&](std::u16string_view cluster) { clusters.emplace_back(cluster); });
    return clusters;
}

// Sets one environment variable for the test's scope and puts the old value back.
class ScopedVariable
{
public:
    // A null value means the variable should be absent during the scope, which is different from
    // setting it to an empty string.
    ScopedVariable(const char* name, const char* value) : m_Name(name)
    {
        // The old value must be read and copied before setenv or unsetenv runs, because either
        // call may invalidate the pointer from getenv.
        const char* old = std::getenv(name);
        m_Had = old != nullptr;
        if (m_Had)
            m_Old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_Had)
            setenv(m_Name, m_Old.c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object; string literals do.
    const char* m_Name;
    // Tells a variable that was set but empty from one that was not set, so the destructor knows
    // whether to restore or remove it.
    bool m_Had = false;
    std::string m_Old;
};
} // namespace

TEST(UnicodeCharacters, LettersDigitsAndSpacesOfManyScripts)
{
    struct Case
    {
        uint32_t c;
        bool letter, digit, space, upper, lower;
    };
    // Includes pairs that are easy to confuse: U+00AA is a letter with no case, superscript two is
    // not a digit, and U+200B is not white space although U+00A0 and U+3000 are. A lone surrogate
    // and 0x110000, just past the last code point, must be false for every class.
    const Case cases[] = {
        {U'a', true, false, false, false, true},    {U'Z', true, false, false, true, false},
        {U'é', true, false, false, false, true},    {U'Ë', true, false, false, true, false},
        {U'ß', true, false, false, false, true},    {U'ж', true, false, false, false, true},
        {U'Д', true, false, false, true, false},    {U'λ', true, false, false, false, true},
        {U'א', true, false, false, false, false},   {U'ك', true, false, false, false, false},
        {U'क', true, false, false, false, false},   {U'ก', true, false, false, false, false},
        {U'한', true, false, false, false, false},  {U'中', true, false, false, false, false},
        {U'ı', true, false, false, false, true},    {U'İ', true, false, false, true, false},
        {U'ª', true, false, false, false, false},    {U'µ', true, false, false, false, true},
        {U'7', false, true, false, false, false},   {U'٣', false, true, false, false, false},
        {U'४', false, true, false, false, false},   {U'²', false, false, false, false, false},
        {U' ', false, false, true, false, false},   {U'\t', false, false, true, false, false},
        {0x00A0, false, false, true, false, false}, {0x3000, false, false, true, false, false},
        {0x2028, false, false, true, false, false}, {0x200B, false, false, false, false, false},
        {U'\'', false, false, false, false, false}, {U'×', false, false, false, false, false},
        {U'€', false, false, false, false, false},  {U'。', false, false, false, false, false},
        {0xD83D, false, false, false, false, false}, {0x1F600, false, false, false, false, false},
        {0x1D400, true, false, false, true, false}, {0x110000, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(unicode::IsLetter(c.c), c.letter) << std::hex << c.c;
        EXPECT_EQ(unicode::IsDigit(c.c), c.digit) << std::hex << c.c;
        // The expectation is derived from the two columns, so a row cannot contradict itself.
        EXPECT_EQ(unicode::IsLetterOrDigit(c.c), c.letter || c.digit) << std::hex << c.c;
        EXPECT_EQ(unicode::IsWhiteSpace(c.c), c.space) << std::hex << c.c;
        EXPECT_EQ(unicode::IsUpper(c.c), c.upper) << std::hex << c.c;
        EXPECT_EQ(unicode::IsLower(c.c), c.lower) << std::hex << c.c;
    }
}

TEST(UnicodeCharacters, CaseFollowsTheCulture)
{
    struct Case
    {
        const char* culture;
        uint32_t c, upper, lower;
    };
    // Turkish and Azerbaijani pair i with İ and ı with I, and the bare language "tr" is enough to
    // select that. Mappings are one code point to one, so ß stays as it is rather than becoming
    // two letters. Surrogates map to themselves, and an unusable culture name behaves like the
    // empty one.
    const Case cases[] = {
        {"", U'i', U'I', U'i'},        {"", U'I', U'I', U'i'},          {"en_US", U'i', U'I', U'i'},
        {"tr_TR", U'i', U'İ', U'i'},   {"tr_TR", U'I', U'I', U'ı'},     {"tr", U'ı', U'I', U'ı'},
        {"az_AZ", U'i', U'İ', U'i'},   {"", U'é', U'É', U'é'},          {"", U'ж', U'Ж', U'ж'},
        {"", U'Ω', U'Ω', U'ω'},        {"", U'ß', U'ß', U'ß'},          {"", U'ǆ', U'Ǆ', U'ǆ'},
        {"", U'7', U'7', U'7'},        {"", 0xD800, 0xD800, 0xD800},    {"", 0x10400, 0x10400, 0x10428},
        {"de_DE", U'ä', U'Ä', U'ä'},   {"not a culture!", U'i', U'I', U'i'},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(unicode::ToUpper(c.c, c.culture), c.upper) << c.culture << " " << std::hex << c.c;
        EXPECT_EQ(unicode::ToLower(c.c, c.culture), c.lower) << c.culture << " " << std::hex << c.c;
    }
}

TEST(UnicodeCharacters, CurrentCultureComesFromTheLocale)
{
    struct Case
    {
        const char* all;
        const char* ctype;
        const char* lang;
        const char* culture;
    };
    // Expected precedence is LC_ALL, then LC_CTYPE, then LANG, with an empty value skipped like an
    // unset one: in the third row the empty LC_ALL gives way to az_AZ. The encoding after the dot
    // and the modifier after the at sign are dropped. C, POSIX and text that is not a locale name
    // give an empty culture.
    const Case cases[] = {
        {nullptr, nullptr, "tr_TR.UTF-8", "tr_TR"}, {"de_DE.UTF-8", nullptr, "tr_TR.UTF-8", "de_DE"},
        {"", "az_AZ.UTF-8", "tr_TR", "az_AZ"},      {nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, nullptr, "POSIX", ""},            {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "sr_RS@latin", "sr_RS"}, {nullptr, nullptr, "../../etc", ""},
    };
    for (const Case& c : cases)
    {
        // All three variables are controlled in every row, so the locale of the machine running
        // the test cannot affect the result. They are restored at the end of each iteration.
        ScopedVariable all("LC_ALL", c.all);
        ScopedVariable ctype("LC_CTYPE", c.ctype);
        ScopedVariable lang("LANG", c.lang);
        EXPECT_EQ(unicode::CurrentCulture(), c.culture) << (c.lang != nullptr ? c.lang : "(none)");
    }
}

TEST(UnicodeGraphemes, ClustersKeepWhatAReaderSeesAsOneCharacter)
{
    struct Case
    {
        const char* what;
        std::u16string text;
        std::vector<std::u16string> clusters;
    };
    // Four regional indicators must split into two pairs, not form one long cluster. Unpaired
    // surrogates each stand alone; they are appended as char16_t values because a universal
    // character name cannot denote a surrogate.
    const Case cases[] = {
        {"ASCII", u"ab", {u"a", u"b"}},
        {"combining acute", u"e\u0301x", {u"e\u0301", u"x"}},
        {"Devanagari ki", u"\u0915\u093F\u0928", {u"\u0915\u093F", u"\u0928"}},
        {"Hangul L+V+T jamo", u"\u1100\u1161\u11A8\u1100", {u"\u1100\u1161\u11A8", u"\u1100"}},
        {"Hangul syllable", u"\uD55C\uAE00", {u"\uD55C", u"\uAE00"}},
        {"Thai ko sara am", u"\u0E01\u0E33\u0E01", {u"\u0E01\u0E33", u"\u0E01"}},
        {"emoji with skin tone", u"\U0001F44D\U0001F3FDa", {u"\U0001F44D\U0001F3FD", u"a"}},
        {"ZWJ family", u"\U0001F468\u200D\U0001F469\u200D\U0001F467", {u"\U0001F468\u200D\U0001F469\u200D\U0001F467"}},
        {"two flags", u"\U0001F1EB\U0001F1F7\U0001F1EF\U0001F1F5", {u"\U0001F1EB\U0001F1F7", u"\U0001F1EF\U0001F1F5"}},
        {"keycap", u"1\uFE0F\u20E3", {u"1\uFE0F\u20E3"}},
        {"lone surrogates", std::u16string(u"a") + char16_t(0xD83D) + u"b" + char16_t(0xDE00),
         {u"a", std::u16string(1, char16_t(0xD83D)), u"b", std::u16string(1, char16_t(0xDE00))}},
        {"CR LF", u"\r\nx", {u"\r\n", u"x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Clusters(c.text), c.clusters) << c.what;
    // Empty text must not invoke the callback at all, not even with an empty cluster.
    EXPECT_TRUE(Clusters(u"").empty());
}

TEST(UnicodeGraphemes, BoundariesAroundAnIndex)
{
    // a | ZWJ family (8 units) | flag (4 units) | e + acute
    const std::u16string text = u"a\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1EB\U0001F1F7e\u0301";
    // Fatal on purpose: the offsets below hold only if the boundaries are 0, 1, 9, 13 and 15.
    ASSERT_EQ(text.size(), 1u + 8u + 4u + 2u);
    // Previous gives the nearest boundary strictly before the index, stopping at 0. An index
    // inside a cluster yields that cluster's start, and one past the end counts as the end, so 100
    // gives 13.
    EXPECT_EQ(unicode::PreviousGraphemeBoundary(text, 0), 0u);
    EXPECT_EQ(unicode::PreviousGraphemeBoundary(text, 1), 0u);
    EXPECT_EQ(unicode::PreviousGraphemeBoundary(text, 9), 1u);
    EXPECT_EQ(unicode::PreviousGraphemeBoundary(text, 5), 1u); // inside the family
    EXPECT_EQ(unicode::PreviousGraphemeBoundary(text, 13), 9u);
    EXPECT_EQ(unicode::PreviousGraphemeBoundary(text, text.size()), 13u);
    EXPECT_EQ(unicode::PreviousGraphemeBoundary(text, 100), 13u);
    // Next mirrors this: the nearest boundary strictly after the index, stopping at the text's
    // size. Index 3 lies inside the family, so the answer is its end, 9.
    EXPECT_EQ(unicode::NextGraphemeBoundary(text, 0), 1u);
    EXPECT_EQ(unicode::NextGraphemeBoundary(text, 1), 9u);
    EXPECT_EQ(unicode::NextGraphemeBoundary(text, 3), 9u);
    EXPECT_EQ(unicode::NextGraphemeBoundary(text, 9), 13u);
    EXPECT_EQ(unicode::NextGraphemeBoundary(text, 13), text.size());
    EXPECT_EQ(unicode::NextGraphemeBoundary(text, text.size()), text.size());
    EXPECT_EQ(unicode::PreviousGraphemeBoundary(u"", 0), 0u);
    EXPECT_EQ(unicode::NextGraphemeBoundary(u"", 0), 0u);
}
