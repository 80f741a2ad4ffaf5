/*
 * Writes player and build settings to a serialized file in a temporary folder and reads them back
 * through the persistent manager, once in the current layout and once in an older one. The fixture
 * brings up the file system, the object model and the manager before each test and takes them down
 * afterwards. A test writes its file with SerializedFileWriter and then calls Load with the same
 * path and local id, so the ids given to the two must match.
 */
#include "Runtime/Settings/Tests/SettingsTestSupport.h"

#include <filesystem>
#include <unistd.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"

using namespace settings_test;

namespace
{
// The settings as the player finds them: objects of a serialized file on disk, read by
// the persistent manager.
class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        CreateAsyncReadManager();
        InitializeObjectModel();
        RegisterClassCallbacks(PlayerSettings::kClassID, &RegisterClass<PlayerSettings>,
                               &PlayerSettings::InitializeClass, &PlayerSettings::PostInitializeClass, nullptr);
        RegisterClassCallbacks(BuildSettings::kClassID, &RegisterClass<BuildSettings>, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        m_Manager = CreatePathNamePersistentManager();
        // mkdtemp writes the generated name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/settings_testXXXXXX";
        const char* folder = mkdtemp(pattern);
        // A std::string cannot be built from null, so a failed mkdtemp becomes an empty folder
        // name. Each test asserts against that first, because its path would otherwise become
        // "/globalgamemanagers" at the root.
        m_Folder = folder != nullptr ? folder : "";
    }

    void TearDown() override
    {
        // The tests never destroy what Load returns. The loaded objects are gathered into a
        // separate list first and destroyed while the manager and the object model still exist.
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindLoadedObjectsOfClass(Object::kClassID, objects, false);
        for (Object* object : objects)
            DestroyObjectLocked(object);
        DestroyPersistentManager();
        DestroyMessageDispatchTable();
        ReleaseMessageDefinitions();
        RunClassCleanupCallbacks();
        CleanupObjectModel();
        DestroyAsyncReadManager();
        DestroyFileSystem();
        // With an error code, remove_all reports a failed removal through it instead of throwing
        // out of the teardown.
        std::error_code ignored;
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder, ignored);
    }

    // Takes two steps: the path and local id become an instance id, then the manager loads the
    // object for that id. Callers check the result for null before using it.
    template <class T>
    T* Load(const std::string& path, int64_t localID)
    {
        return ObjectCast<T>(
            m_Manager->LoadObjectOnDemand(m_Manager->SerializedObjectIdentifierToInstanceID(path, localID)));
    }

    PersistentManager* m_Manager = nullptr;
    std::string m_Folder;
};

// The build settings as a layout without m_AuthToken stored them (scenes and version).
struct OlderBuildSettings
{
    std::vector<AlignedString> scenes;
    EngineString version;

    // BuildStored runs this once to build the type tree and once to write the bytes, so the names
    // and order here define the stored layout for both.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scenes, "scenes");
        transfer.Transfer(version, "m_Version");
        transfer.Align();
    }
};
} // namespace

TEST_F(SettingsFileTest, ManagersSurviveAFileAndWakeWithTheirDerivedValues)
{
    ASSERT_FALSE(m_Folder.empty());
    PlayerSettings* player = static_cast<PlayerSettings*>(
        CreateObjectOfClass(PlayerSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    player->bundleIdentifier = "com.example.burn";
    player->allowedAutorotateToPortraitUpsideDown = false;
    player->mobileRenderingPath = 0;
    BuildSettings* build = static_cast<BuildSettings*>(
        CreateObjectOfClass(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    build->SetScenes({EngineString("Assets/Start.level"), EngineString("Assets/Scenes/Burn.level")});
    build->SetVersion("5.3.5p8");
    build->SetRuntimeClassHashes({{129, Hash128(7, 7)}});

    SerializedFileWriter writer;
    writer.AddObject(1, *player);
    writer.AddObject(2, *build);
    const std::string path = m_Folder + "/globalgamemanagers";
    ASSERT_TRUE(writer.WriteToFile(path.c_str()));
    // The originals go before the load, so the values checked below have to come from the file.
    DestroyObject(player);
    DestroyObject(build);

    PlayerSettings* loadedPlayer = Load<PlayerSettings>(path, 1);
    ASSERT_NE(nullptr, loadedPlayer);
    EXPECT_STREQ("com.example.burn", loadedPlayer->bundleIdentifier.c_str());
    EXPECT_FALSE(loadedPlayer->GetAutorotationAllowed(kAutorotatePortraitUpsideDown));
    EXPECT_EQ(0, loadedPlayer->GetMobileRenderingPath());

    BuildSettings* loadedBuild = Load<BuildSettings>(path, 2);
    ASSERT_NE(nullptr, loadedBuild);
    // The name comes from the scene's index, not from its path "Assets/Scenes/Burn.level".
    EXPECT_STREQ("level1", loadedBuild->GetLevelName(1).c_str());
    // "burn" finds the second scene although the folder, the extension and the capital letter are
    // left out.
    EXPECT_EQ(1, loadedBuild->FindSceneIndex("burn"));
    // Version "5.3.5p8" can be followed in the hex digits: 05, 3, 5, then A in the place of the
    // letter, then 008.
    EXPECT_EQ(0x0535A008u, loadedBuild->GetNumericVersion());
    EXPECT_EQ(Hash128(7, 7), loadedBuild->GetRuntimeClassHash(129));
}

TEST_F(SettingsFileTest, OlderStoredLayoutReadsThroughItsTypeTree)
{
    ASSERT_FALSE(m_Folder.empty());
    OlderBuildSettings stored;
    stored.scenes.resize(3);
    stored.scenes[0].text = "Assets/A.level";
    stored.scenes[1].text = "Assets/B.level";
    stored.scenes[2].text = "Assets/C.level";
    stored.version = "4.6.0f1";
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    BuildStored(stored, "BuildSettings", 1, tree, bytes);

    SerializedFileWriter writer;
    // Attaches the older tree to the class, so the file describes the raw bytes added next by the
    // layout they were written in. No live BuildSettings takes part in the writing.
    writer.AddType(BuildSettings::kClassID, &tree);
    writer.AddObjectData(5, BuildSettings::kClassID, BuildSettings::kClassID, -1, bytes.data(), bytes.size());
    const std::string path = m_Folder + "/globalgamemanagers";
    ASSERT_TRUE(writer.WriteToFile(path.c_str()));

    BuildSettings* loaded = Load<BuildSettings>(path, 5);
    ASSERT_NE(nullptr, loaded);
    ASSERT_EQ(3u, loaded->GetSceneCount());
    EXPECT_STREQ("level2", loaded->GetLevelName(2).c_str());
    // Three scenes have indices 0 to 2, so 3 is the first index out of range and gives an empty
    // name.
    EXPECT_TRUE(loaded->GetLevelName(3).empty());
    EXPECT_STREQ("4.6.0f1", loaded->GetVersion().c_str());
    // The stored bytes hold only scenes and a version. These checks pin what a loaded object
    // reports for the rest: an empty token, a debug build and a default hash.
    EXPECT_TRUE(loaded->GetAuthToken().empty());
    EXPECT_TRUE(loaded->IsDebugBuild());
    EXPECT_EQ(Hash128(), loaded->GetRuntimeClassHash(28));
}
