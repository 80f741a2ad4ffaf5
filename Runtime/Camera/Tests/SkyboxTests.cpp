// The skybox drawn through a recording device: the cube of six passes face by face, the
// sphere once per usable pass, both kept in device buffers until released, the infinite
// projection and the sun's light values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/Tests/RenderEffectsTestSupport.h"
#include "Runtime/Core/Startup/CommandLine.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"

using namespace render_effects_test;

namespace
{
// Each test draws through DrawSkybox or builds the sphere mesh directly, then checks the textual
// call log and stored bytes of the fixture's recording device. Tests clear the log after set-up
// when they need exact counts for the draw alone.
class SkyboxTest : public RenderEffectsFixture
{
protected:
    std::vector<std::string> Draws() const { return device.CallsNamed("DrawBuffers"); }
    size_t CountCalls(const char* name) const { return device.CallsNamed(name).size(); }

    // The projection the device holds while the passes are applied.
    static Matrix4x4f& SeenProjection()
    {
        // The matrix is static because the applyPass lambda captures nothing and so cannot reach a
        // fixture member. It keeps the value of the last pass applied, so it must be read after a
        // draw.
        static Matrix4x4f projection;
        return projection;
    }
    void WatchProjection()
    {
        // Starts from the services already in place, so only applyPass is replaced and the others
        // keep working.
        ShaderLanguageServices services = GetShaderLanguageServices();
        services.applyPass = [](Vantrel::Pass&, int32_t, const ShaderPropertySheet&, ShaderPassContext&, Shader*,
                                int32_t) -> VertexChannelBindings
        {
            SeenProjection() = GetGfxDevice().GetProjectionMatrix();
            VertexChannelBindings bindings;
            bindings.Bind(0, kVertexCompVertex);
            return bindings;
        };
        SetShaderLanguageServices(services);
    }
};

TEST_F(SkyboxTest, ASixPassShaderDrawsTheCubeFaceByFace)
{
    Material* sky = MakeMaterial(MakeShader("Skybox/Six", {"", "", "", "", "", ""}));
    Camera* camera = MakeCamera("Main");
    device.ClearCalls();
    DrawSkybox(sky, *camera);

    const std::vector<std::string> draws = Draws();
    // An assertion rather than an expectation, because the loop below indexes draws[0] to
    // draws[5].
    ASSERT_EQ(6u, draws.size());
    for (int face = 0; face < 6; ++face)
    {
        // Triangles (0) from vertex 6 x face, six of them, 24-byte vertices.
        const std::string range = "0:0:0:0:" + std::to_string(6 * face) + ":6";
        // For face 2 the text sought is 0:0:0:0:12:6, that is six vertices starting at vertex 12.
        EXPECT_NE(std::string::npos, draws[face].find(range)) << draws[face];
    }
    EXPECT_EQ(6u, TakeApplied().size());
    // One buffer serves all six faces; the draws differ only in their first vertex.
    ASSERT_EQ(1u, CountCalls("CreateVertexBuffer"));

    // The buffer holds the 36 vertices (864 bytes): face +Z first, face -Y last.
    const auto& buffers = device.CallsNamed("UpdateBuffer");
    ASSERT_EQ(1u, buffers.size());
    EXPECT_NE(std::string::npos, buffers[0].find("864")) << buffers[0];
}

TEST_F(SkyboxTest, AOnePassShaderDrawsTheSphereOnceWithItsVertices)
{
    Material* sky = MakeMaterial(MakeShader("Skybox/Procedural", {""}));
    Camera* camera = MakeCamera("Main");
    device.ClearCalls();
    DrawSkybox(sky, *camera);

    const std::vector<std::string> draws = Draws();
    ASSERT_EQ(1u, draws.size());
    // Read after the draw, since drawing is what builds the sphere; without a built sphere the
    // count is 0.
    const int32_t count = GetSkyboxSphereVertexCount();
    // 512 triangles after subdivision, more near the horizon after refinement.
    EXPECT_GT(count, 512 * 3);
    // The mesh is a plain triangle list, so each triangle brings its own three vertices.
    EXPECT_EQ(0, count % 3);
    EXPECT_NE(std::string::npos, draws[0].find("0:0:0:0:0:" + std::to_string(count))) << draws[0];
    EXPECT_EQ(1u, TakeApplied().size());
}

TEST_F(SkyboxTest, TheSphereIsUnitSizedAndRefinedAtTheHorizon)
{
    ASSERT_NE(nullptr, BuildSkyboxSphereMesh());
    const int32_t count = GetSkyboxSphereVertexCount();
    // Every recorded buffer keeps its bytes: the sphere's is the only one.
    auto* buffer = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(BuildSkyboxSphereMesh());
    // The exact size also protects the copies below: every vertex they read lies inside the
    // recorded bytes.
    ASSERT_EQ(static_cast<size_t>(count) * kSkyboxSphereVertexSize, buffer->bytes.size());
    int nearHorizon = 0;
    int nearPole = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        float position[3];
        float uvw[3];
        uint8_t color[4];
        // The layout checked here is position at byte 0, four colour bytes at 12 and the texture
        // direction at 16. The values are copied out because the byte array promises no float
        // alignment.
        const uint8_t* vertex = buffer->bytes.data() + static_cast<size_t>(i) * kSkyboxSphereVertexSize;
        std::memcpy(position, vertex, 12);
        std::memcpy(color, vertex + 12, 4);
        std::memcpy(uvw, vertex + 16, 12);
        EXPECT_NEAR(1.0f, std::sqrt(position[0] * position[0] + position[1] * position[1] + position[2] * position[2]),
                    1e-5f);
        // The comparison is bitwise: the texture direction must be the very same floats as the
        // position, not merely close to them.
        EXPECT_EQ(0, std::memcmp(position, uvw, 12));
        // The AND of the four bytes is 255 only when each of them is 255, so this one test covers
        // opaque white.
        EXPECT_EQ(255, color[0] & color[1] & color[2] & color[3]);
        if (std::fabs(position[1]) < 0.25f)
            ++nearHorizon;
        if (std::fabs(position[1]) > 0.75f)
            ++nearPole;
    }
    // On a unit sphere the area of a band depends only on its height. The horizon band is 0.5 high
    // and the two caps are 0.25 each, so the areas are equal and an even split would give similar
    // counts. More vertices at the horizon therefore mean smaller triangles there.
    EXPECT_GT(nearHorizon, nearPole) << "the horizon band is split finer than the caps";
}

TEST_F(SkyboxTest, OnlyAlwaysVertexAndForwardBasePassesDrawTheSphere)
{
    Material* sky = MakeMaterial(MakeShader("Skybox/Passes", {"Always", "ForwardAdd", "Vertex", "ShadowCaster", "ForwardBase"}));
    Camera* camera = MakeCamera("Main");
    device.ClearCalls();
    DrawSkybox(sky, *camera);
    EXPECT_EQ(3u, Draws().size());
    const std::vector<std::string> applied = TakeApplied();
    ASSERT_EQ(3u, applied.size());
    // Passes keep their index in the shader: skipping 1 and 3 must not renumber 2 and 4.
    EXPECT_NE(std::string::npos, applied[0].find("pass 0"));
    EXPECT_NE(std::string::npos, applied[1].find("pass 2"));
    EXPECT_NE(std::string::npos, applied[2].find("pass 4"));
}

TEST_F(SkyboxTest, ANullMaterialDrawsNothingAndMatricesComeBack)
{
    Camera* camera = MakeCamera("Main");
    device.ClearCalls();
    DrawSkybox(nullptr, *camera);
    // The whole log must be empty, so a null material may not even cause a state change.
    EXPECT_TRUE(device.Calls().empty());

    Material* sky = MakeMaterial(MakeShader("Skybox/One", {""}));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    // Known matrices are set first, so that the comparison after the draw shows they were put back
    // and not left at the sky's own.
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(Matrix4x4f::identity);
    DrawSkybox(sky, *camera);
    EXPECT_EQ(projection, device.GetProjectionMatrix());
    EXPECT_EQ(Matrix4x4f::identity, device.GetWorldMatrix());
}

TEST_F(SkyboxTest, TheProjectionReachesInfinityAndAHundredthOfTheNearPlane)
{
    WatchProjection();
    Material* sky = MakeMaterial(MakeShader("Skybox/Watch", {""}));
    // The second case has a very small near plane, which shows that the hundredth is taken without
    // a lower limit: 0.001 gives 0.00001.
    const struct
    {
        bool orthographic;
        float nearClip;
    } cases[] = {{false, 0.3f}, {false, 0.001f}, {true, 0.3f}};
    for (const auto& c : cases)
    {
        Camera* camera = MakeCamera("Main");
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearClip);
        // A short far plane, yet the point a million units away below must still pass: the sky
        // ignores this value.
        camera->SetFar(50.0f);
        DrawSkybox(sky, *camera);
        const Matrix4x4f& seen = SeenProjection();
        const float nearSky = c.nearClip * 0.01f;
        EXPECT_FLOAT_EQ(-0.999999f, seen.Get(2, 2)) << c.orthographic;
        // With these two terms a perspective point at z = -nearSky gets depth (0.999999 -
        // 1.999999) x nearSky over w = nearSky, exactly -1, the near end of the range.
        EXPECT_FLOAT_EQ(-1.999999f * nearSky, seen.Get(2, 3)) << c.nearClip;
        EXPECT_FLOAT_EQ(c.orthographic ? 0.0f : -1.0f, seen.Get(3, 2));

        if (!c.orthographic)
        {
            // A perspective sky at any distance lands inside the depth range.
            const Vector4f far = seen.MultiplyVector4(Vector4f(0.3f, 0.2f, -1.0e6f, 1.0f));
            // About 999999 / 1000000 = 0.999999, so the depth nears that limit with distance but
            // stays below 1.
            EXPECT_LT(far.z / far.w, 1.0f);
            const Vector4f close = seen.MultiplyVector4(Vector4f(0.0f, 0.0f, -nearSky * 1.5f, 1.0f));
            // At one and a half times the near distance the depth is about -0.5 / 1.5 = -0.33.
            EXPECT_GT(close.z / close.w, -1.0f);
        }
        DestroyObject(&camera->GetGameObject());
    }
}

TEST_F(SkyboxTest, ReleasedBuffersAreBuiltAgainOnTheNextDraw)
{
    Material* cube = MakeMaterial(MakeShader("Skybox/Six", {"", "", "", "", "", ""}));
    Material* sphere = MakeMaterial(MakeShader("Skybox/One", {""}));
    Camera* camera = MakeCamera("Main");
    DrawSkybox(cube, *camera);
    DrawSkybox(sphere, *camera);
    DrawSkybox(sphere, *camera);
    // The log is not cleared in this test, so the counts add up: one buffer for the cube, one for
    // the sphere, none for the repeated sphere draw.
    EXPECT_EQ(2u, CountCalls("CreateVertexBuffer")) << "made once each, then kept";
    ReleaseSkyboxBuffers();
    EXPECT_EQ(2u, CountCalls("DeleteBuffer"));
    EXPECT_EQ(0, GetSkyboxSphereVertexCount());
    DrawSkybox(sphere, *camera);
    // Only the sphere is drawn after the release, so only its buffer is made again: 2 + 1 = 3.
    EXPECT_EQ(3u, CountCalls("CreateVertexBuffer"));
    EXPECT_GT(GetSkyboxSphereVertexCount(), 0);
}

TEST_F(SkyboxTest, NativeTestRunsReleaseTheBuffersAfterEverySphereDraw)
{
    Material* sphere = MakeMaterial(MakeShader("Skybox/One", {""}));
    Material* cube = MakeMaterial(MakeShader("Skybox/Six", {"", "", "", "", "", ""}));
    Camera* camera = MakeCamera("Main");
    const char* arguments[] = {"talvo-player", "-runNativeTests"};
    ParseCommandLine(2, arguments);
    DrawSkybox(cube, *camera);
    EXPECT_EQ(0u, CountCalls("DeleteBuffer")) << "the cube is kept";
    DrawSkybox(sphere, *camera);
    // The sphere draw releases the cube's buffer along with its own, hence two deletions.
    EXPECT_EQ(2u, CountCalls("DeleteBuffer"));
    EXPECT_EQ(0, GetSkyboxSphereVertexCount());
    DrawSkybox(sphere, *camera);
    EXPECT_EQ(8u, Draws().size()) << "six faces, then the sphere twice, the second time from a new buffer";
    // The parsed arguments outlive the test, so they are emptied here to keep later tests out of
    // this mode.
    ParseCommandLine(0, nullptr);
}

TEST_F(SkyboxTest, TheSunLightsTheSky)
{
    Material* sky = MakeMaterial(MakeShader("Skybox/Sunny", {""}));
    Camera* camera = MakeCamera("Main");
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();

    // No sun: from straight ahead, black.
    DrawSkybox(sky, *camera);
    EXPECT_EQ(Vector4f(0.0f, 0.0f, -1.0f, 0.0f), values.GetVectorParam(kShaderVecWorldSpaceLightPos0));
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), values.GetVectorParam(kShaderVecLightColor0));

    Light* sun = MakeLight("Sun", kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    sun->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    sun->SetIntensity(2.0f);
    settings->m_Sun.object = sun;
    // Filled with ones first, so that the zeros expected below can only come from the draw and not
    // from an initial value.
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecSHAr, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    DrawSkybox(sky, *camera);
    // The same vector as without a sun, so in this test the colour is what tells the two cases
    // apart.
    EXPECT_EQ(Vector4f(0.0f, 0.0f, -1.0f, 0.0f), values.GetVectorParam(kShaderVecWorldSpaceLightPos0));
    // Colour times intensity, alpha included: (1, 0.5, 0.25, 1) x 2.
    EXPECT_EQ(Vector4f(2.0f, 1.0f, 0.5f, 2.0f), values.GetVectorParam(kShaderVecLightColor0));
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), values.GetVectorParam(kShaderVecSHAr));

    // The reflection probes' frame step renders no probe: the sky keeps its sun.
    ReflectionProbes* probes = GetReflectionProbes();
    ASSERT_NE(nullptr, probes) << "made with the render settings' class";
    probes->Update();
    DrawSkybox(sky, *camera);
    EXPECT_EQ(Vector4f(2.0f, 1.0f, 0.5f, 2.0f), values.GetVectorParam(kShaderVecLightColor0));

    // Before any scene's settings exist the sky simply has no sun.
    SetGameManager(kRenderSettingsManagerSlot, nullptr);
    DrawSkybox(sky, *camera);
    // Black again after a lit draw shows that the light values are written anew and the previous
    // sun does not linger.
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), values.GetVectorParam(kShaderVecLightColor0));
    // The slot is filled again so that whatever runs after this point finds the settings.
    SetGameManager(kRenderSettingsManagerSlot, settings);
}
} // namespace
