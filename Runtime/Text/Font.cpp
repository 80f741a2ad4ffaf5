/*
 * Answers glyph lookups from copies of the stored character records: index below 256 at size 0 and
 * style 0 goes to a direct table, other records to a vector sorted by index, size and style. A
 * lookup normalizes size and style, then turns the code into an index, and searches with that key.
 * AwakeAfterLoad fills both tables, after converting a negative pixel scale, and for a dynamic
 * font also loads faces and resets the texture. Later changes to the stored records reach lookups
 * through RebuildCharacterLookup or StoreCharacterLookup.
 */
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontTransfer.h"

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
int32_t CurrentFrameCount()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// The one order of m_ExtraCharacters. Search and insertion both use it; with different orders the
// binary search would miss records that are there.
bool RecordLess(const CharacterInfo& a, uint32_t index, int32_t size, int32_t style)
{
    if (a.index != index)
        return a.index < index;
    if (a.size != size)
        return a.size < size;
    return a.style < style;
}

// The advance stays 0, and FindAndMarkCharacter takes that as an empty slot.
CharacterInfo EmptyAsciiSlot()
{
    CharacterInfo slot;
    slot.index = 0xFFFFFFFFu;
    return slot;
}
} // namespace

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
    // The font's own size is keyed as 0, so asking for it and asking for the default reach the
    // same record. With m_FontSize 16, a request of 16 becomes 0 and one of 600 becomes 500.
    // Comparing before the cap lets a font whose own size is 600 still map 600 to 0.
    if (size == m_FontSize)
        size = 0;
    if (size > kMaxRequestSize)
        size = kMaxRequestSize;
    // Tested after the own size became 0, so a bitmap font asked for its own size logs no error.
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ErrorString("Font size and style overrides are only supported for dynamic fonts.");
        size = 0;
        style = 0;
    }
}

// Folds the case as m_ConvertCase says, then subtracts the start offset. With offset 32 and mode
// 2, 'A' (65) folds to 97 and gives index 65; with mode 1, 'a' (97) folds to 65 and gives 33.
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
        // The stored offset may be any number: the difference wraps as the unsigned one below
        // does instead of overflowing.
        return static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(m_AsciiStartOffset));
    }
    // A code below the offset wraps: code 10 with offset 32 gives -22, which callers read as an
    // unsigned number far above 255, so it cannot index the direct table.
    return static_cast<int32_t>(code - static_cast<uint32_t>(m_AsciiStartOffset));
}

const CharacterInfo* Font::FindRecord(uint32_t index, int32_t size, int32_t style) const
{
    // The 0 is a dummy, since lower_bound wants a value; the key comes from the captured
    // arguments. The returned pointer is good until the vector is next changed.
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
    // An unknown glyph gives empty rectangles, so the outputs are set on both paths.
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

// A dynamic font answers for codes above 31 without asking a face, as its glyphs are rendered on
// demand. For a bitmap font the question also marks the record as used in this frame.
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

// In the direct table a later record replaces an earlier one; in the sorted vector the first
// record of a key stays.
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
    // Inserting at the lower bound keeps the vector sorted without another sort.
    m_ExtraCharacters.insert(at, record);
}

void Font::RebuildCharacterLookup()
{
    m_AsciiCharacters.assign(256, EmptyAsciiSlot());
    m_ExtraCharacters.clear();
    for (size_t p = 0; p < m_CharacterRects.size(); ++p)
    {
        CharacterInfo& record = m_CharacterRects[p];
        // A record without an index takes its position in the list, so the one at position 65
        // becomes index 65. The number is written back to the stored record.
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
    // A negative scale holds the cell size in pixels. With -16 and a texture 256 wide, the scale
    // becomes 16 / 256 = 0.0625, quads become 16 by -16, and an advance of 0.5 becomes 8. The
    // result is positive, so a second awake does not convert again.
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
    // Has to follow the conversion, because the lookups hold copies of the records.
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
    // Here bit 0 of the mode is clear, so cached text generators are dropped, for bitmap fonts
    // too.
    if ((mode & 1) == 0)
        NotifyTextureRebuilt();
}

void RegisterFontClass()
{
    if (FindClassInfo(Font::kClassID) == nullptr)
        RegisterClass<Font>();
}
} // namespace TextRendering
