// Canvases and canvas renderers: the will-render event the native canvases raise by name,
// the group's raycast filter, the renderer's material helper and the three vertex-stream
// helpers (which lists reach which engine call, in which order); the vertex layout.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "Managed/TalvoEngine/Canvas.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;
using System::Collections::Generic::List;

namespace
{
// Each handler appends its tag here, so the string shows both who ran and in which order. It lives
// at namespace scope because handlers and test bodies share it, and it must be emptied between
// checks.
std::string g_CanvasCalls;

class ManagedCanvas : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The event is a static field, so handlers added by one test would still be subscribed in
        // the next one and write their tags into its log.
        Canvas::willRenderCanvases = nullptr;
        g_CanvasCalls.clear();
    }

    // Builds a delegate that carries its own copies of both arguments, so it stays usable after
    // this function returns. The tag is written before the exception is raised, which lets a
    // throwing handler still show up in the log.
    static Canvas::WillRenderCanvases* Handler(char tag, bool raises = false)
    {
        return aot::MakeDelegate<Canvas::WillRenderCanvases>([tag, raises] {
            g_CanvasCalls += tag;
            if (raises)
                aot::RaiseByName("System", "InvalidOperationException", "layout failed");
        });
    }
};

// The renderer of one element.
class ManagedCanvasRenderer : public ManagedCanvas
{
};
} // namespace

TEST_F(ManagedCanvas, WillRenderHandlersRunInOrderAndAThrowingOneStopsTheRest)
{
    Canvas::ForceUpdateCanvases(); // nobody listens: nothing
    Canvas::add_willRenderCanvases(Handler('a'));
    // Kept in a variable because the removal below has to name the same delegate that was added.
    Canvas::WillRenderCanvases* b = Handler('b');
    Canvas::add_willRenderCanvases(b);
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ("ab", g_CanvasCalls);

    // With b gone and two more added, the list is a, x, c. Handler a logs, x logs and then raises,
    // and c is not reached, which gives "ax". Handler a is still subscribed from the first part.
    Canvas::remove_willRenderCanvases(b);
    Canvas::add_willRenderCanvases(Handler('x', true));
    Canvas::add_willRenderCanvases(Handler('c'));
    g_CanvasCalls.clear();
    EXPECT_EQ("System.InvalidOperationException", RaisedClass([] { Canvas::SendWillRenderCanvases(); }))
        << "the exception reaches the engine, which logs it";
    EXPECT_EQ("ax", g_CanvasCalls);

    // The engine finds the event's raiser by name.
    EXPECT_NE(nullptr, aot::ClassGetMethodByName(Canvas::StaticClass(), "SendWillRenderCanvases", 0));
}

TEST_F(ManagedCanvas, AGroupFiltersRaycastsByItsBlockingFlagAlone)
{
    CanvasGroup* group = BoundWrapper<CanvasGroup>(-2);
    bool blocks = true;
    // A managed boolean crosses the internal call as an int32_t. The handler reads the local flag
    // by reference, so the loop can change the engine's answer without setting the stub again.
    Stub<"TalvoEngine.CanvasGroup::get_blocksRaycasts()", int32_t(CanvasGroup*)>::Set([&](CanvasGroup*) { return blocks ? 1 : 0; });
    Camera* camera = BoundWrapper<Camera>(-4);
    for (bool value : {true, false})
    {
        blocks = value;
        // The first check goes through the interface pointer with no camera, the second through
        // the class with a camera and a far-off point. Both must equal the flag, which shows that
        // neither position nor camera counts.
        UiRaycastFilter* filter = group;
        EXPECT_EQ(value, filter->AcceptsRaycastAt(Vector2(0, 0), nullptr));
        EXPECT_EQ(value, group->IsRaycastLocationValid(Vector2(-1e9f, 5), camera));
    }
    // The C++ conversion above is settled at compile time; this asks the runtime's class data for
    // the same relation.
    EXPECT_TRUE(aot::ClassIsAssignableFrom(UiRaycastFilter::StaticClass(), CanvasGroup::StaticClass()));
}

TEST_F(ManagedCanvasRenderer, SettingAMaterialWithATextureKeepsAtLeastOneSlot)
{
    CanvasRenderer* renderer = BoundWrapper<CanvasRenderer>(-2);
    Material* material = BoundWrapper<Material>(-4);
    Texture2D* texture = BoundWrapper<Texture2D>(-6);
    // Stands for the engine's slot count: the getter reads it and the setter writes it, so the
    // helper sees the effect of its own call.
    int32_t slots = 0;
    std::string calls;
    Stub<"TalvoEngine.CanvasRenderer::get_materialCount()", int32_t(CanvasRenderer*)>::Set([&](CanvasRenderer*) { return slots; });
    Stub<"TalvoEngine.CanvasRenderer::set_materialCount(System.Int32)", void(CanvasRenderer*, int32_t)>::Set(
        [&](CanvasRenderer*, int32_t value) {
            slots = value;
            calls += "count" + std::to_string(value) + " ";
        });
    Stub<"TalvoEngine.CanvasRenderer::SetMaterial(TalvoEngine.Material,System.Int32)", void(CanvasRenderer*, Material*, int32_t)>::Set(
        [&](CanvasRenderer*, Material* m, int32_t index) { calls += "material" + std::to_string(m->m_InstanceID) + "@" + std::to_string(index) + " "; });
    Stub<"TalvoEngine.CanvasRenderer::SetTexture(TalvoEngine.Texture)", void(CanvasRenderer*, Texture*)>::Set(
        [&](CanvasRenderer*, Texture* t) { calls += "texture" + std::to_string(t->m_InstanceID); });

    // Starting from 0 slots the count must become 1 before the material goes to index 0, and the
    // texture comes last.
    renderer->SetMaterial(material, texture);
    EXPECT_EQ("count1 material-4@0 texture-6", calls);
    // With 3 slots the helper writes 3 back, not 1, so existing slots survive. The count is set
    // even when it does not change.
    slots = 3;
    calls.clear();
    renderer->SetMaterial(material, texture);
    EXPECT_EQ("count3 material-4@0 texture-6", calls);
}

TEST_F(ManagedCanvasRenderer, VertexStreamHelpersPassTheirListsInOrder)
{
    // What each internal call received, as plain object pointers. The lists stay empty throughout;
    // identity and position in the argument list are all that is compared.
    std::vector<System::Object*> split;
    std::vector<System::Object*> indexed;
    std::vector<System::Object*> created;
    using O = System::Object*;
    Stub<"TalvoEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,System.Object,System."
         "Object,System.Object,System.Object)",
         void(O, O, O, O, O, O, O)>::Set([&](O a, O b, O c, O d, O e, O f, O g) { split = {a, b, c, d, e, f, g}; });
    Stub<"TalvoEngine.CanvasRenderer::SplitIndiciesStreamsInternal(System.Object,System.Object)", void(O, O)>::Set(
        [&](O a, O b) { indexed = {a, b}; });
    Stub<"TalvoEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,System.Object,System."
         "Object,System.Object,System.Object,System.Object)",
         void(O, O, O, O, O, O, O, O)>::Set([&](O a, O b, O c, O d, O e, O f, O g, O h) { created = {a, b, c, d, e, f, g, h}; });

    auto* verts = aot::New<List<UIVertex>>();
    auto* positions = aot::New<List<Vector3>>();
    auto* colors = aot::New<List<Color32>>();
    auto* uv0 = aot::New<List<Vector2>>();
    auto* uv1 = aot::New<List<Vector2>>();
    auto* normals = aot::New<List<Vector3>>();
    auto* tangents = aot::New<List<Vector4>>();
    auto* indices = aot::New<List<int32_t>>();
    // Positions and normals share a list type, and so do uv0 and uv1, so swapping them would still
    // compile. This ordered comparison is what catches such a swap.
    const std::vector<O> seven = {verts, positions, colors, uv0, uv1, normals, tangents};

    // Splitting takes two engine calls: the seven streams go to one, and the vertex and index
    // lists to the other. Which of them runs first is not checked.
    CanvasRenderer::SplitUIVertexStreams(verts, positions, colors, uv0, uv1, normals, tangents, indices);
    EXPECT_EQ(seven, split);
    EXPECT_EQ((std::vector<O>{verts, indices}), indexed);

    // Emptied so that the results of the split above cannot satisfy the checks on the add, which
    // reaches the same seven-list call.
    split.clear();
    indexed.clear();
    CanvasRenderer::AddUIVertexStream(verts, positions, colors, uv0, uv1, normals, tangents);
    EXPECT_EQ(seven, split);
    EXPECT_TRUE(indexed.empty()) << "adding makes no indices";

    // Creation differs from splitting in that the index list travels as the eighth argument of a
    // single call.
    CanvasRenderer::CreateUIVertexStream(verts, positions, colors, uv0, uv1, normals, tangents, indices);
    EXPECT_EQ((std::vector<O>{verts, positions, colors, uv0, uv1, normals, tangents, indices}), created);
}

TEST(ManagedUIVertex, LayoutAndDefaults)
{
    // The fields follow each other without padding: 12 for position, 12 for normal, 4 for color, 8
    // for each uv and 16 for tangent make 60. Reordering or widening a field shifts the offsets
    // checked below.
    EXPECT_EQ(60u, sizeof(UIVertex));
    EXPECT_EQ(0u, offsetof(UIVertex, position));
    EXPECT_EQ(12u, offsetof(UIVertex, normal));
    EXPECT_EQ(24u, offsetof(UIVertex, color));
    EXPECT_EQ(28u, offsetof(UIVertex, uv0));
    EXPECT_EQ(36u, offsetof(UIVertex, uv1));
    EXPECT_EQ(44u, offsetof(UIVertex, tangent));
    EXPECT_EQ(12u, sizeof(UICharInfo));
    EXPECT_EQ(12u, sizeof(UILineInfo));
    // The managed metadata agrees: the array of vertices strides 60 bytes.
    EXPECT_EQ(60, aot::ClassArrayElementSize(UIVertex::StaticClass()));

    // Samples one component from each default. The simple vertex has a normal with z at -1 and a
    // tangent with x at 1.
    EXPECT_EQ(255, UIVertex::defaultColor.a);
    EXPECT_EQ(-1.0f, UIVertex::defaultTangent.w);
    EXPECT_EQ(-1.0f, UIVertex::simpleVert.normal.z);
    EXPECT_EQ(255, UIVertex::simpleVert.color.r);
    EXPECT_EQ(1.0f, UIVertex::simpleVert.tangent.x);
}
