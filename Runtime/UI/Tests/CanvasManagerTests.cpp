// The canvas manager: the listed canvases' order, the frame steps that hand canvases to
// cameras and draw overlays (on a recording device), the z-test switch, sorting keys and
// the default material.
#include <string>
#include <vector>

#include "Managed/TalvoEngine/Canvas.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Scripting/ScriptingClassCache.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/UI/Tests/UITestSupport.h"

using namespace ui_test;
using UI::Canvas;

namespace
{
// Runs the manager's frame steps against a device that only records calls. Tests fake the output
// of the batch builder with GiveOneBatch, run a hook, and then count device calls or look at the
// nodes the cameras received.
class CanvasManagerTest : public CanvasFixture
{
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        SetGfxDevice(&device);
        CreateCanvasBatchRendererPool();
    }
    void TearDown() override
    {
        // The cameras let go of their canvas nodes first, while the cameras and the renderer pool
        // still exist; the pool is destroyed last.
        for (Camera* camera : cameras)
            camera->ClearIntermediateRenderers();
        CanvasFixture::TearDown();
        // The device is a member of this fixture, so the global pointer must be cleared before the
        // fixture is destroyed.
        SetGfxDevice(nullptr);
        DestroyCanvasBatchRendererPool();
    }

    // One drawable batch with bounds, as the batch builder leaves it.
    static void GiveOneBatch(Canvas& canvas)
    {
        UI::CanvasBatchData& data = canvas.GetBatchData();
        data.batches.emplace_back();
        // The index is read before the draw call is appended, so it names the new entry: on empty
        // data the batch starts at 0 and usedDrawCalls becomes 1, and a second call would give 1
        // and 2.
        data.batches.back().firstDrawCall = static_cast<int32_t>(data.drawCalls.size());
        data.batches.back().drawCallCount = 1;
        data.drawCalls.emplace_back();
        data.usedDrawCalls = static_cast<int32_t>(data.drawCalls.size());
        data.bounds = MinMaxAABB(Vector3f(-1, -1, 0), Vector3f(1, 1, 0));
        // The bounds were written straight into the batch data, so the canvas has to be told that
        // they changed.
        canvas.SetBoundsDirtyUpward();
    }

    // Pending camera changes are applied at once, so the render manager knows the camera before a
    // test runs a step. The camera is also remembered for TearDown.
    Camera* AddCamera(const char* name, float depth, bool enabled = true)
    {
        Camera* camera = MakeCamera(name, depth, enabled);
        cameras.push_back(camera);
        GetRenderManager().ApplyPendingCameraChanges();
        return camera;
    }

    // Reads the z-test mode from the property sheet shared by the shader passes. A result of -1
    // means that the property has not been set there.
    static float GUIZTestMode()
    {
        const ShaderPropertySheet& sheet = g_ShaderPassContext->properties;
        const int32_t index = sheet.FindFloat(GetPropertyNameID(UI::kGUIZTestModeName));
        return index >= 0 ? sheet.GetFloatAt(index) : -1.0f;
    }

    RecordingGfxDevice device;
    std::vector<Camera*> cameras;
};
} // namespace

TEST_F(CanvasManagerTest, OverlaysKeepTheirArrivalOrderAmongEqualOrdersAndHigherOrdersDrawLater)
{
    Canvas* first = MakeCanvas("first");
    Canvas* world = MakeCanvas("world", nullptr, UI::kWorldSpace);
    Canvas* second = MakeCanvas("second");
    EXPECT_EQ((std::vector<Canvas*>{first, world, second}), Manager().GetCanvases());

    // Insertion compares every listed canvas's order, whatever its mode.
    Canvas* low = MakeCanvas("low", nullptr, UI::kScreenSpaceOverlay, false);
    // The order is set while the canvas is still disabled, so enabling it inserts it with -1,
    // ahead of the canvases with order 0.
    low->SetSortingOrder(-1);
    low->SetEnabled(true);
    EXPECT_EQ(0, Manager().GetRenderOrder(low));

    world->SetEnabled(false);
    first->SetSortingOrder(5);
    EXPECT_EQ((std::vector<Canvas*>{low, second, first}), Manager().GetCanvases()) << "a higher order draws later";
    // Going back to 0 does not restore the first arrival order: the canvas stays behind the one it
    // now equals.
    first->SetSortingOrder(0);
    EXPECT_EQ((std::vector<Canvas*>{low, second, first}), Manager().GetCanvases()) << "equal orders keep their order";
}

TEST_F(CanvasManagerTest, ANestedCanvasIsNotListedAndReportsTheListLengthAsItsOrder)
{
    Canvas* root = MakeCanvas("root");
    MakeCanvas("other");
    Canvas* nested = MakeCanvas("nested", &TransformOf(*root));
    // Root and other take positions 0 and 1, so 2 is the length of the list and no real position.
    EXPECT_EQ(2, Manager().GetRenderOrder(nested));
    // Overriding the sorting puts the nested canvas in the list, at the end. The answer is 2
    // again, but now as its true position; the list size of 3 tells the two cases apart.
    nested->SetOverrideSorting(true);
    EXPECT_EQ(2, Manager().GetRenderOrder(nested));
    EXPECT_EQ(3u, Manager().GetCanvases().size());
}

TEST_F(CanvasManagerTest, OverlaysDrawOnTheirDisplayWithTheZTestAlways)
{
    Canvas* main = MakeCanvas("main");
    Canvas* second = MakeCanvas("second");
    second->SetTargetDisplay(1);
    GiveOneBatch(*main);
    GiveOneBatch(*second);

    struct Case
    {
        int32_t display;
        size_t projections;
    };
    // One projection per batch drawn; display 2 has no canvas but still sets its viewport.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 0}})
    {
        // Calls are cleared per display, so each count belongs to one run of the hook.
        device.ClearCalls();
        GetPlayerLoopHooks().canvasRenderOverlays(c.display);
        EXPECT_EQ(1u, device.CountCalls("SetViewport")) << c.display;
        EXPECT_EQ(c.projections, device.CountCalls("SetProjectionMatrix")) << c.display;
    }
    EXPECT_EQ(UI::kGUIZTestAlways, GUIZTestMode());

    // A canvas without batches still lets its nested canvases draw.
    Canvas* parent = MakeCanvas("parent");
    Canvas* child = MakeCanvas("child", &TransformOf(*parent));
    GiveOneBatch(*child);
    device.ClearCalls();
    GetPlayerLoopHooks().canvasRenderOverlays(0);
    // One projection is for main and one for the nested child. The canvas called second has a
    // batch too, but sits on display 1.
    EXPECT_EQ(2u, device.CountCalls("SetProjectionMatrix"));
}

namespace
{
// The screen's size is the screen manager's, as in the player.
class CanvasOverlayScreenParams : public CanvasManagerTest
{
protected:
    void SetUp() override
    {
        CanvasManagerTest::SetUp();
        camera_test::ScreenWidth() = 320;
        camera_test::ScreenHeight() = 200;
    }
};
} // namespace

TEST_F(CanvasOverlayScreenParams, OverlaysSeeTheScreensSizeNotTheLastCamerasTarget)
{
    // The name tables must be filled before the parameter can be looked up by name.
    InitBuiltinParamNameTables();
    int screenParams = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("_ScreenParams", screenParams));
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    Canvas* canvas = MakeCanvas("hud");
    GiveOneBatch(*canvas);
    // The last camera rendered into a 64 x 32 texture.
    values.SetVectorParam(screenParams, Vector4f(64.0f, 32.0f, 1.0f + 1.0f / 64.0f, 1.0f + 1.0f / 32.0f));
    // Drawing has to replace the camera's values, which hold width, height, 1 + 1/width and 1 +
    // 1/height: (64, 32, 1.015625, 1.03125) becomes (320, 200, 1.003125, 1.005).
    GetPlayerLoopHooks().canvasRenderOverlays(0);
    EXPECT_EQ(1u, device.CountCalls("SetProjectionMatrix")) << "the overlay drew";
    EXPECT_EQ(Vector4f(320.0f, 200.0f, 1.0f + 1.0f / 320.0f, 1.0f + 1.0f / 200.0f),
              values.GetVectorParam(screenParams));
}

TEST_F(CanvasManagerTest, WorldCanvasesGoToEveryEnabledCameraTargetTexturesFirst)
{
    Camera* onscreen = AddCamera("onscreen", 0.0f);
    Camera* disabled = AddCamera("disabled", 1.0f, false);
    Canvas* world = MakeCanvas("world", nullptr, UI::kWorldSpace);
    Canvas* empty = MakeCanvas("empty", nullptr, UI::kWorldSpace);
    GiveOneBatch(*world);

    GetPlayerLoopHooks().canvasAddWorldCanvases();
    EXPECT_EQ(UI::kGUIZTestLessEqual, GUIZTestMode());
    // Two world canvases are enabled, but only the one with a batch produces a node, so the camera
    // receives exactly one.
    ASSERT_EQ(1u, onscreen->GetIntermediateRenderers().GetCount());
    EXPECT_EQ(0u, disabled->GetIntermediateRenderers().GetCount());
    EXPECT_EQ(1u, world->GetRenderNodes().size());
    EXPECT_EQ(0u, empty->GetRenderNodes().size()) << "no batch, no node";
    const auto* node = static_cast<CanvasBatchIntermediateRenderer*>(onscreen->GetIntermediateRenderers().GetRenderer(0));
    EXPECT_EQ(1, node->GetSortOrder());
    EXPECT_EQ(UI::CanvasSortingKey(0, 0), node->m_SortingKey);

    // On-demand rendering of one camera hands it the world canvas even while disabled.
    UI::CanvasHookAddCanvasesToCamera(*disabled);
    EXPECT_EQ(1u, disabled->GetIntermediateRenderers().GetCount());
}

TEST_F(CanvasManagerTest, ACameraCanvasGoesOnlyToItsEnabledCamera)
{
    Camera* camera = AddCamera("camera", 0.0f);
    Camera* other = AddCamera("other", 1.0f);
    Canvas* canvas = MakeCanvas("hud", nullptr, UI::kScreenSpaceCamera);
    canvas->SetCamera(camera);
    GiveOneBatch(*canvas);
    GetPlayerLoopHooks().canvasAddCameraCanvases();
    EXPECT_EQ(1u, camera->GetIntermediateRenderers().GetCount());
    EXPECT_EQ(0u, other->GetIntermediateRenderers().GetCount());

    // The node from the first run is removed, so the zero below can only mean that the disabled
    // camera was passed over.
    camera->ClearIntermediateRenderers();
    camera->SetEnabled(false);
    GetPlayerLoopHooks().canvasAddCameraCanvases();
    EXPECT_EQ(0u, camera->GetIntermediateRenderers().GetCount()) << "a disabled camera gets nothing";
}

// The layer fills the upper 16 bits and the order the lower 16, each with 32768 added so that
// negative values sort below positive ones in an unsigned comparison. Layer -2 gives 0x7FFE and
// order 5 gives 0x8005, together 0x7FFE8005.
TEST_F(CanvasManagerTest, SortingKeysGrowWithTheLayerThenTheOrder)
{
    struct Case
    {
        int32_t layer;
        int32_t order;
        uint32_t key;
    };
    const Case cases[] = {
        {0, 0, 0x80008000u},
        {0, -32768, 0x80000000u},
        {0, 32767, 0x8000FFFFu},
        {1, 0, 0x80018000u},
        {-1, 0, 0x7FFF8000u},
        {-2, 5, 0x7FFE8005u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, UI::CanvasSortingKey(c.layer, c.order)) << c.layer << " " << c.order;
    // The highest order of a layer still sorts below the lowest order of the next: 0x7FFFFFFF
    // against 0x80000000.
    EXPECT_LT(UI::CanvasSortingKey(-1, 32767), UI::CanvasSortingKey(0, -32768));
}

TEST_F(CanvasManagerTest, TheDefaultMaterialIsMadeOnce)
{
    Talvo::Material* material = UI::GetDefaultCanvasMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(material, UI::GetDefaultCanvasMaterial());
    EXPECT_STREQ("Default UI Material", material->GetName());
    EXPECT_EQ(61u, material->GetHideFlags());
}

TEST_F(CanvasManagerTest, WillRenderTellsTheScriptsOnceThenUpdatesEveryCanvasEvenAfterAnException)
{
    // The function-local static registers the image once per process, however often the test is
    // repeated.
    static aot::Image* const image = RegisterTalvoEngineImage();
    (void)image;
    namespace te = TalvoEngine;
    RunScriptingClassCacheInitCallbacks();
    std::string calls;
    // The handler records its call before it throws, so the string shows how often the scripts
    // were told even though each call fails.
    te::Canvas::add_willRenderCanvases(aot::MakeDelegate<te::Canvas::WillRenderCanvases>([&calls] {
        calls += 'a';
        aot::RaiseByName("System", "InvalidOperationException", "layout failed");
    }));
    Canvas* canvas = MakeCanvas("overlay");
    UI::CanvasRenderer* renderer = MakeRenderer("image", TransformOf(*canvas));
    // The new colour leaves the renderer with something to update, so dirty flags of 0 after the
    // step show that its canvas was processed despite the exception.
    renderer->SetColor(ColorRGBAf(0, 0, 1, 1));
    // Older log entries are removed, so a non-empty log afterwards comes from this step.
    camera_test::CameraLog().clear();
    GetPlayerLoopHooks().canvasWillRender();
    EXPECT_EQ("a", calls);
    ASSERT_FALSE(camera_test::CameraLog().empty()) << "the exception is logged";
    EXPECT_EQ(0, renderer->GetDirtyFlags()) << "and the canvases still update";
    // The event is static and its handler holds a reference to the local string, so it must be
    // emptied before the test returns.
    te::Canvas::willRenderCanvases = nullptr;
    RunScriptingClassCacheCleanupCallbacks();
    GetPlayerLoopHooks().canvasWillRender();
    EXPECT_EQ("a", calls) << "without its method the manager calls nothing";
}
