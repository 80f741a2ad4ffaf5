// Render textures on the recording device: creation against the caps, settings refused
// once created, render-target activation and the back buffer, contents operations, the
// surface map and memory accounting, and the stored form (with damaged stored data).
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"

#include <random>

#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"

using namespace render_texture_test;

namespace
{
// Dereferences the surface, so it is meant for a texture that has been created.
const RenderSurfaceBase& Color(const RenderTexture& rt)
{
    return *rt.GetColorSurface();
}
} // namespace

// Each case changes the caps and the texture, then creation is judged by its result, its messages,
// the size left in the texture and the sample count.
TEST_F(RenderTextureTest, CreationFollowsTheCaps)
{
    struct Case
    {
        const char* name;
        void (*configure)(GraphicsCaps& caps, RenderTexture& rt);
        bool created;
        std::vector<std::string> messages;
        // The size is the one after Create, which may have reduced it. Samples are compared for
        // created textures only, so the 0 in the failing rows is a filler.
        int32_t width, height, samples;
    };
    // With a maximum of 1024, 4096 x 2048 is halved twice to 1024 x 512, while 3000 x 2000 is
    // refused and keeps its size. Sample masks have bit n set when n samples are supported, so a
    // request for 8 against bits 1, 2 and 4 ends at 4. The mask table holds colour formats from
    // entry 0, their sRGB forms from 22 and depth formats from 44; both the colour and the depth
    // entry must allow the count, so a depth entry with bits 1 and 2 brings 8 down to 2.
    const Case cases[] = {
        {"plain", [](GraphicsCaps&, RenderTexture&) {}, true, {}, 64, 32, 1},
        {"power-of-two halved to the maximum without a message",
         [](GraphicsCaps&, RenderTexture& rt) { rt.SetWidth(4096), rt.SetHeight(2048); }, true, {}, 1024, 512, 1},
        {"too large and not a power of two",
         [](GraphicsCaps&, RenderTexture& rt) { rt.SetWidth(3000), rt.SetHeight(2000); }, false,
         {"RenderTexture.Create failed: requested size is too large."}, 3000, 2000, 0},
        {"maximum too small",
         [](GraphicsCaps& caps, RenderTexture& rt) { caps.maxRenderTextureSize = 2; }, false,
         {"RenderTexture.Create failed: maxRenderTextureSize is too small"}, 64, 32, 0},
        {"no size", [](GraphicsCaps&, RenderTexture& rt) { rt.SetWidth(0); }, false,
         {"RenderTexture.Create failed: width & height must be larger than 0"}, 0, 32, 0},
        {"cube not square", [](GraphicsCaps&, RenderTexture& rt) { rt.SetDimension(kTexDimCube); }, false,
         {"RenderTexture.Create failed: cube maps must be power of two and width must match height"}, 64, 32, 0},
        {"format unsupported",
         [](GraphicsCaps& caps, RenderTexture& rt) { caps.supportsRenderTextureFormat[5] = 0, rt.SetColorFormat(5); },
         false, {"RenderTexture.Create failed: format unsupported."}, 64, 32, 0},
        {"no non-power-of-two targets",
         [](GraphicsCaps& caps, RenderTexture& rt) { caps.npotRenderTextureSupport = 0, rt.SetWidth(48); }, false,
         {"RenderTexture.Create failed: non-power-of-two sizes not supported."}, 48, 32, 0},
        {"no cube targets",
         [](GraphicsCaps& caps, RenderTexture& rt)
         { caps.hasCubeRenderTextures = 0, rt.SetHeight(64), rt.SetDimension(kTexDimCube); },
         false, {"RenderTexture.Create failed: cubemap not supported."}, 64, 64, 0},
        {"no volume targets",
         [](GraphicsCaps& caps, RenderTexture& rt) { caps.has3DRenderTextures = 0, rt.SetDimension(kTexDim3D); },
         false, {"RenderTexture.Create failed: volume texture not supported."}, 64, 32, 0},
        {"eight samples fall back to the four the format allows",
         [](GraphicsCaps& caps, RenderTexture& rt)
         { caps.supportedSampleCounts[0] = (1 << 1) | (1 << 2) | (1 << 4), rt.SetAntiAliasing(8); },
         true, {}, 64, 32, 4},
        {"the depth format's counts count too",
         [](GraphicsCaps& caps, RenderTexture& rt)
         { caps.supportedSampleCounts[44 + 2] = (1 << 1) | (1 << 2), rt.SetAntiAliasing(8); },
         true, {}, 64, 32, 2},
        {"sRGB takes the sRGB counts",
         [](GraphicsCaps& caps, RenderTexture& rt)
         {
             // Only the sRGB entry of format 0 is limited to one sample; the plain entry still
             // allows 4, so a result of 1 shows which entry was read.
             caps.supportedSampleCounts[22] = 1 << 1;
             rt.SetAntiAliasing(4);
             // The sRGB setter takes effect only in a linear project, so the colour space is
             // switched around it. The texture keeps the flag after the switch back.
             UseColorSpace(1);
             rt.SetSRGBReadWrite(true);
             UseColorSpace(-1);
         },
         true, {}, 64, 32, 1},
        {"without multisampled targets one sample",
         [](GraphicsCaps& caps, RenderTexture& rt) { caps.hasMultisampledRenderTextures = 0, rt.SetAntiAliasing(4); },
         true, {}, 64, 32, 1},
        {"a cube is single-sampled",
         [](GraphicsCaps&, RenderTexture& rt) { rt.SetHeight(64), rt.SetDimension(kTexDimCube), rt.SetAntiAliasing(4); },
         true, {}, 64, 64, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The caps are copied and put back for each case, since otherwise one case's missing
        // feature would make the following ones fail too.
        GraphicsCaps saved = GetGraphicsCaps();
        RenderTexture* rt = NewRenderTexture(64, 32);
        LogCapture log;
        c.configure(GetGraphicsCaps(), *rt);
        EXPECT_EQ(c.created, rt->Create());
        EXPECT_EQ(c.created, rt->IsCreated());
        EXPECT_EQ(log.Messages(), c.messages);
        EXPECT_EQ(c.width, rt->GetWidth());
        EXPECT_EQ(c.height, rt->GetHeight());
        if (c.created)
            EXPECT_EQ(c.samples, Color(*rt).samples);
        else
            EXPECT_EQ(nullptr, rt->GetDepthSurface());
        // Destroyed before the caps go back, so the texture is released under the same caps it was
        // created with.
        DestroyObject(rt);
        GetGraphicsCaps() = saved;
    }
}

// A multisampled texture is drawn into one surface and sampled through another, which is filled by
// a resolve when the target changes. With automatic resolve the one surface does both.
TEST_F(RenderTextureTest, MultisampledTextureResolvesIntoItsOwnSurface)
{
    RenderTexture* rt = NewRenderTexture(64, 64);
    rt->SetAntiAliasing(4);
    ASSERT_TRUE(rt->Create());
    ASSERT_NE(nullptr, rt->GetResolveSurface());
    EXPECT_EQ(0, Color(*rt).textureID.m_ID) << "the multisampled surface is not sampled";
    EXPECT_EQ(rt->GetTextureID(), rt->GetResolveSurface()->textureID);
    EXPECT_NE(0, rt->GetResolveSurface()->flags & kSurfaceCreateResolveTarget);
    EXPECT_EQ(1, rt->GetResolveSurface()->samples);
    // A single-sampled 64 x 64 texture with 4 bytes of colour and 4 of depth per pixel takes 32768
    // bytes. The division drops the remainder, so usage from 131072 up to just under 163840 gives
    // 4 and leaves room for the resolve surface.
    EXPECT_EQ(4, rt->GetMemoryUsage() / GetRenderTextureMemorySize(64, 64, 1, 0, 2, 2, false));

    // Leaving it as target resolves it; a texture with automatic resolve has no second surface.
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    // Selecting the back buffer is what triggers the resolve; no test code asks for it directly.
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(1u, device.CountCalls("ResolveColorSurface"));
    // Set before the second texture is created, because creation decides whether a resolve surface
    // is made.
    GetGraphicsCaps().hasMultisampleAutoResolve = 1;
    RenderTexture* automatic = NewRenderTexture(64, 64);
    automatic->SetAntiAliasing(4);
    ASSERT_TRUE(automatic->Create());
    EXPECT_EQ(nullptr, automatic->GetResolveSurface());
    EXPECT_EQ(automatic->GetTextureID(), Color(*automatic).textureID);
}

// A shadow map needs depth storage, so Create replaces the missing depth format with 16 bits and
// reports it. The texture ID then belongs to the depth surface, and the colour surface is only a
// placeholder.
TEST_F(RenderTextureTest, ShadowmapWithoutDepthGetsASixteenBitDepthSurface)
{
    GetGraphicsCaps().hasShadowMaps = 1;
    RenderTexture* rt = NewRenderTexture(128, 128);
    rt->SetColorFormat(kRTFormatShadowmap);
    rt->SetDepthFormat(kDepthFormatNone);
    rt->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    LogCapture log;
    ASSERT_TRUE(rt->Create());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"RenderTexture.Create: Depth|ShadowMap RenderTexture requested "
                                                       "without a depth buffer. Changing to a 16 bit depth buffer."});
    // Create wrote the replacement into the texture's own settings, so the getter shows it from
    // now on.
    EXPECT_EQ(kDepthFormat16, rt->GetDepthFormat());
    EXPECT_EQ(0, rt->GetShadowSamplingMode());
    EXPECT_EQ(1, rt->GetWrapMode());
    EXPECT_EQ(0, rt->GetAnisoLevel());
    EXPECT_NE(0, Color(*rt).flags & kSurfaceCreateNeverUsed) << "a depth texture has no colour storage";
    EXPECT_EQ(0, Color(*rt).textureID.m_ID);
    EXPECT_EQ(rt->GetTextureID(), rt->GetDepthSurface()->textureID);
    EXPECT_NE(0, rt->GetDepthSurface()->flags & kSurfaceCreateShadowmap);
    // 16384 pixels at 2 bytes of depth each, 32768 in all.
    EXPECT_EQ(128 * 128 * 2, rt->GetMemoryUsage()) << "a native depth texture books no colour bytes";

    // The sampling mode may change on a created shadow map, and on nothing else.
    rt->SetShadowSamplingMode(1);
    EXPECT_EQ(1, rt->GetShadowSamplingMode());
    RenderTexture* color = NewRenderTexture(16, 16);
    color->SetShadowSamplingMode(0);
    // This texture has not been created, so it is its colour format that keeps the mode at 2, not
    // the rule against changing created textures.
    EXPECT_EQ(2, color->GetShadowSamplingMode());
}

// When the device can sample depth, a colour texture has two IDs, one for colour and one for
// depth, and both are entered in the global lookup by ID.
TEST_F(RenderTextureTest, DepthOfAColorTextureIsSampledThroughTheSecondaryID)
{
    GetGraphicsCaps().hasDepthStencilTextures = 1;
    RenderTexture* rt = NewRenderTexture(64, 64);
    ASSERT_TRUE(rt->Create());
    EXPECT_TRUE(rt->IsSecondaryTextureUsed());
    EXPECT_EQ(rt->GetSecondaryTextureID(), rt->GetDepthSurface()->textureID);
    EXPECT_EQ(rt, Texture::FindTextureByID(rt->GetSecondaryTextureID()));
    EXPECT_EQ(rt, Texture::FindTextureByID(rt->GetTextureID()));

    // The cap for depth textures stays on, so this shows that the forbidding cap wins over it.
    GetGraphicsCaps().forbidSampledDepthOfColorRenderTextures = 1;
    RenderTexture* forbidden = NewRenderTexture(64, 64);
    ASSERT_TRUE(forbidden->Create());
    EXPECT_FALSE(forbidden->IsSecondaryTextureUsed());
    EXPECT_EQ(0, forbidden->GetDepthSurface()->textureID.m_ID);

    // Copied out first because the texture cannot be asked once it is destroyed. The lookup must
    // have dropped the ID by then, or it would return a dangling pointer.
    const TextureID secondary = rt->GetSecondaryTextureID();
    DestroyObject(rt);
    EXPECT_EQ(nullptr, Texture::FindTextureByID(secondary));
}

// A created texture's surfaces match its settings, so the setters must report an error and leave
// the value as it was.
TEST_F(RenderTextureTest, SettingsAreRefusedOnceCreated)
{
    struct Case
    {
        void (*set)(RenderTexture& rt);
        const char* message;
    };
    // All values but the last are acceptable in themselves, so the refusal comes from the texture
    // being created. The 3 is wrong in any state and gets the message about the value, not the one
    // about creation, which shows that the value is checked first.
    const Case cases[] = {
        {[](RenderTexture& rt) { rt.SetWidth(8); }, "Setting width of already created render texture is not supported!"},
        {[](RenderTexture& rt) { rt.SetHeight(8); }, "Setting height of already created render texture is not supported!"},
        {[](RenderTexture& rt) { rt.SetAntiAliasing(2); },
         "Setting anti-aliasing of already created render texture is not supported!"},
        {[](RenderTexture& rt) { rt.SetDepthFormat(0); },
         "Setting depth format of already created render texture is not supported!"},
        {[](RenderTexture& rt) { rt.SetColorFormat(2); },
         "Setting color format of already created render texture is not supported!"},
        {[](RenderTexture& rt) { rt.SetMipMap(true); },
         "Setting mipmap mode of already created render texture is not supported!"},
        {[](RenderTexture& rt) { rt.SetGenerateMips(false); },
         "Setting mipmap generation of already created render texture is not supported!"},
        {[](RenderTexture& rt) { rt.SetSRGBReadWrite(true); },
         "Setting sRGB mode of already created render texture is not supported!"},
        {[](RenderTexture& rt) { rt.SetDimension(kTexDimCube); },
         "Setting dimension of already created render texture is not supported!"},
        // Invalid values are refused whether created or not.
        {[](RenderTexture& rt) { rt.SetAntiAliasing(3); }, "Invalid antiAliasing value (must be 1, 2, 4 or 8)"},
    };
    RenderTexture* rt = NewRenderTexture(32, 32);
    ASSERT_TRUE(rt->Create());
    for (const Case& c : cases)
    {
        LogCapture log;
        c.set(*rt);
        // The whole list is compared, so a setter that reported a second error would fail as well.
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.message});
    }
    // Read after all the setters have run, so a refused value that was stored anyway shows up
    // here.
    EXPECT_EQ(32, rt->GetWidth());
    EXPECT_EQ(32, rt->GetHeight());
    EXPECT_EQ(1, rt->GetAntiAliasing());
    EXPECT_EQ(kDepthFormat24, rt->GetDepthFormat());
    EXPECT_EQ(0, rt->GetColorFormat());
    EXPECT_EQ(kTexDim2D, rt->GetDimension());
}

// Before creation the setters accept valid values, but some store something other than what was
// passed or ignore the request, depending on the device and the colour space.
TEST_F(RenderTextureTest, SettersCheckTheirValuesBeforeCreation)
{
    GetGraphicsCaps().hasMipMapRenderTextures = 1;
    RenderTexture* rt = NewRenderTexture(64, 64);
    {
        // The block ends this capture before the later one for warnings starts.
        LogCapture log;
        rt->SetAntiAliasing(3);
        rt->SetDepthFormat(3);
        rt->SetColorFormat(22);
        EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Invalid antiAliasing value (must be 1, 2, 4 or 8)",
                                                          "Invalid DepthBufferFormat!", "Invalid RenderTextureFormat!"}));
    }
    // Each refused value leaves the default in place: one sample, 24-bit depth and format 0.
    EXPECT_EQ(1, rt->GetAntiAliasing());
    EXPECT_EQ(kDepthFormat24, rt->GetDepthFormat());
    EXPECT_EQ(0, rt->GetColorFormat());

    // The device's default format is stored in place of 7; depth formats lose anisotropy.
    rt->SetColorFormat(kRTFormatDefault);
    // The default is looked up when it is set, so the getter returns a concrete format and not the
    // placeholder.
    EXPECT_EQ(device.GetDefaultRTFormat(), rt->GetColorFormat());
    rt->SetColorFormat(1);
    EXPECT_EQ(0, rt->GetAnisoLevel());

    // Mip maps: the count follows the size; manual generation with depth stays automatic.
    rt->SetMipMap(true);
    // 64, 32, 16, 8, 4, 2 and 1 make seven levels.
    EXPECT_EQ(7, rt->GetMipmapCount());
    LogCapture warnings;
    // The texture still has its 24-bit depth format here, which is why manual generation is turned
    // down.
    rt->SetGenerateMips(false);
    EXPECT_TRUE(rt->GetGenerateMips());
    EXPECT_EQ(warnings.Messages(),
              std::vector<std::string>{"Mipmapped RenderTextures with manual mip generation can't have depth buffer"});

    // sRGB only in a linear project.
    UseColorSpace(0);
    rt->SetSRGBReadWrite(true);
    // In gamma space the request is dropped and the flag stays false.
    EXPECT_FALSE(rt->GetSRGBReadWrite());
    UseColorSpace(1);
    rt->SetSRGBReadWrite(true);
    EXPECT_TRUE(rt->GetSRGBReadWrite());
    // The colour space source is global, so the state without settings is put back.
    UseColorSpace(-1);

    // Depth bits as scripts give them.
    for (const auto& [bits, format] : std::vector<std::pair<int, int>>{{-3, 0}, {0, 0}, {16, 1}, {17, 2}, {32, 2}})
    {
        // Zero and negative counts mean no depth, 16 gives format 1 and anything above it format
        // 2, so 17 already gets the deeper buffer.
        rt->SetDepthBits(bits);
        EXPECT_EQ(format, rt->GetDepthFormat()) << bits;
    }
}

// Follows the active target through its changes and checks what goes with it each time: creation
// on demand, the viewport and the projection flip.
TEST_F(RenderTextureTest, ActivationTargetsTheTextureOrTheBackBuffer)
{
    RenderTexture* rt = NewRenderTexture(64, 32);
    EXPECT_FALSE(rt->IsCreated());
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    EXPECT_TRUE(rt->IsCreated()) << "activation creates the texture";
    EXPECT_EQ(rt, RenderTexture::GetActive());
    EXPECT_EQ(RectInt(0, 0, 64, 32), device.GetViewport());
    // The projection is inverted while a texture is the target and goes back to normal with the
    // back buffer.
    EXPECT_TRUE(device.GetInvertProjectionMatrix());

    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(RectInt(0, 0, 320, 240), device.GetViewport()) << "the screen without a rendering camera";
    EXPECT_FALSE(device.GetInvertProjectionMatrix());

    // A camera in the middle of rendering gives the back buffer its rectangle.
    const RectInt camera(10, 20, 100, 50);
    // The hook now has a rectangle, but s_CameraRendering is still false. Asked only for a camera
    // that is rendering it answers no, so the next activation uses the 320 x 240 screen. The
    // pointer refers to a local, and SetUp resets it for the next test.
    s_CameraRect = &camera;
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(RectInt(0, 0, 320, 240), device.GetViewport());
    s_CameraRendering = true;
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(camera, device.GetViewport());

    // Keeping the viewport, and a texture that cannot be created selects the back buffer.
    device.SetViewport(RectInt(1, 2, 3, 4));
    // The odd viewport set just before matches neither the texture nor the screen, so it can only
    // survive if activation leaves it alone.
    ASSERT_TRUE(RenderTexture::SetActive(rt, 0, -1, kRTActivateKeepViewport));
    EXPECT_EQ(RectInt(1, 2, 3, 4), device.GetViewport());
    RenderTexture* broken = NewRenderTexture(0, 0);
    // Creating a texture without a size logs an error, which this capture takes in.
    LogCapture log;
    // The call still succeeds, because the back buffer was selected instead. A caller that needs
    // to know whether its texture became the target has to look at GetActive.
    ASSERT_TRUE(RenderTexture::SetActive(broken));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
}

// The device must not keep drawing into surfaces that are gone, so releasing the active texture
// selects the back buffer. The same has to hold when every texture is released at once.
TEST_F(RenderTextureTest, ReleasingTheActiveTextureReturnsToTheBackBuffer)
{
    RenderTexture* rt = NewRenderTexture(64, 64);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    LogCapture log;
    rt->Release();
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!"});
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    // GetActive reports the texture side only; this checks that the device itself has moved to the
    // back buffer's surface.
    EXPECT_EQ(device.GetBackBufferColorSurface(), device.GetActiveRenderColorSurface(0));

    // After a context loss every texture is released and made again on next use.
    RenderTexture* other = NewRenderTexture(16, 16);
    ASSERT_TRUE(other->Create());
    // The texture released above is usable again: activation creates it anew, so ReleaseAll meets
    // one active and one inactive texture.
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_FALSE(other->IsCreated());
    EXPECT_EQ(0, RenderTexture::GetTotalCreatedMemorySize());
    // There is no Create call here, as activation makes the texture again by itself.
    ASSERT_TRUE(RenderTexture::SetActive(other));
    EXPECT_TRUE(other->IsCreated());
}

// The flags choose which kinds of resource are handled after a loss. Ordinary textures are
// uploaded again at once, while render textures are only released and wait for their next use.
TEST_F(RenderTextureTest, ContextLossReloadsWhatTheFlagsAsk)
{
    Texture2D* texture = NewFilledTexture(4, 4, kTexFormatRGBA32);
    // The first upload happens before the calls are cleared, so only uploads made by a reload are
    // counted.
    texture->UpdateImageData();
    RenderTexture* rt = NewRenderTexture(16, 16);
    ASSERT_TRUE(rt->Create());
    device.ClearCalls();
    LogCapture log;
    // Render textures only: released, to be made again on next use; nothing uploads.
    device.ReloadResourcesAfterContextLoss(GfxDevice::kReloadRenderTextures);
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_TRUE(Calls("UploadTexture2D").empty());
    EXPECT_TRUE(log.Messages().empty());

    // Every flag: the texture's data goes up again, shaders cannot be reloaded here.
    ASSERT_TRUE(rt->Create());
    device.ReloadResourcesAfterContextLoss(GfxDevice::kReloadTextures | GfxDevice::kReloadShaders |
                                           GfxDevice::kReloadRenderTextures);
    // The record was not cleared between the two reloads, so a total of one also confirms that the
    // first uploaded nothing.
    EXPECT_EQ(1u, Calls("UploadTexture2D").size());
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ((std::vector<std::string>{"Cannot reload shaders on this platform"}), log.Messages());
}

// Activation of a volume texture is refused outright, unlike that of a texture that cannot be
// created, which falls back to the back buffer and succeeds.
TEST_F(RenderTextureTest, VolumeTexturesCannotBeTargetsAndSayItOnce)
{
    GetGraphicsCaps().has3DTextures = 1;
    RenderTexture* rt = NewRenderTexture(16, 16);
    rt->SetDimension(kTexDim3D);
    rt->SetVolumeDepth(4);
    LogCapture log;
    EXPECT_FALSE(RenderTexture::SetActive(rt));
    // The second refusal returns false as well but adds no message; a repeated attempt every frame
    // would otherwise fill the log.
    EXPECT_FALSE(RenderTexture::SetActive(rt));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"3D RenderTexture cannot be set as active render target"});
    // Colour counts all four slices, 16 x 16 x 4 x 4 = 4096 bytes, but depth only one, 1024 bytes.
    EXPECT_EQ(16 * 16 * 4 * 4 + 16 * 16 * 4, GetRenderTextureMemorySize(16, 16, 4, 0, 2, kTexDim3D, false));
}

// Load and store actions put on a surface are meant for the next activation only, and the mip
// level and face asked for are passed on to the device.
TEST_F(RenderTextureTest, TargetFlagsReachTheDeviceSetup)
{
    RenderTexture* rt = NewRenderTexture(64, 64);
    ASSERT_TRUE(rt->Create());
    RenderSurfaceBase* color = rt->GetColorSurface();
    // Both actions are set to non-zero values, so the zeros read after activation show that they
    // were reset.
    color->loadAction = kRenderBufferClear;
    color->storeAction = 1;
    ASSERT_TRUE(RenderTexture::SetActive(rt, 3, 2, kRTActivateColorDontLoad | kRTActivatePassToDevice));
    EXPECT_EQ(0, color->loadAction) << "the surface's actions are used once";
    EXPECT_EQ(0, color->storeAction);
    // Level 3 was asked for and becomes 0, while face 2 arrives unchanged. The last call is taken
    // because earlier ones may have been recorded too.
    EXPECT_EQ(device.CallsNamed("SetRenderTargets").back(), "SetRenderTargets(1, ptr, ptr, 0, 2)")
        << "a texture without mip maps renders into level 0";
}

// The rectangle is cut to the 64 x 32 texture before anything is copied, and a rectangle that
// misses it altogether copies nothing.
TEST_F(RenderTextureTest, GrabPixelsClipsToTheTexture)
{
    struct Case
    {
        int32_t x, y, width, height;
        const char* copy; // null: nothing copied
    };
    // The first row spans -10 to 90 across and is cut to 0 to 64. The second spans -4 to 6 down
    // and keeps 6 rows from 0. The third loses everything below row 32. The last ends at -10, so
    // nothing of it is left.
    const Case cases[] = {
        {-10, 0, 100, 20, "CopyTargetIntoRenderTexture(ptr, 0, 0, 64, 20)"},
        {5, -4, 10, 10, "CopyTargetIntoRenderTexture(ptr, 5, 0, 10, 6)"},
        {0, 0, 10, 500, "CopyTargetIntoRenderTexture(ptr, 0, 0, 10, 32)"},
        {-20, 0, 10, 10, nullptr},
    };
    RenderTexture* rt = NewRenderTexture(64, 32);
    for (const Case& c : cases)
    {
        device.ClearCalls();
        RenderTexture::GrabPixels(rt, c.x, c.y, c.width, c.height);
        // No Create call comes before this, so the first grab has to create the texture by itself.
        EXPECT_TRUE(rt->IsCreated());
        const std::vector<std::string> copies = device.CallsNamed("CopyTargetIntoRenderTexture");
        EXPECT_EQ(copies, c.copy != nullptr ? std::vector<std::string>{c.copy} : std::vector<std::string>{});
    }
}

// The calls are not cleared between steps, so each discard count includes those before it.
TEST_F(RenderTextureTest, DiscardResolveAndTexelSign)
{
    RenderTexture* rt = NewRenderTexture(64, 32);
    rt->DiscardContents();
    EXPECT_EQ(0u, device.CountCalls("DiscardContents")) << "nothing to discard before creation";
    ASSERT_TRUE(rt->Create());
    // Colour without depth adds one call, and the member function below discards both surfaces,
    // which brings the count to 1 + 2 = 3.
    RenderTexture::DiscardContents(rt, true, false);
    EXPECT_EQ(1u, device.CountCalls("DiscardContents"));
    rt->DiscardContents();
    EXPECT_EQ(3u, device.CountCalls("DiscardContents"));
    // Null stands for the back buffer and adds two more, giving 5.
    RenderTexture::DiscardContents(nullptr, true, true);
    EXPECT_EQ(5u, device.CountCalls("DiscardContents")) << "the back buffer's two surfaces";

    RenderTexture::ResolveAntiAliasedSurface(rt);
    EXPECT_EQ(0u, device.CountCalls("ResolveColorSurface")) << "a single-sampled texture has nothing to resolve";

    RenderTexture::SetVerticalTexelSizeSign(rt, false);
    // The size of a texel is one over the height of 32, and only the sign depends on the flag.
    EXPECT_FLOAT_EQ(-1.0f / 32.0f, rt->GetTexelSizeY());
    RenderTexture::SetVerticalTexelSizeSign(rt, true);
    EXPECT_FLOAT_EQ(1.0f / 32.0f, rt->GetTexelSizeY());
    GetGraphicsCaps().renderTexturesNeedNoFlip = 1;
    // On a device whose render textures need no flip, the request for a negative sign is ignored.
    RenderTexture::SetVerticalTexelSizeSign(rt, false);
    EXPECT_FLOAT_EQ(1.0f / 32.0f, rt->GetTexelSizeY());
}

// While a texture exists its drawing surfaces can be looked up, and its bytes are part of the
// global total. Destruction has to undo both and tell the hooks.
TEST_F(RenderTextureTest, SurfacesMapBackToTheirTextureWhileCreated)
{
    RenderTexture* rt = NewRenderTexture(64, 64);
    // Multisampling gives the texture a third surface, the resolve surface, which matters for the
    // lookup and for the order of the notices below.
    rt->SetAntiAliasing(2);
    ASSERT_TRUE(rt->Create());
    EXPECT_EQ(rt, RenderTexture::FindBySurface(rt->GetColorSurface()));
    EXPECT_EQ(rt, RenderTexture::FindBySurface(rt->GetDepthSurface()));
    EXPECT_EQ(nullptr, RenderTexture::FindBySurface(rt->GetResolveSurface())) << "the resolve surface is not entered";
    // Kept as a key for the lookup after destruction, when it must no longer be dereferenced.
    const RenderSurfaceBase* color = rt->GetColorSurface();
    const int64_t booked = RenderTexture::GetTotalCreatedMemorySize();
    // This is the only created texture, so the total equals its own usage.
    EXPECT_EQ(rt->GetMemoryUsage(), booked);
    EXPECT_EQ(booked, rt->GetCreatedMemorySize());

    // The cameras are told about each surface and about the texture.
    static std::vector<std::string> s_Told;
    // The list is static because the hook lambdas capture nothing, and a static keeps its contents
    // if the test is repeated in one process.
    s_Told.clear();
    // Starting from the installed hooks keeps the screen size and camera hooks while the two
    // notices are added. TearDown removes them again.
    RenderTextureHooks hooks = GetRenderTextureHooks();
    hooks.onRenderSurfaceDestroyed = [](RenderSurfaceBase* surface, Object* texture)
    { s_Told.push_back(surface->isColor ? "colour" : "depth"); };
    hooks.onRenderTextureDestroyed = [](Object&) { s_Told.push_back("texture"); };
    SetRenderTextureHooks(hooks);
    DestroyObject(rt);
    // The first two are the multisampled and the resolve colour surfaces. The texture comes last,
    // so a listener hears of each surface before the object that owned it.
    EXPECT_EQ(s_Told, (std::vector<std::string>{"colour", "colour", "depth", "texture"}));
    EXPECT_EQ(nullptr, RenderTexture::FindBySurface(color));
    EXPECT_EQ(0, RenderTexture::GetTotalCreatedMemorySize());
}

// The account works from plain numbers and needs no texture, so sizes that could not be created
// can be tried as well.
TEST_F(RenderTextureTest, MemorySizeByFormatDimensionAndMips)
{
    struct Case
    {
        int32_t width, height, volumeDepth, colorFormat, depthFormat, dimension;
        bool mipMap;
        bool mipTargets;
        int32_t expected;
    };
    // Bytes per pixel add up by format: 4 for colour format 0 plus 4 for depth format 2 make 8,
    // and 16 for format 11 plus 2 for depth format 1 make 18. A cube counts six faces. Mip maps
    // add a third, 16384 + 5461 = 21845, but only when the device can render to them. Unknown
    // formats count nothing, and sums too large for 32 bits stop at 0x7FFFFFFF.
    const Case cases[] = {
        {256, 256, 1, 0, 2, 2, false, false, 256 * 256 * 8},
        {256, 256, 1, 2, 0, 2, false, false, 256 * 256 * 8},
        {64, 64, 1, 11, 1, 2, false, false, 64 * 64 * 18},
        {64, 64, 1, 0, 0, 4, false, false, 64 * 64 * 4 * 6},
        {64, 64, 1, 0, 0, 2, true, false, 64 * 64 * 4},
        {64, 64, 1, 0, 0, 2, true, true, 64 * 64 * 4 + 64 * 64 * 4 / 3},
        {64, 64, 1, 16, 0, 2, false, false, 64 * 64},
        // Stored sizes can be anything: the account saturates.
        {65535, 65535, 1, 11, 2, 4, true, true, 0x7FFFFFFF},
        // The largest sizes of every dimension: no step of the account may overflow.
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 11, 2, 3, true, true, 0x7FFFFFFF},
        {0x7FFFFFFF, 0x7FFFFFFF, 1, 11, 2, 4, true, true, 0x7FFFFFFF},
        {8, 8, 1, 999, 7, 2, false, false, 0},
    };
    for (const Case& c : cases)
    {
        // The cap is read when the size is computed, so it has to be set before each call.
        GetGraphicsCaps().hasMipMapRenderTextures = c.mipTargets;
        EXPECT_EQ(c.expected, GetRenderTextureMemorySize(c.width, c.height, c.volumeDepth, c.colorFormat,
                                                         c.depthFormat, c.dimension, c.mipMap))
            << c.width << "x" << c.height << " format " << c.colorFormat;
    }
}

// Binding a texture for a pass must override the scale and offset that an earlier binding left
// under the same name.
TEST_F(RenderTextureTest, PassTextureHasUnitScaleAndNoOffset)
{
    ShaderPassContext context;
    RenderTexture* rt = NewRenderTexture(32, 16);
    const FastPropertyName name = GetPropertyNameID("_GrabTexture");
    // Scale and offset get values that differ from 1 and 0, so the checks below can only pass if
    // SetPassTexture replaces them.
    context.properties.SetTextureWithScaleOffset(name, rt, Vector2f(2.0f, 3.0f), Vector2f(0.5f, 0.25f));
    SetPassTexture(rt, name, context);
    const int32_t offset = context.properties.FindTexture(name);
    // A negative offset means the name was not found, and the lookups below would then use it as
    // an index, so the test stops here.
    ASSERT_GE(offset, 0);
    const TexEnv& env = context.properties.GetTexEnvAtOffset(offset);
    EXPECT_EQ(rt->GetTextureID().m_ID, env.textureID);
    // The scale is in x and y and the offset in z and w.
    const Vector4f st = context.properties.GetVectorAtOffset(env.scaleOffsetOffset);
    EXPECT_EQ(1.0f, st.x);
    EXPECT_EQ(1.0f, st.y);
    EXPECT_EQ(0.0f, st.z);
    EXPECT_EQ(0.0f, st.w);
}

// Reading alone takes the stored values as they are; waking the texture brings them into a usable
// state. The test covers a clean round trip first and then values that contradict each other.
TEST_F(RenderTextureTest, StoredFormRoundTripsAndIsNormalisedWhenWoken)
{
    RenderTexture* original = NewRenderTexture(100, 50, "stored");
    original->SetAntiAliasing(4);
    original->SetDepthFormat(kDepthFormat16);
    original->SetColorFormat(2);
    original->SetFilterMode(2);
    const dynamic_array<uint8_t> bytes = WriteFields(*original);

    RenderTexture* read = CreateRenderTexture();
    ASSERT_TRUE(ReadFields(*read, bytes));
    read->AwakeAfterLoad(0);
    EXPECT_STREQ("stored", read->GetName());
    EXPECT_EQ(100, read->GetWidth());
    EXPECT_EQ(50, read->GetHeight());
    EXPECT_EQ(4, read->GetAntiAliasing());
    EXPECT_EQ(kDepthFormat16, read->GetDepthFormat());
    EXPECT_EQ(2, read->GetColorFormat());
    EXPECT_EQ(2, read->GetFilterMode());
    // No wrap mode was set on the original; 100 x 50 is not a power of two, so the mode ends up as
    // clamp.
    EXPECT_EQ(1, read->GetWrapMode());
    // Only the length is compared, so this catches a field that is added or lost, not one whose
    // value changed.
    EXPECT_EQ(bytes.size(), WriteFields(*read).size());

    // Values no setter lets through are normalised when the texture wakes.
    RenderTexture* odd = CreateRenderTexture();
    ASSERT_TRUE(ReadFields(*odd, bytes));
    // The size is still 100 x 50 at this point. Waking takes the width for both sides, so the
    // height goes from 50 to 100.
    odd->SetDimension(kTexDimCube);
    // Written straight into the settings, past the setter, the way stored data would bring it in.
    odd->GetSettings().m_WrapMode = 0;
    odd->AwakeAfterLoad(0);
    EXPECT_EQ(100, odd->GetHeight()) << "a cube is square";
    EXPECT_EQ(1, odd->GetWrapMode()) << "non-power-of-two sizes clamp";
}

// Takes a good stored form, damages it in up to four places, and puts the result through loading,
// waking, activation, grabbing and destruction. Apart from the final balance nothing is compared;
// the point is that each round runs to its end.
TEST_F(RenderTextureTest, RandomlyDamagedStoredFormsLoadSafely)
{
    // The seed is fixed, so every run damages the same bytes and a failing round can be repeated.
    std::mt19937 random(20261217);
    RenderTexture* source = NewRenderTexture(64, 32, "damaged");
    source->SetAntiAliasing(2);
    const dynamic_array<uint8_t> good = WriteFields(*source);
    GetGraphicsCaps().hasDepthStencilTextures = 1;
    // A low maximum keeps the textures small, since damaged sizes are either halved to 256 or
    // refused.
    GetGraphicsCaps().maxRenderTextureSize = 256;
    for (int round = 0; round < 400; ++round)
    {
        dynamic_array<uint8_t> bytes(good);
        const int mutations = 1 + static_cast<int>(random() % 4);
        // A truncation can leave no bytes at all, and the modulo below would then divide by zero.
        for (int m = 0; m < mutations && !bytes.empty(); ++m)
        {
            const size_t at = random() % bytes.size();
            switch (random() % 4)
            {
            case 0:
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 2:
                if (at + 4 <= bytes.size())
                {
                    // Minus one, the largest signed value, 65536 and a random number: values
                    // likely to upset a size, a count or an index.
                    const uint32_t values[4] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, static_cast<uint32_t>(random())};
                    // The position is rounded down to a multiple of four so that a whole field is
                    // hit: 7 becomes 4 and bytes 4 to 7 are replaced. Rounding only moves it down,
                    // so the bounds check above still holds.
                    std::memcpy(bytes.data() + (at & ~size_t(3)), &values[random() % 4], 4);
                }
                break;
            default:
                // Cuts the data off at this position, possibly at 0, as a file that ends too early
                // would.
                bytes.resize(at);
                break;
            }
        }
        LogCapture quiet;
        RenderTexture* read = CreateRenderTexture();
        // The result is ignored on purpose: even after a failed read the object must be fit to be
        // woken, used and destroyed.
        ReadFields(*read, bytes);
        read->AwakeAfterLoad(0);
        // Success does not mean that this texture is the target, as a failed creation selects the
        // back buffer. The grab has to cope with both, and its rectangle reaches beyond the
        // texture on every side.
        if (RenderTexture::SetActive(read))
            RenderTexture::GrabPixels(read, -3, -3, 1000, 1000);
        read->GetMemoryUsage();
        // Without this, destroying the texture would release the active target.
        RenderTexture::SetActive(nullptr);
        DestroyObject(read);
    }
    // The source was never created, so anything left over here would come from a round that did
    // not give back what it had booked.
    EXPECT_EQ(0, RenderTexture::GetTotalCreatedMemorySize());
}
