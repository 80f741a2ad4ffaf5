/*
 * Plays a video asset through a platform player, shown in a view's player layer or as textures
 * decoded by a separate asset reader. LoadVideo starts an asynchronous load, PrepareAsset then
 * builds the item and player on the main thread, and ObserveValue turns the platform's notices
 * into the ready state that the play calls require. With textures, the player supplies the clock
 * and CurFrameTexture reads frames to keep up with it. UnloadPlayer drops the player, item, asset
 * and reader, and the destructor runs it too.
 */
#include "Classes/Talvo/VideoPlayer.h"

#include <cstdio>

#include "Classes/Talvo/FullScreenVideoPlayer.h"

namespace
{
// Set by any player on a route change; the next to-texture step that finds its player
// stopped restarts it once and clears it.
bool gAudioRouteWasChanged = false;

// Two distinct tokens that ObserveValue compares to tell its observations apart; they are never
// dereferenced.
void* const kItemStatusContext = reinterpret_cast<void*>(1);
void* const kCurrentItemContext = reinterpret_cast<void*>(2);
// The initial option reports the current value on registration, so a state reached before the
// observer was added is not missed.
constexpr uint64_t kObserveNewAndInitial =
    avfoundation::kKeyValueObservingOptionNew | avfoundation::kKeyValueObservingOptionInitial;

bool DelegateAnswers(const uikit::Object* delegate, std::string_view selector)
{
    return delegate != nullptr && delegate->RespondsToSelector(selector);
}
} // namespace

bool VideoPlayerAudioRouteWasChanged()
{
    return gAudioRouteWasChanged;
}

void ResetVideoPlayerAudioRouteForTesting()
{
    gAudioRouteWasChanged = false;
}

// ---- VideoPlayerView -----------------------------------------------------------------------

uikit::Class& VideoPlayerView::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("VideoPlayerView", &uikit::View::StaticClass(), uikit::FactoryFor<VideoPlayerView>(),
                             [](uikit::Class::Definition& d) { d.ClassMethod("layerClass", &VideoPlayerView::LayerClass); });
    return cls;
}

// The view gets its layer from this class, which is what lets the casts in GetPlayer and SetPlayer
// succeed; with another kind of layer, SetPlayer does nothing and GetPlayer gives null.
uikit::Class* VideoPlayerView::LayerClass()
{
    return &avfoundation::PlayerLayer::StaticClass();
}

VideoPlayerView::~VideoPlayerView()
{
    SetPlayer(nullptr);
}

avfoundation::Player* VideoPlayerView::GetPlayer()
{
    auto* layer = dynamic_cast<avfoundation::PlayerLayer*>(GetLayer());
    return layer != nullptr ? layer->GetPlayer() : nullptr;
}

void VideoPlayerView::SetPlayer(avfoundation::Player* player)
{
    if (auto* layer = dynamic_cast<avfoundation::PlayerLayer*>(GetLayer()))
        layer->SetPlayer(player);
}

// ---- VideoPlayer -----------------------------------------------------------------------------

uikit::Class& VideoPlayer::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "VideoPlayer", &uikit::Object::StaticClass(), uikit::FactoryFor<VideoPlayer>(), [](uikit::Class::Definition& d) {
            d.Method("loadVideo:", &VideoPlayer::LoadVideo);
            d.Method("playToView:", &VideoPlayer::PlayToView);
            d.Method("playToTexture", &VideoPlayer::PlayToTexture);
            d.Method("playVideoPlayer", &VideoPlayer::PlayVideoPlayer);
            d.Method("isPlaying", &VideoPlayer::IsPlaying);
            d.Method("pause", &VideoPlayer::Pause);
            d.Method("resume", &VideoPlayer::Resume);
            d.Method("rewind", &VideoPlayer::Rewind);
            d.Method("seekTo:", &VideoPlayer::SeekTo);
            d.Method("curFrameTexture", &VideoPlayer::CurFrameTexture);
            d.Method("setAudioVolume:", &VideoPlayer::SetAudioVolume);
            d.Method("unloadPlayer", &VideoPlayer::UnloadPlayer);
            d.Method("readyToPlay", &VideoPlayer::ReadyToPlay);
            d.Method("durationSeconds", &VideoPlayer::DurationSeconds);
            // The platform calls these three by name: the first is the fixed selector for key
            // observers, and the other two must match the strings PrepareAsset registers with the
            // notification centre.
            d.Method("observeValueForKeyPath:ofObject:change:context:", &VideoPlayer::ObserveValue);
            d.Method("playerItemDidReachEnd:", &VideoPlayer::PlayerItemDidReachEnd);
            d.Method("audioRouteChanged:", &VideoPlayer::AudioRouteChanged);
            d.ClassMethod("CanPlayToTexture:", &VideoPlayer::CanPlayToTexture);
            d.ClassMethod("CheckScalingModeAspectFill:screenSize:", &VideoPlayer::CheckScalingModeAspectFill);
        });
    return cls;
}

VideoPlayer::~VideoPlayer()
{
    UnloadPlayer();
}

bool VideoPlayer::CanPlayToTexture(const uikit::URL* url)
{
    return url != nullptr && url->IsFileURL();
}

bool VideoPlayer::CheckScalingModeAspectFill(uikit::Size videoSize, uikit::Size screenSize)
{
    // The leading colons pick the free function; without them this member would call itself
    // without end.
    return ::CheckScalingModeAspectFill(videoSize, screenSize);
}

// True means only that loading has begun. Readiness arrives later through onPlayerReady, and a
// failed load through onPlayerError:.
bool VideoPlayer::LoadVideo(uikit::URL* url)
{
    uikit::Ref<avfoundation::URLAsset> asset = avfoundation::URLAsset::WithURL(url);
    if (!asset)
        return false;
    m_URL = uikit::Ref<uikit::URL>(url);
    m_Asset = asset;
    const std::vector<std::string> keys = {"tracks", "playable"};
    // The captured reference keeps this player alive until the main-thread step has run, so its
    // destructor cannot run in between.
    uikit::Ref<VideoPlayer> self(this);
    asset->LoadValuesAsynchronouslyForKeys(keys, [self, asset, keys] {
        uikit::DispatchMainAsync([self, asset, keys] { self->PrepareAsset(asset.Get(), keys); });
    });
    return true;
}

void VideoPlayer::PrepareAsset(avfoundation::URLAsset* asset, const std::vector<std::string>& keys)
{
    // A player unloaded (or given another video) while the asset loaded stays as it is.
    if (m_Asset.Get() != asset)
        return;
    for (const std::string& key : keys)
    {
        uikit::Ref<uikit::Error> error;
        if (asset->StatusOfValueForKey(key, &error) == avfoundation::kKeyValueStatusFailed)
        {
            ReportError(error.Get(), "prepareAsset");
            return;
        }
    }
    if (!asset->IsPlayable())
    {
        ReportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }

    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    // For a further video on the same player: these observers are tied to the old item, so they
    // come off before it is released.
    if (m_PlayerItem)
    {
        m_PlayerItem->RemoveObserver(this, "status");
        center.RemoveObserver(this, avfoundation::kPlayerItemDidPlayToEndTimeNotification, m_PlayerItem.Get());
    }
    m_PlayerItem = avfoundation::PlayerItem::WithAsset(asset);
    m_PlayerItem->AddObserver(this, "status", kObserveNewAndInitial, kItemStatusContext);
    center.AddObserver(this, "playerItemDidReachEnd:", avfoundation::kPlayerItemDidPlayToEndTimeNotification,
                       m_PlayerItem.Get());

    // The player outlives a change of video, so its own observer and the route notification are
    // registered once, when it is created, and not again for each item.
    if (!m_Player)
    {
        m_Player = avfoundation::Player::WithPlayerItem(m_PlayerItem.Get());
        m_Player->AddObserver(this, "currentItem", kObserveNewAndInitial, kCurrentItemContext);
        m_Player->SetAllowsExternalPlayback(false);
        avfoundation::AudioSession::SharedInstance().SetActive(true);
        center.AddObserver(this, "audioRouteChanged:", avfoundation::kAudioSessionRouteChangeNotification, nullptr);
        m_ObservingRoute = true;
    }
    // A player just created already holds the item and goes to the seek; a reused one gets the new
    // item, which also triggers the currentItem observation.
    if (m_Player->CurrentItem() != m_PlayerItem.Get())
        m_Player->ReplaceCurrentItemWithPlayerItem(m_PlayerItem.Get());
    else
        m_Player->SeekToTime(coremedia::kTimeZero);
}

void VideoPlayer::ObserveValue(const std::string&, uikit::Object*, uikit::Dictionary* change, void* context)
{
    uikit::Object* value = change != nullptr ? change->Get(avfoundation::kKeyValueChangeNewKey) : nullptr;
    if (context == kCurrentItemContext)
    {
        // A change dictionary holds a null object, not a null pointer, when the player has no
        // current item.
        if (value != nullptr && value != avfoundation::NullObject())
        {
            m_ItemReady = true;
            // The item becoming current and its asset becoming ready can come in either order;
            // whichever is second calls BecomeReady.
            if (m_AssetReady)
                BecomeReady();
        }
        return;
    }
    if (context != kItemStatusContext)
        return;
    const int64_t* status = uikit::Unbox<int64_t>(value);
    if (status == nullptr || !m_PlayerItem)
        return;
    if (*status == avfoundation::kPlayerItemStatusReadyToPlay)
    {
        const auto tracks = m_Asset->TracksWithMediaType(coremedia::kMediaTypeVideo);
        if (!tracks.empty())
            m_VideoSize = tracks[0]->NaturalSize();
        // The duration is taken only now, since an item may not know it before it is ready to
        // play.
        m_Duration = m_PlayerItem->Duration();
        m_AssetReady = true;
        if (m_ItemReady)
            BecomeReady();
    }
    else if (*status == avfoundation::kPlayerItemStatusFailed)
        ReportError(m_PlayerItem->GetError(), "prepareAsset");
}

void VideoPlayer::BecomeReady()
{
    m_PlayerReady = true;
    if (DelegateAnswers(m_Delegate, "onPlayerReady"))
        uikit::Send<void()>(m_Delegate, "onPlayerReady");
}

void VideoPlayer::PlayerItemDidReachEnd(uikit::Notification*)
{
    if (DelegateAnswers(m_Delegate, "onPlayerDidFinishPlayingVideo"))
        uikit::Send<void()>(m_Delegate, "onPlayerDidFinishPlayingVideo");
}

void VideoPlayer::AudioRouteChanged(uikit::Notification*)
{
    gAudioRouteWasChanged = true;
}

void VideoPlayer::ReportError(uikit::Error* error, const char* category)
{
    std::printf("[%s]Error: %s\n", category, error != nullptr ? error->LocalizedDescription().c_str() : "");
    std::printf("%s\n", error != nullptr ? error->LocalizedFailureReason().c_str() : "");
    std::fflush(stdout);
    if (DelegateAnswers(m_Delegate, "onPlayerError:"))
        uikit::Send<void(uikit::Error*)>(m_Delegate, "onPlayerError:", error);
}

// There is no error object for these cases, so onPlayerError: receives null and the delegate must
// accept it.
void VideoPlayer::ReportErrorWithString(const char* text, const char* category)
{
    std::printf("[%s]Error: %s\n", category, text);
    std::fflush(stdout);
    if (DelegateAnswers(m_Delegate, "onPlayerError:"))
        uikit::Send<void(uikit::Error*)>(m_Delegate, "onPlayerError:", nullptr);
}

// Nothing plays unless the player is ready and the prepare step, run synchronously here, succeeds.
// An empty function means no preparation.
bool VideoPlayer::PlayWithPrepareBlock(const std::function<bool()>& prepare)
{
    if (!m_PlayerReady)
        return false;
    if (prepare && !prepare())
        return false;
    m_LastFrameTimestamp = coremedia::kTimeInvalid;
    m_CurFrameTimestamp = coremedia::kTimeInvalid;
    m_Player->Play();
    return true;
}

bool VideoPlayer::PlayToView(VideoPlayerView* view)
{
    return PlayWithPrepareBlock([this, view] {
        if (view != nullptr)
            view->SetPlayer(m_Player.Get());
        return true;
    });
}

bool VideoPlayer::PlayToTexture()
{
    return PlayWithPrepareBlock([this] { return PrepareReader(); });
}

bool VideoPlayer::PlayVideoPlayer()
{
    return PlayWithPrepareBlock(nullptr);
}

bool VideoPlayer::IsPlaying() const
{
    return m_PlayerReady && m_Player->Rate() != 0;
}

void VideoPlayer::Pause()
{
    if (m_PlayerReady && m_Player->Rate() != 0)
        m_Player->Pause();
}

void VideoPlayer::Resume()
{
    if (m_PlayerReady && m_Player->Rate() == 0)
        m_Player->Play();
}

void VideoPlayer::Rewind()
{
    SeekToTimestamp(coremedia::kTimeZero);
}

void VideoPlayer::SeekTo(float seconds)
{
    // With a timescale of 1 the time is held in whole seconds, so 2.25 seeks to second 2.
    SeekToTimestamp(coremedia::MakeTimeWithSeconds(seconds, 1));
}

void VideoPlayer::SeekToTimestamp(coremedia::Time time)
{
    if (m_Player)
        m_Player->SeekToTime(time);
    // After a jump from 2 s to 10 s, once the player's clock is at 10 s, CurFrameTexture reads on
    // and drops samples until one is later than 10 s.
    m_LastFrameTimestamp = time;
    m_CurFrameTimestamp = time;
}

float VideoPlayer::DurationSeconds() const
{
    // An invalid or indefinite duration, as before loading or for a live stream, gives 0.
    return coremedia::IsNumeric(m_Duration) ? static_cast<float>(coremedia::Seconds(m_Duration)) : 0.0f;
}

bool VideoPlayer::PrepareReader()
{
    if (!m_PlayerReady)
        return false;
    // A reader goes through its range once and cannot be started again, so each call builds a new
    // one after cancelling the old.
    if (m_Reader)
        m_Reader->CancelReading();
    m_Reader = nullptr;
    m_VideoOut = nullptr;
    if (!CanPlayToTexture(m_URL.Get()))
    {
        ReportErrorWithString("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    uikit::Ref<uikit::Error> error;
    m_Reader = avfoundation::AssetReader::WithAsset(m_Asset.Get(), &error);
    if (error)
        ReportError(error.Get(), "prepareReader");
    // The range and the output have to be set before StartReading; they cannot be changed
    // afterwards.
    if (m_Reader)
        m_Reader->SetTimeRange(coremedia::kTimeZero, m_Duration);
    const auto tracks = m_Asset->TracksWithMediaType(coremedia::kMediaTypeVideo);
    m_VideoOut = tracks.empty() ? nullptr
                                : avfoundation::AssetReaderTrackOutput::WithTrack(tracks[0].Get(),
                                                                                  corevideo::kPixelFormat32BGRA);
    if (m_VideoOut)
        m_VideoOut->SetAlwaysCopiesSampleData(false);
    if (!m_Reader || !m_Reader->CanAddOutput(m_VideoOut.Get()))
    {
        ReportErrorWithString("canAddOutput returned false", "prepareReader");
        return false;
    }
    m_Reader->AddOutput(m_VideoOut.Get());
    if (!m_Reader->StartReading())
    {
        ReportError(m_Reader->GetError(), "prepareReader");
        return false;
    }
    // Frame state of an earlier playback is released before the sampling state is initialised over
    // it.
    ReleaseFrameState();
    VideoSamplingInit(&m_VideoSampling);
    return true;
}

void VideoPlayer::ReleaseFrameState()
{
    m_CMSampleBuffer = nullptr;
    VideoSamplingRelease(&m_VideoSampling);
}

// Gives the texture for the player's current time, decoding only when that time has moved. It
// returns 0 without a reader and when the samples run out; otherwise the last texture stays in use
// until a later frame is found.
VideoTextureHandle VideoPlayer::CurFrameTexture()
{
    if (!m_Reader)
        return 0;
    VideoTextureHandle result = VideoSamplingLastTexture(&m_VideoSampling);
    const coremedia::Time now = m_Player ? m_Player->CurrentTime() : coremedia::kTimeZero;
    // A route change stops the platform's playback: restart it once, not after every later
    // pause a script asks for.
    if (gAudioRouteWasChanged && m_Player && m_Player->Rate() == 0)
    {
        m_Player->SetRate(1);
        gAudioRouteWasChanged = false;
    }
    if (coremedia::Compare(now, m_CurTime) == 0 || m_Reader->Status() != avfoundation::kAssetReaderStatusReading)
        return result;

    m_CurTime = now;
    // Reads forward to the first frame later than the clock. With frames at 0.96, 1.00 and 1.04 s
    // and the clock at 1.00, the first two are dropped and 1.04 is kept; at 1.02 the loop does not
    // run and the texture stays.
    while (m_Reader->Status() == avfoundation::kAssetReaderStatusReading &&
           coremedia::Compare(m_CurFrameTimestamp, m_CurTime) <= 0)
    {
        // The previous sample is released before the next is requested, so this player holds only
        // one at a time.
        m_CMSampleBuffer = nullptr;
        m_CMSampleBuffer = m_VideoOut->CopyNextSampleBuffer();
        if (!m_CMSampleBuffer)
        {
            ReleaseFrameState();
            return 0;
        }
        m_CurFrameTimestamp = m_CMSampleBuffer->PresentationTimeStamp();
    }
    if (coremedia::Compare(m_LastFrameTimestamp, m_CurFrameTimestamp) >= 0)
        return result;
    m_LastFrameTimestamp = m_CurFrameTimestamp;
    size_t width = 0, height = 0;
    result = VideoSamplingSample(&m_VideoSampling, m_CMSampleBuffer.Get(), &width, &height);
    // From here on the size is that of the decoded frame, replacing the track's natural size.
    m_VideoSize = {static_cast<double>(width), static_cast<double>(height)};
    return result;
}

// The volume goes into an audio mix with one entry per audio track, set from time zero, and
// replaces the item's earlier mix. A video without sound gets an empty mix and still answers true.
bool VideoPlayer::SetAudioVolume(float volume)
{
    if (!m_PlayerReady)
        return false;
    std::vector<uikit::Ref<avfoundation::AudioMixInputParameters>> inputs;
    for (const uikit::Ref<avfoundation::AssetTrack>& track : m_Asset->TracksWithMediaType(coremedia::kMediaTypeAudio))
    {
        auto parameters = uikit::New<avfoundation::AudioMixInputParameters>();
        parameters->SetVolumeAtTime(volume, coremedia::kTimeZero);
        parameters->SetTrackID(track->TrackID());
        inputs.push_back(parameters);
    }
    auto mix = uikit::New<avfoundation::AudioMix>();
    mix->SetInputParameters(std::move(inputs));
    m_PlayerItem->SetAudioMix(mix.Get());
    return true;
}

void VideoPlayer::UnloadPlayer()
{
    ReleaseFrameState();
    if (m_Reader)
        m_Reader->CancelReading();
    m_Reader = nullptr;
    m_VideoOut = nullptr;
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    if (m_Player)
    {
        if (m_ObservingRoute)
            center.RemoveObserver(this, avfoundation::kAudioSessionRouteChangeNotification, nullptr);
        m_ObservingRoute = false;
        if (m_PlayerItem)
            m_PlayerItem->RemoveObserver(this, "status");
        m_Player->RemoveObserver(this, "currentItem");
        m_Player->Pause();
    }
    m_Player = nullptr;
    if (m_PlayerItem)
    {
        m_PlayerItem->RemoveObserver(this, "status");
        center.RemoveObserver(this, avfoundation::kPlayerItemDidPlayToEndTimeNotification, m_PlayerItem.Get());
    }
    m_PlayerItem = nullptr;
    // A load still under way then finds that its asset is no longer the current one, and
    // PrepareAsset leaves the unloaded player alone.
    m_Asset = nullptr;
    m_VideoSize = {};
    m_Duration = m_CurTime = m_CurFrameTimestamp = m_LastFrameTimestamp = coremedia::kTimeInvalid;
    // The flags must fall with the player, since IsPlaying, Pause and Resume go by m_PlayerReady
    // alone before using m_Player.
    m_PlayerReady = m_AssetReady = m_ItemReady = false;
}

void RegisterVideoPlayerClasses()
{
    // Called for their effect: each class is defined on its first StaticClass call.
    VideoPlayerView::StaticClass();
    VideoPlayer::StaticClass();
}
