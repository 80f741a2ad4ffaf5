#pragma once

// The world of the script component tests: the engine's object classes with real script
// components, a scripting manager awake over the test assemblies, the object model's
// script hooks installed as the player installs them, and a log that keeps each
// message's flags and context.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingEngineHooks.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestLog.h"

namespace script_component_test
{
// A camera stand-in: image filters need a component of the camera's class on the object.
class Camera : public Behaviour
{
    TALVO_OBJECT_CLASS(Camera, Behaviour, 20, false)
public:
    Camera(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// One logged message with what the pre-processor sees of it.
struct FlaggedMessage
{
    std::string text;
    int32_t flags;
    int32_t instanceID;
};
std::vector<FlaggedMessage>& FlaggedLog();

class ScriptComponentTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A named, active game object with a transform, optionally under a parent.
    static GameObject* MakeObject(const char* name, GameObject* parent = nullptr);
    static Transform* TransformOf(GameObject* go) { return static_cast<Transform*>(go->GetTransform()); }
    static ScriptingClassRef GameClass(const char* name) { return FindScriptingClass("Game.dll", "Game", name); }
    static ScriptingClassRef EngineClass(const char* name)
    {
        return FindScriptingClass("TalvoEngine.dll", "TalvoEngine", name);
    }
    static ScriptingObjectRef TypeOf(ScriptingClassRef klass) { return ScriptingClassGetSystemType(klass); }
    // Adds a script component of the Game class (through AddComponent, as scripts do).
    static MonoBehaviour* AddScript(GameObject* go, const char* className);
    // A script component made as the loader makes one: script set, disabled when asked,
    // attached, then awoken.
    static MonoBehaviour* LoadScript(GameObject* go, const char* className, bool enabled);
    // The script asset of a Game class, made at run time.
    static MonoScript* ScriptAsset(const char* className);

    // "<what> <instance ID>" for comparing with the script journal.
    static std::string Entry(const char* what, const Object* object)
    {
        return std::string(what) + " " + std::to_string(object->GetInstanceID());
    }
    static std::vector<std::string> TakeJournal();
    static std::vector<std::string> FlaggedTexts();

    static void RunDelayedCalls(int32_t mask) { GetDelayedCallManager().Update(mask); }

    MonoManager* m_Manager = nullptr;
    ScriptingTests::LogCapture log;
};
} // namespace script_component_test
