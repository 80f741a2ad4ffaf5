/*
 * Routes the UI raycasters' 3D and 2D queries to the scripts' physics through four static function
 * pointers. The two list queries pass straight through, while the two nearest-hit queries reduce a
 * full hit record to a bool and one number, which is written only on a hit.
 */
#include "Classes/Services/PhysicsServices.h"

#include <cstdint>

#include "Managed/TalvoEngine.UI/Raycasters.h"
#include "Managed/TalvoEngine/Physics.h"
#include "Managed/TalvoEngine/Physics2D.h"

namespace
{
// The UI's physics raycasters ask the scripts' physics queries.
aot::Array<TalvoEngine::RaycastHit>* UiRaycastAll(TalvoEngine::Ray ray, float length, int32_t layerMask)
{
    return TalvoEngine::Physics::RaycastAll(ray, length, layerMask);
}

bool UiRaycastNearest(TalvoEngine::Ray ray, float length, int32_t layerMask, float& distance)
{
    TalvoEngine::RaycastHit hit{};
    if (!TalvoEngine::Physics::Raycast(ray, hit, length, layerMask))
        return false;
    distance = hit.m_Distance;
    return true;
}

// The UI's 2D raycasters ask the scripts' 2D queries.
aot::Array<TalvoEngine::RaycastHit2D>* UiRayIntersectionAll2D(TalvoEngine::Ray ray, float length, int32_t layerMask)
{
    return TalvoEngine::Physics2D::GetRayIntersectionAll(ray, length, layerMask);
}

bool UiRaycastNearest2D(TalvoEngine::Vector2 origin, TalvoEngine::Vector2 direction, float length, int32_t layerMask,
                        float& fraction)
{
    const TalvoEngine::RaycastHit2D hit = TalvoEngine::Physics2D::Raycast(origin, direction, length, layerMask);
    // The 2D query returns its hit by value, so a miss shows as a null collider and not as a false
    // result.
    if (hit.m_Collider == nullptr)
        return false;
    // The 2D result is the hit's fraction, where the 3D query above hands back a distance.
    fraction = hit.m_Fraction;
    return true;
}
} // namespace

void InstallPhysicsServices()
{
    TalvoEngine::UI::PhysicsQueries::raycastAll = &UiRaycastAll;
    TalvoEngine::UI::PhysicsQueries::raycast = &UiRaycastNearest;
    TalvoEngine::UI::PhysicsQueries::rayIntersectionAll = &UiRayIntersectionAll2D;
    TalvoEngine::UI::PhysicsQueries::raycast2D = &UiRaycastNearest2D;
}

void RemovePhysicsServices()
{
    // Removal points the queries at functions that stand for no hit instead of null, so a
    // raycaster that still runs has something to call.
    TalvoEngine::UI::PhysicsQueries::raycastAll = &TalvoEngine::UI::PhysicsQueries::NoHits;
    TalvoEngine::UI::PhysicsQueries::raycast = &TalvoEngine::UI::PhysicsQueries::NoHit;
    TalvoEngine::UI::PhysicsQueries::rayIntersectionAll = &TalvoEngine::UI::PhysicsQueries::NoHits2D;
    TalvoEngine::UI::PhysicsQueries::raycast2D = &TalvoEngine::UI::PhysicsQueries::NoHit2D;
}
