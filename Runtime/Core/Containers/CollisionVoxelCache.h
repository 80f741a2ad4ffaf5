#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Math/Vector3.h"

// A cache of collision planes found by earlier world queries, keyed by the voxel a
// position falls into and the dominant axis direction of the movement. Voxels are
// four times taller than wide. Only a 64-bit hash of the voxel is kept, so two
// voxels whose keys collide share one entry.
// The 16-byte payload: a plane.
struct CollisionVoxelPlane
{
    Vector3f normal;
    float distance = 0.0f;
};

struct CollisionVoxelEntry
{
    CollisionVoxelPlane plane;
    int32_t value1 = 0;
    int32_t value2 = 0;
};

class CollisionVoxelCache
{
public:
    using Plane = CollisionVoxelPlane;
    using Entry = CollisionVoxelEntry;

    static constexpr uint64_t kSeed = 0xdeadbeef186726feULL;

    CollisionVoxelCache();

    // Stores the plane and values for the voxel and face of (position, direction),
    // overwriting what was there. False only for a voxel size that is not positive
    // or when memory ran out.
    bool Insert(const Vector3f& position, const Vector3f& direction, const Plane& plane, int32_t value1, int32_t value2,
                float voxelSize);
    // Copies out what is stored for (position, direction); false, and the outputs
    // untouched, when nothing is.
    bool Lookup(const Vector3f& position, const Vector3f& direction, Plane& plane, int32_t& value1, int32_t& value2,
                float voxelSize) const;

    void Clear() { m_Map.clear(); }
    size_t Size() const { return m_Map.size(); }
    size_t BucketCount() const { return m_Map.bucket_count(); }

    // Exposed for tests and tools.
    struct VoxelCoordinates
    {
        int32_t x, y, z;
    };
    static VoxelCoordinates ComputeVoxel(const Vector3f& position, float voxelSize);
    static int ComputeFace(const Vector3f& direction);
    static uint64_t HashVoxel(const VoxelCoordinates& voxel);
    static uint64_t ComputeKey(const Vector3f& position, const Vector3f& direction, float voxelSize);
    static uint64_t EmptyKey();
    static uint64_t DeletedKey();

private:
    // Buckets are chosen by the key's high word (the low bits carry the face).
    struct HighWordHash
    {
        size_t operator()(uint64_t key) const { return static_cast<size_t>(key >> 32); }
    };

    DenseHashMap<uint64_t, Entry, HighWordHash> m_Map;
};
