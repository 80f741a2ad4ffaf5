/*
 * Mesh effects that rework a graphic's generated vertices before they are drawn. The mesh overload
 * wraps the mesh in a vertex helper and hands it to the effect's own overload, which edits the
 * helper's streams. Shadow and outline expand the geometry to a flat triangle list, add tinted
 * copies and refill the streams, while the UV effect edits vertices in place. Setters only store a
 * value and mark the host graphic's vertices dirty.
 */
#include "Managed/TalvoEngine.UI/MeshEffects.h"

namespace TalvoEngine::UI
{
using VertexList = System::Collections::Generic::List<UIVertex>;

UiGraphic* BaseMeshEffect::get_hostGraphic()
{
    // The Alive test also catches a graphic destroyed since the last lookup, so a stale pointer is
    // replaced.
    if (!Alive(cachedGraphic))
        cachedGraphic = GetComponent<UiGraphic>();
    return cachedGraphic;
}

void BaseMeshEffect::MarkHostDirty()
{
    UiGraphic* graphic = get_hostGraphic();
    if (Alive(graphic))
        graphic->MarkVerticesDirty();
}

void BaseMeshEffect::ModifyMesh(Mesh* mesh)
{
    VertexHelper* vh = aot::New<VertexHelper>(mesh);
    try
    {
        ModifyMesh(vh);
        vh->WriteToMesh(mesh);
    }
    catch (...)
    {
        // The helper is disposed on the failing path too, and the error still reaches the caller.
        vh->Dispose();
        throw;
    }
    vh->Dispose();
}

void Shadow::set_shadowColor(Color value)
{
    shadowColor = value;
    MarkHostDirty();
}

void Shadow::set_shadowOffset(Vector2 value)
{
    value.x = value.x > kMaxShadowOffset ? kMaxShadowOffset : Mathf::Max(value.x, -kMaxShadowOffset);
    value.y = value.y > kMaxShadowOffset ? kMaxShadowOffset : Mathf::Max(value.y, -kMaxShadowOffset);
    // Compared after clamping, so pushing an offset already at the limit further out causes no
    // rebuild.
    if (Vector2::op_Equality(shadowOffset, value))
        return;
    shadowOffset = value;
    MarkHostDirty();
}

void Shadow::set_scaleByVertexAlpha(bool value)
{
    scaleByVertexAlpha = value;
    MarkHostDirty();
}

// Turns the vertices in [start, end) into shadows and moves the untouched originals to the end of
// the list, where they draw later and so on top. The list grows by end - start.
void Shadow::AddShadowCopies(VertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y)
{
    aot::Checked(verts);
    for (int32_t i = start; i < end; ++i)
    {
        UIVertex vertex = verts->get_Item(i);
        verts->Add(vertex);
        // Read before the colour is overwritten below. With scaling on, a shadow alpha of 128 over
        // a source alpha of 128 gives 128 * 128 / 255 = 64.
        uint8_t sourceAlpha = vertex.color.a;
        vertex.position.x += x;
        vertex.position.y += y;
        vertex.color = color;
        if (scaleByVertexAlpha)
            vertex.color.a = static_cast<uint8_t>((static_cast<int32_t>(color.a) * sourceAlpha) / 255);
        verts->set_Item(i, vertex);
    }
}

void Shadow::ModifyMesh(VertexHelper* vh)
{
    if (!IsLive())
        return;
    VertexList* verts = UiListPool<UIVertex>::Get();
    aot::Checked(vh)->ExpandToTriangleList(verts);
    AddShadowCopies(verts, Color32::op_Implicit(shadowColor), 0, verts->get_Count(), shadowOffset.x, shadowOffset.y);
    // The list already holds the originals, so the old streams must go or they would be drawn
    // twice.
    vh->ClearStreams();
    vh->AppendTriangleList(verts);
    UiListPool<UIVertex>::Release(verts);
}

void Outline::ModifyMesh(VertexHelper* vh)
{
    if (!IsLive())
        return;
    VertexList* verts = UiListPool<UIVertex>::Get();
    aot::Checked(vh)->ExpandToTriangleList(verts);
    // Taken once, because every pass lengthens the list.
    int32_t n = verts->get_Count();
    float x = shadowOffset.x;
    float y = shadowOffset.y;
    AddShadowCopies(verts, Color32::op_Implicit(shadowColor), 0, n, x, y);
    // Each pass starts where the previous one left the originals. With n = 6 they move from 0 to
    // 6, 12, 18 and finally 24, giving 30 vertices with four shadows beneath.
    AddShadowCopies(verts, Color32::op_Implicit(shadowColor), n, 2 * n, x, -y);
    AddShadowCopies(verts, Color32::op_Implicit(shadowColor), 2 * n, 3 * n, -x, y);
    AddShadowCopies(verts, Color32::op_Implicit(shadowColor), 3 * n, 4 * n, -x, -y);
    vh->ClearStreams();
    vh->AppendTriangleList(verts);
    UiListPool<UIVertex>::Release(verts);
}

void PositionAsUV1::ModifyMesh(VertexHelper* vh)
{
    aot::Checked(vh);
    for (int32_t i = 0; i < vh->get_vertexCount(); ++i)
    {
        UIVertex vertex{};
        vh->ReadVertex(vertex, i);
        vertex.uv1 = Vector2(vertex.position.x, vertex.position.y);
        vh->WriteVertex(vertex, i);
    }
}

AOT_DEFINE_CLASS(BaseMeshEffect, "TalvoEngine.UI", "BaseMeshEffect")
{
    d.Flags(aot::kTypeAttrAbstract);
    d.Interface<IMeshModifier>();
    AOT_FIELD(cachedGraphic).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_METHOD(get_hostGraphic);
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(OnDidApplyAnimationProperties).Virtual();
    // The signature selects one of the two ModifyMesh overloads.
    AOT_METHOD_SIG(ModifyMesh, void (Self::*)(Mesh*)).Virtual();
}

AOT_DEFINE_CLASS(Shadow, "TalvoEngine.UI", "Shadow")
{
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Effects/Shadow", 14>);
    AOT_FIELD(shadowColor).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(shadowOffset).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(scaleByVertexAlpha).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_METHOD(get_shadowColor);
    AOT_METHOD(set_shadowColor);
    AOT_METHOD(get_shadowOffset);
    AOT_METHOD(set_shadowOffset);
    AOT_METHOD(get_scaleByVertexAlpha);
    AOT_METHOD(set_scaleByVertexAlpha);
    AOT_METHOD_SIG(ModifyMesh, void (Self::*)(VertexHelper*)).Virtual();
    AOT_METHOD(AddShadowCopies);
    AOT_METHOD(AddShadow);
}

AOT_DEFINE_CLASS(Outline, "TalvoEngine.UI", "Outline")
{
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Effects/Outline", 15>);
    AOT_METHOD_SIG(ModifyMesh, void (Self::*)(VertexHelper*)).Virtual();
}

AOT_DEFINE_CLASS(PositionAsUV1, "TalvoEngine.UI", "PositionAsUV1")
{
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Effects/Position As UV1", 16>);
    AOT_METHOD_SIG(ModifyMesh, void (Self::*)(VertexHelper*)).Virtual();
}
} // namespace TalvoEngine::UI
