// The canvas component: its stored values, the root and nested terms, fitting to the
// screen or camera, the root settings' rules, sorting setters and pixel snapping.
#include <cmath>
#include <limits>

#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/UI/Tests/UITestSupport.h"

using namespace ui_test;
using UI::Canvas;

namespace
{
class CanvasTest : public CanvasFixture
{
};
} // namespace

TEST_F(CanvasTest, AFreshCanvasHoldsItsDefaults)
{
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
    EXPECT_FALSE(canvas->IsActiveAndEnabled());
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
    ASSERT_EQ(1u, Manager().GetCanvases().size());
    // The root's mode, not the nested canvas's own stored world space.
    EXPECT_EQ(UI::kScreenSpaceOverlay, nested->GetRenderMode());
    EXPECT_EQ(1, Manager().GetRenderOrder(nested));
}
