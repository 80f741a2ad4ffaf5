#pragma once

#include <functional>
#include <vector>

#include "Platform/UIKit/UIKit.h"

// Game controllers ("GCController" of the GameController framework, found only while the
// framework is switched on). There are none until a test or the window host connects one.
// Element values are what a host last set; everything runs on the main thread.
namespace gamecontroller
{
class ButtonInput : public uikit::Object
{
    UIKIT_OBJECT_CLASS(ButtonInput)
public:
    // 0..1; pressed above zero.
    float Value() const { return m_Value; }
    bool IsPressed() const { return m_Value > 0.0f; }
    void SetValue(float value) { m_Value = value; }

private:
    float m_Value = 0.0f;
};

class AxisInput : public uikit::Object
{
    UIKIT_OBJECT_CLASS(AxisInput)
public:
    // -1..1.
    float Value() const { return m_Value; }
    void SetValue(float value) { m_Value = value; }

private:
    float m_Value = 0.0f;
};

// A d-pad or a thumbstick: two axes and four direction buttons that follow them.
class DirectionPad : public uikit::Object
{
    UIKIT_OBJECT_CLASS(DirectionPad)
public:
    AxisInput* XAxis() const { return m_X.Get(); }
    AxisInput* YAxis() const { return m_Y.Get(); }
    ButtonInput* Up() const { return m_Up.Get(); }
    ButtonInput* Down() const { return m_Down.Get(); }
    ButtonInput* Left() const { return m_Left.Get(); }
    ButtonInput* Right() const { return m_Right.Get(); }
    // Sets both axes (y up) and the direction buttons.
    void SetValue(float x, float y);

private:
    uikit::Ref<AxisInput> m_X = uikit::New<AxisInput>();
    uikit::Ref<AxisInput> m_Y = uikit::New<AxisInput>();
    uikit::Ref<ButtonInput> m_Up = uikit::New<ButtonInput>();
    uikit::Ref<ButtonInput> m_Down = uikit::New<ButtonInput>();
    uikit::Ref<ButtonInput> m_Left = uikit::New<ButtonInput>();
    uikit::Ref<ButtonInput> m_Right = uikit::New<ButtonInput>();
};

// The basic profile: d-pad, four face buttons, two shoulders.
class Gamepad : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Gamepad)
public:
    DirectionPad* Dpad() const { return m_Dpad.Get(); }
    ButtonInput* ButtonA() const { return m_A.Get(); }
    ButtonInput* ButtonB() const { return m_B.Get(); }
    ButtonInput* ButtonX() const { return m_X.Get(); }
    ButtonInput* ButtonY() const { return m_Y.Get(); }
    ButtonInput* LeftShoulder() const { return m_LeftShoulder.Get(); }
    ButtonInput* RightShoulder() const { return m_RightShoulder.Get(); }

private:
    uikit::Ref<DirectionPad> m_Dpad = uikit::New<DirectionPad>();
    uikit::Ref<ButtonInput> m_A = uikit::New<ButtonInput>();
    uikit::Ref<ButtonInput> m_B = uikit::New<ButtonInput>();
    uikit::Ref<ButtonInput> m_X = uikit::New<ButtonInput>();
    uikit::Ref<ButtonInput> m_Y = uikit::New<ButtonInput>();
    uikit::Ref<ButtonInput> m_LeftShoulder = uikit::New<ButtonInput>();
    uikit::Ref<ButtonInput> m_RightShoulder = uikit::New<ButtonInput>();
};

// The extended profile adds two thumbsticks and two triggers.
class ExtendedGamepad : public Gamepad
{
    UIKIT_OBJECT_CLASS(ExtendedGamepad)
public:
    DirectionPad* LeftThumbstick() const { return m_LeftStick.Get(); }
    DirectionPad* RightThumbstick() const { return m_RightStick.Get(); }
    ButtonInput* LeftTrigger() const { return m_LeftTrigger.Get(); }
    ButtonInput* RightTrigger() const { return m_RightTrigger.Get(); }

private:
    uikit::Ref<DirectionPad> m_LeftStick = uikit::New<DirectionPad>();
    uikit::Ref<DirectionPad> m_RightStick = uikit::New<DirectionPad>();
    uikit::Ref<ButtonInput> m_LeftTrigger = uikit::New<ButtonInput>();
    uikit::Ref<ButtonInput> m_RightTrigger = uikit::New<ButtonInput>();
};

struct MotionVector
{
    double x = 0, y = 0, z = 0;
};
struct MotionQuaternion
{
    double x = 0, y = 0, z = 0, w = 1;
};

// The motion profile of a controller held in the hand.
class Motion : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Motion)
public:
    MotionVector gravity;
    MotionVector userAcceleration;
    MotionVector rotationRate;
    MotionQuaternion attitude;
};

class Controller : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Controller)
public:
    enum Profile
    {
        kBasic,
        kExtended,
    };
    Controller() : Controller(kExtended, false) {}
    Controller(Profile profile, bool withMotion);

    // The connected controllers in the order they connected.
    static std::vector<uikit::Ref<Controller>> Controllers();
    static void Connect(Controller* controller);
    static void Disconnect(Controller* controller);
    static void DisconnectAll();

    // Null for a controller without that profile (an extended one answers both).
    ExtendedGamepad* GetExtendedGamepad() const { return m_Extended.Get(); }
    Gamepad* GetGamepad() const { return m_Gamepad.Get(); }
    Motion* GetMotion() const { return m_Motion.Get(); }

    using PauseHandler = std::function<void(Controller*)>;
    const PauseHandler& ControllerPausedHandler() const { return m_PauseHandler; }
    void SetControllerPausedHandler(PauseHandler handler) { m_PauseHandler = std::move(handler); }
    // The pause button: runs the handler.
    void PressPause();

private:
    uikit::Ref<ExtendedGamepad> m_Extended;
    uikit::Ref<Gamepad> m_Gamepad;
    uikit::Ref<Motion> m_Motion;
    PauseHandler m_PauseHandler;
};
} // namespace gamecontroller
