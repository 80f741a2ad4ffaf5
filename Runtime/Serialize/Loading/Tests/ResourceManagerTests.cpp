/*
 * Covers the resource path table, the operation that loads assets by path, and the built-in
 * resource table. The fixture puts a fresh ResourceManager into its global manager slot, which is
 * how LoadResourceOperation and GetResourceManagerPtr find it. Tests that need real assets write a
 * small file, turn its path IDs into instance IDs through the persistent manager and register
 * those. Loading is then driven frame by frame with RunFramesUntil, and FindObjectInMap shows what
 * is in memory.
 */
#include "Runtime/Serialize/Loading/Tests/LoadingTestSupport.h"

#include "Runtime/Serialize/Loading/LoadOperation.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"

using namespace loading_test;

namespace
{
class ResourceManagerTest : public LoadingFixture
{
protected:
    void SetUp() override
    {
        // Has to run first, because it registers the ResourceManager class that the next statement
        // creates.
        LoadingFixture::SetUp();
        m_Resources = static_cast<ResourceManager*>(
            CreateObjectOfClass(ResourceManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kResourceManagerManagerSlot, m_Resources);
    }
    void TearDown() override
    {
        // The slot is emptied before the base TearDown destroys the loaded objects, m_Resources
        // among them, so it does not keep a pointer to a freed manager.
        SetGameManager(kResourceManagerManagerSlot, nullptr);
        DestroyBuiltinResourceManager();
        LoadingFixture::TearDown();
    }
    // Returns the instance IDs in the order of the range, so tests can check the order of entries
    // sharing a path as well as their presence.
    std::vector<int32_t> Found(std::string_view path) const
    {
        std::vector<int32_t> ids;
        const ResourceManager::Range range = m_Resources->FindResourcesByPath(path);
        for (auto it = range.first; it != range.second; ++it)
            ids.push_back(it->second.GetInstanceID());
        return ids;
    }

    ResourceManager* m_Resources = nullptr;
};
} // namespace

TEST_F(ResourceManagerTest, PathsAreFoundCaseInsensitivelyWithEveryEntryInInsertionOrder)
{
    m_Resources->AddResource("Textures/Wood", 10);
    m_Resources->AddResource("textures/wood", 12);
    m_Resources->AddResource("textures/wood2", 14);
    EXPECT_EQ(Found("TEXTURES/Wood"), (std::vector<int32_t>{10, 12}));
    EXPECT_EQ(Found("textures/wood2"), (std::vector<int32_t>{14}));
    // Lookup takes the whole path: a folder name does not match the entries below it, just as
    // "textures/wood" did not pick up "textures/wood2".
    EXPECT_TRUE(Found("textures").empty());
    EXPECT_EQ(GetResourceManagerPtr(), m_Resources);
}

TEST_F(ResourceManagerTest, DependencyCyclesTerminateWithoutDuplicates)
{
    m_Resources->SetDependencies(20, {22, 24});
    m_Resources->SetDependencies(22, {20, 26});
    m_Resources->SetDependencies(26, {22});
    dynamic_array<int32_t> list(kMemTempAlloc);
    m_Resources->CollectDependencies(20, list);
    // The walk goes depth first and lists the start itself: 20, then 22, whose 20 is already
    // listed, then 26, whose 22 is listed too, and back up to 24.
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), (std::vector<int32_t>{20, 22, 26, 24}));
    // None of these exist; the walk must still end.
    m_Resources->PreloadDependencies(20);
}

TEST_F(ResourceManagerTest, ContainerSurvivesAFileRoundTrip)
{
    // Added in reverse order, so finding "a" first after loading shows that the keys are sorted.
    // Both refer to ID 0, since just the keys are checked.
    m_Resources->AddResource("b", 0);
    m_Resources->AddResource("a", 0);
    SerializedFileWriter writer;
    writer.AddObject(1, *m_Resources);
    const std::string path = PathOf("globalgamemanagers");
    ASSERT_TRUE(writer.WriteToFile(path.c_str()));

    // Read back into a fresh object: two container entries, keys in order.
    const int32_t id = m_Manager->SerializedObjectIdentifierToInstanceID(path, 1);
    ResourceManager* loaded = ObjectCast<ResourceManager>(m_Manager->LoadObjectOnDemand(id));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetContainer().size(), 2u);
    EXPECT_EQ(std::string(loaded->GetContainer().begin()->first.c_str()), "a");
    EXPECT_TRUE(loaded->IgnoresGarbageDependencies());
}

TEST_F(ResourceManagerTest, ResourceRequestCompletesAtOnceWhenNothingMatches)
{
    LoadResourceOperation* operation = LoadResourceOperation::Create("missing");
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    // Nothing reached the preload manager, so no frame has to run. The caller still owns a
    // reference and has to release it.
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());
    operation->Release();
}

TEST_F(ResourceManagerTest, ResourceRequestLoadsTheAssetsUnderAPathWithDependencies)
{
    const std::string path = PathOf("resources.assets");
    // Object 1 refers to path ID 2 in the same file (file ID 0), and object 3 is not referenced by
    // anything. This gives one asset that should come along with the material and one that should
    // not.
    ASSERT_TRUE(WriteTestFile(
        path, {{1, TestMaterial::kClassID, 5, 0, 2}, {2, TestTexture::kClassID, 6}, {3, TestTexture::kClassID, 7}}));
    const int32_t material = m_Manager->SerializedObjectIdentifierToInstanceID(path, 1);
    const int32_t texture = m_Manager->SerializedObjectIdentifierToInstanceID(path, 2);
    const int32_t other = m_Manager->SerializedObjectIdentifierToInstanceID(path, 3);
    m_Resources->AddResource("Materials/Wood", material);
    m_Resources->AddResource("textures/other", other);
    m_Resources->SetDependencies(material, {texture});

    // Scripts may pass backslashes.
    LoadResourceOperation* operation = LoadResourceOperation::Create("materials\\WOOD");
    // The lookup matched despite the backslash and the different case; a request without a match
    // would be done already, as in the test above.
    EXPECT_FALSE(operation->IsDone());
    std::vector<float> progress;
    ASSERT_TRUE(RunFramesUntil(
        [&]
        {
            // The predicate runs before each update, so the first sample is taken before any
            // progress and the series can be checked for never going backwards.
            progress.push_back(operation->GetProgress());
            return operation->IsDone();
        }));
    EXPECT_NE(FindObjectInMap(material), nullptr);
    EXPECT_NE(FindObjectInMap(texture), nullptr);
    // Stored in the same file but registered under another path, so it must stay unloaded.
    EXPECT_EQ(FindObjectInMap(other), nullptr);
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i], progress[i - 1]);
    operation->Release();

    // An empty path asks for everything.
    LoadResourceOperation* all = LoadResourceOperation::Create("");
    ASSERT_TRUE(RunFramesUntil([&] { return all->IsDone(); }));
    // Checking this object is enough, as the other two were already loaded by the first request.
    EXPECT_NE(FindObjectInMap(other), nullptr);
    all->Release();
}

TEST_F(ResourceManagerTest, BuiltinResourcesAreFoundByNameAndClass)
{
    BuiltinResourceManager& builtin = GetBuiltinResourceManager();
    {
        // Before graphics register the table only a few names are looked up at all.
        OutputCapture capture;
        EXPECT_EQ(builtin.GetResource(TestTexture::kClassID, "Soft.psd"), nullptr);
        EXPECT_TRUE(capture.Contains("The resource Soft.psd could not be loaded from the resource file!"));
        // Creating this capture empties the shared lines, so the message about Soft.psd does not
        // count in the check below.
        OutputCapture quiet;
        EXPECT_EQ(builtin.GetResource(43, "Cube.fbx"), nullptr);
        EXPECT_TRUE(OutputCapture::Lines().empty());
    }

    const std::string path = PathOf("builtin");
    ASSERT_TRUE(WriteTestFile(path, {{10100, TestMaterial::kClassID, 1}, {10103, TestTexture::kClassID, 2}}));
    // Redirects the built-in resource path to the small test file, so the lookups below read from
    // there.
    m_Manager->SetPathRemap(BuiltinResourceManager::kResourcePath, path);
    builtin.RegisterBuiltinResources();
    EXPECT_TRUE(AreBuiltinResourcesInitialized());
    // The table is filled in full although the file holds just two of the objects; entries do not
    // depend on their objects being present.
    EXPECT_EQ(builtin.GetEntries().size(), 70u);

    // "Arial.ttf" is a material, a font and a texture: the class picks the object.
    Object* material = builtin.GetResource(TestMaterial::kClassID, "Arial.ttf");
    Object* texture = builtin.GetResource(TestTexture::kClassID, "Arial.ttf");
    ASSERT_NE(material, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(material, texture);
    // The stored value 2 identifies the object with path ID 10103, so the lookup did not merely
    // return some other object of the right class.
    EXPECT_EQ(static_cast<TestTexture*>(texture)->m_Value, 2);
    // An ID is given although the file holds no object of class 128, so a nonzero ID does not mean
    // that the object can be loaded. Without an entry for the name and class, as with 48, the
    // result is 0.
    EXPECT_EQ(builtin.GetResourceInstanceID(128, "Arial.ttf") != 0, true);
    EXPECT_EQ(builtin.GetResourceInstanceID(48, "Arial.ttf"), 0);

    {
        OutputCapture capture;
        EXPECT_EQ(builtin.GetResource(TestMaterial::kClassID, "Sprites-Default.mat"), nullptr); // not in the file
        EXPECT_TRUE(capture.Contains("The resource Sprites-Default.mat could not be loaded from the resource file!"));
    }

    // Read before the resources are destroyed, because the texture pointer must not be used
    // afterwards.
    const int32_t textureID = texture->GetInstanceID();
    builtin.DestroyBuiltinResources();
    EXPECT_EQ(FindObjectInMap(textureID), nullptr);
    EXPECT_TRUE(builtin.GetEntries().empty());
}
