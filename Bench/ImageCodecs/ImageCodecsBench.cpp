// Decoding speed of the texture decoders and the image readers against their peers, on the
// same data in the same run. Read the ratios, not the times.
//
// ETC2 (RGB, RGBA) of random 256 x 256 blocks: ours decodes to RGBA8 on the CPU; the peer
// uploads the same blocks to Mesa's OpenGL ES (llvmpipe, headless), which decodes them in
// its upload. ASTC 6x6: ours against astcenc decompressing the same image into RGBA8 with
// a context made once. PVRTC (4 and 2 bits): ours alone, no peer on this platform.
// PNG of a 512 x 512 photo-like RGBA image: ours against libpng's simplified reader, stb_image
// and libspng, each into RGBA8 from memory. JPEG of the same image at quality 90: ours against
// TurboJPEG's decompress to bottom-up RGB with a handle made once.
#include "Bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>
#include <astcenc.h>
#include <png.h>
#include <spng.h>
#include <turbojpeg.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <random>
#include <vector>

#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/TestSupport/GLESReferenceDecoder.h"

namespace
{
// Side of the texture images. 256 is a multiple of 4, so the ETC2 blocks fit exactly, and a power
// of two, as PVRTC expects. It is not a multiple of 6, so the ASTC images end in partly used
// blocks.
constexpr int kSide = 256;

// Takes the low byte of one generator draw per element. Equal seeds and counts give equal bytes,
// which is how two benchmarks can work on the same data without sharing a buffer.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Texture decoders ---------------------------------------------------------------------------

void BM_OursETC(benchmark::State& state, TextureFormat format)
{
    // Random bits are usable as ETC2 input because the block mode is itself chosen by the bits, so
    // the data mixes the modes. An RGB image is 64 x 64 blocks of 8 bytes, 32,768 in all, and RGBA
    // takes twice that. BM_MesaETC uses the same seed and so the same blocks.
    const std::vector<uint8_t> blocks =
        RandomBytes(static_cast<size_t>(CalculateImageSize(kSide, kSide, format)), 1);
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(format, kSide, kSide, blocks.data(), kSide, kSide, rgba.data());
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// format sets the number of bytes and glFormat tells OpenGL how to read them, so the two must name
// the same encoding.
void BM_MesaETC(benchmark::State& state, TextureFormat format, GLenum glFormat)
{
    GLESReferenceDecoder* gl = GLESReferenceDecoder::Get();
    // The reference decoder can be unavailable, for instance on a machine with no usable context.
    // The benchmark is then reported as skipped, and the pointer is not used.
    if (gl == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3 context");
        return;
    }
    const std::vector<uint8_t> blocks =
        RandomBytes(static_cast<size_t>(CalculateImageSize(kSide, kSide, format)), 1);
    for (auto _ : state)
        gl->Upload(glFormat, kSide, kSide, blocks.data(), blocks.size());
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// Builds a noisy test image and compresses it with astcenc into blocks of edge x edge pixels. Both
// ASTC benchmarks call it before their loops, so they decode the same blocks and the compression
// is not timed.
std::vector<uint8_t> CompressedAstc(int edge)
{
    std::vector<uint8_t> pixels = RandomBytes(kSide * kSide * 4, 3);
    // i / 4 is the pixel index, and its remainder by 256 is the column, so each channel is a
    // horizontal ramp plus noise from 0 to 31. Sums above 255 wrap: column 250 with noise 10 gives
    // 260, stored as 4.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((pixels[i] & 0x1F) + (i / 4 % kSide)); // some structure
    astcenc_config config;
    astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, 0, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    // astcenc takes an array of pointers, one for each slice in depth. A 2D image has one slice,
    // hence the single entry and the depth of 1.
    void* slices[1] = {pixels.data()};
    astcenc_image image = {kSide, kSide, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // The block count is rounded up in each direction and each ASTC block takes 16 bytes whatever
    // its footprint. For edge 6 that is (256 + 5) / 6 = 43 blocks a side, so 43 * 43 * 16 = 29,584
    // bytes.
    std::vector<uint8_t> data(static_cast<size_t>((kSide + edge - 1) / edge) * ((kSide + edge - 1) / edge) * 16);
    astcenc_compress_image(context, &image, &identity, data.data(), data.size(), 0);
    astcenc_context_free(context);
    return data;
}

void BM_OursASTC(benchmark::State& state)
{
    const std::vector<uint8_t> data = CompressedAstc(6);
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(kTexFormatASTC_RGBA_6x6, kSide, kSide, data.data(), kSide, kSide, rgba.data());
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_LibraryASTC(benchmark::State& state)
{
    const std::vector<uint8_t> data = CompressedAstc(6);
    astcenc_config config;
    // The block size must match the 6 x 6 used by CompressedAstc, because the compressed data
    // carries no header that states it. The flag makes a context that can only decompress.
    astcenc_config_init(ASTCENC_PRF_LDR, 6, 6, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    // The image here is the output: astcenc writes through this pointer into rgba, which must stay
    // allocated and unmoved while the loop runs.
    void* slices[1] = {rgba.data()};
    astcenc_image image = {kSide, kSide, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (auto _ : state)
    {
        astcenc_decompress_image(context, data.data(), data.size(), &image, &identity, 0);
        // Puts the context back to its starting state, so the one made before the loop can serve
        // each iteration.
        astcenc_decompress_reset(context);
        benchmark::DoNotOptimize(rgba.data());
    }
    astcenc_context_free(context);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_OursPVRTC(benchmark::State& state, TextureFormat format)
{
    // The comparison depends on the order of the enum: it is true for kTexFormatPVRTC2_RGBA and
    // whatever sorts before it, and false for the formats after. Only PVRTC formats should
    // therefore be passed in. At 256 x 256, 4 bits per pixel make 32,768 bytes and 2 bits make
    // 16,384.
    const std::vector<uint8_t> blocks = RandomBytes(
        static_cast<size_t>(CalculatePVRTCDataSize(format <= kTexFormatPVRTC2_RGBA, kSide, kSide)), 4);
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(format, kSide, kSide, blocks.data(), kSide, kSide, rgba.data());
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// Image readers ------------------------------------------------------------------------------

// A photo-like RGBA image: smooth gradients with some noise, so neither codec has it easy.
void FillPhoto(ImageBuffer& image)
{
    // One draw is made per pixel whatever the format, so the RGB and RGBA images have the same
    // colours. Noise runs from 0 to 8 and is shared by the three channels. At the far end of a
    // ramp the sum wraps: x = 511 with noise 8 gives 263, stored as 7.
    std::mt19937 random(5);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            uint8_t* p = image.GetRowPtr(y) + x * GetBytesFromTextureFormat(image.GetFormat());
            const int noise = static_cast<int>(random() % 9);
            p[0] = static_cast<uint8_t>(x / 2 + noise);
            p[1] = static_cast<uint8_t>(y / 2 + noise);
            p[2] = static_cast<uint8_t>((x + y) / 4 + noise);
            // With three bytes per pixel, p[3] would be the next pixel's red, or lie beyond the
            // row's pixels for the last one, so alpha is written only for four-byte formats.
            if (GetBytesFromTextureFormat(image.GetFormat()) == 4)
                p[3] = 255;
        }
}

// The file is encoded on the first call and kept until the program ends, so the PNG benchmarks
// share one input. Each fetches it before its loop, which keeps the encoding out of the timing.
const std::vector<uint8_t>& PngFile()
{
    static const std::vector<uint8_t> file = []
    {
        ImageBuffer image(512, 512, kTexFormatRGBA32);
        FillPhoto(image);
        dynamic_array<uint8_t> bytes;
        EncodeImageToPNG(image, bytes);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }();
    return file;
}

const std::vector<uint8_t>& JpegFile()
{
    static const std::vector<uint8_t> file = []
    {
        // JPEG stores no alpha, so the image is three bytes per pixel and both JPEG benchmarks
        // decode to RGB.
        ImageBuffer image(512, 512, kTexFormatRGB24);
        FillPhoto(image);
        dynamic_array<uint8_t> bytes;
        EncodeImageToJPG(image, bytes, 90);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }();
    return file;
}

void BM_OursPNG(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    std::vector<uint8_t> rgba(512 * 512 * 4);
    for (auto _ : state)
    {
        // The decoder is created inside the loop, so its setup and the parsing of the file are
        // timed along with the decoding, as they are for the peers.
        PngDecoder decoder;
        decoder.InitFromMemory(file.data(), file.size());
        decoder.Decode(rgba.data(), 512 * 4, true, kTexFormatRGBA32);
        benchmark::DoNotOptimize(rgba.data());
    }
    // The rate counts compressed bytes read, not the 1,048,576 bytes of pixels written. It is
    // comparable only between benchmarks that read the same file.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void BM_LibpngPNG(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    std::vector<uint8_t> rgba(512 * 512 * 4);
    for (auto _ : state)
    {
        // libpng's simplified reader needs the structure zeroed and its version set before reading
        // begins, or it refuses the call.
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // This must follow the begin call, which fills in the format found in the file.
        // Overwriting it asks libpng to convert to RGBA while reading.
        image.format = PNG_FORMAT_RGBA;
        // The negative stride stores the rows bottom-up, though the pointer passed is still the
        // start of the buffer. Finishing the read also releases what the begin call allocated.
        png_image_finish_read(&image, nullptr, rgba.data(), -512 * 4, nullptr);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void BM_StbPNG(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    for (auto _ : state)
    {
        int width = 0, height = 0, channels = 0;
        // stb allocates the result itself, so an allocation and a free are part of each iteration.
        // The final 4 asks for RGBA whatever the file holds, and the channel count returned is
        // that of the file.
        stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height,
                                                &channels, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void BM_SpngPNG(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    std::vector<uint8_t> rgba(512 * 512 * 4);
    for (auto _ : state)
    {
        // An spng context serves a single image, so a new one is made for each iteration and its
        // cost is timed.
        spng_ctx* context = spng_ctx_new(0);
        spng_set_png_buffer(context, file.data(), file.size());
        spng_decode_image(context, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, 0);
        spng_ctx_free(context);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void BM_OursJPEG(benchmark::State& state)
{
    const std::vector<uint8_t>& file = JpegFile();
    std::vector<uint8_t> rgb(512 * 512 * 3);
    for (auto _ : state)
    {
        JpegDecoder decoder;
        decoder.InitFromMemory(file.data(), file.size());
        decoder.Decode(rgb.data(), 512 * 3, true, kTexFormatRGB24);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void BM_TurboJPEG(benchmark::State& state)
{
    const std::vector<uint8_t>& file = JpegFile();
    std::vector<uint8_t> rgb(512 * 512 * 3);
    // The handle can be reused from image to image, so it is created once outside the timing and
    // destroyed after the loop. BM_OursJPEG makes a new decoder each time.
    tjhandle handle = tjInitDecompress();
    for (auto _ : state)
    {
        // The 512 * 3 is the row pitch in bytes and stands between the width and the height. The
        // flag stores the bottom row first.
        tjDecompress2(handle, file.data(), static_cast<unsigned long>(file.size()), rgb.data(), 512, 512 * 3, 512,
                      TJPF_RGB, TJFLAG_BOTTOMUP);
        benchmark::DoNotOptimize(rgb.data());
    }
    tjDestroy(handle);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
} // namespace

// The second argument is only the label in the report. Those after it are passed to the function
// following state, so a Mesa line carries both the engine's format and the matching OpenGL one.
BENCHMARK_CAPTURE(BM_OursETC, ETC2_RGB, kTexFormatETC2_RGB);
BENCHMARK_CAPTURE(BM_MesaETC, ETC2_RGB, kTexFormatETC2_RGB, GL_COMPRESSED_RGB8_ETC2);
BENCHMARK_CAPTURE(BM_OursETC, ETC2_RGBA, kTexFormatETC2_RGBA);
BENCHMARK_CAPTURE(BM_MesaETC, ETC2_RGBA, kTexFormatETC2_RGBA, GL_COMPRESSED_RGBA8_ETC2_EAC);
BENCHMARK(BM_OursASTC);
BENCHMARK(BM_LibraryASTC);
BENCHMARK_CAPTURE(BM_OursPVRTC, PVRTC4, kTexFormatPVRTC4_RGBA);
BENCHMARK_CAPTURE(BM_OursPVRTC, PVRTC2, kTexFormatPVRTC2_RGBA);
BENCHMARK(BM_OursPNG);
BENCHMARK(BM_LibpngPNG);
BENCHMARK(BM_StbPNG);
BENCHMARK(BM_SpngPNG);
BENCHMARK(BM_OursJPEG);
BENCHMARK(BM_TurboJPEG);
TALVO_BENCHMARK_MAIN();
