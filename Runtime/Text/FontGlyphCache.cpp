/*
 * Glyphs are drawn with FreeType, packed into a font's single alpha texture and recorded with
 * their texture and quad rectangles. RequestCharacters drives it: a character not yet recorded
 * goes to AddCharacterToTexture, which renders it, finds it a place with PackRectangle, uploads
 * the pixels and stores the record. Packing works inside one square block of the texture at a time
 * and moves on to the next block when the current one is full. When no block is left, the texture
 * is cleared, often after growing, and the whole request starts again together with the glyphs
 * used this frame. Rendering goes through scratch bitmaps shared by all fonts, so a glyph's pixels
 * must be used before the next one is rendered.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/ScopedTempBuffer.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/FontGlyphRendering.h"
#include "Runtime/Text/RichTextTags.h"
#include "Runtime/Text/TextLayout.h"
#include "Runtime/Text/TextRenderingScriptClasses.h"
#include "Runtime/Time/TimeManager.h"

namespace TextRendering
{
namespace
{
// Holds the 8-bit form of a glyph FreeType delivered in another pixel format. RenderGlyph may
// return a pointer into it, which the next conversion overwrites.
FT_Bitmap gConversionBitmap;
// True between FT_Bitmap_Init and FT_Bitmap_Done, so the bitmap is set up on first need and can be
// set up again after a release.
bool gConversionBitmapMade = false;
// A colour strike's glyph scaled to the size asked (ScaleGlyphBitmap).
std::vector<uint8_t> gScaledStrikeBitmap;
// How many rebuild notifications of RequestCharacters are running inside one another; scripts are
// told only once it is back to 0.
int32_t gTextureRebuiltNesting = 0;
void (*gTextMeshGeneratorRelease)() = nullptr;
// A cursor past every position: the next search starts over.
constexpr PackPosition kCursorAtEnd{INT32_MAX, INT32_MAX};
// Glyphs taller than the largest texture could never be packed.
constexpr float kMaxGlyphPixelSize = 4096.0f;

int32_t FrameCountNow()
{
    // Without a time manager the frame is 0, so glyphs recorded in that state all count as used in
    // the same frame.
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Gives 0 for 0, 128 for 100 and 128 for 128.
uint32_t SmallestPowerOfTwoNotBelow(uint64_t value)
{
    if (value == 0)
        return 0;
    uint64_t p = 1;
    while (p < value)
        p <<= 1;
    // A value above 2^31 leads to 2^32, which no longer fits in 32 bits, so the largest uint32_t
    // is returned instead.
    return p > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(p);
}

int32_t UploadColorSpace(const Texture2D& texture)
{
    // The colour space stored in the texture matters only while the active one is 1; otherwise
    // uploads are passed 0.
    return GetActiveColorSpace() == 1 ? texture.GetStoredColorSpace() : 0;
}

// The result serves twice in RenderGlyph: as the flags for FT_Load_Glyph and, through
// FT_LOAD_TARGET_MODE, as the choice of rasteriser. Mode 2 therefore yields one-bit bitmaps that
// have to be converted, while the others yield grey ones.
FT_Int32 LoadFlagsForMode(int32_t mode)
{
    switch (mode)
    {
    case 0:
    case 3:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    default:
        ErrorString("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

Texture2D* FontTexture(const PPtr<Texture>& reference)
{
    // Null when the reference leads to no texture or to one that is not a Texture2D; callers test
    // for it.
    return ObjectCast<Texture2D>(static_cast<Texture*>(reference));
}
} // namespace

// Must run while the FreeType library is still alive, since FT_Bitmap_Done frees the buffer
// through it. Pixels returned earlier by RenderGlyph may point into either buffer and are invalid
// afterwards.
void ReleaseGlyphConversionBitmap()
{
    if (gConversionBitmapMade)
    {
        FT_Bitmap_Done(GetFreeTypeLibrary(), &gConversionBitmap);
        gConversionBitmapMade = false;
    }
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(gScaledStrikeBitmap);
}

// Expects a positive scale, a source of at least one pixel and an output of scaledWidth *
// scaledRows bytes. Source rows are pitch bytes apart, while output rows follow each other without
// padding.
void ScaleGlyphBitmap(const uint8_t* source, int32_t width, int32_t rows, int32_t pitch, float scale,
                      int32_t scaledWidth, int32_t scaledRows, uint8_t* out)
{
    // Each target pixel covers 1/scale source pixels a side: smaller, the source pixels under
    // it are averaged by the area they share with it; larger, the source is interpolated
    // between the centres of its pixels.
    const float footprint = 1.0f / scale;
    for (int32_t y = 0; y < scaledRows; ++y)
    {
        for (int32_t x = 0; x < scaledWidth; ++x)
        {
            float value = 0.0f;
            if (footprint > 1.0f)
            {
                // At scale 0.5 the footprint is 2, so target pixel 1 covers source columns 2 to 4.
                // The far edge is cut at the bitmap's side: a source 5 wide becomes 3 wide, and
                // its last pixel covers only column 4 to 5.
                const float x0 = static_cast<float>(x) * footprint, x1 = std::min(x0 + footprint, float(width));
                const float y0 = static_cast<float>(y) * footprint, y1 = std::min(y0 + footprint, float(rows));
                float sum = 0.0f, area = 0.0f;
                for (int32_t sy = static_cast<int32_t>(y0); sy < rows && float(sy) < y1; ++sy)
                {
                    // The part of source row sy inside the footprint, between 0 and 1; multiplied
                    // by the same measure for the column it gives the shared area.
                    const float wy = std::min(y1, float(sy + 1)) - std::max(y0, float(sy));
                    for (int32_t sx = static_cast<int32_t>(x0); sx < width && float(sx) < x1; ++sx)
                    {
                        const float w = wy * (std::min(x1, float(sx + 1)) - std::max(x0, float(sx)));
                        sum += w * source[static_cast<size_t>(sy) * pitch + sx];
                        area += w;
                    }
                }
                // Dividing by the area really covered, not by the full footprint, keeps pixels cut
                // off at the border from coming out too faint.
                value = area > 0.0f ? sum / area : 0.0f;
            }
            else
            {
                // Pixel centres lie at half positions, hence the shift by 0.5. At scale 2, target
                // column 1 maps to 1.5 * 0.5 - 0.5 = 0.25, three quarters of source pixel 0 and
                // one quarter of pixel 1. Column 0 maps to -0.25 and is clamped to 0.
                const float fx = std::clamp((static_cast<float>(x) + 0.5f) * footprint - 0.5f, 0.0f, float(width - 1));
                const float fy = std::clamp((static_cast<float>(y) + 0.5f) * footprint - 0.5f, 0.0f, float(rows - 1));
                const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
                // At the last column or row the neighbour is the pixel itself, so nothing is read
                // past the edge.
                const int32_t nx = std::min(ix + 1, width - 1), ny = std::min(iy + 1, rows - 1);
                const float tx = fx - float(ix), ty = fy - float(iy);
                const auto at = [&](int32_t sx, int32_t sy) { return float(source[static_cast<size_t>(sy) * pitch + sx]); };
                value = (at(ix, iy) * (1.0f - tx) + at(nx, iy) * tx) * (1.0f - ty) +
                        (at(ix, ny) * (1.0f - tx) + at(nx, ny) * tx) * ty;
            }
            // Adding 0.5 before the cast rounds to the nearest level instead of always down.
            out[static_cast<size_t>(y) * scaledWidth + x] = static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
        }
    }
}

// Rewrites the bitmap in place so that its highest grey level becomes 255. A bitmap of 2 levels
// has a spread of 255, turning 1 into 255; one of 16 levels has a spread of 17, turning 15 into
// 255. False means the pixels cannot be used.
bool SpreadGlyphGrays(FT_Bitmap& bitmap)
{
    // Already at full range, and accepted without looking at pitch or buffer; RenderGlyph checks
    // those afterwards.
    if (bitmap.num_grays == 256)
        return true;
    // One grey level has no scale to spread over 0..255.
    if (bitmap.num_grays < 2 || !IsReadableGlyphBitmap(bitmap))
        return false;
    const float spread = 255.0f / static_cast<float>(bitmap.num_grays - 1);
    const size_t bytes = static_cast<size_t>(bitmap.pitch) * bitmap.rows;
    // A bitmap of zero width passes the readability check with a null buffer, yet its pitch times
    // its rows may still be above zero.
    if (bytes != 0 && bitmap.buffer == nullptr)
        return false;
    for (size_t i = 0; i < bytes; ++i)
        bitmap.buffer[i] = static_cast<uint8_t>(static_cast<int>(spread * bitmap.buffer[i]));
    return true;
}

// Rows are addressed as buffer + y * pitch, which works only for a pitch that is not negative and
// covers a whole row. A null buffer is accepted when the bitmap has no pixels, as for a space.
bool IsReadableGlyphBitmap(const FT_Bitmap& bitmap)
{
    return bitmap.pitch >= 0 && static_cast<unsigned>(bitmap.pitch) >= bitmap.width &&
           (bitmap.buffer != nullptr || bitmap.rows == 0 || bitmap.width == 0);
}

// Keeps one callback; a later call replaces it and null removes it.
void SetTextMeshGeneratorRelease(void (*release)())
{
    gTextMeshGeneratorRelease = release;
}

void NotifyTextureRebuilt()
{
    if (gTextMeshGeneratorRelease != nullptr)
        gTextMeshGeneratorRelease();
}

int32_t GetTextureRebuiltNestingForTesting()
{
    return gTextureRebuiltNesting;
}

// ResetTexture returns at once for fonts that are not dynamic, and its result is ignored here so
// that one failing font does not stop the others. The release callback runs once, after the last
// font, and the script notification is not sent from here.
void ResetAllDynamicFontTextures()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    FindLoadedObjectsOfClass(Font::kClassID, fonts, false);
    for (Object* object : fonts)
        static_cast<Font*>(object)->ResetTexture();
    NotifyTextureRebuilt();
}

// Width, rows and pitch describe pixels at size * scale, whereas vert and advance are divided by
// scale again and so are in unscaled text units. The returned pixels belong to the face's glyph
// slot or to a shared scratch buffer and last only until the next render. Null can still come with
// a valid advance, as for a blank glyph.
const uint8_t* Font::RenderGlyph(uint32_t code, int32_t size, float scale, int32_t style, int32_t& width,
                                 int32_t& rows, int32_t& pitch, Rectf& vert, float& advance)
{
    width = rows = pitch = 0;
    vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    advance = 0.0f;
    // RequestCharacters turns the font's own size into 0, and here it is turned back.
    if (size == 0)
        size = m_FontSize;
    FT_Face face = FindFaceForNames(*m_FaceCache, m_FontNames, m_FallbackFonts, style, code);
    Font* builtin = nullptr;
    if (face == nullptr && AreBuiltinResourcesInitialized())
    {
        builtin = GetBuiltinResourceManager().GetResource<Font>("Arial.ttf");
        // The built-in font is of no use when it is this font, whose faces were just searched, or
        // when it has no face cache to search.
        if (builtin == this || (builtin != nullptr && builtin->m_FaceCache == nullptr))
            builtin = nullptr;
        if (builtin != nullptr)
            face = FindFaceForNames(*builtin->m_FaceCache, builtin->m_FontNames, builtin->m_FallbackFonts, style,
                                    code);
    }
    // A character no face has (a lone surrogate among them) is drawn as the font's own
    // missing-glyph box, glyph 0 of its first face, so that the reader sees something is
    // there.
    FT_UInt glyph = 0;
    if (face != nullptr)
        glyph = FT_Get_Char_Index(face, code);
    else
    {
        // Glyph stays 0 on this path, and the built-in font's first face is tried only when this
        // font has none.
        face = FindPrimaryFace(*m_FaceCache, m_FontNames, m_FallbackFonts, style);
        if (face == nullptr && builtin != nullptr)
            face = FindPrimaryFace(*builtin->m_FaceCache, builtin->m_FontNames, builtin->m_FallbackFonts, style);
    }
    // A scale that is no number, or a glyph larger than any texture, renders nothing.
    const float pixelSize = static_cast<float>(size) * scale;
    // The comparisons are negated so that NaN, for which each of them is false, is rejected too.
    if (face == nullptr || !(pixelSize > 0.0f) || !(pixelSize <= kMaxGlyphPixelSize) || !(scale > 0.0f))
        return nullptr;

    FT_Matrix transform;
    // Matrix entries are 16.16 fixed point. Bold asked of a face that is not bold stretches it
    // sideways by 0x14000 / 0x10000 = 1.25; italic asked of an upright face shears it by 0.25, so
    // a point 8 pixels above the baseline moves 2 pixels right.
    transform.xx = (style & kFontStyleBold) != 0 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0 ? 0x14000 : 0x10000;
    transform.xy = (style & kFontStyleItalic) != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0 ? 0x4000 : 0;
    transform.yx = 0;
    transform.yy = 0x10000;
    // Set on each render, the identity included, because faces are cached and FreeType keeps the
    // last transform on the face.
    FT_Set_Transform(face, &transform, nullptr);
    // A face of bitmap strikes only has no other sizes: its nearest strike draws.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixelSize * 64.0f), 72, 72) != 0 &&
        !SelectNearestStrike(face, pixelSize))
        return nullptr;
    const FT_Int32 loadFlags = LoadFlagsForMode(m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyph, loadFlags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // A strike's glyph is a bitmap as soon as it is loaded; only other formats need rasterising.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, static_cast<FT_Render_Mode>(FT_LOAD_TARGET_MODE(loadFlags))) != 0)
        return nullptr;

    // A colour strike is drawn at the size asked: its bitmap, bearings and advance scaled
    // alike (1 for every other face).
    const float strikeScale = ColorStrikeScale(face, pixelSize);
    // Past this point a glyph whose pixels cannot be read stays missing but keeps its
    // advance, so that the text around it still lays out.
    advance = std::floor(static_cast<float>(slot->metrics.horiAdvance) / 64.0f * strikeScale / scale + 0.5f);
    const FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!gConversionBitmapMade)
        {
            FT_Bitmap_Init(&gConversionBitmap);
            gConversionBitmapMade = true;
        }
        // Rows are aligned to 4 bytes, so the pitch can exceed the width; AddCharacterToTexture
        // removes that padding.
        if (FT_Bitmap_Convert(GetFreeTypeLibrary(), bitmap, &gConversionBitmap, 4) != 0)
            return nullptr;
        bitmap = &gConversionBitmap;
        // Conversion keeps the source's own number of levels, so a one-bit glyph arrives as 0 and
        // 1 and would be nearly invisible without this.
        if (!SpreadGlyphGrays(gConversionBitmap))
            return nullptr;
    }
    if (!IsReadableGlyphBitmap(*bitmap))
        return nullptr;
    width = static_cast<int32_t>(bitmap->width);
    rows = static_cast<int32_t>(bitmap->rows);
    pitch = bitmap->pitch;
    const uint8_t* pixels = bitmap->buffer;
    float left = static_cast<float>(slot->bitmap_left);
    float top = static_cast<float>(slot->bitmap_top);
    if (strikeScale != 1.0f && width > 0 && rows > 0)
    {
        const int32_t scaledWidth = std::max(1, static_cast<int32_t>(std::lround(width * strikeScale)));
        const int32_t scaledRows = std::max(1, static_cast<int32_t>(std::lround(rows * strikeScale)));
        // No texture holds a glyph larger than its side.
        if (scaledWidth > static_cast<int32_t>(kMaxGlyphPixelSize) || scaledRows > static_cast<int32_t>(kMaxGlyphPixelSize))
        {
            // The caller then packs an empty glyph instead of one that fits nowhere, and the
            // advance computed above is kept.
            width = rows = pitch = 0;
            return nullptr;
        }
        gScaledStrikeBitmap.resize(static_cast<size_t>(scaledWidth) * static_cast<size_t>(scaledRows));
        ScaleGlyphBitmap(pixels, width, rows, pitch, strikeScale, scaledWidth, scaledRows, gScaledStrikeBitmap.data());
        pixels = gScaledStrikeBitmap.data();
        width = scaledWidth;
        rows = scaledRows;
        pitch = scaledWidth;
        left = std::round(left * strikeScale);
        top = std::round(top * strikeScale);
    }
    // Y points up: vert starts at the glyph's top edge and its negative height runs down. With
    // left 2, top 20, 16 x 18 pixels and scale 2 it is x 1, y 10, width 8, height -9.
    vert = Rectf(left / scale, top / scale, static_cast<float>(width) / scale, -static_cast<float>(rows) / scale);
    // A blank glyph has nothing to upload, but its vert and advance are already set and are
    // recorded.
    if (width == 0 || rows == 0)
        return nullptr;
    return pixels;
}

// Makes the current block empty, with its top corner as the one free position. The block index is
// left alone; callers set it.
void Font::ResetPackingBlock()
{
    m_FreePositions.clear();
    m_FreePositions.insert(PackPosition{0, 0});
    m_UsedRects.clear();
    m_FreePositionCursor = PackPosition{0, 0};
}

// Coordinates are relative to the current block. The sums against the block's side are taken in 64
// bits so that they cannot overflow.
bool Font::IsRectFree(const PackedRect& r) const
{
    const int64_t side = m_BlockSize;
    if (r.x < 0 || r.y < 0 || int64_t(r.x) + r.width > side || int64_t(r.y) + r.height > side)
        return false;
    for (const PackedRect& q : m_UsedRects)
    {
        // Strict comparisons let rectangles touch: one ending at x = 10 does not collide with one
        // starting there.
        if (q.x + q.width > r.x && q.y + q.height > r.y && q.x < r.x + r.width && q.y < r.y + r.height)
            return false;
    }
    return true;
}

// The place returned is relative to block m_BlockIndex, which this call may advance, so callers
// must read the index afterwards. False means no room; blocks already passed are not tried again
// until ResetTexture.
bool Font::PackRectangle(int32_t width, int32_t height, PackedRect& placed)
{
    if (m_FreePositions.empty())
        ResetPackingBlock();
    // Whole blocks only: a 256 x 512 texture with blocks of 128 has 2 * 4 = 8.
    const uint64_t blockCount = m_BlockSize == 0 ? 0
                                                 : uint64_t(m_TextureWidth / m_BlockSize) *
                                                       uint64_t(m_TextureHeight / m_BlockSize);
    // A rectangle larger than a block fits in none: walking every remaining block (up to
    // millions of one-pixel blocks in a large texture) would only find that out slowly. The
    // texture's growth makes the blocks large enough for it.
    if (width > static_cast<int64_t>(m_BlockSize) || height > static_cast<int64_t>(m_BlockSize))
    {
        // Remembered for GrowTexture, which sizes the blocks to hold it.
        m_LargestUnplacedSide = std::max({m_LargestUnplacedSide, static_cast<uint32_t>(std::max(width, 0)),
                                          static_cast<uint32_t>(std::max(height, 0))});
        return false;
    }
    for (;;)
    {
        auto it = m_FreePositions.lower_bound(m_FreePositionCursor);
        // Only a search that began at the first position has tried them all and can declare the
        // block full. One that began later wraps around to the first position and runs once more.
        const bool fromStart = it == m_FreePositions.begin();
        for (; it != m_FreePositions.end(); ++it)
        {
            if (IsRectFree(PackedRect{it->x, it->y, width, height}))
                break;
        }
        if (it == m_FreePositions.end())
        {
            if (fromStart)
            {
                if (uint64_t(m_BlockIndex) + 1 >= blockCount)
                    return false;
                ++m_BlockIndex;
                ResetPackingBlock();
            }
            else
            {
                m_FreePositionCursor = *m_FreePositions.begin();
            }
            continue;
        }
        PackedRect r{it->x, it->y, width, height};
        // Free positions are corners of placed rectangles and can leave gaps, so the rectangle is
        // pushed left and then up while it stays free.
        while (r.x - 1 > 0 && IsRectFree(PackedRect{r.x - 1, r.y, width, height}))
            --r.x;
        while (r.y - 1 > 0 && IsRectFree(PackedRect{r.x, r.y - 1, width, height}))
            --r.y;
        m_UsedRects.push_back(r);
        auto next = std::next(it);
        // The successor is read before the erase, which invalidates the iterator. The next search
        // resumes there, or wraps around when the cursor is past the end.
        m_FreePositionCursor = next != m_FreePositions.end() ? *next : kCursorAtEnd;
        m_FreePositions.erase(it);
        // A rectangle of 10 x 12 placed at 0,0 opens the positions 10,0 to its right and 0,12
        // below it.
        m_FreePositions.insert(PackPosition{r.x + width, r.y});
        m_FreePositions.insert(PackPosition{r.x, r.y + height});
        placed = r;
        return true;
    }
}

void Font::AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t code, bool flipped, int32_t size,
                            int32_t style, float advance)
{
    CharacterInfo info;
    // Unsigned arithmetic: a code below the offset wraps to a very large index.
    info.index = code - static_cast<uint32_t>(m_AsciiStartOffset);
    info.uv = uv;
    info.vert = vert;
    info.advance = advance;
    info.size = size;
    info.style = style;
    info.lastUsedFrame = FrameCountNow();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    StoreCharacterLookup(info);
}

// False only when the texture has no room. A glyph that could not be rendered is still packed and
// recorded, with no pixels and whatever advance it got.
bool Font::AddCharacterToTexture(uint32_t code, int32_t size, int32_t style, float scale)
{
    int32_t w = 0, h = 0, p = 0;
    Rectf vert;
    float advance = 0.0f;
    // The font's default style affects the drawing only; the record keeps the style that was asked
    // for, under which it is looked up.
    const uint8_t* pixels =
        RenderGlyph(code, size, scale, style | static_cast<int32_t>(m_DefaultStyle), w, h, p, vert, advance);

    // Stored glyphs are never wider than tall: wide glyphs are turned.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    bool flipped = false;
    if (h < w)
    {
        if (pixels != nullptr)
        {
            buffer.resize_uninitialized(static_cast<size_t>(w) * h);
            // Column x becomes row w - 1 - x and row y becomes column h - 1 - y. In a 3 x 2 glyph,
            // pixel 0,0 goes to row 2, column 1, the last byte of the turned glyph.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    buffer[static_cast<size_t>(w - 1 - x) * h + (h - 1 - y)] = pixels[static_cast<size_t>(y) * p + x];
            pixels = buffer.data();
        }
        std::swap(w, h);
        p = w;
        // The vert rectangle stays unturned, so the flag tells users of the record that only the
        // texture side is rotated.
        flipped = true;
    }
    else if (p > w)
    {
        if (pixels != nullptr)
        {
            // The upload below passes the pitch as the width, so rows have to be packed tightly
            // first.
            buffer.resize_uninitialized(static_cast<size_t>(w) * h);
            for (int32_t y = 0; y < h; ++y)
                std::copy_n(pixels + static_cast<size_t>(y) * p, w, buffer.data() + static_cast<size_t>(y) * w);
            pixels = buffer.data();
        }
        p = w;
    }

    const int32_t P = m_CharacterPadding;
    const int32_t S = m_CharacterSpacing;
    vert.x -= static_cast<float>(P);
    vert.y += static_cast<float>(P);
    vert.width += static_cast<float>(2 * P);
    vert.height -= static_cast<float>(2 * P);

    PackedRect r;
    // Spacing enlarges only the packed rectangle. With padding 1 and spacing 1, a 10 x 12 glyph
    // takes 13 x 15 in the block while its uv covers 12 x 14.
    if (!PackRectangle(w + S + 2 * P, h + S + 2 * P, r))
        return false;
    // Blocks are counted along rows of the texture. With width 256 and blocks of 64, block 5 has
    // offset 320, which puts it 320 % 256 = 64 across and 64 * 1 = 64 down.
    const uint32_t blockOffset = m_BlockIndex * m_BlockSize;
    const int32_t u = r.x + static_cast<int32_t>(m_TextureWidth != 0 ? blockOffset % m_TextureWidth : 0);
    const int32_t v = r.y + static_cast<int32_t>(m_TextureWidth != 0 ? m_BlockSize * (blockOffset / m_TextureWidth) : 0);

    if (pixels != nullptr)
    {
        Texture2D* texture = FontTexture(m_Texture);
        // Without a device the glyph is still recorded. The pixels go inside the padding, whose
        // texels keep the zeros written by ResetTexture.
        if (texture != nullptr && HasGfxDevice())
            GetGfxDevice().UploadTextureSubData2D(texture->GetTextureID(), pixels, static_cast<size_t>(p) * h, 0,
                                                  u + P, v + P, p, h, kTexFormatAlpha8, UploadColorSpace(*texture));
    }
    const float tw = static_cast<float>(m_TextureWidth);
    const float th = static_cast<float>(m_TextureHeight);
    const Rectf uv(static_cast<float>(u) / tw, static_cast<float>(v + h + 2 * P) / th,
                   static_cast<float>(w + 2 * P) / tw, -static_cast<float>(h + 2 * P) / th);
    AddCharacterInfo(uv, vert, code, flipped, size, style, advance);
    return true;
}

// Doubles the smaller side, the height when both are equal: 256 x 256, 256 x 512, 512 x 512. Only
// the numbers change here; ResetTexture must follow to apply the size limit and resize the
// texture.
void Font::GrowTexture(int32_t largestSize)
{
    if (m_TextureWidth < m_TextureHeight)
        m_TextureWidth *= 2;
    else
        m_TextureHeight *= 2;
    // Four times the largest size asked: size 50 gives 200, rounded up to 256.
    uint32_t q = SmallestPowerOfTwoNotBelow(uint64_t(largestSize > 0 ? largestSize : 0) * 4);
    // A glyph larger than the size asked for (a bitmap strike's, drawn at the strike's own
    // size) needs blocks that hold it, or it could never be placed.
    q = std::max(q, SmallestPowerOfTwoNotBelow(m_LargestUnplacedSide));
    // Blocks never shrink here except to stay within the texture's width.
    m_BlockSize = std::min(m_TextureWidth, std::max(m_BlockSize, q));
}

// Forgets the glyph records and clears the texture, so any uv handed out before is void, even when
// it returns false over the size limit. Fonts that are not dynamic are left untouched and count as
// success.
bool Font::ResetTexture()
{
    if (!IsDynamic())
        return true;
    m_CharacterRects.clear();
    RebuildCharacterLookup();
    const int32_t limit = std::min(GetGraphicsCaps().maxTextureSize, 4096);
    if (m_TextureWidth > static_cast<uint32_t>(limit) || m_TextureHeight > static_cast<uint32_t>(limit))
    {
        ErrorString(FormatString("Failed to update dynamic font (%s) texture; all the needed characters do not fit "
                                 "onto a single texture (max size %i). Try using less text or a smaller font size.",
                                 GetName(), limit));
        // The size goes back to the limit so that a later, smaller request can succeed, although
        // this one fails.
        m_TextureWidth = static_cast<uint32_t>(limit);
        m_TextureHeight = static_cast<uint32_t>(limit);
        return false;
    }
    Texture2D* texture = FontTexture(m_Texture);
    if (texture == nullptr)
        return false;
    texture->MarkNoLongerReadable();
    const int32_t renderer = HasGfxDevice() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
    const bool deviceNeedsInit = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
                                 renderer == kGfxRendererMetal || renderer == kGfxRendererOpenGLCore;
    // The listed renderers initialise the texture on each reset; the others do so only when its
    // size differs or it was not uploaded yet.
    if (deviceNeedsInit || texture->GetDataWidth() != static_cast<int32_t>(m_TextureWidth) ||
        texture->GetDataHeight() != static_cast<int32_t>(m_TextureHeight) || !texture->IsUploaded())
    {
        if (!texture->InitTexture(static_cast<int32_t>(m_TextureWidth), static_cast<int32_t>(m_TextureHeight),
                                  kTexFormatAlpha8, 0, 1, -1))
            return false;
        texture->UpdateImageData();
    }
    // Old glyphs are wiped with zeros, since new ones overwrite only their own pixels and would
    // leave remains in the padding around them.
    const size_t bytes = size_t(m_TextureWidth) * m_TextureHeight;
    ScopedTempBuffer zeros(bytes);
    std::fill_n(static_cast<uint8_t*>(zeros.Get()), bytes, uint8_t(0));
    if (HasGfxDevice())
        GetGfxDevice().UploadTextureSubData2D(texture->GetTextureID(), static_cast<const uint8_t*>(zeros.Get()), bytes,
                                              0, 0, 0, static_cast<int32_t>(m_TextureWidth),
                                              static_cast<int32_t>(m_TextureHeight), kTexFormatAlpha8,
                                              UploadColorSpace(*texture));
    ResetPackingBlock();
    m_BlockIndex = 0;
    // Blocks start at eight times the font's size or more: size 16 gives 128.
    const uint32_t q = SmallestPowerOfTwoNotBelow(uint64_t(m_FontSize > 0 ? m_FontSize : 0) * 8);
    m_BlockSize = std::min(m_TextureWidth, std::max(m_BlockSize, q));
    return true;
}

// Makes sure each character of the text above code 31 has a glyph in the size and style its tags
// give it. False means a texture reset failed, for instance at the size limit. Tags must be
// ordered by start, as they are consumed in a single pass.
bool Font::RequestCharacters(const uint16_t* text, int32_t length, int32_t size, int32_t style,
                             const std::vector<RichTextTag>& tags, float scale)
{
    if (!IsDynamic())
        return true;
    if (static_cast<Texture*>(m_Texture) == nullptr && !ResetTexture())
        return false;
    int32_t largest = 0;
    // The request's text and, after a reset, the glyphs this frame used as well (sizes
    // and styles -1: taken from the tags).
    bool collected = false;
    // After a reset: the request's code units, then the code points of this frame's glyphs;
    // only the request's own units pair into characters outside the first plane.
    std::vector<uint32_t> codes;
    std::vector<int32_t> sizes;
    std::vector<int32_t> styles;
    const int32_t textLength = length > 0 && text != nullptr ? length : 0;
    int32_t n = textLength;
    const auto unitAt = [&](int32_t at) -> uint32_t { return collected ? codes[static_cast<size_t>(at)] : text[at]; };

restart:
    {
        // Rebuilt on each restart, because the tags are applied again from the beginning of the
        // text.
        TextFormatStack formats(ColorRGBA32(255, 255, 255, 255), size, style);
        int32_t i = 0;
        size_t k = 0;
        for (;;)
        {
            // Jumps over the tag's own characters so that markup gets no glyphs. A tag at 0 of
            // length 3 moves straight to unit 3, and the loop then takes any tag starting there.
            while (k < tags.size() && i >= tags[k].start)
            {
                formats.Apply(tags[k]);
                i += tags[k].length;
                ++k;
            }
            if (i >= n)
                break;
            int32_t s = formats.Top().size;
            int32_t t = formats.Top().style;
            if (collected && sizes[static_cast<size_t>(i)] != -1)
            {
                s = sizes[static_cast<size_t>(i)];
                t = styles[static_cast<size_t>(i)];
            }
            // The font's own size is stored as 0, so that asking for it by number or by default
            // finds the same glyph.
            if (s == m_FontSize)
                s = 0;
            if (s > kMaxRequestSize)
                s = kMaxRequestSize;
            largest = std::max(largest, s);
            uint32_t c = unitAt(i);
            int32_t units = 1;
            // Bounded by the request's length, not by n, so that the collected code points behind
            // it are never paired.
            if (i + 1 < textLength && IsHighSurrogate(c) && IsLowSurrogate(unitAt(i + 1)))
            {
                c = CodePointOfSurrogates(c, unitAt(i + 1));
                units = 2;
            }
            // The order matters: the lookup comes first, and only a character it does not find is
            // rendered. Reaching the body means the texture is full.
            if (c > 31 && !FindAndMarkCharacter(c, s, t) && !AddCharacterToTexture(c, s, t, scale))
            {
                // The glyphs were already collected on an earlier round and still did not fit, so
                // growth is the only way on. Repeated rounds end when everything fits or
                // ResetTexture hits the limit.
                if (collected)
                {
                    GrowTexture(largest);
                }
                else
                {
                    // Collect the glyphs used this frame so that they survive the reset.
                    const int32_t frame = FrameCountNow();
                    // The request's units stay in front, so the positions in the tags remain
                    // valid.
                    codes.assign(text, text + n);
                    sizes.assign(static_cast<size_t>(n), -1);
                    styles.assign(static_cast<size_t>(n), -1);
                    auto collect = [&](const CharacterInfo& record) {
                        // Empty table slots hold no glyph, whatever their frame.
                        if (record.index == 0xFFFFFFFFu || record.lastUsedFrame != frame)
                            return;
                        // Whole indices: a character outside the first plane keeps its glyph.
                        codes.push_back(record.index);
                        sizes.push_back(record.size);
                        styles.push_back(record.style);
                    };
                    for (const CharacterInfo& record : m_AsciiCharacters)
                        collect(record);
                    for (const CharacterInfo& record : m_ExtraCharacters)
                        collect(record);
                    collected = true;
                    n = static_cast<int32_t>(codes.size());
                    // When most records are still needed, clearing alone would not help. With 100
                    // records, 81 needed entries grow the texture, while 50 only clear it and drop
                    // the stale glyphs.
                    if (static_cast<double>(n) > 0.8 * static_cast<double>(m_CharacterRects.size()))
                        GrowTexture(largest);
                }
                if (!ResetTexture())
                    return false;
                goto restart;
            }
            i += units;
        }
    }
    if (collected)
    {
        // Notified only after all glyphs are placed, since the glyphs have moved. If the callback
        // causes another rebuild, the inner call sees a nesting above 0 and leaves the scripts to
        // the outermost one.
        ++gTextureRebuiltNesting;
        NotifyTextureRebuilt();
        --gTextureRebuiltNesting;
        if (gTextureRebuiltNesting == 0)
            NotifyScriptsTextureRebuilt();
    }
    return true;
}

void Font::NotifyScriptsTextureRebuilt()
{
    NotifyFontTextureRebuiltScripts(*this);
}

// Finds the character that lies at distance x from the start of the text. With advances of 10
// each, x = 15 gives index 1, x = 10 also gives 1, and x = 30 in a text of three gives the length,
// 3.
int32_t Font::GetCharacterIndexAtOffset(const uint16_t* text, int32_t length, int32_t size, int32_t style, float x)
{
    RequestCharacters(text, length, 0, 0, std::vector<RichTextTag>(), 1.0f);
    float sum = 0.0f;
    for (int32_t i = 0; i < length; ++i)
    {
        // A pair of surrogates is one character, found at its first unit.
        uint32_t code = text[i];
        const int32_t first = i;
        if (i + 1 < length && IsHighSurrogate(code) && IsLowSurrogate(text[i + 1]))
            code = CodePointOfSurrogates(code, text[++i]);
        const float a = GetAdvance(code, size, style);
        // A character without an advance ends the search with -1, even if later ones would reach
        // x.
        if (a == 0.0f)
            return -1;
        sum += a;
        if (sum > x)
            return first;
    }
    return length;
}
} // namespace TextRendering
