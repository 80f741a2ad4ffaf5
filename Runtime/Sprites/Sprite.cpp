/*
 * Builds sprite meshes and their texture coordinates, and answers geometry questions in pixels,
 * units and texture fractions. Mesh data is reference counted and may be shared, so the mesh and
 * UV writers take a private copy first. Mesh generation stores a transform from vertex position to
 * texture pixel, and UpdateUVs later uses it to fill in the coordinates. Values read from storage
 * are checked by CheckStoredValues, which flags the UVs for the next AwakeAfterLoad.
 */
#include "Runtime/Sprites/Sprite.h"

#include "Runtime/Sprites/SpriteTransfer.h"

#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
SharedSpriteRenderData* NewSharedSpriteRenderData()
{
    return TALVO_NEW(SharedSpriteRenderData, kMemSprites)();
}

// Why a stored mesh cannot be drawn, or empty when it can: every index must name a
// vertex and the list must be whole triangles.
EngineString CheckStoredSpriteMesh(const SharedSpriteRenderData& data)
{
    const size_t vertexCount = data.vertices.size();
    const size_t indexCount = data.indices.size();
    // An empty list passes, 6 indices are two triangles, and 7 leave a remainder of 1 and are
    // refused.
    if (indexCount % 3 != 0)
        return FormatString("its %u indices are not whole triangles", static_cast<unsigned>(indexCount));
    for (size_t i = 0; i < indexCount; ++i)
    {
        // Indices count from 0, so with 4 vertices 3 is the last valid one and 4 is refused.
        if (data.indices[i] >= vertexCount)
            return FormatString("index %u names vertex %u of %u", static_cast<unsigned>(i),
                                static_cast<unsigned>(data.indices[i]), static_cast<unsigned>(vertexCount));
    }
    return EngineString();
}

// Visits loaded objects of every class; the cast skips those that are not sprites.
void MarkSpriteForUVUpdate(int32_t, Object* object, void*)
{
    if (Sprite* sprite = ObjectCast<Sprite>(object))
        sprite->GetRenderData().SetUVUpdatePending(true);
}
} // namespace

// SpriteRenderData ------------------------------------------------------------------------

SpriteRenderData::SpriteRenderData() : shared(NewSharedSpriteRenderData()) {}

SpriteRenderData::~SpriteRenderData()
{
    if (shared != nullptr)
        shared->Release();
}

// Creates the data on demand, so callers may use the result without a null test.
SharedSpriteRenderData* SpriteRenderData::GetSharedData()
{
    if (shared == nullptr)
        shared = NewSharedSpriteRenderData();
    return shared;
}

// Gives this sprite its own copy before a write, so other holders do not see the change. A sole
// owner keeps its data.
void SpriteRenderData::UnshareData()
{
    if (shared == nullptr || shared->GetRefCount() == 1)
        return;
    // The copy is made before Release, since the old data may not be read once this reference is
    // given up.
    SharedSpriteRenderData* copy = TALVO_NEW(SharedSpriteRenderData, kMemSprites)(*shared);
    shared->Release();
    shared = copy;
}

void SpriteRenderData::UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!uvUpdatePending && !force)
        return;
    // Leaves the pending flag set, so a later call can do the work once there is a texture.
    if (static_cast<Texture2D*>(texture) == nullptr)
        return;
    UnshareData();
    GenerateUVs(pivot, rect, GetPackingRotation());
    uvUpdatePending = false;
}

void SpriteRenderData::GenerateUVs(const Vector2f& pivot, const Rectf& rect, uint32_t rotation)
{
    Texture2D* tex = texture;
    if (tex == nullptr)
        return;
    SharedSpriteRenderData* data = GetSharedData();
    const float width = static_cast<float>(tex->GetGLWidth());
    const float height = static_cast<float>(tex->GetGLHeight());
    const float ku = uvTransform.x;
    const float cu = uvTransform.y;
    const float kv = uvTransform.z;
    const float cv = uvTransform.w;
    // The covered area in texture pixels: flips mirror inside it, not the whole texture.
    const float left = textureRectOffset.x + cu - rect.width * pivot.x;
    const float right = left + textureRect.width;
    const float bottom = textureRectOffset.y + cv - rect.height * pivot.y;
    const float top = bottom + textureRect.height;
    for (SpriteVertex& vertex : data->vertices)
    {
        const float x = vertex.pos.x;
        const float y = vertex.pos.y;
        const float u = (x * ku + cu) / width;
        const float v = (y * kv + cv) / height;
        switch (rotation)
        {
        case kSpriteRotationNone:
            vertex.uv = Vector2f(u, v);
            break;
        case kSpriteRotationFlipHorizontal:
            // Mirrors u about the middle of the covered area: from pixel 16 to 48 of 64 the sum is
            // 1, so u 0.25 becomes 0.75.
            vertex.uv = Vector2f((left + right) / width - u, v);
            break;
        case kSpriteRotationFlipVertical:
            vertex.uv = Vector2f(u, (bottom + top) / height - v);
            break;
        case kSpriteRotationRotate180:
            vertex.uv = Vector2f((left + right) / width - u, (bottom + top) / height - v);
            break;
        case kSpriteRotationSwapAxes:
            // The vertex's y drives u and its x drives v, each through the scale and offset of the
            // texture axis it lands on.
            vertex.uv = Vector2f((y * ku + cu) / width, (x * kv + cv) / height);
            break;
        // An unknown rotation keeps the coordinates the vertex already has.
        default:
            break;
        }
    }
}

void SpriteRenderData::GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsPerUnit)
{
    UnshareData();
    SharedSpriteRenderData* data = GetSharedData();
    const float hw = rect.width * 0.5f;
    const float hh = rect.height * 0.5f;
    const float ox = offset.x;
    const float oy = offset.y;
    const float s = pixelsPerUnit;
    // Undoes the placement of the corners below. With rect x 10, width 20, offset 4 and scale 2,
    // the right corner is at (10 - 4) / 2 = 3, and 3 * 2 + 10 + 10 + 4 = 30 is the rectangle's
    // right edge.
    uvTransform = Vector4f(s, rect.x + hw + ox, s, rect.y + hh + oy);

    data->vertices.resize(4);
    const Vector2f corners[4] = {Vector2f((-hw - ox) / s, (hh - oy) / s), Vector2f((hw - ox) / s, (hh - oy) / s),
                                 Vector2f((-hw - ox) / s, (-hh - oy) / s), Vector2f((hw - ox) / s, (-hh - oy) / s)};
    for (int i = 0; i < 4; ++i)
    {
        data->vertices[i].pos = Vector3f(corners[i].x, corners[i].y, 0.0f);
        data->vertices[i].uv = Vector2f::zero;
    }
    // The corners run top left, top right, bottom left, bottom right. Both triangles share the
    // edge from 1 to 2 and wind clockwise with y up.
    static const uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};
    data->indices.assign(kQuadIndices, kQuadIndices + 6);
}

void SpriteRenderData::GenerateOutlineMesh(const Rectf& rect, const Vector2f& offset, uint32_t extrude,
                                           float pixelsPerUnit, Rectf& tightRectOut)
{
    // The outline generator is handed the vertex and index lists directly, so they must belong to
    // this sprite alone.
    UnshareData();
    SharedSpriteRenderData* data = GetSharedData();
    GenerateSpriteOutlineMesh(texture, rect, offset, 0, true, extrude, 1, pixelsPerUnit, -1.0f, data->vertices,
                              data->indices, tightRectOut, uvTransform);
}

// Sprite ------------------------------------------------------------------------------------

Sprite::Sprite(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Sprite::~Sprite() = default;

// The lookup makes repeated calls harmless.
void RegisterSpriteClass()
{
    if (FindClassInfo(Sprite::kClassID) == nullptr)
        RegisterClass<Sprite>();
}

void Sprite::CheckStoredValues()
{
    // Sizes, bounds and vertices divide by the scale: a stored 0 or non-finite value
    // would make them all infinite.
    if (!std::isfinite(m_PixelsToUnits) || m_PixelsToUnits == 0.0f)
    {
        ErrorStringObject(FormatString("Sprite '%s' stores %g pixels per unit; %g is used instead", GetName(),
                                       static_cast<double>(m_PixelsToUnits), static_cast<double>(kDefaultPixelsToUnits)),
                          GetInstanceID());
        m_PixelsToUnits = kDefaultPixelsToUnits;
    }
    SharedSpriteRenderData* data = m_RD.GetSharedData();
    const EngineString problem = CheckStoredSpriteMesh(*data);
    if (!problem.empty())
    {
        ErrorStringObject(FormatString("Sprite '%s' is read without its mesh: %s", GetName(), problem.c_str()),
                          GetInstanceID());
        // A bad mesh is dropped whole, leaving an empty one that no index can overrun.
        data->vertices.clear_dealloc();
        data->indices.clear_dealloc();
    }
    m_RD.SetUVUpdatePending(true);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Sprite)

void Sprite::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // Not forced, so UVs are rebuilt only when an update is pending.
    m_RD.UpdateUVs(false, GetPivotFromRenderData(), m_Rect);
}

// Turns the offset from the centre, in pixels, into a fraction of the rectangle: width 64 with
// offset 16 gives (32 + 16) / 64 = 0.75.
Vector2f Sprite::GetPivotFromRenderData() const
{
    const Rectf& r = m_RD.textureRect;
    return Vector2f((r.width * 0.5f + m_Offset.x) / r.width, (r.height * 0.5f + m_Offset.y) / r.height);
}

void Sprite::GetRectTransformSizeAndPivot(Vector2f& size, Vector2f& pivot) const
{
    size = Vector2f(m_Rect.width / m_PixelsToUnits, m_Rect.height / m_PixelsToUnits);
    // A sprite without area has no pivot to derive, so pivot keeps the caller's value and the
    // division by zero is avoided.
    if (size.x == 0.0f || size.y == 0.0f)
        return;
    const AABB bounds = GetBounds();
    const float minX = bounds.m_Center.x - bounds.m_Extent.x;
    const float minY = bounds.m_Center.y - bounds.m_Extent.y;
    pivot = Vector2f(-minX / size.x, -minY / size.y);
}

Vector4f Sprite::GetOuterUV() const
{
    return ToTextureUV(m_RD.textureRect.x, m_RD.textureRect.y, m_RD.textureRect.x + m_RD.textureRect.width,
                       m_RD.textureRect.y + m_RD.textureRect.height);
}

// What was trimmed from each side: a 64x64 sprite whose 40x50 texture rectangle sits at offset
// (10, 6) has padding (10, 6, 14, 8).
Vector4f Sprite::GetPadding() const
{
    const Rectf& r = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    return Vector4f(o.x, o.y, m_Rect.width - (o.x + r.width), m_Rect.height - (o.y + r.height));
}

Vector4f Sprite::GetInnerUV() const
{
    const Rectf& r = m_RD.textureRect;
    const Vector4f p = GetPadding();
    // Borders are measured from the untrimmed rectangle, so the padding comes off first: a left
    // border of 12 with padding 10 starts 2 pixels inside the texture rectangle.
    return ToTextureUV(r.x + m_Border.x - p.x, r.y + m_Border.y - p.y, r.x + r.width - (m_Border.z - p.z),
                       r.y + r.height - (m_Border.w - p.w));
}

Vector4f Sprite::ToTextureUV(float left, float bottom, float right, float top) const
{
    Texture2D* tex = m_RD.texture;
    if (tex == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float w = static_cast<float>(tex->GetGLWidth());
    const float h = static_cast<float>(tex->GetGLHeight());
    return Vector4f(left / w, bottom / h, right / w, top / h);
}

// The pivot offset is subtracted, since the sprite moves left as its pivot moves right. Flips come
// after the caller's offset and so mirror that too.
AABB Sprite::GetBounds(const Vector2f& offset, bool flipX, bool flipY) const
{
    const float w = m_Rect.width / m_PixelsToUnits;
    const float h = m_Rect.height / m_PixelsToUnits;
    const float ox = m_Offset.x / m_PixelsToUnits;
    const float oy = m_Offset.y / m_PixelsToUnits;
    float left = -w * 0.5f - ox + offset.x;
    float right = w * 0.5f - ox + offset.x;
    float bottom = -h * 0.5f - oy + offset.y;
    float top = h * 0.5f - oy + offset.y;
    // Mirrors about x 0 and swaps the edges to keep left below right: -0.2 to 0.6 becomes -0.6 to
    // 0.2.
    if (flipX)
    {
        const float l = left;
        left = -right;
        right = -l;
    }
    if (flipY)
    {
        const float b = bottom;
        bottom = -top;
        top = -b;
    }
    return AABB(Vector3f((left + right) * 0.5f, (bottom + top) * 0.5f, 0.0f),
                Vector3f((right - left) * 0.5f, (top - bottom) * 0.5f, 0.1f));
}

// Only marks the sprites; each one rebuilds its UVs when UpdateUVs next runs on it.
void Sprite::MarkAllSpritesForUVUpdate()
{
    ForEachLoadedObject(&MarkSpriteForUVUpdate, nullptr);
}
