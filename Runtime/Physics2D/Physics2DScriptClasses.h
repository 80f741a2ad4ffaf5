#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// The managed classes the 2D physics builds objects of, looked up in "TalvoEngine.dll" on
// first use and again after every load of the assemblies. A missing "Collision2D" is
// reported ("Unable to find type ..."); the other two are left null quietly.
struct Physics2DScriptClasses
{
    ScriptingClassRef collision2D = nullptr;
    ScriptingClassRef contactPoint2D = nullptr;
    ScriptingClassRef raycastHit2D = nullptr;
};
const Physics2DScriptClasses& GetPhysics2DClassCache();

// The fields of the managed Collision2D after its object header, in its order.
struct ScriptingCollision2DFields
{
    ScriptingObjectRef rigidbody;
    ScriptingObjectRef collider;
    ScriptingArrayRef contacts;
    Vector2f relativeVelocity;
    int32_t enabled;
};

// The managed ContactPoint2D value (32 bytes).
struct ScriptingContactPoint2D
{
    Vector2f point;
    Vector2f normal;
    ScriptingObjectRef collider;
    ScriptingObjectRef otherCollider;
};
static_assert(sizeof(ScriptingContactPoint2D) == 32);
