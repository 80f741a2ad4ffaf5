// The light pre-pass and deferred shading paths on a recording device: the stencil marks of
// the geometry pass and the layers lights leave out, the object orders, the light passes'
// stencil, raster and depth states by light case, the deferred blend factors and the
// reflections texture's format.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightingPathLight.h"
#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"

using namespace camera_test;
using Talvo::Material;

namespace
{
// The 10-bit render-texture format (2 bits of alpha).
constexpr int32_t kTenBitFormat = 8;

// The format and blend choices under test depend on the process-wide graphics caps, so these tests
// need neither a camera nor a device. Resetting before and after each test keeps a format flag set
// by one from deciding the result of the next. The aliases further down give each group its own
// suite name over this one class.
class LightingPathCapsFixture : public testing::Test
{
protected:
    void SetUp() override { ResetGraphicsCaps(); }
    void TearDown() override { ResetGraphicsCaps(); }
};

// Two objects built here differ in just the arguments given: the queue and the second lightmap
// index are fixed and the remaining fields keep their initial values, so those keys tie. Sort
// distances are negative, and the larger value is the nearer object.
RenderObjectData MakeLitObject(float sortDistance, uint16_t lightmap, uint16_t secondaryOrder = 0)
{
    RenderObjectData object{};
    object.queueIndex = 2000;
    object.sortDistance = sortDistance;
    object.lightmapIndices[0] = lightmap;
    object.lightmapIndices[1] = 0xFFFF;
    object.secondaryOrder = secondaryOrder;
    return object;
}

// The orders of both paths share their keys; only the distance buckets are switched.
template <class Less>
void ExpectLightingPathOrder(const Less& bucketed, const Less& unbucketed)
{
    // -1 is nearer than -100 and lies in an earlier bucket; -1 and -1.5 share one.
    const RenderObjectData nearLightmapped = MakeLitObject(-1.0f, 5);
    const RenderObjectData farUnlit = MakeLitObject(-100.0f, 0);
    const RenderObjectData sameBucket = MakeLitObject(-1.5f, 0);
    // The near object wins although its lightmap index, 5, is larger than the far one's 0, so the
    // bucket is compared before the lightmap. The next line swaps the arguments, which rules out a
    // comparison that answers true both ways.
    EXPECT_TRUE(bucketed(nearLightmapped, farUnlit));
    EXPECT_FALSE(bucketed(farUnlit, nearLightmapped));
    EXPECT_TRUE(unbucketed(farUnlit, nearLightmapped)) << "without buckets the lightmap comes first";
    // The object at -1.5 is farther than the one at -1, yet goes first on lightmap 0 against 5.
    // The exact distance must therefore stay out of the comparison until the lightmap has tied.
    EXPECT_TRUE(bucketed(sameBucket, nearLightmapped)) << "inside a bucket the lightmap decides";
    // The sorting key and the queue come before everything.
    RenderObjectData keyed = farUnlit;
    keyed.sortingKey = 1;
    EXPECT_TRUE(bucketed(nearLightmapped, keyed));
    RenderObjectData queued = nearLightmapped;
    queued.queueIndex = 2450;
    // The far object is in a later bucket, so it can go first only because its queue, 2000, is
    // compared with 2450 before any distance.
    EXPECT_TRUE(bucketed(farUnlit, queued));
    // Static batches: the larger index first.
    RenderObjectData batchA = MakeLitObject(-1.0f, 0), batchB = MakeLitObject(-1.0f, 0);
    batchA.staticBatchIndex = 7;
    batchB.staticBatchIndex = 3;
    EXPECT_TRUE(bucketed(batchA, batchB));
    // Nothing is less than itself.
    EXPECT_FALSE(bucketed(nearLightmapped, nearLightmapped));
    // A sort needs a strict weak ordering. A comparison that answers true for equal objects can
    // send a sort past the ends of its range, so both variants are checked for it.
    EXPECT_FALSE(unbucketed(farUnlit, farUnlit));
}

// A camera on a lighting path rendered whole over empty cull results, with graphics settings
// naming the three render-path shaders as the player installs them; the device's clears, the
// applied passes and the command-buffer events are read back.
class LightingPathRender : public CameraRenderFixture
{
protected:
    // SetUp creates the settings object by class ID, so that class has to be registered along with
    // the classes of the base fixture.
    void RegisterMoreClasses() override
    {
        CameraRenderFixture::RegisterMoreClasses();
        RegisterClassCallbacks(GraphicsSettings::kClassID, &RegisterClass<GraphicsSettings>, nullptr, nullptr,
                               nullptr);
    }

    // The event probe is a lambda without captures and cannot reach the fixture's members, so the
    // list it fills is static. The list outlives each test for the same reason, and both SetUp and
    // Render empty it.
    static std::vector<int32_t>& Events()
    {
        static std::vector<int32_t> events;
        return events;
    }

    void SetUp() override
    {
        CameraRenderFixture::SetUp();
        CreateTempRenderTexturePool();
        AnswerCurrentCameraPixelRect();
        UseRenderTextureCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        // Both lighting paths are switched on in the caps, since Render insists that the camera
        // reports the very path it was given.
        caps.supportsDeferredLighting = 1;
        caps.supportsDeferredShading = 1;
        caps.deferredLightingFlag = 1;

        // The settings handle shaders and materials as plain objects and reach their real types
        // through these hooks. Each hook casts first and answers zero or null, or does nothing,
        // for an object of another type. The current hooks are copied and four of them replaced,
        // so the others stay as they were.
        GraphicsSettingsHooks hooks = GetGraphicsSettingsHooks();
        hooks.activeSubShaderPassCount = [](Object& object) -> int32_t
        {
            const Shader* shader = ObjectCast<Shader>(&object);
            return shader != nullptr ? shader->GetPassCount() : 0;
        };
        hooks.getMaterialShader = [](Object& material) -> Object*
        {
            const Material* cast = ObjectCast<Material>(&material);
            return cast != nullptr ? cast->GetShader() : nullptr;
        };
        hooks.setMaterialShader = [](Object& material, Object& shader)
        {
            if (Material* cast = ObjectCast<Material>(&material))
                cast->SetShader(ObjectCast<Shader>(&shader));
        };
        hooks.createMaterial = [](Object& shader, uint32_t hideFlags) -> Object*
        {
            Shader* cast = ObjectCast<Shader>(&shader);
            return cast != nullptr ? Material::CreateMaterial(cast, hideFlags) : nullptr;
        };
        SetGraphicsSettingsHooks(hooks);

        Shader* blitCopy = MakeShader("Hidden/BlitCopy");
        // Two passes is the least a lighting shader may have: with one, the loop logs a message
        // and falls back to forward. The shading shader needs its second pass too, as pass 1 is
        // the final pass that the deferred tests count.
        lighting = MakeShader("Test/PrePassLighting", 2);
        shading = MakeShader("Test/DeferredShading", 2);
        MapShaders({blitCopy, lighting, shading});
        settings = static_cast<GraphicsSettings*>(
            CreateObjectOfClass(GraphicsSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        settings->m_LegacyDeferred.m_Shader.object = PPtr<Object>(lighting);
        settings->m_Deferred.m_Shader.object = PPtr<Object>(shading);
        settings->m_DeferredReflections.m_Mode = 0;
        // The settings go into the manager slot once their shaders are assigned, so whoever looks
        // them up there finds them filled in.
        SetGameManager(kGraphicsSettingsManagerSlot, settings);

        Events().clear();
        camera = MakeCamera("lit");
        AddCameraEventProbes(*camera, [](int32_t cameraEvent) { Events().push_back(cameraEvent); });
    }

    // The order matters. No pooled texture may stay active when the pool is destroyed, and the
    // settings leave their manager slot before the base fixture cleans up. The materials the two
    // loops keep between renders are cleared as well, so the next test does not draw with one made
    // from this test's shaders.
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        SetGameManager(kGraphicsSettingsManagerSlot, nullptr);
        ClearPrePassLightingMaterial();
        ClearDeferredMaterials();
        SetGraphicsSettingsHooks(GraphicsSettingsHooks());
        SetRenderTextureHooks(RenderTextureHooks());
        DestroyTempRenderTexturePool();
        CameraRenderFixture::TearDown();
    }

    // Renders the camera once and leaves the device calls, applied passes and events of that
    // render alone to be read, so a test may call it twice and count each time from zero. A failed
    // ASSERT leaves this helper but not the calling test, whose own expectations still run.
    void Render(int32_t path, bool hdr, uint32_t clearFlags = Camera::kClearSkybox)
    {
        camera->SetRenderingPath(path);
        camera->SetHDR(hdr);
        camera->SetClearFlags(clearFlags);
        ASSERT_EQ(path, camera->CalculateRenderingPath());
        ASSERT_EQ(hdr, camera->CalculateHDRActive());
        // The cull results are filled by hand: they are marked valid although they hold no objects
        // or lights, and they carry the same path as the camera.
        CullResults results;
        results.isValid = 1;
        results.sceneCullingParameters.renderingPath = path;
        device.ClearCalls();
        language.applied.clear();
        Events().clear();
        camera->RenderWithCullResults(results, kCameraRenderSetTarget);
        // A texture still in use here was taken from the pool by some step of the path and not
        // given back, which would add up frame after frame.
        EXPECT_EQ(0u, GetTempRenderTexturePool().GetInUseCount()) << "every pooled texture went back";
    }

    // The whole recorded text has to match, so a clear with another mask, colour, depth or stencil
    // value is not counted.
    size_t Clears(const std::string& call) const
    {
        const std::vector<std::string> clears = device.CallsNamed("Clear");
        return static_cast<size_t>(std::count(clears.begin(), clears.end(), call));
    }

    // Matches the start of each entry, so whatever is recorded after the pass number does not
    // matter. The text "pass 1" would also match a pass 10, which the two-pass shaders used here
    // do not have.
    size_t Applied(const std::string& prefix) const
    {
        return static_cast<size_t>(std::count_if(language.applied.begin(), language.applied.end(),
                                                 [&](const std::string& a) { return a.rfind(prefix, 0) == 0; }));
    }

    // Tells whether the event ran at all, not how often or in which order; a test of the order has
    // to read the list itself.
    bool RanEvent(int32_t cameraEvent) const
    {
        return std::find(Events().begin(), Events().end(), cameraEvent) != Events().end();
    }

    Camera* camera = nullptr;
    Shader* lighting = nullptr;
    Shader* shading = nullptr;
    // Kept at hand so that a test can swap a shader after SetUp and before Render, as the one-pass
    // lighting test does.
    GraphicsSettings* settings = nullptr;
};

using PrePassLoop = LightingPathRender;

TEST_F(PrePassLoop, TheGeometryPassMarksObjectsDynamicObjectsShadowRangeAndLayers)
{
    struct Case
    {
        bool lightmappedOrProbeLit;
        bool withinShadowRange;
        int32_t layerBit;
        uint32_t expected;
    };
    // Each object gets 128. An object with neither lightmap nor probes adds 64, one outside the
    // shadow range adds 32, and a layer bit n adds 1 << n, where -1 adds nothing. The case {false,
    // true, 3} thus gives 128 + 64 + 8 = 200.
    const Case cases[] = {
        {true, true, -1, 128},
        {false, true, -1, 192},
        {false, false, -1, 192 | 32},
        {true, false, -1, 128 | 32},
        {false, true, 3, 192 | 8},
        {true, true, 0, 128 | 1},
    };
    for (const Case& c : cases)
    {
        const uint32_t ref = LightingPathStencilRef(c.lightmappedOrProbeLit, c.withinShadowRange, c.layerBit);
        EXPECT_EQ(c.expected, ref) << c.lightmappedOrProbeLit << c.withinShadowRange << c.layerBit;
        // Takes the bits of the low byte that lie outside the geometry write mask and expects the
        // reference to have none of them. A geometry pass that set bit 4, value 16, would look
        // like a marked light volume to the light passes.
        EXPECT_EQ(0u, ref & ~static_cast<uint32_t>(kLightingPathStencilGeometryWriteMask) & 0xFFu)
            << "bit 4 belongs to the light volumes";
    }
}

// Bits are handed out from 3 downwards in ascending layer order: layer 0 gets 3, layer 3 gets 2,
// layer 8 gets 1 and layer 9 gets 0. Layer 31 comes fifth and gets -1.
TEST_F(PrePassLoop, TheFirstFourExcludedLayersGetStencilBitsThreeDownToZero)
{
    const uint32_t mask = (1u << 0) | (1u << 3) | (1u << 8) | (1u << 9) | (1u << 31);
    LayerStencilTable table;
    BuildLayerStencilTable(mask, table);
    // Entry 0 keeps the mask itself, which is negative as a signed value because bit 31 is set.
    // Entry 33 counts all the excluded layers, so it reads 5 even though just four of them own a
    // bit.
    EXPECT_EQ(static_cast<int32_t>(mask), table.values[0]);
    EXPECT_EQ(5, table.values[33]);
    const int32_t expected[32] = {3, -1, -1, 2, -1, -1, -1, -1, 1, 0, -1, -1, -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int32_t layer = 0; layer < 32; ++layer)
        EXPECT_EQ(expected[layer], table.BitOfLayer(layer)) << "layer " << layer;
    // A layer number outside 0 to 31 is answered with -1, the same as a layer without a bit, so
    // callers need no range check of their own.
    EXPECT_EQ(-1, table.BitOfLayer(32));
    EXPECT_EQ(-1, table.BitOfLayer(-1));

    // A light leaving out layers 3 and 31 reads layer 3's bit only: the fifth excluded
    // layer has none, and its objects stay lit.
    EXPECT_EQ(1u << 2, GetLightLayerStencilBits(~((1u << 3) | (1u << 31)), table));
    EXPECT_EQ(0u, GetLightLayerStencilBits(~(1u << 31), table));
    EXPECT_EQ(0u, GetLightLayerStencilBits(0xFFFFFFFFu, table));
    // A culling mask of zero leaves out every layer, so all four assigned bits are read: 8 + 4 + 2
    // + 1 = 0xF. The full mask in the line above leaves out none and reads no bit.
    EXPECT_EQ(0xFu, GetLightLayerStencilBits(0u, table));
    BuildLayerStencilTable(0, table);
    EXPECT_EQ(0, table.values[33]);
}

// Turning the buckets off removes just the coarse distance key near the front of the comparison.
// The exact distance stays as a late tie-break, which the pair at -1 and -1.5 with equal lightmaps
// shows.
TEST_F(PrePassLoop, ObjectsSortFrontToBackByDistanceBucketOnlyWhenAsked)
{
    ExpectLightingPathOrder(PrePassObjectLess{true}, PrePassObjectLess{false});
    // Equal up to the distance, the nearer first; then the larger secondary order.
    EXPECT_TRUE(PrePassObjectLess{false}(MakeLitObject(-1.0f, 0), MakeLitObject(-1.5f, 0)));
    EXPECT_TRUE(PrePassObjectLess{false}(MakeLitObject(-1.0f, 0, 2), MakeLitObject(-1.0f, 0, 1)));
}

using DeferredLoop = LightingPathRender;

TEST_F(DeferredLoop, ObjectsSortByDistanceBucketUnlessTheSortModeOrTheGPUSaysOtherwise)
{
    ExpectLightingPathOrder(DeferredObjectLess{true}, DeferredObjectLess{false});
    struct Case
    {
        int32_t mode;
        bool hiddenSurfaceRemoval;
        bool buckets;
    };
    // Mode 0 leaves the choice to the GPU: buckets are used unless it removes hidden surfaces
    // itself, where sorting front to back gains little. Modes 1 and 2 override that, so each is
    // tried on the GPU where mode 0 would choose the opposite.
    const Case cases[] = {{0, false, true}, {0, true, false}, {1, true, true}, {2, false, false}};
    for (const Case& c : cases)
    {
        GetGraphicsCaps().gles.isPowerVR = c.hiddenSurfaceRemoval ? 1 : 0;
        EXPECT_EQ(c.buckets, UsesDistanceBuckets(c.mode)) << "mode " << c.mode;
    }
}

TEST_F(DeferredLoop, TheGBufferTargetsUseTheTenBitFormatWhereTheDeviceHasIt)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The third target alone depends on this flag; the first two are ARGB32 in both runs. The
    // formats are fetched again after the flag changes, so they have to follow the caps at the
    // time of the call.
    caps.supportsRenderTextureFormat[kTenBitFormat] = 1;
    GBufferFormats formats = GetGBufferFormats();
    EXPECT_EQ(kRTFormatARGB32, formats.format[0]);
    EXPECT_EQ(kRTFormatARGB32, formats.format[1]);
    EXPECT_EQ(kTenBitFormat, formats.format[2]);
    caps.supportsRenderTextureFormat[kTenBitFormat] = 0;
    formats = GetGBufferFormats();
    EXPECT_EQ(kRTFormatARGB32, formats.format[2]);
}

using DeferredReflections = LightingPathCapsFixture;

TEST_F(DeferredReflections, TheTextureIsHalfFloatWithHDRElseTenBitElseARGB32)
{
    struct Case
    {
        bool hdr;
        bool half;
        bool tenBit;
        int32_t expected;
    };
    // Half float needs both HDR and support for it. With HDR but no half float the choice falls to
    // the 10-bit format, and without that to ARGB32. The case {false, true, false} shows that half
    // float support alone changes nothing when HDR is off.
    const Case cases[] = {
        {true, true, true, kRTFormatARGBHalf},   {true, false, true, kTenBitFormat},
        {false, true, true, kTenBitFormat}, {false, true, false, kRTFormatARGB32},
        {true, false, false, kRTFormatARGB32},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.supportsRenderTextureFormat[kRTFormatARGBHalf] = c.half ? 1 : 0;
        caps.supportsRenderTextureFormat[kTenBitFormat] = c.tenBit ? 1 : 0;
        EXPECT_EQ(c.expected, GetDeferredReflectionsFormat(c.hdr)) << c.hdr << c.half << c.tenBit;
    }
}

using DeferredLights = LightingPathCapsFixture;

TEST_F(DeferredLights, LightsAreAddedWithHDRAndMultipliedWithout)
{
    // Neither result can be -1, so an output left unwritten would show up. The second call reuses
    // the variables, which now hold 1 and 1, and has to overwrite both.
    int32_t source = -1, destination = -1;
    GetDeferredLightBlendFactors(true, source, destination);
    EXPECT_EQ(1, source);
    EXPECT_EQ(1, destination);
    GetDeferredLightBlendFactors(false, source, destination);
    EXPECT_EQ(2, source);
    EXPECT_EQ(0, destination);
}

TEST_F(DeferredLights, ThePassStencilReadsTheObjectBitsTheLayerBitsAndTheVolumeMark)
{
    struct Case
    {
        int32_t passMode;
        uint32_t layerBits;
        bool marked;
        LightPassStencil expected;
    };
    // The layer bits go into the read mask but not into the reference, so they must be zero in the
    // stencil for a pixel to be lit. With reference 0x80 and read mask 0x85, an object marked 0x81
    // reads 0x81 and is skipped, while one marked 0xA0 reads 0x80 and is lit. In mode 1 an object
    // at 0x80 fails against 0xC0. Marking adds 0x10 to both values and narrows the write mask to
    // that bit, so clearing it leaves the object and layer bits for the next light.
    const Case cases[] = {
        {0, 0, false, {0x80, 0x80, 0xFF, 0}},
        // A baked light still lighting in real time: only objects without lightmaps and probes.
        {1, 0, false, {0xC0, 0xC0, 0xFF, 0}},
        {0, 0x5, false, {0x80, 0x85, 0xFF, 0}},
        // A marked volume is tested and cleared again where the light passes.
        {0, 0, true, {0x90, 0x90, 0x10, 1}},
        {0, 0x2, true, {0x90, 0x92, 0x10, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.passMode << " layers " << c.layerBits << " marked "
                                        << c.marked);
        const LightPassStencil s = GetLightPassStencil(c.passMode, c.layerBits, c.marked);
        EXPECT_EQ(c.expected.reference, s.reference);
        EXPECT_EQ(c.expected.readMask, s.readMask);
        EXPECT_EQ(c.expected.writeMask, s.writeMask);
        EXPECT_EQ(c.expected.operation, s.operation);
    }
}

// One light drawn into a light buffer through the shared light pass, the device's states read
// back from its record.
class PrePassLights : public CameraRenderFixture
{
protected:
    // The light buffer is borrowed from the pool, so the pool has to exist first. The property
    // names are set up before any draw, as the light pass reports its results through them.
    void SetUp() override
    {
        CameraRenderFixture::SetUp();
        InitPrePassPropertyNames();
        InitLightVolumeNames();
        CreateTempRenderTexturePool();
        UseRenderTextureCaps();
        camera = MakeCamera("cam");
        GetRenderManager().SetCurrentCamera(camera);
        context.camera = camera;
        material = Material::CreateMaterial(MakeShader("Test/LightPass", 2), 0);
        lightBuffer = GetLightingPathTexture("Light Buffer", 16, 16, kDepthFormatNone, kRTFormatARGB32, 0);
        // Layer 4 is the single excluded layer here and so gets the first bit handed out, bit 3
        // with value 8.
        BuildLayerStencilTable(1u << 4, table);
    }

    // The light buffer may still be the active target after a draw, so it is deactivated before it
    // goes back, and it goes back before the pool is destroyed.
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        ReleaseLightingPathTexture(lightBuffer);
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroyTempRenderTexturePool();
        CameraRenderFixture::TearDown();
    }

    // The pass's last states: cull mode, depth comparison, stencil reference, and the light
    // pass's stencil read and write masks.
    struct PassStates
    {
        std::string raster;
        std::string depth;
        std::string stencil;
        std::string stencilReference;
    };

    // Draws one light and returns the states it left. The light, its entry and the pass live on
    // the stack and are linked by pointers, so they are good for this one call. The culling mask
    // is written to both the shared data and the active light to keep the two in agreement.
    PassStates Draw(int32_t type, bool nearPlane, bool farPlane, bool lightmapped, uint32_t cullingMask,
                    float& lightAsQuad)
    {
        SharedLightData light;
        light.m_Type = type;
        light.m_ActuallyLightmapped = lightmapped;
        light.m_CullingMask = cullingMask;
        ActiveLight active;
        active.sharedData = &light;
        active.cullingMask = static_cast<int32_t>(cullingMask);
        active.crossesNearPlane = nearPlane ? 1 : 0;
        active.crossesFarPlane = farPlane ? 1 : 0;
        DeferredLightEntry entry;
        entry.light = &active;
        LightingPathLightPass pass;
        pass.context = &context;
        pass.material = material;
        pass.lightBuffer = lightBuffer;
        pass.layerTable = &table;
        device.ClearCalls();
        RenderLightingPathLight(pass, entry, *g_ShaderPassContext);
        const ShaderPropertySheet& sheet = g_ShaderPassContext->properties;
        const int32_t quad = sheet.FindFloat(GetPropertyNameID("_LightAsQuad"));
        // A negative offset means the property was not set. It is turned into -1, which differs
        // from both real answers, 0 for a volume and 1 for a screen quad.
        lightAsQuad = quad >= 0 ? sheet.GetFloatAtOffset(quad) : -1.0f;
        // One light may set several states of a kind, and the last one is what the light pass
        // itself drew with. An empty text means that no such call was recorded.
        const auto last = [this](const char* name)
        {
            const std::vector<std::string> calls = device.CallsNamed(name);
            return calls.empty() ? std::string() : calls.back();
        };
        return PassStates{last("CreateRasterState"), last("CreateDepthState"), last("CreateStencilState"),
                          last("SetStencilState")};
    }

    Camera* camera = nullptr;
    RenderLoopContext context;
    Material* material = nullptr;
    RenderTexture* lightBuffer = nullptr;
    LayerStencilTable table;
};

TEST_F(PrePassLights, EachLightCaseDrawsWithItsCullingDepthTestAndStencil)
{
    struct Case
    {
        const char* what;
        int32_t type;
        bool nearPlane, farPlane, lightmapped;
        uint32_t cullingMask;
        const char* raster;  // cull mode first
        const char* depth;   // writes, comparison
        const char* stencil; // enabled, read mask, write mask
        const char* reference;
        float lightAsQuad;
    };
    // From inside a volume its front faces lie behind the camera or are clipped, so the back faces
    // are drawn, and the greater test keeps the pixels whose surface is in front of them. A light
    // crossing both planes has no usable face left and becomes a quad, as a directional light
    // does. For the excluded layer the read mask is 128 + 8 = 136 while the reference stays 128.
    // None of the cases writes depth.
    const Case cases[] = {
        // The camera inside a point light's sphere: front faces culled, depth test greater.
        {"inside", kLightPoint, true, false, false, 0xFFFFFFFFu, "CreateRasterState(1,", "CreateDepthState(0, 5)",
         "CreateStencilState(1, 128, 255)", "SetStencilState(ptr, 128)", 0.0f},
        // Crossing both planes: a screen quad.
        {"both planes", kLightPoint, true, true, false, 0xFFFFFFFFu, "CreateRasterState(2,", "CreateDepthState(0, 4)",
         "CreateStencilState(1, 128, 255)", "SetStencilState(ptr, 128)", 1.0f},
        {"directional", kLightDirectional, false, false, false, 0xFFFFFFFFu, "CreateRasterState(2,",
         "CreateDepthState(0, 4)", "CreateStencilState(1, 128, 255)", "SetStencilState(ptr, 128)", 1.0f},
        // A baked light lighting in real time reads bits 7 and 6.
        {"lightmapped", kLightSpot, true, true, true, 0xFFFFFFFFu, "CreateRasterState(2,", "CreateDepthState(0, 4)",
         "CreateStencilState(1, 192, 255)", "SetStencilState(ptr, 192)", 1.0f},
        // Leaving out layer 4, which has bit 3 of the table.
        {"excluded layer", kLightSpot, true, false, false, ~(1u << 4), "CreateRasterState(1,",
         "CreateDepthState(0, 5)", "CreateStencilState(1, 136, 255)", "SetStencilState(ptr, 128)", 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        float lightAsQuad = -1.0f;
        const PassStates states = Draw(c.type, c.nearPlane, c.farPlane, c.lightmapped, c.cullingMask, lightAsQuad);
        // Compares just the start of the text, since the cull mode is its first argument and the
        // others are not at issue here.
        EXPECT_EQ(0u, states.raster.rfind(c.raster, 0)) << states.raster;
        EXPECT_EQ(c.depth, states.depth);
        EXPECT_EQ(c.stencil, states.stencil);
        EXPECT_EQ(c.reference, states.stencilReference);
        EXPECT_FLOAT_EQ(c.lightAsQuad, lightAsQuad);
    }
}

// Marking draws the volume's faces into the stencil, which works only if neither plane cuts them
// off. The first two cases meet all the conditions; each of the others breaks exactly one: a plane
// crossed, pass mode 1, or a directional light, which has no volume.
TEST_F(PrePassLights, OnlyRealTimePointAndSpotLightsAwayFromBothPlanesMarkTheirVolume)
{
    SharedLightData point, spot, directional;
    point.m_Type = kLightPoint;
    spot.m_Type = kLightSpot;
    directional.m_Type = kLightDirectional;
    struct Case
    {
        SharedLightData* light;
        bool nearPlane, farPlane;
        int32_t passMode;
        bool marks;
    };
    const Case cases[] = {
        {&point, false, false, 0, true},  {&spot, false, false, 0, true},
        {&point, true, false, 0, false},  {&spot, false, true, 0, false},
        {&point, false, false, 1, false}, {&directional, false, false, 0, false},
    };
    for (const Case& c : cases)
    {
        ActiveLight active;
        active.sharedData = c.light;
        active.crossesNearPlane = c.nearPlane ? 1 : 0;
        active.crossesFarPlane = c.farPlane ? 1 : 0;
        EXPECT_EQ(c.marks, LightVolumeNeedsMarking(active, c.passMode))
            << c.light->m_Type << c.nearPlane << c.farPlane << c.passMode;
    }
}

TEST_F(PrePassLoop, WithoutLightsTheFinalPassReadsAFakeLightBufferOfNoLight)
{
    // No light means white in the LDR light buffer's encoding and black in HDR.
    Render(kRenderPathPrePass, false);
    // The arguments are the mask, four colour components, the depth and the stencil value; mask 1
    // is colour alone and 7 adds depth and stencil. The white clear must occur exactly once,
    // whereas EXPECT_LE(1u, n) below asks for at least one, as other steps may clear the same way.
    EXPECT_EQ(1u, Clears("Clear(1, 1, 1, 1, 1, 1, 0)")) << testing::PrintToString(device.CallsNamed("Clear"));
    // The base pass clears colour, depth and stencil before it draws.
    EXPECT_LE(1u, Clears("Clear(7, 0, 0, 0, 0, 1, 0)")) << testing::PrintToString(device.CallsNamed("Clear"));
    // Render empties the record first, so the white clear of the LDR render above does not count
    // against this one.
    Render(kRenderPathPrePass, true);
    EXPECT_EQ(0u, Clears("Clear(1, 1, 1, 1, 1, 1, 0)"));
    EXPECT_EQ(1u, Clears("Clear(1, 0, 0, 0, 0, 1, 0)")) << testing::PrintToString(device.CallsNamed("Clear"));
}

TEST_F(PrePassLoop, ALightingShaderWithTooFewPassesIsReportedAndTheRenderFallsBackToForward)
{
    // The shader is replaced after SetUp, so the pass count has to be checked when rendering.
    // Render still asserts that the camera reports the pre-pass path, so the fallback happens
    // inside the render and not in the choice of path.
    Shader* single = MakeShader("Test/OnePassLighting", 1);
    settings->m_LegacyDeferred.m_Shader.object = PPtr<Object>(single);
    CameraLog().clear();
    Render(kRenderPathPrePass, false);
    EXPECT_NE(CameraLog().end(), std::find(CameraLog().begin(), CameraLog().end(),
                                           "This custom render path shader needs to have at least 2 passes."))
        << testing::PrintToString(CameraLog());
    // The white clear belongs to the fake light buffer of the pre-pass path, so its absence shows
    // that the path was left before its final pass.
    EXPECT_EQ(0u, Clears("Clear(1, 1, 1, 1, 1, 1, 0)"));
}

TEST_F(DeferredLoop, AnEmptyGBufferIsStillClearedLitAndFinishedInItsEventsOrder)
{
    Render(kRenderPathDeferred, false);
    // Colour, depth and stencil of the G-buffer, then the lights and the final pass.
    EXPECT_LE(1u, Clears("Clear(7, 0, 0, 0, 0, 1, 0)")) << testing::PrintToString(device.CallsNamed("Clear"));
    const std::vector<int32_t> lightingEvents = {kCameraEventBeforeGBuffer, kCameraEventAfterGBuffer,
                                                 kCameraEventBeforeLighting, kCameraEventAfterLighting,
                                                 kCameraEventBeforeFinalPass, kCameraEventAfterFinalPass};
    std::vector<int32_t> seen;
    // Events outside the six are dropped, since the camera raises others around them. Comparing
    // what remains with the whole list checks the order and also that each of the six ran exactly
    // once.
    for (int32_t e : Events())
        if (std::find(lightingEvents.begin(), lightingEvents.end(), e) != lightingEvents.end())
            seen.push_back(e);
    EXPECT_EQ(lightingEvents, seen);
    EXPECT_EQ(1u, Applied("Test/DeferredShading pass 1")) << testing::PrintToString(language.applied);
}

TEST_F(DeferredLoop, HDRSkipsTheFinalPassButKeepsItsEvents)
{
    Render(kRenderPathDeferred, true);
    // Pass 1 turns the LDR light encoding into the final colour, and with HDR there is no such
    // encoding to undo. The two events around it still have to run, because command buffers
    // attached to them would otherwise silently stop working with HDR on.
    EXPECT_EQ(0u, Applied("Test/DeferredShading pass 1")) << testing::PrintToString(language.applied);
    EXPECT_TRUE(RanEvent(kCameraEventBeforeFinalPass));
    EXPECT_TRUE(RanEvent(kCameraEventAfterFinalPass));
}

TEST_F(DeferredLoop, ClearFlagsNothingKeepsTheDepthAndClearsOnlyTheGBufferColours)
{
    Render(kRenderPathDeferred, false, Camera::kClearNothing);
    // No clear may use mask 7, which would wipe the depth the camera was told to keep. At least
    // one with mask 1 has to remain for the G-buffer colours.
    EXPECT_EQ(0u, Clears("Clear(7, 0, 0, 0, 0, 1, 0)")) << testing::PrintToString(device.CallsNamed("Clear"));
    EXPECT_LE(1u, Clears("Clear(1, 0, 0, 0, 0, 1, 0)")) << testing::PrintToString(device.CallsNamed("Clear"));
}
} // namespace
