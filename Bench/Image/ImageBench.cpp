// Image conversion, resampling and half-float codecs, each next to a peer on the
// same input: pixman for conversion and bilinear scaling, stb_image_resize called
// directly for the filtered resize, and the F16C instructions for halves.
//
// Halves: the peer is one conversion instruction per eight values, rounding ties to
// even. Ours run the same instructions (chosen at run time) and give the tables'
// results: the truncating encoder and the decoder add only a scaling for overflow;
// the rounding encoder rounds ties away from zero and drops the sign of zero, which
// takes about six more steps per eight values (sixteen lanes at a time on AVX-512).
#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Graphics/Image/HalfFloat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/PixelAccess.h"

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"
#include <immintrin.h>
#include <pixman.h>

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
    // Side of the square images, in pixels. Row strides are passed in bytes, so a 4-byte format
    // has 1024 * 4 = 4096 bytes per row and a 16-bit one has 2048.
    constexpr int kSize = 1024;

    // The generator starts from a fixed seed, so two calls with the same size return the same
    // pixels. That is what lets each benchmark build its own source and still be compared with its
    // peer. The width is widened to size_t before the multiplication, so the product is not formed
    // in int.
    std::vector<uint32_t> MakePixels(int w, int h)
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        std::mt19937 rng(42);
        for (uint32_t& p : pixels)
            p = rng();
        return pixels;
    }

    // ---- Conversion: RGBA32 -> BGRA32 (a swizzle) and BGRA32 -> RGB16 (a packing).

    void Ours_Convert_RGBA32_to_BGRA32(benchmark::State& state)
    {
        // dst is sized from src, which works because declarators in one declaration are
        // initialized from left to right.
        std::vector<uint32_t> src = MakePixels(kSize, kSize), dst(src.size());
        const ImageReference s(kSize, kSize, kSize * 4, kTexFormatRGBA32, src.data());
        ImageReference d(kSize, kSize, kSize * 4, kTexFormatBGRA32, dst.data());
        for (auto _ : state)
        {
            // The call is made on the destination and takes the source as its argument, the
            // reverse of pixman's order of source, mask, destination.
            d.BlitImage(s, kImageBlitCopy);
            benchmark::DoNotOptimize(dst.data());
        }
        // Items are pixels, 1,048,576 for each iteration. The iteration count comes first and is
        // 64 bits wide, so the whole product is computed in 64 bits.
        state.SetItemsProcessed(state.iterations() * kSize * kSize);
    }

    // pixman's a8b8g8r8 is bytes R, G, B, A in memory; a8r8g8b8 is B, G, R, A.
    void Pixman_Convert_RGBA32_to_BGRA32(benchmark::State& state)
    {
        std::vector<uint32_t> src = MakePixels(kSize, kSize), dst(src.size());
        // pixman uses the caller's memory in place and neither copies nor frees it. The vectors
        // must therefore outlive both images, which the unref calls at the end of the function
        // ensure.
        pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSize, kSize, src.data(), kSize * 4);
        pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, dst.data(), kSize * 4);
        for (auto _ : state)
        {
            // PIXMAN_OP_SRC with no mask replaces the destination and does not blend with it, so
            // the operation is a pure format conversion, like the copy blit it is set against.
            pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSize, kSize);
            benchmark::DoNotOptimize(dst.data());
        }
        pixman_image_unref(s);
        pixman_image_unref(d);
        state.SetItemsProcessed(state.iterations() * kSize * kSize);
    }

    void Ours_Convert_BGRA32_to_RGB16(benchmark::State& state)
    {
        std::vector<uint32_t> src = MakePixels(kSize, kSize);
        std::vector<uint16_t> dst(src.size());
        const ImageReference s(kSize, kSize, kSize * 4, kTexFormatBGRA32, src.data());
        // Each destination pixel takes two bytes, so the stride is 1024 * 2 = 2048 and not the
        // source's 4096.
        ImageReference d(kSize, kSize, kSize * 2, kTexFormatRGB16, dst.data());
        for (auto _ : state)
        {
            d.BlitImage(s, kImageBlitCopy);
            benchmark::DoNotOptimize(dst.data());
        }
        state.SetItemsProcessed(state.iterations() * kSize * kSize);
    }

    void Pixman_Convert_BGRA32_to_RGB16(benchmark::State& state)
    {
        std::vector<uint32_t> src = MakePixels(kSize, kSize);
        std::vector<uint16_t> dst(src.size());
        // The bytes are read as B, G, R, A, the layout that the engine's benchmark names
        // kTexFormatBGRA32, so both convert the same colours from the same random words.
        pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, src.data(), kSize * 4);
        // pixman takes a uint32_t pointer whatever the pixel format, hence the cast. It also needs
        // a stride that is a multiple of four bytes. 2048 is one, but an odd width at two bytes
        // per pixel would not be.
        pixman_image_t* d = pixman_image_create_bits(PIXMAN_r5g6b5, kSize, kSize,
                                                     reinterpret_cast<uint32_t*>(dst.data()), kSize * 2);
        for (auto _ : state)
        {
            pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSize, kSize);
            benchmark::DoNotOptimize(dst.data());
        }
        pixman_image_unref(s);
        pixman_image_unref(d);
        state.SetItemsProcessed(state.iterations() * kSize * kSize);
    }

    // RGBAFloat -> RGBA32: pixman's rgba_float holds four floats R, G, B, A.
    std::vector<float> MakeFloatPixels(int w, int h)
    {
        // Four floats for each pixel, so 1024 x 1024 pixels need 4,194,304 floats, or 16 MiB.
        std::vector<float> pixels(static_cast<size_t>(w) * h * 4);
        std::mt19937 rng(3);
        // Components lie between 0 and 1, the range an 8-bit channel can represent, so the input
        // does not measure the clamping of values far outside it.
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (float& f : pixels)
            f = unit(rng);
        return pixels;
    }

    void Ours_Convert_RGBAFloat_to_RGBA32(benchmark::State& state)
    {
        std::vector<float> src = MakeFloatPixels(kSize, kSize);
        std::vector<uint32_t> dst(static_cast<size_t>(kSize) * kSize);
        // The stride is 16 bytes per pixel, four floats of four bytes, which gives 16,384 bytes
        // per row.
        const ImageReference s(kSize, kSize, kSize * 16, kTexFormatRGBAFloat, src.data());
        ImageReference d(kSize, kSize, kSize * 4, kTexFormatRGBA32, dst.data());
        for (auto _ : state)
        {
            d.BlitImage(s, kImageBlitCopy);
            benchmark::DoNotOptimize(dst.data());
        }
        state.SetItemsProcessed(state.iterations() * kSize * kSize);
    }

    void Pixman_Convert_RGBAFloat_to_RGBA32(benchmark::State& state)
    {
        std::vector<float> src = MakeFloatPixels(kSize, kSize);
        std::vector<uint32_t> dst(static_cast<size_t>(kSize) * kSize);
        // The format tells pixman that the memory holds floats. The cast only satisfies the
        // parameter type, and the stride is still given in bytes.
        pixman_image_t* s = pixman_image_create_bits(PIXMAN_rgba_float, kSize, kSize,
                                                     reinterpret_cast<uint32_t*>(src.data()), kSize * 16);
        pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSize, kSize, dst.data(), kSize * 4);
        for (auto _ : state)
        {
            pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSize, kSize);
            benchmark::DoNotOptimize(dst.data());
        }
        pixman_image_unref(s);
        pixman_image_unref(d);
        state.SetItemsProcessed(state.iterations() * kSize * kSize);
    }

    // ---- Bilinear resize of RGBA32, down (1024 -> 512) and up (512 -> 1024); arg 0 = down.

    void Ours_Bilinear(benchmark::State& state)
    {
        // Argument 0 gives sw = 1024 and dw = 512, and any other value gives sw = 512 and dw =
        // 1024. The other resize benchmarks repeat these two lines, and they must agree for the
        // rows of the report to be comparable.
        const int sw = state.range(0) == 0 ? kSize : kSize / 2;
        const int dw = state.range(0) == 0 ? kSize / 2 : kSize;
        std::vector<uint32_t> src = MakePixels(sw, sw), dst(static_cast<size_t>(dw) * dw);
        const ImageReference s(sw, sw, sw * 4, kTexFormatRGBA32, src.data());
        ImageReference d(dw, dw, dw * 4, kTexFormatRGBA32, dst.data());
        for (auto _ : state)
        {
            d.BlitImage(s, kImageBlitBilinear);
            benchmark::DoNotOptimize(dst.data());
        }
        // Work is counted in destination pixels: 262,144 per iteration when shrinking and
        // 1,048,576 when enlarging. Rates of the two directions therefore describe output, not
        // source pixels read.
        state.SetItemsProcessed(state.iterations() * dw * dw);
    }

    void Pixman_Bilinear(benchmark::State& state)
    {
        const int sw = state.range(0) == 0 ? kSize : kSize / 2;
        const int dw = state.range(0) == 0 ? kSize / 2 : kSize;
        std::vector<uint32_t> src = MakePixels(sw, sw), dst(static_cast<size_t>(dw) * dw);
        pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8b8g8r8, sw, sw, src.data(), sw * 4);
        pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8b8g8r8, dw, dw, dst.data(), dw * 4);
        pixman_transform_t t;
        // A pixman transform maps destination coordinates back to source coordinates, so the
        // factor is source over destination: 1024 / 512 = 2.0 when shrinking and 512 / 1024 = 0.5
        // when enlarging. Both are exact in pixman's 16.16 fixed point, so no rounding error
        // builds up along a row.
        pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(sw) / dw),
                                    pixman_double_to_fixed(static_cast<double>(sw) / dw));
        // The transform, filter and repeat mode belong to the source image, because they describe
        // how it is sampled. The destination is written pixel by pixel over dw x dw.
        pixman_image_set_transform(s, &t);
        pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        // Samples that fall outside the source take the nearest edge pixel. With pixman's default
        // of no repeat they would be transparent, and the border pixels would blend towards it.
        pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
        for (auto _ : state)
        {
            pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, dw, dw);
            benchmark::DoNotOptimize(dst.data());
        }
        pixman_image_unref(s);
        pixman_image_unref(d);
        state.SetItemsProcessed(state.iterations() * dw * dw);
    }

    // stb's triangle filter is its bilinear counterpart (area-weighted when shrinking).
    void Stb_Triangle(benchmark::State& state)
    {
        const int sw = state.range(0) == 0 ? kSize : kSize / 2;
        const int dw = state.range(0) == 0 ? kSize / 2 : kSize;
        std::vector<uint32_t> src = MakePixels(sw, sw), dst(static_cast<size_t>(dw) * dw);
        for (auto _ : state)
        {
            // The 4 is the channel count and the 3 is the index of the alpha channel. With flags 0
            // the colours are taken as not premultiplied, so stb weights them by alpha while
            // filtering, and that work is part of the time. The linear colour space means no sRGB
            // conversion. stb also allocates its working memory inside the call, so that is timed
            // too.
            stbir_resize(src.data(), sw, sw, sw * 4, dst.data(), dw, dw, dw * 4, STBIR_TYPE_UINT8, 4, 3, 0,
                         STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_FILTER_TRIANGLE,
                         STBIR_COLORSPACE_LINEAR, nullptr);
            benchmark::DoNotOptimize(dst.data());
        }
        state.SetItemsProcessed(state.iterations() * dw * dw);
    }

    // ---- Filtered resize: ours (mode 3) against the same stb call made directly.

    void Ours_Filtered(benchmark::State& state)
    {
        const int sw = state.range(0) == 0 ? kSize : kSize / 2;
        const int dw = state.range(0) == 0 ? kSize / 2 : kSize;
        std::vector<uint32_t> src = MakePixels(sw, sw), dst(static_cast<size_t>(dw) * dw);
        const ImageReference s(sw, sw, sw * 4, kTexFormatRGBA32, src.data());
        ImageReference d(dw, dw, dw * 4, kTexFormatRGBA32, dst.data());
        for (auto _ : state)
        {
            // The blit mode is all that differs from Ours_Bilinear, so the two can be compared
            // directly for the cost of the wider filter.
            d.BlitImage(s, kImageBlitFiltered);
            benchmark::DoNotOptimize(dst.data());
        }
        state.SetItemsProcessed(state.iterations() * dw * dw);
    }

    void Stb_Filtered(benchmark::State& state)
    {
        const int sw = state.range(0) == 0 ? kSize : kSize / 2;
        const int dw = state.range(0) == 0 ? kSize / 2 : kSize;
        // The filter depends on the direction: argument 0 shrinks (512 < 1024) and takes Mitchell,
        // while argument 1 enlarges and takes the cubic B-spline. The comparison with
        // Ours_Filtered measures the engine's overhead only while both sides use the same filters.
        const stbir_filter filter = dw < sw ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
        std::vector<uint32_t> src = MakePixels(sw, sw), dst(static_cast<size_t>(dw) * dw);
        for (auto _ : state)
        {
            stbir_resize(src.data(), sw, sw, sw * 4, dst.data(), dw, dw, dw * 4, STBIR_TYPE_UINT8, 4, 3, 0,
                         STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, filter, filter, STBIR_COLORSPACE_LINEAR, nullptr);
            benchmark::DoNotOptimize(dst.data());
        }
        state.SetItemsProcessed(state.iterations() * dw * dw);
    }

    // ---- Half floats over 1M values spanning normals, subnormals and overflow.

    constexpr int kHalfCount = 1 << 20;

    // Draws a uniform exponent from -26 to 17 and a random sign, so magnitudes are spread evenly
    // on a log scale. Of those 43 steps, the ones from -24 to -14 are subnormal halves, those
    // below -24 are smaller than the smallest subnormal, and those from 16 up exceed the largest
    // half, 65504. Zero, infinity and NaN do not occur. The fixed seed gives each half-float
    // benchmark the same values.
    std::vector<float> MakeFloats()
    {
        std::vector<float> v(kHalfCount);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> exponent(-26.0f, 17.0f);
        for (float& f : v)
            f = std::exp2(exponent(rng)) * ((rng() & 1) ? 1.0f : -1.0f);
        return v;
    }

    // The attribute enables F16C, and the AVX it builds on, for this function alone, so the rest
    // of the file can be built for processors without them. The caller must check the processor
    // first, since the instructions fault where they are missing.
    __attribute__((target("f16c"))) void F16CEncode(const float* src, uint16_t* dst, int count)
    {
        int i = 0;
        // The bound i + 8 <= count keeps each load and store inside the arrays. With count = 11
        // one vector covers 0 to 7 and the scalar loop does 8, 9 and 10. kHalfCount is a multiple
        // of 8, so the benchmarks run the vector loop only, 131,072 times.
        for (; i + 8 <= count; i += 8)
        {
            // Eight floats fill 256 bits and become eight halves in 128 bits. The rounding mode is
            // fixed in the instruction, so the thread's current rounding mode has no effect. The
            // unaligned load and store are needed because a vector's storage is not promised to be
            // 32-byte aligned.
            const __m128i h = _mm256_cvtps_ph(_mm256_loadu_ps(src + i), _MM_FROUND_TO_NEAREST_INT);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), h);
        }
        // The tail uses the same conversion on one value, with the same rounding mode, so a result
        // does not depend on its position in the array.
        for (; i < count; ++i)
            dst[i] = static_cast<uint16_t>(_cvtss_sh(src[i], _MM_FROUND_TO_NEAREST_INT));
    }

    // Each finite half is exactly representable as a float, so unlike the encoder this takes no
    // rounding mode. The processor requirement and the handling of the last count % 8 values are
    // the same as in F16CEncode.
    __attribute__((target("f16c"))) void F16CDecode(const uint16_t* src, float* dst, int count)
    {
        int i = 0;
        for (; i + 8 <= count; i += 8)
            _mm256_storeu_ps(dst + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i))));
        for (; i < count; ++i)
            dst[i] = _cvtsh_ss(src[i]);
    }

    void Ours_HalfEncodeRounding(benchmark::State& state)
    {
        const std::vector<float> src = MakeFloats();
        std::vector<uint16_t> dst(src.size());
        for (auto _ : state)
        {
            // No processor check comes first, unlike in F16C_HalfEncode, because the engine picks
            // its instructions at run time.
            FloatToHalfRoundingArray(src.data(), dst.data(), kHalfCount);
            benchmark::DoNotOptimize(dst.data());
        }
        state.SetItemsProcessed(state.iterations() * kHalfCount);
    }

    // The engine's truncating encoder over an array, as bulk conversions call it.
    void Ours_HalfEncodeTruncating(benchmark::State& state)
    {
        const std::vector<float> src = MakeFloats();
        std::vector<uint16_t> dst(src.size());
        for (auto _ : state)
        {
            FloatToHalfArray(src.data(), dst.data(), kHalfCount);
            benchmark::DoNotOptimize(dst.data());
        }
        state.SetItemsProcessed(state.iterations() * kHalfCount);
    }

    void F16C_HalfEncode(benchmark::State& state)
    {
        // The check must come before F16CEncode is called. After SkipWithError the function
        // returns at once, so neither the input is built nor the loop entered.
        if (!__builtin_cpu_supports("f16c"))
        {
            state.SkipWithError("no F16C on this processor");
            return;
        }
        const std::vector<float> src = MakeFloats();
        std::vector<uint16_t> dst(src.size());
        for (auto _ : state)
        {
            F16CEncode(src.data(), dst.data(), kHalfCount);
            benchmark::DoNotOptimize(dst.data());
        }
        state.SetItemsProcessed(state.iterations() * kHalfCount);
    }

    void Ours_HalfDecode(benchmark::State& state)
    {
        const std::vector<float> f = MakeFloats();
        std::vector<uint16_t> src(f.size());
        // The halves are made once, before timing. F16C_HalfDecode prepares its input with the
        // same floats and the same encoder, so both decoders read identical halves.
        FloatToHalfRoundingArray(f.data(), src.data(), kHalfCount);
        std::vector<float> dst(src.size());
        for (auto _ : state)
        {
            DecodeHalfFloatArray(src.data(), dst.data(), kHalfCount);
            benchmark::DoNotOptimize(dst.data());
        }
        state.SetItemsProcessed(state.iterations() * kHalfCount);
    }

    void F16C_HalfDecode(benchmark::State& state)
    {
        if (!__builtin_cpu_supports("f16c"))
        {
            state.SkipWithError("no F16C on this processor");
            return;
        }
        const std::vector<float> f = MakeFloats();
        std::vector<uint16_t> src(f.size());
        // The engine's encoder is used here as well, not F16CEncode. The two treat ties and the
        // sign of zero differently, so using one encoder keeps the input equal to that of
        // Ours_HalfDecode.
        FloatToHalfRoundingArray(f.data(), src.data(), kHalfCount);
        std::vector<float> dst(src.size());
        for (auto _ : state)
        {
            F16CDecode(src.data(), dst.data(), kHalfCount);
            benchmark::DoNotOptimize(dst.data());
        }
        state.SetItemsProcessed(state.iterations() * kHalfCount);
    }
}

// Each iteration handles a whole image or about a million values, so times are reported in
// microseconds.
BENCHMARK(Ours_Convert_RGBA32_to_BGRA32)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_Convert_RGBA32_to_BGRA32)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_Convert_BGRA32_to_RGB16)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_Convert_BGRA32_to_RGB16)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_Convert_RGBAFloat_to_RGBA32)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_Convert_RGBAFloat_to_RGBA32)->Unit(benchmark::kMicrosecond);
// Arg(0) registers the shrinking run and Arg(1) the enlarging one. The benchmarks read the value
// through state.range(0), so one registered without an Arg would have no value to read.
BENCHMARK(Ours_Bilinear)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixman_Bilinear)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Stb_Triangle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_Filtered)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Stb_Filtered)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_HalfEncodeRounding)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_HalfEncodeTruncating)->Unit(benchmark::kMicrosecond);
BENCHMARK(F16C_HalfEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_HalfDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(F16C_HalfDecode)->Unit(benchmark::kMicrosecond);

TALVO_BENCHMARK_MAIN();
