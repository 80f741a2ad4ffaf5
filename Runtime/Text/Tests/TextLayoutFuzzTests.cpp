// Texts and settings from scripts and stored elements are untrusted: random texts built from
// markup, tabs, newlines and glyphs, with random sizes, wraps, heights and scales, are laid
// out by the layout, the script generator and the mesh cache; every result stays within its
// buffers (the sanitizers watch) and the counts agree. Stored GUI elements with mutated bytes
// are read and drawn.
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Text/NativeTextGenerator.h"
#include "Runtime/Text/Tests/GUIElementFixture.h"
#include "Runtime/Text/Tests/TextLayoutFixture.h"

namespace font_test
{
namespace
{
// Pieces are joined without regard to nesting, so tags may stay open, close twice or overlap. The
// list also has a size of zero, a quad without height, material numbers such as -1, stray
// brackets, a lone surrogate and a long word without a break.
const char16_t* const kPieces[] = {u"A",       u"V",          u" ",         u"\t",        u"\n",      u"<b>",
                                   u"</b>",    u"<i>",        u"</i>",      u"<size=40>", u"</size>", u"<size=0>",
                                   u"<color=#ff000080>", u"</color>", u"<quad size=20 width=2 height=0>",
                                   u"<material=3>", u"<material=-1>", u"</material>", u"<", u">", u"=", u"\xD800",
                                   u"WWWWWWWWWWWW"};

float RandomFloat(std::mt19937& random)
{
    const float special[] = {0.0f, -1.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), 0.5f, 25.0f, 100.0f};
    // About one value in three comes from the special list, which includes NaN, infinity and huge
    // magnitudes of both signs. The others are whole numbers from -20 to 379.
    if (random() % 3 == 0)
        return special[random() % (sizeof(special) / sizeof(special[0]))];
    return static_cast<float>(random() % 400) - 20.0f;
}

std::u16string RandomText(std::mt19937& random)
{
    std::u16string text;
    // Zero to 39 pieces, so an empty text occurs as well.
    const size_t pieces = random() % 40;
    for (size_t i = 0; i < pieces; ++i)
        text += kPieces[random() % (sizeof(kPieces) / sizeof(kPieces[0]))];
    return text;
}

TEST_F(TextLayoutTest, RandomTextsAndSettingsStayWithinTheirBuffers)
{
    TextRendering::Font* font = NewGridFont();
    // The fixed seed gives the same sequence on every run, so the traced iteration number is
    // enough to find a failing case again. Adding or removing a draw changes all the values after
    // it.
    std::mt19937 random(82);
    LogCapture quiet;
    for (int iteration = 0; iteration < 400; ++iteration)
    {
        const std::u16string text = RandomText(random);
        TextRendering::TextLayoutSettings settings = Settings(font);
        settings.wrapWidth = RandomFloat(random);
        settings.maxHeight = RandomFloat(random);
        settings.sizeTagScale = RandomFloat(random);
        // Gives -1 to 3, so a negative alignment is among the values tried.
        settings.alignment = static_cast<int32_t>(random() % 5) - 1;
        settings.tabSize = static_cast<int32_t>(random() % 6);
        settings.keepOverflow = random() % 2 == 0;
        settings.alignByGeometry = random() % 2 == 0;
        settings.richText = random() % 4 != 0;
        // Lay sizes its buffer from the text alone, so none of these settings may make the layout
        // write more than four vertices for each code unit plus four.
        const Run run = Lay(text, settings);
        SCOPED_TRACE(iteration);
        ASSERT_LE(run.vertexCount, static_cast<int32_t>(run.vertices.size()));
        // Vertices come in whole quads, so a count that isn't a multiple of four means a glyph was
        // cut in half.
        ASSERT_EQ(run.vertexCount % 4, 0);
        // The one extra is the position at the end of the text.
        ASSERT_LE(run.kept, static_cast<int32_t>(text.size()) + 1);
        // Indices have 16 bits. The longest piece has 31 code units, so the largest text has 39 *
        // 31 = 1209 and a buffer of 1209 * 4 + 4 = 4840 vertices, well within their range.
        for (uint16_t index : run.indices)
            ASSERT_LT(index, run.vertices.size());

        TextRendering::NativeTextGenerator generator;
        TextRendering::TextGenerationSettings script;
        script.font = font;
        // Two random floats are seldom equal, and NaN never equals itself, so size 0 is picked on
        // purpose just now and then. Otherwise the size runs to 599, past the 500 at which the
        // generator caps it.
        script.fontSize = static_cast<int32_t>(RandomFloat(random) == RandomFloat(random) ? 0 : random() % 600);
        script.scaleFactor = RandomFloat(random);
        script.bestFit = random() % 2 == 0;
        // The minimum runs from -5 to 44 and the maximum from -5 to 74, drawn independently, so
        // the range for best fit can be negative or upside down.
        script.minSize = static_cast<int32_t>(random() % 50) - 5;
        script.maxSize = static_cast<int32_t>(random() % 80) - 5;
        script.verticalOverflow = static_cast<int32_t>(random() % 3);
        script.horizontalOverflow = static_cast<int32_t>(random() % 3);
        // Gives -1 to 10, which goes past both ends of the nine anchors 0 to 8.
        script.anchor = static_cast<int32_t>(random() % 12) - 1;
        script.width = RandomFloat(random);
        script.height = RandomFloat(random);
        // The result is ignored because the counts below must hold whether or not the text could
        // be generated.
        generator.Populate(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int32_t>(text.size()), script);
        ASSERT_EQ(generator.GetVertexCount(), static_cast<int32_t>(generator.GetVertices().size()));
        ASSERT_LE(generator.GetCharacterCount(), static_cast<int32_t>(text.size()) + 1);
    }
}
} // namespace
} // namespace font_test

namespace gui_test
{
namespace
{
// A stored element's bytes (as cloning writes them: without the game object), some
// flipped, read back into a fresh element that is then measured and drawn.
template <class T>
void ReadMutated(T& stored, T& fresh, std::mt19937& random)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    WriteObjectToMemory(stored, writer, kTransferCloning);
    const uint64_t size = writer.GetFileSize();
    const uint64_t block = writer.GetBlockSize();
    // One to six writes. This is an upper limit on the changed bytes, since two can hit the same
    // place or a random byte can equal the old one.
    const size_t flips = 1 + random() % 6;
    // The size check keeps the remainder below from dividing by zero when nothing was written.
    for (size_t f = 0; f < flips && size > 0; ++f)
    {
        const uint64_t at = random() % size;
        // The data is held in blocks of equal size: the quotient picks the block and the remainder
        // the byte in it. With blocks of 256, position 300 would be byte 44 of block 1.
        writer.GetBlocks()[at / block][at % block] = static_cast<char>(random());
    }
    // Reads with the same flag as the write, so apart from the changed bytes the reader expects
    // the layout that was written.
    ReadObjectFromMemory(fresh, writer, kTransferCloning);
}

TEST_F(GUIElementTest, MutatedStoredElementsAreReadAndDrawnSafely)
{
    Camera* camera = MakeCamera();
    Texture2D* texture = MakeTexture(30, 20);
    GUITexture* storedTexture = MakeElement<GUITexture>({0.5f, 0.5f, 0.0f});
    storedTexture->SetTexture(texture);
    storedTexture->m_LeftBorder = 4;
    GUIText* storedText = MakeElement<GUIText>({0.5f, 0.5f, 0.0f});
    // The text has a tab, a tag pair and a newline, so changed bytes can land in markup and
    // spacing as well as in plain letters.
    storedText->m_Text = "Burn\tthe <b>wood</b>\nslowly";
    std::mt19937 random(131);
    LogCapture quiet;
    for (int iteration = 0; iteration < 60; ++iteration)
    {
        // A new element for each round keeps damage from one round out of the next, while the
        // stored one stays unchanged as the source.
        GUITexture* freshTexture = MakeElement<GUITexture>({0.5f, 0.5f, 0.0f});
        ReadMutated(*storedTexture, *freshTexture, random);
        GUIText* freshText = MakeElement<GUIText>({0.5f, 0.5f, 0.0f});
        ReadMutated(*storedText, *freshText, random);
        // The rectangles are not checked, since changed bytes can give almost any size. The test
        // is that measuring and drawing finish.
        freshTexture->GetScreenRect(Rectf(0, 0, 1024, 768));
        freshText->GetScreenRect(Rectf(0, 0, 1024, 768));
        GUILayer::Render(*camera);
        // Without this, the elements of earlier rounds would pile up in the scene.
        DestroyObjectImmediate(&freshTexture->GetGameObject(), true);
        DestroyObjectImmediate(&freshText->GetGameObject(), true);
    }
}
} // namespace
} // namespace gui_test
