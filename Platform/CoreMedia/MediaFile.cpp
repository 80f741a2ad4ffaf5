#include "Platform/CoreMedia/MediaFile.h"

#include <atomic>
#include <climits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace coremedia
{
const char* const kMediaTypeVideo = "vide";
const char* const kMediaTypeAudio = "soun";

namespace
{
std::atomic<uint64_t> gDecodedFrames{0};

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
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
    static const bool s_Quiet = [] {
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)s_Quiet;
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
    {
        reason = "cannot open the file: " + ErrorText(opened);
        return nullptr;
    }
    const int found = avformat_find_stream_info(format, nullptr);
    if (found < 0)
    {
        reason = "cannot read the streams: " + ErrorText(found);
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
    const int opened = avcodec_open2(m->codec, decoder, nullptr);
    if (opened < 0)
        return m->Fail(reason = "cannot open the decoder: " + ErrorText(opened));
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
            return s.Fail("decoding failed: " + ErrorText(received));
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
                s.reason = "reading stopped: " + ErrorText(read);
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
                return s.Fail("decoding failed: " + ErrorText(sent));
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
    uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(bytesPerRow), 0, 0, 0};
    sws_scale(s.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);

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
