#pragma once

// Managed classes of the scripting manager's tests: engine-object classes and the
// unhandled-exception hook of the test "TalvoEngine.dll", and the game's assembly
// "Game.dll" with a script class and methods that run at load time.

#include <string>
#include <vector>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Scripting/Tests/ScriptingTestClasses.h"

namespace TalvoEngine
{
class Component : public Object
{
    AOT_CLASS(Component, Object)
    Component() {}
};

class MonoBehaviour : public Component
{
    AOT_CLASS(MonoBehaviour, Component)
    MonoBehaviour() {}
};

// A message parameter type, not an engine object.
class Collision final : public System::Object
{
    AOT_CLASS(Collision, System::Object)
    Collision() {}
};

class UnhandledExceptionHandler final : public System::Object
{
    AOT_CLASS(UnhandledExceptionHandler, System::Object)
    static void RegisterUECatcher();

    static int32_t s_Calls;
    static int32_t s_Throw; // 1: the registration throws
};
} // namespace TalvoEngine

namespace Game
{
class Player final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Player, TalvoEngine::MonoBehaviour)
    Player() {}
};

// Methods named by the load-time tables: each notes its name.
class Boot final : public System::Object
{
    AOT_CLASS(Boot, System::Object)
    static void First();
    static void Second();
    static void Third();
    static void Fails();
    void OnInstance() {}
};
} // namespace Game

// In the global namespace of "Game.dll".
class Startup final : public System::Object
{
    AOT_CLASS(Startup, System::Object)
    static void Early();
};

namespace ScriptingTests
{
// What the load-time methods noted, in call order.
std::vector<std::string>& LoadTimeJournal();
}
