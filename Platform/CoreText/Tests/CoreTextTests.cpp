/*
 * Checks font matching end to end: a request made of a family name and trait bits goes through the
 * descriptor calls, and the family, file and traits of the answer are compared with expected ones.
 * Match does that round trip for most checks, and DeviceSetMatches repeats it over a fixed list to
 * get a comparable snapshot. Fontconfig's current configuration and the scripted font table are
 * process-wide and steer the answers, so a test that swaps either puts the old state back at its
 * end.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "Platform/CoreText/CoreText.h"

namespace
{
// What a match answered, copied out so that it outlives the descriptor. With found false the other
// fields keep their defaults.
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
    // A name that does not fit the 256 bytes makes the call return false; family then stays empty
    // although found is already true.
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

namespace
{
bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test comes first because the subtraction is unsigned: with a text of 2 and an end
    // of 3 characters, 2 - 3 would wrap to a huge position and compare would throw
    // std::out_of_range.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every device family the set answers, in all four styles, as "family|file|traits".
std::vector<std::string> DeviceSetMatches()
{
    static const char* const kFamilies[] = {"Arial", "Helvetica", "Helvetica Neue", "Times New Roman", "Times",
                                            "Courier New", "Courier", "Liberation Sans", "Liberation Serif",
                                            "Liberation Mono", "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono",
                                            "Arimo", "Tinos", "Cousine", "Noto Sans", "Roboto"};
    std::vector<std::string> matches;
    // 18 families by traits 0 to 3 give 72 entries in a fixed order, so two snapshots can be
    // compared with ==. A family without a match still gets its entries, the first for Arimo being
    // "Arimo -> ||0", so one that starts to match shows up as a difference.
    for (const char* family : kFamilies)
        for (uint32_t traits = 0; traits < 4; ++traits)
        {
            const Matched m = Match(family, traits);
            matches.push_back(std::string(family) + " -> " + m.family + "|" +
                              std::filesystem::path(m.path).filename().string() + "|" + std::to_string(m.traits));
        }
    return matches;
}
} // namespace

TEST(CoreText, AnotherMetricCompatibleFamilyOnTheMachineChangesNoMatch)
{
    const std::vector<std::string> before = DeviceSetMatches();
    const Matched arial = Match("Arial", 0);
    ASSERT_TRUE(EndsWith(arial.path, "/liberation2/LiberationSans-Regular.ttf")) << arial.path;
    EXPECT_TRUE(EndsWith(Match("Times New Roman", kCTFontBoldTrait).path, "/liberation2/LiberationSerif-Bold.ttf"));
    EXPECT_TRUE(EndsWith(Match("Courier New", kCTFontItalicTrait).path, "/liberation2/LiberationMono-Italic.ttf"));
    EXPECT_TRUE(EndsWith(Match("Helvetica", 0).path, "/liberation2/LiberationSans-Regular.ttf"));
    EXPECT_TRUE(EndsWith(Match("DejaVu Sans", kCTFontItalicTrait).path, "/dejavu/DejaVuSans-Oblique.ttf"));
    EXPECT_FALSE(Match("Arimo", 0).found) << "a family the set does not hold is no match";

    // The machine gains a metric-compatible family that its own font configuration prefers
    // for Arial, as Arimo is once fonts-croscore is installed: here a copy of Liberation Sans
    // in a private folder, renamed when fontconfig scans it.
    char folderName[] = "/tmp/talvo-coretext-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable array, not a pointer to
    // a literal.
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::filesystem::path folder(folderName);
    std::filesystem::copy_file(arial.path, folder / "Arimo-Regular.ttf");
    // The scan rule renames only files whose path contains the private folder, so the installed
    // Liberation Sans keeps its name. The alias puts Arimo ahead of Liberation Sans for Arial, and
    // the cache directory lies inside the folder so that it is removed along with it.
    const std::string xml = "<?xml version=\"1.0\"?><fontconfig>"
                            "<dir>/usr/share/fonts</dir><dir>" + folder.string() + "</dir>"
                            "<cachedir>" + (folder / "cache").string() + "</cachedir>"
                            "<match target=\"scan\"><test name=\"file\" compare=\"contains\"><string>" +
                            folder.string() +
                            "</string></test><edit name=\"family\" mode=\"assign\"><string>Arimo</string></edit></match>"
                            "<alias binding=\"same\"><family>Arial</family><prefer><family>Arimo</family></prefer>"
                            "<accept><family>Liberation Sans</family></accept></alias></fontconfig>";
    FcConfig* machine = FcConfigCreate();
    ASSERT_NE(machine, nullptr);
    ASSERT_TRUE(FcConfigParseAndLoadFromMemory(machine, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue));
    ASSERT_TRUE(FcConfigBuildFonts(machine));
    // With a null argument this takes a reference to the current configuration, which keeps it
    // alive while the new one is in its place.
    FcConfig* previous = FcConfigReference(nullptr);
    ASSERT_TRUE(FcConfigSetCurrent(machine));

    // The machine's own matching now gives the newcomer for Arial...
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Arial"));
    // Both substitutions have to run before FcFontMatch: the first applies the alias, the second
    // fills in the defaults that matching expects. A null configuration means the current one,
    // here machine.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(FcPatternGetString(font, FC_FAMILY, 0, &family), FcResultMatch);
    EXPECT_STREQ(reinterpret_cast<const char*>(family), "Arimo");
    FcPatternDestroy(font);
    FcPatternDestroy(pattern);

    // ...and the device's set answers every family as before.
    EXPECT_EQ(DeviceSetMatches(), before);
    EXPECT_FALSE(Match("Arimo", 0).found);

    // The old configuration becomes current again before the references to both are dropped and
    // the folder with the scanned fonts is deleted.
    FcConfigSetCurrent(previous);
    FcConfigDestroy(previous);
    FcConfigDestroy(machine);
    std::filesystem::remove_all(folder);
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
    // The lower-case request finds "Serif Face", so names compare without regard to case, and the
    // bold bit picks the second entry over the first.
    EXPECT_EQ(Match("serif face", kCTFontBoldTrait).path, "/fonts/serif-bold.ttf");
    EXPECT_EQ(Match("Serif Face", kCTFontItalicTrait).path, "/fonts/serif.ttf"); // nearest: the first entry
    const Matched noFile = Match("Other Name", 0);
    EXPECT_TRUE(noFile.found);
    EXPECT_TRUE(noFile.path.empty());
    EXPECT_FALSE(Match("DejaVu Sans", 0).found);
    // Match ran four times since the count was read, the missed DejaVu Sans included: requests are
    // counted, not hits.
    EXPECT_EQ(GetCTFontMatchRequestCount() - before, 4u);
    // A null table hands matching back to fontconfig, which the next line shows by finding a
    // family the table lacked.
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
    // "A Family" takes 9 bytes with its terminator and only 4 are offered; the call refuses and
    // does not report a shortened text as success.
    EXPECT_FALSE(CFStringGetCString(name, small, sizeof(small)));
    uint8_t path[8];
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(name, true, path, sizeof(path))); // a string is no URL
    CFRelease(name);
    CFRelease(match);
    CFRelease(request);
    SetCTFontTableForTesting(nullptr, 0);
}
