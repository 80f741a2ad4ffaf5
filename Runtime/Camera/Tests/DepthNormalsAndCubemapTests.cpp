// A camera's depth textures by rendering path and depth-texture mode, its rendering into
// the faces of a cube map (the refusals and the face masks, the camera's settings put back),
// and the cube-map utilities' face draws against their stated numbers.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Camera/CubemapUtilities.h"
#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Shaders/FastPropertyName.h"

using namespace camera_test;

namespace
{
// The camera and its textures as one face render saw them.
struct FaceRender
{
    float fieldOfView;
    float aspect;
    int32_t path;
    bool invertedWinding;
    // First three entries of the view matrix's third row, which is the negated viewing direction
    // in world space: a camera looking along +x stores (-1, 0, 0).
    Vector3f viewRow2;
};

// The will-render callback is a plain function with no context argument, so its records reach the
// tests through this one list. It outlives each test, which is why the fixture's SetUp empties it.
std::vector<FaceRender>& FaceRenders()
{
    static std::vector<FaceRender> renders;
    return renders;
}

// Runs inside each camera render, while the face's temporary field of view, aspect, path and
// winding are in force. The values are copied out at that moment because the camera's own are back
// by the time a test can look.
void RecordFaceRender(Camera& camera)
{
    const Matrix4x4f& view = camera.GetWorldToCameraMatrix();
    FaceRenders().push_back(FaceRender{camera.GetFov(), camera.GetAspect(), camera.GetRenderingPath(),
                                       GetGfxDevice().GetInvertFrontFace(),
                                       Vector3f(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2))});
}

// Adds what depth textures and cube maps need to the camera fixture: two more texture classes, the
// temporary render texture pool, the graphics caps and one current camera shared by the test and
// the tear-down.
class DepthTexturesFixture : public CameraRenderFixture
{
protected:
    // The classes are registered through this hook because registration has to come before
    // InitializeEngineClasses, which the base SetUp runs; after SetUp has returned it would be too
    // late.
    void RegisterMoreClasses() override
    {
        CameraRenderFixture::RegisterMoreClasses();
        RegisterClassCallbacks(Texture2D::kClassID, &RegisterTexture2DClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Cubemap::kClassID, &RegisterCubemapClass, nullptr, nullptr, nullptr);
    }

    void SetUp() override
    {
        CameraRenderFixture::SetUp();
        CreateTempRenderTexturePool();
        UseRenderTextureCaps();
        GetGraphicsCaps().hasCubeRenderTextures = 1;
        GetGraphicsCaps().hasDepthTextures = 1;
        camera = MakeCamera("cam");
        GetRenderManager().SetCurrentCamera(camera);
        // Emptied last, so messages and renders from the set-up itself don't count in tests that
        // expect an exact log or number of faces.
        CameraLog().clear();
        FaceRenders().clear();
    }

    void TearDown() override
    {
        // The order matters from here on: the active target is unset, then the camera hands its
        // temporary textures back while the pool still exists, and the pool goes before the base
        // tear-down destroys the remaining objects, the camera among them.
        RenderTexture::SetActive(nullptr);
        camera->ReleaseTempTextures();
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroyTempRenderTexturePool();
        CameraRenderFixture::TearDown();
    }

    // Not owned here. Like the textures the tests create, it is an engine object that the base
    // tear-down finds by its instance ID and destroys, so it must not be used after that call.
    Camera* camera = nullptr;
};

class DepthNormals : public DepthTexturesFixture
{
protected:
    void SetUp() override
    {
        DepthTexturesFixture::SetUp();
        MapShaders({MakeShader("Hidden/Camera-DepthNormalTexture")});
    }
};

// Each row sets one combination and checks which textures exist afterwards. The path 1 rows show
// the mode as bits: 1 asks for depth, 2 for depth-normals, so 3 gives both and 0 neither. With
// paths 2 and 3 the lighting path decides instead, and the mode makes no difference in the rows
// given.
TEST_F(DepthNormals, TheTexturesRenderedFollowThePathTheModeAndWhetherTheLightingPathsExposeTheirDepth)
{
    struct Case
    {
        int32_t path;
        int32_t mode;
        bool lightingPathDepthReadable;
        bool depth;
        bool depthNormals;
    };
    const Case cases[] = {
        {1, 3, true, true, true},
        {1, 0, true, false, false},
        {1, 2, true, false, true},
        {1, 1, false, true, false},
        // The lighting paths make their own normals, and their depth where shaders can read it.
        {3, 3, true, false, false},
        {2, 3, true, false, false},
        {2, 2, true, false, false},
        // Elsewhere they always want the camera's depth texture.
        {3, 0, false, true, false},
        {2, 2, false, true, false},
    };
    // Both caps are raised so that paths 2 and 3 are kept as requested. The ASSERT on
    // CalculateRenderingPath below stops the test if a fallback to another path would make a row
    // check the wrong case.
    GetGraphicsCaps().supportsDeferredShading = 1;
    GetGraphicsCaps().supportsDeferredLighting = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "path " << c.path << " mode " << c.mode << " readable "
                                        << c.lightingPathDepthReadable);
        // Held at 1 for every row, so that hasDepthStencilTextures alone switches whether the
        // lighting path's depth counts as readable.
        GetGraphicsCaps().isOpenGLES = 1;
        GetGraphicsCaps().hasDepthStencilTextures = c.lightingPathDepthReadable ? 1 : 0;
        camera->SetRenderingPath(c.path);
        camera->SetDepthTextureMode(c.mode);
        ASSERT_EQ(c.path, camera->CalculateRenderingPath());
        // Nothing fills these results, so the textures are made and cleared without a scene to
        // draw; only their existence is checked.
        CullResults results;
        Camera::RenderDepthTextures(*camera, results, *g_ShaderPassContext);
        EXPECT_EQ(c.depth, camera->GetDepthTexture() != nullptr);
        EXPECT_EQ(c.depthNormals, camera->GetDepthNormalsTexture() != nullptr);
        // The textures are given back after every row, with no target left active, because the
        // null checks of the next row would otherwise see this row's textures. The in-use count of
        // 0 then shows that the camera kept none of them.
        RenderTexture::SetActive(nullptr);
        camera->ReleaseTempTextures();
        EXPECT_EQ(0u, GetTempRenderTexturePool().GetInUseCount());
    }
}

// Mode 2 on path 1 asks for the depth-normals texture alone, so the device's last clear colour
// belongs to that texture and not to a depth texture.
TEST_F(DepthNormals, TheTextureIsClearedToAFacingNormalAndPublishedUnderBothNames)
{
    camera->SetRenderingPath(1);
    camera->SetDepthTextureMode(2);
    CullResults results;
    Camera::RenderDepthTextures(*camera, results, *g_ShaderPassContext);
    // The getter's result is cast to reach the colour format, and the ASSERT ends the test before
    // a null pointer could be used.
    auto* texture = dynamic_cast<RenderTexture*>(camera->GetDepthNormalsTexture());
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(std::string("Camera DepthNormalsTexture"), texture->GetName());
    EXPECT_EQ(kRTFormatARGB32, texture->GetColorFormat());
    EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), device.lastClearColor);
    const ShaderPropertySheet& globals = g_ShaderPassContext->properties;
    for (const char* name : {"_CameraDepthNormalsTexture", "_LastCameraDepthNormalsTexture"})
    {
        SCOPED_TRACE(name);
        // The offset is negative when the sheet has no texture under that name, so it has to be
        // checked before it is used to read the entry. Both names must hold the same texture ID.
        const int32_t offset = globals.FindTexture(GetPropertyNameID(name));
        ASSERT_GE(offset, 0);
        EXPECT_EQ(texture->GetTextureID().m_ID, globals.GetTexEnvAtOffset(offset).textureID);
    }
}

TEST_F(DepthNormals, WithoutTheShaderNoDepthNormalsTextureIsMade)
{
    // Overrides the mapping made in SetUp, so the depth-normals shader can't be found.
    MapShaders({});
    camera->SetRenderingPath(1);
    // Both textures are asked for, so the depth texture that does appear proves the pass ran and
    // that only the depth-normals half was skipped.
    camera->SetDepthTextureMode(3);
    CullResults results;
    Camera::RenderDepthTextures(*camera, results, *g_ShaderPassContext);
    EXPECT_NE(nullptr, camera->GetDepthTexture());
    EXPECT_EQ(nullptr, camera->GetDepthNormalsTexture());
    EXPECT_EQ(nullptr, Camera::GetDepthNormalsShader());
}

// Gives the camera settings that all differ from those of a face render: 50 degrees against 90,
// aspect 1.5 against 1, path 2 against 1. A setting that was not put back, or not overridden for
// the faces, therefore shows in the checks.
class CubemapRender : public DepthTexturesFixture
{
protected:
    void SetUp() override
    {
        DepthTexturesFixture::SetUp();
        MapShaders({MakeShader("Hidden/BlitCopy")});
        AddCameraWillRenderCallback(&RecordFaceRender);
        camera->SetFieldOfView(50.0f);
        camera->SetAspect(1.5f);
        camera->SetRenderingPath(2);
        // Path 2 has to be supported here, or the camera might fall back by itself and the forward
        // path seen in the face renders would prove nothing.
        GetGraphicsCaps().supportsDeferredLighting = 1;
    }

    void TearDown() override
    {
        // The callback is registered globally, not on the camera, so it is removed here or it
        // would go on recording renders in later tests.
        RemoveCameraWillRenderCallback(&RecordFaceRender);
        DepthTexturesFixture::TearDown();
    }

    // Makes a 16 x 16 render texture of the given dimension. Reset comes first because it sets the
    // defaults that the following calls replace. The object is left to the base tear-down to
    // destroy.
    RenderTexture* MakeRenderTexture(TextureDimension dimension)
    {
        auto* texture = static_cast<RenderTexture*>(
            CreateObjectOfClass(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetDimension(dimension);
        texture->SetWidth(16);
        texture->SetHeight(16);
        return texture;
    }

    // Format and readability are parameters because the render into a cube map checks them
    // separately, each with its own message.
    Cubemap* MakeCubemap(TextureFormat format, bool readable)
    {
        Cubemap* cube = CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
        cube->InitTexture(16, 16, format, 0, 6, 1);
        cube->SetIsReadable(readable);
        return cube;
    }

    // The camera's own settings, unchanged by any render into a cube map.
    void ExpectCameraSettingsKept()
    {
        EXPECT_FLOAT_EQ(50.0f, camera->GetFov());
        EXPECT_FLOAT_EQ(1.5f, camera->GetAspect());
        EXPECT_EQ(2, camera->GetRenderingPath());
        EXPECT_EQ(nullptr, camera->GetTargetTexture());
        // The winding is state of the device, not of the camera, so a flip left behind would
        // affect whatever is drawn next.
        EXPECT_FALSE(device.GetInvertFrontFace());
    }
};

// Each target is meant to fail one check only: the unreadable cube map has a supported format and
// the Alpha8 one is readable. The message therefore tells which check refused it. All six faces
// are requested, so an empty mask can't be the cause.
TEST_F(CubemapRender, TargetsThatAreNoCubeMapAreRefusedWithTheirMessageAndTheCameraUntouched)
{
    Texture2D* flat = static_cast<Texture2D*>(
        CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    flat->Reset();
    flat->InitTexture(16, 16, kTexFormatRGBA32);
    struct Case
    {
        Texture* texture;
        const char* error;
    };
    const Case cases[] = {
        {MakeCubemap(kTexFormatARGB32, false), "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {MakeCubemap(kTexFormatAlpha8, true), "Unsupported cubemap format - needs to be ARGB32 or RGB24"},
        {MakeRenderTexture(kTexDim2D), "Render texture must be a cubemap"},
        {flat, "A valid Cubemap texture or render texture must be provided"},
        {nullptr, "A valid Cubemap texture or render texture must be provided"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        CameraLog().clear();
        EXPECT_FALSE(camera->StandaloneRenderToCubemap(c.texture, 0x3F));
        // Comparing the whole log demands exactly one message, with nothing logged before or after
        // it.
        EXPECT_EQ(std::vector<std::string>{c.error}, CameraLog());
        EXPECT_TRUE(FaceRenders().empty());
        ExpectCameraSettingsKept();
    }
    // Without cube render textures the refusal is silent.
    GetGraphicsCaps().hasCubeRenderTextures = 0;
    CameraLog().clear();
    // The target is a proper cube render texture, which leaves the missing cap as the only reason
    // to refuse it.
    EXPECT_FALSE(camera->StandaloneRenderToCubemap(MakeRenderTexture(kTexDimCube), 0x3F));
    EXPECT_TRUE(CameraLog().empty());
}

// Faces are rendered in ascending order of their bit, so the i-th record belongs to the i-th face
// listed in the row. Mask 0x14 is binary 10100: bits 2 and 4, hence two records, for faces 2 and
// 4.
TEST_F(CubemapRender, TheFaceMaskChoosesTheFacesEachRenderedForwardAtNinetyDegreesWithInvertedWinding)
{
    // The view's third row of each face: the camera looks down its negative z.
    const Vector3f faceRow2[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    struct Case
    {
        uint32_t mask;
        std::vector<int32_t> faces;
    };
    const Case cases[] = {{0x3F, {0, 1, 2, 3, 4, 5}}, {0x01, {0}}, {0x14, {2, 4}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask);
        FaceRenders().clear();
        CameraLog().clear();
        RenderTexture* cube = MakeRenderTexture(kTexDimCube);
        EXPECT_TRUE(camera->StandaloneRenderToCubemap(cube, c.mask));
        EXPECT_TRUE(CameraLog().empty()) << testing::PrintToString(CameraLog());
        // An ASSERT, because the loop below indexes the records by the expected faces and would
        // read past the end if fewer had been rendered.
        ASSERT_EQ(c.faces.size(), FaceRenders().size());
        for (size_t i = 0; i < c.faces.size(); ++i)
        {
            const FaceRender& render = FaceRenders()[i];
            EXPECT_FLOAT_EQ(90.0f, render.fieldOfView);
            EXPECT_FLOAT_EQ(1.0f, render.aspect);
            EXPECT_EQ(1, render.path);
            EXPECT_TRUE(render.invertedWinding);
            EXPECT_EQ(faceRow2[c.faces[i]], render.viewRow2) << "face " << c.faces[i];
        }
        ExpectCameraSettingsKept();
        // Checked for each mask, since every face render may borrow temporary textures and all
        // must be back once the call returns.
        EXPECT_EQ(0u, GetTempRenderTexturePool().GetInUseCount());
    }
}

// The draws run through the six faces of one mip before the next, so draw 7 is face 1 of mip 1.
// The shared depth 0.99998474 is 1 - 1/65536, a value a float holds exactly, which allows the
// exact comparison.
TEST_F(CubemapRender, ABlendDrawsEveryFaceOfEveryMipAtTheFirstDepth)
{
    const std::vector<CubemapFaceDraw> draws = PlanCubemapBlend(4);
    ASSERT_EQ(18u, draws.size()); // mips of 4, 2 and 1 pixels
    for (size_t i = 0; i < draws.size(); ++i)
    {
        EXPECT_EQ(static_cast<int32_t>(i / 6), draws[i].mip);
        EXPECT_EQ(static_cast<int32_t>(i % 6), draws[i].face);
        EXPECT_FLOAT_EQ(static_cast<float>(i / 6), draws[i].level);
        EXPECT_EQ(0.99998474f, draws[i].z);
    }
    EXPECT_TRUE(PlanCubemapBlend(0).empty());
}

// Source and destination are 0 for the first texture and 1 for the second; material 2 blurs and
// material 1 copies. A blur reads the level above its own, so level is mip - 1, and texel is 2
// over the source level's size: mip 1 reads 8 pixels for 0.25, mip 3 reads 2 pixels for 1. A copy
// reads its own level and has texel 0.
TEST_F(CubemapRender, CopyAndBlurPingPongsTheBlurredLevelsAndCopiesTheOddOnesBack)
{
    // Size 8, one level holding data, down to the 1-pixel level, faces 0 and 5 selected.
    const CubemapCopyAndBlurPlan plan = PlanCubemapCopyAndBlur(8, 0, 0x21, 1, 3, false, true);
    struct Expected
    {
        int32_t material, source, destination, mip, face;
        float level, texel;
    };
    const Expected expected[] = {
        // Blurs: odd levels read the first and write the second, even levels the other way.
        {2, 0, 1, 1, 0, 0.0f, 0.25f}, {2, 0, 1, 1, 5, 0.0f, 0.25f},
        {2, 1, 0, 2, 0, 1.0f, 0.5f},  {2, 1, 0, 2, 5, 1.0f, 0.5f},
        {2, 0, 1, 3, 0, 2.0f, 1.0f},  {2, 0, 1, 3, 5, 2.0f, 1.0f},
        // The odd levels come back into the first, all six faces.
        {1, 1, 0, 1, 0, 1.0f, 0.0f}, {1, 1, 0, 1, 1, 1.0f, 0.0f}, {1, 1, 0, 1, 2, 1.0f, 0.0f},
        {1, 1, 0, 1, 3, 1.0f, 0.0f}, {1, 1, 0, 1, 4, 1.0f, 0.0f}, {1, 1, 0, 1, 5, 1.0f, 0.0f},
        {1, 1, 0, 3, 0, 3.0f, 0.0f}, {1, 1, 0, 3, 1, 3.0f, 0.0f}, {1, 1, 0, 3, 2, 3.0f, 0.0f},
        {1, 1, 0, 3, 3, 3.0f, 0.0f}, {1, 1, 0, 3, 4, 3.0f, 0.0f}, {1, 1, 0, 3, 5, 3.0f, 0.0f},
    };
    // Three blurred levels of two faces and two copied levels of six give 6 + 12 = 18 draws. The
    // sizes must agree before both arrays are indexed together.
    ASSERT_EQ(std::size(expected), plan.draws.size());
    for (size_t i = 0; i < plan.draws.size(); ++i)
    {
        SCOPED_TRACE(i);
        const CubemapFaceDraw& d = plan.draws[i];
        const Expected& e = expected[i];
        EXPECT_EQ(e.material, d.material);
        EXPECT_EQ(e.source, d.source);
        EXPECT_EQ(e.destination, d.destination);
        EXPECT_EQ(e.mip, d.mip);
        EXPECT_EQ(e.face, d.face);
        EXPECT_FLOAT_EQ(e.level, d.level);
        EXPECT_FLOAT_EQ(e.texel, d.texel);
        // Each draw one step of 1/65536 nearer than the one before.
        EXPECT_FLOAT_EQ(1.0f - static_cast<float>(i + 1) / 65536.0f, d.z);
    }
    // The 1-pixel level came back and face bit 5 is set.
    EXPECT_TRUE(plan.result);
    // Stopping above the 1-pixel level, or without bit 5, reports false.
    EXPECT_FALSE(PlanCubemapCopyAndBlur(8, 0, 0x21, 1, 2, false, true).result);
    // Mask 0x01 lacks bit 5, which is 0x20, so the result is false although the 1-pixel level is
    // reached.
    EXPECT_FALSE(PlanCubemapCopyAndBlur(8, 0, 0x01, 1, 3, false, true).result);
    // The same texture twice blurs in place and copies nothing back.
    const CubemapCopyAndBlurPlan same = PlanCubemapCopyAndBlur(8, 0, 0x3F, 1, 3, false, false);
    // Three levels of six faces, all blurs. The result is false despite the full mask and the
    // 1-pixel level, because nothing was copied back.
    EXPECT_EQ(18u, same.draws.size());
    EXPECT_FALSE(same.result);
}

// Size 4 ends at level 2, so the requested last level of 8 is cut to 2. That leaves six copies of
// level 1 and six blurs of level 2, 12 draws. Level 2 is even and reads the second texture, which
// is why level 1 must be put there first.
TEST_F(CubemapRender, LevelsWithDataStayAndTheLastOddOneReachesTheSecondTexture)
{
    // Levels 0 and 1 hold data: level 1 is copied to the second unless option bit 0 is set.
    const CubemapCopyAndBlurPlan plan = PlanCubemapCopyAndBlur(4, 0, 0x3F, 2, 8, false, true);
    ASSERT_EQ(12u, plan.draws.size());
    EXPECT_EQ(1, plan.draws[0].material);
    EXPECT_EQ(1, plan.draws[0].mip);
    EXPECT_EQ(0, plan.draws[0].source);
    EXPECT_EQ(1, plan.draws[0].destination);
    EXPECT_EQ(2, plan.draws[6].material);
    EXPECT_EQ(2, plan.draws[6].mip);
    EXPECT_EQ(1, plan.draws[6].source);
    // With option bit 0 set the six copies fall away and only the blurs of level 2 remain.
    EXPECT_EQ(6u, PlanCubemapCopyAndBlur(4, 1, 0x3F, 2, 8, false, true).draws.size());
}

TEST_F(CubemapRender, BlurringToGlossyCopiesTheLevelsAndReadsEachFromItsGlossLevel)
{
    const int32_t size = 64;
    const CubemapCopyAndBlurPlan plan = PlanCubemapCopyAndBlur(size, 0, 0x3F, 1, 8, true, true);
    // Marks the first draw of the final pass. The check also keeps the index valid for the lookups
    // below.
    ASSERT_LT(plan.trilinearSecondAt, plan.draws.size());
    // After the blurs of levels 1 to 6, levels 0 and the even ones are copied into the second.
    const std::vector<int32_t> copiedLevels = {0, 2, 4, 6};
    // Counted backwards from the final pass, so it doesn't depend on how many draws the blurs
    // before it took.
    const size_t copiesStart = plan.trilinearSecondAt - copiedLevels.size() * 6;
    for (size_t i = 0; i < copiedLevels.size() * 6; ++i)
    {
        const CubemapFaceDraw& d = plan.draws[copiesStart + i];
        EXPECT_EQ(1, d.material);
        EXPECT_EQ(copiedLevels[i / 6], d.mip);
        EXPECT_EQ(1, d.destination);
    }
    // Then every level from 1 is drawn from the second at b = u / 6, C = b^1.9 * 2 * size.
    const auto glossLevel = [&](int32_t mip)
    {
        // Comparing addresses works because a vector's elements are contiguous: it skips the
        // earlier blurs and copies, which can have the same mip and face. A level that isn't found
        // gives -1, which matches none of the expected values.
        for (const CubemapFaceDraw& d : plan.draws)
            if (&d >= &plan.draws[plan.trilinearSecondAt] && d.mip == mip && d.face == 0)
                return d.level;
        return -1.0f;
    };
    EXPECT_NEAR(1.0638f, glossLevel(1), 1e-3f); // C = 4.255, between 2^2 and 2^3
    // With C between 2^n and 2^(n+1), the level is n - 1 plus the fraction of the way between
    // them: (90.52 - 64) / 64 = 0.4144 on top of 5.
    EXPECT_NEAR(5.4144f, glossLevel(5), 1e-3f); // C = 90.52, between 2^6 and 2^7
    // Stated separately because the 1-pixel level doesn't follow that interpolation: b = 1 gives C
    // = 128, which would lead to 6.
    EXPECT_FLOAT_EQ(7.0f, glossLevel(6));       // the 1-pixel level
    // Levels 1 to 6 with six faces each, and nothing is drawn after them.
    EXPECT_EQ(6u * 6u, plan.draws.size() - plan.trilinearSecondAt);
    EXPECT_TRUE(plan.result);
}

// The fixture maps only the blit shader, so the first two calls fail although their textures are
// valid; the third also lacks its first texture.
TEST_F(CubemapRender, TheUtilitiesReportFalseWithoutTheirShadersOrTextures)
{
    RenderTexture* a = MakeRenderTexture(kTexDimCube);
    RenderTexture* b = MakeRenderTexture(kTexDimCube);
    EXPECT_FALSE(CubemapBlend(a, b, a, 0.5f));
    EXPECT_FALSE(CubemapCopyAndBlur(a, b, 0, 0x3F, 1, 4, false));
    EXPECT_FALSE(CubemapCopyAndBlur(nullptr, b, 0, 0x3F, 1, 4, false));
    // Called after three refused calls, so it also has to work when no blend or blur has succeeded
    // in this test.
    CleanupCubemapMaterials();
}
} // namespace
