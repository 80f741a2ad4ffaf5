/*
 * Encodes small numbered clips through FFmpeg and reads the number back from a decoded frame. The
 * two halves must agree: the writer paints bit 7 to bit 0 as eight columns from left to right, and
 * the reader samples the middle of each column. A clip is made by setting up muxer and encoder,
 * sending the frames one by one while draining packets into the file, then flushing the encoder
 * and writing the trailer.
 */
#include "Platform/CoreMedia/Tests/Support/TestClip.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace coremedia
{
namespace
{
// Moves the finished packets from the encoder to the file. It must run after each frame sent, and
// once more after the flush.
bool Drain(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVPacket* packet)
{
    for (;;)
    {
        const int received = avcodec_receive_packet(codec, packet);
        // EAGAIN means that the encoder wants another frame, EOF that it is fully flushed; both
        // end the drain normally.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0)
            return false;
        // The muxer may choose another time base when the header is written, so timestamps are
        // converted from the encoder's units.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so it can be
        // received into again.
        if (av_interleaved_write_frame(format, packet) < 0)
            return false;
    }
}
} // namespace

bool WriteTestClip(const std::string& path, const TestClipOptions& options, std::string& error)
{
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str()) < 0 || format == nullptr)
    {
        error = "no mp4 muxer";
        return false;
    }
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = encoder != nullptr ? avformat_new_stream(format, nullptr) : nullptr;
    AVCodecContext* codec = encoder != nullptr ? avcodec_alloc_context3(encoder) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = stream != nullptr && codec != nullptr && frame != nullptr && packet != nullptr;
    if (ok)
    {
        codec->width = options.width;
        codec->height = options.height;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = AVRational{1, options.framesPerSecond};
        codec->framerate = AVRational{options.framesPerSecond, 1};
        // Groups of four make most frames depend on earlier ones, and without B-frames the packets
        // come out in display order. The low quantiser range below keeps the columns close to pure
        // black and white.
        codec->gop_size = 4;
        codec->max_b_frames = 0;
        codec->bit_rate = 400000;
        codec->qmin = 2;
        codec->qmax = 4;
        // MP4 keeps the codec headers in the container. The flag has to be set before the encoder
        // is opened.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
        stream->time_base = codec->time_base;
        stream->avg_frame_rate = codec->framerate;
    }
    ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header(format, nullptr) >= 0;
    if (ok)
    {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = options.width;
        frame->height = options.height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    for (int n = 0; ok && n < options.frames; ++n)
    {
        // The encoder may still hold a reference to the last frame's buffer; this gives the frame
        // its own copy before it is repainted.
        ok = av_frame_make_writable(frame) >= 0;
        for (int y = 0; ok && y < options.height; ++y)
            for (int x = 0; x < options.width; ++x)
            {
                // At width 64, x = 0 gives bit 7 and x = 63 gives 7 - 504 / 64 = 0. Frame 5
                // (00000101) is white in the sixth and eighth columns. Only eight bits are
                // painted, so frame 256 would read as 0.
                const int bit = 7 - x * 8 / options.width;
                frame->data[0][y * frame->linesize[0] + x] = ((n >> bit) & 1) != 0 ? 235 : 16;
            }
        for (int y = 0; ok && y < (options.height + 1) / 2; ++y)
            for (int x = 0; x < (options.width + 1) / 2; ++x)
            {
                frame->data[1][y * frame->linesize[1] + x] = 128;
                frame->data[2][y * frame->linesize[2] + x] = 128;
            }
        frame->pts = n;
        ok = ok && avcodec_send_frame(codec, frame) >= 0 && Drain(codec, format, stream, packet);
    }
    // A null frame starts the flush; packets still held by the encoder would otherwise be lost.
    ok = ok && avcodec_send_frame(codec, nullptr) >= 0 && Drain(codec, format, stream, packet);
    ok = ok && av_write_trailer(format) >= 0;
    if (!ok)
        error = "encoding failed";
    // Reached on success and on failure alike. The output is closed first, because freeing the
    // format context does not close it; the free calls accept pointers that were never filled.
    if (format->pb != nullptr)
        avio_closep(&format->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_free_context(format);
    return ok;
}

int FrameNumberFromBGRA(const uint8_t* texels, uint32_t width, uint32_t height, size_t bytesPerRow)
{
    if (texels == nullptr || width < 8 || height == 0)
        return -1;
    int number = 0;
    const uint32_t y = height / 2;
    for (uint32_t column = 0; column < 8; ++column)
    {
        // The middle of the column, away from edges blurred by compression: at width 64 the
        // samples are x = 4, 12, 20 up to 60. Green has the same offset in BGRA and RGBA.
        const uint32_t x = column * width / 8 + width / 16;
        const uint8_t green = texels[y * bytesPerRow + x * 4 + 1];
        if (green > 200)
            number |= 1 << (7 - column);
        else if (green > 55)
            return -1;
    }
    return number;
}

std::string TemporaryMediaPath(const char* name)
{
    // The process id separates test processes running at once, the counter the calls within one.
    // An empty TMPDIR counts as unset.
    static std::atomic<int> counter{0};
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") + "/talvo-media-" +
           std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" + name;
}
} // namespace coremedia
