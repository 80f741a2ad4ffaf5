// Meshes of sprites made at run time: the quad over the rectangle, or the tessellated
// outline of its visible pixels.
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Culling/SpriteOutline.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
// A pixel coordinate as an int32; false for NaN or a value an int32 cannot hold (a
// rectangle made from script numbers), which counts as outside the data.
bool ToPixelCoordinate(float value, int32_t& out)
{
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool HasCpuPixels(const Texture2D& texture)
{
    const SharedTextureData* data = texture.GetSharedTextureData();
    return data != nullptr && data->GetData() != nullptr;
}
} // namespace

SpritePixelBounds CalculateSpritePixelBounds(int32_t dataWidth, int32_t dataHeight, const Rectf& rect)
{
    SpritePixelBounds b;
    const bool converted = ToPixelCoordinate(std::floor(rect.x), b.x0) &&
                           ToPixelCoordinate(std::floor(rect.y), b.y0) &&
                           ToPixelCoordinate(std::ceil(rect.x + rect.width), b.x1) &&
                           ToPixelCoordinate(std::ceil(rect.y + rect.height), b.y1);
    // One pixel of slack past the right and top edges.
    b.outside = !converted || b.x0 < 0 || b.y0 < 0 || static_cast<int64_t>(b.x1) > int64_t(dataWidth) + 1 ||
                static_cast<int64_t>(b.y1) > int64_t(dataHeight) + 1;
    if (b.x1 > dataWidth)
        b.x1 = dataWidth;
    if (b.y1 > dataHeight)
        b.y1 = dataHeight;
    return b;
}

void GenerateSpriteOutlineMesh(Texture2D* texture, const Rectf& rect, const Vector2f& offset, int alphaTolerance,
                               bool holeDetection, uint32_t extrude, int simplifyMode, float pixelsPerUnit,
                               float detail, dynamic_array<SpriteVertex>& vertices, dynamic_array<uint16_t>& indices,
                               Rectf& tightRectOut, Vector4f& uvTransformOut)
{
    if (texture == nullptr)
        return;
    const int32_t dataWidth = texture->GetDataWidth();
    const int32_t dataHeight = texture->GetDataHeight();
    const SpritePixelBounds bounds = CalculateSpritePixelBounds(dataWidth, dataHeight, rect);
    if (bounds.outside)
        return;
    // A rectangle of negative size covers no pixels.
    const int32_t width = bounds.x1 > bounds.x0 ? bounds.x1 - bounds.x0 : 0;
    const int32_t height = bounds.y1 > bounds.y0 ? bounds.y1 - bounds.y0 : 0;

    const float s = pixelsPerUnit;
    const float cx = static_cast<float>(width) * 0.5f + offset.x - (rect.x - static_cast<float>(bounds.x0));
    const float cy = static_cast<float>(height) * 0.5f + offset.y - (rect.y - static_cast<float>(bounds.y0));
    uvTransformOut = Vector4f(s, cx + rect.x, s, cy + rect.y);

    OutlineSet outlines;
    {
        // One full read of mip 0; the block is cut out of it. Both buffers go when this
        // scope ends, whichever way it ends.
        dynamic_array<ColorRGBA32> block(kMemDefault);
        block.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        {
            dynamic_array<ColorRGBA32> whole(kMemDefault);
            const size_t wholeCount = dataWidth > 0 && dataHeight > 0
                                          ? static_cast<size_t>(dataWidth) * static_cast<size_t>(dataHeight)
                                          : 0;
            whole.resize(wholeCount);
            if (wholeCount == 0 || !texture->GetPixels32(0, whole.data(), static_cast<int32_t>(wholeCount)))
            {
                ErrorString("Sprite outline generation failed - could not read texture pixel data. Did you forget to "
                            "make the texture readable?");
                return;
            }
            for (int32_t row = 0; row < height; ++row)
            {
                const ColorRGBA32* source =
                    whole.data() + static_cast<size_t>(bounds.y0 + row) * static_cast<size_t>(dataWidth) + bounds.x0;
                std::memcpy(block.data() + static_cast<size_t>(row) * static_cast<size_t>(width), source,
                            static_cast<size_t>(width) * sizeof(ColorRGBA32));
            }
        }
        // An extrude of 0 still grows the shape by one pixel.
        const uint32_t clamped = extrude < Sprite::kMaxExtrude ? extrude : Sprite::kMaxExtrude;
        const int grow = clamped == 0 ? 1 : static_cast<int>(clamped);
        GenerateOutline(outlines, block.data(), block.size(), width, height, alphaTolerance, holeDetection ? 1 : 0,
                        grow, simplifyMode, detail, 1.0f);
    }

    dynamic_array<Vector2f> points(kMemTempAlloc);
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    TessellateOutlines(outlines, points, triangles, true);
    if (!triangles.empty())
    {
        vertices.clear_dealloc();
        indices.clear_dealloc();
        // The tessellator winds the other way round from sprite meshes.
        indices.assign(triangles.rbegin(), triangles.rend());
        vertices.reserve(points.size());
        for (const Vector2f& p : points)
        {
            SpriteVertex& vertex = vertices.push_back();
            vertex.pos = Vector3f((p.x - cx) / s, (p.y - cy) / s, 0.0f);
            vertex.uv = Vector2f::zero;
        }
    }
    Rectf outlineBounds;
    if (GetOutlinesBounds(outlines, outlineBounds))
        tightRectOut = outlineBounds;
    else
        tightRectOut = Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude,
                        uint32_t meshType, const Vector4f& border, float pixelsPerUnit)
{
    const bool tight = meshType == kSpriteMeshTight && rect.width >= kMinTightMeshSide &&
                       rect.height >= kMinTightMeshSide && texture != nullptr && HasCpuPixels(*texture);

    m_Rect = rect;
    m_Offset = Vector2f(rect.width * pivot.x - rect.width * 0.5f, rect.height * pivot.y - rect.height * 0.5f);
    m_PixelsToUnits = pixelsPerUnit;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = false;
    m_RD.texture = texture;

    if (tight)
    {
        Rectf tightRect(0.0f, 0.0f, 0.0f, 0.0f);
        m_RD.GenerateOutlineMesh(m_Rect, m_Offset, m_Extrude, m_PixelsToUnits, tightRect);
        m_RD.textureRect = Rectf(tightRect.x + m_Rect.x, tightRect.y + m_Rect.y, tightRect.width, tightRect.height);
        m_RD.settingsRaw |= kSpriteMeshTypeTightBit;
    }
    else
    {
        m_RD.GenerateQuadMesh(m_Rect, m_Offset, m_PixelsToUnits);
        m_RD.textureRect = m_Rect;
        // A tight mesh asked for but not possible keeps the bit: the quad stands in for it.
        m_RD.settingsRaw = (m_RD.settingsRaw & ~kSpriteMeshTypeTightBit) | ((meshType & 1u) << 6);
    }
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - m_Rect.x, m_RD.textureRect.y - m_Rect.y);
    m_RD.SetUVUpdatePending(true);
}
