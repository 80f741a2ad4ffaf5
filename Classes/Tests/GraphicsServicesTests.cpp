// The player's composition root: the providers it installs are live on the real start-up
// path and in the frame. A recording device stands in for the graphics back end. Start-up
// runs once per process and ends the process on failure, so every case runs in a child.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "Classes/Tests/ChildConsole.h"
#include "Classes/PlayerServices.h"
#include "Classes/PlayerStartup.h"
#include "Platform/EAGL/EAGL.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/CapsProfileGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Classes/MainDisplayGLES.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/GfxDevice/GLES/PlatformGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenCapture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Player/ShellEntries.h"
#include "Runtime/Settings/QualitySettings.h"

namespace graphics_services_test
{
std::string gConsole;
int32_t gReportedMajor = 3;
bool gInitWorks = true;

int CaptureConsole(int, const char* format, va_list args)
{
    char line[2048];
    std::vsnprintf(line, sizeof(line), format, args);
    gConsole += line;
    return 0;
}

// Stands in for the OpenGL ES back end: its start-up fills the caps as detection would.
class StandInDevice : public RecordingGfxDevice
{
public:
    bool Init(int32_t level) override
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.rendererString = "Recorder";
        caps.gles.level = level;
        caps.gles.glMajorVersion = gReportedMajor;
        caps.gles.glMinorVersion = 0;
        initResult = gInitWorks;
        return RecordingGfxDevice::Init(level);
    }
};

void InstallStandInBackEnd()
{
    GfxDeviceBackEnds backEnds;
    backEnds.newDeviceGLES = []() -> GfxThreadableDevice* { return TALVO_NEW(StandInDevice, kMemGfxDevice)(); };
    SetGfxDeviceBackEnds(backEnds);
}

// The runtime's start-up and graphics start-up over the stand-in device; the process ends
// with status 2 when no device results.
RecordingGfxDevice& StartWithStandInDevice()
{
    InstallPlayerServices();
    InstallStandInBackEnd();
    child_console::KeepEngineConsoleOnStandardOutput();
    PlayerInitializeRuntime();
    if (!GetEngineStartupHooks().createGraphicsDevice())
        _exit(2);
    return static_cast<RecordingGfxDevice&>(GetGfxDevice());
}

// The console is captured; the player's exit ends the process with it on standard error.
void CaptureConsoleUntilExit()
{
    SetConsoleCallback(&CaptureConsole);
    SetPlayerExitFunction(
        [](int status)
        {
            std::fputs(gConsole.c_str(), stderr);
            std::fflush(nullptr);
            _exit(status);
        });
}

// Start-up as the program runs it, without player data, over the stand-in back end; ends
// the process with the console output on standard error.
[[noreturn]] void StartPlayerWithStandInDevice()
{
    CaptureConsoleUntilExit();
    InstallPlayerServices();
    InstallStandInBackEnd();
    ShellInitRuntime(0, nullptr);
    ShellStartEngine();
    std::fputs("started\n", stderr);
    std::fflush(nullptr);
    _exit(0);
}

TEST(GraphicsServicesDeathTest, StartUpCreatesTheDeviceAndChecksItsGPU)
{
    // An OpenGL ES 3 context that reports version 2.0 is refused by the GPU check.
    EXPECT_EXIT(
        {
            gReportedMajor = 2;
            StartPlayerWithStandInDevice();
        },
        ::testing::ExitedWithCode(1),
        "\nPlayerInitEngineGraphics: GPU not supported; OpenGL ES 3.0 is required. Your GPU \\(Recorder\\) or OpenGL "
        "ES drivers only supports OpenGL 2.0\n   gfx intialization failed\n$");
    // A back end that fails its start-up fails device creation.
    EXPECT_EXIT(
        {
            gInitWorks = false;
            StartPlayerWithStandInDevice();
        },
        ::testing::ExitedWithCode(1), "^   gfx device intialization failed\n$");
}

TEST(GraphicsServicesDeathTest, WithoutABackEndThePlayerRunsWithoutGraphics)
{
    // No back end for the renderer: device creation is not a failure, no device exists so
    // the loop renders nothing, and the GPU check passes.
    // Pixel reads of compressed images have their decoder.
    EXPECT_EXIT(
        {
            InstallPlayerServices();
            SetGfxDeviceBackEnds(GfxDeviceBackEnds());
            child_console::KeepEngineConsoleOnStandardOutput();
            PlayerInitializeRuntime();
            const bool created = GetEngineStartupHooks().createGraphicsDevice();
            const std::string reason = GetEngineStartupHooks().gpuNotSupportedReason();
            PlayerLoop();
            std::fprintf(stderr, "created=%d device=%d renderer=%d reason='%s' decoder=%d\n", created,
                         HasGfxDevice(), GetRequestedGfxRenderer(), reason.c_str(),
                         GetCompressedImageDecoder() == &DecompressNativeTextureFormat);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^created=1 device=0 renderer=11 reason='' decoder=1\n$");
}

TEST(GraphicsServicesDeathTest, FramesBeginEndAndPresentOnTheDevice)
{
    EXPECT_EXIT(
        {
            RecordingGfxDevice& device = StartWithStandInDevice();
            device.ClearCalls();
            PlayerLoop();
            BeginFrameStatistics();
            std::string calls;
            for (const std::string& call : device.Calls())
                calls += call + " ";
            RemovePlayerServices();
            if (HasGfxDevice())
                _exit(3);
            std::fputs(calls.c_str(), stderr);
            std::fflush(nullptr);
            _exit(0);
        },
        // The canvases' overlay pass takes the whole screen (0 x 0 here) every frame; the
        // frame's last step starts the statistics again.
        ::testing::ExitedWithCode(0),
        "^BeginFrame\\(\\) SetViewport\\(\\[0 0 0 0\\]\\) EndFrame\\(\\) Present\\(\\) PresentFrame\\(\\) "
        "ResetFrameStats\\(\\) BeginFrameStats\\(\\) $");
}

// The OpenGL ES layer on the player's start-up path: a table made after the composition
// root ran takes the platform's current EAGL context and the capability profile the
// environment selects (an iOS-class ES 3.0 device unless asked otherwise), so detection on
// Mesa answers what that device would.
void StartAndDetectOpenGLES(const char* profileVariable)
{
    if (profileVariable != nullptr)
        setenv("TALVO_GLES_CAPS_PROFILE", profileVariable, 1);
    SetConsoleCallback(&CaptureConsole);
    InstallPlayerServices();
    PlayerInitializeRuntime();
    if (!GetEngineStartupHooks().createGraphicsDevice())
        _exit(2);
    eagl::Ref<eagl::Context> context = eagl::Context::Create(eagl::kRenderingAPIOpenGLES3);
    if (!context || !eagl::Context::SetCurrentContext(context.Get()))
        _exit(3);
    const PlatformGLES& platform = GetPlatformGLES();
    {
        FunctionTableGLES table;
        table.Init(2);
        const GraphicsCaps& caps = GetGraphicsCaps();
        const std::string unknown = gConsole.find("Unknown OpenGL ES capability profile") != std::string::npos
                                        ? gConsole.substr(0, gConsole.find('\n') + 1)
                                        : std::string();
        std::fprintf(stderr, "%scontext=%d profile=%s maxTexture=%d s3tc=%d\n", unknown.c_str(),
                     table.GetNativeContext() == context.Get(),
                     platform.capsProfile != nullptr ? platform.capsProfile->name : "driver", caps.maxTextureSize,
                     caps.hasS3TC);
    }
    RemovePlayerServices();
    std::fprintf(stderr, "removed=%d\n",
                 GetPlatformGLES().capsProfile == nullptr && GetPlatformGLES().currentContext == nullptr);
    std::fflush(nullptr);
    _exit(0);
}

TEST(GraphicsServicesDeathTest, TheOpenGLESLayerTakesTheEAGLContextAndTheCapsProfile)
{
    EXPECT_EXIT(StartAndDetectOpenGLES(nullptr), ::testing::ExitedWithCode(0),
                "^context=1 profile=ios-es3 maxTexture=4096 s3tc=0\nremoved=1\n$");
    EXPECT_EXIT(StartAndDetectOpenGLES("driver"), ::testing::ExitedWithCode(0),
                "^context=1 profile=driver maxTexture=16384 s3tc=1\nremoved=1\n$");
    EXPECT_EXIT(StartAndDetectOpenGLES("console"), ::testing::ExitedWithCode(0),
                "^Unknown OpenGL ES capability profile 'console' in TALVO_GLES_CAPS_PROFILE; using 'ios-es3'\n"
                "context=1 profile=ios-es3 maxTexture=4096 s3tc=0\nremoved=1\n$");
}

// The real OpenGL ES device on the player's start-up path: the composition root installs
// it, start-up creates it at the shell's API over the main display's framebuffer, and a
// frame begun, cleared, read back, ended and presented shows the clear colour.
TEST(GraphicsServicesDeathTest, StartUpCreatesTheOpenGLESDeviceAndDrawsFrames)
{
    EXPECT_EXIT(
        {
            SetConsoleCallback(&CaptureConsole);
            InstallPlayerServices();
            PlayerInitializeRuntime();
            if (!GetEngineStartupHooks().createGraphicsDevice())
                _exit(2);
            GfxDeviceGLES* device = dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice());
            DisplayFramebufferGLES display;
            if (device == nullptr || !GetMainDisplayFramebufferGLES(display))
                _exit(3);
            const bool creatingLine = gConsole.find("OPENGL LOG: Creating OpenGL ES 3.0 graphics device\n") !=
                                      std::string::npos;

            device->BeginFrame();
            device->SetViewport(RectInt{0, 0, display.width, display.height});
            device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
            std::vector<uint8_t> pixels(static_cast<size_t>(display.width * display.height * 4), 0);
            ImageReference image(display.width, display.height, display.width * 4, kTexFormatRGBA32, pixels.data());
            const bool read = device->ReadbackImage(image, 0, 0, display.width, display.height, 0, 0);
            device->EndFrame();
            // The player loop's frame entries are the device's.
            PlayerLoop();
            const size_t middle = static_cast<size_t>((display.height / 2 * display.width + display.width / 2) * 4);
            std::fprintf(stderr, "renderer=%d level=%d creating=%d read=%d pixel=%d,%d,%d,%d framebuffer=%d\n",
                         device->GetRenderer(), device->GetDeviceLevel(), creatingLine, read, pixels[middle],
                         pixels[middle + 1], pixels[middle + 2], pixels[middle + 3],
                         device->GetDefaultFramebuffer() == display.framebuffer);
            RemovePlayerServices();
            std::fprintf(stderr, "device=%d backEnd=%d\n", HasGfxDevice(), HasGfxDeviceBackEnd(kGfxRendererOpenGLES3x));
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^renderer=11 level=2 creating=1 read=1 pixel=0,255,0,255 framebuffer=1\ndevice=0 backEnd=0\n$");
}

// Without a context the device refuses to start, and start-up reports the failure instead
// of running a device whose GL calls reach nothing.
TEST(GraphicsServicesDeathTest, StartUpFailsWhenNoOpenGLESContextCanBeMadeCurrent)
{
    EXPECT_EXIT(
        {
            CaptureConsoleUntilExit();
            InstallPlayerServices();
            PlatformGLES platform = GetPlatformGLES();
            platform.makeMainDisplayContextCurrent = [](int32_t) { return false; };
            SetPlatformGLES(platform);
            ShellInitRuntime(0, nullptr);
            ShellStartEngine();
            _exit(0);
        },
        ::testing::ExitedWithCode(1),
        "OPENGL ERROR: GfxDeviceGLES::Init - no OpenGL ES context could be made current\n(.|\n)*   gfx device "
        "intialization failed\n$");
}

TEST(GraphicsServicesDeathTest, TexturesAreWiredIntoStartUp)
{
    // The texture classes come from the start-up lists; the built-in textures are made
    // with the device; the quality levels drive the texture policies; context loss
    // reloads textures; the upload queue has its decode and device.
    EXPECT_EXIT(
        {
            RecordingGfxDevice& device = StartWithStandInDevice();
            const bool classes = FindClassInfo(27) != nullptr && FindClassInfo(28) != nullptr &&
                                 FindClassInfo(89) != nullptr && FindClassInfo(117) != nullptr;
            const bool builtins = GetWhiteTexture() != nullptr && GetDefaultTextureIDForDimension(2).IsValid();
            GetQualitySettingsHooks().setMasterTextureLimit(2, true);
            GetQualitySettingsHooks().setAnisotropicFilteringMode(0);
            int32_t minimum = 0;
            int32_t maximum = 0;
            Texture::GetAnisoLimits(minimum, maximum);
            device.ClearCalls();
            device.ReloadResourcesAfterContextLoss(GfxDevice::kReloadTextures);
            const size_t reuploads = device.CountCalls("UploadTexture2D");
            const bool queue = GetGfxDeviceResourceHooks().asyncUploadTimeSlice != nullptr &&
                               GetGfxDeviceResourceHooks().isAsyncUploadDone != nullptr;
            std::fprintf(stderr, "classes=%d builtins=%d limit=%d aniso=%d,%d reuploads=%d queue=%d\n", classes,
                         builtins, Texture::GetMasterTextureLimit(), minimum, maximum, reuploads > 10, queue);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^classes=1 builtins=1 limit=2 aniso=1,1 reuploads=1 queue=1\n$");
}
TEST(GraphicsServicesDeathTest, RenderTexturesAreWiredIntoStartUpAndTheFrame)
{
    // Class 84 comes from the start-up lists; device start-up makes the back buffer the
    // target; context loss releases render textures; the frame ages the engine's temporary
    // pool and captures a requested screen shot before presenting.
    EXPECT_EXIT(
        {
            RecordingGfxDevice& device = StartWithStandInDevice();
            const bool backBuffer = device.CountCalls("SetRenderTargets") == 1;
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.hasRenderTextures = 1;
            caps.maxRenderTextureSize = 1024;
            caps.npotRenderTextureSupport = 2;
            std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), 1);
            const bool registered = FindClassInfo(84) != nullptr;

            RenderTexture* rt = CreateRenderTexture();
            const bool created = rt->Create();
            device.ReloadResourcesAfterContextLoss(GfxDevice::kReloadRenderTextures);
            const bool released = !rt->IsCreated();

            TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
            if (pool == nullptr)
                _exit(3);
            RenderTexture* temp = pool->GetTempBuffer(32, 32, 0, 0, 0, 0, 1);
            const int32_t tempID = temp->GetInstanceID();
            pool->ReleaseTempBuffer(temp);
            for (int frame = 0; frame < 16; ++frame)
                PlayerLoop();
            const bool aged = FindObjectInMap(tempID) == nullptr;

            device.screenshotReader = [](int32_t, int32_t, int32_t, int32_t, uint8_t*) { return true; };
            // The shell's view gives the screen its size.
            static_cast<ScreenManagerIPhone*>(GetScreenManager())->SetScreenSize(64, 48);
            const std::string path = "/tmp/talvo-services-capture-" + std::to_string(getpid()) + ".png";
            RequestScreenshot(path.c_str(), 1);
            device.ClearCalls();
            PlayerLoop();
            WaitForScreenshotSave();
            const bool captured = !IsScreenshotPending() && device.CountCalls("CaptureScreenshot") == 1 &&
                                  access(path.c_str(), F_OK) == 0;
            unlink(path.c_str());
            std::fprintf(stderr, "backBuffer=%d class=%d created=%d released=%d aged=%d captured=%d\n", backBuffer,
                         registered, created, released, aged, captured);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^backBuffer=1 class=1 created=1 released=1 aged=1 captured=1\n$");
}
} // namespace graphics_services_test
