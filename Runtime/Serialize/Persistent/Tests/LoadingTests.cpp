/*
 * Checks how the persistent manager loads objects: by dereferencing, by whole file, by ID list and
 * from a second thread. The tests write small holder files, turn a path and local ID into an
 * instance ID, load, and compare the result with the object map and the awake log. Threaded loads
 * leave finished objects pending in the manager until an integration step registers and wakes
 * them, so those tests look at the pending count as well as the map. The awake log keeps growing
 * through a test, so a test that counts a second phase clears it first.
 */
#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"

#include <atomic>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"

namespace persistent_test
{
namespace
{
// The tests keep two lookups apart: Dereference may load the object, while Loaded only reports
// what is already there. Use Loaded wherever a check must not cause the very load it asks about.
class LoadingTest : public PersistentFixture
{
protected:
    // a: 1 -> (a:2, b:1, direct a:2), 2 -> (a:1, direct a:1); b: 1 -> nothing, 3 -> (b:1).
    void WriteReferenceFiles()
    {
        m_A = PathOf("a.assets");
        m_B = PathOf("b.assets");
        // A row is local ID, value, then a file and local ID pair each for m_First, m_Second and
        // m_Direct. File 0 is the file itself and file 1 the first entry of the external list. So
        // {1, 10, 0, 2, 1, 1, 0, 2} has value 10 and points to a:2, b:1 and, directly, a:2. Pairs
        // left out mean no reference.
        ASSERT_TRUE(WriteHolderFile(m_A, {{1, 10, 0, 2, 1, 1, 0, 2}, {2, 20, 0, 1, 0, 0, 0, 1}}, {m_B}));
        ASSERT_TRUE(WriteHolderFile(m_B, {{1, 30}, {3, 33, 0, 1}}));
    }
    // Naming an object does not load it, so tests can ask for the ID of one that is not loaded
    // yet, or that the file does not even hold, such as b:99.
    int32_t IDOf(const std::string& path, int64_t localID)
    {
        return m_Manager->SerializedObjectIdentifierToInstanceID(path, localID);
    }
    // The load happens in the conversion from PPtr to pointer on return. An ID that cannot be
    // resolved gives null.
    Holder* Dereference(int32_t instanceID)
    {
        PPtr<Holder> reference;
        reference.SetInstanceID(instanceID);
        return reference;
    }
    // The awakes only; the loader's consistency checks are logged too.
    static std::vector<AwakeRecord> Woken()
    {
        std::vector<AwakeRecord> woken;
        for (const AwakeRecord& record : AwakeLog())
        {
            if (record.mode != Logged::kConsistencyCheck)
                woken.push_back(record);
        }
        return woken;
    }
    int32_t AwakeCount(int32_t instanceID) const
    {
        int32_t count = 0;
        for (const AwakeRecord& record : Woken())
            count += record.instanceID == instanceID ? 1 : 0;
        return count;
    }
    // Every object that woke was checked once, before it woke.
    static void ExpectCheckedBeforeWoken()
    {
        const std::vector<AwakeRecord>& log = AwakeLog();
        // For each awake, counts the earlier checks of the same ID from the start of the log.
        // Check, awake passes with 1; awake, check fails with 0. An object checked and woken twice
        // reaches 2 at its second awake, so the log must be cleared between two loads of one
        // object.
        for (size_t i = 0; i < log.size(); ++i)
        {
            if (log[i].mode == Logged::kConsistencyCheck)
                continue;
            int32_t checksBefore = 0;
            for (size_t j = 0; j < i; ++j)
                checksBefore += log[j].instanceID == log[i].instanceID && log[j].mode == Logged::kConsistencyCheck;
            EXPECT_EQ(checksBefore, 1) << log[i].instanceID;
        }
    }

    std::string m_A;
    std::string m_B;
};
} // namespace

TEST_F(LoadingTest, DereferenceLoadsTheObjectAndWhatItPointsTo)
{
    WriteReferenceFiles();
    const int32_t id = IDOf(m_A, 1);
    Holder* first = Dereference(id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Value, 10);
    EXPECT_TRUE(first->IsPersistent());
    EXPECT_TRUE(first->m_LoadingThreadHookRan);
    EXPECT_EQ(FindObjectInMap(id), first);

    // The direct-pointer cycle a:1 <-> a:2 is loaded and woken in the same call.
    const int32_t second = first->m_First.GetInstanceID();
    ASSERT_NE(Loaded(second), nullptr);
    EXPECT_EQ(first->m_Direct, Loaded(second));
    EXPECT_EQ(Loaded(second)->m_Value, 20);
    EXPECT_EQ(Loaded(second)->m_Direct, first);
    EXPECT_EQ(Loaded(second)->m_First.GetInstanceID(), id);
    // The order matters too: the requested a:1 wakes first, then a:2, which it pulled in.
    ASSERT_EQ(Woken().size(), 2u);
    EXPECT_EQ(Woken()[0].instanceID, id);
    EXPECT_EQ(Woken()[1].instanceID, second);
    for (const AwakeRecord& record : Woken())
        EXPECT_EQ(record.mode, 3);
    ExpectCheckedBeforeWoken();
    EXPECT_EQ(m_Manager->GetThreadedObjectCount(), 0u);

    // A plain reference to the other file is only named; it loads when dereferenced.
    const int32_t external = first->m_Second.GetInstanceID();
    EXPECT_EQ(external, IDOf(m_B, 1));
    EXPECT_EQ(Loaded(external), nullptr);
    Holder* fromB = first->m_Second;
    ASSERT_NE(fromB, nullptr);
    EXPECT_EQ(fromB->m_Value, 30);
    EXPECT_EQ(AwakeCount(external), 1);

    // Identity is stable: asking again gives the loaded object without waking it.
    EXPECT_EQ(Dereference(id), first);
    // Two awakes from the first dereference and one for b:1 make three; the repeated dereference
    // added none.
    EXPECT_EQ(Woken().size(), 3u);
    ExpectCheckedBeforeWoken();
    int32_t fileIndex = -1;
    int64_t localID = 0;
    // The mapping also runs backwards, from the instance ID to the file's path and local ID.
    ASSERT_TRUE(m_Manager->InstanceIDToSerializedObjectIdentifier(external, fileIndex, localID));
    EXPECT_EQ(m_Manager->FileIndexToPath(fileIndex), m_B);
    EXPECT_EQ(localID, 1);
    EXPECT_EQ(m_Manager->GetClassIDOfInstanceID(external), Holder::kClassID);
    EXPECT_TRUE(m_Manager->IsObjectAvailableOnDisk(external));
    // Having an ID is not enough: b holds no local ID 99, so nothing is available for it.
    EXPECT_FALSE(m_Manager->IsObjectAvailableOnDisk(IDOf(m_B, 99)));
}

TEST_F(LoadingTest, ReferencesToMissingFilesAndObjectsGiveNothing)
{
    m_A = PathOf("a.assets");
    // The two references fail in different ways: m_First names local ID 7, which this file does
    // not hold, and m_Second names an object in a file that was never written. Neither keeps a:1
    // itself from loading.
    ASSERT_TRUE(WriteHolderFile(m_A, {{1, 10, 0, 7, 1, 1}}, {PathOf("missing.assets")}));
    Holder* first = Dereference(IDOf(m_A, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_First.operator Holder*(), nullptr);
    EXPECT_EQ(first->m_Second.operator Holder*(), nullptr);
    // Failed loads must not leave entries waiting for integration.
    EXPECT_EQ(m_Manager->GetThreadedObjectCount(), 0u);
    EXPECT_EQ(m_Manager->GetLoadErrorMessage(PathOf("missing.assets")),
              "Unknown error occurred while loading '" + PathOf("missing.assets") + "'.");
    // A file that opens has no error.
    EXPECT_EQ(m_Manager->GetLoadErrorMessage(m_A), "");
    // A file that cannot be opened gives 1, where a successful load gives 0.
    EXPECT_EQ(m_Manager->LoadFileCompletely(PathOf("missing.assets")), 1);
}

TEST_F(LoadingTest, RemovedObjectsAreNotLoadedAgainAndKeepTheirFileOpen)
{
    WriteReferenceFiles();
    Holder* first = Dereference(IDOf(m_A, 1));
    ASSERT_NE(first, nullptr);
    Holder* second = first->m_First;
    ASSERT_NE(second, nullptr);
    Holder* fromB = first->m_Second;
    ASSERT_NE(fromB, nullptr);
    // m_Direct is a raw pointer to the object about to be destroyed, so it is cleared first rather
    // than left dangling.
    first->m_Direct = nullptr;
    DestroyObject(second);

    // Its identifier now has no mapping; a fresh ID for it does not load.
    dynamic_array<int64_t> loadable(kMemTempAlloc);
    m_Manager->GetLoadableLocalIDs(m_A, loadable);
    ASSERT_EQ(loadable.size(), 1u);
    EXPECT_EQ(loadable[0], 1);
    EXPECT_EQ(Dereference(IDOf(m_A, 2)), nullptr);

    LogCapture log;
    // The sweep closes b, none of whose objects were destroyed, but keeps a, which still stores
    // the destroyed a:2. Closing b does not unload b:1, which was read from it.
    m_Manager->UnloadUnusedSerializedFiles();
    EXPECT_TRUE(m_Manager->IsStreamLoaded(m_A));
    EXPECT_FALSE(m_Manager->IsStreamLoaded(m_B));
    ASSERT_NE(Loaded(IDOf(m_B, 1)), nullptr);
    EXPECT_EQ(Loaded(IDOf(m_B, 1))->m_Value, 30);

    // The closed file reopens on the next need.
    Holder* third = Dereference(IDOf(m_B, 3));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->m_Value, 33);
    // Identities survive the closing and reopening, so b:3 names the same b:1 that stayed loaded.
    EXPECT_EQ(third->m_First.GetInstanceID(), IDOf(m_B, 1));
    EXPECT_TRUE(m_Manager->IsStreamLoaded(m_B));
}

TEST_F(LoadingTest, DereferenceInsideAReadIsRefused)
{
    WriteReferenceFiles();
    // The flag makes the holder attempt a dereference in the middle of its own read. It is static
    // and would carry over into later tests, so it is reset right after the load, before an
    // assertion can leave the test.
    Holder::s_DereferenceWhileReading = true;
    LogCapture log;
    Holder* first = Dereference(IDOf(m_A, 1));
    Holder::s_DereferenceWhileReading = false;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Holder::s_DereferencedObject, nullptr);
    EXPECT_TRUE(log.Contains("Recursive Serialization is not supported. You can't dereference a PPtr while loading."));
    // The read went on and its references still load afterwards.
    ASSERT_NE(first->m_First.operator Holder*(), nullptr);
    EXPECT_EQ(first->m_First->m_Value, 20);
}

TEST_F(LoadingTest, UnproducibleClassIsLoggedAndSkipped)
{
    m_A = PathOf("a.assets");
    // An ordinary row except for its class ID, so the file itself reads normally and only
    // producing this one object fails. a:1 still loads although its m_First names it.
    StoredHolder odd{2, 5};
    odd.classID = Unproducible::kClassID;
    ASSERT_TRUE(WriteHolderFile(m_A, {{1, 10, 0, 2}, odd}));
    LogCapture log;
    Holder* first = Dereference(IDOf(m_A, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Dereference(IDOf(m_A, 2)), nullptr);
    EXPECT_TRUE(log.Contains("Could not produce class with ID 311.\nThis could be caused by a class being stripped"));
    // The file does store a:2, but an object whose class cannot be produced does not count as
    // available.
    EXPECT_FALSE(m_Manager->IsObjectAvailableOnDisk(IDOf(m_A, 2)));
}

TEST_F(LoadingTest, BuiltinResourceObjectsCarryEveryHideFlag)
{
    const std::string file = PathOf("builtin");
    ASSERT_TRUE(WriteHolderFile(file, {{1, 10}}));
    m_A = PathOf("plain.assets");
    ASSERT_TRUE(WriteHolderFile(m_A, {{1, 10}}));
    // The built-in name is remapped to its file; the letter case of the name is free.
    m_Manager->SetPathRemap("library/talvo default resources", file);
    Holder* builtin = Dereference(IDOf("Library/Talvo Default Resources", 1));
    ASSERT_NE(builtin, nullptr);
    // 0x3F sets the lowest six bits. Both files store the same row, so the flags depend on where
    // an object is loaded from and not on its stored data.
    EXPECT_EQ(builtin->GetHideFlags(), 0x3Fu);
    Holder* plain = Dereference(IDOf(m_A, 1));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetHideFlags(), 0u);
}

TEST_F(LoadingTest, NewerFormatVersionIsReportedByPath)
{
    m_A = PathOf("new.assets");
    // The last argument is the format version written into the file. The failed open shows up as a
    // null object, and the reason is kept under the path, more specific than the unknown error
    // given for a missing file.
    ASSERT_TRUE(WriteHolderFile(m_A, {{1, 10}}, {}, 16));
    EXPECT_EQ(Dereference(IDOf(m_A, 1)), nullptr);
    EXPECT_EQ(m_Manager->GetLoadErrorMessage(m_A),
              "Failed to load '" + m_A +
                  "' because its serialized file version is higher than what this version of Talvo supports.");
}

TEST_F(LoadingTest, WholeFileLoadIntegratesEverythingOnce)
{
    WriteReferenceFiles();
    // Unlike the threaded variant, this call also integrates, so the objects are in the map as
    // soon as it returns.
    EXPECT_EQ(m_Manager->LoadFileCompletely(m_B), 0);
    Holder* one = Loaded(IDOf(m_B, 1));
    Holder* three = Loaded(IDOf(m_B, 3));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->m_First.operator Holder*(), one);
    EXPECT_EQ(AwakeCount(one->GetInstanceID()), 1);
    EXPECT_EQ(AwakeCount(three->GetInstanceID()), 1);
    std::set<int32_t> loaded;
    m_Manager->GetLoadedInstanceIDsOfFile(m_B, loaded);
    EXPECT_EQ(loaded, (std::set<int32_t>{one->GetInstanceID(), three->GetInstanceID()}));
    EXPECT_TRUE(m_Manager->ForgetFileMappings(m_B));
    // Emptied so that IDs from the earlier query cannot be mistaken for results of the next one.
    loaded.clear();
    m_Manager->GetLoadedInstanceIDsOfFile(m_B, loaded);
    EXPECT_TRUE(loaded.empty());
}

TEST_F(LoadingTest, PreallocatedWholeFileUsesOneIDPerLocalID)
{
    m_A = PathOf("pre.assets");
    ASSERT_TRUE(WriteHolderFile(m_A, {{1, 10, 0, 5}, {2, 20}, {5, 50, 0, 1}}));
    // Runs before the highest ID is read, so that start already takes account of it.
    m_Manager->ReserveBuiltinInstanceIDs();
    // Local ID n is expected at start + 2 * n: 1 at start + 2, 2 at start + 4 and 5 at start + 10.
    // The gap at 3 and 4 stays in the range, which is why the highest ID ends at start + 10
    // although only three objects exist.
    const int32_t start = m_Manager->GetRemapper().GetHighestInstanceID() + 2;
    LoadProgress progress;
    // Starting at -1 makes a missing write visible. A finished load reports its full share, 1 *
    // 0.9 = 0.9.
    std::atomic<float> output{-1.0f};
    progress.progressOutput = &output;
    progress.weight = 0.9f;
    EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(m_A, nullptr, nullptr, -1, true, progress), 0);
    EXPECT_FLOAT_EQ(output.load(), 0.9f);
    EXPECT_EQ(m_Manager->GetRemapper().GetHighestInstanceID(), start + 10);
    EXPECT_FALSE(m_Manager->GetRemapper().HasPreallocatedRange());
    m_Manager->IntegrateAllThreadedObjects();

    Holder* one = Loaded(start + 2);
    Holder* five = Loaded(start + 10);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(Loaded(start + 4), nullptr);
    ASSERT_NE(five, nullptr);
    // References inside the file follow the same formula, so the pair 1 and 5 point at each other
    // without a mapping being looked up for either.
    EXPECT_EQ(one->m_First.GetInstanceID(), start + 10);
    EXPECT_EQ(five->m_First.GetInstanceID(), start + 2);
    // Loaded but not persistent, and without any mapping.
    EXPECT_FALSE(one->IsPersistent());
    int32_t fileIndex = -1;
    int64_t localID = 0;
    EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(start + 2, fileIndex, localID));
}

TEST_F(LoadingTest, PreallocationRefusesLocalIDsBeyondTheInstanceIDRange)
{
    // 2^40 is a valid 64-bit local ID, but at two instance IDs per local ID it lies far beyond the
    // 32-bit maximum of 2,147,483,647.
    const int64_t huge = int64_t(1) << 40;
    m_A = PathOf("huge.assets");
    ASSERT_TRUE(WriteHolderFile(m_A, {{1, 10}, {huge, 20}}));
    LogCapture log;
    LoadProgress progress;
    const int32_t highest = m_Manager->GetRemapper().GetHighestInstanceID();
    EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(m_A, nullptr, nullptr, -1, true, progress), 1);
    EXPECT_TRUE(log.Contains("do not fit the instance ID range"));
    EXPECT_EQ(m_Manager->GetThreadedObjectCount(), 0u);
    // The refusal leaves the remapper as it was: no ID is used up and no range stays open.
    EXPECT_EQ(m_Manager->GetRemapper().GetHighestInstanceID(), highest);
    EXPECT_FALSE(m_Manager->GetRemapper().HasPreallocatedRange());

    // Without preallocation the same 64-bit local ID gets its own mapping, untruncated.
    EXPECT_EQ(m_Manager->LoadFileCompletely(m_A), 0);
    Holder* far = Loaded(IDOf(m_A, huge));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->m_Value, 20);
    // The low 32 bits of 2^40 are all zero, so a truncated local ID would share its instance ID
    // with local ID 0.
    EXPECT_NE(IDOf(m_A, huge), IDOf(m_A, 0));
}

TEST_F(LoadingTest, ObjectListSkipsLoadedAndPendingEntriesButCountsThem)
{
    WriteReferenceFiles();
    Holder* loaded = Dereference(IDOf(m_B, 1));
    ASSERT_NE(loaded, nullptr);
    AwakeLog().clear();
    // One entry for each case: already loaded, loadable, a repeat of the loadable one, the null
    // ID, and an ID whose object b does not hold. Only the second is read, so there is one
    // callback and one pending object, yet done reaches 5 because skipped entries count as well.
    const int32_t ids[] = {IDOf(m_B, 1), IDOf(m_B, 3), IDOf(m_B, 3), 0, IDOf(m_B, 42)};
    LoadProgress progress;
    int32_t callbacks = 0;
    progress.total = 5;
    progress.weight = 1.0f;
    progress.callbacks.push_back({[](Object*, void* user) { ++*static_cast<int32_t*>(user); }, &callbacks});
    m_Manager->LoadObjectsThreaded(ids, 5, progress);
    EXPECT_FLOAT_EQ(progress.done, 5.0f);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(m_Manager->GetThreadedObjectCount(), 1u);
    // Until integration the object is absent from the map and can be found only through the
    // manager's completed objects.
    EXPECT_EQ(FindObjectInMap(IDOf(m_B, 3)), nullptr);
    EXPECT_NE(m_Manager->LookupCompletedThreadedObject(IDOf(m_B, 3)), nullptr);

    // Integration done by hand. Taking the objects moves them from the manager to the queue, and
    // the same five IDs yield one entry. Registering comes before waking, so that an object is
    // already found in the map when its awake runs.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    m_Manager->TakeThreadedObjects(ids, 5, queue);
    EXPECT_EQ(queue.GetSize(), 1u);
    EXPECT_EQ(m_Manager->GetThreadedObjectCount(), 0u);
    queue.RegisterObjectsInMap();
    queue.AwakeInInstanceIDOrder(3);
    ASSERT_NE(Loaded(IDOf(m_B, 3)), nullptr);
    EXPECT_EQ(Loaded(IDOf(m_B, 3))->m_First.operator Holder*(), loaded);
    EXPECT_EQ(AwakeCount(IDOf(m_B, 3)), 1);
}

TEST_F(LoadingTest, ReloadFromDiskRestoresStoredFields)
{
    WriteReferenceFiles();
    Holder* first = Dereference(IDOf(m_A, 1));
    ASSERT_NE(first, nullptr);
    first->m_Value = 99;
    // Drops the check and awake of the first load. Otherwise ExpectCheckedBeforeWoken would find
    // two checks before the reload's awake and fail.
    AwakeLog().clear();
    // Reloads in place: the same object gets its stored value back and is woken again.
    EXPECT_TRUE(m_Manager->ReloadFromDisk(first));
    EXPECT_EQ(first->m_Value, 10);
    EXPECT_EQ(AwakeCount(first->GetInstanceID()), 1);
    // Checked as every load is, before it woke.
    ExpectCheckedBeforeWoken();

    // Created at run time, so there is no file to reload it from.
    Holder* runtime =
        static_cast<Holder*>(CreateObjectOfClass(Holder::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    LogCapture log;
    EXPECT_FALSE(m_Manager->ReloadFromDisk(runtime));
    EXPECT_TRUE(log.Contains("Trying to reload asset from disk that is not stored on disk"));
}

TEST_F(LoadingTest, ExternalStreamLoadsOnceAndSurvivesTheSweep)
{
    WriteReferenceFiles();
    // The stream is registered under a virtual path while its bytes come from b's file. From here
    // on its objects are addressed by the virtual path.
    EXPECT_TRUE(m_Manager->LoadExternalStream("archive:/cab/b", m_B, 0, 0, SerializedFile::kUseFileLength));
    EXPECT_TRUE(m_Manager->IsExternalStreamPath("archive:/cab/b"));
    LogCapture log;
    EXPECT_FALSE(m_Manager->LoadExternalStream("archive:/cab/b", m_B, 0, 0, SerializedFile::kUseFileLength));
    EXPECT_TRUE(log.Contains("Tryng to load a stream which is already loaded."));
    Holder* three = Dereference(IDOf("archive:/cab/b", 3));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->m_Value, 33);
    // Unlike a file the manager opened by path, an external stream is not closed by the sweep. It
    // takes an explicit UnloadStream, which also makes the path stop counting as external.
    m_Manager->UnloadUnusedSerializedFiles();
    EXPECT_TRUE(m_Manager->IsStreamLoaded("archive:/cab/b"));
    m_Manager->UnloadStream("archive:/cab/b");
    EXPECT_FALSE(m_Manager->IsStreamLoaded("archive:/cab/b"));
    EXPECT_FALSE(m_Manager->IsExternalStreamPath("archive:/cab/b"));
}

namespace
{
// Shared by both threads. The manager and path are set before the thread starts, and result needs
// no atomic because it is read only after the thread has been joined.
struct LoaderJob
{
    PersistentManager* manager;
    std::string path;
    std::atomic<bool> done{false};
    int32_t result = -1;
};

void* RunLoader(void* user)
{
    LoaderJob* job = static_cast<LoaderJob*>(user);
    LoadProgress progress;
    // Passing false for preallocation gives the objects ordinary mappings, so the test can find
    // them through IDOf afterwards.
    job->result = job->manager->LoadFileCompletelyThreaded(job->path, nullptr, nullptr, -1, false, progress);
    // Pairs with the acquire load in the integrating loop.
    job->done.store(true, std::memory_order_release);
    return nullptr;
}
} // namespace

TEST_F(LoadingTest, ConcurrencyBackgroundLoadWhileMainThreadIntegrates)
{
    constexpr int32_t kObjects = 300;
    std::vector<StoredHolder> chain;
    // Object 2 stores 6, with m_First naming 3 and m_Second naming 1. The ends differ: 300 wraps
    // m_First round to 1, and 1 has no m_Second.
    for (int32_t i = 1; i <= kObjects; ++i)
        chain.push_back({i, i * 3, 0, i == kObjects ? 1 : i + 1, 0, i > 1 ? i - 1 : 0});
    m_A = PathOf("chain.assets");
    ASSERT_TRUE(WriteHolderFile(m_A, chain));

    LoaderJob job;
    job.manager = m_Manager;
    job.path = m_A;
    Thread thread;
    thread.Run(&RunLoader, &job);

    // Integrate single completed objects while the loader runs, never waiting for the
    // integration lock; the rounds are bounded.
    int32_t integratedEarly = 0;
    dynamic_array<int32_t> pending(kMemTempAlloc);
    // Running out of rounds loses nothing, since whatever is still pending is integrated after the
    // join.
    for (int32_t round = 0; round < 100000 && !job.done.load(std::memory_order_acquire); ++round)
    {
        pending.clear();
        m_Manager->CollectThreadedInstanceIDs(pending);
        for (int32_t instanceID : pending)
        {
            // An ID skipped here stays pending for a later round or the final integration. The
            // call below is entered with the lock held, and this loop has no unlock of its own.
            if (!m_Manager->GetIntegrationMutex().TryLock())
                continue;
            // Null means that this ID was not integrated by this call, so it is not counted.
            if (m_Manager->IntegrateThreadedObject(instanceID) != nullptr)
                ++integratedEarly;
        }
    }
    // The join has to come before job.result is read and before the final integration, which must
    // see everything the loader produced.
    thread.WaitForExit();
    EXPECT_EQ(job.result, 0);
    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_EQ(m_Manager->GetThreadedObjectCount(), 0u);

    for (int32_t i = 1; i <= kObjects; ++i)
    {
        Holder* holder = Loaded(IDOf(m_A, i));
        ASSERT_NE(holder, nullptr) << i;
        EXPECT_EQ(holder->m_Value, i * 3);
        EXPECT_EQ(AwakeCount(holder->GetInstanceID()), 1);
        EXPECT_EQ(holder->m_First.GetInstanceID(), IDOf(m_A, i == kObjects ? 1 : i + 1));
    }
    // Exactly one awake per object in total, whichever of the two integration paths handled it.
    EXPECT_EQ(Woken().size(), static_cast<size_t>(kObjects));
    ExpectCheckedBeforeWoken();
    (void)integratedEarly; // how many depends on scheduling
}
} // namespace persistent_test

namespace persistent_test
{
namespace
{
// The loader reads the IDs through a raw pointer into this vector, so the job must stay alive and
// its list unchanged until the thread has been joined.
struct ListLoaderJob
{
    PersistentManager* manager;
    std::vector<int32_t> ids;
    std::atomic<bool> done{false};
};

void* RunListLoader(void* user)
{
    ListLoaderJob* job = static_cast<ListLoaderJob*>(user);
    LoadProgress progress;
    // Progress advances by one per list entry, so the total is the length of the list.
    progress.total = static_cast<float>(job->ids.size());
    job->manager->LoadObjectsThreaded(job->ids.data(), static_cast<int32_t>(job->ids.size()), progress);
    job->done.store(true, std::memory_order_release);
    return nullptr;
}
} // namespace

TEST_F(LoadingTest, ConcurrencyMainThreadDereferenceDuringBackgroundLoad)
{
    constexpr int32_t kObjects = 200;
    std::vector<StoredHolder> objects;
    // The references form a ring: 1 names 2, 199 names 200, and 200 % 200 + 1 brings 200 back to
    // 1.
    for (int32_t i = 1; i <= kObjects; ++i)
        objects.push_back({i, i, 0, i % kObjects + 1});
    m_A = PathOf("list.assets");
    ASSERT_TRUE(WriteHolderFile(m_A, objects));

    ListLoaderJob job;
    job.manager = m_Manager;
    // The whole list is mapped on the main thread before the loader starts.
    for (int32_t i = 1; i <= kObjects; ++i)
        job.ids.push_back(IDOf(m_A, i));
    Thread thread;
    thread.Run(&RunListLoader, &job);

    // The main thread needs objects from the middle and the end of the list now: each
    // dereference waits for the loader's call or reads the object itself, and returns
    // the one object with that identity.
    Holder* middle = Dereference(IDOf(m_A, kObjects / 2));
    Holder* last = Dereference(IDOf(m_A, kObjects));
    ASSERT_NE(middle, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(middle->m_Value, kObjects / 2);
    EXPECT_EQ(last->m_Value, kObjects);
    thread.WaitForExit();
    // Objects that the main thread did not ask for are still pending after the join and are woken
    // here.
    m_Manager->IntegrateAllThreadedObjects();

    EXPECT_EQ(m_Manager->GetThreadedObjectCount(), 0u);
    // The same pointers as before the join: the loader must not have put a second copy in place of
    // an object the main thread already obtained.
    EXPECT_EQ(Loaded(IDOf(m_A, kObjects / 2)), middle);
    EXPECT_EQ(Loaded(IDOf(m_A, kObjects)), last);
    for (int32_t i = 1; i <= kObjects; ++i)
    {
        Holder* holder = Loaded(IDOf(m_A, i));
        ASSERT_NE(holder, nullptr) << i;
        EXPECT_EQ(holder->m_Value, i);
        // Holds for the two contested objects as well, which both threads wanted at the same time.
        EXPECT_EQ(AwakeCount(holder->GetInstanceID()), 1) << i;
    }
}
} // namespace persistent_test
