#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"

#include "Runtime/Serialize/Persistent/BatchDelete.h"

#include <thread>

namespace persistent_test
{
namespace
{
class CrossFileTest : public PersistentFixture
{
protected:
    int32_t IDOf(const std::string& path, int64_t localID)
    {
        return m_Manager->SerializedObjectIdentifierToInstanceID(path, localID);
    }
    Holder* Dereference(int32_t instanceID)
    {
        PPtr<Holder> reference;
        reference.SetInstanceID(instanceID);
        return reference;
    }
    int32_t AwakeCount(int32_t instanceID) const
    {
        int32_t count = 0;
        for (const AwakeRecord& record : AwakeLog())
            count += record.instanceID == instanceID && record.mode != Logged::kConsistencyCheck ? 1 : 0;
        return count;
    }
};
} // namespace

TEST_F(CrossFileTest, ReferenceCycleAcrossTwoFilesLoadsBothSidesOnce)
{
    // a:1 -> b:1 (direct and plain), b:1 -> a:1 (direct), b:2 -> a:2 (plain); each file
    // lists the other as its first external reference.
    const std::string a = PathOf("a.assets");
    const std::string b = PathOf("b.assets");
    ASSERT_TRUE(WriteHolderFile(a, {{1, 10, 1, 1, 0, 0, 1, 1}, {2, 20}}, {b}));
    ASSERT_TRUE(WriteHolderFile(b, {{1, 30, 0, 0, 0, 0, 1, 1}, {2, 40, 1, 2}}, {a}));

    Holder* fromA = Dereference(IDOf(a, 1));
    ASSERT_NE(fromA, nullptr);
    // The direct pointer pulled b:1 in, and b:1's direct pointer points back.
    Holder* fromB = Loaded(IDOf(b, 1));
    ASSERT_NE(fromB, nullptr);
    EXPECT_EQ(fromA->m_Direct, fromB);
    EXPECT_EQ(fromB->m_Direct, fromA);
    EXPECT_EQ(fromA->m_First.GetInstanceID(), fromB->GetInstanceID());
    EXPECT_EQ(AwakeCount(fromA->GetInstanceID()), 1);
    EXPECT_EQ(AwakeCount(fromB->GetInstanceID()), 1);
    EXPECT_EQ(m_Manager->GetThreadedObjectCount(), 0u);

    // Both files agree on one identity per object, whichever file names it.
    Holder* bTwo = Dereference(IDOf(b, 2));
    ASSERT_NE(bTwo, nullptr);
    EXPECT_EQ(bTwo->m_First.GetInstanceID(), IDOf(a, 2));
    EXPECT_EQ(Loaded(IDOf(a, 2)), nullptr);
    Holder* aTwo = bTwo->m_First;
    ASSERT_NE(aTwo, nullptr);
    EXPECT_EQ(aTwo->m_Value, 20);
    EXPECT_EQ(Dereference(IDOf(a, 2)), aTwo);
}

TEST_F(CrossFileTest, ReferenceFromAnotherFileToARemovedObjectGivesNothing)
{
    const std::string a = PathOf("a.assets");
    const std::string b = PathOf("b.assets");
    ASSERT_TRUE(WriteHolderFile(a, {{1, 10}, {2, 20}}));
    ASSERT_TRUE(WriteHolderFile(b, {{1, 30, 1, 2}}, {a}));
    const int32_t removedID = IDOf(a, 2);
    Holder* removed = Dereference(removedID);
    ASSERT_NE(removed, nullptr);
    DestroyObject(removed);

    // b:1 names a:2, which its file still holds but which was destroyed at run time.
    Holder* fromB = Dereference(IDOf(b, 1));
    ASSERT_NE(fromB, nullptr);
    EXPECT_NE(fromB->m_First.GetInstanceID(), 0);
    EXPECT_NE(fromB->m_First.GetInstanceID(), removedID);
    EXPECT_EQ(fromB->m_First.operator Holder*(), nullptr);
    EXPECT_FALSE(m_Manager->IsObjectAvailableOnDisk(removedID));
    // A whole-file load skips it too.
    EXPECT_EQ(m_Manager->LoadFileCompletely(a), 0);
    EXPECT_NE(Loaded(IDOf(a, 1)), nullptr);
    EXPECT_EQ(Loaded(IDOf(a, 2)), nullptr);
    EXPECT_EQ(m_Manager->GetThreadedObjectCount(), 0u);
}

TEST_F(CrossFileTest, BatchDeletionDetachesPersistentObjectsFromTheirFiles)
{
    const std::string a = PathOf("a.assets");
    ASSERT_TRUE(WriteHolderFile(a, {{1, 10}, {2, 20}, {3, 30}}));
    const int32_t one = IDOf(a, 1);
    const int32_t two = IDOf(a, 2);
    ASSERT_NE(Dereference(one), nullptr);
    ASSERT_NE(Dereference(two), nullptr);
    Holder* runtime =
        static_cast<Holder*>(CreateObjectOfClass(Holder::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    const int32_t runtimeID = runtime->GetInstanceID();

    // Room for one: the first object fills the batch, which is committed at once and
    // replaced by a fresh one.
    DeleteBatch* batch = BeginDeleteBatch(1);
    AddToDeleteBatch(batch, Loaded(one));
    EXPECT_EQ(FindObjectInMap(one), nullptr);
    AddToDeleteBatch(batch, Loaded(two));
    AddToDeleteBatch(batch, runtime);
    AddToDeleteBatch(batch, nullptr);
    EXPECT_NE(FindObjectInMap(two), nullptr);
    EXPECT_NE(FindObjectInMap(runtimeID), nullptr);
    CommitDeleteBatch(batch);
    EXPECT_EQ(FindObjectInMap(two), nullptr);
    EXPECT_EQ(FindObjectInMap(runtimeID), nullptr);

    // The deleted persistent objects are not read from their file again.
    EXPECT_EQ(Dereference(IDOf(a, 1)), nullptr);
    EXPECT_EQ(Dereference(IDOf(a, 2)), nullptr);
    dynamic_array<int64_t> loadable(kMemTempAlloc);
    m_Manager->GetLoadableLocalIDs(a, loadable);
    ASSERT_EQ(loadable.size(), 1u);
    EXPECT_EQ(loadable[0], 3);
}

// A holder that notes the thread its destructor ran on.
class ThreadNotingHolder : public Holder
{
public:
    using Holder::Holder;
    ~ThreadNotingHolder() override { *destroyedOn = std::this_thread::get_id(); }
    std::thread::id* destroyedOn = nullptr;
};

// While the worker runs, committed batches are destroyed there; adding a persistent
// object still detaches it from its file, and plain batches leave objects reloadable.
TEST_F(CrossFileTest, CommittedBatchesAreDestroyedOnTheWorkerWhileItRuns)
{
    struct WorkerScope
    {
        WorkerScope() { StartBatchDeleteWorker(); }
        ~WorkerScope() { StopBatchDeleteWorker(); }
    } worker;
    ASSERT_TRUE(IsBatchDeleteWorkerRunning());

    const std::string a = PathOf("a.assets");
    ASSERT_TRUE(WriteHolderFile(a, {{1, 10}, {2, 20}, {3, 30}}));
    const int32_t one = IDOf(a, 1);
    const int32_t two = IDOf(a, 2);
    ASSERT_NE(Dereference(one), nullptr);
    ASSERT_NE(Dereference(two), nullptr);

    std::thread::id destroyedOn;
    ThreadNotingHolder* probe = TALVO_NEW(ThreadNotingHolder, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
    probe->destroyedOn = &destroyedOn;

    const int32_t batchesBefore = GetCommittedDeleteBatchCount();
    DeleteBatch* batch = BeginDeleteBatch(4);
    AddToDeleteBatch(batch, Loaded(one));
    AddToDeleteBatch(batch, probe);
    CommitDeleteBatch(batch);
    EXPECT_EQ(FindObjectInMap(one), nullptr);
    WaitForBatchDeleteWorker();
    EXPECT_NE(destroyedOn, std::thread::id());
    EXPECT_NE(destroyedOn, std::this_thread::get_id());
    EXPECT_EQ(Dereference(IDOf(a, 1)), nullptr) << "detached from its file";

    // Unloading through the worker: the object comes back from its file.
    DeleteObjectsInBatches(&two, 1);
    EXPECT_EQ(FindObjectInMap(two), nullptr);
    EXPECT_EQ(GetCommittedDeleteBatchCount() - batchesBefore, 2);
    WaitForBatchDeleteWorker();
    Holder* again = Dereference(two);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_Value, 20);
}

TEST_F(CrossFileTest, DeleteObjectsInBatchesDestroysOnlyLoadedObjects)
{
    const size_t before = GetLoadedObjectCount();
    // 600 objects: three batches (256, 256, 88), with IDs of nothing in between.
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 600; ++i)
    {
        Object* object = CreateObjectOfClass(Holder::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        ids.push_back(object->GetInstanceID());
        if (i % 100 == 0)
            ids.push_back(0);
        if (i % 150 == 0)
            ids.push_back(123456);
    }
    EXPECT_EQ(GetLoadedObjectCount(), before + 600);
    DeleteObjectsInBatches(ids.data(), static_cast<int32_t>(ids.size()));
    EXPECT_EQ(GetLoadedObjectCount(), before);
    for (int32_t id : ids)
        EXPECT_EQ(FindObjectInMap(id), nullptr);
    DeleteObjectsInBatches(nullptr, 5);
    DeleteObjectsInBatches(ids.data(), 0);
}

using NoManagerTest = PersistentFixture;

// Before start-up creates the manager (and in tools that never do), the object model
// has no files: every ID is "not on disk".
TEST_F(NoManagerTest, ObjectModelTreatsEveryIDAsNotOnDisk)
{
    const std::string a = PathOf("a.assets");
    ASSERT_TRUE(WriteHolderFile(a, {{1, 10}}));
    const int32_t fileID = m_Manager->SerializedObjectIdentifierToInstanceID(a, 1);
    DestroyPersistentManager();
    m_Manager = nullptr;
    ASSERT_EQ(GetPersistentManagerPtr(), nullptr);

    EXPECT_EQ(LoadPersistentObject(fileID), nullptr);
    EXPECT_EQ(LookupObjectByInstanceID(fileID, kLookupMayLoad), nullptr);
    EXPECT_EQ(LookupObjectByInstanceID(fileID, kLookupNeverLoad), nullptr);
    EXPECT_EQ(ResolveInstanceIDForRead(fileID, true), nullptr);
    EXPECT_FALSE(IsInstanceIDAvailable(fileID));
    PPtr<Holder> reference;
    reference.SetInstanceID(fileID);
    EXPECT_EQ(reference.operator Holder*(), nullptr);
    LocalPPtrIdentifier stored;
    stored.m_FileID = 1;
    stored.m_PathID = 5;
    EXPECT_EQ(LocalPPtrIdentifierToInstanceID(stored), 0);

    // Objects in the map still resolve, persistent or not, and can be destroyed.
    Holder* held =
        static_cast<Holder*>(CreateObjectOfClass(Holder::kClassID, 20000, kMemBaseObject, kCreateObjectDefault));
    held->SetIsPersistent(true);
    EXPECT_EQ(ResolveInstanceIDForRead(20000, true), held);
    EXPECT_EQ(LookupObjectByInstanceID(20000, kLookupMayLoad), held);
    EXPECT_TRUE(IsInstanceIDAvailable(20000));
    const LocalPPtrIdentifier written = InstanceIDToLocalPPtrIdentifier(20000);
    EXPECT_EQ(written.m_FileID, 0);
    EXPECT_EQ(written.m_PathID, 0);
    DestroyObject(held);
    EXPECT_EQ(FindObjectInMap(20000), nullptr);
    DestroyObjectByInstanceID(20002);

    DeleteBatch* batch = BeginDeleteBatch(4);
    Holder* other =
        static_cast<Holder*>(CreateObjectOfClass(Holder::kClassID, 20004, kMemBaseObject, kCreateObjectDefault));
    other->SetIsPersistent(true);
    AddToDeleteBatch(batch, other);
    CommitDeleteBatch(batch);
    EXPECT_EQ(FindObjectInMap(20004), nullptr);
}
} // namespace persistent_test
