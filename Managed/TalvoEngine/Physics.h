#pragma once

// The script API of 3D physics: ray queries, script moves of rigid bodies and a
// collider's rigid body. Every member is an internal-call wrapper.

#include "Managed/TalvoEngine/Geometry.h"
#include "Managed/TalvoEngine/Quaternion.h"
#include "Managed/TalvoEngine/RaycastHit.h"

namespace TalvoEngine
{
class Rigidbody : public Component
{
    AOT_CLASS(Rigidbody, Component)
    Rigidbody() {}

    // Moves a kinematic body to the position by the next step (others at once).
    void MovePosition(Vector3 position);
    void MoveRotation(Quaternion rotation);
};

class Physics : public System::Object
{
    AOT_CLASS(Physics, System::Object)
    Physics() {}

    static constexpr int32_t kDefaultRaycastLayers = -5; // every layer but "Ignore Raycast"

    // The nearest hit along the ray; the direction need not be normalised (a direction
    // of length 1e-5 or less hits nothing).
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int32_t layerMask,
                        QueryTriggerInteraction queryTriggerInteraction);
    static bool Raycast(Ray ray, RaycastHit& hit, float maxDistance, int32_t layerMask);
    // Every hit along the ray, in no particular order.
    static aot::Array<RaycastHit>* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                              QueryTriggerInteraction queryTriggerInteraction);
    static aot::Array<RaycastHit>* RaycastAll(Ray ray, float maxDistance, int32_t layerMask);
};
} // namespace TalvoEngine
