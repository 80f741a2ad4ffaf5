/*
 * Runs the video player over generated clips, with a GL texture cache and a clock the tests move
 * by hand. The fixture gives every test a fresh player and a delegate that records callbacks as
 * text. Loading finishes on the main run loop, so a test pumps that loop until the delegate hears
 * something and only then plays to a texture, a view or a full-screen controller. Frame numbers
 * are read back from the pixels, which shows exactly which frame the player holds.
 */
#include <GLES2/gl2.h>

#include <chrono>
#include <thread>

#include "Classes/Talvo/CVTextureCache.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Classes/Talvo/FullScreenVideoPlayer.h"
#include "Classes/Talvo/VideoPlayer.h"
#include "Classes/Tests/MediaShellTestSupport.h"
#include "Platform/CoreMedia/MediaFile.h"
#include "Platform/AVKit/PlayerViewController.h"
#include "Platform/EAGL/EAGL.h"

namespace
{
class PlayerDelegate : public uikit::Object
{
    UIKIT_OBJECT_CLASS(PlayerDelegate)
public:
    std::vector<std::string> events;
    void Ready() { events.push_back("ready"); }
    void Finished() { events.push_back("finished"); }
    // The entry is a bare "error" when no error object comes along, and otherwise carries its
    // description, as in "error Cannot Open".
    void Failed(uikit::Error* error) { events.push_back(error != nullptr ? "error " + error->LocalizedDescription() : "error"); }
};

uikit::Class& PlayerDelegate::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "VideoPlayerTestsDelegate", &uikit::Object::StaticClass(), uikit::FactoryFor<PlayerDelegate>(),
        [](uikit::Class::Definition& d) {
            // The player reaches these methods by name, so the strings must match what it sends;
            // the trailing colon in the last one marks its single argument.
            d.Method("onPlayerReady", &PlayerDelegate::Ready);
            d.Method("onPlayerDidFinishPlayingVideo", &PlayerDelegate::Finished);
            d.Method("onPlayerError:", &PlayerDelegate::Failed);
        });
    return cls;
}

struct VideoPlayerTest : MediaShellFixture
{
    void SetUp() override
    {
        MediaShellFixture::SetUp();
        gles = std::make_unique<VideoTextureCacheScope>();
        // A fatal failure here skips the test body, while TearDown still runs with a null player.
        ASSERT_TRUE(gles->Ready()) << eagl::UnavailableReason();
        ResetVideoPlayerAudioRouteForTesting();
        player = uikit::New<VideoPlayer>();
        delegate = uikit::New<PlayerDelegate>();
        player->SetDelegate(delegate.Get());
    }
    void TearDown() override
    {
        // Playback and player go first, then the run loop is drained, so work they left queued
        // runs while the GL scope still exists. Only after that is the scope released.
        FinishCurrentAVKitPlayback();
        player = nullptr;
        uikit::RunLoop::Main().RunUntilIdle();
        gles.reset();
        avfoundation::ClearStreamSources();
        ResetVideoPlayerAudioRouteForTesting();
        MediaShellFixture::TearDown();
    }
    // Pumps the main loop for at most 3000 rounds of at least a millisecond, so a condition that
    // is never met costs three seconds or more instead of hanging. The condition is evaluated
    // repeatedly, and once more at the end, so it must be free of side effects.
    template <class F>
    bool RunUntil(F condition)
    {
        for (int i = 0; i < 3000 && !condition(); ++i)
        {
            uikit::RunLoop::Main().RunUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }
    // True means that the delegate heard something, which may be an error as well as readiness.
    // Earlier events are not cleared, so a second load in the same test would return without
    // waiting.
    bool Load(const std::string& url)
    {
        if (!player->LoadVideo(uikit::URL::FromString(url).Get()))
            return false;
        return RunUntil([&] { return !delegate->events.empty(); });
    }
    // The frame number the player holds now.
    int HeldFrame() const
    {
        // -1 stands for no held sample or one without an image, and so cannot be mistaken for a
        // frame number.
        avfoundation::SampleBuffer* sample = player->HeldSample();
        if (sample == nullptr || sample->ImageBuffer() == nullptr)
            return -1;
        corevideo::PixelBuffer* image = sample->ImageBuffer();
        return coremedia::FrameNumberFromBGRA(image->BaseAddress(), image->Width(), image->Height(),
                                              image->BytesPerRow());
    }
    // Declared first and therefore destroyed last, after the player that uses its textures.
    std::unique_ptr<VideoTextureCacheScope> gles;
    uikit::Ref<VideoPlayer> player;
    uikit::Ref<PlayerDelegate> delegate;
};
} // namespace

TEST_F(VideoPlayerTest, LoadingMakesThePlayerReadyWithTheVideosSizeAndDuration)
{
    EXPECT_FALSE(player->LoadVideo(nullptr));
    ASSERT_TRUE(player->LoadVideo(uikit::URL::FromString("file://" + Clip()).Get()));
    // The run loop has not turned yet, so the asset is still loading: the duration reads zero, and
    // playing and setting the volume are refused.
    EXPECT_EQ(player->DurationSeconds(), 0.0f);
    EXPECT_FALSE(player->PlayVideoPlayer());
    EXPECT_FALSE(player->SetAudioVolume(0.5f));
    ASSERT_TRUE(RunUntil([&] { return !delegate->events.empty(); }));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"ready"});
    EXPECT_TRUE(player->ReadyToPlay());
    EXPECT_EQ(player->VideoSize(), (uikit::Size{64, 36}));
    EXPECT_NEAR(player->DurationSeconds(), 1.0f, 0.05f);
    EXPECT_TRUE(player->SetAudioVolume(0.5f));
    ASSERT_NE(player->GetPlayer()->CurrentItem()->GetAudioMix(), nullptr);
    EXPECT_TRUE(player->GetPlayer()->CurrentItem()->GetAudioMix()->InputParameters().empty()); // no audio track
    EXPECT_FALSE(player->GetPlayer()->AllowsExternalPlayback());
    EXPECT_TRUE(avfoundation::AudioSession::SharedInstance().IsActive());
}

TEST_F(VideoPlayerTest, ErrorsArePrintedAndReachTheDelegate)
{
    testing::internal::CaptureStdout();
    // The missing file is still accepted by LoadVideo; the failure arrives later through the
    // delegate, which is why Load is expected to return true.
    ASSERT_TRUE(Load("file://" + Clip() + ".missing"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("[prepareAsset]Error: Cannot Open\n", 0), 0u) << out;
    EXPECT_EQ(delegate->events, std::vector<std::string>{"error Cannot Open"});
    EXPECT_FALSE(player->ReadyToPlay());
}

TEST_F(VideoPlayerTest, AStreamCannotPlayToTexture)
{
    // Serves the address from a local clip, so the player sees a non-file URL without any network.
    avfoundation::SetStreamSource("https://example.invalid/clip.mp4", Clip());
    ASSERT_TRUE(Load("https://example.invalid/clip.mp4"));
    ASSERT_TRUE(player->ReadyToPlay());
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture(uikit::URL::FromString("https://example.invalid/clip.mp4").Get()));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(player->PlayToTexture());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[prepareReader]Error: non-file url. no video to texture.\n");
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"ready", "error"}));
    EXPECT_EQ(player->CurFrameTexture(), 0u);
    // It still plays, to a view.
    auto view = uikit::New<VideoPlayerView>();
    // The refused texture playback leaves the loaded player usable, so the same item can go to a
    // view.
    EXPECT_TRUE(player->PlayToView(view.Get()));
    EXPECT_EQ(view->GetPlayer(), player->GetPlayer());
    EXPECT_TRUE(player->IsPlaying());
}

TEST_F(VideoPlayerTest, TexturesFollowThePlayersClockAndDecodeOnlyWhenItMoves)
{
    ASSERT_TRUE(Load("file://" + Clip()));
    ASSERT_TRUE(player->PlayToTexture());
    const VideoTextureHandle first = player->CurFrameTexture();
    EXPECT_NE(first, 0u);
    // The first frame after the clock (0 s) is shown.
    EXPECT_EQ(HeldFrame(), 1);
    GLint filter = 0, wrap = 0;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(first));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    // Unbinds the texture again, so the queries leave no binding behind for the player's later
    // calls.
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);

    // Same player time: the same texture, nothing decoded.
    const uint64_t decoded = coremedia::DecodedFrameCount();
    EXPECT_EQ(player->CurFrameTexture(), first);
    EXPECT_EQ(coremedia::DecodedFrameCount(), decoded);

    // The clock jumps five frames: those between are decoded and dropped.
    uikit::ManualClock::Advance(0.55);
    // Frames lie a tenth of a second apart, and the one shown is the first after the clock. At
    // 0.55 s that is frame 6, at 0.6 s; coming from frame 1, the reader decodes 2, 3, 4, 5 and 6,
    // hence five more.
    EXPECT_NE(player->CurFrameTexture(), 0u);
    EXPECT_EQ(HeldFrame(), 6);
    EXPECT_EQ(coremedia::DecodedFrameCount(), decoded + 5);
    EXPECT_EQ(player->VideoSize(), (uikit::Size{64, 36}));

    // Past the last frame the reader runs dry: no texture, frame state released.
    uikit::ManualClock::Advance(0.3);
    EXPECT_NE(player->CurFrameTexture(), 0u);
    // The clock now stands at 0.85 s, so the frame due is number 9, at 0.9 s, the last of the
    // clip.
    EXPECT_EQ(HeldFrame(), 9);
    // 95/100 is 0.95 s, later than the last frame at 0.9 s, so no frame is left to show.
    player->SeekToTimestamp(coremedia::MakeTime(95, 100));
    EXPECT_EQ(player->CurFrameTexture(), 0u);
    EXPECT_EQ(player->HeldSample(), nullptr);
    EXPECT_EQ(player->Sampling().cvTextureCache, nullptr);
    // Asking again after the state was released must give zero as well, not a stale texture.
    EXPECT_EQ(player->CurFrameTexture(), 0u);
}

TEST_F(VideoPlayerTest, SeekToTargetsWholeSeconds)
{
    // The test seeks to 2 s, past the end of the default clip of about one second, so it asks for
    // a clip of its own.
    ASSERT_TRUE(Load("file://" + Clip({64, 36, 30, 10})));
    ASSERT_TRUE(player->PlayVideoPlayer());
    player->Pause();
    EXPECT_FALSE(player->IsPlaying());
    player->SeekTo(1.4f);
    // Times are compared as rationals, so the seek to 1.4 has to land on exactly one second, with
    // no fraction left.
    EXPECT_EQ(coremedia::Compare(player->GetPlayer()->CurrentTime(), coremedia::MakeTime(1, 1)), 0);
    player->SeekTo(2.0f);
    EXPECT_EQ(coremedia::Compare(player->GetPlayer()->CurrentTime(), coremedia::MakeTime(2, 1)), 0);
    player->Rewind();
    EXPECT_EQ(coremedia::Compare(player->GetPlayer()->CurrentTime(), coremedia::kTimeZero), 0);
    player->Resume();
    EXPECT_TRUE(player->IsPlaying());
}

TEST_F(VideoPlayerTest, ARouteChangeRestartsAStoppedPlayerOnceNotEveryLaterPause)
{
    ASSERT_TRUE(Load("file://" + Clip({64, 36, 30, 10})));
    ASSERT_TRUE(player->PlayToTexture());
    player->CurFrameTexture();
    player->Pause(); // the route change stops the platform's playback
    avfoundation::AudioSession::SharedInstance().ChangeRoute();
    // The change only raises a flag at first. Once the next texture has been fetched, the player
    // runs again and the flag is down.
    EXPECT_TRUE(VideoPlayerAudioRouteWasChanged());
    uikit::ManualClock::Advance(0.1);
    player->CurFrameTexture();
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_FALSE(VideoPlayerAudioRouteWasChanged());
    // A script pauses later: the pause holds.
    player->Pause();
    // The same steps as before, but with the flag already cleared, so fetching a texture must not
    // undo the pause.
    uikit::ManualClock::Advance(0.1);
    player->CurFrameTexture();
    EXPECT_FALSE(player->IsPlaying());
}

TEST_F(VideoPlayerTest, TheEndReachesTheDelegateAndUnloadForgetsEverything)
{
    ASSERT_TRUE(Load("file://" + Clip()));
    ASSERT_TRUE(player->PlayToTexture());
    player->CurFrameTexture();
    // Runs past the end of the one-second clip, so the finish callback has had its chance to
    // arrive.
    Wait(1.5);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"ready", "finished"}));
    player->UnloadPlayer();
    EXPECT_FALSE(player->ReadyToPlay());
    EXPECT_EQ(player->GetPlayer(), nullptr);
    EXPECT_EQ(player->VideoSize(), (uikit::Size{0, 0}));
    EXPECT_EQ(player->DurationSeconds(), 0.0f);
    EXPECT_EQ(player->CurFrameTexture(), 0u);
    EXPECT_EQ(player->HeldSample(), nullptr);
    // Playing is refused after an unload until another video has been loaded.
    EXPECT_FALSE(player->PlayToTexture());
}

TEST_F(VideoPlayerTest, AnUnloadWhileTheAssetLoadsLeavesThePlayerUnloaded)
{
    ASSERT_TRUE(player->LoadVideo(uikit::URL::FromString("file://" + Clip()).Get()));
    // Comes before the run loop has turned, so the load's completion is still outstanding when the
    // player is emptied.
    player->UnloadPlayer();
    // There is no event to wait for, so the loop is pumped for a fixed 200 rounds, at least 200
    // ms, giving a late completion time to show itself.
    for (int i = 0; i < 200; ++i)
    {
        uikit::RunLoop::Main().RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(player->GetPlayer(), nullptr);
}

TEST_F(VideoPlayerTest, ThePlayerViewControllerPlaybackPresentsThePlayerAndResumesAtTheEnd)
{
    RegisterFullScreenVideoClasses(); // as the composition root does
    // Availability is switched on before the reset, so the support check that follows is decided
    // with the framework present.
    uikit::SetFrameworkAvailable(uikit::Framework::kAVKit, true);
    ResetAVKitVideoPlaybackClassForTesting();
    LaunchAndStart();
    ASSERT_TRUE(AVKitVideoPlayback::IsSupported());
    // Half the root view's width and height give the clip the screen's shape, apart from rounding.
    // For such a clip the controller is expected to fill the view, although plain aspect gravity
    // is requested below.
    const uikit::Size root = controller->RootView()->Bounds().GetSize();
    const std::string clip = Clip({int(root.width / 2), int(root.height / 2), 10, 10});
    Clear();
    auto playback = StartAVKitPlayback(uikit::URL::FromString("file://" + clip).Get(), uikit::kClearColor, false,
                                       avfoundation::kLayerVideoGravityResizeAspect, true);
    EXPECT_EQ(CurrentAVKitPlayback(), playback.Get());
    // The pause goes out as playback starts, before the wait for the controller to be presented.
    EXPECT_EQ(Seen(), std::vector<std::string>{"setPaused 1"});
    ASSERT_TRUE(RunUntil([&] { return controller->TopMostController() != controller->RootViewController(); }));
    auto* video = dynamic_cast<avkit::PlayerViewController*>(playback->VideoViewController());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(controller->TopMostController(), video);
    EXPECT_FALSE(video->ShowsPlaybackControls());
    EXPECT_EQ(video->VideoGravity(), avfoundation::kLayerVideoGravityResizeAspectFill);
    EXPECT_TRUE(playback->GetVideoPlayer()->IsPlaying());
    EXPECT_EQ(video->GetPlayer(), playback->GetVideoPlayer()->GetPlayer());
    EXPECT_EQ(uikit::Send<uint64_t()>(video, "supportedInterfaceOrientations"),
              uikit::Send<uint64_t()>(controller->RootViewController(), "supportedInterfaceOrientations"));
    // Waits beyond the clip's one second; reaching the end must dismiss the controller and send
    // the matching unpause, exactly once.
    Wait(1.5);
    EXPECT_EQ(CurrentAVKitPlayback(), nullptr);
    EXPECT_EQ(controller->TopMostController(), controller->RootViewController());
    EXPECT_EQ(Seen(), (std::vector<std::string>{"setPaused 1", "setPaused 0"}));

    // Done on the controller ends a second one through its dismissal.
    auto second = StartAVKitPlayback(uikit::URL::FromString("file://" + clip).Get(), uikit::kClearColor, true,
                                     avfoundation::kLayerVideoGravityResizeAspect, false);
    ASSERT_TRUE(RunUntil([&] { return controller->TopMostController() != controller->RootViewController(); }));
    second->HandleTap(3); // without cancel-on-touch a tap does nothing
    EXPECT_EQ(CurrentAVKitPlayback(), second.Get());
    dynamic_cast<avkit::PlayerViewController*>(second->VideoViewController())->Done();
    // Checked without pumping the run loop, so the dismissal has to clear the current playback
    // before Done returns.
    EXPECT_EQ(CurrentAVKitPlayback(), nullptr);
    EXPECT_EQ(controller->TopMostController(), controller->RootViewController());
    // Availability is shared state, so it is switched off again. The final reset follows the
    // support check, so no answer from it carries over into a later test.
    uikit::SetFrameworkAvailable(uikit::Framework::kAVKit, false);
    ResetAVKitVideoPlaybackClassForTesting();
    EXPECT_FALSE(AVKitVideoPlayback::IsSupported());
    ResetAVKitVideoPlaybackClassForTesting();
}
