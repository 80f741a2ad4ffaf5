/*
 * Keeps a process-wide list of live material records and copies their friction, bounce and combine
 * values into kit materials. A record enters the list when constructed; its destructor releases
 * the kit material and takes it out again. A record can outlive its kit material:
 * ReleasePhysicMaterialHandles drops the handles and lists the records, and AwakeAfterLoad on each
 * then makes a new one.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Physics/PhysicsManager.h"

using namespace physx;

namespace
{
std::vector<PhysicMaterialRecord*>& LiveMaterialRecords()
{
    // Built on first use, so a record constructed during static initialisation finds the list
    // ready.
    static std::vector<PhysicMaterialRecord*> records;
    return records;
}

// Modes 0 to 3 pass unchanged; -1 or 7 becomes average.
int32_t KitCombineMode(int32_t mode)
{
    return mode >= kPhysicMaterialCombineAverage && mode <= kPhysicMaterialCombineMaximum ? mode
                                                                                            : PxCombineMode::eAVERAGE;
}
} // namespace

PhysicMaterialRecord::PhysicMaterialRecord()
{
    LiveMaterialRecords().push_back(this);
}

PhysicMaterialRecord::~PhysicMaterialRecord()
{
    ReleasePhysXMaterial(*this);
    auto& records = LiveMaterialRecords();
    records.erase(std::remove(records.begin(), records.end(), this), records.end());
}

void PhysicMaterialRecord::AwakeAfterLoad(int32_t)
{
    // The restitution given here is provisional, since ApplyPhysicMaterial sets the real one
    // straight after.
    if (m_Material == nullptr)
        if (PxPhysics* sdk = GetPhysXSDK())
            m_Material = sdk->createMaterial(staticFriction, dynamicFriction, 0.0f);
    ApplyPhysicMaterial(*this, nullptr);
}

void ApplyPhysicMaterial(PhysicMaterialRecord& material, PxMaterial* target)
{
    if (target == nullptr)
        target = material.m_Material;
    if (target == nullptr)
        return;
    target->setDynamicFriction(material.dynamicFriction);
    target->setStaticFriction(material.staticFriction);
    // NaN is tested apart because std::clamp would hand it back unchanged; 1.7 becomes 1 and -0.2
    // becomes 0.
    target->setRestitution(std::isnan(material.bounciness) ? 0.0f : std::clamp(material.bounciness, 0.0f, 1.0f));
    target->setFrictionCombineMode(KitCombineMode(material.frictionCombine));
    target->setRestitutionCombineMode(KitCombineMode(material.bounceCombine));
}

void ApplyToDefaultPhysXMaterial(PhysicMaterialRecord& material)
{
    if (PxMaterial* first = GetPhysXDefaultMaterial())
        ApplyPhysicMaterial(material, first);
}

void ReleasePhysXMaterial(PhysicMaterialRecord& material)
{
    if (material.m_Material == nullptr)
        return;
    // The kit's materials go with the kit: only a running kit still holds this one.
    if (GetPhysXSDK() != nullptr)
        material.m_Material->release();
    // A null handle makes a second release do nothing and lets AwakeAfterLoad create a fresh
    // material.
    material.m_Material = nullptr;
}

const std::vector<PhysicMaterialRecord*>& GetPhysicMaterialRecords()
{
    return LiveMaterialRecords();
}

PhysicMaterialRecord* FindPhysicMaterialRecord(int32_t instanceID)
{
    // Records without an asset carry ID 0, so a search for 0 would find one of those.
    if (instanceID == 0)
        return nullptr;
    for (PhysicMaterialRecord* record : LiveMaterialRecords())
        if (record->instanceID == instanceID)
            return record;
    return nullptr;
}

void ReleasePhysicMaterialHandles(std::vector<PhysicMaterialRecord*>& released)
{
    released = LiveMaterialRecords();
    for (PhysicMaterialRecord* record : released)
        ReleasePhysXMaterial(*record);
}
