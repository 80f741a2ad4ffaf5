#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/UIKit/HeadlessHost.h"

// The frames of --png-frames: chosen presented frames of the main screen written as PNG
// files "frame-NNNNN.png" (NNNNN: the frame's number among presented frames, counted from
// 1) into a folder, opaque (alpha 255) as the screen shows them. A frame that cannot be written is reported on standard error and the
// run goes on; the run's end reports frames it never presented. The headless host below
// and the program's window host (main.cpp) use it.
class PngFrameWriter
{
public:
    PngFrameWriter(std::vector<uint64_t> frames, std::string folder);
    bool Wants(uint64_t frame) const;
    void Write(uint64_t frame, const uikit::Image& image);
    // The files written so far.
    const std::vector<std::string>& Written() const { return m_Written; }
    // At the end of a run that presented `presented` frames: each frame asked for and not
    // reached is a warning on standard error. 0 when every frame asked for was written, 1
    // when one was not reached or could not be written.
    int FinishRun(uint64_t presented) const;

private:
    std::vector<uint64_t> m_Frames;
    std::string m_Folder;
    std::vector<std::string> m_Written;
    bool m_WriteFailed = false;
};

// The headless host of talvo-player, which also writes the frames of --png-frames. It
// keeps no frames (HeadlessHostOptions::keepFrames): only a frame it writes is read back
// from the GL storage and composed, while it is presented.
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
    const std::vector<std::string>& Written() const { return m_Png.Written(); }
    int FinishRun() const { return m_Png.FinishRun(PresentCount()); }

private:
    PngFrameWriter m_Png;
    std::FILE* m_FrameStats = nullptr;
};

// "<folder>/frame-00012.png" for frame 12 (the folder "." when empty).
std::string FrameFileName(const std::string& folder, uint64_t frame);
