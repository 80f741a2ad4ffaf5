#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/CoreMedia/MediaFile.h"
#include "Platform/CoreMedia/VideoFramesAtClock.h"
#include "Platform/UIKit/UIKit.h"

// The movie player controller ("MPMoviePlayerController"): a view that shows one movie,
// what the movie holds announced by notifications once it is prepared, its end announced
// when the layer's clock reaches it. Movies are local files; their sound is not played
// (there is no audio output yet). Everything runs on the main thread.
namespace mediaplayer
{
extern const char* const kPlaybackDidFinishNotification;     // "MPMoviePlayerPlaybackDidFinishNotification"
extern const char* const kDidExitFullscreenNotification;     // "MPMoviePlayerDidExitFullscreenNotification"
extern const char* const kSourceTypeAvailableNotification;   // "MPMovieSourceTypeAvailableNotification"
extern const char* const kMediaTypesAvailableNotification;   // "MPMovieMediaTypesAvailableNotification"
extern const char* const kNaturalSizeAvailableNotification;  // "MPMovieNaturalSizeAvailableNotification"
// The finish notification's reason (Box<int64_t>): 0 ended, 1 error, 2 user exited.
extern const char* const kPlaybackDidFinishReasonUserInfoKey; // "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey"

enum : int64_t
{
    kSourceTypeUnknown = 0,
    kSourceTypeFile = 1,
    kSourceTypeStreaming = 2,
};
enum : uint64_t
{
    kMediaTypeNone = 0,
    kMediaTypeVideo = 1,
    kMediaTypeAudio = 2,
};
enum : int64_t
{
    kScalingModeNone = 0,
    kScalingModeAspectFit = 1,
    kScalingModeAspectFill = 2,
    kScalingModeFill = 3,
};
enum : int64_t
{
    kControlStyleNone = 0,
    kControlStyleEmbedded = 1,
    kControlStyleFullscreen = 2,
};
enum : int64_t
{
    kPlaybackStateStopped = 0,
    kPlaybackStatePlaying = 1,
    kPlaybackStatePaused = 2,
};
enum : int64_t
{
    kFinishReasonPlaybackEnded = 0,
    kFinishReasonPlaybackError = 1,
    kFinishReasonUserExited = 2,
};

// A decoded BGRA video frame drawn into an RGBA image of a view (the view's points times
// pointsToPixels) over the background colour, placed by the scaling mode: none (one video
// texel per point, centred), aspect fit, aspect fill, fill.
void DrawVideoFrame(const uint8_t* bgra, uint32_t width, uint32_t height, size_t bytesPerRow, int64_t scalingMode,
                    uikit::Color background, double pointsToPixels, uikit::Image& image);
coremedia::VideoPlacement PlacementOfScalingMode(int64_t scalingMode);

class MoviePlayerController : public uikit::Object
{
    UIKIT_OBJECT_CLASS(MoviePlayerController)
public:
    MoviePlayerController() = default;
    ~MoviePlayerController() override;
    // Null for a null address.
    static uikit::Ref<MoviePlayerController> WithContentURL(uikit::URL* url);

    uikit::URL* ContentURL() const { return m_URL.Get(); }
    uikit::View* GetView();
    uikit::View* BackgroundView();
    int64_t ControlStyle() const { return m_ControlStyle; }
    void SetControlStyle(int64_t style) { m_ControlStyle = style; }
    int64_t ScalingMode() const { return m_ScalingMode; }
    void SetScalingMode(int64_t mode) { m_ScalingMode = mode; }

    // Reads what the movie holds on the next main-loop turn and announces it: the source
    // type, then the media types, then (with video) the natural size. A movie without
    // playable media also finishes with an error.
    void PrepareToPlay();
    // Prepares first when needed; the end is announced when the clock reaches it.
    void Play();
    void Pause();
    void Stop();
    int64_t PlaybackState() const { return m_State; }
    bool IsPreparedToPlay() const { return m_Prepared; }
    double CurrentPlaybackTime() const;
    double Duration() const { return m_Prepared ? coremedia::Seconds(m_Info.duration) : 0; }
    int64_t MovieSourceType() const { return m_SourceType; }
    uint64_t MovieMediaTypes() const { return m_MediaTypes; }
    uikit::Size NaturalSize() const { return m_NaturalSize; }
    // Once prepared: why the movie cannot be played (empty when it can), for the player to say.
    const std::string& RefusalReason() const { return m_RefusalReason; }

    // The user leaves full screen (tests and hosts).
    void ExitFullscreen();

    // The newest decoded frame at the playback clock is shown in the view's layer once per
    // display refresh while playing; its presentation time, and the frames shown so far.
    double ShownFrameTime() const { return m_ShownTime; }
    uint64_t ShownFrameCount() const { return m_ShownCount; }
    void ShowFrameAtClock();

private:
    void Prepare();
    void ScheduleEnd();
    void CancelEnd();
    void PostFinished(int64_t reason);

    uikit::Ref<uikit::URL> m_URL;
    uikit::Ref<uikit::View> m_View;
    uikit::Ref<uikit::View> m_Background;
    int64_t m_ControlStyle = kControlStyleEmbedded;
    int64_t m_ScalingMode = kScalingModeAspectFit;
    int64_t m_State = kPlaybackStateStopped;
    bool m_PrepareScheduled = false;
    bool m_Prepared = false;
    bool m_PlayWhenPrepared = false;
    coremedia::FileInfo m_Info;
    int64_t m_SourceType = kSourceTypeUnknown;
    uint64_t m_MediaTypes = kMediaTypeNone;
    uikit::Size m_NaturalSize;
    std::string m_RefusalReason;
    double m_Position = 0;     // seconds, while not playing
    double m_StartedAt = 0;    // the clock when playing started
    uikit::Ref<uikit::Timer> m_EndTimer;
    // Decoding for the view.
    void StartFrames();
    void StopFrames();
    coremedia::VideoFramesAtClock m_Frames;
    double m_ShownTime = -1;
    uint64_t m_ShownCount = 0;
};
} // namespace mediaplayer
