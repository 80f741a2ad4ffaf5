#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysX/PhysXCharacter.h"

class Object;

// What the physics system keeps for character controllers: one controller manager for
// the main scene, and the two callback objects every controller move is given. The
// character-controller component itself is not part of this engine.

// One hit of a controller's move, recorded for "OnControllerColliderHit".
struct ControllerHitRecord
{
    // The collider of a shape hit, or the other controller's component.
    Object* hit = nullptr;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    float moveDirection[3] = {0.0f, 0.0f, 0.0f};
    float moveLength = 0.0f;
};
static_assert(sizeof(ControllerHitRecord) == 48, "a hit record is 48 bytes");

// Records the shape and controller hits of a move when the moving controller's game
// object handles "OnControllerColliderHit"; obstacle hits are not recorded.
class ControllerHitReport : public physx::PxUserControllerHitReport
{
public:
    void onShapeHit(const physx::PxControllerShapeHit& hit) override;
    void onControllerHit(const physx::PxControllersHit& hit) override;
    void onObstacleHit(const physx::PxControllerObstacleHit&) override {}

    const std::vector<ControllerHitRecord>& GetHits() const { return m_Hits; }
    void ClearHits() { m_Hits.clear(); }

private:
    void Record(const physx::PxControllerHit& hit, Object* other);
    std::vector<ControllerHitRecord> m_Hits;
};

// Two controllers block each other unless the layer matrix keeps their game objects'
// layers apart, or their shapes' filter data do (layers, ignored pairs).
class ControllerFilterCallback : public physx::PxControllerFilterCallback
{
public:
    bool filter(const physx::PxController& a, const physx::PxController& b) override;
};

ControllerHitReport& GetControllerHitReport();
ControllerFilterCallback& GetControllerFilterCallback();

// The main scene's controller manager: made after the scene at start-up, made again
// after every new main scene, released before the scene at shutdown.
void CreateControllerManager();
void RecreateControllerManager();
void ReleaseControllerManager();
physx::PxControllerManager* GetControllerManager();
