// The canvas component: its stored values, the root and nested terms, fitting to the
// screen or camera, the root settings' rules, sorting setters and pixel snapping.
#include <cmath>
#include <limits>

#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/UI/Tests/UITestSupport.h"

using namespace ui_test;
using UI::Canvas;

namespace
{
// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class CanvasTest : public CanvasFixture
{
};
} // namespace

TEST_F(CanvasTest, AFreshCanvasHoldsItsDefaults)
{
    // Made directly, without the fixture's MakeCanvas, so the values read are those of the
    // constructor and reset, not ones a helper has set. World space here against the overlay that
    // MakeCanvas gives by default shows the difference.
    auto* canvas = static_cast<Canvas*>(CreateObjectOfClass(Canvas::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(UI::kWorldSpace, canvas->GetStoredRenderMode());
    EXPECT_FLOAT_EQ(100.0f, canvas->GetPlaneDistance());
    EXPECT_FALSE(canvas->GetPixelPerfect());
    EXPECT_TRUE(canvas->GetReceivesEvents());
    EXPECT_FALSE(canvas->GetOverrideSorting());
    EXPECT_FLOAT_EQ(0.0f, canvas->GetSortingBucketNormalizedSize());
    EXPECT_EQ(0, canvas->GetSortingLayerID());
    EXPECT_EQ(0, canvas->GetSortingOrder());
    EXPECT_EQ(0, canvas->GetTargetDisplay());
    EXPECT_FLOAT_EQ(1.0f, canvas->GetScaleFactor());
    EXPECT_FLOAT_EQ(100.0f, canvas->GetReferencePixelsPerUnit());
    EXPECT_TRUE(canvas->GetEnabled());
    // The enabled flag alone is not enough: this canvas belongs to no game object, so it cannot be
    // active.
    EXPECT_FALSE(canvas->IsActiveAndEnabled());
    // No game object owns this canvas, so the test has to destroy it itself.
    DestroyObject(canvas);
}

TEST_F(CanvasTest, ANestedCanvasJoinsItsParentAndReadsTheRootsSettings)
{
    Canvas* root = MakeCanvas("root");
    Canvas* nested = MakeCanvas("nested", &TransformOf(*root), UI::kWorldSpace);
    EXPECT_EQ(root, nested->GetParentCanvas());
    EXPECT_EQ(root, nested->GetRootCanvas());
    ASSERT_EQ(1u, root->GetChildCanvases().size());
    EXPECT_EQ(nested, root->GetChildCanvases()[0]);
    // The manager lists only the root; the nested canvas is reached through its parent's child
    // list.
    ASSERT_EQ(1u, Manager().GetCanvases().size());
    // The root's mode, not the nested canvas's own stored world space.
    EXPECT_EQ(UI::kScreenSpaceOverlay, nested->GetRenderMode());
    // The root draws first, at 0, and the nested canvas follows it at 1.
    EXPECT_EQ(1, Manager().GetRenderOrder(nested));
}

TEST_F(CanvasTest, TheScaleFactorActsOnTheRootWithinItsLimits)
{
    Canvas* root = MakeCanvas("root");
    Canvas* nested = MakeCanvas("nested", &TransformOf(*root));
    struct Case
    {
        float set;
        float stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero, negative and NaN inputs all end at the lower limit of 0.0001. NaN is the delicate one:
    // it fails every ordered comparison, so rewriting the clamp with the test turned round could
    // let it through. The last case, 0.5, also sets the scale that the size checks after the loop
    // rely on.
    const Case cases[] = {{2.0f, 2.0f}, {0.0f, 0.0001f}, {nan, 0.0001f}, {-3.0f, 0.0001f}, {0.5f, 0.5f}};
    for (const Case& c : cases)
    {
        // Set through the nested canvas and read from both: the value lives on the root, and the
        // nested canvas forwards to it.
        nested->SetScaleFactor(c.set);
        EXPECT_FLOAT_EQ(c.stored, root->GetScaleFactor()) << c.set;
        EXPECT_FLOAT_EQ(c.stored, nested->GetScaleFactor()) << c.set;
    }
    // The overlay root is fitted to the 100 x 100 screen at the new scale.
    EXPECT_EQ(Vector2f(200.0f, 200.0f), RectOf(*root).GetSizeDelta());
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 1.0f), RectOf(*root).GetLocalScale());

    // The consistency check raises a tiny factor to 0.001; the setter accepts 0.0001.
    root->SetScaleFactor(0.0001f);
    root->CheckConsistency();
    EXPECT_FLOAT_EQ(0.001f, root->GetScaleFactor());

    // This setter has the same lower limit, so later divisions by the value never meet zero.
    nested->SetReferencePixelsPerUnit(0.0f);
    EXPECT_FLOAT_EQ(0.0001f, root->GetReferencePixelsPerUnit());
}

TEST_F(CanvasTest, ACameraModeRootWithoutItsCameraBehavesAsAnOverlay)
{
    Canvas* canvas = MakeCanvas("hud", nullptr, UI::kScreenSpaceCamera);
    EXPECT_EQ(UI::kScreenSpaceOverlay, canvas->GetRenderMode());
    GetPlayerLoopHooks().canvasUpdateTransforms();
    // At scale factor 1 the size equals the 100 x 100 screen, and the anchored position is its
    // centre.
    EXPECT_EQ(Vector2f(100.0f, 100.0f), RectOf(*canvas).GetSizeDelta());
    EXPECT_EQ(Vector2f(50.0f, 50.0f), RectOf(*canvas).GetAnchoredPosition());

    // With its camera it is fitted to the camera's view at the plane distance.
    Camera* camera = MakeCamera("camera");
    canvas->SetCamera(camera);
    canvas->SetPlaneDistance(10.0f);
    EXPECT_EQ(UI::kScreenSpaceCamera, canvas->GetRenderMode());
    // Fitting and placing are separate steps: the first hook fits the canvas, and the second moves
    // it in front of the camera.
    GetPlayerLoopHooks().canvasUpdateTransforms();
    GetPlayerLoopHooks().canvasPlaceCameraCanvases();
    // The view's height at distance 10 is 2 x 10 x tan(half the field of view); dividing by the
    // screen's 100 pixels gives world units per pixel, which is the canvas scale. A 60 degree
    // field of view, for example, would give 20 x 0.577 / 100, about 0.115.
    const float expected = static_cast<float>(20.0 * std::tan(static_cast<double>(camera->GetFov() * 0.5f / 360.0f * 2.0f * 3.1415927f))) / 100.0f;
    EXPECT_FLOAT_EQ(expected, RectOf(*canvas).GetLocalScale().x);
    const Vector3f placed = TransformOf(*canvas).GetPosition();
    EXPECT_NEAR(10.0f, placed.z, 1e-4f) << "in front of the camera along its forward axis";
}

TEST_F(CanvasTest, ACanvasIsNeverMovedInFrontOfACameraBelowIt)
{
    Canvas* canvas = MakeCanvas("hud", nullptr, UI::kScreenSpaceCamera);
    Camera* camera = MakeCamera("camera");
    // Moving the canvas would carry its child camera along, so the canvas could never arrive in
    // front of it and would drift further with each placement.
    TransformOf(*camera).SetParent(&TransformOf(*canvas), false);
    canvas->SetCamera(camera);
    TransformOf(*canvas).SetPosition(Vector3f(3, 4, 5));
    // Zero reports that nothing was moved. The hook is run as well, to show that the regular path
    // leaves the position alone too.
    EXPECT_EQ(0, canvas->PlaceInFrontOfCamera());
    GetPlayerLoopHooks().canvasPlaceCameraCanvases();
    EXPECT_EQ(Vector3f(3, 4, 5), TransformOf(*canvas).GetPosition());
}

TEST_F(CanvasTest, SortingSettersApplyOnlyWhereTheCanvasSortsOnItsOwn)
{
    Canvas* root = MakeCanvas("root", nullptr, UI::kWorldSpace);
    Canvas* nested = MakeCanvas("nested", &TransformOf(*root));
    // The root takes 7. The nested canvas's 3 is dropped, not stored for later, so its own order
    // stays 0 while the public getter answers with the root's 7.
    root->SetSortingOrder(7);
    nested->SetSortingOrder(3);
    EXPECT_EQ(0, nested->GetOwnSortingOrder()) << "a nested canvas without override sorting ignores it";
    EXPECT_EQ(7, nested->GetSortingOrder()) << "and reads its sorting root's";

    Canvas* overlay = MakeCanvas("overlay");
    overlay->SetSortingLayerID(12345);
    EXPECT_EQ(0, overlay->GetSortingLayerID()) << "overlays have no sorting layer";
    // The same ID is refused for a different reason here: a world-space root can have a sorting
    // layer, but this ID matches no known one.
    root->SetSortingLayerID(12345);
    EXPECT_EQ(0, root->GetSortingLayerID()) << "a layer no one knows becomes the default one";
}

TEST_F(CanvasTest, OverrideSortingMovesANestedCanvasBetweenItsParentAndTheManager)
{
    Canvas* root = MakeCanvas("root");
    Canvas* nested = MakeCanvas("nested", &TransformOf(*root));
    nested->SetOverrideSorting(true);
    // With override sorting the nested canvas leaves its parent's child list and is ordered by the
    // manager, here right after the root. It must be in one of the two places, never both, or it
    // would be drawn twice.
    EXPECT_TRUE(root->GetChildCanvases().empty());
    EXPECT_EQ(1, Manager().GetRenderOrder(nested));
    // The setter that a nested canvas ignores without override sorting now takes effect.
    nested->SetSortingOrder(4);
    EXPECT_EQ(4, nested->GetSortingOrder());

    nested->SetOverrideSorting(false);
    ASSERT_EQ(1u, root->GetChildCanvases().size());
    // Only the root is left with the manager, so switching the override off undoes both halves of
    // the move.
    EXPECT_EQ(1u, Manager().GetCanvases().size());

    root->SetOverrideSorting(true);
    EXPECT_FALSE(root->GetOverrideSorting()) << "a root has nothing to override";
}

TEST_F(CanvasTest, ANestedCanvasBelowADisabledOneAttachesFurtherUp)
{
    Canvas* root = MakeCanvas("root");
    Canvas* middle = MakeCanvas("middle", &TransformOf(*root), UI::kWorldSpace, false);
    Canvas* inner = MakeCanvas("inner", &TransformOf(*middle));
    // The search for a parent skips the disabled canvas between them. The inner canvas still
    // counts as nested, so the manager lists the root alone.
    EXPECT_EQ(root, inner->GetParentCanvas());
    EXPECT_EQ(1u, Manager().GetCanvases().size());
}

TEST_F(CanvasTest, PixelSnappingAppliesToScreenSpaceCanvasesOnly)
{
    Canvas* canvas = MakeCanvas("overlay");
    // Fits the canvas to the screen first, since snapping depends on where the element lies on it.
    GetPlayerLoopHooks().canvasUpdateTransforms();
    UI::CanvasRenderer* renderer = MakeRenderer("image", TransformOf(*canvas));
    UI::RectTransform& element = RectOf(*renderer);
    // Size and position are deliberately fractional; with whole numbers the snapped rectangle
    // could equal the input and the checks would prove nothing.
    element.SetSizeDelta(Vector2f(10.3f, 10.3f));
    element.SetAnchoredPosition(Vector2f(0.25f, 0.25f));

    const Rectf snapped = Canvas::PixelAdjustRect(&element, canvas);
    EXPECT_FLOAT_EQ(std::round(snapped.width), snapped.width);
    EXPECT_FLOAT_EQ(std::round(snapped.height), snapped.height);
    const Vector2f point = Canvas::PixelAdjustPoint(Vector2f(1.3f, 2.6f), &element, canvas);
    EXPECT_NE(Vector2f(1.3f, 2.6f), point);

    // Without a canvas there is no pixel grid to snap to, so the point comes back unchanged.
    EXPECT_EQ(Vector2f(1.3f, 2.6f), Canvas::PixelAdjustPoint(Vector2f(1.3f, 2.6f), &element, nullptr));
    // The same element and canvas, now in world space: the rectangle must keep its fractional
    // width.
    canvas->SetStoredRenderMode(UI::kWorldSpace);
    const Rectf world = Canvas::PixelAdjustRect(&element, canvas);
    EXPECT_FLOAT_EQ(element.GetRect().width, world.width);
    EXPECT_FLOAT_EQ(element.GetRect().x, world.x);
    // A null element yields a default rectangle instead of a crash.
    EXPECT_EQ(Rectf().width, Canvas::PixelAdjustRect(nullptr, canvas).width);
}

TEST_F(CanvasTest, AStoredModeOutsideTheThreeIsReadAsWorldSpace)
{
    // The values directly below and above the valid modes, and one far outside.
    for (int32_t stored : {-1, 3, 1000})
    {
        Canvas* canvas = MakeCanvas("damaged", nullptr, stored);
        EXPECT_EQ(UI::kWorldSpace, canvas->GetRenderMode()) << stored;
        // Taken before the hook runs, so the comparison shows that an unknown mode is not fitted
        // as an overlay would be.
        const Vector2f size = RectOf(*canvas).GetSizeDelta();
        GetPlayerLoopHooks().canvasUpdateTransforms();
        EXPECT_EQ(size, RectOf(*canvas).GetSizeDelta()) << "not fitted to the screen: " << stored;
        // Takes this round's canvas out of use before the next one is made.
        canvas->SetEnabled(false);
    }
}

TEST_F(CanvasTest, TheStoredFormNamesItsFieldsInOrder)
{
    auto* canvas = static_cast<Canvas*>(CreateObjectOfClass(Canvas::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    TypeTree tree;
    BuildObjectTypeTree(*canvas, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Canvas", root.Type());
    EXPECT_EQ(2, root.GetNode().m_Version);
    struct Field
    {
        const char* name;
        const char* type;
        uint32_t meta;
    };
    // Names, types and order together form the stored layout, so renaming, inserting or reordering
    // a field fails here. A meta of 0 means the flags are not checked for that field, not that
    // they must be zero.
    const Field expected[] = {
        {"m_GameObject", "PPtr<GameObject>", 0},   {"m_Enabled", "UInt8", 0},
        {"m_RenderMode", "int", 0},                {"m_Camera", "PPtr<Camera>", 2048},
        {"m_PlaneDistance", "float", 0},           {"m_PixelPerfect", "bool", 0},
        {"m_ReceivesEvents", "bool", 0},           {"m_OverrideSorting", "bool", 0},
        {"m_OverridePixelPerfect", "bool", 0},     {"m_SortingBucketNormalizedSize", "float", 0x4000},
        {"m_SortingLayerID", "int", 1},            {"m_SortingOrder", "SInt16", 1},
        {"m_TargetDisplay", "SInt8", 1},
    };
    TypeTreeIterator field = root.Children();
    for (const Field& f : expected)
    {
        ASSERT_FALSE(field.IsNull()) << f.name;
        EXPECT_STREQ(f.name, field.Name());
        EXPECT_STREQ(f.type, field.Type()) << f.name;
        if (f.meta != 0)
        {
            // The mask compares only the listed bits, so other flags on the field do not fail the
            // test.
            EXPECT_EQ(f.meta, field.GetNode().m_MetaFlag & f.meta) << f.name;
        }
        field = field.Next();
    }
    // Catches a field appended after the last expected one, which the loop alone would miss.
    EXPECT_TRUE(field.IsNull());
    DestroyObject(canvas);
}

TEST_F(CanvasTest, TheGraphicsReleaseListMakesEveryCanvasRebuild)
{
    Canvas* canvas = MakeCanvas("overlay");
    GetPlayerLoopHooks().canvasWillRender();
    // Starts from a clean canvas with one batch added by hand, so both the emptied list and the
    // dirty bits below must come from the release callback.
    canvas->ClearCanvasDirty();
    canvas->GetBatchData().batches.emplace_back();
    GetGfxDeviceEventCallbacks().lists[0].Invoke();
    EXPECT_TRUE(canvas->GetBatchData().batches.empty());
    // An exact comparison: the callback asks for a rebuild and a reorder and raises no other bit.
    EXPECT_EQ(UI::kCanvasRebuildBatches | UI::kCanvasReorder, canvas->GetCanvasDirty());
}
