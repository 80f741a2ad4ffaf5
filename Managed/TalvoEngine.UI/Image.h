/*
 * Declares two maskable canvas graphics, each overriding its base's draw texture, mesh and native
 * size hooks. Image keeps its settings in plain fields behind property methods, and has one
 * private mesh builder for each ImageDrawMode. It also answers layout queries and may refuse a
 * raycast at a given screen point. Its four static arrays are shared by all Image objects, so
 * their contents cannot be relied on from one image to the next.
 */
#pragma once

// Sprites and textures on the canvas. Image draws a sprite stretched, nine-sliced, tiled
// or partly filled (bars and dials), reports its sizes to the layout system and can let
// raycasts through its transparent pixels; RawImage draws a texture over a chosen region
// of texture coordinates.

#include "Managed/TalvoEngine.UI/LayoutSystem.h"
#include "Managed/TalvoEngine.UI/UiMasking.h"
#include "Managed/TalvoEngine/SerializationCallbackReceiver.h"
#include "Managed/TalvoEngine/Sprite.h"

namespace TalvoEngine::UI
{
// The explicit numbers are what m_DrawMode holds, so renumbering would change the meaning of a
// mode already stored as an integer.
enum class ImageDrawMode : int32_t
{
    Stretch = 0,
    NineSlice = 1,
    Tile = 2,
    Fill = 3,
};
AOT_ENUM(ImageDrawMode)

enum class ImageFillShape : int32_t
{
    Horizontal = 0,
    Vertical = 1,
    QuarterRadial = 2,
    HalfRadial = 3,
    FullRadial = 4,
};
AOT_ENUM(ImageFillShape)

class Image final : public UiMaskableGraphic, public ISerializationCallbackReceiver, public ILayoutSizeSource, public UiRaycastFilter
{
    AOT_CLASS(Image, UiMaskableGraphic)
    using UiGraphic::OnPopulateMesh;
    Image();

    Sprite* get_sprite() { return m_Sprite; }
    void set_sprite(Sprite* value);
    // The displayed sprite: the substitute when set, else the sprite.
    Sprite* get_substituteSprite() { return DisplayedSprite(); }
    void set_substituteSprite(Sprite* value);
    ImageDrawMode get_drawMode() { return m_DrawMode; }
    void set_drawMode(ImageDrawMode value);
    bool get_keepAspect() { return m_KeepAspect; }
    void set_keepAspect(bool value);
    bool get_fillSliceCenter() { return m_FillSliceCenter; }
    void set_fillSliceCenter(bool value);
    ImageFillShape get_fillShape() { return m_FillShape; }
    void set_fillShape(ImageFillShape value);
    float get_fillFraction() { return m_FillFraction; }
    void set_fillFraction(float value);
    bool get_fillsClockwise() { return m_FillsClockwise; }
    void set_fillsClockwise(bool value);
    int32_t get_fillStart() { return m_FillStart; }
    void set_fillStart(int32_t value);
    float get_hitAlphaThreshold() { return m_HitAlphaThreshold; }
    // Only stores the value: no redraw is requested, as the threshold belongs to hit testing and
    // not to the mesh.
    void set_hitAlphaThreshold(float value) { m_HitAlphaThreshold = value; }
    float get_pixelsPerUnit();
    bool get_hasBorder();

    Texture* get_drawTexture() override;
    void OnPopulateMesh(VertexHelper* vh) override;
    void MatchNativeSize() override;

    // Nothing is gathered ahead of a layout pass; the getters below answer directly.
    void ComputeWidthInputs() override {}
    void ComputeHeightInputs() override {}
    // The minimum and flexible answers are constants, which leaves the preferred width as the one
    // width figure that can depend on the picture. Height works the same way.
    float get_widthMinimum() override { return 0.0f; }
    float get_widthPreferred() override;
    float get_widthFlexible() override { return -1.0f; }
    float get_heightMinimum() override { return 0.0f; }
    float get_heightPreferred() override;
    float get_heightFlexible() override { return -1.0f; }
    int32_t get_sizePriority() override { return 0; }

    bool AcceptsRaycastAt(Vector2 screenPoint, Camera* eventCamera) override;
    void OnBeforeSerialize() override {}
    void OnAfterDeserialize() override;

    Sprite* DisplayedSprite();
    // (left, bottom, right, top) of the sprite's drawn part in the rectangle.
    Vector4 ComputeDrawRect(bool keepAspect);
    static Vector4 FitBordersToRect(Vector4 border, Rect rect);
    // Positions and texture coordinates go in together, because a quad cut in one and not equally
    // in the other would shift or stretch the picture.
    static bool CutRadial(aot::Array<Vector3>* xy, aot::Array<Vector3>* uv, float fill, bool invert, int32_t corner);
    static void CutRadialCorners(Vector3* p, float c, float s, bool invert, int32_t corner);

    Sprite* m_Sprite;
    // Read this field, not get_substituteSprite, to learn whether a substitute is set: the getter
    // falls back to m_Sprite.
    Sprite* m_SubstituteSprite;
    ImageDrawMode m_DrawMode;
    bool m_KeepAspect;
    bool m_FillSliceCenter;
    ImageFillShape m_FillShape;
    float m_FillFraction;
    bool m_FillsClockwise;
    int32_t m_FillStart;
    float m_HitAlphaThreshold;

    static aot::Array<Vector2>* s_SlicePositions;
    static aot::Array<Vector2>* s_SliceTexCoords;
    static aot::Array<Vector3>* s_FillPositions;
    static aot::Array<Vector3>* s_FillTexCoords;

private:
    static void EnsureScratch();
    float PreferredAlong(int32_t axis);
    bool DrawsNothing(Sprite* sprite);
    void BuildStretchMesh(VertexHelper* vh, bool keepAspect);
    void BuildNineSliceMesh(VertexHelper* vh);
    void BuildTileMesh(VertexHelper* vh);
    void BuildFillMesh(VertexHelper* vh, bool keepAspect);
    void AddQuad(VertexHelper* vh, Vector2 p0, Vector2 p1, Vector2 t0, Vector2 t1);
    // The pointers carry no length, so the caller answers for the arrays being large enough.
    void AddQuad(VertexHelper* vh, Vector3* xy, Vector3* uv);
    Vector2 MapToSpritePixels(Vector2 local, Rect r);
};

// Implements neither the layout nor the raycast filter interface that Image does, so it offers a
// layout no preferred size of its own.
class RawImage final : public UiMaskableGraphic
{
    AOT_CLASS(RawImage, UiMaskableGraphic)
    using UiGraphic::OnPopulateMesh;
    RawImage();

    Texture* get_texture() { return m_Texture; }
    void set_texture(Texture* value);
    Rect get_uvRegion() { return m_UvRegion; }
    void set_uvRegion(Rect value);

    Texture* get_drawTexture() override;
    void OnPopulateMesh(VertexHelper* vh) override;
    void MatchNativeSize() override;

    Texture* m_Texture;
    Rect m_UvRegion;
};
} // namespace TalvoEngine::UI
