// The temporary render-texture pool: matching, reuse order, names, the camera-size rule,
// refusals, ageing and release.
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"

#include "Runtime/Graphics/TempRenderTexturePool.h"

using namespace render_texture_test;

namespace
{
// Drives one pool, owned by the fixture, through requests, returns, ageing and release, and judges
// it by pointer identity, instance ids and the calls the recording device noted. The Get helper
// fixes the depth and colour formats, so tests that vary those call the pool directly. A texture
// handed out stays in use until it is returned; from then on it can be handed out again or age
// out. Tests that expect a texture to be destroyed take its id first, because the pointer can't be
// read afterwards and only the id can still be looked up.
class TempRenderTexturePoolTest : public RenderTextureTest
{
protected:
    RenderTexture* Get(int32_t width, int32_t height, uint32_t flags = 0, int32_t readWrite = 0, int32_t samples = 1)
    {
        return pool.GetTempBuffer(width, height, kDepthFormat24, kRTFormatDefault, flags, readWrite, samples);
    }
    static bool Exists(int32_t instanceID) { return FindObjectInMap(instanceID) != nullptr; }

    void TearDown() override
    {
        // The pool's textures go before the base fixture is torn down, so they are destroyed while
        // its set-up is still in place.
        pool.ReleaseAll();
        RenderTextureTest::TearDown();
    }

    TempRenderTexturePool pool;
};
} // namespace

TEST_F(TempRenderTexturePoolTest, ReturnedTexturesAreReusedOldestFirst)
{
    RenderTexture* first = Get(64, 64);
    RenderTexture* second = Get(64, 64);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(first, second);
    EXPECT_STREQ("TempBuffer 1 64x64", first->GetName());
    EXPECT_STREQ("TempBuffer 2 64x64", second->GetName());
    EXPECT_EQ(61u, first->GetHideFlags());
    EXPECT_TRUE(first->IsCreated());
    EXPECT_EQ(device.GetDefaultRTFormat(), first->GetColorFormat());

    pool.ReleaseTempBuffer(first);
    pool.ReleaseTempBuffer(second);
    // Both free textures match this request, so only the order of their return decides which one
    // comes back.
    EXPECT_EQ(first, Get(64, 64)) << "the texture returned first";
    EXPECT_EQ(second, Get(64, 64));
    EXPECT_EQ(2, pool.GetCreatedCount());

    // Any differing field makes a new texture.
    pool.ReleaseTempBuffer(first);
    RenderTexture* other = pool.GetTempBuffer(64, 64, kDepthFormat16, kRTFormatDefault, 0, 0, 1);
    EXPECT_NE(first, other);
    // The number counts textures made, not requests: the two reuses above left it at 2, so this
    // one is number 3.
    EXPECT_STREQ("TempBuffer 3 64x64", other->GetName());
    // The first texture is still free here, so a flag or sample count left out of the match would
    // hand it back. The last request shows that it really was available.
    EXPECT_NE(first, Get(64, 64, kTempBufferDepthSurfaceFlag));
    EXPECT_NE(first, Get(64, 64, 0, 0, 2));
    EXPECT_EQ(first, Get(64, 64));
}

TEST_F(TempRenderTexturePoolTest, ReuseResetsSamplerSettingsAndHonoursDeferredCreation)
{
    RenderTexture* deferred = Get(32, 32, kTempBufferDeferredCreate);
    EXPECT_FALSE(deferred->IsCreated()) << "made on the device on first use";
    EXPECT_TRUE(deferred->GetCreatedFromScript());
    // Created by hand, so that the reuse below meets a texture that already has its surfaces on
    // the device.
    ASSERT_TRUE(deferred->Create());
    // Each value differs from what a reuse must restore (1, 1 and 0), so a setting that is not
    // reset shows up.
    deferred->SetFilterMode(2);
    deferred->SetWrapMode(0);
    deferred->SetAnisoLevel(9);
    pool.ReleaseTempBuffer(deferred);
    device.ClearCalls();
    ASSERT_EQ(deferred, Get(32, 32, kTempBufferDeferredCreate));
    EXPECT_EQ(1, deferred->GetFilterMode());
    EXPECT_EQ(1, deferred->GetWrapMode());
    EXPECT_EQ(0, deferred->GetAnisoLevel());
    EXPECT_EQ(2u, device.CountCalls("DiscardContents")) << "colour and depth of the reused texture";

    pool.ReleaseTempBuffer(deferred);
    device.ClearCalls();
    // The deferred flag takes no part in matching, so the same texture comes back. The
    // created-from-script mark follows the new request, and without the flag nothing is discarded.
    ASSERT_EQ(deferred, Get(32, 32));
    EXPECT_FALSE(deferred->GetCreatedFromScript());
    EXPECT_EQ(0u, device.CountCalls("DiscardContents"));
}

TEST_F(TempRenderTexturePoolTest, SidesBelowOneComeFromTheCurrentCamera)
{
    EXPECT_EQ(nullptr, Get(-2, 0)) << "no camera";
    const RectInt camera(0, 0, 1280, 720);
    s_CameraRect = &camera;
    // Large enough for the 1280 side, so the size limit does not decide any of the cases.
    GetGraphicsCaps().maxRenderTextureSize = 2048;
    struct Case
    {
        int32_t width, height, expectedWidth, expectedHeight;
    };
    // One side below one makes both sides come from the camera. A negative side divides: -2 gives
    // 1280 / 2 = 640 and -4 gives 720 / 4 = 180, while 0 gives the full side. The 100 in {100, 0}
    // is not kept as a width either; it yields the full 1280.
    const Case cases[] = {{-2, 0, 640, 720}, {0, -4, 1280, 180}, {100, 0, 1280, 720}, {0, 0, 1280, 720}};
    for (const Case& c : cases)
    {
        RenderTexture* rt = Get(c.width, c.height);
        ASSERT_NE(nullptr, rt);
        EXPECT_EQ(c.expectedWidth, rt->GetWidth()) << c.width << "x" << c.height;
        EXPECT_EQ(c.expectedHeight, rt->GetHeight()) << c.width << "x" << c.height;
    }
    EXPECT_EQ(nullptr, Get(0, 0, kTempBufferCube)) << "a cube needs its size";
}

TEST_F(TempRenderTexturePoolTest, InvalidRequestsGiveNullSilently)
{
    LogCapture log;
    // A cube needs square power-of-two faces: 100 is no power of two and 64 x 32 is not square.
    // Three samples are refused for a flat texture as well. None of these requests may raise the
    // count of created textures.
    EXPECT_EQ(nullptr, Get(100, 100, kTempBufferCube));
    EXPECT_EQ(nullptr, Get(64, 32, kTempBufferCube));
    EXPECT_EQ(nullptr, Get(64, 64, 0, 0, 3));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
    EXPECT_EQ(0, pool.GetCreatedCount());
    RenderTexture* cube = Get(64, 64, kTempBufferCube);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(kTexDimCube, cube->GetDimension());
}

TEST_F(TempRenderTexturePoolTest, ColorSpaceDecidesSRGBMatching)
{
    UseColorSpace(0);
    RenderTexture* linear = Get(16, 16, 0, 1);
    pool.ReleaseTempBuffer(linear);
    EXPECT_EQ(linear, Get(16, 16, 0, 0)) << "in a gamma project both requests are not sRGB";
    pool.ReleaseTempBuffer(linear);

    UseColorSpace(1);
    RenderTexture* sRGB = Get(16, 16, 0, 0);
    EXPECT_NE(linear, sRGB);
    EXPECT_TRUE(sRGB->GetSRGBReadWrite());
    // This texture was made in the gamma project, yet it matches now. The comparison uses the
    // resulting sRGB state, not the readWrite value: in linear space 1 means not sRGB, which is
    // what the texture already is.
    EXPECT_EQ(linear, Get(16, 16, 0, 1));
    RenderTexture* hdr = pool.GetTempBuffer(16, 16, kDepthFormat24, kRTFormatDefaultHDR, 0, 0, 1);
    EXPECT_FALSE(hdr->GetSRGBReadWrite()) << "the default HDR format is never sRGB";
}

TEST_F(TempRenderTexturePoolTest, ReturnedTexturesAgeOutAfterFifteenFrames)
{
    // Frames that pass before the texture exists must not count towards its age.
    for (int frame = 0; frame < 10; ++frame)
        pool.AgeTempBuffers(15);
    RenderTexture* kept = Get(8, 8);
    const int32_t id = kept->GetInstanceID();
    pool.ReleaseTempBuffer(kept);
    // Age is the distance from the frame of return. Returned in frame n, the texture is 15 frames
    // old at n + 15, which is not over the limit; at n + 16 it is, and it goes.
    for (int step = 0; step < 15; ++step)
        pool.AgeTempBuffers(15);
    EXPECT_TRUE(Exists(id)) << "15 steps after its return it is still there";
    EXPECT_EQ(1u, pool.GetFreeCount());
    pool.AgeTempBuffers(15);
    EXPECT_FALSE(Exists(id)) << "destroyed at the 16th";
    EXPECT_EQ(0u, pool.GetFreeCount());

    // A texture destroyed by someone else never matches and ages out.
    RenderTexture* gone = Get(8, 8);
    const int32_t goneID = gone->GetInstanceID();
    pool.ReleaseTempBuffer(gone);
    // The pool still holds an entry for this texture. The entry must neither be handed out nor
    // stay in the free list for good.
    DestroyObject(gone);
    RenderTexture* fresh = Get(8, 8);
    EXPECT_NE(goneID, fresh->GetInstanceID());
    for (int step = 0; step < 16; ++step)
        pool.AgeTempBuffers(15);
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_TRUE(Exists(fresh->GetInstanceID())) << "a texture still lent out is not aged";
}

TEST_F(TempRenderTexturePoolTest, ForeignAndDoubleReleasesAreRefused)
{
    RenderTexture* foreign = NewRenderTexture(8, 8);
    RenderTexture* lent = Get(8, 8);
    pool.ReleaseTempBuffer(lent);
    LogCapture log;
    // Three calls, two messages: one for the texture the pool never made and one for the second
    // return. The null release adds none.
    pool.ReleaseTempBuffer(foreign);
    pool.ReleaseTempBuffer(lent);
    pool.ReleaseTempBuffer(nullptr);
    const std::string message = "Attempting to release RenderTexture that were not gotten as a temp buffer";
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{message, message}));
    // The second return did not list the texture twice, which would have let two callers get the
    // same one. The foreign texture was not taken in either.
    EXPECT_EQ(1u, pool.GetFreeCount());
    EXPECT_STREQ("rt", foreign->GetName());
}

TEST_F(TempRenderTexturePoolTest, ReleaseAllDestroysEveryTextureItKnows)
{
    // Never returned, so it is still in use when everything is released. ReleaseAll destroys such
    // textures too, and pointers that callers still hold become invalid.
    const int32_t lent = Get(8, 8)->GetInstanceID();
    RenderTexture* returned = Get(16, 16);
    const int32_t returnedID = returned->GetInstanceID();
    pool.ReleaseTempBuffer(returned);
    pool.ReleaseAll();
    EXPECT_FALSE(Exists(lent));
    EXPECT_FALSE(Exists(returnedID));
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_EQ(0u, pool.GetInUseCount());
    // The total is kept for the whole class, so zero means that no render texture still accounts
    // for device memory.
    EXPECT_EQ(0, RenderTexture::GetTotalCreatedMemorySize());
}

TEST_F(TempRenderTexturePoolTest, TheProgramPoolLivesBetweenCreateAndDestroy)
{
    // There is no pool until it is created, so the getter has to be checked for null outside that
    // span.
    EXPECT_EQ(nullptr, GetTempRenderTexturePoolPtr());
    CreateTempRenderTexturePool();
    TempRenderTexturePool* program = GetTempRenderTexturePoolPtr();
    ASSERT_NE(nullptr, program);
    const int32_t id = program->GetTempBuffer(8, 8, 0, 0, 0, 0, 1)->GetInstanceID();
    DestroyTempRenderTexturePool();
    EXPECT_EQ(nullptr, GetTempRenderTexturePoolPtr());
    EXPECT_FALSE(Exists(id)) << "its textures go with it";
}

// After a scene woke: every returned texture not asked for in this frame goes, without
// the pool starting a frame of its own.
TEST_F(TempRenderTexturePoolTest, ReleasingUnusedTexturesKeepsThoseOfThisFrame)
{
    RenderTexture* older = Get(64, 64);
    RenderTexture* recent = Get(32, 32);
    const int32_t olderID = older->GetInstanceID();
    const int32_t recentID = recent->GetInstanceID();
    pool.ReleaseTempBuffer(older);
    // Nothing is old enough to go at a limit of 15; the call only moves the pool on by one frame.
    pool.AgeTempBuffers(15); // older was last used one frame ago
    pool.ReleaseTempBuffer(recent);
    const int32_t frame = pool.GetFrameNumber();
    // With a limit of 0, the older texture is 1 frame old and goes. The recent one was returned in
    // this very frame, is 0 frames old and stays, although both were requested in the same earlier
    // frame.
    pool.ReleaseUnusedTemporaryTextures(0);
    EXPECT_FALSE(Exists(olderID));
    EXPECT_TRUE(Exists(recentID));
    EXPECT_EQ(1u, pool.GetFreeCount());
    EXPECT_EQ(frame, pool.GetFrameNumber());
}
