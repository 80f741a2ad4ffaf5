// The canvas renderer: which setters raise which pending changes, how the changes reach its
// instructions and its canvas's totals, the bindings' refusals, and the screen-point test.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"
#include "Runtime/UI/CanvasBindings.h"
#include "Runtime/UI/Tests/UITestSupport.h"

using namespace ui_test;
using namespace UI;
using ScriptingTests::FakeEngineWrapper;
using ScriptingTests::RaisedMessage;
using camera_test::CameraLog;

namespace
{
// The managed class of the exception a call raises, "" for none.
template <class Function>
std::string RaisedClass(Function call)
{
    // A call that returns normally falls through to the empty string below, so a test comparing
    // against a class name also fails when nothing is raised. Only managed exceptions are caught;
    // another C++ exception leaves the helper and fails the test by itself.
    try
    {
        call();
    }
    catch (const aot::ManagedException& exception)
    {
        return exception.Get()->GetClass()->fullName;
    }
    return "";
}

// Gives each test a canvas with one renderer beneath it, already gathered and with no changes
// pending. Tests then follow one pattern: call a setter, read the dirty bits, run WillRender, and
// read the instructions or the canvas totals.
class CanvasRendererTest : public CanvasFixture
{
protected:
    void RegisterMoreClasses() override
    {
        // The mesh class is added to the base fixture's classes because the tests create Mesh
        // objects by class ID.
        CanvasFixture::RegisterMoreClasses();
        RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
    }

    void SetUp() override
    {
        // A function-local static, so the image is registered once per process although SetUp runs
        // before each test.
        static aot::Image* const image = RegisterTalvoEngineImage();
        (void)image;
        CanvasFixture::SetUp();
        canvas = MakeCanvas("canvas");
        renderer = MakeRenderer("image", TransformOf(*canvas));
        // Flushes what creating the canvas and renderer left pending. Without it the dirty-bit
        // checks would see set-up changes mixed with those of the setter under test, and the
        // renderer might have no main instruction yet.
        WillRender();
    }

    // The will-render step: pending changes reach the instructions.
    static void WillRender() { GetPlayerLoopHooks().canvasWillRender(); }

    // A mesh of four vertices and subMeshes submeshes of two triangles each.
    static Mesh* MeshWithSubMeshes(uint32_t subMeshes)
    {
        // The submeshes all index the same four vertices. A renderer still counts those vertices
        // once per submesh, which is why the totals expected below are multiples of 4 vertices and
        // 6 indices.
        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh->SetVertices(positions, 4);
        mesh->SetSubMeshCount(subMeshes, false);
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        for (uint32_t i = 0; i < subMeshes; ++i)
            mesh->SetTriangles(triangles, 6, i, kPrimitiveTriangles);
        return mesh;
    }

    // Looks the instruction up on each call instead of keeping a reference, so a test reads the
    // current one after WillRender.
    const RenderInstruction& Main() { return canvas->GetInstruction(renderer->GetMainInstruction()); }

    Canvas* canvas = nullptr;
    CanvasRenderer* renderer = nullptr;
};
} // namespace

TEST_F(CanvasRendererTest, SettersRaiseTheirBitsColourAlwaysOthersOnlyOnChange)
{
    ASSERT_FALSE(renderer->GetMainInstruction().IsEmpty()) << "the canvas gathered its renderer";
    ASSERT_EQ(0, renderer->GetDirtyFlags());
    Talvo::Material* material = GetDefaultCanvasMaterial();
    struct Case
    {
        const char* what;
        std::function<void()> call;
        uint16_t bits;
    };
    const Rectf clip(1, 2, 3, 4);
    // The order of the cases matters, since each starts from the state the earlier ones left.
    // "same clip" raises nothing only because "clip on" set that rectangle, and index 1 is valid
    // for "a material" only after the count became 2. A case added in the middle can change what
    // later ones should raise.
    const Case cases[] = {
        {"same colour", [&] { renderer->SetColor(renderer->GetColor()); }, kDirtyColor | kDirtyRebatch},
        {"clip on", [&] { renderer->EnableRectClipping(clip); }, kDirtyClipRect | kDirtyRebatch},
        {"same clip", [&] { renderer->EnableRectClipping(clip); }, 0},
        {"clip off", [&] { renderer->DisableRectClipping(); }, kDirtyClipRect | kDirtyRebatch},
        {"clip off again", [&] { renderer->DisableRectClipping(); }, 0},
        {"cull", [&] { renderer->SetCull(true); }, kDirtyCull | kDirtyRebatch},
        {"cull again", [&] { renderer->SetCull(true); }, 0},
        {"two materials", [&] { renderer->SetMaterialCount(2); }, kDirtyMaterials | kDirtyRebatch},
        {"same count", [&] { renderer->SetMaterialCount(2); }, 0},
        {"a material", [&] { renderer->SetMaterial(material, 1); }, kDirtyMaterials | kDirtyRebatch},
        {"the same material", [&] { renderer->SetMaterial(material, 1); }, 0},
        {"no texture", [&] { renderer->SetTexture(nullptr); }, 0},
        {"pop instruction", [&] { renderer->SetHasPopInstruction(true); }, 0},
        {"clear", [&] { renderer->Clear(); },
         kDirtyCleared | kDirtyRebatch | kDirtyColor | kDirtyGeometry | kDirtyMaterials | kDirtyLocalBounds |
             kDirtyWorldBounds},
    };
    for (const Case& c : cases)
    {
        c.call();
        EXPECT_EQ(c.bits, renderer->GetDirtyFlags()) << c.what;
        // Being on the manager's dirty list must go with having bits: a setter that raises none
        // must not queue the renderer either.
        EXPECT_EQ(c.bits != 0, Manager().IsDirtyRenderer(canvas, renderer)) << c.what;
        // Applies the change so the next case starts from zero; otherwise bits would pile up from
        // case to case.
        WillRender();
        EXPECT_EQ(0, renderer->GetDirtyFlags()) << c.what;
    }
    // The count was 2 until the last case, so this shows that Clear also drops the material slots.
    EXPECT_EQ(0, renderer->GetMaterialCount());
    EXPECT_TRUE(renderer->HasMoved() == false);
}

TEST_F(CanvasRendererTest, MaterialIndicesOutsideTheCountAreRefused)
{
    renderer->SetMaterialCount(1);
    WillRender();
    CameraLog().clear();
    // With one slot only index 0 is valid. The values are the first index past the end, a negative
    // one and one far beyond.
    for (int32_t index : {1, -1, 100})
    {
        renderer->SetMaterial(GetDefaultCanvasMaterial(), index);
        EXPECT_EQ(0, renderer->GetDirtyFlags()) << index;
    }
    // One message per refused index, which is why the log is emptied before the loop.
    EXPECT_EQ(3, std::count(CameraLog().begin(), CameraLog().end(), std::string(kMaterialIndexOutOfBounds)));
    // The refused calls did not fall back to slot 0, which still holds no material.
    EXPECT_EQ(0, renderer->GetMaterialID(0));
}

TEST_F(CanvasRendererTest, TenSubMeshesWithThreeMaterialsDrawThreeAndCountEight)
{
    CameraLog().clear();
    renderer->SetMesh(MeshWithSubMeshes(10));
    EXPECT_EQ(1, std::count(CameraLog().begin(), CameraLog().end(),
                            std::string("Mesh has more than the 8 submeshes. Extra submeshes will be ignored.")));
    // All ten submeshes are kept in the renderer's list, in spite of the warning. The limit of
    // eight shows in the vertex and index totals, and the material count limits the draws further.
    EXPECT_EQ(10u, renderer->GetSubMeshes().size());
    renderer->SetMaterialCount(3);
    WillRender();
    // Draws need a material as well as a submesh, so three materials give three draws although
    // eight submeshes are counted.
    EXPECT_EQ(3, Main().drawCount);
    EXPECT_NE(nullptr, Main().meshData);
    // 8 x 4 = 32 vertices and 8 x 6 = 48 indices. The totals ignore the material count, so they
    // can exceed what the three draws use.
    EXPECT_EQ(8u * 4u, canvas->TotalVertexCount()) << "the first eight submeshes count";
    EXPECT_EQ(8u * 6u, canvas->TotalIndexCount());

    // A pop instruction counts the geometry twice; its own materials decide its draws.
    renderer->SetHasPopInstruction(true);
    // Setting the pop flag raises no dirty bit on this renderer, as the setter table above shows,
    // yet the instruction exists and is counted after this step.
    WillRender();
    ASSERT_FALSE(renderer->GetPopInstruction().IsEmpty());
    // Now 64 vertices and 96 indices. No pop materials were set, so the pop instruction has no
    // draws even though its geometry is counted.
    EXPECT_EQ(2u * 8u * 4u, canvas->TotalVertexCount());
    EXPECT_EQ(2u * 8u * 6u, canvas->TotalIndexCount());
    EXPECT_EQ(0, canvas->GetInstruction(renderer->GetPopInstruction()).drawCount);

    // Culled, the renderer contributes nothing.
    renderer->SetCull(true);
    WillRender();
    EXPECT_EQ(0, renderer->GetVertexContribution());
    EXPECT_EQ(0u, canvas->TotalVertexCount());
    EXPECT_EQ(0u, canvas->TotalIndexCount());
    EXPECT_TRUE(Main().cull);
    renderer->SetCull(false);
    WillRender();
    // Back to 64: culling took the contribution out of the totals but kept the mesh and the pop
    // instruction, so nothing has to be set again.
    EXPECT_EQ(2u * 8u * 4u, canvas->TotalVertexCount());
}

TEST_F(CanvasRendererTest, ChangesWaitWhileTheObjectIsInactiveButAClearApplies)
{
    renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
    WillRender();
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), Main().color);

    renderer->GetGameObject().SetActive(false);
    renderer->SetColor(ColorRGBAf(0, 1, 0, 1));
    // Three routes that could apply the change are tried in turn: the canvas's batch update, the
    // manager's sync and a direct call on the renderer. None may consume the bits or write green
    // to the instruction while the object is inactive.
    canvas->UpdateBatches(false);
    Manager().SyncDirtyRenderers(canvas);
    renderer->ApplyPendingChanges();
    EXPECT_EQ(kDirtyColor | kDirtyRebatch, renderer->GetDirtyFlags()) << "kept while inactive";
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), Main().color);

    // The object is still inactive here. Clear goes through where the colour change waited, and it
    // discards that waiting change: the instruction goes from red to the default white and never
    // shows the green.
    renderer->Clear();
    renderer->ApplyPendingChanges();
    EXPECT_EQ(0, renderer->GetDirtyFlags());
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), Main().color);
}

TEST_F(CanvasRendererTest, ANewRendererWithoutACanvasHasNoDepthAndNoMaterials)
{
    GameObject* go = CreateGameObject("loose", "RectTransform", nullptr);
    auto* loose = static_cast<CanvasRenderer*>(
        CreateObjectOfClass(CanvasRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(loose);
    // -1 stands for no canvas, so it cannot be confused with a real depth, which starts at 0.
    EXPECT_EQ(-1, loose->GetAbsoluteDepth());
    EXPECT_EQ(nullptr, loose->GetCanvas());
    EXPECT_EQ(0, loose->GetMaterialCount()) << "a new renderer has no material slots";
    EXPECT_EQ(0, loose->GetPopMaterialCount());
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), loose->GetColor());
}

TEST_F(CanvasRendererTest, BindingsRefuseNegativeCountsAndDeadReceivers)
{
    renderer->SetMaterialCount(2);
    renderer->SetPopMaterialCount(1);
    // Clears the bits of the two valid counts, so the zero checked after the refused calls proves
    // that those raised nothing.
    WillRender();
    FakeEngineWrapper self(renderer);
    EXPECT_EQ("The material count cannot be negative (-1).",
              RaisedMessage([&] { CanvasRenderer_Set_materialCount(self.Ref(), -1); }));
    EXPECT_EQ("The material count cannot be negative (-5).",
              RaisedMessage([&] { CanvasRenderer_Set_popMaterialCount(self.Ref(), -5); }));
    // Both counts keep their earlier values, so the check comes before the write and a refused
    // call leaves no partial change.
    EXPECT_EQ(2, CanvasRenderer_Get_materialCount(self.Ref()));
    EXPECT_EQ(1, renderer->GetPopMaterialCount());
    EXPECT_EQ(0, renderer->GetDirtyFlags());

    const ColorRGBAf red(1, 0, 0, 1);
    // The INTERNAL_CALL bindings pass structs by pointer in both directions: the setter reads
    // through it and the getter fills the caller's value.
    CanvasRenderer_CUSTOM_INTERNAL_CALL_SetColor(self.Ref(), &red);
    ColorRGBAf read;
    CanvasRenderer_CUSTOM_INTERNAL_CALL_GetColor(self.Ref(), &read);
    EXPECT_EQ(red, read);

    // Two kinds of dead receiver are covered: a managed wrapper whose native object is null, and
    // below it a null reference with no wrapper at all. Both must surface as the same managed
    // exception.
    FakeEngineWrapper gone(nullptr);
    const std::string nullReference = "System.NullReferenceException";
    EXPECT_EQ(nullReference, RaisedClass([&] { CanvasRenderer_Set_cull(gone.Ref(), 1); }));
    EXPECT_EQ(nullReference, RaisedClass([&] { Canvas_Get_renderMode(gone.Ref()); }));
    EXPECT_EQ(nullReference, RaisedClass([&] { CanvasRenderer_Get_hasMoved(nullptr); }));

    FakeEngineWrapper canvasWrapper(canvas);
    // 0x12345 is 74565; keeping the low 16 bits gives 0x2345, which is 9029. The value wraps and
    // is not clamped, and no exception is raised.
    Canvas_Set_sortingOrder(canvasWrapper.Ref(), 0x12345);
    EXPECT_EQ(0x2345, Canvas_Get_sortingOrder(canvasWrapper.Ref())) << "the low 16 bits";
    EXPECT_EQ(1, Canvas_Get_isRootCanvas(canvasWrapper.Ref()));
}

TEST_F(CanvasRendererTest, ScreenPointsOnTheEdgeAreInsideAndJustOutsideAreNot)
{
    RectTransform& rect = RectOf(*renderer);
    rect.SetSizeDelta(Vector2f(200, 100));
    // With the pivot at the lower left and a scale of 1, the rectangle runs from its corner o to o
    // + (200, 100), so the cases can be written as plain offsets.
    rect.SetPivot(Vector2f(0, 0));
    TransformOf(*canvas).SetPosition(Vector3f(0, 0, 0));
    TransformOf(*canvas).SetLocalScale(Vector3f(1, 1, 1));
    // The rectangle's lowest corner in world space. No camera is passed in this test, so screen
    // points and world x and y share the same units.
    const Vector3f o = rect.TransformPoint(Vector3f(rect.GetRect().x, rect.GetRect().y, 0));
    struct Case
    {
        Vector2f point;
        bool inside;
    };
    // All four edges count as inside, including the far corner at (200, 100). The cases 0.001
    // beyond an edge keep a tolerance from creeping into the comparison.
    const Case cases[] = {
        {Vector2f(o.x + 1, o.y + 1), true},
        {Vector2f(o.x + 199, o.y + 99), true},
        {Vector2f(o.x, o.y + 50), true},
        {Vector2f(o.x + 200, o.y + 100), true},
        {Vector2f(o.x + 100, o.y + 100), true},
        {Vector2f(o.x - 0.001f, o.y + 50), false},
        {Vector2f(o.x + 100, o.y + 100.001f), false},
        {Vector2f(o.x - 1, o.y + 50), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.inside, RectangleContainsScreenPoint(&rect, c.point, nullptr)) << c.point.x << "," << c.point.y;
        // The managed entry point must agree with the native function for each point, returning 1
        // or 0 in place of a bool.
        FakeEngineWrapper self(&rect);
        EXPECT_EQ(c.inside ? 1 : 0,
                  RectTransformUtility_CUSTOM_INTERNAL_CALL_RectangleContainsScreenPoint(self.Ref(), &c.point, nullptr));
    }
    // The same point was inside the real rectangle, so the missing rectangle alone makes the
    // answer false.
    EXPECT_FALSE(RectangleContainsScreenPoint(nullptr, cases[0].point, nullptr));
}

TEST_F(CanvasRendererTest, ThroughACameraTheRayMustHitTheRectangle)
{
    Camera* camera = MakeCamera("camera");
    // A screen-space root is fitted to the screen, which would overwrite the position and scale
    // set by hand below. In world space they stay as written.
    canvas->SetStoredRenderMode(kWorldSpace);
    Transform& canvasTransform = TransformOf(*canvas);
    canvasTransform.SetPosition(Vector3f(0, 0, 10));
    canvasTransform.SetLocalScale(Vector3f(1, 1, 1));
    RectTransform& rect = RectOf(*renderer);
    rect.SetSizeDelta(Vector2f(2, 2));
    rect.SetAnchoredPosition(Vector2f(0, 0));
    // The middle of the 100 x 100 test screen, whose ray meets the 2 x 2 rectangle at distance 10.
    // The ray through (1, 1), near a screen corner, passes beside it.
    const Vector2f centre(50, 50);
    EXPECT_TRUE(RectangleContainsScreenPoint(&rect, centre, camera));
    EXPECT_FALSE(RectangleContainsScreenPoint(&rect, Vector2f(1, 1), camera));
    // Edge-on to the camera, every ray runs parallel to it.
    TransformOf(*renderer).SetLocalEulerAngles(Vector3f(0, 90, 0));
    // The same ray hit before the turn. A ray parallel to the plane has no single crossing point,
    // so the test must answer false and not work with a division by zero.
    EXPECT_FALSE(RectangleContainsScreenPoint(&rect, centre, camera));
}

TEST_F(CanvasRendererTest, AMovedCanvasRefreshesItsRenderersWithoutARebatch)
{
    renderer->SetMesh(MeshWithSubMeshes(1));
    WillRender();
    TransformOf(*canvas).SetPosition(Vector3f(5, 0, 0));
    // Rebatch is the bit that is absent. The canvas's own move makes the renderer refresh its
    // transform, world bounds and clip rectangle, while the batches stay as they are.
    EXPECT_EQ(kDirtyTransform | kDirtyWorldBounds | kDirtyClipRect, renderer->GetDirtyFlags());
    EXPECT_TRUE(renderer->HasMoved());
    WillRender();

    // A pixel-perfect screen-space canvas takes the full path and tells the element.
    canvas->SetStoredPixelPerfect(true);
    TransformOf(*canvas).SetPosition(Vector3f(6, 0, 0));
    EXPECT_EQ(kDirtyTransform | kDirtyWorldBounds | kDirtyClipRect | kDirtyRebatch, renderer->GetDirtyFlags());

    // The renderer's own move always rebatches.
    WillRender();
    // Pixel-perfect goes off again so the rebatch bit expected below can come only from the
    // renderer's own move, not from the canvas's setting.
    canvas->SetStoredPixelPerfect(false);
    TransformOf(*renderer).SetLocalPosition(Vector3f(1, 2, 0));
    EXPECT_EQ(kDirtyTransform | kDirtyWorldBounds | kDirtyClipRect | kDirtyRebatch, renderer->GetDirtyFlags());
}
