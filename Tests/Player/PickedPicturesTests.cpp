// Pictures picked from the album as a player picks them: talvo-databuilder writes the game's
// Data folder, talvo-player starts headless from it on the stepped clock, opens the settings
// and picks the album's photo. A photo a camera stored turned (EXIF orientations 6, 3 and 8)
// shows upright, a print file in CMYK shows in its colours, both as the golden frame of the
// upright RGB photo; a file that is no picture leaves the work piece as it was and says why;
// a picture far larger than the screen shows scaled down, one too large to scale is
// refused saying so.

#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/NativeUtilities/Tests/ExifTestSegments.h"
#include "Runtime/Graphics/Image/Tests/JpegTestFiles.h"
#include "Runtime/Graphics/Image/Tests/PngTestFiles.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Tests/Player/PlayerProcess.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
namespace fs = std::filesystem;
using jpeg_test_files::JpegInks;
using player_process::RunCommand;
using player_process::RunResult;

// The tablet held sideways, in points (one pixel each at scale 1).
constexpr int32_t kWidth = 512;
constexpr int32_t kHeight = 384;
constexpr int kFrameTolerance = 8;
// The settings button in the top right corner and the settings' picture row.
constexpr int32_t kSettingsX = 439, kSettingsY = 35;
constexpr int32_t kPickX = 403, kPickY = 205;
constexpr int32_t kCloseX = 256, kCloseY = 325;

// The upright photo, 64 x 48 (the top row first): a red top with a white square in its
// top-left corner, a blue bottom, a green band down the right edge. Every edge lies on the
// 16-pixel grid of the file's blocks in every orientation, so turning costs no accuracy.
constexpr int32_t kPhotoWidth = 64;
constexpr int32_t kPhotoHeight = 48;
void UprightTexel(int32_t x, int32_t y, uint8_t* rgb)
{
    const uint8_t white[3] = {245, 245, 240}, red[3] = {210, 40, 30}, blue[3] = {30, 50, 200}, green[3] = {40, 190, 70};
    const uint8_t* colour = x >= 48 ? green : y >= 32 ? blue : x < 16 && y < 16 ? white : red;
    rgb[0] = colour[0], rgb[1] = colour[1], rgb[2] = colour[2];
}

// The upright photo enlarged to width x height (each texel a block), as a PNG written row by
// row with libpng, interlaced or not.
std::vector<uint8_t> EnlargedPhotoPng(int32_t width, int32_t height, bool interlaced)
{
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng refused the test picture";
        return {};
    }
    png_set_write_fn(png, &bytes, &png_test_files::AppendPngBytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int pass = 0; pass < passes; ++pass)
        for (int32_t y = 0; y < height; ++y)
        {
            for (int32_t x = 0; x < width; ++x)
                UprightTexel(x * kPhotoWidth / width, y * kPhotoHeight / height, &row[static_cast<size_t>(x) * 3]);
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// The photo as a camera stores it for an orientation: turned the other way, so that
// viewing it as the orientation says shows it upright.
std::vector<uint8_t> StoredPhoto(int orientation, int32_t& width, int32_t& height)
{
    const bool sideways = orientation == 6 || orientation == 8;
    width = sideways ? kPhotoHeight : kPhotoWidth;
    height = sideways ? kPhotoWidth : kPhotoHeight;
    std::vector<uint8_t> rgb(static_cast<size_t>(width * height * 3));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            int32_t u = x, v = y; // the upright texel stored at (x, y)
            if (orientation == 3)
                u = kPhotoWidth - 1 - x, v = kPhotoHeight - 1 - y;
            else if (orientation == 6)
                u = kPhotoWidth - 1 - y, v = x;
            else if (orientation == 8)
                u = y, v = kPhotoHeight - 1 - x;
            UprightTexel(u, v, &rgb[static_cast<size_t>((y * width + x) * 3)]);
        }
    return rgb;
}

struct Frame
{
    std::vector<uint8_t> pixels; // RGBA, bottom row first
    bool Read(const fs::path& path) { return golden_image::ReadPNG(path.string(), kWidth, kHeight, pixels); }
    const uint8_t* At(int32_t x, int32_t yFromTop) const
    {
        return &pixels[(static_cast<size_t>(kHeight - 1 - yFromTop) * kWidth + static_cast<size_t>(x)) * 4];
    }
};

// The share of pixels in the work piece's middle that differ clearly between two frames.
double DifferingShare(const Frame& a, const Frame& b)
{
    int64_t differing = 0, all = 0;
    for (int32_t y = 100; y < 300; ++y)
        for (int32_t x = 100; x < 412; ++x, ++all)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > 24)
                {
                    ++differing;
                    break;
                }
    return static_cast<double>(differing) / static_cast<double>(all);
}

std::string Tap(int32_t frame, int32_t x, int32_t y)
{
    return std::to_string(frame) + " touch began 9 " + std::to_string(x) + " " + std::to_string(y) + "\n" +
           std::to_string(frame + 1) + " touch ended 9 " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

class PickedPictures : public ::testing::Test
{
protected:
    static fs::path Root()
    {
        static const fs::path root = fs::temp_directory_path() / ("talvo-picked-" + std::to_string(getpid()));
        return root;
    }
    // Failing frames and their difference images stay here after the run.
    static fs::path Output()
    {
        static const fs::path output = fs::current_path() / "PickedPicturesOutput";
        return output;
    }

    static void SetUpTestSuite()
    {
        fs::remove_all(Root());
        fs::create_directories(Root());
        s_Build = RunCommand("'" TALVO_DATABUILDER_EXECUTABLE "' '" + (Root() / "Data").string() + "'",
                             Root() / "builder.log");
    }
    static void TearDownTestSuite() { fs::remove_all(Root()); }

    void SetUp() override
    {
        ASSERT_EQ(0, s_Build.status) << s_Build.output << s_Build.log;
        fs::remove_all(Output());
        fs::create_directories(Output());
    }

    // A player of its own (its home, the first-run guide seen) picks the album's one file:
    // the frame before the pick and the frame after the settings closed again.
    static RunResult PickAndShow(const std::string& name, const std::vector<uint8_t>& file, Frame& before, Frame& after)
    {
        const fs::path home = Root() / "home";
        const fs::path album = Root() / "album";
        const fs::path frames = Root() / "frames";
        for (const fs::path& folder : {home, album, frames})
        {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        fs::create_directories(home / ".config/Talvo");
        std::ofstream(home / ".config/Talvo/prefs") << "i 17 1\nFirstRunGuideSeen1\n";
        {
            std::ofstream out(album / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        }
        std::ofstream(Root() / "session.txt")
            << Tap(5, kSettingsX, kSettingsY) + Tap(21, kPickX, kPickY) + Tap(31, kCloseX, kCloseY) + "75 app resign\n";
        const std::string command =
            "HOME='" + home.string() + "' LANGUAGE= LC_MESSAGES= LC_ALL=en_US.UTF-8 TALVO_DEVICE_MODEL=iPad5,3 TALVO_PHOTO_ALBUM='" +
            album.string() + "' TALVO_DATA_PATH='" + (Root() / "Data").string() +
            "' '" TALVO_PLAYER_EXECUTABLE "' " + std::string(player_process::kTestSeed) + " --headless --screen 512x384 --scale 1 --frames 80 --input '" +
            (Root() / "session.txt").string() + "' --png-frames 2,35 --png-folder '" + frames.string() + "'";
        const RunResult run = RunCommand(command, Root() / "player.log");
        EXPECT_TRUE(before.Read(frames / "frame-00002.png")) << name;
        EXPECT_TRUE(after.Read(frames / "frame-00035.png")) << name;
        return run;
    }

    static std::string Compare(const std::string& golden, const Frame& frame)
    {
        const fs::path was = fs::current_path();
        fs::current_path(Output());
        const std::string result =
            golden_image::CompareWithGolden(TALVO_GAME_GOLDEN_DIR, golden, kWidth, kHeight, frame.pixels, kFrameTolerance);
        fs::current_path(was);
        return result;
    }

    static RunResult s_Build;
};
RunResult PickedPictures::s_Build;

// What a session logged that tells of a fault: errors, refusals, sanitizer reports.
std::string FirstProblem(const RunResult& run)
{
    std::istringstream lines(run.output + run.log);
    std::string line;
    while (std::getline(lines, line))
        for (const char* sign : {"rror", "failed", "Exception", "refused", "Sanitizer", "Unsupported"})
            if (line.find(sign) != std::string::npos)
                return line;
    return "";
}
} // namespace

// A photo stored as the camera held it shows the right way up, whichever way that was, and
// looks as the same photo stored upright does.
TEST_F(PickedPictures, TurnedPhotosShowUpright)
{
    for (const int orientation : {1, 6, 3, 8})
    {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        int32_t width = 0, height = 0;
        const std::vector<uint8_t> stored = StoredPhoto(orientation, width, height);
        std::vector<uint8_t> exif;
        if (orientation != 1)
            exif = exif_test_segments::ExifPayload({static_cast<uint16_t>(orientation), orientation != 3});
        Frame before, after;
        const RunResult run = PickAndShow("photo.jpg", jpeg_test_files::WriteJpeg(width, height, stored, JpegInks::kRGB, 100, exif),
                                          before, after);
        ASSERT_EQ(0, run.status) << run.output << run.log;
        EXPECT_EQ("", FirstProblem(run));
        EXPECT_EQ("", Compare("picked_photo_upright", after));
    }
}

// Print software's CMYK (inks inverted under Adobe's marker) shows in the colours it
// prints; a file that is no picture leaves the work piece as it was and is named in the log.
TEST_F(PickedPictures, ACmykFileShowsInItsColoursAndAnUnreadableFileSaysSo)
{
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> upright = StoredPhoto(1, width, height);
    Frame before, after;
    RunResult run = PickAndShow("print.jpg", jpeg_test_files::WriteJpeg(width, height, upright, JpegInks::kAdobeCMYK),
                                before, after);
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", FirstProblem(run));
    EXPECT_EQ("", Compare("picked_photo_upright", after));

    const std::string notAPicture = "\xff\xd8 these are the notes of a wood burner, not a picture";
    run = PickAndShow("notes.jpg", std::vector<uint8_t>(notAPicture.begin(), notAPicture.end()), before, after);
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_NE(std::string::npos,
              (run.output + run.log).find("The picked picture could not be opened: it is not a PNG or JPEG image that can be read."))
        << run.output << run.log;
    EXPECT_LT(DifferingShare(before, after), 0.01) << "the work piece changed";
}

// A picture far larger than the screen (4096 x 3072, each of the photo's texels 64 pixels a
// side) is handed to the game scaled down to what it can use (512 x 384) and shows whole, as
// does one stored interlaced (1024 x 768); one too large to hold whole for its scaling (an
// interlaced 8192 x 4352) is refused, saying why, and the work piece stays as it was.
TEST_F(PickedPictures, APictureLargerThanTheGameCanUseShowsScaledOrIsRefusedSayingWhy)
{
    Frame before, after;
    for (const auto& [name, interlaced, width, height] :
         {std::tuple<const char*, bool, int32_t, int32_t>{"large.png", false, 4096, 3072},
          {"interlaced.png", true, 1024, 768}})
    {
        RunResult run = PickAndShow(name, EnlargedPhotoPng(width, height, interlaced), before, after);
        ASSERT_EQ(0, run.status) << name << run.output << run.log;
        EXPECT_EQ("", FirstProblem(run)) << name;
        // The photo's regions with the sharp edges of a picture at the screen's size.
        EXPECT_EQ("", Compare("picked_picture_scaled", after)) << name;
    }

    RunResult run = PickAndShow("huge.png", png_test_files::HeaderOnlyPng(8192, 4352, true, 8192), before, after);
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_NE(std::string::npos, (run.output + run.log)
                                     .find("The picked picture is 8192 x 4352 pixels, larger than the 512 a side this "
                                           "device can use, and cannot be scaled down; it is not used."))
        << run.output << run.log;
    EXPECT_LT(DifferingShare(before, after), 0.01) << "the work piece changed";
}
