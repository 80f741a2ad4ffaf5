#include "Classes/Services/PhysicsServices.h"

#include <cstdint>

#include "Managed/TalvoEngine.UI/Raycasters.h"
#include "Managed/TalvoEngine/Physics.h"
#include "Managed/TalvoEngine/Physics2D.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Physics/PhysicsHooks.h"
#include "Runtime/Physics2D/Physics2DManager.h"

namespace
{
// 3D physics puts its step, write-back, interpolation and cloth frame in the loop's
// physics places when its kit starts, and takes them out when it stops.
void InstallPhysicsLoopHooks(const PhysicsLoopHooks& physics)
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.physicsFirstFixedStep = physics.beforeFixedSteps;
    hooks.physicsFixedStep = physics.fixedStep;
    hooks.physicsAfterFixedSteps = physics.afterFixedSteps;
    hooks.physicsAfterAudio = physics.lateFrame;
}

// 2D physics steps its world in the fixed steps and interpolates after them.
void InstallPhysics2DLoopHooks(const Physics2DLoopHooks& physics)
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.physics2DFixedStep = physics.fixedStep;
    hooks.physics2DAfterFixedSteps = physics.afterFixedSteps;
}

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
    if (hit.m_Collider == nullptr)
        return false;
    fraction = hit.m_Fraction;
    return true;
}
} // namespace

void InstallPhysicsServices()
{
    SetPhysicsHookInstaller(&InstallPhysicsLoopHooks);
    SetPhysics2DHookInstaller(&InstallPhysics2DLoopHooks);
    TalvoEngine::UI::PhysicsQueries::raycastAll = &UiRaycastAll;
    TalvoEngine::UI::PhysicsQueries::raycast = &UiRaycastNearest;
    TalvoEngine::UI::PhysicsQueries::rayIntersectionAll = &UiRayIntersectionAll2D;
    TalvoEngine::UI::PhysicsQueries::raycast2D = &UiRaycastNearest2D;
}

void RemovePhysicsServices()
{
    SetPhysicsHookInstaller(nullptr);
    SetPhysics2DHookInstaller(nullptr);
    TalvoEngine::UI::PhysicsQueries::raycastAll = &TalvoEngine::UI::PhysicsQueries::NoHits;
    TalvoEngine::UI::PhysicsQueries::raycast = &TalvoEngine::UI::PhysicsQueries::NoHit;
    TalvoEngine::UI::PhysicsQueries::rayIntersectionAll = &TalvoEngine::UI::PhysicsQueries::NoHits2D;
    TalvoEngine::UI::PhysicsQueries::raycast2D = &TalvoEngine::UI::PhysicsQueries::NoHit2D;
}
