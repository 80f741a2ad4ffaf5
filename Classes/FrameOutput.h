#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/UIKit/HeadlessHost.h"

// The headless host of talvo-player, which also writes chosen presented frames of the main
// screen as PNG files "frame-NNNNN.png" (NNNNN: the frame's number among presented frames,
// counted from 1) into a folder. A frame that cannot be written is reported once on
// standard error; the run goes on.
//
// With a statistics file it also writes the device's counters of every presented frame
// of the main screen, one line each: the frame's number, draw calls, batches, triangles,
// vertices and SetPass calls, separated by spaces.
class FrameWritingHost : public uikit::HeadlessHost
{
public:
    FrameWritingHost(const uikit::HeadlessHostOptions& options, std::vector<uint64_t> frames, std::string folder);
    ~FrameWritingHost() override;
    // False with the reason when the file cannot be created.
    bool OpenFrameStats(const std::string& path, std::string* error);
    void LayerPresented(uikit::Layer& layer) override;
    // The files written so far.
    const std::vector<std::string>& Written() const { return m_Written; }

private:
    std::vector<uint64_t> m_Frames;
    std::string m_Folder;
    std::vector<std::string> m_Written;
    std::FILE* m_FrameStats = nullptr;
};

// "<folder>/frame-00012.png" for frame 12 (the folder "." when empty).
std::string FrameFileName(const std::string& folder, uint64_t frame);
