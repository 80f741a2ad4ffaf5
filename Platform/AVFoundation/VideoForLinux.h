#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The machine's real cameras through Video4Linux (libv4l2), in place of the platform's
// capture devices: each camera that captures YUYV becomes a CaptureDevice (its unique ID the
// device path, its formats the sizes it offers, its frame-rate ranges from its frame
// intervals), and a capture session over it reads the newest frame each time it serves one,
// converted to BGRA at the session preset's size. Camera frames are outside data: each is
// checked against the format the driver agreed to before it is converted.
namespace avfoundation
{
// The format the driver agreed to.
struct CameraFrameFormat
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerLine = 0;
    uint32_t pixelFormat = 0; // a Video4Linux four-character code
};

// The four-character code of packed 4:2:2 YUYV, the one format converted.
uint32_t CameraPixelFormatYUYV();

// Converts one frame of `size` bytes to BGRA of outWidth x outHeight (nearest texel, the
// BT.601 studio range). False, converting nothing, when the frame does not fit the format:
// another pixel format, an empty or oversized size (16384 a side at most), an odd width,
// fewer bytes per line than the width needs, or fewer bytes than the lines need.
bool ConvertCameraFrame(const uint8_t* data, size_t size, const CameraFrameFormat& format, uint8_t* bgra,
                        uint32_t outWidth, uint32_t outHeight, size_t outBytesPerRow);

// One opened camera streaming through memory-mapped buffers; frames are taken without
// waiting (the newest one queued).
class VideoForLinuxCamera
{
public:
    ~VideoForLinuxCamera();
    // Opens the device, asks for YUYV at the size (the driver may choose another) and the
    // frame interval, and starts streaming; null with the reason when it cannot.
    static std::unique_ptr<VideoForLinuxCamera> Open(const std::string& path, uint32_t width, uint32_t height,
                                                     double fps, std::string& reason);
    const CameraFrameFormat& Format() const { return m_Format; }
    // The newest frame queued since the last call, converted; false when none came.
    bool ReadFrame(uint8_t* bgra, uint32_t width, uint32_t height, size_t bytesPerRow);

private:
    VideoForLinuxCamera() = default;
    int m_Descriptor = -1;
    CameraFrameFormat m_Format;
    struct Buffer
    {
        void* start = nullptr;
        size_t length = 0;
    };
    std::vector<Buffer> m_Buffers;
    bool m_Streaming = false;
};

// Adds every capture camera of /dev/video0 to /dev/video63 that offers YUYV as a
// CaptureDevice; answers how many. The window host calls it, and a headless run with the
// environment variable TALVO_CAMERA=v4l2.
int AddVideoForLinuxCameras();
} // namespace avfoundation
