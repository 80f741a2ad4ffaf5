/*
 * Checks how objects receive instance IDs, how the map from ID to object stores them, and how
 * look-ups and PPtr references resolve through it. The fixture-based tests mostly create real
 * objects, which enter themselves in the shared map, and then query by ID; the InstanceIDMapTest
 * cases build a map of their own and need no object model. Expected IDs and bucket counts are
 * exact, so a change to the ID step, the starting counter or the resize thresholds fails here.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

using namespace objects_test;

namespace
{
class InstanceIDTest : public ObjectModelTest
{
};

TEST_F(InstanceIDTest, RuntimeIDsCountDownByTwoAndJumpPastTheLowRange)
{
    Camera* first = Create<Camera>();
    Camera* second = Create<Camera>();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetInstanceID(), -12);
    EXPECT_EQ(second->GetInstanceID(), -14);

    // What loading the global managers does: persistent IDs from 10000, runtime from -10000.
    PersistentManager* manager = CreatePathNamePersistentManager();
    manager->ReserveInstanceIDRanges();
    EXPECT_GE(manager->GetPersistentInstanceIDCounter(), 10000);
    // The moved counter outlives the manager: the first ID taken after its destruction is -10002,
    // one step of two past -10000.
    DestroyPersistentManager();
    EXPECT_EQ(TakeRuntimeInstanceID(), -10002);
    EXPECT_EQ(Create<Light>()->GetInstanceID(), -10004);

    // Once past -10000 the reservation leaves the counter alone.
    ReserveLowRuntimeInstanceIDs();
    EXPECT_EQ(TakeRuntimeInstanceID(), -10006);
}

TEST_F(InstanceIDTest, RuntimeIDsAreNeverTheMapMarkers)
{
    for (int i = 0; i < 8; ++i)
    {
        int32_t id = TakeRuntimeInstanceID();
        EXPECT_LT(id, -2);
        // In C++ the remainder takes the sign of the dividend, so an odd negative ID would give -1
        // here and fail the comparison.
        EXPECT_EQ(id % 2, 0);
    }
}

TEST(InstanceIDMapTest, GrowsAtHalfAndShrinksBelowAFifth)
{
    InstanceIDMap map;
    EXPECT_EQ(map.bucket_count(), 131072u);

    int dummy = 0;
    // The pointer is only a token. It really addresses an int, so this test holds only while the
    // map stores values without dereferencing them.
    Object* value = reinterpret_cast<Object*>(&dummy);
    // Half of 131072 is 65536, so this loop fills the map exactly to its limit without growing it.
    // The 65537th insertion below crosses the limit and doubles the table to 262144.
    for (int32_t i = 1; i <= 65536; ++i)
        ASSERT_TRUE(map.Insert(i * 2, value));
    EXPECT_EQ(map.bucket_count(), 131072u);
    ASSERT_TRUE(map.Insert(65537 * 2, value));
    EXPECT_EQ(map.bucket_count(), 262144u);
    EXPECT_EQ(map.size(), 65537u);

    // Leave fewer than a fifth of the buckets live; the next insertion shrinks.
    for (int32_t i = 1; i <= 65537; ++i)
        ASSERT_EQ(map.erase(i * 2), 1u);
    EXPECT_EQ(map.bucket_count(), 262144u);
    // Erasing leaves all 262144 buckets in place, because resizing is left to insertion. This
    // single insertion finds no live entries and takes the table straight down to 32 buckets.
    ASSERT_TRUE(map.Insert(7, value));
    EXPECT_EQ(map.bucket_count(), 32u);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.Find(7), value);
}

TEST(InstanceIDMapTest, InsertReusesTheFirstDeletedSlotAndKeepsEarlierEntries)
{
    InstanceIDMap map(0);
    int a = 0, b = 0;
    Object* objectA = reinterpret_cast<Object*>(&a);
    Object* objectB = reinterpret_cast<Object*>(&b);

    ASSERT_TRUE(map.Insert(-12, objectA));
    EXPECT_FALSE(map.Insert(-12, objectB));
    EXPECT_EQ(map.Find(-12), objectA);

    // The marker IDs are never stored.
    EXPECT_FALSE(map.Insert(kInstanceIDMapEmptyKey, objectA));
    EXPECT_FALSE(map.Insert(kInstanceIDMapDeletedKey, objectA));
    EXPECT_EQ(map.Find(kInstanceIDMapEmptyKey), nullptr);

    ASSERT_TRUE(map.Insert(-14, objectA));
    ASSERT_EQ(map.erase(-12), 1u);
    // The used count includes deleted slots: one live entry plus one deleted makes 2. If -12 takes
    // the deleted slot again the count stays at 2, whereas a fresh slot would raise it to 3.
    size_t used = map.GetUsedSlotCount();
    EXPECT_EQ(map.GetDeletedCount(), 1u);
    // A pending shrink runs first on the next insertion but cannot go below 32 buckets,
    // so the deleted slot is still there for -12 to take again.
    ASSERT_TRUE(map.Insert(-12, objectB));
    EXPECT_EQ(map.Find(-12), objectB);
    EXPECT_EQ(map.Find(-14), objectA);
    EXPECT_LE(map.GetUsedSlotCount(), used);
    EXPECT_EQ(map.GetDeletedCount(), 0u);
}

TEST_F(InstanceIDTest, RegisteringAnIDTwiceKeepsTheFirstObject)
{
    // Passing an explicit ID bypasses the runtime counter, which lets two objects claim 5000. The
    // second is still created and returned, but the map keeps naming the first.
    Camera* first =
        static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 5000, kMemBaseObject, kCreateObjectDefault));
    Camera* second =
        static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 5000, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FindObjectInMap(5000), first);

    // Destroying the unfound twin must not take the first object's entry with it.
    DestroyObject(second);
    EXPECT_EQ(FindObjectInMap(5000), first);
}

TEST_F(InstanceIDTest, TheRemovalCountMovesWhenAnEntryLeavesTheMap)
{
    const uint32_t start = GetObjectMapRemovalCount();
    Camera* camera = Create<Camera>();
    Camera* twin =
        static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, camera->GetInstanceID(), kMemBaseObject,
                                                 kCreateObjectDefault));
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(FindObjectInMap(camera->GetInstanceID()), camera);
    // Creations and look-ups leave every ID naming what it named.
    EXPECT_EQ(GetObjectMapRemovalCount(), start);

    // The unfound twin takes no entry with it; the camera does.
    DestroyObject(twin);
    EXPECT_EQ(GetObjectMapRemovalCount(), start);
    DestroyObject(camera);
    // Only a difference from the starting value is required, so the size of the step is not part
    // of what callers may rely on.
    EXPECT_NE(GetObjectMapRemovalCount(), start);
}

TEST_F(InstanceIDTest, LookupsByIDAndClearLoadedIDs)
{
    Camera* camera = Create<Camera>();
    int32_t id = camera->GetInstanceID();

    EXPECT_EQ(LookupObjectByInstanceID(0, kLookupMayLoad), nullptr);
    EXPECT_EQ(LookupObjectByInstanceID(id, kLookupMayLoad), camera);
    EXPECT_EQ(LookupObjectByInstanceID(id, kLookupNeverLoad), camera);
    // An ID only a file could hold: nothing is loaded.
    EXPECT_EQ(LookupObjectByInstanceID(4242, kLookupNeverLoad), nullptr);
    EXPECT_EQ(LoadPersistentObject(-12), nullptr);
    EXPECT_TRUE(IsInstanceIDAvailable(id));
    EXPECT_FALSE(IsInstanceIDAvailable(4242));

    // Loaded IDs are overwritten with 0 in place, duplicates included, while 4242 names no loaded
    // object and stays. The camera itself is untouched, which is why it can still be destroyed by
    // ID below.
    int32_t ids[] = {id, 4242, 0, id};
    ClearLoadedInstanceIDs(ids, 4);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 4242);
    EXPECT_EQ(ids[3], 0);
    ClearLoadedInstanceIDs(ids, 0);

    DestroyObjectByInstanceID(id);
    EXPECT_EQ(FindObjectInMap(id), nullptr);
    EXPECT_EQ(GetLoadedObjectCount(), 0u);
}

TEST_F(InstanceIDTest, ReadsOfReferencesResolveOnEitherThread)
{
    Camera* camera = Create<Camera>();
    // For an ID already in the map, both values of the flag must give the same object.
    EXPECT_EQ(ResolveInstanceIDForRead(camera->GetInstanceID(), false), camera);
    EXPECT_EQ(ResolveInstanceIDForRead(camera->GetInstanceID(), true), camera);
    EXPECT_EQ(ResolveInstanceIDForRead(0, true), nullptr);

    LocalPPtrIdentifier none = InstanceIDToLocalPPtrIdentifier(0);
    EXPECT_EQ(none.m_FileID, 0);
    EXPECT_EQ(none.m_PathID, 0);
    EXPECT_EQ(LocalPPtrIdentifierToInstanceID(LocalPPtrIdentifier()), 0);
}

TEST_F(InstanceIDTest, PPtrResolvesThroughTheMapAndChecksTheClass)
{
    Camera* camera = Create<Camera>();
    // A reference can be built from an object or from a bare ID. The class is checked on
    // conversion: Camera derives from Behaviour, so that reference resolves, while Transform is
    // unrelated and yields null.
    PPtr<Camera> cameraRef(camera);
    PPtr<Behaviour> behaviourRef(camera->GetInstanceID());
    PPtr<Transform> wrongClass(camera->GetInstanceID());
    PPtr<Camera> null;

    EXPECT_EQ(static_cast<Camera*>(cameraRef), camera);
    EXPECT_EQ(static_cast<Behaviour*>(behaviourRef), camera);
    EXPECT_EQ(static_cast<Transform*>(wrongClass), nullptr);
    EXPECT_EQ(static_cast<Camera*>(null), nullptr);

    DestroyObject(camera);
    // The reference holds no usable pointer to the dead camera; converting it again goes back to
    // the map, where the ID is gone.
    EXPECT_EQ(static_cast<Camera*>(cameraRef), nullptr);
}

// The loading thread registers objects (and the map rehashes under it) while the main
// thread keeps resolving references; every read goes through the lock.
TEST_F(InstanceIDTest, LookupsStayCorrectWhileAnotherThreadInserts)
{
    constexpr int kResident = 64;
    // Enough insertions to push the map past its first growth.
    constexpr int kInserted = 66000;

    std::vector<Object*> resident;
    for (int i = 0; i < kResident; ++i)
        resident.push_back(Create<Light>());

    std::atomic<bool> done{false};
    // Only the loader touches this vector until the join, so it needs no lock.
    std::vector<Object*> inserted;
    inserted.reserve(kInserted);
    std::thread loader(
        [&]
        {
            for (int i = 0; i < kInserted; ++i)
                inserted.push_back(
                    CreateObjectOfClass(Light::kClassID, 20000 + i * 2, kMemBaseObject, kCreateObjectDefault));
            done.store(true);
        });

    size_t misses = 0;
    size_t rounds = 0;
    // The second condition forces at least one full pass even if the loader finishes before this
    // thread first tests the flag.
    while (!done.load() || rounds == 0)
    {
        for (Object* object : resident)
        {
            // Misses are counted and checked after the join. A fatal assertion here would return
            // while the thread is still joinable, and its destructor would then terminate the
            // process.
            if (LookupObjectByInstanceID(object->GetInstanceID(), kLookupNeverLoad) != object)
                ++misses;
        }
        ++rounds;
    }
    loader.join();

    EXPECT_EQ(misses, 0u);
    // 64 residents plus 66000 insertions make 66064 entries, above the 65536 limit, so exactly one
    // doubling has happened.
    EXPECT_EQ(GetInstanceIDMap()->bucket_count(), 262144u);
    for (int i = 0; i < kInserted; i += 997)
        EXPECT_EQ(FindObjectInMap(20000 + i * 2), inserted[i]);
    EXPECT_EQ(GetLoadedObjectCount(), static_cast<size_t>(kResident + kInserted));
}
} // namespace
