#include <gtest/gtest.h>

#include <string>

#include "Platform/CoreText/CoreText.h"

namespace
{
struct Matched
{
    bool found = false;
    std::string family;
    std::string path;
    uint32_t traits = 0;
};

Matched Match(const char* family, uint32_t traits)
{
    Matched result;
    CTFontAttributes attributes;
    attributes.familyName = family;
    attributes.hasTraits = true;
    attributes.symbolicTrait = traits;
    CTFontDescriptorRef request = CTFontDescriptorCreateWithAttributes(attributes);
    if (request == nullptr)
        return result;
    CTFontDescriptorRef match = CTFontDescriptorCreateMatchingFontDescriptor(request, kCTFontFamilyNameAttribute);
    CFRelease(request);
    if (match == nullptr)
        return result;
    result.found = true;
    char text[256];
    CFTypeRef name = CTFontDescriptorCopyAttribute(match, kCTFontFamilyNameAttribute);
    if (CFStringGetCString(name, text, sizeof(text)))
        result.family = text;
    CFRelease(name);
    CFTypeRef url = CTFontDescriptorCopyAttribute(match, kCTFontURLAttribute);
    uint8_t path[256];
    if (CFURLGetFileSystemRepresentation(url, true, path, sizeof(path)))
        result.path = reinterpret_cast<const char*>(path);
    CFRelease(url);
    CFTypeRef traitsValue = CTFontDescriptorCopyAttribute(match, kCTFontTraitsAttribute);
    CTFontTraitsGetSymbolicTrait(traitsValue, result.traits);
    CFRelease(traitsValue);
    CFRelease(match);
    return result;
}
} // namespace

TEST(CoreText, FontconfigMatchesFamiliesTraitsAndAliases)
{
    const Matched regular = Match("DejaVu Sans", 0);
    ASSERT_TRUE(regular.found);
    EXPECT_EQ(regular.family, "DejaVu Sans");
    EXPECT_FALSE(regular.path.empty());
    EXPECT_EQ(regular.traits, 0u);

    const Matched bold = Match("DejaVu Sans", kCTFontBoldTrait);
    ASSERT_TRUE(bold.found);
    EXPECT_EQ(bold.traits & kCTFontBoldTrait, kCTFontBoldTrait);
    EXPECT_NE(bold.path, regular.path);

    // Arial is configured as an alias of its metric-compatible stand-in.
    const Matched arial = Match("Arial", 0);
    ASSERT_TRUE(arial.found);
    EXPECT_EQ(arial.family, "Liberation Sans");

    // A family nobody has is no match, not the system's default font.
    EXPECT_FALSE(Match("No Such Family Anywhere", 0).found);
    EXPECT_EQ(CTFontDescriptorCreateWithAttributes(CTFontAttributes{}), nullptr);
}

TEST(CoreText, ScriptedTableReplacesFontconfig)
{
    static const CTFontTableEntry table[] = {
        {"Serif Face", "Serif Face", "SerifFace-Regular", "Regular", "/fonts/serif.ttf", 0},
        {"Serif Face", "Serif Face", "SerifFace-Bold", "Bold", "/fonts/serif-bold.ttf", kCTFontBoldTrait},
        {"Other Name", "Serif Face", "SerifFace-Regular", "Regular", nullptr, 0},
    };
    SetCTFontTableForTesting(table, 3);
    const uint64_t before = GetCTFontMatchRequestCount();
    EXPECT_EQ(Match("serif face", kCTFontBoldTrait).path, "/fonts/serif-bold.ttf");
    EXPECT_EQ(Match("Serif Face", kCTFontItalicTrait).path, "/fonts/serif.ttf"); // nearest: the first entry
    const Matched noFile = Match("Other Name", 0);
    EXPECT_TRUE(noFile.found);
    EXPECT_TRUE(noFile.path.empty());
    EXPECT_FALSE(Match("DejaVu Sans", 0).found);
    EXPECT_EQ(GetCTFontMatchRequestCount() - before, 4u);
    SetCTFontTableForTesting(nullptr, 0);
    EXPECT_TRUE(Match("DejaVu Sans", 0).found);
}

TEST(CoreText, TextsThatDoNotFitAreRefused)
{
    static const CTFontTableEntry table[] = {{"A", "A Family", "", "", "/p", 0}};
    SetCTFontTableForTesting(table, 1);
    CTFontAttributes attributes;
    attributes.familyName = "A";
    CTFontDescriptorRef request = CTFontDescriptorCreateWithAttributes(attributes);
    CTFontDescriptorRef match = CTFontDescriptorCreateMatchingFontDescriptor(request, kCTFontFamilyNameAttribute);
    CFTypeRef name = CTFontDescriptorCopyAttribute(match, kCTFontFamilyNameAttribute);
    char small[4];
    EXPECT_FALSE(CFStringGetCString(name, small, sizeof(small)));
    uint8_t path[8];
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(name, true, path, sizeof(path))); // a string is no URL
    CFRelease(name);
    CFRelease(match);
    CFRelease(request);
    SetCTFontTableForTesting(nullptr, 0);
}
