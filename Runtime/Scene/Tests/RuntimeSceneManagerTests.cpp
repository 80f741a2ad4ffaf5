// The loading headers first: they keep the persistent manager's declarations in order.
#include "Runtime/Scene/SceneLoadOperation.h"

#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Instantiate.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/SceneBindings.h"
#include "Runtime/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Settings/BuildSettings.h"

using namespace scene_test;

namespace
{
// A per-scene manager of the render-settings slot (24).
class TestRenderSettings : public LevelGameManager
{
    // Registered under the name RenderSettings, not the name of the C++ class; the tests meet it
    // again as the given name of a fresh manager and in the message about duplicates.
    TALVO_OBJECT_CLASS(RenderSettings, LevelGameManager, 104, false)
public:
    TestRenderSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    void AwakeAfterLoad(int32_t mode) override { awakeModes.push_back(mode); }
    void SetName(const char* name) override { givenName = name; }
    // A list instead of a counter, so that one comparison checks how often the manager woke and in
    // which mode.
    std::vector<int32_t> awakeModes;
    std::string givenName;
};

constexpr int32_t kRenderSettingsSlot = 24;

// What the two callbacks saw. The scenes are kept as plain pointers that may outlive their
// records, so tests compare them but must not read through them.
struct SceneEvents
{
    std::vector<int32_t> unloaded;
    std::vector<std::pair<LoadedScene*, LoadedScene*>> activeChanged;
};
// The callbacks are free functions without a user pointer, so the record is shared by the whole
// process. SetUp replaces it before each test.
SceneEvents& Events()
{
    static SceneEvents events;
    return events;
}
void OnSceneUnloaded(int32_t handle)
{
    Events().unloaded.push_back(handle);
}
void OnActiveSceneChanged(LoadedScene* previous, LoadedScene* next)
{
    Events().activeChanged.emplace_back(previous, next);
}

// Gives a test its own scene manager and a game manager table in which one per-scene slot has a
// class. The remaining per-scene slots are emptied, so a new scene creates exactly one manager.
class SceneManagerTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        RegisterOne<TestRenderSettings>();
        RegisterGameManagerClasses();
        InitializeEngineClasses();
        // Only the per-scene slots are this test's; the others belong to the fixture.
        GameManagerTable& table = GetGameManagerTable();
        // Saves the class of each per-scene slot before emptying it, because TearDown has to put
        // it back; -1 marks a slot without a class.
        for (int32_t slot = kFirstLevelGameManagerSlot; slot < kGameManagerSlotCount; ++slot)
        {
            m_SavedClassIDs[slot - kFirstLevelGameManagerSlot] = table.classIDs[slot];
            table.managers[slot] = nullptr;
            table.classIDs[slot] = -1;
        }
        // Must follow the loop, which would otherwise clear this entry too.
        table.classIDs[kRenderSettingsSlot] = TestRenderSettings::kClassID;
        Events() = SceneEvents();
        GetEngineEventCallbacks().sceneUnloaded.Register(&OnSceneUnloaded);
        GetEngineEventCallbacks().activeSceneChanged.Register(&OnActiveSceneChanged);
        CreateRuntimeSceneManager();
    }

    void TearDown() override
    {
        // The callbacks go first, so that destroying the scene manager adds no events. The class
        // table is restored last, after the base has taken its objects down.
        GetEngineEventCallbacks().sceneUnloaded.Unregister(&OnSceneUnloaded);
        GetEngineEventCallbacks().activeSceneChanged.Unregister(&OnActiveSceneChanged);
        DestroyRuntimeSceneManager();
        SceneTest::TearDown();
        GameManagerTable& table = GetGameManagerTable();
        for (int32_t slot = kFirstLevelGameManagerSlot; slot < kGameManagerSlotCount; ++slot)
        {
            table.managers[slot] = nullptr;
            table.classIDs[slot] = m_SavedClassIDs[slot - kFirstLevelGameManagerSlot];
        }
    }

    static RuntimeSceneManager& Scenes() { return GetRuntimeSceneManager(); }

    // A root game object of the scene that new roots join (as a woken transform does).
    static GameObject* MakeRoot(const char* name)
    {
        GameObject* go = Make(name);
        // The current scene is the one on top of the loading stack if there is one, and the active
        // scene otherwise. Tests use this to fill a scene that is not active.
        LinkRootTransformToCurrentScene(*Tr(go));
        return go;
    }

    static std::vector<std::string> RootNames(const LoadedScene& scene)
    {
        // The names come in list order, so tests can check the order of the roots as well as their
        // presence.
        dynamic_array<Transform*> roots(kMemTempAlloc);
        scene.GetRootTransforms(roots);
        std::vector<std::string> names;
        for (Transform* root : roots)
            names.push_back(root->GetGameObject().GetName());
        return names;
    }

    // Asks by id and not by pointer, so it can be used after the object is gone.
    static bool Alive(int32_t instanceID) { return FindObjectInMap(instanceID) != nullptr; }

    // What the player does for a single load: keep the DontDestroyOnLoad objects,
    // destroy every other root game object, forget the scenes.
    static void DestroyUnkeptAndUnloadAll()
    {
        // The set is collected before anything is destroyed and is consulted for every root below.
        std::set<int32_t> kept;
        Scenes().CollectDontDestroyOnLoadObjects(kept);
        for (size_t i = 0; i < Scenes().GetSceneCount(); ++i)
        {
            LoadedScene* scene = Scenes().GetSceneAt(i);
            // Each round removes the first root from the list, either by unlinking it or by
            // destroying it, and then asks for the new first one. Stepping from root to root
            // instead would follow the link of a root that has just left; leaving one in place
            // would keep the loop from ending.
            while (Transform* root = scene->GetFirstRootTransform())
            {
                if (kept.count(root->GetGameObject().GetInstanceID()) != 0)
                    LoadedScene::UnlinkRootTransform(*root);
                else
                    DestroyObjectImmediate(root->GetGameObjectPtr(), true);
            }
        }
        // Comes last because unloading merely unlinks the roots still in a scene. Those that
        // should die must have been destroyed by then.
        Scenes().UnloadAllScenes();
    }

    // Indexed by the distance from the first per-scene slot, not by the slot number.
    int32_t m_SavedClassIDs[kGameManagerSlotCount - kFirstLevelGameManagerSlot] = {};
};
} // namespace

// Covers the state of a scene without a file: no build index, no name, no shared assets, but
// already loaded, active and provided with a manager.
TEST_F(SceneManagerTest, EmptySceneAtStartUpIsActiveAndInstallsItsManagers)
{
    LoadedScene* scene = Scenes().CreateAndActivateEmptyScene();
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(scene, Scenes().GetActiveScene());
    EXPECT_EQ(-1, scene->GetBuildIndex());
    EXPECT_TRUE(scene->GetName().empty());
    EXPECT_TRUE(scene->GetSharedAssetsPath().empty());
    EXPECT_EQ(LoadedScene::kLoaded, scene->GetLoadingState());
    EXPECT_LT(scene->GetHandle(), 0);
    EXPECT_EQ(0, scene->GetHandle() % 2);
    EXPECT_EQ(nullptr, FindObjectInMap(scene->GetHandle())) << "a handle never names an object";

    // The slot without a class gets nothing; the render-settings slot a fresh manager.
    EXPECT_EQ(0, scene->GetLevelManagerID(0));
    // GetLevelManagerID counts from the first per-scene slot, while GetLevelGameManager takes the
    // slot number itself: index 1 there and slot 24 here mean the same manager.
    auto* settings = static_cast<TestRenderSettings*>(LoadedScene::GetLevelGameManager(*scene, kRenderSettingsSlot));
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ(std::vector<int32_t>{0}, settings->awakeModes);
    EXPECT_EQ("RenderSettings", settings->givenName);
    EXPECT_EQ(settings, FindGameManager(kRenderSettingsSlot));
    EXPECT_EQ(nullptr, LoadedScene::GetLevelGameManager(*scene, 22));
    EXPECT_EQ(nullptr, LoadedScene::GetLevelGameManager(*scene, 27));

    ASSERT_EQ(1u, Events().activeChanged.size());
    EXPECT_EQ(nullptr, Events().activeChanged[0].first);
    EXPECT_EQ(scene, Events().activeChanged[0].second);
    EXPECT_FALSE(Scenes().SetActiveScene(scene)) << "already active";
}

// Plays a single load by hand: create the record, clear the old world, integrate the new objects
// under the loading stack, then pop. The steps in between show who counts as active at each
// moment.
TEST_F(SceneManagerTest, SingleLoadKeepsDontDestroyOnLoadObjectsAndActivatesTheNewScene)
{
    LoadedScene* empty = Scenes().CreateAndActivateEmptyScene();
    const int32_t emptyHandle = empty->GetHandle();
    GameObject* doomed = MakeRoot("Doomed");
    GameObject* kept = MakeRoot("Kept");
    GameObject* keptChild = Make("KeptChild", kept);
    Recorder* keptComponent = Add<MeshFilter>(kept);
    EXPECT_EQ((std::vector<std::string>{"Doomed", "Kept"}), RootNames(*empty));

    {
        LogCapture log;
        EXPECT_FALSE(Scenes().DontDestroyOnLoad(keptChild));
        EXPECT_FALSE(Scenes().DontDestroyOnLoad(nullptr));
        ASSERT_EQ(2u, log.Messages().size());
        EXPECT_EQ("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.",
                  log.Messages()[0]);
    }
    // A component stands for its game object, which has to be a root. Keeping it takes it out of
    // its scene's list at once, before a load begins.
    EXPECT_TRUE(Scenes().DontDestroyOnLoad(keptComponent));
    EXPECT_EQ((std::vector<std::string>{"Doomed"}), RootNames(*empty));
    const int32_t doomedID = doomed->GetInstanceID();
    const int32_t keptID = kept->GetInstanceID();
    const int32_t oldSettings = empty->GetLevelManagerID(1);
    ASSERT_NE(0, oldSettings);

    // The load: a record, the objects of the level (one of them its render settings).
    LoadedScene* level = Scenes().CreateScene("Assets/Scenes/Level One.scene", "sharedassets1.assets", 1);
    // The loading state is what carries this record through the unloading below; a scene in
    // another state would be dropped with the old ones.
    level->SetLoadingState(LoadedScene::kLoading);
    EXPECT_EQ("Level One", level->GetName());
    DestroyUnkeptAndUnloadAll();
    EXPECT_EQ(std::vector<int32_t>{emptyHandle}, Events().unloaded);
    ASSERT_EQ(1u, Scenes().GetSceneCount());
    EXPECT_EQ(level, Scenes().GetSceneAt(0));
    EXPECT_FALSE(Alive(doomedID));
    EXPECT_TRUE(Alive(keptID));
    EXPECT_FALSE(Alive(oldSettings)) << "the old scene's managers go with it";
    EXPECT_EQ(nullptr, Scenes().GetActiveScene());

    // No scene is active at this point, so the pushed one answers in its place and the root made
    // next joins it.
    Scenes().PushLoadingScene(level);
    EXPECT_EQ(level, Scenes().GetActiveScene()) << "during the load the scene being loaded stands in";
    MakeRoot("Loaded");
    Object* loadedSettings = CreateObjectOfClass(TestRenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    // Pairs an object's id with its class. The extraction picks managers by that class and stores
    // them in the scene; activating then puts them into the global table, which FindGameManager
    // reads.
    SceneLoadedObject loaded[] = {{loadedSettings->GetInstanceID(), TestRenderSettings::kClassID}};
    LoadedScene::ExtractLevelGameManagers(*level, loaded, 1);
    LoadedScene::ActivateLevelManagers(*level);
    Scenes().PopLoadingScene();

    EXPECT_EQ(LoadedScene::kLoaded, level->GetLoadingState());
    EXPECT_EQ(level, Scenes().GetActiveScene());
    EXPECT_EQ(loadedSettings, FindGameManager(kRenderSettingsSlot));
    EXPECT_EQ((std::vector<std::string>{"Loaded"}), RootNames(*level));
    ASSERT_FALSE(Events().activeChanged.empty());
    // The old scene was already gone when the new one became active, so the change is reported
    // from null.
    EXPECT_EQ(nullptr, Events().activeChanged.back().first);
    EXPECT_EQ(level, Events().activeChanged.back().second);
    EXPECT_EQ(nullptr, LoadedScene::GetRootTransformScene(*Tr(kept))) << "a kept object belongs to no scene";
}

// Adding A twice and B once gives three entries, as adding does not look for duplicates.
// Collecting does the tidying: it drops entries whose objects are gone, which here takes the list
// from three to one.
TEST_F(SceneManagerTest, DontDestroyOnLoadListKeepsDuplicatesAndDropsDestroyedObjects)
{
    Scenes().CreateAndActivateEmptyScene();
    GameObject* a = MakeRoot("A");
    GameObject* b = MakeRoot("B");
    EXPECT_TRUE(Scenes().DontDestroyOnLoad(a));
    EXPECT_TRUE(Scenes().DontDestroyOnLoad(a));
    EXPECT_TRUE(Scenes().DontDestroyOnLoad(b));
    EXPECT_EQ(3u, Scenes().GetDontDestroyOnLoadList().size());

    std::set<int32_t> collected;
    collected.insert(12345);
    Scenes().CollectDontDestroyOnLoadObjects(collected);
    EXPECT_EQ(0u, collected.count(12345)) << "the set is cleared first";
    EXPECT_EQ(1u, collected.count(a->GetInstanceID()));
    EXPECT_EQ(1u, collected.count(b->GetInstanceID()));

    // The ids are read while the object still exists; after the destruction the pointer must not
    // be used for that.
    const int32_t aID = a->GetInstanceID();
    const int32_t aTransformID = Tr(a)->GetInstanceID();
    const int32_t bID = b->GetInstanceID();
    DestroyObjectImmediate(a, true);
    Scenes().CollectDontDestroyOnLoadObjects(collected);
    EXPECT_EQ(0u, collected.count(aID));
    EXPECT_EQ(0u, collected.count(aTransformID));
    EXPECT_EQ(1u, collected.count(bID));
    ASSERT_EQ(1u, Scenes().GetDontDestroyOnLoadList().size()) << "both entries of the destroyed object dropped";
    EXPECT_EQ(bID, Scenes().GetDontDestroyOnLoadList()[0]);
}

// Goes through the states a scene can be in. The last loaded scene is refused with a message, one
// that is loading is refused, one that was never loaded is dropped, and a loaded one goes once
// another loaded scene can take over.
TEST_F(SceneManagerTest, UnloadingRulesAndTheActiveSceneMovingOn)
{
    LoadedScene* first = Scenes().CreateAndActivateEmptyScene();
    GameObject* inFirst = MakeRoot("InFirst");
    const int32_t inFirstID = inFirst->GetInstanceID();
    const int32_t firstSettings = first->GetLevelManagerID(1);

    {
        LogCapture log;
        EXPECT_FALSE(Scenes().UnloadScene(first));
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ("Unloading the last scene (build index: -1), is not supported. Please use "
                  "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                  log.Messages()[0]);
    }
    EXPECT_TRUE(Alive(inFirstID));

    LoadedScene* loading = Scenes().CreateScene("Assets/B.scene", "sharedassets2.assets", 2);
    loading->SetLoadingState(LoadedScene::kLoading);
    EXPECT_FALSE(Scenes().SetActiveScene(loading));
    EXPECT_FALSE(Scenes().UnloadScene(loading)) << "a scene being loaded stays";
    LoadedScene* idle = Scenes().CreateScene("Assets/C.scene", "sharedassets3.assets", 3);
    EXPECT_TRUE(Scenes().UnloadScene(idle)) << "a scene never loaded is simply dropped";
    EXPECT_FALSE(Scenes().ContainsScene(idle));

    // Creating an empty scene does not activate it, so the first scene is still active when it is
    // unloaded. The events are reset next so that its earlier activation is not counted.
    LoadedScene* second = Scenes().CreateEmptyScene();
    Events() = SceneEvents();
    // Read now, because unloading removes the record that holds it.
    const int32_t firstHandle = first->GetHandle();
    EXPECT_TRUE(Scenes().UnloadScene(first));
    EXPECT_EQ(second, Scenes().GetActiveScene());
    ASSERT_EQ(1u, Events().activeChanged.size());
    EXPECT_EQ(first, Events().activeChanged[0].first);
    EXPECT_EQ(second, Events().activeChanged[0].second);
    EXPECT_EQ(std::vector<int32_t>{firstHandle}, Events().unloaded);
    EXPECT_FALSE(Alive(inFirstID)) << "the roots of an unloaded scene are destroyed";
    EXPECT_FALSE(Alive(firstSettings));
    EXPECT_EQ(nullptr, Scenes().FindScene(firstHandle));
    EXPECT_EQ(second, Scenes().FindScene(second->GetHandle()));
    EXPECT_FALSE(Scenes().UnloadScene(nullptr));
    EXPECT_FALSE(Scenes().RemoveScene(nullptr));
}

// Three scenes in three states: the loaded one is unlinked from its roots and announced, the
// loading one stays, and the one that was never loaded disappears without an event.
TEST_F(SceneManagerTest, UnloadAllKeepsScenesBeingLoadedOnly)
{
    LoadedScene* a = Scenes().CreateAndActivateEmptyScene();
    GameObject* root = MakeRoot("Root");
    LoadedScene* loading = Scenes().CreateScene("Assets/L.scene", "sharedassets1.assets", 1);
    loading->SetLoadingState(LoadedScene::kLoading);
    Scenes().CreateScene("Assets/N.scene", "sharedassets2.assets", 2);
    const int32_t aHandle = a->GetHandle();

    Scenes().UnloadAllScenes();
    EXPECT_EQ(std::vector<int32_t>{aHandle}, Events().unloaded) << "only loaded scenes are announced";
    ASSERT_EQ(1u, Scenes().GetSceneCount());
    EXPECT_EQ(loading, Scenes().GetSceneAt(0));
    EXPECT_EQ(nullptr, Scenes().GetActiveScene());
    EXPECT_TRUE(Alive(root->GetInstanceID())) << "roots are unlinked, not destroyed";
    EXPECT_FALSE(LoadedScene::IsRootTransformLinked(*Tr(root)));
}

// The source's roots must follow the destination's own in their old order: D1, then S1 and S2. The
// source is gone afterwards, leaving one scene.
TEST_F(SceneManagerTest, MergeAppendsRootsInOrderAndUnloadsTheSource)
{
    LoadedScene* destination = Scenes().CreateAndActivateEmptyScene();
    MakeRoot("D1");
    LoadedScene* source = Scenes().CreateEmptyScene();
    // While the source is pushed, new roots join it although the destination is the active scene.
    Scenes().PushLoadingScene(source);
    MakeRoot("S1");
    MakeRoot("S2");
    Scenes().PopLoadingScene();
    EXPECT_EQ(destination, Scenes().GetActiveScene()) << "an active scene stays active after a pop";
    EXPECT_EQ((std::vector<std::string>{"S1", "S2"}), RootNames(*source));

    // Merging a scene into itself is refused; otherwise the scene would be unloaded as its own
    // source.
    EXPECT_FALSE(Scenes().MergeScenes(destination, destination));
    EXPECT_TRUE(Scenes().MergeScenes(source, destination));
    EXPECT_EQ((std::vector<std::string>{"D1", "S1", "S2"}), RootNames(*destination));
    EXPECT_EQ(1u, Scenes().GetSceneCount());
    dynamic_array<Transform*> roots(kMemTempAlloc);
    destination->GetRootTransforms(roots);
    // Being in the right list is not enough: a moved root must also name the destination as its
    // scene.
    for (Transform* root : roots)
        EXPECT_EQ(destination, LoadedScene::GetRootTransformScene(*root));
}

// A begins in the first scene and B in the second, so moving A below B and out again crosses
// scenes. Both ways of setting a parent are used, with and without keeping the world pose.
TEST_F(SceneManagerTest, RootListsFollowReparentingAcrossScenes)
{
    LoadedScene* first = Scenes().CreateAndActivateEmptyScene();
    GameObject* a = MakeRoot("A");
    LoadedScene* second = Scenes().CreateEmptyScene();
    Scenes().PushLoadingScene(second);
    GameObject* b = MakeRoot("B");
    Scenes().PopLoadingScene();

    ASSERT_TRUE(Tr(a)->SetParent(Tr(b), true));
    EXPECT_TRUE(RootNames(*first).empty()) << "a transform with a parent is no root";
    EXPECT_EQ((std::vector<std::string>{"B"}), RootNames(*second));

    // A does not stay in the scene of its former parent. It goes to the active scene, which is
    // still the first one.
    ASSERT_TRUE(Tr(a)->SetParent(nullptr, true));
    EXPECT_EQ((std::vector<std::string>{"A"}), RootNames(*first)) << "a new root joins the active scene";

    // The same moves with the second scene active: now A lands there, behind B.
    ASSERT_TRUE(Scenes().SetActiveScene(second));
    ASSERT_TRUE(Tr(a)->SetParent(Tr(b), false));
    ASSERT_TRUE(Tr(a)->SetParent(nullptr, false));
    EXPECT_TRUE(RootNames(*first).empty());
    EXPECT_EQ((std::vector<std::string>{"B", "A"}), RootNames(*second));

    // A is no longer below B, so destroying B leaves A alive and alone in the list.
    DestroyObjectImmediate(b, true);
    EXPECT_EQ((std::vector<std::string>{"A"}), RootNames(*second)) << "a destroyed root leaves its list";
}

// Two objects of one class compete for the same slot. The one that comes first in the list wins,
// and the second causes a message instead of replacing it.
TEST_F(SceneManagerTest, DuplicateManagersInOneSceneKeepTheFirst)
{
    LoadedScene* scene = Scenes().CreateScene("Assets/M.scene", "sharedassets1.assets", 1);
    Object* one = CreateObjectOfClass(TestRenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    Object* two = CreateObjectOfClass(TestRenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    SceneLoadedObject loaded[] = {{one->GetInstanceID(), TestRenderSettings::kClassID},
                                  {two->GetInstanceID(), TestRenderSettings::kClassID}};
    LogCapture log;
    LoadedScene::ExtractLevelGameManagers(*scene, loaded, 2);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Multiple managers are loaded of type: RenderSettings", log.Messages()[0]);
    EXPECT_EQ(one, LoadedScene::GetLevelGameManager(*scene, kRenderSettingsSlot));
}

// The folder is cut at the last slash and the extension at the last dot, so My.Scene.scene becomes
// My.Scene. A path without either, or an empty one, comes back as it is.
TEST_F(SceneManagerTest, SceneNamesComeFromTheLastPathComponent)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"Assets/Scenes/level.scene", "level"},
        {"Assets/My.Scene.scene", "My.Scene"},
        {"NoFolder", "NoFolder"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        LoadedScene* scene = Scenes().CreateScene(c.path, "", -1);
        EXPECT_EQ(c.name, scene->GetName()) << c.path;
        EXPECT_EQ(c.path, scene->GetPath());
    }
}

// The scene is referred to from three sides before it is removed: as the active scene, on the
// loading stack and by its root. All three must let go of it.
TEST_F(SceneManagerTest, RemovingASceneLeavesNoReferenceToItsRecord)
{
    LoadedScene* kept = Scenes().CreateEmptyScene();
    LoadedScene* removed = Scenes().CreateAndActivateEmptyScene();
    Scenes().PushLoadingScene(removed);
    GameObject* root = MakeRoot("Root");
    ASSERT_EQ(removed, LoadedScene::GetRootTransformScene(*Tr(root)));

    // A load operation destroyed mid-way removes its scene directly.
    EXPECT_TRUE(Scenes().RemoveScene(removed));
    EXPECT_FALSE(Scenes().RemoveScene(removed));
    EXPECT_EQ(nullptr, Scenes().GetActiveScene()) << "neither the active pointer nor the loading stack keep it";
    EXPECT_EQ(0u, Scenes().GetLoadingSceneCount());
    // The root survives, with neither a list link nor a scene pointer left behind; that is what
    // allows it to be linked again below.
    EXPECT_FALSE(LoadedScene::IsRootTransformLinked(*Tr(root)));
    EXPECT_EQ(nullptr, LoadedScene::GetRootTransformScene(*Tr(root)));

    // The orphaned root can join another scene.
    ASSERT_TRUE(Scenes().SetActiveScene(kept));
    LinkRootTransformToCurrentScene(*Tr(root));
    EXPECT_EQ((std::vector<std::string>{"Root"}), RootNames(*kept));
    // Pushing null leaves the stack empty, so it needs no matching pop.
    Scenes().PushLoadingScene(nullptr);
    EXPECT_EQ(0u, Scenes().GetLoadingSceneCount());
}

// Marking has to reach the managers of each scene, not just those installed in the global table,
// which belong to the active scene.
TEST_F(SceneManagerTest, EveryScenesManagersAreRootsOfTheUnusedAssetCollection)
{
    // Static because a lambda without captures can use it, and the mark function is a plain
    // function pointer. It outlives the test body, hence the clearing.
    static std::vector<std::pair<int32_t, void*>> marked;
    marked.clear();
    SetSceneRootMarkFunction([](int32_t id, void* collector) { marked.emplace_back(id, collector); });
    LoadedScene* first = Scenes().CreateAndActivateEmptyScene();
    LoadedScene* second = Scenes().CreateEmptyScene();
    // The value is irrelevant. Its address serves as a token to show that the argument of Invoke
    // arrives unchanged with each mark.
    int collector = 0;
    GetEngineEventCallbacks().collectSceneRoots.Invoke(static_cast<void*>(&collector));
    SetSceneRootMarkFunction(nullptr);
    const std::vector<std::pair<int32_t, void*>> expected = {{first->GetLevelManagerID(1), &collector},
                                                             {second->GetLevelManagerID(1), &collector}};
    EXPECT_EQ(expected, marked);

    // Replacing the manager leaves one registration, not two.
    DestroyRuntimeSceneManager();
    CreateRuntimeSceneManager();
    // Each comparison adds 1 when the entry is the marking function, so 2 would mean that the
    // replaced manager had left its registration behind.
    uint32_t registrations = 0;
    for (uint32_t i = 0; i < GetEngineEventCallbacks().collectSceneRoots.Count(); ++i)
        registrations += GetEngineEventCallbacks().collectSceneRoots[i] == &RuntimeSceneManager::MarkSceneManagerRoots;
    EXPECT_EQ(1u, registrations);
}

namespace
{
// Scene loads through the preload manager, on a file system without the scene's file.
class SceneLoadTest : public SceneManagerTest
{
protected:
    void SetUp() override
    {
        // The file system and the asynchronous reader exist before the base set-up; the persistent
        // manager follows it.
        CreateFileSystem();
        CreateAsyncReadManager();
        SceneManagerTest::SetUp();
        CreatePathNamePersistentManager();
    }
    void TearDown() override
    {
        // The preload manager goes first because its operations hold scenes that the base
        // tear-down destroys. The rest is then released in the reverse order of its creation.
        ReleasePreloadManager();
        SceneManagerTest::TearDown();
        DestroyPersistentManager();
        DestroyAsyncReadManager();
        DestroyFileSystem();
    }
};
} // namespace

// The file does not exist, yet the load must complete: the new scene ends as loaded with a manager
// of its own, while the active scene and the installed manager stay as they were.
TEST_F(SceneLoadTest, AdditiveLoadKeepsTheActiveSceneAndItsManagers)
{
    LoadedScene* first = Scenes().CreateAndActivateEmptyScene();
    Object* firstSettings = FindGameManager(kRenderSettingsSlot);
    ASSERT_NE(nullptr, firstSettings);

    LogCapture log;
    LoadedScene* added =
        Scenes().LoadSceneSync("Assets/Extra.scene", "/nonexistent/level3", "", 3, LoadSceneOperation::kModeAdditive);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(LoadedScene::kLoaded, added->GetLoadingState());
    EXPECT_EQ("Extra", added->GetName());
    EXPECT_EQ(3, added->GetBuildIndex());
    EXPECT_EQ(first, Scenes().GetActiveScene());
    EXPECT_EQ(firstSettings, FindGameManager(kRenderSettingsSlot)) << "an additive load installs no managers";
    Object* addedSettings = LoadedScene::GetLevelGameManager(*added, kRenderSettingsSlot);
    ASSERT_NE(nullptr, addedSettings) << "a scene without one gets a fresh manager";
    EXPECT_NE(firstSettings, addedSettings);
    EXPECT_EQ(0u, Scenes().GetLoadingSceneCount());
}

namespace
{
// One entry per callback. The list name tells the two callbacks apart, and the position in the
// shared vector gives their order.
struct AwakeEvent
{
    const char* list;
    int32_t sceneHandle;
    int32_t mode;
};
std::vector<AwakeEvent>& AwakeEvents()
{
    static std::vector<AwakeEvent> events;
    return events;
}
void OnBeforeSceneAwake(int32_t handle, AwakeFromLoadQueue&, int32_t mode)
{
    AwakeEvents().push_back({"before", handle, mode});
}
void OnAfterSceneAwake(int32_t handle, AwakeFromLoadQueue&, int32_t mode)
{
    AwakeEvents().push_back({"after", handle, mode});
}
} // namespace

// Both event lists must run once, in this order, and carry the handle and mode of the scene that
// was loaded.
TEST_F(SceneLoadTest, EngineEventsFiveAndSixFrameTheAwakeningOfALoadedScene)
{
    Scenes().CreateAndActivateEmptyScene();
    AwakeEvents().clear();
    GetEngineEventCallbacks().beforeSceneAwake.Register(&OnBeforeSceneAwake);
    GetEngineEventCallbacks().afterSceneAwake.Register(&OnAfterSceneAwake);
    LogCapture log;
    LoadedScene* added =
        Scenes().LoadSceneSync("Assets/Extra.scene", "/nonexistent/level5", "", 5, LoadSceneOperation::kModeAdditive);
    // Unregistered before the first ASSERT: a failing one returns from the test at once and would
    // leave the callbacks registered for the tests that follow.
    GetEngineEventCallbacks().beforeSceneAwake.Unregister(&OnBeforeSceneAwake);
    GetEngineEventCallbacks().afterSceneAwake.Unregister(&OnAfterSceneAwake);
    ASSERT_NE(nullptr, added);
    ASSERT_EQ(2u, AwakeEvents().size());
    EXPECT_STREQ("before", AwakeEvents()[0].list);
    EXPECT_STREQ("after", AwakeEvents()[1].list);
    for (const AwakeEvent& event : AwakeEvents())
    {
        EXPECT_EQ(added->GetHandle(), event.sceneHandle);
        EXPECT_EQ(LoadSceneOperation::kModeAdditive, event.mode);
    }
}

// Both scenes get an operation, but one is still loading while the other is already loaded.
// Dropping the operations must remove the first record and spare the second.
TEST_F(SceneLoadTest, AnAbandonedLoadTakesItsSceneRecordWithIt)
{
    Scenes().CreateAndActivateEmptyScene();
    LoadedScene* scene = Scenes().CreateScene("Assets/Gone.scene", "", 4);
    scene->SetLoadingState(LoadedScene::kLoading);
    LoadedScene* loaded = Scenes().CreateEmptyScene();
    // Both operations are dropped before they ran: the queue's references go with the stop.
    for (LoadedScene* target : {scene, loaded})
        QueueSceneLoad(target, "/nonexistent/level4", "", LoadSceneOperation::kModeAdditive, false)->Release();
    // The loop above released the caller's references, so the ones held by the queue are the last;
    // stopping drops them and destroys the operations.
    GetPreloadManager().Stop();
    EXPECT_FALSE(Scenes().ContainsScene(scene));
    EXPECT_TRUE(Scenes().ContainsScene(loaded)) << "only a scene still loading goes with its operation";
}

// The clone joins the list behind its original. Its child gets no entry, because a transform with
// a parent is not a root.
TEST_F(SceneManagerTest, CopiesMadeAtRunTimeJoinTheActiveSceneAsRoots)
{
    LoadedScene* scene = Scenes().CreateAndActivateEmptyScene();
    GameObject* enemy = MakeRoot("Enemy");
    Make("Gun", enemy);
    EXPECT_EQ((std::vector<std::string>{"Enemy"}), RootNames(*scene));
    ASSERT_NE(nullptr, CloneSingleObject(enemy));
    EXPECT_EQ((std::vector<std::string>{"Enemy", "Enemy(Clone)"}), RootNames(*scene))
        << "the copied child stays below its copied parent";
}

// A root that wakes normally joins the current scene. For a kept object this must not happen, even
// though it has no scene and looks like a new root.
TEST_F(SceneManagerTest, KeptObjectsStayOutOfScenesWhenTheyWakeAgain)
{
    LoadedScene* first = Scenes().CreateAndActivateEmptyScene();
    GameObject* kept = MakeRoot("Kept");
    ASSERT_TRUE(Scenes().DontDestroyOnLoad(kept));
    // Switching the object off and on makes it wake a second time.
    kept->SetActive(false);
    kept->SetActive(true);
    EXPECT_EQ(nullptr, LoadedScene::GetRootTransformScene(*Tr(kept)));

    // Otherwise unloading the scene it had slipped into would destroy it.
    LoadedScene* second = Scenes().CreateEmptyScene();
    ASSERT_TRUE(Scenes().SetActiveScene(second));
    EXPECT_TRUE(Scenes().UnloadScene(first));
    EXPECT_TRUE(Alive(kept->GetInstanceID()));
}

namespace
{
// Every step of an activation in one list: the shell's, the player's and the root's
// hooks, the awakening's event lists (with whether their scene is the one being
// integrated) and the messages scripts receive.
std::vector<std::string>& Steps()
{
    // One list for all sources, so a single comparison checks the order between hooks, event lists
    // and messages.
    static std::vector<std::string> steps;
    return steps;
}
// Instance id of the object that StepClearWorld looks at; the test sets it before the first
// activation.
int32_t g_Kept = 0;
uint32_t g_KeptFlagsDuringClear = 0;
// Adds a remark when the scene is not the one last pushed for loading. An expected plain "before0"
// therefore proves the position on the loading stack as well as the call.
void StepBeforeAwake(int32_t handle, AwakeFromLoadQueue&, int32_t mode)
{
    const LoadedScene* integrating = GetRuntimeSceneManager().GetLastLoadingScene();
    Steps().push_back("before" + std::to_string(mode) +
                      (integrating != nullptr && integrating->GetHandle() == handle ? "" : " (not integrating)"));
}
void StepAfterAwake(int32_t, AwakeFromLoadQueue&, int32_t mode)
{
    Steps().push_back("after" + std::to_string(mode));
}
void StepPrepare()
{
    Steps().push_back("prepare");
}
void StepClearWorld()
{
    Steps().push_back("clearWorld");
    // Clearing the world is the moment the flag matters, so it is noted here; by the end of the
    // activation it has been taken off again.
    if (Object* kept = FindObjectInMap(g_Kept))
        g_KeptFlagsDuringClear = kept->GetHideFlags();
}
void StepAfterSceneAwake()
{
    Steps().push_back("afterSceneAwake");
}
void StepCompleted()
{
    Steps().push_back("completed");
}
// Builds entries such as "Listener OnLevelWasLoaded 4": the receiver's name, the message's name
// and the integer it carries, here the build index.
void StepMessage(Object* receiver, int32_t messageID, MessagePayload& payload)
{
    Steps().push_back(receiver->GetName() + std::string(" ") + GetMessageDispatchTable()->GetMessageName(messageID) +
                      " " + std::to_string(payload.GetInt()));
}

// Script components hear which scene arrived.
class LevelListenerTest : public SceneLoadTest
{
protected:
    void RegisterMessageHandlers() override
    {
        RegisterMessageHandler(MonoBehaviour::kClassID, kOnLevelWasLoaded, &StepMessage, kMessageParameterInt);
    }
};
} // namespace

// An activation runs the scene manager's steps around the awakening: the scene is the one
// being integrated, its managers are installed unless additive, the event lists carry its
// handle and the load's mode, scripts hear "OnLevelWasLoaded" with its build index after
// a single load (not after the first scene's), and the kept objects carry the
// don't-destroy flag only while the world is cleared.
TEST_F(LevelListenerTest, AnActivationRunsTheSceneManagersStepsAroundTheAwakening)
{
    struct Case
    {
        int32_t mode;
        std::vector<std::string> steps;
    };
    // The additive load lacks the steps around clearing the world, and the first scene differs
    // from a single load by the missing script message alone. The digit after before and after is
    // the mode.
    const Case cases[] = {
        {LoadSceneOperation::kModeSingle,
         {"prepare", "clearWorld", "before0", "after0", "afterSceneAwake", "Listener OnLevelWasLoaded 4", "completed"}},
        {LoadSceneOperation::kModeAdditive, {"before1", "after1"}},
        {LoadSceneOperation::kModeFirstScene,
         {"prepare", "clearWorld", "before2", "after2", "afterSceneAwake", "completed"}},
    };

    Scenes().CreateAndActivateEmptyScene();
    GameObject* listener = Make("Listener");
    Add<MonoBehaviour>(listener);
    ASSERT_TRUE(Scenes().DontDestroyOnLoad(listener));
    g_Kept = listener->GetInstanceID();
    SceneLoadingHooks hooks;
    hooks.prepareSceneChange = &StepPrepare;
    hooks.sceneActivationCompleted = &StepCompleted;
    SetSceneLoadingHooks(hooks);
    PlayerSceneLoadHooks player;
    player.ClearWorldForSingleSceneLoad = &StepClearWorld;
    player.AfterSceneAwake = &StepAfterSceneAwake;
    SetPlayerSceneLoadHooks(player);
    GetEngineEventCallbacks().beforeSceneAwake.Register(&StepBeforeAwake);
    GetEngineEventCallbacks().afterSceneAwake.Register(&StepAfterAwake);

    for (const Case& row : cases)
    {
        Steps().clear();
        g_KeptFlagsDuringClear = 0;
        // Remembered before the load, because an additive one must leave exactly this manager
        // installed.
        Object* installedBefore = FindGameManager(kRenderSettingsSlot);
        LoadedScene* scene = Scenes().CreateScene("Assets/Forest.scene", "sharedassets4.assets", 4);
        scene->SetLoadingState(LoadedScene::kLoading);
        // Driven by hand instead of through the preload queue, so the test performs each stage
        // itself: the loading-thread part, the state change, integration, the finish and the
        // release of its reference.
        LoadSceneOperation* operation = new LoadSceneOperation(scene, "/nonexistent/level4", "", row.mode, false);
        {
            LogCapture log;
            operation->RunOnLoadingThread();
        }
        operation->SetState(PreloadManagerOperation::kStateLoaded);
        // Integration works in slices and returns true once nothing is left, so it is repeated
        // until then.
        while (!operation->IntegrateWithinBudget(1000))
        {
        }
        operation->FinishOnMainThread();
        operation->Release();

        EXPECT_EQ(row.steps, Steps()) << "mode " << row.mode;
        EXPECT_EQ(LoadedScene::kLoaded, scene->GetLoadingState()) << "mode " << row.mode;
        EXPECT_EQ(0u, Scenes().GetLoadingSceneCount()) << "mode " << row.mode;
        Object* sceneSettings = LoadedScene::GetLevelGameManager(*scene, kRenderSettingsSlot);
        EXPECT_NE(nullptr, sceneSettings) << "mode " << row.mode;
        EXPECT_EQ(row.mode == LoadSceneOperation::kModeAdditive ? installedBefore : sceneSettings,
                  FindGameManager(kRenderSettingsSlot))
            << "mode " << row.mode;
        // An additive load does not call the hook, so the noted flags would still be the 0 set at
        // the start of the round.
        if (row.mode != LoadSceneOperation::kModeAdditive)
        {
            EXPECT_EQ(4u, g_KeptFlagsDuringClear) << "mode " << row.mode;
        }
        EXPECT_EQ(0u, listener->GetHideFlags()) << "mode " << row.mode;
    }

    // The callbacks and hooks are global. Putting the defaults back keeps later tests from adding
    // steps to this list.
    GetEngineEventCallbacks().beforeSceneAwake.Unregister(&StepBeforeAwake);
    GetEngineEventCallbacks().afterSceneAwake.Unregister(&StepAfterAwake);
    SetSceneLoadingHooks(SceneLoadingHooks());
    SetPlayerSceneLoadHooks(PlayerSceneLoadHooks());
}

namespace
{
// The build settings' scenes, as the player's global managers hold them.
class SceneLoadInfoTest : public SceneManagerTest
{
protected:
    // Puts build settings with two scenes into their slot. A scene's position in the list is its
    // build index: Workshop is 0 and Forest is 1.
    void SetUp() override
    {
        SceneManagerTest::SetUp();
        RegisterOne<BuildSettings>();
        InitializeEngineClasses();
        BuildSettings* build = static_cast<BuildSettings*>(
            CreateObjectOfClass(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, build);
        SettingsVector<EngineString> scenes;
        scenes.push_back(EngineString("Assets/Workshop.scene"));
        scenes.push_back(EngineString("Assets/Levels/Forest.scene"));
        build->SetScenes(std::move(scenes));
        SetGameManager(kBuildSettingsSlot, build);
    }
    void TearDown() override
    {
        // This slot lies below the per-scene ones that the base restores, so it is emptied here,
        // before the base tear-down.
        SetGameManager(kBuildSettingsSlot, nullptr);
        SceneManagerTest::TearDown();
    }
    static constexpr int32_t kBuildSettingsSlot = 10;
};
} // namespace

// An empty name selects by index; with index -1 the name decides. It may be the bare scene name in
// another letter case or the end of the path with a folder. The file names follow from the index:
// 1 gives level1 and sharedassets1.assets.
TEST_F(SceneLoadInfoTest, NamesAndIndicesGiveTheScenesFiles)
{
    struct Case
    {
        const char* name;
        int32_t index;
        const char* scenePath;
        const char* dataPath;
        const char* sharedAssets;
        int32_t buildIndex;
    };
    const Case cases[] = {
        {"", 0, "Assets/Workshop.scene", "level0", "sharedassets0.assets", 0},
        {"", 1, "Assets/Levels/Forest.scene", "level1", "sharedassets1.assets", 1},
        {"Forest", -1, "Assets/Levels/Forest.scene", "level1", "sharedassets1.assets", 1},
        {"workshop", -1, "Assets/Workshop.scene", "level0", "sharedassets0.assets", 0},
        {"Levels/Forest", -1, "Assets/Levels/Forest.scene", "level1", "sharedassets1.assets", 1},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        LoadSceneInfo info;
        ASSERT_TRUE(GetSceneLoadInfo(c.name, c.index, info)) << c.name << " " << c.index;
        EXPECT_EQ(c.scenePath, info.scenePath) << c.name;
        EXPECT_EQ(c.dataPath, info.dataPath) << c.name;
        EXPECT_EQ(c.sharedAssets, info.sharedAssetsPath) << c.name;
        EXPECT_EQ(c.buildIndex, info.buildIndex) << c.name;
        EXPECT_TRUE(log.Messages().empty()) << c.name;
    }
}

TEST_F(SceneLoadInfoTest, ScenesOutsideTheBuildAreRefused)
{
    // An index past the list (or another negative one) is refused without a word.
    for (int32_t index : {2, 7, -2})
    {
        LogCapture log;
        LoadSceneInfo info;
        // Filled in beforehand to show that a refusal also clears what the caller passed in.
        info.scenePath = "stale";
        EXPECT_FALSE(GetSceneLoadInfo("", index, info)) << index;
        EXPECT_TRUE(info.scenePath.empty()) << index;
        EXPECT_TRUE(log.Messages().empty()) << index;
    }
    // A name found neither in a loaded bundle nor in the build says why.
    LogCapture log;
    LoadSceneInfo info;
    EXPECT_FALSE(GetSceneLoadInfo("Swamp", -1, info));
    // A failed search by name leaves no usable index behind.
    EXPECT_EQ(-1, info.buildIndex);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Scene 'Swamp' (-1) couldn't be loaded because it has not been added to the build settings or the "
              "AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build "
              "Settings...",
              log.Messages()[0]);
}

// Scripts ask for the active scene before the first one exists: they get the handle 0.
TEST_F(SceneManagerTest, ScriptsSeeHandleZeroWhileNoSceneIsActive)
{
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int32_t handle = -1;
    SceneManager_CUSTOM_INTERNAL_CALL_GetActiveScene(&handle);
    EXPECT_EQ(0, handle);
    LoadedScene* scene = Scenes().CreateAndActivateEmptyScene();
    SceneManager_CUSTOM_INTERNAL_CALL_GetActiveScene(&handle);
    EXPECT_EQ(scene->GetHandle(), handle);
    EXPECT_EQ(nullptr, Scene_CUSTOM_GetNameInternal(scene->GetHandle() + 100)) << "no scene has that handle";
}
