#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

using namespace camera_test;

namespace
{
class RendererSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetSceneHandleChangedFunction(&TestRendererHandleChanged);
        TestRenderer::Events().clear();
    }
    void TearDown() override { SetSceneHandleChangedFunction(nullptr); }

    TestRenderer& Make(const std::string& name, float x = 0.0f)
    {
        renderers.push_back(std::make_unique<TestRenderer>(name, AABB(Vector3f(x, 0, 0), Vector3f(1, 1, 1))));
        TestRenderer& renderer = *renderers.back();
        renderer.AddToScene(scene);
        return renderer;
    }

    // The renderer in each node, by name.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < scene.GetNodeCount(); ++i)
        {
            const SceneNode& node = const_cast<RendererScene&>(scene).GetNode(i);
            names.push_back(static_cast<TestRenderer*>(node.renderer)->name);
        }
        return names;
    }

    void ExpectHandlesMatchNodes()
    {
        for (int32_t i = 0; i < scene.GetNodeCount(); ++i)
        {
            TestRenderer* renderer = static_cast<TestRenderer*>(scene.GetNode(i).renderer);
            if (!scene.GetNode(i).removalPending)
            {
                EXPECT_EQ(i, renderer->handle) << renderer->name;
            }
            EXPECT_EQ(renderer->bounds.GetCenter(), scene.GetBounds(i).GetCenter()) << renderer->name;
        }
    }

    void Visible(std::initializer_list<int32_t> dynamicIndices)
    {
        std::vector<int32_t> indices(dynamicIndices);
        scene.NotifyVisible(nullptr, 0, indices.data(), static_cast<int32_t>(indices.size()));
    }

    RendererScene scene;
    std::vector<std::unique_ptr<TestRenderer>> renderers;
};
} // namespace

TEST_F(RendererSceneTest, SwapRemoveMovesTheLastNodeAndItsHandle)
{
    TestRenderer& a = Make("A", 1);
    TestRenderer& b = Make("B", 2);
    Make("C", 3);
    TestRenderer& d = Make("D", 4);
    EXPECT_EQ(3, d.handle);
    // The last node goes without a move.
    d.RemoveFromScene(scene);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Names());
    // Another node: the last one takes its slot, its handle and bounds follow.
    a.RemoveFromScene(scene);
    EXPECT_EQ((std::vector<std::string>{"C", "B"}), Names());
    ExpectHandlesMatchNodes();

    // A dirty node that moves stays on the dirty list under its new index.
    TestRenderer& e = Make("E", 5);
    scene.SetNodeBoundsDirty(e.handle);
    e.bounds = AABB(Vector3f(50, 0, 0), Vector3f(1, 1, 1));
    e.SetTransformDirty();
    b.RemoveFromScene(scene);
    EXPECT_EQ((std::vector<std::string>{"C", "E"}), Names());
    scene.UpdateDirtyBounds();
    EXPECT_EQ(Vector3f(50, 0, 0), scene.GetBounds(e.handle).GetCenter());
    EXPECT_EQ(0, scene.GetNode(e.handle).boundsDirty);
}

TEST_F(RendererSceneTest, InvalidHandlesAreReported)
{
    Make("A");
    LogCapture capture;
    EXPECT_EQ(nullptr, scene.RemoveRenderer(-1));
    EXPECT_EQ(nullptr, scene.RemoveRenderer(1));
    EXPECT_EQ((std::vector<std::string>{kInvalidSceneHandleError, kInvalidSceneHandleError}), capture.Messages());
    EXPECT_EQ(1, scene.GetNodeCount());
}

TEST_F(RendererSceneTest, BusySceneQueuesRemovalsAndRefusesAdditions)
{
    TestRenderer& a = Make("A", 1);
    TestRenderer& b = Make("B", 2);
    TestRenderer& c = Make("C", 3);
    scene.SetBusy(true);
    TestRenderer late("Late");
    late.AddToScene(scene);
    EXPECT_EQ(kInvalidSceneHandle, late.handle);
    EXPECT_EQ(&a, scene.RemoveRenderer(a.handle));
    a.handle = kInvalidSceneHandle;
    c.RemoveFromScene(scene);
    EXPECT_EQ(3, scene.GetNodeCount());
    EXPECT_EQ(1, scene.GetNode(0).removalPending);
    EXPECT_EQ(1, scene.GetNode(2).removalPending);
    EXPECT_TRUE(scene.IsRemovalPending(1, 2));
    EXPECT_FALSE(scene.IsRemovalPending(0, 1));
    EXPECT_FALSE(scene.IsRemovalPending(-1, 0));
    scene.SetBusy(false);
    scene.ApplyPendingRemovals();
    EXPECT_EQ((std::vector<std::string>{"B"}), Names());
    EXPECT_EQ(0, b.handle);
    EXPECT_EQ(0u, scene.GetPendingRemovalCount());
}

TEST_F(RendererSceneTest, QueuedRemovalFollowsItsNodeThroughALaterSwap)
{
    // The queued node is the last one; a removal after the busy phase moves it into the
    // freed slot, and the queue must still remove it, not the renderer now at its old index.
    TestRenderer& a = Make("A", 1);
    Make("B", 2);
    TestRenderer& c = Make("C", 3);
    scene.SetBusy(true);
    c.RemoveFromScene(scene);
    scene.SetBusy(false);
    a.RemoveFromScene(scene);
    EXPECT_EQ((std::vector<std::string>{"C", "B"}), Names());
    // The pending renderer was not told a new index.
    EXPECT_EQ(kInvalidSceneHandle, c.handle);
    TestRenderer& d = Make("D", 4);
    EXPECT_EQ(2, d.handle);
    scene.ApplyPendingRemovals();
    EXPECT_EQ((std::vector<std::string>{"D", "B"}), Names());
    ExpectHandlesMatchNodes();
}

TEST_F(RendererSceneTest, VisibilityBytesOverFrames)
{
    TestRenderer& a = Make("A");
    TestRenderer& b = Make("B");
    // Frame 1: two cameras see A; it is told once.
    scene.NotifyInvisible();
    Visible({0});
    Visible({0, 1});
    EXPECT_EQ((std::vector<std::string>{"A:visible", "B:visible"}), TestRenderer::Events());
    EXPECT_TRUE(a.IsVisibleInScene());
    // Frame 2: A stays visible (nothing sent), B is not seen.
    TestRenderer::Events().clear();
    scene.NotifyInvisible();
    Visible({0});
    EXPECT_TRUE(TestRenderer::Events().empty());
    // Frame 3 start: B was seen in frame 1, not in frame 2.
    scene.NotifyInvisible();
    EXPECT_EQ((std::vector<std::string>{"B:invisible"}), TestRenderer::Events());
    EXPECT_FALSE(b.IsVisibleInScene());
    EXPECT_EQ(kVisiblePreviousFrame, scene.GetVisibility(0));
    EXPECT_EQ(0, scene.GetVisibility(1));
    // Indices outside the scene are ignored.
    Visible({7, -3});
}

TEST_F(RendererSceneTest, RendererRemovedWhileBeingToldIsNotCalledAgain)
{
    TestRenderer& a = Make("A");
    TestRenderer& b = Make("B");
    TestRenderer& c = Make("C");
    // A script of A's becoming visible disables B and C.
    a.onVisible = [&](TestRenderer&)
    {
        b.RemoveFromScene(scene);
        c.RemoveFromScene(scene);
    };
    scene.NotifyInvisible();
    Visible({0, 1, 2});
    EXPECT_EQ((std::vector<std::string>{"A:visible"}), TestRenderer::Events());
    EXPECT_EQ(kInvalidSceneHandle, b.handle);
    EXPECT_EQ(3, scene.GetNodeCount());
    // Pending nodes are not told they became invisible either.
    TestRenderer::Events().clear();
    scene.NotifyInvisible();
    scene.NotifyInvisible();
    EXPECT_EQ((std::vector<std::string>{"A:invisible"}), TestRenderer::Events());
    scene.ApplyPendingRemovals();
    EXPECT_EQ((std::vector<std::string>{"A"}), Names());
}

TEST_F(RendererSceneTest, ProbeAnchorMovesOnlyTheCentre)
{
    AABB bounds(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    EXPECT_EQ(nullptr, RendererScene::SampleProbeAnchor(nullptr, bounds));
    EXPECT_EQ(Vector3f(1, 2, 3), bounds.GetCenter());
}
