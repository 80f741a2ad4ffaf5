/*
 * Checks how the render manager keeps and walks its cameras, renderables and OnRenderObject
 * receivers, above all when these change in the middle of a walk. A callback announces each camera
 * render and writes it to the current journal, which the tests compare with the expected order.
 * The journal can also run a hook from inside that render, and this is how a test disables,
 * enables or destroys things while a walk is under way. The fixture has to publish its journal
 * before it adds the callback, and it withdraws them in the opposite order.
 */
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Objects/Behaviour.h"

using namespace camera_test;

namespace
{
// The cameras the walks rendered, as their renders announce themselves, and work a test
// hooks into a camera's render.
struct RenderJournal
{
    // Returns a reference to the static pointer so that the fixture can set and clear it. The
    // render callback is a plain function that receives just the camera, so it finds the journal
    // through this.
    static RenderJournal*& Current()
    {
        static RenderJournal* current = nullptr;
        return current;
    }

    std::vector<std::string> entries;
    // Stays empty unless a test sets it. It runs for every camera rendered, so a hook meant for
    // one camera has to compare the argument itself.
    std::function<void(Camera&)> duringRender;
};

// An entry reads "render Lower current", or "render Lower" when the manager's current camera is
// another one. Current() is dereferenced without a check, so it must be set while the callback is
// registered. The entry is written before the hook runs, so a camera that disables itself is still
// recorded.
void NoteRender(Camera& camera)
{
    RenderJournal& journal = *RenderJournal::Current();
    journal.entries.push_back(std::string("render ") + camera.GetGameObject().GetName() +
                              (GetRenderManager().GetCurrentCamera() == &camera ? " current" : ""));
    if (journal.duringRender)
        journal.duringRender(camera);
}

// The walks cull and render each camera for real, into a recording device.
class RenderManagerTest : public CameraRenderFixture
{
protected:
    void SetUp() override
    {
        CameraRenderFixture::SetUp();
        RenderJournal::Current() = &journal;
        AddCameraWillRenderCallback(&NoteRender);
    }

    void TearDown() override
    {
        RemoveCameraWillRenderCallback(&NoteRender);
        RenderJournal::Current() = nullptr;
        CameraRenderFixture::TearDown();
    }

    std::vector<std::string> Rendered() const
    {
        std::vector<std::string> rendered;
        for (const std::string& entry : journal.entries)
        {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. In "render Lower current" the name starts at 7 and the next space is at 12,
            // giving 5 characters. Without a second space, find returns npos and substr stops at
            // the end of the string. Camera names must not contain spaces, or they are cut short.
            if (entry.rfind("render ", 0) == 0)
                rendered.push_back(entry.substr(7, entry.find(' ', 7) - 7));
        }
        return rendered;
    }

    RenderJournal journal;
};
} // namespace

TEST_F(RenderManagerTest, CamerasRenderByDepthThenEnablingOrder)
{
    MakeCamera("First", 1.0f);
    MakeCamera("Second", 1.0f);
    MakeCamera("Lower", -3.0f);
    MakeCamera("Highest", 8.0f);
    Camera* disabled = MakeCamera("Disabled", 0.0f, false);
    // The depths -3, 1, 1 and 8 give the order, and the tie at 1 goes to First, which was enabled
    // earlier. The disabled camera is neither rendered nor counted.
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ((std::vector<std::string>{"Lower", "First", "Second", "Highest"}), Rendered());
    EXPECT_EQ("render Lower current", journal.entries[0]);
    EXPECT_EQ(4, GetAllCamerasCount());

    // Another display renders none of them; enabling puts a camera at its depth.
    journal.entries.clear();
    GetRenderManager().RenderCameras(1);
    EXPECT_TRUE(journal.entries.empty());
    // Depth 0 puts it between Lower at -3 and First at 1, although it is the last one enabled.
    disabled->SetEnabled(true);
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ((std::vector<std::string>{"Lower", "Disabled", "First", "Second", "Highest"}), Rendered());
}

TEST_F(RenderManagerTest, ChangesDuringAWalkWaitForItsEnd)
{
    Camera* a = MakeCamera("A", 0.0f);
    MakeCamera("B", 1.0f);
    Camera* late = MakeCamera("Late", -1.0f, false);
    journal.duringRender = [&](Camera& camera)
    {
        if (&camera == a)
        {
            a->SetEnabled(false); // disables itself while it renders
            late->SetEnabled(true);
            // Both changes are held back: the list still has A and B, not Late. They take effect
            // after the walk, when Late at -1 comes before B at 1.
            EXPECT_EQ(2u, GetRenderManager().GetOnscreenCameras().size());
        }
    };
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), Rendered());
    const dynamic_array<int32_t>& onscreen = GetRenderManager().GetOnscreenCameras();
    // The assertion ends the test here if the size is wrong, so the index below stays in range.
    ASSERT_EQ(2u, onscreen.size());
    EXPECT_EQ(late->GetInstanceID(), onscreen[0]);

    journal.entries.clear();
    journal.duringRender = nullptr;
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ((std::vector<std::string>{"Late", "B"}), Rendered());
}

TEST_F(RenderManagerTest, RemovingTheCurrentCameraPicksTheFirstOnscreen)
{
    Camera* a = MakeCamera("A", 0.0f);
    Camera* b = MakeCamera("B", 1.0f);
    RenderManager& manager = GetRenderManager();
    manager.SetCurrentCamera(b);
    // With b gone, the first camera left on screen takes over as current. Once a is disabled too
    // there is none left, so the pointer is null and the ID is 0.
    b->SetEnabled(false);
    EXPECT_EQ(a, manager.GetCurrentCamera());
    a->SetEnabled(false);
    EXPECT_EQ(nullptr, manager.GetCurrentCamera());
    EXPECT_EQ(0, manager.GetCurrentCameraID());
}

TEST_F(RenderManagerTest, DestroyedCameraEntriesAreSkipped)
{
    // A camera destroyed while another renders is skipped by the walk, and its entry goes
    // when the walk ends.
    Camera* a = MakeCamera("A", 0.0f);
    Camera* b = MakeCamera("B", 1.0f);
    MakeCamera("C", 2.0f);
    journal.duringRender = [&](Camera& camera)
    {
        if (&camera == a)
            DestroyObjectImmediate(&b->GetGameObject(), true);
    };
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), Rendered());
    EXPECT_EQ(2u, GetRenderManager().GetOnscreenCameras().size());
    journal.entries.clear();
    // A renders again in the next walk, so the hook has to go first or it would use the destroyed
    // b.
    journal.duringRender = nullptr;
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), Rendered());
}

TEST_F(RenderManagerTest, RendererDestroyedDuringARenderStaysInItsNode)
{
    MakeCamera("Cam");
    RendererScene& scene = GetRendererScene();
    // The function is global, so the test sets it back to null at its end.
    SetSceneHandleChangedFunction(&TestRendererHandleChanged);
    TestRenderer a("A");
    TestRenderer b("B");
    TestRenderer c("C");
    a.AddToScene(scene);
    b.AddToScene(scene);
    c.AddToScene(scene);
    // The render built nodes of all three; a script destroys A while they are drawn.
    journal.duringRender = [&](Camera&)
    {
        // Removal is only queued here: all three nodes stay and c keeps index 2, so the indices in
        // use by the running render remain valid.
        a.RemoveFromScene(scene);
        EXPECT_EQ(3, scene.GetNodeCount());
        EXPECT_TRUE(scene.IsRemovalPending(1, 0));
        EXPECT_FALSE(scene.IsRemovalPending(1, 2));
        EXPECT_EQ(&c, scene.GetNode(2).renderer);
    };
    GetRenderManager().RenderCameras(0);
    // After the camera, the queued removal is applied.
    EXPECT_EQ(2, scene.GetNodeCount());
    // The last node fills the gap: c moves from index 2 to 0 and its handle follows.
    EXPECT_EQ(&c, scene.GetNode(0).renderer);
    EXPECT_EQ(0, c.handle);
    EXPECT_FALSE(scene.IsBusy());
    SetSceneHandleChangedFunction(nullptr);
}

TEST_F(RenderManagerTest, RenderablesKeepQueueThenInsertionOrder)
{
    struct Named : Renderable
    {
        explicit Named(int id) : id(id) {}
        void AddAsRenderNode(RenderNodeQueue&) override {}
        void RenderRenderable(Camera&, void*) override {}
        int id;
    };
    Named a(1), b(2), c(3);
    RenderManager& manager = GetRenderManager();
    manager.AddRenderable(3000, &a);
    manager.AddRenderable(2000, &b);
    manager.AddRenderable(3000, &c);
    // Adding a again in the same queue makes a second entry and is not merged with the first.
    // Queue 2000 comes first with 2, then 3000 gives 1, 3, 1.
    manager.AddRenderable(3000, &a);
    std::vector<int> order;
    manager.ForEachRenderable([&](int32_t, Renderable* r) { order.push_back(static_cast<Named*>(r)->id); });
    EXPECT_EQ((std::vector<int>{2, 1, 3, 1}), order);
    // One call takes out both entries of a, which leaves 2 and 3.
    manager.RemoveRenderable(&a);
    order.clear();
    manager.ForEachRenderable([&](int32_t, Renderable* r) { order.push_back(static_cast<Named*>(r)->id); });
    EXPECT_EQ((std::vector<int>{2, 3}), order);
}

// A behaviour that receives "OnRenderObject" through the same list node type every
// behaviour list uses.
class RenderObjectReceiver final : public Behaviour
{
public:
    explicit RenderObjectReceiver(const char* name, std::vector<std::string>& calls)
        : Behaviour(kMemBaseObject, kCreateObjectDefault), node(this), name(name), calls(&calls)
    {
    }
    // Enabling does nothing with the lists, so the tests link the node themselves.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void CallOnRenderObject() override
    {
        // The name is recorded before the hook runs, so the list shows the order of the calls
        // whatever the hook changes.
        calls->push_back(name);
        if (onCall)
            onCall();
    }

    BehaviourListNode node;
    std::string name;
    std::vector<std::string>* calls;
    std::function<void()> onCall;
};

TEST_F(RenderManagerTest, OnRenderObjectCallbacksToleratesChangesDuringTheWalk)
{
    std::vector<std::string> seen;
    RenderObjectReceiver a("a", seen), b("b", seen), c("c", seen), d("d", seen);
    RenderManager& manager = GetRenderManager();
    manager.AddOnRenderObjectCallback(a.node);
    manager.AddOnRenderObjectCallback(b.node);
    manager.AddOnRenderObjectCallback(c.node);
    // a unlinks c and links d; d waits for the next walk, where it follows a (it was
    // linked after a went back to the list and before b did).
    a.onCall = [&] { c.node.Unlink(); manager.AddOnRenderObjectCallback(d.node); a.onCall = nullptr; };
    manager.InvokeOnRenderObjectCallbacks();
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), seen);
    seen.clear();
    // The hook cleared itself in the first walk, so this one runs over an unchanging list.
    manager.InvokeOnRenderObjectCallbacks();
    EXPECT_EQ((std::vector<std::string>{"a", "d", "b"}), seen);
    // Destroying the manager unlinks the nodes without touching the behaviours.
    DestroyRenderManager();
    EXPECT_FALSE(a.node.IsLinked());
    EXPECT_FALSE(d.node.IsLinked());
    // The manager is global and the fixture's tear-down is still to come, so a new one takes its
    // place.
    CreateRenderManager();
}

TEST_F(RenderManagerTest, ScreenSizeChangesResetImplicitAspects)
{
    Camera* implicit = MakeCamera("Implicit");
    Camera* fixed = MakeCamera("Fixed");
    // An aspect set by hand is kept when the screen size changes. The other camera derives its
    // own: a width of 300 gives 3.0, which corresponds to a height of 100.
    fixed->SetAspect(0.5f);
    ScreenWidth() = 300;
    GetRenderManager().OnScreenSizeChanged();
    EXPECT_EQ(3.0f, implicit->GetAspect());
    EXPECT_EQ(0.5f, fixed->GetAspect());

    dynamic_array<Camera*> all(kMemTempAlloc);
    GetAllCameras(all);
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ(implicit, all[0]);
}
