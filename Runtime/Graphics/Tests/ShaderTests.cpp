// The shader asset: its stored form and sub-program blob, parsing through the language's
// services, the error shader it falls back to, shadow-caster passes and tags, and the
// pending fallbacks.
#include "Runtime/Graphics/Tests/ShaderTestSupport.h"

#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace shader_test
{
using ShaderTest = ShaderFixture;

// Reads stored shader fields into a new shader and wakes it, as loading does.
Shader* ReadShader(const std::vector<uint8_t>& bytes)
{
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    serialize_test::ReadBytes<StreamReadTransfer>(bytes, *shader);
    shader->AwakeAfterLoadOnLoadingThread();
    shader->AwakeAfterLoad(0);
    return shader;
}

TEST_F(ShaderTest, AStoredShaderHandsItsTwoSubProgramsToTheParserAndIsWrittenBackBaked)
{
    language.Declare("Shader \"Wood\" {}", "Custom/Wood");
    const std::vector<uint8_t> blob = MakeSubProgramBlob({"vertex program", "fragment!"});
    const std::string path = PathOf("shaders.assets");

    // The file as a build writes it: the shader's own type, hand-made fields.
    Shader* model = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    TypeTree tree;
    BuildObjectTypeTree(*model, tree, kTransferFileReferences);
    DestroyObject(model);
    SerializedFileWriter writer;
    writer.AddType(Shader::kClassID, &tree);
    const std::vector<uint8_t> fields = StoredShader("Wood", "Shader \"Wood\" {}", static_cast<uint32_t>(blob.size()),
                                                     Lz4Compress(blob), {{0, 9}}, false);
    writer.AddObjectData(5, Shader::kClassID, Shader::kClassID, -1, fields.data(), fields.size());
    ASSERT_TRUE(writer.WriteToFile(path.c_str()));

    const int32_t id = m_Manager->SerializedObjectIdentifierToInstanceID(path, 5);
    Shader* shader = ObjectCast<Shader>(m_Manager->LoadObjectOnDemand(id));
    ASSERT_NE(nullptr, shader);
    ASSERT_EQ(1u, language.programsRead.size());
    EXPECT_EQ((std::vector<std::string>{"vertex program", "fragment!"}), language.programsRead[0]);
    EXPECT_STREQ("Custom/Wood", shader->GetName());
    EXPECT_EQ("Custom/Wood", std::string(shader->GetScriptName().c_str()));
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_FALSE(shader->IsBaked());
    // The blob served the parse and is gone.
    EXPECT_TRUE(shader->GetSubProgramBlob().empty());
    ASSERT_EQ(1u, shader->GetDependencies().size());
    EXPECT_EQ(m_Manager->SerializedObjectIdentifierToInstanceID(path, 9), shader->GetDependencies()[0].GetInstanceID());

    // Written back: no blob, the same dependencies, baked.
    const serialize_test::Bytes written = serialize_test::WriteBytes(*shader);
    Shader* again = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    serialize_test::ReadBytes<StreamReadTransfer>(written, *again);
    EXPECT_TRUE(again->GetSubProgramBlob().empty());
    EXPECT_TRUE(again->IsBaked());
    ASSERT_EQ(1u, again->GetDependencies().size());
    EXPECT_EQ(shader->GetDependencies()[0], again->GetDependencies()[0]);
    const std::vector<uint8_t> expected =
        StoredShader("", "Shader \"Wood\" {}", 0, {}, {{shader->GetDependencies()[0].GetInstanceID(), 0}}, true);
    // Name and path aside (the stored name is the object's), the tail is decompressedSize 0,
    // an empty blob, the dependency and true.
    ASSERT_GE(written.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(expected.end() - 24, expected.end()),
              std::vector<uint8_t>(written.end() - 24, written.end()));
}

// A shader given its text and blob by a build writes the blob out, and a shader read from
// those bytes parses with the same programs.
TEST_F(ShaderTest, BakedSourceWritesItsBlobAndReadsBack)
{
    language.Declare("Shader \"Baked\" {}", "Custom/Baked");
    const std::vector<uint8_t> bytes = MakeSubProgramBlob({"vertex program", "fragment!"});
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.assign(bytes.begin(), bytes.end());
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    const std::string text = "Shader \"Baked\" {}";
    ASSERT_TRUE(shader->SetBakedSource(text.data(), text.size(), blob));
    EXPECT_TRUE(shader->NeedsParse());
    shader->ParseIfNeeded();
    ASSERT_EQ(1u, language.programsRead.size());
    EXPECT_EQ((std::vector<std::string>{"vertex program", "fragment!"}), language.programsRead[0]);
    EXPECT_TRUE(shader->IsBaked());

    const serialize_test::Bytes written = serialize_test::WriteBytes(*shader);
    Shader* again = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    serialize_test::ReadBytes<StreamReadTransfer>(written, *again);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(again->GetSubProgramData(1, data, size));
    EXPECT_EQ("fragment!", std::string(reinterpret_cast<const char*>(data), size));
    EXPECT_EQ(bytes.size(), again->GetSubProgramBlob().size());

    // A table that does not fit its blob is dropped, and the call says so.
    dynamic_array<uint8_t> broken(kMemTempAlloc);
    broken.assign(bytes.begin(), bytes.begin() + 6);
    EXPECT_FALSE(shader->SetBakedSource(text.data(), text.size(), broken));
    const serialize_test::Bytes withoutBlob = serialize_test::WriteBytes(*shader);
    Shader* third = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    serialize_test::ReadBytes<StreamReadTransfer>(withoutBlob, *third);
    EXPECT_TRUE(third->GetSubProgramBlob().empty());
}

TEST_F(ShaderTest, SubProgramEntriesAreReadInsideTheBlobOnly)
{
    const std::vector<uint8_t> blob = MakeSubProgramBlob({"a", "bc", "def"});
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    serialize_test::ReadBytes<StreamReadTransfer>(
        StoredShader("s", "text", static_cast<uint32_t>(blob.size()), Lz4Compress(blob)), *shader);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(shader->GetSubProgramData(2, data, size));
    EXPECT_EQ("def", std::string(reinterpret_cast<const char*>(data), size));
    EXPECT_FALSE(shader->GetSubProgramData(3, data, size));
    EXPECT_FALSE(shader->GetSubProgramData(-1, data, size));

    // A zero size or an empty array leaves the blob as it was.
    serialize_test::ReadBytes<StreamReadTransfer>(StoredShader("s", "text", 0, Lz4Compress(blob)), *shader);
    EXPECT_TRUE(shader->GetSubProgramData(0, data, size));
    serialize_test::ReadBytes<StreamReadTransfer>(StoredShader("s", "text", 40, {}), *shader);
    EXPECT_TRUE(shader->GetSubProgramData(0, data, size));

    Shader* empty = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_FALSE(empty->GetSubProgramData(0, data, size));
}

TEST_F(ShaderTest, DamagedBlobsAreRefusedAndTheShaderUsesTheErrorShader)
{
    InstallErrorShader();
    language.Declare("good text", "Custom/Good");
    const std::vector<uint8_t> blob = MakeSubProgramBlob({"first", "second"});
    const std::vector<uint8_t> packed = Lz4Compress(blob);
    std::vector<uint8_t> truncated(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    std::vector<uint8_t> lyingTable = blob;
    lyingTable[8] = 0xF0; // the first entry's size runs far past the end
    std::vector<uint8_t> hugeCount = blob;
    hugeCount[3] = 0x40;
    std::vector<uint8_t> lyingOffset = blob;
    lyingOffset[4 + 8] = 0xFF; // the second entry starts past the end
    lyingOffset[4 + 9] = 0xFF;

    struct Case
    {
        const char* what;
        uint32_t decompressedSize;
        std::vector<uint8_t> compressed;
        const char* reason;
    };
    const Case cases[] = {
        {"oversized", 0x7FFFFFFFu, packed, "its size is larger than the compressed bytes can hold"},
        {"truncated", static_cast<uint32_t>(blob.size()), truncated, "it does not decompress"},
        {"short", static_cast<uint32_t>(blob.size() + 7), packed, "it decompresses to fewer bytes than stored"},
        {"lying size", static_cast<uint32_t>(blob.size()), Lz4Compress(lyingTable), "a sub-program lies outside the blob"},
        {"lying offset", static_cast<uint32_t>(blob.size()), Lz4Compress(lyingOffset),
         "a sub-program lies outside the blob"},
        {"huge count", static_cast<uint32_t>(blob.size()), Lz4Compress(hugeCount), "the sub-program table does not fit"},
        {"no count", 2, Lz4Compress({1, 2}), "no sub-program count"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const int parsesBefore = language.parseCalls;
        Shader* shader = ReadShader(StoredShader("Broken", "good text", c.decompressedSize, c.compressed));
        EXPECT_EQ(parsesBefore, language.parseCalls) << "a shader without its programs is not parsed";
        EXPECT_FALSE(shader->IsSupported());
        EXPECT_EQ(Shader::GetErrorParsedShader(), shader->GetParsedShader());
        EXPECT_TRUE(shader->GetSubProgramBlob().empty());
        EXPECT_EQ(std::vector<std::string>{std::string("Shader 'Broken' has a damaged sub-program blob (") + c.reason +
                                           "); using the error shader."},
                  LogCapture::Errors());
        DestroyObject(shader);
    }
}

TEST_F(ShaderTest, UnsupportedTextPrintsTheWarningAndFallsBackToTheErrorShader)
{
    InstallErrorShader();
    language.Declare("good text", "Custom/Good");
    Shader* shader = NewShader("good text");
    ASSERT_TRUE(shader->IsSupported());

    LogCapture log;
    EXPECT_FALSE(shader->ApplyScriptText(EngineString("no such shader")));
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(Shader::GetErrorParsedShader(), shader->GetParsedShader());
    EXPECT_EQ("WARNING: Shader Unsupported: 'no such shader' - Setting to default shader.\n", log.ConsoleText());
    // Back to a supported text: its own parsed form again.
    EXPECT_TRUE(shader->ApplyScriptText(EngineString("good text")));
    EXPECT_NE(Shader::GetErrorParsedShader(), shader->GetParsedShader());
    EXPECT_STREQ("Custom/Good", shader->GetName());
}

TEST_F(ShaderTest, ShadowCasterPassesTagsAndBatching)
{
    language.Declare("caster", "Caster",
                     [](StandInParsedShader& parsed)
                     {
                         Vantrel::SubShader& first = parsed.AddSubShader({"ForwardBase"});
                         first.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
                         Vantrel::SubShader& second = parsed.AddSubShader({"ForwardBase", "ShadowCaster", "SHADOWCASTER"});
                         second.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Transparent");
                         second.hasShadowCaster = true;
                         second.shadowCasterPassIndex = -1;
                         Vantrel::SubShader& third = parsed.AddSubShader({"", ""});
                         third.hasShadowCaster = true;
                         third.shadowCasterPassIndex = 1;
                         parsed.disableBatching = Vantrel::kDisableBatchingLodFading;
                     });
    Shader* shader = NewShader("caster");
    int32_t index = -1;
    // The mixed-case value qualifies; the first qualifying pass is cached.
    Vantrel::Pass* cached = shader->GetCachedShadowCasterPass(index);
    ASSERT_NE(nullptr, cached);
    EXPECT_EQ(1, index);
    EXPECT_EQ(shader->GetParsedShader()->subShaders[1]->passes[1], cached);

    EXPECT_EQ(nullptr, shader->GetShadowCasterPass(0, index));
    EXPECT_EQ(0, index);
    EXPECT_EQ(cached, shader->GetShadowCasterPass(1, index));
    EXPECT_EQ(1, index);
    EXPECT_EQ(shader->GetParsedShader()->subShaders[2]->passes[1], shader->GetShadowCasterPass(2, index));
    EXPECT_EQ(nullptr, shader->GetShadowCasterPass(7, index));

    EXPECT_EQ(1, shader->GetSubShaderWithTagValue(GetShaderTagID("RenderType"), GetShaderTagID("Transparent")));
    EXPECT_EQ(-1, shader->GetSubShaderWithTagValue(GetShaderTagID("RenderType"), GetShaderTagID("Cutout")));

    EXPECT_FALSE(shader->IsBatchingDisabled(0.0f));
    EXPECT_TRUE(shader->IsBatchingDisabled(0.5f));
    shader->GetParsedShader()->disableBatching = Vantrel::kDisableBatchingTrue;
    EXPECT_TRUE(shader->IsBatchingDisabled(0.0f));

    EXPECT_EQ(0, GetShaderTagID("LightMode"));
    EXPECT_STREQ("<unknown tag>", GetShaderTagName(1 << 30));
}

TEST_F(ShaderTest, PendingFallbacksSwitchEachShaderOnceAndSkipGoneOnes)
{
    InstallErrorShader();
    language.Declare("twice", "Twice");
    language.Declare("losing", "Losing",
                     [](StandInParsedShader& parsed)
                     {
                         Vantrel::SubShader& only = parsed.AddSubShader({"ShadowCaster"});
                         only.tags[GetShaderTagID("Unsupported")] = GetShaderTagID("yes");
                     });
    language.Declare("keeping", "Keeping",
                     [](StandInParsedShader& parsed)
                     {
                         parsed.AddSubShader({"ShadowCaster"}).tags[GetShaderTagID("Unsupported")] = 1;
                         parsed.AddSubShader({"", "shadowcaster"});
                     });
    Shader* twice = NewShader("twice");
    Shader* losing = NewShader("losing");
    Shader* keeping = NewShader("keeping");
    Shader* gone = NewShader("twice");
    Shader::QueueForErrorFallback(twice);
    Shader::QueueForErrorFallback(twice);
    Shader::QueueForErrorFallback(gone);
    Shader::QueueForErrorFallback(nullptr);
    Shader::QueueForSubShaderCheck(losing);
    Shader::QueueForSubShaderCheck(keeping);
    DestroyObject(gone);

    Shader::ProcessPendingFallbacks();
    EXPECT_EQ(0u, Shader::GetPendingFallbackCount());
    EXPECT_FALSE(twice->IsSupported());
    EXPECT_FALSE(losing->IsSupported()) << "switched in the same call";
    int32_t index = -1;
    EXPECT_EQ(nullptr, losing->GetCachedShadowCasterPass(index));
    ASSERT_TRUE(keeping->IsSupported());
    ASSERT_EQ(1u, keeping->GetParsedShader()->subShaders.size());
    // Its cached shadow caster was in the removed sub-shader: found again in the other.
    EXPECT_EQ(keeping->GetParsedShader()->subShaders[0]->passes[1], keeping->GetCachedShadowCasterPass(index));
    EXPECT_EQ(1, index);
    // Nothing queued: nothing to do.
    Shader::ProcessPendingFallbacks();
}

TEST_F(ShaderTest, UnloadingTheErrorShaderDetachesEveryShaderUsingIt)
{
    InstallErrorShader();
    Shader* unsupported = NewShader("unknown text");
    ASSERT_EQ(Shader::GetErrorParsedShader(), unsupported->GetParsedShader());
    Shader::CleanupShaders();
    EXPECT_EQ(nullptr, Shader::GetErrorParsedShader());
    EXPECT_EQ(nullptr, unsupported->GetParsedShader());
    EXPECT_TRUE(unsupported->NeedsParse());
    // The error shader object itself stays and answers again once asked.
    EXPECT_NE(nullptr, Shader::GetErrorShader());
}

TEST_F(ShaderTest, WithoutAnErrorShaderAnUnsupportedShaderHasNoParsedForm)
{
    LogCapture log;
    Shader* shader = NewShader("unknown text");
    EXPECT_EQ(nullptr, shader->GetParsedShader());
    EXPECT_EQ(0, shader->GetPassCount());
    ShaderPropertySheet* defaults = shader->MakeDefaultProperties(kMemShader);
    EXPECT_EQ(0, defaults->GetPropertyCount());
    TALVO_DELETE(defaults, kMemShader);
}
} // namespace shader_test
