/*
 * Runs one camera capture session and turns the sample buffers it delivers into textures for the
 * engine. InitCapture builds the device input, the BGRA output and the session; Start and Pause
 * run and halt it, and Stop takes it apart. In between, CaptureOutput passes each buffer through
 * VideoSamplingSample and hands the texture to WebCamFrameArrived, which calls the installed
 * callback or, without one, updates a record. The callback and the record are shared by all
 * controllers.
 */
#include "Classes/Talvo/CameraCapture.h"

#include <cmath>
#include <cstdlib>

#include "Classes/Talvo/ShellFunctions.h"

namespace
{
WebCamCallbacks gCallbacks;
WebCamFrameRecord gRecord;

constexpr int32_t kCaptureKindVideo = 1;
constexpr int32_t kCaptureDenied = 2;

struct PresetRow
{
    int64_t width;
    // The address of the preset constant, not its value: the string is read when a preset is
    // picked, so the table does not depend on the constants being initialised first.
    const char* const* preset;
};
// Nearest width wins; ties keep the earlier row.
const PresetRow kPresets[] = {
    {352, &avfoundation::kCaptureSessionPreset352x288},
    {640, &avfoundation::kCaptureSessionPreset640x480},
    {1280, &avfoundation::kCaptureSessionPreset1280x720},
    {1920, &avfoundation::kCaptureSessionPreset1920x1080},
};
} // namespace

void SetWebCamCallbacks(const WebCamCallbacks& callbacks)
{
    gCallbacks = callbacks;
}

const WebCamCallbacks& GetWebCamCallbacks()
{
    return gCallbacks;
}

void WebCamFrameArrived(VideoTextureHandle texture, void* webCamTexture)
{
    if (gCallbacks.frameArrived != nullptr)
    {
        gCallbacks.frameArrived(texture, webCamTexture);
        return;
    }
    ++gRecord.frames;
    gRecord.lastTexture = texture;
    gRecord.lastWebCamTexture = webCamTexture;
}

const WebCamFrameRecord& RecordedWebCamFrames()
{
    return gRecord;
}

void ResetRecordedWebCamFrames()
{
    gRecord = WebCamFrameRecord();
}

uikit::Class& CameraCaptureController::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "CameraCaptureController", &uikit::Object::StaticClass(), uikit::FactoryFor<CameraCaptureController>(),
        [](uikit::Class::Definition& d) {
            d.Adopts("AVCaptureVideoDataOutputSampleBufferDelegate");
            d.Method("initCapture:width:height:fps:", &CameraCaptureController::InitCapture);
            d.Method("start", &CameraCaptureController::Start);
            d.Method("pause", &CameraCaptureController::Pause);
            d.Method("stop", &CameraCaptureController::Stop);
            d.Method("captureOutput:didOutputSampleBuffer:fromConnection:", &CameraCaptureController::CaptureOutput);
        });
    return cls;
}

CameraCaptureController::~CameraCaptureController()
{
    // Stop clears whatever it releases, so running it again after an explicit Stop changes
    // nothing.
    Stop();
}

bool CameraCaptureController::InitCapture(avfoundation::CaptureDevice* device, int64_t width, int64_t height,
                                          float fps)
{
    if (TalvoCaptureAuthorization(kCaptureKindVideo) == kCaptureDenied)
        return false;
    // From here on, a false return leaves the members set so far in place; Stop or the destructor
    // clears them.
    m_CaptureDevice = uikit::Ref<avfoundation::CaptureDevice>(device);
    m_CaptureInput = avfoundation::CaptureDeviceInput::WithDevice(device, nullptr);
    m_CaptureOutput = uikit::New<avfoundation::CaptureVideoDataOutput>();
    if (!m_CaptureOutput || !m_CaptureInput)
        return false;
    m_CaptureOutput->SetAlwaysDiscardsLateVideoFrames(true);

    // AVFoundation allows a device's frame durations to be changed only while its configuration is
    // locked. If the lock is refused, no rate is set and the setup goes on.
    if (device->LockForConfiguration(nullptr))
    {
        if (avfoundation::FrameRateRange* range = PickFrameRateRange(fps))
        {
            // The limits are those of the whole range, not of fps: a request for 30 that lands in
            // a range of 2 to 60 lets the camera vary between 2 and 60.
            if (device->RespondsToSelector("setActiveVideoMinFrameDuration:"))
                device->SetActiveVideoMinFrameDuration(range->MinFrameDuration());
            if (device->RespondsToSelector("setActiveVideoMaxFrameDuration:"))
                device->SetActiveVideoMaxFrameDuration(range->MaxFrameDuration());
        }
        else
        {
            // A rate below one frame a second would make a timescale of 0: no limit then.
            const int32_t scale = static_cast<int32_t>(fps);
            // The fraction is cut off: 29.97 becomes 29, so frames come at least 1/29 second
            // apart.
            if (scale > 0)
                m_CaptureOutput->SetMinFrameDuration(coremedia::MakeTime(1, scale));
        }
        device->UnlockForConfiguration();
    }

    m_CaptureOutput->SetSampleBufferDelegate(this);
    m_CaptureOutput->SetPixelFormat(corevideo::kPixelFormat32BGRA);

    m_CaptureSession = uikit::New<avfoundation::CaptureSession>();
    m_CaptureSession->AddInput(m_CaptureInput.Get());
    m_CaptureSession->AddOutput(m_CaptureOutput.Get());
    // The preset is picked after the input is added, because CanSetSessionPreset answers for the
    // session with its present inputs.
    m_CaptureSession->SetSessionPreset(PickPresetFromWidth(width, height));
    VideoSamplingInit(&m_CMVideoSampling);
    m_SamplingInitialized = true;
    m_Width = m_Height = 0;
    return true;
}

std::string CameraCaptureController::PickPresetFromWidth(int64_t width, int64_t)
{
    // Far from any real width, so the first usable row replaces it. A width of 800 then moves from
    // 352 (448 away) to 640 (160 away) and stays, since 1280 is 480 away. At 960 both 640 and 1280
    // are 320 away and 640 is kept.
    int64_t bestWidth = -10000;
    const char* chosen = nullptr;
    for (const PresetRow& row : kPresets)
    {
        if (std::llabs(width - row.width) < std::llabs(width - bestWidth) && m_CaptureSession &&
            m_CaptureSession->CanSetSessionPreset(*row.preset))
        {
            bestWidth = row.width;
            chosen = *row.preset;
        }
    }
    if (chosen == nullptr)
    {
        TALVO_SHELL_ASSERT(false, "Cannot pick capture preset");
        return avfoundation::kCaptureSessionPresetHigh;
    }
    return chosen;
}

avfoundation::FrameRateRange* CameraCaptureController::PickFrameRateRange(float fps)
{
    avfoundation::CaptureDevice* device = m_CaptureDevice.Get();
    // Null sends InitCapture to its other way of limiting the rate, through the output.
    if (device == nullptr || !device->RespondsToSelector("activeFormat") || device->ActiveFormat() == nullptr)
        return nullptr;
    const auto& ranges = device->ActiveFormat()->VideoSupportedFrameRateRanges();
    avfoundation::FrameRateRange* best = nullptr;
    double bestDistance = 0;
    for (const uikit::Ref<avfoundation::FrameRateRange>& range : ranges)
    {
        // Clamps fps into the range, so a range that contains it has distance 0. For 60 and the
        // ranges 1 to 30 and 1 to 50 the distances are 30 and 10, and the second wins; equal
        // distances keep the earlier one.
        double candidate = range->MinFrameRate();
        if (fps > range->MaxFrameRate())
            candidate = range->MaxFrameRate();
        else if (fps > range->MinFrameRate())
            candidate = fps;
        const double distance = std::fabs(fps - candidate);
        if (best == nullptr || distance < bestDistance)
        {
            best = range.Get();
            bestDistance = distance;
        }
    }
    TALVO_SHELL_ASSERT(best != nullptr, "Cannot pick frame rate range");
    return best;
}

void CameraCaptureController::Start()
{
    if (m_CaptureSession)
        m_CaptureSession->StartRunning();
}

void CameraCaptureController::Pause()
{
    if (m_CaptureSession)
        m_CaptureSession->StopRunning();
}

void CameraCaptureController::Stop()
{
    if (m_CaptureSession)
    {
        // The session is halted before its input and output are taken away, and the references go
        // last because the calls here still need them.
        m_CaptureSession->StopRunning();
        m_CaptureSession->RemoveInput(m_CaptureInput.Get());
        m_CaptureSession->RemoveOutput(m_CaptureOutput.Get());
    }
    if (m_CaptureOutput)
        m_CaptureOutput->SetSampleBufferDelegate(nullptr);
    m_CaptureDevice = nullptr;
    m_CaptureInput = nullptr;
    m_CaptureOutput = nullptr;
    m_CaptureSession = nullptr;
    // The flag is set only at the end of InitCapture, so sampling that was never initialised is
    // not released.
    if (m_SamplingInitialized)
        VideoSamplingRelease(&m_CMVideoSampling);
    m_SamplingInitialized = false;
}

void CameraCaptureController::CaptureOutput(uikit::Object*, avfoundation::SampleBuffer* sampleBuffer, uikit::Object*)
{
    size_t width = 0, height = 0;
    const VideoTextureHandle texture = VideoSamplingSample(&m_CMVideoSampling, sampleBuffer, &width, &height);
    m_Width = width;
    m_Height = height;
    // A sample that gave no texture is passed on too, with handle 0, and counts as a frame in the
    // record.
    WebCamFrameArrived(texture, m_UserData);
}

void RegisterCameraCaptureClasses()
{
    CameraCaptureController::StaticClass();
}
