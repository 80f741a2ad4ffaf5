/*
 * Tests the movie reading path against clips that are encoded on the spot, so no media file has to
 * be kept beside the code. Each frame of a clip carries its own number in its picture, which lets
 * a test decode it and tell which frame it got rather than just that one came. The same clips go
 * through probing, plain reading, reading at a clock, and the fuzz entry, and are also damaged or
 * cut short to check refusals. Temporary files are removed by the test or by the helper that made
 * them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "Platform/CoreMedia/CoreMedia.h"
#include "Platform/CoreMedia/MediaFile.h"
#include "Platform/CoreMedia/Tests/Fuzz/MovieFileFuzzTarget.h"
#include "Platform/CoreMedia/Tests/Support/TestClip.h"
#include "Platform/CoreMedia/VideoFramesAtClock.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace coremedia;

namespace
{
// Owns one clip on disk for the length of a test. A failed write records a failure without ending
// the test, as a constructor cannot use the ASSERT macros, so the tests that open the clip stop at
// that step instead. Where a test also has a reader it is declared after the clip, so it is
// destroyed before the file is removed.
struct ClipFile
{
    explicit ClipFile(TestClipOptions options = {}) : path(TemporaryMediaPath("clip.mp4"))
    {
        std::string error;
        written = WriteTestClip(path, options, error);
        EXPECT_TRUE(written) << error;
    }
    ~ClipFile() { std::remove(path.c_str()); }
    std::string path;
    bool written = false;
};

// A file that cannot be opened gives an empty vector, not an error, so a caller that needs bytes
// must check for them.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads every frame; answers the frame numbers seen and their times in seconds.
std::vector<std::pair<int, double>> ReadFrames(VideoFrameReader& reader, size_t limit = 1000)
{
    // The target callback runs inside ReadFrame, before the texels are filled, and leaves the
    // frame's size in w and h for the number to be read afterwards. One buffer serves all frames,
    // so the number is taken before the next read overwrites it.
    std::vector<std::pair<int, double>> frames;
    std::vector<uint8_t> texels;
    uint32_t w = 0, h = 0;
    Time pts;
    // The limit is tested first, so no further frame is decoded once it is reached.
    while (frames.size() < limit && reader.ReadFrame(
                                        [&](uint32_t width, uint32_t height, size_t& bytesPerRow) {
                                            w = width;
                                            h = height;
                                            bytesPerRow = size_t(width) * 4;
                                            texels.assign(bytesPerRow * height, 0);
                                            return texels.data();
                                        },
                                        pts))
        frames.emplace_back(FrameNumberFromBGRA(texels.data(), w, h, size_t(w) * 4), Seconds(pts));
    return frames;
}
} // namespace

TEST(MediaTime, CompareIsExactAcrossTimescalesAndOrdersSpecialTimes)
{
    // The value here is 0: infinity lies in the flags alone, so a comparison that looked only at
    // value and timescale would put it below INT64_MAX.
    const Time inf{0, 1, kTimeFlagsValid | kTimeFlagsPositiveInfinity, 0};
    // 1/3 against 333333/1000000 differs by less than a millionth: cross-multiplied it is 1000000
    // against 999999, hence 1. In the last pair the cross products pass 64 bits, so an
    // implementation multiplying in int64_t would overflow. An invalid time sorts before zero, and
    // two invalid ones are equal.
    struct Case
    {
        Time a, b;
        int expected;
    } cases[] = {
        {MakeTime(1, 3), MakeTime(2, 6), 0},
        {MakeTime(1, 3), MakeTime(333333, 1000000), 1},
        {MakeTime(-1, 2), kTimeZero, -1},
        {kTimeInvalid, kTimeZero, -1},
        {kTimeInvalid, Time{}, 0},
        {inf, MakeTime(INT64_MAX, 1), 1},
        {MakeTime(INT64_MAX, 1000000000), MakeTime(INT64_MAX, 999999999), -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Compare(c.a, c.b), c.expected);
        // Swapping the operands must flip the sign, which catches a special case handled on one
        // side only.
        EXPECT_EQ(Compare(c.b, c.a), -c.expected);
    }
    // A timescale of zero makes a time invalid. In the next check 1.5 s at 600 units a second is
    // 900 units, and an invalid time reads as 0 seconds, so seconds alone do not tell it from time
    // zero.
    EXPECT_FALSE(IsValid(MakeTime(5, 0)));
    EXPECT_EQ(MakeTimeWithSeconds(1.5, 600).value, 900);
    EXPECT_EQ(Seconds(kTimeInvalid), 0);
}

TEST(MediaFile, ProbeReportsTheVideoTrackSizeRateAndDuration)
{
    // The default options give 10 frames of 64 x 36 at 10 frames a second, so the duration
    // expected below is 10 / 10 = 1 s. The writer adds a single video stream, which is why no
    // audio track may be found.
    ClipFile clip;
    FileInfo info;
    std::string reason;
    ASSERT_TRUE(ProbeMediaFile(clip.path, info, reason)) << reason;
    const TrackInfo* video = info.FirstTrackOfType(kMediaTypeVideo);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->naturalWidth, 64);
    EXPECT_EQ(video->naturalHeight, 36);
    EXPECT_NEAR(video->nominalFrameRate, 10, 0.01);
    EXPECT_TRUE(info.Playable());
    EXPECT_EQ(info.FirstTrackOfType(kMediaTypeAudio), nullptr);
    EXPECT_NEAR(Seconds(info.duration), 1.0, 0.05);
}

TEST(MediaFile, ReaderDecodesEveryFrameInOrderWithItsTime)
{
    ClipFile clip;
    VideoFrameReader reader;
    std::string reason;
    ASSERT_TRUE(reader.Open(clip.path, reason)) << reason;
    // The count is not tied to this reader and other tests decode too, so only the difference is
    // compared.
    const uint64_t before = DecodedFrameCount();
    const auto frames = ReadFrames(reader);
    ASSERT_EQ(frames.size(), 10u);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        EXPECT_EQ(frames[i].first, int(i));
        EXPECT_NEAR(frames[i].second, i * 0.1, 1e-6);
    }
    EXPECT_EQ(DecodedFrameCount() - before, 10u);
    // ReadFrames stopped because ReadFrame answered false; at the end of the file that must not
    // count as a failure.
    EXPECT_FALSE(reader.Failed());
}

// The frame held at a clock is the newest at or before it (the first before the clock
// reaches it), the reader stays one frame ahead, and a clock that goes back reads again.
TEST(MediaFile, FramesAtAClockHoldTheNewestFrameAndAClockGoingBackReadsAgain)
{
    ClipFile clip;
    VideoFramesAtClock frames;
    std::string reason;
    EXPECT_FALSE(frames.AdvanceTo(0.0)); // nothing open
    ASSERT_TRUE(frames.Open(clip.path, reason)) << reason;
    const auto shown = [&] { return FrameNumberFromBGRA(frames.Pixels(), frames.Width(), frames.Height(), frames.Width() * 4); };
    // The steps share one object, so their order matters. At 0.35 frame 3 (0.3 s) is held, as
    // frame 4 is due at 0.4. At 5.0 the file has ended and frame 9 stays. 0.25 lies before the 0.9
    // s of that frame, so the file is opened again and read up to frame 2, and 0.3 then goes on
    // from there.
    const struct
    {
        double clock;
        int number;
    } steps[] = {{-1.0, 0}, {0.0, 0}, {0.05, 0}, {0.1, 1}, {0.35, 3}, {0.95, 9}, {5.0, 9}, {0.25, 2}, {0.3, 3}};
    for (const auto& step : steps)
    {
        ASSERT_TRUE(frames.AdvanceTo(step.clock)) << step.clock;
        EXPECT_EQ(shown(), step.number) << step.clock;
        EXPECT_NEAR(frames.Time(), step.number * 0.1, 1e-6) << step.clock;
    }
    // The last step already decoded frame 4 to learn that it is not yet due at 0.3, and it is
    // still waiting, so asking for the same clock needs no read.
    const uint64_t before = DecodedFrameCount();
    ASSERT_TRUE(frames.AdvanceTo(0.3));
    EXPECT_EQ(DecodedFrameCount(), before); // the same frame, nothing decoded
    frames.Close();
    EXPECT_FALSE(frames.IsOpen());
    EXPECT_LT(frames.Time(), 0);
    EXPECT_FALSE(frames.Open(clip.path + ".missing", reason));
}

// Each placement of a 4 x 2 frame in an 8 x 8 image over the background.
TEST(MediaFile, AFrameIsPlacedInAViewsImageByItsPlacement)
{
    std::vector<uint8_t> bgra(4 * 2 * 4);
    for (size_t i = 0; i < bgra.size(); i += 4)
    {
        bgra[i] = 0x30;     // blue
        bgra[i + 1] = 0x20; // green
        bgra[i + 2] = 0x10; // red
        bgra[i + 3] = 0xFF;
    }
    // With 2 pixels a point, OnePerPoint makes the frame 8 x 4, on rows 2 to 5. AspectFit takes
    // min(8/4, 8/2) = 2 and lands in the same place. AspectFill takes the larger, 4, giving 16 x 8
    // with 4 columns cut on each side. Fill scales by 2 across and 4 down.
    const struct
    {
        VideoPlacement placement;
        int rowsCovered;
        int columnsCovered;
    } cases[] = {{VideoPlacement::OnePerPoint, 4, 8}, {VideoPlacement::AspectFit, 4, 8},
                 {VideoPlacement::AspectFill, 8, 8}, {VideoPlacement::Fill, 8, 8}};
    for (const auto& c : cases)
    {
        uikit::Image image;
        image.width = image.height = 8;
        image.rgba.resize(8 * 8 * 4);
        DrawVideoFrame(bgra.data(), 4, 2, 16, c.placement, {0, 0, 0, 1}, 2.0, image);
        int rows = 0, columns = 0;
        // Column 4 and row 4 pass through the covered area in all four cases, so counting along
        // them measures its height and width.
        for (uint32_t y = 0; y < 8; ++y)
            rows += image.PixelRGBA(4, y) == 0x102030FFu ? 1 : 0;
        for (uint32_t x = 0; x < 8; ++x)
            columns += image.PixelRGBA(x, 4) == 0x102030FFu ? 1 : 0;
        EXPECT_EQ(rows, c.rowsCovered) << int(c.placement);
        EXPECT_EQ(columns, c.columnsCovered) << int(c.placement);
        // The corner belongs to the frame only when all rows are covered; otherwise it shows the
        // opaque black background.
        EXPECT_EQ(image.PixelRGBA(0, 0), c.rowsCovered == 8 ? 0x102030FFu : 0x000000FFu) << int(c.placement);
    }
}

TEST(MediaFile, FilesThatAreNotMoviesAreRefusedWithAReason)
{
    const std::string path = TemporaryMediaPath("text.mp4");
    WriteAll(path, std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'});
    FileInfo info;
    std::string reason;
    EXPECT_FALSE(ProbeMediaFile(path, info, reason));
    EXPECT_FALSE(reason.empty());
    VideoFrameReader reader;
    EXPECT_FALSE(reader.Open(path, reason));
    EXPECT_FALSE(ProbeMediaFile(path + ".missing", info, reason));
    Time pts;
    // The reader's Open failed just before, so reading must answer false and not rely on an open
    // file.
    EXPECT_FALSE(reader.ReadFrame([](uint32_t, uint32_t, size_t&) { return nullptr; }, pts));
    std::remove(path.c_str());
}

TEST(MediaFile, ATargetWithoutRoomStopsTheReader)
{
    ClipFile clip;
    VideoFrameReader reader;
    std::string reason;
    ASSERT_TRUE(reader.Open(clip.path, reason));
    std::vector<uint8_t> small(16);
    Time pts;
    EXPECT_FALSE(reader.ReadFrame(
        [&](uint32_t, uint32_t, size_t& bytesPerRow) {
            // A row of this clip needs 64 * 4 = 256 bytes. Unlike the end of the file, a target
            // that is too small must leave the reader failed.
            bytesPerRow = 4; // less than a row
            return small.data();
        },
        pts));
    EXPECT_TRUE(reader.Failed());
}

// A movie's fields may ask the demuxer for any amount at once: 24 bytes whose chunk table
// claims 167,772,160 entries asked for 1.25 GiB. No allocation of the libraries may pass
// 256 MiB, and such a file is refused saying so.
TEST(MediaFile, AFileThatAsksForTooMuchMemoryIsRefusedSayingSo)
{
    const std::vector<uint8_t> bytes = {0, 0, 0, 24, 't', 'r', 'a', 'k', 0, 0, 0, 16, 's', 't', 'c', 'o', 0, 0, 0, 0, 0x0A, 0, 0, 0};
    const std::string path = TemporaryMediaPath("greedy.mp4");
    WriteAll(path, bytes);
    FileInfo info;
    std::string reason;
    EXPECT_FALSE(ProbeMediaFile(path, info, reason));
    // The whole text is compared, so a change of the wording or of the limit in the reader has to
    // be made here too.
    EXPECT_EQ(reason, "cannot open the file: the file needs more memory than a movie may take (256 MiB at once, within the "
                      "reader's limits)");
    VideoFrameReader reader;
    EXPECT_FALSE(reader.Open(path, reason));
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(reader.FailureReason(), reason);
    std::remove(path.c_str());
}

// Frames of widths the converter does not fill in whole blocks: nothing is written past the
// target's last row (the converter is not instrumented, so guard bytes check it), and
// every frame still carries its number.
TEST(MediaFile, NoFrameIsWrittenPastItsTarget)
{
    // None of these widths is a multiple of 16. The clips are 10 rows high and 3 frames long.
    for (int width : {18, 34, 40, 66, 100})
    {
        SCOPED_TRACE(width);
        ClipFile clip({width, 10, 3, 10});
        VideoFrameReader reader;
        std::string reason;
        ASSERT_TRUE(reader.Open(clip.path, reason)) << reason;
        constexpr size_t kGuardBytes = 512;
        std::vector<uint8_t> texels;
        size_t frameBytes = 0;
        Time pts;
        for (int frame = 0; frame < 3; ++frame)
        {
            ASSERT_TRUE(reader.ReadFrame(
                [&](uint32_t w, uint32_t h, size_t& bytesPerRow) {
                    bytesPerRow = size_t(w) * 4;
                    frameBytes = bytesPerRow * h;
                    // The buffer is filled again for each frame, so a changed guard byte belongs
                    // to the frame just read. At width 18 the frame takes 18 * 4 * 10 = 720 bytes
                    // and the guard is bytes 720 to 1231.
                    texels.assign(frameBytes + kGuardBytes, 0xA5);
                    return texels.data();
                },
                pts));
            size_t spoilt = 0;
            for (size_t i = frameBytes; i < texels.size(); ++i)
                spoilt += texels[i] != 0xA5 ? 1 : 0;
            EXPECT_EQ(spoilt, 0u) << "bytes past the frame, frame " << frame;
            EXPECT_EQ(FrameNumberFromBGRA(texels.data(), reader.Width(), reader.Height(), size_t(reader.Width()) * 4), frame);
        }
    }
}

// Damaged and cut files: probing and reading never crash and always stop.
TEST(MediaFile, MutatedAndTruncatedClipsAreReadSafely)
{
    ClipFile clip;
    const std::vector<uint8_t> original = ReadAll(clip.path);
    ASSERT_FALSE(original.empty());
    const std::string path = TemporaryMediaPath("mutated.mp4");
    // The fixed seed repeats the same sequence of random numbers on each run, so a failing round
    // can be reached again.
    std::mt19937 random(43);
    for (int round = 0; round < 40; ++round)
    {
        std::vector<uint8_t> bytes = original;
        // Every fourth round cuts the file to a length from 0 to one byte short of whole, so an
        // empty file is possible. The others overwrite bytes at random places: round 5 writes 1 +
        // 5 % 8 = 6 times.
        if (round % 4 == 3)
            bytes.resize(random() % bytes.size());
        else
            for (int flips = 0; flips < 1 + round % 8; ++flips)
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        WriteAll(path, bytes);
        FileInfo info;
        std::string reason;
        // The answer is ignored on purpose: damage may fall where it does not matter, so both
        // success and refusal are right.
        ProbeMediaFile(path, info, reason);
        VideoFrameReader reader;
        if (reader.Open(path, reason))
        {
            // The limit bounds the loop even if a damaged file keeps giving frames.
            EXPECT_LE(ReadFrames(reader, 200).size(), 200u);
        }
    }
    std::remove(path.c_str());
}

// Seeds of the fuzz entry (written to Tests/Fuzz/Corpus/MovieFile with
// TALVO_WRITE_FUZZ_SEEDS): a whole clip, one cut short and one of another size.
TEST(MediaFile, SeedsThroughTheFuzzEntry)
{
    FuzzSeeds seeds("Platform/CoreMedia", "MovieFile");
    {
        ClipFile clip({16, 16, 3, 10});
        const std::vector<uint8_t> bytes = ReadAll(clip.path);
        seeds.Add("clip-16x16", bytes);
        seeds.Add("clip-cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    }
    {
        ClipFile clip({32, 8, 2, 5});
        seeds.Add("clip-32x8", ReadAll(clip.path));
    }
    // Runs once before the first input. The seeds stay in memory, so the clip files are already
    // gone by now.
    MovieFileFuzzInitialize();
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(MovieFileFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    EXPECT_TRUE(seeds.WriteIfAsked());
}
