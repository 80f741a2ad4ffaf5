/*
 * Finds the FreeType face for a family name and style, optionally one that has a given character,
 * and derives line metrics from it. A request goes from the font's own face cache to the caches of
 * its fallback fonts and then to the platform's font files, whose paths are remembered by FontKey,
 * failures included. Faces belong to the cache they were entered in, while the FreeType library,
 * the file maps and the fallback family list are shared by the fonts. InitializeFontClass has to
 * run before faces are opened, and CleanupFontClass after the caches are gone.
 */
#include "Runtime/Text/FontFaces.h"

#include <cmath>
#include <cstring>
#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include "Platform/CoreText/CoreText.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Platform/iOS/PlatformUtilities.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontGlyphRendering.h"

namespace TextRendering
{
namespace
{
struct FontFileRef
{
    std::string path; // empty: no file holds the key
    int32_t faceIndex = 0;
};

// Stays null when FreeType did not start; code that opens faces checks for that and reports no
// face.
FT_Library gFreeTypeLibrary = nullptr;
// The memory record of each running library (one in the engine; tests start their own).
std::vector<std::pair<FT_Library, FT_Memory>> gFreeTypeMemories;
bool gFreeTypeStarted = false;
typedef std::map<FontKey, FontFileRef> SystemFontFileMap;
typedef std::set<std::string> ScannedFontFiles;
SystemFontFileMap* gSystemFontFiles = nullptr;
ScannedFontFiles* gScannedFontFiles = nullptr;
FontNameList* gFallbackFamilies = nullptr;

// The three memory callbacks share one label, so a block taken by one can be resized or freed by
// another. A size of 0 or less is raised to 1 byte.
void* FreeTypeAlloc(FT_Memory, long size)
{
    return AllocateLabelled(size > 0 ? static_cast<size_t>(size) : 1u, 16, kMemFont, 0, __FILE__, __LINE__);
}

void FreeTypeFree(FT_Memory, void* block)
{
    FreeLabelled(block, kMemFont);
}

void* FreeTypeRealloc(FT_Memory, long, long newSize, void* block)
{
    return ReallocateLabelled(block, newSize > 0 ? static_cast<size_t>(newSize) : 1u, 16, kMemFont, 0, __FILE__,
                              __LINE__);
}

void EnsureSystemFontFiles()
{
    if (gSystemFontFiles == nullptr)
        gSystemFontFiles = TALVO_NEW(SystemFontFileMap, kMemFont)();
    if (gScannedFontFiles == nullptr)
        gScannedFontFiles = TALVO_NEW(ScannedFontFiles, kMemFont)();
}

void FreeSystemFontFiles()
{
    TALVO_DELETE(gSystemFontFiles, kMemFont);
    gSystemFontFiles = nullptr;
    TALVO_DELETE(gScannedFontFiles, kMemFont);
    gScannedFontFiles = nullptr;
}

// Enters every scalable named face of the file; the first face of a key keeps it.
void ScanFontFile(const std::string& path)
{
    if (gFreeTypeLibrary == nullptr)
        return;
    // The real number of faces is known only once one is open, so the loop starts with 1 and
    // extends itself: for a collection of 4, opening face 0 raises the limit to 4. If face 0
    // cannot be opened, the loop ends there.
    FT_Long faceCount = 1;
    for (FT_Long i = 0; i < faceCount; ++i)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(gFreeTypeLibrary, path.c_str(), i, &face) != 0)
            continue;
        faceCount = face->num_faces;
        // A colour strike face is drawn at any size, as an outline face is.
        if (face->family_name != nullptr && ((face->face_flags & FT_FACE_FLAG_SCALABLE) != 0 || IsColorBitmapFace(face)))
        {
            const FontKey key{face->family_name, FontStyleOfFace(face)};
            gSystemFontFiles->emplace(key, FontFileRef{path, static_cast<int32_t>(i)});
        }
        FT_Done_Face(face);
    }
}

// Stores an empty path, replacing what the key had. Later lookups find the entry and give up
// without asking the platform again. The reference points into the map and ends with it.
const FontFileRef& RecordFailure(const FontKey& key)
{
    FontFileRef& entry = (*gSystemFontFiles)[key];
    entry = FontFileRef{};
    return entry;
}

// The platform matched another family than the one asked for: the key borrows what the
// matched family's key has, or both record failure.
FontFileRef ResolveFontFileAlias(const FontKey& key, const SystemFontMatch& match)
{
    const FontKey matched{match.familyName,
                          (match.bold ? kFontStyleBold : 0) | (match.italic ? kFontStyleItalic : 0)};
    auto found = gSystemFontFiles->find(matched);
    if (found != gSystemFontFiles->end())
    {
        // The alias gets its own entry, so the next request for the asked name is answered from
        // the map, without another platform match.
        const FontFileRef value = found->second;
        (*gSystemFontFiles)[key] = value;
        return value;
    }
    // The matched family has no entry although its file was scanned, so both keys are closed and
    // neither is tried again.
    RecordFailure(matched);
    RecordFailure(key);
    return FontFileRef{};
}

// Resolves the key to a file once for the process, then opens the face for this cache. A new key
// asks the platform for a file, scans that file if it was not scanned before, and takes the result
// from the map. If the platform answered with another family, the key becomes an alias of it.
FT_Face LoadSystemFace(FontFaceCache& cache, const FontKey& key)
{
    EnsureSystemFontFiles();
    FontFileRef ref;
    // An entry with an empty path counts as known too: it ends at the empty path test below.
    auto known = gSystemFontFiles->find(key);
    if (known != gSystemFontFiles->end())
    {
        ref = known->second;
    }
    else
    {
        const SystemFontMatch m = FindSystemFontFile(key.name, (key.style & kFontStyleBold) != 0,
                                                     (key.style & kFontStyleItalic) != 0);
        if (m.path.empty())
        {
            ref = RecordFailure(key);
        }
        else if (gScannedFontFiles->count(m.path) == 0)
        {
            ScanFontFile(m.path);
            // Scanning enters the file's faces under their own names, so each path needs one scan.
            // The mark also lets a later miss be told from a file not yet read.
            gScannedFontFiles->insert(m.path);
            if (key.name == m.familyName)
            {
                // The file may hold the family without the asked style, for example regular but no
                // bold. The key is then recorded as a failure, and callers can retry with style 0.
                auto scanned = gSystemFontFiles->find(key);
                ref = scanned != gSystemFontFiles->end() ? scanned->second : RecordFailure(key);
            }
            else
            {
                ref = ResolveFontFileAlias(key, m);
            }
        }
        else if (key.name == m.familyName)
        {
            // The file was scanned earlier and the key is still unknown, so another scan would
            // find nothing new.
            ref = RecordFailure(key);
        }
        else
        {
            ref = ResolveFontFileAlias(key, m);
        }
    }
    if (ref.path.empty())
        return nullptr;
    // The slot is made before the file is opened and holds null if opening fails. FindFace then
    // returns that null from the cache instead of trying the file again.
    FT_Face& entry = cache.Enter(key);
    if (gFreeTypeLibrary == nullptr || FT_New_Face(gFreeTypeLibrary, ref.path.c_str(), ref.faceIndex, &entry) != 0)
        entry = nullptr;
    return entry;
}

std::string CopyStringAttribute(CTFontDescriptorRef descriptor, CTFontAttributeKey key)
{
    // Stays empty when the attribute is missing or its text does not fit the buffer.
    std::string text;
    CFTypeRef value = CTFontDescriptorCopyAttribute(descriptor, key);
    if (value != nullptr)
    {
        char buffer[1024];
        if (CFStringGetCString(value, buffer, sizeof(buffer)))
            text = buffer;
        CFRelease(value);
    }
    return text;
}
} // namespace

// The FreeType library must still be running here: FT_Done_Library destroys the faces left in it,
// and they would then be freed a second time. Null entries are faces that could not be opened.
FontFaceCache::~FontFaceCache()
{
    for (auto& entry : m_Faces)
    {
        if (entry.second != nullptr)
            FT_Done_Face(entry.second);
    }
}

// Returns the slot, not the face, so that two cases stay apart: a null pointer means the key was
// not tried, a slot holding null means it was tried and failed.
FT_Face* FontFaceCache::Find(const FontKey& key)
{
    auto found = m_Faces.find(key);
    return found != m_Faces.end() ? &found->second : nullptr;
}

int32_t FontStyleOfFace(FT_Face face)
{
    int32_t style = 0;
    if ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0)
        style |= kFontStyleBold;
    if ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0)
        style |= kFontStyleItalic;
    return style;
}

FT_Library GetFreeTypeLibrary()
{
    return gFreeTypeLibrary;
}

// Builds the library by hand with FT_New_Library, so that its memory comes from the engine's
// allocator. Returns 0 on success; on failure the library is null and nothing stays allocated.
int StartFreeType(FT_Library& library)
{
    library = nullptr;
    FT_Memory memory = static_cast<FT_Memory>(
        AllocateLabelled(sizeof(FT_MemoryRec_), 16, kMemFont, 1, __FILE__, __LINE__));
    if (memory == nullptr)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Unimplemented_Feature;
    }
    memory->user = nullptr;
    memory->alloc = &FreeTypeAlloc;
    memory->free = &FreeTypeFree;
    memory->realloc = &FreeTypeRealloc;
    const FT_Error error = FT_New_Library(memory, &library);
    if (error != 0)
    {
        // No library took the memory record over, so it is freed here.
        FreeLabelled(memory, kMemFont);
        library = nullptr;
        return error;
    }
    FT_Add_Default_Modules(library);
    // The record has to live as long as the library, which keeps allocating through it. The pair
    // lets StopFreeType find it again.
    gFreeTypeMemories.emplace_back(library, memory);
    return 0;
}

int StopFreeType(FT_Library library)
{
    if (library == nullptr)
        return 0;
    // Comes before the record is freed, because the library releases its own blocks through that
    // record's callbacks.
    FT_Done_Library(library);
    for (auto it = gFreeTypeMemories.begin(); it != gFreeTypeMemories.end(); ++it)
    {
        if (it->first == library)
        {
            FreeLabelled(it->second, kMemFont);
            gFreeTypeMemories.erase(it);
            break;
        }
    }
    return 0;
}

void InitializeFontClass()
{
    if (gFallbackFamilies == nullptr)
        gFallbackFamilies = TALVO_NEW(FontNameList, kMemFont)();
    if (gFreeTypeLibrary == nullptr && StartFreeType(gFreeTypeLibrary) != 0)
        ErrorString("Could not initialize FreeType");
    // Set even when the start failed. Cleanup then calls StopFreeType with null, which returns at
    // once.
    gFreeTypeStarted = true;
    RegisterRenamedField("CharacterInfo", "width", "advance");
}

void CleanupFontClass()
{
    // Done while the library is still running.
    ReleaseGlyphConversionBitmap();
    if (gFreeTypeStarted)
    {
        StopFreeType(gFreeTypeLibrary);
        gFreeTypeLibrary = nullptr;
        gFreeTypeStarted = false;
    }
    FreeSystemFontFiles();
    TALVO_DELETE(gFallbackFamilies, kMemFont);
    gFallbackFamilies = nullptr;
}

void ResetSystemFontFilesForTesting()
{
    FreeSystemFontFiles();
}

// Filled on the first call and kept until CleanupFontClass, which ends the returned reference. The
// order is the order of search: the fixed names, the platform's list up to its null end mark, and
// "LastResort" after the others.
const FontNameList& GetFallbackFontFamilies()
{
    if (gFallbackFamilies == nullptr)
        gFallbackFamilies = TALVO_NEW(FontNameList, kMemFont)();
    FontNameList& names = *gFallbackFamilies;
    if (names.empty())
    {
        names = {"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei",
                 "Gulim", "Malgun Gothic",    "MS Gothic",            "Nirmala UI"};
        // The shell's list (its TalvoFontFallbackList, installed by the composition root).
        for (const char* const* platformName = GetFontFallbackList(); *platformName != nullptr; ++platformName)
            names.push_back(EngineString(*platformName));
        names.push_back("LastResort");
    }
    return names;
}

// Asks the font's own cache, then the fallback fonts, then the system. May return null.
FT_Face FindFace(FontFaceCache& cache, const FontKey& key, const FallbackFontList& fallbacks)
{
    if (FT_Face* cached = cache.Find(key))
        return *cached;
    for (const PPtr<Font>& fallback : fallbacks)
    {
        Font* font = fallback;
        if (font == nullptr || font->m_FaceCache == nullptr)
            continue;
        // A fallback lends a face it already holds; nothing is opened for it here. The face stays
        // with the lender and is not entered in this cache, since both destructors would then free
        // it.
        if (FT_Face* lent = font->m_FaceCache->Find(key))
            return *lent;
    }
    return LoadSystemFace(cache, key);
}

FT_Face FindFaceWithCharacter(FontFaceCache& cache, const FontKey& key, const FallbackFontList& fallbacks,
                              uint32_t character)
{
    FT_Face face = FindFace(cache, key, fallbacks);
    // Glyph index 0 is FreeType's answer for a character the face does not have.
    if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
        return face;
    // A styled face may lack a character its regular one has, so the same family is tried plain
    // before the search moves to another family.
    if (key.style != 0)
    {
        face = FindFace(cache, FontKey{key.name, 0}, fallbacks);
        if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
            return face;
    }
    return nullptr;
}

// Tries the font's names in order and then the built-in fallback families. Each name is tried as
// written first, and then with style words taken out of it and turned into style bits. Null means
// that no face tried has the character.
FT_Face FindFaceForNames(FontFaceCache& cache, const FontNameList& names, const FallbackFontList& fallbacks,
                         int32_t style, uint32_t character)
{
    for (const EngineString& storedName : names)
    {
        const std::string name(storedName.c_str(), storedName.size());
        if (FT_Face face = FindFaceWithCharacter(cache, FontKey{name, style}, fallbacks, character))
            return face;
        // "Arial Bold Italic" with style 0 loses " Bold" (5 characters) and then " Italic" (7),
        // leaving "Arial" with both style bits set. Bits already in the request are kept.
        FontKey variant{name, style};
        size_t at = variant.name.find(" Bold");
        if (at != std::string::npos)
        {
            variant.name.erase(at, 5);
            variant.style |= kFontStyleBold;
        }
        at = variant.name.find(" Italic");
        if (at != std::string::npos)
        {
            variant.name.erase(at, 7);
            variant.style |= kFontStyleItalic;
        }
        if (FT_Face face = FindFaceWithCharacter(cache, variant, fallbacks, character))
            return face;
    }
    for (const EngineString& family : GetFallbackFontFamilies())
    {
        if (FT_Face face =
                FindFaceWithCharacter(cache, FontKey{std::string(family.c_str(), family.size()), style}, fallbacks, character))
            return face;
    }
    return nullptr;
}

// Looks for a face without asking for a character. A name is tried styled and then plain before
// the next one, so an earlier family without the style wins over a later one that has it. The
// built-in fallback families are not tried.
FT_Face FindPrimaryFace(FontFaceCache& cache, const FontNameList& names, const FallbackFontList& fallbacks,
                        int32_t style)
{
    for (const EngineString& storedName : names)
    {
        const std::string name(storedName.c_str(), storedName.size());
        if (FT_Face face = FindFace(cache, FontKey{name, style}, fallbacks))
            return face;
        if (style != 0)
            if (FT_Face face = FindFace(cache, FontKey{name, 0}, fallbacks))
                return face;
    }
    return nullptr;
}

// Selects the strike closest to the asked size. With strikes of 20 and 32 pixels, a request for 24
// picks 20, at distance 4 against 8. On a tie the earlier strike stays. False means the face has
// no strikes or the selection failed.
bool SelectNearestStrike(FT_Face face, float pixelSize)
{
    if (face == nullptr || face->num_fixed_sizes <= 0 || face->available_sizes == nullptr)
        return false;
    FT_Int nearest = 0;
    double distance = 0.0;
    for (FT_Int i = 0; i < face->num_fixed_sizes; ++i)
    {
        // y_ppem is the strike's size in 26.6 pixels; a strike without it goes by its height.
        const FT_Bitmap_Size& strike = face->available_sizes[i];
        const double side = strike.y_ppem > 0 ? static_cast<double>(strike.y_ppem) / 64.0 : strike.height;
        const double d = std::fabs(side - static_cast<double>(pixelSize));
        if (i == 0 || d < distance)
        {
            nearest = i;
            distance = d;
        }
    }
    return FT_Select_Size(face, nearest) == 0;
}

// True for faces that have colour strikes and no outlines; ScanFontFile accepts these beside the
// scalable ones.
bool IsColorBitmapFace(FT_Face face)
{
    return face != nullptr && (face->face_flags & FT_FACE_FLAG_SCALABLE) == 0 &&
           (face->face_flags & FT_FACE_FLAG_COLOR) != 0 && face->num_fixed_sizes > 0;
}

// The factor from the selected strike to the asked size: a strike of 160 pixels asked for 40 gives
// 0.25. The strike has to be selected first, because the size is read from the face's current
// state.
float ColorStrikeScale(FT_Face face, float pixelSize)
{
    // Other faces are not rescaled. The test also keeps a missing strike size from becoming a
    // divisor, and its negated form catches a NaN size.
    if (!IsColorBitmapFace(face) || face->size == nullptr || face->size->metrics.y_ppem == 0 || !(pixelSize > 0.0f))
        return 1.0f;
    return pixelSize / static_cast<float>(face->size->metrics.y_ppem);
}

// Leaves the face set to the given size or strike as a side effect. The outputs are written on
// success alone, so a caller can go on to another face with its values unchanged.
bool FaceLineMetrics(FT_Face face, int32_t pixelSize, float& ascent, float& lineSpacing)
{
    const FT_UInt pixels = static_cast<FT_UInt>(pixelSize > 0 ? pixelSize : 0);
    float faceAscent = 0.0f;
    float faceLineSpacing = 0.0f;
    if ((face->face_flags & FT_FACE_FLAG_SCALABLE) != 0 && face->units_per_EM != 0)
    {
        FT_Set_Pixel_Sizes(face, pixels, 0);
        const float unitsPerEm = static_cast<float>(face->units_per_EM);
        const float ppem = face->size != nullptr ? static_cast<float>(face->size->metrics.y_ppem) : 0.0f;
        // Design units become pixels: an ascender of 1600 in an em of 2000 at 20 pixels gives 16,
        // and a height of 2400 gives 24.
        faceAscent = static_cast<float>(face->ascender) * ppem / unitsPerEm;
        faceLineSpacing = static_cast<float>(face->height) * ppem / unitsPerEm;
    }
    else
    {
        // Bitmap strikes only: the size call fails for any other size, so the nearest
        // strike is chosen and its own metrics (26.6 pixels) are taken.
        if (FT_Set_Pixel_Sizes(face, pixels, 0) != 0 && !SelectNearestStrike(face, static_cast<float>(pixels)))
            return false;
        if (face->size == nullptr)
            return false;
        // Has to come after the strike is selected. A colour strike of 160 pixels with an ascender
        // of 9600 (150 pixels in 26.6) asked for 40 gives 150 * 0.25 = 37.5; other strikes keep
        // their own metrics.
        const float strikeScale = ColorStrikeScale(face, static_cast<float>(pixels));
        faceAscent = static_cast<float>(face->size->metrics.ascender) / 64.0f * strikeScale;
        faceLineSpacing = static_cast<float>(face->size->metrics.height) / 64.0f * strikeScale;
    }
    // Without a line height every line would be drawn on the first.
    if (!(faceLineSpacing > 0.0f) || !std::isfinite(faceLineSpacing) || !std::isfinite(faceAscent))
        return false;
    ascent = faceAscent;
    lineSpacing = faceLineSpacing;
    return true;
}

bool ComputeFontMetrics(FontFaceCache& cache, const FontNameList& names, int32_t pixelSize,
                        const FallbackFontList& fallbacks, float& ascent, float& lineSpacing)
{
    // Metrics come from the plain style of each name, so line height does not change with the
    // style of the text.
    for (const EngineString& name : names)
    {
        FT_Face face = FindFace(cache, FontKey{std::string(name.c_str(), name.size()), 0}, fallbacks);
        if (face == nullptr)
            continue;
        // A face that gives no line height is passed over for the next name.
        if (FaceLineMetrics(face, pixelSize, ascent, lineSpacing))
            return true;
    }
    return false;
}

// Asks CoreText for the font closest to the family and traits. The answer may be another family,
// so the names and traits returned are those of the match, and callers compare familyName with
// what they asked for. An empty path means no usable file.
SystemFontMatch FindSystemFontFile(const std::string& familyName, bool bold, bool italic)
{
    SystemFontMatch match;
    CTFontAttributes attributes;
    attributes.familyName = familyName;
    attributes.hasTraits = true;
    attributes.symbolicTrait = (italic ? kCTFontItalicTrait : 0u) | (bold ? kCTFontBoldTrait : 0u);
    CTFontDescriptorRef descriptor = CTFontDescriptorCreateWithAttributes(attributes);
    if (descriptor == nullptr)
        return match;
    CTFontDescriptorRef matched = CTFontDescriptorCreateMatchingFontDescriptor(descriptor, kCTFontFamilyNameAttribute);
    if (matched == nullptr)
    {
        CFRelease(descriptor);
        return match;
    }
    if (CFTypeRef url = CTFontDescriptorCopyAttribute(matched, kCTFontURLAttribute))
    {
        // A path that does not fit makes the call fail, and match.path stays empty, which
        // LoadSystemFace records as a failure.
        uint8_t path[256];
        if (CFURLGetFileSystemRepresentation(url, true, path, sizeof(path)))
            match.path = reinterpret_cast<const char*>(path);
        CFRelease(url);
    }
    match.familyName = CopyStringAttribute(matched, kCTFontFamilyNameAttribute);
    match.fontName = CopyStringAttribute(matched, kCTFontNameAttribute);
    match.styleName = CopyStringAttribute(matched, kCTFontStyleNameAttribute);
    if (CFTypeRef traits = CTFontDescriptorCopyAttribute(matched, kCTFontTraitsAttribute))
    {
        uint32_t symbolic = 0;
        if (CTFontTraitsGetSymbolicTrait(traits, symbolic))
        {
            match.italic = (symbolic & kCTFontItalicTrait) != 0;
            match.bold = (symbolic & kCTFontBoldTrait) != 0;
        }
        CFRelease(traits);
    }
    // Descriptors and attributes obtained from Create and Copy calls are owned here, so each is
    // released once; the early returns above release what exists by then.
    CFRelease(matched);
    CFRelease(descriptor);
    return match;
}

// Opens the embedded file, if there is one, and enters it under its own family name, then fills in
// missing line metrics. The order matters: the metrics search goes through m_FontNames and can
// find the embedded face only once it is in the cache.
void LoadFontData(Font& font)
{
    FontFaceCache& cache = *font.m_FaceCache;
    // A cache with entries is left alone, so a second awake does not open the file again. FreeType
    // reads the bytes in place, so m_FontData must not be resized or freed while these faces live.
    if (!font.m_FontData.empty() && cache.Empty())
    {
        const FT_Byte* data = reinterpret_cast<const FT_Byte*>(font.m_FontData.data());
        const FT_Long size = static_cast<FT_Long>(font.m_FontData.size());
        FT_Face face = nullptr;
        if (gFreeTypeLibrary == nullptr || FT_New_Memory_Face(gFreeTypeLibrary, data, size, 0, &face) != 0)
        {
            ErrorString("Failed to load font from memory");
        }
        else if (float ascent = 0.0f, lineSpacing = 0.0f;
                 font.m_Ascent == 0.0f && !FaceLineMetrics(face, font.m_FontSize, ascent, lineSpacing))
        {
            // Neither outlines nor a bitmap strike with a line height, and none stored: its
            // text would be drawn on one line, so the font's own file is not used.
            ErrorString(FormatString("Failed to load font from memory: \"%s\" gives no line height at any size (no "
                                     "outlines and no bitmap strike with metrics); its text is drawn from other fonts.",
                                     face->family_name != nullptr ? face->family_name : "Unreadeable font name."));
            // The face was not entered in the cache, so nothing else would free it.
            FT_Done_Face(face);
        }
        else
        {
            const std::string family = face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
            // The embedded family goes to the front so that searches by name reach it before the
            // other names. If it is already there, it is not added twice.
            if (font.m_FontNames.empty() || !(font.m_FontNames.front() == std::string_view(family)))
                font.m_FontNames.insert(font.m_FontNames.begin(), EngineString(family.c_str(), family.size()));
            const int32_t style = FontStyleOfFace(face);
            FT_Face& entry = cache.Enter(FontKey{family, style});
            // A face already in the slot is released before it is overwritten, or its handle would
            // be lost.
            if (entry != nullptr)
                FT_Done_Face(entry);
            entry = face;
            // A file that is itself bold or italic is also entered as plain, so that requests with
            // style 0 find it. A second face is opened for this, because the cache frees each
            // entry and a shared one would be freed twice.
            if (style != 0)
            {
                FT_Face plain = nullptr;
                if (FT_New_Memory_Face(gFreeTypeLibrary, data, size, 0, &plain) == 0)
                    cache.Enter(FontKey{family, 0}) = plain;
            }
        }
    }
    // An ascent of 0 stands for not stored. With a stored ascent the stored line spacing is kept
    // as well. Otherwise both are computed from the font's names and, if none gives a line height,
    // from the fallback families.
    if (font.m_Ascent == 0.0f &&
        !ComputeFontMetrics(cache, font.m_FontNames, font.m_FontSize, font.m_FallbackFonts, font.m_Ascent,
                            font.m_LineSpacing))
        ComputeFontMetrics(cache, GetFallbackFontFamilies(), font.m_FontSize, font.m_FallbackFonts, font.m_Ascent,
                           font.m_LineSpacing);
}
} // namespace TextRendering
