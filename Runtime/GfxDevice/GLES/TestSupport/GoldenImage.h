#pragma once

// Frames read back from GL compared with golden PNGs kept beside the tests. Pixels are
// RGBA8, bottom row first (as glReadPixels gives them); the PNGs hold them top row first.
//
// With TALVO_WRITE_GOLDEN_IMAGES=1 in the environment the comparison writes the golden
// image instead (the one documented way to regenerate them). A failing comparison leaves
// "<name>.actual.png" and "<name>.diff.png" in the working folder.

#include <cstdint>
#include <string>
#include <vector>

namespace golden_image
{
bool WritePNG(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& bottomUp);
// False when the file is missing, unreadable or of another size.
bool ReadPNG(const std::string& path, int32_t width, int32_t height, std::vector<uint8_t>& bottomUp);

// Empty when every channel of pixels is within tolerance of "<folder>/<name>.png" (or when
// the golden image was written); otherwise what differed.
std::string CompareWithGolden(const std::string& folder, const std::string& name, int32_t width, int32_t height,
                              const std::vector<uint8_t>& pixels, int tolerance);
} // namespace golden_image
