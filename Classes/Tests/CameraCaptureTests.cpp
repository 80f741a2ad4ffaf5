/*
 * Drives CameraCaptureController against simulated cameras, from set-up through frame delivery to
 * stop. The fixture builds a camera with chosen frame rate ranges and presets, hands it to
 * InitCapture, and the tests then read the outcome from the session, the output, the camera or the
 * recorded frames. Assertion messages raised on the way are collected, so a test can tell a silent
 * success from one that fell back. Authorization, recorded frames and webcam callbacks are shared
 * state and are reset around each test.
 */
#include "Classes/Talvo/CameraCapture.h"
#include "Classes/Tests/MediaShellTestSupport.h"
#include "Platform/AVFoundation/CaptureDevice.h"

namespace
{
using avfoundation::CaptureDevice;
using avfoundation::FrameRateRange;

// Holds one controller for tests that need a single capture; tests that loop over cases make their
// own, so no case inherits another's session.
struct CameraCaptureTest : MediaShellFixture
{
    void SetUp() override
    {
        MediaShellFixture::SetUp();
        avfoundation::ResetCaptureAuthorization();
        ResetRecordedWebCamFrames();
        // The observer captures this, so TearDown has to remove it before the fixture is
        // destroyed.
        uikit::SetAssertionObserver([this](const std::string& text) { assertions.push_back(text); });
        controller = uikit::New<CameraCaptureController>();
    }
    void TearDown() override
    {
        // Stopping comes first, so that the callbacks and authorization are reset with no capture
        // running. Some tests have already stopped the controller or never got a session, so Stop
        // must tolerate both.
        controller->Stop();
        controller = nullptr;
        uikit::SetAssertionObserver(nullptr);
        SetWebCamCallbacks({});
        ResetRecordedWebCamFrames();
        avfoundation::ResetCaptureAuthorization();
        MediaShellFixture::TearDown();
    }
    // Each pair is a lowest and highest rate, in the order the camera offers them, which matters
    // when two ranges tie. The single format is also made the active one. An empty preset list
    // does not mean that nothing is accepted: tests that leave it out expect no preset assertion.
    static uikit::Ref<CaptureDevice> Camera(std::vector<std::pair<double, double>> ranges,
                                            std::vector<std::string> presets = {})
    {
        auto device = uikit::New<CaptureDevice>();
        std::vector<uikit::Ref<FrameRateRange>> list;
        for (const auto& [low, high] : ranges)
            list.push_back(uikit::New<FrameRateRange>(low, high));
        auto format = uikit::New<avfoundation::CaptureDeviceFormat>(1280, 720, std::move(list));
        device->SetFormats({format});
        device->SetActiveFormat(format.Get());
        device->SetAcceptedPresets(std::move(presets));
        return device;
    }
    uikit::Ref<CameraCaptureController> controller;
    std::vector<std::string> assertions;
};
} // namespace

// The smallest distance in width wins. For 1000, 1280 is 280 away and 640 is 360 away, so 1280x720
// is chosen; without it, 640 beats 1920, which is 920 away. At 960 both neighbours are 320 away
// and the smaller one is expected. Widths beyond either end, such as 100 and 4000, get the end
// preset.
TEST_F(CameraCaptureTest, ThePresetNearestTheWidthIsChosenAmongThoseTheCameraAccepts)
{
    using namespace avfoundation;
    const std::vector<std::string> all = {kCaptureSessionPreset352x288, kCaptureSessionPreset640x480,
                                          kCaptureSessionPreset1280x720, kCaptureSessionPreset1920x1080};
    const std::vector<std::string> no720 = {kCaptureSessionPreset352x288, kCaptureSessionPreset640x480,
                                            kCaptureSessionPreset1920x1080};
    struct Case
    {
        int64_t width;
        std::vector<std::string> accepted;
        const char* preset;
    } cases[] = {
        {1000, all, kCaptureSessionPreset1280x720},   {1000, no720, kCaptureSessionPreset640x480},
        {996, all, kCaptureSessionPreset1280x720},    {960, all, kCaptureSessionPreset640x480},
        {100, all, kCaptureSessionPreset352x288},     {4000, all, kCaptureSessionPreset1920x1080},
    };
    for (const Case& c : cases)
    {
        auto camera = Camera({{2, 30}}, c.accepted);
        auto capture = uikit::New<CameraCaptureController>();
        ASSERT_TRUE(capture->InitCapture(camera.Get(), c.width, 0, 30));
        EXPECT_EQ(capture->CaptureSession()->SessionPreset(), c.preset) << c.width;
        capture->Stop();
    }
    EXPECT_TRUE(assertions.empty());

    // None of the four sized presets is accepted here. Set-up still succeeds with the High preset,
    // but the fallback is reported as an assertion.
    auto camera = Camera({{2, 30}}, {kCaptureSessionPresetHigh});
    ASSERT_TRUE(controller->InitCapture(camera.Get(), 640, 480, 30));
    EXPECT_EQ(assertions, std::vector<std::string>{"Cannot pick capture preset"});
    EXPECT_EQ(controller->CaptureSession()->SessionPreset(), kCaptureSessionPresetHigh);
}

// The distance is zero when the rate lies inside a range. For 24, the range 30 to 30 is 6 away
// while 2 to 30 contains it, so the later range wins; for 120, the distances are 90 and 60.
TEST_F(CameraCaptureTest, TheFrameRateRangeNearestTheRateSetsTheCamerasFrameDurations)
{
    struct Case
    {
        float fps;
        std::vector<std::pair<double, double>> ranges;
        double minRate, maxRate;
    } cases[] = {
        {60, {{2, 30}, {30, 60}}, 30, 60},
        {24, {{30, 30}, {2, 30}}, 2, 30},
        {15, {{2, 30}, {2, 60}}, 2, 30}, // equal distances keep the earlier range
        {120, {{2, 30}, {30, 60}}, 30, 60},
    };
    for (const Case& c : cases)
    {
        auto camera = Camera(c.ranges);
        auto capture = uikit::New<CameraCaptureController>();
        ASSERT_TRUE(capture->InitCapture(camera.Get(), 640, 480, c.fps));
        FrameRateRange* range = capture->PickFrameRateRange(c.fps);
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->MinFrameRate(), c.minRate) << c.fps;
        EXPECT_EQ(range->MaxFrameRate(), c.maxRate) << c.fps;
        // The camera takes the durations of the whole range, not of the requested rate: asking for
        // 24 still leaves it free to run between 2 and 30.
        EXPECT_EQ(coremedia::Compare(camera->ActiveVideoMinFrameDuration(), range->MinFrameDuration()), 0);
        EXPECT_EQ(coremedia::Compare(camera->ActiveVideoMaxFrameDuration(), range->MaxFrameDuration()), 0);
        // The configuration lock taken to change the durations must be given back by the end of
        // set-up.
        EXPECT_FALSE(camera->IsLockedForConfiguration());
        capture->Stop();
    }
}

TEST_F(CameraCaptureTest, WithoutAnActiveFormatTheOutputLimitsTheRate)
{
    auto camera = Camera({{2, 30}});
    // Makes the camera act as one without the activeFormat property, so no range can be picked and
    // the limit goes to the capture output instead.
    camera->SetAnswersSelector("activeFormat", false);
    ASSERT_TRUE(controller->InitCapture(camera.Get(), 640, 480, 24.7f));
    EXPECT_EQ(controller->PickFrameRateRange(24.7f), nullptr);
    const coremedia::Time& limit = controller->CaptureOutputObject()->MinFrameDuration();
    EXPECT_EQ(limit.value, 1);
    // The fraction of the rate is dropped: 24.7 gives a shortest frame duration of 1/24 second.
    EXPECT_EQ(limit.timescale, 24);
    EXPECT_FALSE(coremedia::IsValid(camera->ActiveVideoMinFrameDuration()));
    EXPECT_TRUE(controller->CaptureOutputObject()->AlwaysDiscardsLateVideoFrames());
    EXPECT_EQ(controller->CaptureOutputObject()->PixelFormat(), corevideo::kPixelFormat32BGRA);

    // A format without ranges is a configuration fault.
    auto bare = Camera({});
    auto capture = uikit::New<CameraCaptureController>();
    ASSERT_TRUE(capture->InitCapture(bare.Get(), 640, 480, 30));
    // The list covers the whole test, so this also shows that the camera without activeFormat
    // raised no assertion. A missing range is reported, yet InitCapture still returns true.
    EXPECT_EQ(assertions, std::vector<std::string>{"Cannot pick frame rate range"});
    capture->Stop();
}

TEST_F(CameraCaptureTest, DeniedPermissionOrNoInputEndsSetUp)
{
    auto camera = Camera({{2, 30}});
    avfoundation::SetAuthorizationStatus(avfoundation::kMediaTypeVideo, avfoundation::kAuthorizationStatusDenied);
    EXPECT_FALSE(controller->InitCapture(camera.Get(), 640, 480, 30));
    EXPECT_EQ(controller->CaptureSession(), nullptr);
    // Permission is restored first, so that the next failure can only come from the missing input.
    avfoundation::ResetCaptureAuthorization();
    camera->SetProvidesInput(false);
    EXPECT_FALSE(controller->InitCapture(camera.Get(), 640, 480, 30));
    EXPECT_FALSE(controller->InitCapture(nullptr, 640, 480, 30));
}

TEST_F(CameraCaptureTest, FramesReachTheWebcamTextureAtTheChosenRateOnTheMainThread)
{
    VideoTextureCacheScope gles;
    ASSERT_TRUE(gles.Ready());
    auto camera = Camera({{2, 30}, {30, 60}});
    ASSERT_TRUE(controller->InitCapture(camera.Get(), 640, 480, 60));
    int webCamTexture = 0;
    controller->SetUserData(&webCamTexture);
    // The size is unknown until a frame arrives. It then follows the 640x480 capture, not the
    // camera's 1280x720 format.
    EXPECT_EQ(controller->Width(), 0u);
    controller->Start();
    Wait(1.0 / 60);
    EXPECT_EQ(RecordedWebCamFrames().frames, 1u);
    EXPECT_NE(RecordedWebCamFrames().lastTexture, 0u);
    EXPECT_EQ(RecordedWebCamFrames().lastWebCamTexture, &webCamTexture);
    EXPECT_EQ(controller->Width(), 640u);
    EXPECT_EQ(controller->Height(), 480u);
    Wait(1.0 / 60);
    EXPECT_EQ(RecordedWebCamFrames().frames, 2u);

    // The webcam texture's entry, once filled, gets the frames instead.
    static std::vector<void*> delivered;
    delivered.clear();
    SetWebCamCallbacks({[](VideoTextureHandle texture, void* webCam) {
        EXPECT_TRUE(uikit::RunLoop::IsMainThread());
        EXPECT_NE(texture, 0u);
        delivered.push_back(webCam);
    }});
    Wait(1.0 / 60);
    EXPECT_EQ(delivered, std::vector<void*>{&webCamTexture});
    // Pause keeps the capture ready for another Start, whereas Stop also drops the session. Half a
    // second would bring about 30 frames at this rate, so an unchanged count shows that delivery
    // has ended.
    controller->Pause();
    Wait(0.5);
    EXPECT_EQ(delivered.size(), 1u);
    controller->Start();
    Wait(1.0 / 60);
    EXPECT_EQ(delivered.size(), 2u);
    controller->Stop();
    EXPECT_EQ(controller->CaptureSession(), nullptr);
    Wait(0.5);
    EXPECT_EQ(delivered.size(), 2u);
}
