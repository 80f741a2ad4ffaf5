#include "Managed/TalvoEngine/Canvas.h"

namespace TalvoEngine
{
using System::Collections::Generic::List;

Canvas::WillRenderCanvases* Canvas::willRenderCanvases = nullptr;

// ---- Canvas --------------------------------------------------------------------------------

int32_t Canvas::get_renderMode()
{
    return AOT_ICALL(int32_t(*)(Canvas*), "TalvoEngine.Canvas::get_renderMode()")(this);
}

bool Canvas::get_isRootCanvas()
{
    return icall::FromNative(AOT_ICALL(icall::Bool(*)(Canvas*), "TalvoEngine.Canvas::get_isRootCanvas()")(this));
}

Camera* Canvas::get_worldCamera()
{
    return AOT_ICALL(Camera * (*)(Canvas*), "TalvoEngine.Canvas::get_worldCamera()")(this);
}

float Canvas::get_scaleFactor()
{
    return AOT_ICALL(float (*)(Canvas*), "TalvoEngine.Canvas::get_scaleFactor()")(this);
}

void Canvas::set_scaleFactor(float value)
{
    AOT_ICALL(void (*)(Canvas*, float), "TalvoEngine.Canvas::set_scaleFactor(System.Single)")(this, value);
}

float Canvas::get_referencePixelsPerUnit()
{
    return AOT_ICALL(float (*)(Canvas*), "TalvoEngine.Canvas::get_referencePixelsPerUnit()")(this);
}

void Canvas::set_referencePixelsPerUnit(float value)
{
    AOT_ICALL(void (*)(Canvas*, float), "TalvoEngine.Canvas::set_referencePixelsPerUnit(System.Single)")(this, value);
}

bool Canvas::get_pixelPerfect()
{
    return icall::FromNative(AOT_ICALL(icall::Bool(*)(Canvas*), "TalvoEngine.Canvas::get_pixelPerfect()")(this));
}

int32_t Canvas::get_renderOrder()
{
    return AOT_ICALL(int32_t(*)(Canvas*), "TalvoEngine.Canvas::get_renderOrder()")(this);
}

bool Canvas::get_overrideSorting()
{
    return icall::FromNative(AOT_ICALL(icall::Bool(*)(Canvas*), "TalvoEngine.Canvas::get_overrideSorting()")(this));
}

void Canvas::set_overrideSorting(bool value)
{
    AOT_ICALL(void (*)(Canvas*, icall::Bool), "TalvoEngine.Canvas::set_overrideSorting(System.Boolean)")(this, icall::ToNative(value));
}

int32_t Canvas::get_sortingOrder()
{
    return AOT_ICALL(int32_t(*)(Canvas*), "TalvoEngine.Canvas::get_sortingOrder()")(this);
}

void Canvas::set_sortingOrder(int32_t value)
{
    AOT_ICALL(void (*)(Canvas*, int32_t), "TalvoEngine.Canvas::set_sortingOrder(System.Int32)")(this, value);
}

int32_t Canvas::get_sortingLayerID()
{
    return AOT_ICALL(int32_t(*)(Canvas*), "TalvoEngine.Canvas::get_sortingLayerID()")(this);
}

void Canvas::set_sortingLayerID(int32_t value)
{
    AOT_ICALL(void (*)(Canvas*, int32_t), "TalvoEngine.Canvas::set_sortingLayerID(System.Int32)")(this, value);
}

Canvas* Canvas::get_rootCanvas()
{
    return AOT_ICALL(Canvas * (*)(Canvas*), "TalvoEngine.Canvas::get_rootCanvas()")(this);
}

Material* Canvas::GetDefaultCanvasMaterial()
{
    return AOT_ICALL(Material * (*)(), "TalvoEngine.Canvas::GetDefaultCanvasMaterial()")();
}

void Canvas::add_willRenderCanvases(WillRenderCanvases* handler)
{
    willRenderCanvases = aot::CastClass<WillRenderCanvases*>(System::Delegate::Combine(willRenderCanvases, handler));
}

void Canvas::remove_willRenderCanvases(WillRenderCanvases* handler)
{
    willRenderCanvases = aot::CastClass<WillRenderCanvases*>(System::Delegate::Remove(willRenderCanvases, handler));
}

void Canvas::SendWillRenderCanvases()
{
    if (willRenderCanvases != nullptr)
        willRenderCanvases->Invoke();
}

// ---- CanvasGroup ---------------------------------------------------------------------------

float CanvasGroup::get_alpha()
{
    return AOT_ICALL(float (*)(CanvasGroup*), "TalvoEngine.CanvasGroup::get_alpha()")(this);
}

void CanvasGroup::set_alpha(float value)
{
    AOT_ICALL(void (*)(CanvasGroup*, float), "TalvoEngine.CanvasGroup::set_alpha(System.Single)")(this, value);
}

bool CanvasGroup::get_interactable()
{
    return icall::FromNative(AOT_ICALL(icall::Bool(*)(CanvasGroup*), "TalvoEngine.CanvasGroup::get_interactable()")(this));
}

void CanvasGroup::set_interactable(bool value)
{
    AOT_ICALL(void (*)(CanvasGroup*, icall::Bool), "TalvoEngine.CanvasGroup::set_interactable(System.Boolean)")
    (this, icall::ToNative(value));
}

bool CanvasGroup::get_blocksRaycasts()
{
    return icall::FromNative(AOT_ICALL(icall::Bool(*)(CanvasGroup*), "TalvoEngine.CanvasGroup::get_blocksRaycasts()")(this));
}

bool CanvasGroup::get_ignoreParentGroups()
{
    return icall::FromNative(AOT_ICALL(icall::Bool(*)(CanvasGroup*), "TalvoEngine.CanvasGroup::get_ignoreParentGroups()")(this));
}

// ---- CanvasRenderer ------------------------------------------------------------------------

void CanvasRenderer::SetColor(Color color)
{
    using Call = void (*)(CanvasRenderer*, Color*);
    icall::Call(AOT_ICALL(Call, "TalvoEngine.CanvasRenderer::INTERNAL_CALL_SetColor(TalvoEngine.CanvasRenderer,TalvoEngine.Color&)"),
                this, color);
}

Color CanvasRenderer::GetColor()
{
    using Call = void (*)(CanvasRenderer*, Color*);
    return icall::CallForValue<Color>(
        AOT_ICALL(Call, "TalvoEngine.CanvasRenderer::INTERNAL_CALL_GetColor(TalvoEngine.CanvasRenderer,TalvoEngine.Color&)"), this);
}

void CanvasRenderer::EnableRectClipping(Rect rect)
{
    using Call = void (*)(CanvasRenderer*, Rect*);
    icall::Call(
        AOT_ICALL(Call, "TalvoEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping(TalvoEngine.CanvasRenderer,TalvoEngine.Rect&)"),
        this, rect);
}

void CanvasRenderer::DisableRectClipping()
{
    AOT_ICALL(void (*)(CanvasRenderer*), "TalvoEngine.CanvasRenderer::DisableRectClipping()")(this);
}

void CanvasRenderer::set_hasPopInstruction(bool value)
{
    AOT_ICALL(void (*)(CanvasRenderer*, icall::Bool), "TalvoEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)")
    (this, icall::ToNative(value));
}

int32_t CanvasRenderer::get_materialCount()
{
    return AOT_ICALL(int32_t(*)(CanvasRenderer*), "TalvoEngine.CanvasRenderer::get_materialCount()")(this);
}

void CanvasRenderer::set_materialCount(int32_t value)
{
    AOT_ICALL(void (*)(CanvasRenderer*, int32_t), "TalvoEngine.CanvasRenderer::set_materialCount(System.Int32)")(this, value);
}

void CanvasRenderer::SetMaterial(Material* material, int32_t index)
{
    AOT_ICALL(void (*)(CanvasRenderer*, Material*, int32_t), "TalvoEngine.CanvasRenderer::SetMaterial(TalvoEngine.Material,System.Int32)")
    (this, material, index);
}

void CanvasRenderer::SetMaterial(Material* material, Texture* texture)
{
    set_materialCount(Mathf::Max(1, get_materialCount()));
    SetMaterial(material, 0);
    SetTexture(texture);
}

void CanvasRenderer::set_popMaterialCount(int32_t value)
{
    AOT_ICALL(void (*)(CanvasRenderer*, int32_t), "TalvoEngine.CanvasRenderer::set_popMaterialCount(System.Int32)")(this, value);
}

void CanvasRenderer::SetPopMaterial(Material* material, int32_t index)
{
    AOT_ICALL(void (*)(CanvasRenderer*, Material*, int32_t),
              "TalvoEngine.CanvasRenderer::SetPopMaterial(TalvoEngine.Material,System.Int32)")(this, material, index);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    AOT_ICALL(void (*)(CanvasRenderer*, Texture*), "TalvoEngine.CanvasRenderer::SetTexture(TalvoEngine.Texture)")(this, texture);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    AOT_ICALL(void (*)(CanvasRenderer*, Mesh*), "TalvoEngine.CanvasRenderer::SetMesh(TalvoEngine.Mesh)")(this, mesh);
}

void CanvasRenderer::Clear()
{
    AOT_ICALL(void (*)(CanvasRenderer*), "TalvoEngine.CanvasRenderer::Clear()")(this);
}

bool CanvasRenderer::get_cull()
{
    return icall::FromNative(AOT_ICALL(icall::Bool(*)(CanvasRenderer*), "TalvoEngine.CanvasRenderer::get_cull()")(this));
}

void CanvasRenderer::set_cull(bool value)
{
    AOT_ICALL(void (*)(CanvasRenderer*, icall::Bool), "TalvoEngine.CanvasRenderer::set_cull(System.Boolean)")(this, icall::ToNative(value));
}

int32_t CanvasRenderer::get_absoluteDepth()
{
    return AOT_ICALL(int32_t(*)(CanvasRenderer*), "TalvoEngine.CanvasRenderer::get_absoluteDepth()")(this);
}

bool CanvasRenderer::get_hasMoved()
{
    return icall::FromNative(AOT_ICALL(icall::Bool(*)(CanvasRenderer*), "TalvoEngine.CanvasRenderer::get_hasMoved()")(this));
}

namespace
{
using SplitCall = void (*)(System::Object*, System::Object*, System::Object*, System::Object*, System::Object*, System::Object*,
                           System::Object*);

SplitCall SplitVertices()
{
    return AOT_ICALL(SplitCall, "TalvoEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System."
                                "Object,System.Object,System.Object,System.Object,System.Object)");
}
} // namespace

void CanvasRenderer::SplitUIVertexStreams(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors, List<Vector2>* uv0S,
                                          List<Vector2>* uv1S, List<Vector3>* normals, List<Vector4>* tangents,
                                          List<int32_t>* indices)
{
    SplitVertices()(verts, positions, colors, uv0S, uv1S, normals, tangents);
    AOT_ICALL(void (*)(System::Object*, System::Object*),
              "TalvoEngine.CanvasRenderer::SplitIndiciesStreamsInternal(System.Object,System.Object)")(verts, indices);
}

void CanvasRenderer::CreateUIVertexStream(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors, List<Vector2>* uv0S,
                                          List<Vector2>* uv1S, List<Vector3>* normals, List<Vector4>* tangents,
                                          List<int32_t>* indices)
{
    using System::Object;
    AOT_ICALL(void (*)(Object*, Object*, Object*, Object*, Object*, Object*, Object*, Object*),
              "TalvoEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,System.Object,"
              "System.Object,System.Object,System.Object,System.Object)")
    (verts, positions, colors, uv0S, uv1S, normals, tangents, indices);
}

void CanvasRenderer::AddUIVertexStream(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors, List<Vector2>* uv0S,
                                       List<Vector2>* uv1S, List<Vector3>* normals, List<Vector4>* tangents)
{
    SplitVertices()(verts, positions, colors, uv0S, uv1S, normals, tangents);
}
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(UiRaycastFilter, "TalvoEngine", "UiRaycastFilter")
{
    AOT_METHOD(AcceptsRaycastAt);
}

AOT_DEFINE_CLASS(Canvas, "TalvoEngine", "Canvas")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_STATIC_FIELD(willRenderCanvases);
    AOT_METHOD(get_renderMode);
    AOT_METHOD(get_isRootCanvas);
    AOT_METHOD(get_worldCamera);
    AOT_METHOD(get_scaleFactor);
    AOT_METHOD(set_scaleFactor);
    AOT_METHOD(get_referencePixelsPerUnit);
    AOT_METHOD(set_referencePixelsPerUnit);
    AOT_METHOD(get_pixelPerfect);
    AOT_METHOD(get_renderOrder);
    AOT_METHOD(get_overrideSorting);
    AOT_METHOD(set_overrideSorting);
    AOT_METHOD(get_sortingOrder);
    AOT_METHOD(set_sortingOrder);
    AOT_METHOD(get_sortingLayerID);
    AOT_METHOD(set_sortingLayerID);
    AOT_METHOD(get_rootCanvas);
    AOT_METHOD(GetDefaultCanvasMaterial);
    AOT_METHOD(add_willRenderCanvases);
    AOT_METHOD(remove_willRenderCanvases);
    AOT_METHOD(SendWillRenderCanvases);
    AOT_METHOD(ForceUpdateCanvases);
}

AOT_DEFINE_CLASS(Canvas::WillRenderCanvases, "TalvoEngine", "WillRenderCanvases")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<Canvas>();
}

AOT_DEFINE_CLASS(CanvasGroup, "TalvoEngine", "CanvasGroup")
{
    d.Flags(aot::kTypeAttrSealed);
    d.Interface<UiRaycastFilter>();
    AOT_METHOD(get_alpha);
    AOT_METHOD(set_alpha);
    AOT_METHOD(get_interactable);
    AOT_METHOD(set_interactable);
    AOT_METHOD(get_blocksRaycasts);
    AOT_METHOD(get_ignoreParentGroups);
    AOT_METHOD(IsRaycastLocationValid);
    AOT_METHOD(AcceptsRaycastAt).Virtual();
}

AOT_DEFINE_CLASS(CanvasRenderer, "TalvoEngine", "CanvasRenderer")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(SetColor);
    AOT_METHOD(GetColor);
    AOT_METHOD(EnableRectClipping);
    AOT_METHOD(DisableRectClipping);
    AOT_METHOD(set_hasPopInstruction);
    AOT_METHOD(get_materialCount);
    AOT_METHOD(set_materialCount);
    AOT_METHOD_SIG(SetMaterial, void (Self::*)(Material*, int32_t));
    AOT_METHOD_SIG(SetMaterial, void (Self::*)(Material*, Texture*));
    AOT_METHOD(set_popMaterialCount);
    AOT_METHOD(SetPopMaterial);
    AOT_METHOD(SetTexture);
    AOT_METHOD(SetMesh);
    AOT_METHOD(Clear);
    AOT_METHOD(get_cull);
    AOT_METHOD(set_cull);
    AOT_METHOD(get_absoluteDepth);
    AOT_METHOD(get_hasMoved);
    AOT_METHOD(SplitUIVertexStreams);
    AOT_METHOD(CreateUIVertexStream);
    AOT_METHOD(AddUIVertexStream);
}

AOT_DEFINE_CLASS(DrivenPropertyTracker, "TalvoEngine", "DrivenPropertyTracker")
{
    AOT_METHOD(Add);
    AOT_METHOD(Clear);
}
