// The forward loop and the replacement and depth passes over real shaders and materials
// of the stand-in shader language: which passes they apply, in which order, how often.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ReplacementPasses.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/ShaderTestSupport.h"

namespace
{
using shader_test::ShaderFixture;
using shader_test::StandInParsedShader;
using Talvo::Material;

// A renderer with one material slot and nothing to draw.
class PassTestRenderer : public BaseRenderer
{
public:
    // In the initialiser the outer name is the member and the inner one the parameter. The pointer
    // is not owned.
    explicit PassTestRenderer(Material* material) : BaseRenderer(1), material(material) {}
    // Left empty because the tests look at the passes applied, not at the draws that follow them.
    void Render(int32_t, const VertexChannelBindings&) override {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    Object* GetMaterial(int32_t) const override { return material; }
    void UpdateTransformInfo() override { m_WorldMatrix.SetIdentity(); }
    Material* material;
};

class ShaderPassChoiceTest : public ShaderFixture
{
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        // The global device pointer refers to a member of this fixture, so it is cleared before
        // the member is destroyed; otherwise it would be left dangling.
        SetGfxDevice(nullptr);
        renderers.clear();
        ShaderFixture::TearDown();
    }

    // A shader whose sub-shader 0 serves forward (FORWARDBASE, FORWARDADD, ALWAYS) and
    // sub-shader 1 both vertex-lit groups (VERTEX, VERTEXLM, ALWAYS, FORWARDBASE).
    Shader* MakeLitShader(const std::string& name)
    {
        // A pass's position in its list is the number that Applied reports: in sub-shader 0,
        // FORWARDADD is pass 1, and in sub-shader 1, VERTEXLM is pass 1.
        language.Declare(name + " text", name, [](StandInParsedShader& shader) {
            shader.AddSubShader({"FORWARDBASE", "FORWARDADD", "ALWAYS"});
            shader.AddSubShader({"VERTEX", "VERTEXLM", "ALWAYS", "FORWARDBASE"});
            for (Vantrel::SubShader* sub : shader.subShaders)
                for (Vantrel::Pass* pass : sub->passes)
                    pass->ResolveLightMode();
            shader.subShaders[0]->hasForwardAdd = true;
            // renderPaths maps a rendering path to the sub-shader that serves it, here 0 for
            // forward and 1 for both vertex-lit paths.
            shader.renderPaths[Vantrel::kRenderPathForward] = 0;
            shader.renderPaths[Vantrel::kRenderPathVertexLit] = 1;
            shader.renderPaths[Vantrel::kRenderPathVertexLitLightmaps] = 1;
        });
        return shader_test::NewShader(name + " text");
    }

    // Adds one object with its own renderer and node. The returned reference points into objects
    // and may go stale at the next call, so the tests index objects instead.
    RenderObjectData& AddObject(Material* material, float sortDistance, int16_t queue = 2000)
    {
        // Renderers and nodes are held through unique_ptr so that their addresses stay put while
        // the vectors grow; the node and the object keep bare pointers to them.
        renderers.push_back(std::make_unique<PassTestRenderer>(material));
        nodes.push_back(std::make_unique<VisibleRenderer>());
        nodes.back()->renderer = renderers.back().get();
        nodes.back()->worldMatrix.SetIdentity();
        RenderObjectData object{};
        object.material = material;
        object.shader = material->GetShader();
        object.queueIndex = queue;
        // Left unset so that the loop has to choose the sub-shader itself.
        object.subShaderIndex = kRenderObjectSubShaderUnset;
        // 0xFFFF stands for no lightmap, so an object takes the VERTEX pass unless a test sets an
        // index.
        object.lightmapIndices[0] = 0xFFFF;
        object.lightmapIndices[1] = 0xFFFF;
        object.sortDistance = sortDistance;
        object.sortingKey = 0x80008000u;
        object.node = nodes.back().get();
        objects.push_back(object);
        return objects.back();
    }

    // Runs the loop on the shared object list. Sub-shader choices are written back to that list,
    // so a second run over the same objects starts from the first run's choices unless they are
    // reset.
    void RunForward(int32_t renderingPath, bool opaque = true)
    {
        CullResults results;
        results.sceneCullingParameters.renderingPath = renderingPath;
        RenderLoopContext context;
        context.cullResults = &results;
        context.renderQueueStart = opaque ? kOpaqueQueueRangeStart : kTransparentQueueRangeStart;
        context.renderQueueEnd = opaque ? kOpaqueQueueRangeEnd : kTransparentQueueRangeEnd;
        // No lights are added, so an additive pass has nothing to draw.
        ActiveLights lights;
        // Cleared so that Applied covers this run alone.
        language.applied.clear();
        DoForwardRenderLoop(context, objects, opaque, false, lights, false, 0);
    }

    // "<shader> pass <n>" of every applied pass.
    std::vector<std::string> Applied() const
    {
        std::vector<std::string> out;
        // Cuts each line before \" hash\". If that text is absent, find returns npos and the whole
        // line is kept.
        for (const std::string& line : language.applied)
            out.push_back(line.substr(0, line.find(" hash")));
        return out;
    }

    RecordingGfxDevice device;
    RenderObjectDataList objects{kMemTempAlloc};
    std::vector<std::unique_ptr<PassTestRenderer>> renderers;
    std::vector<std::unique_ptr<VisibleRenderer>> nodes;
};

TEST_F(ShaderPassChoiceTest, ForwardPathDrawsTheForwardSubShaderAndVertexLitOnlyItsPasses)
{
    Material* material = Material::CreateMaterial(MakeLitShader("Lit"), 0);
    AddObject(material, -5.0f);

    // Forward: the base pass and ALWAYS; FORWARDADD has no additional light to draw.
    RunForward(kRenderPathForward);
    // Pass 1 is FORWARDADD, which is left out, so the numbers jump from 0 to 2.
    EXPECT_EQ((std::vector<std::string>{"Lit pass 0", "Lit pass 2"}), Applied());
    EXPECT_EQ(0, objects[0].GetSubShaderIndex()) << "the choice is written back";

    // Vertex lit: the vertex-lit sub-shader's VERTEX and ALWAYS passes, never its base pass
    // nor the lightmapped pass of an object without lightmap.
    objects[0].subShaderIndex = kRenderObjectSubShaderUnset;
    // The reset above is needed: the forward run wrote sub-shader 0 into the object, and this run
    // has to choose afresh.
    RunForward(kRenderPathVertexLit);
    // The text equals the forward result but now means VERTEX and ALWAYS of sub-shader 1; the
    // index checked next tells the two apart.
    EXPECT_EQ((std::vector<std::string>{"Lit pass 0", "Lit pass 2"}), Applied());
    EXPECT_EQ(1, objects[0].GetSubShaderIndex());

    // A lightmapped object takes VERTEXLM instead of VERTEX.
    objects[0].subShaderIndex = kRenderObjectSubShaderUnset;
    // An index other than 0xFFFF marks the object as lightmapped.
    objects[0].lightmapIndices[0] = 2;
    RunForward(kRenderPathVertexLit);
    EXPECT_EQ((std::vector<std::string>{"Lit pass 1", "Lit pass 2"}), Applied());
}

TEST_F(ShaderPassChoiceTest, AnObjectWithoutAFittingSubShaderIsNotDrawn)
{
    // The one pass is DEFERRED and no rendering path is assigned, so the forward path finds
    // nothing to use.
    language.Declare("deferred only", "DeferredOnly", [](StandInParsedShader& shader) {
        shader.AddSubShader({"DEFERRED"});
        shader.subShaders[0]->passes[0]->ResolveLightMode();
    });
    Material* material = Material::CreateMaterial(shader_test::NewShader("deferred only"), 0);
    AddObject(material, -1.0f);
    RunForward(kRenderPathForward);
    EXPECT_TRUE(Applied().empty());
    // The index still reads as unset after the run, since no choice was made.
    EXPECT_EQ(-1, objects[0].GetSubShaderIndex());
}

TEST_F(ShaderPassChoiceTest, AdjacentObjectsOfOneStateShareOneAppliedPass)
{
    language.Declare("unlit", "Unlit", [](StandInParsedShader& shader) {
        shader.AddSubShader({"ALWAYS"});
        shader.renderPaths[Vantrel::kRenderPathForward] = 0;
    });
    Shader* unlit = shader_test::NewShader("unlit");
    Material* a = Material::CreateMaterial(unlit, 0);
    Material* b = Material::CreateMaterial(unlit, 0);
    // The distances are deliberately out of order; with one material and one pass the state is the
    // same in whatever order they are drawn.
    AddObject(a, -3.0f);
    AddObject(a, -1.0f);
    AddObject(a, -2.0f);
    RunForward(kRenderPathForward);
    EXPECT_EQ(1u, Applied().size()) << "three objects of one material and pass";

    // Its distance lies between those of a's objects. In pure distance order the run a, b, a, a
    // would apply three times, so a count of 2 shows that opaque objects are grouped by state.
    AddObject(b, -1.5f);
    RunForward(kRenderPathForward);
    EXPECT_EQ(2u, Applied().size()) << "a second material is a second state";

    // Transparent objects alternate between the materials by distance: every change of
    // state applies the pass again.
    objects.clear();
    // Sorted by distance the materials run a, b, a, which gives three changes of state. Grouping
    // by material would give two but would break the blending order.
    AddObject(a, -1.0f, 3000);
    AddObject(b, -2.0f, 3000);
    AddObject(a, -3.0f, 3000);
    RunForward(kRenderPathForward, false);
    EXPECT_EQ(3u, Applied().size());
}

TEST_F(ShaderPassChoiceTest, ReplacementPicksSubShadersByTheMaterialsTagValue)
{
    const int32_t renderType = GetShaderTagID("RenderType");
    const int32_t opaque = GetShaderTagID("Opaque");
    const int32_t transparent = GetShaderTagID("Transparent");
    language.Declare("unlit", "Unlit", [](StandInParsedShader& shader) { shader.AddSubShader({"ALWAYS"}); });
    language.Declare("replacement", "Replacement", [renderType, opaque](StandInParsedShader& shader) {
        // This sub-shader has two passes and the matching one has a single pass, so the number of
        // applied passes shows which was taken.
        shader.AddSubShader({"ALWAYS", "ALWAYS"}).tags[renderType] = GetShaderTagID("Other");
        shader.AddSubShader({"ALWAYS"}).tags[renderType] = opaque;
    });
    Shader* unlit = shader_test::NewShader("unlit");
    Shader* replacement = shader_test::NewShader("replacement");
    Material* opaqueMaterial = Material::CreateMaterial(unlit, 0);
    opaqueMaterial->SetTag(renderType, opaque);
    Material* transparentMaterial = Material::CreateMaterial(unlit, 0);
    transparentMaterial->SetTag(renderType, transparent);
    AddObject(opaqueMaterial, -1.0f);
    AddObject(transparentMaterial, -2.0f);

    ShaderReplaceData data;
    data.shader = replacement;
    data.tagID = renderType;
    // These calls bypass RunForward, so the log has to be cleared by hand before each.
    language.applied.clear();
    RenderObjectsWithReplacementID(objects, data, *g_ShaderPassContext);
    // The opaque material matches sub-shader 1, whose single pass is numbered 0.
    EXPECT_EQ((std::vector<std::string>{"Replacement pass 0"}), Applied())
        << "the transparent material's value matches no sub-shader";

    // Without a tag every object takes sub-shader 0 with all its passes.
    data.tagID = -1;
    language.applied.clear();
    RenderObjectsWithReplacementID(objects, data, *g_ShaderPassContext);
    // Two objects with two passes each make four applications, and each object finishes its passes
    // before the next begins.
    EXPECT_EQ((std::vector<std::string>{"Replacement pass 0", "Replacement pass 1", "Replacement pass 0",
                                        "Replacement pass 1"}),
              Applied());
}

TEST_F(ShaderPassChoiceTest, DepthPassDrawsOpaqueCastersOnceAStateAndLeavesOthersOut)
{
    language.Declare("caster", "Caster", [](StandInParsedShader& shader) {
        Vantrel::SubShader& sub = shader.AddSubShader({"ALWAYS", "SHADOWCASTER"});
        sub.hasShadowCaster = true;
        // Points at SHADOWCASTER, the second pass, so the depth pass reports pass 1 and never the
        // ALWAYS pass.
        sub.shadowCasterPassIndex = 1;
    });
    language.Declare("no caster", "NoCaster", [](StandInParsedShader& shader) { shader.AddSubShader({"ALWAYS"}); });
    Shader* caster = shader_test::NewShader("caster");
    Material* opaque = Material::CreateMaterial(caster, 0);
    Material* late = Material::CreateMaterial(caster, 0);
    // 2501 is the first queue beyond the opaque range. The object added for this material keeps
    // the default queueIndex 2000, so the queue that shuts it out is the material's.
    late->SetCustomRenderQueue(2501);
    Material* noCaster = Material::CreateMaterial(shader_test::NewShader("no caster"), 0);

    // Two objects of one material and LOD fades in one sixteenth share the applied pass;
    // the transparent-queue material and the shader without a caster pass are left out.
    AddObject(opaque, -1.0f);
    AddObject(opaque, -2.0f);
    // Fades are compared in sixteenths: 0.50 * 16 = 8 and 0.55 * 16 = 8.8 both fall into step 8,
    // while 0.57 * 16 = 9.12 falls into step 9 and needs its own applied pass.
    nodes[0]->lodFade = 0.50f;
    nodes[1]->lodFade = 0.55f;
    AddObject(late, -1.0f);
    AddObject(noCaster, -1.0f);
    language.applied.clear();
    RenderObjectsDepth(objects, ShaderReplaceData(), false, *g_ShaderPassContext);
    EXPECT_EQ((std::vector<std::string>{"Caster pass 1"}), Applied());

    // 0.50 and 0.57 are different sixteenths.
    nodes[1]->lodFade = 0.57f;
    language.applied.clear();
    RenderObjectsDepth(objects, ShaderReplaceData(), false, *g_ShaderPassContext);
    EXPECT_EQ(2u, Applied().size());

    // Shadows-only renderers are left out of depth from the visible set, kept by replacement.
    dynamic_array<VisibleRenderer> visible(kMemTempAlloc);
    // This copies the node, but the copy still points at renderers[0], so the shadow mode set next
    // applies to it as well.
    visible.push_back(*nodes[0]);
    renderers[0]->SetCastShadows(kShadowCastingShadowsOnly);
    language.applied.clear();
    RenderVisibleDepth(visible, ShaderReplaceData(), false, *g_ShaderPassContext);
    EXPECT_TRUE(Applied().empty());
    RenderVisibleWithReplacement(visible, caster, "", *g_ShaderPassContext);
    // One object is drawn with both passes of the caster shader's sub-shader, ALWAYS and
    // SHADOWCASTER.
    EXPECT_EQ(2u, Applied().size());
}
} // namespace
