/*
 * Replaces the engine's native calls for placement, canvases, renderers, meshes, materials and
 * textures with stubs over plain records, so that UI code can run and be inspected without a
 * graphics device. The records sit in maps keyed by the number RecordOf gives an object. Managed
 * code reaches them through the stubs and tests through accessors such as PlaceOf and RendererOf,
 * so both see the same data. Geometry first goes into a mesh record and is copied to a renderer's
 * record by SetMesh. SetUp installs the stubs and makes the shared objects; TearDown empties the
 * maps and the program-wide registries.
 */
#include "Managed/TalvoEngine.UI/Tests/UiGraphicWorld.h"

#include "Managed/TalvoEngine/Tests/StubCalls.h"

namespace UiTests
{
using icall::Bool;
using ManagedTests::Stub;
using System::Collections::Generic::List;

namespace
{
// Looking a record up with operator[] creates it with default values, so an object that no test
// configured still answers. References into a std::map stay valid while others are added, which
// lets a test hold a record while it makes more objects.
std::map<int, RendererRecord> s_Renderers;
std::map<int, CanvasRecord> s_Canvases;
std::map<int, PlaceRecord> s_Places;
std::map<int, MaterialRecord> s_Materials;
std::map<int, MeshRecord> s_Meshes;
std::map<int, std::pair<bool, bool>> s_Groups; // blocks raycasts, ignores parent groups
// A property's id is its position in this list. TearDown leaves the list alone, so an id kept in
// static data still means the same name in the next test.
std::vector<std::string> s_PropertyNames;
int32_t s_GraphicScreenWidth = 200;
int32_t s_GraphicScreenHeight = 100;
// Kept in static data so that the collector keeps them.
Material* s_DefaultMaterial = nullptr;
Texture2D* s_WhiteTexture = nullptr;

int RecordOf(const System::Object* object)
{
    return UiWorldTest::RecordOf(object);
}

// Keyed by the renderer component, unlike placements, which are keyed by the game object.
RendererRecord& RendererRecordOf(CanvasRenderer* renderer)
{
    return s_Renderers[RecordOf(renderer)];
}

// Copies a managed list into a vector. The cast does not verify the element type, so the caller
// has to name the one the list was made with.
template <typename T>
std::vector<T> ItemsOf(System::Object* list)
{
    auto* typed = reinterpret_cast<List<T>*>(aot::Checked(list));
    std::vector<T> items;
    for (int32_t i = 0; i < typed->get_Count(); ++i)
        items.push_back(typed->get_Item(i));
    return items;
}

// Replaces the contents of the caller's own list instead of making a new one, because the caller
// goes on to read the list it passed in. As in ItemsOf, T must be the list's real element type.
template <typename T>
void Refill(System::Object* list, const std::vector<T>& items)
{
    auto* typed = reinterpret_cast<List<T>*>(aot::Checked(list));
    typed->Clear();
    for (const T& item : items)
        typed->Add(item);
}

// Builds a new managed array on each call, so changing the result does not change the record it
// was made from.
template <typename T>
aot::Array<T>* ArrayOf(const std::vector<T>& items)
{
    auto* array = aot::Array<T>::New(static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        array->Items()[i] = items[i];
    return array;
}

Vector3 Rotate(Quaternion q, Vector3 v)
{
    return Quaternion::op_Multiply(q, v);
}

// The opposite rotation, provided the quaternion has length 1; for any other length it would also
// scale.
Quaternion Conjugate(Quaternion q)
{
    return Quaternion(-q.x, -q.y, -q.z, q.w);
}

// Goes from the transform to its game object, so that a stub given the transform and a test
// calling PlaceOf with the object meet at the same record.
PlaceRecord& PlaceOfTransform(Transform* t)
{
    return s_Places[RecordOf(t->get_gameObject())];
}

// Positions and rotations are taken from an object's own record alone: parents are not consulted
// and there is no scale. Moving a parent in a test therefore does not move its children.
void InstallPlacement()
{
    Stub<"TalvoEngine.RectTransform::INTERNAL_get_rect(TalvoEngine.Rect&)", void(RectTransform*, Rect*)>::Set(
        [](RectTransform* self, Rect* out) { *out = PlaceOfTransform(self).rect; });
    Stub<"TalvoEngine.Transform::INTERNAL_get_position(TalvoEngine.Vector3&)", void(Transform*, Vector3*)>::Set(
        [](Transform* self, Vector3* out) { *out = PlaceOfTransform(self).position; });
    Stub<"TalvoEngine.Transform::INTERNAL_get_rotation(TalvoEngine.Quaternion&)", void(Transform*, Quaternion*)>::Set(
        [](Transform* self, Quaternion* out) { *out = PlaceOfTransform(self).rotation; });
    // Rotates first and then moves. At position (10, 0, 0), turned 180° about y, the local point
    // (1, 0, 0) becomes (-1, 0, 0) and then (9, 0, 0).
    Stub<"TalvoEngine.Transform::INTERNAL_CALL_TransformPoint(TalvoEngine.Transform,TalvoEngine.Vector3&,TalvoEngine.Vector3&)", void(Transform*, Vector3*, Vector3*)>::Set(
        [](Transform* self, Vector3* in, Vector3* out) {
            PlaceRecord& place = PlaceOfTransform(self);
            *out = Vector3::op_Addition(place.position, Rotate(place.rotation, *in));
        });
    // Undoes the previous stub in reverse order: (9, 0, 0) minus the position is (-1, 0, 0), which
    // turns back into (1, 0, 0). Rotating before subtracting would give a different point.
    Stub<"TalvoEngine.Transform::INTERNAL_CALL_InverseTransformPoint(TalvoEngine.Transform,TalvoEngine.Vector3&,TalvoEngine.Vector3&)", void(Transform*, Vector3*, Vector3*)>::Set(
        [](Transform* self, Vector3* in, Vector3* out) {
            PlaceRecord& place = PlaceOfTransform(self);
            *out = Rotate(Conjugate(place.rotation), Vector3::op_Subtraction(*in, place.position));
        });
    // The rectangle moved by its object's position; the camera plays no part here.
    Stub<"TalvoEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint(TalvoEngine.RectTransform,TalvoEngine.Vector2&,TalvoEngine.Camera)", Bool(RectTransform*, Vector2*, Camera*)>::Set(
        [](RectTransform* rect, Vector2* point, Camera*) {
            PlaceRecord& place = PlaceOfTransform(rect);
            // Moves the point into the object's space by position only. Rotation is left out, so a
            // turned or edge-on rectangle still contains the point, and rejecting it is up to the
            // raycaster.
            float x = point->x - place.position.x;
            float y = point->y - place.position.y;
            Rect r = place.rect;
            // All four edges count as inside, so a rectangle of zero size still contains its own
            // corner.
            return icall::ToNative(x >= r.get_xMin() && x <= r.get_xMax() && y >= r.get_yMin() && y <= r.get_yMax());
        });
    Stub<"TalvoEngine.Screen::get_width()", int32_t()>::Set([] { return s_GraphicScreenWidth; });
    Stub<"TalvoEngine.Screen::get_height()", int32_t()>::Set([] { return s_GraphicScreenHeight; });
    // Divides pixels by the screen size: (50, 50) on 200 by 100 gives (0.25, 0.5). The camera is
    // ignored and z is always 0.
    Stub<"TalvoEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint(TalvoEngine.Camera,TalvoEngine.Vector3&,TalvoEngine.Vector3&)", void(Camera*, Vector3*, Vector3*)>::Set([](Camera*, Vector3* in, Vector3* out) {
        *out = Vector3(in->x / static_cast<float>(s_GraphicScreenWidth), in->y / static_cast<float>(s_GraphicScreenHeight), 0.0f);
    });
}

// These stubs only read. Tests write the values through CanvasOf and SetGroup.
void InstallCanvases()
{
    // The return type is spelled out so that the lambda hands back the record itself and not a
    // copy.
    auto record = [](Canvas* canvas) -> CanvasRecord& { return s_Canvases[RecordOf(canvas)]; };
    Stub<"TalvoEngine.Canvas::get_renderMode()", int32_t(Canvas*)>::Set([=](Canvas* c) { return record(c).renderMode; });
    Stub<"TalvoEngine.Canvas::get_worldCamera()", Camera*(Canvas*)>::Set([=](Canvas* c) { return record(c).worldCamera; });
    Stub<"TalvoEngine.Canvas::get_pixelPerfect()", Bool(Canvas*)>::Set([=](Canvas* c) { return icall::ToNative(record(c).pixelPerfect); });
    Stub<"TalvoEngine.Canvas::get_overrideSorting()", Bool(Canvas*)>::Set([=](Canvas* c) { return icall::ToNative(record(c).overrideSorting); });
    Stub<"TalvoEngine.Canvas::get_sortingOrder()", int32_t(Canvas*)>::Set([=](Canvas* c) { return record(c).sortingOrder; });
    Stub<"TalvoEngine.Canvas::get_renderOrder()", int32_t(Canvas*)>::Set([=](Canvas* c) { return record(c).renderOrder; });
    Stub<"TalvoEngine.Canvas::get_sortingLayerID()", int32_t(Canvas*)>::Set([=](Canvas* c) { return record(c).sortingLayer; });
    // A canvas with no root set in its record is its own root.
    Stub<"TalvoEngine.Canvas::get_rootCanvas()", Canvas*(Canvas*)>::Set([=](Canvas* c) { return record(c).root != nullptr ? record(c).root : c; });
    // The static is read when the call is made, not when the stub is installed, so SetUp can
    // create the material after installing the stubs. The white texture works the same way.
    Stub<"TalvoEngine.Canvas::GetDefaultCanvasMaterial()", Material*()>::Set([] { return s_DefaultMaterial; });
    // A group that was never given to SetGroup reads false for both values. It then does not block
    // raycasts, and HitTest takes that as a rejection, so tests must set up each group they add.
    Stub<"TalvoEngine.CanvasGroup::get_blocksRaycasts()", Bool(CanvasGroup*)>::Set(
        [](CanvasGroup* g) { return icall::ToNative(s_Groups[RecordOf(g)].first); });
    Stub<"TalvoEngine.CanvasGroup::get_ignoreParentGroups()", Bool(CanvasGroup*)>::Set(
        [](CanvasGroup* g) { return icall::ToNative(s_Groups[RecordOf(g)].second); });
}

// Writes from UI code land in the renderer's record, where tests check them. Culling, depth and
// movement go the other way: tests set them for UI code to read.
void InstallRenderers()
{
    Stub<"TalvoEngine.CanvasRenderer::INTERNAL_CALL_SetColor(TalvoEngine.CanvasRenderer,TalvoEngine.Color&)", void(CanvasRenderer*, Color*)>::Set(
        [](CanvasRenderer* r, Color* c) { RendererRecordOf(r).color = *c; });
    Stub<"TalvoEngine.CanvasRenderer::INTERNAL_CALL_GetColor(TalvoEngine.CanvasRenderer,TalvoEngine.Color&)", void(CanvasRenderer*, Color*)>::Set(
        [](CanvasRenderer* r, Color* c) { *c = RendererRecordOf(r).color; });
    Stub<"TalvoEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping(TalvoEngine.CanvasRenderer,TalvoEngine.Rect&)", void(CanvasRenderer*, Rect*)>::Set([](CanvasRenderer* r, Rect* rect) {
        RendererRecordOf(r).clipping = true;
        RendererRecordOf(r).clipRect = *rect;
    });
    // Only the flag falls; the last clip rectangle stays in the record.
    Stub<"TalvoEngine.CanvasRenderer::DisableRectClipping()", void(CanvasRenderer*)>::Set([](CanvasRenderer* r) { RendererRecordOf(r).clipping = false; });
    Stub<"TalvoEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)", void(CanvasRenderer*, Bool)>::Set(
        [](CanvasRenderer* r, Bool v) { RendererRecordOf(r).hasPop = v != 0; });
    Stub<"TalvoEngine.CanvasRenderer::get_materialCount()", int32_t(CanvasRenderer*)>::Set([](CanvasRenderer* r) { return RendererRecordOf(r).materialCount; });
    Stub<"TalvoEngine.CanvasRenderer::set_materialCount(System.Int32)", void(CanvasRenderer*, int32_t)>::Set(
        [](CanvasRenderer* r, int32_t v) { RendererRecordOf(r).materialCount = v; });
    // The slot number is ignored and one material is kept, so with several slots the last one set
    // is what a test sees. The pop material below is handled in the same way.
    Stub<"TalvoEngine.CanvasRenderer::SetMaterial(TalvoEngine.Material,System.Int32)", void(CanvasRenderer*, Material*, int32_t)>::Set(
        [](CanvasRenderer* r, Material* m, int32_t) { RendererRecordOf(r).material = m; });
    Stub<"TalvoEngine.CanvasRenderer::set_popMaterialCount(System.Int32)", void(CanvasRenderer*, int32_t)>::Set(
        [](CanvasRenderer* r, int32_t v) { RendererRecordOf(r).popCount = v; });
    Stub<"TalvoEngine.CanvasRenderer::SetPopMaterial(TalvoEngine.Material,System.Int32)", void(CanvasRenderer*, Material*, int32_t)>::Set(
        [](CanvasRenderer* r, Material* m, int32_t) { RendererRecordOf(r).popMaterial = m; });
    Stub<"TalvoEngine.CanvasRenderer::SetTexture(TalvoEngine.Texture)", void(CanvasRenderer*, Texture*)>::Set([](CanvasRenderer* r, Texture* t) { RendererRecordOf(r).texture = t; });
    // Copies the mesh record as it is at this moment. A mesh that is cleared and refilled
    // afterwards, for instance for another graphic, does not change what this renderer was given.
    Stub<"TalvoEngine.CanvasRenderer::SetMesh(TalvoEngine.Mesh)", void(CanvasRenderer*, Mesh*)>::Set([](CanvasRenderer* r, Mesh* m) {
        // Counted apart from the contents, so a test can tell a frame that set no mesh from one
        // that set an empty mesh.
        ++RendererRecordOf(r).meshesSet;
        RendererRecordOf(r).mesh = s_Meshes[RecordOf(m)];
    });
    // Only counts the call. Mesh, material and colour stay in the record, so tests look at the
    // count and not for emptied fields.
    Stub<"TalvoEngine.CanvasRenderer::Clear()", void(CanvasRenderer*)>::Set([](CanvasRenderer* r) { ++RendererRecordOf(r).clears; });
    Stub<"TalvoEngine.CanvasRenderer::get_cull()", Bool(CanvasRenderer*)>::Set([](CanvasRenderer* r) { return icall::ToNative(RendererRecordOf(r).cull); });
    Stub<"TalvoEngine.CanvasRenderer::set_cull(System.Boolean)", void(CanvasRenderer*, Bool)>::Set([](CanvasRenderer* r, Bool v) { RendererRecordOf(r).cull = v != 0; });
    Stub<"TalvoEngine.CanvasRenderer::get_absoluteDepth()", int32_t(CanvasRenderer*)>::Set([](CanvasRenderer* r) { return RendererRecordOf(r).depth; });
    Stub<"TalvoEngine.CanvasRenderer::get_hasMoved()", Bool(CanvasRenderer*)>::Set(
        [](CanvasRenderer* r) { return icall::ToNative(RendererRecordOf(r).hasMoved); });
    using System::Object;
    // Takes a list of whole vertices apart into one list per attribute. Every output gets one
    // element per vertex in the same order, so position i and colour i belong together. Whatever
    // the output lists held before is replaced.
    Stub<"TalvoEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object)", void(Object*, Object*, Object*, Object*, Object*, Object*, Object*)>::Set(
        [](Object* verts, Object* positions, Object* colors, Object* uv0, Object* uv1, Object* normals, Object* tangents) {
            std::vector<UIVertex> vertices = ItemsOf<UIVertex>(verts);
            std::vector<Vector3> p, n;
            std::vector<Color32> c;
            std::vector<Vector2> t0, t1;
            std::vector<Vector4> t;
            for (const UIVertex& v : vertices)
            {
                p.push_back(v.position);
                c.push_back(v.color);
                t0.push_back(v.uv0);
                t1.push_back(v.uv1);
                n.push_back(v.normal);
                t.push_back(v.tangent);
            }
            Refill(positions, p);
            Refill(colors, c);
            Refill(uv0, t0);
            Refill(uv1, t1);
            Refill(normals, n);
            Refill(tangents, t);
        });
    // Numbers the vertices one after the other without merging equal ones: a quad given as two
    // triangles, 6 vertices, gets the indices 0 to 5.
    Stub<"TalvoEngine.CanvasRenderer::SplitIndiciesStreamsInternal(System.Object,System.Object)", void(Object*, Object*)>::Set([](Object* verts, Object* indices) {
        std::vector<int32_t> all;
        for (size_t i = 0; i < ItemsOf<UIVertex>(verts).size(); ++i)
            all.push_back(static_cast<int32_t>(i));
        Refill(indices, all);
    });
    // The reverse of the split, driven by the indices: one whole vertex is written for each index,
    // so a quad with 4 vertices and 6 indices comes out as 6 vertices.
    Stub<"TalvoEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object)", void(Object*, Object*, Object*, Object*, Object*, Object*, Object*, Object*)>::Set(
        [](Object* verts, Object* positions, Object* colors, Object* uv0, Object* uv1, Object* normals, Object* tangents, Object* indices) {
            std::vector<Vector3> p = ItemsOf<Vector3>(positions), n = ItemsOf<Vector3>(normals);
            std::vector<Color32> c = ItemsOf<Color32>(colors);
            std::vector<Vector2> t0 = ItemsOf<Vector2>(uv0), t1 = ItemsOf<Vector2>(uv1);
            std::vector<Vector4> t = ItemsOf<Vector4>(tangents);
            std::vector<UIVertex> out;
            for (int32_t index : ItemsOf<int32_t>(indices))
            {
                UIVertex v{};
                size_t i = static_cast<size_t>(index);
                // The at() calls throw for an index past the end of a stream, and a negative index
                // becomes a huge one and throws too. Every attribute list must therefore reach as
                // far as the highest index used.
                v.position = p.at(i);
                v.color = c.at(i);
                v.uv0 = t0.at(i);
                v.uv1 = t1.at(i);
                v.normal = n.at(i);
                v.tangent = t.at(i);
                out.push_back(v);
            }
            // The output is complete before the list is refilled, so a throw above leaves the
            // caller's list as it was.
            Refill(verts, out);
        });
}

void InstallMeshesAndMaterials()
{
    Stub<"TalvoEngine.Mesh::Internal_Create(TalvoEngine.Mesh)", void(Mesh*)>::Set([](Mesh* self) { UiWorldTest::BindObject(self, "mesh"); });
    // Resets the whole record but carries the number of clears over, since assigning a fresh
    // MeshRecord would lose the count.
    Stub<"TalvoEngine.Mesh::Clear(System.Boolean)", void(Mesh*, Bool)>::Set([](Mesh* self, Bool) {
        MeshRecord& mesh = s_Meshes[RecordOf(self)];
        int clears = mesh.clears + 1;
        mesh = MeshRecord();
        mesh.clears = clears;
    });
    Stub<"TalvoEngine.Mesh::SetVerticesInternal(System.Object)", void(Mesh*, System::Object*)>::Set(
        [](Mesh* self, System::Object* list) { s_Meshes[RecordOf(self)].positions = ItemsOf<Vector3>(list); });
    Stub<"TalvoEngine.Mesh::SetColors32Internal(System.Object)", void(Mesh*, System::Object*)>::Set(
        [](Mesh* self, System::Object* list) { s_Meshes[RecordOf(self)].colors = ItemsOf<Color32>(list); });
    // Copies at most count elements, because the array behind a list can be longer than the list:
    // 5 entries in an array of 8 give 5. A null array leaves the channel empty. Channel 0 goes to
    // uv0 and any other channel to uv1.
    Stub<"TalvoEngine.Mesh::SetUVsInternal(System.Array,System.Int32,System.Int32,System.Int32)", void(Mesh*, System::Array*, int32_t, int32_t, int32_t)>::Set(
        [](Mesh* self, System::Array* items, int32_t channel, int32_t, int32_t count) {
            auto* typed = reinterpret_cast<aot::Array<Vector2>*>(items);
            std::vector<Vector2> uvs;
            for (int32_t i = 0; i < count && typed != nullptr && i < typed->Length(); ++i)
                uvs.push_back(typed->Items()[i]);
            (channel == 0 ? s_Meshes[RecordOf(self)].uv0 : s_Meshes[RecordOf(self)].uv1) = uvs;
        });
    Stub<"TalvoEngine.Mesh::SetNormalsInternal(System.Object)", void(Mesh*, System::Object*)>::Set(
        [](Mesh* self, System::Object* list) { s_Meshes[RecordOf(self)].normals = ItemsOf<Vector3>(list); });
    Stub<"TalvoEngine.Mesh::SetTangentsInternal(System.Object)", void(Mesh*, System::Object*)>::Set(
        [](Mesh* self, System::Object* list) { s_Meshes[RecordOf(self)].tangents = ItemsOf<Vector4>(list); });
    Stub<"TalvoEngine.Mesh::get_vertices()", aot::Array<Vector3>*(Mesh*)>::Set([](Mesh* self) { return ArrayOf(s_Meshes[RecordOf(self)].positions); });
    Stub<"TalvoEngine.Mesh::get_colors32()", aot::Array<Color32>*(Mesh*)>::Set([](Mesh* self) { return ArrayOf(s_Meshes[RecordOf(self)].colors); });
    Stub<"TalvoEngine.Mesh::get_uv()", aot::Array<Vector2>*(Mesh*)>::Set([](Mesh* self) { return ArrayOf(s_Meshes[RecordOf(self)].uv0); });
    Stub<"TalvoEngine.Mesh::get_uv2()", aot::Array<Vector2>*(Mesh*)>::Set([](Mesh* self) { return ArrayOf(s_Meshes[RecordOf(self)].uv1); });
    Stub<"TalvoEngine.Mesh::get_normals()", aot::Array<Vector3>*(Mesh*)>::Set([](Mesh* self) { return ArrayOf(s_Meshes[RecordOf(self)].normals); });
    Stub<"TalvoEngine.Mesh::get_tangents()", aot::Array<Vector4>*(Mesh*)>::Set([](Mesh* self) { return ArrayOf(s_Meshes[RecordOf(self)].tangents); });
    // The submesh number is ignored and the full index list is returned, matching
    // SetTrianglesInternal, which keeps one list per mesh.
    Stub<"TalvoEngine.Mesh::GetIndices(System.Int32)", aot::Array<int32_t>*(Mesh*, int32_t)>::Set(
        [](Mesh* self, int32_t) { return ArrayOf(s_Meshes[RecordOf(self)].indices); });
    Stub<"TalvoEngine.Mesh::RecalculateBounds()", void(Mesh*)>::Set(nullptr);
    Stub<"TalvoEngine.Mesh::ExtractListData(System.Object)", System::Array*(System::Object*)>::Set([](System::Object* list) {
        // Returns the list's own array and not a copy, read 16 bytes into the list object. This
        // ties the stub to the memory layout of the managed list: if its fields move, this line
        // must follow. The array may have unused room at its end, so its length is not the element
        // count.
        return *reinterpret_cast<System::Array**>(reinterpret_cast<char*>(aot::Checked(list)) + 16);
    });
    Stub<"TalvoEngine.Mesh::SetTrianglesInternal(System.Object,System.Int32)", void(Mesh*, System::Object*, int32_t)>::Set(
        [](Mesh* self, System::Object* list, int32_t) { s_Meshes[RecordOf(self)].indices = ItemsOf<int32_t>(list); });

    // The same name always gets the same id. The search is linear, which is enough for the few
    // names the UI code asks for.
    Stub<"TalvoEngine.Shader::PropertyToID(System.String)", int32_t(System::String*)>::Set([](System::String* name) {
        std::string text = aot::StringToUTF8(name);
        for (size_t i = 0; i < s_PropertyNames.size(); ++i)
            if (s_PropertyNames[i] == text)
                return static_cast<int32_t>(i);
        s_PropertyNames.push_back(text);
        return static_cast<int32_t>(s_PropertyNames.size() - 1);
    });
    Stub<"TalvoEngine.Material::Internal_CreateWithMaterial(TalvoEngine.Material,TalvoEngine.Material)", void(Material*, Material*)>::Set([](Material* self, Material* source) {
        // Bound first, so that the record stored below goes under the new material's own key.
        UiWorldTest::BindObject(self, "variant");
        // A full copy of name, values, keywords and stencil setting. Later changes to the variant
        // do not reach its source, nor the other way round.
        MaterialRecord copy = s_Materials[RecordOf(source)];
        // The variant starts alive even if its source was already marked as destroyed.
        copy.destroyed = false;
        s_Materials[RecordOf(self)] = copy;
    });
    Stub<"TalvoEngine.Material::HasProperty(System.Int32)", int32_t(Material*, int32_t)>::Set([](Material* self, int32_t id) {
        // at() throws for an id that PropertyToID never handed out, which shows a mistaken id at
        // once.
        const std::string& name = s_PropertyNames.at(static_cast<size_t>(id));
        MaterialRecord& record = s_Materials[RecordOf(self)];
        // A material made with hasStencil claims to have every property, whatever its name. Any
        // other material has just those that were set on it.
        return record.hasStencil || record.values.count(name) != 0;
    });
    Stub<"TalvoEngine.Material::SetFloat(System.Int32,System.Single)", void(Material*, int32_t, float)>::Set([](Material* self, int32_t id, float value) {
        // Stores the value even if the material did not have the property, and from then on
        // HasProperty answers yes for it.
        s_Materials[RecordOf(self)].values[s_PropertyNames.at(static_cast<size_t>(id))] = value;
    });
    Stub<"TalvoEngine.Material::EnableKeyword(System.String)", void(Material*, System::String*)>::Set(
        [](Material* self, System::String* k) { s_Materials[RecordOf(self)].keywords.insert(aot::StringToUTF8(k)); });
    Stub<"TalvoEngine.Material::DisableKeyword(System.String)", void(Material*, System::String*)>::Set(
        [](Material* self, System::String* k) { s_Materials[RecordOf(self)].keywords.erase(aot::StringToUTF8(k)); });
    // Names are recorded for materials only; setting the name of any other object does nothing.
    Stub<"TalvoEngine.Object::set_name(System.String)", void(TalvoEngine::Object*, System::String*)>::Set([](TalvoEngine::Object* self, System::String* name) {
        if (aot::As<Material*>(self) != nullptr)
            s_Materials[RecordOf(self)].name = aot::StringToUTF8(name);
    });
    // A material's name comes from its record; any other object answers with its ToString text.
    Stub<"TalvoEngine.Object::get_name()", System::String*(TalvoEngine::Object*)>::Set([](TalvoEngine::Object* self) {
        if (aot::As<Material*>(self) != nullptr)
            return System::String::New(s_Materials[RecordOf(self)].name.c_str());
        return self->ToString();
    });
    Stub<"TalvoEngine.Object::set_hideFlags(TalvoEngine.HideFlags)", void(TalvoEngine::Object*, HideFlags)>::Set(nullptr);
    // Shared by both ways to destroy. The material's record is marked and kept, not erased, and
    // clearing m_CachedPtr is what makes the managed object count as destroyed.
    auto destroy = [](TalvoEngine::Object* target) {
        if (aot::As<Material*>(target) != nullptr)
            s_Materials[RecordOf(target)].destroyed = true;
        target->m_CachedPtr = nullptr;
    };
    // The delay is ignored: the object is gone as soon as the call returns, with no frame in
    // between.
    Stub<"TalvoEngine.Object::Destroy(TalvoEngine.Object,System.Single)", void(TalvoEngine::Object*, float)>::Set([=](TalvoEngine::Object* t, float) { destroy(t); });
    Stub<"TalvoEngine.Object::DestroyImmediate(TalvoEngine.Object,System.Boolean)", void(TalvoEngine::Object*, Bool)>::Set([=](TalvoEngine::Object* t, Bool) { destroy(t); });
    // Together with the next stub this describes a running game outside the editor, so code that
    // asks takes that path.
    Stub<"TalvoEngine.Application::get_isEditor()", Bool()>::Set([] { return icall::ToNative(false); });
    Stub<"TalvoEngine.Application::get_isPlaying()", Bool()>::Set([] { return icall::ToNative(true); });
    Stub<"TalvoEngine.Texture2D::get_whiteTexture()", Texture2D*()>::Set([] { return s_WhiteTexture; });
}
} // namespace

void UiGraphicWorld::SetUp()
{
    UiWorldTest::SetUp();
    InstallPlacement();
    InstallCanvases();
    InstallRenderers();
    InstallMeshesAndMaterials();
    s_DefaultMaterial = static_cast<Material*>(aot::ObjectNew(Material::StaticClass()));
    BindObject(s_DefaultMaterial, "Default UI Material");
    // The name has to be written here as well, because the get_name stub reads a material's name
    // from its record and not from what BindObject was given.
    s_Materials[RecordOf(s_DefaultMaterial)].name = "Default UI Material";
    s_WhiteTexture = static_cast<Texture2D*>(aot::ObjectNew(Texture2D::StaticClass()));
    BindObject(s_WhiteTexture, "white");
}

void UiGraphicWorld::TearDown()
{
    // The registries live for the whole program: empty them for the next test.
    UiRebuildRegistry* registry = UiRebuildRegistry::get_instance();
    registry->layoutQueue->Clear();
    registry->graphicQueue->Clear();
    // A test that broke off inside a pass could leave these flags set, and the next test's
    // registrations would then look as if they were made during a rebuild.
    registry->inLayoutPass = false;
    registry->inGraphicPass = false;
    UiGraphicRegistry::get_instance()->graphicsByCanvas->Clear();
    UiClipperRegistry::get_instance()->clippers->Clear();
    UiStencilMaterialCache::get_entries()->Clear();
    // UiGraphic keeps these in static data. Left alone, they would still point at objects of the
    // finished test, and the next test's graphics would not pick up the default material and
    // texture made for it.
    UiGraphic::sharedDefaultMaterial = nullptr;
    UiGraphic::sharedWhiteTexture = nullptr;
    UiGraphic::sharedMesh = nullptr;
    // Every record reference a test obtained ends here, so none may be kept in static data from
    // one test to the next.
    s_Renderers.clear();
    s_Canvases.clear();
    s_Places.clear();
    s_Materials.clear();
    s_Meshes.clear();
    s_Groups.clear();
    // Dropping the two pointers also lets the collector take the objects.
    s_DefaultMaterial = nullptr;
    s_WhiteTexture = nullptr;
    s_GraphicScreenWidth = 200;
    s_GraphicScreenHeight = 100;
    // Puts back the functions that report no hit, since a test may have hooked its own.
    PhysicsQueries::raycast = &PhysicsQueries::NoHit;
    PhysicsQueries::raycast2D = &PhysicsQueries::NoHit2D;
    // The base tear-down comes last, after everything above that still works with this test's
    // objects.
    UiWorldTest::TearDown();
}

GameObject* UiGraphicWorld::MakeUi(const char* name, GameObject* parent)
{
    return MakeUiObject(name, parent);
}

// Adds the canvas with the default settings of its record; render mode, camera and sorting are
// changed afterwards through CanvasOf.
Canvas* UiGraphicWorld::MakeCanvas(const char* name, GameObject* parent)
{
    GameObject* go = MakeUiObject(name, parent);
    return Add<Canvas>(go);
}

// Asks the graphic for its renderer, so the record is that of the renderer it really draws with.
RendererRecord& UiGraphicWorld::RendererOf(UiGraphic* graphic)
{
    return RendererRecordOf(graphic->get_cachedRenderer());
}

CanvasRecord& UiGraphicWorld::CanvasOf(Canvas* canvas)
{
    return s_Canvases[RecordOf(canvas)];
}

// Works for any object, including one without a graphic. The stubs read the record on every call,
// so a change takes effect at the next query.
PlaceRecord& UiGraphicWorld::PlaceOf(GameObject* go)
{
    return s_Places[RecordOf(go)];
}

MaterialRecord& UiGraphicWorld::MaterialOf(Material* material)
{
    return s_Materials[RecordOf(material)];
}

// Makes a material without going through the copying stub. With hasStencil set, HasProperty
// answers yes to every name.
Material* UiGraphicWorld::MakeMaterial(const char* name, bool hasStencil)
{
    auto* material = static_cast<Material*>(aot::ObjectNew(Material::StaticClass()));
    BindObject(material, name);
    s_Materials[RecordOf(material)].name = name;
    s_Materials[RecordOf(material)].hasStencil = hasStencil;
    return material;
}

// Valid only between SetUp and TearDown and different in each test, so compare against a fresh
// call and not a stored pointer.
Material* UiGraphicWorld::DefaultMaterial()
{
    return s_DefaultMaterial;
}

// Gives the whole map, for tests that look at meshes no renderer has been handed.
std::map<int, MeshRecord>& UiGraphicWorld::Meshes()
{
    return s_Meshes;
}

// The order of the pair matters: the stubs read first as blocking raycasts and second as ignoring
// parent groups.
void UiGraphicWorld::SetGroup(CanvasGroup* group, bool blocksRaycasts, bool ignoresParentGroups)
{
    s_Groups[RecordOf(group)] = {blocksRaycasts, ignoresParentGroups};
}

// Changes both the reported size and the viewport conversion. TearDown puts 200 by 100 back.
void UiGraphicWorld::SetScreen(int32_t width, int32_t height)
{
    s_GraphicScreenWidth = width;
    s_GraphicScreenHeight = height;
}

// Logs every stage as the element's text followed by ":S" and the stage number, then carries out
// its one scripted action if this is the chosen stage. The entry comes first, so the journal shows
// the call even when the action raises.
void ProbeElement::RunRebuildStage(UiRebuildStage stage)
{
    int32_t number = static_cast<int32_t>(stage);
    Journal().push_back(TextOf(this) + ":S" + std::to_string(number));
    if (number != actInStage)
        return;
    switch (action)
    {
    // Cases 1 and 2 try to queue another element while a stage is being run, to test what the
    // registry does with such requests.
    case 1:
        UiRebuildRegistry::TryRegisterForLayoutRebuild(other);
        break;
    case 2:
        UiRebuildRegistry::TryRegisterForGraphicRebuild(other);
        break;
    // The element takes itself out while the registry is still busy with it.
    case 3:
        UiRebuildRegistry::UnregisterFromRebuild(this);
        break;
    // Makes the other element look destroyed in the middle of a pass, without telling the
    // registry.
    case 4:
        other->m_CachedPtr = nullptr;
        break;
    // Needs no break, because raising leaves the function.
    case 5:
        aot::RaiseInvalidOperation("stage failed");
    default:
        break;
    }
}

// Journals before it raises, so a test can see both that the notice arrived and that it failed.
void ProbeElement::LayoutRebuildDone()
{
    Journal().push_back(TextOf(this) + ":LayoutDone");
    if (throwInDone)
        aot::RaiseInvalidOperation("done failed");
}

// Works like LayoutRebuildDone. One flag, throwInDone, governs both, and the different journal
// endings tell them apart.
void ProbeElement::GraphicRebuildDone()
{
    Journal().push_back(TextOf(this) + ":GraphicDone");
    if (throwInDone)
        aot::RaiseInvalidOperation("done failed");
}

AOT_DEFINE_CLASS(ProbeElement, "UiTests", "ProbeElement")
{
    // Declaring the interface lets the rebuild registry call the probe as a UiRebuildElement.
    d.Interface<UiRebuildElement>();
    AOT_FIELD(actInStage);
    AOT_FIELD(action);
    AOT_FIELD(throwInDone);
    AOT_FIELD(other);
}

AOT_DEFINE_CLASS(TestGraphic, "UiTests", "TestGraphic") {}

AOT_DEFINE_CLASS(MaterialSwap, "UiTests", "MaterialSwap")
{
    // Lets the graphic find this component as a material modifier when it works out its render
    // material.
    d.Interface<UiMaterialModifier>();
    AOT_FIELD(replacement);
}

AOT_DEFINE_CLASS(FixedFilter, "UiTests", "FixedFilter")
{
    // Lets HitTest find this component as a filter on its way up through the parents.
    d.Interface<UiRaycastFilter>();
    AOT_FIELD(accepts);
    AOT_FIELD(asked);
}
} // namespace UiTests
