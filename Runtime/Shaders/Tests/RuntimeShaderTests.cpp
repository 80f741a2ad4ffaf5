/*
 * Builds shaders by hand from sub-shaders, passes and programs on a recording device, then checks
 * what loading, pass removal, fallback lookup and final construction make of them, down to the
 * exact log text. A sub-shader added to the fixture's shader is left to that shader, while a loose
 * one is freed by the test with TALVO_DELETE. Passes are counted: a test that holds a reference of
 * its own gives it back with Release.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Shaders/Tests/RuntimeShaderTestSupport.h"

namespace runtime_shader_test
{
namespace
{
class RuntimeShaderObjectsTest : public RuntimeShaderTest
{
protected:
    void TearDown() override
    {
        // The shader goes first because the base tear-down removes the device, which is told when
        // sub-programs are destroyed.
        delete shader;
        RuntimeShaderTest::TearDown();
    }
    // Made while the fixture is constructed, so before SetUp installs the device and sets the
    // parser's shader name.
    Vantrel::RuntimeShader* shader = new Vantrel::RuntimeShader();
    const std::vector<std::pair<const char*, const char*>> plain = {{"", "plain"}};
};

// Lists the light modes in pass order. The names come back in capitals however the tag was
// spelled: "ForwardBase" reads "FORWARDBASE".
std::vector<std::string> LightModesOf(const Vantrel::SubShader& subShader)
{
    std::vector<std::string> names;
    for (const Vantrel::Pass* pass : subShader.passes)
        names.push_back(Vantrel::GetLightModeName(pass->GetLightMode()));
    return names;
}

TEST_F(RuntimeShaderObjectsTest, PostLoadPicksSubShadersByLODAndFollowsTheGlobalMaximum)
{
    // A: LOD 300, forward only; B: LOD 100, vertex lit only.
    shader->AddSubShader(MakeSubShader(300, {MakePass("ForwardBase", plain)}));
    shader->AddSubShader(MakeSubShader(100, {MakePass("Vertex", plain)}));
    for (Vantrel::SubShader* subShader : shader->subShaders)
        subShader->passes[0]->ResolveLightMode();

    // With a limit of 200 the LOD 300 sub-shader is out, so index 1 becomes active and nothing
    // serves the forward path.
    SetShaderGlobalMaximumLOD(200);
    shader->PostLoad();
    EXPECT_EQ(1, shader->activeSubShaderIndex);
    EXPECT_EQ(1, shader->GetRenderPathSubShader(Vantrel::kRenderPathVertexLit));
    EXPECT_EQ(-1, shader->GetRenderPathSubShader(Vantrel::kRenderPathForward));

    // At 400 both fit and the first one becomes active. Vertex lit still gives 1, because a render
    // path is looked up on its own and sub-shader 0 has no pass for it.
    SetShaderGlobalMaximumLOD(400);
    shader->PostLoad();
    EXPECT_EQ(0, shader->activeSubShaderIndex);
    EXPECT_EQ(0, shader->GetRenderPathSubShader(Vantrel::kRenderPathForward));
    EXPECT_EQ(1, shader->GetRenderPathSubShader(Vantrel::kRenderPathVertexLit));

    // The shader's own maximum wins over the global one.
    shader->maximumLOD = 150;
    // 150 rules out LOD 300 although the global limit is still 400, so the choice returns to index
    // 1.
    shader->PostLoad();
    EXPECT_EQ(1, shader->activeSubShaderIndex);
    EXPECT_TRUE(shader->usesLitRenderPaths);
}

TEST_F(RuntimeShaderObjectsTest, AnAlwaysOnlySubShaderServesTheVertexLitAndForwardPaths)
{
    shader->AddSubShader(MakeSubShader(0, {MakePass("Always", plain), MakePass("ShadowCaster", plain)}));
    shader->subShaders[0]->passes[0]->ResolveLightMode();
    shader->subShaders[0]->passes[1]->ResolveLightMode();
    shader->PostLoad();
    // 5 is binary 101: two bits, for the two paths found below, with deferred left out.
    EXPECT_EQ(5, shader->subShaders[0]->renderPathMask);
    EXPECT_EQ(0, shader->GetRenderPathSubShader(Vantrel::kRenderPathVertexLit));
    EXPECT_EQ(0, shader->GetRenderPathSubShader(Vantrel::kRenderPathForward));
    EXPECT_EQ(-1, shader->GetRenderPathSubShader(Vantrel::kRenderPathDeferred));
    EXPECT_EQ(1, shader->subShaders[0]->shadowCasterPassIndex);
    EXPECT_TRUE(shader->subShaders[0]->hasShadowCaster);
}

TEST_F(RuntimeShaderObjectsTest, QueueProjectorAndBatchingTagsAreReadFromTheActiveSubShader)
{
    Vantrel::SubShader* subShader = MakeSubShader(0, {MakePass(nullptr, plain)});
    // The number after the plus sign is added to the named queue's base: 3000 + 5 = 3005.
    subShader->tags[kShaderTagQueue] = GetShaderTagID("Transparent+5");
    subShader->tags[kShaderTagIgnoreProjector] = kShaderTagTrue;
    subShader->tags[GetShaderTagID("DisableBatching")] = GetShaderTagID("LodFading");
    Vantrel::SubShader* second = MakeSubShader(0, {MakePass(nullptr, plain)});
    second->tags[kShaderTagQueue] = GetShaderTagID("Sky");
    second->tags[kShaderTagForceNoShadowCasting] = kShaderTagTrue;
    shader->AddSubShader(subShader);
    shader->AddSubShader(second);

    LogCapture log;
    shader->PostLoad();
    EXPECT_EQ(3005, shader->renderQueue);
    EXPECT_TRUE(shader->ignoreProjector);
    EXPECT_EQ(Vantrel::kDisableBatchingLodFading, shader->disableBatching);
    EXPECT_EQ(3005, shader->GetSubShaderQueue(0));
    // The unknown queue leaves the sub-shader without one: the shader's answers for it.
    EXPECT_EQ(-1, second->queue);
    EXPECT_EQ(3005, shader->GetSubShaderQueue(1));
    EXPECT_FALSE(second->castsShadows);
    // One message only, since the unknown queue is on the inactive sub-shader; on the active one
    // it is logged twice, as the next test shows.
    EXPECT_EQ(std::vector<std::string>({"Undefined Queue: 'Sky'"}), LogCapture::Messages());

    // With false the tag is found on the inactive second sub-shader. With true only the active one
    // counts, and it lacks the tag, hence -1.
    EXPECT_EQ(kShaderTagTrue, shader->GetTag(kShaderTagForceNoShadowCasting, false));
    EXPECT_EQ(-1, shader->GetTag(kShaderTagForceNoShadowCasting, true));
}

TEST_F(RuntimeShaderObjectsTest, AnUnknownActiveQueueKeepsGeometryWithItsError)
{
    Vantrel::SubShader* subShader = MakeSubShader(0, {MakePass(nullptr, plain)});
    // An offset that is not a number spoils the whole tag: it is not read as plain "Overlay".
    subShader->tags[kShaderTagQueue] = GetShaderTagID("Overlay+abc");
    shader->AddSubShader(subShader);
    LogCapture log;
    shader->PostLoad();
    EXPECT_EQ(2000, shader->renderQueue);
    // Once for the sub-shader, once for the shader.
    EXPECT_EQ(std::vector<std::string>({"Undefined Queue: 'Overlay+abc'", "Undefined Queue: 'Overlay+abc'"}),
              LogCapture::Messages());
}

TEST_F(RuntimeShaderObjectsTest, ABadLightModeBecomesAlwaysWithItsError)
{
    Vantrel::Pass* pass = MakePass("Sideways", plain);
    // The option is recognised although another entry follows it after a comma.
    pass->tags[kShaderTagRequireOptions] = GetShaderTagID("softvegetation, more");
    LogCapture log;
    pass->ResolveLightMode();
    EXPECT_EQ(Vantrel::kLightModeAlways, pass->GetLightMode());
    EXPECT_TRUE(pass->requiresSoftVegetation);
    EXPECT_EQ(std::vector<std::string>({"Invalid lightMode: Sideways"}), LogCapture::Messages());
    // This pass never joined a sub-shader, so the test gives up the reference itself.
    pass->Release();
}

TEST_F(RuntimeShaderObjectsTest, AnUnsupportedPassTakesItsWholeRenderPathWithIt)
{
    // Forward: one supported, one not; the shadow caster of group 5 stays.
    Vantrel::SubShader* forward = MakeSubShader(
        0, {MakePass("ForwardBase", plain), MakeUnsupportedPass("ForwardBase"), MakePass("ForwardAdd", plain),
            MakePass("ShadowCaster", plain)});
    // Set by hand, as PostLoad does not run here. Removal has to keep this index on the same pass:
    // once the three forward passes are gone, 3 becomes 0.
    forward->shadowCasterPassIndex = 3;
    LogCapture log;
    // ForwardBase and ForwardAdd form one group, so a single unsupported member removes the
    // supported ones too. True means that usable passes are left.
    EXPECT_TRUE(forward->RemoveUnsupportedPasses());
    EXPECT_EQ(std::vector<std::string>({"SHADOWCASTER"}), LightModesOf(*forward));
    EXPECT_EQ(0, forward->shadowCasterPassIndex);
    TALVO_DELETE(forward, kMemShader);

    // An unsupported "always" pass takes the other passes of group 5.
    Vantrel::SubShader* always =
        MakeSubShader(0, {MakePass("Meta", plain), MakeUnsupportedPass("Always"), MakePass("ShadowCaster", plain),
                          MakePass("ShadowCollector", plain), MakePass("ForwardBase", plain)});
    EXPECT_TRUE(always->RemoveUnsupportedPasses());
    // Meta, ShadowCaster and ShadowCollector share the group of "Always" and go with it; only the
    // forward pass is outside it.
    EXPECT_EQ(std::vector<std::string>({"FORWARDBASE"}), LightModesOf(*always));
    TALVO_DELETE(always, kMemShader);
    // Dropping part of a sub-shader is silent.
    EXPECT_EQ("", log.ConsoleText());
}

TEST_F(RuntimeShaderObjectsTest, AnUnsupportedVertexLitPassMakesTheSubShaderUnusableAtOnce)
{
    // Light modes match in any case, and a pass without one counts as vertex lit here. The cast
    // gives the braced list a single element type; a bare nullptr would not compile beside the
    // strings.
    for (const char* lightMode : {"Vertex", "vertexlm", "VertexLMRGBM", static_cast<const char*>(nullptr)})
    {
        Vantrel::SubShader* subShader = MakeSubShader(0, {MakePass("ForwardBase", plain), MakeUnsupportedPass(lightMode)});
        LogCapture log;
        // The supported ForwardBase pass does not save the sub-shader, unlike with the other
        // groups.
        EXPECT_FALSE(subShader->RemoveUnsupportedPasses());
        EXPECT_EQ("", log.ConsoleText()) << (lightMode != nullptr ? lightMode : "no light mode");
        TALVO_DELETE(subShader, kMemShader);
    }

    // This local hides the fixture's property sheet of the same name. Its only pass is not vertex
    // lit, so the result is false because no pass remains, and that case does log a warning.
    Vantrel::SubShader* empty = MakeSubShader(0, {MakeUnsupportedPass("ForwardBase")});
    LogCapture log;
    EXPECT_FALSE(empty->RemoveUnsupportedPasses());
    EXPECT_EQ("WARNING: Shader Unsupported: 'Test/Shader' - All passes removed\n", log.ConsoleText());
    TALVO_DELETE(empty, kMemShader);
}

TEST_F(RuntimeShaderObjectsTest, APassWithoutAVertexOrFragmentProgramIsUnsupportedWithAWarning)
{
    Vantrel::Pass* pass = Vantrel::Pass::Create();
    pass->name = "BODY";
    LogCapture log;
    EXPECT_FALSE(pass->IsSupported());
    Vantrel::Program* vertex = MakeProgram(Vantrel::PassState::kSlotVertex, plain);
    // The pass takes its own reference to the program, so the test's one is released right after.
    pass->state.AdoptProgram(Vantrel::PassState::kSlotVertex, vertex);
    vertex->Release();
    EXPECT_FALSE(pass->IsSupported());
    // The check stops at the first missing program: the first call reports only the vertex one,
    // and the fragment one shows up once a vertex program is in place.
    EXPECT_EQ("WARNING: Shader Unsupported: 'Test/Shader' - Pass 'BODY' has no vertex shader\n"
              "WARNING: Shader Unsupported: 'Test/Shader' - Pass 'BODY' has no fragment shader\n",
              log.ConsoleText());
    pass->Release();
}

// A lookup hook that finds no shader, whatever the name, so that fallbacks and dependencies go
// missing.
Shader* FindNothing(const std::string&, ShaderLookupContext&)
{
    return nullptr;
}

TEST_F(RuntimeShaderObjectsTest, AFallbackToItselfIsRefusedAndAMissingOneIsReported)
{
    ShaderLookupHooks hooks;
    hooks.findShader = &FindNothing;
    SetShaderLookupHooks(hooks);
    Vantrel::ShaderErrors errors;
    // SetUp gave the parser this same name, so the fallback is refused: the stored name stays
    // empty and a warning is put in the error list.
    shader->SetFallbackName("Test/Shader", errors);
    EXPECT_EQ("", shader->fallbackName);
    ASSERT_EQ(1u, errors.GetCount());
    EXPECT_EQ("can't fallback to the same shader name 'Test/Shader'", errors.begin()->message);
    EXPECT_EQ(0, errors.begin()->line);
    EXPECT_TRUE(errors.begin()->warning);

    ShaderLookupContext context;
    LogCapture log;
    // With an empty fallback name there is nothing to look up, so nothing is added or reported.
    shader->AddFallbackSubShaders(context);
    EXPECT_TRUE(shader->subShaders.empty());
    EXPECT_EQ("", log.ConsoleText());

    shader->SetFallbackName("Legacy/Diffuse", errors);
    shader->dependencies.push_back({"BaseMapShader", "Legacy/Base"});
    shader->AddFallbackSubShaders(context);
    shader->FinishConstruction(context);
    EXPECT_EQ("Shader 'Test/Shader': fallback shader 'Legacy/Diffuse' not found\n"
              "Shader 'Test/Shader': dependency 'BaseMapShader' shader 'Legacy/Base' not found\n",
              log.ConsoleText());
}

TEST_F(RuntimeShaderObjectsTest, FallbackCopiesShareThePassesAndStartWithoutRenderPaths)
{
    Vantrel::SubShader* original = MakeSubShader(250, {MakePass("ForwardBase", plain)});
    original->tags[kShaderTagQueue] = GetShaderTagID("Transparent");
    // Gives the original load-time results, which the copy must not inherit: it keeps LOD, tags,
    // shadow flag and passes, but starts with mask 0 and queue -1.
    original->PostLoad();
    original->castsShadows = false;
    Vantrel::SubShader copy(*original);
    EXPECT_EQ(2, original->passes[0]->refCount.load());
    EXPECT_EQ(original->passes[0], copy.passes[0]);
    EXPECT_EQ(250, copy.lod);
    EXPECT_EQ(original->tags, copy.tags);
    EXPECT_FALSE(copy.castsShadows);
    EXPECT_EQ(0, copy.renderPathMask);
    EXPECT_EQ(-1, copy.queue);
    // Deleting the original drops one of the two references, and the copy keeps the pass alive.
    TALVO_DELETE(original, kMemShader);
    EXPECT_EQ(1, copy.passes[0]->refCount.load());

    std::vector<Vantrel::Pass*> found;
    copy.passes[0]->name = "FORWARD";
    // Pass names, unlike light modes, are compared with their case.
    copy.FindPassesByName("forward", found);
    EXPECT_TRUE(found.empty());
    copy.FindPassesByName("FORWARD", found);
    ASSERT_EQ(1u, found.size());
    // Each pass found comes with a reference for the caller, here 1 + 1 = 2, which must be
    // released.
    EXPECT_EQ(2, found[0]->refCount.load());
    found[0]->Release();
}

TEST_F(RuntimeShaderObjectsTest, FinishConstructionDropsUnusableSubShadersAndCollectsStateProperties)
{
    Vantrel::Pass* blended = MakePass("ForwardBase", plain);
    // The blend factor is read from a property instead of being a constant, which is why "_Src" is
    // among the referenced properties below.
    blended->state.blend[Vantrel::PassState::kBlendSrc] = Vantrel::ShaderStateValue::Property(GetPropertyNameID("_Src"));
    shader->AddSubShader(MakeSubShader(0, {MakeUnsupportedPass("Vertex")}));
    shader->AddSubShader(MakeSubShader(0, {blended}));
    shader->AddSubShader(MakeSubShader(0, {}));
    ShaderLookupContext context;
    LogCapture log;
    shader->FinishConstruction(context);
    // Of three sub-shaders the first has only an unsupported pass and the last has none, so the
    // blended one moves from index 1 to 0.
    ASSERT_EQ(1, shader->GetSubShaderCount());
    EXPECT_EQ(blended, shader->GetSubShader(0).passes[0]);
    EXPECT_EQ(std::vector<FastPropertyName>({GetPropertyNameID("_Src")}), shader->GetReferencedProperties());
    // A vertex-lit failure is silent, so this single warning comes from the sub-shader without
    // passes.
    EXPECT_EQ("WARNING: Shader Unsupported: 'Test/Shader' - All passes removed\n", log.ConsoleText());
}
} // namespace
} // namespace runtime_shader_test
