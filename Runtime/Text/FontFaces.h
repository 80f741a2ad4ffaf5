#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/PPtr.h"

struct FT_FaceRec_;
typedef struct FT_FaceRec_* FT_Face;
struct FT_LibraryRec_;
typedef struct FT_LibraryRec_* FT_Library;

namespace TextRendering
{
class Font;

// FontStyle bits.
constexpr int32_t kFontStyleBold = 1;
constexpr int32_t kFontStyleItalic = 2;

// A family and a style. Ordered by name (bytewise, the shorter of two names with a common
// prefix first), then by style.
struct FontKey
{
    std::string name;
    int32_t style = 0;

    friend bool operator<(const FontKey& a, const FontKey& b)
    {
        const int byName = a.name.compare(b.name);
        return byName != 0 ? byName < 0 : a.style < b.style;
    }
};

// One Font's faces by key, failures (null) included. Owns its faces.
class FontFaceCache
{
public:
    FontFaceCache() = default;
    ~FontFaceCache();
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;

    // The entry of the key, or null when there is none.
    FT_Face* Find(const FontKey& key);
    // The entry of the key, made (null) when missing.
    FT_Face& Enter(const FontKey& key) { return m_Faces[key]; }
    bool Empty() const { return m_Faces.empty(); }
    size_t Size() const { return m_Faces.size(); }

private:
    std::map<FontKey, FT_Face, std::less<FontKey>, StlAllocator<std::pair<const FontKey, FT_Face>, kMemFont>>
        m_Faces;
};

typedef std::vector<PPtr<Font>> FallbackFontList;
typedef std::vector<EngineString> FontNameList;

// What the platform's font matching answered; all empty and false when nothing matched.
struct SystemFontMatch
{
    std::string fontName;
    std::string familyName;
    std::string styleName;
    std::string path;
    bool bold = false;
    bool italic = false;
};

// FreeType, started by the Font class's initialisation (null before and after).
FT_Library GetFreeTypeLibrary();
// Starts FreeType over the engine's allocator (label "Font"); FreeType's error code.
int StartFreeType(FT_Library& library);
int StopFreeType(FT_Library library);

// The Font class's start and end: the default family list's storage, FreeType, and the
// old glyph field name; then the reverse, with the process's font-file records.
void InitializeFontClass();
void CleanupFontClass();

// The families tried after a font's own names.
const FontNameList& GetFallbackFontFamilies();

FT_Face FindFace(FontFaceCache& cache, const FontKey& key, const FallbackFontList& fallbacks);
FT_Face FindFaceWithCharacter(FontFaceCache& cache, const FontKey& key, const FallbackFontList& fallbacks,
                              uint32_t character);
FT_Face FindFaceForNames(FontFaceCache& cache, const FontNameList& names, const FallbackFontList& fallbacks,
                         int32_t style, uint32_t character);
// The face of the first name that has one (the style asked for, else plain): whose
// missing-glyph box stands for a character no face has.
FT_Face FindPrimaryFace(FontFaceCache& cache, const FontNameList& names, const FallbackFontList& fallbacks,
                        int32_t style);
// A face of bitmap strikes only: selects the strike nearest the pixel size. False when the
// face has none or FreeType refuses it.
bool SelectNearestStrike(FT_Face face, float pixelSize);
// A face of colour bitmap strikes only (an emoji font of CBDT or sbix strikes, no outlines):
// its nearest strike is scaled to the size asked, metrics and glyphs alike, so that it sits
// on the line like the outlines around it. A monochrome or grey strike face keeps its strike.
bool IsColorBitmapFace(FT_Face face);
// What the selected strike of a colour bitmap face is scaled by to reach the pixel size;
// 1 for every other face and for a strike without a size.
float ColorStrikeScale(FT_Face face, float pixelSize);
// Ascent and line height in pixels at the size: from the outlines' units, or for a face of
// bitmap strikes only from its nearest strike (scaled to the size for a colour face). False (outputs untouched) when the face gives
// no line height at all.
bool FaceLineMetrics(FT_Face face, int32_t pixelSize, float& ascent, float& lineSpacing);
// The metrics of the first name whose face gives them; false when none does.
bool ComputeFontMetrics(FontFaceCache& cache, const FontNameList& names, int32_t pixelSize,
                        const FallbackFontList& fallbacks, float& ascent, float& lineSpacing);
SystemFontMatch FindSystemFontFile(const std::string& familyName, bool bold, bool italic);
// Opens the faces of the font's embedded file and fills its metrics when unset.
void LoadFontData(Font& font);

// The FontStyle bits of a face's style flags.
int32_t FontStyleOfFace(FT_Face face);

// The process's font-file records, for tests: forgets every scanned file and key.
void ResetSystemFontFilesForTesting();
} // namespace TextRendering
