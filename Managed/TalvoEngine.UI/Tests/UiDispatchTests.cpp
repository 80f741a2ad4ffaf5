// Event dispatch: receivers in component order, live ones only, up the hierarchy, errors
// of receivers logged one by one, records of the wrong type, nested deliveries; and the
// event trigger's entries.
#include "Managed/TalvoEngine.UI/Tests/UiTestWorld.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"

using namespace UiTests;
using D = UiEventDispatcher;

namespace
{
// Adds an event system to the world, since the event records are created with one. The receivers
// write "Object:Kind" lines into a journal, and TakeJournal hands them over and empties it for the
// next check.
class UiDispatch : public UiWorldTest
{
protected:
    void SetUp() override
    {
        UiWorldTest::SetUp();
        m_SystemObject = MakeObject("System");
        m_System = Add<EventSystem>(m_SystemObject);
    }
    PointerEventArgs* Pointer() { return aot::New<PointerEventArgs>(m_System); }

    GameObject* m_SystemObject = nullptr;
    EventSystem* m_System = nullptr;
};


// Writes the same word for each call, so the trigger test counts lines to learn how many entries
// ran.
void CountTrigger(UiEventArgs*)
{
    Journal().push_back("trigger");
}
} // namespace

TEST_F(UiDispatch, LiveReceiversOfTheKindAreCalledInComponentOrder)
{
    GameObject* button = MakeObject("Button");
    Add<Recorder>(button);
    Add<Inert>(button);
    Recorder* disabled = Add<Recorder>(button, false);
    Add<Recorder>(button);
    EXPECT_TRUE(D::Deliver(button, Pointer(), D::get_clickCall()));
    // Of the four components the inert one does not receive clicks and one recorder is disabled,
    // which leaves two calls.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Button:Click", "Button:Click"}));

    // A kind nobody on the object receives; an inactive object; null.
    EXPECT_FALSE(D::Deliver(button, Pointer(), D::get_dragCall()));
    // The disabled recorder is switched on first, so the inactive object is the one reason left
    // why nobody is called.
    SetEnabled(disabled, true);
    SetActive(button, false);
    EXPECT_FALSE(D::Deliver(button, Pointer(), D::get_clickCall()));
    EXPECT_FALSE(D::Deliver(nullptr, Pointer(), D::get_clickCall()));
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_FALSE(D::HasReceiver<IPointerClickReceiver>(button));
    EXPECT_EQ(ManagedTests::RaisedClass([&] { D::CollectReceivers<IPointerClickReceiver>(button, nullptr); }), "System.ArgumentNullException");
}

TEST_F(UiDispatch, UpwardDeliveryStopsAtTheFirstObjectWithReceivers)
{
    GameObject* panel = MakeObject("Panel");
    GameObject* label = MakeObject("Label", panel);
    GameObject* glyph = MakeObject("Glyph", label);
    Add<Recorder>(panel);
    Add<DragRecorder>(label);
    // The walk goes from Glyph over Label to Panel. Label has a receiver, but not for this kind,
    // so the walk passes it; the drag search below stops there.
    EXPECT_EQ(D::DeliverUpward(glyph, Pointer(), D::get_downCall()), panel);
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"Panel:Down"});
    EXPECT_EQ(D::FindReceiver<IDragReceiver>(glyph), label);
    EXPECT_EQ(D::FindReceiver<IDragReceiver>(nullptr), nullptr);
    EXPECT_EQ(D::DeliverUpward(glyph, Pointer(), D::get_cancelCall()), panel);
    EXPECT_EQ(D::DeliverUpward(label, Pointer(), D::get_scrollCall()), panel);
    EXPECT_EQ(D::DeliverUpward(nullptr, Pointer(), D::get_scrollCall()), nullptr);
    // Discards the lines of the cancel and scroll deliveries, which were checked by their return
    // values.
    TakeJournal();

    auto* chain = aot::New<UiEventDispatcher::TransformList>();
    D::BuildAncestorChain(glyph, chain);
    ASSERT_EQ(chain->get_Count(), 3);
    // The chain starts with the object itself and ends at the root: Glyph at 0, Label at 1, Panel
    // at 2.
    EXPECT_EQ(chain->get_Item(2)->get_gameObject(), panel);
}

TEST_F(UiDispatch, AThrowingReceiverIsLoggedAndTheNextStillRuns)
{
    GameObject* button = MakeObject("Button");
    Recorder* first = Add<Recorder>(button);
    first->actOn = Kind("Click");
    // This action makes the recorder raise once it has journaled the click, so both receivers
    // still show up in the journal.
    first->action = 1;
    Add<Recorder>(button);
    EXPECT_TRUE(D::Deliver(button, Pointer(), D::get_clickCall()));
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Button:Click", "Button:Click"}));
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Exception: System.InvalidOperationException: receiver failed"});
}

TEST_F(UiDispatch, ARecordOfTheWrongTypeIsLoggedAndTheReceiverSkipped)
{
    GameObject* button = MakeObject("Button");
    Add<Recorder>(button);
    // The answer is true because the object has a receiver of the kind, even though the wrong
    // record kept it from being called. The same holds for the null record below.
    EXPECT_TRUE(D::Deliver(button, m_System->get_sharedEventArgs(), D::get_clickCall()));
    EXPECT_TRUE(D::Deliver(button, nullptr, D::get_moveCall()));
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "Exception: System.ArgumentException: Event arguments of type TalvoEngine.UI.UiEventArgs cannot be used as "
                             "TalvoEngine.UI.PointerEventArgs.",
                             "Exception: System.NullReferenceException: "}));
    // Kinds that take the plain record take any record.
    EXPECT_TRUE(D::Deliver(button, Pointer(), D::get_submitCall()));
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"Button:Submit"});
}

TEST_F(UiDispatch, AnUpwardDeliveryFromInsideAReceiverLeavesTheOuterWalkAlone)
{
    // The outer walk passes Leaf (no receivers) and reaches Middle, whose receiver walks
    // up another chain of the same length. The outer walk answers Middle, not the object
    // at the same place of the inner chain.
    GameObject* top = MakeObject("Top");
    // Middle sits at index 1 of the outer chain and OtherMid at index 1 of the inner one. If both
    // walks shared one list, the outer walk would answer OtherMid.
    GameObject* middle = MakeObject("Middle", top);
    GameObject* leaf = MakeObject("Leaf", middle);
    Add<Inert>(leaf);
    GameObject* otherRoot = MakeObject("OtherRoot");
    GameObject* other = MakeObject("Other", MakeObject("OtherMid", otherRoot));
    Add<Recorder>(otherRoot);
    Recorder* middleReceiver = Add<Recorder>(middle);
    middleReceiver->actOn = Kind("Submit");
    // With this action the receiver itself starts an upward delivery from the object in other.
    middleReceiver->action = 3;
    middleReceiver->other = other;
    Add<Recorder>(top);

    EXPECT_EQ(D::DeliverUpward(leaf, Pointer(), D::get_submitCall()), middle);
    // Top has a recorder too but is missing here, as the outer walk ends at Middle.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Middle:Submit", "OtherRoot:Submit"}));
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(UiListPool<Transform*>::PoolOfType()->get_activeCount(), 0) << "both walks gave their chains back";
}

TEST_F(UiDispatch, TriggerRunsEveryEntryOfTheKindInListOrder)
{
    GameObject* go = MakeObject("Trigger");
    EventTrigger* trigger = Add<EventTrigger>(go);
    // A new entry stands for PointerClick until its id is set, which matters for the silent entry
    // below.
    EXPECT_EQ(aot::New<TriggerEntry>()->eventId, TriggerEventId::PointerClick);

    auto* entries = trigger->get_triggers();
    for (TriggerEventId id : {TriggerEventId::PointerClick, TriggerEventId::Submit, TriggerEventId::PointerClick})
    {
        TriggerEntry* entry = aot::New<TriggerEntry>();
        entry->eventId = id;
        entry->callback->AddListener(aot::MakeDelegate<Events::ScriptEventAction<UiEventArgs*>>([](UiEventArgs* e) { CountTrigger(e); }));
        entries->Add(entry);
    }
    TriggerEntry* silent = aot::New<TriggerEntry>();
    // This entry keeps the default id, so the click delivery meets its null callback and has to
    // pass over it without an error in the log.
    silent->callback = nullptr;
    entries->Add(silent);

    EXPECT_TRUE(D::Deliver(go, Pointer(), D::get_clickCall()));
    EXPECT_EQ(TakeJournal().size(), 2u);
    EXPECT_TRUE(D::Deliver(go, Pointer(), D::get_submitCall()));
    EXPECT_EQ(TakeJournal().size(), 1u);
    // The trigger component receives drags as well, so the delivery answers true although no entry
    // asks for that kind and nothing is journaled.
    EXPECT_TRUE(D::Deliver(go, Pointer(), D::get_dragCall()));
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_TRUE(TakeLog().empty());
}
