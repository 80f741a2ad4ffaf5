#include "Classes/FrameOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Classes/TalvoAppController.h"
#include "Runtime/Player/PresentFrameStats.h"

PngFrameWriter::PngFrameWriter(std::vector<uint64_t> frames, std::string folder)
    : m_Frames(std::move(frames)), m_Folder(std::move(folder))
{
}

bool PngFrameWriter::Wants(uint64_t frame) const
{
    return std::find(m_Frames.begin(), m_Frames.end(), frame) != m_Frames.end();
}

void PngFrameWriter::Write(uint64_t frame, const uikit::Image& image)
{
    const std::string path = FrameFileName(m_Folder, frame);
    // A screen is opaque: the frame's alpha (what blending left in the buffer) is not shown,
    // and a viewer would wash the picture out with it.
    uikit::Image opaque = image;
    for (size_t i = 3; i < opaque.rgba.size(); i += 4)
        opaque.rgba[i] = 255;
    errno = 0;
    if (uikit::WritePNG(path.c_str(), opaque))
    {
        m_Written.push_back(path);
        return;
    }
    // The system's reason (a folder that is not there, one that takes nothing), else the
    // encoder's.
    const int reason = errno;
    m_WriteFailed = true;
    std::fprintf(stderr, "talvo-player: could not write %s: %s\n", path.c_str(),
                 reason != 0 ? std::strerror(reason) : "the PNG encoder failed");
}

int PngFrameWriter::FinishRun(uint64_t presented) const
{
    bool missing = false;
    for (uint64_t frame : m_Frames)
    {
        if (frame <= presented)
            continue;
        std::fprintf(stderr, "talvo-player: warning: --png-frames asked for frame %llu, but the run presented %llu\n",
                     static_cast<unsigned long long>(frame), static_cast<unsigned long long>(presented));
        missing = true;
    }
    return missing || m_WriteFailed ? 1 : 0;
}

namespace
{
// The player reads back only the frames it writes, while they are presented.
uikit::HeadlessHostOptions WithoutKeptFrames(uikit::HeadlessHostOptions options)
{
    options.keepFrames = false;
    return options;
}
} // namespace

FrameWritingHost::FrameWritingHost(const uikit::HeadlessHostOptions& options, std::vector<uint64_t> frames,
                                   std::string folder)
    : uikit::HeadlessHost(WithoutKeptFrames(options)), m_Png(std::move(frames), std::move(folder))
{
}

FrameWritingHost::~FrameWritingHost()
{
    if (m_FrameStats != nullptr)
        std::fclose(m_FrameStats);
}

bool FrameWritingHost::OpenFrameStats(const std::string& path, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
    {
        if (error != nullptr)
            *error = std::strerror(errno);
        return false;
    }
    if (m_FrameStats != nullptr)
        std::fclose(m_FrameStats);
    m_FrameStats = file;
    return true;
}

std::string FrameFileName(const std::string& folder, uint64_t frame)
{
    char name[48];
    std::snprintf(name, sizeof(name), "frame-%05llu.png", static_cast<unsigned long long>(frame));
    return (folder.empty() ? std::string(".") : folder) + "/" + name;
}

void FrameWritingHost::LayerPresented(uikit::Layer& layer)
{
    const uint64_t before = PresentCount();
    uikit::HeadlessHost::LayerPresented(layer);
    const uint64_t frame = PresentCount();
    if (frame == before)
        return; // another screen's frame
    // The counters of the frame being presented (each frame's alone: the loop resets them).
    if (const TalvoFrameStats* stats = GetPresentingFrameStats(); stats != nullptr && m_FrameStats != nullptr)
    {
        const GfxDeviceStats::FrameCounters& counters = stats->device.GetCounters();
        std::fprintf(m_FrameStats, "%llu %d %d %d %d %d\n", static_cast<unsigned long long>(frame),
                     counters.draws.calls, counters.draws.batches, counters.draws.primitives,
                     counters.draws.vertices, counters.setPassCalls);
        // A run ended by a signal keeps every line written so far.
        std::fflush(m_FrameStats);
    }
    if (m_Png.Wants(frame))
        m_Png.Write(frame, LastPresentedFrame());
}
