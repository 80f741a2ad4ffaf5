#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Classes/Talvo/CMVideoSampling.h"
#include "Platform/AVFoundation/AssetReader.h"
#include "Platform/AVFoundation/MediaAssets.h"
#include "Platform/UIKit/UIKit.h"

// One media file played through the platform's player, its video frames optionally
// delivered as textures: an asset reader decodes the video track in step with the player's
// clock and each new frame becomes a texture through CMVideoSampling. The delegate (not
// retained) answers "onPlayerReady", "onPlayerDidFinishPlayingVideo" and "onPlayerError:"
// (an error, or null for an error given as text). Main thread.

// A view whose layer shows a player; releasing the view first clears its player.
class VideoPlayerView : public uikit::View
{
    UIKIT_OBJECT_CLASS(VideoPlayerView)
public:
    VideoPlayerView() = default;
    ~VideoPlayerView() override;
    avfoundation::Player* GetPlayer();
    void SetPlayer(avfoundation::Player* player);
    static uikit::Class* LayerClass();
};

class VideoPlayer : public uikit::Object
{
    UIKIT_OBJECT_CLASS(VideoPlayer)
public:
    VideoPlayer() = default;
    ~VideoPlayer() override;

    // True exactly for file addresses.
    static bool CanPlayToTexture(const uikit::URL* url);
    static bool CheckScalingModeAspectFill(uikit::Size videoSize, uikit::Size screenSize);

    uikit::Object* Delegate() const { return m_Delegate; }
    void SetDelegate(uikit::Object* delegate) { m_Delegate = delegate; }

    // Starts reading the asset's tracks and playability; false for an address that makes no asset.
    bool LoadVideo(uikit::URL* url);
    bool PlayToView(VideoPlayerView* view);
    bool PlayToTexture();
    bool PlayVideoPlayer();
    bool IsPlaying() const;
    void Pause();
    void Resume();
    void Rewind();
    // Whole seconds (a time of timescale 1).
    void SeekTo(float seconds);
    void SeekToTimestamp(coremedia::Time time);
    // Once a rendered frame: the texture of the frame the player's clock has reached (0: none).
    VideoTextureHandle CurFrameTexture();
    bool SetAudioVolume(float volume);
    void UnloadPlayer();

    bool ReadyToPlay() const { return m_PlayerReady; }
    uikit::Size VideoSize() const { return m_VideoSize; }
    coremedia::Time Duration() const { return m_Duration; }
    // 0 while the duration is not valid.
    float DurationSeconds() const;
    avfoundation::Player* GetPlayer() const { return m_Player.Get(); }
    // The frame state (tests): the held sample and the sampling record.
    avfoundation::SampleBuffer* HeldSample() const { return m_CMSampleBuffer.Get(); }
    const CMVideoSampling& Sampling() const { return m_VideoSampling; }

    // Observation and notification answers.
    void ObserveValue(const std::string& keyPath, uikit::Object* object, uikit::Dictionary* change, void* context);
    void PlayerItemDidReachEnd(uikit::Notification* notification);
    void AudioRouteChanged(uikit::Notification* notification);

private:
    void PrepareAsset(avfoundation::URLAsset* asset, const std::vector<std::string>& keys);
    bool PrepareReader();
    bool PlayWithPrepareBlock(const std::function<bool()>& prepare);
    void BecomeReady();
    void ReleaseFrameState();
    void ReportError(uikit::Error* error, const char* category);
    void ReportErrorWithString(const char* text, const char* category);

    uikit::Object* m_Delegate = nullptr;
    uikit::Ref<uikit::URL> m_URL;
    uikit::Ref<avfoundation::URLAsset> m_Asset;
    uikit::Ref<avfoundation::PlayerItem> m_PlayerItem;
    uikit::Ref<avfoundation::Player> m_Player;
    uikit::Ref<avfoundation::AssetReader> m_Reader;
    uikit::Ref<avfoundation::AssetReaderTrackOutput> m_VideoOut;
    uikit::Ref<avfoundation::SampleBuffer> m_CMSampleBuffer;
    CMVideoSampling m_VideoSampling;
    coremedia::Time m_Duration;
    coremedia::Time m_CurTime;
    coremedia::Time m_CurFrameTimestamp;
    coremedia::Time m_LastFrameTimestamp;
    uikit::Size m_VideoSize;
    bool m_PlayerReady = false;
    bool m_AssetReady = false;
    bool m_ItemReady = false;
    bool m_ObservingRoute = false;
};

// Whether an audio route change has not yet restarted a stopped to-texture player.
bool VideoPlayerAudioRouteWasChanged();
void ResetVideoPlayerAudioRouteForTesting();

void RegisterVideoPlayerClasses();
