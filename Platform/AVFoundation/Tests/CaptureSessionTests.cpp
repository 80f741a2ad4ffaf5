/*
 * Runs a capture session from device to delegate on a hand-driven clock, with a sink that reads
 * the number painted in the image it receives. Time moves when the test advances the clock, and
 * frames arrive when the main run loop then turns, so both steps are needed for a delivery. The
 * sink can also turn the loop from inside its handler, which makes a frame come due while the
 * previous one is still in progress.
 */
#include <gtest/gtest.h>

#include "Platform/AVFoundation/CaptureSession.h"
#include "Platform/CoreMedia/Tests/Support/TestClip.h"

using namespace avfoundation;

namespace
{
class FrameSink : public uikit::Object
{
    UIKIT_OBJECT_CLASS(FrameSink)
public:
    std::vector<int> numbers;
    uint32_t width = 0, height = 0;
    bool runLoopInside = false;
    void Frame(uikit::Object*, SampleBuffer* sample, uikit::Object*)
    {
        corevideo::PixelBuffer* image = sample->ImageBuffer();
        width = image->Width();
        height = image->Height();
        numbers.push_back(
            coremedia::FrameNumberFromBGRA(image->BaseAddress(), image->Width(), image->Height(), image->BytesPerRow()));
        if (runLoopInside)
        {
            // A slow handler: the next frame comes due while this one is handled.
            runLoopInside = false;
            // The flag is cleared first, so a nested delivery could not start another round, and
            // the number is already recorded.
            uikit::ManualClock::Advance(0.1);
            uikit::RunLoop::Main().RunUntilIdle();
        }
    }
};

uikit::Class& FrameSink::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "CaptureSessionTestsSink", &uikit::Object::StaticClass(), uikit::FactoryFor<FrameSink>(),
        [](uikit::Class::Definition& d) { d.Method("captureOutput:didOutputSampleBuffer:fromConnection:", &FrameSink::Frame); });
    return cls;
}

struct CaptureSessionFixture : ::testing::Test
{
    void SetUp() override
    {
        uikit::ManualClock::Install();
        uikit::RunLoop::Main();
    }
    void TearDown() override
    {
        uikit::RunLoop::Main().RunUntilIdle();
        uikit::ManualClock::Uninstall();
    }
};
} // namespace

TEST_F(CaptureSessionFixture, RunningSessionsServeNumberedFramesOfThePresetsSizeAtTheDevicesRate)
{
    auto device = uikit::New<CaptureDevice>();
    device->SetAcceptedPresets({kCaptureSessionPreset352x288});
    ASSERT_TRUE(device->LockForConfiguration(nullptr));
    // At 1/10 s per frame, one 0.1 s step of the clock below makes one frame due.
    device->SetActiveVideoMinFrameDuration(coremedia::MakeTime(1, 10));
    device->UnlockForConfiguration();
    device->SetActiveVideoMinFrameDuration(coremedia::MakeTime(1, 60)); // unlocked: ignored
    auto input = CaptureDeviceInput::WithDevice(device.Get(), nullptr);
    auto output = uikit::New<CaptureVideoDataOutput>();
    auto sink = uikit::New<FrameSink>();
    output->SetSampleBufferDelegate(sink.Get());
    auto session = uikit::New<CaptureSession>();
    session->AddInput(input.Get());
    session->AddOutput(output.Get());
    EXPECT_FALSE(session->CanSetSessionPreset(kCaptureSessionPreset640x480));
    session->SetSessionPreset(kCaptureSessionPreset352x288);
    session->StartRunning();
    for (int i = 0; i < 3; ++i)
    {
        uikit::ManualClock::Advance(0.1);
        uikit::RunLoop::Main().RunUntilIdle();
    }
    EXPECT_EQ(sink->numbers, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(sink->width, 352u);
    EXPECT_EQ(sink->height, 288u);

    // Late frames are dropped while the handler is still busy.
    sink->runLoopInside = true;
    // Frame 3 is delivered here. Its handler advances another 0.1 s, and the frame due then is
    // counted as dropped instead of reaching the sink.
    uikit::ManualClock::Advance(0.1);
    uikit::RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(output->DroppedFrames(), 1u);
    session->StopRunning();
    uikit::ManualClock::Advance(1);
    uikit::RunLoop::Main().RunUntilIdle();
    // A full second after the stop adds nothing: the list ends at frame 3.
    EXPECT_EQ(sink->numbers, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(CaptureDeviceInput::WithDevice(nullptr, nullptr));
}
