// Meshes of sprites made at run time: quads, traced outlines on textures with an alpha
// shape, the pixel bounds, and what happens when the pixels cannot be had.
#include "Runtime/Sprites/Tests/SpriteTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Culling/SpriteOutline.h"

using namespace sprite_test;

namespace
{
// Compared as a whole string, so it has to match the text in GenerateSpriteOutlineMesh exactly.
constexpr const char* kUnreadableMessage = "Sprite outline generation failed - could not read texture pixel data. Did "
                                           "you forget to make the texture readable?";

Vector3f Pos(Sprite& sprite, size_t i)
{
    return sprite.GetRenderData().GetSharedData()->vertices[i].pos;
}

// The mesh the geometry library makes of a pixel block, as the sprite must store it:
// indices reversed, points moved to the pivot and scaled.
void ExpectedTracedMesh(const std::vector<ColorRGBA32>& block, int width, int height, int grow, float cx, float cy,
                        float s, std::vector<Vector3f>& positions, std::vector<uint16_t>& indices,
                        Rectf* bounds = nullptr)
{
    // A failing ASSERT returns from this helper only, which is why it is void and hands its
    // results back by reference; the calling test carries on.
    OutlineSet set;
    // Tolerance 0, hole detection on, simplify mode 1 and detail -1 have to agree with the
    // settings the sprite traces with, or the comparisons fail.
    ASSERT_TRUE(GenerateOutline(set, block.data(), block.size(), width, height, 0, 1, grow, 1, -1.0f, 1.0f));
    dynamic_array<Vector2f> points(kMemTempAlloc);
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    ASSERT_TRUE(TessellateOutlines(set, points, triangles, true));
    if (bounds != nullptr)
    {
        ASSERT_TRUE(GetOutlinesBounds(set, *bounds));
    }
    // Reversing the whole list flips the winding of each triangle and also the order of the
    // triangles: 0 1 2 2 3 0 becomes 0 3 2 2 1 0.
    indices.assign(triangles.rbegin(), triangles.rend());
    positions.clear();
    // cx and cy are the pivot in block pixels. With cx 64 and s 50, a point at pixel 89 lands at
    // (89 - 64) / 50 = 0.5 units.
    for (const Vector2f& p : points)
        positions.push_back(Vector3f((p.x - cx) / s, (p.y - cy) / s, 0.0f));
}

// The block of a shape texture (opaque inside [x0, x1) x [y0, y1)).
std::vector<ColorRGBA32> ShapeBlock(int width, int height, int x0, int y0, int x1, int y1)
{
    // Rows follow one another from y = 0 with no gap, the same layout as the block the mesher cuts
    // out of the texture.
    std::vector<ColorRGBA32> block(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            block[static_cast<size_t>(y) * width + x] =
                ColorRGBA32(255, 255, 255, x >= x0 && x < x1 && y >= y0 && y < y1 ? 255 : 0);
    return block;
}

// Copies the positions alone, so that a comparison does not depend on whether the texture
// coordinates have been filled yet.
std::vector<Vector3f> Positions(Sprite& sprite)
{
    std::vector<Vector3f> out;
    for (const SpriteVertex& v : sprite.GetRenderData().GetSharedData()->vertices)
        out.push_back(v.pos);
    return out;
}
} // namespace

TEST_F(SpriteTest, QuadCornersFollowThePivot)
{
    Texture2D* texture = NewShapeTexture(64, 64, 0, 0, 64, 64);
    Sprite* centred = NewSprite();
    centred->Initialize(texture, Rectf(4, 8, 40, 20), Vector2f(0.5f, 0.5f), 0, kSpriteMeshFullRect, Vector4f(), 10.0f);
    EXPECT_EQ(centred->GetOffset(), Vector2f::zero);
    ASSERT_EQ(Mesh(*centred).vertices.size(), 4u);
    // At 10 pixels per unit, the 40 x 20 rectangle is 4 x 2 units, so a centred pivot puts the
    // corners at plus or minus 2 and 1.
    EXPECT_EQ(Pos(*centred, 0), Vector3f(-2, 1, 0)) << "upper-left";
    EXPECT_EQ(Pos(*centred, 1), Vector3f(2, 1, 0)) << "upper-right";
    EXPECT_EQ(Pos(*centred, 2), Vector3f(-2, -1, 0)) << "lower-left";
    EXPECT_EQ(Pos(*centred, 3), Vector3f(2, -1, 0)) << "lower-right";
    // The two triangles share the edge between corners 1 and 2, and both run clockwise with y
    // pointing up.
    EXPECT_EQ(Indices(*centred), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    const SpriteRenderData& rd = centred->GetRenderData();
    // Scale, then the pivot in texture pixels: 4 + 40 / 2 = 24 and 8 + 20 / 2 = 18. The left edge
    // at -2 maps back to -2 * 10 + 24 = 4.
    EXPECT_EQ(rd.uvTransform, Vector4f(10, 24, 10, 18));
    EXPECT_EQ(rd.textureRect, Rectf(4, 8, 40, 20));
    EXPECT_EQ(rd.textureRectOffset, Vector2f::zero);
    EXPECT_EQ(rd.settingsRaw & kSpriteMeshTypeTightBit, 0u);
    // Initialize only raises the flag; the coordinates are not final until the sprite is awoken.
    EXPECT_TRUE(rd.IsUVUpdatePending());
    EXPECT_FALSE(centred->GetIsPolygon());

    Sprite* corner = NewSprite();
    corner->Initialize(texture, Rectf(4, 8, 40, 20), Vector2f(0, 0), 0, kSpriteMeshFullRect, Vector4f(), 10.0f);
    // The offset runs from the rectangle's centre to the pivot: 40 * 0 - 20 and 20 * 0 - 10.
    EXPECT_EQ(corner->GetOffset(), Vector2f(-20, -10));
    EXPECT_EQ(Pos(*corner, 2), Vector3f(0, 0, 0)) << "the lower-left corner sits on the origin";
    EXPECT_EQ(Pos(*corner, 1), Vector3f(4, 2, 0));
    // The awake then maps the corners onto the rectangle in the texture.
    corner->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    // The pivot sits at texture pixel (4, 8), so the origin maps there, and the upper-right corner
    // maps to 4 * 10 + 4 = 44 and 2 * 10 + 8 = 28.
    EXPECT_EQ(Mesh(*corner).vertices[2].uv, Vector2f(4.0f / 64, 8.0f / 64));
    EXPECT_EQ(Mesh(*corner).vertices[1].uv, Vector2f(44.0f / 64, 28.0f / 64));
}

// The traced mesh needs a tight request, both sides of at least 32 pixels and pixels in
// memory; otherwise the quad, with bit 6 saying whether tight was asked for.
TEST_F(SpriteTest, TightMeshNeedsSizeAndReadablePixels)
{
    Texture2D* readable = NewShapeTexture(128, 128, 40, 40, 60, 60);
    Texture2D* withoutPixels = NewShapeTexture(128, 128, 40, 40, 60, 60);
    // Dimensions stay the same as for the readable texture, so only the lack of pixels can make
    // the outcome differ.
    withoutPixels->ReleaseTextureData();
    struct Case
    {
        const char* name;
        Texture2D* texture;
        Rectf rect;
        uint32_t meshType;
        bool traced;
        bool tightBit;
    };
    // 31 and 32 sit on either side of the minimum, which is inclusive. Mesh type 3 is not the
    // tight value and so gets the quad, yet its low bit is set, and that bit alone is what the
    // quad path copies into bit 6.
    const Case cases[] = {
        {"31 x 100", readable, Rectf(30, 0, 31, 100), kSpriteMeshTight, false, true},
        {"100 x 31", readable, Rectf(0, 30, 100, 31), kSpriteMeshTight, false, true},
        {"32 x 32", readable, Rectf(34, 34, 32, 32), kSpriteMeshTight, true, true},
        {"no pixels in memory", withoutPixels, Rectf(34, 34, 32, 32), kSpriteMeshTight, false, true},
        {"full rectangle", readable, Rectf(34, 34, 32, 32), kSpriteMeshFullRect, false, false},
        {"other mesh type", readable, Rectf(34, 34, 32, 32), 3, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sprite* sprite = NewSprite();
        sprite->Initialize(c.texture, c.rect, Vector2f(0.5f, 0.5f), 0, c.meshType, Vector4f(), 100.0f);
        // A traced outline could have four vertices as well, so the exact index list is compared
        // too.
        const bool quad = Indices(*sprite) == std::vector<uint16_t>{0, 1, 2, 2, 1, 3} &&
                          Mesh(*sprite).vertices.size() == 4;
        EXPECT_EQ(!quad, c.traced);
        EXPECT_EQ((sprite->GetRenderData().settingsRaw & kSpriteMeshTypeTightBit) != 0, c.tightBit);
        DestroyObject(sprite);
    }
}

// The traced mesh is the geometry library's tessellation of the grown outline, with the
// index list reversed; extrude 0 grows by one pixel and no extrude grows past 32.
TEST_F(SpriteTest, TracedMeshIsTheReversedTessellationOfTheGrownOutline)
{
    Texture2D* texture = NewShapeTexture(128, 128, 50, 45, 80, 70);
    const std::vector<ColorRGBA32> block = ShapeBlock(128, 128, 50, 45, 80, 70);
    struct Case
    {
        uint32_t extrude;
        int grow;
    };
    // Only the ends differ from the request: 0 is raised to 1 and 40 is cut to 32.
    const Case cases[] = {{0, 1}, {1, 1}, {5, 5}, {32, 32}, {40, 32}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extrude);
        Sprite* sprite = NewSprite();
        sprite->Initialize(texture, Rectf(0, 0, 128, 128), Vector2f(0.5f, 0.5f), c.extrude, kSpriteMeshTight,
                           Vector4f(), 50.0f);
        std::vector<Vector3f> positions;
        std::vector<uint16_t> indices;
        Rectf bounds;
        // The rectangle starts at the texture's origin with a centred pivot, so the pivot is at
        // 128 / 2 = 64 on both axes.
        ExpectedTracedMesh(block, 128, 128, c.grow, 64.0f, 64.0f, 50.0f, positions, indices, &bounds);
        EXPECT_EQ(Indices(*sprite), indices);
        EXPECT_EQ(Positions(*sprite), positions);
        // The limit applies to the tracing alone; the field keeps the requested value, 40
        // included.
        EXPECT_EQ(sprite->GetExtrude(), c.extrude);
        const SpriteRenderData& rd = sprite->GetRenderData();
        EXPECT_EQ(rd.uvTransform, Vector4f(50, 64, 50, 64));
        // The covered area is the outline's bounds, which grow with the extrude.
        EXPECT_EQ(rd.textureRect, bounds);
        // Bounds are tested as inequalities because the outline may reach beyond the exact growth.
        // With a grow of 5, the left edge is at most 45 and the width at least 40.
        EXPECT_LE(rd.textureRect.x, 50.0f - c.grow);
        EXPECT_GE(rd.textureRect.width, 30.0f + 2 * c.grow);
        EXPECT_EQ(rd.textureRectOffset, Vector2f(rd.textureRect.x, rd.textureRect.y));
        EXPECT_NE(rd.settingsRaw & kSpriteMeshTypeTightBit, 0u);
        // Every vertex maps back onto its pixel corner once the coordinates are made.
        sprite->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
        // Position times 50 plus 64 gives the texture pixel, and so does the coordinate times the
        // texture size of 128. The tolerance absorbs the float rounding of the two routes.
        for (size_t i = 0; i < positions.size(); ++i)
        {
            const Vector2f uv = Mesh(*sprite).vertices[i].uv;
            EXPECT_NEAR(uv.x * 128, positions[i].x * 50 + 64, 1e-3f);
            EXPECT_NEAR(uv.y * 128, positions[i].y * 50 + 64, 1e-3f);
        }
        DestroyObject(sprite);
    }
}

// The block starts on the whole pixel below the rectangle's edge, so the half pixel has to be
// taken off the pivot again, or the mesh would sit half a pixel off.
TEST_F(SpriteTest, HalfPixelRectangleIncludesThePixelItStartsIn)
{
    Texture2D* texture = NewShapeTexture(64, 64, 12, 12, 40, 40);
    Sprite* sprite = NewSprite();
    const Rectf rect(10.5f, 10.0f, 40.0f, 40.0f);
    sprite->Initialize(texture, rect, Vector2f(0.5f, 0.5f), 0, kSpriteMeshTight, Vector4f(), 100.0f);
    // Block x 10..51 (41 pixels): cx = 20.5 + 0 - 0.5 = 20.
    EXPECT_EQ(sprite->GetRenderData().uvTransform, Vector4f(100, 20.0f + 10.5f, 100, 20.0f + 10.0f));
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    // The block begins at texture pixel (10, 10), so the shape at 12 to 40 becomes 2 to 30 inside
    // it. Only the width gains a pixel, since y runs from 10 to 50 exactly.
    ExpectedTracedMesh(ShapeBlock(41, 40, 2, 2, 30, 30), 41, 40, 1, 20.0f, 20.0f, 100.0f, positions, indices);
    EXPECT_EQ(Positions(*sprite), positions);
    EXPECT_EQ(Indices(*sprite), indices);
}

TEST(SpritePixelBoundsTest, FloorsCeilsClampsAndAllowsOnePixelOfSlack)
{
    // NaN fails every comparison, so the range test ahead of the integer cast turns it away.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Rectf rect;
        SpritePixelBounds expected;
    };
    // The data is 64 x 32. An edge at 64.5 rounds up to 65, which the slack admits and the clamp
    // brings back to 64; 65.5 rounds up to 66 and is outside. The left and bottom edges have no
    // slack, so -0.5 floors to -1 and fails. Clamping happens even for an outside result, hence 64
    // there too.
    const Case cases[] = {
        {"inside", Rectf(2, 3, 10, 20), {2, 3, 12, 23, false}},
        {"half pixels", Rectf(10.5f, 0.25f, 5, 5), {10, 0, 16, 6, false}},
        {"right edge half a pixel past", Rectf(54.5f, 0, 10, 10), {54, 0, 64, 10, false}},
        {"top edge one pixel past", Rectf(0, 0, 10, 33), {0, 0, 10, 32, false}},
        {"right edge past the slack", Rectf(55.5f, 0, 10, 10), {55, 0, 64, 10, true}},
        {"left of the data", Rectf(-0.5f, 0, 10, 10), {-1, 0, 10, 10, true}},
        {"below the data", Rectf(0, -1, 10, 10), {0, -1, 10, 9, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SpritePixelBounds b = CalculateSpritePixelBounds(64, 32, c.rect);
        EXPECT_EQ(b.x0, c.expected.x0);
        EXPECT_EQ(b.y0, c.expected.y0);
        EXPECT_EQ(b.x1, c.expected.x1);
        EXPECT_EQ(b.y1, c.expected.y1);
        EXPECT_EQ(b.outside, c.expected.outside);
    }
    // Numbers no pixel coordinate can be (from scripts) are outside, never converted.
    for (const Rectf& rect : {Rectf(nan, 0, 10, 10), Rectf(0, 0, 1e12f, 10), Rectf(-1e12f, 0, 10, 10)})
        EXPECT_TRUE(CalculateSpritePixelBounds(64, 32, rect).outside);
}

TEST_F(SpriteTest, UnreadablePixelsLogAndLeaveTheMeshEmpty)
{
    Texture2D* texture = NewShapeTexture(64, 64, 10, 10, 50, 50);
    Sprite* sprite = NewSprite();
    sprite->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshFullRect, Vector4f(), 100.0f);
    SpriteRenderData& rd = sprite->GetRenderData();
    // Emptied by hand, so that any mesh found later can only have come from the tracing call.
    rd.GetSharedData()->vertices.clear();
    rd.GetSharedData()->indices.clear();
    // The pixels go between the choice of mesh and the read.
    texture->ReleaseTextureData();
    Rectf tight(1, 2, 3, 4);
    LogCapture log;
    // Called directly, because Initialize would notice the missing pixels and choose the quad
    // instead.
    rd.GenerateOutlineMesh(Rectf(0, 0, 64, 64), Vector2f::zero, 0, 100.0f, tight);
    // Has to be an ASSERT, since the next line indexes the first error.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], kUnreadableMessage);
    EXPECT_TRUE(Mesh(*sprite).vertices.empty());
    EXPECT_TRUE(Mesh(*sprite).indices.empty());
    EXPECT_EQ(tight, Rectf(1, 2, 3, 4)) << "the caller's rectangle stays";
}

TEST_F(SpriteTest, TransparentOrOutsideRectanglesGiveNoMesh)
{
    Texture2D* texture = NewShapeTexture(64, 64, 0, 0, 0, 0); // nothing visible
    Sprite* sprite = NewSprite();
    LogCapture log;
    // Both sides reach 32 and the pixels are in memory, so this takes the traced path and finds no
    // outline.
    sprite->Initialize(texture, Rectf(4, 6, 40, 50), Vector2f(0.5f, 0.5f), 3, kSpriteMeshTight, Vector4f(), 100.0f);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_TRUE(Mesh(*sprite).vertices.empty());
    EXPECT_TRUE(Mesh(*sprite).indices.empty());
    // Without an outline the covered area falls back to the whole 40 x 50 block, moved by the
    // rectangle's origin.
    EXPECT_EQ(sprite->GetRenderData().textureRect, Rectf(4, 6, 40, 50));
    // Renderers skip it; waking it is harmless.
    sprite->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);

    // A rectangle beyond the slack: silently nothing, and an empty covered area.
    Texture2D* shape = NewShapeTexture(64, 64, 0, 0, 64, 64);
    Sprite* outside = NewSprite();
    // The right edge at 30 + 40 = 70 is past the limit of 65, while the size still qualifies for
    // tracing.
    outside->Initialize(shape, Rectf(30, 0, 40, 40), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTight, Vector4f(), 100.0f);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_TRUE(Mesh(*outside).indices.empty());
    // Tracing stops before it sets an area, so the zero rectangle Initialize started with is moved
    // to the origin (30, 0).
    EXPECT_EQ(outside->GetRenderData().textureRect, Rectf(30, 0, 0, 0));
    // The transform is written only after the bounds check passes, so the default stays.
    EXPECT_EQ(outside->GetRenderData().uvTransform, Vector4f(1, 0, 1, 0));
}
