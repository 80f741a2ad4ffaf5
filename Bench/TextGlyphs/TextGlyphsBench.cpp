// 500 characters (Latin, Latin-1 and Latin Extended) of DejaVu Sans, each rendered once
// at one of three pixel sizes, from an empty cache every iteration.
//
// Ours: a dynamic font's RequestCharacters after a texture reset: face lookup, FreeType
// rendering, turning wide glyphs, packing, the partial upload (to a recording device) and
// the glyph records. Peers: FT_Load_Char with rendering and nothing else (the floor), and
// FreeType's cache subsystem (FTC_SBitCache) after a manager reset, which renders and
// keeps the bitmaps in its own cache. The ratio is our time over the peer's.
#include "Bench/BenchMain.h"

#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include "Bench/TextBenchFonts.h"
#include "Runtime/Text/RichTextTags.h"

namespace
{
std::vector<uint16_t> BenchCharacters()
{
    std::vector<uint16_t> codes;
    for (uint16_t c = 0x21; codes.size() < 500; ++c)
        if (c < 0x7F || c > 0xA0)
            codes.push_back(c);
    return codes;
}

TextBenchFonts& World()
{
    static TextBenchFonts world("DejaVu Sans");
    return world;
}

void BM_OurGlyphCache(benchmark::State& state)
{
    const int32_t size = static_cast<int32_t>(state.range(0));
    TextRendering::Font* font = World().NewFont(size);
    const std::vector<uint16_t> codes = BenchCharacters();
    const std::vector<TextRendering::RichTextTag> tags;
    // Grown to hold them all once, so that every iteration measures filling alone.
    font->RequestCharacters(codes.data(), static_cast<int32_t>(codes.size()), 0, 0, tags, 1.0f);
    for (auto _ : state)
    {
        font->ResetTexture();
        World().device.ClearCalls();
        benchmark::DoNotOptimize(
            font->RequestCharacters(codes.data(), static_cast<int32_t>(codes.size()), 0, 0, tags, 1.0f));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
}

void BM_FreeTypeRenderOnly(benchmark::State& state)
{
    const int32_t size = static_cast<int32_t>(state.range(0));
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, World().path.c_str(), 0, &face);
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    const std::vector<uint16_t> codes = BenchCharacters();
    for (auto _ : state)
        for (uint16_t c : codes)
            benchmark::DoNotOptimize(FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_RENDER));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

FT_Error RequestBenchFace(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face)
{
    return FT_New_Face(library, World().path.c_str(), 0, face);
}

void BM_FreeTypeSBitCache(benchmark::State& state)
{
    const int32_t size = static_cast<int32_t>(state.range(0));
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FTC_Manager manager = nullptr;
    FTC_Manager_New(library, 0, 0, 0, &RequestBenchFace, nullptr, &manager);
    FTC_SBitCache cache = nullptr;
    FTC_SBitCache_New(manager, &cache);
    FTC_CMapCache cmap = nullptr;
    FTC_CMapCache_New(manager, &cmap);
    FTC_ImageTypeRec type;
    type.face_id = reinterpret_cast<FTC_FaceID>(1);
    type.width = static_cast<FT_UInt>(size);
    type.height = static_cast<FT_UInt>(size);
    type.flags = FT_LOAD_NO_HINTING | FT_LOAD_RENDER;
    const std::vector<uint16_t> codes = BenchCharacters();
    for (auto _ : state)
    {
        FTC_Manager_Reset(manager);
        for (uint16_t c : codes)
        {
            const FT_UInt glyph = FTC_CMapCache_Lookup(cmap, type.face_id, -1, c);
            FTC_SBit sbit = nullptr;
            benchmark::DoNotOptimize(FTC_SBitCache_Lookup(cache, &type, glyph, &sbit, nullptr));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
    FTC_Manager_Done(manager);
    FT_Done_FreeType(library);
}
} // namespace

BENCHMARK(BM_OurGlyphCache)->Arg(12)->Arg(24)->Arg(48);
BENCHMARK(BM_FreeTypeRenderOnly)->Arg(12)->Arg(24)->Arg(48);
BENCHMARK(BM_FreeTypeSBitCache)->Arg(12)->Arg(24)->Arg(48);

TALVO_BENCHMARK_MAIN();
