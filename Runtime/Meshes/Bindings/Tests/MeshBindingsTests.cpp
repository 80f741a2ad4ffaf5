// The mesh bindings called as managed code calls them: a wrapper holding the native mesh,
// managed arrays and lists made with the runtime. What the mesh does with the data (its
// length checks and refusals) is the mesh's and tested there; here, what the bindings add:
// channel arrays of the engine's value classes, lists read as items plus count, the size a
// script passes never trusted, and null receivers.
#include <cstring>
#include <string>
#include <vector>

#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Meshes/Bindings/MeshBindings.h"
#include "Runtime/Meshes/Bindings/SpriteRendererBindings.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"

using namespace meshes_test;
using ScriptingTests::FakeEngineWrapper;

namespace
{
// A managed List<T> as the bindings read it: items array, then count.
struct FakeList
{
    alignas(8) unsigned char bytes[32] = {};

    FakeList(ScriptingArrayRef items, int32_t count)
    {
        std::memcpy(bytes + kScriptingListItemsOffset, &items, sizeof(items));
        std::memcpy(bytes + kScriptingListSizeOffset, &count, sizeof(count));
    }
    ScriptingObjectRef Ref() { return reinterpret_cast<ScriptingObjectRef>(bytes); }
};

// The managed element class of each native value type, as the managed engine makes them.
ScriptingClassRef ManagedClassOf(const Vector3f*)
{
    return GetEngineScriptingClasses().vector3;
}
ScriptingClassRef ManagedClassOf(const Vector2f*)
{
    return GetEngineScriptingClasses().vector2;
}
ScriptingClassRef ManagedClassOf(const int32_t*)
{
    return aot::ClassOf<int32_t>();
}

template <class T>
ScriptingArrayRef MakeArray(const std::vector<T>& values)
{
    ScriptingArrayRef array =
        ScriptingArrayNew(ManagedClassOf(static_cast<const T*>(nullptr)), sizeof(T), static_cast<int>(values.size()));
    if (!values.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
    return array;
}

template <class T>
std::vector<T> ReadArray(ScriptingArrayRef array)
{
    std::vector<T> values(static_cast<size_t>(ScriptingArrayLength(array)));
    if (!values.empty())
        std::memcpy(values.data(), ScriptingArrayElementPtr(array, 0, sizeof(T)), values.size() * sizeof(T));
    return values;
}

class MeshBindingsTest : public MeshTest
{
protected:
    void SetUp() override
    {
        static aot::Image* const image = RegisterTalvoEngineImage();
        (void)image;
        MeshTest::SetUp();
        // The engine's class record, built quietly: this image lacks the classes other
        // areas' tests bring.
        LogCapture quiet;
        GetEngineScriptingClasses();
    }
    void TearDown() override
    {
        ReleaseEngineScriptingClasses();
        MeshTest::TearDown();
    }
    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(SpriteRenderer::kClassID, &RegisterSpriteRendererClass, nullptr, nullptr, nullptr);
    }
};
} // namespace

TEST_F(MeshBindingsTest, ChannelsComeBackAsArraysOfTheEngineValueClasses)
{
    Mesh* mesh = NewQuad();
    FakeEngineWrapper self(mesh);
    const std::vector<Vector2f> uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Mesh_CUSTOM_set_uv(self.Ref(), MakeArray(uv));

    ScriptingArrayRef vertices = Mesh_CUSTOM_get_vertices(self.Ref());
    EXPECT_EQ(GetEngineScriptingClasses().vector3, aot::ObjectGetClass(vertices)->elementClass);
    const std::vector<Vector3f> positions = ReadArray<Vector3f>(vertices);
    ASSERT_EQ(4u, positions.size());
    EXPECT_EQ(Vector3f(1, 1, 0), positions[2]);
    EXPECT_EQ(uv, ReadArray<Vector2f>(Mesh_CUSTOM_get_uv(self.Ref())));

    // Absent channels give empty arrays, never null.
    for (ScriptingArrayRef empty : {Mesh_CUSTOM_get_normals(self.Ref()), Mesh_CUSTOM_get_tangents(self.Ref()),
                                    Mesh_CUSTOM_get_colors32(self.Ref()), Mesh_CUSTOM_get_uv2(self.Ref())})
    {
        ASSERT_NE(nullptr, empty);
        EXPECT_EQ(0, ScriptingArrayLength(empty));
    }
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 0, 2, 3}), ReadArray<int32_t>(Mesh_CUSTOM_GetIndices(self.Ref(), 0)));

    // A mesh that is not readable refuses with its message and gives empty arrays.
    mesh->SetIsReadable(false);
    LogCapture log;
    EXPECT_EQ(0, ScriptingArrayLength(Mesh_CUSTOM_get_vertices(self.Ref())));
    EXPECT_EQ(0, ScriptingArrayLength(Mesh_CUSTOM_GetIndices(self.Ref(), 0)));
    EXPECT_EQ((std::vector<std::string>{"Not allowed to access vertices on mesh ''",
                                        "Not allowed to call GetIndices() on mesh ''"}),
              log.Errors());
}

TEST_F(MeshBindingsTest, ListsAreReadAsItemsAndCountNeverPastTheirArray)
{
    Mesh* mesh = NewMesh();
    FakeEngineWrapper self(mesh);
    const std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}};
    // Three of the four items are the list's.
    FakeList vertices(MakeArray(positions), 3);
    Mesh_CUSTOM_SetVerticesInternal(self.Ref(), vertices.Ref());
    EXPECT_EQ(3u, mesh->GetVertexCount());

    FakeList triangles(MakeArray(std::vector<int32_t>{0, 1, 2}), 3);
    Mesh_CUSTOM_SetTrianglesInternal(self.Ref(), triangles.Ref(), 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), Indices(*mesh, 0));

    // A count past the items array (a list whose fields disagree) reads the array only.
    FakeList lying(MakeArray(std::vector<Vector3f>{{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}), 1000);
    Mesh_CUSTOM_SetVerticesInternal(self.Ref(), lying.Ref());
    EXPECT_EQ(3u, mesh->GetVertexCount());
    EXPECT_EQ(Vector3f(7, 7, 7), ReadArray<Vector3f>(Mesh_CUSTOM_get_vertices(self.Ref()))[2]);

    // ExtractListData hands back the items array for managed code to pass on.
    ScriptingArrayRef items = MakeArray(std::vector<Vector2f>{{0, 0}});
    FakeList uvList(items, 1);
    EXPECT_EQ(items, Mesh_CUSTOM_ExtractListData(uvList.Ref()));
    EXPECT_EQ(nullptr, Mesh_CUSTOM_ExtractListData(nullptr));
}

TEST_F(MeshBindingsTest, TextureCoordinateSizesFromScriptsAreClampedToTheArray)
{
    Mesh* mesh = NewQuad();
    FakeEngineWrapper self(mesh);
    // Four vertices, but the array holds two elements: the mesh sees a length of two and
    // refuses it by its own check, instead of reading past the array.
    ScriptingArrayRef shortArray = MakeArray(std::vector<Vector3f>{{0, 0, 0}, {1, 1, 1}});
    {
        LogCapture log;
        Mesh_CUSTOM_SetUVsInternal(self.Ref(), shortArray, 0, 3, 4);
        EXPECT_EQ((std::vector<std::string>{"Mesh.uv is out of bounds. The supplied array needs to be the same size "
                                            "as the Mesh.vertices array."}),
                  log.Errors());
    }
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kVertexChannelTexCoord0));

    // Four elements of two floats named as four of four: the storage holds two of them.
    ScriptingArrayRef narrow = MakeArray(std::vector<Vector2f>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    {
        LogCapture log;
        Mesh_CUSTOM_SetUVsInternal(self.Ref(), narrow, 0, 4, 4);
        EXPECT_EQ(1u, log.Errors().size()) << "refused by the mesh's length check, nothing read past the array";
    }
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kVertexChannelTexCoord0));

    ScriptingArrayRef fullArray = MakeArray(std::vector<Vector3f>{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    Mesh_CUSTOM_SetUVsInternal(self.Ref(), fullArray, 1, 3, 4);
    EXPECT_TRUE(mesh->GetVertexData().HasChannel(kVertexChannelTexCoord1));
    Mesh_CUSTOM_SetUVsInternal(self.Ref(), nullptr, 1, 3, 4);
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kVertexChannelTexCoord1)) << "null removes the set";

    // A width of 1 is no texture-coordinate set: nothing at all, not even the receiver check.
    mesh->SetIsReadable(false);
    LogCapture log;
    Mesh_CUSTOM_SetUVsInternal(self.Ref(), fullArray, 0, 1, 4);
    Mesh_CUSTOM_SetUVsInternal(nullptr, fullArray, 0, 1, 4);
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(MeshBindingsTest, NullReceiversRaiseAnEmptyNullReference)
{
    // The class is checked by the player's script-services test, which loads the engine image.
    for (void (*call)() : {+[] { Mesh_CUSTOM_get_vertices(nullptr); }, +[] { Mesh_CUSTOM_get_uv(nullptr); },
                           +[] { Mesh_CUSTOM_set_triangles(nullptr, nullptr); }, +[] { Mesh_CUSTOM_Clear(nullptr, 1); },
                           +[] {
                               const ColorRGBAf color(1, 1, 1, 1);
                               SpriteRenderer_CUSTOM_INTERNAL_set_color(nullptr, &color);
                           }})
    {
        bool raised = false;
        try
        {
            call();
        }
        catch (const aot::ManagedException& exception)
        {
            raised = true;
            EXPECT_EQ("NullReferenceException", aot::ObjectGetClass(exception.Get())->name);
            EXPECT_EQ("", ScriptingStringToUTF8(exception.Get()->m_Message));
        }
        EXPECT_TRUE(raised);
    }
}

TEST_F(MeshBindingsTest, TheSpriteRendererColourSetterStoresTheColourAndNothingElse)
{
    SpriteRenderer* renderer = static_cast<SpriteRenderer*>(
        CreateObjectOfClass(SpriteRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    FakeEngineWrapper self(renderer);
    const ColorRGBAf color(0.1f, 0.2f, 0.3f, 0.4f);
    SpriteRenderer_CUSTOM_INTERNAL_set_color(self.Ref(), &color);
    EXPECT_EQ(0.1f, renderer->GetColor().r);
    EXPECT_EQ(0.2f, renderer->GetColor().g);
    EXPECT_EQ(0.3f, renderer->GetColor().b);
    EXPECT_EQ(0.4f, renderer->GetColor().a);
    EXPECT_EQ(nullptr, renderer->GetPropertyBlock());
}

// The getters copy each channel once, straight into the managed array: a channel packed in
// a stream of its own as one block, channels sharing an interleaved stream record by record.
// Both ways must give every vertex, for no vertices at all and for the most a mesh may have.
TEST_F(MeshBindingsTest, ChannelGettersCopyEveryVertexOfEmptyAndHugeMeshes)
{
    Mesh* empty = NewMesh();
    FakeEngineWrapper emptySelf(empty);
    for (ScriptingArrayRef array : {Mesh_CUSTOM_get_vertices(emptySelf.Ref()), Mesh_CUSTOM_get_normals(emptySelf.Ref()),
                                    Mesh_CUSTOM_get_uv(emptySelf.Ref())})
    {
        ASSERT_NE(nullptr, array);
        EXPECT_EQ(0, ScriptingArrayLength(array));
    }

    constexpr uint32_t kHuge = 65000;
    std::vector<Vector3f> positions(kHuge);
    std::vector<Vector3f> normals(kHuge);
    std::vector<Vector4f> tangents(kHuge);
    std::vector<Vector2f> uv(kHuge);
    std::vector<Vector2f> uv2(kHuge);
    std::vector<ColorRGBA32> colors(kHuge);
    for (uint32_t i = 0; i < kHuge; ++i)
    {
        const float f = static_cast<float>(i);
        positions[i] = Vector3f(f, -f, 0.5f * f);
        normals[i] = Vector3f(0.0f, 1.0f, f);
        tangents[i] = Vector4f(f, 2.0f, 3.0f, -1.0f);
        uv[i] = Vector2f(f, 0.25f);
        uv2[i] = Vector2f(0.75f, f);
        colors[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), 255);
    }
    Mesh* mesh = NewMesh();
    FakeEngineWrapper self(mesh);
    // Positions alone first: one packed stream.
    mesh->SetVertices(positions.data(), kHuge);
    EXPECT_EQ(positions, ReadArray<Vector3f>(Mesh_CUSTOM_get_vertices(self.Ref())));
    // Then every channel, so that they share the vertex layout.
    mesh->SetNormals(normals.data(), kHuge);
    mesh->SetTangents(tangents.data(), kHuge);
    mesh->SetUVs(0, uv.data(), kHuge);
    mesh->SetUVs(1, uv2.data(), kHuge);
    mesh->SetColors32(colors.data(), kHuge);
    EXPECT_EQ(positions, ReadArray<Vector3f>(Mesh_CUSTOM_get_vertices(self.Ref())));
    EXPECT_EQ(normals, ReadArray<Vector3f>(Mesh_CUSTOM_get_normals(self.Ref())));
    EXPECT_EQ(tangents, ReadArray<Vector4f>(Mesh_CUSTOM_get_tangents(self.Ref())));
    EXPECT_EQ(uv, ReadArray<Vector2f>(Mesh_CUSTOM_get_uv(self.Ref())));
    EXPECT_EQ(uv2, ReadArray<Vector2f>(Mesh_CUSTOM_get_uv2(self.Ref())));
    const std::vector<ColorRGBA32> colorsBack = ReadArray<ColorRGBA32>(Mesh_CUSTOM_get_colors32(self.Ref()));
    ASSERT_EQ(colors.size(), colorsBack.size());
    EXPECT_EQ(0, std::memcmp(colors.data(), colorsBack.data(), colors.size() * sizeof(ColorRGBA32)));
}
