// Rendering command buffers on a recording device: each command kind run from a recorded
// stream, the stream's edge cases (unknown and truncated commands, built-in and temporary
// textures, pass indices, restored targets and shadow sampling), copies, and the camera's
// and the lights' event lists.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/RenderLoops/RenderingCommandBuffer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Camera/Tests/Fuzz/CommandBufferStreamFuzzTarget.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace camera_test;
using Talvo::Material;

namespace camera_test
{
// A renderer component whose draws are counted.
class CommandTestRenderer final : public Renderer
{
    TALVO_OBJECT_CLASS(CommandTestRenderer, Renderer, 23, false)
public:
    CommandTestRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, 1) {}
    // Records the subset instead of drawing, so the size of `draws` is the number of Render calls.
    // DrawRenderer tests compare it with the number of passes applied.
    void Render(int32_t subset, const VertexChannelBindings&) override { draws.push_back(subset); }
    // A fixed box, since this renderer has no geometry to measure.
    void UpdateLocalAABB() override { m_LocalAABB = AABB(Vector3f::zero, Vector3f(1, 1, 1)); }
    std::vector<int32_t> draws;
};
} // namespace camera_test

namespace
{
// A function-local static, because the plugin callback is a plain function pointer and can carry
// no state of its own. It outlives a test, so SetUp empties it.
std::vector<int32_t>& PluginEvents()
{
    static std::vector<int32_t> events;
    return events;
}
// Serves both as the callback recorded into a buffer and, in the seed test, as the redirect target
// for whatever pointer a stream holds.
void RecordPluginEvent(int32_t eventID)
{
    PluginEvents().push_back(eventID);
}

class CommandBuffer : public CameraRenderFixture
{
protected:
    // Adds the component classes that these tests create by class ID. Renderer goes in ahead of
    // CommandTestRenderer, which derives from it.
    void RegisterMoreClasses() override
    {
        CameraRenderFixture::RegisterMoreClasses();
        RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass,
                               &Renderer::PostInitializeClass, &Renderer::CleanupClass);
        RegisterClassCallbacks(CommandTestRenderer::kClassID, &RegisterClass<CommandTestRenderer>, nullptr, nullptr,
                               nullptr);
        RegisterClassCallbacks(Light::kClassID, &RegisterClass<Light>, &Light::InitializeClass, nullptr,
                               &Light::CleanupClass);
    }

    // The base fixture comes up first; the texture pool and the current camera follow because
    // commands reach both while a buffer executes. The static recorders and the log are emptied so
    // that a test counts only its own entries.
    void SetUp() override
    {
        CameraRenderFixture::SetUp();
        LightManager::InitializeClass();
        RunClassPostInitCallbacks();
        // Every pass draws (the stand-in language binds no channels of its own).
        ShaderLanguageServices services = GetShaderLanguageServices();
        // Replaces pass application with a recorder: the pass index goes into AppliedPasses and
        // the returned bindings claim one channel, so that the draw after it still happens. The
        // lambda captures nothing, which is why the list it writes to is static.
        services.applyPass = [](Vantrel::Pass&, int32_t, const ShaderPropertySheet&, ShaderPassContext&, Shader*,
                                int32_t pass) -> VertexChannelBindings
        {
            AppliedPasses().push_back(pass);
            VertexChannelBindings bindings;
            bindings.usedChannels = 1;
            return bindings;
        };
        // The services were fetched as a copy; setting it back changes applyPass and leaves the
        // other entries as they were.
        SetShaderLanguageServices(services);
        AppliedPasses().clear();
        PluginEvents().clear();
        CreateTempRenderTexturePool();
        UseRenderTextureCaps();
        camera = MakeCamera("cam");
        // Built-in texture identifiers resolve through the current camera, so a buffer run by hand
        // needs one too.
        GetRenderManager().SetCurrentCamera(camera);
        ClearLogOnceSet();
        CameraLog().clear();
    }

    // The redirect is global and is dropped first, so that one test's redirect does not reach the
    // next. The camera stops being current and the pool goes away before the base fixture is torn
    // down; the light manager goes last.
    void TearDown() override
    {
        SetRenderPluginCallbackRedirect(nullptr);
        GetRenderManager().SetCurrentCamera(nullptr);
        Renderer::ProcessPendingRenderers(true);
        DestroyTempRenderTexturePool();
        CameraRenderFixture::TearDown();
        LightManager::CleanupClass();
    }

    static std::vector<int32_t>& AppliedPasses()
    {
        static std::vector<int32_t> passes;
        return passes;
    }

    // The shader's name carries its pass count, so MakeMaterial(3) uses "Test/Passes3" and its
    // valid pass indices are 0 to 2.
    Material* MakeMaterial(int32_t passCount)
    {
        return Material::CreateMaterial(MakeShader("Test/Passes" + std::to_string(passCount), passCount), 0);
    }

    // Counts entries equal to the whole text, not ones that contain it, so a caller has to spell
    // out the full message, buffer name included.
    size_t Logged(const std::string& text) const
    {
        return static_cast<size_t>(std::count(CameraLog().begin(), CameraLog().end(), text));
    }

    // Executes on the global pass context. Values a buffer sets therefore stay in
    // g_ShaderPassContext->properties afterwards, which is where the tests read them.
    void Run(RenderingCommandBuffer& buffer) { buffer.Execute(*g_ShaderPassContext); }

    // Made by SetUp and current for the whole test. A test that destroys its game object sets this
    // to null as well.
    Camera* camera = nullptr;
};

// Records one command of each simple kind and checks its effect after a single run. A command
// whose arguments were read at the wrong length would shift every later one, so the last callback
// arriving also shows that the reads before it stayed in step.
TEST_F(CommandBuffer, GlobalValuesClearsAndPluginCallbacksRunInStreamOrder)
{
    RenderingCommandBuffer buffer("values");
    const FastPropertyName f = GetPropertyNameID("_CmdFloat");
    const FastPropertyName v = GetPropertyNameID("_CmdVector");
    const FastPropertyName m = GetPropertyNameID("_CmdMatrix");
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    buffer.SetGlobalFloat(f, 0.25f);
    buffer.SetGlobalVector(v, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    buffer.SetGlobalMatrix(m, matrix);
    buffer.ClearTarget(3, ColorRGBAf(0.5f, 0.25f, 0.0f, 1.0f), 0.5f, 7);
    buffer.RunPluginCallback(&RecordPluginEvent, 42);
    // The null callback still takes its place in the stream; stepping over it must leave the
    // reader at the next command, or event 44 would not arrive.
    buffer.RunPluginCallback(nullptr, 43); // skipped
    buffer.RunPluginCallback(&RecordPluginEvent, 44);
    // Kind 15 carries its callback at a multiple of 8, whatever came before.
    EXPECT_EQ(0u, buffer.GetCommands().size() % 4);

    Run(buffer);
    const ShaderPropertySheet& sheet = g_ShaderPassContext->properties;
    // Find gives an offset into the sheet, and the value is then read at that offset.
    EXPECT_FLOAT_EQ(0.25f, sheet.GetFloatAtOffset(sheet.FindFloat(f)));
    EXPECT_EQ(Vector4f(1.0f, 2.0f, 3.0f, 4.0f), sheet.GetVectorAtOffset(sheet.FindVector(v)));
    // The matrix translates by (1, 2, 3), so a z of 3 shows that its last column survived the trip
    // through the stream.
    EXPECT_FLOAT_EQ(3.0f, sheet.GetMatrixAtOffset(sheet.FindMatrix(m)).GetPosition().z);
    EXPECT_EQ(3u, device.lastClearFlags);
    EXPECT_FLOAT_EQ(0.25f, device.lastClearColor.g);
    EXPECT_EQ((std::vector<int32_t>{42, 44}), PluginEvents());
    EXPECT_TRUE(CameraLog().empty());
}

// Pass -1 means every pass in order, and 0 up to the pass count less one means that single pass.
// Other values draw nothing and log one error.
TEST_F(CommandBuffer, DrawRendererDrawsEveryPassOrOneAndRefusesOthers)
{
    GameObject* go = CreateGameObject("drawn", "Transform", nullptr);
    auto* renderer = static_cast<CommandTestRenderer*>(
        CreateObjectOfClass(CommandTestRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    renderer->Reset();
    renderer->ResetAfterCreation();
    go->AddComponentInternal(renderer);
    Material* material = MakeMaterial(3);
    struct Case
    {
        int16_t pass;
        std::vector<int32_t> passes;
        const char* error;
    };
    // The material has three passes, so 3 is the first index past the end, and -2 shows that -1 is
    // the one negative value with a meaning.
    const Case cases[] = {
        {-1, {0, 1, 2}, nullptr},
        {1, {1}, nullptr},
        {3, {}, "RenderingCommandBuffer: invalid pass index 3 in DrawRenderer"},
        {-2, {}, "RenderingCommandBuffer: invalid pass index -2 in DrawRenderer"},
    };
    for (const Case& c : cases)
    {
        RenderingCommandBuffer buffer("draw");
        buffer.DrawRenderer(renderer->GetInstanceID(), material->GetInstanceID(), 0, c.pass);
        // A renderer or material that does not resolve skips its draw silently.
        buffer.DrawRenderer(0, material->GetInstanceID(), 0, -1);
        // With this draw and the one before it unresolved, any pass recorded for the case must
        // come from the first command.
        buffer.DrawRenderer(renderer->GetInstanceID(), 0, 0, -1);
        AppliedPasses().clear();
        renderer->draws.clear();
        CameraLog().clear();
        Run(buffer);
        // Compares the lists themselves, so the order of the passes counts as well as their
        // number.
        EXPECT_EQ(c.passes, AppliedPasses()) << c.pass;
        EXPECT_EQ(c.passes.size(), renderer->draws.size()) << c.pass;
        // One message at most: the two unresolved draws in the same buffer must add none.
        EXPECT_EQ(c.error != nullptr ? 1u : 0u, CameraLog().size()) << c.pass;
        if (c.error != nullptr && !CameraLog().empty())
        {
            EXPECT_EQ(c.error, CameraLog()[0]);
        }
    }
    // The renderer's world matrix came from its transform.
    EXPECT_FALSE(device.CallsNamed("SetWorldMatrixAndType").empty());
}

// Property blocks sit inline in the stream and vary in size. A draw that is dropped must still
// step over its block, or the next command would be read from the block's bytes.
TEST_F(CommandBuffer, ProceduralDrawsAndAMissingMeshStillSkipTheirPropertyBlocks)
{
    Material* material = MakeMaterial(2);
    ShaderPropertySheet block(kMemTempAlloc);
    block.SetFloat(GetPropertyNameID("_CmdBlock"), 2.0f);
    block.SetVector(GetPropertyNameID("_CmdBlockVector"), Vector4f(1, 2, 3, 4));
    RenderingCommandBuffer buffer("procedural");
    // Mesh 0 does not resolve, so nothing is drawn, yet the block's bytes are in the stream ahead
    // of the next command.
    buffer.DrawMesh(Matrix4x4f::identity, 0, material->GetInstanceID(), 0, -1, &block);
    buffer.DrawProcedural(Matrix4x4f::identity, material->GetInstanceID(), -1, kPrimitiveTriangles, 6, 1, &block);
    // Pass 5 is out of range for a two-pass material: one error and no draw, which keeps the
    // expected draw count at two.
    buffer.DrawProcedural(Matrix4x4f::identity, material->GetInstanceID(), 5, kPrimitiveTriangles, 3, 1, nullptr);
    buffer.SetGlobalFloat(GetPropertyNameID("_AfterBlocks"), 9.0f);
    Run(buffer);
    EXPECT_EQ(2u, device.CountCalls("DrawProcedural")) << "both passes of the first procedural draw";
    // Two passes, each with the block applied. A third call would mean that the skipped mesh draw
    // had applied its block too.
    EXPECT_EQ(2u, device.CountCalls("ApplyShaderProperties")) << "the block before each procedural pass";
    EXPECT_EQ(1u, Logged("RenderingCommandBuffer: invalid pass index 5 in DrawProcedural"));
    const ShaderPropertySheet& sheet = g_ShaderPassContext->properties;
    EXPECT_GE(sheet.FindFloat(GetPropertyNameID("_AfterBlocks")), 0) << "the command after the blocks ran";
}

// Builds streams word by word, since the recording methods cannot produce a bad one. A bad command
// ends the run with one message that gives its kind and the kind before it, while the effects of
// earlier commands stay.
TEST_F(CommandBuffer, UnknownAndTruncatedCommandsStopTheBuffer)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> words;
        const char* error;
        bool floatSet; // the SetGlobalFloat in front of the bad command ran
    };
    const FastPropertyName name = GetPropertyNameID("_CmdStop");
    const uint32_t nameWord = static_cast<uint32_t>(name.index);
    // The bits of 1.0f.
    const uint32_t one = 0x3F800000u;
    // A clear takes eight words: its kind, flags, four colour components, depth and stencil. The
    // ninth, 16, is therefore read as a kind. With no command run yet, the message gives 16 as the
    // previous one. In the last case the identity matrix takes 16 words, and the block that claims
    // 4096 bytes has two words, 8 bytes, behind it.
    const Case cases[] = {
        {"kind 16 after a clear",
         {kRenderCommandClearTarget, 0, 0, 0, 0, 0, one, 0, 16, kRenderCommandSetGlobalFloat, nameWord, one},
         "Unknown RenderingCommandBuffer command: 16 (previous command: 7) in stop",
         false},
        {"an invalid first kind", {99, kRenderCommandSetGlobalFloat, nameWord, one},
         "Unknown RenderingCommandBuffer command: 99 (previous command: 16) in stop", false},
        {"arguments cut short", {kRenderCommandSetGlobalFloat, nameWord, one, kRenderCommandSetRenderTarget, 0, 0},
         "Unknown RenderingCommandBuffer command: 4 (previous command: 10) in stop", true},
        // A DrawMesh whose property block claims more bytes than there are.
        {"a block past the end",
         {kRenderCommandSetGlobalFloat, nameWord, one, kRenderCommandDrawMesh, 0x3F800000u, 0, 0, 0, 0, one, 0, 0, 0,
          0, one, 0, 0, 0, 0, one, 0, 0, 0, 4096, 1, 2},
         "Unknown RenderingCommandBuffer command: 1 (previous command: 10) in stop", true},
    };
    for (const Case& c : cases)
    {
        // Drops the float left by an earlier case, which would otherwise make FindFloat succeed
        // although this stream did not set it.
        g_ShaderPassContext->properties.Clear(false);
        RenderingCommandBuffer buffer("stop");
        buffer.AppendRaw(c.words.data(), c.words.size() * sizeof(uint32_t));
        // The log-once set is emptied along with the log, so that each case starts afresh and its
        // message is expected exactly once.
        ClearLogOnceSet();
        CameraLog().clear();
        Run(buffer);
        ASSERT_EQ(1u, CameraLog().size()) << c.what;
        EXPECT_EQ(c.error, CameraLog()[0]) << c.what;
        // False where the float comes after the bad command, true where it comes before: stopping
        // does not undo what has already run.
        EXPECT_EQ(c.floatSet, g_ShaderPassContext->properties.FindFloat(name) >= 0) << c.what;
    }
    // Three stray bytes after a whole command are no command.
    RenderingCommandBuffer tail("tail");
    tail.SetGlobalFloat(name, 1.0f);
    const uint8_t stray[3] = {1, 2, 3};
    // The float command is 12 bytes, so the stream is now 15 long and its remainder is too short
    // for a kind word.
    tail.AppendRaw(stray, sizeof(stray));
    CameraLog().clear();
    Run(tail);
    EXPECT_EQ(1u, CameraLog().size());
}

// A temporary texture is found by name from its acquire to its release. Releasing ends the lookup
// by name but leaves the global texture property in the sheet.
TEST_F(CommandBuffer, TemporaryTexturesAreNamedGlobalsUntilReleasedOnce)
{
    const FastPropertyName temp = GetPropertyNameID("_CmdTemp");
    const FastPropertyName never = GetPropertyNameID("_CmdNever");
    RenderingCommandBuffer buffer("temps");
    buffer.AcquireTemporaryTexture(temp, 32, 16, 0, kDepthFormatNone, 1, 0, 1);
    buffer.SetRenderTarget(RenderTargetIdentifier::Temporary(temp), 0, -1);
    // This name was never acquired, so the command logs its own name and the run goes on to the
    // next command.
    buffer.SetRenderTarget(RenderTargetIdentifier::Temporary(never), 0, -1);
    buffer.ReleaseTemporaryTexture(temp);
    buffer.ReleaseTemporaryTexture(temp); // finds nothing
    // The texture has been released by now, so the same name that worked as a target above is
    // reported as not found.
    buffer.SetGlobalTexture(GetPropertyNameID("_CmdAfterRelease"), RenderTargetIdentifier::Temporary(temp));
    Run(buffer);
    EXPECT_EQ(0u, buffer.GetTemporaryTextureCount());
    EXPECT_EQ(0u, GetTempRenderTexturePool().GetInUseCount());
    EXPECT_EQ(1u, Logged("CommandBuffer: temporary render texture _CmdNever not found while executing temps "
                         "(SetRenderTarget)"));
    EXPECT_EQ(1u, Logged("CommandBuffer: temporary render texture _CmdTemp not found while executing temps "
                         "(SetGlobalTexture)"));
    const ShaderPropertySheet& sheet = g_ShaderPassContext->properties;
    EXPECT_GE(sheet.FindTexture(temp), 0) << "an acquired texture is a global texture";

    // Kept until the camera render ends: the camera's lists give them back.
    auto* kept = TALVO_NEW(RenderingCommandBuffer, RenderingCommandBuffer::kLabel)("kept");
    kept->AcquireTemporaryTexture(temp, 32, 16, 0, kDepthFormatNone, 1, 0, 1);
    camera->GetCommandBuffers().Add(kCameraEventAfterEverything, kept);
    // Add took a reference of its own, so the creator's can go and the camera's list keeps the
    // buffer alive.
    kept->Release();
    camera->GetCommandBuffers().Execute(kCameraEventAfterEverything, *g_ShaderPassContext);
    // Nothing in the buffer releases the texture, so it is still lent after the run, and cleaning
    // up the camera gives it back.
    EXPECT_EQ(1u, GetTempRenderTexturePool().GetInUseCount());
    camera->CleanupAfterRendering(nullptr);
    EXPECT_EQ(0u, GetTempRenderTexturePool().GetInUseCount());
}

TEST_F(CommandBuffer, BuiltinTexturesResolveThroughTheCurrentCamera)
{
    struct Case
    {
        int32_t type;
        bool warns; // no such texture: only types 1 and 2 stand for the back buffer
    };
    for (const Case& c : {Case{1, false}, Case{2, false}, Case{4, true}, Case{14, true}})
    {
        RenderingCommandBuffer buffer("builtin");
        buffer.SetRenderTarget(RenderTargetIdentifier::Builtin(c.type), 0, -1);
        // Cleared after recording and just before the run, so that the counts cover execution
        // alone.
        device.ClearCalls();
        CameraLog().clear();
        Run(buffer);
        EXPECT_EQ(c.warns ? 0u : 2u, device.CountCalls("SetRenderTargets")) << c.type << ": set, then restored";
        EXPECT_EQ(c.warns ? 1u : 0u, CameraLog().size()) << c.type;
        if (c.warns && !CameraLog().empty())
        {
            EXPECT_EQ("CommandBuffer: built-in render texture type " + std::to_string(c.type) +
                          " not found while executing builtin (SetRenderTarget)",
                      CameraLog()[0]);
        }
    }
    // A texture in the loop's slot resolves.
    RenderTexture* slot = GetTempRenderTexturePool().GetTempBuffer(8, 8, kDepthFormatNone, 0, 0, 0, 1);
    // Fills the slot that built-in type 4 reads. The same type that warned in the loop above now
    // resolves without a message.
    camera->GetRenderLoop().SetBuiltinRenderTexture(kRenderLoopTextureDepthNormals, slot);
    RenderingCommandBuffer buffer("builtin slot");
    buffer.SetGlobalTexture(GetPropertyNameID("_CmdSlot"), RenderTargetIdentifier::Builtin(4));
    CameraLog().clear();
    Run(buffer);
    EXPECT_TRUE(CameraLog().empty());
    const ShaderPropertySheet& sheet = g_ShaderPassContext->properties;
    const int32_t offset = sheet.FindTexture(GetPropertyNameID("_CmdSlot"));
    ASSERT_GE(offset, 0);
    // Compares texture IDs, so it is this very texture that was bound and not some fallback.
    EXPECT_EQ(slot->GetTextureID().m_ID, sheet.GetTexEnvAtOffset(offset).textureID);
    camera->GetRenderLoop().CleanupAfterRendering();
}

// A buffer that changes targets puts back the one active before it, at mip 0 and with its cube
// face, whatever mips its own commands used. A buffer that changes none makes no target call at
// all.
TEST_F(CommandBuffer, TargetsComeBackAtMipZeroWithTheCubeFaceThatWasActive)
{
    // A blit without a material draws with this shader, so it has to be mapped before the run.
    MapShaders({MakeShader("Hidden/BlitCopy")});
    RenderTexture* before = GetTempRenderTexturePool().GetTempBuffer(16, 16, kDepthFormat24, 0, 0, 0, 1);
    ASSERT_NE(nullptr, before);
    before->Create();
    // Face 3 is an unusual value on purpose of the check: a restore that fell back to a default
    // face would show in the last recorded call.
    RenderTexture::SetActive(before, 0, 3);
    const FastPropertyName a = GetPropertyNameID("_CmdA");
    const FastPropertyName b = GetPropertyNameID("_CmdB");

    RenderingCommandBuffer drawsOnly("draws only");
    drawsOnly.ClearTarget(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.ClearCalls();
    Run(drawsOnly);
    EXPECT_EQ(0u, device.CountCalls("SetRenderTargets")) << "a buffer that only draws leaves the targets alone";

    RenderingCommandBuffer targets("targets");
    targets.AcquireTemporaryTexture(a, 16, 16, 0, kDepthFormat24, 0, 0, 1);
    targets.AcquireTemporaryTexture(b, 16, 16, 0, kDepthFormatNone, 0, 0, 1);
    // Mip 2 here and mip 1 below differ from the mip 0 expected after the restore, so a level
    // carried over would be noticed.
    targets.SetRenderTarget(RenderTargetIdentifier::Temporary(a), 2, -1);
    const RenderTargetIdentifier colors[2] = {RenderTargetIdentifier::Temporary(a), RenderTargetIdentifier::Temporary(b)};
    targets.SetRenderTargets(2, colors, RenderTargetIdentifier::Temporary(a), 1, -1);
    targets.Blit(RenderTargetIdentifier::Temporary(a), RenderTargetIdentifier::Temporary(b), 0, -1);
    device.ClearCalls();
    AppliedPasses().clear();
    CameraLog().clear();
    Run(targets);
    const std::vector<std::string> sets = device.CallsNamed("SetRenderTargets");
    // At least three: the single target, the pair and the restore. The pair is the second, hence
    // sets[1].
    ASSERT_GE(sets.size(), 3u);
    EXPECT_NE(std::string::npos, sets[1].find("SetRenderTargets(2,")) << sets[1];
    // The last activation: the target of before, mip 0, face 3.
    EXPECT_NE(std::string::npos, sets.back().find(", 0, 3)")) << sets.back();
    EXPECT_EQ(before->GetColorSurface(), device.GetActiveRenderColorSurface(0));
    // The device and RenderTexture keep separate notions of the active target, and both must name
    // the old one again.
    EXPECT_EQ(before, RenderTexture::GetActive(0));
    EXPECT_EQ(1u, AppliedPasses().size()) << "the plain copy's pass";
    EXPECT_TRUE(CameraLog().empty());
    // Deactivates the texture before it goes back to the pool.
    RenderTexture::SetActive(nullptr);
    // The stream acquires two textures and has no release command, so the buffer still holds both.
    targets.ReleaseTemporaryTextures();
    GetTempRenderTexturePool().ReleaseTempBuffer(before);
}

// Turns shadow comparison on for one map, looks at the map from a callback in mid-run, and checks
// it again afterwards. The filter mode goes 1, 0, 1 and the sampling mode 0, 1, 0.
TEST_F(CommandBuffer, ShadowSamplingSwitchesForTheBufferAndComesBack)
{
    const FastPropertyName map = GetPropertyNameID("_CmdShadowMap");
    // Static because the callback is a plain function pointer: a lambda can use statics without
    // capturing them.
    static RenderTexture* s_Map = nullptr;
    // -1 stays in place if the callback does not run, and then matches neither expected value.
    static int32_t s_FilterDuring = -1;
    static int32_t s_ModeDuring = -1;
    // The map is in the buffer's list only after the acquire has run: look it up first.
    RenderingCommandBuffer acquire("acquire");
    acquire.AcquireTemporaryTexture(map, 16, 16, kRTFormatShadowmap, kDepthFormat24, 1, 0, 1);
    Run(acquire);
    s_Map = acquire.GetTemporaryTexture(map);
    ASSERT_NE(nullptr, s_Map);
    RenderingCommandBuffer sampling("shadow sampling");
    // Named by instance ID, because the map is a temporary of the other buffer and this one could
    // not find it by name.
    sampling.SetShadowSampling(RenderTargetIdentifier::Texture(s_Map->GetInstanceID()), 1);
    sampling.RunPluginCallback(
        [](int32_t)
        {
            s_FilterDuring = s_Map->GetFilterMode();
            s_ModeDuring = s_Map->GetShadowSamplingMode();
        },
        0);
    sampling.SetShadowSampling(RenderTargetIdentifier::Builtin(4), 1); // not found: the map stays remembered
    Run(sampling);
    EXPECT_EQ(0, s_FilterDuring) << "point filtering while the buffer runs";
    EXPECT_EQ(1, s_ModeDuring);
    EXPECT_EQ(1, s_Map->GetFilterMode()) << "its old filter mode back";
    EXPECT_EQ(0, s_Map->GetShadowSamplingMode());
    acquire.ReleaseTemporaryTextures();
    // The static outlives the test, and the texture has gone back to the pool.
    s_Map = nullptr;
}

// Copying takes the commands and the name but not the textures on loan. If both buffers listed the
// texture, it would be given back twice.
TEST_F(CommandBuffer, ACopyHoldsNoTemporaryOfItsSource)
{
    const FastPropertyName temp = GetPropertyNameID("_CmdCopyTemp");
    RenderingCommandBuffer source("source");
    source.AcquireTemporaryTexture(temp, 8, 8, 0, kDepthFormatNone, 0, 0, 1);
    Run(source);
    ASSERT_EQ(1u, source.GetTemporaryTextureCount());
    RenderingCommandBuffer copy(source);
    // The copy starts with a count of its own instead of taking over the source's.
    EXPECT_EQ(1, copy.GetRefCount());
    EXPECT_STREQ("source", copy.GetName());
    EXPECT_EQ(source.GetCommands().size(), copy.GetCommands().size());
    EXPECT_EQ(0u, copy.GetTemporaryTextureCount());
    // The copy lists no temporaries, so this must release nothing, as the in-use count of 1 shows.
    copy.ReleaseTemporaryTextures();
    EXPECT_EQ(1u, GetTempRenderTexturePool().GetInUseCount()) << "the source's texture is still lent";
    source.ReleaseTemporaryTextures();
    EXPECT_EQ(0u, GetTempRenderTexturePool().GetInUseCount());
    // A second return of the same texture would leave two entries on the free list.
    EXPECT_EQ(GetTempRenderTexturePool().GetFreeCount(), 1u) << "given back once";
}

// Light data is shared and copied on write. The copy gets its own buffers, so each set of data can
// drop its references without touching the other's.
TEST_F(CommandBuffer, LightListsAreDeepCopiedOnWriteAndReleasedWhenTheLightGoes)
{
    GameObject* go = CreateGameObject("light", "Transform", nullptr);
    auto* light = static_cast<Light*>(CreateObjectOfClass(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    light->Reset();
    go->AddComponentInternal(light);
    auto* buffer = TALVO_NEW(RenderingCommandBuffer, RenderingCommandBuffer::kLabel)("shadow event");
    buffer->SetGlobalFloat(GetPropertyNameID("_CmdLight"), 1.0f);
    light->GetWritableLightData().GetCommandBuffers().Add(kLightEventBeforeShadowMap, buffer);
    // One reference is the creator's and one is the list's.
    EXPECT_EQ(2, buffer->GetRefCount());
    EXPECT_EQ(kLightCommandBufferEventCount, light->GetLightData().GetCommandBuffers().GetEventCount());

    // Culling holds the data; the next write copies it, lists and all.
    SharedLightData* held = light->AcquireLightData();
    SharedLightData& written = light->GetWritableLightData();
    ASSERT_NE(held, &written);
    RenderingCommandBuffer* copied = written.GetCommandBuffers().GetBuffer(kLightEventBeforeShadowMap, 0);
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(buffer, copied);
    EXPECT_EQ(buffer->GetCommands().size(), copied->GetCommands().size());
    // The light has moved on to the copy, so this is the last reference to the old data. Its lists
    // go with it, and the buffer is left with the creator's reference.
    held->Release(); // the old data's lists let go of the original buffer
    EXPECT_EQ(1, buffer->GetRefCount());

    // Keeps the copied buffer alive past the light, so that its count can still be read.
    copied->AddRef();
    DestroyObjectImmediate(go, true);
    EXPECT_EQ(1, copied->GetRefCount()) << "the light's lists were cleared when it went";
    copied->Release();
    buffer->Release();
}

// Copied lists own separate buffers, and both clearing a copy and destroying the camera give up
// exactly the references that were held.
TEST_F(CommandBuffer, CameraListsCopyDeeplyAndClearWhenTheCameraGoes)
{
    auto* buffer = TALVO_NEW(RenderingCommandBuffer, RenderingCommandBuffer::kLabel)("camera event");
    CommandBufferEventLists& lists = camera->GetCommandBuffers();
    ASSERT_EQ(kCameraCommandBufferEventCount, lists.GetEventCount());
    lists.Add(kCameraEventBeforeForwardOpaque, buffer);
    // The count itself is one past the last event. The add is ignored, so the reference count
    // below is 2 and not 3.
    lists.Add(kCameraEventCount, buffer); // no such event
    EXPECT_EQ(2, buffer->GetRefCount());

    CommandBufferEventLists copy;
    // The destination starts without any events and takes over the source's event count too.
    copy.CopyFrom(lists);
    EXPECT_EQ(kCameraCommandBufferEventCount, copy.GetEventCount());
    ASSERT_EQ(1u, copy.GetBufferCount(kCameraEventBeforeForwardOpaque));
    EXPECT_NE(buffer, copy.GetBuffer(kCameraEventBeforeForwardOpaque, 0));
    copy.Clear();
    EXPECT_EQ(0u, copy.GetBufferCount(kCameraEventBeforeForwardOpaque));

    DestroyObjectImmediate(&camera->GetGameObject(), true);
    // The component was destroyed along with its game object, so the pointer must not be used
    // again.
    camera = nullptr;
    // The camera's list has let go, and what remains is the creator's reference.
    EXPECT_EQ(1, buffer->GetRefCount());
    buffer->Release();
}

// The fuzz entry's seeds: a stream of every kind naming the entry's objects by their tokens.
// Here, where the tokens name nothing, they and bounded mutations of them run without a
// fault and leave no temporary texture lent.
TEST_F(CommandBuffer, FuzzSeedsOfEveryKindRunAndGiveTheirTexturesBack)
{
    const int32_t material = static_cast<int32_t>(kCommandBufferFuzzMaterialToken);
    const int32_t renderer = static_cast<int32_t>(kCommandBufferFuzzRendererToken);
    const int32_t texture = static_cast<int32_t>(kCommandBufferFuzzTextureToken);
    const FastPropertyName temp = GetPropertyNameID("_FuzzTemp");
    const FastPropertyName other = GetPropertyNameID("_FuzzOther");
    ShaderPropertySheet block(kMemTempAlloc);
    block.SetFloat(GetPropertyNameID("_FuzzBlock"), 1.0f);
    FuzzSeeds seeds("Runtime/Camera", "CommandBufferStream");
    // Copies the bytes out, because the recording buffers are local to the blocks below.
    auto add = [&seeds](const char* name, const RenderingCommandBuffer& buffer)
    { seeds.Add(name, std::vector<uint8_t>(buffer.GetCommands().begin(), buffer.GetCommands().end())); };
    {
        RenderingCommandBuffer b;
        b.DrawRenderer(renderer, material, 0, -1);
        b.DrawRenderer(renderer, material, 0, 1);
        b.DrawMesh(Matrix4x4f::identity, 0, material, 0, -1, &block);
        b.DrawProcedural(Matrix4x4f::identity, material, 0, kPrimitiveTriangles, 3, 1, &block);
        b.DrawProceduralIndirect(Matrix4x4f::identity, material, -1, kPrimitiveTriangles, 1, 0, nullptr);
        add("draws", b);
    }
    {
        RenderingCommandBuffer b;
        b.AcquireTemporaryTexture(temp, 16, 16, 0, kDepthFormat24, 1, 0, 1);
        b.AcquireTemporaryTexture(other, 8, 8, kRTFormatShadowmap, kDepthFormat24, 1, 0, 1);
        b.SetRenderTarget(RenderTargetIdentifier::Temporary(temp), 0, -1);
        const RenderTargetIdentifier colors[2] = {RenderTargetIdentifier::Temporary(temp),
                                                  RenderTargetIdentifier::Builtin(2)};
        b.SetRenderTargets(2, colors, RenderTargetIdentifier::Temporary(temp), 0, -1);
        b.Blit(RenderTargetIdentifier::Texture(texture), RenderTargetIdentifier::Temporary(temp), 0, -1);
        b.Blit(RenderTargetIdentifier::Temporary(temp), RenderTargetIdentifier::Builtin(1), material, 1);
        b.ClearTarget(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        b.SetShadowSampling(RenderTargetIdentifier::Temporary(other), 1);
        b.SetGlobalTexture(GetPropertyNameID("_FuzzGlobal"), RenderTargetIdentifier::Temporary(temp));
        b.ReleaseTemporaryTexture(temp);
        add("targets", b);
    }
    {
        RenderingCommandBuffer b;
        b.SetGlobalFloat(temp, 1.0f);
        b.SetGlobalVector(temp, Vector4f(1, 2, 3, 4));
        b.SetGlobalMatrix(temp, Matrix4x4f::identity);
        // Any pointer the stream holds is redirected: a fixed one keeps the seed the same.
        b.RunPluginCallback(reinterpret_cast<RenderPluginCallback>(uintptr_t(0x10)), 7);
        b.SetRenderTarget(RenderTargetIdentifier::Builtin(4), 0, -1);
        add("globals", b);
    }
    // Set before anything runs: the recorded pointer is not a real function, and a flipped bit can
    // turn it into yet another address. With the redirect in place the call lands in
    // RecordPluginEvent.
    SetRenderPluginCallbackRedirect(&RecordPluginEvent);
    for (const auto& seed : seeds.Get())
    {
        // Seeded from the size of the seed, so a failing round comes back the same on the next
        // run.
        std::mt19937 random(static_cast<uint32_t>(seed.second.size()));
        // Round 0 runs the seed as recorded, and the other 39 run mutated copies.
        for (int round = 0; round < 40; ++round)
        {
            std::vector<uint8_t> input = seed.second;
            if (round > 0)
            {
                // Three single-bit flips at random positions, which may hit a kind, an argument or
                // a size.
                for (int flip = 0; flip < 3; ++flip)
                    input[random() % input.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
                // Cuts up to 23 bytes off the end. The remainder is always less than the input's
                // size, so at least one byte is left: 10 bytes lose 9 at most.
                input.resize(input.size() - random() % std::min<size_t>(input.size(), 24));
            }
            RenderingCommandBuffer buffer("seed");
            buffer.AppendRaw(input.data(), input.size());
            Run(buffer);
            // A mutated or shortened stream may lose its release commands, so whatever it still
            // holds is given back before the pool is checked.
            buffer.ReleaseTemporaryTextures();
            EXPECT_EQ(0u, GetTempRenderTexturePool().GetInUseCount()) << seed.first << " round " << round;
            // Each round starts with no active render texture, whatever the last stream set.
            RenderTexture::SetActive(nullptr);
        }
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace
