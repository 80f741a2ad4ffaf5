#include "Runtime/Core/Containers/CollisionVoxelCache.h"

#include <cmath>
#include <limits>

#include "Runtime/Core/Containers/MurmurHash.h"

static_assert(sizeof(CollisionVoxelCache::Plane) == 16, "the payload is 16 bytes");
static_assert(sizeof(CollisionVoxelCache::VoxelCoordinates) == 12, "voxel coordinates hash as 12 bytes");

namespace
{
// floor() then int32, saturating: positions far out (or not numbers) must not
// make the conversion undefined.
int32_t FloorToInt32(float value)
{
    const float f = std::floor(value);
    if (std::isnan(f))
        return 0;
    if (f <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    if (f >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(f);
}

// A key computed from real data can equal one of the map's marker keys (the origin
// voxel with face 0 hashes to exactly the deleted marker). Such a key is moved to a
// neighbour value outside the face bits, which at worst shares an entry with some
// other voxel, as any hash collision does.
uint64_t AvoidMarkers(uint64_t key)
{
    const uint64_t emptyKey = CollisionVoxelCache::EmptyKey();
    const uint64_t deletedKey = CollisionVoxelCache::DeletedKey();
    while (key == emptyKey || key == deletedKey)
        key ^= 0x8;
    return key;
}
} // namespace

CollisionVoxelCache::VoxelCoordinates CollisionVoxelCache::ComputeVoxel(const Vector3f& position, float voxelSize)
{
    return {FloorToInt32(position.x / voxelSize), FloorToInt32(position.y / (4.0f * voxelSize)),
            FloorToInt32(position.z / voxelSize)};
}

int CollisionVoxelCache::ComputeFace(const Vector3f& d)
{
    const float ax = std::fabs(d.x);
    const float ay = std::fabs(d.y);
    const float az = std::fabs(d.z);
    if (ay <= ax && az <= ax)
        return d.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return d.y > 0.0f ? 2 : 3;
    return d.z > 0.0f ? 4 : 5;
}

uint64_t CollisionVoxelCache::HashVoxel(const VoxelCoordinates& voxel)
{
    const int32_t coordinates[3] = {voxel.x, voxel.y, voxel.z};
    return MurmurHash64A(coordinates, sizeof(coordinates), kSeed);
}

uint64_t CollisionVoxelCache::EmptyKey()
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    static const uint64_t key = HashVoxel({kMax, kMax, kMax});
    return key;
}

uint64_t CollisionVoxelCache::DeletedKey()
{
    static const uint64_t key = HashVoxel({0, 0, 0});
    return key;
}

uint64_t CollisionVoxelCache::ComputeKey(const Vector3f& position, const Vector3f& direction, float voxelSize)
{
    const uint64_t key = HashVoxel(ComputeVoxel(position, voxelSize)) ^ static_cast<uint64_t>(ComputeFace(direction));
    return AvoidMarkers(key);
}

CollisionVoxelCache::CollisionVoxelCache() : m_Map(0, kMemSTL)
{
    m_Map.SetEmptyKey(EmptyKey());
    m_Map.SetDeletedKey(DeletedKey());
}

bool CollisionVoxelCache::Insert(const Vector3f& position, const Vector3f& direction, const Plane& plane, int32_t value1,
                                 int32_t value2, float voxelSize)
{
    if (!(voxelSize > 0.0f))
        return false;
    const uint64_t key = ComputeKey(position, direction, voxelSize);
    Entry entry;
    entry.plane = plane;
    entry.value1 = value1;
    entry.value2 = value2;
    auto result = m_Map.insert_or_assign(key, entry);
    return result.first != m_Map.end();
}

bool CollisionVoxelCache::Lookup(const Vector3f& position, const Vector3f& direction, Plane& plane, int32_t& value1,
                                 int32_t& value2, float voxelSize) const
{
    if (!(voxelSize > 0.0f))
        return false;
    auto it = m_Map.find(ComputeKey(position, direction, voxelSize));
    if (it == m_Map.end())
        return false;
    plane = it->second.plane;
    value1 = it->second.value1;
    value2 = it->second.value2;
    return true;
}
