/*
 * Sends key, axis, touch and motion reports through the Shell functions and checks that they reach
 * the manager held in the manager table, or are ignored while that slot is empty.
 */
#include "Runtime/Input/InputShellEntries.h"
#include "Runtime/Input/Tests/InputTestSupport.h"

TEST_F(InputManagerTest, ShellEntriesForwardToTheManager)
{
    // Each joystick has 20 codes and joystick 1 starts at 350, so joystick 2 button 5 is 350 + 20
    // + 5 = 375.
    const int joystickButton = ShellKeyCodeForName("joystick 2 button 5");
    EXPECT_EQ(375, joystickButton);
    EXPECT_EQ(0, ShellKeyCodeForName("Joystick 2 button 5"));
    ShellReportKeyState(joystickButton, true);
    EXPECT_TRUE(manager->GetKeyDown(joystickButton));
    ShellReportKeyState(100000, true); // refused, nothing breaks
    ShellReportJoystickAxis(2, 0, 0.595f);
    manager->ProcessInput(0.0f);
    EXPECT_NEAR(0.5f, manager->GetAxis("Horizontal"), 1e-5f);
    // Without a touch table the touch entries do nothing.
    ShellTouchesBegan(nullptr, 0, nullptr, 0);
    ShellReportAcceleration(1.0f, 2.0f, 3.0f, 1.0);
    ShellReportAttitude(0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(1.0f, GetPlatformMotionState().attitude[2]);
    // The motion state is a function static that outlives this test, so the attitude is put back
    // to identity.
    ShellReportAttitude(0.0f, 0.0f, 0.0f, 1.0f);

    // No manager: the entries are ignored.
    SetGameManager(kInputManagerManagerSlot, nullptr);
    ShellReportKeyState(32, true);
    ShellReportJoystickAxis(1, 0, 1.0f);
    SetGameManager(kInputManagerManagerSlot, manager);
    EXPECT_FALSE(manager->GetKey(32));
}
