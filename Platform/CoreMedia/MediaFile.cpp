#include "Platform/CoreMedia/MediaFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "Runtime/Core/Files/UserFiles.h"

namespace coremedia
{
const char* const kMediaTypeVideo = "vide";
const char* const kMediaTypeAudio = "soun";

namespace
{
std::atomic<uint64_t> gDecodedFrames{0};

// Room after each converted row for the converter's whole blocks (16 pixels and more).
constexpr size_t kConverterSlackBytes = 256;

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// A file that needs more for one allocation, or more than the demuxer's limits allow, is
// refused instead of read.
constexpr size_t kMaxAllocationBytes = size_t{256} << 20;

std::string FailureText(const char* what, int code)
{
    if (code == AVERROR(ENOMEM))
        return std::string(what) + ": the file needs more memory than a movie may take (" + std::to_string(kMaxAllocationBytes >> 20) +
               " MiB at once, within the reader's limits)";
    return std::string(what) + ": " + ErrorText(code);
}

// The decoders refuse a frame above the reader's size before they allocate it.
void LimitDecoder(AVDictionary** options)
{
    av_dict_set_int(options, "max_pixels", static_cast<int64_t>(kMaxFramePixels), 0);
}

bool SizeAcceptable(int width, int height)
{
    return width > 0 && height > 0 && static_cast<uint32_t>(width) <= kMaxFrameSide &&
           static_cast<uint32_t>(height) <= kMaxFrameSide &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxFramePixels;
}

// Opens only local files: a movie's own references must not reach the network or other
// protocols.
AVFormatContext* OpenInput(const std::string& path, std::string& reason)
{
    // Damaged files are reported through the reasons; the libraries' own lines stay quiet.
    // No single allocation of the libraries passes the limit (a demuxer sizes buffers from
    // the file's own fields); this process reads no other media through them.
    static const bool s_Set = [] {
        av_log_set_level(AV_LOG_FATAL);
        av_max_alloc(kMaxAllocationBytes);
        return true;
    }();
    (void)s_Set;
    // Only a regular file: the demuxer would wait forever on a FIFO without a writer, or
    // read a device without end.
    const user_files::Opened checked = user_files::OpenForReading(path.c_str());
    if (checked.Ok())
        ::close(checked.descriptor);
    else if (checked.kind != nullptr)
    {
        reason = "cannot open the file: " + checked.Reason();
        return nullptr;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr)
    {
        reason = "cannot open the file: out of memory";
        return nullptr;
    }
    // What the demuxer reads and keeps while it finds the streams, all bounded: probing
    // (5 MB), the format's guess (1 MiB), streams (a movie has a few), each stream's index.
    format->probesize = 5000000;
    format->format_probesize = 1 << 20;
    format->max_streams = 100;
    format->max_index_size = 1 << 20;
    format->max_picture_buffer = 3 << 20;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
    {
        reason = FailureText("cannot open the file", opened);
        return nullptr;
    }
    // The decoders it opens to read the streams' parameters keep to the frame limit too.
    std::vector<AVDictionary*> streamOptions(format->nb_streams, nullptr);
    for (AVDictionary*& each : streamOptions)
        LimitDecoder(&each);
    const int found = avformat_find_stream_info(format, streamOptions.empty() ? nullptr : streamOptions.data());
    for (AVDictionary*& each : streamOptions)
        av_dict_free(&each);
    if (found < 0)
    {
        reason = FailureText("cannot read the streams", found);
        avformat_close_input(&format);
        return nullptr;
    }
    return format;
}

// A stream time stamp as a media time: kept exact for 1/n time bases.
Time StreamTime(int64_t ticks, AVRational base)
{
    if (base.num <= 0 || base.den <= 0)
        return kTimeInvalid;
    if (base.num == 1)
        return MakeTime(ticks, base.den);
    return MakeTime(av_rescale_q(ticks, base, AVRational{1, 90000}), 90000);
}
} // namespace

bool FileInfo::Playable() const
{
    for (const TrackInfo& track : tracks)
        if (track.decodable && (track.mediaType == kMediaTypeVideo || track.mediaType == kMediaTypeAudio))
            return true;
    return false;
}

const TrackInfo* FileInfo::FirstTrackOfType(const std::string& mediaType) const
{
    for (const TrackInfo& track : tracks)
        if (track.mediaType == mediaType)
            return &track;
    return nullptr;
}

bool ProbeMediaFile(const std::string& path, FileInfo& out, std::string& reason)
{
    out = FileInfo();
    AVFormatContext* format = OpenInput(path, reason);
    if (format == nullptr)
        return false;
    if (format->duration != AV_NOPTS_VALUE && format->duration >= 0)
        out.duration = MakeTime(format->duration, AV_TIME_BASE);
    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        const AVStream* stream = format->streams[i];
        const AVCodecParameters* codec = stream->codecpar;
        TrackInfo track;
        track.trackID = static_cast<int32_t>(i + 1);
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO)
        {
            track.mediaType = kMediaTypeVideo;
            if (SizeAcceptable(codec->width, codec->height))
            {
                track.naturalWidth = codec->width;
                track.naturalHeight = codec->height;
            }
            if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
                track.nominalFrameRate = av_q2d(stream->avg_frame_rate);
            track.decodable = avcodec_find_decoder(codec->codec_id) != nullptr && track.naturalWidth > 0;
        }
        else if (codec->codec_type == AVMEDIA_TYPE_AUDIO)
        {
            track.mediaType = kMediaTypeAudio;
            track.decodable = avcodec_find_decoder(codec->codec_id) != nullptr;
        }
        else
            track.mediaType = "meta";
        if (!IsValid(out.duration) && stream->duration != AV_NOPTS_VALUE && stream->duration >= 0)
            out.duration = StreamTime(stream->duration, stream->time_base);
        out.tracks.push_back(track);
    }
    if (!IsValid(out.duration))
        out.duration = kTimeZero;
    avformat_close_input(&format);
    return true;
}

// ---- Frame reader ----------------------------------------------------------------------

struct VideoFrameReader::State
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    AVRational timeBase{0, 1};
    int scalerWidth = 0, scalerHeight = 0, scalerFormat = -1;
    bool draining = false;
    bool ended = false;
    bool failed = false;
    int64_t frameIndex = 0;
    std::string reason;
    // The frame in BGRA before it is copied to the target (see ReadFrame).
    std::vector<uint8_t> converted;

    ~State()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool Fail(std::string why)
    {
        failed = true;
        ended = true;
        reason = std::move(why);
        return false;
    }
};

VideoFrameReader::VideoFrameReader() : m(std::make_unique<State>()) {}
VideoFrameReader::~VideoFrameReader() = default;

bool VideoFrameReader::Failed() const
{
    return m->failed;
}
const std::string& VideoFrameReader::FailureReason() const
{
    return m->reason;
}
uint32_t VideoFrameReader::Width() const
{
    return m->codec != nullptr ? static_cast<uint32_t>(m->codec->width) : 0;
}
uint32_t VideoFrameReader::Height() const
{
    return m->codec != nullptr ? static_cast<uint32_t>(m->codec->height) : 0;
}

bool VideoFrameReader::Open(const std::string& path, std::string& reason)
{
    m = std::make_unique<State>();
    m->format = OpenInput(path, reason);
    if (m->format == nullptr)
        return m->Fail(reason);
    const int stream = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0 || static_cast<unsigned>(stream) >= m->format->nb_streams)
        return m->Fail(reason = "no video track");
    const AVCodecParameters* parameters = m->format->streams[stream]->codecpar;
    if (!SizeAcceptable(parameters->width, parameters->height))
        return m->Fail(reason = "the video track's size is not acceptable");
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (decoder == nullptr)
        return m->Fail(reason = "no decoder for the video track");
    m->codec = avcodec_alloc_context3(decoder);
    m->packet = av_packet_alloc();
    m->frame = av_frame_alloc();
    if (m->codec == nullptr || m->packet == nullptr || m->frame == nullptr)
        return m->Fail(reason = "out of memory");
    if (avcodec_parameters_to_context(m->codec, parameters) < 0)
        return m->Fail(reason = "bad video track parameters");
    m->codec->thread_count = 1;
    AVDictionary* options = nullptr;
    LimitDecoder(&options);
    const int opened = avcodec_open2(m->codec, decoder, &options);
    av_dict_free(&options);
    if (opened < 0)
        return m->Fail(reason = FailureText("cannot open the decoder", opened));
    m->stream = stream;
    m->timeBase = m->format->streams[stream]->time_base;
    // Only the video track's packets are wanted.
    for (unsigned i = 0; i < m->format->nb_streams; ++i)
        if (static_cast<int>(i) != stream)
            m->format->streams[i]->discard = AVDISCARD_ALL;
    return true;
}

bool VideoFrameReader::ReadFrame(const Target& target, Time& presentationTime)
{
    State& s = *m;
    if (s.codec == nullptr || s.ended)
        return false;
    for (;;)
    {
        const int received = avcodec_receive_frame(s.codec, s.frame);
        if (received == 0)
            break;
        if (received == AVERROR_EOF)
        {
            s.ended = true;
            return false;
        }
        if (received != AVERROR(EAGAIN))
            return s.Fail(FailureText("decoding failed", received));
        if (s.draining)
        {
            s.ended = true;
            return false;
        }
        // The decoder wants input: the next packet of the track, or the end.
        const int read = av_read_frame(s.format, s.packet);
        if (read < 0)
        {
            if (read != AVERROR_EOF)
            {
                // A broken file ends the track where it breaks; what was decoded stands.
                s.reason = FailureText("reading stopped", read);
            }
            s.draining = true;
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.stream)
        {
            const int sent = avcodec_send_packet(s.codec, s.packet);
            av_packet_unref(s.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                return s.Fail(FailureText("decoding failed", sent));
        }
        else
            av_packet_unref(s.packet);
    }

    AVFrame* frame = s.frame;
    if (!SizeAcceptable(frame->width, frame->height))
    {
        av_frame_unref(frame);
        return s.Fail("a frame's size is not acceptable");
    }
    if (s.scaler == nullptr || s.scalerWidth != frame->width || s.scalerHeight != frame->height ||
        s.scalerFormat != frame->format)
    {
        sws_freeContext(s.scaler);
        s.scaler = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                                  frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        s.scalerWidth = frame->width;
        s.scalerHeight = frame->height;
        s.scalerFormat = frame->format;
        if (s.scaler == nullptr)
        {
            av_frame_unref(frame);
            return s.Fail("cannot convert the frames to BGRA");
        }
    }
    const uint32_t width = static_cast<uint32_t>(frame->width), height = static_cast<uint32_t>(frame->height);
    size_t bytesPerRow = 0;
    uint8_t* pixels = target ? target(width, height, bytesPerRow) : nullptr;
    if (pixels == nullptr || bytesPerRow < static_cast<size_t>(width) * 4 || bytesPerRow > INT_MAX)
    {
        av_frame_unref(frame);
        return s.Fail("no place for the frame");
    }
    // The converter writes whole blocks of pixels, past the end of a row (up to 14 pixels
    // seen) and so past the end of the last one: into the target, that would be past its
    // end. It converts into the reader's own rows, with room for that, which are then
    // copied to the target.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const size_t convertedRow = (rowBytes + kConverterSlackBytes + 63) & ~size_t{63};
    s.converted.resize(convertedRow * height + kConverterSlackBytes);
    uint8_t* planes[4] = {s.converted.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(convertedRow), 0, 0, 0};
    sws_scale(s.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(pixels + y * bytesPerRow, s.converted.data() + y * convertedRow, rowBytes);

    int64_t ticks = frame->best_effort_timestamp;
    if (ticks == AV_NOPTS_VALUE)
        ticks = frame->pts;
    if (ticks == AV_NOPTS_VALUE || s.timeBase.num <= 0 || s.timeBase.den <= 0)
        presentationTime = MakeTime(s.frameIndex, 30);
    else
        presentationTime = StreamTime(ticks, s.timeBase);
    ++s.frameIndex;
    av_frame_unref(frame);
    gDecodedFrames.fetch_add(1, std::memory_order_relaxed);
    return true;
}

uint64_t DecodedFrameCount()
{
    return gDecodedFrames.load(std::memory_order_relaxed);
}
} // namespace coremedia
