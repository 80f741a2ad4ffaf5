#pragma once

// JPEG files as cameras and print software write them, made in the test with libjpeg
// itself: RGB photos (optionally with an APP1 segment such as an EXIF one), and CMYK or
// YCCK files with or without Adobe's marker, whose inks are stored inverted as Adobe's
// software stores them.
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace jpeg_test_files
{
enum class JpegInks
{
    kRGB,       // an ordinary photo (YCbCr in the file)
    kAdobeCMYK, // CMYK with Adobe's marker, inks inverted (255: no ink)
    kPlainCMYK, // CMYK without the marker, inks as they are (0: no ink)
    kAdobeYCCK, // YCCK with Adobe's marker, inks inverted
};

// The inks that print an RGB colour: black takes what the three share.
inline void InksOf(const uint8_t* rgb, uint8_t* cmyk)
{
    const int k = 255 - std::max({rgb[0], rgb[1], rgb[2]});
    for (int c = 0; c < 3; ++c)
        cmyk[c] = static_cast<uint8_t>(k == 255 ? 0 : (255 - rgb[c] - k) * 255 / (255 - k));
    cmyk[3] = static_cast<uint8_t>(k);
}

inline void AbortOnJpegError(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::abort();
}

// rgb: width x height pixels of three bytes, the top row first.
inline std::vector<uint8_t> WriteJpeg(int width, int height, const std::vector<uint8_t>& rgb, JpegInks inks,
                                      int quality = 100, const std::vector<uint8_t>& app1 = {})
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    errors.error_exit = &AbortOnJpegError;
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    const bool cmyk = inks != JpegInks::kRGB;
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    if (inks == JpegInks::kAdobeYCCK)
        jpeg_set_colorspace(&info, JCS_YCCK);
    if (inks == JpegInks::kPlainCMYK)
        info.write_Adobe_marker = FALSE;
    jpeg_set_quality(&info, quality, TRUE);
    // Every channel at full resolution, so that files of either kind draw alike.
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    if (!app1.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned int>(app1.size()));
    std::vector<uint8_t> row(static_cast<size_t>(width) * info.input_components);
    const bool inverted = inks == JpegInks::kAdobeCMYK || inks == JpegInks::kAdobeYCCK;
    while (info.next_scanline < info.image_height)
    {
        const uint8_t* source = &rgb[static_cast<size_t>(info.next_scanline) * width * 3];
        for (int x = 0; x < width; ++x)
        {
            if (!cmyk)
            {
                std::copy_n(source + x * 3, 3, &row[static_cast<size_t>(x) * 3]);
                continue;
            }
            uint8_t* out = &row[static_cast<size_t>(x) * 4];
            InksOf(source + x * 3, out);
            if (inverted)
                for (int c = 0; c < 4; ++c)
                    out[c] = static_cast<uint8_t>(255 - out[c]);
        }
        JSAMPROW rowPointer = row.data();
        jpeg_write_scanlines(&info, &rowPointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    return file;
}
} // namespace jpeg_test_files
