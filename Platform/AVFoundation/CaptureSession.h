#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AssetReader.h"
#include "Platform/AVFoundation/CaptureDevice.h"
#include "Platform/AVFoundation/VideoForLinux.h"

// A capture session over one camera: the device input, a video data output that hands
// frames to its delegate on the main queue, and the session preset that sets the frame
// size. The camera's frames are synthetic: a moving band over eight columns showing the
// frame number's bits (most significant on the left, white for 1), at the device's active
// frame rate (else the output's, else 30 per second). Main thread.
namespace avfoundation
{
extern const char* const kCaptureSessionPreset352x288;   // "AVCaptureSessionPreset352x288"
extern const char* const kCaptureSessionPreset640x480;   // "AVCaptureSessionPreset640x480"
extern const char* const kCaptureSessionPreset1280x720;  // "AVCaptureSessionPreset1280x720"
extern const char* const kCaptureSessionPreset1920x1080; // "AVCaptureSessionPreset1920x1080"
extern const char* const kCaptureSessionPresetHigh;      // "AVCaptureSessionPresetHigh"

class CaptureDeviceInput : public uikit::Object
{
    UIKIT_OBJECT_CLASS(CaptureDeviceInput)
public:
    CaptureDeviceInput() = default;
    // Null, with an error, for no device or a camera that gives no input.
    static uikit::Ref<CaptureDeviceInput> WithDevice(CaptureDevice* device, uikit::Ref<uikit::Error>* error);
    CaptureDevice* Device() const { return m_Device.Get(); }

private:
    uikit::Ref<CaptureDevice> m_Device;
};

// Frames go to the delegate's "captureOutput:didOutputSampleBuffer:fromConnection:"
// (uikit::Object* output, SampleBuffer*, uikit::Object* connection).
class CaptureVideoDataOutput : public uikit::Object
{
    UIKIT_OBJECT_CLASS(CaptureVideoDataOutput)
public:
    bool AlwaysDiscardsLateVideoFrames() const { return m_DiscardsLate; }
    void SetAlwaysDiscardsLateVideoFrames(bool discards) { m_DiscardsLate = discards; }
    const coremedia::Time& MinFrameDuration() const { return m_MinFrameDuration; }
    void SetMinFrameDuration(coremedia::Time duration) { m_MinFrameDuration = duration; }
    uint32_t PixelFormat() const { return m_PixelFormat; }
    void SetPixelFormat(uint32_t format) { m_PixelFormat = format; }
    // Not retained. Only the main queue delivers here.
    uikit::Object* SampleBufferDelegate() const { return m_Delegate; }
    void SetSampleBufferDelegate(uikit::Object* delegate) { m_Delegate = delegate; }
    // Frames dropped because the one before was still being handled.
    uint64_t DroppedFrames() const { return m_Dropped; }

private:
    friend class CaptureSession;
    bool m_DiscardsLate = true;
    coremedia::Time m_MinFrameDuration;
    uint32_t m_PixelFormat = corevideo::kPixelFormat32BGRA;
    uikit::Object* m_Delegate = nullptr;
    bool m_Delivering = false;
    uint64_t m_Dropped = 0;
};

class CaptureSession : public uikit::Object
{
    UIKIT_OBJECT_CLASS(CaptureSession)
public:
    CaptureSession() = default;
    ~CaptureSession() override;

    // Accepted when every input's camera accepts it.
    bool CanSetSessionPreset(std::string_view preset) const;
    const std::string& SessionPreset() const { return m_Preset; }
    void SetSessionPreset(std::string_view preset);
    bool CanAddInput(const CaptureDeviceInput* input) const;
    void AddInput(CaptureDeviceInput* input);
    void RemoveInput(CaptureDeviceInput* input);
    void AddOutput(CaptureVideoDataOutput* output);
    void RemoveOutput(CaptureVideoDataOutput* output);
    const std::vector<uikit::Ref<CaptureDeviceInput>>& Inputs() const { return m_Inputs; }
    const std::vector<uikit::Ref<CaptureVideoDataOutput>>& Outputs() const { return m_Outputs; }

    void StartRunning();
    void StopRunning();
    bool IsRunning() const { return static_cast<bool>(m_Timer); }
    // The frame size of the preset and the frame interval the session runs at.
    static bool PresetSize(std::string_view preset, uint32_t& width, uint32_t& height);
    double FrameInterval() const;

private:
    void DeliverFrame();

    std::string m_Preset = kCaptureSessionPresetHigh;
    std::vector<uikit::Ref<CaptureDeviceInput>> m_Inputs;
    std::vector<uikit::Ref<CaptureVideoDataOutput>> m_Outputs;
    uikit::Ref<uikit::Timer> m_Timer;
    int64_t m_FrameNumber = 0;
    // The machine's camera while running over one (else frames are synthetic).
    std::unique_ptr<VideoForLinuxCamera> m_Camera;
};

// Draws the synthetic camera picture of a frame into BGRA texels.
void DrawCaptureFrame(uint8_t* texels, uint32_t width, uint32_t height, size_t bytesPerRow, int64_t frameNumber);
} // namespace avfoundation
