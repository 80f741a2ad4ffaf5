#pragma once

#include <cstdint>
#include <string>

#include "Classes/Talvo/CMVideoSampling.h"
#include "Platform/AVFoundation/CaptureSession.h"

// One capture session for one camera, each frame handed to the engine's webcam texture as
// a texture of the selected rendering API. The session preset is the one closest to the
// requested width, the camera's frame-rate range the one closest to the requested rate.
// Main thread; the engine-side webcam code owns the controller: initCapture before start,
// stop before releasing it.

// The engine's entry for camera frames, filled by the webcam texture. Until it is filled,
// frames are recorded (the count and the last frame) so that the capture can be watched.
struct WebCamCallbacks
{
    void (*frameArrived)(VideoTextureHandle texture, void* webCamTexture) = nullptr;
};
void SetWebCamCallbacks(const WebCamCallbacks& callbacks);
const WebCamCallbacks& GetWebCamCallbacks();
void WebCamFrameArrived(VideoTextureHandle texture, void* webCamTexture);

struct WebCamFrameRecord
{
    uint64_t frames = 0;
    VideoTextureHandle lastTexture = 0;
    void* lastWebCamTexture = nullptr;
};
const WebCamFrameRecord& RecordedWebCamFrames();
void ResetRecordedWebCamFrames();

class CameraCaptureController : public uikit::Object
{
    UIKIT_OBJECT_CLASS(CameraCaptureController)
public:
    CameraCaptureController() = default;
    ~CameraCaptureController() override;

    // False when video capture is denied or the camera gives no input.
    bool InitCapture(avfoundation::CaptureDevice* device, int64_t width, int64_t height, float fps);
    void Start();
    void Pause();
    void Stop();

    // The session preset nearest the width (the height is not used).
    std::string PickPresetFromWidth(int64_t width, int64_t height);
    // The active format's frame-rate range nearest the rate; null without one.
    avfoundation::FrameRateRange* PickFrameRateRange(float fps);

    void CaptureOutput(uikit::Object* output, avfoundation::SampleBuffer* sampleBuffer, uikit::Object* connection);

    avfoundation::CaptureDevice* CaptureDevice() const { return m_CaptureDevice.Get(); }
    avfoundation::CaptureSession* CaptureSession() const { return m_CaptureSession.Get(); }
    avfoundation::CaptureDeviceInput* CaptureInput() const { return m_CaptureInput.Get(); }
    avfoundation::CaptureVideoDataOutput* CaptureOutputObject() const { return m_CaptureOutput.Get(); }
    void* UserData() const { return m_UserData; }
    void SetUserData(void* webCamTexture) { m_UserData = webCamTexture; }
    uint64_t Width() const { return m_Width; }
    uint64_t Height() const { return m_Height; }

private:
    uikit::Ref<avfoundation::CaptureDevice> m_CaptureDevice;
    uikit::Ref<avfoundation::CaptureSession> m_CaptureSession;
    uikit::Ref<avfoundation::CaptureDeviceInput> m_CaptureInput;
    uikit::Ref<avfoundation::CaptureVideoDataOutput> m_CaptureOutput;
    CMVideoSampling m_CMVideoSampling;
    void* m_UserData = nullptr;
    uint64_t m_Width = 0;
    uint64_t m_Height = 0;
    bool m_SamplingInitialized = false;
};

void RegisterCameraCaptureClasses();
