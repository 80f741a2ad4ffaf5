#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Text/FontFaces.h"

class Texture;
namespace Talvo
{
class Material;
}

namespace TextRendering
{
struct RichTextTag;

// One glyph: where it lies in the font texture, its quad relative to the pen on the
// baseline and the pen's advance. Size, style and last use are kept for dynamic fonts.
struct CharacterInfo
{
    static const char* GetTypeName() { return "CharacterInfo"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 44;

    uint32_t index = 0xFFFFFFFFu;
    Rectf uv{0.0f, 0.0f, 0.0f, 0.0f};
    Rectf vert{0.0f, 0.0f, 0.0f, 0.0f};
    float advance = 0.0f;
    bool flipped = false;
    int32_t size = 0;
    int32_t style = 0;
    int32_t lastUsedFrame = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A rectangle of the packing state, relative to its block.
struct PackedRect
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// A free corner of the packing block; ordered by x + y, then x.
struct PackPosition
{
    int32_t x;
    int32_t y;
    friend bool operator<(const PackPosition& a, const PackPosition& b)
    {
        const int64_t sa = int64_t(a.x) + a.y;
        const int64_t sb = int64_t(b.x) + b.y;
        return sa != sb ? sa < sb : a.x < b.x;
    }
};

// The asset text is drawn from: a bitmap font (glyph records and texture stored with it)
// or a dynamic font (m_ConvertCase -2: an embedded font file and family names, glyphs
// rendered on demand through FreeType into an 8-bit alpha texture).
//
// Stored form "Font", version 4: m_Name, m_AsciiStartOffset, m_Tracking, m_LineSpacing,
// m_CharacterSpacing, m_CharacterPadding, m_ConvertCase, m_DefaultMaterial,
// m_CharacterRects, m_Texture, m_KerningValues, m_PixelScale, padding, m_FontData,
// padding, m_FontSize (a float), m_Ascent, m_DefaultStyle, m_FontNames, m_FallbackFonts,
// padding, m_FontRenderingMode. Versions up to 3 may hold a grid font (cells of the
// texture), version 1 a line spacing one less. Stored values are checked against the bytes
// really there: grids and sizes out of range are clamped.
class Font : public NamedObject
{
    TALVO_OBJECT_CLASS(Font, NamedObject, 128, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kVersion = 4;
    static constexpr int32_t kDynamicFont = -2;
    static constexpr int32_t kMaxRequestSize = 500;
    // Grid fonts of more cells than this are stored wrong: no texture has that many.
    static constexpr int32_t kMaxGridCells = 65536;

    Font(MemoryLabel label, ObjectCreationMode mode);
    ~Font() override;

    void AwakeAfterLoad(int32_t mode) override;
    void Reset() override;

    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }

    // Lookups -------------------------------------------------------------------------
    int32_t GetCharacterIndex(uint32_t code) const;
    void GetCharacterRenderInfo(uint32_t code, int32_t size, int32_t style, Rectf& vert, Rectf& uv,
                                bool& flipped) const;
    float GetAdvance(uint32_t code, int32_t size, int32_t style) const;
    bool HasCharacter(uint32_t code);
    bool FindAndMarkCharacter(uint32_t code, int32_t size, int32_t style);
    void StoreCharacterLookup(const CharacterInfo& record);
    void RebuildCharacterLookup();
    int32_t GetTextureInstanceID() const;

    // Dynamic glyphs --------------------------------------------------------------------
    bool RequestCharacters(const uint16_t* text, int32_t length, int32_t size, int32_t style,
                           const std::vector<RichTextTag>& tags, float scale);
    bool AddCharacterToTexture(uint32_t code, int32_t size, int32_t style, float scale);
    // Pixels of the glyph (owned by FreeType or the shared conversion bitmap, valid until
    // the next rendering), or null: a failure (all outputs 0) or a glyph without pixels.
    const uint8_t* RenderGlyph(uint32_t code, int32_t size, float scale, int32_t style, int32_t& width,
                               int32_t& rows, int32_t& pitch, Rectf& vert, float& advance);
    bool ResetTexture();
    void GrowTexture(int32_t largestSize);
    void ResetPackingBlock();
    bool IsRectFree(const PackedRect& rect) const;
    // Places a W x H rectangle in the current or a later block; false when the texture is full.
    bool PackRectangle(int32_t width, int32_t height, PackedRect& placed);
    void NotifyScriptsTextureRebuilt();
    int32_t GetCharacterIndexAtOffset(const uint16_t* text, int32_t length, int32_t size, int32_t style, float x);

    // Fields ---------------------------------------------------------------------------
    int32_t m_AsciiStartOffset = 0;
    float m_Tracking = 1.0f;
    float m_LineSpacing = 0.1f;
    int32_t m_CharacterSpacing = 1;
    int32_t m_CharacterPadding = 0;
    int32_t m_ConvertCase = 0;
    PPtr<Talvo::Material> m_DefaultMaterial;
    std::vector<CharacterInfo> m_CharacterRects;
    PPtr<Texture> m_Texture;
    std::map<std::pair<uint16_t, uint16_t>, float> m_KerningValues;
    float m_PixelScale = 0.1f;
    std::vector<char> m_FontData;
    int32_t m_FontSize = 0;
    float m_Ascent = 0.0f;
    uint32_t m_DefaultStyle = 0;
    FontNameList m_FontNames;
    FallbackFontList m_FallbackFonts;
    int32_t m_FontRenderingMode = 0;

    // Runtime state -------------------------------------------------------------------
    FontFaceCache* m_FaceCache = nullptr;
    std::vector<CharacterInfo> m_AsciiCharacters;
    std::vector<CharacterInfo> m_ExtraCharacters;
    uint32_t m_TextureWidth = 256;
    uint32_t m_TextureHeight = 256;
    uint32_t m_BlockSize = 1;
    // The largest side of a glyph rectangle that was larger than the blocks; growth makes
    // blocks that hold it.
    uint32_t m_LargestUnplacedSide = 0;
    uint32_t m_BlockIndex = 0;
    std::vector<PackedRect> m_UsedRects;
    std::set<PackPosition, std::less<PackPosition>, StlAllocator<PackPosition, kMemFont>> m_FreePositions;
    PackPosition m_FreePositionCursor{0, 0};

private:
    // Size and style of a request: the font's own size is 0, sizes cap at 500; bitmap
    // fonts serve only size 0, style 0.
    void NormalizeRequest(int32_t& size, int32_t& style) const;
    const CharacterInfo* FindRecord(uint32_t index, int32_t size, int32_t style) const;
    CharacterInfo* FindRecord(uint32_t index, int32_t size, int32_t style);
    void AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t code, bool flipped, int32_t size,
                          int32_t style, float advance);
    void CheckStoredValues();
    template <class TransferFunction>
    void TransferGridFont(TransferFunction& transfer);
};

// Every cached text mesh generator is deleted: a font texture was rebuilt. The generator
// cache installs its release here.
void NotifyTextureRebuilt();
void SetTextMeshGeneratorRelease(void (*release)());
// Every loaded dynamic font's texture is rebuilt (the graphics device lost them).
void ResetAllDynamicFontTextures();
// The depth of texture-rebuilt notifications under way.
int32_t GetTextureRebuiltNestingForTesting();

// The class's register callback (NamedObject first).
void RegisterFontClass();
} // namespace TextRendering
