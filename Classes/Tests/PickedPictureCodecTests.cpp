// The album's picture codec over the engine's image codecs: a picture larger than the game
// can use is handed over as a PNG scaled down to fit (a JPEG stored turned also upright), one
// the decoders cannot scale is refused saying why; and the fuzz entry of pictures at the size
// they claim, with its seeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/PickedPictureCodec.h"
#include "Classes/Tests/Fuzz/PickedPictureFuzzTarget.h"
#include "Platform/NativeUtilities/NativeUtilities.h"
#include "Platform/NativeUtilities/Tests/ExifTestSegments.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/Tests/PngTestFiles.h"
#include "Tests/Fuzz/FuzzSeeds.h"
#include "Tests/Support/PrivateTempFolder.h"

namespace picked_picture_codec_test
{
int32_t UsableSideOf64()
{
    return 64;
}

std::vector<uint8_t> Png(int width, int height, bool interlaced)
{
    png_test_files::PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.interlaced = interlaced;
    return png_test_files::WritePng(spec);
}

// A JPEG of width x height in one colour, with the EXIF orientation given.
std::vector<uint8_t> Jpeg(int width, int height, uint16_t orientation)
{
    ImageBuffer image(width, height, kTexFormatRGB24);
    image.ClearImage(ColorRGBA32(30, 160, 220, 255), kClearImageColor);
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(EncodeImageToJPG(image, bytes, 90));
    std::vector<uint8_t> file(bytes.begin(), bytes.begin() + 2); // the start of image
    exif_test_segments::ExifSpec exif;
    exif.orientation = orientation;
    const std::vector<uint8_t> segment = exif_test_segments::Segment(0xE1, exif_test_segments::ExifPayload(exif));
    file.insert(file.end(), segment.begin(), segment.end());
    file.insert(file.end(), bytes.begin() + 2, bytes.end());
    return file;
}

struct Picked
{
    bool picked = false;
    int32_t width = 0, height = 0; // of what was handed over
    bool asStored = false;
    std::string refusal;
};

Picked Pick(const PrivateTempFolder& album, const std::vector<uint8_t>& file)
{
    {
        std::ofstream out(album / "photo.png", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    Picked result;
    std::vector<uint8_t> bytes;
    result.picked = nativeutils::PickImage(nativeutils::kSourceSavedPhotosAlbum, bytes, &result.refusal);
    result.asStored = bytes == file;
    ReadImageFileSize(bytes.data(), bytes.size(), result.width, result.height);
    return result;
}

TEST(PickedPictureCodec, APictureLargerThanTheGameCanUseIsHandedOverScaledOrRefused)
{
    PrivateTempFolder album("picked-picture-codec");
    nativeutils::Config config;
    config.photoAlbumFolder = album.String();
    nativeutils::Configure(config);
    nativeutils::SetPictureCodec(MakePickedPictureCodec(&UsableSideOf64));

    const Picked fits = Pick(album, Png(64, 30, false));
    EXPECT_TRUE(fits.picked);
    EXPECT_TRUE(fits.asStored) << "a picture that fits goes as stored";

    const Picked wide = Pick(album, Png(200, 90, false));
    EXPECT_TRUE(wide.picked);
    EXPECT_FALSE(wide.asStored);
    EXPECT_EQ(50, wide.width) << "a factor of 4 of a PNG";
    EXPECT_EQ(23, wide.height);

    // A JPEG stored a quarter turn round: scaled by the library's eighths, then turned.
    const Picked turned = Pick(album, Jpeg(96, 160, 6));
    EXPECT_TRUE(turned.picked);
    EXPECT_EQ(60, turned.width);
    EXPECT_EQ(36, turned.height);

    const Picked interlaced = Pick(album, Png(200, 90, true));
    EXPECT_TRUE(interlaced.picked);
    EXPECT_EQ(50, interlaced.width) << "an interlaced PNG alike";
    EXPECT_EQ(23, interlaced.height);

    // One too large to hold whole for its scaling is refused.
    const Picked huge = Pick(album, png_test_files::HeaderOnlyPng(8192, 4352, true, 8192));
    EXPECT_FALSE(huge.picked);
    EXPECT_EQ(0, huge.width) << "nothing is handed over";
    EXPECT_EQ("The picked picture is 8192 x 4352 pixels, larger than the 64 a side this device can use, and cannot be "
              "scaled down; it is not used.",
              huge.refusal);
    nativeutils::Reset();
}

// Seeds of the fuzz entry (written to Tests/Fuzz/Corpus/PickedPicture with
// TALVO_WRITE_FUZZ_SEEDS): pictures that fit, one larger than the entry's device takes, one
// stored turned, one interlaced past the limit, one too large to scale, and no picture at all.
TEST(PickedPictureCodec, FuzzSeedsGoThroughThePickAndTheTexture)
{
    PickedPictureFuzzInitialize();
    FuzzSeeds seeds("Classes", "PickedPicture");
    seeds.Add("small-png", Png(12, 8, false));
    seeds.Add("wide-png", Png(kPickedPictureFuzzLargestTexture + 300, 3, false));
    seeds.Add("interlaced-png", Png(kPickedPictureFuzzLargestTexture + 1, 2, true));
    seeds.Add("huge-interlaced-png", png_test_files::HeaderOnlyPng(8192, 4352, true, 8192));
    seeds.Add("turned-jpeg", Jpeg(16, 24, 8));
    seeds.Add("tall-jpeg", Jpeg(8, kPickedPictureFuzzLargestTexture * 2 + 8, 1));
    seeds.Add("not-a-picture", {'n', 'o', 'p', 'e'});
    for (const auto& [name, bytes] : seeds.Get())
        EXPECT_EQ(0, PickedPictureFuzzOneInput(bytes.data(), bytes.size())) << name;
    EXPECT_TRUE(seeds.WriteIfAsked());
    nativeutils::Reset();
}
} // namespace picked_picture_codec_test
