/*
 * Builds the meshes of two UI graphics, a sprite image and a raw texture, and decides whether a
 * sprite image is hit at a point. Setters store a value and mark the graphic dirty; OnPopulateMesh
 * later clears the vertex helper and hands over to the builder for the draw mode. The nine-slice
 * and fill builders work in static scratch arrays shared by the images, so their contents hold for
 * one build and builds must not overlap. Radial fills write a rectangle into that scratch, cut it
 * in place and then add it as a quad. The hit test goes the other way, from a screen point back to
 * a sprite pixel, and fits borders with the same helper as the meshes.
 */
#include "Managed/TalvoEngine.UI/Image.h"

#include <cmath>

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/TalvoException.h"

namespace TalvoEngine::UI
{
// Four entries apiece, null until EnsureScratch has run. The slice pair holds edges along both
// axes, the fill pair the corners of one quad.
aot::Array<Vector2>* Image::s_SlicePositions = nullptr;
aot::Array<Vector2>* Image::s_SliceTexCoords = nullptr;
aot::Array<Vector3>* Image::s_FillPositions = nullptr;
aot::Array<Vector3>* Image::s_FillTexCoords = nullptr;

namespace
{
// The vertex helper refuses meshes of 65000 vertices or more; a tiled image stays below.
constexpr double kMaxTileQuads = 64996.0 / 4.0;

// Half of pi: the angle in radians that a completely filled quarter spans.
constexpr float kQuarterTurn = 1.5707964f;

bool IsTalvoException(const aot::ManagedException& thrown)
{
    // The cast yields null for an exception of another type, which the hit test then throws on.
    return aot::As<TalvoException*>(thrown.Get()) != nullptr;
}

void LogUnreadable(Image* image, const char* what, const aot::ManagedException& thrown)
{
    // Its callers return true right after logging, as the message says.
    std::string text = std::string("The image's alpha hit test cannot read ") + what + ": " +
                       aot::StringToUTF8(thrown.Get()->get_Message()) + " The point is accepted.";
    Debug::LogError(System::String::New(text.c_str()), image);
}

// Cells of `tile` needed to cover `span`, in doubles so a tiny tile cannot overflow.
double TilesOver(float span, float tile)
{
    // Written as "not greater" so that NaN gives 0 as well as an empty or negative length.
    // Otherwise a partial cell counts as a whole one: 250 over 100 gives 3.
    if (!(span > 0.0f) || !(tile > 0.0f))
        return 0.0;
    return std::ceil(static_cast<double>(span) / static_cast<double>(tile));
}

int32_t Wrap4(int32_t value)
{
    // The remainder keeps the sign of its left operand in C++, so 4 is added before the second
    // one: -1 becomes 3, and 5 becomes 1.
    return ((value % 4) + 4) % 4;
}
} // namespace

Image::Image()
{
    m_DrawMode = ImageDrawMode::Stretch;
    m_KeepAspect = false;
    m_FillSliceCenter = true;
    m_FillShape = ImageFillShape::FullRadial;
    m_FillFraction = 1.0f;
    m_FillsClockwise = true;
    m_FillStart = 0;
    // At 1 the alpha test is off and AcceptsRaycastAt accepts without reading the texture.
    m_HitAlphaThreshold = 1.0f;
    useLegacyMeshPath = false;
}

void Image::EnsureScratch()
{
    // The first array stands for all four, so they must be created together. Call this before
    // using any of them.
    if (s_SlicePositions != nullptr)
        return;
    s_SlicePositions = aot::Array<Vector2>::New(4);
    s_SliceTexCoords = aot::Array<Vector2>::New(4);
    s_FillPositions = aot::Array<Vector3>::New(4);
    s_FillTexCoords = aot::Array<Vector3>::New(4);
}

// ---- properties ----------------------------------------------------------------------------

void Image::set_sprite(Sprite* value)
{
    if (Same(m_Sprite, value))
        return;
    m_Sprite = value;
    // A new sprite can change the texture and the preferred size as well as the vertices, so
    // everything is marked.
    MarkAllDirty();
}

void Image::set_substituteSprite(Sprite* value)
{
    if (Same(m_SubstituteSprite, value))
        return;
    // m_Sprite keeps its value underneath and shows again once the substitute is cleared or no
    // longer alive.
    m_SubstituteSprite = value;
    MarkAllDirty();
}

void Image::set_drawMode(ImageDrawMode value)
{
    if (m_DrawMode == value)
        return;
    m_DrawMode = value;
    MarkVerticesDirty();
}

void Image::set_keepAspect(bool value)
{
    // Neither get_drawTexture nor PreferredAlong reads this value, so marking the vertices is
    // enough.
    if (m_KeepAspect == value)
        return;
    m_KeepAspect = value;
    MarkVerticesDirty();
}

void Image::set_fillSliceCenter(bool value)
{
    if (m_FillSliceCenter == value)
        return;
    m_FillSliceCenter = value;
    MarkVerticesDirty();
}

void Image::set_fillShape(ImageFillShape value)
{
    if (m_FillShape == value)
        return;
    m_FillShape = value;
    MarkVerticesDirty();
    // A start means something different for each shape, an end for linear fills and a corner or
    // side for radial ones, so the old one is not carried over. Code that sets both must set the
    // shape first.
    m_FillStart = 0;
}

void Image::set_fillFraction(float value)
{
    // Clamped before the comparison, so setting 1.5 on a full image changes nothing and causes no
    // rebuild.
    value = Mathf::Clamp01(value);
    if (m_FillFraction == value)
        return;
    m_FillFraction = value;
    MarkVerticesDirty();
}

void Image::set_fillsClockwise(bool value)
{
    if (m_FillsClockwise == value)
        return;
    m_FillsClockwise = value;
    MarkVerticesDirty();
}

void Image::set_fillStart(int32_t value)
{
    if (m_FillStart == value)
        return;
    // Stored as given. Radial fills later take it modulo 4; linear fills treat 1 as the far end
    // and other values as the near end.
    m_FillStart = value;
    MarkVerticesDirty();
}

Sprite* Image::DisplayedSprite()
{
    // The result may be null or no longer alive, so callers that can be reached without a sprite
    // test it first.
    return Alive(m_SubstituteSprite) ? m_SubstituteSprite : m_Sprite;
}

float Image::get_pixelsPerUnit()
{
    float spritePixels = Alive(m_Sprite) ? m_Sprite->get_pixelsPerUnit() : 100.0f;
    Canvas* canvas = get_owningCanvas();
    float reference = Alive(canvas) ? canvas->get_referencePixelsPerUnit() : 100.0f;
    // Sprite pixels per canvas unit: 200 for the sprite against 100 for the canvas gives 2, so a
    // border of 40 pixels becomes 20 units wide.
    return spritePixels / reference;
}

bool Image::get_hasBorder()
{
    Sprite* sprite = DisplayedSprite();
    // One side with a border is enough to make the squared length positive.
    return Alive(sprite) && sprite->get_border().get_sqrMagnitude() > 0.0f;
}

Texture* Image::get_drawTexture()
{
    // The sprite's texture comes first, then the material's main texture, then the shared white
    // one, so an image without a sprite can still be drawn.
    Sprite* sprite = DisplayedSprite();
    if (Alive(sprite))
        return sprite->get_texture();
    Material* material = get_assignedMaterial();
    if (Alive(material) && Alive(material->get_mainTexture()))
        return material->get_mainTexture();
    return sharedWhiteTexture;
}

float Image::PreferredAlong(int32_t axis)
{
    Sprite* sprite = DisplayedSprite();
    if (!Alive(sprite))
        return 0.0f;
    // Axis 0 is the width and 1 the height. Sliced and tiled images can stretch or repeat their
    // middle, so they ask for the sprite's minimum size; the other modes ask for its full size.
    // 300 pixels at a ratio of 2 give 150 units.
    Vector2 size = m_DrawMode == ImageDrawMode::NineSlice || m_DrawMode == ImageDrawMode::Tile ? Sprites::DataUtility::GetMinSize(sprite)
                                                                                             : sprite->get_rect().get_size();
    return size.get_Item(axis) / get_pixelsPerUnit();
}

float Image::get_widthPreferred()
{
    return PreferredAlong(0);
}

float Image::get_heightPreferred()
{
    return PreferredAlong(1);
}

void Image::MatchNativeSize()
{
    Sprite* sprite = DisplayedSprite();
    if (!Alive(sprite))
        return;
    Rect rect = sprite->get_rect();
    float ppu = get_pixelsPerUnit();
    RectTransform* own = aot::Checked(get_rectTransform());
    // The size delta is relative to the distance between the anchors. Bringing them together first
    // makes it the size itself.
    own->set_anchorMax(own->get_anchorMin());
    own->set_sizeDelta(Vector2(rect.get_width() / ppu, rect.get_height() / ppu));
    MarkAllDirty();
}

void Image::OnAfterDeserialize()
{
    // Loaded data does not pass through the setters, so their ranges are restored here. A start of
    // 3 is kept for a radial shape but becomes 0 for a horizontal one.
    bool linear = m_FillShape == ImageFillShape::Horizontal || m_FillShape == ImageFillShape::Vertical;
    if (m_FillStart < 0 || (linear && m_FillStart > 1) || (!linear && m_FillStart > 3))
        m_FillStart = 0;
    m_FillFraction = Mathf::Clamp(m_FillFraction, 0.0f, 1.0f);
}

// ---- meshes --------------------------------------------------------------------------------

bool Image::DrawsNothing(Sprite* sprite)
{
    // Its drawing rectangle would divide by a zero size.
    Rect rect = sprite->get_rect();
    // Rounded the same way as in ComputeDrawRect, which divides by these numbers: a width of 0.4
    // rounds to 0 and counts as empty.
    return Mathf::RoundToInt(rect.get_width()) == 0 || Mathf::RoundToInt(rect.get_height()) == 0;
}

void Image::OnPopulateMesh(VertexHelper* vh)
{
    Sprite* sprite = DisplayedSprite();
    if (!Alive(sprite))
    {
        // Without a sprite the base class draws the graphic.
        UiGraphic::OnPopulateMesh(vh);
        return;
    }
    // Cleared before the size test, so that an empty sprite leaves an empty mesh and not what the
    // helper held before.
    aot::Checked(vh)->ClearStreams();
    if (DrawsNothing(sprite))
        return;
    // A value outside the four modes adds nothing to the cleared mesh.
    switch (m_DrawMode)
    {
    case ImageDrawMode::Stretch:
        BuildStretchMesh(vh, m_KeepAspect);
        break;
    case ImageDrawMode::NineSlice:
        BuildNineSliceMesh(vh);
        break;
    case ImageDrawMode::Tile:
        BuildTileMesh(vh);
        break;
    case ImageDrawMode::Fill:
        BuildFillMesh(vh, m_KeepAspect);
        break;
    }
}

void Image::AddQuad(VertexHelper* vh, Vector2 p0, Vector2 p1, Vector2 t0, Vector2 t1)
{
    Color32 c = Color32::op_Implicit(color);
    // Indices start at the current vertex count, which lets quads pile up in one mesh. The corners
    // run lower left, upper left, upper right, lower right, and the two triangles share the
    // diagonal from the first to the third.
    int32_t k = vh->get_vertexCount();
    vh->AddVertex(Vector3(p0.x, p0.y, 0.0f), c, Vector2(t0.x, t0.y));
    vh->AddVertex(Vector3(p0.x, p1.y, 0.0f), c, Vector2(t0.x, t1.y));
    vh->AddVertex(Vector3(p1.x, p1.y, 0.0f), c, Vector2(t1.x, t1.y));
    vh->AddVertex(Vector3(p1.x, p0.y, 0.0f), c, Vector2(t1.x, t0.y));
    vh->AddTriangleIndices(k, k + 1, k + 2);
    vh->AddTriangleIndices(k + 2, k + 3, k);
}

// Takes four free corners, because a radial cut leaves shapes that two opposite points cannot
// describe. They must come in the same order as in the other overload; the z of the texture
// coordinates is dropped.
void Image::AddQuad(VertexHelper* vh, Vector3* xy, Vector3* uv)
{
    Color32 c = Color32::op_Implicit(color);
    int32_t k = vh->get_vertexCount();
    for (int32_t i = 0; i < 4; ++i)
        vh->AddVertex(xy[i], c, Vector2(uv[i].x, uv[i].y));
    vh->AddTriangleIndices(k, k + 1, k + 2);
    vh->AddTriangleIndices(k + 2, k + 3, k);
}

// Returns the edges as left, bottom, right, top, not as a position and size. OnPopulateMesh has
// already turned away sprites whose rounded size is zero, which the divisions below depend on.
Vector4 Image::ComputeDrawRect(bool keepAspect)
{
    Sprite* sprite = DisplayedSprite();
    Vector4 padding = Alive(sprite) ? Sprites::DataUtility::GetPadding(sprite) : Vector4::get_zero();
    Vector2 size = Alive(sprite) ? sprite->get_rect().get_size() : Vector2::get_zero();
    Rect r = PixelAdjustedRect();
    float spriteW = static_cast<float>(Mathf::RoundToInt(size.x));
    float spriteH = static_cast<float>(Mathf::RoundToInt(size.y));
    // The part of the sprite inside its padding, as fractions. With 100 pixels, 10 of padding on
    // the left and 20 on the right, it runs from 0.1 to 0.8; in a rectangle 200 wide starting at
    // 0, that is 20 to 160.
    Vector4 f(padding.x / spriteW, padding.y / spriteH, (spriteW - padding.z) / spriteW, (spriteH - padding.w) / spriteH);
    if (keepAspect && size.get_sqrMagnitude() > 0.0f)
    {
        float spriteRatio = size.x / size.y;
        float rectRatio = r.get_width() / r.get_height();
        Vector2 pivot = aot::Checked(get_rectTransform())->get_pivot();
        // The sprite is relatively wider than the rectangle, so the width stays and the height
        // shrinks. A 200 by 100 sprite in a 100 by 100 rectangle gets a height of 50, and a pivot
        // of 0.5 moves it up by 25.
        if (spriteRatio > rectRatio)
        {
            float oldHeight = r.get_height();
            r.set_height(r.get_width() * (1.0f / spriteRatio));
            r.set_y(r.get_y() + (oldHeight - r.get_height()) * pivot.y);
        }
        else
        {
            // The old width is kept because the next line overwrites it. The pivot shares out the
            // space gained: at 0 the left edge stays put, at 1 the right edge does.
            float oldWidth = r.get_width();
            r.set_width(r.get_height() * spriteRatio);
            r.set_x(r.get_x() + (oldWidth - r.get_width()) * pivot.x);
        }
    }
    return Vector4(r.get_x() + r.get_width() * f.x, r.get_y() + r.get_height() * f.y, r.get_x() + r.get_width() * f.z,
                   r.get_y() + r.get_height() * f.w);
}

void Image::BuildStretchMesh(VertexHelper* vh, bool keepAspect)
{
    Vector4 v = ComputeDrawRect(keepAspect);
    Sprite* sprite = DisplayedSprite();
    Vector4 uv = Alive(sprite) ? Sprites::DataUtility::GetOuterUV(sprite) : Vector4::get_zero();
    // Clears again because BuildNineSliceMesh also ends up here when the sprite has no border.
    vh->ClearStreams();
    AddQuad(vh, Vector2(v.x, v.y), Vector2(v.z, v.w), Vector2(uv.x, uv.y), Vector2(uv.z, uv.w));
}

Vector4 Image::FitBordersToRect(Vector4 border, Rect rect)
{
    Vector2 size = rect.get_size();
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        // x and y hold the left and bottom borders, z and w the right and top, so axis + 2 is the
        // opposite side.
        float combined = border.get_Item(axis) + border.get_Item(axis + 2);
        if (combined != 0.0f && size.get_Item(axis) < combined)
        {
            // Both sides shrink by the same factor until they just meet: 30 and 50 in a width of
            // 40 are scaled by 0.5 to 15 and 25. A combined size of zero is left out, as it would
            // divide by zero.
            float scale = size.get_Item(axis) / combined;
            border.set_Item(axis, border.get_Item(axis) * scale);
            border.set_Item(axis + 2, border.get_Item(axis + 2) * scale);
        }
    }
    return border;
}

void Image::BuildNineSliceMesh(VertexHelper* vh)
{
    // Without borders there is nothing to slice, and the sprite is stretched over the rectangle
    // without keeping its aspect.
    if (!get_hasBorder())
    {
        BuildStretchMesh(vh, false);
        return;
    }
    EnsureScratch();
    Sprite* sprite = DisplayedSprite();
    Vector4 outer = Sprites::DataUtility::GetOuterUV(sprite);
    Vector4 inner = Sprites::DataUtility::GetInnerUV(sprite);
    Vector4 padding = Sprites::DataUtility::GetPadding(sprite);
    Vector4 border = sprite->get_border();
    Rect r = PixelAdjustedRect();
    float ppu = get_pixelsPerUnit();
    // Borders come in sprite pixels and the rectangle in canvas units, so the division must
    // precede the fitting.
    border = FitBordersToRect(Vector4::op_Division(border, ppu), r);
    padding = Vector4::op_Division(padding, ppu);

    Vector2* p = s_SlicePositions->Items();
    Vector2* t = s_SliceTexCoords->Items();
    // Each entry stores one x edge and one y edge, from the outside through the border to the far
    // side. The entries of t follow the same order, so one index serves both arrays.
    p[0] = Vector2(padding.x, padding.y);
    p[3] = Vector2(r.get_width() - padding.z, r.get_height() - padding.w);
    p[1] = Vector2(border.x, border.y);
    p[2] = Vector2(r.get_width() - border.z, r.get_height() - border.w);
    // Up to here the edges are measured from the rectangle's lower left corner; this moves them to
    // its real position.
    for (int32_t i = 0; i < 4; ++i)
        p[i] = Vector2(p[i].x + r.get_x(), p[i].y + r.get_y());
    t[0] = Vector2(outer.x, outer.y);
    t[1] = Vector2(inner.x, inner.y);
    t[2] = Vector2(inner.z, inner.w);
    t[3] = Vector2(outer.z, outer.w);

    vh->ClearStreams();
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 3; ++y)
        {
            // The middle cell is the part inside all four borders; leaving it out gives a hollow
            // frame.
            if (!m_FillSliceCenter && x == 1 && y == 1)
                continue;
            AddQuad(vh, Vector2(p[x].x, p[y].y), Vector2(p[x + 1].x, p[y + 1].y), Vector2(t[x].x, t[y].y),
                    Vector2(t[x + 1].x, t[y + 1].y));
        }
}

void Image::BuildTileMesh(VertexHelper* vh)
{
    Sprite* sprite = DisplayedSprite();
    Vector4 outer = Sprites::DataUtility::GetOuterUV(sprite);
    Vector4 inner = Sprites::DataUtility::GetInnerUV(sprite);
    Vector4 border = sprite->get_border();
    Vector2 spriteSize = sprite->get_rect().get_size();
    Rect r = PixelAdjustedRect();
    float ppu = get_pixelsPerUnit();
    // Taken from the unfitted borders in pixels, before the variable is reused below. 64 pixels
    // with borders of 8 on both sides and a ratio of 1 make a tile of 48.
    float tileW = (spriteSize.x - border.x - border.z) / ppu;
    float tileH = (spriteSize.y - border.y - border.w) / ppu;
    border = FitBordersToRect(Vector4::op_Division(border, ppu), r);
    // The inner area is measured from the rectangle's lower left corner; the quad helper adds the
    // origin later.
    float xMin = border.x;
    float xMax = r.get_width() - border.z;
    float yMin = border.y;
    float yMax = r.get_height() - border.w;
    Vector2 uvMin(inner.x, inner.y);
    Vector2 uvMax(inner.z, inner.w);
    Vector2 origin = r.get_position();
    vh->ClearStreams();

    // A tile of no size, or a negative one (borders wider than the sprite), covers the
    // whole inner part once.
    if (!(tileW > 0.0f))
        tileW = xMax - xMin;
    if (!(tileH > 0.0f))
        tileH = yMax - yMin;
    bool border4 = get_hasBorder();
    // Larger tiles when the count would pass the vertex helper's limit.
    for (int32_t attempt = 0; attempt < 64; ++attempt)
    {
        double nx = TilesOver(xMax - xMin, tileW);
        double ny = TilesOver(yMax - yMin, tileH);
        // Counts the quads added below: nx * ny in the middle, one per cell along each of the four
        // edges, and 4 corners. 10 by 5 tiles with borders make 50 + 30 + 4 = 84.
        double quads = (m_FillSliceCenter ? nx * ny : 0.0) + (border4 ? 2.0 * (nx + ny) + 4.0 : 0.0);
        if (quads <= kMaxTileQuads)
            break;
        // The middle shrinks with the square of the tile size, so the root of the excess is the
        // factor: four times the limit doubles both sides. At least 1.01 keeps the loop moving
        // when rounding up hides a small change.
        float grow = static_cast<float>(std::max(std::sqrt(quads / kMaxTileQuads), 1.01));
        tileW *= grow;
        tileH *= grow;
    }
    if (!(tileW > 0.0f) || !(tileH > 0.0f))
    {
        // Nothing to repeat along an empty axis: only the corners remain.
        tileW = tileW > 0.0f ? tileW : 0.0f;
        tileH = tileH > 0.0f ? tileH : 0.0f;
    }

    // Walks the inner height in strips and hands each to the callback with the V at which it ends.
    // The same walk serves the middle and the side borders, which keeps their seams aligned.
    auto rows = [&](auto&& row) {
        for (float y1 = yMin; tileH > 0.0f && y1 < yMax;)
        {
            float y2 = y1 + tileH;
            float clippedV = uvMax.y;
            if (y2 > yMax)
            {
                // The last strip is cut at the edge, and its texture with it: 12 units left for a
                // tile of 48 show a quarter of the tile.
                clippedV = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
                y2 = yMax;
            }
            // A tile too small to change y1 in float arithmetic would otherwise loop forever.
            if (!(y2 > y1))
                break;
            row(y1, y2, clippedV);
            y1 = y2;
        }
    };
    // The same walk along x, with U in place of V.
    auto columns = [&](auto&& column) {
        for (float x1 = xMin; tileW > 0.0f && x1 < xMax;)
        {
            float x2 = x1 + tileW;
            float clippedU = uvMax.x;
            if (x2 > xMax)
            {
                clippedU = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
                x2 = xMax;
            }
            if (!(x2 > x1))
                break;
            column(x1, x2, clippedU);
            x1 = x2;
        }
    };
    auto quad = [&](float x0, float y0, float x1, float y1, Vector2 t0, Vector2 t1) {
        AddQuad(vh, Vector2(x0 + origin.x, y0 + origin.y), Vector2(x1 + origin.x, y1 + origin.y), t0, t1);
    };

    if (m_FillSliceCenter)
        rows([&](float y1, float y2, float clippedV) {
            // Cells start at the inner texture corner and end at the clipped one, so whole tiles
            // repeat and the last ones are cut.
            columns([&](float x1, float x2, float clippedU) { quad(x1, y1, x2, y2, uvMin, Vector2(clippedU, clippedV)); });
        });
    if (!border4)
        return;
    rows([&](float y1, float y2, float clippedV) {
        // Side borders repeat with the rows: U spans the border once, while V runs like the middle
        // tile beside it.
        quad(0.0f, y1, xMin, y2, Vector2(outer.x, uvMin.y), Vector2(uvMin.x, clippedV));
        quad(xMax, y1, r.get_width(), y2, Vector2(uvMax.x, uvMin.y), Vector2(outer.z, clippedV));
    });
    columns([&](float x1, float x2, float clippedU) {
        // Bottom and top borders repeat with the columns, with the roles of U and V exchanged.
        quad(x1, 0.0f, x2, yMin, Vector2(uvMin.x, outer.y), Vector2(clippedU, uvMin.y));
        quad(x1, yMax, x2, r.get_height(), Vector2(uvMin.x, uvMax.y), Vector2(clippedU, outer.w));
    });
    // Corners are drawn once and do not repeat. They are added even when the inner part is empty.
    quad(0.0f, 0.0f, xMin, yMin, Vector2(outer.x, outer.y), Vector2(uvMin.x, uvMin.y));
    quad(xMax, 0.0f, r.get_width(), yMin, Vector2(uvMax.x, outer.y), Vector2(outer.z, uvMin.y));
    quad(0.0f, yMax, xMin, r.get_height(), Vector2(outer.x, uvMax.y), Vector2(uvMin.x, outer.w));
    quad(xMax, yMax, r.get_width(), r.get_height(), Vector2(uvMax.x, uvMax.y), Vector2(outer.z, outer.w));
}

void Image::BuildFillMesh(VertexHelper* vh, bool keepAspect)
{
    vh->ClearStreams();
    // Too thin to see; the streams are already cleared, so the mesh stays empty.
    if (m_FillFraction < 0.001f)
        return;
    EnsureScratch();
    Vector4 v = ComputeDrawRect(keepAspect);
    Sprite* sprite = DisplayedSprite();
    Vector4 outer = Alive(sprite) ? Sprites::DataUtility::GetOuterUV(sprite) : Vector4::get_zero();
    float tx0 = outer.x, ty0 = outer.y, tx1 = outer.z, ty1 = outer.w;
    float fill = m_FillFraction;
    if (m_FillShape == ImageFillShape::Horizontal)
    {
        // Position and texture shrink together, so the picture is cropped rather than squeezed.
        // For x from 0 to 200 and a fill of 0.25, start 1 keeps 150 to 200 and other starts keep 0
        // to 50.
        float amount = (tx1 - tx0) * fill;
        if (m_FillStart == 1)
        {
            v.x = v.z - (v.z - v.x) * fill;
            tx0 = tx1 - amount;
        }
        else
        {
            v.z = v.x + (v.z - v.x) * fill;
            tx1 = tx0 + amount;
        }
    }
    else if (m_FillShape == ImageFillShape::Vertical)
    {
        // As for the horizontal case, with start 1 keeping the top edge and other starts the
        // bottom.
        float amount = (ty1 - ty0) * fill;
        if (m_FillStart == 1)
        {
            v.y = v.w - (v.w - v.y) * fill;
            ty0 = ty1 - amount;
        }
        else
        {
            v.w = v.y + (v.w - v.y) * fill;
            ty1 = ty0 + amount;
        }
    }
    Vector3* xy = s_FillPositions->Items();
    Vector3* uv = s_FillTexCoords->Items();
    // Writes one part of the rectangle, given as fractions of its width and height, into both
    // scratch arrays. It must run again before each cut, since CutRadial changes the arrays in
    // place.
    auto setQuarter = [&](float fx0, float fx1, float fy0, float fy1) {
        float x0 = Mathf::Lerp(v.x, v.z, fx0), x1 = Mathf::Lerp(v.x, v.z, fx1);
        float y0 = Mathf::Lerp(v.y, v.w, fy0), y1 = Mathf::Lerp(v.y, v.w, fy1);
        float u0 = Mathf::Lerp(tx0, tx1, fx0), u1 = Mathf::Lerp(tx0, tx1, fx1);
        float w0 = Mathf::Lerp(ty0, ty1, fy0), w1 = Mathf::Lerp(ty0, ty1, fy1);
        xy[0] = Vector3(x0, y0, 0.0f);
        xy[1] = Vector3(x0, y1, 0.0f);
        xy[2] = Vector3(x1, y1, 0.0f);
        xy[3] = Vector3(x1, y0, 0.0f);
        uv[0] = Vector3(u0, w0, 0.0f);
        uv[1] = Vector3(u0, w1, 0.0f);
        uv[2] = Vector3(u1, w1, 0.0f);
        uv[3] = Vector3(u1, w0, 0.0f);
    };
    // The whole rectangle, as already trimmed by a linear fill. It is also what the quarter radial
    // fill cuts around one of its corners.
    setQuarter(0.0f, 1.0f, 0.0f, 1.0f);
    if (fill >= 1.0f || m_FillShape == ImageFillShape::Horizontal || m_FillShape == ImageFillShape::Vertical)
    {
        AddQuad(vh, xy, uv);
        return;
    }
    // Only four corners exist: any start set from code is taken modulo 4.
    int32_t start = Wrap4(m_FillStart);
    bool clockwise = m_FillsClockwise;
    switch (m_FillShape)
    {
    case ImageFillShape::QuarterRadial:
        if (CutRadial(s_FillPositions, s_FillTexCoords, fill, clockwise, start))
            AddQuad(vh, xy, uv);
        break;
    case ImageFillShape::HalfRadial:
        for (int32_t side = 0; side < 2; ++side)
        {
            // Even starts split the rectangle into left and right, odd ones into top and bottom.
            // This picks which side gets the left or top half: side 0 for starts 0 and 1, side 1
            // for 2 and 3.
            int32_t even = start > 1 ? 1 : 0;
            if (start % 2 == 0)
                side == even ? setQuarter(0.0f, 0.5f, 0.0f, 1.0f) : setQuarter(0.5f, 1.0f, 0.0f, 1.0f);
            else
                side == even ? setQuarter(0.0f, 1.0f, 0.5f, 1.0f) : setQuarter(0.0f, 1.0f, 0.0f, 0.5f);
            // Each half covers half of the fill. At 0.75 clockwise, side 0 gets 1.5, clamped to
            // full, and side 1 gets 0.5; counterclockwise the two swap.
            float value = clockwise ? fill * 2.0f - static_cast<float>(side) : fill * 2.0f - static_cast<float>(1 - side);
            // The corner chosen is the one both halves share at the middle of an edge. Start 0
            // gives the lower right of the left half and the lower left of the right half, both at
            // the bottom centre.
            if (CutRadial(s_FillPositions, s_FillTexCoords, Mathf::Clamp01(value), clockwise, (side + start + 3) % 4))
                AddQuad(vh, xy, uv);
        }
        break;
    case ImageFillShape::FullRadial:
        for (int32_t corner = 0; corner < 4; ++corner)
        {
            // Quarters run lower left, upper left, upper right, lower right, which is clockwise
            // and matches the corner order of a quad.
            float fx0 = corner < 2 ? 0.0f : 0.5f;
            float fy0 = corner == 0 || corner == 3 ? 0.0f : 0.5f;
            setQuarter(fx0, fx0 + 0.5f, fy0, fy0 + 0.5f);
            // k is the quarter's place in the clockwise sweep. With a fill of 0.625 the four get
            // 2.5, 1.5, 0.5 and -0.5, clamped to full, full, half and nothing; counterclockwise
            // the places count from the other end.
            int32_t k = (corner + start) % 4;
            float value = clockwise ? fill * 4.0f - static_cast<float>(k) : fill * 4.0f - static_cast<float>(3 - k);
            // The opposite corner of each quarter is the centre of the whole rectangle, around
            // which the sweep turns.
            if (CutRadial(s_FillPositions, s_FillTexCoords, Mathf::Clamp01(value), clockwise, (corner + 2) % 4))
                AddQuad(vh, xy, uv);
        }
        break;
    default:
        break;
    }
}

// Returns false when there is nothing to draw, and true when the arrays are ready to add, whether
// cut or left whole.
bool Image::CutRadial(aot::Array<Vector3>* xy, aot::Array<Vector3>* uv, float fill, bool invert, int32_t corner)
{
    if (fill < 0.001f)
        return false;
    corner = Wrap4(corner);
    // Neighbouring corners mirror each other, so the same turning direction means the opposite cut
    // at odd ones.
    if (corner % 2 == 1)
        invert = !invert;
    // A full, uninverted quarter needs no cut. A full inverted one goes on with an angle of 0,
    // which leaves the corners where they are.
    if (!invert && fill > 0.999f)
        return true;
    float angle = Mathf::Clamp01(fill);
    // An inverted cut keeps the part beyond the angle, so the angle is the unfilled remainder: a
    // fill of 0.25 cuts at 67.5 degrees.
    if (invert)
        angle = 1.0f - angle;
    angle *= kQuarterTurn;
    float c = Mathf::Cos(angle);
    float s = Mathf::Sin(angle);
    CutRadialCorners(aot::Checked(xy)->Items(), c, s, invert, corner);
    // The same cut on the texture coordinates keeps the picture undistorted. The arrays are cut
    // independently, as the cosine and sine are passed by value.
    CutRadialCorners(aot::Checked(uv)->Items(), c, s, invert, corner);
    return true;
}

// Cuts a rectangle along a ray from corner i0, with i2 opposite. The larger of cosine and sine
// becomes 1 and the smaller is divided by it, which gives the point where the ray leaves the
// rectangle. At 30 degrees, 0.5 / 0.866 puts it 0.577 of the way along the far side. When the kept
// part is a triangle, two corners fall together and the quad still has four vertices.
void Image::CutRadialCorners(Vector3* p, float c, float s, bool invert, int32_t corner)
{
    int32_t i0 = corner;
    int32_t i1 = (corner + 1) % 4;
    int32_t i2 = (corner + 2) % 4;
    int32_t i3 = (corner + 3) % 4;
    // At odd corners i1 lies across from i0 in x and i3 in y; at even corners it is the other way
    // round. Hence two branches with x and y exchanged.
    if ((corner & 1) == 1)
    {
        if (s > c)
        {
            c /= s;
            s = 1.0f;
            if (invert)
            {
                // The corner i2 supplies the far edge, so it is read here before the next line
                // moves it.
                p[i1].x = Mathf::Lerp(p[i0].x, p[i2].x, c);
                p[i2].x = p[i1].x;
            }
        }
        else if (c > s)
        {
            s /= c;
            c = 1.0f;
            if (!invert)
            {
                p[i2].y = Mathf::Lerp(p[i0].y, p[i2].y, s);
                p[i3].y = p[i2].y;
            }
        }
        else
        {
            // At exactly 45 degrees the ray passes through i2, so both factors reach the far
            // edges.
            c = 1.0f;
            s = 1.0f;
        }
        if (!invert)
            p[i3].x = Mathf::Lerp(p[i0].x, p[i2].x, c);
        else
            p[i1].y = Mathf::Lerp(p[i0].y, p[i2].y, s);
    }
    else
    {
        if (c > s)
        {
            s /= c;
            c = 1.0f;
            if (!invert)
            {
                p[i1].y = Mathf::Lerp(p[i0].y, p[i2].y, s);
                p[i2].y = p[i1].y;
            }
        }
        else if (s > c)
        {
            c /= s;
            s = 1.0f;
            if (invert)
            {
                p[i2].x = Mathf::Lerp(p[i0].x, p[i2].x, c);
                p[i3].x = p[i2].x;
            }
        }
        else
        {
            c = 1.0f;
            s = 1.0f;
        }
        // The one neighbour of i0 that bounds the kept part moves onto the ray; the other stays in
        // place unless the branch above has moved it.
        if (invert)
            p[i3].y = Mathf::Lerp(p[i0].y, p[i2].y, s);
        else
            p[i1].x = Mathf::Lerp(p[i0].x, p[i2].x, c);
    }
}

// ---- raycasts ------------------------------------------------------------------------------

Vector2 Image::MapToSpritePixels(Vector2 local, Rect r)
{
    Sprite* sprite = DisplayedSprite();
    Rect s = sprite->get_rect();
    // The whole sprite covers the rectangle, so plain scaling is enough: 50 of 200 units on a
    // sprite of 64 pixels is pixel 16.
    if (m_DrawMode == ImageDrawMode::Stretch || m_DrawMode == ImageDrawMode::Fill)
        return Vector2(local.x * s.get_width() / r.get_width(), local.y * s.get_height() / r.get_height());
    Vector4 border = sprite->get_border();
    // The fitted borders are in canvas units and describe the rectangle; the unfitted ones stay in
    // pixels and describe the sprite. Both are needed below.
    Vector4 adjusted = FitBordersToRect(Vector4::op_Division(border, get_pixelsPerUnit()), r);
    Vector2 rectSize = r.get_size();
    Vector2 spriteSize = s.get_size();
    for (int32_t i = 0; i < 2; ++i)
    {
        float value = local.get_Item(i);
        if (value <= adjusted.get_Item(i))
            continue;
        if (rectSize.get_Item(i) - value <= adjusted.get_Item(i + 2))
        {
            // In the far border the distance to the edge is kept: 195 of 200 on a sprite of 64
            // becomes 59, still 5 from the end.
            local.set_Item(i, value - (rectSize.get_Item(i) - spriteSize.get_Item(i)));
            continue;
        }
        if (m_DrawMode == ImageDrawMode::NineSlice)
        {
            // The stretched middle maps linearly between the borders. With borders of 8, a
            // rectangle of 200 and a sprite of 64, the point 100 is halfway and lands on pixel 32.
            float t = Mathf::InverseLerp(adjusted.get_Item(i), rectSize.get_Item(i) - adjusted.get_Item(i + 2), value);
            local.set_Item(i, Mathf::Lerp(border.get_Item(i), spriteSize.get_Item(i) - border.get_Item(i + 2), t));
        }
        else if (m_DrawMode == ImageDrawMode::Tile)
        {
            // The middle repeats, so the distance past the border wraps around. With the same
            // numbers, 92 wraps in 48 to 44, plus 8 is pixel 52.
            float inner = spriteSize.get_Item(i) - border.get_Item(i) - border.get_Item(i + 2);
            local.set_Item(i, Mathf::Repeat(value - adjusted.get_Item(i), inner) + border.get_Item(i));
        }
    }
    return local;
}

bool Image::AcceptsRaycastAt(Vector2 screenPoint, Camera* eventCamera)
{
    // Tested first, so images without an alpha test never touch the texture here.
    if (m_HitAlphaThreshold >= 1.0f)
        return true;
    Sprite* sprite = DisplayedSprite();
    if (!Alive(sprite))
        return true;
    RectTransform* own = aot::Checked(get_rectTransform());
    Vector2 local = Vector2::get_zero();
    RectTransformUtility::ScreenPointToLocalPointInRectangle(own, screenPoint, eventCamera, local);
    Rect r = PixelAdjustedRect();
    Vector2 pivot = own->get_pivot();
    // The local point is relative to the pivot, while the mapping counts from the lower left
    // corner: -30 with a pivot of 0.5 and a width of 200 becomes 70.
    local.x += pivot.x * r.get_width();
    local.y += pivot.y * r.get_height();
    local = MapToSpritePixels(local, r);

    // A sprite packed without its rectangle has none to sample: accept the point, as for
    // an unreadable texture, instead of failing the whole raycast.
    Rect t;
    try
    {
        t = sprite->get_textureRect();
    }
    catch (const aot::ManagedException& thrown)
    {
        // Exceptions of other types are thrown on unchanged, so just engine errors lead to an
        // accepted point.
        if (!IsTalvoException(thrown))
            throw;
        LogUnreadable(this, "the sprite's texture rectangle", thrown);
        return true;
    }
    Texture2D* texture = sprite->get_texture();
    // The divisions below need a texture with a size.
    if (!Alive(texture) || texture->get_width() <= 0 || texture->get_height() <= 0)
        return true;
    // From a pixel in the sprite to a coordinate in its texture, which may hold more than this
    // sprite. Pixel 16 of a 64-wide rectangle starting at 100 is 116, and over a width of 256
    // about 0.453. Lerp clamps, so points outside stay on the rectangle's edge.
    float u = Mathf::Lerp(t.get_x(), t.get_x() + t.get_width(), local.x / t.get_width()) / static_cast<float>(texture->get_width());
    float v = Mathf::Lerp(t.get_y(), t.get_y() + t.get_height(), local.y / t.get_height()) / static_cast<float>(texture->get_height());
    try
    {
        // A pixel exactly at the threshold counts as hit, so a threshold of 0 accepts any alpha.
        return texture->GetPixelBilinear(u, v).a >= m_HitAlphaThreshold;
    }
    catch (const aot::ManagedException& thrown)
    {
        if (!IsTalvoException(thrown))
            throw;
        LogUnreadable(this, "its texture", thrown);
        return true;
    }
}

// ---- RawImage ------------------------------------------------------------------------------

RawImage::RawImage()
{
    // The whole texture, once.
    m_UvRegion = Rect(0.0f, 0.0f, 1.0f, 1.0f);
    useLegacyMeshPath = false;
}

void RawImage::set_texture(Texture* value)
{
    if (Same(m_Texture, value))
        return;
    m_Texture = value;
    MarkVerticesDirty();
    // The texture is bound through the material, so new vertices alone would not show it.
    MarkMaterialDirty();
}

void RawImage::set_uvRegion(Rect value)
{
    if (Rect::op_Equality(m_UvRegion, value))
        return;
    m_UvRegion = value;
    MarkVerticesDirty();
}

Texture* RawImage::get_drawTexture()
{
    // Same order of fallbacks as in Image, with the assigned texture in place of the sprite's.
    if (Alive(m_Texture))
        return m_Texture;
    Material* material = get_assignedMaterial();
    if (Alive(material) && Alive(material->get_mainTexture()))
        return material->get_mainTexture();
    return sharedWhiteTexture;
}

void RawImage::MatchNativeSize()
{
    Texture* texture = get_drawTexture();
    if (!Alive(texture))
        return;
    // The size of the visible region in whole pixels: half the width of a texture of 256 gives
    // 128. Unlike Image, no pixels-per-unit ratio is applied.
    int32_t w = Mathf::RoundToInt(static_cast<float>(texture->get_width()) * m_UvRegion.get_width());
    int32_t h = Mathf::RoundToInt(static_cast<float>(texture->get_height()) * m_UvRegion.get_height());
    RectTransform* own = aot::Checked(get_rectTransform());
    // Joined anchors make the size delta the size itself, as in Image.
    own->set_anchorMax(own->get_anchorMin());
    own->set_sizeDelta(Vector2(static_cast<float>(w), static_cast<float>(h)));
}

void RawImage::OnPopulateMesh(VertexHelper* vh)
{
    Texture* texture = get_drawTexture();
    aot::Checked(vh)->ClearStreams();
    // The streams are already cleared, so without a texture the mesh stays empty.
    if (!Alive(texture))
        return;
    Rect r = PixelAdjustedRect();
    Rect uv = m_UvRegion;
    Color32 c = Color32::op_Implicit(color);
    // The region's edges go into the vertices unclamped. A region of width 2 spans two texture
    // widths, and what shows past the first depends on the texture's wrap mode.
    vh->AddVertex(Vector3(r.get_xMin(), r.get_yMin(), 0.0f), c, Vector2(uv.get_xMin(), uv.get_yMin()));
    vh->AddVertex(Vector3(r.get_xMin(), r.get_yMax(), 0.0f), c, Vector2(uv.get_xMin(), uv.get_yMax()));
    vh->AddVertex(Vector3(r.get_xMax(), r.get_yMax(), 0.0f), c, Vector2(uv.get_xMax(), uv.get_yMax()));
    vh->AddVertex(Vector3(r.get_xMax(), r.get_yMin(), 0.0f), c, Vector2(uv.get_xMax(), uv.get_yMin()));
    // Fixed indices work because the streams were just cleared and these four vertices are the
    // first.
    vh->AddTriangleIndices(0, 1, 2);
    vh->AddTriangleIndices(2, 3, 0);
}

// ---- metadata ------------------------------------------------------------------------------

AOT_DEFINE_ENUM(ImageDrawMode, "TalvoEngine.UI", "ImageDrawMode", {"Stretch", 0}, {"NineSlice", 1}, {"Tile", 2}, {"Fill", 3})
AOT_DEFINE_ENUM(ImageFillShape, "TalvoEngine.UI", "ImageFillShape", {"Horizontal", 0}, {"Vertical", 1}, {"QuarterRadial", 2},
                {"HalfRadial", 3}, {"FullRadial", 4})

AOT_DEFINE_CLASS(Image, "TalvoEngine.UI", "Image")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Image">);
    d.Interface<ISerializationCallbackReceiver>();
    d.Interface<ILayoutSizeSource>();
    d.Interface<UiRaycastFilter>();
    // Data saved under the earlier name still loads into this field, so that name must stay.
    AOT_FIELD(m_Sprite).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_Frame">);
    // Not saved with the object: after loading, m_Sprite is what shows until code sets a
    // substitute again.
    AOT_FIELD(m_SubstituteSprite).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(m_DrawMode).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_KeepAspect).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_FillSliceCenter).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_FillShape).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    // The attribute states the range; the setter and OnAfterDeserialize enforce it.
    AOT_FIELD(m_FillFraction).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<RangeAttribute>(&RangeAttribute::Of<0, 1>);
    AOT_FIELD(m_FillsClockwise).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_FillStart).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    // Not saved either, so a loaded image starts with the constructor's 1 and code must turn the
    // alpha test on.
    AOT_FIELD(m_HitAlphaThreshold).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_STATIC_FIELD(s_SlicePositions).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_STATIC_FIELD(s_SliceTexCoords).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_STATIC_FIELD(s_FillPositions).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_STATIC_FIELD(s_FillTexCoords).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(get_sprite);
    AOT_METHOD(set_sprite);
    AOT_METHOD(get_substituteSprite);
    AOT_METHOD(set_substituteSprite);
    AOT_METHOD(get_drawMode);
    AOT_METHOD(set_drawMode);
    AOT_METHOD(get_keepAspect);
    AOT_METHOD(set_keepAspect);
    AOT_METHOD(get_fillSliceCenter);
    AOT_METHOD(set_fillSliceCenter);
    AOT_METHOD(get_fillShape);
    AOT_METHOD(set_fillShape);
    AOT_METHOD(get_fillFraction);
    AOT_METHOD(set_fillFraction);
    AOT_METHOD(get_fillsClockwise);
    AOT_METHOD(set_fillsClockwise);
    AOT_METHOD(get_fillStart);
    AOT_METHOD(set_fillStart);
    AOT_METHOD(get_hitAlphaThreshold);
    AOT_METHOD(set_hitAlphaThreshold);
    AOT_METHOD(get_pixelsPerUnit);
    AOT_METHOD(get_hasBorder);
    AOT_METHOD(get_drawTexture).Virtual();
    // The signature is spelled out to name the version that takes a VertexHelper.
    AOT_METHOD_SIG(OnPopulateMesh, void (Self::*)(VertexHelper*)).Virtual();
    AOT_METHOD(MatchNativeSize).Virtual();
    AOT_METHOD(ComputeWidthInputs).Virtual();
    AOT_METHOD(ComputeHeightInputs).Virtual();
    AOT_METHOD(get_widthMinimum).Virtual();
    AOT_METHOD(get_widthPreferred).Virtual();
    AOT_METHOD(get_widthFlexible).Virtual();
    AOT_METHOD(get_heightMinimum).Virtual();
    AOT_METHOD(get_heightPreferred).Virtual();
    AOT_METHOD(get_heightFlexible).Virtual();
    AOT_METHOD(get_sizePriority).Virtual();
    AOT_METHOD(AcceptsRaycastAt).Virtual();
    AOT_METHOD(OnBeforeSerialize).Virtual();
    AOT_METHOD(OnAfterDeserialize).Virtual();
}

AOT_DEFINE_CLASS(RawImage, "TalvoEngine.UI", "RawImage")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Raw Image">);
    // As with the image's sprite, the earlier name keeps older saved data loading.
    AOT_FIELD(m_Texture).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_Tex">);
    AOT_FIELD(m_UvRegion).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_METHOD(get_texture);
    AOT_METHOD(set_texture);
    AOT_METHOD(get_uvRegion);
    AOT_METHOD(set_uvRegion);
    AOT_METHOD(get_drawTexture).Virtual();
    AOT_METHOD_SIG(OnPopulateMesh, void (Self::*)(VertexHelper*)).Virtual();
    AOT_METHOD(MatchNativeSize).Virtual();
}
} // namespace TalvoEngine::UI
