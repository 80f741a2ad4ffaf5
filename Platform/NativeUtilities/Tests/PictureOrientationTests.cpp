// The album's photos upright: the EXIF orientation of a JPEG, the pixels turned as it says,
// and the picker handing over the upright picture, scaled when it is larger than the app
// can use.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Platform/NativeUtilities/NativeUtilities.h"
#include "Platform/NativeUtilities/PictureOrientation.h"
#include "Platform/NativeUtilities/Tests/ExifTestSegments.h"
#include "Platform/NativeUtilities/Tests/Fuzz/PictureOrientationFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
using namespace exif_test_segments;

const std::vector<uint8_t> kStartOfImage = {0xFF, 0xD8};
// The scan's length of 2 covers only itself; two bytes of image data and the end marker follow.
const std::vector<uint8_t> kScanAndEnd = {0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22, 0xFF, 0xD9};

// Puts the parts end to end in the order given, so that a test can spell out a file segment by
// segment.
std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Passes exactly the file's bytes and size, so the truncated and empty files below reach the
// reader as they are.
int32_t OrientationOf(const std::vector<uint8_t>& file)
{
    return nativeutils::ReadJpegOrientation(file.data(), file.size());
}
} // namespace

TEST(PictureOrientation, TheExifSegmentNamesTheOrientation)
{
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    const std::vector<uint8_t> jfif = Segment(0xE0, Text(std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14)));
    const std::vector<uint8_t> xmp = Segment(0xE1, Text("http://ns.adobe.com/xap/1.0/\0<x/>"));
    for (uint16_t orientation = 1; orientation <= 8; ++orientation)
        for (const bool bigEndian : {true, false})
        {
            // The entries ahead vary from 0 to 2 (orientation 5 gets 5 % 3 = 2), so the reader has
            // to search the directory rather than look at its first entry. Orientation 7 is stored
            // as a four-byte value, the others as two bytes.
            ExifSpec spec{orientation, bigEndian, orientation % 3, orientation == 7 ? uint16_t(4) : uint16_t(3)};
            EXPECT_EQ(orientation, OrientationOf(Joined({kStartOfImage, Segment(0xE1, ExifPayload(spec)), kScanAndEnd})))
                << orientation << (bigEndian ? " MM" : " II");
        }
    // Other segments before it, fill bytes between markers.
    const std::vector<uint8_t> six = Segment(0xE1, ExifPayload({6}));
    // The two extra FF bytes are padding that the reader must skip before it meets the next
    // marker.
    EXPECT_EQ(6, OrientationOf(Joined({kStartOfImage, jfif, xmp, {0xFF, 0xFF}, six, kScanAndEnd})));

    // What names no orientation reads as upright.
    std::vector<uint8_t> countTooLarge = ExifPayload({6});
    // Payload bytes 0 to 5 are the "Exif" name, 6 to 13 the TIFF header, and 14 and 15 the entry
    // count, here big-endian, so byte 15 is its low half.
    countTooLarge[15] = 0xFF; // the directory claims 255 entries; the one it holds is read
    std::vector<uint8_t> directoryOutside = ExifPayload({6});
    // Byte 13 is the low byte of the big-endian offset, which goes from 8 to 240 in a payload of
    // only 32 bytes.
    directoryOutside[13] = 0xF0; // the first directory's offset points past the segment
    std::vector<uint8_t> segmentPastTheFile = Joined({kStartOfImage, six});
    // Bytes 0 and 1 are the start of the image, 2 and 3 the marker, 4 and 5 the length. The low
    // byte goes from 34 to 74, so the segment claims 40 bytes more than the file has.
    segmentPastTheFile[5] += 40; // the segment's length runs past the end of the file
    // Each file here breaks one thing, and each must read as 1 rather than fail: the reader has no
    // separate error result, so callers can use its answer directly.
    const std::pair<const char*, std::vector<uint8_t>> upright[] = {
        {"no segment", Joined({kStartOfImage, jfif, kScanAndEnd})},
        {"after the image data", Joined({kStartOfImage, kScanAndEnd, six})},
        {"orientation 0", Joined({kStartOfImage, Segment(0xE1, ExifPayload({0})), kScanAndEnd})},
        {"orientation 9", Joined({kStartOfImage, Segment(0xE1, ExifPayload({9})), kScanAndEnd})},
        {"a text type", Joined({kStartOfImage, Segment(0xE1, ExifPayload({6, true, 0, 2})), kScanAndEnd})},
        {"no TIFF header", Joined({kStartOfImage, Segment(0xE1, Text(std::string("Exif\0\0XX*\0", 10)))})},
        {"directory outside", Joined({kStartOfImage, Segment(0xE1, directoryOutside), kScanAndEnd})},
        {"segment past the file", segmentPastTheFile},
        {"a PNG", Text("\x89PNG\r\n\x1a\n")},
        {"nothing", {}},
    };
    for (const auto& [name, file] : upright)
        EXPECT_EQ(1, OrientationOf(file)) << name;
    // Unlike the broken files above, this one still has a readable orientation entry, so the wrong
    // count must not hide it.
    EXPECT_EQ(6, OrientationOf(Joined({kStartOfImage, Segment(0xE1, countTooLarge), kScanAndEnd})));
}

TEST(PictureOrientation, PixelsAreTurnedAndMirroredAsTheOrientationSays)
{
    // Stored 3 x 2: a b c over d e f; each letter one pixel (its three bytes alike).
    nativeutils::PickedPixels stored;
    stored.width = 3;
    stored.height = 2;
    for (const char c : std::string("abcdef"))
        stored.rgb.insert(stored.rgb.end(), 3, static_cast<uint8_t>(c));
    // Orientations 5 to 8 swap the sides. For 6, a quarter turn clockwise, the left column read
    // upwards (d, a) becomes the top row. 0 and 9 are no orientations and leave the picture as
    // stored.
    const std::pair<int32_t, std::vector<std::string>> cases[] = {
        {1, {"abc", "def"}},       {2, {"cba", "fed"}},       {3, {"fed", "cba"}},       {4, {"def", "abc"}},
        {5, {"ad", "be", "cf"}},   {6, {"da", "eb", "fc"}},   {7, {"fc", "eb", "da"}},   {8, {"cf", "be", "ad"}},
        {0, {"abc", "def"}},       {9, {"abc", "def"}},
    };
    for (const auto& [orientation, rows] : cases)
    {
        const nativeutils::PickedPixels upright = nativeutils::OrientUpright(stored, orientation);
        std::vector<std::string> seen;
        for (int32_t y = 0; y < upright.height; ++y)
        {
            std::string row;
            // Reads only the first byte of each pixel, which is enough as its three bytes are
            // alike.
            for (int32_t x = 0; x < upright.width; ++x)
                row.push_back(static_cast<char>(upright.rgb[static_cast<size_t>((y * upright.width + x) * 3)]));
            seen.push_back(row);
        }
        EXPECT_EQ(seen, rows) << orientation;
    }
    nativeutils::PickedPixels short_ = stored;
    // Leaves 17 bytes where 3 x 2 pixels need 18. Orientation 6 would make the width 2, so a width
    // of 3 shows that nothing was turned.
    short_.rgb.pop_back();
    EXPECT_EQ(nativeutils::OrientUpright(short_, 6).width, 3) << "pixels that do not match their sides stay as they are";
}

namespace
{
// A codec of the test's own: "decodes" every file to the 3 x 2 pixels above and encodes
// pixels as text.
int gDecodes = 0;
// Starts at -1 because 0 is a real request: decode without scaling.
int32_t gLastMaxSide = -1;
// Ignores what the file holds except a last byte of 'X', which makes it fail. The side limit is
// only recorded, not applied, so a test checks the request and not a real scaling.
bool DecodeToLetters(const std::vector<uint8_t>& file, int32_t maxSide, nativeutils::PickedPixels& pixels)
{
    // Recorded before the failure check, so that a decode that fails still counts as asked for;
    // the refused case below relies on it.
    ++gDecodes;
    gLastMaxSide = maxSide;
    if (file.size() > 2 && file.back() == 'X')
        return false;
    pixels.width = 3;
    pixels.height = 2;
    pixels.rgb.clear();
    for (const char c : std::string("abcdef"))
        pixels.rgb.insert(pixels.rgb.end(), 3, static_cast<uint8_t>(c));
    return true;
}
// Writes the sides and then one letter a pixel, so a 2 x 3 picture reads as "2x3:daebfc" and a
// test can compare sides and pixels in one string.
bool EncodeLetters(const nativeutils::PickedPixels& pixels, std::vector<uint8_t>& file)
{
    std::string text = std::to_string(pixels.width) + "x" + std::to_string(pixels.height) + ":";
    for (size_t i = 0; i < pixels.rgb.size(); i += 3)
        text.push_back(static_cast<char>(pixels.rgb[i]));
    file.assign(text.begin(), text.end());
    return true;
}
} // namespace

TEST(PictureOrientation, ThePickerHandsOverTheUprightPicture)
{
    const std::filesystem::path album =
        std::filesystem::path(::testing::TempDir()) / ("nativeutils-upright-" + std::to_string(::getpid()));
    std::filesystem::remove_all(album);
    std::filesystem::create_directories(album);
    // Puts the file in the album as its only photo, sets the folder and the codec again, and
    // returns what the picker hands over. The inner block closes the stream before the pick reads
    // the file.
    const auto pick = [&album](const std::vector<uint8_t>& file, bool withCodec) {
        {
            std::ofstream out(album / "photo.jpg", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        }
        nativeutils::Config config;
        config.photoAlbumFolder = album.string();
        nativeutils::Configure(config);
        // The last two functions, which measure a picture and give the usable side, are left null,
        // so only the orientation can call for a decode here.
        nativeutils::SetPictureCodec(withCodec ? nativeutils::PictureCodec{&DecodeToLetters, &EncodeLetters, nullptr, nullptr}
                                               : nativeutils::PictureCodec{});
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(nativeutils::PickImage(nativeutils::kSourceSavedPhotosAlbum, bytes));
        return std::string(bytes.begin(), bytes.end());
    };
    // Two files alike but for the orientation, so that a different outcome can only come from it.
    const std::vector<uint8_t> six = Joined({kStartOfImage, Segment(0xE1, ExifPayload({6})), kScanAndEnd});
    const std::vector<uint8_t> one = Joined({kStartOfImage, Segment(0xE1, ExifPayload({1})), kScanAndEnd});
    gDecodes = 0;
    // The letters abc over def, turned by 6, give the rows da, eb and fc.
    EXPECT_EQ(pick(six, true), "2x3:daebfc");
    EXPECT_EQ(gLastMaxSide, 0) << "turned, not scaled";
    EXPECT_EQ(pick(one, true), std::string(one.begin(), one.end())) << "an upright photo goes as stored";
    // Still 1 after two picks: the upright photo was not decoded at all, which spares it a second
    // lossy encoding.
    EXPECT_EQ(gDecodes, 1);
    EXPECT_EQ(pick(six, false), std::string(six.begin(), six.end())) << "without a codec the photo goes as stored";
    std::vector<uint8_t> undecodable = six;
    // The byte comes after the end marker, so the orientation still reads as 6 and a decode is
    // tried; the 'X' makes it fail, and the pick succeeds with the stored bytes.
    undecodable.push_back('X');
    EXPECT_EQ(pick(undecodable, true), std::string(undecodable.begin(), undecodable.end()))
        << "a file the codec cannot read goes as stored, for the game to refuse";
    nativeutils::Reset();
    std::filesystem::remove_all(album);
}

namespace
{
// The stored picture's sides, as the test's files name them: "W x H" after a "#".
bool MeasureNamedSides(const std::vector<uint8_t>& file, int32_t& width, int32_t& height)
{
    // Copied to a string so that sscanf finds a terminating zero, which the file's bytes lack.
    const std::string text(file.begin(), file.end());
    const size_t at = text.find('#');
    // Both numbers must be read for the measure to count. In "#16384 x 16384X" the second number
    // ends at the 'X', which is left for DecodeToLetters to fail on.
    return at != std::string::npos && std::sscanf(text.c_str() + at + 1, "%d x %d", &width, &height) == 2;
}
int32_t UsableSideOf100()
{
    return 100;
}
} // namespace

TEST(PictureOrientation, APictureLargerThanTheAppCanUseIsScaledOrRefusedSayingWhy)
{
    const std::filesystem::path album =
        std::filesystem::path(::testing::TempDir()) / ("nativeutils-usable-" + std::to_string(::getpid()));
    std::filesystem::remove_all(album);
    std::filesystem::create_directories(album);
    nativeutils::Config config;
    config.photoAlbumFolder = album.string();
    nativeutils::Configure(config);
    // With all four functions set, a picture is measured first and decoded only if a side exceeds
    // the usable 100.
    nativeutils::SetPictureCodec({&DecodeToLetters, &EncodeLetters, &MeasureNamedSides, &UsableSideOf100});
    struct Case
    {
        const char* what;
        std::string file;
        bool picked;
        std::string handed;
        int32_t maxSide; // what the codec was asked for; -1: no decode
        std::string refusal;
    };
    // None of these files starts as a JPEG, so their orientation is 1 and only the size can lead
    // to a decode. A side of 100 still fits and 101 does not, and either side alone is enough to
    // exceed the limit.
    const Case cases[] = {
        {"one that fits goes as stored", "#100 x 60", true, "#100 x 60", -1, ""},
        {"a wider one is decoded scaled", "#4000 x 60", true, "3x2:abcdef", 100, ""},
        {"so is a taller one", "#60 x 101", true, "3x2:abcdef", 100, ""},
        {"one the codec cannot scale is refused", "#16384 x 16384X", false, "", 100,
         "The picked picture is 16384 x 16384 pixels, larger than the 100 a side this device can use, and cannot be "
         "scaled down; it is not used."},
        {"an unmeasured one goes as stored", "no sides", true, "no sides", -1, ""},
    };
    for (const Case& c : cases)
    {
        {
            std::ofstream out(album / "photo.png", std::ios::binary | std::ios::trunc);
            out << c.file;
        }
        // Reset for each case, or one without a decode would show the request of the case before.
        gLastMaxSide = -1;
        std::vector<uint8_t> bytes;
        // Filled beforehand, so that the cases expecting an empty refusal show that a pick clears
        // the old text.
        std::string refusal = "left over";
        EXPECT_EQ(c.picked, nativeutils::PickImage(nativeutils::kSourceSavedPhotosAlbum, bytes, &refusal)) << c.what;
        EXPECT_EQ(c.handed, std::string(bytes.begin(), bytes.end())) << c.what;
        EXPECT_EQ(c.maxSide, gLastMaxSide) << c.what;
        EXPECT_EQ(c.refusal, refusal) << c.what;
    }
    nativeutils::Reset();
    std::filesystem::remove_all(album);
}

// Seeds of the fuzz entry (written to Tests/Fuzz/Corpus/PictureOrientation with
// TALVO_WRITE_FUZZ_SEEDS), then bounded mutations of them through the same entry.
TEST(PictureOrientation, SeedsAndMutationsThroughTheFuzzEntry)
{
    PictureOrientationFuzzInitialize();
    // Holds named inputs; the ones added here cover both byte orders, entries ahead of the
    // orientation, other segments before it and the four-byte value.
    FuzzSeeds seeds("Platform/NativeUtilities", "PictureOrientation");
    seeds.Add("big-endian-6", Joined({kStartOfImage, Segment(0xE1, ExifPayload({6, true, 2})), kScanAndEnd}));
    seeds.Add("little-endian-8", Joined({kStartOfImage, Segment(0xE1, ExifPayload({8, false})), kScanAndEnd}));
    seeds.Add("after-jfif-and-xmp",
              Joined({kStartOfImage, Segment(0xE0, Text(std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14))),
                      Segment(0xE1, Text("http://ns.adobe.com/xap/1.0/\0<x/>")),
                      Segment(0xE1, ExifPayload({3, true, 0, 4})), kScanAndEnd}));
    // A broken promise aborts the whole test process inside the entry; the 0 only shows that the
    // run came to its end.
    for (const auto& [name, bytes] : seeds.Get())
        EXPECT_EQ(0, PictureOrientationFuzzOneInput(bytes.data(), bytes.size())) << name;
    EXPECT_TRUE(seeds.WriteIfAsked());

    // A fixed seed gives the same mutations on every run, so a failure can be repeated.
    std::mt19937 random(20261229);
    // Bytes that mean something to the reader, such as marker and header bytes, reach its branches
    // sooner than random ones. The length is given because of the zero byte among them.
    const std::string alphabet = std::string("\xFF\xD8\xE1\xDA\x00\x01\x12MI*", 10);
    for (int round = 0; round < 3000; ++round)
    {
        // A copy, as the mutation changes it in place. The rounds take the seeds in turn: with
        // three seeds, round 4 starts from the one at index 1.
        std::vector<uint8_t> input = seeds.Get()[round % seeds.Get().size()].second;
        MutateFuzzInput(input, random, alphabet);
        EXPECT_EQ(0, PictureOrientationFuzzOneInput(input.data(), input.size()));
    }
}
