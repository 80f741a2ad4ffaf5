#pragma once

// The managed half of the player's collision test: a script that records the first
// collision its OnCollisionEnter receives and, when asked (its body at rest), casts a ray
// down at it through Physics.Raycast. Kept apart from the engine's headers (the managed API has
// classes of the same names); objects cross as managed wrappers.
#include <cstdint>
#include <string>

#include "Platform/AotRuntime/AotCore.h"

namespace physics_collisions
{
aot::Class* CollisionProbeClass();
// Adds the probe to the game object of that managed wrapper; "ok" or what went wrong.
std::string AddCollisionProbe(System::Object* gameObject);

struct CollisionProbeState
{
    int32_t enters = 0;
    bool nullCollision = false;
    int32_t contacts = 0;
    float normal[3] = {0, 0, 0};
    int32_t otherColliderID = 0;   // Collision.collider
    int32_t contactOtherID = 0;    // the first contact's otherCollider
    int32_t contactThisID = 0;     // the first contact's thisCollider
    std::string otherName;         // Collision.gameObject's name
    bool cast = false;
    bool rayHit = false;
    int32_t rayColliderID = 0;
    float rayDistance = 0.0f;
};
const CollisionProbeState& GetCollisionProbeState();
// The probe casts its ray in its next Update.
void RequestCollisionProbeCast();

// A script that records each OnJointBreak its game object receives, with the force.
aot::Class* JointBreakProbeClass();
std::string AddJointBreakProbe(System::Object* gameObject);
struct JointBreakProbeState
{
    int32_t breaks = 0;
    float force = 0.0f;
};
const JointBreakProbeState& GetJointBreakProbeState();
} // namespace physics_collisions
