/*
 * Pins down how the cache turns a position and a direction into a key, and how entries behave
 * under that key. The first tests call the static steps on their own: the face, the voxel, then
 * the key that hashes the voxel and xors in the face. The others go through Insert and Lookup,
 * each on its own cache, and cover overwriting, misses, the marker key, growth, refused voxel
 * sizes and Clear.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "Runtime/Core/Containers/CollisionVoxelCache.h"
#include "Runtime/Core/Containers/MurmurHash.h"

namespace
{
CollisionVoxelCache::Plane MakePlane(float x, float y, float z, float distance)
{
    CollisionVoxelCache::Plane plane;
    plane.normal = Vector3f(x, y, z);
    plane.distance = distance;
    return plane;
}
} // namespace

TEST(CollisionVoxelCache, FaceIsTheDominantSignedAxis)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f direction;
        int face;
    };
    // Faces 0 to 5 stand for +x, -x, +y, -y, +z, -z. Ties go to the earlier axis: (0, 1, 1) gives
    // 2 and (1, 1, 1) gives 0. The zero vector has no x above 0 and lands on 1, while a NaN x
    // lands on 3.
    const Case cases[] = {
        {Vector3f(0, 0, 0), 1},     {Vector3f(0, 1, 1), 2},  {Vector3f(0, 0.5f, 1), 4}, {Vector3f(-2, 1, 1), 1},
        {Vector3f(3, -1, 2), 0},    {Vector3f(1, -5, 2), 3}, {Vector3f(0, 1, -3), 5},   {Vector3f(1, 1, 1), 0},
        {Vector3f(0, -1, -1), 3},   {Vector3f(nan, 0, 0), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollisionVoxelCache::ComputeFace(c.direction), c.face)
            << c.direction.x << ", " << c.direction.y << ", " << c.direction.z;
}

TEST(CollisionVoxelCache, VoxelsAreFourTimesTallerThanWide)
{
    struct Case
    {
        Vector3f position;
        float size;
        int32_t x, y, z;
    };
    // Coordinates round down, not toward zero: at size 0.5 a voxel is 2 tall, so y = -0.5 gives
    // -0.25 and then -1, and z = 2.6 gives 5.2 and then 5. The 1e30 case expects clamping to the
    // int32 limits.
    const Case cases[] = {
        {Vector3f(0.5f, 3.9f, 0.5f), 1.0f, 0, 0, 0}, {Vector3f(0.9f, 0.1f, 0.9f), 1.0f, 0, 0, 0},
        {Vector3f(-0.1f, 0, 0), 1.0f, -1, 0, 0},     {Vector3f(0, 4.0f, 0), 1.0f, 0, 1, 0},
        {Vector3f(1.0f, -0.5f, 2.6f), 0.5f, 2, -1, 5}, {Vector3f(1e30f, -1e30f, 0), 1.0f, INT32_MAX, INT32_MIN, 0},
    };
    for (const Case& c : cases)
    {
        const CollisionVoxelCache::VoxelCoordinates v = CollisionVoxelCache::ComputeVoxel(c.position, c.size);
        EXPECT_EQ(v.x, c.x);
        EXPECT_EQ(v.y, c.y);
        EXPECT_EQ(v.z, c.z);
    }
}

TEST(CollisionVoxelCache, KeyIsTheVoxelHashWithTheFaceMixedIn)
{
    // At size 1, x = 3.5 gives 3, y = -5 over the height 4 gives -1.25 and then -2, and z = 7.1
    // gives 7. Direction (0, 0, -1) is face 5, the value xored in below.
    const int32_t coordinates[3] = {3, -2, 7};
    const uint64_t hash = MurmurHash64A(coordinates, 12, 0xdeadbeef186726feULL);
    EXPECT_EQ(CollisionVoxelCache::ComputeKey(Vector3f(3.5f, -5.0f, 7.1f), Vector3f(0, 0, -1), 1.0f), hash ^ 5u);

    const int32_t maxima[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    const int32_t zeros[3] = {0, 0, 0};
    EXPECT_EQ(CollisionVoxelCache::EmptyKey(), MurmurHash64A(maxima, 12, 0xdeadbeef186726feULL));
    EXPECT_EQ(CollisionVoxelCache::DeletedKey(), MurmurHash64A(zeros, 12, 0xdeadbeef186726feULL));
}

TEST(CollisionVoxelCache, InsertOverwritesAndLookupCopiesOut)
{
    CollisionVoxelCache cache;
    EXPECT_EQ(cache.BucketCount(), 32u);

    const Vector3f up(0, 1, 0);
    EXPECT_TRUE(cache.Insert(Vector3f(5.5f, 3.9f, 5.5f), up, MakePlane(0, 1, 0, 2), 11, 12, 1.0f));
    // Heights 3.9 and 0.1 both fall in y voxel 0, so this call replaces the plane and both values
    // of the first.
    EXPECT_TRUE(cache.Insert(Vector3f(5.9f, 0.1f, 5.9f), up, MakePlane(1, 0, 0, 3), 21, 22, 1.0f));
    EXPECT_EQ(cache.Size(), 1u); // same voxel, same face

    CollisionVoxelCache::Plane plane;
    int32_t value1 = 0;
    int32_t value2 = 0;
    // The direction differs from the stored one, but +y is still dominant in (0, 2, 1), so the
    // same entry is found.
    ASSERT_TRUE(cache.Lookup(Vector3f(5.1f, 2.0f, 5.1f), Vector3f(0, 2, 1), plane, value1, value2, 1.0f));
    EXPECT_EQ(plane.normal, Vector3f(1, 0, 0));
    EXPECT_EQ(plane.distance, 3.0f);
    EXPECT_EQ(value1, 21);
    EXPECT_EQ(value2, 22);

    // Another face of the same voxel is another entry; a miss leaves the outputs alone.
    CollisionVoxelCache::Plane untouched = MakePlane(9, 9, 9, 9);
    int32_t keep1 = -7;
    int32_t keep2 = -8;
    EXPECT_FALSE(cache.Lookup(Vector3f(5.5f, 1, 5.5f), Vector3f(0, -1, 0), untouched, keep1, keep2, 1.0f));
    EXPECT_EQ(untouched.distance, 9.0f);
    EXPECT_EQ(keep1, -7);
    EXPECT_EQ(keep2, -8);
}

TEST(CollisionVoxelCache, OriginVoxelIsCachedLikeAnyOther)
{
    // Voxel (0, 0, 0) with face 0 hashes to exactly the deleted marker key.
    CollisionVoxelCache cache;
    const Vector3f position(0.2f, 0.3f, 0.4f);
    const Vector3f right(1, 0, 0);
    EXPECT_TRUE(cache.Insert(position, right, MakePlane(-1, 0, 0, 0.5f), 1, 2, 1.0f));
    CollisionVoxelCache::Plane plane;
    int32_t value1 = 0;
    int32_t value2 = 0;
    ASSERT_TRUE(cache.Lookup(position, right, plane, value1, value2, 1.0f));
    EXPECT_EQ(plane.distance, 0.5f);
    EXPECT_EQ(value1, 1);
    EXPECT_EQ(value2, 2);
    EXPECT_EQ(cache.Size(), 1u);
}

TEST(CollisionVoxelCache, ManyVoxelsAndBadVoxelSizes)
{
    CollisionVoxelCache cache;
    // Voxel (i, 0, -i) is different for each i, so nothing is overwritten and the table has to
    // grow.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(cache.Insert(Vector3f(float(i), 0, float(-i)), Vector3f(0, 0, 1), MakePlane(0, 0, 1, float(i)), i, -i,
                                 1.0f));
    EXPECT_EQ(cache.Size(), 300u);
    EXPECT_GE(cache.BucketCount(), 1024u);
    for (int i = 0; i < 300; ++i)
    {
        CollisionVoxelCache::Plane plane;
        int32_t value1 = 0;
        int32_t value2 = 0;
        // The shifted position stays in the inserted voxel: -i + 0.5 rounds down to -i, and height
        // 1 is below 4.
        ASSERT_TRUE(cache.Lookup(Vector3f(i + 0.5f, 1, -i + 0.5f), Vector3f(0, 0, 1), plane, value1, value2, 1.0f));
        EXPECT_EQ(value1, i);
    }

    CollisionVoxelCache::Plane plane;
    int32_t value1 = 0;
    int32_t value2 = 0;
    EXPECT_FALSE(cache.Insert(Vector3f(1, 1, 1), Vector3f(1, 0, 0), plane, 1, 1, 0.0f));
    EXPECT_FALSE(cache.Insert(Vector3f(1, 1, 1), Vector3f(1, 0, 0), plane, 1, 1, -1.0f));
    EXPECT_FALSE(cache.Lookup(Vector3f(1, 1, 1), Vector3f(1, 0, 0), plane, value1, value2, 0.0f));

    // Clear also gives up the grown table: the bucket count returns to the 32 of a new cache.
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(cache.BucketCount(), 32u);
}
