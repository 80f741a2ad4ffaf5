/*
 * Feeds arbitrary bytes to the movie reader through a temporary file, first probing it and then
 * decoding a bounded number of frames into a guarded buffer. A refused file is a normal result; an
 * abort means that a size limit was broken or that something wrote past a frame's end.
 */
#include "Platform/CoreMedia/Tests/Fuzz/MovieFileFuzzTarget.h"

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/CoreMedia/MediaFile.h"

namespace
{
// Work per input: frames decoded, and the texels one frame may take.
constexpr int kMaxMovieFrames = 32;
// A 2048 x 2048 frame takes exactly this much and still passes.
constexpr size_t kMaxFrameBytes = 16u * 1024 * 1024;
constexpr size_t kGuardBytes = 256;
constexpr uint8_t kGuard = 0xA5;

// Empty until initialized, which the entry point uses to set it up on demand.
std::string gPath;
} // namespace

void MovieFileFuzzInitialize()
{
    const char* folder = std::getenv("TMPDIR");
    // The process id keeps fuzzers running in parallel from overwriting each other's file.
    gPath = std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") + "/talvo-movie-fuzz-" +
            std::to_string(getpid()) + ".mp4";
}

int MovieFileFuzzOneInput(const uint8_t* data, size_t size)
{
    if (gPath.empty())
        MovieFileFuzzInitialize();
    // The reader opens files by path, as the media layers hand it them.
    std::FILE* file = std::fopen(gPath.c_str(), "wb");
    if (file == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes, so it must come before the reader opens the path.
    std::fclose(file);

    coremedia::FileInfo info;
    std::string reason;
    if (coremedia::ProbeMediaFile(gPath, info, reason))
    {
        for (const coremedia::TrackInfo& track : info.tracks)
            if (track.naturalWidth > coremedia::kMaxFrameSide || track.naturalHeight > coremedia::kMaxFrameSide)
                std::abort();
    }
    coremedia::VideoFrameReader reader;
    if (reader.Open(gPath, reason))
    {
        std::vector<uint8_t> texels;
        // Stays 0, with texels empty, until a frame asks for room; the guard check then has
        // nothing to look at.
        size_t frameBytes = 0;
        coremedia::Time time;
        for (int frame = 0; frame < kMaxMovieFrames; ++frame)
        {
            const bool read = reader.ReadFrame(
                [&](uint32_t width, uint32_t height, size_t& bytesPerRow) -> uint8_t* {
                    if (width == 0 || height == 0 || width > coremedia::kMaxFrameSide ||
                        height > coremedia::kMaxFrameSide)
                        std::abort();
                    // Cannot overflow: the sides were checked above, so this is at most 16384 *
                    // 16384 * 4, or 1 GiB.
                    const size_t bytes = size_t(width) * height * 4;
                    if (bytes > kMaxFrameBytes)
                        return nullptr;
                    // Rows are packed without padding, so the guard bytes start right after the
                    // last texel.
                    bytesPerRow = size_t(width) * 4;
                    // Bytes past the frame that nothing may write (the converter is not
                    // instrumented, so an overrun would otherwise go unseen).
                    texels.assign(bytes + kGuardBytes, kGuard);
                    std::fill(texels.begin(), texels.begin() + static_cast<long>(bytes), 0);
                    frameBytes = bytes;
                    return texels.data();
                },
                time);
            // Comes before the test of read, so that a failed read is checked for overruns too.
            for (size_t i = frameBytes; i < texels.size(); ++i)
                if (texels[i] != kGuard)
                    std::abort();
            if (!read)
                break;
        }
    }
    // The reader may still have the file open; on POSIX systems removing it only takes the name
    // away.
    std::remove(gPath.c_str());
    return 0;
}
