/*
 * Checks shader property lookups, the built-in time values and variant warm-up against a test
 * device that records its calls. The lookup tests compare the value found and the source written
 * beside it, which tells where the value lay. The warm-up tests pass a hand-built run-time shader
 * through a global pointer to a substitute parser, so applying any text to a new Shader gives it
 * known passes. They then clear the recorded calls, warm a collection and count draws, programs
 * and frame calls. Stored collections are also written, read back and turned into fuzz seeds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderLanguageRuntime.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/Shaders/ShaderTimeValues.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/ShaderWarmUp.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Shaders/Tests/RuntimeShaderTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace runtime_shader_test
{
namespace
{
class ShaderLookupsTest : public RuntimeShaderTest
{
protected:
    // Builds the property name of a built-in vector by adding its number to the kind constant. The
    // name must be a known built-in: for another one the expectation fails and the result is built
    // from -1.
    static FastPropertyName BuiltinVector(const char* name)
    {
        int number = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, number));
        return FastPropertyName(static_cast<int32_t>(kPropertyNameKindBuiltinVector) + number);
    }
    Vector4f Builtin(const char* name)
    {
        // The device's table is indexed by the bare number, so the kind is taken off again with
        // GetNumber.
        return device.GetBuiltinParamValues().GetVectorParam(BuiltinVector(name).GetNumber());
    }
};

TEST_F(ShaderLookupsTest, EveryLookupSaysWhereItsValueCameFrom)
{
    const FastPropertyName both = GetPropertyNameID("_Both");
    const FastPropertyName global = GetPropertyNameID("_OnlyGlobal");
    ShaderPropertySheet material(kMemShader);
    ShaderPropertySheet globals(kMemShader);
    // The padding float goes in first and moves _Both to offset 4 of the material sheet. In the
    // globals _Both takes that first place and _OnlyGlobal lands at 4, which is why both expected
    // sources carry a 4.
    material.SetFloat(GetPropertyNameID("_Pad"), 9.0f);
    material.SetFloat(both, 1.0f);
    globals.SetFloat(both, 2.0f);
    globals.SetFloat(global, 3.0f);
    // A float lookup of a vector gives its x, so the case below expects 6 from this value.
    device.GetBuiltinParamValues().SetVectorParam(BuiltinVector("_Time").GetNumber(), Vector4f(6.0f, 7.0f, 8.0f, 9.0f));

    const struct
    {
        FastPropertyName name;
        float value;
        uint64_t source;
    } cases[] = {
        {both, 1.0f, MakePropertySource(kPropertySourceMaterial, 4)},
        {global, 3.0f, MakePropertySource(kPropertySourceGlobal, 4)},
        {BuiltinVector("_Time"), 6.0f, MakePropertySource(kPropertySourceBuiltin, BuiltinVector("_Time").GetNumber())},
        {FastPropertyName(-1), 0.0f, MakePropertySource(kPropertySourceNoName, 0)},
        {GetPropertyNameID("_Nowhere"), 0.0f, MakePropertySource(kPropertySourceNotFound, 0)},
    };
    for (const auto& c : cases)
    {
        // Starts at a value that none of the cases expect, so a lookup that left the source
        // unwritten would fail, including the two that find nothing.
        uint64_t source = 99;
        EXPECT_EQ(c.value, GetFloatProperty(&material, &globals, c.name, source)) << FastPropertyName::GetName(c.name);
        EXPECT_EQ(c.source, source) << FastPropertyName::GetName(c.name);
    }

    uint64_t source = 0;
    // _OnlyGlobal is stored as a float. Asked for as a vector it counts as not found, and the
    // result is the zero vector, not a null pointer.
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), *GetVectorProperty(&material, &globals, global, source));
    EXPECT_EQ(kPropertySourceNotFound, GetPropertySourceKind(source));
    // With no sheets at all the lookup still returns a matrix that can be read: the identity, with
    // 1 on the diagonal and 0 beside it.
    const Matrix4x4f* identity = GetMatrixProperty(nullptr, nullptr, GetPropertyNameID("_NoMatrix"), source);
    EXPECT_EQ(1.0f, identity->Get(0, 0));
    EXPECT_EQ(0.0f, identity->Get(0, 1));
}

TEST_F(ShaderLookupsTest, TexturesMustFitTheRequiredDimensionOrTheDefaultOneIsUsed)
{
    const FastPropertyName name = GetPropertyNameID("_Cube");
    ShaderPropertySheet material(kMemShader);
    material.SetTextureID(name, TextureID(41), kTexDimCube);
    uint64_t source = 0;
    // Any dimension accepts the cube texture, so the material's own entry with ID 41 comes back.
    const BuiltinTextureParamValue* any = GetTextureProperty(&material, nullptr, name, kTexDimAny, source);
    EXPECT_EQ(41, any->textureID);
    EXPECT_EQ(kPropertySourceMaterial, GetPropertySourceKind(source));
    const BuiltinTextureParamValue* flat = GetTextureProperty(&material, nullptr, name, kTexDim2D, source);
    // Compares addresses: a cube does not fit a 2D request, so the lookup returns the shared
    // default entry for 2D and reports not found, although the material has the name.
    EXPECT_EQ(GetDefaultTexEnvForDimension(kTexDim2D), flat);
    EXPECT_EQ(kPropertySourceNotFound, GetPropertySourceKind(source));

    // A parsed default names its texture; until one is set the binding takes the
    // default of the dimension.
    const TexEnv env = MakeDefaultTexEnv(kTexDim2D, "white");
    // An ID of 0 means that no texture is set yet; the name "white" is kept as an interned index
    // beside it.
    EXPECT_EQ(0, env.textureID);
    EXPECT_EQ(GetPropertyNameID("white").index, env.defaultTextureName);
    const GfxTextureBinding binding = PrepareTexEnvBinding(env, 3, 1);
    EXPECT_EQ(3, binding.unit);
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDim2D).m_ID, binding.textureID);
}

TEST_F(ShaderLookupsTest, TimeValuesForAFixedTime)
{
    SetShaderTimeParameters(8.0f);
    // The components are t/20, t, 2t and 3t: for t = 8 that is 0.4, 8, 16 and 24.
    EXPECT_EQ(Vector4f(0.4f, 8.0f, 16.0f, 24.0f), Builtin("_Time"));
    // The time is wrapped by whole turns of 2 pi: 8 - 6.2832 leaves about 1.7168.
    EXPECT_FLOAT_EQ(8.0f - 2.0f * 3.14159265f, Builtin("_PiTime").x);
    // x runs at an eighth of the time, so 8 gives sin(1); w, checked next on the cosine, runs at
    // the full time.
    EXPECT_FLOAT_EQ(std::sin(1.0f), Builtin("_SinTime").x);
    EXPECT_FLOAT_EQ(std::cos(8.0f), Builtin("_CosTime").w);
    // No time manager: frame times clamp to their smallest.
    EXPECT_EQ(Vector4f(0.005f, 200.0f, 0.005f, 200.0f), Builtin("talvo_DeltaTime"));
    const bool linear = GetActiveColorSpace() == 1;
    EXPECT_EQ(linear ? 2.0f : 2.0f, Builtin("talvo_ColorSpaceDouble").w);
    EXPECT_EQ(linear ? 0.04f : 0.2209163f, Builtin("talvo_ColorSpaceDielectricSpec").x);
}

// Warm-up ---------------------------------------------------------------------------------------

// The run-time shader the next parse hands out.
Vantrel::RuntimeShader* g_NextParse = nullptr;

// Takes the place of the real parser and ignores the text it gets. The pending shader is handed
// out once: the pointer is cleared before returning, so a further parse without a new NewShader
// call yields null.
Vantrel::ParsedShader* ParseNext(const char*, size_t, std::vector<PPtr<Shader>>&, bool, Vantrel::ShaderErrors&,
                                 GfxDeviceRenderer, Shader*)
{
    SetShaderParserNameText("Test/WarmUp");
    Vantrel::RuntimeShader* parsed = g_NextParse;
    g_NextParse = nullptr;
    return parsed;
}

class ShaderWarmUpTest : public RuntimeShaderTest
{
protected:
    void SetUp() override
    {
        RuntimeShaderTest::SetUp();
        InitializeShaderObjectsForTests();
        ShaderLanguageServices services;
        // Fill the whole service table first and replace the parser afterwards; in the other order
        // the fill could overwrite ParseNext. The table is installed last, when it is complete.
        FillRuntimeShaderServices(services);
        services.parseShader = &ParseNext;
        SetShaderLanguageServices(services);
    }
    void TearDown() override
    {
        // The shaders go first, while the services and the device of the base fixture are still in
        // place.
        for (Shader* shader : shaders)
            DestroyObject(shader);
        // Installs an empty table so that ParseNext does not stay registered for later tests.
        SetShaderLanguageServices(ShaderLanguageServices());
        RuntimeShaderTest::TearDown();
    }
    // Turns a hand-built run-time shader into a Shader object. Light modes are resolved from the
    // pass tags first, since these passes do not come from a real parse. Applying the text then
    // runs ParseNext, which picks up the pointer set here. The fixture destroys the Shader in
    // TearDown.
    Shader* NewShader(Vantrel::RuntimeShader* runtime)
    {
        for (Vantrel::SubShader* subShader : runtime->subShaders)
        {
            for (Vantrel::Pass* pass : subShader->passes)
                pass->ResolveLightMode();
        }
        g_NextParse = runtime;
        Shader* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        shader->ApplyScriptText(EngineString("warm"));
        shaders.push_back(shader);
        return shader;
    }
    // Sets just the tag; the light mode itself is worked out when NewShader resolves the passes,
    // so the pass must be added to the sub-shader before that call.
    Vantrel::Pass* GrabPassWithLightMode(const char* lightMode)
    {
        Vantrel::Pass* pass = Vantrel::Pass::Create(Vantrel::Pass::kTypeGrab);
        pass->tags[kShaderTagLightMode] = GetShaderTagID(lightMode);
        return pass;
    }
    // Counts the draws recorded since the last ClearCalls, so the count keeps growing over
    // repeated warm-ups.
    size_t Draws() const { return device.CallsNamed("DrawChunk").size(); }
    std::vector<Shader*> shaders;
};

TEST_F(ShaderWarmUpTest, EachVariantDrawsOneZeroTriangleOnlyOnce)
{
    GetShaderKeywordIndex("KW_W");
    auto* runtime = TALVO_NEW(Vantrel::RuntimeShader, kMemShader)();
    // The first sub-shader with a shadow caster has a grab pass for it: that variant
    // warms nothing, and the second sub-shader is not tried.
    runtime->AddSubShader(MakeSubShader(0, {MakePass("ForwardBase", {{"", "bind plain"}, {"KW_W", "bind w"}}),
                                            GrabPassWithLightMode("ShadowCaster")}));
    runtime->AddSubShader(MakeSubShader(0, {MakePass("ShadowCaster", {{"", "bind caster"}})}));
    Shader* shader = NewShader(runtime);
    ASSERT_EQ(runtime, shader->GetParsedShader());

    ShaderWarmUpCollection collection;
    // Of these five, the two ForwardBase variants draw. ShadowCaster meets the grab pass, Vertex
    // has no pass in this shader, and 12 lies past the last light mode, so the expected count is
    // 2.
    collection.variants[PPtr<Shader>(shader)] = {{Keywords(""), Vantrel::kLightModeForwardBase},
                                                 {Keywords("KW_W"), Vantrel::kLightModeForwardBase},
                                                 {Keywords(""), Vantrel::kLightModeShadowCaster},
                                                 {Keywords(""), Vantrel::kLightModeVertex},
                                                 {Keywords(""), 12}};
    // Gives the pass context a keyword set of its own, to show below that warm-up restores it
    // after switching keywords for its variants.
    g_ShaderPassContext->keywords = Keywords("KW_W");
    device.ClearCalls();
    WarmUpShaderVariants(collection);
    EXPECT_TRUE(collection.warmedUp);
    EXPECT_EQ(2u, Draws());
    // One program per stage of the variant.
    EXPECT_EQ(2u, device.CountNotes("CreateGpuProgram(bind w)"));
    // Shows that the second sub-shader's caster pass was never reached.
    EXPECT_EQ(0u, device.CountNotes("CreateGpuProgram(bind caster)"));
    // One chunk serves both draws: 3 vertices of 60 bytes, which gives the 180 zero bytes checked
    // below.
    EXPECT_EQ(1u, device.CountNotes("GetChunk(60, 3, 0, 0)"));
    EXPECT_EQ(1u, device.CountNotes("ReleaseChunk(0, 3, 0)"));
    EXPECT_EQ(1u, device.CountCalls("BeginFrame"));
    EXPECT_EQ(1u, device.CountCalls("EndFrame"));
    EXPECT_TRUE(g_ShaderPassContext->keywords == Keywords("KW_W"));
    const std::vector<uint8_t>& zeros = device.Fake().chunks[0]->vertices;
    EXPECT_EQ(180u, zeros.size());
    EXPECT_EQ(std::vector<uint8_t>(180, 0), zeros);

    // The collection is now marked as warmed, so a second call adds no draws and the total stays
    // at 2.
    WarmUpShaderVariants(collection);
    EXPECT_EQ(2u, Draws());
}

// A stored variant collection: keyword names and light-mode indices, warmed once.
class VariantWarmUp : public ShaderWarmUpTest
{
protected:
    using Variants = std::vector<std::pair<const char*, int32_t>>;

    // A collection made in code (its class is not registered here): per shader reference,
    // its variants as keyword names and light mode.
    static ShaderVariantCollection* NewCollection(const std::vector<Variants>& shaders, int32_t reference)
    {
        // Memory and construction are separate steps because the class cannot be created through
        // the object factory here. The result must go to DeleteCollection, which undoes both steps
        // with the same memory label.
        void* memory = TALVO_MALLOC_ALIGNED(kMemBaseObject, sizeof(ShaderVariantCollection), 16);
        auto* collection = new (memory) ShaderVariantCollection(kMemBaseObject, kCreateObjectDefault);
        for (const Variants& variants : shaders)
        {
            ShaderVariantCollectionEntry entry;
            // All entries get the same reference; they differ in their variants alone.
            entry.m_Shader = PPtr<Shader>(reference);
            for (const auto& [keywords, passType] : variants)
            {
                ShaderVariantCollectionVariant variant;
                variant.m_Keywords = keywords;
                variant.m_PassType = passType;
                entry.m_Variants.push_back(variant);
            }
            collection->GetShaders().push_back(entry);
        }
        return collection;
    }
    static void DeleteCollection(ShaderVariantCollection* collection)
    {
        // The destructor has to be called by hand, since the object was built by placement new,
        // and must run before its memory is freed.
        collection->~ShaderVariantCollection();
        TALVO_FREE(kMemBaseObject, collection);
    }
};

TEST_F(VariantWarmUp, ACollectionWarmsItsVariantsOnceAndSkipsLightModesPastTheLast)
{
    GetShaderKeywordIndex("KW_W");
    auto* runtime = TALVO_NEW(Vantrel::RuntimeShader, kMemShader)();
    runtime->AddSubShader(MakeSubShader(0, {MakePass("ForwardBase", {{"", "bind plain"}, {"KW_W", "bind w"}})}));
    Shader* shader = NewShader(runtime);
    ShaderVariantCollection* collection =
        NewCollection({{{"KW_W", Vantrel::kLightModeForwardBase}, {"", 12}, {"", -1}}}, shader->GetInstanceID());
    // An entry with no shader and no variants; warm-up must pass over it without a draw or another
    // message.
    ShaderVariantCollectionEntry nothing;
    collection->GetShaders().push_back(nothing);
    device.ClearCalls();
    LogCapture log;
    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_EQ(1u, Draws());
    EXPECT_EQ(2u, device.CountNotes("CreateGpuProgram(bind w)"));
    // The two light modes no pass has: one error for the collection.
    EXPECT_EQ(1u, log.messages().size());
    // The warmed flag stops the second run before it draws, so the total remains 1.
    collection->WarmUp();
    EXPECT_EQ(1u, Draws());
    DeleteCollection(collection);
}

// The stored form reads back whole; the written forms are the seeds of the collection's
// fuzz entry (byte 0: the reading options, see its header).
TEST_F(VariantWarmUp, StoredCollectionsReadBackAndSeedTheirFuzzEntry)
{
    GetShaderKeywordIndex("KW_FUZZ");
    struct Seed
    {
        const char* name;
        uint8_t options;
        ShaderVariantCollection* collection;
    };
    // The light modes 12 and -1 fall outside the range 0 to 11 and 11 is its upper end. They are
    // stored as they are: reading must not clamp or drop them, and the double space between
    // keywords must survive too.
    const Seed seeds[] = {
        {"forward-and-caster", 0,
         NewCollection({{{"KW_FUZZ", Vantrel::kLightModeForwardBase}, {"", Vantrel::kLightModeShadowCaster}}}, 7)},
        {"light-modes-past-the-last", 0, NewCollection({{{"", 12}, {"KW_FUZZ KW_OTHER", -1}, {"", 11}}}, 7)},
        {"two-shaders-of-many-keywords", 0,
         NewCollection({{{"KW_FUZZ  KW_A KW_B", Vantrel::kLightModeForwardBase}}, {{"", Vantrel::kLightModeVertex}}}, 9)},
        {"references-as-read", 2, NewCollection({{{"KW_FUZZ", Vantrel::kLightModeForwardBase}}}, 123456)},
        {"empty", 0, NewCollection({}, 0)},
    };
    FuzzSeeds corpus("Runtime/Shaders", "ShaderVariantCollectionFields");
    for (const Seed& seed : seeds)
    {
        seed.collection->SetName("Seeds");
        const dynamic_array<uint8_t> bytes = WriteFields(*seed.collection);
        // Reads into an empty collection, so whatever it holds afterwards came from the bytes.
        ShaderVariantCollection* read = NewCollection({}, 0);
        EXPECT_TRUE(ReadFields(*read, bytes)) << seed.name;
        // The sizes are asserted, not just expected, because the loops below index both
        // collections with the same counter.
        ASSERT_EQ(seed.collection->GetShaders().size(), read->GetShaders().size()) << seed.name;
        for (size_t i = 0; i < read->GetShaders().size(); ++i)
        {
            const ShaderVariantCollectionEntry& written = seed.collection->GetShaders()[i];
            const ShaderVariantCollectionEntry& back = read->GetShaders()[i];
            EXPECT_EQ(written.m_Shader.GetInstanceID(), back.m_Shader.GetInstanceID()) << seed.name;
            ASSERT_EQ(written.m_Variants.size(), back.m_Variants.size()) << seed.name;
            for (size_t v = 0; v < back.m_Variants.size(); ++v)
            {
                EXPECT_STREQ(written.m_Variants[v].m_Keywords.c_str(), back.m_Variants[v].m_Keywords.c_str());
                EXPECT_EQ(written.m_Variants[v].m_PassType, back.m_Variants[v].m_PassType);
            }
        }
        // A seed is the options byte followed by the written fields, in that order.
        std::vector<uint8_t> input{seed.options};
        input.insert(input.end(), bytes.begin(), bytes.end());
        corpus.Add(seed.name, input);
        DeleteCollection(read);
        DeleteCollection(seed.collection);
    }
    EXPECT_TRUE(corpus.WriteIfAsked());
}

TEST_F(ShaderWarmUpTest, NoChunkMeansNothingIsDrawnButTheFrameStillEnds)
{
    auto* runtime = TALVO_NEW(Vantrel::RuntimeShader, kMemShader)();
    runtime->AddSubShader(MakeSubShader(0, {MakePass("ForwardBase", {{"", "bind plain"}})}));
    Shader* shader = NewShader(runtime);
    // Makes the device refuse the vertex chunk, so warm-up has nowhere to put its triangle.
    device.Fake().refuse = true;
    ShaderWarmUpCollection collection;
    collection.variants[PPtr<Shader>(shader)] = {{Keywords(""), Vantrel::kLightModeForwardBase}};
    device.ClearCalls();
    WarmUpShaderVariants(collection);
    EXPECT_EQ(0u, Draws());
    EXPECT_EQ(1u, device.CountCalls("EndFrame"));

    // An empty collection still ends up marked as warmed.
    ShaderWarmUpCollection none;
    WarmUpShaderVariants(none);
    EXPECT_TRUE(none.warmedUp);
}
} // namespace
} // namespace runtime_shader_test
