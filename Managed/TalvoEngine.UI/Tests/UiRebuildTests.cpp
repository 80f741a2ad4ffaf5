// The rebuild registry's per-frame run: queue rules, stage order, refusals, destroyed and
// throwing elements, and the graphic registry of canvases.
#include "Managed/TalvoEngine.UI/Tests/UiGraphicWorld.h"

using namespace UiTests;

namespace
{
// Runs the registry against ProbeElements, which write "name:step" lines into a journal.
// actInStage, action and other script one extra deed that a probe does in the middle of a given
// stage.
class UiRebuild : public UiGraphicWorld
{
protected:
    ProbeElement* Probe(const char* name, GameObject* parent = nullptr)
    {
        return Add<ProbeElement>(MakeObject(name, parent));
    }
    static UiRebuildRegistry* Registry() { return UiRebuildRegistry::get_instance(); }
    // The state between frames: both queues empty and both pass flags down. A flag left up would
    // matter later, since some requests are refused while a pass runs.
    static void ExpectIdle()
    {
        EXPECT_EQ(0, Registry()->layoutQueue->get_Count());
        EXPECT_EQ(0, Registry()->graphicQueue->get_Count());
        EXPECT_FALSE(UiRebuildRegistry::IsRebuildingLayout());
        EXPECT_FALSE(UiRebuildRegistry::IsRebuildingGraphics());
    }
};

using Journal_t = std::vector<std::string>;

TEST_F(UiRebuild, TheCanvasesNotificationRunsBothPassesOnceAndEmptiesTheQueues)
{
    ProbeElement* a = Probe("A");
    EXPECT_TRUE(UiRebuildRegistry::TryRegisterForLayoutRebuild(a));
    // The Try form reports whether the element was newly queued. A duplicate gives false, and the
    // journal below shows each stage once. The two queues are independent, so the same element may
    // wait in both.
    EXPECT_FALSE(UiRebuildRegistry::TryRegisterForLayoutRebuild(a));
    EXPECT_TRUE(UiRebuildRegistry::TryRegisterForGraphicRebuild(a));
    EXPECT_FALSE(UiRebuildRegistry::TryRegisterForGraphicRebuild(a));
    RunFrame();
    // Stages 0 to 2 belong to the layout pass and 3 and 4 to the graphic pass. Each pass ends with
    // its own done notification, and layout is finished before graphics begin.
    EXPECT_EQ((Journal_t{"A:S0", "A:S1", "A:S2", "A:LayoutDone", "A:S3", "A:S4", "A:GraphicDone"}), TakeJournal());
    ExpectIdle();
    // A run uses up the requests: an element that wants another rebuild must register again, so
    // this frame writes nothing.
    RunFrame();
    EXPECT_TRUE(TakeJournal().empty());
}

TEST_F(UiRebuild, LayoutQueueRunsNearerTheRootFirst)
{
    GameObject* root = MakeObject("Root");
    GameObject* one = MakeObject("One", root);
    GameObject* two = MakeObject("Two", one);
    GameObject* three = MakeObject("Three", two);
    GameObject* four = MakeObject("Four", three);
    // Deep has five ancestors and Shallow two. Deep registers first, so only ordering by depth can
    // put Shallow ahead.
    ProbeElement* deep = Probe("Deep", four);
    ProbeElement* shallow = Probe("Shallow", one);
    UiRebuildRegistry::RegisterForLayoutRebuild(deep);
    UiRebuildRegistry::RegisterForLayoutRebuild(shallow);
    RunFrame();
    // The pass goes stage by stage, not element by element: both probes finish stage 0 before
    // either enters stage 1.
    EXPECT_EQ((Journal_t{"Shallow:S0", "Deep:S0", "Shallow:S1", "Deep:S1", "Shallow:S2", "Deep:S2", "Shallow:LayoutDone",
                         "Deep:LayoutDone"}),
              TakeJournal());
}

TEST_F(UiRebuild, QueueingInsideThePasses)
{
    ProbeElement* a = Probe("A");
    ProbeElement* late = Probe("Late");
    // While its own stage 0 runs, A queues Late for layout. The layout queue accepts that in
    // mid-pass.
    a->actInStage = 0;
    a->action = 1;
    a->other = late;
    UiRebuildRegistry::RegisterForLayoutRebuild(a);
    RunFrame();
    // Appended during stage 0: run in the rest of stage 0 and in stages 1 and 2.
    EXPECT_EQ((Journal_t{"A:S0", "Late:S0", "A:S1", "Late:S1", "A:S2", "Late:S2", "A:LayoutDone", "Late:LayoutDone"}), TakeJournal());

    // The same attempt during the graphic pass. A has to register again, because the frame before
    // emptied the queue.
    a->actInStage = 3;
    a->action = 2;
    UiRebuildRegistry::RegisterForGraphicRebuild(a);
    RunFrame();
    EXPECT_EQ((Journal_t{"A:S3", "A:S4", "A:GraphicDone"}), TakeJournal());
    // Refused means dropped, not postponed: Late never runs, and ExpectIdle finds no request left
    // over for the next frame.
    EXPECT_EQ((Journal_t{"Error: Cannot queue Late for a graphic rebuild while the graphic pass runs; the request is refused."}), TakeLog());
    ExpectIdle();
}

TEST_F(UiRebuild, LeavingDuringItsPassIsRefusedAndTheElementStillRuns)
{
    ProbeElement* a = Probe("A");
    // In stage 0 the probe asks to be taken out of the rebuild queues while the layout queue is
    // being run.
    a->actInStage = 0;
    a->action = 3;
    UiRebuildRegistry::RegisterForLayoutRebuild(a);
    RunFrame();
    // Leaving treats each queue separately. Layout is running, so that half is refused and stages
    // 1 and 2 follow. The graphic pass is not running, so GraphicDone comes at once, although A
    // was never queued there.
    EXPECT_EQ((Journal_t{"A:S0", "A:GraphicDone", "A:S1", "A:S2", "A:LayoutDone"}), TakeJournal());
    EXPECT_EQ((Journal_t{"Error: Cannot take A out of a rebuild queue while that queue's pass runs; it stays queued."}), TakeLog());
    // Outside a pass both done notifications come, queued or not.
    UiRebuildRegistry::UnregisterFromRebuild(a);
    EXPECT_EQ((Journal_t{"A:LayoutDone", "A:GraphicDone"}), TakeJournal());
}

TEST_F(UiRebuild, DestroyedElementsAreDroppedOrSkipped)
{
    ProbeElement* gone = Probe("Gone");
    ProbeElement* graphicGone = Probe("GraphicGone");
    UiRebuildRegistry::RegisterForLayoutRebuild(gone);
    UiRebuildRegistry::RegisterForGraphicRebuild(graphicGone);
    Destroy(gone);
    Destroy(graphicGone);
    RunFrame();
    // An element destroyed before the frame runs no stage, yet it still gets the done notification
    // of the queue it waited in.
    EXPECT_EQ((Journal_t{"Gone:LayoutDone", "GraphicGone:GraphicDone"}), TakeJournal());

    ProbeElement* killer = Probe("Killer");
    ProbeElement* victim = Probe("Victim");
    // Killer destroys Victim during stage 0, so the queue holds a dead element while the pass is
    // under way.
    killer->actInStage = 0;
    killer->action = 4;
    killer->other = victim;
    UiRebuildRegistry::RegisterForLayoutRebuild(killer);
    UiRebuildRegistry::RegisterForLayoutRebuild(victim);
    RunFrame();
    Journal_t journal = TakeJournal();
    // The counts leave the order of the two open and make no claim about Victim:S0. What must hold
    // is that no later stage reaches the dead element, that it is still told it is done, and that
    // Killer carries on.
    EXPECT_EQ(0, std::count(journal.begin(), journal.end(), "Victim:S1"));
    EXPECT_EQ(0, std::count(journal.begin(), journal.end(), "Victim:S2"));
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "Victim:LayoutDone"));
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "Killer:S2"));
    ExpectIdle();
}

TEST_F(UiRebuild, ThrowingElementsAreLoggedAndTheRestRuns)
{
    ProbeElement* a = Probe("A");
    ProbeElement* b = Probe("B");
    // A throws in stage 1. The exception costs A that one stage only: it goes on to stage 2 and
    // LayoutDone, and B's stage 1 is not lost.
    a->actInStage = 1;
    a->action = 5;
    UiRebuildRegistry::RegisterForLayoutRebuild(a);
    UiRebuildRegistry::RegisterForLayoutRebuild(b);
    RunFrame();
    Journal_t journal = TakeJournal();
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "A:S2"));
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "B:S1"));
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "A:LayoutDone"));
    EXPECT_EQ((Journal_t{"Exception: System.InvalidOperationException: stage failed"}), TakeLog());
}

TEST_F(UiRebuild, AThrowingDoneNotificationIsLoggedAndThePassesStillEnd)
{
    ProbeElement* a = Probe("A");
    ProbeElement* b = Probe("B");
    // A throws from both done notifications. Were the exception to escape the registry, B's
    // notifications and the end of the pass would be skipped.
    a->throwInDone = true;
    for (ProbeElement* probe : {a, b})
    {
        UiRebuildRegistry::RegisterForLayoutRebuild(probe);
        UiRebuildRegistry::RegisterForGraphicRebuild(probe);
    }
    RunFrame();
    Journal_t journal = TakeJournal();
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "B:LayoutDone"));
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "B:GraphicDone"));
    // One entry for A's layout notification and one for its graphic notification.
    EXPECT_EQ(2u, TakeLog().size());
    ExpectIdle();
    // The registry takes new work afterwards.
    EXPECT_TRUE(UiRebuildRegistry::TryRegisterForGraphicRebuild(b));
}

TEST_F(UiRebuild, GraphicRegistryKeepsOneEntryPerGraphicAndIgnoresNullCanvases)
{
    Canvas* canvas = MakeCanvas("Canvas");
    Canvas* other = MakeCanvas("Other");
    // Setting up the graphic already enters it under its canvas, so the count is 1 before the test
    // registers anything itself, and the explicit AddGraphic below is a duplicate.
    TestGraphic* graphic = AddGraphic<TestGraphic>(MakeUi("Image", canvas->get_gameObject()));
    EXPECT_EQ(1, UiGraphicRegistry::GraphicsOf(canvas)->get_Count());
    UiGraphicRegistry::AddGraphic(canvas, graphic);
    EXPECT_EQ(1, UiGraphicRegistry::GraphicsOf(canvas)->get_Count());
    // A null canvas is accepted by both calls and changes no canvas's set.
    UiGraphicRegistry::AddGraphic(nullptr, graphic);
    UiGraphicRegistry::RemoveGraphic(nullptr, graphic);
    EXPECT_EQ(0, UiGraphicRegistry::GraphicsOf(other)->get_Count());
    UiGraphicRegistry::RemoveGraphic(canvas, graphic);
    // A canvas that has lost its last graphic keeps a set of its own. It must not be the one
    // answered for Other, which never had a graphic.
    UiGraphicRegistry::GraphicSet* emptied = UiGraphicRegistry::GraphicsOf(canvas);
    EXPECT_EQ(0, emptied->get_Count());
    EXPECT_NE(emptied, UiGraphicRegistry::GraphicsOf(other));
}
} // namespace
