/*
 * Supplies the shared ground for text layout tests: a font with round, known metrics and a helper
 * that lays out a text and copies everything the layout produced. A test takes a font from
 * NewGridFont, passes it through Settings, adjusts the result and gives it to Lay, which returns a
 * self-contained Run. TextMeshTest adds the engine classes and the global time manager that cached
 * meshes need. Its SetUp and TearDown must stay paired, because the manager slot, the mesh cache
 * and the default font outlive a single test.
 */
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Text/Tests/FontFixture.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Text/TextLayout.h"

namespace font_test
{
// A bitmap font whose glyphs are known exactly: size 16, lines 20 apart, ascent 12; every
// letter and digit 10 wide with a 10 x 16 quad from the top of the line, a space 5 wide.
class TextLayoutTest : public FontTest
{
protected:
    static constexpr float kLineHeight = 20.0f;
    static constexpr float kGlyphAdvance = 10.0f;
    static constexpr float kSpaceAdvance = 5.0f;

    TextRendering::Font* NewGridFont()
    {
        TextRendering::Font* font = NewFont("grid");
        font->m_FontSize = 16;
        font->m_LineSpacing = kLineHeight;
        font->m_Ascent = 12.0f;
        font->m_Tracking = 1.0f;
        font->m_CharacterRects.clear();
        // Codes 33 to 126 are the visible ASCII characters. The space is added separately below
        // because its advance differs and it gets no quad.
        for (uint32_t code = 33; code < 127; ++code)
        {
            TextRendering::CharacterInfo info;
            info.index = code;
            // The rectangle starts at its top edge, 12 above the baseline, and the negative height
            // runs down to -4. As the ascent is also 12, the top of the quad meets the top of the
            // line.
            info.vert = Rectf(0.0f, 12.0f, 10.0f, -16.0f);
            // Each code gets its own strip 1/128 wide, so texture coordinates tell which glyph a
            // quad shows: "A", code 65, starts at 65/128.
            info.uv = Rectf(static_cast<float>(code) / 128.0f, 0.0f, 1.0f / 128.0f, 0.5f);
            info.advance = kGlyphAdvance;
            font->m_CharacterRects.push_back(info);
        }
        TextRendering::CharacterInfo space;
        space.index = 32;
        space.advance = kSpaceAdvance;
        font->m_CharacterRects.push_back(space);
        // Must follow the last change to m_CharacterRects, since the lookup is built from that
        // list.
        font->RebuildCharacterLookup();
        return font;
    }

    // Holds copies of the layout's results, so a test can examine them after the TextLayout inside
    // Lay is gone.
    struct Run
    {
        bool prepared = false;
        bool fits = false;
        std::vector<TextRendering::UIVertex> vertices;
        int32_t vertexCount = 0;
        int32_t kept = 0;
        std::vector<Vector2f> cursors;
        std::vector<float> advances;
        std::vector<TextRendering::UILineInfo> lines;
        std::vector<uint16_t> indices;
        Rectf bounds;
    };

    static TextRendering::TextLayoutSettings Settings(TextRendering::Font* font)
    {
        TextRendering::TextLayoutSettings settings;
        settings.font = font;
        // No height limit by default, so no line is dropped unless a test sets a lower maxHeight.
        settings.maxHeight = std::numeric_limits<float>::max();
        return settings;
    }

    static Run Lay(const std::u16string& text, const TextRendering::TextLayoutSettings& settings)
    {
        Run run;
        // Four vertices for each code unit and four for the end of the text: "AB" needs 2 * 4 + 4
        // = 12. The layout receives a raw pointer into this vector, so it must not be resized
        // afterwards.
        run.vertices.resize(text.size() * 4 + 4);
        TextRendering::TextLayout layout(reinterpret_cast<const uint16_t*>(text.data()),
                                         static_cast<int32_t>(text.size()), settings, run.vertices.data(),
                                         static_cast<int32_t>(run.vertices.size()));
        // Prepare comes before Layout, and the results are read after both. Layout runs even when
        // Prepare returns false, so tests can look at that case too.
        run.prepared = layout.Prepare();
        run.fits = layout.Layout();
        run.vertexCount = layout.GetVertexCount();
        run.kept = layout.GetKeptCharacterCount();
        // Copies just the entries of kept characters, leaving out those past a cut.
        run.cursors.assign(layout.GetCursorPositions().begin(), layout.GetCursorPositions().begin() + run.kept);
        run.advances.assign(layout.GetAdvances().begin(), layout.GetAdvances().begin() + run.kept);
        run.lines = layout.GetLines();
        run.indices = layout.GetIndices(0);
        run.bounds = layout.GetTextBounds();
        return run;
    }
};
// Meshes for the generator cache and a time manager whose frame the test sets.
class TextMeshTest : public TextLayoutTest
{
protected:
    void SetUp() override
    {
        TextLayoutTest::SetUp();
        RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(TimeManager::kClassID, &RegisterClass<TimeManager>, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        Mesh::InitializeClass();
        time = static_cast<TimeManager*>(
            CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kTimeManagerManagerSlot, time);
        // Needs the time manager created above, as SetFrame writes through the time pointer.
        SetFrame(1);
    }

    void TearDown() override
    {
        // Cached meshes are released while the time manager is still installed and before the base
        // class takes down the rest.
        TextRendering::TextMeshGenerator::ReleaseAll();
        TextRendering::SetDefaultFontForTesting(nullptr);
        SetGameManager(kTimeManagerManagerSlot, nullptr);
        TextLayoutTest::TearDown();
    }

    // Sets both frame counts to the same number, so a test moves time by whole frames.
    void SetFrame(int32_t frame) { time->SetFrameCounts(frame, frame); }

    TimeManager* time = nullptr;
};
} // namespace font_test
