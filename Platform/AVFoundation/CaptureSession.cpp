/*
 * Runs one camera as a repeating timer on the main run loop, each tick making one sample buffer
 * per output and sending it to that output's delegate. The preset fixes the frame size, while the
 * device or the outputs fix the interval. Starting opens the machine's camera when the device has
 * a path; otherwise pictures are drawn from the frame number. The timer doubles as the running
 * state, so stopping clears it together with the camera.
 */
#include "Platform/AVFoundation/CaptureSession.h"

#include "Platform/AVFoundation/VideoForLinux.h"

#include <algorithm>
#include <cstring>

namespace avfoundation
{
const char* const kCaptureSessionPreset352x288 = "AVCaptureSessionPreset352x288";
const char* const kCaptureSessionPreset640x480 = "AVCaptureSessionPreset640x480";
const char* const kCaptureSessionPreset1280x720 = "AVCaptureSessionPreset1280x720";
const char* const kCaptureSessionPreset1920x1080 = "AVCaptureSessionPreset1920x1080";
const char* const kCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";

namespace
{
constexpr double kDefaultFrameRate = 30;
} // namespace

uikit::Class& CaptureDeviceInput::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("AVCaptureDeviceInput", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<CaptureDeviceInput>(), nullptr);
    return cls;
}

uikit::Class& CaptureVideoDataOutput::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("AVCaptureVideoDataOutput", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<CaptureVideoDataOutput>(), nullptr);
    return cls;
}

uikit::Class& CaptureSession::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("AVCaptureSession", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<CaptureSession>(), nullptr);
    return cls;
}

uikit::Ref<CaptureDeviceInput> CaptureDeviceInput::WithDevice(CaptureDevice* device, uikit::Ref<uikit::Error>* error)
{
    // A refused device yields null and, when the caller asked for it, an error; on success the
    // error argument is left untouched.
    if (device == nullptr || !device->ProvidesInput())
    {
        if (error != nullptr)
            *error = uikit::New<uikit::Error>("AVFoundationErrorDomain", -11814, "Cannot Record");
        return nullptr;
    }
    auto input = uikit::New<CaptureDeviceInput>();
    input->m_Device = uikit::Ref<CaptureDevice>(device);
    return input;
}

CaptureSession::~CaptureSession()
{
    // The timer's callback holds a plain pointer to the session, so the timer must be invalidated
    // before the object goes away.
    StopRunning();
}

bool CaptureSession::PresetSize(std::string_view preset, uint32_t& width, uint32_t& height)
{
    // An unknown preset leaves width and height as they were, which is why callers set them to
    // zero first. The High preset has the same size as 1280x720.
    struct Row
    {
        const char* name;
        uint32_t width, height;
    } rows[] = {
        {kCaptureSessionPreset352x288, 352, 288},   {kCaptureSessionPreset640x480, 640, 480},
        {kCaptureSessionPreset1280x720, 1280, 720}, {kCaptureSessionPreset1920x1080, 1920, 1080},
        {kCaptureSessionPresetHigh, 1280, 720},
    };
    for (const Row& row : rows)
        if (preset == row.name)
        {
            width = row.width;
            height = row.height;
            return true;
        }
    return false;
}

bool CaptureSession::CanSetSessionPreset(std::string_view preset) const
{
    uint32_t w = 0, h = 0;
    // The size is not used here; the call only tests that the preset is in the table.
    if (!PresetSize(preset, w, h))
        return false;
    for (const uikit::Ref<CaptureDeviceInput>& input : m_Inputs)
        if (!input->Device()->AcceptsPreset(preset))
            return false;
    return true;
}

void CaptureSession::SetSessionPreset(std::string_view preset)
{
    // A refused preset is ignored, so m_Preset always names a row of the size table and the later
    // lookups succeed.
    if (CanSetSessionPreset(preset))
        m_Preset = std::string(preset);
}

bool CaptureSession::CanAddInput(const CaptureDeviceInput* input) const
{
    // A session takes a single input, so code that reads m_Inputs[0] sees the whole set.
    return input != nullptr && m_Inputs.empty();
}

void CaptureSession::AddInput(CaptureDeviceInput* input)
{
    if (CanAddInput(input))
        m_Inputs.push_back(uikit::Ref<CaptureDeviceInput>(input));
}

void CaptureSession::RemoveInput(CaptureDeviceInput* input)
{
    m_Inputs.erase(std::remove(m_Inputs.begin(), m_Inputs.end(), input), m_Inputs.end());
}

void CaptureSession::AddOutput(CaptureVideoDataOutput* output)
{
    // Adding an output twice would send its delegate each frame twice, so a repeat is ignored.
    if (output != nullptr && std::find(m_Outputs.begin(), m_Outputs.end(), output) == m_Outputs.end())
        m_Outputs.push_back(uikit::Ref<CaptureVideoDataOutput>(output));
}

void CaptureSession::RemoveOutput(CaptureVideoDataOutput* output)
{
    m_Outputs.erase(std::remove(m_Outputs.begin(), m_Outputs.end(), output), m_Outputs.end());
}

double CaptureSession::FrameInterval() const
{
    if (!m_Inputs.empty())
    {
        // The shortest allowed frame sets the pace: a minimum duration of 1/15 s gives 15 frames
        // per second. A duration that is not numeric or not above zero counts as unset and falls
        // through to the outputs.
        const coremedia::Time& d = m_Inputs[0]->Device()->ActiveVideoMinFrameDuration();
        if (coremedia::IsNumeric(d) && coremedia::Seconds(d) > 0)
            return coremedia::Seconds(d);
    }
    // The first output with a usable duration decides for all outputs.
    for (const uikit::Ref<CaptureVideoDataOutput>& output : m_Outputs)
        if (coremedia::IsNumeric(output->MinFrameDuration()) && coremedia::Seconds(output->MinFrameDuration()) > 0)
            return coremedia::Seconds(output->MinFrameDuration());
    return 1.0 / kDefaultFrameRate;
}

void CaptureSession::StartRunning()
{
    // Starting a running session does nothing, and without an input there is no camera to run.
    if (m_Timer || m_Inputs.empty())
        return;
    // A camera of the machine's streams at the preset's size; frames are taken each time
    // one is served.
    const std::string& path = m_Inputs[0]->Device()->VideoForLinuxPath();
    if (!path.empty() && !m_Camera)
    {
        uint32_t width = 0, height = 0;
        PresetSize(m_Preset, width, height);
        std::string reason;
        // The camera wants a rate, so the interval is inverted: 1/30 s becomes 30. If opening
        // fails no timer is made, and IsRunning stays false.
        m_Camera = VideoForLinuxCamera::Open(path, width, height, 1.0 / FrameInterval(), reason);
        if (!m_Camera)
        {
            uikit::Log("The camera %s cannot capture: %s\n", path.c_str(), reason.c_str());
            return;
        }
    }
    m_Timer = uikit::RunLoop::Main().ScheduleTimer(FrameInterval(), true, [this] {
        // A delegate may release the last reference to the session while handling a frame; this
        // one keeps it alive until the tick ends.
        uikit::Ref<CaptureSession> keep(this);
        DeliverFrame();
    });
}

void CaptureSession::StopRunning()
{
    if (m_Timer)
        m_Timer->Invalidate();
    // The frame number is not reset, so numbering goes on from here after a restart, while the
    // camera is opened anew with the preset then set.
    m_Timer = nullptr;
    m_Camera.reset();
}

void CaptureSession::DeliverFrame()
{
    uint32_t width = 0, height = 0;
    PresetSize(m_Preset, width, height);
    // The number advances once per tick even if no output takes the frame, so dropped frames leave
    // gaps in the time stamps.
    const int64_t number = m_FrameNumber++;
    // Delegates may add or remove outputs during delivery, which would break a loop over the
    // member itself.
    const std::vector<uikit::Ref<CaptureVideoDataOutput>> outputs = m_Outputs;
    for (const uikit::Ref<CaptureVideoDataOutput>& output : outputs)
    {
        uikit::Object* delegate = output->m_Delegate;
        if (delegate == nullptr ||
            !delegate->RespondsToSelector("captureOutput:didOutputSampleBuffer:fromConnection:"))
            continue;
        // A delegate still busy with the last frame (it runs the loop inside) misses this one.
        if (output->m_Delivering && output->m_DiscardsLate)
        {
            ++output->m_Dropped;
            continue;
        }
        // Each output gets a new pixel buffer, so a delegate that keeps one does not see it
        // overwritten by the next frame.
        uikit::Ref<corevideo::PixelBuffer> image;
        if (corevideo::PixelBufferCreate(width, height, corevideo::kPixelFormat32BGRA, nullptr, image) !=
                corevideo::kReturnSuccess ||
            !image)
            continue;
        if (m_Camera)
        {
            // Nothing new from the camera since the last frame served: none this time.
            if (!m_Camera->ReadFrame(image->BaseAddress(), width, height, image->BytesPerRow()))
                continue;
        }
        else
            DrawCaptureFrame(image->BaseAddress(), width, height, image->BytesPerRow(), number);
        // Frame 45 at 1/30 s is stamped 1.5 s, or 900000 ticks.
        auto sample = uikit::New<SampleBuffer>(
            image, coremedia::MakeTimeWithSeconds(static_cast<double>(number) * FrameInterval(), 600000));
        // The flag spans the whole call, so a tick that fires inside the delegate finds it set and
        // can drop its frame.
        output->m_Delivering = true;
        uikit::Send<void(uikit::Object*, SampleBuffer*, uikit::Object*)>(
            delegate, "captureOutput:didOutputSampleBuffer:fromConnection:", output.Get(), sample.Get(), nullptr);
        output->m_Delivering = false;
    }
}

void DrawCaptureFrame(uint8_t* texels, uint32_t width, uint32_t height, size_t bytesPerRow, int64_t frameNumber)
{
    if (texels == nullptr || width == 0 || height == 0)
        return;
    // At height 720 the band cycles through 180 rows, so frame 200 puts it on row 20. The lower
    // bound of 1 avoids a modulus of zero for pictures under four rows high.
    const uint32_t band = static_cast<uint32_t>(frameNumber % std::max<uint32_t>(1, height / 4));
    for (uint32_t y = 0; y < height; ++y)
    {
        // Rows are stepped by bytesPerRow because a buffer may pad its rows beyond width * 4.
        uint8_t* row = texels + y * bytesPerRow;
        for (uint32_t x = 0; x < width; ++x)
        {
            // At width 1280 a column is 160 pixels: x = 0 shows bit 7 and x = 1279 shows bit 0.
            // Frame 5, binary 101, lights the sixth and eighth columns. Only the low eight bits
            // appear, so frame 256 has the columns of frame 0.
            const uint32_t bit = 7 - std::min<uint32_t>(7, x * 8 / width);
            uint8_t value = ((frameNumber >> bit) & 1) != 0 ? 255 : 0;
            // The band moves down the top quarter so consecutive frames differ everywhere.
            if (y == band)
                value = 128;
            row[x * 4 + 0] = value;
            row[x * 4 + 1] = value;
            row[x * 4 + 2] = value;
            row[x * 4 + 3] = 255;
        }
    }
}
} // namespace avfoundation
