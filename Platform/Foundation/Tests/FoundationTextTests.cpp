/*
 * Checks numeric comparison, sequence splitting, conversion in both directions and the folder
 * lookup, mostly against literal bytes and UTF-16 units. The folder test rewrites environment
 * variables that belong to the whole process, so it saves them first and puts them back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Foundation/FoundationText.h"

using namespace foundation;

TEST(FoundationText, VersionsComparedNumerically)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"10.0", "9.1", 1}, {"9.1", "9.1", 0}, {"9.0", "9.1", -1}, {"8.1.2", "8.1", 1},
        {"7.01", "7.1", 0}, {"11", "9.3.5", 1}, {"8.0", "8.0.0", -1}, {"", "1", -1},
        {"9.1b", "9.1a", 1}, {"0010", "9", 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CompareNumeric(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which covers both branches of each comparison
        // with one table row.
        EXPECT_EQ(CompareNumeric(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(FoundationText, ComposedCharacterSequencesKeepMarksPairsAndKeycaps)
{
    // The literal is split after its escapes because a hexadecimal escape takes in every hex digit
    // that follows: "\x81" joined to "1" would be read as one longer escape.
    const std::u16string text = UTF8ToUTF16("a\xCC\x81"                     // a + combining acute
                                            "1\xEF\xB8\x8F\xE2\x83\xA3"      // 1 + VS16 + keycap U+20E3
                                            "\xF0\x9F\x98\x80"               // U+1F600, a surrogate pair
                                            "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" // thumbs up + skin tone
                                            "\xF0\x9F\x87\xB8\xF0\x9F\x87\xAA" // two regional indicators
                                            "b");
    std::vector<size_t> lengths;
    EnumerateComposedCharacterSequences(text, [&](std::u16string_view s) { lengths.push_back(s.size()); });
    // Lengths are in UTF-16 units, not characters: the keycap is 3 units, the thumb with its skin
    // tone two surrogate pairs, hence 4, and the flag also 4.
    EXPECT_EQ(lengths, (std::vector<size_t>{2, 3, 2, 4, 4, 1}));

    // Built from units directly, because UTF8ToUTF16 never produces an unpaired surrogate.
    const std::u16string lone = {0xD800, u'x', 0xDC00};
    lengths.clear();
    EnumerateComposedCharacterSequences(lone, [&](std::u16string_view s) { lengths.push_back(s.size()); });
    EXPECT_EQ(lengths, (std::vector<size_t>{1, 1, 1}));
}

TEST(FoundationText, UTF16RoundTripAndReplacement)
{
    EXPECT_EQ(UTF16ToUTF8(UTF8ToUTF16("h\xC3\xA9\xF0\x9F\x98\x80")), "h\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(UTF8ToUTF16("\xC3"), u"\xFFFD");
    EXPECT_EQ(UTF8ToUTF16("\xED\xA0\x80x"), u"\xFFFD\xFFFD\xFFFDx"); // an encoded surrogate is refused byte by byte
    // EF BF BD is U+FFFD in UTF-8, the replacement for the lone low surrogate.
    EXPECT_EQ(UTF16ToUTF8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
}

TEST(FoundationText, UserFoldersLiveUnderTheDataAndCacheFolders)
{
    const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
    // The flag keeps a variable that was unset apart from one that was empty, which the saved text
    // alone cannot do.
    std::vector<std::pair<std::string, bool>> saved;
    for (const char* name : names)
    {
        const char* value = std::getenv(name);
        saved.emplace_back(value != nullptr ? value : "", value != nullptr);
    }
    setenv("HOME", "/home/p", 1);
    unsetenv("XDG_DATA_HOME");
    setenv("XDG_CACHE_HOME", "/var/cache/p", 1);
    EXPECT_EQ(GetUserDirectory(kDocumentDirectory), "/home/p/.local/share/Talvo/Documents");
    EXPECT_EQ(GetUserDirectory(kLibraryDirectory), "/home/p/.local/share/Talvo/Library");
    EXPECT_EQ(GetUserDirectory(kCachesDirectory), "/var/cache/p/Talvo");
    setenv("XDG_CACHE_HOME", "relative", 1); // not absolute: ignored
    EXPECT_EQ(GetUserDirectory(kCachesDirectory), "/home/p/.cache/Talvo");
    // With HOME and the cache variable both gone there is no base folder, and the result must be
    // empty rather than a bare "/Talvo".
    unsetenv("HOME");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(GetUserDirectory(kCachesDirectory), "");
    // The EXPECT checks above do not leave the test when they fail, so this restoring loop is
    // still reached.
    for (size_t i = 0; i < saved.size(); ++i)
    {
        if (saved[i].second)
            setenv(names[i], saved[i].first.c_str(), 1);
        else
            unsetenv(names[i]);
    }
    EXPECT_FALSE(GetExecutableFolder().empty());
}
