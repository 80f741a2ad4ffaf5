/*
 * Checks the meshes, preferred sizes and raycast answers that Image and RawImage compute, with
 * sprite and texture calls answered by stubs. The stubs look up records in static maps keyed by
 * object; MakeSprite creates a sprite together with its records, and a test may then edit those
 * records in place. Mesh tests set properties, call Populate to refill one shared vertex helper,
 * and read the vertices back through Vertex. The hit test calls AcceptsRaycastAt instead and
 * inspects the UV points that the pixel stub collected. The maps and samples are static, so
 * TearDown empties them between tests.
 */
#include <cmath>

#include "Managed/TalvoEngine.UI/Image.h"
#include "Managed/TalvoEngine.UI/Tests/UiTestWorld.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"
#include "Managed/TalvoEngine/TalvoException.h"

namespace UiTests
{
namespace
{
using ManagedTests::Stub;

// What the sprite stubs answer for one sprite. MakeSprite fills it by position, so the order of
// the members matters.
struct FakeSprite
{
    Rect rect{0.0f, 0.0f, 100.0f, 100.0f};
    // Left, bottom, right and top, in that order: the inner UV stub divides x and z by the width,
    // y and w by the height.
    Vector4 border{0.0f, 0.0f, 0.0f, 0.0f};
    float pixelsPerUnit = 100.0f;
    // When false, reading the texture rectangle raises; the other sprite calls still answer.
    bool rectanglePacked = true;
    Texture2D* texture = nullptr;
};

// What the texture stubs answer for one texture. The pixel stub returns the same alpha at every
// point, so only the recorded UV shows where a sample was taken.
struct FakeTexture
{
    int32_t width = 100;
    int32_t height = 100;
    bool readable = true;
    float alpha = 1.0f;
};

// The stubs read both maps with at(), which throws for an object that was never registered instead
// of quietly inserting a default record.
std::map<const System::Object*, FakeSprite> s_Sprites;
std::map<const System::Object*, FakeTexture> s_Textures;
std::vector<Vector2> s_Samples;

class UiImageTest : public UiWorldTest
{
protected:
    void SetUp() override
    {
        // The base world comes first, and the stubs are in place before the Image is created, so
        // sprite calls made from then on are answered.
        UiWorldTest::SetUp();
        InstallSprites();
        go = MakeRectObject("Image", nullptr, Vector2(100.0f, 100.0f));
        image = Add<Image>(go);
        vh = aot::New<VertexHelper>();
    }
    void TearDown() override
    {
        // The keys are raw addresses, so a leftover entry could match a later test's object.
        // Leftover samples would break the check that no pixel has been read yet.
        s_Sprites.clear();
        s_Textures.clear();
        s_Samples.clear();
        UiWorldTest::TearDown();
    }

    static void InstallSprites()
    {
        Stub<"TalvoEngine.Sprite::INTERNAL_get_rect(TalvoEngine.Rect&)", void(Sprite*, Rect*)>::Set(
            [](Sprite* s, Rect* out) { *out = s_Sprites.at(s).rect; });
        Stub<"TalvoEngine.Sprite::INTERNAL_get_border(TalvoEngine.Vector4&)", void(Sprite*, Vector4*)>::Set(
            [](Sprite* s, Vector4* out) { *out = s_Sprites.at(s).border; });
        Stub<"TalvoEngine.Sprite::get_pixelsPerUnit()", float(Sprite*)>::Set([](Sprite* s) { return s_Sprites.at(s).pixelsPerUnit; });
        Stub<"TalvoEngine.Sprite::get_texture()", Texture2D*(Sprite*)>::Set([](Sprite* s) { return s_Sprites.at(s).texture; });
        Stub<"TalvoEngine.Sprite::INTERNAL_get_textureRect(TalvoEngine.Rect&)", void(Sprite*, Rect*)>::Set([](Sprite* s, Rect* out) {
            if (!s_Sprites.at(s).rectanglePacked)
                aot::Raise(aot::New<TalvoException>(System::String::New("Sprite is not rectangle-packed. TextureRect is invalid.")));
            *out = s_Sprites.at(s).rect;
        });
        // The whole texture is the sprite: outer (0, 0, 1, 1), inner inset by the border.
        Stub<"TalvoEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV(TalvoEngine.Sprite,TalvoEngine.Vector4&)", void(Sprite*, Vector4*)>::Set(
            [](Sprite*, Vector4* out) { *out = Vector4(0.0f, 0.0f, 1.0f, 1.0f); });
        Stub<"TalvoEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV(TalvoEngine.Sprite,TalvoEngine.Vector4&)", void(Sprite*, Vector4*)>::Set(
            [](Sprite* s, Vector4* out) {
                // For a 100 by 100 sprite with borders of 40 this gives (0.4, 0.4, 0.6, 0.6).
                const FakeSprite& f = s_Sprites.at(s);
                float w = f.rect.m_Width, h = f.rect.m_Height;
                *out = Vector4(f.border.x / w, f.border.y / h, 1.0f - f.border.z / w, 1.0f - f.border.w / h);
            });
        Stub<"TalvoEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding(TalvoEngine.Sprite,TalvoEngine.Vector4&)", void(Sprite*, Vector4*)>::Set(
            [](Sprite*, Vector4* out) { *out = Vector4(0.0f, 0.0f, 0.0f, 0.0f); });
        // The smallest size is the sum of opposite borders in pixels; borders of 4, 6, 8 and 10
        // give 12 by 16.
        Stub<"TalvoEngine.Sprites.DataUtility::Internal_GetMinSize(TalvoEngine.Sprite,TalvoEngine.Vector2&)", void(Sprite*, Vector2*)>::Set(
            [](Sprite* s, Vector2* out) {
                const FakeSprite& f = s_Sprites.at(s);
                *out = Vector2(f.border.x + f.border.z, f.border.y + f.border.w);
            });
        Stub<"TalvoEngine.Texture::Internal_GetWidth(TalvoEngine.Texture)", int32_t(Texture*)>::Set([](Texture* t) { return s_Textures.at(t).width; });
        Stub<"TalvoEngine.Texture::Internal_GetHeight(TalvoEngine.Texture)", int32_t(Texture*)>::Set([](Texture* t) { return s_Textures.at(t).height; });
        Stub<"TalvoEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear(TalvoEngine.Texture2D,System.Single,System.Single,TalvoEngine.Color&)",
             void(Texture2D*, float, float, Color*)>::Set([](Texture2D* t, float u, float v, Color* out) {
            // Raises before anything is recorded, so a failed read leaves no sample behind.
            if (!s_Textures.at(t).readable)
                aot::Raise(aot::New<TalvoException>(System::String::New("Texture 'Atlas' is not readable.")));
            s_Samples.push_back(Vector2(u, v));
            *out = Color(1.0f, 1.0f, 1.0f, s_Textures.at(t).alpha);
        });
    }

    // Registers a new sprite and its own texture. The texture record stays 100 by 100 whatever
    // rectangle is passed; a test that needs other values edits the record afterwards.
    Sprite* MakeSprite(Rect rect, Vector4 border = Vector4(0.0f, 0.0f, 0.0f, 0.0f))
    {
        auto* texture = MakeAsset<Texture2D>("Atlas");
        s_Textures[texture] = FakeTexture{};
        auto* sprite = MakeAsset<Sprite>("Sprite");
        s_Sprites[sprite] = FakeSprite{rect, border, 100.0f, true, texture};
        return sprite;
    }

    // Calls the mesh builder directly, without going through a canvas frame. Each call replaces
    // the helper's contents: the nine-slice test expects 36 vertices and then 32, not 68.
    void Populate() { image->OnPopulateMesh(vh); }
    // The index must be below the current vertex count, which is why the tests mostly assert the
    // count first. In an unfilled quad, vertex 0 is the lower left corner and vertex 2 the upper
    // right.
    UIVertex Vertex(int32_t i)
    {
        UIVertex v{};
        vh->ReadVertex(v, i);
        return v;
    }
    // Compares x and y only; the index serves just to label a failure.
    static void ExpectNear(Vector3 actual, float x, float y, int32_t i)
    {
        EXPECT_NEAR(actual.x, x, 1e-4f) << "vertex " << i;
        EXPECT_NEAR(actual.y, y, 1e-4f) << "vertex " << i;
    }

    GameObject* go;
    Image* image;
    VertexHelper* vh;
};

TEST_F(UiImageTest, NineSliceScalesBordersAndSkipsTheCentreOnRequest)
{
    // The borders need 40 + 40 = 80 but the width is 60, so they shrink by 60 / 80 to 30 each. The
    // height of 100 has room for 80, so the rows stay at -50, -10, 10 and 50.
    RectOf(go)->set_sizeDelta(Vector2(60.0f, 100.0f));
    image->set_sprite(MakeSprite(Rect(0.0f, 0.0f, 100.0f, 100.0f), Vector4(40.0f, 40.0f, 40.0f, 40.0f)));
    image->set_drawMode(ImageDrawMode::NineSlice);
    Populate();
    // Nine quads of four vertices: the centre column is emitted even though its width is 0.
    ASSERT_EQ(vh->get_vertexCount(), 36);
    // Columns at -30, 0, 0, 30: both horizontal borders scaled to 30, no centre width.
    ExpectNear(Vertex(0).position, -30.0f, -50.0f, 0);
    ExpectNear(Vertex(2).position, 0.0f, -10.0f, 2);
    // Index 34 is the third vertex of the ninth quad, the upper right corner of the whole image.
    ExpectNear(Vertex(35 - 1).position, 30.0f, 50.0f, 34);
    // The UV keeps the sprite's own border, 40 / 100, although the drawn border shrank to 30.
    EXPECT_NEAR(Vertex(2).uv0.x, 0.4f, 1e-6f);
    EXPECT_EQ(vh->get_indexCount(), 54);

    image->set_fillSliceCenter(false);
    Populate();
    EXPECT_EQ(vh->get_vertexCount(), 32);

    // Without a border nine-slice stretches, aspect ignored.
    image->set_sprite(MakeSprite(Rect(0.0f, 0.0f, 50.0f, 100.0f)));
    image->set_keepAspect(true);
    Populate();
    ASSERT_EQ(vh->get_vertexCount(), 4);
    ExpectNear(Vertex(0).position, -30.0f, -50.0f, 0);
    ExpectNear(Vertex(2).position, 30.0f, 50.0f, 2);
}

TEST_F(UiImageTest, RadialAndLinearFills)
{
    // Shape, start and direction are not set here, so this part relies on the values a new Image
    // starts with.
    image->set_sprite(MakeSprite(Rect(0.0f, 0.0f, 100.0f, 100.0f)));
    image->set_drawMode(ImageDrawMode::Fill);
    image->set_fillFraction(0.5f);
    Populate();
    // Full radial from the bottom, clockwise: the two left quarters whole, nothing right.
    ASSERT_EQ(vh->get_vertexCount(), 8);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_LE(Vertex(i).position.x, 0.0f) << i;
    ExpectNear(Vertex(0).position, -50.0f, -50.0f, 0);
    ExpectNear(Vertex(6).position, 0.0f, 50.0f, 6);

    // A quarter turn's quarter on a unit square, counter-clockwise from the bottom left.
    RectOf(go)->set_sizeDelta(Vector2(1.0f, 1.0f));
    // With the pivot in the lower left corner the unit square spans 0 to 1, so positions read as
    // fractions of the side.
    RectOf(go)->set_pivot(Vector2(0.0f, 0.0f));
    image->set_fillShape(ImageFillShape::QuarterRadial);
    image->set_fillsClockwise(false);
    image->set_fillFraction(0.25f);
    Populate();
    ASSERT_EQ(vh->get_vertexCount(), 4);
    ExpectNear(Vertex(0).position, 0.0f, 0.0f, 0);
    // A quarter of 90 degrees is 22.5 degrees, and the edge meets the right side at tan(22.5) =
    // 0.41421. Vertices 1 and 2 coincide there, which folds the quad into a triangle.
    ExpectNear(Vertex(1).position, 1.0f, 0.41421f, 1);
    ExpectNear(Vertex(2).position, 1.0f, 0.41421f, 2);
    ExpectNear(Vertex(3).position, 1.0f, 0.0f, 3);

    // A fraction this close to zero yields no mesh at all, not a sliver.
    image->set_fillFraction(0.0005f);
    Populate();
    EXPECT_EQ(vh->get_vertexCount(), 0);

    image->set_fillShape(ImageFillShape::Horizontal);
    // Start 1 fills from the right, so a quarter covers x from 0.75 to 1 and the UVs are cut to
    // match. It has to follow set_fillShape, which resets the start when the shape changes.
    image->set_fillStart(1);
    image->set_fillFraction(0.25f);
    Populate();
    ASSERT_EQ(vh->get_vertexCount(), 4);
    ExpectNear(Vertex(0).position, 0.75f, 0.0f, 0);
    EXPECT_NEAR(Vertex(0).uv0.x, 0.75f, 1e-6f);
    EXPECT_NEAR(Vertex(2).uv0.x, 1.0f, 1e-6f);
}

TEST_F(UiImageTest, FillStartIsTakenModuloFour)
{
    image->set_sprite(MakeSprite(Rect(0.0f, 0.0f, 100.0f, 100.0f)));
    image->set_drawMode(ImageDrawMode::Fill);
    image->set_fillFraction(0.3f);
    for (ImageFillShape shape : {ImageFillShape::QuarterRadial, ImageFillShape::HalfRadial, ImageFillShape::FullRadial})
    {
        image->set_fillShape(shape);
        std::vector<Vector3> expected;
        image->set_fillStart(1);
        Populate();
        for (int32_t i = 0; i < vh->get_vertexCount(); ++i)
            expected.push_back(Vertex(i).position);
        // All four are 1 modulo 4 once negatives are wrapped upwards: 5 - 4, -3 + 4, -7 + 8, and
        // 2147483645 - 4 * 536870911. The last is 2 below the int32 maximum, so adding an offset
        // of 3 or more before reducing it would overflow.
        for (int32_t start : {5, -3, -7, 2147483645})
        {
            image->set_fillStart(start);
            Populate();
            // Stops on a different count, since the loop below indexes the expected positions by
            // vertex.
            ASSERT_EQ(vh->get_vertexCount(), static_cast<int32_t>(expected.size())) << start;
            for (int32_t i = 0; i < vh->get_vertexCount(); ++i)
                EXPECT_EQ(Vertex(i).position, expected[static_cast<size_t>(i)]) << start << " " << i;
        }
    }

    // Changing the shape resets the start; the same shape changes nothing.
    image->set_fillStart(3);
    // The loop above ended on FullRadial, so this is the unchanged case.
    image->set_fillShape(ImageFillShape::FullRadial);
    EXPECT_EQ(image->get_fillStart(), 3);
    image->set_fillShape(ImageFillShape::Vertical);
    EXPECT_EQ(image->get_fillStart(), 0);
}

TEST_F(UiImageTest, TilesCoverTheInnerPartAndStayUnderTheVertexLimit)
{
    // An inner width of 0: one column over the whole inner width.
    RectOf(go)->set_sizeDelta(Vector2(300.0f, 100.0f));
    // Borders of 50 + 50 use up the sprite's width of 100. The inner part of the rectangle runs
    // from -150 + 50 to 150 - 50, which the single column spans.
    image->set_sprite(MakeSprite(Rect(0.0f, 0.0f, 100.0f, 100.0f), Vector4(50.0f, 0.0f, 50.0f, 0.0f)));
    image->set_drawMode(ImageDrawMode::Tile);
    image->set_fillSliceCenter(true);
    Populate();
    ExpectNear(Vertex(0).position, -100.0f, -50.0f, 0);
    ExpectNear(Vertex(2).position, 100.0f, 50.0f, 2);

    // Borders wider than the sprite: the negative tile counts as none, no endless loop.
    s_Sprites.at(image->get_sprite()).border = Vector4(80.0f, 80.0f, 80.0f, 80.0f);
    Populate();
    EXPECT_GT(vh->get_vertexCount(), 0);
    // No rows are left between the fitted vertical borders; the bottom pieces come first.
    ExpectNear(Vertex(0).position, -70.0f, -50.0f, 0);

    // A tiny tile in a huge rectangle: the tiles grow so the mesh stays under the vertex
    // helper's limit (65000 and more are refused).
    RectOf(go)->set_sizeDelta(Vector2(20000.0f, 20000.0f));
    // The tile is 2 - 0.5 - 0.5 = 1 unit wide, so unscaled tiling would need about 20000 * 20000
    // quads, some 1.6 billion vertices.
    image->set_sprite(MakeSprite(Rect(0.0f, 0.0f, 2.0f, 2.0f), Vector4(0.5f, 0.5f, 0.5f, 0.5f)));
    Populate();
    EXPECT_GT(vh->get_vertexCount(), 4);
    EXPECT_LT(vh->get_vertexCount(), 65000);
}

TEST_F(UiImageTest, SpritesWithoutAreaDrawNothing)
{
    // One zero side is enough. Keep-aspect is switched on as well, so the degenerate ratio of 0 to
    // 64 is covered in each mode.
    image->set_sprite(MakeSprite(Rect(0.0f, 0.0f, 0.0f, 64.0f)));
    for (ImageDrawMode mode : {ImageDrawMode::Stretch, ImageDrawMode::NineSlice, ImageDrawMode::Tile, ImageDrawMode::Fill})
    {
        image->set_drawMode(mode);
        image->set_keepAspect(true);
        Populate();
        EXPECT_EQ(vh->get_vertexCount(), 0) << static_cast<int>(mode);
    }
    // No sprite at all: the plain quad.
    image->set_sprite(nullptr);
    Populate();
    EXPECT_EQ(vh->get_vertexCount(), 4);
}

TEST_F(UiImageTest, NativeAndPreferredSizes)
{
    image->set_sprite(MakeSprite(Rect(0.0f, 0.0f, 64.0f, 32.0f), Vector4(4.0f, 6.0f, 8.0f, 10.0f)));
    // At 200 pixels per unit the sizes halve: 64 by 32 becomes 32 by 16.
    s_Sprites.at(image->get_sprite()).pixelsPerUnit = 200.0f;
    image->MatchNativeSize();
    EXPECT_EQ(RectOf(go)->get_sizeDelta(), Vector2(32.0f, 16.0f));
    EXPECT_EQ(image->get_widthPreferred(), 32.0f);
    image->set_drawMode(ImageDrawMode::NineSlice);
    // Nine-slice prefers the smallest size that holds the borders: (4 + 8) / 2 = 6 wide and (6 +
    // 10) / 2 = 8 high.
    EXPECT_EQ(image->get_widthPreferred(), 6.0f);
    EXPECT_EQ(image->get_heightPreferred(), 8.0f);
    EXPECT_EQ(image->get_widthFlexible(), -1.0f);

    auto* raw = Add<RawImage>(MakeRectObject("Raw"));
    auto* texture = MakeAsset<Texture2D>("Photo");
    s_Textures[texture] = FakeTexture{256, 128, true, 1.0f};
    raw->set_texture(texture);
    // The native size counts only the shown region: 256 * 0.5 by 128 * 1, so 128 by 128.
    raw->set_uvRegion(Rect(0.0f, 0.0f, 0.5f, 1.0f));
    raw->MatchNativeSize();
    EXPECT_EQ(RectOf(raw->get_gameObject())->get_sizeDelta(), Vector2(128.0f, 128.0f));
    raw->OnPopulateMesh(vh);
    ASSERT_EQ(vh->get_vertexCount(), 4);
    EXPECT_EQ(Vertex(2).uv0, Vector2(0.5f, 1.0f));
}

TEST_F(UiImageTest, AlphaHitTest)
{
    Sprite* sprite = MakeSprite(Rect(0.0f, 0.0f, 100.0f, 100.0f));
    image->set_sprite(sprite);
    // With the initial threshold the point is accepted without reading a pixel.
    EXPECT_TRUE(image->AcceptsRaycastAt(Vector2(10.0f, 10.0f), nullptr));
    EXPECT_TRUE(s_Samples.empty());

    image->set_hitAlphaThreshold(0.5f);
    s_Textures.at(sprite->get_texture()).alpha = 0.25f;
    // The rectangle runs from -50 to 50, so (25, -25) lies 75 and 25 units from its lower left
    // corner, giving UV (0.75, 0.25). The alpha of 0.25 is below the threshold of 0.5.
    EXPECT_FALSE(image->AcceptsRaycastAt(Vector2(25.0f, -25.0f), nullptr));
    ASSERT_EQ(s_Samples.size(), 1u);
    EXPECT_NEAR(s_Samples[0].x, 0.75f, 1e-6f);
    EXPECT_NEAR(s_Samples[0].y, 0.25f, 1e-6f);
    // An alpha equal to the threshold is accepted.
    s_Textures.at(sprite->get_texture()).alpha = 0.5f;
    EXPECT_TRUE(image->AcceptsRaycastAt(Vector2(25.0f, -25.0f), nullptr));

    s_Textures.at(sprite->get_texture()).readable = false;
    EXPECT_TRUE(image->AcceptsRaycastAt(Vector2(0.0f, 0.0f), nullptr));
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Error: The image's alpha hit test cannot read its texture: Texture 'Atlas' is not "
                                                  "readable. The point is accepted."});
    // The packing error is caught and logged the same way, not thrown at the raycaster.
    s_Sprites.at(sprite).rectanglePacked = false;
    // The texture is still unreadable, yet the packing message is the one expected: the texture
    // rectangle is read before any pixel.
    EXPECT_TRUE(image->AcceptsRaycastAt(Vector2(0.0f, 0.0f), nullptr));
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Error: The image's alpha hit test cannot read the sprite's texture rectangle: Sprite "
                                                  "is not rectangle-packed. TextureRect is invalid. The point is accepted."});
}

TEST_F(UiImageTest, StoredValuesAreBroughtIntoRange)
{
    // Horizontal and vertical shapes have starts 0 and 1, radial ones 0 to 3. A stored start
    // outside its range becomes 0 and is not wrapped: -1 gives 0, not 3. Fractions are clamped to
    // 0 through 1.
    struct Case
    {
        ImageFillShape shape;
        int32_t start;
        float fraction;
        int32_t expectedStart;
        float expectedFraction;
    } cases[] = {
        {ImageFillShape::Horizontal, 2, 1.5f, 0, 1.0f}, {ImageFillShape::Vertical, 1, -0.5f, 1, 0.0f},
        {ImageFillShape::FullRadial, 3, 0.5f, 3, 0.5f}, {ImageFillShape::HalfRadial, 4, 0.5f, 0, 0.5f},
        {ImageFillShape::QuarterRadial, -1, 0.5f, 0, 0.5f},
    };
    for (const Case& c : cases)
    {
        // Writes the fields directly, because the setters would adjust the values:
        // set_fillFraction clamps and set_fillShape can reset the start.
        image->m_FillShape = c.shape;
        image->m_FillStart = c.start;
        image->m_FillFraction = c.fraction;
        image->OnAfterDeserialize();
        EXPECT_EQ(image->get_fillStart(), c.expectedStart) << c.start;
        EXPECT_EQ(image->get_fillFraction(), c.expectedFraction) << c.fraction;
    }
    image->set_fillFraction(3.0f);
    EXPECT_EQ(image->get_fillFraction(), 1.0f);
}
} // namespace
} // namespace UiTests
