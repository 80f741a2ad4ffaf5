#pragma once

// Component searches by managed type or type name, run natively over a game object's
// components and its transform hierarchy (GetComponent and its relatives).

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

class GameObject;

enum ComponentSearchDirection : int32_t
{
    kSearchChildren = 0,
    kSearchParents = 1,
};

struct ScriptingTypeQuery
{
    GameObject* gameObject = nullptr;
    ScriptingObjectRef systemType = nullptr;
    // When set, the results are written into this managed List<T>.
    ScriptingObjectRef resultList = nullptr;
    bool recursive = false;
    bool single = false;
    // Inactive game objects are searched too (recursive searches only).
    bool includeInactive = false;
    int32_t searchParents = kSearchChildren;
    // The result array's element class is the searched class; else TalvoEngine.Component.
    bool searchTypeAsArrayElementType = false;
};

// Single: the first match's wrapper or null. Otherwise a managed array of the matches in
// visiting order, or null after filling the result list. A null type raises
// System.ArgumentException "Type cannot be null." (call only from an internal call).
ScriptingObjectRef GetComponentsImplementation(const ScriptingTypeQuery& query);
// The first component of the type on the game object: engine classes by class ID, script
// classes and interfaces through GetComponentsImplementation.
ScriptingObjectRef GetComponentFastPath(GameObject& gameObject, ScriptingObjectRef systemType);
// By name: an engine component class, else a script class (of the script set, or the
// full class name of one of the object's script components).
ScriptingObjectRef GetComponentByTypeName(GameObject& gameObject, const char* name);
