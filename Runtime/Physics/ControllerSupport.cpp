/*
 * Holds the single controller manager and the two shared callback objects for controller moves.
 * Hits go through Record into a list that grows until ClearHits is called, and the filter decides
 * whether two controllers block each other. Both find the game object through the controller's
 * user data, which must therefore point to a Component or be null.
 */
#include "Runtime/Physics/ControllerSupport.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"

using namespace physx;

namespace
{
PxControllerManager* gControllerManager = nullptr;

GameObject* GameObjectOfController(const PxController& controller)
{
    Component* component = static_cast<Component*>(controller.getUserData());
    return component != nullptr ? component->GetGameObjectPtr() : nullptr;
}

bool FirstShapeFilterData(const PxController& controller, PxFilterData& data)
{
    PxRigidDynamic* actor = controller.getActor();
    PxShape* shape = nullptr;
    // Asks for one shape only, starting at index 0; on failure the caller's data stay untouched.
    if (actor == nullptr || actor->getShapes(&shape, 1, 0) == 0 || shape == nullptr)
        return false;
    data = shape->getSimulationFilterData();
    return true;
}
} // namespace

void ControllerHitReport::Record(const PxControllerHit& hit, Object* other)
{
    if (hit.controller == nullptr)
        return;
    GameObject* go = GameObjectOfController(*hit.controller);
    // Checked before the record is built, so objects that do not handle the message add nothing to
    // the list.
    if (go == nullptr || !go->WillHandleMessage(kOnControllerColliderHit))
        return;
    ControllerHitRecord record;
    record.hit = other;
    record.position[0] = static_cast<float>(hit.worldPos.x);
    record.position[1] = static_cast<float>(hit.worldPos.y);
    record.position[2] = static_cast<float>(hit.worldPos.z);
    record.normal[0] = hit.worldNormal.x;
    record.normal[1] = hit.worldNormal.y;
    record.normal[2] = hit.worldNormal.z;
    record.moveDirection[0] = hit.dir.x;
    record.moveDirection[1] = hit.dir.y;
    record.moveDirection[2] = hit.dir.z;
    record.moveLength = hit.length;
    m_Hits.push_back(record);
}

void ControllerHitReport::onShapeHit(const PxControllerShapeHit& hit)
{
    Record(hit, hit.shape != nullptr ? static_cast<Object*>(hit.shape->userData) : nullptr);
}

void ControllerHitReport::onControllerHit(const PxControllersHit& hit)
{
    Record(hit, hit.other != nullptr ? static_cast<Object*>(hit.other->getUserData()) : nullptr);
}

bool ControllerFilterCallback::filter(const PxController& a, const PxController& b)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    GameObject* goA = GameObjectOfController(a);
    GameObject* goB = GameObjectOfController(b);
    if (manager != nullptr && goA != nullptr && goB != nullptr)
    {
        const SettingsVector<uint32_t>& matrix = manager->GetLayerCollisionMatrix();
        const uint32_t layerA = goA->GetLayer(), layerB = goB->GetLayer();
        // A clear bit in row layerA keeps the two apart: for layerB 5 the tested bit is 0x20. A
        // layer past the end of the matrix skips this test and leaves the decision to the shapes'
        // filter data below.
        if (layerA < matrix.size() && (matrix[layerA] & (1u << (layerB & 31u))) == 0)
            return false;
    }
    PxFilterData dataA, dataB;
    // When either controller has no actor or shape there is nothing more to compare, and the two
    // block each other.
    if (!FirstShapeFilterData(a, dataA) || !FirstShapeFilterData(b, dataB))
        return true;
    return !GetIgnoreLayerCollision3D(dataA.word0 & 0xFF, dataB.word0 & 0xFF) && !IsIgnoredPair3D(dataA, dataB);
}

ControllerHitReport& GetControllerHitReport()
{
    static ControllerHitReport report;
    return report;
}

ControllerFilterCallback& GetControllerFilterCallback()
{
    static ControllerFilterCallback filter;
    return filter;
}

void CreateControllerManager()
{
    if (PxScene* scene = GetPhysXScene())
        gControllerManager = PxCreateControllerManager(*scene);
}

void RecreateControllerManager()
{
    // Replaces an existing manager only; if none was made, none is made here.
    if (gControllerManager == nullptr)
        return;
    gControllerManager->release();
    // Cleared before the new one is made, since CreateControllerManager leaves the pointer alone
    // when there is no scene.
    gControllerManager = nullptr;
    CreateControllerManager();
}

void ReleaseControllerManager()
{
    if (gControllerManager != nullptr)
        gControllerManager->release();
    gControllerManager = nullptr;
}

PxControllerManager* GetControllerManager()
{
    return gControllerManager;
}
