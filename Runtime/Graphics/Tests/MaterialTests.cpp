// Materials: the runtime form built from the shader's defaults and the saved values, copy
// on write, instances, keywords, passes, the stored form; and the saved-property exchange.
#include "Runtime/Graphics/Tests/ShaderTestSupport.h"

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/MaterialTransfer.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace shader_test
{
// Read by the colour space source below through a lambda without captures, which is why it is a
// global. Set it before the cached colour space is reset, or an old value may stay in use.
int32_t gMaterialColorSpace = 0;
const ActiveColorSpaceSource kMaterialColorSpace = {
    [] { return true; },
    [] { return gMaterialColorSpace; },
    [] { return true; },
};

// The stand-in "Wood" shader: _Gloss 0.5, a gamma colour _Color, a plain vector _Wind and a
// texture _MainTex with scale (2, 3); its render states read _Gloss.
void BuildWood(StandInParsedShader& parsed)
{
    // Two passes, so that pass 1 is valid and pass 5 is not in the SetPass test.
    parsed.AddSubShader({"ForwardBase", "ForwardAdd"});
    ShaderPropertySheet& sheet = *parsed.defaultProperties;
    sheet.SetFloat(Name("_Gloss"), 0.5f);
    sheet.SetVector(Name("_Color"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f), true);
    sheet.SetVector(Name("_Wind"), Vector4f(0.0f, 1.0f, 0.0f, 0.0f));
    sheet.AddTextureProperty(Name("_MainTex"));
    sheet.SetTextureScaleOffset(Name("_MainTex"), Vector2f(2.0f, 3.0f), Vector2f(0.0f, 0.0f));
    // Names the property whose change makes the pass hashes stale; the SetPass test relies on
    // _Extra not being listed.
    parsed.statePropertyNames = {Name("_Gloss")};
    // Differs from the 2000 of the plain shader, so the queue shows which shader a material
    // follows.
    parsed.renderQueue = 2450;
}

class MaterialTest : public ShaderFixture
{
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        language.Declare("wood", "Custom/Wood", &BuildWood);
        // Has _Gloss like the wood shader but with another default, so a value carried over from
        // wood can be told from a default.
        language.Declare("plain", "Custom/Plain",
                         [](StandInParsedShader& parsed)
                         {
                             parsed.AddSubShader();
                             parsed.defaultProperties->SetFloat(Name("_Gloss"), 0.25f);
                         });
    }
    void TearDown() override
    {
        // The source and the cached value are both dropped, so the linear colour space of one test
        // cannot reach the next.
        SetActiveColorSpaceSource(nullptr);
        ResetCachedActiveColorSpace();
        ShaderFixture::TearDown();
    }
};

// The runtime sheet is rebuilt from the shader's defaults with the saved values laid over them.
// That is why _Gloss stays 0.75 under the new shader, whose default is 0.25, while _Wind, which
// that shader does not declare, is gone from the runtime form and reads as a default colour.
TEST_F(MaterialTest, PropertiesComeFromTheShaderAndTheSavedValuesAndAreRebuiltForANewShader)
{
    Shader* wood = NewShader("wood");
    Material* material = Material::CreateMaterial(wood, 0);
    EXPECT_STREQ("Custom/Wood", material->GetName());
    EXPECT_FLOAT_EQ(0.5f, material->GetFloat(Name("_Gloss")));
    EXPECT_EQ(2450, material->GetRenderQueue());
    // The saved sheet was completed with the shader's properties, auxiliary vectors left out.
    const TalvoPropertySheet& saved = material->GetSavedProperties();
    EXPECT_EQ(1u, saved.m_Floats.size());
    // These are _Color and _Wind. The runtime sheet has five vectors, as the texture brings three
    // auxiliary ones.
    EXPECT_EQ(2u, saved.m_Colors.size());
    ASSERT_EQ(1u, saved.m_TexEnvs.count(Name("_MainTex")));
    EXPECT_EQ(2.0f, saved.m_TexEnvs.at(Name("_MainTex")).m_Scale.x);
    EXPECT_EQ(3.0f, saved.m_TexEnvs.at(Name("_MainTex")).m_Scale.y);

    material->SetFloat(Name("_Gloss"), 0.75f);
    material->SetCustomRenderQueue(3000);
    // The new shader declares _Gloss too: the saved value carries over.
    material->SetShader(NewShader("plain"));
    // A custom queue does not outlive a change of shader: -1 means none, and the queue comes from
    // the shader again.
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_FLOAT_EQ(0.75f, material->GetFloat(Name("_Gloss")));
    EXPECT_FALSE(material->HasProperty(Name("_Wind")));
    EXPECT_EQ(ColorRGBAf(), material->GetColor(Name("_Wind")));
    // The rebuilt form is without the changed flag that SetFloat puts on a form.
    EXPECT_FALSE(material->GetSharedMaterialData().Has(SharedMaterialData::kValuesChanged));
    EXPECT_EQ(2000, material->GetRenderQueue());
}

TEST_F(MaterialTest, ASavedColourReachesTheRuntimeSheetInLinearSpace)
{
    gMaterialColorSpace = 1;
    SetActiveColorSpaceSource(&kMaterialColorSpace);
    // The active colour space is cached, so a value read earlier could otherwise remain in use
    // after the new source is installed.
    ResetCachedActiveColorSpace();
    Shader* wood = NewShader("wood");
    Material* material = Material::CreateMaterial(wood, 0);
    // Writing straight into the saved sheet bypasses the setters, so BuildProperties is needed to
    // bring the values to the runtime sheet.
    material->GetSavedProperties().m_Colors[Name("_Color")] = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f);
    material->GetSavedProperties().m_Colors[Name("_Wind")] = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    material->BuildProperties();
    const ShaderPropertySheet& sheet = material->GetProperties();
    // GetVectorAtOffset gives the raw stored value, here linear, while GetColor converts it back.
    // _Color is converted because it was declared with the colour flag; _Wind was not.
    const Vector4f stored = sheet.GetVectorAtOffset(sheet.FindVector(Name("_Color")));
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.5f), stored.x);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.25f), stored.y);
    EXPECT_FLOAT_EQ(0.5f, stored.w) << "alpha is not converted";
    // Read back as authored; an unflagged vector is stored as it is.
    EXPECT_NEAR(0.25f, material->GetColor(Name("_Color")).g, 1e-5f);
    EXPECT_FLOAT_EQ(0.5f, sheet.GetVectorAtOffset(sheet.FindVector(Name("_Wind"))).x);
    // The saved sheet keeps the colour as authored.
    EXPECT_EQ(0.25f, material->GetSavedProperties().m_Colors.at(Name("_Color")).g);
}

// The setters write to the runtime sheet, and to the saved one just where it already has the
// property. The shader does not declare _Extra, so that value reaches the runtime sheet alone.
TEST_F(MaterialTest, SettersChangeSavedEntriesOnlyWhenTheyExist)
{
    Material* material = Material::CreateMaterial(NewShader("wood"), 0);
    material->SetFloat(Name("_Extra"), 4.0f);
    EXPECT_FLOAT_EQ(4.0f, material->GetFloat(Name("_Extra")));
    EXPECT_EQ(0u, material->GetSavedProperties().m_Floats.count(Name("_Extra")));
    material->SetColorComponent(Name("_Color"), 1, 0.5f);
    EXPECT_EQ(0.5f, material->GetSavedProperties().m_Colors.at(Name("_Color")).g);
    // Of the four components, scale first and then offset, 3 is the y of the offset.
    material->SetTextureScaleOffsetComponent(Name("_MainTex"), 3, 0.25f);
    EXPECT_EQ(0.25f, material->GetSavedProperties().m_TexEnvs.at(Name("_MainTex")).m_Offset.y);
    // A rebuild drops what only the runtime sheet had.
    material->BuildProperties();
    EXPECT_FALSE(material->HasProperty(Name("_Extra")));
    EXPECT_FLOAT_EQ(0.5f, material->GetColor(Name("_Color")).g);
    EXPECT_TRUE(material->GetSharedMaterialData().Has(SharedMaterialData::kPropertiesBuilt));
}

// Copy on write: while someone else holds the runtime form, a setter gives the material a new form
// instead of changing the held one. The count goes from 2, the material and the holder, to 1 as
// the material moves on.
TEST_F(MaterialTest, AHeldRuntimeFormKeepsItsValuesWhileTheMaterialMovesOn)
{
    Material* material = Material::CreateMaterial(NewShader("wood"), 0);
    material->SetFloat(Name("_Gloss"), 0.125f);
    EXPECT_TRUE(material->GetSharedMaterialData().Has(SharedMaterialData::kValuesChanged));
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    // Acquiring the form also clears the mark that its values changed.
    EXPECT_FALSE(held->Has(SharedMaterialData::kValuesChanged));
    EXPECT_EQ(2, held->GetRefCount());
    material->SetFloat(Name("_Gloss"), 0.875f);
    EXPECT_NE(held, &material->GetSharedMaterialData());
    EXPECT_FLOAT_EQ(0.125f, held->properties.GetFloatAtOffset(held->properties.FindFloat(Name("_Gloss"))));
    EXPECT_FLOAT_EQ(0.875f, material->GetFloat(Name("_Gloss")));
    EXPECT_EQ(1, held->GetRefCount());
    // The test holds the last reference by now; without this release the form would leak.
    held->Release();
}

// An instance remembers its owner. Asking again for the same owner returns the instance itself,
// while another owner gets a further copy whose name gains the suffix once more.
TEST_F(MaterialTest, InstancesAreOwnCopiesNamedOncePerOwner)
{
    Material* material = Material::CreateMaterial(NewShader("wood"), 0);
    material->SetName("Bark");
    material->EnableKeyword("BURNT");
    material->SetTag(GetShaderTagID("RenderType"), GetShaderTagID("Opaque"));
    // Owners are told apart by instance id, so shaders serve here as well as other objects.
    Shader* ownerA = NewShader("plain");
    Shader* ownerB = NewShader("plain");

    Material* copy = Material::GetInstantiatedMaterial(material, *ownerA);
    EXPECT_STREQ("Bark (Instance)", copy->GetName());
    EXPECT_EQ(ownerA->GetInstanceID(), copy->GetOwner());
    EXPECT_NE(&material->GetSharedMaterialData(), &copy->GetSharedMaterialData());
    EXPECT_EQ("BURNT", std::string(copy->GetShaderKeywords().c_str()));
    EXPECT_EQ(GetShaderTagID("Opaque"), copy->GetTag(GetShaderTagID("RenderType")));
    EXPECT_EQ(-1, copy->GetTag(GetShaderTagID("Queue")));
    EXPECT_EQ(material->GetSavedProperties().m_Floats, copy->GetSavedProperties().m_Floats);
    EXPECT_EQ(copy, Material::GetInstantiatedMaterial(copy, *ownerA));
    // Changing the copy leaves the original alone.
    copy->SetFloat(Name("_Gloss"), 0.9f);
    EXPECT_FLOAT_EQ(0.5f, material->GetFloat(Name("_Gloss")));
    Material* copyOfCopy = Material::GetInstantiatedMaterial(copy, *ownerB);
    EXPECT_STREQ("Bark (Instance) (Instance)", copyOfCopy->GetName());
    EXPECT_FLOAT_EQ(0.9f, copyOfCopy->GetFloat(Name("_Gloss")));

    // From a material: the same shader and a copy of the saved values.
    Material* fromMaterial = Material::CreateMaterialFromMaterial(copy, 0);
    EXPECT_STREQ("Bark (Instance)", fromMaterial->GetName());
    EXPECT_FLOAT_EQ(0.9f, fromMaterial->GetFloat(Name("_Gloss")));
    EXPECT_TRUE(fromMaterial->GetKeywordSet().IsEnabled(GetShaderKeywordIndex("BURNT")));
}

// The stored string and the keyword set are kept side by side. Extra spaces do not matter for
// parsing, and the string is rewritten, sorted and single-spaced, when the set really changes:
// enabling EMBER again leaves it alone, enabling CHAR does not.
TEST_F(MaterialTest, KeywordsAreParsedSortedAndRoundTripThroughTheStoredString)
{
    Material* material = Material::CreateMaterial(NewShader("wood"), 0);
    material->SetShaderKeywords("  WOOD_ASH   EMBER ");
    EXPECT_TRUE(material->GetKeywordSet().IsEnabled(GetShaderKeywordIndex("WOOD_ASH")));
    EXPECT_TRUE(material->GetKeywordSet().IsEnabled(GetShaderKeywordIndex("EMBER")));
    EXPECT_EQ("  WOOD_ASH   EMBER ", std::string(material->GetShaderKeywords().c_str())) << "untouched until changed";
    material->EnableKeyword("EMBER");
    EXPECT_EQ("  WOOD_ASH   EMBER ", std::string(material->GetShaderKeywords().c_str()));
    material->EnableKeyword("CHAR");
    EXPECT_EQ("CHAR EMBER WOOD_ASH", std::string(material->GetShaderKeywords().c_str()));
    material->DisableKeyword("EMBER");
    EXPECT_EQ("CHAR WOOD_ASH", std::string(material->GetShaderKeywords().c_str()));

    const serialize_test::Bytes bytes = serialize_test::WriteBytes(*material);
    Material* read = static_cast<Material*>(
        CreateObjectOfClass(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    serialize_test::ReadBytes<StreamReadTransfer>(bytes, *read);
    read->AwakeAfterLoad(0);
    EXPECT_EQ("CHAR WOOD_ASH", std::string(read->GetShaderKeywords().c_str()));
    EXPECT_EQ(material->GetKeywordSet(), read->GetKeywordSet());
}

// SetPass joins the material's keywords to those of the context for the one call and then puts the
// context back. Pass hashes are cached and rebuilt when a property that the render states read has
// changed.
TEST_F(MaterialTest, SetPassMergesKeywordsCountsTheCallAndAppliesThePass)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    Material* material = Material::CreateMaterial(NewShader("wood"), 0);
    material->EnableKeyword("EMBER");
    g_ShaderPassContext->keywords.Enable(GetShaderKeywordIndex("FOG_LINEAR"));
    const ShaderKeywordSet before = g_ShaderPassContext->keywords;
    material->SetPass(0, *g_ShaderPassContext, 0); // builds the stale hashes
    const int hashes = language.hashCalls;

    device.ClearCalls();
    material->SetPass(1, *g_ShaderPassContext, 0);
    EXPECT_EQ(hashes, language.hashCalls) << "nothing asked for new hashes";
    EXPECT_EQ(std::vector<std::string>{"CountSetPassCall()"}, device.Calls());
    // Seven runtime properties: _Gloss, _Color, _Wind, _MainTex and its three auxiliary vectors.
    EXPECT_EQ("Custom/Wood pass 1 hash 77 keywords 'EMBER FOG_LINEAR' properties 7", language.applied.back());
    EXPECT_EQ(before, g_ShaderPassContext->keywords);

    // A property the render states read makes the hashes stale; another does not.
    material->SetFloat(Name("_Extra"), 1.0f);
    material->SetPass(0, *g_ShaderPassContext, 0);
    EXPECT_EQ(hashes, language.hashCalls);
    material->SetFloat(Name("_Gloss"), 1.0f);
    // Changes what the next hashing returns, so the applied text shows whether the rebuilt hash or
    // the cached 77 was used.
    language.propertyHashValue = 78;
    material->SetPass(0, *g_ShaderPassContext, 0);
    EXPECT_EQ(hashes + 1, language.hashCalls);
    EXPECT_NE(std::string::npos, language.applied.back().find("hash 78"));
    // Passes outside the shader do nothing.
    const size_t applied = language.applied.size();
    // The last argument is the subshader: first comes a pass beyond the two there are, then a
    // subshader that does not exist.
    material->SetPass(5, *g_ShaderPassContext, 0);
    material->SetPass(0, *g_ShaderPassContext, 3);
    EXPECT_EQ(applied, language.applied.size());
    // The context and the device pointer are global. The device is a local of this test, so it
    // must be taken out before it is destroyed.
    g_ShaderPassContext->keywords.Reset();
    SetGfxDevice(nullptr);
}

// The error shader has to be installed before the material is made. No "Standard" shader is
// declared here, and the default standard material falls back to the error shader as well.
TEST_F(MaterialTest, ANullShaderDrawsWithTheErrorShader)
{
    InstallErrorShader();
    Material* material = Material::CreateMaterial(nullptr, 0);
    EXPECT_EQ(Shader::GetErrorShader(), material->GetShader());
    EXPECT_EQ(1, material->GetPassCount());
    material->SetPass(0, *g_ShaderPassContext, 0);
    EXPECT_EQ("Hidden/InternalErrorShader pass 0 hash 77 keywords '' properties 0", language.applied.back());
    Material* standard = Material::GetDefaultStandardMaterial();
    EXPECT_EQ(Shader::GetErrorShader(), standard->GetShader());
    EXPECT_EQ(61u, standard->GetHideFlags());
    // The default material is made once and then shared: asking again returns the same object.
    EXPECT_EQ(standard, Material::GetDefaultStandardMaterial());
    EXPECT_EQ(61u, Material::GetDefaultMaterial()->GetHideFlags());
    // A null material instantiates the default "Standard" one.
    Material* copy = Material::GetInstantiatedMaterial(nullptr, *material);
    EXPECT_NE(standard, copy);
    // The given object becomes the owner, just as for a copy of a material that was passed in.
    EXPECT_EQ(material->GetInstanceID(), copy->GetOwner());
}

TEST_F(MaterialTest, TheStoredFormSortsNamesWritesMissingPropertiesAndReadsSwapped)
{
    Shader* wood = NewShader("wood");
    Material* material = Material::CreateMaterial(wood, 0);
    material->SetTag(GetShaderTagID("RenderType"), GetShaderTagID("Opaque"));
    material->SetTag(GetShaderTagID("Queue"), GetShaderTagID("Geometry"));
    // With both sheets emptied, the properties found in the bytes must have come from the shader
    // during writing.
    material->GetSavedProperties().Clear();
    material->ClearProperties();
    material->SetCustomRenderQueue(2100);
    material->SetLightmapFlags(2);

    const serialize_test::Bytes bytes = serialize_test::WriteBytes(*material);
    // Never built: the shader's properties were added before writing.
    EXPECT_EQ(1u, material->GetSavedProperties().m_Floats.size());
    // The names are stored as text, so their positions in the bytes give the order of writing.
    const std::string text(bytes.begin(), bytes.end());
    // Tags are written with the registry's spelling: the queue tag is registered first as
    // "QUEUE".
    EXPECT_LT(text.find("QUEUE"), text.find("RenderType"));
    EXPECT_LT(text.find("_Color"), text.find("_Wind"));

    // Round 0 reads the native bytes, round 1 the same material written in the other byte order;
    // both must give the same values.
    for (int swapped = 0; swapped < 2; ++swapped)
    {
        Material* read = static_cast<Material*>(
            CreateObjectOfClass(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        if (swapped == 0)
            serialize_test::ReadBytes<StreamReadTransfer>(bytes, *read);
        else
            serialize_test::ReadBytes<SwappedStreamReadTransfer>(serialize_test::WriteSwappedBytes(*material), *read);
        read->AwakeAfterLoad(0);
        EXPECT_EQ(wood, read->GetShader());
        EXPECT_EQ(2100, read->GetCustomRenderQueue());
        EXPECT_EQ(2u, read->GetLightmapFlags());
        EXPECT_EQ(GetShaderTagID("Geometry"), read->GetTag(GetShaderTagID("Queue")));
        EXPECT_EQ(material->GetSavedProperties().m_Colors, read->GetSavedProperties().m_Colors);
        EXPECT_EQ(2.0f, read->GetSavedProperties().m_TexEnvs.at(Name("_MainTex")).m_Scale.x);
        EXPECT_FLOAT_EQ(0.5f, read->GetFloat(Name("_Gloss")));
    }

    // Against the stored tree.
    TypeTree tree;
    serialize_test::BuildTree(*material, tree);
    Material* typed = static_cast<Material*>(
        CreateObjectOfClass(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Here the stored description of the fields guides the reading, not just the field order of
    // the current code.
    serialize_test::ReadWithTree(tree, bytes, *typed);
    EXPECT_EQ(material->GetSavedProperties().m_Floats, typed->GetSavedProperties().m_Floats);
}

TEST_F(MaterialTest, RemappingVisitsTheShaderAndEveryTextureSlot)
{
    struct Recorder : GenerateIDFunctor
    {
        std::vector<int32_t> seen;
        // Id 0, an empty reference, is recorded but stays 0; other ids move by 1000, so a remapped
        // reference can be told from an untouched one.
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id == 0 ? 0 : id + 1000;
        }
    } recorder;
    Shader* wood = NewShader("wood");
    Material* material = Material::CreateMaterial(wood, 0);
    // _BumpMap sorts before _MainTex, whose slot is empty, hence 500 and then 0 in the recorded
    // list.
    material->GetSavedProperties().m_TexEnvs[Name("_BumpMap")].m_Texture.SetInstanceID(500);
    PPtrRemapTransfer remap(0, &recorder, true);
    material->RemapPPtrs(remap);
    EXPECT_EQ((std::vector<int32_t>{wood->GetInstanceID(), 500, 0}), recorder.seen)
        << "the shader, then the slots in name order";
    EXPECT_EQ(wood->GetInstanceID() + 1000, material->GetShaderPPtr().GetInstanceID());
    EXPECT_EQ(1500, material->GetSavedProperties().m_TexEnvs.at(Name("_BumpMap")).m_Texture.GetInstanceID());

    // The name map's references are remapped in place.
    ScriptMapper* mapper = static_cast<ScriptMapper*>(
        CreateObjectOfClass(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mapper->AddShader(wood, "Custom/Wood");
    recorder.seen.clear();
    mapper->RemapPPtrs(remap);
    EXPECT_EQ(std::vector<int32_t>{wood->GetInstanceID()}, recorder.seen);
    // The name stays the key; the reference stored under it moves.
    EXPECT_EQ(wood->GetInstanceID() + 1000, mapper->GetShaders().m_NameToObject.find("Custom/Wood")->second.GetInstanceID());
}

// A saved sheet as an older writer stored it: a texture slot without m_Scale, and a float
// stored twice.
struct OlderTexEnv
{
    // Carries the name of the current type, so that the tree looks like one stored by it.
    static const char* GetTypeName() { return "TalvoTexEnv"; }
    PPtr<Texture> m_Texture;
    Vector2f m_Offset{0.5f, 0.25f};
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};

// Pair arrays stand where the current sheet has maps: they can hold one name twice, which the maps
// cannot. The type and field names match the current ones, so that the tree read can pair them up.
struct OlderSheet
{
    static const char* GetTypeName() { return "TalvoPropertySheet"; }
    StoredPairArray<FastPropertyName, OlderTexEnv> texEnvs;
    StoredPairArray<FastPropertyName, float> floats;
    StoredPairArray<FastPropertyName, ColorRGBAf> colors;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texEnvs, "m_TexEnvs");
        transfer.Transfer(floats, "m_Floats");
        transfer.Transfer(colors, "m_Colors");
    }
};

TEST_F(MaterialTest, OlderSavedSheetsReadWithDefaultsAndTheFirstOfTwins)
{
    OlderSheet older;
    older.texEnvs.push_back({Name("_MainTex"), OlderTexEnv()});
    older.floats.push_back({Name("_Gloss"), 0.25f});
    older.floats.push_back({Name("_Gloss"), 0.75f});
    TypeTree tree;
    // The tree is built from the older type and so has no m_Scale for the slot; after the read
    // that field has its default of 1.
    serialize_test::BuildTree(older, tree);
    const serialize_test::Bytes bytes = serialize_test::WriteBytes(older);

    TalvoPropertySheet sheet;
    serialize_test::ReadWithTree(tree, bytes, sheet);
    ASSERT_EQ(1u, sheet.m_TexEnvs.size());
    EXPECT_EQ(1.0f, sheet.m_TexEnvs.at(Name("_MainTex")).m_Scale.x);
    EXPECT_EQ(1.0f, sheet.m_TexEnvs.at(Name("_MainTex")).m_Scale.y);
    EXPECT_EQ(0.5f, sheet.m_TexEnvs.at(Name("_MainTex")).m_Offset.x);
    ASSERT_EQ(1u, sheet.m_Floats.size());
    // Of the two entries the first wins, 0.25, and the later 0.75 is dropped.
    EXPECT_EQ(0.25f, sheet.m_Floats.at(Name("_Gloss")));
}

// The exchange between the saved and the runtime sheet.
TEST_F(MaterialTest, NewShaderPropertiesAddOnlyWhatIsMissing)
{
    ShaderPropertySheet sheet(kMemShader);
    sheet.AddTextureProperty(Name("_MainTex")); // with its three auxiliary vectors
    TalvoPropertySheet saved;
    // The result tells whether anything was added, so a second call with the same sheet gives
    // false.
    EXPECT_TRUE(saved.AddNewShaderProperties(sheet));
    EXPECT_EQ(1u, saved.m_TexEnvs.size());
    EXPECT_TRUE(saved.m_Colors.empty());
    EXPECT_EQ(1.0f, saved.m_TexEnvs.at(Name("_MainTex")).m_Scale.x);
    EXPECT_FALSE(saved.AddNewShaderProperties(sheet));

    sheet.SetFloat(Name("_Gloss"), 0.5f);
    sheet.SetMatrix(Name("_Matrix"), Matrix4x4f());
    saved.m_Floats[Name("_Gloss")] = 0.125f;
    EXPECT_FALSE(saved.AddNewShaderProperties(sheet)) << "existing entries stay, matrices are never saved";
    EXPECT_EQ(0.125f, saved.m_Floats.at(Name("_Gloss")));
}

// A saved value is used when the sheet has the name with the same kind. The colour for _AsFloat
// and the float for _AsVector are passed over, and _Absent adds no property, so the count stays 2.
TEST_F(MaterialTest, DefinedPropertiesAreAssignedOnlyAsTheKindTheSheetHas)
{
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(Name("_AsFloat"), 1.0f);
    sheet.SetVector(Name("_AsVector"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    TalvoPropertySheet saved;
    saved.m_Colors[Name("_AsFloat")] = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    saved.m_Floats[Name("_AsVector")] = 0.5f;
    saved.m_Floats[Name("_AsFloat")] = 2.0f;
    saved.m_Floats[Name("_Absent")] = 3.0f;
    saved.AssignDefinedPropertiesTo(sheet);
    EXPECT_EQ(2, sheet.GetPropertyCount());
    EXPECT_EQ(2.0f, sheet.GetFloatAtOffset(sheet.FindFloat(Name("_AsFloat"))));
    EXPECT_EQ(1.0f, sheet.GetVectorAtOffset(sheet.FindVector(Name("_AsVector"))).x);

    TalvoPropertySheet other;
    other.m_Floats[Name("_AsFloat")] = 9.0f;
    other.m_Floats[Name("_New")] = 4.0f;
    other.m_Colors[Name("_Tint")] = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    // Copies the entries whose names this sheet lacks; _AsFloat keeps 2 rather than taking 9.
    saved.AddMissingFrom(other);
    EXPECT_EQ(2.0f, saved.m_Floats.at(Name("_AsFloat")));
    EXPECT_EQ(4.0f, saved.m_Floats.at(Name("_New")));
    EXPECT_EQ(1u, saved.m_Colors.count(Name("_Tint")));

    // Sorted by text, whatever order the names were interned in.
    std::vector<std::string> names;
    // _Absent and _AsVector are listed too, as AssignDefinedPropertiesTo leaves the entries it did
    // not use in the saved sheet.
    for (const auto& [name, value] : saved.GetSortedFloats())
        names.push_back(FastPropertyName::GetName(name));
    EXPECT_EQ((std::vector<std::string>{"_Absent", "_AsFloat", "_AsVector", "_New"}), names);
}
} // namespace shader_test
