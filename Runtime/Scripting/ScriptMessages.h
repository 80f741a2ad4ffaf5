#pragma once

// Messages sent to scripts by name (SendMessage and its upward and downward forms): each
// script component of a game object whose script has an instance method of that name
// gets the call, with at most one argument.

#include "Runtime/Scripting/ScriptingTypes.h"

class GameObject;

// True when at least one script component of the (active) game object had the method.
// Disabled script components get the call too. A call that destroys the game object
// ends the delivery.
bool SendMessageToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectRef argument);
// The game object, then its parent's and so on to the root.
bool SendMessageUpwardsToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectRef argument);
// The game object, then (depth first) the game objects of its children.
bool BroadcastMessageToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectRef argument);
