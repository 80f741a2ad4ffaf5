#pragma once

// The component that draws one Sprite. The sprite's small mesh is expanded every frame
// straight into the device's dynamic vertex buffer with the renderer's colour, flips and
// world matrix: one sprite per draw, or many per draw through geometry jobs that each
// hold their own references to the sprites' meshes.

#include <cstdint>
#include <type_traits>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/GeometryJobs.h"
#include "Runtime/Sprites/Sprite.h"

// One geometry job of a batched sprite draw. The device writes `output` (where the job's
// vertices and indices go) before the job runs; the job drops every sprite reference it
// holds and frees itself, whether or not it was given somewhere to write.
struct alignas(16) SpriteBatchJobData
{
    static constexpr uint32_t kMaxSprites = 64;

    // Slots [0, spriteCount) are written as sprites join and the job reads no others, so
    // the rest are left unconstructed: a job is made for every 64 sprites of every frame,
    // and clearing all its slots cost more than filling them.
    template <class T>
    struct Slots
    {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        alignas(T) unsigned char bytes[sizeof(T) * kMaxSprites];
        T& operator[](uint32_t i) { return reinterpret_cast<T*>(bytes)[i]; }
        const T& operator[](uint32_t i) const { return reinterpret_cast<const T*>(bytes)[i]; }
    };

    GeometryJobData output;
    SharedSpriteRenderData* sprites[kMaxSprites]; // one reference per run of equal pointers
    Slots<ColorRGBAf> colors; // already in the active colour space
    uint32_t channelMasks[kMaxSprites];
    Slots<Matrix4x4f> matrices;
    uint32_t baseVertex;  // the job's first vertex in the group's chunk
    uint32_t spriteCount; // at most kMaxSprites
};

// The job function of SpriteBatchJobData.
void SpriteBatchJob(void* jobData);

class SpriteRenderer : public Renderer
{
    TALVO_OBJECT_CLASS(SpriteRenderer, Renderer, 212, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr uint8_t kRendererType = 4;
    // A draw group's vertices must stay addressable by 16-bit indices with room to spare.
    static constexpr uint32_t kMaxGroupVertices = 0x7FFF;
    static constexpr int32_t kMaxJobsPerGroup = 128;

    SpriteRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    // Registers the default-material loader on the graphics-initialised list and the
    // animation binding of m_Sprite; the clean-up undoes both.
    static void InitializeClass();
    static void CleanupClass();
    // Takes "Sprites-Default.mat" from the built-in resources (the graphics-initialised
    // callback); null while they are not loaded.
    static void LoadDefaultMaterial();
    static Material* GetDefaultMaterial();

    void AwakeAfterLoad(int32_t mode) override;
    void ResetAfterCreation() override;
    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;

    void Render(int32_t subsetIndex, const VertexChannelBindings& channels) override;
    bool CanRenderBatched() const override { return true; }
    void RenderMultiple(const BatchRenderingInstances& batch, const VertexChannelBindings& channels) override;

    void SetSprite(int32_t spriteInstanceID);
    int32_t GetSpriteInstanceID() const { return m_Sprite.GetInstanceID(); }
    Sprite* GetSprite() const { return m_Sprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    void SetFlipX(bool flip) { m_FlipX = flip; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipY(bool flip) { m_FlipY = flip; }

    // Points "_MainTex", "_MainTex_TexelSize" and "_AlphaTex" of the custom property block
    // at the sprite's textures, and switches "ETC1_EXTERNAL_ALPHA" on every material by
    // whether the sprite has an alpha texture.
    void UpdateExternalAlpha();

    // The sprite's mesh with one more reference (the caller releases it); null without a
    // sprite or when the mesh has no vertices or no indices.
    SharedSpriteRenderData* AcquireSpriteRenderData() const;

    // The vertex colour: m_Color, converted to linear in linear colour space (alpha never).
    ColorRGBAf GetColorForActiveSpace() const;

    // The channels written for a sprite in a pass: position, colour and texture
    // coordinate 0, plus normal and tangent as the pass uses them. A tangent always
    // brings the normal: the vertex layouts are position, [normal, [tangent]].
    static uint32_t SpriteChannelMask(const VertexChannelBindings& channels);

private:
    // One sprite into its own chunk and one draw, with the world matrix already on the
    // device. Drops the data reference.
    void DrawSpriteAlone(SharedSpriteRenderData* data, const VertexChannelBindings& channels);

    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    bool m_FlipX = false;
    bool m_FlipY = false;
};

template <class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
    transfer.Transfer(m_FlipX, "m_FlipX");
    transfer.Transfer(m_FlipY, "m_FlipY");
}

// The warning of a draw for a material slot past the first.
extern const char* const kSpriteRendererExtraMaterialWarning;

void RegisterSpriteRendererClass();
