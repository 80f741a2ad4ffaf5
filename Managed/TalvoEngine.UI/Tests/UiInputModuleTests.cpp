// Input modules: directions, hover along the hierarchy, press, click counting, drags,
// touches and navigation timing, frame by frame on a fake clock.
#include "Managed/TalvoEngine.UI/Tests/UiTestWorld.h"

using namespace UiTests;

namespace
{
class UiInput : public UiWorldTest
{
protected:
    void SetUp() override
    {
        UiWorldTest::SetUp();
        m_SystemObject = MakeObject("System");
        m_System = Add<EventSystem>(m_SystemObject);
        m_System->OnEnable();
        m_Module = Add<StandaloneInputModule>(m_SystemObject);
        m_Module->OnEnable();
        m_Raycaster = Add<ScriptedRaycaster>(MakeObject("Caster"));
        m_Raycaster->OnEnable();
    }
    // The object under every pointer from now on (null for none).
    void Under(GameObject* go)
    {
        m_Raycaster->hits->Clear();
        if (go != nullptr)
            m_Raycaster->hits->Add(go);
    }
    // One frame at the time given; the buttons that went down or up are reset after it.
    void Frame(float time)
    {
        Input().time = time;
        m_System->Update();
        for (int b = 0; b < 3; ++b)
            Input().down[b] = Input().up[b] = false;
        Input().buttonsDown.clear();
    }
    void Click(float time)
    {
        Input().down[0] = true;
        Frame(time);
        Input().up[0] = true;
        Frame(time + 0.01f);
    }
    // The journal's entries of one kind, or all but the selection updates.
    static std::vector<std::string> Events(const char* only = nullptr)
    {
        std::vector<std::string> kept;
        for (const std::string& entry : TakeJournal())
            if (only != nullptr ? entry.find(only) != std::string::npos : entry.find(":Update") == std::string::npos)
                kept.push_back(entry);
        return kept;
    }
    PointerEventArgs* Mouse() { return m_Module->LastPointerArgs(PointerModuleBase::kLeftMousePointer); }

    GameObject* m_SystemObject = nullptr;
    EventSystem* m_System = nullptr;
    StandaloneInputModule* m_Module = nullptr;
    ScriptedRaycaster* m_Raycaster = nullptr;
};
} // namespace

TEST_F(UiInput, DirectionsHonourTheDeadZoneAndPreferVertical)
{
    struct Case
    {
        float x, y;
        NavDirection expected;
    };
    const Case cases[] = {
        {0.5f, 0.5f, NavDirection::Up},    // equal magnitudes count as vertical
        {0.4f, 0.4f, NavDirection::None},  // 0.32 < 0.36
        {-0.7f, 0.2f, NavDirection::Left},
        {0.9f, -0.1f, NavDirection::Right},
        {0.1f, -0.8f, NavDirection::Down},
        {0.0f, 0.6f, NavDirection::Up},    // on the dead zone's edge
        {0.0f, 0.0f, NavDirection::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputModuleBase::DirectionOf(c.x, c.y), c.expected) << c.x << ", " << c.y;
    EXPECT_EQ(InputModuleBase::DirectionOf(0.4f, 0.4f, 0.5f), NavDirection::Up);
}

TEST_F(UiInput, TheFirstFrameActivatesAndSelectsTheFirstSelected)
{
    GameObject* start = MakeObject("Start");
    Add<Recorder>(start);
    m_System->set_firstSelected(start);
    Frame(0.0f);
    EXPECT_EQ(m_System->get_activeModule(), m_Module);
    EXPECT_EQ(m_System->get_selectedObject(), start);
    EXPECT_EQ(Events(), std::vector<std::string>{"Start:Select"}) << "the switching frame processes nothing";
    Frame(0.1f);
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"Start:Update"});

    // Deactivation forgets pointers and clears the selection.
    m_Module->Deactivate();
    EXPECT_EQ(m_System->get_selectedObject(), nullptr);
    EXPECT_EQ(Mouse(), nullptr);
    EXPECT_EQ(Events(), std::vector<std::string>{"Start:Deselect"});
}

TEST_F(UiInput, ClicksCountWhilePressesOnOneTargetComeQuickly)
{
    struct Case
    {
        const char* name;
        float gap;
        bool onButton;
        int32_t expected;
    };
    const Case cases[] = {
        {"0.2 s apart", 0.2f, true, 2},
        {"0.3 s apart", 0.3f, true, 1},
        {"empty space, quickly", 0.1f, false, 2},
    };
    for (const Case& c : cases)
    {
        GameObject* button = MakeObject("Button");
        Add<Recorder>(button);
        Under(c.onButton ? button : nullptr);
        Frame(0.0f);
        Click(0.5f);
        Input().down[0] = true;
        Frame(0.5f + c.gap);
        ASSERT_NE(Mouse(), nullptr);
        EXPECT_EQ(Mouse()->consecutiveClicks, c.expected) << c.name;
        m_Module->Deactivate();
        m_System->OnDisable();
        m_System->OnEnable();
        TakeJournal();
    }
}

TEST_F(UiInput, PressAndReleaseInOneFrameRunsBothInOrder)
{
    GameObject* button = MakeObject("Button");
    Add<Recorder>(button);
    Under(button);
    Frame(0.0f);
    Frame(0.1f);
    TakeJournal();
    Input().down[0] = Input().up[0] = true;
    Frame(0.2f);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Button:Down", "Button:Up", "Button:Click"}));
    EXPECT_EQ(Mouse()->get_pressTarget(), nullptr);
    EXPECT_EQ(Mouse()->previousPressTarget, button);
}

TEST_F(UiInput, MouseHoverExitsAndEntersBelowTheCommonAncestor)
{
    GameObject* panel = MakeObject("Panel");
    GameObject* left = MakeObject("Left", panel);
    GameObject* right = MakeObject("Right", panel);
    for (GameObject* go : {panel, left, right})
        Add<Recorder>(go);
    Under(left);
    Frame(0.0f);
    Frame(0.1f);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Left:Enter", "Panel:Enter"}));
    Under(right);
    Frame(0.2f);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Left:Exit", "Right:Enter"}));
    EXPECT_TRUE(m_System->IsPointerOverObject());
    Under(nullptr);
    Frame(0.3f);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Panel:Exit", "Right:Exit"}));
    EXPECT_FALSE(m_System->IsPointerOverObject());
}

TEST_F(UiInput, ADragStartsOnceThePointerHasMovedTheStartDistance)
{
    struct Case
    {
        const char* name;
        Vector2 to;
        bool applyThreshold;
        bool begins;
    };
    const Case cases[] = {
        {"short of the distance", Vector2(3.0f, 3.0f), true, false},
        {"exactly the distance", Vector2(3.0f, 4.0f), true, true},
        {"threshold cleared", Vector2(1.0f, 0.0f), false, true},
    };
    for (const Case& c : cases)
    {
        GameObject* handle = MakeObject("Handle");
        Add<DragRecorder>(handle);
        Under(handle);
        Input().mouse = Vector2(0.0f, 0.0f);
        Frame(0.0f);
        Frame(0.1f);
        Input().down[0] = true;
        Frame(0.2f);
        EXPECT_EQ(TakeJournal(), std::vector<std::string>{"Handle:DragInit"}) << c.name;
        Mouse()->applyDragThreshold = c.applyThreshold;
        Input().mouse = c.to;
        Frame(0.3f);
        std::vector<std::string> expected;
        if (c.begins)
            expected = {"Handle:DragBegin", "Handle:Drag"};
        EXPECT_EQ(TakeJournal(), expected) << c.name;
        EXPECT_EQ(Mouse()->isDragging, c.begins) << c.name;
        m_Module->Deactivate();
        m_System->OnDisable();
        m_System->OnEnable();
        TakeJournal();
    }
}

TEST_F(UiInput, ReleasingADragDropsOnTheObjectUnderThePointer)
{
    GameObject* card = MakeObject("Card");
    Add<DragRecorder>(card);
    Add<Recorder>(card);
    GameObject* slot = MakeObject("Slot");
    Add<Recorder>(slot);
    Under(card);
    Frame(0.0f);
    Frame(0.1f);
    Input().down[0] = true;
    Frame(0.2f);
    Input().mouse = Vector2(20.0f, 0.0f);
    Under(slot);
    Frame(0.3f);
    Input().up[0] = true;
    Frame(0.4f);
    // Hover is updated before the drag moves on; the drop goes to the object under the
    // pointer, the end to the dragged one, and no click follows.
    EXPECT_EQ(Events(), (std::vector<std::string>{"Card:Enter", "Card:Down", "Card:DragInit", "Card:Exit", "Slot:Enter",
                                                   "Card:DragBegin", "Card:Drag", "Card:Up", "Slot:Drop", "Card:DragEnd"}));
}

TEST_F(UiInput, TouchesOfKindOneAreIgnoredAndTouchesHideTheMouse)
{
    GameObject* button = MakeObject("Button");
    Add<Recorder>(button);
    Under(button);
    Frame(0.0f);
    Input().touches = {MakeTouch(7, 5.0f, 5.0f, 0, 1)};
    Frame(0.1f);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Mouse(), nullptr) << "the mouse is not read while a touch exists";

    // A tap: begins, ends. The finger's record is forgotten at the end.
    for (float start : {0.2f, 0.3f})
    {
        Input().touches = {MakeTouch(3, 5.0f, 5.0f, 0)};
        Frame(start);
        EXPECT_EQ(m_Module->LastPointerArgs(3)->consecutiveClicks, 1) << "every touch press starts a new count";
        Input().touches = {MakeTouch(3, 5.0f, 5.0f, 3)};
        Frame(start + 0.01f);
        EXPECT_EQ(m_Module->LastPointerArgs(3), nullptr);
        EXPECT_EQ(Events(), (std::vector<std::string>{"Button:Enter", "Button:Down", "Button:Up", "Button:Click", "Button:Exit"}));
    }
}

TEST_F(UiInput, HeldNavigationMovesAtOnceThenAfterTheDelayThenAtTheRate)
{
    GameObject* item = MakeObject("Item");
    Add<Recorder>(item);
    m_System->set_firstSelected(item);
    Frame(0.0f);
    TakeJournal();
    Input().axes["Horizontal"] = 1.0f;
    Input().buttonsDown = {"Horizontal"};
    struct Step
    {
        float time;
        bool moves;
    };
    const Step steps[] = {{1.0f, true}, {1.2f, false}, {1.45f, false}, {1.51f, true}, {1.55f, false},
                          {1.62f, true}, {1.70f, false}, {1.73f, true}};
    for (const Step& step : steps)
    {
        Frame(step.time);
        EXPECT_EQ(Events(":Move").size(), step.moves ? 1u : 0u) << step.time;
    }
    // A turn of 90 degrees restarts the count without waiting for the delay.
    Input().axes["Horizontal"] = 0.0f;
    Input().axes["Vertical"] = -1.0f;
    Frame(1.80f);
    EXPECT_EQ(Events(":Move").size(), 0u) << "still within the rate";
    Frame(1.85f);
    EXPECT_EQ(Events(":Move").size(), 1u);
    Frame(1.96f);
    EXPECT_EQ(Events(":Move").size(), 0u) << "the new direction waits for the delay again";
}

TEST_F(UiInput, WithoutNavigationOnlyTheSelectionUpdateIsSent)
{
    GameObject* item = MakeObject("Item");
    Add<Recorder>(item);
    m_System->set_firstSelected(item);
    m_System->set_navigationEnabled(false);
    Frame(0.0f);
    TakeJournal();
    Input().axes["Horizontal"] = 1.0f;
    Input().buttonsDown = {"Horizontal", "Submit", "Cancel"};
    Frame(1.0f);
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{"Item:Update"});

    m_System->set_navigationEnabled(true);
    Input().buttonsDown = {"Submit", "Cancel"};
    Input().axes["Horizontal"] = 0.0f;
    Frame(2.0f);
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Item:Update", "Item:Submit", "Item:Cancel"}));
}

TEST_F(UiInput, ADisabledActiveModuleRunsUntilAnotherWantsTheInput)
{
    TouchInputModule* touch = Add<TouchInputModule>(m_SystemObject);
    touch->OnEnable();
    ASSERT_EQ(m_System->get_modules()->get_Count(), 2);
    GameObject* button = MakeObject("Button");
    Add<Recorder>(button);
    Under(button);

    Frame(0.0f); // nobody wants the input: the first supported module takes it
    EXPECT_EQ(m_System->get_activeModule(), m_Module);
    SetEnabled(m_Module, false);
    m_Module->OnDisable();
    EXPECT_EQ(m_System->get_modules()->get_Count(), 1);
    Frame(0.1f);
    EXPECT_EQ(m_System->get_activeModule(), m_Module) << "still active, still processing";
    EXPECT_EQ(Events(), std::vector<std::string>{"Button:Enter"});

    Input().touches = {MakeTouch(1, 5.0f, 5.0f, 0)};
    Frame(0.2f);
    EXPECT_EQ(m_System->get_activeModule(), touch);
    EXPECT_EQ(Events(), std::vector<std::string>{"Button:Exit"}) << "the module left clears its pointers; the new one waits a frame";
    Input().touches = {MakeTouch(1, 5.0f, 5.0f, 3)};
    Frame(0.3f);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Button:Enter", "Button:Down", "Button:Up", "Button:Click", "Button:Exit"}));
}
