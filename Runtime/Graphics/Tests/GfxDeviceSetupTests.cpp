// Device start-up: InitializeGfxDevice, the real-device factory and the global accessors,
// over the recording device.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/TextureIdMap.h"

namespace gfx_device_setup_test
{
// The start-up steps in the order they ran. It and the values below are globals because the hooks
// are free functions without a parameter that could carry a test's state.
std::vector<std::string> gJournal;
int32_t gSelectedAPI = kShellRenderingAPIOpenGLES3;
int32_t gDestroyed = 0;
uint32_t gClientFlags = 0;
GfxDeviceRenderer gClientRenderer = kGfxRendererNull;

// Counts destructions, so a test can tell that a device was freed and not merely dropped.
class CountedDevice : public RecordingGfxDevice
{
public:
    ~CountedDevice() override { ++gDestroyed; }
};

// Allocated under kMemGfxDevice, the label the tests pass to TALVO_DELETE when they free a device
// themselves.
GfxThreadableDevice* NewJournaledDevice()
{
    gJournal.push_back("create");
    return TALVO_NEW(CountedDevice, kMemGfxDevice)();
}

// Makes a device whose initialisation reports failure. It leaves no journal entry, so a failed
// start-up shows just "callbacks".
GfxThreadableDevice* NewFailingDevice()
{
    CountedDevice* device = TALVO_NEW(CountedDevice, kMemGfxDevice)();
    device->initResult = false;
    return device;
}

// Sets the renderer on the device itself. It is a plain recording device, so its destruction does
// not show in gDestroyed.
GfxDevice* NewMetalDevice()
{
    gJournal.push_back("metal");
    RecordingGfxDevice* device = TALVO_NEW(RecordingGfxDevice, kMemGfxDevice)();
    device->SetRenderer(kGfxRendererMetal);
    return device;
}

// Replaces the platform, the back ends and the caps, which are global, and puts defaults back
// afterwards so that no test sees another's settings.
class GfxDeviceSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gJournal.clear();
        gSelectedAPI = kShellRenderingAPIOpenGLES3;
        gDestroyed = 0;
        gClientFlags = 0;
        GfxDevicePlatform platform;
        // Reads the global at each call, so a test can change gSelectedAPI later without
        // installing the platform again.
        platform.selectedRenderingAPI = [] { return gSelectedAPI; };
        platform.physicalMemoryMB = [] { return 1024; };
        SetGfxDevicePlatform(platform);
        GfxDeviceBackEnds backEnds;
        backEnds.newDeviceGLES = &NewJournaledDevice;
        backEnds.createDeviceMetal = &NewMetalDevice;
        SetGfxDeviceBackEnds(backEnds);
        GetEngineEventCallbacks().gfxDeviceCreation.Register(&OnCreation);
        ResetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        // Set after the reset, which would wipe them, and before start-up, whose adjustment of the
        // caps is expected to turn deferred lighting on from them.
        caps.shaderCaps = 30;
        caps.hasRenderTextures = 1;
        caps.supportsRenderTextureFormat[kRTFormatDepth] = 1;
        caps.hasStencilWithDepthTextures = 1;
        caps.deferredLightingFlag = 1;
    }
    void TearDown() override
    {
        // SetUp registers the callback for each test; left in place, it could add a second
        // "callbacks" entry to the next test's journal.
        GetEngineEventCallbacks().gfxDeviceCreation.Unregister(&OnCreation);
        // Comes before the back ends and the platform are replaced. It also runs after tests that
        // made no device or have already shut theirs down.
        ShutdownGfxDevice();
        SetGfxDeviceBackEnds(GfxDeviceBackEnds());
        SetGfxDevicePlatform(GfxDevicePlatform());
        ResetGraphicsCaps();
    }
    static void OnCreation() { gJournal.push_back("callbacks"); }
};

TEST_F(GfxDeviceSetupTest, InitializeRunsItsStepsInOrderAndMakesTheDeviceCurrent)
{
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(device, PeekGfxDevice());
    EXPECT_EQ(&GetRealGfxDevice(), device) << "without a registered real device the current one answers";
    // The callbacks run before the back end is asked for a device.
    EXPECT_EQ((std::vector<std::string>{"callbacks", "create"}), gJournal);
    // By the end the caps are adjusted, the identifier map is made and the back buffer is
    // the one target.
    EXPECT_NE(0, GetGraphicsCaps().supportsDeferredLighting);
    EXPECT_TRUE(TextureIdMap::IsInitialized());
    // The cast holds because the OpenGL ES back end installed by SetUp makes a CountedDevice,
    // which derives from the recording device.
    RecordingGfxDevice* recording = static_cast<RecordingGfxDevice*>(device);
    EXPECT_EQ(1u, recording->CountCalls("SetRenderTargets"));
    EXPECT_EQ(device->GetBackBufferColorSurface(), device->GetActiveRenderColorSurface(0));
    EXPECT_EQ(2, recording->GetInitLevel()) << "the shell's OpenGL ES 3 asks for level 2";
    EXPECT_EQ(kGfxRendererOpenGLES3x, device->GetRenderer());
    EXPECT_EQ(kGfxRendererOpenGLES3x, GetRequestedGfxRenderer());
}

// Walks the selected API through the renderer mapping, the back end that is called and the level
// the device is initialised with. A null created entry marks an API that yields no device.
TEST_F(GfxDeviceSetupTest, RenderingAPIsMapToRenderers)
{
    struct Case
    {
        int32_t api;
        GfxDeviceRenderer renderer;
        const char* created;
        int32_t level;
    };
    const Case cases[] = {
        {kShellRenderingAPIOpenGLES2, kGfxRendererOpenGLES20, "create", 1},
        {kShellRenderingAPIOpenGLES3, kGfxRendererOpenGLES3x, "create", 2},
        {kShellRenderingAPIMetal, kGfxRendererMetal, "metal", 0},
        {kShellRenderingAPINone, kGfxRendererNull, nullptr, 0},
        {1, kGfxRendererNull, nullptr, 0},
        {5, kGfxRendererNull, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        // Emptied per case, so that entry 0 is this case's "callbacks" and entry 1 its back end.
        gJournal.clear();
        gSelectedAPI = c.api;
        EXPECT_EQ(c.renderer, RendererForRenderingAPI(c.api)) << c.api;
        GfxDevice* device = InitializeGfxDevice(0);
        // The requested renderer is recorded even when it is the null one and no device follows.
        EXPECT_EQ(c.renderer, GetRequestedGfxRenderer()) << c.api;
        if (c.created == nullptr)
        {
            // The null renderer creates nothing and sets nothing up.
            EXPECT_EQ(nullptr, device) << c.api;
            EXPECT_FALSE(HasGfxDevice()) << c.api;
            EXPECT_EQ((std::vector<std::string>{"callbacks"}), gJournal) << c.api;
            continue;
        }
        ASSERT_NE(nullptr, device) << c.api;
        EXPECT_EQ(c.renderer, device->GetRenderer()) << c.api;
        EXPECT_EQ(c.created, gJournal[1]) << c.api;
        EXPECT_EQ(c.level, static_cast<RecordingGfxDevice*>(device)->GetInitLevel()) << c.api;
        // Without this the next case would start with a device still current, and the HasGfxDevice
        // check of the null cases would fail.
        ShutdownGfxDevice();
    }
}

// The OpenGL ES 2 renderer gives level 1 even with API 3 selected. For the ES 3 renderer the APIs
// 2, 3 and 4 give 1, 2 and 3, and the other values tried, 0, 5 and 6, give 4. The desktop core
// renderer gives 13.
TEST_F(GfxDeviceSetupTest, OpenGLESLevelFollowsRendererAndSelectedAPI)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        int32_t api;
        int32_t level;
    };
    const Case cases[] = {
        {kGfxRendererOpenGLES20, 3, 1}, {kGfxRendererOpenGLES3x, 2, 1}, {kGfxRendererOpenGLES3x, 3, 2},
        {kGfxRendererOpenGLES3x, 4, 3}, {kGfxRendererOpenGLES3x, 5, 4}, {kGfxRendererOpenGLES3x, 0, 4},
        {kGfxRendererOpenGLES3x, 6, 4}, {kGfxRendererOpenGLCore, 3, 13},
    };
    for (const Case& c : cases)
    {
        gSelectedAPI = c.api;
        GfxDevice* device = CreateRealGfxDevice(c.renderer, 0);
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(c.level, static_cast<RecordingGfxDevice*>(device)->GetInitLevel())
            << c.renderer << " api " << c.api;
        // The factory does not make the device current, so the fixture's shutdown would not free
        // it.
        TALVO_DELETE(device, kMemGfxDevice);
    }
    EXPECT_EQ(nullptr, CreateRealGfxDevice(kGfxRendererNull, 0));
    EXPECT_EQ(nullptr, CreateRealGfxDevice(static_cast<GfxDeviceRenderer>(12), 0));
}

TEST_F(GfxDeviceSetupTest, FailedInitDestroysTheDeviceAndStartUpSetsNone)
{
    // Starts from a copy of the installed back ends, so only the OpenGL ES one changes.
    GfxDeviceBackEnds backEnds = GetGfxDeviceBackEnds();
    backEnds.newDeviceGLES = &NewFailingDevice;
    SetGfxDeviceBackEnds(backEnds);
    EXPECT_EQ(nullptr, InitializeGfxDevice(0));
    // The failing path frees the device itself, exactly once, since the caller gets null and has
    // nothing to delete.
    EXPECT_EQ(1, gDestroyed);
    EXPECT_FALSE(HasGfxDevice());
    // The identifier map is made only after the device has initialised.
    EXPECT_FALSE(TextureIdMap::IsInitialized());
    EXPECT_EQ((std::vector<std::string>{"callbacks"}), gJournal);

    // Without any back end the answer is the same: nothing is created.
    SetGfxDeviceBackEnds(GfxDeviceBackEnds());
    EXPECT_EQ(nullptr, InitializeGfxDevice(0));
    EXPECT_FALSE(HasGfxDevice());
}

// The client hook records the flags it is given and returns null without the direct bit, so a
// device coming back already shows that start-up added it.
TEST_F(GfxDeviceSetupTest, CreationIsAlwaysDirectAndFlag20KeepsTheCurrentDevice)
{
    GfxDeviceBackEnds backEnds = GetGfxDeviceBackEnds();
    backEnds.createDeviceClient = [](GfxDeviceRenderer renderer, uint32_t flags) -> GfxDevice*
    {
        gClientRenderer = renderer;
        gClientFlags = flags;
        // Masks the flags down to the one bit meant for the back end before calling the real
        // factory.
        return (flags & kGfxCreateDirect) != 0 ? CreateRealGfxDevice(renderer, flags & kGfxCreatePassToBackEnd)
                                               : nullptr;
    };
    SetGfxDeviceBackEnds(backEnds);

    GfxDevice* device = InitializeGfxDevice(kGfxCreateThreaded | kGfxCreatePassToBackEnd);
    ASSERT_NE(nullptr, device);
    // The direct bit is added to the caller's flags, even next to the threaded one, and the others
    // pass through unchanged.
    EXPECT_EQ(kGfxCreateThreaded | kGfxCreatePassToBackEnd | kGfxCreateDirect, gClientFlags);
    EXPECT_EQ(kGfxRendererOpenGLES3x, gClientRenderer);
    EXPECT_EQ(device, PeekGfxDevice());

    GfxDevice* second = InitializeGfxDevice(kGfxCreateDoNotSetCurrent);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(kGfxCreateDoNotSetCurrent | kGfxCreateDirect, gClientFlags);
    EXPECT_EQ(device, PeekGfxDevice()) << "flag 0x20 leaves the current device alone";
    // It did not become current, so the test has to free it.
    TALVO_DELETE(second, kMemGfxDevice);
}

TEST_F(GfxDeviceSetupTest, RealDeviceOwnershipFollowsTheRegisteringThread)
{
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner()) << "no real device: every thread may use the current one";
    GfxDevice* real = CreateRealGfxDevice(kGfxRendererOpenGLES3x, 0);
    ASSERT_NE(nullptr, real);
    // Registering the device also makes the calling thread its owner.
    SetRealGfxDevice(real);
    EXPECT_EQ(real, &GetRealGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    // Starts as true, so the false expected below can only come from the other thread.
    bool otherOwns = true;
    std::thread([&] { otherOwns = IsRealGfxDeviceThreadOwner(); }).join();
    EXPECT_FALSE(otherOwns);
    // Claiming ownership on another thread takes it from this one: there is one owner at a time.
    std::thread([&] {
        SetRealGfxDeviceThreadOwner();
        otherOwns = IsRealGfxDeviceThreadOwner();
    }).join();
    EXPECT_TRUE(otherOwns);
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
    DestroyRealGfxDevice();
    // With the real device gone, the first rule applies again and this thread counts as owner.
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());

    SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
    EXPECT_EQ(kGfxThreadingModeNonThreadedClient, GetGfxThreadingMode());
    // The mode is global and TearDown does not reset it, so the test puts the direct mode back.
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}
} // namespace gfx_device_setup_test
