// The event system: the current system, module arbitration, the selection and its guard,
// raycasting through the registry and the order of hits; the records' defaults.
#include "Managed/TalvoEngine.UI/Tests/UiTestWorld.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"

using namespace UiTests;

namespace
{
// Each test starts with one enabled event system on its own object, so that system is already the
// current one when the test body runs.
class UiEventSystem : public UiWorldTest
{
protected:
    void SetUp() override
    {
        UiWorldTest::SetUp();
        m_SystemObject = MakeObject("System");
        m_System = Add<EventSystem>(m_SystemObject);
        m_System->OnEnable();
    }
    // Makes an enabled raycaster whose two priorities start at the lowest possible value. Two such
    // raycasters tie on both, so a test raises just the one priority it studies, as with the 5 and
    // the 3 in the ordering test.
    ScriptedRaycaster* Raycaster(const char* name, Camera* camera = nullptr)
    {
        ScriptedRaycaster* raycaster = Add<ScriptedRaycaster>(MakeObject(name));
        raycaster->camera = camera;
        raycaster->sortOrder = INT32_MIN;
        raycaster->renderOrder = INT32_MIN;
        // OnEnable is what lets CollectHits find the raycaster; once OnDisable has run on it, its
        // hits no longer appear.
        raycaster->OnEnable();
        return raycaster;
    }

    GameObject* m_SystemObject = nullptr;
    EventSystem* m_System = nullptr;
};

} // namespace

TEST_F(UiEventSystem, TheFirstEnabledSystemIsCurrentUntilItIsDisabled)
{
    EXPECT_EQ(EventSystem::get_current(), m_System);
    EventSystem* second = Add<EventSystem>(MakeObject("Second"));
    second->OnEnable();
    // Enabling a second system while one is current leaves the first in place.
    EXPECT_EQ(EventSystem::get_current(), m_System);
    second->Update(); // idle: not current
    m_System->OnDisable();
    EXPECT_EQ(EventSystem::get_current(), nullptr) << "no other system takes over by itself";
    // The second system was enabled before, but only this new OnEnable, made while no system is
    // current, gives it the place.
    second->OnEnable();
    EXPECT_EQ(EventSystem::get_current(), second);
}

// The recorders write into one shared journal, so the order of events across both objects can be
// checked, not just which events each of them got.
TEST_F(UiEventSystem, SelectionSendsDeselectThenSelectAndRefusesNestedChanges)
{
    GameObject* a = MakeObject("A");
    GameObject* b = MakeObject("B");
    Recorder* ra = Add<Recorder>(a);
    Add<Recorder>(b);

    // Four calls give four entries: A is selected, the repeat sends nothing, the change to B
    // deselects A before it selects B, and null only deselects B.
    m_System->SelectObject(a);
    m_System->SelectObject(a); // already selected: nothing
    m_System->SelectObject(b);
    m_System->SelectObject(nullptr);
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"A:Select", "A:Deselect", "B:Select", "B:Deselect"}));
    EXPECT_EQ(m_System->get_selectedObject(), nullptr);

    // A select receiver asking for another selection is refused; the selection stays.
    ra->actOn = Kind("Select");
    // With these fields set, A's recorder asks for B while it handles its own Select event, that
    // is, while SelectObject(a) is still running.
    ra->action = 2;
    ra->other = b;
    m_System->SelectObject(a);
    EXPECT_EQ(m_System->get_selectedObject(), a);
    // The guard has to be released after a refused nested call, or the later selection through the
    // record would be refused as well.
    EXPECT_FALSE(m_System->get_isSelecting());
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Error: Attempting to select B while already selecting an object."});
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"A:Select"});

    // Through the record, as controls select.
    UiEventArgs* args = m_System->get_sharedEventArgs();
    // Both calls return the same object, so a caller that keeps the record sees whatever the next
    // user writes into it.
    EXPECT_EQ(args, m_System->get_sharedEventArgs());
    ra->actOn = nullptr;
    // A is still selected from the step above, so this is a real change from A to B, made outside
    // a running selection and therefore accepted.
    args->set_selected(b);
    EXPECT_EQ(args->get_selected(), b);
}

// A negative result puts the first hit ahead, a positive one the second. In the rows before
// "nearer first" the winner is always the more distant hit, so a comparer that looked at distance
// too early would fail them.
TEST_F(UiEventSystem, HitsAreOrderedByCameraPrioritiesLayersDepthDistanceAndInsertion)
{
    Camera* near = Add<Camera>(MakeObject("Near"));
    Camera* far = Add<Camera>(MakeObject("Far"));
    // Near gets the greater camera depth, 1 against 0, so hits seen by its camera come before
    // those of Far.
    SetCameraDepth(near, 1.0f);
    SetCameraDepth(far, 0.0f);
    ScriptedRaycaster* first = Raycaster("First", near);
    ScriptedRaycaster* second = Raycaster("Second", far);
    ScriptedRaycaster* plain = Raycaster("Plain");
    ScriptedRaycaster* urgent = Raycaster("Urgent");
    urgent->sortOrder = 5;
    ScriptedRaycaster* late = Raycaster("Late");
    late->renderOrder = 3;
    GameObject* go = MakeObject("Target");
    // The id is the greater one but its value is the lower. Comparing ids, 7 against 0, would give
    // -1 in the layer row; comparing values, -1 against 0, gives the expected 1.
    SetLayerValue(7, -1); // layer 7 sorts below layer 0

    struct Case
    {
        const char* name;
        RaycastResult a;
        RaycastResult b;
        int32_t expected;
    };
    // Sets the three fields that outrank distance. The hit arrives by value, so each table entry
    // gets its own altered copy.
    auto with = [](RaycastResult hit, int32_t layer, int32_t order, int32_t depth) {
        hit.sortingLayerId = layer;
        hit.orderInLayer = order;
        hit.drawDepth = depth;
        return hit;
    };
    // NaN compares false with every number, so a plain less-than could not place it. The row
    // expects it ahead of distance 3 although its index, 1 against 0, is the later one.
    const float nan = ManagedTests::kNaN;
    const Case cases[] = {
        {"deeper camera first, however far", Hit(first, go, 50, 0), Hit(second, go, 1, 1), -1},
        {"shallower camera later", Hit(second, go, 1, 0), Hit(first, go, 50, 1), 1},
        {"greater sort priority first", Hit(plain, go, 1, 0), Hit(urgent, go, 9, 1), 1},
        {"greater render priority first", Hit(late, go, 9, 0), Hit(plain, go, 1, 1), -1},
        {"greater layer value first", with(Hit(plain, go, 1, 0), 7, 0, 0), with(Hit(plain, go, 9, 1), 0, 0, 0), 1},
        {"greater order first", with(Hit(plain, go, 1, 0), 0, 2, 0), with(Hit(plain, go, 9, 1), 0, 3, 0), 1},
        {"greater draw depth first", with(Hit(plain, go, 9, 0), 0, 0, 4), with(Hit(plain, go, 1, 1), 0, 0, 2), -1},
        {"nearer first", Hit(plain, go, 2, 0), Hit(plain, go, 3, 1), -1},
        {"NaN distance first", Hit(plain, go, nan, 1), Hit(plain, go, 3, 0), -1},
        {"appended first at equal distance", Hit(plain, go, 2, 1), Hit(plain, go, 2, 0), 1},
        {"the same hit", Hit(plain, go, 2, 0), Hit(plain, go, 2, 0), 0},
    };
    // The row's name goes into the failure message, since one assertion serves the whole table.
    for (const Case& c : cases)
        EXPECT_EQ(EventSystem::CompareHits(c.a, c.b), c.expected) << c.name;
}

TEST_F(UiEventSystem, CollectHitsAsksLiveRaycastersAndSortsTheirHits)
{
    Camera* back = Add<Camera>(MakeObject("Back"));
    Camera* front = Add<Camera>(MakeObject("Front"));
    // Back keeps its default depth, so the hits of Front's camera must move ahead even though the
    // raycaster behind was enabled first.
    SetCameraDepth(front, 2.0f);
    GameObject* wall = MakeObject("Wall");
    GameObject* door = MakeObject("Door");
    GameObject* window = MakeObject("Window");
    ScriptedRaycaster* behind = Raycaster("Behind", back);
    behind->hits->Add(wall);
    ScriptedRaycaster* before = Raycaster("Before", front);
    before->hits->Add(door);
    before->hits->Add(window);
    ScriptedRaycaster* off = Raycaster("Off", front);
    off->hits->Add(wall);
    // This raycaster had its OnEnable and is then switched off. Its wall hit must stay out, which
    // leaves three hits and not four.
    SetEnabled(off, false);

    auto* pointer = aot::New<PointerEventArgs>(m_System);
    auto* results = aot::New<HitList>();
    results->Add(Hit(behind, wall, 0, 0)); // stale entries are cleared first
    m_System->CollectHits(pointer, results);
    ASSERT_EQ(results->get_Count(), 3);
    EXPECT_EQ(results->get_Item(0).m_GameObject, door);
    EXPECT_EQ(results->get_Item(1).m_GameObject, window);
    EXPECT_EQ(results->get_Item(2).m_GameObject, wall);
    // Behind adds wall as 0, then Before adds door as 1 and window as 2. Sorting moves door and
    // window to the front but does not renumber them, so window at place 1 still carries 2.
    EXPECT_EQ(results->get_Item(1).listIndex, 2.0f) << "the second raycaster's indices follow the first one's count";

    behind->OnDisable();
    before->OnDisable();
    m_System->CollectHits(pointer, results);
    EXPECT_EQ(results->get_Count(), 0);
    // No raycaster is left at this point, so the exception shows that a null list is rejected even
    // when there is nothing to add to it.
    EXPECT_EQ(ManagedTests::RaisedClass([&] { m_System->CollectHits(pointer, nullptr); }), "System.NullReferenceException");
}

TEST_F(UiEventSystem, RecordsStartFromTheirDefaults)
{
    auto* pointer = aot::New<PointerEventArgs>(m_System);
    EXPECT_EQ(pointer->id, -1);
    EXPECT_TRUE(pointer->applyDragThreshold);
    EXPECT_EQ(pointer->pointerButton, PointerButton::Left);
    // The list of hovered objects is created together with the record, so users can add to it
    // without a null check.
    EXPECT_NE(pointer->hoveredObjects, nullptr);
    EXPECT_EQ(pointer->get_hoverCamera(), nullptr);
    EXPECT_EQ(aot::New<MoveEventArgs>(m_System)->direction, NavDirection::None);

    GameObject* a = MakeObject("A");
    GameObject* b = MakeObject("B");
    // The target is set twice on purpose: a setter that copied the old value without comparing
    // would leave A as the previous target here.
    pointer->set_pressTarget(a);
    pointer->set_pressTarget(a);
    EXPECT_EQ(pointer->previousPressTarget, nullptr) << "the same value moves nothing";
    pointer->set_pressTarget(b);
    EXPECT_EQ(pointer->previousPressTarget, a);

    RaycastResult hit = Hit(Raycaster("R"), a, 3, 1);
    EXPECT_TRUE(hit.HasTarget());
    // The hit still refers to A after this. HasTarget turns false all the same, because a
    // destroyed engine object counts as absent.
    Destroy(a);
    EXPECT_FALSE(hit.HasTarget());
    hit.MakeEmpty();
    EXPECT_EQ(hit.m_GameObject, nullptr);
    EXPECT_EQ(hit.raycaster, nullptr);
    EXPECT_EQ(hit.hitDistance, 0.0f);
    // An emptied hit has distance 0 but a normal that points up, with y at 1 and not 0.
    EXPECT_EQ(hit.worldNormal.y, 1.0f);
    EXPECT_EQ(aot::StringToUTF8(hit.ToString()), "");

    // Hits hold references: they never cross to native code.
    RaycastResult native{};
    // The buffer only gives the two calls an address to work with; both are expected to raise.
    std::vector<uint8_t> bytes(sizeof(RaycastResult));
    std::string message;
    for (bool toNative : {true, false})
    {
        try
        {
            if (toNative)
                aot::MarshalToNative(RaycastResult::StaticClass(), &native, bytes.data());
            else
                aot::MarshalFromNative(RaycastResult::StaticClass(), bytes.data(), &native);
        }
        catch (const aot::ManagedException& e)
        {
            message = aot::StringToUTF8(e.Get()->get_Message());
        }
        EXPECT_EQ(message, "Cannot marshal field 'm_GameObject' of type 'RaycastResult': Reference type field marshaling is not supported.");
        // Cleared so that the second direction cannot pass on the message left by the first.
        message.clear();
    }
}

// The fixture adds no input module, so both overloads have nobody to ask and answer false instead
// of raising.
TEST_F(UiEventSystem, IsPointerOverObjectNeedsAnActiveModule)
{
    EXPECT_FALSE(m_System->IsPointerOverObject());
    EXPECT_FALSE(m_System->IsPointerOverObject(3));
}
