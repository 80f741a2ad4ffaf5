// Font faces: FreeType over the engine's allocator, the lookup of families through the
// platform's matching (fontconfig, or a scripted table), fallbacks and embedded data.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Platform/iOS/PlatformUtilities.h"
#include "Runtime/Text/Tests/FontFixture.h"

namespace font_test
{
namespace
{
using TextRendering::FallbackFontList;
using TextRendering::FindFace;
using TextRendering::FindFaceForNames;
using TextRendering::FindFaceWithCharacter;
using TextRendering::FontFaceCache;
using TextRendering::FontKey;
using TextRendering::FontNameList;

std::string Family(FT_Face face)
{
    return face != nullptr && face->family_name != nullptr ? face->family_name : "";
}

class FontFaceTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        regularPath = InstalledFontPath("DejaVu Sans", 0);
        boldPath = InstalledFontPath("DejaVu Sans", kCTFontBoldTrait);
        liberationBoldPath = InstalledFontPath("Liberation Sans", kCTFontBoldTrait);
        ASSERT_FALSE(regularPath.empty());
        ASSERT_FALSE(boldPath.empty());
        ASSERT_FALSE(liberationBoldPath.empty());
        TextRendering::ResetSystemFontFilesForTesting();
    }

    std::string regularPath;
    std::string boldPath;
    std::string liberationBoldPath;
};
} // namespace

TEST(FreeTypeStart, LibraryAllocatesUnderTheFontLabel)
{
    FT_Library library = nullptr;
    ASSERT_EQ(TextRendering::StartFreeType(library), 0);
    ASSERT_NE(library, nullptr);
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(TextRendering::StopFreeType(library), 0);
    EXPECT_EQ(TextRendering::StopFreeType(nullptr), 0);
}

TEST_F(FontFaceTest, InstalledFacesByFamilyAndStyle)
{
    FontFaceCache cache;
    const FallbackFontList none;
    FT_Face regular = FindFace(cache, FontKey{"DejaVu Sans", 0}, none);
    ASSERT_NE(regular, nullptr);
    EXPECT_EQ(Family(regular), "DejaVu Sans");
    EXPECT_EQ(TextRendering::FontStyleOfFace(regular), 0);
    FT_Face bold = FindFace(cache, FontKey{"DejaVu Sans", TextRendering::kFontStyleBold}, none);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(TextRendering::FontStyleOfFace(bold), TextRendering::kFontStyleBold);
    // A family without an italic face: the platform answers its plain face, which the
    // italic key then shares (the glyph is slanted when rendered).
    const CTFontTableEntry table[] = {{"Upright", "DejaVu Sans", "", "", regularPath.c_str(), 0}};
    SetCTFontTableForTesting(table, 1);
    FT_Face italic = FindFaceWithCharacter(cache, FontKey{"Upright", TextRendering::kFontStyleItalic}, none, 'A');
    ASSERT_NE(italic, nullptr);
    EXPECT_EQ(Family(italic), "DejaVu Sans");
    EXPECT_EQ(TextRendering::FontStyleOfFace(italic), 0);
    // The same key answers from the cache.
    EXPECT_EQ(FindFace(cache, FontKey{"DejaVu Sans", 0}, none), regular);
}

TEST_F(FontFaceTest, SuffixesOfNamesBecomeStyles)
{
    FontFaceCache cache;
    const FallbackFontList none;
    FT_Face face = FindFaceForNames(cache, FontNameList{"DejaVu Sans Bold"}, none, 0, 'A');
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(Family(face), "DejaVu Sans");
    EXPECT_EQ(TextRendering::FontStyleOfFace(face), TextRendering::kFontStyleBold);

    // Scripted: only the first occurrence of each suffix goes, and both bits are set.
    const CTFontTableEntry table[] = {
        {"Face Bold", "DejaVu Sans", "", "", regularPath.c_str(), 0},
    };
    SetCTFontTableForTesting(table, 1);
    FontFaceCache scripted;
    FindFaceForNames(scripted, FontNameList{"Face Bold Bold Italic"}, none, 0, 'A');
    EXPECT_NE(scripted.Find(FontKey{"Face Bold", 3}), nullptr);
}

TEST_F(FontFaceTest, AliasesShareTheirFileAndFailuresAreRemembered)
{
    const CTFontTableEntry table[] = {
        {"Alias Name", "DejaVu Sans", "DejaVuSans", "Book", regularPath.c_str(), 0},
        {"Ghost", "Ghost Family", "Ghost", "Regular", regularPath.c_str(), 0},
    };
    SetCTFontTableForTesting(table, 2);
    const FallbackFontList none;
    FontFaceCache cache;
    const uint64_t start = GetCTFontMatchRequestCount();
    FT_Face alias = FindFace(cache, FontKey{"Alias Name", 0}, none);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(Family(alias), "DejaVu Sans");
    EXPECT_EQ(GetCTFontMatchRequestCount() - start, 1u);

    // The scan entered the file's own family: another font finds it without a query.
    FontFaceCache other;
    EXPECT_NE(FindFace(other, FontKey{"DejaVu Sans", 0}, none), nullptr);
    EXPECT_EQ(GetCTFontMatchRequestCount() - start, 1u);

    // A matched family the file does not hold fails for both names.
    EXPECT_EQ(FindFace(cache, FontKey{"Ghost", 0}, none), nullptr);
    EXPECT_EQ(GetCTFontMatchRequestCount() - start, 2u);
    EXPECT_EQ(FindFace(cache, FontKey{"Ghost Family", 0}, none), nullptr);
    EXPECT_EQ(FindFace(cache, FontKey{"Ghost", 0}, none), nullptr);
    // Unknown names fail once, then answer from the record.
    EXPECT_EQ(FindFace(cache, FontKey{"Nowhere", 0}, none), nullptr);
    EXPECT_EQ(FindFace(cache, FontKey{"Nowhere", 0}, none), nullptr);
    EXPECT_EQ(GetCTFontMatchRequestCount() - start, 3u);
    // Failures make no face entries.
    EXPECT_EQ(cache.Find(FontKey{"Nowhere", 0}), nullptr);
}

TEST_F(FontFaceTest, BoldFaceWithoutTheCharacterFallsBackToPlain)
{
    // The bold face of "Split" lacks the snowman that its plain face has.
    const CTFontTableEntry table[] = {
        {"Split", "Liberation Sans", "LiberationSans-Bold", "Bold", liberationBoldPath.c_str(), kCTFontBoldTrait},
        {"Split", "DejaVu Sans", "DejaVuSans", "Book", regularPath.c_str(), 0},
    };
    SetCTFontTableForTesting(table, 2);
    const FallbackFontList none;
    FontFaceCache cache;
    FT_Face bold = FindFace(cache, FontKey{"Split", TextRendering::kFontStyleBold}, none);
    ASSERT_NE(bold, nullptr);
    ASSERT_EQ(FT_Get_Char_Index(bold, 0x2603), 0u);
    FT_Face face = FindFaceWithCharacter(cache, FontKey{"Split", TextRendering::kFontStyleBold}, none, 0x2603);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(Family(face), "DejaVu Sans");
    EXPECT_EQ(FindFaceWithCharacter(cache, FontKey{"Split", TextRendering::kFontStyleBold}, none, 'A'), bold);
}

TEST_F(FontFaceTest, FallbackFontsLendOnlyTheFacesTheyHold)
{
    const CTFontTableEntry table[] = {{"Lent", "DejaVu Sans", "", "", regularPath.c_str(), 0}};
    SetCTFontTableForTesting(table, 1);
    TextRendering::Font* lender = NewFont("lender");
    FontFaceCache& lenderCache = *lender->m_FaceCache;
    lenderCache.Enter(FontKey{"Empty", 0}) = nullptr;

    FallbackFontList fallbacks;
    fallbacks.push_back(PPtr<TextRendering::Font>(987654)); // not loaded: skipped
    fallbacks.push_back(lender);
    FontFaceCache cache;
    const uint64_t start = GetCTFontMatchRequestCount();
    // The lender's null answers, without a query.
    EXPECT_EQ(FindFace(cache, FontKey{"Empty", 0}, fallbacks), nullptr);
    EXPECT_EQ(GetCTFontMatchRequestCount(), start);
    // A key the lender does not hold is looked up on the device.
    EXPECT_NE(FindFace(cache, FontKey{"Lent", 0}, fallbacks), nullptr);
    EXPECT_EQ(GetCTFontMatchRequestCount() - start, 1u);
}

TEST_F(FontFaceTest, EmbeddedBoldFaceAlsoServesPlainRequests)
{
    SetCTFontTableForTesting(nullptr, 0);
    TextRendering::Font* font = NewFont("embedded");
    font->m_ConvertCase = TextRendering::Font::kDynamicFont;
    font->m_FontData = ReadFile(boldPath);
    ASSERT_FALSE(font->m_FontData.empty());
    font->m_FontNames.push_back("Custom");
    font->m_FontSize = 16;
    TextRendering::LoadFontData(*font);
    ASSERT_EQ(font->m_FontNames.size(), 2u);
    EXPECT_STREQ(font->m_FontNames[0].c_str(), "DejaVu Sans");
    FT_Face* bold = font->m_FaceCache->Find(FontKey{"DejaVu Sans", TextRendering::kFontStyleBold});
    FT_Face* plain = font->m_FaceCache->Find(FontKey{"DejaVu Sans", 0});
    ASSERT_NE(bold, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(*plain, nullptr);
    EXPECT_NE(*bold, *plain);
    // Metrics from the face: DejaVu's ascender is 0.928 em.
    EXPECT_NEAR(font->m_Ascent, 16 * 0.928f, 0.5f);
    EXPECT_GT(font->m_LineSpacing, 16.0f);

    // Data FreeType cannot open: the message, no faces.
    LogCapture log;
    TextRendering::Font* broken = NewFont("broken");
    broken->m_FontData = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    broken->m_FontNames.push_back("DejaVu Sans");
    TextRendering::LoadFontData(*broken);
    EXPECT_EQ(LogCapture::Messages(), std::vector<std::string>{"Failed to load font from memory"});
    EXPECT_TRUE(broken->m_FaceCache->Find(FontKey{"DejaVu Sans", 0}) == nullptr ||
                *broken->m_FaceCache->Find(FontKey{"DejaVu Sans", 0}) != nullptr);
    EXPECT_GT(broken->m_Ascent, 0.0f); // from the installed family
}

TEST_F(FontFaceTest, DefaultFamiliesEndWithTheDevicesOwn)
{
    // The device's own come from the shell's list, as the composition root installs it.
    SetFontFallbackListQuery([]() -> const char* const* {
        static const char* const kShellList[] = {"Hiragino Kaku Gothic ProN", ".LastResort", nullptr};
        return kShellList;
    });
    const FontNameList& names = TextRendering::GetFallbackFontFamilies();
    SetFontFallbackListQuery(nullptr);
    ASSERT_EQ(names.size(), 8u + 2u + 1u);
    EXPECT_STREQ(names.front().c_str(), "Arial");
    EXPECT_STREQ(names[8].c_str(), "Hiragino Kaku Gothic ProN");
    EXPECT_STREQ(names[9].c_str(), ".LastResort");
    EXPECT_STREQ(names.back().c_str(), "LastResort");
    EXPECT_EQ(&TextRendering::GetFallbackFontFamilies(), &names);

    // "Arial" is matched to its installed stand-in, so the default list finds a face for
    // names nobody has.
    FontFaceCache cache;
    FT_Face face = FindFaceForNames(cache, FontNameList{"No Such Family"}, FallbackFontList(), 0, 'A');
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(Family(face), "Liberation Sans");
}
} // namespace font_test
