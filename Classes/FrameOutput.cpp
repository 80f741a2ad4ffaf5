#include "Classes/FrameOutput.h"

#include <algorithm>
#include <cstdio>

FrameWritingHost::FrameWritingHost(const uikit::HeadlessHostOptions& options, std::vector<uint64_t> frames,
                                   std::string folder)
    : uikit::HeadlessHost(options), m_Frames(std::move(frames)), m_Folder(std::move(folder))
{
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
    if (frame == before || std::find(m_Frames.begin(), m_Frames.end(), frame) == m_Frames.end())
        return; // another screen's frame, or not one asked for
    const std::string path = FrameFileName(m_Folder, frame);
    if (uikit::WritePNG(path.c_str(), LastPresentedFrame()))
        m_Written.push_back(path);
    else
        std::fprintf(stderr, "talvo-player: could not write %s\n", path.c_str());
}
