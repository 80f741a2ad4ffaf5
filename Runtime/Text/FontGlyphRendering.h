#pragma once

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace TextRendering
{
// Frees the bitmap that glyphs of other pixel modes are converted into (made on first use).
void ReleaseGlyphConversionBitmap();
// Resamples an 8-bit glyph bitmap by the scale (area average when shrinking, bilinear when
// growing) into out, scaledWidth x scaledRows bytes of rows without padding.
void ScaleGlyphBitmap(const uint8_t* source, int32_t width, int32_t rows, int32_t pitch, float scale,
                      int32_t scaledWidth, int32_t scaledRows, uint8_t* out);

// Spreads a converted bitmap's grey levels over 0..255 (a monochrome glyph becomes 0 and
// 255); false for a bitmap of fewer than two levels, which has nothing to spread.
bool SpreadGlyphGrays(FT_Bitmap& bitmap);
// Whether the bitmap's rows can be copied as 8-bit texture rows: top-down (pitch not
// negative) and each row holding the width.
bool IsReadableGlyphBitmap(const FT_Bitmap& bitmap);
} // namespace TextRendering
