#pragma once

// PNG files of any colour type, depth and chunk set, written with libpng itself, for the
// decoder tests.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <vector>

namespace png_test_files
{
struct PngSpec
{
    int width = 4;
    int height = 3;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    bool transparency = false; // a tRNS chunk: palette entry 1, or grey / colour value 0
    double gamma = 0.0;        // a gAMA chunk when not 0
};

inline void AppendPngBytes(png_structp png, png_bytep data, size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// Sample value of channel c of texel (x, y), scaled to the bit depth.
inline uint32_t Sample(int x, int y, int c, int bitDepth)
{
    const uint32_t max = (1u << bitDepth) - 1;
    return static_cast<uint32_t>((x * 7 + y * 13 + c * 5) % (max + 1));
}

inline std::vector<uint8_t> WritePng(const PngSpec& spec)
{
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng refused the test image";
        return {};
    }
    png_set_write_fn(png, &bytes, &AppendPngBytes, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (spec.colorType == PNG_COLOR_TYPE_PALETTE)
    {
        std::vector<png_color> palette(1u << spec.bitDepth);
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = png_color{static_cast<png_byte>((i * 16) & 0xFF), static_cast<png_byte>(255 - i), 7};
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (spec.transparency)
        {
            png_byte alpha[2] = {255, 40};
            png_set_tRNS(png, info, alpha, 2, nullptr);
        }
    }
    else if (spec.transparency)
    {
        png_color_16 transparent = {};
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    }
    if (spec.gamma != 0.0)
        png_set_gAMA(png, info, spec.gamma);
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<std::vector<uint8_t>> rows(spec.height, std::vector<uint8_t>(rowBytes, 0));
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                const uint32_t v = Sample(x, y, c, spec.bitDepth);
                const size_t bit = static_cast<size_t>(x * channels + c) * spec.bitDepth;
                if (spec.bitDepth == 16)
                {
                    rows[y][bit / 8] = static_cast<uint8_t>(v >> 8);
                    rows[y][bit / 8 + 1] = static_cast<uint8_t>(v);
                }
                else
                {
                    rows[y][bit / 8] |= static_cast<uint8_t>(v << (8 - spec.bitDepth - bit % 8));
                }
            }
    std::vector<png_bytep> pointers;
    for (std::vector<uint8_t>& row : rows)
        pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// A PNG whose header claims width x height RGB texels, followed by padding bytes of image data
// (enough that the claim fits the file's size) that are no deflate stream: for the cases a
// decoder refuses at the header, without writing what the header claims.
inline std::vector<uint8_t> HeaderOnlyPng(uint32_t width, uint32_t height, bool interlaced, size_t padding)
{
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto put32 = [&bytes](uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(v >> shift));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data)
    {
        put32(static_cast<uint32_t>(data.size()));
        const size_t start = bytes.size();
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), data.begin(), data.end());
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = start; i < bytes.size(); ++i)
        {
            crc ^= bytes[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        put32(crc ^ 0xFFFFFFFFu);
    };
    std::vector<uint8_t> header;
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<uint8_t>(v >> shift));
    header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
    chunk("IHDR", header);
    chunk("IDAT", std::vector<uint8_t>(padding, 0));
    chunk("IEND", {});
    return bytes;
}

} // namespace png_test_files
