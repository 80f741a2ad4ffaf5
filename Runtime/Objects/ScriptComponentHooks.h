#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Component;
class GameObject;
class Object;

// One component the adding functions plan to create: an engine class, or class 114 with
// the managed class of its script.
struct ComponentRequest
{
    int32_t classID;
    ScriptingClassRef scriptClass;
};

// What the object model asks of script components (class 114), whose code lives in the
// scripting bridge above it. The bridge's table is installed by the player's composition
// root; without it a script component is a plain behaviour and no script class is known.
struct ScriptComponentHooks
{
    // Cloning: the clone takes its source's script before the source's fields are copied
    // into it.
    void (*copyScript)(Component& clone, Component& source) = nullptr;
    // Adding: binds a new script component to its script class. It may destroy the
    // component; callers look it up again afterwards.
    void (*setScriptClass)(Component& component, ScriptingClassRef scriptClass) = nullptr;
    // Adding: the checks of a script class about to be added to the game object (the
    // planned list holds everything planned so far, itself included). On success fills
    // `required` with the components its attributes ask for that are not there yet; on
    // refusal fills `error`.
    bool (*checkScriptToAdd)(GameObject& gameObject, ScriptingClassRef scriptClass,
                             const dynamic_array<ComponentRequest>& planned, dynamic_array<ComponentRequest>& required,
                             EngineString& error) = nullptr;
    // The class of a script of the script set whose class has that name; null when none.
    ScriptingClassRef (*findScriptClassByName)(const char* name) = nullptr;
    // The managed class of a script component (null when it has none).
    ScriptingClassRef (*getScriptClass)(const Component& component) = nullptr;
    // The name a script component goes by in messages.
    EngineString (*getScriptClassName)(const Component& component) = nullptr;
    // True while the script component's own destruction runs.
    bool (*isBeingDestroyed)(const Component& component) = nullptr;
    // The managed class a script asset names (null when it names none, or the object is
    // not a script asset).
    ScriptingClassRef (*getScriptAssetClass)(Object& script) = nullptr;
};

void SetScriptComponentHooks(const ScriptComponentHooks& hooks);
const ScriptComponentHooks& GetScriptComponentHooks();

// Whether the object is a script component (its class is or derives from 114).
bool IsScriptComponentObject(const Component& component);
