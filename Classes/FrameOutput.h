#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/UIKit/HeadlessHost.h"

// The headless host of talvo-player, which also writes chosen presented frames of the main
// screen as PNG files "frame-NNNNN.png" (NNNNN: the frame's number among presented frames,
// counted from 1) into a folder. A frame that cannot be written is reported once on
// standard error; the run goes on.
class FrameWritingHost : public uikit::HeadlessHost
{
public:
    FrameWritingHost(const uikit::HeadlessHostOptions& options, std::vector<uint64_t> frames, std::string folder);
    void LayerPresented(uikit::Layer& layer) override;
    // The files written so far.
    const std::vector<std::string>& Written() const { return m_Written; }

private:
    std::vector<uint64_t> m_Frames;
    std::string m_Folder;
    std::vector<std::string> m_Written;
};

// "<folder>/frame-00012.png" for frame 12 (the folder "." when empty).
std::string FrameFileName(const std::string& folder, uint64_t frame);
