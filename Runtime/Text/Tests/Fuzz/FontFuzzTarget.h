#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the font's stored form (see cmake/TalvoFuzz.cmake): a font read from
// scene data (glyph records, kerning, old grid fonts, the embedded font file opened by
// FreeType), woken against a small texture, asked for glyphs of a tagged text and
// measured, then written again. No installed font answers: only embedded data renders.
//
// Input: one byte choosing the reader (bit 0: byte-swapped stream, bit 1: the font's own
// type tree, bit 2: a version 3 tree with the grid fields), then the field bytes.
void FontFuzzInitialize();
int FontFuzzOneInput(const uint8_t* data, size_t size);
