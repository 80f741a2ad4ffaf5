#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct ContactRecord;

// The managed classes native physics makes objects of, looked up in "TalvoEngine.dll"
// (namespace "TalvoEngine") on first use and again whenever the assemblies are loaded
// again. "Collision" and "ControllerColliderHit" are required (their absence is logged);
// the others are null when absent. A class whose fields are not laid out as native code
// writes them is left null too.
struct PhysicsScriptClasses
{
    ScriptingClassRef clothSphereColliderPair = nullptr;
    ScriptingClassRef collision = nullptr;
    ScriptingClassRef contactPoint = nullptr;
    ScriptingClassRef controllerColliderHit = nullptr;
    ScriptingClassRef raycastHit = nullptr;
};
const PhysicsScriptClasses& GetPhysicsScriptClasses();

// The fields of a managed Collision after the object header, as native code writes them.
struct CollisionFields
{
    Vector3f impulse;
    Vector3f relativeVelocity;
    ScriptingObjectRef rigidbody;
    ScriptingObjectRef collider;
    ScriptingArrayRef contacts;
};
// A managed ContactPoint: copied to and from native code field by field.
struct ContactPointFields
{
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
};
static_assert(sizeof(ContactPointFields) == 32, "a contact point is 32 bytes");

// The managed Collision a collision message hands the receiving side of a contact record
// (its flipped byte says which side receives): the other side's rigid body and collider,
// the relative velocity and contact normals as the receiver sees them, and its contacts
// with this and the other collider's instance IDs. Null without the managed classes.
ScriptingObjectRef ConvertContactToCollision(const ContactRecord& record);
