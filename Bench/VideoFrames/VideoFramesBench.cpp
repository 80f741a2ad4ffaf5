// A 640 x 360 clip of 60 frames at 30 per second, every frame shown once.
//
// Peer: the clip opened with libavformat, each frame decoded by libavcodec and converted to
// BGRA by libswscale into one buffer, as a player that does its own decoding would.
// Ours: VideoPlayer::CurFrameTexture once per rendered frame while the player's clock moves a
// frame at a time: the asset reader decodes and converts the same way (into a new pixel
// buffer per frame), and each frame then becomes a GL texture through the video texture cache
// (an upload on llvmpipe), which the peer does not do; that upload and the per-frame buffer
// are where our extra cost is. Measured: 1.37 (CPU time, medians of five, two cores). Since
// the reader converts into rows of its own and copies them (the converter writes past a
// row's end; the peer's buffer here takes that): 1.40, against 1.23 for the reader before
// and 1.37 for an identical copy of ours (medians of seven interleaved processes of five
// repetitions each, CPU time, taskset -c 13,14, machine load 28 to 41).
//
// The webcam road: one 1280 x 720 camera frame as YUYV, as a camera of the machine gives it.
// Ours: ConvertCameraFrame into a BGRA pixel buffer of the video texture cache, then a texture
// made from that buffer through the cache, as the capture controller's sampling does for
// each frame. Peer: libswscale converting the same frame to BGRA (nearest texel), then a
// glTexSubImage2D of the result into a texture on the same llvmpipe context.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "Bench/BenchMain.h"
#include "Classes/Talvo/CVTextureCache.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Classes/Talvo/VideoPlayer.h"
#include "Classes/Talvo/ShellFunctions.h"
#include "Platform/AVFoundation/VideoForLinux.h"
#include "Platform/CoreMedia/Tests/Support/TestClip.h"
#include "Platform/CoreVideo/CoreVideo.h"
#include "Platform/EAGL/EAGL.h"

#include <GLES3/gl3.h>

namespace
{
constexpr int kWidth = 640, kHeight = 360, kFrames = 60, kRate = 30;

const std::string& ClipPath()
{
    static const std::string path = [] {
        std::string p = coremedia::TemporaryMediaPath("bench-640x360.mp4");
        std::string error;
        if (!coremedia::WriteTestClip(p, {kWidth, kHeight, kFrames, kRate}, error))
            std::fprintf(stderr, "clip: %s\n", error.c_str());
        return p;
    }();
    return path;
}

void BM_Frames_FFmpegDirect(benchmark::State& state)
{
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        AVFormatContext* format = nullptr;
        avformat_open_input(&format, ClipPath().c_str(), nullptr, nullptr);
        avformat_find_stream_info(format, nullptr);
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
        AVCodecContext* codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        codec->thread_count = 1;
        avcodec_open2(codec, decoder, nullptr);
        SwsContext* scaler = nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int frames = 0;
        auto drain = [&] {
            while (avcodec_receive_frame(codec, frame) == 0)
            {
                scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                              frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                              nullptr, nullptr);
                uint8_t* planes[4] = {bgra.data()};
                int strides[4] = {kWidth * 4};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                ++frames;
            }
        };
        while (av_read_frame(format, packet) >= 0)
        {
            if (packet->stream_index == stream)
                avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            drain();
        }
        avcodec_send_packet(codec, nullptr);
        drain();
        benchmark::DoNotOptimize(bgra.data());
        if (frames != kFrames)
            state.SkipWithError("frames lost");
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Frames_FFmpegDirect)->Unit(benchmark::kMillisecond);

eagl::Context* gContext = nullptr;

void BM_Frames_CurFrameTexture(benchmark::State& state)
{
    uikit::ManualClock::Install();
    uikit::RunLoop::Main();
    uikit::Ref<eagl::Context> context = eagl::Context::Create(3);
    if (!context)
    {
        state.SkipWithError("no OpenGL ES");
        return;
    }
    gContext = context.Get();
    eagl::Context::SetCurrentContext(context.Get());
    CVTextureCacheTargets targets;
    targets.selectedAPI = [] { return int32_t(kTalvoAPIOpenGLES3); };
    targets.glesContext = [] { return static_cast<void*>(gContext); };
    SetCVTextureCacheTargets(&targets);

    auto player = uikit::New<VideoPlayer>();
    player->LoadVideo(uikit::URL::FromString("file://" + ClipPath()).Get());
    for (int i = 0; i < 5000 && !player->ReadyToPlay(); ++i)
    {
        uikit::RunLoop::Main().RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!player->ReadyToPlay())
        state.SkipWithError("not ready");
    for (auto _ : state)
    {
        player->Pause();
        player->SeekToTimestamp(coremedia::kTimeZero);
        if (!player->PlayToTexture())
        {
            state.SkipWithError("no texture playback");
            break;
        }
        int textures = 0;
        for (int f = 0; f < kFrames; ++f)
        {
            uikit::ManualClock::Advance(1.0 / kRate);
            textures += player->CurFrameTexture() != 0;
        }
        benchmark::DoNotOptimize(textures);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    player->UnloadPlayer();
    player = nullptr;
    SetCVTextureCacheTargets(nullptr);
    eagl::Context::SetCurrentContext(nullptr);
    gContext = nullptr;
    uikit::ManualClock::Uninstall();
}
BENCHMARK(BM_Frames_CurFrameTexture)->Unit(benchmark::kMillisecond);

constexpr uint32_t kCameraWidth = 1280, kCameraHeight = 720;

// A camera frame: a ramp of luma under a slow chroma change.
const std::vector<uint8_t>& CameraFrame()
{
    static const std::vector<uint8_t> frame = [] {
        std::vector<uint8_t> bytes(size_t(kCameraWidth) * kCameraHeight * 2);
        for (uint32_t y = 0; y < kCameraHeight; ++y)
            for (uint32_t x = 0; x < kCameraWidth; x += 2)
            {
                uint8_t* pair = &bytes[(size_t(y) * kCameraWidth + x) * 2];
                pair[0] = uint8_t(16 + (x * 219) / kCameraWidth);
                pair[1] = uint8_t(64 + (y * 128) / kCameraHeight);
                pair[2] = uint8_t(16 + ((x + 1) * 219) / kCameraWidth);
                pair[3] = uint8_t(192 - (y * 128) / kCameraHeight);
            }
        return bytes;
    }();
    return frame;
}

// The context both roads upload on.
struct CameraContext
{
    CameraContext()
    {
        context = eagl::Context::Create(3);
        if (!context)
            return;
        gContext = context.Get();
        eagl::Context::SetCurrentContext(context.Get());
        targets.selectedAPI = [] { return int32_t(kTalvoAPIOpenGLES3); };
        targets.glesContext = [] { return static_cast<void*>(gContext); };
        SetCVTextureCacheTargets(&targets);
    }
    ~CameraContext()
    {
        SetCVTextureCacheTargets(nullptr);
        eagl::Context::SetCurrentContext(nullptr);
        gContext = nullptr;
    }
    uikit::Ref<eagl::Context> context;
    CVTextureCacheTargets targets;
};

void BM_WebCam_ConvertAndCacheTexture(benchmark::State& state)
{
    CameraContext gl;
    if (!gl.context)
    {
        state.SkipWithError("no OpenGL ES");
        return;
    }
    const std::vector<uint8_t>& frame = CameraFrame();
    const avfoundation::CameraFrameFormat format{kCameraWidth, kCameraHeight, kCameraWidth * 2,
                                                 avfoundation::CameraPixelFormatYUYV()};
    void* cache = CreateCVTextureCache();
    void* buffer = CreatePixelBufferForCVTextureCache(kCameraWidth, kCameraHeight);
    auto* pixels = static_cast<corevideo::PixelBuffer*>(static_cast<uikit::Object*>(buffer));
    void* texture = nullptr;
    for (auto _ : state)
    {
        if (!avfoundation::ConvertCameraFrame(frame.data(), frame.size(), format, pixels->BaseAddress(), kCameraWidth,
                                              kCameraHeight, pixels->BytesPerRow()))
        {
            state.SkipWithError("frame refused");
            break;
        }
        // The sampling step: the last frame's texture goes, the cache is flushed, a new one made.
        if (texture != nullptr)
        {
            TalvoReleaseObject(texture);
            FlushCVTextureCache(cache);
        }
        texture = CreateTextureFromCVTextureCache(cache, buffer, kCameraWidth, kCameraHeight);
        benchmark::DoNotOptimize(GetTextureFromCVTextureCache(texture));
    }
    glFinish();
    TalvoReleaseObjectIfAny(texture);
    TalvoReleaseObjectIfAny(buffer);
    TalvoReleaseObjectIfAny(cache);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WebCam_ConvertAndCacheTexture)->Unit(benchmark::kMillisecond);

void BM_WebCam_SwscaleAndTexSubImage(benchmark::State& state)
{
    CameraContext gl;
    if (!gl.context)
    {
        state.SkipWithError("no OpenGL ES");
        return;
    }
    const std::vector<uint8_t>& frame = CameraFrame();
    std::vector<uint8_t> bgra(size_t(kCameraWidth) * kCameraHeight * 4);
    SwsContext* scaler = sws_getContext(kCameraWidth, kCameraHeight, AV_PIX_FMT_YUYV422, kCameraWidth, kCameraHeight,
                                        AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kCameraWidth, kCameraHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    for (auto _ : state)
    {
        const uint8_t* source[4] = {frame.data()};
        const int sourceStrides[4] = {int(kCameraWidth * 2)};
        uint8_t* planes[4] = {bgra.data()};
        const int strides[4] = {int(kCameraWidth * 4)};
        sws_scale(scaler, source, sourceStrides, 0, kCameraHeight, planes, strides);
        // BGRA as the cache uploads it (GL_EXT_texture_format_BGRA8888).
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCameraWidth, kCameraHeight, 0x80E1, GL_UNSIGNED_BYTE, bgra.data());
        benchmark::DoNotOptimize(bgra.data());
    }
    glFinish();
    glDeleteTextures(1, &texture);
    sws_freeContext(scaler);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WebCam_SwscaleAndTexSubImage)->Unit(benchmark::kMillisecond);
} // namespace

TALVO_BENCHMARK_MAIN();
