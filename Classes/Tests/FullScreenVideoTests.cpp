/*
 * Plays movies over a launched player and checks the pause calls the engine records along with the
 * state of the playback. The fixture cases share one path: LaunchAndStart, then a movie start,
 * which pauses the player and makes the playback current, then a turn of the main run loop, in
 * which the movie player is created. A case that looks at MoviePlayer therefore has to run the
 * loop first. Seen lists the engine calls since the last Clear, so a case clears just before the
 * step it measures.
 */
#include <fstream>

#include "Classes/Talvo/FullScreenVideoPlayer.h"
#include "Platform/AVFoundation/MediaAssets.h"
#include "Classes/Tests/MediaShellTestSupport.h"

namespace
{
struct FullScreenVideoTest : MediaShellFixture
{
    void TearDown() override
    {
        // Ends a movie that a case left running before the base fixture is torn down. It also runs
        // after cases whose movie has already ended, so it has to accept that no playback is
        // current.
        FinishCurrentMoviePlayback();
        MediaShellFixture::TearDown();
    }
    uikit::Ref<uikit::URL> FileURL(const std::string& path) { return uikit::URL::FromString("file://" + path); }
    uikit::Ref<MPVideoPlayback> Start(const std::string& path, bool cancelOnTouch = false,
                                      int64_t scaling = mediaplayer::kScalingModeAspectFit)
    {
        return StartMoviePlayback(FileURL(path).Get(), uikit::Color{0, 0, 0, 1}, mediaplayer::kControlStyleNone,
                                  scaling, cancelOnTouch);
    }
    // The finger and the point are the same on every call, so successive calls read as phases of
    // one touch.
    void Touch(int64_t phase)
    {
        uikit::TouchInput touch;
        touch.finger = 1;
        touch.phase = phase;
        touch.location = {100, 100};
        uikit::Application::Shared().HandleTouches({touch});
    }
};
} // namespace

TEST(FullScreenVideo, AspectFillWhenTheAspectsMatchOrTheMovieIsVerySlightlyNarrower)
{
    // Width over height decides. 1920 x 1080 is 1.7778: against 1334 x 750 (1.7787) the movie is a
    // hair narrower and fills, against 1136 x 640 (1.7750) it is a hair wider and does not.
    struct Case
    {
        uikit::Size video, screen;
        bool fill;
    } cases[] = {
        {{1920, 1080}, {1334, 750}, true},
        {{1920, 1080}, {1136, 640}, false},
        {{1920, 1080}, {1920, 1080}, true},
        {{1280, 720}, {1024, 768}, false},
        {{640, 480}, {1024, 768}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckScalingModeAspectFill(c.video, c.screen), c.fill) << c.screen.width << "x" << c.screen.height;
}

TEST_F(FullScreenVideoTest, AMoviePausesThePlayerPlaysToItsEndAndResumes)
{
    LaunchAndStart();
    const std::string clip = Clip();
    Clear();
    auto playback = Start(clip);
    EXPECT_EQ(Seen(), std::vector<std::string>{"setPaused 1"});
    EXPECT_EQ(CurrentMoviePlayback(), playback.Get());
    EXPECT_EQ(playback->MoviePlayer(), nullptr); // starts on the next turn
    uikit::RunLoop::Main().RunUntilIdle();
    ASSERT_NE(playback->MoviePlayer(), nullptr);
    EXPECT_EQ(playback->MoviePlayer()->GetView()->Superview(), controller->RootView());
    EXPECT_EQ(playback->MoviePlayer()->GetView()->Frame(), controller->RootView()->Bounds());
    EXPECT_EQ(playback->MoviePlayer()->PlaybackState(), mediaplayer::kPlaybackStatePlaying);
    // 64 x 36 in a portrait root view: fits.
    EXPECT_EQ(playback->MoviePlayer()->ScalingMode(), mediaplayer::kScalingModeAspectFit);
    // A reference of the test's own keeps the view alive, because the playback lets go of its
    // movie player at the end and the view's superview is read after that.
    uikit::Ref<uikit::View> movieView(playback->MoviePlayer()->GetView());
    // Has to outlast the clip: the movie's own end, not a call from here, must bring the resume.
    Wait(1.1);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"setPaused 1", "setPaused 0"}));
    EXPECT_EQ(CurrentMoviePlayback(), nullptr);
    EXPECT_EQ(movieView->Superview(), nullptr);
    EXPECT_EQ(playback->MoviePlayer(), nullptr);
    playback->Finish(); // again: nothing left to do
    EXPECT_EQ(Seen().size(), 2u);
}

TEST_F(FullScreenVideoTest, AMovieOfTheRootViewsAspectSwitchesToFill)
{
    LaunchAndStart();
    const uikit::Size root = controller->RootView()->Bounds().GetSize();
    // Half of each side keeps the aspect, and Start asks for aspect fit, so the fill seen below is
    // the playback's own choice. An odd side is cut: 375 x 667 would give 187 x 333, still only
    // slightly narrower.
    auto playback = Start(Clip({int(root.width / 2), int(root.height / 2), 4, 10}));
    uikit::RunLoop::Main().RunUntilIdle();
    ASSERT_NE(playback->MoviePlayer(), nullptr);
    EXPECT_EQ(playback->MoviePlayer()->ScalingMode(), mediaplayer::kScalingModeAspectFill);
}

TEST_F(FullScreenVideoTest, AMovieWithoutMediaEndsAtOnceAndResumes)
{
    LaunchAndStart();
    clips.push_back(coremedia::TemporaryMediaPath("nothing.mp4"));
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // playback opens the file.
    std::ofstream(clips.back()) << "not a movie";
    Clear();
    auto playback = Start(clips.back());
    uikit::RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(Seen(), (std::vector<std::string>{"setPaused 1", "setPaused 0"}));
    EXPECT_EQ(CurrentMoviePlayback(), nullptr);
}

TEST_F(FullScreenVideoTest, WithCancelOnTouchATapEndsTheMovieAndACancelledTouchDoesNot)
{
    LaunchAndStart();
    auto playback = Start(Clip({64, 36, 30, 10}), true);
    uikit::RunLoop::Main().RunUntilIdle();
    CancelOnTouchView* cancelView = playback->GetCancelOnTouchView();
    ASSERT_NE(cancelView, nullptr);
    EXPECT_EQ(cancelView->Superview(), controller->RootView());
    EXPECT_EQ(playback->MoviePlayer()->GetView()->Superview(), cancelView);
    // Drops the pause recorded at the start, leaving only what the touches cause.
    Clear();
    Touch(uikit::kTouchPhaseBegan);
    Touch(uikit::kTouchPhaseMoved);
    Touch(uikit::kTouchPhaseCancelled);
    EXPECT_EQ(CurrentMoviePlayback(), playback.Get());
    EXPECT_TRUE(Seen().empty()) << "no touch reaches the engine's view";
    Touch(uikit::kTouchPhaseBegan);
    Touch(uikit::kTouchPhaseEnded);
    EXPECT_EQ(CurrentMoviePlayback(), nullptr);
    EXPECT_EQ(Seen(), std::vector<std::string>{"setPaused 0"});
    EXPECT_EQ(playback->GetCancelOnTouchView(), nullptr);
}

TEST_F(FullScreenVideoTest, FinishLeavesAPlayerThatWasResumedElsewhereAlone)
{
    LaunchAndStart();
    auto playback = Start(Clip());
    uikit::RunLoop::Main().RunUntilIdle();
    // Sets the flag directly, which records no call. Finish goes by this flag and sends "setPaused
    // 0" only to a player that is still paused.
    RecordedEngine::Get().paused = false; // resumed by other means
    Clear();
    FinishCurrentMoviePlayback();
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(CurrentMoviePlayback(), nullptr);
}

TEST_F(FullScreenVideoTest, AnAddressThatCannotBeOpenedLeavesThePlayerPausedUntilFinish)
{
    LaunchAndStart();
    Clear();
    auto playback = StartMoviePlayback(nullptr, uikit::kClearColor, 0, 1, false);
    uikit::RunLoop::Main().RunUntilIdle();
    // Shows that no timeout resumes the player: unlike the file without media, a null address
    // leaves the playback current.
    Wait(5);
    EXPECT_EQ(Seen(), std::vector<std::string>{"setPaused 1"});
    FinishCurrentMoviePlayback();
    EXPECT_EQ(Seen(), (std::vector<std::string>{"setPaused 1", "setPaused 0"}));
}

TEST_F(FullScreenVideoTest, AnAudioRouteChangePlaysOnAndLayoutFollowsTheRootView)
{
    LaunchAndStart();
    auto playback = Start(Clip({64, 36, 30, 10}));
    uikit::RunLoop::Main().RunUntilIdle();
    // Without this pause the state would already be playing and the check after the notification
    // would prove nothing.
    playback->MoviePlayer()->Pause();
    uikit::NotificationCenter::Default().Post(avfoundation::kAudioSessionRouteChangeNotification, nullptr);
    EXPECT_EQ(playback->MoviePlayer()->PlaybackState(), mediaplayer::kPlaybackStatePlaying);
    playback->MoviePlayer()->GetView()->SetFrame({0, 0, 1, 1});
    PostViewControllerNotification("kTalvoViewDidLayoutSubviews");
    EXPECT_EQ(playback->MoviePlayer()->GetView()->Frame(), controller->RootView()->Bounds());
}
