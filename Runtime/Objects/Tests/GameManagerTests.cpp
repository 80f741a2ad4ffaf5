/*
 * Checks the slot table of game managers and both passes that load the project-wide managers,
 * using objects made in memory instead of files. The fixture registers small manager classes, puts
 * one object per resolved slot into a storage that maps path and local identifier to instance IDs,
 * and hands that storage to the loading functions. The storage records lookups, preloads and
 * whole-file loads, so tests compare the order of requests as well as the slots that end up
 * filled. The second pass may run after the settings pass or alone, and the last test drives the
 * storage adapter over a small persistent manager type.
 */
#include <map>
#include <string>
#include <utility>

#include "Runtime/Objects/GlobalGameManagerLoading.h"
#include "Runtime/Objects/Tests/BehaviourTestSupport.h"

namespace behaviour_test
{
namespace
{
// The IDs given to this macro are the ones the table test looks for: PlayerSettings has 129 and is
// expected in slot 0, RenderSettings has 104 and is expected in slot 24.
#define MANAGER_TEST_CLASS(NAME, PARENT, ID)                                                                           \
    class NAME : public PARENT                                                                                         \
    {                                                                                                                  \
        TALVO_OBJECT_CLASS(NAME, PARENT, ID, false)                                                                    \
    public:                                                                                                            \
        NAME(MemoryLabel label, ObjectCreationMode mode) : PARENT(label, mode) {}                                      \
    };

MANAGER_TEST_CLASS(PlayerSettings, GlobalGameManager, 129)
MANAGER_TEST_CLASS(InputManager, GlobalGameManager, 13)
MANAGER_TEST_CLASS(GraphicsSettings, GlobalGameManager, 30)
MANAGER_TEST_CLASS(TimeManager, GlobalGameManager, 5)
MANAGER_TEST_CLASS(BuildSettings, GlobalGameManager, 141)
MANAGER_TEST_CLASS(QualitySettings, GlobalGameManager, 47)
MANAGER_TEST_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager, 300)
MANAGER_TEST_CLASS(RenderSettings, LevelGameManager, 104)

std::vector<std::string>& NetworkLog()
{
    // Created on first use and shared by the tests of one process, so SetUp has to clear it or
    // entries from an earlier test would show up in the next.
    static std::vector<std::string> log;
    return log;
}

// Writes one log entry per hook call, which makes both the number and the order of calls visible
// to a test.
class NetworkManager : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(NetworkManager, GlobalGameManager, 149, false)
public:
    NetworkManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    void UpdateNetwork() override { NetworkLog().push_back("update"); }
    void ShutdownNetworkOnQuit() override { NetworkLog().push_back("shutdown"); }
};

// Derives from Object and not from a manager class: it occupies no slot and is reached only
// through the storage.
class PreloadData : public Object
{
    TALVO_OBJECT_CLASS(PreloadData, Object, 150, false)
public:
    PreloadData(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    void GetAssetInstanceIDs(dynamic_array<int32_t>& out) const
    {
        // Replaces whatever the output held and keeps the stored order, on which the preload order
        // check depends.
        out.assign(assets.begin(), assets.end());
    }
    std::vector<int32_t> assets;
};

// A persistent manager stand-in over objects made in memory: (path, local ID) pairs
// map to instance IDs; every request is journalled.
class FakeStorage : public IGlobalGameManagerStorage
{
public:
    int32_t GetInstanceID(const char* path, int64_t localIdentifier) override
    {
        // Logged before the search, so a lookup that finds nothing is recorded too. Slot 0 of the
        // managers file shows up as "globalgamemanagers#1".
        lookups.push_back(std::string(path) + "#" + std::to_string(localIdentifier));
        auto it = ids.find({path, localIdentifier});
        // Zero stands for "no such object"; FindOrLoadObject turns it into null.
        return it != ids.end() ? it->second : 0;
    }
    Object* FindOrLoadObject(int32_t instanceID) override
    {
        // Loads nothing: an object must already exist in memory to be found.
        return instanceID != 0 ? FindObjectInMap(instanceID) : nullptr;
    }
    bool GetPreloadAssetInstanceIDs(Object& preloadData, dynamic_array<int32_t>& out) override
    {
        // An object of another class makes the call return false, which the loading pass reports
        // as missing preload data.
        PreloadData* data = ObjectCast<PreloadData>(&preloadData);
        if (data == nullptr)
            return false;
        data->GetAssetInstanceIDs(out);
        return true;
    }
    void LoadObjects(const int32_t* instanceIDs, int32_t count) override
    {
        // Keeps only the requested IDs. They need not belong to existing objects, so tests can use
        // made-up numbers.
        for (int32_t i = 0; i < count; ++i)
            loadedInOrder.push_back(instanceIDs[i]);
    }
    bool LoadFileCompletely(const char* path) override
    {
        // The path is recorded even when the call is set to fail.
        completeLoads.push_back(path);
        return loadFileSucceeds;
    }
    void ReserveInstanceIDRanges() override { ++reserveCalls; }

    // A second Put at the same path and identifier replaces the first, which is how tests swap in
    // an object of the wrong class. The object must not be null.
    void Put(const char* path, int64_t localID, Object* object) { ids[{path, localID}] = object->GetInstanceID(); }

    // Holds instance IDs, not pointers, so the storage owns none of the objects.
    std::map<std::pair<std::string, int64_t>, int32_t> ids;
    std::vector<std::string> lookups;
    std::vector<int32_t> loadedInOrder;
    std::vector<std::string> completeLoads;
    bool loadFileSucceeds = true;
    int reserveCalls = 0;
};

template <class T>
void RegisterOne()
{
    RegisterClassCallbacks(T::kClassID, &RegisterClass<T>, nullptr, nullptr, nullptr);
}

class GameManagerTest : public BehaviourTest
{
protected:
    // A manager class left out here reads as -1 in its slot, and FillManagersFile then writes no
    // object for it.
    void RegisterExtraClasses() override
    {
        RegisterOne<PlayerSettings>();
        RegisterOne<InputManager>();
        RegisterOne<GraphicsSettings>();
        RegisterOne<TimeManager>();
        RegisterOne<BuildSettings>();
        RegisterOne<QualitySettings>();
        RegisterOne<RuntimeInitializeOnLoadManager>();
        RegisterOne<RenderSettings>();
        RegisterOne<NetworkManager>();
        RegisterOne<PreloadData>();
    }

    void SetUp() override
    {
        BehaviourTest::SetUp();
        NetworkLog().clear();
    }

    // A complete "globalgamemanagers": every registered project-wide class at slot + 1.
    void FillManagersFile()
    {
        for (int32_t slot = 0; slot < kGlobalGameManagerSlotCount; ++slot)
        {
            // The table says which class belongs in a slot, so the file follows the classes
            // registered in this run; -1 means there is none.
            const int32_t classID = GetGameManagerTable().classIDs[slot];
            if (classID == -1)
                continue;
            Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
            ASSERT_NE(object, nullptr) << slot;
            // Local identifiers start at 1, so slot 0 is stored at 1 and slot 11 at 12.
            storage.Put("globalgamemanagers", slot + 1, object);
        }
        // The preload object lives under the second path and starts with an empty list; tests fill
        // it when they need assets.
        preload = Create<PreloadData>();
        storage.Put("globalgamemanagers.assets", 1, preload);
    }

    FakeStorage storage;
    PreloadData* preload = nullptr;
};

TEST_F(GameManagerTest, TableClassIDsResolvedByName)
{
    const GameManagerTable& table = GetGameManagerTable();
    EXPECT_EQ(table.classIDs[15], -1);
    EXPECT_EQ(table.classIDs[24], 104);
    EXPECT_EQ(table.classIDs[0], 129);
    // No class declared in this file has ID 98, so this slot is filled by a class registered
    // elsewhere.
    EXPECT_EQ(table.classIDs[8], 98);
    EXPECT_EQ(table.classIDs[19], 300);
    // Not registered in this run.
    EXPECT_EQ(table.classIDs[2], -1);
    EXPECT_EQ(table.classIDs[25], -1);
    EXPECT_TRUE(IsGameRunning());
}

TEST_F(GameManagerTest, DestroyedManagerLeavesEverySlot)
{
    TimeManager* manager = Create<TimeManager>();
    SetGameManager(7, manager);
    // The same manager sits in two slots, so clearing only the first match on destruction would
    // fail the checks below.
    SetGameManager(12, manager);
    EXPECT_TRUE(HasGameManager(7));
    EXPECT_EQ(&GetGameManager(12), manager);
    EXPECT_STREQ(manager->GetName(), "TimeManager");
    DestroyObject(manager);
    EXPECT_FALSE(HasGameManager(7));
    EXPECT_EQ(FindGameManager(12), nullptr);

    // Slots 27 and -1 are out of range, and each attempt to set them logs one message. Finding
    // slot 27 returns null silently, so the count stays at 2.
    LogCapture capture;
    SetGameManager(27, nullptr);
    SetGameManager(-1, nullptr);
    EXPECT_EQ(FindGameManager(27), nullptr);
    EXPECT_EQ(capture.Messages().size(), 2u);
}

TEST_F(GameManagerTest, NetworkHooksReachOnlyFilledSlots)
{
    // With slot 13 still empty both calls must do nothing.
    UpdateNetworkManagers();
    ShutdownNetworkManagersOnQuit();
    EXPECT_TRUE(NetworkLog().empty());
    SetGameManager(13, Create<NetworkManager>());
    UpdateNetworkManagers();
    ShutdownNetworkManagersOnQuit();
    EXPECT_EQ(NetworkLog(), (std::vector<std::string>{"update", "shutdown"}));
}

TEST_F(GameManagerTest, SettingsPassLoadsTheSixSettingsManagers)
{
    FillManagersFile();
    EXPECT_EQ(LoadGlobalGameManagerSettings(storage, "globalgamemanagers"), EngineString());
    // The slots are visited as 0, 1, 10, 6, 11, 19, not in rising order, and adding 1 to each
    // gives these identifiers. Comparing the whole list also shows that nothing else is looked up.
    EXPECT_EQ(storage.lookups,
              (std::vector<std::string>{"globalgamemanagers#1", "globalgamemanagers#2", "globalgamemanagers#11",
                                        "globalgamemanagers#7", "globalgamemanagers#12", "globalgamemanagers#20"}));
    for (int32_t slot : {0, 1, 10, 6, 11, 19})
        EXPECT_TRUE(HasGameManager(slot)) << slot;
    // The file does hold a TimeManager, at identifier 8, but this pass leaves it for the second
    // one.
    EXPECT_FALSE(HasGameManager(7));
}

TEST_F(GameManagerTest, SettingsPassFailureTexts)
{
    FillManagersFile();
    // The object at local identifier 2 is a TimeManager, not an InputManager.
    storage.Put("globalgamemanagers", 2, Create<TimeManager>());
    // The index in the text is the slot, 1, and not the local identifier, 2.
    EXPECT_EQ(LoadGlobalGameManagerSettings(storage, "globalgamemanagers"),
              EngineString("Failed to load InputManager (internal index #1).\r\nMost likely data file is corrupted, "
                           "or built with mismatching\r\neditor and platform support versions."));
    // Managers placed before the failure stay in their slots.
    EXPECT_TRUE(HasGameManager(0));
    EXPECT_FALSE(HasGameManager(1));

    // A missing object fails the same way.
    storage.ids.erase({"globalgamemanagers", 12});
    // InputManager is put right again so that the pass gets past slot 1 and reaches the gap at
    // identifier 12, which is slot 11.
    storage.Put("globalgamemanagers", 2, Create<InputManager>());
    EXPECT_EQ(LoadGlobalGameManagerSettings(storage, "globalgamemanagers"),
              EngineString("Failed to load QualitySettings (internal index #11).\r\nMost likely data file is "
                           "corrupted, or built with mismatching\r\neditor and platform support versions."));
}

TEST_F(GameManagerTest, SecondPassLoadsManagersAssetsAndMovesTheCounters)
{
    FillManagersFile();
    ASSERT_EQ(LoadGlobalGameManagerSettings(storage, "globalgamemanagers"), EngineString());
    GameManager* settings = FindGameManager(0);
    // No NetworkManager in the file: still loads.
    storage.ids.erase({"globalgamemanagers", 14});
    // Deliberately unsorted, so that a pass that sorted the IDs would be noticed.
    preload->assets = {3005, 3001, 3003};
    // Drops the settings pass's entries, leaving only the second pass's lookups to check.
    storage.lookups.clear();

    EXPECT_EQ(LoadGlobalGameManagers(storage, "globalgamemanagers", "globalgamemanagers.assets",
                                     kAllGlobalGameManagers),
              EngineString());
    // The same pointer as before: a slot the settings pass filled is not replaced.
    EXPECT_EQ(FindGameManager(0), settings);
    EXPECT_TRUE(HasGameManager(7));
    EXPECT_FALSE(HasGameManager(13));
    // Slots without a class here (15, for one) are never looked up.
    for (const std::string& lookup : storage.lookups)
        EXPECT_NE(lookup, "globalgamemanagers#16");
    EXPECT_EQ(storage.loadedInOrder, (std::vector<int32_t>{3005, 3001, 3003}));
    // Only the assets file is read whole; the managers file is read object by object.
    EXPECT_EQ(storage.completeLoads, (std::vector<std::string>{"globalgamemanagers.assets"}));
    EXPECT_EQ(storage.reserveCalls, 1);

    Object* runtime = Create<TimeManager>();
    // Runtime IDs are negative and count downwards, hence "at most".
    EXPECT_LE(runtime->GetInstanceID(), -10002);
}

TEST_F(GameManagerTest, SecondPassMaskAndErrors)
{
    FillManagersFile();
    // Only slot 7 selected.
    EXPECT_EQ(LoadGlobalGameManagers(storage, "globalgamemanagers", "globalgamemanagers.assets", 1u << 7),
              EngineString());
    EXPECT_TRUE(HasGameManager(7));
    // Bit n of the mask selects slot n. PlayerSettings is in the file, but its bit 0 is clear.
    EXPECT_FALSE(HasGameManager(0));

    // The preload object is of the wrong class.
    storage.Put("globalgamemanagers.assets", 1, Create<TimeManager>());
    // Mask 0 selects no manager, yet the preload object is still required.
    EXPECT_EQ(LoadGlobalGameManagers(storage, "globalgamemanagers", "globalgamemanagers.assets", 0),
              EngineString("PreloadData is missing. It should always be there."));
    storage.ids.erase({"globalgamemanagers.assets", 1});
    EXPECT_EQ(LoadGlobalGameManagers(storage, "globalgamemanagers", "globalgamemanagers.assets", 0),
              EngineString("PreloadData is missing. It should always be there."));

    // A valid preload object is needed again, or the pass would stop before the whole-file load
    // that is set to fail.
    storage.Put("globalgamemanagers.assets", 1, preload);
    storage.loadFileSucceeds = false;
    EXPECT_EQ(LoadGlobalGameManagers(storage, "globalgamemanagers", "globalgamemanagers.assets",
                                     kAllGlobalGameManagers),
              EngineString("PlayerInitEngineGraphics: Loading game manager assets failed"));
    // The managers are placed before the assets are loaded, and the late failure does not take
    // them out.
    EXPECT_TRUE(HasGameManager(0));
}

// The shape of the persistent manager that the adapter expects.
struct FakePersistentManager
{
    int32_t SerializedObjectIdentifierToInstanceID(const std::string& path, int64_t localID)
    {
        return path == "f" && localID == 1 ? id : 0;
    }
    Object* FindOrLoadObject(int32_t instanceID) { return FindObjectInMap(instanceID); }
    // Here 0 means success, the reverse of the adapter's bool, so the adapter has to translate:
    // "f" gives true and "g" gives false.
    int32_t LoadFileCompletely(const std::string& path) { return path == "f" ? 0 : 1; }
    void ReserveInstanceIDRanges() { ++reserves; }
    int32_t id = 0;
    int reserves = 0;
};

TEST_F(GameManagerTest, PersistentManagerAdapter)
{
    FakePersistentManager persistent;
    PreloadData* data = Create<PreloadData>();
    // These IDs are only counted, so no objects with them are needed.
    data->assets = {7, 9};
    persistent.id = data->GetInstanceID();
    PersistentManagerGameManagerStorage<FakePersistentManager, PreloadData> adapter(persistent);
    EXPECT_EQ(adapter.GetInstanceID("f", 1), data->GetInstanceID());
    EXPECT_EQ(adapter.FindOrLoadObject(0), nullptr);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ASSERT_TRUE(adapter.GetPreloadAssetInstanceIDs(*data, ids));
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_FALSE(adapter.GetPreloadAssetInstanceIDs(*Create<TimeManager>(), ids));
    EXPECT_TRUE(adapter.LoadFileCompletely("f"));
    EXPECT_FALSE(adapter.LoadFileCompletely("g"));
    adapter.ReserveInstanceIDRanges();
    // The count rises on the local object, so the adapter works on the instance it was given and
    // not on a copy.
    EXPECT_EQ(persistent.reserves, 1);
}
} // namespace
} // namespace behaviour_test
