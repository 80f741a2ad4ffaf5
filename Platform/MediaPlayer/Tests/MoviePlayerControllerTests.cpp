/*
 * Checks the notifications a movie player posts and the state it reports, using a clock moved by
 * hand and a run loop drained on demand. The fixture records notification names in order; a test
 * acts on the player, drains the main run loop and compares the list. One test plays a generated
 * clip to its end, the other prepares content that cannot play.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/CoreMedia/Tests/Support/TestClip.h"
#include "Platform/MediaPlayer/MoviePlayerController.h"

using namespace mediaplayer;

namespace
{
struct MoviePlayerFixture : ::testing::Test
{
    void SetUp() override
    {
        uikit::ManualClock::Install();
        uikit::RunLoop::Main();
        // Registered before a player exists and with a null object, so whichever player a test
        // makes later is heard.
        for (const char* name : {kSourceTypeAvailableNotification, kMediaTypesAvailableNotification,
                                 kNaturalSizeAvailableNotification, kPlaybackDidFinishNotification})
            tokens.push_back(uikit::NotificationCenter::Default().AddObserverForName(
                name, nullptr, [this](uikit::Notification* n) { seen.push_back(n->Name()); }));
    }
    void TearDown() override
    {
        // The callbacks write into this fixture, so they are removed before the final drain.
        for (auto& token : tokens)
            uikit::NotificationCenter::Default().RemoveObserver(token.Get());
        uikit::RunLoop::Main().RunUntilIdle();
        uikit::ManualClock::Uninstall();
        for (const std::string& path : paths)
            std::remove(path.c_str());
    }
    std::string Clip()
    {
        // Recorded before the write, so TearDown deletes the file even when writing fails halfway.
        paths.push_back(coremedia::TemporaryMediaPath("movie.mp4"));
        std::string error;
        EXPECT_TRUE(coremedia::WriteTestClip(paths.back(), {}, error)) << error;
        return paths.back();
    }
    std::vector<uikit::Ref<uikit::Object>> tokens;
    std::vector<std::string> seen;
    std::vector<std::string> paths;
};
} // namespace

TEST_F(MoviePlayerFixture, PreparedMovieAnnouncesWhatItHoldsThenEndsOnTheClock)
{
    auto player = MoviePlayerController::WithContentURL(uikit::URL::FromString("file://" + Clip()).Get());
    ASSERT_TRUE(player);
    player->Play();
    // Play posts nothing by itself; the notifications arrive once the run loop runs.
    EXPECT_TRUE(seen.empty());
    uikit::RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{kSourceTypeAvailableNotification, kMediaTypesAvailableNotification,
                                              kNaturalSizeAvailableNotification}));
    EXPECT_EQ(player->MovieSourceType(), kSourceTypeFile);
    EXPECT_EQ(player->MovieMediaTypes(), kMediaTypeVideo);
    EXPECT_EQ(player->NaturalSize(), (uikit::Size{64, 36}));
    EXPECT_EQ(player->PlaybackState(), kPlaybackStatePlaying);
    uikit::ManualClock::Advance(0.5);
    EXPECT_NEAR(player->CurrentPlaybackTime(), 0.5, 1e-9);
    // 0.5 + 0.6 puts the clock at 1.1 seconds, past the clip's end.
    uikit::ManualClock::Advance(0.6);
    uikit::RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(seen.back(), kPlaybackDidFinishNotification);
    EXPECT_EQ(player->PlaybackState(), kPlaybackStateStopped);
}

TEST_F(MoviePlayerFixture, FilesWithoutMediaAndMissingFilesFinishWithAnError)
{
    paths.push_back(coremedia::TemporaryMediaPath("empty.mp4"));
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // player opens it.
    std::ofstream(paths.back()) << "no media here";
    struct Case
    {
        std::string url;
        int64_t sourceType;
        std::vector<std::string> notifications;
    } cases[] = {
        {"file://" + paths.back(), kSourceTypeFile,
         {kSourceTypeAvailableNotification, kMediaTypesAvailableNotification, kPlaybackDidFinishNotification}},
        {"file://" + paths.back() + ".missing", kSourceTypeUnknown,
         {kSourceTypeAvailableNotification, kPlaybackDidFinishNotification}},
        {"https://example.invalid/movie.mp4", kSourceTypeUnknown,
         {kSourceTypeAvailableNotification, kPlaybackDidFinishNotification}},
    };
    for (const Case& c : cases)
    {
        // The cases share one list; without this the second would still hold the first's three
        // names.
        seen.clear();
        auto player = MoviePlayerController::WithContentURL(uikit::URL::FromString(c.url).Get());
        player->PrepareToPlay();
        uikit::RunLoop::Main().RunUntilIdle();
        EXPECT_EQ(seen, c.notifications) << c.url;
        EXPECT_EQ(player->MovieSourceType(), c.sourceType) << c.url;
        EXPECT_EQ(player->MovieMediaTypes(), kMediaTypeNone) << c.url;
    }
    EXPECT_FALSE(MoviePlayerController::WithContentURL(nullptr));
}
