#pragma once

// Components beside a graphic that rewrite its vertices after the graphic produced them:
// a shadow copy behind it, four copies as an outline, or the position copied into the
// second texture coordinate.

#include "Managed/TalvoEngine.UI/UiGraphic.h"

namespace TalvoEngine::UI
{
class BaseMeshEffect : public UiComponent, public IMeshModifier
{
    AOT_CLASS(BaseMeshEffect, UiComponent)
    BaseMeshEffect() {}

    // The graphic on the same object, looked up again once it is gone.
    UiGraphic* get_hostGraphic();
    void OnEnable() override { MarkHostDirty(); }
    void OnDisable() override { MarkHostDirty(); }
    void OnDidApplyAnimationProperties() override { MarkHostDirty(); }
    // Through a vertex helper made from the mesh, written back into it.
    void ModifyMesh(Mesh* mesh) override;
    void ModifyMesh(VertexHelper* vh) override = 0;

    UiGraphic* cachedGraphic;

protected:
    void MarkHostDirty();
};

class Shadow : public BaseMeshEffect
{
    AOT_CLASS(Shadow, BaseMeshEffect)
    static constexpr float kMaxShadowOffset = 600.0f;

    Shadow()
    {
        shadowColor = Color(0.0f, 0.0f, 0.0f, 0.5f);
        shadowOffset = Vector2(1.0f, -1.0f);
        scaleByVertexAlpha = true;
    }

    Color get_shadowColor() { return shadowColor; }
    void set_shadowColor(Color value);
    Vector2 get_shadowOffset() { return shadowOffset; }
    // Each component kept within ±600.
    void set_shadowOffset(Vector2 value);
    bool get_scaleByVertexAlpha() { return scaleByVertexAlpha; }
    void set_scaleByVertexAlpha(bool value);

    void ModifyMesh(VertexHelper* vh) override;
    // The range [start, end) becomes the moved, tinted copies; the originals move behind.
    void AddShadowCopies(System::Collections::Generic::List<UIVertex>* verts, Color32 color, int32_t start, int32_t end, float x, float y);
    void AddShadow(System::Collections::Generic::List<UIVertex>* verts, Color32 color, int32_t start, int32_t end, float x, float y)
    {
        AddShadowCopies(verts, color, start, end, x, y);
    }

    Color shadowColor;
    Vector2 shadowOffset;
    bool scaleByVertexAlpha;
};

class Outline final : public Shadow
{
    AOT_CLASS(Outline, Shadow)
    Outline() {}

    void ModifyMesh(VertexHelper* vh) override;
};

class PositionAsUV1 final : public BaseMeshEffect
{
    AOT_CLASS(PositionAsUV1, BaseMeshEffect)
    PositionAsUV1() {}

    // Works in place and also while disabled.
    void ModifyMesh(VertexHelper* vh) override;
};
} // namespace TalvoEngine::UI
