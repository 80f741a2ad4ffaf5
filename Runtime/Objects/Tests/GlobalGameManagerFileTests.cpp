// The loading of the project-wide managers over the real persistent manager, from
// "globalgamemanagers" and "globalgamemanagers.assets" files written by the
// serialized-file writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GlobalGameManagerLoading.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/PreloadData.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"

namespace global_managers_file_test
{
// The project-wide managers of these tests store one value each.
class StoredManager : public GlobalGameManager
{
    // No object of this class itself is created; it gives the concrete managers a shared field and
    // lets the helpers reach that field through one cast.
    TALVO_OBJECT_CLASS(StoredManager, GlobalGameManager, 313, true)
public:
    StoredManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The base class's fields go first. One template serves writing and reading, so both sides
        // keep the same field order.
        Super::Transfer(transfer);
        transfer.Transfer(value, "value");
    }
    int32_t value = 0;
};

// Each generated class declares its own field operations, and its Transfer only passes on to
// StoredManager, so the inherited value is what it adds to the file.
#define STORED_MANAGER_CLASS(NAME, ID)                                                                                 \
    class NAME : public StoredManager                                                                                  \
    {                                                                                                                  \
        TALVO_OBJECT_CLASS(NAME, StoredManager, ID, false)                                                             \
        TALVO_DECLARE_OBJECT_SERIALIZE()                                                                               \
    public:                                                                                                            \
        NAME(MemoryLabel label, ObjectCreationMode mode) : StoredManager(label, mode) {}                               \
    };                                                                                                                 \
    template <class TransferFunction>                                                                                  \
    void NAME::Transfer(TransferFunction& transfer)                                                                    \
    {                                                                                                                  \
        Super::Transfer(transfer);                                                                                     \
    }                                                                                                                  \
    TALVO_IMPLEMENT_OBJECT_SERIALIZE(NAME)

// These IDs have to match the class expected in a slot. A TimeManager, ID 5, stored where slot 1
// wants InputManager, ID 13, makes the settings pass fail.
STORED_MANAGER_CLASS(PlayerSettings, 129)
STORED_MANAGER_CLASS(InputManager, 13)
STORED_MANAGER_CLASS(GraphicsSettings, 30)
STORED_MANAGER_CLASS(TimeManager, 5)
STORED_MANAGER_CLASS(BuildSettings, 141)
STORED_MANAGER_CLASS(QualitySettings, 47)
STORED_MANAGER_CLASS(RuntimeInitializeOnLoadManager, 300)

// An asset of the global assets file.
class StoredAsset : public Object
{
    // Not a manager: these objects are found by path and local identifier, never through a slot.
    TALVO_OBJECT_CLASS(StoredAsset, Object, 312, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    StoredAsset(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    int32_t value = 0;
};
template <class TransferFunction>
void StoredAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(value, "value");
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(StoredAsset)

// A class that declares no field operations.
class UnstoredObject : public Object
{
    // There is no serialize declaration here, unlike in StoredAsset. The class can be created, but
    // the writer has no fields to store for it.
    TALVO_OBJECT_CLASS(UnstoredObject, Object, 1400, false)
public:
    UnstoredObject(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
};

template <class T>
void RegisterOne()
{
    // Supplies only the registration function; the other three callbacks are left null.
    RegisterClassCallbacks(T::kClassID, &RegisterClass<T>, nullptr, nullptr, nullptr);
}

// Slot -> class of the managers file; every settings slot plus the time manager.
struct StoredSlot
{
    // Also decides the local identifier, slot + 1, and the stored value, 100 + slot.
    int32_t slot;
    // Need not be the class the slot expects; the error cases use a wrong one on purpose.
    int32_t classID;
};

class GlobalManagerFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order of the setup counts: the file system and the asynchronous reads come up before
        // the persistent manager that uses them, and classes are registered before
        // InitializeEngineClasses and the filling of the slot table.
        CreateFileSystem();
        CreateAsyncReadManager();
        InitializeObjectModel();
        RegisterOne<PlayerSettings>();
        RegisterOne<InputManager>();
        RegisterOne<GraphicsSettings>();
        RegisterOne<TimeManager>();
        RegisterOne<BuildSettings>();
        RegisterOne<QualitySettings>();
        RegisterOne<RuntimeInitializeOnLoadManager>();
        RegisterOne<StoredAsset>();
        RegisterOne<DelayedCallManager>();
        RegisterOne<UnstoredObject>();
        // PreloadData is the engine's own class here and brings its own registration function
        // instead of the template.
        RegisterClassCallbacks(PreloadData::kClassID, &RegisterPreloadDataClass, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        FillManagerTableClassIDs();
        CreatePathNamePersistentManager();

        // Must be a writable array, because mkdtemp replaces the trailing X characters in place.
        // Each test gets a fresh folder, so files from one test are not seen by another.
        char pattern[] = "/tmp/global_managers_testXXXXXX";
        const char* folder = mkdtemp(pattern);
        ASSERT_NE(folder, nullptr);
        m_Folder = folder;
        m_Managers = m_Folder + "/globalgamemanagers";
        m_Assets = m_Folder + "/globalgamemanagers.assets";
    }

    void TearDown() override
    {
        // By ID: destroying one object may take others with it.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        // The IDs are collected before anything is destroyed, so the loop does not walk a set that
        // shrinks under it.
        FindLoadedInstanceIDsOfClass(Object::kClassID, ids, false);
        for (int32_t id : ids)
            DestroyObjectByInstanceID(id);
        // Goes over the whole table and not just the slots used here, since later tests expect
        // slots to start out empty.
        for (int32_t slot = 0; slot < kGameManagerSlotCount; ++slot)
            SetGameManager(slot, nullptr);
        // Roughly the reverse of SetUp: the persistent manager goes while the classes, the object
        // model and the file system still exist.
        DestroyPersistentManager(); // also stops the asynchronous reads
        RunClassCleanupCallbacks();
        CleanupObjectModel();
        DestroyFileSystem();
        // With an error code, remove_all reports a failure instead of throwing, so leftover files
        // cannot fail a test.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // Writes the managers file: slot k's object at local identifier k + 1, its value
    // 100 + k. The objects are made for writing only and destroyed again.
    void WriteManagersFile(const std::vector<StoredSlot>& slots)
    {
        SerializedFileWriter writer;
        for (const StoredSlot& stored : slots)
        {
            Object* object = CreateObjectOfClass(stored.classID, 0, kMemBaseObject, kCreateObjectDefault);
            ASSERT_NE(object, nullptr);
            SetStoredValue(*object, 100 + stored.slot);
            // For slot 7 this writes local identifier 8 with the value 107. The object is
            // destroyed before WriteToFile runs, so AddObject has to take over its contents at
            // this point.
            writer.AddObject(stored.slot + 1, *object);
            DestroyObject(object);
        }
        ASSERT_TRUE(writer.WriteToFile(m_Managers.c_str()));
    }

    // Writes the assets file: an empty preload list at 1 (unless left out) and two
    // assets at 2 and 3.
    void WriteAssetsFile(bool withPreloadData)
    {
        SerializedFileWriter writer;
        if (withPreloadData)
        {
            // A newly made preload object lists no assets, so whatever the second pass brings in
            // from this file comes from reading the file whole.
            Object* preload = CreateObjectOfClass(PreloadData::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
            writer.AddObject(1, *preload);
            DestroyObject(preload);
        }
        // The assets keep identifiers 2 and 3 even without preload data, so identifier 1 is then
        // simply absent.
        for (int64_t localID : {2, 3})
        {
            StoredAsset* asset = static_cast<StoredAsset*>(
                CreateObjectOfClass(StoredAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            // Identifier 2 stores 20 and identifier 3 stores 30, so swapped records would be
            // noticed.
            asset->value = static_cast<int32_t>(localID) * 10;
            writer.AddObject(localID, *asset);
            DestroyObject(asset);
        }
        ASSERT_TRUE(writer.WriteToFile(m_Assets.c_str()));
    }

    // The object must derive from StoredManager, because the result of the cast is used without a
    // check. DelayedCallManager, for one, cannot be passed.
    static void SetStoredValue(Object& object, int32_t value) { ObjectCast<StoredManager>(&object)->value = value; }
    static int32_t StoredValue(GameManager* manager)
    {
        StoredManager* stored = ObjectCast<StoredManager>(manager);
        // A manager of another class reads as -1, which cannot be confused with a stored value,
        // since those start at 100.
        return stored != nullptr ? stored->value : -1;
    }

    static std::vector<StoredSlot> AllSlots()
    {
        // The positions matter as well as the contents: LoadErrorsFromFiles changes entry 1, the
        // input manager, and erases entry 5, the quality settings.
        return {{0, PlayerSettings::kClassID},   {1, InputManager::kClassID},     {6, GraphicsSettings::kClassID},
                {7, TimeManager::kClassID},      {10, BuildSettings::kClassID},   {11, QualitySettings::kClassID},
                {19, RuntimeInitializeOnLoadManager::kClassID}};
    }

    std::string m_Folder;
    std::string m_Managers;
    std::string m_Assets;
};

TEST_F(GlobalManagerFileTest, BothPassesLoadTheManagersAndTheAssets)
{
    // Both files must be complete on disk before the first pass opens them.
    WriteManagersFile(AllSlots());
    WriteAssetsFile(true);

    ASSERT_EQ(LoadGlobalGameManagerSettings(m_Managers.c_str()), EngineString());
    // Each slot has its own value, so this shows that the data came from the file and that no two
    // managers were mixed up.
    for (int32_t slot : {0, 1, 6, 10, 11, 19})
        EXPECT_EQ(StoredValue(FindGameManager(slot)), 100 + slot) << slot;
    // The settings pass loads only the six settings managers.
    EXPECT_FALSE(HasGameManager(7));
    // Kept to show that the second pass leaves an already filled slot alone instead of loading a
    // second copy.
    GameManager* playerSettings = FindGameManager(0);

    ASSERT_EQ(LoadGlobalGameManagers(m_Managers.c_str(), m_Assets.c_str(), kAllGlobalGameManagers), EngineString());
    EXPECT_EQ(FindGameManager(0), playerSettings);
    EXPECT_EQ(StoredValue(FindGameManager(7)), 107);
    // No object in the file for these slots (and slot 15 has no class here).
    EXPECT_FALSE(HasGameManager(2));
    EXPECT_FALSE(HasGameManager(15));

    // The whole assets file was read.
    PersistentManager& persistent = GetPersistentManager();
    for (int64_t localID : {2, 3})
    {
        // FindObjectInMap only finds objects that are already in memory, so the check itself
        // cannot load the asset. The preload list is empty, which leaves the whole-file read as
        // the source.
        Object* asset = FindObjectInMap(persistent.SerializedObjectIdentifierToInstanceID(m_Assets, localID));
        ASSERT_NE(asset, nullptr) << localID;
        EXPECT_EQ(static_cast<StoredAsset*>(asset)->value, localID * 10);
    }

    // The counters moved past the global managers' range.
    EXPECT_GE(persistent.GetPersistentInstanceIDCounter(), 10000);
    // The persistent counter rises while runtime IDs fall, so the two bounds point in opposite
    // directions.
    Object* runtime = CreateObjectOfClass(StoredAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    EXPECT_LE(runtime->GetInstanceID(), -10002);
}

// The delayed call manager stores no fields of its own: its record is the root alone, and
// the managers file holding it reads back.
TEST_F(GlobalManagerFileTest, ManagersWithoutFieldsOfTheirOwnAreStored)
{
    {
        SerializedFileWriter writer;
        // Repeats the loop of WriteManagersFile because the extra object must go into the same
        // writer, and that helper can only set values on StoredManager classes.
        for (const StoredSlot& stored : AllSlots())
        {
            Object* object = CreateObjectOfClass(stored.classID, 0, kMemBaseObject, kCreateObjectDefault);
            SetStoredValue(*object, 100 + stored.slot);
            writer.AddObject(stored.slot + 1, *object);
            DestroyObject(object);
        }
        Object* delayed = CreateObjectOfClass(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        // Identifier 9 is slot 8, the place where the delayed call manager is looked for below.
        writer.AddObject(9, *delayed);
        DestroyObject(delayed);
        ASSERT_TRUE(writer.WriteToFile(m_Managers.c_str()));
    }
    WriteAssetsFile(true);

    ASSERT_EQ(LoadGlobalGameManagerSettings(m_Managers.c_str()), EngineString());
    ASSERT_EQ(LoadGlobalGameManagers(m_Managers.c_str(), m_Assets.c_str(), kAllGlobalGameManagers), EngineString());
    // Slot 8 is not one of the six settings slots, so it is the second pass that fills it.
    EXPECT_NE(ObjectCast<DelayedCallManager>(FindGameManager(8)), nullptr);
    // A neighbouring manager still reads its own value, so the record without fields has not
    // disturbed the others.
    EXPECT_EQ(StoredValue(FindGameManager(7)), 107);
}

// An object whose class stores nothing has no type to write: the writer refuses it
// instead of writing a file that cannot be read back.
TEST_F(GlobalManagerFileTest, WriterRefusesClassesWithoutFieldOperations)
{
    Object* unstored = CreateObjectOfClass(UnstoredObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(unstored, nullptr);
    SerializedFileWriter writer;
    // Has to exist before AddObject is called in order to catch its message.
    LogCapture log;
    EXPECT_FALSE(writer.AddObject(1, *unstored));
    EXPECT_TRUE(log.Contains("Cannot write an object of class 'UnstoredObject': the class stores no fields"));
    // The refusal leaves no trace in the writer: the class is not entered among its types.
    EXPECT_FALSE(writer.HasType(UnstoredObject::kClassID));
}

TEST_F(GlobalManagerFileTest, LoadErrorsFromFiles)
{
    struct Case
    {
        const char* what;
        std::vector<StoredSlot> slots;
        bool writeAssets;
        bool withPreloadData;
        const char* settingsError;
        // Null where the settings pass is expected to fail; the second pass is then not run.
        const char* managersError;
    };
    std::vector<StoredSlot> wrongInput = AllSlots();
    // Local identifier 2 now holds a TimeManager with the value 101. The object exists and can be
    // read, so only its class is wrong.
    wrongInput[1].classID = TimeManager::kClassID;
    std::vector<StoredSlot> noQuality = AllSlots();
    // Entry 5 is slot 11, so the file has no identifier 12. The remaining objects keep their
    // identifiers, as these follow from the slot and not from the position in the list.
    noQuality.erase(noQuality.begin() + 5);
    const Case cases[] = {
        {"input manager of the wrong class", wrongInput, true, true,
         "Failed to load InputManager (internal index #1).\r\nMost likely data file is corrupted, or built with "
         "mismatching\r\neditor and platform support versions.",
         nullptr},
        {"no quality settings", noQuality, true, true,
         "Failed to load QualitySettings (internal index #11).\r\nMost likely data file is corrupted, or built with "
         "mismatching\r\neditor and platform support versions.",
         nullptr},
        {"assets without preload data", AllSlots(), true, false, "",
         "PreloadData is missing. It should always be there."},
        {"no assets file", AllSlots(), false, false, "", "PreloadData is missing. It should always be there."},
    };
    for (const Case& c : cases)
    {
        // Adds the name of the case to any failure message in the loop body.
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // Without this the last case, which writes no assets file, would find the one from the
        // case before. The managers file needs no removal because each case writes it anew.
        std::filesystem::remove(m_Assets, ignored);
        // A fresh manager: the earlier case's files are cached under the same paths.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        FindLoadedInstanceIDsOfClass(Object::kClassID, ids, false);
        // The slots are not cleared by hand as in TearDown: a destroyed manager leaves the slots
        // it was in.
        for (int32_t id : ids)
            DestroyObjectByInstanceID(id);
        DestroyPersistentManager(); // also stops the asynchronous reads
        // Destroying the persistent manager also ended the asynchronous reads, so they are brought
        // up again first, in the same order as in SetUp.
        CreateAsyncReadManager();
        CreatePathNamePersistentManager();

        WriteManagersFile(c.slots);
        if (c.writeAssets)
            WriteAssetsFile(c.withPreloadData);
        EXPECT_EQ(LoadGlobalGameManagerSettings(m_Managers.c_str()), EngineString(c.settingsError));
        if (c.managersError != nullptr)
        {
            // Runs in the cases where the settings pass succeeds. A missing assets file and one
            // without a preload object are expected to give the same text.
            EXPECT_EQ(LoadGlobalGameManagers(m_Managers.c_str(), m_Assets.c_str(), kAllGlobalGameManagers),
                      EngineString(c.managersError));
        }
    }
}
} // namespace global_managers_file_test
