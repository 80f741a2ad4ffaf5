#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Short MPEG-4 clips in MP4 files, written in code, whose frames carry their own number:
// eight columns, one bit each (most significant on the left), white for 1 and black for 0.
namespace coremedia
{
struct TestClipOptions
{
    int width = 64;
    int height = 36;
    int frames = 10;
    int framesPerSecond = 10;
};

// False, with the reason, when the clip could not be written.
bool WriteTestClip(const std::string& path, const TestClipOptions& options, std::string& error);

// The number a frame of such a clip carries, read from its BGRA texels (-1 when a column is
// neither clearly white nor clearly black).
int FrameNumberFromBGRA(const uint8_t* texels, uint32_t width, uint32_t height, size_t bytesPerRow);

// A file path under the system's temporary folder, unique in this process.
std::string TemporaryMediaPath(const char* name);
} // namespace coremedia
