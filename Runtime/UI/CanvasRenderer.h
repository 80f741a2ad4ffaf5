#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Meshes/MeshTypes.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/UI/CanvasTypes.h"

class Camera;
namespace Talvo
{
class Material;
}
class Mesh;
class SharedMeshData;
class Texture;

namespace UI
{
class Canvas;
class RectTransform;

// Pending changes of a canvas renderer, copied into its instructions at the canvas update.
enum CanvasRendererDirtyFlags : uint16_t
{
    kDirtyWorldBounds = 0x001,
    kDirtyTransform = 0x002,
    kDirtyLocalBounds = 0x004,
    kDirtyMaterials = 0x008,
    kDirtyClipRect = 0x010,
    kDirtyGeometry = 0x020,
    kDirtyColor = 0x040,
    kDirtyGroupAlpha = 0x080,
    kDirtyRegistration = 0x100,
    kDirtyCull = 0x200,
    kDirtyCleared = 0x400,
    kDirtyRebatch = 0x800,
};

// Through this component a drawable UI element hands its mesh, materials, texture, colour,
// clipping and cull flag to the canvas above it. It never draws: setters record dirty bits
// and register the renderer once in its canvas's dirty set; the canvas update copies the
// changes into the renderer's main (and optional pop) instruction.
class CanvasRenderer : public Component
{
    TALVO_OBJECT_CLASS(CanvasRenderer, Component, 222, false)

public:
    CanvasRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    static void InitializeClass();

    void AwakeAfterLoad(int32_t mode) override;
    void PrepareForDestroy() override;
    void CheckConsistency() override;
    void WillDestroyComponent() override;

    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    void SetHasPopInstruction(bool value);
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }
    int32_t GetMaterialCount() const { return static_cast<int32_t>(m_Materials.size()); }
    int32_t GetPopMaterialCount() const { return static_cast<int32_t>(m_PopMaterials.size()); }
    // A negative count changes nothing and returns false.
    bool SetMaterialCount(int32_t count);
    bool SetPopMaterialCount(int32_t count);
    void SetMaterial(Talvo::Material* material, int32_t index);
    void SetPopMaterial(Talvo::Material* material, int32_t index);
    int32_t GetMaterialID(int32_t index) const { return m_Materials[index]; }
    void SetTexture(Texture* texture);
    void SetMesh(Mesh* mesh);
    void Clear();
    bool GetCull() const { return m_Cull; }
    void SetCull(bool cull);
    int32_t GetAbsoluteDepth() const;
    bool HasMoved() const;

    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    Canvas* GetCanvas() const { return m_Canvas; }
    const dynamic_array<SubMesh>& GetSubMeshes() const { return m_SubMeshes; }
    SharedMeshData* GetMeshData() const { return m_MeshData; }
    int32_t GetTextureID() const { return m_TextureID; }
    bool IsAlphaOnlyTexture() const { return m_AlphaOnlyTexture; }
    int32_t GetVertexContribution() const { return m_VertexContribution; }
    int32_t GetIndexContribution() const { return m_IndexContribution; }
    const InstructionHandle& GetMainInstruction() const { return m_MainInstruction; }
    const InstructionHandle& GetPopInstruction() const { return m_PopInstruction; }

    // Entry points of the canvas.
    static void AttachInstruction(CanvasRenderer& renderer, Canvas* canvas, bool pop);
    void MarkCanvasMoved() { m_CanvasMoved = true; }
    void ApplyPendingChanges();
    void SetCanvas(Canvas* canvas);
    void OnTransformChanged(int32_t mask);
    void OnCanvasGroupChanged();
    void DetachFromCanvas();

private:
    // Waits for the build of the canvas this renderer's instructions are in.
    void WaitForCanvasBuild();
    void Raise(uint16_t bits);
    void LinkCanvas(Canvas* canvas);
    bool ReattachToCanvas();
    void UpdateGeometryTotals();
    bool CanvasIsScreenSpacePixelPerfect() const;
    bool ResizeMaterials(dynamic_array<int32_t>& materials, int32_t count);
    void StoreMaterial(dynamic_array<int32_t>& materials, Talvo::Material* material, int32_t index);
    void ApplyTo(RenderInstruction& target, uint16_t flags, bool pop, const Matrix4x4f& toCanvas);

    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    SharedMeshData* m_MeshData = nullptr;
    MinMaxAABB m_LocalBounds;
    dynamic_array<SubMesh> m_SubMeshes{kMemDynamicArray};
    dynamic_array<int32_t> m_Materials = dynamic_array<int32_t>(kMemDynamicArray);
    dynamic_array<int32_t> m_PopMaterials = dynamic_array<int32_t>(kMemDynamicArray);
    int32_t m_TextureID = 0;
    float m_TexelSize[2] = {};
    float m_TextureSize[2] = {};
    bool m_AlphaOnlyTexture = false;
    uint16_t m_DirtyFlags = 0;
    bool m_Cull = false;
    bool m_RectClippingEnabled = false;
    Rectf m_ClipRect;
    bool m_HasPopInstruction = false;
    Canvas* m_Canvas = nullptr;
    int32_t m_VertexContribution = 0;
    int32_t m_IndexContribution = 0;
    bool m_CanvasMoved = false;
    InstructionHandle m_MainInstruction;
    InstructionHandle m_PopInstruction;

    friend class Canvas;
};

void RegisterCanvasRendererClass();

// Whether a screen point lies in the rectangle of a rect transform: through the camera's
// ray when a camera is given, else with the corners read as screen coordinates (a point
// on an edge counts as inside).
bool RectangleContainsScreenPoint(RectTransform* rectTransform, const Vector2f& point, Camera* camera);

// Log texts.
extern const char* const kMaterialIndexOutOfBounds;
extern const char* const kTooManySubMeshesWarning;
} // namespace UI
