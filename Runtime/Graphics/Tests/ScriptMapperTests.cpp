// The shader name map: look-ups with hide flags and older names, its stored form, and the
// dependency look-up the shader language uses.
#include "Runtime/Graphics/Tests/ShaderTestSupport.h"

#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace shader_test
{
class ScriptMapperTest : public ShaderFixture
{
protected:
    // Shaders made from unknown texts print their fallback warning.
    LogCapture quiet;
    ScriptMapper* NewMapper()
    {
        return static_cast<ScriptMapper*>(
            CreateObjectOfClass(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
};

TEST_F(ScriptMapperTest, TheLastLiveShaderWithoutHideFlagsWins)
{
    language.Declare("standard", "Standard");
    struct Case
    {
        uint32_t firstFlags;
        uint32_t secondFlags;
        int answer; // 0 first, 1 second
    };
    const Case cases[] = {{61, 0, 1}, {61, 61, 0}, {0, 0, 1}, {0, 61, 0}, {0, 60, 1}};
    for (const Case& c : cases)
    {
        ScriptMapper* mapper = NewMapper();
        Shader* first = NewShader("standard");
        Shader* second = NewShader("standard");
        // Entries of one name are walked in the order of their references (instance IDs).
        if (second->GetInstanceID() < first->GetInstanceID())
            std::swap(first, second);
        first->SetHideFlags(c.firstFlags);
        second->SetHideFlags(c.secondFlags);
        mapper->AddShader(first, "Standard");
        mapper->AddShader(second, "Standard");
        EXPECT_EQ(c.answer == 0 ? first : second, mapper->FindShader("Standard"))
            << c.firstFlags << " " << c.secondFlags;
        // A shader that is gone is skipped; its entry stays.
        DestroyObject(c.answer == 0 ? first : second);
        EXPECT_EQ(c.answer == 0 ? second : first, mapper->FindShader("Standard"));
        EXPECT_EQ(2u, mapper->GetShaders().m_ObjectToName.size());
        DestroyObject(mapper);
    }
}

TEST_F(ScriptMapperTest, OlderNamesFindTheirCurrentShader)
{
    ScriptMapper* mapper = NewMapper();
    SetGameManager(kScriptMapperManagerSlot, mapper);
    Shader* specular = NewShader("specular");
    Shader* skybox = NewShader("skybox");
    Shader* diffuse = NewShader("diffuse");
    mapper->AddShader(specular, "Legacy Shaders/Specular");
    mapper->AddShader(skybox, "Skybox/6 Sided");
    mapper->AddShader(diffuse, "Legacy Shaders/Diffuse");
    EXPECT_EQ(specular, mapper->FindShader(" Glossy"));
    EXPECT_EQ(nullptr, mapper->FindShader("Glossy"));
    EXPECT_EQ(skybox, mapper->FindShader("RenderFX/Skybox"));
    EXPECT_EQ(diffuse, mapper->FindShader("Diffuse"));
    EXPECT_EQ(diffuse, mapper->FindShader(" Diffuse"));
    EXPECT_EQ(nullptr, mapper->FindShader("diffuse")) << "names compare exactly";
    EXPECT_EQ(mapper, GetScriptMapperPtr());
    EXPECT_STREQ("Legacy Shaders/Transparent/Cutout/Soft Edge Unlit",
                 FindCurrentShaderName("Transparent/Cutout/Soft Edge Unlit"));
    EXPECT_STREQ("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass",
                 FindCurrentShaderName("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"));
}

TEST_F(ScriptMapperTest, TheStoredMapIsReadBackAndTheNameMapRebuilt)
{
    ScriptMapper* mapper = NewMapper();
    Shader* a = NewShader("a");
    Shader* b = NewShader("b");
    mapper->AddShader(a, "Custom/Bark");
    mapper->AddShader(b, "Custom/Bark");
    mapper->AddShader(a, "Custom/Other"); // a reference keeps its first name
    const serialize_test::Bytes bytes = serialize_test::WriteBytes(*mapper);
    // Two entries (reference, name padded to 4), then the preload byte.
    const serialize_test::Bytes expected = StoredBytes()
                                               .U32(2)
                                               .U32(static_cast<uint32_t>(std::min(a->GetInstanceID(), b->GetInstanceID())))
                                               .I64(0)
                                               .Str("Custom/Bark")
                                               .U32(static_cast<uint32_t>(std::max(a->GetInstanceID(), b->GetInstanceID())))
                                               .I64(0)
                                               .Str("Custom/Bark")
                                               .bytes;
    ASSERT_EQ(expected.size() + 1, bytes.size());
    EXPECT_EQ(expected, serialize_test::Bytes(bytes.begin(), bytes.end() - 1));

    // Equal names in reference order: the later reference wins.
    Shader* later = a->GetInstanceID() > b->GetInstanceID() ? a : b;
    ScriptMapper* read = NewMapper();
    serialize_test::ReadBytes<StreamReadTransfer>(bytes, *read);
    EXPECT_EQ(2u, read->GetShaders().m_NameToObject.count("Custom/Bark"));
    EXPECT_EQ(later, read->FindShader("Custom/Bark"));

    // Against the stored tree alike.
    TypeTree tree;
    serialize_test::BuildTree(*mapper, tree);
    ScriptMapper* typed = NewMapper();
    serialize_test::ReadWithTree(tree, bytes, *typed);
    EXPECT_EQ(later, typed->FindShader("Custom/Bark"));
}

TEST_F(ScriptMapperTest, WithTheMapElsewhereOnlyThePreloadFlagTravels)
{
    ScriptMapper* mapper = NewMapper();
    Shader* a = NewShader("a");
    mapper->AddShader(a, "Custom/Bark");
    const int32_t flags = ScriptMapper::kTransferShaderMapElsewhere;
    const serialize_test::Bytes bytes = serialize_test::WriteBytes(*mapper, flags);
    EXPECT_EQ(serialize_test::Bytes{0}, bytes);

    // Reading keeps both maps.
    ScriptMapper* read = NewMapper();
    Shader* b = NewShader("b");
    read->AddShader(b, "Custom/Kept");
    serialize_test::ReadBytes<StreamReadTransfer>(bytes, *read, flags);
    EXPECT_EQ(b, read->FindShader("Custom/Kept"));
    // With shaders preloaded the map travels all the same.
    mapper->SetPreloadShaders(true);
    EXPECT_GT(serialize_test::WriteBytes(*mapper, flags).size(), 1u);
}

TEST_F(ScriptMapperTest, DependenciesAreFoundInTheListOrThroughTheMap)
{
    language.Declare("fallback", "Legacy Shaders/Diffuse");
    language.Declare("other", "Custom/Other");
    ScriptMapper* mapper = NewMapper();
    SetGameManager(kScriptMapperManagerSlot, mapper);
    Shader* fallback = NewShader("fallback");
    Shader* other = NewShader("other");
    mapper->AddShader(fallback, "Legacy Shaders/Diffuse");
    mapper->AddShader(other, "Custom/Other");
    SetShaderParserNameText("Parsing/This");

    std::vector<PPtr<Shader>> list;
    EXPECT_EQ(fallback, FindShaderForDependency("Legacy Shaders/Diffuse", list, false));
    EXPECT_EQ(fallback, FindShaderForDependency("Diffuse", list, false));
    ASSERT_EQ(1u, list.size()) << "appended once";
    EXPECT_EQ(fallback->GetInstanceID(), list[0].GetInstanceID());
    EXPECT_EQ("Parsing/This", GetShaderParserNameText());

    // Only the list: by declared name or by the current name of an older one.
    EXPECT_EQ(fallback, FindShaderForDependency(" Diffuse", list, true));
    EXPECT_EQ(nullptr, FindShaderForDependency("Custom/Other", list, true));
    EXPECT_EQ(1u, list.size());
    EXPECT_EQ(nullptr, FindShaderForDependency("Nothing/Here", list, false));
    EXPECT_EQ(1u, list.size());
}
} // namespace shader_test
