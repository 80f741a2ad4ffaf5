#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/ScriptComponentHooks.h"

class GameObject;
class Component;
class Object;

// Component tables (BuildComponentRequirementTables): built on first use from the fixed
// rows and the class registry; sorted, without duplicates.
const dynamic_array<int32_t>& GetRequiredComponentClasses(int32_t classID);
const dynamic_array<int32_t>& GetConflictingComponentClasses(int32_t classID);
bool IsMultipleComponentAllowed(int32_t classID);
bool CanAddComponentOfClass(const GameObject& gameObject, int32_t classID);
// Drops the built tables; the next query builds them again from the class registry.
void ResetComponentRequirements();

// Adding components. The error text, when given, receives the reason of a refusal. The
// script class (null for engine classes) is the managed class of a script component.
Component* AddComponent(GameObject& gameObject, int32_t classID, ScriptingClassRef scriptClass, EngineString* error);
Component* AddComponentByName(GameObject& gameObject, const char* name, EngineString* error);
// Names end with a null pointer; each failure is logged as an error.
void AddComponentsByName(GameObject& gameObject, const char* firstName, ...);

// Creates, names, awakes and activates a game object, then adds the named components
// (the list ends with a null pointer).
GameObject* CreateGameObject(const char* name, const char* firstComponent, ...);
GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags,
                                          const char* firstComponent, ...);
