#include <cmath>
#include <limits>

#include "Runtime/Input/Tests/InputTestSupport.h"

namespace
{
float g_FakeDeltaTime = 0.0f;
float FakeDeltaTime()
{
    return g_FakeDeltaTime;
}

InputAxis* FindAxis(InputManager& manager, const char* name, int32_t type)
{
    for (InputAxis& entry : manager.GetAxes())
    {
        if (entry.GetName() == name && entry.type == type)
            return &entry;
    }
    return nullptr;
}
} // namespace

TEST_F(InputManagerTest, DefaultAxes)
{
    const dynamic_array<InputAxis>& axes = manager->GetAxes();
    ASSERT_EQ(18u, axes.size());
    const char* names[] = {
        "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y", "Mouse ScrollWheel",
        "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Submit",  "Submit",  "Cancel"};
    for (size_t i = 0; i < axes.size(); ++i)
        EXPECT_STREQ(names[i], axes[i].GetName().c_str()) << i;
    EXPECT_EQ(275, axes[0].positiveButton);
    EXPECT_EQ(276, axes[0].negativeButton);
    EXPECT_EQ(100, axes[0].altPositiveButton);
    EXPECT_EQ(97, axes[0].altNegativeButton);
    EXPECT_TRUE(axes[0].snap);
    EXPECT_EQ(306, axes[2].positiveButton);
    EXPECT_EQ(323, axes[2].altPositiveButton);
    EXPECT_EQ(2, axes[8].axis);
    EXPECT_FLOAT_EQ(0.19f, axes[10].dead);
    EXPECT_TRUE(axes[10].invert);
    EXPECT_EQ(330, axes[11].positiveButton);
    EXPECT_EQ(271, axes[16].positiveButton);
    EXPECT_EQ(32, axes[16].altPositiveButton);
    EXPECT_EQ(331, axes[17].altPositiveButton);
    EXPECT_TRUE(manager->GetSimulateMouseWithTouches());
    EXPECT_FALSE(manager->ShouldQuit());
    EXPECT_FALSE(manager->GetTextFieldInput());

    // Reset rebuilds the defaults whatever the manager held.
    manager->GetAxes().clear();
    manager->SetCompositionString("kana");
    manager->Reset();
    EXPECT_EQ(18u, manager->GetAxes().size());
    EXPECT_TRUE(manager->GetCompositionString().empty());
}

TEST_F(InputManagerTest, HoldingAKeyRampsUpAndGravityBringsItBack)
{
    InputAxis* horizontal = FindAxis(*manager, "Horizontal", kAxisKeyOrButton);
    ASSERT_NE(nullptr, horizontal);
    manager->SetKeyState(StringToKey("right"), true);
    for (int frame = 1; frame <= 20; ++frame)
    {
        Frame();
        EXPECT_NEAR(frame * 0.05f, horizontal->value, 1e-5f) << frame;
        EXPECT_EQ(1.0f, horizontal->rawValue);
    }
    Frame();
    EXPECT_EQ(1.0f, horizontal->value);
    EXPECT_EQ(1.0f, manager->GetAxisRaw("Horizontal"));

    manager->SetKeyState(StringToKey("right"), false);
    for (int frame = 1; frame <= 19; ++frame)
    {
        Frame();
        EXPECT_NEAR(1.0f - frame * 0.05f, horizontal->value, 1e-5f) << frame;
        EXPECT_EQ(0.0f, horizontal->rawValue);
    }
    Frame();
    Frame();
    // Gravity stops at zero, never crossing it.
    EXPECT_EQ(0.0f, horizontal->value);
}

TEST_F(InputManagerTest, SnapBothKeysAndInstantPresses)
{
    InputAxis* horizontal = FindAxis(*manager, "Horizontal", kAxisKeyOrButton);
    manager->SetKeyState(StringToKey("d"), true);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_NEAR(0.5f, horizontal->value, 1e-5f);

    // Both held: frozen, raw 0.
    manager->SetKeyState(StringToKey("left"), true);
    Frame();
    EXPECT_NEAR(0.5f, horizontal->value, 1e-5f);
    EXPECT_EQ(0.0f, horizontal->rawValue);

    // Only the negative key: snap to 0 in this frame, move negative in the next.
    manager->SetKeyState(StringToKey("d"), false);
    Frame();
    EXPECT_EQ(0.0f, horizontal->value);
    EXPECT_EQ(-1.0f, horizontal->rawValue);
    Frame();
    EXPECT_NEAR(-0.05f, horizontal->value, 1e-5f);
    manager->SetKeyState(StringToKey("left"), false);
    Frame();
    Frame();
    EXPECT_EQ(0.0f, horizontal->value);

    // Pressed and released between two frames: still held for that frame's update.
    manager->SetKeyState(StringToKey("up"), true);
    manager->SetKeyState(StringToKey("up"), false);
    EXPECT_TRUE(manager->GetKey(StringToKey("up")));
    Frame();
    EXPECT_NEAR(0.05f, manager->GetAxis("Vertical"), 1e-5f);
}

TEST_F(InputManagerTest, NonSnappingAxisReversesThroughGravity)
{
    // Without snap, pressing against a negative value adds sensitivity and gravity.
    InputAxis* horizontal = FindAxis(*manager, "Horizontal", kAxisKeyOrButton);
    horizontal->snap = false;
    horizontal->value = -0.5f;
    manager->SetKeyState(StringToKey("right"), true);
    Frame(0.05f);
    EXPECT_NEAR(-0.5f + 0.15f + 0.15f, horizontal->value, 1e-5f);
    Frame(0.05f);
    Frame(0.05f);
    // -0.2 + 0.15 = -0.05, still negative: + 0.15 more.
    EXPECT_NEAR(0.25f, horizontal->value, 1e-5f);
}

TEST_F(InputManagerTest, DeltaTimeComesFromTheInstalledSource)
{
    manager->SetKeyState(StringToKey("right"), true);
    manager->ProcessInput();
    EXPECT_EQ(0.0f, manager->GetAxis("Horizontal")) << "no time source: no movement";
    g_FakeDeltaTime = 0.1f;
    SetInputDeltaTimeSource(&FakeDeltaTime);
    manager->ProcessInput();
    EXPECT_NEAR(0.3f, manager->GetAxis("Horizontal"), 1e-5f);
    // A broken frame time must not poison the axis for good.
    g_FakeDeltaTime = std::numeric_limits<float>::quiet_NaN();
    manager->ProcessInput();
    EXPECT_NEAR(0.3f, manager->GetAxis("Horizontal"), 1e-5f);
}

TEST_F(InputManagerTest, JoystickDeadZoneInversionAndMerging)
{
    struct Case
    {
        float reading;
        float horizontal;
    };
    const Case cases[] = {{0.1f, 0.0f}, {-0.18f, 0.0f}, {0.595f, 0.5f}, {-0.595f, -0.5f},
                          {1.0f, 1.0f}, {2.5f, 1.0f},   {-3.0f, -1.0f}};
    for (const Case& c : cases)
    {
        manager->SetJoystickPosition(2, 0, c.reading);
        manager->SetJoystickPosition(2, 1, c.reading);
        Frame();
        EXPECT_NEAR(c.horizontal, FindAxis(*manager, "Horizontal", kAxisJoystick)->value, 1e-5f) << c.reading;
        // The default joystick "Vertical" is inverted.
        EXPECT_NEAR(-c.horizontal, FindAxis(*manager, "Vertical", kAxisJoystick)->value, 1e-5f) << c.reading;
    }

    // Row 0 takes the strongest reading of any joystick; the earlier one wins ties.
    manager->ResetInputAxes();
    manager->SetJoystickPosition(1, 3, 0.4f);
    manager->SetJoystickPosition(5, 3, -0.7f);
    manager->SetJoystickPosition(7, 3, 0.7f);
    manager->SetJoystickPosition(0, 3, 0.9f); // overwritten by the merge
    manager->ProcessInput(0.0f);
    EXPECT_FLOAT_EQ(-0.7f, manager->GetJoystickPosition(0, 3));

    // Out-of-range indices: ignored on write, 0 on read. NaN is written as 0.
    manager->SetJoystickPosition(12, 0, 1.0f);
    manager->SetJoystickPosition(1, 28, 1.0f);
    manager->SetJoystickPosition(-1, 0, 1.0f);
    EXPECT_EQ(0.0f, manager->GetJoystickPosition(12, 0));
    EXPECT_EQ(0.0f, manager->GetJoystickPosition(1, -1));
    manager->SetJoystickPosition(3, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0.0f, manager->GetJoystickPosition(3, 0));
}

TEST_F(InputManagerTest, DeadZoneOfOneDoesNotDivideByZero)
{
    InputAxis* horizontal = FindAxis(*manager, "Horizontal", kAxisJoystick);
    horizontal->dead = 1.0f;
    manager->SetJoystickPosition(1, 0, 1.0f);
    Frame();
    EXPECT_EQ(1.0f, horizontal->value);
    manager->SetJoystickPosition(1, 0, 0.99f);
    Frame();
    EXPECT_EQ(0.0f, horizontal->value);
}

TEST_F(InputManagerTest, GetAxisPicksTheStrongestOfTheSameName)
{
    FindAxis(*manager, "Horizontal", kAxisKeyOrButton)->value = 0.5f;
    manager->SetJoystickPosition(1, 0, -0.19f - 0.8f * 0.81f);
    manager->ProcessInput(0.0f);
    EXPECT_NEAR(-0.8f, manager->GetAxis("Horizontal"), 1e-5f);
    EXPECT_EQ(0.0f, manager->GetAxis("No Such Axis"));
    EXPECT_EQ(0.0f, manager->GetAxis("horizontal"));
    // Raw reading: a key axis's raw value (0 here), the joystick's processed value.
    EXPECT_NEAR(-0.8f, manager->GetAxisRaw("Horizontal"), 1e-5f);
}

TEST_F(InputManagerTest, MouseAxes)
{
    manager->SetMouseDelta(Vector2f(10.0f, -20.0f));
    manager->SetMouseScrollDelta(Vector2f(3.0f, 4.0f));
    FindAxis(*manager, "Mouse X", kAxisMouseMovement)->invert = true;
    InputAxis extra("Scroll X");
    extra.type = kAxisMouseMovement;
    extra.axis = kMouseScrollX;
    extra.sensitivity = 1.0f;
    manager->GetAxes().push_back(extra);
    InputAxis odd("Odd Source");
    odd.type = kAxisMouseMovement;
    odd.axis = 17;
    odd.sensitivity = 1.0f;
    manager->GetAxes().push_back(odd);
    manager->ProcessInput(0.1f);
    EXPECT_FLOAT_EQ(-1.0f, manager->GetAxis("Mouse X"));
    EXPECT_FLOAT_EQ(-2.0f, manager->GetAxis("Mouse Y"));
    EXPECT_FLOAT_EQ(0.4f, manager->GetAxis("Mouse ScrollWheel"));
    EXPECT_FLOAT_EQ(3.0f, manager->GetAxis("Scroll X"));
    EXPECT_FLOAT_EQ(4.0f, manager->GetAxis("Odd Source"));
    manager->ClearFrameState();
    manager->ProcessInput(0.1f);
    EXPECT_EQ(0.0f, manager->GetAxis("Mouse Y"));
}

TEST_F(InputManagerTest, KeyEdgesPerFrame)
{
    const KeyCode space = StringToKey("space");
    EXPECT_FALSE(manager->GetButtonDown("Jump"));
    manager->SetKeyState(space, true);
    EXPECT_TRUE(manager->GetKeyDown(space));
    EXPECT_TRUE(manager->GetKey(space));
    EXPECT_TRUE(manager->GetButtonDown("Jump"));
    EXPECT_TRUE(manager->GetButtonDown("Submit")); // alt positive of the second "Submit"
    Frame();
    // Still held: no new down edge.
    manager->SetKeyState(space, true);
    EXPECT_FALSE(manager->GetKeyDown(space));
    EXPECT_TRUE(manager->GetKey(space));
    EXPECT_FALSE(manager->GetButtonDown("Jump"));
    manager->SetKeyState(space, false);
    EXPECT_TRUE(manager->GetKeyUp(space));
    EXPECT_FALSE(manager->GetKey(space));
    Frame();
    EXPECT_FALSE(manager->GetKeyUp(space));
    // A release of a key that was not held is no up edge.
    manager->SetKeyState(space, false);
    EXPECT_FALSE(manager->GetKeyUp(space));

    // Mouse buttons are key codes 323 + N.
    manager->SetKeyState(kKeyMouse0 + 6, true);
    EXPECT_TRUE(manager->GetMouseButtonDown(6));
    EXPECT_TRUE(manager->GetMouseButton(6));
    EXPECT_FALSE(manager->GetMouseButton(7));
    EXPECT_FALSE(manager->GetMouseButton(-1));
    manager->SetKeyState(kKeyMouse0, true);
    EXPECT_TRUE(manager->GetButtonDown("Fire1"));

    // Codes outside 0..569 are refused and never reach a neighbour's bits.
    EXPECT_FALSE(manager->SetKeyState(570, true));
    EXPECT_FALSE(manager->SetKeyState(-1, true));
    EXPECT_FALSE(manager->SetKeyState(1 << 20, true));
    EXPECT_TRUE(manager->SetKeyState(569, true));
    EXPECT_FALSE(manager->GetKey(570));
    EXPECT_FALSE(manager->GetKeyDown(-1));
    EXPECT_TRUE(manager->GetKeyDown(569));
}

TEST_F(InputManagerTest, ResetInputAxesKeepsOnlyTheMousePosition)
{
    manager->SetKeyState(StringToKey("right"), true);
    manager->SetJoystickPosition(4, 2, 0.5f);
    manager->SetMousePosition(Vector2f(5.0f, 6.0f));
    manager->SetMouseDelta(Vector2f(1.0f, 1.0f));
    manager->SetMouseScrollDelta(Vector2f(1.0f, 1.0f));
    manager->ProcessInput(0.1f);
    ASSERT_NE(0.0f, manager->GetAxis("Horizontal"));
    manager->CheckConsistency();
    EXPECT_EQ(0.0f, manager->GetAxis("Horizontal"));
    EXPECT_EQ(0.0f, manager->GetAxisRaw("Horizontal"));
    EXPECT_FALSE(manager->GetKey(StringToKey("right")));
    EXPECT_FALSE(manager->GetKeyDown(StringToKey("right")));
    EXPECT_EQ(0.0f, manager->GetJoystickPosition(4, 2));
    EXPECT_EQ(0.0f, manager->GetMouseDelta().x);
    EXPECT_EQ(0.0f, manager->GetMouseScrollDelta().y);
    EXPECT_EQ(5.0f, manager->GetMousePosition().x);
    EXPECT_EQ(6.0f, manager->GetMousePosition().y);
}

TEST_F(InputManagerTest, ReachedThroughTheManagerTable)
{
    EXPECT_EQ(manager, GetInputManager());
    SetGameManager(kInputManagerManagerSlot, nullptr);
    EXPECT_EQ(nullptr, GetInputManager());
    SetGameManager(kInputManagerManagerSlot, manager);
}
