/*
 * Exercises loading, playback and frame reading on a numbered test clip written to a temporary
 * file. Two kinds of time are in play: asset loading happens on a real worker thread and is waited
 * for with real sleeps, while the player follows a manual clock that the tests advance.
 * Completions, status changes and the end of an item arrive through the main run loop, so the
 * tests turn it before checking them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "Platform/AVFoundation/AssetReader.h"
#include "Platform/AVFoundation/MediaAssets.h"
#include "Platform/CoreMedia/MediaFile.h"
#include "Platform/CoreMedia/Tests/Support/TestClip.h"

using namespace avfoundation;

namespace
{
// Flattens a change into "key context value", so one vector comparison checks order, context
// pointer and value together. An observed status of 1 with context 1 reads "status 1 1".
class Observer : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Observer)
public:
    std::vector<std::string> seen;
    void Observe(const std::string& keyPath, uikit::Object*, uikit::Dictionary* change, void* context)
    {
        uikit::Object* value = change->Get(kKeyValueChangeNewKey);
        std::string text = keyPath + " " + std::to_string(reinterpret_cast<intptr_t>(context)) + " ";
        // A boxed integer yields a pointer to its value. For other objects the pointer is null,
        // and the text then tells the null object from a real one.
        if (const int64_t* status = uikit::Unbox<int64_t>(value))
            text += std::to_string(*status);
        else
            text += value == NullObject() ? "null" : "object";
        seen.push_back(text);
    }
};

uikit::Class& Observer::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "MediaAssetsTestsObserver", &uikit::Object::StaticClass(), uikit::FactoryFor<Observer>(),
        [](uikit::Class::Definition& d) { d.Method("observeValueForKeyPath:ofObject:change:context:", &Observer::Observe); });
    return cls;
}

struct MediaAssetsFixture : ::testing::Test
{
    void SetUp() override
    {
        uikit::ManualClock::Install();
        uikit::RunLoop::Main();
        std::string error;
        ASSERT_TRUE(coremedia::WriteTestClip(clip, {}, error)) << error;
    }
    void TearDown() override
    {
        // Drain queued main-loop work while the manual clock, the stream mappings and the clip
        // still exist.
        uikit::RunLoop::Main().RunUntilIdle();
        ClearStreamSources();
        uikit::ManualClock::Uninstall();
        std::remove(clip.c_str());
    }
    // Runs the main loop until the condition holds (the asset loads on a worker).
    template <class F>
    bool RunUntil(F condition)
    {
        // The manual clock does not help the worker, so this sleeps in real time, for at least two
        // seconds in total before giving up. A timeout shows as a false result instead of a hang.
        for (int i = 0; i < 2000 && !condition(); ++i)
        {
            uikit::RunLoop::Main().RunUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }
    uikit::Ref<URLAsset> LoadedAsset(const std::string& url)
    {
        auto asset = URLAsset::WithURL(uikit::URL::FromString(url).Get());
        bool done = false;
        asset->LoadValuesAsynchronouslyForKeys({"tracks", "playable"}, [&] {
            EXPECT_TRUE(uikit::RunLoop::IsMainThread());
            done = true;
        });
        // The completion writes to a local through a reference, so the wait has to come before the
        // return.
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return asset;
    }
    std::string clip = coremedia::TemporaryMediaPath("assets.mp4");
};
} // namespace

TEST_F(MediaAssetsFixture, AssetsLoadOffTheMainThreadAndAnswerTheirTracks)
{
    auto asset = LoadedAsset("file://" + clip);
    EXPECT_EQ(asset->StatusOfValueForKey("tracks", nullptr), kKeyValueStatusLoaded);
    EXPECT_TRUE(asset->IsPlayable());
    auto video = asset->TracksWithMediaType(coremedia::kMediaTypeVideo);
    // Stops the test on a wrong count, since the next line indexes the first track.
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]->NaturalSize(), (uikit::Size{64, 36}));
    EXPECT_TRUE(asset->TracksWithMediaType(coremedia::kMediaTypeAudio).empty());

    uikit::Ref<uikit::Error> error;
    auto stream = LoadedAsset("https://example.invalid/clip.mp4");
    // With no file mapped to this address the load still calls its completion. The failure shows
    // in the key's status and error.
    EXPECT_EQ(stream->StatusOfValueForKey("tracks", &error), kKeyValueStatusFailed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code(), uikit::kURLErrorUnsupportedURL);
    SetStreamSource("https://example.invalid/mapped.mp4", clip);
    EXPECT_TRUE(LoadedAsset("https://example.invalid/mapped.mp4")->IsPlayable());
}

TEST_F(MediaAssetsFixture, ItemsBecomeReadyUnderAPlayerWhoseClockFollowsTheLayersClock)
{
    auto asset = LoadedAsset("file://" + clip);
    auto item = PlayerItem::WithAsset(asset.Get());
    auto observer = uikit::New<Observer>();
    item->AddObserver(observer.Get(), "status", kKeyValueObservingOptionNew | kKeyValueObservingOptionInitial,
                      reinterpret_cast<void*>(1));
    // The initial option reports during registration: context 1, status 0 (unknown).
    EXPECT_EQ(observer->seen, std::vector<std::string>{"status 1 0"});
    EXPECT_FALSE(coremedia::IsValid(item->Duration()));
    auto player = Player::WithPlayerItem(item.Get());
    player->AddObserver(observer.Get(), "currentItem", kKeyValueObservingOptionNew | kKeyValueObservingOptionInitial,
                        reinterpret_cast<void*>(2));
    uikit::RunLoop::Main().RunUntilIdle();
    // The player's item is reported at registration, but the item turns ready on a later
    // main-queue turn, so "status 1 1" comes last.
    EXPECT_EQ(observer->seen, (std::vector<std::string>{"status 1 0", "currentItem 2 object", "status 1 1"}));
    EXPECT_NEAR(coremedia::Seconds(item->Duration()), 1.0, 0.05);

    bool ended = false;
    auto token = uikit::NotificationCenter::Default().AddObserverForName(
        kPlayerItemDidPlayToEndTimeNotification, item.Get(), [&](uikit::Notification*) { ended = true; });
    player->Play();
    uikit::ManualClock::Advance(0.25);
    EXPECT_NEAR(coremedia::Seconds(player->CurrentTime()), 0.25, 1e-9);
    player->Pause();
    uikit::ManualClock::Advance(1);
    // Paused at 0.25 s, the player stays there although the clock moves on a full second.
    EXPECT_NEAR(coremedia::Seconds(player->CurrentTime()), 0.25, 1e-9);
    player->SeekToTime(coremedia::MakeTime(0, 1));
    player->Play();
    // From zero, two seconds overshoot the clip of about one second. The end is announced, the
    // rate drops to 0 and the time stops at the duration instead of reading 2.
    uikit::ManualClock::Advance(2);
    uikit::RunLoop::Main().RunUntilIdle();
    EXPECT_TRUE(ended);
    EXPECT_EQ(player->Rate(), 0);
    EXPECT_EQ(coremedia::Compare(player->CurrentTime(), item->Duration()), 0);
    uikit::NotificationCenter::Default().RemoveObserver(token.Get());
    // Observers are not retained, and locals are destroyed in reverse order, so the observer would
    // go before the item. Unregister it from both objects first.
    item->RemoveObserver(observer.Get(), "status");
    player->RemoveObserver(observer.Get(), "currentItem");
    player->ReplaceCurrentItemWithPlayerItem(nullptr);
}

TEST_F(MediaAssetsFixture, AnItemOfAnUnplayableAssetFails)
{
    auto asset = LoadedAsset("https://example.invalid/clip.mp4");
    auto item = PlayerItem::WithAsset(asset.Get());
    auto player = Player::WithPlayerItem(item.Get());
    // The asset has already failed to load, yet the item reports its own failure only after the
    // loop turns.
    uikit::RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(item->Status(), kPlayerItemStatusFailed);
    ASSERT_NE(item->GetError(), nullptr);
}

TEST_F(MediaAssetsFixture, TheReaderHandsOutBGRAFramesInOrderWithinItsRange)
{
    auto asset = LoadedAsset("file://" + clip);
    uikit::Ref<uikit::Error> error;
    auto reader = AssetReader::WithAsset(asset.Get(), &error);
    ASSERT_TRUE(reader);
    // The second argument is a duration, not an end: 0.2 s plus 0.5 s stops before 0.7 s. At ten
    // frames a second that gives frames 2 to 6.
    reader->SetTimeRange(coremedia::MakeTime(2, 10), coremedia::MakeTime(5, 10));
    auto track = asset->TracksWithMediaType(coremedia::kMediaTypeVideo)[0];
    // Pixel format 0 is refused, while the same track with 32-bit BGRA is accepted below.
    EXPECT_FALSE(reader->CanAddOutput(AssetReaderTrackOutput::WithTrack(track.Get(), 0).Get()));
    auto output = AssetReaderTrackOutput::WithTrack(track.Get(), corevideo::kPixelFormat32BGRA);
    ASSERT_TRUE(reader->CanAddOutput(output.Get()));
    reader->AddOutput(output.Get());
    // An output that was already added is refused a second time.
    EXPECT_FALSE(reader->CanAddOutput(output.Get()));
    EXPECT_EQ(output->CopyNextSampleBuffer(), nullptr); // not reading yet
    ASSERT_TRUE(reader->StartReading());
    std::vector<int> numbers;
    // A null sample ends the loop, and the reader's status is then expected to be completed.
    while (uikit::Ref<SampleBuffer> sample = output->CopyNextSampleBuffer())
    {
        corevideo::PixelBuffer* image = sample->ImageBuffer();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->PixelFormat(), corevideo::kPixelFormat32BGRA);
        numbers.push_back(coremedia::FrameNumberFromBGRA(image->BaseAddress(), image->Width(), image->Height(),
                                                         image->BytesPerRow()));
        // The number painted in the picture must agree with its timestamp: frame 2 is presented at
        // 2/10 s.
        EXPECT_EQ(coremedia::Compare(sample->PresentationTimeStamp(), coremedia::MakeTime(numbers.back(), 10)), 0);
    }
    EXPECT_EQ(numbers, (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(reader->Status(), kAssetReaderStatusCompleted);

    // An asset that failed to load gives no reader, and the reason comes back through the error
    // argument.
    EXPECT_FALSE(AssetReader::WithAsset(LoadedAsset("https://example.invalid/x.mp4").Get(), &error));
    EXPECT_TRUE(error);
}
