// Screen GUI elements: rectangles, the registry's queue, depth order, hit tests, the
// nine-slice grid, the padded texture scale, DrawGUITexture and the script calls.
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Text/GUIBindings.h"
#include "Runtime/Text/Tests/GUIElementFixture.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace gui_test
{
namespace
{
// The rectangle is centred at position times screen size and measures scale times screen size; the
// inset then moves its corner and adds to its width and height.
TEST_F(GUIElementTest, TextureRectanglesFollowPositionScaleAndInset)
{
    struct Case
    {
        Vector3f position;
        Vector3f scale;
        Rectf inset;
        Rectf expected;
    };
    // In the third case the centre is 256, 384 and the size 512 x 384, so the corner is 0, 192.
    // The inset moves x to 10 and adds 5 to the height, which gives 389. In the second the scale
    // is 0, so the inset alone makes the 64 x 64 square around the screen's centre.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0, 0, 0, 0}, {0, 0, 1024, 768}},
        {{0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}, {-32, -32, 64, 64}, {480, 352, 64, 64}},
        {{0.25f, 0.5f, 0.0f}, {0.5f, 0.5f, 1.0f}, {10, 0, 0, 5}, {10, 192, 512, 389}},
    };
    for (const Case& c : cases)
    {
        GUITexture* element = MakeElement<GUITexture>(c.position, c.scale);
        element->m_PixelInset = c.inset;
        EXPECT_EQ(element->GetScreenRect(Rectf(0, 0, 1024, 768)), c.expected);
    }
}

// The highest z wins among the elements that contain the point, and the order of creation is mixed
// so that it cannot give the same answer.
TEST_F(GUIElementTest, HitTestsTakeTheTopmostElementOfTheMask)
{
    MakeCamera();
    GUITexture* low = MakeElement<GUITexture>({0.5f, 0.5f, 0.0f});
    GUITexture* top = MakeElement<GUITexture>({0.5f, 0.5f, 2.0f});
    MakeElement<GUITexture>({0.5f, 0.5f, 1.0f});
    // Has the highest z of all, so any hit at the centre would return it if its layer were not
    // left out.
    GUITexture* ignored = MakeElement<GUITexture>({0.5f, 0.5f, 5.0f}, {1, 1, 1}, 2);
    GUITexture* left = MakeElement<GUITexture>({0.0f, 0.5f, 3.0f}, {0.0f, 0.0f, 1.0f});
    // With scale 0 at 0, 384, this inset gives a strip from x 0 to 100 over the full height. Its z
    // of 3 puts it above top wherever both contain the point.
    left->m_PixelInset = Rectf(0, -384, 100, 768);
    // Registered elements count only once a layer has rendered.
    EXPECT_EQ(layer->HitTest(Vector2f(512, 384)), nullptr);
    layer->RenderElements();
    struct Case
    {
        Vector2f point;
        GUIElement* expected;
    };
    const Case cases[] = {
        {{512, 384}, top},     // inside all; layer 2 never takes hits
        {{99, 10}, left},      // inside the narrow one, z 3
        {{100, 10}, top},      // its right edge is outside
        {{-1, 10}, nullptr},   // outside the viewport
        {{10, 768}, nullptr},  // the top edge is outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(layer->HitTest(c.point), c.expected) << c.point.x << "," << c.point.y;
    (void)low;
    (void)ignored;
    // Disabling waits for the next rendering too.
    top->SetEnabled(false);
    // The disabled element still answers, because the change is queued and takes effect in the
    // next RenderElements.
    EXPECT_EQ(layer->HitTest(Vector2f(512, 384)), top);
    layer->RenderElements();
    // The element with z 1 is next in depth, but no pointer to it was kept, so the check merely
    // rules top out.
    EXPECT_NE(layer->HitTest(Vector2f(512, 384)), top);
}

// The game object carries a layer and no camera. Rendering must get by without one, and the hit
// test must return null although a full-screen element covers the point 10, 10.
TEST_F(GUIElementTest, ALayerWithoutACameraAnswersNothing)
{
    GameObject* go = CreateGameObject("lonely", "Transform", nullptr);
    auto* lonely = static_cast<GUILayer*>(CreateObjectOfClass(GUILayer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(lonely);
    MakeElement<GUITexture>({0.5f, 0.5f, 0.0f});
    lonely->RenderElements();
    EXPECT_EQ(lonely->HitTest(Vector2f(10, 10)), nullptr);
}

TEST_F(GUIElementTest, ElementsDrawInDepthOrderWithTheirColour)
{
    Camera* camera = MakeCamera();
    Texture2D* texture = MakeTexture(64, 64);
    // Created out of depth order, so that drawing in creation order would fail the colour checks
    // below.
    const float depths[] = {2.0f, 0.0f, 1.0f};
    for (float z : depths)
    {
        GUITexture* element = MakeElement<GUITexture>({0.5f, 0.5f, z});
        element->SetTexture(texture);
        // The red channel tells the elements apart: z 0, 1 and 2 give 0, 0.25 and 0.5, which
        // become 0, 64 and 128 as bytes. The other channels are 0.5 and become 128.
        element->SetColor(ColorRGBAf(z / 4.0f, 0.5f, 0.5f, 0.5f));
    }
    MakeElement<GUITexture>({0.5f, 0.5f, 9.0f}, {1, 1, 1}, 3)->SetTexture(texture);
    // The mask keeps every layer but 3, where the element above lives. With z 9 it would be drawn
    // last and make a fourth draw.
    camera->SetCullingMask(~(1u << 3));
    const bool sRGB = device.GetSRGBWrite();
    // Turned on beforehand so that the check after Render notices if the state is not put back as
    // it was found.
    device.SetSRGBWrite(true);
    GUILayer::Render(*camera);
    EXPECT_TRUE(device.GetSRGBWrite());
    ASSERT_EQ(device.draws.size(), 3u);
    const uint8_t reds[] = {0, 64, 128};
    for (size_t i = 0; i < 3; ++i)
    {
        // An element is drawn as a grid of 4 x 4 vertices; its nine cells take six indices each,
        // hence 54.
        ASSERT_EQ(device.draws[i].vertices.size(), 16u);
        EXPECT_EQ(device.draws[i].vertices[0].color.r, reds[i]) << i;
        EXPECT_EQ(device.draws[i].vertices[0].color.g, 128);
        EXPECT_EQ(device.draws[i].vertices[0].color.a, 128);
        EXPECT_EQ(device.draws[i].indices.size(), 54u);
    }
    device.SetSRGBWrite(sRGB);
    // A disabled layer draws nothing.
    device.draws.clear();
    layer->SetEnabled(false);
    GUILayer::Render(*camera);
    EXPECT_TRUE(device.draws.empty());
}

// Expects the outer edges to be rounded to whole pixels and the borders to be laid inwards from
// them at their own size, so that only the middle cells stretch.
TEST_F(GUIElementTest, NineSliceGridSnapsAndKeepsBordersUnscaled)
{
    GUITexture* element = MakeElement<GUITexture>({0.5f, 0.5f, 0.0f});
    element->m_LeftBorder = 8;
    element->m_RightBorder = 4;
    element->m_TopBorder = 2;
    element->m_BottomBorder = 6;
    TextRendering::GUIQuadGrid grid;
    // Both ends are snapped, not the size: 10.5 + 100 is 110.5 and becomes 111. The inner columns
    // are then 11 + 8 = 19 and 111 - 4 = 107.
    element->BuildGrid(Rectf(10.5f, -10.5f, 100.0f, 50.0f), 32, 16, grid);
    // 10.5 snaps to 11 and -10.5 to -10.
    const float xs[4] = {11, 19, 107, 111};
    // The bottom border comes first as y grows upwards: -10 + 6 = -4. The top edge is -10.5 + 50 =
    // 39.5, snapped to 40, and 40 - 2 = 38.
    const float ys[4] = {-10, -4, 38, 40};
    // Texture coordinates divide the borders by the texture size: 8 / 32 = 0.25 and (32 - 4) / 32
    // = 0.875 across, 6 / 16 = 0.375 and (16 - 2) / 16 = 0.875 upwards.
    const float us[4] = {0.0f, 0.25f, 0.875f, 1.0f};
    const float vs[4] = {0.0f, 0.375f, 0.875f, 1.0f};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(grid.vertices[4 * r + c].position, Vector3f(xs[c], ys[r], 0.0f)) << r << c;
            EXPECT_EQ(grid.vertices[4 * r + c].uv, Vector2f(us[c], vs[r])) << r << c;
        }
    // A cell is two triangles over the vertices v, v + 1, v + 4 and v + 5, where v is its first
    // corner. The last cell starts at row 2, column 2, which is vertex 10, and its indices follow
    // those of eight cells, at 8 * 6 = 48.
    const uint16_t firstCell[6] = {0, 4, 1, 1, 4, 5};
    const uint16_t lastCell[6] = {10, 14, 11, 11, 14, 15};
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(grid.indices[k], firstCell[k]);
        EXPECT_EQ(grid.indices[48 + k], lastCell[k]);
    }
}

// The scale is the share of the padded texture that holds data: 300 / 512 = 0.5859375 and 200 /
// 256 = 0.78125. It is 1 when the size is already a power of two or the device needs no padding.
TEST_F(GUIElementTest, PaddedTexturesSampleOnlyTheirData)
{
    struct Case
    {
        int32_t width;
        int32_t height;
        int32_t npot;
        Vector2f scale;
    };
    // Without non-power-of-two support the device pads 300 x 200 to 512 x 256.
    const Case cases[] = {{300, 200, 0, {0.5859375f, 0.78125f}}, {256, 256, 0, {1, 1}}, {300, 200, 2, {1, 1}}};
    for (const Case& c : cases)
    {
        // Set before the texture is made, since its padding follows from this value. The fixture
        // resets the caps after the test.
        GetGraphicsCaps().npotSupport = c.npot;
        Texture2D* texture = MakeTexture(c.width, c.height);
        GUITexture* element = MakeElement<GUITexture>({0.5f, 0.5f, 0.0f});
        element->SetTexture(texture);
        EXPECT_EQ(element->GetTextureScale(), c.scale) << c.width << "x" << c.height << " npot " << c.npot;
    }
}

TEST_F(GUIElementTest, DrawGUITextureQuadsGridsAndRefusals)
{
    Texture2D* texture = MakeTexture(32, 16);
    const ColorRGBA32 color(1, 2, 3, 4);
    // The source rectangle takes the right half of the texture, so u runs from 0.5 to 1 while v
    // covers the full height.
    TextRendering::DrawGUITexture(Rectf(10, 20, 100, 50), texture, Rectf(0.5f, 0.0f, 0.5f, 1.0f), 0, 0, 0, 0, color,
                                  nullptr);
    ASSERT_EQ(device.draws.size(), 1u);
    const auto& quad = device.draws[0];
    ASSERT_EQ(quad.vertices.size(), 4u);
    // The source's first row lies at the rectangle's y + height.
    EXPECT_EQ(quad.vertices[0].position, Vector3f(10, 70, 0));
    EXPECT_EQ(quad.vertices[0].uv, Vector2f(0.5f, 0.0f));
    EXPECT_EQ(quad.vertices[3].position, Vector3f(110, 20, 0));
    EXPECT_EQ(quad.vertices[3].uv, Vector2f(1.0f, 1.0f));
    // The two triangles share the edge between vertices 1 and 2.
    EXPECT_EQ(quad.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(quad.vertices[1].color.a, 4);

    // The borders are given as left 8, right 4, top 2 and bottom 6, and choosing this overload
    // yields the 16-vertex grid in place of the quad.
    TextRendering::DrawGUITexture(Rectf(10, 20, 100, 50), texture, 8, 4, 2, 6, color, nullptr);
    ASSERT_EQ(device.draws.size(), 2u);
    ASSERT_EQ(device.draws[1].vertices.size(), 16u);
    // Vertex 5 is row 1, column 1, the inner corner of the first cell. Its x is 10 + 8 = 18, and
    // its y counts back from the far edge, 70 - 6 = 64, as y runs the other way here than in
    // BuildGrid.
    EXPECT_EQ(device.draws[1].vertices[5].position, Vector3f(18, 64, 0));
    EXPECT_EQ(device.draws[1].vertices[5].uv, Vector2f(0.25f, 0.375f));

    LogCapture log;
    TextRendering::DrawGUITexture(Rectf(0, 0, 10, 10), nullptr, color, nullptr);
    EXPECT_TRUE(log.Has("DrawGUITexture: texture is null"));
    // Made without InitTexture, so it has no image. The count of 2 below covers both refusals,
    // this one and the null texture.
    Texture2D* empty = static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    TextRendering::DrawGUITexture(Rectf(0, 0, 10, 10), empty, 1, 1, 1, 1, color, nullptr);
    EXPECT_EQ(device.draws.size(), 2u);
}

// Calls the script entry points with wrapped objects and checks the outcome on the native side.
TEST_F(GUIElementTest, ScriptCallsReachTheElements)
{
    MakeCamera();
    GUITexture* element = MakeElement<GUITexture>({0.5f, 0.5f, 0.0f});
    ScriptingTests::FakeEngineWrapper wrapper(element);
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    GUITexture_CUSTOM_INTERNAL_set_color(wrapper.Ref(), &color);
    ColorRGBAf read;
    GUITexture_CUSTOM_INTERNAL_get_color(wrapper.Ref(), &read);
    EXPECT_EQ(read, color);
    Texture2D* texture = MakeTexture(8, 8);
    ScriptingTests::FakeEngineWrapper textureWrapper(texture);
    GUITexture_CUSTOM_set_texture(wrapper.Ref(), textureWrapper.Ref());
    EXPECT_EQ(element->GetTexture(), texture);
    // A null script reference clears the texture rather than leaving the old one.
    GUITexture_CUSTOM_set_texture(wrapper.Ref(), nullptr);
    EXPECT_EQ(element->GetTexture(), nullptr);

    // With all four borders 0, one draw must still come out, and its first vertex must carry the
    // colour unchanged.
    GUIDrawTextureArguments arguments{Rectf(0, 0, 4, 4), textureWrapper.Ref(), Rectf(0, 0, 1, 1), 0, 0, 0, 0,
                                      ColorRGBA32(9, 9, 9, 9), nullptr};
    Graphics_CUSTOM_DrawTexture(&arguments);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].vertices[0].color.r, 9);
}
} // namespace
} // namespace gui_test

namespace gui_test
{
namespace
{
// The seed corpus of the GUI element fields fuzz entry (Tests/Fuzz/Corpus/GUIElementFields;
// rewritten with TALVO_WRITE_FUZZ_SEEDS): a nine-sliced texture and an anchored text, each
// through every reader. Every seed reads back whole.
TEST_F(GUIElementTest, FieldsFuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Text", "GUIElementFields");
    GUITexture* texture = MakeElement<GUITexture>({0.5f, 0.5f, 0.0f});
    texture->SetTexture(MakeTexture(32, 16));
    texture->m_PixelInset = Rectf(-20.0f, -10.0f, 40.0f, 20.0f);
    texture->m_LeftBorder = 4;
    texture->m_RightBorder = 4;
    texture->m_TopBorder = 2;
    texture->m_BottomBorder = 6;
    GUIText* text = MakeElement<GUIText>({0.25f, 0.75f, 0.0f});
    text->m_Text = "Burn <b>here</b>\n\tand here";
    text->m_Anchor = 4;
    text->m_Alignment = 1;
    text->m_LineSpacing = 1.5f;
    // The order fixes the kind numbers written into the seeds: texture 0 and text 1, as the fuzz
    // entry counts them.
    const std::pair<const char*, GUIElement*> sources[] = {{"texture", texture}, {"text", text}};
    const char* const readers[] = {"", "-swapped", "-tree"};
    int kind = 0;
    for (const auto& [name, source] : sources)
    {
        const dynamic_array<uint8_t> bytes = WriteFields(*source);
        GUIElement* read = kind == 0 ? static_cast<GUIElement*>(MakeElement<GUITexture>({0, 0, 0}))
                                     : static_cast<GUIElement*>(MakeElement<GUIText>({0, 0, 0}));
        // Taken before the read, which replaces the copy's owner by the stored one.
        GameObject* reader = read->GetGameObjectPtr();
        EXPECT_TRUE(ReadFields(*read, bytes)) << name;
        // The stored owner is the source's object, which does not list the copy.
        read->SetGameObjectInternal(reader);
        // From here on the name means the reader number and hides the game object above. The first
        // byte undoes the entry's arithmetic: a text with reader 2 gives 1 * 3 + 2 = 5, and 5 / 3
        // is 1 with remainder 2. The field bytes are the same for all three readers.
        for (uint8_t reader = 0; reader < 3; ++reader)
        {
            // References mapped onto the entry's texture, font and material.
            std::vector<uint8_t> input = {static_cast<uint8_t>(kind * 3 + reader), 3};
            input.insert(input.end(), bytes.begin(), bytes.end());
            // The suffix follows the reader number, which makes six seeds, from texture to
            // text-tree.
            seeds.Add(std::string(name) + readers[reader], input);
        }
        ++kind;
    }
    // Expected to succeed in a plain run too, when no rewriting was asked for.
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace
} // namespace gui_test
