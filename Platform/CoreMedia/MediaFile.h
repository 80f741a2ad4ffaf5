#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/CoreMedia/CoreMedia.h"

// Movie files as the media layers read them, through FFmpeg's libraries: what a file holds
// (tracks, sizes, duration) and its first video track decoded frame by frame into 32-bit
// BGRA. Files are outside data: only local files are opened, sizes are checked before
// anything is allocated for them, and a file that lies stops the reading with a reason.
namespace coremedia
{
extern const char* const kMediaTypeVideo; // "vide"
extern const char* const kMediaTypeAudio; // "soun"

struct TrackInfo
{
    int32_t trackID = 0;
    std::string mediaType; // kMediaTypeVideo, kMediaTypeAudio, or the other kinds' "meta"
    double naturalWidth = 0;
    double naturalHeight = 0;
    double nominalFrameRate = 0;
    bool decodable = false;
};

struct FileInfo
{
    Time duration;
    std::vector<TrackInfo> tracks;
    // A decodable audio or video track.
    bool Playable() const;
    const TrackInfo* FirstTrackOfType(const std::string& mediaType) const;
};

// Frames larger than this on a side, or with more pixels, are refused.
constexpr uint32_t kMaxFrameSide = 16384;
constexpr uint64_t kMaxFramePixels = 64ull * 1024 * 1024;

// False, with a reason, when the file cannot be read as a movie.
bool ProbeMediaFile(const std::string& path, FileInfo& out, std::string& reason);

class VideoFrameReader
{
public:
    VideoFrameReader();
    ~VideoFrameReader();
    VideoFrameReader(const VideoFrameReader&) = delete;
    VideoFrameReader& operator=(const VideoFrameReader&) = delete;

    // Opens the file's first video track.
    bool Open(const std::string& path, std::string& reason);
    // Where a frame's BGRA texels go: given its size, the first row and the bytes per row
    // (at least width * 4), or null to drop the frame and stop.
    using Target = std::function<uint8_t*(uint32_t width, uint32_t height, size_t& bytesPerRow)>;
    // The next frame in presentation order; false at the end of the track or on an error
    // (Failed() tells which).
    bool ReadFrame(const Target& target, Time& presentationTime);
    bool Failed() const;
    const std::string& FailureReason() const;
    uint32_t Width() const;
    uint32_t Height() const;

private:
    struct State;
    std::unique_ptr<State> m;
};

// Frames decoded by every reader so far (tests check what a step decoded).
uint64_t DecodedFrameCount();
} // namespace coremedia
