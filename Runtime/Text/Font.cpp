#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Time/TimeManager.h"

namespace TextRendering
{
namespace
{
// Rectangles inside glyph records are stored as version 2 nodes.
struct StoredGlyphRect
{
    static const char* GetTypeName() { return "Rectf"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 16;
    Rectf& rect;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rect.x, "x");
        transfer.Transfer(rect.y, "y");
        transfer.Transfer(rect.width, "width");
        transfer.Transfer(rect.height, "height");
    }
};

// The per-character advances of an old grid font.
struct GridKerning
{
    static const char* GetTypeName() { return "pair"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 8;
    int32_t first = 0;
    float second = 0.0f;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

int32_t CurrentFrameCount()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

bool RecordLess(const CharacterInfo& a, uint32_t index, int32_t size, int32_t style)
{
    if (a.index != index)
        return a.index < index;
    if (a.size != size)
        return a.size < size;
    return a.style < style;
}

CharacterInfo EmptyAsciiSlot()
{
    CharacterInfo slot;
    slot.index = 0xFFFFFFFFu;
    return slot;
}
} // namespace

template <class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(index, "index");
    StoredGlyphRect storedUV{uv};
    transfer.Transfer(storedUV, "uv");
    StoredGlyphRect storedVert{vert};
    transfer.Transfer(storedVert, "vert");
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Records older than version 2 kept the advance as the quad's width.
        if (!transfer.IsStoredVersion(2))
            advance = vert.width;
    }
}

template <class TransferFunction>
void Font::TransferGridFont(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int32_t columns = 0;
    int32_t rows = 0;
    transfer.Transfer(columns, "m_FontCountX");
    transfer.Transfer(rows, "m_FontCountY");
    std::vector<GridKerning> kerning;
    transfer.Transfer(kerning, "m_PerCharacterKerning");
    // The grid's cells are made here, not read: a grid of no cells, or of more cells than
    // any texture has, is stored wrong and is read without glyphs.
    if (columns <= 0 || rows <= 0 || int64_t(columns) * rows > kMaxGridCells)
    {
        ErrorString(FormatString("Font '%s' stores a glyph grid of %i x %i cells; it is read without glyphs",
                                 GetName(), columns, rows));
        return;
    }
    m_PixelScale = -static_cast<float>(columns);
    const int32_t cells = columns * rows;
    const float cx = 1.0f / static_cast<float>(columns);
    const float cy = 1.0f / static_cast<float>(rows);
    m_CharacterRects.clear();
    m_CharacterRects.reserve(static_cast<size_t>(cells));
    for (int32_t i = 0; i < cells; ++i)
    {
        CharacterInfo info;
        info.index = static_cast<uint32_t>(i);
        const int16_t c = static_cast<int16_t>(i % columns);
        const int16_t r = static_cast<int16_t>(i / columns);
        info.uv.x = c * cx;
        const float top = 1.0f - r * cy;
        info.uv.y = top - cy;
        info.uv.width = (cx + info.uv.x) - info.uv.x;
        info.uv.height = top - info.uv.y;
        info.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        info.advance = 1.0f;
        for (const GridKerning& pair : kerning)
        {
            if (pair.first - m_AsciiStartOffset == i)
                info.advance = pair.second;
        }
        m_CharacterRects.push_back(info);
    }
}

template <class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Tracking, "m_Tracking");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    if (IsDynamic() && (TransferFunction::IsReading() || TransferFunction::IsWriting()))
    {
        // A dynamic font's glyphs belong to its texture of this run: never stored.
        std::vector<CharacterInfo> discarded;
        transfer.Transfer(discarded, "m_CharacterRects");
    }
    else
    {
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    }
    transfer.Transfer(m_Texture, "m_Texture", kMetaHidden);
    transfer.Transfer(m_KerningValues, "m_KerningValues", kMetaHidden);
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        if (transfer.IsStoredVersion(1))
            m_LineSpacing += 1.0f;
    }
    transfer.Transfer(m_PixelScale, "m_PixelScale", kMetaHidden);
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        if (transfer.IsStoredVersionAtMost(3))
            TransferGridFont(transfer);
    }
    transfer.Align();
    transfer.Transfer(m_FontData, "m_FontData", kMetaHidden);
    transfer.Align();
    float fontSize = static_cast<float>(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kMetaHidden);
    if constexpr (TransferFunction::IsReading())
    {
        // Truncated to whole pixels; a stored size that is no number or beyond what a
        // request may ask is clamped.
        if (!(fontSize > 0.0f))
            m_FontSize = 0;
        else
            m_FontSize = static_cast<int32_t>(std::min(fontSize, static_cast<float>(kMaxRequestSize)));
    }
    transfer.Transfer(m_Ascent, "m_Ascent", kMetaHidden);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", kMetaHidden);
    transfer.Transfer(m_FontNames, "m_FontNames", kMetaHidden);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kMetaHidden);
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
    if constexpr (TransferFunction::IsReading())
        CheckStoredValues();
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Font)

Font::Font(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_FaceCache(TALVO_NEW(FontFaceCache, kMemFont)())
{
    m_AsciiCharacters.assign(256, EmptyAsciiSlot());
}

Font::~Font()
{
    // Faces of the embedded file read m_FontData in place: they go first.
    TALVO_DELETE(m_FaceCache, kMemFont);
    m_FaceCache = nullptr;
}

void Font::Reset()
{
    Super::Reset();
    m_Tracking = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

void Font::CheckStoredValues()
{
    // Spacing and padding size every packed glyph: beyond a texture's side they only
    // overflow the packing arithmetic.
    m_CharacterSpacing = std::clamp(m_CharacterSpacing, 0, 4096);
    m_CharacterPadding = std::clamp(m_CharacterPadding, 0, 4096);
    if (!std::isfinite(m_Ascent))
        m_Ascent = 0.0f;
}

void Font::NormalizeRequest(int32_t& size, int32_t& style) const
{
    if (size == m_FontSize)
        size = 0;
    if (size > kMaxRequestSize)
        size = kMaxRequestSize;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ErrorString("Font size and style overrides are only supported for dynamic fonts.");
        size = 0;
        style = 0;
    }
}

int32_t Font::GetCharacterIndex(uint32_t code) const
{
    // Folding looks at one byte, so only codes of one byte are folded: U+0141 must not
    // turn into 'a'.
    if ((m_ConvertCase == 1 || m_ConvertCase == 2) && code < 256)
    {
        int32_t b = static_cast<int8_t>(code & 0xFF);
        if (m_ConvertCase == 2 && b >= 'A' && b <= 'Z')
            b += 32;
        else if (m_ConvertCase == 1 && b >= 'a' && b <= 'z')
            b -= 32;
        return b - m_AsciiStartOffset;
    }
    return static_cast<int32_t>(code - static_cast<uint32_t>(m_AsciiStartOffset));
}

const CharacterInfo* Font::FindRecord(uint32_t index, int32_t size, int32_t style) const
{
    auto at = std::lower_bound(m_ExtraCharacters.begin(), m_ExtraCharacters.end(), 0,
                               [&](const CharacterInfo& a, int) { return RecordLess(a, index, size, style); });
    if (at != m_ExtraCharacters.end() && at->index == index && at->size == size && at->style == style)
        return &*at;
    return nullptr;
}

CharacterInfo* Font::FindRecord(uint32_t index, int32_t size, int32_t style)
{
    return const_cast<CharacterInfo*>(static_cast<const Font*>(this)->FindRecord(index, size, style));
}

void Font::GetCharacterRenderInfo(uint32_t code, int32_t size, int32_t style, Rectf& vert, Rectf& uv,
                                  bool& flipped) const
{
    NormalizeRequest(size, style);
    const uint32_t index = static_cast<uint32_t>(GetCharacterIndex(code));
    const CharacterInfo* record = nullptr;
    if (index < 256 && size == 0 && style == 0)
        record = &m_AsciiCharacters[index];
    else
        record = FindRecord(index, size, style);
    if (record == nullptr)
    {
        vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        uv = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        flipped = false;
        return;
    }
    vert = record->vert;
    uv = record->uv;
    flipped = record->flipped;
}

float Font::GetAdvance(uint32_t code, int32_t size, int32_t style) const
{
    NormalizeRequest(size, style);
    const uint32_t index = static_cast<uint32_t>(GetCharacterIndex(code));
    if (index < 256 && size == 0 && style == 0)
        return m_AsciiCharacters[index].advance * m_Tracking;
    const CharacterInfo* record = FindRecord(index, size, style);
    return record != nullptr ? record->advance * m_Tracking : 0.0f;
}

bool Font::HasCharacter(uint32_t code)
{
    if (IsDynamic())
        return code > 31;
    return FindAndMarkCharacter(code, 0, 0);
}

bool Font::FindAndMarkCharacter(uint32_t code, int32_t size, int32_t style)
{
    NormalizeRequest(size, style);
    const uint32_t index = static_cast<uint32_t>(GetCharacterIndex(code));
    if (index < 256 && size == 0 && style == 0 && m_AsciiCharacters[index].advance != 0.0f)
    {
        m_AsciiCharacters[index].lastUsedFrame = CurrentFrameCount();
        return true;
    }
    if (CharacterInfo* record = FindRecord(index, size, style))
    {
        record->lastUsedFrame = CurrentFrameCount();
        return true;
    }
    return false;
}

void Font::StoreCharacterLookup(const CharacterInfo& record)
{
    if (record.index < 256 && record.size == 0 && record.style == 0)
    {
        m_AsciiCharacters[record.index] = record;
        return;
    }
    auto at = std::lower_bound(
        m_ExtraCharacters.begin(), m_ExtraCharacters.end(), 0,
        [&](const CharacterInfo& a, int) { return RecordLess(a, record.index, record.size, record.style); });
    if (at != m_ExtraCharacters.end() && at->index == record.index && at->size == record.size &&
        at->style == record.style)
        return;
    m_ExtraCharacters.insert(at, record);
}

void Font::RebuildCharacterLookup()
{
    m_AsciiCharacters.assign(256, EmptyAsciiSlot());
    m_ExtraCharacters.clear();
    for (size_t p = 0; p < m_CharacterRects.size(); ++p)
    {
        CharacterInfo& record = m_CharacterRects[p];
        if (record.index == 0xFFFFFFFFu)
            record.index = static_cast<uint32_t>(p);
        StoreCharacterLookup(record);
    }
}

int32_t Font::GetTextureInstanceID() const
{
    if (Texture* texture = m_Texture)
        return texture->GetInstanceID();
    if (Talvo::Material* material = m_DefaultMaterial)
    {
        Texture* texture = material->GetTexture(GetPropertyNameID("_MainTex"));
        return texture != nullptr ? texture->GetInstanceID() : 0;
    }
    return 0;
}

void Font::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (m_PixelScale < 0.0f)
    {
        float scale = 1.0f;
        Texture* texture = PPtr<Texture>(GetTextureInstanceID());
        // A texture without width would make every quad infinite.
        if (texture != nullptr && texture->GetDataWidth() > 0)
            scale = -m_PixelScale / static_cast<float>(texture->GetDataWidth());
        m_PixelScale = scale;
        for (CharacterInfo& record : m_CharacterRects)
        {
            record.vert = Rectf(0.0f, 0.0f, 1.0f / scale, -1.0f / scale);
            record.advance = record.advance / scale;
        }
        m_LineSpacing = m_LineSpacing / scale;
    }
    RebuildCharacterLookup();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!");
            m_FontNames.push_back("Arial");
        }
        LoadFontData(*this);
        ResetTexture();
        if (mode == 0 || (mode & 1) != 0)
            NotifyScriptsTextureRebuilt();
    }
    if ((mode & 1) == 0)
        NotifyTextureRebuilt();
}

void RegisterFontClass()
{
    if (FindClassInfo(Font::kClassID) == nullptr)
        RegisterClass<Font>();
}
} // namespace TextRendering
