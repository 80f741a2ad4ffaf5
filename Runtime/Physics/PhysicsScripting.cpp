/*
 * Finds the managed classes physics needs and turns a native contact record into a managed
 * Collision object. The class table is built on the first call of GetPhysicsScriptClasses, which
 * also registers the callbacks that rebuild and free it along with the scripting class cache.
 * ConvertContactToCollision fills native structs and copies them as raw bytes into managed memory,
 * so the lookup compares field offsets first and drops a class that does not match. A dropped
 * class shows up later as a null Collision or a null contact array.
 */
#include "Runtime/Physics/PhysicsScripting.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsReports.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassCache.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
PhysicsScriptClasses* gPhysicsScriptClasses = nullptr;

// The managed fields must lie where native code writes them.
bool FieldAt(ScriptingClassRef klass, const char* name, int offset)
{
    // The offset counts from the start of the object, so callers pass the header size plus the
    // struct's offsetof. A missing field counts as a mismatch, just like a moved one.
    ScriptingFieldRef field = ScriptingClassGetFieldByName(klass, name);
    return field != nullptr && ScriptingFieldGetOffset(field) == offset;
}

bool CollisionLayoutMatches(ScriptingClassRef klass)
{
    constexpr int base = kScriptingObjectHeaderSize;
    return FieldAt(klass, "m_Impulse", base + offsetof(CollisionFields, impulse)) &&
           FieldAt(klass, "m_RelativeVelocity", base + offsetof(CollisionFields, relativeVelocity)) &&
           FieldAt(klass, "m_Rigidbody", base + offsetof(CollisionFields, rigidbody)) &&
           FieldAt(klass, "m_Collider", base + offsetof(CollisionFields, collider)) &&
           FieldAt(klass, "m_Contacts", base + offsetof(CollisionFields, contacts));
}

bool ContactPointLayoutMatches(ScriptingClassRef klass)
{
    constexpr int base = kScriptingObjectHeaderSize;
    // Array elements of a value type carry no header, yet the reported instance size includes one,
    // hence base plus 32. After the header the offsets are 0 for the point, 12 for the normal, 24
    // and 28 for the two IDs.
    return ScriptingClassIsValueType(klass) &&
           ScriptingClassGetInstanceSize(klass) == base + static_cast<int>(sizeof(ContactPointFields)) &&
           FieldAt(klass, "m_Point", base + offsetof(ContactPointFields, point)) &&
           FieldAt(klass, "m_Normal", base + offsetof(ContactPointFields, normal)) &&
           FieldAt(klass, "m_ThisColliderInstanceID", base + offsetof(ContactPointFields, thisColliderInstanceID)) &&
           FieldAt(klass, "m_OtherColliderInstanceID", base + offsetof(ContactPointFields, otherColliderInstanceID));
}

void LookUpPhysicsScriptClasses()
{
    // A later run overwrites the entries of the same table, so a reference from
    // GetPhysicsScriptClasses stays valid across a new lookup, but not across
    // ReleasePhysicsScriptClasses.
    if (gPhysicsScriptClasses == nullptr)
        gPhysicsScriptClasses = TALVO_NEW(PhysicsScriptClasses, kMemScriptManager)();
    PhysicsScriptClasses& c = *gPhysicsScriptClasses;
    const char* assembly = "TalvoEngine.dll";
    const char* space = "TalvoEngine";
    c.clothSphereColliderPair = FindScriptingClass(assembly, space, "ClothSphereColliderPair");
    c.collision = RequireScriptingClass(assembly, space, "Collision");
    c.contactPoint = FindScriptingClass(assembly, space, "ContactPoint");
    c.controllerColliderHit = RequireScriptingClass(assembly, space, "ControllerColliderHit");
    c.raycastHit = FindScriptingClass(assembly, space, "RaycastHit");
    if (c.collision != nullptr && !CollisionLayoutMatches(c.collision))
    {
        ErrorString("TalvoEngine.Collision is not laid out as the physics module writes it.");
        c.collision = nullptr;
    }
    if (c.contactPoint != nullptr && !ContactPointLayoutMatches(c.contactPoint))
    {
        ErrorString("TalvoEngine.ContactPoint is not laid out as the physics module writes it.");
        c.contactPoint = nullptr;
    }
}

void ReleasePhysicsScriptClasses()
{
    if (gPhysicsScriptClasses != nullptr)
        TALVO_DELETE(gPhysicsScriptClasses, kMemScriptManager);
    gPhysicsScriptClasses = nullptr;
}

int32_t InstanceIDOf(const Collider* collider)
{
    return collider != nullptr ? collider->GetInstanceID() : 0;
}
} // namespace

const PhysicsScriptClasses& GetPhysicsScriptClasses()
{
    if (gPhysicsScriptClasses == nullptr)
    {
        LookUpPhysicsScriptClasses();
        // After a release the next call comes through here again; the check keeps the callbacks
        // from being registered twice.
        if (!IsScriptingClassCacheInitCallbackRegistered(&LookUpPhysicsScriptClasses))
            RegisterScriptingClassCacheCallbacks(&LookUpPhysicsScriptClasses, &ReleasePhysicsScriptClasses);
    }
    return *gPhysicsScriptClasses;
}

ScriptingObjectRef ConvertContactToCollision(const ContactRecord& record)
{
    const PhysicsScriptClasses& classes = GetPhysicsScriptClasses();
    if (classes.collision == nullptr)
        return nullptr;
    // The receiver is side 1 while flipped is set: it meets side 0.
    const bool flipped = record.flipped != 0;
    // With flipped at 1, bodies[0] and colliders[0] are handed over, the velocity keeps its sign
    // and the normals are negated. With flipped at 0 it is the reverse.
    const int other = flipped ? 0 : 1;
    CollisionFields fields;
    fields.impulse = record.totalImpulse;
    fields.relativeVelocity = flipped ? record.relativeVelocity : -record.relativeVelocity;
    fields.rigidbody = GetOrCreateScriptingObject(record.bodies[other]);
    fields.collider = GetOrCreateScriptingObject(record.colliders[other]);
    fields.contacts = nullptr;
    if (classes.contactPoint != nullptr)
    {
        const int count = static_cast<int>(record.points.size());
        // A record without points asks for an array of length 0. If the class is missing or no
        // array comes back, contacts stays null and the Collision is still made.
        fields.contacts = ScriptingArrayNew(classes.contactPoint, sizeof(ContactPointFields), count);
        for (int i = 0; fields.contacts != nullptr && i < count; ++i)
        {
            const ContactPointRecord& point = record.points[static_cast<size_t>(i)];
            ContactPointFields out;
            out.point = point.point;
            out.normal = flipped ? -point.normal : point.normal;
            // The point's two colliders are stored from side 0's view, so a flipped receiver swaps
            // them.
            out.thisColliderInstanceID = InstanceIDOf(flipped ? point.otherCollider : point.thisCollider);
            out.otherColliderInstanceID = InstanceIDOf(flipped ? point.thisCollider : point.otherCollider);
            std::memcpy(ScriptingArrayElementPtr(fields.contacts, i, sizeof(ContactPointFields)), &out, sizeof(out));
        }
    }
    ScriptingObjectRef collision = ScriptingObjectNew(classes.collision);
    if (collision == nullptr)
        return nullptr;
    std::memcpy(reinterpret_cast<char*>(collision) + kScriptingObjectHeaderSize, &fields, sizeof(fields));
    return collision;
}
