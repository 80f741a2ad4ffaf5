/*
 * Starts movies through the engine's entry and then looks at three things: the current playback
 * object, the pause calls the recorded engine received, and the composed window image. Playback is
 * global state: a started movie is held by either the movie player or the AVKit playback,
 * depending on whether AVKit is switched available. Part of a start is left to the main run loop,
 * so the tests run it until idle before they look at views or results. The mapping of options
 * needs none of this and is tested on its own.
 */
#include <string>
#include <vector>

#include "Classes/Talvo/FullScreenVideoPlayer.h"
#include "Classes/Tests/MediaShellTestSupport.h"
#include "Platform/AVFoundation/MediaAssets.h"
#include "Platform/AVKit/PlayerViewController.h"

// The engine's entry for full-screen movies (TalvoPlayFullScreenMovie): which player it
// picks, how it maps the modes, and what the window shows while a movie plays.
namespace
{
struct FullScreenMoviePlayer : MediaShellFixture
{
    void TearDown() override
    {
        // Playbacks of both kinds are ended while the shell is still up, since their views and the
        // engine's paused state belong to it.
        FinishCurrentMoviePlayback();
        FinishCurrentAVKitPlayback();
        uikit::SetFrameworkAvailable(uikit::Framework::kAVKit, false);
        // The choice of playback class is remembered, so switching the framework off is not
        // enough. Without this reset the next test could still be given the AVKit player.
        ResetAVKitVideoPlaybackClassForTesting();
        MediaShellFixture::TearDown();
    }
    // What the window shows over a plain grey engine frame.
    uikit::Image Shown()
    {
        uikit::Layer* layer = controller->RootView()->GetLayer();
        const uikit::Rect bounds = controller->RootView()->Bounds();
        uikit::Image frame;
        // Two pixels per point, so the engine frame has the size of a screen at scale 2.
        frame.width = static_cast<uint32_t>(bounds.width * 2);
        frame.height = static_cast<uint32_t>(bounds.height * 2);
        frame.rgba.assign(static_cast<size_t>(frame.width) * frame.height * 4, 128);
        // Set again on every call, so what lies beneath the movie is known and any difference in
        // the composed image comes from the movie's own layers.
        layer->SetContents(frame);
        return uikit::ComposeWindowFrame(*layer);
    }
    // Reads the number of the clip frame visible in the window. Callers take a negative result to
    // mean that no numbered frame is showing.
    int ShownNumber()
    {
        const uikit::Image image = Shown();
        return coremedia::FrameNumberFromBGRA(image.rgba.data(), image.width, image.height, image.width * 4);
    }
};
} // namespace

TEST(FullScreenMoviePlayerOptions, EachControlAndScalingModeMapsOntoBothPlayers)
{
    // One options value serves both players: controlStyle is for the movie player, showControls
    // for the player view controller. Modes 2 and 3 both hide the controls and differ only in
    // whether a touch ends the movie.
    struct Case
    {
        int32_t control;
        int64_t style;
        bool showControls, cancelOnTouch;
    } controls[] = {
        {0, mediaplayer::kControlStyleFullscreen, true, false},
        {1, mediaplayer::kControlStyleEmbedded, true, false},
        {2, mediaplayer::kControlStyleNone, false, true},
        {3, mediaplayer::kControlStyleNone, false, false},
    };
    for (const Case& c : controls)
    {
        const FullScreenMovieOptions options = MapFullScreenMovieOptions(c.control, 1);
        EXPECT_EQ(options.controlStyle, c.style) << c.control;
        EXPECT_EQ(options.showControls, c.showControls) << c.control;
        EXPECT_EQ(options.cancelOnTouch, c.cancelOnTouch) << c.control;
    }
    // Mode 0 has no unscaled counterpart among the gravities, so it shares the aspect-preserving
    // one with mode 1. The 7 is outside the known modes and falls back to aspect fit in both
    // columns.
    struct Scaling
    {
        int32_t mode;
        int64_t scaling;
        const char* gravity;
    } scalings[] = {
        {0, mediaplayer::kScalingModeNone, avfoundation::kLayerVideoGravityResizeAspect},
        {1, mediaplayer::kScalingModeAspectFit, avfoundation::kLayerVideoGravityResizeAspect},
        {2, mediaplayer::kScalingModeAspectFill, avfoundation::kLayerVideoGravityResizeAspectFill},
        {3, mediaplayer::kScalingModeFill, avfoundation::kLayerVideoGravityResize},
        {7, mediaplayer::kScalingModeAspectFit, avfoundation::kLayerVideoGravityResizeAspect},
    };
    for (const Scaling& s : scalings)
    {
        const FullScreenMovieOptions options = MapFullScreenMovieOptions(0, s.mode);
        EXPECT_EQ(options.scalingMode, s.scaling) << s.mode;
        EXPECT_EQ(options.videoGravity, s.gravity) << s.mode;
    }
    // A plain path gains the scheme and has its space escaped as %20. An address that already has
    // the scheme comes back unchanged, so it is not escaped twice.
    EXPECT_EQ(MovieAddressFromPath("/data/my movie.mp4"), "file:///data/my%20movie.mp4");
    EXPECT_EQ(MovieAddressFromPath("file:///data/a.mp4"), "file:///data/a.mp4");
}

TEST_F(FullScreenMoviePlayer, TheMoviePlayerPlaysWithoutThePlayerViewControllerAndItWhenThere)
{
    LaunchAndStart();
    const std::string clip = Clip();
    // The last two arguments are the control and scaling modes. Control mode 2 maps to no controls
    // and cancel on touch, which is why a style of none and a touch view are expected below.
    ASSERT_TRUE(TalvoPlayFullScreenMovie(clip.c_str(), {0, 0, 0, 1}, 2, 2));
    ASSERT_NE(CurrentMoviePlayback(), nullptr);
    EXPECT_EQ(CurrentAVKitPlayback(), nullptr);
    uikit::RunLoop::Main().RunUntilIdle();
    ASSERT_NE(CurrentMoviePlayback()->MoviePlayer(), nullptr);
    EXPECT_EQ(CurrentMoviePlayback()->MoviePlayer()->ControlStyle(), mediaplayer::kControlStyleNone);
    EXPECT_NE(CurrentMoviePlayback()->GetCancelOnTouchView(), nullptr);
    // Ended by hand so that the next part starts with no current movie, and the null check there
    // tells which player was picked.
    FinishCurrentMoviePlayback();

    uikit::SetFrameworkAvailable(uikit::Framework::kAVKit, true);
    avkit::RegisterAVKitClasses();
    // Comes after the framework is available and its classes are registered, so that the next
    // start looks up the playback class afresh and finds them.
    ResetAVKitVideoPlaybackClassForTesting();
    ASSERT_TRUE(TalvoPlayFullScreenMovie(clip.c_str(), {0, 0, 0, 1}, 0, 3));
    EXPECT_EQ(CurrentMoviePlayback(), nullptr);
    ASSERT_NE(CurrentAVKitPlayback(), nullptr);
    uikit::RunLoop::Main().RunUntilIdle();
    // The cast gives null for any other kind of controller, so it also checks that AVKit's own one
    // is used. Control mode 0 and scaling mode 3 then account for the visible controls and the
    // stretching gravity.
    auto* view = dynamic_cast<avkit::PlayerViewController*>(CurrentAVKitPlayback()->VideoViewController());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->ShowsPlaybackControls());
    EXPECT_EQ(view->VideoGravity(), avfoundation::kLayerVideoGravityResize);
}

TEST_F(FullScreenMoviePlayer, AMissingFileOrADamagedOneResumesAtOnceAndOtherAddressesAreRefused)
{
    LaunchAndStart();
    const std::string damaged = coremedia::TemporaryMediaPath("damaged.mp4");
    clips.push_back(damaged);
    if (std::FILE* file = std::fopen(damaged.c_str(), "wb"))
    {
        std::fputs("not a movie at all", file);
        std::fclose(file);
    }
    for (const std::string& path : {std::string("/nonexistent/movie.mp4"), damaged})
    {
        Clear();
        testing::internal::CaptureStdout();
        // Starting succeeds even for a file that cannot be played. The failure is dealt with by
        // the time the run loop is idle, and the caller learns of it through the resume and the
        // log, not through the return value.
        ASSERT_TRUE(TalvoPlayFullScreenMovie(path.c_str(), {0, 0, 0, 1}, 3, 1)) << path;
        uikit::RunLoop::Main().RunUntilIdle();
        const std::string said = testing::internal::GetCapturedStdout();
        // Exactly one pause and one resume: a second pause or a missing resume would leave the
        // game's state wrong after a failed movie.
        EXPECT_EQ(Seen(), (std::vector<std::string>{"setPaused 1", "setPaused 0"})) << path;
        EXPECT_EQ(CurrentMoviePlayback(), nullptr) << path;
        // Nothing shows: the log says which movie and why, once.
        const std::string refused = "TalvoPlayFullScreenMovie: the movie '" + path + "' cannot be played: ";
        const size_t at = said.find(refused);
        ASSERT_NE(at, std::string::npos) << said;
        // The first full message and the last occurrence of its prefix are at the same position,
        // so the log line was written only once.
        EXPECT_EQ(at, said.rfind("TalvoPlayFullScreenMovie:")) << said;
        EXPECT_NE(said.find("cannot open the file", at), std::string::npos) << said;
    }
    Clear();
    // Refused before anything starts: the call returns false and the engine is not even paused,
    // unlike the missing file above, which is accepted and then resumed.
    EXPECT_FALSE(TalvoPlayFullScreenMovie("http://example.invalid/movie.mp4", {0, 0, 0, 1}, 0, 1));
    EXPECT_FALSE(TalvoPlayFullScreenMovie("", {0, 0, 0, 1}, 0, 1));
    EXPECT_FALSE(TalvoPlayFullScreenMovie(nullptr, {0, 0, 0, 1}, 0, 1));
    EXPECT_TRUE(Seen().empty());
}

TEST_F(FullScreenMoviePlayer, ASecondMovieFinishesTheFirst)
{
    LaunchAndStart();
    coremedia::TestClipOptions longer;
    // At the default 10 frames a second, 40 frames last four seconds, so the first movie is still
    // playing when the second starts after half a second.
    longer.frames = 40;
    const std::string clip = Clip(longer);
    ASSERT_TRUE(TalvoPlayFullScreenMovie(clip.c_str(), {0, 0, 0, 1}, 3, 1));
    // Held by reference so that the first playback, and below it its view, can still be examined
    // after the second movie has replaced it.
    uikit::Ref<MPVideoPlayback> first(CurrentMoviePlayback());
    uikit::RunLoop::Main().RunUntilIdle();
    Wait(0.5);
    ASSERT_NE(first->MoviePlayer(), nullptr);
    uikit::Ref<uikit::View> firstView(first->MoviePlayer()->GetView());
    ASSERT_TRUE(TalvoPlayFullScreenMovie(clip.c_str(), {0, 0, 0, 1}, 3, 1));
    // Checked without running the loop in between: the second start itself ends the first movie,
    // releasing its player and taking its view out of the window.
    EXPECT_EQ(first->MoviePlayer(), nullptr);
    EXPECT_EQ(firstView->Superview(), nullptr);
    EXPECT_NE(CurrentMoviePlayback(), first.Get());
    // The second keeps the player paused until it ends.
    uikit::RunLoop::Main().RunUntilIdle();
    // Ending the first movie must not leave the engine running beneath the second, whichever order
    // the pause and resume calls came in.
    EXPECT_TRUE(RecordedEngine::Get().paused);
}

TEST_F(FullScreenMoviePlayer, TheWindowShowsTheClipsFramesInOrderThenTheEngineAgain)
{
    LaunchAndStart();
    coremedia::TestClipOptions options; // 10 frames at 10 a second
    const std::string clip = Clip(options);
    // The movie player's view, then the player view controller's.
    for (const bool playerViewController : {false, true})
    {
        SCOPED_TRACE(playerViewController ? "player view controller" : "movie player");
        if (playerViewController)
        {
            uikit::SetFrameworkAvailable(uikit::Framework::kAVKit, true);
            avkit::RegisterAVKitClasses();
            ResetAVKitVideoPlaybackClassForTesting();
        }
        // Control mode 3 gives neither controls nor a touch view, so nothing is drawn over the
        // frame numbers read below.
        ASSERT_TRUE(TalvoPlayFullScreenMovie(clip.c_str(), {0, 0, 0, 1}, 3, 1));
        EXPECT_EQ(CurrentAVKitPlayback() != nullptr, playerViewController);
        uikit::RunLoop::Main().RunUntilIdle();
        std::vector<int> numbers;
        // 66 refreshes of a sixtieth of a second make 1.1 seconds, a little more than the
        // one-second clip, so the loop also sees the movie end.
        for (int refresh = 0; refresh < 66; ++refresh)
        {
            const int number = ShownNumber();
            // Each clip frame stays for about six refreshes, so repeats are dropped. Only the last
            // number is compared, so a step back such as 3, 2 would be added and break the
            // expected list.
            if (number >= 0 && (numbers.empty() || numbers.back() != number))
                numbers.push_back(number);
            Wait(1.0 / 60.0);
        }
        EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        // Over: the grey engine frame alone.
        const uikit::Image after = Shown();
        // A movie would cover the centre of the window, so a centre pixel equal to the corner
        // shows that only the plain engine frame is left.
        EXPECT_EQ(after.PixelRGBA(after.width / 2, after.height / 2), Shown().PixelRGBA(0, 0));
        EXPECT_EQ(CurrentMoviePlayback(), nullptr);
        EXPECT_EQ(CurrentAVKitPlayback(), nullptr);
    }
}
