/*
 * Captures YUYV images from Video4Linux devices and turns them into BGRA pixels. One pass probes
 * the device nodes and registers a capture device for each usable one, holding a descriptor only
 * while it asks. Opening a camera then settles the format, maps and queues the buffers and starts
 * the stream, in that order. Each read drains the queue and checks every frame against the format
 * stored at opening before a pixel is written. The destructor can undo an opening that stopped at
 * any step.
 */
#include "Platform/AVFoundation/VideoForLinux.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "Platform/AVFoundation/CaptureDevice.h"
#include "Platform/UIKit/FoundationObjects.h"

namespace avfoundation
{
namespace
{
// Limits each side of a source frame, an output image and a listed camera size. 16384 x 16384 is
// 268435456, so the areas compared when the active format is picked fit in 32 bits.
constexpr uint32_t kMaxSide = 16384;
// The number of buffers asked for and the most that are mapped, so also the most frames that can
// wait between two reads.
constexpr uint32_t kBufferCount = 4;

inline uint8_t Clamp(int value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// BT.601, studio range, in 8-bit fixed point.
void YUVToBGRA(int y, int u, int v, uint8_t* out)
{
    // The factors are scaled by 256; adding 128 before the shift rounds to nearest. For the blue
    // pair Y 41, U 240, V 110: c is 7450, d is 112 and e is -18, so blue is (7450 + 57792 + 128)
    // >> 8 = 255, while green and red come to 0.
    const int c = (y - 16) * 298;
    const int d = u - 128;
    const int e = v - 128;
    // The sums can leave the byte range: Y 0 with neutral chroma gives (-4768 + 128) >> 8 = -19,
    // which must become 0 and not wrap to 237.
    out[0] = Clamp((c + 516 * d + 128) >> 8);
    out[1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
    out[2] = Clamp((c + 409 * e + 128) >> 8);
    out[3] = 255;
}

// Repeats a request that a signal interrupted, so callers see -1 only for a real answer from the
// driver, such as EAGAIN on an empty queue. errno is still that of the last attempt.
int Control(int descriptor, unsigned long request, void* argument)
{
    int result;
    do
        result = v4l2_ioctl(descriptor, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}
} // namespace

uint32_t CameraPixelFormatYUYV()
{
    return V4L2_PIX_FMT_YUYV;
}

bool ConvertCameraFrame(const uint8_t* data, size_t size, const CameraFrameFormat& format, uint8_t* bgra,
                        uint32_t outWidth, uint32_t outHeight, size_t outBytesPerRow)
{
    // Every refusal comes before the first write to bgra, which lets ReadFrame keep an earlier
    // good image when a later frame is dropped.
    if (data == nullptr || bgra == nullptr || format.pixelFormat != V4L2_PIX_FMT_YUYV)
        return false;
    if (format.width == 0 || format.height == 0 || format.width > kMaxSide || format.height > kMaxSide ||
        format.width % 2 != 0)
        return false;
    if (outWidth == 0 || outHeight == 0 || outWidth > kMaxSide || outHeight > kMaxSide ||
        outBytesPerRow < static_cast<size_t>(outWidth) * 4)
        return false;
    // Two bytes a texel: a pair of texels takes four bytes. For 8x4 at 20 bytes per line, a line
    // needs 16 bytes and the frame 20 * 3 + 16 = 76.
    const size_t rowBytes = static_cast<size_t>(format.width) * 2;
    if (format.bytesPerLine < rowBytes)
        return false;
    // The last line needs only its texels, not the padding after them.
    const size_t needed = static_cast<size_t>(format.bytesPerLine) * (format.height - 1) + rowBytes;
    if (size < needed)
        return false;
    // Only the widths have to match here; the height may still be scaled. The width is even by
    // now, so steps of two texels end exactly at the row's end.
    if (outWidth == format.width)
    {
        // The preset's width: each pair of texels shares one chroma computation.
        for (uint32_t y = 0; y < outHeight; ++y)
        {
            const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(y) * format.height / outHeight);
            const uint8_t* pair = data + static_cast<size_t>(sy) * format.bytesPerLine;
            uint8_t* out = bgra + static_cast<size_t>(y) * outBytesPerRow;
            for (uint32_t x = 0; x < outWidth; x += 2, pair += 4, out += 8)
            {
                const int d = pair[1] - 128, e = pair[3] - 128;
                // The chroma part of each channel, with the rounding 128 already added. This is
                // the arithmetic of YUVToBGRA written out, and the two must stay equal or colours
                // would change with the output width.
                const int blue = 516 * d + 128, green = -100 * d - 208 * e + 128, red = 409 * e + 128;
                const int c0 = (pair[0] - 16) * 298, c1 = (pair[2] - 16) * 298;
                out[0] = Clamp((c0 + blue) >> 8);
                out[1] = Clamp((c0 + green) >> 8);
                out[2] = Clamp((c0 + red) >> 8);
                out[3] = 255;
                out[4] = Clamp((c1 + blue) >> 8);
                out[5] = Clamp((c1 + green) >> 8);
                out[6] = Clamp((c1 + red) >> 8);
                out[7] = 255;
            }
        }
        return true;
    }
    // Another size: the source column of each output column, found once.
    std::vector<uint32_t> columns(outWidth);
    // The same rounding down as for lines: 8 columns shown as 4 take 0, 2, 4 and 6. The result
    // does not depend on the row, so the division is done once per column.
    for (uint32_t x = 0; x < outWidth; ++x)
        columns[x] = static_cast<uint32_t>(static_cast<uint64_t>(x) * format.width / outWidth);
    for (uint32_t y = 0; y < outHeight; ++y)
    {
        const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(y) * format.height / outHeight);
        const uint8_t* row = data + static_cast<size_t>(sy) * format.bytesPerLine;
        uint8_t* out = bgra + static_cast<size_t>(y) * outBytesPerRow;
        for (uint32_t x = 0; x < outWidth; ++x)
        {
            const uint32_t sx = columns[x];
            // A pair of texels shares U and V: Y0 U Y1 V.
            const uint8_t* pair = row + static_cast<size_t>(sx & ~1u) * 2;
            // Column 5 belongs to the pair starting at column 4, byte 8 of the row; being odd, it
            // takes the second luma, byte 10, with the chroma at bytes 9 and 11.
            YUVToBGRA(pair[(sx & 1u) != 0 ? 2 : 0], pair[1], pair[3], out + static_cast<size_t>(x) * 4);
        }
    }
    return true;
}

VideoForLinuxCamera::~VideoForLinuxCamera()
{
    // Streaming stops before the buffers are unmapped, since until then the driver may still be
    // filling them. The flag is set only once STREAMON succeeded, so a half-opened camera skips
    // this step.
    if (m_Streaming)
    {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Control(m_Descriptor, VIDIOC_STREAMOFF, &type);
    }
    for (const Buffer& buffer : m_Buffers)
        if (buffer.start != nullptr && buffer.start != MAP_FAILED)
            v4l2_munmap(buffer.start, buffer.length);
    if (m_Descriptor >= 0)
        v4l2_close(m_Descriptor);
}

std::unique_ptr<VideoForLinuxCamera> VideoForLinuxCamera::Open(const std::string& path, uint32_t width,
                                                               uint32_t height, double fps, std::string& reason)
{
    // Held by the unique_ptr from the start: each early return below runs the destructor, which
    // releases the descriptor and whatever buffers were mapped so far.
    std::unique_ptr<VideoForLinuxCamera> camera(new VideoForLinuxCamera());
    // O_NONBLOCK is what makes ReadFrame return at once: with no frame ready, DQBUF fails with
    // EAGAIN where it would otherwise wait.
    camera->m_Descriptor = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (camera->m_Descriptor < 0)
    {
        reason = std::strerror(errno);
        return nullptr;
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = width;
    format.fmt.pix.height = height;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (Control(camera->m_Descriptor, VIDIOC_S_FMT, &format) != 0)
    {
        reason = std::string("the format was refused: ") + std::strerror(errno);
        return nullptr;
    }
    // S_FMT writes back what the driver chose, which may differ from the request. Frames are laid
    // out by these values, bytesperline included, so they are what ReadFrame must convert with.
    camera->m_Format = {format.fmt.pix.width, format.fmt.pix.height, format.fmt.pix.bytesperline,
                        format.fmt.pix.pixelformat};
    if (fps > 0)
    {
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The driver takes seconds per frame, the inverse of fps. The factor 1000 keeps three
        // decimals: 29.97 becomes 1000/29970. An fps of 0 or less leaves the driver's own rate.
        parameters.parm.capture.timeperframe.numerator = 1000;
        parameters.parm.capture.timeperframe.denominator = static_cast<uint32_t>(std::lround(fps * 1000));
        Control(camera->m_Descriptor, VIDIOC_S_PARM, &parameters); // a camera may keep its own rate
    }
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Control(camera->m_Descriptor, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
    {
        reason = "the camera gives no streaming buffers";
        return nullptr;
    }
    // REQBUFS writes back the number granted, which may be lower or higher than the number asked
    // for; no more than kBufferCount are used.
    for (uint32_t i = 0; i < std::min(request.count, kBufferCount); ++i)
    {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Control(camera->m_Descriptor, VIDIOC_QUERYBUF, &buffer) != 0)
        {
            reason = "a streaming buffer cannot be queried";
            return nullptr;
        }
        Buffer mapped;
        mapped.length = buffer.length;
        mapped.start = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, camera->m_Descriptor,
                                 buffer.m.offset);
        if (mapped.start == MAP_FAILED)
        {
            reason = "a streaming buffer cannot be mapped";
            return nullptr;
        }
        // Stored before it is queued, so the destructor unmaps it if queueing fails. The position
        // in m_Buffers equals the driver's buffer index, which ReadFrame uses to find the memory.
        camera->m_Buffers.push_back(mapped);
        // Hands the empty buffer to the driver. The driver fills only queued buffers, so all of
        // them are queued before the stream starts.
        if (Control(camera->m_Descriptor, VIDIOC_QBUF, &buffer) != 0)
        {
            reason = "a streaming buffer cannot be queued";
            return nullptr;
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Control(camera->m_Descriptor, VIDIOC_STREAMON, &type) != 0)
    {
        reason = std::string("streaming does not start: ") + std::strerror(errno);
        return nullptr;
    }
    camera->m_Streaming = true;
    return camera;
}

bool VideoForLinuxCamera::ReadFrame(uint8_t* bgra, uint32_t width, uint32_t height, size_t bytesPerRow)
{
    // Every frame queued since the last call; the newest is converted.
    bool converted = false;
    // Each fitting frame is converted over the one before, so the last one remains in bgra. With
    // three frames waiting, three conversions run and the third is what the caller sees.
    for (;;)
    {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (Control(m_Descriptor, VIDIOC_DQBUF, &buffer) != 0)
            break; // EAGAIN: nothing more queued
        if (buffer.index < m_Buffers.size())
        {
            const Buffer& mapped = m_Buffers[buffer.index];
            // The driver's byte count is capped at the mapped length, so the conversion cannot
            // read past the mapping.
            const size_t used = std::min<size_t>(buffer.bytesused, mapped.length);
            if (ConvertCameraFrame(static_cast<const uint8_t*>(mapped.start), used, m_Format, bgra, width, height,
                                   bytesPerRow))
                converted = true;
            else
            {
                // One flag for the whole process, shared by all cameras: a camera that keeps
                // sending misfits logs a single line and not one per frame.
                static bool s_Warned = false;
                if (!s_Warned)
                    uikit::Log("Camera frame of %zu bytes does not fit the agreed %ux%u format; dropped\n", used,
                               m_Format.width, m_Format.height);
                s_Warned = true;
            }
        }
        // Returned whether the frame was converted or dropped. A buffer kept back would be lost to
        // the driver, and after a few of them no frames would come.
        Control(m_Descriptor, VIDIOC_QBUF, &buffer);
    }
    return converted;
}

int AddVideoForLinuxCameras()
{
    int added = 0;
    for (int index = 0; index < 64; ++index)
    {
        const std::string path = "/dev/video" + std::to_string(index);
        if (::access(path.c_str(), F_OK) != 0)
            continue;
        const int descriptor = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        v4l2_capability capability{};
        // One camera may have several nodes. device_caps describes this node and capabilities the
        // whole device, so the latter serves only when the driver leaves device_caps at zero.
        const bool capture = Control(descriptor, VIDIOC_QUERYCAP, &capability) == 0 &&
                             ((capability.device_caps != 0 ? capability.device_caps : capability.capabilities) &
                              V4L2_CAP_VIDEO_CAPTURE) != 0;
        std::vector<uikit::Ref<CaptureDeviceFormat>> formats;
        std::set<std::pair<uint32_t, uint32_t>> sizes;
        // For a node that cannot capture the loop does not run; formats stays empty and the node
        // is closed and skipped below.
        for (uint32_t i = 0; capture && i < 256; ++i)
        {
            v4l2_frmsizeenum size{};
            size.index = i;
            size.pixel_format = V4L2_PIX_FMT_YUYV;
            // Only discrete sizes become formats; a stepwise or continuous answer ends the list.
            if (Control(descriptor, VIDIOC_ENUM_FRAMESIZES, &size) != 0 || size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
            const uint32_t w = size.discrete.width, h = size.discrete.height;
            // The insert comes last, so only sizes within the limits enter the set; a size listed
            // twice yields one format.
            if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || !sizes.insert({w, h}).second)
                continue;
            std::vector<uikit::Ref<FrameRateRange>> ranges;
            for (uint32_t j = 0; j < 64; ++j)
            {
                v4l2_frmivalenum interval{};
                interval.index = j;
                interval.pixel_format = V4L2_PIX_FMT_YUYV;
                interval.width = w;
                interval.height = h;
                if (Control(descriptor, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0 ||
                    interval.type != V4L2_FRMIVAL_TYPE_DISCRETE || interval.discrete.numerator == 0)
                    break;
                // An interval is seconds per frame, so the rate is its inverse: 1/30 gives 30. The
                // zero numerator was ruled out just above.
                const double rate = double(interval.discrete.denominator) / interval.discrete.numerator;
                if (rate > 0 && rate <= 1000)
                    ranges.push_back(uikit::New<FrameRateRange>(rate, rate));
            }
            // A size without usable intervals still gets a range, 1 to 30, so each format has at
            // least one.
            if (ranges.empty())
                ranges.push_back(uikit::New<FrameRateRange>(1, 30));
            formats.push_back(uikit::New<CaptureDeviceFormat>(static_cast<int32_t>(w), static_cast<int32_t>(h),
                                                              std::move(ranges)));
        }
        v4l2_close(descriptor);
        if (formats.empty())
            continue;
        auto device = uikit::New<CaptureDevice>();
        device->SetUniqueID(path);
        device->SetVideoForLinuxPath(path);
        device->SetFormats(formats);
        // The largest size is the active format.
        device->SetActiveFormat(std::max_element(formats.begin(), formats.end(),
                                                 [](const auto& a, const auto& b)
                                                 { return a->Width() * a->Height() < b->Width() * b->Height(); })
                                    ->Get());
        CaptureDevice::AddDevice(device);
        ++added;
    }
    return added;
}
} // namespace avfoundation
