#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Classes/PlayerStartup.h"
#include "Runtime/Core/Startup/CacheDirectories.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Tests/ArchiveTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"

using namespace ArchiveTest;

// The runtime starts once per process, so one test walks through everything that must
// hold after start-up and then shuts it down.
TEST(PlayerStartupTest, FileSystemsAndClassesAreReadyAfterStartUp)
{
    const std::filesystem::path localMem = std::filesystem::current_path() / "mem:";
    std::filesystem::remove_all(localMem);

    PlayerInitializeRuntime();
    ASSERT_TRUE(IsPlayerRuntimeInitialized());
    ASSERT_NE(nullptr, GetFileSystem());

    // The memory file system exists (its factory was registered before the root was
    // made) and, once acquired as the asset-bundle loading does, "mem:/" paths reach it.
    ASSERT_NE(nullptr, GetFileSystem()->AcquireMemoryFileSystem());
    const char text[] = "burnt";
    ASSERT_TRUE(WriteBytesToFile(text, sizeof(text), "mem:/startup/check.txt"));
    EXPECT_TRUE(IsExistingFile("mem:/startup/check.txt"));
    char back[sizeof(text)] = {};
    ASSERT_TRUE(ReadFromFile("mem:/startup/check.txt", back, 0, sizeof(back)));
    EXPECT_STREQ(text, back);

    // The core's cache-directory code goes through the virtual file system: directories
    // under "mem:/" are made there, not as a local folder named "mem:".
    ASSERT_TRUE(CreateDirectoryRecursive("mem:/cache/a/b"));
    EXPECT_TRUE(IsExistingDirectory("mem:/cache/a/b"));
    {
        const EngineString temporary = CreateUniqueTemporaryDirectory("mem:/cache/tmp-", 3);
        ASSERT_FALSE(temporary.empty());
        EXPECT_TRUE(IsExistingDirectory(temporary.c_str()));
    }
    EXPECT_FALSE(std::filesystem::exists(localMem));

    // The player data archive mounts (its factory is registered) and answers for the
    // data folder's paths.
    ArchiveLayout layout;
    layout.nodes = {{"globalgamemanagers", SampleData(300, 7), 4}};
    ASSERT_TRUE(WriteAll("mem:/data.talvo3d", BuildArchive(layout)));
    const std::string dataFolder = (std::filesystem::temp_directory_path() / "talvo-startup-data").string();
    ASSERT_TRUE(GetFileSystem()->MountPlayerDataArchive(dataFolder.c_str(), "mem:/data.talvo3d"));
    const std::string managers = dataFolder + "/globalgamemanagers";
    EXPECT_TRUE(IsExistingFile(managers.c_str()));
    EXPECT_EQ(300u, GetFileLength(managers.c_str()));

    // Asset-bundle archives mount under "archive:/".
    ArchiveLayout bundleLayout;
    bundleLayout.nodes = {{"CAB-1", SampleData(64, 1), 4}};
    ASSERT_TRUE(WriteAll("mem:/bundle", BuildArchive(bundleLayout)));
    ArchiveStorageReader* reader = TALVO_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Initialize("mem:/bundle", 0));
    reader->CloseFile();
    reader->SetMountPrefix("CAB-1/");
    AssetBundleFileSystem* bundles = GetAssetBundleFileSystem();
    ASSERT_TRUE(bundles->MountArchive(reader));
    EXPECT_EQ(bundles, GetFileSystem()->FindHandler("archive:/CAB-1/CAB-1"));
    EXPECT_EQ(64u, GetFileLength("archive:/CAB-1/CAB-1"));
    bundles->UnmountArchive(reader);
    reader->Release(kMemFile);
    DestroyAssetBundleFileSystem();

    // Classes come from the start-up lists; a transform joins its game object with the
    // hierarchy hooks installed.
    ASSERT_NE(nullptr, FindClassInfo(Transform::kClassID));
    EXPECT_NE(nullptr, GetTransformHierarchyHooks());
    GameObject* parent = CreateGameObject("Parent", "Transform", nullptr);
    GameObject* child = CreateGameObject("Child", "Transform", nullptr);
    ASSERT_NE(nullptr, parent);
    ASSERT_NE(nullptr, child);
    Transform* childTransform = static_cast<Transform*>(child->GetTransform());
    ASSERT_NE(nullptr, childTransform);
    childTransform->SetParent(static_cast<Transform*>(parent->GetTransform()), false);
    EXPECT_EQ(parent->GetTransform(), childTransform->GetParent());
    DestroyGameObjectHierarchy(*parent);

    // Meshes come from their area's list; a new mesh takes a handle from the allocator
    // that the start-up registry made.
    const ClassInfo* meshInfo = FindClassInfo(Mesh::kClassID);
    ASSERT_NE(nullptr, meshInfo);
    EXPECT_STREQ("Mesh", meshInfo->name);
    EXPECT_EQ(130, meshInfo->parent->classID);
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, mesh);
    mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    EXPECT_NE(0u, mesh->GetMeshHandle());
    DestroyObject(mesh);

    PlayerShutdownRuntime();
    EXPECT_FALSE(IsPlayerRuntimeInitialized());
    EXPECT_EQ(nullptr, GetFileSystem());
}
