// Meshes (the list forms and the texture-coordinate channel setter), mesh filters,
// renderers, lights and sorting layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/TalvoEngine/Mesh.h"
#include "Managed/TalvoEngine/Renderer.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;
using System::Collections::Generic::List;

namespace
{
// Log shared by the stubs that LogCall registers. It is global and outlives a single test, so a
// test that compares it has to clear it first.
std::vector<std::string> g_MeshCalls;

// The engine's reading of a list: the item array (+16), as the native side finds it.
System::Array* ListItems(System::Object* list)
{
    // Reads the pointer by raw offset instead of through a List member, so the helper holds only
    // while the item array sits 16 bytes into the list object. A null list gives null instead of a
    // read at address 16.
    return list != nullptr ? *reinterpret_cast<System::Array**>(reinterpret_cast<char*>(list) + 16) : nullptr;
}

using ExtractListDataStub = Stub<"TalvoEngine.Mesh::ExtractListData(System.Object)", System::Array*(System::Object*)>;
using SetUVsStub = Stub<"TalvoEngine.Mesh::SetUVsInternal(System.Array,System.Int32,System.Int32,System.Int32)",
                        void(Mesh*, System::Array*, int32_t, int32_t, int32_t)>;

// Registers a stub that logs its short name; getters answer null.
template <aot::LiteralText Name, typename R, typename... A>
void LogCall(const char* shortName)
{
    // The stub is keyed by the full signature given as Name, while the log receives the short one.
    // The lambda keeps the bare pointer shortName, so the text has to outlive the stub; the
    // callers pass string literals.
    Stub<Name, R(A...)>::Set(
        [shortName](A...) -> R
        {
            g_MeshCalls.push_back(shortName);
            // The constexpr test discards the return for void calls, where it would not compile.
            // For the rest R must accept nullptr, so LogCall fits calls that return void or a
            // pointer, not ones that return numbers.
            if constexpr (!std::is_void_v<R>)
                return nullptr;
        });
}
} // namespace

// Checks that the constructor hands the new object to Internal_Create, and that Clear without an
// argument means Clear(true).
TEST(ManagedMesh, ConstructorBindsAndClearKeepsTheLayoutByDefault)
{
    Mesh* created = nullptr;
    // Set before New, because the constructor itself makes this call.
    Stub<"TalvoEngine.Mesh::Internal_Create(TalvoEngine.Mesh)", void(Mesh*)>::Set([&](Mesh* self) { created = self; });
    Mesh* mesh = aot::New<Mesh>();
    EXPECT_EQ(created, mesh);

    std::vector<int32_t> flags;
    // A System.Boolean crosses the call as an int32_t, so the flags are recorded and compared as 0
    // and 1.
    Stub<"TalvoEngine.Mesh::Clear(System.Boolean)", void(Mesh*, int32_t)>::Set([&](Mesh*, int32_t keep)
                                                                               { flags.push_back(keep); });
    mesh->Clear();
    mesh->Clear(false);
    mesh->Clear(true);
    EXPECT_EQ(flags, (std::vector<int32_t>{1, 0, 1}));
}

// SetUVs works in two calls: ExtractListData turns the list into its item array, then
// SetUVsInternal gets that array with the channel, the components per element and the number of
// elements in use.
TEST(ManagedMesh, SetUVsPassesChannelTwoComponentsAndTheListCount)
{
    Mesh* mesh = BoundWrapper<Mesh>(-2);
    // Capacity 8 with three elements makes the array length and the list count differ, so passing
    // the wrong one of the two shows up below.
    List<Vector2>* uvs = aot::New<List<Vector2>>(8);
    uvs->Add(Vector2(0.0f, 0.0f));
    uvs->Add(Vector2(1.0f, 0.0f));
    uvs->Add(Vector2(1.0f, 1.0f));
    System::Object* extractedFrom = nullptr;
    ExtractListDataStub::Set(
        [&](System::Object* list)
        {
            extractedFrom = list;
            return ListItems(list);
        });
    System::Array* passed = nullptr;
    // Starting at -1, which matches none of the expected values, makes the checks fail if the stub
    // is not reached.
    int32_t channel = -1, dimension = -1, count = -1;
    SetUVsStub::Set(
        [&](Mesh* self, System::Array* items, int32_t c, int32_t d, int32_t n)
        {
            EXPECT_EQ(self, mesh);
            passed = items;
            channel = c;
            dimension = d;
            count = n;
        });
    mesh->SetUVs(1, uvs);
    EXPECT_EQ(extractedFrom, uvs);
    // The array is handed over as it is, not copied or trimmed to the count.
    EXPECT_EQ(passed, ListItems(uvs));
    EXPECT_EQ(reinterpret_cast<aot::Array<Vector2>*>(passed)->Length(), 8); // longer than the list
    EXPECT_EQ(channel, 1);
    // A Vector2 has two components, hence dimension 2.
    EXPECT_EQ(dimension, 2);
    // Three Add calls give 3 although the array has 8 slots. The array alone cannot tell the
    // engine where the used part ends, so the count has to travel with it.
    EXPECT_EQ(count, 3);

    // A null list never reaches the engine.
    EXPECT_EQ(RaisedClass([&] { mesh->SetUVs(0, nullptr); }), "System.NullReferenceException");
    // Both counts still stand at the one successful call above: the exception is raised before the
    // list is extracted, not between the two calls.
    EXPECT_EQ(ExtractListDataStub::Calls(), 1);
    EXPECT_EQ(SetUVsStub::Calls(), 1);
}

// Unlike SetUVs, these setters do no extraction on the managed side: the internal call receives
// the List object, compared here by address.
TEST(ManagedMesh, ListFormsHandTheListItselfToTheEngine)
{
    Mesh* mesh = BoundWrapper<Mesh>(-2);
    // Shared by all five stubs. Each setter below gets a newly created list, so a value left over
    // from the previous setter cannot satisfy the next check.
    System::Object* seen = nullptr;
    int32_t submesh = -1;
    Stub<"TalvoEngine.Mesh::SetVerticesInternal(System.Object)", void(Mesh*, System::Object*)>::Set(
        [&](Mesh*, System::Object* list) { seen = list; });
    Stub<"TalvoEngine.Mesh::SetNormalsInternal(System.Object)", void(Mesh*, System::Object*)>::Set(
        [&](Mesh*, System::Object* list) { seen = list; });
    Stub<"TalvoEngine.Mesh::SetTangentsInternal(System.Object)", void(Mesh*, System::Object*)>::Set(
        [&](Mesh*, System::Object* list) { seen = list; });
    // SetColors with a list of Color32 goes to the call named for Color32.
    Stub<"TalvoEngine.Mesh::SetColors32Internal(System.Object)", void(Mesh*, System::Object*)>::Set(
        [&](Mesh*, System::Object* list) { seen = list; });
    Stub<"TalvoEngine.Mesh::SetTrianglesInternal(System.Object,System.Int32)", void(Mesh*, System::Object*, int32_t)>::
        Set(
            [&](Mesh*, System::Object* list, int32_t index)
            {
                seen = list;
                submesh = index;
            });

    auto* vertices = aot::New<List<Vector3>>();
    mesh->SetVertices(vertices);
    EXPECT_EQ(seen, vertices);
    auto* normals = aot::New<List<Vector3>>();
    mesh->SetNormals(normals);
    EXPECT_EQ(seen, normals);
    auto* tangents = aot::New<List<Vector4>>();
    mesh->SetTangents(tangents);
    EXPECT_EQ(seen, tangents);
    auto* colors = aot::New<List<Color32>>();
    mesh->SetColors(colors);
    EXPECT_EQ(seen, colors);
    auto* triangles = aot::New<List<int32_t>>();
    // Index 2 differs from the initial -1 and from 0, so a dropped or defaulted submesh index is
    // noticed.
    mesh->SetTriangles(triangles, 2);
    EXPECT_EQ(seen, triangles);
    EXPECT_EQ(submesh, 2);
    // Forwarded unchanged: the engine decides about a null list.
    mesh->SetVertices(nullptr);
    // Before this call seen held the triangle list, so null here proves that the stub ran with a
    // null list.
    EXPECT_EQ(seen, nullptr);
}

// Calls each member once and compares the whole log, so a missing call, a doubled call and a call
// forwarded to the wrong place all appear as a difference in the sequence.
TEST(ManagedMesh, EveryMemberReachesItsCall)
{
    g_MeshCalls.clear();
    // After the name come the return type and then the parameters, beginning with the object the
    // member is called on.
    LogCall<"TalvoEngine.Mesh::get_vertices()", aot::Array<Vector3>*, Mesh*>("get_vertices");
    LogCall<"TalvoEngine.Mesh::set_vertices(TalvoEngine.Vector3[])", void, Mesh*, aot::Array<Vector3>*>("set_vertices");
    LogCall<"TalvoEngine.Mesh::get_normals()", aot::Array<Vector3>*, Mesh*>("get_normals");
    LogCall<"TalvoEngine.Mesh::get_tangents()", aot::Array<Vector4>*, Mesh*>("get_tangents");
    LogCall<"TalvoEngine.Mesh::get_uv()", aot::Array<Vector2>*, Mesh*>("get_uv");
    LogCall<"TalvoEngine.Mesh::set_uv(TalvoEngine.Vector2[])", void, Mesh*, aot::Array<Vector2>*>("set_uv");
    LogCall<"TalvoEngine.Mesh::get_uv2()", aot::Array<Vector2>*, Mesh*>("get_uv2");
    LogCall<"TalvoEngine.Mesh::set_colors(TalvoEngine.Color[])", void, Mesh*, aot::Array<Color>*>("set_colors");
    LogCall<"TalvoEngine.Mesh::get_colors32()", aot::Array<Color32>*, Mesh*>("get_colors32");
    LogCall<"TalvoEngine.Mesh::RecalculateBounds()", void, Mesh*>("RecalculateBounds");
    LogCall<"TalvoEngine.Mesh::RecalculateNormals()", void, Mesh*>("RecalculateNormals");
    LogCall<"TalvoEngine.Mesh::Optimize()", void, Mesh*>("Optimize");
    LogCall<"TalvoEngine.Mesh::set_triangles(System.Int32[])", void, Mesh*, aot::Array<int32_t>*>("set_triangles");
    LogCall<"TalvoEngine.Mesh::GetIndices(System.Int32)", aot::Array<int32_t>*, Mesh*, int32_t>("GetIndices");
    LogCall<"TalvoEngine.MeshFilter::set_sharedMesh(TalvoEngine.Mesh)", void, MeshFilter*, Mesh*>("set_sharedMesh");

    Mesh* mesh = BoundWrapper<Mesh>(-2);
    mesh->get_vertices();
    mesh->set_vertices(aot::Array<Vector3>::New(3));
    mesh->get_normals();
    mesh->get_tangents();
    mesh->get_uv();
    mesh->set_uv(aot::Array<Vector2>::New(3));
    mesh->get_uv2();
    mesh->set_colors(aot::Array<Color>::New(3));
    mesh->get_colors32();
    mesh->RecalculateBounds();
    mesh->RecalculateNormals();
    mesh->Optimize();
    mesh->set_triangles(aot::Array<int32_t>::New(3));
    mesh->GetIndices(0);
    // A null mesh is forwarded like any other value; the log entry shows that nothing on the
    // managed side stops it.
    BoundWrapper<MeshFilter>(-4)->set_sharedMesh(nullptr);
    // The entries follow the order of the calls above. A member added to this test needs its
    // LogCall, its call and its entry here at the same position.
    std::vector<std::string> expected = {"get_vertices",
                                         "set_vertices",
                                         "get_normals",
                                         "get_tangents",
                                         "get_uv",
                                         "set_uv",
                                         "get_uv2",
                                         "set_colors",
                                         "get_colors32",
                                         "RecalculateBounds",
                                         "RecalculateNormals",
                                         "Optimize",
                                         "set_triangles",
                                         "GetIndices",
                                         "set_sharedMesh"};
    EXPECT_EQ(g_MeshCalls, expected);
}

// Checks that each renderer member forwards to its own internal call and that neither material
// setter filters null.
TEST(ManagedRenderer, MaterialsAndSortingReachTheEngine)
{
    Renderer* renderer = BoundWrapper<Renderer>(-2);
    Material* own = BoundWrapper<Material>(-4);
    Material* assigned = BoundWrapper<Material>(-6);
    Material* lastSet = nullptr;
    // Both setters have the same signature and store into lastSet, so this name is what tells
    // which of them ran.
    std::string setter;
    Stub<"TalvoEngine.Renderer::get_material()", Material*(Renderer*)>::Set([&](Renderer*) { return own; });
    Stub<"TalvoEngine.Renderer::set_material(TalvoEngine.Material)", void(Renderer*, Material*)>::Set(
        [&](Renderer*, Material* m)
        {
            lastSet = m;
            setter = "material";
        });
    Stub<"TalvoEngine.Renderer::set_sharedMaterial(TalvoEngine.Material)", void(Renderer*, Material*)>::Set(
        [&](Renderer*, Material* m)
        {
            lastSet = m;
            setter = "sharedMaterial";
        });
    Stub<"TalvoEngine.Renderer::get_materials()", aot::Array<Material*>*(Renderer*)>::Set(
        [&](Renderer*)
        {
            // Allocated inside the stub, so two calls give two arrays. The test uses this to see
            // whether the managed side keeps an array between calls.
            aot::Array<Material*>* copies = aot::Array<Material*>::New(1);
            copies->Items()[0] = own;
            return copies;
        });
    Stub<"TalvoEngine.Renderer::get_sortingLayerID()", int32_t(Renderer*)>::Set([](Renderer*) { return 77; });
    // A negative order shows that the sign survives the call.
    Stub<"TalvoEngine.Renderer::get_sortingOrder()", int32_t(Renderer*)>::Set([](Renderer*) { return -3; });
    std::vector<int32_t> enabled;
    Stub<"TalvoEngine.Renderer::set_enabled(System.Boolean)", void(Renderer*, int32_t)>::Set(
        [&](Renderer*, int32_t value) { enabled.push_back(value); });

    EXPECT_EQ(renderer->get_material(), own);
    renderer->set_material(assigned);
    EXPECT_EQ(setter, "material");
    EXPECT_EQ(lastSet, assigned);
    renderer->set_sharedMaterial(nullptr);
    EXPECT_EQ(setter, "sharedMaterial");
    // lastSet held the assigned material until now, so null proves that the second setter passed
    // its argument on.
    EXPECT_EQ(lastSet, nullptr);
    aot::Array<Material*>* first = renderer->get_materials();
    // The second get_materials call reaches the engine again; a cached array would compare equal
    // to the first.
    EXPECT_NE(renderer->get_materials(), first);
    EXPECT_EQ(first->Items()[0], own);
    EXPECT_EQ(renderer->get_sortingLayerID(), 77);
    EXPECT_EQ(renderer->get_sortingOrder(), -3);
    renderer->set_enabled(false);
    renderer->set_enabled(true);
    EXPECT_EQ(enabled, (std::vector<int32_t>{0, 1}));
}

// A colour crosses the call by address in both directions. The setter must hand over a copy of its
// argument, and the getter must clear its result before the engine fills it.
TEST(ManagedRenderer, LightColourAndSortingLayerValue)
{
    Light* light = BoundWrapper<Light>(-2);
    Color stored;
    bool zeroedOut = false;
    Stub<"TalvoEngine.Light::INTERNAL_set_color(TalvoEngine.Color&)", void(Light*, Color*)>::Set(
        [&](Light*, Color* value)
        {
            // Saved before the next statement overwrites the red channel, so stored keeps the
            // colour as it was passed.
            stored = *value;
            value->r = -1.0f; // a copy
        });
    Stub<"TalvoEngine.Light::INTERNAL_get_color(TalvoEngine.Color&)", void(Light*, Color*)>::Set(
        [&](Light*, Color* out)
        {
            // Looks at the buffer before the next statement fills it; afterwards its initial state
            // could no longer be seen.
            zeroedOut = out->r == 0.0f && out->g == 0.0f && out->b == 0.0f && out->a == 0.0f;
            *out = stored;
        });
    Color orange(1.0f, 0.5f, 0.0f, 1.0f);
    light->set_color(orange);
    // The stub wrote -1 through its pointer. The caller's colour still has red 1, so that pointer
    // did not lead to orange itself.
    EXPECT_EQ(orange.r, 1.0f);
    Color read = light->get_color();
    EXPECT_TRUE(zeroedOut);
    // Green 0.5 went through set_color into stored and came back through get_color.
    EXPECT_EQ(read.g, 0.5f);

    // A static member: the stub receives the ID and no object. Doubling turns 21 into 42, so
    // returning the ID unchanged would fail.
    Stub<"TalvoEngine.SortingLayer::GetLayerValueFromID(System.Int32)", int32_t(int32_t)>::Set([](int32_t id)
                                                                                               { return id * 2; });
    EXPECT_EQ(SortingLayer::GetLayerValueFromID(21), 42);
}
