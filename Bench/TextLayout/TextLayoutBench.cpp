// A 2,000-character paragraph of Liberation Sans at 16 pixels, wrapped at 400 pixels;
// characters per second.
//
// Ours: a TextLayout run (glyph lookups in the dynamic font, quads, cursor positions,
// advances, word wrap, alignment, triangle lists) with the glyphs already in the font
// texture. Peer: HarfBuzz shaping the paragraph with its FreeType font functions (glyph
// advances from FreeType) and a greedy break at spaces over the shaped advances. The
// ratio is our time over the peer's.
#include "Bench/BenchMain.h"

#include <limits>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "Bench/TextBenchFonts.h"
#include "Runtime/Text/TextLayout.h"

namespace
{
constexpr int32_t kPixelSize = 16;
constexpr float kWrapWidth = 400.0f;

std::string Paragraph()
{
    const std::string words[] = {"the", "burning", "wood", "turns", "slowly", "into", "glowing", "ember", "while",
                                 "patterns", "appear", "across", "its", "grain"};
    std::string text;
    for (size_t i = 0; text.size() < 2000; ++i)
    {
        text += words[(i * 7) % 14];
        text += ' ';
    }
    text.resize(2000);
    return text;
}

// The paragraph's font with its glyphs already in the texture, and the paragraph.
struct LayoutWorld
{
    LayoutWorld() : fonts("Liberation Sans"), path(fonts.path), font(fonts.NewFont(kPixelSize))
    {
        const std::string text = Paragraph();
        units.assign(text.begin(), text.end());
    }

    TextBenchFonts fonts;
    std::string path;
    TextRendering::Font* font = nullptr;
    std::vector<uint16_t> units;
};

LayoutWorld& World()
{
    static LayoutWorld world;
    return world;
}

void BM_OurTextLayout(benchmark::State& state)
{
    LayoutWorld& world = World();
    std::vector<TextRendering::UIVertex> vertices(world.units.size() * 4 + 4);
    TextRendering::TextLayoutSettings settings;
    settings.font = world.font;
    settings.wrapWidth = kWrapWidth;
    settings.maxHeight = std::numeric_limits<float>::max();
    settings.richText = false;
    for (auto _ : state)
    {
        TextRendering::TextLayout layout(world.units.data(), static_cast<int32_t>(world.units.size()), settings,
                                         vertices.data(), static_cast<int32_t>(vertices.size()));
        layout.Prepare();
        benchmark::DoNotOptimize(layout.Layout());
        benchmark::DoNotOptimize(layout.GetLines().size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(world.units.size()));
}
BENCHMARK(BM_OurTextLayout);

void BM_HarfBuzzShapingAndBreaks(benchmark::State& state)
{
    LayoutWorld& world = World();
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    if (world.path.empty() || FT_New_Face(library, world.path.c_str(), 0, &face) != 0)
    {
        state.SkipWithError("Liberation Sans is not installed");
        FT_Done_FreeType(library);
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, kPixelSize);
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buffer = hb_buffer_create();
    const std::vector<uint16_t>& units = world.units;
    for (auto _ : state)
    {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, units.data(), static_cast<int>(units.size()), 0, static_cast<int>(units.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned int count = 0;
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        // Greedy breaks at spaces over the shaped advances (26.6 fixed point).
        float x = 0.0f;
        float wordStartX = 0.0f;
        int lines = 1;
        for (unsigned int i = 0; i < count; ++i)
        {
            const float advance = static_cast<float>(positions[i].x_advance) / 64.0f;
            if (units[infos[i].cluster] == ' ')
                wordStartX = x + advance;
            else if (x + advance > kWrapWidth && wordStartX > 0.0f)
            {
                x -= wordStartX;
                wordStartX = 0.0f;
                ++lines;
            }
            x += advance;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(units.size()));
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_HarfBuzzShapingAndBreaks);
} // namespace

TALVO_BENCHMARK_MAIN();
