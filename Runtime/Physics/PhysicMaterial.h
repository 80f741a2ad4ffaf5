#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysX/PhysX.h"

// How two materials' values combine where they meet (the kit's numbering: the mode of
// higher value wins).
enum PhysicMaterialCombine : int32_t
{
    kPhysicMaterialCombineAverage = 0,
    kPhysicMaterialCombineMinimum = 1,
    kPhysicMaterialCombineMultiply = 2,
    kPhysicMaterialCombineMaximum = 3,
};

// What a physic material gives the kit. This engine registers no physic-material class:
// the operations take this record, which a material asset keeps and which knows its own
// kit material. Every live record is known to the physics module, so that a scene rebuild
// and shutdown can release and re-apply their kit materials.
class PhysicMaterialRecord
{
public:
    PhysicMaterialRecord();
    ~PhysicMaterialRecord();
    PhysicMaterialRecord(const PhysicMaterialRecord&) = delete;
    PhysicMaterialRecord& operator=(const PhysicMaterialRecord&) = delete;

    // Makes the record's kit material when the kit runs and has none, then applies it.
    void AwakeAfterLoad(int32_t mode);
    physx::PxMaterial* GetPhysXMaterial() const { return m_Material; }

    // The instance ID of the material asset that holds the record (0: none); settings name
    // their default material by it.
    int32_t instanceID = 0;
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0.0f;
    int32_t frictionCombine = kPhysicMaterialCombineAverage;
    int32_t bounceCombine = kPhysicMaterialCombineAverage;

private:
    friend void ReleasePhysXMaterial(PhysicMaterialRecord& material);
    friend void ApplyPhysicMaterial(PhysicMaterialRecord& material, physx::PxMaterial* target);
    physx::PxMaterial* m_Material = nullptr;
};

// The friction values, the bounciness clamped to [0, 1] and both combine modes (out of
// range: average) into the kit material, or into the record's own when target is null.
void ApplyPhysicMaterial(PhysicMaterialRecord& material, physx::PxMaterial* target = nullptr);
// The same into the kit's first material, the default of shapes without one.
void ApplyToDefaultPhysXMaterial(PhysicMaterialRecord& material);
// Releases the record's own kit material.
void ReleasePhysXMaterial(PhysicMaterialRecord& material);

// The live records (in the order they were made).
const std::vector<PhysicMaterialRecord*>& GetPhysicMaterialRecords();
PhysicMaterialRecord* FindPhysicMaterialRecord(int32_t instanceID);
// Releases every live record's kit material; the records are listed in released.
void ReleasePhysicMaterialHandles(std::vector<PhysicMaterialRecord*>& released);
