/*
 * Tests PNG writing and reading, image lookup in a bundle and the PNG fuzz entry. Each test works
 * in a temporary folder that is removed when the test ends, and its pixels come from one generated
 * pattern, so no image files need to be stored. The encoded pictures serve twice: as good input
 * for the decoder and as the base for damaged input. The fuzz entry reports a broken rule by
 * aborting, which ends the whole test process and not just one expectation.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Images.h"
#include "Platform/UIKit/Tests/Fuzz/LaunchImageFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace uikit;

namespace
{
// Gives neighbouring pixels different bytes, so swapped rows, columns or channels show up in a
// comparison: pixel (1, 2) is 16, 32, 255, 200. Red and green wrap from 16 pixels on.
Image Checker(uint32_t width, uint32_t height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t* p = &image.rgba[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 16);
            p[1] = uint8_t(y * 16);
            p[2] = (x + y) % 2 ? 255 : 0;
            p[3] = 200;
        }
    return image;
}

// The process id keeps test processes that run at the same time out of each other's folder.
struct TempFolder
{
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("talvo-images-" + std::to_string(getpid()));
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns one.
std::vector<uint8_t> EncodedPNG(const Image& image, const TempFolder& folder, const char* name)
{
    const std::filesystem::path path = folder.path / name;
    EXPECT_TRUE(WritePNG(path.c_str(), image));
    return FileBytes(path);
}
} // namespace

TEST(Images, PNGRoundTripsAndBadBytesAreRefused)
{
    TempFolder folder;
    const Image original = Checker(5, 3);
    const std::vector<uint8_t> bytes = EncodedPNG(original, folder, "a.png");
    Image decoded;
    ASSERT_TRUE(DecodePNG(bytes.data(), bytes.size(), decoded));
    EXPECT_EQ(decoded.width, 5u);
    EXPECT_EQ(decoded.height, 3u);
    EXPECT_EQ(decoded.rgba, original.rgba);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
    std::vector<uint8_t> signatureOnly(bytes.begin(), bytes.begin() + 8);
    // A header that claims a side past the limit.
    std::vector<uint8_t> huge = bytes;
    // Byte 16 is the top byte of the big-endian width, after the 8-byte signature and the chunk's
    // length and type. Width 5 becomes 0x7F000005.
    huge[16] = 0x7F;
    const Case cases[] = {{"empty", {}}, {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
                          {"truncated", truncated}, {"signature only", signatureOnly}, {"huge", huge}};
    for (const Case& c : cases)
    {
        std::string error;
        // Starts from a filled image, so the checks below prove that a refusal clears what was
        // there.
        Image image = Checker(1, 1);
        EXPECT_FALSE(DecodePNG(c.bytes.data(), c.bytes.size(), image, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(image.width, 0u) << c.name;
        EXPECT_TRUE(image.rgba.empty()) << c.name;
    }
}

TEST(Images, BundleImagesTheirScaleAndNibs)
{
    TempFolder folder;
    Bundle::SetMainBundlePath(folder.path.string());
    ASSERT_TRUE(WritePNG((folder.path / "LaunchImage@2x.png").c_str(), Checker(8, 4)));
    // The unnamed stream closes at the end of the statement, so the text is on disk before
    // anything reads it.
    std::ofstream(folder.path / "Broken.png") << "not a png";
    std::ofstream(folder.path / "LaunchScreen-iPhone.nib") << "compiled interface";

    Ref<UIImage> image = UIImage::ImageNamed("LaunchImage@2x");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Scale(), 2.0);
    // Size is in points: 8 by 4 pixels at scale 2 give 4 by 2. The view's frame below uses the
    // same points, while the layer's contents keep the 8 pixels.
    EXPECT_EQ(image->GetSize(), (Size{4, 2}));
    EXPECT_FALSE(UIImage::ImageNamed("LaunchImage"));
    EXPECT_FALSE(UIImage::ImageNamed("Broken"));
    EXPECT_FALSE(UIImage::ImageNamed("../LaunchImage@2x"));
    // Takes the same lookup through the runtime, by class name and selector.
    EXPECT_TRUE(SendClass<Ref<UIImage>(std::string_view)>(ClassFromString("UIImage"), "imageNamed:",
                                                           std::string_view("LaunchImage@2x")));

    EXPECT_TRUE(LoadNibNamed(Bundle::Main(), "LaunchScreen-iPhone"));
    EXPECT_FALSE(LoadNibNamed(Bundle::Main(), "LaunchScreen-iPad"));

    // An image view in a window presents its pixels to the host.
    Ref<Window> window = New<Window>(Rect{0, 0, 320, 480});
    Ref<ImageView> view = New<ImageView>(image.Get());
    EXPECT_EQ(view->Frame(), (Rect{0, 0, 4, 2}));
    window->AddSubview(view.Get());
    EXPECT_EQ(view->GetLayer()->Contents().width, 8u);
    // The bundle path outlives this test, while its folder does not.
    Bundle::SetMainBundlePath("");
}

// Seeds of the fuzz entry (written to Tests/Fuzz/Corpus/LaunchImage with
// TALVO_WRITE_FUZZ_SEEDS), then bounded mutations through the same entry.
TEST(Images, SeedsAndMutationsThroughTheFuzzEntry)
{
    TempFolder folder;
    LaunchImageFuzzInitialize();
    FuzzSeeds seeds("Platform/UIKit", "LaunchImage");
    seeds.Add("checker-5x3", EncodedPNG(Checker(5, 3), folder, "a.png"));
    seeds.Add("checker-1x1", EncodedPNG(Checker(1, 1), folder, "b.png"));
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(0, LaunchImageFuzzOneInput(seed.second.data(), seed.second.size())) << seed.first;
    EXPECT_TRUE(seeds.WriteIfAsked());

    // A fixed seed repeats the same mutations on every run, so a failing round can be reproduced.
    std::mt19937 random(20261217);
    // The length is given because the text holds a zero byte, where the constructor without it
    // would stop: five chunk names of 4 bytes plus 4 single bytes make 24.
    const std::string alphabet = std::string("IHDRIDATIENDtRNSPLTE\x00\xff\x7f\x80", 24);
    for (int round = 0; round < 3000; ++round)
    {
        std::vector<uint8_t> input = seeds.Get()[round % seeds.Get().size()].second;
        MutateFuzzInput(input, random, alphabet);
        // Copies into a buffer without spare capacity, so that a read past the end leaves the
        // allocation, where a memory checker can see it.
        std::vector<uint8_t> exact(input);
        exact.shrink_to_fit();
        EXPECT_EQ(0, LaunchImageFuzzOneInput(exact.data(), exact.size()));
    }
}
