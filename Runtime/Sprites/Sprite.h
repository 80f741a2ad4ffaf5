#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

// One vertex of a sprite mesh: position in world units relative to the pivot, then the
// normalised texture coordinate. Streams carry the position only (version 2); data of
// version 1 also stored the coordinate, which the next UV update overwrites.
struct SpriteVertex
{
    Vector3f pos = Vector3f::zero;
    Vector2f uv = Vector2f::zero;

    static const char* GetTypeName() { return "SpriteVertex"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 12;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(pos, "pos");
        if constexpr (TransferFunction::IsReadingWithTypeTree())
        {
            if (transfer.IsStoredVersion(1))
                transfer.Transfer(uv, "uv");
        }
    }
};
static_assert(sizeof(SpriteVertex) == 20, "sprite vertices are 20-byte records");

// The mesh of a sprite, shared by reference count with whoever draws it (a renderer, a
// render-thread command). Never written while another reference exists: writers go
// through SpriteRenderData::UnshareData first. Allocated under kMemSprites.
class SharedSpriteRenderData : public ThreadSharedObject
{
public:
    SharedSpriteRenderData() : vertices(kMemDynamicArray), indices(kMemDynamicArray) {}
    // A private copy: the arrays keep the labels of the source's.
    explicit SharedSpriteRenderData(const SharedSpriteRenderData& source)
        : ThreadSharedObject(), vertices(source.vertices, source.vertices.get_memory_label()),
          indices(source.indices, source.indices.get_memory_label())
    {
    }

    void Release() const { ThreadSharedObject::Release(kMemSprites); }

    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;
};

// settingsRaw bits.
constexpr uint32_t kSpritePackingMask = 0x3;
constexpr uint32_t kSpritePackedTight = 1; // textureRect does not describe the sprite's area
constexpr uint32_t kSpritePackingRotationShift = 2;
constexpr uint32_t kSpritePackingRotationMask = 0xF;
constexpr uint32_t kSpriteMeshTypeTightBit = 1u << 6;

enum SpritePackingRotation : uint32_t
{
    kSpriteRotationNone = 0,
    kSpriteRotationFlipHorizontal = 1,
    kSpriteRotationFlipVertical = 2,
    kSpriteRotationRotate180 = 3,
    kSpriteRotationSwapAxes = 4,
};

// SpriteMeshType: kSpriteMeshTight asks for a traced mesh, any other value the quad.
constexpr uint32_t kSpriteMeshFullRect = 0;
constexpr uint32_t kSpriteMeshTight = 1;

// What a sprite renders: the texture, the part of it the mesh covers, the mapping of
// positions back to texture pixels, and the shared mesh.
class SpriteRenderData
{
public:
    SpriteRenderData();
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    // The mesh record, created empty when there is none.
    SharedSpriteRenderData* GetSharedData();
    // A private record when another holder shares the current one (copy-on-write).
    void UnshareData();
    // Recomputes the texture coordinates when pending (or forced) and the texture
    // resolves; clears the pending flag only then.
    void UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect);
    void GenerateUVs(const Vector2f& pivot, const Rectf& rect, uint32_t rotation);

    void GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsPerUnit);
    void GenerateOutlineMesh(const Rectf& rect, const Vector2f& offset, uint32_t extrude, float pixelsPerUnit,
                             Rectf& tightRectOut);

    uint32_t GetPackingRotation() const
    {
        return (settingsRaw >> kSpritePackingRotationShift) & kSpritePackingRotationMask;
    }
    bool IsPackedTight() const { return (settingsRaw & kSpritePackingMask) == kSpritePackedTight; }
    bool IsUVUpdatePending() const { return uvUpdatePending; }
    void SetUVUpdatePending(bool pending) { uvUpdatePending = pending; }

    // The shared record without creating one (null when there is none).
    const SharedSpriteRenderData* PeekSharedData() const { return shared; }

    static const char* GetTypeName() { return "SpriteRenderData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset = Vector2f::zero;
    uint32_t settingsRaw = 0;
    Vector4f uvTransform = Vector4f(1.0f, 0.0f, 1.0f, 0.0f);

private:
    bool uvUpdatePending = true;
    SharedSpriteRenderData* shared = nullptr;
};

// The Rectf nodes of a sprite carry version 2.
struct SpriteStoredRect
{
    static const char* GetTypeName() { return "Rectf"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 16;
    Rectf& rect;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rect.x, "x");
        transfer.Transfer(rect.y, "y");
        transfer.Transfer(rect.width, "width");
        transfer.Transfer(rect.height, "height");
    }
};

// A rectangle of a texture drawn as a small mesh: pivot, nine-slice borders, pixels per
// world unit, and the render data with the shared mesh.
//
// Stored form "Sprite": m_Name, m_Rect, m_Offset, m_Border, m_PixelsToUnits, m_Extrude,
// m_IsPolygon, padding, m_RD (texture, alphaTexture, vertices as positions only, indices,
// padding, textureRect, textureRectOffset, settingsRaw, uvTransform), padding. Stored
// meshes are checked on read: an index list that is not whole triangles or reaches past
// the vertices drops the mesh; a scale that is 0 or not finite keeps 100.
class Sprite : public NamedObject
{
    TALVO_OBJECT_CLASS(Sprite, NamedObject, 213, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr float kDefaultPixelsToUnits = 100.0f;
    // Sides below this (in pixels) always get the quad.
    static constexpr float kMinTightMeshSide = 32.0f;
    static constexpr uint32_t kMaxExtrude = 32;

    Sprite(MemoryLabel label, ObjectCreationMode mode);
    ~Sprite() override;

    void AwakeAfterLoad(int32_t mode) override;

    // Builds the mesh of a sprite made at run time (quad or traced) and its fields; the
    // caller then runs AwakeAfterLoad to fill the texture coordinates.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude,
                    uint32_t meshType, const Vector4f& border, float pixelsPerUnit);

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool GetIsPolygon() const { return m_IsPolygon; }

    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    Vector4f GetPadding() const;
    Vector2f GetMinSize() const { return Vector2f(m_Border.x + m_Border.z, m_Border.y + m_Border.w); }
    AABB GetBounds(const Vector2f& offset = Vector2f::zero, bool flipX = false, bool flipY = false) const;

    // The normalised pivot the render data implies (used for the UV update).
    Vector2f GetPivotFromRenderData() const;
    // What a rectangle transform made beside a sprite renderer takes: the rectangle in
    // world units and the pivot as a fraction of it (left as it is for an empty size).
    void GetRectTransformSizeAndPivot(Vector2f& size, Vector2f& pivot) const;

    // Flags every loaded sprite for a UV update (the uploaded texture sizes changed).
    static void MarkAllSpritesForUVUpdate();

private:
    // After a read: a stored scale of 0 or not finite becomes the default; a mesh whose
    // indices are not whole triangles over its vertices is dropped. Both are logged.
    void CheckStoredValues();
    // Texture pixels over the uploaded size; (0, 0, 1, 1) while the texture does not
    // resolve.
    Vector4f ToTextureUV(float left, float bottom, float right, float top) const;

    Rectf m_Rect;
    Vector2f m_Offset = Vector2f::zero;
    Vector4f m_Border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    SpriteRenderData m_RD;
    float m_PixelsToUnits = kDefaultPixelsToUnits;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
};

// The channel mask of a sprite draw: position, colour and first texture coordinate,
// plus normal and tangent when the pass uses them.
inline uint32_t GetSpriteVertexChannels(uint32_t usedChannels)
{
    return (usedChannels & 0x82u) | 0x0Du;
}

// Whole-pixel bounds of a rectangle inside a texture's data: x0, y0 floored, x1, y1
// ceiled then clamped to the data. Outside when it reaches below or left of the data or
// more than one pixel past its right or top edge.
struct SpritePixelBounds
{
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    bool outside = false;
};
SpritePixelBounds CalculateSpritePixelBounds(int32_t dataWidth, int32_t dataHeight, const Rectf& rect);

// Traces the visible pixels of rect in the texture and tessellates them into vertices
// and indices (see Sprite::Initialize). Leaves everything alone when the texture does
// not resolve, the rectangle lies outside its data or its pixels cannot be read.
void GenerateSpriteOutlineMesh(Texture2D* texture, const Rectf& rect, const Vector2f& offset, int alphaTolerance,
                               bool holeDetection, uint32_t extrude, int simplifyMode, float pixelsPerUnit,
                               float detail, dynamic_array<SpriteVertex>& vertices, dynamic_array<uint16_t>& indices,
                               Rectf& tightRectOut, Vector4f& uvTransformOut);

// Registers class 213 (its ancestors first).
void RegisterSpriteClass();
