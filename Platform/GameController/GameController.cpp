/*
 * Models game controllers as runtime classes whose values a host sets and a game reads. The
 * StaticClass methods define their class on first use and tie it to the framework's path through
 * DefineFrameworkClass. Connected() holds the one shared list of controllers: Connect and
 * Disconnect change it, and scripts read a copy through the "controllers" class method. That list
 * has no lock, so the calls belong on one thread.
 */
#include "Platform/GameController/GameController.h"

#include <algorithm>

namespace gamecontroller
{
namespace
{
// Allocated once and not freed, so the list is still there for code that runs while statics are
// being destroyed.
std::vector<uikit::Ref<Controller>>& Connected()
{
    static std::vector<uikit::Ref<Controller>>* controllers = new std::vector<uikit::Ref<Controller>>();
    return *controllers;
}

// Elements and profiles are framework classes too: found only while it is switched on.
uikit::Class& DefineFrameworkClass(const char* name, uikit::Class* super, uikit::Class::Factory factory,
                                   const std::function<void(uikit::Class::Definition&)>& define = nullptr)
{
    return uikit::Class::Define(name, super, factory,
                                [define](uikit::Class::Definition& d)
                                {
                                    d.InFramework(uikit::kGameControllerFrameworkPath);
                                    // The default for define is null, and calling an empty
                                    // std::function would throw.
                                    if (define)
                                        define(d);
                                });
}

std::vector<uikit::Ref<Controller>> ControllersList()
{
    return Controller::Controllers();
}
} // namespace

uikit::Class& ButtonInput::StaticClass()
{
    static uikit::Class& cls = DefineFrameworkClass("GCControllerButtonInput", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<ButtonInput>());
    return cls;
}

uikit::Class& AxisInput::StaticClass()
{
    static uikit::Class& cls = DefineFrameworkClass("GCControllerAxisInput", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<AxisInput>());
    return cls;
}

uikit::Class& DirectionPad::StaticClass()
{
    static uikit::Class& cls = DefineFrameworkClass("GCControllerDirectionPad", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<DirectionPad>());
    return cls;
}

// One stick position feeds six elements: (-0.6, 0.25) sets Left to 0.6, Up to 0.25, Right and Down
// to 0. At zero neither button of an axis is pressed. Values are passed on without clamping.
void DirectionPad::SetValue(float x, float y)
{
    m_X->SetValue(x);
    m_Y->SetValue(y);
    m_Right->SetValue(x > 0 ? x : 0);
    m_Left->SetValue(x < 0 ? -x : 0);
    m_Up->SetValue(y > 0 ? y : 0);
    m_Down->SetValue(y < 0 ? -y : 0);
}

uikit::Class& Gamepad::StaticClass()
{
    static uikit::Class& cls =
        DefineFrameworkClass("GCGamepad", &uikit::Object::StaticClass(), uikit::FactoryFor<Gamepad>());
    return cls;
}

uikit::Class& ExtendedGamepad::StaticClass()
{
    // Gamepad::StaticClass() runs as an argument, so the superclass is defined before this class.
    static uikit::Class& cls =
        DefineFrameworkClass("GCExtendedGamepad", &Gamepad::StaticClass(), uikit::FactoryFor<ExtendedGamepad>());
    return cls;
}

uikit::Class& Motion::StaticClass()
{
    static uikit::Class& cls =
        DefineFrameworkClass("GCMotion", &uikit::Object::StaticClass(), uikit::FactoryFor<Motion>());
    return cls;
}

uikit::Class& Controller::StaticClass()
{
    static uikit::Class& cls =
        DefineFrameworkClass("GCController", &uikit::Object::StaticClass(), uikit::FactoryFor<Controller>(),
                             [](uikit::Class::Definition& d) { d.ClassMethod("controllers", &ControllersList); });
    return cls;
}

Controller::Controller(Profile profile, bool withMotion)
{
    if (profile == kExtended)
    {
        m_Extended = uikit::New<ExtendedGamepad>();
        // Both references share one object, so a value set through one profile is seen through the
        // other.
        m_Gamepad = m_Extended;
    }
    else
        m_Gamepad = uikit::New<Gamepad>();
    if (withMotion)
        m_Motion = uikit::New<Motion>();
}

std::vector<uikit::Ref<Controller>> Controller::Controllers()
{
    // Returns a copy, so a caller may connect or disconnect controllers while it walks the result.
    return Connected();
}

void Controller::Connect(Controller* controller)
{
    // Registers the class, so that a lookup by name finds it once a controller exists.
    StaticClass();
    if (controller == nullptr)
        return;
    auto& list = Connected();
    // A controller that connects again keeps its first place and is not listed twice.
    if (std::find(list.begin(), list.end(), controller) == list.end())
        list.emplace_back(controller);
}

void Controller::Disconnect(Controller* controller)
{
    auto& list = Connected();
    // The order of the others is kept, and a controller that is not listed changes nothing.
    list.erase(std::remove(list.begin(), list.end(), controller), list.end());
}

void Controller::DisconnectAll()
{
    Connected().clear();
}

void Controller::PressPause()
{
    // The handler may drop the last other reference to this controller, which has to outlive the
    // call.
    uikit::Ref<Controller> keep(this);
    if (m_PauseHandler)
    {
        // A handler may set a new handler or clear it; running a copy keeps the function alive
        // until it returns.
        PauseHandler handler = m_PauseHandler;
        handler(this);
    }
}
} // namespace gamecontroller
