#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/CoreMedia/MediaFile.h"
#include "Platform/UIKit/QuartzCore.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/UIKit.h"

// What the movie views of the media layers share: a movie file's newest decoded frame at a
// playback clock, and that frame drawn into a view's image.
namespace coremedia
{
// Reads a file's video frames ahead of a clock, one frame at a time: the frame held is the
// newest whose presentation time is at or before the clock (the first frame before the
// clock reaches it). A clock that goes back reads the file again from its start.
class VideoFramesAtClock
{
public:
    VideoFramesAtClock() = default;
    ~VideoFramesAtClock();
    VideoFramesAtClock(const VideoFramesAtClock&) = delete;
    VideoFramesAtClock& operator=(const VideoFramesAtClock&) = delete;

    bool Open(const std::string& path, std::string& reason);
    // Closes the file (the refreshes go on).
    void Close();
    // Calls show once per display refresh on the main loop until stopped (or destroyed).
    void RefreshEachFrame(std::function<void()> show);
    void StopRefreshes();
    bool IsRefreshing() const { return m_Refresh != nullptr; }
    bool IsOpen() const { return m_Reader != nullptr; }
    // Decodes up to the clock (seconds); true when a frame is held.
    bool AdvanceTo(double seconds);
    // The frame held: BGRA rows, width * 4 bytes apart; its presentation time (-1: none).
    const uint8_t* Pixels() const { return m_Current.data(); }
    uint32_t Width() const { return m_CurrentWidth; }
    uint32_t Height() const { return m_CurrentHeight; }
    double Time() const { return m_CurrentTime; }

private:
    std::string m_Path;
    std::unique_ptr<VideoFrameReader> m_Reader;
    uikit::Ref<uikit::Timer> m_Refresh;
    std::vector<uint8_t> m_Current, m_Next;
    uint32_t m_CurrentWidth = 0, m_CurrentHeight = 0, m_NextWidth = 0, m_NextHeight = 0;
    double m_CurrentTime = -1, m_NextTime = -1;
    bool m_HaveNext = false;
    bool m_Ended = false;
};

// How a frame is placed in a view: one video texel per point (centred), the whole frame
// inside keeping its aspect, the view covered keeping its aspect, or stretched to the view.
enum class VideoPlacement
{
    OnePerPoint,
    AspectFit,
    AspectFill,
    Fill,
};

// A decoded BGRA frame drawn into an RGBA image of a view (the view's points times
// pointsToPixels) over the background colour, centred and placed as asked.
void DrawVideoFrame(const uint8_t* bgra, uint32_t width, uint32_t height, size_t bytesPerRow, VideoPlacement placement,
                    uikit::Color background, double pointsToPixels, uikit::Image& image);

// The image of a view of that many points, at the main screen's scale, with the frame held
// drawn into it; empty when nothing is held.
uikit::Image ViewImageOfFrame(const VideoFramesAtClock& frames, uikit::Size viewPoints, VideoPlacement placement,
                              uikit::Color background);
} // namespace coremedia
