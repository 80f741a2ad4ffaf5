/*
 * Keeps the decoded frame that belongs to a playback clock and paints it into view images. Two
 * buffers carry the work: one holds the frame to show, the other the frame read ahead, and
 * AdvanceTo swaps them when the waiting frame falls due. A negative time means that no frame is
 * held, and the drawing side relies on that to return an empty image. Open must succeed before
 * AdvanceTo can give a frame, while the refresh timer runs independently of the file.
 */
#include "Platform/CoreMedia/VideoFramesAtClock.h"

#include <algorithm>
#include <utility>

#include "Platform/CoreMedia/CoreMedia.h"

namespace coremedia
{
bool VideoFramesAtClock::Open(const std::string& path, std::string& reason)
{
    // Closing comes first, so a failed open leaves nothing open and no old frame held. The path is
    // stored only on success, for the reopening in AdvanceTo.
    Close();
    auto reader = std::make_unique<VideoFrameReader>();
    if (!reader->Open(path, reason))
        return false;
    m_Path = path;
    m_Reader = std::move(reader);
    return true;
}

VideoFramesAtClock::~VideoFramesAtClock()
{
    StopRefreshes();
}

void VideoFramesAtClock::RefreshEachFrame(std::function<void()> show)
{
    // A second call replaces the timer, so two callbacks never run side by side for one object.
    StopRefreshes();
    m_Refresh = uikit::RunLoop::Main().ScheduleTimer(uikit::DisplayLink::kRefreshPeriod, true, std::move(show));
}

void VideoFramesAtClock::StopRefreshes()
{
    if (m_Refresh)
        m_Refresh->Invalidate();
    m_Refresh = nullptr;
}

void VideoFramesAtClock::Close()
{
    m_Reader.reset();
    // The pixel buffers are not emptied, so the time, not Pixels(), tells whether a frame is held.
    m_CurrentTime = m_NextTime = -1;
    m_CurrentWidth = m_CurrentHeight = 0;
    m_HaveNext = false;
    m_Ended = false;
}

bool VideoFramesAtClock::AdvanceTo(double seconds)
{
    if (!m_Reader)
        return false;
    // Frames are only read forwards, so an earlier clock starts the file over. The microsecond of
    // slack keeps rounding in the clock from causing that. If reopening fails, the held frame is
    // gone as well.
    if (m_CurrentTime >= 0 && seconds + 1e-6 < m_CurrentTime)
    {
        const std::string path = m_Path;
        std::string reason;
        if (!Open(path, reason))
            return false;
    }
    while (!m_Ended)
    {
        if (!m_HaveNext)
        {
            coremedia::Time pts;
            const bool read = m_Reader->ReadFrame(
                [this](uint32_t width, uint32_t height, size_t& bytesPerRow) -> uint8_t*
                {
                    // The size goes to the waiting frame's fields, since the held frame must keep
                    // its own until the swap.
                    m_NextWidth = width;
                    m_NextHeight = height;
                    bytesPerRow = static_cast<size_t>(width) * 4;
                    m_Next.resize(bytesPerRow * height);
                    return m_Next.data();
                },
                pts);
            if (!read)
            {
                // Set at the end of the file and on a read error alike; the last frame stays held
                // and no more reads are tried until the file is reopened.
                m_Ended = true;
                break;
            }
            m_NextTime = coremedia::Seconds(pts);
            m_HaveNext = true;
        }
        // With the clock at 0.35 and frames 0.1 s apart, the frame at 0.4 stops the loop and waits
        // for a later call. Without a held frame the test is skipped, so the first frame is taken
        // even before its time.
        if (m_NextTime > seconds + 1e-6 && m_CurrentTime >= 0)
            break;
        // Swapping avoids copying pixels and hands the old buffer to the next read.
        std::swap(m_Current, m_Next);
        m_CurrentWidth = m_NextWidth;
        m_CurrentHeight = m_NextHeight;
        m_CurrentTime = m_NextTime;
        m_HaveNext = false;
    }
    return m_CurrentTime >= 0;
}

void DrawVideoFrame(const uint8_t* bgra, uint32_t width, uint32_t height, size_t bytesPerRow, VideoPlacement placement,
                    uikit::Color background, double pointsToPixels, uikit::Image& image)
{
    const auto channel = [](float value) { return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const uint8_t fill[4] = {channel(background.r), channel(background.g), channel(background.b), channel(background.a)};
    // The background is painted before the checks, so a missing frame still leaves a plain view.
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        std::copy(fill, fill + 4, &image.rgba[i]);
    if (bgra == nullptr || width == 0 || height == 0 || image.width == 0 || image.height == 0 ||
        image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
        return;
    const double W = image.width, H = image.height;
    double scaleX = 1, scaleY = 1;
    switch (placement)
    {
    case VideoPlacement::OnePerPoint: scaleX = scaleY = pointsToPixels; break;
    case VideoPlacement::AspectFill: scaleX = scaleY = std::max(W / width, H / height); break;
    case VideoPlacement::Fill: scaleX = W / width; scaleY = H / height; break;
    case VideoPlacement::AspectFit: scaleX = scaleY = std::min(W / width, H / height); break;
    }
    const double w = width * scaleX, h = height * scaleY;
    // Negative when the frame is larger than the view: 64 x 36 filling 100 x 100 scales by about
    // 2.78 to 177.8 wide, so x0 is about -38.9 and both sides are cut.
    const double x0 = (W - w) / 2, y0 = (H - h) / 2;
    uint8_t* pixels = image.rgba.data();
    const size_t stride = static_cast<size_t>(image.width) * 4;
    uikit::ForEachScaledPixel(image.width, image.height, x0, y0, w, h, width, height,
                              [&](uint32_t x, uint32_t y, uint32_t sx, uint32_t sy)
                              {
                                  const uint8_t* texel = bgra + static_cast<size_t>(sy) * bytesPerRow + sx * 4;
                                  uint8_t* pixel = pixels + y * stride + static_cast<size_t>(x) * 4;
                                  // Red and blue change places from BGRA to RGBA, and the frame's
                                  // alpha is ignored.
                                  pixel[0] = texel[2];
                                  pixel[1] = texel[1];
                                  pixel[2] = texel[0];
                                  pixel[3] = 255;
                              });
}

uikit::Image ViewImageOfFrame(const VideoFramesAtClock& frames, uikit::Size viewPoints, VideoPlacement placement,
                              uikit::Color background)
{
    uikit::Image image;
    if (frames.Time() < 0)
        return image;
    const double scale = uikit::Screen::Main() != nullptr ? uikit::Screen::Main()->Scale() : 1.0;
    // The clamp bounds the allocation and keeps a negative size out of the unsigned conversion.
    // Fractions are dropped: 100.3 points at scale 2 make 200 pixels.
    image.width = static_cast<uint32_t>(std::clamp(viewPoints.width * scale, 0.0, 16384.0));
    image.height = static_cast<uint32_t>(std::clamp(viewPoints.height * scale, 0.0, 16384.0));
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    DrawVideoFrame(frames.Pixels(), frames.Width(), frames.Height(), static_cast<size_t>(frames.Width()) * 4, placement,
                   background, scale, image);
    return image;
}
} // namespace coremedia
