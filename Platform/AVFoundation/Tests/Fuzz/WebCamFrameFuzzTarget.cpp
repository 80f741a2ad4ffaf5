#include "Platform/AVFoundation/Tests/Fuzz/WebCamFrameFuzzTarget.h"

#include <cstring>
#include <vector>

#include "Platform/AVFoundation/VideoForLinux.h"

namespace
{
uint32_t Word(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The output a session preset could ask for, capped so one input stays cheap.
constexpr uint32_t kMaxOutputSide = 2048;
} // namespace

void WebCamFrameFuzzInitialize() {}

int WebCamFrameFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 20)
        return 0;
    avfoundation::CameraFrameFormat format;
    format.width = Word(data);
    format.height = Word(data + 4);
    format.bytesPerLine = Word(data + 8);
    // Half the inputs speak YUYV, whatever the word says, so the conversion itself runs.
    format.pixelFormat = (data[12] & 1) != 0 ? avfoundation::CameraPixelFormatYUYV() : Word(data + 12);
    const uint32_t outWidth = 1 + (uint32_t(data[16]) | uint32_t(data[17]) << 8) % kMaxOutputSide;
    const uint32_t outHeight = 1 + (uint32_t(data[18]) | uint32_t(data[19]) << 8) % kMaxOutputSide;
    std::vector<uint8_t> bgra(size_t(outWidth) * outHeight * 4);
    avfoundation::ConvertCameraFrame(data + 20, size - 20, format, bgra.data(), outWidth, outHeight, size_t(outWidth) * 4);
    return 0;
}
